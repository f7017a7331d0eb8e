// The hadron-calorimeter strip block (code 10): barrel and end-cap strip
// hits sorted into one bank per wedge, then for real data the status words
// of the two halves.
#include <cstdint>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;

constexpr int kCode = 10, kScheme = 3;
constexpr int kWedges = 32;

int hsra() { return LQ(RCLINK.I(lk::kDA) - 10); }
uint32_t field(int v, int from, int n) { return (static_cast<uint32_t>(v) & ((1u << n) - 1u)) << (from - 1); }

struct Hit {
  int wedge;
  uint32_t word;
};

Hit barrel(int v) {
  const int k = v - 1;
  const int strip = k % 100 + 1, layer = (k / 100) % 9 + 1, wedge = (k / 900) % 24 + 1, end = (k / 21600) % 2 + 1;
  return {wedge, field(1, 30, 2) | field(end, 28, 2) | field(wedge, 22, 6) | field(layer, 17, 5) | field(strip, 1, 8)};
}

Hit endcap(int v) {
  const int k = v - 1;
  const int strip = k % 48 + 1, layer = (k / 48) % 8 + 1, sector = (k / 384) % 6 + 1, quadrant = (k / 2304) % 4 + 1,
            end = (k / 9216) % 2 + 1;
  return {24 + quadrant + 4 * (end - 1), field(2, 30, 2) | field(end, 28, 2) | field(quadrant, 25, 3) |
                                             field(sector, 22, 3) | field(layer, 17, 5) | field(strip, 1, 8)};
}

// The hits of wedges first..last into their HSRD and HSEA banks, in input order.
void store(const std::vector<Hit>& hits, int first, int last) {
  int count[kWedges + 1] = {};
  for (const Hit& h : hits)
    if (h.wedge >= first && h.wedge <= last) ++count[h.wedge];
  int filled[kWedges + 1] = {};
  for (int w = first; w <= last; ++w) {
    if (count[w] == 0) continue;
    dd::debug(1, " BOOKING HSRD, HSEA BANKS FOR WEDGE" + fortran::field(I(12, w)));
    int32_t l = 0, sup = LQ(hsra() - 2);
    MZBOOK(ixevent(), l, sup, -w, "HSRD", 5, 5, 1, 1, 0);
    IQ(l + 1) = count[w];
    sup = LQ(LQ(hsra() - 2) - w);
    MZBOOK(ixevent(), l, sup, -1, "HSEA", 0, 0, count[w], 1, 0);
  }
  for (const Hit& h : hits) {
    if (h.wedge < first || h.wedge > last) continue;
    const int lea = LQ(LQ(LQ(hsra() - 2) - h.wedge) - 1);
    IQ(lea + ++filled[h.wedge]) = static_cast<int32_t>(h.word);
  }
}

int32_t rev_word(int i) {
  const int l = RCLINK.I(lk::kREV);
  return l > 0 && dd::nd(l) >= i ? IQ(l + i) : 0;
}

}  // namespace

void DDHSUP() {
  dd::debug(1, " ENTERING DDHSUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDHSUP", 1, Severity::warning, "Unable to find start of packed HS data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDHSUP", kCode, kScheme, scheme, "HS");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(10);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDHSUP", 4, 3, "HSRA", "HS", "L")) return;
  const int nb = take(16), ne = take(16);
  if (16 * static_cast<int64_t>(nb) + 15 * static_cast<int64_t>(ne) > dd::bits_left(start, nwords)) {
    REPORT("DDHSUP", 5, Severity::error,
           fortran::format("Corrupt HS dense data: hits=", I(6, nb), I(6, ne), " past the block"));
    return;
  }
  {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -10, "HSRA", 3, 3, 40, 1, 0);
    int32_t b = 0, sup = hsra();
    MZBOOK(ixevent(), b, sup, -2, "HSRB", kWedges, kWedges, 0, 1, 0);
  }
  std::vector<Hit> hits;
  hits.reserve(static_cast<size_t>(nb > ne ? nb : ne));
  for (int i = 0; i < nb; ++i) hits.push_back(barrel(take(16)));
  store(hits, 1, 24);
  hits.clear();
  for (int i = 0; i < ne; ++i) hits.push_back(endcap(take(15)));
  store(hits, 25, 32);
  if (scheme < 2 || dd::simulated()) return;
  for (int j = 0; j < 2; ++j) {
    const int l = hsra(), w = 20 * j;
    IQ(l + w + 1) = take(3);
    IQ(l + w + 4) = static_cast<int32_t>(static_cast<uint32_t>(2 * j) | static_cast<uint32_t>(take(9)) << 23);
    uint32_t v5 = static_cast<uint32_t>(take(18)), v6 = static_cast<uint32_t>(take(18));
    if (scheme == 3) {
      v5 |= static_cast<uint32_t>(take(8)) << 24;
      v6 |= static_cast<uint32_t>(take(8)) << 24;
    }
    IQ(l + w + 5) = static_cast<int32_t>(v5);
    IQ(l + w + 6) = static_cast<int32_t>(v6);
    IQ(l + w + 2) = rev_word(3);
    IQ(l + w + 3) = rev_word(4);
    for (int t = 0; t < 4; ++t) IQ(l + w + 15 + t) = rev_word(8 + t);
  }
}
