// The CS output stage: the DST association bank QGCS, the refits written
// into the CT banks and the DST CTRK blocks, the versions without silicon
// kept behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "framework/event_banks.hpp"
#include "testing/job.hpp"
#include "tracking/central/ct/ct.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"
#include "tracking/silicon/silicon.hpp"

namespace {

using xtavo_test::SiEvent;
using zebra::bank::chain_length;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

class CsOutput : public xtavo_test::CsGeometryTest {
 protected:
  void SetUp() override {
    CsGeometryTest::SetUp();
    book_si();
  }
  static void book_si() { RCLINK.I(lk::kSI) = SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1); }
  static int cs() { return RCLINK.I(lk::kCS); }
  static int qgcs() { return link(cs(), 1); }

  // Track t with a second fit: fit code, r-phi and z patterns, helix words
  // 11-15 (kappa 0.01 + t/1000), covariance 16-30, r-z words 41-45 and the
  // constraint vertex 90-92.
  static int track(int t, int code, int rphi, int z, const float* cvtx = nullptr) {
    IQ(cs() + 1) = std::max(IQ(cs() + 1), t);
    const int ct = SiEvent::track(t);
    const int cf = SiEvent::bank(ct, 2, "CSCF", 20, 98);
    IQ(cf + 1) = t, IQ(cf + 2) = 4000000 + 11, IQ(cf + 3) = code, IQ(cf + 4) = 3, IQ(cf + 8) = 1;
    IQ(cf + 9) = rphi, IQ(cf + 10) = z;
    const float helix[5] = {0.01f + 0.001f * t, 0.5f, 0.002f, 0.3f, 0.04f};
    for (int k = 0; k < 5; ++k) Q(cf + 11 + k) = helix[k], Q(cf + 70 + k) = helix[k] * 1.01f;
    for (int k = 0; k < 15; ++k) Q(cf + 16 + k) = 1e-4f * (k + 1), Q(cf + 75 + k) = 2e-4f * (k + 1);
    Q(cf + 41) = 0.31f, Q(cf + 42) = 0.05f, Q(cf + 43) = 7e-4f, Q(cf + 44) = 8e-4f, Q(cf + 45) = 9e-4f;
    for (int k = 0; k < 3; ++k) Q(cf + 90 + k) = cvtx ? cvtx[k] : 0.0f;
    return cf;
  }
  // A silicon hit with its local point (r-phi hits local x, z hits local z).
  static void hit(int code, float local) {
    const int si = RCLINK.I(lk::kSI);
    IQ(SiEvent::bank(si, 1, "SIHI", 0, 15) + 1) = code;
    const int x = SiEvent::bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 20);
    IQ(x + 1) = code, Q(x + 4) = local, Q(x + 6) = local;
  }
  // A crossing of track t with a ladder: view code, ladder, detector, local
  // x (word 20) and local z (word 22).
  void crossing(int t, int view, int ladder, int det, float lx, float lz) {
    e.extrapolation(t, view, ladder, det, 6, 0, 0);
    const int x = LQ(LQ(SiEvent::track(t) - 1) - 7);
    Q(x + 20) = lx, Q(x + 22) = lz;
  }
  static void vertex(int key, float x, float y, float z) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCS), -4, "CSVX", 0, 0, 13, 2, 0);
    IQ(l + 1) = key, IQ(l + 2) = 5;
    Q(l + 5) = x, Q(l + 6) = y, Q(l + 7) = z;
    for (int k = 0; k < 6; ++k) Q(l + 8 + k) = k == 0 ? 4e-6f : k == 2 ? 9e-6f : k == 5 ? 1.6e-5f : 0.0f;
  }
  SiEvent e;
};

TEST_F(CsOutput, NoSiliconHitsGiveAnEmptyBank) {
  track(1, 2, 0, 0);
  track(2, 2, 0, 0);
  vertex(4, 0.01f, 0.02f, 0.3f);
  CSCSQG();
  ASSERT_TRUE(live(qgcs()));
  ASSERT_EQ(nd(qgcs()), 12);
  EXPECT_EQ(iword(qgcs(), 1), 0);
  EXPECT_EQ(iword(qgcs(), 2), 4);
  EXPECT_EQ(iword(qgcs(), 3), 24);
  for (int k = 4; k <= 12; ++k) EXPECT_EQ(iword(qgcs(), k), 0) << k;
  EXPECT_TRUE(printed("No tracks output to CSQG bank")) << out;
  EXPECT_EQ(iword(cs(), 5), 0);
  // A second call replaces the bank.
  out.clear();
  CSCSQG();
  EXPECT_TRUE(printed("Existing CSQG bank dropped")) << out;
  EXPECT_EQ(chain_length(qgcs()), 1);
}

TEST_F(CsOutput, TracksHitsAndVertex) {
  // Track 1: barrel 1 r-phi 2103 and z 102105, barrel 2 r-phi 6201, the fit
  // constrained (16) and with z hits. Track 2 without silicon. Track 3: a z
  // hit only in barrel 2.
  const float v[3] = {0.01f, 0.02f, 0.3f};
  track(1, 18, 11, 1, v);
  track(2, 2, 0, 0);
  track(3, 2, 0, 10);
  hit(2103, 0.25f), hit(102105, -1.5f), hit(6201, 0.5f), hit(106203, 2.5f);
  crossing(1, 1, 2, 1, 0.24f, -1.4f);
  crossing(1, 2, 102, 1, 0.23f, -1.4f);
  crossing(1, 1, 6, 2, 0.51f, 1.1f);
  crossing(3, 2, 106, 2, -0.7f, 2.4f);
  // nt 3, two barrels: rows b1 r-phi, b2 r-phi, b1 z, b2 z.
  e.association(4, {2103, 0, 0, 6201, 0, 0, 102105, 0, 0, 0, 0, 106203});
  vertex(4, v[0], v[1], v[2]);
  vertex(0, 0.5f, 0.5f, 0.5f);
  CRO.I(cro::kDebug) = 2;
  const float field = CTOCR.R(ctocr::kField);
  CTOCR.R(ctocr::kField) = 4.35f;
  CSCSQG();
  CTOCR.R(ctocr::kField) = field;
  CRO.I(cro::kDebug) = 0;
  ASSERT_TRUE(live(qgcs())) << out;
  const int q = qgcs();
  ASSERT_EQ(nd(q), 12 + 28 * 3);
  EXPECT_EQ(iword(q, 1), 3);
  EXPECT_EQ(iword(cs(), 5), 3);
  struct Row {
    int number, b1, b2, code;
  } rows[] = {{1, 502103, 6201, 2}, {2, 0, 0, 2}, {3, 0, 0, 306200}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(iword(q, 4 * (k + 1)), rows[k].number) << k;
    EXPECT_EQ(iword(q, 4 * (k + 1) + 1), rows[k].b1) << k;
  }
  EXPECT_EQ(iword(q, 4 + 2), 6201) << "r-phi only: ladder from the hit, detector from the crossing";
  EXPECT_EQ(iword(q, 4 + 3), 2) << "z hits drop the constraint value";
  EXPECT_EQ(iword(q, 12 + 2), 306200) << "z only: ladder and detector of the z hit";
  EXPECT_EQ(iword(q, 12 + 3), 2);
  const int r1 = q + 3 + 4 * 3, r2 = r1 + 24;
  EXPECT_FLOAT_EQ(Q(r1 + 5), 0.011f);
  EXPECT_FLOAT_EQ(Q(r1 + 8), 0.31f) << "TANL of the r-z fit";
  EXPECT_FLOAT_EQ(Q(r1 + 9), 0.05f);
  EXPECT_FLOAT_EQ(Q(r1 + 18), 7e-4f);
  EXPECT_FLOAT_EQ(Q(r1 + 20), 9e-4f);
  EXPECT_EQ(Q(r1 + 10), 0.0f);
  EXPECT_FLOAT_EQ(Q(r1 + 21), 0.25f);
  EXPECT_FLOAT_EQ(Q(r1 + 22), -1.5f);
  EXPECT_FLOAT_EQ(Q(r1 + 23), 0.5f);
  EXPECT_FLOAT_EQ(Q(r1 + 24), 1.1f);
  EXPECT_FLOAT_EQ(Q(r2 + 8), 0.3f) << "no z hits: the helix's own TANL";
  EXPECT_FLOAT_EQ(Q(r2 + 18), 1e-3f);
  EXPECT_EQ(Q(r2 + 21), 0.0f);
  // Momentum from the helix: pt = 0.29979 B / (2 kappa) with the CT field.
  const float pt = std::hypot(Q(r1 + 1), Q(r1 + 2));
  EXPECT_GT(pt, 0.0f);
  EXPECT_NEAR(Q(r1 + 3) / pt, 0.31f, 1e-5f);
  const int vw = q + 12 + 28 * 3 - 9;
  EXPECT_FLOAT_EQ(Q(vw + 1), 0.01f) << "the key-4 vertex, not the one booked last";
  EXPECT_FLOAT_EQ(Q(vw + 9), 1.6e-5f);
  EXPECT_TRUE(printed("Found  3 CS tracks,  2 with SI hits (including  1 with xy hits,  2 with z hits)")) << out;
  EXPECT_TRUE(printed("Found ISI= 4 pvtx with  5  0  0 tracks at      0.0100    0.0200    0.3000")) << out;
  EXPECT_TRUE(printed("Found  1 CS tracks constrained to vertex at    0.0100    0.0200    0.3000")) << out;
  EXPECT_TRUE(printed("Output  3/  3 tracks to CSQG bank:   1 ( 1) SI(x),  2 ( 1) SI(z),  1 ( 0) non-SI")) << out;
  EXPECT_TRUE(printed("CSQG p.vtx :    0.0100    0.0200    0.3000  +/-    0.0020    0.0030    0.0040")) << out;
  EXPECT_FALSE(printed("SI hits error")) << out;
}

TEST_F(CsOutput, ConstraintVertexAndHitCountChecks) {
  // Fit codes with the value 16 (18, 16) are held to the vertex; 47 has it
  // not (47 modulo 32 is 15).
  struct Case {
    float dx;
    int code;
    bool made;
  } cases[] = {{0.0f, 18, true}, {0.0001f, 18, true}, {0.0002f, 18, false}, {0.0002f, 16, false}, {0.0002f, 47, true}};
  for (const Case& c : cases) {
    xtavo_test::new_event();
    header(7, 100);
    CSZEBR();
    book_si();
    const float cv[3] = {0.0f + c.dx, 0.0f, 0.0f};
    track(1, c.code, 1, 0, cv);
    hit(2103, 0.1f);
    crossing(1, 1, 2, 1, 0.1f, 0.0f);
    e.association(4, {2103, 0, 0, 0});
    vertex(4, 0.0f, 0.0f, 0.0f);
    out.clear();
    CSCSQG();
    EXPECT_EQ(live(qgcs()), c.made) << c.dx << out;
    EXPECT_EQ(printed("Track  1 constrained to    0.0002    0.0000    0.0000 instead of    0.0000    0.0000    0.0000"),
              !c.made)
        << out;
  }
  // The fit says two r-phi hits, the association gives one: reported, stored.
  xtavo_test::new_event();
  header(7, 100);
  CSZEBR();
  book_si();
  track(1, 2, 11, 0);
  hit(2103, 0.1f);
  crossing(1, 1, 2, 1, 0.1f, 0.0f);
  e.association(4, {2103, 0, 0, 0});
  out.clear();
  CSCSQG();
  EXPECT_TRUE(printed("SI hits error for track  1:   2  0      2103       0       0       0")) << out;
  EXPECT_EQ(iword(qgcs(), 1), 1);
}

// CT tracks: n tracks with hit lists of nhit words and residual banks.
class CsCtOutput : public CsOutput {
 protected:
  static int ct() { return link(RCLINK.I(lk::kCD), 4); }
  static int ctts(int i) { return link(ct(), i); }
  void book_ct(int n, int nhit) {
    int32_t& cd = RCLINK.I(lk::kCD);
    if (live(link(cd, 4))) MZDROP(ixstor(), LQ(cd - 4), "L");
    IQ(SiEvent::bank(cd, 4, "CT  ", n, 1) + 1) = n;
    for (int i = 1; i <= n; ++i) {
      const int ts = SiEvent::bank(ct(), i, "CTTS", 5, 48);
      IQ(ts + 1) = 111, IQ(ts + 3) = 2;
      const int th = SiEvent::bank(ts, 1, "CTTH", 3, nhit);
      for (int k = 1; k <= nhit; ++k) IQ(th + k) = 900 + k;
      SiEvent::bank(ts, 2, "CTTR", 2, 1);
      for (int j = 1; j <= 2; ++j) SiEvent::bank(link(ts, 2), j, "CTR ", 0, nhit);
    }
  }
  // The per-hit banks of track t's second fit: n hit codes, residuals, radii.
  static void hits(int t, int n) {
    const int cf = link(SiEvent::track(t), 2);
    IQ(cf + 4) = n;
    int l = SiEvent::bank(cf, 15, "CSTH", 0, n);
    for (int k = 1; k <= n; ++k) IQ(l + k) = 5000 + k;
    l = SiEvent::bank(link(SiEvent::track(t), 2), 1, "CSFR", 0, n);
    for (int k = 1; k <= n; ++k) Q(l + k) = 0.001f * k;
    l = SiEvent::bank(link(SiEvent::track(t), 2), 6, "CSZR", 0, n);
    for (int k = 1; k <= n; ++k) Q(l + k) = 0.01f * k;
    l = SiEvent::bank(link(SiEvent::track(t), 2), 2, "CSRR", 0, n);
    Q(l + 1) = 6.1f;
  }
};

TEST_F(CsCtOutput, TracksUpdatedInPlace) {
  book_ct(2, 3);
  track(1, 18, 11, 1);
  track(2, 2, 0, 0);
  hits(1, 5);
  hits(2, 2);
  csff_i(csff::kOutput, 1) = 1;
  csff_i(csff::kOutput, 4) = 0;
  CRO.I(cro::kDebug) = 2;
  CSOUTP();
  CRO.I(cro::kDebug) = 0;
  const int t1 = ctts(1), t2 = ctts(2);
  EXPECT_EQ(IQ(t1 + 1), 111 + 100000 + 20000) << "one z hit and two r-phi hits";
  EXPECT_EQ(IQ(t2 + 1), 111);
  EXPECT_EQ(IQ(t1 + 3), 2) << "the fit code modulo 16";
  const int cf = link(SiEvent::track(1), 2);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(Q(t1 + 11 + k), Q(cf + 70 + k)) << k;
  EXPECT_EQ(Q(t1 + 41), Q(t1 + 14));
  EXPECT_EQ(Q(t1 + 45), Q(t1 + 30));
  EXPECT_FLOAT_EQ(Q(t1 + 37), std::sqrt(Q(t1 + 38) * Q(t1 + 38) + 0.011025f));
  EXPECT_FLOAT_EQ(Q(t1 + 39), std::hypot(Q(t1 + 34), Q(t1 + 35)));
  // The hit list grows to the refit's count; a longer one keeps its tail.
  const int th1 = link(t1, 1), th2 = link(t2, 1);
  ASSERT_EQ(nd(th1), 5);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(IQ(th1 + k), 5000 + k);
  ASSERT_EQ(nd(th2), 3);
  EXPECT_EQ(IQ(th2 + 2), 5002);
  EXPECT_EQ(IQ(th2 + 3), 903);
  EXPECT_FLOAT_EQ(Q(link(link(t1, 2), 1) + 5), 0.005f);
  EXPECT_FLOAT_EQ(Q(link(link(t1, 2), 2) + 4), 0.04f);
  EXPECT_EQ(iword(cs(), 3), 2);
  EXPECT_TRUE(printed("CSOUTP called")) << out;
  EXPECT_TRUE(printed("CTTH bank pushed by  2 words for track   1")) << out;
  EXPECT_TRUE(printed("  2 out of  2 CT tracks updated with silicon fits")) << out;
  EXPECT_FALSE(printed("Temorary links")) << out;
  EXPECT_EQ(chain_length(ct()), 1);

  // A second update adds the silicon hits again; card 0 leaves the tracks.
  CSOUTP();
  EXPECT_EQ(IQ(ctts(1) + 1), 111 + 2 * 120000);
  csff_i(csff::kOutput, 1) = 0;
  CSOUTP();
  EXPECT_EQ(IQ(ctts(1) + 1), 111 + 2 * 120000);
  EXPECT_EQ(iword(cs(), 3), 4);
}

TEST_F(CsCtOutput, VersionsWithoutSiliconKeptSecond) {
  book_ct(1, 3);
  const int cx = SiEvent::bank(RCLINK.I(lk::kCD), 7, "CX  ", 2, 4);
  IQ(cx + 1) = 77;
  track(1, 2, 1, 0);
  hits(1, 3);
  csff_i(csff::kOutput, 1) = 2;
  csff_i(csff::kOutput, 4) = 0;
  CSOUTP();
  ASSERT_EQ(chain_length(ct()), 2);
  const int kept = LQ(ct());
  EXPECT_EQ(IQ(link(ct(), 1) + 1), 111 + 10000) << "the silicon version first";
  EXPECT_EQ(IQ(link(kept, 1) + 1), 111);
  EXPECT_EQ(IQ(link(link(kept, 1), 1) + 1), 901) << "the kept one has its own hit list";
  EXPECT_EQ(IQ(ct()) & 1, 1) << "status bit 1 on the updated bank";
  EXPECT_EQ(IQ(kept) & 1, 0);
  EXPECT_EQ(RCLINK.I(lk::kCT), ct());
  // No vertex update: the kept CX bank alone comes back.
  EXPECT_EQ(chain_length(link(RCLINK.I(lk::kCD), 7)), 1);
  EXPECT_EQ(IQ(link(RCLINK.I(lk::kCD), 7) + 1), 77);
  for (int j = 11; j <= 16; ++j) EXPECT_EQ(link(cs(), j), 0) << j;

  // Without a CT bank nothing happens at all.
  MZDROP(ixstor(), LQ(RCLINK.I(lk::kCD) - 4), "L");
  IQ(cs() + 3) = 0;
  CSOUTP();
  EXPECT_EQ(iword(cs(), 3), 0);
  EXPECT_FALSE(live(ct()));
}

// DST input: CTRK blocks, GNRL and a VRTX block.
class CsDstOutput : public CsCtOutput {
 protected:
  void dst_event(int ngnrl_int) {
    xtavo_test::new_dst_event(420);
    header(7, 100);
    CSZEBR();
    book_si();
    csff_i(csff::kInput, 1) = 2;
    CSCXUS.input = 0;
    int32_t iw[90] = {};
    float rw[80] = {};
    int a = 0, b = 0;
    QGSBLK("GNRL", 1, ngnrl_int, iw, a, 10, rw, b);
    for (int n = 1; n <= 2; ++n) {
      for (int k = 0; k < 22; ++k) iw[k] = 10 * n + k;
      for (int k = 0; k < 79; ++k) rw[k] = float(n + k);
      QGSBLK("CTRK", n, 22, iw, a, 79, rw, b);
    }
    QGSBLK("VRTX", 1, 3, iw, a, 12, rw, b);
    QGFUNS();
  }
  static int qg() { return RCLINK.I(lk::kQG); }
};

TEST_F(CsDstOutput, BlocksUpdatedAndKept) {
  dst_event(20);
  track(1, 18, 1, 0);
  hits(1, 3);
  csff_i(csff::kOutput, 1) = 2;
  csff_i(csff::kOutput, 4) = 0;
  CRO.I(cro::kDebug) = 2;
  CSOUTP();
  CRO.I(cro::kDebug) = 0;
  EXPECT_EQ(iword(cs(), 4), 1);
  EXPECT_TRUE(printed("  1 out of  2 CTRK DST blocks updated with silicon fits")) << out;
  EXPECT_TRUE(printed("Non-SI trks,vtx saved in duplicate CTRK,GNRL blocks")) << out;
  ASSERT_EQ(chain_length(link(qg(), qg::kGNRL)), 2);
  ASSERT_EQ(chain_length(link(qg(), qg::kCTRK)), 2);
  EXPECT_EQ(chain_length(link(qg(), qg::kVRTX)), 1) << "the kept VRTX comes back";
  int ival = 0, ok = 0, okr = 0;
  float r = 0;
  QGFWRD("GNRL", 1, QGGIPA.JGXXX1, ival, ok, 0, r, okr);
  EXPECT_EQ(ival, 1) << "the silicon GNRL first";
  int32_t iw[22];
  float rw[79];
  int ni = 0, nr = 0;
  QGFBLK("CTRK", 1, 22, iw, ni, 79, rw, nr);
  const int cf = link(SiEvent::track(1), 2);
  EXPECT_EQ(rw[QGCRPA.JCKAPP - 1], Q(cf + 70));
  EXPECT_EQ(rw[QGCRPA.JCEM55 - 1], Q(cf + 89));
  EXPECT_EQ(rw[QGCRPA.JCEM41 - 1], Q(cf + 81));
  EXPECT_FLOAT_EQ(rw[QGCRPA.JCR1 - 1], 6.1f);
  EXPECT_EQ(iw[QGCIPA.JCFTYP - 1], 2);
  QGFBLK("CTRK", 2, 22, iw, ni, 79, rw, nr);
  EXPECT_EQ(rw[QGCRPA.JCKAPP - 1], float(2 + QGCRPA.JCKAPP - 1)) << "block 2 has no refit";
  // The kept CTRK bank, second in the chain, holds the input words.
  const int kept = LQ(link(qg(), qg::kCTRK));
  ASSERT_TRUE(live(kept));
  for (int j = 11; j <= 16; ++j) EXPECT_EQ(link(cs(), j), 0) << j;
}

TEST_F(CsDstOutput, FailedXxx1KeepsTheVertexBlocks) {
  dst_event(1);
  track(1, 2, 1, 0);
  hits(1, 3);
  csff_i(csff::kOutput, 1) = 2;
  CSOUTP();
  EXPECT_TRUE(printed("Error calling QGSWRD")) << out;
  EXPECT_EQ(chain_length(link(qg(), qg::kVRTX)), 1);
  EXPECT_EQ(chain_length(link(qg(), qg::kCTRK)), 1);
  EXPECT_EQ(iword(cs(), 4), 0);
}

TEST_F(CsDstOutput, AssociationBankThroughTheDstAndBack) {
  dst_event(20);
  track(1, 18, 11, 1);
  hit(2003, 0.25f), hit(102105, -1.5f), hit(6001, 0.5f);
  crossing(1, 1, 2, 1, 0.24f, -1.4f);
  crossing(1, 2, 102, 1, 0.23f, -1.4f);
  crossing(1, 1, 6, 2, 0.51f, 1.1f);
  e.association(4, {2003, 6001, 102105, 0});
  CSCSQG();
  ASSERT_EQ(iword(qgcs(), 1), 1) << out;
  // The DST builder moves the bank below GNRL; the reader gives the hits back.
  QGSICS();
  int ladder = 0, det = 0, rphi = 0, z = 0;
  QGCSLD(1, 1, ladder, det, rphi, z);
  EXPECT_EQ(ladder, 2);
  EXPECT_EQ(det, 1);
  EXPECT_EQ(rphi, 2003);
  EXPECT_EQ(z, 102105);
  QGCSLD(1, 2, ladder, det, rphi, z);
  EXPECT_EQ(ladder, 6);
  EXPECT_EQ(det, 2) << "the detector of the r-phi hit's crossing";
  EXPECT_EQ(rphi, 6001);
  EXPECT_EQ(z, 0);
  out.clear();
  QGCSPR();
  // The codes and the local coordinates come back from the bank's reals.
  EXPECT_TRUE(printed("    1   1    2003  102105       0.2500   -1.5000    ")) << out;
  EXPECT_TRUE(printed("    1   2    6001       0       0.5000    1.1000    ")) << out;
}

// The DST cluster table: one line per cluster the packing names, a cluster
// whose code decodes to 0 left out; then the rebuilt hits.
TEST_F(CsDstOutput, ClusterTableOfTheDst) {
  dst_event(1);
  CRO.I(cro::header(hword::kEvt)) = 4321;
  // The bank as the DST carries it, below GNRL.
  int32_t sup = link(qg(), qg::kGNRL), q = 0;
  MZPUSH(ixevent(), sup, 3, 0, "I");
  MZBOOK(ixevent(), q, sup, -3, "QGSI", 0, 0, 7, 2, 0);
  SBIT1(IQ(q), 1);
  SILINK.I(silk::kQgsi) = q;
  IQ(q + 1) = 3;
  const int code[3] = {1001, 0, 112305}, nch[3] = {2, 1, 3}, off[3] = {0, 0, 1};
  const float pos[3] = {100.25f, 5.0f, 300.5f}, pulse[3] = {std::exp(1.0f), 2.7f, std::exp(1.5f)};
  const float noise[3] = {0.125f, 0.5f, std::exp(1.0f) / 8}, dummy[3] = {};
  SIQGPK(3, code, nch, off, pos, dummy, pulse, noise, &IQ(q + 2));
  out.clear();
  QGSIPR();
  const std::vector<std::string> l = lines();
  const std::vector<std::string> want = {
      "",
      "",
      "",
      "               QG Silicon Clusters for event     100   4321",
      "-----------------------------------------",
      "",
      "  Clus        Hit     Nch   Ch0      Pos         Res       Sig      Noi",
      "    1         1001     2     0     100.2500    0.0000    2.7183    0.1250",
      "    3       112305     3     1     300.5000    0.0000    4.4817    0.3398",
      "",
      "",
      "",
  };
  ASSERT_GE(l.size(), want.size()) << out;
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + long(want.size())), want) << out;
  // The clusters rebuilt from the bank below GNRL (ladders 1 and 112 among
  // them), their hits printed.
  EXPECT_FALSE(printed("No QGSI bank hanging from GNRL bank.")) << out;
  std::set<int> ladders;
  for (int c : zebra::bank::chain(link(RCLINK.I(lk::kSI), 2))) ladders.insert(iword(c, 1) / 1000);
  EXPECT_EQ(chain_length(link(RCLINK.I(lk::kSI), 2)), 3);
  EXPECT_TRUE(ladders.count(1) && ladders.count(112)) << out;
  EXPECT_TRUE(printed("               Silicon Hits for event")) << out;
}

// The CX vertex made again on DST input: the vertex-membership words
// cleared, and with the z constraint the fit types cut to their four lowest
// bits and each block refitted (the fixture's tracks have no errors, so each
// refit fails and returns the block's number).
TEST_F(CsDstOutput, CxVertexAgainFromTheDstTracks) {
  for (int ixz : {0, 2}) {
    SCOPED_TRACE(ixz);
    dst_event(20);
    for (int n = 1; n <= 2; ++n) {
      int oki = 0, okr = 0;
      QGSWRD("CTRK", n, QGCIPA.JCVPAT, 6, oki, 0, 0.0f, okr);
      QGSWRD("CTRK", n, QGCIPA.JCFTYP, 16 * n + 4, oki, 0, 0.0f, okr);
    }
    csff_i(csff::kFits, 5) = ixz;
    CSDBUG.I(1) = CSDBUG.I(9) = 1;
    out.clear();
    CSCXUP();
    CSDBUG.I(1) = CSDBUG.I(9) = 0;
    EXPECT_TRUE(printed("CSCXUP called; vertex finding using SI tracks")) << out;
    EXPECT_TRUE(printed("non-SI pvtx:")) << out;
    for (int n = 1; n <= 2; ++n) {
      int ival = -1, oki = 0, okr = 0;
      float r = 0;
      QGFWRD("CTRK", n, QGCIPA.JCVPAT, ival, oki, 0, r, okr);
      EXPECT_EQ(ival, 0) << n;
      QGFWRD("CTRK", n, QGCIPA.JCFTYP, ival, oki, 0, r, okr);
      EXPECT_EQ(ival, ixz == 2 ? 4 : 16 * n + 4) << n;
    }
    EXPECT_EQ(printed("Error in QGCTRE for track  1, IERR=    1"), ixz == 2) << out;
    EXPECT_EQ(printed("Error in QGCTRE for track  2, IERR=    2"), ixz == 2) << out;
  }
}

}  // namespace
