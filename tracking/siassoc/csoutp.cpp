// The CS output stage, standing in until it is built: nothing is written.
#include "tracking/siassoc/siassoc.hpp"

void CSOUTP() {}
