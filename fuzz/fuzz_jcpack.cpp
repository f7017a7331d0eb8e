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

bool sound() { return zebra::verify(QVBANK.I(1), "CLSU", false) == 0; }

int book(int sup, int j, const char* name, int nl, const std::vector<int32_t>& w) {
  int32_t lsup = sup, l = 0;
  MZBOOK(QVBANK.I(1), l, lsup, -j, name, nl, nl, static_cast<int>(w.size()), 2, 0);
  for (size_t i = 0; i < w.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = w[i];
  return l;
}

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
  CRO.I(9) = IQ(rev + 2);
  CJDPAR.I(53) = 24;
  int32_t lrev = rev, lda = 0;
  MZBOOK(QVBANK.I(1), lda, lrev, -3, "DA", 24, 24, 40, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  const int ra = book(RCLINK.I(lk::kDA), 2, "CJRA", 10, std::vector<int32_t>(10, 0));
  const int dg = book(ra, 3, "CJDG", 24, std::vector<int32_t>(4, 0));
  (void)dg;
  for (int s = 1; s <= 24 && !in.done(); ++s) {
    const int kind = in.u8() % 4;
    const int n = in.u8() % 40;
    const int cjdg = jc::cjdg();
    if (kind == 1) {
      std::vector<int32_t> w = words(in, n);
      if (!w.empty()) w[0] = header(in);
      book(cjdg, s, "CJDP", 0, w);
    } else if (kind == 2) {
      const int l = book(cjdg, s, "CJDS", 13, {static_cast<int32_t>(in.u16()) - 100});
      book(l, 1, "CJDP", 0, words(in, n));
    } else if (kind == 3) {
      const int l = book(cjdg, s, "CJDS", 13, {n});
      for (int j = 1; j <= 7; ++j) book(jc::link(jc::cjdg(), s), j, j <= 2 ? "CJDX" : "CJDY", 0, words(in, j <= 2 ? 160 : n));
      IQ(jc::link(jc::link(jc::cjdg(), s), 1) - 4) = fortran::hollerith("CJDW");
      (void)l;
    }
  }
  if (mc && !in.done()) {
    // The Monte-Carlo sector banks and the hit banks, packed.
    const int ex = book(rev, 1, "EX", 2, {0});
    const int sim = book(ex, 2, "MC", 4, {0, 0, 0, 0, 0, 0, static_cast<int32_t>(in.u8() + 100)});
    const int chea = book(sim, 4, "CHEA", 2, {0});
    const int cjch = book(chea, 2, "CJCH", 3, {0});
    const int cjce = book(cjch, 3, "CJCE", 24, {0});
    const int s = 1 + in.u8() % 24;
    const int sh = book(cjce, s, "CJSH", 3, {static_cast<int32_t>(in.u16()) - 10});
    book(sh, 2, "CJCP", 0, words(in, in.u8() % 16));
    int32_t lcd = jc::link(rev, 4);
    if (lcd <= 0) lcd = book(rev, 4, "CD", 9, std::vector<int32_t>(11, 0));
    const int cj = book(lcd, 2, "CJ", 4, {0});
    const int ht = book(cj, 2, "CJHT", 24, {0});
    const int hs = book(ht, 1 + in.u8() % 24, "CJHS", 3, {static_cast<int32_t>(in.u16()) - 10});
    book(hs, 1, "CJHP", 0, words(in, in.u8() % 16));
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
