// The energy-flow tests' event: a DST event with blocks put by word name,
// the package set up afresh for each test.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/pid/pid.hpp"
#include "testing/dst_blocks.hpp"
#include "testing/job_fixture.hpp"
#include "testing/print.hpp"

namespace gctest {

using xtavo_test::Words;

inline void put(const char* type, int n, Words ints, Words reals) {
  EXPECT_TRUE(xtavo_test::put_words(type, n, ints, reals)) << type << " " << n;
}

// One word of block n of a type changed by its name.
inline void set_int(const char* type, int n, const char* word, int v) {
  int oki = 0, okr = 0;
  QGSWRD(type, n, qg::int_pos(qg::type_index(type), word), v, oki, 0, 0.0f, okr);
  EXPECT_NE(oki, 0) << type << " " << word;
}
inline void set_real(const char* type, int n, const char* word, double v) {
  int oki = 0, okr = 0;
  QGSWRD(type, n, 0, 0, oki, qg::real_pos(qg::type_index(type), word), float(v), okr);
  EXPECT_NE(okr, 0) << type << " " << word;
}

// A good track of momentum p along (theta, phi), pointing at the
// calorimeters in the same direction with windows of half-width w.
inline void track(int n, double p, double th, double ph, double w = 0.02) {
  put("CTRK", n, {{"NHCJ", 150}},
      {{"P", p}, {"PX", p * std::sin(th) * std::cos(ph)}, {"PY", p * std::sin(th) * std::sin(ph)},
       {"PZ", p * std::cos(th)}, {"PHI0", ph}, {"THEC", th}, {"DTHE", w}, {"PHEC", ph}, {"DPHE", w},
       {"THHC", th}, {"DTHH", w}, {"PHHC", ph}, {"DPHH", w}, {"CHIR", 1.0}});
}

// A barrel ECAL cluster of energy e at (theta, phi), a box of half-width w.
inline void ecal(int n, double e, double th, double ph, int ihca = 0, int sour = 128, double w = 0.03) {
  put("ECAL", n, {{"SOUR", double(sour)}, {"NBLO", 5}, {"IHCA", double(ihca)}},
      {{"E", e}, {"ERAW", e}, {"THET", th}, {"PHI", ph}, {"THE1", th - w}, {"THE2", th + w}, {"PHI1", ph - w},
       {"PHI2", ph + w}});
}

inline void hcal(int n, double e, double th, double ph, int sour = 512, double w = 0.05) {
  put("HCAL", n, {{"SOUR", double(sour)}, {"NTOW", 3}},
      {{"E", e}, {"EUNC", e}, {"THET", th}, {"PHI", ph}, {"THE1", th - w}, {"THE2", th + w}, {"PHI1", ph - w},
       {"PHI2", ph + w}});
}

class Gc : public xtavo_test::JobTest {
 protected:
  Gc() : JobTest(xtavo_test::Start::Dst) {}
  void SetUp() override {
    JobTest::SetUp();
    IDINIT("  ");
    event(5, 1, ++serial());
    GCCOM.clear();
    GCECOM.clear();
    GCEFN1.clear();
    GCQCUT.clear();
    GCMCOM.clear();
    GCINIT();
    GCCOM.I(gccom::kIdel) = 0;  // no identification unless a test asks for it
    GCCOM.I(gccom::kIdmu) = 0;
    GCSETR();
    out.clear();
  }
  // A new DST event of experiment expt with its GNRL block (beam 45.6 GeV).
  static void event(int expt, int run, int evt) {
    xtavo_test::new_dst_event(qg::kProgramVersion);
    CRO.I(cro::kExperiment) = expt;
    CRO.I(cro::header(hword::kExpt)) = expt;
    CRO.I(cro::kRun) = CRO.I(cro::header(hword::kRun)) = run;
    CRO.I(cro::kEvent) = CRO.I(cro::header(hword::kEvt)) = evt;
    put("GNRL", 1, {}, {{"EBEA", 45.6}});
    QGFUNS();
  }
  // The next event of the same run.
  static void next_event() { event(CRO.I(cro::kExperiment), CRO.I(cro::kRun), ++serial()); }
  // A message of the routine with this code, severity and text, whatever
  // the event columns between them say.
  bool has_message(const std::string& routine, int code, char sev, const std::string& text) const {
    return xtavo_test::has_message(lines(), routine, code, sev, text);
  }
  static int& serial() {
    static int s = 0;
    return s;
  }
  // The energy flow with options opt after QGFUNS.
  static void flow(float* p, const std::string& opt) {
    QGFUNS();
    GCE(p, opt);
  }
};

}  // namespace gctest
