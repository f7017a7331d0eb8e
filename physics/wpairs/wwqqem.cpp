// The qq l nu and qq tau nu selections, standing in until they are built:
// each records its call and answers what wwsel::answers() holds (qqln with
// its lepton-type mask into /WWLEPT/ word 1, qqtn).
#include "physics/wpairs/wpairs.hpp"

namespace {
void qqln(int& isel, float* xlik, int& ierr) {
  wwsel::Answer& a = wwsel::answers().qqln;
  ++a.calls;
  isel = a.result, ierr = a.ierr;
  WWLEPT.I(1) = a.leptons;
  if (xlik) *xlik = float(a.result2);
}
void qqtn(int& isel, int& ierr) {
  wwsel::Answer& a = wwsel::answers().qqtn;
  ++a.calls;
  isel = a.result, ierr = a.ierr;
}
}  // namespace

void WWQQEM(int& isel, int& ierr) { qqln(isel, nullptr, ierr); }
void WWQLTV(int& isel, int& ierr) { qqln(isel, nullptr, ierr); }
void WWTTAU(int& isel, int& ierr) { qqtn(isel, ierr); }
void WWLTAU(int& isel, int& ierr) { qqtn(isel, ierr); }
// The qq l nu set-ups: nothing yet.
void WWLNSR() {}
void WWLVSR() {}
