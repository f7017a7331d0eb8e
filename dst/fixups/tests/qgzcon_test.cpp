// The z constraint of DST tracks taken away and the primary vertex found
// again through the program's vertex package, on sample hadron events and
// on hand-made CTRK blocks; the smearing fix-up's refit of the vertex.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/fixups/tests/vertex_job.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "libs/qw.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using fixups::iword;
using fixups::rword;
void set_r(const char* type, int k, int w, float v) { fixups::set_rword(type, k, w, v); }
void set_i(const char* type, int k, int w, int v) { fixups::set_iword(type, k, w, v); }

// The s-z words of a track: TLAM, Z0, EM44, EM54, EM55.
using Sz = std::array<float, 5>;
Sz sz(int k) {
  const auto& c = QGCRPA;
  return {rword("CTRK", k, c.JCTLAM), rword("CTRK", k, c.JCZ0), rword("CTRK", k, c.JCEM44),
          rword("CTRK", k, c.JCEM54), rword("CTRK", k, c.JCEM55)};
}

// Track k given the z constraint to the GNRL vertex, as the refit does.
void constrain(int k) {
  const auto& c = QGCRPA;
  const auto& g = QGGRPA;
  const float s = QWCIRB(rword("CTRK", k, c.JCKAPP), rword("CTRK", k, c.JCPHI0), rword("CTRK", k, c.JCD0),
                         rword("GNRL", 1, g.JGVX), rword("GNRL", 1, g.JGVY));
  const Sz w = sz(k);
  const float in[2] = {w[0], w[1]}, cin[3] = {w[2], w[3], w[4]};
  float out[2], cout[3], dchi = 0;
  int fail = 0;
  QWTCSZ(in, cin, s, rword("GNRL", 1, g.JGVZ), std::sqrt(rword("GNRL", 1, g.JGVE33)), out, cout, dchi, fail);
  ASSERT_EQ(fail, 0);
  const int words[5] = {c.JCTLAM, c.JCZ0, c.JCEM44, c.JCEM54, c.JCEM55};
  const float v[5] = {out[0], out[1], cout[0], cout[1], cout[2]};
  for (int j = 0; j < 5; ++j) set_r("CTRK", k, words[j], v[j]);
  set_i("CTRK", k, QGCIPA.JCFTYP, iword("CTRK", k, QGCIPA.JCFTYP) | 16);
}

std::vector<int> unconstrained_list() {
  std::vector<int> v;
  for (int j = 1; j <= std::min(QGUCTK.I(1), 200); ++j) v.push_back(QGUCTK.I(1 + j));
  return v;
}

class Qgzcon : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    fixuptest::vertex_package_ready();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qgsmgl::forget();
    saved = {QGSMDR.R(qgsm::kKappa), QGSMDR.R(qgsm::kPhi0), QGSMDR.R(qgsm::kD0), QGSMDR.R(qgsm::kTanl),
             QGSMDR.R(qgsm::kZ0)};
    out.clear();
  }
  void TearDown() override {
    for (int j = 0; j < 5; ++j) QGSMDR.R(j + 1) = saved[j];
    RCLINK.I(lk::kMC) = 0;
    JobTest::TearDown();
  }
  samples::Event book() {
    xtavo_test::new_dst_event(420);
    samples::Event ev = gen.next(samples::Kind::Hadrons);
    samples::book_event(ev);
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = samples::kExperiment;
    QGFUNS();
    QGNBLK("CTRK", ntrk);
    return ev;
  }
  samples::Generator gen{samples::Config{}};
  int ntrk = 0;
  std::array<float, 5> saved{};
};

TEST_F(Qgzcon, ConstraintTakenAwayAndListed) {
  book();
  ASSERT_GT(ntrk, 6);
  // None constrained: nothing changes.
  int flag = -1;
  QGZUNC(flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(QGUCTK.I(1), 0);
  std::vector<Sz> read;
  for (int k = 1; k <= ntrk; ++k) read.push_back(sz(k));
  const std::vector<int> chosen = {2, 3, 5, ntrk};
  for (int k : chosen) constrain(k);
  for (int k : chosen) ASSERT_LT(sz(k)[4], read[k - 1][4]) << k;
  QGZUNC(flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(QGUCTK.I(1), 4);
  EXPECT_EQ(unconstrained_list(), chosen);
  for (int k = 1; k <= ntrk; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(iword("CTRK", k, QGCIPA.JCFTYP) & 16, 0);
    // Taking the constraint away again is ill-conditioned in single
    // precision: back within a twentieth of the errors.
    const Sz now = sz(k), was = read[k - 1];
    EXPECT_NEAR(now[0], was[0], 0.05f * std::sqrt(was[2])) << k;
    EXPECT_NEAR(now[1], was[1], 0.05f * std::sqrt(was[4])) << k;
    for (int j = 2; j < 5; ++j) EXPECT_NEAR(now[j], was[j], 0.02f * std::sqrt(was[2 + 2 * (j > 3)] * was[2 + 2 * (j > 2)])) << j;
  }
  // The unconstrained z0 of a constrained track without changing it; that
  // of an unconstrained one exactly its own.
  constrain(4);
  const float stored = rword("CTRK", 4, QGCRPA.JCZ0);
  float z0 = 0;
  QGUNCZ(4, z0);
  EXPECT_NEAR(z0, read[3][1], 0.05f * std::sqrt(read[3][4]));
  EXPECT_EQ(rword("CTRK", 4, QGCRPA.JCZ0), stored);
  QGUNCZ(1, z0);
  EXPECT_EQ(z0, rword("CTRK", 1, QGCRPA.JCZ0));
  // A negative FTYP with the bit set is taken too (the remainder keeps the
  // sign), and the vertex package refuses it: the block stays.
  set_i("CTRK", 4, QGCIPA.JCFTYP, -(16 + 2));
  const Sz neg = sz(4);
  QGZUNC(flag);
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGZUNC", 1, 'W', "Unable to unconstrain track     4 from vertex. IERR =   1"))
      << out;
  EXPECT_EQ(sz(4), neg);
}

// Hand-made tracks about a vertex at (0.1, -0.05, 0.3): each constrained,
// or handed to the refit and refused with a message, or passed over.
TEST_F(Qgzcon, TracksTheVertexSelectionTakes) {
  fixuptest::gnrl_event({.exp = 1007, .run = 7000, .event = 3, .bz = 4.35f});
  QGFUNS();
  const auto& g = QGGRPA;
  const float vx = 0.1f, vy = -0.05f;
  for (auto [w, v] : {std::pair{g.JGVX, vx}, {g.JGVY, vy}, {g.JGVZ, 0.3f}, {g.JGVE33, 0.01f}}) set_r("GNRL", 1, w, v);
  // No CTRK blocks: accepted, nothing done.
  int ierr = 1;
  QGZCON(0, nullptr, ierr);
  EXPECT_EQ(ierr, 0);
  struct Case {
    const char* what;
    float d, dsig, z0, zsig;
    int sih2 = 0, ftyp = 2;
    bool taken;
  } cases[] = {
      {"|d| 0.6 at 2.9 sigma", 0.6f, 2.9f, 1.0f, 1.0f, 0, 2, true},
      {"|d| 0.6 at 3.1 sigma", -0.6f, 3.1f, 1.0f, 1.0f, 0, 2, false},
      {"|d| 0.5 at 50 sigma", 0.5f, 50.0f, 1.0f, 1.0f, 0, 2, true},
      {"|d| 0.52 at 50 sigma", -0.52f, 50.0f, 1.0f, 1.0f, 0, 2, false},
      {"z0 150 at 10 sigma", 0.01f, 1.0f, 150.0f, 10.0f, 0, 2, true},
      {"z0 150 at 10.5 sigma", 0.01f, 1.0f, 150.0f, 10.5f, 0, 2, false},
      {"z0 -99 at 50 sigma", 0.01f, 1.0f, -99.0f, 50.0f, 0, 2, true},
      {"a silicon z hit in the outer barrel", 0.01f, 1.0f, 1.0f, 1.0f, 100000, 2, false},
      {"a negative fit type", 0.01f, 1.0f, 1.0f, 1.0f, 0, -2, false},
  };
  const int n = static_cast<int>(std::size(cases));
  const int ni = qg::int_positions(qg::kCTRK)[0], nr = qg::real_positions(qg::kCTRK)[0];
  const auto& c = QGCRPA;
  for (int k = 1; k <= n + 1; ++k) {
    std::vector<int32_t> iw(ni, 0);
    std::vector<float> rw(nr, 0);
    // The last track already carries the constraint.
    const Case& t = k <= n ? cases[k - 1] : Case{"", 0.01f, 1.0f, 0.3f, 1.0f, 0, 2 + 16, true};
    iw[QGCIPA.JCFTYP - 1] = t.ftyp, iw[QGCIPA.JCSIH2 - 1] = t.sih2;
    const float phi0 = 0.4f + 0.3f * k;
    const std::pair<int, float> w[] = {
        {c.JCKAPP, 0.001f}, {c.JCPHI0, phi0},    {c.JCD0, t.d + std::cos(phi0) * vy - std::sin(phi0) * vx},
        {c.JCTLAM, 0.2f},   {c.JCZ0, t.z0},      {c.JCEM11, 1e-10f},
        {c.JCEM33, (t.d / t.dsig) * (t.d / t.dsig)}, {c.JCEM44, 1e-4f}, {c.JCEM54, -1e-4f},
        {c.JCEM55, (t.z0 / t.zsig) * (t.z0 / t.zsig)}, {c.JCPX, 1},   {c.JCPZ, 0.2f}, {c.JCP, 1.02f}};
    for (auto [pos, v] : w) rw[pos - 1] = v;
    int a, b;
    QGSBLK("CTRK", k, ni, iw.data(), a, nr, rw.data(), b);
  }
  QGFUNS();
  std::vector<Sz> read;
  for (int k = 1; k <= n + 1; ++k) read.push_back(sz(k));
  out.clear();
  for (int bad : {-1, n + 2}) {
    QGZCON(bad, nullptr, ierr);
    EXPECT_EQ(ierr, -1);
    char want[64];
    std::snprintf(want, sizeof want, "Illegal number of tracks to constrain: %3d max: %3d", bad, n + 1);
    EXPECT_TRUE(fixuptest::reported(lines(), "QGZCON", 1, 'E', want)) << out;
  }
  for (int k = 1; k <= n + 1; ++k) EXPECT_EQ(sz(k), read[k - 1]) << k;
  // Entries outside the blocks are passed over.
  std::vector<int> list = {n + 5};
  for (int k = 1; k <= n; ++k) list.push_back(k);
  out.clear();
  QGZCON(n + 1, list.data(), ierr);
  EXPECT_EQ(ierr, 0);
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE(cases[k - 1].what);
    char trk[8];
    std::snprintf(trk, sizeof trk, "%3d", k);
    const bool refused = out.find(std::string("trk: ") + trk) != std::string::npos;
    const int ftyp = iword("CTRK", k, QGCIPA.JCFTYP);
    const bool constrained = ftyp >= 0 && (ftyp & 16) != 0;
    EXPECT_EQ(constrained || refused, cases[k - 1].taken) << out;
    if (!constrained) {
      EXPECT_EQ(sz(k), read[k - 1]);
    }
  }
  // The already constrained track was not in the list: not treated.
  EXPECT_EQ(sz(n + 1), read[n]);
  const int last = n + 1;
  QGZCON(1, &last, ierr);
  char aborted[80], done[64];
  std::snprintf(aborted, sizeof aborted, "New trk params uncalculable...new constraint aborted for trk: %3d", last);
  std::snprintf(done, sizeof done, "Z vertex constraint was already done for track %5d", last);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGZCON", 4, 'I', aborted)) << out;
  EXPECT_TRUE(printed(done)) << out;
  EXPECT_EQ(sz(n + 1), read[n]);
}

// On simulated multihadrons ZCON constrains the tracks the selection here
// picks, and taking the constraint away gives back their words.
TEST_F(Qgzcon, SimulatedTracksConstrainedAndBack) {
  book();
  const auto& c = QGCRPA;
  const auto& g = QGGRPA;
  // One track far from the vertex in x-y, one with a silicon z hit.
  set_r("CTRK", 2, c.JCD0, rword("CTRK", 2, c.JCD0) + 3.0f);
  set_i("CTRK", 4, QGCIPA.JCSIH1, 100001);
  const float vx = rword("GNRL", 1, g.JGVX), vy = rword("GNRL", 1, g.JGVY);
  std::vector<int> want;
  std::vector<std::vector<float>> read;
  for (int k = 1; k <= ntrk; ++k) {
    std::vector<float> w;
    for (int j = 1; j <= QGCRPA.NCR; ++j) w.push_back(rword("CTRK", k, j));
    read.push_back(w);
    if (iword("CTRK", k, QGCIPA.JCFTYP) < 0 || iword("CTRK", k, QGCIPA.JCSIH1) > 99999 ||
        iword("CTRK", k, QGCIPA.JCSIH2) > 99999)
      continue;
    const float phi0 = rword("CTRK", k, c.JCPHI0), z0 = rword("CTRK", k, c.JCZ0);
    const float d = rword("CTRK", k, c.JCD0) - std::cos(phi0) * vy + std::sin(phi0) * vx;
    const bool xy = std::fabs(d) <= 0.5f || d * d / rword("CTRK", k, c.JCEM33) <= 9.0f;
    const bool z = std::fabs(z0) <= 100.0f || z0 * z0 / rword("CTRK", k, c.JCEM55) <= 100.0f;
    if (xy && z) want.push_back(k);
  }
  ASSERT_GT(want.size(), 5u);
  int ierr = 1;
  QGZCON(0, nullptr, ierr);
  EXPECT_EQ(ierr, 0);
  std::vector<int> got;
  for (int k = 1; k <= ntrk; ++k)
    if (iword("CTRK", k, QGCIPA.JCFTYP) & 16) got.push_back(k);
  EXPECT_EQ(got, want) << out;
  // The unconstrained z0 without a change, then every word back.
  for (int k : got) {
    float z0 = 0;
    const float stored = rword("CTRK", k, c.JCZ0);
    QGUNCZ(k, z0);
    EXPECT_NEAR(z0, read[k - 1][c.JCZ0 - 1], 0.05f * std::sqrt(read[k - 1][c.JCEM55 - 1])) << k;
    EXPECT_EQ(rword("CTRK", k, c.JCZ0), stored);
  }
  int flag = 0;
  QGZUNC(flag);
  EXPECT_EQ(unconstrained_list(), got);
  // Taking the constraint away is ill-conditioned in single precision:
  // the s-z words back within a twentieth of their errors, the momentum
  // and the z chi-square close, the rest within float precision.
  for (int k = 1; k <= ntrk; ++k) {
    const std::vector<float>& was = read[k - 1];
    const float et = std::sqrt(was[c.JCEM44 - 1]), ez = std::sqrt(was[c.JCEM55 - 1]);
    EXPECT_EQ(iword("CTRK", k, QGCIPA.JCFTYP) & 16, 0);
    for (int j = 1; j <= QGCRPA.NCR; ++j) {
      const float now = rword("CTRK", k, j), w = was[j - 1];
      const float tol = j == c.JCTLAM ? 0.05f * et
                        : j == c.JCZ0 ? 0.05f * ez
                        : j == c.JCEM44 ? 0.02f * et * et
                        : j == c.JCEM54 ? 0.02f * et * ez
                        : j == c.JCEM55 ? 0.02f * ez * ez
                        : j == c.JCPZ || j == c.JCP || j == c.JCDP ? 2e-3f * std::fabs(w)
                        : j == c.JCCHI3 ? 1e-3f  // the constraint's chi-square added and taken away
                                                                  : 1e-6f * std::fabs(w);
      EXPECT_NEAR(now, w, tol) << k << " word " << j;
    }
  }
}

// The presampler point of a track's PRES cluster.
TEST_F(Qgzcon, PresamplerPointOfATrack) {
  fixuptest::gnrl_event({.exp = 1007, .run = 7000, .event = 4, .bz = 4.35f});
  QGFUNS();
  struct Case {
    const char* what;
    int ipre, sour;
    float thet, phi;
    int iok;
    float z, ez;
  } cases[] = {
      {"no PRES block", 0, 16, 1.0f, 0.5f, 0, -7, -7},
      {"a PRES block beyond the last", 3, 16, 1.0f, 0.5f, 0, -7, -7},
      {"no barrel bit", 1, 8, 1.0f, 0.5f, 0, -7, -7},
      {"at pi/2", 1, 16 + 1, 1.57079632679f, 2.0f, 1, 0.0f, 0.002f * 239.5f},
      {"at 1.0", 1, 16, 1.0f, 5.0f, 1, 239.5f * std::tan(1.57079632679f - 1.0f),
       0.002f * 239.5f * (1 + std::pow(std::tan(1.57079632679f - 1.0f), 2.0f))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    xtavo_test::new_dst_event(420);
    fixuptest::gnrl_event({.exp = 1007, .run = 7000, .event = 4, .bz = 4.35f});
    std::vector<int32_t> pi(QGPIPA.NPI);
    std::vector<float> pr(QGPRPA.NPR);
    pi[QGPIPA.JPSOUR - 1] = k.sour;
    pr[QGPRPA.JPTHET - 1] = k.thet, pr[QGPRPA.JPDTHE - 1] = -0.002f;
    pr[QGPRPA.JPPHI - 1] = k.phi, pr[QGPRPA.JPDPHI - 1] = 0.003f;
    int a, b;
    QGSBLK("PRES", 1, QGPIPA.NPI, pi.data(), a, QGPRPA.NPR, pr.data(), b);
    std::vector<int32_t> ti(QGCIPA.NCI);
    std::vector<float> tr(QGCRPA.NCR);
    ti[QGCIPA.JCIPRE - 1] = k.ipre;
    QGSBLK("CTRK", 1, QGCIPA.NCI, ti.data(), a, QGCRPA.NCR, tr.data(), b);
    QGFUNS();
    int iok = -1;
    float point[3] = {-7, -7, -7}, err[3] = {-7, -7, -7};
    QGCTPB(1, iok, point, err);
    EXPECT_EQ(iok, k.iok);
    EXPECT_EQ(point[2], k.z);
    EXPECT_FLOAT_EQ(err[2], k.ez);
    if (k.iok == 0) {
      EXPECT_EQ(point[0], -7.0f);
      EXPECT_EQ(err[0], -7.0f);
      continue;
    }
    EXPECT_FLOAT_EQ(point[0], 239.5f * std::cos(k.phi));
    EXPECT_FLOAT_EQ(point[1], 239.5f * std::sin(k.phi));
    EXPECT_FLOAT_EQ(err[0], std::fabs(point[1] * 0.003f));
    EXPECT_FLOAT_EQ(err[1], std::fabs(point[0] * 0.003f));
  }
}

TEST_F(Qgzcon, TwoHundredListedOfMore) {
  fixuptest::gnrl_event({.exp = 1007, .run = 7000, .event = 2, .bz = 4.35f});
  QGFUNS();
  set_r("GNRL", 1, QGGRPA.JGVE33, 0.01f);
  const int ni = qg::int_positions(qg::kCTRK)[0], nr = qg::real_positions(qg::kCTRK)[0];
  std::vector<int32_t> iw(ni);
  std::vector<float> rw(nr);
  const auto& c = QGCRPA;
  for (int k = 1; k <= 205; ++k) {
    iw.assign(ni, 0);
    rw.assign(nr, 0);
    iw[QGCIPA.JCFTYP - 1] = 16 + 2;
    const std::pair<int, float> w[] = {{c.JCKAPP, 0.002f}, {c.JCPHI0, 0.03f * k}, {c.JCTLAM, 0.2f},
                                       {c.JCZ0, 0.5f},     {c.JCEM11, 1e-10f},   {c.JCEM44, 1e-4f},
                                       {c.JCEM55, 0.01f},  {c.JCPX, 1},          {c.JCPZ, 0.2f}};
    for (auto [pos, v] : w) rw[pos - 1] = v;
    int a, b;
    QGSBLK("CTRK", k, ni, iw.data(), a, nr, rw.data(), b);
  }
  int flag = 0;
  QGZUNC(flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(QGUCTK.I(1), 205) << out;
  const std::vector<int> list = unconstrained_list();
  ASSERT_EQ(list.size(), 200u);
  for (int j = 0; j < 200; ++j) EXPECT_EQ(list[j], j + 1);
  EXPECT_EQ(count_lines("Too many tracks unconstrained!"), 5) << out;
  for (int k : {1, 205}) EXPECT_EQ(iword("CTRK", k, QGCIPA.JCFTYP), 2) << k;
}

TEST_F(Qgzcon, VertexFoundAgainFromTheTracks) {
  const samples::Event ev = book();
  const auto& g = QGGRPA;
  // The read vertex moved away: the refit finds the event's own again.
  for (int w : {g.JGVX, g.JGVY, g.JGVZ}) set_r("GNRL", 1, w, rword("GNRL", 1, w) + 0.5f);
  for (int k = 1; k <= ntrk; ++k) set_i("CTRK", k, QGCIPA.JCVPAT, 2);
  int ierr = 1;
  QGFPRI(ierr);
  ASSERT_EQ(ierr, 0) << out;
  EXPECT_EQ(cx::icxuse(), 1);
  const int vw[3] = {g.JGVX, g.JGVY, g.JGVZ}, ew[3] = {g.JGVE11, g.JGVE22, g.JGVE33};
  for (int j = 0; j < 3; ++j) {
    const float sigma = std::sqrt(rword("GNRL", 1, ew[j]));
    EXPECT_GT(sigma, 0) << j;
    EXPECT_NEAR(rword("GNRL", 1, vw[j]), ev.vertex[j], 5 * sigma + 1e-3) << j;
  }
  int used = 0;
  for (int k = 1; k <= ntrk; ++k) {
    const int vpat = iword("CTRK", k, QGCIPA.JCVPAT);
    EXPECT_EQ(vpat & 2, 2) << k;
    used += vpat & 1;
  }
  EXPECT_GT(used, 2);

  // Two tracks are no vertex: GNRL and the marks stay.
  book();
  for (int k = ntrk; k > 2; --k) fixups::remove_block(qg::kCTRK, k, "TEST", 1);
  QGNBLK("CTRK", ntrk);
  ASSERT_EQ(ntrk, 2);
  const float vx = rword("GNRL", 1, g.JGVX);
  const int vpat = iword("CTRK", 1, QGCIPA.JCVPAT);
  QGFPRI(ierr);
  EXPECT_NE(ierr, 0);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGFPRI", 1, 'E', "Error from CXFPRI after smearing:   -1")) << out;
  EXPECT_EQ(rword("GNRL", 1, g.JGVX), vx);
  EXPECT_EQ(iword("CTRK", 1, QGCIPA.JCVPAT), vpat);

  // Without the vertex package no vertex is found.
  const fixups::VertexPackage linked = fixups::vertex_package;
  fixups::vertex_package = {};
  book();
  out.clear();
  QGFPRI(ierr);
  fixups::vertex_package = linked;
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(count_lines("Error from CXFPRI after smearing:   -1"), 1) << out;
}

TEST_F(Qgzcon, SmearingRefindsTheVertexAndConstrainsAgain) {
  for (int j = 1; j <= 5; ++j) QGSMDR.R(j) = 2.0f;
  const samples::Event ev = book();
  const auto& g = QGGRPA;
  std::vector<int> chosen;
  for (int k = 1; k <= ntrk; ++k)
    if (iword("CTRK", k, QGCIPA.JCSIH1) <= 99999 && std::fabs(rword("CTRK", k, QGCRPA.JCD0)) < 0.3f) {
      constrain(k);
      chosen.push_back(k);
    }
  ASSERT_GT(chosen.size(), 3u);
  const float vx = rword("GNRL", 1, g.JGVX), vz = rword("GNRL", 1, g.JGVZ);
  RECNTL.I(rec::kLimitS) = 1000000;
  QGSMGL();
  EXPECT_EQ(unconstrained_list(), chosen);
  // The vertex refound from the smeared tracks.
  EXPECT_NE(rword("GNRL", 1, g.JGVX), vx);
  EXPECT_NE(rword("GNRL", 1, g.JGVZ), vz);
  const int vw[3] = {g.JGVX, g.JGVY, g.JGVZ}, ew[3] = {g.JGVE11, g.JGVE22, g.JGVE33};
  // The tracks smeared twice as wide, their errors kept: the fit's errors
  // are half what they should be.
  for (int j = 0; j < 3; ++j)
    EXPECT_NEAR(rword("GNRL", 1, vw[j]), ev.vertex[j], 2 * 5 * std::sqrt(rword("GNRL", 1, ew[j])) + 0.01) << j;
  // The z constraint restored: every track unconstrained has it again, and
  // the constrained tracks are exactly those the vertex selection takes
  // (fit kept, no silicon z, within 0.5 cm or 3 sigma of the refound vertex
  // in x-y, z0 as smeared within 100 cm or 10 sigma).
  const float nvx = rword("GNRL", 1, g.JGVX), nvy = rword("GNRL", 1, g.JGVY);
  std::vector<int> want, got;
  for (int k = 1; k <= ntrk; ++k) {
    const auto& c = QGCRPA;
    if ((iword("CTRK", k, QGCIPA.JCFTYP) & 16) != 0) got.push_back(k);
    if (iword("CTRK", k, QGCIPA.JCFTYP) < 0 || iword("CTRK", k, QGCIPA.JCSIH1) > 99999 ||
        iword("CTRK", k, QGCIPA.JCSIH2) > 99999)
      continue;
    const float phi0 = rword("CTRK", k, c.JCPHI0);
    const float d = rword("CTRK", k, c.JCD0) - std::cos(phi0) * nvy + std::sin(phi0) * nvx;
    float z0 = 0;
    QGUNCZ(k, z0);
    const float ez = rword("CTRK", k, c.JCEM55);
    const bool xy = std::fabs(d) <= 0.5f || d * d / rword("CTRK", k, c.JCEM33) <= 9.0f;
    // The constrained EM55 is below the free one: the z test is looser here
    // only for tracks beyond 100 cm, of which a hadron event has none.
    if (xy && (std::fabs(z0) <= 100.0f || z0 * z0 / ez <= 100.0f)) want.push_back(k);
  }
  EXPECT_EQ(got, want);
  for (int k : chosen) EXPECT_NE(iword("CTRK", k, QGCIPA.JCFTYP) & 16, 0) << k;
  EXPECT_TRUE(fixuptest::reported(lines(), "QGSMGL", 4, 'S', "Smearing completed successfully")) << out;
  EXPECT_EQ(count_lines("New trk params uncalculable"), 0) << out;
  EXPECT_EQ(count_lines("Error from CXFPRI"), 0) << out;
}

}  // namespace
