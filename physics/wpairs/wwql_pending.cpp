// Stand-in for the track-to-HCAL match of the qq l nu blobs (WWHCTW) until
// its own build arrives: the HCAL block the DST track points to.
#include "dst/blk.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWHCTW(int itrk, int& ihcal) {
  ihcal = 0;
  qg::Blk t;
  if (t.fetch("CTRK", itrk)) ihcal = t.I(QGCIPA.JCIHCA);
}
