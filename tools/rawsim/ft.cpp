/*
 * Turns the directions of charged tracks into digitised drift-chamber samples and stores them as
 * raw banks. A track gives up to two crossings, a crossing up to four wire hits, and the hits'
 * pulses add up in sample arrays per module, which are cut into runs and kept as one list of
 * 16-bit values per side. Booking only packs the lists of the last simulated event, so simulation
 * has to come first; without it the banks hold an empty pointer list.
 */
#include "tools/rawsim/ft.hpp"

#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace rawsim::ft {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWireZ[4] = {-1.05, -0.25, 0.25, 1.05};
constexpr double kStagger[4] = {0.1, 0.1, -0.1, -0.1};
constexpr double kLinearity = 0.75;
// Chamber of the inner layer in quadrant q (1-4) of each side.
constexpr int kInner[2][4] = {{4, 1, 2, 3}, {1, 4, 3, 2}};
// Chamber of each group of four modules.
constexpr int kModuleChamber[8] = {4, 8, 3, 7, 1, 5, 2, 6};

// Modules count from 1, four to a chamber in table order: chamber 1 is entry g = 4, so its wire 2
// is module 18.
int module_of(int c, int w) {
  for (int g = 0; g < 8; ++g)
    if (kModuleChamber[g] == c) return 4 * g + w;
  return 0;
}
// The 8-bit value that relinearises to y.
int raw_wire(double y) {
  // Large signals are compressed: the default pedestal of 6 becomes 5.61 and is stored as 5, while
  // 126 becomes 50.9 and is stored as 50. From about 241 linear counts on the result stays at 63.
  const double u = y / (1 + kLinearity * y / 64);
  return static_cast<int>(std::clamp(std::lround(u - 0.5), 0L, 63L));
}
int raw_pad(double y) { return static_cast<int>(std::clamp(std::lround(y), 0L, 63L)); }

int32_t book(int sup, int j, const char* name, int nl, int nd) {
  int32_t l = 0, s = sup;
  MZBOOK(QVBANK.I(qvbank::kEvent), l, s, -j, name, nl, nl, nd, 2, 0);
  return l;
}
// The bank at link j of sup, booked when missing.
int32_t at_link(int sup, int j, const char* name, int nl, int nd) {
  if (const int l = zebra::bank::down(sup, j)) return l;
  return book(sup, j, name, nl, nd);
}

}  // namespace

Simulator::Simulator(const Config& c) : c_(c), rng_(c.seed) {}

std::vector<Crossing> Simulator::line(int side, double theta, double phi) const {
  std::vector<Crossing> out;
  double f = std::fmod(phi, 360.0);
  if (f < 0) f += 360.0;
  // A tiny negative azimuth plus 360 can round to exactly 360; the min keeps that in quadrant 4.
  const int q = std::min(3, static_cast<int>(f / 90.0)) + 1;
  for (int layer = 0; layer < 2; ++layer) {
    const double z = layer == 0 ? c_.z_inner : c_.z_outer, r = z * std::tan(theta);
    if (r < c_.r_min || r > c_.r_max) continue;
    Crossing x;
    x.side = side, x.chamber = kInner[side - 1][q - 1] + 4 * layer;
    x.x = r - c_.r_wires, x.slope = std::tan(theta);
    // Runs from -1 to 1 across the quadrant: azimuth 100 on side 1 is quadrant 2, chambers 1 and
    // 5, with (100 - 90 - 45) / 45 = -0.78.
    x.along = (f - 90.0 * (q - 1) - 45.0) / 45.0;
    out.push_back(x);
  }
  return out;
}

void Simulator::simulate(const std::vector<Crossing>& cs) {
  crossings_ = cs;
  hits_.clear();
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> flat(0.0, 1.0);
  // Linear signals of the modules with hits, per side: A, B, pad.
  struct Module {
    std::array<std::array<double, 257>, 3> v{};
    std::vector<int> onsets;
  };
  std::array<std::array<Module, 33>, 2> mods{};
  for (size_t k = 0; k < cs.size(); ++k) {
    const Crossing& x = cs[k];
    if (x.side < 1 || x.side > 2 || x.chamber < 1 || x.chamber > 8) continue;
    const double q = c_.charge * std::max(0.2, 1 + c_.spread * gauss(rng_));
    for (int w = 1; w <= 4; ++w) {
      if (flat(rng_) >= c_.efficiency) continue;
      const double d = std::fabs(x.x + x.slope * kWireZ[w - 1] - kStagger[w - 1]);
      const double t = c_.t0 + 1000.0 * d / c_.velocity + c_.jitter * gauss(rng_);
      // The limit of 4600 ns puts the last possible onset at sample 230, so the 22 samples read
      // after it still end within the 256.
      if (t < 0 || t > 20.0 * 230) continue;
      hits_.push_back({x.side, x.chamber, w, d, t, static_cast<int>(k)});
      Module& m = mods[x.side - 1][module_of(x.chamber, w)];
      // The pulse over 1.2 us, where it has fallen below 2 % of its top.
      const int j0 = static_cast<int>(std::ceil(t / 20.0));
      for (int j = std::max(1, j0); j <= std::min(256, j0 + 60); ++j) {
        const double u = 20.0 * j - t;
        if (u < 0) continue;
        const double s = q * (1 - std::exp(-u / c_.rise)) * std::exp(-u / c_.decay);
        // A and B sum to s wherever the track passes, so only their balance carries the position;
        // the pad term below is signed and swings about its pedestal.
        m.v[0][j] += s * (1 + x.along) / 2, m.v[1][j] += s * (1 - x.along) / 2;
        m.v[2][j] += s * c_.pad_share * x.along;
      }
      m.onsets.push_back(j0);
    }
  }
  for (int s = 0; s < 2; ++s) {
    std::vector<int>& v = values_[s];
    v.assign({1, 0, 0, 0});
    std::vector<int> data;
    for (int m = 1; m <= 32; ++m) {
      Module& md = mods[s][m];
      if (md.onsets.empty()) continue;
      // Runs around each pulse, merged where they touch.
      std::sort(md.onsets.begin(), md.onsets.end());
      std::vector<std::array<int, 2>> runs;
      for (int j0 : md.onsets) {
        // An onset at sample 39 gives the run 36 to 61; a second at 65 would start at 62 and so
        // extends it to 87. Only the last run is compared, which is why the onsets must be sorted.
        const int a = std::max(1, j0 - 3), b = std::min(256, j0 + 22);
        if (!runs.empty() && a <= runs.back()[1] + 1)
          runs.back()[1] = std::max(runs.back()[1], b);
        else
          runs.push_back({a, b});
      }
      const int c = kModuleChamber[(m - 1) / 4];
      const bool low_pad = c == 1 || c == 4 || c == 5 || c == 8;
      for (const auto& r : runs) {
        // Zero-based first and last address, 256 to a module: the run 36 to 61 of module 17 gives
        // 4131 and 4156.
        v.push_back(256 * (m - 1) + r[0] - 1);
        v.push_back(256 * (m - 1) + r[1] - 1);
        for (int j = r[0]; j <= r[1]; ++j) {
          const int a = raw_wire(c_.wire_pedestal + md.v[0][j] + c_.noise * gauss(rng_));
          const int b = raw_wire(c_.wire_pedestal + md.v[1][j] + c_.noise * gauss(rng_));
          data.push_back(b << 8 | a);
        }
        for (int j = r[0]; j <= r[1]; ++j) {
          const int p = raw_pad(c_.pad_pedestal + md.v[2][j] + c_.noise * gauss(rng_));
          data.push_back(low_pad ? p : p << 8);
        }
      }
    }
    // Closes the pointer list, well above the largest address of 8191. The samples waited in data
    // because they follow all the pointers.
    v.push_back(65535);
    v.insert(v.end(), data.begin(), data.end());
  }
}

std::vector<int32_t> Simulator::dl300(int s) const {
  std::vector<int> v = values_[s - 1];
  if (v.empty()) v = {1, 0, 0, 0, 65535};
  if (v.size() % 2) v.push_back(0);
  std::vector<int32_t> w(v.size() / 2);
  // The first value of a pair takes the upper half: a side without hits becomes 0x00010000, 0,
  // 0xFFFF0000.
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = static_cast<int32_t>(static_cast<uint32_t>(v[2 * i]) << 16 | static_cast<uint32_t>(v[2 * i + 1] & 0xFFFF));
  return w;
}

void Simulator::book_raw(int event) const {
  const int32_t rev = RCLINK.I(lk::kREV);
  int32_t da = rev > 0 && IQ(rev - 2) >= 3 ? LQ(rev - 3) : 0;
  if (da <= 0) da = book(rev, 3, "DA  ", 23, 0);
  RCLINK.I(lk::kDA) = da;
  const int32_t fdra = at_link(da, 14, "FDRA", 4, 0);
  static const char* const kHead[2] = {"FDHR", "FDHL"}, *const kSide[2] = {"FDRR", "FDRL"}, *const kFt[2] = {"FTRR", "FTRL"};
  for (int s = 1; s <= 2; ++s) {
    int32_t head = zebra::bank::down(fdra, s);
    if (!head) {
      head = book(fdra, s, kHead[s - 1], 2, 6);
      // Written only into a fresh header, so one already booked below FDRA keeps its event number.
      IQ(head + 5) = event, IQ(head + 6) = event;
    }
    const int32_t side = at_link(head, 1, kSide[s - 1], 8, 0);
    const int32_t ft = book(side, 3, kFt[s - 1], 1, 0);
    const std::vector<int32_t> w = dl300(s);
    const int32_t dl = book(ft, 1, "DL30", 0, static_cast<int>(w.size()));
    for (size_t i = 0; i < w.size(); ++i) IQ(dl + 1 + static_cast<int>(i)) = w[i];
  }
}

void FtChamber::simulate(const std::vector<Trajectory>& tracks, Counters&) {
  std::vector<Crossing> cs;
  for (const Trajectory& t : tracks) {
    if (t.q == 0 || t.seg.empty()) continue;
    // Only the first direction counts: line() starts at the origin, so neither the track's own
    // starting point nor its later bending enters.
    const Vec3 d = t.seg.front().t;
    const double rho = std::hypot(d.x, d.y);
    if (d.z == 0) continue;
    const int side = d.z > 0 ? 1 : 2;
    const double theta = std::atan2(rho, std::fabs(d.z)), phi = std::atan2(d.y, d.x) * 180.0 / kPi;
    for (const Crossing& x : sim_.line(side, theta, phi)) cs.push_back(x);
  }
  sim_.simulate(cs);
}

void FtChamber::book(int, int) const { sim_.book_raw(1); }

}  // namespace rawsim::ft
