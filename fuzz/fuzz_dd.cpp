// The dense-data reader over arbitrary DD banks: up to three banks under the
// event (any counts, versions and words), some raw banks already there, then
// DDGET and the unpackers of all 21 codes, and the packers over whatever was
// rebuilt. No word may make a routine crash, hang or touch words outside
// the buffer or a bank.
#include <cstdint>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "kernlib/kernlib.hpp"
#include "raw/dd.hpp"
#include "raw/raw.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;
int event_number = 0;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
}

// A bank at link -jb of lsup with nd words from the input.
int book(xtavo_fuzz::InputBytes& in, int32_t& lsup, int jb, const char* id, int nl, int nd) {
  int32_t l = 0;
  MZBOOK(QVBANK.I(1), l, lsup, jb, id, nl, nl, nd, 1, 0);
  l = LQ(lsup + jb);
  for (int k = 1; k <= nd; ++k) IQ(l + k) = in.i32();
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const uint8_t flags = in.u8();
  xtavo_test::new_event();
  const int lrev = RCLINK.I(lk::kREV);
  IQ(lrev + 2) = flags & 1 ? 1000 : 3;
  IQ(lrev + 3) = flags & 2 ? 1974 : 5000;
  CRO.I(18) = 5000;
  CRO.I(19) = ++event_number;
  dd::reset_drivers();
  for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(dd::kPackSw + k) = DDCONS.I(dd::kUnpackSw + k) = 1;
  DDPARM.I(1) = flags & 4 ? 1 : 0;
  DDMCN.I(1) = flags & 8 ? 3 : 0;

  // Raw banks already under DA, with links of their own.
  if (flags & 16) {
    const int nl = 1 + in.u8() % 23;
    int32_t& rev = RCLINK.I(lk::kREV);
    book(in, rev, -3, "DA", nl, 0);
    RCLINK.I(lk::kDA) = LQ(rev - 3);
    const int n = in.u8() % 4;
    for (int i = 0; i < n; ++i) {
      const int j = 1 + in.u8() % nl;
      book(in, RCLINK.I(lk::kDA), -j, "RAWX", in.u8() % 8, in.u8() % 40);
    }
  }

  // The DD banks, the last booked at the head of the chain.
  const int nbanks = in.u8() % 4;
  for (int b = 0; b < nbanks; ++b) {
    const int nd = in.u16() % 6000;
    const uint8_t head = in.u8();
    int32_t& rev = RCLINK.I(lk::kREV);
    const int l = book(in, rev, -9, b == 0 ? "DDLU" : (b == 1 ? "DDCD" : "DDOU"), 1, nd);
    // Mostly a sound first word (count and version), so the blocks are read.
    if (nd >= 1 && head < 200) IQ(l + 1) = static_cast<int32_t>(static_cast<uint32_t>(nd) | (head % 5u) << 26);
  }

  DDGET();
  const int32_t all[] = {0}, fd = 14;
  DDUNPK(all, 1);
  DDUNPK(&fd, 1);
  if (flags & 32) {
    const int32_t again[] = {-4, -5, -7, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20, -21};
    DDUNPK(again, 16);
  }
  // What was rebuilt goes through the packers and out again.
  if (flags & 64) {
    for (int level = 4; level <= 9; ++level) DDRBAT(level);
    DDGET();
  }
  return 0;
}
