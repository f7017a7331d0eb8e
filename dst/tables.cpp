// The word dictionary held in the global blocks, the version cascade that
// cuts it down to the words a DST version carries, and the particle-name
// table of the Monte-Carlo trees.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dst/dictionary.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

// Keeps the word dictionary of the DST blocks in step with the version being read, and turns
// Monte-Carlo particle codes into names. QGDATA loads the full dictionary into the global blocks,
// and QGMDAT calls it and then removes the words a version lacks, one by one. Each removal updates
// the position tables, the name and format lists, the counts and the users' registered words
// together. Lookups by name go through a fixed hash of the full dictionary to a word's current
// position. The version held here lets QGMDAT skip needless rebuilds; 0 stands for none.
int g_adapted = 0;  // version the tables describe

// In both tables word 0 is the number of words now present, and word k is the current position of
// full-dictionary word k, or kNoWord once it is removed. A null pointer means the type has no such
// table.
struct Tables {
  int32_t* ipos;
  int32_t* rpos;
};

// Position tables by type; USER has none, DTE no real table.
Tables tables(int t) {
  switch (t) {
    case qg::kGNRL: return {QGGIPA.words(), QGGRPA.words()};
    case qg::kCTRK: return {QGCIPA.words(), QGCRPA.words()};
    case qg::kPRES: return {QGPIPA.words(), QGPRPA.words()};
    case qg::kECAL: return {QGEIPA.words(), QGERPA.words()};
    case qg::kTOF: return {QGTIPA.words(), QGTRPA.words()};
    case qg::kHCAL: return {QGHIPA.words(), QGHRPA.words()};
    case qg::kMUON: return {QGMIPA.words(), QGMRPA.words()};
    case qg::kFDET: return {QGFIPA.words(), QGFRPA.words()};
    case qg::kVRTX: return {QGVIPA.words(), QGVRPA.words()};
    case qg::kATRK: return {QGAIPA.words(), QGARPA.words()};
    case qg::kSIW: return {QGSIPA.words(), QGSRPA.words()};
    case qg::kDTE: return {QGDIPA.words(), nullptr};
    default: return {nullptr, nullptr};
  }
}

// Cleared slots of /QGCDAT/ hold 0, which reads as an empty string.
std::string text4(int32_t w) { return w == 0 ? std::string() : fortran::hollerith_text(w); }

// /QGCDAT/ slot of the name or format of word p of type t.
int name_slot(bool real, int t, int p) { return real ? qgd::kRealNames + 79 * (t - 1) + p : 88 * (t - 1) + p; }
// Each type owns 88 integer and 79 real slots whatever its real word count, in the name lists as
// in the format lists. Integer word 3 of type 2 is thus 88 * 1 + 3 = 91 slots into its list.
int format_slot(bool real, int t, int p) {
  return real ? qgd::kRealFormats + 79 * (t - 1) + p : qgd::kIntFormats + 88 * (t - 1) + p;
}

// The registration bank of user variables, 0 when none.
int registrations() {
  int lqgc = RCLINK.I(lk::kQGC);
  if (lqgc <= 0 || IQ(lqgc - 3) < 1) return 0;
  int l = LQ(lqgc - 1);
  if (l <= 0 || QGBDEF.I(qgb::kNreg) <= 0) return 0;
  return l;
}

// A registration takes five data words. The count is capped by what the bank can hold, so that 12
// data words allow two registrations even if the counter says more.
int nregistrations(int lreg) {
  int n = QGBDEF.I(qgb::kNreg);
  int cap = IQ(lreg - 1) / 5;
  return n < cap ? n : cap;
}

// Re-resolve every registration by its word name against the full lists.
void resolve_registrations() {
  int lreg = registrations();
  if (lreg == 0) return;
  for (int k = 0, n = nregistrations(lreg); k < n; ++k) {
    int e = lreg + 5 * k;
    // Word 1 of an entry is the type and word 2 the position, negative for a real word and
    // positive for an integer one. Word 5 holds the name, which stays fixed while positions shift.
    int t = IQ(e + 1), pos = IQ(e + 2);
    if (t < 1 || t > 13 || pos == 0) continue;
    bool real = pos < 0;
    int p = std::abs(pos), nfull = real ? 79 : 88;
    int32_t name = IQ(e + 5);
    // Positions may have been lowered by removals for an earlier version. A real word registered
    // at -11 whose name is now found at 12 is set to -12; a name found nowhere keeps its old
    // position.
    if (p <= nfull && QGCDAT.I(name_slot(real, t, p)) == name) continue;
    for (int j = 1; j <= nfull; ++j)
      if (QGCDAT.I(name_slot(real, t, j)) == name) {
        IQ(e + 2) = real ? -j : j;
        break;
      }
  }
}

void remove_word(bool real, int t, int p, int32_t* jpos, int32_t& ncount, int nfull) {
  const char* routine = real ? "QGDDAR" : "QGDDAI";
  int top = real ? 79 : 88;
  // Name and title are taken before the lists are moved up, because slot p belongs to the next
  // word afterwards and the message about user requests still needs the old name.
  std::string name = fortran::fixed(p >= 1 && p <= top ? text4(QGCDAT.I(name_slot(real, t, p))) : "", 4);
  std::string title = qg::block_title(t);
  int n = ncount;
  if (p < 1) {
    // Not in the tables (already removed): nothing to take out.
    set_rcrep("Fatal error removing word " + name + (real ? " from " : " from block ") + title);
    REPORT(routine, 1, Severity::crash);
    return;
  }
  if (p <= n) {
    set_rcrep("Removing " + name + " from " + title + " data definition");
    REPORT(routine, 2, Severity::info);
  } else {
    set_rcrep("Fatal error removing word " + name + (real ? " from " : " from block ") + title);
    REPORT(routine, 1, Severity::crash);
  }
  // Closes the gap in the position table: with positions 1, 2, 3, 4, removing position 2 leaves 1,
  // kNoWord, 2, 3. The loop runs over the full dictionary, not the current count, since words
  // behind the gap can sit at any index up to nfull.
  for (int k = 0; k < nfull; ++k) {
    if (jpos[k] == p)
      jpos[k] = qg::kNoWord;
    else if (jpos[k] > p)
      --jpos[k];
  }
  // Names and formats move up by one slot together, so that a current position finds both. The old
  // count n bounds the loop, which is why the count goes down only afterwards.
  for (int j = p; j < n && j < top; ++j) {
    QGCDAT.I(name_slot(real, t, j)) = QGCDAT.I(name_slot(real, t, j + 1));
    QGCDAT.I(format_slot(real, t, j)) = QGCDAT.I(format_slot(real, t, j + 1));
  }
  --ncount;
  // The count lives in two places, word 0 of the position table, reached through ncount, and this
  // block; both must change together.
  QGBDEF.I((real ? qgb::kNreal : qgb::kNint) + t - 1) = ncount;

  int lreg = registrations();
  if (lreg == 0) return;
  for (int k = 0, nr = nregistrations(lreg); k < nr; ++k) {
    int e = lreg + 5 * k;
    if (IQ(e + 1) != t) continue;
    int pos = IQ(e + 2);
    // The sign tells the two kinds apart, so a real removal skips positions of zero or more and an
    // integer removal those of zero or less.
    if (real ? pos >= 0 : pos <= 0) continue;
    int ap = std::abs(pos);
    if (ap == p) {
      set_rcrep("User requests " + title + ":" + name + ". Not on input.");
      REPORT(routine, 3, Severity::crash);
    } else if (ap > p) {
      // Moves the position one step towards zero to follow the shifted lists: a real -12 becomes
      // -11, an integer 12 becomes 11.
      IQ(e + 2) = real ? pos + 1 : pos - 1;
    }
  }
}

// Remove the named integer or real word of type t from the current tables.
void drop_int(int t, const char* name) {
  // Word 0 is the count, so the table handed on starts at word 1, while the count goes by
  // reference and is lowered in place. The position is looked up by name at each call because
  // earlier removals may have shifted it.
  int32_t* ip = tables(t).ipos;
  QGDDAI(t, qg::int_pos(t, name), ip + 1, ip[0], qg::full_int_count(t));
}
void drop_real(int t, const char* name) {
  int32_t* rp = tables(t).rpos;
  QGDDAR(t, qg::real_pos(t, name), rp + 1, rp[0], qg::full_real_count(t));
}

struct Particle {
  int code;
  const char* name;
};
// Keyed by the compressed codes that QGCOMP returns. Several codes share a name, such as 101 and
// 111 for the pion, since charge isn't part of the text.
const Particle kParticles[] = {
    {1, "d"}, {2, "u"}, {3, "s"}, {4, "c"}, {5, "b"}, {6, "t"}, {7, "l"}, {8, "h"}, {11, "e"},
    {12, "nu_e"}, {13, "mu"}, {14, "nu_mu"}, {15, "tau"}, {16, "nu_tau"}, {17, "chi"},
    {18, "nu_chi"}, {21, "g"}, {22, "gamma"}, {23, "Z"}, {24, "W"}, {25, "H"}, {32, "Z'"},
    {33, "Z\""}, {34, "W'"}, {35, "H'"}, {36, "H\""}, {37, "H"}, {40, "R"}, {81, "specflav"},
    {82, "rndmflav"}, {83, "phasespa"}, {84, "c-hadron"}, {85, "b-hadron"}, {86, "t-hadron"},
    {87, "l-hadron"}, {88, "h-hadron"}, {89, "Wvirt"}, {91, "dtypediq"}, {92, "utypediq"},
    {93, "CMshower"}, {95, "deuteron"}, {96, "triton"}, {97, "alpha"}, {98, "CELLjet"},
    {99, "table"}, {101, "pi"}, {102, "K"}, {103, "K"}, {104, "D"}, {105, "D"}, {106, "D_s"},
    {107, "B"}, {108, "B"}, {109, "B_s"}, {111, "pi"}, {112, "eta"}, {113, "eta'"}, {114, "eta_c"},
    {115, "eta_b"}, {116, "eta_t"}, {117, "eta_l"}, {118, "eta_h"}, {121, "rho"}, {122, "K*"},
    {123, "K*"}, {124, "D*"}, {125, "D*"}, {126, "D*_s"}, {127, "B*"}, {128, "B*"}, {129, "B*_s"},
    {131, "rho"}, {132, "omega"}, {133, "phi"}, {134, "J/psi"}, {135, "Upsilon"}, {136, "Theta"},
    {137, "Theta_l"}, {138, "Theta_h"}, {141, "b_1"}, {142, "K_1"}, {143, "K_1"}, {144, "D_1"},
    {145, "D_1"}, {146, "D_1s"}, {147, "B_1"}, {148, "B_1"}, {149, "B_1s"}, {151, "b_1"},
    {152, "h_1"}, {153, "h'_1"}, {154, "h_1c"}, {155, "h_1b"}, {156, "h_1t"}, {157, "h_1l"},
    {158, "h_1h"}, {161, "a_0"}, {162, "K*_0"}, {163, "K*_0"}, {164, "D*_0"}, {165, "D*_0"},
    {166, "D*_0s"}, {167, "B*_0"}, {168, "B*_0"}, {169, "B*_0s"}, {171, "a_0"}, {172, "f_0"},
    {173, "f'_0"}, {174, "chi_0c"}, {175, "chi_0b"}, {176, "chi_0t"}, {177, "chi_0l"},
    {178, "chi_0h"}, {181, "a_1"}, {182, "K*_1"}, {183, "K*_1"}, {184, "D*_1"}, {185, "D*_1"},
    {186, "D*_1s"}, {187, "B*_1"}, {188, "B*_1"}, {189, "B*_1s"}, {191, "a_1"}, {192, "f_1"},
    {193, "f'_1"}, {194, "chi_1c"}, {195, "chi_1b"}, {196, "chi_1t"}, {197, "chi_1l"},
    {198, "chi_1h"}, {201, "a_2"}, {202, "K*_2"}, {203, "K*_2"}, {204, "D*_2"}, {205, "D*_2"},
    {206, "D*_2s"}, {207, "B*_2"}, {208, "B*_2"}, {209, "B*_2s"}, {211, "a_2"}, {212, "f_2"},
    {213, "f'_2"}, {214, "chi_2c"}, {215, "chi_2b"}, {216, "chi_2t"}, {217, "chi_2l"},
    {218, "chi_2h"}, {221, "K_L"}, {222, "K_S"}, {306, "Lambda"}, {312, "Lambda_c"}, {314, "Xi_c"},
    {315, "Xi_c"}, {322, "Lambda_b"}, {324, "Xi_b"}, {325, "Xi_b"}, {332, "n"}, {333, "p"},
    {335, "Sigma"}, {336, "Sigma"}, {337, "Sigma"}, {338, "Xi"}, {339, "Xi"}, {341, "Sigma_c"},
    {342, "Sigma_c"}, {343, "Sigma_c"}, {344, "Xi'_c"}, {345, "Xi'_c"}, {346, "Omega_c"},
    {351, "Sigma_b"}, {352, "Sigma_b"}, {353, "Sigma_b"}, {354, "Xi'_b"}, {355, "Xi'_b"},
    {356, "Omega_b"}, {361, "Delta"}, {362, "Delta"}, {363, "Delta"}, {364, "Delta"},
    {365, "Sigma*"}, {366, "Sigma*"}, {367, "Sigma*"}, {368, "Xi*"}, {369, "Xi*"}, {370, "Omega"},
    {371, "Sigma*_c"}, {372, "Sigma*_c"}, {373, "Sigma*_c"}, {374, "Xi*_c"}, {375, "Xi*_c"},
    {376, "Omega*_c"}, {381, "Sigma*_b"}, {382, "Sigma*_b"}, {383, "Sigma*_b"}, {384, "Xi*_b"},
    {385, "Xi*_b"}, {386, "Omega*_b"},
};

}  // namespace

namespace qg {

int type_index(std::string_view name, bool views) {
  // The name blank-padded to four characters as one word (trailing blanks
  // and nulls left out), compared with the types' words: the fix-ups and
  // the DST readers ask for a type by name at every word.
  std::size_t n = name.size();
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
  if (n > 4) return 0;
  // Starts from four blanks and swaps each one for a character by XOR: 0x20 ^ ('A' ^ 0x20) is 'A'.
  // Unused places stay blank, so "SIW" and "SIW " give the same word. The first character goes
  // into the lowest byte.
  uint32_t key = 0x20202020u;
  for (std::size_t i = 0; i < n; ++i)
    key ^= (static_cast<uint32_t>(static_cast<unsigned char>(name[i])) ^ 0x20u) << (8 * i);
  // Built once, on the first call: the 13 block types and then the three views, which are returned
  // as 14 to 16 if the caller asks for views.
  static const auto ids = [] {
    std::array<int32_t, 16> a{};
    for (int t = 1; t <= 13; ++t) a[static_cast<size_t>(t - 1)] = fortran::hollerith(kTypes[t - 1].name);
    for (int v = 0; v < 3; ++v) a[static_cast<size_t>(13 + v)] = fortran::hollerith(kViews[v].name);
    return a;
  }();
  const int32_t word = static_cast<int32_t>(key);
  for (int t = 1; t <= 13; ++t)
    if (word == ids[static_cast<size_t>(t - 1)]) return t;
  if (views)
    for (int v = 0; v < 3; ++v)
      if (word == ids[static_cast<size_t>(13 + v)]) return 14 + v;
  return 0;
}

std::string block_name(int t) { return t >= 1 && t <= 13 ? kTypes[t - 1].name : "    "; }
std::string block_title(int t) { return t >= 1 && t <= 13 ? kTypes[t - 1].title : std::string(12, ' '); }
int32_t* int_positions(int t) { return tables(t).ipos; }
int32_t* real_positions(int t) { return tables(t).rpos; }
int full_int_count(int t) { return t >= 1 && t <= 13 ? kTypes[t - 1].nint : 0; }
int full_real_count(int t) { return t >= 1 && t <= 13 ? kTypes[t - 1].nreal : 0; }

namespace {
// A dictionary name as a key: its four characters and a mark; a name of
// another length has no key (0) and matches no word.
constexpr uint64_t kKeyMark = uint64_t{1} << 32;
// The mark in bit 32 keeps each key nonzero, as a zero key denotes a free slot in the hash table.
uint64_t key_of4(const char* c) {
  uint64_t k = kKeyMark;
  for (int i = 0; i < 4; ++i) k |= uint64_t{static_cast<unsigned char>(c[i])} << (8 * i);
  return k;
}
uint64_t name_key(const char* name) { return std::strlen(name) == 4 ? key_of4(name) : 0; }

// Every type's integer (0) and real (1) word names by key, in an open
// hash table of kSlots slots each: a key's slot holds the full-dictionary
// index (from 1) of the first word of that name.
constexpr int kSlots = 128;
// Keeps the top 7 bits of the product, a number from 0 to 127. The shift and kSlots belong
// together: another table size needs another shift.
size_t slot_of(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 57); }
struct NameKeys {
  struct Slot {
    uint64_t key = 0;
    int index = 0;
  };
  // Indexed by type minus one, then 0 for integers or 1 for reals.
  std::array<std::array<std::array<Slot, kSlots>, 2>, 13> table{};
  NameKeys() {
    for (int t = 0; t < 13; ++t)
      for (int r = 0; r < 2; ++r) {
        const int n = r ? kTypes[t].nreal : kTypes[t].nint;
        const Word* w = r ? kTypes[t].reals : kTypes[t].ints;
        auto& row = table[static_cast<size_t>(t)][static_cast<size_t>(r)];
        for (int k = 0; k < n; ++k) {
          const uint64_t key = name_key(w[k].name);
          if (!key) continue;
          // A collision moves on to the next slot, wrapping at the end. A name met again finds its
          // own key and isn't stored twice, so the lower index stays. A list must leave at least
          // one slot free, or a search for an absent name would not end.
          size_t i = slot_of(key);
          while (row[i].key && row[i].key != key) i = (i + 1) % kSlots;
          if (!row[i].key) row[i] = {key, k + 1};
        }
      }
  }
};

// The word's full-dictionary index (from 1) in type t, 0 when not there; the
// word is taken as its first four characters, blank padded, and one longer
// than four without its trailing blanks is none.
int full_index(int t, bool real, const std::string& word) {
  if (fortran::len_trim(word) > 4) return 0;
  char c[4] = {' ', ' ', ' ', ' '};
  std::memcpy(c, word.data(), std::min<size_t>(word.size(), 4));
  const uint64_t key = key_of4(c);
  // Built at the first lookup from the constant dictionary. It yields full-dictionary indices,
  // which version changes don't touch, so it needs no refresh. The type must be 1 to 13; int_pos
  // and real_pos ensure this by testing the table pointer first.
  static const NameKeys keys;
  const auto& row = keys.table[static_cast<size_t>(t - 1)][real ? 1 : 0];
  for (size_t i = slot_of(key); row[i].key; i = (i + 1) % kSlots)
    if (row[i].key == key) return row[i].index;
  return 0;
}
}  // namespace

// Works in two steps: the name gives the full-dictionary index, and the position table turns that
// into the current position. A type without a table, an unknown name and a removed word all give
// kNoWord.
int int_pos(int t, const std::string& word) {
  int32_t* p = int_positions(t);
  if (!p) return kNoWord;
  int k = full_index(t, false, word);
  return k ? p[k] : kNoWord;
}

int real_pos(int t, const std::string& word) {
  int32_t* p = real_positions(t);
  if (!p) return kNoWord;
  int k = full_index(t, true, word);
  return k ? p[k] : kNoWord;
}

// Takes a current position, not a full-dictionary index, as the lists are closed up at each
// removal. Numbers outside the slots of a type give an empty string.
std::string int_name(int t, int p) {
  return t >= 1 && t <= 13 && p >= 1 && p <= 88 ? text4(QGCDAT.I(name_slot(false, t, p))) : std::string();
}
std::string real_name(int t, int p) {
  return t >= 1 && t <= 13 && p >= 1 && p <= 79 ? text4(QGCDAT.I(name_slot(true, t, p))) : std::string();
}
std::string int_format(int t, int p) {
  return t >= 1 && t <= 13 && p >= 1 && p <= 88 ? text4(QGCDAT.I(format_slot(false, t, p))) : std::string();
}
std::string real_format(int t, int p) {
  return t >= 1 && t <= 13 && p >= 1 && p <= 79 ? text4(QGCDAT.I(format_slot(true, t, p))) : std::string();
}

int adapted_version() { return g_adapted; }
// Makes the next QGMDAT call with a nonzero version rebuild the tables instead of trusting those
// left from before.
void reset_adapted_version() { g_adapted = 0; }
XTAVO_JOB_RESET(reset_adapted_version, kDst)

}  // namespace qg

// Gives 0 for a word that is unknown or removed, so a caller can test the result as a plain yes or
// no.
int gnrl_int_pos(const std::string& word) {
  int p = qg::int_pos(qg::kGNRL, word);
  return p > 0 ? p : 0;
}
int gnrl_real_pos(const std::string& word) {
  int p = qg::real_pos(qg::kGNRL, word);
  return p > 0 ? p : 0;
}

void QGDATA() {
  using qg::kTypes;
  for (int t = 1; t <= 13; ++t) {
    Tables tb = tables(t);
    if (tb.ipos) {
      // In the full dictionary each word sits at its own index, so the table starts as the
      // identity with the count in word 0.
      tb.ipos[0] = kTypes[t - 1].nint;
      for (int k = 1; k <= kTypes[t - 1].nint; ++k) tb.ipos[k] = k;
    }
    if (tb.rpos) {
      tb.rpos[0] = kTypes[t - 1].nreal;
      for (int k = 1; k <= kTypes[t - 1].nreal; ++k) tb.rpos[k] = k;
    }
  }
  // Slots past the end of a type's list must read as empty, and names from an earlier, closed-up
  // state must not remain.
  QGCDAT.clear();
  for (int t = 1; t <= 13; ++t) {
    const qg::TypeDict& d = kTypes[t - 1];
    std::memcpy(QGCDEF.names[t - 1], d.name, 4);
    std::memcpy(QGCDEF.titles[t - 1], d.title, 12);
    QGBDEF.I(qgb::kIds + t - 1) = fortran::hollerith(d.name);
    QGBDEF.I(qgb::kNint + t - 1) = d.nint;
    QGBDEF.I(qgb::kNreal + t - 1) = d.nreal;
    for (int j = 1; j <= d.nint; ++j) {
      QGCDAT.I(name_slot(false, t, j)) = fortran::hollerith(d.ints[j - 1].name);
      QGCDAT.I(format_slot(false, t, j)) = fortran::hollerith(d.ints[j - 1].format);
    }
    for (int j = 1; j <= d.nreal; ++j) {
      QGCDAT.I(name_slot(true, t, j)) = fortran::hollerith(d.reals[j - 1].name);
      QGCDAT.I(format_slot(true, t, j)) = fortran::hollerith(d.reals[j - 1].format);
    }
  }
  // The Monte-Carlo views: names then formats, integers then reals.
  struct View {
    int names_i, names_r, formats_i, formats_r;
  };
  // The third view has no integer lists. Its offsets of 0 rely on its integer count being zero, as
  // an integer word would otherwise land in the name slots of type 1.
  const View v[3] = {{qgd::kTreeIntNames, qgd::kTreeRealNames, qgd::kTreeIntFormats, qgd::kTreeRealFormats},
                     {qgd::kJetsIntNames, qgd::kJetsRealNames, qgd::kJetsIntFormats, qgd::kJetsRealFormats},
                     {0, qgd::kXtraRealNames, 0, qgd::kXtraRealFormats}};
  for (int k = 0; k < 3; ++k) {
    const qg::TypeDict& d = qg::kViews[k];
    for (int j = 1; j <= d.nint; ++j) {
      QGCDAT.I(v[k].names_i + j) = fortran::hollerith(d.ints[j - 1].name);
      QGCDAT.I(v[k].formats_i + j) = fortran::hollerith(d.ints[j - 1].format);
    }
    for (int j = 1; j <= d.nreal; ++j) {
      QGCDAT.I(v[k].names_r + j) = fortran::hollerith(d.reals[j - 1].name);
      QGCDAT.I(v[k].formats_r + j) = fortran::hollerith(d.reals[j - 1].format);
    }
  }
  // Has to come last: it compares the registered names with the lists just filled and brings back
  // full-dictionary positions.
  resolve_registrations();
}

void QGMDAT(int ivers) {
  int v = ivers, l = g_adapted;
  if (v == l) return;
  // Versions 400 to 406 pass the same tests below and so lose the same words, as do 409 to 412.
  // Moving within such a group leaves the tables as they are, and the recorded version stays that
  // of the first one seen.
  if (v >= 400 && v <= 406 && l >= 400 && l <= 406) return;
  if (v >= 409 && v <= 412 && l >= 409 && l <= 412) return;
  // The steps below can only take words out, so words removed for the previous version must be
  // restored first.
  QGDATA();
  // These versions keep the full dictionary without any removal.
  if (v <= 313) {
    g_adapted = v;
    return;
  }
  using namespace qg;
  // The tests add up rather than exclude each other. Version 410 loses the eight words here and
  // then the five GNRL integers at the end; version 407 also loses four FDET words and BTZ in
  // between.
  if (v >= 400) {
    for (const char* w : {"ECON", "ECO2", "FMOM", "DIST", "ECOR"}) drop_real(kCTRK, w);
    drop_int(kCTRK, "NBEC");
    drop_real(kECAL, "CDST");
    drop_real(kECAL, "DFSB");
  }
  if (v <= 406) {
    drop_int(kGNRL, "NSIW");
    for (const char* w : {"MWD1", "MWD2", "MWD3"}) drop_real(kCTRK, w);
  }
  if (v <= 407)
    for (const char* w : {"BKM ", "PHFK", "TFK ", "EFK "}) drop_real(kFDET, w);
  if (v <= 408) drop_real(kGNRL, "BTZ");
  if (v <= 412) {
    drop_int(kGNRL, "TETR");
    drop_int(kGNRL, "TENC");
  }
  if (v <= 413)
    for (const char* w : {"TPD1", "TPD2", "TRPU"}) drop_int(kGNRL, w);
  g_adapted = v;
}

// jword is a current position and jpos the position table without its count word. ncount is
// lowered by the call, so it must be the variable that holds the count, not a copy.
void QGDDAI(int itype, int jword, int32_t* jpos, int32_t& ncount, int nfull) {
  remove_word(false, itype, jword, jpos, ncount, nfull);
}

void QGDDAR(int itype, int jword, int32_t* jpos, int32_t& ncount, int nfull) {
  remove_word(true, itype, jword, jpos, ncount, nfull);
}

// Folds a particle code into a small table index, with 0 for codes it doesn't accept. Codes up to
// 100 map to their absolute value. Larger ones are split into decimal digits: s is the last, c, b
// and qa the next three, and r the fifth. For most codes the sign is dropped, so particle and
// antiparticle share an index.
int QGCOMP(int kf) {
  long a = std::labs(static_cast<long>(kf));
  if (a == 0 || a >= 100000) return 0;
  if (a <= 100) return static_cast<int>(a);
  int r = (a / 10000) % 10, qa = (a / 1000) % 10, b = (a / 100) % 10, c = (a / 10) % 10, s = a % 10;
  // A last digit of 0 is accepted for 130 and 310 alone, the K_L and K_S, and with a positive
  // sign.
  if (s == 0) return kf == 130 ? 221 : kf == 310 ? 222 : 0;
  // True when the thousands digit is nonzero, which separates diquarks and baryons from mesons.
  if (a - 10000 * r >= 1000) {
    if (r <= 1 && c == 0) {
      // Diquarks have a zero tens digit. The result depends on whether the first digit is odd or
      // even: 1103 gives 91 and 2101 gives 92.
      bool ok = (s == 1 || s == 3) && qa != 9 && b != 0 && b != 9 && qa >= b && !(s == 1 && qa == b);
      return ok ? 91 + ((qa - 1) % 2) : 0;
    }
    if (r != 0) return 0;
    // Number of places taken by baryons with a smaller first digit: 0, 1, 4, 10 and 20 for digits
    // 1 to 5.
    int tri = (qa + 1) * (qa - 1) * qa / 6;
    if (s == 2) {
      if (!(qa != 9 && b != 0 && b != 9 && c != 9 && qa > c && qa >= b)) return 0;
      if (qa > 5 || b > 3 || c > 3) return qa + 80;
      // Lambda-like states, with b below c, count from 300 and the others from 330. For 3122 this
      // is 1 + 300 + 1 + 4 = 306, Lambda; for 2212 it is 1 + 330 + 1 + 1 = 333, the proton.
      return (b < c ? b + 300 + c * (c - 1) / 2 : c + 330 + b * (b - 1) / 2) + tri;
    }
    if (s == 4) {
      if (!(qa != 9 && b != 0 && b != 9 && c != 9 && qa >= b && b >= c)) return 0;
      if (qa > 5 || b > 3) return qa + 80;
      // The same count with base 360 for the last digit 4: 2224 gives 2 + 360 + 1 + 1 = 364, a
      // Delta.
      return c + 360 + b * (b - 1) / 2 + tri;
    }
    return 0;
  }
  // Mesons.
  if (b == 0 || b == 9 || c == 0 || c == 9 || b < c) return 0;
  // A meson of equal quark digits is its own antiparticle, so a negative code is refused. The base
  // depends on r and s: 443 gives 4 + 130 = 134, the J/psi.
  if (b == c) {
    if (kf < 0) return 0;
    if (r == 0 && s == 1) return b + 110;
    if (r == 0 && s == 3) return b + 130;
    if (r == 1 && s == 3) return b + 150;
    if (r == 1 && s == 1) return b + 170;
    if (r == 2 && s == 3) return b + 190;
    if (r == 0 && s == 5) return b + 210;
    return 0;
  }
  if (b < 6 && c < 4) {
    // Places used by pairs with a smaller first digit. For 321, t is 1 and the result 2 + 1 + 100
    // = 103, a kaon.
    int t = (b - 2) * (b - 1) / 2;
    if (r == 0 && s == 1) return c + t + 100;
    if (r == 0 && s == 3) return c + t + 120;
    if (r == 1 && s == 3) return c + t + 140;
    if (r == 1 && s == 1) return c + t + 160;
    if (r == 2 && s == 3) return c + t + 180;
    if (r == 0 && s == 5) return c + t + 200;
    return 0;
  }
  // Mesons too heavy for the table share one entry per leading quark digit: 541 gives 85,
  // b-hadron.
  if ((s == 1 && r <= 1) || (s == 3 && r <= 2) || (s == 5 && r == 0)) return b + 80;
  return 0;
}

// On success chname is blank-padded to eight characters and ierr is 0. On failure ierr is -1 and
// chname keeps what the caller had in it.
void QGGTNM(int kf, std::string& chname, int& ierr) {
  int kc = QGCOMP(kf);
  if (kc >= 1 && kc <= 500) {
    // Stays blank if the index has no entry in the table, as for code 94; that still counts as
    // success.
    std::string name(8, ' ');
    for (const Particle& p : kParticles)
      if (p.code == kc) name = fortran::fixed(p.name, 8);
    chname = name;
    ierr = 0;
    return;
  }
  set_rcrep("Unknown lund code=" + fortran::field(fortran::I(8, kf)) +
            " gives compressed code=" + fortran::field(fortran::I(8, kc)));
  REPORT("QGGTNM", 1, Severity::error);
  ierr = -1;
}

// Finds the tree entry whose seventh word equals kine. Nothing is written when a bank is missing
// or no entry matches, so the caller has to preset itree and icode to recognise that case.
void QGFTYP(int kine, int& itree, int& icode) {
  int lmc = RCLINK.I(lk::kMC);
  if (lmc <= 0 || IQ(lmc - 3) < 1) return;
  int lgene = LQ(lmc - 1);
  // The bank must have a link and at least five data words before its first link and words 1 and 5
  // are read.
  if (lgene <= 0 || IQ(lgene - 3) < 1 || IQ(lgene - 1) < 5) return;
  int ltree = LQ(lgene - 1);
  int w5 = IQ(lgene + 5);
  // An entry shorter than ten words is refused, which also keeps the step through the bank above
  // zero.
  if (ltree <= 0 || w5 < 10) return;
  int np = IQ(lgene + 1), nd = IQ(ltree - 1);
  // The stated number of entries is trusted just as far as the bank reaches: with 12 words per
  // entry and 30 data words, entry 3 would need word 34, so the search ends after entry 2.
  for (int n = 1; n <= np && (n - 1) * w5 + 10 <= nd; ++n) {
    int base = ltree + (n - 1) * w5;
    if (IQ(base + 7) == kine) {
      itree = n;
      icode = IQ(base + 1);
      return;
    }
  }
}
