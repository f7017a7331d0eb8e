// The calibration structure of a run: defaults on the first run, the
// source names, the checksum summary and the structures of the
// calibration database.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "forward/fd/fk.hpp"
#include "forward/fd/tests/fd_fixture.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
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
  const int success_limit = RECNTL.I(rec::kLimitS);
  RECNTL.I(rec::kLimitS) = 1000;  // success messages shown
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
      // The FL defaults: pedestals and offsets 0, gains and slopes 1.
      const int flac = down(down(sb, fd::kFL), 3), fltc = down(down(sb, fd::kFL), 4);
      EXPECT_EQ(live(flac), c.experiment != 7);
      EXPECT_EQ(live(fltc), c.experiment != 7);
      if (c.experiment == 7) continue;
      EXPECT_EQ(nd(flac), 16);
      EXPECT_EQ(FDLINC.I(19 + s), flac);
      EXPECT_EQ(FDLINC.I(21 + s), fltc);
      for (int k = 1; k <= 16; ++k) {
        EXPECT_EQ(Q(flac + k), k <= 8 ? 0.0f : 1.0f) << k;
        EXPECT_EQ(Q(fltc + k), k <= 8 ? 0.0f : 1.0f) << k;
      }
    }
    EXPECT_EQ(count_lines("FLCADF-   2- S"), c.experiment == 7 ? 0 : 2) << out;
    EXPECT_EQ(count_lines("Created 1991 FL calibration structure."), c.experiment == 7 ? 0 : 2) << out;
    // Summaries only for the installed sub-detectors.
    EXPECT_TRUE(printed("Csum for  FECS( 1)")) << out;
    EXPECT_EQ(printed("Csum for  FLCS"), c.experiment != 7);
    EXPECT_EQ(printed("Csum for  FTCS"), c.experiment != 7);
    EXPECT_FALSE(printed("Csum for  FFCS"));
    EXPECT_TRUE(printed(report("FDOPCA", 2, 'W', "No VNCAL database attached")));
  }
  RECNTL.I(rec::kLimitS) = success_limit;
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
    // Valid for experiments 4, 6, 7 and 8 from run 1.
    for (int e : {4, 6, 7, 8}) {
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

  // Experiment 6: the per-sub-detector directories first, then the old style.
  fd::reset_state(), drop_structure(), out.clear();
  run(6, 3);
  ASSERT_NE(out.find("from //FDCB/FDOF/FDSC"), std::string::npos) << out;
  EXPECT_LT(out.find("from //FDCB/FDOF/FE\n"), out.find("from //FDCB/FDOF/FDSC")) << out;

  // Experiments 7 and 8: the old-style directory is not read.
  for (int e : {7, 8}) {
    fd::reset_state(), drop_structure(), out.clear();
    run(e, 3);
    EXPECT_FALSE(printed("FDSC")) << e << out;
    EXPECT_TRUE(printed("Retrieved FE from //FDCB/FDOF/FE")) << e << out;
  }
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


// The FK constants of a run: the transfer into the working block, the
// source flags and their names, the energy scale.
TEST_F(FdCal, FkConstantsOfTheFirstRun) {
  FKESC.R(fke::kAlpha) = 2.0f, FKESC.R(fke::kBeta) = 3.0f;  // replaced by the built-in pair at a first run
  run(1007, 1, 1);
  for (const char* line : {"FKPE FKCA transferred to FKCALB",
                           "FK calibrations from default values", "FK, FP  factors Alpha, Beta set to  1.024 1.024",
                           "FK radius limits (mm) are  150.000 420.000"})
    EXPECT_TRUE(printed(line)) << line << "\n" << out;
  EXPECT_TRUE(printed(report("FKSETC", 22, 'I', "FKPE FKCA transferred to FKCALB"))) << out;
  EXPECT_FLOAT_EQ(fkc::alpha(2), 1.0235415f);
  EXPECT_FLOAT_EQ(fkc::beta(1), 1.0476371f / 1.0235415f);
  EXPECT_FLOAT_EQ(fkc::gain(1, 7, 2), 0.03f);
  EXPECT_FLOAT_EQ(fkc::pedestal(3, 16, 1), 100.0f);
  EXPECT_FLOAT_EQ(fkc::second(2, 1, 2), 1.25f);
  EXPECT_FALSE(FKCALF.I(1) || FKCALF.I(2) || FKCALF.I(4) || FKCALF.I(5));
  EXPECT_TRUE(FKCALF.I(3));
  for (int s = 1; s <= 2; ++s) {
    const int ca = down(down(side_bank(s), 5), 4), pe = down(down(side_bank(s), 5), 3);
    ASSERT_EQ(nd(ca), 50);
    ASSERT_EQ(nd(pe), 96);
    EXPECT_EQ(IQ(ca) & 1, 1);  // taken
    EXPECT_FLOAT_EQ(Q(pe + 17), 60.0f);
  }
  // An FKCA of 51 words is not taken; the gains stay.
  int32_t old = down(down(side_bank(1), 5), 4), ca = 0;
  MZDROP(ixstor(), old, " ");
  int32_t sup = down(side_bank(1), 5);
  MZBOOK(ixcons(), ca, sup, -4, "FKCA", 0, 0, 51, 3, 0);
  for (int w = 1; w <= 51; ++w) Q(ca + w) = 9.0f;
  FDCSL();
  out.clear();
  FKSETC(false, true, false);
  EXPECT_FALSE(printed("FKCA transferred")) << out;
  EXPECT_FLOAT_EQ(fkc::gain(1, 1, 1), 0.03f);
  FKESC.clear();
}

TEST_F(FdCal, FkSourceFlags) {
  struct Case {
    int experiment, run, mask, right, left;
    const char* source;
    bool dense;
    float alpha, beta;
  };
  const Case cases[] = {
      // Experiment 5 after run 3000 without a database source: the online
      // dense data, at its built-in scale.
      {5, 4000, 16, 4, 4, "Dense data", true, 0.881f, 1.625f / 0.881f},
      // Only the bits both sides report count.
      {1007, 1, 5, 5, 4, "default values", false, 1.0235415f, 1.0476371f / 1.0235415f},
      {1007, 1, 2, 4, 4, "????", false, 1.0f, 1.0f},
      {2, 100, 1, 1, 1, "VNCAL", false, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fd::reset_state(), drop_structure(), out.clear();
    FDCAEN.I(fd::kFK) = c.mask;
    run(c.experiment, 1, c.run);
    IQ(side_bank(1) + 5) = c.right, IQ(side_bank(2) + 5) = c.left;
    for (int s = 1; s <= 2; ++s) IQ(down(down(side_bank(s), 5), 4)) &= ~1;
    out.clear();
    FKSETC(false, true, false);
    EXPECT_TRUE(printed(report("FKSETC", 1, 'I', std::string("FK calibrations from ") + c.source))) << out;
    EXPECT_EQ(FKCALF.I(5) != 0, c.dense);
    EXPECT_FLOAT_EQ(fkc::alpha(1), c.alpha);
    EXPECT_FLOAT_EQ(fkc::beta(2), c.beta);
    EXPECT_EQ(printed(report("FKSETC", 91, 'W', "FK calibrations differ side 1 & 2          5         4")),
              c.right != c.left) << out;
  }
  FDCAEN.I(fd::kFK) = 0;
}

TEST_F(FdCal, FkConstantsOfTheOnlineDenseData) {
  // Experiment 5, run 4000: the dense data calibrate the segments of its
  // clusters only, each update factor applied.
  FDCAEN.I(fd::kFK) = 16 | 32;
  run(5, 1, 4000);
  // The 105-word update bank in the place of the right FKCA.
  int32_t old = down(down(side_bank(1), 5), 4), u = 0, sup = down(side_bank(1), 5);
  MZDROP(ixstor(), old, " ");
  MZBOOK(ixcons(), u, sup, -4, "FKCA", 0, 0, 105, 3, 0);
  for (int w = 10; w <= 105; ++w) Q(u + w) = 1.0f;
  Q(u + 48 * 1 - 41 + 3 * 5) = 2.0f;  // side 1, segment 5, gain 1
  FDCSL();
  out.clear();
  FKSETC(false, true, false);
  EXPECT_TRUE(FKCALF.I(5) && FKCALF.I(6)) << out;
  EXPECT_TRUE(printed("Dense data calibration updated from ????")) << out;
  // Right side: one FK record of seed 5 and its calibration words; the
  // left side empty.
  const auto pack = [](int hi, int lo) { return static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | lo); };
  std::vector<int32_t> right = {0, 2 << 16, 0x10000 | 16, 5};
  for (int k = 0; k < 14; ++k) right.push_back(0);  // the record's other words and the sums
  right.push_back(0x1000000 | 12);
  right.push_back(0), right.push_back(0);
  for (int d = 0; d < 3; ++d) right.push_back(pack(6500, 7500)), right.push_back(pack(6000, 3000)), right.push_back(pack(10000, 1000));
  right[0] = static_cast<int32_t>(right.size());
  std::vector<int32_t> words = right;
  words.push_back(2), words.push_back(2 << 16);
  FDLINK.I(fdl::kOnlineFdd) = book_fdd(words, true);
  out.clear();
  FKINIC(1);
  EXPECT_TRUE(printed(report("FKINIC", 2, 'I', "Updating FKDD constants from FKCA"))) << out;
  EXPECT_TRUE(printed(report("FKDDCC", 1, 'I', "Retrieving   1 RH constants from DD"))) << out;
  for (int g = 1; g <= 16; ++g) EXPECT_EQ(fkc::calibrated(g, 1), g >= 4 && g <= 6) << g;
  EXPECT_FLOAT_EQ(fkc::gain(2, 4, 1), 0.075f);
  EXPECT_FLOAT_EQ(fkc::pedestal(1, 4, 1), 65.0f);
  EXPECT_FLOAT_EQ(fkc::gain(1, 5, 1), 0.06f);
  EXPECT_FLOAT_EQ(fkc::gain(1, 6, 1), 0.03f);
  EXPECT_FLOAT_EQ(fkc::gain(3, 6, 1), 1.0f);
  EXPECT_FLOAT_EQ(fkc::pedestal(3, 6, 1), 100.0f);
  // The right side's scan ends with the side: the calibration block of the
  // left side is not taken for the right.
  std::vector<int32_t> split(right.begin(), right.begin() + 18);
  split[0] = 18;
  std::vector<int32_t> left = {0, 2 << 16};
  left.insert(left.end(), right.begin() + 18, right.end());
  left[0] = static_cast<int32_t>(left.size());
  split.insert(split.end(), left.begin(), left.end());
  FDLINK.I(fdl::kOnlineFdd) = book_fdd(split, true);
  out.clear();
  FKINIC(1);
  EXPECT_FALSE(printed("RH constants from DD")) << out;
  EXPECT_TRUE(printed("Retrieving   0 LH constants from DD")) << out;
  for (int g = 1; g <= 16; ++g) EXPECT_FALSE(fkc::calibrated(g, 1)) << g;
  // Without the online bank the event is abandoned.
  FDLINK.I(fdl::kOnlineFdd) = 0;
  ZSTATE.I(zstate::NQPHAS) = 1;
  EXPECT_THROW(FKINIC(1), zebra::Recovery);
  ZSTATE.I(zstate::NQPHAS) = 0;
  EXPECT_TRUE(printed("FKDDCC called, but LFDDD invalid")) << out;
  FDCAEN.I(fd::kFK) = 0;
}


// FK structures of the database: one FKCS for both sides from the old
// style directory, the side chain and the online update block from the FK
// directory, and what is refused.
TEST_F(FdCalDb, FkStructuresOfTheDatabase) {
  struct Case {
    const char* dir;
    int experiment, mask, update_words;
    const char* bank;
    const char* line;
  };
  const Case cases[] = {
      {"FK", 4, 5, 0, "FKCS", "Retrieved FK  from //FDCB/FDOF/FK"},
      {"FK", 4, 4, 0, "FKCS", "Access to FDOF/FK inhibited by FDCABIT card"},
      {"FK", 4, 5, 0, "FKCA", "Expected FKCS bank, not FKCA"},
      {"FK1", 8, 5, 105, "FKCS", "FK online calibration will be updated"},
      {"FK1", 8, 5, 104, "FKCS", "Invalid bank length for FK update block: 104"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
    QOFLAG.clear();
    ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch.path(std::string("fk") + c.line[0] + c.line[5] + ".rz"), "FDCB",
                                          {.comment = "FD"}));
    int32_t& top = FDTSTL.I(1);
    MZBOOK(ixcons(), top, top, 1, c.bank, 5, 5, 20, 2, 0);
    IQ(top - 5) = c.update_words ? 3 : 1;
    int32_t l = 0, sup = top;
    MZBOOK(ixcons(), l, sup, -4, "FKCA", 0, 0, c.update_words ? c.update_words : 50, 3, 0);
    for (int w = 1; w <= nd(l); ++w) Q(l + w) = 0.5f;
    put(c.dir, top);
    top = 0;
    attach();
    fd::reset_state(), drop_structure(), out.clear();
    FDCAEN.I(fd::kFK) = c.mask | (c.update_words ? 48 : 0);
    run(c.experiment, 3, 4000);
    EXPECT_TRUE(printed(c.line)) << out;
    const int r = down(side_bank(1), 5);
    if (std::string(c.line).rfind("Retrieved", 0) == 0) {
      EXPECT_EQ(IQ(r - 5), 3);
      EXPECT_EQ(FDLINC.I(55), FDLINC.I(54));
      EXPECT_FALSE(live(down(side_bank(2), 5)));
      // Both sides take the one bank's gains.
      EXPECT_FLOAT_EQ(fkc::gain(2, 9, 1), 0.5f);
      EXPECT_FLOAT_EQ(fkc::gain(2, 9, 2), 0.5f);
      EXPECT_TRUE(printed("FK calibrations from VNCAL")) << out;
    } else if (c.update_words == 105) {
      EXPECT_EQ(nd(down(r, 4)), 105);
      EXPECT_EQ(IQ(side_bank(2) + 5) & 0x21, 0x21);
      EXPECT_TRUE(FKCALF.I(5) && FKCALF.I(6)) << out;
      EXPECT_TRUE(printed("Dense data calibration updated from VNCAL")) << out;
    } else {
      EXPECT_FLOAT_EQ(fkc::gain(2, 9, 1), 0.075f);  // the defaults
    }
  }
}


// FK constants from the title-bank file: one FKCS for both sides with its
// pedestals and gains, a bank of no side refused, a damaged file read as
// none.
TEST_F(FdCal, FkConstantsFromTheTitleBankFile) {
  // The card holds 40 characters of the name.
  const std::string dir = "/tmp/xtavo_fdtl" + std::to_string(::getpid());
  std::filesystem::create_directory(dir);
  auto file = [&](const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    FDTLUN.I(fdm::kTitleUnit) = 33;
    fortran::hollerith_pack(fortran::fixed(path, 40), {FDTLUN.at(fdm::kTitleName), 10});
    return path;
  };
  std::string text = "# FK of run 1 on\nBANK FKCS 3 6\n 1007 1 0 1007 99999 0\nBANK FKCA 3 50\n";
  for (int w = 1; w <= 48; ++w) text += w == 20 ? " 0.5" : " 0.25";
  text += " 1.5 2.0\nBANK FKPE 3 96\n";
  for (int w = 1; w <= 96; ++w) text += " 50.0";
  text += "\nBANK XXXX 1 2 7 8\n";
  file("fk.tl", text);
  FDTIN();
  FDCAEN.I(fd::kFK) = 8;
  run(1007, 3, 1);
  EXPECT_TRUE(printed(report("FKT2QO", 2, 'I', "IPV =       1007         1         0      1007     99999         0"))) << out;
  EXPECT_TRUE(printed("FK calibrations from Title banks")) << out;
  EXPECT_FALSE(printed("Default calibration for FE FB FK")) << out;
  EXPECT_EQ(FDLINC.I(55), FDLINC.I(54));
  for (int s = 1; s <= 2; ++s) {
    EXPECT_EQ(IQ(side_bank(s) + 5), 8 | 32) << s;
    EXPECT_TRUE(live(down(down(side_bank(s), 5), 4))) << s;  // the left side's copy
    EXPECT_FLOAT_EQ(fkc::gain(2, 4, s), 0.5f);
    EXPECT_FLOAT_EQ(fkc::gain(1, 4, s), 0.25f);
    EXPECT_FLOAT_EQ(fkc::pedestal(3, 16, s), 50.0f);
    EXPECT_FLOAT_EQ(fkc::alpha(s), 1.5f);
  }
  const int r = down(side_bank(1), 5);
  EXPECT_EQ(nd(r), 20);
  EXPECT_EQ(zebra::bank::nl(r), 5);
  out.clear();
  FDDBG("CT", "after the title banks");
  EXPECT_TRUE(printed(report("FDDBG", 1, 'I', "after the title banks"))) << out;
  EXPECT_TRUE(printed(" /FDLINC/   1:")) << out;

  // A bank of no side stops the placing.
  file("bad.tl", "BANK FKCS 4 6 1 2 3 4 5 6\n");
  FDTIN();
  fd::reset_state(), drop_structure(), out.clear();
  run(1007, 3, 1);
  EXPECT_TRUE(printed(report("FDTPUT", 4, 'E', "Invalid side"))) << out;
  EXPECT_TRUE(printed("Default calibration for FE FB FK")) << out;

  // Damaged files: no title banks at all.
  std::string huge;
  for (int k = 0; k < 21; ++k) huge += "BANK FKCA 1 10000\n";
  for (const std::string& bad : {std::string("BANK FKCS 3\n"), std::string("1 2 3\n"), std::string("BANK FKCS 3 1 1 2\n"),
                                 std::string("BANK FKCS 3 2 1 x\n"), std::string("BANK FKCS 3 1 99999999999\n"), huge}) {
    SCOPED_TRACE(bad.substr(0, 20));
    file("damaged.tl", bad);
    out.clear();
    FDTIN();
    EXPECT_TRUE(printed(report("FDTIN", 92, 'E', "Error reading " + dir + "/damaged.tl"))) << out;
    EXPECT_EQ(FDTITL.I(1), 0);
  }
  FDTLUN.clear();
  FDCAEN.I(fd::kFK) = 0;
  std::filesystem::remove_all(dir);
}

}  // namespace


// FE and FB constants from the title-bank file: an FECS pair with its
// pedestals and gains, FB side banks with a quadrant and its planes.
TEST_F(FdCal, FeAndFbConstantsFromTheTitleBankFile) {
  const std::string dir = "/tmp/xtavo_fdtlfb" + std::to_string(::getpid());
  std::filesystem::create_directory(dir);
  const std::string path = dir + "/fefb.tl";
  std::string text;
  for (int s = 1; s <= 2; ++s) {
    text += "BANK FECS " + std::to_string(s) + " 6\n 1007 1 0 1007 99999 0\nBANK FEPE " + std::to_string(s) + " 32\n";
    for (int w = 1; w <= 32; ++w) text += " 7.5";
    text += "\nBANK FECA " + std::to_string(s) + " 32\n";
    for (int w = 1; w <= 32; ++w) text += " 0.125";
    text += "\n";
  }
  for (int s = 1; s <= 2; ++s) {
    text += "BANK FBCS " + std::to_string(s) + " 6\n 1007 1 0 1007 99999 0\n";
    for (int q = 1; q <= 4; ++q) {
      text += "BANK FBCQ " + std::to_string(q) + " 15\n";
      for (int w = 1; w <= 15; ++w) text += " 1.0";
      text += "\n";
      for (int p = 1; p <= 3; ++p) {
        text += "BANK FBCP " + std::to_string(p) + " 32\n";
        for (int w = 1; w <= 32; ++w) text += " 1.0";
        text += "\n";
      }
    }
  }
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  FDTLUN.I(fdm::kTitleUnit) = 33;
  fortran::hollerith_pack(fortran::fixed(path, 40), {FDTLUN.at(fdm::kTitleName), 10});
  FDTIN();
  const int32_t fe = FDCAEN.I(fd::kFE), fb = FDCAEN.I(fd::kFB);
  FDCAEN.I(fd::kFE) = 8;
  FDCAEN.I(fd::kFB) = 8;
  CRO.I(cro::kDebug) = 2;
  run(1007, 3, 1);
  CRO.I(cro::kDebug) = 0;
  EXPECT_TRUE(printed(report("FET2QO", 2, 'I', "FECS, IPV =       1007         1         0      1007     99999         0"))) << out;
  EXPECT_FALSE(printed("No FB titles this run")) << out;
  for (int s = 1; s <= 2; ++s) {
    const int fecs = down(side_bank(s), fd::kFE);
    ASSERT_TRUE(live(fecs)) << s;
    EXPECT_EQ(IQ(fecs - 5), s);
    EXPECT_EQ(nd(fecs), 20);
    EXPECT_FLOAT_EQ(Q(down(fecs, 3) + 5), 7.5f) << s;
    EXPECT_FLOAT_EQ(Q(down(fecs, 4) + 5), 0.125f) << s;
    const int fbcs = down(side_bank(s), fd::kFB);
    ASSERT_TRUE(live(fbcs)) << s;
    EXPECT_EQ(IQ(fbcs - 5), s);
    int nq = 0, np = 0;
    for (int q : zebra::bank::chain(down(fbcs, 1))) {
      ++nq;
      EXPECT_FLOAT_EQ(Q(q + 1), 2581.0f) << "the file's plane z of 1 mm behind the face at 2580";
      for (int p : zebra::bank::chain(down(q, 1))) np += p > 0;
    }
    EXPECT_EQ(nq, 4) << s;
    EXPECT_EQ(np, 12) << s;
  }
  FDTLUN.clear();
  FDCAEN.I(fd::kFE) = fe, FDCAEN.I(fd::kFB) = fb;
  std::filesystem::remove_all(dir);
}
