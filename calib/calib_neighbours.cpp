// The run conditions as the framework and the I/O package call them,
// standing in until the run-conditions package is built: the
// run-conditions database holds no records.
#include "calib/calib.hpp"

#include "framework/blocks.hpp"
#include "framework/framework.hpp"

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

// Run conditions: beam energy from the header, no vetoes.
void SUEBEA(float& ebeam, float& debeam, int& ifill) {
  ebeam = static_cast<float>(CRO.I(cro::kHeader + 22)) / 1000.0f;
  debeam = 0.0f;
  ifill = CRO.I(cro::kHeader + 23);
}
void SUALL() {}
void SUSKIP(int& iok) { iok = 1; }
void SUPHYS(int& iok) { iok = 1; }
