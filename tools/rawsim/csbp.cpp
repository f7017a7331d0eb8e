// The crossing records the silicon association reads for simulated events:
// for every charged particle its first outward crossing of each reference
// radius, with point, momentum and charge, under link 21 of CHEA.
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "framework/blocks.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/zebra.hpp"

namespace rawsim {

namespace {

constexpr int kCsTruthLink = 21;

// Reference radii: every centimetre through the silicon and the vertex
// chamber, every five through the jet and z chambers.
std::vector<double> reference_radii() {
  std::vector<double> r;
  for (int k = 2; k <= 30; ++k) r.push_back(k);
  for (int k = 35; k <= 200; k += 5) r.push_back(k);
  return r;
}

struct Record {
  Vec3 x, p;
  double r = 0, q = 0;
};

class CsbpChamber : public Chamber {
 public:
  const char *name() const override { return "CS"; }
  int stage() const override { return 21; }
  void simulate(const std::vector<Trajectory> &tracks, Counters &) override {
    records_.clear();
    static const std::vector<double> radii = reference_radii();
    for (const Trajectory &t : tracks) {
      if (t.particle < 1 || t.seg.empty()) continue;
      std::vector<Record> &out = records_[t.particle];
      const double len = t.length(), step = 0.5;
      auto rho = [&](double s) {
        const Vec3 x = t.at(s);
        return std::hypot(x.x, x.y);
      };
      size_t k = 0;
      while (k < radii.size() && radii[k] <= rho(0)) ++k;
      // The radius at the start of the step when known, and the path
      // before which the next radius cannot be reached from the last point
      // taken (the path moves at most its own length).
      double rs = -1, before = -1;
      for (double s = 0; s < len && k < radii.size(); s += step) {
        const double s2 = std::min(s + step, len);
        if (s2 < before) {
          rs = -1;
          continue;
        }
        if (rs < 0) rs = rho(s);
        double r2 = rho(s2);
        before = s2 + 0.999 * (radii[k] - r2) - 1e-9;
        // Every radius crossed outward within this step, by bisection.
        while (k < radii.size() && rs < radii[k] && r2 >= radii[k]) {
          // rho - R: slope at most 1, bending by at most 1 / rho beyond
          // the path's turning, and rho stays above R - 1 within the step.
          double a, b;
          const double R = radii[k];
          halve(t, s, s2, rs - R, r2 - R, 40, 0.0, 1.01 / (R - 1), [&](double m) { return rho(m) - R; }, a, b);
          const Vec3 d = t.dir(b);
          out.push_back({t.at(b), {t.p * d.x, t.p * d.y, t.p * d.z}, radii[k], t.q});
          ++k;
        }
        if (k < radii.size()) before = s2 + 0.999 * (radii[k] - r2) - 1e-9;
        rs = s2 == s + step ? r2 : -1;
      }
    }
  }
  void book(int, int lchea) const override {
    if (lchea <= 0 || records_.empty() || IQ(lchea - 2) < kCsTruthLink) return;
    static int32_t io = 0;
    if (io == 0) MZFORM("CSBP", "1I -F", io);
    const int ntrk = records_.rbegin()->first;
    int32_t lt = 0, sup = lchea;
    MZBOOK(ixevent(), lt, sup, -kCsTruthLink, "CSTR", 2, 2, 1, 2, 0);
    int32_t lh = 0;
    MZBOOK(ixevent(), lh, lt, -2, "CSTH", ntrk, ntrk, 1, 2, 0);
    for (const auto &[k, recs] : records_) {
      // Booked at the head from the last: the chain runs outward.
      for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
        int32_t l = 0, h = LQ(LQ(LQ(RCLINK.I(lk::kREV) - 1) - 2) - 4);
        h = LQ(LQ(h - kCsTruthLink) - 2);
        MZBOOK(ixevent(), l, h, -k, "CSBP", 0, 0, 18, io, 0);
        IQ(l + 1) = k;
        Q(l + 2) = float(it->x.x), Q(l + 3) = float(it->x.y), Q(l + 4) = float(it->x.z);
        Q(l + 5) = float(it->p.x), Q(l + 6) = float(it->p.y), Q(l + 7) = float(it->p.z);
        Q(l + 10) = 1.0f, Q(l + 11) = float(k);
        Q(l + 16) = float(it->r), Q(l + 17) = float(std::atan2(it->x.y, it->x.x)), Q(l + 18) = float(it->q);
      }
    }
  }

 private:
  std::map<int, std::vector<Record>> records_;
};

}  // namespace

std::unique_ptr<Chamber> make_csbp_chamber() { return std::make_unique<CsbpChamber>(); }

}  // namespace rawsim
