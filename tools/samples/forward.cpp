// The forward region of a generated event: the MIP-plug scintillator tiles
// of the two end caps, the gamma catcher between the end-cap lead glass and
// the forward detector, and the end-cap muon chambers beyond the tracking.
// Its own random stream (seeded by run and event) leaves the draws of the
// rest of the sample as they are.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "tools/samples/kinematics.hpp"

namespace samples {

namespace {

// The MIP plug covers 0.95 < |cos theta| < 0.995: two inner layers (1, 2)
// before a lead converter and two outer ones (3, 4) behind it. Layer 2 has a
// tile per 45-degree segment, layers 1, 3 and 4 one per pair of segments
// (read out at the odd segment).
constexpr double kPlugMin = 0.95, kPlugMax = 0.995;
// The gamma catcher: 0.985 < |cos theta| < 0.995, electrons and photons
// above 1 GeV.
constexpr double kCatcherMin = 0.985, kCatcherMax = 0.995;
// End-cap muon chambers at |z| = 500 cm for muons above 2.5 GeV beyond the
// tracking (|cos theta| > 0.96).
constexpr double kMuonMin = 0.96, kMuonMax = 0.995, kMuonZ = 500.0;
constexpr int kAdcMax = 4095;
constexpr double kShowerAdc = 300.0;  // outer-layer pulse per GeV of a shower

int segment(double phi) {
  double p = std::fmod(phi, 2 * M_PI);
  if (p < 0) p += 2 * M_PI;
  return std::min(8, int(p / (M_PI / 4)) + 1);
}

}  // namespace

void forward_response(Event& ev) {
  kin::Stream r(uint32_t(ev.run) * 1000003u + uint32_t(ev.event));
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const Particle& x = ev.tree[i];
    const int a = std::abs(x.pid);
    if (!x.stable || a == 12 || a == 14 || a == 16) continue;
    const double c = x.p.costh(), ac = std::fabs(c), e = x.p.e;
    const bool charged = std::fabs(x.q) > 0.5, shower = a == 11 || a == 22;
    if (ac > kPlugMin && ac < kPlugMax && e > 0.1) {
      const int end = c > 0 ? 1 : 2, s = segment(x.p.phi()), odd = 2 * ((s - 1) / 2) + 1;
      auto hit = [&](int layer, int seg, double adc) {
        const int time = int(std::lround(3.0 * r.gauss()));
        ev.tiles.push_back({end, layer, seg, std::min(kAdcMax, int(std::lround(adc))), time});
      };
      auto mip = [&] { return 100.0 + 30.0 * std::fabs(r.gauss()); };
      if (charged) {
        hit(1, odd, mip());
        hit(2, s, mip());
      }
      if (shower) {
        const double q = kShowerAdc * e * (1.0 + 0.1 * r.gauss());
        hit(3, odd, q);
        hit(4, odd, 0.5 * q);
      } else if (charged) {
        hit(3, odd, mip());
        hit(4, odd, mip());
      }
    }
    if (shower && ac > kCatcherMin && ac < kCatcherMax && e > 1.0) {
      const double de = std::hypot(0.15 * std::sqrt(e), 0.05 * e);
      const double th = std::acos(std::clamp(c, -1.0, 1.0)) + 0.002 * r.gauss();
      ev.gamma_catcher.push_back({std::max(0.1, e + de * r.gauss()), th, x.p.phi() + 0.01 * r.gauss(),
                                  int(i) + 1});
    }
    if (a == 13 && ac > kMuonMin && ac < kMuonMax && x.p.p() > 2.5) {
      ForwardMuon m;
      m.itree = int(i) + 1;
      const double th = std::acos(std::clamp(c, -1.0, 1.0)), ph = x.p.phi();
      const double d = kMuonZ / ac;
      m.x = d * std::sin(th) * std::cos(ph) + 2.0 * r.gauss();
      m.y = d * std::sin(th) * std::sin(ph) + 2.0 * r.gauss();
      m.z = std::copysign(kMuonZ, c);
      m.theta = th + 0.02 * r.gauss();
      m.phi = ph + 0.02 * r.gauss() / std::max(0.05, std::sin(th));
      m.nhst = r.uniform() < 0.3 ? 0 : 2 + int(3 * r.uniform());
      m.nexz = 2 + int(4 * r.uniform());
      m.neyz = 2 + int(4 * r.uniform());
      ev.forward_muons.push_back(m);
    }
  }
}

void forward_blocks(const Event& ev, std::vector<Block>& out) {
  int n = 0;
  for (const TileHit& t : ev.tiles) {
    Block b = make_block("DTE", ++n);
    b.seti("ITH", 1);
    b.seti("IPH", t.segment);
    b.seti("ICAP", 10 * t.end + t.layer);
    b.seti("IADC", t.adc);
    b.seti("ITD0", t.time);
    out.push_back(b);
  }
  n = 0;
  for (const ForwardCluster& c : ev.gamma_catcher) {
    Block b = make_block("FDET", ++n);
    b.seti("SOUR", 1);
    b.setr("E", c.e);
    b.setr("DE", 0.15 * std::sqrt(c.e));
    b.setr("THET", c.theta);
    b.setr("DTHE", 0.002);
    b.setr("PHI", c.phi);
    b.setr("DPHI", 0.01);
    out.push_back(b);
  }
  n = int(ev.muon.size());
  for (const ForwardMuon& m : ev.forward_muons) {
    Block b = make_block("MUON", ++n);
    b.seti("SOUR", 2);
    b.seti("IMCT", m.itree);
    b.seti("NHST", m.nhst);
    b.seti("NEXZ", m.nexz);
    b.seti("NEYZ", m.neyz);
    b.setr("X", m.x);
    b.setr("Y", m.y);
    b.setr("Z", m.z);
    b.setr("DX", 2.0);
    b.setr("DY", 2.0);
    b.setr("DZ", 3.0);
    b.setr("PHI", m.phi);
    b.setr("MTHE", m.theta);
    out.push_back(b);
  }
}

}  // namespace samples
