// The FD geometry per experiment, the monitoring step and the luminosity
// package: its set-up lines, its cluster copy and its cross-sections.
#include <cmath>
#include <string>

#include "forward/fd/tests/fd_fixture.hpp"
#include "fortran/hollerith.hpp"

namespace {

using fd_test::FdTest;

class FdGeom : public FdTest {};

TEST_F(FdGeom, GeometryPerExperiment) {
  struct Case {
    int e;
    float front_r, front_l;
    int year;
    std::vector<int> installed;  // FE FL FT FB FK FF
  } cases[] = {
      {3, 2413.0f, -2413.0f, 1992, {1, 1, 1, 1, 1, 0}},
      {4, 2596.0f, -2581.0f, 1993, {1, 1, 1, 1, 1, 0}},
      {5, 2596.0f, -2581.0f, 1994, {1, 0, 1, 1, 1, 0}},
      {6, 2596.0f, -2581.0f, 1994, {1, 0, 1, 1, 1, 0}},
      {8, 2596.0f, -2581.0f, 1996, {1, 0, 0, 1, 1, 0}},
      {9, 2586.43f, -2584.43f, 1997, {1, 0, 0, 1, 1, 0}},
      {998, 2586.43f, -2584.43f, 2986, {1, 0, 0, 1, 1, 0}},
      {999, 2408.0f, -2408.0f, 2987, {1, 0, 0, 1, 1, 0}},
      {1003, 2408.0f, -2408.0f, 1991, {1, 1, 1, 1, 1, 0}},
      {1004, 2580.0f, -2580.0f, 1992, {1, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    FDGSET(0);
    out.clear();
    FDGSET(c.e);
    EXPECT_FLOAT_EQ(FDGCON.R(fdg::kFkFront), c.front_r) << c.e;
    EXPECT_FLOAT_EQ(FDGCON.R(fdg::kFkFront + 1), c.front_l) << c.e;
    EXPECT_FLOAT_EQ(FDGCON.R(fdg::kFkBack), c.front_r + 117.0f) << c.e;
    EXPECT_FLOAT_EQ(FDGCON.R(fdg::kFkBack + 1), c.front_l - 117.0f) << c.e;
    EXPECT_TRUE(printed("FD geometry initialised for year" + std::to_string(c.year).insert(0, 6 - 4, ' '))) << out;
    for (int d = 1; d <= 6; ++d) EXPECT_EQ(FDSW.I(d), c.installed[d - 1]) << c.e << " " << d;
    EXPECT_TRUE(printed("No reconstruction code available for FF"));
    // The same experiment again does nothing.
    out.clear();
    FDGSET(c.e);
    EXPECT_EQ(out, "") << c.e;
  }
  // Experiment 8: the displacements of 1996, right y 0 not reported.
  FDGSET(0);
  out.clear();
  FDGSET(8);
  EXPECT_TRUE(has("FDGSET", 1, 'I', "FD geometry initialised for year  1996 ZFD =   2596.0  2581.0")) << out;
  EXPECT_TRUE(has("FDGSET", 24, 'I', "FD side 1 displaced by     0.23 mm in x")) << out;
  EXPECT_TRUE(has("FDGSET", 27, 'I', "FD side 2 displaced by    -6.50 mm in x")) << out;
  EXPECT_TRUE(has("FDGSET", 28, 'I', "FD side 2 displaced by    -0.80 mm in y")) << out;
  EXPECT_FALSE(printed("FD side 1 displaced by     0.00"));
  EXPECT_TRUE(has("FDGSET", 12, 'I', "FL was not installed in   1996")) << out;
  EXPECT_TRUE(has("FDGSET", 13, 'I', "FT was not installed in   1996")) << out;
  EXPECT_TRUE(has("FDGSET", 16, 'I', "No reconstruction code available for FF")) << out;
}

TEST_F(FdGeom, MonitoringRangeAndDeadTubeAlternation) {
  FDMSW.I(fdm::kFdCal) = 1;
  FDMONI();
  FDMONI();
  FDMONI();
  EXPECT_EQ(count_lines("Monitoring for runs    4560. to    4610."), 1) << out;
  const auto l = lines();
  std::vector<std::string> map;
  for (const std::string& s : l)
    if (s.find("dead tube map") != std::string::npos) map.push_back(s);
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0], msg("FDMONI", 1, 'I', "FB dead tube map disabled"));
  EXPECT_EQ(map[1], msg("FDMONI", 2, 'I', "FB dead tube map enabled"));
  EXPECT_EQ(map[2], map[0]);
}

TEST_F(FdGeom, TitleFileThatCannotBeOpened) {
  FDTLUN.I(fdm::kTitleUnit) = 33;
  fortran::hollerith_pack("nofile.tl                               ", {FDTLUN.at(fdm::kTitleName), 10});
  FDTIN();
  EXPECT_TRUE(has("FDTIN", 33, 'I', "Opening nofile.tl")) << out;
  EXPECT_TRUE(has("FDTIN", 91, 'E', "Error opening nofile.tl")) << out;
  FDTLUN.clear();
}

class Lm : public FdTest {
 protected:
  // FD with its side banks; FDCL banks of (identifier, FB type, energy)
  // on side s, in chain order.
  int book_fd() {
    int ok = 0;
    FDBKFD(ok);
    return fd_bank();
  }
  static void fdcl(int s, int id, int type, float e) {
    const int side = zebra::bank::down(RCLINK.I(lk::kFD), s);
    const int l = xtavo_test::book(side, 6, "FDCL", 2, 15);
    IQ(l - 5) = id;
    IQ(l + 1) = type;
    Q(l + 3) = e;
  }
};

TEST_F(Lm, SetUpLinesAndMissingBanks) {
  LMSETR();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "", std::string(22, ' ') + "The LM package is no longer required to produce FD DST banks",
                         std::string(22, ' ') + "Support for LM will not continue beyond version 423", ""}));
  out.clear();
  LMCLUS.I(1) = 4, LMCLUS.I(327) = 2;
  LMFDCL();
  EXPECT_TRUE(has("LMFDCL", 2, 'W', "LFDO < 1")) << out;
  EXPECT_EQ(LMCLUS.I(1), 0);
  EXPECT_EQ(LMCLUS.I(327), 2);
}

TEST_F(Lm, ClusterCopyAndSelections) {
  book_fd();
  // Right FKPA: two clusters.
  const int side = zebra::bank::down(fd_bank(), 1);
  const int fkpa = xtavo_test::book(side, 5, "FKPA", 0, 23, {.iod = 3});
  Q(fkpa + 1) = 2.0f;
  const float c1[11] = {40.0f, 1.2f, 0.5f, 39.5f, 200.0f, 1.0f, 30.0f, 0.2f, 3.0f, 0.3f, 0.1f};
  for (int j = 0; j < 11; ++j) Q(fkpa + 2 + j) = c1[j], Q(fkpa + 13 + j) = c1[j] / 2;
  // Left: merged clusters out of order, one with an FB type lost.
  fdcl(2, 300, 0, 20.0f);
  fdcl(2, 200, -1, 30.0f);
  fdcl(2, 100, 4, 45.0f);
  // A pair accepted by CU and MAINBAR.
  const int lu = xtavo_test::book(fd_bank(), 3, "FDLU", 4, 16);
  IQ(lu) |= 1 << 17 | 1 << 15;
  CRO.I(cro::header(hword::kEbea)) = 45550;
  LMBAT();
  EXPECT_EQ(LMCLUS.I(1), 2);
  EXPECT_EQ(LMCLUS.I(3), 3);
  EXPECT_FLOAT_EQ(LMCLUS.R(23), 40.0f);
  EXPECT_FLOAT_EQ(LMCLUS.R(24), 20.0f);
  EXPECT_FLOAT_EQ(LMCLUS.R(63), std::atan2(200.0f, 2596.0f));
  EXPECT_FLOAT_EQ(LMCLUS.R(123), 1.0f / 2596.0f);
  EXPECT_EQ(LMCLUS.I(326), 3);
  EXPECT_EQ(LMCLUS.I(328), 1);
  EXPECT_FLOAT_EQ(LMCLUS.R(349 + 10), 45.0f);
  EXPECT_FLOAT_EQ(LMCLUS.R(349 + 12), 20.0f);
  EXPECT_EQ(LMCLUS.I(329 + 10), 0);
  EXPECT_TRUE(has("LMCLUM", 93, 'W', " Tube cluster lost")) << out;
  EXPECT_EQ(count_lines("Tube cluster lost"), 1) << "a negative FB type is no loss";
  EXPECT_FALSE(printed("Wrong order"));
  EXPECT_EQ(LMLUMI.I(23), 1);
  EXPECT_EQ(LMLUMI.I(24), 1);
  EXPECT_EQ(LMLUMI.I(25), 0);
  const float s = 18.313f * 10000.0f / (91.1f * 91.1f);
  EXPECT_NEAR(LMLUMI.R(29), 1.0f / s, 1e-6f);
  EXPECT_NEAR(LMLUMI.R(30), 1.0f / (46.0f / 45.55f * 46.0f / 45.55f * 43.0f * 1.0f), 1e-6f);
  EXPECT_EQ(LMLUMI.R(31), 0.0f);
}

TEST_F(Lm, WrongOrderAndIndexOutOfRange) {
  book_fd();
  fdcl(1, 200, 0, 30.0f);
  fdcl(1, 1100, 0, 40.0f);
  LMFDCL();
  EXPECT_TRUE(has("LMCUBM", 91, 'W', "CAL index out of range : 11")) << out;
  EXPECT_TRUE(has("LMCUBM", 92, 'W', "Wrong order in FK clusters")) << out;
  EXPECT_EQ(LMCLUS.I(325), 1);
  EXPECT_EQ(LMCLUS.I(327), 2);
}

TEST_F(Lm, CrossSections) {
  float eb = 45.55f, s = 0.0f;
  LMCUXS(eb, s);
  EXPECT_FLOAT_EQ(s, 18.313f * 10000.0f / (91.1f * 91.1f));
  eb = 45.6f;
  LMMBXS(eb, s);
  EXPECT_NEAR(s, (46.0f / 45.6f) * (46.0f / 45.6f) * 43.0f * 0.99875f, 1e-5f);
  LMTBXS(eb, s);
  EXPECT_NEAR(s, (46.0f / 45.6f) * (46.0f / 45.6f) * 51.7f * 0.99875f, 1e-5f);
  // Out of range: the default energy, in the caller's variable too.
  out.clear();
  for (auto xs : {LMMBXS, LMTBXS}) {
    eb = 60.0f;
    xs(eb, s);
    EXPECT_FLOAT_EQ(eb, 45.6f);
  }
  EXPECT_TRUE(has("LMMBXS", 1, 'E', " Beam energy out of range: 60.0     Using default:  45.60")) << out;
  EXPECT_TRUE(printed("LMTBXS-   1- E")) << out;
  eb = 50.0f;
  LMCUXS(eb, s);
  EXPECT_FLOAT_EQ(eb, 45.55f);
  EXPECT_TRUE(has("LMCUXS", 1, 'E', " Beam energy out of range: 50.0     Using default:  45.55")) << out;
  // The main-bar and TB range is 40 (taken) to 55 (not) GeV.
  for (const auto& [e, kept] : {std::pair{39.99f, false}, std::pair{40.0f, true}, std::pair{54.99f, true},
                                std::pair{55.0f, false}}) {
    eb = e;
    LMMBXS(eb, s);
    EXPECT_FLOAT_EQ(eb, kept ? e : 45.6f) << e;
  }
  // The tables whole: each node, and the middle of the last interval.
  const float e_cu[13] = {40, 43.55f, 44.05f, 44.55f, 45.05f, 45.25f, 45.55f, 45.75f, 46.05f, 46.55f, 47.05f, 47.55f, 48.775f};
  const float s_cu[13] = {18.313f, 18.305f, 18.387f, 18.389f, 18.383f, 18.335f, 18.313f,
                          18.153f, 18.136f, 18.127f, 18.156f, 18.175f, (18.175f + 18.33f) / 2};
  for (int i = 0; i < 13; ++i) {
    eb = e_cu[i];
    LMCUXS(eb, s);
    EXPECT_NEAR(s, s_cu[i] * 10000.0f / (4 * e_cu[i] * e_cu[i]), 2e-5f) << e_cu[i];
  }
  const float e_bar[14] = {40, 43.55f, 44.05f, 44.55f, 45.05f, 45.25f, 45.55f, 45.75f, 46.05f, 46.55f, 47.05f, 47.55f, 50, 52.5f};
  const float c_bar[14] = {1, 1.003f, 1.005f, 1.006f, 1.007f, 1.006f, 1, 0.995f, 0.991f, 0.992f, 0.994f, 0.995f, 0.998f, 0.999f};
  for (int i = 0; i < 14; ++i) {
    const float r = (46.0f / e_bar[i]) * (46.0f / e_bar[i]);
    eb = e_bar[i];
    LMMBXS(eb, s);
    EXPECT_NEAR(s, r * 43.0f * c_bar[i], 2e-5f) << e_bar[i];
    eb = e_bar[i];
    LMTBXS(eb, s);
    EXPECT_NEAR(s, r * 51.7f * c_bar[i], 2e-5f) << e_bar[i];
  }
}

}  // namespace
