// The silicon banks of the DST: at DST building the CS association bank
// and the SI cluster bank move from their package trees to the general
// DST bank. No silicon hit of a track is known here yet.
#include "dst/fixups/fixups.hpp"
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

void QGSIHI(int, int& nrphi, int& nz, int& irphi1, int& irphi2, int& iz1, int& iz2) {
  nrphi = nz = irphi1 = irphi2 = iz1 = iz2 = 0;
}
