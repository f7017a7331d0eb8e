// Trigger and pre-trigger logic simulation against expectations formed from
// the geometric rules, and the counting of disagreements.
#include <gmock/gmock.h>

#include <random>

#include "calib/tr/detail/sim.hpp"
#include "calib/tr/tests/tr_fixture.hpp"

namespace {

using ::testing::ElementsAre;
using trtest::TrTest;

// Clusters of a 24-sector ring from its runs: one per three sectors of a run.
int clusters_by_runs(uint32_t ring) {
  if (ring == 0xFFFFFFu) return 6;
  int n = 0;
  for (int s = 0; s < 24; ++s) {
    const bool on = ring >> s & 1u, before = ring >> ((s + 23) % 24) & 1u;
    if (!on || before) continue;
    int len = 0;
    while (ring >> ((s + len) % 24) & 1u) ++len;
    n += (len + 2) / 3;
  }
  return n;
}

class Simulation : public TrTest {
 protected:
  void SetUp() override {
    TrTest::SetUp();
    set_run(1, 4000);
    TRDEFD();  // VTRIG050
  }
  std::span<const int32_t> def() const { return {TRTDFC.at(1), static_cast<size_t>(TRTDFC.I(9))}; }
  static int bit_of(int signal) { return TRMAPS.I(120 + signal); }
  static bool on(const int32_t* w, int signal) { return TRBTST(w, bit_of(signal)) == 1; }
  // Stream bit b of the layer whose input starts at word first (1-based).
  static void hit(int32_t* itpm, int first, int b) {
    itpm[first - 1 + b / 32] |= static_cast<int32_t>(1u << (b % 32));
  }
  // TT hit in row r, sector s (both from 1).
  static void tt(int32_t* itpm, int r, int s) { hit(itpm, 1, 24 * (r - 1) + s - 1); }
  std::array<int32_t, 4> simulate(const int32_t* itpm, std::array<int32_t, 4> rec = {}) {
    int32_t work[22], isim[4], ispam = 0;
    TRSCTL(itpm, rec.data(), def(), work, isim, ispam);
    return {isim[0], isim[1], isim[2], isim[3]};
  }
};

TEST_F(Simulation, ClustersOnTheRing) {
  struct Case {
    uint32_t ring;
    int n;
  } cases[] = {{0xFFFFFF, 6}, {0x1F, 2}, {0x800001, 1}, {0x1, 1}, {0, 0}, {0x7, 1}, {0xF, 2}, {0x505, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(tr::detail::clusters(c.ring), c.n) << std::hex << c.ring;
    EXPECT_EQ(clusters_by_runs(c.ring), c.n) << std::hex << c.ring;
  }
  // Random rings spread over the rows: the two cluster signals follow the count.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    int32_t itpm[22] = {};
    uint32_t ring = 0;
    for (int s = 1; s <= 24; ++s)
      if (rng() % 3 == 0) {
        ring |= 1u << (s - 1);
        tt(itpm, 1 + static_cast<int>(rng() % 6), s);
      }
    const auto w = simulate(itpm);
    const int n = clusters_by_runs(ring);
    ASSERT_EQ(on(w.data(), 92), n >= 1) << std::hex << ring;
    ASSERT_EQ(on(w.data(), 93), n >= 2) << std::hex << ring;
  }
}

TEST_F(Simulation, BackToBackAndRowSignals) {
  struct Case {
    int r1, s1, r2, s2;
    bool back;
  } cases[] = {{1, 1, 6, 13, true}, {1, 1, 6, 12, false}, {2, 7, 5, 19, true}, {3, 20, 4, 8, true},
               {2, 1, 4, 13, false}, {1, 24, 6, 12, true}};
  for (const Case& c : cases) {
    int32_t itpm[22] = {};
    tt(itpm, c.r1, c.s1);
    tt(itpm, c.r2, c.s2);
    const auto w = simulate(itpm);
    EXPECT_EQ(on(w.data(), 116), c.back) << c.r1 << "/" << c.s1 << " " << c.r2 << "/" << c.s2;
    EXPECT_EQ(on(w.data(), 91), c.r1 > 1 && c.r1 < 6);  // barrel
  }
}

TEST_F(Simulation, GatesAndLayerRows) {
  // TOF: the built-in gate word 7 passes only the first three bytes (word 6).
  int32_t itpm[22] = {};
  itpm[6] = 1;  // word 7
  itpm[7] = 1;  // word 8
  auto w = simulate(itpm);
  EXPECT_FALSE(on(w.data(), 94));
  itpm[5] = 1 << 23;  // word 6, sector 24 of row 1
  w = simulate(itpm);
  EXPECT_TRUE(on(w.data(), 94));
  // A muon hit at stream bit 50: sector 3 of the middle group, rows 2-5.
  int32_t mu[22] = {};
  hit(mu, 19, 50);
  tt(mu, 3, 3);
  w = simulate(mu);
  EXPECT_TRUE(on(w.data(), 102));   // TPMUB
  EXPECT_TRUE(on(w.data(), 103));   // TPMU1
  EXPECT_FALSE(on(w.data(), 112));  // TPMUL
  EXPECT_TRUE(on(w.data(), 84));    // TPTTMU: TT row 3 sector 3 too
  int32_t mu1[22] = {};
  hit(mu1, 19, 50);
  tt(mu1, 1, 3);
  EXPECT_FALSE(on(simulate(mu1).data(), 84));
}

TEST_F(Simulation, SignalsTheDefinitionLacksKeepTheirBits) {
  const int b = bit_of(92);  // TPTT1
  std::array<int32_t, 4> rec{};
  trtest::set_bit(rec.data(), b);
  int32_t empty[22] = {};
  EXPECT_EQ(TRBTST(simulate(empty, rec).data(), b), 0);  // cleared by the simulation
  TRMAPS.I(120 + 92) = 0;
  EXPECT_EQ(TRBTST(simulate(empty, rec).data(), b), 1);  // not in the definition: untouched
}

TEST_F(Simulation, NoGateArray) {
  std::vector<int32_t> d(def().begin(), def().end());
  d[17] = 0;
  std::array<int32_t, 4> rec{};
  trtest::set_bit(rec.data(), bit_of(91));
  int32_t full[22];
  for (int32_t& v : full) v = -1;
  int32_t work[22], isim[4], ispam = 0;
  TRSCTL(full, rec.data(), d, work, isim, ispam);
  EXPECT_THAT(message_list("TRTPIG"), ElementsAre("TRTPIG 1 E No gate array in definition block"));
  EXPECT_EQ(TRBTST(isim, bit_of(91)), 0);  // the rows are empty
  for (int32_t v : work) EXPECT_EQ(v, 0);
}

TEST_F(Simulation, CopySignalsFollowTheirOriginal) {
  set_run(1, 100);
  TRDEFD();  // VTRIG022 carries TPTTL_1 and TPTTR_1
  tr::reset_job_state();
  int32_t itpm[22] = {};
  tt(itpm, 1, 5);
  const auto w = simulate(itpm);
  EXPECT_TRUE(on(w.data(), 106));
  EXPECT_TRUE(on(w.data(), 71));
  EXPECT_FALSE(on(w.data(), 72));
}

TEST_F(Simulation, PamStageAndHardwareCheck) {
  int32_t itpm[22] = {};
  tt(itpm, 2, 4);
  int32_t work[22], isim[4], ispam = 0, zero[4] = {};
  TRSCTL(itpm, zero, def(), work, isim, ispam);
  // Same trigger words, PAM words differing in bits 0 and 5.
  const int32_t pam = ispam ^ 0x21;
  TRCHK(itpm, isim, &pam, def());
  EXPECT_EQ(TRSUMC.I(743), 1);
  EXPECT_EQ(TRSUMC.I(748), 1);
  EXPECT_EQ(TRSUMC.I(776), 1);
  EXPECT_EQ(TRSUMC.I(775), 0);
  EXPECT_THAT(message_list("TRCHK"), ElementsAre("TRCHK 3 W PAM ERROR DETECTED"));
  // Recorded words without the matrix bits: every missing bit counted.
  out.clear();
  int32_t p = 0;
  TRSPAM(zero, def(), p);
  TRCHK(itpm, zero, &p, def());
  for (int n = 1; n <= 120; ++n) EXPECT_EQ(TRSUMC.I(622 + n), TRBTST(isim, n)) << n;
  EXPECT_EQ(TRSUMC.I(775), 1);
  EXPECT_THAT(message_list("TRCHK"), ElementsAre("TRCHK 1 W THETA-PHI MATRIX ERROR DETECTED"));
  out.clear();
  const int32_t wrong = p ^ 1;
  TRCHK(itpm, zero, &wrong, def());
  EXPECT_THAT(message_list("TRCHK"), ElementsAre("TRCHK 1 W THETA-PHI MATRIX ERROR DETECTED",
                                                 "TRCHK 2 W TP & PAM ERROR DETECTED"));
}

TEST_F(Simulation, PamRecordsBeyondTheThirtySecond) {
  std::vector<int32_t> d(20, 0);
  d[13] = 21;
  d.push_back(40);
  for (int r = 0; r < 40; ++r) d.insert(d.end(), {10, 1, 0, 0, 0, 0, 1, 0, 0, 0});
  d.push_back(tr::kTriggerCheck);
  d[8] = static_cast<int32_t>(d.size());
  const int32_t w[4] = {1, 0, 0, 0};
  int32_t p = 0;
  TRSPAM(w, d, p);
  EXPECT_EQ(static_cast<uint32_t>(p), 0xFFFFFFFFu);
  // An empty list repeats the last list with blocks; none before it: off.
  auto e = std::vector<int32_t>(20, 0);
  e[13] = 21;
  e.insert(e.end(), {3, 3, 2, 0, 11, 2, 1, 1, 0, 0, 0, 1, 0, 0, 0, 3, 2, 0, 0});
  e.push_back(tr::kTriggerCheck);
  e[8] = static_cast<int32_t>(e.size());
  TRSPAM(w, e, p);
  EXPECT_EQ(p, 0b110);
}

class PreSimulation : public TrTest {
 protected:
  void SetUp() override {
    TrTest::SetUp();
    set_run(1, 4000);
    TRPDEF();  // PDEF013
  }
  std::span<const int32_t> def() const { return {TRTDFC.at(1501), static_cast<size_t>(TRTDFC.I(1509))}; }
  static int bit_of(int s) { return TRPMPS.I(68 + s); }
  std::array<int32_t, 2> simulate(const int32_t phi[5], std::array<int32_t, 2> rec = {}) {
    int32_t isim[2], pp = 0;
    TRPCPL(phi, rec.data(), def(), isim, pp);
    return {isim[0], isim[1]};
  }
  // The signals on among the given ones.
  std::vector<int> on_of(const std::array<int32_t, 2>& w, std::initializer_list<int> sigs) {
    std::vector<int> v;
    for (int s : sigs)
      if (TRPTST(w.data(), bit_of(s)) == 1) v.push_back(s);
    return v;
  }
};

int32_t sectors(std::initializer_list<int> a, std::initializer_list<int> b = {}) {
  uint32_t w = 0;
  for (int s : a) w |= 1u << (s - 1);
  for (int s : b) w |= 1u << (s + 15);
  return static_cast<int32_t>(w);
}

TEST_F(PreSimulation, PhiBoardSignals) {
  struct Case {
    const char* what;
    std::array<int32_t, 5> phi;
    std::vector<int> on;  // among CV1 CV2 CVOP CJ1 CVCJS CVCJO TB1 TBCJO TBCJS TBCVS
  };
  const Case cases[] = {
      {"CV 1 and 7", {sectors({1, 7}), 0, 0, 0, 0}, {9, 1, 3}},
      {"CV 1 and 2", {sectors({1, 2}), 0, 0, 0, 0}, {9}},
      {"CV 1 and 12", {sectors({1, 12}), 0, 0, 0, 0}, {9}},
      {"CV 3 and CJ 3", {sectors({3}, {3}), 0, 0, 0, 0}, {9, 10, 11}},
      {"CV 3 and CJ 9", {sectors({3}, {9}), 0, 0, 0, 0}, {9, 10, 12}},
      {"TB 4 and CJ 10", {sectors({}, {10}), sectors({4}), 0, 0, 0}, {10, 13, 19}},
      {"TB 4 and CV 4", {sectors({4}), sectors({4}), 0, 0, 0}, {9, 13, 18}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(on_of(simulate(c.phi.data()), {9, 1, 3, 10, 11, 12, 13, 19, 20, 18}), c.on) << c.what;
}

TEST_F(PreSimulation, MissingSignalChangesNoBit) {
  const int32_t phi[5] = {};
  std::array<int32_t, 2> rec{};
  trtest::set_bit(rec.data(), 9);  // CV1's bit, recorded on
  EXPECT_EQ(TRPTST(simulate(phi, rec).data(), 9), 0);
  TRPMPS.I(68 + 9) = 0;
  EXPECT_EQ(simulate(phi, rec), rec);
}

TEST_F(PreSimulation, PpamComparedOnItsLowEightBits) {
  const int32_t phi[5] = {sectors({2, 8}), 0, 0, 0, 0};
  int32_t isim[2], pp = 0;
  const int32_t zero[2] = {};
  TRPCPL(phi, zero, def(), isim, pp);
  const int32_t high = pp | 0x7F00;
  TRPCHK(phi, isim, &high, def());
  EXPECT_EQ(TRSPSU.I(672), 0);
  EXPECT_TRUE(message_list("TRPCHK").empty());
  const int32_t off = pp ^ 0x81;
  TRPCHK(phi, isim, &off, def());
  EXPECT_EQ(TRSPSU.I(639), 1);
  EXPECT_EQ(TRSPSU.I(646), 1);
  EXPECT_EQ(TRSPSU.I(672), 1);
  TRPCHK(phi, zero, &pp, def());
  EXPECT_EQ(TRSPSU.I(671), 1);
  EXPECT_EQ(TRSPSU.I(570 + 9), 1);
  EXPECT_THAT(message_list("TRPCHK"), ElementsAre("TRPCHK 3 W PPAM error detected", "TRPCHK 1 W Phi board error detected",
                                                  "TRPCHK 2 W Phi + PPAM error detected"));
}

}  // namespace
