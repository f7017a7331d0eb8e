// DST events with FDET blocks for the forward fix-ups: a GNRL block and
// blocks of the program's layout (5 integers, 11 reals).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/run_table.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace fixuptest {

struct Fdet {
  int sour = 0;
  float e = 0, de = 0, thet = 0, phi = 0, epre = 0, efk = 0;
  int tag = 0;  // in DTI1, to follow a block through removals
};

class FdetTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qgfdfx::forget();
    qgrun::last = {};
  }
  void TearDown() override {
    qgrun::last = {};
    CRO.I(cro::kDebug) = 0;
    JobTest::TearDown();
  }
  // A DST event of that experiment with the blocks; a simulated event is
  // assigned the real run.
  static void event(int exp, const std::vector<Fdet>& blocks, int real_run = 0, int evt = 1) {
    gnrl_event({.exp = exp, .run = 1, .event = evt});
    CRO.I(cro::kExperiment) = exp;
    CRO.I(cro::kRun) = 1;
    CRO.I(cro::kEvent) = evt;
    if (real_run > 0) qgrun::last = {true, evt, real_run, 1};
    for (std::size_t k = 0; k < blocks.size(); ++k) store(int(k) + 1, blocks[k]);
    int a = 0, b = 0;
    float r = 0;
    QGSWRD("GNRL", 1, QGGIPA.JGNFDE, int(blocks.size()), a, 0, r, b);
  }
  static void store(int k, const Fdet& f) {
    std::array<int32_t, 5> iw{};
    std::array<float, 11> rw{};
    iw[QGFIPA.JFSOUR - 1] = f.sour;
    iw[QGFIPA.JFDTI1 - 1] = f.tag;
    rw[QGFRPA.JFE - 1] = f.e, rw[QGFRPA.JFDE - 1] = f.de, rw[QGFRPA.JFTHET - 1] = f.thet;
    rw[QGFRPA.JFPHI - 1] = f.phi, rw[QGFRPA.JFEPRE - 1] = f.epre, rw[QGFRPA.JFEFK - 1] = f.efk;
    int a, b;
    QGSBLK("FDET", k, 5, iw.data(), a, 11, rw.data(), b);
  }
  static Fdet block(int k) {
    std::array<int32_t, 5> iw{};
    std::array<float, 11> rw{};
    int a, b;
    QGFBLK("FDET", k, 5, iw.data(), a, 11, rw.data(), b);
    return {iw[QGFIPA.JFSOUR - 1], rw[QGFRPA.JFE - 1],    rw[QGFRPA.JFDE - 1],   rw[QGFRPA.JFTHET - 1],
            rw[QGFRPA.JFPHI - 1],  rw[QGFRPA.JFEPRE - 1], rw[QGFRPA.JFEFK - 1], iw[QGFIPA.JFDTI1 - 1]};
  }
  static float rword(int k, int w) {
    int iv, oki, okr;
    float r = 0;
    QGFWRD("FDET", k, 0, iv, oki, w, r, okr);
    return r;
  }
  static int nblocks() {
    int n = 0;
    QGNBLK("FDET", n);
    return n;
  }
  static int gnrl(int w) {
    int iv = 0, oki, okr;
    float r;
    QGFWRD("GNRL", 1, w, iv, oki, 0, r, okr);
    return iv;
  }
};

}  // namespace fixuptest
