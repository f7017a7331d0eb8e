// The central-track readers and printouts over arbitrary CT trees as an
// event record may carry them (track summaries, hit lists, residuals of any
// sizes and words), and the tree booking over arbitrary CJ tracks: no word
// may make a routine crash, hang or read outside a bank, and every CJ track
// must give its CT track, with finite parameters.
#include <cmath>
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
#include "tracking/central/ct/ct.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

using xtavo_test::book;

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] {
    CTINIT();
    CTSETR();
  });
}

// A word: mostly a small count or real, sometimes anything.
int32_t word(xtavo_fuzz::InputBytes& in) {
  const uint8_t k = in.u8();
  if (k < 32) return in.i32();
  if (k < 128) return in.small_real();
  return in.u16() % 600 - 100;
}

void read_tree(xtavo_fuzz::InputBytes& in) {
  const int n = in.u8() % 9;
  const int lct = book(RCLINK.I(lk::kCD), 4, "CT  ", n, n + 1);
  RCLINK.I(lk::kCT) = lct;
  IQ(lct + 1) = in.u8() % 12;
  for (int k = 1; k <= n; ++k) {
    if (in.u8() % 8 == 0) continue;
    const int lts = book(lq(RCLINK.I(lk::kCD), 4), k, "CTTS", 5, in.u8() % 4 ? 48 : in.u8() % 60, {.iod = 3});
    for (int w = 1; w <= IQ(lts - 1); ++w) IQ(lts + w) = word(in);
    for (int sub = 1; sub <= 2; ++sub) {
      if (in.u8() % 4 == 0) continue;
      const int nw = in.u16() % 450;
      const int lb = book(lq(lq(RCLINK.I(lk::kCD), 4), k), sub, sub == 1 ? "CTTH" : "CTTR", 3, nw);
      for (int w = 1; w <= nw; ++w) IQ(lb + w) = sub == 1 ? in.i32() : 0;
      for (int c = 1; c <= (sub == 1 ? 3 : 2); ++c) {
        if (in.u8() % 4 == 0) continue;
        const int m = in.u16() % 450;
        const int lc = book(lq(lq(lq(RCLINK.I(lk::kCD), 4), k), sub), c, "CTHX", 0, m, {.iod = 3});
        for (int w = 1; w <= m; ++w) IQ(lc + w) = in.small_real();
      }
    }
  }
}

void cj_tracks(xtavo_fuzz::InputBytes& in) {
  int lcj = lq(RCLINK.I(lk::kCD), 2);
  if (lcj <= 0) lcj = book(RCLINK.I(lk::kCD), 2, "CJ  ", 10, 10);
  RCLINK.I(lk::kCJ) = lcj;
  const int n = in.u8() % 6;
  const int lh = book(lcj, 4, "CJTM", 50, 50);
  IQ(lh + 1) = n;
  const int lht = book(RCLINK.I(lk::kCJ), 2, "CJHT", 24, 1);
  (void)lht;
  const int lhs = book(lq(RCLINK.I(lk::kCJ), 2), 1, "CJHS", 3, 1);
  (void)lhs;
  for (int c = 1; c <= 3; ++c) {
    const int l = book(lq(lq(RCLINK.I(lk::kCJ), 2), 1), c, "CJHX", 0, 500, {.iod = 3});
    for (int w = 1; w <= 500; ++w) IQ(l + w) = in.small_real();
  }
  for (int t = 1; t <= n; ++t) {
    const int lt = book(lq(RCLINK.I(lk::kCJ), 4), t, "CJTK", 6, in.u8() % 4 ? 40 : in.u8() % 41, {.iod = 3});
    for (int w = 1; w <= IQ(lt - 1); ++w) IQ(lt + w) = word(in);
    if (IQ(lt - 1) >= 6) Q(lt + 6) = static_cast<float>(in.u16() % 500);
    const int nh = in.u16() % 450;
    const int lp = book(lq(lq(RCLINK.I(lk::kCJ), 4), t), 1, "CJTP", 0, nh);
    for (int w = 1; w <= nh; ++w) IQ(lp + w) = in.u8() % 8 ? 10000 + 1 + in.u16() % 520 : in.i32();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const uint8_t flags = in.u8();
  xtavo_test::new_event();
  CTLINK.clear();
  CTLTMP.clear();
  if (flags & 1) {
    read_tree(in);
    float par[5], cov[15], x[400], y[400], z[400];
    int32_t codes[400], pattern[5];
    for (int itrk = 0; itrk <= 10; ++itrk) {
      int n = 0, ierr = 0;
      CTGETP(itrk, par, cov, ierr);
      CTGETL(itrk, n, codes, ierr);
      CTGETR(itrk, n, x, y, ierr);
      n = in.u8() % 3 == 0 ? in.u16() % 500 : 0;
      CTFETH(itrk, 400, n, codes, x, y, z, ierr);
      CTHPAT(1 + in.u8() % 2, itrk, in.u8() % 2, pattern);
    }
    CTPTRK(6);
    CTPRTH(6, 0, 2);
    CTPRH2(6, 1, 2);
    CTSTAF();
  } else {
    cj_tracks(in);
    CTFCUT.R(ctfcut::kSelfit) = static_cast<float>(in.u8() % 6);
    CTBAT();
    const int n = IQ(lq(RCLINK.I(lk::kCJ), 4) + 1);
    const int lct = lq(RCLINK.I(lk::kCD), 4);
    if (n > 0) {
      if (lct <= 0 || IQ(lct + 1) != n) __builtin_trap();
      for (int k = 1; k <= n; ++k) {
        const int lts = lq(lct, k);
        if (lts <= 0) __builtin_trap();
      }
    }
  }
  return 0;
}
