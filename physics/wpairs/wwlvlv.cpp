// The l nu l nu selection, standing in until it is built: it records its
// call and answers what wwsel::answers().lnln holds.
#include "physics/wpairs/wpairs.hpp"

void WWLVLV(int& isel, float& a, float& b, float& c, float& d, float* v6, float* v3, int& ierr) {
  wwsel::Answer& w = wwsel::answers().lnln;
  ++w.calls;
  isel = w.result, ierr = w.ierr;
  a = b = c = d = 0.0f;
  for (int k = 0; k < 6; ++k) v6[k] = 0.0f;
  for (int k = 0; k < 3; ++k) v3[k] = 0.0f;
}
// Its ntuple and cut tables: nothing yet.
void WWLLSR() {}
