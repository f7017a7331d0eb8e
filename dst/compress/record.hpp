// The compressed-DST record: the control field of header word 1 and the
// word counts of the banks REVC carries word for word.
#pragma once
#include <cstdint>

namespace dc {

// Bits 16-31 of header word 1.
struct Control {
  int index = 0;   // definition index, 1..18
  int ident = 0;   // dictionary identifier, 1..31
  int dd_present = 0, dd_coded = 0, vax = 0, header = 0;
  static Control of(uint32_t w1) {
    const uint32_t f = w1 >> 16;
    return {static_cast<int>(f >> 10), static_cast<int>((f >> 5) & 31u), static_cast<int>((f >> 3) & 1u),
            static_cast<int>((f >> 2) & 1u), static_cast<int>((f >> 1) & 1u), static_cast<int>(f & 1u)};
  }
  uint32_t field() const {
    return static_cast<uint32_t>(index) * 1024u + static_cast<uint32_t>(ident) * 32u + (dd_present ? 8u : 0u) +
           (dd_coded ? 4u : 0u) + (vax ? 2u : 0u) + (header ? 1u : 0u);
  }
};

// REVC words 1-3: the lengths of QGCE, QGSI, QGSL, MC, GENE and QGEM.
struct Copied {
  int ce = 0, si = 0, sl = 0, mc = 0, ge = 0, em = 0;
  static Copied of(int32_t w1, int32_t w2, int32_t w3) {
    const auto u1 = static_cast<uint32_t>(w1), u2 = static_cast<uint32_t>(w2), u3 = static_cast<uint32_t>(w3);
    return {static_cast<int>(u1 >> 16), static_cast<int>(u1 & 0xFFFFu), static_cast<int>(u2 >> 16),
            static_cast<int>((u2 >> 8) & 0xFFu), static_cast<int>(u2 & 0xFFu), static_cast<int>(u3 >> 16)};
  }
  int total() const { return ce + si + sl + mc + ge + em; }
};

// A group of the event as the writer packs it: block count, words per
// block, the bank, the first integer and real words and their strides.
struct Group {
  int nt = 0, nib = 0, nrb = 0, l = 0;
  int ifirst = 0, istride = 0, rfirst = 0, rstride = 0;
};
Group group_at(int g);

// The control field of the record whose header call came last.
Control& last_control();

// Loads every listed dictionary file of definition index v (once per job);
// the writer names the file in its message by its 80-character path.
void load_version(int v, bool writer);

}  // namespace dc
