// The Monte-Carlo run table: built from a run-table file or from the built-in
// lists, and a run drawn from it for each simulated event.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/run_table.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/fstring.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {

// Gives each simulated event a run and event number drawn from a table of runs weighted by
// luminosity, while real events keep their own. QGRUEV is the entry point: it answers from the
// last result if the event number is unchanged, otherwise has QGRUTB bring the table up to date
// and then draws. QGRUTB rebuilds only for a new experiment or beam energy, taking rows from a
// file or a built-in list through accept, then forming cumulative fractions. The table lives in
// the shared block QGBART, and the draws are seeded by the event number, so the same table and
// event give the same run.
constexpr int kMax = 1000;
// Start words of five parallel arrays of kMax words each, so changing kMax moves all but the
// first. Words 1 to 4 hold the experiment, its value modulo 1000, twice the beam energy and the
// number of entries.
constexpr int kRun = 5, kFirst = 1005, kLast = 2005, kLumi = 3005, kFrac = 4005;

void default_entry() {
  QGBART.I(4) = 1;
  QGBART.I(kRun) = 1;
  QGBART.I(kFirst) = QGBART.I(kLast) = 1;
  QGBART.R(kLumi) = 1.0f;
}

// One accepted row: the next entry, or its luminosity onto the last one
// when the table is full (told under the reading routine's name and code).
void accept(int run, float lumi, float ebeam, const char* routine, int code) {
  // Compares twice the beam energies: with 91.2 in word 3, a row at 47 (94) passes and one at 48
  // (96) does not. The negated test also turns away a NaN.
  if (!(std::fabs(2.0f * ebeam - QGBART.R(3)) < 4.0f)) return;
  if (run < QGBARF.I(qgbar::kRunFirst) || run > QGBARF.I(qgbar::kRunLast)) return;
  int& n = QGBART.I(4);
  if (n < kMax) {
    ++n;
    QGBART.I(kRun + n - 1) = run;
    QGBART.I(kFirst + n - 1) = QGBART.I(kLast + n - 1) = 1;
    QGBART.R(kLumi + n - 1) = lumi;
    return;
  }
  REPORT(routine, code, Severity::warning, "Too many entries in run table!");
  // The total luminosity is kept, but the surplus run number is lost: its share is drawn as the
  // run in entry kMax.
  QGBART.R(kLumi + kMax - 1) += lumi;
}

// The values of one free-format record (blanks or commas between them),
// continued on the next lines until count values are read; false on a read
// error or the end of the file.
bool read_values(int lun, int count, std::vector<double>& v) {
  v.clear();
  std::string line;
  // Values beyond count on the last line used are ignored, so each record must start on a new
  // line; blank lines are passed over.
  while (static_cast<int>(v.size()) < count) {
    if (fortran::uread_line(lun, line) != fortran::kIoOk) return false;
    for (char& c : line)
      if (c == ',' || c == '\t' || c == '\r') c = ' ';
    const char* p = line.c_str();
    while (static_cast<int>(v.size()) < count) {
      while (*p == ' ') ++p;
      if (!*p) break;
      char* end = nullptr;
      const double x = std::strtod(p, &end);
      // A number must end at a blank or the line end, so a Fortran exponent such as 1.5D3 fails at
      // the D.
      if (end == p || (*end && *end != ' ') || !std::isfinite(x)) return false;
      v.push_back(x);
      p = end;
    }
  }
  return true;
}

void read_file() {
  QGBARC = fortran::hollerith_unpack(QGBARF.at(qgbar::kRunfName), 80);
  const std::string name(fortran::trim(QGBARC));
  REPORT("QGRUTB", 1, Severity::info, "Reading from file " + QGBARC);
  QGBART.I(4) = 0;
  const int lun = QGBARF.I(qgbar::kRunf);
  fortran::OpenSpec spec;
  spec.file = name;
  spec.status = fortran::FileStatus::Old;
  spec.action = fortran::FileAction::Read;
  if (name.empty() || fortran::uopened(lun) || fortran::uopen(lun, spec) != fortran::kIoOk) {
    REPORT("QGRUTB", 3, Severity::error, "Could not open file " + QGBARC);
  } else {
    std::vector<double> v;
    // The first record is the row count; the bound keeps the conversion to an integer in range.
    // Zero or a negative count reads no rows and ends in the default entry.
    if (!read_values(lun, 1, v) || v[0] != std::floor(v[0]) || std::fabs(v[0]) > 2e9) {
      REPORT("QGRUTB", 3, Severity::error, "Error reading file " + QGBARC);
    } else {
      const long n = static_cast<long>(v[0]);
      for (long k = 0; k < n; ++k) {
        // Columns are run, beam energy, luminosity, whereas accept takes luminosity before energy.
        // Rows accepted before a bad one stay in the table.
        if (!read_values(lun, 3, v) || std::fabs(v[0]) > 2e9 || v[2] < 0) {
          REPORT("QGRUTB", 3, Severity::error, "Error reading file " + QGBARC);
          break;
        }
        accept(static_cast<int>(v[0]), static_cast<float>(v[2]), static_cast<float>(v[1]), "QGRUTB", 2);
      }
    }
    fortran::uclose(lun);
  }
  if (QGBART.I(4) == 0) default_entry();
}

// The cumulative fractions; equal weights when no run has luminosity.
void fractions() {
  const int n = QGBART.I(4);
  double total = 0;
  for (int i = 0; i < n; ++i) total += QGBART.R(kLumi + i);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += total > 0 ? QGBART.R(kLumi + i) : 1.0;
    // Luminosities 1 and 3 give fractions 0.25 and 1; four runs without luminosity give 0.25, 0.5,
    // 0.75 and 1.
    QGBART.R(kFrac + i) = static_cast<float>(sum / (total > 0 ? total : n));
  }
  // Set exactly, against rounding: draw stays below 1, so the search in QGRUEV always finds an
  // entry.
  QGBART.R(kFrac + n - 1) = 1.0f;
}

// x modulo m, then twice x = (x a + c) modulo m; x / m.
float draw(int seed, int64_t a, int64_t c, int64_t m) {
  int64_t x = seed % m;
  // The remainder of a negative seed is negative in C++; this brings it into 0 to m-1.
  if (x < 0) x += m;
  // Seed 1 with 7141, 54773 and 259200 goes to 61914, then 246647, giving about 0.9516.
  for (int k = 0; k < 2; ++k) x = (x * a + c) % m;
  return static_cast<float>(x) / static_cast<float>(m);
}

bool gnrl_words(int& iexp, int& irun, int& ievt, float& ebea) {
  if (!zebra::bank::live(RCLINK.I(lk::kQG)) || !zebra::bank::live(zebra::bank::down(RCLINK.I(lk::kQG), 1)))
    return false;
  QGFUNS();
  int ok = 0, okr = 0;
  float r = 0;
  iexp = irun = ievt = 0;
  ebea = 0;
  QGFWRD("GNRL", 1, QGGIPA.JGIEXP, iexp, ok, QGGRPA.JGEBEA, ebea, okr);
  QGFWRD("GNRL", 1, QGGIPA.JGIRUN, irun, ok, 0, r, okr);
  QGFWRD("GNRL", 1, QGGIPA.JGIEVT, ievt, ok, 0, r, okr);
  return true;
}

}  // namespace

namespace qgrun {

void QGRUTF(std::span<const RunRow> rows) {
  QGBART.I(4) = 0;
  for (const RunRow& r : rows) accept(r.run, r.lumi, r.ebeam, "QGRUTF", 1);
  if (QGBART.I(4) == 0) default_entry();
}

}  // namespace qgrun

void QGRUTQ(int iper) {
  char text[64];
  if (iper >= 7 && iper <= 13) {
    std::snprintf(text, sizeof text, "Using run table for experiment%3d", iper);
    REPORT("QGRUTQ", 3, Severity::info, text);
    qgrun::QGRUTF(qgrun::builtin_list(iper));
    return;
  }
  std::snprintf(text, sizeof text, "No Run table for experiment%3d available!", iper);
  REPORT("QGRUTQ", 1, Severity::warning, text);
  qgrun::QGRUTF(qgrun::builtin_list(0));
  REPORT("QGRUTQ", 2, Severity::info, "Will use run number 1 throughout!");
}

void QGRUTB() {
  int iexp, irun, ievt;
  float ebea;
  if (!gnrl_words(iexp, irun, ievt, ebea)) return;
  // Only experiment and energy are compared, so a changed file unit or run range in QGBARF does
  // not by itself cause a rebuild.
  if (iexp == QGBART.I(1) && std::fabs(2.0f * ebea - QGBART.R(3)) < 0.2f) return;
  default_entry();
  QGBART.I(2) = iexp % 1000;
  QGBART.I(1) = iexp;
  // Must be set before any rows are read, since accept compares each row's energy with it.
  QGBART.R(3) = 2.0f * ebea;
  if (QGBARF.I(qgbar::kRunf) == 0) QGRUTQ(QGBART.I(2));
  else read_file();
  char text[64];
  std::snprintf(text, sizeof text, "New runtable has%4d entries.", QGBART.I(4));
  REPORT("QGRUTB", 4, Severity::info, text);
  fractions();
}

void QGRUEV(int& irun, int& ievt) {
  int iexp, grun, gevt;
  float ebea;
  if (!gnrl_words(iexp, grun, gevt, ebea)) {
    REPORT("QGRUEV", 1, Severity::error, "GNRL bank does not exist.");
    irun = ievt = 1;
    return;
  }
  if (iexp < 1000) {
    irun = grun;
    ievt = gevt;
    return;
  }
  qgrun::Last& last = qgrun::last;
  if (last.valid && last.event == gevt) {
    irun = last.run;
    ievt = last.ievt;
    return;
  }
  QGRUTB();
  const float r1 = draw(gevt, 7141, 54773, 259200);
  int lo = 1, hi = QGBART.I(4) < 1 ? 1 : QGBART.I(4);
  // Finds the first entry whose fraction exceeds r1: with 0.25 and 1, a draw of 0.25 gives entry
  // 2. A run without luminosity repeats the fraction before it and is passed over.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (QGBART.R(kFrac + mid - 1) > r1) hi = mid;
    else lo = mid + 1;
  }
  const float r2 = draw(gevt, 4561, 51349, 243000);
  const int first = QGBART.I(kFirst + lo - 1), lastev = QGBART.I(kLast + lo - 1);
  irun = QGBART.I(kRun + lo - 1);
  ievt = first + static_cast<int>(static_cast<float>(lastev - first) * r2);
  last = {true, gevt, irun, ievt};
}
