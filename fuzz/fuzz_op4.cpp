// The unpacking of the online 4-bit result carried in the raw data: a packed
// bank of arbitrary sector maps, track table and parameter words under CJRA,
// a few sectors with digits, then OPDDU4. No word may make it crash, hang,
// read outside a bank or leave a NaN in the track records.
#include <cmath>
#include <cstdint>
#include <string>

#include "framework/blocks.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  kernlib::set_abend_handler([] { __builtin_trap(); });
  RECNTL.I(rec::kLimitS) = -2;
  ZSTATE.I(zstate::NQPHAS) = -2;
}

using xtavo_test::book;

int link(int l, int j) { return l > 0 && j <= IQ(l - 3) ? LQ(l - j) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const uint8_t flags = in.u8();
  xtavo_test::new_event();
  int32_t& rev = RCLINK.I(lk::kREV);
  const int da = book(rev, 3, "DA", 24, 0);
  RCLINK.I(lk::kDA) = da;
  const int ra = book(RCLINK.I(lk::kDA), 2, "CJRA", flags & 1 ? 10 : 30, 0);
  int32_t sup = ra;
  book(sup, 3, "CJDG", 24, 4);
  // Sectors with digits: a count and the wire of each digit.
  const int nsec = in.u8() % 6;
  for (int i = 0; i < nsec; ++i) {
    const int s = 1 + in.u8() % 24;
    int32_t dg = link(link(RCLINK.I(lk::kDA), 2), 3);
    if (link(dg, s) > 0) continue;
    const int nd = in.u8() % 40;
    const int ds = book(dg, s, "CJDS", 8, 1);
    IQ(ds + 1) = flags & 2 ? static_cast<int32_t>(in.i32()) : nd;
    int32_t dsl = ds;
    const int dn = book(dsl, 3, "CJDN", 0, nd);
    for (int k = 1; k <= nd; ++k) IQ(dn + k) = in.u8();
  }
  // The packed result.
  if (IQ(ra - 3) >= 28 && !(flags & 4)) {
    int32_t rl = link(RCLINK.I(lk::kDA), 2);
    const int nl = flags & 8 ? 20 : 26;
    const int pk = book(rl, 28, "CJO4", nl, 0);
    for (int j = 1; j <= nl; ++j) {
      if (j <= 24 && (in.u8() & 3) != 0) continue;
      const int nd = in.u16() % (j == 25 ? 400 : 200);
      int32_t pl = pk;
      const int b = book(pl, j, j == 25 ? "OPTT" : (j == 26 ? "OPPP" : "OPMP"), 0, nd);
      for (int k = 1; k <= nd; ++k) {
        // Mostly small words, so the table is walked far.
        IQ(b + k) = in.u8() & 1 ? in.i32() : static_cast<int32_t>(in.u8() % 70);
      }
    }
  }
  int iret = -1;
  OPDDU4(iret);
  if (iret != 0 && iret != 1 && iret != 8) __builtin_trap();
  // Every record written holds numbers.
  const int cjpe = link(link(RCLINK.I(lk::kDA), 2), 8);
  const int cjop = link(cjpe, 25);
  const int cjt4 = link(cjop, 3);
  if (cjt4 > 0) xtavo_fuzz::require_numbers(cjt4);
  return 0;
}
