// The dE/dx update of DST tracks after the fix-ups changed them: the old
// corrections removed from the track words as read, the current ones applied
// with the current helices; the obsolete entry QGDXBT.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr char kRoutine[] = "QGDXUP";

void report(int code, Severity sev, const char* text) { REPORT(kRoutine, code, sev, text); }

template <typename... A>
void reportf(int code, Severity sev, const char* fmt, A... a) {
  char line[100];
  std::snprintf(line, sizeof line, fmt, a...);
  REPORT(kRoutine, code, sev, line);
}

// The version line: "QGDX205/01 called; last modification  10121".
void version_line(int version, int revision, int date) {
  reportf(1, Severity::info, "QGDX%3d/%02d called; last modification %6d", version, revision, date);
}

// The lines of the first update of the job.
void first_call() {
  DXPAR.I(dxp::kInit) = 1;
  const int current = DXPAR.I(dxp::kCurVersion) != 0 ? DXPAR.I(dxp::kCurVersion) : 205;
  if (DXPAR.I(dxp::kVersion) < current) {
    report(6, Severity::warning, "ATTENTION: Obsolete QGDX version selected");
    const int v = DXPAR.I(dxp::kVersion);
    if (v == 202) {
      version_line(202, 4, 970920);
    } else if (v == 203) {
      version_line(203, 15, 980430);
    } else if (v == 204) {
      // Version 204 kept no revision of its own: the line of the current one
      // under its number.
      version_line(204, DXPAR.I(dxp::kRevision), DXPAR.I(dxp::kModDate));
    } else {
      reportf(7, Severity::error, "No support for obsolete QGDX version %3d", v);
      DXPAR.I(dxp::kVersion) = current;
      reportf(8, Severity::warning, "Using QGDX version %3d instead", current);
      // The last line written is reported again as the version line.
      reportf(1, Severity::info, "Using QGDX version %3d instead", current);
    }
  } else {
    version_line(DXPAR.I(dxp::kCurVersion), DXPAR.I(dxp::kRevision), DXPAR.I(dxp::kModDate));
  }
  report(2, Severity::info, "dE/dx DST-processing initialized:");
  const int mode = std::abs(DXPAR.I(dxp::kMode)), option = std::abs(DXPAR.I(dxp::kWeight));
  if (mode == 1) report(3, Severity::info, "correct and update dE/dx + error only");
  if (mode == 2) report(3, Severity::info, "correct and update dE/dx weights only");
  if (mode == 3) report(3, Severity::info, "correct and update dE/dx, error + weights");
  if (mode > 1) {
    if (option == 1) report(4, Severity::info, "use dE/dx error only for weights (opt FAST)");
    if (option == 2) report(4, Severity::info, "use dE/dx + momentum error for weights (opt FULL)");
    if (option == 3) report(4, Severity::info, "use automatic selection of weight option");
    report(5, Severity::info, DXPAR.I(dxp::kWeight) < 0 ? "use signed weights" : "use positive weights only");
  }
  if (DXPAR.I(dxp::kExpt) > 0) {
    DXPAR.I(dxp::kExpt) = std::min(DXPAR.I(dxp::kExpt), 20);
    const int e = DXPAR.I(dxp::kExpt);
    char digit[2] = {e < 10 ? static_cast<char>('0' + e) : '*', 0};
    reportf(9, Severity::info, "ATTENTION: Experiment number %s used for MC", digit);
    report(10, Severity::info, "dE/dx will be rescaled for MONTE CARLO");
  }
}

// The energy-loss correction of the first n tracks removed (sign -1) or
// applied again (+1) with the masses it was applied with; a track it was
// not applied to stays so (a mass 0 would apply the pion's).
void loss(int n, int sign, float* mass) {
  for (int k = 1; k <= n; ++k) {
    if (sign < 0) {
      mass[k] = DXWORK.R(600 + k);
      QGLOSC(k, 0.0f, -1);
      DXWORK.R(600 + k) = mass[k];
    } else if (mass[k] > 0) {
      QGLOSC(k, mass[k], +1);
    }
  }
}

}  // namespace

void QGDXUP(int& ierr) {
  ierr = 0;
  if (DXPAR.I(dxp::kInit) == 0) first_call();
  if (DXPAR.I(dxp::kVersion) < 202) {
    ierr = 2;
    return reportf(12, Severity::error, "Obsolete QGDX version %3d used, dE/dx not updated.", DXPAR.I(dxp::kVersion));
  }
  using zebra::bank::down;
  using zebra::bank::live;
  const int32_t lqg = RCLINK.I(lk::kQG);
  if (!live(lqg)) return ierr = 3, report(13, Severity::error, "QG bank does not exist, dE/dx not updated.");
  int32_t gnrl = down(lqg, 1);
  if (!live(gnrl)) return ierr = 4, report(14, Severity::error, "GNRL bank does not exist, dE/dx not updated.");
  if (!live(down(lqg, 2))) return ierr = 5, report(15, Severity::error, "CTRK bank does not exist, dE/dx not updated.");
  if (zebra::bank::ns(gnrl) < 6) return ierr = 6, report(16, Severity::error, "QGCO bank does not exist, dE/dx not updated.");
  const int32_t qgco = down(gnrl, 6);
  if (!live(qgco)) return ierr = 6, report(17, Severity::error, "QGCO bank does not exist, dE/dx not updated.");

  // The copy as read in place of the current tracks while the old
  // corrections come off.
  int32_t sup = lqg;
  ZSHUNT(ixstor(), qgco, sup, -2, 0);
  QGFUNS();
  for (int w = 1; w <= 600; ++w) DXWORK.I(w) = 0;
  int status = 0;
  QGDXUC(0, status);
  sup = gnrl;
  ZSHUNT(ixstor(), down(lqg, 2), sup, -6, 0);
  QGFUNS();

  int n = 0;
  QGNBLK("CTRK", n);
  n = std::clamp(n, 0, 200);
  const bool lossed = QGFIXD("LOSS");
  float mass[201] = {};
  if (lossed) loss(n, -1, mass);
  QGDXCR(0, status);
  if (lossed) loss(n, +1, mass);
  if (status < 0) return ierr = 7, report(19, Severity::error, "correct dE/dx parameters not found, dE/dx not updated.");
  report(18, Severity::info, "dE/dx updated after tracking changes.");
}

void QGDXBT(int /*itrk*/, int /*imode*/, int /*iwt*/, int& ierr) {
  REPORT("QGDXBT", 1, Severity::info, "Obsolete routine QGDXBT called");
  REPORT("QGDXBT", 2, Severity::info, "Calling new dE/dx update routine QGDXUP now");
  QGDXUP(ierr);
}
