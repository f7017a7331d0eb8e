// Booking of the CZ event bank families and the small helpers on them.
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/central/cz/detail/links.hpp"
#include "zebra/zebra.hpp"

namespace {

using cz::detail::lq;

constexpr int kI = 2, kF = 3;

struct Sub {
  int link;
  const char* name;
  int type;
  bool zeroed;
};

// Wires read by one channel, from the calibration; at least 1 and no more
// than the links the bank families have room for.
int npart() {
  const int lct = CZLINK.I(cz::kCZCT);
  const int n = lct > 0 && IQ(lct - 1) >= 11 ? IQ(lct + 11) : 1;
  return n < 1 ? 1 : (n > 2 ? 2 : n);
}

// The parent in /CZLINT/ word `parent` must exist and have link j.
bool parent_ok(const char* routine, int parent, int j) {
  const int l = CZLINT.I(parent);
  if (l > 0 && j >= 1 && j <= IQ(l - 2)) return true;
  REPORT(routine, 1, Severity::error, fortran::format(" No parent bank for link", fortran::I(6, j)));
  return false;
}

// Book the sub-banks of the bank held in /CZLINT/ word 13, then let go of it.
void book_subs(const Sub* subs, int n, int nw, int div) {
  for (int i = 0; i < n; ++i) {
    int32_t l = 0;
    MZBOOK(div, l, CZLINT.I(13), -subs[i].link, subs[i].name, 0, 0, nw, subs[i].type, subs[i].zeroed ? 0 : -1);
  }
}

}  // namespace

void CZUBOK(int j) {
  if (!parent_ok("CZUBOK", cz::kLCZUD, j)) return;
  const int div = ixevent();
  int32_t l = 0;
  MZBOOK(div, l, CZLINT.I(cz::kLCZUD), -j, "CZUA", 10, 10, 25, kI, 0);
  CZLINT.I(13) = l;
  static const Sub kSubs[] = {{1, "CZUN", kI, false}, {2, "CZU1", kF, false}, {3, "CZU2", kF, false},
                              {4, "CZU3", kF, false}, {5, "CZU4", kF, false}, {6, "CZUQ", kI, false},
                              {7, "CZUM", kI, true},  {8, "CZUH", kI, false}};
  book_subs(kSubs, 8, 300, div);
  for (int k = 1; k <= npart(); ++k) {
    const Sub s{8 + k, "CZUC", kI, false};
    book_subs(&s, 1, 300, div);
  }
  CZLINT.I(13) = 0;
}

void CZPBOK(int icrate, int nw) {
  if (!parent_ok("CZPBOK", cz::kLCZFP, icrate)) return;
  const int div = ixevent();
  int32_t l = 0;
  MZBOOK(div, l, CZLINT.I(cz::kLCZFP), -icrate, "CZPF", 5, 5, 3, kI, 0);
  CZLINT.I(13) = l;
  static const Sub kFixed[] = {{1, "CZPC", kI, true}, {2, "CZPS", kI, true}};
  book_subs(kFixed, 2, 48, div);
  static const Sub kHits[] = {{3, "CZPH", kI, false}, {4, "CZPN", kI, false}, {5, "CZPP", kI, false}};
  book_subs(kHits, 3, nw < 0 ? 0 : nw, div);
  CZLINT.I(13) = 0;
}

void CZDBOK(int igrp) {
  if (!parent_ok("CZDBOK", cz::kLCZDI, igrp)) return;
  const int div = ixevent();
  int32_t l = 0;
  MZBOOK(div, l, CZLINT.I(cz::kLCZDI), -igrp, "CZDG", 29, 29, 13, kI, 0);
  CZLINT.I(13) = l;
  static const Sub kSubs[] = {
      {1, "CZD1", kF, false},  {2, "CZD2", kF, false},  {3, "CZD3", kF, false},  {4, "CZD4", kF, false},
      {5, "CZD5", kF, false},  {6, "CZDU", kF, false},  {7, "CZDV", kF, false},  {8, "CZDX", kF, false},
      {9, "CZDY", kF, false},  {10, "CZDZ", kF, false}, {11, "CZDR", kF, false}, {12, "CZDL", kF, false},
      {13, "CZDW", kI, false}, {14, "CZDS", kI, true},  {15, "CZDQ", kI, false}, {16, "CZDM", kI, false},
      {17, "CZDF", kI, true},  {18, "CZDN", kI, false}, {20, "CZQ1", kF, false}, {21, "CZQ2", kF, false},
      {22, "CZQ3", kF, false}, {23, "CZQ4", kF, false}, {24, "CZQ5", kF, true},  {25, "CZQ6", kF, true},
      {26, "CZQ7", kF, true},  {27, "CZQ8", kF, true},  {28, "CZQ9", kF, true},  {29, "CZQ0", kF, true}};
  book_subs(kSubs, static_cast<int>(std::size(kSubs)), 300, div);
  for (int k = 2; k <= npart(); ++k) {
    const Sub s{17 + k, "CZDO", kI, false};
    book_subs(&s, 1, 300, div);
  }
  CZLINT.I(13) = 0;
}

void CZSBOK(int igrp) {
  const int lse = CZLINT.I(cz::kLCZSE);
  if (lq(lse, igrp) <= 0 || igrp < 1) return;
  const int div = ixevent();
  CZLINT.I(13) = LQ(lse - igrp);
  static const Sub kSubs[] = {{3, "CZSP", kF, false}, {4, "CZSM", kF, false}, {5, "CZSQ", kF, false},
                              {6, "CZSN", kF, false}};
  const Sub sa{1, "CZSA", kI, false};
  book_subs(&sa, 1, 300, div);
  book_subs(kSubs, 4, 1350, div);
  static int32_t io[4] = {};
  if (io[0] == 0) MZIOCH(io, 4, "/ 9I 24F");
  for (int k : {7, 8}) {
    int32_t l = 0;
    MZBOOK(div, l, CZLINT.I(13), -k, k == 7 ? "CZSF" : "CZSO", 0, 0, 1650, io, -1);
  }
  CZLINT.I(13) = 0;
}

void CZGDPC(int idx, int& ich, int& icell, int& iok) {
  iok = 0;
  const int ldi = lq(RCLINK.I(lk::kCZ), 1);
  if (ldi <= 0 || IQ(ldi + 1) <= 0 || idx < 1 || idx > IQ(ldi + 1) || idx + 1 > IQ(ldi - 1)) return;
  iok = 1;
  const int k = IQ(ldi + idx + 1);
  ich = (k % 1000) / 10;
  icell = k % 10;
}

void CZOVRS(int& ivers) {
  ivers = 0;
  RCLINK.I(lk::kDA) = lq(RCLINK.I(lk::kREV), 3);
  CZLINT.I(cz::kLCZRA) = lq(RCLINK.I(lk::kDA), 3);
  const int lra = CZLINT.I(cz::kLCZRA);
  if (lra <= 0 || IQ(lra - 1) < 3) return;
  const uint32_t w = static_cast<uint32_t>(IQ(lra + 3));
  if ((w >> 16) == 32767u) ivers = static_cast<int>(w & 0xFFFFu);
}
