// The express line's isolated photons (ECAL clusters without a track and
// away from every track but conversion legs) and the flight-corrected time
// of flight of a track.
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/pid/pid.hpp"
#include "physics/selection/hi.hpp"

namespace fn = gcefn1;

// Sets ok to 1 and writes t only when all conditions hold; on any early return ok is 0 and t keeps
// the caller's value, so test ok first.
void HIDTOF(int ictrk, float& t, int& ok) {
  ok = 0;
  qg::Blk c;
  if (!c.fetch(qg::kCTRK, ictrk)) return;
  const float p = c.R(QGCRPA.JCP);
  // The momentum is tested before the division, and the negated comparisons also turn away NaN.
  if (!(p != 0.0f) || !(std::fabs(c.R(QGCRPA.JCPZ) / p) < 0.8f)) return;
  const int itof = c.I(QGCIPA.JCITOF);
  qg::Blk b;
  if (itof < 1 || !b.fetch(qg::kTOF, itof)) return;
  const float x = std::fabs(std::sin(b.R(QGTRPA.JTTHET)));
  if (!(x > 0.6f)) return;
  ok = 1;
  // The subtracted term grows as 1 / sin(theta) for slanted tracks: 7.87 at sin(theta) = 1, 9.84
  // at 0.8.
  t = b.R(QGTRPA.JTTOF) - 7.8733335f / x;
}

void HIPHOT(int nmax) {
  if (HIFLAG.I(hif::kDebug) >= 1) HIENTE("HIPHOT", 0);
  // While this flag is 1 the call keeps the earlier list, even if nmax differs.
  if (HIANAL.I(hian::kPhotons) == 1) return;
  nmax = std::clamp(nmax, 1, 3);
  int& ngam = HIGAMM.I(higamm::kNgam);
  ngam = 0;
  for (int w = 20; w <= 31; ++w) HIGAMM.I(w) = 0;
  for (int j = 1; j <= 3; ++j) HIGAMM.I(higamm::wgam(j)) = 0;
  const int nec = std::clamp(GCEFN1.I(fn::items(2)), 0, fn::kMax);
  const int nct = std::clamp(GCEFN1.I(fn::items(1)), 0, fn::kMax);
  qg::Blk e, c;
  for (int i = 1; i <= nec; ++i) {
    if (!e.fetch(qg::kECAL, GCEFN1.I(fn::item_block(2, i)))) continue;
    if (e.I(QGEIPA.JENCTR) >= 1) continue;
    const float en = e.R(QGERPA.JEE);
    float thr = HIAPAR.R(hiap::kEgmin);
    // With a full list the weakest kept energy becomes the threshold, so a cluster that could not
    // enter skips the track loop.
    if (ngam == nmax) thr = std::max(thr, HIGAMM.R(higamm::p(nmax, 4)));
    if (!(en > thr)) continue;
    const float th = e.R(QGERPA.JETHET), ph = e.R(QGERPA.JEPHI);
    const float u[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
    bool isolated = true;
    for (int n = 1; n <= nct && isolated; ++n) {
      const int k = GCEFN1.I(fn::item_block(1, n));
      if (!c.fetch(qg::kCTRK, k)) continue;
      const float tc = c.R(QGCRPA.JCTHEC), pc = c.R(QGCRPA.JCPHEC);
      const float dot = u[0] * std::sin(tc) * std::cos(pc) + u[1] * std::sin(tc) * std::sin(pc) + u[2] * std::cos(tc);
      // Both directions are unit vectors, so dot is the cosine of their angle; only tracks inside
      // the cone go on to the conversion test.
      if (!(dot > HIAPAR.R(hiap::kCosiga))) continue;
      int ipart = 0;
      float out = 0.0f;
      IDNCON(k, ipart, out);
      if (out < HIAPAR.R(hiap::kWconv)) isolated = false;
    }
    if (!isolated) continue;
    int pos = ngam + 1;
    // The list runs by falling energy; the strict comparison puts a cluster of equal energy behind
    // the one already there.
    for (int j = 1; j <= ngam; ++j)
      if (HIGAMM.R(higamm::p(j, 4)) < en) {
        pos = j;
        break;
      }
    if (pos > nmax) continue;
    // Copying from the bottom up keeps entries from being overwritten before they move: for nmax 3
    // and pos 1, 2 goes to 3, then 1 to 2.
    for (int j = nmax - 1; j >= pos; --j) {
      HIGAMM.I(higamm::wgam(j + 1)) = HIGAMM.I(higamm::wgam(j));
      for (int w = 1; w <= 4; ++w) HIGAMM.R(higamm::p(j + 1, w)) = HIGAMM.R(higamm::p(j, w));
    }
    ngam = std::min(ngam + 1, nmax);
    // Stores the position in item list 2, not the ECAL block number.
    HIGAMM.I(higamm::wgam(pos)) = i;
    const float q[4] = {en * u[0], en * u[1], en * u[2], en};
    for (int w = 1; w <= 4; ++w) HIGAMM.R(higamm::p(pos, w)) = q[w - 1];
    if (HIFLAG.I(hif::kDebug) >= 2)
      fortran::uwrite_line(CRO.I(cro::kPrintUnit),
                           fortran::format(" Now", fortran::I(3, ngam), " photons; new one at position",
                                           fortran::I(2, pos), "  energy", fortran::F(5, 1, en)));
  }
  HIANAL.I(hian::kPhotons) = 1;
}
