// The DST dE/dx brought up to date: the corrections the status word lists
// taken off the value as written (into /DXWORK/), then the current chain
// for the event's period or production applied, the error recomputed and
// the particle weights with it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "dst/block_ref.hpp"
#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {

// DXBT bits.
constexpr int32_t kTanh = 1, kModulation = 4, kSinTheta = 512, kLog = 4096, kNonLinear = 8192;
constexpr int32_t kHitCount = 32768, kQuadrant = 65536, kHitNumber = 131072, kQeff = 262144, kSimulated = 524288;
constexpr int32_t kUncorrected = 4194304, kUpdated = 8388608;

// The words of one CTRK block the chain reads.
struct Track {
  int k;
  int32_t dxbt, nhde, nhcv;
  float dedx, dded, kapp, phi0, tlam, em44, r1, r2, p, qeff;
  double c, s;  // cos and sin of the polar angle
  explicit Track(int itrk) : k(itrk) {
    const auto& r = QGCRPA;
    const auto& i = QGCIPA;
    const qg::BlockRef b = qg::block_ref(qg::kCTRK, k);
    auto rw = [&](int w) { return b.R(w); };
    dxbt = b.I(i.JCDXBT);
    nhde = b.I(i.JCNHDE);
    nhcv = b.I(i.JCNHCV);
    dedx = rw(r.JCDEDX), dded = rw(r.JCDDED), kapp = rw(r.JCKAPP), phi0 = rw(r.JCPHI0), tlam = rw(r.JCTLAM);
    em44 = rw(r.JCEM44), r1 = rw(r.JCR1), r2 = rw(r.JCR2), p = rw(r.JCP), qeff = rw(r.JCQEFF);
    const double t = tlam;
    c = std::isfinite(t) ? t / std::sqrt(1 + t * t) : std::copysign(1.0, t);
    s = std::sqrt(std::max(0.0, 1 - c * c));
  }
  bool has(int32_t bit) const { return (dxbt & bit) != 0; }
  void set(int32_t bit) { dxbt |= bit; }
  void clear(int32_t bit) { dxbt &= ~bit; }
};

bool simulation() { return DXPAR.I(dxp::kSim) != 0; }

// A table word; 0 for a set that points outside the tables.
double dxdat(int64_t k) { return k >= 1 && k <= 2127 ? DXDAT.R(static_cast<int>(k)) : 0.0; }

// The tracks itrk names: all (at most 200) for 0, else that one when it
// exists and is 200 or below.
void range(int itrk, int& first, int& last) {
  int n = 0;
  QGNBLK("CTRK", n);
  n = std::min(n, 200);
  first = itrk == 0 ? 1 : itrk;
  last = itrk == 0 ? n : (itrk >= 1 && itrk <= n ? itrk : 0);
}

// The charge load of the DST itself for productions that wrote it.
void keep_qeff(const Track& t) {
  int pver = 0, oki = 0, okr = 0;
  float rv = 0;
  const int pos = gnrl_int_pos("PVER");
  if (pos > 0) QGFWRD("GNRL", 1, pos, pver, oki, 0, rv, okr);
  if (oki != 0 && pver > 1267) DXPAR.R(223 + t.k) = t.qeff;
}

// The chord-to-arc factor of the track between its first and last radius.
double chord_to_arc(const Track& t) {
  const double k = std::fabs(t.kapp), l = static_cast<double>(t.r2) - t.r1;
  if (k == 0 || k * l > 1 || !(k * l > 0)) return 1;
  return l / (std::asin(k * l) / k);
}

// The log term L ln(g s) of the track; 0 when it does not apply.
double log_term(const Track& t, double d) {
  if (!(t.s > 0) || !(d > 0) || DXPAR.I(dxp::kExpSet) <= 0) return 0;
  const double v = qgdx::log_term() * std::log(chord_to_arc(t) * t.s);
  return std::isfinite(v) ? v : 0;
}

// The modulation term M of the azimuth within its 15-degree sector and of
// the polar angle.
double modulation(const Track& t) {
  const double lp = std::log10(static_cast<double>(t.p));
  const double k0 = DXDAT.R(718), wc = DXDAT.R(719), wp = DXDAT.R(720), k1 = DXDAT.R(721), k2 = DXDAT.R(722);
  const double k3 = DXDAT.R(723), k4 = DXDAT.R(724), k5 = DXDAT.R(725);
  const double delta = std::fabs(std::fmod(static_cast<double>(t.phi0), 0.2617994) - 0.1308997);
  const double ac = std::fabs(t.c);
  auto gauss = [](double x, double w) {
    const double u = 0.5 * (x / w) * (x / w);
    return std::isfinite(u) && u <= 25 ? std::exp(-u) : 0.0;
  };
  const double m = lp * k5 * (gauss(ac, wc) * k0 * gauss(delta, wp) + (delta * k4 + k3) * (ac * k2 + k1));
  return std::isfinite(m) ? m : 0;
}

// The polar-angle polynomial of set |w18|.
double polynomial(const Track& t) {
  const int64_t i = std::abs(static_cast<int64_t>(DXPAR.I(dxp::kAngleSet)));
  const double ac = std::fabs(t.c);
  double v = 1, x = 1;
  for (int k = 1; k <= 5; ++k) {
    x *= ac;
    v += dxdat(702 + 5 * i + k) * x;
  }
  return v;
}

double scale() { return dxdat(683 + static_cast<int64_t>(DXPAR.I(dxp::kScaleSet))); }

// d / f when f is a number other than 0, else d.
double divided(double d, double f) { return f != 0 && std::isfinite(f) ? d / f : d; }

// The start both directions share: the data set's tables (IERR -1 without
// them) and the tracks itrk asks for.
bool begin(int itrk, int& ierr, int& first, int& last) {
  ierr = 0;
  int st = 0;
  QGDXDT(st);
  if (st == 1) {
    ierr = -1;
    return false;
  }
  range(itrk, first, last);
  return true;
}

}  // namespace

void QGDXUC(int itrk, int& ierr) {
  int first = 0, last = 0;
  if (!begin(itrk, ierr, first, last)) return;
  const bool data = !simulation();
  for (int k = first; k <= last; ++k) {
    Track t(k);
    if (t.has(kUncorrected)) {
      char line[60];
      std::snprintf(line, sizeof line, "dE/dx of track %3d already uncorrected", k);
      REPORT("QGDXUC", 2, Severity::warning, line);
      ++ierr;
      continue;
    }
    double d = t.dedx;
    if (!(t.dedx > 0) || !(t.dded > 0)) {
      ++ierr;
      continue;
    }
    keep_qeff(t);
    if (data) {
      if (DXPAR.I(dxp::kScaleSet) > 0) d = divided(d, scale());
      if (t.has(kQuadrant)) d = divided(d, QGDXAY(t.r1, t.r2, static_cast<float>(t.c), t.phi0)), t.clear(kQuadrant);
      if (t.has(kLog)) d -= log_term(t, d), t.clear(kLog);
      if (DXPAR.I(dxp::kBoundary) > 0 && t.has(kModulation) && std::log10(t.p) > 0)
        d *= 1 + modulation(t), t.clear(kModulation);
    }
    if (DXPAR.I(dxp::kAngleSet) != 0) d *= polynomial(t);
    if (t.s > 0 && t.has(kSinTheta)) d /= t.s, t.clear(kSinTheta);
    if (data && (t.has(kTanh) || DXPAR.I(dxp::kSatMode) > 0)) {
      float out = 0;
      int e = 0;
      QGDXUS(static_cast<float>(d), static_cast<float>(t.c), out, e);
      d = out;
      t.clear(kTanh);
    }
    t.clear(kUpdated);
    t.set(kUncorrected);
    DXWORK.I(k) = t.dxbt;
    DXWORK.R(200 + k) = static_cast<float>(d);
    DXWORK.I(400 + k) = 1;
  }
}

void QGDXCR(int itrk, int& ierr) {
  int first = 0, last = 0;
  if (!begin(itrk, ierr, first, last)) return;
  const bool data = !simulation();
  const auto& r = QGCRPA;
  for (int k = first; k <= last; ++k) {
    Track t(k);
    const bool work = DXWORK.I(400 + k) == 1;
    double d = t.dedx;
    if (work) t.dxbt = DXWORK.I(k), d = DXWORK.R(200 + k);
    if (t.has(kUpdated)) {
      char line[60];
      std::snprintf(line, sizeof line, "dE/dx of track %3d already updated", k);
      REPORT("QGDXCR", 2, Severity::warning, line);
      continue;
    }
    if (!(d > 0) || !(t.dded > 0)) {
      ++ierr;
      continue;
    }
    const int nh = t.nhde != 0 ? t.nhde : qgdx::estimated_hits(t.dedx, t.dded);
    keep_qeff(t);
    const float c = static_cast<float>(t.c);
    const int w13 = DXPAR.I(dxp::kSatSet);
    if ((data && w13 > 0) || t.has(kNonLinear)) {
      const double q = dxdat(705 + static_cast<int64_t>(w13)), a = dxdat(703 + static_cast<int64_t>(w13));
      if (a != 0 && t.dedx < q) {
        const double h = (1 - q * a) / (2 * a), v = -h - std::sqrt(h * h + t.dedx / a);
        if (std::isfinite(v)) d = v;
      }
      t.clear(kNonLinear);
    }
    if (DXPAR.I(dxp::kExpSet) == 3 && w13 == 0 && DXPAR.I(dxp::kResSet) == 1) {
      float f = 1;
      QGDXFU(f);
      d *= f;
    }
    bool tanh_step = data;
    if (DXPAR.I(dxp::kNhitSet) >= 1) {
      if (!t.has(kHitNumber)) {
        d *= QGDXNH(nh, c), t.set(kHitNumber);
      } else if (data && DXPAR.I(dxp::kEventExpt) > 9) {
        d *= QGDXNH(nh, c);
      } else if (!data) {
        tanh_step = false;
      }
    }
    if (tanh_step && !t.has(kTanh)) {
      float out = static_cast<float>(d);
      if (DXPAR.I(dxp::kSatMode) >= 1 && !t.has(kUncorrected)) {
        QGDXUS(out, c, out, ierr);
      }
      QGDXST(out, c, out, ierr);
      d = out;
      t.set(kTanh);
    }
    if (t.s > 0 && !t.has(kSinTheta)) d *= t.s, t.set(kSinTheta);
    if (DXPAR.I(dxp::kAngleSet) > 0 || (DXPAR.I(dxp::kAngleSet) < 0 && t.has(kUncorrected)))
      d = divided(d, polynomial(t));
    if (DXPAR.I(dxp::kBoundary) > 0 && !t.has(kModulation)) {
      if (std::log10(t.p) > 0) d = divided(d, 1 + modulation(t));
      t.set(kModulation);
    }
    if (!t.has(kHitCount)) {
      if (nh >= 1 && nh <= 200) d *= DXPAR.R(23 + nh);
      t.set(kHitCount);
    }
    if (data) {
      if (!t.has(kLog)) d += log_term(t, d), t.set(kLog);
      if (!t.has(kQuadrant)) d *= QGDXAY(t.r1, t.r2, c, t.phi0), t.set(kQuadrant);
      if (!t.has(kQeff)) {
        d += dxdat(701 + static_cast<int64_t>(DXPAR.I(dxp::kLoadSet))) * DXPAR.R(223 + k);
        t.set(kQeff);
      }
    }
    if (DXPAR.I(dxp::kScaleSet) > 0 && scale() != 0) d *= scale();
    if (!data && (DXPAR.I(dxp::kDataSet) > 0 || DXPAR.I(dxp::kMcSet) > 0) && !t.has(kSimulated)) {
      float out = static_cast<float>(d);
      int e = 0;
      QGDXMC(k, out, out, e);
      d = out;
      t.set(kSimulated);
    }
    const float dnew = static_cast<float>(d);
    const float dded = QGDXDE(dnew, nh, DXPAR.R(223 + k), c, t.em44, t.nhcv);
    t.clear(kUncorrected);
    t.set(kUpdated);
    // The update mode: 1 the value and its error, 2 the weights, 3 both.
    const int mode = std::abs(DXPAR.I(dxp::kMode));
    if (mode != 2) {
      fixups::set_rword("CTRK", k, r.JCDEDX, dnew);
      fixups::set_rword("CTRK", k, r.JCDDED, dded);
      fixups::set_iword("CTRK", k, QGCIPA.JCDXBT, t.dxbt);
      if (DXPAR.I(dxp::kMode) > 0) {
        char line[60];
        std::snprintf(line, sizeof line, "dE/dx value and error updated for track %3d", k);
        REPORT("QGDXCR", 1, Severity::info, line);
      }
    }
    DXWORK.I(400 + k) = 0;
    if (mode >= 2) QGDXWT(k, 0, 0, ierr);
  }
}
