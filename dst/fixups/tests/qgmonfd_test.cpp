// The FDET monitoring: its booking, the per-event classes and cluster
// histograms on hand-made FDET and SIW blocks, the right-left pairs, the
// face positions and the FK radius acceptance.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "calib/tr/tr.hpp"
#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qgpos.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "testing/job_fixture.hpp"

namespace {

constexpr float kPi = 3.14159265f;

struct Cl {
  int sour = 0;
  float e = 0, thet = 0, phi = 0, tfk = 0, bkm = 0, efk = 0, epre = 0;
};
struct Sw {
  int sour = 0;
  float e = 0, thet = 0, phi = 0, r = 0;
};

class Qgmonfd : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    saved_cro_ = CRO;
    hbook::reset_all();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 1000000;
    CRVER.I(89) = 100;
    QGFDCT.I(qgfd::kFdfx) = 0;
    QGFDCT.R(qgfd::kFdemin) = 5.0f;
    for (int w = 1; w <= 23; ++w) QGFDOF.R(w) = 0;
    for (int w = 1; w <= 652; ++w) TRMAPS.I(w) = 0;
    HCDIR("//PAWC", " ");
    HMDIR("FD", "S");
    QGBOFD();
  }
  void TearDown() override {
    hbook::reset_all();
    CRVER.I(89) = 0;
    // The event header the classes read (trigger and luminometer words,
    // the event type) as the test found it.
    CRO = saved_cro_;
    CRO.I(cro::kDebug) = 0;
    RECNTL.I(rec::kLimitS) = 0;
    JobTest::TearDown();
  }
  // An event of experiment 1008 with the blocks; the header words the
  // classes read set as given.
  static void event(float ebea, const std::vector<Cl>& fd, const std::vector<Sw>& sw = {}, int version = 420) {
    fixuptest::gnrl_event({.exp = 1008, .run = 1, .event = 1, .ebea = ebea});
    CRO.I(cro::kExperiment) = 1008;
    FDGSET(1008);
    IQ(RCLINK.I(lk::kQG) - 5) = version;
    for (std::size_t k = 0; k < fd.size(); ++k) {
      std::array<int32_t, 5> iw{};
      std::array<float, 11> rw{};
      iw[QGFIPA.JFSOUR - 1] = fd[k].sour;
      rw[QGFRPA.JFE - 1] = fd[k].e, rw[QGFRPA.JFTHET - 1] = fd[k].thet, rw[QGFRPA.JFPHI - 1] = fd[k].phi;
      rw[QGFRPA.JFTFK - 1] = fd[k].tfk, rw[QGFRPA.JFBKM - 1] = fd[k].bkm;
      rw[QGFRPA.JFEFK - 1] = fd[k].efk, rw[QGFRPA.JFEPRE - 1] = fd[k].epre;
      int a, b;
      QGSBLK("FDET", int(k) + 1, 5, iw.data(), a, 11, rw.data(), b);
    }
    for (std::size_t k = 0; k < sw.size(); ++k) {
      int32_t iw[1] = {sw[k].sour};
      float rw[6] = {};
      rw[QGSRPA.JSE - 1] = sw[k].e, rw[QGSRPA.JSTHET - 1] = sw[k].thet;
      rw[QGSRPA.JSPHI - 1] = sw[k].phi, rw[QGSRPA.JSR - 1] = sw[k].r;
      int a, b;
      QGSBLK("SIW ", int(k) + 1, 1, iw, a, 6, rw, b);
    }
    int a = 0, b = 0;
    float r = 0;
    QGSWRD("GNRL", 1, QGGIPA.JGNFDE, int(fd.size()), a, 0, r, b);
    QGSWRD("GNRL", 1, QGGIPA.JGNSIW, int(sw.size()), a, 0, r, b);
  }
  static void analyse() {
    HCDIR("//PAWC/FD", " ");
    QGANFD();
    HCDIR("//PAWC/FD", " ");
  }
  static int entries(int id) {
    int n = -1;
    HNOENT(id, n);
    return n;
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines()) n += l.find(text) != std::string::npos;
    return n;
  }

 private:
  decltype(CRO) saved_cro_;
};

TEST_F(Qgmonfd, Booking) {
  HCDIR("//PAWC/FD", " ");
  // 64 histograms and profiles, and histogram 1 at the first event.
  EXPECT_EQ(hbook::objects().size(), 64u);
  EXPECT_FALSE(HEXIST(1));
  for (int id : {10000, 10025, 22000, 20102, 21303, 22110, 33012, 40240, 41102, 22074}) EXPECT_TRUE(HEXIST(id)) << id;
  EXPECT_EQ(hbook::find(22110)->title, "(E?Cl!-E?b!)/\"R#E?b! vs Seg");
  EXPECT_EQ(hbook::find(33012)->title, "(E?SW!-E?b!)/\"R#E?B!, Side 2");
  // A copy takes the source's projections.
  EXPECT_NE(hbook::find(20102)->prox, nullptr);
  EXPECT_EQ(hbook::find(20302)->proy, nullptr);
  // Without the forward package the nominal faces.
  hbook::reset_all();
  CRVER.I(89) = 0;
  out.clear();
  HCDIR("//PAWC", " ");
  HMDIR("FD", "S");
  QGBOFD();
  EXPECT_EQ(count(" QGBOFD-  91- W"), 1) << out;
  EXPECT_EQ(count("FD not linked; using nominal Z of   2585.5 mm"), 1) << out;
  EXPECT_FLOAT_EQ(FDGCON.R(fdg::kFkFront), 2585.5f);
  EXPECT_FLOAT_EQ(FDGCON.R(fdg::kFkFront + 1), 2585.5f);
}

TEST_F(Qgmonfd, SourceBitsAndSides) {
  // Per case: one cluster; the bit histograms that get its bit 4, and the
  // side's FK histograms.
  const struct {
    Cl cl;
    std::vector<int> with, without;
  } cases[] = {
      {{16, 20, 0.1f, 1}, {10000, 10011, 10014, 10005, 10025, 20101, 20201, 20301}, {10001, 10004, 10015, 20102}},
      {{24, 20, 0.1f, 1}, {10000, 10011, 10004, 10005}, {10014, 10025}},
      // bit 19: only the bit patterns
      {{16 | 1 << 19, 20, 0.1f, 1}, {10000, 10005, 10025}, {20101, 20102, 20201}},
      // THET 3.0: side 2, folded
      {{16, 20, 3.0f, 1}, {20102, 20202, 20302}, {20101, 20201}},
      // E at QGFDEMIN: the radius histogram only
      {{16, 5.0f, 0.1f, 1}, {20101}, {20201, 20301, 20400}},
  };
  for (const auto& c : cases) {
    hbook::reset_all();
    HCDIR("//PAWC", " ");
    HMDIR("FD", "S");
    QGBOFD();
    event(45.6f, {c.cl});
    analyse();
    // A bit pattern counts each set bit.
    const int bits = std::popcount(static_cast<unsigned>(c.cl.sour));
    for (int id : c.with) EXPECT_EQ(entries(id), id < 20000 ? bits : 1) << c.cl.sour << " " << c.cl.thet << " " << id;
    for (int id : c.without) EXPECT_EQ(entries(id), 0) << c.cl.sour << " " << c.cl.thet << " " << id;
  }
}

TEST_F(Qgmonfd, BeamEnergyClassesAndMessages) {
  const struct {
    float ebea;
    bool warned;
    float used;
  } cases[] = {{0, true, 45.6f}, {35, false, 35}, {120, false, 120}, {120.5f, true, 45.6f}};
  for (const auto& c : cases) {
    out.clear();
    HCDIR("//PAWC/FD", " ");
    HRESET(21101, " ");
    event(c.ebea, {{16, 20, 0.1f, 1}});
    TRMAPS.I(120 + 51) = 3;
    CRO.I(cro::header(hword::kTrwd)) = 1 << 2;
    analyse();
    EXPECT_EQ(count(" QGFDAN-  90- W"), c.warned ? 1 : 0) << c.ebea << out;
    // The FD sum trigger's x = E / Eb.
    EXPECT_NEAR(HSTATI(21101, 1, "HIST", 0), 20 / c.used, 0.02f) << c.ebea;
  }
  EXPECT_EQ(count("Ebeam =      120.500 df to 45.6"), 1) << out;
  EXPECT_EQ(count(" QGANFD-   2- I"), 1) << out;
  EXPECT_EQ(count("Analysing QG Vn  420"), 1) << out;
  EXPECT_EQ(count("SW status not good"), 1) << out;
  // The classes: calls, FD triggers, the luminometer good (not), TKMH.
  HCDIR("//PAWC/FD", " ");
  EXPECT_FLOAT_EQ(HX(1, 0.1f), 4);
  EXPECT_FLOAT_EQ(HX(1, 1.1f), 4);
  EXPECT_FLOAT_EQ(HX(1, 4.1f), 0);
  // The luminometer good and a multihadron: classes 4-6, no message.
  out.clear();
  event(45.6f, {});
  CRO.I(cro::header(hword::kDets)) = CRO.I(cro::header(hword::kTrgs)) = static_cast<int32_t>(3u << 30);
  CRO.I(cro::header(hword::kEvty)) = 1 << 15;
  analyse();
  HCDIR("//PAWC/FD", " ");
  EXPECT_FLOAT_EQ(HX(1, 4.1f), 1);
  EXPECT_FLOAT_EQ(HX(1, 5.1f), 1);
  EXPECT_FLOAT_EQ(HX(1, 6.1f), 1);
  EXPECT_EQ(count("SW status not good"), 0) << out;
  EXPECT_EQ(count(" QGANFD-  91- W") , 1) << out;
  EXPECT_EQ(count("No FD clusters"), 1) << out;
}

TEST_F(Qgmonfd, GammaCatcherPairsAndOlderVersions) {
  // One FE cluster a side of 45 GeV at Eb 45.6, no FK energy.
  event(45.6f, {{1, 45, 0.05f, 1.0f}, {1, 45, kPi - 0.05f, 4.0f}});
  analyse();
  EXPECT_EQ(entries(40210), 1);
  EXPECT_EQ(entries(40230), 1);
  EXPECT_EQ(entries(40200), 1);
  EXPECT_FLOAT_EQ(HXY(40210, 45 / 45.6f, 45 / 45.6f), 1);
  EXPECT_EQ(entries(40301), 1);
  EXPECT_EQ(entries(40302), 1);
  // Weighted by (E1 + E2) / 2 / Eb.
  EXPECT_NEAR(HSUM(41001), 45 / 45.6f, 1e-5f);
  // Older than 408: no luminometer, no TKMH sums, R_FK = R.
  hbook::reset_all();
  HCDIR("//PAWC", " ");
  HMDIR("FD", "S");
  QGBOFD();
  CRO.I(cro::header(hword::kEvty)) = 1 << 15;
  CRO.I(cro::header(hword::kDets)) = CRO.I(cro::header(hword::kTrgs)) = static_cast<int32_t>(3u << 30);
  event(45.6f, {{16 | 8 | 1 << 17, 40, 0.1f, 1, 0.105f, 3}}, {{0, 40, 0.05f, 1, 10}, {1, 40, kPi - 0.05f, 4, 10}}, 407);
  CRO.I(cro::header(hword::kEvty)) = 1 << 15;
  CRO.I(cro::header(hword::kDets)) = CRO.I(cro::header(hword::kTrgs)) = static_cast<int32_t>(3u << 30);
  analyse();
  for (int id : {20500, 30500, 40500, 20600, 20601, 22071, 22073, 33010, 33011, 33012}) EXPECT_EQ(entries(id), 0) << id;
  const float r = std::fabs(std::tan(0.1f) * FDGCON.R(fdg::kFkFront));
  EXPECT_FLOAT_EQ(HXY(20101, r, 40), 1);
  // The same at 420: the luminometer and the FB-FK histograms filled.
  event(45.6f, {{16 | 8 | 1 << 17, 40, 0.1f, 1, 0.105f, 3}}, {{0, 40, 0.05f, 1, 10}, {1, 40, kPi - 0.05f, 4, 10}});
  CRO.I(cro::header(hword::kEvty)) = 1 << 15;
  CRO.I(cro::header(hword::kDets)) = CRO.I(cro::header(hword::kTrgs)) = static_cast<int32_t>(3u << 30);
  analyse();
  for (int id : {20500, 20600, 20601, 22071, 22073, 33010, 33011, 33012, 33030}) EXPECT_EQ(entries(id), 1) << id;
  EXPECT_EQ(entries(30500), 2);
  // R_FK from TFK now.
  EXPECT_FLOAT_EQ(HXY(20101, std::fabs(std::tan(0.105f) * FDGCON.R(fdg::kFkFront)), 40), 1);
  EXPECT_FLOAT_EQ(HSTATI(20601, 1, "HIST", 0), 3);
  EXPECT_EQ(QGFDC.I(3), 1);
  EXPECT_EQ(QGFDC.I(4), 2);
}

TEST_F(Qgmonfd, ForwardPairAgainstTheFaces) {
  // Both FK clusters right-left and FB: the pair differences the test forms.
  const int sour = 16 | 8 | 1 << 16;
  const float tr = 0.1f, tl = kPi - 0.102f, pr = 1.0f, pl = 1.0f + kPi + 0.01f;
  event(45.6f, {{sour, 44, tr, pr}, {sour, 46, tl, pl}});
  analyse();
  EXPECT_EQ(QGFDC.I(1), 1);
  EXPECT_EQ(QGFDC.I(2), 2);
  const float zr = std::fabs(FDGCON.R(fdg::kFkFront)), zl = std::fabs(FDGCON.R(fdg::kFkFront + 1));
  const float rr = std::tan(tr) * zr, rl = std::tan(kPi - tl) * zl;
  EXPECT_NEAR(QGFDC.R(8), rr, 1e-3f * rr);
  EXPECT_NEAR(QGFDC.R(6), std::atan(rr / zr), 1e-6f);
  EXPECT_NEAR(QGFDC.R(9), rr * std::cos(pr), 1e-3f * rr);
  const float dth = std::atan(rr / zr) - std::atan(rl / zl);
  EXPECT_EQ(entries(22030), 1);
  HCDIR("//PAWC/FD", " ");
  EXPECT_NEAR(hbook::find(22030)->cont[1 + static_cast<int>(pr / (2 * kPi / 32))], 1000 * dth, 0.05f);
  EXPECT_EQ(entries(22000), 2 * 3);
  EXPECT_EQ(entries(22010), 1);
  EXPECT_EQ(entries(22110), 2);
  // Without FB on one side: the pair histograms but not the geometry.
  event(45.6f, {{sour, 44, tr, pr}, {16 | 1 << 16, 46, tl, pl}});
  analyse();
  EXPECT_EQ(entries(22010), 2);
  EXPECT_EQ(entries(22040), 1);
}

TEST_F(Qgmonfd, EventCutsAtTheirEdges) {
  // At Eb 45.6: the FE sums against 0.05 Eb (2.28), with the FK sums below
  // it for the no-FK copies; the FE-FK azimuth pair needs E_FE above
  // 0.1 Eb (4.56) and E_FK above 0.25 Eb (11.4) on its side.
  const struct {
    float fe1, fe2, fk1;
    int n40210, n40230, n41101;
  } cases[] = {
      {2.30f, 2.30f, 0, 1, 1, 0},     {2.26f, 2.30f, 0, 0, 0, 0},     {2.30f, 2.26f, 0, 0, 0, 0},
      {2.30f, 2.30f, 2.26f, 1, 1, 0}, {2.30f, 2.30f, 2.30f, 1, 0, 0}, {4.60f, 2.30f, 11.5f, 1, 0, 1},
      {4.50f, 2.30f, 11.5f, 1, 0, 0}, {4.60f, 2.30f, 11.3f, 1, 0, 0},
  };
  for (const auto& c : cases) {
    hbook::reset_all();
    HCDIR("//PAWC", " ");
    HMDIR("FD", "S");
    QGBOFD();
    std::vector<Cl> fd = {{1, c.fe1, 0.05f, 1.0f}, {1, c.fe2, kPi - 0.05f, 4.0f}};
    if (c.fk1 > 0) fd.push_back({16, c.fk1, 0.06f, 1.2f});
    event(45.6f, fd);
    analyse();
    EXPECT_EQ(entries(40210), c.n40210) << c.fe1 << " " << c.fe2 << " " << c.fk1;
    EXPECT_EQ(entries(40230), c.n40230) << c.fe1 << " " << c.fe2 << " " << c.fk1;
    EXPECT_EQ(entries(41101), c.n41101) << c.fe1 << " " << c.fe2 << " " << c.fk1;
  }
  // The luminometer pair's geometry needs both energies above 0.85 Eb
  // (38.76); R_FK comes from TFK from DST version 408 on.
  for (const float e : {38.78f, 38.74f}) {
    hbook::reset_all();
    HCDIR("//PAWC", " ");
    HMDIR("FD", "S");
    QGBOFD();
    event(45.6f, {{16, 40, 0.1f, 1, 0.105f}}, {{0, 40, 0.05f, 1, 10}, {1, e, kPi - 0.05f, 4, 10}}, 408);
    CRO.I(cro::header(hword::kDets)) = CRO.I(cro::header(hword::kTrgs)) = static_cast<int32_t>(3u << 30);
    analyse();
    EXPECT_EQ(entries(33010), 1) << e;
    EXPECT_EQ(entries(33030), e > 38.76f ? 1 : 0) << e;
    EXPECT_FLOAT_EQ(HXY(20101, std::fabs(std::tan(0.105f) * FDGCON.R(fdg::kFkFront)), 40), 1);
  }
}

TEST_F(Qgmonfd, FacePositionsAndRadiusCheck) {
  // Zero offsets: r and phi kept (phi in 0-2 pi), theta = atan(r / z).
  float rec[6] = {10, 0, -1.0f, 95.0f, 0, 0};
  QGFDCL("SW", 1, rec);
  EXPECT_NEAR(rec[3], 95.0f, 1e-4f);
  EXPECT_NEAR(rec[2], 2 * kPi - 1.0f, 1e-5f);
  EXPECT_NEAR(rec[1], std::atan(95.0f / 2458.75f), 1e-6f);
  // Offsets of FD side 1, quadrant 2.
  QGFDOF.R(17) = 3, QGFDOF.R(14) = 1, QGFDOF.R(21) = -2;
  float fd[6] = {10, 0.1f, 2.0f, 0, 0, 0};
  const float z = std::fabs(FDGCON.R(fdg::kFkFront)), r = std::tan(0.1f) * z;
  QGFDCL("FD", 1, fd);
  EXPECT_NEAR(fd[4], r * std::cos(2.0f) - 4, 1e-3f);
  EXPECT_NEAR(fd[5], r * std::sin(2.0f) + 2, 1e-3f);
  // An unknown detector: the record unchanged.
  float same[6] = {1, 2, 3, 4, 5, 6};
  QGFDCL("XX", 1, same);
  EXPECT_EQ(count(" QGFDCL-  91- E"), 1) << out;
  EXPECT_EQ(count("Unknown FD subdetector XX"), 1) << out;
  EXPECT_FLOAT_EQ(same[1], 2);
  // FK radius: an FB cluster always passes, without the geometry set.
  FDGCON.I(fdg::kExpt) = 0;
  bool ok1 = false, ok2 = false;
  float t = 0.001f;
  QGFDST(24, t, ok1, ok2);
  EXPECT_TRUE(ok1 && ok2);
  EXPECT_EQ(FDGCON.I(fdg::kExpt), 0);
  // Inside, beyond the outer radius, inside the inner one (with and
  // without the flags).
  // QGFDST takes the geometry of the event's experiment.
  CRO.I(cro::kExperiment) = 1008;
  FDGSET(1008);
  const float z8 = FDGCON.R(fdg::kFkFront);
  const struct {
    int sour;
    float theta;
    bool ok1, ok2;
    int e91, w92;
  } cases[] = {
      {16, std::atan(300 / z8), true, true, 0, 0},
      {16, std::atan(430 / z8), false, true, 0, 1},
      {16 | 64, std::atan(430 / z8), false, true, 0, 0},
      {16, std::atan(100 / z8), false, false, 1, 1},
      {16 | 128 | 64, std::atan(100 / z8), false, false, 0, 0},
      {16 | 64, std::atan(151 / z8), true, true, 0, 0},
      {16 | 128 | 64, std::atan(149 / z8), false, false, 0, 0},
      {16 | 64, std::atan(419 / z8), true, true, 0, 0},
      {16 | 64, std::atan(421 / z8), false, true, 0, 0},
  };
  for (const auto& c : cases) {
    out.clear();
    float th = c.theta;
    QGFDST(c.sour, th, ok1, ok2);
    EXPECT_EQ(ok1, c.ok1) << c.sour << " " << c.theta;
    EXPECT_EQ(ok2, c.ok2) << c.sour << " " << c.theta;
    EXPECT_EQ(count(" QGFDST-  91- E"), c.e91) << out;
    EXPECT_EQ(count(" QGFDST-  92- W"), c.w92) << out;
    EXPECT_EQ(count(" FDTH,THRMIN,THRMAX :-"), c.w92) << out;
  }
  // Beyond 1.5 the angle is folded.
  float th = kPi - std::atan(300 / -FDGCON.R(fdg::kFkFront + 1));
  QGFDST(16, th, ok1, ok2);
  EXPECT_NEAR(th, std::atan(300 / -FDGCON.R(fdg::kFkFront + 1)), 1e-5f);
  EXPECT_TRUE(ok1 && ok2);
}

}  // namespace
