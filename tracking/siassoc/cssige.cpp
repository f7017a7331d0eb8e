// The CS silicon input (geometry summary, hits, truth, smeared hits),
// standing in until it is built.
#include "tracking/siassoc/siassoc.hpp"

void CSSIGE() {}
void CSSIHI() {}
void CSSIMC() {}
void CSSISM() {}
