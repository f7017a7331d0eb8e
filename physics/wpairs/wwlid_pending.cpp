// Stand-in for the W-pair lepton identification until it is built: an
// electron is a track whose ECAL cluster holds 0.7 to 1.3 of its momentum,
// a muon a track with a muon-chamber match.
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "physics/wpairs/wwll.hpp"

void WWELID(int itrk, int& iel) {
  iel = 0;
  qg::Blk t, e;
  if (!t.fetch("CTRK", itrk) || t.I(QGCIPA.JCIECA) <= 0 || !e.fetch("ECAL", t.I(QGCIPA.JCIECA))) return;
  const float p = t.R(QGCRPA.JCP), r = p > 0.0f ? e.R(QGERPA.JEE) / p : 0.0f;
  iel = r > 0.7f && r < 1.3f ? 1 : 0;
}

void WWMUID(int itrk, int& imu) {
  qg::Blk t;
  imu = t.fetch("CTRK", itrk) && t.I(QGCIPA.JCIMUO) > 0 ? 1 : 0;
}
