#include <gtest/gtest.h>

#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/print_fixture.hpp"

namespace {

struct Print : xtavo_test::PrintTest {
  void SetUp() override {
    hbook::reset_all();
    HLIMIT(-200000);
    std::tm t{};
    t.tm_mday = 21;
    t.tm_mon = 11;
    t.tm_year = 126;
    kernlib::set_fixed_time(t);
    PrintTest::SetUp();
  }
  void TearDown() override {
    PrintTest::TearDown();
    kernlib::set_fixed_time(std::nullopt);
  }
};

TEST_F(Print, OneDimensionalHistogramLineByLine) {
  hbook::book1(10, "Test histogram", 12, 0.f, 12.f, 0.f);
  const float c[12] = {0, 1, 3, 5, 8, 12, 9, 6, 4, 2, 1, 0};
  HPAK(10, c);
  HF1(10, -1.f, 1.f);
  HF1(10, 20.f, 2.f);
  HPRINT(10);
  const std::vector<std::string> expect = {
      "",
      "          Test histogram",
      "",
      " HBOOK     ID =         10                                        DATE  21/12/26              NO =     1",
      "",
      "        12   I     -      I",
      "        11   I     I      I",
      "        10   I     I      I",
      "         9   I     I-     I",
      "         8   I    - I     I",
      "         7   I    I I     I",
      "         6   I    I  -    I",
      "         5   I   -   I    I",
      "         4   I   I    -   I",
      "         3   I  -     I   I",
      "         2   I  I      -  I",
      "         1   I -        - I",
      "             --------------",
      " CHANNELS  10          111",
      "            1 123456789012",
      "             --------------",
      " CONTENTS  10      1      ",
      "            1 013582964210",
      "             --------------",
      " LOW-EDGE  10           11",
      "            1 012345678901",
      "             --------------",
      " * ENTRIES =         53      * ALL CHANNELS = 0.5100E+02      * UNDERFLOW = 0.1000E+01      * OVERFLOW = 0.2000E+01",
      " * BIN WID = 0.1000E+01      * MEAN VALUE   = 0.5794E+01      * R . M . S = 0.1943E+01",
  };
  auto got = lines();
  ASSERT_EQ(got.size(), expect.size()) << out;
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(got[i], expect[i]) << "line " << i + 1;
}

TEST_F(Print, OptionsChangeTheBlocks) {
  hbook::book1(11, "Reals", 3, -1.f, 1.f, 0.f);
  HF1(11, -0.9f, 0.25f);
  HF1(11, 0.1f, 1.5f);
  HIDOPT(11, "BLAC");
  HIDOPT(11, "NPLO");
  HIDOPT(11, "NPCH");
  HIDOPT(11, "NPST");
  HIDOPT(11, "nonsense");   // ignored
  HPAGSZ(31);               // at most ten rows of plot
  HPRINT(11);
  auto got = lines();
  ASSERT_GE(got.size(), 10u);
  // Ten rows at most: steps of 0.2, the top row at 1.6.
  EXPECT_EQ(got[5], " 0.160E+01   I X I");
  EXPECT_EQ(got[12], " 0.200E+00   IXX I");
  // 0.25 and 1.5 printed as 25 and 150 times 10**-2, digit by digit.
  std::vector<std::string> tail(got.end() - 6, got.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"             -----", " CONTENTS  *10** -2", "          100  1 ",
                                            "           10 25 ", "            1 500", "             -----"}));
}

TEST_F(Print, NegativeContentsHangBelowADottedZero) {
  hbook::book1(1, "neg", 6, 0.f, 6.f, 0.f);
  const float c[6] = {-3, -1, 0, 2, 4, 1};
  HPAK(1, c);
  HIDOPT(1, "NPCH");
  HIDOPT(1, "NPLO");
  HIDOPT(1, "NPST");
  HPRINT(1);
  auto got = lines();
  const std::vector<std::string> expect = {
      "         4   I    - I", "         3   I    I I", "         2   I   -I I", "         1   I   I -I",
      "         0   I..-...I", "        -1   II-    I", "        -2   II     I", "        -3   I-     I",
      "             --------", " CONTENTS     --    ", "            1 310241", "             --------"};
  ASSERT_EQ(got.size(), 5 + expect.size()) << out;
  EXPECT_EQ(std::vector<std::string>(got.begin() + 5, got.end()), expect);
}

TEST_F(Print, ScatterPlotAndDirectoryListing) {
  hbook::book2(12, "2d", 3, 0.f, 3.f, 2, 0.f, 2.f, 0.f);
  HF2(12, 0.5f, 0.5f, 1.f);
  HF2(12, 2.5f, 1.5f, 3.f);
  HF2(12, 2.5f, 9.f, 1.f);
  hbook::book1(1, "one", 3, 0.f, 3.f, 0.f);
  HPRINT(12);
  auto got = lines();
  const std::vector<std::string> grid = {"             *****", "         OVE *  +*", "           2 *  3*",
                                         "           1 *+  *", "         UND *   *", "             *****"};
  ASSERT_GE(got.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(got.begin() + 6, got.begin() + 12), grid) << out;
  out.clear();
  HLDIR(" ", " ");
  EXPECT_EQ(out, "\n\n ===> Directory : //PAWC\n         12 (2)   2d\n          1 (1)   one\n");
}

TEST_F(Print, IndexAndDirectoryTreePrint) {
  hbook::book1(1, "first", 2, 0.f, 2.f, 0.f);
  HF1(1, 0.5f, 1.f);
  hbook::book1(2, "empty", 2, 0.f, 2.f, 0.f);
  HMDIR("SUB", "S");
  hbook::book1(3, "below", 2, 0.f, 2.f, 0.f);
  HF1(3, 1.5f, 2.f);
  HCDIR("//PAWC", " ");
  HISTDO();
  auto got = lines();
  ASSERT_GT(got.size(), 8u);
  EXPECT_EQ(got[4], "          *     1  * first                                            *       1 *  32 *         1*   1 *   2*");
  EXPECT_NE(out.find(" HISTOGRAM ID=         2  IS EMPTY\n"), std::string::npos);
  EXPECT_EQ(out.find("below"), std::string::npos);   // the index covers the current directory
  out.clear();
  HPDIR("//PAWC", "T");
  EXPECT_NE(out.find("          below\n"), std::string::npos);
  EXPECT_EQ(hbook::memory_path(), "//PAWC");
  out.clear();
  HPDIR("//NOFILE", " ");
  EXPECT_EQ(out, " HPDIR cannot print RZ files\n");
}

}  // namespace
