// The CE tests' fixture: a fresh job with the framework's trees, CE
// initialised, an event with central tracks booked by hand.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/vertex/ce/ce.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace cet {

inline int32_t H(const char* s) { return fortran::hollerith(s); }
inline int link(int l, int j) { return zebra::bank::link(l, j); }

// A central track as its summary gives it.
struct Trk {
  float px = 0, py = 0, pz = 0;
  float charge = 1;
  float d0 = 0, phi0 = -99, z0 = 0;
  int fit = 1;
  bool ctti = true;
  float pt_override = -1, p_override = -1;
};

class CeTest : public xtavo_test::JobTest {
 protected:
  CeTest() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_CE") {}

  void SetUp() override {
    JobTest::SetUp();
    CEINIT();
    ce::reset_state();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 100000;
    CRO.I(cro::kDebug) = 0;
    CRO.I(cro::kRun) = 5000;
    CRO.I(cro::kEvent) = 10;
    GCFLAG.IDEBUG = 0;
    geant::reset_geometry();
    const int les = RCLINK.I(105);
    for (int k = 1; k <= 24 && zebra::bank::live(les); ++k) IQ(les + k) = 0;
    if (!zebra::bank::live(RCLINK.I(lk::kCDC))) RBKRCO();
    xtavo_test::new_event();
    out.clear();
  }
  void TearDown() override {
    geant::set_field(nullptr);
    JobTest::TearDown();
  }

  // The tracks as the CT tree (or the CF tree) of the event.
  static int book(const std::vector<Trk>& tracks, bool cf = false) {
    const int n = static_cast<int>(tracks.size());
    int32_t lcd = RCLINK.I(lk::kCD), top = 0;
    if (cf) {
      int32_t lcf = 0;
      MZBOOK(ixevent(), lcf, lcd, -6, "CF  ", 2, 2, 2, 2, 0);
      RCLINK.I(lk::kCF) = lcf;
      MZBOOK(ixevent(), top, lcf, -1, "CFTR", n, n, n + 1, 2, 0);
    } else {
      MZBOOK(ixevent(), top, lcd, -4, "CT  ", n, n, n + 1, 2, 0);
      RCLINK.I(lk::kCT) = top;
    }
    IQ(top + 1) = n;
    for (int k = 1; k <= n; ++k) {
      const Trk& t = tracks[k - 1];
      int32_t l = 0, sup = top;
      MZBOOK(ixevent(), l, sup, -k, cf ? "CFTS" : "CTTS", 5, 5, 48, 3, 0);
      const float pt = t.pt_override >= 0 ? t.pt_override : std::sqrt(t.px * t.px + t.py * t.py);
      const float p = t.p_override >= 0 ? t.p_override : std::sqrt(t.px * t.px + t.py * t.py + t.pz * t.pz);
      IQ(l + 3) = t.fit;
      Q(l + 11) = pt > 0 ? -t.charge * 0.00015f * 4.3292f / pt : 0;
      Q(l + 12) = t.phi0 != -99 ? t.phi0 : std::atan2(t.py, t.px);
      Q(l + 13) = t.d0;
      Q(l + 14) = pt > 0 ? t.pz / pt : 0;
      Q(l + 15) = t.z0;
      Q(l + 18) = 1e-6f;
      Q(l + 25) = 1e-6f;
      Q(l + 34) = t.px, Q(l + 35) = t.py, Q(l + 36) = t.pz;
      Q(l + 38) = p, Q(l + 39) = pt, Q(l + 40) = t.charge;
      if (t.ctti) {
        int32_t li = 0, s2 = l;
        MZBOOK(ixevent(), li, s2, -4, cf ? "CFTI" : "CTTI", 5, 5, 13, 3, 0);
        for (int w = 1; w <= 10; ++w) IQ(li + w) = 0;
      }
    }
    return top;
  }
  static int top_ct() { return link(RCLINK.I(lk::kCD), 4); }
  static int summary(int k) { return link(top_ct(), k); }
  // The points of track k: name, code.
  static std::vector<std::string> points(int k, int top = 0) {
    std::vector<std::string> v;
    const int lte = link(link(top ? top : top_ct(), k), 5);
    for (int l = link(lte, 1); l > 0; l = LQ(l)) v.push_back(fortran::hollerith_text(IQ(l + 1)));
    return v;
  }
  static int point(int k, const char* name) {
    int lp = 0;
    CEGETX(H(name), summary(k), lp);
    return lp;
  }
  static float code(int k) { return Q(link(link(summary(k), 5), 1) + 2); }
  static int ces(int w) { return IQ(RCLINK.I(105) + w); }

  // CE set up for a geometry ("FAST", "SMEA", "FULL", or blank for the
  // automatic choice) with the CT tracks selected.
  void setup(const char* geom = "SMEA") {
    CCE.I(cce::kExtrap) = H("CT  ");
    CCE.I(cce::kGeom) = fortran::hollerith(std::string(geom).substr(0, 4).append(4, ' ').substr(0, 4));
    if (std::string(geom).empty()) CCE.I(cce::kGeom) = 0;
    CESETR();
    out.clear();
  }
};

}  // namespace cet
