// Set 5 on hand-made vertices: what a real-data job books, the fills per
// algorithm against the beam spot, vertices skipped, no beam spot, and the
// true vertex of a simulated event.
#include <gtest/gtest.h>

#include "dst/dst.hpp"
#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"

namespace {

using xtavo_test::SiEvent;

class CsHis5 : public xtavo_test::CsMonitorTest<xtavo_test::CsGeometryTest> {
 protected:
  // The constants outlive the test: the beam spot goes with it.
  void TearDown() override {
    if (int32_t b = zebra::bank::down(RCLINK.I(lk::kDAC), 19)) MZDROP(ixstor(), b, " ");
    CsMonitorTest::TearDown();
  }
  // The beam spot of the calibration data below DAC.
  static void beam_spot(float x, float y, float z) {
    const int dac = RCLINK.I(lk::kDAC);
    int b = LQ(dac - 19);
    if (!zebra::bank::live(b)) b = xtavo_test::SiGeometry::bank(dac, 19, "CXBC", 2, 1, ixcons());
    const int l = xtavo_test::SiGeometry::bank(b, 2, "CXBP", 0, 9, ixcons());
    Q(l + 1) = x, Q(l + 2) = y, Q(l + 3) = z;
  }
  // A CSVX of algorithm isi: track counts, position, variances xx, yy, zz.
  static void vertex(int isi, int n, float x, float y, float z, float var) {
    const int l = SiEvent::bank(SiEvent::cs(), 4, "CSVX", 0, 13);
    IQ(l + 1) = isi, IQ(l + 2) = n, IQ(l + 3) = n - 1, IQ(l + 4) = n - 2;
    Q(l + 5) = x, Q(l + 6) = y, Q(l + 7) = z;
    Q(l + 8) = Q(l + 10) = Q(l + 13) = var;
  }
  SiEvent ev;
};

TEST_F(CsHis5, RealDataVerticesPerAlgorithm) {
  ev.tracks(4);
  ev.association(2, {0});
  beam_spot(0.05f, -0.02f, 1.0f);
  // Algorithm 2 booked, 1 not; a vertex of word 1 = -1 is no vertex.
  vertex(0, 10, 0.06f, -0.01f, 1.5f, 0.0004f);
  vertex(2, 8, 0.07f, -0.03f, 1.2f, 0.0001f);
  vertex(1, 8, 0.07f, -0.03f, 1.2f, 0.0001f);
  vertex(-1, 8, 0.07f, -0.03f, 1.2f, 0.0001f);
  CSHIS5();
  EXPECT_TRUE(out.empty()) << out;
  EXPECT_EQ(current(), "//PAWC/CS/CSHIS5");
  EXPECT_EQ(count("CSHIS5"), 3);
  EXPECT_EQ(count("CSHIS5/ISI0"), 13);
  EXPECT_EQ(count("CSHIS5/ISI2"), 16);
  EXPECT_EQ(count("CSHIS5/ISI1"), -1);
  EXPECT_EQ(hist("CSHIS5/ISI2", 143)->title, "(non-SI,SI) z-<z>");
  EXPECT_TRUE(hist("CSHIS5/ISI2", 143)->has_min);
  EXPECT_EQ(value("CSHIS5", 101, 0.05f), 1);
  EXPECT_EQ(value("CSHIS5", 103, 1.0f), 1);
  struct Fill { const char* dir; int id; float x, y, n; };
  const Fill fills[] = {
      {"CSHIS5/ISI0", 101, 10.5f, 0, 1}, {"CSHIS5/ISI0", 103, 8.5f, 0, 1}, {"CSHIS5/ISI0", 121, 0.0201f, 0, 1},
      {"CSHIS5/ISI0", 131, 0.01f, 0, 1}, {"CSHIS5/ISI0", 133, 0.5f, 0, 1},  {"CSHIS5/ISI2", 101, 8.5f, 0, 1},
      {"CSHIS5/ISI2", 123, 0.0101f, 0, 1}, {"CSHIS5/ISI2", 124, 0.0101f, 0, 1},
      {"CSHIS5/ISI2", 132, -0.01f, 0, 1}, {"CSHIS5/ISI2", 141, 0.0101f, 0.0201f, 1},
      {"CSHIS5/ISI2", 142, 0.0101f, -0.0099f, 1}, {"CSHIS5/ISI2", 143, 0.5f, 0.2f, 1},
  };
  for (const Fill& f : fills) EXPECT_EQ(value(f.dir, f.id, f.x, f.y), f.n) << f.dir << " " << f.id;
  EXPECT_EQ(entries("CSHIS5/ISI0", 111), 1);
  EXPECT_EQ(entries("CSHIS5/ISI2", 111), 1);
}

TEST_F(CsHis5, NoBeamSpotNoTables) {
  ev.tracks(1);
  vertex(0, 10, 0.06f, -0.01f, 1.5f, 0.0004f);
  CSHIS5();
  EXPECT_TRUE(printed(" CSHIS5-   2- W    7/  100/     0  No average beamspot position found")) << out;
  // Without CSHH only the top directory is booked.
  EXPECT_EQ(count("CSHIS5"), 3);
  EXPECT_EQ(count("CSHIS5/ISI0"), -1);
  EXPECT_EQ(entries("CSHIS5", 101), 0);
  beam_spot(0, 0, 0);
  out.clear();
  CSHIS5();
  EXPECT_TRUE(out.empty()) << out;
  EXPECT_EQ(entries("CSHIS5", 101), 1);
}

TEST_F(CsHis5, SimulatedAgainstTheTrueVertex) {
  header(1007, 100);
  ev.tracks(2);
  ev.association(1, {0});
  beam_spot(0.01f, 0.01f, 0.5f);
  // One particle from (0.01, 0.02, 1.0) that ends further out.
  const int ni = 10, nr = 12;
  const int tree = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kCD), 9, "TREE", 0, ni + nr, ixevent());
  QGSFUN.I(14) = tree, QGSFUN.I(30) = 1, QGSFUN.I(46) = ni, QGSFUN.I(62) = nr;
  IQ(tree + 1) = 13;
  Q(tree + ni + 1) = 5, Q(tree + ni + 6) = -1;
  Q(tree + ni + 7) = 0.01f, Q(tree + ni + 8) = 0.02f, Q(tree + ni + 9) = 1.0f, Q(tree + ni + 10) = 100;
  // SX 0.002 and x - TX 0.001: pull 0.5.
  vertex(0, 2, 0.011f, 0.02f, 1.0f, 4e-6f);
  vertex(1, 2, 0.011f, 0.02f, 1.0f, 0);
  CSHIS5();
  QGSFUN.clear();
  EXPECT_EQ(count("CSHIS5"), 6);
  EXPECT_EQ(count("CSHIS5/ISI0"), 20);
  EXPECT_EQ(count("CSHIS5/ISI1"), 23);
  EXPECT_NEAR(hist("CSHIS5", 111)->swx, 0, 1e-6);
  EXPECT_NEAR(hist("CSHIS5", 113)->swx, 0.5, 1e-6);
  EXPECT_NEAR(hist("CSHIS5/ISI0", 151)->swx, 0.001, 1e-6);
  EXPECT_NEAR(hist("CSHIS5/ISI0", 161)->swx, 0.5, 1e-3);
  EXPECT_EQ(entries("CSHIS5/ISI0", 154), 1);
  // No error, no pull.
  EXPECT_EQ(entries("CSHIS5/ISI1", 151), 1);
  EXPECT_EQ(entries("CSHIS5/ISI1", 161), 0);
}

}  // namespace
