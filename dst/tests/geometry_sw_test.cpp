#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"
#include "fortran/intrinsics.hpp"

namespace {

using dsttest::Event;

class Luminometer : public Event {
 protected:
  void SetUp() override {
    Event::SetUp();
    RECNTL.I(rec::kLimitS) = 1000000;  // print the severity-S lines too
    qg::reset_sw_layout();
  }
  // The GNRL block bank with nl links, the QGSL bank at link 4 when words given.
  void gnrl(int nl, const std::vector<uint32_t>& words) {
    int lqg = qg::header();
    int32_t l = 0;
    MZBOOK(ixevent(), l, lqg, -1, "GNRL", nl, nl, 1, 2, 0);
    int lg = LQ(qg::header() - 1);
    IQ(lg - 5) = 1;
    IQ(lg + 1) = 0;
    if (words.empty()) return;
    MZBOOK(ixevent(), l, LQ(qg::header() - 1), -4, "QGSL", 0, 0, static_cast<int>(words.size()), 2, 0);
    int ls = LQ(LQ(qg::header() - 1) - 4);
    for (size_t k = 0; k < words.size(); ++k) IQ(ls + 1 + static_cast<int>(k)) = static_cast<int32_t>(words[k]);
  }
  void siw(int n, uint32_t sour, float e, float th) {
    int32_t iw[1] = {static_cast<int32_t>(sour)};
    float rw[6] = {};
    rw[QGSRPA.JSE - 1] = e;
    rw[QGSRPA.JSTHET - 1] = th;
    rw[QGSRPA.JSPHI - 1] = 1.5f;
    rw[QGSRPA.JSR - 1] = 7.0f;
    rw[QGSRPA.JSDR - 1] = 0.25f;
    rw[QGSRPA.JSLSHD - 1] = 0.75f;
    int a, b;
    QGSBLK("SIW ", n, 1, iw, a, 6, rw, b);
  }
  void fdet(int n, int32_t sour, float thet, int32_t dti1, int32_t pad1, int32_t pad2) {
    std::array<int32_t, 5> iw{};
    std::array<float, 11> rw{};
    iw[QGFIPA.JFSOUR - 1] = sour;
    iw[QGFIPA.JFDTI1 - 1] = dti1;
    iw[QGFIPA.JFDTI2 - 1] = 2500000;
    iw[QGFIPA.JFPAD1 - 1] = pad1;
    iw[QGFIPA.JFPAD2 - 1] = pad2;
    rw[QGFRPA.JFE - 1] = 45.0f;
    rw[QGFRPA.JFDE - 1] = 2.0f;
    rw[QGFRPA.JFTHET - 1] = thet;
    rw[QGFRPA.JFPHI - 1] = 0.5f;
    int a, b;
    QGSBLK("FDET", n, QGFIPA.NFI, iw.data(), a, QGFRPA.NFR, rw.data(), b);
  }
  std::array<float, 140> v{};
  float V(int k) const { return v[k - 1]; }
};

// Header: 2 tracks, 1 short record, layout lv; record 1 short, record 2 full.
std::vector<uint32_t> qgsl(int lv, int header_words) {
  std::vector<uint32_t> w(header_words + 2 + 3 + 112, 0u);
  w[0] = 2u | (1u << 4) | (static_cast<uint32_t>(lv) << 16);
  w[header_words] = 1u | (2047u << 2) | (524287u << 13);  // track 1
  w[header_words + 1] = 2u | (1023u << 2);                 // track 2
  int r1 = header_words + 2, r2 = r1 + 3;                  // 0-based first words
  w[r1] = 1u | (2u << 1) | (2u << 16);
  w[r1 + 1] = 4095u | (65535u << 16);
  w[r1 + 2] = 65535u;
  w[r2] = (3u << 1) | (100u << 4) | (1u << 16) | (4u << 23) | (5u << 28);
  w[r2 + 1] = lv == 1 ? (65535u | (0u << 16)) : (255u | (5u << 16) | (6u << 19) | (1023u << 22));
  w[r2 + 2] = 7u | (1u << 30);  // 5-bit fields 1 and 7 (the latter across words 3 and 4)
  w[r2 + 3] = 5u;
  w[r2 + 69] = 32767u;
  w[r2 + 109] = 65535u;
  w[r2 + 110] = 3u | (65535u << 16);
  return w;
}

TEST_F(Luminometer, TracksAndLayoutOne) {
  for (int k = 1; k <= 3; ++k) siw(k, 0, 1.0f, 0.1f);
  gnrl(4, qgsl(1, 8));
  int n = -1;
  QGSWNG(n);
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(printed("QG Version = 420, N(SIW) =   3"));
  QGSWNT(n);
  EXPECT_EQ(n, 2);
  std::array<float, 4> t{};
  QGSWTC(1, t.data());
  EXPECT_EQ(SWQGPM.I(1), 8);
  EXPECT_EQ(SWQGPM.I(10), 0);
  EXPECT_EQ(SWQGPM.I(27), 112);
  EXPECT_EQ(SWQGPM.I(42), 112);
  EXPECT_EQ(SWQGPM.I(50), 60);
  EXPECT_FLOAT_EQ(t[0], 2.0f);
  EXPECT_FLOAT_EQ(t[1], 1.0f);
  EXPECT_FLOAT_EQ(t[2], 240.0f);
  EXPECT_FLOAT_EQ(t[3], 2.0f * fortran::pi<float>);
  QGSWTC(2, t.data());
  EXPECT_FLOAT_EQ(t[1], 2.0f);
  EXPECT_NEAR(t[2], 1023 * 240.0f / 2047, 1e-4);
  EXPECT_FLOAT_EQ(t[3], 0.0f);
  for (int bad : {0, 3}) {
    t.fill(9.0f);
    out.clear();
    QGSWTC(bad, t.data());
    EXPECT_TRUE(printed((bad ? "           3" : "           0") + std::string(" is a bad cluster number ( 2 available)")));
    EXPECT_FLOAT_EQ(t[0], 0.0f);
  }
  // Layout 1 full record: the 16-bit halves of word 2.
  siw(1, (3u << 1) | (2u << 4), 10.0f, 0.1f);
  QGSWGC(1, v.data());
  EXPECT_FLOAT_EQ(V(7), 22.0f);
  EXPECT_FLOAT_EQ(V(10), 0.0f);
  EXPECT_FLOAT_EQ(V(120), 0.0f);
}

TEST_F(Luminometer, ClustersFullAndShortRecords) {
  siw(1, (3u << 1) | (2u << 4), 10.0f, 0.1f);
  siw(2, 1u | (2u << 1) | (1u << 4), 20.0f, 3.0f);
  siw(3, 1u | (4u << 1) | (2u << 4), 30.0f, 0.2f);
  gnrl(4, qgsl(2, 9));
  QGSWGC(1, v.data());
  EXPECT_EQ(SWQGPM.I(1), 9);
  EXPECT_EQ(SWQGPM.I(58), 1);
  EXPECT_TRUE(printed("QG Version = 420, N(SIW) =   3"));
  EXPECT_FALSE(printed("Backlink"));
  EXPECT_FLOAT_EQ(V(1), 1.0f);
  EXPECT_FLOAT_EQ(V(11), 10.0f);
  EXPECT_FLOAT_EQ(V(3), 7.0f);
  EXPECT_FLOAT_EQ(V(4), 0.25f);
  EXPECT_FLOAT_EQ(V(32), 0.75f);
  EXPECT_FLOAT_EQ(V(5), 0.1f);
  EXPECT_FLOAT_EQ(V(8), 1.5f);
  EXPECT_FLOAT_EQ(V(25), 3.0f);
  EXPECT_FLOAT_EQ(V(13), 100.0f);
  EXPECT_FLOAT_EQ(V(20), 5.0f);
  EXPECT_FLOAT_EQ(V(109), 2.0f);
  EXPECT_FLOAT_EQ(V(7), 22.0f);
  EXPECT_FLOAT_EQ(V(10), 0.0f);
  EXPECT_FLOAT_EQ(V(120), 5.0f);
  EXPECT_FLOAT_EQ(V(124), 2.0f);
  EXPECT_NEAR(V(123), 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(V(33), 8.0f);
  EXPECT_FLOAT_EQ(V(34), 1.0f);
  EXPECT_FLOAT_EQ(V(39), 22.0f);
  EXPECT_FLOAT_EQ(V(52), 119.0f);
  EXPECT_FLOAT_EQ(V(53), -1.0f);
  EXPECT_FLOAT_EQ(V(112), 120.0f);
  EXPECT_FLOAT_EQ(V(110), 2.0f);
  EXPECT_FLOAT_EQ(V(2), 500.0f);
  EXPECT_FLOAT_EQ(V(86), -3.0f);
  EXPECT_FLOAT_EQ(V(28), -0.5f);

  QGSWGC(2, v.data());
  EXPECT_FLOAT_EQ(V(1), 2.0f);
  EXPECT_FLOAT_EQ(V(5), fortran::pi<float> - 3.0f);
  EXPECT_FLOAT_EQ(V(116), 4095.0f);
  EXPECT_FLOAT_EQ(V(28), 0.5f);
  EXPECT_FLOAT_EQ(V(115), 75000.0f);
  EXPECT_FLOAT_EQ(V(27), -150.0f);
  EXPECT_FLOAT_EQ(V(7), 0.0f);

  // Record 2 belongs to block 1: each mismatch is reported, unpacking goes on.
  out.clear();
  QGSWGC(3, v.data());
  EXPECT_TRUE(printed("Backlink (  1) of QGSL block  2 .NE.   3"));
  EXPECT_TRUE(printed("Source word (52010646) is not for end 2"));
  EXPECT_TRUE(printed("Source word (52010646) with bad PID (should be 4)"));
  EXPECT_FLOAT_EQ(V(13), 100.0f);
  EXPECT_FLOAT_EQ(V(2), 500.0f);

  out.clear();
  QGSWGC(4, v.data());
  EXPECT_TRUE(printed("           4 is a bad cluster number ( 3 available)"));
  EXPECT_FLOAT_EQ(V(1), 0.0f);
}

TEST_F(Luminometer, MissingBanks) {
  siw(1, (3u << 1) | (2u << 4), 10.0f, 0.1f);
  std::array<float, 4> t{};
  int n = -1;
  QGSWNT(n);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(printed("GNRL bank doesn't exist; can't get QGSL bank"));
  out.clear();
  QGSWGC(1, v.data());
  EXPECT_TRUE(printed("GNRL bank doesn't exist; can't get QGSL bank"));
  EXPECT_TRUE(printed("QGSL bank doesn't exist; data partially unpacked"));
  EXPECT_FLOAT_EQ(V(11), 10.0f);
  EXPECT_FLOAT_EQ(V(13), 0.0f);

  gnrl(3, {});
  out.clear();
  QGSWTC(1, t.data());
  EXPECT_TRUE(printed("QGSL bank doesn't exist; can't get cluster"));
  QGSWNT(n);
  EXPECT_EQ(n, 0);
}

TEST_F(Luminometer, LayoutTableIsSetOnAChangeOfVersion) {
  QGSWIN(1);
  EXPECT_EQ(SWQGPM.I(1), 8);
  SWQGPM.I(1) = 77;  // the same version again leaves the table alone
  QGSWIN(1);
  EXPECT_EQ(SWQGPM.I(1), 77);
  QGSWIN(3);
  EXPECT_EQ(SWQGPM.I(1), 9);
  EXPECT_EQ(SWQGPM.I(10), 9);
  EXPECT_EQ(SWQGPM.I(57), 1);
  EXPECT_EQ(SWQGPM.I(60), 1);
  SWQGPM.I(1) = 77;
  QGSWIN(2);
  EXPECT_EQ(SWQGPM.I(1), 9);
}

TEST_F(Luminometer, TruncatedQgslBank) {
  // The header claims 15 tracks and 63 short records; the bank stops there.
  siw(1, 1u | (3u << 1) | (127u << 4), 10.0f, 0.1f);
  gnrl(4, {15u | (63u << 4) | (2u << 16)});
  int n = 0;
  QGSWNT(n);
  EXPECT_EQ(n, 15);
  std::array<float, 4> t{};
  QGSWTC(15, t.data());
  EXPECT_FLOAT_EQ(t[2], 0.0f);
  out.clear();
  QGSWGC(1, v.data());
  EXPECT_FLOAT_EQ(V(11), 10.0f);
  EXPECT_FLOAT_EQ(V(5), fortran::pi<float> - 0.1f);
  EXPECT_FLOAT_EQ(V(13), 0.0f);
  EXPECT_TRUE(printed("Backlink (  0) of QGSL block127 .NE.   1"));
}

TEST_F(Luminometer, OldDstsUseFdetBlocks) {
  new_event(406);
  fdet(1, 1 << 19 | (5 << 21), 2.0f, 1 | (2 << 5) | (31 << 25), 1023 | (32 << 10) | (32 << 16) | (512 << 22),
       (3 << 16) | 1024);
  fdet(2, 1 << 24, 1.575f, 17, 0, 0);  // just beyond 1.57: the backward side
  fdet(3, 0, 0.5f, 0, 0, 0);
  fdet(4, 1 << 24, 0.3f, 9, 0, 0);
  int n = 0;
  QGSWNG(n);
  EXPECT_EQ(n, 1);
  QGSWNT(n);
  EXPECT_EQ(n, 2);
  std::array<float, 4> t{};
  QGSWTC(2, t.data());
  EXPECT_FLOAT_EQ(t[0], 9.0f);
  EXPECT_FLOAT_EQ(t[1], 1.0f);
  EXPECT_FLOAT_EQ(t[2], 2.0f);
  QGSWTC(1, t.data());
  EXPECT_FLOAT_EQ(t[0], 17.0f);
  EXPECT_FLOAT_EQ(t[1], 2.0f);
  EXPECT_FLOAT_EQ(t[3], 0.5f);
  QGSWTC(3, t.data());
  EXPECT_FLOAT_EQ(t[0], 0.0f);
  QGSWGC(1, v.data());
  EXPECT_FLOAT_EQ(V(1), 2.0f);
  EXPECT_FLOAT_EQ(V(5), fortran::pi<float> - 2.0f);
  EXPECT_FLOAT_EQ(V(11), 45.0f);
  EXPECT_FLOAT_EQ(V(12), 2.0f);
  EXPECT_FLOAT_EQ(V(13), 3.0f);
  EXPECT_FLOAT_EQ(V(118), 993.0f);
  EXPECT_FLOAT_EQ(V(25), 5.0f);
  EXPECT_FLOAT_EQ(V(28), 2.5f);
  EXPECT_NEAR(V(29), 1023 * 22.0f / 1024, 1e-5);
  EXPECT_FLOAT_EQ(V(30), 0.0f);
  EXPECT_FLOAT_EQ(V(31), 0.5f);
  EXPECT_FLOAT_EQ(V(32), 0.5f);
  EXPECT_FLOAT_EQ(V(37), 1.0f);
  EXPECT_FLOAT_EQ(V(38), 2.0f);
  EXPECT_FLOAT_EQ(V(42), 31.0f);
  QGSWGC(2, v.data());
  EXPECT_FLOAT_EQ(V(1), 0.0f);
}

}  // namespace
