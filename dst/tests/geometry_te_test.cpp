#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"
#include "fortran/intrinsics.hpp"

namespace {

using dsttest::Event;

class TileEndcap : public Event {
 protected:
  void TearDown() override {
    CRO.I(cro::kExperiment) = 0;
    Event::TearDown();
  }
  void status(int n, int group, uint32_t mask, int ith = 6) {
    std::array<int32_t, 7> iw{};
    iw[QGDIPA.JDITH - 1] = ith;
    iw[QGDIPA.JDIPH - 1] = group;
    iw[QGDIPA.JDIADC - 1] = static_cast<int32_t>(mask);
    int a, b;
    QGSBLK("DTE ", n, QGDIPA.NDI, iw.data(), a, 0, nullptr, b);
  }
  int stat(int icap, int ith, int iph) {
    int s = -1, d = -1;
    QGTEST(icap, ith, iph, s, d);
    EXPECT_EQ(d, 0);
    return s;
  }
};

TEST_F(TileEndcap, AngularLimits) {
  struct Case {
    int icap, ith, iph;
    float th1, th2, ph1, ph2;
  } cases[] = {
      {2, 2, 1, 0.36f, 0.39f, 0.0f, 2 * fortran::pi<float> / 24},
      {1, 3, 24, fortran::pi<float> - 0.626f, fortran::pi<float> - 0.38f, 46 * fortran::pi<float> / 24, 2 * fortran::pi<float>},
      {13, 1, 3, fortran::pi<float> - 0.201f, fortran::pi<float> - 0.126f, fortran::pi<float> / 2, fortran::pi<float>},   // four sectors: odd indices pair up
      {22, 1, 8, 0.043f, 0.134f, 14 * fortran::pi<float> / 8, 2 * fortran::pi<float>},     // eight sectors
      {11, 1, 7, fortran::pi<float> - 0.16f, fortran::pi<float> - 0.045f, 3 * fortran::pi<float> / 2, 2 * fortran::pi<float>},
      {24, 1, 5, 0.126f, 0.201f, fortran::pi<float>, 3 * fortran::pi<float> / 2},
      // Rings are checked against their own row's sectors.
      {14, 1, 2, fortran::pi<float> - 0.201f, fortran::pi<float> - 0.126f, 0.0f, fortran::pi<float> / 2},
  };
  for (const Case& c : cases) {
    float t1, t2, p1, p2;
    int ierr = 7;
    QGTERP(c.icap, c.ith, c.iph, t1, t2, p1, p2, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_FLOAT_EQ(t1, c.th1) << c.icap << " " << c.ith << " " << c.iph;
    EXPECT_FLOAT_EQ(t2, c.th2) << c.icap << " " << c.ith << " " << c.iph;
    EXPECT_NEAR(p1, c.ph1, 1e-6) << c.icap << " " << c.ith << " " << c.iph;
    EXPECT_NEAR(p2, c.ph2, 1e-6) << c.icap << " " << c.ith << " " << c.iph;
  }
  struct Bad {
    int icap, ith, iph;
    const char* text;
  } bad[] = {{1, 4, 1, "INVALID INPUT VALUE JDITH"}, {3, 2, 1, "INVALID INPUT VALUE JDICAP"},
             {15, 1, 1, "INVALID INPUT VALUE JDICAP"}, {13, 1, 8, "INVALID INPUT VALUE JDIPH"},
             {12, 1, 25, "INVALID INPUT VALUE JDIPH"}, {2, 2, 0, "INVALID INPUT VALUE JDIPH"},
             {11, 1, 25, "INVALID INPUT VALUE JDIPH"}, {14, 1, 9, "INVALID INPUT VALUE JDIPH"},
             {13, 1, 9, "INVALID INPUT VALUE JDIPH"},  {21, 2, -1, "INVALID INPUT VALUE JDIPH"},
             // Past the last sector of the row whose angles are used.
             {11, 1, 9, "INVALID INPUT VALUE JDIPH"},  {12, 1, 9, "INVALID INPUT VALUE JDIPH"},
             {2, 2, 25, "INVALID INPUT VALUE JDIPH"},  {1, 1, 25, "INVALID INPUT VALUE JDIPH"}};
  for (const Bad& b : bad) {
    out.clear();
    float t1, t2, p1, p2;
    int ierr = 7;
    QGTERP(b.icap, b.ith, b.iph, t1, t2, p1, p2, ierr);
    EXPECT_TRUE(printed(b.text)) << b.icap << " " << b.ith << " " << b.iph;
    std::string t = b.text;
    const char* key = t.ends_with("JDITH") ? "TERPHI-   1- W" : t.ends_with("JDICAP") ? "TERPHI-   2- E" : "TERPHI-   3- E";
    EXPECT_TRUE(printed(key)) << b.icap << " " << b.ith << " " << b.iph;
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(t1, -1.0f);
    EXPECT_EQ(p2, -1.0f);
  }
}

TEST_F(TileEndcap, WorkingTiles) {
  CRO.I(cro::kExperiment) = 1007;
  EXPECT_EQ(stat(1, 2, 1), 3);  // simulated: no DTE blocks looked at
  CRO.I(cro::kExperiment) = 8;
  EXPECT_EQ(stat(1, 2, 1), 2);  // no status blocks
  status(1, 2, 1u << 4);        // group 2: ICAP 1, ITH 2, IPH 13-24
  status(2, 9, (1u << 1) | (1u << 6));
  status(3, 10, 1u << 5);
  EXPECT_EQ(stat(1, 2, 17), 3);
  EXPECT_EQ(stat(1, 2, 18), 1);
  EXPECT_EQ(stat(1, 2, 5), 2);   // group 1 has no block
  EXPECT_EQ(stat(11, 1, 3), 3);  // bit 2
  EXPECT_EQ(stat(11, 1, 1), 1);
  EXPECT_EQ(stat(12, 1, 3), 3);  // bit 7
  EXPECT_EQ(stat(12, 1, 2), 1);
  EXPECT_EQ(stat(14, 1, 3), 3);  // bit 6
  EXPECT_EQ(stat(13, 1, 3), 1);
  for (auto t : {std::array<int, 3>{11, 1, 2}, {1, 2, 25}, {2, 1, 1}, {12, 1, 9}, {1, 3, 0}}) {
    out.clear();
    EXPECT_EQ(stat(t[0], t[1], t[2]), 2);
    EXPECT_TRUE(printed("WRONG INPUT TE TILE, NO STATUS INFO"));
    EXPECT_TRUE(printed("TEWORK-   1- I"));
  }
}

TEST_F(TileEndcap, StatusGroupsAndBits) {
  CRO.I(cro::kExperiment) = 8;
  struct Case {
    int icap, ith, iph, group, bit;
  } cases[] = {{1, 2, 1, 1, 1},   {1, 2, 12, 1, 12}, {1, 2, 13, 2, 1},  {1, 2, 24, 2, 12}, {2, 2, 5, 3, 5},
               {2, 2, 20, 4, 8},  {1, 3, 7, 5, 7},   {1, 3, 14, 6, 2},  {2, 3, 1, 7, 1},   {2, 3, 24, 8, 12},
               {11, 1, 7, 9, 4},  {12, 1, 8, 9, 12}, {13, 1, 1, 10, 1}, {14, 1, 7, 10, 8}, {21, 1, 5, 11, 3},
               {22, 1, 1, 11, 5}, {23, 1, 3, 12, 2}, {24, 1, 5, 12, 7}};
  for (const Case& c : cases) {
    const uint32_t bit = 1u << (c.bit - 1);
    for (bool on : {true, false}) {
      new_event(420);
      status(1, c.group, 0xffffffffu, 2);            // not a status block
      status(2, c.group % 12 + 1, 0xffffffffu);       // another group
      status(3, c.group, on ? bit : ~bit);            // the first of the group decides
      status(4, c.group, on ? ~bit : bit);
      EXPECT_EQ(stat(c.icap, c.ith, c.iph), on ? 3 : 1) << c.icap << " " << c.ith << " " << c.iph;
    }
  }
}

}  // namespace
