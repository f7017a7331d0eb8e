// The MONI process of the CV processor: wire-by-wire chamber monitoring.
#pragma once
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /CVMCOM/: word s + 1 is 1 when sector s (0-72) is monitored.
inline fortran::Common<73> CVMCOM;
XTAVO_JOB_BLOCK(CVMCOM);
