// Pole-tip prints and find routines: the cluster, member and candidate
// tables line for line, from the print options of the event routine and the
// print commands; what the find routines give for missing banks and for
// clusters of strips alone.
#include <gtest/gtest.h>

#include "calorimetry/hadron/tests/hp_fixture.hpp"
#include "testing/commands.hpp"

namespace {

using Lines = std::vector<std::string>;

// The ten strips of the road at strip 32 of sector 1, endcap 2.
const Lines kRoadStrips = {
    " Strip No.    Endcap    Sector     Layer     Strip       Phi     Error         Z",
    "         1         2         1         1        32     6.277     0.011   313.300",
    "         2         2         1         2        32     6.277     0.011   322.300",
    "         3         2         1         3        32     6.277     0.011   331.300",
    "         4         2         1         4        32     6.277     0.011   340.300",
    "         5         2         1         5        32     6.277     0.011   349.300",
    "         6         2         1         6        32     6.277     0.011   358.300",
    "         7         2         1         7        32     6.277     0.011   367.300",
    "         8         2         1         8        32     6.277     0.011   376.300",
    "         9         2         1         9        32     6.277     0.011   385.300",
    "        10         2         1        10        32     6.277     0.011   394.300"};

Lines joined(std::initializer_list<Lines> parts) {
  Lines v;
  for (const Lines& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

class HpPrints : public xtavo_test::HpJobTest {
 protected:
  void SetUp() override {
    HpJobTest::SetUp();
    HPCALR();
  }
  // Strip k of sector s in layer l of pole 1 (endcap 2), a run of one; a
  // road of them through the ten layers.
  static int32_t road_strip(int s, int l, int k) {
    const int group = 16 * (l - 1) + 2 * (s - 1) + (k > 32 ? 2 : 1);
    return strip(32 * (group - 1) + (k - 1) % 32, 1);
  }
  static std::vector<int32_t> road(int s, int k) {
    std::vector<int32_t> r;
    for (int l = 1; l <= 10; ++l) r.push_back(road_strip(s, l, k));
    return r;
  }
  // A 9 GeV tower behind the road at strip 32 of sector 1 on endcap 2, and
  // 3 + 1 GeV in two touching towers of sector 5 on endcap 1.
  static void event() {
    fresh_event(1005);
    hpra({tower(0, 1, 11, 900)}, road(1, 32), {tower(1, 5, 3, 300), tower(1, 5, 4, 100)});
    HPBAT();
  }
  Lines print(void (*routine)()) {
    out.clear();
    routine();
    return lines();
  }
};

TEST_F(HpPrints, TablesLineForLine) {
  event();
  const Lines towers_of_two = {" Cluster Number   Energy    Error    Theta    Error      Phi    Error        Z",
                               "              2    4.000    2.340    2.797    0.021    2.833    0.054 -349.300",
                               "      Tower Number   Endcap   Sector    Tower   Energy",
                               "                 1        1        5        3    3.000",
                               "                 2        1        5        4    1.000"};
  const Lines strip_cluster = {" Cluster Number   Energy    Error      Phi    Error        Z",
                               "              1    3.130    0.990    6.277    0.006  349.300"};
  const Lines strips_of_one = joined({{"0   Bank Number    1  Number of Strips   10  Bank HPSC"}, kRoadStrips});
  struct Case {
    const char* what;
    void (*routine)();
    Lines want;
  } cases[] = {
      {"coarse towers", HPPTWC,
       joined({{"0   Coarse Cluster Towers     2   Clusters  Bank  HPPC",
                " Cluster Number   Energy    Error    Theta    Error      Phi    Error        Z",
                "              1    9.000    3.510    0.328    0.031    0.000    0.103  349.300",
                "      Tower Number   Endcap   Sector    Tower   Energy",
                "                 1        2        1       11    9.000"},
               towers_of_two})},
      // The first combined cluster takes its azimuth from the strips.
      {"combined", HPPTWF,
       joined({{"0    Final Cluster Towers     2   Clusters  Bank  HPPM",
                " Cluster Number   Energy    Error    Theta    Error      Phi    Error        Z",
                "              1    9.000    3.510    0.328    0.031    6.277    0.006  349.300",
                "      Tower Number   Endcap   Sector    Tower   Energy",
                "                 1        2        1       11    9.000"},
               towers_of_two})},
      {"coarse strips", HPPSTC, joined({{"0   Coarse Cluster Strips     1   Clusters  Bank  HPSC"}, strip_cluster})},
      {"final strips", HPPSTF, joined({{"0    Final Cluster Strips     1   Clusters  Bank  HPSM"}, strip_cluster})},
      {"coarse members", HPPASC, strips_of_one},
      {"final members", HPPASF, joined({{"0   Bank Number    1  Number of Strips   10  Bank HPSM"}, kRoadStrips})},
      {"candidate clusters", HPPMUK,
       {"0   Number of Muon Candidates   1  Bank  HPCL",
        " Candidate Bank No. Isolated/In Jet 1/2       Phi     Error         Z",
        "         1        1                   1     6.277     0.006   349.300"}},
      {"candidate strips", HPPMUS,
       joined({{"0   Muon candidates = 1",
                "    Muon candidate   1   Bank Number   1  Muon Class (Isolated/In Jet = 1/2)   1"},
               strips_of_one})},
      {"candidate banks", HPPMUB,
       joined({{"0   Number of Muon Candidates   1  Bank  HPMU",
                " Candidate Bank No. Isolated/In Jet 1/2     Theta     Error       Phi     Error         Z     Slope     Chisq",
                "         1        1                   1     0.328     0.031     6.277     0.006   349.300   0.00000   0.00000"},
               strips_of_one})},
  };
  for (const Case& c : cases) EXPECT_EQ(print(c.routine), c.want) << c.what << "\n" << out;

  // The print options of the card run in the card's order, the commands
  // print the same tables.
  words(HP1, hp::kHppr, {"MUKA", "CTOW"}, 15);
  HPSETR();
  CRO.I(cro::kDebug) = 1;
  out.clear();
  event();
  CRO.I(cro::kDebug) = 0;
  const Lines all = lines(), want = joined({cases[6].want, cases[0].want});
  ASSERT_GE(all.size(), want.size()) << out;
  EXPECT_EQ(Lines(all.end() - static_cast<long>(want.size()), all.end()), want) << out;
  HPIKU();
  const std::pair<const char*, const Case&> commands[] = {
      {"/HC/HP/PRINT/COARSE_TOWER_CLUSTER", cases[0]}, {"/HC/HP/PRINT/ALL_MUON_FINAL_STRIP", cases[5]},
      {"/HC/HP/PRINT/MU_BANK", cases[8]}};
  for (const auto& [command, c] : commands) {
    out.clear();
    ASSERT_TRUE(xtavo_test::run_typed(command));
    EXPECT_EQ(lines(), c.want) << command << "\n" << out;
  }
}

TEST_F(HpPrints, NothingWithoutClusters) {
  const auto silent = [&](const char* what) {
    for (auto r : {HPPTWC, HPPTWF, HPPSTC, HPPSTF, HPPASC, HPPASF, HPPMUK, HPPMUS, HPPMUB})
      EXPECT_EQ(print(r), Lines{}) << what;
    int n = -1;
    for (auto count : {HPFNCT, HPFNCS, HPFNFS, HPFNFT, HPFNMU}) {
      count(n);
      EXPECT_EQ(n, 0) << what;
    }
  };
  fresh_event(1005);
  HPBAT();
  silent("no raw data");
  // Without zero suppression the hits are calibrated and not clustered.
  HPZRSP.I(hp::kHpzs) = 0;
  fresh_event(1005);
  hpra({tower(0, 1, 11, 900)});
  HPBAT();
  silent("hits alone");
  EXPECT_EQ(print(HPPCAL).size(), 3u) << out;
  // A missing cluster clears the outputs but its z.
  float e = 1, de = 1, th = 1, dth = 1, ph = 1, dph = 1, z = 7;
  HPFTWC(1, e, de, th, dth, ph, dph, z);
  EXPECT_EQ((std::vector<float>{e, de, th, dth, ph, dph, z}), (std::vector<float>{0, 0, 0, 0, 0, 0, 7}));
  HPFSTF(1, e, de, ph, dph, z);
  EXPECT_EQ((std::vector<float>{e, de, ph, dph, z}), (std::vector<float>{0, 0, 0, 0, 7}));
}

TEST_F(HpPrints, StripsAlone) {
  // The road alone: a combined cluster of strips without towers, its energy
  // 0 behind a live tower, so its error 0; z from its first strip.
  fresh_event(1005);
  hpra({}, road(1, 32));
  HPBAT();
  int n = 0;
  HPFNFT(n);
  ASSERT_EQ(n, 1);
  float e = 1, de = 1, th, dth, ph, dph, z = 0;
  HPFTWF(1, e, de, th, dth, ph, dph, z);
  EXPECT_EQ(e, 0.0f);
  EXPECT_EQ(de, 0.0f);
  EXPECT_FLOAT_EQ(z, 349.3f);
  int endcap[336], sector[336], tower[336];
  float energy[336];
  n = -1;
  HPFATF(1, n, endcap, sector, tower, energy);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(print(HPPTWF),
            (Lines{"0    Final Cluster Towers     1   Clusters  Bank  HPPM",
                   " Cluster Number   Energy    Error    Theta    Error      Phi    Error        Z",
                   "              1    0.000    0.000    0.328    0.155    6.277    0.006  349.300"}))
      << out;
  // The same road in pole 2 (endcap 1): the nominal theta of that side.
  fresh_event(1005);
  std::vector<int32_t> pole2;
  for (int32_t w : road(1, 32)) pole2.push_back(static_cast<int32_t>(static_cast<uint32_t>(w) + (256u * 32u << 16)));
  hpra({}, {}, {}, pole2);
  HPBAT();
  HPFNFT(n);
  ASSERT_EQ(n, 1);
  HPFTWF(1, e, de, th, dth, ph, dph, z);
  EXPECT_FLOAT_EQ(th, 2.81359f);
  EXPECT_FLOAT_EQ(dth, 0.155f);
  EXPECT_FLOAT_EQ(z, -349.3f);
}

TEST_F(HpPrints, CandidatesNameTheirCoarseCluster) {
  // An isolated road in sector 1 and a road in a jet (wide in layer 3) in
  // sector 3; taking out the isolated muon renumbers the final clusters, so
  // the remaining candidate is final cluster 1 and coarse cluster 2.
  fresh_event(1005);
  std::vector<int32_t> s = road(1, 32), jet = road(3, 20);
  jet.insert(jet.begin() + 3, road_strip(3, 3, 24));
  s.insert(s.end(), jet.begin(), jet.end());
  hpra({}, s);
  HPBAT();
  HPMUHP();
  const Lines out_mus = print(HPPMUS);
  ASSERT_GE(out_mus.size(), 3u) << out;
  EXPECT_EQ(out_mus[1], "    Muon candidate   1   Bank Number   1  Muon Class (Isolated/In Jet = 1/2)   2");
  EXPECT_EQ(out_mus[2], "0   Bank Number    2  Number of Strips   11  Bank HPSC");
  EXPECT_EQ(out_mus.size(), 4u + 11u);
}

TEST_F(HpPrints, TwelveCandidates) {
  // Twelve roads of pole 1: ten candidate banks; the other two print
  // nothing, and the tenth's number overflows its one-digit field.
  fresh_event(1005);
  std::vector<int32_t> s;
  for (int k = 0; k < 12; ++k) {
    const std::vector<int32_t> r = road(k % 8 + 1, k < 8 ? 32 : 10);
    s.insert(s.end(), r.begin(), r.end());
  }
  hpra({}, s);
  HPBAT();
  const Lines bank = print(HPPMUB);
  ASSERT_EQ(bank.size(), 1u + 10u * (2u + 12u)) << out;
  EXPECT_EQ(bank[0], "0   Number of Muon Candidates  12  Bank  HPMU");
  EXPECT_EQ(bank[1 + 9 * 14 + 1].substr(0, 20), "         *       10 ");
  const Lines clusters = print(HPPMUK);
  ASSERT_EQ(clusters.size(), 13u) << out;
  EXPECT_EQ(clusters[0], " HAVE FOUND  12 MUON CANDIDATES; TAKE FIRST 10.");
  EXPECT_EQ(clusters[1], "0   Number of Muon Candidates  10  Bank  HPCL");
}

}  // namespace
