// The matching package's set-up, welcome box, setters and quality checks.
#include <gtest/gtest.h>

#include "physics/eflow/tests/mt_fixture.hpp"
#include "testing/cards.hpp"
#include "testing/golden.hpp"

using namespace mttest;
using xtavo_test::golden_section;

namespace {

TEST_F(Mt, InitialisesVersionDefaultsAndCards) {
  // Four words per entry, so entry 52 starts after word 204 and the four checks read words 205 to
  // 208.
  const int g = 4 * (52 - 1);
  EXPECT_EQ(CRVER.I(g + 1), 305);
  EXPECT_EQ(CRVER.I(g + 2), 2);
  EXPECT_EQ(CRVER.I(g + 3), 130314);
  EXPECT_EQ(CRVER.I(g + 4), 20626);
  EXPECT_EQ(MTPRM.I(mt::kNhcj), 20);
  EXPECT_FLOAT_EQ(MTPRM.R(mt::kComx), 0.96223f);
  EXPECT_FLOAT_EQ(MTPRM.R(mt::kEcsw), 2.0f);
  EXPECT_EQ(MTCNTL.I(mt::kHuse), 1);
  EXPECT_FLOAT_EQ(MT200D.R(8), 0.8265f);
  EXPECT_EQ(MT200D.I(9), 1);
  ASSERT_TRUE(xtavo_test::read_cards("MTNHCJ 30\nMTEUHP 2.5\nMTSWUS 1\nMTCMPN 1\nMT300 1\nMTUSNN5 3"));
  EXPECT_EQ(MTPRM.I(mt::kNhcj), 30);
  EXPECT_FLOAT_EQ(MTPRM.R(mt::kEuhp), 2.5f);
  EXPECT_EQ(MTCNTL.I(mt::kSwus), 1);
  EXPECT_EQ(MTCNTL.I(mt::kCmpn), 1);
  EXPECT_EQ(MT300C.I(mt::kRoad300), 1);
  EXPECT_EQ(MT300C.I(mt::kUsnn5), 3);
}

TEST_F(Mt, WelcomeBoxOfEachModeOnce) {
  // Zeroing kBoxes lets a box print again. It is left alone before the next MTWLC(2), which must
  // therefore stay silent even though its mode differs.
  MTCNTL.I(mt::kBoxes) = 0;
  MTWLC(1);
  EXPECT_GOLDEN(lines(), "mt/welcome_mode1.txt");
  out.clear();
  MTWLC(2);
  EXPECT_TRUE(out.empty());
  MTCNTL.I(mt::kBoxes) = 0;
  MTCNTL.I(mt::kFkus) = 1;
  MTCNTL.I(mt::kSwus) = 1;
  MTCNTL.I(mt::kCmpn) = 1;
  MT300C.I(mt::kRoad300) = 1;
  MT300C.I(mt::kPid) = 1;
  MTWLC(2);
  EXPECT_GOLDEN(lines(), "mt/welcome_mode2.txt");
  // The FD and SW conditions belong to the callers of the package's checks.
  out.clear();
  MTCNTL.I(mt::kBoxes) = 0;
  MTCNTL.I(mt::kFeus) = 1;
  MT300C.I(mt::kPid) = 2;
  MTWLC(1);
  EXPECT_GOLDEN(golden_section(lines(), "Condition of Good Hcal Cluster", "Hcal Energy Scaling"),
                "mt/welcome_fd_sw.txt");
  EXPECT_TRUE(has_line(" **                     MT300 PID mode : User PID Flag                     **"));
  // All four FD and SW combinations, each from a cleared kBoxes. kFkus is put back to 0 because
  // the mode 2 part above set it, and the MTECFK line must be absent here.
  for (int fe : {0, 1})
    for (int sw : {0, 1}) {
      out.clear();
      MTCNTL.I(mt::kBoxes) = 0;
      MTCNTL.I(mt::kFeus) = fe;
      MTCNTL.I(mt::kFkus) = 0;
      MTCNTL.I(mt::kSwus) = sw;
      MTWLC(1);
      EXPECT_EQ(printed("Condition of Good FD Cluster"), fe == 1) << fe << sw;
      EXPECT_EQ(printed("(MTECFE)"), fe == 1);
      EXPECT_FALSE(printed("(MTECFK)"));
      EXPECT_EQ(printed("Condition of Good SW Cluster"), sw == 1) << fe << sw;
      // The box keeps its right edge only if each line is full width, so apart from empty and
      // one-blank lines every line has to be 77 characters.
      for (const std::string& l : lines()) EXPECT_TRUE(l.empty() || l == " " || l.size() == 77u) << l;
    }
}

TEST_F(Mt, HcalUseSetter) {
  // Starts at a value that is neither answer, so the 0 below can only have been written by MTHUSE.
  int ierr = 5;
  MTHUSE(0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(MTCNTL.I(mt::kHuse), 0);
  // A refused value returns -1 and must leave the switch as it was, here the 0 stored by the
  // accepted call.
  MTHUSE(2, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(MTCNTL.I(mt::kHuse), 0);
  EXPECT_TRUE(has_message("MTHUSE", 1, 'E', "Please set 1 or 0. Your choice is ignored"));
}

TEST_F(Mt, MaximumMomentumFromTheBeam) {
  // The flag told marks the cases whose beam energy differs from the case before, so the order of
  // the rows matters. A repeated 45.6 keeps its Pmax without a message, while a step of only 0.004
  // to 45.604 is announced again.
  struct Case {
    float ebea, pmax;
    bool told;
  } cases[] = {{45.6f, 65.098f, true},   {45.6f, 65.098f, false},  {45.604f, 65.105f, true},
               {40.0f, 62.206f, true},   {40.0f, 62.206f, false},  {44.5f, 63.105f, true},
               {102.5f, 197.853f, true}};
  int n = 0;
  for (const Case& c : cases) {
    event(1005, c.ebea);
    out.clear();
    MTPMX();
    EXPECT_NEAR(MTPRM.R(mt::kPmx), c.pmax, 0.01f) << c.ebea;
    EXPECT_EQ(printed("Pmax is set by MTPMX."), c.told) << c.ebea;
    // The package's counter has to follow the announcements, not the calls: seven cases end at a
    // count of five.
    n += c.told;
    EXPECT_EQ(MTCNTL.I(mt::kPmxCount), n);
  }
  // The loop ended at 102.5, so 45.6 counts as a new energy again and the full message text can be
  // checked.
  event(1005, 45.6f);
  out.clear();
  MTPMX();
  EXPECT_TRUE(has_message("MTPMX", 1, 'S', "Pmax is set by MTPMX. Ebeam= 45.600 Pmax= 65.098"));
  event(1005, 40.0f);
  out.clear();
  MTPMX();
  EXPECT_TRUE(has_message("MTPMX", 1, 'S', "Pmax is set by MTPMX. Ebeam= 40.000 Pmax= 62.206"));
}

TEST_F(Mt, ExpectedJetChamberHits) {
  // The expectation is flat at 159 up to a cosine of about 0.728, then falls to 0 near the beam
  // axis. The value at 0.9865 is slightly negative, so callers can't assume a result of zero or
  // more.
  struct Case {
    float c, nhex;
  } cases[] = {{0.0f, 159}, {0.5f, 159}, {-0.72f, 159}, {0.72823f, 159.0f}, {0.729f, 158.44f}, {0.9f, 55.81f},
               {0.9865f, -0.46f}, {0.98703f, 0}, {0.99f, 0}, {1.0f, 0}};
  for (const Case& k : cases) {
    // Preset to a value outside the table, so an expected 0 has to be written by MTNHEX.
    float n = -1;
    MTNHEX(k.c, n);
    EXPECT_NEAR(n, k.nhex, 0.02f) << k.c;
  }
}

// A track passing every cut but the one a case changes.
struct TrackCase {
  const char* what;
  double nhcj, nhcv, p, costh, d0;
  // Expected answer, 1 for accepted and 0 for rejected. A negative value marks the case run with
  // Pmax still zero, for which the check must answer 0.
  int ok;
};

TEST_F(Mt, TrackCheckAtAndBesideEachCut) {
  MTPRM.R(mt::kPmx) = 65.1f;
  // The cases with 20 and 19 CJ hits sit at cosine 0.99, where MTNHEX expects no hits, so only the
  // fixed minimum of 20 decides. At cosine 0.5 the expectation is 159, and 80 against 79 hits
  // straddles half of it.
  const TrackCase cases[] = {
      {"good", 100, 0, 5, 0.5, 0, 1},          {"no Pmax yet", 100, 0, 5, 0.5, 0, -1},
      {"CJ hits 20", 20, 0, 5, 0.99, 0, 1},    {"CJ hits 19", 19, 0, 5, 0.99, 0, 0},
      {"80 of 159", 80, 0, 5, 0.5, 0, 1},      {"79 of 159", 79, 0, 5, 0.5, 0, 0},
      {"60 GeV", 100, 0, 60, 0.5, 0, 1},       {"70 GeV", 100, 0, 70, 0.5, 0, 0},
      {"cos 0.994", 100, 0, 5, 0.994, 0, 1},   {"cos 0.996", 100, 0, 5, 0.996, 0, 0},
      {"d0 2.49", 100, 0, 5, 0.5, 2.49, 1},    {"d0 2.5", 100, 0, 5, 0.5, 2.5, 0},
      {"pt 0.13", 100, 0, 0.13, 0.0, 0, 1},    {"pt 0.119", 100, 0, 0.119, 0.0, 0, 0},
  };
  // Opened up from the default 0.96223, which would reject the cases at 0.99 and 0.994 before the
  // cut they are meant to test.
  MTPRM.R(mt::kComx) = 0.995f;
  for (const TrackCase& c : cases) {
    event(1005);
    // The sine turns momentum and cosine into consistent components: p = 5 at cosine 0.5 gives PX
    // = 4.33 and PZ = 2.5. At cosine 0 the transverse momentum is p itself, which the two pt cases
    // use.
    const double st = std::sqrt(1 - c.costh * c.costh);
    put("CTRK", 1, {{"NHCJ", c.nhcj}, {"NHCV", c.nhcv}},
        {{"P", c.p}, {"PX", c.p * st}, {"PZ", c.p * c.costh}, {"D0", c.d0}, {"R1", 30}});
    MTPRM.R(mt::kPmx) = c.ok < 0 ? 0.0f : 65.1f;
    int iok = -1;
    MTCTCK(1, iok);
    EXPECT_EQ(iok, c.ok < 0 ? 0 : c.ok) << c.what;
  }
  // The total hit count with the CV word packed as 100 x axial + stereo.
  MTPRM.R(mt::kPmx) = 65.1f;
  MTPRM.I(mt::kNhct) = 120;
  // 1109 unpacks to 11 + 9 = 20 CV hits, which with 100 CJ hits just reaches the minimum of 120.
  // 1009 gives 10 + 9 = 19 and misses it by one.
  for (int nhcv : {1109, 1009}) {
    event(1005);
    put("CTRK", 1, {{"NHCJ", 100}, {"NHCV", double(nhcv)}}, {{"P", 5}, {"PX", 5}});
    int iok = -1;
    MTCTCK(1, iok);
    EXPECT_EQ(iok, nhcv == 1109 ? 1 : 0) << nhcv;
  }
}

TEST_F(Mt, ClusterChecksAtAndBesideEachCut) {
  struct Case {
    const char* what;
    const char* block;
    int iexp, sour, nblo;
    double e;
    int ok;
  } cases[] = {
      {"EB at ERAW cut", "ECAL", 1005, 128, 1, 0.1, 0},   {"EB above", "ECAL", 1005, 128, 1, 0.1001, 1},
      {"EB no blocks", "ECAL", 1005, 128, 0, 1.0, 0},     {"EE one block", "ECAL", 1005, 256, 1, 1.0, 0},
      {"EE two blocks", "ECAL", 1005, 256, 2, 0.26, 1},   {"EE at cut", "ECAL", 1005, 256, 2, 0.25, 0},
      {"EC no part", "ECAL", 1005, 0, 5, 5.0, 0},         {"HB above", "HCAL", 1005, 512, 1, 0.61, 1},
      {"HB at cut", "HCAL", 1005, 512, 1, 0.6, 0},        {"HB no towers", "HCAL", 1005, 512, 0, 5.0, 0},
      {"HP below", "HCAL", 1005, 2048, 1, 1.9, 0},        {"HE MC scaled", "HCAL", 1000, 1024, 1, 0.5, 1},
      {"HE MC below", "HCAL", 1000, 1024, 1, 0.39, 0},          {"HC no part", "HCAL", 1005, 0, 1, 5.0, 0},
      {"HC negative", "HCAL", 1005, 512, 1, -1.0, 0},
  };
  // The two HE cases run as experiment 1000 with this factor: 0.5 x 1.5 = 0.75 and 0.39 x 1.5 =
  // 0.585 lie on either side of 0.6.
  MTPRM.R(mt::kSmhe) = 1.5f;
  for (const Case& c : cases) {
    event(c.iexp);
    out.clear();
    // The block's first letter picks both the bank to fill and the routine to call, MTECCK or
    // MTHCCK.
    const bool ecal = c.block[0] == 'E';
    if (ecal) put("ECAL", 1, {{"SOUR", double(c.sour)}, {"NBLO", double(c.nblo)}}, {{"ERAW", c.e}, {"E", c.e}});
    else put("HCAL", 1, {{"SOUR", double(c.sour)}, {"NTOW", double(c.nblo)}}, {{"ET", c.e}, {"E", c.e}});
    int iok = -1;
    if (ecal) MTECCK(1, iok);
    else MTHCCK(1, iok);
    EXPECT_EQ(iok, c.ok) << c.what;
    // Only a source word of zero, a cluster belonging to no detector part, is reported as
    // inconsistent. A cluster that merely fails a cut is rejected silently.
    EXPECT_EQ(printed(ecal ? " Inconsistent in MTECCK" : " Inconsistent in MTHCCK"), c.sour == 0) << c.what;
  }
}

}  // namespace
