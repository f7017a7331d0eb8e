// The electromagnetic calorimetry (EM): the blocks other subsystems read.
#pragma once
#include "fortran/common.hpp"

// /EMCPAR/: the cluster-kind table. Words 8-14 the link table of a merged
// cluster, indexed by the kind numbers of words 29 (EB) and 31 (EE); word
// 7 + kind is the link of the cluster's EB or EE fine-cluster list.
inline fortran::Common<40> EMCPAR;

// Direction of a barrel lead-glass block (1-9440) in radians: its polar and
// azimuthal lower edge, centre and upper edge; all 0 outside the barrel.
void EBTHPH(int block, float* theta, float* phi);

// The end-cap lead glass: EEBXYZ, /EELMON/ and the EE processor.
#include "calorimetry/em/ee/ee.hpp"
