// The z chambers: crossings of the trajectories with the effective planes
// of the sense wires (the drift field focuses the ionisation onto planes
// whose spacing depends on the drift distance), the pulses each crossing
// gives at both ends of its wire (drift along z, propagation along the
// wire, charge divided between the ends), the FADC samples of the channels
// that read two wires each, zero-suppressed into scanner hits in CZRA, the
// truth CZMC and the calibration the reconstruction needs to read it.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace rawsim {

namespace {

constexpr double kDeg = fortran::pi<double> / 180;
constexpr int kBins = 1024;
// Pulse shape: an error-function rise of width kRise (bins) up to its peak
// at kPeak, then an exponential fall of kFall bins.
constexpr double kRise = 0.8, kPeak = 1.6, kFall = 3.0;
// Bins recorded before and after a pulse, and the longest scanner hit.
constexpr int kBefore = 4, kAfter = 26, kMaxScanner = 32, kMaxHitsPerChannel = 10;

double shape(double u) {
  auto Phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
  if (u < kPeak) return Phi(u / kRise);
  return Phi(kPeak / kRise) * std::exp(-(u - kPeak) / kFall);
}

// The centroid of the positive rise over the seven differences around the
// steepest one, as the rise-centroid timing with unit weights finds it for
// a pulse at u = 0, averaged over the sampling phase.
double centroid_offset() {
  double sum = 0;
  const int nph = 50;
  for (int k = 0; k < nph; ++k) {
    const double ph = (k + 0.5) / nph;
    // Samples j at u = j - 10 + ph.
    std::array<double, 40> a{};
    for (int j = 0; j < 40; ++j) a[static_cast<size_t>(j)] = shape(j - 10 + ph);
    int ita = 0;
    double dmax = -1;
    for (int j = 0; j + 1 < 40; ++j)
      if (a[static_cast<size_t>(j + 1)] - a[static_cast<size_t>(j)] > dmax)
        dmax = a[static_cast<size_t>(j + 1)] - a[static_cast<size_t>(j)], ita = j;
    double s = 0, x = 0;
    for (int m = -3; m <= 3; ++m) {
      const int j = ita + m;
      const double d = a[static_cast<size_t>(j + 1)] - a[static_cast<size_t>(j)];
      if (d > 0) s += d, x += (j + 0.5) * d;
    }
    // Difference j lies between the samples at u = j - 10 + ph and one later.
    sum += x / s - 10 + ph;
  }
  return sum / nph;
}

int32_t &down(int32_t l, int k) { return LQ(l - k); }

// The recorded stretches of a channel: a few bins before each pulse to the
// end of its tail, cut into scanner hits of at most kMaxScanner samples,
// each piece continuing where the one before ended.
std::vector<std::pair<int, int>> scanner_hits(const std::vector<const CzHit *> &list) {
  std::vector<char> on(kBins, 0);
  for (const CzHit *h : list) {
    const int b0 = static_cast<int>(std::floor(std::min(h->t1, h->t2))) - kBefore;
    for (int b = std::max(0, b0); b < std::min(kBins, b0 + kBefore + kAfter); ++b) on[static_cast<size_t>(b)] = 1;
  }
  std::vector<std::pair<int, int>> out;
  for (int b = 0; b < kBins;) {
    if (!on[static_cast<size_t>(b)]) {
      ++b;
      continue;
    }
    int e = b;
    while (e < kBins && on[static_cast<size_t>(e)] && e - b < kMaxScanner) ++e;
    out.emplace_back(b, e - b);
    b = e;
  }
  return out;
}

// The link area holding the stand-alone calibration structure being written.
fortran::Common<3> RSCZLK;

}  // namespace

CzChamber::CzChamber(const CzConfig &c) : cfg_(c), dos_offset_(centroid_offset()) {}

void CzChamber::channel_of(int chamber, int cell, int wire, int &crate, int &channel, int &partner) {
  crate = (chamber + 1) / 2;
  const int half = (cell - 1) / 4;                     // cells 1-4 or 5-8
  const int set = 2 * ((chamber - 1) % 2) + half + 1;  // 1-4
  const int rel = (cell - 1) % 4;                      // 0-3 within the set
  int j = 0;
  if (rel < 2) {
    partner = 1;
    j = 6 * rel + wire;
  } else {
    partner = 2;
    // Cell 3 of the set: odd wires from the first six channels, even ones
    // from the second six; cell 4 the other way round.
    const bool odd = wire % 2 == 1;
    const bool first = (rel == 2) == odd;
    j = (first ? 0 : 6) + wire;
  }
  channel = 12 * (set - 1) + j;
}

int CzChamber::wire_of(int crate, int channel, int partner) {
  const int set = (channel - 1) / 12 + 1, j = (channel - 1) % 12 + 1;
  const int chamber = 2 * crate - 1 + (set - 1) / 2;
  const int base = ((set - 1) % 2) * 4 + 1;
  const int wire = (j - 1) % 6 + 1;
  int cell = 0;
  if (partner == 1) {
    cell = base + (j - 1) / 6;
  } else {
    const bool first = j <= 6, odd = wire % 2 == 1;
    cell = base + ((first == odd) ? 2 : 3);
  }
  return 100 * chamber + 10 * cell + wire;
}

double CzChamber::spacing_at(double d) {
  const double grid = 0, cath = 25, xano = 0.366, xmax = 0.418, rise = 1.4, slop = -0.00035, fall = 6.46,
               xmin = 0.374;
  const double B = std::exp(-(cath - grid) / rise);
  const double xt = (xmin - B * xano) / (1 - B);
  if (d < grid) return xano;
  if (d >= cath) return xmin;
  return xano + (1 - std::exp(-(d - grid) / rise)) *
                    (xt - xano + (d * slop + xmax - xt) * (1 - std::exp(-(cath - d) / fall)));
}

std::vector<CzHit> CzChamber::crossings(const Trajectory &tr) const {
  std::vector<CzHit> out;
  if (tr.seg.empty()) return out;
  const double len = tr.length(), ds = 0.5;
  const double x0 = 3.5 * cfg_.spacing + cfg_.radius;
  const double rlo = x0 - 2.5, rhi = (x0 + 2.5) / std::cos(8 * kDeg);
  // The chambers' rotations, once.
  static const std::array<std::array<double, 2>, kCzChambers + 1> rot = [] {
    std::array<std::array<double, 2>, kCzChambers + 1> r{};
    for (int k = 1; k <= kCzChambers; ++k) {
      const double phi = (k - 1) * 15 * kDeg;
      r[static_cast<size_t>(k)] = {std::cos(phi), std::sin(phi)};
    }
    return r;
  }();
  auto drs = [&](int k, const Vec3 &g, double &p1, double &p2) {
    const double c = rot[static_cast<size_t>(k)][0], s = rot[static_cast<size_t>(k)][1];
    p1 = c * g.x + s * g.y - x0;
    p2 = -s * g.x + c * g.y;
  };
  const int n = static_cast<int>(std::ceil(len / ds));
  // The end of the last step looked at is the start of the next; a point
  // at a radial distance D outside the chambers' band keeps the path out of
  // it for the next D of path length, whose steps are not looked at.
  Vec3 B = tr.at(0);
  double rb = std::hypot(B.x, B.y), before = -1;
  bool have = true;
  for (int i = 1; i <= n; ++i) {
    const double s0 = (i - 1) * ds, s1 = std::min(len, i * ds);
    if (s1 < before) {
      have = false;
      continue;
    }
    const Vec3 A = have ? B : tr.at(s0);
    const double ra = have ? rb : std::hypot(A.x, A.y);
    B = tr.at(s1), rb = std::hypot(B.x, B.y), have = true;
    if (const double away = std::max(rlo - rb, rb - rhi); away > 0) before = s1 + 0.999 * away - 1e-9;
    if (std::max(ra, rb) < rlo || std::min(ra, rb) > rhi) continue;
    double phi = std::atan2(B.y, B.x);
    if (phi < 0) phi += 2 * fortran::pi<double>;
    const int k = static_cast<int>(std::lround(phi / (15 * kDeg))) % kCzChambers + 1;
    for (int w = 1; w <= kCzWires; ++w) {
      // The plane at the effective spacing of the drift distance, found by
      // a few passes.
      double target = (w - 3.5) * cfg_.spacing, sc = -1;
      {
        const int cell = static_cast<int>(std::floor((A.z + kCzCells * cfg_.cell_half_z) / (2 * cfg_.cell_half_z))) + 1;
        target = (w - 3.5) * spacing_at(std::fabs(A.z - (2 * cell - 9) * cfg_.cell_half_z));
      }
      for (int pass = 0; pass < 4; ++pass) {
        double pa, pb, q;
        drs(k, A, pa, q);
        drs(k, B, pb, q);
        pa -= target, pb -= target;
        if (pa * pb > 0 || pa == pb) {
          sc = -1;
          break;
        }
        double lo, hi;
        halve(
            tr, s0, s1, pa, pb, 45, 0.0, 0.0,
            [&](double m) {
              double pm, qm;
              drs(k, tr.at(m), pm, qm);
              return pm - target;
            },
            lo, hi);
        sc = 0.5 * (lo + hi);
        const Vec3 X = tr.at(sc);
        const int cell = static_cast<int>(std::floor((X.z + kCzCells * cfg_.cell_half_z) / (2 * cfg_.cell_half_z))) + 1;
        if (cell < 1 || cell > kCzCells) {
          sc = -1;
          break;
        }
        const double z0 = (2 * cell - 9) * cfg_.cell_half_z;
        target = (w - 3.5) * spacing_at(std::fabs(X.z - z0));
      }
      if (sc < 0) continue;
      const Vec3 X = tr.at(sc);
      double p1, p2;
      drs(k, X, p1, p2);
      const int cell = static_cast<int>(std::floor((X.z + kCzCells * cfg_.cell_half_z) / (2 * cfg_.cell_half_z))) + 1;
      if (cell < 1 || cell > kCzCells || std::fabs(p2) > cfg_.half_length) continue;
      CzHit h;
      h.chamber = k;
      h.cell = cell;
      h.wire = w;
      h.particle = tr.particle;
      h.x = p1;
      h.y = p2;
      h.z = X.z - (2 * cell - 9) * cfg_.cell_half_z;
      h.g = X;
      h.path = sc;
      channel_of(k, cell, w, h.crate, h.channel, h.partner);
      out.push_back(h);
    }
  }
  std::sort(out.begin(), out.end(), [](const CzHit &a, const CzHit &b) { return a.path < b.path; });
  return out;
}

void CzChamber::simulate(const std::vector<Trajectory> &tracks, Counters &n) {
  hits_.clear();
  const double L = cfg_.half_length, L2 = cfg_.cd_length;
  for (const Trajectory &tr : tracks) {
    for (CzHit h : crossings(tr)) {
      // Three draws per crossing whatever happens to it.
      const double ue = samples::uniform(), ga = samples::gauss(), gz = samples::gauss();
      if (ue >= cfg_.efficiency) continue;
      h.zm = cfg_.smear ? h.z + cfg_.sigma_z * gz : h.z;
      const double a = cfg_.amplitude * (cfg_.smear ? std::exp(cfg_.amplitude_width * ga) : 1.0);
      h.a1 = a * (L2 - h.y) / (2 * L2);
      h.a2 = a * (L2 + h.y) / (2 * L2);
      const double t = cfg_.t0 + std::fabs(h.zm) / cfg_.drift_velocity;
      h.t1 = (t + (h.y + L) / cfg_.signal_speed) / cfg_.bin;
      h.t2 = (t + (L - h.y) / cfg_.signal_speed) / cfg_.bin;
      hits_.push_back(h);
    }
  }
  // Samples of the channels with pulses: pedestal, the pulses of both
  // wires added in the linear domain, noise, the FADC's response.
  samples_.assign(static_cast<size_t>(kCzCrates * 48), {});
  std::map<int, std::vector<const CzHit *>> by_channel;
  for (const CzHit &h : hits_) by_channel[(h.crate - 1) * 48 + h.channel - 1].push_back(&h);
  const double px = cfg_.pedestal, plin = cfg_.c1 * px / (1 - cfg_.c2 * px);
  for (auto &[key, list] : by_channel) {
    auto &ends = samples_[static_cast<size_t>(key)];
    for (int e = 0; e < 2; ++e) ends[static_cast<size_t>(e)].assign(kBins, 0);
    const auto pieces = scanner_hits(list);
    // The scanner keeps ten hits of a channel.
    if (pieces.size() > static_cast<size_t>(kMaxHitsPerChannel))
      n.dropped += static_cast<int>(pieces.size()) - kMaxHitsPerChannel;
    for (const auto &[first, ns] : pieces) {
      for (int b = first; b < first + ns; ++b) {
        // Two draws per bin of a recorded stretch.
        for (int e = 0; e < 2; ++e) {
          double lin = plin;
          for (const CzHit *h : list) lin += (e == 0 ? h->a1 : h->a2) * shape(b - (e == 0 ? h->t1 : h->t2));
          double x = lin / (cfg_.c1 + cfg_.c2 * lin);
          if (cfg_.smear) x += cfg_.noise * samples::gauss();
          int v = static_cast<int>(std::floor(x));
          if (v > 63) v = 63, ++n.saturated;
          ends[static_cast<size_t>(e)][static_cast<size_t>(b)] = static_cast<uint8_t>(std::max(0, v));
        }
      }
    }
  }
}

std::vector<int32_t> CzChamber::crate_words(int crate, int &nhits) const {
  std::vector<int32_t> out;
  nhits = 0;
  if (samples_.empty()) return out;
  std::map<int, std::vector<const CzHit *>> by_channel;
  for (const CzHit &h : hits_)
    if (h.crate == crate) by_channel[h.channel].push_back(&h);
  for (auto &[channel, list] : by_channel) {
    const auto &ends = samples_[static_cast<size_t>((crate - 1) * 48 + channel - 1)];
    if (ends[0].empty()) continue;
    int per_channel = 0;
    for (const auto &[b, nsamp] : scanner_hits(list)) {
      if (per_channel == kMaxHitsPerChannel) break;
      out.push_back(static_cast<int32_t>(static_cast<uint32_t>(identifier(channel)) | (static_cast<uint32_t>(b) << 8) |
                                         (static_cast<uint32_t>(nsamp) << 20)));
      for (int j = 0; j < nsamp; j += 2) {
        auto half = [&](int bin) {
          return static_cast<uint32_t>(ends[0][static_cast<size_t>(bin)] & 63u) |
                 (static_cast<uint32_t>(ends[1][static_cast<size_t>(bin)] & 63u) << 8);
        };
        uint32_t word = half(b + j) << 16;
        if (j + 1 < nsamp) word |= half(b + j + 1);
        out.push_back(static_cast<int32_t>(word));
      }
      ++nhits;
      ++per_channel;
    }
  }
  return out;
}

void CzChamber::book(int lda, int lchea) const {
  const int ixdiv = ixevent();
  if (lda > 0) {
    int32_t lra = 0, sup = lda;
    MZBOOK(ixdiv, lra, sup, -3, "CZRA", 5, 5, 25, 2, 0);
    IQ(lra + 3) = static_cast<int32_t>((32767u << 16) | 1u);
    int32_t lf = 0;
    sup = lra;
    MZBOOK(ixdiv, lf, sup, -1, "CZRF", kCzCrates, kCzCrates, 3 * kCzCrates, 2, 0);
    for (int c = 1; c <= kCzCrates; ++c) {
      int nh = 0;
      std::vector<int32_t> w = crate_words(c, nh);
      if (nh == 0) continue;
      lf = down(down(lda, 3), 1);
      IQ(lf + 3 * c - 1) = nh;
      int32_t lc = 0;
      sup = lf;
      MZBOOK(ixdiv, lc, sup, -c, "CZRC", 0, 0, static_cast<int>(w.size()), 2, 0);
      IQ(lc - 5) = c;
      for (size_t k = 0; k < w.size(); ++k) IQ(lc + 1 + static_cast<int>(k)) = w[k];
    }
  }
  if (lchea > 0) {
    static int32_t io = 0;
    if (io == 0) MZFORM("CZMC", "/3I 9F", io);
    int32_t l = 0, sup = lchea;
    MZBOOK(ixdiv, l, sup, -kCzTruthLink, "CZMC", 0, 0, kCzTruthWords * static_cast<int>(hits_.size()), io, 0);
    for (size_t k = 0; k < hits_.size(); ++k) {
      const CzHit &h = hits_[k];
      const int b = l + kCzTruthWords * static_cast<int>(k);
      IQ(b + 1) = h.code();
      IQ(b + 2) = h.particle;
      IQ(b + 3) = h.flags;
      const double v[9] = {h.x, h.y, h.z, h.g.x, h.g.y, h.g.z, h.t1, h.t2, h.a1 + h.a2};
      for (int j = 0; j < 9; ++j) Q(b + 4 + j) = static_cast<float>(v[j]);
    }
  }
}

int CzChamber::book_calibration(int32_t &lsup, int jb) const {
  const int ix = ixcons();
  auto ct = [&]() { return down(lsup, jb); };
  auto bank = [&](int32_t parent, int j, const char *name, int nl, int nd, int io) {
    int32_t l = 0, sup = parent;
    MZBOOK(ix, l, sup, -j, name, nl, nl, nd, io, 0);
    return l;
  };
  {
    int32_t l = 0;
    MZBOOK(ix, l, lsup, -jb, "CZCT", 5, 5, 50, 2, 0);
  }
  IQ(ct() + 10) = 12;
  IQ(ct() + 11) = 2;
  IQ(ct() + 12) = 4;
  const double L = cfg_.half_length;
  // CZCA: constants, chamber, cell and wire banks.
  {
    int32_t l = bank(ct(), 1, "CZCA", kCzChambers, 10, 3);
    Q(l + 1) = static_cast<float>(L);
    Q(l + 2) = static_cast<float>(cfg_.cd_length);
    Q(l + 4) = static_cast<float>(cfg_.signal_speed);
    Q(l + 5) = static_cast<float>(cfg_.drift_velocity);
    Q(l + 6) = static_cast<float>(cfg_.t0 + dos_offset_ * cfg_.bin);
    for (int k = 1; k <= kCzChambers; ++k) {
      int32_t lk = bank(down(ct(), 1), k, "CZCA", kCzCells, 5, 3);
      Q(lk + 2) = 1;  // exponential focusing form
      for (int c = 1; c <= kCzCells; ++c) {
        bank(down(down(ct(), 1), k), c, "CZCA", kCzWires, 3, 3);
        for (int w = 1; w <= kCzWires; ++w) {
          int32_t lw = bank(down(down(down(ct(), 1), k), c), w, "CZCA", 0, 15, 3);
          Q(lw + 4) = 1;
          Q(lw + 5) = 1;
        }
      }
    }
  }
  // CZGE: the cells where the nominal geometry puts them.
  {
    int32_t l = bank(ct(), 2, "CZGE", kCzChambers, 10, 3);
    Q(l + 2) = static_cast<float>(cfg_.spacing);
    for (int k = 1; k <= kCzChambers; ++k) {
      bank(down(ct(), 2), k, "CZGE", kCzCells, 1, 3);
      const double phi = (k - 1) * 15 * kDeg;
      for (int c = 1; c <= kCzCells; ++c) {
        int32_t lc = bank(down(down(ct(), 2), k), c, "CZGE", 0, 5, 3);
        Q(lc + 1) = static_cast<float>(3.5 * cfg_.spacing + cfg_.radius);
        Q(lc + 2) = 0;
        Q(lc + 3) = static_cast<float>((2 * c - 9) * cfg_.cell_half_z);
        Q(lc + 4) = static_cast<float>(std::cos(phi));
        Q(lc + 5) = static_cast<float>(std::sin(phi));
      }
    }
  }
  // CZMX: per crate the FADC identifiers and the two wire maps.
  {
    bank(ct(), 3, "CZMX", kCzCrates, 0, 2);
    for (int c = 1; c <= kCzCrates; ++c) {
      int32_t lc = bank(down(ct(), 3), c, "CZMX", 2, 48, 2);
      for (int ch = 1; ch <= 48; ++ch) IQ(lc + ch) = identifier(ch);
      for (int p = 1; p <= 2; ++p) {
        int32_t lm = bank(down(down(ct(), 3), c), p, "CZMX", 0, 48, 2);
        for (int ch = 1; ch <= 48; ++ch) IQ(lm + ch) = wire_of(c, ch, p);
      }
    }
  }
  // CZGO: the nominal geometry.
  {
    int32_t l = bank(ct(), 4, "CZGO", 0, 100, 3);
    Q(l + 2) = static_cast<float>(L);
    Q(l + 4) = static_cast<float>(3 * cfg_.spacing);
    Q(l + 5) = static_cast<float>(L);
    Q(l + 6) = static_cast<float>(cfg_.cell_half_z);
    Q(l + 9) = static_cast<float>(cfg_.radius);
    Q(l + 10) = static_cast<float>(cfg_.spacing);
  }
  // CZCF: bin width, pedestal, linearisation.
  {
    int32_t l = bank(ct(), 5, "CZCF", 0, 17, 3);
    const double px = cfg_.pedestal;
    Q(l + 1) = static_cast<float>(cfg_.bin);
    Q(l + 2) = static_cast<float>(cfg_.c1 * px / (1 - cfg_.c2 * px));
    Q(l + 3) = static_cast<float>(cfg_.c1);
    Q(l + 4) = static_cast<float>(cfg_.c2);
  }
  return ct();
}

void CzChamber::book_constants() const {
  if (RCLINK.I(lk::kDAC) <= 0) return;
  if (down(RCLINK.I(lk::kDAC), 3) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(RCLINK.I(lk::kDAC) - 3), " ");
  book_calibration(RCLINK.I(lk::kDAC), 3);
}

namespace {
bool g_rsczlk_declared = false;  // /RSCZLK/ a link area of the store
void forget_rsczlk() { g_rsczlk_declared = false; }
}  // namespace
XTAVO_JOB_RESET(forget_rsczlk, kProcessor)

bool CzChamber::write_calibration(const std::string &path, int lun, std::string &msg) const {
  const int ixs = GCBANK.I(gcbank::IXSTOR), ix = ixcons();
  if (!g_rsczlk_declared) {
    RSCZLK.clear();  // links of an earlier job's store
    MZLINK(ixs, "/RSCZLK/", RSCZLK.I(1), RSCZLK.I(2), RSCZLK.I(3));
    g_rsczlk_declared = true;
  }
  MZBOOK(ix, RSCZLK.I(1), RSCZLK.I(1), 1, "CZFZ", 3, 3, 1, 2, 0);
  {
    int32_t l = 0, sup = RSCZLK.I(1);
    MZBOOK(ix, l, sup, -3, "DAC ", 23, 23, 23, 2, 0);
  }
  RSCZLK.I(2) = down(RSCZLK.I(1), 3);
  book_calibration(RSCZLK.I(2), 3);
  RSCZLK.I(2) = 0;
  fortran::OpenSpec out;
  out.file = path;
  out.status = fortran::FileStatus::New;
  out.form = fortran::FileForm::Unformatted;
  out.access = fortran::FileAccess::Stream;
  bool ok = fortran::uopen(lun, out) == fortran::kIoOk;
  if (ok) {
    FZFILE(lun, 900, "XO");
    ok = IQUEST(1) == 0;
    if (ok) {
      FZOUT(lun, ix, RSCZLK.I(1), 1, " ", 0, 0, nullptr);
      ok = IQUEST(1) == 0;
      FZENDO(lun, "TX");
    }
    fortran::uclose(lun);
  }
  MZDROP(ixs, RSCZLK.I(1), " ");
  RSCZLK.I(1) = 0;
  if (!ok) msg = "cannot write the z-chamber calibration file " + path;
  return ok;
}

}  // namespace rawsim
