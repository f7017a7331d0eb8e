// The barrel lead-glass simulation (see eb.hpp).
#include "tools/rawsim/eb.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "framework/blocks.hpp"
#include "tools/rawsim/hshower.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/zebra.hpp"

namespace rawsim {

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kFace = 245.5;  // cm, the block faces
constexpr double kX0 = 2.5;                     // cm, lead glass (outer.cpp's medium 3)
constexpr double kMoliere = 3.6;                // cm
constexpr double kCritical = 0.015;             // GeV
constexpr int kRings = 59, kColumns = 160;

// Polar edges (lower, upper) of the rings from the barrel end to the
// central ring, radians.
constexpr double kRingEdges[30][2] = {
    {0.604011, 0.628039}, {0.627561, 0.651707}, {0.651252, 0.67618},  {0.675753, 0.701335}, {0.700917, 0.727294},
    {0.726906, 0.753936}, {0.753559, 0.78139},  {0.781046, 0.809523}, {0.809193, 0.838467}, {0.83817, 0.868076},
    {0.867797, 0.898486}, {0.898242, 0.92954},  {0.930421, 0.962506}, {0.962344, 0.995005}, {0.994867, 1.028252},
    {1.028151, 1.062072}, {1.061998, 1.096592}, {1.096557, 1.131637}, {1.131632, 1.167323}, {1.167357, 1.203476},
    {1.203543, 1.240197}, {1.240303, 1.27732},  {1.27746, 1.314924},  {1.315104, 1.352858}, {1.35424, 1.392352},
    {1.392615, 1.430937}, {1.431235, 1.469796}, {1.470131, 1.508818}, {1.509189, 1.548},    {1.548407, 1.593186}};

// The response at 90 degrees: visible over true energy and its relative
// spread, cubics in ln E. The barrel's blocks are calibrated with Bhabha
// electrons, so its clusters read the beam energy at 45 GeV; below, they
// read less by the constant and linear energy loss of the barrel's
// correction without the presampler (1.3 % per GeV less 0.29 GeV, the
// second set of constants, which the presampler correction shares) at
// normal incidence. The deposit is brighter than that by what the fine
// cluster leaves out (blocks below threshold, the halo outside it): 7.5 %
// at 1 GeV, 2.5 % at 5 GeV, 0.5 % from 20 GeV. The glass before that
// calibration reads 2.5 % (45 GeV) to 8 % (2 GeV) less: the response the
// end caps' own is measured against.
constexpr double kVisible[4] = {0.76328, 0.22619, -0.082372, 0.010461};
constexpr double kGlassVisible[4] = {0.6683, 0.1928, -0.04386, 0.003801};
constexpr double kSpread[4] = {0.1701, -0.09972, 0.02853, -0.003265};
double cubic(const double *c, double e) {
  const double l = std::log(std::clamp(e, 0.5, 50.0));
  return c[0] + l * (c[1] + l * (c[2] + l * c[3]));
}

}  // namespace

double gamma_p(double a, double x) {
  if (x <= 0) return 0;
  double sum = 1.0 / a, term = sum;
  for (int n = 1; n < 500 && term > 1e-12 * sum; ++n) term *= x / (a + n), sum += term;
  return std::min(1.0, sum * std::exp(-x + a * std::log(x) - std::lgamma(a)));
}
double gamma_deviate(double a) {
  const double d = a - 1.0 / 3, c = 1 / std::sqrt(9 * d);
  for (;;) {
    double x = samples::gauss(), v = 1 + c * x;
    if (v <= 0) continue;
    v = v * v * v;
    const double u = samples::uniform();
    if (u < 1 - 0.0331 * x * x * x * x || std::log(u) < 0.5 * x * x + d * (1 - v + std::log(v))) return d * v;
  }
}

namespace {

// The quantile of the Gamma(2) distribution, P(x) = 1 - (1 + x) exp(-x).
double gamma2_quantile(double u) {
  u = std::clamp(u, 1e-9, 1 - 1e-9);
  double x = u < 0.5 ? std::sqrt(2 * u) : 1.68 - std::log(1 - u);
  for (int i = 0; i < 30; ++i) {
    const double e = std::exp(-x), f = 1 - (1 + x) * e - u, d = x * e;
    const double step = f / std::max(d, 1e-300);
    x = std::max(0.5 * x, x - step);
    if (std::fabs(step) < 1e-10 * (1 + x)) break;
  }
  return x;
}
constexpr double kGolden = 0.6180339887498949;  // turns between successive points
constexpr double kCoreShare = 0.85;              // of the shower in its core

constexpr double kB = kShowerB;

}  // namespace

double shape_a(double tmax) { return std::max(1.5, kShowerB * tmax + 1); }

double shower_visible(double e, bool photon, double front, double front90, double visible90, bool smear, double &sa) {
  sa = shape_a(eb_shower_max(e, photon));
  const double keep = (1 - gamma_p(sa, kShowerB * front)) / std::max(1e-6, 1 - gamma_p(sa, kShowerB * front90));
  double vis = e * visible90 * keep;
  if (smear) vis *= std::max(0.0, 1 + eb_spread_90(e) * samples::gauss());
  return vis;
}

namespace {

// A uniform deviate in (0, 1) fixed by the particle's momentum: the same
// draw in every chamber that sees it.
double particle_uniform(const samples::Particle &p) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ static_cast<uint64_t>(static_cast<int64_t>(p.pid));
  for (const double v : {p.p.px, p.p.py, p.p.pz, p.p.e}) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 30, h *= 0xbf58476d1ce4e5b9ULL, h ^= h >> 27, h *= 0x94d049bb133111ebULL, h ^= h >> 31;
  }
  return (static_cast<double>(h >> 11) + 0.5) / 9007199254740992.0;
}

}  // namespace

double shared_shower_depth(const samples::Particle &p, double front) {
  const double e = p.p.e, start = std::abs(p.pid) == 22 ? -9.0 / 7 * std::log(particle_uniform(p)) : 0.0;
  const double a = shape_a(eb_shower_max(e, false));
  double t = 0;
  for (int k = 0; k < 100; ++k) {
    t = start + gamma_deviate(a) / kB - front;
    if (t >= 0) break;
  }
  return std::max(0.0, t) * kX0;
}

double shower_depth(const samples::Particle &p, double front, double sa, bool shared) {
  return shared ? shared_shower_depth(p, front) : std::max(0.0, gamma_deviate(sa) / kB - front) * kX0;
}

EbBlocks::EbBlocks() {
  for (int r = 1; r <= kRings; ++r) {
    if (r >= 31) {
      ring[r] = {kRingEdges[60 - r - 1][0], kRingEdges[60 - r - 1][1]};
    } else {
      ring[r] = {kPi - kRingEdges[r - 1][1], kPi - kRingEdges[r - 1][0]};
    }
  }
  // Each column's face: its edge points at +-4.771 cm of the centre line
  // at 245.5 cm, the block turned by 0.01001819 rad about the column's
  // upper boundary at 299.5 cm, the two halves of the barrel 0.1225 cm
  // apart along x.
  const double step = 2 * kPi / kColumns, tilt = 0.01001819;
  for (int c = 1; c <= kColumns; ++c) {
    const double a = (c - 0.5) * step, b = c * step;
    const double px = 299.5 * std::cos(b), py = 299.5 * std::sin(b);
    const double shift = c >= 41 && c <= 120 ? -0.1225 : 0.1225;
    for (int j = 0; j < 2; ++j) {
      const double y = j == 0 ? -4.771 : 4.771;
      const double x0 = kFace * std::cos(a) - y * std::sin(a) - px, y0 = y * std::cos(a) + kFace * std::sin(a) - py;
      const double x1 = px + std::cos(tilt) * x0 - std::sin(tilt) * y0;
      const double y1 = py + std::sin(tilt) * x0 + std::cos(tilt) * y0;
      column[c][j] = std::atan2(y1, x1 + shift);
    }
    mid_[c] = std::atan2(std::sin(column[c][0]) + std::sin(column[c][1]), std::cos(column[c][0]) + std::cos(column[c][1]));
  }
  falling_ = true;
  for (int r = 1; r < kRings; ++r)
    if (ring[r + 1][0] > ring[r][0] || ring[r + 1][1] > ring[r][1]) falling_ = false;
}

int EbBlocks::block(double theta, double phi) const {
  if (!covers(theta)) return 0;
  // The ring whose edges hold theta, else the nearest centre (the small
  // gaps and overlaps between rings).
  int best = 1;
  double dist = 1e9;
  // With edges falling with r the rings holding theta are those from the
  // first whose lower edge is not above it, while their upper edge is not
  // below it.
  bool held = false;
  if (falling_) {
    int lo = 1, hi = kRings + 1;
    while (lo < hi) {
      const int m = (lo + hi) / 2;
      if (ring[m][0] <= theta)
        hi = m;
      else
        lo = m + 1;
    }
    if (lo <= kRings && theta <= ring[lo][1]) best = lo, held = true;
  }
  for (int r = 1; !held && r <= kRings; ++r) {
    if (theta >= ring[r][0] && theta <= ring[r][1]) {
      best = r;
      break;
    }
    const double d = std::fabs(theta - ring_centre(r));
    if (d < dist) dist = d, best = r;
  }
  // The column of the nearest centre, searched near the nominal one.
  const double step = 2 * kPi / kColumns;
  const int guess = static_cast<int>(std::floor((phi < 0 ? phi + 2 * kPi : phi) / step));
  int col = 1;
  dist = 1e9;
  for (int k = guess - 2; k <= guess + 3; ++k) {
    const int c = (k % kColumns + kColumns) % kColumns + 1;
    const double d = std::fabs(fold(phi - mid_[c]));
    if (d < dist) dist = d, col = c;
  }
  return kRings * (col - 1) + best;
}

const EbBlocks &eb_blocks() {
  static const EbBlocks b;
  return b;
}

double eb_visible_90(double e) { return cubic(kVisible, e); }
double glass_visible_90(double e) { return cubic(kGlassVisible, e); }
double eb_spread_90(double e) { return std::max(0.0, cubic(kSpread, e)); }
double eb_shower_max(double e, bool photon) { return std::max(0.5, std::log(e / kCritical) + (photon ? 0.5 : -0.5)); }

// ---------------------------------------------------------------- chamber
class EbChamber : public Chamber {
 public:
  EbChamber(const EbConfig &c, const PreMaterial &pre) : cfg_(c), pre_(pre) {}
  const char *name() const override { return "EB"; }
  int stage() const override { return 6; }
  void see_event(const samples::Event &ev) override { event_ = ev; }
  void simulate(const std::vector<Trajectory> &, Counters &n) override;
  void book(int lda, int lchea) const override;
  void book_constants() const override;

 private:
  // The hadrons' showers and the muons' ionisation in the glass, into the blocks.
  void hadrons(const std::vector<Trajectory> &tracks);
  double factor(const std::vector<double> &v, double d, int b) const {
    return b >= 1 && b < static_cast<int>(v.size()) + 1 && !v.empty() ? v[b - 1] : d;
  }
  EbConfig cfg_;
  PreMaterial pre_;
  samples::Event event_;
  std::vector<EbParticle> particles_;
  std::map<int, double> deposit_;  // block -> MeV
  std::vector<int32_t> pairs_;
};

void EbChamber::simulate(const std::vector<Trajectory> &tracks, Counters &n) {
  particles_.clear();
  deposit_.clear();
  pairs_.clear();
  const EbBlocks &g = eb_blocks();
  for (size_t i = 0; i < event_.tree.size(); ++i) {
    const samples::Particle &p = event_.tree[i];
    const int a = std::abs(p.pid);
    if (!p.stable || (a != 11 && a != 22)) continue;
    const double pt = p.p.pt(), ptot = p.p.p();
    if (ptot <= 0 || pt <= 0) continue;
    const double e = p.p.e;
    // The entry point on the face cylinder: a straight line for photons, a
    // helix in the solenoid for electrons.
    const double phi0 = std::atan2(p.p.py, p.p.px), cot = p.p.pz / pt;
    const double x0 = event_.vertex[0], y0 = event_.vertex[1], z0 = event_.vertex[2];
    double phi_pos = phi0, phi_dir = phi0, arc = kFace;
    if (a == 11 && p.q != 0) {
      const double radius = pt / (samples::kFieldConstant * 2 * samples::kField);
      if (kFace > 2 * radius) continue;   // curls up inside
      const double delta = std::asin(kFace / (2 * radius));
      phi_pos = phi0 - p.q * delta, phi_dir = phi0 - 2 * p.q * delta;
      arc = 2 * radius * delta;
    }
    EbParticle t;
    t.pid = p.pid, t.index = static_cast<int>(i) + 1, t.e = e;
    t.entry = {x0 + kFace * std::cos(phi_pos), y0 + kFace * std::sin(phi_pos), z0 + arc * cot};
    t.theta = std::atan2(pt, p.p.pz), t.phi = fold(phi_dir);
    const double th_entry = std::atan2(kFace, t.entry[2]);
    t.block = g.block(th_entry, std::atan2(t.entry[1], t.entry[0]));
    const double sin_th = std::sin(t.theta);
    // The direction in the glass.
    const double ux = sin_th * std::cos(phi_dir), uy = sin_th * std::sin(phi_dir), uz = std::cos(t.theta);
    // Two unit vectors across it.
    double vx = -std::sin(phi_dir), vy = std::cos(phi_dir), vz = 0;
    const double wx = uy * vz - uz * vy, wy = uz * vx - ux * vz, wz = ux * vy - uy * vx;
    // Visible energy: the fraction at 90 degrees, corrected for the
    // material in front at this angle (the part of the shower it holds).
    // Showers that start in the end-cap glass: the depth counts from the
    // end cap's face behind its material, the barrel takes what lies beyond
    // the path in the end cap; none of one the end cap holds whole (its
    // axis stays in the end cap's glass, below the barrel's last ring).
    const double handover = ee_handover(cfg_.endcap, p, event_.vertex);
    double ee_x = 0, ee_y = 0, ee_phi = 0;
    if (handover < 0 && cfg_.endcap.shared && ee_entry(p, event_.vertex, ee_x, ee_y, ee_phi) != 0) {
      particles_.push_back(t);
      continue;
    }
    const double gap = cfg_.endcap.gap * kX0;
    const double front = handover >= 0 ? ee_front(cfg_.endcap, t.theta) : pre_.along(sin_th);
    double sa = 0;
    const double vis = shower_visible(e, a == 22, front, pre_.x0, eb_visible_90(e), cfg_.smear, sa);
    // The shower in points of equal energy: depth from the face along the
    // direction, lateral offset from a core and a halo.
    const int np = std::max({1, cfg_.points, static_cast<int>(std::lround(cfg_.points_per_gev * e))});
    // The shower's axis, displaced from the entry.
    double ax = 0, ay = 0, az = 0;
    if (cfg_.smear && cfg_.axis_spread > 0) {
      const double s = cfg_.axis_spread / std::sqrt(std::max(e, 0.01)), a1 = s * samples::gauss(),
                   a2 = s * samples::gauss();
      ax = a1 * vx + a2 * wx, ay = a1 * vy + a2 * wy, az = a1 * vz + a2 * wz;
    }
    const int ncore = static_cast<int>(std::lround(kCoreShare * np));
    const double phase[2] = {samples::uniform(), samples::uniform()};
    double seen = 0;
    for (int k = 0; k < np; ++k) {
      double t_depth = shower_depth(p, front, sa, handover >= 0);
      if (handover >= 0) {
        // In the end cap, or lost in the material between.
        if (t_depth < handover + gap) continue;
        t_depth -= handover + gap;
      }
      // Lateral: stratified in radius and spread in angle, so that the
      // points draw the mean profile; the shower's own fluctuations are
      // those of its axis and of its visible energy.
      const bool core = k < ncore;
      const int j = core ? k : k - ncore, ng = core ? ncore : np - ncore;
      const double rl = (core ? 0.25 : 1.2) * kMoliere * gamma2_quantile((j + samples::uniform()) / ng);
      const double ang = 2 * kPi * (j * kGolden + (core ? phase[0] : phase[1]));
      const double ox = rl * (std::cos(ang) * vx + std::sin(ang) * wx), oy = rl * (std::cos(ang) * vy + std::sin(ang) * wy),
                   oz = rl * (std::cos(ang) * vz + std::sin(ang) * wz);
      const double px = t.entry[0] + ax + t_depth * ux + ox, py = t.entry[1] + ay + t_depth * uy + oy,
                   pz = t.entry[2] + az + t_depth * uz + oz;
      // The fraction at 90 degrees holds what leaves at the back.
      const double r = std::hypot(px, py);
      const int b = g.block(std::atan2(r, pz), std::atan2(py, px));
      if (b == 0) continue;      // beyond the barrel ends
      deposit_[b] += 1000.0 * vis / np;
      seen += vis / np;
    }
    t.visible = seen;
    particles_.push_back(t);
  }
  hadrons(tracks);
  // The ADC pairs: two 12-bit channels, the high gain saturating first.
  std::map<int, double> readout = deposit_;
  for (const EbConfig::Ill &ill : cfg_.ill) readout[ill.block] += 0.0;
  for (auto &[b, mev] : readout) {
    const double fh = factor(cfg_.high_factors, cfg_.high_gain, b), fl = factor(cfg_.low_factors, cfg_.low_gain, b);
    double hi = mev / fh, lo = mev / fl;
    if (cfg_.noise) hi += cfg_.noise_high * samples::gauss(), lo += cfg_.noise_low * samples::gauss();
    for (const EbConfig::Ill &ill : cfg_.ill)
      if (ill.block == b) hi += ill.high, lo += ill.low;
    int ih = static_cast<int>(std::lround(std::max(0.0, hi))), il = static_cast<int>(std::lround(std::max(0.0, lo)));
    if (ih >= 4095) ih = 4095, ++n.saturated;
    il = std::min(il, 4095);
    if (ih == 0 && il == 0) continue;
    pairs_.push_back(b);
    pairs_.push_back(ih * 65536 + il);
  }
}

void EbChamber::hadrons(const std::vector<Trajectory> &tracks) {
  hs::glass_signal(event_, tracks, hs::Medium::BarrelGlass, cfg_.smear, [&](const hs::Point &p, double vis) {
    if (const int b = eb_blocks().block(std::atan2(std::hypot(p.x.x, p.x.y), p.x.z), std::atan2(p.x.y, p.x.x)); b > 0)
      deposit_[b] += 1000.0 * vis;
  });
}

void EbChamber::book(int lda, int lchea) const {
  if (lda > 0 && IQ(lda - 2) >= 6) {
    int32_t l = 0, sup = lda;
    const int n = static_cast<int>(pairs_.size());
    MZBOOK(ixevent(), l, sup, -6, "EBRA", 0, 0, 4 + n, 2, 0);
    IQ(l + 1) = 3, IQ(l + 4) = n;
    for (int k = 0; k < n; ++k) IQ(l + 5 + k) = pairs_[k];
  }
  if (lchea <= 0 || IQ(lchea - 2) < kEbTruthLink) return;
  int32_t l = 0, sup = lchea;
  const int np = static_cast<int>(particles_.size()), nb = static_cast<int>(deposit_.size());
  MZBOOK(ixevent(), l, sup, -kEbTruthLink, "EBMC", 0, 0, 2 + kEbTruthWords * np + 2 * nb, 3, 0);
  Q(l + 1) = static_cast<float>(np), Q(l + 2) = static_cast<float>(nb);
  int w = l + 3;
  for (const EbParticle &p : particles_) {
    const double v[kEbTruthWords] = {double(p.pid), double(p.index), p.e, p.theta, p.phi,
                                     p.entry[0], p.entry[1], p.entry[2], double(p.block), p.visible};
    for (double x : v) Q(w++) = static_cast<float>(x);
  }
  for (auto [b, mev] : deposit_) Q(w++) = static_cast<float>(b), Q(w++) = static_cast<float>(mev);
}

void EbChamber::book_constants() const {
  const int ldac = RCLINK.I(lk::kDAC);
  if (ldac <= 0 || IQ(ldac - 2) < 6) return;
  int32_t lct = LQ(ldac - 6), sup = ldac;
  if (lct <= 0) MZBOOK(ixcons(), lct, sup, -6, "EBCT", 10, 10, 20, 2, 0);
  auto record = [&](int link, const char *name, const std::vector<int32_t> &entries, int count) {
    int32_t l = LQ(lct - link), s = lct;
    if (l > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    MZBOOK(ixcons(), l, s, -link, name, 0, 0, 21 + static_cast<int>(entries.size()), 2, 0);
    IQ(l + 1) = 20, IQ(l + 21) = count;
    for (size_t k = 0; k < entries.size(); ++k) IQ(l + 22 + static_cast<int>(k)) = entries[k];
    lct = LQ(RCLINK.I(lk::kDAC) - 6);
  };
  std::vector<int32_t> dead(cfg_.dead.begin(), cfg_.dead.end()), ill;
  for (const EbConfig::Ill &i : cfg_.ill) ill.push_back(i.block), ill.push_back(i.high), ill.push_back(i.low);
  record(4, "EBDC", dead, static_cast<int>(dead.size()));
  record(5, "EBIC", ill, static_cast<int>(cfg_.ill.size()));
  int32_t l = LQ(lct - 6), s = lct;
  if (l > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
  int32_t io = 0;
  MZFORM("EBCC", "20I -F", io);
  MZBOOK(ixcons(), l, s, -6, "EBCC", 0, 0, 18900, io, 0);
  IQ(l + 1) = 20;
  for (int b = 1; b <= kRings * kColumns; ++b) {
    Q(l + 20 + b) = static_cast<float>(factor(cfg_.low_factors, cfg_.low_gain, b));
    Q(l + 20 + 9440 + b) = static_cast<float>(factor(cfg_.high_factors, cfg_.high_gain, b));
  }
}

int simulate_into_event(Chamber &ch, const samples::Event &ev, const std::vector<Trajectory> &tracks) {
  int32_t &lda = RCLINK.I(lk::kDA);
  if (lda <= 0) MZBOOK(ixevent(), lda, RCLINK.I(lk::kREV), -3, "DA  ", 23, 23, 23, 2, 0);
  int32_t lh = LQ(lda - 20);
  if (lh <= 0) MZBOOK(ixevent(), lh, lda, -20, "CHEA", 23, 23, 1, 2, 0);
  Counters n;
  ch.see_event(ev);
  ch.simulate(tracks, n);
  ch.book(RCLINK.I(lk::kDA), LQ(RCLINK.I(lk::kDA) - 20));
  return LQ(RCLINK.I(lk::kDA) - 20);
}

std::unique_ptr<Chamber> make_eb_chamber(const EbConfig &c, const PreMaterial &pre) {
  return std::make_unique<EbChamber>(c, pre);
}

}  // namespace rawsim
