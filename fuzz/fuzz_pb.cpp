// The presampler's raw bank over arbitrary words, as packed two-byte words
// or one value a word: N2 and the order of the halves, address words and
// counts mostly near sound, strip and wire values, fill words and the
// high-voltage words; then the event (unpacking, decoding, clusters), the
// status and the drop, and the printouts of the raw data and the clusters.
// No word may make a routine crash, hang, read outside a bank or store a
// NaN in a cluster.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calorimetry/em/pb/pb.hpp"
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

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] {
    PBCARD.I(pbcard::kAnalysis) = 3;
    PBCARD.I(pbcard::kDrop) = 1;
    PBCARD.R(pbcard::kMinAmp) = 0.6f;
    PBSETR();
    if (!zebra::bank::live(RCLINK.I(lk::kRCO))) RBKRCO();
    if (!zebra::bank::live(RCLINK.I(lk::kDAC)))
      RCLINK.I(lk::kDAC) = xtavo_test::book(RCLINK.I(lk::kRCO), 3, "DAC ", 20, 1, {.div = ixcons()});
    PBCALR();
  });
}

// A two-byte word: an address, a count, a strip or wire value, a fill word
// or any pattern.
uint32_t two_byte(xtavo_fuzz::InputBytes& in) {
  switch (in.u8() % 6) {
    case 0: return 0x8000u | (in.u16() & 0x7FFFu);
    case 1: return in.u8() % 24;
    case 2: return 1024u + in.u16() % 3500u;
    case 3: return 0xFFFF;
    default: return in.u16();
  }
}

bool finite_clusters() {
  const int lcl = zebra::bank::link(RCLINK.I(lk::kPB), 1);
  for (int s = 1; s <= 16; ++s) {
    const int lse = zebra::bank::link(lcl, s);
    for (int j = 1; j <= 3; ++j)
      for (int l : zebra::bank::chain(zebra::bank::link(lse, j)))
        if (!xtavo_fuzz::finite_reals(l, 8)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::InputBytes in(data, size);
  const uint8_t flags = in.u8();
  CRO.I(cro::kExperiment) = flags & 1 ? 1007 : 1 + (flags >> 5);
  CRO.I(cro::kRun) = flags & 2 ? 300 : 2000;
  PBCARD.I(pbcard::kWireMix) = (flags >> 2) % 3 - 1;
  PBCARD.I(pbcard::kBaseline) = (flags >> 4) & 1;
  const int io = flags & 64 ? 2 : 1;
  // The two-byte words, packed two a word, then high-voltage words.
  const int n2 = 2 * (in.u16() % 1500);
  std::vector<uint32_t> t(static_cast<size_t>(n2));
  for (uint32_t& x : t) x = two_byte(in);
  if (n2 >= 1) t[0] = in.u8() < 20 ? in.u16() : static_cast<uint32_t>(n2);
  std::vector<int32_t> w;
  for (size_t k = 0; k + 1 < t.size(); k += 2) w.push_back(static_cast<int32_t>(t[k] | t[k + 1] << 16));
  for (int k = in.u8() % 40; k > 0; --k) w.push_back(in.i32());
  if (w.empty()) w.push_back(0);
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 21, 1);
  const int lraw = xtavo_test::book_words("PBRA", RCLINK.I(lk::kDA), 5, w, in.u8() % 2, {.iod = io});
  IQ(lraw) = static_cast<int32_t>((static_cast<uint32_t>(IQ(lraw)) & ~0x3FFFFu) | (in.u8() & 31u));
  PBBAT();
  if (!finite_clusters()) __builtin_trap();
  int st = 0, st2 = 0;
  PBSTAT(st, st2);
  PBDROP();
  return 0;
}
