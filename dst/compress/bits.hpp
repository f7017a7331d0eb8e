// The bit streams of compressed DSTs: 32-bit words filled from the most
// significant bit down; a position is the word (from 1) and the bits of it
// still unread (32: untouched).
#pragma once
#include <cstdint>

namespace dc {

inline uint32_t mask(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

// Reads fields of 0-32 bits from words 1..n; a field past the end reads 0
// and marks the stream overrun.
class BitReader {
 public:
  BitReader(const int32_t* words, int n, int32_t& idxw, int32_t& idxb) : w_(words), n_(n), idxw_(idxw), idxb_(idxb) {}
  uint32_t get(int n) {
    if (n <= 0) return 0;
    if (idxb_ <= 0 || idxb_ > 32) ++idxw_, idxb_ = 32;
    const int unread = idxb_;
    if (n < unread) {
      idxb_ -= n;
      return (word(idxw_) >> idxb_) & mask(n);
    }
    const uint32_t high = word(idxw_) & mask(unread);
    ++idxw_, idxb_ = 32;
    if (n == unread) return high;
    const int low = n - unread;
    idxb_ = 32 - low;
    return (high << low) | ((word(idxw_) >> idxb_) & mask(low));
  }
  bool overrun() const { return over_; }

 private:
  uint32_t word(int k) {
    if (k < 1 || k > n_) {
      over_ = true;
      return 0;
    }
    return static_cast<uint32_t>(w_[k - 1]);
  }
  const int32_t* w_;
  int n_;
  int32_t& idxw_;
  int32_t& idxb_;
  bool over_ = false;
};

// Writes fields into words that start as zero (the caller sizes them).
class BitWriter {
 public:
  BitWriter(int32_t* words, int n, int32_t& idxw, int32_t& idxb) : w_(words), n_(n), idxw_(idxw), idxb_(idxb) {}
  void put(int n, uint32_t v) {
    if (n <= 0) return;
    v &= mask(n);
    if (n < idxb_) {
      idxb_ -= n;
      or_word(idxw_, v << idxb_);
      return;
    }
    const int low = n - idxb_;
    or_word(idxw_, low >= 32 ? 0 : v >> low);
    ++idxw_, idxb_ = 32;
    if (low == 0) return;
    idxb_ = 32 - low;
    or_word(idxw_, (v & mask(low)) << idxb_);
  }
  bool overrun() const { return over_; }

 private:
  void or_word(int k, uint32_t bits) {
    if (k < 1 || k > n_) {
      over_ = over_ || bits != 0;
      return;
    }
    w_[k - 1] = static_cast<int32_t>(static_cast<uint32_t>(w_[k - 1]) | bits);
  }
  int32_t* w_;
  int n_;
  int32_t& idxw_;
  int32_t& idxb_;
  bool over_ = false;
};

}  // namespace dc
