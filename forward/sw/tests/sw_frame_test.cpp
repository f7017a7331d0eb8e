// The luminometer's frame: the run-parameter table, the version group, the
// stage range and the stages' debug levels, the status of an event, the
// error accounting, the drop checks and the bank editing.
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwFrame : public SwTest {
 protected:
  bool has_line(const std::string& line) const {
    for (const std::string& l : split(out))
      if (l == line) return true;
    return false;
  }
  // An event with an SWRR of the given data words (after the 5 header words).
  int raw_event(std::vector<int32_t> data = {}) {
    const int swra = book_swra();
    std::vector<int32_t> w = {-1, -1, 1, 0, 0};
    w.insert(w.end(), data.begin(), data.end());
    return xtavo_test::book_words("SWRR", swra, 1, w);
  }
};

TEST_F(SwFrame, RunParameterTableAsTheCardsSetIt) {
  SWPINI();
  const auto lines = split(out);
  ASSERT_EQ(lines.size(), 27u) << out;
  EXPECT_EQ(lines[1], " swswswswswswswswswsw    SW115/01 Run Parameters    wswswswswswswswswswsw");
  EXPECT_EQ(lines[7], framed("FILTER   2   Crosstalk correction always done while unpacking"));
  EXPECT_EQ(lines[12], framed("                min peak energy= 175.0   sum cut=   60.0"));
  std::string fill = " ";
  for (int k = 0; k < 36; ++k) fill += "sw";
  EXPECT_EQ(lines[26], fill);

  struct Case {
    std::function<void()> set;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      {[] { SWCARD.I(swc::kClusm) = 9; }, {" CLUSM   9   Peak finding"}, {}},
      {[] { SWCARD.I(swc::kClusm) = -1; }, {" CLUSM  -1   No clusters (or tracks) will be found"}, {"BLOBM", "TRAKM"}},
      {[] { SWCARD.I(swc::kEcorm) = 12; }, {" ECORM  12   Energy correction by fast fit"}, {}},
      {[] { SWCARD.I(swc::kEcorm) = 14; }, {" ECORM  14   No longer exists-- don't use!"}, {}},
      {[] { SWCARD.I(swc::kTposm) = 7; }, {" TPOSM   7   Theta from linearized formula B"}, {}},
      {[] { SWCARD.I(swc::kUnpkm) = 0; }, {" UNPKM   0   Data will not be unpacked"}, {"CLUSM", "TRAKM", "USERAW"}},
      {[] { SWCARD.I(swc::kClusm) = 1; }, {" CLUSM   1   Maximum pad clustering"}, {"TPOSM", "TRAKM"}},
      {[] { SWCARD.I(swc::kHist) = 7, SWFLAG.I(swf::kEdit) = SWFLAG.I(swf::kEdit + 2) = 1; },
       {"Histograms will be written starting with ID        7", "SWEDIT will remove PADS and TRIG info before output"},
       {}},
  };
  const fortran::Common<107> defaults = SWCARD;
  for (const Case& c : cases) {
    SWCARD = defaults;
    SWFLAG.clear();
    c.set();
    out.clear();
    SWPINI();
    for (const std::string& l : c.lines) {
      const std::string want = l.find("SWEDIT") == std::string::npos && l.find("Histograms") == std::string::npos
                                   ? (l + std::string(50, ' ')).substr(0, 13 + 50)
                                   : l;
      EXPECT_TRUE(has_line(framed(want))) << l << "\n" << out;
    }
    for (const std::string& a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
  }
}

TEST_F(SwFrame, VersionGroupAndMixedCardWords) {
  for (int w = 173; w <= 176; ++w) CRVER.I(w) = 0;
  int v = 0, level = 0;
  SWVERS(v, level);
  EXPECT_EQ(v, 115);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(CRVER.I(173), 115);
  EXPECT_EQ(CRVER.I(174), 1);
  EXPECT_EQ(CRVER.I(175), 130314);
  EXPECT_EQ(CRVER.I(176), 20626);
  EXPECT_EQ(SWCARD.I(49), 4);
  EXPECT_EQ(SWCARD.I(50), 13);
  EXPECT_FLOAT_EQ(SWCARD.R(swc::kClpar4 + 3), 0.000815f);
  EXPECT_EQ(SWCARD.I(swc::kClpar5), 64);
}

TEST_F(SwFrame, CardDefaultsWordByWord) {
  // Integer words and real words of the cards as they stand before the card file.
  const std::vector<std::pair<int, int>> ints = {
      {1, 2},  {2, 1},  {3, 0},    {4, 1},  {5, 2},  {6, 5},  {7, 2},  {12, 20},   {17, 5},  {24, 64}, {29, 3},
      {30, 3}, {31, 3}, {32, 2},   {35, 22}, {36, 9999}, {37, 2}, {38, 4}, {39, 14}, {40, 12}, {41, 9999},
      {42, 8}, {47, 3}, {48, 4},   {49, 4}, {50, 13}, {51, 1}, {52, 1}, {53, 0},  {54, 0},  {55, 0},  {56, 0},
      {59, 0}, {60, -1}, {61, -1}, {62, -1}, {63, -1}, {106, 2}, {107, 0}};
  for (auto [w, v] : ints) EXPECT_EQ(SWCARD.I(w), v) << "word " << w;
  for (int w = 64; w <= 94; ++w) EXPECT_EQ(SWCARD.I(w), 0) << "word " << w;
  const std::vector<std::pair<int, float>> reals = {
      {8, 200},   {9, 100},    {10, 1280},       {11, 0},     {13, 20},     {14, 5000},   {15, 250},
      {16, 1220}, {18, 20},    {19, 0.1f},       {20, 0.000815f}, {21, 0.01f}, {22, 16},  {23, 5},
      {25, 175},  {26, 60},    {27, 5},          {28, 0},     {33, 20},     {34, 10},     {43, 8},
      {44, 22},   {45, 500},   {46, 2000},       {57, 8.0f},  {95, 35},     {96, 35},     {97, 0.015f},
      {98, 0.4f}, {99, 0.028f}, {100, 0.055f},   {101, 4},    {102, 3},     {103, 7},     {104, 4}, {105, 1}};
  for (auto [w, v] : reals) EXPECT_FLOAT_EQ(SWCARD.R(w), v) << "word " << w;
}

TEST_F(SwFrame, StageRangeAndLevels) {
  raw_event();
  SWBAT2(5, 3);
  EXPECT_EQ(SWFLAG.I(swf::kDone), 0);
  SWBAT2(0, 5);
  EXPECT_EQ(SWFLAG.I(swf::kStage), 13);
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);
  // Stages 3 (no crosstalk card) and 12 (run above 4083, no SWEDIT) do not run.
  EXPECT_EQ(SWFLAG.I(swf::kDone), 0x3FFE & ~(1 << 3) & ~(1 << 12));
  // Bank editing runs of itself up to run 4083.
  for (int r : {4083, 4084}) {
    SWFLAG.I(swf::kDone) = 0;
    CRO.I(cro::kRun) = r;
    SWBAT2(12, 12);
    EXPECT_EQ((SWFLAG.I(swf::kDone) >> 12) & 1, r == 4083 ? 1 : 0) << r;
  }
  CRO.I(cro::kRun) = 5000;
  const int debug[5] = {2, -1, -1, 0, -1};
  for (int k = 0; k < 5; ++k) SWCARD.I(swc::kDebug + k) = debug[k];
  for (int i = 1; i <= 13; ++i) {
    SWBAT2(i, i);
    EXPECT_EQ(sw_level(), i == 6 ? 0 : 2) << "stage " << i;
  }
}

TEST_F(SwFrame, EventRoutineCountsStagesAndErrors) {
  raw_event();
  SWBAT();
  EXPECT_EQ(SWSTTI.I(43), 1);
  EXPECT_EQ(SWSTTI.I(44), 1);
  EXPECT_EQ(SWSTTI.I(13), 1);  // stage 1
  EXPECT_EQ(SWSTTI.I(15), 0);  // stage 3 not run
  // An event without SWRA stops at stage 1 with error 1.
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 22, 0);
  SWBAT();
  EXPECT_EQ(SWSTTI.I(43), 2);
  EXPECT_EQ(SWSTTI.I(44), 1);
  EXPECT_EQ(SWSTTI.I(51), 1);
  EXPECT_NE(out.find("No SW raw data banks"), std::string::npos) << out;
  // Experiment 4 up to run 4176 is refused unless debugging.
  CRO.I(cro::kExperiment) = 4, CRO.I(cro::kRun) = 4176;
  SWBAT();
  EXPECT_EQ(SWSTTI.I(43), 2);
  EXPECT_NE(out.find("Cannot process runs before period 50"), std::string::npos);
  CRO.I(cro::kRun) = 4177;
  SWBAT();
  EXPECT_EQ(SWSTTI.I(43), 3);
  CRO.I(cro::kRun) = 4176, SWCARD.I(swc::kDebug) = 1;
  SWBAT();
  EXPECT_EQ(SWSTTI.I(43), 4);
  SWCARD.I(swc::kDebug) = 0;
}

TEST_F(SwFrame, StatusOfTheEvent) {
  struct Case {
    const char* what;
    int exp, run;
    int32_t masks[4];
    float ped[2];
    int error;
    int trra;  // -1 none, else word 9
    int istat, ibits, itstat, itbits;
    int low_voltage = 0;  // word 213 of the data block
  } cases[] = {
      {"all half layers", 5, 5000, {-1, 0x3F, -1, 0x3F}, {1024, 1024}, 0, 16, 3, 0, 3, 0},
      {"68 of 70 in the short runs", 5, 4300, {-1, 0, -1, 0xF}, {0, 0}, 0, 16, 2, 8, 3, 0},
      {"68 of 76 elsewhere", 5, 5000, {-1, 0, -1, 0xF}, {0, 0}, 0, 16, 1, 16, 3, 0},
      {"68 in the run before the short runs", 5, 4265, {-1, 0, -1, 0xF}, {0, 0}, 0, 16, 1, 16, 3, 0},
      {"68 in the first short run", 5, 4266, {-1, 0, -1, 0xF}, {0, 0}, 0, 16, 2, 8, 3, 0},
      {"68 in the last short run", 5, 4352, {-1, 0, -1, 0xF}, {0, 0}, 0, 16, 2, 8, 3, 0},
      {"68 in the run after the short runs", 5, 4353, {-1, 0, -1, 0xF}, {0, 0}, 0, 16, 1, 16, 3, 0},
      {"66 of 70", 5, 4300, {-1, 0, -1, 0x3}, {0, 0}, 0, 16, 2, 8, 3, 0},
      {"65 of 70", 5, 4300, {-1, 0, -1, 0x1}, {0, 0}, 0, 16, 1, 16, 3, 0},
      {"70 of 70", 5, 4300, {-1, 0, -1, 0x3F}, {0, 0}, 0, 16, 3, 0, 3, 0},
      {"72 of 76", 5, 5000, {-1, 0x3, -1, 0x3F}, {0, 0}, 0, 16, 2, 8, 3, 0},
      {"71 of 76", 5, 5000, {-1, 0x1, -1, 0x3F}, {0, 0}, 0, 16, 1, 16, 3, 0},
      {"75 of 76", 5, 5000, {-1, 0x1F, -1, 0x3F}, {0, 0}, 0, 16, 2, 8, 3, 0},
      {"low voltage at run 4401", 5, 4401, {-1, 0xFFF, -1, 0xFFF}, {0, 0}, 0, 16, 3, 0, 3, 0, 2},
      {"low voltage at run 4402", 5, 4402, {-1, 0xFFF, -1, 0xFFF}, {0, 0}, 0, 16, 1, 32, 3, 0, 2},
      {"low-voltage word 1", 5, 4402, {-1, 0xFFF, -1, 0xFFF}, {0, 0}, 0, 16, 3, 0, 3, 0, 1},
      {"pedestals 1.5 away and 0", 5, 5000, {-1, 0xFFF, -1, 0xFFF}, {1025.5f, 0}, 0, 16, 3, 0, 3, 0},
      {"pedestal 3 away", 5, 5000, {-1, 0xFFF, -1, 0xFFF}, {1024, 1027}, 0, 16, 1, 64, 3, 0},
      {"discarded by the user", 5, 5000, {-1, 0xFFF, -1, 0xFFF}, {0, 0}, 12, 16, 3, 0, 3, 0},
      {"an error", 5, 5000, {-1, 0xFFF, -1, 0xFFF}, {0, 0}, 9, 16, 1, 4, 3, 0},
      {"no trigger raw bank", 5, 5000, {-1, 0xFFF, -1, 0xFFF}, {0, 0}, 0, -1, 3, 0, 3, 0},
      {"PB bit clear", 5, 5000, {-1, 0xFFF, -1, 0xFFF}, {0, 0}, 0, 0, 3, 0, 1, 16},
      {"simulation", 1003, 5000, {0, 0, 0, 0}, {0, 0}, 9, 0, 3, 0, 3, 0},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    book_swra();
    if (c.trra >= 0) {
      const int t = xtavo_test::book(RCLINK.I(lk::kDA), 15, "TRRA", 0, 9);
      IQ(t + 9) = c.trra;
    }
    CRO.I(cro::kExperiment) = c.exp, CRO.I(cro::kRun) = c.run;
    for (int k = 0; k < 4; ++k) SWFLAG.I(6 + k) = c.masks[k];
    SWDATA.R(swd::kPedestal) = c.ped[0], SWDATA.R(636) = c.ped[1];
    SWFLAG.I(swf::kError) = c.error;
    SWDATA.I(213) = c.low_voltage;
    out.clear();
    int istat, itstat, ibits, itbits;
    SWSTAS(istat, itstat, ibits, itbits);
    EXPECT_EQ(istat, c.istat) << c.what;
    EXPECT_EQ(ibits, c.ibits) << c.what;
    EXPECT_EQ(itstat, c.itstat) << c.what;
    EXPECT_EQ(itbits, c.itbits) << c.what;
    EXPECT_EQ(out.find("TRRA bank doesn't exist") != std::string::npos, c.trra < 0 && c.exp < 1000) << c.what;
  }
  xtavo_test::new_event();
  int istat, itstat, ibits, itbits;
  SWSTAS(istat, itstat, ibits, itbits);
  EXPECT_EQ(istat, 0);
  EXPECT_EQ(ibits, 2);
  EXPECT_EQ(itbits, 2);
}

TEST_F(SwFrame, BankEditingAndDropChecks) {
  // Pads only: removed, the bank shrinks to its header.
  int l = raw_event({0x40008000, 0x04000400, 0x04000400});
  SWFLAG.I(swf::kEdit) = 1;
  SWEDIT();
  l = zebra::bank::link(SWLDAT.I(swl::kSwra) ? SWLDAT.I(swl::kSwra) : zebra::bank::down(RCLINK.I(lk::kDA), 22), 1);
  EXPECT_EQ(IQ(l - 1), 5);
  EXPECT_EQ(IQ(l + 1), -1);
  EXPECT_EQ(IQ(l + 2), -1);
  EXPECT_TRUE(SWFLAG.I(swf::kDone) & 1 << 12);

  // Up to run 4083 the sums go with an empty card; after it they stay.
  for (int r : {4083, 4084}) {
    xtavo_test::new_event();
    SWFLAG.clear();
    CRO.I(cro::kRun) = r;
    const int s = xtavo_test::book_words("SWRR", book_swra(), 1, {4, -1, 1, 0, 0, 0x11112222, 0x33334444, 0x55556666});
    SWEDIT();
    EXPECT_EQ(IQ(s - 1), r == 4083 ? 7 : 8) << r;
  }

  // Run 4000: the sums go, with an empty card; pads and trigger words stay.
  xtavo_test::new_event();
  SWFLAG.clear();
  CRO.I(cro::kRun) = 4000;
  std::vector<int32_t> w = {4, 8, 1, 0, 0, 0x11112222, 0x33334444, 0x55556666, 0x77778888, 0x0A0B0C0D};
  const int swra = book_swra();
  l = xtavo_test::book_words("SWRR", swra, 1, w);
  SWBAT2(12, 12);
  l = zebra::bank::link(swra, 1);
  EXPECT_EQ(IQ(l - 1), 8);
  EXPECT_EQ(IQ(l + 1), -1);
  EXPECT_EQ(IQ(l + 2), 4);
  EXPECT_EQ(IQ(l + 6), 0x11112222);
  EXPECT_EQ(IQ(l + 7), 0x33334444);
  EXPECT_EQ(IQ(l + 8), 0x0A0B0C0D);

  out.clear();
  SWDROP();
  EXPECT_NE(out.find("SWRR exists without SWRL"), std::string::npos) << out;
  EXPECT_EQ(SWSTTI.I(95), 1);
  EXPECT_EQ(SWSTTI.I(96), 0);
  EXPECT_EQ(SWFLAG.I(swf::kStage), 14);
}

}  // namespace

namespace {

// The online filter of the unpacking on a run of 40 pads from pad 10 of
// wedge 1, layer 1, with twice the unit matrix: the aligned groups of pads
// 16-31 and 32-47 are doubled, pads 10-15, 48 and 49 only re-rounded; a
// pad 150 below the offset keeps -150, one 250 below reads 0 and is written
// back as the offset. The corrected bank replaces the raw one.
TEST_F(SwFrame, OnlineFilterOfARunOfFortyPadsFromPadTen) {
  std::vector<int> value(64, 0);
  std::vector<uint16_t> h = {0x4000, 0x8000 | 10};
  for (int p = 10; p < 50; ++p) {
    const int v = p == 12 ? -150 : p == 13 || p == 20 ? -250 : 100 + p;
    h.push_back(static_cast<uint16_t>(1024 + v));
  }
  std::vector<int32_t> data;
  for (size_t i = 0; i < h.size(); i += 2) data.push_back(static_cast<int32_t>(h[i] << 16 | h[i + 1]));
  raw_event(data);
  std::vector<int32_t> unit(256, 0);
  for (int i = 0; i < 16; ++i) unit[17 * i] = std::bit_cast<int32_t>(2.0f);
  SWLCAL.I(6) = xtavo_test::book_words("SWXK", RCLINK.I(lk::kDA), 1, unit);
  SWREAD();
  SWUNPK();
  const int swra = SWLDAT.I(swl::kSwra);
  EXPECT_LE(LQ(swra - 1), 0);  // the raw bank dropped
  const int cr = LQ(swra - 3);
  ASSERT_GT(cr, 0);
  EXPECT_EQ(IQ(cr - 1), 5 + 21);
  for (int p = 10; p < 50; ++p) {
    const int in = p == 12 ? -150 : p == 13 || p == 20 ? 0 : 100 + p, v = p >= 16 && p < 48 ? 2 * in : in;
    EXPECT_EQ(sw::half(cr, p - 10 + 3), 1024 + v) << p;
    EXPECT_FLOAT_EQ(p < 32 ? sww::PADS(32 - p, 1, 1, 1) : sww::PADS(p - 31, 1, 2, 1), static_cast<float>(v)) << p;
  }
  EXPECT_EQ(sw::half(cr, 1), 0x4000);
  EXPECT_EQ(SWFLAG.I(10), 0);

  // Without the filter the raw bank stays and its pads are as read.
  SWCARD.I(swc::kFilter) = 0;
  raw_event(data);
  SWREAD();
  SWUNPK();
  EXPECT_GT(LQ(SWLDAT.I(swl::kSwra) - 1), 0);
  EXPECT_FLOAT_EQ(sww::PADS(32 - 16, 1, 1, 1), 116.0f);
  EXPECT_EQ(SWFLAG.I(10), 1);

  // SWFILTER 1 filters an uncorrected bank that has no corrected one.
  SWCARD.I(swc::kFilter) = 1;
  raw_event(data);
  SWREAD();
  SWUNPK();
  EXPECT_LE(LQ(SWLDAT.I(swl::kSwra) - 1), 0);
  EXPECT_FLOAT_EQ(sww::PADS(32 - 16, 1, 1, 1), 232.0f);
  EXPECT_EQ(SWFLAG.I(10), 0);
}

}  // namespace

namespace {

// Hand-made raw banks through the reading and the unpacking: which banks
// the reading keeps and what it says, and the pad field's wedge groups,
// fillers and errors. Pads are 16-bit words above an offset of 1024.
class SwRawBanks : public SwFrame {
 protected:
  // A bank of the end's raw structure at link k: the 5 header words
  // (no sums, no trigger words) and the pad field's 16-bit words.
  static int bank(int swra, int k, const std::vector<uint16_t>& h, std::vector<int32_t> head = {-1, -1, 1, 0, 0}) {
    static const char* const kName[5] = {"", "SWRR", "SWRL", "SWCR", "SWCL"};
    std::vector<uint16_t> p = h;
    if (p.size() % 2) p.push_back(0xFFFF);
    for (size_t i = 0; i < p.size(); i += 2) head.push_back(static_cast<int32_t>(uint32_t(p[i]) << 16 | p[i + 1]));
    return xtavo_test::book_words(kName[k], swra, k, head);
  }
  static std::vector<uint16_t> group(int layer, int wedge, int first, int n, int base = 100) {
    std::vector<uint16_t> h = {static_cast<uint16_t>(0x4000 | (layer - 1) << 4 | (wedge - 1)),
                               static_cast<uint16_t>(0x8000 | first)};
    for (int i = 0; i < n; ++i) h.push_back(static_cast<uint16_t>(1024 + base + i));
    return h;
  }
  static std::vector<uint16_t> cat(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  static int towers(int e) {
    int n = 0;
    for (int t = 1; t <= 32; ++t) n += SWFLAG.I(swf::tower(t, e)) != 0;
    return n;
  }
  void run() {
    out.clear();
    SWFLAG.I(swf::kError) = 0;  // as a new event starts it
    SWREAD();
    if (SWFLAG.I(swf::kError) == 0) SWUNPK();
  }
};

TEST_F(SwRawBanks, WhichBanksTheReadingKeeps) {
  // The uncorrected right end with the corrected left end.
  int swra = book_swra();
  bank(swra, 1, group(1, 1, 0, 4));
  bank(swra, 4, group(1, 2, 0, 4));
  run();
  EXPECT_TRUE(has_line(" SWREAD-   4- I    5/ 5000/     1  SWRR matched with SWCL")) << out;
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);
  EXPECT_EQ(towers(1), 2);
  EXPECT_EQ(towers(2), 2);

  // A raw bank of 4 words: dropped, and then no end has a bank.
  swra = book_swra();
  xtavo_test::book_words("SWRR", swra, 1, {-1, -1, 1, 0});
  run();
  EXPECT_TRUE(has_line(" SWREAD-   7- E    5/ 5000/     1  SWRR bank is too small - dropping")) << out;
  EXPECT_TRUE(has_line(" SWREAD-   9- E    5/ 5000/     1  Neither right nor left end raw data banks exist")) << out;
  EXPECT_EQ(SWFLAG.I(swf::kError), 2);
  EXPECT_LE(LQ(swra - 1), 0);

  // A structure of 5 links has no slush banks.
  swra = book_swra(5);
  bank(swra, 1, group(1, 1, 0, 4));
  run();
  EXPECT_EQ(SWLDAT.I(swl::kSwsr), 0);
  EXPECT_EQ(SWLDAT.I(swl::kSwsl), 0);
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);
  // The left end, without a bank, stays empty.
  EXPECT_EQ(towers(1), 2);
  EXPECT_EQ(towers(2), 0);
  EXPECT_EQ(SWFLAG.I(5), 0);

  // No sums and no trigger words: the pad field is the whole bank after the
  // header, 2 x 12 - 10 half-words.
  swra = book_swra();
  bank(swra, 1, cat(group(1, 1, 0, 10), {0xFFFF, 0xFFFF}));
  const int level = SWCARD.I(swc::kLevel);
  SWCARD.I(swc::kLevel) = 4;
  run();
  SWCARD.I(swc::kLevel) = level;
  EXPECT_TRUE(has_line(" SWUNPK-   8- I    5/ 5000/     1  NData,NSum,NTrig =   14    0    0, NSWRX =   14")) << out;

  // 40 words, sums from half-word 20 and trigger words from 60: 5 trigger
  // words, not an allowed count.
  swra = book_swra();
  std::vector<int32_t> w(40, 0);
  w[0] = 20, w[1] = 60, w[2] = 1;
  xtavo_test::book_words("SWRR", swra, 1, w);
  run();
  EXPECT_TRUE(has_line(" SWUNPK-   7- E    5/ 5000/     1  Bad number of trigger words (           5) on end 1")) << out;
  EXPECT_EQ(SWFLAG.I(swf::kError), 9);
}

// The reading prints the raw banks from debug level 2, their analysis from 3.
TEST_F(SwRawBanks, TheReadingPrintsTheRawBanksByDebugLevel) {
  const int level = SWCARD.I(swc::kLevel);
  const struct {
    int level;
    bool banks, analysis;
  } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
  for (const auto& c : cases) {
    bank(book_swra(), 1, group(1, 1, 0, 4));
    SWCARD.I(swc::kLevel) = c.level;
    run();
    SWCARD.I(swc::kLevel) = level;
    EXPECT_EQ(out.find(" SW online data banks for run") != std::string::npos, c.banks) << c.level << "\n" << out;
    EXPECT_EQ(out.find("The pad data field consists of") != std::string::npos, c.analysis) << c.level << "\n" << out;
    EXPECT_EQ(SWFLAG.I(swf::kError), 0);
  }
}

// Without SWRA the event stops; it is said from experiment 4 on (modulo
// 1000). Slush banks only with 7 links of SWRA.
TEST_F(SwRawBanks, NoStructureAndTheSlushLinks) {
  const int experiment = CRO.I(cro::kExperiment);
  const struct {
    int experiment;
    bool said;
  } cases[] = {{3, false}, {4, true}, {1003, false}, {1004, true}, {1102, true}};
  for (const auto& c : cases) {
    RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 22, 0);
    CRO.I(cro::kExperiment) = c.experiment;
    run();
    CRO.I(cro::kExperiment) = experiment;
    EXPECT_EQ(out.find("No SW raw data banks") != std::string::npos, c.said) << c.experiment << "\n" << out;
    EXPECT_EQ(SWFLAG.I(swf::kError), 1) << c.experiment;
  }
  int swra = book_swra(6);
  bank(swra, 1, group(1, 1, 0, 4));
  xtavo_test::book(swra, 6, "SWSR", 0, 2);
  run();
  EXPECT_EQ(SWLDAT.I(swl::kSwsr), 0);
  swra = book_swra(7);
  bank(swra, 1, group(1, 1, 0, 4));
  xtavo_test::book(swra, 6, "SWSR", 0, 2);
  run();
  EXPECT_GT(SWLDAT.I(swl::kSwsr), 0);
  EXPECT_EQ(SWLDAT.I(swl::kSwsl), 0);
}

// Sum fields cut short: the whole wedge groups before the field's end are
// unpacked, the partial group and a partial layer-20 block are not.
TEST_F(SwRawBanks, SumsPastTheirField) {
  std::vector<uint16_t> h = {0x4000, 0x8000, 1124, 0x4000};
  for (int v = 1; v <= 5; ++v) h.push_back(static_cast<uint16_t>(1024 + 10 * v));
  for (uint16_t w : {0x4001, 1034, 1044, 1054}) h.push_back(w);
  int swra = book_swra();
  bank(swra, 1, h, {3, -1, 1, 0, 0});
  run();
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);
  for (int v = 1; v <= 5; ++v) {
    EXPECT_FLOAT_EQ(sww::SUMS(v, 1, 1, 1), 10.0f * v) << v;
    EXPECT_FLOAT_EQ(sww::SUMS(v, 2, 1, 1), 0.0f) << v;
  }
  EXPECT_FLOAT_EQ(sww::PADS(32, 1, 1, 1), 100.0f);

  // A layer-20 block of 20 words where 68 belong.
  h = {0x4000, 0x8000, 1124, 0x4000 | 20 << 4};
  for (int k = 0; k < 20; ++k) h.push_back(static_cast<uint16_t>(k + 1));
  swra = book_swra();
  bank(swra, 1, h, {3, -1, 1, 0, 0});
  run();
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);
  EXPECT_EQ(SWDATA.I(279), 0);
  EXPECT_FLOAT_EQ(SWDATA.R(swd::kPedestal), -2.0f);
}

TEST_F(SwRawBanks, WedgeGroupsFillersAndErrors) {
  // 64 pads fill the wedge: layer 1, wedge 1 is towers 1 and 2, pad 0 the
  // outer row of tower 1 and pad 63 the outer row of tower 2.
  int swra = book_swra();
  bank(swra, 1, cat(group(1, 1, 0, 64), {0xFFFF}));
  run();
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);
  int filled = 0;
  for (int r = 1; r <= 32; ++r) filled += sww::PADS(r, 1, 1, 1) != 0 && sww::PADS(r, 1, 2, 1) != 0;
  EXPECT_EQ(filled, 32);
  EXPECT_FLOAT_EQ(sww::PADS(32, 1, 1, 1), 100.0f);
  EXPECT_FLOAT_EQ(sww::PADS(32, 1, 2, 1), 163.0f);
  EXPECT_EQ(out.find("Found pad"), std::string::npos);

  // A 65th pad loses the wedge.
  swra = book_swra();
  bank(swra, 1, cat(group(1, 1, 0, 65), {0xFFFF}));
  run();
  EXPECT_TRUE(has_line(" SWUNPK-  15- W    5/ 5000/     1  Found pad 65 (data =      4A4)")) << out;
  EXPECT_EQ(towers(1), 0);
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);

  // An even layer's wedge 1 is towers 32 and 1.
  swra = book_swra();
  bank(swra, 1, group(2, 1, 0, 64));
  run();
  EXPECT_EQ(SWFLAG.I(swf::tower(32, 1)), 1);
  EXPECT_EQ(SWFLAG.I(swf::tower(1, 1)), 1);
  EXPECT_EQ(towers(1), 2);
  EXPECT_FLOAT_EQ(sww::PADS(32, 2, 32, 1), 100.0f);
  EXPECT_FLOAT_EQ(sww::PADS(32, 2, 1, 1), 163.0f);

  // A filler ends the field: the wedge group after it is not read.
  swra = book_swra();
  bank(swra, 1, cat(cat(group(1, 1, 0, 3), {0xFFFF}), group(1, 3, 0, 5)));
  run();
  EXPECT_EQ(towers(1), 2);
  EXPECT_EQ(SWFLAG.I(swf::tower(5, 1)), 0);

  // A field of a wedge address and a pad address alone: no pads.
  swra = book_swra();
  bank(swra, 1, {0x4000, 0x8000});
  run();
  EXPECT_EQ(towers(1), 0);
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);

  // Four bad wedge groups (layer 20), two in each end: the event stops.
  swra = book_swra();
  const auto bad = cat(group(20, 1, 0, 1), group(20, 2, 0, 1));
  bank(swra, 1, bad);
  bank(swra, 2, bad);
  run();
  EXPECT_TRUE(has_line(" SWUNPK-  18- E    5/ 5000/     1  Too many errors; killing the event")) << out;
  EXPECT_EQ(SWFLAG.I(swf::kError), 9);
  // Three are survivable.
  swra = book_swra();
  bank(swra, 1, bad);
  bank(swra, 2, group(20, 1, 0, 1));
  run();
  EXPECT_EQ(out.find("Too many errors"), std::string::npos) << out;
  EXPECT_EQ(SWFLAG.I(swf::kError), 0);
}

// The unpacking's histograms, filled when SWHIST is set and the job has a
// histogram output: each end's NSWRX after its sums, and per end after both
// are unpacked its towers with data, its layer sums, the layer of its
// largest sum less one, the total and the three energy sums.
TEST_F(SwRawBanks, UnpackingHistograms) {
  hbook::reset_all();
  HCDIR("//PAWC", " ");
  HMDIR("SW", "S");
  HBOOK1(101, "Pad multiplicity", 100, 0.0f, 100.0f, 0.0f);
  HBOOK1(102, "Tower hit map", 64, 1.0f, 65.0f, 0.0f);
  HBOOK1(103, "Layer counts", 100, 0.0f, 5000.0f, 0.0f);
  HBOOK1(104, "Shower max layer", 19, 0.0f, 19.0f, 0.0f);
  for (int id = 105; id <= 109; ++id) HBOOK1(id, "counts", 100, 0.0f, 2000.0f, 0.0f);
  SWCARD.I(swc::kHist) = 100;
  SWFLAG.I(swf::kHistOn) = 1;
  // End 1: layer 1 wedge 1 (towers 1, 2; 406 counts) and layer 2 wedge 3
  // (towers 4, 5; 1215 counts), then one compressed sum group. End 2:
  // layer 16 wedge 2 (towers 2, 3; 101 counts), no sums.
  std::vector<uint16_t> h = cat(group(1, 1, 0, 4), group(2, 3, 0, 6, 200));
  const int ndata = static_cast<int>(h.size());
  h.push_back(0x4000);
  for (int v = 1; v <= 5; ++v) h.push_back(static_cast<uint16_t>(1024 + v));
  const int swra = book_swra();
  bank(swra, 1, h, {ndata, -1, 1, 0, 0});
  bank(swra, 2, group(16, 2, 0, 2, 50));
  run();
  ASSERT_EQ(SWFLAG.I(swf::kError), 0);
  HCDIR("//PAWC/SW", " ");
  int n = 0;
  HNOENT(101, n);
  EXPECT_EQ(n, 1);
  EXPECT_FLOAT_EQ(HI(101, ndata + 6 + 1), 1.0f);  // NSWRX of end 1
  for (int t : {1, 2, 4, 5, 34, 35}) EXPECT_FLOAT_EQ(HI(102, t), 1.0f) << t;
  EXPECT_FLOAT_EQ(HSUM(102), 6.0f);
  HNOENT(103, n);
  EXPECT_EQ(n, 38);
  EXPECT_FLOAT_EQ(HI(103, 1), 35.0f);  // the layers below 50 counts
  EXPECT_FLOAT_EQ(HI(104, 2), 1.0f);   // end 1: layer 2
  EXPECT_FLOAT_EQ(HI(104, 16), 1.0f);  // end 2: layer 16
  EXPECT_FLOAT_EQ(HI(105, 1621 / 20 + 1), 1.0f);
  EXPECT_FLOAT_EQ(HI(105, 101 / 20 + 1), 1.0f);
  EXPECT_FLOAT_EQ(HI(106, 406 / 20 + 1), 1.0f);   // layer 1
  EXPECT_FLOAT_EQ(HI(107, 1215 / 20 + 1), 1.0f);  // layers 2-15
  EXPECT_FLOAT_EQ(HI(108, 101 / 20 + 1), 1.0f);   // layers 16-19
  EXPECT_FLOAT_EQ(HI(109, 1215 / 20 + 1), 1.0f);
  EXPECT_FLOAT_EQ(HI(109, 202 / 20 + 1), 1.0f);
  // Without the histogram output nothing is filled.
  HRESET(102, " ");
  SWFLAG.I(swf::kHistOn) = 0;
  bank(book_swra(), 1, group(1, 1, 0, 4));
  run();
  HCDIR("//PAWC/SW", " ");
  EXPECT_FLOAT_EQ(HSUM(102), 0.0f);
  hbook::reset_all();
}

// The unpacking's debug lines: the header and the temporary bank from level
// 3 with the zeroed pads, each wedge, run and word from level 4, the words
// around an error from level 1.
TEST_F(SwRawBanks, UnpackingDebugLines) {
  std::vector<uint16_t> h = group(1, 1, 2, 2);
  h.push_back(1024 - 250);
  bank(book_swra(), 1, cat(h, {0xFFFF}));
  const int level = SWCARD.I(swc::kLevel);
  SWCARD.I(swc::kLevel) = 4;
  run();
  SWCARD.I(swc::kLevel) = level;
  for (const char* l : {" In SWUNPK:", " Header words:    -1,   -1,       0       0",
                        " About to book temporary bank SWRX", " ILAYER,IWEDGE =           1           1",
                        " KPAD =           2", "     3: IWORD =     464, Value =        100.",
                        "     4: IWORD =     465, Value =        101.", " Zeroing layer  1, wedge   1, pad  5",
                        "     5: IWORD =     306, Value =          0."})
    EXPECT_TRUE(has_line(l)) << l << "\n" << out;
  EXPECT_FLOAT_EQ(sww::PADS(28, 1, 1, 1), 0.0f);
  // The temporary bank is gone after the end.
  EXPECT_EQ(SWLDAT.I(swl::kSwrx), 0);
  EXPECT_LE(LQ(SWLDAT.I(swl::kSwra) - 5), 0);

  // A pad address where a wedge address belongs, at level 1.
  SWCARD.I(swc::kLevel) = 1;
  bank(book_swra(), 1, cat({0x8000}, group(1, 1, 0, 2)));
  run();
  SWCARD.I(swc::kLevel) = level;
  for (const char* l : {" SWUNPK-  15- W    5/ 5000/     1  Expected a wedge address (data =     8000)",
                        " Error recovery for end   1, IXERR,NData =     1     6",
                        " Dump of previous  0 and next  5 words:",
                        "      8000  4000  8000   464   465  FFFF"})
    EXPECT_TRUE(has_line(l)) << l << "\n" << out;
  EXPECT_FLOAT_EQ(sww::PADS(32, 1, 1, 1), 100.0f);
  // Nothing printed at level 0.
  bank(book_swra(), 1, cat(h, {0xFFFF}));
  run();
  EXPECT_EQ(out.find("SWRX"), std::string::npos) << out;
}

// The unpacking's numbers at their edges: a pad 200 below the offset keeps
// its value, 201 below reads 0; layers 16-19 count twice in the row sums;
// a pad counts in NPAD above 8 counts; the header offsets' limits.
TEST_F(SwRawBanks, UnpackingAtTheEdges) {
  std::vector<uint16_t> h = {0x4000, 0x8000, 1024 - 200, 1024 - 201, 1024 + 8, 1024 + 9};
  h = cat(h, group(15, 1, 0, 1, 50));
  h = cat(h, group(16, 1, 0, 1, 50));
  bank(book_swra(), 1, cat(h, {0xFFFF}));
  run();
  ASSERT_EQ(SWFLAG.I(swf::kError), 0);
  EXPECT_FLOAT_EQ(sww::PADS(32, 1, 1, 1), -200.0f);
  EXPECT_FLOAT_EQ(sww::PADS(31, 1, 1, 1), 0.0f);
  EXPECT_EQ(sww::NPAD(30, 1, 1), 0);  // 8 counts
  EXPECT_EQ(sww::NPAD(29, 1, 1), 1);  // 9 counts
  // Row 32 of tower 1: -200 in layer 1, 50 in layer 15, 2 x 50 in layer 16
  // (even: its wedge 1 is towers 32 and 1, pad 0 on tower 32).
  EXPECT_FLOAT_EQ(sww::TRSUM(32, 1, 1), -150.0f);
  EXPECT_FLOAT_EQ(sww::TRSUM(32, 32, 1), 100.0f);
  EXPECT_EQ(sww::NPAD(32, 1, 1), 1);

  struct Case {
    std::vector<int32_t> head;
    const char* line;
    int error;
  };
  const Case cases[] = {
      {{20976, -1, 1, 0, 0}, "Sum offset (       20976) too large for bank (           0) on end 1", 7},
      {{20977, -1, 1, 0, 0}, "Offset to sum data (       20977) bad for end 1", 4},
      {{-2, -1, 1, 0, 0}, "Offset to sum data (          -2) bad for end 1", 4},
      {{-1, 22800, 1, 0, 0}, "Trigger offset (       22800) too large for bank (           0) on end 1", 8},
      {{-1, 22801, 1, 0, 0}, "Offset to trigger data (       22801) bad for end 1", 5},
      {{4, 2, 1, 0, 0}, "Trigger offset (           2) before sum offset (           4) on end 1", 6},
  };
  for (const Case& c : cases) {
    bank(book_swra(), 1, {}, c.head);
    run();
    EXPECT_NE(out.find(c.line), std::string::npos) << c.line << "\n" << out;
    EXPECT_EQ(SWFLAG.I(swf::kError), c.error) << c.line;
  }
  // Trigger words from where the sums begin: a field of no sums.
  bank(book_swra(), 1, {0x4000, 0x8000, 1124, 1125}, {4, 4, 1, 0, 0});
  run();
  EXPECT_EQ(SWFLAG.I(swf::kError), 0) << out;
  EXPECT_FLOAT_EQ(sww::PADS(31, 1, 1, 1), 101.0f);
}

}  // namespace

