// The vertex processor on synthetic events: 20 tracks from the beam spot and
// two K0 -> pi+ pi- decays 5-40 cm out, helices smeared by their errors,
// first hits 1 cm past their origin. Time per event of the primary-vertex
// finder (alone and with the beam spot as constraint) and of the two V0
// finders, with the primary-vertex resolution, the K0 finding efficiency
// and the pi+ pi- mass resolution as counters. The events' vertices sit at
// the beam spot's x and y, spread along z.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

// Measures the vertex finders on events whose true vertex and decays are known. For each iteration
// make_event draws the true tracks, book turns them into smeared CT banks, and CXBOOK must follow
// before a finder runs; all of this happens with the timer paused. The results are then read back
// from the CX banks, or from the arguments of cx_beam_fit, and compared with the truth. The order
// of the tracks in an event is shared knowledge: the four decay tracks come last, in pairs, and
// count_k0 recognises them by number alone.
constexpr double kB = 4.35;
// Errors in the order of helix_of: kappa, phi0, d0, tanl, z0. They set both the smearing and the
// variances stored in the banks, so the two agree.
constexpr double kSig[5] = {1e-5, 1e-3, 0.01, 1e-3, 0.05};

// True production point, momentum there and charge of +1 or -1.
struct Track {
  double x[3], p[3];
  int q;
};

std::array<float, 5> helix_of(const Track& t) {
  const double pt = std::hypot(t.p[0], t.p[1]), kappa = -t.q * 0.00015 * kB / pt, rho = 1 / (2 * kappa);
  const double phi = std::atan2(t.p[1], t.p[0]);
  const double cx = t.x[0] - rho * std::sin(phi), cy = t.x[1] + rho * std::cos(phi);
  const double sg = rho > 0 ? 1 : -1, cn = std::hypot(cx, cy);
  // The sign of rho chooses between the two opposite tangents, so that phi0 points along the
  // motion for both charges.
  double phi0 = std::atan2(-sg * cx / cn, sg * cy / cn);
  if (phi0 < 0) phi0 += 2 * fortran::pi<double>;
  const double p0x = cx + rho * std::sin(phi0), p0y = cy - rho * std::cos(phi0);
  const double d0 = -(p0x * std::sin(phi0) - p0y * std::cos(phi0));
  // Signed arc length from the closest approach to the production point. The remainder keeps the
  // turning angle within half a turn even when phi and phi0 lie on either side of the 0 to 2 pi
  // seam.
  const double s = rho * std::remainder(phi - phi0, 2 * fortran::pi<double>), tanl = t.p[2] / pt;
  return {float(kappa), float(phi0), float(d0), float(tanl), float(t.x[2] - s * tanl)};
}

// Decays a particle of mass m and momentum P into two of equal mass mi, back to back in its rest
// frame. For the K0 each pion has energy 0.24885 and momentum 0.2060 there. P must not be zero and
// m must be at least 2 mi.
void decay(const double* P, double m, double mi, double cost, double phi, double* p1, double* p2) {
  const double es = m / 2, ps = std::sqrt(es * es - mi * mi), sint = std::sqrt(1 - cost * cost);
  const double q[3] = {ps * sint * std::cos(phi), ps * sint * std::sin(phi), ps * cost};
  const double pp = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]), e = std::sqrt(pp * pp + m * m);
  const double g = e / m, beta = pp / e, n[3] = {P[0] / pp, P[1] / pp, P[2] / pp};
  for (int sgn : {1, -1}) {
    double* out = sgn > 0 ? p1 : p2;
    const double qq[3] = {sgn * q[0], sgn * q[1], sgn * q[2]};
    const double ql = qq[0] * n[0] + qq[1] * n[1] + qq[2] * n[2], pl = g * (ql + beta * es);
    // The boost changes only the component along the flight direction, from ql to pl; the
    // transverse part is kept. The two momenta therefore add up to P.
    for (int k = 0; k < 3; ++k) out[k] = qq[k] + (pl - ql) * n[k];
  }
}

struct Event {
  std::vector<Track> tracks;
  double vtx[3];
};

Event make_event(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  Event ev;
  // The z of the vertex is spread evenly by 0.55 to either side of 0.6501.
  ev.vtx[0] = -0.0101, ev.vtx[1] = 0.1301, ev.vtx[2] = 0.6501 + 1.1 * (u(rng) - 0.5);
  for (int k = 0; k < 20; ++k) {
    const double pt = 0.2 + 2 * u(rng), phi = 2 * fortran::pi<double> * u(rng), tl = 1.6 * (u(rng) - 0.5);
    ev.tracks.push_back({{ev.vtx[0], ev.vtx[1], ev.vtx[2]}, {pt * std::cos(phi), pt * std::sin(phi), pt * tl},
                         k % 2 ? 1 : -1});
  }
  for (int k = 0; k < 2; ++k) {
    const double pt = 1 + 2 * u(rng), phi = 2 * fortran::pi<double> * u(rng), tl = 0.8 * (u(rng) - 0.5), r = 5 + 35 * u(rng);
    const double P[3] = {pt * std::cos(phi), pt * std::sin(phi), pt * tl};
    // The neutral parent flies straight, so z advances by r times tanl over the transverse
    // distance r.
    const double x[3] = {ev.vtx[0] + r * std::cos(phi), ev.vtx[1] + r * std::sin(phi), ev.vtx[2] + r * tl};
    double p1[3], p2[3];
    decay(P, 0.4977, 0.13957, 2 * u(rng) - 1, 2 * fortran::pi<double> * u(rng), p1, p2);
    // Positive daughter first, directly followed by the negative one: after 20 primaries the
    // decays are tracks 21, 22 and 23, 24 when counted from 1.
    ev.tracks.push_back({{x[0], x[1], x[2]}, {p1[0], p1[1], p1[2]}, 1});
    ev.tracks.push_back({{x[0], x[1], x[2]}, {p2[0], p2[1], p2[2]}, -1});
  }
  return ev;
}

// The event's CT tracks, smeared by their errors.
void book(const Event& ev, std::mt19937& rng) {
  std::normal_distribution<double> gauss(0, 1);
  xtavo_test::new_event();
  const int n = static_cast<int>(ev.tracks.size());
  int32_t lct = 0;
  MZBOOK(ixevent(), lct, RCLINK.I(lk::kCD), -4, "CT  ", n, n, 1, 2, 0);
  // Stored before the loop, which books every track bank below this link.
  RCLINK.I(lk::kCT) = lct;
  IQ(lct + 1) = n;
  static int32_t io = 0;
  // Ten integer words, then floats to the end of the bank. The format is made once and its code
  // reused for all later tracks.
  if (io == 0) MZFORM("CTTS", "10I -F", io);
  for (int k = 1; k <= n; ++k) {
    const Track& t = ev.tracks[k - 1];
    auto h = helix_of(t);
    for (int m = 0; m < 5; ++m) h[m] += static_cast<float>(kSig[m] * gauss(rng));
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCT), -k, "CTTS", 5, 5, 48, io, 0);
    IQ(l + 1) = 100, IQ(l + 4) = 60, IQ(l + 6) = 50;
    // The covariance is a packed lower triangle in words 16 to 30, so the variances land in words
    // 16, 18, 21, 25 and 30. The other elements stay zero, as the smearing is uncorrelated.
    for (int m = 0; m < 5; ++m) Q(l + 11 + m) = h[m], Q(l + 15 + (m + 1) * (m + 2) / 2) = float(kSig[m] * kSig[m]);
    Q(l + 31) = 1;
    // Inverts the kappa formula of helix_of on the smeared value, so momentum, energy-like words
    // and charge agree with the stored helix and not with the true track.
    const float pt = std::fabs(0.00015f * float(kB) / h[0]);
    Q(l + 34) = pt * std::cos(h[1]), Q(l + 35) = pt * std::sin(h[1]), Q(l + 36) = pt * h[3];
    Q(l + 38) = pt * std::sqrt(1 + h[3] * h[3]), Q(l + 39) = pt, Q(l + 40) = h[0] >= 0 ? -1.0f : 1.0f;
    Q(l + 41) = h[3], Q(l + 42) = h[4], Q(l + 43) = Q(l + 25), Q(l + 44) = Q(l + 29), Q(l + 45) = Q(l + 30);
    // The first hit, 1 cm past the production point.
    const double ptt = std::hypot(t.p[0], t.p[1]);
    int32_t lh = 0, lx = 0, ly = 0, sup = LQ(RCLINK.I(lk::kCT) - k);
    MZBOOK(ixevent(), lh, sup, -1, "CTTH", 3, 3, 1, 2, 0);
    sup = LQ(LQ(RCLINK.I(lk::kCT) - k) - 1);
    MZBOOK(ixevent(), lx, sup, -1, "CTHX", 0, 0, 1, 3, 0);
    // The hit uses the true track, without smearing, and a straight step, which ignores the
    // curvature over 1 cm.
    Q(lx + 1) = float(t.x[0] + t.p[0] / ptt);
    MZBOOK(ixevent(), ly, sup, -2, "CTHY", 0, 0, 1, 3, 0);
    Q(ly + 1) = float(t.x[1] + t.p[1] / ptt);
  }
}

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  static std::string sink;
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  CXINIT();
  CXSETR();
  CXOCI.I(1) = 1;  // the card's beam spot counts as given
}

// The K0 candidates of one finder against the two true decays.
void count_k0(int bit_base, int& found, double& sum2) {
  const int lcx = cx::top();
  const int n = static_cast<int>(RCLINK.I(lk::kCT) > 0 ? IQ(RCLINK.I(lk::kCT) + 1) : 0);
  for (int i = 1; lcx > 0 && i <= IQ(lcx + 1); ++i) {
    const int l = zebra::bank::down(lcx, i);
    // The hundreds of the word tell the finder, 1 for CXV0 and 2 for CXVKL, and the bit of value 2
    // in the rest marks a K0: 102 passes for CXV0.
    if (l <= 0 || IQ(l + 1) / 100 != bit_base || ((IQ(l + 1) % 100) & 2) == 0) continue;
    const int a = IQ(l + 3), b = IQ(l + 4);
    // With n = 24 the smaller number must be 21 or 23 and the other its neighbour, so 21, 22 and
    // 23, 24 pass while 22, 23 is a mixed pair and is dropped.
    if (std::min(a, b) <= n - 4 || (std::min(a, b) - (n - 3)) % 2 != 0 || std::abs(a - b) != 1) continue;
    ++found;
    const int lv = zebra::bank::down(l, 3);
    // Deviation from the mass used in decay, so a shift of the mass peak widens the result too.
    if (lv > 0) sum2 += std::pow(Q(lv + 10) - 0.4977, 2);
  }
}

void BM_V0(benchmark::State& state, bool keld) {
  setup();
  std::mt19937 rng(39);
  int found = 0, events = 0;
  double sum2 = 0;
  for (auto _ : state) {
    // Only the finder is timed; building and booking the event and counting its candidates stay
    // outside.
    state.PauseTiming();
    const Event ev = make_event(rng);
    book(ev, rng);
    CXBOOK();
    state.ResumeTiming();
    if (keld)
      CXVKL();
    else
      CXV0();
    state.PauseTiming();
    count_k0(keld ? 2 : 1, found, sum2);
    ++events;
    state.ResumeTiming();
  }
  // Two true decays per event.
  state.counters["K0_efficiency"] = double(found) / (2.0 * events);
  state.counters["mass_sigma_MeV"] = found > 0 ? 1000 * std::sqrt(sum2 / found) : 0;
}
void BM_CxV0(benchmark::State& s) { BM_V0(s, false); }
void BM_Keld(benchmark::State& s) { BM_V0(s, true); }

void BM_Vertex(benchmark::State& state, bool beam) {
  setup();
  std::mt19937 rng(40);
  int found = 0;
  double s2[3] = {};
  for (auto _ : state) {
    state.PauseTiming();
    const Event ev = make_event(rng);
    book(ev, rng);
    CXBOOK();
    state.ResumeTiming();
    float xyz[3] = {};
    bool ok = false;
    if (beam) {
      static int32_t list[202];
      static float cov[6], chi[4], cxy[202], cz[202];
      // Starts as a failure, so only a status of 0 set by the fit counts as a vertex.
      int ntrk = 0, st = -1;
      cx_beam_fit(ntrk, list, xyz, cov, chi, cxy, cz, st);
      ok = st == 0;
    } else {
      CXPRIM();
      const int lcx = cx::top();
      // The vertex is reached from the top bank through two links, and a missing bank at either
      // step leaves ok false.
      const int lv = lcx > 0 ? zebra::bank::down(lcx, 1) : 0;
      const int lp = lv > 0 ? zebra::bank::down(lv, 1) : 0;
      ok = lp > 0;
      for (int k = 0; ok && k < 3; ++k) xyz[k] = Q(lp + 1 + k);
    }
    state.PauseTiming();
    if (ok) {
      ++found;
      for (int k = 0; k < 3; ++k) s2[k] += std::pow(xyz[k] - ev.vtx[k], 2);
    }
    state.ResumeTiming();
  }
  // A plain number of events, which grows with the iterations the library chooses, not a fraction.
  state.counters["found"] = found;
  const char* names[3] = {"sigma_x_um", "sigma_y_um", "sigma_z_um"};
  // Root mean square distance from the true vertex, from cm to micrometres, over the events with a
  // vertex only.
  for (int k = 0; k < 3; ++k) state.counters[names[k]] = found > 0 ? 1e4 * std::sqrt(s2[k] / found) : 0;
}

void BM_Primary(benchmark::State& s) { BM_Vertex(s, false); }
void BM_BeamConstrained(benchmark::State& s) { BM_Vertex(s, true); }

BENCHMARK(BM_Primary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BeamConstrained)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CxV0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keld)->Unit(benchmark::kMicrosecond);

}  // namespace
