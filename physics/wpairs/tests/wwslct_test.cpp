// The W-pair objects: the track cuts at and beside each value, the coded
// hit cut, the ECAL passes, the forward kinds, one fill per event and cut
// set, the kinds handed out by the mode word, switching objects off, and
// the services of the objects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "physics/wpairs/tests/ww_fixture.hpp"

namespace {

using wwtest::WwTest;
using xtavo_test::Words;

class Objects : public WwTest {
 protected:
  // A good track: pT 5, p 5, 100 hits, phi0 0.5 (phi15 13.65 degrees).
  void track(int n, Words ints = {}, Words reals = {}) {
    std::vector<std::pair<const char*, double>> i = {{"NHCJ", 100}}, r = {{"PX", 3},    {"PY", 4},    {"PZ", 0},
                                                                            {"P", 5},     {"Q", 1},     {"PHI0", 0.5},
                                                                            {"CHIR", 1},  {"CHI3", 1},  {"DP", 0.01},
                                                                            {"THEC", 1.5708}, {"PHEC", 0.9273}};
    auto over = [](std::vector<std::pair<const char*, double>>& v, Words w) {
      for (const auto& [k, x] : w) {
        bool found = false;
        for (auto& e : v)
          if (std::string(e.first) == k) e.second = x, found = true;
        if (!found) v.push_back({k, x});
      }
    };
    over(i, ints);
    over(r, reals);
    std::string ti, tr;
    put_vec("CTRK", n, i, r);
  }
  static void put_vec(const char* type, int n, const std::vector<std::pair<const char*, double>>& i,
                      const std::vector<std::pair<const char*, double>>& r) {
    // put_words takes initializer lists: build the block word by word.
    const int t = qg::type_index(type);
    std::vector<int32_t> iw(qg::int_positions(t)[0], 0);
    std::vector<float> rw(qg::real_positions(t)[0], 0.0f);
    for (const auto& [w, v] : i) iw[qg::int_pos(t, w) - 1] = int32_t(v);
    for (const auto& [w, v] : r) rw[qg::real_pos(t, w) - 1] = float(v);
    int a = 0, b = 0;
    QGSBLK(type, n, int(iw.size()), iw.data(), a, int(rw.size()), rw.data(), b);
    QGFUNS();
  }
  static void tcut(int j, float v) { WWTQUA.R(4 * (j - 1) + 1) = v; }
  static void tcuti(int j, int v) { WWTQUA.I(4 * (j - 1) + 1) = v; }
  // Refill for a new event number and answer whether track 1 was kept.
  int kept() {
    static int evt = 100;
    CRO.I(cro::kEvent) = ++evt;
    WWSLCT();
    return WWTRKS.I(wwt::kNct);
  }
};

TEST_F(Objects, TrackCutsAtAndBeside) {
  struct Case {
    const char* what;
    int j;
    float at, beside;
    Words ints, reals;
  };
  const Case cases[] = {
      {"T1 pT", 1, 5.0f, 5.01f, {}, {}},
      {"T2 p", 2, 5.0f, 4.99f, {}, {}},
      {"T4 d0", 4, 1.0f, 0.99f, {}, {{"D0", 1.0}}},
      {"T5 z0", 5, 2.0f, 1.99f, {}, {{"Z0", 2.0}}},
      {"T6 chisq r-phi", 6, 1.0f, 0.99f, {}, {}},
      {"T7 tan lambda", 7, 0.5f, 0.49f, {}, {{"TLAM", 0.5}}},
      {"T8 chisq s-z", 8, 1.0f, 0.99f, {}, {}},
      {"T11 dp/p in the window 13-14", 11, 0.0021f, 0.0019f, {}, {}},
      {"T12 z0 without vertex", 12, 2.0f, 1.99f, {}, {{"Z0", 2.0}}},
  };
  for (const Case& c : cases) {
    event(1005, 1000, 1, 95000);
    track(1, c.ints, c.reals);
    int ierr = 0;
    WWQCUT("LOAD", ierr);
    tcut(9, 13.0f);
    tcut(10, 14.0f);
    tcut(c.j, c.at);
    EXPECT_EQ(kept(), 1) << c.what;
    tcut(c.j, c.beside);
    EXPECT_EQ(kept(), 0) << c.what;
  }
  // T3 at and beside; a negative track turns phi15 into 15 - phi15.
  event(1005, 1000, 1, 95000);
  track(1);
  tcuti(3, 100);
  EXPECT_EQ(kept(), 1);
  tcuti(3, 101);
  EXPECT_EQ(kept(), 0);
  tcuti(3, -1040);
  tcut(9, 13.0f), tcut(10, 14.0f), tcut(11, 0.001f);
  EXPECT_EQ(kept(), 0);
  track(1, {}, {{"Q", -1}});
  EXPECT_EQ(kept(), 1);
  // The list records the track's block, five-vector and flag.
  EXPECT_EQ(WWTRKS.I(wwt::kCtDst + 1), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kCtOf + 1), 1);
  EXPECT_FLOAT_EQ(WWTRKS.R(wwt::kCtP + 5 + 3), std::sqrt(25.0f + 0.019488158f));
  EXPECT_FLOAT_EQ(WWTRKS.R(wwt::kCtP + 5 + 4), 0.1396f);
}

TEST_F(Objects, CodedHitCut) {
  // |tan lambda| 0.5: 159 hits expected, half 79.
  struct Case {
    int t3, need;
  };
  for (const Case& c : {Case{-20, 20}, Case{-200, 100}, Case{-999, 499}, Case{-1030, 79}}) {
    event(1005, 1000, 1, 95000);
    track(1, {{"NHCJ", c.need}}, {{"TLAM", 0.5}});
    track(2, {{"NHCJ", c.need - 1}}, {{"TLAM", 0.5}});
    tcuti(3, c.t3);
    EXPECT_EQ(kept(), 1) << c.t3;
    EXPECT_EQ(WWTRKS.I(wwt::kCtDst + 1), 1) << c.t3;
  }
  // |tan lambda| 2: (155.2 * 0.5 - 25) / (1 - 0.2679 * 0.5) - 0.5 gives 60
  // hits, half 30.
  event(1005, 1000, 1, 95000);
  track(1, {{"NHCJ", 30}}, {{"TLAM", 2.0}});
  track(2, {{"NHCJ", 29}}, {{"TLAM", 2.0}});
  tcut(7, 10.0f);
  tcuti(3, -1000);
  EXPECT_EQ(kept(), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kCtDst + 1), 1);
  // A dip that is no number asks as many hits as a track at 90 degrees; the
  // most negative coded cut reads as the largest (its last three digits 647).
  for (const Case& c : {Case{-200, 100}, Case{std::numeric_limits<int>::min(), 647}}) {
    event(1005, 1000, 1, 95000);
    track(1, {{"NHCJ", c.need}}, {{"TLAM", std::nan("")}});
    track(2, {{"NHCJ", c.need - 1}}, {{"TLAM", std::nan("")}});
    tcuti(3, c.t3);
    EXPECT_EQ(kept(), 1) << c.t3;
  }
}

TEST_F(Objects, SiliconTungstenByCutSet) {
  // Sets 1-3 want sin theta of at least 0.034 and no SOUR bit 3; set 4
  // drops a bit-3 cluster only above sin theta 0.0275.
  struct Case {
    const char* set;
    int sour;
    float sin_theta;
    int kept;
  };
  int evt = 0;
  for (const Case& c : {Case{" ", 0, 0.035f, 1}, Case{" ", 0, 0.033f, 0}, Case{" ", 8, 0.05f, 0},
                        Case{"LNLN", 8, 0.028f, 0}, Case{"LNLN", 8, 0.027f, 1}, Case{"LNLN", 0, 0.01f, 1}}) {
    event(1005, 1000, ++evt, 95000);
    put("SIW", 1, {{"SOUR", c.sour}}, {{"E", 30.0}, {"THET", std::asin(c.sin_theta)}});
    int ierr = 0;
    WWQCUT(c.set, ierr);
    WWFQUA.R(4 * 2 + 1) = WWFQUA.R(4 * 2 + 4) = 1.0f;
    WWSLCT();
    EXPECT_EQ(WWTRKS.I(wwt::kNsw), c.kept) << c.set << " " << c.sour << " " << c.sin_theta;
    WWQCUT(" ", ierr);
  }
}

TEST_F(Objects, ClustersAndForwardKinds) {
  event(1005, 1000, 1, 95000);
  track(1, {{"IECA", 2}});
  put("ECAL", 1, {{"NBLO", 3}}, {{"E", 2.0}, {"ERAW", 2.0}, {"THET", 1.0}, {"PHI", 0.3}});
  put("ECAL", 2, {{"NBLO", 3}, {"NCTR", 1}}, {{"E", 3.0}, {"ERAW", 3.0}, {"THET", 1.2}, {"PHI", 0.9}});
  put("ECAL", 3, {{"NBLO", 3}}, {{"E", 0.05}, {"ERAW", 0.05}, {"THET", 1.0}});  // below the raw cut
  put("ECAL", 4, {{"NBLO", 3}, {"SOUR", 256}}, {{"E", 0.2}, {"ERAW", 0.2}, {"THET", 0.5}});  // end cap: 0.25
  put("HCAL", 1, {{"NTOW", 2}}, {{"E", 4.0}, {"THET", 1.0}, {"PHI", 2.0}});
  put("HCAL", 2, {{"NTOW", 0}}, {{"E", 4.0}, {"THET", 1.0}});
  // FDET: SOUR 17 above the gamma-catcher cut; SOUR 17 below it but above
  // the FD cut; FD clusters of 5 and 12 GeV with a preshower of 4.6 GeV.
  put("FDET", 1, {{"SOUR", 17}}, {{"E", 6.0}, {"THET", 0.1}});
  put("FDET", 2, {{"SOUR", 17}}, {{"E", 4.0}, {"THET", 0.1}});
  put("FDET", 3, {{"SOUR", 16}}, {{"E", 5.0}, {"EPRE", 4.6}, {"THET", 0.1}});
  put("FDET", 4, {{"SOUR", 16}}, {{"E", 12.0}, {"EPRE", 4.6}, {"THET", 0.1}});
  put("SIW", 1, {}, {{"E", 30.0}, {"THET", 0.05}});
  put("SIW", 2, {{"SOUR", 8}}, {{"E", 30.0}, {"THET", 0.05}});
  put("SIW", 3, {}, {{"E", 30.0}, {"THET", 0.02}});
  WWSLCT();
  EXPECT_EQ(WWTRKS.I(wwt::kNec), 2);
  EXPECT_EQ(WWTRKS.I(wwt::kNecFree), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kNhc), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kNgc), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kGcDst + 1), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kNfd), 2);
  EXPECT_EQ(WWTRKS.I(wwt::kFdDst + 1), 2);
  EXPECT_EQ(WWTRKS.I(wwt::kFdDst + 2), 4);
  EXPECT_EQ(WWTRKS.I(wwt::kNsw), 1);
  EXPECT_FLOAT_EQ(WWTRKS.R(wwt::kEcP + 5 + 3), 2.0f);
  EXPECT_FLOAT_EQ(WWTRKS.R(wwt::kHcP + 5 + 4), 0.1396f);

  // The order and the kinds of the mode word.
  int ntrk = -1;
  EXPECT_EQ(objects(1111, &ntrk), (std::vector<int>{1, 1, 2, 1}));
  EXPECT_EQ(ntrk, 1);
  EXPECT_EQ(objects(110), (std::vector<int>{1, 2}));
  EXPECT_EQ(objects(1100000), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(objects(10000000, &ntrk), (std::vector<int>{1}));
  EXPECT_EQ(ntrk, 0);
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  int n = 0;
  WWTRKS.I(wwt::kMode) = 10000000;
  WWGETT(n, p, idst, ijet);
  EXPECT_EQ(n, 1);
  EXPECT_FLOAT_EQ(p[3], 30.0f);

  // Switching off a track with its associates, and on again.
  WWSELT("CT", 1, "D", "ASSO");
  EXPECT_EQ(objects(1111), (std::vector<int>{1, 1}));
  WWSELT("ct", 0, "s", "A");
  EXPECT_EQ(objects(1111), (std::vector<int>{1, 1, 2, 1}));
  WWSELT("EC", 2, "D", "ONLY");
  EXPECT_EQ(objects(1111), (std::vector<int>{1, 1, 1}));
  out.clear();
  WWSELT("XX", 1, "D", "ONLY");
  WWSELT("HC", 1, "Q", "ONLY");
  EXPECT_TRUE(printed("Unknown CTRK XX"));
  EXPECT_TRUE(printed("Illegal CHSEL"));

  // Digit 5 leaves out the lepton candidates' objects.
  WWSELT("CT", 0, "S", "A");
  WWSELT("EC", 0, "S", "A");
  WWSELT("HC", 0, "S", "A");
  WWLEPT.I(wwlept::kCount) = 1;
  WWLEPT.I(wwlept::kNtracks) = 1;
  WWLEPT.I(wwlept::kTracks) = 1;
  EXPECT_EQ(objects(11111), (std::vector<int>{1, 2, 1}));
}

TEST_F(Objects, OneFillPerEventAndCutSet) {
  int n = 0, ntrk = 0, ierr = 0;
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  WWTRKS.I(wwt::kFilled) = 0;
  n = -7;
  WWMGET("mt", n, p, idst, ijet, ntrk, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, -7);
  EXPECT_TRUE(printed("WWTRKS has to be filled by WWSLCT when using new method of MT correction"));

  event(1005, 1000, 7, 95000);
  track(1);
  WWSLCT();
  WWSELT("CT", 1, "D", "ONLY");
  out.clear();
  WWSLCT();
  EXPECT_EQ(lines(), std::vector<std::string>{
                         message("WWSLCT", 1, 'I', "Still using  General quality cuts, /WWTRKS/ will not be refilled")});
  EXPECT_EQ(WWTRKS.I(wwt::kCtFlag + 1), 0);
  WWQCUT("QQQQ", ierr);
  WWSLCT();
  EXPECT_EQ(WWTRKS.I(wwt::kSetUsed), 2);
  EXPECT_EQ(WWTRKS.I(wwt::kCtFlag + 1), 1);
  // The alternative ECAL treatment is refused with the matched energies.
  WWTRKS.I(wwt::kMode) = 211;
  WWMGET("MT", n, p, idst, ijet, ntrk, ierr);
  EXPECT_EQ(ierr, 2);
  // A RESTORE without SAVE leaves no set: the general set is used.
  WWQCUT("SAVE", ierr);
  WWTRKS.I(wwt::kSetNext) = 0;
  CRO.I(cro::kEvent) = 8;
  WWSLCT();
  EXPECT_EQ(WWTRKS.I(wwt::kSetUsed), 1);
}

TEST_F(Objects, EcalRemainderAndPivots) {
  struct Case {
    double etrk;
    int iok;
  };
  for (const Case& c : {Case{9.9, 0}, Case{9.85, 1}}) {
    event(1005, 1000, 1, 95000);
    const double p = std::sqrt(c.etrk * c.etrk - 0.019488158);
    track(1, {{"IECA", 1}}, {{"PX", p}, {"PY", 0}, {"P", p}});
    put("ECAL", 1, {{"NBLO", 3}, {"NCTR", 1}}, {{"E", 10.0}, {"ERAW", 10.0}, {"THET", 1.5708}});
    WWSLCT();
    WWTRKS.R(wwt::kCtP + 5 + 3) = float(c.etrk);  // the track's energy as the case gives it
    float q[5] = {1, 1, 1, 1, 1};
    int iok = -1;
    WWAECH(1, q, iok);
    EXPECT_EQ(iok, c.iok) << c.etrk;
    EXPECT_NEAR(q[3], c.iok ? 0.15f : 0.0f, 1e-4) << c.etrk;
  }
  double a[4] = {4, 2, 2, 1};
  EXPECT_EQ(WWCDET(2, a, 2), 0);
  double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(WWCDET(3, id, 3), 1);
  EXPECT_DOUBLE_EQ(id[4], 1.0);
  double b[4] = {4, 2, 2, 5};
  EXPECT_EQ(WWCDET(2, b, 2), 1);
  EXPECT_EQ(WWCDET(0, b, 2), 0);
  // The pivot limit is 1e-15 in single precision.
  double tiny[1] = {1e-10}, tinier[1] = {1e-16};
  EXPECT_EQ(WWCDET(1, tiny, 1), 1);
  EXPECT_EQ(WWCDET(1, tinier, 1), 0);
  // Cone jets: two back-to-back particles never give three jets.
  float pt[10] = {0, 0, 10, 10, 0, 0, 0, -10, 10, 0};
  float r = -1, eps = -1, pj[40];
  int ipass[2], ijmul[10], njet = 0, ierr = 0;
  WWCONE(3, 2, 5, pt, r, eps, 10, njet, pj, ipass, ijmul, ierr);
  EXPECT_EQ(r, 0.0f);
  EXPECT_NEAR(eps, 20.0f / 17.4f, 1e-5);
  EXPECT_EQ(ierr, 1);
  // Two jets wanted: every cone up to 90 degrees gives two, so the search
  // climbs from 0.8 towards 1.57 and stops after its sixth call.
  WWCONE(2, 2, 5, pt, r, eps, 10, njet, pj, ipass, ijmul, ierr);
  EXPECT_FLOAT_EQ(r, 1.5459375f);
  EXPECT_EQ(njet, 2);
  EXPECT_EQ(ierr, 0);
  // One jet wanted: always two, so the search runs its eleven calls and
  // ends 0.77 / 2^10 below 1.57.
  WWCONE(1, 2, 5, pt, r, eps, 10, njet, pj, ipass, ijmul, ierr);
  EXPECT_NEAR(r, 1.57f - 0.77f / 1024, 2e-6f);
  EXPECT_EQ(njet, 2);
  EXPECT_EQ(ierr, 1);
}

}  // namespace

namespace {

TEST_F(Objects, MatchedEnergiesAndPartons) {
  event(1005, 1000, 1, 95000);
  int ierr = -1;
  WWSLCT();
  WWADMT(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(WWTRKS.R(wwt::kCtMt + 1), 0.0f);

  // MT mode: the track's momentum scaled to the matched energy, the
  // cluster's along its block's direction; objects without one left out.
  track(1);
  put("ECAL", 1, {{"NBLO", 3}}, {{"E", 2.0}, {"ERAW", 2.0}, {"THET", 1.5708}, {"PHI", 0.0}});
  put("ECAL", 2, {{"NBLO", 3}}, {{"E", 2.0}, {"ERAW", 2.0}, {"THET", 1.0}, {"PHI", 0.0}});
  CRO.I(cro::kEvent) = 2;
  WWSLCT();
  ASSERT_EQ(WWTRKS.I(wwt::kNec), 2);
  const float m = 0.1396f, emt = 2.5f;
  WWTRKS.R(wwt::kCtMt + 1) = emt;
  WWTRKS.R(wwt::kEcMt + 1) = 1.5f;
  WWTRKS.R(wwt::kEcMt + 2) = 0.0f;
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  int n = 0, ntrk = 0;
  WWTRKS.I(wwt::kMode) = 111;
  WWMGET("MT", n, p, idst, ijet, ntrk, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ntrk, 1);
  const float q = std::sqrt(emt * emt - m * m);
  EXPECT_NEAR(std::hypot(p[0], p[1]), q, 1e-4);
  EXPECT_NEAR(p[0] / p[1], 0.75f, 1e-4);
  EXPECT_FLOAT_EQ(p[3], emt);
  EXPECT_NEAR(p[5], 1.5f, 1e-4);
  EXPECT_FLOAT_EQ(p[8], 1.5f);

  // Partons: none on real data; the boson decays of a simulated event.
  event(8, 1000, 3, 95000);
  int np = -1;
  int32_t ityp[10];
  WWGETP(" ", np, p, ityp);
  EXPECT_EQ(np, 0);
}

TEST_F(Objects, PoleTipCleaning) {
  event(1005, 1000, 1, 95000);
  WWLQUA.I(1) = 1;
  track(1, {}, {{"PX", 1}, {"PY", 0}, {"P", 1}});
  put("HCAL", 1, {{"NTOW", 2}, {"SOUR", 2048}}, {{"E", 1.0}, {"THET", 1.5708}});
  put("HCAL", 2, {{"NTOW", 2}, {"SOUR", 2048}}, {{"E", 3.0}, {"THET", 1.5708}, {"PHI", 0.0}});
  put("HCAL", 3, {{"NTOW", 2}, {"SOUR", 2048}}, {{"E", 3.0}, {"THET", 1.5708}, {"PHI", 3.0}});
  put("HCAL", 4, {{"NTOW", 2}}, {{"E", 1.0}, {"THET", 1.5708}});
  // 1.5 GeV of ECAL around a pole-tip cluster is still too little.
  put("HCAL", 5, {{"NTOW", 2}, {"SOUR", 2048}}, {{"E", 3.0}, {"THET", 1.5708}, {"PHI", 1.5}});
  put("ECAL", 1, {{"NBLO", 3}}, {{"E", 1.5}, {"ERAW", 1.5}, {"THET", 1.5708}, {"PHI", 1.5}});
  WWSLCT();
  ASSERT_EQ(WWTRKS.I(wwt::kNhc), 5);
  ASSERT_EQ(WWTRKS.I(wwt::kNec), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kHcFlag + 5), 0);
  EXPECT_EQ(WWTRKS.I(wwt::kHcFlag + 1), 0);  // below 1.5 GeV
  EXPECT_EQ(WWTRKS.I(wwt::kHcFlag + 2), 0);  // only the 1 GeV track within 30 degrees
  EXPECT_EQ(WWTRKS.I(wwt::kHcFlag + 3), 0);
  EXPECT_EQ(WWTRKS.I(wwt::kHcFlag + 4), 1);  // not a pole-tip cluster
  EXPECT_TRUE(printed("HP cluster rejected on 1.5 GeV threshold"));
  EXPECT_TRUE(printed("HP cluster rejected on isolation cut"));
  put("ECAL", 1, {{"NBLO", 3}}, {{"E", 2.0}, {"ERAW", 2.0}, {"THET", 1.5708}, {"PHI", 0.1}});
  CRO.I(cro::kEvent) = 2;
  WWSLCT();
  EXPECT_EQ(WWTRKS.I(wwt::kHcFlag + 2), 1);  // 1 + 2 GeV near it
}

}  // namespace
