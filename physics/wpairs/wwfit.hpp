// The W-pair constrained kinematic fit, the jet-pair masses built on it and
// the lepton parameters the fits take.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------- the fit
// Particle code 10*JP + IW: IW the W (0 none, 1, 2), JP the parameterisation
// of the three parameters (0 p,tanl,phi; 1 cx,cy,p; 2 1/pt,tanl,phi; 3,4,8,11
// p,theta,phi; 5,9 ln p,theta,phi; 6 1/p,tanl,phi; 7 1/p,theta,phi; 10 p,
// tanl,phi unmeasured; 12 p unmeasured, theta, phi measured).
namespace wwfit {
constexpr int kNpMax = 30;   // parameter slots
constexpr int kNuMax = 4;    // unmeasured slots
constexpr int kNcMax = 8;    // constraints
constexpr int kNpart = 10;   // particles
}  // namespace wwfit

// /WWCFIT/: the state of one fit (6165 words); matrices column by column.
struct WwCfit {
  double XMEAS[30];
  double VMEAS[30 * 30];
  double VINV[30 * 30];
  double XFIT[30];
  double VFIT[30 * 30];
  double USTART[4];
  double FCON[8];
  double DCON[8 * 30];
  double PMASS[10];
  double ECMS;
  double WMFIX[2];
  double WMFIT[2];
  double PWFIT[4 * 2];
  double CHITOT;
  double CHIPAR[10];
  double BETAP[10];
  int32_t KCODE[10];
  int32_t KSLOT[3 * 10];
  int32_t KCON[8];
  int32_t NM, NUNM, NCONS, NWMASS, IERR;

  // 1-based element access as the fit's formulas read.
  double& vmeas(int i, int j) { return VMEAS[(i - 1) + 30 * (j - 1)]; }
  double& vinv(int i, int j) { return VINV[(i - 1) + 30 * (j - 1)]; }
  double& vfit(int i, int j) { return VFIT[(i - 1) + 30 * (j - 1)]; }
  double& dcon(int k, int s) { return DCON[(k - 1) + 8 * (s - 1)]; }
  double& pwfit(int c, int w) { return PWFIT[(c - 1) + 4 * (w - 1)]; }
  int32_t& kslot(int l, int i) { return KSLOT[(l - 1) + 3 * (i - 1)]; }
};
static_assert(offsetof(WwCfit, KCODE) == 6112 * 4);
static_assert(offsetof(WwCfit, IERR) == 6164 * 4);
inline WwCfit WWCFIT;
XTAVO_JOB_VALUE(WWCFIT);

// /WWSYPF/: per slot, 1 when the fitted value must stay positive, and the
// value that replaces one that came out zero or negative.
struct WwSypf {
  int32_t flag[30];
  float value[30];
};
static_assert(sizeof(WwSypf) == 60 * 4);
inline WwSypf WWSYPF;
XTAVO_JOB_VALUE(WWSYPF);

// The fit of NP particles, the last NUP (0 or 1) unmeasured: PAR (3*NP) and
// their error matrix ERR (leading dimension NDP), masses AM (negative: the
// velocity is kept), codes KCODE, constraints NCON (a count, or with option
// "C" a code of digits), W masses WMF of the fixed-mass constraints; option
// "P" prints the result. Outputs the fitted PARF, ERRF, the W masses WM with
// their 2x2 error matrix WERR, the probability and the status.
void WWFIT(int NP, int NUP, const float* PAR, const float* ERR, int NDP, const float* AM, const int32_t* KCODE,
           int NCON, const float* WMF, const std::string& option, float* PARF, float* ERRF, float* WM, float* WERR,
           float& PROB, int& IERR);
void WWFSET(int NP, int NUP, const float* PAR, const float* ERR, int NDP, const float* AM, const int32_t* KCODE,
            const float* WMF, int& IERR);
void WWFGO(int NCON, float& PROB, int& IERR);
void WWFRES(float* PARF, float* ERRF, int NDP, float* WM, float* WERR);
void WWMASA(int NP, const float* PARF, const float* ERRF, int NDP, const float* MP, const int32_t* KCODE, float* WM,
            float* WERR);
// Momentum P of one particle's parameters A and DP(i,j) = dP(i)/dA(j)
// (column by column).
void WWPXYZ(int JP, const double* A, double* P, double* DP);
void WWKC(int NCON);
void WWKCNS();
void WWKUNM();
void WWPRTF();

// ---------------------------------------------------------------- jet-pair masses
// A jet is five reals (px, py, pz, E, m). Masses and errors are signed: a
// negative mass for M^2 < 0, an error of -1 when none was computed.
void WW2MAS(int IOPT, const float* JET1, const float* JET2, float ECM, float& M, float& DM);
void WW4MAS(int IOPT, const float* JET1, const float* JET2, const float* JET3, const float* JET4, float ECM, float& M1,
            float& DM1, float& M2, float& DM2);
// One pair from fit parameters A (p, tanl, phi), their 3x3 errors V and mass.
void WWMAS0(const float* A1, const float* V1, float m1, const float* A2, const float* V2, float m2, float& M,
            float& DM);
void WWMAS2(const float* A1, const float* V1, float m1, const float* A2, const float* V2, float m2, float EREF,
            float& M, float& DM);
void WWMAS1(const float* A1, const float* V1, float m1, const float* A2, const float* V2, float m2, const float* A3,
            const float* V3, float m3, const float* A4, const float* V4, float m4, float EREF, float& M, float& DM);

// ---------------------------------------------------------------- lepton parameters
// The tau momentum from the cosine COSA between the visible decay products
// and the hadronic system, its momentum PHAD and the energy left EREST.
float WWPTAU(float COSA, float PHAD, float EREST);

namespace wwlpar {
// The DST words of a lepton candidate's first track and first ECAL cluster
// that its fit parameters come from.
struct TrackWords {
  float p = 0, tlam = 0, phi0 = 0, kapp = 0;
  float em11 = 0, em21 = 0, em22 = 0, em41 = 0, em42 = 0, em44 = 0;
};
struct ClusterWords {
  float e = 0, de = 0, thet = 0, dthe = 0, phi = 0, dphi = 0;
};
// The kind of parameters of a candidate of type word itype (1 electron, 2
// muon, above 2 tau) under the option letters T, C, E (the last present
// wins): 1 track, 2 cluster, 3 cluster energy with track angles, 4 tau
// estimate, 0 none.
int kind_of(int itype, const std::string& chopt);
// Parameters PAR(3) and errors V(3,3) of kind k (1-3) in parameterisation
// ipp from the words; IERR 0, or 1 with the message for a combination that
// has none.
void params(int k, int ipp, const TrackWords& t, const ClusterWords& c, float* PAR, float* V, int& IERR);
// Photon clusters of an electron or muon added to its parameters: their
// summed four-momentum pa (px, py, pz, E) and energy variance dv.
void add_photons(int ipp, const float* pa, float dv, float* PAR, float* V);
}  // namespace wwlpar

// Fit parameters PAR(3) and errors V(3,3) of lepton candidate ILEP of
// /WWLEPT/ in parameterisation IPP, by the option letters of CHOPT; IERR 0
// or the refusal's code.
void WWLPAR(int ILEP, const std::string& CHOPT, int IPP, float* PAR, float* V, int& IERR);
// The older sequence: candidate 1, parameterisation 0.
void WWLECP(float* PAR, float* V);
