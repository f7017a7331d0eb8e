// The fix-up catalogue: the calling sequence the cards and the first event
// select, the banner, the once-per-event rule and the QGCO copy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/eb.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/hcal.hpp"
#include "dst/fixups/tests/eb_fixture.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qg.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "testing/cards.hpp"
#include "testing/job_fixture.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::hollerith;
using fortran::hollerith_text;
using zebra::bank::down;
using zebra::bank::live;

int book(int sup, int j, const char* id, int ns, int nd) {
  int32_t l = 0, s = sup;
  MZBOOK(ixevent(), l, s, -j, id, ns, ns, nd, 2, 0);
  return l;
}

class Qgfix : public xtavo_test::JobTest {
 protected:
  Qgfix() : JobTest(xtavo_test::Start::Framework) {}
  void SetUp() override {
    JobTest::SetUp();
    xtavo_test::si_version();
    SIZINI();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    QGFIXI();
    for (int k = 1; k <= 5; ++k) QGSMDR.R(k) = 1.0f;
    // The dE/dx selection identifies the data by the record header: as
    // before the job's first event, whatever another test left in it.
    xtavo_test::forget_record_header();
    event(5, 1);
  }
  void TearDown() override {
    xtavo_test::si_database_for(1000);
    JobTest::TearDown();
  }
  static void event(int exp, int evt) {
    xtavo_test::new_dst_event(420);
    CRO.I(cro::kExperiment) = exp;
    xtavo_test::si_database_for(exp);
    CRO.I(cro::kRun) = 100;
    CRO.I(cro::kEvent) = evt;
  }
  // An event with a GNRL and a CTRK block, the tracks copied at stage 10
  // (the dE/dx update needs the copy).
  static void tracked_event(int exp, int evt) {
    event(exp, evt);
    int32_t iw[90] = {};
    float rw[90] = {};
    int ni = 0, nr = 0;
    QGSBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
    QGSBLK("CTRK", 1, 30, iw, ni, 60, rw, nr);
    QGFIX(10);
  }
  // The values of a card of 25 words at word first of /QGCFIX/.
  static void card(int first, const std::vector<std::string>& values) {
    for (int k = 0; k < 25; ++k)
      QGCFIX.I(first + k) = hollerith(k < static_cast<int>(values.size()) ? values[k] : "    ");
  }
  // The non-blank codes of 25 words from word first, blank-separated.
  static std::string codes(int first) {
    std::string s;
    for (int k = 0; k < 25; ++k)
      if (QGCFIX.I(first + k) != hollerith("    ") && QGCFIX.I(first + k) != 0) s += (s.empty() ? "" : " ") + hollerith_text(QGCFIX.I(first + k));
    return s;
  }
  int banner_at() const {
    const auto l = lines();
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i].find("General fixup routine QGFIX called") != std::string::npos) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(Qgfix, CatalogueTextsAndCardDefaults) {
  // Code, flag and description in their columns, each text 60 characters.
  const char* want[19] = {
      "SIZL + SI z+rphi improvements",
      "PSCA M bug fix for SZELM133/134: corrects momentum scale",
      "PMAG D momentum scaling due to magnetic field changes",
      "ZCON + reconstrain non SI-z tracks to the primary vertex",
      "SMGL M additional MC smearing",
      "DXBT + dE/dx corrections and updates due to tracking changes",
      "LOSS + energy loss corrections for material in front of CJ",
      "TEFX + corrects MIP plug phi sectors and detector ends",
      "PEFX M kills inefficient PE clusters",
      "CUFX D corrects EB calibration in 1999 data",
      "EBCO + corrects EB cluster energy and theta",
      "EBSM M smears EB energy resolution for high energy MC",
      "HTFX + fixup of HB tower clusters for MC events with kemu19",
      "HPFX + Updates HP energy to correct calibration problem",
      "FDFX + updates FD blocks where FK radius was not measured",
      "FPFX D suppresses FD noisy presamples",
      "FEFX M fix gamma catcher right side rotation in KEMU24/25",
      "GCFX M kills inefficient Gamma Catcher clusters",
      "PHYS + updates GNRL block physics quantities (thrust etc.)",
  };
  for (int i = 1; i <= 25; ++i) {
    SCOPED_TRACE(i);
    const std::string text = fortran::hollerith_unpack(QGCHFX.at(15 * (i - 1) + 1), 60);
    std::string w = i <= 19 ? want[i - 1] : "";
    w.resize(60, ' ');
    EXPECT_EQ(text, w);
    EXPECT_EQ(QGCFIX.I(2 + i), hollerith(w.substr(0, 4)));
  }
  EXPECT_EQ(fortran::hollerith_unpack(QGCHFX.at(15 * 13 + 1), 60).substr(56), "    ");
  EXPECT_EQ(QGCFIX.I(1), 2);
  EXPECT_EQ(QGCFIX.I(2), 4);
  EXPECT_EQ(QGCFIX.I(129), hollerith("    "));
  EXPECT_EQ(QGCFIX.I(130), hollerith("ALL "));
  EXPECT_EQ(QGCFIX.I(131), 0);
  EXPECT_EQ(QGCFIX.I(132), 0);
  EXPECT_EQ(codes(28), "ALL ");
  EXPECT_EQ(codes(53), "");
  EXPECT_EQ(codes(103), "");
  EXPECT_FLOAT_EQ(QGCESM.R(qgfd::kEbSmear), 1.0f);

  out.clear();
  for (int w = 1; w <= 5; ++w) QGFDCT.I(w) = -7;
  QGFDIN();
  EXPECT_TRUE(fixuptest::reported(lines(), "QGFDIN", 1, 'I', "Initialised")) << out;
  for (int w = 1; w <= 4; ++w) EXPECT_EQ(QGFDCT.I(w), 0) << w;
  EXPECT_FLOAT_EQ(QGFDCT.R(qgfd::kFdemin), 5.0f);

  // The cards as a job types them.
  ASSERT_TRUE(xtavo_test::read_cards("QGFIX 'PHYS' 'ZCON'\nQGNOFIX 'ZCON'\nQGEBSM 1.5\n"
                                     "QGFDFX T F\nQGFDBT T\nQGFDEMIN 2.5"));
  EXPECT_EQ(codes(28), "PHYS ZCON");
  EXPECT_EQ(codes(53), "ZCON");
  EXPECT_FLOAT_EQ(QGCESM.R(qgfd::kEbSmear), 1.5f);
  EXPECT_NE(QGFDCT.I(qgfd::kFdbt), 0);
  EXPECT_EQ(QGFDCT.I(qgfd::kFbpos), 0);
  EXPECT_NE(QGFDCT.I(qgfd::kFdfx), 0);
  EXPECT_EQ(QGFDCT.I(qgfd::kFdfx + 1), 0);
  EXPECT_FLOAT_EQ(QGFDCT.R(qgfd::kFdemin), 2.5f);
  tracked_event(1005, 1);
  QGFIX(0);
  EXPECT_EQ(codes(78), "PHYS");
}

TEST_F(Qgfix, CardsAndFirstEventSelectTheSequence) {
  std::vector<std::string> past20;
  for (int k = 1; k <= 20; ++k) past20.push_back("X" + std::to_string(100 + k));
  past20.push_back("PHYS");
  struct Case {
    const char* what;
    std::vector<std::string> fix, nofix;
    int exp;
    const char *sequence, *applied;
  } cases[] = {
      {"blank first value", {"    ", "PHYS"}, {}, 5, "", ""},
      {"user order", {"PHYS", "SIZL"}, {}, 5, "PHYS SIZL", "PHYS SIZL"},
      {"ALL with PHYS, data", {"ALL", "PHYS"}, {}, 5,
       "SIZL PMAG ZCON DXBT LOSS TEFX CUFX EBCO HTFX HPFX FDFX FPFX PHYS",
       "SIZL PMAG ZCON DXBT LOSS TEFX EBCO HTFX HPFX FDFX FPFX PHYS"},
      {"ALL, Monte Carlo", {"ALL"}, {}, 1005,
       "SIZL PSCA ZCON SMGL DXBT LOSS TEFX PEFX EBCO EBSM HTFX HPFX FDFX FEFX GCFX PHYS",
       "SIZL PSCA ZCON DXBT LOSS TEFX PEFX EBCO EBSM HTFX HPFX FDFX FEFX GCFX PHYS"},
      {"experiment 1000: Monte Carlo flags, no FEFX", {"ALL"}, {}, 1000,
       "SIZL PSCA ZCON SMGL DXBT LOSS TEFX PEFX EBCO EBSM HTFX HPFX FDFX FEFX GCFX PHYS",
       "PSCA ZCON DXBT LOSS TEFX PEFX EBCO EBSM HTFX HPFX GCFX PHYS"},
      {"code in both cards", {"PHYS", "SIZL"}, {"PHYS"}, 5, "SIZL", "SIZL"},
      {"data-only code on Monte Carlo, unknown code", {"PMAG", "XXXX", "FEFX"}, {}, 1005, "FEFX", "FEFX"},
      {"the 21st entry", past20, {}, 5, "", ""},
      {"SIZL on experiment 1", {"SIZL", "FDFX"}, {}, 1, "SIZL FDFX", ""},
      {"SIZL from experiment 2, FDFX from 4", {"SIZL", "FDFX"}, {}, 2, "SIZL FDFX", "SIZL"},
      {"FDFX on experiment 3", {"FDFX"}, {}, 3, "FDFX", ""},
      {"FDFX on experiment 4", {"FDFX"}, {}, 4, "FDFX", "FDFX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QGFIXI();
    card(28, c.fix);
    card(53, c.nofix);
    tracked_event(c.exp, 1);
    out.clear();
    QGFIX(0);
    EXPECT_EQ(codes(78), c.sequence);
    EXPECT_EQ(codes(103), c.applied);
    EXPECT_EQ(QGCFIX.I(128), static_cast<int>(c.applied[0] ? std::string(c.applied).size() / 5 + 1 : 0));
    EXPECT_EQ(banner_at() >= 0, c.fix[0] != "    ") << out;
    // The sequence is kept: a later Monte Carlo event does not change it.
    event(c.exp < 1000 ? 1010 : 10, 2);
    QGFIX(0);
    EXPECT_EQ(codes(78), c.sequence);
  }
}

TEST_F(Qgfix, BannerListsTheSequence) {
  card(28, {"PHYS", "SIZL"});
  QGFIX(-1);
  EXPECT_EQ(banner_at(), -1);
  QGFIX(0);
  const int at = banner_at();
  ASSERT_GE(at, 1) << out;
  const auto l = lines();
  const std::vector<std::string> want = {
      "",
      "    General fixup routine QGFIX called (version 2.04), calling sequence:",
      "   " + std::string(70, '='),
      "",
      "  PHYS  updates GNRL block physics quantities (thrust etc.)",
      "  SIZL  SI z+rphi improvements",
      "",
  };
  ASSERT_GE(l.size(), at - 1 + want.size());
  EXPECT_EQ(std::vector<std::string>(l.begin() + at - 1, l.begin() + at - 1 + want.size()), want) << out;
  // Once a job.
  out.clear();
  event(5, 2);
  QGFIX(0);
  EXPECT_EQ(banner_at(), -1);
}

TEST_F(Qgfix, AFixUpRunsOncePerEvent) {
  card(28, {"PHYS", "DXBT", "SIZL"});
  // Without the QGCO copy the dE/dx update fails.
  int32_t iw[30] = {};
  float rw[60] = {};
  int ni = 0, nr = 0;
  QGSBLK("CTRK", 1, 30, iw, ni, 60, rw, nr);
  QGFIX(0);
  EXPECT_EQ(codes(103), "PHYS SIZL");
  EXPECT_EQ(QGCFIX.I(128), 2);
  // A second call warns per applied slot and retries the failed update.
  out.clear();
  QGFIX(10);
  QGFIX(0);
  EXPECT_EQ(codes(103), "PHYS DXBT SIZL");
  EXPECT_EQ(QGCFIX.I(128), 3);
  EXPECT_EQ(count_lines("Fixup routine already applied: "), 2) << out;
  EXPECT_TRUE(printed("QGFIX -  11- W")) << out;
  EXPECT_TRUE(printed("Fixup routine already applied: SIZL")) << out;
  EXPECT_TRUE(printed("QGFIX -  13- W")) << out;
  EXPECT_TRUE(QGFIXD("DXBT"));
  // Other stages of the same event keep the list; a new event clears it.
  QGFIX(9);
  EXPECT_EQ(QGCFIX.I(128), 3);
  EXPECT_EQ(qgfix::applied_to_current_event(), 3);
  // The next event read without the fix-ups running has had none.
  ++CRO.I(cro::kEvent);
  EXPECT_EQ(qgfix::applied_to_current_event(), 0);
  --CRO.I(cro::kEvent);
  event(5, 2);
  QGFIX(3);
  EXPECT_EQ(QGCFIX.I(128), 0);
  EXPECT_FALSE(QGFIXD("PHYS"));
}

TEST_F(Qgfix, FactorsOfTheSmearings) {
  struct Case {
    int exp;
    float card, want;
  } cases[] = {{1012, 1.0f, 1.1f}, {1005, 1.0f, 0.0f}, {1009, 1.0f, 1.0f}, {1020, 1.0f, 0.0f}, {1005, 2.5f, 2.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exp);
    QGFIXI();
    card(28, {"EBSM"});
    QGCESM.R(qgfd::kEbSmear) = c.card;
    event(c.exp, 1);
    fixups_pending::ebsm_factor = -1.0f;
    QGFIX(0);
    EXPECT_FLOAT_EQ(fixups_pending::ebsm_factor, c.want);
  }
  // SMGL counts only when a smearing factor differs from 1.
  QGFIXI();
  card(28, {"SMGL"});
  event(1005, 1);
  QGFIX(0);
  EXPECT_EQ(QGCFIX.I(128), 0);
  QGSMDR.R(qgsm::kTanl) = 2.0f;
  QGFIX(0);
  EXPECT_EQ(codes(103), "SMGL");
}

TEST_F(Qgfix, CufxNeedsTheCalibrationPackage) {
  card(28, {"CUFX"});
  event(11, 1);
  QGFIX(0);
  if (present("CU")) {
    EXPECT_EQ(codes(103), "CUFX");
  } else {
    EXPECT_EQ(QGCFIX.I(128), 0);
    EXPECT_TRUE(printed("Can not do CUFX since CU not linked, no EB recalibration done")) << out;
    EXPECT_TRUE(printed("You have to link with CU if you want to use CUFX")) << out;
  }
}

TEST_F(Qgfix, StageTenCopiesTheTracks) {
  const auto header = [](bool gnrl, bool ctrk) {
    RCLINK.I(lk::kQG) = book(RCLINK.I(lk::kREV), 10, "QG  ", 10, 1);
    if (gnrl) book(RCLINK.I(lk::kQG), 1, "GNRL", 2, 4);
    if (ctrk) {
      const int l = book(RCLINK.I(lk::kQG), 2, "CTRK", 1, 3);
      IQ(l + 1) = 7;
      IQ(book(l, 1, "CTR1", 0, 2) + 2) = 9;
    }
  };
  struct Case {
    bool qg, gnrl, ctrk;
    const char *code, *message;
  } cases[] = {
      {false, false, false, "QGFIX -   1- E ", "QG bank does not exist."},
      {true, false, true, "QGFIX -   2- E ", "GNRL bank does not exist."},
      {true, true, false, "QGFIX -   3- I ", "CTRK bank does not exist."},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    RCLINK.I(lk::kQG) = 0;
    if (c.qg) header(c.gnrl, c.ctrk);
    out.clear();
    QGFIX(10);
    EXPECT_TRUE(printed(c.code) && printed(c.message)) << out;
  }
  // The silicon version is refused.
  xtavo_test::new_event();
  header(true, true);
  IQ(down(RCLINK.I(lk::kQG), 1)) |= 1;
  QGFIX(10);
  EXPECT_TRUE(printed("QGFIX -   4- E ") && printed("  Inconsistent GNRL or CTRK banks.")) << out;

  xtavo_test::new_event();
  header(true, true);
  QGFIX(10);
  const int gnrl = down(RCLINK.I(lk::kQG), 1);
  ASSERT_EQ(zebra::bank::ns(gnrl), 6);
  const int copy = down(gnrl, 6);
  ASSERT_TRUE(live(copy));
  EXPECT_NE(copy, down(RCLINK.I(lk::kQG), 2));
  EXPECT_EQ(IQ(copy + 1), 7);
  EXPECT_EQ(IQ(down(copy, 1) + 2), 9);
  // A second copy is refused; the first stays.
  out.clear();
  IQ(down(RCLINK.I(lk::kQG), 2) + 1) = 8;
  QGFIX(10);
  EXPECT_TRUE(printed("QGFIX -   5- W ") && printed("  Copy of QGCO bank already exists.")) << out;
  EXPECT_EQ(IQ(down(down(RCLINK.I(lk::kQG), 1), 6) + 1), 7);
}

// The detector fix-ups of a KEMU24/25 simulated event: TE times, EB
// smearing and the gamma-catcher rotation once each in catalogue order, a
// second call leaving the words as they are.
TEST_F(Qgfix, DetectorFixupsOnceInCatalogueOrder) {
  card(28, {"TEFX", "EBSM", "FEFX"});
  QGCESM.R(qgfd::kEbSmear) = 1.0f;
  qgte::forget();
  qgebsm::forget();
  qgfefx::forget();
  fixuptest::gnrl_event({.exp = 1010, .run = 7, .event = 3});
  CRO.I(cro::kExperiment) = 1010;
  CRO.I(cro::kRun) = 7;
  CRO.I(cro::kEvent) = 3;
  CRO.I(cro::header(hword::kPver)) = 2700;
  int a, b;
  // A ring-3 TE hit, a pure barrel cluster, a right-side gamma-catcher one.
  const auto& d = QGDIPA;
  int32_t te[7] = {};
  te[d.JDITH - 1] = 3, te[d.JDIPH - 1] = 5, te[d.JDICAP - 1] = 1, te[d.JDIADC - 1] = 300, te[d.JDITD0 - 1] = 2000;
  float none = 0;
  QGSBLK("DTE", 1, 7, te, a, 0, &none, b);
  std::vector<int32_t> ei(qg::int_positions(qg::kECAL)[0]);
  std::vector<float> er(qg::real_positions(qg::kECAL)[0]);
  ei[QGEIPA.JESOUR - 1] = 128;
  er[QGERPA.JEE - 1] = 30, er[QGERPA.JEERAW - 1] = 28, er[QGERPA.JETHET - 1] = 1.2f, er[QGERPA.JEPHI - 1] = 2.0f;
  QGSBLK("ECAL", 1, static_cast<int>(ei.size()), ei.data(), a, static_cast<int>(er.size()), er.data(), b);
  int32_t fi[5] = {};
  float fr[11] = {};
  fi[QGFIPA.JFSOUR - 1] = 1;
  fr[QGFRPA.JFTHET - 1] = 0.1f, fr[QGFRPA.JFPHI - 1] = 4.0f;
  QGSBLK("FDET", 1, 5, fi, a, 11, fr, b);
  QGFUNS();

  QGFIX(0);
  EXPECT_EQ(codes(103), "TEFX EBSM FEFX") << out;
  EXPECT_EQ(QGCFIX.I(128), 3);
  const int t = fixups::iword("DTE", 1, d.JDITD0);
  EXPECT_NEAR(t, 2000 / 10 + 192, 5 * 4.5);
  float th[3], ph[3];
  int row = 59;
  for (int q = 59; q >= 1; --q) {
    QGTHPH(q, th, ph);
    if (1.2f >= th[0]) row = q;
  }
  const float f = qgebsm::factor(row, 1 + static_cast<int>(2.0f / 6.283185f * 160));
  EXPECT_NE(f, 1.0f);
  EXPECT_EQ(fixups::rword("ECAL", 1, QGERPA.JEE), 30 * f);
  EXPECT_NEAR(fixups::rword("FDET", 1, QGFRPA.JFPHI), 4.0f - 3.14159265f, 2e-6f);
  // The same event again: nothing moves.
  const float e = fixups::rword("ECAL", 1, QGERPA.JEE), phi = fixups::rword("FDET", 1, QGFRPA.JFPHI);
  QGFIX(0);
  EXPECT_EQ(fixups::iword("DTE", 1, d.JDITD0), t);
  EXPECT_EQ(fixups::rword("ECAL", 1, QGERPA.JEE), e);
  EXPECT_EQ(fixups::rword("FDET", 1, QGFRPA.JFPHI), phi);
  CRO.I(cro::header(hword::kPver)) = 0;
}


TEST_F(Qgfix, DataCalorimeterFixupsOnceInCatalogueOrder) {
  // 1998 data of run 10544: a pure barrel cluster from two blocks, an HB
  // tower (rescaled for the run) and a pole-tip tower with one of its two
  // sectors (28) tripped.
  card(28, {"EBCO", "HTFX", "HPFX"});
  qghtco::forget();
  qgebsm::forget();
  qgebco::forget();
  ebtest::event(10, {{128, 2, 30, 29, 2.0f, 1.0f}}, 10544, 4);
  CRO.I(cro::header(hword::kExpt)) = 10;
  const struct {
    int sour;
    float e, thet, phi;
  } hcal[] = {{512, 10, 1.0f, 1.0f}, {2048, 6, 0.3f, 0.785398f * 7 + 0.2f}};
  for (int k = 0; k < 2; ++k) {
    int32_t iw[10] = {};
    float rw[16] = {};
    iw[QGHIPA.JHSOUR - 1] = hcal[k].sour;
    iw[QGHIPA.JHNTOW - 1] = 1;
    rw[QGHRPA.JHE - 1] = rw[QGHRPA.JHET - 1] = rw[QGHRPA.JHEUNC - 1] = hcal[k].e;
    rw[QGHRPA.JHDE - 1] = 1;
    rw[QGHRPA.JHTHET - 1] = hcal[k].thet, rw[QGHRPA.JHPHI - 1] = hcal[k].phi;
    int a, b;
    QGSBLK("HCAL", k + 1, 10, iw, a, 16, rw, b);
  }
  QGFUNS();
  ebtest::packed({1, 2, 0, 17, 4000});
  ebtest::ebng({{17, 20000}, {4000, 6000}});
  float e = 0, th = 0, eout = 0, thout = 0;
  QGEBRA(1, e, th);
  QGEBCI.I(2) = 1;
  QGEBCR(e, th, eout, thout);
  ASSERT_GT(eout, 26.0f);

  QGFIX(0);
  EXPECT_EQ(codes(103), "EBCO HTFX HPFX") << out;
  EXPECT_EQ(out.find("- E "), std::string::npos) << out;
  EXPECT_EQ(fixups::rword("ECAL", 1, QGERPA.JEE), eout);
  EXPECT_EQ(fixups::rword("ECAL", 1, QGERPA.JETHET), thout);
  EXPECT_FLOAT_EQ(fixups::rword("HCAL", 1, QGHRPA.JHE), 10 / 1.043f);
  EXPECT_EQ(fixups::rword("HCAL", 2, QGHRPA.JHE), 12.0f);
  // The same event again: nothing moves.
  QGFIX(0);
  EXPECT_EQ(fixups::rword("ECAL", 1, QGERPA.JEE), eout);
  EXPECT_FLOAT_EQ(fixups::rword("HCAL", 1, QGHRPA.JHE), 10 / 1.043f);
  EXPECT_EQ(fixups::rword("HCAL", 2, QGHRPA.JHE), 12.0f);
  CRO.I(cro::header(hword::kExpt)) = 0;
}

}  // namespace
