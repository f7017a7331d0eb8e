// Stand-in for the W-pair electron identification until it is built: the
// DST-level window of E/p of the track's ECAL cluster in its region (barrel,
// overlap, end-cap limits of /WWELSE/), without the vetoes.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWELID(int itrk, int& iel) {
  iel = 0;
  qg::Blk t, g, c;
  if (!t.fetch("CTRK", itrk) || !g.fetch("GNRL", 1)) return;
  const float p = t.R(QGCRPA.JCP);
  const float pref = std::min(p, g.R(QGGRPA.JGEBEA));
  if (!(p > 0) || !(pref > 0) || !c.fetch("ECAL", t.I(QGCIPA.JCIECA))) return;
  const float cz = std::fabs(t.R(QGCRPA.JCPZ) / p), r = c.R(QGERPA.JEE) / pref;
  const int lo = cz < 0.79f ? 2 : cz < 0.815f ? 5 : 7;
  if (cz == 0.815f) return;
  iel = r > WWELSE.R(lo) && r < WWELSE.R(lo + 1);
}
