// The four-jet relative-likelihood selection: the preselection of the
// four-jet likelihoods, seven variables decorrelated by the matrix of
// /WWRMAT/, and the relative likelihood of signal against background
// from one-dimensional reference histograms of the transformed values.
#include <cmath>
#include <string>

#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/ww4q.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWRL4Q(int& isel, float& xlik, int& ierr) {
  isel = 0, ierr = 0, xlik = -1.0f;
  WWRLVR.R(151) = -1.0f;
  ww4q::count_call();
  WWQCUT("SAVE", ierr);
  WWQCUT("QQQQ", ierr);
  const int mode = WWTRKS.I(wwt::kMode);
  WWSLCT();
  WWTRKS.I(wwt::kMode) = 1111;
  const ww4q::Presel p = ww4q::preselect("WWRL4Q", "Error in WWJET -- event not selected ");
  if (p.passed) {
    for (int k = 1; k <= 50; ++k) WWRLVR.I(k) = 0;
    WWRLVR.R(152) = WWRLVR.R(153) = 1.0f;
    ww4q::check_nominal("WWRL4Q", p.sqs);
    float x[30] = {};
    ww4q::likelihood_variables(p, true, x);
    static const int kUsed[7] = {6, 7, 13, 20, 21, 26, 28};
    for (int k : kUsed) {
      WWRLVR.I(k) = 1;
      WWRLVR.R(50 + k) = x[k - 1];
    }
    for (int m = 1; m <= 7; ++m) {
      float y = 0;
      for (int n = 1; n <= 7; ++n) y += WWRMAT.R(2 + 7 * (m - 1) + n) * x[kUsed[n - 1] - 1];
      WWRLVR.R(100 + kUsed[m - 1]) = y;
    }
    std::string here;
    HCDIR(here, "R");
    std::string name = WWCHLH[5];
    const size_t e = name.find_last_not_of(' ');
    name = e == std::string::npos ? "" : name.substr(0, e + 1);
    HCDIR("//PAWC/WW/" + name, " ");
    for (int m = 1; m <= 7; ++m) {
      const float y = WWRLVR.R(100 + kUsed[m - 1]);
      const float hs = HX(9100 + m, y), hb = HX(9200 + m, y);
      if (hs + hb > 0) {
        WWRLVR.R(152) *= hs / (hs + hb);
        WWRLVR.R(153) *= hb / (hs + hb);
      }
    }
    const float s = WWRLVR.R(152) * WWRMAT.R(1), b = WWRLVR.R(153) * WWRMAT.R(2);
    // A zero denominator, or weights from an empty normalisation channel,
    // give no number.
    const float l = s / (b + s);
    if (b + s != 0 && std::isfinite(l)) {
      WWRLVR.R(151) = l;
      xlik = l;
      if (l >= 0) isel = 1;
    }
    HCDIR(here, " ");
  }
  WWTRKS.I(wwt::kMode) = mode;
  WWQCUT("RESTORE", ierr);
}
