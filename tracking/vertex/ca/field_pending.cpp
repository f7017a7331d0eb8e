// Stand-ins for the muon-matching processor until it is built: its link
// area and the two routines run after a merge of muon tracks.
#include "tracking/vertex/ca/ca.hpp"

#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

fortran::Common<12> MMLINK;

// The hadron-calorimeter links of the merged tracks need no refresh here.
void MMTOHM() {}

// Adds the number of MM tracks to word 1 of the muon-matching statistics.
void MMSTHI() {
  const int lst = RCLINK.I(119);
  const int lmm = RCLINK.I(lk::kMM);
  if (zebra::bank::nd(lst) >= 1) IQ(lst + 1) += zebra::bank::iword(lmm, 1);
}
