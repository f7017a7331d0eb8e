// The luminometer's cluster table: the one-line table and the detailed
// blocks of the cluster records.
#include <string>
#include <vector>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwClusterPrint : public SwTest {
 protected:
  // An electromagnetic shower of the right end and a cluster of kind 7 of
  // the left end.
  void two_clusters() {
    SWGCBK();
    std::vector<float> a(140, 0.0f), b(140, 0.0f);
    a[0] = 1, a[1] = 0.5f, a[2] = 10.25f, a[3] = 0.05f, a[4] = 1.2f, a[5] = 0.0004f, a[6] = 3.5f, a[7] = 1.5f;
    a[8] = 0.002f, a[9] = 4.5f, a[10] = 45.5f, a[11] = 0.75f, a[12] = 57, a[13] = 1234.4f, a[18] = 7.3f;
    a[19] = 7, a[20] = 12, a[21] = 0.75f, a[22] = 2.5f, a[23] = 0.125f, a[24] = 1, a[26] = -1.5f, a[27] = 0.035f;
    a[28] = 6.5f, a[29] = 1.5f, a[30] = 1.25f, a[31] = 0.5f, a[119] = 3;
    b[0] = 2, b[4] = 0.0352f, b[10] = 150.0f, b[12] = 3, b[24] = 7, b[32] = 11, b[51] = 150.0f, b[52] = 2.5f;
    b[108] = -12, b[109] = 14;
    SWGCFL(a.data());
    SWGCFL(b.data());
    SWBLB.I(swb::map(12, 7, 1)) = 2;  // blob B under the first cluster
    SWBLB.I(swb::map(1, 1, 2)) = 1;
  }
};

TEST_F(SwClusterPrint, OneLinePerCluster) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 815;
  two_clusters();
  out.clear();
  SWPGC2(1);
  EXPECT_EQ(split(out),
            (std::vector<std::string>{
                "",
                " SW found   2 clusters in run 4711 event    815",
                "",
                " End   R   Theta   Phi    E   MIPs  Beg   Max  Tow Row  Wid    Pre   ID  ThInt XYBeam   NPad  Blob Bun",
                " --- ----- -----  ----- ----- ---- ----- ----- --- --- -----  -----  --  ----- ------  -----  ---- ---",
                "  1  10.25 0.999  1.500 45.50 1234   2.5   7.3   7  12  0.75  0.125  EM  0.035   -1.5     57    B   3",
                "  2   0.00 0.035  0.000 99.99    0   0.0   0.0   0   0  0.00  0.000      0.000    0.0      3    -   0",
                " ",
            }))
      << out;
}

TEST_F(SwClusterPrint, DetailedBlocks) {
  two_clusters();
  SWFLAG.I(swf::kTagger) = 1;
  out.clear();
  SWPGC2(2);
  const auto lines = split(out);
  ASSERT_EQ(lines.size(), 27u) << out;
  std::string dash19;
  for (int j = 0; j < 19; ++j) dash19 += "    -";
  const std::vector<std::string> first = {
      "",
      " SW found   2 clusters in run 5000 event      1",
      " ",
      " Cluster 1 is an EM shower on the right end",
      "  Energy      :  45.500 +-   0.750 GeV      E in MIPs      : 1234            Max layer :  7.3         Fit depth       :  6.5",
      "  Theta       :  ****** +-   0.400 mrad     Layer of fit   :   3.5           Max row   : 12           Fit start       :  1.5",
      "  Phi         :   1.500 +-   0.002 rad      Layer of fit   :   4.5           Max tower :  7           Fit rise factor :  1.25",
      "  Preshower E :   0.125            GeV      Quality value  :   0.50          Beginning :  2.5         Fit E ratio     :  0.50",
      "  Radius      :  10.250 +-   0.050 cm       Number of pads :   57            Width     :  0.75 cm     Bunchlet        :  3",
      "  Layers fit  :   0                         Internal slope :  35.0 mrad      Intercept : -1.5 cm",
      "  Shower max rows  :" + dash19,
      "  Energy per layer :" + dash19,
      "  15-pad energies  :" + dash19,
      "  21-pad energies  :" + dash19,
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 14), first) << out;
  // theta 1.2 is held at 0.999 rad, beyond the field in mrad; kind 7 has no
  // kind words; 150 GeV shows as 99.9, 0 as "-"
  const std::vector<std::string> second = {
      " ",
      " Cluster 2 on the left end",
      "  Energy      :  99.990 +-   0.000 GeV      E in MIPs      :    0            Max layer :  0.0",
      "  Theta       :  35.200 +-   0.000 mrad     Layer of fit   :   0.0           Max row   :  0",
      "  Phi         :   0.000 +-   0.000 rad      Layer of fit   :   0.0           Max tower :  0",
      "  Preshower E :   0.000            GeV      Quality value  :   0.00          Beginning :  0.0",
      "  Radius      :   0.000 +-   0.000 cm       Number of pads :    3            Width     :  0.00 cm     Bunchlet        :  0",
      "  Layers fit  :  14                         Internal slope :   0.0 mrad      Intercept :  0.0 cm      Layer offset    : -9",
      "  Shower max rows  :   11" + dash19.substr(5),
      "  Energy per layer : 99.9  2.5" + dash19.substr(10),
      "  15-pad energies  :" + dash19,
      "  21-pad energies  :" + dash19,
      " ",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 14, lines.end()), second) << out;
}

TEST_F(SwClusterPrint, MissingBanksAndOneCluster) {
  out.clear();
  SWPGC2(1);  // no SW bank yet
  EXPECT_NE(out.find("SW bank non-existent"), std::string::npos) << out;
  SWTCBK();  // the SW bank without SWGC
  out.clear();
  SWPGC2(1);
  EXPECT_NE(out.find("SWGC bank non-existent"), std::string::npos) << out;
  SWGCBK();
  std::vector<float> a(140, 0.0f);
  a[0] = 1;
  SWGCFL(a.data());
  CRO.I(cro::kRun) = 12, CRO.I(cro::kEvent) = 3;
  out.clear();
  SWPGC2(1);
  EXPECT_EQ(split(out)[1], " SW found 1 cluster in run   12 event      3") << out;

  // 100 clusters: the first 99 are listed
  for (int k = 2; k <= 100; ++k) SWGCFL(a.data());
  SWGCEN();
  out.clear();
  SWPGC2(1);
  const auto l = split(out);
  EXPECT_EQ(l[1], " SW found 100 clusters in run   12 event      3") << out;
  EXPECT_EQ(l.size(), 5 + 99 + 1u) << out;
}

}  // namespace
