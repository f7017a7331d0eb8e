// The W-pair event-type mask on generated events at 189 and 206 GeV, with
// the job's default methods and the kept reference file read at run
// set-up: each of the five bits against the generated final state, and
// each bit set exactly when the selection that defines it, run alone on
// the same event, selects it. The lepton-pair preselection bit (LLLM) is
// set for events of 1 to 10 tracks without the LLQQ bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "physics/selection/selection.hpp"
#include "physics/wpairs/tests/ww4q_fixture.hpp"
#include "physics/wpairs/wwref.hpp"
#include "tools/samples/samples.hpp"

namespace {

// The generated final states.
enum Truth { kQqqq, kQqe, kQqmu, kQqtau, kLnln, kZz, kSingleW, kTwoFermion, kTwoPhoton, kTruths };
const char* const kTruthName[kTruths] = {"WW qqqq",  "WW qq e nu", "WW qq mu nu", "WW qq tau nu", "WW l nu l nu",
                                         "ZZ",       "single W",   "two-fermion", "two-photon"};
// The mask's bits: four jets, qq e nu, qq mu nu, qq tau nu, l nu l nu.
enum Bit { k4q, kQe, kQm, kQt, kLl, kBits };
const char* const kBitName[kBits] = {"WW4Q", "WWQE", "WWQM", "WWQT", "WWLL"};

// A semileptonic W pair's channel from its generated leptonic W: the
// charged lepton among the W's daughters.
Truth semileptonic_state(const samples::Event& ev) {
  for (const samples::Particle& p : ev.tree) {
    if (p.parent <= 0) continue;
    const samples::Particle& w = ev.tree[size_t(p.parent - 1)];
    if (std::abs(w.pid) != 24) continue;
    switch (std::abs(p.pid)) {
      case 11: return kQqe;
      case 13: return kQqmu;
      case 15: return kQqtau;
      default: break;
    }
  }
  return kTruths;
}

struct Sample {
  samples::Kind kind;
  samples::Decays decays;
  Truth truth;  // kTruths: the semileptonic channel of each event
  int n;
};

struct Tally {
  int n = 0, bit[kBits] = {};
  double frac(int b) const { return n ? double(bit[b]) / n : 0.0; }
};

// A bit's fractions on a final state: at least lo, at most hi.
struct Limit {
  Truth truth;
  int bit;
  double lo, hi;
};
// Every final state through every bit: the limits given (a later one for
// the same pair replaces an earlier one), elsewhere at most 0.1 (a few
// events of a lean sample).
void expect_limits(double ecm, const Tally* t, const std::vector<Limit>& limits) {
  for (int c = 0; c < kTruths; ++c)
    for (int b = 0; b < kBits; ++b) {
      double lo = 0.0, hi = 0.1;
      for (const Limit& l : limits)
        if (l.truth == c && l.bit == b) lo = l.lo, hi = l.hi;
      EXPECT_GE(t[c].frac(b), lo) << ecm << " GeV " << kTruthName[c] << " " << kBitName[b];
      EXPECT_LE(t[c].frac(b), hi) << ecm << " GeV " << kTruthName[c] << " " << kBitName[b];
    }
}

class MaskFigures : public ww4qtest::FourJet {
 protected:
  void SetUp() override {
    FourJet::SetUp();
    wwsel::answering() = false;
    // The package's cards as the job declares them (the four-jet fixture
    // loosens the four-jet cuts).
    FFINIT(0);
    FFSET("SIZE", 12);
    WWINIT();
    int ierr = 0;
    WWQCUT("LOAD", ierr);
  }
  void TearDown() override {
    wwlhfi::reset();
    WWLHCM.clear();
    FourJet::TearDown();
  }
  // The run set-up of a job at the energy set of init, the kept reference
  // file found in the database folder.
  void run_setup(void (*init)()) {
    wwlhfi::reset();
    init();
    kept_file_through_the_database();
    WW4QIN.clear();
    WWSETR();
    EXPECT_FALSE(printed("likelihood event selections should not be used")) << out;
    EXPECT_FALSE(printed("Initialisation problem")) << out;
    out.clear();
  }
  // The event as the job's current one, with the lepton-pair bit.
  static void book_event(const samples::Event& ev) {
    book(ev);
    const uint32_t evty = uint32_t(CRO.I(cro::header(hword::kEvty)));
    const int nct = qg::count("CTRK");
    if (!(evty & (1u << 4)) && nct >= 1 && nct <= 10) CRO.I(cro::header(hword::kEvty)) = int32_t(evty | (1u << 3));
  }
  // The mask the defining selections give on the event booked afresh:
  // the l nu l nu selection, the default qq l nu and four-jet methods, in
  // the reverse of the mask's order, so that what one selection leaves for
  // the next would show.
  static int defined_mask(const samples::Event& ev) {
    int mask = 0, isel = 0, ierr = 0;
    float xlik = 0;
    book_event(ev);
    int iway = 0, ipres = 0, m3j = 0;
    int32_t m2j[6] = {}, m1j[3] = {};
    WWLVLV(isel, iway, ipres, m2j, m3j, m1j, ierr);
    if (ierr == 0 && isel > 0) mask |= 16;
    switch (WWQLSE.I(1)) {
      case 1: WWQQEM(isel, ierr); break;
      case 2: WWQLTV(isel, ierr); break;
      default: WWQLLK(isel, xlik, ierr, WWLHCM.I(kWwNomEcm) > 180 ? 1 : 0); break;
    }
    const int leptons = WWLEPT.I(1);
    if (ierr == 0 && isel > 0) mask |= (leptons & 1 ? 2 : 0) | (leptons & 2 ? 4 : 0) | (leptons & 4 ? 8 : 0);
    switch (WW4QSE.I(12)) {
      case 1: WWCU4Q(isel, ierr); break;
      case 2: WWLS4Q(isel, xlik, ierr); break;
      case 3: WWRL4Q(isel, xlik, ierr); break;
      case 4: WW4QPC(isel, xlik, ierr); break;
      default: WW4QPA(isel, xlik, ierr); break;
    }
    if (ierr == 0 && isel > 0) mask |= 1;
    return mask;
  }
  // n events of each sample at ecm through the mask, tallied by truth.
  void run(double ecm, const Sample* samples, int nsamples, Tally* t, int& differ) {
    for (int s = 0; s < nsamples; ++s) {
      samples::Config cfg;
      cfg.ecm = ecm;
      cfg.seed = 7300 + 10 * int(ecm) + s;
      cfg.decays = samples[s].decays;
      cfg.chamber_words = true;
      cfg.forward = true;
      samples::Generator g(cfg);
      for (int e = 0; e < samples[s].n; ++e) {
        const samples::Event ev = g.next(samples[s].kind);
        const Truth truth = samples[s].truth == kTruths ? semileptonic_state(ev) : samples[s].truth;
        if (truth == kTruths) continue;
        const int want = defined_mask(ev);
        book_event(ev);
        out.clear();
        int mask = -1, ierr = -1;
        QVWWSE(mask, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_FALSE(printed("returned error status")) << out;
        if (mask != want) {
          ++differ;
          ADD_FAILURE() << ecm << " GeV " << kTruthName[truth] << " event " << ev.event << ": mask " << mask
                        << ", the selections alone " << want;
        }
        ++t[truth].n;
        for (int b = 0; b < kBits; ++b) t[truth].bit[b] += (mask >> b) & 1;
      }
    }
  }
  static void print(double ecm, const Tally* t) {
    std::printf("QVWWSE at %.0f GeV:%-10s", ecm, "");
    for (int b = 0; b < kBits; ++b) std::printf("  %5s", kBitName[b]);
    std::printf("\n");
    for (int c = 0; c < kTruths; ++c) {
      std::printf("  %-14s %4d events", kTruthName[c], t[c].n);
      for (int b = 0; b < kBits; ++b) std::printf("  %5.3f", t[c].frac(b));
      std::printf("\n");
    }
  }
};

// The samples of the figures: n events of a kind.
std::vector<Sample> samples_of(int n) {
  using samples::Decays;
  using samples::Kind;
  return {{Kind::WPairs, Decays::Hadronic, kQqqq, n},       {Kind::WPairs, Decays::SemiLeptonic, kTruths, 3 * n},
          {Kind::WPairs, Decays::Leptonic, kLnln, n},       {Kind::ZPairs, Decays::All, kZz, n},
          {Kind::SingleW, Decays::All, kSingleW, n},       {Kind::ZGamma, Decays::All, kTwoFermion, n},
          {Kind::TwoPhoton, Decays::All, kTwoPhoton, n}};
}

int per_sample(int lean) { return std::getenv("XTAVO_WW_FIGURES") ? 300 : lean; }

// Both configurations: l nu l nu pairs in the two-lepton bit, which Z
// pairs to l l nu nu share, and the four-quark half of the Z pairs in the
// four-jet bit.
const std::vector<Limit> kCommon = {{kLnln, kLl, 0.4, 1.0}, {kZz, kLl, 0.0, 0.2}, {kZz, k4q, 0.0, 0.7}};

// The job's defaults of the 189 and 206 GeV sets: the PC alternative
// four-jet likelihood and the qq l nu likelihood with the four-fermion
// selection, on the kept references. The four-jet likelihood keeps some
// semileptonic pairs. The qq l nu limits apply once the kept file carries
// the qq l nu references (its sets may be empty).
TEST_F(MaskFigures, JobDefaultsAt189And206) {
  const std::vector<Sample> s = samples_of(per_sample(15));
  for (auto [init, ecm] : {std::pair{&WWI189, 189.0}, std::pair{&WWI206, 206.0}}) {
    run_setup(init);
    EXPECT_EQ(WW4QSE.I(12), 5);
    EXPECT_EQ(WWQLSE.I(1), 3);
    const bool qqln_references = WWREF.refnev(1, 1) > 0.0f;
    Tally t[kTruths];
    int differ = 0;
    run(ecm, s.data(), int(s.size()), t, differ);
    print(ecm, t);
    EXPECT_EQ(differ, 0);
    std::vector<Limit> l = kCommon;
    // The four-jet sets are made from events reconstructed on the road,
    // which these DST-level events match less well: 0.19 of the four-quark
    // pairs in 300 events at 189 GeV, 0.21 at 206 GeV (0.86 and 0.79 on the
    // road).
    l.insert(l.end(),
             {{kQqqq, k4q, 0.1, 1.0}, {kQqe, k4q, 0.0, 0.2}, {kQqmu, k4q, 0.0, 0.2}, {kQqtau, k4q, 0.0, 0.35}});
    if (qqln_references) {
      // The lepton classes may be taken for one another (a tau decays to
      // an electron or a muon) and a Z pair to q q l l looks alike. The
      // tau class also takes some Z pairs, single W and four-quark pairs
      // (0.19-0.22, 0.16 and 0.07-0.08 in 300 events). With hadronic W of
      // their published multiplicity a third of the qq tau nu pairs (5 of
      // 17 at 189 GeV) pass as four quarks, and as many as qq tau nu; Z pairs
      // take the tau class in 8 of 15 at 206 GeV. On the 206 GeV set made on
      // the road, 0.10 of the DST-level single W (300 events) take the
      // muon class.
      for (Truth c : {kQqe, kQqmu, kQqtau, kZz})
        for (Bit b : {kQe, kQm, kQt}) l.push_back({c, b, 0.0, c == kZz ? 0.2 : 1.0});
      l.push_back({kSingleW, kQm, 0.0, 0.15});
      l.insert(l.end(), {{kQqe, kQe, 0.4, 1.0},
                         {kQqmu, kQm, 0.4, 1.0},
                         {kQqtau, kQt, 0.25, 1.0},
                         {kZz, kQt, 0.0, 0.6},
                         {kSingleW, kQt, 0.0, 0.4},
                         {kQqqq, kQt, 0.0, 0.25}});
    } else {
      std::printf("  (no qq l nu references in the kept file)\n");
    }
    expect_limits(ecm, t, l);
  }
}

// The cut-based methods chosen by the cards (WW4QSEL, WWQLSEL), which need
// no reference. A third of the taus decay to an electron or a muon, which
// the traditional qq l nu selection may take; it names electrons and muons
// only, so that offline the tau bit stays clear.
TEST_F(MaskFigures, CutBasedByTheCardsAt189And206) {
  const std::vector<Sample> s = samples_of(per_sample(15));
  for (auto [init, ecm] : {std::pair{&WWI189, 189.0}, std::pair{&WWI206, 206.0}}) {
    run_setup(init);
    WW4QSE.I(12) = 1;
    WWQLSE.I(1) = 1;
    Tally t[kTruths];
    int differ = 0;
    run(ecm, s.data(), int(s.size()), t, differ);
    print(ecm, t);
    EXPECT_EQ(differ, 0);
    std::vector<Limit> l = kCommon;
    l.insert(l.end(), {{kQqqq, k4q, 0.45, 1.0}, {kQqe, kQe, 0.5, 1.0}, {kQqmu, kQm, 0.5, 1.0},
                       {kQqtau, kQe, 0.0, 0.4}, {kQqtau, kQm, 0.0, 0.4}});
    for (int c = 0; c < kTruths; ++c) l.push_back({Truth(c), kQt, 0.0, 0.0});
    expect_limits(ecm, t, l);
  }
}

}  // namespace
