// The hadron calorimeter's raw words of one simulated event, kept apart
// from the event store and booked again as HTRA (towers) and HSRA (strips
// by part) below DA.
#pragma once
#include <cstdint>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "framework/blocks.hpp"
#include "testing/banks.hpp"
#include "tools/rawsim/hc.hpp"
#include "zebra/bank_reads.hpp"

namespace bench_hc {

struct Words {
  std::vector<int32_t> address, data, second;
  std::vector<std::vector<int32_t>> parts = std::vector<std::vector<int32_t>>(33);
};

inline Words words(const rawsim::hc::HcChamber& ch) {
  Words e;
  for (const auto& t : ch.towers()) e.address.push_back(t.address), e.data.push_back(t.adc << 16), e.second.push_back(t.second);
  for (const auto& s : ch.strips()) e.parts[static_cast<size_t>(s.part)].push_back(s.word);
  return e;
}

// HTRA at link 9 and HSRA at link 10 of the event's DA bank.
inline void book(const Words& e) {
  using zebra::bank::down;
  const int da = RCLINK.I(lk::kDA);
  const int ra = xtavo_test::book(da, 9, "HTRA", 5, 2);
  const int rd = xtavo_test::book(ra, 1, "HTRD", 9, 1);
  xtavo_test::book_words("HTEA", rd, 1, e.address);
  xtavo_test::book_words("HTET", down(ra, 1), 2, e.data);
  xtavo_test::book_words("HTE1", down(ra, 1), 3, e.second);
  const int hs = xtavo_test::book(da, 10, "HSRA", 3, 40);
  xtavo_test::book(hs, 2, "HSRB", 32, 0);
  for (int p = 1; p <= 32; ++p) {
    if (e.parts[static_cast<size_t>(p)].empty()) continue;
    const int part = xtavo_test::book(down(down(da, 10), 2), p, "HSRD", 5, 1);
    xtavo_test::book_words("HSEA", part, 1, e.parts[static_cast<size_t>(p)]);
  }
}

// HB and HE on the booked event as on simulated data (no HV record: the
// chambers at nominal gain), the event's truth link left as it was.
inline void run() {
  const int mc = RCLINK.I(lk::kMC);
  if (mc == 0) RCLINK.I(lk::kMC) = 1;
  HBBAT();
  HEBAT();
  RCLINK.I(lk::kMC) = mc;
}

}  // namespace bench_hc
