// The end-cap lead-glass simulation (see ee.hpp).
#include "tools/rawsim/ee.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "framework/blocks.hpp"
#include "tools/rawsim/eb.hpp"
#include "tools/rawsim/hshower.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/zebra.hpp"

namespace rawsim {

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kPitch = 9.4;      // cm
constexpr double kX0 = 2.5;         // cm, lead glass
constexpr double kMoliere = 3.6;    // cm
constexpr double kNearFace = 237.5; // cm, the blocks next to the beam pipe
constexpr double kFaceMin = 217.0, kFaceMax = 253.0;
constexpr double kOuterGlass = 38.0; // cm along z, the outer blocks' glass
constexpr double kWall = 190.0;      // cm, the end cap's outer wall
constexpr double kBarrelFace = 245.5; // cm, the barrel blocks' faces

// The quadrant's rows p = 1..20 (index p - 1): first and last column, the
// last column of each kind of block (0: none), and by column q = 1..20 the
// last row holding it.
constexpr int kFirst[20] = {6, 6, 6, 5, 4, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int kLast[20] = {19, 19, 19, 19, 19, 19, 18, 18, 18, 17, 17, 16, 15, 14, 14, 12, 11, 10, 8, 5};
constexpr int kLim[8][20] = {
    {0, 0, 0, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {6, 6, 6, 6, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {10, 9, 9, 9, 9, 8, 7, 6, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {11, 11, 11, 11, 11, 10, 10, 9, 8, 7, 6, 4, 0, 0, 0, 0, 0, 0, 0, 0},
    {17, 17, 17, 17, 17, 17, 16, 16, 16, 15, 14, 14, 13, 12, 11, 9, 8, 5, 0, 0},
    {18, 18, 18, 18, 18, 18, 17, 17, 17, 16, 16, 15, 14, 13, 12, 11, 10, 8, 5, 0},
    {19, 19, 19, 19, 19, 0, 18, 18, 0, 17, 0, 16, 15, 14, 13, 12, 11, 9, 7, 4},
    {0, 0, 0, 0, 0, 19, 0, 0, 18, 0, 17, 0, 0, 0, 14, 0, 0, 10, 8, 5}};
constexpr int kLastRow[20] = {20, 20, 20, 20, 20, 19, 19, 19, 18, 18, 17, 16, 15, 15, 13, 12, 11, 9, 6, 0};
// Front faces moved back at the wall's edge (mm): by row for the outermost
// block and the one inside it, by column likewise.
constexpr int kRowShift[20][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 0}, {50, 0}, {0, 0}, {0, 0}, {60, 10}, {0, 0},
                                  {60, 30}, {30, 0}, {0, 0}, {0, 0}, {90, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
constexpr int kColumnShift[20][2] = {{0, 0}, {0, 0}, {0, 0}, {10, 0}, {50, 0}, {0, 0}, {0, 0}, {60, 10}, {0, 0}, {60, 30},
                                     {30, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
constexpr double kTan18 = 0.32491973;

// The quadrant row and column of grid cell (row a, column b); false on the
// axis.
bool quadrant(int a, int b, int &p, int &q) {
  if (a >= 20 && b >= 21) p = a - 19, q = b - 20;
  else if (a >= 21 && b <= 20) p = 21 - b, q = a - 20;
  else if (a <= 20 && b <= 19) p = 21 - a, q = 20 - b;
  else if (a <= 19 && b >= 20) p = b - 19, q = 20 - a;
  else return false;
  return true;
}

// The front face of quadrant block (p, q), mm: blocks near the beam at
// 2375, the next ring at 2170 (two at 2220), the rest on cones of 18
// degrees raised to the next centimetre, the wall's edge moved back.
int quadrant_face(int p, int q) {
  const double X = 94.0 * q, Y = 94.0 * (p - 1);
  const auto lim = [p](int k) { return kLim[k][p - 1]; };
  double z = 0;
  bool cone = true;
  if (q <= lim(0) || q <= lim(1)) z = 2375, cone = false;
  else if (q <= lim(2)) z = (p == 3 && q == 7) || (p == 8 && q == 2) ? 2220 : 2170, cone = false;
  else if (q <= lim(5)) z = 1848 + kTan18 * std::hypot(X + 46, Y + 46);
  else if (q <= lim(6)) {
    const double a = std::atan((Y + 46) / (X + 46)) * 180 / 3.14159;
    z = 1848 + kTan18 * (a < 45 ? std::hypot(X - 36, Y + 46) : std::hypot(X + 46, Y - 36));
  } else z = 1848 + kTan18 * std::hypot(X - 36, Y - 36);
  int zi = cone ? 10 * static_cast<int>((z + 10) * 0.1) : static_cast<int>(z);
  if (p > 15) {
    const int j = kLastRow[q - 1] - p + 1;
    if (j >= 1 && j <= 2) zi += kColumnShift[q - 1][j - 1];
  } else {
    const int j = kLast[p - 1] - q + 1;
    if (j >= 1 && j <= 2) zi += kRowShift[p - 1][j - 1];
  }
  return zi;
}

}  // namespace

int ee_block(int e, double x, double y) {
  const int b = 20 + static_cast<int>(std::lround(x / kPitch)), a = 20 + static_cast<int>(std::lround(y / kPitch));
  if (a < 1 || a > 39 || b < 1 || b > 39) return 0;
  int p = 0, q = 0;
  if (!quadrant(a, b, p, q) || q < kFirst[p - 1] || q > kLast[p - 1]) return 0;
  return 10000 * e + 100 * a + b;
}

double ee_face(double x, double y) {
  if (const int code = ee_block(2, x, y); code != 0) {
    int p = 0, q = 0;
    quadrant(code % 10000 / 100, code % 100, p, q);
    return quadrant_face(p, q) / 10.0;
  }
  // Beside the blocks: the cone of the faces through the outer corner.
  if (std::hypot(x, y) < 62.0) return kNearFace;
  return std::clamp(184.8 + kTan18 * std::hypot(std::fabs(x) + 4.6, std::fabs(y) + 4.6), kFaceMin, kFaceMax);
}

double ee_front(const EeConfig &c, double theta) {
  const double cos_th = std::fabs(std::cos(theta));
  if (cos_th <= 0) return 0.0;
  const double deg = std::min(theta, kPi - theta) * 180 / kPi;
  const auto &t = c.extra;
  double extra = deg <= t.front()[0] ? t.front()[1] : t.back()[1];
  for (size_t k = 1; k < t.size(); ++k)
    if (deg > t[k - 1][0] && deg <= t[k][0])
      extra = t[k - 1][1] + (deg - t[k - 1][0]) * (t[k][1] - t[k - 1][1]) / (t[k][0] - t[k - 1][0]);
  return c.x0 / cos_th + extra;
}

int ee_entry(const samples::Particle &p, const std::array<double, 3> &vertex, double &x, double &y, double &phi_dir) {
  const double pt = p.p.pt(), pz = p.p.pz;
  x = y = 0, phi_dir = std::atan2(p.p.py, p.p.px);
  if (pz == 0) return 0;
  const int cap = pz > 0 ? 2 : 1, a = std::abs(p.pid);
  const double sign = pz > 0 ? 1 : -1, phi0 = phi_dir;
  // A line that has gone sideways more than twice the wall's radius by the
  // faces meets the barrel first (a curling electron's chord would wrap
  // round): it is left beyond the wall.
  if (const double reach = (kNearFace - sign * vertex[2]) * pt / std::fabs(pz); reach > 2 * kWall) {
    x = vertex[0] + reach * std::cos(phi0), y = vertex[1] + reach * std::sin(phi0);
    return 0;
  }
  // The track at |z| = z: its position and its direction's azimuth.
  auto at = [&](double z) {
    const double st = std::max(0.0, (z - sign * vertex[2])) * pt / std::fabs(pz);   // transverse path
    double chord = st, phi_pos = phi0;
    phi_dir = phi0;
    if (a == 11 && p.q != 0 && pt > 0) {
      const double radius = pt / (samples::kFieldConstant * 2 * samples::kField), alpha = st / radius;
      chord = 2 * radius * std::fabs(std::sin(alpha / 2));
      phi_pos = phi0 - p.q * alpha / 2, phi_dir = phi0 - p.q * alpha;
    }
    x = vertex[0] + chord * std::cos(phi_pos), y = vertex[1] + chord * std::sin(phi_pos);
  };
  // Walk along z to the first point inside a block's glass: through a
  // block's front face, or through its side where a neighbour's face
  // stands further back. A line coming out of the beam hole or from
  // beyond the wall is taken where it meets the faces' plane.
  constexpr double kStep = 0.25;
  int last = 0;
  for (double z = kFaceMin - kStep; z <= kFaceMax + kStep; z += kStep) {
    at(z);
    const int code = ee_block(cap, x, y);
    if (code != 0 && z >= ee_face(x, y)) {
      if (last == 0) break;
      if (code == last) at(ee_face(x, y));   // through the face
      return code;
    }
    last = code;
  }
  double zf = kNearFace;
  for (int it = 0; it < 3; ++it) at(zf), zf = ee_face(x, y);
  return ee_block(cap, x, y);
}

double ee_handover(const EeConfig &c, const samples::Particle &p, const std::array<double, 3> &vertex) {
  const double pt = p.p.pt(), ptot = p.p.p();
  if (!c.shared || p.p.pz == 0 || pt <= 0 || ptot <= 0) return -1;
  double x = 0, y = 0, phi_dir = 0;
  ee_entry(p, vertex, x, y, phi_dir);
  if (std::hypot(x, y) > kWall) return -1;   // beside the wall
  // The barrel block the line reaches: none beyond the barrel's end.
  const double zb = vertex[2] + kBarrelFace * p.p.pz / pt;
  if (eb_blocks().block(std::atan2(kBarrelFace, zb), phi_dir) == 0) return -1;
  // The last point of the axis in the glass: within the outer blocks'
  // length, the axis leaves through the side.
  const int cap = p.p.pz > 0 ? 2 : 1;
  const double ux = pt / ptot * std::cos(phi_dir), uy = pt / ptot * std::sin(phi_dir), uz = std::fabs(p.p.pz) / ptot;
  constexpr double kStep = 0.25;
  double last = 0;
  for (double s = 0; s * uz <= kOuterGlass; s += kStep)
    if (ee_block(cap, x + s * ux, y + s * uy) != 0) last = s + kStep;
  return last;
}

namespace {

struct EeParticle {
  int pid = 0, index = 0;
  double e = 0, theta = 0, phi = 0, x = 0, y = 0, visible = 0;
};

class EeChamber : public Chamber {
 public:
  explicit EeChamber(const EeConfig &c) : cfg_(c) {
    if (c.readout.on) consts_ = ee_constants(c.readout);
  }
  const char *name() const override { return "EE"; }
  int stage() const override { return 7; }
  void see_event(const samples::Event &ev) override { event_ = ev; }
  void simulate(const std::vector<Trajectory> &, Counters &) override;
  void book(int lda, int lchea) const override;
  void book_constants() const override {
    if (cfg_.readout.on) ee_book_constants(consts_);
    else ee_book_simulation_factors();
  }

 private:
  // The raw words of both end caps from the deposits.
  void read_out(Counters &n);
  // The hadrons' showers and the muons' ionisation in the glass, into the blocks.
  void hadrons(const std::vector<Trajectory> &tracks);
  EeConfig cfg_;
  EeConstants consts_;
  std::array<std::vector<int32_t>, 2> raw_;
  std::array<std::vector<std::pair<int32_t, int32_t>>, 2> online_;   // address, MeV
  samples::Event event_;
  std::vector<EeParticle> particles_;
  std::map<int, double> deposit_;  // code -> MeV
};

void EeChamber::read_out(Counters &n) {
  const EeReadout &r = cfg_.readout;
  const double light = ee_temperature_factor(consts_, r.temperature);
  for (int e = 1; e <= 2; ++e) {
    const EeEndCap &cap = consts_.cap[static_cast<size_t>(e - 1)];
    std::vector<double> pc(kEeRawWords, 0.0);   // charge by raw word
    std::vector<int> channel_of(kEeBlocks + 1, 0);
    for (int i = 0; i < kEeChannels; ++i)
      if (const int k = cap.index[static_cast<size_t>(i)]; k > 0) channel_of[static_cast<size_t>(k)] = i;
    for (auto [code, mev] : deposit_) {
      if (code / 10000 != e) continue;
      const int k = cap.channel_index(code);
      if (k == 0 || cap.status[static_cast<size_t>(k - 1)] != 0) continue;
      const double d = cap.dee[k <= kEeBlocks / 2 ? 0 : 1];
      pc[static_cast<size_t>(channel_of[static_cast<size_t>(k)])] +=
          mev / 1000.0 * cap.coef[static_cast<size_t>(k - 1)] / d * light;
    }
    if (r.experiment > 1) {
      // The online system: blocks above its threshold, their energies with
      // its coefficients, in ascending address.
      auto &o = online_[static_cast<size_t>(e - 1)];
      o.clear();
      for (int i = 0; i < kEeChannels; ++i) {
        const int k = cap.index[static_cast<size_t>(i)];
        if (k == 0) continue;
        const double fc = 1000.0 * (pc[static_cast<size_t>(i)] +
                                    (r.noise > 0 ? r.noise * samples::gauss() / cap.slpc[static_cast<size_t>(i)] : 0.0));
        if (fc <= kEeOnlineThreshold) continue;
        const int code = cap.code[static_cast<size_t>(k - 1)];
        o.emplace_back(code % 10000, static_cast<int32_t>(fc / cap.coef_online[static_cast<size_t>(k - 1)] + 0.5));
      }
      std::sort(o.begin(), o.end());
      continue;
    }
    std::vector<int32_t> &w = raw_[static_cast<size_t>(e - 1)];
    w.assign(kEeRawWords, 0);
    auto adc = [&](double ped, double slope, double q) {
      const double v = ped + slope * q + (r.noise > 0 ? r.noise * samples::gauss() : 0.0);
      if (v >= 4095.0) ++n.saturated;
      return static_cast<int32_t>(std::clamp(std::lround(v), 0L, 4095L));
    };
    for (int i = 0; i < kEeRawWords; ++i) {
      const size_t u = static_cast<size_t>(i);
      w[u] = adc(cap.pedc[u], cap.slpc[u], pc[u]) | adc(cap.pedf[u], cap.slpf[u], pc[u]) << 16;
    }
  }
}

void EeChamber::simulate(const std::vector<Trajectory> &tracks, Counters &n) {
  particles_.clear();
  deposit_.clear();
  for (size_t i = 0; i < event_.tree.size(); ++i) {
    const samples::Particle &p = event_.tree[i];
    const int a = std::abs(p.pid);
    if (!p.stable || (a != 11 && a != 22)) continue;
    const double pt = p.p.pt(), pz = p.p.pz, e = p.p.e;
    if (pz == 0 || e <= 0) continue;
    const int cap = pz > 0 ? 2 : 1;
    double x = 0, y = 0, phi_dir = 0;
    if (ee_entry(p, event_.vertex, x, y, phi_dir) == 0 && std::hypot(x, y) > kWall) continue;   // into the barrel
    EeParticle t;
    t.pid = p.pid, t.index = static_cast<int>(i) + 1, t.e = e, t.x = x, t.y = y;
    t.theta = std::atan2(pt, pz), t.phi = fold(phi_dir);
    const double sin_th = std::sin(t.theta), cos_th = std::fabs(std::cos(t.theta));
    const double ux = sin_th * std::cos(phi_dir), uy = sin_th * std::sin(phi_dir), uz = cos_th;
    const double vx = -std::sin(phi_dir), vy = std::cos(phi_dir), vz = 0;
    const double wx = uy * vz - uz * vy, wy = uz * vx - ux * vz;
    // Visible energy: the glass's response, less the part of the shower the
    // material in front holds at this angle.
    const double front = ee_front(cfg_, t.theta);
    double sa = 0;
    const double vis = cfg_.response * shower_visible(e, a == 22, front, cfg_.x0, glass_visible_90(e), cfg_.smear, sa);
    const double handover = ee_handover(cfg_, p, event_.vertex);   // the barrel holds the rest
    const int np = std::max(1, cfg_.points);
    double seen = 0;
    for (int k = 0; k < np; ++k) {
      const double depth = shower_depth(p, front, sa, handover >= 0);
      if (handover >= 0 && depth >= handover) continue;
      const bool core = samples::uniform() < 0.85;
      const double rl = (core ? 0.25 : 1.2) * kMoliere * gamma_deviate(2.0), ang = 2 * kPi * samples::uniform();
      const double px = x + depth * ux + rl * (std::cos(ang) * vx + std::sin(ang) * wx);
      const double py = y + depth * uy + rl * (std::cos(ang) * vy + std::sin(ang) * wy);
      const int code = ee_block(cap, px, py);
      if (code == 0) continue;
      deposit_[code] += 1000.0 * vis / np;
      seen += vis / np;
    }
    t.visible = seen;
    particles_.push_back(t);
  }
  hadrons(tracks);
  if (cfg_.readout.on) read_out(n);
}

void EeChamber::hadrons(const std::vector<Trajectory> &tracks) {
  hs::glass_signal(event_, tracks, hs::Medium::EndcapGlass, cfg_.smear, [&](const hs::Point &p, double vis) {
    if (const int code = ee_block(p.x.z > 0 ? 2 : 1, p.x.x, p.x.y); code != 0) deposit_[code] += 1000.0 * cfg_.response * vis;
  });
}

void EeChamber::book(int lda, int lchea) const {
  if (cfg_.readout.on && lda > 0 && IQ(lda - 2) >= 8) {
    // Raw ADC words only (processing level 0), or the online block list
    // with its energies (level 2); the probe temperatures.
    for (int cap = 2; cap >= 1; --cap) {
      int32_t l = 0, sup = lda;
      MZBOOK(ixevent(), l, sup, -8, "EERA", 8, 8, 25, 2, 0);
      IQ(l + 1) = 100, IQ(l + 2) = cap, IQ(l + 10) = 0;
      if (cfg_.readout.experiment > 1) {
        const auto &o = online_[static_cast<size_t>(cap - 1)];
        const int n = static_cast<int>(o.size());
        IQ(l + 10) = 2, IQ(l + 12) = n, IQ(l + 15) = kEeOnlineThreshold;
        IQ(l + 21) = consts_.ped_set, IQ(l + 22) = consts_.adc_set, IQ(l + 23) = consts_.online_set;
        int32_t lb = 0, sb = l;
        MZBOOK(ixevent(), lb, sb, -1, "EERB", 0, 0, n, 2, 0);
        for (int k = 0; k < n; ++k) IQ(lb + 1 + k) = o[static_cast<size_t>(k)].first;
        int32_t le = 0, se = LQ(RCLINK.I(lk::kDA) - 8);
        MZBOOK(ixevent(), le, se, -3, "EERE", 1, 1, n, 2, 0);
        for (int k = 0; k < n; ++k) IQ(le + 1 + k) = o[static_cast<size_t>(k)].second;
      } else {
        const std::vector<int32_t> &w = raw_[static_cast<size_t>(cap - 1)];
        int32_t ld = 0, sd = l;
        MZBOOK(ixevent(), ld, sd, -6, "EERD", 0, 0, kEeRawWords, 2, 0);
        for (int i = 0; i < kEeRawWords; ++i) IQ(ld + 1 + i) = w[static_cast<size_t>(i)];
      }
      int32_t lx = 0, sx = LQ(RCLINK.I(lk::kDA) - 8);
      MZBOOK(ixevent(), lx, sx, -7, "EEEX", 0, 0, 20, 3, 0);
      for (int j = 1; j <= 12; ++j)
        Q(lx + 2 + j) = static_cast<float>(cfg_.readout.temperature + (j <= 6 ? -0.3 : 0.3));
      lda = RCLINK.I(lk::kDA);
    }
  } else if (lda > 0 && IQ(lda - 2) >= 8) {
    for (int cap = 2; cap >= 1; --cap) {
      std::vector<int32_t> codes, mev;
      for (auto [code, m] : deposit_)
        if (code / 10000 == cap && std::lround(m) > 0)
          codes.push_back(code % 10000), mev.push_back(static_cast<int32_t>(std::lround(m)));
      int32_t l = 0, sup = lda;
      MZBOOK(ixevent(), l, sup, -8, "EERA", 8, 8, 25, 2, 0);
      IQ(l + 1) = 100, IQ(l + 2) = cap, IQ(l + 10) = 2, IQ(l + 12) = static_cast<int>(codes.size());
      const int n = static_cast<int>(codes.size());
      int32_t lb = 0, lr = 0, sb = l;
      MZBOOK(ixevent(), lb, sb, -1, "EERB", 0, 0, n, 2, 0);
      for (int k = 0; k < n; ++k) IQ(lb + 1 + k) = codes[k];
      sb = LQ(RCLINK.I(lk::kDA) - 8);
      MZBOOK(ixevent(), lr, sb, -3, "EERE", 1, 1, n, 2, 0);
      for (int k = 0; k < n; ++k) IQ(lr + 1 + k) = mev[k];
      int32_t le = 0, se = lr;
      MZBOOK(ixevent(), le, se, -1, "EERR", 0, 0, n, 2, 0);
      lda = RCLINK.I(lk::kDA);
    }
  }
  if (lchea <= 0 || IQ(lchea - 2) < kEeBlockListLink) return;
  // The true block list: count, then code, GeV and 0 per block.
  int32_t lt = 0, st = lchea;
  MZBOOK(ixevent(), lt, st, -kEeBlockListLink, "EETB", 0, 0, 1 + 3 * static_cast<int>(deposit_.size()), 3, 0);
  Q(lt + 1) = static_cast<float>(deposit_.size());
  int t = lt + 2;
  for (auto [code, mev] : deposit_) Q(t) = static_cast<float>(code), Q(t + 1) = static_cast<float>(mev / 1000.0), t += 3;
  lchea = LQ(lt + 1);
  int32_t l = 0, sup = lchea;
  const int np = static_cast<int>(particles_.size()), nb = static_cast<int>(deposit_.size());
  MZBOOK(ixevent(), l, sup, -kEeTruthLink, "EEMC", 0, 0, 2 + kEeTruthWords * np + 2 * nb, 3, 0);
  Q(l + 1) = static_cast<float>(np), Q(l + 2) = static_cast<float>(nb);
  int w = l + 3;
  for (const EeParticle &p : particles_) {
    const double v[kEeTruthWords] = {double(p.pid), double(p.index), p.e, p.theta, p.phi, p.x, p.y, p.visible};
    for (double x : v) Q(w++) = static_cast<float>(x);
  }
  for (auto [code, mev] : deposit_) Q(w++) = static_cast<float>(code), Q(w++) = static_cast<float>(mev);
}

}  // namespace

std::unique_ptr<Chamber> make_ee_chamber(const EeConfig &c) { return std::make_unique<EeChamber>(c); }

}  // namespace rawsim
