// The dE/dx update after tracking changes on sample hadron events: the
// first-call lines, the statuses that change nothing, the words as read
// uncorrected, the weights recomputed, the energy-loss correction kept.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/dedx_fixture.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "testing/commands.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;

struct Words {
  std::array<int32_t, 100> i{};
  std::array<float, 100> r{};
  bool operator==(const Words& o) const { return i == o.i && r == o.r; }
};

class Dxbt : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    saved_cro_ = CRO;
    dedxtest::fresh_tables();
    DXWORK.clear();
    DXPAR.I(dxp::kCurVersion) = 205, DXPAR.I(dxp::kRevision) = 1, DXPAR.I(dxp::kModDate) = 10121;
    DXPAR.I(dxp::kMode) = -3, DXPAR.I(dxp::kWeight) = -2;
    QGDXSX();
    sample_event(true);
  }
  void TearDown() override {
    RCLINK.I(lk::kMC) = 0;
    CRO = saved_cro_;  // no simulated event's header left for the next test
    QGCFIX.I(103) = 0;
    JobTest::TearDown();
  }
  // A simulated 1995 hadron event (generator 137), the tracks copied as
  // the catalogue copies them when copy is set.
  void sample_event(bool copy) {
    xtavo_test::new_dst_event(420);
    samples::Generator gen(samples::Config{});
    samples::book_event(gen.next(samples::Kind::Hadrons));
    dedxtest::simulated_1995(++event_);
    QGFUNS();
    QGNBLK("CTRK", ntrk);
    ASSERT_GT(ntrk, 5);
    ASSERT_GT(word(1, QGCRPA.JCDEDX), 0.0f);
    if (copy) QGFIX(10);
  }
  static Words block(int k) {
    Words w;
    int ni = 0, nr = 0;
    QGFBLK("CTRK", k, 100, w.i.data(), ni, 100, w.r.data(), nr);
    return w;
  }
  std::vector<Words> tracks() const {
    std::vector<Words> v;
    for (int k = 1; k <= ntrk; ++k) v.push_back(block(k));
    return v;
  }
  static float word(int k, int w) {
    int iv = 0, oki = 0, okr = 0;
    float v = 0;
    QGFWRD("CTRK", k, 0, iv, oki, w, v, okr);
    return v;
  }
  static void set(int k, int w, float v) {
    int oki = 0, okr = 0;
    QGSWRD("CTRK", k, 0, 0, oki, w, v, okr);
  }
  // The lines of routine in order, each given as "  NN- S      text".
  bool in_order(const std::string& routine, const std::vector<std::string>& want) const {
    size_t next = 0;
    for (const std::string& l : lines()) {
      if (next == want.size()) break;
      const std::string head = " " + routine + "-" + want[next].substr(0, 7), text = want[next].substr(13);
      if (l.rfind(head, 0) == 0 && l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
        ++next;
    }
    return next == want.size();
  }
  // DEDX of every track after the update of the sample event untouched.
  std::vector<float> updated_as_read() {
    sample_event(true);
    int st = -1;
    QGDXUP(st);
    EXPECT_EQ(st, 0);
    std::vector<float> v;
    for (int k = 1; k <= ntrk; ++k) v.push_back(word(k, QGCRPA.JCDEDX));
    sample_event(true);
    return v;
  }
  int ntrk = 0;
  int event_ = 0;
  decltype(CRO) saved_cro_;
};

// A sample event is written at the final scale: the chain changes no DEDX.
TEST_F(Dxbt, SampleValuesKept) {
  sample_event(true);
  std::vector<float> before;
  for (int k = 1; k <= ntrk; ++k) before.push_back(word(k, QGCRPA.JCDEDX));
  int st = -1;
  QGDXUP(st);
  EXPECT_EQ(st, 0);
  // Taking a factor off and back on may move the last bit.
  for (int k = 1; k <= ntrk; ++k) EXPECT_FLOAT_EQ(word(k, QGCRPA.JCDEDX), before[k - 1]) << k;
}

TEST_F(Dxbt, FirstCallLines) {
  const std::string full = "   4- I      use dE/dx + momentum error for weights (opt FULL)";
  const std::string mode3 = "   3- I      correct and update dE/dx, error + weights";
  const std::string init = "   2- I      dE/dx DST-processing initialized:";
  const std::string done = "  18- I      dE/dx updated after tracking changes.";
  struct Case {
    int version, expt, mode, wt;
    std::vector<std::string> lines;
    int version_after, expt_after;
  } cases[] = {
      {205, 0, -3, -2, {"   1- I      QGDX205/01 called; last modification  10121", init, mode3, full, "   5- I      use signed weights", done}, 205, 0},
      {150, 0, -3, -2,
       {"   6- W      ATTENTION: Obsolete QGDX version selected", "   7- E      No support for obsolete QGDX version 150",
        "   8- W      Using QGDX version 205 instead", "   1- I      Using QGDX version 205 instead", init, done}, 205, 0},
      {203, 0, -3, -2, {"   6- W      ATTENTION: Obsolete QGDX version selected", "   1- I      QGDX203/15 called; last modification 980430", init, done}, 203, 0},
      {202, 0, -3, -2, {"   1- I      QGDX202/04 called; last modification 970920", init, done}, 202, 0},
      {204, 0, -3, -2, {"   1- I      QGDX204/01 called; last modification  10121", init, done}, 204, 0},
      {205, 25, -3, -2, {"   9- I      ATTENTION: Experiment number * used for MC", "  10- I      dE/dx will be rescaled for MONTE CARLO", done}, 205, 20},
      {205, 3, -3, -2, {"   9- I      ATTENTION: Experiment number 3 used for MC", done}, 205, 3},
      {205, 0, 1, 1, {init, "   3- I      correct and update dE/dx + error only", done}, 205, 0},
      {205, 0, 2, 1, {"   3- I      correct and update dE/dx weights only", "   4- I      use dE/dx error only for weights (opt FAST)", "   5- I      use positive weights only", done}, 205, 0},
      {205, 0, -3, -3, {"   4- I      use automatic selection of weight option", done}, 205, 0},
  };
  for (const Case& c : cases) {
    DXPAR.I(dxp::kInit) = 0;
    DXPAR.I(dxp::kVersion) = c.version;
    DXPAR.I(dxp::kExpt) = c.expt;
    DXPAR.I(dxp::kMode) = c.mode;
    DXPAR.I(dxp::kWeight) = c.wt;
    sample_event(true);
    out.clear();
    int st = -1;
    QGDXUP(st);
    EXPECT_EQ(st, 0) << c.lines[0] << "\n" << out;
    EXPECT_TRUE(in_order("QGDXUP", c.lines)) << c.lines[0] << "\n" << out;
    EXPECT_EQ(DXPAR.I(dxp::kVersion), c.version_after);
    EXPECT_EQ(DXPAR.I(dxp::kExpt), c.expt_after);
    if (c.mode == 1) {
      EXPECT_FALSE(printed("use signed weights") || printed("use positive")) << out;
    }
    // Once a job.
    out.clear();
    QGDXUP(st);
    EXPECT_FALSE(printed("initialized")) << out;
  }
}

// Each failure reports and leaves the tracks and the copy as they were.
TEST_F(Dxbt, FailuresChangeNothing) {
  struct Case {
    const char* what;
    int status;
    const char* line;
  } cases[] = {
      {"version", 2, "  12- E      Obsolete QGDX version 150 used, dE/dx not updated."},
      {"no QG", 3, "  13- E      QG bank does not exist, dE/dx not updated."},
      {"no GNRL", 4, "  14- E      GNRL bank does not exist, dE/dx not updated."},
      {"no CTRK", 5, "  15- E      CTRK bank does not exist, dE/dx not updated."},
      {"five links", 6, "  16- E      QGCO bank does not exist, dE/dx not updated."},
      {"link 6 empty", 6, "  17- E      QGCO bank does not exist, dE/dx not updated."},
      {"unidentified", 7, "  19- E      correct dE/dx parameters not found, dE/dx not updated."},
  };
  int st = 0;
  QGDXUP(st);  // the first-call lines
  ASSERT_EQ(st, 0);
  for (const Case& c : cases) {
    const std::string what = c.what;
    sample_event(what != "five links");
    const int lqg = RCLINK.I(lk::kQG);
    int32_t gnrl = down(lqg, 1), ctrk = down(lqg, 2);
    if (what == "five links") {
      ASSERT_LT(zebra::bank::ns(gnrl), 6);
    }
    set(1, QGCRPA.JCDEDX, 99.0f);  // a change since the copy
    const std::vector<Words> before = tracks();
    const int32_t copy = down(gnrl, 6);
    if (what == "version") DXPAR.I(dxp::kVersion) = 150;
    if (what == "no QG") RCLINK.I(lk::kQG) = 0;
    if (what == "no GNRL") MZDROP(ixevent(), gnrl, "L"), gnrl = 0;
    if (what == "no CTRK") MZDROP(ixevent(), ctrk, "L");
    if (what == "link 6 empty") {
      int32_t l = down(gnrl, 6);
      MZDROP(ixevent(), l, "L");
    }
    if (what == "unidentified") CRO.I(cro::kSimVersion) = 120;
    QGFUNS();
    out.clear();
    st = -1;
    QGDXUP(st);
    RCLINK.I(lk::kQG) = lqg;
    DXPAR.I(dxp::kVersion) = 205;
    EXPECT_EQ(st, c.status) << what;
    EXPECT_TRUE(in_order("QGDXUP", {c.line})) << what << "\n" << out;
    QGFUNS();
    if (what != "no CTRK" && what != "no GNRL") {
      EXPECT_TRUE(tracks() == before) << what;
      EXPECT_EQ(word(1, QGCRPA.JCDEDX), 99.0f) << what;
    }
    if (c.status < 6 && gnrl != 0) {
      EXPECT_EQ(down(gnrl, 6), copy) << what;
    }
  }
}

// The update: DEDX from the words as read whatever the current ones, the
// weights of the current momentum and its error, the copy back at GNRL
// link 6; QGDXBT does the same for any track number.
TEST_F(Dxbt, UpdateReadsTheWordsAsRead) {
  const std::vector<float> want = updated_as_read();
  const int lqg = RCLINK.I(lk::kQG);
  const int32_t gnrl = down(lqg, 1), ctrk = down(lqg, 2), copy = down(gnrl, 6);
  set(1, QGCRPA.JCDEDX, 99.0f);
  set(2, QGCRPA.JCP, 1.25f * word(2, QGCRPA.JCP));
  for (int pass = 0; pass < 2; ++pass) {
    out.clear();
    int st = -1;
    if (pass == 0) {
      QGDXUP(st);
    } else {
      set(1, QGCRPA.JCDEDX, 77.0f);
      QGDXBT(7, 0, 0, st);
      EXPECT_TRUE(in_order("QGDXBT", {"   1- I      Obsolete routine QGDXBT called",
                                      "   2- I      Calling new dE/dx update routine QGDXUP now"}))
          << out;
    }
    EXPECT_EQ(st, 0) << out;
    EXPECT_TRUE(in_order("QGDXUP", {"  18- I      dE/dx updated after tracking changes."})) << out;
    EXPECT_EQ(down(lqg, 2), ctrk);
    EXPECT_EQ(down(gnrl, 6), copy);
    int weighted = 0;
    for (int k = 1; k <= ntrk; ++k) {
      const float dedx = word(k, QGCRPA.JCDEDX), dded = word(k, QGCRPA.JCDDED);
      EXPECT_EQ(dedx, want[k - 1]) << k;
      if (!(dedx > 0 && dded > 0)) continue;
      const float p = word(k, QGCRPA.JCP), dp = word(k, QGCRPA.JCDP);
      const double t = word(k, QGCRPA.JCTLAM);
      DXMEAS.R(9) = static_cast<float>(t / std::sqrt(1 + t * t));
      float w[5];
      QGDXW2(dedx, dded, p, dp, w);
      const int words[5] = {QGCRPA.JCWDP, QGCRPA.JCWDK, QGCRPA.JCWDPI, QGCRPA.JCWDMU, QGCRPA.JCWDE};
      for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(word(k, words[i]), w[i]) << k << " " << i;
      ++weighted;
    }
    EXPECT_GT(weighted, 5);
  }
}

// The modes: 1 the dE/dx only, 2 the weights only.
TEST_F(Dxbt, ModesUpdateTheirWords) {
  const float dedx = updated_as_read()[0];
  for (int mode : {1, 2}) {
    sample_event(true);
    DXPAR.I(dxp::kMode) = mode;
    set(1, QGCRPA.JCDEDX, 99.0f);
    set(1, QGCRPA.JCWDPI, 5.0f);
    int st = -1;
    QGDXUP(st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(word(1, QGCRPA.JCDEDX), mode == 1 ? dedx : 99.0f) << mode;
    if (mode == 1) {
      EXPECT_EQ(word(1, QGCRPA.JCWDPI), 5.0f);
    }
    if (mode == 2) {
      EXPECT_LE(std::fabs(word(1, QGCRPA.JCWDPI)), 1.0f);
    }
  }
}

// With the energy-loss correction applied to the event it is taken off
// before and put back after: the momenta and the saved masses unchanged,
// also of the tracks it was not applied to.
TEST_F(Dxbt, EnergyLossKept) {
  QGCFIX.I(103) = fortran::hollerith("LOSS");
  ASSERT_TRUE(QGFIXD("LOSS"));
  for (int k = 1; k <= ntrk; k += 2) QGLOSC(k, k % 4 == 1 ? 0.13956755f : 0.493677f, 1);
  ASSERT_EQ(DXWORK.R(602), 0.0f);
  std::vector<float> p;
  for (int k = 1; k <= ntrk; ++k) p.push_back(word(k, QGCRPA.JCP));
  std::array<int32_t, 200> masses;
  for (int k = 1; k <= 200; ++k) masses[k - 1] = DXWORK.I(600 + k);
  ASSERT_NE(DXWORK.R(601), 0.0f);
  int st = -1;
  QGDXUP(st);
  ASSERT_EQ(st, 0) << out;
  for (int k = 1; k <= ntrk; ++k) EXPECT_NEAR(word(k, QGCRPA.JCP), p[k - 1], 1e-5 * p[k - 1]) << k;
  for (int k = 1; k <= 200; ++k) EXPECT_EQ(DXWORK.I(600 + k), masses[k - 1]) << k;
}

// DEDX_IMPROVE typed at the prompt: the older entry announces itself and
// updates the event, whatever the track, mode and weight option; without
// the copy the update says why not.
TEST_F(Dxbt, ImprovedAtThePrompt) {
  QGIKU();
  auto saved = services.QGDXBX;
  services.QGDXBX = QGDXBX;
  int st = 0;
  QGDXUP(st);  // the first-call lines
  const std::vector<float> want = updated_as_read();
  set(2, QGCRPA.JCDEDX, 99.0f);
  out.clear();
  EXPECT_TRUE(xtavo_test::run_typed("/QG/DEDX_IMPROVE 3 -2 -3"));
  EXPECT_TRUE(in_order("QGDXBT", {"   1- I      Obsolete routine QGDXBT called",
                                  "   2- I      Calling new dE/dx update routine QGDXUP now"}))
      << out;
  EXPECT_TRUE(in_order("QGDXUP", {"  18- I      dE/dx updated after tracking changes."})) << out;
  // Track 2's dE/dx from the words as read, as every other track's.
  EXPECT_EQ(word(2, QGCRPA.JCDEDX), want[1]);
  sample_event(false);
  out.clear();
  EXPECT_TRUE(xtavo_test::run_typed("/QG/DEDX_IMPROVE 0"));
  EXPECT_TRUE(in_order("QGDXUP", {"  16- E      QGCO bank does not exist, dE/dx not updated."})) << out;
  services.QGDXBX = saved;
}

}  // namespace
