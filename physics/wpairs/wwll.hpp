// The l nu l nu W-pair selection: the MIP-plug veto, the ntuple row and its
// work record, the topology variables, the cut masks of the one-, two- and
// three-jet events and the small object routines they read.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------- MIP plug
// /WWMIP/: 1 an inner-layer coincidence, 2 an outer-layer coincidence,
// 3 and 4 the coincidence patterns of end 1 and end 2.
inline fortran::Common<4> WWMIP;
XTAVO_JOB_BLOCK(WWMIP);

// The veto word of the MIP-plug tiles, the largest charges of the outer
// coincidences and single outer hits (-999 when none), END and PHIMSK of the
// last record.
void WWMIPB(bool iprt, int& imipve, float& qmax4, float& q2max4, float& qmax5, int& iend, int& iphi);
// Per tile (e, l, s) at (e-1) + 2 (l-1) + 8 (s-1): the largest pulse, its
// time and the tile status.
void WWMPIN(int32_t* iadcmx, float* td0, int32_t* istat, int& ierr);
void WWMPGE(int32_t* imip);
void WWMPCO(const int32_t* imip);
void WWMPST(int& istat);

// ---------------------------------------------------------------- the row
// /WWLLVC/: the 130 columns of ntuple 2.
inline fortran::Common<130> WWLLVC;
XTAVO_JOB_BLOCK(WWLLVC);
// /WWLLN2/: the 70 words of the row the topology and cut routines read.
inline fortran::Common<70> WWLLN2;
XTAVO_JOB_BLOCK(WWLLN2);
// /WWLL2D/: two-jet variables (1-18 reals, 19-22 integers).
inline fortran::Common<22> WWLL2D;
XTAVO_JOB_BLOCK(WWLL2D);
// /WWLL3D/: three-jet variables (3, 4, 19, 20 integers).
inline fortran::Common<21> WWLL3D;
XTAVO_JOB_BLOCK(WWLL3D);

namespace wwll {
// /WWLLN2/ words by name.
constexpr int kEbeam = 1, kNlctrk = 2, kNlecal = 3, kNljet = 4;
constexpr int kPx1 = 5, kPx2 = 10, kPx3 = 15;   // px, py, pz, E, m of each jet
constexpr int kElphot = 20, kPid1 = 21, kNctrk1 = 24, kQ1 = 27;
constexpr int kNvemu = 30, kCosvmu = 31, kPhivmu = 32, kOpmx = 33, kEclus1 = 34, kNecal1 = 35;
constexpr int kNveha = 38, kCosvha = 39, kPhivha = 40, kEcal1 = 41, kCosthe = 44, kPhie = 45;
constexpr int kSihi1 = 46, kSihi2 = 47, kSiho1 = 48, kSiho2 = 49, kTof1 = 50;
constexpr int kImipve = 51, kQtile5 = 52, kEgcmax = 53, kXswfd = 54, kNvswmp = 55, kGcphi = 56;
constexpr int kNhcv1 = 57, kKsig1 = 60, kDpp1 = 63, kChir1 = 66, kImipl = 69, kImipr = 70;
// /WWLLCT/: card c (1-21 by order of declaration) value iw.
constexpr int kAcop = 1, kAcol = 2, kX1 = 3, kX2 = 4, kRsum = 5, kXt = 6, kAmax = 7, kAmin = 8, kMvis = 9,
              kBtb = 10, kCosp = 11, kCosa = 12, kZcut = 13, kRgam = 14, kSpmi = 15, kSpma = 16, kSpac = 17,
              kExtr = 18, kJntr = 19, kQ1q2 = 20, kXa = 21;
inline float card(int c, int iw) { return WWLLCT.R(8 * (c - 1) + iw); }
constexpr int kOpmxCut = 169, kEclusCut = 171;
}  // namespace wwll

// The row into /WWLLN2/.
void WWLLNF(const float* vec);
// Momentum-rescaling significance of jet ip at the transverse fraction x,
// and its smallest value over the first one, two or three jets.
void WWLLXT(float x, int ip, float& sig);
void WWLLX1(float x, float& sig);
void WWLLX2(float x, float& sig);
void WWLLX3(float x, float& sig);

// Topology variables.
void WWLLD1();
void WWLLD2();
void WWLLD3(int& iflag);
void WWOMEG(const float* a, const float* b, const float* c, float& sum, int ig, int& ib);

// Two-jet cut masks.
void WWLLDJ(int32_t* masks);
void WWLLCU(int iw, int& mask);
void WWDQ12(int& irej);
void WWCSIG(float& s1, float& s2);
void WWMPDI(int mode, int& iflag);
// One- and three-jet cut masks.
void WWLLMJ(int& ipass, int32_t* masks);
void WWLC1A(int& mask);
void WWLC1B(int& mask);
void WWLC1C(int& mask);
void WWLLTJ(int& ipass, int& mask);
void WWLLC3(int& mask);
void WWKSIG(float& s);

// Object routines.
void WWFOMU(int i, int& iflag);
void WWJEMU(int i, int j, float& a3, float& a2);
void WWJEHA(int i, int j, float& a3, float& a2);
void WWLLFO(float& xfwd);
void WWLLGC(float& emax, float& phi);
void WWLLSM(int& n);
void WWCOR(float* v, float eb);
void WWBSPL(int32_t w, int& lo, int& hi);
void WWLLAC(int& id1, int& id2, int& iprod, int& isum);
void WWLLAS(int iprod, int isum, int& iclass);

// Lepton flavours and pair class of the row.
void WWLLCL(int& kclass, int& k2);
void WWLLHH(int& t1, int& t2, int& prod, int& sum);
void WWLLXH(int& t1, int& t2, int& prod, int& sum);
void WWLLXL(int& t1, int& t2, int& prod, int& sum);
// Decay type of the generated tau at TREE entry itau.
void WWTDKT(int itau, int& idk);
void WWTPRT();
// Production and decay angles of a W pair (W1 = p1 + p2, W2 = p3 + p4).
void WWANGL(const float* p1, const float* p2, const float* p3, const float* p4, float& cw1, float& ct1, float& ph1,
            float& cw2, float& ct2, float& ph2, int& ierr);
void WWANGD(const double* p1, const double* p2, const double* p3, const double* p4, double& cw1, double& ct1,
            double& ph1, double& cw2, double& ct2, double& ph2, int& ierr);
void WWDLN4(const double* d, const double* p, double* ps);

