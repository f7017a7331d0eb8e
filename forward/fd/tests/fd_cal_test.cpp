// The calibration structure of a run: defaults on the first run, the
// source names, the checksum summary and the structures of the
// calibration database.
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "forward/fd/tests/fd_fixture.hpp"
#include "fortran/fstring.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "zebra/rz.hpp"

namespace {

using fd_test::FdTest;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::ns;

int side_bank(int s) { return down(RCLINK.I(lk::kFOC), s); }

class FdCal : public FdTest {
 protected:
  void SetUp() override {
    FdTest::SetUp();
    drop_structure();
    RCNTRL.I(rc::kDebugFirst) = 0;
  }
  void TearDown() override {
    drop_structure();
    RCNTRL.I(rc::kDebugLevel) = 1;
    FDCAEN.I(fd::kFE) = 3, FDCAEN.I(fd::kFK) = 0;
    FdTest::TearDown();
  }
  // Every run of a test starts without the side banks.
  static void drop_structure() {
    for (int s = 1; s <= 2; ++s)
      if (int32_t l = side_bank(s)) MZDROP(ixstor(), l, " ");
    FDLINC.clear();
  }
  void run(int experiment, int level, int run = 4567) {
    CRO.I(cro::kExperiment) = experiment, CRO.I(cro::kRun) = run;
    RCNTRL.I(rc::kDebugLevel) = level;
    FDCALR();
  }
  std::string report(const std::string& routine, int code, char sev, const std::string& text) const {
    char head[64];
    std::snprintf(head, sizeof head, " %-6s-%4d- %c%5d/%5d/%6d  ", routine.c_str(), code, sev, CRO.I(cro::kExperiment),
                  CRO.I(cro::kRun), CRO.I(cro::kEvent));
    // Lines are printed without their trailing blanks.
    return std::string(fortran::trim(head + text));
  }
};

TEST_F(FdCal, FirstRunDefaultsEverySwitchedOnSubdetector) {
  struct Case {
    int experiment;
    const char* list;
    int bits;
  };
  for (const Case& c : {Case{1, "FE FL FT FB FK ", 0x1F}, Case{4, "FE FL FT FB FK ", 0x1F}, Case{7, "FE FB FK ", 0x19}}) {
    SCOPED_TRACE(c.experiment);
    fd::reset_state(), drop_structure(), out.clear();
    run(c.experiment, 3);
    for (int s = 1; s <= 2; ++s) {
      EXPECT_TRUE(printed(report("FDCADF", s, 'I', std::string("Default calibration for ") + c.list))) << out;
      const int sb = side_bank(s);
      ASSERT_TRUE(live(sb));
      EXPECT_EQ(IQ(sb) & 0xFF, c.bits);
      for (int d = 1; d <= 6; ++d) EXPECT_EQ(IQ(sb + d), (c.bits >> (d - 1)) & 1 ? 4 : 0) << d;
      EXPECT_EQ(FDLINC.I(1 + s), sb);
    }
    // Summaries only for the installed sub-detectors.
    EXPECT_TRUE(printed("Csum for  FECS( 1)")) << out;
    EXPECT_EQ(printed("Csum for  FLCS"), c.experiment != 7);
    EXPECT_EQ(printed("Csum for  FTCS"), c.experiment != 7);
    EXPECT_FALSE(printed("Csum for  FFCS"));
    EXPECT_TRUE(printed(report("FDOPCA", 2, 'W', "No VNCAL database attached")));
  }
  // A later run of the same experiment with nothing new: no new set-up.
  out.clear();
  run(7, 3, 4568);
  EXPECT_FALSE(printed("Csum for"));
  EXPECT_FALSE(printed("Default calibration"));
}

TEST_F(FdCal, FkDefaultOfTheCalibrationSourcesAndExistingBanks) {
  struct Case {
    int experiment, run, value;
  };
  for (const Case& c : {Case{3, 100, 0x30}, Case{5, 2999, 1}, Case{5, 3000, 49}, Case{1007, 1, 4}}) {
    fd::reset_state(), out.clear();
    FDCAEN.I(fd::kFK) = 0;
    run(c.experiment, 1, c.run);
    EXPECT_EQ(FDCAEN.I(fd::kFK), c.value) << c.experiment << " " << c.run;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%4X", c.value);
    EXPECT_TRUE(printed(report("FDCMAK", 2, 'I', std::string("IBFDCA(NNFK) = ") + hex))) << out;
  }
  // The side banks of an earlier first call are taken, their status cleared.
  fd::reset_state(), out.clear();
  run(7, 1, 4567);
  EXPECT_TRUE(printed(report("FDCMAK", 3, 'I', "FDCR bank exists already ")));
  EXPECT_TRUE(printed(report("FDCMAK", 4, 'I', "FDCL bank exists already ")));
}

TEST_F(FdCal, ConstantsThatCameWithTheData) {
  run(7, 3);
  // A later run brings FK constants on both sides (header bit 2, one
  // payload) and an FB header without payload on the right.
  for (int s = 1; s <= 2; ++s) {
    const int sb = side_bank(s);
    IQ(sb) &= ~((1 << 4) | (s == 1 ? 1 << 3 : 0));
    int32_t h = down(sb, 5), p = 0;
    IQ(h) |= 2 | 4;
    MZBOOK(ixcons(), p, h, -2, "FKCA", 0, 0, 1, 2, 0);
    if (s == 1) {
      // The FB header without its default quadrant banks.
      const int fb = down(side_bank(1), 4);
      if (int32_t q = down(fb, 1)) MZDROP(ixstor(), q, "L");
      IQ(down(side_bank(1), 4)) |= 2;
    }
  }
  out.clear();
  run(7, 3, 4568);
  EXPECT_TRUE(printed(report("FDCCLN", 11, 'I', "No inline constants for FB"))) << out;
  EXPECT_TRUE(printed(report("FDCCLN", 10, 'I', "Using inline constants for FK"))) << out;
  for (int s = 1; s <= 2; ++s) {
    const int h = down(side_bank(s), 5);
    EXPECT_TRUE(IQ(side_bank(s)) & 0x10) << s;
    EXPECT_EQ(IQ(h) & 4, 0) << s;  // no longer the default
    EXPECT_EQ(FDLINC.I(53 + s), h);
    EXPECT_EQ(FDLINC.I(53 + 4 + s), down(h, 2));
  }
  EXPECT_FALSE(IQ(side_bank(1)) & 0x08);  // FB stays unloaded after the first run
  EXPECT_FALSE(printed("Default calibration"));
}

TEST_F(FdCal, SourceNames) {
  const std::pair<int, const char*> cases[] = {{0, "Dont know"},        {1, "VNCAL"},       {2, "Constants record"},
                                               {4 | 8, "Default"},      {8, "Title banks"}, {0x10, "Dense data"},
                                               {0x20 | 0x40, "DD Update"}, {0x40, "Dont know"}};
  for (const auto& [word, text] : cases) {
    const std::string got = FDCCAB(word);
    EXPECT_EQ(got.size(), 20u);
    EXPECT_EQ(std::string(fortran::trim(got)), text) << word;
  }
}

TEST_F(FdCal, OneFkCalibrationForBothSidesAndTheChecksumLines) {
  run(7, 1);
  // An FK header of identifier 3 on the right side with one payload bank
  // and room for the stored checksum pair of link 1.
  int32_t old = down(side_bank(1), 5);
  MZDROP(ixstor(), old, " ");
  int32_t h = 0, p = 0, sup = side_bank(1);
  MZBOOK(ixcons(), h, sup, -5, "FKCS", 4, 4, 14, 2, 0);
  IQ(h - 5) = 3;
  MZBOOK(ixcons(), p, h, -1, "FKCA", 0, 0, 2, 2, 0);
  IQ(p + 1) = 1, IQ(p + 2) = 4;
  const int sb = side_bank(1);
  FDCSL();
  EXPECT_EQ(FDLINC.I(54), down(sb, 5));
  EXPECT_EQ(FDLINC.I(55), FDLINC.I(54));
  out.clear();
  FDCSUM(down(sb, 5), 0);
  const std::string head = "    Csum for  FKCS( 3)";
  const std::string line = "           -1  FKCA         5         6";
  EXPECT_TRUE(printed(head + "\n")) << out;
  EXPECT_TRUE(printed(line + "\n")) << out;
  h = down(sb, 5);
  EXPECT_EQ(IQ(h + 11), 5);  // the pair is stored
  EXPECT_EQ(IQ(h + 12), 6);
  // A payload that changed shows the stored pair beside the computed one.
  IQ(down(h, 1) + 2) = 8;
  out.clear();
  FDCSUM(h, 0);
  EXPECT_TRUE(printed("           -1  FKCA         9         A         5         6")) << out;
}

fortran::Common<2> FDTSTL;

class FdCalDb : public FdCal {
 protected:
  void SetUp() override {
    FdCal::SetUp();
    static bool declared = (MZLINK(ixstor(), "/FDTSTL/", FDTSTL.I(1), FDTSTL.I(2), FDTSTL.I(1)), true);
    (void)declared;
    QOEND(" ", "AW");
    QOFLAG.clear();
    ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch.path("fdcal.rz"), "FDCB", {.comment = "FD"}));
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
    RCHTOP[14] = "    ";
    FdCal::TearDown();
  }
  // An old-style structure: FE headers on both sides whose payload at link
  // 1 is to hang at link jb of the FD header.
  void put_old_style(const std::string& dir, int jb) {
    // The store may move banks while booking: the top is held in a link
    // area and the rest found from it.
    int32_t& top = FDTSTL.I(1);
    MZBOOK(ixcons(), top, top, 1, "FDST", 2, 2, 0, 2, 0);
    for (int s = 1; s <= 2; ++s) {
      int32_t l = 0, sup = top;
      MZBOOK(ixcons(), l, sup, -s, "FDCS", 6, 6, 6, 2, 0);
      sup = down(top, s);
      MZBOOK(ixcons(), l, sup, -1, "FECS", 2, 2, 2, 2, 0);
      IQ(l + 1) = jb;
      sup = down(down(top, s), 1);
      MZBOOK(ixcons(), l, sup, -1, "FECA", 0, 0, 3, 2, 0);
      IQ(l + 1) = 10 * s;
    }
    put(dir, top);
    top = 0;
  }
  void put(const std::string& dir, int32_t l) {
    const std::string path = "//FDCB/FDOF/" + dir;
    QOADR(path, " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << path;
    // Valid for experiments 4 and 8 from run 1.
    for (int e : {4, 8}) {
      const int32_t keys[9] = {e, 1, 1, 0, 0, 0, 0, 0, 0};
      QOPUT(ixcons(), l, path, keys, "N");
      ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << path;
    }
    MZDROP(ixstor(), l, " ");
  }
  void put_fe(const std::string& dir) {
    int32_t l = 0;
    MZBOOK(ixcons(), l, l, 1, "FECA", 0, 0, 2, 2, 0);
    put(dir, l);
  }
  void attach() {
    RCHTOP[14] = "FDCB";
    QOFLAG.clear();
    out.clear();
  }
  int kLun = 28;
  xtavo_test::ScratchDir scratch;
};

TEST_F(FdCalDb, OldStyleAndPerSubdetectorDirectoriesByExperiment) {
  put_old_style("FDSC", 2);
  put_fe("FE");
  attach();
  run(4, 3);
  EXPECT_TRUE(printed(report("FDOPC1", 1, 'I', "Retrieved FE FE  from //FDCB/FDOF/FDSC"))) << out;
  EXPECT_TRUE(printed(report("FDOPC2", 1, 'I', "Retrieved FE from //FDCB/FDOF/FE"))) << out;
  // The old-style order: FDSC read first, then FE.
  EXPECT_LT(out.find("//FDCB/FDOF/FDSC"), out.find("from //FDCB/FDOF/FE\n"));
  for (int s = 1; s <= 2; ++s) {
    const int fe = down(side_bank(s), 1);
    ASSERT_TRUE(live(down(fe, 2))) << s;
    EXPECT_EQ(IQ(down(fe, 2) + 1), 10 * s);
    EXPECT_EQ(IQ(fe) & 0xFF, 1);             // from the database
    EXPECT_EQ(IQ(side_bank(s) + 1), 1);      // its source word
    EXPECT_EQ(FDLINC.I(3 + 4 + s), down(fe, 2));
  }
  EXPECT_FALSE(printed("Default calibration for FE"));
  EXPECT_TRUE(printed(report("FDCADF", 1, 'I', "Default calibration for FL FT FB FK "))) << out;

  // Experiment 8: the old-style directory is not read.
  fd::reset_state(), drop_structure(), out.clear();
  run(8, 3);
  EXPECT_FALSE(printed("FDSC")) << out;
  EXPECT_TRUE(printed("Retrieved FE from //FDCB/FDOF/FE")) << out;
}

TEST_F(FdCalDb, DisabledFeIsNeitherReadNorMoved) {
  put_old_style("FDSC", 2);
  put_fe("FE");
  put_fe("FE2");
  attach();
  FDCAEN.I(fd::kFE) = 2;
  run(4, 3);
  const std::string disabled = report("FDOPC2", 11, 'I', "VNCAL calibration for FE has been disabled ");
  int n = 0;
  for (size_t p = out.find(disabled); p != std::string::npos; p = out.find(disabled, p + 1)) ++n;
  EXPECT_EQ(n, 2) << out;
  EXPECT_TRUE(printed(report("FDOPC2", 11, 'I', "VNCAL calibration for FE has been disabled "))) << out;
  EXPECT_FALSE(printed("Retrieved FE")) << out;
  EXPECT_FALSE(live(down(down(side_bank(1), 1), 2)));
  EXPECT_TRUE(printed(report("FDCADF", 1, 'I', "Default calibration for FE FL FT FB FK "))) << out;
}

TEST_F(FdCalDb, TargetLinksOfTheOldStyleHeader) {
  // Link 6 on a header of 4 links: it grows by 4 links and 4 data words.
  put_old_style("FDSC", 6);
  attach();
  run(4, 1);
  const int fe = down(side_bank(1), 1);
  EXPECT_EQ(ns(fe), 8);
  EXPECT_EQ(nd(fe), 8);
  EXPECT_EQ(IQ(down(fe, 6) + 1), 10);
}

TEST_F(FdCalDb, TargetLinkBeyondFiftyIsFatal) {
  put_old_style("FDSC", 51);
  attach();
  // In the event phase the fatal message abandons the event.
  ZSTATE.I(zstate::NQPHAS) = 1;
  bool recovered = false;
  CRO.I(cro::kDebug) = 2;
  try {
    run(4, 1);
  } catch (const zebra::Recovery&) {
    recovered = true;
  }
  ZSTATE.I(zstate::NQPHAS) = 0;
  EXPECT_TRUE(recovered);
  EXPECT_EQ(CRO.I(cro::kDebug), 2);  // the print level is back
  EXPECT_EQ(FDCTMP.I(1), 0);
  EXPECT_TRUE(printed(report("FDCMOV", 99, 'F', "Invalid JBIAS in FD D/base "))) << out;
  EXPECT_FALSE(printed("Retrieved FE")) << out;
  EXPECT_FALSE(live(down(down(side_bank(1), 1), 1)));
}

// A target link far beyond the header's links still lands where named.
TEST_F(FdCalDb, TargetLinkFarBeyondTheHeader) {
  put_old_style("FDSC", 20);
  attach();
  run(4, 1);
  const int fe = down(side_bank(2), 1);
  ASSERT_GE(ns(fe), 20);
  EXPECT_EQ(IQ(down(fe, 20) + 1), 20);
}

}  // namespace
