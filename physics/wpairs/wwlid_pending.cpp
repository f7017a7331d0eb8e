// Stand-in for the W-pair lepton identification (WWELID, WWMUID) until its
// own build arrives: an electron is a track whose associated ECAL cluster
// holds at least 0.8 of its momentum, a muon a track with a MUON block.
#include "dst/blk.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWELID(int itrk, int& iel) {
  iel = 0;
  qg::Blk t, e;
  if (!t.fetch("CTRK", itrk)) return;
  const int ieca = t.I(QGCIPA.JCIECA);
  const float p = t.R(QGCRPA.JCP);
  if (ieca > 0 && p > 0 && e.fetch("ECAL", ieca) && e.R(QGERPA.JEE) >= 0.8f * p) iel = 1;
}

void WWMUID(int itrk, int& imu) {
  imu = 0;
  qg::Blk t;
  if (t.fetch("CTRK", itrk) && t.I(QGCIPA.JCIMUO) > 0) imu = 1;
}
