// The silicon swap on sample hadron events given a QGCS bank made here:
// the silicon version's words against the bank, the chains' order and
// marks through repeated requests, the rebuilds, the refusals and a build
// that fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/fixups/tests/sizl_fixture.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "framework/services.hpp"
#include "libs/qw.hpp"
#include "testing/commands.hpp"
#include "testing/job_fixture.hpp"
#include "testing/si_geometry.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fixups::iword;
using fixups::rword;
using zebra::bank::chain_length;
using zebra::bank::down;

// One QGCS entry: the block, its two hit words and fit-type bits.
struct Entry {
  int track, sih1, sih2, ftyp;
};

int head(int t) { return LQ(qg::header() - t); }
int state() { return IQ(head(qg::kGNRL)) & 3; }

// The 20 reals of an entry: the block's words changed as a refit would.
std::vector<float> refit(int k) {
  const auto& c = QGCRPA;
  const int32_t words[20] = {c.JCPX,   c.JCPY,   c.JCPZ,   c.JCQ,    c.JCKAPP, c.JCPHI0, c.JCD0,
                             c.JCTLAM, c.JCZ0,   c.JCCHIR, c.JCCHI3, c.JCEM11, c.JCEM21, c.JCEM22,
                             c.JCEM31, c.JCEM32, c.JCEM33, c.JCEM44, c.JCEM54, c.JCEM55};
  std::vector<float> v;
  for (int j = 0; j < 20; ++j) {
    float x = rword("CTRK", k, words[j]);
    if (j >= 11) x *= 0.25f;                  // errors
    else if (j == 6 || j == 8) x *= 0.5f;     // d0, z0
    else if (j == 0 || j == 1) x *= 1.01f;    // px, py
    else if (j == 7) x += 0.002f;             // tan lambda
    v.push_back(x);
  }
  return v;
}

// The vertex finder ready for the swap's vertex fits.
class Qgtosi : public fixuptest::SizlTest {
 protected:
  void SetUp() override {
    SizlTest::SetUp();
    CXINIT();
    CXSETR();
    CRO.I(cro::kDebug) = 0;
  }
  // A sample event of experiment exp with ntrk-entry QGCS (vertex part
  // when vertex) and ni integers an entry.
  void event(int exp, const std::vector<Entry>& entries, bool vertex = true, int ni = 4) {
    xtavo_test::new_dst_event(420);
    sample = gen.next(samples::Kind::Hadrons);
    samples::book_event(sample);
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
    QGFUNS();
    QGNBLK("CTRK", ntrk);
    int32_t lg = head(qg::kGNRL);
    if (zebra::bank::nl(lg) < 1) MZPUSH(ixstor(), lg, 3, 0, "I");
    const int n = int(entries.size()), nr = 20;
    const int nd = 3 + (ni + nr) * n + (vertex ? 9 : 0);
    const int l = xtavo_test::SiEvent::bank(head(qg::kGNRL), 1, "QGCS", 0, nd);
    IQ(l + 1) = n, IQ(l + 2) = ni, IQ(l + 3) = nr;
    for (int e = 0; e < n; ++e) {
      const int b = l + 3 + ni * e;
      IQ(b + 1) = entries[e].track, IQ(b + 2) = entries[e].sih1, IQ(b + 3) = entries[e].sih2;
      if (ni >= 4) IQ(b + 4) = entries[e].ftyp;
      if (entries[e].track < 1 || entries[e].track > ntrk) continue;
      const std::vector<float> r = refit(entries[e].track);
      for (int j = 0; j < nr; ++j) Q(l + 3 + ni * n + nr * e + 1 + j) = r[j];
    }
    if (vertex) {
      const float v[9] = {0.01f, -0.02f, 0.3f, 1e-6f, 0, 2e-6f, 0, 0, 1e-4f};
      for (int j = 0; j < 9; ++j) Q(l + nd - 8 + j) = v[j];
    }
    out.clear();
  }
  std::vector<Entry> standard() const {
    // r-phi and z hits in both barrels; r-phi only; z in the inner one; none.
    return {{1, 300000 + 12103, 400000 + 14205, 3}, {2, 5101, 7102, 3}, {3, 200000 + 3101, 0, 2}, {4, 0, 0, -5}};
  }
  int swap(const char* s, const char* v = "  ") {
    int ierr = -7;
    QGTOSI(s, v, ierr);
    return ierr;
  }
  bool message(int code, char sev, const std::string& text) const {
    return fixuptest::reported(lines(), "QGTOSI", code, sev, text);
  }
  std::vector<std::vector<int32_t>> blocks(const char* type, int n) const {
    std::vector<std::vector<int32_t>> b;
    const int ni = QGSFUN.I(32 + qg::type_index(type)), nr = QGSFUN.I(48 + qg::type_index(type));
    for (int k = 1; k <= n; ++k) {
      std::vector<int32_t> iw(ni), rw(nr);
      int a = 0, c = 0;
      QGFBLK(type, k, ni, iw.data(), a, nr, reinterpret_cast<float*>(rw.data()), c);
      iw.insert(iw.end(), rw.begin(), rw.end());
      b.push_back(iw);
    }
    return b;
  }
  samples::Generator gen{samples::Config{}};
  samples::Event sample;
  int ntrk = 0;
};

TEST_F(Qgtosi, RefusalsLeaveTheEventAlone) {
  // No DST at all.
  xtavo_test::new_event();
  EXPECT_EQ(swap("SI"), 1);
  EXPECT_TRUE(message(1, 'W', "No DST information found")) << out;
  // A DST without QGCS, every code.
  event(1007, {});
  int32_t lg = head(qg::kGNRL);
  int32_t lcs = down(lg, 1);
  MZDROP(ixstor(), lcs, "");
  for (const char* code : {"SI", "si", "SX", "  "}) {
    out.clear();
    EXPECT_EQ(swap(code), 1) << code;
    EXPECT_TRUE(message(2, 'W', "No QGCS bank found")) << out;
  }
  EXPECT_EQ(chain_length(head(qg::kGNRL)), 1);
  // QGCS holding no track; a count its words do not hold.
  event(1007, {});
  EXPECT_EQ(swap("SI"), 1);
  EXPECT_TRUE(message(4, 'W', "No tracks stored in QGCS bank")) << out;
  event(1007, standard());
  IQ(down(head(qg::kGNRL), 1) + 1) = 500;
  EXPECT_EQ(swap("SI"), 1);
  EXPECT_TRUE(message(4, 'W', "No tracks stored in QGCS bank")) << out;
  // An invalid code, case counting.
  event(1007, standard());
  const auto before = blocks("CTRK", ntrk);
  EXPECT_EQ(swap("Sx"), 0);
  EXPECT_TRUE(message(5, 'E', "QGTOSI called with invalid argument Sx")) << out;
  EXPECT_EQ(chain_length(head(qg::kCTRK)), 1);
  EXPECT_EQ(blocks("CTRK", ntrk), before);
}

TEST_F(Qgtosi, SiliconVersionFromTheAssociationBank) {
  event(1007, standard());
  const auto before = blocks("CTRK", ntrk);
  std::vector<std::vector<float>> r;
  for (int k = 1; k <= 4; ++k) r.push_back(refit(k));
  EXPECT_EQ(swap("SI"), 0);
  EXPECT_EQ(chain_length(head(qg::kGNRL)), 2);
  EXPECT_EQ(chain_length(head(qg::kCTRK)), 2);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(iword("GNRL", 1, QGGIPA.JGXXX1), 1);
  const auto& c = QGCRPA;
  const auto& ci = QGCIPA;
  // Track 1: every refitted word; PZ, P and DP from them.
  EXPECT_EQ(iword("CTRK", 1, ci.JCSIH1), 312103);
  EXPECT_EQ(iword("CTRK", 1, ci.JCSIH2), 414205);
  for (auto [w, j] : {std::pair{c.JCPX, 0}, {c.JCPY, 1}, {c.JCKAPP, 4}, {c.JCPHI0, 5}, {c.JCD0, 6}, {c.JCTLAM, 7},
                      {c.JCZ0, 8}, {c.JCEM11, 11}, {c.JCEM33, 16}, {c.JCEM44, 17}, {c.JCEM55, 19}})
    EXPECT_EQ(rword("CTRK", 1, w), r[0][j]) << j;
  const double px = r[0][0], py = r[0][1], tl = r[0][7], pt = std::hypot(px, py), pz = pt * tl;
  const double p = std::sqrt(pt * pt + pz * pz);
  EXPECT_FLOAT_EQ(rword("CTRK", 1, c.JCPZ), float(pz));
  EXPECT_FLOAT_EQ(rword("CTRK", 1, c.JCP), float(p));
  const double dp = std::sqrt(p * p / (r[0][4] * r[0][4]) * r[0][11] + std::pow(pz, 4) / (p * p * tl * tl) * r[0][17]);
  EXPECT_FLOAT_EQ(rword("CTRK", 1, c.JCDP), float(dp));
  // Track 2, r-phi only: the s-z words of the fit without silicon.
  EXPECT_EQ(rword("CTRK", 2, c.JCD0), r[1][6]);
  EXPECT_NE(rword("CTRK", 2, c.JCTLAM), r[1][7]);
  EXPECT_NE(rword("CTRK", 2, c.JCEM44), r[1][17]);
  // The fit type merged: bit 16 kept, the others taken; a negative one whole.
  EXPECT_EQ(iword("CTRK", 1, ci.JCFTYP) & ~16, 3);
  EXPECT_EQ(iword("CTRK", 4, ci.JCFTYP), -5);
  char counts[100];
  std::snprintf(counts, sizeof counts, "Unpacked  4/%3d tracks from QGCS bank:   3 ( 1) SI(x),  2 ( 0) SI(z),  1 ( 1) non-SI", ntrk);
  EXPECT_TRUE(message(22, 'I', counts)) << out;
  EXPECT_TRUE(has_line(" Unpacked SI primary vtx (x,y,z):    0.0100   -0.0200    0.3000  +/-    0.0010    0.0014    0.0100"))
      << out;
  EXPECT_EQ(rword("GNRL", 1, QGGRPA.JGVZ), 0.3f);
  EXPECT_TRUE(message(43, 'I', "DST banks now contain SI tracks (rphi and z)")) << out;
  // Blank: the version without silicon, word for word as read.
  out.clear();
  EXPECT_EQ(swap("  "), 0);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(blocks("CTRK", ntrk), before);
  EXPECT_TRUE(message(42, 'I', "DST banks now contain non-SI tracks")) << out;
  // Back again: no second build.
  out.clear();
  EXPECT_EQ(swap("SI"), 0);
  EXPECT_EQ(state(), 1);
  EXPECT_FALSE(printed("Unpacked")) << out;
  EXPECT_EQ(chain_length(head(qg::kCTRK)), 2);
}

TEST_F(Qgtosi, PrintShowsTheStates) {
  event(1007, standard());
  std::vector<std::string> titles;
  for (const char* code : {"SI", "  ", "SI"}) {
    swap(code);
    out.clear();
    QGPTRK();
    titles.push_back(lines().at(2));
  }
  const std::string head = "               DST tracks for expt/run/event 1007/" ;
  for (int j = 0; j < 3; ++j) EXPECT_EQ(titles[j].substr(0, head.size()), head) << titles[j];
  EXPECT_TRUE(titles[0].ends_with(" :  SI tracks (rphi and z)")) << titles[0];
  EXPECT_TRUE(titles[1].ends_with(" :  Non-silicon tracks")) << titles[1];
  EXPECT_TRUE(titles[2].ends_with(" :  SI tracks (rphi and z)")) << titles[2];
  const std::vector<std::string> l = lines();
  EXPECT_EQ(l.at(3), "               " + std::string(73, '-'));
  EXPECT_EQ(l.at(7), " trk fit  SI  CV CW  CJ CZ      p      phi0      d0     tanl       z0        dp    dphi0      dd0    dtanl      dz0");
  // Track 1: two r-phi and two z hits.
  EXPECT_EQ(l.at(8).substr(0, 12), "   1   3  22") << l.at(8);
  EXPECT_EQ(l.at(10).substr(0, 12), "   3   2  11") << l.at(10);
  out.clear();
  xtavo_test::new_event();
  QGPTRK();
  EXPECT_TRUE(fixuptest::reported(lines(), "QGPTRK", 1, 'W', "No DST information found")) << out;
}

TEST_F(Qgtosi, RphiOnlyChoiceRebuildsFromExperimentFour) {
  struct Case {
    int exp;
    int state, code;
    bool rebuilt;
  };
  for (const Case& k : {Case{1007, 3, 44, true}, Case{1004, 3, 44, true}, Case{1003, 1, 41, false}}) {
    SCOPED_TRACE(k.exp);
    event(k.exp, standard());
    swap("SI");
    out.clear();
    EXPECT_EQ(swap("SX"), 0);
    EXPECT_EQ(message(14, 'I', "SI(z) hits to be added or removed. Recreating SI track block"), k.rebuilt) << out;
    EXPECT_EQ(state(), k.state);
    EXPECT_EQ(chain_length(head(qg::kGNRL)), 2);
    EXPECT_EQ(chain_length(head(qg::kCTRK)), 2);
    EXPECT_TRUE(printed(k.code == 44 ? "DST banks now contain SI tracks (rphi only)" : "DST banks now contain SI tracks"));
    if (!k.rebuilt) continue;
    // Track 1 keeps its r-phi hits, loses the z ones and its s-z fit.
    EXPECT_EQ(iword("CTRK", 1, QGCIPA.JCSIH1), 12103);
    EXPECT_EQ(iword("CTRK", 1, QGCIPA.JCSIH2), 14205);
    EXPECT_TRUE(printed("tracks from QGCS bank:   3 (")) << out;
    // And back to r-phi and z.
    out.clear();
    EXPECT_EQ(swap("SI"), 0);
    EXPECT_TRUE(message(14, 'I', "SI(z) hits to be added or removed. Recreating SI track block")) << out;
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(iword("CTRK", 1, QGCIPA.JCSIH1), 312103);
  }
}

TEST_F(Qgtosi, WithoutSiliconVertexTheTracksGiveIt) {
  event(1007, standard(), false);
  const float vx = rword("GNRL", 1, QGGRPA.JGVX);
  EXPECT_EQ(swap("SI"), 0);
  // The vertex fitted again from the DST tracks, or the old one kept.
  if (printed("No SI primary vertex found"))
    EXPECT_EQ(rword("GNRL", 1, QGGRPA.JGVX), vx);
  else
    EXPECT_TRUE(printed("Unpacked SI primary vtx (x,y,z):")) << out;
  // Three integers an entry: the fit types stay.
  event(1007, standard(), true, 3);
  const int f1 = iword("CTRK", 1, QGCIPA.JCFTYP);
  EXPECT_EQ(swap("SI"), 0);
  EXPECT_EQ(iword("CTRK", 1, QGCIPA.JCFTYP), f1);
}

TEST_F(Qgtosi, BrokenChainsAndFailedBuild) {
  // A GNRL chain of one silicon bank, of two alike, of three.
  for (int n : {1, 2, 3}) {
    event(1007, standard());
    for (int j = 1; j < n; ++j) {
      int32_t l = head(qg::kGNRL);
      int32_t copy = 0;
      MZCOPY(ixevent(), l, ixevent(), copy, 2, "");
      ZSHUNT(ixstor(), copy, LQ(qg::header() - qg::kGNRL), 1, 0);
    }
    if (n == 1) IQ(head(qg::kGNRL)) |= 1;
    EXPECT_EQ(swap("SI"), 0);
    const char* text[] = {"Found an SI GNRL bank, but no non-SI GNRL bank", "Found either two SI or two non-SI GNRL banks",
                          "Found three or more GNRL banks"};
    EXPECT_TRUE(message(10 + n, 'E', text[n - 1])) << out;
    EXPECT_EQ(chain_length(head(qg::kCTRK)), 1);
  }
  // An entry naming a block the event lacks: code 18, and the version
  // without silicon stays current as read.
  std::vector<Entry> e = standard();
  e.push_back({999, 5101, 0, 3});
  event(1007, e);
  const auto before = blocks("CTRK", ntrk);
  EXPECT_EQ(swap("SI"), 2);
  EXPECT_TRUE(message(18, 'E', "QGFBLK error for track 999; NIMOV,NRMOV=   0   0")) << out;
  EXPECT_EQ(chain_length(head(qg::kGNRL)), 1);
  EXPECT_EQ(chain_length(head(qg::kCTRK)), 1);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(iword("GNRL", 1, QGGIPA.JGXXX1), 0);
  EXPECT_EQ(blocks("CTRK", ntrk), before);
}

TEST_F(Qgtosi, VerticesFoundOnceWithSiliconTracks) {
  // A sample event with a K0-short seen in two tracks.
  for (int e = 0; e < 50 && sample.vertices.empty(); ++e) event(1007, standard());
  ASSERT_EQ(sample.vertices.size(), 1u);
  const auto& g = QGGRPA;
  const int32_t vw[9] = {g.JGVX, g.JGVY, g.JGVZ, g.JGVE11, g.JGVE21, g.JGVE22, g.JGVE31, g.JGVE32, g.JGVE33};
  EXPECT_EQ(swap("SI", "CX"), 0);
  // The vertex found again from the silicon version's tracks: one V0 of
  // two tracks at the decay's flight distance; the primary vertex words
  // of the silicon version as they were.
  int nv = 0;
  QGNBLK("VRTX", nv);
  ASSERT_EQ(nv, 1);
  EXPECT_EQ(iword("VRTX", 1, QGVIPA.JVNCTR), 2);
  const samples::Particle& pion = sample.tree[sample.tracks[sample.vertices[0].tracks[0] - 1].itree - 1];
  const double flight = std::hypot(pion.x0[0] - sample.vertex[0], pion.x0[1] - sample.vertex[1]);
  EXPECT_NEAR(rword("VRTX", 1, QGVRPA.JVFLEN), flight, 0.5);
  const float silicon[9] = {0.01f, -0.02f, 0.3f, 1e-6f, 0, 2e-6f, 0, 0, 1e-4f};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(rword("GNRL", 1, vw[j]), silicon[j]) << j;
  EXPECT_EQ(count_lines("Vertex finding carried out using SI tracks"), 1) << out;
  EXPECT_EQ(iword("GNRL", 1, QGGIPA.JGXXX1), 2);
  EXPECT_EQ(swap("SI", "CX"), 0);
  EXPECT_EQ(count_lines("Vertex finding carried out using SI tracks"), 1) << out;
  if (head(qg::kVRTX)) {
    EXPECT_EQ(IQ(head(qg::kVRTX)) & 1, 1);
    EXPECT_EQ(swap("  "), 0);
    EXPECT_EQ(IQ(head(qg::kVRTX)) & 1, 0);
  }
  // At the prompt: the case of the swap code kept.
  QGIKU();
  auto saved = services.QGTOSX;
  services.QGTOSX = QGTOSX;
  out.clear();
  EXPECT_TRUE(xtavo_test::run_typed("/QG/SWAP_SI si"));
  services.QGTOSX = saved;
  EXPECT_TRUE(message(44, 'I', "DST banks now contain SI tracks (rphi only)")) << out;
}

// Tracks constrained in z to the CX primary vertex of the event while GNRL
// holds the beam spot, as when no vertex blocks are written: the constraint
// comes off against the CX vertex, so the silicon version is the one built
// with that vertex in GNRL, and a track not constrained again gets its own
// z fit back.
TEST_F(Qgtosi, ConstraintTakenOffAgainstTheVertexUsed) {
  const auto& g = QGGRPA;
  const auto& c = QGCRPA;
  std::vector<int32_t> vw, zw;  // word positions, known once an event is in
  const float cx[9] = {0.02f, -0.01f, 1.5f, 1e-6f, 0, 1e-6f, 0, 0, 4e-6f};        // sigma z 20 um
  const float spot[9] = {0.0f, 0.0f, 0.0f, 1e-4f, 0, 1e-4f, 0, 0, 1.0f};          // sigma z 1 cm
  struct Result {
    std::vector<std::vector<int32_t>> ctrk;
    std::vector<std::vector<float>> free_z;  // the z words before the constraint
    std::vector<float> gnrl;
  };
  auto run = [&](const float* in_gnrl) {
    gen = samples::Generator{samples::Config{}};
    event(1007, standard(), false);
    EXPECT_GE(ntrk, 5);
    vw = {g.JGVX, g.JGVY, g.JGVZ, g.JGVE11, g.JGVE21, g.JGVE22, g.JGVE31, g.JGVE32, g.JGVE33};
    zw = {c.JCTLAM, c.JCZ0, c.JCEM44, c.JCEM54, c.JCEM55};
    Result r;
    for (int j = 0; j < 9; ++j) fixups::set_rword("GNRL", 1, vw[j], in_gnrl[j]);
    // Track 5 far from the vertex in x-y: never constrained again.
    fixups::set_rword("CTRK", 5, c.JCD0, rword("CTRK", 5, c.JCD0) + 2.0f);
    for (int k = 1; k <= ntrk; ++k) {
      std::vector<float> z;
      for (int32_t w : zw) z.push_back(rword("CTRK", k, w));
      r.free_z.push_back(z);
      const int32_t ftyp = iword("CTRK", k, QGCIPA.JCFTYP);
      if (ftyp < 0 || (ftyp & 16)) continue;
      const float s = QWCIRB(rword("CTRK", k, c.JCKAPP), rword("CTRK", k, c.JCPHI0), rword("CTRK", k, c.JCD0),
                             cx[0], cx[1]);
      float out[2], cov[3], dchi = 0;
      int fail = 0;
      QWTCSZ(z.data(), z.data() + 2, s, cx[2], std::sqrt(cx[8]), out, cov, dchi, fail);
      if (fail) continue;
      for (int j = 0; j < 2; ++j) fixups::set_rword("CTRK", k, zw[j], out[j]);
      for (int j = 0; j < 3; ++j) fixups::set_rword("CTRK", k, zw[2 + j], cov[j]);
      fixups::set_iword("CTRK", k, QGCIPA.JCFTYP, ftyp | 16);
    }
    // The event's vertex finder banks: one vertex with its primary fit.
    if (RCLINK.I(lk::kCD) <= 0) RCLINK.I(lk::kCD) = xtavo_test::SiEvent::bank(RCLINK.I(lk::kREV), 4, "CD  ", 9, 1);
    RCLINK.I(lk::kCX) = xtavo_test::SiEvent::bank(RCLINK.I(lk::kCD), 7, "CX  ", 3, 0);
    const int v = xtavo_test::SiEvent::bank(RCLINK.I(lk::kCX), 1, "CXVX", 3, 10);
    IQ(v + 1) = 1;
    const int f = xtavo_test::SiEvent::bank(v, 1, "CXFT", 0, 13);
    for (int j = 0; j < 9; ++j) Q(f + 1 + j) = cx[j];
    EXPECT_EQ(swap("si"), 0);
    r.ctrk = blocks("CTRK", ntrk);
    for (int32_t w : vw) r.gnrl.push_back(rword("GNRL", 1, w));
    return r;
  };
  const Result fitted = run(cx), beam = run(spot);
  EXPECT_EQ(beam.gnrl, fitted.gnrl);
  ASSERT_EQ(beam.ctrk.size(), fitted.ctrk.size());
  for (size_t k = 0; k < beam.ctrk.size(); ++k) EXPECT_EQ(beam.ctrk[k], fitted.ctrk[k]) << "track " << k + 1;
  int free = 0;
  for (int k = 1; k <= ntrk; ++k) {
    if (iword("CTRK", k, QGCIPA.JCFTYP) & 16) continue;
    ++free;
    // Within the round-off of taking a strong point off in single precision;
    // left constrained, the z0 error would be some 20 um.
    for (int j = 0; j < 5; ++j)
      EXPECT_NEAR(rword("CTRK", k, zw[j]), beam.free_z[k - 1][j], 0.03 * std::fabs(beam.free_z[k - 1][j]) + 1e-6)
          << "track " << k << " word " << j;
  }
  EXPECT_GT(free, 0);
}

}  // namespace
