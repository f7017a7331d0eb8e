// The central-track package (CT): the routines the I/O package calls.
#pragma once
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QGHWBF/: the event's hit summary of the vertex and jet chambers, 224 bits
// in seven words, rebuilt at every event.
inline fortran::Common<7> QGHWBF;
XTAVO_JOB_BLOCK(QGHWBF);

// Converts the central tracks of an event read.
void CTOCVN();
// The package's CTCVCAL switch.
bool ctcvcal_on();
