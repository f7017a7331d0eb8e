// Swimming charged particles through the solenoid field and the thin
// cylinders of the inner detector, with multiple scattering at each.
#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <string_view>

#include "fortran/intrinsics.hpp"
#include "geant/geant.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace rawsim {

namespace {

// Turning rate per unit of charge and field over momentum: the system's
// helix convention (pt / (2 x 0.00015 x B) is the radius).
constexpr double kC = 2 * samples::kFieldConstant;

double radius(const Vec3 &x) { return std::hypot(x.x, x.y); }

// Chebyshev polynomial T_n(x).
double cheb(int n, double x) {
  double a = 1, b = x;
  if (n == 0) return a;
  for (int k = 1; k < n; ++k) {
    double c = 2 * x * b - a;
    a = b, b = c;
  }
  return b;
}

// The step itself, inlined where only the point or only the direction is
// wanted.
[[gnu::always_inline]] inline void step(const Vec3 &x, const Vec3 &t, double omega, double s, Vec3 &xo, Vec3 &to) {
  using C = std::complex<double>;
  C tc(t.x, t.y);
  double th = omega * s;
  // One sine and cosine of th for the rotation and the chord: exp(-i th) is
  // (cos th, -sin th) to the last bit.
  const double sn = std::sin(th), cs = std::cos(th);
  C rot(cs, -sn);
  // (1 - exp(-i th)) / (i omega) = s (sin th / th - i (1 - cos th) / th)
  C f;
  if (std::fabs(th) < 1e-4) {
    f = C(s * (1 - th * th / 6), -s * (th / 2 - th * th * th / 24));
  } else {
    f = C(sn / omega, -(1 - cs) / omega);
  }
  // The complex products written out: the same operations, without the
  // library's recovery of infinite parts.
  const double tr = tc.real(), ti = tc.imag(), fr = f.real(), fi = f.imag(), rr = rot.real(), ri = rot.imag();
  xo = {x.x + (tr * fr - ti * fi), x.y + (tr * fi + ti * fr), x.z + t.z * s};
  to = {tr * rr - ti * ri, tr * ri + ti * rr, t.z};
}

}  // namespace

void helix_step(const Vec3 &x, const Vec3 &t, double omega, double s, Vec3 &xo, Vec3 &to) {
  step(x, t, omega, s, xo, to);
}

const Segment &Trajectory::piece(double s) const {
  const std::size_t n = seg.size();
  auto holds = [&](std::size_t k) { return (k == 0 || seg[k].s0 <= s) && (k + 1 == n || s < seg[k + 1].s0); };
  if (last_piece < n && holds(last_piece)) return seg[last_piece];
  if (last_piece + 1 < n && holds(last_piece + 1)) return seg[++last_piece];
  auto it = std::upper_bound(seg.begin(), seg.end(), s, [](double v, const Segment &g) { return v < g.s0; });
  last_piece = it == seg.begin() ? 0 : static_cast<std::size_t>(it - seg.begin()) - 1;
  return seg[last_piece];
}

Vec3 Trajectory::at(double s) const {
  if (seg.empty()) return {};
  const Segment &g = piece(s);
  Vec3 x, t;
  step(g.x, g.t, g.omega, s - g.s0, x, t);
  return x;
}

Vec3 Trajectory::dir(double s) const {
  if (seg.empty()) return {};
  const Segment &g = piece(s);
  Vec3 x, t;
  step(g.x, g.t, g.omega, s - g.s0, x, t);
  return t;
}

void Trajectory::at_dir(double s, Vec3 &x, Vec3 &t) const {
  if (seg.empty()) {
    x = t = {};
    return;
  }
  const Segment &g = piece(s);
  step(g.x, g.t, g.omega, s - g.s0, x, t);
}

std::vector<Layer> inner_layers(int experiment) {
  const int e = experiment % 1000;
  if (e == 1)  // before the silicon: one beam pipe
    return {{8.0, 0.0088, "beam pipe"},    {8.8, 0.0030, "silicon to CV"}, {13.25, 0.0029, "CV axial gas"},
            {17.5, 0.0035, "CV foil"},     {20.25, 0.0020, "CV stereo gas"}, {23.5, 0.0104, "CV to CJ"}};
  std::vector<Layer> v = {{5.4, 0.0031, "inner beam pipe"}, {6.3, 0.0071, "silicon inner barrel"},
                          {7.6, 0.0071, "silicon outer barrel"}, {8.2, 0.0108, "outer beam pipe"},
                          {8.8, 0.0030, "silicon to CV"}, {13.25, 0.0029, "CV axial gas"},
                          {17.5, 0.0035, "CV foil"}, {20.25, 0.0020, "CV stereo gas"},
                          {23.5, 0.0104, "CV to CJ"}};
  if (e == 6) {  // the silicon taken out
    v.erase(v.begin() + 1, v.begin() + 3);
  } else if (e == 2 || e == 3) {  // the first silicon
    v[1] = {6.2, 0.0046, "silicon inner barrel"}, v[2] = {7.7, 0.0046, "silicon outer barrel"};
  } else {  // the silicon of the later periods, with its support between the barrels
    v.insert(v.begin() + 2, {6.96, 0.0006, "silicon support"});
  }
  return v;
}

void solenoid_field(const double *x, double *f) {
  double az = std::fabs(x[2]), r = std::hypot(x[0], x[1]);
  f[0] = f[1] = f[2] = 0;
  if (az > 232.499 || r > 203.749) return;
  double u = (az - 12) * 0.0092593 - 1, v = (r - 6.25) * 0.0103226 - 1;
  double bz = 0.43292 + 0.00104 * cheb(1, u) - 0.00104 * cheb(2, v) - 0.00156 * cheb(1, u) * cheb(2, v);
  double br = -0.00148 * cheb(1, v) - 0.00206 * cheb(1, u) * cheb(1, v);
  bz *= 10, br *= 10;
  if (x[2] < 0) br = -br;
  if (r >= 1e-8) f[0] = x[0] * br / r, f[1] = x[1] * br / r;
  f[2] = bz;
}

namespace {

double gauss() { return samples::gauss(); }

// Bz at a point for the chosen field.
double field_z(const Vec3 &x, const SwimConfig &c) {
  if (c.field == FieldKind::Uniform) return c.bz;
  double p[3] = {x.x, x.y, x.z}, f[3];
  solenoid_field(p, f);
  return f[2];
}

// A random deflection of t by the projected angle th0 in each of two planes.
void deflect(Vec3 &t, double th0) {
  // Two directions normal to t.
  Vec3 e1{-t.y, t.x, 0};
  double n1 = std::hypot(e1.x, e1.y);
  if (n1 < 1e-9) e1 = {1, 0, 0}, n1 = 1;
  e1 = {e1.x / n1, e1.y / n1, 0};
  Vec3 e2{t.y * e1.z - t.z * e1.y, t.z * e1.x - t.x * e1.z, t.x * e1.y - t.y * e1.x};
  double a = th0 * gauss(), b = th0 * gauss();
  Vec3 n{t.x + a * e1.x + b * e2.x, t.y + a * e1.y + b * e2.y, t.z + a * e1.z + b * e2.z};
  double nn = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  t = {n.x / nn, n.y / nn, n.z / nn};
}

double highland(double xr, double p, double mass, double q) {
  const double beta = p / std::sqrt(p * p + mass * mass);
  return 0.0136 / (beta * p) * std::fabs(q) * std::sqrt(xr) * (1 + 0.038 * std::log(xr));
}

// Through a thin layer of x0 radiation lengths at the radius of x.
void scatter(Vec3 &t, const Vec3 &x, double x0, double p, double mass, double q) {
  double r = radius(x);
  if (r <= 0 || p <= 0) return;
  double cs = std::fabs((t.x * x.x + t.y * x.y) / r);
  cs = std::max(cs, 0.05);
  deflect(t, highland(x0 / cs, p, mass, q));
}

// Along a step of length h in the jet chamber's gas: the step's share of
// the deflection in the whole gas, so that the steps add up to it.
bool in_gas(const Vec3 &x) {
  const JcGas g;
  const double r = radius(x);
  return r > g.r1 && r < g.r2 && std::fabs(x.z) < g.zmax;
}
void scatter_gas(Vec3 &t, double h, double p, double mass, double q) {
  if (p <= 0 || h <= 0) return;
  const JcGas g;
  deflect(t, highland(g.x0, p, mass, q) * std::sqrt(h / g.over));
}

}  // namespace

Trajectory swim_one(const Vec3 &x0, const Vec3 &pv, double q, double path_end, const SwimConfig &c) {
  return swim_one_mass(x0, pv, q, 0.13957, path_end, c);
}

Trajectory swim_one_mass(const Vec3 &x0, const Vec3 &pv, double q, double mass, double path_end, const SwimConfig &c) {
  Trajectory tr;
  double p = std::sqrt(pv.x * pv.x + pv.y * pv.y + pv.z * pv.z);
  tr.q = q;
  tr.p = p;
  tr.mass = mass;
  if (p <= 0) return tr;
  Vec3 x = x0, t{pv.x / p, pv.y / p, pv.z / p};
  double s = 0, end = std::min(path_end, c.max_path);
  // Each experiment's layers once.
  static std::map<int, std::vector<Layer>> tables;
  auto table = tables.find(c.experiment % 1000);
  if (table == tables.end()) table = tables.emplace(c.experiment % 1000, inner_layers(c.experiment)).first;
  const std::vector<Layer> &nominal = table->second;
  std::vector<Layer> moved;
  if (c.silicon[0] > 0) {
    moved = nominal;
    for (Layer &L : moved) {
      if (std::string_view(L.name) == "silicon inner barrel") L.r = c.silicon[0];
      if (std::string_view(L.name) == "silicon outer barrel") L.r = c.silicon[1];
    }
  }
  const std::vector<Layer> &layers = moved.empty() ? nominal : moved;
  // From outside the volume (cosmic rays) a straight line to where it
  // enters: the field is the solenoid's, inside.
  if (radius(x) > c.rmax || std::fabs(x.z) > c.zmax) {
    double a = t.x * t.x + t.y * t.y, b = x.x * t.x + x.y * t.y, cc = x.x * x.x + x.y * x.y - c.rmax * c.rmax;
    double enter = -1;
    if (a > 0 && b * b - a * cc > 0) {
      double u = (-b - std::sqrt(b * b - a * cc)) / a;
      Vec3 e{x.x + u * t.x, x.y + u * t.y, x.z + u * t.z};
      if (u >= 0 && std::fabs(e.z) <= c.zmax) enter = u;
    }
    if (enter < 0 && t.z != 0) {
      // Through an end face.
      for (double zf : {c.zmax, -c.zmax}) {
        double u = (zf - x.z) / t.z;
        Vec3 e{x.x + u * t.x, x.y + u * t.y, zf};
        if (u >= 0 && radius(e) <= c.rmax && (enter < 0 || u < enter)) enter = u;
      }
    }
    if (enter < 0 || enter >= end) return tr;
    // Just inside, so that the first step starts within the volume.
    enter += 1e-6;
    tr.seg.push_back({x, t, 0.0, enter, 0.0});
    x = {x.x + enter * t.x, x.y + enter * t.y, x.z + enter * t.z};
    s = enter;
  }
  if (c.field == FieldKind::Map)
    geant::set_field([](const float *xf, float *f) {
      double xd[3] = {xf[0], xf[1], xf[2]}, fd[3];
      solenoid_field(xd, fd);
      for (int k = 0; k < 3; ++k) f[k] = static_cast<float>(fd[k]);
    });
  double turned = 0, max_turn = 2 * fortran::pi<double> * c.max_turns;
  for (int guard = 0; guard < 100000 && s < end; ++guard) {
    if (turned >= max_turn) {
      tr.capped = true;
      break;
    }
    double r = radius(x);
    bool outward = x.x * t.x + x.y * t.y > 0;
    if ((r > c.rmax && outward) || (std::fabs(x.z) > c.zmax && x.z * t.z > 0)) break;
    double h = std::min(c.step, end - s);
    double om = kC * q * field_z(x, c) / p;
    Vec3 xn, tn;
    helix_step(x, t, om, h, xn, tn);
    if (c.field == FieldKind::Map) {
      float v[7] = {float(x.x), float(x.y), float(x.z), float(t.x), float(t.y), float(t.z), float(p)}, vo[7];
      GRKUTA(static_cast<float>(q), static_cast<float>(h), v, vo);
      xn = {vo[0], vo[1], vo[2]};
      double nn = std::sqrt(double(vo[3]) * vo[3] + double(vo[4]) * vo[4] + double(vo[5]) * vo[5]);
      tn = {vo[3] / nn, vo[4] / nn, vo[5] / nn};
    }
    // The first layer crossed inside the step.
    double rn = radius(xn), hit = -1;
    const Layer *lay = nullptr;
    for (const Layer &L : layers) {
      if ((r - L.r) * (rn - L.r) >= 0) continue;
      double lo = 0, hi = h;
      for (int i = 0; i < 50; ++i) {
        double m = (lo + hi) / 2;
        Vec3 xm, tm;
        helix_step(x, t, om, m, xm, tm);
        ((radius(xm) - L.r) * (r - L.r) > 0 ? lo : hi) = m;
      }
      if (hit < 0 || hi < hit) hit = hi, lay = &L;
    }
    if (lay && c.scatter) {
      h = hit;
      helix_step(x, t, om, h, xn, tn);
    }
    tr.seg.push_back({x, t, om, h, s});
    turned += std::fabs(om) * h;
    s += h;
    x = xn;
    t = tn;
    if (c.scatter && in_gas(x)) scatter_gas(t, h, p, mass, q);
    if (lay && c.scatter) scatter(t, x, lay->x0, p, mass, q);
  }
  if (s >= c.max_path && path_end > c.max_path) tr.capped = true;
  return tr;
}

std::vector<Trajectory> swim(const samples::Event &ev, const SwimConfig &c, int *ncapped) {
  std::vector<Trajectory> out;
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const samples::Particle &x = ev.tree[i];
    if (std::fabs(x.q) < 0.5) continue;
    double dx = x.xend[0] - x.x0[0], dy = x.xend[1] - x.x0[1], dz = x.xend[2] - x.x0[2];
    double l = std::sqrt(dx * dx + dy * dy + dz * dz);
    double end = 1e30;
    if (!x.stable || l > 0) {
      if (l <= 0) continue;  // decayed where it was made
      end = l;
    }
    Trajectory t = swim_one_mass({x.x0[0], x.x0[1], x.x0[2]}, {x.p.px, x.p.py, x.p.pz}, x.q, x.mass, end, c);
    t.particle = static_cast<int>(i) + 1;
    if (t.capped && ncapped) ++*ncapped;
    out.push_back(std::move(t));
  }
  return out;
}

Trajectory muon_from_origin(double phi, double cth, double p, double q, int particle) {
  const double sth = std::sqrt(std::max(0.0, 1 - cth * cth));
  SwimConfig sc;
  sc.scatter = false;
  Trajectory t = swim_one_mass({0, 0, 0}, {p * sth * std::cos(phi), p * sth * std::sin(phi), p * cth}, q, 0.10565839,
                               1e30, sc);
  t.particle = particle;
  return t;
}

}  // namespace rawsim
