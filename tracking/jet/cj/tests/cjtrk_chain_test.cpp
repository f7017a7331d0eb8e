// The CJ chain of one sector from digits made from an exact helix to a
// stored CJ track, and the final fit's failure table.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

using jc::link;

class CjTrackChain : public cjt::CjSegTest {
 protected:
  // The sector chain up to the sector hit banks, for the given digits.
  void sector_chain(const std::vector<cjt::Digit>& d) {
    book_tree();
    book_sector(kSector, d);
    points(kSector);
    int ierr = -1;
    CJCMGO(kSector, ierr);
    ASSERT_EQ(ierr, 0);
    CJSSP1(kSector, ierr);
    CJMER1(kSector, ierr);
    ASSERT_EQ(ierr, 0) << out;
    CJSMIS(kSector, ierr);
    CJSMRS(kSector, ierr);
    CJFITC.R(cjfit::kDropFracR) = CJFITC.R(cjfit::kDropFracZ) = 0.2f;
    CJFITC.R(cjfit::kDropCutR) = 3.5f;
    CJFITC.R(cjfit::kDropCutZ) = 4.0f;
    CJCONS.R(5) = 4.8f;  // kG
    CJCNTL.I(cjcntl::kAction + 6) = 1;
  }
  int ntracks() const { return IQ(CJLBKS.I(59) + 1); }
  int track(int t) const { return link(CJLBKS.I(59), t); }
};

TEST_F(CjTrackChain, OneHelixBecomesOneTrackWithItsParameters) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    next_event();
    CJCNTL.I(cjcntl::kFitFinal) = type;
    cjt::Helix h;
    const std::vector<cjt::Digit> d = digits(h);
    sector_chain(d);
    ASSERT_EQ(nseg(2, kSector), 1) << out;
    int ierr = -1;
    CJMERG(ierr);
    EXPECT_EQ(ierr, 0) << out;
    ASSERT_EQ(ntracks(), 1) << out;
    const int tk = track(1);
    EXPECT_EQ(Q(tk + 3), static_cast<float>(type));
    EXPECT_EQ(Q(tk + 2), 0.0f);
    EXPECT_EQ(static_cast<int>(Q(tk + 6)), static_cast<int>(d.size()));
    // The helix of the drift frame turned by the sector's angle phi + alpha.
    const double rot = std::atan2(CJSECT.R(18 + 2 * (kSector - 1)), CJSECT.R(66 + 2 * (kSector - 1)));
    EXPECT_NEAR(Q(tk + 11), h.kappa, 2e-5);
    EXPECT_NEAR(std::remainder(Q(tk + 12) - (h.phi0 + rot), 2 * fortran::pi<double>), 0, 2e-3);
    EXPECT_NEAR(Q(tk + 13), h.d0, 0.05);
    EXPECT_NEAR(Q(tk + 14), h.tanl, 0.01);
    const double pt = 0.29979 * 0.48 * (0.5 / std::fabs(h.kappa)) / 100;
    EXPECT_NEAR(Q(tk + 39), pt, 0.05 * pt);
    EXPECT_EQ(Q(tk + 40), h.kappa * 4.8 < 0 ? 1.0f : -1.0f);
    // Every hit marked with the track.
    const int hs = link(CJLBKS.I(49), kSector);
    const int tp = link(tk, 1);
    for (int k = 1; k <= jc::nd(tp); ++k) {
      const int p = std::abs(IQ(tp + k)) % 10000;
      EXPECT_EQ(IQ(link(hs, 5) + p) / 1000, 1) << p;
    }
    const int tl = link(tk, 4);
    EXPECT_EQ(IQ(tl + 1), 1);
    EXPECT_EQ(IQ(tl + 2), 10000 * kSector + 1);
  }
}

TEST_F(CjTrackChain, FailureTableOfTheFinalFit) {
  cjt::Helix h;
  sector_chain(digits(h));
  const int n = IQ(link(link(CJLBKS.I(47), kSector), 1) + 1);
  ASSERT_GT(n, 20);
  const int32_t code = 10000 * kSector + 1;
  struct Case {
    int npoints;  // the segment cut to this many points
    int ierr;
    const char* text;
  } cases[] = {
      {4, 3, "number of z-s points  0 less than 3"},
      {5, 0, ""},
  };
  const int pl = link(link(link(CJLBKS.I(47), kSector), 1), 1);
  std::vector<int32_t> keep;
  for (int i = 1; i <= jc::nd(pl); ++i) keep.push_back(IQ(pl + i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.npoints);
    out.clear();
    IQ(link(link(CJLBKS.I(47), kSector), 1) + 1) = c.npoints;
    int ierr = -1;
    CJSTRA(1, &code, &code, ierr, 0);
    EXPECT_EQ(ierr, c.ierr) << out;
    if (c.ierr != 0) {
      EXPECT_TRUE(printed(c.text)) << out;
    }
  }
  IQ(link(link(CJLBKS.I(47), kSector), 1) + 1) = n;
  // A segment of 200 points passes, one of 201 does not.
  for (int npt : {200, 201}) {
    SCOPED_TRACE(npt);
    out.clear();
    MZLINT(ixstor(), "/CJLTRK/", CJLTRK.I(1), CJLTRK.I(3), CJLTRK.I(14));
    int e = -1;
    CJBKSG(kSector, nseg(2, kSector) + 1, npt, 30, 30, e);
    ASSERT_EQ(e, 0);
    for (int i = 0; i < npt; ++i) IQ(CJLTRK.I(5) + 1 + i) = keep[i % keep.size()];
    CJLTRK.I(1) = 0;
    const int32_t big = 10000 * kSector + nseg(2, kSector);
    CJSTRA(1, &big, &big, e, 0);
    EXPECT_EQ(e, npt == 200 ? 0 : 6) << out;
    if (npt == 201) {
      EXPECT_TRUE(printed("number of points201 bigger than  200")) << out;
    }
  }
  // A fit type that is not built: the track is stored with its error flag.
  CJCNTL.I(cjcntl::kFitFinal) = 4;
  const int before = ntracks();
  int e4 = -1;
  CJSTRA(1, &code, &code, e4, 1);
  EXPECT_EQ(e4, 0);
  ASSERT_EQ(ntracks(), before + 1);
  EXPECT_EQ(Q(track(before + 1) + 3), 4.0f);
  EXPECT_NE(Q(track(before + 1) + 10), 0.0f);
  EXPECT_EQ(Q(track(before + 1) + 2), 1.0f);
  // Too many segments.
  std::vector<int32_t> many(51, code);
  int ierr = -1;
  CJSTRA(51, many.data(), many.data(), ierr, 2);
  EXPECT_EQ(ierr, 2);
  EXPECT_TRUE(printed("dimensions insufficient for 51 segments and/or      0 points")) << out;
}

// The sector angle phi + alpha that turns the drift frame of s into the
// common frame.
double rotation(int s) {
  int found = 0;
  CJFCON(s, found);
  return std::atan2(CJSECT.R(18 + 2 * (s - 1)), CJSECT.R(66 + 2 * (s - 1)));
}

// A track curving out of sector 3 across a sector boundary: the digits of
// its part in sector 3 up to two wires before the boundary, and those of
// its continuation in the neighbouring sector.
struct TwoSectors {
  cjt::Helix h;
  std::vector<cjt::Digit> d3, dn;
  int wcross = 0, next = 0;
};

class CjTwoSectors : public CjTrackChain {
 protected:
  static TwoSectors two_sectors(int sector) {
  TwoSectors t;
  t.h.kappa = 0.0008;
  t.h.phi0 = -0.30;
  t.h.tanl = 0.3;
  int found = 0;
  CJFCON(sector, found);
  int nb = 0;
  int32_t flag[4];
  float p[12], wpos[4];
  CJBXYZ(sector, static_cast<float>(t.h.kappa), static_cast<float>(t.h.phi0), 0, static_cast<float>(t.h.tanl),
         static_cast<float>(t.h.z0), nb, flag, p, wpos);
  int exit = -1;
  for (int i = 0; i < nb; ++i)
    if ((flag[i] == 1 || flag[i] == -1) && (exit < 0 || wpos[i] < wpos[exit])) exit = i;
  if (exit < 0) return t;
  t.wcross = jc::nint(wpos[exit]);
  // The +1 boundary is the low-azimuth side: the track goes on in s - 1.
  t.next = sector - flag[exit];
  t.h.wmax = t.wcross - 2;
  t.d3 = digits(t.h);
  cjt::Helix h2 = t.h;
  const double r3 = rotation(sector), r2 = rotation(t.next);  // leaves the next sector loaded
  h2.phi0 = t.h.phi0 + r3 - r2;
  h2.wmin = t.wcross - 8;
  h2.wmax = 159;
  // Beyond the boundary the track runs on one side of the next wire plane.
  for (int side : {1, -1}) {
    h2.side = side;
    const std::vector<cjt::Digit> d = digits(h2);
    if (d.size() > t.dn.size()) t.dn = d;
  }
  CJFCON(sector, found);
  return t;
  }
  // A new event with sector 3's piece chained and the next sector's
  // continuation found, fitted, merged and filed as one segment.
  void continuation_event(const TwoSectors& t) {
    next_event();
    CJMERI();
    sector_chain(t.d3);
    book_sector(t.next, t.dn);
    points(t.next);
    int ierr = -1;
    for (void (*step)(int, int&) : {CJCMGO, CJSSP1, CJMER1, CJSMIS, CJSMRS}) step(t.next, ierr);
    ASSERT_EQ(nseg(2, t.next), 1) << out;
  }
};

TEST_F(CjTwoSectors, TheTrackPicksUpItsContinuationInTheNextSector) {
  const TwoSectors t = two_sectors(kSector);
  ASSERT_GT(t.wcross, 30);
  ASSERT_GT(t.dn.size(), 5u);
  const int next = t.next;
  const auto& h = t.h;
  const auto& d3 = t.d3;
  sector_chain(d3);
  book_sector(next, t.dn);
  points(next);
  CJFPBP(next);
  CJPIKC.R(cjfit::kPickRoadR) = 20.0f;
  CJPIKC.R(cjfit::kPickRoadZ) = 999.0f;
  CJPIKC.R(cjfit::kPickGap) = 4.0f;
  CJCNTL.I(cjcntl::kFitFinal) = 1;
  int ierr = -1;
  CJMERG(ierr);
  ASSERT_EQ(ntracks(), 1) << out;
  const int tk = track(1);
  const int added = static_cast<int>(Q(tk + 9));
  EXPECT_GT(added, 3) << out;
  EXPECT_EQ(static_cast<int>(Q(tk + 6)), static_cast<int>(d3.size()) + added);
  // The added hits are the next sector's, after the track's own.
  const int tp = link(tk, 1), n = jc::nd(tp);
  for (int k = n - added + 1; k <= n; ++k) EXPECT_EQ(std::abs(IQ(tp + k)) / 10000, next) << k;
  // The track over both sectors keeps its curvature.
  EXPECT_NEAR(Q(tk + 11), h.kappa, 5e-5);
  EXPECT_TRUE(std::isfinite(Q(tk + 12)) && std::isfinite(Q(tk + 15)));
}

// The end record of the piece of the circle (kappa, phi0) through the
// origin between arc lengths s1 and s2, in sector sect, leaving at end 2
// into the sector `into` (or at end 1 when into is negative).
std::vector<float> record(double kappa, double phi0, double s1, double s2, int sect, int into, int hits) {
  std::vector<float> r(40, 0.0f);
  for (int e = 0; e < 2; ++e) {
    const double s = e == 0 ? s1 : s2;
    float* q = r.data() + 20 * e;
    const bool exits = (into > 0 && e == 1) || (into < 0 && e == 0);
    q[0] = exits ? 1.0f : 0.0f;
    q[1] = exits ? 1.0f : 0.0f;
    q[2] = static_cast<float>((std::sin(phi0 + 2 * kappa * s) - std::sin(phi0)) / (2 * kappa));
    q[3] = static_cast<float>((std::cos(phi0) - std::cos(phi0 + 2 * kappa * s)) / (2 * kappa));
    q[6] = q[16] = static_cast<float>(kappa);
    q[7] = static_cast<float>(-std::sin(phi0) / (2 * kappa));
    q[8] = static_cast<float>(std::cos(phi0) / (2 * kappa));
    q[9] = static_cast<float>(std::fmod(phi0 + 2 * kappa * s + 4 * fortran::pi<double>, 2 * fortran::pi<double>));
    q[11] = static_cast<float>(s);
    q[12] = static_cast<float>(sect);
    q[13] = 1;
    q[14] = static_cast<float>(hits);
    q[15] = exits ? static_cast<float>(std::abs(into)) : 0.0f;
    q[17] = static_cast<float>(phi0);
  }
  return r;
}

TEST_F(CjTrackChain, PiecesOfOneCircleInNeighbouringSectorsMatchAndJoin) {
  CJMERI();
  const double kappa = 0.0012, phi0 = 0.9;
  const auto a = record(kappa, phi0, 30, 100, 3, 4, 60);
  struct Case {
    const char* what;
    std::vector<float> b;
    int match;
  } cases[] = {
      {"the continuation", record(kappa, phi0, 110, 170, 4, -3, 50), 3},
      {"neither sector the other's neighbour", record(kappa, phi0, 110, 170, 5, -6, 50), 0},
      {"a gap of 45 cm", record(kappa, phi0, 145, 190, 4, -3, 50), 0},
      {"another direction", record(kappa, phi0 + 0.15, 110, 170, 4, -3, 50), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int match = -1;
    float work[10];
    CJMTCH(a.data(), c.b.data(), 1, match, work);
    EXPECT_EQ(match, c.match);
    // The other way round the continuation comes before.
    CJMTCH(c.b.data(), a.data(), 1, match, work);
    EXPECT_EQ(match, c.match == 3 ? 2 : 0);
  }
  // Joined: one circle from the inner end of the first piece to the outer
  // end of the second, the hits of both, the outer end's exit words.
  std::vector<float> j = a;
  const auto b = cases[0].b;
  int ierr = -1;
  CJCURT(1, nullptr, nullptr, j.data(), 3, b.data(), ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(j[16], kappa, 2e-6);
  EXPECT_NEAR(j[36], kappa, 2e-6);
  EXPECT_NEAR(j[17], phi0, 1e-3);
  EXPECT_NEAR(j[2], a[2], 1e-2);
  EXPECT_NEAR(j[22], b[22], 1e-2);
  EXPECT_EQ(j[14], 110.0f);
  EXPECT_EQ(j[32], b[32]);  // the outer end's sector
  EXPECT_EQ(j[20], b[20]);
  EXPECT_EQ(j[0], a[0]);
}

}  // namespace

TEST_F(CjTwoSectors, MirroredRecordOfAPieceIsTheRecordOfItsMirroredForm) {
  // The piece leaving sector 3 through a side: the merging's record of its
  // mirrored form (every point's side flipped) is the record that the
  // stored mirrored form gives, neighbouring sector included; the chi-square
  // ratio tells the true form.
  const TwoSectors t = two_sectors(kSector);
  ASSERT_GT(t.wcross, 30);
  sector_chain(t.d3);
  ASSERT_EQ(nseg(2, kSector), 1) << out;
  const std::vector<int> truth = plist(2, kSector, 1);
  const int32_t code = 10000 * kSector + 1;
  float stored[40], mirrored[40], ratio = 0;
  int iok = 0, e = 0;
  CJCURT(1, nullptr, &code, stored, 0, nullptr, e);
  ASSERT_EQ(e, 0);
  EXPECT_EQ(stored[20], 2.0f);  // end 2 leaves the sector
  EXPECT_EQ(jc::nint(stored[35]), t.next);
  CJINVS(kSector, 1, mirrored, 0, iok, ratio);
  ASSERT_EQ(iok, 1);
  EXPECT_LT(ratio, 1.0f);
  EXPECT_EQ(plist(2, kSector, 1), truth);  // mode 0 stores nothing

  CJINVS(kSector, 1, mirrored, 3, iok, ratio);
  ASSERT_EQ(iok, 1);
  for (size_t i = 0; i < truth.size(); ++i) EXPECT_EQ(plist(2, kSector, 1)[i], -truth[i]) << i;
  float again[40];
  CJCURT(1, nullptr, &code, again, 0, nullptr, e);
  ASSERT_EQ(e, 0);
  for (int half = 0; half < 40; half += 20)
    for (int w : {0, 1, 12, 13, 15}) EXPECT_EQ(again[half + w], mirrored[half + w]) << half + w;
  for (int half = 0; half < 40; half += 20)
    for (int w : {2, 3, 7, 8, 9, 16, 17, 18}) EXPECT_NEAR(again[half + w], mirrored[half + w], 1e-4f * (1 + std::fabs(mirrored[half + w]))) << half + w;

  // Back to the true form, now the better fit of the two.
  CJINVS(kSector, 1, mirrored, 3, iok, ratio);
  ASSERT_EQ(iok, 1);
  EXPECT_EQ(plist(2, kSector, 1), truth);
  float back[40];
  CJINVS(kSector, 1, back, 0, iok, ratio);
  EXPECT_LT(ratio, 1.0f);
}

TEST_F(CjTwoSectors, MirrorRatioComparesFitsWithTheSameHitErrors) {
  // The shared-hit flags set after the piece's own fit widen its hits'
  // errors: the ratio of the piece's chi-square to its mirror's stays what
  // it was, both fits taking the errors of now (the chi-square stored
  // before the flags would make the mirror look 2.25 squared times better).
  const TwoSectors t = two_sectors(kSector);
  ASSERT_GT(t.wcross, 30);
  sector_chain(t.d3);
  ASSERT_EQ(nseg(2, kSector), 1) << out;
  float rec[40], plain = 0, flagged = 0;
  int iok = 0;
  CJINVS(kSector, 1, rec, 0, iok, plain);
  ASSERT_EQ(iok, 1);
  ASSERT_GT(plain, 0.0f);
  const int df = CJLBKS.I(12);
  ASSERT_GT(df, 0);
  for (int i = 1; i <= jc::nd(df); ++i) IQ(df + i) |= 1 << 20;
  CJINVS(kSector, 1, rec, 0, iok, flagged);
  ASSERT_EQ(iok, 1);
  EXPECT_NEAR(flagged / plain, 1.0f, 0.05f) << plain << " " << flagged;
  EXPECT_LT(flagged, 1.0f);
}

TEST_F(CjTwoSectors, APieceStoredOnTheWrongSideJoinsInItsMirroredForm) {
  // The piece leaving sector 3 and its continuation in the next sector, the
  // continuation stored as found or with every point on the other side: the
  // merging joins it in its true form either way.
  const TwoSectors t = two_sectors(kSector);
  ASSERT_GT(t.wcross, 30);
  const int next = t.next;
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip);
    next_event();
    CJMERI();
    sector_chain(t.d3);
    book_sector(next, t.dn);
    points(next);
    int ierr = -1;
    CJCMGO(next, ierr);
    CJSSP1(next, ierr);
    CJMER1(next, ierr);
    CJSMIS(next, ierr);
    CJSMRS(next, ierr);
    ASSERT_EQ(nseg(2, kSector), 1) << out;
    ASSERT_EQ(nseg(2, next), 1) << out;
    const std::vector<int> truth = plist(2, next, 1);
    if (flip) {
      float rec[40], ratio = 0;
      int iok = 0;
      CJINVS(next, 1, rec, 3, iok, ratio);
      ASSERT_EQ(iok, 1);
      ASSERT_EQ(plist(2, next, 1)[0], -truth[0]);
    }
    CJCNTL.I(cjcntl::kFitFinal) = 1;
    CJMERG(ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(ntracks(), 1) << out;
    EXPECT_EQ(IQ(link(track(1), 4) + 1), 2);
    // The true form back in the banks, marked as mirrored when it was.
    EXPECT_EQ(plist(2, next, 1), truth);
    EXPECT_EQ(IQ(header(2, next, 1) + 2), flip ? 3 : 0);
    EXPECT_NEAR(Q(track(1) + 11), t.h.kappa, 5e-5);
  }
}

TEST_F(CjTrackChain, ClosePiecesOfTwoCrossingTracksJoinTheirOwn) {
  // Two tracks crossing at wire 62 at 0.03 rad: the segment finder breaks
  // the first at a gap of 12 wires below the crossing, the second ends
  // there. The first track's outer piece meets the second track's piece a
  // wire away within the cuts, but its own inner piece continues it better:
  // each type-2 segment holds one track.
  cjt::Helix x, y;
  x.wmax = 149;
  y.phi0 = x.phi0 + 0.03;
  y.d0 = -0.03 * 85;
  y.wmax = 61;
  cjt::Helix inner = x, outer = x;
  inner.wmax = 49;
  outer.wmin = 62;
  // The digits with their track, in the order the sector stores them.
  std::vector<std::pair<cjt::Digit, int>> tagged;
  for (const auto& [h, who] : {std::pair{inner, 1}, std::pair{outer, 1}, std::pair{y, 2}})
    for (const cjt::Digit& d : digits(h)) tagged.push_back({d, who});
  std::stable_sort(tagged.begin(), tagged.end(), [](const auto& a, const auto& b) {
    return a.first.wire != b.first.wire ? a.first.wire < b.first.wire : a.first.time < b.first.time;
  });
  std::vector<cjt::Digit> d;
  for (const auto& t : tagged) d.push_back(t.first);
  sector_chain(d);
  ASSERT_EQ(nseg(1, kSector), 3) << out;
  ASSERT_EQ(nseg(2, kSector), 2) << out;
  int owner[2] = {0, 0};
  for (int n = 1; n <= 2; ++n) {
    int count[3] = {0, 0, 0};
    const std::vector<int> p = plist(2, kSector, n);
    for (int q : p) ++count[tagged[static_cast<size_t>(std::abs(q) - 1)].second];
    owner[n - 1] = count[1] > count[2] ? 1 : 2;
    EXPECT_GE(count[owner[n - 1]], 0.9 * static_cast<double>(p.size())) << n;
  }
  EXPECT_NE(owner[0], owner[1]);
}

namespace {

// A table of n segments of sector 3 and its neighbours, none a candidate.
void table(int n) {
  CJMEVA.clear();
  for (int k = 0; k < n; ++k) CJMEVA.code.push_back(30001 + k), CJMEVA.flag.push_back(0);
  CJMEVA.used.assign(static_cast<size_t>(n), false);
}
void add_track(std::vector<int> list, const std::vector<float>& rec) {
  CjMergeTable::Track t;
  t.list = std::move(list);
  std::copy(rec.begin(), rec.end(), t.rec.begin());
  CJMEVA.tracks.push_back(t);
}
void add_single(int n, const std::vector<float>& rec, const std::vector<float>& mirror, float ratio) {
  CjMergeTable::Single s;
  s.segment = n;
  std::copy(rec.begin(), rec.end(), s.rec.begin());
  std::copy(mirror.begin(), mirror.end(), s.mirror.begin());
  s.ok = s.mirror_ok = true;
  s.ratio = ratio;
  CJMEVA.singles.push_back(s);
  CJMEVA.flag[static_cast<size_t>(n)] = 1;
}

}  // namespace

TEST_F(CjTrackChain, MergingPassesOnTheirTable) {
  CJMERI();
  const double kappa = 0.0012, phi0 = 0.9;
  // A piece of sector 3 leaving into 4, its continuation there (and the
  // same in another direction), and a piece that goes on in sector 5.
  const auto a = record(kappa, phi0, 30, 100, 3, 4, 60);
  const auto b = record(kappa, phi0, 110, 170, 4, -3, 50);
  const auto off = record(kappa, phi0 + 0.15, 110, 170, 4, -3, 50);
  const auto c = record(kappa, phi0, 110, 170, 5, -4, 50);
  auto b_on = b;  // b, also leaving at end 2 into sector 5
  b_on[20] = b_on[21] = 1.0f;
  b_on[35] = 5.0f;
  struct Case {
    const char* what;
    void (*pass)(int&);
    std::function<void()> fill;
    std::vector<std::vector<int>> lists;  // of the live tracks
    std::vector<int> flags;
    int ierr;
  } cases[] = {
      {"pass 2: a single continues a track", CJMEP2, [&] { table(2), add_track({0}, a), add_single(1, b, off, 0.5f); },
       {{0, 1}}, {0, 3}, 0},
      {"pass 2: only its mirrored form continues it", CJMEP2,
       [&] { table(2), add_track({0}, a), add_single(1, off, b, 2.0f); }, {{0, 1}}, {0, 4}, 0},
      {"pass 2: a single two sectors beyond is not tried", CJMEP2,
       [&] {
         table(2), add_track({0}, a), add_single(1, record(kappa, phi0, 110, 170, 6, -5, 50), off, 0.5f);
       },
       {{0}}, {0, 1}, 0},
      {"pass 2: a single pass 1 took is left", CJMEP2,
       [&] { table(2), add_track({0}, a), add_single(1, b, off, 0.5f), CJMEVA.flag[1] = 3; }, {{0}}, {0, 3}, 0},
      {"pass 3: two singles become a track", CJMEP3, [&] { table(2), add_single(0, a, off, 0.5f), add_single(1, b, off, 0.5f); },
       {{0, 1}}, {2, 3}, 0},
      {"pass 3: the seed in its mirrored form, preferred", CJMEP3,
       [&] { table(2), add_single(0, off, a, 3.0f), add_single(1, b, off, 0.5f); }, {{0, 1}}, {5, 3}, 0},
      {"pass 3: one sector beyond the neighbour, scanned in stage 2, fails the match test", CJMEP3,
       [&] { table(2), add_single(0, a, off, 0.5f), add_single(1, c, off, 0.5f); }, {}, {1, 1}, 0},
      {"pass 3: nothing continues the seed", CJMEP3,
       [&] { table(2), add_single(0, a, off, 0.5f), add_single(1, off, off, 0.5f); }, {}, {1, 1}, 0},
      {"pass 4: a track continues another", CJMEP4, [&] { table(2), add_track({0}, a), add_track({1}, b); },
       {{0, 1}}, {0, 0}, 0},
      {"pass 4: it comes before", CJMEP4, [&] { table(2), add_track({1}, b_on), add_track({0}, a); }, {{0, 1}}, {0, 0},
       0},
      {"pass 4: two tracks of 30 segments", CJMEP4,
       [&] {
         table(60);
         std::vector<int> l1(30), l2(30);
         for (int k = 0; k < 30; ++k) l1[k] = k, l2[k] = 30 + k;
         add_track(l1, a), add_track(l2, b);
       },
       {}, {}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.fill();
    int ierr = -1;
    k.pass(ierr);
    EXPECT_EQ(ierr, k.ierr);
    if (ierr != 0) continue;
    std::vector<std::vector<int>> lists;
    for (const CjMergeTable::Track& t : CJMEVA.tracks)
      if (t.status == 1) lists.push_back(t.list);
    EXPECT_EQ(lists, k.lists);
    EXPECT_EQ(CJMEVA.flag, k.flags);
  }
}

TEST_F(CjTwoSectors, MergingStepsOnTheSegmentsOfTwoSectors) {
  // The piece leaving sector 3 and its continuation in the next sector:
  // pass 1 joins them; the mirroring stores a segment in its other form;
  // the hand-over fits segments alone (mode 0), tracks (2) and single
  // candidates (1) in that order.
  const TwoSectors t = two_sectors(kSector);
  ASSERT_GT(t.wcross, 30);
  auto event = [&] {
    continuation_event(t);
    CJCNTL.I(cjcntl::kFitFinal) = 1;
    table(2);
    CJMEVA.code = {10000 * kSector + 1, 10000 * t.next + 1};
  };
  event();
  CJMEVA.flag = {1, 1};
  int ierr = -1;
  CJMEP1(ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(CJMEVA.tracks.size(), 1u);
  EXPECT_EQ(CJMEVA.tracks[0].list.size(), 2u);
  EXPECT_TRUE(CJMEVA.singles.empty());
  EXPECT_EQ(CJMEVA.flag, (std::vector<int>{2, 3}));

  const std::vector<int> truth = plist(2, t.next, 1);
  CJMEVA.flag = {1, 4};
  CJMEOP(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(CJMEVA.flag, (std::vector<int>{1, 3}));
  EXPECT_EQ(plist(2, t.next, 1)[0], -truth[0]);
  EXPECT_EQ(IQ(header(2, t.next, 1) + 2), 3);

  struct Case {
    const char* what;
    std::vector<int> flags;
    bool track;
    std::vector<float> modes;
  } cases[] = {
      {"two segments alone", {0, 0}, false, {0, 0}},
      {"one track", {2, 3}, true, {2}},
      {"a single candidate after a segment alone", {1, 0}, false, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    event();
    CJMEVA.flag = c.flags;
    if (c.track) add_track({0, 1}, std::vector<float>(40, 0.0f));
    for (int n = 0; n < 2; ++n)
      if (c.flags[static_cast<size_t>(n)] == 1) add_single(n, std::vector<float>(40, 0.0f), {}, 0);
    IQ(CJLBKS.I(59) + 1) = 0;
    CJMEFI(ierr);
    EXPECT_EQ(ierr, 0) << out;
    std::vector<float> modes;
    for (int k = 1; k <= ntracks(); ++k) modes.push_back(Q(track(k) + 2));
    EXPECT_EQ(modes, c.modes) << out;
  }
}

TEST_F(CjTwoSectors, ASingleCandidatesRatioTakenLateIsTheOneOfItsOwnSector) {
  // Pass 1 keeps a single candidate's mirrored record and leaves its ratio
  // till pass 3 asks: taken with the next sector's banks and constants
  // loaded, it is the ratio CJINVS gives, to the bit, and the state loaded
  // stays as it was.
  const TwoSectors t = two_sectors(kSector);
  ASSERT_GT(t.wcross, 30);
  continuation_event(t);
  if (HasFatalFailure()) return;
  int ierr = -1;
  float rec[40], ratio = 0;
  int iok = 0;
  CJINVS(kSector, 1, rec, 0, iok, ratio);
  ASSERT_EQ(iok, 1);
  table(1);
  CJMEVA.code = {10000 * kSector + 1};
  CJMEVA.flag = {1};
  CJMEP1(ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(CJMEVA.singles.size(), 1u);
  const CjMergeTable::Single& s = CJMEVA.singles[0];
  ASSERT_TRUE(s.mirror_ok);
  EXPECT_GE(s.later, 0);
  for (int k = 0; k < 40; ++k) EXPECT_EQ(fortran::as_int(s.mirror[k]), fortran::as_int(rec[k])) << k;
  int found = 0;
  CJFCON(t.next, found);
  CJFDBP(t.next);
  CJFPBP(t.next);
  const auto lbks = CJLBKS;
  const auto sect = CJSECT;
  const auto cons = CJCONS;
  EXPECT_EQ(fortran::as_int(CJMEVA.single_ratio(0)), fortran::as_int(ratio));
  EXPECT_EQ(s.later, -1);
  EXPECT_TRUE(std::equal(lbks.w, lbks.w + lbks.kWords, CJLBKS.w));
  EXPECT_TRUE(std::equal(sect.w, sect.w + sect.kWords, CJSECT.w));
  EXPECT_TRUE(std::equal(cons.w, cons.w + cons.kWords, CJCONS.w));
  EXPECT_EQ(fortran::as_int(CJMEVA.single_ratio(0)), fortran::as_int(ratio));
}

TEST_F(CjTwoSectors, PassThreeJoinsTheSameWithTheRatiosLeftTillItAsks) {
  // The piece leaving sector 3 and its continuation (stored as found or with
  // every point on the other side), both single candidates (pass 1 joining
  // nothing): pass 3 makes the same track with the same flags and records
  // whether the singles carry the ratios CJINVS gives or leave them till
  // pass 3 asks.
  const TwoSectors t = two_sectors(kSector);
  ASSERT_GT(t.wcross, 30);
  const int32_t codes[2] = {10000 * kSector + 1, 10000 * t.next + 1};
  for (bool flip : {false, true}) {
    std::vector<int> flags[2];
    std::vector<CjMergeTable::Track> tracks[2];
    for (int late : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "flip " << flip << " late " << late);
      continuation_event(t);
      if (HasFatalFailure()) return;
      int ierr = -1;
      float rec[40], given[2] = {0, 0};
      int iok = 0;
      if (flip) CJINVS(t.next, 1, rec, 3, iok, given[1]);
      for (int k = 0; k < 2; ++k) CJINVS(codes[k] / 10000, 1, rec, 0, iok, given[k]);
      CJMCHC.R(cjmchc::kMul + 6) = 0.0f;  // pass 1: no distance passes
      table(2);
      CJMEVA.code = {codes[0], codes[1]};
      CJMEVA.flag = {1, 1};
      CJMEP1(ierr);
      ASSERT_EQ(CJMEVA.singles.size(), 2u);
      if (!late)
        for (CjMergeTable::Single& s : CJMEVA.singles) {
          s.ratio = s.mirror_ok ? given[s.segment] : 0.0f;
          s.later = -1;
        }
      CJMEP2(ierr);
      CJMEP3(ierr);
      EXPECT_EQ(ierr, 0);
      flags[late] = CJMEVA.flag;
      tracks[late] = CJMEVA.tracks;
    }
    SCOPED_TRACE(flip);
    ASSERT_EQ(tracks[0].size(), 1u);
    EXPECT_EQ(tracks[0][0].list.size(), 2u);
    EXPECT_EQ(flags[0][1], flip ? 4 : 3);
    EXPECT_EQ(flags[1], flags[0]);
    ASSERT_EQ(tracks[1].size(), tracks[0].size());
    EXPECT_EQ(tracks[1][0].list, tracks[0][0].list);
    for (int k = 0; k < 40; ++k)
      EXPECT_EQ(fortran::as_int(tracks[1][0].rec[k]), fortran::as_int(tracks[0][0].rec[k])) << k;
  }
}

namespace {

// The hits dropped from the final fit: beyond CUT errors (CJHDROP values 3
// and 4), at most the nearest integer of the fraction times the hit count
// (values 1 and 2), the worst first by whole errors (the earlier on equal
// ones), listed in hit order.
TEST(CjHitDrop, WorstHitsUpToTheFraction) {
  float saved[4];
  for (int k = 0; k < 4; ++k) saved[k] = CJFITC.R(k + 1);
  struct Case {
    int n;
    float fraction;
    std::vector<int> r;  // hits dropped in r-phi
  } cases[] = {
      {12, 0.2f, {3, 9}},          // nint(2.4) = 2: the 8 and 9 error hits
      {13, 0.2f, {3, 5, 9}},       // nint(2.6) = 3
      {10, 0.25f, {3, 5, 9}},      // nint(2.5) = 3, halves away from zero
      {12, 0.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.fraction);
    std::vector<float> res(c.n, 0.0f), sig(c.n, 1.0f), resz(c.n, 0.0f), sigz(c.n, 1.0f);
    // Hits 3, 5, 7 and 9 (1-based) 9, 4.2, 4.9 and 8.5 errors off, hit 11
    // at 3.4: below the cut.
    res[2] = 9.0f, res[4] = -4.2f, res[6] = 4.9f, res[8] = 8.5f;
    if (c.n > 10) res[10] = 3.4f;
    CJFITC.R(cjfit::kDropFracR) = c.fraction, CJFITC.R(cjfit::kDropFracZ) = 0.0f, CJFITC.R(cjfit::kDropCutR) = 3.5f,
    CJFITC.R(cjfit::kDropCutZ) = 4.0f;
    int ndr = -1, ndz = -1;
    int32_t ldr[100], ldz[100];
    CJDRPH(c.n, res.data(), resz.data(), sig.data(), sigz.data(), ndr, ldr, ndz, ldz);
    EXPECT_EQ(std::vector<int>(ldr, ldr + ndr), c.r);
    EXPECT_EQ(ndz, 0);
  }
  for (int k = 0; k < 4; ++k) CJFITC.R(k + 1) = saved[k];
}

}  // namespace
