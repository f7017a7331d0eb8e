#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "dst/dst.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/sw.hpp"
#include "dst/tests/fixture.hpp"
#include "fortran/hollerith.hpp"
#include "testing/banks.hpp"

namespace {

using dsttest::Event;
using xtavo_test::book;

class Vertices : public Event {
 protected:
  int vertex(int k, int type, std::initializer_list<int> tracks) {
    int v = book(RCLINK.I(lk::kCX), k, "CXVX", 3, 10);
    IQ(v + 1) = type;
    IQ(v + 2) = static_cast<int>(tracks.size());
    int j = 3;
    for (int t : tracks) IQ(v + j++) = t;
    return v;
  }
  int I(const char* t, int n, int pos) {
    int v = -1, oki, okr;
    float r;
    QGFWRD(t, n, pos, v, oki, 0, r, okr);
    return v;
  }
  float R(const char* t, int n, int pos) {
    int v, oki, okr;
    float r = -1;
    QGFWRD(t, n, 0, v, oki, pos, r, okr);
    return r;
  }
};

TEST_F(Vertices, PrimarySecondaryAndAlternativeFits) {
  QGVRTX();
  EXPECT_TRUE(printed("No CX header bank found"));
  for (int n = 1; n <= 3; ++n) {
    std::array<int32_t, 21> iw{};
    std::array<float, 74> rw{};
    iw[QGCIPA.JCVPAT - 1] = 6;
    iw[QGCIPA.JCIVT1 - 1] = 9;
    int a, b;
    QGSBLK("CTRK", n, 21, iw.data(), a, 74, rw.data(), b);
  }
  RCLINK.I(lk::kCX) = book(RCLINK.I(lk::kCD), 7, "CX", 3, 0);
  vertex(1, 1, {1, 2});
  int f = book(LQ(RCLINK.I(lk::kCX) - 1), 1, "CXFT", 0, 13);
  Q(f + 1) = 0.1f;
  Q(f + 3) = 2.0f;
  Q(f + 13) = 0.5f;
  vertex(2, 200, {2});
  int s = book(LQ(RCLINK.I(lk::kCX) - 2), 3, "CXSV", 0, 12);
  Q(s + 12) = 1.25f;
  int a2 = book(LQ(RCLINK.I(lk::kCX) - 2), 2, "CXAF", 0, 43);
  Q(a2 + 12) = -1.0f;
  Q(a2 + 43) = 3.0f;
  vertex(3, 301, {5});
  book(LQ(RCLINK.I(lk::kCX) - 3), 2, "CXAF", 0, 43);
  book(LQ(RCLINK.I(lk::kCX) - 3), 3, "CXSV", 0, 12);
  QGVRTX();
  int n = 0;
  QGNBLK("VRTX", n);
  EXPECT_EQ(n, 1);
  QGNBLK("ATRK", n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(I("VRTX", 1, QGVIPA.JVTYPE), 200);
  EXPECT_EQ(I("VRTX", 1, QGVIPA.JVALGO), 1);
  EXPECT_EQ(I("VRTX", 1, QGVIPA.JVNCTR), 1);
  EXPECT_FLOAT_EQ(R("VRTX", 1, QGVRPA.JVMPPR), 1.25f);
  EXPECT_EQ(I("ATRK", 1, QGAIPA.JAIVT2), 1);
  EXPECT_FLOAT_EQ(R("ATRK", 1, QGARPA.JAPHI0), 2 * fortran::pi<float> - 1.0f);
  EXPECT_FLOAT_EQ(R("ATRK", 1, QGARPA.JAVZ), 3.0f);
  EXPECT_EQ(I("ATRK", 2, QGAIPA.JAICTR), 5);
  EXPECT_EQ(I("ATRK", 2, QGAIPA.JAIVT2), 0);
  EXPECT_EQ(I("CTRK", 1, QGCIPA.JCVPAT), 1);
  EXPECT_EQ(I("CTRK", 1, QGCIPA.JCIVT1), 0);
  EXPECT_EQ(I("CTRK", 2, QGCIPA.JCVPAT), 3);
  EXPECT_EQ(I("CTRK", 2, QGCIPA.JCIVT1), 1);
  EXPECT_EQ(I("CTRK", 3, QGCIPA.JCVPAT), 0);
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGVZ), 2.0f);
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGVW3D), 0.5f);
  EXPECT_EQ(I("GNRL", 1, QGGIPA.JGNVTX), 1);
  EXPECT_EQ(I("GNRL", 1, QGGIPA.JGNATR), 2);
  // Run again: the blocks are rebuilt, not appended.
  QGVRTX();
  QGNBLK("ATRK", n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(I("CTRK", 2, QGCIPA.JCVPAT), 3);
}

// VRTX blocks past the 30th still name themselves in IVT1 of their tracks
// but have no VPAT bit; the primary fit's error words go into GNRL.
TEST_F(Vertices, VertexBitsEndAtThirty) {
  std::array<int32_t, 21> iw{};
  std::array<float, 74> rw{};
  int a, b;
  QGSBLK("CTRK", 1, 21, iw.data(), a, 74, rw.data(), b);
  RCLINK.I(lk::kCX) = book(RCLINK.I(lk::kCD), 7, "CX", 33, 0);
  vertex(1, 1, {1});
  int f = book(LQ(RCLINK.I(lk::kCX) - 1), 1, "CXFT", 0, 13);
  for (int k = 1; k <= 13; ++k) Q(f + k) = static_cast<float>(k);
  for (int k = 2; k <= 32; ++k) {
    vertex(k, 100 + k, {1});
    book(LQ(RCLINK.I(lk::kCX) - k), 3, "CXSV", 0, 12);
  }
  QGVRTX();
  int n = 0;
  QGNBLK("VRTX", n);
  EXPECT_EQ(n, 31);
  EXPECT_EQ(I("VRTX", 31, QGVIPA.JVTYPE), 132);
  EXPECT_EQ(I("CTRK", 1, QGCIPA.JCIVT1), 31);
  EXPECT_EQ(static_cast<uint32_t>(I("CTRK", 1, QGCIPA.JCVPAT)), 0x7fffffffu);
  const int ve[6] = {QGGRPA.JGVE11, QGGRPA.JGVE21, QGGRPA.JGVE22, QGGRPA.JGVE31, QGGRPA.JGVE32, QGGRPA.JGVE33};
  for (int e = 0; e < 6; ++e) EXPECT_FLOAT_EQ(R("GNRL", 1, ve[e]), 4.0f + e);
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGVX), 1.0f);
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGVWXY), 11.0f);
  EXPECT_FLOAT_EQ(R("GNRL", 1, QGGRPA.JGVW3D), 13.0f);
}

// Every word of the VRTX and ATRK blocks from its word of the vertex
// finder's banks; the DTE words from the TECL words.
TEST_F(Vertices, BlockWordsFromTheFinderBanks) {
  RCLINK.I(lk::kCX) = book(RCLINK.I(lk::kCD), 7, "CX", 3, 0);
  vertex(1, 250, {});
  int s = book(LQ(RCLINK.I(lk::kCX) - 1), 3, "CXSV", 0, 12);
  for (int k = 1; k <= 12; ++k) Q(s + k) = 100.0f + k;
  int a = book(LQ(RCLINK.I(lk::kCX) - 1), 2, "CXAF", 0, 43);
  for (int k = 1; k <= 43; ++k) Q(a + k) = static_cast<float>(k);
  QGVRTX();
  const std::pair<int, int> vr[] = {{QGVRPA.JVCSRP, 1}, {QGVRPA.JVD0, 2},   {QGVRPA.JVFLEN, 3}, {QGVRPA.JVSD0, 4},
                                    {QGVRPA.JVCSVP, 5}, {QGVRPA.JVDXY, 6},  {QGVRPA.JVDZ, 7},   {QGVRPA.JVPSC2, 8},
                                    {QGVRPA.JVMEE, 9},  {QGVRPA.JVMPP, 10}, {QGVRPA.JVMPRP, 11}, {QGVRPA.JVMPPR, 12}};
  for (auto [pos, w] : vr) EXPECT_FLOAT_EQ(R("VRTX", 1, pos), 100.0f + w) << pos;
  EXPECT_EQ(I("VRTX", 1, QGVIPA.JVTYPE), 250);
  EXPECT_EQ(I("VRTX", 1, QGVIPA.JVNCTR), 0);
  const std::pair<int, int> ar[] = {
      {QGARPA.JAPX, 34},   {QGARPA.JAPY, 35},   {QGARPA.JAPZ, 36},   {QGARPA.JAQ, 40},    {QGARPA.JAKAPP, 11},
      {QGARPA.JAPHI0, 12}, {QGARPA.JAD0, 13},   {QGARPA.JATLAM, 14}, {QGARPA.JAZ0, 15},   {QGARPA.JACHIR, 31},
      {QGARPA.JACHIZ, 32}, {QGARPA.JAEM11, 16}, {QGARPA.JAEM21, 17}, {QGARPA.JAEM22, 18}, {QGARPA.JAEM31, 19},
      {QGARPA.JAEM32, 20}, {QGARPA.JAEM33, 21}, {QGARPA.JAEM44, 25}, {QGARPA.JAEM54, 29}, {QGARPA.JAEM55, 30},
      {QGARPA.JAVX, 41},   {QGARPA.JAVY, 42},   {QGARPA.JAVZ, 43}};
  for (auto [pos, w] : ar) EXPECT_FLOAT_EQ(R("ATRK", 1, pos), static_cast<float>(w)) << pos;
  EXPECT_EQ(I("ATRK", 1, QGAIPA.JAIVT1), 0);
  EXPECT_EQ(I("ATRK", 1, QGAIPA.JAIVT2), 1);
  EXPECT_EQ(I("ATRK", 1, QGAIPA.JAICTR), 0);

  CRO.I(cro::kExperiment) = 1008;
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kEC), -7, "TEWK", 1, 1, 2, 2, 0);
  IQ(LQ(RCLINK.I(lk::kEC) - 7) + 2) = 1;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 7), -1, "TECL", 0, 0, 7, 2, 0);
  for (int k = 1; k <= 7; ++k) IQ(LQ(LQ(RCLINK.I(lk::kEC) - 7) - 1) + k) = 10 * k;
  QGDTE();
  CRO.I(cro::kExperiment) = 0;
  EXPECT_EQ(RCLINK.I(lk::kTE), LQ(RCLINK.I(lk::kEC) - 7));
  const int dw[7] = {QGDIPA.JDITH, QGDIPA.JDIPH, QGDIPA.JDICAP, QGDIPA.JDIADC,
                     QGDIPA.JDITD0, QGDIPA.JDITDW, QGDIPA.JDNOTP};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(I("DTE ", 1, dw[k]), 10 * (k + 1)) << k;
}

TEST_F(Vertices, TileEndcapHits) {
  CRO.I(cro::kExperiment) = 8;
  QGDTE();
  EXPECT_TRUE(printed("No TE working bank found"));
  int lte = 0;
  {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kEC), -7, "TEWK", 3, 3, 2, 2, 0);
    lte = LQ(RCLINK.I(lk::kEC) - 7);
  }
  IQ(lte + 2) = 2;
  int32_t l = 0;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 7), -2, "TECL", 0, 0, 7, 2, 0);
  for (int k = 1; k <= 7; ++k) IQ(LQ(LQ(RCLINK.I(lk::kEC) - 7) - 2) + k) = 10 + k;
  out.clear();
  QGDTE();
  EXPECT_TRUE(printed("No TECL bank for cluster     1"));
  int n = 0;
  QGNBLK("DTE ", n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(I("DTE ", 2, QGDIPA.JDNOTP), 17);
  CRO.I(cro::kExperiment) = 7;
  new_event(420);
  QGDTE();
  QGNBLK("DTE", n);
  EXPECT_EQ(n, 0);
  CRO.I(cro::kExperiment) = 0;
}

}  // namespace

namespace {

// Counts far beyond their banks (corrupt words): only what the banks hold
// is read, and each routine ends at once.
TEST_F(Vertices, CountsBeyondTheBanks) {
  std::array<int32_t, 21> iw{};
  std::array<float, 74> rw{};
  int a, b;
  QGSBLK("CTRK", 1, 21, iw.data(), a, 74, rw.data(), b);
  RCLINK.I(lk::kCX) = book(RCLINK.I(lk::kCD), 7, "CX", 1, 0);
  int v = vertex(1, 200, {1});
  IQ(v + 2) = 2000000000;
  book(LQ(RCLINK.I(lk::kCX) - 1), 3, "CXSV", 0, 12);
  QGVRTX();
  EXPECT_EQ(I("VRTX", 1, QGVIPA.JVNCTR), 2000000000);
  EXPECT_EQ(I("CTRK", 1, QGCIPA.JCIVT1), 1);
  EXPECT_EQ(I("CTRK", 1, QGCIPA.JCVPAT), 2);

  CRO.I(cro::kExperiment) = 8;
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kEC), -7, "TEWK", 3, 3, 2, 2, 0);
  IQ(LQ(RCLINK.I(lk::kEC) - 7) + 2) = 2000000000;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 7), -1, "TECL", 0, 0, 7, 2, 0);
  out.clear();
  QGDTE();
  CRO.I(cro::kExperiment) = 0;
  int n = 0;
  QGNBLK("DTE ", n);
  EXPECT_EQ(n, 1);
  for (const char* t : {"No TECL bank for cluster     2", "No TECL bank for cluster     3",
                        "No TECL bank for cluster     4"})
    EXPECT_TRUE(printed(t)) << t;
  EXPECT_FALSE(printed("No TECL bank for cluster     5"));

  // Luminometer records shorter than the coded word: two held, a count of 2e9.
  MZBOOK(ixevent(), l, RCLINK.I(lk::kFO), -3, "SW", 1, 1, 0, 2, 0);
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kFO) - 3), -1, "SWCL", 0, 0, 2 + 2 * 40, 3, 0);
  int lc = LQ(LQ(RCLINK.I(lk::kFO) - 3) - 1);
  IQ(lc + 1) = 2000000000;
  IQ(lc + 2) = 40;
  Q(lc + 2 + 40 + 11) = 9.0f;
  Q(lc + 2 + 40 + 1) = 3.0e20f;  // no side number
  QGSIW();
  QGNBLK("SIW ", n);
  EXPECT_EQ(n, 2);
  EXPECT_FLOAT_EQ(R("SIW ", 2, QGSRPA.JSE), 9.0f);
}

// The SW bank is link 3 of the forward top bank FO; QGSIW finds it there
// (not through a stale /RCLINK/ word 43) and keeps it in word 43.
TEST_F(Vertices, LuminometerClusters) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kFO), -3, "SW", 1, 1, 0, 2, 0);
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kFO) - 3), -1, "SWCL", 0, 0, 2 + 3 * 120, 3, 0);
  RCLINK.I(lk::kSW) = 0;
  int lc = LQ(LQ(RCLINK.I(lk::kFO) - 3) - 1);
  IQ(lc + 1) = 3;
  IQ(lc + 2) = 120;
  struct Cluster {
    float side, kind, code;
    int32_t sour;
  };
  // Side 1 or 2 (bit 0), the kind's low 3 bits (1-3), the code's low 7 bits (4-10).
  const Cluster cl[3] = {{1.0f, 3.0f, 5.0f, 524288 | 3 << 1 | 5 << 4},
                         {2.2f, 12.4f, 127.4f, 524288 | 1 | 4 << 1 | 127 << 4},
                         {1.0f, 1.0f, 129.6f, 524288 | 1 << 1 | 2 << 4}};
  for (int j = 0; j < 3; ++j) {
    int r = lc + 2 + j * 120;
    Q(r + 1) = cl[j].side;
    Q(r + 3) = 10.0f + j;
    Q(r + 4) = 0.5f;
    Q(r + 5) = 0.05f;
    Q(r + 8) = 1.5f;
    Q(r + 11) = 40.0f + j;
    Q(r + 25) = cl[j].kind;
    Q(r + 32) = 0.75f;
    Q(r + 117) = cl[j].code;
  }
  QGSIW();
  EXPECT_EQ(RCLINK.I(lk::kSW), LQ(RCLINK.I(lk::kFO) - 3));
  EXPECT_EQ(SWLDAT.I(swl::kSwgc), lc);
  int n = 0;
  QGNBLK("SIW", n);
  ASSERT_EQ(n, 3);
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(I("SIW ", j + 1, QGSIPA.JSSOUR), cl[j].sour);
    EXPECT_FLOAT_EQ(R("SIW ", j + 1, QGSRPA.JSR), 10.0f + j);
    EXPECT_FLOAT_EQ(R("SIW ", j + 1, QGSRPA.JSDR), 0.5f);
    EXPECT_FLOAT_EQ(R("SIW ", j + 1, QGSRPA.JSPHI), 1.5f);
    EXPECT_FLOAT_EQ(R("SIW ", j + 1, QGSRPA.JSE), 40.0f + j);
    EXPECT_FLOAT_EQ(R("SIW ", j + 1, QGSRPA.JSLSHD), 0.75f);
  }
  EXPECT_FLOAT_EQ(R("SIW ", 1, QGSRPA.JSTHET), 0.05f);
  EXPECT_FLOAT_EQ(R("SIW ", 2, QGSRPA.JSTHET), fortran::pi<float> - 0.05f);
  // A code outside 1-127 cannot be unpacked from its 7 bits: said, still stored.
  EXPECT_EQ(lines(), (std::vector<std::string>{"CLUS(JGCODN) = 130-- won't be able to unpack!"}));

  // The trigger word of the raw data gives bit 20.
  int32_t lda = RCLINK.I(lk::kDA);
  if (lda <= 0) {
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA", 23, 23, 23, 2, 0);
    RCLINK.I(lk::kDA) = LQ(RCLINK.I(lk::kREV) - 3);
  }
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -15, "TRRA", 0, 0, 9, 2, 0);
  IQ(LQ(RCLINK.I(lk::kDA) - 15) + 9) = 16;
  QGSIW();
  EXPECT_EQ(I("SIW ", 1, QGSIPA.JSSOUR), cl[0].sour | 1 << 20);
  IQ(LQ(RCLINK.I(lk::kDA) - 15) + 9) = 15;
  QGSIW();
  EXPECT_EQ(I("SIW ", 1, QGSIPA.JSSOUR), cl[0].sour);
}

// Without the forward top bank there is no SW bank, whatever word 43 held.
TEST_F(Vertices, LuminometerWithoutForwardBank) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kFO), -3, "SW", 1, 1, 0, 2, 0);
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kFO) - 3), -1, "SWCL", 0, 0, 2 + 120, 3, 0);
  int lc = LQ(LQ(RCLINK.I(lk::kFO) - 3) - 1);
  IQ(lc + 1) = 1;
  IQ(lc + 2) = 120;
  Q(lc + 2 + 117) = 5.0f;
  RCLINK.I(lk::kSW) = LQ(RCLINK.I(lk::kFO) - 3);
  RCLINK.I(lk::kFO) = 0;
  QGSIW();
  int n = -1;
  QGNBLK("SIW", n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(RCLINK.I(lk::kSW), 0);
}

}  // namespace

namespace {

// The luminometer's DST bank QGSL under the SW bank, with an empty cluster list.
class QgslBank : public Vertices {
 protected:
  void SetUp() override {
    Vertices::SetUp();
    book(RCLINK.I(lk::kFO), 3, "SW", 2, 0);
    int lc = book(LQ(RCLINK.I(lk::kFO) - 3), 1, "SWCL", 0, 2);
    IQ(lc + 2) = 120;
    int lq = book(LQ(RCLINK.I(lk::kFO) - 3), 2, "QGSL", 0, 5);
    IQ(lq + 1) = 77;
    SWLDAT.I(swl::kQgsl) = lq;
  }
  void TearDown() override {
    SWLDAT.I(swl::kQgsl) = 0;
    Vertices::TearDown();
  }
  int sw() { return LQ(RCLINK.I(lk::kFO) - 3); }
  int gnrl() { return LQ(RCLINK.I(lk::kQG) - 1); }
  void store_gnrl() {
    std::array<int32_t, 60> iw{};
    std::array<float, 60> rw{};
    iw[0] = 4242;
    int a, b;
    QGSBLK("GNRL", 1, 60, iw.data(), a, 60, rw.data(), b);
  }
};

TEST_F(QgslBank, QgslMovesUnderGnrl) {
  store_gnrl();
  ASSERT_EQ(IQ(gnrl() - 3), 0);
  QGSIW();
  EXPECT_TRUE(printed("QGSIW -   1- I"));
  EXPECT_TRUE(printed("Expanding links in GNRL block"));
  EXPECT_EQ(IQ(gnrl() - 3), 4);
  EXPECT_EQ(IQ(gnrl() - 2), 4);  // structural, so QGSL goes out with GNRL
  EXPECT_EQ(IQ(gnrl() + 2), 4242);  // the GNRL words kept
  int lq = LQ(gnrl() - 4);
  ASSERT_GT(lq, 0);
  EXPECT_EQ(IQ(lq - 4), fortran::hollerith("QGSL"));
  EXPECT_EQ(IQ(lq + 1), 77);
  EXPECT_EQ(lq, SWLDAT.I(swl::kQgsl));
  EXPECT_EQ(LQ(lq + 1), gnrl());  // its up link
  EXPECT_EQ(LQ(sw() - 2), 0);     // gone from under SW
}

// Run again on the same event: QGSL stays the one bank under GNRL.
TEST_F(QgslBank, SecondRunKeepsOneQgsl) {
  store_gnrl();
  QGSIW();
  QGSIW();
  int lq = LQ(gnrl() - 4);
  ASSERT_GT(lq, 0);
  EXPECT_EQ(lq, SWLDAT.I(swl::kQgsl));
  EXPECT_EQ(LQ(lq), 0);
  EXPECT_EQ(IQ(lq + 1), 77);
  EXPECT_EQ(LQ(lq + 1), gnrl());
}

TEST_F(QgslBank, GnrlWithLinksEnoughIsNotExpanded) {
  store_gnrl();
  MZPUSH(GCBANK.I(gcbank::IXSTOR), LQ(RCLINK.I(lk::kQG) - 1), 5, 0, " ");
  QGSIW();
  EXPECT_FALSE(printed("Expanding links"));
  EXPECT_EQ(IQ(gnrl() - 3), 5);
  EXPECT_EQ(LQ(gnrl() - 4), SWLDAT.I(swl::kQgsl));
}

TEST_F(QgslBank, NoGnrlBank) {
  QGSIW();
  EXPECT_TRUE(printed("QGSIW -   2- E"));
  EXPECT_TRUE(printed("GNRL bank doesn't exist; can't add QGSL bank"));
  EXPECT_EQ(LQ(sw() - 2), SWLDAT.I(swl::kQgsl));  // left where it was
}

}  // namespace

