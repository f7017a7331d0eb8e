// Fortran logical units: a small table of open files by unit number.
//
// Status codes follow IOSTAT: 0 success, -1 end of file, > 0 an error
// (one of the kIo* values). Unit 5 is standard input, unit 6 standard
// output, unit 0 standard error; they are connected from the start and are
// never really closed. A unit opened without a file name gets "fort.N".
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fortran {

enum class FileStatus { Old, New, Unknown, Scratch, Replace };
enum class FileForm { Formatted, Unformatted };
enum class FileAccess { Sequential, Direct, Stream };
enum class FileAction { ReadWrite, Read, Write };

struct OpenSpec {
  std::string file;  // empty: "fort.N"
  FileStatus status = FileStatus::Unknown;
  FileForm form = FileForm::Formatted;
  FileAccess access = FileAccess::Sequential;
  FileAction action = FileAction::ReadWrite;
  int recl = 0;  // record length in bytes for direct access
  bool append = false;
};

constexpr int kIoOk = 0;
constexpr int kIoEof = -1;
constexpr int kIoBadUnit = 1;     // unit number outside 0..99
constexpr int kIoNoFile = 2;      // STATUS='OLD' and no such file, or cannot be opened
constexpr int kIoExists = 3;      // STATUS='NEW' and the file exists
constexpr int kIoNotOpen = 4;     // operation on a unit that is not connected
constexpr int kIoWrongMode = 5;   // formatted operation on an unformatted unit and so on
constexpr int kIoError = 6;       // the system refused the read or write
constexpr int kIoBadRecord = 7;   // broken record framing, bad record number
constexpr int kIoInUse = 8;       // the unit is connected to another file

constexpr int kMaxUnit = 99;

int uopen(int lun, const OpenSpec& spec);
// Close a unit; delete_file removes it (STATUS='DELETE'). Units 0, 5, 6 stay.
int uclose(int lun, bool delete_file = false);
bool uopened(int lun);
std::string uname(int lun);               // the file name, empty when not open
int uinquire(std::string_view file);      // the unit the file is open on, 0 when none
bool uexists(std::string_view file);      // INQUIRE(FILE=..., EXIST=)
int ufree(int first = 10, int last = kMaxUnit);  // first free unit, 0 when none
std::FILE* ufile(int lun);
FileForm uform(int lun);
FileAccess uaccess(int lun);

// Formatted sequential.
int uread_line(int lun, std::string& line);
int uwrite_line(int lun, std::string_view line);

// Lines of a file descriptor, read in blocks into one buffer per descriptor
// that every reader of it shares (the prompt and unit 5 on standard input),
// so that none takes a line meant for another. kIoOk with the line without
// its end (a last line without its end too), kIoEof, or kIoError.
int read_fd_line(int fd, std::string& line);
// A whole line of the descriptor is already in its buffer.
bool fd_line_waiting(int fd);
// Drops what the buffer of a descriptor about to be closed holds.
void fd_forget(int fd);

// Unformatted sequential, with gfortran's 4-byte length markers around each record.
int uread_record(int lun, std::vector<uint8_t>& rec);
int uwrite_record(int lun, std::span<const uint8_t> rec);

// Direct access: record irec (from 1) of the unit's record length.
int uread_direct(int lun, int irec, std::span<uint8_t> buf);
int uwrite_direct(int lun, int irec, std::span<const uint8_t> buf);

// Stream access (and raw access for the exchange-format layers).
int uread_bytes(int lun, std::span<uint8_t> buf, std::size_t& got);
int uwrite_bytes(int lun, std::span<const uint8_t> buf);
int useek(int lun, long offset);
long utell(int lun);

int urewind(int lun);
int uflush(int lun);
void uflush_all();
void uclose_all();

// Lines written to a formatted unit go to *sink instead of its file (tests,
// and the message log); nullptr restores the file.
void ucapture(int lun, std::string* sink);

}  // namespace fortran
