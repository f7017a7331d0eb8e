// Lists of unusable events: broken simulated events (SUSKIP) and real
// events from runs or parts of runs unusable for physics (SUPHYS).
#include <climits>

#include "calib/su/detail/rules.hpp"
#include "calib/su/su.hpp"

using su::detail::header;

namespace {

struct Entry {
  int run, first, last;  // inclusive event range
};

// Simulated runs: single events and one range. Only the events known for
// each run are listed.
constexpr Entry kSkip[] = {
    {1101, 7001, 7001},   {1101, 7501, 7501},   {1101, 11501, 11501}, {1101, 16001, 16001},
    {1201, 20101, 20101}, {1201, 38501, 38501}, {1201, 47501, 47999}, {1201, 51501, 51501},
    {1201, 51502, 51502}, {1202, 4501, 4501},   {1202, 5001, 5001},   {1202, 8501, 8501},
    {1202, 9501, 9501},   {1204, 8501, 8501},   {1204, 16501, 16501}, {1204, 31501, 31501},
    {1204, 31502, 31502}, {1204, 46201, 46201}, {1300, 7717, 7717},   {1300, 7865, 7865},
    {1300, 8284, 8284},   {1300, 17309, 17309}, {2790, 39470, 39470}, {2790, 49434, 49434},
    {2790, 992143, 992143},
};

constexpr int kAll0 = INT_MIN, kAll1 = INT_MAX;
// Real data, in full.
constexpr Entry kPhys[] = {
    {2205, kAll0, kAll1}, {2206, kAll0, kAll1}, {2207, kAll0, kAll1}, {2208, kAll0, kAll1},
    {2209, kAll0, kAll1}, {2210, kAll0, kAll1}, {2211, kAll0, kAll1}, {2212, kAll0, kAll1},
    {2213, kAll0, kAll1}, {2402, kAll0, kAll1}, {2532, kAll0, kAll1}, {2533, kAll0, kAll1},
    {2534, kAll0, kAll1}, {2567, kAll0, kAll1}, {2583, kAll0, kAll1}, {3080, kAll0, kAll1},
    {3098, kAll0, kAll1}, {3298, kAll0, kAll1}, {3299, kAll0, kAll1}, {3300, kAll0, kAll1},
    {3301, kAll0, kAll1}, {3302, kAll0, kAll1}, {3374, kAll0, kAll1}, {3375, kAll0, kAll1},
    {3406, kAll0, kAll1}, {3460, kAll0, kAll1}, {3493, kAll0, kAll1}, {3554, kAll0, kAll1},
    {3572, kAll0, kAll1}, {4071, 10100, 10685}, {4071, 35784, 36390}, {4078, 53408, 53887},
    {4112, 138201, 138576}, {4114, 2563, 2998}, {11247, 76950, kAll1}, {11394, 73300, kAll1},
    {11419, 29600, 29900}, {11471, 25100, kAll1}, {11525, 92650, kAll1}, {11593, 27550, kAll1},
};

template <std::size_t N>
bool listed(const Entry (&list)[N], int run, int event) {
  for (const Entry& e : list)
    if (e.run == run && event >= e.first && event <= e.last) return true;
  return false;
}

}  // namespace

void SUSKIP(int& iok) {
  iok = 1;
  if (header(2) < 1000) return;
  if (listed(kSkip, header(3), header(4))) iok = 0;
}

void SUPHYS(int& iok) {
  iok = 1;
  if (header(2) >= 1000) return;
  int run = header(3);
  if (run >= 3000 && run <= 3023) {
    iok = 0;
    return;
  }
  if (listed(kPhys, run, header(4))) iok = 0;
}
