// The silicon banks of the DST: at DST building the CS association bank
// and the SI cluster bank move from their package trees to the general
// DST bank; the silicon hits of a track read from its CTRK words.
#include <cstdio>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

// Moves the bank at link jb of the package top bank at link jtop of CD to
// link jg of GNRL, an older bank there dropped first.
void move(int jtop, int jb, int jg, int code, const char* name) {
  const int top = down(down(RCLINK.I(lk::kREV), 4), jtop);
  const int bank = down(top, jb);
  if (!live(top) || !live(bank)) return;
  if (int32_t old = down(down(RCLINK.I(lk::kQG), 1), jg); live(old)) {
    REPORT("QGSICS", code, Severity::info, std::string("Dropping old ") + name + " bank before copying new one");
    MZDROP(ixstor(), old, " ");
  }
  int32_t gnrl = down(RCLINK.I(lk::kQG), 1);
  ZSHUNT(ixstor(), down(top, jb), gnrl, -jg, 0);
}

}  // namespace

void QGSICS() {
  if (!live(RCLINK.I(lk::kQG))) return;
  int32_t gnrl = down(RCLINK.I(lk::kQG), 1);
  if (!live(gnrl)) return;
  if (const int ns = zebra::bank::ns(gnrl); ns < 3) MZPUSH(ixstor(), gnrl, 3 - ns, 0, "R");
  move(9, 1, 1, 1, "QGCS");
  move(8, 5, 3, 2, "QGSI");
}

void QGSIHI(int itrk, int& nrphi, int& nz, int& irphi1, int& irphi2, int& iz1, int& iz2) {
  nrphi = nz = irphi1 = irphi2 = iz1 = iz2 = 0;
  QGFUNS();
  const int lqg = RCLINK.I(lk::kQG);
  if (!live(lqg) || !live(down(lqg, 1))) {
    REPORT("QGSIHI", 1, Severity::error, "No DST information available");
    return;
  }
  int n = 0;
  QGNBLK("CTRK", n);
  if (itrk < 1 || itrk > n) {
    char text[64];
    std::snprintf(text, sizeof text, "QGSIHI called with invalid track number=%4d", itrk);
    REPORT("QGSIHI", 2, Severity::error, text);
    return;
  }
  int w1 = 0, w2 = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD("CTRK", itrk, QGCIPA.JCSIH1, w1, oki, 0, r, okr);
  if (!oki) w1 = 0;
  QGFWRD("CTRK", itrk, QGCIPA.JCSIH2, w2, oki, 0, r, okr);
  if (!oki) w2 = 0;
  const qgcs::Hits h1 = qgcs::decode(w1), h2 = qgcs::decode(w2);
  irphi1 = h1.rphi, iz1 = h1.z, irphi2 = h2.rphi, iz2 = h2.z;
  nrphi = (irphi1 > 0) + (irphi2 > 0);
  nz = (iz1 > 0) + (iz2 > 0);
}
