// xtavo: the interactive reconstruction and display program. The main
// program sets the framework's services and processor table, fixes the
// sizes of the three stores and hands control to the framework, which comes
// back only through the job end.
#include <csignal>

#include "framework/framework.hpp"
#include "app/link_processors.hpp"
#include "app/link_services.hpp"

int main() {
  // A file-size limit makes a write fail, which the output streams report,
  // instead of killing the job with its outputs cut.
  std::signal(SIGXFSZ, SIG_IGN);
  framework::reset_job();
  app::link_services();
  app::link_display_services();
  app::link_processors();
  framework::set_store_sizes();
  RCNTLI();
  return 0;
}
