// Association algorithm 5 (read back from the DST bank), standing in until
// it is built: it records no associations.
#include "tracking/siassoc/siassoc.hpp"

void CSQGAS() {}
