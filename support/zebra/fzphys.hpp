// FZ exchange file format: physical records of NWPHR big-endian words
// (steering blocks with an 8-word header, header-less fast blocks) carrying
// logical records (length word, type word, data), padding and run marks.
// Words are handed in and out as host integers ("file values"); the block
// buffers hold the file's bytes, converted as words go in or out.
#pragma once
#include <sys/uio.h>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zebra::fz {

inline constexpr int32_t kStamp1 = 0x0123CDEF;
inline constexpr int32_t kStamp2 = static_cast<int32_t>(0x80708070u);
inline constexpr int32_t kStamp3 = 0x4321ABCD;
inline constexpr int32_t kStamp4 = static_cast<int32_t>(0x80618061u);
inline constexpr int32_t kStartRunBit = 0x20000000;
inline constexpr int32_t kEndRunBit = 0x40000000;
inline constexpr int32_t kEmergencyBit = static_cast<int32_t>(0x80000000u);
inline constexpr int kMaxLr = 16000000;   // longest logical record accepted
inline constexpr int kMaxFast = 16383;    // fast blocks after one steering block
inline constexpr int kDefaultBlock = 900;
// Bytes a resynchronisation reads without finding a steering block before
// it gives the input up (an endless or garbage input ends there).
inline constexpr long kMaxResyncBytes = 16L << 20;

// Logical record types.
enum LrType { kLrRun = 1, kLrEvent = 2, kLrCont = 3, kLrMore = 4, kLrPad = 5, kLrPad6 = 6 };

// Reader error numbers (IQUEST(12) after an error).
enum FzError {
  kErrStamp = 201,       // steering block without its four stamp words
  kErrBlockLen = 202,    // word 5 gives another block length
  kErrMode = 203,        // bad mode bits in word 5
  kErrCounter = 204,     // steering-block counter out of sequence
  kErrTolr = 205,        // offset of the first logical record outside the block
  kErrNfast = 206,       // impossible number of fast blocks
  kErrFastStamp = 207,   // a fast block that looks like a steering block
  kErrShort = 208,       // physical record cut short (truncated file)
  kErrEmergency = 209,   // emergency-stop block
  kErrGarbage = 210,     // no steering block in kMaxResyncBytes: the input is given up
  kErrLrLen = 221,       // logical-record length out of range
  kErrLrType = 222,      // unknown logical-record type
  kErrLrStart = 223,     // record start disagrees with the steering block
  kErrLrPlace = 224,     // run or d/s record not at the start of a steering block area
  kErrLrEnd = 225,       // logical record ended before its words were read
  kErrUnexpEof = 226,    // end of file inside a logical record
  kErrCheck = 241,       // pilot check word wrong
  kErrPilot = 242,       // pilot counts negative or out of range
  kErrPilotLen = 243,    // pilot counts disagree with the record length
  kErrUhIoch = 244,      // bad user-header I/O characteristic
  kErrTable = 245,       // bad relocation table
  kErrBankHead = 251,    // bank header inconsistent
  kErrDead = 252,        // bad dead region
  kErrBankLong = 253,    // bank runs past the bank material
  kErrBankIoch = 254,    // bank with a garbled I/O characteristic
  kErrMaterial = 255,    // bank material does not end with the record
  kErrLinks = 256,       // structural, next, up or origin link to no bank of the d/s
  kErrRead = 290,        // the medium refused the read
  kErrHook = 291,        // the user physical-record routine reported an error
};

// Big-endian conversion of whole words (the loops vectorise). in and out
// may be the same words, not otherwise overlapping ones.
inline uint32_t bswap32(uint32_t v) { return __builtin_bswap32(v); }
void to_big_endian(const int32_t* in, uint8_t* out, long nw);
void from_big_endian(const uint8_t* in, int32_t* out, long nw);
// Byte order of nw words reversed in place.
void swap_bytes(int32_t* w, long nw);
// A word of a buffer in file byte order, and back.
inline int32_t be_word(uint32_t raw) {
  if constexpr (std::endian::native == std::endian::little) raw = bswap32(raw);
  return static_cast<int32_t>(raw);
}
inline uint32_t be_raw(int32_t v) {
  uint32_t r = static_cast<uint32_t>(v);
  if constexpr (std::endian::native == std::endian::little) r = bswap32(r);
  return r;
}

// Whether the file at path is a regular file that starts with the stamp
// words of an exchange-format steering block; why not, in a few words,
// when it is not.
bool exchange_file(const std::string& path, std::string& why);

// Transport of whole physical records, nw words in file byte order.
// Status: 0 ok, -1 end of file before the first byte, kErrShort for a
// partial record, other > 0 errors.
class Medium {
 public:
  virtual ~Medium() = default;
  virtual int read(uint32_t* w, int nw) = 0;
  virtual int write(uint32_t* w, int nw) = 0;
  // n bytes (a block's end after a shift in the search for a steering
  // block); the status as read gives it, kErrRead where the medium carries
  // only whole records.
  virtual int read_bytes(uint8_t* b, int n) { (void)b; (void)n; return kErrRead; }
  // Position before physical record irec (1-based) of the file that
  // begins at byte origin; false if impossible.
  virtual bool seek(long irec, int nw, long origin) { (void)irec; (void)nw; (void)origin; return false; }
  // The byte offset the medium stands at, -1 where it has none.
  virtual long tell() const { return -1; }
  // The next read starts a new data structure (hook media).
  virtual void new_ds() {}
  // Pushes written words out of the program's buffers; 0 ok.
  virtual int flush() { return 0; }
  // Cuts the medium to its first n bytes, dropping output not yet pushed
  // out, and positions there; false where the medium cannot.
  virtual bool cut(long n) { (void)n; return false; }
  // A file that can be written again at a place (not a pipe, not a hook).
  virtual bool rewrites() const { return false; }
  // nw words written at byte offset at of such a file: 0 ok, -1 it cannot
  // be positioned there (nothing written), > 0 the write's error.
  virtual int write_at(long at, uint32_t* w, int nw) { (void)at; (void)w; (void)nw; return -1; }
  // The n pieces of words at v, one after the other from byte offset at,
  // as write_at() writes them (pieces may be used up in the writing).
  virtual int write_pieces_at(long at, iovec* v, int n);
  // Whether write_at() is a positioned write of the system that cannot
  // fail to be placed (a regular file written directly): then writes that
  // follow each other may wait to go out as one.
  virtual bool places_writes() const { return false; }
  virtual int io_status() const { return 0; }
  // Whether several records may be read at once (a regular file): then
  // read_many() reads up to kmax records of nw words, nblk of them whole
  // and tail bytes after them, and gives the status of what follows them
  // as read() would; seek_byte() puts back what was read and not taken.
  virtual bool reads_ahead() const { return false; }
  virtual int read_many(uint32_t* w, int nw, int /*kmax*/, int& nblk, long& tail) {
    nblk = 0;
    tail = 0;
    int rc = read(w, nw);
    if (rc == 0) nblk = 1;
    return rc;
  }
  virtual bool seek_byte(long at) { (void)at; return false; }
  // The system's error number of the failed write, 0 when none is known.
  virtual int os_error() const { return 0; }
};

// Fortran unit (stream of bytes: out_only for an output file alone on its
// unit); CF byte stream; memory vector.
std::unique_ptr<Medium> unit_medium(int lun, bool out_only = false);
std::unique_ptr<Medium> cf_medium(int handle);
std::unique_ptr<Medium> memory_medium(std::vector<uint8_t>* bytes);
// User physical-record routine: called with the buffer (file byte order)
// and IOWAY (0 read, 1 write); it reports through IQUEST(1..3).
using Hook = void (*)(int32_t* IBUF, int& IOWAY);
std::unique_ptr<Medium> hook_medium(Hook hook, int32_t* iquest);

// The writer of physical records. Its file begins where the medium stands
// when it is made (a unit may already carry files before it): record
// numbers count from there and nothing before it is written again.
class BlockWriter {
 public:
  BlockWriter(Medium* m, int nwphr, bool separate, bool zero_counter);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  // Starts a logical record; returns the d/s address (record, offset).
  void begin(int nwlr, int type, int& dsa1, int& dsa2);
  void put(int32_t v);
  void put(const int32_t* v, int n);
  // Room in the block in hand for up to n (> 0) words of the current
  // record: where they go, in file byte order, and in k how many fit there
  // (at least one); taken(k) then takes the k words written there.
  uint32_t* room(int n, int& k);
  void taken(int k) {
    used_ += k;
    lr_left_ -= k;
    nwords_ += k;
  }
  void end();
  // Marks the current steering block as holding a run record start (bit
  // kStartRunBit or kEndRunBit); its counter word becomes 0.
  void mark(int32_t bit);
  // Pads and writes a partly filled block.
  void flush();
  // Between logical records: every record ended so far is pushed out to
  // the medium, a partly filled block padded at its place (and written
  // again there as it fills), so that a writer that dies loses none of
  // them. After a failed write the medium is cut back to that point.
  void commit();
  int status() const { return status_; }  // 0, or the medium's error
  long physical() const { return nphys_; }
  long logical() const { return nlr_; }
  long words() const { return nwords_; }
  int nwphr() const { return nwphr_; }

 private:
  void start_steering(int tolr);
  void write_block();
  void pad_block();
  void recover();
  // nw words at byte offset at: on a medium that places its writes they
  // wait beside the words given before where they follow them, to go out
  // in one write at the next commit or flush (or when many); elsewhere
  // they are written at that place (placed) or where the medium stands.
  int out(long at, const uint32_t* w, int nw, bool placed = false);
  int drain();
  int fast_for(int overflow) const;
  int32_t at(int i) const { return be_word(blk_[i]); }
  void set(int i, int32_t v) { blk_[i] = be_raw(v); }
  Medium* m_;
  long origin_;  // byte offset of the file's first block on the medium
  int nwphr_;
  bool separate_, zero_counter_;
  // The blocks in file byte order: on a medium that places its writes a
  // ring of blocks, the filled ones waiting there to go out with the one
  // in hand; blk_ the one in hand.
  std::unique_ptr<uint32_t[]> ring_;
  uint32_t* blk_ = nullptr;
  int slots_ = 1, slot_ = 0, waiting_ = 0;  // blocks; the one in hand; filled, waiting
  int used_ = 0;
  bool steering_ = false;
  int fast_due_ = 0;
  long lr_left_ = 0;
  long nphys_ = 0, nsteer_ = 0, nlr_ = 0, nwords_ = 0;
  bool in_lr_ = false;
  int status_ = 0;
  // The last commit: whole blocks before it, and the padded copy of the
  // partly filled block after them.
  bool committed_ = false;
  long commit_blocks_ = 0;
  // What two commits left padded in the file, kept in turn: the block, its
  // words up to the padding, and its header as written then (the words
  // between are the block's, which change only in the header).
  struct CommitCopy {
    uint32_t head[8] = {};
    long block = -1;
    int copied = 0;
  };
  CommitCopy commit_[2];
  // The padding after the words of a block padded by a commit, in file
  // byte order: its length and type words, then zeros to the block's end.
  std::vector<uint32_t> pad_;
  uint32_t* padding(int used);
  // the pieces of words waiting to go out, from byte offset stage_at_ on,
  // stage_bytes_ of them
  std::vector<iovec> stage_;
  long stage_at_ = 0, stage_bytes_ = 0;
  bool staged_ = false;  // the medium places its writes: they wait in stage_
  bool stage_blocks_ = false;  // stage_ holds words of filled blocks
  bool commits_ = false, any_committed_ = false;  // commit() called; one went out
  int commit_cur_ = 0;          // the last commit's of the two
  bool commit_has_buf_ = false;  // false: the last commit was at a block's end
};

// The reader of physical and logical records, of the file that begins
// where the medium stands when it is made (as the writer counts them).
class BlockReader {
 public:
  // ahead: whole records are read several at a time where the medium
  // reads ahead (an input file only: nothing else may move its place).
  BlockReader(Medium* m, int nwphr, bool ahead = false);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  // The medium put back where the records taken so far end (before the
  // medium is used for anything else: a next file, a close).
  void give_back();
  // Next logical record (padding skipped). 0 ok, -1 clean end of file,
  // else an FzError (reader then needs resync() for framing errors).
  int next(int& nwlr, int& type);
  // Words of the current logical record; an FzError when they run out.
  int get(int32_t* v, int n);
  int get(int32_t& v) { return get(&v, 1); }
  long left() const { return lr_left_; }
  // Skips what is left of the current record.
  int skip_rest();
  // After a framing error: on to the next steering block with a record
  // start, looked for at every byte where the medium allows (a block cut
  // or grown by a few bytes is found again); kErrGarbage after
  // kMaxResyncBytes without one, and the input ends there.
  int resync();
  // Direct positioning: record irec (1-based), word offset (0 = first
  // record starting there).
  bool position(long irec, int offset);
  // Where the next record is looked for, as position() takes it; false
  // inside a record.
  bool next_place(long& irec, int& offset) const;
  long physical() const { return nphys_; }
  long logical() const { return nlr_; }
  int dsa1() const { return dsa1_; }
  int dsa2() const { return dsa2_; }
  int last_mode() const { return mode_; }
  int io_status() const { return m_->io_status(); }

 private:
  int read_block(int how);  // 0 inside a record, 1 at a boundary, 2 resync
  int check_block(int how);  // the loaded block's header, as read_block
  // Shifts the loaded block to the next byte where a steering block's
  // stamps may begin and reads its end; false when there is none or the
  // medium cannot.
  bool shift_to_stamps();
  int word(int32_t& v);  // next word, crossing blocks
  int32_t at(int i) const { return be_word(blk_[i]); }
  Medium* m_;
  long origin_;  // byte offset of the file's first block on the medium
  int nwphr_;
  int kahead_ = 1;  // records read at once
  // The blocks read, in file byte order, and the one in hand; the whole
  // blocks after it not taken yet, the bytes of a part of one after those,
  // and the status of the read after them.
  std::vector<uint32_t> buf_;
  uint32_t* blk_ = nullptr;
  int ahead_ = 0;
  long tail_ = 0;
  int after_ = 0;
  int pos_ = 0;        // next word in the block (0-based)
  bool have_ = false;  // a block is loaded
  bool steering_ = false;
  int fast_left_ = 0;
  int tolr_ = 0;       // word 7 of the current steering block
  bool cont_ = false;  // current block entered in the middle of a record
  long counter_ = 0;   // last steering counter seen
  long lr_left_ = 0;
  bool in_lr_ = false;
  int mode_ = 0;
  int want_offset_ = -1;
  long nphys_ = 0, nlr_ = 0, block_no_ = 0;
  long skipped_ = 0;     // bytes passed over since the last good record
  bool gave_up_ = false;
  int dsa1_ = 0, dsa2_ = 0;
};

}  // namespace zebra::fz
