// Stage 6, method 5 (the default): peak finding. The depth of the deposit
// picks two windows of three alternate layers; blocks of 2 rows x 2 towers
// that stand out of their surroundings in both windows are the peaks (up to
// three an end, each smaller than the last and apart from the others). Each
// peak gets phi, theta and the radius; the end's pads are shared out by
// tower distance and distance in the plane, and each peak's layer energies
// are corrected by the profile fit.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swshower.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"

namespace {

using fortran::I;

constexpr int kPeaks = 3;

// Towers form a ring of 32, so the shorter way round counts: towers 1 and 31 differ by 30 but lie
// 2 apart.
int cyclic_distance(int a, int b) {
  const int d = std::abs(a - b);
  return std::min(d, 32 - d);
}

// One window's block table entry.
struct Block {
  float s = 0, below = 0, above = 0, left = 0, right = 0, sig = 0;
  int row = 0, tower = 0;
  // The block stands out of its rows and towers by half as much again.
  float clear_sig() const {
    // Both comparisons are strict, so an empty block (0 against 0) yields 0 and cannot become a
    // later peak.
    return s > 1.5f * std::max(below, above) && s > 1.5f * std::max(left, right) ? sig : 0.0f;
  }
};

struct Peak {
  int rb = 0, tb = 0, g = 0, sum = 0;
  int itmax = 0, row = 0;
  // SWPPO2 and SWPPO3 leave pdw untouched on some successful returns, for instance when the energy
  // sits in one tower, so the zero start value reaches the record.
  float phi = 0, dphi = 0, pdw = 0, ratio = 0, a = 0;
  float theta = 0, dtheta = 0, slope = 0, intercept = 0, qual = 0, xdep = 0;
  int nused = 0, irow[19] = {};
  float rs = 0, drs = 0, x = 0, y = 0, rp = 0;
  int npad = 0;
  // A pad goes to as of one peak only, but to co of every peak competing for it. as15 and co15
  // repeat this for pads close to the peak's tower and radius.
  float as[19] = {}, co[19] = {}, as15[19] = {}, co15[19] = {}, epre = 0;
  float pmax = 0;
  int lpmax = 0, tm = 0, rm = 0;
};

// Handles one end per object, since the block table, layer windows and peaks are filled once and
// never cleared. run() fixes the order: the depth picks the layers, the layers make the blocks,
// the blocks give the peaks.
class PeakFinder {
 public:
  PeakFinder(int e, float scale) : e_(e), scale_(scale) {}

  // The showers of the end appended to SWGC; the number stored.
  int run() {
    // The flags are reset before the energy test, so an end that returns early still leaves all
    // its towers usable.
    for (int t = 1; t <= 32; ++t) sw::usable(t, e_) = 1;
    if (SWDATA.R(277 + e_ - 1) < SWCARD.I(swc::kClpar5)) return 0;
    depth_class();
    blocks();
    if (!find_peaks()) return 0;
    // Every peak needs its position before share() compares distances, and every pad must be
    // shared out before store() reads the sums; hence separate loops.
    for (int k = 0; k < npeak_; ++k) position(k);
    share();
    for (int k = 0; k < npeak_; ++k) store(k);
    return npeak_;
  }

 private:
  // The tower may run past the ring, as t - 1 = 0 or t + 2 = 34 do in blocks(), because it is
  // wrapped here. The row is not, so callers must keep it in 1 to 32.
  float col(int r, int t, int w) const {
    float s = 0;
    for (int j = 0; j < 3; ++j) s += sww::PCOR(r, layers_[w][j], sw_wrap(t), e_);
    return s;
  }

  void depth_class() {
    double sk = 0, sxk = 0;
    for (int l = 1; l <= 19; ++l) {
      // The clamp stops a single layer with a very large sum from dominating the mean depth, and
      // removes negative sums.
      const float k = std::clamp(swd::lsum(l, e_) / scale_, 0.0f, 7.0f);
      sk += k, sxk += 0.98 * sw::layer_depth(l) * k;
    }
    double j = sk > 0 ? sxk / sk : 0.0;
    if (!(j >= 0)) j = 0;
    c_ = j < 4 ? -3 : j < 5 ? -2 : j < 6 ? -1 : j <= 10 ? 0 : j <= 12 ? 1 : 2;
    // Class 0 gives layers 4, 6, 8 and 5, 7, 9. The extremes are 1, 3, 5 for class -3 and 7, 9, 11
    // for class 2, so no window leaves the 19 layers.
    for (int k = 0; k < 3; ++k) layers_[0][k] = c_ + 4 + 2 * k, layers_[1][k] = c_ + 5 + 2 * k;
  }

  void blocks() {
    for (int t = 1; t <= 32; ++t) {
      if (!sw::has_data(t, e_)) continue;
      const int t1 = t + 1;
      for (int w = 0; w < 2; ++w)
        for (int r = 1; r <= 31; ++r) {
          Block& b = block_[w][t][r];
          b = Block{};
          b.s = col(r, t, w) + col(r + 1, t, w) + col(r, t1, w) + col(r + 1, t1, w);
          float best = 0;
          b.row = r, b.tower = t;
          // The strongest single column names the block's row and tower. Without a positive column
          // the corner (r, t) stays.
          for (auto [rr, tt] : {std::pair{r, t}, {r, t1}, {r + 1, t}, {r + 1, t1}})
            if (const float v = col(rr, tt, w); v > best) best = v, b.row = rr, b.tower = sw_wrap(tt);
          // At the edges the one existing neighbour row stands in for the missing one: r = 1 uses
          // row 3 on both sides, r = 31 uses row 30.
          const int rbelow = r == 1 ? 3 : r - 1, rabove = r == 31 ? 30 : r + 2;
          b.below = col(rbelow, t, w) + col(rbelow, t1, w);
          b.above = col(rabove, t, w) + col(rabove, t1, w);
          b.left = col(r, t - 1, w) + col(r + 1, t - 1, w);
          b.right = col(r, t + 2, w) + col(r + 1, t + 2, w);
          // The poorer of the two directions counts. With s = 100, rows 10 and 20, towers 30 and
          // 25, it is min(70, 45) = 45. A flat deposit gives 0, as four columns are set against
          // four.
          b.sig = std::min(b.s - b.below - b.above, b.s - b.left - b.right);
        }
    }
  }

  bool apart(int r, int t, int k) const {
    // Blocks are 2 x 2, so a difference of 2 in either direction means that they share no column.
    return std::abs(r - peak_[k].rb) >= 2 || cyclic_distance(t, peak_[k].tb) >= 2;
  }

  bool find_peaks() {
    const float minimum = SWCARD.R(swc::kClpar5 + 1);
    float best = 0;
    int rb = 0, tb = 0;
    for (int t = 1; t <= 32; ++t) {
      if (!sw::has_data(t, e_)) continue;
      // Row 32 has no block and keeps its zero entry, which cannot beat best. The first peak uses
      // sig without the half-as-much-again condition that later peaks must meet.
      for (int r = 1; r <= 32; ++r)
        if (const float g = std::min(block_[0][t][r].sig, block_[1][t][r].sig); g > best) best = g, rb = r, tb = t;
    }
    auto keep = [&](int k, float g) {
      peak_[k].rb = rb, peak_[k].tb = tb, peak_[k].g = static_cast<int>(g);
      peak_[k].sum = static_cast<int>(block_[0][tb][rb].s + block_[1][tb][rb].s);
    };
    if (rb == 0) return false;
    keep(0, best);
    // g was cut to whole counts by keep(), so 120.9 fails a minimum of 120.
    if (!(peak_[0].g > minimum)) return false;
    npeak_ = 1;
    // Later peaks: strictly below the last in whole counts, apart from all.
    while (npeak_ < kPeaks) {
      int gbest = 0;
      rb = tb = 0;
      for (int t = 1; t <= 32; ++t) {
        if (!sw::has_data(t, e_)) continue;
        for (int r = 1; r <= 32; ++r) {
          const int g = static_cast<int>(std::min(block_[0][t][r].clear_sig(), block_[1][t][r].clear_sig()));
          if (g <= gbest || g >= peak_[npeak_ - 1].g) continue;
          bool ok = true;
          for (int k = 0; k < npeak_; ++k) ok = ok && apart(r, t, k);
          if (ok) gbest = g, rb = r, tb = t;
        }
      }
      if (rb == 0) break;
      keep(npeak_, static_cast<float>(gbest));
      // The candidate is already written to the next slot, but stays outside npeak_ and is
      // ignored. It was the largest one left, so searching on would be pointless.
      if (!(peak_[npeak_].g > minimum)) break;
      ++npeak_;
    }
    return true;
  }

  void position(int k) {
    Peak& p = peak_[k];
    int rows[16], tows[16], n = 0;
    // The block with a border of one column on each side, 16 columns in all. Clamped rows repeat
    // at the edge: rb = 1 lists rows 1, 1, 2, 3.
    for (int r = p.rb - 1; r <= p.rb + 2; ++r)
      for (int t = p.tb - 1; t <= p.tb + 2; ++t) rows[n] = std::clamp(r, 1, 32), tows[n++] = sw_wrap(t);
    SWPPOS(e_, rows, tows, 16, p.itmax, p.pdw, p.phi, p.dphi, p.ratio);
    // Showers in one tower still get distinct azimuths.
    for (int j = 0; j < k; ++j) {
      if (p.phi != peak_[j].phi) continue;
      if (p.tb != peak_[j].tb) SWT2PH(e_, p.tb, p.phi);
      // The step grows with the number of the earlier peak, and the absolute value keeps the
      // result from going negative: an azimuth of 0 becomes 0.001.
      if (p.phi == peak_[j].phi) p.phi = std::abs(p.phi - 0.001f * (j + 1));
    }
    const Block& b1 = block_[0][p.tb][p.rb];
    const Block& b2 = block_[1][p.tb][p.rb];
    // SWPPOS returns a negative dphi when it finds no tower, and SWPPO1 leaves it at 0. The
    // strongest tower of the first window then supplies a valid itmax, which the geometry lookups
    // below need.
    if (p.dphi <= 0) {
      p.itmax = b1.tower;
      SWT2PH(e_, p.itmax, p.phi);
    }
    p.a = (b1.row + b2.row) / 2.0f;
    // Halves round up: rows 7 and 8 give a = 7.5 and row 8.
    p.row = static_cast<int>(std::floor(p.a + 0.5f));
    // The limits hold the search within rows 2 to 31: row 8 searches 7 to 9, row 1 only row 2.
    SWRMAX(e_, p.itmax, std::max(p.row - 1, 2), std::min(p.row + 1, 31), p.irow);
    if (p.row >= 2 && p.row <= 31) {
      bool mask[19];
      for (int l = 1; l <= 19; ++l) mask[l - 1] = l >= 3 && l <= 12;
      float rlay[19];
      SWLFIT(e_, p.itmax, p.irow, mask, p.theta, p.dtheta, p.slope, p.intercept, p.qual, rlay, p.xdep, p.nused);
    } else {
      // The negative dtheta sends an edge row to the estimate from layer 6 below.
      p.dtheta = -1, p.qual = -1, p.slope = 0, p.intercept = 0, p.nused = 0, p.xdep = 1;
    }
    if (p.dtheta > 0) {
      SWRCAL(e_, p.theta, p.dtheta, p.rs, p.drs);
    } else {
      // The row of the peak columns at the depth of layer 6.
      const float r6 = sws::R(6, p.itmax, e_) + (p.a - 0.5f) * 0.25f;
      const float z1 = sws::Z(1, p.itmax, e_), z6 = sws::Z(6, p.itmax, e_);
      // The layer 6 radius is scaled along a line through the origin to the plane of layer 1
      // before the angle is taken.
      p.theta = std::atan2(z6 != 0 ? r6 * z1 / z6 : r6, std::abs(z1));
      // The assumed error goes only to SWRCAL. p.dtheta stays at zero or below, so the record
      // still shows that no fit succeeded.
      SWRCAL(e_, p.theta, 0.0003f, p.rs, p.drs);
    }
    p.rp = std::abs(sws::Z(1, p.itmax, e_)) * std::sin(p.theta);
    p.x = p.rp * std::sin(p.phi), p.y = p.rp * std::cos(p.phi);
  }

  // The nearest of the listed peaks to the point (x, y), the lower number
  // on equal distances.
  int nearest(const int* list, int n, float x, float y) const {
    // The list must hold at least one peak, as its first entry is read unconditionally; share()
    // skips empty lists before calling.
    int best = list[0];
    float d0 = 1e30f;
    for (int i = 0; i < n; ++i) {
      const Peak& p = peak_[list[i]];
      const float d = (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
      if (d < d0) d0 = d, best = list[i];
    }
    return best;
  }

  void share() {
    const float thr = SWCARD.R(swc::kClpar5 + 3);
    for (int t = 1; t <= 32; ++t) {
      int near[kPeaks], nn = 0, close[kPeaks], nc = 0;
      for (int k = 0; k < npeak_; ++k) {
        // A peak in tower 32 is near towers 30, 31, 32, 1 and 2, and close to 31, 32 and 1. Close
        // peaks are thus always among the near ones, and a tower without near peaks can be
        // skipped.
        if (cyclic_distance(peak_[k].itmax, t) <= 2) near[nn++] = k;
        if (cyclic_distance(peak_[k].itmax, t) <= 1) close[nc++] = k;
      }
      if (nn == 0) continue;
      float pht = 0;
      SWT2PH(e_, t, pht);
      for (int l = 1; l <= 19; ++l) {
        if (sww::TLSUM(l, t, e_) + sww::TLSUM(l, sw_wrap(t + 1), e_) < 50) continue;
        const float z1 = sws::Z(1, t, e_), zl = sws::Z(l, t, e_);
        for (int r = 1; r <= 32; ++r) {
          const float v = sww::PCOR(r, l, t, e_);
          if (!(v > thr)) continue;
          // The pad centre is projected to the plane of layer 1, where the peaks' rp, x and y are
          // given, so that pads of all layers compare directly.
          const float rho = (sws::R(l, t, e_) + (r - 0.5f) * 0.25f) * (zl != 0 ? z1 / zl : 1.0f);
          const float x = rho * std::sin(pht), y = rho * std::cos(pht);
          // A disputed pad counts in full for each near peak: 80 counts between two peaks add 80
          // to both co sums, but to only one as sum.
          if (nn > 1)
            for (int i = 0; i < nn; ++i) peak_[near[i]].co[l - 1] += v;
          Peak& p = peak_[nn == 1 ? near[0] : nearest(near, nn, x, y)];
          ++p.npad;
          p.as[l - 1] += v;
          if (l == 1) p.epre += v;
          if (v > p.pmax) p.pmax = v, p.lpmax = l, p.tm = t, p.rm = r;
          int claim[kPeaks], ncl = 0;
          // This second sharing is independent of the first, so a pad may enter as15 of a
          // different peak from the one that took it in as.
          for (int i = 0; i < nc; ++i)
            if (std::abs(rho - peak_[close[i]].rp) <= 0.5f) claim[ncl++] = close[i];
          if (ncl == 0) continue;
          if (ncl > 1)
            for (int i = 0; i < ncl; ++i) peak_[claim[i]].co15[l - 1] += v;
          peak_[ncl == 1 ? claim[0] : nearest(claim, ncl, x, y)].as15[l - 1] += v;
        }
      }
    }
  }

  void store(int k) {
    Peak& p = peak_[k];
    bool all[19], work[19];
    std::fill(all, all + 19, true);
    int lmax = 0;
    float ecorr = 0, shape[4] = {};
    SWECOR(p.as, 1.0f / scale_, p.phi, p.theta, e_, all, work, lmax, ecorr, shape);
    // A peak that took no pad keeps its own tower and row.
    if (p.npad == 0) p.tm = p.itmax, p.rm = std::clamp(p.row, 1, 32);
    // Only the lookups use the clamped layer; word 19 keeps the value from lmax itself.
    const int layer = std::clamp(lmax, 1, 19);
    const float sumcut = SWCARD.R(swc::kClpar5 + 2);
    float rec[sw::kShowerWords] = {};
    // Words are numbered from 1. Those not set below, such as 12 and 26, stay zero, as do 22 and
    // 23 for a peak without pads.
    auto W = [&](int w) -> float& { return rec[w - 1]; };
    W(1) = static_cast<float>(e_), W(2) = p.qual, W(3) = p.rs, W(4) = p.drs, W(5) = p.theta, W(6) = p.dtheta;
    W(7) = p.xdep, W(8) = p.phi, W(9) = p.dphi, W(10) = p.ratio, W(11) = ecorr;
    W(13) = static_cast<float>(p.npad), W(14) = 64 * ecorr;
    float sco = 0, sas = 0, sco15 = 0, sas15 = 0;
    for (int l = 0; l < 19; ++l) sco += p.co[l], sas += p.as[l], sco15 += p.co15[l], sas15 += p.as15[l];
    W(15) = sco / scale_, W(16) = sas / scale_, W(17) = sco15 / scale_, W(18) = sas15 / scale_;
    W(19) = static_cast<float>(lmax - 1), W(20) = static_cast<float>(p.itmax), W(21) = static_cast<float>(p.rm);
    if (p.npad > 0) {
      W(22) = sw::shower_width(e_, layer, p.tm, p.rm, p.pmax);
      W(23) = static_cast<float>(sw::shower_begin(e_, layer, p.tm, p.rm, sumcut));
    }
    W(24) = std::clamp(p.epre / scale_, 0.0f, 99.0f);
    W(25) = shape[1] >= 10 ? 3.0f : 1.0f;
    W(27) = p.intercept, W(28) = p.slope;
    for (int j = 0; j < 4; ++j) W(29 + j) = shape[j];
    // Each list takes 19 words, 33 to 51 and 52 to 70, so the output of SWECAL starts at 71.
    for (int l = 0; l < 19; ++l) W(33 + l) = static_cast<float>(p.irow[l]), W(52 + l) = p.as[l] / scale_;
    SWECAL(e_, p.tm, p.irow, &W(71), &W(90));
    W(109) = static_cast<float>(c_), W(110) = static_cast<float>(p.nused);
    const Block& b1 = block_[0][p.tb][p.rb];
    const Block& b2 = block_[1][p.tb][p.rb];
    W(111) = b1.sig / scale_, W(112) = b2.sig / scale_, W(113) = b1.s / scale_, W(114) = b2.s / scale_;
    W(119) = p.pdw;
    if (sw_level() > 2) {
      sw::print::to_stdout(" CLUS(JGC5TA) =" + sw::listed(W(16)));
      sw::print::to_stdout(" CLUS(JGC5TC) =" + sw::listed(W(15)));
      sw::print::to_stdout(" CLUS(JGC15A) =" + sw::listed(W(18)));
      sw::print::to_stdout(" CLUS(JGC15C) =" + sw::listed(W(17)));
    }
    SWGCFL(rec);
    // Closes the tower of the highest pad and two on each side, across the seam: tower 1 closes
    // 31, 32, 1, 2 and 3. It comes after the width and begin lookups for this peak.
    for (int d = -2; d <= 2; ++d) sw::usable(sw_wrap(p.tm + d), e_) = 0;
  }

  int e_;
  float scale_;
  int c_ = 0, layers_[2][3] = {};
  // Indexed by window, tower, row, whereas col() takes row, tower, window. Towers and rows count
  // from 1, leaving index 0 idle.
  Block block_[2][33][33];
  Peak peak_[kPeaks];
  int npeak_ = 0;
};

}  // namespace

void SWCLU5() {
  const float scale = SWCARD.R(swc::kClpar5 + 4);
  SWDATA.R(swd::kFactor) = scale;
  SWGCBK();
  int ns = 0;
  // The energies are divided by scale throughout, so nothing is searched unless it is positive.
  // SWGCBK and SWGCEN are called in either case.
  if (scale > 0)
    for (int e = 1; e <= 2; ++e) ns += PeakFinder(e, scale).run();
  if (sw_level() >= 1)
    REPORT("SWCLU5", 1, Severity::info,
           ns == 1 ? std::string("Added 1 shower") : fortran::format("Added", I(2, ns), " showers"));
  SWGCEN();
}
