// The built-in definitions of the four trigger and two pre-trigger periods:
// signal maps, section layout, gate arrays and condition records.
#include <initializer_list>
#include <vector>

#include "calib/tr/images.hpp"
#include "calib/tr/tr.hpp"

namespace {

using tr::PretriggerImage;
using tr::TriggerImage;

// Characters as big-endian EBCDIC codes, four to a word.
int32_t ebcdic_word(const std::string& s, size_t from) {
  uint32_t w = 0;
  for (size_t i = 0; i < 4; ++i) {
    const char c = from + i < s.size() ? s[from + i] : ' ';
    uint32_t e = 0x40;
    if (c >= '0' && c <= '9') e = 0xF0u + static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'I') e = 0xC1u + static_cast<uint32_t>(c - 'A');
    else if (c >= 'J' && c <= 'R') e = 0xD1u + static_cast<uint32_t>(c - 'J');
    else if (c >= 'S' && c <= 'Z') e = 0xE2u + static_cast<uint32_t>(c - 'S');
    w = (w << 8) | e;
  }
  return static_cast<int32_t>(w);
}

struct Layout {
  const char* name;
  int date, time, format, length, map_at, records_at, nrec, gate_at;
};

// A definition being laid out, words from 1.
struct Builder {
  int32_t* w;
  int p;  // next free word
  void put(int32_t v) { w[p++ - 1] = v; }
};

void header(int32_t* w, const Layout& l) {
  for (int k = 0; k < 4; ++k) w[k] = ebcdic_word(l.name, static_cast<size_t>(4 * k));
  w[4] = ebcdic_word("TRIG", 0);
  w[5] = l.date;
  w[6] = l.time;
  w[7] = l.format;
  w[8] = l.length;
}

// Coincidence block of a trigger definition: masks, values (four words each).
using Block = std::array<int32_t, 8>;

// A block requiring signal bits a and b (trigger bits 1..120) on.
Block pair_on(int a, int b) {
  Block k{};
  for (int bit : {a, b}) {
    k[static_cast<size_t>((bit - 1) / 32)] |= static_cast<int32_t>(1u << ((bit - 1) % 32));
    k[static_cast<size_t>(4 + (bit - 1) / 32)] |= static_cast<int32_t>(1u << ((bit - 1) % 32));
  }
  return k;
}

void coincidence(Builder& b, const std::vector<Block>& blocks) {
  b.put(static_cast<int32_t>(3 + 8 * blocks.size()));
  b.put(2);
  b.put(static_cast<int32_t>(blocks.size()));
  for (const Block& k : blocks)
    for (int32_t v : k) b.put(v);
}

// n blocks of pairs of matrix bits (65-104), varied by the record.
std::vector<Block> matrix_pairs(int n, int seed) {
  std::vector<Block> v;
  for (int i = 0; i < n; ++i) v.push_back(pair_on(65 + (seed + 3 * i) % 40, 65 + (seed + 7 * i + 11) % 40));
  return v;
}

void standalone(Builder& b, std::array<int32_t, 4> masks) {
  b.put(10);
  b.put(1);
  for (int k = 0; k < 4; ++k) b.put(0);
  for (int32_t m : masks) b.put(m);
}

TriggerImage make_trigger(const Layout& l, const std::vector<int32_t>& map) {
  TriggerImage img{};
  int32_t* w = img.data();
  header(w, l);
  const int layer_at = l.map_at + 120;
  w[9] = l.map_at;
  w[10] = 120;
  w[11] = layer_at;
  w[12] = l.records_at - layer_at;
  w[13] = l.records_at;
  w[14] = l.gate_at - 8 - l.records_at;
  w[15] = l.gate_at - 8;
  w[16] = 8;
  w[17] = l.gate_at;
  w[18] = 5;
  for (size_t i = 0; i < map.size(); ++i) w[static_cast<size_t>(l.map_at - 1) + i] = map[i];

  // Condition records, the first eight as in the earliest period.
  Builder b{w, l.records_at};
  b.put(l.nrec);
  standalone(b, {0x00709014, 0x00418000, 0x0000005B, 0x00000180});
  coincidence(b, {Block{0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0}, Block{0x00020000, 0, 0, 0, 0x00020000, 0, 0, 0},
                  Block{0x00004480, 0, 0, 0, 0x00004000, 0, 0, 0}});
  coincidence(b, matrix_pairs(11, 1));
  coincidence(b, matrix_pairs(6, 5));
  coincidence(b, matrix_pairs(6, 9));
  b.put(2);
  b.put(0);
  standalone(b, {0, 0x00000001, 0, 0});
  coincidence(b, matrix_pairs(12, 13));
  if (l.nrec > 8) {
    // The later periods: seven short records and one list filling the
    // records section up to the further section.
    const int left = l.gate_at - 8 - b.p;  // words for the last eight records
    int n3 = 0;
    while ((left - 14 - n3 - 3) % 8 != 0) ++n3;
    for (int i = 0; i < 7; ++i) {
      if (i < n3) {
        b.put(3);
        b.put(2);
        b.put(0);
      } else {
        b.put(2);
        b.put(0);
      }
    }
    coincidence(b, matrix_pairs((left - 14 - n3 - 3) / 8, 17));
  }
  // Layer usage: one entry per record.
  Builder u{w, layer_at};
  u.put(l.nrec);
  for (int r = 0; r < l.nrec && u.p + 1 < l.records_at; ++r) {
    u.put(2);
    u.put(r == 0 || r == 6 ? 1 : 2);
  }
  const uint32_t gates[5] = {0x3FFFF, 0x7, 0x3FFFF, 0x3FFFF, 0x7FFF};
  for (int k = 0; k < 5; ++k) w[l.gate_at - 1 + k] = static_cast<int32_t>(gates[k]);
  w[l.length - 1] = tr::kTriggerCheck;
  return img;
}

std::vector<int32_t> map_022() {
  return {1,  2,  3,  4,   5,   6,   7,   8,   9,   10,  95,  16,  15,  41,  18,  44,  19,  20,  0,   0,   28,
          34, 35, 0,  65,  66,  67,  68,  69,  70,  0,   0,   51,  52,  48,  0,   55,  56,  63,  64,  0,   60,
          0,  0,  73, 61,  62,  36,  37,  32,  33,  42,  43,  27,  22,  49,  50,  0,   71,  72,  11,  0,   78,
          79, 81, 82, 83,  84,  85,  86,  87,  88,  89,  117, 0,   91,  92,  93,  94,  0,   96,  97,  98,  99,
          100, 101, 102, 103, 104, 0, 106, 107, 108, 109, 110, 111, 112, 113, 0, 0, 0, 0, 119, 116, 118};
}

std::vector<int32_t> map_028() {
  auto m = map_022();
  m[38] = 59;
  m[39] = 47;
  m[61] = 77;
  return m;
}

std::vector<int32_t> map_035() {
  auto m = map_028();
  m[12] = 25;
  m[18] = 21;
  m[19] = 23;
  m[23] = 12;
  m[30] = 24;
  m[31] = 26;
  m[62] = 74;
  return m;
}

std::vector<int32_t> map_050() {
  return {1,   2,   3,   4,   5,   6,   13,  8,   9,   10,  24,  26,  25,  41,  18,  44,  19,  20,  21,  23,  28,
          34,  35,  12,  22,  125, 126, 127, 128, 129, 130, 131, 51,  52,  48,  132, 55,  56,  0,   0,   38,  60,
          39,  30,  73,  61,  62,  36,  37,  32,  33,  42,  43,  27,  121, 49,  50,  122, 123, 124, 75,  77,  74,
          79,  81,  82,  83,  84,  85,  86,  87,  88,  89,  117, 0,   91,  92,  93,  94,  95,  96,  97,  98,  99,
          100, 101, 102, 103, 104, 0,   106, 107, 108, 109, 110, 111, 112, 113, 0,   0,   0,   0,   119, 116, 118};
}

// Pre-trigger records: halves h1..h8 of a stand-alone list, blocks of eight halves.
void pre_standalone(Builder& b, std::array<int32_t, 8> h) {
  b.put(10);
  b.put(1);
  for (int32_t v : h) b.put(v);
}

void pre_coincidence(Builder& b, const std::vector<std::array<int32_t, 8>>& blocks) {
  b.put(static_cast<int32_t>(3 + 8 * blocks.size()));
  b.put(2);
  b.put(static_cast<int32_t>(blocks.size()));
  for (const auto& k : blocks)
    for (int32_t v : k) b.put(v);
}

PretriggerImage make_pretrigger(const Layout& l, int word20, bool later) {
  PretriggerImage img{};
  int32_t* w = img.data();
  header(w, l);
  const int layer_at = l.map_at + 68;
  w[9] = l.map_at;
  w[10] = 68;
  w[11] = layer_at;
  w[12] = l.records_at - layer_at;
  w[13] = l.records_at;
  w[14] = l.gate_at - 1 - l.records_at;
  w[15] = l.gate_at - 1;
  w[16] = 1;
  w[17] = l.gate_at;
  w[18] = 1;
  w[19] = word20;
  int32_t* map = w + l.map_at - 1;
  for (int s = 1; s <= 42; ++s) map[s - 1] = s;
  map[48] = 49;
  map[62] = 63;
  map[63] = 64;
  if (later) {
    const int32_t m42[5] = {47, 48, 44, 45, 46};
    for (int i = 0; i < 5; ++i) map[41 + i] = m42[i];
    for (int s = 54; s <= 62; ++s) map[s - 1] = s;
  }
  Builder b{w, l.records_at};
  b.put(l.nrec);
  pre_standalone(b, {0, 0, 0, 0, 0x1200, 0x3300, 0, 0});
  pre_standalone(b, {0, 0, 0, 0, 0x0021, 0, 0, 0});
  pre_standalone(b, {0, 0, 0, 0, 0, 0, 0x0100, 0});
  if (!later) {
    pre_standalone(b, {0, 0, 0, 0, 0, 0, 0x0200, 0});
    pre_coincidence(b, {{0x2100, 0, 0, 0, 0x2100, 0, 0, 0}});
    b.put(2);
    b.put(0);
    b.put(2);
    b.put(0);
    pre_standalone(b, {0, 0, 0, 0, 0, 0, 0, 0x4001});
  } else {
    pre_standalone(b, {0, 0, 0, 0, 0, 0, 0x2600, 0});
    pre_coincidence(b, {{0x2100, 0, 0, 0, 0x2100, 0, 0, 0}});
    pre_standalone(b, {0, 0, 0, 0, 0, 0, 0, 0x10E0});
    pre_coincidence(b, {{0x3300, 0x3300, 0, 0x1000, 0, 0, 0, 0x1000},
                        {0x3300, 0x3300, 0, 0x0040, 0, 0, 0, 0x0040},
                        {0x3300, 0x3300, 0, 0x0080, 0, 0, 0, 0x0080}});
    pre_standalone(b, {0, 0, 0, 0, 0, 0, 0, 0x4001});
  }
  Builder u{w, layer_at};
  u.put(l.nrec);
  for (int r = 0; r < l.nrec && u.p + 1 < l.records_at; ++r) {
    u.put(2);
    u.put(r == 4 || (later && r == 6) ? 2 : 1);
  }
  w[l.length - 1] = tr::kPretriggerCheck;
  return img;
}

}  // namespace

namespace tr {

const TriggerImage& trigger_image(const std::string& name) {
  static const TriggerImage v22 = make_trigger({"VTRIG022", 900807, 214500, 100, 550, 21, 195, 8, 545}, map_022());
  static const TriggerImage v28 = make_trigger({"VTRIG028", 910725, 112600, 200, 576, 22, 202, 16, 571}, map_028());
  static const TriggerImage v35 = make_trigger({"VTRIG035", 921109, 180800, 200, 628, 22, 205, 16, 623}, map_035());
  static const TriggerImage v50 = make_trigger({"VTRIG050", 930715, 190700, 200, 686, 22, 211, 16, 681}, map_050());
  if (name == "VTRIG028") return v28;
  if (name == "VTRIG035") return v35;
  if (name == "VTRIG050") return v50;
  return v22;
}

const PretriggerImage& pretrigger_image(const std::string& name) {
  static const PretriggerImage p03 = make_pretrigger({"PDEF003", 920713, 103100, 100, 185, 23, 117, 8, 184}, 159, false);
  static const PretriggerImage p13 = make_pretrigger({"PDEF013", 930625, 111100, 100, 219, 23, 118, 8, 218}, 64, true);
  return name == "PDEF013" ? p13 : p03;
}

}  // namespace tr
