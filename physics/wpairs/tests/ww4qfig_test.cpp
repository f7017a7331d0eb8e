// Efficiencies of the four-jet selections against the generator's truth:
// W pairs to four quarks against qq(gamma), Z pairs and semileptonic W
// pairs. The likelihood selections take their references from training
// events of the same classes, filled here through the blocks the
// selections read, with the generated sqrt(s'); they then run with the
// generated sqrt(s') and with the event's own (WWSPRI), which rejects the
// events whose photon fit fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "physics/wpairs/tests/ww4q_fixture.hpp"
#include "physics/wpairs/wwref.hpp"
#include "testing/env.hpp"

namespace {

using ww4qtest::FourJet;
using ww4qtest::Source;

struct Class {
  const char* name;
  samples::Kind kind;
  samples::Decays decays;
};
const Class kClasses[4] = {{"WW->qqqq", samples::Kind::WPairs, samples::Decays::Hadronic},
                           {"qq(gamma)", samples::Kind::ZGamma, samples::Decays::Hadronic},
                           {"ZZ", samples::Kind::ZPairs, samples::Decays::All},
                           {"WW->qqlv", samples::Kind::WPairs, samples::Decays::SemiLeptonic}};

class FourJetFigures : public FourJet {
 protected:
  // Runs fn on n events of class c at ecm; fn gets the truth (W pair to
  // four quarks) and counts what it selects. sqrt(s') is the generated one
  // unless own is set.
  void run(const Class& c, double ecm, int n, int seed, const std::function<void(bool)>& fn, bool own = false) {
    Source src(ecm, c.kind, c.decays, seed);
    wwsel::answering() = !own;
    for (int k = 0; k < n; ++k) {
      const samples::Event ev = src.next();
      book(ev);
      wwsel::answers().spri.sqsp = float(ev.sprime > 0 ? ev.sprime : ecm);
      int t = 0;
      WWTYPE(t);
      out.clear();
      fn(t == 3);
    }
    wwsel::answering() = true;
  }
  // Since out was cleared: the selection routine warned of a failed
  // sqrt(s') exactly when WWSPRI failed (and, with only, said nothing
  // else); the failures are counted in lost.
  void expect_sprime_warning(const char* routine, bool only, int& lost) {
    bool failed = false;
    for (const std::string& m : messages_of("WWSPRI"))
      failed |= m.find("- W ") != std::string::npos && m.find("zero jet energy") == std::string::npos;
    int warned = 0, other = 0;
    for (const std::string& m : messages_of(routine))
      ++(m.find("Error in WWSPRI -- event not ") != std::string::npos ? warned : other);
    EXPECT_EQ(warned, failed ? 1 : 0) << out;
    if (only) { EXPECT_EQ(other, 0) << out; }
    lost += failed;
  }
  struct Tally {
    int n = 0, sel = 0;
    double eff() const { return n ? double(sel) / n : 0; }
  };
  static void print(const char* what, double ecm, const Tally* t) {
    std::printf("%-12s %5.0f GeV:", what, ecm);
    for (int c = 0; c < 4; ++c) std::printf("  %s %5.3f (%d)", kClasses[c].name, t[c].eff(), t[c].n);
    std::printf("\n");
  }
  // Signal well above the two- and semileptonic backgrounds; Z pairs of
  // every decay keep their four-quark half (about 0.49) as four jets.
  static void expect_separation(const Tally* t, double sig_min) {
    EXPECT_GT(t[0].eff(), sig_min);
    EXPECT_LT(t[1].eff(), 0.05) << kClasses[1].name;
    EXPECT_LT(t[2].eff(), 0.65) << kClasses[2].name;
    EXPECT_LT(t[3].eff(), 0.05) << kClasses[3].name;
  }
};

TEST_F(FourJetFigures, CutBasedAt189And206) {
  WWINIT();
  int ierr = 0;
  WWQCUT("LOAD", ierr);
  // The card's cuts (fit off), then with the fit: probability above 0.01
  // and W mass above 70 GeV.
  for (double ecm : {189.0, 206.0}) {
    Tally t[4], tf[4];
    for (int c = 0; c < 4; ++c)
      run(kClasses[c], ecm, 120, 1000 + c, [&](bool signal) {
        if (c == 0 && !signal) return;
        ++t[c].n, ++tf[c].n;
        int isel = 0;
        WW4QSE.R(9) = WW4QSE.R(10) = -1.0f;
        WWCU4Q(isel, ierr);
        t[c].sel += isel;
        WW4QSE.R(9) = 0.01f, WW4QSE.R(10) = 70.0f;
        WWCU4Q(isel, ierr);
        tf[c].sel += isel;
      });
    print("C", ecm, t);
    print("C + fit", ecm, tf);
    expect_separation(t, 0.5);
    expect_separation(tf, 0.4);
    for (int c = 0; c < 4; ++c) EXPECT_LE(tf[c].sel, t[c].sel);
  }
}

// The likelihood references: variables of training events by class.
struct Sample {
  std::vector<std::vector<float>> sig, bkg;
};

TEST_F(FourJetFigures, LikelihoodsAt183OnThe184Set) {
  WWLHCM.I(kWwNomEcm) = 184;
  WWCHLH[2] = "LS4Q184         ";
  WWCHLH[5] = "RL4Q184         ";
  // Unit matrix: the relative likelihood's transformed values are the raw
  // ones, which the training events leave in /WWRLVR/.
  WWRMAT.clear();
  WWRMAT.R(1) = WWRMAT.R(2) = 1.0f;
  for (int m = 1; m <= 7; ++m) WWRMAT.R(2 + 8 * (m - 1) + 1) = 1.0f;
  static const int kSlots[7] = {6, 7, 13, 20, 21, 26, 28};
  Sample s;
  for (int c = 0; c < 4; ++c)
    run(kClasses[c], 183.0, c == 0 ? 300 : 150, 2000 + c, [&](bool signal) {
      if (c == 0 && !signal) return;
      int isel = 0, ierr = 0;
      float xlik = 0;
      WWRL4Q(isel, xlik, ierr);
      if (isel == 0) return;  // failed the preselection
      std::vector<float> v;
      for (int k : kSlots) v.push_back(WWRLVR.R(50 + k));
      (c == 0 ? s.sig : s.bkg).push_back(v);
    });
  ASSERT_GT(s.sig.size(), 50u);
  ASSERT_GT(s.bkg.size(), 5u);
  // Normalised references of the six variables that vary (the event-shape
  // library's weight is absent here).
  const float lo[6] = {-5.0f, -7.0f, 0.0f, -1.0f, -1.0f, -0.5f}, hi[6] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  auto fill = [&](const char* dir, int sig, int bkg) {
    hbook::enter_directory(dir);
    for (int v = 0; v < 6; ++v) {
      for (int cls = 0; cls < 2; ++cls) {
        const int id = (cls == 0 ? sig : bkg) + (sig == 7100 ? kSlots[v] : v + 1);
        hbook::book1(id, "ref", 10, lo[v], hi[v], 0.0f);
        const auto& rows = cls == 0 ? s.sig : s.bkg;
        for (const auto& r : rows) HF1(id, r[size_t(v)], 1.0f / float(rows.size()));
      }
    }
    HCDIR("//PAWC", " ");
  };
  fill("WW/LS4Q184", 7100, 7300);
  fill("WW/RL4Q184", 9100, 9200);
  Tally tl[4], tr[4], ol[4], orl[4];
  int lost[4] = {};
  for (const bool own : {false, true}) {
    Tally* l = own ? ol : tl;
    Tally* r = own ? orl : tr;
    for (int c = 0; c < 4; ++c)
      run(
          kClasses[c], 183.0, 120, 3000 + c,
          [&](bool signal) {
            if (c == 0 && !signal) return;
            ++l[c].n, ++r[c].n;
            int isel = 0, ierr = 0;
            float xlik = 0;
            WWLS4Q(isel, xlik, ierr);
            l[c].sel += isel;
            if (own) expect_sprime_warning("WWLS4Q", true, lost[c]);
            else EXPECT_TRUE(messages_of("WWLS4Q").empty()) << out;
            out.clear();
            WWRL4Q(isel, xlik, ierr);
            r[c].sel += isel && xlik > 0.5f;
            int again = 0;
            if (own) expect_sprime_warning("WWRL4Q", true, again);
            else EXPECT_TRUE(messages_of("WWRL4Q").empty()) << out;
          },
          own);
  }
  print("L", 183.0, tl);
  print("RL (>0.5)", 183.0, tr);
  print("L own s'", 183.0, ol);
  print("RL own s'", 183.0, orl);
  std::printf("WWSPRI failed:");
  for (int c = 0; c < 4; ++c) std::printf("  %s %d", kClasses[c].name, lost[c]);
  std::printf("\n");
  expect_separation(tl, 0.5);
  expect_separation(tr, 0.5);
  // The photon fit of WWSPRI fails in about 40 % of the W pairs (the jets
  // carry more energy than sqrt(s), which leaves the fitted beam photon at
  // zero momentum, where its energy |p| turns), and these are rejected.
  // Which fits fail follows the last bits of the arithmetic, so the rows
  // with the event's own sqrt(s') are held loosely.
  EXPECT_LT(lost[0], 0.6 * tl[0].n);
  expect_separation(ol, 0.25);
  expect_separation(orl, 0.15);
}

TEST_F(FourJetFigures, PcLikelihoodsAt189And206) {
  // The variables of the references: ly34, ly45, sphe, jmom, jang, thru,
  // f5prob, as the tags name them.
  const std::vector<PcVar> vars = {{"ly34", 10, -5.0f, 0.0f}, {"ly45", 10, -6.0f, 0.0f}, {"sphe", 10, 0.0f, 1.0f},
                                   {"jmom", 10, -0.5f, 1.0f}, {"jang", 10, 0.0f, 0.5f}, {"thru", 10, 0.5f, 1.0f},
                                   {"f5prob", 10, 0.0f, 1.0f}};
  static const int kIndex[7] = {5, 6, 14, 11, 12, 13, 31};
  for (double ecm : {189.0, 206.0}) {
    WW4QNV.I(ww4q::kStandard) = WW4QNV.I(ww4q::kAlternate) = -1;
    Sample s;
    for (int c = 0; c < 4; ++c)
      run(kClasses[c], ecm, c == 0 ? 300 : 150, 4000 + c, [&](bool signal) {
        if (c == 0 && !signal) return;
        int isel = 0, ierr = 0;
        float prob = 0;
        WW4QPC(isel, prob, ierr);
        if (WW4QPH.R(54) < 0 && WW4QPH.I(55) == 0 && WW4QPH.R(5) == 0) return;  // not considered
        std::vector<float> v;
        for (int k : kIndex) v.push_back(WW4QNV.R(ww4q::kVars + k - 1));
        (c == 0 ? s.sig : s.bkg).push_back(v);
      });
    ASSERT_GT(s.sig.size(), 50u);
    ASSERT_GT(s.bkg.size(), 20u);
    auto contents = [&](int p, int i) {
      const auto& rows = p == 1 ? s.sig : s.bkg;
      const PcVar& v = vars[size_t(i - 1)];
      std::vector<float> h(size_t(v.nbin), 1e-3f);
      for (const auto& r : rows) {
        const int b = int((r[size_t(i - 1)] - v.lo) / (v.hi - v.lo) * float(v.nbin));
        if (b >= 0 && b < v.nbin) h[size_t(b)] += 1.0f;
      }
      return h;
    };
    const int id1 = define_pc(9001, vars, 0.5f, contents);
    const int id2 = define_pc(9002, vars, 0.5f, contents);
    ASSERT_GT(id1, 0);
    ASSERT_GT(id2, 0);
    WW4QNV.I(ww4q::kStandard) = id1;
    WW4QNV.I(ww4q::kAlternate) = id2;
    Tally tp[4], ta[4], op[4], oa[4];
    int lost[4] = {};
    for (const bool own : {false, true}) {
      Tally* pc = own ? op : tp;
      Tally* pa = own ? oa : ta;
      for (int c = 0; c < 4; ++c)
        run(
            kClasses[c], ecm, 120, 5000 + c,
            [&](bool signal) {
              if (c == 0 && !signal) return;
              ++pc[c].n, ++pa[c].n;
              int isel = 0, ierr = 0;
              float prob = 0;
              WW4QPC(isel, prob, ierr);
              pc[c].sel += isel;
              if (own) expect_sprime_warning("WW4QPC", false, lost[c]);
              WW4QPA(isel, prob, ierr);
              pa[c].sel += isel;
            },
            own);
    }
    print("PC", ecm, tp);
    print("PA", ecm, ta);
    print("PC own s'", ecm, op);
    print("PA own s'", ecm, oa);
    std::printf("WWSPRI failed:");
    for (int c = 0; c < 4; ++c) std::printf("  %s %d", kClasses[c].name, lost[c]);
    std::printf("\n");
    expect_separation(tp, 0.5);
    expect_separation(ta, 0.5);
    EXPECT_LT(lost[0], 0.6 * tp[0].n);
    expect_separation(op, 0.35);
    expect_separation(oa, 0.35);
  }
}

// The kept reference file as the job reads it at set-up (card WWLHREF
// naming it), at the reference energy of the initialisation entry init.
class KeptReferences : public FourJetFigures {
 protected:
  void TearDown() override {
    wwlhfi::reset();
    WWLHCM.clear();
    FourJetFigures::TearDown();
  }
  void read_kept(void (*init)()) {
    wwlhfi::reset();
    init();
    kept_file_through_the_database();
    WW4QIN.clear();
    int ierr = 0;
    WWLHFI("O", ierr);
    ASSERT_EQ(ierr, 0) << out;
    WWLHIN(ierr);
    WWLHFI("C", ierr);
    for (const char* no : {"Unknown histogram", "Error reading CWN", "from PCLID", "Missing histogram",
                           "not found in supplied data array", "Error creating PC object"})
      EXPECT_FALSE(printed(no)) << no << "\n" << out;
    for (int i = 0; i < 4; ++i) EXPECT_GT(WW4QNV.I(ww4q::kPairing + i), 0) << i;
    out.clear();
  }
  // The W pairs well above each background (the file's samples are small:
  // the limits leave room for a regenerated file), at least floor of them.
  static void expect_kept_separation(const Tally* t, double floor = 0.25) {
    EXPECT_GT(t[0].eff(), floor);
    EXPECT_LT(t[1].eff(), 0.05) << kClasses[1].name;
    EXPECT_LT(t[2].eff(), 0.7 * t[0].eff()) << kClasses[2].name;
    EXPECT_LT(t[3].eff(), 0.1) << kClasses[3].name;
  }
};

// Fresh events (seeds of their own) through the selections on the kept
// references, sqrt(s') from the event's own photon fit as in a job.
TEST_F(KeptReferences, LikelihoodsAt183OnThe184Set) {
  read_kept(WWI184);
  EXPECT_EQ(WW4QIN.I(1), 1);
  EXPECT_EQ(WW4QIN.I(2), 1);
  EXPECT_EQ(WW4QIN.I(3), 1);
  EXPECT_EQ(WW4QIN.I(4), 0);
  // Both classes weighted alike; the unit matrix.
  EXPECT_FLOAT_EQ(WWRMAT.R(1), 1.0f);
  EXPECT_FLOAT_EQ(WWRMAT.R(2), 1.0f);
  Tally tl[4], tr[4], tp[4];
  for (int c = 0; c < 4; ++c)
    run(
        kClasses[c], 183.0, 120, 6000 + c,
        [&](bool signal) {
          if (c == 0 && !signal) return;
          ++tl[c].n, ++tr[c].n, ++tp[c].n;
          int isel = 0, ierr = 0;
          float xlik = 0;
          WWLS4Q(isel, xlik, ierr);
          tl[c].sel += isel;
          WWRL4Q(isel, xlik, ierr);
          tr[c].sel += isel && xlik > 0.5f;
          WW4QPC(isel, xlik, ierr);
          tp[c].sel += isel;
        },
        true);
  print("L kept", 183.0, tl);
  print("RL kept", 183.0, tr);
  print("PC kept", 183.0, tp);
  expect_kept_separation(tl);
  expect_kept_separation(tr);
  // The 184 GeV sets are made from events reconstructed on the road; the
  // PC set fits these DST-level events least well (0.23 of 120; on the
  // road at 183 GeV, where the job selects with it, 0.87 of the W pairs).
  expect_kept_separation(tp, 0.2);
}

TEST_F(KeptReferences, PcLikelihoodsAt189And206) {
  for (auto [init, ecm] : {std::pair{&WWI189, 189.0}, std::pair{&WWI206, 206.0}}) {
    read_kept(init);
    EXPECT_EQ(WW4QIN.I(1), 0);
    EXPECT_EQ(WW4QIN.I(3), 1);
    EXPECT_EQ(WW4QIN.I(4), 1);
    Tally tp[4], ta[4];
    for (int c = 0; c < 4; ++c)
      run(
          kClasses[c], ecm, 120, 7000 + c,
          [&](bool signal) {
            if (c == 0 && !signal) return;
            ++tp[c].n, ++ta[c].n;
            int isel = 0, ierr = 0;
            float prob = 0;
            WW4QPC(isel, prob, ierr);
            tp[c].sel += isel;
            WW4QPA(isel, prob, ierr);
            ta[c].sel += isel;
          },
          true);
    print("PC kept", ecm, tp);
    print("PA kept", ecm, ta);
    // The sets are made from events reconstructed on the road; these
    // events are the generator's DST-level ones, which they fit less well
    // (W pairs 0.24 at 189 GeV and 0.13 at 206 GeV, Z pairs 0.06 and 0.07
    // of 120; on the road 0.86 and 0.79 of the W pairs).
    const double floor = ecm < 195 ? 0.2 : 0.1;
    expect_kept_separation(tp, floor);
    expect_kept_separation(ta, floor);
  }
}

}  // namespace
