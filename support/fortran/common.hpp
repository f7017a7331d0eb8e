// Global blocks addressed by word number: one 32-bit word, two views.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace fortran {

// A named global block of N words, addressed from 1 as in the legacy code.
// I(k) is word k as INTEGER, R(k) the same word as REAL.
template <int N>
struct Common {
  static constexpr int kWords = N;
  alignas(8) int32_t w[N] = {};

  int32_t& I(int k) { return w[k - 1]; }
  int32_t I(int k) const { return w[k - 1]; }
  float& R(int k) { return reinterpret_cast<float&>(w[k - 1]); }
  float R(int k) const { return std::bit_cast<float>(w[k - 1]); }
  // DOUBLE PRECISION occupying words k, k+1.
  double D(int k) const {
    double d;
    std::memcpy(&d, &w[k - 1], sizeof d);
    return d;
  }
  void setD(int k, double d) { std::memcpy(&w[k - 1], &d, sizeof d); }
  int32_t* data() { return w; }
  const int32_t* data() const { return w; }
  // Pointer to word k, for routines that take a word array.
  int32_t* at(int k) { return &w[k - 1]; }
  float* rat(int k) { return reinterpret_cast<float*>(&w[k - 1]); }
  void clear() { std::memset(w, 0, sizeof w); }
};

// The real view of an integer word and back, without aliasing trouble.
inline float as_real(int32_t i) { return std::bit_cast<float>(i); }
inline int32_t as_int(float r) { return std::bit_cast<int32_t>(r); }

// Fortran LOGICAL as stored in a word: .TRUE. is 1, .FALSE. is 0.
inline int32_t logical(bool b) { return b ? 1 : 0; }
inline bool is_true(int32_t w) { return w != 0; }

}  // namespace fortran
