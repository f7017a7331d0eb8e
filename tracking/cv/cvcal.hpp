// The CV calibration update: the CAUP frame with its sub-processes, the
// update summary, the card file and the database output, and the updates
// themselves.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// Output of the updated groups.
void CVFUSM();
void CVFUFL();
void CVFURZ();
void CVCOUT(const std::string& chtop, const int32_t* keys, const std::string& chopt);

// Global t0.
void CVIGLO();
void CVUGLO();
void CVFGLO();
void CVUGFT(int32_t& ltrk, float& dev, int& ierr);
void CVFGEJ(float* t0tab, float print);
void CVINT0(int id, float& t0, float& errt0, float& slope, float& var, float& chi2n);
float CVFUN1(float x);

// /CVUFIT/: the parameters of the step function.
struct CvUfit {
  double p1 = 0, p2 = 0, p3 = 0;
};
inline CvUfit CVUFIT;
XTAVO_JOB_VALUE(CVUFIT);


namespace cv {

// The update sub-processes 1-6 (UBOW UGLO UMRS UVEL UZED USTE) with their
// first-event, per-event and end-of-job routines; index 0 unused. Tests
// may replace the routines.
struct Update {
  const char* keyword;
  void (*first)();
  void (*event)();
  void (*last)();
};
Update* updates();
void reset_updates();

}  // namespace cv

// Wire bowing and relative t0.
void CVIBOW();
void CVUBOW();
void CVFBOW();

// Drift velocity from cathode crossers.
void CVIVEL();
void CVUVEL();
void CVFVEL();
void CVUVFT(int& isect, float& v, int& ierr);

// CV-CJ alignment.
void CVIMRS();
void CVFMRS();
float CVAFUN(float x);
float CVBFUN(float x);
// /CVAFIT/: A, phi0, C of CVAFUN; /CVBFIT/: A, B of CVBFUN.
inline double CVAFIT[3] = {};
XTAVO_JOB_VALUE(CVAFIT);
inline double CVBFIT[2] = {};
XTAVO_JOB_VALUE(CVBFIT);

// Z calibration.
void CVIZED();
void CVUZED();
void CVFZED();
void CVZFCN(int& npar, double* grad, double& fval, double* xval, int& iflag, void* futil);
double CVZFN(double x, const double* par);
// /CVZMIN/: the fit workspace of the z calibration.
struct CvZmin {
  int npow = 0, npar = 0;
  float zmean[64] = {}, zdc[64] = {}, zerr[64] = {};
  double par[15] = {};
  float chi2n = 0;  // chi-square per degree of freedom, or a negative flag
};
inline CvZmin CVZMIN;
XTAVO_JOB_VALUE(CVZMIN);

// Stereo drift-velocity study.
void CVISTE();
void CVUSTE();
void CVFSTE();
void CVVSTE(int n, const double* x, double* f, int k);
void CVSTFN(int& npar, double* grad, double& fval, double* xval, int& iflag, void* futil);
float CVDFIT(float x);
// /CVSTPH/: mean end-A and end-B azimuths of the stereo sectors 37-72.
struct CvStph {
  double a[36] = {}, b[36] = {};
};
inline CvStph CVSTPH;
XTAVO_JOB_VALUE(CVSTPH);
// /CVSTER/: the working values of the wire solution.
struct CvSter {
  int sect = 0, wire = 0;
  double kappa = 0, phi0 = 0, d0 = 0, tanl = 0, z0 = 0;
  double t4 = 0, t5 = 0, t6 = 0;
  double w3 = 0, w5 = 0, w4 = 0, q = 0, lor = 0, w10 = 0, bow = 0;
  double h = 0, ra = 0, rb = 0, aa = 0, ab = 0, spare[2] = {};
  double dx = 0, dy = 0, dz = 0;
  double t1 = 0, t2 = 0, t3 = 0;
};
inline CvSter CVSTER;
XTAVO_JOB_VALUE(CVSTER);
// /CVFCNC/: per-TDC-bin tables of the two sides (near words 1-100 of each
// table, far 101-200), the bin count, the last fit evaluation, the mean t0.
inline fortran::Common<2204> CVFCNC;
XTAVO_JOB_BLOCK(CVFCNC);
// /FUNCOM/: A near, A far, B near, B far, velocity, D, T0, side selector.
inline fortran::Common<8> FUNCOM;
XTAVO_JOB_BLOCK(FUNCOM);
