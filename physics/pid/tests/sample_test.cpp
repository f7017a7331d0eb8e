// The identification on the simulated identification samples: the samples'
// decays and conversions as generated, and the finders' efficiencies
// against the fraction of generated decays the samples' own tracks put
// inside the cuts.
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "mathlib/mathlib.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/pid/tests/pid_fixture.hpp"
#include "physics/pid/tests/sample_figures.hpp"

namespace {

using samples::Kind;

// The identification of simulated tracks draws RNDM (the dE/dx tails of
// the simulation): the figures are those of its sequence as the job starts it.
class Samples : public idtest::Pid {
 protected:
  void SetUp() override {
    Pid::SetUp();
    RDMIN(12345);
  }
  // Hundreds of events use up the job's count of the finders' messages; the
  // tests after these in one program expect to see them.
  void TearDown() override {
    xtavo_test::forget_message_tallies();
    Pid::TearDown();
  }
};

TEST_F(Samples, DecaysConversionsAndFakesAsGenerated) {
  samples::Generator gen(samples::Config{});
  int lambdas = 0, kinked = 0, punched = 0, walls[4] = {};
  double mass = 0, closer = 0, decays = 0;
  for (int e = 0; e < 400; ++e) {
    const samples::Event l = gen.next(Kind::Lambdas);
    ASSERT_EQ(l.tree.size(), 6u);
    const samples::Particle& la = l.tree[0];
    EXPECT_EQ(std::abs(la.pid), 3122);
    EXPECT_EQ(l.tree[la.isec - 1].pid, la.pid > 0 ? 2212 : -2212);
    EXPECT_EQ(l.tree[la.isec].pid, la.pid > 0 ? -211 : 211);
    for (const samples::Vertex& v : l.vertices)
      if (std::abs(l.tree[v.itree - 1].pid) == 3122) {
        ++lambdas;
        mass += v.mprp;
        closer += std::fabs(v.mprp - 1.1157) < std::fabs(v.mppr - 1.1157);
      }
    const samples::Event c = gen.next(Kind::Conversions);
    const samples::Particle& g = c.tree[0];
    ASSERT_EQ(g.nsec, 2);
    const double r = std::hypot(g.xend[0] - g.x0[0], g.xend[1] - g.x0[1]);  // from the collision point
    int w = 0;
    for (double wall : {5.5, 8.5, 23.0, 24.5}) {
      if (std::fabs(r - wall) < 1e-6) ++walls[w];
      ++w;
    }
    for (int d = 0; d < 2; ++d) EXPECT_EQ(c.tree[g.isec - 1 + d].x0, g.xend);
    const samples::Event m = gen.next(Kind::MuonGun);
    kinked += m.tree[1].mufake == 2;
    // A pion decays inside the jet chamber's 185 cm (path along its slope)
    // with c tau 780 cm times beta gamma.
    const samples::Vec4& pp = m.tree[1].p;
    decays += 1 - std::exp(-185 * pp.p() / pp.pt() / (780.45 * pp.p() / 0.13957));
    punched += m.tree[1].mufake == 1;
    const samples::Event s = gen.next(Kind::Showers);
    EXPECT_EQ(std::abs(s.tree[0].pid), 11);
  }
  EXPECT_GT(lambdas, 250);
  EXPECT_NEAR(mass / lambdas, 1.1157, 0.005) << "the proton first";
  EXPECT_GT(closer / lambdas, 0.9);
  for (int n : walls) EXPECT_GT(n, 60);
  EXPECT_EQ(walls[0] + walls[1] + walls[2] + walls[3], 400);
  EXPECT_NEAR(kinked, decays, 3 * std::sqrt(decays) + 1);
  EXPECT_GT(punched, 10);
  for (Kind k : {Kind::Lambdas, Kind::Conversions, Kind::Showers, Kind::MuonGun}) {
    Kind back = Kind::Hadrons;
    EXPECT_TRUE(samples::parse_kind(samples::kind_name(k), back));
    EXPECT_EQ(back, k);
    EXPECT_TRUE(samples::is_id_kind(k));
  }
  EXPECT_FALSE(samples::is_id_kind(Kind::Any));
}

// The K0-short daughters: both tracks with 40 jet-chamber hits, 0.15 GeV
// transverse momentum, a z measurement and 0.3 cm from the vertex, the pair's
// mass as pions in 0.475-0.52 GeV.
bool k0_inside(const samples::Event& ev, int i) {
  const auto [a, b] = idfig::daughters(ev, i);
  if (a == 0 || b == 0) return false;
  bool vertex = false;
  for (const samples::Vertex& v : ev.vertices) vertex |= v.itree == i && v.mass > 0.475 && v.mass < 0.52;
  if (!vertex) return false;
  for (int t : {a, b}) {
    const samples::Track& tr = ev.tracks[t - 1];
    const double d = tr.d0 + std::hypot(ev.vertex_fit[0], ev.vertex_fit[1]) *
                                 std::sin(tr.phi0 - std::atan2(ev.vertex_fit[1], ev.vertex_fit[0]));
    if (tr.nhcj <= 39 || std::hypot(tr.px, tr.py) < 0.15 || tr.nhcz <= 3 || std::fabs(d) < 0.3) return false;
  }
  return true;
}

TEST_F(Samples, FinderEfficienciesAgainstTheFractionsInsideTheCuts) {
  const idfig::Finders f = idfig::finders(600, 71);
  samples::Config c;
  c.seed = 71;
  samples::Generator gen(c);
  idfig::Ratio inside;
  for (int e = 0; e < 600; ++e) {
    const samples::Event ev = gen.next(Kind::Lambdas);
    for (size_t i = 1; i <= ev.tree.size(); ++i)
      if (ev.tree[i - 1].pid == 310) inside.add(k0_inside(ev, int(i)));
  }
  EXPECT_EQ(f.k0_eff.n, 600);
  EXPECT_NEAR(f.k0_eff.value(), inside.value(), 0.02);
  EXPECT_GT(f.k0_pur.value(), 0.8);
  EXPECT_LE(f.la_eff.value(), f.la_seen.value());
  EXPECT_GT(f.la_eff.value(), 0.1);
  for (int w = 0; w < 4; ++w) {
    EXPECT_GT(f.conv_seen[w].value(), 0.9) << w;
    EXPECT_NEAR(f.conv_eff[w].value(), f.conv_seen[w].value(), 0.02) << w;
  }
  EXPECT_LT(f.conv_fake.value(), 0.1);
}

}  // namespace

// Electron and muon selections on the shower and muon-gun samples, group by
// group, against the fraction of tracks the samples' own quantities put
// inside that group's cuts.
namespace {

bool windowed(double x, std::initializer_list<std::pair<double, double>> w) {
  for (const auto& [lo, hi] : w)
    if (x > lo && x < hi) return true;
  return false;
}

// Fiducial acceptance of the lead glass at the track's cluster: the wide
// barrel below |cos| 0.715, the end cap from 0.815 to 0.91.
bool el_fiducial(const samples::Event& ev, const samples::Track& t) {
  if (t.iecal == 0) return false;
  const double c = std::fabs(std::cos(ev.ecal[t.iecal - 1].theta));
  return c < 0.715 || (c >= 0.815 && c < 0.91);
}

// The simulation-tuned barrel cuts: z-chamber hits, 40 dE/dx samples, the
// measured dE/dx at most 1.25 standard deviations below the electron's and
// the cluster's energy at most 2 below.
bool el_barrel_sim(const samples::Event& ev, const samples::Track& t) {
  if (t.nhcz < 3 || t.nhde < 40 || t.iecal == 0) return false;
  // Against the electrons' 9.87 keV/cm the library expects of this
  // simulation (the samples' curve has 9.95), the error scaled to the
  // measured value.
  const double expect = 9.87;
  if ((t.dedx - expect) * t.dedx / (expect * t.ddedx) < -1.25) return false;
  // The cluster's energy at most 2 standard deviations of the lead glass
  // below the electron's.
  const double e = ev.ecal[t.iecal - 1].e, eg = ev.tree[t.itree - 1].p.e;
  return (e - eg) / std::sqrt(0.0025 * eg + 1e-4 * eg * eg) >= -2;
}

// A muon-chamber segment matched at a place the barrel or end-cap chambers
// cover (the lepton-pair arrays' acceptance, azimuth in degrees).
bool mu_matched(const samples::Event& ev, const samples::Track& t) {
  if (t.imuon == 0) return false;
  const samples::MuonMatch& m = ev.muon[t.imuon - 1];
  const float c = float(std::cos(m.theta)), phi = float(m.phi) * 180.0f / 3.141593f;
  return LLGMB(c, phi) || LLGME(c, phi);
}

// A matched track through the hadron calorimeter's holes in phi.
bool mu_in_hole(const samples::Event& ev, const samples::Track& t) {
  if (t.imuon == 0 || t.ihcal == 0) return false;
  const samples::HadCluster& h = ev.hcal[t.ihcal - 1];
  return std::fabs(std::cos(h.theta)) < 0.6 && windowed(h.phi, {{1.28, 1.35}, {1.79, 1.86}, {4.42, 4.49}, {4.93, 5.0}});
}

// Other muon segments within 0.3 rad in phi.
int mu_neighbours(const samples::Event& ev, const samples::Track& t) {
  if (t.imuon == 0) return 0;
  const samples::MuonMatch& m = ev.muon[t.imuon - 1];
  int n = 0;
  for (const samples::MuonMatch& o : ev.muon) {
    if (&o == &m) continue;
    double d = std::fabs(std::atan2(o.y, o.x) - std::atan2(m.y, m.x));
    if (d > std::numbers::pi) d = 2 * std::numbers::pi - d;
    n += d < 0.3;
  }
  return n;
}

struct GroupCase {
  const char* type;
  Kind kind;
  int mask;
  idfig::Species species;
  bool (*inside)(const samples::Event&, const samples::Track&);
  double within = 0.01;  // of the share inside
};

TEST_F(Samples, SelectionEfficienciesAgainstTheFractionsInsideTheCuts) {
  const GroupCase cases[] = {
      {"EL", Kind::Showers, 1, idfig::kElectron, el_fiducial},
      {"EL", Kind::Showers, 1, idfig::kPion, el_fiducial},
      {"EL", Kind::Showers, 8, idfig::kElectron, el_barrel_sim},
      // The networks take nearly every electron with a lead-glass cluster:
      // trained on reconstructed tracks, they leave a few of the sample's
      // showers (whose cone and cluster sit exactly on the track) below the
      // cut.
      {"EL", Kind::Showers, 512, idfig::kElectron, [](const samples::Event&, const samples::Track& t) { return t.iecal > 0; },
       0.02},
      {"MU", Kind::MuonGun, 1, idfig::kMuon, mu_matched},
      {"MU", Kind::MuonGun, 1, idfig::kPion, mu_matched},
      // The dE/dx muon weight (a signed probability, 1 when positive) of at
      // least 0.05, or fewer than 20 samples.
      {"MU", Kind::MuonGun, 16, idfig::kMuon,
       [](const samples::Event&, const samples::Track& t) {
         return (t.wd[1] >= 0 ? 1.0 : std::fabs(t.wd[1])) >= 0.05 || t.nhde < 20;
       }},
      // No run-test word on the samples: the group is skipped.
      {"MU", Kind::MuonGun, 32, idfig::kMuon, [](const samples::Event&, const samples::Track&) { return true; }},
      {"MU", Kind::MuonGun, 128, idfig::kMuon,
       [](const samples::Event& ev, const samples::Track& t) { return mu_neighbours(ev, t) < 21; }},
      {"MU", Kind::MuonGun, 512, idfig::kMuon,
       [](const samples::Event& ev, const samples::Track& t) { return !mu_in_hole(ev, t); }},
      {"MU", Kind::MuonGun, 512, idfig::kPion,
       [](const samples::Event& ev, const samples::Track& t) { return !mu_in_hole(ev, t); }},
  };
  constexpr int kEvents = 600, kSeed = 73;
  for (const GroupCase& g : cases) {
    const auto tables = idfig::identification(g.kind, kEvents, g.type, {g.mask}, kSeed);
    samples::Config c;
    c.seed = kSeed;
    samples::Generator gen(c);
    idfig::Ratio inside;
    for (int e = 0; e < kEvents; ++e) {
      const samples::Event ev = gen.next(g.kind);
      for (const samples::Track& t : ev.tracks)
        if (idfig::species(idfig::generated_pid(ev, t)) == g.species) inside.add(g.inside(ev, t));
    }
    const idfig::Ratio eff = idfig::total(tables[0], g.species);
    EXPECT_EQ(eff.n, inside.n) << g.type << " " << g.mask;
    EXPECT_NEAR(eff.value(), inside.value(), g.within) << g.type << " " << g.mask << " species " << g.species;
  }
}

}  // namespace
