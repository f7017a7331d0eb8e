// The express line's energy flows: the matching flow copied into the
// energy-flow tables, its options and refusals, the flow cache, and the
// object tables with the matching quality cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/selection/hi.hpp"
#include "testing/dst_blocks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/zebra.hpp"

namespace {

namespace fn = gcefn1;

void put(const char* type, int n, xtavo_test::Words ints, xtavo_test::Words reals) {
  EXPECT_TRUE(xtavo_test::put_words(type, n, ints, reals)) << type << " " << n;
}
void put_ecal(int n, float e, float th, float ph) {
  put("ECAL", n, {{"SOUR", 128}, {"NBLO", 3}},
      {{"E", e}, {"DE", 0.2}, {"ERAW", e}, {"THET", th}, {"PHI", ph}, {"THE1", th - 0.02f}, {"THE2", th + 0.02f},
       {"PHI1", ph - 0.02f}, {"PHI2", ph + 0.02f}});
}
void put_hcal(int n, float e, float th, float ph) {
  put("HCAL", n, {{"SOUR", 512}, {"NTOW", 2}},
      {{"E", e}, {"ET", e}, {"THET", th}, {"PHI", ph}, {"THE1", th - 0.1f}, {"THE2", th + 0.1f},
       {"PHI1", ph - 0.1f}, {"PHI2", ph + 0.1f}});
}
// Puts block k into the list of class c.
void list(int c, int k) {
  // The list and its inverse are kept together: item_block gives the block at a position, index
  // the position of a block. On an empty list, list(1, 4) makes position 1 hold block 4 and
  // index(1, 4) equal 1. Call it once per block, since a repeat would enter the block twice.
  int& n = GCEFN1.I(fn::items(c));
  ++n;
  GCEFN1.I(fn::item_block(c, n)) = k;
  GCEFN1.I(fn::index(c, k)) = n;
}

// Each test starts from a fresh event holding only a GNRL block, and from empty class lists, so it
// must both put its blocks and list those the flow is to use.
class HiFlow : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    hi::reset();
    mt::reset();
    MTINIT();
    // Set after MTINIT, so that the set-up cannot overwrite it.
    MTCNTL.I(mt::kBoxes) = 1;
    GCEFN1.clear();
    xtavo_test::new_dst_event(qg::kProgramVersion);
    QGFUNS();
    put("GNRL", 1, {{"IEXP", 1005}, {"IRUN", 7}, {"IEVT", 11}}, {{"EBEA", 45.6}});
    // Last, so that message counts see only what the test itself prints.
    out.clear();
  }
  // The DST event dropped: the tests after these in one program print their
  // messages without an event's stamp.
  void TearDown() override {
    hi::reset();
    mt::reset();
    xtavo_test::reset_io_job({.event = true});
    JobTest::TearDown();
  }
  // Starts at nonsense values, so that a sum of zero has to be written by the call and cannot be a
  // leftover.
  float p[4] = {9, 9, 9, 9};
  const float z[3] = {0, 0, 1};
};

TEST_F(HiFlow, MatchingFlowFillsTheObjectList) {
  put_ecal(1, 5.0f, 1.2f, 1.0f);
  put_hcal(1, 3.0f, 1.2f, 2.0f);
  list(2, 1), list(3, 1);
  GCEFN1.R(fn::piece(1, 6)) = 99.0f;  // left by an earlier flow
  HI2MTE(p, " ");
  EXPECT_EQ(GCEFN1.R(fn::piece(1, 6)), 0.0f);
  EXPECT_EQ(HIANAL.I(hian::kFlow), 4);
  EXPECT_NEAR(p[3], 8.0f, 1e-4);
  ASSERT_EQ(GCEFN1.I(fn::kPieces), 2);
  EXPECT_EQ(GCEFN1.I(fn::kObjects), 2);
  EXPECT_EQ(GCEFN1.I(fn::piece_class(1)), 2);
  EXPECT_EQ(GCEFN1.I(fn::piece_class(2)), 3);
  EXPECT_EQ(GCEFN1.I(fn::piece_item(2)), 1);
  EXPECT_FLOAT_EQ(GCEFN1.R(fn::piece(1, 4)), 5.0f);
  EXPECT_FLOAT_EQ(GCEFN1.R(fn::object(2, 4)), 3.0f);
  // The same flow again reuses the matching result; another one reruns it.
  HI2MTC.R(hi2mtc::momentum(1, 4)) = 7.0f;
  // Object 1 was raised by hand from 5 to 7 GeV, so 7 + 3 = 10 shows that the stored result is
  // summed again without a new matching.
  HI2MTE(p, " ");
  EXPECT_NEAR(p[3], 10.0f, 1e-4);
  // The lower-case option works too. Leaving out the HCAL changes the flow from 4 to 3, and the
  // rerun replaces the 7 written by hand with 5 again.
  HI2MTE(p, "h");
  EXPECT_EQ(HIANAL.I(hian::kFlow), 3);
  EXPECT_NEAR(p[3], 5.0f, 1e-4);
  EXPECT_EQ(GCEFN1.I(fn::kPieces), 1);
  // "I" sums without touching the list; IOPT 1 takes the objects in the cone.
  HIANAL.I(hian::kFlow) = 0;
  GCEFN1.I(fn::kPieces) = 77;
  HI2MTK("I", p, 0, z, -1.0f);
  EXPECT_NEAR(p[3], 8.0f, 1e-4);
  EXPECT_EQ(HIANAL.I(hian::kFlow), 0);
  // The axis lies at 90 degrees, phi 1. The ECAL cluster has cosine sin(1.2) = 0.93 to it and is
  // inside 0.9; the HCAL cluster at phi 2 has 0.50 and is outside.
  const float axis[3] = {std::cos(1.0f), std::sin(1.0f), 0.0f};
  HI2MTK(" ", p, 1, axis, 0.9f);
  EXPECT_NEAR(p[3], 5.0f, 1e-4);
  EXPECT_EQ(GCEFN1.I(fn::kPieces), 1);
}

TEST_F(HiFlow, MatchingObjectsCopiedByOrigin) {
  list(1, 4), list(2, 2);
  GCEFN1.I(fn::id_bits(1)) = 9;
  // With flow 4 marked, HI2MTE takes the hand-written objects below and does not run the matching
  // over them.
  HIANAL.I(hian::kFlow) = 4;  // the result below is the current one
  struct Obj {
    int kind, block;
    float e;
  };
  const Obj objs[] = {{1, 4, 2.0f}, {3, 2, 0.0f}, {7, 3, 1.0f}, {2, 9, 1.5f}, {4, 2, 4.0f}};
  HI2MTC.I(hi2mtc::kCount) = 5;
  for (int i = 1; i <= 5; ++i) {
    HI2MTC.I(hi2mtc::origin(i, 1)) = objs[i - 1].kind;
    HI2MTC.I(hi2mtc::origin(i, 2)) = objs[i - 1].block;
    HI2MTC.R(hi2mtc::momentum(i, 1)) = objs[i - 1].e;
    HI2MTC.R(hi2mtc::momentum(i, 4)) = objs[i - 1].e;
  }
  HI2MTE(p, " ");
  EXPECT_NEAR(p[3], 8.5f, 1e-5);  // the zero-energy object adds but is not listed
  ASSERT_EQ(GCEFN1.I(fn::kPieces), 4);
  // The second object has no energy and is skipped, so these are objects 1, 3, 4 and 5. Kinds 1
  // and 2 give class 1 and kind 4 class 2; the invalid kind 7 still lands in class 3. Block 9 is
  // in no list, hence position 0. The listed track's flag is its bits 9 plus 1, the unlisted one's
  // just 1.
  const int cls[4] = {1, 3, 1, 2}, pos[4] = {1, 3, 0, 1}, flag[4] = {10, 0, 1, 0};
  for (int m = 1; m <= 4; ++m) {
    EXPECT_EQ(GCEFN1.I(fn::piece_class(m)), cls[m - 1]) << m;
    EXPECT_EQ(GCEFN1.I(fn::piece_item(m)), pos[m - 1]) << m;
    EXPECT_EQ(GCEFN1.I(fn::piece_id(m)), flag[m - 1]) << m;
  }
  EXPECT_EQ(count_lines("Invalid MTORIG(1) flag:       7"), 1);
  EXPECT_EQ(count_lines("HI/GCE internal interface problem MTORIG(2)=     9"), 1);
}

TEST_F(HiFlow, RefusalsAndOptions) {
  struct Case {
    const char* opt;
    int iopt;
    float axis[3], cosop;
    const char* text;
  };
  // Each row breaks one rule. NAN needs its own row because it compares false with everything, so
  // a plain "greater than 1" test would let it through.
  const Case cases[] = {
      {" ", 2, {0, 0, 1}, 0.5f, "IOPT should be 0,1"},
      {" ", 1, {0, 0, 1}, 1.5f, "ABS(COSOP) should be <= 1"},
      {" ", 1, {0, 0, 1}, NAN, "ABS(COSOP) should be <= 1"},
      {" ", 1, {0, 0, 0}, 0.5f, "Length of AXIS is 0"},
  };
  for (const Case& c : cases) {
    out.clear();
    // Set again for each case, as the refusal before it left a zero here.
    p[3] = 9;
    HI2MTK(c.opt, p, c.iopt, c.axis, c.cosop);
    EXPECT_EQ(p[3], 0.0f) << c.text;
    EXPECT_EQ(count_lines(c.text), 1) << c.text << "\n" << out;
    EXPECT_EQ(HIANAL.I(hian::kFlow), 0);
  }
  out.clear();
  put_ecal(1, 5.0f, 1.2f, 1.0f);
  list(2, 1);
  HI2MTK("HX", p, 0, z, -1.0f);
  // The unknown letter is only reported; the H beside it still counts, giving flow 3 with the HCAL
  // switched off.
  EXPECT_EQ(HIANAL.I(hian::kFlow), 3);
  EXPECT_EQ(MTCNTL.I(mt::kHuse), 0);
  EXPECT_EQ(count_lines("Ignore unknown option:X"), 1);
  out.clear();
  // An unknown flow abandons the event.
  ZSTATE.I(zstate::NQPHAS) = 1;
  bool abandoned = false;
  try {
    HIGCE(5);
  } catch (const zebra::Recovery&) {
    abandoned = true;
  }
  // Put back before the checks, whether or not HIGCE threw.
  ZSTATE.I(zstate::NQPHAS) = 0;
  EXPECT_TRUE(abandoned);
  EXPECT_EQ(count_lines("Invalid parameter:       5"), 1) << out;
  // Still the flow of the "HX" call: neither the refused flow 5 nor the request for flow 0 below
  // replaces it.
  EXPECT_EQ(HIANAL.I(hian::kFlow), 3);
  HIGCE(0);
  EXPECT_EQ(HIANAL.I(hian::kFlow), 3);
}

TEST_F(HiFlow, NeverMoreThanTheResultHolds) {
  // 300 clusters of 1 GeV are offered, with phi reaching 6.0 and so staying below a full turn. The
  // sum of 250 shows that those past the limit add nothing to the flow either.
  for (int k = 1; k <= 300; ++k) put_ecal(k, 1.0f, 1.2f, 0.02f * k), list(2, k);
  HI2MTE(p, "H");
  EXPECT_EQ(HI2MTC.I(hi2mtc::kCount), hi2mtc::kMax);
  EXPECT_EQ(GCEFN1.I(fn::kPieces), hi2mtc::kMax);
  EXPECT_NEAR(p[3], 250.0f, 1e-3);
}

TEST_F(HiFlow, MatchingCutsRebuildTheTables) {
  put_ecal(1, 5.0f, 1.2f, 1.0f);
  put_ecal(2, 0.0f, 1.2f, 2.0f);  // fails the matching's cluster check
  put_hcal(1, 3.0f, 1.2f, 2.0f);
  // Only the bad cluster is listed at first, so a rebuild has to drop block 2 and also bring in
  // block 1 and the HCAL cluster.
  list(2, 2);
  GCCOM.I(gccom::kBuilt) = 1;
  HIFLAG.I(hif::kMtmt) = 0;
  HIMTDF();
  EXPECT_EQ(GCEFN1.I(fn::item_block(2, 1)), 2);  // untouched
  EXPECT_EQ(GCCOM.I(gccom::kBuilt), 1);
  HIFLAG.I(hif::kMtmt) = 1;
  HIMTDF();
  int ok = 0;
  MTECCK(2, ok);
  // Guards the premise: if cluster 2 passed the check, the list counts below would prove nothing.
  ASSERT_NE(ok, 1);
  EXPECT_EQ(GCEFN1.I(fn::items(2)), 1);
  EXPECT_EQ(GCEFN1.I(fn::item_block(2, 1)), 1);
  EXPECT_EQ(GCEFN1.I(fn::index(2, 2)), 0);
  EXPECT_EQ(GCEFN1.I(fn::items(3)), 1);
  // The rebuild clears the flag set above, whereas the call with the option off left it at 1.
  EXPECT_EQ(GCCOM.I(gccom::kBuilt), 0);
}

}  // namespace

namespace {

using HiPhotons = HiFlow;

TEST_F(HiPhotons, TimeOfFlight) {
  struct Case {
    float pz, thet;
    int itof, ok;
  };
  // The rows bracket a limit near 0.8 on the absolute cosine, both for the track (PZ/P 0.79 and
  // 0.81) and for the TOF block (theta 0.65 gives 0.796, 0.6 gives 0.825). The fourth row has no
  // TOF block.
  const Case cases[] = {{0.79f, 1.2f, 1, 1}, {0.81f, 1.2f, 1, 0}, {-0.79f, 1.2f, 1, 1},
                        {0.5f, 1.2f, 0, 0},  {0.5f, 0.6f, 1, 0},  {0.5f, 0.65f, 1, 1}};
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    put("CTRK", n, {{"ITOF", double(c.itof ? n : 0)}}, {{"P", 1.0}, {"PZ", c.pz}});
    put("TOF ", n, {}, {{"THET", c.thet}, {"TOF", 20.0}});
  }
  QGFUNS();
  n = 0;
  for (const Case& c : cases) {
    float t = -1;
    // Neither 0 nor 1, so that HIDTOF must write the flag in both outcomes.
    int ok = 7;
    HIDTOF(++n, t, ok);
    EXPECT_EQ(ok, c.ok) << n;
    // The subtracted time grows as 1/sin(theta): at theta 1.2 it is 8.45, leaving 11.55.
    if (c.ok) { EXPECT_NEAR(t, 20.0f - 7.8733335f / std::sin(c.thet), 1e-5) << n; }
  }
}

TEST_F(HiPhotons, IsolatedPhotonsByFallingEnergy) {
  hi::reset();
  HIAPAR.R(hiap::kEgmin) = 2.0f, HIAPAR.R(hiap::kCosiga) = 0.93969f, HIAPAR.R(hiap::kWconv) = 0.5f;
  // Clusters: 3 GeV, 9 GeV, 2.0 GeV (not above the threshold), 20 GeV with a
  // track, 6 GeV beside a track that is no conversion leg, 5 GeV.
  const float e[6] = {3.0f, 9.0f, 2.0f, 20.0f, 6.0f, 5.0f};
  for (int k = 1; k <= 6; ++k) {
    // Steps of 0.8 in phi at theta 1 keep neighbours about 38 degrees apart, wider than the 20
    // degree cone of cosine 0.93969.
    put("ECAL", k, {{"NCTR", k == 4 ? 1.0 : 0.0}}, {{"E", e[k - 1]}, {"THET", 1.0}, {"PHI", 0.8 * k}});
    list(2, k);
  }
  // About 5 degrees from cluster 5 but over 30 from clusters 4 and 6, so it spoils the isolation
  // of cluster 5 alone.
  put("CTRK", 1, {}, {{"P", 3.0}, {"THEC", 1.0}, {"PHEC", 0.8 * 5 + 0.1}});
  list(1, 1);
  QGFUNS();
  // The argument caps the number kept: clusters 1, 2 and 6 qualify, and the cap of 2 keeps the 9
  // and 5 GeV ones.
  HIPHOT(2);
  EXPECT_EQ(HIGAMM.I(higamm::kNgam), 2);
  EXPECT_EQ(HIGAMM.I(higamm::wgam(1)), 2);
  EXPECT_EQ(HIGAMM.I(higamm::wgam(2)), 6);
  EXPECT_FLOAT_EQ(HIGAMM.R(23), 9.0f);
  EXPECT_NEAR(HIGAMM.R(higamm::p(1, 3)), 9.0f * std::cos(1.0f), 1e-5);
  EXPECT_NEAR(HIGAMM.R(higamm::p(2, 1)), 5.0f * std::sin(1.0f) * std::cos(4.8f), 1e-5);
  // Once per event.
  HIGAMM.I(higamm::kNgam) = 0;
  // The count zeroed by hand stays zero, so nothing was searched; clearing kPhotons below lets the
  // search run again, and the cap of 3 then admits the 3 GeV cluster.
  HIPHOT(3);
  EXPECT_EQ(HIGAMM.I(higamm::kNgam), 0);
  HIANAL.I(hian::kPhotons) = 0;
  HIPHOT(3);
  EXPECT_EQ(HIGAMM.I(higamm::kNgam), 3);
  EXPECT_EQ(HIGAMM.I(higamm::wgam(3)), 1);
}

}  // namespace
