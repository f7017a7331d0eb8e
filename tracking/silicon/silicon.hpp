// The silicon package (SI): the routines other subsystems call.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"

// The silicon banks rebuilt from the DST.
void SIQGBU();

// /SILINK/: words 6-10 hold the silicon geometry banks SICT, SIGE, SIBA,
// SILA and SIDE that the last lookup found.
inline fortran::Common<10> SILINK;
namespace silk {
constexpr int kSict = 6, kSige = 7, kSiba = 8, kSila = 9, kSide = 10;
}

// Geometry lookups on the SICT > SIGE > SIBA > SILA > SIDE chains under
// link 20 of DAC. Ladder codes above 99 are z sides.
// The barrel (1 inner, 2 outer) holding a ladder side, 0 when unknown.
void SILTOB(int ladder, int& ibarrel);
// Global corners (four points x, y, z) of the active area of detector idet
// of a ladder side; ierr 0, or 1 with xcorn all 0.
void SIDTOX(int ladder, int idet, float* xcorn, int& ierr);
// The detector count and global outline of a whole ladder side.
void SILTOX(int ladder, int& ndet, float* xcorn, int& ierr);
// A local point of a frame (centre xcen, six axis angles in degrees) to
// global, and back.
void SITRLV(const float* xloc, const float* ang, const float* xcen, float* xglob);
void SITROV(const float* xglob, const float* ang, const float* xcen, float* xloc);
// A local point of detector idet of a ladder side of a barrel to global (and
// back), zero on failure; the geometry must have been located first.
void SILTOO(const float* xloc, int ibarrel, int ladder, int idet, float* xglob);
void SIOTOL(const float* xglob, int ibarrel, int ladder, int idet, float* xloc);
