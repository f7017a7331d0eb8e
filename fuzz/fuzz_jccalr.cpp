// The jet-chamber calibration over corrupt structures: a tree under DAC of
// banks whose links, lengths and words come from the input, either of the
// current layout (indexed by the calibration entry) or of the old layout
// (converted first). Then the per-hit routines that read the structure
// run on one digit. No input may crash or hang, and the
// run-constants store stays sound.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
}

bool sound() { return zebra::verify(ixcons(), "CLSU", false) == 0; }

// A bank of the run constants at link j of sup, of input-chosen shape,
// with sub-banks down to depth levels.
void tree(xtavo_fuzz::InputBytes& in, int32_t& sup, int j, int depth, int& budget) {
  if (budget <= 0 || in.done()) return;
  --budget;
  const int nl = in.u8() % 26;
  const int nd = in.u8() % 130;
  int32_t l = 0;
  MZBOOK(ixcons(), l, sup, -j, "CJXX", nl, nl, nd, 3, 0);
  const int fill = in.u8() % 3;
  for (int k = 1; k <= nd; ++k) IQ(l + k) = fill == 0 ? 0 : fill == 1 ? in.small_real() : in.i32();
  if (nd >= 5 && (in.u8() & 1)) IQ(l + 5) = in.u8() & 1 ? 300 : 299;
  if (depth <= 0) return;
  int32_t holder = l;
  // A link area word keeps the bank across bookings below it.
  static fortran::Common<64> area;
  static bool declared = false;
  if (!declared) {
    declared = true;
    MZLINK(ixstor(), "FUZZJCCA", area.I(1), area.I(1), area.I(64));
  }
  area.I(depth) = holder;
  for (int k = 1; k <= nl && budget > 0; ++k)
    if (in.u8() % 4 != 0) tree(in, area.I(depth), k, depth - 1, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  xtavo_test::new_event();
  MZWIPE(ixcons());
  RCLINK.I(lk::kRCO) = 0;
  RCLINK.I(lk::kDAC) = 0;
  MZBOOK(ixcons(), RCLINK.I(lk::kRCO), RCLINK.I(lk::kRCO), 1, "RCO", 10, 10, 10, 2, 0);
  int32_t ldac = 0;
  MZBOOK(ixcons(), ldac, RCLINK.I(lk::kRCO), -3, "DAC", 23, 23, 23, 2, 0);
  RCLINK.I(lk::kDAC) = jc::link(RCLINK.I(lk::kRCO), 3);
  for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
  jc::reset_calr();
  RCHTOP[2] = "    ";
  CRO.I(cro::kExperiment) = 5;
  const bool old = in.u8() & 1;
  int budget = 400;
  tree(in, RCLINK.I(lk::kDAC), 2, 4, budget);
  if (!sound()) __builtin_trap();
  if (old && jc::link(RCLINK.I(lk::kDAC), 2) > 0) {
    int32_t none = 0;
    JCOC2N(none, 0);
    if (!sound()) __builtin_trap();
  }
  JCCALR();
  if (!sound()) __builtin_trap();
  int ierr = 0;
  JCOLCA(ierr);
  // One hit through the coordinates with whatever the structure holds.
  CJGDDP();
  const int32_t t[1] = {static_cast<int32_t>(in.u16()) * 10}, w[1] = {1 + in.u8() % 159}, st[1] = {0};
  const int32_t list[1] = {in.u8() & 1 ? 1 : -1};
  const float z[1] = {static_cast<float>(static_cast<int8_t>(in.u8()))}, slope[1] = {0.1f};
  float tof = 0, x[1] = {0}, y[1] = {0}, zo[1] = {0};
  const int sec = 1 + in.u8() % 24;
  JCCFTI(sec, 1, t, w, st, 1, list, z, slope, 0.0f, tof, x, y, zo, ierr);
  (void)x;
  (void)y;
  if (!sound()) __builtin_trap();
  return 0;
}
