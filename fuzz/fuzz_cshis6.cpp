// The DST track-parameter histograms over a QGCS bank of arbitrary words:
// track counts and words per track of any value against the bank's length,
// hit words, fit flags, helix words and vertex of any pattern. No word may
// make the set read outside the bank, crash, hang or put a NaN into a
// histogram.
#include <cmath>
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "hbook/hbook.hpp"
#include "testing/job.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;


void no_nan() {
  std::string saved;
  HCDIR(saved, "R");
  for (const char* dir : {"CS/CSHIS6", "CS/CSHIS6/SIX", "CS/CSHIS6/SIZ"}) {
    if (!hbook::has_directory(dir)) continue;
    hbook::enter_directory(dir);
    for (const hbook::Hist* h : hbook::objects()) {
      if (!std::isfinite(h->sw) || !std::isfinite(h->swx) || !std::isfinite(h->swx2)) __builtin_trap();
      for (float c : h->cont)
        if (!std::isfinite(c)) __builtin_trap();
    }
  }
  HCDIR(saved, " ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    framework::set_geant_constants();
    QGDATA();
  });
  xtavo_fuzz::InputBytes in(data, size);
  xtavo_test::new_event();
  xtavo_test::SiEvent ev;
  ev.book(0);
  if (in.u8() & 7) {
    const int nd = in.u8() % 160;
    const int q = xtavo_test::SiEvent::bank(RCLINK.I(lk::kCS), 1, "QGCS", 0, nd);
    // Counts near the layout or of any value; the rest as reals, hit words or
    // any pattern.
    const bool near = in.u8() & 1;
    for (int k = 1; k <= nd; ++k) {
      const uint8_t kind = in.u8();
      int32_t w = 0;
      if (k <= 3 && near) w = k == 1 ? in.u8() % 8 : k == 2 ? 3 + in.u8() % 3 : 23 + in.u8() % 3;
      else if (kind < 96) w = in.small_real();
      else if (kind < 160) w = in.u8() % 8 * 100000 + in.u8() % 26 * 1000 + in.u8() % 4 * 100 + in.u8() % 8;
      else if (kind < 200) w = in.u8() % 64;
      else w = in.i32();
      IQ(q + k) = w;
    }
  }
  CSHIS6();
  HCDIR("//PAWC", " ");
  no_nan();
  return 0;
}
