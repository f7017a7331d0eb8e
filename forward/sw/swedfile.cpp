// The luminometer's event display file: opened at run set-up or by the first
// SWEVDISP command, one 32-bit integer a record (framed by its byte count),
// a file header, a run record per run, per event a header and one packed
// word per pad above the threshold; closed at the end of the job.
#include <cmath>
#include <cstdint>
#include <span>

#include "calib/tr/tr.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/job_state.hpp"

namespace {

// Starting at -1 makes the first event of a job differ from the last run written, so a run record
// goes out ahead of it.
int g_run = -1;      // the run last written
int g_in_run = 0;    // events asked for in that run

int unit() { return SWEDPM.I(1); }

// The luminometer signals of bits 0-8 of the trigger word.
constexpr int kSignals[9] = {121, 122, 123, 124, 125, 127, 128, 129, 130};

}  // namespace

// Splits the value by shifts, lowest byte first, so the file reads the same whatever the byte
// order of the host: 0x01020304 goes out as 04 03 02 01.
void SWEDW4(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  fortran::uwrite_record(unit(), std::span<const uint8_t>(b, 4));
}

void SWEDFH() {
  // The leading word tells the kinds of header apart: 1 for the file, 2 for a run, 3 for an event.
  for (int v : {1, 2, 2, 2}) SWEDW4(v);
}

void SWEDRH(int date, int time, int run, int flag) {
  for (int v : {2, date, time, run, flag}) SWEDW4(v);
}

// Also stores the announced hit count and clears the count of hits written. SWEDHT raises the
// latter and SWEDEF compares the two, so the three must be called in this order for an event.
void SWEDEH(int event, int date, int time, int trigger, int n) {
  for (int v : {3, event, date, time, trigger, n}) SWEDW4(v);
  SWEDPM.I(2) = n;
  SWEDPM.I(3) = 0;
}

// Writes one pad as a packed word. A number out of range is reported and the hit is neither
// written nor counted, so SWEDEF will then find fewer hits than the header announced.
void SWEDHT(int iend, int itower, int layer0, int irow, int value) {
  auto bad = [](int code, const char* what, int v) {
    REPORT("SWEDHT", code, Severity::error, fortran::format("Bad ", what, " number (", fortran::I(12, v), ")"));
  };
  if (iend != 1 && iend != 2) return bad(1, "end", iend);
  if (itower < 1 || itower > 32) return bad(2, "tower", itower);
  if (layer0 < 0 || layer0 > 18) return bad(3, "layer", layer0);
  if (irow < 1 || irow > 32) return bad(4, "row", irow);
  // Bit 31 holds the end, 26-30 the tower, 21-25 the layer, 16-20 the row and 0-15 the value. End
  // 2, tower 3, layer 4, row 5 with value 100 gives 0x88840064. A value above 65535 keeps its low
  // 16 bits.
  const uint32_t w = static_cast<uint32_t>(iend - 1) << 31 | static_cast<uint32_t>(itower - 1) << 26 |
                     static_cast<uint32_t>(layer0) << 21 | static_cast<uint32_t>(irow - 1) << 16 |
                     (static_cast<uint32_t>(value) & 0xFFFFu);
  SWEDW4(static_cast<int32_t>(w));
  SWEDPM.I(3) += 1;
}

void SWEDEF() {
  if (SWEDPM.I(3) != SWEDPM.I(2))
    REPORT("SWEDEF", 1, Severity::error,
           fortran::format("Hits written (", fortran::I(9, SWEDPM.I(3)), ") doesn't match header (",
                           fortran::I(9, SWEDPM.I(2)), ")"));
  else
    REPORT("SWEDEF", 2, Severity::info,
           fortran::format("Wrote", fortran::I(5, SWEDPM.I(3)), " hits to the event display file"));
}

void SWEDWR() {
  if (unit() == 0) {
    REPORT("SWEDWR", 1, Severity::error, "Event display file is not open");
    return;
  }
  const int date = SWSTTI.I(7), time = SWSTTI.I(8), run = SWSTTI.I(11), event = SWSTTI.I(12);
  // A change of run writes a run record and restarts the count at 1; going back to an earlier run
  // counts as a change too. From the 33rd request in a run on, events are reported and skipped.
  if (run != g_run) {
    g_run = run, g_in_run = 1;
    SWEDRH(date, time, run, 1);
  } else if (++g_in_run > 32) {
    REPORT("SWEDWR", 2, Severity::error, "Can't write more than 32 events per run");
    return;
  }
  // With a threshold of at least 1, a pad that passes rounds to 1 or more, so no hit is written
  // with the value 0. The raised threshold is stored and holds for later events.
  if (SWEDPM.R(5) < 1.0f) SWEDPM.R(5) = 1.0f;
  const float thr = SWEDPM.R(5);
  auto has_data = [](int t, int e) { return SWFLAG.I(swf::tower(t, e)) != 0; };
  // The header carries the hit count and comes before the hits, so the pads are scanned twice.
  // Both scans must use the same cuts, or SWEDEF reports a mismatch.
  int n = 0;
  for (int e = 1; e <= 2; ++e)
    for (int t = 1; t <= 32; ++t) {
      if (!has_data(t, e)) continue;
      for (int j = 1; j <= 19; ++j)
        for (int r = 1; r <= 32; ++r)
          if (sww::PCOR(r, j, t, e) > thr) ++n;
    }
  int trigger = 0;
  // Signal number k of the table sets bit k: 125, at place 4, adds 16 to the word.
  for (int k = 0; k < 9; ++k)
    if (TRBTST(CRO.at(cro::header(hword::kTrwd)), TRMAPS.I(120 + kSignals[k])) == 1) trigger |= 1 << k;
  SWEDEH(event, date, time, trigger, n);
  for (int e = 1; e <= 2; ++e)
    for (int t = 1; t <= 32; ++t) {
      if (!has_data(t, e)) continue;
      for (int j = 1; j <= 19; ++j)
        for (int r = 1; r <= 32; ++r) {
          const float p = sww::PCOR(r, j, t, e);
          if (p > thr) SWEDHT(e, t, j - 1, r, static_cast<int>(p + 0.5f));
        }
    }
  SWEDEF();
  SWEDPM.I(4) += 1;
}

void SWEDIN(int iunit, float thresh) {
  // The unit is stored before the open because SWEDFH writes through unit(). If the open fails it
  // goes back to 0, which SWEDWR takes as no file.
  SWEDPM.I(1) = iunit;
  SWEDPM.R(5) = thresh;
  REPORT("SWEDIN", 1, Severity::info, "Opening the event display file");
  const int st = fortran::uopen(iunit, {.file = "", .status = fortran::FileStatus::New, .form = fortran::FileForm::Unformatted});
  if (st == fortran::kIoOk) {
    SWEDFH();
  } else {
    // The file is left as it was (an existing one is never overwritten).
    REPORT("SWEDIN", 2, Severity::error,
           fortran::format("Cannot open the event display file on unit", fortran::I(3, iunit),
                           " (a file of that name may exist already)"));
    SWEDPM.I(1) = 0;
    SWEDPM.I(4) = 0;
  }
}

void SWEDFI() {
  REPORT("SWEDFI", 1, Severity::info,
         fortran::format("Closing the event display file--", fortran::I(3, SWEDPM.I(4)), " events written"));
  if (unit() != 0) fortran::uclose(unit());
}

namespace sw {
void reset_display_file() {
  // SWEDFI closes the file but leaves the unit number in place, hence the check that it is still
  // open. The close has to come before the clear, which wipes the unit.
  if (unit() != 0 && fortran::uopened(unit())) fortran::uclose(unit());
  SWEDPM.clear();
  g_run = -1, g_in_run = 0;
}
XTAVO_JOB_RESET(reset_display_file, kProcessor)
}  // namespace sw
