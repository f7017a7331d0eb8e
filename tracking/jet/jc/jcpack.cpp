// The jet-chamber digits between their item banks and their packed forms:
// A the packed sector banks of real data, B the digit stream of a sector
// bank, C the packed sector hit banks and D the packed Monte-Carlo sector
// banks.
//
// Every address is fetched again through a link area after each booking,
// since a booking may move the banks.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

// /JCPALI/: words 1-2 the area's own words, 3 CJDG, 4 the sector bank,
// 5 the bank being built, 6 its supporting bank.
fortran::Common<18> JCPALI;
constexpr int kDg = 3, kSec = 4, kNew = 5, kSup = 6;

// Registers words 3 to 18 with Zebra as a temporary link area. The first reference link is word 3
// itself, so none of them is structural: Zebra relocates these addresses when banks move, but the
// area supports no bank.
void open_area() {
  MZLINT(ixstor(), "JCPACKLA", JCPALI.I(1), JCPALI.I(kDg), JCPALI.I(18));
}
// A zero first word switches the temporary area off. From then on Zebra no longer updates its
// links, so no address in JCPALI may be used until open_area has run again.
void close_area() { JCPALI.I(1) = 0; }

// Item links of the sector bank.
constexpr int kLW = 1, kLC = 2, kLN = 3, kLT = 4, kLZ = 5, kLQ = 6, kLF = 7, kLP = 8, kLX = 13;

// Books a bank of nd integer words (cleared when clear) at link j of the
// bank held in JCPALI word sup; returns its address.
int book(int sup, int j, const char* name, int nd, int idn, bool clear = true) {
  int32_t l = 0;
  // The negative bias -j hangs the bank on structural link j of its supporting bank. A bank still
  // hanging there would be chained behind the new one, so a link that is to be replaced is dropped
  // first. With clear off the words hold garbage until the caller has filled every one.
  MZBOOK(ixevent(), l, JCPALI.I(sup), -j, name, 0, 0, nd, 2, clear ? 0 : -1);
  IQ(l - 5) = idn;
  return l;
}

// Gives the bank in JCPALI word w at least n links.
void at_least_links(int w, int n) {
  const int l = JCPALI.I(w);
  // The JCPALI word itself is handed over, so it holds the new address if the bank has to move to
  // grow. A caller's own copy of the old address must not be used afterwards.
  if (jc::nl(l) < n) MZPUSH(ixstor(), JCPALI.I(w), n - jc::nl(l), 0, "I");
}

void drop(int l) {
  if (l <= 0) return;
  // MZDROP gets a copy, so the caller's variable is left as it was. The bank goes together with
  // everything that hangs below it, which is how dropping a sector bank also removes its item
  // banks.
  int32_t x = l;
  MZDROP(ixstor(), x, " ");
}

// ---------------------------------------------------------------- bit streams

class BitReader {
 public:
  BitReader(const std::vector<uint32_t>& w) : w_(w) {}
  // The next n bits (n at most 32); bits past the last word read as 0.
  [[gnu::always_inline]] uint32_t get(int n) {
    if (n <= 0) return 0;
    // One refill is enough: here at most 31 bits are left and n is at most 32. The accumulator
    // then holds at most 63 bits. For 20-bit fields the first read leaves 12 bits, the second adds
    // a word to make 44 and leaves 24.
    if (fill_ < n) {
      const uint64_t next = k_ < w_.size() ? w_[k_] : 0;
      ++k_;
      acc_ |= next << fill_;
      fill_ += 32;
    }
    const uint32_t v = static_cast<uint32_t>(acc_);
    acc_ >>= n;
    fill_ -= n;
    // A 32-bit field is returned whole, since shifting a 32-bit 1 by 32 places is undefined.
    return n >= 32 ? v : v & ((1u << n) - 1);
  }

 private:
  // Only a reference is kept, so the vector must outlive the reader.
  const std::vector<uint32_t>& w_;
  uint64_t acc_ = 0;  // the bits not yet read, the first lowest
  int fill_ = 0;      // their number
  size_t k_ = 0;      // the next word to take
};

class BitWriter {
 public:
  // The stream length is fixed here. Bits beyond it are discarded by store and do not lengthen the
  // vector, so the caller has to reserve enough words.
  explicit BitWriter(size_t words) : w_(words, 0) {}
  // The low n bits of v (n at most 32), gathered into whole words.
  [[gnu::always_inline]] void put(uint32_t v, int n) {
    if (n <= 0) return;
    // Bits above the field width are cut off, since they would otherwise be ORed into the field
    // that follows.
    if (n < 32) v &= (1u << n) - 1;
    acc_ |= uint64_t{v} << fill_;
    fill_ += n;
    // At most 31 bits wait before a put, so there are at most 63 after it and one full word is the
    // most that can fall due.
    if (fill_ >= 32) {
      store(static_cast<uint32_t>(acc_));
      acc_ >>= 32;
      fill_ -= 32;
    }
  }
  // The words with the last one's bits put in.
  const std::vector<uint32_t>& words() {
    // To be called after the last put: the partly filled word is stored and the position moves on,
    // so later fields would start in a fresh word. Clearing the fill count makes a second call
    // harmless.
    if (fill_ > 0) {
      store(static_cast<uint32_t>(acc_));
      acc_ = 0;
      fill_ = 0;
    }
    return w_;
  }

 private:
  void store(uint32_t x) {
    if (k_ < w_.size()) w_[k_] = x;
    ++k_;
  }
  std::vector<uint32_t> w_;
  uint64_t acc_ = 0;  // the bits of the word being filled, the first lowest
  int fill_ = 0;      // their number
  size_t k_ = 0;      // the word being filled
};

// Limits a value to what an unsigned field can hold. For 12 bits, -5 becomes 0 and 5000 becomes
// 4095. Callers compare the result with their input to find out whether anything was cut.
[[gnu::always_inline]] inline uint32_t clamp_field(int64_t v, int bits) {
  const int64_t top = (int64_t{1} << bits) - 1;
  return static_cast<uint32_t>(v < 0 ? 0 : v > top ? top : v);
}

// Copies the data words out of the store, so that the bank can be dropped and new ones booked
// while the stream is still being read.
std::vector<uint32_t> words_of(int l) {
  const int n = jc::nd(l);
  std::vector<uint32_t> w(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) w[static_cast<size_t>(i)] = static_cast<uint32_t>(IQ(l + 1 + i));
  return w;
}

// ------------------------------------------------------------ the wire index

// CJDW and CJDC of the sector bank from its CJDN. A wire number outside
// 1..160 has no slot in the index: the digit is left out of it.
void wire_index(int s) {
  // CJDW gets the number of digits before the wire's first one, CJDC the number of digits on the
  // wire. Wires 3, 3, 7 give start 0 and count 2 for wire 3, start 2 and count 1 for wire 7.
  // Nothing is booked here, so the local addresses stay valid throughout.
  const int l = JCPALI.I(kSec);
  const int n = jc::word(l, 1);
  const int lw = jc::link(l, kLW), lc = jc::link(l, kLC), ln = jc::link(l, kLN);
  if (lw <= 0 || lc <= 0 || ln <= 0) return;
  // The counts are built by incrementing, and a zero count marks a wire not met so far, so both
  // banks must start from zero.
  for (int w = 1; w <= 160; ++w) IQ(lw + w) = IQ(lc + w) = 0;
  int previous = -1;
  for (int i = 0; i < n && i < jc::nd(ln); ++i) {
    const int w = IQ(ln + i + 1);
    if (w < 1 || w > 160) {
      REPORT("JCPACK", 14, Severity::warning,
             fortran::format("wire number", I(6, w), " of digit", I(5, i + 1), " in sec", I(3, s),
                             " outside 1-160 - left out of the wire index"));
      continue;
    }
    // Digits come ordered by wire; should a wire come back after others,
    // its first digit stays the start so that the index stays inside.
    if (w != previous && IQ(lc + w) == 0) IQ(lw + w) = i;
    previous = w;
    ++IQ(lc + w);
  }
}

// An expanded sector whose wire index points outside its digits (or has
// banks too short for it) gets the index rebuilt from its wire numbers.
void check_index(int s) {
  const int l = JCPALI.I(kSec);
  const int lw = jc::link(l, kLW), lc = jc::link(l, kLC), ln = jc::link(l, kLN);
  const int n = jc::word(l, 1);
  bool ok = lc > 0 && jc::nd(lw) >= 160 && jc::nd(lc) >= 160;
  for (int w = 1; ok && w <= 160; ++w) {
    // The sum is formed in 64 bits so that garbage in the index cannot overflow. The start of a
    // wire without digits is not looked at, as nobody reads digits through it.
    const int64_t first = IQ(lw + w), count = IQ(lc + w);
    if (count != 0 && (count < 0 || first < 0 || first + count > n || first + count > jc::nd(ln))) ok = false;
  }
  if (ok) return;
  REPORT("JCPACK", 17, Severity::warning, fortran::format("digit index of sec", I(3, s), " inconsistent - rebuilt"));
  for (int j : {kLW, kLC}) {
    // The address is fetched anew for each of the two banks, because booking the first may have
    // moved the sector bank.
    const int lb = jc::link(JCPALI.I(kSec), j);
    if (lb > 0 && jc::nd(lb) < 160) drop(lb);
    if (jc::link(JCPALI.I(kSec), j) <= 0) book(kSec, j, j == kLW ? "CJDW" : "CJDC", 160, s);
  }
  const int lw2 = jc::link(JCPALI.I(kSec), kLW), lc2 = jc::link(JCPALI.I(kSec), kLC);
  // Cleared even if no rebuild follows: when the wire numbers are absent or too few, the sector is
  // left with zero counts and not with an index that points outside.
  for (int w = 1; w <= 160; ++w) IQ(lw2 + w) = IQ(lc2 + w) = 0;
  if (ln > 0 && jc::nd(ln) >= n && n > 0) wire_index(s);
}

// ------------------------------------------------------------------ format A

struct Item {
  // One packed item: the word within the digit and the first bit, both counted from 1, the width,
  // the link of its item bank, and the conversion. Stored is (value + offset) / scale, read back
  // is stored * scale - offset. Z 101 is stored as 4197 / 2 = 2098 and comes back as 100. Link 0
  // marks an item to be ignored.
  int word = 0, first = 0, bits = 0, link = 0, offset = 0, scale = 1;
};

struct ItemSpec {
  const char* name;
  Item item;
};
// The six items of the packed sector banks of this version.
constexpr ItemSpec kItems[6] = {
    {"wire", {1, 1, 8, kLN, 0, 1}},        {"Z   ", {1, 9, 12, kLZ, 4096, 2}},
    {"Q   ", {1, 21, 12, kLQ, 0, 1}},      {"T   ", {2, 1, 19, kLT, 24576, 2}},
    {"delT", {2, 20, 13, kLX, 8192, 2}},   {"????", {3, 1, 32, kLF, 0, 1}}};
// A version of 300 or more means three words per descriptor and one header for all sectors, as
// unpack_a and read_header expect. The three words per digit must agree with the word numbers in
// kItems and with the array w in pack_a.
constexpr int kVersion = 301, kWordsPerDigit = 3;

// The header last read in this call.
struct Header {
  // Stays set from one sector to the next, so that later sectors without a header of their own can
  // be decoded with the earlier one.
  bool read = false;
  int version = 0, wpd = 0;
  std::vector<Item> items;
};

// Bits count from 1, so Z with first bit 9 and 12 bits is shifted down by 8 and masked with 0xFFF.
// The full-width mask is a case of its own because a shift by 32 is undefined.
uint32_t field_of(uint32_t word, const Item& it) {
  const uint32_t mask = it.bits >= 32 ? 0xFFFFFFFFu : (1u << it.bits) - 1u;
  return (word >> (it.first - 1)) & mask;
}

// Reads a header and its descriptors from word p on; false when the bank
// cannot hold them.
bool read_header(int l, int& p, Header& h) {
  const int nd = jc::nd(l);
  if (p > nd) return false;
  // The head word holds the version in its low 16 bits, the words per digit in the next 8 and the
  // number of items in the top 8. pack_a writes 301, 3 and 6 there.
  const uint32_t head = static_cast<uint32_t>(IQ(l + p));
  h.version = static_cast<int>(head & 0xFFFF);
  h.wpd = static_cast<int>((head >> 16) & 0xFF);
  const int nitems = static_cast<int>(head >> 24);
  // Descriptors below version 300 have no scale word, so their scale is taken as 1.
  const int dw = h.version < 300 ? 2 : 3;
  // The whole descriptor block must lie inside the bank before any of it is read. On success p is
  // left on the word after it, which holds the digit count.
  if (p + static_cast<int64_t>(dw) * nitems > nd) return false;
  ++p;
  h.items.clear();
  for (int k = 0; k < nitems; ++k, p += dw) {
    const uint32_t d = static_cast<uint32_t>(IQ(l + p));
    Item it;
    it.word = static_cast<int>(d & 0xFF);
    it.first = static_cast<int>((d >> 8) & 0xFF);
    it.bits = static_cast<int>((d >> 16) & 0xFF);
    it.link = static_cast<int>(d >> 24);
    it.offset = IQ(l + p + 1);
    it.scale = dw == 3 ? IQ(l + p + 2) : 1;
    // These are the links for which unpack_a books item banks. They also keep the link below 14,
    // the size of its array of decoded values.
    const bool known = it.link == kLN || (it.link >= kLT && it.link <= kLF) || it.link == kLX;
    const bool fits = it.word >= 1 && it.word <= h.wpd && it.first >= 1 && it.bits >= 1 &&
                      it.first + it.bits - 1 <= 32;
    if (it.link >= 14 || !known || !fits) {
      REPORT("JCPACK", 12, Severity::error, "item is unknown to packing - has to be ignored");
      // The item stays in the list with link 0, so unpack_a skips it while the number of items,
      // which decides whether CJDX is booked, stays as the header gave it.
      it.link = 0;
    }
    h.items.push_back(it);
  }
  h.read = true;
  return true;
}

// One sector of format A into a new CJDS at link s of CJDG.
void unpack_a(int s, Header& h) {
  const int lp = jc::link(JCPALI.I(kDg), s);
  int p = 1;
  // From version 300 on only the first packed sector carries the header, and in later ones word 1
  // is already the digit count. Older versions repeat the header in every sector, so it is read
  // each time.
  if (!h.read || h.version < 300) {
    if (!read_header(lp, p, h)) {
      REPORT("JCPACK", 16, Severity::error, fortran::format("damaged packed digits in sec", I(3, s), " - sector dropped"));
      drop(lp);
      return;
    }
  }
  const int n = jc::word(lp, p);
  ++p;
  // All digits must fit into the bank. With a header and 10 digits, p - 1 is 20 (19 header words
  // and the count) and 30 words follow, which is just the 50 that pack_a books.
  if (n < 0 || h.wpd < 1 || p - 1 + static_cast<int64_t>(n) * h.wpd > jc::nd(lp)) {
    REPORT("JCPACK", 16, Severity::error, fortran::format("damaged packed digits in sec", I(3, s), " - sector dropped"));
    drop(lp);
    return;
  }
  // The digits, decoded before the packed bank goes.
  bool with_delt = h.items.size() > 5;
  // Each digit is an array indexed by link number, so that a value goes straight to the item bank
  // of the same link. Items missing from the header stay 0.
  std::vector<std::array<int32_t, 14>> digits;
  digits.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i, p += h.wpd) {
    std::array<int32_t, 14> d{};
    int wire = 0;
    bool skip = false;
    for (const Item& it : h.items) {
      if (it.link == 0) continue;
      // Worked out in 64 bits and then narrowed, so a full 32-bit flag word with its top bit set
      // comes back with the same bit pattern.
      const int32_t v = static_cast<int32_t>(static_cast<int64_t>(field_of(static_cast<uint32_t>(IQ(lp + p + it.word - 1)), it)) *
                                                 it.scale -
                                             it.offset);
      // The wire has to be listed before the other items: an item met while the wire is still 0
      // causes the whole digit to be skipped.
      if (it.link == kLN) {
        wire = v;
        d[kLN] = v;
        continue;
      }
      if (wire == 0) {
        REPORT("JCPACK", 13, Severity::error,
               fortran::format("no wire number defined for digit", I(4, i + 1), " - try to skip this digit"));
        skip = true;
        break;
      }
      d[it.link] = v;
    }
    // Catches digits whose wire is 0 or not listed at all when no other item came along to trigger
    // the test in the loop.
    if (!skip && wire == 0) {
      REPORT("JCPACK", 13, Severity::error,
             fortran::format("no wire number defined for digit", I(4, i + 1), " - try to skip this digit"));
      skip = true;
    }
    if (!skip) digits.push_back(d);
  }
  // The packed bank hangs on the link that the new CJDS takes, so it goes first. Its address is
  // not held in the link area either, which is why all digits were decoded before anything is
  // booked.
  drop(lp);
  const int kept = static_cast<int>(digits.size());
  int32_t l = 0;
  MZBOOK(ixevent(), l, JCPALI.I(kDg), -s, "CJDS", 13, 13, 1, 2, 0);
  IQ(l - 5) = s;
  IQ(l + 1) = kept;
  // Must be set before the item banks are booked, since book finds the supporting bank through
  // this word.
  JCPALI.I(kSec) = l;
  book(kSec, kLW, "CJDW", 160, s);
  book(kSec, kLC, "CJDC", 160, s);
  static const char* const kNames[14] = {"", "", "", "CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF",
                                         "", "", "", "", "", "CJDX"};
  for (int j : {kLN, kLT, kLZ, kLQ, kLF, kLX}) {
    // CJDX exists only if the header lists more than five items.
    if (j == kLX && !with_delt) continue;
    const int lb = book(kSec, j, kNames[j], kept, s);
    for (int i = 0; i < kept; ++i) IQ(lb + i + 1) = digits[static_cast<size_t>(i)][j];
  }
  wire_index(s);
}

// One sector bank packed into format A; first: header and descriptors too.
void pack_a(int s, bool& first) {
  const int l = jc::link(JCPALI.I(kDg), s);
  JCPALI.I(kSec) = l;
  const int n = jc::word(l, 1);
  // A sector without digits is removed and gets no packed bank.
  if (n <= 0) {
    drop(l);
    return;
  }
  // If one of the banks at links 3 to 7 is missing, the sector is left unpacked as it stands.
  for (int j = kLN; j <= kLF; ++j)
    if (jc::link(l, j) <= 0) return;
  at_least_links(kSec, 13);
  // A sector without CJDX gets one filled with zeros, so that all six items can be read alike. A
  // zero is stored as 8192 / 2 = 4096 and comes back as 0.
  if (jc::link(JCPALI.I(kSec), kLX) <= 0) book(kSec, kLX, "CJDX", n, s);
  const int ls = JCPALI.I(kSec);
  // The 20 words are 1 head word, 6 descriptors of 3 words and the digit count; later sectors have
  // the count alone.
  const int nd = (first ? 20 : 1) + kWordsPerDigit * n;
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(nd));
  if (first) {
    out.push_back(kVersion | kWordsPerDigit << 16 | 6u << 24);
    for (const ItemSpec& spec : kItems) {
      const Item& it = spec.item;
      out.push_back(static_cast<uint32_t>(it.word | it.first << 8 | it.bits << 16) | static_cast<uint32_t>(it.link) << 24);
      out.push_back(static_cast<uint32_t>(it.offset));
      out.push_back(static_cast<uint32_t>(it.scale));
    }
  }
  out.push_back(static_cast<uint32_t>(n));
  for (int i = 1; i <= n; ++i) {
    uint32_t w[3] = {0, 0, 0};
    const int32_t flags = jc::word(jc::link(ls, kLF), i);
    for (int k = 0; k < 6; ++k) {
      const Item& it = kItems[k].item;
      const int64_t value = jc::word(jc::link(ls, it.link), i);
      uint32_t field;
      if (it.bits >= 32) {
        field = static_cast<uint32_t>(value);
      } else {
        // The division loses the odd step: a delT of 101 is stored as 8293 / 2 = 4146 and read
        // back as 100.
        const int64_t f = (value + it.offset) / it.scale;
        const int64_t top = (int64_t{1} << it.bits) - 1;
        if (f < 0 || f > top) {
          // For delT (k = 4) no message is given when one of the flag bits 0x18000 is set. The
          // value is limited to the field all the same.
          const bool quiet = k == 4 && (flags & 0x18000) != 0;
          if (!quiet) {
            std::string num = fortran::format(I(9, f));
            num.resize(10, ' ');
            REPORT("JCPACK", k + 1, Severity::info, std::string(kItems[k].name) + "  " + num + "  exceeds pack limit");
          }
        }
        field = clamp_field(f, it.bits);
      }
      // The fields can simply be ORed because they do not overlap: 8 + 12 + 12 bits fill the first
      // word, 19 + 13 the second, and the flags the third.
      w[it.word - 1] |= field << (it.first - 1);
    }
    for (uint32_t x : w) out.push_back(x);
  }
  // Cleared only after a header has been written. Sectors that were dropped or left alone above
  // leave it set, so the next one packed carries the header that unpack_a needs first.
  first = false;
  drop(ls);
  int32_t lp = 0;
  MZBOOK(ixevent(), lp, JCPALI.I(kDg), -s, "CJDP", 0, 0, nd, 1, -1);
  IQ(lp - 5) = s;
  for (int i = 0; i < nd; ++i) IQ(lp + i + 1) = static_cast<int32_t>(out[static_cast<size_t>(i)]);
}

// ------------------------------------------------------------------ format B

constexpr int kBits[4] = {8, 20, 12, 12};

// The number of charge units per stored step. With 3, the 12-bit field reaches 4095 * 3 = 12285,
// at the cost of the remainder.
int charge_factor() { return jc::monte_carlo() && jc::simulation_version() > 122 ? 1 : 3; }

// The stream at link 1 of the sector bank in JCPALI word kSec into item
// banks; the bank gets at least min_links links.
void unpack_b(int s, int min_links) {
  const int l = JCPALI.I(kSec);
  const int lstream = jc::link(l, 1);
  const int n = jc::word(l, 1);
  // A digit takes 8 + 20 + 12 + 12 = 52 bits, so 10 digits need 520 bits and thus 17 words. A
  // count that the stream cannot hold costs the whole sector bank.
  if (n < 0 || 52 * static_cast<int64_t>(n) > 32 * static_cast<int64_t>(jc::nd(lstream))) {
    REPORT("JCPACK", 16, Severity::error, fortran::format("damaged packed digits in sec", I(3, s), " - sector dropped"));
    drop(l);
    return;
  }
  // The stream sits at link 1, where CJDW belongs in the expanded sector, so it is copied and
  // dropped before any item bank is booked.
  const std::vector<uint32_t> stream = words_of(lstream);
  drop(lstream);
  at_least_links(kSec, min_links);
  const int f = charge_factor();
  book(kSec, kLW, "CJDW", 160, s);
  book(kSec, kLC, "CJDC", 160, s);
  static const int kLinks[4] = {kLN, kLT, kLZ, kLQ};
  static const char* const kNames[4] = {"CJDN", "CJDT", "CJDZ", "CJDQ"};
  // The stream holds the items one after the other: each is read straight
  // into its bank.
  BitReader r(stream);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    if (jc::link(JCPALI.I(kSec), kLinks[k]) > 0) drop(jc::link(JCPALI.I(kSec), kLinks[k]));
    const int lb = book(kSec, kLinks[k], kNames[k], n, s);
    for (int i = 0; i < n; ++i) {
      const int32_t v = static_cast<int32_t>(r.get(kBits[k]));
      // Undoes the shifts of pack_b: Z was raised by 2048, so it covers -2048 to 2047, and the
      // charge was divided by the charge factor.
      IQ(lb + i + 1) = k == 2 ? v - 2048 : k == 3 ? f * v : v;
    }
  }
  // These two banks are not part of the stream. pack_b drops them when they hold only zeros, so a
  // missing one is booked anew and cleared.
  if (jc::link(JCPALI.I(kSec), kLF) <= 0) book(kSec, kLF, "CJDF", n, s);
  if (jc::link(JCPALI.I(kSec), kLP) <= 0) book(kSec, kLP, "CJDP", n, s);
  wire_index(s);
}

bool all_zero(int l) {
  for (int i = 1; i <= jc::nd(l); ++i)
    if (IQ(l + i) != 0) return false;
  return true;
}

// The item banks of the sector bank in JCPALI word kSec into the stream.
void pack_b() {
  const int l0 = JCPALI.I(kSec);
  // The wire index is not packed, since unpack_b rebuilds it from the wire numbers. Link 1 must be
  // free for the stream in any case.
  drop(jc::link(l0, kLW));
  drop(jc::link(JCPALI.I(kSec), kLC));
  const int l = JCPALI.I(kSec);
  for (int j = kLN; j <= kLP; ++j)
    if (jc::link(l, j) <= 0) return;
  const int n = jc::word(l, 1) > 0 ? jc::word(l, 1) : 0;
  const int f = static_cast<int>(CJPACO.R(45)) > 0 ? static_cast<int>(CJPACO.R(45)) : 3;
  // One word more than the whole words in 52 * n bits, so there is always room for the rest: 10
  // digits give 16 + 1 = 17 words, 8 digits 13 + 1 = 14 with the last one zero.
  BitWriter w(static_cast<size_t>(52 * static_cast<int64_t>(n) / 32 + 1));
  static const int kLinks[4] = {kLN, kLT, kLZ, kLQ};
#pragma GCC unroll 4
  // All wire numbers come first, then all times, all Z and all charges. unpack_b reads in the same
  // order with the same kBits, so the two must change together.
  for (int k = 0; k < 4; ++k) {
    const int lb = jc::link(l, kLinks[k]);
    for (int i = 1; i <= n; ++i) {
      int64_t v = jc::word(lb, i);
      if (k == 2) v += 2048;
      if (k == 3) v /= f;
      const uint32_t field = clamp_field(v, kBits[k]);
      // Words 37 to 40 count the values cut to the field limits, one word per item. The test comes
      // after the division, so a charge of 100 stored as 33 does not count.
      if (field != v) CJPACO.I(37 + k) += 1;
      w.put(field, kBits[k]);
    }
  }
  for (int j = kLN; j <= kLQ; ++j) drop(jc::link(JCPALI.I(kSec), j));
  // Flags and link 8 stay as ordinary banks beside the stream unless they carry nothing.
  for (int j : {kLF, kLP}) {
    const int lb = jc::link(JCPALI.I(kSec), j);
    if (n == 0 || all_zero(lb)) drop(lb);
  }
  const std::vector<uint32_t>& words = w.words();
  const int nd = static_cast<int>(words.size());
  const int ls = book(kSec, 1, "CJDP", nd, IQ(JCPALI.I(kSec) - 5));
  for (int i = 0; i < nd; ++i) IQ(ls + i + 1) = static_cast<int32_t>(words[static_cast<size_t>(i)]);
}

// ------------------------------------------------------------------ format D

// The Monte-Carlo sector banks: CJCE, link 3 of CJCH, link 2 of the bank at
// link 4 of the simulation bank.
int cjce() {
  const int mc = jc::link(jc::link(RCLINK.I(lk::kREV), 1), 2);
  return jc::link(jc::link(jc::link(mc, 4), 2), 3);
}

void unpack_d(int s) {
  const int l = JCPALI.I(kSec);
  const int lp = jc::link(l, 2);
  const int n = jc::word(l, 1);
  // Two codes of 8 bits make 16 bits per digit. Here a damaged bank is left as it is and nothing
  // is dropped.
  if (n < 0 || 16 * static_cast<int64_t>(n) > 32 * static_cast<int64_t>(jc::nd(lp))) {
    REPORT("JCPACK", 16, Severity::error, fortran::format("damaged packed truth in sec", I(3, s), " - left packed"));
    return;
  }
  const std::vector<uint32_t> stream = words_of(lp);
  drop(lp);
  at_least_links(kSec, 3);
  drop(jc::link(JCPALI.I(kSec), 3));
  BitReader r(stream);
  const int l2 = book(kSec, 2, "CJC2", n, s);
  // The stream has all codes of CJC2 first and then all of CJC3. CJC2 is filled completely before
  // CJC3 is booked, because that booking may move it.
  for (int i = 1; i <= n; ++i) IQ(l2 + i) = static_cast<int32_t>(r.get(8));
  const int l3 = book(kSec, 3, "CJC3", n, s);
  for (int i = 1; i <= n; ++i) IQ(l3 + i) = static_cast<int32_t>(r.get(8));
}

void pack_d(int s) {
  int l = JCPALI.I(kSec);
  // The banks at links 4 to 11 are not packed, and unpack_d does not bring them back.
  for (int j = 4; j <= 11 && j <= jc::nl(l); ++j) drop(jc::link(JCPALI.I(kSec), j));
  l = JCPALI.I(kSec);
  const int l2 = jc::link(l, 2), l3 = jc::link(l, 3);
  if (l2 <= 0 || l3 <= 0 || jc::named(l2, "CJCP")) return;
  const int n = jc::nd(l2);
  // The count is kept in the sector bank, since the length of CJCP gives only whole words.
  // unpack_d reads it from here.
  if (jc::nd(l) >= 1) IQ(l + 1) = n;
  BitWriter w(static_cast<size_t>(16 * static_cast<int64_t>(n) / 32 + 1));
  for (int lb : {l2, l3})
    for (int i = 1; i <= n; ++i) {
      const int64_t v = jc::word(lb, i);
      const uint32_t field = clamp_field(v, 8);
      if (field != v) CJPACO.I(lb == l2 ? 49 : 50) += 1;
      w.put(field, 8);
    }
  drop(l2);
  drop(jc::link(JCPALI.I(kSec), 3));
  const std::vector<uint32_t>& words = w.words();
  const int nd = static_cast<int>(words.size());
  const int lp = book(kSec, 2, "CJCP", nd, s);
  for (int i = 0; i < nd; ++i) IQ(lp + i + 1) = static_cast<int32_t>(words[static_cast<size_t>(i)]);
}

// ------------------------------------------------------------------ format C

constexpr int kCBits[4] = {8, 12, 21, 12};
// Marks a coordinate without a value. It cannot pass through the packed fields, so pack_c stores
// the fields of kSentinel for such a hit and unpack_c turns just that combination back.
constexpr float kUndefined = -1.0e35f;
constexpr float kSentinel[3] = {55.5f, 5.55f, 55.5f};

// The x table starts at word 184 and the y table at word 345. Wire 0, which hit_fields gives below
// the first wire, takes the word before each table; packing and unpacking do so alike.
float wire_x(int w) { return CJDPAR.R(183 + w); }
float wire_y(int w) { return CJDPAR.R(344 + w); }
using jc::nint;

// The four fields of a hit at (x, y, z) in the sector's drift frame.
std::array<uint32_t, 4> hit_fields(float x, float y, float z) {
  // The hit is given by its nearest wire and the distance from it. The fields allow 0.5 either way
  // in x, 35 in y and 204 in z; y needs 70 * 29959 = 2097130, just below the 21-bit limit. A z of
  // 12.34 is stored as 2163 and comes back as 12.3.
  const float dx = CJDPAR.R(62);
  int w = dx != 0.0f ? nint((x - CJDPAR.R(61)) / dx) : 0;
  w = static_cast<int>(clamp_field(w, 8));
  const int ww = w > 160 ? 160 : w;  // the wire tables end at 160
  return {static_cast<uint32_t>(w), clamp_field(nint((x - wire_x(ww) + 0.5) * 4095.0), 12),
          clamp_field(nint((y - wire_y(ww) + 35.0) * 29959.0), 21), clamp_field(nint((z + 204.0) * 10.0), 12)};
}

int cjht() {
  const int cd = jc::link(RCLINK.I(lk::kREV), 4);
  return jc::link(jc::link(cd, 2), 2);
}

void pack_c(int s) {
  const int l = JCPALI.I(kSec);
  const int lx = jc::link(l, 1), ly = jc::link(l, 2), lz = jc::link(l, 3);
  if (lx <= 0 || ly <= 0 || lz <= 0 || jc::named(lx, "CJHP")) return;
  const int n = jc::word(l, 1) > 0 ? jc::word(l, 1) : 0;
  // Sine and cosine lie two words apart per sector: 78 and 126 for sector 1, 124 and 172 for
  // sector 24.
  const float sn = CJDPAR.R(78 + 2 * (s - 1)), cs = CJDPAR.R(126 + 2 * (s - 1));
  BitWriter w(static_cast<size_t>(53 * static_cast<int64_t>(n) / 32 + 1));
  for (int i = 1; i <= n; ++i) {
    float v[3] = {fortran::as_real(jc::word(lx, i)), fortran::as_real(jc::word(ly, i)),
                  fortran::as_real(jc::word(lz, i))};
    std::array<uint32_t, 4> f;
    // One undefined coordinate makes the whole hit undefined, so all three come back as undefined.
    if (v[0] == kUndefined || v[1] == kUndefined || v[2] == kUndefined) {
      f = hit_fields(kSentinel[0], kSentinel[1], kSentinel[2]);
    } else {
      float r[3];
      CJDIRO(sn, cs, v, r);
      f = hit_fields(r[0], r[1], v[2]);
    }
#pragma GCC unroll 4
    // Unlike the digits, the hits are stored one after the other, each with its four fields
    // together in 53 bits.
    for (int k = 0; k < 4; ++k) w.put(f[static_cast<size_t>(k)], kCBits[k]);
  }
  for (int j = 1; j <= 3; ++j) drop(jc::link(JCPALI.I(kSec), j));
  const std::vector<uint32_t>& words = w.words();
  const int nd = static_cast<int>(words.size());
  const int lp = book(kSec, 1, "CJHP", nd, s);
  for (int i = 0; i < nd; ++i) IQ(lp + i + 1) = static_cast<int32_t>(words[static_cast<size_t>(i)]);
}

void unpack_c(int s) {
  const int l = JCPALI.I(kSec);
  const int lp = jc::link(l, 1);
  const int n = jc::word(l, 1);
  if (n < 0 || 53 * static_cast<int64_t>(n) > 32 * static_cast<int64_t>(jc::nd(lp))) {
    REPORT("JCPACK", 16, Severity::error, fortran::format("damaged packed hits in sec", I(3, s), " - left packed"));
    return;
  }
  const std::vector<uint32_t> stream = words_of(lp);
  drop(lp);
  at_least_links(kSec, 3);
  for (int j = 2; j <= 3; ++j) drop(jc::link(JCPALI.I(kSec), j));
  const float sn = CJDPAR.R(78 + 2 * (s - 1)), cs = CJDPAR.R(126 + 2 * (s - 1));
  // Computed from CJDPAR just as in packing, so undefined hits are recognised only if the wire
  // constants are the same as when the bank was packed.
  const std::array<uint32_t, 4> sentinel = hit_fields(kSentinel[0], kSentinel[1], kSentinel[2]);
  BitReader r(stream);
  std::vector<float> out[3];
  for (int i = 0; i < n; ++i) {
    std::array<uint32_t, 4> f;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) f[static_cast<size_t>(k)] = r.get(kCBits[k]);
    if (f == sentinel) {
      for (auto& o : out) o.push_back(kUndefined);
      continue;
    }
    // The field may hold up to 255, but the table is read at 160 at most, the same limit by which
    // hit_fields took its distances.
    const int w = f[0] > 160 ? 160 : static_cast<int>(f[0]);
    float v[3] = {static_cast<float>(f[1] / 4095.0 - 0.5 + wire_x(w)),
                  static_cast<float>(f[2] / 29959.0 - 35.0 + wire_y(w)), static_cast<float>(f[3] / 10.0 - 204.0)};
    float back[3];
    // The negated sine turns the rotation of pack_c back.
    CJDIRO(-sn, cs, v, back);
    for (int k = 0; k < 3; ++k) out[k].push_back(back[k]);
  }
  static const char* const kNames[3] = {"CJHX", "CJHY", "CJHZ"};
  for (int k = 0; k < 3; ++k) {
    int32_t lb = 0;
    MZBOOK(ixevent(), lb, JCPALI.I(kSec), -(k + 1), kNames[k], 0, 0, n, 3, 0);
    IQ(lb - 5) = s;
    for (int i = 0; i < n; ++i) Q(lb + i + 1) = out[k][static_cast<size_t>(i)];
  }
}

// ---------------------------------------------------------------- the trees

int nsect() {
  const int n = CJDPAR.I(53);
  return n < 0 ? 0 : n > 24 ? 24 : n;
}

// The Monte-Carlo sector banks and the sector hit banks, each with fn(s)
// called while JCPALI word kSec holds the bank.
template <class Fn>
void for_mc_sectors(Fn fn) {
  for (int s = 1; s <= 24; ++s) {
    // The tree is walked afresh for each sector, because fn books and drops banks and the
    // supporting bank may have moved.
    JCPALI.I(kSup) = cjce();
    if (s > jc::nl(JCPALI.I(kSup))) break;
    JCPALI.I(kSec) = jc::link(JCPALI.I(kSup), s);
    if (JCPALI.I(kSec) > 0) fn(s);
  }
}
template <class Fn>
void for_hit_sectors(Fn fn) {
  for (int s = 1; s <= 24; ++s) {
    JCPALI.I(kSup) = cjht();
    if (s > jc::nl(JCPALI.I(kSup))) break;
    JCPALI.I(kSec) = jc::link(JCPALI.I(kSup), s);
    if (jc::named(JCPALI.I(kSec), "CJHS")) fn(s);
  }
}

}  // namespace

// Rotates the axes by the angle with sine s and cosine c and leaves z alone: with s = 1 and c = 0,
// (1, 0) becomes (0, -1). Both results are formed before w is written, so w may be the same array
// as v.
void CJDIRO(float s, float c, const float* v, float* w) {
  const float x = c * v[0] + s * v[1];
  const float y = c * v[1] - s * v[0];
  w[0] = x;
  w[1] = y;
  w[2] = v[2];
}

namespace {
bool g_jcpcki_first = true;
void forget_jcpcki() { g_jcpcki_first = true; }
}  // namespace
XTAVO_JOB_RESET(forget_jcpcki, kProcessor)

void JCPCKI() {
  if (g_jcpcki_first) {
    g_jcpcki_first = false;
    CJPACO.clear();
    // Word k is a mask of the k lowest bits, for instance 31 for k = 5.
    for (int k = 1; k <= 30; ++k) CJPACO.I(k) = static_cast<int32_t>((1u << k) - 1u);
    const int widths_b[4] = {8, 20, 12, 12};
    // For the record in the common block; pack_b and unpack_b take their widths from kBits, so a
    // change has to be made in both places.
    for (int k = 0; k < 4; ++k) CJPACO.I(33 + k) = widths_b[k];
    CJPACO.I(43) = 2048;
    // Fixed at the first call of a job: pack_b divides by this word, while unpack_b asks
    // charge_factor each time.
    CJPACO.R(45) = static_cast<float>(charge_factor());
    CJPACO.I(46) = 52;
    CJPACO.I(47) = CJPACO.I(48) = 8;
    CJPACO.I(51) = 16;
    for (int k = 0; k < 4; ++k) CJPACO.I(52 + k) = kCBits[k];
    const float off[4] = {0.0f, 0.5f, 35.0f, 204.0f}, sc[4] = {1.0f, 4095.0f, 29959.0f, 10.0f};
    for (int k = 0; k < 4; ++k) CJPACO.R(60 + k) = off[k], CJPACO.R(64 + k) = sc[k];
    CJPACO.I(68) = 53;
    CJPACO.I(69) = fortran::hollerith("CJCP");
    CJPACO.I(70) = fortran::hollerith("CJDP");
    CJPACO.I(71) = fortran::hollerith("CJHP");
  }
  // Needed on every call and not only the first, as JCPCKU and JCPCKP switch the area off when
  // they finish.
  open_area();
}

void JCPCKU() {
  JCPCKI();
  JCPALI.I(kDg) = jc::cjdg();
  for (int s = 1; s <= nsect() && s <= jc::nl(JCPALI.I(kDg)); ++s) {
    JCPALI.I(kSec) = jc::link(JCPALI.I(kDg), s);
    if (jc::named(JCPALI.I(kSec), "CJDS") && jc::named(jc::link(JCPALI.I(kSec), 1), "CJDP")) unpack_b(s, 15);
  }
  for_mc_sectors([](int s) {
    if (jc::named(jc::link(JCPALI.I(kSec), 2), "CJCP")) unpack_d(s);
  });
  for_hit_sectors([](int s) {
    if (jc::named(jc::link(JCPALI.I(kSec), 1), "CJHP")) unpack_c(s);
  });
  close_area();
}

void JCPCKP() {
  JCPCKI();
  JCPALI.I(kDg) = jc::cjdg();
  for (int s = 1; s <= nsect() && s <= jc::nl(JCPALI.I(kDg)); ++s) {
    JCPALI.I(kSec) = jc::link(JCPALI.I(kDg), s);
    if (jc::named(JCPALI.I(kSec), "CJDS") && !jc::named(jc::link(JCPALI.I(kSec), 1), "CJDP")) pack_b();
  }
  for_mc_sectors(pack_d);
  for_hit_sectors(pack_c);
  close_area();
}

void JCPACK(const std::string& opt) {
  open_area();
  const bool unpack = !opt.empty() && (opt[0] == 'U' || opt[0] == 'u');
  JCPALI.I(kDg) = jc::cjdg();
  const bool tree = JCPALI.I(kDg) > 0;
  if (unpack) {
    // Lives for one call, so a header from one event is never used for the next.
    Header h;
    for (int s = 1; tree && s <= 24 && s <= jc::nl(JCPALI.I(kDg)); ++s) {
      const int l = jc::link(JCPALI.I(kDg), s);
      if (l <= 0) continue;
      // The form is told from the names: CJDP directly at the sector link is format A, CJDW at
      // link 1 is an expanded sector, and anything else at link 1 is taken as the stream of format
      // B.
      if (jc::named(l, "CJDP")) {
        unpack_a(s, h);
        continue;
      }
      const int l1 = jc::link(l, 1);
      if (l1 <= 0) continue;
      JCPALI.I(kSec) = l;
      if (jc::named(l1, "CJDW")) {
        const int lc = jc::link(l, kLC);
        for (int w = 1; w <= 160 && w <= jc::nd(l1) && w <= jc::nd(lc); ++w) {
          // A wire with more than 100 digits that starts at 0 is emptied. This comes before
          // check_index, which passes over wires with a zero count.
          if (IQ(lc + w) > 100 && IQ(l1 + w) == 0) {
            REPORT("JCPACK", 15, Severity::info,
                   fortran::format(I(15, IQ(lc + w)), " hits at wire ", I(4, w), " in sec ", I(3, s)));
            IQ(lc + w) = 0;
          }
        }
        check_index(s);
      } else {
        unpack_b(s, 13);
      }
    }
    // Closed first, because JCPCKU opens the area itself. The digit sectors expanded above have
    // CJDW at link 1 by then, so it passes over them and goes on to the truth and hit banks.
    close_area();
    if (jc::monte_carlo()) JCPCKU();
    return;
  }
  if (!jc::monte_carlo()) {
    bool first = true;
    for (int s = 1; tree && s <= 24 && s <= jc::nl(JCPALI.I(kDg)); ++s) {
      const int l = jc::link(JCPALI.I(kDg), s);
      if (l > 0 && !jc::named(l, "CJDP")) pack_a(s, first);
    }
    close_area();
    return;
  }
  close_area();
  JCPCKP();
}
