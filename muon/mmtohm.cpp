// The merging of the MM tracks with the hadron-calorimeter candidates,
// standing in until the MM processor is built: the hadron-calorimeter links
// of the merged tracks need no refresh here.
#include "muon/muon.hpp"

void MMTOHM() {}
