// ZOZOZ: clustering of an event down to one cluster in one of six recombination
// schemes, and readers of the stored clustering.
#pragma once
#include "fortran/fortran.hpp"
#include "fortran/job_state.hpp"

// /YCL/: words 1-20 the y of the merge from n+1 to n clusters; 21-4020 the
// configurations of 1..20 clusters (blocks of 200 words, 10-word slots); 4021-5020
// the merging history (removed and kept slot of each merge, as reals).
inline fortran::Common<5020> YCL;
XTAVO_JOB_BLOCK(YCL);
// /YINT/: word 1 the scheme of the last clustering (0 before any), word 2 the
// number of particles, word 3 zero, then one 10-word record per particle.
inline fortran::Common<5003> YINT;
XTAVO_JOB_BLOCK(YINT);

namespace zozoz {
constexpr int kMaxParticles = 500;
constexpr int kMaxConfig = 20;
// First word (1-based) of slot k of the n-cluster configuration in /YCL/.
constexpr int config_word(int n, int k) { return 20 + 200 * (n - 1) + 10 * (k - 1) + 1; }
// History words of the merge from m to m-1 clusters: removed slot J, kept slot I.
constexpr int history_removed(int m) { return 4019 + 2 * m; }
constexpr int history_kept(int m) { return 4020 + 2 * m; }
// First word of the initial record of particle i in /YINT/.
constexpr int particle_word(int i) { return 10 * (i - 1) + 4; }
// The y of a pair of records in scheme imode (before normalisation).
double pair_y(int imode, const float* a, const float* b);
}  // namespace zozoz

void YKERN(int& imode, int& nt, int itkdm, const float* ptrak, int& ierr);
void YNJET(float ycut, int& njet, int& ierr);
void YYJET(int njet, float& ylow, float& yhigh, int& ierr);
void YAXES(int njet, float* axes, int& ierr);
void YASSO(int njet, float* axes, int* iasso, int& ierr);
void YREAS(int njet, float* axes, float& ymin, int* iasso, int& ierr);
void YTREE(int iprint, float* trows, int& ierr);
