// The expected energy loss, standing in until the jet-chamber package
// provides it.
#pragma once
#include "fortran/common.hpp"
#include "tracking/jet/cj.hpp"

// /CJDX/: the parameters of the expected dE/dx (words 1-7).
inline fortran::Common<10> CJDX;
// The expected truncated-mean dE/dx of a particle of momentum p, mass am and
// charge q from the parameters in /CJDX/.
float CJDEDX(float p, float am, float q);
// The stored end points of CJ tracks (CJEPGT): tracking/jet/cj.hpp.
