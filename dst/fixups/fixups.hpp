// The DST fix-up and monitoring subsystem: the routines the event chain,
// the I/O package and the QG processor call.
#pragma once
#include <string>

#include "fortran/common.hpp"

// /QGCFIX/: the fix-up control block. Word 128 the number of DST fix-ups
// applied to the current event (a positive count: the event's DST differs
// from the one read).
inline fortran::Common<132> QGCFIX;

// The fix-ups of a step of the event chain.
void QGFIX(int step);
// Swaps the silicon and vertex information of the DST blocks.
void QGTOSI(const std::string& chswap, const std::string& chvrtx, int& ierr);

// Cards, monitoring and the silicon banks under GNRL (the QG processor).
void QGFDIN();
void QGDXIN();
void QGFIXI();
void QGSICS();
void QGBOOH();
void QGANAL();
// Silicon hits of a CTRK track decoded from its SIH1 and SIH2 words.
// The silicon hits stored on the DST for track itrk in barrel ibar: ladder,
// wafer, r-phi and z hit codes (0 when none, all 0 without the track).
void QGCSLD(int itrk, int ibar, int& ladder, int& idet, int& ihitxy, int& ihitz);
// Refits CTRK block itrack in place (0 all), ioptz 1 with the z and ioptxy 1
// with the x-y primary-vertex constraint; ierr 0 on success.
void QGCTRE(int itrack, int ioptz, int ioptxy, int& ierr);
namespace qgcs {
// A packed hit word Z*100000 + L*1000 + D*100 + R read.
struct Hits {
  int ladder = 0, det = 0, rphi = 0, z = 0;
};
Hits decode(int h);
// The QGCS bank below GNRL (0 when none), the tracks it holds in full, and
// word j (1 track number, 2 and 3 the barrels) of its track k.
int bank();
// The same of the GNRL bank without silicon ("Strange, no non-SI GNRL
// bank" when a swapped GNRL has none after it).
int bank_without_silicon();
int tracks(int l);
int word(int l, int k, int j);
}  // namespace qgcs
void QGSIHI(int itrk, int& nrphi, int& nz, int& irphi1, int& irphi2, int& iz1, int& iz2);

// The FDET energy fix-up of the current event's DST.
void QGFDFX();
// The expected jet-chamber dE/dx (keV/cm) at momentum p (GeV/c) of a
// particle of that mass (GeV) and charge.
float QGDEDX(float p, float mass, float charge);

// Actions of the /QG commands of the subsystem.
void QGCTRX();
void QGTOSX();
void QGDXBX();
void QGSMGL();

// Adds to the packed covariance COV of the helix PAR the multiple scattering
// of each material layer of /CTOCR/ selected by a bit of |MASK|; a negative
// MASK takes it away again; bit value 2^28 limits the change to the r-phi
// part, 2^29 to the s-z part. DONE returns the layer bits applied.
void QGADMS(const float par[5], float cov[15], int mask, int& done);

// /DXPAR/: the dE/dx parameter selection of the DST recalculation; word 4
// the version of the corrections.
inline fortran::Common<430> DXPAR;

// The truncation correction of a truncated mean of nused of n charges taken
// up to the fraction fhi, with the two parameters par.
float QGDXTC(float dedx, int n, int nused, float flo, float fhi, const float par[2]);
// The weights of the hypotheses p, K, pi, mu, e for a measured dE/dx and its
// error at momentum p: signed chi-square probabilities (the sign that of the
// measured minus the expected value); QGDXW2 lets the momentum vary within
// its error sigmap.
void QGDXW1(float dedx, float sigma, float p, float w[5]);
void QGDXW2(float dedx, float sigma, float p, float sigmap, float w[5]);
// The dE/dx of a track whose dip angle changed from atan(tanl0) to
// atan(tanl1).
void QGCHCR(float dedx, float tanl0, float tanl1, float& dedxn);
