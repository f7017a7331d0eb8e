#include <gtest/gtest.h>

#include <array>

#include "kuip/cmdargs.hpp"
#include "bridges/block_printer.hpp"
#include "fortran/fortran.hpp"
#include "dst/dst.hpp"
#include "forward/fd/fd.hpp"
#include "dst/tests/fixture.hpp"
#include "testing/golden.hpp"
#include "fortran/hollerith.hpp"
#include "dst/qg.hpp"

namespace {

using dsttest::Event;

class Processor : public Event {
 protected:
  void SetUp() override {
    qg::reset_registrations();
    Event::SetUp();
    RCNTRL.I(rc::kRerunCount) = 0;
  }
  void TearDown() override {
    ZSTATE.I(zstate::NQPHAS) = saved_phase;
    // The user variables a test registered are its own arrays: none stays
    // registered for the next event.
    qg::reset_registrations();
    Event::TearDown();
  }
  // Fatal and crash messages continue instead of ending the test program.
  void continue_on_fatal() {
    saved_phase = ZSTATE.I(zstate::NQPHAS);
    ZSTATE.I(zstate::NQPHAS) = -2;
  }
  void select(std::initializer_list<const char*> names) {
    int k = 0;
    for (const char* n : names) RCNTRL.I(rc::kQgBlk + k++) = fortran::hollerith(fortran::fixed(n, 4));
    for (; k < 20; ++k) RCNTRL.I(rc::kQgBlk + k) = fortran::hollerith("    ");
    QGSETR();
  }
  void store_tracks(int n) {
    for (int b = 1; b <= n; ++b) {
      std::array<int32_t, 21> iw{};
      std::array<float, 74> rw{};
      rw[QGCRPA.JCPX - 1] = 1.5f * b;
      iw[QGCIPA.JCNHCJ - 1] = 10 * b;
      int nio, nro;
      QGSBLK("CTRK", b, 21, iw.data(), nio, 74, rw.data(), nro);
    }
  }
  int saved_phase = 0;
};

TEST_F(Processor, InitialisationState) {
  // The good-object cuts, loose then tight, and the terse summary's limits.
  const float cuts[22] = {0.15f, 0.94f, 5.0f,  99.99f, 999.0f, 40.0f, 0.1f,  0.2f, 0.4f, 0.0f, 0.0f,
                          0.0f,  0.1f,  0.966f, 2.5f,  50.0f,  20.0f, 0.17f, 0.25f, 0.6f, 2.0f, 0.0f};
  for (int k = 1; k <= 22; ++k) EXPECT_FLOAT_EQ(QGCUTS.R(k), cuts[k - 1]) << qgcut::kNames[k - 1];
  EXPECT_EQ(QGBKTH.I(qgsm::kLgThresh + 1), 40);
  EXPECT_EQ(QGAN.I(qgsm::kAnal + 1), fortran::hollerith("ALL "));
  EXPECT_EQ(RCNTRL.I(rc::kQgPrint + 2), 1);
  // Block banks carry the characteristic: a count of integers, then reals,
  // the same word however the description is spaced.
  int32_t spaced = 0;
  MZIOCH(&spaced, 1, "*I -F");
  EXPECT_EQ(QGBDEF.I(qgb::kIoch), spaced);
  store_tracks(2);
  int l = LQ(RCLINK.I(lk::kQG) - qg::kCTRK);
  zebra::IoDesc d = zebra::bank_ioch(GCBANK.I(gcbank::IXSTOR), l);
  ASSERT_TRUE(d.valid);
  std::vector<std::array<int, 3>> pieces;
  zebra::walk_ioch(d, &IQ(l + 1), IQ(l - 1), [&](int type, int first, int n) { pieces.push_back({type, first, n}); });
  ASSERT_GE(pieces.size(), 3u);
  EXPECT_EQ(pieces[0][0], 2);
  EXPECT_EQ(pieces[1], (std::array<int, 3>{2, 1, 42}));
  EXPECT_EQ(pieces[2][0], 3);
  EXPECT_EQ(pieces[2][2], 148);
}

TEST_F(Processor, BlockSelection) {
  int lq = RCLINK.I(lk::kQGC);
  select({"ALL"});
  EXPECT_TRUE(printed("All QG subprocesses selected."));
  EXPECT_EQ(qg::selected_count(), 13);
  for (int t = 1; t <= 13; ++t) EXPECT_EQ(IQ(lq + t), t);
  select({"CTRK", "ECAL", "XXXX", "TOF"});
  EXPECT_TRUE(printed("QGSETR-   2- W"));
  EXPECT_TRUE(printed("process XXXX not found"));
  EXPECT_EQ(RCNTRL.I(rc::kQgNblk), 4);
  EXPECT_EQ(qg::selected_count(), 3);
  EXPECT_EQ(qg::selection(qg::kCTRK), 1);
  EXPECT_EQ(qg::selection(qg::kECAL), 2);
  EXPECT_EQ(qg::selection(qg::kTOF), 3);
  EXPECT_EQ(qg::selection(qg::kGNRL), 0);
  RCNTRL.I(rc::kRerunCount) = 2;
  RCNTRL.I(rc::kRerun) = fortran::hollerith("CV  ");
  RCNTRL.I(170) = fortran::hollerith("QG  ");
  select({"CTRK"});
  EXPECT_EQ(qg::selection(qg::kCTRK), -1);
  RCNTRL.I(rc::kRerunCount) = 0;
  select({});
  EXPECT_EQ(qg::selected_count(), 0);
  for (int t = 1; t <= 13; ++t) EXPECT_EQ(IQ(lq + t), 0);
}

TEST_F(Processor, EventOfADstAdaptsTheTables) {
  select({"ALL"});
  new_event(350);
  store_tracks(1);
  out.clear();
  qg::reset_adapted_version();
  QGMDAT(420);
  QGBAT();
  EXPECT_TRUE(printed("Reading DST while QGBLK card present"));
  EXPECT_EQ(qg::header_version(), 350);
  EXPECT_EQ(qg::adapted_version(), 350);
  EXPECT_EQ(QGCRPA.NCR, 76);
  select({});
  new_event(420);
  store_tracks(1);
  out.clear();
  QGBAT();
  EXPECT_FALSE(printed("Reading DST"));
  EXPECT_EQ(qg::adapted_version(), 420);
}

TEST_F(Processor, BuiltEventGetsTheProgramVersionAndCounts) {
  select({"ALL"});
  new_event(0);
  QGBAT();
  EXPECT_EQ(qg::header_version(), 420);
  int n = 0;
  QGNBLK("GNRL", n);
  EXPECT_EQ(n, 1);
  int32_t iw[88];
  float rw[55];
  int ni, nr;
  QGFBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
  EXPECT_EQ(ni, 88);
  EXPECT_EQ(nr, 55);
  EXPECT_EQ(iw[QGGIPA.JGNCTR - 1], 0);
  EXPECT_EQ(QGLINT.I(1), 0);
}

TEST_F(Processor, OnlyTheSelectedTypesAreBuilt) {
  select({"CTRK", "ECAL", "XXXX"});
  EXPECT_EQ(qg::selected_count(), 2);
  new_event(0);
  out.clear();
  QGBAT();
  // ECAL ran with its packing; the general block carries the counts only.
  EXPECT_TRUE(printed("No EC header bank found."));
  int lqg = RCLINK.I(lk::kQG);
  for (int t : {qg::kPRES, qg::kTOF, qg::kHCAL, qg::kMUON, qg::kFDET, qg::kVRTX, qg::kATRK, qg::kSIW, qg::kDTE})
    EXPECT_EQ(LQ(lqg - t), 0) << t;
  int32_t iw[88];
  float rw[55];
  int ni, nr;
  QGFBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
  ASSERT_EQ(ni, 88);
  ASSERT_EQ(nr, 55);
  for (int k = 0; k < 88; ++k) ASSERT_EQ(iw[k], 0) << k;
  select({});
}

TEST_F(Processor, PrintWindow) {
  select({});
  RCNTRL.I(rc::kQgPrint) = 5;
  RCNTRL.I(rc::kQgPrint + 1) = 20;
  RCNTRL.I(rc::kQgPrint + 2) = 5;
  gQGpbSwitch = 1;  // blocks go to the display printer, which keeps the last
  std::vector<int> printed_events;
  std::array<int32_t, 88> iw{};
  std::array<float, 55> rw{};
  for (int nev = 1; nev <= 22; ++nev) {
    new_event(420);
    int a, b;
    QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b);
    CRO.I(cro::kEventsRead) = nev;
    gNumberIntQG = -1;
    QGBAT();
    if (gNumberIntQG != -1) printed_events.push_back(nev);
  }
  EXPECT_EQ(printed_events, (std::vector<int>{5, 10, 15, 20}));
  RCNTRL.I(rc::kQgPrint + 2) = 0;  // a step below 1 counts as 1
  RCNTRL.I(rc::kQgPrint + 1) = 6;
  printed_events.clear();
  for (int nev = 4; nev <= 7; ++nev) {
    CRO.I(cro::kEventsRead) = nev;
    gNumberIntQG = -1;
    QGBAT();
    if (gNumberIntQG != -1) printed_events.push_back(nev);
  }
  EXPECT_EQ(printed_events, (std::vector<int>{5, 6}));
  RCNTRL.I(rc::kQgPrint) = 0;
  RCNTRL.I(rc::kQgPrint + 1) = 0;
  RCNTRL.I(rc::kQgPrint + 2) = 1;
  gQGpbSwitch = 0;
}

TEST_F(Processor, ForwardClustersAreCountedAndLeadGlassPacked) {
  select({"ALL"});
  new_event(0);
  FDLINK.clear();
  FDGCON.R(fdg::kFkFront) = 300.0f;
  FDGCON.R(fdg::kFkFront + 1) = -300.0f;
  int32_t& lfo = RCLINK.I(lk::kFO);
  int32_t l = 0;
  MZBOOK(ixevent(), l, lfo, -1, "FD", 2, 2, 0, 2, 0);
  const int nclus[2] = {3, 1};
  for (int s = 1; s <= 2; ++s) {
    MZBOOK(ixevent(), l, LQ(lfo - 1), -s, "FDPR", 6, 6, 0, 2, 0);
    for (int c = 0; c < nclus[s - 1]; ++c) {
      int32_t lpd = LQ(LQ(lfo - 1) - s);
      MZBOOK(ixevent(), l, lpd, -6, "FDCL", 0, 0, 13, 2, 0);
      Q(l + 3) = 10.0f + c;
      Q(l + 5) = 20.0f;
      Q(l + 7) = 45.0f;
    }
    FDLINK.I(28 + s) = LQ(LQ(lfo - 1) - s);
  }
  QGBAT();
  int32_t iw[88];
  float rw[55];
  int ni, nr;
  QGFBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
  EXPECT_EQ(iw[QGGIPA.JGNFCL - 1], 4);
  EXPECT_EQ(iw[QGGIPA.JGNFDE - 1], 4);
  // No EM clusters: the packer says so and writes no list.
  EXPECT_TRUE(printed("No EC header bank found."));
  EXPECT_EQ(LQ(QGSFUN.I(qg::kGNRL) - 2), 0);
  FDLINK.clear();
}

// The SHOW lines are plain printed lines: all of them appear, with the
// default message limits too.
TEST_F(Processor, ShowLinesArePlain) {
  for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 10;
  set_command("/QG/SHOW/CUTOFFS", 0);
  out.clear();
  QGINSH();
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 22u) << out;
  EXPECT_EQ(l[0], " Value of PT   :      0.15");
  EXPECT_EQ(l[3], " Value of Z0   :     99.99");
  EXPECT_EQ(l[13], " Value of CSTH :      0.97");
  EXPECT_EQ(l[21], " Value of ERW  :      0.00");
  set_command("/QG/SHOW/SMGLP", 0);
  out.clear();
  QGINSH();
  EXPECT_GOLDEN(lines(), "qg/show_smearing.txt");
  select({});
  set_command("/QG/SHOW/BLOCKS", 0);
  out.clear();
  QGINSH();
  EXPECT_EQ(lines(), (std::vector<std::string>{" No DST blocks selected"}));
  select({"ALL"});
  set_command("/QG/SHOW/BLOCKS", 0);
  out.clear();
  QGINSH();
  EXPECT_EQ(lines(), (std::vector<std::string>{" DST blocks selected : ALL"}));
  select({});
}

TEST_F(Processor, UserVariables) {
  std::array<float, 50> px;
  px.fill(-1.0f);
  std::array<int32_t, 5> nhcj;
  nhcj.fill(-1);
  QGBOOK("CTRK", "PX", px.data(), 50);
  QGBOOK("CTRK", "NHCJ", nhcj.data(), 5);
  EXPECT_EQ(QGBDEF.I(qgb::kNreg), 2);
  EXPECT_EQ(QGBDEF.I(qgb::kMaxReg), 50);
  store_tracks(3);
  QGBAT();
  EXPECT_EQ(px[0], 1.5f);
  EXPECT_EQ(px[2], 4.5f);
  for (int k = 3; k < 50; ++k) ASSERT_EQ(px[k], 0.0f);
  EXPECT_EQ(nhcj[1], 20);
  EXPECT_EQ(nhcj[3], 0);
  // Old-version chained blocks: block numbers beyond the array are left out.
  new_event(306);
  std::array<int32_t, 22> ci{};
  std::array<float, 79> cr{};
  int nio, nro;
  for (int b : {2, 1, 7}) {
    cr[QGCRPA.JCPX - 1] = 0.5f * b;
    ci[QGCIPA.JCNHCJ - 1] = b;
    QGSBLO("CTRK", b, 22, ci.data(), nio, 79, cr.data(), nro);
  }
  QGBAT();
  EXPECT_EQ(px[0], 0.5f);
  EXPECT_EQ(px[1], 1.0f);
  EXPECT_EQ(px[6], 3.5f);
  EXPECT_EQ(px[2], 0.0f);
  EXPECT_EQ(nhcj[0], 1);
  EXPECT_EQ(nhcj[1], 2);
  EXPECT_EQ(nhcj[4], 0);
  // Many registrations extend the registry bank.
  std::array<int32_t, 1> one;
  for (int k = 0; k < 20; ++k) QGBOOK("GNRL", "IRUN", one.data(), 1);
  EXPECT_EQ(QGBDEF.I(qgb::kNreg), 22);
  EXPECT_GE(IQ(LQ(RCLINK.I(lk::kQGC) - 1) - 1), 110);
  // A new first registration replaces the registry bank left behind.
  qg::reset_registrations();
  QGBOOK("CTRK", "NHCJ", nhcj.data(), 5);
  int lreg = LQ(RCLINK.I(lk::kQGC) - 1);
  EXPECT_EQ(LQ(lreg), 0);
  EXPECT_EQ(IQ(lreg - 1), 80);
  EXPECT_EQ(IQ(lreg + 2), QGCIPA.JCNHCJ);
}

TEST_F(Processor, UserVariableErrors) {
  continue_on_fatal();
  std::array<int32_t, 4> v;
  QGBOOK("CTRK", "ECON", v.data(), 4);
  EXPECT_TRUE(printed("QGBOOK-   2- F"));
  EXPECT_TRUE(printed("Unknown quantity type ECON in block CTRK"));
  QGBOOK("XYZ", "PX", v.data(), 4);
  EXPECT_TRUE(printed("Unknown block type XYZ"));
  EXPECT_EQ(QGBDEF.I(qgb::kNreg), 0);
  // Registered under version 350, absent from 420.
  QGMDAT(350);
  QGBOOK("CTRK", "ECON", v.data(), 4);
  QGBOOK("CTRK", "RUNT", v.data(), 4);
  ASSERT_EQ(QGBDEF.I(qgb::kNreg), 2);
  int e = LQ(RCLINK.I(lk::kQGC) - 1);
  EXPECT_EQ(IQ(e + 2), -QGCRPA.JCECON);
  out.clear();
  QGMDAT(420);
  EXPECT_TRUE(printed("QGDDAR-   3- C"));
  EXPECT_TRUE(printed("User requests  CTRK block :ECON. Not on input."));
  EXPECT_EQ(IQ(e + 5 + 2), -QGCRPA.JCRUNT);  // followed the removals
  QGMDAT(350);
  EXPECT_EQ(IQ(e + 5 + 2), -QGCRPA.JCRUNT);
  EXPECT_EQ(IQ(e + 2), -QGCRPA.JCECON);  // re-resolved by name
}

TEST_F(Processor, SetAndShowCommands) {
  const auto cuts = QGCUTS;
  set_command("/QG/SET/CUTS", 2);
  argc[0] = "d0";
  argf[0] = 3.0f;
  QGINSE();
  EXPECT_EQ(QGCUTS.R(qgcut::D0), 3.0f);
  EXPECT_EQ(QGCUTS.R(qgcut::D0H), 3.0f);
  EXPECT_EQ(QGCUTS.R(qgcut::Z0), 99.99f);
  set_command("/QG/SHOW/CUTOFFS", 0);
  out.clear();
  QGINSH();
  EXPECT_TRUE(printed("Value of D0   :      3.00"));
  EXPECT_TRUE(printed("Value of Z0H  :     50.00"));
  set_command("/QG/SET/BLOCKS", 3);
  argc[0] = "ctrk";
  argc[1] = "TOOLONG";
  argc[2] = "ecal";
  QGINSE();
  // The long name leaves its word blank, which ends the list.
  EXPECT_EQ(qg::selection(qg::kCTRK), 1);
  EXPECT_EQ(qg::selection(qg::kECAL), 0);
  set_command("/QG/SET/BLOCKS", 2);
  argc[0] = "ctrk";
  argc[1] = "tof";
  QGINSE();
  EXPECT_EQ(qg::selection(qg::kTOF), 2);
  set_command("/QG/SHOW/BLOCKS", 0);
  out.clear();
  QGINSH();
  EXPECT_TRUE(printed("DST blocks selected : CTRKTOF")) << out;
  set_command("/QG/SET/SMGLP", 2);
  argf[0] = 0.5f;
  argf[1] = 2.0f;
  QGINSE();
  set_command("/QG/SHOW/SMGLP", 0);
  out.clear();
  QGINSH();
  EXPECT_TRUE(printed("Smearing of Phi0  :      2.000"));
  EXPECT_TRUE(printed("Smearing of Z0    :      1.000"));
  EXPECT_TRUE(printed("Smearing of Kappa :      0.500"));
  // No arguments: every factor back to 1.
  set_command("/QG/SET/SMGLP", 0);
  QGINSE();
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(QGSMDR.R(k), 1.0f);
  select({});
  set_command("/QG/SHOW/BLOCKS", 0);
  out.clear();
  QGINSH();
  EXPECT_TRUE(printed("No DST blocks selected"));
  // The job's cuts back, as the cards left them.
  QGCUTS = cuts;
}

}  // namespace
