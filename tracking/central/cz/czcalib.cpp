// The calibration structure CZCT: retrieval per run from the database,
// reading from an exchange-format file, and the link table /CZLINK/.
#include <cstdint>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/central/cz/detail/links.hpp"
#include "zebra/fz.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using cz::detail::lq;

constexpr int kMaxDirs = 6;

struct CalrState {
  bool first = true;
  std::vector<std::string> dirs;
};
CalrState& calr() {
  static CalrState s;
  return s;
}

std::string trimmed(const std::string& s) {
  const auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

}  // namespace

void cz_reset_calibration_state() { calr() = CalrState{}; }
XTAVO_JOB_RESET(cz_reset_calibration_state, kProcessor)


void CZCLNK() {
  for (int k = 1; k <= 476; ++k) CZLINK.I(k) = 0;
  CZLINK.I(cz::kCZCT) = lq(RCLINK.I(lk::kDAC), 3);
  const int lct = CZLINK.I(cz::kCZCT);
  if (lct <= 0) return;
  CZLINK.I(cz::kCZCA) = lq(lct, 1);
  if (const int lca = CZLINK.I(cz::kCZCA); lca > 0) {
    for (int ich = 1; ich <= 24; ++ich) {
      const int lch = lq(lca, ich);
      CZLINK.I(cz::czca_chamber(ich)) = lch;
      if (lch > 0)
        for (int icell = 1; icell <= 8; ++icell) CZLINK.I(cz::czca_cell(ich, icell)) = lq(lch, icell);
    }
  }
  CZLINK.I(cz::kCZGE) = lq(lct, 2);
  if (const int lge = CZLINK.I(cz::kCZGE); lge > 0) {
    for (int ich = 1; ich <= 24; ++ich) {
      const int lch = lq(lge, ich);
      CZLINK.I(cz::czge_chamber(ich)) = lch;
      if (lch > 0)
        for (int icell = 1; icell <= 8; ++icell) CZLINK.I(cz::czge_cell(ich, icell)) = lq(lch, icell);
    }
  }
  CZLINK.I(cz::kCZMX) = lq(lct, 3);
  if (const int lmx = CZLINK.I(cz::kCZMX); lmx > 0) {
    for (int c = 1; c <= 12; ++c) {
      const int lcr = lq(lmx, c);
      CZLINK.I(cz::czmx_crate(c)) = lcr;
      if (lcr > 0)
        for (int k = 1; k <= 2; ++k) CZLINK.I(cz::czmx_map(c, k)) = lq(lcr, k);
    }
  }
  CZLINK.I(cz::kCZGO) = lq(lct, 4);
  if (CZLINK.I(cz::kCZGO) > 0) {
    if (IQ(lct + 11) == 0) IQ(lct + 11) = 2;
    if (IQ(lct + 12) == 0) IQ(lct + 12) = 4;
  } else if (IQ(lct - 2) >= 4) {
    // The old format: the nominal geometry sits in CZCT words 1-50.
    int32_t l = 0;
    MZBOOK(ixcons(), l, CZLINK.I(cz::kCZCT), -4, "CZGO", 0, 0, 100, 3, 0);
    const int lct2 = CZLINK.I(cz::kCZCT);
    const int nw = std::min(50, IQ(lct2 - 1));
    for (int i = 1; i <= nw; ++i) {
      IQ(l + i) = IQ(lct2 + i);
      IQ(lct2 + i) = 0;
    }
    if (IQ(lct2 - 1) >= 12) IQ(lct2 + 11) = 1, IQ(lct2 + 12) = 1;
    // The booking may have moved the banks listed so far: list them anew.
    CZCLNK();
    return;
  }
  CZLINK.I(cz::kCZCF) = lq(lct, 5);
}

void CZGCAL(int lun, int lrecl, const std::string& chopt) {
  const int ix = ixstor();
  FZFILE(lun, lrecl, chopt);
  int nuh = 40;
  int32_t uhead[40] = {};
  CZLINK.I(476) = 0;
  FZIN(lun, ixcons(), CZLINK.I(476), 2, " ", nuh, uhead);
  const int status = IQUEST(1);
  FZENDI(lun, "T");
  fortran::uclose(lun);
  if (status != 0 || CZLINK.I(476) <= 0) {
    REPORT("CZGCAL", 4, Severity::error,
           fortran::format(" CZ calibration data not read: status", fortran::I(4, status), " on unit", fortran::I(3, lun)));
    if (CZLINK.I(476) > 0) MZDROP(ix, CZLINK.I(476), " ");
    CZLINK.I(476) = 0;
    return;
  }
  REPORT("CZGCAL", 1, Severity::info, " CZ calibration data read in");
  const int top = CZLINK.I(476);
  const int ldac = lq(top, 3);
  if (ldac <= 0) {
    REPORT("CZGCAL", 2, Severity::error, " Missing link 'DAC' in CZ calibration data structure");
  } else if (lq(ldac, 3) <= 0) {
    REPORT("CZGCAL", 3, Severity::error, " Missing link 'CZCT' in CZ calibration data structure");
  } else {
    ZSHUNT(ix, LQ(ldac - 3), RCLINK.I(lk::kDAC), -3, 0);
    CZLINK.I(cz::kCZCT) = lq(RCLINK.I(lk::kDAC), 3);
  }
  if (CZLINK.I(476) > 0) MZDROP(ix, CZLINK.I(476), " ");
  CZLINK.I(476) = 0;
}

void CZCALR() {
  std::string opt = "DE";
  if (QOFLAG.I(qoflag::kRefresh) != 0) {
    opt = "DNE";
    CZCLNK();
  }
  const std::string top = trimmed(RCHTOP[3]);
  if (top.empty()) return;
  CalrState& st = calr();
  const std::string base = "//" + top + "/CZOF";
  if (st.first) {
    st.first = false;
    RZCDIR(std::string_view(base), " ");
    std::vector<std::string> names;
    int n = 0;
    RZRDIR(kMaxDirs + 1, names, n);
    if (n > kMaxDirs) {
      REPORT("CZCALR", 98, Severity::warning,
             fortran::format(" More than", fortran::I(3, kMaxDirs), " directories attached to " + base));
      n = kMaxDirs;
    }
    for (int i = 0; i < n && i < static_cast<int>(names.size()); ++i) st.dirs.push_back(trimmed(names[i]));
  }
  if (RCLINK.I(lk::kDAC) <= 0) {
    int32_t l = 0;
    MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
    RCLINK.I(lk::kDAC) = l;
    REPORT("CZCALR", 99, Severity::warning, " Top constants bank 'DAC' not present; book it");
  }
  const int exp = CRO.I(cro::kExperiment);
  int32_t keys[9] = {};
  keys[0] = exp == 0 ? 1 : exp;
  keys[1] = CRO.I(cro::kRun) == 0 ? 1 : CRO.I(cro::kRun);
  keys[2] = CRO.I(cro::kEvent) == 0 ? 1 : CRO.I(cro::kEvent);
  keys[6] = 0;
  const int nb = exp <= 1000 ? 5 : 1;
  bool refresh = false;
  QOGET(ixcons(), RCLINK.I(lk::kDAC), -3, base + "/CZCT", keys, opt);
  if (QOFLAG.I(qoflag::kError) != 0) {
    REPORT("CZCALR", QOFLAG.I(qoflag::kError) + 100, Severity::warning, " Cannot retrieve data structure CZCT");
    CZLINK.I(cz::kCZCT) = 0;
    return;
  }
  if (QOFLAG.I(qoflag::kReadLast) != 0) {
    REPORT("CZCALR", 10, Severity::info, " Data structure CZCT read in");
    opt = "DNE";
    refresh = true;
  }
  CZLINK.I(cz::kCZCT) = lq(RCLINK.I(lk::kDAC), 3);
  if (CZLINK.I(cz::kCZCT) > 0) {
    static const char* const kNames[5] = {"CZGO", "CZCA", "CZGE", "CZMX", "CZCF"};
    static const int kLinks[5] = {4, 1, 2, 3, 5};
    for (const std::string& name : st.dirs) {
      if (name == "CZCT") continue;
      for (int i = 0; i < nb; ++i) {
        if (name != kNames[i]) continue;
        QOGET(ixcons(), CZLINK.I(cz::kCZCT), -kLinks[i], base + "/" + name, keys, opt);
        if (QOFLAG.I(qoflag::kError) != 0) {
          REPORT("CZCALR", QOFLAG.I(qoflag::kError) + 100, Severity::error, " Cannot retrieve data structure " + name);
          refresh = true;
        } else if (QOFLAG.I(qoflag::kReadLast) != 0) {
          REPORT("CZCALR", i + 11, Severity::info, " Data structure " + name + " read in");
          refresh = true;
        }
      }
    }
  }
  if (refresh) CZCLNK();
}
