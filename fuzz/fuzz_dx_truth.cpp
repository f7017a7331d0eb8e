// The energy loss's truth of simulated events over arbitrary bytes: a
// Monte-Carlo header whose particle table (GENE, TREE) and per-sector cheat
// words (CJCE, its sector banks and their CJC2) have any counts and words,
// read for jet-chamber hit codes of any value. No word may make the reads
// crash, hang, index outside their banks or return a value that is not a
// number.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/common.hpp"
#include "fuzz/bytes.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "tracking/central/dx/dx.hpp"
#include "zebra/zebra.hpp"

namespace {

class Bytes : public xtavo_fuzz::InputBytes {
 public:
  using InputBytes::InputBytes;
  // A word: small integers, small reals, a simulated track number, anything.
  int32_t word() {
    switch (u8() & 3) {
      case 0: return static_cast<int8_t>(u8());
      case 1: return small_real();
      case 2: return u8() % 40;
      default: return i32();
    }
  }
};

std::string sink;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  kernlib::set_abend_handler([] { __builtin_trap(); });
}

int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

int book(int sup, int jb, const char* name, int nl, int nd) {
  int32_t s = sup, l = 0;
  MZBOOK(ixevent(), l, s, jb, name, nl, nl, nd, 2, 0);
  return l;
}

int32_t mc() { return lq(lq(RCLINK.I(lk::kREV), 1), 2); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  Bytes in(data, size);
  xtavo_test::new_event();
  book(RCLINK.I(lk::kREV), -1, "EX  ", 3, 3);
  book(lq(RCLINK.I(lk::kREV), 1), -2, "MC  ", 6, 20);
  // The particle table: GENE's count and words per particle as given.
  if (in.u8() & 1) {
    const int gene = book(mc(), -1, "GENE", 3, 6);
    IQ(gene + 1) = in.word();
    IQ(gene + 5) = in.u8() & 1 ? 22 : in.word();
    const int nw = in.u16() % 400;
    const int tree = book(lq(mc(), 1), -1, "TREE", 0, nw);
    for (int k = 1; k <= nw && !in.done(); ++k) IQ(tree + k) = in.word();
  }
  // The cheat words of a few sectors.
  if (in.u8() & 1) {
    const int chea = book(mc(), -4, "CHEA", 23, 23);
    const int cjch = book(chea, -2, "CJCH", 8, 8);
    book(cjch, -3, "CJCE", 24, 2);
    const int nsec = in.u8() % 4;
    for (int k = 0; k < nsec; ++k) {
      const int s = 1 + in.u8() % 24;
      const int cjce = lq(lq(lq(mc(), 4), 2), 3);
      if (lq(cjce, s) > 0) continue;
      const int sh = book(cjce, -s, "CJSH", 11, 1 + in.u8() % 10);
      IQ(sh + 1) = in.word();
      const int n = in.u8() % 60;
      const int c2 = book(lq(lq(lq(lq(mc(), 4), 2), 3), s), -2, in.u8() & 7 ? "CJC2" : "CJCP", 0, n);
      for (int j = 1; j <= n; ++j) IQ(c2 + j) = in.word();
    }
  }
  const int n = in.u8() % 50;
  std::vector<int32_t> codes(n);
  for (int j = 0; j < n; ++j)
    codes[j] = in.u8() & 1 ? 2000000 + 10000 * (in.u8() % 26) + in.u8() % 70 : in.word();
  std::vector<int32_t> map;
  std::vector<float> p(n + 1), m(n + 1), q(n + 1);
  int ierr = -5;
  DXGDCH(codes.data(), map, p.data(), m.data(), q.data(), n, ierr);
  if (ierr != 0 && ierr != 1) __builtin_trap();
  for (int j = 0; j < n; ++j)
    if (!std::isfinite(p[j]) || !std::isfinite(m[j]) || !std::isfinite(q[j]) || p[j] < 0) __builtin_trap();
  std::vector<int32_t> tr(n + 2, -7);
  DXGDT(codes.data(), tr.data(), n);
  if (tr[n + 1] < 0 || tr[n + 1] > n || tr[n] < 0) __builtin_trap();
  for (int j = 0; j < n; ++j)
    if (tr[j] < 0) __builtin_trap();
  if (n > 0) dx_sim_particle(tr[n]);
  return 0;
}
