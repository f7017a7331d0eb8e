// Helpers the CE routines and the CA association share: divisions,
// checked bank reads, Hollerith words, printing.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>

#include "fortran/common.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/event_banks.hpp"
#include "framework/framework.hpp"
#include "tracking/vertex/ce/ce.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace ce::detail {

using zebra::bank::live;
inline int link(int l, int j) { return zebra::bank::link(l, j); }
inline int nd(int l) { return zebra::bank::nd(l); }
inline int ns(int l) { return zebra::bank::ns(l); }
inline int nl(int l) { return zebra::bank::nl(l); }
inline float rw(int l, int k) { return zebra::bank::rword(l, k); }
inline int32_t iw(int l, int k) { return zebra::bank::iword(l, k); }

inline int32_t holl(const char* s) { return fortran::hollerith(s); }
inline std::string text(int32_t w) { return fortran::hollerith_text(w); }

// Fortran's 1PEw.d: one digit before the point.
inline std::string e1p(int w, int d, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", d, v);
  std::string s(buf);
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

// The top bank of the CT set (link -4 of CD) or of the CF set (link -1 of
// the CF bank at link -6 of CD).
inline int ct_top() { return link(RCLINK.I(lk::kCD), 4); }
inline int cf_top() {
  const int lcf = live(RCLINK.I(lk::kCF)) ? RCLINK.I(lk::kCF) : link(RCLINK.I(lk::kCD), 6);
  return link(lcf, 1);
}

// Azimuth of (x, y) in 0 to 2 pi by arccos, as the point routines take it.
inline float azimuth(float x, float y) {
  const double r = std::sqrt(double(x) * x + double(y) * y);
  if (r <= 0) return 0;
  double c = x / r;
  c = c > 1 ? 1 : (c < -1 ? -1 : c);
  double ph = std::acos(c);
  if (y < 0) ph = 2 * fortran::pi<double> - ph;
  return static_cast<float>(ph);
}

// An angle difference wrapped into -pi to pi as the association does.
inline double wrap(double d) {
  if (d > fortran::pi<double>) d = 2 * fortran::pi<double> - d;
  if (d < -fortran::pi<double>) d = -2 * fortran::pi<double> - d;
  return d;
}

}  // namespace ce::detail
