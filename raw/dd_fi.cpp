// The FI block (code 18): the FIRA words with field widths set by the
// bank's layout type.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kFiCode = 18;
constexpr int kTypes = 6, kMaxWords = 65;

// Words per layout type and the width of each word.
constexpr int kWords[kTypes + 1] = {0, 25, 48, 49, 50, 65, 65};

struct Widths {
  int w[kTypes + 1][kMaxWords + 1] = {};
};
constexpr Widths make_widths() {
  Widths t;
  constexpr int t1[25] = {10, 32, 32, 32, 20, 18, 20, 32, 20, 20, 8, 8, 20, 20, 20, 20, 8, 8, 32, 32, 8, 8, 8, 2, 20};
  for (int i = 0; i < 25; ++i) t.w[1][i + 1] = t1[i];
  constexpr int t2[37] = {8,  20, 20, 20, 20, 10, 8, 20, 20, 8,  8,  8,  2,  20, 20, 20, 20, 20, 20,
                          1,  20, 20, 24, 24, 20, 20, 8, 8,  20, 20, 32, 32, 20, 18, 3,  1,  1};
  t.w[2][1] = 16;
  for (int i = 2; i <= 11; ++i) t.w[2][i] = 32;
  for (int i = 0; i < 37; ++i) t.w[2][12 + i] = t2[i];
  for (int i = 1; i <= 48; ++i) t.w[3][i] = t.w[2][i];
  t.w[3][49] = 12;
  for (int i = 1; i <= 49; ++i) t.w[4][i] = t.w[3][i];
  t.w[4][34] = t.w[4][35] = 32;
  t.w[4][50] = 32;
  constexpr int t5[15] = {32, 8, 8, 8, 8, 32, 8, 8, 32, 8, 32, 8, 32, 32, 16};
  for (int i = 1; i <= 50; ++i) t.w[5][i] = t.w[6][i] = t.w[4][i];
  for (int i = 0; i < 15; ++i) {
    t.w[5][51 + i] = t5[i];
    t.w[6][51 + i] = 32;
  }
  return t;
}
constexpr Widths kWidths = make_widths();

}  // namespace

void DDFIUP() {
  dd::debug(1, " ENTERING DDFIUP");
  int ierr = 0;
  DDFIND(kFiCode, ierr);
  if (ierr != 0) {
    REPORT("DDFIUP", 1, Severity::warning, "Unable to find start of packed FI data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDFIUP", kFiCode, 6, scheme, "FI");
  if (nwords < 2) return;
  DDRNXT();
  int32_t type = 0, nw = 0;
  if (scheme >= 2) {
    DDTAKE(type, scheme >= 5 ? 4 : 2);
  }
  ++type;
  DDTAKE(nw, scheme == 6 ? 7 : 6);
  // The 4-bit type field can name layouts that do not exist.
  if (type > kTypes) {
    REPORT("DDFIUP", 3, Severity::error, fortran::format("Corrupt FI dense data: type=", I(3, type), ", shd be 1-", I(2, kTypes)));
    return;
  }
  if (nw > kWords[type]) {
    REPORT("DDFIUP", 3, Severity::error,
           fortran::format("Corrupt FI dense data: wc stored=", I(3, nw), ", shd be <=", I(3, kWords[type])));
    return;
  }
  int64_t bits = 0;
  for (int i = 1; i <= nw; ++i) bits += kWidths.w[type][i];
  if (bits > dd::bits_left(start, nwords)) {
    REPORT("DDFIUP", 6, Severity::error, fortran::format("Corrupt FI dense data: wc stored=", I(3, nw), ", block too short"));
    return;
  }
  int32_t* slot = dd::da_link(18);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDFIUP", 5, 4, "FIRA", "FI")) return;
  dd::debug(1, " BOOKING FIRA BANK");
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -18, "FIRA", 9, 9, nw > 50 ? nw : 50, 2, 0);
  for (int i = 1; i <= nw; ++i) DDTAKE(IQ(l + i), kWidths.w[type][i]);
}
