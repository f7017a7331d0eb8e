// The silicon improvement on sample hadron events and hand-made tracks: the
// driver's once-per-event rule and seeding, the write-back, and the error
// tuning and smearing of tracks without silicon against the closed forms of
// their class of hits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/sizl_fixture.hpp"
#include "dst/fixups/tests/true_helix.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using fixuptest::kPi;
using fixuptest::Helix;
using fixuptest::true_helix;

float rword(int k, int w) { return fixups::rword("CTRK", k, w); }
int iword(int k, int w) { return fixups::iword("CTRK", k, w); }
void set_i(int k, int w, int v) { fixups::set_iword("CTRK", k, w, v); }

// All words of a CTRK block.
std::vector<float> block(int k) {
  std::vector<float> v;
  for (int j = 1; j <= QGCRPA.NCR; ++j) v.push_back(rword(k, QGCRPA.words()[j]));
  for (int j = 1; j <= QGCIPA.NCI; ++j) v.push_back(float(iword(k, QGCIPA.words()[j])));
  return v;
}

double phi_of(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

class Qgsizl : public fixuptest::SizlTest {
 protected:
  static samples::Event book(samples::Generator& gen) {
    xtavo_test::new_dst_event(420);
    samples::Event ev = gen.next(samples::Kind::Hadrons);
    samples::book_event(ev);
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = samples::kExperiment;
    CRO.I(cro::kSimVersion) = 150;
    QGFUNS();
    return ev;
  }
};

TEST_F(Qgsizl, OncePerEventSeededAndShortTracksKept) {
  samples::Generator gen(samples::Config{});
  book(gen);
  int n = 0;
  QGNBLK("CTRK", n);
  ASSERT_GT(n, 3);
  set_i(2, QGCIPA.JCNHCJ, 19);
  const std::vector<float> short_track = block(2), first = block(1);
  QGSIZL();
  std::vector<std::vector<float>> once;
  for (int k = 1; k <= n; ++k) once.push_back(block(k));
  EXPECT_EQ(once[1], short_track);
  EXPECT_NE(once[0], first);
  QGSIZL();
  EXPECT_TRUE(printed("QGSIZL called twice for run")) << out;
  for (int k = 1; k <= n; ++k) EXPECT_EQ(block(k), once[k - 1]) << k;
  EXPECT_EQ(count_lines("QGSIZL Tune 21 May 2000"), 1) << out;
  EXPECT_EQ(count_lines("SI hits and smearing use expt  7 model for run"), 1) << out;
  EXPECT_EQ(count_lines("QGSIZL version 2.11 parameters and options"), 1) << out;

  // The same event in another job: other random numbers drawn before it,
  // the job's state new.
  qgsizl::forget();
  std::vector<float> junk(1000);
  RMMAR(junk.data(), 1000, 1);
  samples::Generator again(samples::Config{});
  book(again);
  set_i(2, QGCIPA.JCNHCJ, 19);
  QGSIZL();
  for (int k = 1; k <= n; ++k) EXPECT_EQ(block(k), once[k - 1]) << k;
  // The generator is left where it was.
  int32_t state[mathlib::kRmmaqWords];
  RMMAQ(state, 1, "RV");
  float before = 0, after = 0;
  RMMAR(&before, 1, 1);
  RMMAQ(state, 1, "SV");
  qgsizl::forget();
  QGSIZL();
  RMMAR(&after, 1, 1);
  EXPECT_EQ(after, before);
}

TEST_F(Qgsizl, SeedsAndExperimentsWithoutSilicon) {
  EXPECT_EQ(qgsizl::seed(7, 1), 70001);
  EXPECT_EQ(qgsizl::seed(-7, -1), 70001);
  EXPECT_EQ(qgsizl::seed(0, 0), 1);
  // Beyond the generator's range and 32 bits: folded, still in range.
  for (auto [ev, run] : {std::pair{2147483647, 2147483647}, {-2147483647 - 1, 5}, {90000, 1}}) {
    const int32_t s = qgsizl::seed(ev, run);
    EXPECT_GE(s, 1);
    EXPECT_LE(s, 900000000);
  }
  EXPECT_NE(qgsizl::seed(2147483647, 1), qgsizl::seed(2147483646, 1));
  samples::Generator gen(samples::Config{});
  book(gen);
  CRO.I(cro::kExperiment) = 1001;
  const std::vector<float> first = block(1);
  QGSIZL();
  EXPECT_TRUE(printed("No silicon detector present: skip QGSIZL")) << out;
  EXPECT_EQ(block(1), first);
  // Version 100 runs the old version alone.
  qgsizl::forget();
  CRO.I(cro::kExperiment) = 1007;
  QGSIZC.I(qgsz::kVersion) = 100;
  out.clear();
  QGSIZL();
  EXPECT_FALSE(printed("QGSIZL version 2.11")) << out;
  EXPECT_TRUE(printed("*** OBSELETE QGSIZL vserion 1.00 called ***")) << out;
}

TEST_F(Qgsizl, WriteBackFromTheHelix) {
  samples::Generator gen(samples::Config{});
  book(gen);
  set_i(1, QGCIPA.JCNHCV, 1207);
  float h[5], e[15];
  const int hw[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  for (int j = 0; j < 5; ++j) h[j] = rword(1, hw[j]);
  for (int j = 0; j < 15; ++j) e[j] = 1e-4f * (j + 1);
  h[0] *= 2;  // half the transverse momentum
  const float pt = std::hypot(rword(1, QGCRPA.JCPX), rword(1, QGCRPA.JCPY));
  const int flag[1] = {2}, nsi[1] = {3};
  QGSIZU(1, flag, h, e, nsi);
  EXPECT_EQ(iword(1, QGCIPA.JCNHCV), 307);
  EXPECT_FLOAT_EQ(rword(1, QGCRPA.JCEM43), 9e-4f);
  const float px = rword(1, QGCRPA.JCPX), py = rword(1, QGCRPA.JCPY), pz = rword(1, QGCRPA.JCPZ);
  EXPECT_NEAR(std::hypot(px, py), pt / 2, 1e-4 * pt);
  EXPECT_NEAR(pz, pt / 2 * h[3], 1e-4 * pt);
  EXPECT_NEAR(std::atan2(py, px), std::remainder(h[1], 2 * kPi), 1e-5);
  EXPECT_FLOAT_EQ(rword(1, QGCRPA.JCP), std::sqrt(px * px + py * py + pz * pz));
  EXPECT_EQ(rword(1, QGCRPA.JCQ), h[0] < 0 ? 1.0f : -1.0f);
}

// A hand-made class-3 track (Z chambers only) of the sample event: the
// cases of the tuning.
TEST_F(Qgsizl, TuningCases) {
  samples::Generator gen(samples::Config{});
  book(gen);
  QGSIZA();
  QGSIZC.I(qgsz::kModel) = 7;
  set_i(1, QGCIPA.JCNHCV, 0);
  set_i(1, QGCIPA.JCNHCZ, 6);
  const float tl0 = 0.5f;
  const float h0[5] = {0.001f, 1.0f, 0.01f, tl0, 2.0f};
  const float e_in[15] = {1e-10f, 0, 1e-6f, 0, -2e-8f, 4e-6f, 0, 0, 0, 1.6e-5f, 0, 0, 0, -4e-4f, 0.09f};
  struct Case {
    const char* what;
    bool sim;
    int word5;
    float em55;
    bool tuned, smeared;
  };
  const Case cases[] = {{"real data", false, 0, 0.09f, true, false},
                        {"simulation", true, 0, 0.09f, true, true},
                        {"simulation, no smearing", true, 1, 0.09f, true, false},
                        {"z errors below the systematic term", true, 0, 0.01f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRO.I(cro::header(hword::kExpt)) = c.sim ? 1007 : 7;
    QGSIZC.I(qgsz::kNoCtSmear) = c.word5;
    float h[5], e[15];
    std::copy(h0, h0 + 5, h);
    std::copy(e_in, e_in + 15, e);
    e[14] = c.em55;
    int nsi = -1;
    QGSIZT(1, 2, h, e, nsi);
    EXPECT_EQ(nsi, c.tuned ? 0 : -1);
    EXPECT_EQ(std::vector<float>(h, h + 5) != std::vector<float>(h0, h0 + 5), c.smeared);
    if (!c.tuned) {
      EXPECT_EQ(e[14], c.em55);
      EXPECT_TRUE(printed("QGSIZT-  14- W")) << out;
      EXPECT_TRUE(printed("Errors wrong after subtracting syst errors: trk   1    0.16E-04 -0.40E-03  0.00E+00")) << out;
      continue;
    }
    // Class 3 of model 7: z scale 1.4, systematic terms 0.012 and 2.3 with
    // correlation 0.999; r-phi scale 0.9 to 1.0 across the momentum, 0.3 of
    // it on PHI0.
    const float pt = std::hypot(rword(1, QGCRPA.JCPX), rword(1, QGCRPA.JCPY));
    const double x = (std::log(pt) + 1.89712) / 5.7037826, sc = 0.9 + 0.1 * x, sj = (sc - 1) * 0.3 + 1;
    EXPECT_NEAR(e[9], 1.96 * 1.6e-5 + 0.012 * 0.012, 1e-9);
    EXPECT_NEAR(e[13], 1.96 * -4e-4 - 0.012 * 0.999 * 2.3, 1e-7);
    EXPECT_NEAR(e[14], 1.96 * (0.09 - 0.01) + 2.3 * 2.3, 1e-5);
    EXPECT_NEAR(e[2], 1e-6 * sj * sj, 1e-12);
    EXPECT_NEAR(e[5], 4e-6 * sc * sc, 1e-11);
    EXPECT_NEAR(e[4], -2e-8 * sc * sj, 1e-14);
    EXPECT_EQ(e[0], 1e-10f);
  }
  // No transverse momentum: nothing done.
  int a, b;
  QGSWRD("CTRK", 1, 0, 0, a, QGCRPA.JCPX, 0.0f, b);
  QGSWRD("CTRK", 1, 0, 0, a, QGCRPA.JCPY, 0.0f, b);
  float h[5], e[15];
  std::copy(h0, h0 + 5, h);
  std::copy(e_in, e_in + 15, e);
  int nsi = 0;
  QGSIZT(1, 2, h, e, nsi);
  EXPECT_EQ(std::vector<float>(e, e + 15), std::vector<float>(e_in, e_in + 15));
}

// On simulated sample events: the residuals against the true helix in units
// of the width this test expects from each track's class (its error scale,
// smearing scale and systematic terms): a core of width 1 and tails where
// the class has them.
TEST_F(Qgsizl, PullsAfterTuningFollowTheSmearing) {
  struct Cls {
    float zscal, zscalm, a, b, rscal, rse, rsmf, rsmfe, zpa, zps, rpa, rps;
  };
  // Model 7, the classes of the sample tracks (no silicon): 3 Z chambers,
  // 5 Z and vertex chambers (z errors inflated at random), 6 vertex chamber.
  const Cls cls[9] = {{}, {}, {}, {1.4f, 1.4f, 0.012f, 2.3f, 0.9f, 1.0f, 1.0f, 1.0f, 0.03f, 7, 0, 0}, {},
                      {2.0f, 2.0f, 0.012f, 2.3f, 1.0f, 1.0f, 1.1f, 1.2f, 0, 0, 0.02f, 5},
                      {3.0f, 3.0f, 0, 0, 1.8f, 1.8f, 1.0f, 1.0f, 0, 0, 0, 0}};
  samples::Generator gen(samples::Config{});
  struct Acc {
    int n = 0, core = 0, tail = 0;
    double core_exp = 0, tail_exp = 0, sum2 = 0;
    int n3 = 0;
  };
  std::array<Acc, 4> acc;  // z0, tan lambda, phi0, d0
  int untouched = 0, class8 = 0;
  for (int e = 0; e < 150; ++e) {
    book(gen);
    int ntrk = 0;
    QGNBLK("CTRK", ntrk);
    struct In {
      Helix h, t;
      std::array<float, 15> e;
      int d = 0;
      bool truth = false;
    };
    std::vector<In> in(ntrk + 1);
    const int em[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                        QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                        QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
    const int hw[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
    for (int k = 1; k <= ntrk; ++k) {
      In& t = in[k];
      for (int j = 0; j < 5; ++j) t.h[j] = rword(k, hw[j]);
      for (int j = 0; j < 15; ++j) t.e[j] = rword(k, em[j]);
      const bool cz = iword(k, QGCIPA.JCNHCZ) > 0, cv = iword(k, QGCIPA.JCNHCV) % 100 > 0;
      t.d = cz ? (cv ? 5 : 3) : (cv ? 6 : 8);
      if (iword(k, QGCIPA.JCNHCJ) < 20) t.d = 0;
      const int imct = iword(k, QGCIPA.JCIMCT);
      int32_t iw[10];
      float rw[12];
      int ni = 0, nr = 0;
      QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
      if (imct >= 1 && nr >= 9 && std::hypot(rw[6], rw[7]) < 1.0f) {
        t.truth = true;
        t.t = true_helix(rw, rw[5], rw + 6, samples::kField);
      }
    }
    QGSIZL();
    for (int k = 1; k <= ntrk; ++k) {
      const In& t = in[k];
      if (t.d == 0 || t.d == 8) {
        // Too few jet-chamber hits, or no z errors left after the
        // systematic terms: the track as read.
        bool same = true;
        for (int j = 0; j < 5; ++j) same = same && rword(k, hw[j]) == float(t.h[j]);
        for (int j = 0; j < 15; ++j) same = same && rword(k, em[j]) == t.e[j];
        EXPECT_TRUE(same) << k;
        untouched += same;
        class8 += t.d == 8;
        continue;
      }
      if (!t.truth) continue;
      const Cls& c = cls[t.d];
      const float pt = std::hypot(rword(k, QGCRPA.JCPX), rword(k, QGCRPA.JCPY));
      const double x = (std::log(pt) + 1.89712) / 5.7037826;
      const double a = c.a, b = c.b;
      const double e44 = t.e[9], e55 = t.e[14] - 0.01, e22 = t.e[2], e33 = t.e[5];
      const double v44 = t.e[9], v55 = t.e[14], v22 = t.e[2], v33 = t.e[5];
      const double o44 = rword(k, QGCRPA.JCEM44), o55 = rword(k, QGCRPA.JCEM55);
      const double o22 = rword(k, QGCRPA.JCEM22), o33 = rword(k, QGCRPA.JCEM33);
      // Expected residual variances and the errors they are measured in.
      double z_var, t_var;
      if (t.d == 5) {
        z_var = v55 + o55 - e55, t_var = v44 + o44 - e44;
      } else {
        z_var = v55 + e55 * (c.zscalm * c.zscalm - 1) + b * b;
        t_var = v44 + e44 * (c.zscalm * c.zscalm - 1) + a * a;
        EXPECT_NEAR(o55, c.zscal * c.zscal * e55 + b * b, 1e-4 * o55) << k;
        EXPECT_NEAR(o44, c.zscal * c.zscal * e44 + a * a, 1e-4 * o44) << k;
      }
      const double sc = c.rscal + (c.rse - c.rscal) * x, sj = (sc - 1) * 0.3 + 1;
      EXPECT_NEAR(o22, sj * sj * e22, 1e-4 * o22) << k;
      EXPECT_NEAR(o33, sc * sc * e33, 1e-4 * o33) << k;
      const double rr = c.rsmf + (c.rsmfe - c.rsmf) * x, ss = std::max(rr - 1, 0.0) * 0.2 + 1;
      const double p_var = v22 + e22 * (ss * ss - 1), d_var = v33 + std::max(rr * rr - 1, 0.0) * e33;
      const double res[4] = {rword(k, QGCRPA.JCZ0) - t.t[4], rword(k, QGCRPA.JCTLAM) - t.t[3],
                             std::remainder(rword(k, QGCRPA.JCPHI0) - t.t[1], 2 * kPi), rword(k, QGCRPA.JCD0) - t.t[2]};
      const double var[4] = {z_var, t_var, p_var, d_var};
      // Tails: probability and the variance they add.
      const double tp[4] = {c.zpa, 0, 0, c.rpa}, tv[4] = {c.zps * c.zps * e55, 0, 0, c.rps * c.rps * e33};
      for (int j = 0; j < 4; ++j) {
        Acc& s = acc[j];
        const double u = res[j] / std::sqrt(var[j]), st = std::sqrt(1 + tv[j] / var[j]);
        ++s.n;
        s.core += std::fabs(u) < 1;
        s.tail += std::fabs(u) > 4;
        if (std::fabs(u) < 3) s.sum2 += u * u, ++s.n3;
        s.core_exp += (1 - tp[j]) * (2 * phi_of(1) - 1) + tp[j] * (2 * phi_of(1 / st) - 1);
        s.tail_exp += (1 - tp[j]) * 2 * (1 - phi_of(4)) + tp[j] * 2 * (1 - phi_of(4 / st));
      }
    }
  }
  EXPECT_GT(untouched, 0);
  EXPECT_GE(untouched, class8);
  const char* names[4] = {"z0", "tan lambda", "phi0", "d0"};
  for (int j = 0; j < 4; ++j) {
    const Acc& s = acc[j];
    ASSERT_GT(s.n, 1500);
    const double core = double(s.core) / s.n, core_exp = s.core_exp / s.n;
    EXPECT_NEAR(core, core_exp, 3 * std::sqrt(core_exp * (1 - core_exp) / s.n) + 0.005) << names[j];
    EXPECT_NEAR(s.tail, s.tail_exp, 4 * std::sqrt(s.tail_exp) + 3) << names[j];
    std::printf("%-10s %d tracks: inside 1 sigma %.4f (expected %.4f), r.m.s. within 3 sigma %.3f, beyond 4 sigma %d "
                "(expected %.1f)\n",
                names[j], s.n, core, core_exp, std::sqrt(s.sum2 / s.n3), s.tail, s.tail_exp);
  }
}

}  // namespace

namespace {

// The tuning of a track refitted with silicon, on track 1 of a sample event
// given r-phi and z silicon hits.
class Qgsizs : public Qgsizl {
 protected:
  static void hits(int nr, int nz) {
    // A z hit in (h / 100000) mod 40, an r-phi hit in h mod 100.
    const int w[2] = {QGCIPA.JCSIH1, QGCIPA.JCSIH2};
    for (int j = 0; j < 2; ++j) set_i(1, w[j], (j < nz ? 3 * 100000 : 0) + (j < nr ? 12 : 0));
  }
  static void momentum(float p, float c) {
    int a, b;
    const float pz = p * c, pt = p * std::sqrt(1 - c * c);
    QGSWRD("CTRK", 1, 0, 0, a, QGCRPA.JCPX, pt, b);
    QGSWRD("CTRK", 1, 0, 0, a, QGCRPA.JCPY, 0.0f, b);
    QGSWRD("CTRK", 1, 0, 0, a, QGCRPA.JCPZ, pz, b);
    QGSWRD("CTRK", 1, 0, 0, a, QGCRPA.JCP, p, b);
  }
};

const float kH0[5] = {0.001f, 1.0f, 0.01f, 0.5f, 2.0f};
const float kE0[15] = {1e-10f, 2e-9f, 1e-6f, 3e-9f, -2e-8f, 4e-6f, 0, 0, 0, 1.6e-5f, 0, 0, 0, -4e-4f, 0.09f};

TEST_F(Qgsizs, ErrorScalesByHitsAndModel) {
  samples::Generator gen(samples::Config{});
  book(gen);
  QGSIZA();
  struct Case {
    const char* what;
    int model, nr, nz;
    bool sim;
    float p, c;
    double fz, gr;  // the z variance factor and the r-phi error factor
  };
  const Case cases[] = {
      {"data, one hit each", 7, 1, 1, false, 3, 0.5f, 1.12 * 1.12, 0.82},
      {"data, two hits each", 7, 2, 2, false, 3, 0.5f, 0.98 * 0.98, 0.78},
      {"data, r-phi only", 7, 1, 0, false, 3, 0.5f, 1, 0.82},
      {"model 9, 3 GeV in the barrel: no momentum term", 9, 2, 1, false, 3, 0.5f, 1.12 * 1.12, 0.78},
      {"model 9, 3 GeV forward", 9, 2, 1, false, 3, 0.9f, 1.12 * 1.12, 0.78 * 1.5},
      {"model 9, 3 GeV at c 0.8: half the term", 9, 2, 1, false, 3, 0.8f, 1.12 * 1.12, 0.78 * 1.25},
      {"model 9, 3 GeV at c 0.825: the whole term", 9, 2, 1, false, 3, 0.825f, 1.12 * 1.12, 0.78 * 1.5},
      {"model 9, 3 GeV at c 0.775: none of it", 9, 2, 1, false, 3, 0.775f, 1.12 * 1.12, 0.78},
      {"model 9, 1.5 GeV forward", 9, 2, 1, false, 1.5f, 0.9f, 1.12 * 1.12, 0.78 * (1 + 0.721 * std::log(1.5))},
      {"simulation, model 7, no smearing", 7, 2, 2, true, 3, 0.5f, 0.98 * 0.98, 0.78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QGSIZC.I(qgsz::kModel) = c.model;
    QGSIZC.I(qgsz::kNoCtSmear) = 1;
    CRO.I(cro::header(hword::kExpt)) = c.sim ? 1007 : 7;
    hits(c.nr, c.nz);
    momentum(c.p, c.c);
    float h[5], e[15];
    std::copy(kH0, kH0 + 5, h);
    std::copy(kE0, kE0 + 15, e);
    int iflag = 2;
    QGSIZS(1, iflag, h, e, 1);
    EXPECT_EQ(iflag, 2);
    EXPECT_EQ(std::vector<float>(h, h + 5), std::vector<float>(kH0, kH0 + 5));
    for (int j : {9, 13, 14}) EXPECT_NEAR(e[j], kE0[j] * c.fz, 1e-5 * std::fabs(kE0[j])) << j;
    for (int j : {2, 4, 5}) EXPECT_NEAR(e[j], kE0[j] * c.gr * c.gr, 1e-5 * std::fabs(kE0[j])) << j;
    for (int j : {1, 3}) EXPECT_NEAR(e[j], kE0[j] * c.gr, 1e-5 * std::fabs(kE0[j])) << j;
    EXPECT_EQ(e[0], kE0[0]);
  }
  // No r-phi hit: nothing; bad errors: the track not written back.
  hits(0, 2);
  float h[5], e[15];
  std::copy(kH0, kH0 + 5, h);
  std::copy(kE0, kE0 + 15, e);
  int iflag = 2;
  QGSIZS(1, iflag, h, e, 1);
  EXPECT_EQ(std::vector<float>(e, e + 15), std::vector<float>(kE0, kE0 + 15));
  hits(1, 1);
  for (int bad : {14, 5}) {
    std::copy(kE0, kE0 + 15, e);
    e[bad] = -1e-3f;
    iflag = 2;
    QGSIZS(1, iflag, h, e, 1);
    EXPECT_EQ(iflag, -1);
  }
  EXPECT_TRUE(printed("QGSIZS-  14- W")) << out;
  EXPECT_TRUE(printed("Z errors wrong after CS track refit: trk   1    0.16E-04 -0.40E-03 -0.10E-02")) << out;
  EXPECT_TRUE(printed("Rphi errors wrong after CS track refit: trk   1    0.10E-05 -0.20E-07 -0.10E-02")) << out;
}

// Simulated tracks of model 7 and 8: the z tails of one and two z hits, as
// the fraction of calls that move Z0 and the mean square of the moves in
// units of the Z0 error before tuning.
TEST_F(Qgsizs, ZTailsOfOneAndTwoHits) {
  samples::Generator gen(samples::Config{});
  book(gen);
  QGSIZA();
  QGSIZC.I(qgsz::kNoCtSmear) = 0;
  struct Case {
    int model, nz;
    double p1, w1, p2, w2;
    int period = 2000;  // header word 17
  };
  // Model 7: 3 % of width 15 with one hit; 1.5 % of 15 and 5 % of 3 with
  // two. Model 8: 3.5 % of 15 and 45 % of 2.2 with two, 3 % of 15 and 10 %
  // of 5 with one. Model 9 with one hit: 5.5 % of 15 and 5 % of 5 before
  // period 2514, 3 % of 15 from it.
  const Case cases[] = {{7, 1, 0.03, 15, 0, 0},      {7, 2, 0.015, 15, 0.05, 3},     {8, 2, 0.035, 15, 0.45, 2.2},
                        {8, 1, 0.03, 15, 0.1, 5},    {9, 1, 0.055, 15, 0.05, 5, 2513}, {9, 1, 0.03, 15, 0, 0, 2514}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model * 10 + c.nz);
    SCOPED_TRACE(c.period);
    QGSIZC.I(qgsz::kModel) = c.model;
    CRO.I(cro::header(hword::kPver)) = c.period;
    hits(2, c.nz);
    momentum(10, 0.5f);
    int32_t seed[3] = {12345, 0, 0};
    RMMAQ(seed, 1, "S");
    const int n = 40000;
    int moved = 0;
    double sum2 = 0;
    for (int i = 0; i < n; ++i) {
      float h[5], e[15];
      std::copy(kH0, kH0 + 5, h);
      std::copy(kE0, kE0 + 15, e);
      int iflag = 2;
      QGSIZS(1, iflag, h, e, 1);
      const double dz = (h[4] - kH0[4]) / std::sqrt(kE0[14]);
      moved += dz != 0;
      sum2 += dz * dz;
    }
    const double frac = 1 - (1 - c.p1) * (1 - c.p2), m2 = c.p1 * c.w1 * c.w1 + c.p2 * c.w2 * c.w2;
    EXPECT_NEAR(double(moved) / n, frac, 4 * std::sqrt(frac * (1 - frac) / n));
    EXPECT_NEAR(sum2 / n, m2, 0.08 * m2);
  }
}

}  // namespace

namespace {

// Model 11: the scatter factors multiply the distance of the curvature and
// of the dip from the generated helix, in bins of transverse momentum (open
// intervals), polar angle and hit pattern; each set acts on the helix the
// one before left. KAPP factors: smg3 0.5, smg4 0.75, smg5 1.6, smg6 0.5,
// smg7 1.15, smg8 0.75, smg9 0.75, smg10 1.1, smg11 1.05, smg17 0.95; dip
// factors: smg2 0.7, smglv 0.5, smg12 0.75, smg13 1.3, smg14 1.15, smg15
// 1.05, smg16 0.95. The r-phi steps leave both alone; a z step moves the dip
// and Z0 apart, and such a draw is repeated.
TEST_F(Qgsizs, LatestModelScatterFactorsByBin) {
  samples::Generator gen(samples::Config{});
  book(gen);
  QGSIZA();
  QGSIZC.I(qgsz::kNoCtSmear) = 0;
  QGSIZC.I(qgsz::kModel) = 11;
  QGSIZC.R(qgsz::kSmearCsZ) = 1;  // no z smearing beyond the tails
  QGSIZC.R(qgsz::kCsTailRphi) = QGSIZC.R(qgsz::kCsTailZ) = 0;
  struct Case {
    const char* what;
    int nr, nz;
    float pt, c;
    double kapp, dip;
    int nsi = 1, ncv = 5;
  };
  const double a = 1.15, b = 0.95, d = 1.1, q = 0.75;
  const Case cases[] = {
      {"below 1 GeV, forward, one hit each", 1, 1, 0.4f, 0.9f, 0.5 * 1.6 * b * b, 1.3 * 1.15 * 0.95},
      {"below 1 GeV, forward, r-phi and two z", 1, 2, 0.4f, 0.9f, 0.5 * a * a * a * a * d * d * q * b * b, 1},
      {"below 1 GeV, forward, two hits each", 2, 2, 0.4f, 0.9f, a * a * d * q, 1.05},
      {"below 1 GeV, barrel, r-phi only", 1, 0, 0.4f, 0.5f, q * a * a * d, 0.75},
      {"below 1 GeV, barrel, one hit each", 1, 1, 0.4f, 0.5f, q * a * b, 1.15},
      {"below 1 GeV, barrel, r-phi and two z", 1, 2, 0.4f, 0.5f, a * q, 1},
      {"below 1 GeV, barrel, two r-phi only", 2, 0, 0.4f, 0.5f, 1, 0.75},
      {"below 1 GeV, barrel, two r-phi and one z", 2, 1, 0.4f, 0.5f, b * b, 1.3},
      {"below 1 GeV, barrel, two hits each", 2, 2, 0.4f, 0.5f, a * b * b * b * q * q * q, 1.05},
      {"1-2 GeV, forward, two hits each", 2, 2, 1.5f, 0.9f, q * a * a * a * a * d, 1},
      {"1-2 GeV, forward, r-phi and two z", 1, 2, 1.5f, 0.9f, d * b * b, 1},
      {"1-2 GeV, barrel, r-phi only", 1, 0, 1.5f, 0.5f, d, 1},
      {"1-2 GeV, barrel, one hit each", 1, 1, 1.5f, 0.5f, 1, 1.15 * 1.15},
      {"1-2 GeV, barrel, r-phi and two z", 1, 2, 1.5f, 0.5f, d * b, 1.15},
      {"1-2 GeV, barrel, two r-phi and one z", 2, 1, 1.5f, 0.5f, b * b, 1.3},
      {"1-2 GeV, barrel, two hits each", 2, 2, 1.5f, 0.5f, d * d * b * b * q * q * q, 1.05},
      {"2-5 GeV, forward, one hit each", 1, 1, 3, 0.9f, d, 1},
      {"2-5 GeV, forward, two hits each", 2, 2, 3, 0.9f, q * 1.6 * a * 1.05, 1},
      {"2-5 GeV, barrel, one hit each", 1, 1, 3, 0.5f, 1, 1.15},
      {"2-5 GeV, barrel, two r-phi and one z", 2, 1, 3, 0.5f, b * b, 1.3},
      {"2-5 GeV, barrel, two hits each", 2, 2, 3, 0.5f, 1.05 * d * b, 0.95},
      {"5-15 GeV, forward, one hit each", 1, 1, 10, 0.9f, a * d, 0.95 * 0.95},
      {"5-15 GeV, forward, two hits each", 2, 2, 10, 0.9f, a * q * a * d, 1},
      {"5-15 GeV, barrel, two r-phi and one z", 2, 1, 10, 0.5f, a * a, 1.15 * 1.15},
      {"5-15 GeV, barrel, two hits each", 2, 2, 10, 0.5f, 1, 0.95 * 0.95},
      {"20 GeV, barrel, two r-phi and one z", 2, 1, 20, 0.5f, 1, 1.15 * 1.15},
      // Edges: pT 1 and 5 GeV in no open bin, the rules of c at or beyond 0.8.
      {"1 GeV, barrel, r-phi only", 1, 0, 1, 0.5f, 1, 1},
      {"1-2 GeV, forward, one hit each", 1, 1, 1.5f, 0.9f, 1, 1},
      {"2 GeV, forward, one hit each", 1, 1, 2, 0.9f, 1, 1},
      {"15 GeV, barrel, two r-phi and one z", 2, 1, 15, 0.5f, 1, 1.15 * 1.15},
      {"1 GeV, forward, two hits each", 2, 2, 1, 0.9f, q, 1},
      {"5 GeV, barrel, two hits each", 2, 2, 5, 0.5f, 1, 0.95 * 0.95},
      {"below 1 GeV, c 0.8, r-phi only", 1, 0, 0.4f, 0.8f, q, 1},
      {"1-2 GeV, c 0.8, two hits each", 2, 2, 1.5f, 0.8f, q * a * a * a * a, 1},
      // Silicon hits lost by the simulation: the dip pulled in first.
      {"2-5 GeV, barrel, one hit each, no silicon, no CV", 1, 1, 3, 0.5f, 1, 0.7 * 1.15, 0, 0},
      {"2-5 GeV, barrel, one hit each, no silicon, CV", 1, 1, 3, 0.5f, 1, 0.5 * 1.15, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hits(c.nr, c.nz);
    // The length of the momentum moves only the errors.
    int ok, okr;
    QGSWRD("CTRK", 1, 0, 0, ok, QGCRPA.JCPX, c.pt, okr);
    QGSWRD("CTRK", 1, 0, 0, ok, QGCRPA.JCPY, 0.0f, okr);
    QGSWRD("CTRK", 1, 0, 0, ok, QGCRPA.JCPZ, 10 * c.c, okr);
    QGSWRD("CTRK", 1, 0, 0, ok, QGCRPA.JCP, 10.0f, okr);
    set_i(1, QGCIPA.JCNHCV, c.ncv);
    set_i(1, QGCIPA.JCNHCZ, 4);
    float t[5] = {kH0[0], kH0[1], kH0[2], kH0[3], kH0[4]};
    const float zero[5] = {0, 0, 0, 0, 0};
    QGSMGT(1, zero, t);  // the generated helix
    double fk = 0, fd = 0, fz = -1;
    for (int draw = 0; draw < 40 && std::fabs(fd - fz) > 1e-4; ++draw) {
      float h[5] = {t[0] * 1.2f, t[1], t[2], t[3] + 0.1f, t[4] + 0.3f}, e[15];
      std::copy(kE0, kE0 + 15, e);
      int iflag = 2;
      QGSIZS(1, iflag, h, e, c.nsi);
      fk = (h[0] - t[0]) / (0.2 * t[0]), fd = (h[3] - t[3]) / 0.1, fz = (h[4] - t[4]) / 0.3;
    }
    EXPECT_NEAR(fd, fz, 1e-4) << "a z step in every draw";
    EXPECT_NEAR(fk, c.kapp, 1e-4);
    EXPECT_NEAR(fd, c.dip, 1e-4);
  }
}

}  // namespace

namespace {

TEST_F(Qgsizl, SwapCodes) {
  // Without a DST every code is refused alike.
  xtavo_test::new_event();
  for (const char* code : {"SI", "SX", "si", "  ", "", "XY"}) {
    int ierr = 0;
    QGTOSI(code, "  ", ierr);
    EXPECT_EQ(ierr, 1) << code;
  }
  EXPECT_EQ(count_lines("No DST information found"), 6) << out;
}

}  // namespace

namespace {

TEST_F(Qgsizl, ResidualHistogramsOfTheTunedTracks) {
  samples::Generator gen(samples::Config{});
  QGSIZC.I(qgsz::kHistos) = 1;
  // The histograms live for the job: the entries the second event adds.
  const int ids[10] = {1101, 1102, 1103, 1104, 1105, 1111, 1112, 1113, 1114, 1115};
  std::array<int, 10> before{};
  for (int e = 0; e < 2; ++e) {
    book(gen);
    QGSIZL();
    HCDIR("//PAWC/QGSIZL", " ");
    for (int j = 0; j < 10; ++j) {
      ASSERT_TRUE(HEXIST(ids[j])) << ids[j];
      int entries = 0;
      HNOENT(ids[j], entries);
      if (e == 0) before[j] = entries;
      else before[j] = entries - before[j];
    }
    HCDIR("//PAWC", " ");
  }
  int tuned = 0, n = 0;
  QGNBLK("CTRK", n);
  for (int k = 1; k <= n; ++k) tuned += iword(k, QGCIPA.JCNHCJ) >= 20 && iword(k, QGCIPA.JCIMCT) > 0;
  ASSERT_GT(tuned, 0);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(before[j], tuned) << ids[j];
}

}  // namespace
