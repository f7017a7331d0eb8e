// The barrel time-of-flight counters and the small-angle calorimeters of a
// generated event. The counters are 160 bars on the cylinder of radius
// 236.2 cm, |cos theta| below 0.82: a charged particle's hit is in the bar
// of its azimuth at that radius, its time the flight from the collision
// (so that a collision's time less the flight at the speed of light is
// zero for a fast particle); a cosmic muon's lower hit comes later than the
// upper one by its path between them. The luminometer (SW) takes the
// electrons and photons of 1 GeV or more whose radius at its face (246.0
// cm) lies within 6.2-14.2 cm, the FD calorimeter those of 60-100 mrad.
// Each part draws from its own stream (seeded by run and event).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tools/samples/kinematics.hpp"

namespace samples {

namespace {

constexpr double kTofRadius = 236.2, kTofCos = 0.82, kLight = 29.979246;  // cm, -, cm/ns
constexpr int kBars = 160;
constexpr double kSwFace = 246.0, kSwInner = 6.2, kSwOuter = 14.2;
constexpr double kFdMin = 0.060, kFdMax = 0.100;

int bar_of(double phi) {
  double p = std::fmod(phi, 2 * M_PI);
  if (p < 0) p += 2 * M_PI;
  return std::min(kBars, int(p * kBars / (2 * M_PI)) + 1);
}

bool shower_kind(int pid) { return std::abs(pid) == 11 || pid == 22; }

struct Crossing {
  double phi, z, path;  // azimuth and z at the cylinder, the path there from the particle's start
};

// Where a particle from the collision point meets the cylinder: its track
// bent by the field (none when it curls up before).
bool from_collision(const Particle& x, Crossing& c) {
  const double pt = x.p.pt();
  if (!(pt > 0)) return false;
  const double rho = pt / (2 * kFieldConstant * kField);  // cm
  if (2 * rho <= kTofRadius) return false;
  const double turn = std::asin(kTofRadius / (2 * rho));
  c.phi = x.p.phi() - x.q * turn;
  const double s = 2 * rho * turn;  // transverse arc length
  c.z = x.x0[2] + s * x.p.pz / pt;
  c.path = std::hypot(s, c.z - x.x0[2]);
  return true;
}

}  // namespace

void tof_response(Event& ev) {
  kin::Stream r(uint32_t(ev.run) * 2654435761u + uint32_t(ev.event) * 40503u + 17u);
  std::map<int, TofHit> bars;
  std::vector<std::pair<int, int>> crossed;  // particle and bar
  auto add_hit = [&](int itree, double phi, double z, double time) {
    const double c = z / std::hypot(z, kTofRadius);
    if (!(std::fabs(c) < kTofCos)) return;
    const int bar = bar_of(phi);
    crossed.push_back({itree, bar});
    auto [it, fresh] = bars.try_emplace(bar);
    TofHit& h = it->second;
    if (!fresh) {
      ++h.mult;
      if (time >= h.time) return;
    }
    h.bar = bar, h.itree = itree, h.time = time;
    h.phi = 2 * M_PI * (bar - 0.5) / kBars;
    h.theta = std::atan2(kTofRadius, z);
  };
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const Particle& x = ev.tree[i];
    if (!x.stable || std::fabs(x.q) < 0.5) continue;
    const double beta = x.p.e > 0 ? x.p.p() / x.p.e : 1.0;
    if (ev.kind == Kind::Cosmics || ev.kind == Kind::ChamberCosmics) {
      // A straight line through the cylinder: the upper hit first.
      const double p = x.p.p();
      if (!(p > 0)) continue;
      const double d[3] = {x.p.px / p, x.p.py / p, x.p.pz / p};
      const double a = d[0] * d[0] + d[1] * d[1], b = x.x0[0] * d[0] + x.x0[1] * d[1];
      const double cc = x.x0[0] * x.x0[0] + x.x0[1] * x.x0[1] - kTofRadius * kTofRadius, disc = b * b - a * cc;
      if (!(a > 0) || !(disc > 0)) continue;
      const double s1 = (-b - std::sqrt(disc)) / a, s2 = (-b + std::sqrt(disc)) / a;
      auto at = [&](double s, int k) { return x.x0[size_t(k)] + s * d[k]; };
      // The upper hit at the time of a collision's particle at that place.
      const double z1 = at(s1, 2), t1 = std::hypot(kTofRadius, z1) / kLight;
      add_hit(int(i) + 1, std::atan2(at(s1, 1), at(s1, 0)), z1, t1);
      add_hit(int(i) + 1, std::atan2(at(s2, 1), at(s2, 0)), at(s2, 2), t1 + (s2 - s1) / (beta * kLight));
      continue;
    }
    Crossing c;
    if (!from_collision(x, c)) continue;
    add_hit(int(i) + 1, c.phi, c.z, c.path / (beta * kLight));
  }
  std::map<int, int> block_of;  // bar to block number
  for (auto& [bar, h] : bars) {
    block_of[bar] = int(ev.tof.size()) + 1;
    // The time from the two ends: 0.3 ns; the position along the bar 4 cm.
    h.time += 0.3 * r.gauss();
    const double z = kTofRadius / std::tan(h.theta) + 4.0 * r.gauss();
    h.theta = std::atan2(kTofRadius, z);
    const double u = r.uniform();
    if (u < 0.03)
      h.flag = (u < 0.015 ? 4 : 8) | (r.uniform() < 0.5 ? 256 : 0);
    else if (u < 0.035)
      h.flag = 4 | 8;
    ev.tof.push_back(h);
  }
  // Each track's hit: the bar its particle crossed (of a cosmic's two, the
  // one nearer the track's direction).
  for (Track& t : ev.tracks) {
    t.itof = 0;
    double best = 0.3;
    for (const auto& [itree, bar] : crossed) {
      if (itree != t.itree) continue;
      const int k = block_of[bar];
      const double dphi = std::fabs(std::remainder(ev.tof[size_t(k - 1)].phi - std::atan2(t.py, t.px), 2 * M_PI));
      if (dphi < best) best = dphi, t.itof = k;
    }
  }
}

void small_angle_response(Event& ev) {
  kin::Stream r(uint32_t(ev.run) * 2246822519u + uint32_t(ev.event) * 3266489917u + 29u);
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const Particle& x = ev.tree[i];
    if (!x.stable || !shower_kind(x.pid) || !(x.p.e >= 1.0)) continue;
    const double c = x.p.costh(), th = std::acos(std::clamp(std::fabs(c), 0.0, 1.0));
    const int end = c > 0 ? 1 : 2;
    const double rad = kSwFace * std::tan(th);
    if (rad >= kSwInner && rad <= kSwOuter) {
      LumiCluster s;
      s.end = end, s.itree = int(i) + 1;
      const double e = x.p.e;
      s.e = std::max(0.1, e * (1 + std::hypot(0.14 / std::sqrt(e), 0.01) * r.gauss()));
      s.r = std::clamp(rad + 0.02 * r.gauss(), kSwInner, kSwOuter);
      s.theta = std::atan(s.r / kSwFace);
      s.phi = std::fmod(x.p.phi() + 0.005 * r.gauss() + 4 * M_PI, 2 * M_PI);
      s.lshd = std::max(0.0, 0.0075 + 0.0018 * r.gauss());
      ev.luminometer.push_back(s);
    } else if (th >= kFdMin && th <= kFdMax) {
      const double e = x.p.e, de = std::hypot(0.2 * std::sqrt(e), 0.03 * e);
      const double t = th + 0.002 * r.gauss();
      ev.fd_calorimeter.push_back(
          {std::max(0.1, e + de * r.gauss()), end == 1 ? t : M_PI - t, x.p.phi() + 0.02 * r.gauss(), int(i) + 1});
    }
  }
}

void tof_and_small_angle_blocks(const Event& ev, std::vector<Block>& out) {
  int n = 0;
  for (const TofHit& h : ev.tof) {
    Block b = make_block("TOF", ++n);
    b.seti("FLAG", h.flag);
    b.setr("MULT", h.mult);
    b.setr("THET", h.theta);
    b.setr("DTHE", 4.0 * std::pow(std::sin(h.theta), 2) / kTofRadius);
    b.setr("PHI", h.phi);
    b.setr("TOF", h.time);
    b.setr("DTOF", 0.3);
    out.push_back(b);
  }
  n = 0;
  for (const LumiCluster& s : ev.luminometer) {
    Block b = make_block("SIW", ++n);
    // Bit 19, the end in bit 0, the kind (an electromagnetic shower) in
    // bits 1-3 and the cluster's number in bits 4-10.
    b.seti("SOUR", (1 << 19) | (s.end - 1) | (1 << 1) | ((n & 127) << 4));
    b.setr("E", s.e);
    b.setr("THET", s.end == 1 ? s.theta : M_PI - s.theta);
    b.setr("PHI", s.phi);
    b.setr("R", s.r);
    b.setr("DR", 0.02);
    b.setr("LSHD", s.lshd);
    out.push_back(b);
  }
  n = int(ev.gamma_catcher.size());
  for (const ForwardCluster& c : ev.fd_calorimeter) {
    Block b = make_block("FDET", ++n);
    // A calorimeter cluster with good status (bits 4, 6, 7 and 21).
    b.seti("SOUR", 2097168 + 64 + 128);
    b.setr("E", c.e);
    b.setr("DE", std::hypot(0.2 * std::sqrt(c.e), 0.03 * c.e));
    b.setr("THET", c.theta);
    b.setr("DTHE", 0.002);
    b.setr("PHI", c.phi);
    b.setr("DPHI", 0.02);
    out.push_back(b);
  }
}

}  // namespace samples
