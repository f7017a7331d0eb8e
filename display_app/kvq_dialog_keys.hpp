// The key list of a ROOT file, read without the framework: the file header,
// the top directory and its list of keys (stored uncompressed). Nothing is
// decompressed or streamed; every offset and length is checked against the
// bytes at hand, so a damaged file is refused with a reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvq {

struct RootKey {
  std::string className, name, title;
  int cycle = 0;
};

// The top-level keys of the file in those bytes; false with a reason in
// error when the bytes are not a readable ROOT file.
bool parse_root_keys(const unsigned char* data, std::size_t size, std::vector<RootKey>& keys, std::string& error);
// The same from a file on disk (files above 256 MB are refused).
bool read_root_keys(const std::string& path, std::vector<RootKey>& keys, std::string& error);

}  // namespace kvq
