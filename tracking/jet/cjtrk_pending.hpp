// The sector half of the CJ pattern recognition, not built yet: its blocks
// and the routines the track half calls. Replaced by the sector header.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "tracking/jet/jet.hpp"

// /CJCNTL/: 3 debug flag of the event, 28-37 step switches, 38-39 debug
// range, 40-41 summary range, 44-46 fit types, 47 CJDROP.
inline fortran::Common<48> CJCNTL;
// /CJSECT/: 1 NSECT, 3 alpha, 18-65 sines and 66-113 cosines of the sector
// angles, 123-124 drift velocities of the two sides.
inline fortran::Common<133> CJSECT;
// /CJLTRK/: the link area of a track being stored (words 3-13).
inline fortran::Common<14> CJLTRK;

void CJFCON(int isect, int& ifound);
void CJFDBP(int isect);
void CJFPBP(int isect);
float CJRFIF(float& d);
float CJLOPH(float& psi);
void CJSDRS(int isect, int& ierr);
void CJCMGO(int isect, int& ierr);
void CJSSP1(int isect, int& ierr);
void CJMER1(int isect, int& ierr);
void CJSMIS(int isect, int& ierr);
void CJS2TF(int isect, int& nflag);
void CJSMRS(int isect, int& ierr);
void CJGENI();
void CJPATI();
void CJRUNS();
