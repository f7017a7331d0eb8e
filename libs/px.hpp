// PX: event shapes and jet finders on particle arrays.
//
// A particle array PTRAK holds NTRAK particles of ITKDM words each, particle i
// in PTRAK[(i-1)*ITKDM .. ]: px, py, pz, E (GeV) and, where a routine says so,
// the mass in word 5. Routines that can fail end with IERR (0 ok, -1 error)
// and print their messages on the standard output.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

void PXINIT();

// ---- vector utilities ----
void PXADDV(int n, const float* a, const float* b, float* c);
void PXZERV(int n, float* a);
void PXZERV(int n, int32_t* a);
void PXDOTV(int n, const float* a, const float* b, float& s);
void PXMAGV(int n, const float* a, float& s);
void PXNORV(int n, const float* a, float* b, int& ierr);
void PXCRO3(const float* a, const float* b, float* c);
void PXANG3(const float* a, const float* b, float& cost, float& theta, int& ierr);
void PXADD5(const float* p1, const float* p2, float* p3);
void PXROOT(float x, float& y);
void PXMAS4(const float* p, float& xm);
void PXMIS4(int ntrak, int itkdm, const float* ptrak, float* pmiss);
void PXMULM(int n, const double* a, const double* b, double* c);
void PXUNIM(int n, double* a, const double* u, double* w1, double* w2);
void PXROF3(const float* r, const float* v, float* w);
void PXROB3(const float* r, const float* v, float* w);
void PXRMX3(const float* v, float c, float s, float* r);
void PXPLU3(int i, int md, float* p, float* v, std::string_view opt);
void PXANXY(float x, float y, float& phi, int& ierr);
void PXSORV(int n, float* a, int* k, std::string_view opt);
void PXPOSC(std::string_view str, int n, const std::string_view* list, int& ipos);

// ---- thrust ----
void PXLTH4(int ntrak, int itkdm, const float* ptrak, float* thrust, float* axes, int& ierr);
void PXLUT3(int n, int md, float* p, float& thr, float& obl);
void PXTTH3(int ntrak, int itkdm, const float* ptrak, float& thrust, float* axis, int& ierr);

// ---- momentum tensors ----
void PXJSP3(int ntrak, int itkdm, const float* ptrak, float* eval, float* evec, int& ierr);
void PXLSP3(int ntrak, int itkdm, const float* ptrak, float* eval, float* evec, int& ierr);
void PXDIAM(int n, double* a, double* v, int& ierr, double* r, double* w1, double* w2);

// ---- Fox-Wolfram moments, hemispheres, acoplanarity ----
void PXFOX4(int iorder, int ntrak, int itkdm, const float* ptrak, float& h0, float* h, int& ierr);
void PXHEM4(int ntrak, int itkdm, const float* ptrak, const float* axis, float* hemis,
            int* ihem, int* nhem);
void PXAKO4(int ntrak, int itkdm, int mxtrk, float* ptrak, int nperm, float& ako, float* axis,
            int& ierr);

// ---- correlations (accumulated over events) ----
void PXEEC4(int ntrak, int itkdm, const float* ptrak, float enorm, int nbins, float* eec,
            float* eecer, float* eeca, float* eecaer, std::string_view option, int& ierr);
void PXPTC4(int ntrak, int itkdm, const float* ptrak, float enorm, int nbins,
            std::string_view option, const void* unused1, const void* unused2, float* ptc,
            float& ptcsum, float* ptcer, float& ptcser, int& ierr);

// ---- cone jet finder ----
void PXCONE(int ntrak, int itkdm, const float* ptrak, float coner, float epslon, int mxjet,
            int& njet, float* pjet, int* ipass, int* ijmul, int& ierr);

// ---- cluster jet finder ----
void PXLCL5(int ntrak, int itkdm, const float* ptrak, int mstu46, float dcut, int njmin,
            int mxjet, int& njet, float* pjet, int* ipass, int* ijmul, int& ierr);
void PXLUC5(int n, int md, float* p, int mstu46, int njmin, float dcuta, float dcutb, int& njet,
            int* ijmul, int* ipass);
float PXRR2T(int md, const float* p, int i, int j);
float PXRR2M(int md, const float* p, int i, int j);

// ---- y-cut jet finders and jet rates ----
void PXYCR4(std::string_view cmode, int& ntrak, int itkdm, const float* ptrak, float ycut,
            int mxjet, int& njet, float* pjet, int& nmin, int* ipass, int* ijmul, int& ierr);
void PXJTR4(std::string_view cmode, int& ntrak, int itkdm, const float* ptrak, float ycut,
            int mxjet, int& njet, float* pjet, int* ipass, int* ijmul, int& ierr);
void PXJRC4(int imode, int ntrak, int itkdm, const float* ptrak, float* yjet, int& ierr);

namespace px {
// Word k (1-based) of particle i (1-based) of a particle array.
inline float word(const float* ptrak, int itkdm, int i, int k) {
  return ptrak[(i - 1) * itkdm + (k - 1)];
}
// Print one line on the standard output.
void print(const std::string& line);
}  // namespace px
