// The CT monitoring histograms, the vertex-chamber hit codes of a CT track
// and the calibration ntuple's booking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fortran/units.hpp"
#include "hbook/hbook.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/ct_hist.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"
#include "testing/scratch.hpp"

namespace {

using xtavo_test::book;

class CtHist : public ctt::CtTest {
 protected:
  void SetUp() override {
    CtTest::SetUp();
    hbook::reset_all();
  }
  void TearDown() override {
    hbook::reset_all();
    CtTest::TearDown();
  }
  // The ids in an HBOOK directory.
  static std::set<int> ids(const char* dir) {
    std::set<int> s;
    HCDIR(dir, " ");
    for (const hbook::Hist* h : hbook::objects()) s.insert(h->id);
    HCDIR("//PAWC", " ");
    return s;
  }
};

TEST_F(CtHist, EachFlagBooksItsGroupOnlyWhenBookingIsOn) {
  const std::map<int, std::set<int>> groups = {
      {15, {102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 131, 132, 133, 134}},
      {16, {202, 203, 204, 205, 206, 207, 208, 209, 210, 211}},
      {17, {302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314}},
      {18, {400, 401, 402, 403, 410, 411, 412, 413, 420, 421, 422, 423, 430, 431, 432, 433,
            440, 441, 442, 443, 451, 452, 461, 463, 471, 472, 473, 474}},
      {19, {501, 502, 503, 504, 505, 506, 507, 508, 511, 512, 513, 514, 521, 522}},
      {20, {601}}};
  for (int w = 15; w <= 20; ++w) CTPRMO.I(w) = 1;
  CTPRMO.I(ctprmo::kHistSets) = 0;
  CTHBUK();
  EXPECT_TRUE(ids("//PAWC/CT").empty());
  for (const auto& [flag, want] : groups) {
    hbook::reset_all();
    for (int w = 15; w <= 20; ++w) CTPRMO.I(w) = w == flag ? 1 : 0;
    CTPRMO.I(ctprmo::kHistSets) = 1;
    CTHBUK();
    EXPECT_EQ(ids("//PAWC/CT"), want) << "flag " << flag;
  }
}

TEST_F(CtHist, BookingUsesTheCutsAndTheListedKinds) {
  for (int w = 15; w <= 20; ++w) CTPRMO.I(w) = 1;
  CTPRMO.I(ctprmo::kHistSets) = 6;
  CTMCUT.R(ctmcut::kRmvj) = 42.0f;
  CTHBUK();
  HCDIR("//PAWC/CT", " ");
  struct Want {
    int id;
    hbook::Kind kind;
    const char* title;
    int nx;
    float xmin, xmax;
  };
  const Want want[] = {
      {104, hbook::Kind::H1, "global rlike of good Jet-Vertex matches", 50, 0, 42},
      {110, hbook::Kind::H2, "CV chi**2 vs Rlike for good matches", 25, 0, 10},
      {310, hbook::Kind::H2, "CZ chi**2 vs Rlike for good matches", 25, 0, 35},
      {403, hbook::Kind::H1, "CZ    residuals in x-y", 50, -10, 10},
      {411, hbook::Kind::H1, "CV-st residuals in s-z", 50, -1, 1},
      {433, hbook::Kind::H1, "CZ    pulls in s-z", 50, -10, 10},
      {440, hbook::Kind::Prof, "XY pulls vs. radius", 100, 0, 200},
      {472, hbook::Kind::H1, "Fraction of CW hits dropped in zs", 6, 0, 1},
      {521, hbook::Kind::H1, "CJ Z quality bits", 32, -0.001f, 31.001f},
      {601, hbook::Kind::Prof, "d0 vs PHI", 36, 0, 6.4f},
  };
  // Titles are kept without their trailing blanks.
  for (const Want& w : want) {
    const hbook::Hist* h = hbook::find(w.id);
    ASSERT_NE(h, nullptr) << w.id;
    EXPECT_EQ(h->kind, w.kind) << w.id;
    EXPECT_EQ(h->title, w.title) << w.id;
    EXPECT_EQ(h->nx, w.nx) << w.id;
    EXPECT_FLOAT_EQ(h->xmin, w.xmin) << w.id;
    EXPECT_FLOAT_EQ(h->xmax, w.xmax) << w.id;
    EXPECT_TRUE(h->opt & hbook::k1evl) << w.id;
  }
  HCDIR("//PAWC", " ");
}

TEST_F(CtHist, VertexChamberHitCodesOfATrack) {
  book_cj({ctt::CjTrack{}});
  book_tree();
  const int lth = ctt::lq(ts(1), 1);
  ASSERT_GT(lth, 0);
  ASSERT_GE(IQ(lth - 1), 6);
  // CV hit, CV hit out of the z-s fit, CV hit out of the x-y fit, a CJ hit,
  // a CV hit with a negative sign, a CZ hit.
  const int32_t codes[6] = {1000005, 11000017, 101000023, 2000007, -1000009, 3000002};
  std::copy(codes, codes + 6, &IQ(lth + 1));
  int32_t got[6] = {};
  int n = -1, ierr = -1;
  CTCVHW(1, 6, got, n, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(got[0], 5);
  EXPECT_EQ(got[1], 17);
  EXPECT_EQ(got[2], 9);
  CTCVHW(1, 2, got, n, ierr);
  EXPECT_EQ(n, 2);
  out.clear();
  CTCVHW(2, 6, got, n, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 0);
  EXPECT_NE(out.find("NOT ENOUGH LINKS FROM LCT !!!"), std::string::npos) << out;
}

TEST_F(CtHist, NtupleAndMonitoringBookedOnUnitSixtySeven) {
  const xtavo_test::ScratchDir scratch;
  const std::string file = scratch.path("ct_cvcal_test.rz");
  fortran::OpenSpec spec;
  spec.file = file;
  spec.form = fortran::FileForm::Unformatted;
  ASSERT_EQ(fortran::uopen(67, spec), fortran::kIoOk);
  CTCNTO(1);
  EXPECT_NE(out.find("CV calib. ntuple booked"), std::string::npos) << out;
  EXPECT_EQ(ids("//PAWC/CTUS"), std::set<int>{1000});
  EXPECT_EQ(ids("//PAWC/CVMN"), (std::set<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  HCDIR("//PAWC/CTUS", " ");
  const hbook::Hist* nt = hbook::find(1000);
  ASSERT_NE(nt, nullptr);
  EXPECT_EQ(nt->title, "CV Calibration");
  ASSERT_EQ(nt->nvar, 104);
  ASSERT_EQ(nt->tags.size(), 104u);
  const std::pair<int, const char*> tags[] = {{0, "RUN     "},  {3, "CJKAPPA "}, {8, "CJ11    "},  {22, "CJ55    "},
                                              {23, "Z1      "}, {59, "RZ1     "}, {77, "PRESSURE"}, {80, "BXTDC   "},
                                              {81, "ICVH1   "}, {99, "NHCV    "}, {102, "CTHPAT  "}, {103, "TRKNUM  "}};
  for (const auto& [k, t] : tags) EXPECT_EQ(nt->tags[k], t) << k;
  // A later call empties and books them again.
  HCDIR("//PAWC/CVMN", " ");
  HFILL(14, 3.0f, 0.0f, 1.0f);
  CTCNTO(2);
  HCDIR("//PAWC/CVMN", " ");
  ASSERT_NE(hbook::find(14), nullptr);
  EXPECT_EQ(hbook::find(14)->entries, 0);
  HCDIR("//PAWC", " ");
  HREND("NTUPLE");
  fortran::uclose(67);
}

}  // namespace

namespace {

class CtCalib : public ctt::CtTest {};

TEST_F(CtCalib, CalibrationNeedsTheFilterBitsAndReportsTheFirstMissingBank) {
  // Without bit 24 or 25 of the filter word nothing is looked at.
  CRO.I(cro::header(hword::kFity)) = 1 << 3;
  CTCVCA();
  EXPECT_EQ(out.find("Link LCT"), std::string::npos) << out;
  CRO.I(cro::header(hword::kFity)) = 1 << 25;
  CTCVCA();
  EXPECT_NE(out.find("('Link LCT does not exist')"), std::string::npos) << out;
  // With the CT tree but no TMPR bank, the chain stops there.
  book_cj({ctt::CjTrack{}});
  book_tree();
  CTLTMP.I(ct::kTMPR) = 0;
  out.clear();
  CTCVCA();
  EXPECT_NE(out.find("('Link LCTMPR does not exist')"), std::string::npos) << out;
  EXPECT_EQ(out.find("Link LCJ"), std::string::npos);
}

}  // namespace

namespace {

// A CT track with two first CV hits (sector 3, wires 2 and 5) and the
// ntuple booked on a scratch file.
class CtRow : public ctt::CtTest {
 protected:
  void SetUp() override {
    CtTest::SetUp();
    hbook::reset_all();
    file_ = scratch_.path("ct_row_test.rz");
    fortran::OpenSpec spec;
    spec.file = file_;
    spec.form = fortran::FileForm::Unformatted;
    ASSERT_EQ(fortran::uopen(67, spec), fortran::kIoOk);
    CTCNTO(1);
    book_cj({ctt::CjTrack{}});
    book_tree();
    const int lcv = book(RCLINK.I(lk::kCD), 1, "CV  ", 7, 10);
    RCLINK.I(lk::kCV) = lcv;
    book(lcv, 6, "CVHS", 0, 1);
    const int lht = book(lcv, 1, "CVHT", 3, 1);
    const int lhs = book(lht, 3, "CVS ", 6, 1);
    hit(lhs, 2, 30201, 3.4f, 120.0f);
    hit(lhs, 5, 30501, -70.0f, 130.0f);
    const int lth = ctt::lq(ts(1), 1);
    IQ(lth + 1) = ct::hit_code(30201, ct::kCV);
    IQ(lth + 2) = ct::hit_code(30501, ct::kCV);
    IQ(ts(1) + 5) = 2;
    IQ(ts(1) + 6) = 60;
    Q(ts(1) + 11) = 0.001f;   // pt about 0.65
    CRO.I(cro::header(hword::kExpt)) = 5, CRO.I(cro::header(hword::kRun)) = 1234, CRO.I(cro::header(hword::kEvt)) = 77, CRO.I(cro::header(hword::kFity)) = 1 << 24;
  }
  void TearDown() override {
    HREND("NTUPLE");
    fortran::uclose(67);
    hbook::reset_all();
    CtTest::TearDown();
  }
  // A hit bank at link j: word 3 its code, word 8 the z word, word 15 the time.
  void hit(int lhs, int j, int code, float h8, float h15) {
    const int l = book(lhs, j, "CVH ", 0, 22);
    IQ(l + 3) = code;
    Q(l + 8) = h8;
    Q(l + 15) = h15;
  }
  std::vector<float> rows() {
    HCDIR("//PAWC/CTUS", " ");
    const hbook::Hist* nt = hbook::find(1000);
    HCDIR("//PAWC", " ");
    return nt ? nt->rows : std::vector<float>{};
  }
  xtavo_test::ScratchDir scratch_;
  std::string file_;
};

TEST_F(CtRow, SelectedTrackGivesOneRow) {
  CTCVCA();
  const std::vector<float> r = rows();
  ASSERT_EQ(r.size(), 104u) << out;
  EXPECT_FLOAT_EQ(r[0], 101234.0f);   // run with n = 1 outside experiments 7-999
  EXPECT_FLOAT_EQ(r[1], 77.0f);
  EXPECT_FLOAT_EQ(r[23 + 1], 3.0f);    // Z2: NINT(3.4)
  EXPECT_FLOAT_EQ(r[23 + 4], -64.0f);  // Z5: capped at 64, negative sign
  EXPECT_FLOAT_EQ(r[41 + 1], 120.0f);  // T2: a first hit has no point words
  EXPECT_FLOAT_EQ(r[81 + 1], 3001.0f); // ICVH2: sector 3, hit code 1
  EXPECT_FLOAT_EQ(r[99], 2.0f);
  EXPECT_FLOAT_EQ(r[100], 60.0f);
  EXPECT_FLOAT_EQ(r[103], 1.0f);
}

TEST_F(CtRow, TooFewJetHitsOrTooLowMomentumGiveNoRow) {
  struct Case {
    int ncj;
    float kappa;
  } const cases[] = {{59, 0.001f}, {60, 0.0013f}};
  for (const Case& c : cases) {
    IQ(ts(1) + 6) = c.ncj;
    Q(ts(1) + 11) = c.kappa;
    CTCVCA();
    EXPECT_TRUE(rows().empty()) << c.ncj << " " << c.kappa;
  }
  // Without a CV hit on the track the row is not filled either.
  IQ(ts(1) + 6) = 60;
  Q(ts(1) + 11) = -0.00128f;  // |0.000649 / kappa| = 0.507
  IQ(ts(1) + 5) = 0;
  CTCVCA();
  EXPECT_TRUE(rows().empty());
  IQ(ts(1) + 5) = 2;
  CTCVCA();
  EXPECT_EQ(rows().size(), 104u);
}

}  // namespace

namespace {

TEST_F(CtRow, FirstAndSecondHitsOfATrackInOneSector) {
  struct Case {
    float phi0, kappa;
    int code2;           // second CV hit's address
    bool one_sector;
    float fraction;
  } const cases[] = {
      {0.26f, 0.001f, 30501, true, 0.0f},   // all first hits
      {0.26f, 0.001f, 30502, true, 0.5f},   // one of two a second hit
      {0.30f, 0.02f, 30501, false, 0.0f},   // changes sector between the radii
  };
  for (const Case& c : cases) {
    hbook::reset_all();
    CTCNTO(1);
    Q(ts(1) + 11) = c.kappa, Q(ts(1) + 12) = c.phi0, Q(ts(1) + 13) = 0.0f;
    Q(ts(1) + 14) = 0.1f, Q(ts(1) + 15) = 0.0f;
    IQ(ctt::lq(ts(1), 1) + 2) = ct::hit_code(c.code2, ct::kCV);
    CTCVCA();
    HCDIR("//PAWC/CVMN", " ");
    const hbook::Hist* h16 = hbook::find(16);
    ASSERT_NE(h16, nullptr);
    int e[4];
    for (int id = 14; id <= 17; ++id) e[id - 14] = hbook::find(id)->entries;
    if (c.one_sector) {
      EXPECT_EQ(e[0], 1);
      EXPECT_EQ(e[1], 1);
      EXPECT_EQ(e[2], 1);
      EXPECT_EQ(e[3], 0);
      // Sector 2 (azimuth 0.17 to 0.35): its channel holds the fraction.
      ASSERT_GT(h16->psw.size(), 2u);
      EXPECT_FLOAT_EQ(h16->psw[2], 1.0f);
      EXPECT_FLOAT_EQ(float(h16->cont[2]), c.fraction);
    } else {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(e[k], 0) << 14 + k;
    }
    HCDIR("//PAWC", " ");
  }
}

}  // namespace

namespace {

// The hit structure of an event as the vertex chamber books it: per sector
// its wire count, hit count, hits per wire and each wire's first hit; each
// hit a record with its second drift solution behind it.
struct CvHit {
  int sector, wire;
  int tdc = 1, zed = 1, use = 0;
};

TEST_F(CtRow, OccupancyAndBadMeasurementsPerWireAndSector) {
  hbook::reset_all();
  CTCNTO(1);
  const int lcv = RCLINK.I(lk::kCV);
  int32_t old = ctt::lq(lcv, 1);
  MZDROP(ixstor(), old, " ");
  const int lht = book(lcv, 1, "CVHT", 72, 1);
  IQ(lht + 1) = 72;
  // Sector 3: wire 2 with a used and a free hit, wire 5 one hit with bad
  // time and z; stereo sector 40: one free hit on its wire 1.
  const std::vector<CvHit> hits = {{3, 2, 1, 1, 1001}, {3, 2}, {3, 5, 0, 0}, {40, 1}};
  for (int s : {3, 40}) {
    const int nw = s <= 36 ? 12 : 6;
    std::vector<CvHit> mine;
    for (const CvHit& h : hits)
      if (h.sector == s) mine.push_back(h);
    const int nh = static_cast<int>(mine.size());
    const int lhs = book(lht, s, "CVHS", nh, nh + 3 + 2 * nw);
    IQ(lhs + 1) = nw, IQ(lhs + 2) = nh;
    int first = 1;
    for (int w = 1; w <= nw; ++w) {
      int n = 0;
      for (const CvHit& h : mine) n += h.wire == w;
      IQ(lhs + 3 + w) = n, IQ(lhs + 3 + nw + w) = first;
      first += n;
    }
    for (int j = 1; j <= nh; ++j) {
      const CvHit& h = mine[j - 1];
      const int l = book(lhs, j, "CVHD", 0, 26);
      IQ(l + 1) = h.tdc, IQ(l + 2) = h.zed, IQ(l + 3) = s * 10000 + h.wire * 100 + 1, IQ(l + 5) = h.use;
    }
  }
  // One axial CV track through the two hits of sector 3 wire 2, with a
  // triplet value for the first only.
  const int lth = book(lcv, 2, "CVTH", 3, 3);
  const int lax = book(lth, 2, "CVTA", 1, 1);
  IQ(lax + 1) = 1;
  const int ltk = book(lax, 1, "CVTK", 6, 33);
  int32_t lhl = 0, sup = ltk;
  MZBOOK(ixevent(), lhl, sup, -1, "CVTL", 2, 0, 0, 2, 0);  // reference links to the hits
  const int lhs3 = ctt::lq(lht, 3);
  for (int j = 1; j <= 2; ++j) LQ(lhl - j) = ctt::lq(lhs3, j);
  const int ltr = book(ltk, 2, "CVTR", 8, 0);
  const int lr6 = book(ltr, 6, "CVR6", 0, 2, {.iod = 3});
  Q(lr6 + 1) = 0.5f, Q(lr6 + 2) = 99.0f;
  CTCVCA();
  HCDIR("//PAWC/CVMN", " ");
  const auto entries = [](int id) { return hbook::find(id)->entries; };
  EXPECT_EQ(entries(20), 1);
  EXPECT_FLOAT_EQ(float(hbook::find(20)->cont[3]), 0.5f);
  EXPECT_EQ(entries(10), 3);   // wires 2 and 5, stereo wire 1 as 13
  EXPECT_EQ(entries(11), 2);   // the two sectors
  EXPECT_EQ(entries(13), 2);
  EXPECT_EQ(entries(12), 36);  // every wire of each sector
  EXPECT_EQ(entries(18), 1);
  EXPECT_EQ(entries(19), 1);
  hbook::Hist* h10 = hbook::find(10);
  EXPECT_FLOAT_EQ(float(h10->cont[2]), 2.0f);
  EXPECT_FLOAT_EQ(float(h10->cont[13]), 1.0f);
  hbook::Hist* h13 = hbook::find(13);
  EXPECT_FLOAT_EQ(float(h13->cont[3]), 2.0f);  // two free hits in sector 3
  EXPECT_FLOAT_EQ(float(h13->cont[40]), 1.0f);
  // The bad hit at wire 5 of sector 3, the other channels empty.
  for (int id : {18, 19}) {
    hbook::Hist* h = hbook::find(id);
    EXPECT_FLOAT_EQ(h->c2(5, 3), 1.0f) << id;
    EXPECT_FLOAT_EQ(h->c2(2, 3), 0.0f) << id;
  }
  HCDIR("//PAWC", " ");
}

}  // namespace
