#include "display_app/kvq_dialog_keys.hpp"

#include <fstream>
#include <iterator>

namespace kvq {
namespace {

// Big-endian reads at a cursor that fail, once, past the end.
class Cursor {
 public:
  Cursor(const unsigned char* d, std::size_t n, std::size_t at) : d_(d), n_(n), at_(at), ok_(at <= n) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  uint64_t be(int bytes) {
    if (!ok_ || n_ - at_ < std::size_t(bytes)) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | d_[at_ + k];
    at_ += bytes;
    return v;
  }
  int32_t i32() { return int32_t(uint32_t(be(4))); }
  int16_t i16() { return int16_t(uint16_t(be(2))); }
  int64_t i64() { return int64_t(be(8)); }
  // A length byte, or 255 and a 4-byte length, then the characters.
  std::string str() {
    uint64_t len = be(1);
    if (len == 255) len = be(4);
    if (!ok_ || n_ - at_ < len) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(d_ + at_), std::size_t(len));
    at_ += std::size_t(len);
    return s;
  }

 private:
  const unsigned char* d_;
  std::size_t n_, at_;
  bool ok_;
};

// A key header; its seek words are 8 bytes from key version 1001 on.
bool key_header(Cursor& c, RootKey* key, int32_t* nbytes, int16_t* keylen) {
  const int32_t nb = c.i32();
  const int16_t version = c.i16();
  c.i32();  // object length
  c.be(4);  // date and time
  const int16_t kl = c.i16();
  const int16_t cycle = c.i16();
  const bool big = version > 1000;
  if (big) c.i64(), c.i64();
  else c.i32(), c.i32();
  RootKey k;
  k.className = c.str();
  k.name = c.str();
  k.title = c.str();
  k.cycle = cycle;
  if (!c.ok() || nb < kl || kl <= 0) return false;
  if (key) *key = std::move(k);
  if (nbytes) *nbytes = nb;
  if (keylen) *keylen = kl;
  return true;
}

}  // namespace

bool parse_root_keys(const unsigned char* data, std::size_t size, std::vector<RootKey>& keys, std::string& error) {
  keys.clear();
  if (size < 4 || data[0] != 'r' || data[1] != 'o' || data[2] != 'o' || data[3] != 't') {
    error = "not a ROOT file (no \"root\" signature)";
    return false;
  }
  Cursor h(data, size, 4);
  const int32_t version = h.i32();
  const int32_t begin = h.i32();
  const bool large = version >= 1000000;
  large ? h.i64() : h.i32();  // end
  large ? h.i64() : h.i32();  // free segments
  h.i32(), h.i32();           // their length, their number
  const int32_t nbytesName = h.i32();
  if (!h.ok()) {
    error = "file header cut short";
    return false;
  }
  if (begin <= 0 || std::size_t(begin) >= size || nbytesName <= 0 || size - std::size_t(begin) <= std::size_t(nbytesName)) {
    error = "file header points outside the file";
    return false;
  }
  // The top directory follows the file's own key and names.
  Cursor d(data, size, std::size_t(begin) + std::size_t(nbytesName));
  const int16_t dversion = d.i16();
  d.be(4), d.be(4);  // creation and modification times
  const int32_t nbytesKeys = d.i32();
  d.i32();  // length of the names
  int64_t seekKeys = 0;
  if (dversion > 1000) d.i64(), d.i64(), seekKeys = d.i64();
  else d.i32(), d.i32(), seekKeys = d.i32();
  if (!d.ok()) {
    error = "top directory cut short";
    return false;
  }
  if (seekKeys == 0) return true;  // an empty file
  if (seekKeys < 0 || uint64_t(seekKeys) >= size || nbytesKeys <= 0 ||
      uint64_t(nbytesKeys) > size - uint64_t(seekKeys)) {
    error = "key list outside the file";
    return false;
  }
  // The key list: its own key header, the number of keys, then one header
  // per key, all inside the list's bytes.
  const std::size_t end = std::size_t(seekKeys) + std::size_t(nbytesKeys);
  Cursor k(data, end, std::size_t(seekKeys));
  int16_t keylen = 0;
  if (!key_header(k, nullptr, nullptr, &keylen)) {
    error = "damaged key-list header";
    return false;
  }
  k = Cursor(data, end, std::size_t(seekKeys) + std::size_t(keylen));
  const int32_t n = k.i32();
  // A key header takes at least 26 bytes: no more can fit.
  if (!k.ok() || n < 0 || std::size_t(n) > (end - k.at()) / 26) {
    error = "damaged key count";
    return false;
  }
  keys.reserve(std::size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    RootKey key;
    if (!key_header(k, &key, nullptr, nullptr)) {
      keys.clear();
      error = "damaged key " + std::to_string(i + 1);
      return false;
    }
    keys.push_back(std::move(key));
  }
  return true;
}

bool read_root_keys(const std::string& path, std::vector<RootKey>& keys, std::string& error) {
  keys.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  if (n < 0 || n > (std::streamoff(256) << 20)) {
    error = "file too large";
    return false;
  }
  in.seekg(0);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
  if (n > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), n)) {
    error = "read error";
    return false;
  }
  return parse_root_keys(bytes.data(), bytes.size(), keys, error);
}

}  // namespace kvq
