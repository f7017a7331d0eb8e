// The luminosity selection with the silicon-tungsten luminometer: the event
// record of its clusters, the merged Bhabha candidate per side, the
// corrections and the acceptance cuts.
#pragma once
#include <vector>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QVSWVA/: the SW luminosity event record (side 1 right, side 2 left).
inline fortran::Common<1387> QVSWVA;
XTAVO_JOB_BLOCK(QVSWVA);
// /QVSWMG/: the merged Bhabha candidate of each side.
inline fortran::Common<20> QVSWMG;
XTAVO_JOB_BLOCK(QVSWMG);
// /QVSWRB/: the rebuilt cluster energies of each side.
inline fortran::Common<72> QVSWRB;
XTAVO_JOB_BLOCK(QVSWRB);
// /QVSWTR/: the candidates of each side and the chosen pair.
inline fortran::Common<53> QVSWTR;
XTAVO_JOB_BLOCK(QVSWTR);

namespace qvswva {
constexpr int kRun = 1, kEvent = 2, kVersion = 8;
// Cluster counts and the first word of each cluster array, right side; the
// left side's arrays start kLeft words later.
constexpr int kNRight = 85, kNLeft = 261, kLeft = 176;
constexpr int kEnergy = 86, kRadius = 93, kPhi = 100, kShower = 114, kKind = 142;
constexpr int kPartial17 = 170, kPartial18 = 184, kPeakOdd = 191, kPeakEven = 198, kSumOdd = 205, kSumEven = 212;
constexpr int kTrig1 = 751, kTrig2 = 755, kEbeam = 778, kEnd = 786, kBunchR = 796, kBunchL = 797;
// Word of cluster k (1-7) of array a (its right-side first word) on side s.
inline int at(int a, int s, int k) { return a + (s - 1) * kLeft + k - 1; }
}  // namespace qvswva

// The luminosity selection of the event: the record, the corrections, the
// merging, the acceptance cuts; flags SWIA, SWIR, SWOR, SWIL, SWOL.
void RBABSW(int& f1, int& f2, int& f3, int& f4, int& f5);
void RSWCLS();
void RSWCOR();
float RSWPSR(float e, float s, float r, float eb, const fortran::Common<1387>& record);
float RSWPSL(float e, float s, float r, float eb, const fortran::Common<1387>& record);
float RSWUR(float r, float eb, const fortran::Common<1387>& record, int flag);
float RSWUL(float r, float eb, const fortran::Common<1387>& record, int flag);
void RSWRBD();
void RSWMRG();
// option: decimal digits enabling cuts 1 (units) to 8.
void RSWBIT(int option, int& f1, int& f2, int& f3, int& f4, int& f5);
void RSWPRE(int& f);

// The correction functions of the run periods: energy responses, pad-row
// polynomials (0-9 and 10 for A), the azimuth within a tower and the beam
// spot (radii and azimuths of the clusters with a positive radius).
float RSWPR4(float e, float s, float r, float eb, const fortran::Common<1387>& record);
float RSWPR5(float e, float s, float r, float eb, const fortran::Common<1387>& record);
float RSWPL4(float e, float s, float r, float eb, const fortran::Common<1387>& record);
float RSWPL5(float e, float s, float r, float eb, const fortran::Common<1387>& record);
float RSWURN(int n, float s);
float RSWULN(int n, float s);
float RPHCOR(float phi, float r, int side);
void RSWBUC(const fortran::Common<1387>& record, float* rr, float* phir, float* rl, float* phil);

// /BSCOM/: 1-3 a beam spot x, y, z (cm) for data of run 1, 4 the bunch
// number the SW beam spot is asked for.
inline fortran::Common<4> BSCOM;
XTAVO_JOB_BLOCK(BSCOM);

namespace lumisw {
// A trace of the correction functions' calls, by name with their
// arguments, kept only while tracing is on (tests).
struct Call {
  const char* name;
  std::vector<float> args;
};
std::vector<Call>& calls();
bool& tracing();
// The job's first correcting call and RSWPSR's printed lines forgotten
// (tests).
void reset();
// The first-call messages of the energy functions and the beam spot's run
// forgotten (tests).
void reset_corrections();

// The tables of the correction functions, fitted to the simulation by
// tools/swcalib (rswfun_tables.cpp). Energy, routine 0 RSWPL4, 1 RSWPL5,
// 2 RSWPR4, 3 RSWPR5: per radial bin b SCALE, SCALEF, E1, E2, E3, E4, CN.
// Radius, table 0-10 RSWUL0..RSWULA, 11-21 RSWUR0..RSWURA: C(i, n) at
// [n - 1][i - 1].
extern const float kEnergyTables[4][60][7];
extern const float kRadiusTables[22][32][7];
// The response of a parameterised bin of a table row at preshower value p,
// held to 0.4-1.5; and an energy routine's (0-3) steps after the response,
// the linearity of the run's period and the final factor, from A2 (no
// messages).
float response(const float* row, float p);
// Whether energy routine 0-3 divides by the plain response (SCALE) in bin b.
bool plain_response(int routine, int b);
float after_response(int routine, float a2, int run, float ebeam);
}  // namespace lumisw
