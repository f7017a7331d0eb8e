// The tau-pair class of the LL processor: its cone finders, the generated
// tau decays of a simulated event, and the photon-conversion finder it
// counts conversions with; the conversions entered into the event arrays.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /LLGCTP/: the conversion record of the last LLGCON call. Candidate
// arrays of 100 entries; entry k of an array is word base + k.
inline fortran::Common<1905> LLGCTP;
XTAVO_JOB_BLOCK(LLGCTP);
namespace llg {
constexpr int kMaxCand = 100;
constexpr int kNmatch = 1, kNcand = 2, kEmatch = 3;
constexpr int kTrk1 = 3, kTrk2 = 103, kTrk3 = 203, kClass = 303, kEobj = 403, kRad = 503, kRmin = 603,
              kQual = 703, kDxy = 803, kDth = 903, kCosop = 1003, kMass = 1103, kDxp1 = 1203, kDxp2 = 1303,
              kObj1 = 1403, kObj2 = 1503, kTru1 = 1603, kTru2 = 1703, kTru3 = 1803;
constexpr int kTrueEl = 1904, kOther = 1905;
}  // namespace llg
// /LLGCST/: per finder method 1-3 the matched true pair electrons (1-3),
// the other matched tracks (5-7) and the true conversions (9-11), summed
// over the job.
inline fortran::Common<12> LLGCST;
XTAVO_JOB_BLOCK(LLGCST);

// The conversion finder.
void LLGCON(int method, float emax);
void LLTCNV();
void LLGCNV(int itrk, int ictddx, int& ipart, float& rconv, float& rmin, float& chi, int& iflag, float& dxy,
            float& dth, float& cosop, float& amass);
void LLGCNC(int idata, float emax);
void LLGDXP(int it1, int it2, float& dxp1, float& dxp2, int& iep1, int& iep2);
float LLGCO1(int idata, float dxy, float dth, float rmin);

// The nearest ECAL cluster of a track direction (LLCONV).
void LLECAS(int i, int l, int j, float phic, float thc, float phit, float tht, int& jnear);

// The generated tau decays.
void LLMCTP();
void LLMCTA(float p1x, float p1y, float p1z, float p2x, float p2y, float p2z, float& cos1, float& cos2,
            float& cosax, float& acol);

// The tau-pair class and its tools.
void LLCONT(int n, const float* obj, const float* par, int maxc, int& ncone, int* iass, float* pch, float* pne,
            float* pall, float* qcone, int* nch, int* nne, int& ierr);
void LLCONF(int n, const float* obj, const float* par, int maxc, int& ncone, int* iass, float* pall, int* nch,
            int& ierr);
void LLTDIR(int ncone, const float* p, float& cosavr, float& acol, int& ierr);
void LLMUFI(const int* iobj, const int* icone, float* res1, float* res2, int& ierr);
void LLSTTP(int& istat);

namespace qg {
struct Blk;
}
// The pair geometry shared by the conversion finders.
namespace ll::detail {
// A track circle in the algebraic form K (x^2 + y^2) + B x + G y + D = 0
// about the event vertex, U = 1 + 2 K d0.
struct Circ {
  float k = 0, b = 0, g = 0, u = 0, phi0 = 0, d0 = 0;
};
Circ circ_at(const qg::Blk& t, float vx, float vy);
// The touching points of two oppositely curved circles on the line of their
// centres (relative to the vertex) and the arc lengths to them; false when
// the centres coincide.
bool touching(const Circ& ci, const Circ& cj, float pt[2][2], float s[2]);
// The unit tangent along the motion at a point of the circle.
void tangent(const Circ& c, const float* p, float* t);
// The electron test of a pair with its clusters (ieca 0: none).
bool ecal_match(const int* ieca, const float* p, const float* dp, const float* e, const float* de);
}  // namespace ll::detail
