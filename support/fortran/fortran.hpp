// The Fortran-heritage core: global blocks, Hollerith words, fixed strings,
// the line formatter, logical units and the numeric intrinsics.
#pragma once
#include "fortran/common.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
