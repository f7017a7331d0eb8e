// The ME frame: version, card checks of the run set-up, the event road's
// choice of cluster finder, the dropping of work banks.
#include <gtest/gtest.h>

#include "fortran/hollerith.hpp"
#include "framework/processors.hpp"
#include "hbook/hbook.hpp"
#include "muon/me/tests/me_fixture.hpp"

namespace metest {
namespace {

using fortran::hollerith;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

TEST_F(MeTest, VersionGroupOfTheBanner) {
  // Group numbers start at 1 and each group takes four words, so group 3 would give g = 8 and
  // words 9 to 12. A group number of 0 would give -4, and the assertion ends the test before CRVER
  // is indexed with it.
  const int g = 4 * (crver_group("ME") - 1);
  ASSERT_GE(g, 0);
  EXPECT_EQ(CRVER.I(g + 1), 427);
  EXPECT_EQ(CRVER.I(g + 2), 1);
  EXPECT_EQ(CRVER.I(g + 3), 130314);
  EXPECT_EQ(CRVER.I(g + 4), 20626);
}

// The link area's two system words are no links: the store verifies clean
// with the area registered, before and after an event's banks.
TEST_F(MeTest, TheLinkAreaVerifiesClean) {
  EXPECT_EQ(zebra::verify(ixevent(), "CLSU", false), 0) << out;
  mera({1, 2, 3});
  // The link is set by hand because MEBAT does not run here. The second check then sees the area
  // holding a link to a real bank, not just zeros.
  MELINK.I(mel::kMERA) = link(RCLINK.I(lk::kDA), 13);
  EXPECT_EQ(zebra::verify(ixevent(), "CLSU", false), 0) << out;
  EXPECT_EQ(out.find("/MELINK/"), std::string::npos) << out;
}

TEST_F(MeTest, DefaultSetUpLines) {
  MESETR();
  EXPECT_TRUE(printed("Initial cuts1: ROAD=0.90 QUAD=2.00 SGMM=3.00 SGMC=3.00 COSM=0.00 HIT2=1.00")) << out;
  EXPECT_TRUE(printed("Initial cuts2: NEWC=  0 HDEL= 20 XYHI= 20 XYLO= 30 ZSIG= 20 DABS=  0")) << out;
  EXPECT_TRUE(printed("ME tracks required to point to CD"));
  EXPECT_TRUE(printed("Pulse height correlation in segment finding disabled."));
  EXPECT_FALSE(printed("single segment case"));
  EXPECT_FALSE(printed("You are altering"));
  EXPECT_EQ(MEHIS.I(meh::kAny), 0);
}

// The cards' defaults: the second pass's cuts, the keys forced and
// validated, and the pulse-height correlation line.
TEST_F(MeTest, CardDefaults) {
  MEDEFF();
  const float pass[6] = {1.0f, 4.0f, 10.0f, 10.0f, 0.0f, 0.0f};
  const float corr[6] = {1.07f, -675.0f, 3.52f, 1531.0f, 0.0f, 0.0f};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_FLOAT_EQ(MEPASS.R(k), pass[k - 1]) << k;
    EXPECT_FLOAT_EQ(MECORR.R(k), corr[k - 1]) << k;
  }
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(MEFORC.I(k), -1) << k;
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(MEVALI.I(k), -1) << k;
}

TEST_F(MeTest, InvalidCardItemsGoBackToTheirDefaults) {
  // ROAD and HDEL are out of range and fall back to 0.9 and 20, yet their use flags still read 1.
  // COSM = 1 is accepted, and with it the line about pointing to the CD disappears.
  METUNE.R(mec::kRoad) = 60;
  MEDICX.I(mec::kHdel) = 500;
  METUNE.R(mec::kCosm) = 1;
  MESETR();
  EXPECT_TRUE(printed("METUNE: item 1 (ROAD) =    60.0 is invalid")) << out;
  EXPECT_FLOAT_EQ(METUNE.R(mec::kRoad), 0.9f);
  EXPECT_EQ(METUSE.I(1), 1);
  EXPECT_EQ(METUSE.I(5), 1);
  EXPECT_TRUE(printed("MEDICX: item 2 (HDEL) =   500 is invalid")) << out;
  EXPECT_EQ(MEDICX.I(mec::kHdel), 20);
  EXPECT_EQ(MEDUSE.I(2), 1);
  EXPECT_FALSE(printed("ME tracks required to point to CD"));

  // The edges of the allowed ranges, and what counts as a changed value.
  MEDEFF();
  out.clear();
  // QUAD at 8.0, HDEL at 2 and XYHI at 400 sit exactly on their limits and are accepted, while
  // HIT2 has to stay below 2. Against the default of 3, SGMM is off by 0.0005 and does not count
  // as changed, but SGMC is off by 0.002 and does.
  METUNE.R(mec::kQuad) = 8.0f, METUNE.R(mec::kHit2) = 1.999f, METUNE.R(mec::kSgmm) = 3.0005f,
  METUNE.R(mec::kSgmc) = 3.002f;
  MEDICX.I(mec::kHdel) = 2, MEDICX.I(mec::kXyhi) = 400;
  MESETR();
  EXPECT_FALSE(printed("is invalid")) << out;
  EXPECT_EQ(METUSE.I(3), 0);
  EXPECT_EQ(METUSE.I(4), 1);
  MEDEFF();
  out.clear();
  METUNE.R(mec::kHit2) = 2.0f, METUNE.R(mec::kQuad) = 8.01f;
  MEDICX.I(mec::kHdel) = 1, MEDICX.I(mec::kXyhi) = 401;
  MESETR();
  EXPECT_TRUE(printed("METUNE: item 6 (HIT2) =     2.0 is invalid")) << out;
  // The message prints one decimal, so the refused 8.01 shows as 8.0.
  EXPECT_TRUE(printed("METUNE: item 2 (QUAD) =     8.0 is invalid")) << out;
  EXPECT_TRUE(printed("MEDICX: item 2 (HDEL) =     1 is invalid")) << out;
  EXPECT_TRUE(printed("MEDICX: item 3 (XYHI) =   401 is invalid")) << out;
}

TEST_F(MeTest, UnitsPackedAndDirectoryList) {
  // Of the input units 0, 120 and 7 only 7 is kept, and it moves to the first slot. The output
  // units 12 and 13, given in slots 2 and 4, close up into slots 1 and 2.
  MEFLIN.I(mec::kFlinUnits) = 0, MEFLIN.I(mec::kFlinUnits + 1) = 120, MEFLIN.I(mec::kFlinUnits + 2) = 7;
  MEFLOU.I(mec::kFloutUnits + 1) = 12, MEFLOU.I(mec::kFloutUnits + 3) = 13;
  NMEDB.I(mec::kDbax) = hollerith("ZCAL");
  RCHTOP[12] = "MAIN";
  MESETR();
  // MeTest's own TearDown does not restore RCHTOP, so the test empties it as soon as MESETR has
  // built the list. The main directory comes ahead of the one from the card.
  RCHTOP[12] = "";
  EXPECT_EQ(MEFLIN.I(mec::kFlinUnits), 7);
  EXPECT_EQ(MEFLIN.I(mec::kFlinUnits + 1), 0);
  EXPECT_EQ(MEFLIN.I(mec::kFlinUnits + 2), 0);
  EXPECT_EQ(MEFLIN.I(mec::kFlinCount), 1);
  EXPECT_EQ(MEFLOU.I(mec::kFloutUnits), 12);
  EXPECT_EQ(MEFLOU.I(mec::kFloutUnits + 1), 13);
  EXPECT_EQ(MEFLOU.I(mec::kFloutCount), 2);
  EXPECT_EQ(NMEDB.I(mec::kDbDirs), 2);
  EXPECT_EQ(MEDBAX[2], "MAIN");
  EXPECT_EQ(MEDBAX[3], "ZCAL");
}

TEST_F(MeTest, SecondPassAndCorrelationMessages) {
  // w5 and w6 are the fifth and sixth correlation words, want7 and want8 the two switches MESETR
  // derives from them. The last case shows that w6 counts only with w5: 0 and 1 give switches 0
  // and 0, and no single-segment message.
  struct Case {
    float w5, w6;
    int want7, want8;
    const char* a;
    const char* b;  // nullptr: no single-segment message
  } cases[] = {
      {1, 0, 1, 0, "segment finding is enabled.", "(single segment case) disabled."},
      {1, 1, 1, 1, "segment finding is enabled.", "(single segment case) enabled."},
      {0, 1, 0, 0, "segment finding disabled.", nullptr},
  };
  for (const Case& c : cases) {
    // The trace number reads as the two inputs side by side: 10, 11 and 1 for the three cases.
    SCOPED_TRACE(c.w5 * 10 + c.w6);
    out.clear();
    MEDEFF();
    MECORR.R(mec::kCorrln + 4) = c.w5, MECORR.R(mec::kCorrln + 5) = c.w6;
    MESETR();
    EXPECT_EQ(MECORR.I(mec::kCorrSwitch), c.want7);
    EXPECT_EQ(MECORR.I(mec::kCorrSwitch + 1), c.want8);
    EXPECT_TRUE(printed(c.a)) << out;
    EXPECT_EQ(printed("single segment case"), c.b != nullptr);
    if (c.b) {
      EXPECT_TRUE(printed(c.b)) << out;
    }
  }
  out.clear();
  MEDEFF();
  // The third word goes from its default 10 to 12, so only the third use flag may be set.
  MEPASS.R(mec::kPass2 + 2) = 12;
  MESETR();
  EXPECT_TRUE(printed("You are altering defaults for error recovery. You MUST be careful, as no validation performed."));
  EXPECT_EQ(MEPUSE.I(3), 1);
  EXPECT_EQ(MEPUSE.I(1), 0);
}

TEST_F(MeTest, HistogramKeys) {
  // One known key and one unknown: the bad key is reported and skipped, and the good one still
  // gets its histogram.
  MEHIS.I(mec::kHistKeys) = hollerith("NTRK");
  MEHIS.I(mec::kHistKeys + 1) = hollerith("TRKS");
  MESETR();
  EXPECT_EQ(count_lines("is invalid"), 1);
  EXPECT_TRUE(printed("MEHIST: key     TRKS is invalid")) << out;
  EXPECT_TRUE(printed("Histograms selected are NTRK")) << out;
  EXPECT_EQ(MEHIS.I(meh::kNtrk), 1);
  EXPECT_EQ(MEHIS.I(meh::kXhit), 0);
  EXPECT_EQ(MEHIS.I(meh::kAny), 1);
  // The existence checks look in the current HBOOK directory, so the test moves to the ME one and
  // afterwards returns to the top for later tests.
  HCDIR("//PAWC/ME", " ");
  EXPECT_TRUE(hbook::exists(1));
  EXPECT_FALSE(hbook::exists(2));
  HCDIR("//PAWC", " ");
}

TEST_F(MeTest, RoadWithoutRawData) {
  CRO.I(cro::kDebug) = 1;
  // The preset 7 differs from the expected 2, so the check below proves that MEBAT wrote the word
  // itself.
  IQ(RCLINK.I(lk::kMU) + 2) = 7;
  MEBAT();
  CRO.I(cro::kDebug) = 0;
  EXPECT_TRUE(printed("DEBUG; No ME raw data found"));
  EXPECT_EQ(iword(RCLINK.I(lk::kMU), 2), 2);
  EXPECT_FALSE(live(me()));
}

TEST_F(MeTest, ClusterFinderChoice) {
  MEGINI();
  const auto words = mera_words({profile(2, 1, 40, {60})});
  // The default finder, named at the first call only.
  mera(words);
  MEBAT();
  new_event();
  mera(words);
  MEBAT();
  EXPECT_EQ(count_lines("MECLUS cluster finding option chosen"), 1);
  EXPECT_TRUE(live(melc(2, 1)));

  // Old simulation: the profile finder at every event.
  out.clear();
  // The finder's name is printed once per reset. Without this call the message would be missing
  // below merely because it had already appeared, and its absence would prove nothing.
  me::reset_state();
  CRO.I(cro::kExperiment) = 1001;
  for (int e = 0; e < 2; ++e) {
    new_event();
    const int lex = book(RCLINK.I(lk::kREV), 1, "EX  ", 3, 0);
    RCLINK.I(lk::kMC) = book_words("MC  ", lex, 2, {0, 0, 0, 0, 0, 0, 120});
    mera(words);
    MEBAT();
  }
  EXPECT_EQ(count_lines("Old Monte Carlo data : MEDICN needed."), 2);
  EXPECT_FALSE(printed("option chosen"));

  // NEWC = 1.
  out.clear();
  me::reset_state();
  // With the experiment back at 2 the old-simulation choice no longer applies, so the NEWC card
  // decides. It is set after MEGINI and still takes effect at the next event.
  CRO.I(cro::kExperiment) = 2;
  MEDICX.I(mec::kNewc) = 1;
  new_event();
  mera(words);
  MEBAT();
  EXPECT_TRUE(printed("MEDICN cluster finding option chosen"));
  EXPECT_TRUE(live(melc(2, 1)));
  EXPECT_EQ(MEVALI.I(mec::kFirstEvent), 2);
}

TEST_F(MeTest, SecondPassOnOverflow) {
  MEGINI();
  // Two planes of one view, one in each chamber: 100 x 25 two-point
  // candidates overflow the first pass; the second allows none.
  std::vector<Strip> a, b;
  // Strips 1, 4, 7 and so on up to 298 never touch, and the marker flips each time, so each strip
  // forms a cluster of its own.
  for (int k = 0; k < 100; ++k) a.push_back({2, 3, 1 + 3 * k, 80, k % 2});
  for (int k = 0; k < 25; ++k) b.push_back({5, 3, 1 + 3 * k, 80, k % 2});
  mera(mera_words({a, b}));
  MEBAT();
  EXPECT_TRUE(printed("Too much activity in ME (IDIM1). Initiate 2nd pass?")) << out;
  EXPECT_TRUE(printed(" MESEG -   7- W")) << "met by a two-point candidate\n" << out;
  EXPECT_TRUE(printed("PASS 2 processing successful! (Nothing to worry about.)")) << out;
  // Left in place, the second pass's cut would also govern the first pass of the following events.
  EXPECT_EQ(METUNE.R(mec::kHit2), 1.0f);  // the first pass's values back
  // The value 3 marks an event in which both passes failed, as the second half of this test shows.
  EXPECT_NE(iword(RCLINK.I(lk::kMU), 2), 3);
  // 600 clusters in the view: both passes overflow, nothing is kept.
  out.clear();
  new_event();
  std::vector<std::vector<Strip>> many;
  // Six regions of plane 2 with 100 separate strips each give the 600 clusters.
  for (int r = 1; r <= 6; ++r) {
    many.emplace_back();
    for (int k = 0; k < 100; ++k) many.back().push_back({2, r, 1 + 2 * k, 80, k % 2});
  }
  mera(mera_words(many));
  MEBAT();
  // The message comes once from each pass, hence two.
  EXPECT_EQ(count_lines("Too much activity in ME (IDIM2). Initiate 2nd pass?"), 2) << out;
  EXPECT_TRUE(printed("PASS 2 processing failed. No ME segments will be reconstructed in this event.")) << out;
  EXPECT_EQ(iword(RCLINK.I(lk::kMU), 2), 3);
  EXPECT_FALSE(live(link(link(me(), 2), 1)));
  EXPECT_FALSE(live(link(me(), 3)));
  int32_t istat = 0, itstat = 0;
  MESTAT(istat, itstat);
  EXPECT_EQ(istat, 1);
}

TEST_F(MeTest, DropKeepsOrWipes) {
  MEGINI();
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    out.clear();
    new_event();
    MEDRP.I(mec::kDrop) = keep ? hollerith("LOCA") : 0;
    mera(mera_words({profile(1, 3, 10, {50, 80, 40})}));
    MEBAT();
    // This makes sure the bank existed before MEDROP, so that finding it gone afterwards means
    // something.
    ASSERT_TRUE(live(link(me(), 1)));
    MEDROP();
    EXPECT_EQ(live(link(me(), 1)), keep);
    EXPECT_EQ(printed("Retained MEPL down structure"), keep);
    // The links are zeroed in both cases, even when the banks they belong to are retained.
    EXPECT_EQ(MELINK.I(mel::kMERA), 0);
    EXPECT_EQ(MELINK.I(mel::kMEMC), 0);
  }
}

TEST_F(MeTest, WipeDropsSegmentsAndTracks) {
  MEGINI();
  mera(mera_words({profile(1, 3, 10, {50, 80, 40})}));
  MEBAT();
  // This address is used again after the first MEWIPE, which works because the wipe drops what
  // hangs below this bank and leaves the bank itself, as the last check confirms.
  const int lmc = link(me(), 2);
  ASSERT_TRUE(live(lmc));
  // The event's own segment banks gone, two hand-made ones in their place.
  MEWIPE();
  out.clear();
  // Position 2 stays empty on purpose: the wipe has to go on past the gap to the third bank and
  // print nothing for the second.
  book(lmc, 1, "MEID", 2, 3);
  book(lmc, 3, "MEID", 2, 3);
  const int ltr = book(me(), 3, "METR", 1, 3);
  // METP hangs below METR, so dropping METR takes it along and a single message covers both.
  book(ltr, 1, "METP", 0, 5);
  MEWIPE();
  EXPECT_TRUE(printed("Dropped 1st MEID bank and down structures.")) << out;
  EXPECT_TRUE(printed("Dropped 3rd MEID bank and down structures.")) << out;
  EXPECT_FALSE(printed("2nd"));
  EXPECT_TRUE(printed("Dropped METR and all METP banks."));
  EXPECT_FALSE(live(link(lmc, 1)));
  EXPECT_FALSE(live(link(me(), 3)));
  EXPECT_TRUE(live(link(me(), 2)));
}

}  // namespace
}  // namespace metest
