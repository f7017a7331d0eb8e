// The silicon hits the DST keeps per track: the packed word of each barrel
// in the association bank QGCS below GNRL, and its reading for one track.
#include <algorithm>

#include "dst/qgcs.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace qgcs {

Hits decode(int h) {
  Hits x;
  if (h <= 0) return x;
  x.ladder = (h % 100000) / 1000;
  x.det = (h % 1000) / 100;
  if (h % 100 > 0) x.rphi = x.ladder * 1000 + h % 100;
  if (h / 100000 != 0) x.z = 100000 + x.ladder * 1000 + x.det * 100 + h / 100000;
  return x;
}

namespace {
int gnrl_bank() {
  const int qg = RCLINK.I(lk::kQG);
  if (!zebra::bank::live(qg) || zebra::bank::nl(qg) < 1) return 0;
  const int gnrl = zebra::bank::down(qg, 1);
  return zebra::bank::live(gnrl) ? gnrl : 0;
}
int below(int gnrl) {
  if (!zebra::bank::live(gnrl) || zebra::bank::nl(gnrl) < 1) return 0;
  const int l = zebra::bank::down(gnrl, 1);
  return zebra::bank::live(l) ? l : 0;
}
}  // namespace

int bank() { return below(gnrl_bank()); }

// The QGCS of the GNRL bank without silicon: after a swap to silicon
// tracks (status bit 1) the next bank of the chain.
int bank_without_silicon() {
  int gnrl = gnrl_bank();
  if (gnrl && (IQ(gnrl) & 1)) {
    gnrl = LQ(gnrl);
    if (!zebra::bank::live(gnrl)) {
      REPORT("QGCSLD", 1, Severity::warning, "Strange, no non-SI GNRL bank");
      return 0;
    }
  }
  return below(gnrl);
}

int tracks(int l) {
  const int nd = zebra::bank::nd(l);
  const int n = zebra::bank::iword(l, 1), ni = zebra::bank::iword(l, 2);
  if (n <= 0 || ni < 3 || nd < 3) return 0;
  // Only the tracks the bank holds in full.
  return int(std::min<long>(n, (long(nd) - 3) / ni));
}

int word(int l, int k, int j) { return zebra::bank::iword(l, 3 + (k - 1) * zebra::bank::iword(l, 2) + j); }

}  // namespace qgcs

void QGCSLD(int itrk, int ibar, int& ladder, int& idet, int& ihitxy, int& ihitz) {
  ladder = idet = ihitxy = ihitz = 0;
  if (ibar < 1 || ibar > 2) return;
  const int l = qgcs::bank_without_silicon();
  if (!l) return;
  // The first entry of the track; the entries need not be in track order.
  for (int k = 1, n = qgcs::tracks(l); k <= n; ++k) {
    if (qgcs::word(l, k, 1) != itrk) continue;
    const qgcs::Hits h = qgcs::decode(qgcs::word(l, k, 1 + ibar));
    ladder = h.ladder, idet = h.det, ihitxy = h.rphi, ihitz = h.z;
    return;
  }
}
