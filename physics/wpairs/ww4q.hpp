// The four-jet W-pair selections: their working blocks, the event shapes of
// the selected objects, the four-jet matrix-element weight and the hooks of
// the outside event-shape and matrix-element libraries.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /WWTHRC/: the event shapes of the last WWTHRU call. 1-3 minor, major,
// thrust, 4-12 their axes; 13-15 the sphericity eigenvalues (ascending),
// 16-24 their vectors; 25-27 the linearised-tensor eigenvalues, 28-36 their
// vectors; 37 the Fox-Wolfram moment H0, 38-43 H1-H6.
inline fortran::Common<43> WWTHRC;
XTAVO_JOB_BLOCK(WWTHRC);

// /WW4QNV/: 1, 2 the handles of the standard and alternate PC selections
// (-1: not defined), 3-34 the variable vector X1-X32, 35-38 the handles of
// the jet-pairing selections, 89, 90 run and event of the variables held.
inline fortran::Common<90> WW4QNV;
XTAVO_JOB_BLOCK(WW4QNV);
namespace ww4q {
constexpr int kStandard = 1, kAlternate = 2, kVars = 3, kPairing = 35, kRun = 89, kEvent = 90;
constexpr int kNvar = 32;
// The variable tags, also the ntuples' column names.
extern const char* const kTags[kNvar];
}  // namespace ww4q
// /WW4QPH/: the working record of the variables (55 words).
inline fortran::Common<55> WW4QPH;
XTAVO_JOB_BLOCK(WW4QPH);
// /WW4QJE/: the four jets by decreasing energy: 1-4 E, 5-8 px, 9-12 py,
// 13-16 pz, 17-20 masses, 21-24 momenta.
inline fortran::Common<24> WW4QJE;
XTAVO_JOB_BLOCK(WW4QJE);
// /WW4QPO/: PCLIS's answer: 1 IPASS, 2 IREG, 3 IERR, 4 PLCOR, 5 PLNOC, 6 PLSCL.
inline fortran::Common<6> WW4QPO;
XTAVO_JOB_BLOCK(WW4QPO);

// /WWRLVR/: the relative-likelihood variables of the last call: 1-30 the
// use flags, 51-80 the raw values, 101-130 the transformed ones, 151 the
// likelihood, 152, 153 the signal and background products.
inline fortran::Common<153> WWRLVR;
XTAVO_JOB_BLOCK(WWRLVR);

// The event shapes of the objects of object-mode MODE (/WWTHRC/ filled).
void WWTHRU(int MODE, float& THRUST, float& SPHER, float& OBLAT, float& APLAN, int& IERR);
// sqrt of the largest four-fermion matrix element over the 24 orderings of
// the jets PJET (5 x 4); IPAIR (4) a jet pairing, all zero for none.
void WWCX4J(const float* PJET, const int32_t* IPAIR, int MODE, float& W);
// The matrix elements of the 24 orderings, -999.0 where none was computed.
void WWEX4J(const float* PJET, int MODE, float* VALUES);
// The ntuples of the PC variables: MODE 0 books, 1 fills one row.
void WW4QNT(int MODE);
// The momentum of jet fit parameters (a, cot theta, phi).
void WWXYZ(const float* PAR, float* P);

// The outside event-shape library's hook: seven results of the visible
// energy E, -999.0 each when the library is absent.
void PXERT3(float E, float* O);

// The outside four-fermion matrix-element library (absent here: each entry
// reports its call and computes nothing) and the blocks it is handed.
struct Exccc3 {
  int32_t icoul, iqcd;
};
inline Exccc3 EXCCC3;
XTAVO_JOB_VALUE(EXCCC3);
inline double AREA1[16];
XTAVO_JOB_VALUE(AREA1);
inline double AREA11[6];
XTAVO_JOB_VALUE(AREA11);
inline double MOMENTA[38];
XTAVO_JOB_VALUE(MOMENTA);
inline double AREA9[2];
XTAVO_JOB_VALUE(AREA9);
void EXCRS4(const double* pjet, int iflag, double* q1, double* q2, double* q3, double* q4, int& istat);
void EXCDL4(const double* ptot, double* q);
void SETPRO(double* w1, double* w2, int& i1, int mode, int& i2, const char* const flav[4]);
void MOMSET();
void MOMARR(double* w1, double* w2);
void EXCMTX(double& value, double& a, double& b);
namespace ww4q {
// The first-call state of WWEX4J (tests: the banner again).
void reset_excalibur();
// A matrix element standing for the library (tests): given /MOMENTA/, the
// squared matrix element of its particles; unset, the entries are dummies.
std::function<double(const double*)>& matrix_element();
}  // namespace ww4q

// Services the four-jet selections share.
namespace ww4q {
// sqrt(s): twice the header's beam energy (MeV) in GeV.
float ecm();
// Run and event number of the GNRL block.
void gnrl_run_event(int& run, int& evt);
// The largest energy of the selected ECAL clusters, 0 when none.
float emax_ecal();
// The selected charged tracks with jet number k, for k = 1..njet (at most
// 20) into count[k - 1].
void jet_track_counts(int njet, int* count);
// Fit input of four jets (5 x 4): parameters PAR (12) and the diagonal
// 12 x 12 error matrix ERR of WWJECP.
void fit_input(const float* jets, float* par, float* err);
// The kinematic fit of the fit input with the W assignment of the four jets
// and constraint code ncon: W mass, its error, probability and status.
struct Fit {
  float wm = 0, dwm = 0, prob = 0;
  int ierr = 0;
  float parf[12] = {};
};
Fit fit(const float* par, const float* err, const float* am, const int32_t* assign, int ncon);
// The four-jet statistics of /WWSTAT/: a call of type t, a selected event.
int count_call();
void count_selected(int t);
// The momentum of the jet of five words p: its length.
float pmag(const float* p);
// Cosine of the angle between a and b (3 words); dflt when |a||b| is not
// above tiny.
float cosine(const float* a, const float* b, float tiny, float dflt);
}  // namespace ww4q

// The preselection of the four-jet likelihoods (TKMH, visible energy,
// hardest ECAL cluster, sqrt(s'), y34, tracks in every jet, one converging
// five-constraint fit) and their seven variables.
namespace ww4q {
struct Presel {
  bool passed = false;
  int ierr = 0;         // 1 after a sqrt(s') or jet failure, else the last fit's status
  float sqs = 0, y34 = 0, y45 = 0;
};
// Under the caller's cut set and object mode; routine names the messages,
// jet_text the jet-failure text.
Presel preselect(const char* routine, const std::string& jet_text);
// The Ecm warning when sqrt(s) is more than 5 GeV from the reference set.
void check_nominal(const char* routine, float sqs);
// The variables of slots 6, 7, 13, 20, 21, 26, 28 into x[k - 1]; the
// balance of slot 26 over the jets in /WWJETZ/ order, or sorted.
void likelihood_variables(const Presel& p, bool sorted_balance, float* x);
}  // namespace ww4q
