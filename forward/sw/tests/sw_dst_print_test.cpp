// The luminometer's DST bank print.
#include <string>
#include <vector>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwDstPrint : public SwTest {
 protected:
  // A version-v QGSL of one trigger cluster, one track and one pad cluster.
  int qgsl(int v) {
    const int h = v >= 2 ? 9 : 8, n = h + 1 + 3 + 112;
    std::vector<int32_t> w(n, 0);
    w[0] = 1 | 1 << 4 | 1 << 10 | v << 16;
    w[1] = (16384 + 2) << 8 | 450 << 23;        // 2 crossings, factor 1450
    if (v >= 2) w[8] = 3 << 8 | 5 << 11 | 1 << 20;  // strobes 3 and 5, TXROK
    w[h] = 3 | 1000 << 2;                       // out-of-time, left
    w[h + 1] = 5 | 12 << 4 | 7 << 16 | 3 << 23;  // a track of the left end
    const int p = h + 4;
    w[p] = 9 | 40 << 4 | 2 << 16 | 6 << 23 | 5 << 28;  // a blob of the left end
    for (int k = 0; k < 60; ++k) w[p + 9 + k] = k + 1;
    const int l = xtavo_test::book_words("QGSL", RCLINK.I(lk::kREV), 3, w);
    SWLDAT.I(swl::kQgsl) = l;
    return l;
  }
};

TEST_F(SwDstPrint, HexadecimalAndDecoded) {
  SWPDST(1);
  EXPECT_NE(out.find("Can't find QGSL bank!"), std::string::npos) << out;
  qgsl(3);
  out.clear();
  SWPDST(1);
  auto l = split(out);
  EXPECT_EQ(l[0], " Printing QGSL held privately by the SW processor");
  EXPECT_EQ(l[1], " The bank contains   125 data words, consisting of:");
  EXPECT_EQ(l[2], " Header information:");
  EXPECT_EQ(l[3], "      1 Header source     :     30411");
  EXPECT_EQ(l[12], " Trigger cluster 1:");
  EXPECT_EQ(l[13], "     10 Trigger source    :       FA3");
  EXPECT_EQ(l[14], " Track 1:");
  EXPECT_EQ(l[18], " Cluster  1:");
  // the 60-word field in six lines of ten
  const std::string field = "     23 Energy in 9 pads  :         1        2        3";
  EXPECT_EQ(l[26].substr(0, field.size()), field) << out;
  EXPECT_EQ(l[31].substr(0, 37), std::string(28, ' ') + "       33");
  EXPECT_EQ(l[32].substr(0, 26), "     83 5-tower energy    ");

  out.clear();
  SWPDST(2);
  for (const char* want : {"                version number  :      3", "                trigger clusters:      1",
                           "                rt bchlt strobe :      3", "                lft bchlt strobe:      5",
                           "                number of BX's  :      2",
                           "                energy factor   :   1450.000 counts",
                           "                out-of-time cluster, left", "                track, left",
                           "                blob, left", "                max tower       :      7",
                           "                layer offset (5):      2", "TXROK=1    TXLOK=0"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

TEST_F(SwDstPrint, EightHeaderWordsInVersionOneNineFromVersionTwo) {
  qgsl(1);
  SWPDST(2);
  const auto l = split(out);
  EXPECT_NE(out.find("                rt bchlt strobe :      0"), std::string::npos) << out;
  EXPECT_EQ(out.find("Wagon Tagger"), std::string::npos) << out;
  EXPECT_NE(out.find("      9 Trigger source    :"), std::string::npos) << out;
  // version 2 has the wagon-tagger word, as version 3
  qgsl(2);
  out.clear();
  SWPDST(2);
  EXPECT_NE(out.find("      9 Wagon Tagger      :"), std::string::npos) << out;
  EXPECT_NE(out.find("     10 Trigger source    :"), std::string::npos) << out;
  EXPECT_NE(out.find("                rt bchlt strobe :      3"), std::string::npos) << out;
}

}  // namespace
