// The barrel lead-glass processor over arbitrary raw banks: any length,
// header length, pair count, addresses and packed words (signs included),
// dead and spinning blocks, thresholds and limits from the input, through
// the calibration and both clustering stages, then the status. No word may
// make a routine crash, hang, touch words outside a bank or store a NaN.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calorimetry/em/eb/eb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;
fortran::Common<7> gDefaults;

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] {
    EBINIT();
    gDefaults = EBXPRM;
    RCHTOP[6] = "    ";
  });
}

// A block address: mostly one of the barrel, near a few hot spots so that
// clusters form; sometimes anything.
int32_t address(xtavo_fuzz::InputBytes& in) {
  const uint8_t kind = in.u8();
  if (kind < 12) return in.i32();
  const int spot = 1 + 59 * (kind % 4 == 0 ? 159 : kind % 7) + 20;
  return spot + static_cast<int8_t>(in.u8()) % 70;
}

// A record below EBCT: header length, count, entries of `per` words.
void record(xtavo_fuzz::InputBytes& in, int link, const char* name, int per) {
  const int lct = zebra::bank::down(RCLINK.I(lk::kDAC), 6);
  if (int32_t old = zebra::bank::down(lct, link)) MZDROP(ixstor(), old, " ");
  const int n = in.u8() % 12;
  std::vector<int32_t> w(21, 0);
  w[0] = in.u8() % 16 == 0 ? in.u8() % 40 : 20;
  w[20] = in.u8() % 8 == 0 ? in.i32() : n;
  for (int k = 0; k < n; ++k) {
    w.push_back(address(in));
    for (int j = 1; j < per; ++j) w.push_back(in.u8() % 4 == 0 ? in.i32() : in.u8());
  }
  xtavo_test::book_words(name, lct, link, w, 0, {.div = ixcons()});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const uint8_t flags = in.u8();
  EBXPRM = gDefaults;
  EBXPRM.I(ebprm::kCalFlag) = flags & 1 ? 2 : 0;
  if (flags & 2) EBXPRM.R(ebprm::kThreshold) = in.small_real();
  if (flags & 4) EBXPRM.I(ebprm::kMaxHits) = in.u16() % 300;
  if (flags & 8) EBXPRM.I(ebprm::kMaxCoarse) = in.u8() % 20, EBXPRM.I(ebprm::kMaxFine) = in.u8() % 30;
  CRO.I(cro::kExperiment) = flags & 16 ? 1500 : 1 + in.u8() % 12;
  CRO.I(cro::kRun) = in.u16();
  QVBUN.I(qvbun::kBunchMode) = flags & 32 ? 1 : 0;
  QVBUN.R(qvbun::kBunchTime) = in.small_real() * 10.0f;

  if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 6)) MZDROP(ixstor(), l, " ");
  EBCALR();
  if (flags & 64) {
    record(in, 4, "EBDC", 1);
    record(in, 5, "EBIC", 3);
  }
  EBCALR();

  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 10, 0);
  // The raw bank: its words as they come, pairs mostly near sound.
  const int nw = in.u16() % 4000;
  const int lra = xtavo_test::book(RCLINK.I(lk::kDA), 6, "EBRA", 0, nw);
  int k = 1;
  if (nw >= 1) IQ(lra + k++) = in.u8() % 16 == 0 ? in.i32() : 3;
  if (nw >= 2) IQ(lra + k++) = in.u8() % 8 == 0 ? in.i32() : 0;
  if (nw >= 3) IQ(lra + k++) = in.u8() % 8 == 0 ? in.i32() : 0;
  if (nw >= 4) IQ(lra + k++) = in.u8() % 8 == 0 ? in.i32() : nw - 4;
  while (k <= nw && !in.done()) {
    IQ(lra + k++) = address(in);
    if (k > nw) break;
    const uint8_t kind = in.u8();
    IQ(lra + k++) = kind < 20 ? in.i32() : (in.u16() % 4200) * 65536 + in.u16() % 4200;
  }
  if (flags & 128) {
    // An EBNG of the data besides.
    const int leb = xtavo_test::book(RCLINK.I(lk::kEC), 3, "EB  ", 4, 4);
    const int n = in.u8();
    const int lng = xtavo_test::book(leb, 2, "EBNG", 0, 2 * n + 1);
    IQ(lng + 1) = in.u8() % 8 == 0 ? in.i32() : n;
    for (int j = 0; j < n; ++j) IQ(lng + 2 + 2 * j) = address(in), IQ(lng + 3 + 2 * j) = in.u16() - 100;
  }
  zebra::recovery_point(EBBAT);

  // Every cluster word a number, every block list inside its bank.
  const int leb = RCLINK.I(lk::kEB);
  for (int h = 3; h <= 4; ++h)
    for (int l : zebra::bank::chain(zebra::bank::down(zebra::bank::down(leb, h), 1))) {
      xtavo_fuzz::require_finite(l, 5, 19);
      const int bl = zebra::bank::down(l, 2);
      if (zebra::bank::nd(bl) != 2 * (IQ(l + 2) + IQ(l + 4))) __builtin_trap();
    }
  int s1 = 0, s2 = 0;
  EBSTAT(s1, s2);
  return 0;
}
