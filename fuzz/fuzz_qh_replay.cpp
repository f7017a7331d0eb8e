// The replay of a saved-settings macro from arbitrary bytes: every line typed
// into the option commands' arguments and run. No line may crash, hang or
// write outside the display's blocks.
#include <cstdint>
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_options.hpp"
#include "display/qh_store.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/display_job.hpp"
#include "fuzz/files.hpp"
#include "gfx/out.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_fuzz::display_job(sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  xtavo_test::new_dst_event(420);
  QHSTIN();
  qhflags::odat()[qho::kAutoGo] = 0;
  qhopts::replay(xtavo_fuzz::input_file("qh_replay", ".kumac", data, size));
  // A second save of whatever the lines set must be writable and readable.
  qhopts::run_line(" set/autogo off");
  qhbundles::reset_all();
  sink.clear();
  return 0;
}
