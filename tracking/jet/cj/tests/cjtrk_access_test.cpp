// CJ track banks, the access routines and the steering of one event, on
// result trees built in the test.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "testing/golden.hpp"
#include "fortran/intrinsics.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

using jc::link;

class CjTrk : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    for (int k = 1; k <= 48; ++k) CJCNTL.I(k) = 0;
    CJCNTL.I(cjcntl::kDrop) = 1;
    for (int k = 1; k <= 133; ++k) CJSECT.I(k) = 0;
    CJSECT.I(1) = 24;
    for (int s = 1; s <= 24; ++s) {
      const double phi = (2 * s - 1) * fortran::pi<double> / 24;
      CJSECT.R(18 + 2 * (s - 1)) = static_cast<float>(std::sin(phi));
      CJSECT.R(66 + 2 * (s - 1)) = static_cast<float>(std::cos(phi));
    }
    CJSECT.R(123) = CJSECT.R(124) = 5.0f;
    CJCONS.R(5) = 4.8f;
    CJCONS.R(jccard::kResDrift) = 0.02f;
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    CJACTP.I(1) = 0;
    int32_t cd = link(rev(), 4);
    if (cd <= 0) cd = book_words("CD  ", rev(), 4, std::vector<int32_t>(11, 0), 9);
    RCLINK.I(lk::kCD) = cd;
    digits_top = book_digit_tree();
    // The job statistics bank.
    RCLINK.I(97) = book_words("CJS ", cd, 9, std::vector<int32_t>(200, 0));
  }
  void TearDown() override {
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    JcTest::TearDown();
  }

  // The tree of the event, with its link area declared.
  void begin() {
    int ierr = -1;
    CJPBGN(ierr);
    ASSERT_EQ(ierr, 0) << out;
    MZLINT(ixstor(), "CJLTRK", CJLTRK.I(1), CJLTRK.I(3), CJLTRK.I(14));
  }

  // A track with the given hit codes and helix, stored as the final fit does.
  int store_track(const std::vector<int32_t>& codes, const float helix[5], int nte = 50) {
    int itrk = 0, ierr = -1;
    CJBKTK(1, static_cast<int>(codes.size()), itrk, ierr);
    EXPECT_EQ(ierr, 0);
    const int tk = CJLTRK.I(3);
    Q(tk + 1) = 10.0f;
    Q(tk + 6) = static_cast<float>(codes.size());
    for (int k = 0; k < 5; ++k) Q(tk + 11 + k) = helix[k];
    for (int k = 0; k < 15; ++k) Q(tk + 16 + k) = 0.01f * (k + 1);
    CJTKMO(tk);
    for (size_t k = 0; k < codes.size(); ++k) {
      IQ(CJLTRK.I(4) + 1 + static_cast<int>(k)) = codes[k];
      Q(CJLTRK.I(8) + 1 + static_cast<int>(k)) = 0.001f * (k + 1);
      Q(CJLTRK.I(9) + 1 + static_cast<int>(k)) = -0.1f * (k + 1);
    }
    for (int w = 3; w <= 18; ++w) Q(CJLTRK.I(5) + w) = static_cast<float>(itrk * 100 + w);
    if (nte < 50) {
      int32_t te = CJLTRK.I(5);
      MZPUSH(ixstor(), te, 0, nte - 50, "I");
    }
    return itrk;
  }

  // The sector hit banks of sector s: points (x, 2x, 3x) for x = 1..n, point
  // `unassigned` at -1e35; hit codes 0 for the points listed in free.
  void sector_hits(int s, int n, int unassigned, const std::vector<int>& free) {
    const int ht = link(RCLINK.I(lk::kCJ), 2);
    const int hs = book_words("CJHS", ht, s, {n}, 6);
    std::vector<int32_t> x, y, z, f, c;
    for (int i = 1; i <= n; ++i) {
      const bool un = i == unassigned;
      x.push_back(fortran::as_int(un ? -1.0e35f : static_cast<float>(i)));
      y.push_back(fortran::as_int(2.0f * i));
      z.push_back(fortran::as_int(3.0f * i));
      f.push_back(fortran::as_int(0.1f + static_cast<float>((2 * s - 1) * fortran::pi<double> / 24)));
      c.push_back(std::find(free.begin(), free.end(), i) == free.end() ? 10000 * s + i : 0);
    }
    book_words("CJHX", hs, 1, x, 0, {.iod = 3});
    book_words("CJHY", link(ht, s), 2, y, 0, {.iod = 3});
    book_words("CJHZ", link(ht, s), 3, z, 0, {.iod = 3});
    book_words("CJHF", link(ht, s), 4, f, 0, {.iod = 3});
    book_words("CJHC", link(ht, s), 5, c);
  }

  // The digit bank of sector s with items wire, time, z, charge, flags.
  void sector_digits(int s, const std::vector<int32_t>& wire, const std::vector<int32_t>& flags,
                     const std::vector<int32_t>& charge) {
    const int n = static_cast<int>(wire.size());
    const int ds = book_words("CJDS", digits_top, s, {n}, 8);
    book_words("CJDN", ds, 3, wire);
    book_words("CJDT", link(digits_top, s), 4, std::vector<int32_t>(n, 1000));
    book_words("CJDZ", link(digits_top, s), 5, std::vector<int32_t>(n, 500));
    book_words("CJDQ", link(digits_top, s), 6, charge);
    book_words("CJDF", link(digits_top, s), 7, flags);
  }

  int digits_top = 0;
};

const float kHelix[5] = {0.002f, 0.5f, -0.3f, 0.25f, 4.0f};

TEST_F(CjTrk, TrackBanksNumberedInOrderAndTheTopGrowsAtTheFiftiethTrack) {
  begin();
  const int t1 = store_track({10001, -10002, 10003}, kHelix);
  const int t2 = store_track({20001, 20002}, kHelix);
  EXPECT_EQ(t1, 1);
  EXPECT_EQ(t2, 2);
  const int tm = link(RCLINK.I(lk::kCJ), 4);
  EXPECT_EQ(IQ(tm + 1), 2);
  EXPECT_EQ(IQ(tm + 2), 40);
  EXPECT_EQ(IQ(tm + 3), 50);
  // The family of track 1: names, links and lengths.
  const int tk = link(tm, 1);
  struct B {
    int l;
    const char* name;
    int nl, nd;
  } banks[] = {
      {tk, "CJTK", 6, 40},
      {link(tk, 1), "CJTP", 0, 3},
      {link(tk, 2), "CJTE", 0, 50},
      {link(tk, 3), "CJTF", 2, 3},
      {link(link(tk, 3), 1), "CJT1", 4, 40},
      {link(link(link(tk, 3), 1), 1), "CJTR", 0, 3},
      {link(link(link(tk, 3), 1), 2), "CJTZ", 0, 3},
      {link(link(link(tk, 3), 1), 3), "CJWR", 0, 3},
      {link(link(link(tk, 3), 1), 4), "CJWZ", 0, 3},
      {link(tk, 4), "CJTL", 0, 2},
      {link(tk, 5), "CJTX", 3, 3},
  };
  for (const B& b : banks) {
    SCOPED_TRACE(b.name);
    ASSERT_GT(b.l, 0);
    EXPECT_EQ(name(b.l), b.name);
    EXPECT_EQ(jc::nl(b.l), b.nl);
    EXPECT_EQ(jc::nd(b.l), b.nd);
    EXPECT_EQ(IQ(b.l - 5), 1);
  }
  EXPECT_EQ(IQ(link(tk, 3) + 1), 1);
  EXPECT_EQ(IQ(link(tk, 4) + 1), 1);
  EXPECT_EQ(link(tk, 6), 0);

  for (int t = 3; t <= 49; ++t) store_track({10001}, kHelix);
  EXPECT_EQ(jc::ns(link(RCLINK.I(lk::kCJ), 4)), 50);
  EXPECT_EQ(store_track({10001}, kHelix), 50);
  const int tm2 = link(RCLINK.I(lk::kCJ), 4);
  EXPECT_EQ(jc::ns(tm2), 60);
  EXPECT_EQ(jc::nd(tm2), 60);
  for (int t = 1; t <= 50; ++t) ASSERT_EQ(IQ(link(tm2, t) - 5), t) << t;

  // Without the track top: code 5 and its text, nothing booked.
  int32_t l = link(RCLINK.I(lk::kCJ), 4);
  MZDROP(ixstor(), l, " ");
  int itrk = 0, ierr = 0;
  CJBKTK(1, 3, itrk, ierr);
  EXPECT_EQ(ierr, 5);
  EXPECT_EQ(RCREP.substr(0, 37), " Top link to CJ tracks does not exist");
}

TEST_F(CjTrk, MomentumWordsFromTheHelix) {
  begin();
  struct Case {
    float kappa, b;
    float charge;
  } cases[] = {{0.002f, 4.8f, -1}, {-0.002f, 4.8f, 1}, {0.002f, -4.8f, 1}, {0.0f, 4.8f, 10}, {0.002f, 0.0f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kappa);
    CJCONS.R(5) = c.b;
    const float h[5] = {c.kappa, 2.0f, 0.1f, -0.5f, 3.0f};
    const int t = store_track({10001, 10002}, h);
    const int tk = link(link(RCLINK.I(lk::kCJ), 4), t);
    // pt = 0.3 B R with R = 1/(2 |kappa|), B in tesla and R in metres.
    const double pt = c.kappa == 0 ? 0 : 0.29979 * std::fabs(c.b) / 10 * (0.5 / std::fabs(c.kappa)) / 100;
    EXPECT_NEAR(Q(tk + 39), pt, 1e-6);
    EXPECT_NEAR(Q(tk + 34), pt * std::cos(2.0), 1e-6);
    EXPECT_NEAR(Q(tk + 35), pt * std::sin(2.0), 1e-6);
    EXPECT_NEAR(Q(tk + 36), -0.5 * pt, 1e-6);
    EXPECT_NEAR(Q(tk + 38), pt * std::sqrt(1.25), 1e-6);
    EXPECT_EQ(Q(tk + 37), 0);
    EXPECT_EQ(Q(tk + 40), c.charge);
  }
}

TEST_F(CjTrk, TrackAccessRoutinesAndTheirFailures) {
  begin();
  float par[5] = {9, 9, 9, 9, 9}, cov[15];
  int ierr = -1;
  // No tracks: success, nothing written.
  CJFPTP(1, par, cov, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(par[0], 9);
  std::vector<int32_t> codes12;
  for (int i = 1; i <= 12; ++i) codes12.push_back((i % 2 ? 1 : -1) * (10000 * 3 + i));
  store_track(codes12, kHelix);
  store_track({20001, 0, 20003}, kHelix, 40);

  CJFPTP(1, par, cov, ierr);
  EXPECT_EQ(ierr, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(par[k], kHelix[k]);
  EXPECT_FLOAT_EQ(cov[14], 0.15f);
  for (int t : {0, 3}) {
    out.clear();
    CJFPTP(t, par, cov, ierr);
    EXPECT_EQ(ierr, 2);
    EXPECT_TRUE(printed("Could not access track parameter bank")) << out;
  }

  int32_t codes[20];
  int n = -1;
  CJHITL(1, 5, n, codes);
  ASSERT_EQ(n, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(codes[k], codes12[k]);
  out.clear();
  CJHITL(7, 5, n, codes);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(printed(" Track asked is out of range")) << out;

  float rr[20], zr[20];
  CJGETR(1, 20, n, rr, zr, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 12);
  EXPECT_FLOAT_EQ(rr[11], 0.012f);
  EXPECT_FLOAT_EQ(zr[2], -0.3f);
  CJGETR(9, 20, n, rr, zr, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 0);

  // Stored ends of track 1: words 3-10 and 11-18.
  float p[3], d[3], a, b, v1[3] = {5, 5, 5}, v2[3] = {5, 5, 5};
  CJGTEP(1, 1, p, d, a, b, v1, v2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(p[0], 103);
  EXPECT_EQ(d[2], 108);
  EXPECT_EQ(a, 109);
  EXPECT_EQ(b, 110);
  EXPECT_EQ(v1[0], 0);
  EXPECT_EQ(v2[2], 0);
  CJGTEP(1, 2, p, d, a, b, v1, v2, ierr);
  EXPECT_EQ(p[0], 111);
  EXPECT_EQ(b, 118);
  out.clear();
  CJGTEP(1, 3, p, d, a, b, v1, v2, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_TRUE(printed(" could not access end point bank"));

  // End points: an unset one, a failed search and a track without the words.
  float dp, s;
  int icode;
  CJEPGT(1, p, dp, s, icode, ierr);
  EXPECT_EQ(ierr, 0);
  const int te = link(link(link(RCLINK.I(lk::kCJ), 4), 1), 2);
  Q(te + 41) = -3;
  CJEPGT(1, p, dp, s, icode, ierr);
  EXPECT_EQ(ierr, -3);
  EXPECT_EQ(icode, 0);
  EXPECT_EQ(p[0], 0);
  Q(te + 41) = 0;
  Q(te + 42) = -30007;
  Q(te + 43) = 12.5f;
  Q(te + 46) = 0.4f;
  Q(te + 47) = 88;
  CJEPGT(1, p, dp, s, icode, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(icode, -30007);
  EXPECT_EQ(p[0], 12.5f);
  EXPECT_EQ(dp, 0.4f);
  EXPECT_EQ(s, 88);
  out.clear();
  CJEPGT(0, p, dp, s, icode, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_TRUE(printed(" invalid track number"));
  out.clear();
  CJEPGT(2, p, dp, s, icode, ierr);
  EXPECT_EQ(ierr, 3);
  EXPECT_TRUE(printed(" no end point information stored in bank"));

  // Without CD.
  RCLINK.I(lk::kCD) = 0;
  out.clear();
  CJFPTP(1, par, cov, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("Could not access Top CD result bank"));
  CJHITL(1, 5, n, codes);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(printed(" Track pointer list does not exist"));
  CJGETR(1, 5, n, rr, zr, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed(" cannot access CJ track bank"));
}

TEST_F(CjTrk, PointsErrorsAndUnassignedPoints) {
  begin();
  sector_hits(3, 12, 4, {2, 5, 9});
  // Wires 10, 160, a killed wire, shared with bit 3, bit 3 alone, bit 1, plain.
  sector_digits(3, {10, 160, 20, 30, 31, 32, 33, 34, 35, 36, 37, 38},
                {0, 0, 0, (1 << 20) | (1 << 2), 1 << 2, 1, 0, 0, 0, 0, 0, 0},
                {100, 100, 100, 100, 100, 100, 5000, 10, 100, 100, 100, 100});
  CJCONS.R(369 + 20 + 160 * 3) = 1.0f;
  CJCONS.R(369 + 37 + 160 * 3) = -1.0f;

  float xyz[3];
  int iok = -1;
  CJFAHI(3, 7, 1, xyz, 2, iok);
  EXPECT_EQ(iok, 1);
  EXPECT_EQ(xyz[0], 7);
  EXPECT_EQ(xyz[2], 21);
  out.clear();
  CJFAHI(3, 4, 1, xyz, 2, iok);
  EXPECT_EQ(iok, 0);
  EXPECT_TRUE(printed(" point is not assigned"));
  out.clear();
  CJFAHI(5, 1, 1, xyz, 2, iok);
  EXPECT_EQ(iok, 0);
  EXPECT_TRUE(printed("Bank link for point does not exist"));

  // Error matrices: the drift error along the sector's normal; the factors
  // of the flags and charges relative to the plain point 1.
  float e[13][9];
  for (int i = 1; i <= 12; ++i) {
    CJFAEM(3, i, 0, 0, e[i], iok);
    EXPECT_EQ(iok, 1) << i;
  }
  const float c = CJSECT.R(66 + 4), s = CJSECT.R(18 + 4);
  ASSERT_GT(e[1][0], 0);
  const float sig2 = e[1][0] / (s * s);
  EXPECT_NEAR(e[1][4], c * c * sig2, 1e-6 * sig2);
  EXPECT_NEAR(e[1][1], -c * s * sig2, 1e-6 * sig2);
  EXPECT_EQ(e[1][1], e[1][3]);
  EXPECT_EQ(e[1][2], 0);
  struct F {
    int pt;
    float factor;
  } factors[] = {{4, 2.25f}, {5, 1.28f}, {6, 10.0f}, {7, 10.0f}, {8, 2.0f}, {11, 1.0f}, {12, 1.0f}};
  for (const F& f : factors) {
    SCOPED_TRACE(f.pt);
    EXPECT_NEAR(std::sqrt(e[f.pt][0] / e[1][0]), f.factor, 1e-4);
  }
  // The charge limits and flag bit 2 at their edges, on the plain point 11.
  struct Edge {
    int q, f;
    float factor;
  } edges[] = {{3200, 0, 1.0f}, {3201, 0, 10.0f}, {20, 0, 1.0f}, {19, 0, 2.0f}, {100, 2, 10.0f}};
  for (const Edge& g : edges) {
    CJFDBP(3);
    IQ(CJLBKS.I(11) + 11) = g.q;
    IQ(CJLBKS.I(12) + 11) = g.f;
    float ee[9];
    CJFAEM(3, 11, 0, 0, ee, iok);
    EXPECT_NEAR(std::sqrt(ee[0] / e[1][0]), g.factor, 1e-4) << g.q << " " << g.f;
  }
  CJFDBP(3);
  IQ(CJLBKS.I(11) + 11) = 100;
  IQ(CJLBKS.I(12) + 11) = 0;
  // Wire 160 and a killed wire: zero matrices, IOK 1; the message for the first.
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(e[2][k], 0);
    EXPECT_EQ(e[3][k], 0);
  }
  EXPECT_TRUE(printed("wire  160 out of range in sector  3 hit #    2")) << out;

  // A list with a code 0 among valid ones: the others returned, IOK 0.
  const int32_t list[3] = {30007, 0, -30010};
  float pts[9] = {}, errs[27] = {};
  CJGETH(3, list, 2, pts, errs, iok);
  EXPECT_EQ(iok, 0);
  EXPECT_EQ(pts[0], 7);
  EXPECT_EQ(pts[7], 20);
  EXPECT_EQ(errs[18], e[10][0]);

  // Unassigned points: from CJMI while the working banks exist (CJDROP 0),
  // from the hit codes after dropping.
  const int mm = link(link(RCLINK.I(lk::kCJ), 3), 3);
  book_words("CJMI", mm, 3, {2, 5, 9});
  int32_t miss[10];
  int n = -1;
  CJFMIS(3, 10, miss, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(miss[1], 9);
  out.clear();
  CJFMIS(3, 1, miss, n);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(printed("Array dimension insufficient"));
  CJPEND();  // CJDROP 1: the working banks go
  EXPECT_EQ(link(RCLINK.I(lk::kCJ), 3), 0);
  CJFMIS(3, 10, miss, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(miss[0], 2);
  EXPECT_EQ(miss[1], 5);
  EXPECT_EQ(miss[2], 9);
  CJFMIS(3, 2, miss, n);
  EXPECT_EQ(n, 0);
  CJFMIS(4, 10, miss, n);
  EXPECT_TRUE(printed("Final Hit bank not present"));
}

// The tree of an event: its banks' shapes; the event statistics in their
// words, added into the job's; the working banks dropped, the rest kept.
TEST_F(CjTrk, TreeStatisticsAndDropping) {
  begin();
  const int cj = RCLINK.I(lk::kCJ);
  ASSERT_GT(cj, 0);
  struct Shape {
    int sup_link, j, nl, nd;
  } shapes[] = {{0, 1, 0, 200}, {0, 2, 24, 25}, {0, 3, 3, 2}, {0, 4, 50, 50}, {0, 5, 24, 49},
                {0, 6, 2, 2},   {3, 1, 24, 3},  {3, 2, 24, 3}, {3, 3, 24, 2}};
  for (const Shape& b : shapes) {
    const int sup = b.sup_link ? link(cj, b.sup_link) : cj;
    const int l = link(sup, b.j);
    ASSERT_GT(l, 0) << b.sup_link << " " << b.j;
    EXPECT_EQ(IQ(l - 3), b.nl) << b.sup_link << " " << b.j;
    EXPECT_EQ(IQ(l - 2), b.nl) << b.sup_link << " " << b.j;
    EXPECT_EQ(IQ(l - 1), b.nd) << b.sup_link << " " << b.j;
  }
  // Counts of sectors 2 and 24 in the banks the statistics read.
  const int sm = link(cj, 3), ht = link(cj, 2), tm = link(cj, 4);
  book_words("CJS1", link(sm, 1), 2, {3});
  book_words("CJS2", link(sm, 2), 24, {4});
  book_words("CJMI", link(sm, 3), 2, {6, 1, 2});
  IQ(ht + 2) = 11, IQ(ht + 24) = 12, IQ(ht + 25) = 23;
  IQ(link(sm, 3) + 2) = 6;
  IQ(tm + 1) = 2;
  const int js = RCLINK.I(97);
  Q(js + 1) = 4.0f, Q(js + 6) = 1.0f;
  CJPEND();
  const int st = link(RCLINK.I(lk::kCJ), 1);
  ASSERT_GT(st, 0);
  std::vector<float> want(200, 0.0f);
  want[0] = 1, want[1] = 2, want[5] = 3, want[4 + 24 + 24 - 1] = 4;
  want[4 + 48] = 23, want[5 + 48] = 6;
  want[5 + 48 + 2] = 11, want[5 + 48 + 24] = 12;
  want[5 + 72 + 2] = 6;
  for (int k = 1; k <= 200; ++k) EXPECT_EQ(Q(st + k), want[static_cast<size_t>(k - 1)]) << "CJST word " << k;
  EXPECT_EQ(Q(js + 1), 5.0f);
  EXPECT_EQ(Q(js + 6), 4.0f);
  EXPECT_EQ(Q(js + 6 + 48 + 24), 12.0f);
  for (int j : {3, 5, 6}) EXPECT_EQ(link(RCLINK.I(lk::kCJ), j), 0) << j;
  for (int j : {1, 2, 4}) EXPECT_GT(link(RCLINK.I(lk::kCJ), j), 0) << j;
  EXPECT_EQ(CJLBKS.I(1), 0);
}

// The debug flag is set for events counted from CJDEBUG(1) to CJDEBUG(2).
TEST_F(CjTrk, DebugWindowBothEndsInclusive) {
  CJCNTL.I(cjcntl::kDebugFirst) = 5, CJCNTL.I(cjcntl::kDebugLast) = 7;
  for (const int ev : {4, 5, 7, 8}) {
    CRO.I(cro::kEventsRead) = ev;
    int ierr = -1;
    CJPBGN(ierr);
    EXPECT_EQ(CJCNTL.I(cjcntl::kEventDebug), ev == 5 || ev == 7 ? 1 : 0) << ev;
    CJLBKS.I(1) = 0;
  }
}

// A list walking through two sectors and back, with an unassigned point, a
// point past the sector's banks, a wire out of range, a code 0 and a
// sector without hit banks: the points, errors and messages of the walk are
// those of CJFAHI and CJFAEM asked hit by hit.
TEST_F(CjTrk, AHitListGivesThePointsAndErrorsOfItsHitsAskedOneByOne) {
  begin();
  sector_hits(3, 12, 4, {});
  sector_hits(5, 6, 0, {});
  sector_digits(3, {10, 160, 20, 30, 31, 32, 33, 34, 35, 36, 37, 38},
                {0, 0, 0, (1 << 20) | (1 << 2), 1 << 2, 1, 0, 0, 0, 0, 0, 0},
                {100, 100, 100, 100, 100, 100, 5000, 10, 100, 100, 100, 100});
  sector_digits(5, {40, 41, 42, 43, 44, 45}, {0, 0, 1 << 3, 0, 0, 0}, {100, 3300, 100, 100, 15, 100});
  CJCONS.R(369 + 20 + 160 * 3) = 1.0f;
  // Sector 5's points with resolutions of their own, but for the last two.
  const int sw = book_words("CJSW", link(RCLINK.I(lk::kCJ), 5), 5, {0}, 19);
  std::vector<int32_t> res;
  for (int i = 1; i <= 4; ++i) res.push_back(fortran::as_int(0.01f * static_cast<float>(i)));
  book_words("CJRF", sw, 16, res, 0, {.iod = 3});
  const std::vector<int32_t> list = {30007, 30001,  -30012, 50002, 30004, 30013, -50006, 0,
                                     30002, 70001, 50001,  30003, 50003, 30011, 50004,  30009};
  const int n = static_cast<int>(list.size());
  // The job's one warning of absent calibration words goes before.
  {
    float p[3];
    int ok = 0;
    CJFAHI(3, 1, 1, p, 2, ok);
  }
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    std::vector<float> want_p(3 * n, -7.0f), want_e(9 * n, -7.0f), got_p(3 * n, -7.0f), got_e(9 * n, -7.0f);
    int want_ok = 1;
    out.clear();
    for (int k = 0; k < n; ++k) {
      if (list[k] == 0) {
        want_ok = 0;
        continue;
      }
      const int a = std::abs(list[k]);
      int ok = 0;
      CJFAHI(a / 10000, a % 10000, list[k] < 0 ? -1 : 1, &want_p[3 * k], 2, ok);
      if (ok == 0) want_ok = 0;
      if (mode == 2) CJFAEM(a / 10000, a % 10000, 0, 0, &want_e[9 * k], ok);
    }
    const std::string want_out = out;
    out.clear();
    int iok = -1;
    CJGETH(n, list.data(), mode, got_p.data(), got_e.data(), iok);
    EXPECT_EQ(iok, want_ok);
    EXPECT_EQ(out, want_out);
    for (int k = 0; k < 3 * n; ++k) EXPECT_EQ(fortran::as_int(got_p[k]), fortran::as_int(want_p[k])) << k;
    for (int k = 0; k < 9 * n; ++k) EXPECT_EQ(fortran::as_int(got_e[k]), fortran::as_int(want_e[k])) << k;
  }
  EXPECT_NE(out.find(" point is not assigned"), std::string::npos);
  EXPECT_NE(out.find("Bank link for point does not exist"), std::string::npos);
  EXPECT_NE(out.find("wire  160 out of range in sector  3 hit #    2"), std::string::npos);
}

TEST_F(CjTrk, TheLinkAreaOfTheEventSurvivesTheHitAccess) {
  begin();
  sector_hits(3, 5, 0, {});
  ASSERT_NE(CJLBKS.I(1), 0);
  const int32_t list[1] = {30002};
  float pts[3], errs[9];
  int iok;
  CJGETH(1, list, 1, pts, errs, iok);
  EXPECT_EQ(iok, 1);
  EXPECT_NE(CJLBKS.I(1), 0);  // still declared for the rest of the event
  CJPEND();
  EXPECT_EQ(CJLBKS.I(1), 0);
  // Outside the event's processing it is declared and released again.
  CJGETH(1, list, 1, pts, errs, iok);
  EXPECT_EQ(iok, 1);
  EXPECT_EQ(pts[1], 4);
  EXPECT_EQ(CJLBKS.I(1), 0);
}

TEST_F(CjTrk, EventWithAllStepsOffStillWalksTheSectorsAndPrintsZeros) {
  for (int s : {2, 5}) sector_digits(s, std::vector<int32_t>(s * 3, 10), std::vector<int32_t>(s * 3, 0),
                                     std::vector<int32_t>(s * 3, 100));
  book_words("CJDS", digits_top, 7, {0}, 8);  // a sector bank without digits
  CRO.I(cro::kEventsRead) = 0;
  CRO.I(cro::kDebug) = 1;
  CJCOMX();
  const std::vector<std::string> l = lines();
  std::string sects = "1Sects", npnts = " Npnts", zeros = "", totals(10, ' ');
  for (int v : {21, 0, 0, 0, 0}) totals += " " + fortran::field(fortran::I(6, v)) + "   ";
  for (int s = 1; s <= 24; ++s) {
    sects += fortran::field(fortran::I(5, s));
    npnts += fortran::field(fortran::I(5, s == 2 ? 6 : s == 5 ? 15 : 0));
    zeros += "    0";
  }
  const std::string dashes = " " + std::string(125, '-');
  const std::vector<std::string> want = {sects,
                                         dashes,
                                         " ",
                                         npnts,
                                         " Nunas" + zeros,
                                         " Nseg1" + zeros,
                                         " Nseg2" + zeros,
                                         dashes,
                                         "0 Total     npoints   nmissed  segments1  segments2  Tracks",
                                         totals,
                                         "0 CJ738  Total number of CJ tracks      0"};
  ASSERT_GE(l.size(), want.size()) << out;
  EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(want.size()), l.end()), want) << out;
  EXPECT_EQ(CJCONS.I(1), 5);  // the last sector with digits was loaded
  EXPECT_EQ(CJLBKS.I(1), 0);
  // The statistics of the event went into the job's bank.
  EXPECT_EQ(Q(RCLINK.I(97) + 1), 1.0f);
  EXPECT_EQ(Q(RCLINK.I(97) + 5 + 48), 0.0f);

  // The summary range: 5 5 prints for the fifth event only.
  CJCNTL.I(cjcntl::kSumFirst) = CJCNTL.I(cjcntl::kSumLast) = 5;
  CRO.I(cro::kDebug) = 0;
  for (int ev : {4, 5, 6}) {
    out.clear();
    CRO.I(cro::kEventsRead) = ev;
    CJCOMX();
    EXPECT_EQ(printed("1Sects"), ev == 5) << ev;
    EXPECT_FALSE(printed("Total number of CJ tracks"));
  }
}

TEST_F(CjTrk, TrackPrintoutByDebugLevel) {
  begin();
  store_track({10001, 10002, 10003}, kHelix);
  store_track({20001, 20002}, kHelix);
  for (int level : {1, 2}) {
    out.clear();
    CJPTRK(level);
    const auto l = lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "0 CJ738  Total number of CJ tracks      2");
    if (level == 1) {
      EXPECT_EQ(l.size(), 1u);
      continue;
    }
    ASSERT_EQ(l.size(), 5u) << out;
    EXPECT_EQ(l[1], " ");
    EXPECT_EQ(l[2], " trk  nhit    chi2    chiz      d0      z0      px      py      pz      ee      pp      pt      ch");
    EXPECT_EQ(l[3].substr(0, 42), "    1    3   0.000   0.000  -0.300   4.000");
    EXPECT_EQ(l[4].substr(0, 10), "    2    2");
    EXPECT_EQ(l[4].size(), 98u);
    EXPECT_EQ(l[4].substr(90), "  -1.000");
  }
}

TEST_F(CjTrk, TheWireWalkWrapsFromSector24IntoSector1) {
  begin();
  // A track just below azimuth 2 pi turning left; its last hit on wire 30.
  std::vector<int32_t> wires(30);
  for (int w = 1; w <= 30; ++w) wires[w - 1] = w;
  sector_digits(24, wires, std::vector<int32_t>(30, 0), std::vector<int32_t>(30, 100));
  std::vector<int32_t> codes;
  for (int i = 1; i <= 30; ++i) codes.push_back(240000 + i);
  const float helix[5] = {0.001f, static_cast<float>(2 * fortran::pi<double> - 0.06), 0, 1.0f, 0};
  store_track(codes, helix);
  float h20[20] = {};
  for (int k = 0; k < 5; ++k) h20[k] = helix[k];
  int nw = 0, is1 = 0, is2 = 0, ierr = -1;
  int32_t sects[10], ws[10];
  CJEPNW(1, 10, h20, nw, sects, ws, is1, is2, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_GT(nw, 0);
  EXPECT_EQ(is1, 3);
  bool seen24 = false, seen1 = false;
  for (int k = 0; k < nw; ++k) {
    if (sects[k] == 24) seen24 = true;
    if (std::abs(sects[k]) == 1) {
      seen1 = true;
      EXPECT_EQ(sects[k], -1);  // entering sector 1 below its wire plane
    }
  }
  EXPECT_TRUE(seen24);
  EXPECT_TRUE(seen1);
}

TEST_F(CjTrk, RunStatisticsAtTheEndOfTheJob) {
  // The job's statistics bank below the CD statistics bank.
  int32_t cds = link(RCLINK.I(lk::kRST), 4);
  if (cds <= 0) cds = book_words("CDS ", RCLINK.I(lk::kRST), 4, std::vector<int32_t>(10, 0), 9);
  RCLINK.I(lk::kCDS) = cds;
  const int js = book_words("CJS ", cds, 2, std::vector<int32_t>(200, 0));
  CJQUIT();
  EXPECT_EQ(lines(), (std::vector<std::string>{"", "", " *** CJ statistics bank has not been filled",
                                                "        ===> skip the statistics summary !", ""}));
  out.clear();
  Q(js + 1) = 4;
  Q(js + 2) = 10;
  Q(js + 5) = 6;
  Q(js + 6) = 2;
  Q(js + 29) = 3;
  Q(js + 54) = 1000;
  Q(js + 55) = 30;
  CJQUIT();
  EXPECT_GOLDEN(lines(), "job_end/cj_statistics.txt");
}

TEST_F(CjTrk, AnEventWithoutCdIsNotProcessedAndTheStoreIsLeftClean) {
  RCLINK.I(lk::kCD) = 0;
  CRO.I(cro::kDebug) = 2;
  CJCOMX();
  EXPECT_TRUE(printed("Top Tavo link to CD does not exist")) << out;
  EXPECT_TRUE(printed(" event not processed or not available to CJ")) << out;
  EXPECT_FALSE(printed("Total number of CJ tracks"));
  EXPECT_EQ(CJLBKS.I(1), 0);
  // The raw bank without its digits top: the tree is booked, then code 4.
  RCLINK.I(lk::kCD) = link(rev(), 4);
  int32_t top = digits_top;
  MZDROP(ixstor(), top, " ");
  out.clear();
  int ierr = 0;
  CJPBGN(ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed(" CJ digits top link does not exist"));
  EXPECT_GT(link(RCLINK.I(lk::kCJ), 4), 0);
}

}  // namespace
