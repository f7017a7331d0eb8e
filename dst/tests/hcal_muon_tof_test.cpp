/*
 * Builds small event records in memory and checks that the TOF, HCAL and MUON builders turn them
 * into the expected blocks. A typical test books banks under the event's RCLINK links, writes
 * their integer (IQ) and real (Q) words, runs QGTOF, QGHCAL or QGMUON, then reads words back by
 * block number with QGNBLK and QGFWRD. The muon truth tests also book generated particles and
 * chamber entries, and mostly call QGMMMC directly for one candidate. Banks have to be complete
 * before the builder runs, and tests that loop over cases call new_event so that nothing carries
 * over between them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"
#include "testing/banks.hpp"
#include "fortran/intrinsics.hpp"

namespace {

using dsttest::Event;
using xtavo_test::book;

// Adds nothing to Event; it groups the tests under one name and is the base for MuonTruth.
class Outer : public Event {
 protected:
};

TEST_F(Outer, TofBlocksInChainOrder) {
  // A parent's address is stored in RCLINK before its children are booked, because the bookings
  // below reach the parent through that link.
  RCLINK.I(lk::kTB) = book(RCLINK.I(lk::kEC), 1, "TB", 1, 30);
  for (int k = 0; k < 2; ++k) {
    int h = book(RCLINK.I(lk::kTB), 1, "TBHT", 0, 46);
    IQ(h + 2) = 0x10 + k;
    // Word 9 comes back divided by 1000: the second hit holds 1501 and is read as 1.501, while
    // word 46 is passed on unscaled.
    Q(h + 9) = 1500.0f + k;
    Q(h + 46) = 2.5f;
  }
  QGTOF();
  int n = 0;
  QGNBLK("TOF ", n);
  EXPECT_EQ(n, 2);
  int v, oki, okr;
  float r;
  // One call fetches one integer word and one real word of a block. Calls that need just one of
  // the two pass 0 as the other position.
  QGFWRD("TOF", 1, QGTIPA.JTFLAG, v, oki, QGTRPA.JTTOF, r, okr);
  EXPECT_EQ(v, 0x11);  // the last hit booked heads the chain
  EXPECT_FLOAT_EQ(r, 1.501f);
  QGFWRD("TOF", 2, 0, v, oki, QGTRPA.JTDTHT, r, okr);
  EXPECT_FLOAT_EQ(r, 2.5f);
  QGTQUA(4 | 256);
  // The two flags expected to be 1 are checked together with their neighbours, so an index shifted
  // by one would fail.
  EXPECT_EQ(QGQTOF.I(1), 0);
  EXPECT_EQ(QGQTOF.I(2), 1);
  EXPECT_EQ(QGQTOF.I(3), 0);
  EXPECT_EQ(QGQTOF.I(4), 1);
  EXPECT_EQ(QGQTOF.I(5), 0);
}

TEST_F(Outer, HcalAndMuonBlocks) {
  int lhm = book(RCLINK.I(lk::kHC), 4, "HM", 3, 0);
  RCLINK.I(lk::kHM) = lhm;
  // Link 2 of HM stays empty on purpose. The clusters on links 1 and 3 have the same strip word
  // and angles and differ in source word (512 against 2048), energy (4 against 12) and bank
  // number.
  for (int i : {1, 3}) {
    int l = book(RCLINK.I(lk::kHM), i, "HMCL", 0, 30);
    // With 11 integer words after word 1, the reals start at word 13, which is why R(1) is written
    // at l + 13.
    IQ(l + 1) = 11;       // integer words that follow
    IQ(l + 6) = i == 3 ? 2048 : 512;
    IQ(l + 11) = 7;       // NSTR
    Q(l + 13) = 4.0f * i;  // R(1) = E
    Q(l + 15) = 1.0f;      // R(3) = THET
    Q(l + 17) = 2.0f;      // R(5) = PHI
    // The word at offset -5 is the bank number; a muon match reports it as JMIHCA.
    IQ(l - 5) = i;
  }
  QGHCAL();
  int n = 0;
  QGNBLK("HCAL", n);
  // The count follows the three links of HM, not the two clusters, so block number and link number
  // stay equal.
  EXPECT_EQ(n, 3);
  int v, oki, okr;
  float r;
  QGFWRD("HCAL", 3, QGHIPA.JHSOUR, v, oki, QGHRPA.JHE, r, okr);
  EXPECT_EQ(v, 2048);
  EXPECT_FLOAT_EQ(r, 12.0f);
  QGFWRD("HCAL", 2, QGHIPA.JHSOUR, v, oki, QGHRPA.JHE, r, okr);
  EXPECT_EQ(v, 0);  // empty link: block left clear

  RCLINK.I(lk::kMM) = book(RCLINK.I(lk::kMU), 3, "MM", 1, 0);
  int m = book(RCLINK.I(lk::kMM), 1, "MMCD", 6, 40);
  IQ(m + 1) = 122;
  // A negative angle is moved up by one turn: -1.0 must come out as 2 pi - 1, about 5.283.
  Q(m + 26) = -1.0f;
  // The pole-tip match bank repeats values 7, 1 and 2, which both clusters carry in NSTR, THET and
  // PHI. The expected answer is cluster 3, the one with source word 2048.
  int pole = book(LQ(RCLINK.I(lk::kMM) - 1), 5, "MMHP", 1, 11);
  Q(pole + 1) = 7.0f;
  Q(pole + 4) = 1.0f;
  Q(pole + 6) = 2.0f;
  Q(pole + 10) = 0.3f;
  // The address is followed again from RCLINK instead of reusing pole, since a ZEBRA booking may
  // move banks and leave a saved address stale.
  book(LQ(LQ(RCLINK.I(lk::kMM) - 1) - 5), 1, "HMRF", 0, 1);
  QGMUON();
  QGFWRD("MUON", 1, QGMIPA.JMSOUR, v, oki, QGMRPA.JMPHI, r, okr);
  // None of the words written above holds 24576; the builder supplies this value itself.
  EXPECT_EQ(v, 24576);
  EXPECT_FLOAT_EQ(r, 2 * fortran::pi<float> - 1.0f);
  QGFWRD("MUON", 1, QGMIPA.JMIHCA, v, oki, QGMRPA.JMCHHB, r, okr);
  EXPECT_EQ(v, 3);
  EXPECT_FLOAT_EQ(r, 0.3f);
  QGFWRD("MUON", 1, QGMIPA.JMKODE, v, oki, 0, r, okr);
  EXPECT_EQ(v, 122);
}

// Every word of the TOF, HCAL and MUON blocks from its source word.
TEST_F(Outer, WordsOfTheOuterBlocks) {
  RCLINK.I(lk::kTB) = book(RCLINK.I(lk::kEC), 1, "TB", 1, 30);
  int h = book(RCLINK.I(lk::kTB), 1, "TBHT", 0, 46);
  // Each word holds 100 plus its own number, so a wrong result shows which word was read: 115 can
  // only be word 15. Word 2 is the integer flag and has to be written after this loop, which would
  // otherwise overwrite it.
  for (int k = 1; k <= 46; ++k) Q(h + k) = 100.0f + k;
  IQ(h + 2) = 0x2a;
  QGTOF();
  const std::pair<int, float> tof[] = {{QGTRPA.JTMULT, 115}, {QGTRPA.JTDMUL, 116}, {QGTRPA.JTTHET, 104},
                                       {QGTRPA.JTDTHE, 105}, {QGTRPA.JTPHI, 106},  {QGTRPA.JTTOF, 0.109f},
                                       {QGTRPA.JTDTOF, 0.110f}, {QGTRPA.JTDTHT, 146}};
  int v, oki, okr;
  float r;
  QGFWRD("TOF ", 1, QGTIPA.JTFLAG, v, oki, 0, r, okr);
  EXPECT_EQ(v, 0x2a);
  for (auto [pos, want] : tof) {
    QGFWRD("TOF ", 1, 0, v, oki, pos, r, okr);
    EXPECT_FLOAT_EQ(r, want) << pos;
  }

  RCLINK.I(lk::kHM) = book(RCLINK.I(lk::kHC), 4, "HM", 1, 0);
  int l = book(RCLINK.I(lk::kHM), 1, "HMCL", 0, 28);
  IQ(l + 1) = 11;
  // Integer word k holds 60 + k, so JHSOUR = 66 proves word 6. The reals follow from word 13 in
  // steps of 0.5, up to 8.0 in word 28.
  for (int k = 2; k <= 12; ++k) IQ(l + k) = 60 + k;
  for (int k = 1; k <= 16; ++k) Q(l + 12 + k) = 0.5f * k;
  QGHCAL();
  const std::pair<int, int> hint[] = {{QGHIPA.JHSOUR, 66}, {QGHIPA.JHNTOW, 67}, {QGHIPA.JHNL14, 68},
                                      {QGHIPA.JHNL58, 69}, {QGHIPA.JHNL90, 70}, {QGHIPA.JHNSTR, 71},
                                      {QGHIPA.JHTWBT, 72}};
  for (auto [pos, want] : hint) {
    QGFWRD("HCAL", 1, pos, v, oki, 0, r, okr);
    EXPECT_EQ(v, want) << pos;
  }
  // Listed in bank order: entry k, counted from 0, is read from word 13 + k and must equal 0.5 *
  // (k + 1).
  const int hreal[16] = {QGHRPA.JHE,    QGHRPA.JHDE,   QGHRPA.JHTHET, QGHRPA.JHDTHE, QGHRPA.JHPHI,  QGHRPA.JHDPHI,
                         QGHRPA.JHTHE1, QGHRPA.JHTHE2, QGHRPA.JHPHI1, QGHRPA.JHPHI2, QGHRPA.JHFIN1, QGHRPA.JHET,
                         QGHRPA.JHES,   QGHRPA.JHEUNC, QGHRPA.JHDYSC, QGHRPA.JHDXSC};
  for (int k = 0; k < 16; ++k) {
    QGFWRD("HCAL", 1, 0, v, oki, hreal[k], r, okr);
    EXPECT_FLOAT_EQ(r, 0.5f * (k + 1)) << k;
  }

  // Three candidates (block 1 heads the chain): barrel and end-cap match,
  // the end cap overriding; barrel match alone; an end-cap match bank
  // without a matched cluster.
  RCLINK.I(lk::kMM) = book(RCLINK.I(lk::kMU), 3, "MM", 1, 0);
  // Counts down because a newly booked bank becomes the head of the chain, so candidate 1 has to
  // be booked last to end up as block 1.
  for (int c = 3; c >= 1; --c) {
    int m = book(RCLINK.I(lk::kMM), 1, "MMCD", 6, 30);
    for (int k = 1; k <= 10; ++k) IQ(m + k) = 10 + k;
    for (int k = 11; k <= 30; ++k) Q(m + k) = 0.25f * k;
    // Match links per candidate, 4 for the barrel and 6 for the end cap; 0 only fills the row and
    // is skipped.
    const int links[3][2] = {{4, 6}, {4, 0}, {6, 0}};
    for (int jl : links[c - 1]) {
      if (jl == 0) continue;
      // The candidate just booked is the head of the chain, so link -1 of MM leads to it.
      int la = book(LQ(RCLINK.I(lk::kMM) - 1), jl, "MMHM", 1, 11);
      Q(la + 10) = jl == 4 ? 0.7f : 0.9f;
      Q(la + 11) = jl == 4 ? 3.9f : 2.2f;
      // Candidate 3 keeps its match bank but gets no cluster beneath it, and then all three match
      // words must stay zero.
      if (c == 3) continue;
      int lc = book(LQ(LQ(RCLINK.I(lk::kMM) - 1) - jl), 1, "HMCL", 0, 1);
      IQ(lc - 5) = jl == 4 ? 5 : 6;
    }
  }
  QGMUON();
  const std::pair<int, int> mint[] = {{QGMIPA.JMKODE, 11}, {QGMIPA.JMNMBH, 12}, {QGMIPA.JMFITZ, 13},
                                      {QGMIPA.JMNEXZ, 15}, {QGMIPA.JMNEYZ, 16}, {QGMIPA.JMNHST, 17},
                                      {QGMIPA.JMNDOF, 20}, {QGMIPA.JMSOUR, 24576}};
  for (auto [pos, want] : mint) {
    QGFWRD("MUON", 1, pos, v, oki, 0, r, okr);
    EXPECT_EQ(v, want) << pos;
  }
  // Each value is a quarter of its word number. JMPHI is therefore 6.5, more than 2 pi, and is
  // expected unchanged: only the negative angle of the earlier test was shifted.
  const std::pair<int, int> mreal[] = {{QGMRPA.JMCHMB, 11}, {QGMRPA.JMCIXZ, 12}, {QGMRPA.JMCIYZ, 13},
                                       {QGMRPA.JMX, 14},    {QGMRPA.JMY, 15},    {QGMRPA.JMZ, 16},
                                       {QGMRPA.JMDX, 20},   {QGMRPA.JMDY, 21},   {QGMRPA.JMDZ, 22},
                                       {QGMRPA.JMPHI, 26},  {QGMRPA.JMDPHI, 27}, {QGMRPA.JMMTHE, 28},
                                       {QGMRPA.JMDCOT, 29}, {QGMRPA.JMCOXY, 30}};
  for (auto [pos, word] : mreal) {
    QGFWRD("MUON", 1, 0, v, oki, pos, r, okr);
    EXPECT_FLOAT_EQ(r, 0.25f * word) << pos;
  }
  struct Match {
    int ihca, hnby;
    float chhb;
  };
  // Block 1 takes all its values from the end cap (cluster 6, 0.9, and 2.2 cut to 2), none from
  // the barrel bank it also has.
  const Match want[3] = {{6, 2, 0.9f}, {5, 3, 0.7f}, {0, 0, 0.0f}};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    QGFWRD("MUON", n, QGMIPA.JMIHCA, v, oki, QGMRPA.JMCHHB, r, okr);
    EXPECT_EQ(v, want[n - 1].ihca);
    EXPECT_FLOAT_EQ(r, want[n - 1].chhb);
    QGFWRD("MUON", n, QGMIPA.JMHNBY, v, oki, 0, r, okr);
    EXPECT_EQ(v, want[n - 1].hnby);
  }
}

// The matched hadron cluster of a muon candidate through a reference link.
TEST_F(Outer, MuonMatchThroughAReferenceLink) {
  RCLINK.I(lk::kHM) = book(RCLINK.I(lk::kHC), 4, "HM", 1, 0);
  int lhc = book(RCLINK.I(lk::kHM), 1, "HMCL", 0, 1);
  IQ(lhc - 5) = 8;
  RCLINK.I(lk::kMM) = book(RCLINK.I(lk::kMU), 3, "MM", 1, 0);
  book(RCLINK.I(lk::kMM), 1, "MMCD", 6, 30);
  int32_t l = 0;
  // Booked with MZBOOK directly to get one link of which none is structural. Link -1 is then a
  // pure reference link, and the cluster it names stays owned by HM.
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kMM) - 1), -4, "MMHB", 1, 0, 11, 2, 0);
  int la = LQ(LQ(RCLINK.I(lk::kMM) - 1) - 4);
  LQ(la - 1) = LQ(RCLINK.I(lk::kHM) - 1);
  Q(la + 10) = 0.4f;
  QGMUON();
  int v, oki, okr;
  float r;
  QGFWRD("MUON", 1, QGMIPA.JMIHCA, v, oki, QGMRPA.JMCHHB, r, okr);
  EXPECT_EQ(v, 8);
  EXPECT_FLOAT_EQ(r, 0.4f);
}

// Monte-Carlo truth of muon candidates: generated particles, the muon
// chamber truth entries of the barrel and the end cap, and a candidate.
class MuonTruth : public Outer {
 protected:
  // By default a negative muon (PDG code 13) that starts at the origin, moves along x and ends
  // 1000 out. ipar is the mother's number counted from 1, with 0 for none, and kine 0 asks truth()
  // for a default.
  struct Part {
    int pid = 13, ipar = 0, kine = 0, eflg = 0;
    std::array<float, 3> p{1, 0, 0}, x0{0, 0, 0}, xe{1000, 0, 0};
  };
  // Code 6 agrees with pid 13 but not with -13, so a default entry fits a default particle.
  struct Entry {
    std::array<float, 3> x, p{1, 0, 0};
    float code = 6, kine = 0;
  };
  // Particle i gets KINE 100 + i unless given.
  void truth(std::vector<Part> ps, const std::vector<Entry>& barrel, const std::vector<Entry>& endcap) {
    int lex = book(RCLINK.I(lk::kREV), 1, "EX", 3, 1);
    RCLINK.I(lk::kEX) = lex;
    int lmc = book(LQ(RCLINK.I(lk::kREV) - 1), 2, "MC", 4, 1);
    RCLINK.I(lk::kMC) = lmc;
    int lg = book(RCLINK.I(lk::kMC), 1, "GENE", 3, 6);
    IQ(lg + 1) = static_cast<int>(ps.size());
    IQ(lg + 2) = static_cast<int>(ps.size());
    // 22 is the row length of TREE. The same number sizes the bank and steps from row to row
    // below, so all of them have to change together.
    IQ(lg + 5) = 22;
    int lt = book(LQ(RCLINK.I(lk::kMC) - 1), 1, "TREE", 0, 22 * static_cast<int>(ps.size()));
    for (std::size_t i = 0; i < ps.size(); ++i) {
      int b = lt + 22 * static_cast<int>(i);
      IQ(b + 1) = ps[i].pid;
      IQ(b + 2) = ps[i].ipar;
      IQ(b + 7) = ps[i].kine ? ps[i].kine : 101 + static_cast<int>(i);
      IQ(b + 10) = ps[i].eflg;
      for (int k = 0; k < 3; ++k) Q(b + 11 + k) = ps[i].p[k], Q(b + 17 + k) = ps[i].x0[k], Q(b + 20 + k) = ps[i].xe[k];
    }
    book(RCLINK.I(lk::kMC), 4, "MCHT", 13, 1);
    for (int side : {12, 13}) {
      const std::vector<Entry>& es = side == 12 ? barrel : endcap;
      // Two leading words, then ten per entry: position in 1 to 3, momentum in 4 to 6, code in 8
      // and KINE in 9. Both banks are booked even when a side has no entries.
      int l = book(LQ(RCLINK.I(lk::kMC) - 4), side, side == 12 ? "MB" : "ME", 0, 2 + 10 * static_cast<int>(es.size()));
      for (std::size_t j = 0; j < es.size(); ++j) {
        int e = l + 2 + 10 * static_cast<int>(j);
        for (int k = 0; k < 3; ++k) Q(e + 1 + k) = es[j].x[k], Q(e + 4 + k) = es[j].p[k];
        Q(e + 8) = es[j].code;
        Q(e + 9) = es[j].kine;
      }
    }
  }
  // A candidate with its hit records (barrel r, phi, z; end cap x, y, z).
  int candidate(int kode, int nmbh, int nexz, int neyz, const std::vector<std::array<float, 3>>& recs) {
    // MM is booked only for the first candidate of an event; later calls chain further candidates
    // to the same bank.
    if (RCLINK.I(lk::kMM) <= 0) RCLINK.I(lk::kMM) = book(RCLINK.I(lk::kMU), 3, "MM", 1, 0);
    int m = book(RCLINK.I(lk::kMM), 1, "MMCD", 6, 30 + 4 * static_cast<int>(recs.size()));
    IQ(m + 1) = kode;
    IQ(m + 2) = nmbh;
    IQ(m + 5) = nexz;
    IQ(m + 6) = neyz;
    // Records start at word 31 and take four words, of which three are filled; the second one
    // occupies words 35 to 37.
    for (std::size_t h = 0; h < recs.size(); ++h)
      for (int k = 0; k < 3; ++k) Q(m + 31 + 4 * static_cast<int>(h) + k) = recs[h][k];
    return m;
  }
  // Returns the particle number, counted from 1, and the hit classes as decimal digits, one per
  // hit. Both start at -1, so an expected 0 shows that QGMMMC really wrote it.
  std::pair<int, int> match(int lcand) {
    int imct = -1, kase = -1;
    QGMMMC(lcand, imct, kase);
    return {imct, kase};
  }
  static Entry at(float r, float kine, float code = 6) { return Entry{{r, 0, 0}, {1, 0, 0}, code, kine}; }
};

TEST_F(MuonTruth, BarrelOrEndcapTruthByKode) {
  // The barrel entry belongs to particle 2 and the end-cap entry to particle 4, so imct tells
  // which side was searched. kase has one digit although two records exist, because only the
  // records of the chosen side count. Kode 200 selects neither.
  struct Case {
    int kode, imct, kase;
  } cases[] = {{122, 2, 1}, {105, 2, 1}, {121, 4, 1}, {130, 4, 1}, {200, 0, 0}};
  for (const Case& c : cases) {
    new_event(420);
    truth(std::vector<Part>(4), {at(400, 102)}, {Entry{{10, 20, 300}, {1, 0, 0}, 6, 104}});
    // A barrel record and, after it, an end-cap x record.
    int m = candidate(c.kode, 1, 1, 0, {{400, 0, 0}, {10, 20, 300}});
    auto [imct, kase] = match(m);
    EXPECT_EQ(imct, c.imct) << c.kode;
    EXPECT_EQ(kase, c.kase) << c.kode;
  }
}

TEST_F(MuonTruth, FirstRepeatedParticleElseTheLast) {
  // Radii 400, 500 and 600 stand for particles 3, 7 and 9. In the fourth case both 3 and 7 occur
  // twice and 3 wins as the earlier one; with no repeat, as in 3, 7, 9, the last is taken.
  struct Case {
    std::vector<float> radii;
    int imct, kase;
  } cases[] = {{{400, 500, 500}, 7, 111},
               {{400, 500, 600}, 9, 111},
               {{500, 400, 500}, 7, 111},
               {{400, 500, 400, 500}, 3, 1111},
               {{600}, 9, 1}};
  for (const Case& c : cases) {
    new_event(420);
    truth(std::vector<Part>(10), {at(400, 103), at(500, 107), at(600, 109)}, {});
    std::vector<std::array<float, 3>> recs;
    // Records lie 1 off in radius and 0.01 off in phi, so hits have to be matched by closeness,
    // not equality.
    for (float r : c.radii) recs.push_back({r + 1, 0.01f, 0});
    auto [imct, kase] = match(candidate(1, static_cast<int>(recs.size()), 0, 0, recs));
    EXPECT_EQ(imct, c.imct) << c.radii.size();
    EXPECT_EQ(kase, c.kase);
  }
}

TEST_F(MuonTruth, OnlyTheFirstEightHitsCount) {
  std::vector<Part> ps(2);
  // Particle 2 ends at 100, well before the hits at 900, so those would add digits other than 1.
  // Eight ones show that hits nine and ten were left out.
  ps[1].eflg = -12;
  ps[1].xe = {100, 0, 0};
  truth(ps, {at(400, 101), at(900, 102)}, {});
  std::vector<std::array<float, 3>> recs(8, {400, 0, 0});
  recs.push_back({900, 0, 0});
  recs.push_back({900, 0, 0});
  auto [imct, kase] = match(candidate(3, 10, 0, 0, recs));
  EXPECT_EQ(kase, 11111111);
  EXPECT_EQ(imct, 1);
}

TEST_F(MuonTruth, EndcapXAndYHits) {
  // 999 fills the coordinate a hit does not measure. The x hit leads to particle 3 and the y hit
  // to particle 7; neither repeats, so the last one is reported.
  truth(std::vector<Part>(8), {}, {Entry{{10, 50, 300}, {0, 0, 1}, 6, 103}, Entry{{50, 10, 300}, {0, 0, 1}, 6, 107}});
  // Hit 1 is an x hit (matches x = 10), hit 2 a y hit (matches y = 10).
  auto [imct, kase] = match(candidate(25, 0, 1, 1, {{10, 999, 300}, {999, 10, 300}}));
  EXPECT_EQ(imct, 7);
  EXPECT_EQ(kase, 55);  // the particles move along x, the entries along z
}

TEST_F(MuonTruth, ClassOfAHit) {
  // The particle runs from the origin along x to rend, and the entry sits at rhit moving along
  // dir. Digit 1 needs the right particle, moving forward, before its end. Behind or past the end,
  // flags -12 and -5 give 2 and 3. The electron codes 2 and 3 give 4 in every position tried, and
  // the remaining rows give 5.
  struct Case {
    const char* what;
    int pid, eflg;
    float rend, rhit, dir, code;
    int digit;
  } cases[] = {
      {"same particle, ahead", 13, 0, 1000, 500, 1, 6, 1},
      {"other particle, ahead", -13, 0, 1000, 500, 1, 6, 5},
      {"electron, ahead", 13, 0, 1000, 500, 1, 3, 4},
      {"electron, across", 13, 0, 1000, 500, 0, 3, 4},
      {"muon, across", 13, 0, 1000, 500, 0, 6, 5},
      {"electron, behind", 13, 0, 1000, 500, -1, 3, 4},
      {"behind, end flag -12", 13, -12, 1000, 500, -1, 6, 2},
      {"behind, end flag -5", 13, -5, 1000, 500, -1, 6, 3},
      {"behind, end flag 0", 13, 0, 1000, 500, -1, 6, 5},
      {"past its end, -12", 13, -12, 300, 500, 1, 6, 2},
      {"past its end, -5", 13, -5, 300, 500, 1, 6, 3},
      {"past its end, -7", 13, -7, 300, 500, 1, 6, 5},
      {"electron past its end", 13, -12, 300, 500, -1, 3, 4},
      {"electron at its end", 13, -12, 500, 500, 1, 2, 4},
      {"muon at its end", 13, -12, 500, 500, 1, 6, 5},
      {"before its end", 13, -12, 1000, 500, 1, 6, 1},
      {"code not in the table is a neutron", 2112, 0, 1000, 500, 1, 40, 1},
      {"code 4 is first a neutrino", 12, 0, 1000, 500, 1, 4, 1},
      {"code 4 never an antineutrino", -12, 0, 1000, 500, 1, 4, 5},
      {"code 25 an antineutron", -2112, 0, 1000, 500, 1, 25, 1},
  };
  for (const Case& c : cases) {
    new_event(420);
    Part p;
    p.pid = c.pid;
    p.eflg = c.eflg;
    p.xe = {c.rend, 0, 0};
    // Hit and entry share one point and there is one particle, so imct is 1 throughout and only
    // the class varies.
    truth({p}, {Entry{{c.rhit, 0, 0}, {c.dir, 0, 0}, c.code, 101}}, {});
    auto [imct, kase] = match(candidate(1, 1, 0, 0, {{c.rhit, 0, 0}}));
    EXPECT_EQ(kase, c.digit) << c.what;
    EXPECT_EQ(imct, 1) << c.what;
  }
}

TEST_F(MuonTruth, AncestryBackToTheVertexRegion) {
  struct Case {
    float start, kine;
    int imct, digit;
  } cases[] = {{10, 102, 2, 5},    // made 10 cm out: judged by its mother, a pion
               {4.9f, 102, 2, 1},  // within 5 cm: judged itself
               {10, 999, 2, 5}};   // no KINE matches: the last particle
  for (const Case& c : cases) {
    new_event(420);
    std::vector<Part> ps(2);
    // The mother is a pion, which a muon entry does not fit. Judging by her gives 5, judging the
    // daughter herself gives 1, while imct names the daughter either way.
    ps[0].pid = 211;
    ps[1].ipar = 1;
    ps[1].x0 = {c.start, 0, 0};
    truth(ps, {at(500, c.kine)}, {});
    auto [imct, kase] = match(candidate(1, 1, 0, 0, {{500, 0, 0}}));
    EXPECT_EQ(imct, c.imct) << c.start;
    EXPECT_EQ(kase, c.digit) << c.start;
  }
}

TEST_F(MuonTruth, UnknownParticleCode) {
  for (float code : {49.0f, 0.5f, -3.0f, std::nanf("")}) {
    new_event(420);
    // Drops earlier output so that a message printed for the previous code cannot satisfy the
    // checks below.
    out.clear();
    // The bad code sits on the entry at 600, which the hit at 500 does not match, yet the whole
    // result must still be zero.
    truth(std::vector<Part>(2), {at(500, 101), at(600, 102, code)}, {});
    auto [imct, kase] = match(candidate(1, 1, 0, 0, {{500, 0, 0}}));
    EXPECT_EQ(imct, 0) << code;
    EXPECT_EQ(kase, 0) << code;
    EXPECT_TRUE(printed("QGMMMC-   1- W")) << code;
    EXPECT_TRUE(printed("Unknown particle code")) << code;
  }
}

TEST_F(MuonTruth, MuonBlockCarriesTheTruth) {
  truth(std::vector<Part>(3), {at(400, 103), at(500, 102)}, {});
  // The hits lead to particles 3, 2 and 2, so the repeated particle 2 must reach the block instead
  // of the first one.
  candidate(1, 3, 0, 0, {{400, 0, 0}, {500, 0, 0}, {500, 0, 0}});
  QGMUON();
  int v = 0, oki, okr;
  float r;
  QGFWRD("MUON", 1, QGMIPA.JMIMCT, v, oki, 0, r, okr);
  EXPECT_EQ(v, 2);
  QGFWRD("MUON", 1, QGMIPA.JMCASE, v, oki, 0, r, okr);
  EXPECT_EQ(v, 111);
}

}  // namespace

namespace {

// A next link that leads back into the chain of time-of-flight hits or muon
// candidates: every bank of the chain gives one block, and the builder ends.
TEST_F(Outer, ChainsThatLeadBackIntoThemselves) {
  for (int banks : {1, 2}) {
    SCOPED_TRACE(banks);
    new_event(420);
    RCLINK.I(lk::kTB) = book(RCLINK.I(lk::kEC), 1, "TB", 1, 30);
    RCLINK.I(lk::kMM) = book(RCLINK.I(lk::kMU), 3, "MM", 1, 0);
    for (int k = 0; k < banks; ++k) {
      IQ(book(RCLINK.I(lk::kTB), 1, "TBHT", 0, 46) + 2) = 7;
      IQ(book(RCLINK.I(lk::kMM), 1, "MMCD", 6, 30) + 1) = 9;
    }
    for (int top : {29, 41}) {
      // Follows the next links to the last bank and ties it to the head: a single bank then points
      // to itself, and the second of two points back to the first.
      int last = LQ(RCLINK.I(top) - 1);
      while (LQ(last) > 0) last = LQ(last);
      LQ(last) = LQ(RCLINK.I(top) - 1);
    }
    QGTOF();
    QGMUON();
    int ntof = 0, nmuo = 0;
    QGNBLK("TOF ", ntof);
    QGNBLK("MUON", nmuo);
    EXPECT_EQ(ntof, banks);
    EXPECT_EQ(nmuo, banks);
    int v, oki, okr;
    float r;
    QGFWRD("TOF ", banks, QGTIPA.JTFLAG, v, oki, 0, r, okr);
    EXPECT_EQ(v, 7);
    QGFWRD("MUON", banks, QGMIPA.JMKODE, v, oki, 0, r, okr);
    EXPECT_EQ(v, 9);
  }
}

// Negative barrel hit counts of an end-cap candidate would place its hit
// records before the record area: nothing is matched.
TEST_F(MuonTruth, HitCountsThatAreNoCounts) {
  // Records begin at word 31 + 4 * nmbh. For -7 that is word 3, where the values written below
  // imitate x = 10 and z = 300 of the truth entry, so reading there would give a false match.
  for (int nmbh : {-1, -7, -(1 << 28)}) {
    SCOPED_TRACE(nmbh);
    new_event(420);
    truth(std::vector<Part>(2), {}, {Entry{{10, 20, 300}, {1, 0, 0}, 6, 102}});
    int m = candidate(25, nmbh, 1, 0, {{10, 20, 300}, {10, 20, 300}});
    Q(m + 3) = 10.0f;  // words that would read as a record
    Q(m + 5) = 300.0f;
    auto [imct, kase] = match(m);
    EXPECT_EQ(imct, 0);
    EXPECT_EQ(kase, 0);
  }
  // Hit counts whose sum overflows: at most eight records, inside the bank.
  new_event(420);
  truth(std::vector<Part>(2), {}, {Entry{{10, 20, 300}, {1, 0, 0}, 6, 102}});
  // The bank has room for one record only, and the single digit in kase shows that just this one
  // was used.
  auto [imct, kase] = match(candidate(25, 0, 2147483647, 2147483647, {{10, 20, 300}}));
  EXPECT_EQ(imct, 2);
  EXPECT_EQ(kase, 1);
}

}  // namespace

namespace {

// HNBY is the integer part of a real match word, also when the word is no
// number or lies beyond the integer range.
TEST_F(Outer, HnbyOfWordsThatAreNoCounts) {
  // Converting NaN or 1e10 to int is undefined in C++, so these rows pin down the results 0 and
  // the largest integer; 3.9 is cut, not rounded.
  const std::pair<float, int> cases[] = {{std::nanf(""), 0}, {1.0e10f, 2147483647}, {3.9f, 3}};
  for (auto [word, want] : cases) {
    SCOPED_TRACE(word);
    new_event(420);
    RCLINK.I(lk::kMM) = book(RCLINK.I(lk::kMU), 3, "MM", 1, 0);
    book(RCLINK.I(lk::kMM), 1, "MMCD", 6, 30);
    int la = book(LQ(RCLINK.I(lk::kMM) - 1), 4, "MMHB", 1, 11);
    Q(la + 11) = word;
    // Without a matched cluster HNBY stays 0, and the NaN case would pass for the wrong reason.
    // The check for cluster number 2 proves the match was made.
    IQ(book(LQ(LQ(RCLINK.I(lk::kMM) - 1) - 4), 1, "HMCL", 0, 1) - 5) = 2;
    QGMUON();
    int v, oki, okr;
    float r;
    QGFWRD("MUON", 1, QGMIPA.JMHNBY, v, oki, 0, r, okr);
    EXPECT_EQ(v, want);
    QGFWRD("MUON", 1, QGMIPA.JMIHCA, v, oki, 0, r, okr);
    EXPECT_EQ(v, 2);
  }
}

}  // namespace

namespace {

// Match banks that the candidate only refers to (reference links -4, -6 and
// -5): the barrel, end-cap and pole-tip matches are still made.
TEST_F(Outer, MatchBanksThroughReferenceLinks) {
  // Links 4 and 6 must lead to cluster 1 and the pole-tip link 5 to cluster 2, so the expected
  // number changes with the link.
  for (int jl : {4, 6, 5}) {
    SCOPED_TRACE(jl);
    new_event(420);
    // HM cluster 1, and cluster 2 of the pole tip (NSTR 7, E 4).
    RCLINK.I(lk::kHM) = book(RCLINK.I(lk::kHC), 4, "HM", 2, 0);
    int lh = book(RCLINK.I(lk::kHM), 2, "HMCL", 0, 30);
    IQ(lh + 1) = 11;
    IQ(lh + 6) = 2048;
    IQ(lh + 11) = 7;
    Q(lh + 13) = 4.0f;
    IQ(lh - 5) = 2;
    IQ(book(RCLINK.I(lk::kHM), 1, "HMCL", 0, 30) - 5) = 1;
    RCLINK.I(lk::kMM) = book(RCLINK.I(lk::kMU), 3, "MM", 4, 0);
    int32_t l = 0;
    // Six links and none structural: the candidate can only refer to its match bank, which hangs
    // from link 2 of MM.
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMM), -1, "MMCD", 6, 0, 30, 2, 0);
    int la = book(RCLINK.I(lk::kMM), 2, "MMHM", 1, 11);  // owned by MM
    LQ(la - 1) = LQ(RCLINK.I(lk::kHM) - (jl == 5 ? 2 : 1));
    Q(la + 1) = 7.0f;
    Q(la + 10) = 0.6f;
    Q(la + 11) = 5.0f;
    // Set last, once the match bank is filled and no further booking follows that could move it.
    LQ(LQ(RCLINK.I(lk::kMM) - 1) - jl) = la;
    QGMUON();
    int v, oki, okr;
    float r;
    QGFWRD("MUON", 1, QGMIPA.JMIHCA, v, oki, QGMRPA.JMCHHB, r, okr);
    EXPECT_EQ(v, jl == 5 ? 2 : 1);
    EXPECT_FLOAT_EQ(r, 0.6f);
  }
}

}  // namespace
