// Lookups in the CS results of the event: which hit an association gave a
// track, and the extrapolation records of a track's first fit.
#include <cstdlib>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

// The bank of the chain from head whose word 1 is number, 0 when none.
int find(int head, int number) {
  return zebra::bank::chain_find(head, [number](int l) { return iword(l, 1) == number; });
}

int cs_bank() {
  const int cd = RCLINK.I(lk::kCD);
  return live(cd) ? link(cd, 9) : 0;
}

// The SIGE of the silicon geometry, 0 when absent.
int geometry() {
  const int dac = RCLINK.I(lk::kDAC);
  const int sict = zebra::bank::ns(dac) >= 20 ? down(dac, 20) : 0;
  return live(sict) ? link(sict, 1) : 0;
}

// The CSXT chain sorted by a real key, its first bank back.
int sorted(int fit, int key) {
  int32_t head = link(fit, 7);
  if (live(head)) ZSORT(GCBANK.I(gcbank::IXSTOR), head, key);
  return link(fit, 7);
}

}  // namespace

void CSGASS(int isi, int ibar, int& itrk, int& ihit, int iview, int mode, int& ierr) {
  if (mode == 1) ihit = 0;
  if (mode == 2) itrk = 0;
  CSGASC.I(1) = 0;
  ierr = -2;
  const int cd = RCLINK.I(lk::kCD);
  const int cs = cs_bank();
  const int si = live(cd) ? link(cd, 8) : 0;
  const int sige = geometry();
  if (!live(cs) || !live(si) || !live(sige)) return;
  const int nt = iword(cs, 1), nbar = iword(sige, 1);
  ierr = -1;
  const int hh = link(cs, 8);
  if (!live(hh)) return;
  if (isi == 0) {
    for (int k = nl(hh); k >= 1; --k)
      if (live(link(hh, k))) {
        isi = k;
        break;
      }
    if (isi == 0) return REPORT("CSGASS", 3, Severity::error, "No hit association results found: ISI=0");
  }
  const int ha = isi >= 1 ? link(hh, isi) : 0;
  if (!live(ha)) return;
  if (mode == 1) {
    ihit = iword(ha, ((ibar - 1) + (iview == 2 ? nbar : 0)) * nt + itrk);
    ierr = 0;
  } else if (mode == 2) {
    const int h = std::abs(ihit);
    if (!find(link(si, 1), h)) {
      REPORT("CSGASS", 2, Severity::warning, fortran::format("Hit", fortran::I(9, h), " does not exist"));
      ierr = -2;
      return;
    }
    const int digit = (h % 1000) / 100;
    int barrel = 0;
    SILTOB(h / 1000, barrel);
    const int row = (barrel - 1) + (digit >= 1 ? nbar : 0);
    int found = 0;
    for (int t = 1; t <= nt; ++t) {
      const int w = iword(ha, row * nt + t);
      const bool match = ihit > 0 ? w == ihit : w > 0 && w - 100 * ((w % 1000) / 100) == h - 100 * digit;
      if (!match) continue;
      if (found < 10) CSGASC.I(2 + found) = t;
      ++found;
    }
    CSGASC.I(1) = found;
    if (found) itrk = CSGASC.I(2);
    ierr = found >= 2 ? found : 0;
  }
}

void CSGETE(int itrk, int ixt, int ihit, float* xt, int& ist) {
  for (int k = 0; k < 27; ++k) xt[k] = 0;
  ist = 1;
  IQUEST(1) = 0;
  const int cs = cs_bank();
  if (itrk < 1 || !live(cs) || !live(link(cs, 3))) return;
  const int ct = find(link(cs, 3), itrk);
  const int fit = ct ? link(ct, 1) : 0;
  if (!live(fit)) return;
  ist = -1;
  int found = 0;
  if (ixt < 0) {
    found = find(link(fit, 7), ixt);
  } else if (ixt > 0) {
    const int first = find(sorted(fit, 18), ixt);
    if (first) {
      const int k = iword(first, 2) % 100;
      found = zebra::bank::chain_find(sorted(fit, 19), [k](int l) { return iword(l, 2) == k; });
    }
  } else if (ihit > 0) {
    const int ladder = ihit / 1000, digit = (ihit % 1000) / 100;
    found = zebra::bank::chain_find(digit == 0 ? sorted(fit, 19) : link(fit, 7), [&](int l) {
      return iword(l, 2) == ladder && (digit == 0 || iword(l, 3) == digit);
    });
  }
  if (!found) return;
  ist = 0;
  for (int k = 1; k <= 27 && k <= nd(found); ++k) xt[k - 1] = k <= 3 ? float(IQ(found + k)) : Q(found + k);
  IQUEST(1) = found;
}
