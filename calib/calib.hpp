// The calibration database (VNCAL) and the run conditions (SU): the
// routines other subsystems call.
#pragma once

#include "calib/qo/qo.hpp"
#include "calib/su/su.hpp"
