// The hadron calorimeter ready for a run, for tests, benchmarks and fuzz
// targets: HB, HE and HM initialised once a process, both process cards
// blank (every sub-process), the control banks and the default tower and
// strip calibration of the current experiment.
#pragma once
#include "calorimetry/hadron/hc.hpp"
#include "fortran/hollerith.hpp"

namespace xtavo_test {

inline void hadron_run() {
  HBINIT();
  HEINIT();
  HMINIR();
  for (int k = 0; k < 5; ++k) HCCCOM.I(hcc::kHBBA + k) = HCCCOM.I(hcc::kHEBA + k) = fortran::hollerith("    ");
  HBSETR();
  HESETR();
  HTCALR();
  HSCALR();
}

}  // namespace xtavo_test
