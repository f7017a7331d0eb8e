// The calibration database and run conditions as the framework calls them,
// standing in until the calibration package is built: no database file is
// attached and the run-conditions database holds no records.
#include "blocks.hpp"
#include "framework.hpp"
#include "neighbours.hpp"

void QOGET(int, int32_t&, int, const std::string&, const int32_t*, const std::string&) {
  QOFLAG.I(1) = 35;  // no database file open
}

void QOMOD(const std::string&, int& idate, int& itime) {
  idate = 0;
  itime = 0;
  QOFLAG.I(1) = 35;
}

void SUBEAM(float* xyz, float* width, float* error, int& iflag) {
  for (int k = 0; k < 3; ++k) {
    xyz[k] = 0.0f;
    width[k] = 1.0f;
  }
  error[0] = 1.0f;
  error[1] = 1.0f;
  error[2] = 5.0f;
  iflag = -1;
  set_rcrep("Cannot get beam spot data from SU database");
  REPORT("SUBEAM", 1, "W");
}
