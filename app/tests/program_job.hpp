// The app tests' job: the program's services and processor table linked,
// then a job started up to the processors, once a process.
#pragma once
#include <string>

#include "app/link_processors.hpp"
#include "app/link_services.hpp"
#include "testing/job.hpp"

namespace apptest {

inline void program_job() {
  app::link_services();
  app::link_display_services();
  app::link_processors();
  static std::string print;  // the job's output, for as long as the process runs
  xtavo_test::start_job(xtavo_test::Start::Processors, &print);
}

}  // namespace apptest
