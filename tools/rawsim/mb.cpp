// The barrel muon chambers of the simulation (see mb.hpp).
#include "tools/rawsim/mb.hpp"

#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace rawsim::mb {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMuMass = 0.10565839;
// Chambers in the first layer and places in the middle one (before the holes).
constexpr int kFirst = 34, kMiddle = 44;
// Drift velocity (cm per clock period) and time offset (clock periods) of
// every wire: the constants the local coordinates assume; the offset small
// enough that the longest drift arrives within the 110 clock periods the
// pulse finding reads after the crossing.
constexpr double kVelocity = 0.3, kT0 = 5;

double wrap2pi(double p) {
  p = std::fmod(p, 2 * kPi);
  return p < 0 ? p + 2 * kPi : p;
}

}  // namespace

bool Layout::in_hole(double phi) {
  const double a = std::remainder(phi - kPi / 2, 2 * kPi);       // from the roof's vertical
  const double b = std::remainder(phi - 3 * kPi / 2, 2 * kPi);   // from the floor's
  return (a > -0.35 && a < -0.1) || (a > 0.1 && a < 0.6) || (b > -0.35 && b < -0.25) || (b > 0.25 && b < 0.35);
}

Layout::Layout() {
  // Layer 1: 34 chambers; layer 2: 44 places without those in the holes;
  // layer 3 the rest of the 110.
  std::vector<double> middle;
  for (int k = 0; k < kMiddle; ++k) {
    const double phi = 2 * kPi * (k + 0.5) / kMiddle;
    if (!in_hole(phi)) middle.push_back(phi);
  }
  const int n3 = kChambers - kFirst - static_cast<int>(middle.size());
  const int counts[3] = {kFirst, kMiddle, n3};
  offset_ = {0.5, 0.5, 0.25};
  for (int layer = 1; layer <= 3; ++layer) {
    first_.push_back(static_cast<int>(chambers_.size()) + 1);
    count_.push_back(counts[layer - 1]);
    const double r = kRadius[layer - 1];
    const int n = counts[layer - 1];
    for (int k = 0; k < n; ++k) {
      const double phi = 2 * kPi * (k + offset_[static_cast<size_t>(layer - 1)]) / n;
      if (layer == 2 && in_hole(phi)) continue;
      chambers_.push_back({phi, r, 2 * r * std::tan(kPi / n), layer});
    }
  }
  // Layer 2's chambers by place: a hole place has none.
  for (size_t c = 0; c < chambers_.size(); ++c) {
    const Chamber& ch = chambers_[c];
    const double tx = -std::sin(ch.phi), ty = std::cos(ch.phi);
    for (int k = 0; k < 2; ++k) {
      Wire w;
      w.u = (k == 0 ? -0.25 : 0.25) * ch.width;
      w.x = ch.r * std::cos(ch.phi) + w.u * tx;
      w.y = ch.r * std::sin(ch.phi) + w.u * ty;
      w.phi = ch.phi + kPi / 2;
      w.half_cell = ch.width / 4;
      w.chamber = static_cast<int>(c) + 1;
      w.layer = ch.layer;
      wires_.push_back(w);
    }
  }
}

int Layout::chamber_at(int layer, double phi) const {
  const int n = count_[static_cast<size_t>(layer - 1)];
  const double off = offset_[static_cast<size_t>(layer - 1)];
  const int k = static_cast<int>(std::lround(wrap2pi(phi) * n / (2 * kPi) - off + n)) % n;
  const double want = 2 * kPi * (k + off) / n;
  for (int c = first_[static_cast<size_t>(layer - 1)]; c <= kChambers && chambers_[static_cast<size_t>(c - 1)].layer == layer; ++c)
    if (std::abs(std::remainder(chambers_[static_cast<size_t>(c - 1)].phi - want, 2 * kPi)) < 1e-9) return c;
  return 0;
}

std::vector<Hit> MbChamber::crossings(const Vec3& x, const Vec3& t, int particle) const {
  std::vector<Hit> out;
  for (int layer = 1; layer <= 3; ++layer) {
    // Where the line reaches the layer's radius, then the planes of the
    // chamber there and of its neighbours.
    const double r = Layout::kRadius[layer - 1];
    const double a = t.x * t.x + t.y * t.y, b = 2 * (x.x * t.x + x.y * t.y), cc = x.x * x.x + x.y * x.y - r * r;
    const double disc = b * b - 4 * a * cc;
    if (a <= 0 || disc < 0) continue;
    const double s0 = (-b + std::sqrt(disc)) / (2 * a);
    if (s0 < 0) continue;
    const double phi = std::atan2(x.y + s0 * t.y, x.x + s0 * t.x);
    for (double dphi : {0.0, -0.1, 0.1}) {
      const int c = lay_.chamber_at(layer, phi + dphi);
      if (c == 0) continue;
      const rawsim::mb::Chamber& ch = lay_.chamber(c);
      const double nx = std::cos(ch.phi), ny = std::sin(ch.phi);
      const double den = t.x * nx + t.y * ny;
      if (den <= 0) continue;
      const double s = ((ch.r * nx - x.x) * nx + (ch.r * ny - x.y) * ny) / den;
      if (s < 0) continue;
      const Vec3 p{x.x + s * t.x, x.y + s * t.y, x.z + s * t.z};
      const double v = (p.x - ch.r * nx) * -ny + (p.y - ch.r * ny) * nx;
      if (std::abs(v) > ch.width / 2 || std::abs(p.z) > 500) continue;
      const int w = 2 * c - (v < 0 ? 1 : 0);
      const double d = v - lay_.wire(w).u;
      out.push_back({w, d >= 0 ? 1 : -1, particle, layer, d, p.z});
      break;
    }
  }
  return out;
}

OuterTrack swim_outer(const Trajectory& tr, const Layout&, const Config& c) {
  OuterTrack o;
  o.particle = tr.particle;
  if (tr.seg.empty()) return o;
  Vec3 x = tr.at(tr.length()), t = tr.dir(tr.length());
  if (std::hypot(x.x, x.y) < 150) return o;   // stopped or decayed inside
  const bool muon = std::abs(tr.mass - kMuMass) < 1e-3;
  double p = tr.p;
  if (!muon) {
    // In-flight decay to a muon before the calorimeter (140 cm of flight
    // from the inner volume), or punch-through of the absorber.
    const bool kaon = tr.mass > 0.3;
    const double ctau = kaon ? 371.2 : 780.45, m = kaon ? 0.493677 : 0.13957;
    const double path = 140 / std::max(std::hypot(t.x, t.y), 0.1);
    const double pdecay = 1 - std::exp(-path * m / (p * ctau));
    if (samples::uniform() < pdecay * (kaon ? 0.64 : 1.0)) {
      o.muon = true;
      p *= 0.3 + 0.7 * samples::uniform();   // the muon's share, straight on
    } else if (samples::uniform() < std::exp(-c.iron / c.lambda)) {
      p *= 0.5;
    } else {
      return o;
    }
  } else {
    o.muon = true;
  }
  // Mean loss of a muon through calorimeters and iron to the first layer:
  // about 1.3 GeV; then 0.25 GeV per layer of iron between the layers.
  double e = std::sqrt(p * p + kMuMass * kMuMass) - 1.3;
  if (e <= kMuMass) return o;
  auto scatter = [&](double x0) {
    if (!c.scatter) return;
    const double pp = std::sqrt(std::max(e * e - kMuMass * kMuMass, 1e-6));
    const double th0 = 0.0136 / pp * std::sqrt(x0) * (1 + 0.038 * std::log(x0));
    Vec3 e1{-t.y, t.x, 0};
    const double n1 = std::hypot(e1.x, e1.y);
    e1 = n1 > 1e-9 ? Vec3{e1.x / n1, e1.y / n1, 0} : Vec3{1, 0, 0};
    const Vec3 e2{t.y * e1.z - t.z * e1.y, t.z * e1.x - t.x * e1.z, t.x * e1.y - t.y * e1.x};
    const double a = th0 * samples::gauss(), b = th0 * samples::gauss();
    Vec3 n{t.x + a * e1.x + b * e2.x, t.y + a * e1.y + b * e2.y, t.z + a * e1.z + b * e2.z};
    const double nn = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    t = {n.x / nn, n.y / nn, n.z / nn};
  };
  // The absorber (about 60 radiation lengths) between the inner volume and
  // the chambers, taken as one scatter at its middle; then 10 radiation
  // lengths of iron between the layers.
  const double rmid = 340;
  auto go_to = [&](double r) {
    const double a = t.x * t.x + t.y * t.y, b = 2 * (x.x * t.x + x.y * t.y), cc = x.x * x.x + x.y * x.y - r * r;
    const double disc = b * b - 4 * a * cc;
    if (a <= 0 || disc < 0) return false;
    const double s = (-b + std::sqrt(disc)) / (2 * a);
    if (s < 0) return false;
    x = {x.x + s * t.x, x.y + s * t.y, x.z + s * t.z};
    return true;
  };
  if (!go_to(rmid)) return o;
  scatter(60);
  for (int layer = 1; layer <= 3; ++layer) {
    if (!go_to(Layout::kRadius[layer - 1] - 20)) return o;
    if (layer > 1) {
      e -= 0.25;
      if (e <= kMuMass) return o;
      scatter(10);
    }
    o.x.push_back(x), o.t.push_back(t), o.layer.push_back(layer);
  }
  return o;
}

void MbChamber::simulate(const std::vector<Trajectory>& tracks, Counters& n) {
  hits_.clear();
  outer_.clear();
  blocks_.clear();
  if (!c_.on) return;
  for (const Trajectory& tr : tracks) {
    OuterTrack o = swim_outer(tr, lay_, c_);
    if (o.x.empty()) continue;
    outer_.push_back(o);
    // Each layer's crossing from the state in front of it.
    for (size_t k = 0; k < o.x.size(); ++k) {
      for (const Hit& h : crossings(o.x[k], o.t[k], o.particle)) {
        if (h.layer != o.layer[k]) continue;
        if (std::abs(h.drift) > lay_.wire(h.wire).half_cell) continue;
        if (samples::uniform() > c_.efficiency) continue;
        hits_.push_back(h);
        // The charge a crossing leaves: log-normal about its mean.
        if (c_.data_format && c_.charge_spread > 0) {
          const double s = c_.charge_spread;
          hits_.back().charge = std::exp(s * samples::gauss() - s * s / 2);
        }
      }
    }
  }
  // Noise: Poisson numbers of hits per wire, flat in drift and z.
  if (c_.noise > 0)
    for (int w = 1; w <= kWires; ++w) {
      double p = std::exp(-c_.noise), s = p, u = samples::uniform();
      int k = 0;
      while (u > s && k < 20) ++k, p *= c_.noise / k, s += p;
      for (int j = 0; j < k; ++j) {
        const double d = (2 * samples::uniform() - 1) * lay_.wire(w).half_cell;
        hits_.push_back({w, 0, 0, lay_.wire(w).layer, d, (samples::uniform() - 0.5) * 1000});
      }
    }
  // Two hits of one wire closer than the merging distance are one.
  std::stable_sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) { return a.wire < b.wire; });
  std::vector<Hit> kept;
  for (const Hit& h : hits_) {
    if (!kept.empty() && kept.back().wire == h.wire && std::abs(std::abs(kept.back().drift) - std::abs(h.drift)) < 0.8) {
      ++n.merged;
      continue;
    }
    kept.push_back(h);
  }
  hits_ = kept;
  if (c_.data_format) make_samples(CRO.I(cro::kRun), n);
}

namespace {

// The TPD pulse shapes: wire ends, short pads, long pads.
struct Shape {
  double offset, g, d, a, b, scale;
};
constexpr Shape kShape[3] = {
    {1.45, 8.1, 0.34, 0.26, 4.9, 50}, {1.15, 16.0, 0.30, 0.155, 7.2, 300}, {1.05, 19.0, 0.30, 0.13, 8.8, 500}};
double shape(int kind, double x) {
  const Shape& k = kShape[kind - 1];
  return x > 0 ? (1 + k.g * std::exp(-k.d * x)) * (k.b - x) * x * std::exp(-k.a * x) : 0.0;
}

constexpr int kSamples = 160;         // samples per channel
constexpr int kPedestal = 30;         // ADC counts
constexpr int32_t kBx = 100000;       // bunch crossing (1e-4 CP)
constexpr double kEndAmplitude = 12;  // fitted amplitude of both ends together
// The pulse time the read-out measures (centroid of the first samples less
// 3 CP) lies this much before the origin of the wire-end shape.
constexpr double kTimeBias = 0.77;  // CP
// The peak of the wire-end shape after its origin (CP): the pads' pulses
// are fitted from the ends' peak time less their own origin offsets.
constexpr double kEndPeak = 1.222;
// The pad calibration of the simulation: short pads f1 = f2 = 10,
// f3 = f4 = 1; long pads c1 = c4 = -1, c3 = c6 = 10.
constexpr double kPadGain = 10, kFineDepth = 0.5;

int32_t crossing_time(int experiment, int run) {
  // The early runs of experiment 1 had their crossing at a fixed clock.
  if (experiment == 1 && run <= 1399) return 0;
  if (experiment == 1 && run <= 1699) return 280000;
  return kBx;
}

double channel_pedestal(const Config& c, int wire, int channel) {
  // A channel's own pedestal: fixed by the channel, not by the event.
  uint32_t x = static_cast<uint32_t>(wire) * 2654435761u ^ static_cast<uint32_t>(channel + 1) * 40503u;
  x ^= x >> 15, x *= 2246822519u, x ^= x >> 13;
  return kPedestal + c.pedestal_spread * std::sqrt(3.0) * (2 * (x % 100000) / 1e5 - 1);
}

}  // namespace

void MbChamber::make_samples(int run, Counters& n) {
  blocks_.clear();
  const double bx = crossing_time(c_.experiment, run) * 1e-4;
  // One block per wire, the hits of a wire in time order.
  std::vector<int> wires;
  for (const Hit& h : hits_)
    if (std::find(wires.begin(), wires.end(), h.wire) == wires.end()) wires.push_back(h.wire);
  std::sort(wires.begin(), wires.end());
  for (int w : wires) {
    Block b;
    b.wire = w;
    std::vector<double> a[6];
    for (int c = 0; c < 6; ++c) a[c].assign(kSamples, channel_pedestal(c_, w, c));
    for (const Hit& h : hits_) {
      if (h.wire != w) continue;
      // Arrival after the crossing by the drift time; the end charges
      // divided as the coarse-z calibration reads them back.
      const double origin = bx + kT0 + std::abs(h.drift) / kVelocity + kTimeBias;
      const double q = std::clamp(h.z / 600.0, -0.95, 0.95), r = (1 - q) / (1 + q);
      const double amp = kEndAmplitude * h.charge;
      const double ac = amp * r / (1 + r), ad = amp / (1 + r);
      // The pads: the fine z's phase in the two short pads, the medium z in
      // the two long pads, as charges relative to the ends' sum S.
      const double sum = amp * kShape[0].scale;
      const double phase = 2 * M_PI * std::remainder(h.z, 17.1) / 17.1;
      const double ts = sum * (1 + kFineDepth * std::sin(phase)) / kPadGain;
      const double bs = sum * (1 + kFineDepth * std::cos(phase)) / kPadGain;
      const double zm = std::remainder(h.z, 171.0), am = std::abs(zm) / 42.75;
      const double pm = 1 - am;
      const double qm = am <= 1 ? zm / 42.75 : zm > 0 ? 2 - am : -2 + am;
      const double tl = sum * (pm + 1) * (pm + 1) / kPadGain, bl = sum * (qm + 1) * (qm + 1) / kPadGain;
      const double pad[4] = {tl / kShape[2].scale, ts / kShape[1].scale, bs / kShape[1].scale, bl / kShape[2].scale};
      const int kind[4] = {3, 2, 2, 3};
      for (int i = 0; i < kSamples; ++i) {
        const double x = (i + 1) - origin;
        a[0][static_cast<size_t>(i)] += ac * shape(1, x);
        a[5][static_cast<size_t>(i)] += ad * shape(1, x - 0.78);
        for (int c = 0; c < 4; ++c)
          a[c + 1][static_cast<size_t>(i)] +=
              pad[c] * shape(kind[c], x - kEndPeak + kShape[kind[c] - 1].offset);
      }
    }
    // Digitised with the electronics' noise; the ADC saturates at 255.
    bool saturated = false;
    for (const auto& c : a)
      for (double v : c) {
        if (c_.sample_noise > 0) v += c_.sample_noise * samples::gauss();
        const int k = static_cast<int>(std::lround(v));
        saturated |= k >= 255;
        b.samples.push_back(static_cast<uint8_t>(std::clamp(k, 0, 255)));
      }
    n.saturated += saturated;
    blocks_.push_back(std::move(b));
  }
}

std::vector<int32_t> MbChamber::tpd_hits(int experiment) const {
  const int n = static_cast<int>(blocks_.size());
  std::vector<int32_t> head, samples;
  for (const Block& b : blocks_) {
    const int tpd = (b.wire - 1) / 10 + 1, channel = 44 + 2 * ((b.wire - 1) % 10);
    if (experiment < 2) {
      head.insert(head.end(), {tpd, kSamples, channel, 0});
    } else {
      head.push_back(static_cast<int32_t>(static_cast<uint32_t>(tpd) << 24 | static_cast<uint32_t>(kSamples) << 16 |
                                          static_cast<uint32_t>(channel) << 8));
    }
    samples.insert(samples.end(), b.samples.begin(), b.samples.end());
  }
  std::vector<int32_t> w = {n, 4, kBx, kBx};
  w.insert(w.end(), head.begin(), head.end());
  if (experiment < 2) {
    w.insert(w.end(), samples.begin(), samples.end());
  } else {
    // Four samples a word, the first in the most significant byte.
    for (size_t k = 0; k < samples.size(); k += 4) {
      uint32_t v = 0;
      for (size_t b = 0; b < 4; ++b) v = v << 8 | (k + b < samples.size() ? static_cast<uint32_t>(samples[k + b]) : 0u);
      w.push_back(static_cast<int32_t>(v));
    }
  }
  return w;
}

void MbChamber::book(int lda, int lchea) const {
  if (!c_.on || lda <= 0) return;
  const int ixdiv = ixevent();
  const int nh = static_cast<int>(hits_.size());
  int32_t lra = 0, sup = lda;
  MZBOOK(ixdiv, lra, sup, -12, "MBRA", 6, 6, 15, 2, 0);
  if (c_.data_format) {
    // Stage 1 only: the TPD samples; every later stage is the reconstruction's.
    const std::vector<int32_t> w = tpd_hits(c_.experiment);
    IQ(lra + 1) = w[0], IQ(lra + 2) = IQ(lra + 3) = IQ(lra + 4) = IQ(lra + 5) = -1;
    int32_t lht = 0;
    sup = lra;
    MZBOOK(ixdiv, lht, sup, -1, "MBHT", 0, 0, static_cast<int>(w.size()), 2, 0);
    for (size_t k = 0; k < w.size(); ++k) IQ(lht + 1 + static_cast<int>(k)) = w[k];
  } else {
    // Stage 3 from the simulation; stages 4 and 5 left to the reconstruction.
    IQ(lra + 3) = nh, IQ(lra + 4) = -1, IQ(lra + 5) = -1;
    IQ(lra + 8) = 3, IQ(lra + 10) = 3;
    // The simulation's local coordinates: 7 words a hit (wire, drift, z,
    // origin, coarse, medium and fine z); the reconstruction takes the errors
    // from its cards.
    int32_t llc = 0;
    sup = lra;
    MZBOOK(ixdiv, llc, sup, -3, "MBLC", 0, 0, 4 + kLocalWords * nh, 2, 0);
    IQ(llc + 1) = nh, IQ(llc + 2) = kLocalWords, IQ(llc + 3) = 2, IQ(llc + 4) = 1;
    for (int k = 0; k < nh; ++k) {
      const Hit& h = hits_[static_cast<size_t>(k)];
      const int o = llc + 4 + kLocalWords * k;
      const int32_t z = static_cast<int32_t>(h.z * 1e4);
      IQ(o + 1) = h.wire;
      IQ(o + 2) = static_cast<int32_t>(std::abs(h.drift) * 1e4);
      IQ(o + 3) = z;
      IQ(o + 4) = h.particle > 0 ? 3 : 7;
      IQ(o + 5) = z;
      IQ(o + 6) = static_cast<int32_t>(std::remainder(h.z, 171.0) * 1e4);
      IQ(o + 7) = static_cast<int32_t>(std::remainder(h.z, 17.1) * 1e4);
    }
  }
  if (lchea <= 0) return;
  int32_t lt = 0;
  sup = lchea;
  MZBOOK(ixdiv, lt, sup, -kTruthLink, "MBMT", 0, 0, kTruthWords * nh, 2, 0);
  for (int k = 0; k < nh; ++k) {
    const Hit& h = hits_[static_cast<size_t>(k)];
    const int o = lt + kTruthWords * k;
    IQ(o + 1) = h.wire, IQ(o + 2) = h.particle > 0 ? h.side : 0;
    IQ(o + 3) = static_cast<int32_t>(h.drift * 1e4), IQ(o + 4) = static_cast<int32_t>(h.z * 1e4);
    IQ(o + 5) = h.particle, IQ(o + 6) = h.layer;
  }
}

void MbChamber::book_constants() const {
  if (!c_.on) return;
  const int ixc = ixcons();
  int32_t ldac = RCLINK.I(lk::kDAC);
  if (ldac <= 0) return;
  int32_t lct = LQ(ldac - 12);
  if (lct <= 0) MZBOOK(ixc, lct, ldac, -12, "MBCT", 10, 10, 0, 2, 0);
  auto record = [&](int k, const char* name, int nw) {
    int32_t l = LQ(RCLINK.I(lk::kDAC) - 12);
    int32_t r = LQ(l - k);
    if (r > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), r, " ");
    l = LQ(RCLINK.I(lk::kDAC) - 12);
    MZBOOK(ixc, r, l, -k, name, 0, 0, nw, k == 2 || k == 4 || k == 9 || k == 10 ? 2 : 3, 0);
    return r;
  };
  int l = record(1, "GEOM", 10 * kWires);
  for (int w = 1; w <= kWires; ++w) {
    const Wire& wi = lay_.wire(w);
    const int o = l + 10 * (w - 1);
    Q(o + 1) = static_cast<float>(wi.x), Q(o + 2) = static_cast<float>(wi.y), Q(o + 3) = 0;
    Q(o + 4) = static_cast<float>(std::cos(wi.phi)), Q(o + 5) = static_cast<float>(std::sin(wi.phi));
    Q(o + 9) = 1, Q(o + 10) = static_cast<float>(wi.length);
  }
  l = record(2, "INFO", 10);
  const int32_t info[10] = {220, 10, 2, 9, 2, 6, 7, 8, 24, 10};
  for (int k = 0; k < 10; ++k) IQ(l + 1 + k) = info[k];
  l = record(3, "STAT", 2 * kWires);
  for (int w = 1; w <= kWires; ++w)
    Q(l + 2 * w - 1) = static_cast<float>(c_.efficiency), Q(l + 2 * w) = static_cast<float>(c_.noise);
  l = record(4, "MAPS", 9 * kWires);
  for (int w = 1; w <= kWires; ++w) IQ(l + 9 * (w - 1) + 4) = 1;
  l = record(5, "CALX", 2 * kWires);
  for (int w = 1; w <= kWires; ++w) Q(l + 2 * w - 1) = static_cast<float>(kVelocity), Q(l + 2 * w) = static_cast<float>(kT0);
  l = record(6, "CALF", 6 * kWires);
  for (int w = 1; w <= kWires; ++w) {
    const int o = l + 6 * (w - 1);
    Q(o + 1) = Q(o + 2) = static_cast<float>(kPadGain), Q(o + 3) = Q(o + 4) = 1;
  }
  l = record(7, "CALM", 7 * kWires);
  for (int w = 1; w <= kWires; ++w) {
    const int o = l + 7 * (w - 1);
    Q(o + 1) = Q(o + 4) = -1, Q(o + 3) = Q(o + 6) = static_cast<float>(kPadGain);
  }
  l = record(8, "CALC", 8 * kWires);
  for (int w = 1; w <= kWires; ++w)
    Q(l + 8 * (w - 1) + 1) = 1, Q(l + 8 * (w - 1) + 2) = 600, Q(l + 8 * (w - 1) + 6) = 33;
  l = record(9, "TPDS", 240);
  for (int t = 1; t <= 24; ++t)
    for (int k = 1; k <= 10; ++k) IQ(l + 10 * (t - 1) + k) = std::min(10 * (t - 1) + k, kWires);
  l = record(10, "OKAY", 3 * kWires);
  int32_t good = 0;
  for (int b : {3, 7, 9, 11, 13, 15, 17, 23, 25, 27}) good |= 1 << b;
  for (int w = 1; w <= kWires; ++w) IQ(l + 3 * (w - 1) + 1) = good;
}

}  // namespace rawsim::mb
