// The CV calibration structure: defaults, look-up table, derived wire
// geometry, card files, database reads and the printout.
#include <cmath>
#include <fstream>

#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using cvtest::CvTest;

// Runs the calibration set-up through job() or CVCALR, then reads the resulting banks back through
// group(), the CVLINK links and the printed output. The default constants come first; the look-up
// table and the derived sector and wire banks are checked against independent arithmetic on the
// same numbers. Card files on units 31 and 32 and a fake database then replace or add groups,
// including inputs that stop part way. The fake database functions share the g-prefixed globals,
// which CvDatabase::SetUp clears, so a test fills gRecords after that set-up and before CVCALR.
class CvCalib : public CvTest {};

const double kDeg = fortran::pi<double> / 180.0;

TEST_F(CvCalib, DefaultGroups) {
  job();
  EXPECT_TRUE(printed("CV calibration constants loaded from SZELM defaults"));
  struct G {
    int g, type, npar;
    // Data start at word 3, after the type and the parameter count. Entry e, parameter p sits at
    // word 3 + npar * (e - 1) + (p - 1), so 3 + 2 * 17 + 1 is entry 18, second parameter.
    std::vector<std::pair<int, float>> values;  // (data word, value)
  };
  // In group 7 the words point at single wires: 3 + 2 * (12 * 18 + 10) is entry 227, sector 19
  // wire 11, and 3 + 2 * (432 + 6 * 2 + 3) is entry 448, sector 39 wire 4.
  const std::vector<G> groups = {
      {1, 3, 2, {{3, 10.3308f}, {4, 10.3308f}, {3 + 2 * 11, 10.3308f + 11 * 0.5308f}, {3 + 2 * 12, 19.1f}, {3 + 2 * 17 + 1, 21.6f}}},
      {2, 1, 2, {{3, -50}, {4, 50}}},
      {3, 2, 2, {{3, float(5 * kDeg)}, {3 + 2 * 35, float(355 * kDeg)}, {3 + 2 * 36, float(20 * kDeg)}, {4 + 2 * 36, 0}, {4 + 2 * 71, float(350 * kDeg)}}},
      {4, 3, 2, {{3, -0.004f}, {5, 0.004f}, {3 + 2 * 12, -0.004f}, {4 + 2 * 17, 0.004f}}},
      {5, 1, 6, {{3, 0}, {8, 0}}},
      {6, 5, 9, {{3, 1.25f}, {9, 1.92f}, {11, 1.2f}, {12, 1.4f}, {18, 1.68f}, {20, 1.1f}}},
      {7, 4, 2, {{3, 1}, {3 + 2 * (12 * 18 + 10), 0}, {4 + 2 * (12 * 27 + 8), 0}, {3 + 2 * (12 * 27 + 7), 1}, {3 + 2 * (432 + 6 * 2 + 3), 0}, {3 + 2 * (432 + 6 * 28), 0}, {3 + 2 * (432 + 6 * 29 + 5), 0}, {3 + 2 * 647, 1}}},
      {8, 1, 9, {{3, 5}, {6, 58.812f}, {10, 0.000074f}, {11, 0}}},
      {9, 3, 1, {{3, -0.0025f}, {4, 0.0025f}, {15, -0.0015f}, {20, 0.0015f}}},
      {10, 1, 2, {{3, 0.6675f}, {4, 0.05f}}},
      {11, 3, 1, {{3, -1}, {5, 1}, {11, 1}, {14, -1}, {15, 1.5f}, {17, -3}, {20, 1.5f}}},
      {12, 1, 4, {{3, 405}, {6, 405}}},
      {13, 5, 7, {{3, 0.00395f}, {9, -30.5f}, {10, 0.00425f}, {16, 0}}},
      {14, 5, 1, {{3, 0.0978f}, {4, 0.1265f}}},
      {15, 2, 1, {{3, 257}, {38, 2577}, {39, 257}, {74, 2577}, {3 + 29, 1810}}},
      {16, 1, 2, {{3, 405}, {4, 384}}},
      {17, 1, 1, {{3, 0}}},
      {18, 1, 1, {{3, 0}}},
      {19, 1, 30, {{3, 11.4f}, {11, -265}, {32, 0.035f}}},
      {20, 1, 7, {{3, 56.86f}, {9, 0.651f}}},
      {21, 1, 1, {{3, 0.25f}}},
  };
  // Entries per group type, with index 0 as padding: 18 is 12 axial plus 6 stereo wire positions,
  // 648 is 36 * 12 + 36 * 6 single wires.
  const int nent[6] = {0, 1, 72, 18, 648, 2};
  for (const G& g : groups) {
    SCOPED_TRACE(g.g);
    const int l = group(g.g);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l + 1), g.type);
    EXPECT_EQ(IQ(l + 2), g.npar);
    // The data length counts the two header words too: group 7 has 648 * 2 + 2 = 1298 words.
    EXPECT_EQ(IQ(l - 1), nent[g.type] * g.npar + 2);
    for (auto [w, v] : g.values) EXPECT_NEAR(Q(l + w), v, 1e-6) << "word " << w;
  }
  // Every wire's status: the dead wires of the simulated chamber and no others.
  const int lst = group(7);
  ASSERT_GT(lst, 0);
  for (int sec = 1; sec <= 72; ++sec)
    for (int w = 1; w <= (sec <= 36 ? 12 : 6); ++w) {
      const bool dead = (sec == 19 && w == 11) || (sec == 28 && w >= 9) || (sec == 39 && w == 4) ||
                        (sec == 58 && (w == 5 || w == 6)) || sec == 65 || sec == 66;
      // The 36 axial sectors take entries 1 to 432, so stereo numbering starts after them: sector
      // 58 wire 5 is 432 + 6 * 21 + 5 = 563.
      const int e = sec <= 36 ? 12 * (sec - 1) + w : 432 + 6 * (sec - 37) + w;
      EXPECT_EQ(Q(lst + 3 + 2 * (e - 1)), dead ? 0.0f : 1.0f) << sec << " " << w;
      EXPECT_EQ(Q(lst + 4 + 2 * (e - 1)), dead ? 0.0f : 1.0f) << sec << " " << w;
    }
  // These groups have no defaults, so their links must stay zero until a card file or the database
  // supplies them.
  for (int g = 22; g <= 26; ++g) EXPECT_EQ(group(g), 0);
  const int lct = CVLINK.I(cvl::LCVCT);
  // Word 1 is the sector count. The wire counts of sectors 1 to 72 fill words 2 to 73, and their
  // kind, 1 axial or 2 stereo, fills words 74 to 145.
  EXPECT_EQ(IQ(lct + 1), 72);
  EXPECT_EQ(IQ(lct + 2), 12);
  EXPECT_EQ(IQ(lct + 73), 6);
  EXPECT_EQ(IQ(lct + 74), 1);
  EXPECT_EQ(IQ(lct + 145), 2);
}

TEST_F(CvCalib, LookupTable) {
  job();
  for (int s = 1; s <= 72; ++s) {
    const bool ax = s <= 36;
    // The entry of a sector's first wire for each group type, index 0 unused. For type 4, sector
    // 38 starts at 432 + 6 + 1 = 439.
    const int expect[6] = {0, 1, s, ax ? 1 : 13, ax ? 12 * (s - 1) + 1 : 432 + 6 * (s - 37) + 1, ax ? 1 : 2};
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(CVCALB.I(5 + 72 * (t - 1) + s), expect[t]) << s << " " << t;
  }
  // The flags tell whether the entry moves on with the wire number. Types 3 and 4 do: wire 3 of
  // sector 38 is entry 441 in a type 4 group, while a type 2 group keeps entry 38 for the whole
  // sector.
  const int iwire[5] = {0, 0, 1, 1, 0}, nent[5] = {1, 72, 18, 648, 2};
  for (int t = 1; t <= 5; ++t) {
    EXPECT_EQ(CVCALB.I(t), iwire[t - 1]);
    EXPECT_EQ(CVCALB.I(365 + t), nent[t - 1]);
  }
}

// The derived banks against the figures and against a computation of every
// wire from the default constants as written in the group table.
TEST_F(CvCalib, DerivedWireGeometry) {
  job();
  const int lcs = CVLINK.I(cvl::LCVCS), lcw = CVLINK.I(cvl::LCVCW);
  ASSERT_GT(lcs, 0);
  ASSERT_GT(lcw, 0);
  EXPECT_EQ(IQ(lcs - 1), 650);
  EXPECT_EQ(IQ(lcw - 1), 6482);
  // Both accessors skip a two-word header and count k from 1. The bank lengths above follow from
  // it: 2 + 72 * 9 = 650 and 2 + 648 * 10 = 6482.
  auto cs = [&](int s, int k) { return Q(lcs + 2 + 9 * (s - 1) + k); };
  auto cw = [&](int e, int k) { return Q(lcw + 2 + 10 * (e - 1) + k); };
  EXPECT_NEAR(cs(1, 1), 5 * kDeg, 1e-6);
  EXPECT_NEAR(cs(1, 4), 0, 1e-7);
  EXPECT_NEAR(cs(1, 5), 13.2502, 1e-4);
  EXPECT_NEAR(cs(37, 1), 10 * kDeg, 1e-6);
  // Half the azimuth difference between the wire ends: sector 37 runs from 20 to 0 degrees, which
  // gives -10. Its mean radius 20.35 shrinks by cos(10 degrees) to the 20.0408 below.
  EXPECT_NEAR(cs(37, 4), std::tan(-10 * kDeg), 1e-6);
  EXPECT_NEAR(cs(37, 5), 20.0408, 1e-4);
  // The azimuth is not folded back into one turn: the ends lie at 370 and 350 degrees, and their
  // mean stays at 360.
  EXPECT_NEAR(cs(72, 1), 360 * kDeg, 1e-5);
  EXPECT_NEAR(cs(72, 9), 5 * kDeg, 1e-5);
  // The value may be 0 or a full turn. The small shift carries a result just under 2 pi over the
  // edge, so that fmod returns something near 0.
  EXPECT_NEAR(std::fmod(cs(1, 8) + 1e-5, 2 * fortran::pi<double>), 0, 1e-4);
  EXPECT_NEAR(cw(1, 1), 10.2918, 1e-4);
  EXPECT_NEAR(cw(1, 2), 0.8964, 1e-4);
  EXPECT_NEAR(cw(1, 3), 10.3308, 1e-4);
  EXPECT_NEAR(cw(1, 10), 50, 1e-6);
  EXPECT_FLOAT_EQ(cw(1, 4), 1);
  EXPECT_FLOAT_EQ(cw(1, 5), 0);

  for (int s = 1; s <= 72; ++s) {
    const bool ax = s <= 36;
    const int n = ax ? 12 : 6;
    const double f1 = ax ? (10 * (s - 1) + 5) * kDeg : (10 * (s - 37) + 20) * kDeg;
    const double f2 = ax ? f1 : 10 * (s - 37) * kDeg;
    double a1 = 0, a2 = 0, sr = 0;
    for (int w = 1; w <= n; ++w) {
      const double r = ax ? 10.3308 + 0.5308 * (w - 1) : 19.1 + 0.5 * (w - 1);
      // Odd and even wires are displaced to opposite sides by the group 4 defaults. The shift is
      // across the radius, so it turns the azimuth by d / r and lengthens the radius to hypot(r,
      // d).
      const double d = w % 2 ? -0.004 : 0.004;
      const double rr = std::hypot(r, d);
      a1 += (f1 + d / r) * rr, a2 += (f2 + d / r) * rr, sr += rr;
    }
    // The sector azimuth is the mean over both ends of all its wires, weighted by radius. The
    // alternating displacements therefore do not cancel exactly.
    const double F = (a1 + a2) / (2 * sr);
    EXPECT_NEAR(cs(s, 1), F, 2e-6) << s;
    for (int w = 1; w <= n; ++w) {
      const int e = ax ? 12 * (s - 1) + w : 432 + 6 * (s - 37) + w;
      const double r = ax ? 10.3308 + 0.5308 * (w - 1) : 19.1 + 0.5 * (w - 1);
      const double d = w % 2 ? -0.004 : 0.004;
      const double rr = std::hypot(r, d);
      const double g1 = f1 + d / r, g2 = f2 + d / r;
      // The wire as the straight line between its two end points.
      const double x1 = rr * std::cos(g1), y1 = rr * std::sin(g1), x2 = rr * std::cos(g2), y2 = rr * std::sin(g2);
      SCOPED_TRACE(e);
      EXPECT_NEAR(cw(e, 1), (x1 + x2) / 2, 2e-5);
      EXPECT_NEAR(cw(e, 2), (y1 + y2) / 2, 2e-5);
      EXPECT_NEAR(cw(e, 3), std::hypot((x1 + x2) / 2, (y1 + y2) / 2), 2e-5);
      // The wire ends lie at z = -50 and 50, so dividing by 100 gives the slope per unit of z.
      EXPECT_NEAR(cw(e, 6), (x2 - x1) / 100, 1e-6);
      EXPECT_NEAR(cw(e, 7), (y2 - y1) / 100, 1e-6);
      // The stereo angle: the azimuthal run of the wire over its length.
      const double t = std::tan((g2 - g1) / 2) * cw(e, 3) / 50;
      // With t as the tangent, t / sqrt(1 + t * t) is the sine. Axial wires have equal end
      // azimuths and give 0.
      EXPECT_NEAR(cw(e, 5), t / std::sqrt(1 + t * t), 1e-6);
      const double lam = ax ? 0.0978 : 0.1265;
      EXPECT_NEAR(cw(e, 8), std::sin(F + lam), 2e-6);
      EXPECT_NEAR(cw(e, 9), std::cos(F + lam), 2e-6);
    }
  }
  // Built again, the same banks.
  std::vector<float> before(&Q(lcw + 1), &Q(lcw + 1) + 6482);
  CVCASW();
  // The link is read again because the rebuild may have put the bank at another address.
  const int lcw2 = CVLINK.I(cvl::LCVCW);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), &Q(lcw2 + 1)));
  // A calibration word moved, put back, or a derived word overwritten: each
  // call after it derives the geometry of the constants as they stand.
  auto same = [&] { return std::equal(before.begin(), before.end(), &Q(CVLINK.I(cvl::LCVCW) + 1)); };
  const int k = cv::detail::pword(group(1), 1, 1, 1);  // sector 1, wire 1: radius at the first end
  Q(group(1) + k) += 1.0f;
  CVCASW();
  EXPECT_FALSE(same());
  // Word 5 of the bank is the first wire's third value, its radius at mid-length, which follows
  // the moved constant directly.
  EXPECT_NE(Q(CVLINK.I(cvl::LCVCW) + 5), before[4]);
  // Adding and subtracting 1 restores the very same float, since 10.3308 and 11.3308 both lie
  // between 8 and 16 and have the same spacing. The exact comparison below depends on that.
  Q(group(1) + k) -= 1.0f;
  CVCASW();
  EXPECT_TRUE(same());
  // The constants are unchanged here, so comparing them alone would not reveal that the derived
  // bank needs building again.
  Q(CVLINK.I(cvl::LCVCW) + 5) = 0;
  CVCASW();
  EXPECT_TRUE(same());
}

TEST_F(CvCalib, LaterRunsKeepTheStructure) {
  job();
  const int lcs = CVLINK.I(cvl::LCVCS);
  out.clear();
  // Without the refresh flag a second call must neither print nor rebuild, which the unchanged
  // link shows.
  QOFLAG.I(qoflag::kRefresh) = 0;
  CVCALR();
  EXPECT_EQ(out, "");
  EXPECT_EQ(CVLINK.I(cvl::LCVCS), lcs);
  // A refresh with groups present: in-stream calibration used.
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
  EXPECT_TRUE(printed("Instream calibrations used."));
}

TEST_F(CvCalib, KeptLivenessFollowsTheStoresChanges) {
  // The calibration look-ups keep a bank's liveness while the store's shape
  // stands: a drop, a push or a new bank at a dropped bank's place is seen
  // at the next look-up, as a fresh check sees it.
  using cv::detail::live_kept;
  int32_t l = 0, sup = 0;
  MZBOOK(ixevent(), l, sup, 2, "TEST", 0, 0, 5, 2, 0);
  ASSERT_TRUE(zebra::bank::live(l));
  EXPECT_TRUE(live_kept(l));
  EXPECT_TRUE(live_kept(l));
  MZPUSH(ixstor(), l, 0, 3, "I");
  EXPECT_EQ(live_kept(l), zebra::bank::live(l));
  // The address is saved after the push, which may have moved the bank, and before the drop, so
  // the old place can still be asked about.
  const int at = l;
  MZDROP(ixstor(), l, " ");
  EXPECT_FALSE(zebra::bank::live(at));
  EXPECT_FALSE(live_kept(at));
  int32_t again = 0;
  MZBOOK(ixevent(), again, sup, 2, "TEST", 0, 0, 5, 2, 0);
  // Whether the new bank lands on the old address is up to the store, so both answers are compared
  // with a fresh check and not with a fixed value.
  EXPECT_EQ(live_kept(again), zebra::bank::live(again));
  EXPECT_EQ(live_kept(at), zebra::bank::live(at));
  // Addresses that are no bank, many mapping onto the same kept places.
  for (int a : {0, -5, 1, 7, 1 << 30})
    for (int i = 0; i < 3; ++i) EXPECT_EQ(live_kept(a + 64 * i), zebra::bank::live(a + 64 * i)) << a << " " << i;
  // The calibration groups after a new job's structure.
  job();
  for (int g = 1; g <= 25; ++g) {
    const int lg = cv::detail::group(g);
    // A valid group is a live bank whose type word lies in 1 to 5. The liveness test comes first
    // so that the type is not read through a zero link.
    EXPECT_EQ(cv::detail::gvalid(lg), zebra::bank::live(lg) && IQ(lg + 1) >= 1 && IQ(lg + 1) <= 5) << g;
  }
}

fortran::OpenSpec open_old(const char* file) {
  fortran::OpenSpec how;
  how.file = file;
  how.status = fortran::FileStatus::Old;
  return how;
}

TEST_F(CvCalib, CardFiles) {
  {
    // The starred line must be passed over although it holds three numbers, and a header may have
    // words around its group, type and parameter count. Type 7 stops the reading, so the group 17
    // entry after it has no effect.
    std::ofstream f("cvcal.txt");
    f << "* a comment line 99 1 1\n"
      << "12 1 4\n"
      << "400.5 1.0 2.0 401.5\n"
      << "Group 30, type 1, P 2\n"
      << "7.5\n"
      << "8.5\n"
      << "18 7 1\n"
      << "0.0\n"
      << "17 1 1\n"
      << "3.0\n";
  }
  fortran::OpenSpec how;
  how.file = "cvcal.txt";
  how.status = fortran::FileStatus::Old;
  ASSERT_EQ(fortran::uopen(31, how), 0);
  reals(cvf::CVCALFL, {31});
  job();
  const int l12 = group(12);
  EXPECT_FLOAT_EQ(Q(l12 + 3), 400.5f);
  EXPECT_FLOAT_EQ(Q(l12 + 6), 401.5f);
  EXPECT_TRUE(printed("Group    12 overwritten from unit  31"));
  // The structure has grown to 30 links to take the new group number.
  EXPECT_EQ(IQ(CVLINK.I(cvl::LCVCT) - 3), 30);
  const int l30 = group(30);
  ASSERT_GT(l30, 0);
  EXPECT_EQ(IQ(l30 + 1), 1);
  EXPECT_EQ(IQ(l30 + 2), 2);
  EXPECT_FLOAT_EQ(Q(l30 + 4), 8.5f);
  EXPECT_TRUE(printed("New group    30 from unit  31"));
  EXPECT_TRUE(printed("Type     7 not recognised"));
  EXPECT_FLOAT_EQ(Q(group(17) + 3), 0.0f);  // after the type error: not read
  // The unit is closed even though the file ended in an error.
  EXPECT_FALSE(fortran::uopened(31));
  // A header asking for an absurd group size stops the file, nothing booked.
  {
    std::ofstream f("huge.txt");
    // Type 4 has 648 entries, so this header would ask for 64,799,999,352 data words, more than a
    // 32-bit integer can hold. The size must be refused before it reaches the booking.
    f << "23 4 99999999\n1 2 3\n";
  }
  ASSERT_EQ(fortran::uopen(32, open_old("huge.txt")), 0);
  CVCAFL(32, 0);
  EXPECT_TRUE(printed("Group    23 with  99999999 parameters not allowed"));
  EXPECT_EQ(group(23), 0);
  // So does a group number the structure cannot take.
  {
    std::ofstream f("huge.txt");
    f << "99999999 1 1\n5\n";
  }
  ASSERT_EQ(fortran::uopen(32, open_old("huge.txt")), 0);
  CVCAFL(32, 0);
  // The group number is printed in six columns. Eight digits do not fit, which Fortran formatting
  // shows as asterisks.
  EXPECT_TRUE(printed("Group****** not allowed"));
  EXPECT_EQ(IQ(CVLINK.I(cvl::LCVCT) - 3), 30);
  // The printout names the new group "Unknown".
  out.clear();
  CVDUMC(1);
  EXPECT_EQ(lines()[0], " CV Calibration data for run      5");
  EXPECT_EQ(lines()[1], " Calibration Group   1 Type   3  Radial wire positions     Parameters   2");
  EXPECT_EQ(lines()[2], "    10.3308   10.3308   10.8616   10.8616   11.3924   11.3924   11.9232   11.9232");
  EXPECT_TRUE(printed(" Calibration Group  30 Type   1  Unknown                   Parameters   2"));
  EXPECT_TRUE(printed("     7.5000    8.5000"));
}

// The edges of a header: type 6 and group 0 stop the file; a line is read
// to its 80th column only.
TEST_F(CvCalib, CardFileHeaderEdges) {
  // The structure is built once and the cases run on it in turn, so a later case sees what earlier
  // ones left.
  job();
  struct Case {
    std::string text, message;
  } cases[] = {
      {"6 6 1\n5\n", "Type     6 not recognised"},
      {"0 1 1\n5\n", "Group     0 not allowed"},
      {"24 1" + std::string(76, ' ') + "3\n", "New group    24 from unit  32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    {
      std::ofstream f("edge.txt");
      f << c.text;
    }
    out.clear();
    ASSERT_EQ(fortran::uopen(32, open_old("edge.txt")), 0);
    CVCAFL(32, 0);
    EXPECT_TRUE(printed(c.message)) << out;
  }
  // The refused header for group 6 asked for one parameter; the default bank with its nine must
  // still be there.
  EXPECT_EQ(group(6) > 0 ? IQ(group(6) + 2) : -1, 9);
  ASSERT_GT(group(24), 0);
  // Four characters and 76 blanks put the 3 in column 81, beyond what is read. The parameter count
  // is then 0, and the group is booked without values.
  EXPECT_EQ(IQ(group(24) + 2), 0);
}

// The database as a table of records by directory.
struct Record {
  std::vector<std::pair<int, int>> groups;  // (group number, type 1 P value count)
  int code = 0;                              // nonzero: the read fails with it
};
// The fake database functions capture nothing, so they find their records and leave their traces
// here. Records are keyed by directory name.
std::map<std::string, Record> gRecords;
std::vector<std::string> gPaths, gOptions;
int gLevel = 3;

// Stands in for a database read. It notes the path and options, then either sets the error flag
// and books nothing, or books a record bank at lsup with one group bank on each link.
void fake_get(int ixdiv, int32_t& lsup, int, const std::string& path, const int32_t*, const std::string& opt) {
  gPaths.push_back(path);
  gOptions.push_back(opt);
  // The last four characters name the directory: "//ZELM/CVOF/CV01" gives "CV01".
  const std::string dir = path.substr(path.size() - 4);
  auto it = gRecords.find(dir);
  if (it == gRecords.end() || it->second.code != 0) {
    // Code 6 reports a directory without a record, which the callers' tests treat apart from a
    // failed read such as code 17.
    QOFLAG.I(qoflag::kError) = it == gRecords.end() ? 6 : it->second.code;
    QOFLAG.I(qoflag::kReadLast) = 0;
    return;
  }
  const int n = static_cast<int>(it->second.groups.size());
  MZBOOK(ixdiv, lsup, lsup, 2, "CVRC", n, n, n, 2, 0);
  for (int k = 1; k <= n; ++k) {
    const auto [g, p] = it->second.groups[k - 1];
    // Data word k gives the group number of the bank hung from link k, so the two must be filled
    // in the same order.
    IQ(lsup + k) = g;
    int32_t l = 0;
    MZBOOK(ixdiv, l, lsup, -k, "CVCG", 0, 0, p + 2, 2, 0);
    IQ(l + 1) = 1;
    IQ(l + 2) = p;
    // The value tells which group it came from: group 3 holds 103 and group 26 holds 126, apart
    // from the defaults.
    for (int i = 0; i < p; ++i) Q(l + 3 + i) = 100.0f + g;
  }
  QOFLAG.I(qoflag::kError) = 0;
  QOFLAG.I(qoflag::kReadLast) = 1;
}
int fake_subdirs(const std::string&, int, std::string* names) {
  int n = 0;
  for (const char* d : {"CV01", "CV02", "CV03"}) names[n++] = d;
  return n;
}

class CvDatabase : public CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    gRecords.clear();
    gPaths.clear();
    gOptions.clear();
    gLevel = 3;
    cv::database().get = fake_get;
    cv::database().subdirs = fake_subdirs;
    // Level changes and queries go through the same variable, so a test can see whether the level
    // is back at 3 after the reads.
    cv::database().log = [](const std::string&, int level) { gLevel = level; };
    cv::database().qlg = [](const std::string&, int& level) { level = gLevel; };
    RCHTOP[1] = "ZELM";
  }
};

TEST_F(CvDatabase, RecordsOverSubdirectories) {
  gRecords["CV01"] = {{{3, 2}, {26, 4}}};
  gRecords["CV02"] = {{{30, 3}}};
  // A negative entry leaves the event's own key in place. Here 5 replaces experiment 3, while run
  // 1200 and event 44 stay.
  reals(cvf::CVFORCE, {5, -1, -1, -1});
  CRO.I(cro::kExperiment) = 3;
  CRO.I(cro::kRun) = 1200;
  CRO.I(cro::kEvent) = 44;
  setup();
  CVCALR();
  ASSERT_EQ(gPaths.size(), 3u);
  EXPECT_EQ(gPaths[0], "//ZELM/CVOF/CV01");
  EXPECT_EQ(gOptions[0], "E          ");
  EXPECT_EQ(gOptions[1], "E         N");
  EXPECT_EQ(gLevel, 3);
  EXPECT_FLOAT_EQ(Q(group(3) + 3), 103.0f);
  EXPECT_FLOAT_EQ(Q(group(26) + 6), 126.0f);
  EXPECT_EQ(IQ(CVLINK.I(cvl::LCVCT) - 3), 30);
  EXPECT_EQ(messages("CVCAIN", 3), 1);
  EXPECT_TRUE(printed("No record in directory CV03 for current P.O.V."));
  EXPECT_TRUE(printed("CV calibration read from file ZELM for exp  5 run  1200 event      44 type  0"));
  // The last directory has no record and sets the flag to 6; that ordinary case must not leave an
  // error behind.
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(group(1), 0);  // the database holds no wire positions here
}

// A forced key value of 0 replaces the event's; a record's group 27 makes
// the structure one link longer.
TEST_F(CvDatabase, ForcedZeroKeyAndOneMoreGroup) {
  gRecords["CV01"] = {{{3, 2}, {27, 1}}};
  reals(cvf::CVFORCE, {0, -1, 0, -1});
  CRO.I(cro::kExperiment) = 3;
  CRO.I(cro::kRun) = 1200;
  CRO.I(cro::kEvent) = 44;
  setup();
  CVCALR();
  EXPECT_TRUE(printed("CV calibration read from file ZELM for exp  0 run  1200 event       0 type  0"));
  EXPECT_EQ(IQ(CVLINK.I(cvl::LCVCT) - 3), 27);
  EXPECT_EQ(messages("CVCAIN", 3), 1);
  ASSERT_GT(group(27), 0);
  EXPECT_FLOAT_EQ(Q(group(27) + 3), 127.0f);
}

TEST_F(CvDatabase, NoRecordAndErrors) {
  struct Case {
    std::map<std::string, Record> records;
    const char* message;
    bool defaults;
  };
  const Case cases[] = {
      {{}, nullptr, true},
      {{{"CV01", {{}, 17}}}, "New record not retrieved, directory CV01 code     17", true},
      {{{"CV01", {{{3, 2}}}}, {"CV02", {{}, 17}}}, "New record not retrieved, directory CV02 code     17", true},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh store and empty logs, since the previous one left a complete
    // structure.
    CvDatabase::SetUp();
    gRecords = c.records;
    setup();
    CVCALR();
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << c.message;
      EXPECT_TRUE(printed("CV calibration structure not read in"));
    } else {
      EXPECT_FALSE(printed("not read in"));
    }
    EXPECT_EQ(printed("CV calibration read from file"), false);
    EXPECT_EQ(printed("loaded from SZELM defaults"), c.defaults);
    // One bank per group: the defaults replace what a stopped read left.
    for (int g = 1; g <= 21; ++g) EXPECT_EQ(LQ(group(g)), 0) << g;
    // In the third case CV01 had already delivered 103 for this group before CV02 failed; the
    // default must have replaced it.
    EXPECT_FLOAT_EQ(Q(group(3) + 3), float(5 * kDeg));
  }
}

TEST_F(CvDatabase, StoppedReadOfALaterRunRebuildsTheDerivedBanks) {
  setup();
  CVCALR();  // first run: defaults
  const float r_before = Q(CVLINK.I(cvl::LCVCS) + 2 + 5);
  // A later run without refresh: the first directory replaces the wire
  // radii, the second fails.
  gRecords["CV01"] = {{{1, 2}}};
  gRecords["CV02"] = {{}, 17};
  QOFLAG.I(qoflag::kRefresh) = 0;
  out.clear();
  CVCALR();
  EXPECT_TRUE(printed("New record not retrieved, directory CV02 code     17"));
  // The record gives group 1 as type 1, one entry for all wires, where the default was type 3. The
  // derived geometry must follow the new type as well as the new value.
  EXPECT_FLOAT_EQ(Q(group(1) + 3), 101.0f);
  const float r_after = Q(CVLINK.I(cvl::LCVCS) + 2 + 5);
  EXPECT_NE(r_after, r_before);
  // With all wires at 101 the mean radius is 101 too; the 0.004 displacement adds less than a
  // millionth.
  EXPECT_NEAR(r_after, 101.0f, 0.01f);
}

}  // namespace
