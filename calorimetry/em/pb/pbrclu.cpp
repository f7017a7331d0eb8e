// A sector re-clustered at the current (raised) thresholds from the
// channels of its matched clusters; unmatched clusters go with the chain.
#include <algorithm>
#include <climits>
#include <vector>

#include "calorimetry/em/em.hpp"
#include "calorimetry/em/pb/pb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// Goes through the U, V and W chains in turn, collecting the channels of clusters with a positive
// match counter. If one of those channels is below the reclustering threshold, the chain is
// dropped, the run search goes over the collected channels, and PBSTUV or PBSTW books the new
// clusters. irecl becomes 1 at the first rebuilt chain; it stays 0 when a needed bank is missing
// or a chain is empty at the start.
void PBRCLU(int s, int& irecl) {
  irecl = 0;
  const int lpb = RCLINK.I(lk::kPB);
  const int lcl = link(lpb, 1);
  if (!live(lcl) || !live(link(lcl, s))) return;
  PBLINT.I(pblint::kSector) = link(lcl, s);
  if (!live(RCLINK.I(lk::kDAC))) {
    REPORT("PBRCLU", 3, Severity::error, "No Calibration Header bank");
    return;
  }
  const int lct = link(RCLINK.I(lk::kDAC), 5);
  if (!live(lct)) {
    REPORT("PBRCLU", 1, Severity::error, "No PB Calibration Header Bank");
    return;
  }
  const int lrc = link(lct, 6);
  if (!live(lrc)) {
    REPORT("PBRCLU", 2, Severity::error, "No PB Reclustering Bank - no reclustering done");
    return;
  }
  const int trs = IQ(lrc + 9 * (s - 1) + 1), trw = IQ(lrc + 9 * (s - 1) + 2);
  const int thr[4] = {0, trs, trs, trw};
  // Starting one above the threshold means a chain without matched clusters is never rebuilt: with
  // trs = 20 the minimum stays 21 and passes, while a matched channel of 18 forces a rebuild.
  int mins[4] = {0, trs + 1, trs + 1, trw + 1};
  bool rebuilt[4] = {false, false, false, false};
  // Looked up afresh at each use, because booking or copying can make ZEBRA move banks and leave a
  // saved address stale.
  auto sector = [&] { return link(PBLINT.I(pblint::kCl), s); };
  auto keep_copy = [&] {
    int32_t cl = PBLINT.I(pblint::kCl);
    // Only the first copy is taken, so rebuilding V or W does not replace the copy made before U
    // was changed.
    if (live(link(cl, 17))) return;
    int32_t lse = sector();
    MZCOPY(ixevent(), lse, ixevent(), cl, -17, " ");
  };
  auto drop_chain = [&](int j) {
    int32_t head = link(sector(), j);
    if (live(head)) MZDROP(ixstor(), head, "L");
    LQ(sector() - j) = 0;
  };
  MZLINT(ixstor(), "/PBLTMP/", PBLTMP.I(1), PBLTMP.I(pbltmp::kU), PBLTMP.I(pbltmp::kW));
  PBLTMP.I(pbltmp::kU) = link(sector(), 1);
  PBLTMP.I(pbltmp::kV) = link(sector(), 2);
  PBLTMP.I(pbltmp::kW) = link(sector(), 3);
  const bool all = live(PBLTMP.I(pbltmp::kU)) && live(PBLTMP.I(pbltmp::kV)) && live(PBLTMP.I(pbltmp::kW));
  bool stop = !all;
  for (int m = 1; m <= 2 && !stop; ++m) {
    std::vector<int32_t> strip(480, 0);
    for (int l : zebra::bank::chain(link(sector(), m))) {
      if (IQ(l + 5) <= 0) continue;
      const int lq = link(l, 1);
      for (int i = 1; i <= nd(lq); ++i) {
        const int c = IQ(l + 2) + i - 1;
        if (c < 0 || c > 479) continue;
        strip[static_cast<size_t>(c)] = IQ(lq + i);
        mins[m] = std::min(mins[m], IQ(lq + i));
      }
    }
    if (mins[m] >= thr[m]) continue;
    irecl = 1;
    rebuilt[m] = true;
    keep_copy();
    drop_chain(m);
    // PBSTUV increments this counter and adds to this sum, so both must restart at zero; the
    // last-cluster link is cleared too, or new banks would be chained behind a dropped one.
    IQ(sector() + m) = 0, Q(sector() + m + 4) = 0;
    PBLINT.I(m == 1 ? pblint::last_u(s) : pblint::last_v(s)) = 0;
    PBLINT.I(pblint::sector(s)) = sector();
    int ipos = 0, ifirst = 0, ifound = 0;
    for (;;) {
      PBRACS(strip.data(), static_cast<float>(trs), 479, ipos, ifirst, ifound);
      if (!ifound) break;
      PBSTUV(strip.data(), s, m - 1, ifirst, ipos - ifirst, 0);
    }
    // PBSTUV refuses runs with too small a sum, so a rebuilt chain can end up empty; the remaining
    // chains are then not rebuilt.
    if (!live(link(sector(), m))) stop = true;
  }
  if (!stop) {
    std::vector<int32_t> amp(192, 0), dif(192, 0);
    for (int l : zebra::bank::chain(link(sector(), 3))) {
      if (IQ(l + 5) <= 0) continue;
      // Odd wires fill indices 0 to 95 and even wires 96 to 191: wire 7 goes to 3, wire 8 to 100.
      // PBSTW applies the inverse.
      const int c = IQ(l + 2), l0 = ((c + 1) % 2) * 96 + c / 2;
      const int lq = link(l, 1), lz = link(l, 2);
      for (int i = 1; i <= nd(lq); ++i) {
        if (l0 + i - 1 < 0 || l0 + i - 1 > 191) continue;
        amp[static_cast<size_t>(l0 + i - 1)] = IQ(lq + i);
        if (i <= nd(lz)) dif[static_cast<size_t>(l0 + i - 1)] = IQ(lz + i);
        mins[3] = std::min(mins[3], IQ(lq + i));
      }
    }
    if (mins[3] < thr[3]) {
      irecl = 1;
      rebuilt[3] = true;
      keep_copy();
      drop_chain(3);
      IQ(sector() + 3) = 0, Q(sector() + 7) = 0;
      PBLINT.I(pblint::last_w(s)) = 0;
      PBLINT.I(pblint::sector(s)) = sector();
      // Searching the halves separately keeps a run from joining indices 95 and 96, which are
      // wires 191 and 0.
      for (int half = 0; half < 2; ++half) {
        int ipos = 0, ifirst = 0, ifound = 0;
        for (;;) {
          PBRECW(amp.data() + 96 * half, static_cast<float>(trw), 95, ipos, ifirst, ifound);
          if (!ifound) break;
          PBSTW(amp.data(), dif.data(), s, ifirst + 96 * half, ipos - ifirst, 0);
        }
      }
    }
  }
  // The next matching counts again from zero: chains that were not rebuilt
  // lose their match counters.
  if (irecl == 1)
    for (int j = 1; j <= 3; ++j)
      if (!rebuilt[j])
        for (int l : zebra::bank::chain(link(sector(), j))) IQ(l + 4) = IQ(l + 5) = 0;
  PBLINT.I(pblint::sector(s)) = sector();
  // Zeroing the first word deactivates the temporary link area set up by MZLINT.
  PBLTMP.I(1) = 0;
}
