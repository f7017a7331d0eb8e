// The DX tests' fixture: a job with DX's defaults, a calibration structure
// filled by hand and an event of CT tracks with jet-chamber hits of known
// position and charge.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/dx/dx.hpp"
#include "zebra/zebra.hpp"

namespace dxt {

using xtavo_test::book;

inline int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }
inline int nd(int l) { return l > 0 ? IQ(l - 1) : 0; }

// One jet-chamber hit of a track: its sector, wire, charge, drift time,
// quality word and position.
struct Hit {
  int sector = 1, wire = 10;
  float charge = 10, time = 0;
  int32_t quality = 0;
  float x = 0, y = 0, z = 0;
  int32_t marks = 0;  // 100000000 dropped in x-y, 10000000 in z
};

// A track of the event: helix, momentum, fit code and hits.
struct Track {
  float kappa = 1e-4f, phi0 = 0, d0 = 0, tanl = 0, z0 = 0;
  float p = 0.5f;
  int fit = 3;
  int ncv = 0;
  std::vector<Hit> hits;
};

class DxTest : public xtavo_test::JobTest {
 protected:
  DxTest() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_DX") {}

  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    dx::reset_state();
    DXINIT();
    CRO.I(cro::kExperiment) = 5;
    CRO.I(cro::kRun) = 5000;
    RCHTOP[19] = "";
    run_constants();
    // No structure left over from an earlier test.
    int32_t l = lq(RCLINK.I(lk::kDAC), 21);
    if (l > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    out.clear();
  }

  static int div() { return QVBANK.I(qvbank::kEvent); }
  // DAC and CDC of the run constants, when the job has none.
  static void run_constants() {
    if (RCLINK.I(lk::kDAC) <= 0) RCLINK.I(lk::kDAC) = book(RCLINK.I(lk::kRCO), 3, "DAC ", 23, 23, {.div = QVBANK.I(qvbank::kConstants)});
    if (RCLINK.I(lk::kCDC) <= 0) RCLINK.I(lk::kCDC) = book(RCLINK.I(lk::kRCO), 4, "CDC ", 11, 11, {.div = QVBANK.I(qvbank::kConstants)});
  }

  // A real-data calibration structure: no correction, charge scale 1, the
  // lowest 70 % of the charges, a resolution of 5 % at 159 hits and the
  // expected-loss constants of experiment 5.
  static void calibration(int32_t mask = 0) {
    if (lq(RCLINK.I(lk::kDAC), 21) <= 0) {
      ASSERT_EQ(DXDSBL(), 0);
    }
    ASSERT_EQ(DXDSSL(), 0);
    const int ct = DXLICO.I(dx::kDXCT), gn = DXLICO.I(dx::kDXGN);
    IQ(ct + 1) = 990101, IQ(ct + 2) = 120000, IQ(ct + 3) = 57, IQ(ct + 4) = mask;
    IQ(ct + 5) = kDigi;
    const float c[7] = {0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f};
    for (int k = 0; k < 7; ++k) Q(gn + 1 + k) = c[k];
    Q(gn + 11) = 1.0f;
    Q(gn + 21) = 0.0f, Q(gn + 22) = 0.7f;
    Q(gn + 31) = 0.05f, Q(gn + 32) = 0.5f;
  }
  static constexpr int32_t kDigi = 20 | (80 << 5) | (1 << 12) | (1 << 14);

  // Hits of a track of sector 1 running along the sector centre 1 cm off the
  // wire plane, at radii 30, 38, ...
  static std::vector<Hit> line_hits(const std::vector<float>& charges, int sector = 1) {
    std::vector<Hit> out;
    const double ph = ((sector - 1) * 15 + 7.5) * fortran::pi<double> / 180;
    for (size_t k = 0; k < charges.size(); ++k) {
      Hit h;
      h.sector = sector;
      h.wire = 10 + static_cast<int>(k);
      h.charge = charges[k];
      const double u = 30 + 8.0 * k, v = 1.0;
      h.x = static_cast<float>(u * std::cos(ph) - v * std::sin(ph));
      h.y = static_cast<float>(u * std::sin(ph) + v * std::cos(ph));
      out.push_back(h);
    }
    return out;
  }
  static Track line_track(const std::vector<float>& charges) {
    Track t;
    t.phi0 = static_cast<float>(7.5 * fortran::pi<double> / 180);
    t.d0 = 1.0f;
    t.hits = line_hits(charges);
    return t;
  }

  // The event: CD with the CT bank of the tracks, the CJ point banks and the
  // CJ digits of the hits.
  void event(const std::vector<Track>& tracks) {
    xtavo_test::new_event();
    const int cd = RCLINK.I(lk::kCD);
    const int n = static_cast<int>(tracks.size());
    // CJ points and digits, per sector in the order of the tracks.
    if (lq(cd, 2) <= 0) book(cd, 2, "CJ  ", 10, 10);
    RCLINK.I(lk::kCJ) = lq(cd, 2);
    book(RCLINK.I(lk::kCJ), 2, "CJHT", 24, 1);
    if (RCLINK.I(lk::kDA) <= 0) RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 10);
    book(RCLINK.I(lk::kDA), 2, "CJRA", 30, 10);
    const int dg = book(lq(RCLINK.I(lk::kDA), 2), 3, "CJDG", 24, 4);
    IQ(dg + 4) = kDigi;
    std::vector<std::vector<const Hit*>> per(25);
    for (const Track& t : tracks)
      for (const Hit& h : t.hits) per[h.sector].push_back(&h);
    std::vector<std::vector<int32_t>> codes(n);
    std::vector<int> at(25, 0);
    for (int s = 1; s <= 24; ++s) {
      const int m = std::max<int>(1, static_cast<int>(per[s].size()) + extra_digits);
      book(lq(RCLINK.I(lk::kCJ), 2), s, "CJHS", 3, 1);
      for (int k = 1; k <= 3; ++k) book(lq(lq(RCLINK.I(lk::kCJ), 2), s), k, "CJHX", 0, m, {.iod = 3});
      const int ls = book(lq(lq(RCLINK.I(lk::kDA), 2), 3), s, "CJDS", 14, 1);
      IQ(ls + 1) = m;
      for (int k : {3, 4, 5, 6, 7}) book(lq(lq(lq(RCLINK.I(lk::kDA), 2), 3), s), k, "CJDI", 0, m);
      for (int k = per[s].size(); k < m; ++k) IQ(item(s, 6) + k + 1) = static_cast<int32_t>(std::lround(extra_charge));
    }
    for (int t = 0; t < n; ++t)
      for (const Hit& h : tracks[t].hits) {
        const int s = h.sector, k = ++at[s];
        const int lhs = lq(lq(RCLINK.I(lk::kCJ), 2), s);
        Q(lq(lhs, 1) + k) = h.x, Q(lq(lhs, 2) + k) = h.y, Q(lq(lhs, 3) + k) = h.z;
        IQ(item(s, 3) + k) = h.wire;
        IQ(item(s, 4) + k) = static_cast<int32_t>(std::lround(h.time * 100));
        IQ(item(s, 6) + k) = static_cast<int32_t>(std::lround(h.charge));
        IQ(item(s, 7) + k) = h.quality;
        codes[t].push_back(ct::hit_code(10000 * s + k, ct::kCJ) + h.marks);
      }
    const int lct = book(RCLINK.I(lk::kCD), 4, "CT  ", std::max(n, 1), 10);
    IQ(lct + 1) = n;
    for (int t = 1; t <= n; ++t) {
      const Track& tr = tracks[t - 1];
      const int lts = book(lq(RCLINK.I(lk::kCD), 4), t, "CTTS", 5, 48, {.iod = 3});
      IQ(lts + 3) = tr.fit;
      IQ(lts + 4) = static_cast<int>(tr.hits.size());
      IQ(lts + 5) = tr.ncv;
      IQ(lts + 6) = static_cast<int>(tr.hits.size());
      const float hel[5] = {tr.kappa, tr.phi0, tr.d0, tr.tanl, tr.z0};
      for (int j = 0; j < 5; ++j) Q(lts + 11 + j) = hel[j];
      Q(lts + 16) = 1e-10f, Q(lts + 25) = 1e-4f;
      Q(lts + 38) = tr.p;
      const int lth = book(lts, 1, "CTTH", 0, std::max<int>(1, static_cast<int>(tr.hits.size())));
      for (size_t k = 0; k < codes[t - 1].size(); ++k) IQ(lth + 1 + static_cast<int>(k)) = codes[t - 1][k];
    }
    RCLINK.I(lk::kCT) = lq(RCLINK.I(lk::kCD), 4);
  }
  static int item(int s, int k) { return lq(lq(lq(lq(RCLINK.I(lk::kDA), 2), 3), s), k); }

  // The CTDE of track k and its sub-bank j.
  static int ctde(int k) { return lq(lq(lq(lq(RCLINK.I(lk::kCD), 4), k), 4), 1); }

  // A run with DX selected on CT tracks and the structure in place.
  void run(int32_t mask = 0) {
    DXSETR();
    calibration(mask);
    DXCALR();
    out.clear();
  }

  int extra_digits = 0;
  float extra_charge = 0;
};

}  // namespace dxt
