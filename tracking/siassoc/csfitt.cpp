// The CS track fits, standing in until they are built: no fits are made.
#include "tracking/siassoc/siassoc.hpp"

void CSFITT(int) {}
