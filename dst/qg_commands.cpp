// The /QG SET and SHOW commands: cuts, block selection and smearing factors.
#include "framework/blocks.hpp"
#include "kuip/cmdargs.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "dst/qg.hpp"

namespace {

// The command's own name, without its menu path, upper case.
std::string command_name(int& npar) {
  std::string c(32, ' ');
  KUPATL(c, npar);
  std::string s(fortran::trim(c));
  std::size_t slash = s.find_last_of('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  return fortran::upper(s);
}

const char* const kSmearNames[5] = {"Kappa ", "Phi0  ", "D0    ", "TanLam", "Z0    "};

}  // namespace

void QGINSE() {
  int npar = 0;
  std::string name = command_name(npar);
  if (name == "CUTS") {
    std::string item(8, ' ');
    int len = 0;
    KUGETC(item, len);
    float value = 0.0f;
    KUGETR(value);
    std::string key = fortran::upper(std::string(fortran::trim(item)));
    if (key.empty()) return;
    for (int k = 1; k <= 22; ++k)
      if (std::string(qgcut::kNames[k - 1]).compare(0, key.size(), key) == 0 && key.size() <= 4)
        QGCUTS.R(k) = value;
  } else if (name == "BLOCKS") {
    for (int k = 0; k < 20; ++k) RCNTRL.I(rc::kQgBlk + k) = fortran::hollerith("    ");
    RCNTRL.I(rc::kQgNblk) = 0;
    int n = npar < 20 ? npar : 20;
    for (int k = 0; k < n; ++k) {
      std::string b(8, ' ');
      int len = 0;
      KUGETC(b, len);
      if (len <= 4) RCNTRL.I(rc::kQgBlk + k) = fortran::hollerith(fortran::fixed(b.substr(0, 4), 4));
    }
    QGSETR();
  } else if (name == "SMGLP") {
    for (int k = 1; k <= 5; ++k) {
      float v = 1.0f;
      if (k <= npar) KUGETR(v);
      QGSMDR.R(k) = v;
    }
  }
}

void QGINSH() {
  int npar = 0;
  std::string name = command_name(npar);
  if (name == "CUTOFFS") {
    for (int k = 1; k <= 22; ++k)
      REPORT("*", 0, Severity::none,
             "Value of " + std::string(qgcut::kNames[k - 1]) + " :" + fortran::field(fortran::F(10, 2, QGCUTS.R(k))));
  } else if (name == "BLOCKS") {
    int n = RCNTRL.I(rc::kQgNblk);
    if (n <= 0) {
      REPORT("*", 0, Severity::none, "No DST blocks selected");
      return;
    }
    std::string s = "DST blocks selected : ";
    for (int k = 0; k < n && k < 20; ++k) s += fortran::hollerith_text(RCNTRL.I(rc::kQgBlk + k));
    REPORT("*", 0, Severity::none, s);
  } else if (name == "SMGLP") {
    for (int k = 1; k <= 5; ++k)
      REPORT("*", 0, Severity::none,
             "Smearing of " + std::string(kSmearNames[k - 1]) + ": " + fortran::field(fortran::F(10, 3, QGSMDR.R(k))));
  }
}
