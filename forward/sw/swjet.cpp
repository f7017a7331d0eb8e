// Stage 6, method 4: jet finding. The pad columns of an end (one row of one
// tower over the layers that pass a quality test) are massless particles
// from the interaction point; the most energetic free column seeds a jet
// and every other column joins the jet it makes the smallest pair mass with,
// when that mass is small or the column lies beside the jet's seed.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swshower.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"

namespace {

using fortran::F;
using fortran::I;

constexpr float kPi = fortran::pi<float>;
// Limits for one end: the number of jets, and the number of columns a single jet may hold.
constexpr int kJets = 5, kMembers = 512;

// One pad column as a massless particle, so the momentum has the length e. Row r and tower t count
// from 1, and active stays true until the column belongs to a jet.
struct Cell {
  float e, px, py, pz;
  int r, t;
  bool active;
};

// The sums are updated as members join. rows and tows grow together, and since members are only
// appended, index 0 stays the seed.
struct Jet {
  double e = 0, px = 0, py = 0, pz = 0;
  std::vector<int> rows, tows;  // member 1 is the seed
};

// One object serves one end and one call of run, because cells_ and jets_ are filled and never
// emptied.
class JetFinder {
 public:
  JetFinder(int e, float gevc, float rin10) : e_(e), gevc_(gevc), rin10_(rin10) {}

  void run() {
    // Every tower of the end starts as usable, and store then clears those around each seed. An
    // end that gives no columns therefore keeps all 32 usable.
    for (int t = 1; t <= 32; ++t) sw::usable(t, e_) = 1;
    if (!cells()) return;
    cluster();
    for (const Jet& j : jets_) store(j);
  }

 private:
  float tl(int l, int t) const { return sww::TLSUM(l, sw_wrap(t), e_); }

  // The tower-layer cells: a hot one beside another hot one, or a large
  // one that no nearby layer of its tower agrees with, is bad.
  bool good_cell(int l, int t) const {
    // The limit of 25 is divided by gevc to compare it with raw pad sums. SWCLU4 makes no
    // JetFinder unless gevc is above 0.
    const float v = tl(l, t), hot = 25.0f / gevc_;
    // The test is symmetric, so both cells of a hot pair are rejected.
    if (v > hot && (tl(l, t - 1) > hot || tl(l, t + 1) > hot)) return false;
    if (v < 260) return true;
    // One agreeing layer within two is enough. The outer layers look only inwards: 1 and 2 at
    // higher layers, 18 and 19 at lower ones. For v = 1000 in layer 10 a neighbour agrees between
    // 100 and 10000; in the outer layers only the lower bound of 100 counts.
    for (int d : {-2, -1, 1, 2}) {
      const int m = l + d;
      if (m < 1 || m > 19) continue;
      if (l <= 2 && d < 0) continue;
      if (l >= 18 && d > 0) continue;
      const float w = tl(m, t);
      const bool inner = l >= 3 && l <= 17;
      if (v < 10 * w && (!inner || v > 0.1f * w)) return true;
    }
    return false;
  }

  // Fills good_ and the energy-ordered cells_; false means that the end has nothing to cluster or
  // was given up.
  bool cells() {
    float re[33][33] = {};
    int bad_in_layer[20] = {};
    for (int t = 1; t <= 32; ++t)
      for (int l = 1; l <= 19; ++l) {
        good_[l][t] = good_cell(l, t);
        if (!good_[l][t]) {
          ++bad_in_layer[l];
          std::string line = fortran::format("BAD TWR: LAYER, TWR, END", I(3, l), I(3, t), I(3, e_));
          for (int m = std::max(1, l - 2); m <= std::min(19, l + 2); ++m) line += fortran::format(F(10, 2, tl(m, t)));
          REPORT("SWCLU4", 1, Severity::warning, line);
          continue;
        }
        for (int r = 1; r <= 32; ++r)
          if (const float v = sww::PCOR(r, l, t, e_); v > minpad()) re[r][t] += v;
      }
    // More than 8 bad towers of the 32 in one layer give up the whole end. The message counts
    // layers from 0, hence l - 1.
    for (int l = 1; l <= 19; ++l)
      if (bad_in_layer[l] > 8) {
        REPORT("SWCLU4", 2, Severity::info, fortran::format("Low Voltage off?", I(3, l - 1)));
        return false;
      }
    for (int r = 1; r <= 32; ++r)
      for (int t = 1; t <= 32; ++t) {
        if (!(re[r][t] > 50)) continue;
        // The ratio of radius to distance serves directly as the polar angle: row 10 with rin10 at
        // 60 gives 85 / 2450 = 0.0347. Tower 8 lies at pi / 2 and tower 32 at 2 pi.
        const float en = re[r][t] * gevc_, th = (2.5f * r + rin10_) / 2450.0f, ph = t * kPi / 16;
        cells_.push_back({en, en * std::cos(ph) * std::sin(th), en * std::sin(ph) * std::sin(th), en * std::cos(th), r,
                          t, true});
      }
    // cluster relies on this order: the first active column is the most energetic free one. Equal
    // energies keep their row and tower order.
    std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) { return a.e > b.e; });
    return !cells_.empty();
  }

  // The same pad threshold is used for the column sums in cells and the layer sums in store.
  float minpad() const { return SWCARD.R(swc::kClpar4 + 1); }

  // Each pass makes the first free column a seed and then offers the remaining free ones to all
  // jets found so far, so a column refused earlier is tried again against a new jet.
  void cluster() {
    const float minsum = SWCARD.R(swc::kClpar4 + 2), maxmass = SWCARD.R(swc::kClpar4 + 4);
    const int n = static_cast<int>(cells_.size());
    for (int pass = 1;; ++pass) {
      // A pass that goes on retires at least its seed, so n passes are enough for n columns; this
      // only stops a loop that breaks that rule.
      if (pass > n) {
        REPORT("SWCLU4", 6, Severity::error, "Internal error: the clustering passes did not come to an end");
        return;
      }
      bool seeding = true, moved = false;
      for (int i = 0; i < n; ++i) {
        Cell& c = cells_[i];
        if (!c.active) continue;
        if (seeding) {
          c.active = false;
          if (static_cast<int>(jets_.size()) == kJets) {
            REPORT("SWCLU4", 3, Severity::warning, "CLUSTER overflow");
            return;
          }
          // The columns are sorted, so no later one could reach minsum either and the clustering
          // ends here. Columns still free stay outside the jets.
          if (c.e < minsum) return;
          Jet j;
          j.e = c.e, j.px = c.px, j.py = c.py, j.pz = c.pz;
          j.rows.push_back(c.r), j.tows.push_back(c.t);
          jets_.push_back(j);
          moved = true;
          if (i == n - 1) return;
          seeding = false;
          continue;
        }
        int best = -1;
        // Jets at a squared mass of 2025 (45 squared) or more are no candidates, even for a column
        // beside their seed.
        double m2best = 2025;
        for (size_t k = 0; k < jets_.size(); ++k) {
          const Jet& j = jets_[k];
          // The squared pair mass is 2(E1 E2 - p1 p2). Energies of 40 and 5 at an angle of 0.1
          // give about 400 * 0.005 = 2.
          const double m2 = 2 * (j.e * c.e - j.px * c.px - j.py * c.py - j.pz * c.pz);
          if (m2 < m2best) m2best = m2, best = static_cast<int>(k);
        }
        if (best < 0) continue;
        Jet& j = jets_[best];
        const int st = j.tows[0];
        // Beside means the next tower on either side and at most 4 rows from the seed; the seed's
        // own tower does not count. It is tested only for the jet with the smallest mass.
        const bool beside = std::abs(c.r - j.rows[0]) <= 4 && (st == sw_wrap(c.t - 1) || st == sw_wrap(c.t + 1));
        if (!(m2best < maxmass) && !beside) continue;
        moved = true;
        // A column refused by a full jet stays active, so a later pass can still use it.
        if (static_cast<int>(j.rows.size()) >= kMembers) {
          REPORT("SWCLU4", 5, Severity::warning, "PAD overflow");
          continue;
        }
        // The sums change at once, so later columns of this pass are compared with the grown jet.
        j.e += c.e, j.px += c.px, j.py += c.py, j.pz += c.pz;
        j.rows.push_back(c.r), j.tows.push_back(c.t);
        c.active = false;
      }
      if (!moved) return;
    }
  }

  void store(const Jet& j) {
    const int st = j.tows[0], sr = j.rows[0], n = static_cast<int>(j.rows.size());
    float el[19] = {};
    bool gm[19], all[19], work[19];
    std::fill(gm, gm + 19, true);
    std::fill(all, all + 19, true);
    for (int k = 0; k < n; ++k)
      for (int l = 1; l <= 19; ++l) {
        // One bad cell among the members marks the layer as bad for SWECOR, though good cells of
        // other members still add to el.
        if (!good_[l][j.tows[k]]) {
          gm[l - 1] = false;
          continue;
        }
        if (const float v = sww::PCOR(j.rows[k], l, j.tows[k], e_); v > minpad()) el[l - 1] += v;
      }
    int itmax = 0;
    float pdw = 0, phi = 0, dphi = 0, ratio = 0;
    SWPPOS(e_, j.rows.data(), j.tows.data(), n, itmax, pdw, phi, dphi, ratio);
    int irow[19];
    // The window is the seed row plus and minus 4, cut to 1 to 32: seed row 2 searches 1 to 6.
    SWRMAX(e_, st, std::max(1, sr - 4), std::min(32, sr + 4), irow);
    float theta = 0, dtheta = 0, slope = 0, icept = 0, qual = 0, rlay[19], xdep = 0, r = 0, dr = 0;
    int nused = 0;
    SWLFIT(e_, st, irow, all, theta, dtheta, slope, icept, qual, rlay, xdep, nused);
    // Without a usable fit error the angle comes from the middle of the seed row and a fixed error
    // goes to SWRCAL. Word 6 keeps the dtheta of the fit, so the record still shows the failure.
    if (dtheta <= 0) {
      const float z8 = sws::Z(8, st, e_);
      theta = z8 != 0 ? std::abs(((sr - 0.5f) * 2.5f + rin10_) / (10 * z8)) : 0.0f;
      if (sw_level() > 2)
        sw::print::to_stdout(fortran::format(" Fit failed, end", I(2, e_), " using row", I(3, sr), "/ tower", I(3, st),
                                             ", theta =", F(9, 6, theta)));
      SWRCAL(e_, theta, 0.0003f, r, dr);
    } else {
      SWRCAL(e_, theta, dtheta, r, dr);
    }
    int lmax = 0;
    float ecorr = 0, shape[4] = {};
    SWECOR(el, gevc_, phi, theta, e_, gm, work, lmax, ecorr, shape);
    float rec[sw::kShowerWords] = {};
    // W(k) counts the words from 1, so W(11) is rec[10].
    auto W = [&](int k) -> float& { return rec[k - 1]; };
    W(1) = static_cast<float>(e_), W(2) = qual, W(3) = r, W(4) = dr, W(5) = theta, W(6) = dtheta, W(7) = xdep;
    W(8) = phi, W(9) = dphi, W(10) = ratio, W(11) = std::clamp(ecorr, 0.0f, 99.0f);
    W(13) = static_cast<float>(19 * n), W(14) = std::max(66.0f * static_cast<float>(j.e), 0.0f);
    W(19) = static_cast<float>(lmax - 1), W(20) = static_cast<float>(st), W(21) = static_cast<float>(sr);
    W(24) = std::clamp(el[0] * gevc_, 0.0f, 99.0f), W(25) = 1, W(27) = icept, W(28) = slope;
    for (int k = 0; k < 4; ++k) W(29 + k) = shape[k];
    for (int l = 0; l < 19; ++l) W(33 + l) = static_cast<float>(irow[l]);
    SWECAL(e_, st, irow, &W(71), &W(90));
    W(110) = static_cast<float>(nused), W(119) = pdw;
    SWGCFL(rec);
    // Takes the seed tower and its two neighbours out of use, which undoes the setting made by run
    // for them.
    for (int d = -1; d <= 1; ++d) sw::usable(sw_wrap(st + d), e_) = 0;
  }

  int e_;
  float gevc_, rin10_;
  // Layer and tower index from 1. cells sets it and store reads it, so cells must run first.
  bool good_[20][33] = {};
  std::vector<Cell> cells_;
  std::vector<Jet> jets_;
};

}  // namespace

void SWCLU4() {
  const float gevc = SWCARD.R(swc::kClpar4 + 3);
  // The inverse is stored for every call; a factor that is not positive gives 0 and skips both
  // ends, while SWGCBK and SWGCEN are still called as a pair.
  SWDATA.R(swd::kFactor) = gevc > 0 ? 1.0f / gevc : 0.0f;
  SWGCBK();
  if (gevc > 0)
    for (int e = 1; e <= 2; ++e) JetFinder(e, gevc, 10 * sws::R(1, 1, 1)).run();
  SWGCEN();
}
