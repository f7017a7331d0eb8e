// ECAL and PRES blocks: one per merged electromagnetic cluster and one per
// presampler cluster, barrel clusters first.
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "dst/qg.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"

namespace {

using namespace zebra::bank;


float positive_phi(float p) { return p < 0.0f ? p + 2 * fortran::pi<float> : p; }
float error_or_default(float e) { return e == 0.0f ? 0.03f : e; }

template <int NI, int NR>
using Words = qg::BlockWords<NI, NR>;

}  // namespace

void QGECAL() {
  int lem = RCLINK.I(lk::kEM);
  if (lem <= 0) {
    set_rcrep("No EC header bank found.");
    REPORT("QGECAL", 1, Severity::info);
    return;
  }
  for (int i = IQ(lem - 2); i >= 1; --i) {
    lem = RCLINK.I(lk::kEM);
    int c = LQ(lem - i);
    if (c <= 0) continue;
    Words<8, 19> w;
    int sour = iword(c, 4);
    w.I(QGEIPA.JESOUR, sour);
    if (sour & 128) {
      int ltb = down(RCLINK.I(lk::kEC), 1);
      for (int h : chain(down(ltb, 1)))
        if (link(link(h, 2), 9) == c) w.I(QGEIPA.JEITOF, IQ(h - 5));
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
  int lpb = down(RCLINK.I(lk::kEC), 2);
  if (lpb <= 0) {
    set_rcrep("No PB header bank found");
    REPORT("QGPRES", 1, Severity::warning);
  } else {
    int len = chain_length(down(lpb, 2));
    for (int k = 1; k <= len; ++k) {
      int p = nth(down(down(RCLINK.I(lk::kEC), 2), 2), k);
      if (p <= 0) break;
      Words<3, 9> w;
      w.I(QGPIPA.JPSOUR, 16);
      w.R(QGPRPA.JPMULT, rword(p, 5));
      w.R(QGPRPA.JPDMUL, rword(p, 6));
      w.R(QGPRPA.JPTHET, rword(p, 9));
      w.R(QGPRPA.JPDTHE, error_or_default(rword(p, 10)));
      w.R(QGPRPA.JPPHI, positive_phi(rword(p, 11)));
      w.R(QGPRPA.JPDPHI, error_or_default(rword(p, 12)));
      if (link(p, 3) > 0) w.I(QGPIPA.JPIECA, IQ(link(p, 3) - 5));
      w.R(QGPRPA.JPSIZU, std::fabs(rword(p, 22) - rword(p, 21)));
      w.R(QGPRPA.JPSIZV, std::fabs(rword(p, 24) - rword(p, 23)));
      store(w);
    }
  }
  int lpe = down(RCLINK.I(lk::kEC), 4);
  if (lpe <= 0) {
    set_rcrep("No PE header bank found");
    REPORT("QGPRES", 2, Severity::warning);
  } else {
    int len = chain_length(down(down(lpe, 2), 4));
    for (int k = 1; k <= len; ++k) {
      int p = nth(down(down(down(RCLINK.I(lk::kEC), 4), 2), 4), k);
      if (p <= 0) break;
      Words<3, 9> w;
      w.I(QGPIPA.JPSOUR, 32);
      if (link(p, 2) > 0) w.I(QGPIPA.JPIECA, IQ(link(p, 2) - 5));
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
