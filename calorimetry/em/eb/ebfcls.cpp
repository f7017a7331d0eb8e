// Fine clusters: every coarse cluster split into clusters grown from the
// most energetic free block through direct neighbours, under energy-ratio
// conditions to the seed and to the block grown from.
#include <algorithm>

#include "calorimetry/em/eb/detail/ebutil.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "framework/framework.hpp"

namespace {

using eb::detail::map_energy;
using eb::detail::map_fine;
using eb::detail::map_row;
using zebra::bank::down;
using zebra::bank::nd;

// The fine hit list EBHF: 4 columns of rows.
int hf_rows() { return nd(EBXLNT.I(eblt::kEBHF)) / 4; }
bool hf_row(int row) { return row >= 1 && row <= hf_rows(); }
int32_t& hf_int(int column, int row) { return IQ(EBXLNT.I(eblt::kEBHF) + (column - 1) * hf_rows() + row); }
float& hf_real(int column, int row) { return Q(EBXLNT.I(eblt::kEBHF) + (column - 1) * hf_rows() + row); }

}  // namespace

void EBFCLS() {
  EBFBGN();
  const int n = EBXTMP.I(ebtmp::kCoarse);
  for (int k = 1; k <= n && EBXLNT.I(eblt::kCoarse) != 0; ++k) {
    EBFBG1();
    EBJCLS();
    EBFED1();
  }
  EBFEND();
}

void EBFBGN() {
  EBXTMP.I(ebtmp::kFineStatus) = 0, EBXTMP.I(ebtmp::kFine) = 0;
  EBXTMP.I(ebtmp::kReadPos) = EBXTMP.I(ebtmp::kReadEnd) = 0;
  EBXTMP.I(ebtmp::kPeaks) = 0;
  const int ev = ixevent();
  eb::detail::lift(ebzb::kEBFH, EBXLNT.I(eblt::kEBFH), RCLINK.I(lk::kEB), -4, ev);
  eb::detail::stamp(EBXLNT.I(eblt::kEBFH));
  eb::detail::lift(ebzb::kEBHF, EBXLNT.I(eblt::kEBHF), EBXLNT.I(eblt::kEBMW), -7, ev,
                   4 * EBXTMP.I(ebtmp::kLargest), -1);
  EBXLNT.I(eblt::kCoarse) = down(EBXLNT.I(eblt::kEBCH), 1);
  EBXLNT.I(eblt::kFine) = 0;
}

void EBFBG1() {
  const int lc = EBXLNT.I(eblt::kCoarse);
  EBXLNT.I(eblt::kCoarseBL) = down(lc, 2);
  const int nlive = std::min(IQ(lc + 2) - IQ(lc + 3), hf_rows());
  EBXTMP.I(ebtmp::kLive) = nlive;
  const int lbl = EBXLNT.I(eblt::kCoarseBL);
  for (int j = 1; j <= nlive; ++j) {
    const int a = zebra::bank::int_part(Q(lbl + 2 * j - 1));
    hf_int(1, j) = a, hf_real(2, j) = Q(lbl + 2 * j), hf_int(3, j) = 0, hf_int(4, j) = 0;
    map_row(a) = j, map_fine(a) = 0;
  }
  for (int k = 2; k <= EBXDED.I(1) + 1; ++k)
    if (EBXDED.I(k) >= 1 && EBXDED.I(k) <= eb::kBlocks) map_fine(EBXDED.I(k)) = 0;
  const int s = IQ(lc + 2) / 4 + 1;
  EBXTMP.I(ebtmp::kStep) = s;
  ebzb::links(ebzb::kEBAS) = s;
  eb::detail::lift(ebzb::kEBAS, EBXLNT.I(eblt::kCoarseAS), EBXLNT.I(eblt::kCoarse), -1, ixevent());
  EBXTMP.I(ebtmp::kFineHere) = 0;
  EBXTMP.I(ebtmp::kAsLinks) = s;
}

void EBJCLS() {
  const int nlive = EBXTMP.I(ebtmp::kLive);
  for (int j = 1; j <= nlive; ++j) {
    if (hf_int(3, j) != 0) continue;
    const float e = hf_real(2, j);
    if (e < EBXJDE.R(5)) break;
    EBXJDE.R(6) = EBXJDE.R(2) * e, EBXJDE.R(7) = EBXJDE.R(3) * e;
    const int f = EBXTMP.I(ebtmp::kFine) + 1;
    if (f > EBXPRM.I(ebprm::kMaxFine)) {
      REPORT("EBJCLS", 1, Severity::error, "Number of clusters exceeds its limit");
      EBXTMP.I(ebtmp::kFineStatus) = 3;
      break;
    }
    const int a = hf_int(1, j);
    hf_int(3, j) = f;
    map_fine(a) = f;
    eb::detail::lift_cluster(eblt::kFine, eblt::kEBFH, f);
    EBXTMP.I(ebtmp::kFine) = f;
    const int used = ++EBXTMP.I(ebtmp::kFineHere);
    if (used > EBXTMP.I(ebtmp::kAsLinks)) {
      MZPUSH(ixstor(), EBXLNT.I(eblt::kCoarseAS), EBXTMP.I(ebtmp::kStep), 0, "I");
      EBXTMP.I(ebtmp::kAsLinks) += EBXTMP.I(ebtmp::kStep);
    }
    LQ(EBXLNT.I(eblt::kCoarseAS) - used) = EBXLNT.I(eblt::kFine);
    EBXTMP.I(ebtmp::kFineDead) = 0;
    int first = 0, peaks = 0;
    const int nh = eb::detail::grow(a, EBJLNK, first, peaks);
    const int lf = EBXLNT.I(eblt::kFine);
    IQ(lf + 2) = nh;
    IQ(lf + 3) = EBXTMP.I(ebtmp::kFineDead);
    LQ(lf - 8) = EBXLNT.I(eblt::kCoarse);
    eb::detail::finish_cluster(eblt::kFine, eblt::kFineBL, eblt::kFineLP, first, nh, peaks);
  }
  IQ(EBXLNT.I(eblt::kEBFH) + 1) = EBXTMP.I(ebtmp::kFine);
}

void EBJLNK() {
  const int a = IQ(EBXLNT.I(eblt::kEBLK) + EBXTMP.I(ebtmp::kReadPos));
  const int f = IQ(EBXLNT.I(eblt::kFine) + 1);
  const float e = map_energy(a), w6 = EBXJDE.R(6), w7 = EBXJDE.R(7);
  EBXJDE.R(8) = EBXJDE.R(4) * e;
  const float w8 = EBXJDE.R(8);
  int flag = 1;
  int list[8], nn = 0;
  EBNBCT(a, list, nn);
  const int direct = nn == 5 ? 3 : 4;
  for (int j = 0; j < direct; ++j) {
    const int b = list[j];
    const float eb = map_energy(b);
    if (!(eb > 0.0f && (e >= w6 || (eb <= w7 && eb <= w8)))) continue;
    if (e < eb) flag = 0;
    if (map_fine(b) == 0 && hf_row(map_row(b)) && hf_int(1, map_row(b)) == b) {
      map_fine(b) = f;
      hf_int(3, map_row(b)) = f;
      eb::detail::append_reached(b);
    }
  }
  if (hf_row(map_row(a))) hf_int(4, map_row(a)) = flag;
  if (flag == 1) eb::detail::append_peak(a);
}

void EBFED1() {
  const int used = EBXTMP.I(ebtmp::kFineHere);
  IQ(EBXLNT.I(eblt::kCoarseAS) + 1) = used;
  const int cut = EBXTMP.I(ebtmp::kAsLinks) - used;
  if (cut > 0) MZPUSH(ixstor(), EBXLNT.I(eblt::kCoarseAS), -cut, 0, "I");
  EBXLNT.I(eblt::kCoarse) = LQ(EBXLNT.I(eblt::kCoarse));
}

void EBFEND() { IQ(EBXLNT.I(eblt::kEBFH) + 1) = EBXTMP.I(ebtmp::kFine); }
