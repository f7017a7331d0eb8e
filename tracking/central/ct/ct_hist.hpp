// The CT monitoring histograms, the vertex-chamber calibration ntuple and
// the CT command menu's action routines.
#pragma once
#include <cstdint>

// ---- histograms and calibration ntuple ----
void CTHBUK();
void CTCVHW(int itrk, int n, int32_t* codes, int& nfound, int& ierr);
void CTCNTO(int mode);
void CTCVCA();
void CTCNTF();
// The CV-CJ alignment histograms of the event (//PAWC/CV/UMRS).
void CTVMRS();

// ---- command actions ----
void CTUSKU();
void CTCUKU();
void CTVAKU();
void CTPRKU();
void CTPTKU();
void CTKUH2();
void CTDBKU();
void CTHIKU();
void CTHPRI();
void CTHRKU();
void CTHSKU();
void CTREKU();
