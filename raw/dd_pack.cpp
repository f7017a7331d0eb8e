// The packing driver: per processing level the preparation routines and the
// packers of its subdetectors, at most once per subdetector and event; the
// DD banks written at the last level.
#include <chrono>
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "raw/raw.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;
using Routine = void (*)();

constexpr Routine kPackers[dd::kCodes + 1] = {nullptr, DDCVPK, DDCJPK, DDCZPK, DDTBPK, DDPBPK, DDEBPK, DDPEPK,
                                              DDEEPK,  DDHTPK, DDHSPK, DDHPPK, DDMBPK, DDMEPK, DDFDPK,
                                              DDTRPK,  DDTTPK, DDSCPK, DDFIPK, DDSIPK, DDSWPK, DDTEPK};

struct Memory {
  bool done[dd::kCodes + 1] = {};
  int run = -1, event = -1;
  bool valid = false;
  // A new event (run or event number changed): the flags forgotten.
  bool renew() {
    const int r = CRO.I(cro::header(hword::kRun)), e = CRO.I(cro::header(hword::kEvt));
    if (valid && r == run && e == event) return false;
    *this = Memory{};
    valid = true;
    run = r;
    event = e;
    return true;
  }
};
Memory gPacked, gPrepared;
int gLastEvent = -1;

std::string codes_line(const int32_t* idet, int ndet) {
  std::string s = " IDET=";
  for (int i = 0; i < ndet; ++i) s += fortran::field(I(12, idet[i]));
  return s;
}

// The selection of a code list; false (with the message) when it is refused.
bool select(const char* routine, const int32_t* idet, int ndet, bool all_but_fd, bool sel[], Memory& m) {
  if (ndet >= 1 && idet[0] == 0) {
    for (int k = 1; k <= dd::kCodes; ++k) sel[k] = !all_but_fd || k != 14;
    return true;
  }
  if (ndet < 1) {
    REPORT(routine, 1, Severity::error, fortran::format("User requested NDET=", I(6, ndet), ", no action taken"));
    return false;
  }
  bool again[dd::kCodes + 1] = {};
  for (int i = 0; i < ndet; ++i) {
    const int a = idet[i] < 0 ? -idet[i] : idet[i];
    if (idet[i] == INT32_MIN || a < 1 || a > dd::kCodes) {
      REPORT(routine, 2, Severity::error, fortran::format("Invalid subdetector requested:", I(5, idet[i]), ", exiting"));
      return false;
    }
    sel[a] = true;
    if (idet[i] < 0) again[a] = true;
  }
  for (int k = 1; k <= dd::kCodes; ++k)
    if (again[k]) m.done[k] = false;
  return true;
}

}  // namespace

namespace dd {
void reset_unpack_memory();
void reset_drivers() {
  gPacked = Memory{};
  gPrepared = Memory{};
  gLastEvent = -1;
  reset_unpack_memory();
}
XTAVO_JOB_RESET(reset_drivers, kRaw)
}  // namespace dd

void DDRBAT(int level) {
  static const int32_t k4[] = {19, 1, 2, 3}, k5[] = {4, 5, 6, 7, 8, 21}, k6[] = {9, 10, 11}, k7[] = {12, 13},
                       k8[] = {14, 20}, k9[] = {15, 16, 17, 18};
  struct Level {
    const int32_t* codes;
    int n;
  };
  static const Level kLevels[] = {{k4, 4}, {k5, 6}, {k6, 3}, {k7, 2}, {k8, 2}, {k9, 4}};
  if (CRO.I(cro::kEventsRead) != gLastEvent) {
    ++DDMCN.I(2);
    gLastEvent = CRO.I(cro::kEventsRead);
  }
  if (level < 4 || level > 9) {
    REPORT("DDRBAT", 1, Severity::error, fortran::format("Unrecognized processing level:", I(6, level)));
    return;
  }
  const Level& l = kLevels[level - 4];
  DDEXTR(l.codes, l.n);
  DDPACK(l.codes, l.n);
  if (level == 9) DDLOG();
}

void DDEXTR(const int32_t* idet, int ndet) {
  dd::debug(1, " ENTERING DDEXTR WITH NDET=" + fortran::field(I(12, ndet)));
  if (ndet > 0) dd::debug(1, codes_line(idet, ndet));
  if (RCLINK.I(lk::kDA) <= 0) return;
  gPrepared.renew();
  bool sel[dd::kCodes + 1] = {};
  if (!select("DDEXTR", idet, ndet, false, sel, gPrepared)) return;
  struct Prep {
    int code;
    void (*routine)();
  };
  static constexpr Prep kPreps[] = {{2, DDCJEX}, {3, DDCZEX}, {8, DDEEEX}};
  for (const Prep& p : kPreps)
    if (sel[p.code] && !gPrepared.done[p.code] && dd_pack_on(p.code)) p.routine();
  for (int k = 1; k <= dd::kCodes; ++k)
    if (sel[k]) gPrepared.done[k] = true;
}

void DDPACK(const int32_t* idet, int ndet) {
  dd::debug(1, " ENTERING DDPACK WITH NDET=" + fortran::field(I(12, ndet)));
  if (ndet > 0) dd::debug(1, codes_line(idet, ndet));
  const int lrev = RCLINK.I(lk::kREV);
  RCLINK.I(lk::kDA) = lrev > 0 && dd::nl(lrev) >= 3 ? LQ(lrev - 3) : 0;
  if (RCLINK.I(lk::kDA) <= 0) return;
  if (gPacked.renew()) {
    PTROUT() = 2;
    BITOUT() = 1;
    for (int k = 1; k <= dd::kBufWords; ++k) DDBUFF(k) = 0;
    dd::debug(1, " ZEROING THE DD BUFFER");
  }
  bool sel[dd::kCodes + 1] = {};
  if (!select("DDPACK", idet, ndet, true, sel, gPacked)) return;
  const bool moni = DDMCN.I(dd::kMonitor) != 0;
  const unsigned classes = moni ? dd::event_classes() : 0u;
  for (int k = 1; k <= dd::kCodes; ++k) {
    if (!sel[k] || gPacked.done[k] || !dd_pack_on(k)) continue;
    if (moni) {
      int nwords = 0, ierr = 0;
      DDRSIZ(k, nwords, ierr);
      if (ierr == 0)
        dd::add_size(dd::kRawPacked, k, classes, nwords);
      else
        REPORT("DDPACK", 3, Severity::info, fortran::format("DDRSIZ failed [", I(5, ierr), "] for detector ", I(2, k)));
    }
    const auto t0 = std::chrono::steady_clock::now();
    kPackers[k]();
    if (moni) {
      const std::chrono::duration<double, std::milli> dt = std::chrono::steady_clock::now() - t0;
      DDCPU.R(k) += static_cast<float>(dt.count());
    }
  }
  for (int k = 1; k <= dd::kCodes; ++k)
    if (sel[k]) gPacked.done[k] = true;
}

void DDLOG() { DDLOGN(0); }
