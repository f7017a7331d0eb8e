// The unpacking driver: the stream loaded from the event's DD banks, and the
// unpackers of the requested subdetectors run at most once per event.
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

constexpr Routine kUnpackers[dd::kCodes + 1] = {nullptr, DDCVUP, DDCJUP, DDCZUP, DDTBUP, DDPBUP, DDEBUP,
                                                DDPEUP,  DDEEUP, DDHTUP, DDHSUP, DDHPUP, DDMBUP, DDMEUP,
                                                DDFDUP,  DDTRUP, DDTTUP, DDSCUP, DDFIUP, DDSIUP, DDSWUP,
                                                DDTEUP};

// DONE flags of the event named by (run, event).
struct Memory {
  bool done[dd::kCodes + 1] = {};
  int run = -1, event = -1;
  bool valid = false;
};
Memory gUnpacked;

std::string codes_line(const int32_t* idet, int ndet) {
  std::string s = " IDET=";
  for (int i = 0; i < ndet; ++i) s += fortran::field(I(12, idet[i]));
  return s;
}

}  // namespace

namespace dd {
void reset_unpack_memory() { gUnpacked = Memory{}; }
XTAVO_JOB_RESET(reset_unpack_memory, kRaw)
}  // namespace dd

void DDUBAT() {
  DDGET();
  ++DDMCN.I(dd::kRawPacked);
  for (int32_t k = 1; k <= dd::kCodes; ++k) DDUNPK(&k, 1);
}

void DDGET() {
  dd::debug(1, " ENTERING DDGET");
  int ntotal = 1;
  DDBUFF(1) = ntotal;
  const int lrev = RCLINK.I(lk::kREV);
  int l = lrev > 0 && dd::nl(lrev) >= 9 ? LQ(lrev - 9) : 0;
  if (l <= 0) {
    REPORT("DDGET", 1, Severity::warning, "No DD compressed data bank found");
    return;
  }
  for (int i = 0; i < 3 && l > 0; ++i, l = LQ(l)) {
    const int nd = dd::nd(l);
    if (nd <= 0) {
      REPORT("DDGET", 2, Severity::warning, "DD bank is empty");
      return;
    }
    const uint32_t w1 = static_cast<uint32_t>(IQ(l + 1));
    if (static_cast<int>(w1 & 0x3FFFFFFu) != nd) {
      REPORT("DDGET", 3, Severity::error, "Corrupt DD bank");
      return;
    }
    if ((w1 >> 26) == 0 && nd + ntotal > 30001) {
      REPORT("DDGET", 5, Severity::error, "DD bank produced by overflow, cannot be trusted, unpacking aborted");
      DDBUFF(1) = 1;
      return;
    }
    if (nd + ntotal > 50001) {
      REPORT("DDGET", 4, Severity::error, "DD bank too big for internal buffer");
      return;
    }
    for (int j = 2; j <= nd; ++j) DDBUFF(ntotal + j - 1) = IQ(l + j);
    ntotal += nd - 1;
    DDBUFF(1) = ntotal;
  }
  dd::debug(1, " READ IN" + fortran::field(I(12, ntotal)) + " WORDS FROM DD BANK");
}

void DDUNPK(const int32_t* idet, int ndet) {
  dd::debug(1, " ENTERING DDUNPK WITH NDET=" + fortran::field(I(12, ndet)));
  if (ndet > 0) dd::debug(1, codes_line(idet, ndet));
  const int run = CRO.I(cro::header(hword::kRun)), event = CRO.I(cro::header(hword::kEvt));
  if (!gUnpacked.valid || run != gUnpacked.run || event != gUnpacked.event) {
    gUnpacked = Memory{};
    gUnpacked.valid = true;
    gUnpacked.run = run;
    gUnpacked.event = event;
  }
  bool sel[dd::kCodes + 1] = {};
  if (ndet >= 1 && idet[0] == 0) {
    for (int k = 1; k <= dd::kCodes; ++k) sel[k] = k != 14;
  } else {
    if (ndet < 1) {
      REPORT("DDUNPK", 1, Severity::error, fortran::format("User requested NDET=", I(6, ndet), ", no action taken"));
      return;
    }
    bool again[dd::kCodes + 1] = {};
    for (int i = 0; i < ndet; ++i) {
      const int a = idet[i] < 0 ? -idet[i] : idet[i];
      if (idet[i] == INT32_MIN || a < 1 || a > dd::kCodes) {
        REPORT("DDUNPK", 2, Severity::error, fortran::format("Invalid subdetector requested:", I(5, idet[i]), ", exiting"));
        return;
      }
      sel[a] = true;
      if (idet[i] < 0) again[a] = true;
    }
    for (int k = 1; k <= dd::kCodes; ++k)
      if (again[k]) gUnpacked.done[k] = false;
  }
  if (RCLINK.I(lk::kDA) < 1) dd::book_da();
  const bool moni = DDMCN.I(dd::kMonitor) != 0;
  const unsigned classes = moni ? dd::event_classes() : 0u;
  for (int k = 1; k <= dd::kCodes; ++k) {
    if (!sel[k] || gUnpacked.done[k] || !dd_unpack_on(k)) continue;
    auto t0 = std::chrono::steady_clock::now();
    if (moni) {
      int nwords = 0, ierr = 0;
      DDDSIZ(k, nwords, ierr);
      if (ierr == 0)
        dd::add_size(dd::kDdUnpacked, k, classes, nwords);
      else
        REPORT("DDUNPK", 5, Severity::info,
               fortran::format("DDDSIZ failed [", I(5, ierr), "] for detector ", I(2, k)));
      t0 = std::chrono::steady_clock::now();
    }
    kUnpackers[k]();
    if (moni) {
      const std::chrono::duration<double, std::milli> dt = std::chrono::steady_clock::now() - t0;
      DDCPU.R(21 + k) += static_cast<float>(dt.count());
      int nwords = 0, ierr = 0;
      DDRSIZ(k, nwords, ierr);
      if (ierr == 0)
        dd::add_size(dd::kRawUnpacked, k, classes, nwords);
      else
        REPORT("DDUNPK", 6, Severity::info,
               fortran::format("DDRSIZ failed [", I(5, ierr), "] for detector ", I(2, k)));
    }
  }
  for (int k = 1; k <= dd::kCodes; ++k)
    if (sel[k]) gUnpacked.done[k] = true;
}
