// The pick-up of free points along a fitted track in the sector it enters
// after its last hit: which neighbour, the wires it may cross before the
// boundary, and the road along the wires.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

// The sector angle phi + alpha that turns the drift frame of s into the
// common frame (leaves s loaded).
double rotation(int s) {
  int found = 0;
  CJFCON(s, found);
  return std::atan2(CJSECT.R(18 + 2 * (s - 1)), CJSECT.R(66 + 2 * (s - 1)));
}

int wrap(int s) { return s < 1 ? s + 24 : s > 24 ? s - 24 : s; }

// A track of sector s given in its drift frame, its crossing of a sector
// boundary, and the neighbour that lies beyond it: the one whose middle
// is nearer in azimuth to the crossing point.
struct Exit {
  cjt::Helix h;
  int s = 0, flag = 0, next = 0;
  float w = 0;  // wire position of the crossing
  int entry = 0;  // its wire in the neighbour
};

Exit exit_of(int s, double kappa, double phi0) {
  Exit e;
  e.s = s;
  e.h.kappa = kappa, e.h.phi0 = phi0, e.h.tanl = 0.3;
  int found = 0;
  CJFCON(s, found);
  int nb = 0;
  int32_t flag[4];
  float p[12], wpos[4];
  CJBXYZ(s, static_cast<float>(kappa), static_cast<float>(phi0), 0, 0.3f, 5.0f, nb, flag, p, wpos);
  int k = -1;
  for (int i = 0; i < nb; ++i)
    if ((flag[i] == 1 || flag[i] == -1) && wpos[i] > 0 && (k < 0 || wpos[i] < wpos[k])) k = i;
  if (k < 0) return e;
  e.flag = flag[k], e.w = wpos[k];
  float xm[3];
  CJDTOM(s, 1, p + 3 * k, xm);
  const double phi = std::atan2(xm[1], xm[0]), beta = fortran::pi<double> / 24;
  auto off = [&](int n) { return std::fabs(std::remainder(phi - (2 * n - 1) * beta, 2 * fortran::pi<double>)); };
  e.next = off(wrap(s - 1)) < off(wrap(s + 1)) ? wrap(s - 1) : wrap(s + 1);
  float xd[3];
  CJMTOD(e.next, 1, xm, xd);
  e.entry = jc::nint((xd[0] - CJSECT.R(10)) / CJSECT.R(11));
  return e;
}

class CjPickUp : public cjt::CjSegTest {
 protected:
  void SetUp() override {
    CjSegTest::SetUp();
    CJPIKC.R(cjfit::kPickRoadR) = 20.0f;
    CJPIKC.R(cjfit::kPickRoadZ) = 999.0f;
    CJPIKC.R(cjfit::kPickGap) = 4.0f;
  }
  // The event: the track's digits in its own sector up to wire last, its
  // continuation in the neighbour beyond the boundary; the helix in the
  // common frame for the pick-up. Returns the code of the last point.
  int event(const Exit& e, int last) {
    next_event();
    book_tree();
    // The side of the wire plane the track runs on, in each sector.
    auto on_its_side = [](cjt::Helix h) {
      std::vector<cjt::Digit> best;
      for (int side : {1, -1}) {
        h.side = side;
        const std::vector<cjt::Digit> d = digits(h);
        if (d.size() > best.size()) best = d;
      }
      return best;
    };
    cjt::Helix h = e.h;
    h.wmax = last;
    const double r = rotation(e.s);
    const std::vector<cjt::Digit> own = on_its_side(h);
    book_sector(e.s, own);
    points(e.s);
    cjt::Helix h2 = e.h;
    h2.phi0 = e.h.phi0 + r - rotation(e.next);
    h2.wmin = 1, h2.wmax = 159;
    const std::vector<cjt::Digit> on = on_its_side(h2);
    cont_ = static_cast<int>(on.size());
    book_sector(e.next, on);
    points(e.next);
    CJEPTS.R(17) = static_cast<float>(e.h.kappa);
    CJEPTS.R(18) = static_cast<float>(std::remainder(e.h.phi0 + r, 2 * fortran::pi<double>));
    CJEPTS.R(19) = 0.0f, CJEPTS.R(20) = 0.3f, CJEPTS.R(21) = 5.0f;
    return 10000 * e.s + static_cast<int>(own.size());
  }
  int cont_ = 0;
};

// Tracks leaving sectors 3, 24 and 1 through either boundary go on in the
// neighbour that lies beyond it (24 and 1 are neighbours), and pick up its
// points there.
TEST_F(CjPickUp, TheTrackGoesOnInTheNeighbourBeyondTheBoundary) {
  int seen[2] = {0, 0};
  for (int s : {3, 24, 1})
    for (const auto& [kappa, phi0] : {std::pair{0.0008, -0.25}, std::pair{-0.0008, -0.35}}) {
      const Exit e = exit_of(s, kappa, phi0);
      SCOPED_TRACE(testing::Message() << "sector " << s << " kappa " << kappa);
      ASSERT_NE(e.flag, 0);
      ASSERT_GT(e.w, 30);
      ++seen[e.flag > 0];
      const int code = event(e, jc::nint(e.w) - 2);
      ASSERT_GT(cont_, 10);
      std::vector<int32_t> codes(20, code), hits(200, 0);
      int isect = 0, nadd = 0, ierr = 9;
      CJEPPI(20, codes.data(), isect, nadd, hits.data(), ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(isect, e.next);
      EXPECT_GT(nadd, 5);
    }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

// At most CJPIKCUT 3 (4) wires between the last hit and the boundary; 20
// hits at least; curvature up to 0.01.
TEST_F(CjPickUp, WhenThePickUpSearches) {
  const Exit e = exit_of(3, 0.0008, -0.25);
  ASSERT_NE(e.flag, 0);
  const int wx = jc::nint(e.w);
  struct Case {
    int last, n;
    float kappa;
    int ierr;
  } cases[] = {{wx - 4, 20, 0.0f, 0}, {wx - 5, 20, 0.0f, -2}, {wx, 20, 0.0f, -2},
               {wx - 2, 19, 0.0f, -2}, {wx - 2, 20, 0.0101f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "last " << c.last - wx << " n " << c.n << " kappa " << c.kappa);
    const int code = event(e, c.last);
    if (c.kappa != 0) CJEPTS.R(17) = c.kappa;
    std::vector<int32_t> codes(20, code), hits(200, 0);
    int isect = 0, nadd = -1, ierr = 9;
    CJEPPI(c.n, codes.data(), isect, nadd, hits.data(), ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(nadd > 0, c.ierr == 0);
  }
  // Entering the neighbour on wire 157 leaves wires to scan; on 158 the
  // neighbour was reached but nothing is scanned; on its last wire, 159, it
  // was not.
  for (const auto& [phi0, entry, ierr, any] :
       {std::tuple{-0.3129, 157, 0, true}, std::tuple{-0.3121, 158, 0, false}, std::tuple{-0.3115, 159, -2, false}}) {
    const Exit x = exit_of(3, -0.0008, phi0);
    ASSERT_EQ(x.entry, entry);
    std::vector<int32_t> codes(20, event(x, jc::nint(x.w) - 2)), hits(200, 0);
    int isect = 0, nadd = -1, err = 9;
    CJEPPI(20, codes.data(), isect, nadd, hits.data(), err);
    EXPECT_EQ(err, ierr) << entry;
    EXPECT_EQ(nadd > 0, any) << entry;
  }
}

// The road along the wires: (1 + 0.1 k) CUTR on the k-th wire from the
// entry; NMISS wires in a row without a point inside it end the scan. A
// nearly straight track leaving sector 3 just inside its +1 boundary.
TEST_F(CjPickUp, TheRoadWidensAlongTheWires) {
  int found = 0;
  CJFCON(3, found);
  const Exit e = exit_of(3, -1e-4, std::atan(CJCONS.R(492)) + 0.01);
  ASSERT_EQ(e.flag, 1);
  std::vector<int32_t> codes(20, event(e, jc::nint(e.w) - 2)), hits(200, 0), exact(200, 0);
  int isect = 0, nadd = 0, ierr = 9;
  CJEPPI(20, codes.data(), isect, nadd, exact.data(), ierr);
  ASSERT_EQ(ierr, 0);
  CJFCON(isect, found);
  const int iw = jc::nint((CJEPTS.R(1) - CJSECT.R(10)) / CJSECT.R(11)), last = CJCONS.I(3);
  ASSERT_EQ(nadd, last - iw + 1) << "a point a wire";
  const int all = nadd;
  const float px = CJEPTS.R(13), py = CJEPTS.R(15), cutr = CJPIKC.R(cjfit::kPickRoadR) * CJCONS.R(jccard::kResDrift),
              d0 = CJEPTS.R(19);
  // Moved by 1.25 CUTR the track misses the wires k = 0, 1, 2 and picks
  // from k = 3 on; moved by 1.35 it misses four wires and the scan ends.
  for (const auto& [shift, want] : {std::pair{1.25f, all - 3}, std::pair{1.35f, 0}}) {
    SCOPED_TRACE(shift);
    CJEPTS.R(19) = d0 + shift * cutr;
    CJHPIK(isect, iw, last, px, py, cutr, 0.0f, 4, nadd, hits.data());
    ASSERT_EQ(nadd, want);
    for (int k = 0; k < nadd; ++k) EXPECT_EQ(hits[k], exact[k + 3]) << k;
  }
  // With NMISS 3 the three missed wires end the scan.
  CJEPTS.R(19) = d0 + 1.25f * cutr;
  CJHPIK(isect, iw, last, px, py, cutr, 0.0f, 3, nadd, hits.data());
  EXPECT_EQ(nadd, 0);
  CJEPTS.R(19) = d0;
  // Wires in the wrong order: the warning, nothing picked.
  out.clear();
  CJHPIK(isect, 40, 40, px, py, cutr, 0.0f, 4, nadd, hits.data());
  EXPECT_EQ(nadd, 0);
  EXPECT_TRUE(printed("input wires not in correct order   40   40")) << out;
}

}  // namespace
