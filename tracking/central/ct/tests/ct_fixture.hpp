// The CT tests' fixture: a job with the framework's trees, CT's defaults,
// and an event whose CJ tracks are built by hand from known helices.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace ctt {

using xtavo_test::book;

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

// One CJ track of the test: its helix and where its hits lie along it. The
// hits are stored as the jet chamber stores them: digits and sector hit
// banks in the sector each point falls in, the track banks booked by
// CJBKTK. The points are smeared by the errors CJFAEM gives them, which
// scale with sig_xy (the chamber's nominal resolution of the event: that
// of the first track).
struct CjTrack {
  Helix h;
  int nhit = 30;
  double sig_xy = 0.02;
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
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    // A fresh job: no option fixed by a card yet.
    CTOCI.clear();
    CTINIT();
    ct::reset_state();
    for (int j = 1; j <= 8; ++j) CTLUSE.I(j) = 1;
    CTLMAC.I(ctuse::kAddJv) = 1;
    CTLMAC.I(ctuse::kOrder) = 231;
    CRO.I(cro::kExperiment) = 5;
    CRO.I(cro::kRun) = 5000;
    CTLINK.clear();
    CTLTMP.clear();
    // The jet chamber's nominal description, no wire killed, z errors
    // from the charge, the CT field.
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    CJCNTL.clear();
    CJFPAR();
    for (int k = 506; k <= 4369; ++k) CJCONS.R(k) = 0;
    CJCONS.R(5) = 4.35f;
    CJCONS.R(jccard::kResDrift) = 0.02f;
    JCSTR.I(jcstr::kZMode) = 0;
    JCZCTL.I(jczctl::kZTdif) = 0;
    cj::reset_fsca();
    event();
    out.clear();
  }
  void TearDown() override {
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    JobTest::TearDown();
  }

  // A fresh event with CD, the jet chamber's raw-data tree without digits
  // and the CJ result tree of an event with no tracks yet.
  void event() {
    xtavo_test::new_event();
    CTLINK.clear();
    CTLTMP.clear();
    const int rev = RCLINK.I(lk::kREV);
    if (RCLINK.I(lk::kCD) <= 0) RCLINK.I(lk::kCD) = book(rev, 9, "CD  ", 10, 10);
    if (lq(rev, 3) <= 0) book(rev, 3, "DA  ", 24, 40);
    RCLINK.I(lk::kDA) = lq(rev, 3);
    if (lq(RCLINK.I(lk::kDA), 2) <= 0) book(RCLINK.I(lk::kDA), 2, "CJRA", 10, 10);
    if (lq(lq(RCLINK.I(lk::kDA), 2), 3) <= 0) book(lq(RCLINK.I(lk::kDA), 2), 3, "CJDG", 24, 4);
    int ierr = 0;
    CJPBGN(ierr);
    EXPECT_EQ(ierr, 0);
    RCLINK.I(lk::kCT) = 0;
    tracks_.clear();
  }

  // Stores the tracks given as the jet chamber's final fit leaves them.
  void book_cj(const std::vector<CjTrack>& tracks, unsigned seed = 1) {
    const std::size_t printed_before = out.size();
    tracks_ = tracks;
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0, 1);
    const int n = static_cast<int>(tracks.size());
    const double beta = 2 * fortran::pi<double> / 48;
    if (n > 0) CJCONS.R(jccard::kResDrift) = static_cast<float>(tracks[0].sig_xy);
    // The hits: true point, direction of flight, sector and point number.
    struct Hit {
      int sector = 0, point = 0;
      double p[3] = {}, phi = 0, s = 0;
      float x = 0, y = 0, z = 0, dr = 0, dz = 0, sr = 0, sz = 0;
    };
    std::vector<std::vector<Hit>> hits(tracks.size());
    int npt[25] = {};
    for (int t = 0; t < n; ++t) {
      const CjTrack& c = tracks[t];
      for (int i = 0; i < c.nhit; ++i) {
        Hit h;
        h.s = c.s0 + c.step * i;
        c.h.at(h.s, h.p);
        h.phi = std::fmod(c.h.phi0 + 2 * c.h.kappa * h.s + 4 * 2 * fortran::pi<double>, 2 * fortran::pi<double>);
        const double az = std::fmod(std::atan2(h.p[1], h.p[0]) + 2 * fortran::pi<double>, 2 * fortran::pi<double>);
        h.sector = std::clamp(static_cast<int>(az / (2 * beta)) + 1, 1, 24);
        h.point = ++npt[h.sector];
        hits[t].push_back(h);
      }
    }
    // The digits of each sector: wire, drift time, z, charge and flags.
    const int dg = lq(lq(RCLINK.I(lk::kDA), 2), 3);
    const int ht = lq(RCLINK.I(lk::kCJ), 2);
    for (int s = 1; s <= 24; ++s) {
      if (npt[s] == 0) continue;
      IQ(book(dg, s, "CJDS", 8, 1) + 1) = npt[s];
      static const char* const kDigits[5] = {"CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF"};
      for (int k = 0; k < 5; ++k) book(lq(dg, s), 3 + k, kDigits[k], 0, npt[s]);
      IQ(book(ht, s, "CJHS", 6, 2) + 1) = npt[s];
      static const char* const kHits[6] = {"CJHX", "CJHY", "CJHZ", "CJHF", "CJHC", "CJHA"};
      for (int k = 0; k < 6; ++k) book(lq(ht, s), 1 + k, kHits[k], 0, npt[s], {.iod = k == 4 ? 2 : 3});
      IQ(ht + s) = npt[s];
      IQ(ht + 25) += npt[s];
    }
    for (int t = 0; t < n; ++t)
      for (Hit& h : hits[t]) {
        const int ds = lq(dg, h.sector), hs = lq(ht, h.sector), i = h.point;
        const double r = std::hypot(h.p[0], h.p[1]), wphi = (2 * h.sector - 1) * beta;
        const double d = std::fabs(h.p[1] * std::cos(wphi) - h.p[0] * std::sin(wphi));
        IQ(lq(ds, 3) + i) = std::clamp(static_cast<int>(std::lround((r - CJSECT.R(8)) / CJSECT.R(9))), 1, 159);
        IQ(lq(ds, 4) + i) = static_cast<int>(std::lround(d / (0.005 * (CJSECT.R(123) + CJSECT.R(124)))));
        IQ(lq(ds, 5) + i) = static_cast<int>(std::lround(10 * h.p[2]));
        IQ(lq(ds, 6) + i) = 1000;
        IQ(lq(ds, 7) + i) = 0;
        Q(lq(hs, 4) + i) = static_cast<float>(h.phi);
        IQ(lq(hs, 5) + i) = t + 1;
        Q(lq(hs, 6) + i) = 0;
      }
    // Each point smeared along its drift direction and in z by its errors.
    for (int t = 0; t < n; ++t)
      for (Hit& h : hits[t]) {
        float e[9];
        int iok = 0;
        CJFAEM(h.sector, h.point, 0, 0, e, iok);
        h.sr = std::sqrt(e[0] + e[4]);
        h.sz = std::sqrt(e[8]);
        h.dr = static_cast<float>(h.sr * g(gen));
        h.dz = static_cast<float>(h.sz * g(gen));
        const float c = CJSECT.R(66 + 2 * (h.sector - 1)), sn = CJSECT.R(18 + 2 * (h.sector - 1));
        const int hs = lq(ht, h.sector);
        Q(lq(hs, 1) + h.point) = h.x = static_cast<float>(h.p[0] - sn * h.dr);
        Q(lq(hs, 2) + h.point) = h.y = static_cast<float>(h.p[1] + c * h.dr);
        Q(lq(hs, 3) + h.point) = h.z = static_cast<float>(h.p[2] + h.dz);
      }
    // The track banks.
    MZLINT(ixstor(), "CJLTRK", CJLTRK.I(1), CJLTRK.I(3), CJLTRK.I(14));
    for (int t = 0; t < n; ++t) {
      const CjTrack& c = tracks[t];
      const std::vector<Hit>& hv = hits[t];
      int itrk = 0, ierr = -1;
      CJBKTK(1, std::max(c.nhit, 1), itrk, ierr);
      ASSERT_EQ(ierr, 0);
      ASSERT_EQ(itrk, t + 1);
      const int tk = CJLTRK.I(3), tp = CJLTRK.I(4), te = CJLTRK.I(5);
      Q(tk + 1) = 10.0f;
      Q(tk + 2) = 1.0f;
      Q(tk + 3) = 2.0f;
      Q(tk + 4) = Q(tk + 6) = static_cast<float>(c.nhit);
      const float hel[5] = {c.h.kappa, c.h.phi0, c.h.d0, c.h.tanl, c.h.z0};
      for (int j = 0; j < 5; ++j) Q(tk + 11 + j) = hel[j];
      for (int j = 1; j <= 5; ++j) Q(tk + 15 + j * (j + 1) / 2) = c.cov_diag[j - 1];
      double chir = 0, chiz = 0;
      for (int i = 0; i < c.nhit; ++i) {
        const Hit& h = hv[i];
        IQ(tp + 1 + i) = 10000 * h.sector + h.point;
        Q(CJLTRK.I(8) + 1 + i) = h.dr;
        Q(CJLTRK.I(9) + 1 + i) = h.dz;
        Q(CJLTRK.I(10) + 1 + i) = h.sr;
        Q(CJLTRK.I(11) + 1 + i) = h.sz;
        if (h.sr > 0) chir += (h.dr / h.sr) * (h.dr / h.sr);
        if (h.sz > 0) chiz += (h.dz / h.sz) * (h.dz / h.sz);
      }
      Q(tk + 31) = static_cast<float>(chir);
      Q(tk + 32) = static_cast<float>(chiz);
      Q(tk + 33) = -1.0f;
      CJTKMO(tk);
      // The helix points nearest the first and the last hit.
      Q(te + 1) = Q(te + 2) = 1.0f;
      const double sl = std::sqrt(1 + double(c.h.tanl) * c.h.tanl);
      for (int end = 0; end < 2 && c.nhit > 0; ++end) {
        const Hit& h = end == 0 ? hv.front() : hv.back();
        const int o = 2 + 8 * end;
        for (int k = 0; k < 3; ++k) Q(te + o + 1 + k) = static_cast<float>(h.p[k]);
        Q(te + o + 4) = static_cast<float>(std::cos(h.phi) / sl);
        Q(te + o + 5) = static_cast<float>(std::sin(h.phi) / sl);
        Q(te + o + 6) = static_cast<float>(c.h.tanl / sl);
        Q(te + o + 7) = Q(tk + cjtk::kPtot);
        Q(te + o + 8) = static_cast<float>(h.s * sl);
      }
      if (c.nhit > 0) IQ(CJLTRK.I(12) + 2) = 10000 * hv.front().sector + 1;
    }
    CJLTRK.I(1) = 0;
    out.resize(printed_before);
  }

  // Hit code i (from 1) of CJ track t as the track bank holds it, and the
  // sector hit item k (1-3 x, y, z) of a hit code.
  static int32_t cj_code(int t, int i) { return IQ(lq(lq(lq(RCLINK.I(lk::kCJ), 4), t), 1) + i); }
  static float cj_hit(int32_t code, int k) {
    const int a = std::abs(code);
    return Q(lq(lq(lq(RCLINK.I(lk::kCJ), 2), a / 10000), k) + a % 10000);
  }
  // The r-phi and z errors the track's fit used for hit i.
  static float cj_error(int t, int i, int view) {
    return Q(lq(lq(lq(lq(lq(RCLINK.I(lk::kCJ), 4), t), 3), 1), 3 + view) + i);
  }

  // The CT bank and track summary k.
  static int ct_bank() { return lq(RCLINK.I(lk::kCD), 4); }
  static int ts(int k) { return lq(ct_bank(), k); }

  // Runs the matching set-up and the tree booking as the event driver does;
  // without records the candidate banks of the tracks are dropped first.
  void book_tree(bool records = true) {
    const int ix = ixstor();
    MZLINT(ix, "/CTLINK/", CTLINK.I(1), CTLINK.I(ct::kLCTXE), CTLINK.I(1));
    MZLINT(ix, "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
    CTMSET();
    for (int i = 1; !records && i <= IQ(CTLTMP.I(ct::kTMPR) - 2); ++i) {
      int32_t l = lq(CTLTMP.I(ct::kTMPR), i);
      if (l > 0) MZDROP(ix, l, " ");
    }
    CTBKFT();
  }

  std::vector<CjTrack> tracks_;
  // Each test writes its files (the calibration ntuple) in a folder of its
  // own: a file of an earlier test is never in the way.
  xtavo_test::ScratchDir work_{true};
};

}  // namespace ctt
