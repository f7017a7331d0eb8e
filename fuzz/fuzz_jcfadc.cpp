// The jet-chamber FADC analysis over arbitrary record banks: a holder with
// any record counts, chains of record banks per sector with records whose
// headers are mostly near sound, the steering words from the input; then
// the digitisation of the event into hit lists and digits. No word may make
// a routine crash, hang or touch words outside a bank.
#include <cstdint>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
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
  jc::register_calkcj();
  const int words[11] = {0, 2, 3, 0, 20, 0, 80, 5, 8, 0, 6};
  for (int k = 0; k < 11; ++k) JCDSTR.I(21 + k) = words[k];
  const int limits[5] = {120, 800, 150, 3000, 400};
  for (int k = 0; k < 5; ++k) JCDSTR.I(41 + k) = limits[k];
  JCDSTR.I(jcdstr::kDoubleT1) = 20000, JCDSTR.I(jcdstr::kDoubleT2) = 13332, JCDSTR.I(jcdstr::kDoubleT3) = 6666;
  JCDSTR.I(jcdstr::kNonLin) = 1;
  JCCNL();
}

using xtavo_test::book;

// A record header: mostly a wire in order, a bin and a length that fit.
uint32_t header(xtavo_fuzz::InputBytes& in, int& wire) {
  const uint8_t kind = in.u8();
  if (kind < 12) return static_cast<uint32_t>(in.i32());
  if (kind < 200) wire += in.u8() % 3;
  const uint32_t first = in.u16() % 1100, n = in.u8() % 48;
  return static_cast<uint32_t>(wire & 0xFF) | first << 8 | n << 20 | static_cast<uint32_t>(kind & 0xC0) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const uint8_t flags = in.u8();
  JCDSTR.I(jcdstr::kIdstr) = flags & 1;
  JCDSTR.I(jcdstr::kKeepEnds) = flags & 2 ? 1 : 0;
  JCSTR.I(jcstr::kPedMode) = (flags >> 2) & 3;
  JCUFLA.I(1) = flags & 16 ? 1 : 0;
  jc::reset_fadc();
  xtavo_test::new_event();
  IQ(RCLINK.I(lk::kREV) + 2) = flags & 32 ? 1001 : 5;
  IQ(RCLINK.I(lk::kREV) + 3) = 5000;
  RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 14, 40);
  book(LQ(RCLINK.I(lk::kREV) - 3), 2, "CJRA", 10, 10);
  int32_t& lra = LQ(LQ(RCLINK.I(lk::kREV) - 3) - 2);
  const int lfa = book(lra, 1, "CJFA", 24, 72);
  (void)lfa;
  const int nsec = in.u8() % 25;
  for (int k = 0; k < nsec && !in.done(); ++k) {
    const int s = 1 + in.u8() % 24;
    int32_t& lh = LQ(LQ(lra - 1) - s);
    if (lh != 0) continue;
    const int nbanks = 1 + in.u8() % 3;
    int nrec = 0, nwords = 0, wire = 1 + in.u8() % 4;
    int32_t prev = 0;
    for (int b = 0; b < nbanks; ++b) {
      const int nw = in.u16() % 1500;
      int32_t l = 0;
      if (b == 0) MZBOOK(ixevent(), l, LQ(lra - 1), -s, "CJRP", 0, 0, nw, 2, 0);
      else MZBOOK(ixevent(), l, prev, 0, "CJRP", 0, 0, nw, 2, 0);
      prev = l;
      for (int w = 1; w <= nw;) {
        const uint32_t h = header(in, wire);
        IQ(l + w++) = static_cast<int32_t>(h);
        ++nrec;
        for (uint32_t i = 0; i < (((h >> 20) & 0x3FF) + 1) / 2 && w <= nw; ++i) IQ(l + w++) = in.i32();
        if (in.done()) break;
      }
      nwords += nw;
    }
    const int fa = LQ(lra - 1);
    IQ(fa + 3 * s - 1) = in.u8() < 32 ? in.u16() : nrec;
    IQ(fa + 3 * s) = nwords;
  }
  int iflag = 0, ierr = 0;
  JCLBLD(iflag);
  if (iflag >= 4) JCFDIG(ierr);
  // The digits made stay within their banks.
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s);
    if (n < 0) __builtin_trap();
    for (int j = 3; j <= 14; ++j) {
      const int l = jc::item(s, j);
      if (l > 0 && jc::nd(l) < n) __builtin_trap();
    }
  }
  return 0;
}
