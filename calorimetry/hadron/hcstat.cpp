// Detector and trigger status of the hadron calorimeter per event: the
// towers from their raw data and HV record, the strips from their read-out
// checks, both lowered in the periods of known problems.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "calorimetry/hadron/hc.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// Known problems: first run, event, date, time; last run, event, date,
// time; mode (1 run and event box, 2 date and time interval); status.
constexpr int kProblems[7][10] = {
    {1031, 0, 999999, 999999, 1031, 4452, 999999, 999999, 1, 1},
    {1031, 6100, 890920, 122000, 1031, 8195, 890920, 140000, 1, 1},
    {1039, 31750, 890922, 220000, 1039, 999999, 890923, 65000, 2, 2},
    {999999, 999999, 890923, 214000, 999999, 999999, 890923, 220000, 2, 2},
    {999999, 999999, 891002, 63000, 999999, 999999, 891005, 104500, 2, 1},
    {999999, 999999, 891030, 0, 999999, 999999, 891105, 180000, 2, 1},
    {999999, 999999, 891105, 210000, 999999, 999999, 891106, 240000, 2, 2},
};

int table_status() {
  const int run = hc::header_word(3), event = hc::header_word(4);
  const int64_t when = static_cast<int64_t>(hc::header_word(15)) * 1000000 + hc::header_word(16);
  for (const auto& p : kProblems) {
    const bool in = p[8] == 1 ? run >= p[0] && run <= p[4] && event >= p[1] && event <= p[5]
                              : when >= static_cast<int64_t>(p[2]) * 1000000 + p[3] &&
                                    when <= static_cast<int64_t>(p[6]) * 1000000 + p[7];
    if (in) return p[9];
  }
  return 3;
}

int tower_status() {
  const int da = RCLINK.I(lk::kDA);
  if (!live(da)) return 0;
  const int htra = link(da, 9);
  if (!live(htra)) return 2;
  if (hc::header_word(3) < 1058) return 3;
  const int hthv = link(htra, 2), hthd = link(hthv, 1);
  if (!live(hthv) || !live(hthd)) return 2;
  const float m = HTPRES.R(10);
  int low = 0, on = 0, mid = 0, zero = 0, off = 0, rest = 0;
  double sum = 0;
  for (int row = 0; row < 4; ++row)
    for (int i = 1; i <= 40; ++i) {
      if (i > 24 && i < 29) continue;
      const int v = iword(hthd, 40 * row + i);
      if (m - static_cast<float>(v) > 0.02f * m) ++low;
      if (v >= 3601) {
        ++on, sum += v;
      } else if (v >= 3400) {
        ++mid;
      } else if (v == 0) {
        ++zero;
      } else if (v == -256) {
        ++off;
      } else {
        ++rest;
      }
    }
  int s = 0;
  if (zero >= 140 || off >= 140)
    s = 2;
  else if (on > 0)
    s = sum / on > 4499 ? 3 : 1;
  else
    s = mid + rest < 140 ? 3 : 1;
  if (low > 9 || (hc::header_word(15) > 920804 && iword(hthv, 3) != 0) || iword(htra, 2) != 0) s = std::min(s, 2);
  return s;
}

// Set pattern bits (1-18) and the count (25-32) of a status word.
int pattern(int32_t w) { return std::popcount(static_cast<uint32_t>(w) & 0x3FFFFu); }
int count(int32_t w) { return static_cast<int>(static_cast<uint32_t>(w) >> 24); }

}  // namespace

void HTSTAT(int& idstat, int& itstat) {
  itstat = 1;
  const int t = table_status();
  const int da = RCLINK.I(lk::kDA);
  if (!live(da)) {
    idstat = 0;
    return;
  }
  if (!live(link(da, 9))) {
    idstat = 2;
    return;
  }
  const int run = hc::header_word(3);
  idstat = tower_status();
  if (run >= 1058 && (!live(link(link(da, 9), 2)) || !live(link(link(link(da, 9), 2), 1)))) return;
  idstat = std::min(idstat, t);
  if (run >= 2258 && run <= 2262) idstat = 3, itstat = 1;
}

void HSSTAT(int& idstat, int& itstat) {
  idstat = 1, itstat = 3;
  const int da = RCLINK.I(lk::kDA);
  if (!live(da) || !live(link(da, 10))) return;
  const int t = table_status();
  if (t == 1) return;
  const int run = hc::header_word(3), event = hc::header_word(4);
  int h = 3;
  if (run > 1057) {
    int it = 0;
    HTSTAT(h, it);
  }
  const int hs = link(da, 10);
  const bool error = iword(hs, 4) < 0 || iword(hs, 24) < 0 ||
                     pattern(iword(hs, 5)) + pattern(iword(hs, 6)) != count(iword(hs, 5)) + count(iword(hs, 6)) ||
                     pattern(iword(hs, 25)) + pattern(iword(hs, 26)) != count(iword(hs, 25)) + count(iword(hs, 26));
  idstat = std::min({t, h, error ? 2 : 3});
  if (run >= 2258 && run <= 2262) idstat = 3;
  if (run >= 2543 && run <= 2545) idstat = std::min(idstat, 2);
  if ((run == 2558 && event >= 91413) || run == 2559) idstat = 3;
  if (run >= 3088 && run <= 3155) idstat = std::min(idstat, 2);
}
