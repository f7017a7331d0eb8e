// The vertex chamber: where trajectories cross the drift surfaces of its
// wires, the hits each crossing gives (efficiency, resolution, double hits,
// noise), the raw bank CVRA and the per-hit truth CVMC.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/zebra.hpp"

namespace rawsim {

namespace {

Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3 &a, const Vec3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double det3(const Vec3 &a, const Vec3 &b, const Vec3 &c) { return dot(a, cross(b, c)); }

// Solves P(d, z) = X(s) for (s, d, z) by Newton's method from s.
bool solve(const CvGeometry &g, int S, int w, const Trajectory &tr, double &s, double &d, double &z) {
  const double h = 1e-5;
  for (int it = 0; it < 40; ++it) {
    Vec3 P = g.point(S, w, d, z), X = tr.at(s);
    Vec3 F = sub(P, X);
    double res = std::sqrt(dot(F, F));
    if (res < 1e-9) return true;
    Vec3 Pd = sub(g.point(S, w, d + 1, z), P);  // P is linear in d
    Vec3 Pz = sub(g.point(S, w, d, z + h), g.point(S, w, d, z - h));
    Pz = {Pz.x / (2 * h), Pz.y / (2 * h), Pz.z / (2 * h)};
    Vec3 T = tr.dir(s);
    Vec3 mT{-T.x, -T.y, -T.z};
    double D = det3(Pd, Pz, mT);
    if (std::fabs(D) < 1e-12) return false;
    Vec3 mF{-F.x, -F.y, -F.z};
    double dd = det3(mF, Pz, mT) / D, dz = det3(Pd, mF, mT) / D, ds = det3(Pd, Pz, mF) / D;
    d += dd, z += dz, s += ds;
    if (!std::isfinite(s) || std::fabs(d) > 10 || std::fabs(z) > 500) return false;
  }
  Vec3 F = sub(g.point(S, w, d, z), tr.at(s));
  return std::sqrt(dot(F, F)) < 1e-7;
}

double uniform() { return samples::uniform(); }

const std::vector<int> &readout_order() {
  static const std::vector<int> order = [] {
    std::vector<int> o;
    for (int s = 1; s <= 36; ++s) o.push_back(s), o.push_back(s + 36);
    return o;
  }();
  return order;
}
double gauss() { return samples::gauss(); }

}  // namespace

CvChamber::CvChamber(const CvCalib &cal, const CvConfig &c, int header1)
    : cal_(cal), cfg_(c), geo_(cal_), resp_(cal_, header1) {}

std::vector<CvChamber::Crossing> CvChamber::crossings(const Trajectory &tr) const {
  std::vector<Crossing> out;
  if (tr.seg.empty()) return out;
  double len = tr.length();
  // Points along the path where it runs through the chamber's radii; a
  // break (NaN s) between pieces that leave the band.
  struct Sample {
    double s;
    Vec3 x;
    double r;
  };
  std::vector<Sample> pts;
  const double rlo = 8.5, rhi = 24.0, ds = 0.25;
  bool open = false;
  for (const Segment &g : tr.seg) {
    double r0 = std::hypot(g.x.x, g.x.y);
    Vec3 xe, te;
    helix_step(g.x, g.t, g.omega, g.len, xe, te);
    double r1 = std::hypot(xe.x, xe.y);
    if (std::min(r0, r1) - g.len > rhi || std::max(r0, r1) + g.len < rlo) {
      if (open) pts.push_back({std::nan(""), {}, 0});
      open = false;
      continue;
    }
    int n = std::max(1, static_cast<int>(std::ceil(g.len / ds)));
    for (int k = open ? 1 : 0; k <= n; ++k) {
      Vec3 x, t;
      helix_step(g.x, g.t, g.omega, g.len * k / n, x, t);
      pts.push_back({g.s0 + g.len * k / n, x, std::sqrt(x.x * x.x + x.y * x.y)});
    }
    open = true;
  }
  for (int pos = 1; pos <= 18; ++pos) {
    bool axial = pos <= 12;
    int w = axial ? pos : pos - 12;
    const CvWire &ref = geo_.wire(axial ? 1 : 37, w);
    double k = std::hypot(ref.dxdz, ref.dydz);
    double rc2 = ref.rc * ref.rc, k2 = k * k;
    auto gr = [&](double r, double z) { return r - std::sqrt(rc2 + z * z * k2); };
    auto g = [&](double s) {
      Vec3 X = tr.at(s);
      return gr(std::sqrt(X.x * X.x + X.y * X.y), X.z);
    };
    double rmin = std::sqrt(rc2) - 0.01, rmax = std::sqrt(rc2 + 60 * 60 * k2) + 0.01;
    for (size_t i = 1; i < pts.size(); ++i) {
      if (std::isnan(pts[i].s) || std::isnan(pts[i - 1].s)) continue;
      // Both ends on one side of the wire's radius band: no crossing.
      if ((pts[i].r < rmin && pts[i - 1].r < rmin) || (pts[i].r > rmax && pts[i - 1].r > rmax)) continue;
      double g0 = gr(pts[i - 1].r, pts[i - 1].x.z), g1 = gr(pts[i].r, pts[i].x.z);
      if (g0 * g1 < 0) {
        double lo = pts[i - 1].s, hi = pts[i].s;
        for (int it = 0; it < 40; ++it) {
          double m = (lo + hi) / 2;
          (g(m) * g0 > 0 ? lo : hi) = m;
        }
        double sc = (lo + hi) / 2;
        Vec3 X = tr.at(sc);
        double phi = std::atan2(X.y, X.x);
        int first = axial ? 1 : 37;
        for (int S = first; S < first + 36; ++S) {
          const CvWire &x = geo_.wire(S, w);
          double anode = x.F + std::atan(x.tau * X.z / (x.L != 0 ? x.L : 1));
          if (std::fabs(fold(phi - anode)) > 8.0 * fortran::pi<double> / 180) continue;
          double s = sc, d = 0, z = X.z;
          if (!solve(geo_, S, w, tr, s, d, z)) continue;
          if (s < 0 || s > len || std::fabs(s - sc) > 5) continue;
          if (!geo_.in_cell(S, w, d, z)) continue;
          out.push_back({S, w, s, d, z});
        }
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const Crossing &a, const Crossing &b) { return a.s < b.s; });
  return out;
}

namespace {

struct Pending {
  CvTruthHit t;
  int side = 1;
  double dm = 0, zm = 0;  // measured (smeared) distance and z
  double sd = 0, gd = 0;  // distance resolution of a first hit, its deviate
  double time = 0;
  double dt = 0;          // the distance the drift time measures
};

// The distance the drift time measures for a track crossing the drift line
// at d, at angle theta to the cell's normal in the plane across the wire:
// near the wire the isochrones are circles of radius dmax, further out the
// same circles carried along the drift line, and the time is that of the
// isochrone the track touches.
double isochrone(double d, double theta, double dmax) {
  const double c = std::fabs(std::cos(theta)), a = std::fabs(d);
  const double m = a * c <= dmax || c == 0 ? a * c : a + dmax - dmax / c;
  return std::copysign(m, d);
}

}  // namespace

void CvChamber::simulate(const std::vector<Trajectory> &tracks, Counters &n) {
  hits_.clear();
  std::vector<std::vector<Pending>> wires(648);
  for (const Trajectory &tr : tracks) {
    for (const Crossing &c : crossings(tr)) {
      // Four draws per crossing whatever happens to it.
      double ue = uniform(), gd = gauss(), gz = gauss(), ga = gauss();
      const CvWire &wire = geo_.wire(c.S, c.w);
      if (!wire.live || ue >= cfg_.efficiency) continue;
      Pending p;
      p.t.particle = tr.particle;
      p.t.d = c.d;
      p.t.z = c.z;
      p.t.x = geo_.point(c.S, c.w, c.d, c.z);
      p.t.code = c.S * 10000 + c.w * 100;
      int side = resp_.side_for(c.S, c.w, c.d);
      // Resolution at the true distance: the calibration's error model.
      double r = side == 1 ? cal_.par(6, c.S, c.w, 1) : cal_.par(6, c.S, c.w, 2);
      double v = cal_.par(13, c.S, c.w, 1);
      double sd = r * v * resp_.sigd(c.S, c.w, std::fabs(c.d));
      p.sd = cfg_.smear ? sd : 0;
      p.gd = gd;
      p.zm = cfg_.smear ? c.z + resp_.sigma_z(c.S, c.w, side) * gz : c.z;
      p.side = side;
      Vec3 T = tr.dir(c.s);
      Vec3 Pd = sub(geo_.point(c.S, c.w, 1, c.z), geo_.point(c.S, c.w, 0, c.z));
      Vec3 Pz = sub(geo_.point(c.S, c.w, 0, c.z + 1), geo_.point(c.S, c.w, 0, c.z));
      Vec3 nrm = cross(Pd, Pz);
      const double ln = std::sqrt(dot(nrm, nrm));
      const double theta = std::atan2(dot(T, Pd) / std::sqrt(dot(Pd, Pd)), dot(T, nrm) / ln);
      p.dt = p.dm = isochrone(c.d, theta, cal_.par(21, c.S, c.w, 1));
      // Charge: the path across the wire's slice of the cell.
      double cn = std::fabs(dot(T, nrm)) / ln;
      double adc = cfg_.adc_mean * std::min(3.0, 1.0 / std::max(cn, 1e-3)) * std::exp(0.3 * ga);
      p.t.adc = static_cast<int>(std::lround(adc));
      if (p.t.adc > 63) p.t.adc = 63, ++n.saturated;
      if (p.t.adc < 1) p.t.adc = 1;
      wires[static_cast<size_t>(CvGeometry::index(c.S, c.w))].push_back(p);
    }
  }
  // Noise: hits anywhere in the cells of live wires.
  if (cfg_.noise > 0) {
    for (int S = 1; S <= 72; ++S)
      for (int w = 1; w <= CvGeometry::wires_of(S); ++w) {
        double u = uniform(), ud = uniform(), uz = uniform(), ua = uniform();
        const CvWire &wire = geo_.wire(S, w);
        if (!wire.live || u >= cfg_.noise) continue;
        Pending p;
        double half = wire.rc * std::tan(fortran::pi<double> / 36) * 0.95;
        p.t.d = p.dm = (2 * ud - 1) * half;
        p.t.z = p.zm = (2 * uz - 1) * wire.L * 0.98;
        p.t.x = geo_.point(S, w, p.t.d, p.t.z);
        p.t.flags = kFlagNoise;
        p.t.code = S * 10000 + w * 100;
        p.t.adc = 1 + static_cast<int>(ua * 15);
        p.side = resp_.side_for(S, w, p.dm);
        wires[static_cast<size_t>(CvGeometry::index(S, w))].push_back(p);
      }
  }
  // Per wire: times, time order, double hits, at most 7 hits, then the
  // counts with the correction of later hits; the hits in readout order
  // (chamber sector by sector, its axial wires, then its stereo wires).
  for (int S : readout_order())
    for (int w = 1; w <= CvGeometry::wires_of(S); ++w) {
      auto &list = wires[static_cast<size_t>(CvGeometry::index(S, w))];
      if (list.empty()) continue;
      for (Pending &p : list) {
        p.t.tdc = resp_.tdc_for(S, w, p.side, std::fabs(p.dm), 1, p.t.adc, 0, 0);
        p.time = p.t.tdc * resp_.clock(S, w);
      }
      std::stable_sort(list.begin(), list.end(), [](const Pending &a, const Pending &b) { return a.time < b.time; });
      std::vector<Pending> kept;
      for (Pending &p : list) {
        if (!kept.empty() && p.time - kept.back().time < cfg_.double_hit) {
          kept.back().t.flags |= kFlagMerged;
          ++n.merged;
          continue;
        }
        if (kept.size() >= 7) {
          ++n.dropped;
          continue;
        }
        kept.push_back(p);
      }
      // The measured distance (later hits resolve worse), its side and
      // count, each later hit corrected against the one before it; once
      // more when the smearing changed the time order.
      auto counts = [&] {
        for (size_t h = 0; h < kept.size(); ++h) {
          Pending &p = kept[h];
          int hitno = static_cast<int>(h) + 1;
          p.dm = p.dt + p.sd * resp_.mhr(S, w, hitno) * p.gd;
          if (p.t.flags & kFlagNoise) p.dm = p.t.d;
          p.side = resp_.side_for(S, w, p.dm);
          p.t.tdc = hitno == 1 ? resp_.tdc_for(S, w, p.side, std::fabs(p.dm), 1, p.t.adc, 0, 0)
                               : resp_.tdc_for(S, w, p.side, std::fabs(p.dm), hitno, p.t.adc, kept[h - 1].t.tdc,
                                               kept[h - 1].t.adc);
        }
      };
      counts();
      auto by_tdc = [](const Pending &a, const Pending &b) { return a.t.tdc < b.t.tdc; };
      if (!std::is_sorted(kept.begin(), kept.end(), by_tdc)) {
        std::stable_sort(kept.begin(), kept.end(), by_tdc);
        counts();
      }
      double z0 = resp_.z_of_raw(S, w, 0), z63 = resp_.z_of_raw(S, w, 63);
      for (size_t h = 0; h < kept.size(); ++h) {
        Pending &p = kept[h];
        if (p.t.tdc < 0) p.t.tdc = 0, ++n.clamped;
        if (p.t.tdc > 4095) p.t.tdc = 4095, ++n.clamped;
        if (p.zm < std::min(z0, z63) || p.zm > std::max(z0, z63)) ++n.clamped;
        p.t.rawz = resp_.raw_for(S, w, p.zm);
        p.t.code += static_cast<int>(h) + 1;
        hits_.push_back(p.t);
      }
    }
}

std::vector<int32_t> CvChamber::cvra_words() const {
  // hits_ is in readout order.
  std::vector<int32_t> out;
  // The hits of each wire (code / 100 = S x 100 + w), in their order.
  std::vector<std::pair<int, const CvTruthHit *>> by_wire;
  by_wire.reserve(hits_.size());
  for (const CvTruthHit &h : hits_) by_wire.emplace_back(h.code / 100, &h);
  std::stable_sort(by_wire.begin(), by_wire.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (int s = 1; s <= 36; ++s) {
    std::vector<uint32_t> words;
    for (int pass = 0; pass < 2; ++pass) {
      int S = pass == 0 ? s : s + 36;
      for (int w = 1; w <= CvGeometry::wires_of(S); ++w) {
        const auto [first, last] = std::equal_range(by_wire.begin(), by_wire.end(), std::make_pair(S * 100 + w, nullptr),
                                                    [](const auto &a, const auto &b) { return a.first < b.first; });
        const int n = static_cast<int>(last - first);
        for (auto it = first; it != last; ++it) {
          const CvTruthHit &h = *it->second;
          uint32_t wire = static_cast<uint32_t>(pass == 0 ? w : 12 + w);
          uint32_t adc = static_cast<uint32_t>(h.adc) & 63u;
          uint32_t word = wire | (static_cast<uint32_t>(n) << 5) | (((adc >> 5) & 1u) << 8) |
                          ((static_cast<uint32_t>(h.rawz) & 63u) << 9) | (((adc >> 4) & 1u) << 15) |
                          ((static_cast<uint32_t>(h.tdc) & 4095u) << 16) | ((adc & 15u) << 28);
          words.push_back(word);
        }
      }
    }
    if (words.empty()) continue;
    uint32_t code = static_cast<uint32_t>(std::lround(cal_.par(15, s, 1, 1))) & 0xffffu;
    uint32_t N = static_cast<uint32_t>(2 * words.size() + 1) & 0x7fffu;
    out.push_back(static_cast<int32_t>(code | (N << 16)));
    for (uint32_t x : words) out.push_back(static_cast<int32_t>(x));
  }
  return out;
}

void CvChamber::book(int lda, int lchea) const {
  int ixdiv = ixevent();
  std::vector<int32_t> words = cvra_words();
  if (lda > 0) {
    int32_t l = 0, sup = lda;
    MZBOOK(ixdiv, l, sup, -1, "CVRA", 9, 9, static_cast<int>(words.size()), 2, 0);
    for (size_t k = 0; k < words.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = words[k];
  }
  if (lchea > 0) {
    static int32_t io = 0;
    if (io == 0) MZFORM("CVMC", "/3I 5F", io);
    int32_t l = 0, sup = lchea;
    MZBOOK(ixdiv, l, sup, -kCvTruthLink, "CVMC", 0, 0, kCvTruthWords * static_cast<int>(hits_.size()), io, 0);
    for (size_t k = 0; k < hits_.size(); ++k) {
      const CvTruthHit &h = hits_[k];
      int b = l + kCvTruthWords * static_cast<int>(k);
      IQ(b + 1) = h.code;
      IQ(b + 2) = h.particle;
      IQ(b + 3) = h.flags;
      Q(b + 4) = static_cast<float>(h.d);
      Q(b + 5) = static_cast<float>(h.z);
      Q(b + 6) = static_cast<float>(h.x.x);
      Q(b + 7) = static_cast<float>(h.x.y);
      Q(b + 8) = static_cast<float>(h.x.z);
    }
  }
}

std::unique_ptr<Chamber> make_chamber(const std::string &name, const CvCalib &cal, const CvConfig &c) {
  if (name == "CV") return std::make_unique<CvChamber>(cal, c);
  return nullptr;
}

}  // namespace rawsim
