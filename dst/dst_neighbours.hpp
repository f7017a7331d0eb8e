// Global blocks of other subsystems that the DST builders read, standing in
// until those subsystems provide them.
#pragma once
#include "common.hpp"

// Jet chamber: word 1 the bunch-crossing time tag of the event (real).
inline fortran::Common<1> CJBXTG;
// Central detector: the event's hit summary, copied into GNRL CDP1-CDP7.
inline fortran::Common<7> QGHWBF;

void QGFDIN();
void QGDXIN();
void QGFIXI();
void QGSICS();
void QGBOOH();
void QGANAL();

// Silicon geometry: the barrel (1 inner, 2 outer) holding a ladder, 0 when unknown.
void SILTOB(int ladder, int& ibarrel);
// Silicon hits of a CTRK track decoded from its SIH1 and SIH2 words.
void QGSIHI(int itrk, int& nrphi, int& nz, int& irphi1, int& irphi2, int& iz1, int& iz2);
