#include "dst/blocks.hpp"

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace fixups {

using zebra::bank::down;
using zebra::bank::live;

int iword(const char* type, int k, int w) {
  int iv = 0, oki = 0, okr = 0;
  float r = 0;
  qg::fetch_word(type, k, w, iv, oki, 0, r, okr);
  return oki ? iv : 0;
}
bool rword(const char* type, int k, int w, float& v) {
  int iv = 0, oki = 0, okr = 0;
  qg::fetch_word(type, k, 0, iv, oki, w, v, okr);
  return okr != 0;
}
float rword(const char* type, int k, int w) {
  float v = 0;
  return rword(type, k, w, v) ? v : 0.0f;
}
int iword(int type, int k, int w) {
  int iv = 0, oki = 0, okr = 0;
  float r = 0;
  qg::fetch_word(type, k, w, iv, oki, 0, r, okr);
  return oki ? iv : 0;
}
float rword(int type, int k, int w) {
  int iv = 0, oki = 0, okr = 0;
  float v = 0;
  qg::fetch_word(type, k, 0, iv, oki, w, v, okr);
  return okr ? v : 0.0f;
}
void set_iword(const char* type, int k, int w, int v) {
  int oki = 0, okr = 0;
  qg::store_word(type, k, w, v, oki, 0, 0.0f, okr);
}
void set_rword(const char* type, int k, int w, float v) {
  int oki = 0, okr = 0;
  qg::store_word(type, k, 0, 0, oki, w, v, okr);
}

void remove_block(int t, int n, const std::string& routine, int code0) {
  int l = QGSFUN.I(t);
  const int nblk = QGSFUN.I(16 + t), ni = QGSFUN.I(32 + t), nr = QGSFUN.I(48 + t);
  if (!live(l) || n < 1 || n > nblk) return;
  // Integers of the later blocks down by one block.
  for (int w = l + 1 + (n - 1) * ni + 1; w <= l + 1 + (nblk - 1) * ni; ++w) IQ(w) = IQ(w + ni);
  IQ(l + 1) -= ni;
  // Reals: the earlier blocks down by one block's integers, the later ones
  // by a whole block; every move is downwards, so in rising order.
  const int rold = l + 1 + nblk * ni, rnew = l + 1 + (nblk - 1) * ni;
  for (int k = 1; k <= nblk; ++k) {
    if (k == n) continue;
    const int to = rnew + (k < n ? k - 1 : k - 2) * nr, from = rold + (k - 1) * nr;
    for (int j = 1; j <= nr; ++j) IQ(to + j) = IQ(from + j);
  }
  const std::string name = qg::block_name(t);
  if (nblk == 1) {
    MZDROP(ixstor(), l, " ");
    QGSFUN.I(t) = 0;
    QGSFUN.I(16 + t) = 0;
  } else {
    // Words beyond the last block, which the counts leave over, go too.
    MZPUSH(ixstor(), QGSFUN.I(t), 0, 1 + (nblk - 1) * (ni + nr) - IQ(l - 1), "R");
    l = QGSFUN.I(t);
    IQ(l - 5) -= 1;
    QGSFUN.I(16 + t) -= 1;
  }
  const int lqg = qg::header();
  const int link = QGSFUN.I(t), count = QGSFUN.I(16 + t);
  if (link != down(lqg, t))
    REPORT(routine, code0, Severity::fatal, "Link to " + name + " bank wrong after fixup!");
  if (link == 0) return;
  if (IQ(link - 5) != count)
    REPORT(routine, code0 + 1, Severity::fatal, "Number of rows in " + name + " bank wrong after fixup!");
  if (IQ(link + 1) / count != ni)
    REPORT(routine, code0 + 2, Severity::fatal, "Number of integers in " + name + " bank wrong after fixup!");
  if ((IQ(link - 1) - IQ(link + 1) - 1) / count != nr)
    REPORT(routine, code0 + 3, Severity::fatal, "Number of reals in " + name + " bank wrong after fixup!");
}

void set_gnrl_count(int jw, int value) {
  const int32_t id = fortran::hollerith("GNRL");
  for (int l : zebra::bank::chain(down(qg::header(), qg::kGNRL))) {
    if (IQ(l - 4) != id) continue;
    const int ni = zebra::bank::iword(l, 1);
    if (jw >= 1 && jw <= ni && 1 + jw <= zebra::bank::nd(l)) IQ(l + 1 + jw) = value;
  }
}

}  // namespace fixups
