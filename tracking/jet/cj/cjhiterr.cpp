// Errors of single hits in r-phi and z, from the point resolution, the
// crossing angle, the charge and the digit's flags.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {
// A wire out of range, reported by the r-phi (isect > 0) or z error.
[[gnu::cold, gnu::noinline]] void bad_wire(int isect, int ihit, int w) {
  REPORT(isect >= 0 ? "CJFAER" : "CJFAEZ", 1, Severity::warning,
         fortran::format("wire ", fortran::I(4, w), " out of range in sector", fortran::I(3, std::abs(isect)),
                         " hit #", fortran::I(5, ihit)));
}

bool good(int w) { return w >= 1 && w <= 159; }

bool dead(int isect, int w) { return isect >= 1 && isect <= 24 && CJCONS.R(530 + 160 * (isect - 1) + w - 1) > 0.0f; }

int word_or(int l, int ihit, int none) { return l > 0 && ihit <= jc::nd(l) ? IQ(l + ihit) : none; }

// The z errors of the event's hits while its pattern recognition runs
// (cj::KeptZErrors): with all the sector's digit banks in place, the error
// of a hit follows from its wire, flags, z, charge and time difference and
// the job's constants alone. It is kept with those words and given again
// while they read the same (a flag set since finds it anew). Each sector
// keeps its first cj::kKeptZHits hits, in tables made once (a busier
// sector's further hits are found each time).
struct KeptZ {
  int32_t w = 0, f = 0, z = 0, q = 0, t = 0;
  bool timed = false;
  unsigned generation = 0;
  float sigz = 0;
};
unsigned kept_generation = 0;
bool keeping = false;
std::vector<KeptZ> kept[25];
}  // namespace

cj::KeptZErrors::KeptZErrors() {
  if (kept[1].empty())
    for (int k = 1; k <= 24; ++k) kept[k].resize(cj::kKeptZHits + 1);
  keeping = true;
  ++kept_generation;
}

cj::KeptZErrors::~KeptZErrors() { keeping = false; }

cj::PointErrors::PointErrors(int isect)
    : isect_(isect),
      wire_(CJLBKS.I(8)),
      z_(CJLBKS.I(10)),
      charge_(CJLBKS.I(11)),
      flags_(CJLBKS.I(12)),
      resolution_(CJLBKS.I(cjs::kRF)),
      azimuth_(CJLBKS.I(54)),
      digits_(jc::z_banks(isect)) {
  if (!keeping || isect < 1 || isect > 24 || wire_ <= 0 || z_ <= 0 || charge_ <= 0 || flags_ <= 0 ||
      wire_ != digits_.wire || charge_ != digits_.charge || flags_ != digits_.flags)
    return;
  keep_ = std::min({jc::nd(wire_), jc::nd(z_), jc::nd(charge_), jc::nd(flags_)});
  if (digits_.tdiff > 0) keep_ = std::min(keep_, jc::nd(digits_.tdiff));
  keep_ = std::min(keep_, cj::kKeptZHits);
}

int cj::PointErrors::wire(int ihit) const {
  return wire_ > 0 && ihit >= 1 && ihit <= jc::nd(wire_) ? IQ(wire_ + ihit) : 0;
}

bool cj::PointErrors::wire_ok(int ihit) const { return good(wire(ihit)); }

float cj::PointErrors::rphi_of(int ihit, float theta, int f) const {
  return rphi_of(ihit, theta, f, word_or(charge_, ihit, 100));
}

// Written into the loops over a run of hits (both, rphi_and_z).
[[gnu::always_inline]] inline float cj::PointErrors::rphi_of(int ihit, float theta, int f, int q) const {
  // The point's own resolution (drift-distance dependent) where the sector
  // has its points, else the nominal one.
  const int rf = resolution_;
  const float res = rf > 0 && ihit <= jc::nd(rf) && Q(rf + ihit) > 0.0f ? Q(rf + ihit) : CJCONS.R(jccard::kResDrift);
  float sigma = cjs::local_angle_factor(theta) * res;
  if (q >= 3201) sigma *= 10.0f;
  else if (q < 20) sigma *= 2.0f;
  if (f & 3) sigma *= 10.0f;
  if (f & (1 << 20)) sigma *= 2.25f;
  else if (f & ((1 << 2) | (1 << 3) | (1 << 11) | (1 << 12) | (1 << 15) | (1 << 16) | (1 << 17) | (1 << 18)))
    sigma *= 1.28f;
  return sigma;
}

float cj::PointErrors::z_of(int ihit, int w, int f) const {
  if (ihit < 1 || ihit > keep_) return z_found(ihit, f);
  return z_kept(ihit, w, f, IQ(charge_ + ihit));
}

[[gnu::always_inline]] inline float cj::PointErrors::z_kept(int ihit, int w, int f, int32_t q) const {
  // Without time differences (no bank) the time word is none.
  const bool timed = digits_.tdiff > 0;
  const int32_t z = IQ(z_ + ihit), t = timed ? IQ(digits_.tdiff + ihit) : 0;
  KeptZ& k = kept[isect_][ihit];
  if (k.generation == kept_generation && k.w == w && k.f == f && k.z == z && k.q == q && k.t == t &&
      k.timed == timed)
    return k.sigz;
  k = {w, f, z, q, t, timed, kept_generation, z_found(ihit, f)};
  return k.sigz;
}

float cj::PointErrors::z_found(int ihit, int f) const {
  // Charge division and time difference, each dropped when unusable.
  const float z = z_ > 0 && ihit <= jc::nd(z_) ? 0.1f * static_cast<float>(IQ(z_ + ihit)) : 0.0f;
  float eq = 0.0f, zt = 0.0f, et = 0.0f, sigmaz = 0.0f;
  jc::z_charge_error(digits_, isect_, ihit, f, z, eq);
  jc::z_time(digits_, ihit, isect_, zt, et);
  if (eq > 0.0f && et > 0.0f) sigmaz = 1.0f / std::sqrt(1.0f / (eq * eq) + 1.0f / (et * et));
  else if (eq > 0.0f) sigmaz = eq;
  else if (et > 0.0f) sigmaz = et;
  return std::isfinite(sigmaz) ? sigmaz : 0.0f;
}

void cj::PointErrors::rphi(int ihit, int mode, float ang, float& sigma) const {
  sigma = 0.0f;
  const int w = wire(ihit);
  if (!good(w)) return bad_wire(isect_, ihit, w);
  float theta;
  if (mode == 0) {
    const int hf = azimuth_;
    theta = hf > 0 && ihit <= jc::nd(hf) ? Q(hf + ihit) - static_cast<float>(2 * isect_ - 1) * CJCONS.R(6) : 0.0f;
  } else {
    theta = ang + CJSECT.R(3);
  }
  if (dead(isect_, w)) return;
  sigma = rphi_of(ihit, theta, word_or(flags_, ihit, 0));
}

void cj::PointErrors::z(int ihit, float& sigmaz) const {
  sigmaz = 0.0f;
  const int w = wire(ihit);
  if (!good(w)) return bad_wire(-isect_, ihit, w);
  if (dead(isect_, w)) return;
  sigmaz = z_of(ihit, w, word_or(flags_, ihit, 0));
}

void cj::PointErrors::both(int ihit, float ang, float& sigma, float& sigmaz) const { both_of(ihit, ang, sigma, sigmaz); }

void cj::PointErrors::both(const int32_t* list, const float* ang, int n, float* sigma, float* sigmaz) const {
  for (int i = 0; i < n; ++i) both_of(std::abs(list[i]), ang[i], sigma[i], sigmaz[i]);
}

[[gnu::always_inline]] inline void cj::PointErrors::both_of(int ihit, float ang, float& sigma, float& sigmaz) const {
  sigma = sigmaz = 0.0f;
  if (ihit >= 1 && ihit <= keep_) {
    // Every digit bank holds the hit (and the sector is one of the 24).
    const int w = IQ(wire_ + ihit);
    if (good(w)) {
      if (CJCONS.R(530 + 160 * (isect_ - 1) + w - 1) > 0.0f) return;  // dead
      const int f = IQ(flags_ + ihit), q = IQ(charge_ + ihit);
      sigma = rphi_of(ihit, ang + CJSECT.R(3), f, q);
      sigmaz = z_kept(ihit, w, f, q);
      return;
    }
  }
  const int w = wire(ihit);
  if (!good(w)) {
    bad_wire(isect_, ihit, w);
    return bad_wire(-isect_, ihit, w);
  }
  if (dead(isect_, w)) return;
  const int f = word_or(flags_, ihit, 0);
  sigma = rphi_of(ihit, ang + CJSECT.R(3), f);
  sigmaz = z_of(ihit, w, f);
}

void cj::PointErrors::rphi_and_z(int ihit, float& sigma, float& sigmaz) const {
  if (ihit >= 1 && ihit <= keep_) {
    // Every digit bank holds the hit (and the sector is one of the 24).
    const int w = IQ(wire_ + ihit);
    if (good(w)) {
      sigma = sigmaz = 0.0f;
      const int hf = azimuth_;
      const float theta =
          hf > 0 && ihit <= jc::nd(hf) ? Q(hf + ihit) - static_cast<float>(2 * isect_ - 1) * CJCONS.R(6) : 0.0f;
      if (CJCONS.R(530 + 160 * (isect_ - 1) + w - 1) > 0.0f) return;  // dead
      const int f = IQ(flags_ + ihit), q = IQ(charge_ + ihit);
      sigma = rphi_of(ihit, theta, f, q);
      if (sigma > 0) sigmaz = z_kept(ihit, w, f, q);
      return;
    }
  }
  rphi(ihit, 0, 0, sigma);
  sigmaz = 0;
  if (sigma > 0) z(ihit, sigmaz);
}

void CJFAER(int isect, int ihit, int mode, float ang, float& sigma) {
  cj::PointErrors(isect).rphi(ihit, mode, ang, sigma);
}

void CJFAEZ(int isect, int ihit, float& sigmaz) { cj::PointErrors(isect).z(ihit, sigmaz); }
