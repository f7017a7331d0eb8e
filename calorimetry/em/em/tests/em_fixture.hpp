// The EM tests' job: the kind table (EMINIT once a process), a fresh event
// with its EC bank, and hand-made source clusters: barrel clusters with
// their block lists, presampler clusters and end-cap clusters.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "calorimetry/em/em/em.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace emtest {

using zebra::bank::down;
using zebra::bank::live;

struct Block {
  int code;
  float e;
};

// The cluster words a test sets: energy, corrected energy, theta, phi.
struct Words {
  float e = 1, ecor = 1, theta = 1.5f, phi = 0.5f;
};

class EmTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    EMINIT();
    for (int k = 1; k <= 20; ++k) EMC1.I(k) = fortran::hollerith("    ");
    xtavo_test::new_event();
    out.clear();
  }
  void TearDown() override {
    em::release_links();
    JobTest::TearDown();
  }
  static int ec() { return RCLINK.I(lk::kEC); }
  // The sub-detector top bank at EC link j and its cluster header at its
  // link h, booked when absent.
  static int header(int j, const char* top, int h) {
    if (!live(down(ec(), j))) xtavo_test::book(ec(), j, top, 4, 10);
    const int t = down(ec(), j);
    if (!live(down(t, h))) xtavo_test::book(t, h, "HDR ", 1, 1);
    return down(t, h);
  }
  static void fill(int l, const Words& w) {
    Q(l + 5) = w.e, Q(l + 6) = 0.1f * w.e, Q(l + 7) = w.ecor, Q(l + 8) = 0.1f * w.ecor;
    Q(l + 9) = w.theta, Q(l + 10) = 0.01f, Q(l + 11) = w.phi, Q(l + 12) = 0.02f;
    const float s = std::sin(w.theta);
    Q(l + 13) = s * std::cos(w.phi), Q(l + 14) = s * std::sin(w.phi), Q(l + 15) = std::cos(w.theta);
    Q(l + 16) = w.theta - 0.05f, Q(l + 17) = w.theta + 0.05f, Q(l + 18) = w.phi - 0.05f, Q(l + 19) = w.phi + 0.05f;
  }
  // A lead-glass cluster (EB at EC link 3 or EE at 5) with its block list.
  static int cluster(bool endcap, const std::vector<Block>& blocks, const Words& w = {}) {
    const int h = header(endcap ? 5 : 3, endcap ? "EE  " : "EB  ", 4);
    const int l = xtavo_test::book(h, 1, endcap ? "EECL" : "EBCL", 9, endcap ? 28 : 22, {.ns = 7});
    static int number = 0;
    IQ(l + 1) = ++number;
    IQ(l + 2) = static_cast<int>(blocks.size());
    fill(l, w);
    const int bl = xtavo_test::book(l, 2, endcap ? "EEBL" : "EBBL", 0, 2 * static_cast<int>(blocks.size()));
    for (size_t k = 0; k < blocks.size(); ++k)
      Q(bl + 2 * k + 1) = static_cast<float>(blocks[k].code), Q(bl + 2 * k + 2) = blocks[k].e;
    return l;
  }
  static int ebcl(const std::vector<Block>& b, const Words& w = {}) { return cluster(false, b, w); }
  static int eecl(const std::vector<Block>& b, const Words& w = {}) { return cluster(true, b, w); }
  // A presampler cluster at the head of the PB chain.
  static int pbgc(float e, float theta, float phi) {
    if (!live(down(ec(), 2))) xtavo_test::book(ec(), 2, "PB  ", 3, 10);
    const int l = xtavo_test::book(down(ec(), 2), 2, "PBGC", 3, 30, {.ns = 2});
    fill(l, {.e = e, .ecor = e, .theta = theta, .phi = phi});
    return l;
  }
  // The EMCL a source cluster belongs to (0 for none).
  static int owner(int l, int kind) { return em::owner(l, kind); }
  // Barrel block number of row r (1-59) and column q (0-159).
  static int block(int r, int q) { return q * 59 + r; }
};

}  // namespace emtest
