// The effective centre-of-mass energy reconstructions, standing in until
// the W-pair package is built: each records its call and answers the
// sqrt(s') and error status wwsel::answers() holds.
#include "physics/wpairs/wpairs.hpp"

void WWSPRI(float& sqsp, float& egam, float& eisr, float& prob, int& ierr) {
  wwsel::Answer& a = wwsel::answers().spri;
  ++a.calls;
  sqsp = a.sqsp, egam = eisr = prob = 0.0f, ierr = a.ierr;
}

void WWSPR(const std::string& opt, float& sqsp, float& prob, int& icat, int& ierr) {
  wwsel::Answer& a = wwsel::answers().spr;
  ++a.calls;
  a.option = opt;
  sqsp = a.sqsp, prob = 0.0f, icat = a.result, ierr = a.ierr;
}
