// Stands in for EMPRNT, the EM cluster printout of the cluster merging,
// until the merging is built: it reports that it was called.
#include <string>

#include "calorimetry/em/em.hpp"
#include "framework/dummy.hpp"

void EMPRNT(int, const std::string&) { RDUMRP("EMPRNT", Severity::info); }
