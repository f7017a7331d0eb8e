// The generated-particle tree of the DST truth (the TREE view) as the CS
// truth services read it: only the entries the bank holds in full.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace cs {

struct Tree {
  int l = QGSFUN.I(14), ni = QGSFUN.I(46), nr = QGSFUN.I(62), w = ni + nr;
  int n = l > 0 && w > 0 && ni >= 10 && nr >= 12 ? std::min(QGSFUN.I(30), IQ(l - 1) / w) : 0;

  int base(int k) const { return l + (k - 1) * w; }
  // Integer word j and real word j of particle k.
  int32_t iw(int k, int j) const { return IQ(base(k) + j); }
  float rw(int k, int j) const { return Q(base(k) + ni + j); }
  int pid(int k) const { return iw(k, 1); }
  int parent(int k) const { return iw(k, 2); }
  // The distance of a point of k (7 production, 10 end) from a point.
  float distance(int k, int j, const float* p) const {
    return std::sqrt(std::pow(rw(k, j) - p[0], 2.0f) + std::pow(rw(k, j + 1) - p[1], 2.0f) +
                     std::pow(rw(k, j + 2) - p[2], 2.0f));
  }
  float decay_length(int k) const {
    const float p[3] = {rw(k, 7), rw(k, 8), rw(k, 9)};
    return distance(k, 10, p);
  }
  bool decays(int k) const { return decay_length(k) != 0; }
  // The heaviest quark: the largest of the tens, hundreds and thousands digits.
  int quark(int k) const {
    const int a = std::abs(pid(k));
    return std::max({(a / 10) % 10, (a / 100) % 10, (a / 1000) % 10});
  }
};

}  // namespace cs
