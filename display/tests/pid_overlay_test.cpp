// The identification overlay: the tracks the identification package names
// drawn again in the leptons and vees structures, each announced.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/qh_options.hpp"
#include "display/tests/display_fixture.hpp"
#include "testing/commands.hpp"
#include "physics/pid/pid.hpp"
#include "physics/pid/tests/pid_fixture.hpp"

namespace {

using qhtest::objects;
using qhtest::put;

class Overlay : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhopts::reset();
    for (int w = 1; w <= 5; ++w) QHLIDL.I(w) = 0;
    for (int n = 1; n <= 4; ++n) {
      const double phi0 = 0.5 * n, tl = 0.3, p = 3.0, pt = p / std::sqrt(1 + tl * tl);
      put("CTRK", n, {{"NHCJ", 100}},
          {{"PX", pt * std::cos(phi0)}, {"PY", pt * std::sin(phi0)}, {"PZ", pt * tl}, {"P", p}, {"KAPP", 0.002},
           {"PHI0", phi0}, {"D0", 0.1}, {"TLAM", tl}, {"Z0", 1.0}, {"CHIR", 5.0}, {"R1", 30.0}, {"R2", 150.0}});
    }
    // Track 2 passes the tight barrel electron cuts, track 4 points to the
    // muon segment it meets: a simulated event, so every status suffices.
    CRO.I(cro::kExperiment) = 1005;
    put("CTRK", 2, {{"NHCJ", 100}, {"NHCZ", 4}, {"NHDE", 120}, {"IPRE", 1}, {"IECA", 1}},
        {{"PX", 2.0}, {"P", 3.0}, {"PZ", 0.9}, {"DEDX", 10.5}, {"DDED", 0.5},
         {"THEC", 1.2}, {"KAPP", 0.002}, {"PHI0", 1.0}, {"TLAM", 0.3}, {"R2", 150.0}});
    put("PRES", 1, {}, {{"MULT", 8.0}});
    put("ECAL", 1, {{"NBLO", 4}}, {{"E", 2.9}, {"THET", 1.2}, {"PHI", 1.0}});
    const double th = 1.2, ph = 2.0, r = 450;
    put("CTRK", 4, {{"NHCJ", 100}, {"IMUO", 1}},
        {{"PX", 2.0}, {"P", 3.0}, {"PZ", 0.9}, {"DP", 0.03}, {"KAPP", 0.002}, {"PHI0", ph}, {"TLAM", 0.3},
         {"R2", 150.0}, {"THMU", th}, {"PHMU", ph}, {"THDM", th}, {"PHDM", ph}, {"RMUO", r}, {"VTMU", 1.0},
         {"VPMU", 1e-4}, {"EM22", 1e-6}, {"EM44", 1e-6}, {"THHC", th}, {"PHHC", ph}});
    put("MUON", 1, {{"KODE", 2}},
        {{"X", r * std::sin(th) * std::cos(ph)}, {"Y", r * std::sin(th) * std::sin(ph)}, {"Z", r * std::cos(th)},
         {"DX", 1.0}, {"DY", 1.0}, {"DZ", 1.0}, {"PHI", ph}, {"MTHE", th}, {"DPHI", 1e-4}, {"DCOT", 1e-4}});
    // Tracks 3 and 5: a photon converting at 5 cm. Tracks 1 and 4 leave a
    // K0 vertex.
    idtest::put_conversion(3, 5, 5.0f);
    for (int n : {1, 4}) {
      int oki = 0, okr = 0;
      QGSWRD("CTRK", n, qg::int_pos(qg::kCTRK, "VPAT"), 2, oki, qg::real_pos(qg::kCTRK, "D0"), 0.5f, okr);
      QGSWRD("CTRK", n, qg::int_pos(qg::kCTRK, "NHCZ"), 4, oki, 0, 0, okr);
    }
    put("VRTX", 1, {}, {{"CSRP", 0.9999}, {"MPP", 0.498}, {"MPRP", 1.2}, {"MPPR", 1.2}});
    // Tracks 6 (proton) and 7: a Lambda decaying at 10 cm.
    idtest::put_lambda(6, 7);
    QGFUNS();
    id::reset();
    IDELCT.I(idel::kSel) = 2;
  }
  void TearDown() override {
    for (int w = 1; w <= 5; ++w) QHLIDL.I(w) = 0;
    Display::TearDown();
  }
  void option(const char* name) { xtavo_test::run_command(name, QHOSET, {.texts = {"ON"}}); }
  static std::vector<int> tracks(const char* structure) {
    std::vector<int> v;
    for (auto* p : objects<TPol3D>(structure)) v.push_back(p->GetElmId());
    return v;
  }
};

TEST_F(Overlay, IdentifiedTracksAreDrawnAgainAndAnnounced) {
  option("ELECTRON");
  EXPECT_EQ(tracks("Leptons "), std::vector<int>{2});
  option("MUON");
  EXPECT_EQ(tracks("Leptons "), (std::vector<int>{2, 4})) << "the structure is emptied and drawn anew";
  for (const char* o : {"GAMMA", "KSHORT", "LAMBDA"}) option(o);
  EXPECT_EQ(tracks("Vees    "), (std::vector<int>{3, 5, 1, 4, 6, 7}));
  // Each switch redraws every overlay that is on.
  EXPECT_EQ(matching(" ID Electron found : track   2").size(), 5u);
  EXPECT_EQ(matching(" ID Muon found : track   4").size(), 4u);
  EXPECT_EQ(matching(" ID photon conversion found : track   3").size(), 3u);
  EXPECT_EQ(matching(" ID K0s found : track   4").size(), 2u);
  EXPECT_EQ(matching(" ID Lambda found : tracks   6   7").size(), 1u);
  EXPECT_GT(QHSTGI("Leptons "), 0);
  // Nothing identified: the lines stop, the structures stay, emptied.
  {
    // No K0 vertex and a like-signed partner.
    int oki = 0, okr = 0, iv = 0;
    float k3 = 0;
    QGSWRD("VRTX", 1, 0, 0, oki, qg::real_pos(qg::kVRTX, "MPP"), 0.0f, okr);
    QGFWRD("CTRK", 3, 0, iv, oki, qg::real_pos(qg::kCTRK, "KAPP"), k3, okr);
    QGSWRD("CTRK", 5, 0, 0, oki, qg::real_pos(qg::kCTRK, "KAPP"), k3, okr);
    QGSWRD("CTRK", 7, 0, 0, oki, qg::real_pos(qg::kCTRK, "Q"), 1.0f, okr);  // two positive tracks
  }
  IDELCT.I(idel::kSel) = 16;  // a reserved group: nothing passes
  IDMUCT.I(idmu::kSel) = 4;    // HCAL layers: no track has a segment there
  out.clear();
  option("ELECTRON");
  EXPECT_TRUE(tracks("Leptons ").empty());
  EXPECT_TRUE(tracks("Vees    ").empty());
  EXPECT_TRUE(matching(" ID ").empty());
}

}  // namespace
