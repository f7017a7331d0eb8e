// The matching package's quality checks of DST tracks and clusters.
#include <cmath>
#include <cstdint>

#include "calib/su/su.hpp"
#include "dst/blk.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/mt.hpp"

namespace {

// The experiment number of the current event (GNRL IEXP).
int event_experiment() {
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  return g.I(QGGIPA.JGIEXP);
}

// True when the calorimeter cluster is on a hot channel of real data.
bool hot(int idet, int iclus, int iexp) {
  // Experiment numbers from 1000 up count as simulation, the same border MTHCCK uses for its
  // energy scale, so SUHOTC is not asked for them.
  if (iexp >= 1000) return false;
  int ihot = 0, ierr = 0;
  SUHOTC(idet, iclus, ihot, ierr);
  // A failed lookup counts as hot, so the cluster is rejected when its channel state is unknown.
  return ierr != 0 || ihot == 1;
}

}  // namespace

void MTNHEX(float costh, float& nhex) {
  const float c = std::fabs(costh);
  // Gives the number of CJ hits expected at this polar angle. For c = 0.9 the tangent term is
  // 2.065, so nhex = 147 / 1.797 - 26, about 55.8; with MTFHCJ at 0.5 MTCTCK then asks for at
  // least 28 hits.
  if (c < 0.72823f) nhex = 159.0f;
  else if (c < 0.98703f) nhex = 147.0f / (c / std::sqrt(1.0f - costh * costh) - 0.268f) - 25.0f - 1.0f;
  else nhex = 0.0f;
}

void MTCTCK(int ictrk, int& iok) {
  using namespace mt;
  iok = 0;
  QGFUNS();
  qg::Blk t;
  t.fetch(qg::kCTRK, ictrk);
  const float px = t.R(QGCRPA.JCPX), py = t.R(QGCRPA.JCPY), pz = t.R(QGCRPA.JCPZ);
  const float cost = pz / std::sqrt(px * px + py * py + pz * pz);
  float nhex = 0;
  MTNHEX(cost, nhex);
  const float pt = std::sqrt(px * px + py * py);
  const int nhcj = t.I(QGCIPA.JCNHCJ), nhcz = t.I(QGCIPA.JCNHCZ), nhcv = t.I(QGCIPA.JCNHCV);
  // The CV word packs two counts as hundreds and remainder: 1203 adds 12 + 3 = 15 hits.
  const int64_t total = int64_t(nhcj) + nhcz + nhcv / 100 + nhcv % 100;
  float z0u = 0;
  QGUNCZ(ictrk, z0u);
  // Each cut is written as a condition to pass, so a NaN in a tested quantity fails the track.
  const bool good = nhcj >= MTPRM.I(kNhcj) && total >= MTPRM.I(kNhct) && float(nhcj) > nhex * MTPRM.R(kFhcj) &&
                    std::fabs(t.R(QGCRPA.JCD0)) < MTPRM.R(kD0mx) && std::fabs(t.R(QGCRPA.JCZ0)) < MTPRM.R(kZ0mx) &&
                    std::fabs(z0u) < MTPRM.R(kZumx) && t.R(QGCRPA.JCR1) < MTPRM.R(kR1mx) &&
                    t.R(QGCRPA.JCCHIR) < MTPRM.R(kCrmx) && t.R(QGCRPA.JCCHI3) < MTPRM.R(kC3mx) &&
                    pt > MTPRM.R(kPtmn) && t.R(QGCRPA.JCP) < MTPRM.R(kPmx) && std::fabs(cost) < MTPRM.R(kComx);
  iok = good ? 1 : 0;
}

void MTECCK(int iclus, int& iok) {
  using namespace mt;
  iok = 0;
  QGFUNS();
  if (hot(1, iclus, event_experiment())) return;
  qg::Blk e;
  e.fetch(qg::kECAL, iclus);
  const int sour = e.I(QGEIPA.JESOUR), nblo = e.I(QGEIPA.JENBLO);
  const float eraw = e.R(QGERPA.JEERAW);
  if (sour & 0x80) iok = eraw > MTPRM.R(kEreb) && nblo >= MTPRM.I(kNbeb) ? 1 : 0;
  else if (sour & 0x100) iok = eraw > MTPRM.R(kEree) && nblo >= MTPRM.I(kNbee) ? 1 : 0;
  else print_line(" Inconsistent in MTECCK");
}

void MTHCCK(int iclus, int& iok) {
  using namespace mt;
  iok = 0;
  QGFUNS();
  const int iexp = event_experiment();
  if (hot(2, iclus, iexp)) return;
  qg::Blk h;
  h.fetch(qg::kHCAL, iclus);
  const float et = h.R(QGHRPA.JHET);
  // The negated test also turns away a NaN energy.
  if (h.I(QGHIPA.JHNTOW) == 0 || !(et > 0)) return;
  const int sour = h.I(QGHIPA.JHSOUR);
  const bool mc = iexp >= 1000;
  int part = 0;
  if (sour & 0x200) part = 0;
  else if (sour & 0x400) part = 1;
  else if (sour & 0x800) part = 2;
  else {
    print_line(" Inconsistent in MTHCCK");
    return;
  }
  // The part number is added to the HB positions, so the HE and HP words must directly follow HB
  // in MTPRM. Only simulated energy is scaled before the cut.
  const float e = et * (mc ? MTPRM.R(kSmhb + part) : 1.0f);
  iok = e > MTPRM.R(kEuhb + part) ? 1 : 0;
}
