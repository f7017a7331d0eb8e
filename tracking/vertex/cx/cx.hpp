// The vertex processor (CX): beam spot and primary vertex, V0s, photon
// conversions and kinks. Its entries, blocks and the routines other
// processors call.
#pragma once
#include <cstdint>

#include <string>

#include "dst/dst.hpp"
#include "fortran/common.hpp"
#include "tracking/jet/op/op_fit.hpp"
#include "kuip/cmdargs.hpp"
#include "tracking/vertex/vertex.hpp"
#include "fortran/job_state.hpp"

// /CXFFRD/: the card values, 97 words (REAL unless noted).
//   1-10 CXPRPAR, 11-25 CXV0PAR, 26-42 CXPHPAR, 43-45 CXPRINT (INTEGER),
//   46 CXKEEP (4 characters), 47-61 CXTQUAL, 62-73 CXVKLPAR, 74-78 CXHIST
//   (INTEGER), 79 spare, 80-85 CXBEAM, 86-97 CXTKPAR.
inline fortran::Common<97> CXFFRD;
XTAVO_JOB_BLOCK(CXFFRD);
// /CXDUSE/: the CXUSE card, six 4-character words.
inline fortran::Common<6> CXDUSE;
XTAVO_JOB_BLOCK(CXDUSE);
// /CXLUSE/: finder switches PR, V0, PH, KELD, TK (LOGICAL).
inline fortran::Common<5> CXLUSE;
XTAVO_JOB_BLOCK(CXLUSE);
// /CXOCI/: 1 where a CXBEAM value overrides the calibrated beam spot.
inline fortran::Common<6> CXOCI;
XTAVO_JOB_BLOCK(CXOCI);
// /CXLTMP/: two control words, then the current CXN, CXV, CXP, CXA, CXN1,
// CXN2; declared per event by CXLINT.
inline fortran::Common<8> CXLTMP;
XTAVO_JOB_BLOCK(CXLTMP);
// /CXKNLN/: two control words, then CXWK and its 20 work banks.
inline fortran::Common<23> CXKNLN;
XTAVO_JOB_BLOCK(CXKNLN);

namespace cx {
// /CXFFRD/ words.
constexpr int kPrpar = 1, kV0par = 11, kPhpar = 26, kPrint = 43, kKeep = 46, kTqual = 47, kVklpar = 62,
              kHist = 74, kBeam = 80, kTkpar = 86;
// /RCLINK/ words of CX's banks.
constexpr int kCxcLink = 63;   // CXC, link -7 of CDC
constexpr int kCxsLink = 102;  // CXS, link -7 of CDS
// CXC words.
constexpr int cPrint = 1, cPrpar = 4, cV0par = 14, cPhpar = 29, cKeep = 46, cTqual = 47, cVklpar = 62,
              cTkpar = 74;
// /CXLTMP/ words.
constexpr int tCXN = 3, tCXV = 4, tCXP = 5, tCXA = 6, tCXN1 = 7, tCXN2 = 8;
// /CXLUSE/ words.
constexpr int uPR = 1, uV0 = 2, uPH = 3, uKELD = 4, uTK = 5;
// /CXDUSE/ words (card CXUSE)
constexpr int cUse = 1;

// Particle constants (GeV, squared masses GeV^2).
constexpr float kMe2 = 2.61e-7f, kMpi2 = 0.0194789f, kMp2 = 0.880369f;
constexpr float kMK0 = 0.4977f, kMLambda = 1.1156f;

// The CXBEAM defaults, each ending in a 1 in its last place.
constexpr float kBeamDefaults[6] = {-0.0101f, 0.1301f, 0.6501f, 0.0251f, 0.0011f, 1.1001f};

// The track source ICXUSE.
inline int32_t& icxuse() { return CXCNTL.source; }
// The constants bank CXC (0 when absent) and its REAL word k.
int cxc();
float cut(int k);
// The CX top bank (0 when absent).
int top();
// The first-call state of the processor (tests).
void reset_state();
}  // namespace cx

// Processor entries.
void CXINIT();
void CXSETR();
void CXBAT();
void CXDROP();
void CXFIN();
void CXIKU();
// The /CD/CX_STEER commands: the event again, cuts, beam spot, track source
// and finders.
void CXSAME();
void CXCUKU();
void CXBEKU();
void CXINPU();
void CXUSKU();
namespace cx {
// The commands' prompts (the command bridge's, replaceable in tests): the
// value keeps its preset when nothing is answered.
inline void (*prompt_int)(const std::string& prompt, int32_t& v) = KUPROI;
inline void (*prompt_real)(const std::string& prompt, float& v) = KUPROR;
}  // namespace cx

// The frame.
void CXLINT(int i);
void CXBOOK();
void CXLOAD(int itype, int ntrk, const int32_t* itrk, int& ivtx);
void CXSCRO();
void CXFIND();
void CXBSTA();
void CXFSTA();
void CXEVTS();
void CXPVRT();

// Track input. IW holds words 1-10 of the track record, RW words 1-47
// (its words 1-10 unused): iw[k-1] and rw[k-1] are word k.
void CXNTRK(int& n);
void CXTFIL(int i, int32_t* iw, float* rw, int& istat);
void CXTRCT(int i, bool& ok);
void CXUFIL(int ntrk, const int32_t* itrk, int iflag, float* par, float* cov, int& ierr);
void CXUNCZ(int ni, int nr, const int32_t* iwin, const float* rwin, int32_t* iwout, float* rwout, int& iflag);
void CXINCH(int& i);

// Beam position and primary vertex.
void CXBPOS(float* pos, int& istat);
void CXGPRI(float* xyz, float* cov, int isel, int& istat);
// The primary vertex for the z-constrained refit of the central tracks:
// found afresh from the CT tracks (ICXUSE 1 for the search, put back after)
// and returned as CXGPRI gives it for three tracks.
void cx_zfit_primary(float* xyz, float* cov, int& istat);
void CXPRIM();
void CXFPRI(int& ntrk, int32_t* itrk, float* xyz, float* cov, float* chi, float* chixy, float* chiz, int& istat);
void CXFIT2(int ntrk, const int32_t* itrk, float* chixy, float* chiz, float* v, int& ierr);
void CXFITZ(int ntrk, const int32_t* itrk, float* chiz, float* v, int& ierr);
void CXBMTK(int mode, float* par, float* cov);
// CXBEAM(NTRK, ITRK, XYZ, COV, CHI, CHIXY, CHIZ, ISTAT) is declared with the
// vertex package's blocks (tracking/vertex/vertex.hpp); this form also
// returns the number of tracks used.
void cx_beam_fit(int& ntrk, int32_t* itrk, float* xyz, float* cov, float* chi, float* chixy, float* chiz,
                 int& istat);

// Two-track vertex toolkit.
void CXINT(int ientry, int i, int j, float* alpha, int& ierr, float t, float* xv, float& dz, int isol, float* cov,
           float& chi, float* dxda, float* dxdb);
float CXMASS(float m1sq, const float* p1, float m2sq, const float* p2);
void CXVCHK(int i, int j, float& rmin);
void CXATRK(int i, int j, const float* xv, float sz2, float& phi0, float& d0, float& tanl, float& z0, float* cov);
void CXAFIL(int itype, int ntrk, const int32_t* itrk, int iv, float chi2, float chi2z, const float* p, float phi0,
            float d0, float tanl, float z0, float amass, const float* xv, const float* cov, const float* vcov);
void CXVFIL(int iv, float w1, float w2, float w3, float w4, float w5, float w6, float w7, float w8, float w9,
            float w10, float w11, float w12);
void CXVKFL(int iv, float cosp, float rfl, float dp, float dpi, float coso, float dz, float mee, float mpipi,
            float mppi, float mpbpi);
void CXVFIT();
// The first-call state of CXINT (tests).
void cx_reset_cxint();

// Secondary-vertex finders.
void CXV0();
void CXVKL();
void CXPHOT();
void CXPHG(int ientry, int i, int j, const float* kap, const float* bet, const float* gam, const float* xi,
           float* xp, float* dxda, float* dxdb, float* cov, float& chixy, float& chiz);
void CXAOPA(int i, int j, const float* xp, const float* dxda, const float* dxdb, float& phi0, float& d0,
            float& tanl, float& z0, float* cov);
void cx_reset_cxphg();

// Kink fit toolkit and kink search. Segments are (x0, y0, c, s, RHO).
void CXKFND(const float* x, const float* y, int n, const int32_t* iuse, int nmin, int nmax, float sig2, float* par1,
            float& chi1, int& ndf1, float* cov1, float* par2, float& chi2, int& ndf2, float* cov2, int& kink,
            int& k1, int& k2, float& dchi, float* res, int& ierr);
void CXKNC(double xk, double yk, const double* par1, const double* par2, const double* a1, const double* a2,
           double* dp1, double* dp2, double& dchi, int& ierr);
void CXSHPA(const double* delta, const double* par, double* parout);
void CXINV3(const double* a, double* ainv, int& ierr);
void CXZ0C(const float* a, const float* b, const float* ca, const float* cb, float* aout, float* bout, float& chi,
           int& ierr);
void CXADPC(float xp, float yp, const float* sigp, const float* par, const float* cov, float* parout,
            float* covout, float& chi, int& ierr);
void CXMOM(float cphi, float sphi, float kappa, float tanl, float bfield, float& pt, float& p, float* pvec);
void CXKFIL(int itype, int itrk, int iv, float chi2, float chi2z, const int32_t* nh, const float* p,
            const float* hel, const float* xv, const float* cov, const float* vcov);
void CXTK();

// The DST model's dE/dx recomputation (QGCHCR) and the jet chamber's r-phi
// segment routines (OPSFIT ... OPSORI) that the kink search calls.
