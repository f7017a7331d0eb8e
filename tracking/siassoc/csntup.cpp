// The CS ntuple, standing in until it is built.
#include "tracking/siassoc/siassoc.hpp"

void CSNTUP() {}
