// Stand-in for the energy-flow lane's WWISO, dropped at the merge: the
// momenta of the selected tracks and the energies of the selected ECAL
// clusters within a cone around a track, a cluster, a muon point or a jet,
// directions from the DST words.
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {
// Sums momentum and energy in a cone around a reference object, which WWISO picks by type name and
// turns into a unit vector with dir or unit. Two passes over the WWTRKS lists then test the
// selected tracks and ECAL clusters by their angle to that vector, leaving out the reference
// itself and what is linked to it.
void dir(float th, float ph, double* u) {
  u[0] = std::sin(th) * std::cos(ph), u[1] = std::sin(th) * std::sin(ph), u[2] = std::cos(th);
}
bool unit(double x, double y, double z, double* u) {
  const double r = std::sqrt(x * x + y * y + z * z);
  if (!(r > 0)) return false;
  u[0] = x / r, u[1] = y / r, u[2] = z / r;
  return true;
}
double angle(const double* a, const double* b) {
  // Rounding can push the product of two unit vectors just past 1, where acos gives NaN and the
  // cone test would fail for parallel directions.
  return std::acos(std::max(-1.0, std::min(1.0, a[0] * b[0] + a[1] * b[1] + a[2] * b[2])));
}
}  // namespace

void WWISO(const std::string& chtype, int index, float cone, float& esum, int& ntrk, int& nclu, int32_t* itrk,
           int32_t* iclu, int& ierr) {
  // Set first, so an early return leaves ierr at 1 with zero sums and counts.
  ierr = 1, esum = 0, ntrk = nclu = 0;
  double ref[3];
  int self_trk = 0, self_ecal = 0, trk_ecal = 0, muon = 0;
  bool at_calo = false;
  qg::Blk b;
  if (chtype == "CTRK") {
    if (!b.fetch("CTRK", index) || !unit(b.R(QGCRPA.JCPX), b.R(QGCRPA.JCPY), b.R(QGCRPA.JCPZ), ref)) return;
    self_trk = index, trk_ecal = b.I(QGCIPA.JCIECA);
  } else if (chtype == "ECAL") {
    if (!b.fetch("ECAL", index) || !(b.R(QGERPA.JEE) > 0)) return;
    dir(b.R(QGERPA.JETHET), b.R(QGERPA.JEPHI), ref);
    self_ecal = index, at_calo = true;
  } else if (chtype == "MUON") {
    if (!b.fetch("MUON", index) || !unit(b.R(QGMRPA.JMX), b.R(QGMRPA.JMY), b.R(QGMRPA.JMZ), ref)) return;
    muon = index, trk_ecal = b.I(QGMIPA.JMIECA), at_calo = true;
  } else if (chtype == "AJET") {
    if (index < 1 || index > WWJETZ.I(4)) return;
    if (!unit(WWJETZ.R(5 * index), WWJETZ.R(5 * index + 1), WWJETZ.R(5 * index + 2), ref)) return;
  } else {
    return;
  }
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt); ++n) {
    const int k = WWTRKS.I(wwt::kCtDst + n);
    qg::Blk t;
    if (k == self_trk || !t.fetch("CTRK", k)) continue;
    if (self_ecal && t.I(QGCIPA.JCIECA) == self_ecal) continue;
    if (muon && t.I(QGCIPA.JCIMUO) == muon) continue;
    double u[3];
    // A cluster or muon reference is compared with the JCTHEC and JCPHEC direction of the track,
    // the other two with its momentum direction.
    if (at_calo) dir(t.R(QGCRPA.JCTHEC), t.R(QGCRPA.JCPHEC), u);
    else if (!unit(t.R(QGCRPA.JCPX), t.R(QGCRPA.JCPY), t.R(QGCRPA.JCPZ), u)) continue;
    // itrk receives the place n in the WWTRKS list, not the bank number k.
    if (angle(ref, u) < cone) esum += t.R(QGCRPA.JCP), itrk[ntrk++] = n;
  }
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNec), wwt::kMaxEc); ++n) {
    const int k = WWTRKS.I(wwt::kEcDst + n);
    qg::Blk e;
    if (k == self_ecal || k == trk_ecal || !e.fetch("ECAL", k) || !(e.R(QGERPA.JEE) > 0)) continue;
    double u[3];
    dir(e.R(QGERPA.JETHET), e.R(QGERPA.JEPHI), u);
    if (angle(ref, u) < cone) esum += e.R(QGERPA.JEE), iclu[nclu++] = n;
  }
  ierr = 0;
}
