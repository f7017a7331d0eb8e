// The express-line ntuple definition on arbitrary card text: identifiers of
// any sign and size, and any 128 characters of text per card. No text may
// make it crash, hang or set a flag outside its words.
#include <cstdint>
#include <string>

#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "hbook/hbook.hpp"
#include "physics/selection/hi.hpp"
#include "testing/job.hpp"

namespace {
std::string sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] { HIINIT(); });
  sink.clear();
  hbook::reset_all();
  xtavo_fuzz::InputBytes in(data, size);
  for (int n = 0; n < 5; ++n) {
    const int first = 5 + 33 * n;
    const uint8_t b = in.u8();
    HIHOLL.I(first) = b & 0x80 ? int(b) - 200 : b % 16;
    for (int k = 1; k <= 32; ++k) {
      int32_t w = 0;
      for (int c = 0; c < 4; ++c) w |= int32_t(uint32_t(in.u8()) << (8 * c));
      HIHOLL.I(first + k) = w;
    }
  }
  HIFLAG.I(hif::kPreflo) = 1 + in.u8() % 4;
  HIFLAG.I(hif::kPreflo2) = 1 + in.u8() % 4;
  HIFLAG.I(hif::kLjeflo) = 1 + in.u8() % 4;
  HIFFNT();
  for (int w = 87; w < 87 + 400; ++w)
    if (HINTUP.I(w) != 0 && HINTUP.I(w) != 1) __builtin_trap();
  return 0;
}
