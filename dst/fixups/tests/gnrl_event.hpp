// A DST event of the program's version with its GNRL block: the words the
// fix-up tests set, the others 0.
#pragma once
#include <array>
#include <cstdint>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "testing/job.hpp"

namespace fixuptest {

struct Gnrl {
  int exp = 0, run = 0, event = 0;
  float ebea = 0, bz = 0;
};

inline void gnrl_event(const Gnrl& g) {
  xtavo_test::new_dst_event(420);
  std::array<int32_t, 88> iw{};
  std::array<float, 55> rw{};
  iw[QGGIPA.JGIEXP - 1] = g.exp;
  iw[QGGIPA.JGIRUN - 1] = g.run;
  iw[QGGIPA.JGIEVT - 1] = g.event;
  rw[QGGRPA.JGEBEA - 1] = g.ebea;
  rw[QGGRPA.JGBZ - 1] = g.bz;
  int a, b;
  QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b);
}

}  // namespace fixuptest
