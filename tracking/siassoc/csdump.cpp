// The CS dumps and histogram summaries, standing in until they are built.
#include "tracking/siassoc/siassoc.hpp"

void CSDUMP() {}
void CSHBSU(const std::string&) {}
