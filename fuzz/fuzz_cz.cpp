// The Z-chamber FADC reader over arbitrary crate banks: a raw-data bank with
// any scanner-hit counts, up to twelve crate banks of any words (headers
// mostly near sound), online digits, then the event step with the pointer
// step and the pulse analysis, the status and the drop. No word may make a
// routine crash, hang, touch words outside a bank or store a NaN.
#include <cmath>
#include <cstdint>
#include <string>

#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] {
    CZINIT();
    CZFFRD.R(119) = 1;  // every crate with a scanner hit is analysed
    // A calibration: every sub-structure, crate c reading identifiers 1-48.
    int32_t l = 0;
    MZBOOK(ixcons(), l, RCLINK.I(lk::kDAC), -3, "CZCT", 5, 5, 50, 2, 0);
    IQ(l + 10) = 12, IQ(l + 11) = 2, IQ(l + 12) = 4;
    const int nl[6] = {0, 24, 24, 12, 0, 0}, nd[6] = {0, 10, 10, 0, 100, 17};
    const char* names[6] = {"", "CZCA", "CZGE", "CZMX", "CZGO", "CZCF"};
    for (int s = 1; s <= 5; ++s) MZBOOK(ixcons(), l, LQ(RCLINK.I(lk::kDAC) - 3), -s, names[s], nl[s], nl[s], nd[s], 3, 0);
    for (int c = 1; c <= 12; ++c) {
      MZBOOK(ixcons(), l, LQ(LQ(RCLINK.I(lk::kDAC) - 3) - 3), -c, "CZMX", 2, 2, 48, 2, 0);
      for (int k = 1; k <= 48; ++k) IQ(l + k) = k;
    }
    CZSETR();
  });
}

using xtavo_test::book;

// A header word: mostly a listed identifier, a bin and a length that fit.
uint32_t header(xtavo_fuzz::InputBytes& in) {
  const uint8_t kind = in.u8();
  if (kind < 16) return static_cast<uint32_t>(in.i32());
  const uint32_t id = 1 + in.u8() % 50, first = in.u16() % 1100, n = in.u8() % 40;
  return id | first << 8 | n << 20;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const uint8_t flags = in.u8();
  // The timing method and the linearisation come from the input.
  const int lzc = RCLINK.I(cz::kCzcLink);
  IQ(LQ(lzc - cz::kTime) + 2) = fortran::hollerith(flags & 1 ? "IOS " : "DOS ");
  const int lcf = LQ(LQ(RCLINK.I(lk::kDAC) - 3) - 5);
  for (int k = 1; k <= 4; ++k) IQ(lcf + k) = in.small_real();
  CZCLNK();
  cz_reset_first_calls();
  CRO.I(cro::kExperiment) = flags & 2 ? 1001 : 1 + in.u8() % 12;
  CRO.I(cro::kRun) = in.u16();
  CRO.I(cro::kEvent) = in.u16();
  CZLINT.clear();

  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 23, 23);
  const int lra = book(RCLINK.I(lk::kDA), 3, "CZRA", 4, 25);
  for (int k = 1; k <= 25; ++k) IQ(lra + k) = flags & 4 ? in.i32() : 0;
  if (flags & 8) IQ(LQ(RCLINK.I(lk::kDA) - 3) + 3) = static_cast<int32_t>(32767u << 16 | 2u);
  if (!(flags & 16)) {
    const int lfa = book(LQ(RCLINK.I(lk::kDA) - 3), 1, "CZFA", 12, 36);
    for (int k = 1; k <= 36; ++k) IQ(lfa + k) = in.u8() % 64;
    const int ncrates = in.u8() % 13;
    for (int b = 0; b < ncrates; ++b) {
      const int i = 1 + in.u8() % 12;
      const int nw = in.u16() % 3000;
      int32_t& lsup = LQ(LQ(RCLINK.I(lk::kDA) - 3) - 1);
      if (lq(lsup, i) > 0) continue;
      const int lc = book(lsup, i, "CZCR", 0, nw);
      for (int k = 1; k <= nw;) {
        const uint32_t h = header(in);
        IQ(lc + k++) = static_cast<int32_t>(h);
        for (uint32_t s = 0; s < ((h >> 20) + 1) / 2 && k <= nw; ++s) IQ(lc + k++) = in.i32() & 0x3F3F3F3F;
        if (in.done()) break;
      }
    }
  } else {
    const int nw = in.u16() % 1000;
    const int lru = book(LQ(RCLINK.I(lk::kDA) - 3), 2, "CZRU", 0, nw);
    for (int k = 1; k <= nw; ++k) IQ(lru + k) = in.i32();
  }
  if (flags & 32) {
    // Digit banks as the dense data carry them, of any sizes and words.
    const int lrt = book(LQ(RCLINK.I(lk::kDA) - 3), 3, "CZRT", 3, 1);
    (void)lrt;
    const int ng = in.u8() % 5;
    const int ldi = book(LQ(LQ(RCLINK.I(lk::kDA) - 3) - 3), 2, "XXDI", ng, 2 * ng + 1);
    IQ(ldi + 1) = in.u8() % 8;
    for (int k = 2; k <= 2 * ng + 1; ++k) IQ(ldi + k) = in.u8() % 2 ? in.i32() : in.u16() % 400;
    for (int g = 1; g <= ng; ++g) {
      const int nl = in.u8() % 30;
      book(LQ(LQ(LQ(RCLINK.I(lk::kDA) - 3) - 3) - 2), g, "XXDG", nl, 13);
      for (int k = 1; k <= nl; ++k) {
        if (in.u8() % 4 == 0) continue;
        const int nw = in.u16() % 400;
        const int ls = book(LQ(LQ(LQ(LQ(RCLINK.I(lk::kDA) - 3) - 3) - 2) - g), k, "XXXX", 0, nw);
        for (int w = 1; w <= nw; ++w) IQ(ls + w) = in.small_real();
      }
    }
    book(LQ(LQ(RCLINK.I(lk::kDA) - 3) - 3), 3, "XXGM", 0, 1 + in.u8() % 9);
  }
  CZBAT();
  // Every digit stored is a number.
  const int lud = lq(LQ(RCLINK.I(lk::kDA) - 3), 4);
  const int nclu = lud > 0 ? IQ(lud + 1) : 0;
  for (int j = 1; j <= nclu; ++j) {
    const int lua = LQ(lud - j);
    for (int m = 1; m <= IQ(lua + 1); ++m)
      for (int k = 2; k <= 5; ++k)
        if (!std::isfinite(Q(LQ(lua - k) + m))) __builtin_trap();
  }
  int istat = 0, iword = 0;
  CZSTAT(istat, iword);
  CZDROP();
  return 0;
}
