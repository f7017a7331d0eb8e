// The qq l nu likelihood selection end to end on the kept reference file:
// generated events (seeds of their own) through WWQQLN with option "L" at
// 189 and 206 GeV. Per true lepton class the efficiency, the ISEL values
// and lepton-type codes against the truth and the purity of the chosen
// lepton track; the backgrounds' selected fractions and cross-sections;
// the event-type bits WWQE, WWQM, WWQT following the lepton-type mask.
// The samples are small: the floors are loose and the figures printed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "mathlib/mathlib.hpp"
#include "physics/selection/selection.hpp"
#include "physics/wpairs/tests/ww4q_fixture.hpp"
#include "physics/wpairs/wwql.hpp"
#include "testing/env.hpp"

namespace {

using ww4qtest::Source;

// Cross-sections (pb): W pairs and qq(gamma) from the selection's own
// formulas, the W pairs split by the generator's W branching (0.676 to
// quarks); Z pairs and the single W (e nu W) ZELM's nominal values.
struct Sigma {
  double ww, qq, zz, single_w;
};
Sigma sigma(double ecm) {
  float bg = 0, sig = 0;
  wwql::cross_sections(float(ecm), bg, sig);
  return {sig, bg, ecm < 195 ? 0.65 : 1.0, ecm < 195 ? 0.6 : 0.8};
}

// The lepton-type code of each true class.
int code_of(int cls) {
  static const std::map<int, int> kCode = {{1, 1}, {2, 2}, {3, 20}, {4, 36}, {6, 68}, {7, 132}};
  const auto it = kCode.find(cls);
  return it == kCode.end() ? 0 : it->second;
}

class QqlnuFigures : public ww4qtest::FourJet {
 protected:
  void TearDown() override {
    wwlhfi::reset();
    WWLHCM.clear();
    FourJet::TearDown();
  }
  // The kept file as the job reads it at set-up, at the energy of the
  // initialisation entry; then the selection runs on real sub-steps.
  void read_kept(void (*init)()) {
    wwlhfi::reset();
    init();
    kept_file_through_the_database();
    int ierr = 0;
    WWLHFI("O", ierr);
    ASSERT_EQ(ierr, 0) << out;
    WWLHIN(ierr);
    WWLHFI("C", ierr);
    ASSERT_TRUE(printed("Unpacking Z*/gamma reference histograms")) << out;
    out.clear();
    wwsel::answering() = false;
  }

  // What one event gave.
  struct Result {
    int isel = 0, code = 0, truth = 0;
    bool track_right = false, has_track = false;
  };
  // The event through WWQQLN "L"; the truth from WWQLIN.
  Result select(bool bits) {
    Result r;
    WWQLIN();
    r.truth = TRUELP.I(truelp::kClass);
    const int true_track = TRUELP.I(truelp::kTrack);
    int isel = 0, ilept = 0, ierr = 0;
    float xlik = 0;
    WWQQLN("L", isel, xlik, ilept, ierr);
    EXPECT_EQ(ierr, 0) << out;
    EXPECT_FALSE(std::isnan(xlik));
    EXPECT_TRUE(isel == 0 || isel == 1 || (isel <= -1 && isel >= -5)) << isel;
    r.isel = isel, r.code = ilept;
    if (isel == 1) {
      // The lepton-type code names one class, and the mask is in it.
      EXPECT_TRUE(ilept == 1 || ilept == 2 || ilept == 20 || ilept == 36 || ilept == 68 || ilept == 132) << ilept << " class " << WWQQLV.I(wwqqlv::kClass);
      const int n = std::min(WWLEPT.I(wwlept::kNtracks), 3);
      for (int k = 0; k < n; ++k) {
        const int at = WWLEPT.I(wwlept::kTracks + k);
        if (at < 1 || at > wwt::kMaxCt) continue;
        r.has_track = true;
        r.track_right |= true_track > 0 && WWTRKS.I(wwt::kCtDst + at) == true_track;
      }
    }
    if (bits) {
      // The event classification's bits follow the mask of the same call.
      int mask = 0, e = 0;
      QVWWSE(mask, e);
      const bool sel = isel > 0;
      EXPECT_EQ((mask & 2) != 0, sel && (ilept & 1) != 0) << ilept;
      EXPECT_EQ((mask & 4) != 0, sel && (ilept & 2) != 0) << ilept;
      EXPECT_EQ((mask & 8) != 0, sel && (ilept & 4) != 0) << ilept;
    }
    out.clear();
    return r;
  }

  struct Tally {
    int n = 0, sel = 0, right_code = 0, with_track = 0, right_track = 0;
    std::map<int, int> isel, code;
    double eff() const { return n ? double(sel) / n : 0; }
    double purity() const { return with_track ? double(right_track) / with_track : 0; }
    void add(const Result& r) {
      ++n, ++isel[r.isel];
      if (r.isel != 1) return;
      ++sel, ++code[r.code];
      right_code += r.code == code_of(r.truth);
      with_track += r.has_track, right_track += r.track_right;
    }
    void print(const char* what) const {
      std::printf("  %-10s %4d events: efficiency %5.3f, right code %5.3f, track purity %5.3f; ISEL", what, n, eff(),
                  sel ? double(right_code) / sel : 0.0, purity());
      for (const auto& [v, k] : isel) std::printf(" %d:%d", v, k);
      std::printf("; codes");
      for (const auto& [v, k] : code) std::printf(" %d:%d", v, k);
      std::printf("\n");
    }
  };

  // Semileptonic W pairs by true class; the backgrounds by process.
  void figures(double ecm, int seed, int nsignal, int nbackground) {
    std::map<int, Tally> signal;
    {
      Source src(ecm, samples::Kind::WPairs, samples::Decays::SemiLeptonic, seed);
      for (int k = 0; k < nsignal; ++k) {
        book(src.next());
        const Result r = select(k % 4 == 0);
        signal[r.truth].add(r);
      }
    }
    struct Background {
      const char* name;
      samples::Kind kind;
      samples::Decays decays;
      double pb;
    };
    const Sigma s = sigma(ecm);
    const Background bg[5] = {{"qq(gamma)", samples::Kind::ZGamma, samples::Decays::Hadronic, s.qq},
                              {"qqqq", samples::Kind::WPairs, samples::Decays::Hadronic, s.ww * 0.676 * 0.676},
                              {"ZZ", samples::Kind::ZPairs, samples::Decays::All, s.zz},
                              {"lnulnu", samples::Kind::WPairs, samples::Decays::Leptonic, s.ww * 0.324 * 0.324},
                              {"single W", samples::Kind::SingleW, samples::Decays::All, s.single_w}};
    Tally back[5];
    for (int b = 0; b < 5; ++b) {
      Source src(ecm, bg[b].kind, bg[b].decays, seed + 1000 * (b + 1));
      for (int k = 0; k < nbackground; ++k) {
        book(src.next());
        back[b].add(select(false));
      }
    }
    std::printf("qq l nu likelihood, kept references, %.0f GeV (seed %d)\n", ecm, seed);
    for (const auto& [t, tally] : signal) tally.print(("class " + std::to_string(t)).c_str());
    double total = 0;
    for (int b = 0; b < 5; ++b) {
      back[b].print(bg[b].name);
      std::printf("  %-10s %8.3f pb of %8.3f pb\n", "", back[b].eff() * bg[b].pb, bg[b].pb);
      total += back[b].eff() * bg[b].pb;
    }
    std::printf("  background %.3f pb\n", total);

    // Loose floors: the electrons and muons mostly found with their own
    // code and track, the taus often, qq(gamma) and l nu l nu rarely.
    for (int t : {1, 2}) {
      const Tally& k = signal[t];
      ASSERT_GT(k.n, 20) << t;
      EXPECT_GT(k.eff(), 0.5) << t;
      // Loose: some 40 selected events a class (the large run: right code
      // 0.69-0.92, purity 0.90-0.95).
      EXPECT_GT(double(k.right_code), 0.5 * k.sel) << t;
      EXPECT_GT(k.purity(), 0.75) << t;
    }
    int tau_n = 0, tau_sel = 0;
    for (int t : {3, 4, 6, 7}) tau_n += signal[t].n, tau_sel += signal[t].sel;
    EXPECT_GT(tau_sel, 0.3 * tau_n);
    EXPECT_LT(back[0].eff(), 0.1);
    EXPECT_LT(back[3].eff(), 0.25);
    // One qq(gamma) event of 30 is some 3 pb: the whole background below
    // the qq e nu signal alone.
    EXPECT_LT(total, s.ww * 2 * 0.676 * 0.324 * signal[1].eff());
  }
};

TEST_F(QqlnuFigures, At189GeV) {
  read_kept(WWI189);
  figures(189.0, 91189, 160, 30);
}

// The single-W veto on electrons and muons taken for one-prong taus (their
// pairwise count against sample 6 made huge, the class-6 table of variable
// 1 emptied so that the veto always wins): ISEL 1 from the electron and
// muon step does not survive the veto. Class 10 goes on to the two-jet
// check (ISEL -3, its lepton record cleared, or -4 when that makes it
// class 11); class 11 from a blob of neither kind leaves ISEL 0.
TEST_F(QqlnuFigures, SingleWVetoUndoesAnElectronOrMuon) {
  read_kept(WWI189);
  for (int b = 1; b <= 52; ++b) WWREF.refpd3(1, 6, 6, b) = 0.0f;
  WWREF.refnev(1, 6) = WWREF.refnev(2, 6) = 1e12f;
  Source src(189.0, samples::Kind::WPairs, samples::Decays::SemiLeptonic, 92189);
  int vetoed = 0;
  for (int k = 0; k < 150; ++k) {
    book(src.next());
    const Result r = select(false);
    const int cls = WWQQLV.I(wwqqlv::kClass);
    if (cls != 10 && cls != 11) continue;
    ++vetoed;
    EXPECT_TRUE(r.isel == 0 || r.isel == -3 || r.isel == -4) << k << " " << r.isel;
    if (r.isel != -4) { EXPECT_EQ(r.code, 0) << k; }
  }
  EXPECT_GT(vetoed, 20);
}

// An event the pairwise step hands to tau class 6 without the class's own
// variables: the single-W veto reads them for this event (and takes it,
// class 10), so the event comes out the same alone and after another event
// (with variables not its own it is kept as class 6, alone and after the
// other event). The two events follow each other in the 189 GeV stream
// (random numbers 46001 and 46896 of seed 91189).
TEST_F(QqlnuFigures, VetoOfAClassReachedPairwiseIgnoresThePreviousEvent) {
  read_kept(WWI189);
  Source src(189.0, samples::Kind::WPairs, samples::Decays::SemiLeptonic, 91189);
  Result alone, after;
  int cls[2] = {};
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      RMARIN(91189, 46001, 0);
      book(src.next());
      select(false);
    }
    RMARIN(91189, 46896, 0);
    book(src.next());
    (pass == 0 ? alone : after) = select(false);
    cls[pass] = WWQQLV.I(wwqqlv::kClass);
  }
  EXPECT_EQ(cls[1], cls[0]);
  EXPECT_EQ(after.isel, alone.isel);
  EXPECT_EQ(after.code, alone.code);
  EXPECT_EQ(cls[0], 10) << "the event here is no longer the hand-over to class 6 that the veto takes";
}

TEST_F(QqlnuFigures, At206GeV) {
  read_kept(WWI206);
  figures(206.0, 91206, 160, 30);
}

}  // namespace
