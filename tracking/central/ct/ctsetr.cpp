// The CT run set-up: run options derived from the cards, and their printout.
#include <string>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"

namespace f = fortran;

namespace {

std::string text(int32_t w) { return f::hollerith_text(w); }

// Scans four detector names into four flags at /CTLUSE/ word `first`.
void scan(int from, int first) {
  for (int j = 0; j < 4; ++j) CTLUSE.I(first + j) = 0;
  for (int k = 0; k < 4; ++k) {
    const std::string t = text(CTDUSE.I(from + k));
    if (t.substr(0, 3) == "ALL") {
      for (int j = 0; j < 4; ++j) CTLUSE.I(first + j) = 1;
      break;
    }
    static const char* kNames[4] = {"CV", "CW", "CJ", "CZ"};
    for (int j = 0; j < 4; ++j)
      if (t.substr(0, 2) == kNames[j]) CTLUSE.I(first + j) = 1;
  }
}

bool none(int first) {
  for (int j = 0; j < 4; ++j)
    if (CTLUSE.I(first + j)) return false;
  return true;
}

void cut_line(const char* names, std::initializer_list<float> v, bool head_blank = true) {
  std::string head = std::string(head_blank ? 5 : 0, ' ') + "CTMCUT  -  " + names;
  print_line(head);
  std::string vals(12, ' ');
  for (float x : v) vals += f::field(f::F(10, 2, x));
  print_line(vals);
}

}  // namespace

void CTSETR() {
  static const float kBeam[6] = {-0.01f, 0.1f, 0.0f, 0.02f, 0.002f, 1.1f};
  static const char* kLabel[6] = {"XX", "YY", "ZZ", "SX", "SY", "SZ"};
  if (CTOCR.R(ctocr::kField) != ct::kDefaultField) {
    CTOCI.I(1) = 1;
    REPORT("CTSETR", 6, Severity::info,
           f::format(f::X(1), "Bfield from FFREAD = ", f::F(12, 4, CTOCR.R(ctocr::kField))));
  }
  for (int j = 13; j <= 18; ++j) {
    if (CTOCR.R(j) == kBeam[j - 13]) continue;
    CTOCI.I(j) = 1;
    REPORT("CTSETR", 7, Severity::info,
           f::format(f::X(1), f::A(kLabel[j - 13]), "Beam position from FFREAD = ", f::F(12, 4, CTOCR.R(j))));
  }
  scan(1, 1);
  if (none(1)) {
    for (int j = 1; j <= 4; ++j) CTLUSE.I(j) = 1;
  } else if (!CTLUSE.I(ct::kUseCJ)) {
    REPORT("CTSETR", 1, Severity::info, f::format(f::X(1), "CJ not in CTUSE card; will be used anyway"));
    CTLUSE.I(ct::kUseCJ) = 1;
  }
  scan(5, 5);
  if (none(5)) {
    for (int j = 5; j <= 8; ++j) CTLUSE.I(j) = 1;
  }
  static const char* kLetter[3] = {"V", "W", "Z"};
  static const int kFin[3] = {ct::kFinCV, ct::kFinCW, ct::kFinCZ}, kUse[3] = {ct::kUseCV, ct::kUseCW, ct::kUseCZ};
  for (int j = 0; j < 3; ++j) {
    if (CTLUSE.I(kFin[j]) && !CTLUSE.I(kUse[j]))
      REPORT("CTSETR", 3, Severity::info, f::format(f::X(1), "C", f::A(1, kLetter[j]), " in CTFINL but not CTUSE "));
  }
  if (!CTLUSE.I(ct::kFinCJ)) {
    REPORT("CTSETR", 2, Severity::info, f::format(f::X(1), "CJ not in CTFINL card; will be used anyway"));
    CTLUSE.I(ct::kFinCJ) = 1;
  }
  CTLMAC.I(ctuse::kAddJv) = CTDMAC.I(ctuse::kMvad) == 0 || text(CTDMAC.I(ctuse::kMvad)).substr(0, 3) == "ADD" ? 1 : 0;
  int order = 0, p = 1;
  for (int i = 0; i < 3; ++i, p *= 10) {
    const std::string t = text(CTDMAC.I(i + 1)).substr(0, 2);
    const int c = t == "CV" ? 1 : t == "CW" ? 2 : t == "CZ" ? 3 : 0;
    order += c * p;
  }
  CTLMAC.I(ctuse::kOrder) = order == 0 ? 231 : order;

  std::string used = "CT will analyze data from " + std::string(15, ' ') + "; Final tracks from" + std::string(15, ' ');
  static const char* kSlot[4] = {" CV,", " CW,", " CJ", ", CZ"};
  static const int kAt[4] = {26, 30, 34, 37};
  for (int j = 0; j < 4; ++j) {
    const std::string s = kSlot[j];
    if (CTLUSE.I(1 + j)) used.replace(kAt[j], s.size(), s);
    if (CTLUSE.I(5 + j)) used.replace(60 + kAt[j] - 26, s.size(), s);
  }
  while (!used.empty() && used.back() == ' ') used.pop_back();
  REPORT("CTSETR", 4, Severity::info, used);
  if (CTLUSE.I(ct::kUseCV) || CTLUSE.I(ct::kUseCW) || CTLUSE.I(ct::kUseCZ)) {
    std::string m = "Matching is done in the following order:";
    m.resize(42, ' ');
    for (int o = CTLMAC.I(ctuse::kOrder), i = 0; i < 3; ++i, o /= 10) {
      const int d = o % 10;
      m += d == 1 ? "CVax " : d == 2 ? "CVst " : d == 3 ? "CZ   " : "     ";
    }
    while (!m.empty() && m.back() == ' ') m.pop_back();
    REPORT("CTSETR", 5, Severity::info, m);
  }

  print_line(f::format(f::X(1), "CTSETR: options for this run (Bfield = ", f::F(8, 3, CTOCR.R(ctocr::kField)), ")"), 1);
  print_line(std::string(5, ' ') + "Logical flags: LUSECV,LUSECW,LUSECJ,LUSECZ,LADDJV,ICTMUP,  ICTAMB(1-3)");
  {
    std::string v(17, ' ');
    for (int j = 1; j <= 4; ++j) v += f::field(f::L(7, CTLUSE.I(j) != 0));
    v += f::field(f::L(7, CTLMAC.I(ctuse::kAddJv) != 0));
    for (int j = 3; j <= 6; ++j) v += f::field(f::I(7, CTLMAC.I(j)));
    print_line(v);
  }
  auto m = [](int w) { return CTMCUT.R(w); };
  cut_line("RADVJ     ZMAXVJ    RMVJ      RMXYVJ    RMZSVJ    DPHIVJ    DISZVJ    FAMBVJ",
           {m(1), m(2), m(7), m(8), m(9), m(16), m(17), m(22)});
  cut_line("RADWJ     ZMAXWJ    RMWJ      RMXXWJ    RMSLWJ    DPHIWJ    DISZWJ    FAMBWJ",
           {m(3), m(4), m(10), m(11), m(12), m(18), m(19), m(23)});
  cut_line("RADZJ     ZMAXZJ    RMZJ      RMXYZJ    RMZSZJ    DPHIZJ    DISZZJ    FAMBJZ",
           {m(5), m(6), m(13), m(14), m(15), m(20), m(21), m(24)});
  cut_line("CZYEND    CZYSYS    CZYCUT", {m(25), m(26), m(27)});
  {
    print_line(std::string(5, ' ') +
               "CTFCUT  -  DRPCXY    DRPCZS    SELFIT    FRACDP    D0MXZC    SDMXZC    Z0MXZC    SZMXZC");
    std::string v(12, ' ');
    for (int j = 1; j <= 8; ++j) v += f::field(f::F(10, 2, CTFCUT.R(j)));
    print_line(v);
  }
  if (CTLMAC.I(ctuse::kAddJv)) {
    print_line(std::string(5, ' ') + "CTVADD  -  CHMJVA    EXMJVA    SHMJVA    GAPJV     CHIMCJ    RLMJVT");
    std::string v(12, ' ');
    for (int j = 1; j <= 6; ++j) v += f::field(f::F(10, 2, CTVADP.R(j)));
    print_line(v);
    if (CTIUSE.I(ctuse::kZcFit) > 0) {
      std::string sep;
      for (int j = 0; j < 7; ++j) sep += "* Z REFIT  ";
      print_line(sep, 1);
      const int mode = CTIUSE.I(ctuse::kZcFit);
      if (mode % 4 == 1) print_line(std::string(15, ' ') + "CT tracks will be constrained to primary vertex in Z");
      if (mode % 4 == 2) print_line(std::string(15, ' ') + "CT tracks will be constrained to beam spot in Z");
      if (mode % 8 > 3) print_line(std::string(15, ' ') + "CT tracks will be constrained to CJ endpoint in Z");
      print_line(sep);
    }
  }
}
