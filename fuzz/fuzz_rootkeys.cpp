// The key list of a ROOT file over arbitrary bytes: header, top directory and
// key list of any shape. No input may crash the reader or read past it; a
// refusal always gives a reason and no keys.
#include <cstdint>
#include <string>
#include <vector>

#include "display_app/kvq_dialog_keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input, so that a read past it is caught.
  std::vector<unsigned char> bytes(data, data + size);
  std::vector<kvq::RootKey> keys;
  std::string why;
  const bool ok = kvq::parse_root_keys(bytes.data(), bytes.size(), keys, why);
  if (!ok && (why.empty() || !keys.empty())) __builtin_trap();
  // Every key came from its own bytes.
  if (ok && keys.size() > size / 26 + 1) __builtin_trap();
  return 0;
}
