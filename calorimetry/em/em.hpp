// The electromagnetic calorimetry (EM): the blocks other subsystems read.
#pragma once
#include "fortran/common.hpp"

// /EMCPAR/: the cluster-kind table. Words 8-14 the link table of a merged
// cluster, indexed by the kind numbers of words 29 (EB) and 31 (EE); word
// 7 + kind is the link of the cluster's EB or EE fine-cluster list.
inline fortran::Common<40> EMCPAR;

// /EELMON/: the end-cap temperature monitoring; real words 165, 166 (end
// cap 1) and 167, 168 (end cap 2) are set from the dense data.
inline fortran::Common<168> EELMON;
