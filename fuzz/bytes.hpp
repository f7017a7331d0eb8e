// The input bytes read front to back; zeros once they run out. Targets
// derive their own readers of words and counts from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xtavo_fuzz {

class InputBytes {
 public:
  InputBytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t u8() { return p_ < n_ ? d_[p_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  int32_t i32() {
    uint32_t v = u16();
    v |= static_cast<uint32_t>(u16()) << 16;
    return static_cast<int32_t>(v);
  }
  // A small real (a 16-bit integer over 64) as a bank word.
  int32_t small_real() {
    float f = static_cast<float>(static_cast<int16_t>(u16())) / 64.0f;
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  }
  bool done() const { return p_ >= n_; }

 private:
  const uint8_t* d_;
  size_t n_, p_ = 0;
};

// Bank words for the drawing targets: mostly small integers (counts, codes,
// ladder numbers) and small reals (lengths, angles), sometimes any pattern.
class BankBytes : public InputBytes {
 public:
  using InputBytes::InputBytes;
  int32_t word() {
    const uint8_t tag = u8();
    if (tag < 100) return static_cast<int8_t>(u8());
    if (tag < 200) return small_real();
    if (tag < 230) return u16();
    return i32();
  }
};

}  // namespace xtavo_fuzz
