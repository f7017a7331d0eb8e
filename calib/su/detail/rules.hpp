// The override rules of the status routines: constant rows keyed by
// experiment, run, event and, for a few, time of day or processing version,
// each acting on the detector value, the trigger value or both.
#pragma once
#include <climits>
#include <cstdint>
#include <span>

#include "framework/blocks.hpp"

namespace su::detail {

constexpr int kAny = -1;          // any real-data experiment
constexpr int kLo = INT_MIN, kHi = INT_MAX;

enum class Op : uint8_t {
  None,
  Set,     // value := a
  Cap,     // value := min(value, a)
  Turn,    // value a becomes b
  FromDet, // trigger value := min(detector value, a)
  Derive,  // trigger value := detector value when below 2, else 3
};

struct Act {
  Op op = Op::None;
  int a = 0, b = 0;
};
constexpr Act none{};
constexpr Act set(int v) { return {Op::Set, v, 0}; }
constexpr Act cap(int v) { return {Op::Cap, v, 0}; }
constexpr Act turn(int from, int to) { return {Op::Turn, from, to}; }
constexpr Act from_det(int v) { return {Op::FromDet, v, 0}; }
constexpr Act derive{Op::Derive, 0, 0};

struct Rule {
  int expt;                       // kAny or one experiment
  int run1, run2;                 // inclusive
  int ev1 = kLo, ev2 = kHi;       // inclusive
  Act det = none, trg = none;
  int time1 = -1, time2 = -1;     // TIME range HHMMSS (-1: none)
  int pver_max = -1;              // only events processed with PVER up to this (-1: none)
};

// Header word k of the current record.
inline int32_t header(int k) { return CRO.I(cro::header(k)); }

// Run and event: from the control block or from the header.
struct Where {
  int expt, run, event;
};
inline Where control_block() { return {CRO.I(cro::kExperiment), CRO.I(cro::kRun), CRO.I(cro::kEvent)}; }
inline Where from_header() { return {CRO.I(cro::kExperiment), header(3), header(4)}; }

inline int act(const Act& a, int v, int det) {
  switch (a.op) {
    case Op::Set: return a.a;
    case Op::Cap: return v < a.a ? v : a.a;
    case Op::Turn: return v == a.a ? a.b : v;
    case Op::FromDet: return det < a.a ? det : a.a;
    case Op::Derive: return det < 2 ? det : 3;
    case Op::None: break;
  }
  return v;
}

inline bool applies(const Rule& r, const Where& w) {
  if (r.expt != kAny && r.expt != w.expt) return false;
  if (w.run < r.run1 || w.run > r.run2 || w.event < r.ev1 || w.event > r.ev2) return false;
  if (r.time1 >= 0) {
    int t = header(16);
    if (t < r.time1 || t > r.time2) return false;
  }
  if (r.pver_max >= 0 && header(17) > r.pver_max) return false;
  return true;
}

// Apply the rules in order, each to the result of the earlier ones.
inline void apply(std::span<const Rule> rules, const Where& w, int& idstat, int& itstat) {
  for (const Rule& r : rules) {
    if (!applies(r, w)) continue;
    int d = act(r.det, idstat, idstat);
    itstat = act(r.trg, itstat, d);
    idstat = d;
  }
}

// DATE in 1990 and PVER of the first processing pass of that year.
inline bool pass2_1990() {
  int date = header(15), pver = header(17);
  return date >= 900000 && date <= 909999 && pver >= 1 && pver <= 571;
}

}  // namespace su::detail

#include <string>

#include "calib/qo/qo.hpp"

namespace su::detail {

// A record into the package's link: read unless the database says the
// structure in place is still valid; when the structure is gone although
// its window holds (the division was emptied under it), read it again.
inline void retrieve(int32_t& link, const std::string& path, const int32_t* keys, const std::string& opt) {
  QOGET(ixcons(), link, 1, path, keys, opt);
  if (QOFLAG.I(qoflag::kError) == 0 && link <= 0) QOGET(ixcons(), link, 1, path, keys, opt + "N");
}

}  // namespace su::detail
