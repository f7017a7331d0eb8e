// EB internals: lifting a bank by its descriptor and the ADC pairs of the
// raw bank.
#pragma once
#include <algorithm>
#include <cstdint>

#include "calorimetry/em/eb/eb.hpp"
#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace eb::detail {

// Lift bank b of /EBXZBR/ at link jb of lsup (or stand-alone into lsup when
// jb is 2) in division div; nd >= 0 sets its data words first. nzero as
// MZLIFT's.
inline int lift(ebzb::Bank b, int32_t& l, int32_t& lsup, int jb, int div, int nd = -1, int nzero = 0) {
  if (nd >= 0) ebzb::data_words(b) = nd;
  MZLIFT(div, l, lsup, jb, ebzb::desc(b), nzero);
  return l;
}

// The calibration link area /EBXLNC/ made active.
inline void activate_calibration_links() {
  if (EBXLNC.I(1) == 0) MZLINT(ixstor(), "/EBXLNC/", EBXLNC.I(1), EBXLNC.I(eblc::kEBCT), EBXLNC.I(eblc::kEBCC));
}

// The raw bank EBRA at link 6 of the raw-data top bank DA (0 when absent).
inline int ebra() { return zebra::bank::down(RCLINK.I(lk::kDA), 6); }

// The pairs of a raw bank: header length h in word 1, the number of pair
// words at h + 1, the pairs (address, packed ADC word) from h + 2. Only
// the pairs that lie inside the bank are counted.
struct RawPairs {
  int l = 0, first = 0, n = 0;
  int32_t address(int k) const { return IQ(first + 2 * (k - 1)); }
  int32_t packed(int k) const { return IQ(first + 2 * (k - 1) + 1); }
};
inline RawPairs raw_pairs(int l) {
  RawPairs p;
  const int nd = zebra::bank::nd(l);
  if (nd < 1) return p;
  const int32_t h = IQ(l + 1);
  if (h < 1 || h >= nd) return p;
  const int32_t words = IQ(l + h + 1);
  const int room = (nd - h - 1) / 2;
  p.l = l, p.first = l + h + 2;
  p.n = words > 0 ? std::min(words / 2, room) : 0;
  return p;
}

// The block map EBMP, indexed by address: plane 1 energy (GeV, -1 dead),
// 2 the row in the current hit list, 3 the coarse and 4 the fine cluster.
inline float& map_energy(int a) { return Q(EBXLNT.I(eblt::kEBMP) + a); }
inline int32_t& map_row(int a) { return IQ(EBXLNT.I(eblt::kEBMP) + kBlocks + a); }
inline int32_t& map_coarse(int a) { return IQ(EBXLNT.I(eblt::kEBMP) + 2 * kBlocks + a); }
inline int32_t& map_fine(int a) { return IQ(EBXLNT.I(eblt::kEBMP) + 3 * kBlocks + a); }

// Block list EBLK under expansion: append a block (never past the bank).
inline void append_reached(int a) {
  const int l = EBXLNT.I(eblt::kEBLK), end = EBXTMP.I(ebtmp::kReadEnd) + 1;
  if (end > zebra::bank::nd(l)) return;
  IQ(l + end) = a;
  EBXTMP.I(ebtmp::kReadEnd) = end;
}
// Local maxima found, EBPK.
inline void append_peak(int a) {
  const int l = EBXLNT.I(eblt::kEBPK), n = EBXTMP.I(ebtmp::kPeaks) + 1;
  if (n > zebra::bank::nd(l)) return;
  IQ(l + n) = a;
  EBXTMP.I(ebtmp::kPeaks) = n;
}

// Cluster number c lifted into /EBXLNT/ word `word`: the first at link 1 of
// the header in word `header`, later ones behind the previous one.
void lift_cluster(int word, int header, int c);
// A cluster grown from block a through EBLK, `step` expanding the block at
// the read position; returns the blocks reached, with the first of them
// in EBLK and the length of EBPK before the growth.
int grow(int a, void (*step)(), int& first, int& peaks);

// Date YYMMDD and time HHMMSS of processing into words 4 and 5 of a
// cluster header.
void stamp(int l);

// The end of a cluster grown in EBLK from position first (nh blocks) with
// its local maxima from EBPK position peaks + 1: the blocks sorted by
// energy into EBBL with the offset pairs, the maxima into EBLP, and its
// quantities by EBCALC. The cluster is /EBXLNT/ word `cluster`; its
// EBBL and EBLP go to words bl and lp.
void finish_cluster(int cluster, int bl, int lp, int first, int nh, int peaks);

}  // namespace eb::detail
