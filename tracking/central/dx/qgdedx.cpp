// The expected jet-chamber dE/dx of the selected parameter set, and the
// particle weights of a measured dE/dx: FAST from its error alone, FULL with
// the momentum fitted within its error.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dst/dst.hpp"
#include "tracking/central/dx/qgdx.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/central/dx/detail/expectations.hpp"
#include "tracking/central/dx/dx.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

// The hypotheses p, K, pi, mu, e (GeV), all of charge 1.
constexpr float kMass[5] = {0.9382796f, 0.493667f, 0.1395685f, 0.105658f, 0.000511f};

float expected(float p, float mass) {
  return QGDXTH(p, mass, 1.0f, CRO.I(cro::kRun), CRO.I(cro::kExperiment), DXMEAS.R(9));
}

// The signed weight of a chi-square of one degree of freedom.
float weight(float chi2, float d) {
  const float w = PROB(chi2, 1);
  return d < 0 || (d == 0 && std::signbit(d)) ? -w : w;
}

}  // namespace

namespace qgdx {

bool parameters_selected(const char* routine) {
  if (DXDAT.I(1) == 0) QGDXSX();
  const auto valid = [] { return DXPAR.I(dxp::kExpSet) >= 1 && DXPAR.I(dxp::kExpSet) <= 50; };
  if (!valid()) {
    int ierr = 0;
    QGDXDT(ierr);
  }
  if (valid() && DXDAT.I(1) != 0) return true;
  REPORT(routine, 1, Severity::error, "missing dE/dx parameters");
  return false;
}

}  // namespace qgdx

float QGDEDX(float p, float mass, float charge) {
  if (DXFFRD.I(dx::kWeights) == 0) {
    if (!qgdx::parameters_selected("QGDEDX")) return 0.0f;
    return qgdx::expectation_of_set(DXPAR.I(dxp::kExpSet), p, mass, charge);
  }
  return CJDEDX(p, mass, charge);
}

float qgdx::expectation_of_set(int set, float p, float mass, float charge) {
  if (DXDAT.I(1) == 0) QGDXSX();
  if (set < 1 || set > 50) return 0.0f;
  for (int k = 1; k <= 7; ++k) CJDX.R(k) = DXDAT.R(50 * (k - 1) + set);
  CJDX.R(5) *= 0.25f;
  return CJDEDX(p, mass, charge);
}

void QGDXW1(float dedx, float sigma, float p, float w[5]) {
  std::fill(w, w + 5, 0.0f);
  if (dedx <= 1e-6f || sigma <= 1e-6f || !(dedx == dedx && sigma == sigma)) return;
  for (int i = 0; i < 5; ++i) {
    const float e = expected(p, kMass[i]);
    DXMEAS.R(7) = e;
    const float s = e * sigma / dedx;
    DXMEAS.R(8) = s;
    const float d = dedx - e;
    w[i] = s > 0 ? weight((d / s) * (d / s), d) : 0.0f;
  }
}

namespace {

// The chi-square of QGDXC2 at momentum x with the expectation e there.
float chi2_at(float x, float e) {
  const float p = DXMEAS.R(1), sp = DXMEAS.R(2), dedx = DXMEAS.R(3), sdedx = DXMEAS.R(4);
  DXMEAS.R(7) = e;
  DXMEAS.R(8) = sdedx * e / dedx;
  const float ep = x * sp / p, ee = sdedx * e / dedx;
  if (ep == 0 || ee == 0) return 1e30f;
  const float a = (p - x) / ep, b = (dedx - e) / ee;
  return a * a + b * b;
}

}  // namespace

float QGDXC2(float x) {
  return chi2_at(x, QGDXTH(x, DXMEAS.R(5), DXMEAS.R(6), CRO.I(cro::kRun), CRO.I(cro::kExperiment), DXMEAS.R(9)));
}

namespace {

// The FULL weights of the tracks already weighted in this event: the DST
// update runs once for every build of the energy flow, each time on the
// same tracks with the same tables. One entry per measured track; the
// words the fit leaves in /DXMEAS/ and /CJDX/ are kept with its weights.
struct W2Entry {
  float in[5];  // dE/dx, its error, p, its error, cos theta
  float w[5];
  float meas[8];
  float cjdx[7];
};

struct W2Memo {
  int32_t key[8] = {};
  std::vector<int32_t> tables;  // /DXDAT/ and /DXPAR/ when the entries were made
  bool valid = false;
  std::vector<W2Entry> entries;
};

constexpr size_t kDxdatWords = 2127, kDxparWords = 430;

bool same_tables(const std::vector<int32_t>& t) {
  return t.size() == kDxdatWords + kDxparWords &&
         std::memcmp(t.data(), &DXDAT.I(1), kDxdatWords * sizeof(int32_t)) == 0 &&
         std::memcmp(t.data() + kDxdatWords, &DXPAR.I(dxp::kInit), kDxparWords * sizeof(int32_t)) == 0;
}

W2Memo& w2_memo() {
  static W2Memo m;
  return m;
}

// The event and the table selection the weights depend on; false when a
// weight would take another road (the DX constants, missing tables, an
// unknown period), which is then computed every time.
bool w2_key(int32_t* key) {
  if (DXFFRD.I(dx::kWeights) != 0 || DXDAT.I(1) == 0 || DXPAR.I(dxp::kExpSet) < 1 || DXPAR.I(dxp::kExpSet) > 50)
    return false;
  const int run = CRO.I(cro::kRun), exp = CRO.I(cro::kExperiment);
  if (DXPAR.I(dxp::kVersion) >= 203 && exp <= 999 && DXPAR.I(dxp::kPeriod) >= 1) {
    const int n = QGDXPE(run);
    if (n < 1 || n > 100) return false;
  }
  const int32_t k[8] = {CRO.I(cro::kEventsRead), CRO.I(cro::kEvent),    run,       exp, DXPAR.I(dxp::kExpSet),
                        DXPAR.I(dxp::kVersion),  DXPAR.I(dxp::kPeriod), DXDAT.I(1)};
  std::memcpy(key, k, sizeof k);
  return true;
}

}  // namespace

void qgdx::forget_weights() { w2_memo() = {}; }

void QGDXW2(float dedx, float sigma, float p, float sigmap, float w[5]) {
  std::fill(w, w + 5, 0.0f);
  if (dedx <= 1e-6f || sigma <= 1e-6f || sigmap <= 1e-6f || !(dedx == dedx && sigma == sigma && sigmap == sigmap))
    return;
  W2Memo& memo = w2_memo();
  int32_t key[8];
  const bool keyed = w2_key(key);
  if (keyed && !(memo.valid && std::memcmp(key, memo.key, sizeof key) == 0 && same_tables(memo.tables))) {
    std::memcpy(memo.key, key, sizeof key);
    memo.tables.assign(&DXDAT.I(1), &DXDAT.I(1) + kDxdatWords);
    memo.tables.insert(memo.tables.end(), &DXPAR.I(dxp::kInit), &DXPAR.I(dxp::kInit) + kDxparWords);
    memo.valid = true;
    memo.entries.clear();
  }
  const float in[5] = {dedx, sigma, p, sigmap, DXMEAS.R(9)};
  if (keyed) {
    for (const W2Entry& e : memo.entries) {
      if (std::memcmp(e.in, in, sizeof in) != 0) continue;
      std::copy(e.w, e.w + 5, w);
      for (int k = 0; k < 8; ++k) DXMEAS.R(k + 1) = e.meas[k];
      for (int k = 0; k < 7; ++k) CJDX.R(k + 1) = e.cjdx[k];
      return;
    }
  }
  int calls = 0;  // the most function calls of one fit
  DXMEAS.R(1) = p;
  DXMEAS.R(2) = sigmap;
  DXMEAS.R(3) = dedx;
  DXMEAS.R(4) = sigma;
  // The fit asks for the same momentum more than once (the ends of its
  // range, steps below the float spacing, the best point at the end). An
  // expectation of the jet chamber's own constants, or of tables and a
  // period the key found in order, says nothing and depends on the momentum
  // alone within one hypothesis: a repeated one is taken again.
  const bool pure = keyed || DXFFRD.I(dx::kWeights) != 0;
  static dx::detail::Expectations seen;
  auto chi2 = [&](float t) {
    if (!pure) return QGDXC2(t);
    if (const float* e = seen.find(t)) return chi2_at(t, *e);
    const float c = QGDXC2(t);
    seen.add(t, DXMEAS.R(7));
    return c;
  };
  for (int i = 0; i < 5; ++i) {
    DXMEAS.R(5) = kMass[i];
    DXMEAS.R(6) = 1.0f;
    seen.clear();
    float x = p, y = 0, r = 0;
    int n = 0;
    MINVAR(x, y, r, 0.001f / (1 / std::fabs(p) + 1), 0.1f * p, 500, 0.75f * p, 1.25f * p, [&n, &chi2](float t, int) {
      ++n;
      return chi2(t);
    });
    calls = std::max(calls, n);
    chi2(x);  // the expectation at the fitted momentum
    const float e = DXMEAS.R(7);
    const float s = sigma * e / dedx;
    DXMEAS.R(8) = s;
    const float d = dedx - e, ep = x * sigmap / p;
    if (s <= 0 || ep == 0) continue;
    const float chi2 = (d / s) * (d / s) + ((x - p) / ep) * ((x - p) / ep);
    w[i] = weight(chi2, d);
  }
  // A fit that ran out of calls said so: such a track is weighted again.
  if (!keyed || calls >= 500) return;
  W2Entry e;
  std::copy(in, in + 5, e.in);
  std::copy(w, w + 5, e.w);
  for (int k = 0; k < 8; ++k) e.meas[k] = DXMEAS.R(k + 1);
  for (int k = 0; k < 7; ++k) e.cjdx[k] = CJDX.R(k + 1);
  memo.entries.push_back(e);
}
