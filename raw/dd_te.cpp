// The tile end-cap block (code 21): the words of the TE bank tree, whole.
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 21, kScheme = 1;

// The banks of the tree below TERD, in the order the block carries them.
struct Tree {
  int tera = 0, terd = 0, tet = 0, teta = 0, tet0 = 0, tetw = 0, tea = 0, teaa = 0, teaq = 0, tetr = 0;
};
Tree tree_of(int lda) {
  Tree t;
  t.tera = dd::link(lda, 23);
  t.terd = dd::link(t.tera, 1);
  t.tet = dd::link(t.terd, 1);
  t.teta = dd::link(t.tet, 1);
  t.tet0 = dd::link(t.tet, 2);
  t.tetw = dd::link(t.tet, 3);
  t.tea = dd::link(t.terd, 2);
  t.teaa = dd::link(t.tea, 1);
  t.teaq = dd::link(t.tea, 2);
  t.tetr = dd::link(t.terd, 3);
  return t;
}

// Word i of bank l, 0 beyond its end.
int32_t word(int l, int i) { return i <= dd::nd(l) ? IQ(l + i) : 0; }

}  // namespace

void DDTEPK() {
  dd::debug(1, " ENTERING DDTEPK");
  const int lda = RCLINK.I(lk::kDA);
  if (lda <= 0 || dd::ns(lda) < 23) {
    REPORT("DDTEPK", 11, Severity::warning, "No TERA bank present");
    return;
  }
  const Tree t = tree_of(lda);
  if (t.tera <= 0) {
    REPORT("DDTEPK", 1, Severity::warning, "No TERA bank present");
    return;
  }
  if (t.terd <= 0) {
    REPORT("DDTEPK", 2, Severity::warning, "No TERD bank present");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  int32_t n1 = word(t.terd, 1), n2 = word(t.terd, 2);
  if (n1 < 0) n1 = 0;
  if (n2 < 0) n2 = 0;
  DDADD(n1, 32);
  DDADD(n2, 32);
  const struct {
    int l;
    const char* name;
  } needed[8] = {{t.tet, "TET"},   {t.teta, "TETA"}, {t.tet0, "TET0"}, {t.tetw, "TETW"},
                 {t.tea, "TEA"},   {t.teaa, "TEAA"}, {t.teaq, "TEAQ"}, {t.tetr, "TETR"}};
  for (int i = 0; i < 8; ++i) {
    if (needed[i].l > 0) continue;
    REPORT("DDTEPK", 3 + i, Severity::warning, std::string("No ") + needed[i].name + " bank present");
    DDKILL(kCode, start, 0);
    return;
  }
  // A bank shorter than its count gives zeros for the words it lacks; the
  // copy stops once the block can no longer fit.
  for (int i = 1; i <= n1 && PTROUT() <= dd::kBufWords; ++i) {
    DDADD(word(t.teta, i), 32);
    DDADD(word(t.tet0, i), 32);
    DDADD(word(t.tetw, i), 32);
  }
  for (int i = 1; i <= n2 && PTROUT() <= dd::kBufWords; ++i) {
    DDADD(word(t.teaa, i), 32);
    DDADD(word(t.teaq, i), 32);
  }
  DDADD(word(t.tetr, 1), 32);
  dd::close_block(kCode, start, "TE");
}

void DDTEUP() {
  dd::debug(1, " ENTERING DDTEUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDTEUP", 1, Severity::warning, "Unable to find start of packed TE data");
    return;
  }
  int scheme = 0;
  const int nwords = dd::read_header("DDTEUP", kCode, kScheme, scheme, "TE");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(23);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDTEUP", 4, 3, "TERA", "TE", "L")) return;
  int32_t n1 = 0, n2 = 0;
  DDTAKE(n1, 32);
  DDTAKE(n2, 32);
  // The counts must fit the block they came in.
  if (n1 < 0 || n2 < 0 || 3 + 3 * static_cast<int64_t>(n1) + 2 * static_cast<int64_t>(n2) > nwords - 1) {
    REPORT("DDTEUP", 5, Severity::error, fortran::format("Corrupt TE dense data, word counts", I(10, n1), I(10, n2)));
    return;
  }
  const int ix = ixevent();
  dd::debug(1, " BOOKING TERA BANK");
  int32_t l = 0;
  MZBOOK(ix, l, RCLINK.I(lk::kDA), -23, "TERA", 5, 5, 2, 2, 0);
  dd::debug(1, " BOOKING TERD BANK");
  int32_t lterd = 0;
  MZBOOK(ix, lterd, LQ(RCLINK.I(lk::kDA) - 23), -1, "TERD", 10, 10, 3, 2, 0);
  dd::debug(1, " BOOKING TET,TEA, and TETR BANKS");
  Tree t = tree_of(RCLINK.I(lk::kDA));
  MZBOOK(ix, l, LQ(t.tera - 1), -1, "TET", 5, 5, 0, 2, 0);
  t = tree_of(RCLINK.I(lk::kDA));
  MZBOOK(ix, l, LQ(t.terd - 1), -1, "TETA", 0, 0, n1, 2, 0);
  t = tree_of(RCLINK.I(lk::kDA));
  MZBOOK(ix, l, LQ(t.terd - 1), -2, "TET0", 0, 0, n1, 2, 0);
  t = tree_of(RCLINK.I(lk::kDA));
  MZBOOK(ix, l, LQ(t.terd - 1), -3, "TETW", 0, 0, n1, 2, 0);
  t = tree_of(RCLINK.I(lk::kDA));
  MZBOOK(ix, l, LQ(t.tera - 1), -2, "TEA", 5, 5, 0, 2, 0);
  t = tree_of(RCLINK.I(lk::kDA));
  MZBOOK(ix, l, LQ(t.terd - 2), -1, "TEAA", 0, 0, n2, 2, 0);
  t = tree_of(RCLINK.I(lk::kDA));
  MZBOOK(ix, l, LQ(t.terd - 2), -2, "TEAQ", 0, 0, n2, 2, 0);
  t = tree_of(RCLINK.I(lk::kDA));
  MZBOOK(ix, l, LQ(t.tera - 1), -3, "TETR", 0, 0, 1, 2, 0);
  t = tree_of(RCLINK.I(lk::kDA));
  IQ(t.terd + 1) = n1;
  IQ(t.terd + 2) = n2;
  for (int i = 1; i <= n1; ++i) {
    DDTAKE(IQ(t.teta + i), 32);
    DDTAKE(IQ(t.tet0 + i), 32);
    DDTAKE(IQ(t.tetw + i), 32);
  }
  for (int i = 1; i <= n2; ++i) {
    DDTAKE(IQ(t.teaa + i), 32);
    DDTAKE(IQ(t.teaq + i), 32);
  }
  DDTAKE(IQ(t.tetr + 1), 32);
}
