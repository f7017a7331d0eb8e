// Hand-made barrel lead-glass events for the EB fix-up tests: ECAL blocks,
// the packed block list under GNRL and the raw EBNG blocks.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qg.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace ebtest {

struct Cluster {
  int sour, nblo;
  float e, eraw, thet, phi;
};

// GNRL of experiment exp with the ECAL blocks cl.
inline void event(int exp, const std::vector<Cluster>& cl, int run = 1, int evt = 1) {
  fixuptest::gnrl_event({.exp = exp, .run = run, .event = evt});
  CRO.I(cro::kExperiment) = exp;
  CRO.I(cro::kRun) = run;
  CRO.I(cro::kEvent) = evt;
  const int ni = qg::int_positions(qg::kECAL)[0], nr = qg::real_positions(qg::kECAL)[0];
  for (std::size_t k = 0; k < cl.size(); ++k) {
    std::vector<int32_t> iw(ni);
    std::vector<float> rw(nr);
    iw[QGEIPA.JESOUR - 1] = cl[k].sour;
    iw[QGEIPA.JENBLO - 1] = cl[k].nblo;
    rw[QGERPA.JEE - 1] = cl[k].e, rw[QGERPA.JEERAW - 1] = cl[k].eraw;
    rw[QGERPA.JETHET - 1] = cl[k].thet, rw[QGERPA.JEPHI - 1] = cl[k].phi;
    int a, b;
    QGSBLK("ECAL", static_cast<int>(k) + 1, ni, iw.data(), a, nr, rw.data(), b);
  }
  QGFUNS();
}

// The packed block list (QGCE under GNRL): packing code, counts, addresses.
inline int32_t packed(const std::vector<int32_t>& words) {
  int32_t lg = QGSFUN.I(qg::kGNRL);
  MZPUSH(ixstor(), lg, 2, 0, "I");
  QGFUNS();
  lg = QGSFUN.I(qg::kGNRL);
  int32_t l = 0;
  MZBOOK(ixevent(), l, lg, -2, "QGCE", 0, 0, static_cast<int>(words.size()), 2, 0);
  for (std::size_t j = 0; j < words.size(); ++j) IQ(l + 1 + static_cast<int>(j)) = words[j];
  return l;
}

// The raw EBNG bank with (block, energy in whole MeV) pairs.
inline void ebng(const std::vector<std::pair<int, int>>& pairs) {
  int32_t ec = zebra::bank::down(RCLINK.I(lk::kREV), 5);
  int32_t eb = 0, ng = 0;
  if (ec <= 0) MZBOOK(ixevent(), ec, RCLINK.I(lk::kREV), -5, "EC  ", 3, 3, 1, 2, 0);
  eb = zebra::bank::down(ec, 3);
  if (eb <= 0) MZBOOK(ixevent(), eb, ec, -3, "EB  ", 2, 2, 1, 2, 0);
  int32_t old = zebra::bank::down(eb, 2);
  if (old > 0) MZDROP(ixevent(), old, " ");
  MZBOOK(ixevent(), ng, eb, -2, "EBNG", 0, 0, 1 + 2 * static_cast<int>(pairs.size()), 1, 0);
  IQ(ng + 1) = static_cast<int>(pairs.size());
  for (std::size_t j = 0; j < pairs.size(); ++j) {
    IQ(ng + 2 + 2 * static_cast<int>(j)) = pairs[j].first;
    IQ(ng + 3 + 2 * static_cast<int>(j)) = pairs[j].second;
  }
}

}  // namespace ebtest
