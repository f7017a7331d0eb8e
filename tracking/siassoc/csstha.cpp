// The association statistics, standing in until the run statistics are
// built: nothing is counted.
#include "tracking/siassoc/siassoc.hpp"

void CSSTHA(int, int) {}
