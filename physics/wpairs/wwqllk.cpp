// The qq l nu likelihood selection's driver, standing in until it is
// built: it records its call and the four-fermion mode, answers what
// wwsel::answers() holds for qq l nu (its lepton-type mask into /WWLEPT/
// word 1) and a likelihood of 0.
#include "physics/wpairs/wpairs.hpp"

void WWQLLK(int& isel, float& xlik, int& ierr, int i4f) {
  wwsel::Answer& a = wwsel::answers().qqln;
  ++a.calls;
  a.result2 = i4f;
  isel = a.result, ierr = a.ierr;
  WWLEPT.I(1) = a.leptons;
  xlik = 0.0f;
}
