// The simulation-truth printouts: headings alone for real data, the hits
// of the simulated presampler per sector.
#include <string>

#include "calorimetry/em/pb/tests/pb_fixture.hpp"
#include "geant/geant.hpp"
#include "tools/rawsim/pb.hpp"

namespace {

using pbtest::PbTest;
using zebra::bank::link;

TEST_F(PbTest, TruthPrintouts) {
  // Real data: the headings only.
  PBKINE(0);
  PBVERT(0);
  PBPCHE(0);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 3u) << out;
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "   KINE     NAME          TYPE      PX       PY       PZ   ENERGY       THETA    PHI     VORIGIN  VGENER");
  EXPECT_EQ(l[2], "   VERT    VX       VY       VZ       TOFG   TBEAM   TARG   GENER TRACKS");
  // A simulated muon in sector 3: its hit under the simulation header.
  calibrate();
  rawsim::pb::PbChamber pb;
  samples::Event ev;
  samples::Particle x;
  x.pid = 13, x.q = -1, x.mass = 0.10566;
  x.p = {4.0 * std::cos(0.9), 4.0 * std::sin(0.9), 0.0, 4.0014};
  ev.tree.push_back(x);
  pb.see_event(ev);
  rawsim::Counters n;
  pb.simulate({}, n);
  const int lex = xtavo_test::book(RCLINK.I(lk::kREV), 1, "EX  ", 3, 1);
  RCLINK.I(lk::kEX) = lex;
  const int lmc = xtavo_test::book(lex, 2, "MC  ", 6, 20);
  const int lchea = xtavo_test::book(lmc, 4, "CHEA", 23, 1);
  pb.book(0, lchea);
  geant::init_store();
  GPART();
  out.clear();
  PBPCHE(0);
  l = lines();
  ASSERT_EQ(l.size(), 3u) << out;
  EXPECT_EQ(l[0], " Hits information in sector  3 of PB");
  EXPECT_EQ(l[1], " Track       Particle        P (GeV)  vertex nb  theta       phi       NB hits");
  EXPECT_EQ(l[2], "      1    MUON -                4.000      1     1.5708     0.9000      1");
  out.clear();
  PBPCHE(4);
  EXPECT_TRUE(lines().empty());
}

}  // namespace
