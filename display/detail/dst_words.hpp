// A DST block fetched for drawing, its words addressed by dictionary name,
// and the helpers the DST object and cluster routines share.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"

namespace qhdst {

class Block {
 public:
  // Fetches block n of the type with at most maxi integer and maxr real words.
  Block(const char* type, int n, int maxi, int maxr) : t_(qg::type_index(type)) {
    if (maxi > int(i_.size())) maxi = int(i_.size());
    if (maxr > int(r_.size())) maxr = int(r_.size());
    QGFBLK(type, n, maxi, i_.data(), ni_, maxr, r_.data(), nr_);
  }
  // The block holds the named word (its position lies within the words
  // returned).
  bool has_i(const char* word) const { return in(qg::int_pos(t_, word), ni_); }
  bool has_r(const char* word) const { return in(qg::real_pos(t_, word), nr_); }
  int32_t I(const char* word) const {
    int p = qg::int_pos(t_, word);
    return in(p, ni_) ? i_[p - 1] : 0;
  }
  float R(const char* word) const {
    int p = qg::real_pos(t_, word);
    return in(p, nr_) ? r_[p - 1] : 0.0f;
  }
  int ni() const { return ni_; }
  int nr() const { return nr_; }

 private:
  static bool in(int p, int n) { return p >= 1 && p <= n; }
  int t_;
  std::array<int32_t, 100> i_{};
  std::array<float, 100> r_{};
  int ni_ = 0, nr_ = 0;
};

// Whether every value is a number: a block word that is none draws nothing.
inline bool finite(std::initializer_list<float> v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// Number of blocks of a type in the event.
inline int count(const char* type) {
  int n = 0;
  QGNBLK(type, n);
  return n < 0 ? 0 : n;
}

// The momentum or energy class bundle "EtoCLine1" .. "EtoCLine7".
inline std::string class_bundle(float value) {
  static const float kBounds[7] = {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 50.0f};
  int k = 0;
  for (float b : kBounds)
    if (b <= value) ++k;
  if (k > 6) k = 6;
  return "EtoCLine" + std::to_string(k + 1);
}

// Labels: an integer in (I3) or a value in (F5.1), written into w characters.
inline std::string label_i3(int n, int w = 5) {
  std::string s = fortran::format(fortran::I(3, n));
  s.resize(w, ' ');
  return s;
}
inline std::string label_f51(float v) {
  std::string s = fortran::format(fortran::F(5, 1, v));
  s.resize(5, ' ');
  return s;
}

// The standard label directions: first and second text vectors.
inline const float kTdx[2] = {1.0f, 0.0001f};
inline const float kTdy[2] = {0.0001f, 1.0f};
inline const float kTdz[2] = {0.0001f, 0.0001f};

// Unit vector of polar angle th and azimuth ph.
inline std::array<float, 3> unit(float th, float ph) {
  return {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
}

// Polar angle of a track of dip tangent tl (tl 0 gives pi/2).
inline float theta_of(float tl) {
  if (tl == 0) return fortran::pi<float> / 2;
  float th = std::atan(1.0f / tl);
  return th < 0 ? th + fortran::pi<float> : th;
}

// Whether block n is among the objects the W-pair selection returns for the
// object-type selection word.
bool ww_selected(int n, int selection);

}  // namespace qhdst
