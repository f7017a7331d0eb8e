// A fresh job for tests, tools and fuzz targets: the start-up done once per
// process, an empty event with the framework's trees, the print unit
// captured, and the first-call state of the framework and the I/O forgotten.
// No GoogleTest here: the fuzz targets and the benchmarks use it too
// (job_fixture.hpp is the GoogleTest fixture on top).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "testing/banks.hpp"
#include "testing/print.hpp"
#include "io/io.hpp"

namespace xtavo_test {

// How far the start-up goes; one level a process.
enum class Start {
  Stores,     // the stores and the message facility; messages of any severity go on
  Processors, // the stores, then every processor's initialisation (QVPINI): all
              // the job's keys declared; messages of any severity go on
  Framework,  // a job as after the framework's start-up (framework::prepare_job)
  Dst,        // that, then the QG processor's initialisation (qg::prepare_job_once)
};

// The start-up of the level, once per process. With print given, unit 6 is
// captured into it before the start-up, and so are the job's print unit and
// GEANT's output unit when they are other units.
void start_job(Start level, std::string* print = nullptr);

// A fresh job: the job's whole state reset (reset_job), then the start-up of
// the level again, as start_job does it. Any level, any number of times.
void fresh_job(Start level, std::string* print = nullptr);

// A job for programs that run processors on simulated events: the framework
// level, every processor called on every event class each `every` events,
// and GEANT's general constants.
void start_reco_job(std::string* print, int every = 1);

// The event division wiped, an empty REV booked and the framework's event
// tree below it (RBKREV); returns REV.
int new_event();
// The same with the QG header of numeric identifier vers and the DST tables
// adapted to vers.
int new_dst_event(int vers);

// The I/O as before the first card (io::fresh_start), with wipe the event
// and constants divisions emptied too.
void reset_io_job(bool wipe = false);

// The same, with each division emptied or not, and the card reader kept
// (cards false: the keys every processor declared at start-up stay).
using IoReset = io::Fresh;
void reset_io_job(const IoReset& how);

// A *FILE card (type DATA, direction IN or OUT, unit, options, file name)
// handed to the card routine as FFREAD hands it over.
void file_card(const char* type, const char* dir, int unit, const char* opt, const std::string& name);

// Every event of the job's input through QVTRIG, the event division wiped
// before each read as the event loops do; after_each runs on each event
// read. Returns the number of events read.
int read_events(const std::function<void()>& after_each = {});

// The first-call state of the framework's commands, calibration and bunch
// routines and of the I/O streams, as in a fresh process (for a fixture that
// keeps its job; fresh_job forgets these and everything else).
void reset_first_calls();

// The record header of /CRO/ as before the job's first event: its 64 words
// zero, whatever a test set of them (processing version, date, trigger).
void forget_record_header();

// The message store's tallies forgotten, as in a fresh process: every
// message counts again from one towards its limit.
void forget_message_tallies();

}  // namespace xtavo_test
