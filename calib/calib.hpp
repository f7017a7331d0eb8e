// The calibration database (VNCAL) and the run conditions (SU): the
// routines other subsystems call.
#pragma once
#include <cstdint>
#include <string>

#include "calib/qo/qo.hpp"

void SUBEAM(float* xyz, float* width, float* error, int& iflag);
void SUEBEA(float& ebeam, float& debeam, int& ifill);
void SUALL();
void SUSKIP(int& iok);
void SUPHYS(int& iok);
