// The expectations a momentum fit has asked for, by the momentum's bits.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <vector>

namespace dx::detail {

// Each momentum is there once; the first kHashed are found through a small
// hash, any later ones by a search.
class Expectations {
 public:
  void clear() {
    n_ = 0;
    std::fill(std::begin(slot_), std::end(slot_), -1);
  }
  // The expectation kept for x, nullptr for none.
  const float* find(float x) const {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    for (uint32_t h = hash(b);; h = (h + 1) & (kSlots - 1)) {
      if (slot_[h] < 0) break;
      if (bits_[slot_[h]] == b) return &e_[slot_[h]];
    }
    for (int i = kHashed; i < n_; ++i)
      if (bits_[i] == b) return &e_[i];
    return nullptr;
  }
  // x is not there yet.
  void add(float x, float e) {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    if (n_ == static_cast<int>(bits_.size())) bits_.push_back(0), e_.push_back(0);
    bits_[n_] = b, e_[n_] = e;
    if (n_ < kHashed) {
      uint32_t h = hash(b);
      while (slot_[h] >= 0) h = (h + 1) & (kSlots - 1);
      slot_[h] = static_cast<int16_t>(n_);
    }
    ++n_;
  }

 private:
  static constexpr int kSlots = 128, kHashed = 64;
  static uint32_t hash(uint32_t b) { return (b * 2654435761u) >> 25; }
  int16_t slot_[kSlots];
  std::vector<uint32_t> bits_;
  std::vector<float> e_;
  int n_ = 0;
};

}  // namespace dx::detail
