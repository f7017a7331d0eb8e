// The calibration database as the framework, the I/O package and the run
// conditions call it, standing in until the calibration package is built:
// no database file is attached.
#include "calib/calib.hpp"

#include "framework/blocks.hpp"
#include "framework/framework.hpp"

void QOGET(int, int32_t&, int, const std::string&, const int32_t*, const std::string&) {
  QOFLAG.I(1) = 35;  // no database file open
}

void QOMOD(const std::string&, int& idate, int& itime) {
  idate = 0;
  itime = 0;
  QOFLAG.I(1) = 35;
}

// No database file can be made or attached.
void QOMAK(int, const std::string&, int, const std::string&) { QOFLAG.I(1) = 17; }
void QOINI(int, const std::string&, const std::string&, const std::string&, const std::string&) {
  QOFLAG.I(1) = 2;
}
void QOEND(const std::string&, const std::string&) {}
