#include <gtest/gtest.h>

#include "dst.hpp"
#include "fixture.hpp"
#include "neighbours.hpp"

namespace {

using dsttest::Event;

class Tree : public Event {
 protected:
  void generate(int n) {
    int32_t l = 0;
    MZBOOK(QVBANK.I(1), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
    RCLINK.I(17) = LQ(RCLINK.I(lk::kREV) - 9);
    MZBOOK(QVBANK.I(1), l, RCLINK.I(17), -1, "GENE", 3, 3, 6, 2, 0);
    int lg = LQ(RCLINK.I(17) - 1);
    IQ(lg + 1) = n;
    IQ(lg + 5) = 22;
    MZBOOK(QVBANK.I(1), l, LQ(RCLINK.I(17) - 1), -1, "TREE", 0, 0, 22 * n, 2, 0);
    int lt = LQ(LQ(RCLINK.I(17) - 1) - 1);
    for (int i = 0; i < n; ++i) {
      int b = lt + 22 * i;
      IQ(b + 1) = i == 0 ? 22 : 211;
      IQ(b + 2) = i < 2 ? 0 : 1;
      Q(b + 11) = 1.0f + i;
      Q(b + 14) = 2.0f;
      Q(b + 16) = i == 1 ? -0.5f : (i == 2 ? 1.0f : 0.0f);
      Q(b + 20) = 12.5f;
    }
  }
};

TEST_F(Tree, Table) {
  CRO.I(cro::kEvent) = 42;
  generate(3);
  out.clear();
  RPTREE(0);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[2], " HISTORY OF GENERATED PARTICLES - EVENT NUMBER   42");
  EXPECT_EQ(l[4], "   N   CODE PAR SEC NUM  PV JT E C F1 F2      PX      PY      PZ      ENERGY   MASS  Q"
                  "      START POINT           END POINT");
  EXPECT_EQ(l[5], "   1    22    0   0   0   0  0 0 0  0  0    1.000    0.000    0.000    2.000   0.000  0"
                  "   0.00   0.00   0.00  12.50   0.00   0.00");
  EXPECT_EQ(l[7].substr(0, 17), "   3   211    1  ");
  EXPECT_EQ(l[9], std::string(32, ' ') + "TOTALS    3.000    0.000    0.000    4.000" + std::string(8, ' ') + "  0");
  out.clear();
  RPTREE(2);
  EXPECT_EQ(lines().size(), 6u);
  out.clear();
  RPTREE(4);
  EXPECT_TRUE(printed("No TREE information for track IT"));
  EXPECT_FALSE(printed("HISTORY"));
}

TEST_F(Tree, MissingTruth) {
  RCLINK.I(17) = 0;
  RPTREE(0);
  EXPECT_TRUE(printed("RPTREE-   1- W"));
  EXPECT_TRUE(printed("No Monte-Carlo structure"));
}

}  // namespace

namespace {

TEST_F(Tree, DecayDiagram) {
  // Primaries 1 and 2 with two daughters each: 3, 4 of 1 and 5, 6 of 2.
  int32_t l = 0;
  MZBOOK(QVBANK.I(1), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
  RCLINK.I(17) = LQ(RCLINK.I(lk::kREV) - 9);
  MZBOOK(QVBANK.I(1), l, RCLINK.I(17), -1, "GENE", 3, 3, 6, 2, 0);
  int lg = LQ(RCLINK.I(17) - 1);
  IQ(lg + 1) = 6;
  IQ(lg + 5) = 22;
  MZBOOK(QVBANK.I(1), l, LQ(RCLINK.I(17) - 1), -1, "TREE", 0, 0, 22 * 6, 2, 0);
  int lt = LQ(LQ(RCLINK.I(17) - 1) - 1);
  const int par[6] = {0, 0, 1, 1, 2, 2}, sec[6] = {3, 5, 0, 0, 0, 0}, ns[6] = {2, 2, 0, 0, 0, 0};
  const int code[6] = {23, 23, 211, -211, 22, 22};
  for (int i = 0; i < 6; ++i) {
    int b = lt + 22 * i;
    IQ(b + 1) = code[i];
    IQ(b + 2) = par[i];
    IQ(b + 3) = sec[i];
    IQ(b + 4) = ns[i];
    Q(b + 16) = code[i] == 211 ? 1.0f : code[i] == -211 ? -1.0f : 0.0f;
  }
  out.clear();
  QGDRTR();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "     e+ e-",
                         "      >--->  1 ( 0)Z",
                         "                  >--->  3 (+1)pi",
                         "                  >--->  4 (-1)pi",
                         "      >--->  2 ( 0)Z",
                         "                  >--->  5 ( 0)gamma",
                         "                  >--->  6 ( 0)gamma",
                     }));
}

}  // namespace
