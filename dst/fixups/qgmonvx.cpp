// The monitoring histograms of the secondary vertices (VRTX) and the
// alternative tracks (ATRK): one fill a block of each word shown, the
// error matrices as square roots and correlations.
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qgpos.hpp"

namespace {

// Books and fills one-dimensional histograms for two kinds of DST block, secondary vertices (ids
// 801 to 815) and alternative tracks (901 to 926). Each kind has a booking routine and a filling
// routine that share a table, so a plain real word needs just one row to be both booked and
// filled. Integer words and quantities computed from the error matrix are written out by hand in
// both routines, and there the ids must be kept in step. The filling routines loop over the blocks
// present and add one entry per block, apart from two correlations that are skipped when zero.
struct VxRow {
  int id;
  const char* title;
  int nx;
  float lo, hi;
  int32_t QGVRPABlock::* rw;
};
const VxRow kVx[] = {
    {804, "Cos(r.p) in x-y plane", 50, 0.9804f, 1.0004f, &QGVRPABlock::JVCSRP},
    {805, "Abs(d0) w.r.t. event vertex", 80, 0, 4, &QGVRPABlock::JVD0},
    {806, "Flight path w.r.t. event vtx", 50, 0, 200, &QGVRPABlock::JVFLEN},
    {807, "Sum of abs(d0)", 100, 0, 200, &QGVRPABlock::JVSD0},
    {808, "Cos of opening angle at vtx", 100, 0.9604f, 1.0004f, &QGVRPABlock::JVCSVP},
    {809, "sep in x-y at vertex point", 50, 0, 2.5f, &QGVRPABlock::JVDXY},
    {810, "sep in z at vertex point", 50, -5, 15, &QGVRPABlock::JVDZ},
    {811, "Pseudo chisq for V", 50, 0, 100, &QGVRPABlock::JVPSC2},
    {812, "Inv. mass for e+e-", 50, 0, 0.4f, &QGVRPABlock::JVMEE},
    {813, "Inv. mass for pi+pi-", 50, 0.2f, 0.7f, &QGVRPABlock::JVMPP},
    {814, "Inv. mass for p pi-", 50, 1, 1.5f, &QGVRPABlock::JVMPRP},
    {815, "Inv. mass for pi+ pbar", 50, 1, 1.5f, &QGVRPABlock::JVMPPR},
};

struct AtRow {
  int id;
  const char* title;
  int nx;
  float lo, hi;
  // Names the QGARPA member holding the word number, not the number itself; it is looked up at
  // each fill, so the table stays right whatever number the member holds then.
  int32_t QGARPABlock::* rw;
  // Multiplies the word before filling, so lo and hi are in scaled units: with 100, the range -1
  // to 1 of histogram 908 covers kappa from -0.01 to 0.01.
  float scale;
};
// Ids 915 to 923 are absent because they combine or transform words; QGBOAT and QGANAT handle them
// one by one.
const AtRow kAt[] = {
    {904, "px at origin", 50, -25, 25, &QGARPABlock::JAPX, 1},
    {905, "py at origin", 50, -25, 25, &QGARPABlock::JAPY, 1},
    {906, "pz at origin", 50, -25, 25, &QGARPABlock::JAPZ, 1},
    {907, "charge", 3, -1, 2, &QGARPABlock::JAQ, 1},
    {908, "Kappa*100", 50, -1, 1, &QGARPABlock::JAKAPP, 100},
    {909, "phi at p.c.a.", 70, 0, 7, &QGARPABlock::JAPHI0, 1},
    {910, "impact parameter", 100, -5, 5, &QGARPABlock::JAD0, 1},
    {911, "Tan(lambda)", 50, 0, 10, &QGARPABlock::JATLAM, 1},
    {912, "z a p.c.a", 100, -50, 50, &QGARPABlock::JAZ0, 1},
    {913, "Chisq/DGF in r-phi", 50, 0, 10, &QGARPABlock::JACHIR, 1},
    {914, "Chisq/DGF in 3-D", 50, 0, 10, &QGARPABlock::JACHIZ, 1},
    {924, "JAVX: X of sec. vertex", 100, -200, 200, &QGARPABlock::JAVX, 1},
    {925, "JAVY: Y of sec. vertex", 100, -200, 200, &QGARPABlock::JAVY, 1},
    {926, "JAVZ: Z of sec. vertex", 100, -200, 200, &QGARPABlock::JAVZ, 1},
};

int blocks(const char* type) {
  int n = 0;
  QGNBLK(type, n);
  return n;
}

}  // namespace

void QGBOVX() {
  // Half-integer edges with unit-wide bins centre each bin on a whole number, here 0 to 14.
  qgmon::book1(801, "MOD(Vertex type,100)", 15, -0.5f, 14.5f, 0);
  qgmon::book1(802, "Vertex algorithm", 5, -0.5f, 4.5f, 0);
  qgmon::book1(803, "Number of CTRKs used", 50, -0.5f, 49.5f, 0);
  for (const VxRow& r : kVx) qgmon::book1(r.id, r.title, r.nx, r.lo, r.hi, 0);
  qgmon::end_booking();
}

void QGANVX() {
  const auto& vi = QGVIPA;
  for (int n = 1, nv = blocks("VRTX"); n <= nv; ++n) {
    // Only the last two decimal digits count, so type 203 is entered at 3.
    qgmon::fill(801, static_cast<float>(fixups::iword("VRTX", n, vi.JVTYPE) % 100));
    qgmon::fill(802, static_cast<float>(fixups::iword("VRTX", n, vi.JVALGO)));
    qgmon::fill(803, static_cast<float>(fixups::iword("VRTX", n, vi.JVNCTR)));
    for (const VxRow& r : kVx) qgmon::fill(r.id, fixups::rword("VRTX", n, QGVRPA.*r.rw));
  }
}

void QGBOAT() {
  qgmon::book1(901, "Vertex no. of origin", 20, -0.5f, 19.5f, 0);
  qgmon::book1(902, "Vertex no. of end", 20, -0.5f, 19.5f, 0);
  qgmon::book1(903, "Original track no.", 50, -0.5f, 49.5f, 0);
  for (const AtRow& r : kAt) qgmon::book1(r.id, r.title, r.nx, r.lo, r.hi, 0);
  qgmon::book1(915, "sig(kappa)/kappa", 50, 0, 0.1f, 0);
  qgmon::book1(916, "JAEM21/SQRT(EM22*EM11)", 50, -1, 1, 0);
  qgmon::book1(917, "sig(phi0)", 100, 0, 0.04f, 0);
  qgmon::book1(918, "JAEM31/SQRT(EM33*EM11)", 50, -1, 1, 0);
  // The lower edge lies just under -1, so a correlation that rounding carries slightly past -1
  // still falls in the first bin.
  qgmon::book1(919, "JAEM32/SQRT(EM33*EM22)", 50, -1.00001f, 1, 0);
  qgmon::book1(920, "sig(d0)", 100, 0, 1, 0);
  qgmon::book1(921, "sig(tanl)", 100, 0, 1, 0);
  qgmon::book1(922, "JAEM54/SQRT(EM55*EM44)", 50, -1, 1, 0);
  qgmon::book1(923, "sig(z0)", 100, 0, 40, 0);
  qgmon::end_booking();
}

void QGANAT() {
  const auto& ai = QGAIPA;
  const auto& ar = QGARPA;
  for (int n = 1, na = blocks("ATRK"); n <= na; ++n) {
    auto r = [n](int w) { return fixups::rword("ATRK", n, w); };
    qgmon::fill(901, static_cast<float>(fixups::iword("ATRK", n, ai.JAIVT1)));
    qgmon::fill(902, static_cast<float>(fixups::iword("ATRK", n, ai.JAIVT2)));
    qgmon::fill(903, static_cast<float>(fixups::iword("ATRK", n, ai.JAICTR)));
    for (const AtRow& row : kAt) qgmon::fill(row.id, r(ar.*row.rw) * row.scale);
    // Variances in the order kappa, phi0, d0, tan(lambda), z0; the square roots below turn them
    // into errors.
    const float e11 = r(ar.JAEM11), e22 = r(ar.JAEM22), e33 = r(ar.JAEM33), e44 = r(ar.JAEM44), e55 = r(ar.JAEM55);
    // The floor of 0.001 on |kappa| prevents a division by zero and limits the ratio for nearly
    // straight tracks: an error of 0.00005 at kappa 0.0001 gives 0.05, not 0.5.
    qgmon::fill(915, std::sqrt(e11) / std::max(std::fabs(r(ar.JAKAPP)), 0.001f));
    // A zero covariance makes no entry, so 916, like 918, can hold fewer entries than there are
    // tracks.
    if (r(ar.JAEM21) != 0) qgmon::fill(916, r(ar.JAEM21) / std::sqrt(e22 * e11));
    qgmon::fill(917, std::sqrt(e22));
    if (r(ar.JAEM31) != 0) qgmon::fill(918, r(ar.JAEM31) / std::sqrt(e33 * e11));
    qgmon::fill(919, r(ar.JAEM32) / std::sqrt(e33 * e22));
    qgmon::fill(920, std::sqrt(e33));
    qgmon::fill(921, std::sqrt(e44));
    qgmon::fill(922, r(ar.JAEM54) / std::sqrt(e55 * e44));
    qgmon::fill(923, std::sqrt(e55));
  }
}
