// Set 9: per accepted track and association algorithm, the residuals of
// the silicon hits given the track in the two barrels, their significances
// and the barrel-to-barrel difference with its significance, r-phi (ds)
// and z (dz), by central hit combination and pT class.
#include <cmath>
#include <string>

#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/detail/residuals.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using csmon::book1;
using csmon::book2;
using csmon::fill;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::rword;

// The index is the class number K that momentum_class returns. Entry 0 is empty because class 0
// means a pT outside the six ranges and has no histograms; a change here needs the same change to
// the edges in momentum_class.
const char* const kMomentum[7] = {"", "0.25-0.50", "0.50-1.00", "1.00-2.00", "2.00-4.00", "4.00-8.00", "8.00-50.0"};
// Indexed by the combination m from csmon::residuals, as kZ is by a. The same numbers are added to
// histogram ids, so the order of the names has to match the codes.
const char* const kRphi[2] = {"CJ", "CVCJ"};
const char* const kZ[4] = {"CJ", "CWCJ", "CJCZ", "CWCJCZ"};

// One block of pT-class histograms: base + 10 x combination + K.
struct Block {
  int base;
  const char* quantity;
  int combinations;
  // Half-width of the symmetric axis, by combination and then K - 1. Blocks with two combinations
  // give only two rows; the remaining rows are zero and are not read, since book stops at
  // combinations.
  float range[4][6];
};
const Block kBlocks[] = {
    {1100, "ds1", 2, {{0.4f, 0.2f, 0.2f, 0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.05f, 0.05f, 0.025f}}},
    {1200, "ds1-ds2", 2, {{0.1f, 0.1f, 0.05f, 0.02f, 0.02f, 0.01f}, {0.1f, 0.1f, 0.05f, 0.02f, 0.02f, 0.01f}}},
    {1300, "Nsig ds1", 2, {{10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}}},
    {1400, "Nsig ds12", 2, {{10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}}},
    {2100, "dz1", 4, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
    {2200,
     "dz1-dz2",
     4,
     {{0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f},
      {0.2f, 0.2f, 0.1f, 0.1f, 0.1f, 0.1f},
      {0.2f, 0.1f, 0.04f, 0.04f, 0.02f, 0.02f},
      {0.2f, 0.1f, 0.04f, 0.04f, 0.02f, 0.02f}}},
    {2300, "Nsig dz1", 4, {{10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}}},
    {2400, "Nsig dz12", 4, {{10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}}},
};

// The algorithm number is ignored, so each algorithm gets the same ids and titles.
void book(int) {
  book2(201, "(ds1,ds2)", 60, -1500, 1500, 60, -1500, 1500);
  book2(211, "(dz1,dz2)", 100, -1, 1, 100, -1, 1);
  auto sig = [](int id, const std::string& title) { book1(id, title, 100, -10, 10); };
  sig(301, "Nsig ds1"), sig(302, "Nsig ds2"), sig(303, "Nsig ds1, CJ"), sig(304, "Nsig ds1, CVCJ");
  sig(311, "Nsig ds12"), sig(312, "Nsig ds12, CJ"), sig(313, "Nsig ds12, CVCJ");
  sig(321, "Nsig dz1"), sig(322, "Nsig dz2");
  for (int a = 0; a < 4; ++a) sig(323 + a, std::string("Nsig dz1, ") + kZ[a]);
  sig(331, "Nsig dz12");
  for (int a = 0; a < 4; ++a) sig(332 + a, std::string("Nsig dz12, ") + kZ[a]);
  for (const Block& b : kBlocks)
    for (int c = 0; c < b.combinations; ++c)
      for (int k = 1; k <= 6; ++k) {
        std::string title = std::string(b.quantity) + ", " + (b.combinations == 2 ? kRphi : kZ)[c] + ", " + kMomentum[k];
        // The one block whose titles end a character short.
        if (b.base == 2400 && c == 0) title.pop_back();
        // Example: base 2200, c = 2, k = 5 books id 2225, "dz1-dz2, CJCZ, 4.00-8.00", from -0.02
        // to 0.02.
        const float r = b.range[c][k - 1];
        book1(b.base + 10 * c + k, title, 100, -r, r);
      }
}

// The ranges are closed below and open above: pT 0.5 belongs to class 2, while 0.2 and 50 both
// give 0.
int momentum_class(float pt) {
  static const float edges[7] = {0.25f, 0.5f, 1, 2, 4, 8, 50};
  for (int k = 1; k <= 6; ++k)
    if (pt >= edges[k - 1] && pt < edges[k]) return k;
  return 0;
}

void fill_track(int isi, int ct, float r1, float r2) {
  const int f = link(ct, 1);
  const int k = momentum_class(rword(f, 39));
  float xt[27];
  int ist = 0;
  CSGETE(iword(ct, 1), 1, 0, xt, ist);
  // The extrapolation is passed on only when CSGETE returned status 0; otherwise a null pointer
  // goes in its place, so the unfilled array is not used.
  const csmon::Residuals r = csmon::residuals(isi, ct, r1, r2, ist == 0 ? xt : nullptr, true);
  const int m = r.m, a = r.a;
  const float* ds = r.ds;
  const float* ns = r.ns;
  const float* dz = r.dz;
  const float* nz = r.nz;
  const float ns12 = r.ns12, nz12 = r.nz12;
  // A residual of exactly 0 is no residual.
  const bool s1 = ds[0] != 0, s2 = ds[1] != 0, z1 = dz[0] != 0, z2 = dz[1] != 0;
  // The factor 10000 matches the axis of 201, whose edge at 1500 stands for a ds of 0.15.
  if (s1 && s2) fill(201, 10000 * ds[0], 10000 * ds[1]);
  if (z1 && z2) fill(211, dz[0], dz[1]);
  if (s1) fill(301, ns[0]);
  if (s2) fill(302, ns[1]);
  // Splitting by combination hangs on the barrel-1 residual. A track with r-phi in barrel 2 alone
  // reaches only 302, and one with z in barrel 2 alone only 322.
  if (s1) {
    fill(303 + m, ns[0]);
    if (s2) fill(311, ns12), fill(312 + m, ns12);
  }
  if (z1) fill(321, nz[0]);
  if (z2) fill(322, nz[1]);
  if (z1) {
    fill(323 + a, nz[0]);
    if (z2) fill(331, nz12), fill(332 + a, nz12);
  }
  // The histograms above take tracks of any pT. Those below need a class, because k = 0 would
  // address ids such as 1110 that book does not create.
  if (k == 0) return;
  if (s1) {
    // With m = 1 and k = 3, j is 13 and the fills go to 1113, 1213, 1313 and 1413; the second and
    // fourth also need a barrel-2 residual.
    const int j = 10 * m + k;
    fill(1100 + j, ds[0]);
    if (s2) fill(1200 + j, ds[0] - ds[1]);
    fill(1300 + j, ns[0]);
    if (s2) fill(1400 + j, ns12);
  }
  if (z1) {
    const int j = 10 * a + k;
    fill(2100 + j, dz[0]);
    if (z2) fill(2200 + j, dz[0] - dz[1]);
    fill(2300 + j, nz[0]);
    if (z2) fill(2400 + j, nz12);
  }
}

}  // namespace

// Without the barrel radii nothing is booked or filled. Booking runs on the first counted call,
// between make_directory and finish_directory, and comes before enter so that the histograms exist
// when for_each_track hands each track to fill_track.
void CSHIS9() {
  const int calls = csmon::count_call(csmon::k9);
  float r1 = 0, r2 = 0;
  if (!csmon::barrel_radii(r1, r2)) return;
  if (calls == 1) {
    csmon::make_directory(csmon::k9);
    csmon::book_per_algorithm(csmon::k9, book);
    csmon::finish_directory();
  }
  if (!csmon::enter(csmon::k9)) return;
  csmon::for_each_track(csmon::k9, [&](int isi, int ct) { fill_track(isi, ct, r1, r2); });
}
