/*
 * Turns the charged forward particles of an event into tube counts, raw banks and truth records.
 * For each event see_event selects the particles, simulate reseeds the generator and lets cross
 * project them onto the three planes and refill the counts, and book writes counts and crossings
 * out, in that order. The particle list and its TREE indices run in parallel, and the truth relies
 * on the crossings keeping the same order. The helpers for the bank tree and the truth banks also
 * serve the FE chamber.
 */
#include "tools/rawsim/fb.hpp"

#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace rawsim::fb {

namespace {

constexpr double kDeg = 57.29577951308232;
constexpr int kTotal[3] = {32, 44, 33};  // width units of planes 1-3

int32_t book(int sup, int j, const char* name, int nd) {
  int32_t l = 0, s = sup;
  MZBOOK(QVBANK.I(qvbank::kEvent), l, s, -j, name, 0, 0, nd, 2, 0);
  return l;
}

// Width code (tube widths) of tube t of plane p.
int width_code(int p, int t) {
  // In plane 2 the four outermost tubes are 3 units wide, the next four 2 and the other 24 one: 12
  // + 8 + 24 = 44. These sums have to agree with kTotal.
  if (p == 2) return t <= 2 || t >= 31 ? 3 : (t <= 4 || t >= 29 ? 2 : 1);
  return p == 3 && t == 32 ? 2 : 1;
}
int hw_quadrant(int s, int q) {
  static constexpr int kMap[2][4] = {{2, 1, 4, 3}, {1, 2, 3, 4}};
  return kMap[s - 1][q - 1];
}
// Whether logical tube t is hardware tube t (else 33 - t).
bool forward(int s, int q, int p) { return ((q % 2 == 1) == (s == 1)) == (p < 3); }

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}  // namespace

int quadrant_of(double phi) {
  // Adding 360 and reducing again brings negative azimuths into range: -10 becomes 350, and 350 /
  // 90 = 3.9 gives quadrant 4.
  const double a = std::fmod(std::fmod(phi, 360.0) + 360.0, 360.0);
  return std::min(4, static_cast<int>(a / 90.0) + 1);
}

Plane plane(int e, int p) {
  // The calibration sets: planes' z, widths, offsets and first channels.
  static constexpr double kZ[4][3] = {
      {2526.5, 2515.5, 2505.5}, {2626.5, 2615.5, 2605.5}, {2526.5, 2515.5, 2505.5}, {2698.5, 2688.0, 2677.5}};
  static constexpr double kW[2][3] = {{9.66, 9.66, 9.66}, {9.625, 9.6364, 9.6875}};
  static constexpr double kOffset[3] = {10.0, 0.0, 0.0}, kTube0[3] = {0.0, 22.0, 0.0};
  // Experiment 1007 leaves 7, hence 2, plus 2 for lying above 1000: set 4, with the second row of
  // widths.
  const int set = (e % 1000 <= 3 ? 1 : 2) + (e > 1000 ? 2 : 0);
  const double w = kW[set > 2][p - 1];
  // Plane 2 starts 22 units below zero, at about -212 mm for a width of 9.6364, so D = 0 falls at
  // u = 22, the middle of its 44 units.
  return {kZ[set - 1][p - 1], w, kOffset[p - 1] - w * kTube0[p - 1]};
}

Simulator::Simulator(const Config& c) : c_(c), rng_(c.seed) {
  std::normal_distribution<double> g;
  for (auto& side : base_)
    for (auto& group : side)
      for (double& b : group) b = c_.baseline + c_.baseline_spread * g(rng_);
}

// Returns one crossing per charged particle, even for one that misses planes, because the truth
// bank pairs crossings and particles by position.
std::vector<Crossing> Simulator::cross(const std::vector<fk::Particle>& ps) {
  std::normal_distribution<double> g;
  std::array<std::array<std::array<double, 32>, 12>, 2> signal{};
  std::vector<Crossing> out;
  for (const fk::Particle& pt : ps) {
    if (pt.photon) continue;
    Crossing c;
    c.side = pt.side;
    c.phi = std::fmod(std::fmod(pt.phi, 360.0) + 360.0, 360.0);
    c.quadrant = quadrant_of(c.phi);
    const double t = std::tan(pt.theta);
    // The absolute values fold the four quadrants onto the first, so one plane geometry serves
    // them all.
    const double cx = std::fabs(std::cos(c.phi / kDeg)), cy = std::fabs(std::sin(c.phi / kDeg));
    c.r = c_.z_work * t;
    c.x = c.r * cx, c.y = c.r * cy, c.d = (c.x - c.y) / std::sqrt(2.0);
    c.inside = true;
    const double q = c_.charge * std::max(0.2, 1.0 + c_.charge_spread * g(rng_));
    for (int p = 1; p <= 3; ++p) {
      const Plane pl = plane(c_.experiment, p);
      const double rp = pl.z * t, xp = rp * cx, yp = rp * cy;
      const double coord = p == 1 ? xp : (p == 2 ? (xp - yp) / std::sqrt(2.0) : yp);
      const double u = (coord - pl.offset) / pl.width;
      if (u < 0 || u >= kTotal[p - 1]) {
        // A miss in one plane marks the crossing, but the remaining planes still collect charge.
        c.inside = false;
        continue;
      }
      double lo = 0;
      for (int tube = 1; tube <= 32; ++tube) {
        const double hi = lo + width_code(p, tube);
        auto share = [&](double sg) { return normal_cdf((hi - u) / sg) - normal_cdf((lo - u) / sg); };
        // Each share is a Gaussian around u integrated from lo to hi; what spreads past the outer
        // tubes is lost.
        const double f = (1 - c_.halo) * share(c_.sigma) + c_.halo * share(c_.halo_sigma);
        // The edge moves on before the skips below, or the next tube would start in the wrong
        // place.
        lo = hi;
        if (f < 1e-6) continue;
        bool dead = false;
        // Dead tubes are listed by logical numbers, so they are tested before the hardware
        // mapping.
        for (const auto& d : c_.dead) dead |= d[0] == c.side && d[1] == c.quadrant && d[2] == p && d[3] == tube;
        if (dead) continue;
        const int hq = hw_quadrant(c.side, c.quadrant);
        const int ht = forward(c.side, c.quadrant, p) ? tube : 33 - tube;
        // Side 1, quadrant 1, plane 2, tube 5: hardware quadrant 2 gives group index 3 * 1 + 1 = 4
        // and the tube stays 5; in plane 3 it would become 28.
        signal[c.side - 1][3 * (hq - 1) + p - 1][ht - 1] += q * f;
      }
    }
    out.push_back(c);
  }
  // Signals of all particles are summed first, so noise, rounding and limits apply once per tube.
  // The ceiling of 4095 lets book_raw pack two counts into a word.
  for (int s = 0; s < 2; ++s)
    for (int gr = 0; gr < 12; ++gr)
      for (int tube = 0; tube < 32; ++tube)
        raw_[s][gr][tube] = static_cast<int>(
            std::clamp(std::round(base_[s][gr][tube] + c_.noise * g(rng_) + signal[s][gr][tube]), 0.0, 4095.0));
  return out;
}

// Follows the links from DA down to the side raw-data banks without testing them, so book_tree has
// to succeed first.
void Simulator::book_raw() const {
  const int da = RCLINK.I(lk::kDA);
  const int fdra = LQ(da - 14);
  for (int s = 1; s <= 2; ++s) {
    const int side = LQ(LQ(fdra - s) - 1);
    // Word 1 the time-out flag, then 12 groups of 16 words of two tubes.
    const int32_t l = book(side, 4, s == 1 ? "FBRR" : "FBRL", 193);
    IQ(l + 1) = 0;
    // The odd tube takes the upper half: tubes 3 and 4 of group 2 (k = 2) share word 1 + 16 + 2 =
    // 19.
    for (int gr = 1; gr <= 12; ++gr)
      for (int k = 1; k <= 16; ++k)
        IQ(l + 1 + 16 * (gr - 1) + k) = counts(s, gr, 2 * k - 1) << 16 | counts(s, gr, 2 * k);
  }
}

}  // namespace rawsim::fb


namespace rawsim::fb {

std::vector<fk::Particle> forward_particles(const samples::Event& ev, std::vector<int>& index) {
  std::vector<fk::Particle> out;
  index.clear();
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const samples::Particle& q = ev.tree[i];
    const double p = q.p.p();
    // A zero momentum has to go here, before the division by p.
    if (!q.stable || p <= 0) continue;
    const double cz = q.p.pz / p;
    if (std::fabs(cz) < std::cos(0.2)) continue;
    const bool photon = q.pid == 22;
    if (!photon && q.q == 0) continue;  // neutral hadrons leave nothing
    out.push_back({cz > 0 ? 1 : 2, q.p.e, std::acos(std::fabs(cz)), std::atan2(q.p.py, q.p.px) * kDeg, photon});
    index.push_back(static_cast<int>(i) + 1);
  }
  return out;
}

// Each level is booked just where its link is empty, so a repeated call finds the same banks, and
// the event number is written only with a new header. Returns 0 when DA has fewer than 14
// structural links.
int side_raw_bank(int lda, int s, int event) {
  const int ix = QVBANK.I(qvbank::kEvent);
  if (IQ(lda - 2) < 14) return 0;
  if (LQ(lda - 14) == 0) {
    int32_t l = 0, sup = lda;
    MZBOOK(ix, l, sup, -14, "FDRA", 4, 4, 0, 2, 0);
  }
  const int fdra = LQ(lda - 14);
  if (LQ(fdra - s) == 0) {
    // Word 5 the online event count, word 6 the side's event.
    int32_t l = 0, sup = fdra;
    MZBOOK(ix, l, sup, -s, s == 1 ? "FDHR" : "FDHL", 2, 2, 6, 2, 0);
    IQ(l + 5) = IQ(l + 6) = event;
  }
  const int head = LQ(LQ(lda - 14) - s);
  if (LQ(head - 1) == 0) {
    int32_t l = 0, sup = head;
    MZBOOK(ix, l, sup, -1, s == 1 ? "FDRR" : "FDRL", 8, 8, 0, 2, 0);
  }
  return LQ(LQ(LQ(lda - 14) - s) - 1);
}

void ForwardChamber::see_event(const samples::Event& ev) {
  particles_ = forward_particles(ev, index_);
  event_ = ev.event;
}

bool ForwardChamber::book_tree(int lda) const {
  if (lda <= 0) return false;
  // The book_raw methods look DA up here.
  RCLINK.I(lk::kDA) = lda;
  for (int s = 1; s <= 2; ++s)
    if (side_raw_bank(lda, s, event_) == 0) return false;
  return true;
}

// With n = 0 the bank holds the count alone, and the returned pointer lies past its end.
float* ForwardChamber::book_truth(int lchea, int jb, const char* name, int n, int words) {
  if (lchea <= 0 || IQ(lchea - 2) < jb) return nullptr;
  int32_t l = 0, sup = lchea;
  MZBOOK(QVBANK.I(qvbank::kEvent), l, sup, -jb, name, 0, 0, 1 + words * n, 3, 0);
  Q(l + 1) = static_cast<float>(n);
  return &Q(l + 2);
}

std::vector<int> ForwardChamber::indices(bool photons) const {
  std::vector<int> out;
  for (size_t i = 0; i < particles_.size(); ++i)
    if (particles_[i].photon == photons) out.push_back(index_[i]);
  return out;
}

void FbChamber::simulate(const std::vector<Trajectory>&, Counters&) {
  // One draw seeds the whole event, so its noise does not depend on how many numbers this
  // generator used before.
  sim_.reseed(static_cast<uint64_t>(samples::uniform() * 4294967296.0));
  crossings_ = sim_.cross(particles_);
}

void FbChamber::book(int lda, int lchea) const {
  if (!book_tree(lda)) return;
  sim_.book_raw();
  const int n = static_cast<int>(crossings_.size());
  float* w = book_truth(lchea, kTruthLink, "FBMT", n, kTruthWords);
  // The raw banks are booked by now; without room under CHEA only the truth is dropped.
  if (!w) return;
  // Only the charged particles cross.
  const std::vector<int> charged = indices(false);
  // Crossing k belongs to entry k of charged, since cross and indices both walk particles_ in
  // order and leave out just the photons.
  for (int k = 0; k < n; ++k) {
    const Crossing& c = crossings_[static_cast<size_t>(k)];
    const double v[kTruthWords] = {static_cast<double>(c.side), static_cast<double>(c.quadrant), c.inside ? 1.0 : 0.0,
                                   c.x, c.d, c.y, c.r, c.phi, static_cast<double>(charged[static_cast<size_t>(k)])};
    for (int j = 0; j < kTruthWords; ++j) w[kTruthWords * k + j] = static_cast<float>(v[j]);
  }
}

}  // namespace rawsim::fb
