// The electromagnetic calorimetry (EM): the blocks other subsystems read.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /EMCPAR/: the cluster-kind table. Words 8-14 the link table of a merged
// cluster, indexed by the kind numbers of words 29 (EB) and 31 (EE); word
// 7 + kind is the link of the cluster's EB or EE fine-cluster list.
inline fortran::Common<40> EMCPAR;
XTAVO_JOB_BLOCK(EMCPAR);

// Direction of a barrel lead-glass block (1-9440) in radians: its polar and
// azimuthal lower edge, centre and upper edge; all 0 outside the barrel.
void EBTHPH(int block, float* theta, float* phi);

// The end-cap lead glass: EEBXYZ, /EELMON/ and the EE processor.
#include "calorimetry/em/ee/ee.hpp"

// The next run of at least two channels at or above trunc(thr) in
// array[ipos..n] (indexed from 0): ifound 1 with its first channel and ipos
// at the channel that ended it (n + 1 at the end of the array); a lone
// channel is passed over.
void PBRACS(const int32_t* array, float thr, int n, int& ipos, int& ifirst, int& ifound);

// Prints the EM cluster information of the current event.
void EMPRNT(int n, const std::string& chopt);
