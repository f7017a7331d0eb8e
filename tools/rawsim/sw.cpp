// The luminometer's simulation: generators, showers, pad counts, raw banks
// and calibration items.
#include "tools/rawsim/sw.hpp"

#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace rawsim::sw {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDze[19] = {-0.04, 0.62, 1.28, 1.94, 2.60, 3.26, 3.92, 4.58, 5.24, 5.90,
                             6.56,  7.22, 7.88, 8.54, 9.20, 10.24, 11.28, 12.32, 13.36};
constexpr int kMaptyp[8] = {1, 1, 2, 2, 1, 2, 2, 1};
constexpr double kCritical = 0.0080;  // GeV, tungsten

int wrap(int t) { return ((t - 1) % 32 + 32) % 32 + 1; }

// The longitudinal profile per radiation length of an electron shower.
double profile(double e, double t) {
  if (t <= 0) return 0.0;
  const double b = 0.5, tmax = std::log(e / kCritical) - 0.5, a = b * tmax + 1;
  return b * std::pow(b * t, a - 1) * std::exp(-b * t) / std::tgamma(a);
}

// The crosstalk of a chip, out(i) = sum over j of m[16 (i - 1) + j - 1] in(j).
void crosstalk_matrix(double c, double* m) {
  const double d = 16 / (16 - 225 * c);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) m[16 * i + j] = i == j ? d : std::abs(i - j) == 1 ? -d * c / 2 : -d * c;
}

// Its inverse, by Gauss-Jordan elimination with partial pivoting.
void invert16(double* a) {
  double b[256] = {};
  for (int i = 0; i < 16; ++i) b[17 * i] = 1;
  for (int col = 0; col < 16; ++col) {
    int piv = col;
    for (int r = col + 1; r < 16; ++r)
      if (std::abs(a[16 * r + col]) > std::abs(a[16 * piv + col])) piv = r;
    for (int k = 0; k < 16; ++k) std::swap(a[16 * col + k], a[16 * piv + k]), std::swap(b[16 * col + k], b[16 * piv + k]);
    const double p = a[16 * col + col];
    for (int k = 0; k < 16; ++k) a[16 * col + k] /= p, b[16 * col + k] /= p;
    for (int r = 0; r < 16; ++r) {
      if (r == col) continue;
      const double f = a[16 * r + col];
      for (int k = 0; k < 16; ++k) a[16 * r + k] -= f * a[16 * col + k], b[16 * r + k] -= f * b[16 * col + k];
    }
  }
  std::copy(b, b + 256, a);
}

}  // namespace

double depth(int l) { return l <= 15 ? l - 1.0 : 2.0 * l - 16.0; }

double layer_z(int l, int t) {
  const int type = kMaptyp[(t - 1) % 4 + (l % 2 == 1 ? 0 : 4)];
  return kZ0 + kOffset + kDze[l - 1] + (type == 2 ? 0.08 : 0.0);
}

double tower_phi(int e, int t) {
  double phi = e == 1 ? kPi / 2 + t * kPi / 16 : kPi / 2 - t * kPi / 16;
  phi = std::fmod(phi, 2 * kPi);
  return phi < 0 ? phi + 2 * kPi : phi;
}

int tower_of(int e, double phi) {
  const double k = e == 1 ? (phi - kPi / 2) / (kPi / 16) : (kPi / 2 - phi) / (kPi / 16);
  return wrap(static_cast<int>(std::lround(k)));
}

Simulator::Simulator(const Config& c)
    : c_(c),
      rng_(c.seed),
      trig_rng_(c.seed ^ 0x5357u),
      axis_rng_(c.seed ^ 0x4158u),
      gains_(kPads, 1.0),
      counts_(kPads, 0.0f),
      written_(kPads, 0) {
  std::uniform_real_distribution<double> u(-1, 1);
  if (c_.gain_spread > 0 || c_.gain_mean != 1.0)
    for (double& g : gains_) g = c_.gain_mean + c_.gain_spread * u(rng_);
}

std::vector<Particle> Simulator::bhabha(double ebeam) {
  std::uniform_real_distribution<double> u(0, 1);
  const double lo = 0.025, hi = 0.060;
  // 1/theta^2 flat between its values at the limits.
  const double w = 1 / (hi * hi) + u(rng_) * (1 / (lo * lo) - 1 / (hi * hi));
  const double theta = 1 / std::sqrt(w), phi = 2 * kPi * u(rng_);
  const int end = u(rng_) < 0.5 ? 1 : 2;
  // Each lepton radiates: a fraction x of its energy, from beta x^(beta - 1).
  auto radiated = [&] { return std::min(0.9, std::pow(u(rng_), 1 / 0.06)); };
  std::vector<Particle> out(2);
  out[0] = {end, ebeam * (1 - radiated()), theta, phi};
  out[1] = {3 - end, ebeam * (1 - radiated()), theta, std::fmod(phi + kPi, 2 * kPi)};
  return out;
}

Particle Simulator::electron(double elo, double ehi) {
  std::uniform_real_distribution<double> u(0, 1);
  return {u(rng_) < 0.5 ? 1 : 2, elo + (ehi - elo) * u(rng_), 0.025 + 0.035 * u(rng_), 2 * kPi * u(rng_)};
}

Particle Simulator::muon(double e) {
  Particle p = electron(e, e);
  p.kind = Kind::muon;
  return p;
}

Particle Simulator::pion(double e) {
  Particle p = electron(e, e);
  p.kind = Kind::pion;
  return p;
}

std::vector<Particle> Simulator::photon_pair(double e, double theta, double sep) {
  Particle a = electron(e, e);
  a.theta = theta, a.kind = Kind::photon;
  Particle b = a;
  b.phi = std::fmod(a.phi + sep / (layer_z(1, 1) * std::tan(theta)), 2 * kPi);
  return {a, b};
}

void add_dead_tower(Config& c, int e, int l, int t) {
  for (int r = 1; r <= 32; ++r) c.dead.push_back({e, l, t, r});
}

void Simulator::shower_one(const Particle& p, Truth& t, std::vector<double>& dep) {
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> g(0, 1);
  t.end = p.end, t.e = p.e, t.theta = p.theta, t.phi = p.phi;
  const double r1 = layer_z(1, 1) * std::tan(p.theta);
  t.x = r1 * std::cos(p.phi), t.y = r1 * std::sin(p.phi);
  t.contained = 0;
  t.tower = tower_of(p.end, p.phi);
  auto row_at = [&](int l) {
    const int row = static_cast<int>(std::floor((layer_z(l, 1) * std::tan(p.theta) - kR0) / kRowPitch)) + 1;
    return row >= 1 && row <= 32 ? row : 0;
  };
  // Where the shower starts: a photon converts, a pion interacts (one
  // interaction length is about 28 radiation lengths of tungsten).
  t.start = p.kind == Kind::photon ? -9.0 / 7.0 * std::log(std::max(u(rng_), 1e-12))
            : p.kind == Kind::pion ? -28.0 * std::log(std::max(u(rng_), 1e-12))
            : p.kind == Kind::muon ? 99.0
                                   : 0.0;
  if (p.kind == Kind::muon || p.kind == Kind::pion) {
    t.row = row_at(1);
    // One pad a layer on the straight line, a Landau-like spread of counts,
    // up to where the pion interacts.
    for (int l = 1; l <= 19 && depth(l) < t.start; ++l) {
      const double r = layer_z(l, 1) * std::tan(p.theta);
      const int row = static_cast<int>(std::floor((r - kR0) / kRowPitch)) + 1;
      if (row < 1 || row > 32) continue;
      const double q = c_.mip * (1 + 0.12 * g(rng_) - 0.25 * std::log(std::max(u(rng_), 1e-6)) - 0.25);
      dep[pad(row, l, tower_of(p.end, p.phi), p.end)] += std::max(q, 0.0);
      t.contained += q / c_.factor * weight(l);
    }
    if (p.kind == Kind::muon || t.start > depth(19)) return;
  }
  // The layers sample the whole shower: the shares of the profile are scaled
  // so that the weighted sum of a shower starting at the front is 1, which
  // the reconstruction's scale (factor counts per GeV in the weighted layer
  // sum) assumes; a later start leaks out of the back. A pion's shower takes
  // a part of its energy and spreads three times as wide.
  const bool hadron = p.kind == Kind::pion;
  const double e = hadron ? p.e * (0.2 + 0.4 * u(rng_)) : p.e, spread = hadron ? 3.0 : 1.0;
  double f[19], norm = 0;
  for (int l = 1; l <= 19; ++l) {
    f[l - 1] = profile(e, depth(l) - t.start);
    norm += profile(e, depth(l)) * weight(l);
  }
  if (norm <= 0) return;
  if (!hadron) t.row = row_at(std::clamp(static_cast<int>(std::lround(t.start + std::log(e / kCritical) - 0.5)) + 1, 1, 15));
  // The silicon counts the charged particles of the shower, kMipsPerGeV of
  // them per GeV, each a Landau-like signal of (factor / collected) /
  // kMipsPerGeV counts on average: the sampling fluctuations of energy and
  // position follow.
  const double gev = c_.factor / c_.collected, q0 = gev / kMipsPerGeV;
  // The first branchings move the whole shower off the particle's line: one
  // offset, the same in every layer, smaller the more particles share it.
  const double offset = c_.axis_offset * std::sqrt(10.0 / std::max(e, 1.0)) * spread;
  const double ox = offset * g(axis_rng_), oy = offset * g(axis_rng_);
  for (int l = 1; l <= 19; ++l) {
    const double mean = kMipsPerGeV * e * f[l - 1] / norm;
    if (mean <= 0) continue;
    const int n = static_cast<int>(std::poisson_distribution<int>(mean)(rng_));
    // Axis at this layer, then a core and a halo spreading with depth, each
    // with the radial density 2 r R^2 / (r^2 + R^2)^2: the halo's long reach
    // shares energy with the neighbouring towers from well inside a tower,
    // as the azimuth's smoothing formula expects (Gaussian tails left the
    // middle third of a tower with nothing next door).
    const double r = layer_z(l, 1) * std::tan(p.theta);
    const double ax = r * std::cos(p.phi) + ox, ay = r * std::sin(p.phi) + oy;
    const double d = std::max(0.0, depth(l) - t.start);
    const double core = spread * (0.06 + 0.01 * d), tail = spread * (0.5 + 0.05 * d);
    for (int k = 0; k < n; ++k) {
      const double rad = u(rng_) < 0.85 ? core : tail;
      const double v = u(rng_), dr = rad * std::sqrt(v / std::max(1 - v, 1e-12)), az = 2 * kPi * u(rng_);
      const double x = ax + dr * std::cos(az), y = ay + dr * std::sin(az);
      const double q = q0 * std::max(0.0, 1 + 0.12 * g(rng_) - 0.25 * std::log(std::max(u(rng_), 1e-6)) - 0.25);
      const double rr = std::hypot(x, y), phi = std::atan2(y, x);
      const int row = static_cast<int>(std::floor((rr - kR0) / kRowPitch)) + 1;
      if (row < 1 || row > 32) continue;  // leaks past the rows
      const int tower = tower_of(p.end, phi < 0 ? phi + 2 * kPi : phi);
      dep[pad(row, l, tower, p.end)] += q;
      t.contained += q / gev * weight(l);
    }
  }
}

std::vector<Truth> Simulator::shower(const std::vector<Particle>& ps) {
  std::vector<double> dep(kPads, 0.0);
  std::vector<Truth> truth(ps.size());
  for (size_t i = 0; i < ps.size(); ++i) shower_one(ps[i], truth[i], dep);
  std::normal_distribution<double> g(0, 1);
  std::uniform_int_distribution<int> which(0, std::max(1, c_.bunches) - 1);
  const int bunch = c_.bunches > 1 ? which(rng_) : 0;
  for (auto& t : truth) t.bunch = bunch;
  for (const auto& d : c_.dead)
    if (d[0] >= 1 && d[0] <= 2 && d[1] >= 1 && d[1] <= 19 && d[2] >= 1 && d[2] <= 32 && d[3] >= 1 && d[3] <= 32)
      dep[pad(d[3], d[1], d[2], d[0])] = -1e9;
  std::vector<double> analog(kPads, 0.0);  // before the threshold
  if (c_.crosstalk == 0) {
    for (int i = 0; i < kPads; ++i) {
      double v = dep[i] * gains_[i];
      if (c_.noise > 0) v += c_.noise * g(rng_);
      v = std::round(v);
      analog[i] = std::max(v, -1000.0);
      counts_[i] = v >= c_.threshold ? static_cast<float>(std::min(v, 15359.0)) : 0.0f;
      written_[i] = counts_[i] > 0;
    }
    trigger(bunch);
    wedge_sums(analog);
    return truth;
  }
  double m[256];
  crosstalk_matrix(c_.crosstalk, m);
  // Chip by chip: the 16 consecutive pads of a half tower.
  for (int first = 0; first < kPads; first += 16) {
    double in[16];
    bool any = false;
    for (int j = 0; j < 16; ++j) in[j] = dep[first + j] * gains_[first + j], any = any || in[j] >= c_.threshold;
    for (int i = 0; i < 16; ++i) {
      double v = 0;
      for (int j = 0; j < 16; ++j) v += m[16 * i + j] * in[j];
      if (c_.noise > 0) v += c_.noise * g(rng_);
      v = std::clamp(std::round(v), -1000.0, 15359.0);
      analog[first + i] = v;
      counts_[first + i] = any ? static_cast<float>(v) : 0.0f;
      written_[first + i] = any;
    }
  }
  trigger(bunch);
  wedge_sums(analog);
  return truth;
}

void Simulator::wedge_sums(const std::vector<double>& analog) {
  for (int e = 1; e <= 2; ++e)
    for (int l = 1; l <= 19; ++l)
      for (int w = 1; w <= 16; ++w) {
        const int t1 = l % 2 == 1 ? 2 * w - 1 : wrap(2 * w - 2), t2 = l % 2 == 1 ? 2 * w : 2 * w - 1;
        double s[5] = {};
        for (int p = 0; p < 64; ++p) s[p / 16] += analog[p < 32 ? pad(32 - p, l, t1, e) : pad(p - 31, l, t2, e)];
        s[4] = s[0] + s[1] + s[2] + s[3];
        // Sum words hold 14 bits with the base pedestal.
        for (int v = 0; v < 5; ++v) sums_[e - 1][l - 1][w - 1][v] = static_cast<int>(std::clamp(std::round(s[v]), -1024.0, 15359.0));
      }
  // The layer-20 block: the wedge sums by parity, whole and front.
  for (int e = 1; e <= 2; ++e) {
    double end[2] = {}, all[2][16] = {}, front[2][16] = {};
    for (int l = 1; l <= 19; ++l)
      for (int w = 1; w <= 16; ++w) {
        const int p = (l - 1) % 2, v = sums_[e - 1][l - 1][w - 1][4];
        end[p] += v, all[p][w - 1] += v;
        if (l <= 8) front[p][w - 1] += v;
      }
    auto word = [](double x, double unit) { return static_cast<uint16_t>(std::clamp(std::lround(x / unit), 0L, 16383L)); };
    uint16_t* b = l20_[e - 1];
    b[0] = 0, b[1] = word(end[0], 8), b[2] = word(end[1], 8);
    for (int p = 0; p < 2; ++p)
      for (int w = 0; w < 16; ++w) b[3 + 16 * p + w] = word(all[p][w], 4), b[35 + 16 * p + w] = word(front[p][w], 4);
  }
}

void Simulator::trigger(int bunch) {
  std::normal_distribution<double> g(0, 1);
  auto byte = [](double x) { return static_cast<uint32_t>(std::clamp(std::lround(x), 0L, 255L)); };
  const double gev = c_.factor / c_.collected;
  for (int e = 1; e <= 2; ++e) {
    auto& w = trig_[e - 1];
    w.fill(0);
    // The wedges' energies per parity from the written pads, the weighted
    // layer sums.
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 16; ++k) wedge_e_[e - 1][p][k] = 0;
    for (int l = 1; l <= 19; ++l)
      for (int t = 1; t <= 32; ++t) {
        const int k = l % 2 == 1 ? (t - 1) / 2 : (t % 32) / 2;  // the wedge of tower t in layer l, from 0
        double sum = 0;
        for (int r = 1; r <= 32; ++r) sum += counts_[pad(r, l, t, e)];
        wedge_e_[e - 1][(l - 1) % 2][k] += sum * weight(l) / gev;
      }
    const double gain = e == 1 ? 0.901 : 0.885;
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 16; ++k) {
        const double avg = c_.hts_base + c_.hts_noise * g(trig_rng_), acc = c_.hts_base + c_.hts_noise * g(trig_rng_);
        const double cur = avg - 2.57 * gain * wedge_e_[e - 1][p][k];
        const int word = 4 + 12 * p + k / 4, shift = 8 * (k % 4);  // words 5-8 current, 9-12 accidental, 13-16 average
        w[word] |= byte(cur) << shift;
        w[word + 4] |= byte(acc) << shift;
        w[word + 8] |= byte(avg) << shift;
      }
  }
  // The end words and the energy fields.
  constexpr double kGain2[2] = {1.008, 0.994}, kOff[2] = {-0.32, 0.0};
  double total[2] = {};
  ++events_;
  for (int e = 1; e <= 2; ++e) {
    auto& w = trig_[e - 1];
    const double gain = e == 1 ? 0.901 : 0.885, g2 = kGain2[e - 1], off = kOff[e - 1];
    double ep[2] = {};
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 16; ++k) ep[p] += wedge_e_[e - 1][p][k];
    const double eall = ep[0] + ep[1];
    total[e - 1] = eall;
    auto early = [&](double x) { return byte(28.6 + 0.9 * 2.57 * g2 * (x - off)); };
    auto late = [&](double x) { return byte(31.777779 / g2 + 2.57 * (x - off)); };
    int above = 0;
    for (int c = 0; c < 32; ++c) {
      const double ec = wedge_e_[e - 1][c % 2 == 0 ? 1 : 0][c / 2];
      above += ec > 1.0;
      w[31 + c / 4] |= early(ec) << 8 * (3 - c % 4);
    }
    const double ends[3] = {ep[0], ep[1], eall};
    const uint32_t low[3] = {static_cast<uint32_t>(events_) & 0xFFFFu, static_cast<uint32_t>(above),
                             static_cast<uint32_t>(bunch) & 0xFFFFu};
    for (int k = 0; k < 3; ++k) w[1 + k] = byte(27 / gain + 2.57 * ends[k]) << 16 | low[k];
    for (int q = 0; q < 4; ++q) {
      double eq = 0;
      for (int k = 4 * q; k < 4 * q + 4; ++k) eq += wedge_e_[e - 1][0][k] + wedge_e_[e - 1][1][k];
      w[28] |= early(eq) << 8 * q;
    }
    w[29] = late(ep[0]) | late(ep[1]) << 8 | late(0) << 16 | late(0) << 24;
    const double steps[4] = {5, 10, 20, 30};
    for (int b = 0; b < 4; ++b) w[30] |= (eall > steps[b] ? 1u : 0u) << b;
  }
  for (int b = 0; b < 4; ++b) scalers_[b] += ((trig_[0][30] | trig_[1][30]) >> b & 1u);
  ++scalers_[4];
  trig_[1][0] = (total[0] > 10 ? 1u : 0u) | (total[1] > 10 ? 2u : 0u) | (total[0] > 10 && total[1] > 10 ? 4u : 0u);
  // The bunchlet strobes: runs hold values up to 7.
  const int strobe = std::clamp(bunch + 1, 1, c_.slush_format == 1 ? 7 : 8);
  for (int e = 1; e <= 2; ++e)
    for (int c = 0; c < 32; ++c) bunchlet_[e - 1][c] = wedge_e_[e - 1][c % 2 == 0 ? 1 : 0][c / 2] > 1.0 ? strobe : 0;
  // The pretrigger history of end 1: the trigger's bunch b as bit b + 2, and
  // the bunch again in word 48; the scalers after it.
  auto& h = trig_[0];
  h[39] = bunch <= 29 ? 1u << (bunch + 2) : 0u;
  h[40] = static_cast<uint32_t>(events_), h[41] = 0;
  for (int k = 0; k < 5; ++k) h[42 + k] = scalers_[k];
  h[47] = static_cast<uint32_t>(bunch), h[48] = static_cast<uint32_t>(std::max(1, c_.bunches));
  double eo = 0, ee = 0;
  for (int k = 0; k < 16; ++k) eo += wedge_e_[0][0][k], ee += wedge_e_[0][1][k];
  h[49] = static_cast<uint32_t>(std::lround(1000 * eo)), h[50] = static_cast<uint32_t>(std::lround(1000 * ee));
  h[51] = static_cast<uint32_t>(std::lround(1000 * total[1]));
}

void Simulator::book_raw(int sequence) const {
  int32_t rev = RCLINK.I(lk::kREV), da = rev > 0 && IQ(rev - 2) >= 3 ? LQ(rev - 3) : 0, l = 0;
  if (da <= 0) {
    MZBOOK(QVBANK.I(qvbank::kEvent), l, rev, -3, "DA  ", 22, 22, 0, 2, 0);
    da = l;
  }
  RCLINK.I(lk::kDA) = da;
  int32_t swra = 0;
  // One data word of its own, as the dense data rebuild it.
  MZBOOK(QVBANK.I(qvbank::kEvent), swra, da, -22, "SWRA", 7, 7, 1, 2, 0);
  for (int e = 1; e <= 2; ++e) {
    // 16-bit words: per layer and wedge, a wedge address and runs of pads.
    std::vector<uint16_t> h;
    for (int layer = 1; layer <= 19; ++layer)
      for (int w = 1; w <= 16; ++w) {
        const int t1 = layer % 2 == 1 ? 2 * w - 1 : wrap(2 * w - 2), t2 = layer % 2 == 1 ? 2 * w : 2 * w - 1;
        float v[64];
        bool on[64], any = false;
        for (int p = 0; p < 64; ++p) {
          const int i = p < 32 ? pad(32 - p, layer, t1, e) : pad(p - 31, layer, t2, e);
          v[p] = counts_[i], on[p] = written_[i] != 0, any = any || on[p];
        }
        if (!any) continue;
        h.push_back(static_cast<uint16_t>(0x4000 | (layer - 1) << 4 | (w - 1)));
        for (int p = 0; p < 64;) {
          if (!on[p]) {
            ++p;
            continue;
          }
          h.push_back(static_cast<uint16_t>(0x8000 | p));
          for (; p < 64 && on[p]; ++p) h.push_back(static_cast<uint16_t>(std::min(16383, static_cast<int>(v[p]) + 1024)));
        }
      }
    if (h.size() % 2 == 1) h.push_back(0xFFFF);  // a filler ends the field
    const int ndata = static_cast<int>(h.size());
    if (c_.sums == 1) {
      for (int layer = 1; layer <= 19; ++layer)
        for (int w = 1; w <= 16; ++w)
          for (int v = 1; v <= 5; ++v) h.push_back(static_cast<uint16_t>(1024 + sum(e, layer, w, v)));
    } else if (c_.sums == 2) {
      for (int layer = 1; layer <= 19; ++layer)
        for (int w = 1; w <= 16; ++w) {
          bool any = false;
          for (int v = 1; v <= 5; ++v) any = any || sum(e, layer, w, v) != 0;
          if (!any) continue;
          h.push_back(static_cast<uint16_t>(0x4000 | (layer - 1) << 4 | (w - 1)));
          for (int v = 1; v <= 5; ++v) h.push_back(static_cast<uint16_t>(1024 + sum(e, layer, w, v)));
        }
      // The layer-20 block, then the marker and the event pedestal in
      // sixteenths of a count.
      h.push_back(static_cast<uint16_t>(0x4000 | 20 << 4));
      h.insert(h.end(), l20_[e - 1], l20_[e - 1] + 67);
      if (c_.pedestal >= 0) {
        h.push_back(0);
        h.push_back(static_cast<uint16_t>(std::lround(16 * c_.pedestal)));
      }
    }
    const int ntrig = c_.trigger ? 52 : 0;
    const int nd = 5 + static_cast<int>(h.size() / 2) + ntrig;
    int32_t bank = 0, sup = swra;
    MZBOOK(QVBANK.I(qvbank::kEvent), bank, sup, -e, e == 1 ? "SWRR" : "SWRL", 0, 0, nd, 2, 0);
    IQ(bank + 1) = c_.sums > 0 ? ndata : -1, IQ(bank + 2) = ntrig > 0 ? static_cast<int>(h.size()) : -1;
    IQ(bank + 3) = c_.sums > 0 ? static_cast<int32_t>(static_cast<uint32_t>(sequence) | 0x80000000u) : sequence;
    for (int k = 0; k < ntrig; ++k) IQ(bank + 6 + static_cast<int>(h.size() / 2) + k) = static_cast<int32_t>(trig_[e - 1][k]);
    IQ(bank + 4) = -1, IQ(bank + 5) = 0x3F;  // every half layer read out
    for (size_t i = 0; i < h.size(); i += 2) IQ(bank + 6 + static_cast<int>(i / 2)) = static_cast<int32_t>(h[i] << 16 | h[i + 1]);
  }
  if (!c_.slush) return;
  // Bunchlet header at slush word 6 of end 1 and 1 of end 2: 8-bit fields
  // (nb 7), one bunchlet. Thermometer format: the 8 data words from the
  // second word after the header, byte b of word k for wedge half
  // 4 (k - 1) + b. Runs: bytes of count (bits 0-4, 0 for 32) and value - 1
  // (bits 5-7, 7 for none) from the word after the header.
  for (int e = 1; e <= 2; ++e) {
    const int h = e == 1 ? 6 : 1;
    std::vector<uint32_t> words(h + 1, 0);
    const int* v = bunchlet_[e - 1];
    if (c_.slush_format == 0) {
      words[h] = 7;
      words.resize(h + 10, 0);
      for (int c = 0; c < 32; ++c)
        if (v[c] > 0) words[h + 2 + c / 4] |= ((1u << (9 - v[c])) - 1) << (8 * (c % 4));  // strobe v from the top bit
    } else if (c_.slush_format == 1) {
      words[h] = 7 | 1u << 20;
      int n = 0;
      for (int c = 0; c < 32;) {
        int run = 1;
        while (c + run < 32 && v[c + run] == v[c]) ++run;
        const uint32_t b = static_cast<uint32_t>(run % 32) | static_cast<uint32_t>(v[c] > 0 ? v[c] - 1 : 7) << 5;
        if (n % 4 == 0) words.push_back(0);
        words.back() |= b << (8 * (n++ % 4));
        c += run;
      }
    } else {
      words[h] = 7 | 3u << 20;
    }
    const int n = static_cast<int>(words.size()) - 1;
    int32_t bank = 0, sup = swra;
    MZBOOK(QVBANK.I(qvbank::kEvent), bank, sup, -(5 + e), e == 1 ? "SWSR" : "SWSL", 0, 0, n + 1, 2, 0);
    IQ(bank + 1) = n;
    for (int k = 1; k <= n; ++k) IQ(bank + 1 + k) = static_cast<int32_t>(words[k]);
  }
}

void Simulator::book_constants(bool corrections) const {
  const int rco = RCLINK.I(lk::kRCO);
  if (RCLINK.I(lk::kDAC) <= 0 && rco > 0 && IQ(rco - 2) >= 3) RCLINK.I(lk::kDAC) = LQ(rco - 3);
  int32_t dac = RCLINK.I(lk::kDAC), swct = 0;
  const int ix = QVBANK.I(qvbank::kConstants);
  if (dac <= 0) return;
  if (IQ(dac - 2) >= 22 && LQ(dac - 22) > 0) {
    int32_t old = LQ(dac - 22);
    MZDROP(GCBANK.I(gcbank::IXSTOR), old, " ");
  }
  MZBOOK(ix, swct, dac, -22, "SWCT", 10, 10, 0, 2, 0);
  int32_t l = 0;
  MZBOOK(ix, l, swct, -3, "SWSV", 2, 2, 10, 3, 0);
  Q(l + 1) = static_cast<float>(kZ0), Q(l + 2) = static_cast<float>(kR0), Q(l + 3) = static_cast<float>(kOffset);
  // The crosstalk correction, the same for every chip.
  double m[256];
  crosstalk_matrix(c_.crosstalk, m);
  invert16(m);
  swct = LQ(RCLINK.I(lk::kDAC) - 22);
  MZBOOK(ix, l, swct, -5, "SWXK", 2, 2, 256, 3, 0);
  for (int w = 0; w < 256; ++w) Q(l + 1 + w) = static_cast<float>(m[w]);
  int32_t ga = 0;
  swct = LQ(RCLINK.I(lk::kDAC) - 22);
  MZBOOK(ix, ga, swct, -4, "SWGA", 2, 2, 0, 2, 0);
  for (int e = 1; e <= 2; ++e) {
    int32_t le = 0, sup = ga;
    MZBOOK(ix, le, sup, -e, "SWGN", 19, 19, 0, 2, 0);
    for (int j = 1; j <= 19; ++j) {
      int32_t lj = 0, s2 = LQ(ga - e);
      MZBOOK(ix, lj, s2, -j, "SWGL", 0, 0, 1024, 3, 0);
      for (int k = 1; k <= 32; ++k)
        for (int r = 1; r <= 32; ++r)
          Q(lj + 32 * (k - 1) + r) = corrections ? static_cast<float>(1.0 / gains_[pad(r, j, k, e)]) : 1.0f;
      ga = LQ(LQ(RCLINK.I(lk::kDAC) - 22) - 4);
    }
  }
  swct = LQ(RCLINK.I(lk::kDAC) - 22);
  const int n = static_cast<int>(c_.dead.size());
  MZBOOK(ix, l, swct, -6, "SWOB", 0, 0, n + 1, 2, 0);
  IQ(l + 1) = n;
  for (int i = 0; i < n; ++i) {
    const auto& d = c_.dead[i];
    IQ(l + 2 + i) = static_cast<int32_t>(static_cast<uint32_t>(d[0]) << 30 | static_cast<uint32_t>(d[1] - 1) << 25 |
                                         static_cast<uint32_t>(d[2]) << 19 | static_cast<uint32_t>(d[3]) << 13 | 1u);
  }
}

void SwChamber::see_event(const samples::Event& ev) {
  event_ = ev.event;
  ps_.clear(), index_.clear();
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const samples::Particle& q = ev.tree[i];
    const double p = q.p.p();
    const int id = std::abs(q.pid);
    if (!q.stable || p <= 0 || id == 12 || id == 14 || id == 16) continue;
    const double theta = std::acos(std::min(1.0, std::fabs(q.p.pz) / p));
    if (theta > 0.07 || (q.q == 0 && id != 22)) continue;
    const Kind k = id == 11 ? Kind::electron : id == 22 ? Kind::photon : id == 13 ? Kind::muon : Kind::pion;
    double phi = std::atan2(q.p.py, q.p.px);
    if (phi < 0) phi += 2 * kPi;
    ps_.push_back({q.p.pz > 0 ? 1 : 2, q.p.e, theta, phi, k});
    index_.push_back(static_cast<int>(i) + 1);
  }
}

void SwChamber::simulate(const std::vector<Trajectory>&, Counters&) { truth_ = sim_.shower(ps_); }

void SwChamber::book(int, int lchea) const {
  sim_.book_raw(event_);
  if (lchea <= 0 || IQ(lchea - 2) < kTruthLink) return;
  const int n = static_cast<int>(truth_.size());
  int32_t l = 0, sup = lchea;
  MZBOOK(QVBANK.I(qvbank::kEvent), l, sup, -kTruthLink, "SWMT", 0, 0, 1 + kTruthWords * n, 3, 0);
  Q(l + 1) = static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    const Truth& t = truth_[static_cast<size_t>(k)];
    const double v[kTruthWords] = {double(t.end), t.e, t.theta, t.phi, t.x, t.y, t.contained, double(t.tower),
                                   double(t.row), double(index_[static_cast<size_t>(k)])};
    for (int j = 0; j < kTruthWords; ++j) Q(l + 2 + kTruthWords * k + j) = static_cast<float>(v[j]);
  }
}

}  // namespace rawsim::sw
