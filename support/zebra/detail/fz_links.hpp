// The relocation of a bank's links read from an FZ file, region by region.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zebra::fz {

// The links lk[0..n) of a bank moved by shift where they fall in the region
// [lo, lo + len) (v - lo < len, as unsigned), a zero link left as it is,
// up to the first non-zero link outside the region: relocate() returns its
// index (n when there is none), it and the links after it are not touched.
// Four links at a time where all four stay in the region.
class RegionLinks {
 public:
  RegionLinks(uint32_t lo, uint32_t len, int32_t shift) { set(lo, len, shift); }
  void set(uint32_t lo, uint32_t len, int32_t shift) {
    lo_ = lo;
    len_ = len;
    shift_ = shift;
#if defined(__SSE2__)
    vlo_ = _mm_set1_epi32(static_cast<int32_t>(lo));
    vlen_ = _mm_set1_epi32(static_cast<int32_t>(len ^ 0x80000000u));
    vsh_ = _mm_set1_epi32(shift);
#endif
  }
  [[gnu::always_inline]] int relocate(int32_t* lk, int n) const {
    int i = 0;
#if defined(__SSE2__)
    // unsigned a < b as signed (a ^ sign) < (b ^ sign)
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    for (; i + 4 <= n; i += 4) {
      auto* q = reinterpret_cast<__m128i*>(lk + i);
      const __m128i v = _mm_loadu_si128(q);
      const __m128i in = _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(v, vlo_), sign), vlen_);
      const __m128i z = _mm_cmpeq_epi32(v, _mm_setzero_si128());
      if (_mm_movemask_epi8(_mm_or_si128(in, z)) != 0xFFFF) break;
      _mm_storeu_si128(q, _mm_andnot_si128(z, _mm_add_epi32(v, vsh_)));
    }
#endif
    for (; i < n; ++i) {
      const uint32_t v = static_cast<uint32_t>(lk[i]);
      if (v == 0) continue;
      if (v - lo_ >= len_) return i;
      lk[i] = static_cast<int32_t>(v + static_cast<uint32_t>(shift_));
    }
    return n;
  }

 private:
  uint32_t lo_, len_;
  int32_t shift_;
#if defined(__SSE2__)
  __m128i vlo_, vlen_, vsh_;
#endif
};

}  // namespace zebra::fz
