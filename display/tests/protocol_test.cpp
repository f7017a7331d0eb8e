// The package's protocol: its version group and cards, the set-up with and
// without a workstation, the colour choice, the drawing of the current event,
// the reading of the next one and the unpacking of raw banks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/tests/display_fixture.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "io/io.hpp"
#include "tools/samples/samples.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

namespace {

using qhtest::Display;
using qhtest::objects;

TEST_F(Display, InitialisationMarksThePackagePresentAndWritesTheCardDefaults) {
  QHINIT();
  EXPECT_TRUE(present("QH"));
  EXPECT_EQ(QHDATA.I(qhd::kWkType), 0);
  EXPECT_EQ(QHCOLO.I(qhco::kColor), -1);
  EXPECT_FLOAT_EQ(reinterpret_cast<float&>(qhflags::odat()[qho::kScale]), 1.0f);
  EXPECT_FLOAT_EQ(QHCUTS.R(qhc::kThCut2), GCONST.PI);
  const std::vector<int> od(qhflags::od().begin() + 1, qhflags::od().end());
  EXPECT_EQ(od, (std::vector<int>{1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1}));
}

TEST_F(Display, WithoutAWorkstationNothingIsOpenedDrawnOrClosed) {
  QHDATA.I(qhd::kWkType) = 0;
  QHDATA.I(qhd::kPhigsOpen) = 0;
  QHSETR();
  EXPECT_EQ(qhevent::setup_state(), 1);
  EXPECT_EQ(QHDATA.I(qhd::kPhigsOpen), 0);
  // The cards wait for a workstation.
  EXPECT_EQ(qhflags::flag()[243 + 1], 0);
  QHBAT();
  EXPECT_EQ(qhstore::entries(), 0);
  EXPECT_EQ(qhevent::last_view_update(), 0);
  out.clear();
  QHFIN();
  EXPECT_EQ(out, "");
}

TEST_F(Display, SetUpResetsTheCardOptionsAndOpensTheGraphicsOnce) {
  QHCUTS.I(qhc::kThOpt) = 1;
  QHCUTS.I(qhc::kPOpt) = 1;
  QHCOLO.I(qhco::kColor) = 1;
  QHSETR();
  EXPECT_EQ(qhevent::setup_state(), 3);
  EXPECT_EQ(QHCUTS.I(qhc::kThOpt), 0);
  EXPECT_EQ(QHCUTS.I(qhc::kPOpt), 0);
  EXPECT_EQ(QHDATA.I(qhd::kPhigsOpen), 1);
  EXPECT_EQ(QHDATA.I(qhd::kWkId), 1);
  EXPECT_EQ(QHDATA.I(qhd::kConnId), 12);
  EXPECT_EQ(qhflags::flag()[243 + 1], 1);  // CV GEOM in the set-up copy
  EXPECT_EQ(count_lines("Forcing colour display"), 1);
  EXPECT_EQ(qhstore::entries(), 0);
  // A later set-up opens nothing again and draws the event.
  QHSETR();
  EXPECT_EQ(count_lines("Forcing colour display"), 1);
  EXPECT_GT(QHSTGI("Header  "), 0);
  QHFIN();
  EXPECT_TRUE(printed("PHIGS closed down."));
}

TEST_F(Display, ARecoCardNamingQgPresetsTheDstSwitches) {
  int32_t* o = qhflags::odat();
  for (int w = 2; w <= 123; ++w) o[w] = -999;
  o[84] = fortran::hollerith("QG  "), o[85] = 3;
  QHSETR();
  EXPECT_EQ(qhflags::flag()[54 + 22], 3);
  const auto& od = qhflags::od();
  EXPECT_EQ(std::vector<int>(od.begin() + 1, od.begin() + 9), (std::vector<int>{2, 2, 2, 2, 1, 2, 2, 2}));
  for (int w = 84; w <= 85; ++w) o[w] = -999;
}

TEST_F(Display, TheColourCardOrTheGraphicsChooseColourOrBlackAndWhite) {
  struct Case {
    int card, colour;
    const char* message;
  } cases[] = {{1, 1, "Forcing colour display"}, {0, 0, "Forcing black and white display"}, {-1, 0, nullptr}};
  for (const Case& c : cases) {
    out.clear();
    QHCOLO.I(qhco::kColor) = c.card;
    QHPINI();
    EXPECT_EQ(QHDATA.I(qhd::kColour), c.colour) << c.card;
    EXPECT_EQ(QHDATA.I(qhd::kPhigsOpen), 1);
    if (c.message)
      EXPECT_EQ(count_lines(c.message), 1) << c.card;
    else
      EXPECT_EQ(out.find("Forcing"), std::string::npos) << out;
    EXPECT_FLOAT_EQ(QHCOLO.R(5 + 15), 1.0f);   // red of index 15
    EXPECT_FLOAT_EQ(QHCOLO.R(21 + 15), 0.7f);  // its green
  }
}

TEST_F(Display, TheViewIsUpdatedAsForTheSameEventOrANewOne) {
  CRO.I(cro::kRun) = 5, CRO.I(cro::kEvent) = 10;
  QHBAT();
  EXPECT_EQ(qhevent::last_view_update(), 1);
  EXPECT_EQ(count_lines("Calling RGETCA - please be patient"), 1);
  QHBAT();
  EXPECT_EQ(qhevent::last_view_update(), 3);
  CRO.I(cro::kEvent) = 11;
  QHBAT();
  EXPECT_EQ(qhevent::last_view_update(), 1);
  CRO.I(cro::kRun) = 6;
  QHBAT();
  EXPECT_EQ(qhevent::last_view_update(), 1);
  EXPECT_EQ(count_lines("Calling RGETCA"), 1);
  // Redrawing builds the same structures, no copies.
  const int n = int(gCanvas3D->items().size());
  QHBAT();
  EXPECT_EQ(int(gCanvas3D->items().size()), n);
}

TEST_F(Display, NoEventInMemoryGivesUp) {
  RCLINK.I(lk::kREV) = 0;
  QHBAT();
  EXPECT_EQ(count_lines("No event in memory - give up"), 1);
  EXPECT_EQ(qhstore::entries(), 0);
}

TEST_F(Display, NextReadsAndDrawsUntilAFailedReadWhichKeepsThePicture) {
  // The muon sample with its last two events left to read.
  std::string msg;
  ASSERT_TRUE(samples::open_streams(qhtest::sample_card("muons"), qhtest::card_stem("muons"), msg))
      << msg;
  for (int k = 0; k < 298; ++k) {
    int ierr = 0;
    QVTRIG(ierr);
    ASSERT_EQ(RCNTRL.I(rc::kEventStatus), 0);
  }
  out.clear();
  QHGEVT();
  QHGEVT();
  const auto got = matching("*** Get input#");
  ASSERT_EQ(got.size(), 2u) << out;
  EXPECT_EQ(got[1], xtavo_test::lines_of(fortran::format(" *** Get input#", fortran::I(8, 300), " ,RUN#",
                                                         fortran::I(6, CRO.I(cro::kRun)), " ,EVENT#",
                                                         fortran::I(8, CRO.I(cro::kEvent)), " ***"))[0]);
  EXPECT_EQ(qhevent::last_view_update(), 1);
  const int entries = qhstore::entries();
  const std::size_t items = gCanvas3D->items().size();
  ASSERT_GT(objects<TPol3D>("QG  MUON").size() + objects<TPol3D>("QG  CTRK").size(), 0u);
  QHGEVT();
  EXPECT_EQ(count_lines(" *** Could not get requested event ***"), 1) << out;
  EXPECT_EQ(qhstore::entries(), entries);
  EXPECT_EQ(gCanvas3D->items().size(), items);
}

TEST_F(Display, UnpackingAsksForTheMissingRawBanksOnly) {
  const std::string bad[] = {"CV"};
  for (int n : {0, 21}) {
    out.clear();
    QHUNPK(bad, n);
    EXPECT_EQ(count_lines("Invalid number of subdetectors requested:" + std::string(n ? "    21" : "     0")), 1)
        << out;
    EXPECT_TRUE(qhevent::last_unpacked().empty());
  }
  const std::string codes[] = {"CJ", "XX", "SW", "CZ"};
  QHUNPK(codes, 4);
  EXPECT_EQ(count_lines("Unrecognized subdetector name: XX"), 1);
  EXPECT_EQ(qhevent::last_unpacked(), (std::vector<int>{2, 20, 3}));
  // The raw banks there: below DA the CJ and SW links, below CD link 3 its
  // link 4.
  const int div = ixevent();
  auto below = [&](int lsup, int j, const char* id, int ns) {
    int32_t l = LQ(lsup - j), sup = lsup;
    if (l <= 0) MZBOOK(div, l, sup, -j, id, ns, ns, 1, 2, 0);
    return int(l);
  };
  const int lda = below(RCLINK.I(lk::kREV), 3, "DA  ", 21);
  RCLINK.I(lk::kDA) = lda;
  for (int i : {2, 20}) below(lda, i, "RAW ", 0);
  const int lcd = below(RCLINK.I(lk::kREV), 4, "CD  ", 9);
  RCLINK.I(lk::kCD) = lcd;
  below(below(lcd, 3, "CZ  ", 4), 4, "CZRW", 0);
  QHUNPK(codes, 4);
  EXPECT_TRUE(qhevent::last_unpacked().empty());
}

}  // namespace

namespace {

TEST_F(Display, TheQuickCloseDownEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QHEXIT(), testing::ExitedWithCode(0), "");
}

}  // namespace
