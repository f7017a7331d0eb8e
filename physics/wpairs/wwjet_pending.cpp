// Stand-in for the jets of the selected objects (WWJET) until the W-pair
// jet finding arrives: the cluster schemes through the ZOZOZ kernel (no cone
// jets), the jets into /WWJETZ/ and the jet numbers into /WWTRKS/.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/zozoz.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {
int scheme(std::string o) {
  o.resize(std::min<size_t>(o.size(), 4));
  for (char& c : o) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (o.find("E0") != std::string::npos) return 1;
  if (o.find("P0") != std::string::npos) return 3;
  if (o.find('P') != std::string::npos) return 2;
  if (o.find('E') != std::string::npos) return 4;
  if (o.find("KT") != std::string::npos || o.find('D') != std::string::npos) return 5;
  if (o.find('G') != std::string::npos) return 6;
  return 0;
}
}  // namespace

void WWJET(int NJREQ, const std::string& CHOPT, float& YCUT, float& Y2, int& IERR) {
  IERR = 1;
  int code = scheme(CHOPT);
  if (code == 0) {
    REPORT("WWJET", 1, Severity::warning, "Unknown jet finding algorithm " + CHOPT);
    WWJETZ.I(4) = 0;
    return;
  }
  qg::Blk g;
  g.fetch("GNRL", 1);
  WWJETZ.I(1) = g.I(QGGIPA.JGIRUN), WWJETZ.I(2) = g.I(QGGIPA.JGIEVT), WWJETZ.I(3) = code;
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  int n = 0, ierr = 0;
  std::string up = CHOPT;
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  WWGET(up.find("MT") != std::string::npos ? "MT" : "WW", n, p, idst, ijet, ierr);
  if (n == 0 || ierr != 0 || n > zozoz::kMaxParticles) {
    REPORT("WWJET", 11, Severity::warning, "No particles (or WWGET error) so no jets can be found!");
    WWJETZ.I(4) = 0;
    return;
  }
  int e = 0;
  YKERN(code, n, 5, p, e);
  if (e != 0) REPORT("WWJET", 21, Severity::warning, fortran::format(" Error in YKERN", fortran::I(4, e)));
  int njet = 0;
  if (NJREQ == 0) {
    YNJET(YCUT, njet, e);
    if (e != 0) {
      REPORT("WWJET", 22, Severity::warning, fortran::format(" Error in YNJET", fortran::I(4, e)));
      WWJETZ.I(4) = 0;
      return;
    }
    njet = std::max(njet, 1);
  } else {
    njet = NJREQ;
    YYJET(njet, Y2, YCUT, e);
    if (e != 0) {
      REPORT("WWJET", 23, Severity::warning, fortran::format(" Error in YYJET", fortran::I(4, e)));
      WWJETZ.I(4) = 0;
      return;
    }
  }
  static float axes[200];
  static int iasso[zozoz::kMaxParticles];
  YASSO(njet, axes, iasso, e);
  if (e != 0) {
    REPORT("WWJET", 24, Severity::warning, fortran::format(" Error in YASSO", fortran::I(4, e)));
    WWJETZ.I(4) = 0;
    return;
  }
  WWJETZ.I(4) = njet;
  for (int j = 1; j <= njet; ++j) {
    const float* a = axes + 10 * (j - 1);
    for (int k = 0; k < 4; ++k) WWJETZ.R(5 * j + k) = a[k];
    const float m2 = a[3] * a[3] - a[0] * a[0] - a[1] * a[1] - a[2] * a[2];
    WWJETZ.R(5 * j + 4) = m2 < 0 ? -std::sqrt(-m2) : std::sqrt(m2);
  }
  // The jet numbers, in the order the object accessor returns the objects.
  for (int w = wwt::kCtJet + 1; w <= wwt::kSwJet + wwt::kMaxFwd; ++w) WWTRKS.I(w) = 0;
  const int mode = WWTRKS.I(wwt::kMode);
  auto digit = [&](int d) {
    int v = mode;
    for (int i = 1; i < d; ++i) v /= 10;
    return v % 10;
  };
  int k = 0;
  const bool no_leptons = digit(5) == 1;
  auto walk = [&](const char* kind, int count, int pbase, int jbase, int fbase, int from = 1) {
    for (int i = from; i <= count && k < n; ++i) {
      if (WWTRKS.I(fbase + i) == 0 || WWTRKS.R(pbase + 5 * i + 3) <= 0) continue;
      if (no_leptons && kind && WWILEP(kind, i) != 0) continue;
      WWTRKS.I(jbase + i) = iasso[k++];
    }
  };
  if (digit(1) == 1) walk("CTRK", WWTRKS.I(wwt::kNct), wwt::kCtP, wwt::kCtJet, wwt::kCtFlag);
  if (digit(2) == 1) walk("ECAL", WWTRKS.I(wwt::kNecFree), wwt::kEcP, wwt::kEcJet, wwt::kEcFlag);
  if (digit(3) == 1)
    walk("ECAL", WWTRKS.I(wwt::kNec), wwt::kEcP, wwt::kEcJet, wwt::kEcFlag, WWTRKS.I(wwt::kNecFree) + 1);
  if (digit(4) == 1) walk("HCAL", WWTRKS.I(wwt::kNhc), wwt::kHcP, wwt::kHcJet, wwt::kHcFlag);
  if (digit(6) == 1) walk(nullptr, WWTRKS.I(wwt::kNgc), wwt::kGcP, wwt::kGcJet, wwt::kGcFlag);
  if (digit(7) == 1) walk(nullptr, WWTRKS.I(wwt::kNfd), wwt::kFdP, wwt::kFdJet, wwt::kFdFlag);
  if (digit(8) == 1) walk(nullptr, WWTRKS.I(wwt::kNsw), wwt::kSwP, wwt::kSwJet, wwt::kSwFlag);
  IERR = 0;
}
