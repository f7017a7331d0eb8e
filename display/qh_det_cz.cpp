// The Z chambers drawn: each chamber's box with its cross-sections, its
// digits at both z solutions and its segments.
//
// Banks read (the CZ bank is /RCLINK/ word 20):
//   calibration bank (DAC link 3), its link 4 the nominal geometry: words
//     4-6 the half-sizes of a cell (radial, tangential, along z), eight
//     cells along z to a chamber;
//   digit header (CZ link 1): word 1 the number of groups N, words 2 to N+1
//     their packed codes, words N+2 to 2N+1 their digit counts; link g the
//     group's digit bank, whose links hold one word per digit: 8 x, 9 y,
//     10 the resolved z, 11 and 12 the two z solutions (global frame);
//   segment header (CZ link 2): word 1 the number of entries, word 1+e the
//     packed code of entry e; link e its entry bank: word 1 the number of
//     segments, word 2 the number of hits, link k segment k, whose words are
//     the digit codes (1000 x entry + digit number).
#include <algorithm>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_primitives.hpp"
#include "bridges/phigs_bridge.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

void line_bundle(const char* name) {
  int ierr = 0;
  QHSPLT(name, ierr);
}
void marker_bundle(const char* name) {
  int ierr = 0;
  QHSPMT(name, ierr);
}

// The chamber of a packed code 1000 i1 + 10 chamber + i3.
int chamber_of(int32_t code) { return (code % 1000) / 10; }

// A chamber's half-dimensions from the nominal geometry (CZGO): radially
// and tangentially those of its cells (words 4, 5), along z its eight cells
// of half-length word 6.
bool half_dimensions(float* d) {
  const int ldac = RCLINK.I(lk::kDAC);
  const int lcal = live(ldac) ? link(ldac, 3) : 0;
  const int ldim = live(lcal) && nl(lcal) >= 4 ? link(lcal, 4) : 0;
  if (!live(ldim) || nd(ldim) < 6) return false;
  d[0] = Q(ldim + 4), d[1] = Q(ldim + 5), d[2] = 8 * Q(ldim + 6);
  return true;
}

// One rectangle in the chamber frame taken to the global frame.
void rectangle(int chamber, const float (&corners)[4][3]) {
  float x[5], y[5], z[5];
  for (int i = 0; i < 5; ++i) {
    // A chamber without surveyed geometry stays in its own frame.
    float g[3] = {corners[i % 4][0], corners[i % 4][1], corners[i % 4][2]};
    CZROTM(corners[i % 4], chamber, g);
    x[i] = g[0], y[i] = g[1], z[i] = g[2];
  }
  qhprim::pl3(5, x, y, z);
}

int cz_link(int j) {
  const int lcz = RCLINK.I(lk::kCZ);
  return live(lcz) ? link(lcz, j) : 0;
}

// The number of groups the digit header holds words for (0 without it).
int groups(int lh) {
  if (!live(lh) || nd(lh) < 1) return 0;
  return std::clamp<int>(IQ(lh + 1), 0, (nd(lh) - 1) / 2);
}

// Digit k of a group's digit bank (word 1 its digit count): x, y, the
// resolved z and the two z solutions in the global frame; false when the
// bank holds no such digit.
bool digit(int ld, int k, float* p) {
  static constexpr int kLinks[5] = {8, 9, 10, 11, 12};
  if (k < 1 || nl(ld) < 12 || nd(ld) < 1 || k > IQ(ld + 1)) return false;
  for (int i = 0; i < 5; ++i) {
    const int l = link(ld, kLinks[i]);
    if (!live(l) || nd(l) < k) return false;
    p[i] = Q(l + k);
  }
  return true;
}

bool drawn(const int32_t* list, int n, int c) { return n == 1 || n <= 23 || list[c - 1] != 0; }

}  // namespace

void CZDGEO(const int32_t* list, int n) {
  line_bundle("CZGeoLine");
  for (int c = 1; c <= 24; ++c) {
    qhdet::pick(c);
    if (n == 1) CZPLGE(c, list[0]);
    else if (n >= 24 && list[c - 1] != 0) CZPLGE(c, list[c - 1]);
    else if (n > 1 && n < 24 && c <= n && list[c - 1] != 0) CZPLGE(c, list[c - 1]);
  }
}

void CZPLGE(int chamber, int f) {
  if (chamber == 0) {
    for (int c = 1; c <= 24; ++c) CZPLGE(c, f);
    return;
  }
  if (chamber > 24 || chamber < 0) {
    REPORT("CZPLGE", 1, Severity::info, "Non-correct panel # IPAN0");
    return;
  }
  float d[3];
  if (!half_dimensions(d)) return;
  const float dx = d[0], dy = d[1], dz = d[2];
  for (int p = 0; p <= 4; ++p) {
    if (!((f > 0 && p == 4) || (f == 3 && p < 4))) continue;
    const float z = float(p) * dz / 4;
    for (float zz : {z, -z}) {
      const float r[4][3] = {{dx, dy, zz}, {-dx, dy, zz}, {-dx, -dy, zz}, {dx, -dy, zz}};
      rectangle(chamber, r);
      if (p == 0) break;
    }
  }
  if (f >= 2)
    for (float x : {dx, -dx}) {
      const float r[4][3] = {{x, dy, dz}, {x, -dy, dz}, {x, -dy, -dz}, {x, dy, -dz}};
      rectangle(chamber, r);
    }
}

void CZDHIT(const int32_t* list, int n) {
  const std::string code = "CZ";
  QHUNPK(&code, 1);
  marker_bundle("CZHitPmark");
  const int lda = RCLINK.I(lk::kDA);
  if (!live(cz_link(1)) && live(lda) && live(link(lda, 3))) {
    REPORT("CZDHIT", 1, Severity::info, "Calling CZGRD to recreate hits");
    CZGRD();
  }
  if (!live(cz_link(1))) return;
  for (int c = 1; c <= 24; ++c) {
    qhdet::pick(c);
    if (drawn(list, n, c)) CZDR3H(c);
  }
  marker_bundle("StandardPmark");
}

void CZDR3H(int c) {
  const int lh = cz_link(1);
  const int ng = groups(lh);
  for (int e = 1; e <= ng; ++e) {
    const int32_t code = IQ(lh + 1 + e), ndig = IQ(lh + 1 + ng + e);
    if (chamber_of(code) != c || ndig <= 0) continue;
    const int ld = nl(lh) >= e ? link(lh, e) : 0;
    if (!live(ld)) {
      REPORT("CZDR3H", 1, Severity::warning, "CZDG bank missing !!");
      continue;
    }
    std::vector<float> x, y, z1, z2;
    for (int k = 1; k <= ndig; ++k) {
      float p[5];
      if (!digit(ld, k, p)) break;
      x.push_back(p[0]), y.push_back(p[1]), z1.push_back(p[3]), z2.push_back(p[4]);
    }
    if (x.empty()) continue;
    const int m = int(x.size());
    qhprim::pm3(m, x.data(), y.data(), z1.data());
    qhprim::pm3(m, x.data(), y.data(), z2.data());
  }
}

void CZDREC(const int32_t* list, int n) {
  line_bundle("CZRecLine");
  for (int c = 1; c <= 24; ++c) {
    qhdet::pick(c);
    if (drawn(list, n, c)) CZDR3R(c);
  }
  line_bundle("StandardLine");
}

void CZDR3R(int c) {
  const int ls = cz_link(2), lh = cz_link(1);
  if (!live(ls) || nd(ls) < 1) return;
  const int nent = std::min<int>(IQ(ls + 1), nd(ls) - 1);
  const int ng = groups(lh);
  for (int e = 1; e <= nent; ++e) {
    if (chamber_of(IQ(ls + 1 + e)) != c) continue;
    const int le = link(ls, e);
    if (!live(le) || nd(le) < 2 || IQ(le + 1) <= 0 || IQ(le + 2) <= 0) continue;
    // The digits of the entry, from the digit structure's group e.
    const int ld = e <= ng && nl(lh) >= e ? link(lh, e) : 0;
    const int nseg = std::min<int>(IQ(le + 1), nl(le));
    for (int k = 1; k <= nseg; ++k) {
      const int lg = link(le, k);
      if (!live(lg)) continue;
      std::vector<float> x, y, z;
      for (int w = 1; w <= nd(lg); ++w) {
        float p[5];
        if (!live(ld) || !digit(ld, IQ(lg + w) - 1000 * e, p)) continue;
        x.push_back(p[0]), y.push_back(p[1]), z.push_back(p[2]);
      }
      if (x.size() >= 2) qhprim::pl3(int(x.size()), x.data(), y.data(), z.data());
    }
  }
}

void CZGRD() {
  // The capture, plot and print switches of this event, on when the count
  // of events read lies in the card's range, as the CZ processor sets them.
  const int read = CRO.I(cro::kEventsRead);
  for (int k = 0; k < 3; ++k) {
    const int first = 6 + 5 * k;
    CZPRM0.I(26 + k) = read >= CZPRM0.I(first) && read <= CZPRM0.I(first + 1) ? 1 : 0;
  }
  const int ix = ixstor();
  MZLINT(ix, "/CZLINT/", CZLINT.I(1), CZLINT.I(3), CZLINT.I(13));
  for (int k = 4; k <= 13; ++k) CZLINT.I(k) = 0;
  // The CZ event bank, booked under the central-detector bank when missing.
  const int lcd = RCLINK.I(lk::kCD);
  if (!live(lcd)) return;
  RCLINK.I(lk::kCZ) = down(lcd, 3);
  if (!live(RCLINK.I(lk::kCZ))) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -3, "CZ  ", 10, 10, 10, 2, 0);
    RCLINK.I(lk::kCZ) = l;
  } else {
    for (int k = 1; k <= 4; ++k) CZLINT.I(cz::kLCZDI - 1 + k) = link(RCLINK.I(lk::kCZ), k);
  }
  const int lra = down(RCLINK.I(lk::kDA), 3);
  CZLINT.I(cz::kLCZRA) = lra;
  if (live(lra)) {
    for (int k = 1; k <= 4; ++k) CZLINT.I(cz::kLFADC - 1 + k) = link(lra, k);
    int ivers = 0;
    CZOVRS(ivers);
    const bool data = live(CZLINT.I(cz::kLFADC)) && (ivers != 2 || iword(lra, 1) != 0);
    if (data) {
      // The pulses are analysed afresh.
      if (live(CZLINT.I(cz::kLCZUD))) {
        MZDROP(ix, CZLINT.I(cz::kLCZUD), " ");
        CZLINT.I(cz::kLCZUD) = 0;
      }
      if (!live(CZLINT.I(cz::kLCZFP))) CZPNTR();
      if (!live(CZLINT.I(cz::kLCZUD))) CZUDIG();
    }
  }
  if (live(CZLINT.I(cz::kLCZDI))) return;
  if (live(CZLINT.I(cz::kLCZRT)))
    CZRTOD();
  else if (live(CZLINT.I(cz::kLCZUD)) && iword(CZLINT.I(cz::kLCZUD), 1) > 0)
    CZDIGC();
}
