// The Fortran-heritage core: global blocks, Hollerith words, fixed strings,
// the line formatter and logical units.
#pragma once
#include "common.hpp"
#include "format.hpp"
#include "fstring.hpp"
#include "hollerith.hpp"
#include "units.hpp"
