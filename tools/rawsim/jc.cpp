// The jet chamber: where trajectories cross the drift lines of its sense
// wires, the drift time of each crossing (linear drift at the Lorentz angle,
// circular isochrones near the wire, straight ones beyond), z and charge
// smeared, close hits on a wire merged; the digits packed per sector in the
// Monte-Carlo stream, the cheat banks and the truth, and the constants bank
// with the simulation's stored cards.
#include <algorithm>
#include <array>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "fortran/hollerith.hpp"
#include "tools/rawsim/jccharge.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/zebra.hpp"

namespace rawsim {

namespace {

constexpr double kDeg = fortran::pi<double> / 180;
constexpr float kBig = 1.0e10f;

int32_t &down(int32_t l, int k) { return LQ(l - k); }

int sector_of(double gx, double gy) {
  double phi = std::atan2(gy, gx);
  if (phi < 0) phi += 2 * fortran::pi<double>;
  int s = static_cast<int>(phi / (15 * kDeg)) + 1;
  return std::clamp(s, 1, kJcSectors);
}

// Bits of a stream, low bits first from bit 1 of word 1.
void put_bits(std::vector<int32_t> &w, int64_t &pos, uint32_t v, int nbits) {
  // A word's share at a time.
  for (int b = 0; b < nbits;) {
    const int off = static_cast<int>(pos % 32), take = std::min(32 - off, nbits - b);
    const uint32_t chunk = (v >> b) & (take == 32 ? ~0u : (1u << take) - 1u);
    w[static_cast<size_t>(pos / 32)] |= static_cast<int32_t>(chunk << off);
    pos += take, b += take;
  }
}

uint32_t clamp_field(int64_t v, int nbits) {
  const int64_t top = (int64_t{1} << nbits) - 1;
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, top));
}

}  // namespace

// ---------------------------------------------------------------- geometry

JcGeometry::JcGeometry() {
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  X0 = r0 * ca;
  DX = dr * ca;
  const double half = 0.5 * DX;
  const double a = -std::tan(alpha), t1 = -std::tan(alpha + beta), t2 = -std::tan(alpha - beta);
  const double g = kJcWires * DX + X0 + half;
  const double zl0 = 202.5 - 159.5 * std::tan(cone);
  auto switch_wire = [&](double t) {
    double u = (g / (1 + t * t - a * t) - X0) / DX;
    return static_cast<int>(std::lround(u));
  };
  const int i1 = switch_wire(t1), i2 = switch_wire(t2);
  for (int i = 0; i <= kJcWires + 1; ++i) {
    X[i] = X0 + i * DX;
    Y[i] = a * X[i];
    ZL[i] = zl0 + i * dr * std::tan(cone);
    YB1[i] = i <= i1 ? t1 * X[i] : (std::fabs(t1) <= 1e-4 ? 0 : a * X[i] + (g - X[i]) / t1);
    YB2[i] = i <= i2 ? t2 * X[i] : (std::fabs(t2) <= 1e-4 ? 0 : a * X[i] + (g - X[i]) / t2);
  }
  (void)sa;
  dl = {1.36 * half, 1.36 * half, 0.8 * half, 0.8 * half};
}

void JcGeometry::wire(int s, int w, double z, double &x, double &y) const {
  const double L = ZL[static_cast<size_t>(w)];
  double f = 1 - (z / L) * (z / L);
  if (f < -0.2) f = -0.2;
  const double q = (w % 2 == 1) ? 1 : -1;
  const double ph = phi(s);
  x = r0 + w * dr - sag * f * std::sin(ph);
  y = q * stagger + q * std::fabs(deflection * f) - sag * f * std::cos(ph);
}

double JcGeometry::resolution_d(double d, double psi) {
  // 100 um at the best distance and angle; worse near the wire (primary
  // ionisation statistics), slowly worse with drift (diffusion).
  const double a = std::max(std::fabs(d), 0.001);
  double fd = 1 + 0.002336 * a + 0.0033128 * a * a - 0.000086921 * a * a * a;
  if (a < 3) fd += 4.4406 * std::exp(-3.918 * a);
  // Best for tracks at the Lorentz angle, normal to the drift direction.
  const double pi = fortran::pi<double>;
  double t = std::fmod(psi + 4 * pi, pi);
  if (t > pi / 2) t -= pi;
  const double u = t - 0.349;
  double fa;
  if (t >= -0.25 && t <= 0.25)
    fa = 0.01278 + 0.00438 * u * u + 0.03451 * u * u * u * u;
  else if (t > 0.25)
    fa = 0.01278 - 0.00006372 * u + 0.007204 * u * u + 0.02098 * u * u * u * u;
  else
    fa = 0.01296 + t * (0.006186 + t * (0.1367 + t * (0.3833 + t * (0.3765 + t * 0.1022))));
  return 0.01 * fd * fa / 0.01278;
}

double JcGeometry::resolution_z(double q, double z) {
  return (1100 / std::max(q, 20.0) + 2.8) * (0.00597 * std::fabs(z) + 0.873);
}

double JcGeometry::plate_z(double x, double y) const {
  return plate_z0 + std::tan(cone) * (x * std::cos(beta) + std::fabs(y) * std::sin(beta));
}

void JcGeometry::to_drift(double x, double y, double &xd, double &yd) const {
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  xd = x * ca + y * sa;
  yd = y * ca - x * sa;
}

void JcGeometry::from_drift(double xd, double yd, double &x, double &y) const {
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  x = xd * ca - yd * sa;
  y = yd * ca + xd * sa;
}

void JcGeometry::to_global(int s, double x, double y, double &gx, double &gy) {
  const double c = std::cos(phi(s)), sn = std::sin(phi(s));
  gx = x * c - y * sn;
  gy = x * sn + y * c;
}

void JcGeometry::to_sector(int s, double gx, double gy, double &x, double &y) {
  const double c = std::cos(phi(s)), sn = std::sin(phi(s));
  x = gx * c + gy * sn;
  y = -gx * sn + gy * c;
}

int JcGeometry::angle_class(double slope, int w, int side) {
  const int S = slope >= 0 ? 1 : -1;
  const int q = (w % 2 == 1) ? 1 : -1;
  const int p = side >= 0 ? 1 : -1;
  return (3 - (S + 2) * q * p) / 2;
}

double JcGeometry::angle_factor(double slope) const {
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  const double den = slope * sa + ca;
  if (den == 0) return 100;
  const double r = (slope * ca - sa) / den;
  return std::min(100.0, std::sqrt(1 + r * r));
}

double JcGeometry::time_of(double d, double slope, int w) const {
  const int side = d >= 0 ? 1 : -1;
  const double G = angle_factor(slope), dL = dl[static_cast<size_t>(angle_class(slope, w, side))];
  const double full = std::fabs(d) / v();
  const double near = full / G;
  return v() * near < dL ? near : full - (G - 1) * dL / v();
}

double JcGeometry::distance_of(double t, double slope, int w, int side) const {
  const double G = angle_factor(slope), dL = dl[static_cast<size_t>(angle_class(slope, w, side))];
  const double tf = v() * t < dL ? G * t : t + (G - 1) * dL / v();
  return (side >= 0 ? 1 : -1) * std::fabs(v() * tf);
}

void JcGeometry::point(int s, int w, double d, double z, double &x, double &y) const {
  double xw, yw, xd, yd;
  wire(s, w, z, xw, yw);
  to_drift(xw, yw, xd, yd);
  from_drift(xd, yd + d, x, y);
}

// ---------------------------------------------------------------- chamber

JcChamber::JcChamber(const JcConfig &c) : cfg_(c) {
  if (cfg_.fadc.on) fadc_ = std::make_shared<const JcFadc>(cfg_.fadc, geo_);
}

std::vector<JcHit> JcChamber::crossings(const Trajectory &tr) const {
  std::vector<JcHit> out;
  if (tr.seg.empty()) return out;
  const double len = tr.length(), ds = 0.5;
  const double rlo = geo_.r0, rhi = (geo_.r0 + (kJcWires + 1) * geo_.dr) / std::cos(geo_.beta) + 1;
  // The rotations of the sectors and of the drift frame, once: the same
  // values and arithmetic as JcGeometry's frames and wires.
  static const std::array<std::array<double, 2>, kJcSectors + 1> rot = [] {
    std::array<std::array<double, 2>, kJcSectors + 1> r{};
    for (int s = 1; s <= kJcSectors; ++s) r[static_cast<size_t>(s)] = {std::cos(JcGeometry::phi(s)), std::sin(JcGeometry::phi(s))};
    return r;
  }();
  const double ca = std::cos(geo_.alpha), sa = std::sin(geo_.alpha);
  const double tcone = std::tan(geo_.cone), cb = std::cos(geo_.beta), sb = std::sin(geo_.beta);
  auto to_sector = [&](int s, double gx, double gy, double &x, double &y) {
    const double c = rot[static_cast<size_t>(s)][0], sn = rot[static_cast<size_t>(s)][1];
    x = gx * c + gy * sn;
    y = -gx * sn + gy * c;
  };
  // Drift-frame x of a global point in sector s.
  auto drift_x = [&](int s, const Vec3 &P) {
    double x, y;
    to_sector(s, P.x, P.y, x, y);
    return x * ca + y * sa;
  };
  // Drift-frame x of wire w of sector s at z.
  auto wire_x = [&](int s, int w, double z) {
    const double L = geo_.ZL[static_cast<size_t>(w)];
    double f = 1 - (z / L) * (z / L);
    if (f < -0.2) f = -0.2;
    const double q = (w % 2 == 1) ? 1 : -1;
    const double c = rot[static_cast<size_t>(s)][0], sn = rot[static_cast<size_t>(s)][1];
    const double xw = geo_.r0 + w * geo_.dr - geo_.sag * f * sn;
    const double yw = q * geo_.stagger + q * std::fabs(geo_.deflection * f) - geo_.sag * f * c;
    return xw * ca + yw * sa;
  };
  // h: drift-frame x of the point less that of wire w's drift line.
  auto h = [&](int s, int w, double at) {
    const Vec3 P = tr.at(at);
    return drift_x(s, P) - wire_x(s, w, P.z);
  };
  const int n = static_cast<int>(std::ceil(len / ds));
  Vec3 prev = tr.at(0);
  double rprev = std::hypot(prev.x, prev.y);
  int sprev = 0;  // sector of prev, 0 until known
  for (int k = 1; k <= n; ++k) {
    const double s0 = (k - 1) * ds, s1 = std::min(len, k * ds);
    const Vec3 P = tr.at(s1);
    const double r0 = rprev, r1 = std::hypot(P.x, P.y);
    const Vec3 A = prev;
    const int sa0 = sprev;
    prev = P, rprev = r1, sprev = 0;
    if (std::max(r0, r1) < rlo || std::min(r0, r1) > rhi) continue;
    int sectors[2] = {sa0 > 0 ? sa0 : sector_of(A.x, A.y), sector_of(P.x, P.y)};
    sprev = sectors[1];
    for (int si = 0; si < 2; ++si) {
      const int s = sectors[si];
      if (si == 1 && s == sectors[0]) break;
      const double xa = drift_x(s, A), xp = drift_x(s, P);
      const double u0 = (xa - geo_.X0) / geo_.DX, u1 = (xp - geo_.X0) / geo_.DX;
      const int wlo = std::max(1, static_cast<int>(std::floor(std::min(u0, u1))) - 1);
      const int whi = std::min(kJcWires, static_cast<int>(std::ceil(std::max(u0, u1))) + 1);
      for (int w = wlo; w <= whi; ++w) {
        double h0 = xa - wire_x(s, w, A.z), h1 = xp - wire_x(s, w, P.z);
        if (h0 == 0 || h0 * h1 > 0) continue;
        // The wire's sag and deflection: its slope changes where the
        // deflection turns and where the sag stops, by less than 3e-3, and
        // it bends by less than 1e-5 per cm.
        double lo, hi;
        halve(tr, s0, s1, h0, h1, 50, 3e-3, 1e-5, [&](double m) { return h(s, w, m); }, lo, hi);
        const double sc = 0.5 * (lo + hi);
        Vec3 X, T;
        tr.at_dir(sc, X, T);
        if (sector_of(X.x, X.y) != s) continue;
        double x, y;
        to_sector(s, X.x, X.y, x, y);
        // The ionisation drifts at its own z along the drift line to the
        // wire: it must start in the gas and not meet the plate on its way,
        // whose lower end (the plate is flat along the line) is at the point
        // or at the wire.
        double xw, yw, xwd, ywd;
        geo_.wire(s, w, X.z, xw, yw);
        const double zend = std::min(x * cb + std::fabs(y) * sb, xw * cb + std::fabs(yw) * sb);
        if (std::fabs(X.z) > geo_.plate_z0 + tcone * zend) continue;
        const double yd = y * ca - x * sa;
        if (yd < geo_.YB1[static_cast<size_t>(w)] || yd > geo_.YB2[static_cast<size_t>(w)]) continue;
        geo_.to_drift(xw, yw, xwd, ywd);
        double tx, ty;
        to_sector(s, T.x, T.y, tx, ty);
        JcHit c;
        c.sector = s;
        c.wire = w;
        c.particle = tr.particle;
        c.d = yd - ywd;
        c.z = X.z;
        c.slope = std::fabs(tx) > 1e-9 ? ty / tx : (ty >= 0 ? 1e9 : -1e9);
        c.x = X;
        c.path = sc;
        out.push_back(c);
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const JcHit &a, const JcHit &b) { return a.path < b.path; });
  return out;
}

void JcChamber::simulate(const std::vector<Trajectory> &tracks, Counters &n) {
  hits_.clear();
  std::vector<std::vector<JcHit>> wires(static_cast<size_t>(kJcSectors * (kJcWires + 1)));
  for (const Trajectory &tr : tracks) {
    for (JcHit c : crossings(tr)) {
      // Four draws per crossing whatever happens to it.
      const double ue = samples::uniform(), gd = samples::gauss(), gz = samples::gauss(), gq = samples::gauss();
      if (ue >= cfg_.efficiency) continue;
      const double sd = cfg_.sigma_d > 0 ? cfg_.sigma_d : JcGeometry::resolution_d(c.d, std::atan(c.slope));
      c.dm = cfg_.smear ? c.d + sd * gd : c.d;
      bool over = false;
      if (cfg_.physical_charge) {
        c.q = jc_digit_charge(tr.p, tr.mass, tr.q, tr.dir(c.path), c.sector, geo_.alpha, cfg_.qscale, cfg_.smear, gq,
                              &over);
      } else {
        const double q = cfg_.charge * (cfg_.smear ? std::exp(cfg_.charge_width * gq) : 1.0);
        over = q > 4095;
        c.q = static_cast<int>(std::clamp(std::lround(q), 1L, 4095L));
      }
      const double sz = cfg_.sigma_z > 0 ? cfg_.sigma_z : JcGeometry::resolution_z(c.q, c.z);
      c.zm = cfg_.smear ? c.z + sz * gz : c.z;
      if (over) ++n.saturated;
      wires[static_cast<size_t>((c.sector - 1) * (kJcWires + 1) + c.wire)].push_back(c);
    }
  }
  for (int s = 1; s <= kJcSectors; ++s) {
    int digit = 0;
    for (int w = 1; w <= kJcWires; ++w) {
      auto &list = wires[static_cast<size_t>((s - 1) * (kJcWires + 1) + w)];
      if (list.empty()) continue;
      for (JcHit &c : list) {
        double t = geo_.time_of(c.dm, c.slope, w);
        int64_t it = std::llround(t * 100);
        if (it < 0 || it > (1 << 20) - 1) ++n.clamped;
        c.time = static_cast<int>(std::clamp<int64_t>(it, 0, (1 << 20) - 1));
        int64_t iz = std::llround(c.zm * 10);
        if (iz < -2048 || iz > 2047) ++n.clamped;
        c.zmm = static_cast<int>(std::clamp<int64_t>(iz, -2048, 2047));
      }
      std::stable_sort(list.begin(), list.end(), [](const JcHit &a, const JcHit &b) { return a.time < b.time; });
      std::vector<JcHit> kept;
      for (JcHit &c : list) {
        // FADC records keep every crossing: their analysis separates the pulses.
        if (!fadc_ && !kept.empty() && (c.time - kept.back().time) * 0.01 * geo_.v() < cfg_.double_hit) {
          kept.back().flags |= kFlagMerged;
          if (cfg_.physical_charge) {
            // One pulse of both charges: the charge division sees the
            // charge-weighted mean of the two z.
            JcHit &k = kept.back();
            const double qa = k.q, qb = c.q;
            k.zm = (qa * k.zm + qb * c.zm) / (qa + qb);
            k.zmm = static_cast<int>(std::clamp<int64_t>(std::llround(k.zm * 10), -2048, 2047));
            k.q = std::min(4095, k.q + c.q);
          }
          ++kept.back().ncross;
          if (kept.back().also == 0 && c.particle != kept.back().particle) kept.back().also = c.particle;
          ++n.merged;
          continue;
        }
        kept.push_back(c);
      }
      for (JcHit &c : kept) {
        c.digit = ++digit;
        hits_.push_back(c);
      }
    }
  }
}

std::vector<int32_t> JcChamber::stream(int sector) const {
  std::vector<const JcHit *> d;
  for (const JcHit &h : hits_)
    if (h.sector == sector) d.push_back(&h);
  const int N = static_cast<int>(d.size());
  std::vector<int32_t> w(static_cast<size_t>(52 * N / 32 + 1), 0);
  int64_t pos = 0;
  for (const JcHit *h : d) put_bits(w, pos, clamp_field(h->wire, 8), 8);
  for (const JcHit *h : d) put_bits(w, pos, clamp_field(h->time, 20), 20);
  for (const JcHit *h : d) put_bits(w, pos, clamp_field(h->zmm + 2048, 12), 12);
  // Charge factor 1 for simulation versions above 122.
  for (const JcHit *h : d) put_bits(w, pos, clamp_field(h->q, 12), 12);
  return w;
}

void JcChamber::book(int lda, int lchea) const {
  const int ixdiv = ixevent();
  const int lda_in = lda;
  if (lda > 0) {
    int32_t lra = IQ(lda - 3) >= 2 ? down(lda, 2) : 0;
    if (lra <= 0) {
      int32_t sup = lda;
      MZBOOK(ixdiv, lra, sup, -2, "CJRA", 10, 10, 10, 2, 0);
    }
    if (fadc_) {
      fadc_->book(lra, hits_);
      lda = 0;
    }
  }
  if (lda > 0) {
    int32_t lra = down(lda, 2);
    int32_t ldg = 0, sup = lra;
    MZBOOK(ixdiv, ldg, sup, -3, "CJDG", 24, 24, 4, 2, 0);
    for (int s = 1; s <= kJcSectors; ++s) {
      int nd = 0;
      for (const JcHit &h : hits_) nd += h.sector == s;
      if (nd == 0) continue;
      std::vector<int32_t> w = stream(s);
      int32_t lds = 0;
      ldg = down(down(lda, 2), 3);
      int32_t sup2 = ldg;
      // Link 15 (reference): the sector's cheat words, for simulated events.
      MZBOOK(ixdiv, lds, sup2, -s, "CJDS", lchea > 0 ? 15 : 14, 14, 1, 2, 0);
      IQ(lds - 5) = s;
      IQ(lds + 1) = nd;
      int32_t lp = 0, sup3 = lds;
      MZBOOK(ixdiv, lp, sup3, -1, "CJDP", 0, 0, static_cast<int>(w.size()), 1, 0);
      IQ(lp - 5) = s;
      for (size_t k = 0; k < w.size(); ++k) IQ(lp + 1 + static_cast<int>(k)) = w[k];
    }
  }
  if (lchea > 0) {
    int32_t lch = 0, sup = lchea;
    MZBOOK(ixdiv, lch, sup, -kJcCheatLink, "CJCH", 3, 3, 1, 2, 0);
    static int32_t io = 0;
    if (io == 0) MZFORM("CJMC", "/3I 6F 1I", io);
    int32_t lmc = 0;
    sup = lch;
    MZBOOK(ixdiv, lmc, sup, -1, "CJMC", 0, 0, kJcTruthWords * static_cast<int>(hits_.size()), io, 0);
    for (size_t k = 0; k < hits_.size(); ++k) {
      const JcHit &h = hits_[k];
      const int b = lmc + kJcTruthWords * static_cast<int>(k);
      IQ(b + 1) = h.sector * 1000 + h.digit;
      IQ(b + 2) = h.particle;
      IQ(b + 3) = h.flags;
      Q(b + 4) = static_cast<float>(h.d);
      Q(b + 5) = static_cast<float>(h.z);
      Q(b + 6) = static_cast<float>(h.x.x);
      Q(b + 7) = static_cast<float>(h.x.y);
      Q(b + 8) = static_cast<float>(h.x.z);
      Q(b + 9) = static_cast<float>(h.slope);
      IQ(b + 10) = h.also;
    }
    // The cheat holder: per sector the particle and the crossing count of
    // each digit, packed as two 8-bit items.
    int32_t lce = 0;
    lch = down(lchea, kJcCheatLink);
    sup = lch;
    MZBOOK(ixdiv, lce, sup, -3, "CJCE", 24, 24, 1, 2, 0);
    for (int s = 1; s <= kJcSectors; ++s) {
      std::vector<const JcHit *> d;
      for (const JcHit &h : hits_)
        if (h.sector == s) d.push_back(&h);
      if (d.empty()) continue;
      const int N = static_cast<int>(d.size());
      int32_t lcs = 0;
      lce = down(down(lchea, kJcCheatLink), 3);
      sup = lce;
      MZBOOK(ixdiv, lcs, sup, -s, "CJCS", 3, 3, 1, 2, 0);
      IQ(lcs - 5) = s;
      const int lds = lda_in > 0 && !fadc_ ? down(down(down(lda_in, 2), 3), s) : 0;
      if (lds > 0 && IQ(lds - 3) >= 15) LQ(lds - 15) = lcs;
      IQ(lcs + 1) = N;
      std::vector<int32_t> w(static_cast<size_t>(16 * N / 32 + 1), 0);
      int64_t pos = 0;
      for (const JcHit *h : d) put_bits(w, pos, clamp_field(h->particle, 8), 8);
      for (const JcHit *h : d) put_bits(w, pos, clamp_field(h->ncross, 8), 8);
      int32_t lp = 0;
      sup = lcs;
      MZBOOK(ixdiv, lp, sup, -2, "CJCP", 0, 0, static_cast<int>(w.size()), 1, 0);
      IQ(lp - 5) = s;
      for (size_t k = 0; k < w.size(); ++k) IQ(lp + 1 + static_cast<int>(k)) = w[k];
    }
  }
}

std::vector<float> JcChamber::parameters() const {
  const JcGeometry &g = geo_;
  std::vector<float> P(151, 0.0f);  // P[1..150]
  const double ca = std::cos(g.alpha), sa = std::sin(g.alpha), tc = std::tan(g.cone), b = g.beta;
  const double w63 = 0.5 * g.DX, w68 = g.r0 / std::cos(b);
  auto set = [&](int k, double v) { P[static_cast<size_t>(k)] = static_cast<float>(v); };
  set(1, kJcSectors);
  set(2, kJcWires);
  set(3, g.r0);
  set(4, g.dr);
  set(5, g.X0);
  set(6, g.DX);
  set(7, g.ZL[0]);
  set(8, tc);
  set(9, g.stagger);
  set(10, g.deflection);
  set(11, g.sag);
  set(12, 4.35);
  set(13, g.alpha / kDeg);
  set(14, sa);
  set(15, ca);
  set(16, b / kDeg);
  set(17, g.velocity);
  set(18, 1.0e11);
  set(19, w63);
  set(20, w63 / g.velocity * 1e9);
  set(21, g.cone / kDeg);
  set(22, g.cone);
  set(23, b);
  set(24, g.alpha);
  set(25, std::tan(b));
  set(26, 1 / std::tan(b));
  set(27, std::sin(b));
  set(28, std::cos(b));
  set(30, 0.0423333 / std::tan(b));
  set(31, 197.5 - (184.0 - w68) * tc);
  set(32, w68);
  set(35, 1.0e11);
  set(36, 10.0);
  set(37, 0.0);
  set(38, cfg_.physical_charge ? cfg_.qscale : 20.0);
  for (int s = 1; s <= kJcSectors; ++s) {
    const double phi = JcGeometry::phi(s);
    set(41 + 4 * (s - 1), std::sin(phi));
    set(42 + 4 * (s - 1), std::cos(phi));
    set(43 + 4 * (s - 1), std::sin(phi + g.alpha));
    set(44 + 4 * (s - 1), std::cos(phi + g.alpha));
  }
  return P;
}

void JcChamber::book_constants() const {
  if (fadc_) fadc_->book_calibration();
  const int ixdiv = ixcons();
  int32_t &lrco = RCLINK.I(lk::kRCO);
  if (lrco <= 0) MZBOOK(ixdiv, lrco, lrco, 1, "RCO", 10, 10, 10, 2, 0);
  if (IQ(lrco - 3) < 4) return;
  if (down(lrco, 4) <= 0) {
    int32_t l = 0, sup = lrco;
    MZBOOK(ixdiv, l, sup, -4, "CDC", 11, 11, 11, 2, 0);
  }
  RCLINK.I(lk::kCDC) = down(RCLINK.I(lk::kRCO), 4);
  {
    int32_t lcdc = RCLINK.I(lk::kCDC);
    if (down(lcdc, 2) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(lcdc - 2), " ");
    int32_t l = 0, sup = RCLINK.I(lk::kCDC);
    MZBOOK(ixdiv, l, sup, -2, "CJCO", 5, 5, 5, 2, 0);
  }
  // The detector parameters: name section, then the vector at word 55.
  static int32_t io = 0;
  if (io == 0) MZFORM("CJPD", "1I 1I 26H 26I 1I -F", io);
  const std::vector<float> P = parameters();
  int32_t lpd = 0, sup = down(down(RCLINK.I(lk::kRCO), 4), 2);
  MZBOOK(ixdiv, lpd, sup, -2, "CJPD", 1, 1, 55 + 150, io, 0);
  IQ(lpd + 1) = 55;
  IQ(lpd + 2) = kJcSectors;
  IQ(lpd + 3) = fortran::hollerith("CJ  ");
  IQ(lpd + 4) = fortran::hollerith("CJET");
  for (int s = 1; s <= kJcSectors; ++s) {
    char nm[5] = {'C', 'J', static_cast<char>('0' + s / 10), static_cast<char>('0' + s % 10), 0};
    IQ(lpd + 4 + s) = fortran::hollerith(nm);
  }
  IQ(lpd + 55) = 150;
  for (int k = 1; k <= 150; ++k) Q(lpd + 55 + k) = P[static_cast<size_t>(k)];
  // The stored cards: count, offsets, values (BIG for a value not given).
  static const int nval[75] = {0,  1, 1, 2, 1, 6, 1, 2, 1, 3, 1, 1, 5,  1,  3,  2,  2,  1,  1,  1,  15, 15, 15, 1, 1,
                               24, 24, 24, 3, 24, 24, 2, 1, 2, 1, 1, 2, 1, 24, 24, 1,  6,  1,  6,  3,  2,  1,  1,  2,  2,
                               2,  4,  1, 1, 4, 4, 4, 4, 1, 1, 1, 24, 24, 24, 24, 24, 24, 2,  2,  2,  1,  4,  1,  24, 24};
  constexpr int kCards = 74;
  std::vector<int> off(kCards + 1, 0);
  int total = 0;
  for (int k = 1; k <= kCards; ++k) off[static_cast<size_t>(k)] = total + 1, total += nval[k];
  std::vector<float> val(static_cast<size_t>(total) + 1, kBig);
  // Cards 1-19 are taken whatever they hold: zeros.
  for (int k = 1; k <= 19; ++k)
    for (int j = 0; j < nval[k]; ++j) val[static_cast<size_t>(off[static_cast<size_t>(k)] + j)] = 0.0f;
  auto card = [&](int k, int j, double v) { val[static_cast<size_t>(off[static_cast<size_t>(k)] + j - 1)] = static_cast<float>(v); };
  const double v = geo_.v();
  // Drift velocity (1e-4 cm/ns), the near-wire distances as drift times.
  card(44, 1, 0.0);
  card(44, 2, 1.0);
  card(44, 3, 0.0);
  card(45, 1, 0.0);
  card(45, 2, v * 1e4);
  for (int j = 1; j <= 4; ++j) card(51, j, geo_.dl[static_cast<size_t>(j - 1)] / v);
  card(52, 1, geo_.dl[0] / v);
  int32_t lhd = 0;
  lpd = down(down(down(RCLINK.I(lk::kRCO), 4), 2), 2);
  sup = lpd;
  MZBOOK(ixdiv, lhd, sup, -1, "CJCD", 1, 1, 1 + kCards + kCards, 2, 0);
  IQ(lhd + 1) = kCards;
  for (int k = 1; k <= kCards; ++k) {
    IQ(lhd + 1 + k) = k;
    IQ(lhd + kCards + 1 + k) = off[static_cast<size_t>(k)];
  }
  int32_t lvl = 0;
  sup = lhd;
  MZBOOK(ixdiv, lvl, sup, -1, "CJCV", 0, 0, total, 3, 0);
  for (int k = 1; k <= total; ++k) Q(lvl + k) = val[static_cast<size_t>(k)];
}

}  // namespace rawsim
