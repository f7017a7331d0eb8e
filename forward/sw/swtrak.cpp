// Stage 7: minimum-ionising tracks, end by end, stored as clusters of kind
// 2. The dispatcher picks the method; method 1 follows a seed in layers 1-2
// through the layer pairs behind it in its tower.
#include <algorithm>
#include <cmath>

#include "fortran/format.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swshower.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"

namespace {

using fortran::F;
using fortran::I;

using sw::has_data;
using sw::usable;

// The directory is set before the lookup because ids are searched in the current one; an id that
// is not booked is passed over.
void fill(int id, float x) {
  if (SWCARD.I(swc::kHist) <= 0 || SWFLAG.I(swf::kHistOn) == 0) return;
  HCDIR("//PAWC/SW", " ");
  if (hbook::exists(id)) HF1(id, x, 1.0f);
}

// The 4-pad sum of rows r, r + 1 in layers j, j + 1 of a tower.
float four(int r, int j, int t, int e) {
  // Reads row r + 1 and layer j + 1, so r may not exceed 31.
  return sww::PCOR(r, j, t, e) + sww::PCOR(r + 1, j, t, e) + sww::PCOR(r, j + 1, t, e) + sww::PCOR(r + 1, j + 1, t, e);
}

}  // namespace

// Each round takes the strongest seed left in the end, follows it and marks at least its tower
// unusable, whether it was stored or refused. That is what ends the loop, after 32 rounds at the
// latest.
void SWTRK1() {
  const int pmax = SWCARD.I(swc::kTrpar1);
  const float cut = SWCARD.R(swc::kTrpar1 + 1), thr = SWCARD.R(swc::kTrpar1 + 2);
  const int h = SWCARD.I(swc::kHist);
  for (int e = 1; e <= 2; ++e) {
    int tracks = 0;
    for (;;) {
      int t0 = 0, r0 = 0;
      float c0 = -999.0f;
      for (int t = 1; t <= 32; ++t) {
        if (!has_data(t, e) || usable(t, e) == 0) continue;
        for (int r = 1; r <= 31; ++r) {
          const float c = four(r, 1, t, e);
          // The strict comparison leaves a tie with the lower tower, then the lower row.
          if (c > c0) c0 = c, t0 = t, r0 = r;
        }
      }
      // The seed is the largest one left, so if it fails the cut no other can pass and the end is
      // finished.
      if (t0 == 0 || c0 <= cut) break;
      if (sw_level() > 3)
        sw::print::to_stdout(fortran::format(" ITMAX=", I(3, t0), ", IRMAX=", I(3, r0), ", CMAX=", F(6, 1, c0)));
      float total = c0;
      int pairs = 0, row = r0;
      bool failed = false;
      // Pairs 3-4 to 17-18; with the seed that makes 18 layers, and layer 19 is not used.
      for (int j = 3; j <= 17; j += 2) {
        int best = row;
        float c = -1e30f;
        for (int d = -2; d <= 2; ++d) {
          // The window is centred on the best row of the pair before, so the path may drift: from
          // row 10 it looks at 8-12, and if 12 wins, next at 10-14.
          const int rho = std::clamp(row + d, 1, 31);
          const float s = four(rho, j, t0, e);
          if (s > c) c = s, best = rho;
          bool both = false;
          // Counts places where two adjacent rows of one layer are both above thr. Too many of
          // them mean a deposit wider than a track, which is refused below.
          for (int l : {j, j + 1})
            both = both || (sww::PCOR(rho, l, t0, e) > thr && sww::PCOR(rho + 1, l, t0, e) > thr);
          if (both) ++pairs;
        }
        row = best;
        if (sw_level() > 3)
          sw::print::to_stdout(fortran::format("  ILAYER=", I(3, j), ", IRMAX=", I(3, row), ", CMAX=", F(6, 1, c)));
        if (c < cut) {
          failed = true;
          break;
        }
        total += c;
      }
      if (sw_level() > 3) sw::print::to_stdout(fortran::format(" NPAIR =", I(4, pairs)));
      // Only the seed's own tower is taken out here, so a neighbour can still start a track in a
      // later round.
      if (failed || pairs > pmax) {
        usable(t0, e) = 0;
        continue;
      }
      float rec[140] = {};
      rec[0] = static_cast<float>(e);
      SWT2PH(e, t0, rec[7]);
      rec[4] = std::atan2(sws::R(1, t0, e) + (row - 0.5f) * 0.25f, std::abs(sws::Z(1, t0, e)));
      // Mean sum per layer over the 18 layers, divided by 20 and held to 0-99.99: a total of 720
      // gives 2.
      rec[13] = std::clamp(total / 18.0f / 20.0f, 0.0f, 99.99f);
      rec[19] = static_cast<float>(t0);
      rec[20] = static_cast<float>(r0);
      const float f = sw::factor();
      rec[23] = f != 0 ? std::clamp(c0 / f, 0.0f, 99.99f) : 0.0f;
      rec[24] = 2.0f;
      SWGCFL(rec);
      ++tracks;
      if (sw_level() > 3) sw::print::to_stdout(" Found a track!");
      // A stored track also blocks both neighbour towers, so what it left there cannot seed a
      // second one.
      for (int d = -1; d <= 1; ++d) usable(sw_wrap(t0 + d), e) = 0;
      fill(h + 23, static_cast<float>(pairs));
    }
    fill(h + 22, static_cast<float>(tracks));
  }
  SWGCEN();
}

// Selector 0 takes the method from the cards, and a value outside 1-3 falls back to method 1. The
// early return for old runs does not mark the stage as done.
void SWTRAK(int selector) {
  if (CRO.I(cro::kExperiment) == 4 && CRO.I(cro::kRun) < 4211) {
    REPORT("SWTRAK", 1, Severity::info, "Can't find tracks before run 4211");
    return;
  }
  int method = selector == 0 ? SWCARD.I(swc::kTrakm) : selector;
  if (method < 1 || method > 3) {
    REPORT("SWTRAK", 2, Severity::warning,
           fortran::format("Unknown tracking algorithm selector:", I(4, method), ", using method 1."));
    method = 1;
  }
  // Restores the 64 working words from the copy behind them, so a repeated call does not start
  // from what an earlier one changed.
  for (int w = 1; w <= 64; ++w) SWCLUT.I(w) = SWCLUT.I(64 + w);
  if (method == 1) SWTRK1();
  if (method == 2) SWTRK2();
  if (method == 3) SWTRK3();
  if (SWFLAG.I(swf::kError) == 0) sw_done(7);
}
