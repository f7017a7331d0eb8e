// Internals of the calibration database shared by its files: bank layouts,
// link words, option and string helpers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/job_state.hpp"

// /QOIOC/: the decoded I/O characteristic of the last bank decoded.
inline fortran::Common<202> QOIOC;
XTAVO_JOB_BLOCK(QOIOC);

namespace qo {

// /QOLINK/ words.
constexpr int kLkSupport = 1, kLkMaster = 2, kLkTop = 3, kLkDir = 5, kLkChain = 7;
constexpr int kLkCopyB = 8, kLkCopyP = 9, kLkDiff = 12, kLkTypes = 14, kLkStack1 = 15,
              kLkStack2 = 16, kLkWalk = 18, kLkCwd = 22;

// Links of the master bank QOTB.
constexpr int kMbTops = -1, kMbPartial = -2, kMbBase = -3, kMbDiff = -5, kMbCopy = -6,
              kMbChain = -7, kMbTypes = -8, kMbWork = -9;

// Data words of a top bank.
constexpr int kTbHist = 1, kTbLevel = 2, kTbLun = 3, kTbShared = 4, kTbUpdid = 5, kTbNauth = 6,
              kTbAuth = 7, kTbNcomm = 11, kTbComm = 12;

// Data words of a directory bank QODD.
constexpr int kDdHist = 1, kDdNpath = 2, kDdPath = 3, kDdSerial = 13, kDdRunS = 14, kDdSubS = 15,
              kDdRunE = 16, kDdSubE = 17, kDdType = 18, kDdStamp = 19;
constexpr int kDdWords = 19;

// Keys of level-2 and P records (1-based word numbers).
constexpr int kKTstamp = 1, kKBuptr = 2, kKRuns = 3, kKSruns = 4, kKRune = 5, kKSrune = 6,
              kKStype = 7, kKSeqno = 8, kKUpdid = 9, kKEmptr = 10, kKStatus = 11;
constexpr int kNkeys = 11;
constexpr int kOpenEnd = 2147483647;

// Directory kinds.
enum class Kind { Level1, Level2, Partial, Em, Logging };
void make_dir(const std::string& name, Kind kind);

// The package's division.
int div();
int master();  // QOTB, 0 when not booked

// Option letters of a character argument (first 16, upper case).
struct Opts {
  std::string s;
  explicit Opts(std::string_view chopt);
  bool has(char c) const { return s.find(c) != std::string::npos; }
};

// Upper case, cut or blank-padded to n.
std::string fixu(std::string_view s, std::size_t n);
// Trimmed (leading and trailing blanks).
std::string stripped(std::string_view s);

// Books the master bank and its work banks when missing.
void ensure_master();

// The current RZ directory's handle (kept in /QOLINK/ word 22) after a
// call of RZCDIR.
void keep_cwd();
// Sets the RZ current directory; false (with IQUEST(1) set) on failure.
bool cd(const std::string& path, std::string_view opt);
// The current RZ directory's path, empty if none.
std::string cwd_path();

// Keys of entry k (1-based) of the current directory; empty when none.
std::vector<int32_t> keys_of(int k);

// Time stamps are RZ date words (zebra/rz.hpp): the minutes in bits 9-32,
// their epoch in bits 1-8; they are ordered by the minutes they stand for.
bool stamp_before(int32_t a, int32_t b);
// The stamp of a withdrawal, kept in a STATUS key: the minutes in bits
// 9-32, the epoch in bits 5-8 above the four flags.
int32_t withdrawal_stamp(int32_t status);

// Pair comparison of (packed run, sub-run).
inline bool less(int r1, int s1, int r2, int s2) { return r1 < r2 || (r1 == r2 && s1 < s2); }

// Chain-key bank: entry e (1-based), word i.
int32_t& chain_key(int e, int i);
void chain_room(int entries);

// The text of the print unit.
void print(const std::string& line);

// Drops the bank at a link of the master bank.
void drop_at(int jb);

// A bank of a structure in walk order (depth first, links NS..1, then the
// bank's own chain): its address, depth and place (the chain positions and
// link numbers that lead to it from the top).
struct Node {
  int bank;
  int depth;
  std::vector<int> place;
};
std::vector<Node> walk(int top);
// Type of every data word (index 1..ND) by the bank's I/O characteristic:
// 1..5, a control or count word as its negated value, 0 uncovered.
std::vector<int> word_types(int l, bool& ok);

// Top-bank words as text.
std::string top_name(int ltop);
std::string author(int ltop);
std::string comment(int ltop);

// Logging level of the file of the current RZ directory (the master
// level when none); with report, an unknown file is reported (code 60).
int level_of_cwd(bool report);
// Diagnostic lines above logging level 4.
bool verbose();

}  // namespace qo
