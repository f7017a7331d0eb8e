// Set 6 on hand-made QGCS banks: the directories booked, the silicon
// classes and z-hit codes of the hit words, the flag tests, the vertex, and
// banks whose counts do not fit their length.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "geant/geant.hpp"
#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"

namespace {

class CsHis6 : public xtavo_test::CsMonitorTest<xtavo_test::CsGeometryTest> {
 protected:
  void SetUp() override {
    CsMonitorTest::SetUp();
    framework::set_geant_constants();
    if (QGCRPA.JCPX == 0) QGDATA();
  }
  struct Track {
    int w1, w2, fit;
    float px, py, phi0, d0, tlam, z0;
    float loc[4];   // local x, z of the barrel-1 hit, then of the barrel-2 hit
  };
  // QGCS below CS: the tracks with NI 4 and NR 24, then the vertex.
  static int qgcs(const std::vector<Track>& t, const float (&vtx)[9], int n = -1, int ni = 4, int nr = 24) {
    const int nt = int(t.size());
    const int l = xtavo_test::SiEvent::bank(RCLINK.I(lk::kCS), 1, "QGCS", 0, 3 + nt * 28 + 9);
    IQ(l + 1) = n < 0 ? nt : n, IQ(l + 2) = ni, IQ(l + 3) = nr;
    for (int k = 0; k < nt; ++k) {
      const Track& a = t[size_t(k)];
      int32_t* iw = &IQ(l + 4 + 4 * k);
      iw[0] = k + 1, iw[1] = a.w1, iw[2] = a.w2, iw[3] = a.fit;
      float* rw = &Q(l + 3 + 4 * nt + 24 * k);
      rw[QGCRPA.JCPX] = a.px, rw[QGCRPA.JCPY] = a.py, rw[QGCRPA.JCPHI0] = a.phi0, rw[QGCRPA.JCD0] = a.d0;
      rw[QGCRPA.JCTLAM] = a.tlam, rw[QGCRPA.JCZ0] = a.z0;
      for (int j = 0; j < 4; ++j) rw[21 + j] = a.loc[j];
    }
    for (int k = 0; k < 9; ++k) Q(l + 3 + 28 * nt + 1 + k) = vtx[k];
    return l;
  }
  static constexpr float kVertex[9] = {0.1f, -0.05f, 2.0f, 0.0004f, 0, 0.0009f, 0, 0, 0.25f};
};

TEST_F(CsHis6, BooksTheClassDirectoriesAndTheTop) {
  qgcs({}, kVertex);
  CSHIS6();
  EXPECT_EQ(count("CSHIS6/SIX"), 30);
  EXPECT_EQ(count("CSHIS6/SIZ"), 30);
  EXPECT_EQ(count("CSHIS6"), 21);
  EXPECT_EQ(hist("CSHIS6/SIX", 113)->title, "log(p_T), SI=10");
  EXPECT_EQ(hist("CSHIS6/SIZ", 164)->title, "z_0, SI=11");
  EXPECT_EQ(hist("CSHIS6/SIZ", 160)->title, "z_0");
  EXPECT_FLOAT_EQ(hist("CSHIS6/SIZ", 160)->xmax, 1);
  EXPECT_EQ(hist("CSHIS6", 203)->title, "ctheta, CJ endpoint, SI(z)=10");
  EXPECT_EQ(hist("CSHIS6", 514)->title, "(tandip,z-local SI hit 2)");
  for (const char* d : {"CSHIS6", "CSHIS6/SIX"}) {
    const hbook::Hist* h = hist(d, d[6] ? 120 : 101);
    EXPECT_TRUE(h->has_min && h->vmin == 0) << d;
    EXPECT_TRUE((h->opt & hbook::kBlac) && (h->opt & hbook::kStat)) << d;
  }
}

TEST_F(CsHis6, ClassesHitCodesAndFlags) {
  // Barrel-1 r-phi and z hits, vertex constrained; a barrel-2 z hit only,
  // from a CJ end point; no silicon.
  qgcs({{1203005, 0, 16, 3, 4, 1.0f, 0.05f, 0.75f, 1.5f, {0.5f, -1.5f, 0, 0}},
        {0, 500000, 32, 0.3f, 0.4f, 2.0f, -0.02f, -1.0f, -3.0f, {0, 0, -0.7f, 2.5f}},
        {0, 0, 0, 30, 40, 3.0f, 0.5f, 0, 0.5f, {0, 0, 0, 0}}},
       kVertex);
  CSHIS6();
  EXPECT_TRUE(printed(" CSHIS6-   5- E    7/  100/     0  Track  1 is vertex constrained but has SI(z) hits  103012"
                      "       0 associated"))
      << out;
  EXPECT_EQ(lines().size(), 1u) << out;
  // Track 1 in class 10 of both views, track 2 in 00 (r-phi) and 01 (z),
  // track 3 in 00 of both.
  const float lpt1 = std::log10(5.0f), lpt2 = std::log10(0.5f), phid1 = 57.29578f;
  struct Fill { const char* dir; int id; float x; float n; };
  const Fill fills[] = {
      {"CSHIS6/SIX", 110, lpt1, 1},  {"CSHIS6/SIX", 113, lpt1, 1}, {"CSHIS6/SIZ", 113, lpt1, 1},
      {"CSHIS6/SIX", 111, lpt2, 1},  {"CSHIS6/SIZ", 112, lpt2, 1}, {"CSHIS6/SIX", 111, 1.699f, 1},
      {"CSHIS6/SIZ", 111, 1.699f, 1},  {"CSHIS6/SIX", 123, phid1, 1}, {"CSHIS6/SIZ", 143, 0.6f, 1},
      {"CSHIS6/SIX", 153, 1.5f, 1},  {"CSHIS6/SIX", 163, 0.5f, 0},  {"CSHIS6/SIX", 160, 0.5f, 1},
      {"CSHIS6/SIX", 131, 0.5f, 1},  {"CSHIS6/SIZ", 151, 0.5f, 1},
      {"CSHIS6", 200, -0.7071f, 1},  {"CSHIS6", 202, -0.7071f, 1}, {"CSHIS6", 501, 0.5f, 1},
      {"CSHIS6", 503, -1.5f, 1},     {"CSHIS6", 502, -0.7f, 1},    {"CSHIS6", 504, 2.5f, 1},
      {"CSHIS6", 101, 3, 1},         {"CSHIS6", 611, 0.1f, 1},     {"CSHIS6", 612, -0.05f, 1},
      {"CSHIS6", 613, 2.0f, 1},      {"CSHIS6", 621, 0.02f, 1},    {"CSHIS6", 622, 0.03f, 1},
      {"CSHIS6", 623, 0.05f, 0},      {"CSHIS6", 624, 0.5f, 1},
  };
  for (const Fill& f : fills) EXPECT_EQ(value(f.dir, f.id, f.x), f.n) << f.dir << " " << f.id;
  struct Count { const char* dir; int id, n; };
  const Count counts[] = {{"CSHIS6/SIX", 110, 3}, {"CSHIS6/SIX", 111, 2}, {"CSHIS6/SIX", 112, 0},
                          {"CSHIS6/SIX", 113, 1}, {"CSHIS6/SIZ", 111, 1}, {"CSHIS6/SIZ", 112, 1},
                          {"CSHIS6/SIZ", 113, 1}, {"CSHIS6", 200, 1},     {"CSHIS6", 511, 1},
                          {"CSHIS6", 512, 1},     {"CSHIS6", 513, 1},     {"CSHIS6", 514, 1}};
  for (const Count& c : counts) EXPECT_EQ(entries(c.dir, c.id), c.n) << c.dir << " " << c.id;
  EXPECT_EQ(value("CSHIS6", 511, phid1, 0.5f), 1);
  EXPECT_EQ(value("CSHIS6", 514, -1.0f, 2.5f), 1);
  EXPECT_EQ(current(), "//PAWC/CS/CSHIS6");
}

TEST_F(CsHis6, MissingEmptyAndDamagedBanks) {
  struct Case {
    int n, ni, nr, ntracks;
    const char* message;
    int filled101, vertex;
  };
  const Case cases[] = {
      {0, 4, 24, 0, " CSHIS6-   2- W    7/  100/     0  No tracks found in CSQG bank", 1, 0},
      {1, 3, 24, 1, " CSHIS6-   3- E    7/  100/     0  CSQG bank with     3 integer and    24 real words per track", 1,
       0},
      {2000000000, 4, 24, 2, " CSHIS6-   4- E    7/  100/     0  CSQG bank holds   2 of2000000000 tracks", 1, 0},
      {1, 4, 24, 2, "", 1, 1},
  };
  CSHIS6();
  EXPECT_TRUE(printed(" CSHIS6-   1- W    7/  100/     0  No CSQG bank found")) << out;
  for (const Case& c : cases) {
    out.clear();
    hbook::reset_all();
    csmon::reset();
    int32_t l = qgcs(std::vector<Track>(size_t(c.ntracks), Track{1203005, 0, 0, 3, 4, 1, 0, 0, 0, {}}), kVertex,
                       c.n, c.ni, c.nr);
    CSHIS6();
    if (*c.message) EXPECT_TRUE(printed(c.message)) << out;
    else EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(entries("CSHIS6", 101), c.filled101) << c.n;
    EXPECT_EQ(entries("CSHIS6", 611), c.vertex) << c.n;
    MZDROP(ixstor(), l, " ");
  }
}

}  // namespace
