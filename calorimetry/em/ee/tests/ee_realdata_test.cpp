// Real-data-like end-cap events: the simulation's raw ADC words on the
// read-out channels and its run constants in a calibration database,
// which the processor reads at the run's start; the block energies come
// back as the simulated deposits.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "calib/qo/qo.hpp"
#include "calorimetry/em/ee/tests/ee_fixture.hpp"
#include "fortran/units.hpp"
#include "framework/services.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/rz.hpp"

namespace {

using zebra::bank::nd;

constexpr int kLun = 73;

class EeRealData : public xtavo_test::EeJobTest {
 protected:
  void SetUp() override {
    EeJobTest::SetUp();
    versions_ = CRVER;
    QOEND(" ", "AW");
    QOFLAG.clear();
    select({"CAL", "CLUS", "SPLC"});
  }
  void TearDown() override {
    RCHTOP[8] = "    ";
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
    // The simulation's fresh start forgot the packages' version words.
    CRVER = versions_;
    EeJobTest::TearDown();
  }
  // The run's constants written by the simulation, opened as the job's
  // database and read by the run set-up.
  void start_run(const rawsim::EeReadout& r) {
    readout_ = r;
    consts_ = rawsim::ee_constants(r);
    const std::string path = scratch_.path("run.eedb");
    std::string msg;
    ASSERT_TRUE(rawsim::write_ee_database(path, kLun, consts_, 1500, msg)) << msg;
    open_database(path);
    CRO.I(cro::kRun) = 2000, CRO.I(cro::kEvent) = 1;
    set_experiment(r.experiment);
    out.clear();
    EECALR();
  }
  static void open_database(const std::string& path) {
    int unit = kLun, lrec = 0, st = -1;
    std::string dir = " ";
    RZOPEN(unit, dir, path, " ", lrec, st);
    ASSERT_EQ(st, 0);
    QOINI(kLun, rawsim::kEeDbTop, "TESTER", " ", " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    RCHTOP[8] = rawsim::kEeDbTop;
  }
  // One gun event through the simulation; returns EEMC.
  int simulate(int pid, double e, double theta, double phi = -1) {
    RMARIN(311 + event_, 0, 0);
    rawsim::GunConfig g;
    g.on = true, g.pid = pid, g.lo = g.hi = e, g.theta_lo = g.theta_hi = theta;
    if (phi >= 0) g.phi_lo = g.phi_hi = phi;
    const samples::Event ev = rawsim::gun_event(g, samples::Config{}, ++event_);
    xtavo_test::new_event();
    set_experiment(readout_.experiment);
    rawsim::EeConfig c;
    c.readout = readout_;
    auto ch = rawsim::make_ee_chamber(c);
    return down(rawsim::simulate_into_event(*ch, ev), rawsim::kEeTruthLink);
  }
  // The truth of the current event: code -> MeV dealt.
  static std::map<int, double> dealt(int lmc) {
    const int np = static_cast<int>(Q(lmc + 1)), nb = static_cast<int>(Q(lmc + 2));
    std::map<int, double> truth;
    for (int k = 0; k < nb; ++k)
      truth[static_cast<int>(Q(lmc + 3 + rawsim::kEeTruthWords * np + 2 * k))] =
          Q(lmc + 4 + rawsim::kEeTruthWords * np + 2 * k);
    return truth;
  }
  static int rec(int first, int e) { return down(down(RCLINK.I(lk::kDAC), 8), eect::link(first, e)); }
  // The energy (MeV) of one coarse ADC count on the channel of a block.
  double count_mev(int code) const {
    const rawsim::EeEndCap& cap = consts_.cap[static_cast<size_t>(code / 10000 - 1)];
    const int k = cap.channel_index(code);
    int ch = 0;
    for (int i = 0; i < rawsim::kEeChannels; ++i)
      if (cap.index[static_cast<size_t>(i)] == k) ch = i;
    return 1000.0 / (cap.slpc[static_cast<size_t>(ch)] * cap.coef[static_cast<size_t>(k - 1)]) *
           cap.dee[k <= rawsim::kEeBlocks / 2 ? 0 : 1];
  }
  xtavo_test::ScratchDir scratch_;
  rawsim::EeReadout readout_;
  rawsim::EeConstants consts_;
  decltype(CRVER) versions_;  // the version words before the test
  int event_ = 0;
};

TEST_F(EeRealData, RunConstantsComeFromTheDatabase) {
  rawsim::EeReadout r;
  r.on = true;
  start_run(r);
  for (const char* absent : {"Dummy EECO", "Dummy EEAH", "Dummy EEPH"}) EXPECT_FALSE(printed(absent)) << out;
  // The records the simulation writes are found; the geometry and the
  // parameterisation come from the built-ins, and there is no Bhabha set.
  for (const char* name : {"MASTER", "CONFIGURATION", "ADCCAL", "PEDS", "CALIBRATION", "MISCELLANEOUS", "RUN"})
    EXPECT_FALSE(printed(std::string("retrieving data from //MAIN/EEOF/") + name)) << out;
  EXPECT_TRUE(printed("Error   1 retrieving data from //MAIN/EEOF/GEOMETRY")) << out;
  for (int e = 1; e <= 2; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(IQ(rec(eect::kAdc, e) + 2), consts_.adc_set);
    EXPECT_EQ(IQ(rec(eect::kPeds, e) + 2), consts_.ped_set);
    EXPECT_EQ(IQ(rec(eect::kCalib, e) + 2), consts_.cal_set);
    EXPECT_FLOAT_EQ(Q(rec(eect::kCalib, e) + 6), consts_.cap[e - 1].dee[1]);
    // The simulation's master list is the built-in one.
    const int bi = down(rec(eect::kMaster, e), 1);
    ASSERT_EQ(nd(bi), kEEBlocks);
    for (int k = 1; k <= kEEBlocks; ++k) ASSERT_EQ(IQ(bi + k), consts_.cap[e - 1].code[k - 1]) << k;
    // The channel table built from the cabling.
    const int db = down(rec(eect::kConfig, e), 14);
    ASSERT_EQ(nd(db), kEEChannels);
    for (int i = 1; i <= kEEChannels; ++i) ASSERT_EQ(IQ(db + i), consts_.cap[e - 1].index[i - 1]) << i;
  }
}

// Noise off and both read-out thresholds 0: every connected block comes
// back, each within one ADC count's energy of its deposit, the glass's
// temperature corrected; the three swapped cables undone. (Over the empty
// blocks the truncations of negative charges and energies add about an MeV
// a block.)
TEST_F(EeRealData, BlockEnergiesAsDeposited) {
  rawsim::EeReadout r;
  r.on = true, r.noise = 0.0, r.temperature = 21.0;
  start_run(r);
  eer(eef::kCal, 5) = eer(eef::kCal, 6) = 0.0f;
  struct Shot {
    int pid;
    double e, theta, phi;
  } shots[] = {{22, 20.0, 14.22, 38.66},   // onto block 22425, one of a swapped pair
               {11, 10.0, 25.0, -1}, {-11, 30.0, 155.0, -1}, {22, 5.0, 160.0, -1}};
  bool swapped_seen = false;
  for (const Shot& s : shots) {
    SCOPED_TRACE(testing::Message() << s.pid << " " << s.e << " " << s.theta);
    const int lmc = simulate(s.pid, s.e, s.theta, s.phi);
    EEBAT();
    std::map<int, double> truth = dealt(lmc);
    swapped_seen = swapped_seen || truth.count(22425) != 0;
    const int eng = down(down(RCLINK.I(lk::kEC), 5), 2);
    ASSERT_EQ(static_cast<int>(Q(eng + 1)), 2 * kEEBlocks) << out;
    double sum = 0, dealt = 0;
    for (int k = 0; k < 2 * kEEBlocks; ++k) {
      const int code = static_cast<int>(Q(eng + 3 * k + 2));
      const double t = truth.count(code) ? truth[code] : 0.0;
      ASSERT_NEAR(1000.0 * Q(eng + 3 * k + 3), t, count_mev(code) + 1.5) << code;
      if (t > 0) sum += Q(eng + 3 * k + 3), dealt += t / 1000;
    }
    EXPECT_NEAR(sum, dealt, 0.01 * dealt);
  }
  EXPECT_TRUE(swapped_seen);
}

// The default thresholds and pedestal noise: blocks below 0.2 pC are not
// read; a dead block's channel reads nothing and the run lists it.
TEST_F(EeRealData, ThresholdsNoiseAndDeadBlocks) {
  rawsim::EeReadout r;
  r.on = true, r.dead = {12030};
  start_run(r);
  ASSERT_EQ(EECDED.I(1), 1);
  EXPECT_EQ(EECDED.I(2), 12030);
  const double theta = std::atan2(94.0, -rawsim::ee_face(94.0, 0.0)) * 180 / M_PI;
  const int lmc = simulate(22, 20.0, theta, 0.0);
  EEBAT();
  std::map<int, double> truth = dealt(lmc);
  ASSERT_GT(truth[12030], 1000.0);
  const int eng = down(down(RCLINK.I(lk::kEC), 5), 2);
  const int n = static_cast<int>(Q(eng + 1));
  ASSERT_GT(n, 0);
  EXPECT_LT(n, 60);
  for (int k = 0; k < n; ++k) {
    const int code = static_cast<int>(Q(eng + 3 * k + 2));
    EXPECT_NE(code, 12030);
    // Above 0.2 pC, some 20 MeV.
    EXPECT_GT(1000.0 * Q(eng + 3 * k + 3), 15.0) << code;
    EXPECT_NEAR(1000.0 * Q(eng + 3 * k + 3), truth[code], 4 * count_mev(code) + 1.5) << code;
  }
}

// Later experiments: the online block list with energies from the online
// coefficients, recalibrated with the run's set (CALONL read for it); each
// block above the online threshold within a count of its deposit.
TEST_F(EeRealData, OnlineEnergiesRecalibrated) {
  rawsim::EeReadout r;
  r.on = true, r.experiment = 2, r.noise = 0.0;
  start_run(r);
  EXPECT_FALSE(printed("retrieving data from //MAIN/EEOF/CALONL")) << out;
  EXPECT_EQ(IQ(rec(eect::kOnline, 1) + 2), consts_.online_set);
  int blocks = 0;
  for (const double theta : {20.0, 150.0}) {
    const int lmc = simulate(11, 20.0, theta);
    EEBAT();
    std::map<int, double> truth = dealt(lmc);
    std::map<int, double> read;
    const int eng = down(down(RCLINK.I(lk::kEC), 5), 2);
    for (int k = 0; k < static_cast<int>(Q(eng + 1)); ++k)
      read[static_cast<int>(Q(eng + 3 * k + 2))] = 1000.0 * Q(eng + 3 * k + 3);
    for (const auto& [code, mev] : truth) {
      if (mev < 30.0) continue;   // well above 0.2 pC
      ASSERT_TRUE(read.count(code)) << code << " " << mev << out;
      EXPECT_NEAR(read[code], mev, 1.5) << code;
      ++blocks;
    }
    for (const auto& [code, mev] : read) EXPECT_GT(truth[code], 15.0) << code;
  }
  // Without the recalibration the online energies would be some 3 % off.
  EXPECT_GT(blocks, 6);
}

// The simulation job: events written with the database beside them and
// the same records in the constants record, read back through the
// program's reader; the run set-up at the first event takes the
// constants, every block above the thresholds comes back.
TEST_F(EeRealData, EventsThroughTheFileWithTheirConstants) {
  rawsim::RunConfig c;
  c.events = 8, c.chambers = {"EE"};
  c.gun.on = true, c.gun.pid = 11, c.gun.lo = 5, c.gun.hi = 40, c.gun.theta_lo = 150, c.gun.theta_hi = 165;
  c.gun.multiplicity = 2;
  c.ee.readout.on = true, c.ee.readout.noise = 0.0;
  const std::string file = scratch_.path("eedata.fz");
  const rawsim::RunResult w = rawsim::write_raw(file, c);
  ASSERT_EQ(w.ierr, 0) << w.message;
  ASSERT_TRUE(std::filesystem::exists(file + ".eedb"));
  consts_ = rawsim::ee_constants(c.ee.readout);
  // Every event of the file taken (this binary links no selection and
  // no run-condition lists).
  const Services saved = services;
  services.RSELDA = [](int& isel) { isel = 1; };
  services.SUSKIP = services.SUPHYS = [](int& iok) { iok = 1; };
  // Read with the database, then without it: the constants record carries
  // the same records below EECT.
  for (const bool with_database : {true, false}) {
    SCOPED_TRACE(with_database);
    std::string msg;
    ASSERT_TRUE(samples::open_streams("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + file + "'", file + ".in", msg)) << msg;
    if (with_database) open_database(file + ".eedb");
    // The simulation job and the streams started the job's banks afresh:
    // the statistics banks and the processor's set-up again.
    MZWIPE(ixstat());
    RBKSTA();
    select({"CAL", "CLUS", "SPLC"});
    out.clear();
    int events = 0, blocks = 0;
    xtavo_test::read_events([&] {
      RBKREV();
      ASSERT_EQ(CRO.I(cro::kExperiment), 1);
      if (events++ == 0) {
        // The file's constants record set the read directories afresh.
        RCHTOP[8] = with_database ? rawsim::kEeDbTop : "    ";
        EECALR();
      }
      EEBAT();
      const int ex = down(RCLINK.I(lk::kREV), 1), chea = down(down(ex, 2), 4);
      std::map<int, double> truth = dealt(down(chea, rawsim::kEeTruthLink));
      std::map<int, double> read;
      const int eng = down(down(RCLINK.I(lk::kEC), 5), 2);
      for (int k = 0; k < static_cast<int>(Q(eng + 1)); ++k)
        read[static_cast<int>(Q(eng + 3 * k + 2))] = 1000.0 * Q(eng + 3 * k + 3);
      for (const auto& [code, mev] : truth) {
        if (mev < 200.0) continue;   // well above 0.2 pC
        ASSERT_TRUE(read.count(code)) << code << " " << mev << out;
        EXPECT_NEAR(read[code], mev, count_mev(code) + 1.5) << code;
        ++blocks;
      }
    });
    EXPECT_EQ(events, 8) << out;
    EXPECT_GT(blocks, 8 * 2 * 3);
    for (const char* absent : {"Dummy EECO", "Dummy EEAH", "No EEDB bank"}) EXPECT_FALSE(printed(absent)) << out;
    EXPECT_EQ(printed("retrieving data from //MAIN/EEOF/"), with_database) << out;
    RCHTOP[8] = "    ";
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
  }
  services = saved;
  // The file's field and beam spot go with it.
  drop(down(RCLINK.I(lk::kDAC), 19));
}

// A simulated file's constants record carries the simulation's factors
// (1 for every block), which the run set-up keeps and the calibration
// smearing copies.
TEST_F(EeRealData, SimulatedFilesCarryTheSimulationFactors) {
  rawsim::RunConfig c;
  c.events = 2, c.chambers = {"EE"};
  c.gun.on = true, c.gun.pid = 22, c.gun.lo = c.gun.hi = 10, c.gun.theta_lo = 150, c.gun.theta_hi = 165;
  const std::string file = scratch_.path("eesim.fz");
  ASSERT_EQ(rawsim::write_raw(file, c).ierr, 0);
  const Services saved = services;
  services.RSELDA = [](int& isel) { isel = 1; };
  services.SUSKIP = services.SUPHYS = [](int& iok) { iok = 1; };
  std::string msg;
  ASSERT_TRUE(samples::open_streams("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + file + "'", file + ".in", msg)) << msg;
  MZWIPE(ixstat());
  RBKSTA();
  select({"CAL", "CLUS", "SPLC"});
  int events = 0;
  xtavo_test::read_events([&] {
    RBKREV();
    if (events++ > 0) return;
    RCHTOP[8] = "    ";
    EECALR();
    const int ct = down(RCLINK.I(lk::kDAC), 8), cx = down(ct, eect::kEECX);
    ASSERT_EQ(nd(cx), 3231);
    auto factor = [cx](int e, int a, int b) { return Q(cx + 32 + 1600 * (e - 1) + 40 * (a - 1) + (b - 1)); };
    EXPECT_EQ(factor(1, 20, 30), 1.0f);
    EXPECT_EQ(factor(2, 39, 20), 1.0f);
    EXPECT_EQ(factor(2, 39, 30), 0.0f);   // beyond the ring
    EXPECT_EQ(factor(2, 20, 20), 0.0f);   // the beam hole
    EXPECT_EQ(EECDED.I(1), 0);
    eei(eef::kSm, 1) = 1, eer(eef::kSm, 2) = 0.05f;
    EESMCR();
    const int smeared = down(ct, eect::kEECX);
    ASSERT_NE(smeared, cx) << out;
    EXPECT_EQ(LQ(smeared), cx);
    EXPECT_NE(factor(1, 20, 30), 0.0f);
    EXPECT_NEAR(Q(smeared + 32 + 40 * 19 + 29), 1.0f, 0.15f);
  });
  services = saved;
  drop(down(RCLINK.I(lk::kDAC), 19));
  EXPECT_EQ(events, 2) << out;
}

}  // namespace
