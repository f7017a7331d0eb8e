// Stand-in for the W-pair jet finder until it is built: the cluster
// schemes of the ZOZOZ kernel, to a resolution or to a number of jets, on
// the objects of the object-mode word (no cone finder, no MT energies).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/zozoz.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWJET(int njreq, const std::string& chopt, float& ycut, float& y2, int& ierr) {
  ierr = 1;
  std::string o = chopt.substr(0, std::min<size_t>(4, chopt.size()));
  for (char& c : o) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto has = [&](const char* s) { return o.find(s) != std::string::npos; };
  int code = 0;
  if (has("E0")) code = 1;
  else if (has("P0")) code = 3;
  else if (has("P")) code = 2;
  else if (has("E")) code = 4;
  else if (has("KT") || has("D")) code = 5;
  else if (has("G")) code = 6;
  if (code == 0 || has("MT")) {
    REPORT("WWJET", 1, Severity::warning, "Unknown jet finding algorithm " + chopt);
    WWJETZ.I(4) = 0;
    return;
  }
  qg::Blk g;
  g.fetch("GNRL", 1);
  WWJETZ.I(1) = g.I(QGGIPA.JGIRUN), WWJETZ.I(2) = g.I(QGGIPA.JGIEVT), WWJETZ.I(3) = code;
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  int nobj = 0, status = 0;
  WWGET("WW", nobj, p, idst, ijet, status);
  if (nobj <= 0 || status != 0) {
    REPORT("WWJET", 11, Severity::warning, "No particles (or WWGET error) so no jets can be found!");
    WWJETZ.I(4) = 0;
    return;
  }
  nobj = std::min(nobj, zozoz::kMaxParticles);
  int e = 0, nt = nobj;
  YKERN(code, nt, 5, p, e);
  if (e != 0) REPORT("WWJET", 21, Severity::warning, fortran::format(" Error in YKERN", fortran::I(4, e)));
  int njet = 0;
  if (njreq <= 0) {
    YNJET(ycut, njet, e);
    if (e != 0) {
      REPORT("WWJET", 22, Severity::warning, fortran::format(" Error in YNJET", fortran::I(4, e)));
      WWJETZ.I(4) = 0;
      return;
    }
    njet = std::max(njet, 1);
  } else {
    njet = njreq;
    YYJET(njet, y2, ycut, e);
    if (e != 0) {
      REPORT("WWJET", 23, Severity::warning, fortran::format(fortran::I(4, e)));
      WWJETZ.I(4) = 0;
      return;
    }
  }
  static float axes[200];
  static int iasso[zozoz::kMaxParticles];
  YASSO(njet, axes, iasso, e);
  if (e != 0 || njet > 20) {
    REPORT("WWJET", 24, Severity::warning, fortran::format(" Error in YASSO", fortran::I(4, e)));
    WWJETZ.I(4) = 0;
    return;
  }
  WWJETZ.I(4) = njet;
  for (int j = 1; j <= njet; ++j) {
    const float* a = axes + 10 * (j - 1);
    const double q = double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2], d = double(a[3]) * a[3] - q;
    for (int k = 0; k < 4; ++k) WWJETZ.R(5 * j + k) = a[k];
    WWJETZ.R(5 * j + 4) = float(d >= 0 ? std::sqrt(d) : -std::sqrt(-d));
  }
  for (int w = 3688; w <= 4217; ++w) WWTRKS.I(w) = 0;
  int k = 0;
  wwobj::walk(true, [&](const wwobj::Object& ob) {
    if (k < nobj) WWTRKS.I(ob.jet_word) = iasso[k];
    ++k;
  });
  ierr = 0;
}
