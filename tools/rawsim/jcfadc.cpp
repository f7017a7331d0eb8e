// FADC records of the simulated jet chamber. A crossing's charge leaves the
// wire as a pulse at both ends: a shaped signal with an ion tail, shared
// between the ends by the charge division, delayed by each end's
// electronics, sampled in 10 ns bins over a noisy pedestal and coded on the
// preamplifier's non-linear 6-bit scale. Only bins near pulses are read out,
// as records of both ends. Channel 160 of sector 1 carries the clock at end
// 1 and the bunch-crossing reference pulse at end 2.
#include "fortran/intrinsics.hpp"
#include "tools/rawsim/jcfadc.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "framework/blocks.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/zebra.hpp"

namespace rawsim {

namespace {

constexpr int kBins = 1024;
// Readout window about a pulse start: bins before and after.
constexpr int kBefore = 6, kAfter = 30;

int32_t &down(int32_t l, int k) { return LQ(l - k); }

// The preamplifier scale in hundredths of a count: L(u) = 72.68 u / (1 - 0.0118 u).
double scale(double u) { return 72.68 * u / (1 - 0.0118 * u); }

// The gamma-like step response of a shaper with time constant tau: the
// fraction of its charge delivered by time t.
double shaped(double t, double tau) {
  if (t <= 0) return 0;
  const double x = t / tau;
  return 1 - std::exp(-x) * (1 + x + 0.5 * x * x);
}

int32_t book_bank(int ixdiv, int32_t sup, int jb, const char *name, int nl, int nd, int io, int idn = 0) {
  int32_t l = 0, s = sup;
  MZBOOK(ixdiv, l, s, -jb, name, nl, nl, nd, io, 0);
  if (idn != 0) IQ(l - 5) = idn;
  return l;
}

}  // namespace

int JcFadc::linear(int code) { return static_cast<int>(std::lround(scale(std::clamp(code, 0, 63) + 0.5))); }

int JcFadc::code_of(double amp) {
  if (amp <= 0) return 0;
  const double u = amp / (72.68 + 0.0118 * amp);
  return std::clamp(static_cast<int>(std::floor(u)), 0, 63);
}

double JcFadc::cumulative(double t) const {
  const double f = (1 - cfg_.slow_fraction) * shaped(t, cfg_.tau_fast) + cfg_.slow_fraction * shaped(t, cfg_.tau_slow);
  return f / norm_;
}

JcFadc::JcFadc(const JcFadcConfig &c, const JcGeometry &g) : cfg_(c), geo_(g) {
  // The reference charge: what the integration over its samples collects
  // from a pulse starting half a bin before its first sample.
  const double tref = 10.0 * cfg_.integration - 5;
  norm_ = 1;
  norm_ = cumulative(tref);
  if (!(norm_ > 0)) norm_ = 1;
  cal_.shape.resize(100);
  for (int k = 1; k <= 100; ++k)
    cal_.shape[static_cast<size_t>(k - 1)] = static_cast<float>(100 * cumulative(10.0 * k - 5));
  double lag = 0;
  constexpr int kPhases = 20;
  for (int p = 0; p < kPhases; ++p)
    lag += emulated_time(10.0 * (p + 0.5) / kPhases) - 100 * (500 + 10.0 * (p + 0.5) / kPhases);
  lag_ = lag / kPhases;
  // The run's constants, the same for every run of the simulation.
  std::mt19937 rng(35);
  std::uniform_real_distribution<double> flat(-1, 1);
  for (int s = 1; s <= kJcSectors; ++s)
    for (int w = 1; w <= 160; ++w) {
      const size_t i = static_cast<size_t>(s - 1), j = static_cast<size_t>(w);
      const double p1 = cfg_.pedestal + cfg_.pedestal_spread * flat(rng),
                   p2 = cfg_.pedestal + cfg_.pedestal_spread * flat(rng);
      // The pedestal as measured: the mean decoded baseline over the noise.
      auto measured = [&](double p) {
        double sum = 0, wsum = 0;
        for (int k = -40; k <= 40; ++k) {
          const double x = k / 10.0, wt = std::exp(-0.5 * x * x);
          sum += wt * linear(code_of(100 * (p + cfg_.noise * x)));
          wsum += wt;
        }
        return sum / wsum / 100;
      };
      cal_.ped1[i][j] = static_cast<float>(measured(p1));
      cal_.ped2[i][j] = static_cast<float>(measured(p2));
      cal_.delay1[i][j] = static_cast<float>(cfg_.delay + cfg_.delay_spread * flat(rng));
      cal_.delay2[i][j] = static_cast<float>(cfg_.delay + cfg_.delay_spread * flat(rng));
      cal_.off1[i][j] = static_cast<float>(cal_.delay1[i][j] + lag_ / 100);
      cal_.off2[i][j] = static_cast<float>(cal_.delay2[i][j] + lag_ / 100);
      cal_.gain[i][j] = static_cast<float>(1 + cfg_.gain_spread * flat(rng));
      const int wl = std::clamp(w, 1, kJcWires);
      cal_.length[i][j] = static_cast<float>(cfg_.length_factor * geo_.ZL[static_cast<size_t>(wl)]);
    }
}

// The time the chosen finder gives a noise-free pulse at 500 ns + phase:
// the difference method's weighted leading edge, or the integral method's
// crossing of a fixed fraction of the pulse area.
double JcFadc::emulated_time(double phase) const {
  const double tau = 500 + phase, amp = 40000;
  std::vector<double> S(kBins + 2, 0.0);  // S[i], i the sample index (bin + 1)
  for (int b = 0; b < kBins; ++b)
    S[static_cast<size_t>(b + 1)] = amp * (cumulative(10.0 * (b + 1) - tau) - cumulative(10.0 * b - tau));
  auto D = [&](int i) { return S[static_cast<size_t>(i)] - S[static_cast<size_t>(i - 1)]; };
  if (cfg_.finder == 1) {
    int i = 2;
    while (i < kBins && D(i) < 120) ++i;
    int e = i;
    while (i < kBins && D(i) >= 1) e = i++;
    const int lo = e - 5, hi = e + 8;
    double total = 0;
    for (int k = lo; k <= hi; ++k) total += std::max(0.0, S[static_cast<size_t>(k)]);
    const double F = 0.15 * total;
    double C = 0;
    for (int k = lo; k <= hi; ++k) {
      const double Cp = C;
      C += std::max(0.0, S[static_cast<size_t>(k)]);
      if (C >= F) return C == Cp ? 1000.0 * (k + 1) - 500 : 1000.0 * (k + 1) + 1000 * (F - C) / (C - Cp);
    }
    return 0;
  }
  int start = 2;
  while (start < kBins &&
         !(D(start) > 600 || (D(start) >= 120 && S[static_cast<size_t>(start + 1)] >= S[static_cast<size_t>(start)])))
    ++start;
  int m = start, end = start;
  for (int i = start + 1; i < kBins; ++i) {
    if (D(i) < 0 && S[static_cast<size_t>(i + 1)] <= S[static_cast<size_t>(i)]) {
      end = i - 1;
      break;
    }
    if (D(i) > D(m)) m = i;
  }
  static const double kWeights[7] = {7, 19, 12, 11, 9, 0, 0};
  const int lo = std::max(start, m - 3), hi = std::min(m + 1, end);
  double W = 0, WX = 0;
  for (int j = lo; j <= hi; ++j) {
    const double w = D(j) * kWeights[j - (m - 3)];
    W += w;
    WX += w * (j - lo);
  }
  return W > 0 ? 1000 * WX / W + 1000.0 * lo : 0;
}

void JcFadc::wire_samples(int s, int w, const std::vector<const JcHit *> &hits, std::vector<double> &a1,
                          std::vector<double> &a2, std::vector<char> &used) const {
  const size_t i = static_cast<size_t>(s - 1), j = static_cast<size_t>(w);
  a1.assign(kBins, 100.0 * cal_.ped1[i][j]);
  a2.assign(kBins, 100.0 * cal_.ped2[i][j]);
  used.assign(kBins, 0);
  const double len = cal_.length[i][j], gain = cal_.gain[i][j];
  for (const JcHit *h : hits) {
    const double u = std::clamp(h->zm / len, -0.98, 0.98);
    // Charges of the two ends in hundredths, end 2 through its own gain.
    const double q1 = 50.0 * h->q * (1 - u), q2 = 50.0 * h->q * (1 + u) / gain;
    const double t = 0.01 * h->time;
    const double tau[2] = {t + cal_.delay1[i][j], t + cal_.delay2[i][j]};
    const double q[2] = {q1, q2};
    std::vector<double> *a[2] = {&a1, &a2};
    for (int e = 0; e < 2; ++e) {
      const int b0 = static_cast<int>(std::floor(tau[e] / 10));
      for (int b = std::max(b0, 0); b < kBins && b < b0 + 120; ++b)
        (*a[e])[static_cast<size_t>(b)] += q[e] * (cumulative(10.0 * (b + 1) - tau[e]) - cumulative(10.0 * b - tau[e]));
      for (int b = std::max(b0 - kBefore, 0); b < kBins && b <= b0 + kAfter; ++b) used[static_cast<size_t>(b)] = 1;
    }
  }
}

void JcFadc::clock_samples(std::vector<double> &a1, std::vector<double> &a2, std::vector<char> &used) const {
  a1.assign(kBins, 0.0);
  a2.assign(kBins, 100.0 * cal_.ped2[0][160]);
  used.assign(kBins, 0);
  const double T = std::max(cfg_.clock_period, 4.0);
  const int n = std::min(kBins - 24, static_cast<int>(std::ceil(60 * T)));
  for (int b = 0; b < n; ++b) {
    a1[static_cast<size_t>(b)] = 8000 + 5000 * std::sin(2 * fortran::pi<double> * (b + 0.3) / T);
    used[static_cast<size_t>(b)] = 1;
  }
  // The reference pulse: a fast rise of six bins to a slowly decaying top.
  const double tb = cfg_.crossing / 10;
  for (int b = 0; b < n; ++b) {
    const double x = b - tb;
    if (x > 0) a2[static_cast<size_t>(b)] += 6000 * std::min(x / 6, 1.0) * std::exp(-std::max(x - 6, 0.0) / 300);
  }
}

std::vector<int32_t> JcFadc::sector_records(int s, const std::vector<JcHit> &hits, int &nrec) const {
  std::vector<int32_t> out;
  nrec = 0;
  std::vector<std::vector<const JcHit *>> by_wire(161);
  for (const JcHit &h : hits)
    if (h.sector == s && h.wire >= 1 && h.wire <= kJcWires) by_wire[static_cast<size_t>(h.wire)].push_back(&h);
  std::vector<double> a1, a2;
  std::vector<char> used;
  for (int w = 1; w <= 160; ++w) {
    if (w < 160 && by_wire[static_cast<size_t>(w)].empty()) continue;
    if (w == 160) {
      if (s != 1) break;
      clock_samples(a1, a2, used);
    } else {
      wire_samples(s, w, by_wire[static_cast<size_t>(w)], a1, a2, used);
    }
    // Noise and the codes, for the bins read out only.
    std::vector<int> c1(kBins, 0), c2(kBins, 0);
    for (int b = 0; b < kBins; ++b) {
      if (!used[static_cast<size_t>(b)]) continue;
      c1[static_cast<size_t>(b)] = code_of(a1[static_cast<size_t>(b)] + 100 * cfg_.noise * samples::gauss());
      c2[static_cast<size_t>(b)] = code_of(a2[static_cast<size_t>(b)] + 100 * cfg_.noise * samples::gauss());
    }
    int wire_records = 0;
    for (int b = 0; b < kBins && wire_records < 50;) {
      if (!used[static_cast<size_t>(b)]) {
        ++b;
        continue;
      }
      int e = b;
      while (e + 1 < kBins && used[static_cast<size_t>(e + 1)]) ++e;
      const int len = e - b + 1;
      // Header: wire, first bin, length, the bytes carry (empty) flag bits.
      out.push_back(static_cast<int32_t>(static_cast<uint32_t>(w) | (static_cast<uint32_t>(b) << 8) |
                                         (static_cast<uint32_t>(len) << 20) | (1u << 30)));
      for (int k = 0; k < len; k += 2) {
        const size_t t = static_cast<size_t>(b + k);
        uint32_t word = (static_cast<uint32_t>(c1[t]) << 24) | (static_cast<uint32_t>(c2[t]) << 16);
        if (k + 1 < len) word |= (static_cast<uint32_t>(c1[t + 1]) << 8) | static_cast<uint32_t>(c2[t + 1]);
        out.push_back(static_cast<int32_t>(word));
      }
      ++nrec;
      ++wire_records;
      b = e + 1;
    }
  }
  return out;
}

void JcFadc::book(int lcjra, const std::vector<JcHit> &hits) const {
  const int ixdiv = ixevent();
  if (lcjra <= 0) return;
  auto cjra = [] {
    const int32_t lda = down(RCLINK.I(lk::kREV), 3);
    return lda > 0 ? down(lda, 2) : 0;
  };
  if (down(lcjra, 1) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(lcjra - 1), " ");
  book_bank(ixdiv, cjra(), 1, "CJFA", 24, 72, 2);
  for (int s = 1; s <= kJcSectors; ++s) {
    int nrec = 0;
    const std::vector<int32_t> w = sector_records(s, hits, nrec);
    if (nrec == 0) continue;
    const int32_t fa = down(cjra(), 1);
    IQ(fa + 3 * s - 1) = nrec;
    IQ(fa + 3 * s) = static_cast<int32_t>(w.size());
    const int32_t l = book_bank(ixdiv, fa, s, "CJRP", 0, static_cast<int>(w.size()), 2, s);
    for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = w[k];
  }
}

void JcFadc::book_calibration() const {
  const int ixdiv = ixcons();
  int32_t &lrco = RCLINK.I(lk::kRCO);
  if (lrco <= 0) MZBOOK(ixdiv, lrco, lrco, 1, "RCO", 10, 10, 10, 2, 0);
  if (RCLINK.I(lk::kDAC) <= 0) {
    if (down(lrco, 3) <= 0) book_bank(ixdiv, lrco, 3, "DAC", 23, 23, 2);
    RCLINK.I(lk::kDAC) = down(RCLINK.I(lk::kRCO), 3);
  }
  auto dac = [] { return RCLINK.I(lk::kDAC); };
  if (down(dac(), 2) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(dac() - 2), " ");
  const int32_t ct = book_bank(ixdiv, dac(), 2, "CJCT", 8, 10, 2, 2);
  IQ(ct + 5) = 300;
  auto top = [&] { return down(dac(), 2); };
  // Sector constants: per sector the per-wire tables at their links.
  book_bank(ixdiv, top(), 1, "CJSR", 1, 1, 2);
  book_bank(ixdiv, down(top(), 1), 1, "CJSW", 24, 1, 2);
  struct TableAt {
    int link;
    const char *name;
    const JcFadcCalib::Table *t;
  };
  const TableAt tables[] = {{1, "CJP1", &cal_.ped1}, {2, "CJP2", &cal_.ped2}, {3, "CJT1", &cal_.off1},
                            {4, "CJT2", &cal_.off2}, {5, "CJGQ", &cal_.gain}, {8, "CJZL", &cal_.length}};
  for (int s = 1; s <= kJcSectors; ++s) {
    auto sc = [&] { return down(down(down(top(), 1), 1), s); };
    book_bank(ixdiv, down(down(top(), 1), 1), s, "CJSC", 14, 1, 2, s);
    for (const TableAt &ta : tables) {
      const int32_t l = book_bank(ixdiv, sc(), ta.link, ta.name, 0, 160, 3, s);
      for (int w = 1; w <= 160; ++w) Q(l + w) = (*ta.t)[static_cast<size_t>(s - 1)][static_cast<size_t>(w)];
    }
    book_bank(ixdiv, sc(), 12, "CJFW", 0, 160, 2, s);
  }
  // The chamber constants lead to the cumulative pulse shape, two levels down.
  book_bank(ixdiv, top(), 2, "CJLT", 2, 1, 2);
  book_bank(ixdiv, down(top(), 2), 1, "CJAS", 24, 1, 2);
  // Twelve words: the constant groups of the old layout only, so the
  // simulation's own pattern-recognition constants stay in force.
  book_bank(ixdiv, down(top(), 2), 2, "CJOC", 5, 12, 3);
  auto oc = [&] { return down(down(top(), 2), 2); };
  book_bank(ixdiv, oc(), 3, "CJQH", 1, 1, 2);
  book_bank(ixdiv, down(oc(), 3), 1, "CJQS", 1, 1, 2);
  const int32_t lv = book_bank(ixdiv, down(down(oc(), 3), 1), 1, "CJQV", 0, static_cast<int>(cal_.shape.size()), 3);
  for (size_t k = 0; k < cal_.shape.size(); ++k) Q(lv + 1 + static_cast<int>(k)) = cal_.shape[k];
  // Survey holder.
  book_bank(ixdiv, top(), 5, "CJSV", 3, 1, 2);
  book_bank(ixdiv, down(top(), 5), 1, "CJGE", 24, 15, 2);
}

}  // namespace rawsim
