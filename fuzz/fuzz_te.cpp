// The tile end cap on arbitrary raw trees: a TERA with any hit header, TDC
// and ADC banks and lists of any length and content (counts above, below
// or beyond the lists), in any experiment, goes through TEBAT and TESTAT.
// Every TECL bank made belongs to the header, the header counts them, and
// the histogram directory is the one before.
#include <cstdint>
#include <string>

#include "calorimetry/em/te/te.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "hbook/hbook.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

using zebra::bank::down;
using zebra::bank::live;

void set_up() {
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  TEINIT();
  TESETR();
}

// An address word: mostly a plausible channel, sometimes anything.
int32_t address(xtavo_fuzz::BankBytes& in) {
  const uint8_t c = in.u8();
  if (c < 200) return te_address(1 + c % 7, in.u8() % 30, in.u8() % 40);
  return in.word();
}

void list(xtavo_fuzz::BankBytes& in, int sup, int j, const char* name, int n, bool addresses) {
  const int l = xtavo_test::book(sup, j, name, 0, n);
  for (int i = 1; i <= n; ++i) IQ(l + i) = addresses ? address(in) : (in.u8() < 128 ? in.u8() : in.word());
}

void tera(xtavo_fuzz::BankBytes& in) {
  int da = down(RCLINK.I(lk::kREV), 3);
  if (!live(da)) da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 30, 1);
  const uint8_t have = in.u8();
  if (!(have & 1)) return;
  const int t = xtavo_test::book(da, 23, "TERA", 5, 2);
  if (!(have & 2)) return;
  const int h = xtavo_test::book(t, 1, "TERD", 3 + in.u8() % 8, in.u8() % 4);
  const int nt = in.u8() < 230 ? in.u8() % 40 : in.u16() % 400, na = in.u8() < 230 ? in.u8() % 40 : in.u16() % 400;
  if (zebra::bank::nd(h) >= 1) IQ(h + 1) = in.u8() < 200 ? nt : in.word();
  if (zebra::bank::nd(h) >= 2) IQ(h + 2) = in.u8() < 200 ? na : in.word();
  if (have & 4) {
    const int tb = xtavo_test::book(h, 1, "TET ", 3 + in.u8() % 3, 0);
    for (int j = 3; j >= 1; --j)
      if (in.u8() < 240 && j <= zebra::bank::ns(tb)) list(in, tb, j, j == 1 ? "TETA" : j == 2 ? "TET0" : "TETW",
                                                         in.u8() < 220 ? nt : in.u8() % 50, j == 1);
  }
  if ((have & 8) && zebra::bank::ns(h) >= 2) {
    const int ab = xtavo_test::book(h, 2, "TEA ", 2 + in.u8() % 3, 0);
    for (int j = 2; j >= 1; --j)
      if (in.u8() < 240) list(in, ab, j, j == 1 ? "TEAA" : "TEAQ", in.u8() < 220 ? na : in.u8() % 50, j == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  xtavo_fuzz::BankBytes in(data, size);
  xtavo_test::new_event();
  tera(in);
  const int exp[8] = {7, 8, 10, 11, 12, 13, 1005, 1011};
  CRO.I(cro::kExperiment) = exp[in.u8() % 8];
  CRO.I(cro::kRun) = 12900 + in.u8() % 40;
  HCDIR("//PAWC", " ");
  std::string before, after;
  HCDIR(before, "R");
  TEBAT();
  HCDIR(after, "R");
  if (after != before) __builtin_trap();
  int a = -1, b = -1;
  TESTAT(a, b);
  if (a < 0 || a > 3 || b < 0 || b > 3) __builtin_trap();
  if (const int hdr = down(RCLINK.I(lk::kEC), 7); live(hdr)) {
    if (IQ(hdr + 2) != IQ(hdr - 3)) __builtin_trap();
    for (int k = 1; k <= IQ(hdr - 3); ++k) {
      const int c = down(hdr, k);
      if (!live(c) || zebra::bank::nd(c) != 7) __builtin_trap();
      if (IQ(c + 7) < 1 || IQ(c + 7) > kTeMaxValues) __builtin_trap();
    }
  }
  sink.clear();
  return 0;
}
