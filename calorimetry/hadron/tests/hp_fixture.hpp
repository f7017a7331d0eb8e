// The pole-tip tests' job: HP initialised once a process with its card
// defaults kept, a fresh event, the experiment chosen, and the run banks of
// the processor (HPC, HPCT) dropped after each test.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "calorimetry/hadron/tests/hc_fixture.hpp"

namespace xtavo_test {

class HpJobTest : public HcJobTest {
 protected:
  struct Cards {
    fortran::Common<127> hp1;
    fortran::Common<2> hp2;
    fortran::Common<1> zs;
    fortran::Common<68> hp3;
    fortran::Common<3> hp4;
    fortran::Common<27> hp5;
    fortran::Common<3> mstr, dbev;
  };
  void SetUp() override {
    HcJobTest::SetUp();
    HPINIT();
    drop_hp_banks();
    RCHTOP[11] = "    ";
    HPMEAS.clear();
  }
  void TearDown() override {
    drop_hp_banks();
    HcJobTest::TearDown();
  }
  static void drop_hp_banks() {
    drop(down(RCLINK.I(lk::kDAC), 11));
    drop(down(RCLINK.I(lk::kHCC), 3));
    RCLINK.I(lk::kHCCLinks + 2) = 0;
    HPTLIN.clear();
  }
  // Names into n card words from `first`, the rest blank.
  template <class Block>
  static void words(Block& b, int first, std::initializer_list<const char*> names, int n) {
    for (int k = 0; k < n; ++k) b.I(first + k) = fortran::hollerith("    ");
    int k = 0;
    for (const char* s : names) b.I(first + k++) = fortran::hollerith(s);
  }
  static int hpct(int j) { return down(down(RCLINK.I(lk::kDAC), 11), j); }
  static int hp_top() { return RCLINK.I(lk::kHP); }
  static int hpca() { return down(hp_top(), 1); }

  // Tower and strip words of the raw bank.
  static int32_t tower(int pole_bit, int sector, int pad, int adc) {
    return static_cast<int32_t>(static_cast<uint32_t>(pole_bit << 15 | sector << 8 | pad) << 16 |
                                (static_cast<uint32_t>(adc) & 0xFFFF));
  }
  static int32_t strip(int a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << 16 | n); }
  // HPRA (64 words) with its four banks: towers and strips of pole 1, of pole 2.
  static int hpra(const std::vector<int32_t>& t1, const std::vector<int32_t>& s1 = {},
                  const std::vector<int32_t>& t2 = {}, const std::vector<int32_t>& s2 = {}) {
    const int ra = book(da(), 11, "HPRA", 4, 64);
    book_words("HPRT", ra, 1, t1);
    book_words("HPRS", ra, 2, s1);
    book_words("HPLT", ra, 3, t2);
    book_words("HPLS", ra, 4, s2);
    return ra;
  }
  // The calibrated hits: towers (address, energy) and strip addresses.
  struct Hits {
    std::vector<std::pair<int, float>> towers;
    std::vector<int> strips;
  };
  static Hits hits() {
    Hits h;
    const int l = hpca();
    if (!zebra::bank::live(l)) return h;
    const int n = static_cast<int>(Q(l + 1));
    for (int k = 1; k <= n; ++k) h.towers.emplace_back(static_cast<int>(Q(l + 2 * k)), Q(l + 2 * k + 1));
    const int m = static_cast<int>(Q(l + 2 * n + 2));
    for (int k = 1; k <= m; ++k) h.strips.push_back(static_cast<int>(Q(l + 2 * n + 2 + k)));
    return h;
  }
};

}  // namespace xtavo_test
