// Hollerith words: four ASCII characters in one 32-bit word, the first
// character at the lowest byte address (ZEBRA's native order here).
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace fortran {

// Up to four characters into one word, blank-padded.
constexpr int32_t hollerith(std::string_view s) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = i < static_cast<int>(s.size()) ? static_cast<unsigned char>(s[i]) : ' ';
    w |= static_cast<uint32_t>(c) << (8 * i);
  }
  return static_cast<int32_t>(w);
}

// The four characters of one word.
inline std::string hollerith_text(int32_t word) {
  std::string s(4, ' ');
  uint32_t w = static_cast<uint32_t>(word);
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((w >> (8 * i)) & 0xFF);
  return s;
}

// A string into consecutive words, 4 characters a word, the last blank-padded.
// Returns the number of words written (at most out.size()).
int hollerith_pack(std::string_view s, std::span<int32_t> out);

// nchars characters from consecutive words.
std::string hollerith_unpack(const int32_t* words, int nchars);

// The word of a bank name such as "CTTS".
constexpr int32_t bank_name(std::string_view s) { return hollerith(s); }

}  // namespace fortran
