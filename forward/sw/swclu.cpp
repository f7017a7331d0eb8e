// Stage 6, methods 1-3: the largest pad of the deepest layer (one shower an
// end), correlated towers and layers around the largest tower-layer sums
// (three an end), pads contiguous in three dimensions above threshold (five
// an end); and the classification's check of the banks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swshower.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::F;
using fortran::I;

// Searches the two ends in turn for showers and hands each one to SWGCFL as a record whose words
// are counted from 1. Each of the three methods first puts its counts-to-energy factor in SWDATA,
// returns if the forward bank is missing, and then keeps its SWGCFL calls between SWGCBK and
// SWGCEN. The pad values in PCOR and the tower, layer and tower-layer sums are read as they stand,
// so they must be filled beforehand. The sw::usable flags of the towers are rewritten on the way.
// The last function looks up banks and stores a link.
constexpr float kPi = fortran::pi<float>;
using Record = float[sw::kShowerWords];

// The forward top bank is needed by the methods' banks; without it the
// event stops with error 3.
bool forward_bank(const char* routine) {
  if (RCLINK.I(lk::kFO) > 0) return true;
  REPORT(routine, 1, Severity::error, "FO bank doesn't exist- SW won't run");
  // SWCLUS returns this flag and marks stage 6 done only while it is 0.
  SWFLAG.I(swf::kError) = 3;
  return false;
}

// Limits an energy to what the record may hold: 130000 counts at 1300 a unit would give 100 and is
// stored as 99.99, and a negative sum becomes 0.
float capped(float x) { return std::clamp(x, 0.0f, 99.99f); }

// Prints five values a line and flushes the rest at the last one, so 64 values take twelve full
// lines and one of four.
void print_array(const char* label, int first, int n) {
  std::string line = std::string(" ") + label;
  for (int k = 0; k < n; ++k) {
    line += sw::listed(SWDATA.R(first + k));
    if (k % 5 == 4 || k == n - 1) {
      sw::print::to_stdout(line);
      line = " ";
    }
  }
}

}  // namespace

void SWCLU1() {
  if (sw_level() > 2) {
    sw::print::to_stdout(" In SWCLU1:");
    print_array("TSUM =", swd::kTowerSum, 64);
    print_array("LSUM =", swd::kLayerSum, 38);
    print_array("RSUM =", swd::kRowSum, 64);
  }
  constexpr float kScale = 1300.0f;
  SWDATA.R(swd::kFactor) = kScale;
  if (!forward_bank("SWCLU1")) return;
  SWGCBK();
  for (int e = 1; e <= 2; ++e) {
    for (int t = 1; t <= 32; ++t) sw::usable(t, e) = 0;
    // Starting far below zero lets a layer win even when all sums are negative. The layer is
    // chosen on the plain sum, while es adds the weighted ones.
    float es = 0, best = -999999.0f;
    int lm = 0;
    for (int l = 1; l <= 19; ++l) {
      es += sw::layer_weight(l) * swd::lsum(l, e);
      if (swd::lsum(l, e) > best) best = swd::lsum(l, e), lm = l;
    }
    if (sw_level() > 2) {
      SWPLSM();
      sw::print::to_stdout(fortran::format(" End", I(2, e), ", max layer =", I(3, lm), ", energy =", F(10, 2, best)));
    }
    int tm = 0, rm = 0;
    float em = -999999.0f;
    for (int t = 1; t <= 32; ++t)
      for (int r = 1; r <= 32; ++r)
        if (sww::PCOR(r, lm, t, e) > em) em = sww::PCOR(r, lm, t, e), tm = t, rm = r;
    if (sw_level() > 2) {
      SWPTSM();
      SWPRSM();
      sw::print::to_stdout(fortran::format(" Max layer, col, row, E =", I(4, lm), I(4, tm), I(4, rm), F(9, 2, em)));
    }
    // Written as negated tests so that a NaN also skips the end. SWGCEN below still runs when
    // neither end gives a record.
    if (!(em > 0) || !(swd::tsum(tm, e) > 50)) continue;
    // Rows are 0.25 wide and the half puts the radius at the row's centre: row 3 lies 0.625 beyond
    // sws::R.
    const float z = std::abs(sws::Z(lm, tm, e)), r = sws::R(lm, tm, e) + (rm - 0.5f) * 0.25f;
    const float theta = std::atan2(r, z);
    // An angle outside this range is only printed; the shower is recorded all the same.
    if (theta < 0.02f || theta > 0.06f)
      sw::print::to_stdout(fortran::format(" Max layer,row,column =", I(3, lm), I(3, rm), I(3, tm), ", Z =", F(9, 3, z),
                                           ", R =", F(7, 3, r), ", Theta =", F(7, 4, theta)));
    Record rec = {};
    auto W = [&](int k) -> float& { return rec[k - 1]; };
    float dr = 0;
    SWRCAL(e, theta, 0.0f, W(3), dr);
    W(1) = static_cast<float>(e), W(5) = theta;
    SWT2PH(e, tm, W(8));
    W(11) = capped(es / kScale), W(13) = SWDATA.R(277 + e - 1), W(14) = em / 20;
    // The record counts layers from 0, the code from 1, so layer 5 is filed as 4; towers and rows
    // keep their numbers.
    W(19) = static_cast<float>(lm - 1), W(20) = static_cast<float>(tm), W(21) = static_cast<float>(rm), W(25) = 1;
    SWGCFL(rec);
  }
  SWGCEN();
}

void SWCLU2() {
  const float maxthr = SWCARD.R(swc::kClpar2), nbthr = SWCARD.R(swc::kClpar2 + 1);
  const float scale = SWCARD.R(swc::kClpar2 + 2), padthr = SWCARD.R(swc::kClpar2 + 3);
  SWDATA.R(swd::kFactor) = scale;
  int w = SWCARD.I(swc::kClusm + 1);
  // At the upper limit of 14 a shower closes 2 * 14 + 1 = 29 of the 32 towers, so the window never
  // laps itself.
  if (w < 2 || w > 14) {
    REPORT("SWCLU2", 2, Severity::warning, "Cluster width is a silly value- resetting to 2 towers");
    w = 2;
  }
  // Half-width of the energy sum: a width of 2 gives 2 and sums five towers, a width of 14 gives 8
  // and sums seventeen.
  const int h = w / 2 + 1;
  if (!forward_bank("SWCLU2")) return;
  SWGCBK();
  const int level = sw_level();
  for (int e = 1; e <= 2; ++e) {
    // seed marks towers that may still start a shower, open those whose energy is not yet taken. A
    // rejected seed stays open and can add to a neighbour's shower; open is cleared only together
    // with seed, so a seed tower is always open.
    bool seed[33], open[33];
    std::fill(seed, seed + 33, true);
    std::fill(open, open + 33, true);
    for (int t = 1; t <= 32; ++t) sw::usable(t, e) = 1;
    // Each pass either ends the loop, rejects one seed tower or files a shower that closes its own
    // tower, so the loop must finish.
    for (int found = 0; found < 3;) {
      int tm = 0, lm = 0;
      float v = -999999.0f;
      for (int t = 1; t <= 32; ++t) {
        if (!sw::has_data(t, e) || !seed[t]) continue;
        for (int l = 1; l <= 19; ++l)
          if (sww::TLSUM(l, t, e) > v) v = sww::TLSUM(l, t, e), tm = t, lm = l;
      }
      if (tm == 0) break;
      if (level > 3)
        sw::print::to_stdout(fortran::format(" Maximum tower/layer =", I(3, tm), "/", I(3, lm - 1), ", E =", F(9, 1, v)));
      int good = 0;
      // Up to two layers on each side count as neighbours and two must pass. With the maximum in
      // layer 1 only layers 2 and 3 exist, so both are needed.
      for (int l = std::max(1, lm - 2); l <= std::min(19, lm + 2); ++l)
        if (l != lm && sww::TLSUM(l, tm, e) > nbthr) ++good;
      if (level > 3) sw::print::to_stdout(" Number of good neighboring layers =" + fortran::format(I(12, good)));
      if (v <= maxthr || good < 2) {
        seed[tm] = false;
        continue;
      }
      int rm = 0;
      float p = -999999.0f;
      for (int r = 1; r <= 32; ++r)
        if (sww::PCOR(r, lm, tm, e) > p) p = sww::PCOR(r, lm, tm, e), rm = r;
      bool mask[19];
      for (int l = 1; l <= 19; ++l) mask[l - 1] = sww::TLSUM(l, tm, e) > 0;
      const int lo = std::max(1, rm - 4), hi = std::min(32, rm + 4);
      int irow[19];
      SWRMAX(e, tm, lo, hi, irow);
      if (level > 3) {
        std::string line = " SWRMAX returns ";
        for (int k : irow) line += fortran::format(I(3, k));
        sw::print::to_stdout(line);
      }
      float theta = 0, dtheta = 0, slope = 0, icept = 0, qual = 0, rlay[19] = {}, xdep = 0, rr = 0, dr = 0;
      int nused = 0;
      SWLFIT(e, tm, irow, mask, theta, dtheta, slope, icept, qual, rlay, xdep, nused);
      // Without a usable error from the line fit, the angle comes from the largest pad: radius of
      // the row centre over distance, the small-angle form without an arctangent.
      if (dtheta <= 0) {
        rr = sws::R(lm, tm, e);
        theta = (rr + (rm - 0.5f) * 0.25f) / std::abs(sws::Z(lm, tm, e));
      }
      SWRCAL(e, theta, 0.0f, rr, dr);
      float es = 0, ep = 0;
      std::vector<int> rows, tows;
      for (int d = -h; d <= h; ++d) {
        const int t = sw_wrap(tm + d);
        if (!open[t]) continue;
        for (int l = 1; l <= 19; ++l) {
          float s = 0;
          // With a pad threshold the layer is summed again from the pads above it; with none the
          // ready tower-layer sum is used, and a sum below -224 counts as 0.
          if (padthr != 0) {
            for (int r = 1; r <= 32; ++r)
              if (sww::PCOR(r, l, t, e) > padthr) s += sww::PCOR(r, l, t, e);
          } else {
            s = sww::TLSUM(l, t, e) < -224 ? 0.0f : sww::TLSUM(l, t, e);
          }
          es += sw::layer_weight(l) * s;
          if (l == 1) ep += s;
        }
        // rows and tows are parallel lists, one pair for each pad position handed to SWPPOS, so
        // both must grow together.
        for (int r = lo; r <= hi; ++r) rows.push_back(r), tows.push_back(t);
      }
      int itmax = 0;
      float pdw = 0, phi = 0, dphi = 0, ratio = 0;
      SWPPOS(e, rows.data(), tows.data(), static_cast<int>(rows.size()), itmax, pdw, phi, dphi, ratio);
      const int b = sw::shower_begin(e, lm, tm, rm, 60.0f);
      Record rec = {};
      auto W = [&](int k) -> float& { return rec[k - 1]; };
      W(1) = static_cast<float>(e), W(2) = qual, W(3) = rr, W(4) = dr, W(5) = theta, W(6) = dtheta, W(7) = xdep;
      W(8) = phi, W(9) = dphi, W(11) = capped(es / scale), W(13) = static_cast<float>((2 * w + 1) * 608);
      W(14) = es / 20, W(19) = static_cast<float>(lm - 1), W(20) = static_cast<float>(tm);
      W(21) = static_cast<float>(rm), W(22) = sw::shower_width(e, lm, tm, rm, p), W(23) = static_cast<float>(b);
      W(24) = capped(ep / scale), W(25) = b < 10 ? 1.0f : 3.0f, W(27) = icept, W(28) = slope;
      for (int l = 0; l < 19; ++l) W(33 + l) = static_cast<float>(irow[l]);
      // Each array takes 19 words, filling 71 to 89 and 90 to 108.
      SWECAL(e, tm, irow, &W(71), &W(90));
      W(110) = static_cast<float>(nused), W(119) = pdw;
      SWGCFL(rec);
      for (int d = -w; d <= w; ++d) seed[sw_wrap(tm + d)] = open[sw_wrap(tm + d)] = false;
      // This window is fixed at four towers a side, whatever the cluster width.
      for (int d = -4; d <= 4; ++d) sw::usable(sw_wrap(tm + d), e) = 0;
      ++found;
    }
  }
  SWGCEN();
}

namespace {

// Built with braces in the order value, tower, row, layer, which differs from the row, tower,
// layer order of the index function in SWCLU3.
struct Pad {
  float v;
  int t, r, l;
};

// The pad areas by row, the same for both ends.
float g_area[33];
// The areas are worked out on the first SWCLU3 call from the inner radius of that moment and are
// not redone later.
bool g_area_made = false;

}  // namespace

void SWCLU3() {
  const int minpads = SWCARD.I(swc::kClpar3);
  const float padthr = SWCARD.R(swc::kClpar3 + 1), clus = SWCARD.R(swc::kClpar3 + 2);
  const float seedthr = SWCARD.R(swc::kClpar3 + 3), scale = SWCARD.R(swc::kClpar3 + 4);
  SWDATA.R(swd::kFactor) = scale;
  const float rin = sws::R(1, 1, 1);
  if (!g_area_made) {
    g_area_made = true;
    for (int r = 1; r <= 32; ++r) {
      const float a = rin + 0.25f * r, b = rin + 0.25f * (r - 1);
      g_area[r] = kPi / 16 * (a * a - b * b);
    }
  }
  for (int k = 1; k <= 64; ++k) SWCLUT.I(k) = 1;
  if (!forward_bank("SWCLU3")) return;
  SWGCBK();
  // Flat index from numbers counted from 1: the first pad gives 0 and row 32, tower 32, layer 19
  // gives 31 + 992 + 18432 = 19455, the last element.
  auto at = [](int r, int t, int l) { return (r - 1) + 32 * (t - 1) + 1024 * (l - 1); };
  // Giving up still closes the banks with SWGCEN, so clusters already filed for this event are not
  // left between the two bank calls.
  auto stop = [](int code, const char* text) {
    REPORT("SWCLU3", code, Severity::info, text);
    SWFLAG.I(swf::kError) = 10;
    SWGCEN();
  };
  for (int e = 1; e <= 2; ++e) {
    std::vector<char> hit(32 * 32 * 19, 0);
    std::vector<int> fam(32 * 32 * 19, 0);
    std::vector<Pad> pads;
    for (int l = 1; l <= 19; ++l)
      for (int t = 1; t <= 32; ++t)
        for (int r = 1; r <= 32; ++r)
          if (const float v = sww::PCOR(r, l, t, e); v >= padthr) {
            if (pads.size() >= 1500) return stop(2, "too many pads over threshold -- skip it");
            pads.push_back({v, t, r, l});
            hit[at(r, t, l)] = 1;
          }
    if (pads.empty()) continue;
    // Highest pads seed first; the stable sort keeps equal pads in layer, tower, row order, so the
    // result is repeatable.
    std::stable_sort(pads.begin(), pads.end(), [](const Pad& a, const Pad& b) { return a.v > b.v; });
    int grown = 0, accepted = 0;
    for (const Pad& seed : pads) {
      if (seed.v < seedthr || fam[at(seed.r, seed.t, seed.l)] != 0) continue;
      ++grown;
      struct Entry {
        Pad p;
        float d;
      };
      // The seed enters with no family number, so its first neighbour finds it again and adds it
      // as a member. Two touching pads give three entries, hence the minus one in n; a lone seed
      // ends with n = 0.
      std::vector<Entry> queue{{seed, 0.0f}};
      double es = 0;
      float el[20] = {}, dl[20] = {};
      for (size_t i = 0; i < queue.size(); ++i) {
        // A copy, not a reference, because push_back below may move the queue's storage.
        const Pad q = queue[i].p;
        for (int dlay = -1; dlay <= 1; ++dlay)
          for (int dt = -1; dt <= 1; ++dt)
            for (int dr = -1; dr <= 1; ++dr) {
              const int l = q.l + dlay, t = sw_wrap(q.t + dt), r = q.r + dr;
              // Towers wrap round the circle, but rows and layers end at their limits.
              if ((dlay == 0 && dt == 0 && dr == 0) || l < 1 || l > 19 || r < 1 || r > 32) continue;
              if (!hit[at(r, t, l)] || fam[at(r, t, l)] != 0) continue;
              fam[at(r, t, l)] = grown;
              const float v = sww::PCOR(r, l, t, e), d = v / g_area[r];
              if (queue.size() >= 1499) return stop(3, "too many pads in cluster -- impossible!");
              queue.push_back({{v, t, r, l}, d});
              es += sw::layer_weight(l) * v, el[l] += v, dl[l] += d;
            }
      }
      const int n = static_cast<int>(queue.size()) - 1;
      // Pads of a rejected family keep their number and so cannot seed again.
      if (n < minpads || es < clus) continue;
      int lmin = 0, lmax = 0, lp = 0;
      float ebest = -1;
      for (int l = 1; l <= 19; ++l) {
        if (!(el[l] >= padthr)) continue;
        if (lmin == 0) lmin = l;
        lmax = l;
        if (el[l] >= ebest) ebest = el[l], lp = l;
      }
      float re[33] = {}, rebest = -999, dbest = -999;
      int rp = 0, td = 0, rd = 0;
      // The local sw hides the namespace in plain use, but a name before :: is looked up without
      // variables, so sw::usable still compiles.
      double sc = 0, ss = 0, sd = 0, sw = 0, st = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
      for (int i = 0; i < n; ++i) {
        const Pad& q = queue[i].p;
        const float d = queue[i].d;
        sw::usable(q.t, e) = 0;
        if (q.l == lp) {
          re[q.r] += sww::PCOR(q.r, lp, q.t, e);
          if (re[q.r] > rebest) rebest = re[q.r], rp = q.r;
          if (d > dbest) dbest = d, td = q.t, rd = q.r;
        }
        // Layer 1 and pads below 1/50 of their layer's summed density are left out of phi; theta
        // and the line need 1/10.
        if (q.l == 1 || !(d >= dl[q.l] / 50)) continue;
        const double a = (q.t - 1) * kPi / 16 + 9 * kPi / 16;
        sc += d * std::cos(a), ss += d * std::sin(a), sd += d;
        if (!(d >= dl[q.l] / 10)) continue;
        const double rr = (q.r - 0.5) * 0.25 + rin, zz = std::abs(sws::Z(q.l, q.t, e));
        sw += d, st += d * std::atan2(rr, zz);
        if (lmax - lmin > 8) s1 += d * zz, s2 += d * rr, s3 += d * zz * zz, s4 += d * zz * rr;
      }
      float theta = 999, phi = 999;
      if (sw != 0 && sd != 0) {
        phi = static_cast<float>(std::atan2(ss / sd, sc / sd));
        // End 2 is mirrored, then PROXIM brings the angle within pi of pi, that is to 0 to 2 pi:
        // -0.5 becomes about 5.78.
        if (e == 2) phi = kPi - phi;
        phi = PROXIM(phi, kPi);
        theta = static_cast<float>(st / sw);
      }
      // Rows added in pairs about the row of maximum until 90 % of the
      // layer's energy is in.
      int k = 0;
      if (rp > 0) {
        float sum = re[rp];
        for (int j = 1; sum < 0.9f * el[lp] && (rp - j >= 1 || rp + j <= 32); ++j) {
          if (rp + j <= 32) sum += re[rp + j];
          if (rp - j >= 1) sum += re[rp - j];
          k = j;
        }
      }
      float slope = 9999, icept = 9999;
      const double det = sw * s3 - s1 * s1;
      // Weighted least squares of radius against distance. The sums are gathered for spans above 8
      // layers, so they are ready at 10; otherwise both values stay 9999.
      if (lmax - lmin >= 10 && det != 0) {
        slope = static_cast<float>((sw * s4 - s2 * s1) / det);
        icept = static_cast<float>((s2 * s3 - s1 * s4) / det);
      }
      Record rec = {};
      auto W = [&](int j) -> float& { return rec[j - 1]; };
      SWRCAL(e, theta, 0.0f, W(3), W(4));
      W(1) = static_cast<float>(e), W(5) = theta, W(8) = phi, W(11) = capped(static_cast<float>(es) / scale);
      W(13) = static_cast<float>(n), W(14) = static_cast<float>(es / 20), W(19) = static_cast<float>(lp - 1);
      // The width comes from k row pairs: with 100 in the layer, 60 in the top row and 35 in its
      // two neighbours, 95 passes 90, k is 1 and the width 0.75.
      W(20) = static_cast<float>(td), W(21) = static_cast<float>(rd), W(22) = (2 * k + 1) * 0.25f;
      W(23) = static_cast<float>(lmin - 1), W(24) = capped(swd::etot(1, e) / scale), W(25) = 1;
      W(27) = icept, W(28) = slope;
      SWGCFL(rec);
      // The limit holds for one end: the break leaves this end's seeds and the other end is still
      // searched.
      if (++accepted == 5) {
        REPORT("SWCLU3", 4, Severity::info, "maximum number of clusters found ");
        SWFLAG.I(swf::kError) = 11;
        break;
      }
    }
  }
  SWGCEN();
}

// Stores the first down link of the SW bank for the steps SWCLAS runs next. Failures are reported
// without setting the error flag.
void SWCLA1() {
  if (sw::fo() <= 0) {
    REPORT("SWCLA1", 1, Severity::error, "No FO bank!");
    return;
  }
  if (sw::sw_bank() <= 0) {
    REPORT("SWCLA1", 2, Severity::error, "No SW bank!");
    return;
  }
  SWLDAT.I(swl::kSwgc) = zebra::bank::down(RCLINK.I(lk::kSW), 1);
  if (SWLDAT.I(swl::kSwgc) <= 0) REPORT("SWCLA1", 3, Severity::error, "No SWGC bank!");
}
