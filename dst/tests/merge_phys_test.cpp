#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "dst.hpp"
#include "fixture.hpp"

namespace {

using dsttest::Event;

class Merge : public Event {
 protected:
  void track(int n, float px, float py, float pz, int ieca) {
    std::array<int32_t, 21> iw{};
    std::array<float, 74> rw{};
    rw[QGCRPA.JCPX - 1] = px;
    rw[QGCRPA.JCPY - 1] = py;
    rw[QGCRPA.JCPZ - 1] = pz;
    rw[QGCRPA.JCP - 1] = std::sqrt(px * px + py * py + pz * pz);
    rw[QGCRPA.JCCHIR - 1] = 1.0f;
    iw[QGCIPA.JCNHCJ - 1] = 100;
    iw[QGCIPA.JCIECA - 1] = ieca;
    int a, b;
    QGSBLK("CTRK", n, 21, iw.data(), a, 74, rw.data(), b);
  }
  void gnrl() {
    std::array<int32_t, 88> iw{};
    std::array<float, 55> rw{};
    int a, b;
    QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b);
  }
  float R(const char* t, int n, int pos) {
    int v, oki, okr;
    float r = -1;
    QGFWRD(t, n, 0, v, oki, pos, r, okr);
    return r;
  }
  int I(const char* t, int n, int pos) {
    int v = -1, oki, okr;
    float r;
    QGFWRD(t, n, pos, v, oki, 0, r, okr);
    return v;
  }
};

TEST_F(Merge, WeightsAndCounts) {
  std::array<int32_t, 8> ei{};
  std::array<float, 17> er{};
  er[QGERPA.JETHET - 1] = 1.0f;
  er[QGERPA.JEDTHE - 1] = 0.01f;
  er[QGERPA.JEPHI - 1] = 2.0f;
  er[QGERPA.JEDPHI - 1] = 0.01f;
  int a, b;
  QGSBLK("ECAL", 1, 8, ei.data(), a, 17, er.data(), b);
  std::array<int32_t, 3> pi{};
  std::array<float, 9> pr{};
  pi[QGPIPA.JPIECA - 1] = 1;
  pr[QGPRPA.JPTHET - 1] = 1.0f;
  pr[QGPRPA.JPPHI - 1] = 2.0f;
  pr[QGPRPA.JPDTHE - 1] = 0.01f;
  pr[QGPRPA.JPDPHI - 1] = 0.01f;
  QGSBLK("PRES", 1, 3, pi.data(), a, 9, pr.data(), b);
  pr[QGPRPA.JPPHI - 1] = 2.0f + 0.02f * std::sqrt(10.0f);  // chi-square 20: beyond the cut
  QGSBLK("PRES", 2, 3, pi.data(), a, 9, pr.data(), b);
  track(1, 1, 0, 0, 1);
  track(2, 0, 1, 0, 1);
  QGMERG();
  EXPECT_FLOAT_EQ(R("PRES", 1, QGPRPA.JPWECA), 1.0f);
  EXPECT_FLOAT_EQ(R("PRES", 2, QGPRPA.JPWECA), 0.0f);
  EXPECT_EQ(I("ECAL", 1, QGEIPA.JENPRE), 2);
  EXPECT_EQ(I("ECAL", 1, QGEIPA.JENCTR), 2);
  EXPECT_EQ(I("ECAL", 1, QGEIPA.JEIHCA), 0);
}

TEST_F(Merge, EventShapes) {
  gnrl();
  QGPHYS();
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGMEPX), 0.0f);
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGTHRU), 999.0f);
  track(1, 2, 0, 0.1f, 0);
  track(2, -1, 0.5f, 0.1f, 0);
  QGPHYS();
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGMEPX), 1.0f);
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGSPHE), 999.0f);
  EXPECT_EQ(I("GNRL", 1, QGGIPA.JGNCT), 2);
  track(3, -1, -0.5f, -0.2f, 0);
  QGPHYS();
  EXPECT_NE(R("GNRL", 1, QGGRPA.JGSPHE), 999.0f);
  EXPECT_GT(R("GNRL", 1, QGGRPA.JGTHRU), 0.5f);
  EXPECT_LE(R("GNRL", 1, QGGRPA.JGTHRU), 1.0f);
  const float m2 = 0.019479102f;
  EXPECT_NEAR(R("GNRL", 1, QGGRPA.JGEVIS),
              std::sqrt(4.01f + m2) + std::sqrt(1.26f + m2) + std::sqrt(1.29f + m2), 1e-4);
}

TEST(Stack, PushAndPop) {
  int ierr = 5;
  QGTPSH(7, ierr);
  EXPECT_EQ(ierr, 0);
  QGTPSH(9, ierr);
  int id = 0, left = -1;
  QGTPOP(id, left);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(left, 1);
  QGTPOP(id, left);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(left, 0);
}

}  // namespace
