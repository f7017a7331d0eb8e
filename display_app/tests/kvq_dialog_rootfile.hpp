// Test helper: a ROOT file built byte by byte from its public layout: the
// file header, the file's own key and names, the top directory and its key
// list. Only the headers are written; the keys carry no data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvqtest {

struct Key {
  std::string className, name, title;
  int cycle = 1;
};

class RootBytes {
 public:
  std::vector<unsigned char> b;
  void be(uint64_t v, int n) {
    for (int k = n - 1; k >= 0; --k) b.push_back((v >> (8 * k)) & 0xff);
  }
  void str(const std::string& s) {
    if (s.size() < 255) {
      b.push_back(uint8_t(s.size()));
    } else {
      b.push_back(255);
      be(s.size(), 4);
    }
    b.insert(b.end(), s.begin(), s.end());
  }
  void put(std::size_t at, uint64_t v, int n) {
    for (int k = n - 1; k >= 0; --k) b[at + (n - 1 - k)] = (v >> (8 * k)) & 0xff;
  }
  // A key header; returns its length.
  int key(const Key& k, bool big, uint32_t nbytes, uint64_t seekKey, uint64_t seekPdir) {
    const std::size_t start = b.size();
    be(nbytes, 4);
    be(big ? 1004 : 4, 2);
    be(0, 4);           // object length
    be(0x5a6b7c8d, 4);  // date
    const std::size_t keylenAt = b.size();
    be(0, 2);
    be(uint16_t(k.cycle), 2);
    be(seekKey, big ? 8 : 4);
    be(seekPdir, big ? 8 : 4);
    str(k.className);
    str(k.name);
    str(k.title);
    const int len = int(b.size() - start);
    put(keylenAt, uint16_t(len), 2);
    if (nbytes == 0) put(start, uint32_t(len), 4);
    return len;
  }
};

// The whole file; large files use 8-byte offsets in the header, keys and
// directory.
inline std::vector<unsigned char> root_file(const std::vector<Key>& keys, bool large = false) {
  RootBytes f;
  const char magic[4] = {'r', 'o', 'o', 't'};
  f.b.assign(magic, magic + 4);
  f.be(large ? 1062206 : 62206, 4);
  f.be(100, 4);                 // begin
  const std::size_t endAt = f.b.size();
  f.be(0, large ? 8 : 4);       // end
  f.be(0, large ? 8 : 4);       // free segments
  f.be(0, 4), f.be(0, 4);       // their bytes, their number
  const std::size_t nameAt = f.b.size();
  f.be(0, 4);                   // bytes of the file's key and names
  f.b.push_back(large ? 8 : 4); // units
  f.be(101, 4);                 // compression
  f.be(0, large ? 8 : 4), f.be(0, 4);  // streamer info
  f.b.resize(100, 0);
  // The file's key, its name and title, then the directory.
  const Key file{"TFile", "test.root", "byte-built"};
  const int kl = f.key(file, large, 0, 100, 0);
  f.str(file.name);
  f.str(file.title);
  const uint32_t nbytesName = uint32_t(f.b.size() - 100);
  f.put(nameAt, nbytesName, 4);
  f.be(large ? 1005 : 5, 2);
  f.be(0x5a6b7c8d, 4), f.be(0x5a6b7c8d, 4);
  const std::size_t nkAt = f.b.size();
  f.be(0, 4);  // bytes of the key list
  f.be(nbytesName, 4);
  f.be(100, large ? 8 : 4);  // this directory
  f.be(0, large ? 8 : 4);    // parent
  const std::size_t seekKeysAt = f.b.size();
  f.be(0, large ? 8 : 4);
  f.b.resize(f.b.size() + 18, 0);  // identifier
  (void)kl;
  // The key list.
  const std::size_t list = f.b.size();
  f.put(seekKeysAt, list, large ? 8 : 4);
  f.key(file, large, 0, list, 100);
  f.be(keys.size(), 4);
  for (const Key& k : keys) f.key(k, large, 0, 0, 100);
  f.put(nkAt, uint32_t(f.b.size() - list), 4);
  f.put(endAt, f.b.size(), large ? 8 : 4);
  return f.b;
}

}  // namespace kvqtest
