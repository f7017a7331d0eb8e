// The clusters of each side rebuilt into showers and merged back where a
// cluster was split, then one Bhabha candidate per side: of the subsets of
// the three most energetic clusters, the right-left pair most nearly
// balanced in transverse position.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "physics/selection/lumisw.hpp"

namespace {
using namespace qvswva;
constexpr double kPi = 3.14159265358979323846;

// These accessors share QVSWRB with 1-based side and cluster: words 1-14 hold energies, 15-28 the
// second weights, 29-42 the isolated flags, 43-56 the absorbed flags, 57-58 the remaining counts
// and 59-72 the order. For example, es(2, 3) is word 24.
float& eb(int s, int k) { return QVSWRB.R(7 * (s - 1) + k); }
float& es(int s, int k) { return QVSWRB.R(14 + 7 * (s - 1) + k); }
int32_t& isolated(int s, int k) { return QVSWRB.I(28 + 7 * (s - 1) + k); }
int32_t& absorbed(int s, int k) { return QVSWRB.I(42 + 7 * (s - 1) + k); }
int32_t& remaining(int s) { return QVSWRB.I(56 + s); }
int32_t& order(int s, int m) { return QVSWRB.I(58 + 7 * (s - 1) + m); }

float value(int a, int s, int k) { return QVSWVA.R(at(a, s, k)); }
int kind(int s, int k) { return QVSWVA.I(at(kKind, s, k)); }
// The clamp keeps every loop over clusters inside the seven slots per side, whatever count the
// record holds.
int count(int s) { return std::clamp(QVSWVA.I(s == 1 ? kNRight : kNLeft), 0, 7); }

// The side's cluster numbers in decreasing order of their rebuilt energy.
void sort_side(int s) {
  int idx[7];
  const int n = count(s);
  std::iota(idx, idx + n, 1);
  // Equal energies keep their cluster order. Dropped clusters have been set to 0 and fall behind
  // those with positive energy, so the first remaining(s) entries are the live ones.
  std::stable_sort(idx, idx + n, [&](int a, int b) { return eb(s, a) > eb(s, b); });
  for (int m = 1; m <= 7; ++m) order(s, m) = m <= n ? idx[m - 1] : 0;
}

bool is_isolated(int s, int k, float p0) {
  const float e = value(kEnergy, s, k), v17 = value(kPartial17, s, k), v18 = value(kPartial18, s, k);
  const float po = value(kPeakOdd, s, k), pe = value(kPeakEven, s, k), so = value(kSumOdd, s, k), se = value(kSumEven, s, k);
  // The product comes first on purpose: it fails when v18 or either sum is zero, so the divisions
  // after it are not reached with a zero divisor.
  return e * v18 * std::min(se, so) > 0.1f && kind(s, k) == 1 && v17 / v18 < 0.1f && std::min(pe, po) > p0 &&
         std::min(pe / se, po / so) > 0.35f;
}
}  // namespace

void RSWRBD() {
  for (int w = 1; w <= 72; ++w) QVSWRB.I(w) = 0;
  // From run 7000 the peak threshold grows with the beam energy: 0.25 at 45.5 and 0.5 at 91.
  const float p0 = QVSWVA.I(kRun) < 7000 ? 0.25f : QVSWVA.R(kEbeam) * 0.25f / 45.5f;
  for (int s = 1; s <= 2; ++s) {
    const int n = count(s);
    remaining(s) = n;
    bool all = true;
    for (int k = 1; k <= n; ++k) {
      eb(s, k) = value(kEnergy, s, k);
      if (kind(s, k) == 1) es(s, k) = value(kPartial18, s, k);
      isolated(s, k) = is_isolated(s, k, p0);
      all = all && isolated(s, k);
    }
    if (n >= 2 && !all)
      for (int i = n; i >= 2; --i) {
        int best = 0;
        float dist = 0;
        for (int j = 1; j < i; ++j) {
          if (isolated(s, i) && isolated(s, j)) continue;
          // The remainder handles the turn at 2 pi: azimuths 6.2 and 0.05 differ by about 0.13 and
          // remain eligible.
          if (std::abs(std::remainder(value(kPhi, s, i) - value(kPhi, s, j), 2 * kPi)) >= 0.19635) continue;
          const float d = std::abs(value(kRadius, s, i) - value(kRadius, s, j));
          if (best == 0 || d < dist) best = j, dist = d;
        }
        const float r = value(kRadius, s, i);
        // The nearest partner in radius must be within 3 cm, except when cluster i lies between
        // 9.5 and 10.25 cm, where any distance is accepted.
        if (best == 0 || !(dist < 3.0f || (r > 9.5f && r < 10.25f))) continue;
        eb(s, best) += eb(s, i);
        if (kind(s, i) == 1) es(s, best) += std::min(value(kPartial17, s, i), value(kPartial18, s, i));
        absorbed(s, i) = 1;
        // The flag passes to the absorbing cluster, which can then no longer join another isolated
        // one.
        if (isolated(s, i)) isolated(s, best) = 1;
        --remaining(s);
        eb(s, i) = es(s, i) = 0;
      }
    if (remaining(s) > 0) sort_side(s);
  }
}

void RSWMRG() {
  const float inner = QVSWVA.I(kRun) < 7000 ? 6.7f : 8.45f, outer = 13.7f, beam = QVSWVA.R(kEbeam);
  for (int w = 1; w <= 20; ++w) QVSWMG.I(w) = 0;
  for (int w = 1; w <= 53; ++w) QVSWTR.I(w) = 0;
  // Has to come before the selection below, which works on the rebuilt energies, counts and order
  // it leaves in QVSWRB.
  RSWRBD();
  // Entries beyond a side's clusters stay 0.
  float r[2][7] = {}, phi[2][7] = {}, x[2][7], y[2][7];
  RSWBUC(QVSWVA, r[0], phi[0], r[1], phi[1]);
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 7; ++k) x[s][k] = r[s][k] * std::cos(phi[s][k]), y[s][k] = r[s][k] * std::sin(phi[s][k]);
  // Candidate c of side s: members the bits of c over j1, j2, j3.
  int mask[3] = {}, j[3][3] = {};
  bool valid[3][8] = {};
  for (int s = 1; s <= 2; ++s) {
    // A copy, because remaining(s) drops inside the loop while the order list must still be walked
    // to its old end.
    const int n = remaining(s);
    for (int m = 1; m <= n; ++m) {
      const int c = order(s, m);
      // The fiducial cut uses the radius from QVSWVA, not the one re-centred by RSWBUC.
      const float rad = value(kRadius, s, c);
      if (rad < inner || rad > outer || eb(s, c) < 2.0f) --remaining(s), eb(s, c) = es(s, c) = 0;
    }
    if (remaining(s) <= 0) continue;
    sort_side(s);
    const int left = remaining(s);
    // The mask is also the number of nonempty subsets: two clusters give candidates 1 to 3, three
    // or more give 1 to 7. Candidate 5, binary 101, joins the first and third in energy.
    mask[s] = left == 1 ? 1 : left == 2 ? 3 : 7;
    QVSWTR.I(s == 1 ? 50 : 52) = mask[s];
    for (int m = 0; m < 3; ++m) j[s][m] = order(s, m + 1);
    const int base = 21 * (s - 1);
    for (int c = 1; c <= mask[s]; ++c) {
      int mem[3], nm = 0;
      for (int b = 0; b < 3; ++b)
        if (c >> b & 1) mem[nm++] = j[s][b];
      auto near = [&](int a, int b) {
        return std::hypot(x[s - 1][a - 1] - x[s - 1][b - 1], y[s - 1][a - 1] - y[s - 1][b - 1]) < 2.0f;
      };
      // Only the first two members must lie within 2 cm of each other, but all members must be of
      // kind 1. The position is then weighted by es instead of the full energy.
      bool shower = nm >= 2 && near(mem[0], mem[1]);
      for (int m = 0; m < nm; ++m) shower = shower && kind(s, mem[m]) == 1;
      double f = 0, wx = 0, wy = 0, w = 0;
      for (int m = 0; m < nm; ++m) {
        const int k = mem[m];
        const double wk = shower ? es(s, k) : eb(s, k);
        f += eb(s, k), wx += wk * x[s - 1][k - 1], wy += wk * y[s - 1][k - 1], w += wk;
      }
      // Per side, QVSWTR holds seven energy fractions, seven radii and seven azimuths in 21 words,
      // so the radius of left candidate 5 is word 33.
      QVSWTR.R(base + c) = static_cast<float>(f / beam);
      if (nm == 1) {
        QVSWTR.R(base + 7 + c) = r[s - 1][mem[0] - 1], QVSWTR.R(base + 14 + c) = phi[s - 1][mem[0] - 1];
        // A candidate whose weights sum to zero has no position; it stays invalid and is left out
        // of the pairing.
        valid[s][c] = true;
      } else if (w != 0) {
        double a = std::atan2(wy / w, wx / w);
        if (a < 0) a += 2 * kPi;
        QVSWTR.R(base + 7 + c) = static_cast<float>(std::hypot(wx / w, wy / w));
        QVSWTR.R(base + 14 + c) = static_cast<float>(a);
        valid[s][c] = true;
      }
    }
  }
  // The chosen candidate c of side s into the merged record.
  auto choose = [&](int s, int c) {
    const int base = 21 * (s - 1);
    QVSWMG.R(s) = QVSWTR.R(base + c);
    QVSWTR.R(46 + 2 * (s - 1)) = QVSWTR.R(base + 7 + c), QVSWTR.R(47 + 2 * (s - 1)) = QVSWTR.R(base + 14 + c);
    QVSWTR.I(s == 1 ? 51 : 53) = c;
    bool first = true;
    for (int b = 0; b < 3; ++b)
      if (c >> b & 1) {
        const int k = j[s][b];
        QVSWMG.I(6 + 7 * (s - 1) + k) = 1;
        // The lowest set bit is the most energetic member, and its radius and azimuth are stored
        // as they stand in QVSWVA, before re-centring.
        if (first) QVSWMG.R(2 + s) = value(kRadius, s, k), QVSWMG.R(4 + s) = value(kPhi, s, k), first = false;
      }
  };
  // With one side empty there is nothing to balance, so the other side's most energetic cluster is
  // taken alone and words 43 to 45 stay 0.
  if (mask[1] == 0 || mask[2] == 0) {
    for (int s = 1; s <= 2; ++s)
      if (mask[s] != 0) choose(s, 1);
    return;
  }
  float amin = 999999, aother = 999999;
  int ca = 0, cb = 0;
  for (int a = 1; a <= mask[1]; ++a)
    for (int b = 1; b <= mask[2]; ++b) {
      const float fr = QVSWTR.R(a), fl = QVSWTR.R(21 + b);
      if (!valid[1][a] || !valid[2][b] || fr + fl <= 0) continue;
      const float rr = QVSWTR.R(7 + a), pr = QVSWTR.R(14 + a), rl = QVSWTR.R(28 + b), pl = QVSWTR.R(35 + b);
      // The size of the energy-weighted sum of the two position vectors, per unit of total energy.
      // Equal fractions at opposite azimuths give 0 for equal radii, and 0.1 cm for radii 10 and
      // 10.2.
      const float imb = std::hypot(fr * rr * std::cos(pr) + fl * rl * std::cos(pl), fr * rr * std::sin(pr) + fl * rl * std::sin(pl)) /
                        (fr + fl);
      // Word 43 keeps the imbalance of the two leading clusters alone; aother is the best of the
      // remaining pairs, and stays 999999 if there are none.
      if (a == 1 && b == 1) QVSWTR.R(43) = imb;
      else aother = std::min(aother, imb);
      // The strict comparison lets the first pair found win a tie, which favours the lower
      // candidate number on the right.
      if (imb < amin) amin = imb, ca = a, cb = b;
    }
  QVSWTR.R(44) = amin, QVSWTR.R(45) = aother;
  // No usable pair was found, so QVSWMG keeps the zeros set at the start.
  if (ca == 0) return;
  choose(1, ca);
  choose(2, cb);
}
