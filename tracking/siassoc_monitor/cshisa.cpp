// Set A: the residuals of the associated silicon hits mapped onto the
// detector, against the azimuth of the extrapolation per barrel, wafer and
// hit combination, against z per ladder, per ladder and wafer, and for the
// overlapping ladder pairs of the two barrels: the alignment histograms.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/detail/residuals.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using csmon::book1;
using csmon::fill;
using fortran::A;
using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::rword;

// Padded to the six characters that A(6, ...) prints, so the titles built from them keep one
// length. The index is again the combination m, and a for kZ.
const char* const kRphi[2] = {"CJ    ", "CVCJ  "};
const char* const kZ[4] = {"CJ    ", "CWCJ  ", "CJCZ  ", "CWCJCZ"};
// The overlapping ladders of barrels 1 and 2.
constexpr int kPairs[22][2] = {{1, 12}, {1, 13}, {2, 14},  {2, 15},  {3, 15},  {3, 16},  {4, 16},  {4, 17},
                               {5, 18}, {5, 19}, {6, 19},  {6, 20},  {7, 20},  {7, 21},  {8, 21},  {8, 22},
                               {9, 23}, {9, 24}, {10, 24}, {10, 25}, {11, 25}, {11, 12}};

// Lower and upper momentum cut, read from the run parameters at each use; fill_track applies a cut
// only if it is positive.
float pmin() { return csff_r(csff::kHist, 17); }
float pmax() { return csff_r(csff::kHist, 18); }

// Titles go through the 132-character print line.
std::string line(const std::string& s) {
  std::string t = s;
  // Shorter titles are filled with blanks and longer ones cut at 132 characters.
  t.resize(132, ' ');
  return t;
}
// y bounds the profiled quantity, not the drawn axis alone: HBPROF leaves values outside -y to y
// out of the bin averages, so widening it changes the means.
void profile(int id, const std::string& title, int nx, float lo, float hi, float y) {
  HBPROF(id, line(title), nx, lo, hi, -y, y, " ");
}
void h1(int id, const std::string& title, float r) { book1(id, line(title), 100, -r, r); }

// Ids are built from decimal digits, with the wafer in the tens place. nw therefore has to stay
// below 10, or the ids of neighbouring ladders run into each other. The fill functions repeat the
// same arithmetic, so both sides must change together.
void book(int nw) {
  book1(99001, "Track momentum", 100, 0, 100);
  book1(99002, "Track momentum", 100, 0, 10);
  book1(99011, "Phi, trk extrap, brl 1", 360, -180, 180);
  book1(99012, "Phi, trk extrap, brl 2", 360, -180, 180);
  book1(99021, "Phi, brl 1, CJ", 360, -180, 180);
  book1(99022, "Phi, brl 1, CVCJ", 360, -180, 180);
  static const char* const z[4] = {"CJ", "CWCJ", "CJCZ", "CWCJCZ"};
  for (int a = 0; a < 4; ++a) book1(99031 + a, std::string("Phi, brl 1, ") + z[a], 360, -180, 180);
  book1(99101, "ds, brl 1, CJ", 100, -0.2f, 0.2f);
  book1(99102, "ds, brl 1, CVCJ", 100, -0.1f, 0.1f);
  book1(99111, "ds1-ds2, CJ", 100, -0.025f, 0.025f);
  book1(99112, "ds1-ds2, CVCJ", 100, -0.025f, 0.025f);
  for (int a = 0; a < 4; ++a) book1(99201 + a, std::string("dz, brl 1, ") + z[a], 100, -1, 1);
  static const float dz12[4] = {0.2f, 0.1f, 0.02f, 0.02f};
  for (int a = 0; a < 4; ++a) book1(99211 + a, std::string("dz1-dz2, ") + z[a], 100, -dz12[a], dz12[a]);
  // Barrel, wafer and combination are the last three digits: barrel 2, wafer 3, CVCJ is 91231.
  for (int b = 1; b <= 2; ++b)
    for (int w = 1; w <= nw; ++w)
      for (int c = 0; c < 2; ++c)
        profile(91000 + 100 * b + 10 * w + c,
                fortran::format("(phi,ds), brl", I(2, b), " wafer", I(2, w), ", ", A(6, kRphi[c])), 360, -180, 180,
                0.1f);
  // These have no barrel digit; fill_track enters the difference under the wafer and azimuth of
  // barrel 2.
  for (int w = 1; w <= nw; ++w)
    for (int c = 0; c < 2; ++c)
      profile(92000 + 10 * w + c, fortran::format("(phi,ds12), wafer", I(2, w), ", ", A(6, kRphi[c])), 360, -180,
              180, 0.025f);
  for (int b = 1; b <= 2; ++b)
    for (int w = 1; w <= nw; ++w)
      for (int c = 0; c < 4; ++c)
        profile(93000 + 100 * b + 10 * w + c,
                fortran::format("(phi,dz), brl", I(2, b), " wafer", I(2, w), ", ", A(6, kZ[c])), 360, -180, 180, 0.4f);
  for (int w = 1; w <= nw; ++w)
    for (int c = 0; c < 4; ++c)
      profile(94000 + 10 * w + c, fortran::format("(phi,dz12), wafer", I(2, w), ", ", A(6, kZ[c])), 360, -180, 180,
              c < 2 ? 0.1f : 0.02f);
  // The wafer digit is 0 here, which keeps the ladder profile apart from the wafer histograms:
  // ladder 7 has profile 702, and its wafer 1 has 711 and 712.
  for (int l = 1; l <= 25; ++l) profile(100 * l + 2, fortran::format("(z,ds), ladder", I(4, l)), 100, -10, 10, 0.1f);
  for (int l = 1; l <= 25; ++l)
    profile(10000 + 100 * l + 2, fortran::format("(z,dz), ladder", I(4, l + 100)), 100, -10, 10, 0.4f);
  // The pair (5, 18) gives id 501802 for r-phi, and the next loop gives 10511802 for z.
  for (const auto& p : kPairs)
    profile(100000 * p[0] + 100 * p[1] + 2, fortran::format("(z,ds12), ladders", I(4, p[0]), " and", I(4, p[1])), 100,
            -10, 10, 0.02f);
  for (const auto& p : kPairs)
    profile(10010000 + 100000 * p[0] + 100 * p[1] + 2,
            fortran::format("(z,dz12), ladders", I(4, p[0] + 100), " and", I(4, p[1] + 100)), 100, -10, 10, 0.02f);
  for (int l = 1; l <= 25; ++l)
    for (int w = 1; w <= nw; ++w) {
      const int id = 100 * l + 10 * w;
      h1(id + 1, fortran::format("ds, ladder", I(4, l), " wafer", I(2, w)), 0.05f);
      h1(id + 2, fortran::format("ds/error, ladder", I(4, l), " wafer", I(2, w)), 10);
      h1(10000 + id + 1, fortran::format("dz, ladder", I(4, l + 100), " wafer", I(2, w)), 1);
      h1(10000 + id + 2, fortran::format("dz/error, ladder", I(4, l + 100), " wafer", I(2, w)), 10);
    }
  for (const auto& p : kPairs)
    for (int w = 1; w <= nw; ++w) {
      // The r-phi ids use 10000 per inner ladder, where the pair profiles use 100000. They share a
      // number range with the dz histograms and differ by the last digit: pair (1, 12) wafer 1 has
      // 11213 and 11214, dz of ladder 12 wafer 1 has 11211 and 11212.
      const int s = 10000 * p[0] + 100 * p[1] + 10 * w, z = 10010000 + 100000 * p[0] + 100 * p[1] + 10 * w;
      h1(s + 3, fortran::format("ds12, ladders", I(4, p[0]), " and", I(4, p[1]), ", wafer", I(2, w)), 0.02f);
      h1(s + 4, fortran::format("ds12/error, ladders", I(4, p[0]), " and", I(4, p[1]), ", wafer", I(2, w)), 10);
      h1(z + 3, fortran::format("dz12, ladders", I(4, p[0] + 100), " and", I(4, p[1] + 100), ", wafer", I(2, w)),
         0.05f);
      h1(z + 4,
         fortran::format("dz12/error, ladders", I(4, p[0] + 100), " and", I(4, p[1] + 100), ", wafer", I(2, w)), 10);
    }
}

// Per ladder and wafer, and for an overlapping pair: view 0 r-phi, 1 z.
void fill_ladders(int view, const int* hit, const float* d, const float* n, float d12, float n12, const int* w,
                  const float* z) {
  // The z histograms repeat the single-ladder r-phi layout 10000 higher.
  const int base = view == 0 ? 0 : 10000;
  for (int b = 0; b < 2; ++b) {
    // A code of 0 or less means no hit in that barrel; the other barrel is still filled.
    if (hit[b] <= 0) continue;
    // The ladder is the hit code without its last three digits, and z ladders are numbered from
    // 101. A z code 112345 gives 112 - 100 = 12.
    const int l = hit[b] / 1000 - 100 * view;
    fill(base + 100 * l + 10 * w[b] + 1, d[b]);
    fill(base + 100 * l + 10 * w[b] + 2, n[b]);
    fill(base + 100 * l + 2, z[b], d[b]);
  }
  // The pair histograms need a hit in both barrels.
  if (hit[0] <= 0 || hit[1] <= 0) return;
  const int l1 = hit[0] / 1000 - 100 * view, l2 = hit[1] / 1000 - 100 * view;
  // The wafer of barrel 2 labels the pair, and its z is used for the profile below.
  const int pair = (view == 0 ? 10000 * l1 : 10010000 + 100000 * l1) + 100 * l2 + 10 * w[1];
  // Only the pairs in kPairs are booked, so two hits on ladders 1 and 14, for example, end here
  // with an error report. One test covers all three fills, since book loops over the same pair
  // list for each of them.
  if (!HEXIST(pair + 3))
    return REPORT("CSHISA", pair + 3, Severity::error,
                  fortran::format("Histogram ID=", I(10, pair + 3), " does not exist"));
  fill(pair + 3, d12);
  fill(pair + 4, n12);
  fill((view == 0 ? 0 : 10010000) + 100000 * l1 + 100 * l2 + 2, z[1], d12);
}

void fill_track(int isi, int ct, float r1, float r2) {
  const float p = rword(link(ct, 1), 38);
  // A cut of 0 or below is switched off, and a momentum equal to a cut passes.
  if ((pmin() > 0 && p < pmin()) || (pmax() > 0 && p > pmax())) return;
  const int itrk = iword(ct, 1);
  float a1[27], a2[27];
  int ist1 = 0, ist2 = 0;
  CSGETE(itrk, 1, 0, a1, ist1);
  // The barrel-1 extrapolation is required, because its azimuth is the abscissa of the fills that
  // follow; a missing barrel-2 record only removes the barrel-2 part.
  if (ist1 != 0) return;
  CSGETE(itrk, 2, 0, a2, ist2);
  const csmon::Residuals r = csmon::residuals(isi, ct, r1, r2, a1, false);
  // Converted to degrees to fit the azimuth axes of -180 to 180.
  const float phi1 = a1[7] * GCONST.RADDEG, phi2 = a2[7] * GCONST.RADDEG;
  const int w[2] = {int(std::lround(a1[2])), int(std::lround(a2[2]))};
  // The z wafer is the hundreds digit of the hit code, so 112345 gives 3. The r-phi fills take the
  // wafer from the extrapolation instead.
  const int wz[2] = {(r.ihz[0] % 1000) / 100, (r.ihz[1] % 1000) / 100};
  const float z[2] = {a1[5], a2[5]};
  // Without a barrel-2 record the barrel-2 fills have no wafer: only
  // barrel 1 is histogrammed.
  const bool two = ist2 == 0;
  fill(99001, p), fill(99002, p);
  fill(99011, phi1);
  if (two) fill(99012, phi2);
  fill(99021 + r.m, phi1), fill(99031 + r.a, phi1);
  // A positive hit code marks a hit. Because s2 and z2 include two, each fill labelled with the
  // azimuth or wafer of barrel 2 depends on a barrel-2 record.
  const bool s1 = r.ihs[0] > 0, s2 = two && r.ihs[1] > 0, z1 = r.ihz[0] > 0, z2 = two && r.ihz[1] > 0;
  if (s1) {
    fill(99101 + r.m, r.ds[0]);
    if (s2) fill(99111 + r.m, r.ds[0] - r.ds[1]);
  }
  if (z1) {
    fill(99201 + r.a, r.dz[0]);
    if (z2) fill(99211 + r.a, r.dz[0] - r.dz[1]);
  }
  if (s1) fill(91100 + 10 * w[0] + r.m, phi1, r.ds[0]);
  if (s2) fill(91200 + 10 * w[1] + r.m, phi2, r.ds[1]);
  if (s1 && s2) fill(92000 + 10 * w[1] + r.m, phi2, r.ds[0] - r.ds[1]);
  if (z1) fill(93100 + 10 * wz[0] + r.a, phi1, r.dz[0]);
  if (z2) fill(93200 + 10 * wz[1] + r.a, phi2, r.dz[1]);
  if (z1 && z2) fill(94000 + 10 * wz[1] + r.a, phi2, r.dz[0] - r.dz[1]);
  // The barrel-2 code is set to 0 when it may not be used, which makes fill_ladders skip both that
  // barrel and the pair.
  const int ihs[2] = {r.ihs[0], s2 ? r.ihs[1] : 0}, ihz[2] = {r.ihz[0], z2 ? r.ihz[1] : 0};
  // Only the last combination of each view, CVCJ for r-phi and CWCJCZ for z, enters the ladder and
  // pair histograms.
  if (r.m == 1) fill_ladders(0, ihs, r.ds, r.ns, r.ds[0] - r.ds[1], r.ns12, w, z);
  if (r.a == 3) fill_ladders(1, ihz, r.dz, r.nz, r.dz[0] - r.dz[1], r.nz12, wz, z);
}

}  // namespace

// The order is fixed: radii, booking on the first counted call, enter, then the track loop. The
// cuts are printed once, together with the booking.
void CSHISA() {
  const int calls = csmon::count_call(csmon::kA);
  float r1 = 0, r2 = 0;
  if (!csmon::barrel_radii(r1, r2)) return;
  if (calls == 1) {
    const int sige = SILINK.I(silk::kSige);
    // The wafer count comes from the geometry banks and sets how many histograms book creates; it
    // is read only when booking.
    const int nw = iword(down(csmon::find(down(sige, 1), 2), 1), 3);
    csmon::make_directory(csmon::kA);
    csmon::book_per_algorithm(csmon::kA, [nw](int) { book(nw); });
    csmon::finish_directory();
    print_line("          CSHISA cuts:", 1);
    print_line(fortran::format(fortran::X(5), "Min, max track momentum          : ", F(10, 3, pmin()), F(10, 3, pmax())),
               0, 1);
  }
  if (!csmon::enter(csmon::kA)) return;
  csmon::for_each_track(csmon::kA, [&](int isi, int ct) { fill_track(isi, ct, r1, r2); });
}
