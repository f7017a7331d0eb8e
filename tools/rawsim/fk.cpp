#include "tools/rawsim/fk.hpp"

#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace rawsim::fk {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAlpha = 1.0 / 137.035999;
constexpr double kHbarc2 = 0.3893794e6;  // nb GeV^2

int32_t book(int sup, int j, const char* name, int nl, int nd, int iod = 2) {
  int32_t l = 0, s = sup;
  MZBOOK(QVBANK.I(qvbank::kEvent), l, s, -j, name, nl, nl, nd, iod, 0);
  return l;
}
// The bank at link j of sup, booked when missing: the other forward
// chambers may have booked the FD raw tree already.
int32_t at_link(int sup, int j, const char* name, int nl, int nd) {
  const int32_t l = LQ(sup - j);
  return l ? l : book(sup, j, name, nl, nd);
}

}  // namespace

double bhabha_sigma(double ebeam, double t1, double t2) {
  const double s = 4 * ebeam * ebeam;
  return 16 * kPi * kAlpha * kAlpha / s * (1 / (t1 * t1) - 1 / (t2 * t2)) * kHbarc2;
}

Detector detector(int e) {
  Detector d;
  // Front faces by period: 1989-91, 1992-94, 1995-96 with the sides moved
  // in x and y, from 1997 on; the simulations of the early and later years.
  if (e < 4) {
    d.z = {2413.0, 2413.0};
  } else if (e <= 8) {
    d.z = {2596.0, 2581.0};
    if (e >= 7) d.shift = {{{0.23, 0.0}, {-6.5, -0.8}}};
  } else if (e <= 998) {
    d.z = {2586.43, 2584.43};
    d.shift = {{{-1.25, 0.4}, {0.0, 0.0}}};
  } else if (e <= 1003) {
    d.z = {2408.0, 2408.0};
  }
  // The ratio-radius relation of the detector before 1996.
  if (e < 8) d.p = {0.1, 16.08, 1.31, -15.9, 69.0, 0.738};
  // The early calorimeter reached down to 100 mm and leaked as its own curve.
  const int r = e % 1000;
  if (r <= 3) d.rmin = 100.0;
  d.leakage = r < 4 ? Leakage::early : e > 1000 ? Leakage::simulation : Leakage::data;
  return d;
}

double ratio_of_radius(double r, double dphi, const Detector& d) {
  const double d2 = dphi * dphi, a = d.p[2] * d2 + d.p[1], b = d.p[3] * d2 + d.p[4];
  return d.p[0] + std::pow(a / (r - b), 1 / d.p[5]);
}

double asymmetry_of_offset(double dphi, double r) {
  // The shape A(dphi) whose inverse gives the offset: B 1.1, C0 -0.0915,
  // C1 0.00435.
  const double b0 = 1.1, p = 0.00435 * r - 0.0915;
  const double b = 0.5 / (1 - std::pow(b0 / (b0 - 1), p)), c = std::pow(b0, p);
  const double e = b0 - std::min(std::fabs(dphi), 1.0);
  const double a = b * (1 - c / std::pow(e, p));
  return std::copysign(a, dphi);
}

namespace {
// The energy-radius sets, with the radius of the tube chambers and with
// the calorimeter's own radius, of real data and of the simulation.
double leakage(double r, double z, bool tubes, bool simulation) {
  const double rc = std::clamp(r, 100.0, 400.0), x = 1 / std::atan(rc / z) - 15;
  if (simulation)
    return tubes ? 1.001 + x * (0.005829 + x * -0.002368) : 0.993 + x * (0.001024 + x * (-0.004872 + x * -0.0002919));
  return tubes ? 1.0 + x * (0.003388 + x * -0.003922) : 0.993 + x * (-0.00224 + x * (-0.006077 + x * -0.0002512));
}
}  // namespace

// The tube chambers' set, which goes with the precise radius; beyond some
// 360 mm it falls below the least the calorimeter's own set reaches (at
// 400 mm, beyond which both are flat), and the leakage stays there. The
// early calorimeter: a cubic in the radius between 80 and 500 mm.
double visible_fraction(double r, const Detector& d) {
  if (d.leakage == Leakage::early)
    return r > 80 && r < 500 ? (2.4339e-6 * r * r * r - 0.0019952 * r * r + 0.44675 * r + 20.233) / 50 : 1.0;
  const bool sim = d.leakage == Leakage::simulation;
  return std::max(leakage(r, d.z[0], true, sim), leakage(400.0, d.z[0], false, sim));
}


double radius_error(double r, double dphi, const Detector& d) {
  const double q = ratio_of_radius(r, dphi, d), s = (r - (67.91 - 15.9 * dphi * dphi)) * 0.85 * 0.004 / (q - 0.1);
  return std::sqrt(s * s + 6.25);
}

double offset_error(double dphi, double r, const Detector& d) {
  if (r <= 80) return 0;
  const double g = std::pow(10.999998, 0.00435 * r - 0.0915);
  const double b = 0.5 / (std::fabs(asymmetry_of_offset(dphi, r)) - 0.5 / (1 - g));
  const double dr = radius_error(r, dphi, d);
  return (1.1 - std::fabs(dphi)) * (2.3 / r) * std::sqrt(dr * dr + b * b);
}

Simulator::Simulator(const Config& c) : c_(c), rng_(c.seed) {
  for (auto& side : c_.miscalibration)
    for (double& f : side)
      if (f == 0) f = 1;
}

std::vector<Particle> Simulator::bhabha(double ebeam) {
  std::uniform_real_distribution<double> u(0, 1);
  const double lo = 0.040, hi = 0.180;
  const double w = 1 / (hi * hi) + u(rng_) * (1 / (lo * lo) - 1 / (hi * hi));
  const double theta = 1 / std::sqrt(w), phi = 360 * u(rng_);
  const int side = u(rng_) < 0.5 ? 1 : 2;
  // A fraction x of a lepton's energy radiated along the beam, from
  // beta x^(beta - 1) with beta 0.06.
  auto radiated = [&] { return std::min(0.9, std::pow(u(rng_), 1 / 0.06)); };
  const double x1 = radiated(), x2 = radiated();
  std::vector<Particle> out;
  out.push_back({side, ebeam * (1 - x1), theta, phi, false});
  out.push_back({3 - side, ebeam * (1 - x2), theta, std::fmod(phi + 180, 360.0), false});
  if (x1 > 0) out.push_back({side, ebeam * x1, 0, phi, true});
  if (x2 > 0) out.push_back({3 - side, ebeam * x2, 0, phi, true});
  return out;
}

Particle Simulator::single(double elo, double ehi, bool photon) {
  std::uniform_real_distribution<double> u(0, 1);
  const double lo = 0.055, hi = 0.165;
  const double w = 1 / (hi * hi) + u(rng_) * (1 / (lo * lo) - 1 / (hi * hi));
  return {u(rng_) < 0.5 ? 1 : 2, elo + (ehi - elo) * u(rng_), 1 / std::sqrt(w), 360 * u(rng_), photon};
}

std::vector<Truth> Simulator::shower(const std::vector<Particle>& ps) {
  std::normal_distribution<double> g(0, 1);
  double pre[2][16] = {}, outer[2][16] = {}, inner[2][16] = {}, vis[2][16] = {};
  std::vector<Truth> truth;
  for (const Particle& p : ps) {
    // The impact on the side's face, in the frame of the side's centre.
    const Detector& d = c_.det;
    const int s0 = p.side - 1;
    const std::array<double, 2>& off = d.shift[static_cast<size_t>(s0)];
    double r = d.z[static_cast<size_t>(s0)] * std::tan(p.theta), phi_local = p.phi;
    if (off[0] != 0 || off[1] != 0) {
      const double x = r * std::cos(p.phi * kPi / 180) - off[0], y = r * std::sin(p.phi * kPi / 180) - off[1];
      r = std::hypot(x, y), phi_local = std::atan2(y, x) * 180 / kPi;
    }
    const double phi = std::fmod(std::fmod(phi_local, 360.0) + 360.0, 360.0);
    Truth t{p.side, p.e, r, phi, false};
    t.accepted = t.r >= d.rmin && t.r <= d.rmax;
    truth.push_back(t);
    if (!t.accepted) continue;
    const int k = std::min(15, static_cast<int>(phi / 22.5));  // segment - 1
    // The shape observables fluctuate as the calorimeter's resolution
    // says: radius and offset drawn around the truth.
    const double dphi0 = (phi - (k + 0.5) * 22.5) / 11.25;
    const double rm = std::clamp(t.r + radius_error(t.r, dphi0, d) * g(rng_), d.rmin + 1, d.rmax - 1);
    const double dphi = std::clamp(dphi0 + offset_error(dphi0, t.r, d) * g(rng_), -0.999, 0.999);
    const double a = asymmetry_of_offset(dphi, rm);
    const int nb = dphi >= 0 ? (k + 1) % 16 : (k + 15) % 16;
    // The sampling spread of the visible energy.
    const double ev = p.e * visible_fraction(t.r, d);
    const double e = std::max(ev + c_.resolution * std::sqrt(ev) * g(rng_), 0.0);
    // The neighbour on the side of the offset takes |A| of the energy.
    const double share[2] = {1 - std::fabs(a), std::fabs(a)};
    const int segs[2] = {k, nb};
    const double q = ratio_of_radius(rm, dphi, d);
    const double fpre = p.photon ? 0.5 * c_.pre_fraction : c_.pre_fraction;
    for (int i = 0; i < 2; ++i) {
      const int s = p.side - 1, seg = segs[i];
      const double m = c_.miscalibration[s][seg];
      const double ep = fpre * e * share[i], eo = (1 - fpre) * e * share[i];
      vis[s][seg] += e * share[i];
      const double so = m * eo / (c_.alpha * c_.gain[0]);
      pre[s][seg] += m * ep / (c_.beta * c_.gain[1]);
      outer[s][seg] += so;
      inner[s][seg] += q * so / c_.gain[2];
    }
  }
  for (int s = 0; s < 2; ++s)
    for (int seg = 0; seg < 16; ++seg) {
      const double v[3] = {pre[s][seg], outer[s][seg], inner[s][seg]};
      for (int kind = 0; kind < 3; ++kind)
        adc_[s][kind][seg] = std::clamp(std::round(v[kind] + c_.pedestal[kind] + c_.noise * g(rng_)), 0.0, 65535.0);
    }
  // FL, the quadrant model: ADC(g) counts the visible energy of segment g
  // in steps of 100 MeV; the two TDCs of a quadrant with more than 1 GeV
  // give the time of flight to the face in steps of 10 ps.
  for (int s = 0; s < 2; ++s)
    for (int q = 0; q < 4; ++q) {
      const double tof = std::round(c_.det.z[static_cast<size_t>(s)] / 299.792458 * 100);
      double sum = 0;
      for (int seg = 4 * q; seg < 4 * q + 4; ++seg) {
        fl_adc_[s][seg] = std::clamp(std::round(10 * vis[s][seg]), 0.0, 65535.0);
        sum += vis[s][seg];
      }
      fl_tdc_[s][2 * q] = fl_tdc_[s][2 * q + 1] = sum > 1 ? tof : 0;
    }
  return truth;
}

void Simulator::book_raw(int event) const {
  int32_t rev = RCLINK.I(lk::kREV), da = rev > 0 && IQ(rev - 2) >= 3 ? LQ(rev - 3) : 0;
  if (da <= 0) da = book(rev, 3, "DA  ", 23, 0);
  RCLINK.I(lk::kDA) = da;
  const int32_t fdra = at_link(da, 14, "FDRA", 4, 0);
  static const char* const kHead[2] = {"FDHR", "FDHL"}, *const kSide[2] = {"FDRR", "FDRL"}, *const kFk[2] = {"FKRR", "FKRL"};
  for (int s = 1; s <= 2; ++s) {
    // Header: word 5 the online event count, word 6 the side's event.
    const int32_t head = at_link(fdra, s, kHead[s - 1], 2, 6);
    IQ(head + 5) = event, IQ(head + 6) = event;
    const int32_t side = at_link(head, 1, kSide[s - 1], 8, 0);
    // FK: channel j of each readout is segment ((j + 3) mod 16) + 1; the
    // counts in the upper half of the word.
    const int32_t fk = book(side, 5, kFk[s - 1], 0, 48);
    for (int j = 1; j <= 16; ++j) {
      const int g = (j + 3) % 16 + 1;
      auto word = [](double c) { return static_cast<int32_t>(static_cast<uint32_t>(c) << 16); };
      IQ(fk + j) = word(counts(s, 2, g));
      IQ(fk + 16 + j) = word(counts(s, 1, g));
      IQ(fk + 32 + j) = word(counts(s, 0, g));
    }
    // FL: ADC(2k - 1) and ADC(2k) in the upper and lower half of word k,
    // the TDCs likewise.
    const int32_t fl = book(side, 2, s == 1 ? "FLRR" : "FLRL", 2, 0);
    auto pair = [](double a, double b) {
      return static_cast<int32_t>(static_cast<uint32_t>(a) << 16 | (static_cast<uint32_t>(b) & 0xFFFF));
    };
    const int32_t fla = book(fl, 1, "FLAD", 0, 8);
    for (int k = 1; k <= 8; ++k) IQ(fla + k) = pair(fl_adc(s, 2 * k - 1), fl_adc(s, 2 * k));
    const int32_t flt = book(fl, 2, "FLTD", 0, 4);
    for (int k = 1; k <= 4; ++k) IQ(flt + k) = pair(fl_tdc(s, 2 * k - 1), fl_tdc(s, 2 * k));
    // Trigger: scalers (12 words) and the pattern (9 words: 7 the FD
    // trigger word, 8-9 the segments of the two largest sums).
    const int32_t trig = book(side, 7, s == 1 ? "FDTR" : "FDTL", 3, 0);
    const int32_t sc = book(trig, 1, "FDSC", 0, 12);
    for (int w = 1; w <= 12; ++w) IQ(sc + w) = event * w;
    const int32_t pd = book(trig, 3, "FDPD", 0, 9);
    int first = 0, second = 0;
    for (int g = 1; g <= 16; ++g) {
      const double v = counts(s, 1, g);
      if (first == 0 || v > counts(s, 1, first)) second = first, first = g;
      else if (second == 0 || v > counts(s, 1, second)) second = g;
    }
    IQ(pd + 7) = 1, IQ(pd + 8) = first, IQ(pd + 9) = second;
    if (s == 1) {
      const int32_t fh = book(side, 8, "FHRW", 0, 7);
      for (int w = 1; w <= 7; ++w) IQ(fh + w) = w;
    }
  }
  if (c_.online_dense) book_online_dense(LQ(RCLINK.I(lk::kDA) - 14));
}

void Simulator::book_online_dense(int fdra) const {
  // Per side: the side's length and version word (version 5; FK and FL
  // present), the FK sub-block (tag 0x10000) of the online clusters, then
  // the online calibration of their segments (tag 0x1000000): two words,
  // then per cluster the segments left of, at and right of its seed, each
  // as presampler gain x 1e5 | pedestal x 100 << 16, outer gain x 1e5 |
  // pedestal x 100 << 16, inner/outer gain x 1e3 | inner pedestal x 100 << 16.
  // The online clusters are the segments whose outer readout holds a local
  // maximum above 1 GeV, at most 8 a side.
  auto clamp16 = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 32767L)); };
  auto halves = [](uint32_t lo, uint32_t hi) { return static_cast<int32_t>(lo | hi << 16); };
  auto wrap = [](int g) { return (g + 15) % 16 + 1; };
  std::vector<int32_t> words;
  for (int s = 1; s <= 2; ++s) {
    auto energy = [&](int k, int g) {
      const double a = counts(s, k, g) - c_.pedestal[static_cast<size_t>(k)];
      return k == 1 ? c_.alpha * c_.gain[0] * a : c_.beta * c_.gain[1] * a;
    };
    std::vector<int> seeds;
    for (int g = 1; g <= 16 && seeds.size() < 8; ++g) {
      const double e = energy(1, g);
      if (e > 1.0 && e > energy(1, wrap(g - 1)) && e >= energy(1, wrap(g + 1))) seeds.push_back(g);
    }
    const int n = static_cast<int>(seeds.size());
    const size_t base = words.size();
    words.push_back(2 + 14 * n + 2 + 9 * n + 3);
    words.push_back(halves(1 | 2, 5));
    words.push_back(halves(static_cast<uint32_t>(14 * n + 2), 1));
    double pre = 0, out = 0;
    for (int g : seeds) {
      words.push_back(g);
      for (int d = -1; d <= 1; ++d) {
        const int a = wrap(g + d), b = (a + 7) % 16 + 1;
        for (int k = 0; k < 3; ++k) words.push_back(halves(clamp16(counts(s, k, a)), clamp16(counts(s, k, b))));
        pre += energy(0, a), out += energy(1, a);
      }
      const int q = (g - 1) / 4 + 1, q2 = (q + 1) % 4 + 1;
      for (int r : {q, q2}) {
        words.push_back(halves(clamp16(fl_adc(s, 4 * r - 2)), clamp16(fl_tdc(s, 2 * r - 1))));
        words.push_back(halves(clamp16(fl_adc(s, 4 * r)), clamp16(fl_tdc(s, 2 * r))));
      }
    }
    words.push_back(halves(clamp16(10 * std::max(pre, 0.0)), clamp16(10 * std::max(out, 0.0))));
    words.push_back(halves(static_cast<uint32_t>(9 * n + 3), 0x100));
    words.push_back(n), words.push_back(0);
    for (int i = 0; i < 3 * n; ++i) {
      words.push_back(halves(clamp16(c_.gain[1] * 1e5), clamp16(c_.pedestal[0] * 100)));
      words.push_back(halves(clamp16(c_.gain[0] * 1e5), clamp16(c_.pedestal[1] * 100)));
      words.push_back(halves(clamp16(c_.gain[2] * 1e3), clamp16(c_.pedestal[2] * 100)));
    }
    words[base] = static_cast<int32_t>(words.size() - base);
  }
  const int32_t fdd = book(fdra, 4, "FDD ", 0, static_cast<int>(words.size()));
  for (size_t k = 0; k < words.size(); ++k) IQ(fdd + 1 + static_cast<int>(k)) = words[k];
}

void FkChamber::see_event(const samples::Event& ev) {
  event_ = ev.event;
  ps_.clear();
  for (const samples::Particle& p : ev.tree) {
    const int id = std::abs(p.pid);
    if (!p.stable || (id != 11 && id != 22) || p.p.pz == 0) continue;
    const double theta = std::atan2(p.p.pt(), std::fabs(p.p.pz));
    if (theta > 0.2) continue;
    const double phi = std::fmod(std::atan2(p.p.py, p.p.px) * 180 / kPi + 360, 360.0);
    ps_.push_back({p.p.pz > 0 ? 1 : 2, p.p.e, theta, phi, id == 22});
  }
}

void FkChamber::simulate(const std::vector<Trajectory>&, Counters&) { truth_ = sim_.shower(ps_); }

void FkChamber::book(int, int lchea) const {
  sim_.book_raw(event_);
  if (lchea <= 0 || IQ(lchea - 2) < kTruthLink) return;
  constexpr int kWords = 6;
  const int n = static_cast<int>(truth_.size());
  int32_t l = 0, sup = lchea;
  MZBOOK(QVBANK.I(qvbank::kEvent), l, sup, -kTruthLink, "FKMC", 0, 0, 2 + kWords * n, 3, 0);
  Q(l + 1) = static_cast<float>(n), Q(l + 2) = kWords;
  for (int k = 0; k < n; ++k) {
    const Truth& t = truth_[static_cast<size_t>(k)];
    float* w = &Q(l + 3 + kWords * k);
    w[0] = static_cast<float>(t.side), w[1] = static_cast<float>(t.e), w[2] = static_cast<float>(t.r);
    w[3] = static_cast<float>(t.phi), w[4] = t.accepted ? 1.0f : 0.0f, w[5] = ps_[static_cast<size_t>(k)].photon ? 1.0f : 0.0f;
  }
}

}  // namespace rawsim::fk
