// The event as a whole and its generated particles: thrust axis, missing
// momentum and jets found on the spot (PX), the generator tree as curved
// paths or momentum stubs (MC), and the point turn of the silicon drawing.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QHJETS/: 1 JALGO (0 cone, 1-6 y-cut scheme), 2 JCONER, 3 JEPSLN, 4 JYCUT
// (above 1 an x-min in GeV^2), 5 JNFORC (jets forced when above 0).
inline fortran::Common<5> QHJETS;
XTAVO_JOB_BLOCK(QHJETS);
namespace qhj {
constexpr int kAlgo = 1, kConeR = 2, kEpsilon = 3, kYcut = 4, kNForce = 5;
}  // namespace qhj

void PXDREC(const int32_t* list, int n);
void JTDREC();
void MCDREC(const int32_t* list, int n);
void QHTREE(int level);
void QHTRDR(int n, int level);
void QHKINE(int level);
void QHPTRA(float theta, float phi, float x0, float y0, float z0, int n, const float* x, const float* y,
            const float* z, float* xo, float* yo, float* zo);
