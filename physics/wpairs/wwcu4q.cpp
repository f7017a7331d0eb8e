// The four-jet selections, standing in until they are built: each records
// its call and answers what wwsel::answers().qqqq holds (by default: not
// selected, no error).
#include "physics/wpairs/wpairs.hpp"

namespace {
void answer(int& isel, float* xlik, int& ierr) {
  wwsel::Answer& a = wwsel::answers().qqqq;
  ++a.calls;
  isel = a.result, ierr = a.ierr;
  if (xlik) *xlik = float(a.result2);
}
}  // namespace

void WWCU4Q(int& isel, int& ierr) { answer(isel, nullptr, ierr); }
void WWLS4Q(int& isel, float& xlik, int& ierr) { answer(isel, &xlik, ierr); }
void WWRL4Q(int& isel, float& xlik, int& ierr) { answer(isel, &xlik, ierr); }
void WW4QPC(int& isel, float& xlik, int& ierr) { answer(isel, &xlik, ierr); }
void WW4QPA(int& isel, float& xlik, int& ierr) { answer(isel, &xlik, ierr); }
// The set-ups of the four-jet and jet-pairing likelihoods: nothing yet.
void WW4QSR() {}
void WWJLSR() {}
