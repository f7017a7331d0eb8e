// Stand-in until the four-jet PC-likelihood selection is built: the block
// of its PC likelihood handles.
#pragma once
#include "fortran/common.hpp"

// /WW4QNV/: 1-2 the handles of definitions 9001 and 9002 of the four-jet
// set, 35-38 those of the four jet-pairing sets; -1 when not defined.
inline fortran::Common<38> WW4QNV;
