// The z chambers and the barrel muon chambers drawn on a sample DST: the
// constants record ahead of the events brings their run constants, so the
// outlines stand where the simulation put the chambers (computed here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/qh_det.hpp"
#include "display/qh_primitives.hpp"
#include "display/tests/display_fixture.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using qhprim::Call;

class SampleChambers : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhdet::reset_muon_geometry();
    CZLINK.clear();
    const int ldac = RCLINK.I(lk::kDAC);
    for (int j = 1; zebra::bank::live(ldac) && j <= zebra::bank::nl(ldac); ++j)
      if (zebra::bank::link(ldac, j)) before_.push_back(j);
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    qhdet::reset_muon_geometry();
    CZLINK.clear();
    // No sample event's header for the tests that follow in this process.
    samples::set_header({});
    // The calibrations the file's constants record brought or set up go
    // with the test.
    const int ldac = RCLINK.I(lk::kDAC);
    for (int j = 1; zebra::bank::live(ldac) && j <= zebra::bank::nl(ldac); ++j)
      if (std::find(before_.begin(), before_.end(), j) == before_.end())
        if (int32_t l = zebra::bank::link(RCLINK.I(lk::kDAC), j)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    Display::TearDown();
  }
  // The first event of a sample class read as Next reads it, then the
  // calibration step of the z chambers, which lists the structure the
  // constants record brought.
  void first_event(const char* kind) {
    std::string msg;
    ASSERT_TRUE(samples::open_streams(qhtest::sample_card(kind), qhtest::card_stem(kind), msg)) << msg;
    QHGEVT();
    ASSERT_EQ(count_lines("*** Get input#       1"), 1) << out;
    EXPECT_EQ(count_lines("Constants record found on input"), 1) << out;
    CZCALR();
    qhprim::set_recorder(&calls);
  }
  std::vector<const Call*> ops(const std::string& op) const { return qhtest::ops(calls, op); }
  std::vector<Call> calls;
  std::vector<int> before_;  // the DAC's links live before the test
};

// All 24 chambers at flag 1: the two end faces of each, a box of the cells'
// radial and tangential half-sizes and of eight cells along z, centred on
// the chamber's cell frame 15 degrees apart.
TEST_F(SampleChambers, ZChambersOnAHadronSample) {
  first_event("hadrons");
  const int32_t all[1] = {1};
  CZDGEO(all, 1);
  const auto faces = ops("PPL3");
  ASSERT_EQ(faces.size(), 24u * 2);
  const rawsim::CzConfig cz;
  const double dx = 3 * cz.spacing, dy = cz.half_length, dz = 8 * cz.cell_half_z;
  const double x0 = 3.5 * cz.spacing + cz.radius;
  for (int chamber : {1, 7, 24}) {
    const double a = (chamber - 1) * fortran::pi<double> / 12;
    for (int side = 0; side < 2; ++side) {
      const auto& f = *faces[2 * (chamber - 1) + side];
      ASSERT_EQ(f.points(), 5);
      // Corners (dx, dy), (-dx, dy), (-dx, -dy), (dx, -dy) of the face.
      const double u[4] = {dx, -dx, -dx, dx}, v[4] = {dy, dy, -dy, -dy};
      for (int k = 0; k < 5; ++k) {
        const double px = x0 + u[k % 4], py = v[k % 4];
        EXPECT_NEAR(f.v[3 * k], std::cos(a) * px - std::sin(a) * py, 1e-3) << chamber;
        EXPECT_NEAR(f.v[3 * k + 1], std::sin(a) * px + std::cos(a) * py, 1e-3) << chamber;
        EXPECT_NEAR(f.v[3 * k + 2], side == 0 ? dz : -dz, 1e-3) << chamber;
      }
    }
  }
}

// Flag 5: each of the 220 wires a 60 cm box across its drift direction,
// the full wire length along z, a mark of its drift direction and its
// number. The first layer's 34 chambers sit at 500 cm, two wires each a
// quarter of the chamber's width either side of its centre.
TEST_F(SampleChambers, BarrelMuonChambersOnAMuonSample) {
  first_event("muons");
  const int32_t flag[1] = {5};
  MBDGEO(flag, 1);
  EXPECT_EQ(count_lines("MBCT bank not found"), 0) << out;
  const auto boxes = ops("PPL3");
  ASSERT_EQ(boxes.size(), 220u * 2);
  const auto numbers = ops("PTX3");
  ASSERT_EQ(numbers.size(), 220u);
  EXPECT_EQ(numbers[34]->text, " 35");
  const double pi = fortran::pi<double>, r = 500, width = 2 * r * std::tan(pi / 34);
  for (int wire : {1, 2, 35, 68}) {
    const int chamber = (wire + 1) / 2;
    const double phi = 2 * pi * (chamber - 0.5) / 34;
    const double u = (wire % 2 == 1 ? -0.25 : 0.25) * width;
    const double x = r * std::cos(phi) - u * std::sin(phi), y = r * std::sin(phi) + u * std::cos(phi);
    // The drift direction is perpendicular to the chamber's radius.
    const double ca = -std::sin(phi), sa = std::cos(phi);
    const auto& b = *boxes[2 * (wire - 1)];
    ASSERT_EQ(b.points(), 5);
    EXPECT_NEAR(b.v[0], x - 30 * ca, 1e-2) << wire;
    EXPECT_NEAR(b.v[1], y - 30 * sa, 1e-2) << wire;
    EXPECT_NEAR(b.v[2], -500, 1e-3) << wire;
    EXPECT_NEAR(b.v[3 * 2], x + 30 * ca, 1e-2) << wire;
    EXPECT_NEAR(b.v[3 * 2 + 2], 500, 1e-3) << wire;
    EXPECT_NEAR(std::hypot(numbers[wire - 1]->v[0], numbers[wire - 1]->v[1]), std::hypot(x, y), 1e-2) << wire;
  }
}

}  // namespace
