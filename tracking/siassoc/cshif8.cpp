// The CS momentum-resolution table, standing in until it is built.
#include "tracking/siassoc/siassoc.hpp"

void CSHIF8() {}
