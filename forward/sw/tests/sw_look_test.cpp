// What the physicist looks at beside the prints: the diagnostic histograms,
// the ntuple, the event display file and the command tree.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calib/tr/tr.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "forward/fd/fd.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/tests/sw_fixture.hpp"
#include "framework/iohd.hpp"
#include "hbook/hbook.hpp"
#include "kuip/cmdargs.hpp"
#include "kuip/kuip.hpp"
#include "testing/scratch.hpp"

namespace {

using sw_test::SwTest;

class SwLook : public SwTest {
 protected:
  void SetUp() override {
    SwTest::SetUp();
    hbook::reset_all();
  }
  void TearDown() override {
    sw::reset_display_file();
    hbook::reset_all();
    drop_histogram_output();
    SwTest::TearDown();
  }
  // The display file and the ntuple file go to a directory of the test's own.
  xtavo_test::ScratchDir dir_{true};
  // A histogram output declared: a file bank at the stream's link of IOHD.
  static void histogram_output() {
    const int iohd = zebra::bank::down(RCLINK.I(lk::kUTC), 3);
    ASSERT_GT(iohd, 0);
    if (zebra::bank::down(iohd, io::kHisto) == 0)
      xtavo_test::book(iohd, io::kHisto, "FILE", 0, io::fb::kWords, {.div = ixcons()});
  }
  static void drop_histogram_output() {
    const int iohd = zebra::bank::down(RCLINK.I(lk::kUTC), 3);
    if (int32_t l = iohd > 0 ? zebra::bank::down(iohd, io::kHisto) : 0; l > 0) MZDROP(ixstor(), l, " ");
  }
  static hbook::Hist* in_sw(int id) {
    HCDIR("//PAWC/SW", " ");
    return hbook::find(id);
  }
  // The records of fort.39: the 32-bit values between their length words.
  static std::vector<int32_t> records(const char* file = "fort.39") {
    std::ifstream f(file, std::ios::binary);
    std::vector<int32_t> v;
    int32_t a = 0, x = 0, b = 0;
    while (f.read(reinterpret_cast<char*>(&a), 4) && f.read(reinterpret_cast<char*>(&x), 4) &&
           f.read(reinterpret_cast<char*>(&b), 4)) {
      EXPECT_EQ(a, 4);
      EXPECT_EQ(b, 4);
      v.push_back(x);
    }
    return v;
  }
};

TEST_F(SwLook, HistogramsBookOnlyWithAnOutputAndSaveTheStagesAtEachNewBase) {
  SWCARD.I(swc::kHist) = 100;
  SWHIST();
  SWHEND(100);
  EXPECT_EQ(SWFLAG.I(swf::kHistOn), 0);
  EXPECT_FALSE(hbook::has_directory("SW"));
  EXPECT_EQ(out, "");

  histogram_output();
  SWHIST();
  EXPECT_EQ(SWFLAG.I(swf::kHistOn), 1);
  EXPECT_TRUE(printed("SWHIST-   1- I    5/ 5000/     1  Booking diagnostic histograms starting at ID   100"))
      << out;
  for (int id = 101; id <= 124; ++id) EXPECT_NE(in_sw(id), nullptr) << id;
  EXPECT_EQ(in_sw(125), nullptr);
  const hbook::Hist* h = in_sw(113);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->title, "Theta vs phi");
  EXPECT_EQ(h->kind, hbook::Kind::H2);
  EXPECT_EQ(h->nx, 32);
  EXPECT_EQ(h->ny, 40);
  EXPECT_FLOAT_EQ(h->ymin, 0.02f);
  EXPECT_EQ(in_sw(118)->title, in_sw(121)->title);
  EXPECT_EQ(in_sw(109)->title, "Digitizer counts, (L1-14)+2*(L15-18)");
  EXPECT_FLOAT_EQ(in_sw(106)->xmin, -100.0f);

  // The same base again books nothing; a new one saves the old stages first.
  for (int i = 1; i <= 13; ++i) SWSTTI.I(12 + i) = 10 * i;
  out.clear();
  SWKUPA("HIST  ", 100);
  EXPECT_EQ(out, "");
  SWKUPA("HIST  ", 500);
  EXPECT_EQ(SWCARD.I(swc::kHist), 500);
  const hbook::Hist* stages = in_sw(100);
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(stages->title, "Stages");
  EXPECT_EQ(stages->nx, 13);
  for (int i = 1; i <= 13; ++i) EXPECT_FLOAT_EQ(stages->cont[i], 10.0f * i) << i;
  for (int id = 501; id <= 524; ++id) EXPECT_NE(in_sw(id), nullptr) << id;
  EXPECT_TRUE(printed("Booking diagnostic histograms starting at ID   500")) << out;
  // Without an output the end of the job leaves the stages alone.
  SWFLAG.I(swf::kHistOn) = 0;
  SWSTTI.I(13) = 99;
  SWHEND(100);
  EXPECT_FLOAT_EQ(in_sw(100)->cont[1], 10.0f);
}

TEST_F(SwLook, DisplayFileHeaderRunEventAndHits) {
  SWEDIN(39, 0.5f);
  EXPECT_EQ(SWEDPM.I(1), 39);
  EXPECT_FLOAT_EQ(SWEDPM.R(5), 0.5f);
  SWFLAG.I(swf::tower(32, 2)) = 1;
  SWFLAG.I(swf::tower(3, 1)) = 1;
  sww::PCOR(32, 19, 32, 2) = 100.0f;
  sww::PCOR(1, 1, 3, 1) = 8.4f;
  sww::PCOR(2, 1, 3, 1) = 0.9f;
  sww::PCOR(5, 5, 4, 1) = 50.0f;  // a tower without data
  SWSTTI.I(7) = 961010, SWSTTI.I(8) = 120000, SWSTTI.I(11) = 6001, SWSTTI.I(12) = 17;
  // Signals 125, 127 and 130 on (bits 4, 5 and 8 of the trigger word), 126 off.
  const auto maps = TRMAPS;
  const int words = cro::header(hword::kTrwd);
  int32_t saved[4];
  for (int k = 0; k < 4; ++k) saved[k] = CRO.I(words + k);
  for (int s = 121; s <= 130; ++s) TRMAPS.I(120 + s) = s - 100;
  for (int s : {125, 127, 130}) CRO.I(words) |= int32_t(1u << (s - 101));
  SWEDWR();
  TRMAPS = maps;
  for (int k = 0; k < 4; ++k) CRO.I(words + k) = saved[k];
  EXPECT_FLOAT_EQ(SWEDPM.R(5), 1.0f);
  EXPECT_EQ(SWEDPM.I(4), 1);
  SWEDFI();
  const std::vector<int32_t> want = {1, 2, 2, 2, 2, 961010, 120000, 6001, 1, 3, 17, 961010, 120000, 1 << 4 | 1 << 5 | 1 << 8, 2,
                                     static_cast<int32_t>(0x00000000u | 2u << 26 | 0u << 21 | 0u << 16 | 8u),
                                     static_cast<int32_t>(0x80000000u | 31u << 26 | 18u << 21 | 31u << 16 | 100u)};
  EXPECT_EQ(records(), want);
  EXPECT_TRUE(printed("SWEDEF-   2- I    5/ 5000/     1  Wrote    2 hits to the event display file")) << out;
  EXPECT_TRUE(printed("SWEDFI-   1- I    5/ 5000/     1  Closing the event display file--  1 events written")) << out;
}

TEST_F(SwLook, DisplayFileRunLimitThresholdAndAnExistingFile) {
  SWEDIN(39, 8.0f);
  SWFLAG.I(swf::tower(1, 1)) = 1;
  sww::PCOR(1, 1, 1, 1) = 8.0f;  // at the threshold: not written
  sww::PCOR(2, 1, 1, 1) = 8.4f;
  SWSTTI.I(11) = 6001;
  for (int k = 0; k < 33; ++k) SWEDWR();
  EXPECT_TRUE(printed("SWEDWR-   2- E    5/ 5000/     1  Can't write more than 32 events per run")) << out;
  EXPECT_EQ(SWEDPM.I(4), 32);
  SWSTTI.I(11) = 6002;
  SWEDWR();
  EXPECT_EQ(SWEDPM.I(4), 33);
  SWEDFI();
  const std::vector<int32_t> r = records();
  // Header, two run records, 33 events of a header and one hit.
  ASSERT_EQ(r.size(), 4u + 2 * 5 + 33 * 7);
  EXPECT_EQ(r[4 + 5 + 5], 1);                  // one hit announced
  EXPECT_EQ(r[4 + 5 + 6] & 0xFFFF, 8);         // 8.4 written as 8
  EXPECT_EQ(r[4 + 5 + 32 * 7], 2);             // the next run's record
  EXPECT_EQ(r[4 + 5 + 32 * 7 + 3], 6002);

  // An existing file is never overwritten: it is kept as fort.39.1 and
  // the new file starts with its own header; a folder of the name is never
  // replaced, and the open fails with a message.
  sw::reset_display_file();
  out.clear();
  SWEDIN(39, 8.0f);
  EXPECT_EQ(SWEDPM.I(1), 39);
  EXPECT_TRUE(printed("Opening the event display file")) << out;
  EXPECT_TRUE(printed(" Existing file fort.39 kept as fort.39.1")) << out;
  SWEDFI();
  EXPECT_TRUE(printed("Closing the event display file--  0 events written")) << out;
  EXPECT_EQ(records("fort.39.1"), r);
  EXPECT_EQ(records().size(), 4u);
  sw::reset_display_file();
  std::filesystem::remove("fort.39");
  std::filesystem::create_directory("fort.39");
  out.clear();
  SWEDIN(39, 8.0f);
  EXPECT_EQ(SWEDPM.I(1), 0);
  EXPECT_TRUE(printed("SWEDIN-   2- E")) << out;
  SWEDWR();
  EXPECT_TRUE(printed("SWEDWR-   1- E    5/ 5000/     1  Event display file is not open")) << out;
  SWEDFI();
  std::filesystem::remove("fort.39");
}

TEST_F(SwLook, BadPadsSetChangedAndTakenOff) {
  SWSOBT(1, 1, 1, 1, 1);
  EXPECT_TRUE(printed("SWSOBT-   6- E    5/ 5000/     1  Calibration header SWCT doesn't exist")) << out;
  book_swct();
  out.clear();
  SWSOBT(0, 1, 1, 1, 0);  // nothing to take off: no bank made
  EXPECT_EQ(zebra::bank::down(sw::swct(), 6), 0);
  SWSOBT(0, 5, 0, -2, 1);  // both ends, tower 5, every layer, the outer amplex
  int l = zebra::bank::down(sw::swct(), 6);
  ASSERT_GT(l, 0);
  EXPECT_EQ(IQ(l + 1), 2 * 19 * 16);
  EXPECT_EQ(zebra::bank::nd(l), 2 * 19 * 16 + 1);
  int e, j, k, r;
  ASSERT_TRUE(sw::obituary_pad(static_cast<uint32_t>(IQ(l + 2)), e, j, k, r));
  EXPECT_EQ(e * 10000 + j * 1000 + k * 100 + r, 1 * 10000 + 1 * 1000 + 5 * 100 + 17);
  EXPECT_EQ(IQ(l + 2) & 0xFF, 1);
  SWSOBT(2, 5, 19, 32, 2);  // already dead: now noisy, no new entry
  l = zebra::bank::down(sw::swct(), 6);
  EXPECT_EQ(IQ(l + 1), 608);
  EXPECT_EQ(IQ(l + 1 + 608) & 0xFF, 2);
  SWSOBT(0, 5, 0, -2, 0);
  l = zebra::bank::down(sw::swct(), 6);
  EXPECT_EQ(IQ(l + 1), 0);
  EXPECT_EQ(zebra::bank::nd(l), 1);
  SWSOBT(1, 7, 3, -1, 1);  // the inner amplex: rows 1-16
  l = zebra::bank::down(sw::swct(), 6);
  ASSERT_EQ(IQ(l + 1), 16);
  ASSERT_TRUE(sw::obituary_pad(static_cast<uint32_t>(IQ(l + 1 + 16)), e, j, k, r));
  EXPECT_EQ(e * 10000 + j * 1000 + k * 100 + r, 1 * 10000 + 3 * 1000 + 7 * 100 + 16);
  SWSOBT(1, 7, 3, -1, 0);
  EXPECT_EQ(out, "");
  const struct {
    int e, t, j, r, s;
    const char* line;
  } bad[] = {{3, 1, 1, 1, 1, "SWSOBT-   1- E    5/ 5000/     1  An end value of         3 is not valid"},
             {1, 33, 1, 1, 1, "SWSOBT-   2- E    5/ 5000/     1  A tower value of        33 is not valid"},
             {1, 1, 20, 1, 1, "SWSOBT-   3- E    5/ 5000/     1  A layer value of        20 is not valid"},
             {1, 1, 1, -3, 1, "SWSOBT-   4- E    5/ 5000/     1  A row value of        -3 is not valid"},
             {1, 1, 1, 1, 3, "SWSOBT-   5- E    5/ 5000/     1  Invalid pad code:           3"}};
  for (const auto& b : bad) {
    out.clear();
    SWSOBT(b.e, b.t, b.j, b.r, b.s);
    EXPECT_TRUE(printed(b.line)) << out;
  }
}

}  // namespace

namespace {

class SwCommands : public SwLook {
 protected:
  void SetUp() override {
    SwLook::SetUp();
    SWIKU();
    SWGIKU();
  }
  // A line typed at the prompt, through the command tree.
  static void typed(const std::string& line) {
    kuip::Call c;
    ASSERT_EQ(kuip::read_line(line, c), kuip::Line::Ready) << line;
    kuip::run(c);
  }
  // A command as the dialogs hand it over: name, count, the arguments.
  static void given(const std::string& name, std::vector<float> reals, std::vector<int> ints = {}) {
    set_command(name, static_cast<int>(reals.size() + ints.size()));
    for (size_t i = 0; i < reals.size(); ++i) argf[i] = reals[i];
    for (size_t i = 0; i < ints.size(); ++i) argi[i] = ints[i];
    SWGOKU();
  }
};

TEST_F(SwCommands, TheTreesAsDeclared) {
  const kuip::Tree& t = kuip::tree();
  const kuip::Node* sw = t.find("/FO/SW");
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->guidance, std::vector<std::string>{"Silicon-Tungsten Data and Debugging"});
  std::vector<std::string> names;
  for (const kuip::Node* c : sw->children) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"PARAM_SW", "SWVERSION", "PSTAT_SW", "SWUSER", "SWCLUS", "SWTRAK",
                                             "MERGE_SW", "SWCAWR", "SWEVDISP", "DEBUGGING", "PARAMETERS"}));
  const kuip::Node* pvar = t.find("/FO/SW/DEBUGGING/PVAR_SW");
  ASSERT_NE(pvar, nullptr);
  ASSERT_EQ(pvar->pars.size(), 4u);
  EXPECT_EQ(pvar->pars[0].def, "PADS");
  EXPECT_EQ(pvar->pars[2].low, "-1");
  EXPECT_EQ(pvar->pars[2].high, "32");
  EXPECT_TRUE(pvar->pars[3].optional);
  EXPECT_EQ(pvar->pars[0].values.size(), 13u);
  // the debug command's help ends with the six levels
  const kuip::Node* debug = t.find("/FO/SW/DEBUGGING/SWDEBUG");
  ASSERT_NE(debug, nullptr);
  ASSERT_EQ(debug->guidance.size(), 10u);
  EXPECT_EQ(debug->guidance[4], "ILEVEL = 0 print nothing");
  EXPECT_EQ(debug->guidance[9], "       = 5 print the pad values as they are unpacked");
  const kuip::Node* obt = t.find("/FO/SW/PARAMETERS/SETOBT_SW");
  ASSERT_NE(obt, nullptr);
  EXPECT_EQ(obt->pars.size(), 5u);
  EXPECT_EQ(obt->action, &SWGOKU);
  EXPECT_EQ(t.find("/FO/SW/PSTAT_SW")->action, &SWPSTT);
  const kuip::Node* lego = t.find("/GRAPHICS/SW_PLOT/SWLEGO");
  ASSERT_NE(lego, nullptr);
  EXPECT_EQ(lego->pars[1].def, "1");
  EXPECT_EQ(lego->action, &SWGRKU);
}

TEST_F(SwCommands, CardValuesByName) {
  const struct {
    const char* line;
    int word, value;
  } cases[] = {{"SWSET USER 5", swc::kUser, 1},      {"SWSET USER 0", swc::kUser, 0},
               {"SWSET USERAW 7", swc::kUseraw, 1},  {"SWSET HIST 0", swc::kHist, 0},
               {"SWSET FILTER 3", swc::kFilter, 3},  {"SWSET PPOSM 4", swc::kPposm, 4},
               {"SWSET CLUSM 5", swc::kClusm, 5}};
  for (const auto& c : cases) {
    typed(c.line);
    EXPECT_EQ(SWCARD.I(c.word), c.value) << c.line;
  }
  EXPECT_FALSE(hbook::has_directory("SW"));
  SWKUPA("DEBUG ", 3);
  EXPECT_EQ(SWCARD.I(swc::kLevel), 3);
  EXPECT_EQ(SWCARD.I(swc::kDebug), 3);
  typed("SWDEBUG 2");
  EXPECT_EQ(SWCARD.I(swc::kDebug), 2);
  EXPECT_EQ(SWCARD.I(swc::kLevel), 3);
  out.clear();
  const fortran::Common<107> before = SWCARD;
  SWKUPA("XYZ", 1);
  EXPECT_EQ(out, " Can't understand command XYZ\n");
  for (int w = 1; w <= 107; ++w) EXPECT_EQ(SWCARD.I(w), before.I(w)) << w;
}

TEST_F(SwCommands, StagesOfTheUserHook) {
  const char* const dummy = "SWUSER-   1- W    5/ 5000/     1  Dummy version of SWUSER called";
  for (const char* s : {"SHW", "CLU", "150", "100", "INIT", "DRP"}) {
    out.clear();
    SWKUUS(s);
    EXPECT_TRUE(printed(dummy)) << s << "\n" << out;
  }
  const struct {
    const char* text;
    const char* line;
  } refused[] = {{"99", "SWKUUS-   1- E    5/ 5000/     1  99  is not a valid stage for SWUSER"},
                 {"FILT", "SWKUUS-   1- E    5/ 5000/     1  FIL is not a valid stage for SWUSER"}};
  for (const auto& r : refused) {
    out.clear();
    SWKUUS(r.text);
    EXPECT_TRUE(printed(r.line)) << out;
    EXPECT_FALSE(printed("Dummy")) << out;
  }
}

TEST_F(SwCommands, ParameterListsTakeWhatCame) {
  const fortran::Common<107> before = SWCARD;
  given("SWCLPAR3", {}, {30});
  EXPECT_EQ(SWCARD.I(swc::kClpar3), 30);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(SWCARD.I(swc::kClpar3 + k), before.I(swc::kClpar3 + k)) << k;
  given("SWCLPAR2", {1, 2, 3, 4, 5, 6});
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(SWCARD.R(swc::kClpar2 + k), k + 1.0f);
  EXPECT_EQ(SWCARD.I(swc::kClpar3), 30);
  given("SWCLPAR4", {0.5f, 0.6f}, {7});
  EXPECT_EQ(SWCARD.I(swc::kClpar4), 7);
  EXPECT_FLOAT_EQ(SWCARD.R(swc::kClpar4 + 1), 0.5f);
  EXPECT_FLOAT_EQ(SWCARD.R(swc::kClpar4 + 2), 0.6f);
  EXPECT_EQ(SWCARD.I(swc::kClpar4 + 3), before.I(swc::kClpar4 + 3));
  // seven values offered: the integer and six reals are taken
  given("SWCLPAR4", {1, 2, 3, 4, 5, 6, 7}, {8});
  EXPECT_FLOAT_EQ(SWCARD.R(swc::kClpar4 + 6), 6.0f);
  EXPECT_EQ(SWCARD.I(swc::kClpar4 + 7), before.I(swc::kClpar4 + 7));
  given("SWTRPAR2", {}, {11, 12, 13, 14, 15, 16, 17, 18, 19});
  EXPECT_EQ(SWCARD.I(swc::kTrpar2 + 7), 18);
  EXPECT_EQ(SWCARD.I(swc::kTrpar2 + 8), before.I(swc::kTrpar2 + 8));
  given("SWDEBUG", {}, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(SWCARD.I(swc::kDebug + 4), 5);
  EXPECT_EQ(SWCARD.I(swc::kDebug + 5), before.I(swc::kDebug + 5));
  given("SWTRPAR3", {9, 23, 400, 1500}, {2, 3, 5, 11});
  EXPECT_FLOAT_EQ(SWCARD.R(swc::kTrpar3), 9.0f);
  EXPECT_FLOAT_EQ(SWCARD.R(swc::kTrpar3 + 3), 1500.0f);
  EXPECT_EQ(SWCARD.I(swc::kTrpar3 + 4), 2);
  EXPECT_EQ(SWCARD.I(swc::kTrpar3 + 7), 11);
  out.clear();
  given("SWNONSENSE", {});
  EXPECT_TRUE(printed(" Bug in SWGOKU: can't understand SWNONSENSE")) << out;
  out.clear();
  set_command("SWOTHER", 2);
  SWGRKU();
  EXPECT_EQ(out, "");
  EXPECT_EQ(argi_count, 0);
}

TEST_F(SwCommands, VersionAndTheDisplayFileAtThePrompt) {
  typed("SWVERSION");
  EXPECT_TRUE(printed(" You are using SW115/01\n")) << out;
  out.clear();
  SWFLAG.I(swf::tower(2, 1)) = 1;
  sww::PCOR(3, 4, 2, 1) = 20.0f;
  SWSTTI.I(11) = 6001;
  SWCARD.R(swc::kEvdisp + 1) = 3.0f;
  typed("SWEVDISP");
  typed("SWEVDISP");
  EXPECT_EQ(SWCARD.I(swc::kEvdisp), 39);
  EXPECT_FLOAT_EQ(SWEDPM.R(5), 8.0f);  // the fixed threshold, not the card's
  EXPECT_EQ(SWEDPM.I(4), 2);
  size_t opened = 0;
  for (size_t p = out.find("Opening the event display file"); p != std::string::npos;
       p = out.find("Opening the event display file", p + 1))
    ++opened;
  EXPECT_EQ(opened, 1u);
  SWEDFI();
  EXPECT_EQ(records().size(), 4u + 5 + 2 * 7);
}

TEST_F(SwCommands, TheHitMapLayerIsCountedFromZero) {
  SWFLAG.I(swf::tower(7, 1)) = 1;
  sww::PCOR(10, 3, 7, 1) = 500.0f;
  sww::PCOR(11, 5, 7, 1) = 40.0f;
  const struct {
    const char* line;
    int layer1;
  } cases[] = {{"PMAP_SW -1", 0}, {"PMAP_SW", -1}, {"PMAP_SW 4", 5}};
  for (const auto& c : cases) {
    out.clear();
    SWPMAP(c.layer1);
    const std::string direct = out;
    out.clear();
    typed(c.line);
    EXPECT_EQ(out, direct) << c.line;
    EXPECT_NE(out, "") << c.line;
  }
}

TEST_F(SwCommands, ReRunsKeepOneSetOfTrackClustersAndTheirDebugLevels) {
  auto cluster = [](float kind) {
    std::vector<float> v(140, 0.0f);
    v[0] = 1, v[24] = kind, v[10] = 5;
    return v;
  };
  SWGCBK();
  for (float k : {2.0f, 1.0f, 2.0f}) SWGCFL(cluster(k).data());
  SWGCEN();
  SWKUTR(0);
  int n = 0;
  SWGNGC(n);
  ASSERT_EQ(n, 1);
  float rec[140];
  SWGTGC(1, rec);
  EXPECT_FLOAT_EQ(rec[24], 1.0f);

  // The shower finding's own level counts only when the general one is 0.
  SWCARD.I(swc::kDebug) = 0, SWCARD.I(swc::kDebug + 3) = 3;
  out.clear();
  typed("SWCLUS 1");
  EXPECT_NE(out, "");
  EXPECT_EQ(SWCARD.I(swc::kLevel), 0);
  SWCARD.I(swc::kDebug) = 1;
  out.clear();
  typed("SWCLUS 1");
  EXPECT_EQ(out, "");
  EXPECT_EQ(SWCARD.I(swc::kLevel), 1);
  // The track finding's level whatever the general one; -1 takes that.
  SWCARD.I(swc::kDebug + 4) = 3;
  out.clear();
  typed("SWTRAK 0");
  EXPECT_NE(out, "");
  SWCARD.I(swc::kDebug + 4) = -1;
  out.clear();
  typed("SWTRAK 0");
  EXPECT_EQ(out, "");
}

}  // namespace

namespace {

class SwNtuple : public SwLook {
 protected:
  void SetUp() override {
    SwLook::SetUp();
    histogram_output();
    SWCARD.I(swc::kHist) = 100;
    SWCARD.I(swc::kNtuple) = 1;
    SWHIST();
  }
  static std::vector<float> cluster(float end, float kind, float e, float theta = 0.04f, float phi = 1.0f) {
    std::vector<float> v(140, 0.0f);
    v[0] = end, v[24] = kind, v[10] = e, v[4] = theta, v[7] = phi, v[21] = 1.5f, v[23] = 0.5f, v[12] = 40.7f;
    v[18] = 7, v[26] = 12.0f, v[27] = 0.01f, v[31] = 0.3f;
    return v;
  }
  static float R(int w) { return SWNTPL.R(w); }
  static int I(int w) { return SWNTPL.I(w); }
};

TEST_F(SwNtuple, RowsOfAnEventWithoutAndWithClustersReadBackFromItsFile) {
  SWCARD.I(swc::kNtuple + 1) = 1, SWCARD.I(swc::kNtuple + 2) = 1;
  std::ofstream("swntupl") << "an earlier job's ntuple\n";  // kept, not written over
  SWNTBK();
  EXPECT_TRUE(printed("SWNTBK-   1- I    5/ 5000/     1  Booking SW diagnostic ntuple")) << out;
  EXPECT_TRUE(printed(" Existing file swntupl kept as swntupl.1")) << out;
  std::ifstream kept("swntupl.1");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier job's ntuple\n");
  EXPECT_FALSE(printed("Didn't change directory")) << out;
  HCDIR("//SWNTUPL/SW", " ");
  for (int id : {1, 1201, 1217, 1301, 1417, 1501, 1517}) EXPECT_NE(hbook::find(id), nullptr) << id;
  EXPECT_EQ(hbook::find(1218), nullptr);
  EXPECT_EQ(hbook::find(1201)->title, "E OBS/EXPECTED RN  1");
  const hbook::Hist* nt = hbook::find(1);
  ASSERT_EQ(nt->blocks.size(), 30u);
  EXPECT_EQ(nt->blocks.front(), "IRUN");
  EXPECT_EQ(nt->blocks[22], "EVTYPS");
  EXPECT_EQ(nt->blocks.back(), "TRGXR");
  EXPECT_EQ(nt->cols.size(), 121u);
  auto column = [&](const char* name) -> const hbook::Column* {
    for (const hbook::Column& c : nt->cols)
      if (c.name == name) return &c;
    return nullptr;
  };
  ASSERT_NE(column("LFDSGR"), nullptr);
  EXPECT_EQ(column("LFDSGR")->type, 'L');
  EXPECT_EQ(column("IEVT")->bits, 22);
  EXPECT_EQ(column("ER")->bits, 12);
  EXPECT_DOUBLE_EQ(column("ER")->hi, 99.0);
  EXPECT_EQ(column("NPPRET")->lo, -2.0);
  EXPECT_EQ(column("SHDR")->block, "EVPARR");
  EXPECT_EQ(hbook::find(1517)->title, "E OBS/EXPECTED LN 17");

  CRO.I(cro::kEvent) = 1;
  SWNTFL();  // no forward banks: nothing found
  EXPECT_FLOAT_EQ(R(20), 0.0f);
  EXPECT_FLOAT_EQ(R(24), 0.02f);
  EXPECT_FLOAT_EQ(R(25), 0.02f);
  EXPECT_EQ(I(16), 0);
  EXPECT_FLOAT_EQ(R(22), 0.0f);
  EXPECT_FLOAT_EQ(SWTRCM.R(1), -1.0f);
  EXPECT_FLOAT_EQ(SWTRCM.R(3), 0.0f);

  // Nine right-end showers (the two last of 30 GeV) and a left-end track.
  SWGCBK();
  for (int k = 1; k <= 7; ++k) SWGCFL(cluster(1, 1, static_cast<float>(k)).data());
  SWGCFL(cluster(1, 3, 30, 0.015f, -0.1f).data());
  SWGCFL(cluster(1, 4, 30, 0.03f, 2.0f).data());
  SWGCFL(cluster(2, 2, 12).data());
  SWGCEN();
  SWTCBK();
  const float tc[2][4] = {{1, 2, 85, 1.25f}, {2, 1, -3, 7.0f}};
  for (const float* t : tc) SWTCFL(t);
  SWTCEN();
  // Three right-side FD clusters; the third as energetic as the second does not replace it.
  LMCLUS.I(1) = 3;
  LMCLUS.R(349) = 20, LMCLUS.R(350) = 40, LMCLUS.R(351) = 40, LMCLUS.R(369) = 50, LMCLUS.R(370) = 3;
  LMCLUS.R(389) = 0.2f, LMCLUS.R(390) = 0.05f, LMCLUS.R(391) = 0.1f, LMCLUS.R(409) = 90, LMCLUS.R(410) = 180;
  CRO.I(cro::kEvent) = 2;
  CRO.I(cro::header(hword::kBun)) = 13;
  CRO.I(cro::header(hword::kFity)) = 1 << 25;  // the filter's bit 26: LGPMH
  swd::rsum(1, 1) = 2480, swd::rsum(1, 2) = 30000;
  SWDATA.R(swd::kPedestal) = 990, SWDATA.R(swd::kPedestal + 1) = 1060;
  SWNTFL();
  EXPECT_EQ(I(60), 1);
  EXPECT_FLOAT_EQ(R(32), 2.0f);   // EINR: counts / 1240
  EXPECT_FLOAT_EQ(R(33), 20.0f);  // EINL at its limit
  EXPECT_FLOAT_EQ(R(86), 992.0f);
  EXPECT_FLOAT_EQ(R(87), 1056.0f);
  EXPECT_EQ(I(1), 5);
  EXPECT_EQ(I(16), 7);
  EXPECT_EQ(I(43), 1);
  EXPECT_FLOAT_EQ(R(20), 30.0f);
  EXPECT_FLOAT_EQ(R(24), 0.03f);
  EXPECT_FLOAT_EQ(R(26), 2.0f);
  EXPECT_FLOAT_EQ(R(28), 1.5f);
  EXPECT_EQ(I(30), 7);
  EXPECT_EQ(I(97), 40);
  EXPECT_FLOAT_EQ(R(90), 0.3f);  // SHDR
  EXPECT_FLOAT_EQ(SWTRCM.R(2), 70.0f);
  EXPECT_FLOAT_EQ(SWTRCM.R(4), 1.25f);
  EXPECT_FLOAT_EQ(SWTRCM.R(5), 0.0f);
  EXPECT_FLOAT_EQ(SWTRCM.R(7), 6.28319f);
  EXPECT_EQ(I(18), 3);
  EXPECT_FLOAT_EQ(R(44), 40.0f);
  EXPECT_FLOAT_EQ(R(46), 0.05f);
  EXPECT_FLOAT_EQ(R(48), fortran::pi<float>);
  EXPECT_FLOAT_EQ(R(50), 3.0f);

  // One cluster below the theta range and at negative phi.
  SWGCBK();
  std::vector<float> c = cluster(1, 1, 10, 0.015f, -0.1f);
  c[23] = 5.0f;  // preshower beyond its 4 GeV
  SWGCFL(c.data());
  SWGCEN();
  CRO.I(cro::kEvent) = 3;
  CRO.I(cro::header(hword::kFity)) = 1 << 24;
  SWNTFL();
  EXPECT_EQ(I(60), 0);
  EXPECT_FLOAT_EQ(R(22), 4.0f);
  EXPECT_FLOAT_EQ(R(36), 4.0f);
  EXPECT_FLOAT_EQ(R(24), 0.02f);
  EXPECT_FLOAT_EQ(R(26), 0.0f);
  EXPECT_FLOAT_EQ(R(34), 10.0f);  // the merged shower of the right end

  // The forward banks gone: the merged showers are empty, not the last event's.
  const int fo = RCLINK.I(lk::kFO);
  RCLINK.I(lk::kFO) = 0;
  CRO.I(cro::kEvent) = 4;
  SWNTFL();
  RCLINK.I(lk::kFO) = fo;
  EXPECT_FLOAT_EQ(R(20), 0.0f);
  EXPECT_FLOAT_EQ(R(34), 0.0f);
  EXPECT_FLOAT_EQ(R(36), 0.0f);
  EXPECT_FLOAT_EQ(R(38), 0.02f);
  EXPECT_FLOAT_EQ(R(40), 0.0f);

  out.clear();
  SWNTFI();
  EXPECT_TRUE(printed("SWNTFI-   1- I    5/ 5000/     4  Closing the SW ntuple file")) << out;
  int lrecl = 0, istat = -1;
  HROPEN(72, "BACK", "SWNTUPL", " ", lrecl, istat);
  ASSERT_EQ(istat, 0);
  HCDIR("//PAWC", " ");
  HCDIR("//BACK/SW", " ");
  HRIN(1, 9999, 0);
  ASSERT_EQ(hbook::iquest(1), 0) << out;
  HCDIR("//PAWC", " ");
  SWNTPL.clear();
  SWTRCM.clear();
  HBNAME(1, "NCLS", &SWNTPL.I(16), "$SET");
  HBNAME(1, "E", &SWNTPL.R(20), "$SET");
  HBNAME(1, "THETA", &SWNTPL.R(24), "$SET");
  HBNAME(1, "EMXPH", &SWTRCM.R(1), "$SET");
  int ierr = 0;
  ASSERT_NE(hbook::find(1), nullptr);
  EXPECT_EQ(hbook::find(1)->nrows, 4);
  HGNT(1, 2, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(I(16), 7);
  EXPECT_NEAR(R(20), 30.0f, 99.0f / 4095);
  EXPECT_NEAR(R(24), 0.03f, 0.04f / 32767);
  EXPECT_NEAR(SWTRCM.R(2), 70.0f, 71.0f / 4095);
  HGNT(1, 1, ierr);
  EXPECT_NEAR(R(24), 0.02f, 1e-6);
  HREND("BACK");
}

// LGMHST: jet and vertex chambers above 2, barrel lead glass above 1 and
// end-cap lead glass above 2 in both statuses (the header's status pairs).
TEST_F(SwNtuple, TheDetectorStatusFlagNeedsEachChamberAboveItsLevel) {
  int lrecl = 1024, istat = -1;
  HROPEN(70, "HISTO", "swstatus.hbook", "N", lrecl, istat);
  ASSERT_EQ(istat, 0);
  SWNTBK();
  const uint32_t all = 0xFFFFFFFFu;
  const struct {
    uint32_t w6, w7;
    int flag;
  } cases[] = {{all, all, 1},
               {all & ~(1u << 2), all, 0},    // jet chamber at 2
               {all & ~(1u << 14), all, 0},   // end-cap lead glass at 2
               {all, all & ~(1u << 14), 0},   // end-cap lead glass, second status 2
               {all & ~(1u << 11), all, 0}};  // barrel lead glass at 1
  for (const auto& c : cases) {
    CRO.I(cro::header(hword::kDets)) = static_cast<int32_t>(c.w6);
    CRO.I(cro::header(hword::kTrgs)) = static_cast<int32_t>(c.w7);
    SWNTFL();
    EXPECT_EQ(I(64), c.flag) << std::hex << c.w6 << " " << c.w7;
  }
  HREND("HISTO");
}

TEST_F(SwNtuple, AFailedOpenTurnsItOffAndTheHistogramFileNeedsNoClosing) {
  SWCARD.I(swc::kNtuple + 1) = 1;
  ASSERT_EQ(std::system("mkdir swntupl"), 0);
  SWNTBK();
  std::system("rmdir swntupl");
  EXPECT_TRUE(printed("SWNTBK-   3- E    5/ 5000/     1   Error opening SW NTUPLE, ISTAT =")) << out;
  EXPECT_EQ(SWCARD.I(swc::kNtuple), 0);

  SWCARD.I(swc::kNtuple) = 1, SWCARD.I(swc::kNtuple + 1) = 0;
  int lrecl = 1024, istat = -1;
  HROPEN(70, "HISTO", "swhisto.hbook", "N", lrecl, istat);
  ASSERT_EQ(istat, 0);
  out.clear();
  SWNTBK();
  HCDIR("//HISTO/SW", " ");
  EXPECT_NE(hbook::find(1), nullptr);
  SWNTFL();
  out.clear();
  SWNTFI();
  EXPECT_EQ(out, "");
  HREND("HISTO");
}

}  // namespace
