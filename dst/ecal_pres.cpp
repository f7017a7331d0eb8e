// ECAL and PRES blocks: one per merged electromagnetic cluster and one per
// presampler cluster, barrel clusters first.
#include <cmath>
#include <unordered_set>

#include "blocks.hpp"
#include "dst.hpp"
#include "framework.hpp"
#include "qg.hpp"
#include "zebra.hpp"

namespace {

constexpr float kTwoPi = 6.2831855f;

int down(int l, int j) { return l > 0 && j >= 1 && j <= IQ(l - 2) ? LQ(l - j) : 0; }
// Any link j of bank l, structural or reference (a bank owned elsewhere);
// 0 when the bank or the link is absent.
int ref(int l, int j) { return l > 0 && j >= 1 && j <= IQ(l - 3) ? LQ(l - j) : 0; }
int nd(int l) { return l > 0 ? IQ(l - 1) : 0; }
float rword(int l, int k) { return l > 0 && k >= 1 && k <= nd(l) ? Q(l + k) : 0.0f; }
int32_t iword(int l, int k) { return l > 0 && k >= 1 && k <= nd(l) ? IQ(l + k) : 0; }
// Integer part of a real word; a word that is no number gives 0, one beyond
// the integer range the nearest limit.
int32_t int_part(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483520.0f) return 2147483647;
  if (x <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(x);
}
// Number of banks of the linear chain from head, each counted once: a next
// link that leads back into the chain ends it.
int chain_length(int head) {
  std::unordered_set<int> seen;
  for (int l = head; l > 0 && seen.insert(l).second;) l = LQ(l);
  return static_cast<int>(seen.size());
}
float positive_phi(float p) { return p < 0.0f ? p + kTwoPi : p; }
float error_or_default(float e) { return e == 0.0f ? 0.03f : e; }

template <int NI, int NR>
struct Words {
  int32_t iw[NI] = {};
  float rw[NR] = {};
  void I(int pos, int32_t v) {
    if (pos >= 1 && pos <= NI) iw[pos - 1] = v;
  }
  void R(int pos, float v) {
    if (pos >= 1 && pos <= NR) rw[pos - 1] = v;
  }
};

}  // namespace

void QGECAL() {
  int lem = RCLINK.I(34);
  if (lem <= 0) {
    set_rcrep("No EC header bank found.");
    REPORT("QGECAL", 1, "I");
    return;
  }
  for (int i = IQ(lem - 2); i >= 1; --i) {
    lem = RCLINK.I(34);
    int c = LQ(lem - i);
    if (c <= 0) continue;
    Words<8, 19> w;
    int sour = iword(c, 4);
    w.I(QGEIPA.JESOUR, sour);
    if (sour & 128) {
      int ltb = down(RCLINK.I(10), 1);
      for (int h = down(ltb, 1), guard = 0; h > 0 && guard < 100000; h = LQ(h), ++guard)
        if (ref(ref(h, 2), 9) == c) w.I(QGEIPA.JEITOF, IQ(h - 5));
    }
    w.I(QGEIPA.JENBLO, iword(c, 2));
    w.I(QGEIPA.JENB90, int_part(rword(c, 22)));
    w.R(QGERPA.JEERAW, rword(c, 5));
    w.R(QGERPA.JEDERA, rword(c, 6));
    w.R(QGERPA.JETHET, rword(c, 9));
    w.R(QGERPA.JEDTHE, error_or_default(rword(c, 10)));
    w.R(QGERPA.JEPHI, positive_phi(rword(c, 11)));
    w.R(QGERPA.JEDPHI, error_or_default(rword(c, 12)));
    w.R(QGERPA.JEE, rword(c, 28));
    w.R(QGERPA.JEDE, rword(c, 29));
    w.R(QGERPA.JETHE1, rword(c, 16));
    w.R(QGERPA.JETHE2, rword(c, 17));
    w.R(QGERPA.JEPHI1, positive_phi(rword(c, 18)));
    w.R(QGERPA.JEPHI2, positive_phi(rword(c, 19)));
    w.R(QGERPA.JEFMOM, rword(c, 20));
    w.R(QGERPA.JEFRMX, rword(c, 23));
    w.R(QGERPA.JEFSMX, rword(c, 24));
    w.R(QGERPA.JEINVM, rword(c, 26));
    int a, b;
    QGSBLK("ECAL", i, QGEIPA.NEI, w.iw, a, QGERPA.NER, w.rw, b);
  }
}

void QGPRES() {
  int n = 0;
  auto store = [&](Words<3, 9>& w) {
    int a, b;
    QGSBLK("PRES", ++n, QGPIPA.NPI, w.iw, a, QGPRPA.NPR, w.rw, b);
  };
  // The chain is walked again from its head after each store: booking may move banks.
  auto nth = [](int head, int k) {
    int l = head;
    for (int j = 1; j < k && l > 0; ++j) l = LQ(l);
    return l;
  };
  int lpb = down(RCLINK.I(10), 2);
  if (lpb <= 0) {
    set_rcrep("No PB header bank found");
    REPORT("QGPRES", 1, "W");
  } else {
    int len = chain_length(down(lpb, 2));
    for (int k = 1; k <= len; ++k) {
      int p = nth(down(down(RCLINK.I(10), 2), 2), k);
      if (p <= 0) break;
      Words<3, 9> w;
      w.I(QGPIPA.JPSOUR, 16);
      w.R(QGPRPA.JPMULT, rword(p, 5));
      w.R(QGPRPA.JPDMUL, rword(p, 6));
      w.R(QGPRPA.JPTHET, rword(p, 9));
      w.R(QGPRPA.JPDTHE, error_or_default(rword(p, 10)));
      w.R(QGPRPA.JPPHI, positive_phi(rword(p, 11)));
      w.R(QGPRPA.JPDPHI, error_or_default(rword(p, 12)));
      if (ref(p, 3) > 0) w.I(QGPIPA.JPIECA, IQ(ref(p, 3) - 5));
      w.R(QGPRPA.JPSIZU, std::fabs(rword(p, 22) - rword(p, 21)));
      w.R(QGPRPA.JPSIZV, std::fabs(rword(p, 24) - rword(p, 23)));
      store(w);
    }
  }
  int lpe = down(RCLINK.I(10), 4);
  if (lpe <= 0) {
    set_rcrep("No PE header bank found");
    REPORT("QGPRES", 2, "W");
  } else {
    int len = chain_length(down(down(lpe, 2), 4));
    for (int k = 1; k <= len; ++k) {
      int p = nth(down(down(down(RCLINK.I(10), 4), 2), 4), k);
      if (p <= 0) break;
      Words<3, 9> w;
      w.I(QGPIPA.JPSOUR, 32);
      if (ref(p, 2) > 0) w.I(QGPIPA.JPIECA, IQ(ref(p, 2) - 5));
      w.R(QGPRPA.JPMULT, rword(p, 7));
      w.R(QGPRPA.JPDMUL, rword(p, 8));
      w.R(QGPRPA.JPTHET, rword(p, 9));
      w.R(QGPRPA.JPDTHE, rword(p, 10));
      w.R(QGPRPA.JPPHI, positive_phi(rword(p, 11)));
      w.R(QGPRPA.JPDPHI, rword(p, 12));
      w.R(QGPRPA.JPSIZU, rword(p, 3));
      w.R(QGPRPA.JPSIZV, rword(p, 4));
      store(w);
    }
  }
  int npre = 0;
  QGNBLK("PRES", npre);
  int oki, okr;
  QGSWRD("GNRL", 1, QGGIPA.JGNPRE, npre, oki, 0, 0.0f, okr);
}
