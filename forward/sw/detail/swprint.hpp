// What the luminometer's prints share: the selected ends, the current run
// and event, lines written straight to the standard output, and the look-up
// of the calibration header with the prints' message.
#pragma once
#include <string>

#include "fortran/fortran.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"

namespace sw::print {

// End e is printed for the end argument iend: 1 or 2 that end, else both.
inline bool selected(int iend, int e) { return !(iend == 1 || iend == 2) || iend == e; }

inline int run() { return CRO.I(cro::kRun); }
inline int event() { return CRO.I(cro::kEvent); }

inline void to_stdout(const std::string& line) { fortran::uwrite_line(6, line); }

// The current HBOOK directory in a 40-character field, for the debug lines.
inline std::string histogram_directory() {
  std::string path(40, ' ');
  HCDIR(path, "R");
  return path;
}

// SWCT into /SWLCAL/ word 1; the routine's E message when it is missing.
inline int calibration_header(const char* routine) {
  SWLCAL.I(1) = swct();
  if (SWLCAL.I(1) <= 0) REPORT(routine, 1, Severity::error, "SW calibration bank SWCT doesn't exist");
  return SWLCAL.I(1);
}

}  // namespace sw::print
