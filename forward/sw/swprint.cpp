// The luminometer's status line, end-of-job statistics and CPU-time table.
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/sw.hpp"
#include "framework/framework.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;

const char* const kStatusText[6] = {"No raw data banks available",      "Error unpacking the data",
                                    "Several half layers not read out", "Many half layers not read out",
                                    "Low voltage not turned on",        "Event has bad pedestal"};
const char* const kTriggerText[4] = {"No raw data banks available", "Thresholds bad", "Pedestals bad",
                                     "Trigger status bit not set"};
const char* const kStatText[6] = {"no raw data banks",
                                  "error occurred while processing the data",
                                  "some half-layers not read out or powered",
                                  "many half-layers not read out or powered",
                                  "bad low voltage status",
                                  "bad event pedestal"};
const char* const kTriggerStatText[4] = {"no raw data banks", "bad trigger thresholds", "bad trigger pedestal",
                                         "PB bit not set"};
const char* const kErrorText[12] = {"raw data bank is missing",
                                    "banks from both ends are missing",
                                    "FO bank is missing",
                                    "bad offset to sum data",
                                    "bad offset to trigger data",
                                    "trigger offset before sum offset",
                                    "sum offset is too large for the bank",
                                    "trigger offset is too large for the bank",
                                    "data is corrupt",
                                    "too many pads in a cluster",
                                    "too many clusters found",
                                    "event was discarded by SWUSER"};
const char* const kKind[4][2] = {{"electromagnetic shower", "electromagnetic showers"},
                                 {"track", "tracks"},
                                 {"hadronic shower", "hadronic showers"},
                                 {"unidentified blob", "unidentified blobs"}};
const char* const kMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool bit(int32_t w, int b) { return (w >> b & 1) != 0; }
// A text of a CHARACTER*n table, blank-padded to its length (so that An
// leaves it at the left). The temporary lives through the format call.
std::string padded(const std::string& s, int n) { return (s + std::string(n, ' ')).substr(0, n); }
int st(int w) { return SWSTTI.I(w); }
void line(const std::string& s) { SWTEXT(s, "V"); }
void blank() { SWTEXT(" ", "N"); }

std::string month(int m) { return m >= 1 && m <= 12 ? kMonth[m - 1] : "???"; }

// Day, month name and two-digit year of a date YYMMDD or YYYYMMDD.
std::string date(int d) {
  return fortran::format(I(2, d % 100), "-", A(3, month(d / 100 % 100)), "-", I(2, d / 10000 % 100));
}

// "First" or "Last ": run, event, data date and time, processing date and time.
void run_line(const char* label, int run, int event, int ddate, int dtime, int pdate, int ptime) {
  line(fortran::format(X(3), A(5, label), I(7, run), I(8, event), X(2), date(ddate), X(1), I(2, dtime / 10000), ":",
                       I(2, 2, dtime / 100 % 100), ":", I(2, 2, dtime % 100), X(2), date(pdate), X(1),
                       I(2, ptime / 10000), ":", I(2, 2, ptime / 100 % 100)));
}

// The frame of the end-of-job prints, with its title and a blank line.
void frame(const std::string& title) {
  SWTXOP("C", " ", 0);
  blank();
  SWTXOP("B", "sw", 2);
  SWTXOP("E", "sw", 2);
  SWTXOP("W", " ", 72);
  SWTEXT(title, "T");
  blank();
}

// One or many: the singular line for 1, the counted one otherwise.
void counted(int n, int one_indent, const std::string& one, const std::string& many) {
  if (n == 1) line(fortran::format(X(one_indent), one));
  else line(fortran::format(X(one_indent - 7), I(8, n), many));
}

// The status and bit sections of the detector or the trigger.
void status_section(const char* head, int first, int nbits, const char* const* texts) {
  // counts of status 0-3 at words first..first+3, of the bits after them
  if (SWSTTC.I(first) + SWSTTC.I(first + 1) + SWSTTC.I(first + 2) == 0) return;
  line(head);
  for (int s = 3; s >= 0; --s)
    if (SWSTTC.I(first + s) > 0) line(fortran::format(X(5), I(8, SWSTTC.I(first + s)), " events with status ", I(1, s)));
  bool any = false;
  for (int b = 1; b <= nbits; ++b) any = any || SWSTTC.I(first + 3 + b) > 0;
  if (!any) return;
  for (int b = 1; b <= nbits; ++b)
    if (SWSTTC.I(first + 3 + b) > 0) line(fortran::format(X(9), I(8, SWSTTC.I(first + 3 + b)), " : ", A(40, padded(texts[b - 1], 40))));
  blank();
}

}  // namespace

void SWPSTA() {
  int istat = 0, itstat = 0, ibits = 0, itbits = 0;
  SWSTAS(istat, itstat, ibits, itbits);
  auto out = [](const std::string& s) { print_line(s); };
  if (istat == 3) {
    out(" Detector status = 3");
  } else {
    for (int b = 1; b <= 6; ++b)
      if (bit(ibits, b)) out(fortran::format(" Detector status =", I(2, istat), ": ", A(40, padded(kStatusText[b - 1], 40))));
  }
  if (itstat == 3) {
    out(" Trigger status  = 3");
  } else {
    for (int b = 1; b <= 4; ++b)
      if (bit(itbits, b)) out(fortran::format(" Trigger status  =", I(2, itstat), ": ", A(40, padded(kTriggerText[b - 1], 40))));
  }
}

void SWPSTT() {
  frame("SW Statistics");
  line("Events:");
  line(fortran::format(X(12), "Run   Event", X(7), "Collected", X(9), "Processed"));
  run_line("First", st(9), st(10), st(5), st(6), st(1), st(2));
  run_line("Last ", st(11), st(12), st(7), st(8), st(3), st(4));
  blank();
  counted(st(43), 8, "1 event read", " events read");
  counted(st(44), 8, "1 event successfully processed", " events successfully processed");
  blank();
  counted(st(45), 12, "1 cluster found", " clusters found");
  for (int k = 1; k <= 4; ++k) {
    const int n = st(45 + k);
    if (n > 0) line(fortran::format(X(9), I(8, n), " : ", A(23, padded(kKind[k - 1][n == 1 ? 0 : 1], 23))));
  }
  blank();
  if (st(50) > 0) {
    counted(st(50), 12, "1 trigger cluster found", " trigger clusters found");
    blank();
  }
  int rejected = 0;
  for (int e = 1; e <= 30; ++e) rejected += st(50 + e);
  if (rejected > 0) {
    line("Error statistics:");
    counted(rejected, 12, "1 event rejected:", " events rejected:");
    for (int e = 1; e <= 30; ++e) {
      const int n = st(50 + e);
      if (n <= 0) continue;
      if (e <= 12) line(fortran::format(X(9), I(8, n), " : ", A(40, padded(kErrorText[e - 1], 40))));
      else line(fortran::format(X(7), I(8, n), " : with error code", I(3, e)));
    }
    blank();
  }
  status_section("Detector status:", 1, 6, kStatText);
  status_section("Trigger status:", 11, 4, kTriggerStatText);
  line("Zebra banks:");
  line(fortran::format(X(17), "SWRR   SWRL   SWCR   SWCL   SWRX   SWSR   SWSL"));
  const char* const labels[3] = {"read:", "processed:", "written:"};
  for (int r = 0; r < 3; ++r) {
    std::string s = fortran::format(X(3), A(10, labels[r]), X(1));
    for (int i = 0; i < 7; ++i) s += fortran::format(I(7, st(81 + 7 * r + i)));
    line(s);
  }
  blank();
  if ((st(4) + st(8)) % 12 == 1) {
    int vers = 0, level = 0;
    SWVERS(vers, level);
    SWTEXT(fortran::format("We hope you have enjoyed using SW", I(3, vers), "/", I(2, 2, level), ","), " ");
    SWTEXT("and wish you well wherever your analysis", " ");
    SWTEXT("takes you. We appreciate your business and", " ");
    SWTEXT("hope that you will TAVO with us again soon.", " ");
    blank();
  }
  SWTEXT("sw", "F");
}

void SWPTIM() {
  frame("SW Timing Statistics");
  const int n = st(43);
  if (n > 0) {
    line("Monitoring of CPU time:");
    for (int slot = 1; slot <= 10; ++slot) {
      const float total = swttot(slot);
      if (total <= 0.0f) continue;
      line(fortran::format(X(9), A(25, padded(SWCTIM_CHTOT[slot - 1], 25)), "   :", I(6, fortran::nint(1000.0 * total / n)), " ms"));
      bool first = true;
      for (int stage = 1; stage <= 20; ++stage) {
        const float t = swtime(stage, slot);
        if (t < 0.001f * total) continue;
        line(fortran::format(X(12), A(25, padded(SWCTIM_CHTIME[stage - 1][slot - 1], 25)), ":", I(6, fortran::nint(1000.0 * t / n)),
                             "    (", F(5, 1, 100.0 * t / total), first ? "%)" : " )"));
        first = false;
      }
      blank();
    }
  }
  SWTEXT("sw", "F");
}
