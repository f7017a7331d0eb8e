// The energy loss of charged tracks in the material in front of the jet
// chamber: the loss of one particle through the layers of the period's
// beam pipe and vertex detector, and its correction of the CTRK momenta.
#include <array>
#include <cmath>
#include <span>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"

namespace {

constexpr float kPion = 0.13956755f;
constexpr int kMaxTracks = 200, kSavedMass = 600;

// A layer set: radii (cm) and losses at normal incidence for beta 1 (MeV)
// in the data and in the simulation.
struct Layers {
  std::span<const float> r, data, sim;
};
constexpr float kR1[] = {7.81f, 7.95f, 7.99f, 8.84f, 8.87f, 17.48f, 17.52f, 23.30f, 23.46f, 24.13f};
constexpr float kD1[] = {0.051f, 0.581f, 0.118f, 0.006f, 0.127f, 0.125f, 0.159f, 0.084f, 0.445f, 0.256f};
constexpr float kS1[] = {0.038f, 0.442f, 0.091f, 0.005f, 0.098f, 0.097f, 0.123f, 0.066f, 0.347f, 0.193f};
constexpr float kR2[] = {5.41f, 6.14f, 6.19f, 7.70f, 7.73f, 8.02f, 8.24f, 8.84f, 8.87f, 17.48f, 17.52f, 23.30f, 23.46f, 24.13f};
constexpr float kD2[] = {0.381f, 0.140f, 0.141f, 0.141f, 0.144f, 0.027f, 0.913f,
                         0.006f, 0.127f, 0.125f, 0.159f, 0.084f, 0.445f, 0.256f};
constexpr float kS2[] = {0.291f, 0.084f, 0.091f, 0.091f, 0.084f, 0.020f, 0.695f,
                         0.005f, 0.098f, 0.097f, 0.123f, 0.066f, 0.347f, 0.193f};
constexpr float kR4[] = {5.41f, 6.12f, 6.25f, 6.97f, 7.43f, 7.59f, 8.02f, 8.24f,
                         8.84f, 8.87f, 17.48f, 17.52f, 23.30f, 23.46f, 24.13f};
constexpr float kD4[] = {0.381f, 0.232f, 0.109f, 0.068f, 0.109f, 0.232f, 0.027f, 0.913f,
                         0.006f, 0.127f, 0.125f, 0.159f, 0.084f, 0.445f, 0.256f};
constexpr float kS4[] = {0.291f, 0.135f, 0.082f, 0.052f, 0.082f, 0.135f, 0.020f, 0.695f,
                         0.005f, 0.098f, 0.097f, 0.123f, 0.066f, 0.347f, 0.193f};
constexpr float kR6[] = {5.41f, 8.02f, 8.24f, 8.84f, 8.87f, 17.48f, 17.52f, 23.30f, 23.46f, 24.13f};
constexpr float kD6[] = {0.381f, 0.027f, 0.913f, 0.006f, 0.127f, 0.125f, 0.159f, 0.084f, 0.445f, 0.256f};
constexpr float kS6[] = {0.291f, 0.020f, 0.695f, 0.005f, 0.098f, 0.097f, 0.123f, 0.066f, 0.347f, 0.193f};
constexpr Layers kSet1{kR1, kD1, kS1}, kSet2{kR2, kD2, kS2}, kSet4{kR4, kD4, kS4}, kSet6{kR6, kD6, kS6};

// The set and its losses for an experiment; false for none.
bool layers_of(int iexp, std::span<const float>& r, std::span<const float>& loss, float& factor) {
  const bool sim = iexp > 1000;
  const int e = sim ? iexp - 1000 : iexp;
  if (iexp < 1 || iexp == 1000) return false;
  const Layers* set = e == 1 ? &kSet1 : (e == 2 || e == 3) ? &kSet2 : e == 6 ? &kSet6 : &kSet4;
  r = set->r;
  loss = sim ? set->sim : set->data;
  factor = sim ? 1.0f : 1.23f;
  return true;
}

// Where track k starts: the origin of a vertex track, else the nearer of
// its vertex and its first measured point.
float start_radius(int k) {
  if (fixups::iword("CTRK", k, QGCIPA.JCVPAT) == 1) return std::fabs(fixups::rword("CTRK", k, QGCRPA.JCD0));
  const int iv = fixups::iword("CTRK", k, QGCIPA.JCIVT1);
  float vz = 0;
  if (iv <= 0 || !fixups::rword("ATRK", iv, QGARPA.JAVZ, vz)) return 0.0f;
  const float vx = fixups::rword("ATRK", iv, QGARPA.JAVX), vy = fixups::rword("ATRK", iv, QGARPA.JAVY);
  float r1 = fixups::rword("CTRK", k, QGCRPA.JCR1);
  if (fixups::iword("GNRL", 1, QGGIPA.JGPVER) > 813) r1 = QGRAD1(k);
  if (fixups::iword("CTRK", k, QGCIPA.JCSIH2) > 0) r1 = 6.5f;
  if (fixups::iword("CTRK", k, QGCIPA.JCSIH1) > 0) r1 = 5.5f;
  return std::fmin(std::sqrt(vx * vx + vy * vy), r1);
}

// The momentum of track k with the loss of a particle of mass m added
// (isign +1) or taken away; false when there is none.
bool corrected(int k, float p, float m, int isign, float& pnew) {
  const int exp = CRO.I(cro::kExperiment);
  const float r = start_radius(k), tanl = fixups::rword("CTRK", k, QGCRPA.JCTLAM);
  // The momentum at the chamber of one of q at the start.
  auto forward = [&](float q, float& out) {
    float de = 0;
    int ierr = 0;
    QGLOSS(exp, r, q, m, tanl, de, ierr);
    if (ierr != 0) return false;
    const float e = std::sqrt(q * q + m * m) + de, p2 = e * e - m * m;
    out = p2 > 0.0f ? std::sqrt(p2) : 0.0f;
    return p2 > 0.0f;
  };
  if (isign > 0) return forward(p, pnew);
  // Taken away: the start momentum whose corrected value is p, so that the
  // correction and its removal leave the momentum as it was.
  float de = 0;
  int ierr = 0;
  QGLOSS(exp, r, p, m, tanl, de, ierr);
  if (ierr != 0) return false;
  const float e = std::sqrt(p * p + m * m) - de, p2 = e * e - m * m;
  if (!(p2 > 0.0f)) return false;
  float q = std::sqrt(p2);
  for (int it = 0; it < 20; ++it) {
    float pf = 0;
    if (!forward(q, pf)) break;
    const float step = p - pf;
    if (!(q + step > 0.0f)) break;
    q += step;
    if (std::fabs(step) <= 1e-7f * p) break;
  }
  pnew = q;
  return true;
}

}  // namespace

void QGLOSS(int iexp, float r, float p, float amass, float tanl, float& de, int& ierr) {
  de = 0.0f;
  ierr = 0;
  std::span<const float> radii, loss;
  float factor = 0;
  const float e0 = std::sqrt(p * p + amass * amass);
  float beta = e0 > 0 ? p / e0 : 0.0f;
  if (!(r < 25.0f) || !(beta != 0.0f) || !layers_of(iexp, radii, loss, factor)) {
    ierr = -1;
    return;
  }
  const float path = std::sqrt(1.0f + tanl * tanl);
  float e = e0;
  for (std::size_t j = radii.size(); j-- > 0;) {
    if (radii[j] < r) continue;
    e += loss[j] * factor * 0.001f * path / (beta * beta);
    beta = std::sqrt(e * e - amass * amass) / e;
  }
  de = e - e0;
}

void QGLOSC(int itrk, float amass, int isign) {
  if (isign == 0) return;
  QGFUNS();
  int n = 0;
  QGNBLK("CTRK", n);
  const int first = itrk == 0 ? 1 : itrk, last = std::min(itrk == 0 ? n : itrk, kMaxTracks);
  for (int k = std::max(first, 1); k <= last; ++k) {
    if (k > n) break;
    float& saved = DXWORK.R(kSavedMass + k);
    const float m = amass != 0.0f ? amass : isign > 0 ? kPion : saved;
    if (!(m > 0.0f)) continue;
    const float p = fixups::rword("CTRK", k, QGCRPA.JCP);
    float pnew = 0;
    if (!(p > 0.0f) || !corrected(k, p, m, isign, pnew)) continue;
    const float f = pnew / p;
    for (int w : {QGCRPA.JCP, QGCRPA.JCDP, QGCRPA.JCPX, QGCRPA.JCPY, QGCRPA.JCPZ}) {
      int oki = 0, okr = 0;
      QGSWRD("CTRK", k, 0, 0, oki, w, fixups::rword("CTRK", k, w) * f, okr);
    }
    saved = isign > 0 ? m : 0.0f;
  }
}
