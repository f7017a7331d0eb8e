// The CS Monte Carlo vertex study, standing in until it is built.
#include "tracking/siassoc/siassoc.hpp"

void CSVERT() {}
