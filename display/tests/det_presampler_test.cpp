// The presampler and the barrel time of flight drawn: the cylinder, the raw
// strip and wire decoding with its thresholds, the clusters, the TB boxes
// and time labels, and the messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "calorimetry/em/pb/pb.hpp"
#include "display/tests/display_fixture.hpp"
#include "fortran/intrinsics.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using qhprim::Call;

using qhtest::book;

class Pb : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhprim::set_recorder(&calls);
    qhdet::reset_services();
    PBPARM = {};
    PBPARM.KRADI = 100, PBPARM.KZSCAL = 1.1f, PBPARM.KZMIN = -150, PBPARM.KZMAX = 150, PBPARM.KRPHIL = -50;
    PBPARM.KSTWID = 0.5f, PBPARM.KSQ2 = 1.4142135f;
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    qhdet::reset_services();
    if (int32_t l = zebra::bank::link(RCLINK.I(lk::kDAC), 5)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    for (int w : {lk::kPB, lk::kEC, lk::kTB}) RCLINK.I(w) = 0;
    Display::TearDown();
  }
  std::vector<Call> calls;
  std::vector<const Call*> ops(const std::string& op) const {
    std::vector<const Call*> v;
    for (const auto& c : calls)
      if (c.op == op) v.push_back(&c);
    return v;
  }
  void draw(DrawRoutine r, std::vector<int32_t> list) {
    calls.clear();
    r(list.data(), int(list.size()));
  }
  // Calibration: ZL 140, F 2, pedestal 10.
  void calibration() {
    if (!zebra::bank::live(RCLINK.I(lk::kDAC)))
      RCLINK.I(lk::kDAC) = book(RCLINK.I(lk::kRCO), 3, "DAC ", 10, 1, {.div = QVBANK.I(qvbank::kConstants)});
    const int lct = book(RCLINK.I(lk::kDAC), 5, "PBCT", 3, 29, {.div = QVBANK.I(qvbank::kConstants)});
    Q(lct + 28) = 140, Q(lct + 29) = 2;
    Q(book(lct, 3, "PBEL", 0, 1, {.div = QVBANK.I(qvbank::kConstants)}) + 1) = 10;
  }
  // The raw bank (I/O control 1) with its unpacked words.
  void raw(const std::vector<int32_t>& words) {
    int lda = RCLINK.I(lk::kDA);
    if (!zebra::bank::live(lda)) lda = RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 21, 1);
    const int lraw = book(lda, 5, "PBRA", 1, 1);
    IQ(lraw + 1) = int(words.size());
    const int n = zebra::bank::nl(lraw);
    for (int nio = 0; nio <= 15; ++nio) {
      uint32_t& w = reinterpret_cast<uint32_t&>(LQ(lraw - n - nio - 1));
      if (int(w & 0xFFFF) == nio + n + 12) {
        w = (w & 0xFFFF) | (1u << 16);
        break;
      }
    }
    const int lup = book(lraw, 1, "PBUP", 0, int(words.size()));
    for (size_t k = 0; k < words.size(); ++k) IQ(lup + 1 + int(k)) = words[k];
  }
};

int32_t address(int s, bool wire, int b, int c0) { return 32768 | (s << 11) | (wire ? 1024 : 0) | (b << 9) | c0; }

TEST_F(Pb, CylinderAndClusters) {
  draw(PBDGEO, {1});
  auto l = ops("PPL3");
  ASSERT_EQ(l.size(), 18u);
  EXPECT_NEAR(l[4]->v[0], 100 * std::cos(4 * fortran::pi<float> / 8), 1e-3);
  EXPECT_FLOAT_EQ(l[4]->v[2], -150);
  EXPECT_FLOAT_EQ(l[4]->v[5], 150);
  EXPECT_EQ(l[16]->points(), 361);
  draw(PBDGEO, {0});
  EXPECT_TRUE(calls.empty());
  // Cluster 30007: sector 3, centred at 2.5 pi / 8.
  RCLINK.I(lk::kPB) = book(book(RCLINK.I(lk::kREV), 5, "EC  ", 6, 1), 2, "PB  ", 2, 1);
  const int lc = book(RCLINK.I(lk::kPB), 2, "PBGC", 0, 24);
  IQ(lc + 1) = 30007;
  Q(lc + 21) = -2, Q(lc + 22) = 2, Q(lc + 23) = -2, Q(lc + 24) = 2;
  draw(PBDREC, {1});
  l = ops("PPL3");
  ASSERT_EQ(l.size(), 1u);
  ASSERT_EQ(l[0]->points(), 5);
  EXPECT_EQ(ops("PSPKID")[0]->v[0], 30007);
  float sx = 0, sy = 0;
  for (int k = 0; k < 4; ++k) sx += l[0]->v[3 * k], sy += l[0]->v[3 * k + 1];
  EXPECT_NEAR(std::atan2(sy, sx), 2.5f * fortran::pi<float> / 8, 1e-4);
  // (uB, vA) lies at z 0, off the centre by 4 / (R sqrt 2).
  EXPECT_NEAR(l[0]->v[5], 0, 1e-5);
  EXPECT_NEAR(std::atan2(l[0]->v[4], l[0]->v[3]), 2.5f * fortran::pi<float> / 8 + 4 / (100 * 1.4142135f), 1e-4);
}

TEST_F(Pb, RawStripsAndWires) {
  calibration();
  raw({65535,
       // strips of sector 2, first channel 2 - 2 = 0: channels 4 (51 over pedestal 10) and 5 (50)
       address(2, false, 0, 2), 6, 100, 100, 100, 100, 10 + 41, 10 + 40,
       // a strip group above channel 476
       address(2, false, 0, 479), 1, 500,
       // wires of sector 2: pairs (D1, D2) with SUM 80 (no marker) and 100
       address(2, true, 0, 11), 4, 100, 20 + 80, 100, 20 + 100, -1, -1, -1, -1, -1});
  draw(PBDHIT, {1});
  EXPECT_EQ(ops("PPL3").size(), 2u);
  auto m = ops("PPM3");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NEAR(m[0]->v[2], 100 * 140.0f / 2 / 100 / 1.1f, 1e-3);  // wire 20 is even: divided by the scale
  EXPECT_NEAR(std::hypot(m[0]->v[0], m[0]->v[1]), 100, 1e-3);
  // The first wire (21) is on the outer layer.
  EXPECT_NEAR(std::hypot(ops("PPL3")[0]->v[0], ops("PPL3")[0]->v[1]), 100 / 1.1f, 1e-3);
  draw(PBDHIT, {2});
  auto l = ops("PPL3");
  ASSERT_EQ(l.size(), 3u);
  // The strip of channel 4: it crosses the sector centre at z (4 - 239.5) 0.5 sqrt 2.
  const float zc = (4 - 239.5f) * 0.5f * 1.4142135f;
  const Call& s = *l[0];
  EXPECT_LE(s.points(), 25);
  EXPECT_NEAR(s.v[2], std::max(zc + 50, -150.0f), 1e-3);
  // Sector flags: sector 2 at 0 draws nothing there.
  std::vector<int32_t> per(16, 2);
  per[2] = 0;
  draw(PBDHIT, per);
  EXPECT_TRUE(ops("PPL3").empty());
  per[2] = 1;
  draw(PBDHIT, per);
  EXPECT_EQ(ops("PPL3").size(), 2u);
}

TEST_F(Pb, MissingBanksAndAddressFlag) {
  calibration();
  int32_t lel = zebra::bank::link(zebra::bank::link(RCLINK.I(lk::kDAC), 5), 3);
  MZDROP(GCBANK.I(gcbank::IXSTOR), lel, " ");
  draw(PBDHIT, {1});
  EXPECT_EQ(count_lines("PB Online Clustering Bank not found"), 1);
  calibration();
  raw({address(1, true, 0, 1), 2, 5, 300, 1234, 5, 6, 7, 8, 9, 10, 11});
  draw(PBDHIT, {1});
  EXPECT_EQ(count_lines("Missing address flag where expected"), 1);
  EXPECT_EQ(ops("PPL3").size(), 1u);  // the first group stays drawn
}

TEST_F(Pb, TimeOfFlightHits) {
  const int lec = book(RCLINK.I(lk::kREV), 5, "EC  ", 6, 1);
  RCLINK.I(lk::kEC) = lec;
  draw(TBDHIT, {2});
  EXPECT_TRUE(ops("PPL3").empty());
  const int ltb = book(lec, 1, "TB  ", 1, 1);
  struct Hit {
    int id, status;
    float time;
  } hits[] = {{11, 0, 12345}, {12, 1, 5000}, {13, 0, -99500}};
  for (int i = 2; i >= 0; --i) {
    const int l = book(ltb, 1, "TBHT", 0, 9);
    IQ(l + 1) = hits[i].id, IQ(l + 2) = hits[i].status;
    Q(l + 4) = 1.5f, Q(l + 5) = 0.05f, Q(l + 6) = 0.7f, Q(l + 8) = 12, Q(l + 9) = hits[i].time;
  }
  draw(TBDHIT, {2});
  std::vector<float> picks;
  for (const auto* c : ops("PSPKID")) picks.push_back(c->v[0]);
  EXPECT_EQ(picks, (std::vector<float>{11, 13}));
  auto t = ops("PTX3");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->text, " 12.3");
  EXPECT_NEAR(t[0]->v[0], 234.2f * std::cos(0.7f), 1e-3);
  EXPECT_FLOAT_EQ(t[0]->v[2], 12);
  EXPECT_EQ(count_lines("Time of flight>99ns - not drawn"), 1);
  draw(TBDHIT, {1});
  EXPECT_TRUE(ops("PTX3").empty());
}

}  // namespace
