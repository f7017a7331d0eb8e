// The gap and dead-region table and the track-updated hit printout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

class CsPrint : public xtavo_test::CsSummaryTest {};

TEST_F(CsPrint, GapTable) {
  CRO.I(cro::kEventsRead) = 12, CRO.I(cro::kEvent) = 345;
  CSPDED();
  const std::vector<std::string> l = lines();
  ASSERT_GE(l.size(), 5u) << out;
  EXPECT_EQ(l[3], "               CS Gaps and Dead Regions for expt/run/event    7/  100/   345   (internal event    12)");
  EXPECT_EQ(l[4], "               " + std::string(86, '-'));
  EXPECT_EQ(l[5], "   ID  Brl  Lad  Det  Lad  Det       x       y       z       x       y       z      phi      phi     dist");
  // One line per region, by barrel, ladder and azimuth.
  const int csc = RCLINK.I(cs::kCSC);
  const int n = zebra::bank::chain_length(link(csc, 1));
  ASSERT_EQ(int(l.size()), 6 + n);
  int prev_barrel = 0, prev_ladder = 0;
  for (int i = 6; i < int(l.size()); ++i) {
    const int barrel = std::stoi(l[i].substr(7, 3)), ladder = std::stoi(l[i].substr(12, 3));
    EXPECT_TRUE(barrel > prev_barrel || (barrel == prev_barrel && ladder >= prev_ladder)) << l[i];
    prev_barrel = barrel, prev_ladder = ladder;
  }
  // The distance across a gap: the azimuth difference times the radius.
  const int first = link(RCLINK.I(cs::kCSC), 1);
  float d = Q(first + 13) - Q(first + 12);
  if (d > 3.14159265f) d -= 6.2831853f;
  if (d < -3.14159265f) d += 6.2831853f;
  char want[16];
  std::snprintf(want, sizeof want, "%9.4f", d * float(g.radius[iword(first, 1) - 1]));
  EXPECT_EQ(l[6].substr(l[6].size() - 9), want) << l[6];

  // Without run constants: the title and the line only.
  out.clear();
  const int saved = RCLINK.I(cs::kCSC);
  RCLINK.I(cs::kCSC) = 0;
  CSPDED();
  EXPECT_EQ(lines().size(), 5u) << out;
  RCLINK.I(cs::kCSC) = saved;
}

TEST_F(CsPrint, TrackUpdatedHits) {
  CRO.I(cro::kEventsRead) = 3;
  // A track with two candidates, booked out of order.
  int32_t& cs = RCLINK.I(lk::kCS);
  IQ(cs + 1) = 1;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  MZBOOK(ixevent(), ct, cs, -3, "CSCT", 4, 3, 25, CSZBIO.I(cszb::kCsct), 0);
  IQ(ct + 1) = 4;
  int32_t& cf = CSLINC.I(cslk::kCscf);
  MZBOOK(ixevent(), cf, ct, -1, "CSCF", 20, 20, 98, CSZBIO.I(cszb::kCscf), 0);
  int32_t& si = RCLINK.I(lk::kSI);
  si = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 4, ixevent());
  for (int id : {2001, 1001}) {
    const int h = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kSI), 1, "SIHI", 0, 15, ixevent());
    IQ(h + 1) = id, IQ(h + 2) = id / 1000;
    Q(h + 6) = 0.5f, Q(h + 11) = 6.0f, Q(h + 12) = -0.5f;
    int32_t& c = CSLINC.I(cslk::kCshi);
    c = 0;
    MZBOOK(ixevent(), c, CSLINC.I(cslk::kCscf), -8, "CSHI", 2, 0, 19, CSZBIO.I(cszb::kCshi), 0);
    LQ(c - 1) = LQ(link(RCLINK.I(lk::kCD), 8) - 1);
    IQ(c + 1) = id, IQ(c + 2) = id / 1000, IQ(c + 3) = 0;
    Q(c + 6) = 0.52f, Q(c + 11) = 6.01f, Q(c + 12) = -0.49f;
    Q(c + 16) = 0.0012f, Q(c + 17) = 1.25f, Q(c + 18) = 0.02f, Q(c + 19) = 2.5f;
    c = 0;
  }
  ct = cf = 0;
  CSPHIT();
  const std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 9u) << out;
  EXPECT_EQ(l[3], "               Track-updated Silicon Hits for event     3");
  EXPECT_EQ(l[4], "               ==========================================");
  EXPECT_EQ(l[6], " Trk     Hit  Brl Lad Det          r       phi         z         r       phi         z          ds    nsig"
                  "        dz    nsig");
  EXPECT_EQ(l[7], "   4    1001    1   1   0     6.0000    5.7832    0.5000    6.0100    5.7932    0.5200      0.0012    1.25"
                  "    0.0200    2.50");
  EXPECT_EQ(l[8].substr(0, 17), "   4    2001    1");

  // No CS top bank: the title and the line of = only.
  out.clear();
  LQ(RCLINK.I(lk::kCD) - 9) = 0;
  CSPHIT();
  EXPECT_EQ(lines().size(), 5u) << out;
}

}  // namespace

namespace {

class CsTruth : public xtavo_test::CsSummaryTest {};

TEST_F(CsTruth, ParticleRelations) {
  int irel = 0;
  QGSFUN.clear();
  CSTRPA(1, 2, irel);
  EXPECT_EQ(irel, -1);
  EXPECT_TRUE(printed("No TREE info available")) << out;
  // 1 -> 2 (at 1's end) -> 3 (at 2's end) ; 4 on its own; 5 -> 5 a loop.
  const int ni = 10, nr = 12, n = 5;
  const int l = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kCD), 9, "TREE", 0, n * (ni + nr), ixevent());
  QGSFUN.I(14) = l, QGSFUN.I(30) = n, QGSFUN.I(46) = ni, QGSFUN.I(62) = nr;
  const int parent[n] = {0, 1, 2, 0, 5};
  const float start[n] = {0, 1, 2, 0, 0}, end[n] = {1, 2, 3, 4, 0};
  for (int k = 0; k < n; ++k) {
    const int e = l + k * (ni + nr);
    IQ(e + 2) = parent[k];
    for (int c = 0; c < 3; ++c) Q(e + ni + 7 + c) = start[k], Q(e + ni + 10 + c) = end[k];
  }
  struct Case {
    int a, b, rel;
  } cases[] = {{1, 2, 2}, {2, 3, 2}, {1, 3, 1}, {3, 1, 0}, {4, 2, 0}, {5, 1, 0}, {1, 5, 0}, {0, 2, -1}, {1, 6, -1}};
  for (const Case& c : cases) {
    CSTRPA(c.a, c.b, irel);
    EXPECT_EQ(irel, c.rel) << c.a << " " << c.b;
  }
  EXPECT_TRUE(printed("TREE number not valid:     1     6     5")) << out;
  QGSFUN.clear();
}

}  // namespace
