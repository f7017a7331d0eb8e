// The cut-based four-jet selection: multiplicities, the hardest ECAL
// cluster against the radiative-return photon, visible energy and missing
// momentum, the Durham y34, the charged multiplicity of every jet and,
// optionally, a five-constraint fit of the four jets.
#include <algorithm>
#include <cmath>

#include "framework/framework.hpp"
#include "libs/evtype.hpp"
#include "physics/wpairs/ww4q.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

constexpr float kMz2 = 8317.439f;  // 91.2 GeV squared

bool passes_cuts(float sqs) {
  if (WWTRKS.I(wwt::kNct) < WW4QSE.I(1) || WWTRKS.I(wwt::kNec) < WW4QSE.I(2)) return false;
  if (WW4QSE.I(11) > 0 && REVTYP(16) == 0) return false;
  const float emax = ww4q::emax_ecal();
  float p[5] = {0, 0, 0, 0, 0};
  int status = 0;
  WWGCE(2, 0, p, status);
  const float s = sqs * sqs;
  const float pvis = ww4q::pmag(p);
  if (emax > WW4QSE.R(3) * (s - kMz2) / (2.0f * sqs)) return false;
  if (p[3] / sqs < WW4QSE.R(4)) return false;
  if (pvis / sqs > WW4QSE.R(5)) return false;
  if (std::fabs(p[2]) / pvis > WW4QSE.R(8)) return false;  // 0/0 does not reject
  float y34 = 0, y2 = 0;
  WWJET(4, "D ", y34, y2, status);
  if (y34 < WW4QSE.R(6)) return false;
  const int njet = WWJETZ.I(4);
  int nmin = 99999;
  if (njet > 0) {
    int count[20];
    ww4q::jet_track_counts(njet, count);
    nmin = *std::min_element(count, count + std::min(njet, 20));
  }
  return nmin >= WW4QSE.I(7);
}

bool passes_fit() {
  float jets[20];
  for (int j = 1; j <= 4; ++j) {
    int status = 0;
    WWGCE(2, j, jets + 5 * (j - 1), status);
  }
  float par[12], err[144];
  ww4q::fit_input(jets, par, err);
  static const int32_t kAssign[3][4] = {{1, 1, 2, 2}, {1, 2, 1, 2}, {1, 2, 2, 1}};
  const float am[4] = {0, 0, 0, 0};
  int failed = 0;
  bool ok = false;
  for (const auto& a : kAssign) {
    const ww4q::Fit f = ww4q::fit(par, err, am, a, 5);
    if (f.ierr != 0) {
      ++failed;
      continue;
    }
    if (f.prob > WW4QSE.R(9) && f.wm > WW4QSE.R(10)) ok = true;
  }
  if (failed == 3)
    REPORT("WWCU4Q", 1, Severity::info, "Event not selected as WWFIT failed for all combinations");
  return ok;
}

}  // namespace

void WWCU4Q(int& isel, int& ierr) {
  const int t = ww4q::count_call();
  isel = 0, ierr = 0;
  int status = 0;
  WWQCUT("SAVE", status);
  WWQCUT(" ", status);
  const int mode = WWTRKS.I(wwt::kMode);
  WWSLCT();
  float sqs = ww4q::ecm();
  int run = 0, evt = 0;
  ww4q::gnrl_run_event(run, evt);
  if (run == 1801 && sqs > 174.0f) sqs = 174.0f;
  // Without a collision energy the fractions are no numbers: rejected.
  if (sqs > 0 && passes_cuts(sqs) && (WW4QSE.R(10) <= 0.0f || passes_fit())) {
    isel = 1;
    ww4q::count_selected(t);
  }
  WWQCUT("RESTORE", status);
  WWTRKS.I(wwt::kMode) = mode;
}
