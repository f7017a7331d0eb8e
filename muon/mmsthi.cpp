// The statistics of the muon matching, standing in until the MM processor
// is built.
#include "muon/muon.hpp"

#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

// Adds the number of MM tracks to word 1 of the muon-matching statistics.
void MMSTHI() {
  const int lst = RCLINK.I(119);
  const int lmm = RCLINK.I(lk::kMM);
  if (zebra::bank::nd(lst) >= 1) IQ(lst + 1) += zebra::bank::iword(lmm, 1);
}
