// The luminometer's DST reader on arbitrary QGSL banks: the bank under the
// GNRL block bank and the SIW blocks that point into it made of whatever
// words the input holds; SWFRQG at the level the input chooses, then the
// bank's decoded print. No bank may
// crash the reader or make it read past the bank or write past a pad array.
#include <cstdint>
#include <string>

#include "fuzz/sw_dst.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::new_sw_dst_event();
  xtavo_fuzz::BankBytes in(data, size);
  CRO.I(cro::kExperiment) = 5;
  xtavo_fuzz::qgsl_event(in, 8, 100);
  int level = static_cast<int8_t>(in.u8()) % 5;
  SWFRQG(level);
  SWPDST(2);
  return 0;
}
