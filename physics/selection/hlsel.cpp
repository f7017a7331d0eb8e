// Heavy-lepton and high-multiplicity Higgs selections.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/qg.hpp"
#include "physics/selection/hlpack.hpp"
#include "physics/selection/selections.hpp"
#include "fortran/job_state.hpp"

namespace {
// True until the first RHLSEL call, which then sets the cuts, books and prints.
bool g_first = true;
}  // namespace

void hlsel::reset() { g_first = true; }
// Registers the reset with the job state, so that the first-call work can be done again.
XTAVO_JOB_RESET(hlsel::reset, kProcessor)

void RHLSET() {
  // The two helpers differ in the type of the address they pass, which must match how the array is
  // read later. Arrays are booked from base + 1, since element i sits at base + i.
  auto i = [](const char* b, const char* q, int w, int n) { QGBOOK(b, q, &HLODCM.I(w), n); };
  auto r = [](const char* b, const char* q, int w, int n) { QGBOOK(b, q, &HLODCM.R(w), n); };
  i("GNRL", "NCTR", hl::kNctr, 1);
  i("GNRL", "NECA", hl::kNeca, 1);
  r("GNRL", "EBEA", hl::kEbea, 1);
  r("CTRK", "PX", hl::kPx + 1, hl::kMax);
  r("CTRK", "PY", hl::kPy + 1, hl::kMax);
  r("CTRK", "PZ", hl::kPz + 1, hl::kMax);
  r("CTRK", "D0", hl::kD0 + 1, hl::kMax);
  r("CTRK", "Z0", hl::kZ0 + 1, hl::kMax);
  i("CTRK", "NHCJ", hl::kNhcj + 1, hl::kMax);
  r("CTRK", "Q", hl::kQ + 1, hl::kMax);
  r("CTRK", "PHI0", hl::kPhi0 + 1, hl::kMax);
  r("CTRK", "PHEC", hl::kPhec + 1, hl::kMax);
  r("CTRK", "THEC", hl::kThec + 1, hl::kMax);
  r("ECAL", "E", hl::kE + 1, hl::kMax);
  r("ECAL", "THET", hl::kThet + 1, hl::kMax);
  r("ECAL", "PHI", hl::kPhi + 1, hl::kMax);
  i("ECAL", "SOUR", hl::kSour + 1, hl::kMax);
  r("ECAL", "FRMX", hl::kFrmx + 1, hl::kMax);
}

namespace {

struct Vec {
  float x = 0, y = 0, z = 0;
  float dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
  float mag() const { return std::sqrt(dot(*this)); }
};
Vec track(int i) { return {HLODCM.R(hl::kPx + i), HLODCM.R(hl::kPy + i), HLODCM.R(hl::kPz + i)}; }
Vec cluster(int k) { return {HLODCM.R(hl::kCx + k), HLODCM.R(hl::kCy + k), HLODCM.R(hl::kCz + k)}; }
// A zero-length vector gives 0, which isolated() counts in the backward hemisphere.
float cosine(const Vec& a, const Vec& b) {
  const float m = a.mag() * b.mag();
  return m > 0 ? a.dot(b) / m : 0.0f;
}

// An isolated energetic track i, not balanced like a lepton pair.
bool isolated(int i, float c0) {
  // Three tests in turn: little charged momentum in the cone, little foreign cluster energy in it,
  // and finally an event that is either acollinear or heavy enough in transverse mass. RHL4VC must
  // have filled P4VEC for the last one.
  const Vec ti = track(i);
  const int ntk = HLODCM.I(hl::kTracks);
  float sp = 0;
  struct Hemi {
    float px = 0, py = 0, et = 0;
  } hemi[2];
  for (int j = 1; j <= ntk; ++j) {
    if (HLODCM.I(hl::kClass + j) < 1) continue;
    const float cij = cosine(ti, track(j)), pj = HLODCM.R(hl::kP + j);
    if (cij > c0 && j != i) sp += pj;
    // Hemispheres are split by the plane across track i; the track itself has cosine 1 and falls
    // in the first.
    Hemi& h = hemi[cij > 0 ? 0 : 1];
    const float w = pj > 46 ? 46 / pj : 1.0f;
    h.px += w * HLODCM.R(hl::kPx + j);
    h.py += w * HLODCM.R(hl::kPy + j);
    h.et += std::sqrt(std::pow(w * HLODCM.R(hl::kPt + j), 2.0f) + 0.019488158f);
  }
  if (!(sp <= HLCUTS.R(23))) return false;
  float mt = 0;
  // Keeps the larger transverse mass of the two. SQRTCK absorbs a difference that rounding made
  // slightly negative.
  for (const Hemi& h : hemi) mt = std::max(mt, SQRTCK(h.et * h.et - h.px * h.px - h.py * h.py));
  float econe = 0;
  for (int k = 1; k <= HLODCM.I(hl::kClusters); ++k)
    if (HLODCM.I(hl::kGood + k) && cosine(cluster(k), ti) >= c0) econe += HLODCM.R(hl::kE + k);
  // The track's own cluster does not count against it. The association must be at least 1, as
  // RHLSEL ensures: 0 would read word 14005, the last of the kThec array.
  if (!(econe - HLODCM.R(hl::kE + HLODCM.I(hl::kAssoc + i)) < HLCUTS.R(24))) return false;
  Vec p1, p2;
  for (int v = 0; v < std::min(P4VEC.I(1), 200); ++v) {
    const Vec q{P4VEC.R(6 + 4 * v), P4VEC.R(7 + 4 * v), P4VEC.R(8 + 4 * v)};
    Vec& s = q.dot(ti) > 0 ? p1 : p2;
    s.x += q.x, s.y += q.y, s.z += q.z;
  }
  const float m = p1.mag() * p2.mag();
  // Zero for back-to-back sums. If one side is empty the angle is set to pi, as there is nothing
  // to balance the track.
  const float acol = m == 0 ? selection::kPi : ACOSCK(-p1.dot(p2) / m);
  return acol >= HLCUTS.R(26) || mt >= HLCUTS.R(27);
}

}  // namespace

void RHLSEL(int& hlpt, int& hlis, int& hlcm) {
  if (g_first) {
    g_first = false;
    // RHLINI comes first because RHLPRT prints the values it sets, and RHLSET must have booked
    // before RHLFIL below.
    RHLINI();
    RHLSET();
    RHLPRT();
  }
  RHLFIL();
  // Runs ahead of the early returns, so hlcm is set even for events that fail the track
  // requirement.
  RHLCLS(hlcm);
  hlpt = hlis = 0;
  const int ntk = HLODCM.I(hl::kTracks);
  const float pmin = std::min(HLCUTS.R(20), HLCUTS.R(21));
  int ng = 0, nt = 0, nc = 0;
  for (int i = 1; i <= ntk; ++i) {
    const int cls = HLODCM.I(hl::kClass + i);
    if (cls < 1) continue;
    ++ng;
    if (cls == 2) ++nt;
    if (HLODCM.R(hl::kP + i) > pmin) ++nc;
  }
  // At the start values this asks for two good tracks, one of them tight; otherwise hlpt and hlis
  // stay 0.
  if (ng < HLCUTS.I(4) || nt == 0) return;
  RHLASS();
  RHL4VC();
  const float ev = P4VEC.R(5);
  // The transverse momentum needed grows with the visible energy: at the start values 50 needs 7 +
  // 0.17 * 50 = 15.5.
  hlpt = ev >= HLCUTS.R(16) && ev <= HLCUTS.R(17) &&
         std::hypot(P4VEC.R(2), P4VEC.R(3)) >= HLCUTS.R(19) * ev + HLCUTS.R(18);
  if (nc < 2) return;
  const float c0 = std::cos(HLCUTS.R(22));
  for (int i = 1; i <= ntk && !hlis; ++i) {
    const int k = HLODCM.I(hl::kAssoc + i);
    const float p = HLODCM.R(hl::kP + i);
    // The test on k precedes the read of its energy, and isolated() relies on it too.
    if (HLODCM.I(hl::kClass + i) < 1 || k < 1 || HLODCM.R(hl::kE + k) < 0.1f || p < HLCUTS.R(20) ||
        !(std::fabs(HLODCM.R(hl::kPz + i) / p) <= HLCUTS.R(25)))
      continue;
    hlis = isolated(i, c0);
  }
}

// Flags events with at least five tracks that pass the cuts and have enough hits for their polar
// angle.
void RHSEL(int& higs) {
  higs = 0;
  const auto& ci = QGCIPA;
  const auto& cr = QGCRPA;
  int n = 0;
  qg::Blk b;
  for (int k = 1, nb = qg::count(qg::kCTRK); k <= nb; ++k) {
    if (!b.fetch(qg::kCTRK, k) || b.ni <= 0) continue;
    const float pt = selection::pt(b), pz = b.R(cr.JCPZ);
    const float cth = std::fabs(pz) / std::sqrt(pt * pt + pz * pz);
    if (!(std::fabs(b.R(cr.JCD0)) <= 2.5f && std::fabs(b.R(cr.JCZ0)) <= 50 && pt >= 0.1f && cth <= 0.966f)) continue;
    const float t = std::fabs(std::tan(std::acos(cth)));
    int need = 79;
    if (t <= 1) {
      // Steep tracks need about half of m hits, but at least 20. For t = 0.5, m is 60 and need 30;
      // for t = 0.3, m is 22 and need 20; for t = 1, m is 177, above 159, and need stays 79.
      const int m = int((155.2f * t - 25) / (1 - 0.2679f * t) - 0.5f);
      need = m > 159 ? 79 : std::max(20, m / 2);
    }
    if (b.I(ci.JCNHCJ) >= need) ++n;
  }
  higs = n > 4;
}
