// The pulse-height ntuple: one row per pairing of the two views' clusters
// at a chamber layer, the parallel view first.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "muon/me/tests/me_fixture.hpp"
#include "testing/scratch.hpp"

using namespace metest;

namespace {

// A cluster of MEMC: coordinate, depth, pulse height, signed identifier.
struct Cl {
  float u, z, ph;
  int q;
};

class MeNtupleTest : public MeTest {
 protected:
  void SetUp() override {
    MeTest::SetUp();
    CRO.I(cro::kRun) = 4321, CRO.I(cro::kEvent) = 77;
    RCLINK.I(lk::kME) = book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
    HCDIR("//PAWC", " ");
    if (HEXIST(99)) hbook::remove(99);
    HBOOKN(99, "ME Pulse height studies", 12, " ", 4096,
           {"PH3PAR", "PH3PER", "XYPAR ", "XYPER ", "ZPAR  ", "ZPER  ", "NPAR  ", "NPER  ", "NEWLP ", "QUAD  ",
            "RUN   ", "EVENT "});
  }
  void TearDown() override {
    hbook::remove(99);
    MeTest::TearDown();
  }
  // MEMC with one MEID per listed projection, each listing its clusters as one plane.
  static void clusters(const std::vector<std::vector<Cl>>& proj, int without = 0) {
    int total = 0;
    for (const auto& p : proj) total += static_cast<int>(p.size());
    const int lmc = book(me(), 2, "MEMC", 4, 32 + 5 * total, {.iod = 3});
    MELINK.I(mel::kMEMC) = lmc;
    int first = 33;
    for (size_t j = 0; j < proj.size(); ++j) {
      for (size_t c = 0; c < proj[j].size(); ++c) {
        const int w = zebra::bank::link(me(), 2) + first + 5 * static_cast<int>(c);
        Q(w) = proj[j][c].u, Q(w + 1) = 0.3f, Q(w + 2) = proj[j][c].z, Q(w + 3) = proj[j][c].ph;
        Q(w + 4) = static_cast<float>(proj[j][c].q);
      }
      const int iproj = static_cast<int>(j) + 1;
      if (iproj != without) {
        const int lid = book(zebra::bank::link(me(), 2), iproj, "MEID", 3, 25, {.iod = 2});
        IQ(lid + 1) = 1, IQ(lid + 2) = static_cast<int>(proj[j].size()), IQ(lid + 10) = 1, IQ(lid + 18) = first;
      }
      first += 5 * static_cast<int>(proj[j].size());
    }
  }
  static std::vector<std::array<float, 12>> rows() {
    int n = 0;
    HNOENT(99, n);
    std::vector<std::array<float, 12>> r(n);
    for (int k = 1; k <= n; ++k) {
      int ierr = 0;
      HGNF(99, k, r[k - 1].data(), ierr);
    }
    return r;
  }
};

}  // namespace

// Identifier 14 (stack position 2) has its x view parallel, identifier 1
// (position 6) its y view; 22 and -30 have one sign only.
TEST_F(MeNtupleTest, EveryPairingOfTheTwoViewsAtALayerIsARow) {
  clusters({{{10, 560, 100, 14}, {11, 561, 110, 14}, {5, 570, 40, 22}},
            {{-20, 562, 200, -14}, {-21, 563, 210, -14}, {-22, 564, 220, -14}, {3, 580, 50, -30}},
            {{30, -560, 300, 1}},
            {{-40, -561, 400, -1}}});
  MENTUP();
  using R = std::array<float, 12>;
  const std::vector<R> want = {
      {100, 200, 10, -20, 560, 562, 2, 3, 6, 1, 4321, 77}, {110, 200, 11, -20, 561, 562, 2, 3, 6, 1, 4321, 77},
      {100, 210, 10, -21, 560, 563, 2, 3, 6, 1, 4321, 77}, {110, 210, 11, -21, 561, 563, 2, 3, 6, 1, 4321, 77},
      {100, 220, 10, -22, 560, 564, 2, 3, 6, 1, 4321, 77}, {110, 220, 11, -22, 561, 564, 2, 3, 6, 1, 4321, 77},
  };
  const auto got = rows();
  ASSERT_EQ(got.size(), 7u);
  // identifier 1 first: the y view (-1) is the parallel one at position 6
  EXPECT_EQ(got[0], (R{400, 300, -40, 30, -561, -560, 1, 1, 6, 1, 4321, 77}));
  for (size_t k = 0; k < 6; ++k) {
    R w = want[k];
    w[8] = 2, w[9] = 2;  // identifier 14: stack position 2, quadrant 2
    EXPECT_EQ(got[k + 1], w) << "row " << k + 2;
  }
}

TEST_F(MeNtupleTest, AHundredAndFirstClusterOfOneIdentifierWritesNothing) {
  for (int n : {100, 101}) {
    hbook::remove(99);
    HBOOKN(99, "ME Pulse height studies", 12, " ", 4096,
           {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"});
    new_event();
    RCLINK.I(lk::kME) = book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
    out.clear();
    std::vector<Cl> x(n, Cl{1, 560, 50, 3});
    x.push_back({2, 561, 60, 5});
    clusters({x, {{-1, 562, 70, -3}, {-2, 563, 80, -5}}});
    MENTUP();
    EXPECT_EQ(rows().size(), n == 100 ? 101u : 0u) << n;
    EXPECT_EQ(count_lines("Too many hits!"), n == 101 ? 1 : 0) << n;
  }
}

TEST_F(MeNtupleTest, MissingBanksAreReported) {
  MENTUP();
  EXPECT_EQ(count_lines("No MEMC bank, so how was this routine even called??"), 1);
  clusters({{{10, 560, 100, 14}}, {{-20, 562, 200, -14}}, {{30, -560, 300, 1}}, {{-40, -561, 400, -1}}}, 2);
  MENTUP();
  EXPECT_EQ(count_lines("No MEID bank found"), 1);
  ASSERT_EQ(rows().size(), 1u);  // identifier 14 lost its y view
  EXPECT_EQ(rows()[0][0], 400);
}

// Booked by MESETR in the ME file, filled by an event that needs one pass
// of the pattern recognition, written at the end and read back.
TEST_F(MeNtupleTest, OnePassEventFillsTheNtupleOfTheFile) {
  xtavo_test::ScratchDir dir(true);
  hbook::remove(99);
  MEHIS.I(mec::kHistKeys) = fortran::hollerith("NTUP");
  std::ofstream("mecorr.rz") << "an earlier job's ntuple\n";  // kept, not written over
  MESETR();
  ASSERT_EQ(MEHIS.I(meh::kNtup), 1) << out;
  EXPECT_TRUE(printed("Existing file mecorr.rz kept as mecorr.rz.1")) << out;
  {
    std::ifstream kept("mecorr.rz.1");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier job's ntuple\n");
  }
  MEGINI();
  mera(mera_words({profile(1, 1, 40, {60}), profile(2, 1, 40, {80})}));
  MEBAT();
  EXPECT_EQ(count_lines("PASS 2"), 0);
  MEFIN();
  EXPECT_FALSE(printed("ERROR")) << out;  // the ME histograms go to the file too
  MEHIS.I(meh::kNtup) = MEHIS.I(meh::kAny) = 0;
  hbook::remove(99);
  int lrecl = 0, istat = -1;
  HROPEN(72, "BACK", "MECORR.RZ", " ", lrecl, istat);
  ASSERT_EQ(istat, 0);
  HCDIR("//PAWC", " ");
  HCDIR("//BACK", " ");
  HRIN(99, 9999, 0);
  ASSERT_EQ(hbook::iquest(1), 0) << out;
  HCDIR("//PAWC", " ");
  const auto r = rows();
  HREND("BACK");
  ASSERT_EQ(r.size(), 1u) << out;
  EXPECT_EQ(r[0][6], 1);      // one cluster a view
  EXPECT_EQ(r[0][9], 1);      // quadrant
  EXPECT_EQ(r[0][10], 4321);  // run
}
