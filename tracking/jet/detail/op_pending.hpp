// Blocks of the CJ parameters that OP's neighbours read, declared here until
// the CJ parameter header that owns them is in (same name and size).
#pragma once
#include "fortran/common.hpp"

// /CJCNTL/: the CJ control words; word 47 the drop level (card CJDROP).
inline fortran::Common<48> CJCNTL;
