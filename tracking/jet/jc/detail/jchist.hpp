// The jet chamber's analysis histograms: the routines of the package.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /JCASTA/: 1 events analysed; for sector s words 10s-8, 10s-7, 10s-6 the
// events with a segment, with a good segment, with only one good segment.
inline fortran::Common<241> JCASTA;
XTAVO_JOB_BLOCK(JCASTA);

void JCASET();
void JCABOK();
void JCANA();
void JCDSTA();
// A per-wire triple ID, ID+1, ID+2 (sums of v, v^2 and entries).
void JCWRBK(int id, const std::string& title, int ifirst, int ilast);
void JCWRFL(int id, int iwire, float v);
// The triple turned into means (and spreads as errors).
void JCWRDO(int id, int iopt, float scale);
// The per-wire histograms ISTEP w + IBASE (w = IFIRST..ILAST) summarised
// into the triple ID (booked when missing), then turned into means: by
// their statistics (JCWRHS, sums of 2 and more) or by Gaussian fits
// (JCWRGS, sums of 30 and more). IOPT & 2: the spread as the value; & 1:
// the spread as the half-width; & 8 keeps the per-wire histograms.
void JCWRHS(int id, int ibase, int ifirst, int ilast, int istep, int iopt, float scale);
void JCWRGS(int id, int ibase, int ifirst, int ilast, int istep, int iopt, float scale);
void JCFITG(int id, float& a, float& xmean, float& sigma, float& chi2, int& ic, float* errors);
void JCQUAF(int id, const float* x, const int32_t* f, int n);
// The set-up of the calibration-output branch (the calibration dump, the
// linearisation table, its sectors and directory) and of the z branch.
void JCCSET();
void JCZSET();
// The icount-th FADC record of wire iwire in sector isect: the store index
// of its header word, 0 when there is none.
void JCGRP(int isect, int iwire, int icount, int& lrec);
// The segment bank of sector isect (link isect of CJ1S) and its number of
// segments; the segments with the most and the second most points; the
// item word |code| of the item bank litem for each point of segment iseg.
void JCGS1(int isect, int& nseg, int& lseg);
void JCTS01(int isect, int& nseg, int& ibest, int& n1, int& isecond, int& n2);
void JCGDS1(int isect, int iseg, int litem, int32_t* ivec, int& npnt, int maxdim);
// The empty event and end entries of the calibration-output and z
// branches, and the calibration branch's booking.
void JCCAL();
void JCCBOK();
void JCCFIN();
void CJZTR();
void CJZSTA();
// Hooks of the laser package (not built): JCLSET clears /JCLSTR/ word 26,
// the others mark their slot of /LTEST/.
void JCLSET();
void CJLAS();
void JCLRAN();
void CJLSTA();
struct LtestBlock {
  std::string cjlas = "      ", jclran = "      ", cjlsta = "      ";
};
inline LtestBlock LTEST;
XTAVO_JOB_VALUE(LTEST);

namespace jc {
// Tests: the once-a-job switches of the analysis forgotten.
void reset_analysis();
}  // namespace jc
