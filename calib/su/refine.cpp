// The jet-chamber and barrel lead-glass refinements: status by the time of
// the event (high-voltage periods of the first year, periods of the day)
// and by the data-acquisition status word.
#include <cstdint>

#include "calib/su/detail/rules.hpp"
#include "calib/su/detail/state.hpp"
#include "calib/su/su.hpp"
#include "framework/framework.hpp"

using namespace su::detail;

namespace {

// Minutes in a calendar of twelve 31-day months.
int64_t calendar_minute(int64_t date, int64_t hhmm) {
  int64_t yy = date / 10000, mo = date / 100 % 100, dd = date % 100;
  return yy * 535680 + mo * 44640 + dd * 1440 + hhmm / 100 * 60 + hhmm % 100;
}

// High-voltage periods of the jet chamber in 1989: start date and time,
// end date and time (HHMM), voltage value.
struct HvRow {
  int date1, time1, date2, time2, value;
};
constexpr HvRow kHv[] = {
    {890922, 1056, 890922, 1203, 62},
    {890922, 1203, 890922, 1211, 71},
    {890922, 1211, 890922, 1220, 73},
    {891121, 1019, 891121, 1300, 73},
};
constexpr int kNstat = sizeof(kHv) / sizeof(kHv[0]);

struct Window {
  int64_t from, to;
  bool contains(int64_t k) const { return k >= from && k <= to; }
};
struct CjTables {
  Window imins[kNstat];
  int64_t ivalid_from, ivalid_to;  // the end excluded
  Window nos5mi, imtt11, imtt14, imtt15, imis14;
};
CjTables& cj_tables() {
  static CjTables t;
  if (!state().cjdo_converted) {
    state().cjdo_converted = true;
    for (int k = 0; k < kNstat; ++k)
      t.imins[k] = {calendar_minute(kHv[k].date1, kHv[k].time1), calendar_minute(kHv[k].date2, kHv[k].time2)};
    t.ivalid_from = calendar_minute(890921, 1233);
    t.ivalid_to = calendar_minute(900101, 0);
    t.nos5mi = {calendar_minute(891101, 241), calendar_minute(891104, 1155)};
    t.imtt11 = {calendar_minute(900521, 1500), calendar_minute(900523, 1835)};
    t.imtt14 = {calendar_minute(900623, 900), calendar_minute(900623, 2330)};
    t.imtt15 = {calendar_minute(900708, 1200), calendar_minute(900711, 315)};
    t.imis14 = {calendar_minute(900828, 157), calendar_minute(900828, 245)};
  }
  return t;
}

int min(int a, int b) { return a < b ? a : b; }

// Detector status by header run and event, any experiment.
constexpr Rule kCjDetHeader[] = {
    {kAny, 2289, 2289, kLo, kHi, cap(1), cap(1)},
    {kAny, 2292, 2292, kLo, kHi, cap(1), cap(1)},
    {kAny, 2532, 2534, kLo, kHi, cap(1), cap(1)},
    {kAny, 2001, 2293, kLo, kHi, cap(2)},
    {kAny, 2501, 2501, 29476, 29883, set(1)},
    {kAny, 4137, 4137, 12905, 13000, set(1), set(1)},
    {kAny, 4398, 4398, 59200, 90440, set(1)},
};
// Detector status per experiment, by the control block's run and event.
constexpr Rule kCjDetExpt[] = {
    {5, 5213, 5213, 167787, 221100, cap(1)},
    {7, 6226, 6226, kLo, kHi, cap(1)},
    {7, 6471, 6471, kLo, kHi, cap(1)},
    {10, 9777, 9798, kLo, kHi, cap(1)},
    {10, 9799, 9893, kLo, kHi, turn(2, 3)},
    {10, 9744, 9744, kLo, kHi, cap(2)},
    {11, 11618, 11618, kLo, kHi, turn(1, 3)},
    {13, 13941, 13941, 10438, 28384, cap(1)},
    {13, 14089, 14089, kLo, 994, cap(2)},
    {13, 14099, 14099, 1070, kHi, set(3)},
    {13, 14101, 14101, 1791, kHi, set(3)},
};
// Runs whose trigger status follows the detector status, not the vertex
// drift chamber.
constexpr Rule kCjTrgOwn[] = {
    {kAny, 2001, 2216, kLo, kHi, none, from_det(2)},
    {kAny, 2437, 2437, kLo, kHi, none, from_det(2)},
    {kAny, 4059, 4059, kLo, kHi, none, from_det(2)},
    {kAny, 4390, 4390, kLo, kHi, none, from_det(2)},
    {kAny, 4458, 4458, kLo, kHi, none, from_det(2)},
    {kAny, 4485, 4485, kLo, kHi, none, from_det(2)},
    {kAny, 4485, 4485, kLo, 1050, none, from_det(1)},
    {kAny, 5016, 5016, kLo, kHi, none, from_det(2)},
    {kAny, 5057, 5057, kLo, kHi, none, from_det(2)},
    {kAny, 5075, 5075, kLo, kHi, none, from_det(2)},
    {kAny, 5095, 5095, kLo, kHi, none, from_det(2)},
};
// Trigger-status rules before the data-acquisition test.
constexpr Rule kCjTrg[] = {
    {kAny, kLo, 1379, kLo, kHi, none, cap(2)},
    {kAny, 2354, 2354, 65000, 78000, none, set(1)},
    {kAny, 4000, 4058, kLo, kHi, none, cap(1)},
    {kAny, 4105, 4105, kLo, 4500, none, cap(1)},
    {kAny, 4105, 4105, 9722, 14913, none, cap(1)},
    {kAny, 4105, 4105, 4501, 9721, none, cap(2)},
    {kAny, 4105, 4105, 14914, kHi, none, cap(2)},
};
// Trigger-status rules after it.
constexpr Rule kCjTrgLate[] = {
    {10, 9453, 9453, 47000, kHi, none, cap(2)},
    {11, 11618, 11618, kLo, kHi, none, set(3)},
    {13, 14099, 14099, 1290, kHi, none, set(3)},
    {13, 14101, 14101, 2041, kHi, none, set(3)},
};

bool own_trigger_run(const Where& w) {
  for (const Rule& r : kCjTrgOwn)
    if (applies(r, w)) return true;
  return false;
}

// Barrel lead-glass periods: start date, HHMM, end date, HHMM.
struct Period {
  int date1, time1, date2, time2;
};
constexpr Period kDetPeriods[21] = {
    {891001, 1207, 891001, 1307}, {891030, 1921, 891031, 100},  {900810, 1413, 900811, 350},
    {910601, 2353, 910602, 924},  {910710, 105, 910716, 1208},  {910907, 905, 910907, 905},
    {911003, 2337, 911004, 854},  {920627, 827, 920627, 903},   {920629, 1001, 920629, 1004},
    {920717, 1538, 920717, 1615}, {920718, 29, 920718, 1030},   {921006, 455, 921006, 930},
    {921031, 2202, 921031, 2340}, {921108, 1419, 921108, 1501}, {930615, 1700, 930616, 1000},
    {930721, 1759, 930721, 1840}, {931031, 437, 931031, 503},   {931112, 2136, 931112, 2333},
    {940518, 903, 940518, 1451},  {940527, 1948, 940528, 2309}, {950729, 1000, 950729, 2000},
};
constexpr Period kTrgPeriods[24] = {
    {890919, 1200, 890920, 25},   {890920, 2335, 890921, 100},  {890921, 1300, 890925, 1700},
    {891001, 2058, 891003, 1930}, {891021, 1445, 891021, 1550}, {891021, 724, 891022, 311},
    {891029, 1140, 891029, 1220}, {891030, 2040, 891102, 2345}, {900503, 1915, 900506, 230},
    {900513, 1630, 900514, 1800}, {900523, 1634, 900528, 2300}, {900623, 0, 900623, 2154},
    {900626, 2230, 900629, 700},  {910508, 1936, 910508, 1959}, {910617, 910, 910617, 2005},
    {911003, 2337, 911004, 854},  {920718, 29, 920718, 1030},   {920718, 2243, 920719, 905},
    {920806, 1518, 920806, 2325}, {920915, 1830, 920929, 1855}, {930615, 1700, 930616, 1000},
    {931031, 437, 931031, 503},   {940708, 1700, 940709, 900},  {950907, 1500, 950907, 2257},
};

int64_t period_key(int64_t date, int64_t hhmm) { return (date - 890000) * 10000 + hhmm; }

struct EbTables {
  Window det[21], trg[24];
};
EbTables& eb_tables() {
  static EbTables t;
  if (!state().ebdo_converted) {
    state().ebdo_converted = true;
    for (int k = 0; k < 21; ++k)
      t.det[k] = {period_key(kDetPeriods[k].date1, kDetPeriods[k].time1),
                  period_key(kDetPeriods[k].date2, kDetPeriods[k].time2)};
    for (int k = 0; k < 24; ++k)
      t.trg[k] = {period_key(kTrgPeriods[k].date1, kTrgPeriods[k].time1),
                  period_key(kTrgPeriods[k].date2, kTrgPeriods[k].time2)};
  }
  return t;
}

// The first row (1-based) containing the key, 0 when outside the table's span.
template <std::size_t N>
int find_row(const Window (&rows)[N], int64_t key) {
  if (key < rows[0].from || key > rows[N - 1].to) return 0;
  for (std::size_t k = 0; k < N; ++k)
    if (rows[k].contains(key)) return static_cast<int>(k) + 1;
  return 0;
}

// Detector period 5: the listed events of ten runs. The event numbers
// beyond the first ones are not known; each run's list holds those.
struct EventList {
  int run;
  int first, last;  // indices into kIevp27
};
constexpr int kIevp27[] = {24217, 27422, 28359};
constexpr EventList kIrup27[] = {
    {2393, 0, 2}, {2395, 3, 2}, {2396, 3, 2}, {2398, 3, 2}, {2399, 3, 2},
    {2402, 3, 2}, {2403, 3, 2}, {2404, 3, 2}, {2405, 3, 2}, {2406, 3, 2},
};
bool listed_period5(int run, int event) {
  for (const EventList& l : kIrup27) {
    if (l.run != run) continue;
    for (int k = l.first; k <= l.last; ++k)
      if (kIevp27[k] == event) return true;
  }
  return false;
}

bool in(int v, int a, int b) { return v >= a && v <= b; }

}  // namespace

void SUCJDO(int& idstat, int& itstat) {
  if (CRO.I(cro::kExperiment) >= 1000) return;
  int date = header(15), time = header(16);
  if (date > 999999) {
    int d = 0, ierr = 0;
    QVDATE(date, d, ierr);
    if (ierr != 0) return;
    date = d;
    int t = time;
    time = t / 360000 * 10000 + t % 360000 / 6000 * 100 + t % 6000 / 100;
  }
  const CjTables& t = cj_tables();
  int64_t key = calendar_minute(date, time / 100);
  if (key >= t.ivalid_from && key < t.ivalid_to) {
    for (int k = 0; k < kNstat; ++k) {
      if (!t.imins[k].contains(key)) continue;
      int v = kHv[k].value;
      idstat = v <= 50 ? 1 : v <= 71 ? 2 : 3;
      itstat = idstat;
      break;
    }
    if (t.nos5mi.contains(key)) {
      idstat = min(idstat, 2);
      itstat = min(itstat, 2);
    }
    if (t.imis14.contains(key)) {
      idstat = min(idstat, 1);
      itstat = min(itstat, 1);
    }
    if (t.imtt11.contains(key) || t.imtt14.contains(key)) itstat = min(itstat, 1);
    if (t.imtt15.contains(key)) itstat = min(itstat, 2);
  }
  if (pass2_1990()) REPORT("SUCJDO", 1, Severity::warning, " This SU version invalid for 1990 PASS2 data. Use SU103.");

  Where hw = from_header(), cw = control_block();
  apply(kCjDetHeader, hw, idstat, itstat);
  apply(kCjDetExpt, cw, idstat, itstat);
  if (own_trigger_run(hw)) {
    apply(kCjTrgOwn, hw, idstat, itstat);
  } else {
    int cv_det = 0, cv_trg = 0;
    SUCV(cv_det, cv_trg);
    itstat = min(itstat, cv_trg);
  }
  apply(kCjTrg, hw, idstat, itstat);
  if (hw.run > 2000 && static_cast<int16_t>(static_cast<uint32_t>(header(32)) & 0xFFFFu) >= 0) itstat = 0;
  apply(kCjTrgLate, cw, idstat, itstat);
}

void SUEBDO(int& idstat, int& itstat, int iflag) {
  int expt = CRO.I(cro::kExperiment);
  if (expt >= 1000) return;
  Where w = control_block();
  int run = w.run, event = w.event;
  if (expt >= 1 && expt <= 9) {
    int date = header(15), time = header(16);
    if (date < 890000 || time > 240000) {
      if (iflag == 0) idstat = itstat = 0;
      return;
    }
    const EbTables& t = eb_tables();
    int64_t key = period_key(date, time / 100);
    if (!(iflag != 0 && idstat == 1)) {
      switch (find_row(t.det, key)) {
        case 0: break;
        case 3:
          idstat = 2;
          if ((run == 1930 && (in(event, 43538, 43613) || event == 44681 || in(event, 49084, 50250) ||
                               event >= 57191)) ||
              (run == 1931 && in(event, 3291, 17264)) || (run == 1932 && event >= 3588))
            idstat = 1;
          itstat = idstat;
          return;
        case 5:
          if (listed_period5(run, event)) idstat = 2;
          break;
        case 6:
          if (run == 2504 && event == 55669) idstat = 1;
          break;
        case 8:
        case 9:
          if ((run == 3196 && event >= 53046) || (run == 3200 && in(event, 96869, 96916))) idstat = 1;
          itstat = idstat;
          return;
        case 10:
        case 12:
        case 13:
        case 14:
        case 16:
          idstat = itstat = 1;
          return;
        case 18:
          if (in(event, 84937, 89247)) idstat = 2;
          return;
        case 21:
          idstat = 1;
          itstat = 2;
          return;
        default:  // rows 1, 2, 4, 7, 11, 15, 17, 19, 20
          idstat = 2;
          break;
      }
    }
    if (!(iflag != 0 && itstat == 1)) {
      int row = find_row(t.trg, key);
      if (row != 0) {
        int v = 2;
        if (run == 1039 && in(event, 52202, 57022)) v = 1;
        if (row == 6) v = (run == 1104 && event >= 1724) ? 3 : 1;
        if (row == 24) v = 1;
        itstat = v;
      }
    }
    return;
  }
  static constexpr Rule kLater[] = {
      {10, 9777, 9777, kLo, kHi, cap(1), cap(1)},
      {10, 10423, 10428, kLo, kHi, cap(1), cap(1)},
      {10, 10044, 10044, kLo, kHi, cap(2), cap(2)},
      {11, 11077, 11077, kLo, kHi, cap(1), cap(1)},
      {11, 11078, 11078, kLo, kHi, none, cap(2)},
      {11, 11762, 11762, kLo, 18902, cap(2)},
      {11, 12399, 12408, kLo, kHi, cap(2), cap(2)},
      {11, 12409, 12409, kLo, 26100, cap(2), cap(2)},
      {13, 14741, 14741, kLo, kHi, cap(1)},
      {13, 15012, 15012, kLo, kHi, cap(1)},
      {13, 16006, 16006, kLo, kHi, cap(1), cap(1)},
  };
  apply(kLater, w, idstat, itstat);
}
