// The app tests' job: the program's services and processor table linked,
// then a job started up to the processors, once a process.
#pragma once
#include <string>

#include "app/link_processors.hpp"
#include "app/link_services.hpp"
#include "framework/blocks.hpp"
#include "testing/job.hpp"

namespace apptest {

// The version groups of /CRVER/ as the start-up entered them.
inline decltype(CRVER)& started_version_groups() {
  static decltype(CRVER) groups;
  return groups;
}

inline void program_job() {
  app::link_services();
  app::link_display_services();
  app::link_processors();
  static std::string print;  // the job's output, for as long as the process runs
  static bool started = false;
  xtavo_test::start_job(xtavo_test::Start::Processors, &print);
  if (!started) started = true, started_version_groups() = CRVER;
}

// Starting the streams afresh (samples::open_streams, write_sample) clears
// the version groups; a test that does keeps one of these, which puts the
// start-up's groups back when the test ends.
struct KeepVersionGroups {
  KeepVersionGroups() = default;
  KeepVersionGroups(const KeepVersionGroups&) = delete;
  KeepVersionGroups& operator=(const KeepVersionGroups&) = delete;
  ~KeepVersionGroups() { CRVER = started_version_groups(); }
};

}  // namespace apptest
