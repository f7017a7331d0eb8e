// The jet chamber's digit expansion over arbitrary sector banks: packed
// sector banks (format A), digit streams under a sector bank (format B),
// already expanded sectors with arbitrary wire indexes, packed Monte-Carlo
// sector banks and packed hit banks, all of bytes from the input. JCPACK
// "U" twice, then "P" and "U" again: no input may crash or hang, the event
// store stays sound, and every expanded wire index stays inside its banks.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/banks.hpp"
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

bool sound() { return zebra::verify(ixevent(), "CLSU", false) == 0; }

using xtavo_test::book_words;

std::vector<int32_t> words(xtavo_fuzz::InputBytes& in, int n) {
  std::vector<int32_t> w;
  for (int i = 0; i < n; ++i) w.push_back(in.i32());
  return w;
}

// A header word of the packed sector banks, often a plausible one.
int32_t header(xtavo_fuzz::InputBytes& in) {
  const int kind = in.u8() % 4;
  if (kind == 0) return in.i32();
  const int version = kind == 1 ? 301 : 201;
  return version | (in.u8() % 5) << 16 | (in.u8() % 8) << 24;
}

// Every expanded sector's index points inside its digit banks.
bool indexes_inside() {
  const int dg = jc::cjdg();
  for (int s = 1; s <= 24 && s <= jc::nl(dg); ++s) {
    const int l = jc::link(dg, s);
    if (!jc::named(l, "CJDS")) continue;
    const int lw = jc::link(l, 1), lc = jc::link(l, 2);
    if (!jc::named(lw, "CJDW") || lc <= 0) continue;
    const int n = jc::word(l, 1);
    for (int w = 1; w <= 160 && w <= jc::nd(lw) && w <= jc::nd(lc); ++w) {
      if (IQ(lc + w) == 0) continue;
      if (IQ(lw + w) < 0 || IQ(lw + w) + IQ(lc + w) > n) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const int rev = xtavo_test::new_event();
  const bool mc = in.u8() & 1;
  IQ(rev + 2) = mc ? 1500 : 5;
  CRO.I(cro::kExperiment) = IQ(rev + 2);
  CJDPAR.I(53) = 24;
  int32_t lrev = rev, lda = 0;
  MZBOOK(ixevent(), lda, lrev, -3, "DA", 24, 24, 40, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  const int ra = book_words("CJRA", RCLINK.I(lk::kDA), 2, std::vector<int32_t>(10, 0), 10);
  const int dg = book_words("CJDG", ra, 3, std::vector<int32_t>(4, 0), 24);
  (void)dg;
  for (int s = 1; s <= 24 && !in.done(); ++s) {
    const int kind = in.u8() % 4;
    const int n = in.u8() % 40;
    const int cjdg = jc::cjdg();
    if (kind == 1) {
      std::vector<int32_t> w = words(in, n);
      if (!w.empty()) w[0] = header(in);
      book_words("CJDP", cjdg, s, w);
    } else if (kind == 2) {
      const int l = book_words("CJDS", cjdg, s, {static_cast<int32_t>(in.u16()) - 100}, 13);
      book_words("CJDP", l, 1, words(in, n));
    } else if (kind == 3) {
      const int l = book_words("CJDS", cjdg, s, {n}, 13);
      for (int j = 1; j <= 7; ++j)
        book_words(j <= 2 ? "CJDX" : "CJDY", jc::link(jc::cjdg(), s), j, words(in, j <= 2 ? 160 : n));
      IQ(jc::link(jc::link(jc::cjdg(), s), 1) - 4) = fortran::hollerith("CJDW");
      (void)l;
    }
  }
  if (mc && !in.done()) {
    // The Monte-Carlo sector banks and the hit banks, packed.
    const int ex = book_words("EX", rev, 1, {0}, 2);
    const int sim = book_words("MC", ex, 2, {0, 0, 0, 0, 0, 0, static_cast<int32_t>(in.u8() + 100)}, 4);
    const int chea = book_words("CHEA", sim, 4, {0}, 2);
    const int cjch = book_words("CJCH", chea, 2, {0}, 3);
    const int cjce = book_words("CJCE", cjch, 3, {0}, 24);
    const int s = 1 + in.u8() % 24;
    const int sh = book_words("CJSH", cjce, s, {static_cast<int32_t>(in.u16()) - 10}, 3);
    book_words("CJCP", sh, 2, words(in, in.u8() % 16));
    int32_t lcd = jc::link(rev, 4);
    if (lcd <= 0) lcd = book_words("CD", rev, 4, std::vector<int32_t>(11, 0), 9);
    const int cj = book_words("CJ", lcd, 2, {0}, 4);
    const int ht = book_words("CJHT", cj, 2, {0}, 24);
    const int hs = book_words("CJHS", ht, 1 + in.u8() % 24, {static_cast<int32_t>(in.u16()) - 10}, 3);
    book_words("CJHP", hs, 1, words(in, in.u8() % 16));
  }
  JCPACK("U");
  if (!sound() || !indexes_inside()) __builtin_trap();
  JCPACK("U");
  if (!sound() || !indexes_inside()) __builtin_trap();
  JCPACK("P");
  if (!sound()) __builtin_trap();
  JCPACK("U");
  if (!sound() || !indexes_inside()) __builtin_trap();
  return 0;
}
