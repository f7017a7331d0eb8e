// The end-cap presampler: clusters near a track's calorimeter impact, and
// whether a direction lies in a live chamber for the run (16 azimuthal
// sectors per end cap, large chambers below |cos theta| 0.93, small ones
// above 0.92).
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/detail/state.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

using id::detail::Blk;
using id::detail::count;

namespace {

constexpr float kPi = 3.141593f, kTwoPi = 6.283186f;

// The chamber bit of a direction: left end cap (cos theta <= 0) 0-15, right 16-31.
int chamber_bit(float phi, float cost) {
  // Written as a negated comparison so that a NaN is caught too; converting it or a huge value to
  // int would be undefined.
  if (!(std::fabs(phi) < 100.0f)) phi = 0;  // a damaged azimuth
  // Sectors are pi/8 wide: phi = 1.0 gives 2.55, hence sector 3, bit 2 on the left and 18 on the
  // right. The clamp catches a phi just below two pi, which the rounded constant can push to 17.
  const int k = std::clamp(int(8 * phi / 3.14159f) + 1, 1, 16);
  return cost <= 0 ? k - 1 : k + 15;
}

// Run limits are inclusive and sectors count from 1 to 16 on each side.
struct DeadChambers {
  int first, last;
  const char* side;
  int sector;
  bool large, small;
};
// Ranges overlap and every matching row applies: run 1300 loses both LEFT 3 and RIGHT 14.
constexpr DeadChambers kDead[] = {
    {1032, 1417, "LEFT", 3, true, true},   {1273, 1417, "RIGHT", 14, true, true}, {1419, 2199, "RIGHT", 14, true, true},
    {1738, 2199, "LEFT", 9, true, false},  {1957, 2199, "RIGHT", 16, true, true}, {2317, 9998, "RIGHT", 13, false, true},
    {2323, 9998, "RIGHT", 7, false, true}, {2420, 9998, "RIGHT", 12, true, true}, {2442, 9998, "LEFT", 6, true, false},
    {2540, 9998, "LEFT", 3, false, true},
};

bool& mc_told() {
  static bool told = false;
  return told;
}

}  // namespace

namespace id::detail {
void reset_presampler() { mc_told() = false; }
XTAVO_JOB_RESET(reset_presampler, kProcessor)
}  // namespace id::detail

// Word 1 holds the large chambers and word 2 the small ones, a set bit meaning live.
void IDPEON() {
  IDPEBT.I(1) = IDPEBT.I(2) = int32_t(0xffffffffu);
}

// Only clears bits, so IDPEON has to come first. RIGHT 14 is bit 29. A side not starting with LEFT
// counts as right, a size not starting with LARGE as small.
void IDPEOF(const char* side, const char* size, int isect) {
  if (isect < 1 || isect > 16) return;
  const int bit = std::string(side).rfind("LEFT", 0) == 0 ? isect - 1 : isect + 15;
  const int word = std::string(size).rfind("LARGE", 0) == 0 ? 1 : 2;
  IDPEBT.I(word) = int32_t(uint32_t(IDPEBT.I(word)) & ~(1u << bit));
}

// Returns 0 for a live chamber and 2 otherwise. Between 0.92 and 0.93 both sizes cover the
// direction, and one live chamber is enough. Words 3 and 4 keep the bits that were tested.
void IDPEHT(float phi, float cost, int& iacc) {
  const uint32_t b = 1u << chamber_bit(phi, cost);
  const float c = std::fabs(cost);
  IDPEBT.I(3) = c < 0.93f ? int32_t(b) : 0;
  IDPEBT.I(4) = c > 0.92f ? int32_t(b) : 0;
  if (uint32_t(IDPEBT.I(3)) & uint32_t(IDPEBT.I(1))) iacc = 0;
  else if (uint32_t(IDPEBT.I(4)) & uint32_t(IDPEBT.I(2))) iacc = 0;
  else iacc = 2;
}

// Besides the 0 and 2 of IDPEHT, iacc is -10 without a GNRL block, -1 for Monte Carlo, 1 outside
// the |cos theta| range 0.824 to 0.944, 2 for an unknown type and 3 for a missing block. Four
// characters are read from ctyp, so it must hold that many.
void IDPEAC(const char* ctyp, int n, int& iacc) {
  iacc = -10;
  QGFUNS();
  Blk g;
  if (!g.fetch(qg::kGNRL, 1)) return;
  if (IDEXP() >= 1000) {
    if (!mc_told()) REPORT("IDPEON", 1, Severity::info, "PE FINE FOR MC EVENTS.");
    mc_told() = true;
    iacc = -1;
    return;
  }
  const std::string t(ctyp, 4);
  struct Kind {
    const char* name;
    int count_word, theta, phi;
  };
  const Kind kinds[] = {{"CTRK", QGGIPA.JGNCTR, QGCRPA.JCTHEC, QGCRPA.JCPHEC},
                        {"ECAL", QGGIPA.JGNECA, QGERPA.JETHET, QGERPA.JEPHI},
                        {"HCAL", QGGIPA.JGNHCA, QGHRPA.JHTHET, QGHRPA.JHPHI},
                        {"MUON", QGGIPA.JGNMUO, QGMRPA.JMMTHE, QGMRPA.JMPHI}};
  const Kind* k = nullptr;
  for (const Kind& x : kinds)
    if (t == x.name) k = &x;
  if (!k) {
    REPORT("IDPEON", 3, Severity::warning, "ITYP = " + t + "NEITHER `ECAL` nor `CTRK` nor `HCAL`.");
    iacc = 2;
    return;
  }
  Blk b;
  if (n < 1 || n > g.I(k->count_word) || !b.fetch(k->name, n)) {
    iacc = 3;
    return;
  }
  const float cost = std::cos(b.R(k->theta));
  if (std::fabs(cost) > 0.944f || std::fabs(cost) < 0.824f) {
    iacc = 1;
    return;
  }
  // Starting from all live at each call keeps the dead chambers of an earlier run from lingering.
  IDPEON();
  const int run = g.I(QGGIPA.JGIRUN);
  for (const DeadChambers& d : kDead)
    if (run >= d.first && run <= d.last) {
      if (d.large) IDPEOF(d.side, "LARGE", d.sector);
      if (d.small) IDPEOF(d.side, "SMALL", d.sector);
    }
  float phi = std::fmod(b.R(k->phi), kTwoPi);
  // A negative azimuth would otherwise be clamped into sector 1; -0.1 becomes 6.18 and lands in
  // sector 16.
  if (phi < 0) phi += kTwoPi;
  IDPEHT(phi, cost, iacc);
}

namespace id::detail {

// Averages the directions of the matching clusters as unit vectors weighted by multiplicity, which
// avoids the jump of phi at two pi. If the multiplicities sum to zero, nfound still counts the
// clusters but theta and phi stay 0.
void IDPEFD(int ictrk, int& nfound, float& theta, float& phi, float& mult) {
  nfound = 0;
  theta = phi = mult = 0.0f;
  const int n = count(qg::kPRES);
  if (n == 0) return;
  Blk t;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  const float th = t.R(QGCRPA.JCTHEC), ph = t.R(QGCRPA.JCPHEC);
  float v[3] = {0, 0, 0};
  const int room = std::max({QGPRPA.JPTHET, QGPRPA.JPPHI, QGPRPA.JPMULT});
  for (int k = 1; k <= n; ++k) {
    Head p;
    if (!p.fetch(qg::kPRES, k, 1, room)) continue;
    const float pt = p.R(QGPRPA.JPTHET), pp = p.R(QGPRPA.JPPHI);
    float dphi = std::fabs(ph - pp);
    // Takes the short way round: 0.02 against 6.27 differs by 6.25, folded to 0.033, and matches.
    if (dphi > kPi) dphi = kTwoPi - dphi;
    if (std::fabs(th - pt) > 0.018f || dphi > 0.06f) continue;
    const float m = p.R(QGPRPA.JPMULT);
    ++nfound;
    mult += m;
    v[0] += m * std::sin(pt) * std::cos(pp);
    v[1] += m * std::sin(pt) * std::sin(pp);
    v[2] += m * std::cos(pt);
  }
  if (nfound == 0 || mult == 0) return;
  for (float& x : v) x /= mult;
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Rounding can carry the ratio just past 1, where acos would give NaN.
  if (len > 0) theta = std::acos(std::fmax(-1.0f, std::fmin(1.0f, v[2] / len)));
  phi = std::atan2(v[1], v[0]);
  if (phi < 0) phi += kTwoPi;
}

}  // namespace id::detail
