#include "zebra/fzphys.hpp"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "zebra/cf.hpp"
#include "fortran/units.hpp"

namespace zebra::fz {

// The byte swaps below are plain loops the compiler vectorises (the file
// is built with the dynamic vectoriser cost model); on x86-64 an AVX2 clone
// is chosen at load time where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define XTAVO_SWAP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define XTAVO_SWAP_CLONES
#endif

XTAVO_SWAP_CLONES void to_big_endian(const int32_t* in, uint8_t* out, long nw) {
  for (long i = 0; i < nw; ++i) {
    uint32_t v;
    std::memcpy(&v, in + i, 4);
    if constexpr (std::endian::native == std::endian::little) v = bswap32(v);
    std::memcpy(out + 4 * i, &v, 4);
  }
}

// Every word read passes here: its vector loop is unrolled four times.
XTAVO_SWAP_CLONES void from_big_endian(const uint8_t* in, int32_t* out, long nw) {
#pragma GCC unroll 4
  for (long i = 0; i < nw; ++i) {
    uint32_t v;
    std::memcpy(&v, in + 4 * i, 4);
    if constexpr (std::endian::native == std::endian::little) v = bswap32(v);
    std::memcpy(out + i, &v, 4);
  }
}

XTAVO_SWAP_CLONES void swap_bytes(int32_t* w, long nw) {
  for (long i = 0; i < nw; ++i) w[i] = static_cast<int32_t>(bswap32(static_cast<uint32_t>(w[i])));
}

bool exchange_file(const std::string& path, std::string& why) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) return why = "no such file", false;
  if (std::filesystem::is_directory(st)) return why = "a folder", false;
  if (!std::filesystem::is_regular_file(st)) return why = "not a plain file", false;
  std::ifstream in(path, std::ios::binary);
  uint8_t head[16] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return why = in.gcount() == 0 ? "empty" : "too short", false;
  int32_t w[4];
  from_big_endian(head, w, 4);
  if (w[0] != kStamp1 || w[1] != kStamp2 || w[2] != kStamp3 || w[3] != kStamp4)
    return why = "no exchange-format steering block at its start", false;
  return true;
}

// ---------------------------------------------------------------- media

int Medium::write_pieces_at(long at, iovec* v, int n) {
  if (n == 1) return write_at(at, static_cast<uint32_t*>(v[0].iov_base), static_cast<int>(v[0].iov_len / 4));
  std::vector<uint32_t> w;
  for (int i = 0; i < n; ++i) {
    const uint32_t* p = static_cast<const uint32_t*>(v[i].iov_base);
    w.insert(w.end(), p, p + v[i].iov_len / 4);
  }
  return write_at(at, w.data(), static_cast<int>(w.size()));
}

namespace {

class ByteMedium : public Medium {
 public:
  int read(uint32_t* w, int nw) override {
    std::size_t n = static_cast<std::size_t>(nw) * 4, got = 0;
    int rc = raw_read(reinterpret_cast<uint8_t*>(w), n, got);
    if (rc > 0) { status_ = rc; return kErrRead; }
    if (got == 0) return -1;
    if (got < n) return kErrShort;
    return 0;
  }
  int read_bytes(uint8_t* b, int n) override {
    std::size_t got = 0;
    int rc = raw_read(b, static_cast<std::size_t>(n), got);
    if (rc > 0) { status_ = rc; return kErrRead; }
    if (got == 0) return -1;
    return got < static_cast<std::size_t>(n) ? kErrShort : 0;
  }
  int read_many(uint32_t* w, int nw, int kmax, int& nblk, long& tail) override {
    const std::size_t rec = static_cast<std::size_t>(nw) * 4, n = rec * static_cast<std::size_t>(kmax);
    std::size_t got = 0;
    int rc = raw_read(reinterpret_cast<uint8_t*>(w), n, got);
    nblk = static_cast<int>(got / rec);
    tail = static_cast<long>(got % rec);
    if (rc > 0) { status_ = rc; return kErrRead; }
    if (got == n) return 0;
    return tail > 0 ? kErrShort : -1;
  }
  int write(uint32_t* w, int nw) override {
    errno = 0;
    int rc = raw_write(reinterpret_cast<const uint8_t*>(w), static_cast<std::size_t>(nw) * 4);
    if (rc != 0) {
      status_ = rc;
      os_error_ = errno;
    }
    return rc;
  }
  int io_status() const override { return status_; }
  int os_error() const override { return os_error_; }

 protected:
  // The status of a push to the file; errno kept when it failed.
  int pushed(bool ok) {
    if (ok) return 0;
    if (status_ == 0) status_ = kErrRead, os_error_ = errno;
    return kErrRead;
  }
  // 0 ok (got may be short at end of file), > 0 error.
  virtual int raw_read(uint8_t* b, std::size_t n, std::size_t& got) = 0;
  virtual int raw_write(const uint8_t* b, std::size_t n) = 0;
  int status_ = 0;
  int os_error_ = 0;
};

class UnitMedium : public ByteMedium {
 public:
  // An output file alone on its unit, a regular file, is written by
  // positioned writes of the system: nothing waits in a buffer, a rewrite
  // needs no seek. The unit is put where the medium stands when it ends.
  UnitMedium(int lun, bool out_only) : lun_(lun) {
    std::FILE* f = out_only ? fortran::ufile(lun) : nullptr;
    struct stat st {};
    if (f && ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && std::fflush(f) == 0) {
      const long t = std::ftell(f);
      if (t >= 0) file_ = f, pos_ = t;
    }
  }
  ~UnitMedium() override {
    if (direct()) std::fseek(file_, pos_, SEEK_SET);
  }
  bool seek(long irec, int nw, long origin) override {
    ahead_.settle();
    if (irec < 1) return false;
    const long at = origin + (irec - 1) * static_cast<long>(nw) * 4;
    if (direct()) return pos_ = at, true;
    return fortran::useek(lun_, at) == fortran::kIoOk;
  }
  long tell() const override {
    if (ahead_.active()) return ahead_.pos;
    return direct() ? pos_ : fortran::utell(lun_);
  }
  bool reads_ahead() const override {
    std::FILE* f = fortran::ufile(lun_);
    struct stat st {};
    return f && ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  }
  bool seek_byte(long at) override {
    ahead_.settle();
    return at >= 0 && fortran::useek(lun_, at) == fortran::kIoOk;
  }
  // Records read ahead by positioned reads of the system while nothing
  // waits in the unit's buffer: one call for them all, where the buffered
  // read makes a second for the bytes after its last whole buffer and
  // copies them through it. The unit stays where the first of these reads
  // began and is put where the last one ended before it is used otherwise.
  int read_many(uint32_t* w, int nw, int kmax, int& nblk, long& tail) override {
    if (!ahead_.active() && !ahead_.start(lun_)) return ByteMedium::read_many(w, nw, kmax, nblk, tail);
    const std::size_t rec = static_cast<std::size_t>(nw) * 4, n = rec * static_cast<std::size_t>(kmax);
    auto* b = reinterpret_cast<uint8_t*>(w);
    const int fd = ::fileno(ahead_.file);
    std::size_t got = 0;
    bool failed = false;
    while (got < n) {
      const ssize_t k = ::pread(fd, b + got, n - got, ahead_.pos + static_cast<long>(got));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        failed = k < 0;
        break;
      }
      got += static_cast<std::size_t>(k);
    }
    ahead_.pos += static_cast<long>(got);
    nblk = static_cast<int>(got / rec);
    tail = static_cast<long>(got % rec);
    // at the end of the file or a failure the unit goes on from there
    if (got < n) ahead_.settle();
    if (failed) {
      status_ = fortran::kIoError;
      return kErrRead;
    }
    if (got == n) return 0;
    return tail > 0 ? kErrShort : -1;
  }
  int flush() override { return direct() ? 0 : pushed(fortran::uflush(lun_) == fortran::kIoOk); }
  bool cut(long n) override {
    std::FILE* f = fortran::ufile(lun_);
    if (!f) return false;
    if (direct()) {
      if (::ftruncate(::fileno(f), n) != 0) return false;
      pos_ = n;
      return true;
    }
    __fpurge(f);
    std::clearerr(f);
    return ::ftruncate(::fileno(f), n) == 0 && std::fseek(f, n, SEEK_SET) == 0;
  }
  bool rewrites() const override { return true; }
  bool places_writes() const override { return direct(); }
  int write_at(long at, uint32_t* w, int nw) override {
    if (direct()) pos_ = at;
    else if (fortran::useek(lun_, at) != fortran::kIoOk) return -1;
    return write(w, nw);
  }
  int write_pieces_at(long at, iovec* v, int n) override {
    if (!direct()) return Medium::write_pieces_at(at, v, n);
    errno = 0;
    const int fd = ::fileno(file_);
    pos_ = at;
    while (n > 0) {
      const ssize_t k = ::pwritev(fd, v, std::min(n, IOV_MAX), pos_);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        if (k == 0) errno = EIO;
        status_ = fortran::kIoError;
        os_error_ = errno;
        return status_;
      }
      pos_ += k;
      // past the pieces written whole, into the one written in part
      std::size_t left = static_cast<std::size_t>(k);
      while (n > 0 && left >= v->iov_len) left -= v->iov_len, ++v, --n;
      if (left > 0) {
        v->iov_base = static_cast<uint8_t*>(v->iov_base) + left;
        v->iov_len -= left;
      }
    }
    return 0;
  }

 protected:
  int raw_read(uint8_t* b, std::size_t n, std::size_t& got) override {
    ahead_.settle();
    int rc = fortran::uread_bytes(lun_, {b, n}, got);
    return rc == fortran::kIoOk || rc == fortran::kIoEof ? 0 : rc;
  }
  int raw_write(const uint8_t* b, std::size_t n) override {
    if (!direct()) return fortran::uwrite_bytes(lun_, {b, n});
    const int fd = ::fileno(file_);
    while (n > 0) {
      const ssize_t k = ::pwrite(fd, b, n, pos_);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        if (k == 0) errno = EIO;
        return fortran::kIoError;
      }
      b += k;
      n -= static_cast<std::size_t>(k);
      pos_ += k;
    }
    return fortran::kIoOk;
  }

 private:
  // Written by positioned writes while the unit holds the file it held at
  // the start (closed or opened anew, the unit's own calls go on).
  bool direct() const { return file_ && fortran::ufile(lun_) == file_; }
  // The positioned reads ahead of an input file: the file and the byte
  // offset after the last of them (file 0 while the unit's own reads go on).
  struct AheadReads {
    std::FILE* file = nullptr;
    long pos = 0;
    int lun = 0;
    AheadReads() = default;
    AheadReads(const AheadReads&) = delete;
    AheadReads& operator=(const AheadReads&) = delete;
    ~AheadReads() { settle(); }
    bool active() const { return file && fortran::ufile(lun) == file; }
    // Where nothing waits in the unit's buffer (no byte read into it and
    // not taken, none pushed back or written and not pushed out), the
    // unit's place is the system's: the reads start there.
    bool start(int unit) {
      file = nullptr;
      lun = unit;
#if defined(__GLIBC__)
      std::FILE* f = fortran::ufile(unit);
      if (!f || f->_IO_read_ptr != f->_IO_read_end || f->_IO_write_ptr != f->_IO_write_base ||
          (f->_flags & 0x100 /* reading pushed-back bytes */))
        return false;
      const long t = std::ftell(f);
      if (t < 0) return false;
      file = f;
      pos = t;
      return true;
#else
      return false;
#endif
    }
    // The unit put where the reads ended.
    void settle() {
      if (!file) return;
      if (active()) fortran::useek(lun, pos);
      file = nullptr;
    }
  };
  int lun_;
  std::FILE* file_ = nullptr;
  long pos_ = 0;
  AheadReads ahead_;
};

class CfMedium : public ByteMedium {
 public:
  explicit CfMedium(int h) : h_(h) {}
  bool seek(long irec, int nw, long origin) override {
    if (irec < 1) return false;
    return cf::seek_bytes(h_, origin + (irec - 1) * static_cast<long>(nw) * 4) == 0;
  }
  long tell() const override { return cf::tell_bytes(h_); }
  int flush() override { return pushed(cf::flush(h_) == 0); }
  bool cut(long n) override { return cf::truncate_bytes(h_, n) == 0; }
  bool rewrites() const override { return true; }
  int write_at(long at, uint32_t* w, int nw) override {
    if (cf::seek_bytes(h_, at) != 0) return -1;
    return write(w, nw);
  }

 protected:
  int raw_read(uint8_t* b, std::size_t n, std::size_t& got) override {
    int rc = cf::read_bytes(h_, b, n, got);
    return rc < 0 ? 0 : rc;
  }
  int raw_write(const uint8_t* b, std::size_t n) override { return cf::write_bytes(h_, b, n); }

 private:
  int h_;
};

class MemoryMedium : public ByteMedium {
 public:
  explicit MemoryMedium(std::vector<uint8_t>* v) : v_(v) {}
  bool seek(long irec, int nw, long origin) override {
    if (irec < 1 || origin < 0) return false;
    std::size_t p = static_cast<std::size_t>(origin) + static_cast<std::size_t>(irec - 1) * nw * 4;
    if (p > v_->size()) return false;
    pos_ = p;
    return true;
  }
  long tell() const override { return static_cast<long>(pos_); }

 protected:
  int raw_read(uint8_t* b, std::size_t n, std::size_t& got) override {
    got = std::min(n, v_->size() - std::min(pos_, v_->size()));
    if (got) std::memcpy(b, v_->data() + pos_, got);
    pos_ += got;
    return 0;
  }
  int raw_write(const uint8_t* b, std::size_t n) override {
    if (v_->size() < pos_ + n) v_->resize(pos_ + n);
    std::memcpy(v_->data() + pos_, b, n);
    pos_ += n;
    return 0;
  }

 private:
  std::vector<uint8_t>* v_;
  std::size_t pos_ = 0;
};

class HookMedium : public Medium {
 public:
  HookMedium(Hook h, int32_t* iq) : h_(h), iq_(iq) {}
  int read(uint32_t* w, int nw) override {
    iq_[0] = 0;
    iq_[1] = nw;
    iq_[2] = new_ds_ ? 1 : 0;
    new_ds_ = false;
    int ioway = 0;
    // The routine delivers words in file byte order.
    h_(reinterpret_cast<int32_t*>(w), ioway);
    int st = iq_[0];
    if (st == -1) return -1;
    if (st > 0) { status_ = st; return kErrHook; }
    if (iq_[1] > 0 && iq_[1] < nw) return kErrShort;
    return 0;
  }
  int write(uint32_t* w, int nw) override {
    iq_[0] = 0;
    iq_[1] = nw;
    iq_[2] = 0;
    int ioway = 1;
    h_(reinterpret_cast<int32_t*>(w), ioway);
    if (iq_[0] > 0) { status_ = iq_[0]; return kErrHook; }
    return 0;
  }
  bool seek(long, int, long) override { new_ds_ = true; return true; }
  void new_ds() override { new_ds_ = true; }
  int io_status() const override { return status_; }

 private:
  Hook h_;
  int32_t* iq_;
  bool new_ds_ = true;
  int status_ = 0;
};

}  // namespace

std::unique_ptr<Medium> unit_medium(int lun, bool out_only) { return std::make_unique<UnitMedium>(lun, out_only); }
std::unique_ptr<Medium> cf_medium(int handle) { return std::make_unique<CfMedium>(handle); }
std::unique_ptr<Medium> memory_medium(std::vector<uint8_t>* bytes) {
  return std::make_unique<MemoryMedium>(bytes);
}
std::unique_ptr<Medium> hook_medium(Hook hook, int32_t* iquest) {
  return std::make_unique<HookMedium>(hook, iquest);
}

// ---------------------------------------------------------------- writer

namespace {
// Words of filled blocks that wait to go out at most (a long record goes
// out a few hundred kilobytes at a time).
constexpr int kWaitWords = 1 << 16;
}  // namespace

BlockWriter::BlockWriter(Medium* m, int nwphr, bool separate, bool zero_counter)
    : m_(m), origin_(std::max(0L, m->tell())), nwphr_(nwphr), separate_(separate),
      zero_counter_(zero_counter), staged_(m->rewrites() && m->places_writes()) {
  if (staged_) slots_ = std::max(2, kWaitWords / std::max(1, nwphr));
  // each block is written whole before it goes out: only the first place
  // is cleared, as a block of its own would be
  ring_ = std::make_unique_for_overwrite<uint32_t[]>(static_cast<std::size_t>(slots_) * static_cast<std::size_t>(nwphr));
  blk_ = ring_.get();
  std::fill(blk_, blk_ + nwphr, 0u);
}

BlockWriter::~BlockWriter() {
  if (!stage_.empty() && status_ == 0) drain();
}

int BlockWriter::out(long at, const uint32_t* w, int nw, bool placed) {
  if (!staged_) return placed ? m_->write_at(at, const_cast<uint32_t*>(w), nw) : m_->write(const_cast<uint32_t*>(w), nw);
  if (!stage_.empty() && at != stage_at_ + stage_bytes_) {
    if (int rc = drain()) return rc;
  }
  const std::size_t n = 4u * static_cast<std::size_t>(nw);
  if (stage_.empty()) {
    stage_at_ = at;
  } else if (static_cast<const uint8_t*>(stage_.back().iov_base) + stage_.back().iov_len ==
             reinterpret_cast<const uint8_t*>(w)) {
    // the next block of the ring: one piece with the one before
    stage_.back().iov_len += n;
    stage_bytes_ += static_cast<long>(n);
    return 0;
  }
  stage_.push_back({const_cast<uint32_t*>(w), n});
  stage_bytes_ += static_cast<long>(n);
  return 0;
}

int BlockWriter::drain() {
  waiting_ = 0;
  if (stage_.empty()) return 0;
  int rc = m_->write_pieces_at(stage_at_, stage_.data(), static_cast<int>(stage_.size()));
  stage_.clear();
  stage_bytes_ = 0;
  stage_blocks_ = false;
  return rc < 0 ? kErrRead : rc;
}

int BlockWriter::fast_for(int overflow) const {
  if (overflow <= 0) return 0;
  int f = (overflow + nwphr_ - 1) / nwphr_;
  // A nearly empty last fast block is replaced by the next steering block.
  if (!separate_ && f * nwphr_ - overflow >= 12) --f;
  return std::min(f, kMaxFast);
}

void BlockWriter::start_steering(int tolr) {
  set(4, nwphr_);
  set(5, zero_counter_ ? 0 : static_cast<int32_t>(nsteer_));
  set(6, tolr);
  set(7, 0);
  used_ = 8;
  steering_ = true;
}

void BlockWriter::write_block() {
  if (steering_) {
    set(0, kStamp1);
    set(1, kStamp2);
    set(2, kStamp3);
    set(3, kStamp4);
    set(7, fast_due_);
  }
  // After a failed write nothing more goes out: the file ends with the
  // records written whole before it.
  int rc = 0;
  const CommitCopy& last = commit_[commit_cur_];
  const long base = origin_ + nphys_ * nwphr_ * 4L;
  if (status_ == 0 && committed_ && commit_has_buf_ && commit_blocks_ == nphys_ && last.block == nphys_ &&
      last.copied >= 8 && last.copied < nwphr_) {
    // The last commit's padded copy of this block is in the file: its words
    // below the copy's end are the block's but for the header, so only the
    // header (where it changed) and the words after them are written again.
    const int from = std::memcmp(last.head, blk_, 32) == 0 ? last.copied : 0;
    rc = out(base + 4L * from, blk_ + from, nwphr_ - from, true);
    if (rc < 0) rc = kErrRead;
  } else if (status_ == 0) {
    rc = out(base, blk_, nwphr_);
  }
  stage_blocks_ = !stage_.empty();
  // the next block is filled in the ring's next place, once the blocks
  // waiting there went out
  if (slots_ > 1) {
    if (rc == 0 && stage_blocks_ && ++waiting_ >= slots_) rc = drain();
    slot_ = slot_ + 1 == slots_ ? 0 : slot_ + 1;
    blk_ = ring_.get() + static_cast<std::size_t>(slot_) * static_cast<std::size_t>(nwphr_);
  }
  if (rc != 0 && status_ == 0) {
    status_ = rc;
    recover();
  }
  ++nphys_;
  if (steering_) ++nsteer_;
  used_ = 0;
}

void BlockWriter::pad_block() {
  int f = nwphr_ - used_;
  if (f > 0) {
    if (steering_ && at(6) == 0) set(6, used_);
    set(used_, f - 1);
    if (f >= 2) set(used_ + 1, kLrPad);
    if (f > 2) std::fill(blk_ + used_ + 2, blk_ + nwphr_, 0u);
    used_ = nwphr_;
  }
  write_block();
}

void BlockWriter::begin(int nwlr, int type, int& dsa1, int& dsa2) {
  if (in_lr_) end();
  if (used_ == 0) {
    start_steering(8);
  } else if (at(6) == 0) {
    set(6, used_);
  }
  dsa1 = static_cast<int>(nphys_ + 1);
  dsa2 = used_;
  set(used_++, nwlr);
  set(used_++, type);
  nwords_ += 2;
  in_lr_ = true;
  lr_left_ = nwlr;
  fast_due_ = fast_for(used_ + nwlr - nwphr_);
}

void BlockWriter::put(int32_t v) { put(&v, 1); }

uint32_t* BlockWriter::room(int n, int& k) {
  if (used_ == nwphr_) {
    write_block();
    if (fast_due_ > 0) {
      steering_ = false;
      --fast_due_;
    } else {
      start_steering(0);
      fast_due_ = fast_for(static_cast<int>(std::min<long>(8 + lr_left_ - nwphr_, kMaxLr)));
    }
  }
  k = std::min(n, nwphr_ - used_);
  return blk_ + used_;
}

void BlockWriter::put(const int32_t* v, int n) {
  while (n > 0) {
    int k;
    uint32_t* p = room(n, k);
    to_big_endian(v, reinterpret_cast<uint8_t*>(p), k);
    taken(k);
    v += k;
    n -= k;
  }
}

void BlockWriter::end() {
  if (!in_lr_) return;
  while (lr_left_ > 0) put(0);  // a record is never left short
  in_lr_ = false;
  ++nlr_;
  if (nwphr_ - used_ < 4 || !steering_ || separate_) pad_block();
}

void BlockWriter::mark(int32_t bit) {
  if (!steering_) return;
  set(4, at(4) | bit);
  set(5, 0);
}

void BlockWriter::flush() {
  if (in_lr_) end();
  if (used_ > 0) pad_block();
  if (status_ == 0) {
    if (int rc = drain()) {
      status_ = rc;
      recover();
      return;
    }
  }
  if (status_ == 0 && m_->flush() != 0) {
    status_ = kErrRead;
    recover();
  }
}

void BlockWriter::commit() {
  if (status_ != 0 || in_lr_) return;
  commits_ = true;
  const long at_block = nphys_;
  // Only a medium that can be written again at a place (a file, not a pipe).
  if (!m_->rewrites()) return;
  // The last commit's copy of this block is in the file: only the words
  // that differ from it are written again.
  const CommitCopy& last = commit_[commit_cur_];
  const bool in_file = used_ > 0 && committed_ && commit_has_buf_ && commit_blocks_ == at_block &&
                       last.block == at_block && last.copied >= 8 && last.copied <= used_;
  if (used_ > 0 && (in_file || m_->seek(at_block + 1, nwphr_, origin_))) {
    // The block goes out padded from where it fills, which it goes on to
    // do: the header write_block() would give it now, its words, and the
    // padding pad_block() would put after them, in pieces (no copy of the
    // block). Its header is kept in the one of the two the last commit did
    // not write (a failed write leaves that one for recover()).
    const int n = 1 - commit_cur_;
    CommitCopy& cc = commit_[n];
    uint32_t* const h = cc.head;
    std::memcpy(h, blk_, sizeof cc.head);
    if (steering_) {
      if (be_word(h[6]) == 0) h[6] = be_raw(used_);
      h[0] = be_raw(kStamp1);
      h[1] = be_raw(kStamp2);
      h[2] = be_raw(kStamp3);
      h[3] = be_raw(kStamp4);
      h[7] = be_raw(fast_due_);
    }
    cc.block = at_block;
    cc.copied = used_;
    // (a block a commit finds in hand is a steering block with a record in
    // it: its header words are all below used_)
    const int nh = std::min(used_, 8);
    const uint32_t* const pad = padding(used_);
    // with the blocks filled since the last commit, in one write where they
    // follow each other: words [from, to) of the padded block, the first
    // piece at its place when placed
    int rc = 0;
    const long base = origin_ + at_block * nwphr_ * 4L;
    auto pieces = [&](int from, int to, bool placed) {
      if (from < nh && from < to) {
        const int k = std::min(nh, to) - from;
        rc = out(base + 4L * from, h + from, k, placed);
        from += k;
        placed = false;
      }
      if (rc == 0 && from < used_ && from < to) {
        const int k = std::min(used_, to) - from;
        rc = out(base + 4L * from, blk_ + from, k, placed);
        from += k;
        placed = false;
      }
      if (rc == 0 && from < to) rc = out(base + 4L * from, pad + (from - used_), to - from, placed);
    };
    const bool filled = stage_blocks_;
    if (in_file) {
      const int from = std::memcmp(last.head, h, 32) == 0 ? last.copied : 0;
      pieces(from, std::min(nwphr_, used_ + 2), true);
    } else {
      pieces(0, nwphr_, false);
    }
    if (rc == 0) rc = drain();
    if (rc < 0) rc = kErrRead;
    if (rc != 0) {
      status_ = rc;
      recover();
      // blocks filled since the last commit went with it: as a failed
      // write of a block leaves the writer
      if (filled) return;
      // as a failed pad_block() leaves the writer: the block counted, gone
      ++nphys_;
      if (steering_) ++nsteer_;
      used_ = 0;
      return;
    }
    commit_cur_ = n;
    commit_has_buf_ = true;
    if (m_->flush() != 0 || !m_->seek(at_block + 1, nwphr_, origin_)) {
      if (status_ == 0) status_ = kErrRead;
      recover();
      return;
    }
    committed_ = true, commit_blocks_ = at_block;
    any_committed_ = true;
    return;
  }
  if (used_ == 0) {
    if (int rc = drain()) {
      status_ = rc;
      recover();
      return;
    }
  }
  if (used_ == 0 && m_->flush() == 0 && m_->seek(at_block + 1, nwphr_, origin_)) {
    committed_ = true, commit_blocks_ = at_block;
    any_committed_ = true;
    commit_has_buf_ = false;
  }
}

// The medium back to the last commit: whatever a failed write left after
// it goes, so the medium ends with whole records.
void BlockWriter::recover() {
  stage_.clear();
  stage_bytes_ = 0;
  waiting_ = 0;
  stage_blocks_ = false;
  // before the first commit went out, back to the file's start
  if (!committed_) {
    if (commits_ && !any_committed_) m_->cut(origin_);
    return;
  }
  committed_ = false;
  const long base = origin_ + commit_blocks_ * nwphr_ * 4L;
  if (!commit_has_buf_) {
    m_->cut(base);
    return;
  }
  // The block that commit left padded: its words but for the header and
  // the padding are in the file as it wrote them (a block is written again
  // with the same words there), the rest goes back to what it wrote.
  if (!m_->cut(base + nwphr_ * 4L)) return;
  const CommitCopy& last = commit_[commit_cur_];
  uint32_t head[8];
  std::memcpy(head, last.head, sizeof head);
  if (m_->write_at(base, head, std::min(last.copied, 8)) == 0)
    m_->write_at(base + 4L * last.copied, padding(last.copied), nwphr_ - last.copied);
  m_->flush();
}

// The padding after the first used words of a block: a record of its
// length and type (one length word where one word is left), zeros after.
uint32_t* BlockWriter::padding(int used) {
  if (static_cast<int>(pad_.size()) != nwphr_) pad_.assign(static_cast<std::size_t>(nwphr_), 0u);
  const int f = nwphr_ - used;
  if (f > 0) pad_[0] = be_raw(f - 1);
  if (f >= 2) pad_[1] = be_raw(kLrPad);
  return pad_.data();
}

// ---------------------------------------------------------------- reader

namespace {
constexpr int kMid = 0, kBoundary = 1, kResync = 2;
}

namespace {
// Bytes read at once ahead of the reader (a few blocks: more would leave
// the caches before they are taken).
constexpr long kAheadBytes = 128L << 10;
}  // namespace

// The buffer of the last reader that ended, taken by the next one (a job
// reading file after file does not allocate and clear 128 KiB each time):
// no word of it is looked at before a read has filled it.
namespace {
std::vector<uint32_t>& spare_buffer() {
  static std::vector<uint32_t> b;
  return b;
}
}  // namespace

BlockReader::BlockReader(Medium* m, int nwphr, bool ahead)
    : m_(m), origin_(std::max(0L, m->tell())), nwphr_(nwphr) {
  if (ahead && m->reads_ahead()) kahead_ = static_cast<int>(std::max(1L, kAheadBytes / (4L * nwphr)));
  const std::size_t n = static_cast<std::size_t>(kahead_) * static_cast<std::size_t>(nwphr);
  std::vector<uint32_t>& spare = spare_buffer();
  if (spare.size() == n) buf_.swap(spare);
  else buf_.assign(n, 0u);
  blk_ = buf_.data();
}

BlockReader::~BlockReader() {
  std::vector<uint32_t>& spare = spare_buffer();
  if (buf_.size() >= spare.size()) spare.swap(buf_);
}

void BlockReader::give_back() {
  const long unread = ahead_ * 4L * nwphr_ + tail_;
  ahead_ = 0;
  tail_ = 0;
  after_ = 0;
  if (unread > 0) {
    const long t = m_->tell();
    if (t >= unread) m_->seek_byte(t - unread);
  }
}

int BlockReader::read_block(int how) {
  if (gave_up_) return -1;
  int rc;
  if (ahead_ > 0) {
    blk_ += nwphr_;
    --ahead_;
    rc = 0;
  } else if (kahead_ > 1) {
    tail_ = 0;
    if (after_ != 0) {
      rc = after_;
      after_ = 0;
    } else {
      int n = 0;
      blk_ = buf_.data();
      rc = m_->read_many(blk_, nwphr_, kahead_, n, tail_);
      if (n > 0) {
        ahead_ = n - 1;
        after_ = rc;
        rc = 0;
      } else {
        tail_ = 0;
      }
    }
  } else {
    rc = m_->read(blk_, nwphr_);
  }
  have_ = false;
  if (rc != 0) return rc;
  ++nphys_;
  ++block_no_;
  have_ = true;
  return check_block(how);
}

int BlockReader::check_block(int how) {
  if (fast_left_ > 0 && how != kResync) {
    --fast_left_;
    if (at(0) == kStamp1 && at(1) == kStamp2 && at(2) == kStamp3 && at(3) == kStamp4)
      return kErrFastStamp;
    if (how == kBoundary) return kErrLrStart;
    steering_ = false;
    cont_ = true;
    pos_ = 0;
    return 0;
  }
  steering_ = false;
  if (at(0) != kStamp1 || at(1) != kStamp2 || at(2) != kStamp3 || at(3) != kStamp4)
    return kErrStamp;
  uint32_t w5 = static_cast<uint32_t>(at(4));
  int mode = static_cast<int>(w5 >> 29);
  if (mode != 0 && mode != 1 && mode != 2 && mode != 4) return kErrMode;
  if (mode == 4) return kErrEmergency;
  if (static_cast<int>(w5 & 0x0FFFFFFF) != nwphr_) return kErrBlockLen;
  int32_t cnt = at(5), tolr = at(6), nfast = at(7);
  if (cnt < 0) return kErrCounter;
  if (how != kResync && counter_ != 0 && cnt != 0 && cnt != counter_ + 1) {
    counter_ = cnt;
    return kErrCounter;
  }
  counter_ = cnt;
  if (tolr < 0 || tolr > nwphr_ || (tolr != 0 && tolr < 8)) return kErrTolr;
  if (nfast < 0 || nfast > kMaxFast || static_cast<long>(nfast) * nwphr_ > kMaxLr) return kErrNfast;
  steering_ = true;
  mode_ = mode;
  fast_left_ = nfast;
  tolr_ = tolr;
  if (how == kMid) {
    pos_ = 8;
    cont_ = true;
    // A record running into a block where another one starts must end
    // there: a longer one has a wrong length word (the resync starts here).
    if (in_lr_ && tolr != 0 && lr_left_ > tolr - 8) return kErrLrStart;
    return 0;
  }
  bool positioned = want_offset_ >= 0;
  int start = want_offset_ > 0 ? want_offset_ : tolr;
  want_offset_ = -1;
  if (start < 8 || start >= nwphr_) return kErrLrStart;
  if (how == kBoundary && !positioned && start != 8) return kErrLrStart;
  pos_ = start;
  cont_ = false;
  return 0;
}

int BlockReader::word(int32_t& v) {
  if (!have_ || pos_ >= nwphr_) {
    int rc = read_block(kMid);
    if (rc == -1) return kErrUnexpEof;
    if (rc != 0) return rc;
  }
  v = at(pos_++);
  return 0;
}

int BlockReader::next(int& nwlr, int& type) {
  nwlr = 0;
  type = 0;
  if (in_lr_) {
    if (lr_left_ > 0) {
      int rc = skip_rest();
      if (rc) return rc;
    }
    in_lr_ = false;
    // A record that ran into a steering block must end where that block
    // says the next record starts.
    if (cont_ && steering_) {
      bool ok = tolr_ == 0 ? pos_ == nwphr_ : pos_ == tolr_;
      if (!ok) return kErrLrStart;  // the resync takes that block's start
      cont_ = false;
    }
  }
  for (;;) {
    if (!have_ || pos_ >= nwphr_) {
      int rc = read_block(kBoundary);
      if (rc) return rc;
    }
    bool in_steering = steering_;
    long blk = block_no_;
    int start = pos_;
    int32_t len = at(pos_++);
    if (len == 0) continue;  // one-word padding
    if (len < 0 || len > kMaxLr) return kErrLrLen;
    int32_t t;
    int rc = word(t);
    if (rc) return rc;
    if (t == kLrPad || t == kLrPad6) {
      if (len - 1 > nwphr_) return kErrLrLen;
      for (int left = len - 1; left > 0;) {
        if (!have_ || pos_ >= nwphr_) {
          rc = read_block(kMid);
          if (rc == -1) return kErrUnexpEof;
          if (rc) return rc;
        }
        int k = std::min(left, nwphr_ - pos_);
        pos_ += k;
        left -= k;
      }
      continue;
    }
    if (t < kLrRun || t > kLrMore) return kErrLrType;
    if (t != kLrMore && !in_steering) return kErrLrPlace;
    dsa1_ = static_cast<int>(blk);
    dsa2_ = start;
    skipped_ = 0;
    ++nlr_;
    in_lr_ = true;
    lr_left_ = len;
    nwlr = len;
    type = t;
    return 0;
  }
}

int BlockReader::get(int32_t* v, int n) {
  if (n <= 0) return 0;
  if (!in_lr_ || n > lr_left_) return kErrLrEnd;
  while (n > 0) {
    if (!have_ || pos_ >= nwphr_) {
      int rc = read_block(kMid);
      if (rc == -1) return kErrUnexpEof;
      if (rc) return rc;
    }
    int k = std::min(n, nwphr_ - pos_);
    if (v) {
      from_big_endian(reinterpret_cast<const uint8_t*>(blk_ + pos_), v, k);
      v += k;
    }
    pos_ += k;
    n -= k;
    lr_left_ -= k;
  }
  return 0;
}

int BlockReader::skip_rest() {
  while (lr_left_ > 0) {
    int k = static_cast<int>(std::min<long>(lr_left_, 1 << 20));
    int rc = get(nullptr, k);
    if (rc) return rc;
  }
  return 0;
}

namespace {
// The four stamp words of a steering block, in file byte order.
constexpr uint8_t kStamps[16] = {0x01, 0x23, 0xCD, 0xEF, 0x80, 0x70, 0x80, 0x70,
                                 0x43, 0x21, 0xAB, 0xCD, 0x80, 0x61, 0x80, 0x61};
}  // namespace

bool BlockReader::shift_to_stamps() {
  // the block's end comes from the medium, where it stands after the block
  give_back();
  auto* b = reinterpret_cast<uint8_t*>(blk_);
  const int nb = 4 * nwphr_;
  int at = 1;
  for (; at < nb; ++at) {
    const void* hit = std::memchr(b + at, kStamps[0], static_cast<std::size_t>(nb - at));
    if (!hit) return false;
    at = static_cast<int>(static_cast<const uint8_t*>(hit) - b);
    int n = std::min(16, nb - at);
    if (std::memcmp(b + at, kStamps, static_cast<std::size_t>(n)) == 0) break;
  }
  if (at >= nb) return false;
  std::memmove(b, b + at, static_cast<std::size_t>(nb - at));
  if (m_->read_bytes(b + nb - at, at) != 0) return false;
  skipped_ += at;
  return true;
}

int BlockReader::resync() {
  in_lr_ = false;
  lr_left_ = 0;
  // A record that ran into a steering block went wrong before the start
  // that block gives: reading goes on there.
  if (have_ && steering_ && cont_ && tolr_ >= 8 && pos_ <= tolr_) {
    pos_ = tolr_;
    cont_ = false;
    return 0;
  }
  cont_ = false;
  fast_left_ = 0;
  // The block in hand is looked through first: its stamps may sit a few
  // bytes on.
  bool loaded = have_;
  for (;;) {
    if (gave_up_) return -1;
    if (skipped_ > kMaxResyncBytes) {
      gave_up_ = true;
      have_ = false;
      return kErrGarbage;
    }
    int rc;
    if (loaded && shift_to_stamps()) {
      rc = check_block(kResync);
    } else {
      rc = read_block(kResync);
      if (rc == -1 || rc == kErrShort || rc == kErrRead || rc == kErrHook) return rc;
      skipped_ += 4L * nwphr_;
    }
    loaded = have_;
    if (rc == 0) {
      counter_ = 0;
      return 0;
    }
    fast_left_ = 0;
  }
}

bool BlockReader::next_place(long& irec, int& offset) const {
  if ((in_lr_ && lr_left_ > 0) || gave_up_) return false;
  if (!have_) {
    irec = block_no_ + 1;
    offset = want_offset_ > 0 ? want_offset_ : 0;
  } else if (steering_ && pos_ < nwphr_) {
    irec = block_no_;
    offset = pos_;
  } else {
    // the rest of a block a record ended in is padding
    irec = block_no_ + fast_left_ + 1;
    offset = 0;
  }
  return true;
}

bool BlockReader::position(long irec, int offset) {
  if (!m_->seek(irec, nwphr_, origin_)) return false;
  ahead_ = 0;
  tail_ = 0;
  after_ = 0;
  have_ = false;
  in_lr_ = false;
  lr_left_ = 0;
  cont_ = false;
  fast_left_ = 0;
  counter_ = 0;
  block_no_ = irec - 1;
  want_offset_ = offset;
  return true;
}

}  // namespace zebra::fz
