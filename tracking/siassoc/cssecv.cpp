// The secondary-vertex classification of the CS tracks, standing in until
// the silicon vertex stage is built: every track keeps category 0.
#include "tracking/siassoc/siassoc.hpp"

void CSSECV() {}
