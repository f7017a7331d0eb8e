// The l nu l nu selection on hand-made DST events: the lepton-pair
// preselection, the multiplicity mask, the topologies, forward muons, the
// ntuple row written once per event; generated tau decays and the W-pair
// angles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/tests/ww_fixture.hpp"
#include "physics/wpairs/wwll.hpp"
#include "zebra/zebra.hpp"

namespace {

using wwtest::WwTest;
using Pairs = std::vector<std::pair<const char*, double>>;

class LnuLnu : public WwTest {
 protected:
  void SetUp() override {
    WwTest::SetUp();
    WWSTAT.clear();
    WWHIST.I(14) = 1;
    HDELET(2);
    WWLLSR();
    new_event(1005, 7);
  }
  void new_event(int expt, int evt) {
    event(expt, 1000, evt, 95000);
    CRO.I(cro::header(hword::kEvty)) = 1 << 3;  // LLLM
    ntrk_ = necal_ = 0;
  }
  static void put_vec(const char* type, int n, const Pairs& i, const Pairs& r) {
    const int t = qg::type_index(type);
    std::vector<int32_t> iw(qg::int_positions(t)[0], 0);
    std::vector<float> rw(qg::real_positions(t)[0], 0.0f);
    for (const auto& [w, v] : i) iw[qg::int_pos(t, w) - 1] = int32_t(v);
    for (const auto& [w, v] : r) rw[qg::real_pos(t, w) - 1] = float(v);
    int a = 0, b = 0;
    QGSBLK(type, n, int(iw.size()), iw.data(), a, int(rw.size()), rw.data(), b);
    QGFUNS();
  }
  // A good track of momentum p along (th, ph), its ECAL cluster of energy e
  // (none for 0) and a muon match: hits in hadron layers 1-9 and four
  // barrel muon chambers.
  void track(float p, float th, float ph, float q, float e = 0, bool muon = false) {
    const int k = ++ntrk_;
    int ieca = 0;
    if (e > 0) {
      ieca = ++necal_;
      put_vec("ECAL", ieca, {{"NBLO", 3}, {"NCTR", 1}}, {{"E", e}, {"ERAW", e}, {"THET", th}, {"PHI", ph}});
    }
    const int mmsk = muon ? 0x1FF | 0xF << 18 : 0;
    put_vec("CTRK", k,
            {{"NHCJ", 100},
             {"NHCV", 8},
             {"IECA", ieca},
             {"IMUO", muon ? 1 : 0},
             {"MMSK", mmsk},
             {"SIH1", 1},
             {"SIH2", 1}},
            {{"THMU", th},
             {"PX", p * std::sin(th) * std::cos(ph)},
             {"PY", p * std::sin(th) * std::sin(ph)},
             {"PZ", p * std::cos(th)},
             {"P", p},
             {"Q", q},
             {"PHI0", ph},
             {"TLAM", std::cos(th) / std::sin(th)},
             {"CHIR", 1},
             {"CHI3", 1},
             {"DP", 0.001 * p * p},
             {"KAPP", q * 0.0006525 / (p * std::sin(th))},
             {"EM11", 1e-12},
             {"THEC", th},
             {"PHEC", ph}});
    count_blocks();
  }
  void cluster(float e, float th, float ph) {
    put_vec("ECAL", ++necal_, {{"NBLO", 3}}, {{"E", e}, {"ERAW", e}, {"THET", th}, {"PHI", ph}});
    count_blocks();
  }
  // The GNRL block counts the tracks and clusters put so far.
  void count_blocks() const {
    qg::Blk g;
    if (!g.fetch("GNRL", 1)) return;
    g.iw[QGGIPA.JGNCTR - 1] = ntrk_, g.iw[QGGIPA.JGNECA - 1] = necal_;
    int a = 0, b = 0;
    QGSBLK("GNRL", 1, g.ni, g.iw, a, g.nr, g.rw, b);
    QGFUNS();
  }
  struct Result {
    int isel, iway, ipres, m3j, ierr;
    int32_t m2j[6], m1j[3];
  };
  static Result run() {
    Result r{};
    WWLVLV(r.isel, r.iway, r.ipres, r.m2j, r.m3j, r.m1j, r.ierr);
    return r;
  }
  static float col(int c) { return WWLLVC.R(c); }
  static int rows() {
    int n = 0;
    HCDIR("//PAWC/WW/LNLN", " ");
    HNOENT(2, n);
    HCDIR("//PAWC", " ");
    return n;
  }
  // An acoplanar e mu pair.
  void emu() {
    track(40, 1.2f, 0.3f, 1, 38);
    track(35, 1.9f, 2.5f, -1, 0, true);
  }
  int ntrk_ = 0, necal_ = 0;
};

TEST_F(LnuLnu, AcoplanarElectronMuonPair) {
  // The job writes one row per run and event: an event number whose row
  // no other test of the program writes.
  new_event(1005, 61);
  emu();
  WWTRKS.I(wwt::kMode) = 1234;
  Result r = run();
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.iway, 0);
  EXPECT_EQ(col(12), 2.0f);
  EXPECT_EQ(col(29), 1.0f);  // the electron
  EXPECT_EQ(col(30), 2.0f);  // the muon
  EXPECT_EQ(col(117), 4.0f);  // e mu
  EXPECT_EQ(col(32), 1.0f);
  EXPECT_EQ(col(65), 1.0f);
  EXPECT_EQ(col(66), -1.0f);
  EXPECT_FLOAT_EQ(col(68), 38.0f);
  EXPECT_EQ(r.ipres, 1);
  EXPECT_EQ(col(130), 1.0f);
  EXPECT_EQ(r.isel, 1) << r.m2j[0] << " " << r.m2j[1] << " " << r.m2j[5];
  EXPECT_EQ(col(64), 0.0f);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(col(58 + k), float(r.m2j[k]));
  EXPECT_EQ(r.m2j[2], -1);  // both identified: class 3 not tried
  EXPECT_EQ(col(44), WWLL2D.R(1));
  EXPECT_EQ(col(57), WWLL2D.R(14));
  EXPECT_EQ(WWLLN2.R(wwll::kNlctrk), 2.0f);
  EXPECT_EQ(WWTRKS.I(wwt::kMode), 1234);
  EXPECT_EQ(WWSTAT.I(50), 1);
  EXPECT_EQ(WWSTAT.I(60), 1);
  // A second call for the same event writes no second row.
  EXPECT_EQ(rows(), 1);
  run();
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(WWSTAT.I(60), 2);
  // The row read back.
  float x[130];
  int ierr = 0;
  HCDIR("//PAWC/WW/LNLN", " ");
  HGNF(2, 1, x, ierr);
  HCDIR("//PAWC", " ");
  EXPECT_EQ(ierr, 0);
  for (int c = 1; c <= 130; ++c) EXPECT_EQ(x[c - 1], col(c)) << c;
}

TEST_F(LnuLnu, TriggerColumnsOfRealData) {
  new_event(5, 11);
  CRO.I(cro::header(hword::kPddf)) = 4711;
  put_vec("GNRL", 1,
          {{"IEXP", 5}, {"IRUN", 1000}, {"IEVT", 11}, {"TRM1", 0x00020001}, {"TRM2", int32_t(0xFFFF0003u)},
           {"TRM3", 5}, {"TRM4", 0x10000}},
          {{"EBEA", 95.0}, {"OPMX", 0.5}});
  emu();
  out.clear();
  run();
  EXPECT_EQ(col(5), 4711.0f);
  const float want[8] = {1, 2, 3, 65535, 5, 0, 0, 1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(col(93 + k), want[k]) << k;
  EXPECT_EQ(col(4), 0.0f);  // the MIP-plug status: no status entries
  EXPECT_TRUE(printed(message("WWMPST", 1, 'E', "MIP-PLUG status info INCOMPLETE for data !")));
  EXPECT_FLOAT_EQ(col(40), 0.5f);
  for (int k = 126; k <= 129; ++k) EXPECT_EQ(col(k), -1.0f);
}

TEST_F(LnuLnu, PreselectionAndMultiplicity) {
  // Without LLLM, or with LLQQ: only the call is counted.
  for (int evtype : {0, (1 << 3) | (1 << 4)}) {
    new_event(1005, 20 + evtype);
    emu();
    CRO.I(cro::header(hword::kEvty)) = evtype;
    WWTRKS.I(wwt::kMode) = 4321;
    WWSTAT.clear();
    int ierr = 0;
    WWQCUT("QQLN", ierr);
    WWQCUT("SAVE", ierr);
    WWQCUT("QQQQ", ierr);
    const Result r = run();
    EXPECT_EQ(r.isel, 0);
    EXPECT_EQ(col(64), -1.0f);
    EXPECT_FLOAT_EQ(col(3), 95.0f);
    EXPECT_EQ(col(86), -999.0f);
    EXPECT_EQ(col(12), 0.0f);
    EXPECT_EQ(WWSTAT.I(50), 1);
    EXPECT_EQ(WWSTAT.I(60), 0);
    EXPECT_EQ(WWTRKS.I(wwt::kMode), 4321);
    EXPECT_EQ(WWTRKS.I(wwt::kSetNext), 3);  // the restore still runs
  }
  EXPECT_EQ(rows(), 0);
  // No track: flag 1, no row unless every event is written.
  new_event(1005, 30);
  cluster(30, 1.0f, 0.5f);
  Result r = run();
  EXPECT_EQ(r.iway & 1, 1);
  EXPECT_EQ(r.isel, 0);
  EXPECT_EQ(rows(), 0);
  WWLLRA.I(wwc::kBxRsa) = 1;
  CRO.I(cro::header(hword::kEvty)) = 0;
  run();
  EXPECT_EQ(rows(), 1);
  WWLLRA.I(wwc::kBxRsa) = 0;
}

TEST_F(LnuLnu, JetConeAndLeastJetEnergy) {
  // Beside the e mu pair: a track 0.30 rad from the electron joins its jet
  // (cone 0.349), one 0.40 rad away is a jet of its own; a lone track of
  // 2.6 GeV is a jet, one of 2.4 GeV is none.
  const struct {
    float p, th, ph;
    float njet;
  } cases[] = {{10, 1.5f, 0.3f, 2}, {10, 1.6f, 0.3f, 3}, {2.6f, 1.0f, 4.6f, 3}, {2.4f, 1.0f, 4.6f, 2}};
  int evt = 40;
  for (const auto& c : cases) {
    new_event(1005, ++evt);
    emu();
    track(c.p, c.th, c.ph, 1);
    run();
    EXPECT_EQ(col(12), c.njet) << c.p << " " << c.th;
  }
}

TEST_F(LnuLnu, ObjectKindsOfTheJets) {
  // The selection's object word takes the free ECAL clusters: a lone
  // 10 GeV cluster beside the e mu pair is a third jet.
  emu();
  cluster(10, 1.0f, 4.6f);
  run();
  EXPECT_EQ(WWTRKS.I(wwt::kNecFree), 1);
  EXPECT_EQ(col(12), 3.0f);
}

TEST_F(LnuLnu, FourJetsAndCollinearPairs) {
  // Four separated leptons: no topology step.
  track(20, 1.0f, 0.0f, 1);
  track(20, 1.0f, 1.6f, -1);
  track(20, 2.0f, 3.2f, 1);
  track(20, 2.0f, 4.8f, -1);
  Result r = run();
  EXPECT_EQ(col(12), 4.0f);
  EXPECT_EQ(r.iway, 8);
  EXPECT_EQ(col(64), -1.0f);
  EXPECT_EQ(r.ipres, 1);
  EXPECT_EQ(col(130), 1.0f);
  EXPECT_EQ(r.isel, 0);
  // A jet along the beam (|cos| above 0.99): not preselected.
  new_event(1005, 8);
  track(40, 0.1f, 0.3f, 1, 38);
  track(35, 1.9f, 2.5f, -1, 0, true);
  r = run();
  EXPECT_GT(col(44), 0.99f);
  EXPECT_EQ(r.ipres, 0);
  EXPECT_EQ(r.isel, 0);
  // At |cos| 0.985 it still is.
  new_event(1005, 9);
  track(40, std::acos(0.985f), 0.3f, 1, 38);
  track(35, 1.9f, 2.5f, -1, 0, true);
  r = run();
  EXPECT_GT(col(44), 0.98f);
  EXPECT_LT(col(44), 0.99f);
  EXPECT_EQ(r.ipres, 1);
  // One jet needs a transverse momentum of 0.05 of the beam energy (95 GeV).
  int evt = 10;
  for (const auto& [pt, ipres] : {std::pair{5.2f, 1}, std::pair{4.0f, 0}}) {
    new_event(1005, ++evt);
    track(20, std::asin(pt / 20), 0.3f, 1);
    r = run();
    EXPECT_EQ(col(12), 1.0f) << pt;
    EXPECT_EQ(r.ipres, ipres) << pt;
  }
}

TEST_F(LnuLnu, ForwardMuonsAgainstTheJets) {
  auto muon = [&](int n, float x, float y, float z) {
    put_vec("MUON", n, {{"NHST", 2}}, {{"X", x}, {"Y", y}, {"Z", z}});
  };
  // One jet along (th 0.3, ph 0): a muon inside it, one far away, one not
  // forward.
  track(30, 0.3f, 0.0f, 1);
  muon(1, 300 * std::sin(0.3f), 0, 300 * std::cos(0.3f));
  muon(2, 0, 10, -300);
  muon(3, 300, 0, 0);
  run();
  EXPECT_EQ(col(12), 1.0f);
  EXPECT_EQ(col(35), 2.0f);
  EXPECT_EQ(col(36), 1.0f);
  EXPECT_EQ(col(37), 1.0f);
  EXPECT_NEAR(col(38), -300 / std::sqrt(300.f * 300 + 100), 1e-6f);
  EXPECT_NEAR(col(39), 1.5707964f, 1e-6f);
  // Without jets every accepted muon vetoes.
  new_event(1005, 9);
  muon(1, 0, 10, -300);
  muon(2, 0, 5, 300);
  run();
  EXPECT_EQ(col(12), 0.0f);
  EXPECT_EQ(col(35), 2.0f);
  EXPECT_EQ(col(36), 0.0f);
  EXPECT_EQ(col(37), 2.0f);
  EXPECT_NEAR(std::fabs(col(38)), 300 / std::sqrt(300.f * 300 + 25), 1e-6f);
}

TEST_F(LnuLnu, ForwardHadronClusters) {
  // A forward HCAL cluster needs 1 GeV, an ECAL cluster and |cos theta|
  // above 0.95; without jets each one vetoes.
  const struct {
    float e;
    int neca;
    float cth;
  } blocks[] = {{1.0f, 1, 0.96f},  {0.99f, 1, 0.96f}, {5.0f, 0, 0.99f},
                {5.0f, 1, 0.955f}, {5.0f, 1, 0.945f}, {3.0f, 2, -0.97f}};
  int n = 0;
  for (const auto& b : blocks) {
    ++n;
    put_vec("HCAL", n, {{"NECA", b.neca}, {"NTOW", 1}}, {{"E", b.e}, {"THET", std::acos(b.cth)}, {"PHI", 0.5f * n}});
  }
  run();
  EXPECT_EQ(col(12), 0.0f);
  EXPECT_EQ(col(76), 3.0f);
  EXPECT_EQ(col(77), 0.0f);
  EXPECT_EQ(col(78), 3.0f);
  EXPECT_NEAR(col(79), -0.97f, 1e-5f);
  EXPECT_EQ(col(80), 3.0f);
  EXPECT_EQ(col(81), 3.0f);
}

TEST_F(LnuLnu, ForwardObjectRoutines) {
  struct Muon {
    float x, z;
    int nhst, nexz, neyz;
    float dth;  // direction off the position, degrees
    int want;
  } muons[] = {
      {0.31225f, 0.9499f, 3, 3, 3, 0, 0}, {0.31225f, 0.9501f, 3, 3, 3, 0, 1}, {0.2f, 1.0f, 0, 3, 2, 20, 0},
      {0.2f, 1.0f, 0, 3, 3, 2.8f, 1},     {0.2f, 1.0f, 0, 3, 3, 2.95f, 0},    {0.2f, -1.0f, 0, 4, 2, -2.8f, 1},
  };
  int n = 0;
  for (const Muon& m : muons) {
    const float th = std::atan2(m.x, m.z) + m.dth * 3.1415927f / 180;
    put_vec("MUON", ++n, {{"NHST", m.nhst}, {"NEXZ", m.nexz}, {"NEYZ", m.neyz}},
            {{"X", 500 * m.x}, {"Y", 0}, {"Z", 500 * m.z}, {"MTHE", th}, {"PHI", 0}});
    int iok = -1;
    WWFOMU(n, iok);
    EXPECT_EQ(iok, m.want) << n;
  }
  // The forward energy fraction: FK clusters of SOUR bit 16 and SiW
  // clusters above 2 GeV; the SiW count of PID 2.
  put_vec("FDET", 1, {{"SOUR", 16}}, {{"E", 30}, {"THET", 0.05}});
  put_vec("FDET", 2, {{"SOUR", 16}}, {{"E", 1.5}, {"THET", 0.05}});
  put_vec("FDET", 3, {{"SOUR", 1}}, {{"E", 60}, {"THET", 0.05}});
  put_vec("SIW", 1, {{"SOUR", 4}}, {{"E", 20}, {"THET", 3.1}});
  put_vec("SIW", 2, {{"SOUR", 5}}, {{"E", 25}, {"THET", 3.1}});
  put_vec("SIW", 3, {{"SOUR", 2}}, {{"E", 25}, {"THET", 0.1}});
  WWTRKS.clear();
  WWTRKS.I(wwt::kNfd) = 3;
  for (int k = 1; k <= 3; ++k) WWTRKS.I(wwt::kFdDst + k) = k, WWTRKS.I(wwt::kFdFlag + k) = 1;
  WWTRKS.I(wwt::kNsw) = 2;
  for (int k = 1; k <= 2; ++k) WWTRKS.I(wwt::kSwDst + k) = k, WWTRKS.I(wwt::kSwFlag + k) = 1;
  float x = 0;
  WWLLFO(x);
  EXPECT_FLOAT_EQ(x, 45.0f / 95.0f);
  WWTRKS.I(wwt::kSwFlag + 2) = 0;
  WWLLFO(x);
  EXPECT_FLOAT_EQ(x, 30.0f / 95.0f);
  int nsw = -1;
  WWLLSM(nsw);
  EXPECT_EQ(nsw, 2);
}

TEST_F(LnuLnu, ForwardMuonAndEnergyEdges) {
  // A forward muon: one station hit flags it; without hits, five segment
  // projections are not enough even when the segment points back.
  struct Muon {
    int nhst, nexz, neyz, want;
  } muons[] = {{1, 0, 0, 1}, {0, 3, 2, 0}, {0, 3, 3, 1}};
  int n = 0;
  for (const Muon& m : muons) {
    const float th = std::atan2(0.2f, 1.0f);
    put_vec("MUON", ++n, {{"NHST", m.nhst}, {"NEXZ", m.nexz}, {"NEYZ", m.neyz}},
            {{"X", 100}, {"Y", 0}, {"Z", 500}, {"MTHE", th}, {"PHI", 0}});
    int iok = -1;
    WWFOMU(n, iok);
    EXPECT_EQ(iok, m.want) << m.nhst << " " << m.nexz << " " << m.neyz;
  }
  // Clusters above 2 GeV only; up to 90 degrees is forward.
  put_vec("FDET", 1, {{"SOUR", 16}}, {{"E", 2.0}, {"THET", 0.05}});
  put_vec("FDET", 2, {{"SOUR", 16}}, {{"E", 2.1}, {"THET", 1.5}});
  put_vec("SIW", 1, {{"SOUR", 4}}, {{"E", 2.05}, {"THET", 1.6}});
  WWTRKS.clear();
  WWTRKS.I(wwt::kNfd) = 2;
  for (int k = 1; k <= 2; ++k) WWTRKS.I(wwt::kFdDst + k) = k, WWTRKS.I(wwt::kFdFlag + k) = 1;
  WWTRKS.I(wwt::kNsw) = 1;
  WWTRKS.I(wwt::kSwDst + 1) = 1, WWTRKS.I(wwt::kSwFlag + 1) = 1;
  float x = 0;
  WWLLFO(x);
  EXPECT_FLOAT_EQ(x, 2.1f / 95.0f);
}

TEST_F(LnuLnu, ObjectPrint) {
  emu();
  WWLLBG.I(wwc::kLlDebug) = 1;
  out.clear();
  run();
  WWLLBG.I(wwc::kLlDebug) = 0;
  EXPECT_NE(out.find(" =========================================\n"), std::string::npos) << out;
  EXPECT_TRUE(printed(" WWTPRT,  Run:Event   1000:000007"));
  EXPECT_TRUE(printed("          QG      Px        Py        Pz        E         m   sel jet/lept"));
  EXPECT_TRUE(printed("     Ctrk  1"));
  EXPECT_NE(out.find(" Jet            1 5-vector : "), std::string::npos) << out;
}

// ---------------------------------------------------------------- tau decays
class TauDecays : public WwTest {
 protected:
  struct Gen {
    int pid, first, n;
  };
  // MC -> GENE -> TREE with the entries given (daughters by first and count).
  void generate(const std::vector<Gen>& parts) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
    RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
    int32_t lg = LQ(RCLINK.I(lk::kMC) - 1);
    IQ(lg + 1) = int(parts.size());
    IQ(lg + 2) = 2;
    IQ(lg + 5) = 22;
    IQ(lg + 6) = 8;
    MZBOOK(ixevent(), l, lg, -1, "TREE", 0, 0, 22 * int(parts.size()), 2, 0);
    const int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
    for (size_t i = 0; i < parts.size(); ++i) {
      const int b = lt + 22 * int(i);
      IQ(b + 1) = parts[i].pid;
      IQ(b + 3) = parts[i].first;
      IQ(b + 4) = parts[i].n;
      Q(b + 14) = 1.0f;
    }
    QGFUNS();
  }
};

TEST_F(TauDecays, Classes) {
  struct Case {
    std::vector<Gen> tree;
    int idk;
    const char* message;
  } cases[] = {
      // tau -> tau gamma, tau -> e nu nu
      {{{15, 2, 2}, {15, 4, 3}, {22, 0, 0}, {11, 0, 0}, {-12, 0, 0}, {16, 0, 0}}, 1, nullptr},
      // tau -> rho nu, rho -> pi pi0
      {{{15, 2, 2}, {213, 4, 2}, {16, 0, 0}, {211, 0, 0}, {111, 0, 0}}, 3, nullptr},
      {{{-15, 2, 3}, {-13, 0, 0}, {14, 0, 0}, {-16, 0, 0}}, 2, nullptr},
      {{{15, 2, 4}, {211, 0, 0}, {-211, 0, 0}, {211, 0, 0}, {16, 0, 0}}, 4, nullptr},
      // tau -> W nu, W -> e nu
      {{{15, 2, 2}, {-24, 4, 2}, {16, 0, 0}, {11, 0, 0}, {-12, 0, 0}}, 1, nullptr},
      {{{15, 2, 2}, {-24, 4, 0}, {211, 0, 0}}, 0, "Tau decay not classified, decays to W plus forbiddens"},
      {{{15, 2, 2}, {211, 0, 0}, {-211, 0, 0}}, 0, "Tau decay not classified"},
      {{{15, 2, 0}}, 0, "Tau decay not classified"},
      {{{15, 0, 0}}, 0, nullptr},  // first-daughter word not beyond the tau
  };
  for (const Case& c : cases) {
    event(1005, 1000, 3, 95000);
    generate(c.tree);
    out.clear();
    int idk = -1;
    WWTDKT(1, idk);
    EXPECT_EQ(idk, c.idk) << c.tree.size() << " " << out;
    if (c.message) EXPECT_TRUE(printed(c.message)) << out;
    else EXPECT_EQ(out.find("WWTDKT"), std::string::npos) << out;
  }
  // Not a tau: two warnings; real data: nothing.
  event(1005, 1000, 3, 95000);
  generate({{13, 0, 0}});
  out.clear();
  int idk = -1;
  WWTDKT(1, idk);
  EXPECT_EQ(idk, 0);
  EXPECT_TRUE(printed(message("WWTDKT", 1, 'W', " WWTDKT: Error, particle            1 is not a tau"))) << out;
  EXPECT_TRUE(printed(message("WWTDKT", 2, 'W', "it's PID code is           13"))) << out;
}

TEST(WwAngles, DecayAnglesAndErrors) {
  const float z[4] = {0, 0, 0, 0};
  float a[6];
  int ierr = -1;
  WWANGL(z, z, z, z, a[0], a[1], a[2], a[3], a[4], a[5], ierr);
  EXPECT_EQ(ierr, 1);
  // W1 along x decaying along its flight; W2 along -y with its decay
  // product at right angles in the W frame.
  const float p1[4] = {40, 0, 0, 40}, p2[4] = {0, 0, 0, 50};
  const float p3[4] = {0, -30, 25, 0}, p4[4] = {0, 0, -25, 0};
  float e3 = std::sqrt(30.f * 30 + 25 * 25);
  float q3[4] = {p3[0], p3[1], p3[2], e3}, q4[4] = {p4[0], p4[1], p4[2], 60};
  WWANGL(p1, p2, q3, q4, a[0], a[1], a[2], a[3], a[4], a[5], ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(a[0], 0.0f);
  EXPECT_NEAR(a[1], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(a[3], 0.0f);
  // The boost: the decay product seen from its W is back in the W's rest.
  double d[4] = {0, -30, 0, e3 + 60}, p[4] = {q3[0], q3[1], q3[2], q3[3]}, s[4];
  WWDLN4(d, p, s);
  const double m = std::sqrt(d[3] * d[3] - 900);
  EXPECT_NEAR(s[3], (d[3] * p[3] - 900) / m, 1e-9);
  // Along the beam: no azimuth.
  const float b1[4] = {0, 0, 30, 40}, b2[4] = {0, 0, 10, 40};
  WWANGL(b1, b2, q3, q4, a[0], a[1], a[2], a[3], a[4], a[5], ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_FLOAT_EQ(a[0], 1.0f);
}

}  // namespace
