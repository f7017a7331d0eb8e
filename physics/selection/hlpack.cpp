// The heavy-lepton package's routines the heavy-lepton selection calls. The
// cut set, the record filling, the close-mass flag and the checked square
// root and arc cosine are built; the track classes, the track-cluster
// association and the good-cluster flags answer what a test sets until the
// package's own selection is built.
#include "physics/selection/hlpack.hpp"

#include <algorithm>
#include <cmath>

#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/selection/selections.hpp"

namespace hlsel {
Answers& answers() {
  static Answers a;
  return a;
}
}  // namespace hlsel

namespace {
int entry(const std::vector<int>& v, int i, int dflt) { return i >= 1 && i <= int(v.size()) ? v[size_t(i - 1)] : dflt; }
}  // namespace

void RHLINI() {
  ++hlsel::answers().ini;
  HLCUTS.clear();
  HLCUTS.I(4) = 2;
  const float start[] = {7.0f, 70.0f, 7.0f, 0.17f, 5.0f, 2.0f, 0.524f, 1.0f, 4.0f, 0.9f, 0.25f, 2.0f};
  for (int k = 0; k < 12; ++k) HLCUTS.R(16 + k) = start[k];
  HLCONS.R(1) = selection::kPi;
  HLCONS.R(2) = 2 * selection::kPi;
  HLCONS.R(3) = 180.0f / selection::kPi;
}

void RHLPRT() {
  ++hlsel::answers().prt;
  RCLINE = " Cut parameters used for heavy lepton search:";
  RMAIL(0, 0);
}

void RHLFIL() {
  ++hlsel::answers().fil;
  QGFILL();
  auto limit = [](int n, const char* what, int code) {
    if (n <= hl::kMax) return n;
    REPORT("RHLFIL", code, Severity::warning,
           fortran::format(fortran::A(what), fortran::I(6, n), fortran::A(" (maximum allowed="), fortran::I(6, hl::kMax)));
    return hl::kMax;
  };
  const int nt = limit(HLODCM.I(hl::kNctr), "Too many charged tracks:", 1);
  const int nc = limit(HLODCM.I(hl::kNeca), "Too many ecal clusters:", 2);
  HLODCM.I(hl::kTracks) = std::max(nt, 0);
  HLODCM.I(hl::kClusters) = std::max(nc, 0);
  const auto& a = hlsel::answers();
  for (int i = 1; i <= HLODCM.I(hl::kTracks); ++i) {
    const float px = HLODCM.R(hl::kPx + i), py = HLODCM.R(hl::kPy + i), pz = HLODCM.R(hl::kPz + i);
    HLODCM.R(hl::kPt + i) = std::hypot(px, py);
    HLODCM.R(hl::kP + i) = std::sqrt(px * px + py * py + pz * pz);
    float z0 = HLODCM.R(hl::kZ0 + i);
    QGUNCZ(i, z0);
    HLODCM.R(hl::kZ0 + i) = z0;
    HLODCM.I(hl::kClass + i) = entry(a.classes, i, 0);
  }
  for (int k = 1; k <= HLODCM.I(hl::kClusters); ++k) {
    const float e = HLODCM.R(hl::kE + k), th = HLODCM.R(hl::kThet + k), ph = HLODCM.R(hl::kPhi + k);
    HLODCM.R(hl::kCx + k) = e * std::sin(th) * std::cos(ph);
    HLODCM.R(hl::kCy + k) = e * std::sin(th) * std::sin(ph);
    HLODCM.R(hl::kCz + k) = e * std::cos(th);
    HLODCM.I(hl::kGood + k) = entry(a.good_clusters, k, 1);
  }
}

void RHLCLS(int& flag) {
  ++hlsel::answers().cls;
  flag = 0;
  int good[3], n = 0;
  for (int i = 1; i <= HLODCM.I(hl::kTracks) && n < 3; ++i)
    if (HLODCM.I(hl::kClass + i) >= 1) good[n++] = i;
  if (n != 2) return;
  const int a = good[0], b = good[1];
  if (HLODCM.R(hl::kQ + a) * HLODCM.R(hl::kQ + b) >= 0) return;
  flag = std::fabs(selection::dphi(HLODCM.R(hl::kPhi0 + a), HLODCM.R(hl::kPhi0 + b)) - selection::kPi) <= 0.4f;
}

void RHLASS() {
  ++hlsel::answers().ass;
  for (int i = 1; i <= HLODCM.I(hl::kTracks); ++i) {
    const int k = entry(hlsel::answers().assoc, i, 0);
    HLODCM.I(hl::kAssoc + i) = k >= 1 && k <= HLODCM.I(hl::kClusters) ? k : 0;
  }
}

// The good tracks (energy their momentum) and the good clusters no track
// is associated with.
void RHL4VC() {
  ++hlsel::answers().vc;
  P4VEC.clear();
  int n = 0;
  auto add = [&](float px, float py, float pz, float e) {
    if (n == 200) {
      REPORT("RHL4VC", 1, Severity::warning,
             fortran::format(fortran::A("Too many 4-vectors found, maximum is"), fortran::I(6, 200)));
      ++n;
    }
    if (n > 200) return;
    const float v[4] = {px, py, pz, e};
    for (int c = 0; c < 4; ++c) {
      P4VEC.R(6 + 4 * n + c) = v[c];
      P4VEC.R(2 + c) += v[c];
    }
    P4VEC.I(1) = ++n;
  };
  std::vector<bool> taken(size_t(HLODCM.I(hl::kClusters)) + 1, false);
  for (int i = 1; i <= HLODCM.I(hl::kTracks); ++i) {
    if (HLODCM.I(hl::kClass + i) < 1) continue;
    add(HLODCM.R(hl::kPx + i), HLODCM.R(hl::kPy + i), HLODCM.R(hl::kPz + i), HLODCM.R(hl::kP + i));
    const int k = HLODCM.I(hl::kAssoc + i);
    if (k >= 1 && k <= HLODCM.I(hl::kClusters)) taken[size_t(k)] = true;
  }
  for (int k = 1; k <= HLODCM.I(hl::kClusters); ++k)
    if (HLODCM.I(hl::kGood + k) && !taken[size_t(k)])
      add(HLODCM.R(hl::kCx + k), HLODCM.R(hl::kCy + k), HLODCM.R(hl::kCz + k), HLODCM.R(hl::kE + k));
}

float SQRTCK(float x) {
  if (x >= 0) return std::sqrt(x);
  if (x < -0.01f)
    REPORT("SQRTCK", 1, Severity::warning,
           fortran::format(fortran::A("SQRT function called with argument="), fortran::E(14, 6, x)));
  return 0.0f;
}

float ACOSCK(float x) {
  if (std::fabs(x) > 1.001f)
    REPORT("ACOSCK", 1, Severity::warning,
           fortran::format(fortran::A("ACOS function called with argument="), fortran::E(14, 6, x)));
  return std::acos(std::clamp(x, -1.0f, 1.0f));
}
