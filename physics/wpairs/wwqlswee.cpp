// The lepton sweep: tracks, photon clusters and HCAL clusters close to the
// chosen lepton and away from the two hadronic jets join the lepton.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "physics/pid/pid.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {

constexpr int kMaxList = 20;

struct Dir {
  double th = 0, ph = 0;
};
double angle(const Dir& a, const Dir& b) {
  double c = std::sin(a.th) * std::sin(b.th) * std::cos(a.ph - b.ph) + std::cos(a.th) * std::cos(b.th);
  return std::acos(std::max(-1.0, std::min(1.0, c)));
}
Dir dir_of(double x, double y, double z) {
  const double r = std::sqrt(x * x + y * y + z * z);
  double ph = std::atan2(y, x);
  if (ph < 0) ph += 2 * M_PI;
  return {r > 0 ? std::acos(std::max(-1.0, std::min(1.0, z / r))) : 0.0, ph};
}
// Angle of a track (its energy in the denominator) to a direction vector.
double track_angle(const float* v, const double* p) {
  const double pm = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  if (!(pm > 0) || !(v[3] > 0)) return M_PI;
  const double c = (v[0] * p[0] + v[1] * p[1] + v[2] * p[2]) / (v[3] * pm);
  return std::acos(std::max(-1.0, std::min(1.0, c)));
}

bool electron_like(int t) {
  int ipart = 0, iconv = 0;
  float rconv = 0, rfirst = 0, qual = 0;
  IDGCON(t, 0, ipart, rconv, rfirst, qual, iconv);
  qg::Blk c;
  if (!c.fetch(qg::kCTRK, t)) return iconv == 2 || iconv == 3;
  return iconv == 2 || iconv == 3 || c.R(QGCRPA.JCDEDX) > 11.0f ||
         std::fabs(c.R(QGCRPA.JCWDE)) > 10 * std::fabs(c.R(QGCRPA.JCWDPI));
}

struct Cuts {
  double any, electron;  // tracks
  double ecal_a, ecal_b, ecal_max;  // a alpha_jet + b, at most max
  double hcal_a, hcal_b;
};
Cuts cuts_of(int c) {
  switch (c) {
    case 1: return {0.1, 0.3, 0, 0.15, 9, 0, 0.15};
    case 2: return {-1, -1, 0, 0.1, 9, 0, 0.15};
    case 3: case 4: return {0.1, 0.2, 0, 0.1, 9, 0, 0.25};
    case 6: return {0.1, 0.2, 0.25, 0.1, 0.3, 0.2, 0.2};
    case 7: return {0.1, 0.2, 0.3, 0.1, 9, 0.3, 0.2};
    default: return {0.1, 0.2, 0, -1, 9, 0, -1};
  }
}

}  // namespace

void WWSWEE(int iclass) {
  using namespace wwlept;
  const Cuts cut = cuts_of(iclass);
  // The lepton direction from its tracks, else its clusters.
  double pl[3] = {0, 0, 0};
  const int nt0 = WWLEPT.I(kNtracks), ne0 = WWLEPT.I(kNecal);
  for (int k = 0; k < std::min(nt0, kMaxList); ++k)
    for (int w = 0; w < 3; ++w) pl[w] += WWTRKS.R(wwt::kCtP + 5 * WWLEPT.I(kTracks + k) + w);
  if (nt0 <= 0)
    for (int k = 0; k < std::min(ne0, kMaxList); ++k)
      for (int w = 0; w < 3; ++w) pl[w] += WWTRKS.R(wwt::kEcP + 5 * WWLEPT.I(kEcal + k) + w);
  const bool none = pl[0] == 0 && pl[1] == 0 && pl[2] == 0;
  const Dir ld = dir_of(pl[0], pl[1], pl[2]);

  WWTRKS.I(wwt::kMode) = 11111;
  float ymax = 0, ymin = 0, j1[5] = {}, j2[5] = {};
  int ierr = 0;
  WWJET(2, "D", ymax, ymin, ierr);
  EVVARS.R(evvars::kY23) = ymin;
  WWGCE(2, 1, j1, ierr);
  WWGCE(2, 2, j2, ierr);
  const double pj1[3] = {j1[0], j1[1], j1[2]}, pj2[3] = {j2[0], j2[1], j2[2]};
  const Dir d1 = dir_of(j1[0], j1[1], j1[2]), d2 = dir_of(j2[0], j2[1], j2[2]);
  if (none) return;

  auto add_ecal = [](int n) {
    if (WWLEPT.I(kNecal) < kMaxList) WWLEPT.I(kEcal + WWLEPT.I(kNecal)++) = n;
  };
  // Tracks.
  for (int i = 1; i <= std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt); ++i) {
    if (WWTRKS.I(wwt::kCtFlag + i) == 0 || WWILEP("CTRK", i) != 0) continue;
    const float* v = WWTRKS.rat(wwt::kCtP + 5 * i);
    const double al = track_angle(v, pl), aj = std::min(track_angle(v, pj1), track_angle(v, pj2));
    if (aj <= 2 * al) continue;
    const int t = WWTRKS.I(wwt::kCtDst + i);
    const double limit = cut.any < 0 ? -1 : electron_like(t) ? cut.electron : cut.any;
    if (!(al < limit)) continue;
    if (WWLEPT.I(kNtracks) < kMaxList) WWLEPT.I(kTracks + WWLEPT.I(kNtracks)++) = i;
    for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNec), wwt::kMaxEc); ++n) {
      if (WWTRKS.I(wwt::kEcFlag + n) == 0 || WWILEP("ECAL", n) != 0) continue;
      qg::Blk e;
      if (e.fetch(qg::kECAL, WWTRKS.I(wwt::kEcDst + n)) && e.I(QGEIPA.JENCTR) == t) add_ecal(n);
    }
  }
  // ECAL clusters without a track.
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNec), wwt::kMaxEc); ++n) {
    const int k = WWTRKS.I(wwt::kEcDst + n);
    TRUELP.I(truelp::kCluster) = k;
    qg::Blk e;
    if (WWTRKS.I(wwt::kEcFlag + n) == 0 || WWILEP("ECAL", n) != 0 || !e.fetch(qg::kECAL, k)) continue;
    if (e.I(QGEIPA.JENCTR) >= 1) continue;
    const Dir d{e.R(QGERPA.JETHET), e.R(QGERPA.JEPHI)};
    const double al = angle(d, ld), aj = std::min(angle(d, d1), angle(d, d2));
    if (aj <= al) continue;
    const double limit = cut.ecal_b < 0 ? -1 : std::min(cut.ecal_a * aj + cut.ecal_b, cut.ecal_max);
    if (al < limit) add_ecal(n);
  }
  // HCAL clusters.
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNhc), wwt::kMaxHc); ++n) {
    qg::Blk h;
    if (WWTRKS.I(wwt::kHcFlag + n) == 0 || !h.fetch(qg::kHCAL, WWTRKS.I(wwt::kHcDst + n))) continue;
    const Dir d{h.R(QGHRPA.JHTHET), h.R(QGHRPA.JHPHI)};
    const double al = angle(d, ld), aj = std::min(angle(d, d1), angle(d, d2));
    if (!(al < aj) || WWILEP("HCAL", n) != 0) continue;
    const double limit = cut.hcal_b < 0 ? -1 : cut.hcal_a * aj + cut.hcal_b;
    if (al < limit && WWLEPT.I(kNhcal) < kMaxList) WWLEPT.I(kHcal + WWLEPT.I(kNhcal)++) = n;
  }
}
