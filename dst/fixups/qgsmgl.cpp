// The smearing of simulated tracks: for each helix parameter the difference
// between the reconstructed and the true value scaled by a factor, the
// true helix made from the generated particle.
#include <cmath>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"

namespace {

constexpr float kTwoPi = 6.2831853f, kPi = 3.14159265f;

bool told = false;
struct Last {
  bool any = false;
  int run = 0, event = 0;
} last;


bool data_event(const char* routine) {
  if (CRO.I(cro::header(hword::kExpt)) >= 1000) return false;
  REPORT(routine, 5, Severity::warning, "Whoa! You are trying to smear data events!!!");
  return true;
}

// Smears helix (KAPP PHI0 D0 TLAM Z0) of CTRK track k about the helix of
// its generated particle; false when the track has none.
bool smear(const char* routine, int k, const float* fact, float bz, float* helix) {
  const int imct = fixups::iword("CTRK", k, QGCIPA.JCIMCT);
  if (imct <= 0) return false;
  if (imct > 1000) {
    REPORT(routine, 2, Severity::warning, "More than 1000 Tree tracks");
    return false;
  }
  if (fixups::iword("CTRK", k, QGCIPA.JCFTYP) & 16)
    REPORT(routine, 3, Severity::warning, "Smearing tracks which have been constrained in z!");
  int32_t iw[10];
  float rw[12];
  int ni = 0, nr = 0;
  QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
  if (nr < 9) return false;
  const float origin[3] = {0, 0, 0};
  float h[5];
  int ierr = 0;
  QGPTOO(origin, rw, rw[5], bz, h, ierr);
  if (ierr != 0) return false;
  // In double precision: a stiff track's circle is metres wide, its D0 a
  // small difference of such lengths.
  double td[5], cov[15] = {}, covo[15];
  QWMOVD(h[0], h[1], h[2], h[3], h[4], cov, -rw[6], -rw[7], -rw[8], 0, td[0], td[1], td[2], td[3], td[4], covo);
  const float t[5] = {float(td[0]), float(td[1]), float(td[2]), float(td[3]), float(td[4])};
  float dphi = helix[1] - t[1];
  if (dphi > kPi) dphi -= kTwoPi;
  if (dphi < -kPi) dphi += kTwoPi;
  for (int j : {0, 2, 3, 4}) helix[j] = t[j] + fact[j] * (helix[j] - t[j]);
  float phi = t[1] + fact[1] * dphi;
  phi = std::fmod(phi, kTwoPi);
  if (phi < 0) phi += kTwoPi;
  helix[1] = phi;
  return true;
}

}  // namespace

void QGSMGL() {
  if (!told) {
    REPORT("QGSMGL", 1, Severity::info, "Using global smearing");
    fortran::uwrite_line(6, "");
    fortran::uwrite_line(6, "   QGSMGL smearing parameters for this run:");
    fortran::Line line;
    line << fortran::X(10);
    for (int j = 1; j <= 5; ++j) line << fortran::F(10, 3, QGSMDR.R(j));
    fortran::uwrite_line(6, line.str());
    told = true;
  }
  const int run = fixups::iword("GNRL", 1, QGGIPA.JGIRUN), evt = fixups::iword("GNRL", 1, QGGIPA.JGIEVT);
  if (last.any && last.run == run && last.event == evt)
    REPORT("QGSMGL", 6, Severity::warning, "Same event smeared more than once...");
  last = {true, run, evt};
  QGFUNS();
  const float bz = fixups::rword("GNRL", 1, QGGRPA.JGBZ);
  if (data_event("QGSMGL")) return;
  int unconstrained = 0;
  QGZUNC(unconstrained);
  int n = 0;
  QGNBLK("CTRK", n);
  const float fact[5] = {QGSMDR.R(qgsm::kKappa), QGSMDR.R(qgsm::kPhi0), QGSMDR.R(qgsm::kD0), QGSMDR.R(qgsm::kTanl),
                         QGSMDR.R(qgsm::kZ0)};
  const int words[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  for (int k = 1; k <= n; ++k) {
    float helix[5];
    for (int j = 0; j < 5; ++j) helix[j] = fixups::rword("CTRK", k, words[j]);
    if (!smear("QGSMGL", k, fact, bz, helix)) continue;
    float x[3], p[3], q = 0;
    int ierr = 0;
    QGOTOP(helix, x, p, q, bz, ierr);
    int oki = 0, okr = 0;
    for (int j = 0; j < 5; ++j) QGSWRD("CTRK", k, 0, 0, oki, words[j], helix[j], okr);
    if (ierr != 0) continue;
    const int pw[5] = {QGCRPA.JCPX, QGCRPA.JCPY, QGCRPA.JCPZ, QGCRPA.JCQ, QGCRPA.JCP};
    const float pv[5] = {p[0], p[1], p[2], q, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])};
    for (int j = 0; j < 5; ++j) QGSWRD("CTRK", k, 0, 0, oki, pw[j], pv[j], okr);
  }
  int ierr = 0;
  QGFPRI(ierr);
  if (unconstrained) {
    QGZCON(0, nullptr, ierr);
    if (ierr != 0) return;
    QGPHYS();
  }
  REPORT("QGSMGL", 4, Severity::success, "Smearing completed successfully");
}

void QGSMGT(int itrk, const float fact[5], float helix[5]) {
  if (data_event("QGSMGT")) return;
  smear("QGSMGT", itrk, fact, fixups::rword("GNRL", 1, QGGRPA.JGBZ), helix);
}

void QGPTOO(const float vertex[3], const float p[3], float charge, float bz, float helix[5], int& ierr) {
  QWPTOO(vertex, p, charge, bz, helix, ierr);
  if (ierr != 0) REPORT("QGPTOO", 1, Severity::error, "pt=0");
}

void QGOTOP(const float helix[5], float point[3], float p[3], float& charge, float bz, int& ierr) {
  QWOTOP(helix, point, p, charge, bz, ierr);
  if (ierr != 0) REPORT("QGOTOP", 1, Severity::error, "Kappa=0");
}

namespace qgsmgl {
void forget() {
  told = false;
  last = {};
}
}  // namespace qgsmgl
