// The CS package's own tests: its cards and input source at their defaults
// (CSINIR once per process), no field or material yet (CSMATE not called),
// the link area declared, the kept state forgotten and an empty event of a
// given experiment and run.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "dst/dst.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace xtavo_test {

// The generated particles of a simulated event: GENE under the MC bank and
// its TREE of n entries of kTreeInts integer and kTreeReals real words, as
// /QGSFUN/ describes them; returns the TREE. The particles' words are the
// caller's.
constexpr int kTreeInts = 10, kTreeReals = 12;
inline int book_tree(int n) {
  const int gene = SiEvent::bank(RCLINK.I(lk::kMC), 1, "GENE", 1, 5);
  IQ(gene + 1) = n, IQ(gene + 5) = kTreeInts + kTreeReals;
  const int l = SiEvent::bank(gene, 1, "TREE", 0, n * (kTreeInts + kTreeReals));
  QGSFUN.I(14) = l, QGSFUN.I(30) = n, QGSFUN.I(46) = kTreeInts, QGSFUN.I(62) = kTreeReals;
  return l;
}

// The truth banks of a simulated silicon event: SI under CD, EX, MC and the
// cheat hits' CHEA with its SIMC.
inline void book_silicon_truth() {
  RCLINK.I(lk::kSI) = SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1);
  RCLINK.I(lk::kEX) = SiEvent::bank(RCLINK.I(lk::kREV), 1, "EX  ", 4, 4);
  RCLINK.I(lk::kMC) = SiEvent::bank(RCLINK.I(lk::kEX), 2, "MC  ", 4, 8);
  const int chea = SiEvent::bank(RCLINK.I(lk::kMC), 4, "CHEA", 20, 1);
  SILINK.I(silk::kSimc) = SiEvent::bank(chea, 20, "SIMC", 2, 1);
}

class CsJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    CSINIR();
    CTOCR.clear();
    CSRADX.clear();
    CSLOGI.clear();
    CSDBUG.clear();
    CSLINC.clear();
    cs::reset_state();
    cs::state().inir_calls = 1;
    cs::declare_links();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    // A fresh statistics tree: CSS below CDS goes.
    if (zebra::bank::nl(zebra::bank::down(RCLINK.I(lk::kRST), 4)) >= 9) {
      int32_t& cds = LQ(RCLINK.I(lk::kRST) - 4);
      if (zebra::bank::live(LQ(cds - 9))) MZDROP(ixstor(), LQ(cds - 9), "L");
    }
    new_event();
    header(1007, 4711);
    out.clear();
  }
  // CT's constants as CTINIT sets them (CTINIT once per process).
  static void ct_constants() {
    static const fortran::Common<30> ocr = (CTINIT(), CTOCR);
    CTOCR = ocr;
  }
  void TearDown() override {
    if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 20)) MZDROP(ixstor(), l, " ");
    JobTest::TearDown();
  }

  // Crash messages go on instead of ending the test program.
  struct GoOnAfterCrash {
    int saved = ZSTATE.I(zstate::NQPHAS);
    GoOnAfterCrash() { ZSTATE.I(zstate::NQPHAS) = -2; }
    ~GoOnAfterCrash() { ZSTATE.I(zstate::NQPHAS) = saved; }
  };

  static void header(int exp, int run) {
    CRO.I(cro::header(hword::kExpt)) = exp, CRO.I(cro::header(hword::kRun)) = run;
    CRO.I(cro::kExperiment) = exp, CRO.I(cro::kRun) = run;
  }
  // Words of a card from word first, each four characters.
  static void words(int first, int n, const std::vector<const char*>& w) {
    for (int k = 0; k < n; ++k) CSFFRD.I(first + k) = fortran::hollerith(k < int(w.size()) ? w[k] : "    ");
  }
  // The lines from the first equal to first, n of them (fewer at the end).
  std::vector<std::string> block(const std::string& first, size_t n) const {
    const auto l = lines();
    auto b = std::find(l.begin(), l.end(), first);
    if (b == l.end()) return {};
    return std::vector<std::string>(b, b + long(std::min<size_t>(n, size_t(l.end() - b))));
  }
};

// The same with the two-barrel test geometry under DAC and the CS tree of
// an event of experiment 7.
class CsGeometryTest : public CsJobTest {
 protected:
  void SetUp() override {
    CsJobTest::SetUp();
    header(7, 100);
    g.book();
    CSZEBR();
    out.clear();
  }
  SiGeometry g;
};

// The same with the geometry summary of the association made (ladder
// azimuths, barrel z edges, dead regions).
class CsSummaryTest : public CsGeometryTest {
 protected:
  void SetUp() override {
    CsGeometryTest::SetUp();
    CSSIGE();
    out.clear();
  }
};

// Track t with a first fit of azimuth phi0 and dip tanl through the origin;
// phi_var the variance of its azimuth.
inline void cs_track(int t, float phi0, float tanl = 0.1f, float kappa = 1e-4f, float phi_var = 1e-6f) {
  int32_t& cs = RCLINK.I(lk::kCS);
  IQ(cs + 1) = std::max(IQ(cs + 1), t);
  int32_t& ct = CSLINC.I(cslk::kCsct);
  ct = 0;
  MZBOOK(ixevent(), ct, cs, -3, "CSCT", 4, 3, 25, CSZBIO.I(cszb::kCsct), 0);
  IQ(ct + 1) = t;
  int32_t l = 0;
  MZBOOK(ixevent(), l, ct, -1, "CSCF", 20, 20, 98, CSZBIO.I(cszb::kCscf), 0);
  const float h[5] = {kappa, phi0, 0, tanl, 0};
  for (int k = 0; k < 5; ++k) Q(l + 11 + k) = h[k];
  Q(l + 38) = 5.0f;
  const int diag[5] = {0, 2, 5, 9, 14};
  const float var[5] = {1e-8f, phi_var, 1e-4f, 1e-6f, 1e-2f};
  for (int k = 0; k < 5; ++k) Q(l + 16 + diag[k]) = Q(l + 55 + diag[k]) = var[k];
  ct = 0;
}
// An SI hit with its SIHX (local x) where the hit point is given.
inline void cs_hit(int id, int ladder, int det, float x, float y, float z, float local_x) {
  int32_t& si = RCLINK.I(lk::kSI);
  if (!zebra::bank::live(si)) si = SiGeometry::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 4, ixevent());
  const int h = SiGeometry::bank(si, 1, "SIHI", 0, 15, ixevent());
  IQ(h + 1) = id, IQ(h + 2) = ladder, IQ(h + 3) = det;
  Q(h + 4) = x, Q(h + 5) = y, Q(h + 6) = z, Q(h + 11) = std::hypot(x, y), Q(h + 12) = std::atan2(y, x);
  Q(h + 13) = 0.001f, Q(h + 14) = 0.01f;
  const int hx = SiGeometry::bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 20, ixevent());
  IQ(hx + 1) = id, IQ(hx + 2) = ladder, Q(hx + 4) = local_x;
}

}  // namespace xtavo_test
