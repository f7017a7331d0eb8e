// The MM tracks in the DST: the MUON block of each track MMBAT made carries
// its code and words.
#include <gtest/gtest.h>

#include <cmath>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "muon/mb/mb.hpp"
#include "muon/mm/mm.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"

namespace {

class MmDst : public xtavo_test::JobTest {
 protected:
  MmDst() : JobTest(xtavo_test::Start::Dst) {}
};

TEST_F(MmDst, EveryTrackGivesAMuonBlockWithItsCodeAndWords) {
  using xtavo_test::book;
  MBINIT();
  MMINIT();
  xtavo_test::new_dst_event(420);
  RCLINK.I(lk::kMU) = book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
  IQ(RCLINK.I(lk::kMU) + 1) = 1;
  const int lmb = book(RCLINK.I(lk::kMU), 1, "MB  ", 4, 2);
  RCLINK.I(lk::kMB) = lmb;
  for (int t = 0; t < 2; ++t) {
    const int l = book(lmb, 3, "MBTR", 1, 34, {.ns = 1, .iod = 3});
    IQ(l + 2) = 1, IQ(l + 10) = 3 + t;
    const float phi = 0.5f + 2.0f * t;
    Q(l + 11) = 1.5f + t;
    Q(l + 14) = 500 * std::cos(phi), Q(l + 15) = 500 * std::sin(phi), Q(l + 16) = 40.0f * t;
    Q(l + 17) = std::cos(phi), Q(l + 18) = std::sin(phi), Q(l + 19) = 0;
    Q(l + 20) = 0.3f, Q(l + 21) = 0.4f, Q(l + 22) = 2.0f, Q(l + 27) = 1e-4f, Q(l + 29) = 2e-4f, Q(l + 30) = 0.01f;
    book(l, 1, "MBTH", 0, 1);
    ++IQ(lmb + 1);
  }
  MMBAT();
  QGMUON();
  int n = 0;
  QGNBLK("MUON", n);
  ASSERT_EQ(n, 2);
  int k = 0;
  for (int l = zebra::bank::link(RCLINK.I(lk::kMM), 1); zebra::bank::live(l); l = LQ(l)) {
    ++k;
    int v = 0, oki = 0, okr = 0;
    float r = 0;
    QGFWRD("MUON", k, QGMIPA.JMKODE, v, oki, QGMRPA.JMPHI, r, okr);
    EXPECT_EQ(v, 2);
    EXPECT_FLOAT_EQ(r, Q(l + 26));
    QGFWRD("MUON", k, QGMIPA.JMNDOF, v, oki, QGMRPA.JMZ, r, okr);
    EXPECT_EQ(v, IQ(l + 10));
    EXPECT_FLOAT_EQ(r, Q(l + 16));
    QGFWRD("MUON", k, QGMIPA.JMNMBH, v, oki, QGMRPA.JMCOXY, r, okr);
    EXPECT_EQ(v, 1);
    EXPECT_FLOAT_EQ(r, 0.01f);
  }
  EXPECT_EQ(k, 2);
}

}  // namespace
