// The barrel lead-glass blocks for the EB fix-ups: their angles, the
// event's block list, the cluster owning a block.
#pragma once

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// The lower, centre and upper polar angles and azimuths of EB block iblk
// (1-9440; zeros outside).
void QGTHPH(int iblk, float theta[3], float phi[3]);
// The event's EB blocks from EBNG: their count (at most 1000), numbers and
// energies (MeV).
void QGEBBL(int& n, int* addr, float* energy);
// The raw energy and the energy-weighted polar angle of ECAL cluster iblk
// from its blocks.
void QGEBRA(int iblk, float& e, float& th);
// The ECAL cluster owning packed block address addr, 0 when none.
void QGEBBC(int addr, int& iblk);
// The real word at position jpos of ECAL block iblk set to value.
void QGEBSD(int jpos, int iblk, float value);
// A pure barrel lead-glass cluster: SOUR with bit value 128 set, 256 clear.
inline bool pure_eb(int sour) { return (sour & 128) != 0 && (sour & 256) == 0; }
namespace qgebsm {
// The factor of EB smearing-table row q (1-59) and column c (1-160), as
// the job's first call made it; 0 before that call.
float factor(int q, int c);
// The table forgotten: the next call makes it again (tests).
void forget();
}  // namespace qgebsm

// The EBCO response: /QGEBCI/ 1 correction type (1 energy response, 2
// polar-angle shift, 3 relative energy resolution, 4 polar-angle
// resolution), 2 particle type (1 e+-, 2 other), 3 the measured energy
// being inverted, 4 the polar angle.
inline fortran::Common<4> QGEBCI;
XTAVO_JOB_BLOCK(QGEBCI);
// The Monte-Carlo high-energy correction near block centres.
void QGEBMC(float e, float th, float phi, float& eout);
// The true energy and corrected angle from the measured ones.
void QGEBCR(float e, float th, float& eout, float& thout);
// The squared residual of the response inversion at true energy x.
float QGEBFE(float x);
// One response parameter of correction type and particle type.
float QGEBFC(float e, float th, int type, int part);
// The polar-angle samples around th: ip1, its neighbour ip2, iflag the
// special sample (0 for none).
void QGEBCP(float th, int& ip1, int& ip2, int& iflag, int& ifail);
// Sample ip's angles and coefficients for energy e.
void QGEBCD(int ip, int type, int part, float e, float thr[3], float c[4], int& n, int& ifail);
// The response fall towards a block edge at fraction u of the half-width.
void QGEBCM(float u, float v, float& g);
// The energy, polar-angle and azimuthal errors.
void QGEBSG(float e, float th, float& sige, float& sigth, float& sigphi);
namespace qgebco {
// [type 1-4][at most, above 50 GeV][particle 1-2][sample 1-90][c1-c4]
extern const float kCoefficients[4][2][2][90][4];
// The lower, centre and upper polar angle of sample ip (1-90).
void sample(int ip, float thr[3]);
// The saved sample answer forgotten (tests).
void forget();
}  // namespace qgebco
