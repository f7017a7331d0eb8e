// The CT tests' fixture: a job with the framework's trees, CT's defaults,
// and an event whose CJ tracks are built by hand from known helices.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/central/ct/ct.hpp"
#include "zebra/zebra.hpp"

namespace ctt {

inline int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

struct Helix {
  float kappa, phi0, d0, tanl, z0;
  // The point at arc length s (QW convention: d0 > 0 with the origin on the
  // right of the direction of motion, kappa > 0 turning counter-clockwise).
  void at(double s, double p[3]) const {
    const double c = std::cos(phi0), sn = std::sin(phi0);
    const double x0 = -d0 * sn, y0 = d0 * c;
    const double psi = 2 * kappa * s;
    const double a = std::abs(kappa) < 1e-12 ? s : std::sin(psi) / (2 * kappa);
    const double b = std::abs(kappa) < 1e-12 ? 0 : (1 - std::cos(psi)) / (2 * kappa);
    p[0] = x0 + a * c - b * sn;
    p[1] = y0 + a * sn + b * c;
    p[2] = z0 + tanl * s;
  }
};

// One hand-built CJ track: its helix, the hit points and their codes.
struct CjTrack {
  Helix h;
  int nhit = 30;
  double sig_xy = 0.02, sig_z = 1.6;
  double s0 = 25, step = 5;
  // The diagonal of the CJ covariance stored with the track.
  float cov_diag[5] = {1e-10f, 1e-6f, 1e-3f, 1e-4f, 1.0f};
};

class CtTest : public xtavo_test::JobTest {
 protected:
  CtTest() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_CT") {}

  void SetUp() override {
    JobTest::SetUp();
    // Every message printed, however often it came before.
    RECNTL.I(1) = 0;
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    CTINIT();
    ct::reset_state();
    for (int j = 1; j <= 8; ++j) CTLUSE.I(j) = 1;
    CTLMAC.I(1) = 1;
    CTLMAC.I(2) = 231;
    CRO.I(cro::kExperiment) = 5;
    CRO.I(cro::kRun) = 5000;
    CTLINK.clear();
    CTLTMP.clear();
    event();
    out.clear();
  }

  static int div() { return QVBANK.I(1); }
  static int ixstor() { return GCBANK.I(gcbank::IXSTOR); }
  // Books a cleared bank at link jb of bank sup; returns its address.
  static int book(int sup, int jb, const char* name, int nl, int ndata, int iod) {
    int32_t s = sup, l = 0;
    MZBOOK(div(), l, s, jb, name, nl, nl, ndata, iod, 0);
    return l;
  }

  // A fresh event with CD and an empty CJ result bank.
  void event() {
    xtavo_test::new_event();
    CTLINK.clear();
    CTLTMP.clear();
    if (RCLINK.I(lk::kCD) <= 0) {
      int32_t l = 0;
      l = book(RCLINK.I(lk::kREV), -9, "CD  ", 10, 10, 2);
      RCLINK.I(lk::kCD) = l;
    }
    if (lq(RCLINK.I(lk::kCD), 2) <= 0) book(RCLINK.I(lk::kCD), -2, "CJ  ", 10, 10, 2);
    RCLINK.I(lk::kCJ) = lq(RCLINK.I(lk::kCD), 2);
    RCLINK.I(lk::kCT) = 0;
    tracks_.clear();
  }

  // Books the CJ track header and the tracks given, with sector 1 hit
  // banks for the points.
  void book_cj(const std::vector<CjTrack>& tracks, unsigned seed = 1) {
    tracks_ = tracks;
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0, 1);
    const int n = static_cast<int>(tracks.size());
    const int lhdr = book(RCLINK.I(lk::kCJ), -4, "CJTM", std::max(n, 50), 50, 2);
    IQ(lhdr + 1) = n;
    book(RCLINK.I(lk::kCJ), -2, "CJHT", 24, 1, 2);
    // Track t has its points in sector 1 + (t - 1) mod 24 from point
    // 400 ((t - 1) div 24) + 1 on.
    const int npts = 400 * ((n + 23) / 24);
    for (int s = 1; s <= std::min(n, 24); ++s) {
      book(lq(RCLINK.I(lk::kCJ), 2), -s, "CJHS", 3, 1, 2);
      for (int k = 1; k <= 3; ++k) book(lq(lq(RCLINK.I(lk::kCJ), 2), s), -k, "CJHX", 0, npts, 3);
    }
    for (int t = 1; t <= n; ++t) {
      const CjTrack& c = tracks[t - 1];
      int32_t lt = 0;
      lt = book(lq(RCLINK.I(lk::kCJ), 4), -t, "CJTK", 6, 40, 3);
      Q(lt + 1) = 10.0f;
      Q(lt + 4) = Q(lt + 6) = static_cast<float>(c.nhit);
      const float hel[5] = {c.h.kappa, c.h.phi0, c.h.d0, c.h.tanl, c.h.z0};
      for (int j = 0; j < 5; ++j) Q(lt + 11 + j) = hel[j];
      for (int j = 1; j <= 5; ++j) Q(lt + 15 + j * (j + 1) / 2) = c.cov_diag[j - 1];
      Q(lt + 31) = 1.0f;
      int32_t lp = 0, lf = 0, l1 = 0;
      lp = book(lq(lq(RCLINK.I(lk::kCJ), 4), t), -1, "CJTP", 0, std::max(c.nhit, 1), 2);
      lf = book(lq(lq(RCLINK.I(lk::kCJ), 4), t), -3, "CJTF", 2, 3, 2);
      book(lq(lq(RCLINK.I(lk::kCJ), 4), t), -5, "CJTX", 3, 3, 2);
      lf = lq(lq(lq(RCLINK.I(lk::kCJ), 4), t), 3);
      l1 = book(lf, -1, "CJT1", 4, 40, 3);
      book(l1, -1, "CJTR", 0, std::max(c.nhit, 1), 3);
      book(lq(lf, 1), -2, "CJTZ", 0, std::max(c.nhit, 1), 3);
      lp = lq(lq(lq(RCLINK.I(lk::kCJ), 4), t), 1);
      const int sector = 1 + (t - 1) % 24;
      const int lhs2 = lq(lq(RCLINK.I(lk::kCJ), 2), sector);
      for (int i = 1; i <= c.nhit; ++i) {
        double p[3];
        c.h.at(c.s0 + c.step * (i - 1), p);
        const int pt = 400 * ((t - 1) / 24) + i;
        IQ(lp + i) = 10000 * sector + pt;
        // Smeared along the azimuth by sig_xy and along the radius by 10 microns.
        const double r = std::hypot(p[0], p[1]), ur[2] = {p[0] / r, p[1] / r};
        const double dphi = c.sig_xy * g(gen), dr = 0.001 * g(gen);
        Q(lq(lhs2, 1) + pt) = static_cast<float>(p[0] + dr * ur[0] - dphi * ur[1]);
        Q(lq(lhs2, 2) + pt) = static_cast<float>(p[1] + dr * ur[1] + dphi * ur[0]);
        Q(lq(lhs2, 3) + pt) = static_cast<float>(p[2] + c.sig_z * g(gen));
      }
    }
  }

  // The CT bank and track summary k.
  static int ct_bank() { return lq(RCLINK.I(lk::kCD), 4); }
  static int ts(int k) { return lq(ct_bank(), k); }

  // Runs the matching set-up and the tree booking as the event driver does;
  // without records the candidate banks of the tracks are dropped first.
  void book_tree(bool records = true) {
    const int ix = ixstor();
    MZLINT(ix, "/CTLINK/", CTLINK.I(1), CTLINK.I(12), CTLINK.I(1));
    MZLINT(ix, "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(17), CTLTMP.I(1));
    CTMSET();
    for (int i = 1; !records && i <= IQ(CTLTMP.I(ct::kTMPR) - 2); ++i) {
      int32_t l = lq(CTLTMP.I(ct::kTMPR), i);
      if (l > 0) MZDROP(ix, l, " ");
    }
    CTBKFT();
  }

  std::vector<CjTrack> tracks_;
};

}  // namespace ctt
