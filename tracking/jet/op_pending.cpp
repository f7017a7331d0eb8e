// Stand-in of the step of OP still to be built: the conversion writes no
// CJ track.
#include <cstdint>

#include "tracking/jet/op.hpp"

void OPTCJ4(int, int) {}

