// The Monte-Carlo run table: a real-data run for each simulated event,
// drawn with the runs' integrated luminosities as weights and reproducible
// from the event number.
#pragma once
#include <span>
#include <string>

#include "dst/qg.hpp"
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QGBART/: 1 the experiment of the table, 2 its period (experiment modulo
// 1000), 3 the centre-of-mass energy (real), 4 the entries N (1..1000); from
// 5, 1005, 2005, 3005 and 4005 per entry the run, first and last event,
// luminosity (real) and the cumulative luminosity fraction (real).
inline fortran::Common<5004> QGBART;
XTAVO_JOB_BLOCK(QGBART);

// The run and event of the current event: its own for real data, the
// assigned ones for a simulated event.
void QGRUEV(int& irun, int& ievt);
// Rebuilds the table when the event's experiment or energy changed.
void QGRUTB();
// The built-in table of period iper.
void QGRUTQ(int iper);

namespace qgrun {
struct RunRow {
  int run;
  float lumi, ebeam;
};
// The built-in list of a period (a one-row fallback for the others).
std::span<const RunRow> builtin_list(int period);
// The rows of a list into the table (energy within 4 GeV of the table's
// beam energy, run within the QGRUNR range).
void QGRUTF(std::span<const RunRow> rows);
// The last simulated event QGRUEV handled and what it assigned.
struct Last {
  bool valid = false;
  int event = 0, run = 0, ievt = 0;
};
inline Last last;
}  // namespace qgrun
