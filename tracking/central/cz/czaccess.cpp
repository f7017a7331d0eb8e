// The routines through which other processors read the CZ segments and
// hits, and the place of a global point among the cells.
#include <cmath>
#include <cstdint>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/central/cz/detail/links.hpp"
#include "zebra/zebra.hpp"

namespace {

using cz::detail::lq;

struct Seg {
  int lsg = 0, g = 0, k = 0;
};

// Segment iseg of the event's list, when there is one.
bool segment(int iseg, Seg& s) {
  const int lse = lq(RCLINK.I(lk::kCZ), 2);
  if (lse <= 0 || IQ(lse + 4) == 0) return false;
  const int nseg = IQ(lse + 1), ng = IQ(lse + 4);
  if (iseg < 1 || iseg > nseg || 3 * ng + 4 + iseg > IQ(lse - 1)) return false;
  const int entry = IQ(lse + 3 * ng + 4 + iseg);
  s.g = entry / 1000;
  s.k = entry % 1000;
  s.lsg = lq(lse, s.g);
  return s.lsg > 0 && s.k >= 1;
}

// Word w of the segment's 33-word summary (or its 27 parameters), 0 when missing.
int summary_word(const Seg& s, int isol, int w) {
  const int l = lq(s.lsg, isol < 0 ? 8 : 7);
  const int k = 33 * (s.k - 1) + w;
  return l > 0 && k <= IQ(l - 1) ? k + l : 0;
}

}  // namespace

void CZGSNO(int& nseg) {
  const int lse = lq(RCLINK.I(lk::kCZ), 2);
  nseg = lse > 0 ? IQ(lse + 1) : 0;
}

void CZGSNZ(int iseg, int isol, int& nz, int& iok) {
  iok = 0;
  Seg s;
  if (!segment(iseg, s)) return;
  const int a = summary_word(s, isol, 1);
  if (a == 0) return;
  nz = IQ(a);
  iok = nz > 0 ? 1 : 0;
}

void CZGSCZ(int iseg, int isol, float& chi2, int& iok) {
  iok = 0;
  Seg s;
  if (!segment(iseg, s)) return;
  const int a = summary_word(s, isol, 10);
  if (a == 0) return;
  chi2 = Q(a);
  iok = chi2 > 0 ? 1 : 0;
}

void CZGSPC(int iseg, int& ich, int& icell, int& iok) {
  iok = 0;
  Seg s;
  if (!segment(iseg, s)) return;
  int i = 0, c = 0, ok = 0;
  CZGDPC(s.g, i, c, ok);
  if (ok != 1) return;
  ich = i;
  icell = c;
  iok = 1;
}

void CZGSPL(int iseg, int isol, float par[6], float cov[21], int& iok) {
  int nz = 0;
  CZGSNZ(iseg, isol, nz, iok);
  if (iok != 1) return;
  iok = 0;
  Seg s;
  segment(iseg, s);
  const int l = lq(s.lsg, isol < 0 ? 5 : 3);
  const int base = 27 * (s.k - 1);
  if (l <= 0 || base + 27 > IQ(l - 1)) return;
  for (int i = 0; i < 6; ++i) par[i] = Q(l + base + 1 + i);
  for (int i = 0; i < 21; ++i) cov[i] = Q(l + base + 7 + i);
  iok = 1;
}

void CZHITL(int iseg, int isol, int& nh, int codes[6], int& iok) {
  iok = 0;
  Seg s;
  if (!segment(iseg, s)) return;
  const int a = summary_word(s, isol, 1);
  if (a == 0) return;
  nh = std::clamp(IQ(a), 0, 6);
  const bool left = IQ(a + 2) == 2;
  for (int i = 0; i < nh; ++i) {
    const int code = 1000 * s.g + IQ(a + 3 + i);
    codes[i] = left ? -code : code;
  }
  iok = nh > 0 ? 1 : 0;
}

void CZGETH(int n, const int* codes, int mode, float (*xyz)[3], float (*cov)[9], int& iok) {
  iok = 0;
  if (n <= 0) {
    iok = 1;
    return;
  }
  const int ldi = lq(RCLINK.I(lk::kCZ), 1);
  if ((mode != 1 && mode != 2) || ldi <= 0) return;
  for (int i = 0; i < n; ++i) {
    const int g = std::abs(codes[i]) / 1000, h = std::abs(codes[i]) % 1000;
    const int ldg = lq(ldi, g);
    if (ldg <= 0 || h < 1 || h > IQ(ldg + 1)) return;
    auto w = [&](int link) { return Q(LQ(ldg - link) + h); };
    xyz[i][0] = w(8);
    xyz[i][1] = w(9);
    xyz[i][2] = codes[i] < 0 ? w(12) : w(11);
    if (mode != 2) continue;
    const int key = g + 1 <= IQ(ldi - 1) ? IQ(ldi + 1 + g) : 0;
    const int ich = (key % 1000) / 10, icell = key % 10;
    const int lg = ich >= 1 && ich <= 24 && icell >= 1 && icell <= 8 ? CZLINK.I(cz::czge_cell(ich, icell)) : 0;
    float c, s;
    if (lg > 0 && IQ(lg - 1) >= 5) {
      c = Q(lg + 4), s = Q(lg + 5);
    } else {
      const double phi = (ich - 1) * 15.0 * fortran::pi<double> / 180.0;
      c = static_cast<float>(std::cos(phi)), s = static_cast<float>(std::sin(phi));
    }
    const float sy2 = w(6) * w(6), sz2 = w(7) * w(7);
    const float m[9] = {s * s * sy2, -s * c * sy2, 0, -s * c * sy2, c * c * sy2, 0, 0, 0, sz2};
    for (int k = 0; k < 9; ++k) cov[i][k] = m[k];
  }
  iok = 1;
}

void CZWHER(const float x[3], float xch[3], int& ich, int& icell, int& iflag) {
  iflag = 0;
  const int lgo = CZLINK.I(cz::kCZGO);
  const float d1 = lgo > 0 ? Q(lgo + 4) : 0, d2 = lgo > 0 ? Q(lgo + 5) : 0, d3 = lgo > 0 ? Q(lgo + 6) : 0;
  // Without the nominal cell sizes nothing is inside a cell.
  if (d3 <= 0) {
    iflag = -1;
    return;
  }
  double phi = std::atan2(x[1], x[0]) + 7.5 * fortran::pi<double> / 180.0;
  if (phi < 0) phi += 2 * fortran::pi<double>;
  if (phi >= 2 * fortran::pi<double>) phi -= 2 * fortran::pi<double>;
  icell = std::clamp(static_cast<int>((8 * d3 + x[2]) / (2 * d3)) + 1, 1, 8);
  ich = std::clamp(static_cast<int>(phi * 180.0 / fortran::pi<double> / 15.0) + 1, 1, 24);
  CZMTOD(x, ich, icell, 1, xch);
  if (std::fabs(xch[0]) > d1 || std::fabs(xch[1]) > d2 || std::fabs(xch[2]) > d3) iflag = -1;
}

void CZFCPC(int ig, int& icl, int& ich, int& icell) {
  CZLINT.I(cz::kLCZDI) = lq(RCLINK.I(lk::kCZ), 1);
  const int ldi = CZLINT.I(cz::kLCZDI);
  if (ldi <= 0 || IQ(ldi + 1) <= 0 || ig < 0 || ig > IQ(ldi + 1) || ig + 1 > IQ(ldi - 1)) return;
  const int key = IQ(ldi + 1 + ig);
  icl = key / 1000;
  ich = (key % 1000) / 10;
  icell = key % 10;
}
