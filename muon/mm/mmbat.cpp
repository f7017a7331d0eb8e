// The MM processor frame: initialisation, the event sequence, the track
// statistics, the clean-up of the barrel banks and the end-of-job print.
#include <algorithm>
#include <vector>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "muon/mm/detail/mmutil.hpp"
#include "tracking/vertex/ce/ce.hpp"

using namespace mm::detail;

namespace {
int32_t g_form = 0;  // the I/O characteristic of MMTR
constexpr int kCodes[18] = {2, 11, 12, 20, 21, 22, 200, 202, 211, 212, 220, 221, 222, 2000, 2020, 20000, 20020, 22020};

// A new MMTR copying the data words of a barrel or end-cap track, its
// source at link j.
int copy_track(int lsrc, int j) {
  const int n = nd(lsrc);
  MMLINK.I(j == mmw::kLinkMBTR ? mml::kMBTR : mml::kMETP) = lsrc;
  const int l = book_track(n);
  lsrc = MMLINK.I(j == mmw::kLinkMBTR ? mml::kMBTR : mml::kMETP);
  LQ(l - j) = lsrc;
  for (int k = 1; k <= n; ++k) IQ(l + k) = IQ(lsrc + k);
  return l;
}
}  // namespace

int mm::detail::book_track(int ndata) {
  if (g_form == 0) MZFORM("MMTR", "10I -F", g_form);
  int32_t l = 0;
  int32_t sup = mm_bank();
  MZBOOK(ixevent(), l, sup, -1, "MMTR", 7, 1, ndata, g_form, 0);
  MMLINK.I(mml::kMMTR) = l;
  ++IQ(mm_bank() + 1);
  return l;
}

int mm::detail::lengthen(int word, int nwords) {
  int32_t l = MMLINK.I(word);
  MZPUSH(ixstor(), l, 0, nwords, " ");
  return MMLINK.I(word);
}

int mm::track_chain() { return link(mm_bank(), 1); }

void mm_declare_links() {
  MZLINT(ixstor(), "/MMLINK/", MMLINK.I(1), MMLINK.I(mml::kFirstRef), MMLINK.I(mml::kLast));
}

void MMINIT() {
  enter_banner("MM", "MM      2.18/01   020403");
  MMCUTS.clear();
  for (int k = 1; k <= 7; ++k) MMCUTS.R(k) = 0.01f;
  FFKEY("MMCUTS", MMCUTS.rat(mmc::kJoin), 20, "REAL");
  g_form = 0;
  MZFORM("MMTR", "10I -F", g_form);
  const int lmus = RCLINK.I(lk::kMUS);
  if (live(lmus) && nl(lmus) >= 3) {
    int32_t sup = lmus;
    if (!live(link(lmus, 3))) {
      int32_t l = 0;
      MZBOOK(ixstat(), l, sup, -3, "MMS ", 0, 0, 50, 2, 0);
    }
    RCLINK.I(kMMS) = link(RCLINK.I(lk::kMUS), 3);
  }
  for (int k = 0; k < 18; ++k) MCODES.I(k + 1) = kCodes[k];
}

void MMSETR() {
  const int lmuc = RCLINK.I(lk::kMUC);
  if (!live(lmuc) || nl(lmuc) < 3) return;
  int32_t sup = lmuc;
  if (!live(link(lmuc, 3))) {
    int32_t l = 0;
    MZBOOK(ixcons(), l, sup, -3, "MMC ", 0, 0, 10, 2, 0);
  }
  RCLINK.I(kMMC) = link(RCLINK.I(lk::kMUC), 3);
}

void MMBAT() {
  mm_declare_links();
  const int lmu = mu();
  if (!lmu) {
    MMLINK.I(1) = 0;
    return;
  }
  {
    int32_t l = 0;
    int32_t sup = lmu;
    if (nl(lmu) < 3) {
      MMLINK.I(1) = 0;
      return;
    }
    if (live(link(lmu, 3))) MZDROP(ixstor(), LQ(lmu - 3), " ");
    sup = mu();
    MZBOOK(ixevent(), l, sup, -3, "MM  ", 1, 1, 6, 2, 0);
    RCLINK.I(lk::kMM) = l;
  }
  const bool barrel = iword(mu(), 1) > 0;
  const bool endcap = iword(mu(), 2) != 0;
  if (barrel) {
    IQ(mm_bank() + 2) = iword(mb_bank(), 1);
    count(2, IQ(mm_bank() + 2));
  }
  int ltr = link(me_bank(), 3);
  if (live(ltr)) {
    IQ(mm_bank() + 3) = iword(ltr, 1);
    count(3, IQ(mm_bank() + 3));
  }
  if (barrel && endcap) {
    MMJOIN();
    MMMBME();
    MMMEMB();
    MMLEFT();
  }
  if (barrel) {
    for (int lb = link(mb_bank(), 3); live(lb); lb = LQ(MMLINK.I(mml::kMBTR))) {
      MMLINK.I(mml::kMBTR) = lb;
      if (nd(lb) < 30 || IQ(lb + 1) == 22) continue;
      if (IQ(lb + 1) != 12) IQ(lb + 1) = 2;
      const int l = copy_track(lb, mmw::kLinkMBTR);
      const int nb = std::clamp(iword(l, mmw::kNBarrel), 0, room(l));
      int32_t lh = 0;
      int32_t sup = l;
      MZBOOK(ixevent(), lh, sup, -1, "MMTH", 0, 0, nb, 2, 0);
      lb = MMLINK.I(mml::kMBTR);
      const int lbh = link(lb, 1);
      for (int k = 1; k <= std::min(nb, nd(lbh)); ++k) IQ(lh + k) = IQ(lbh + k);
    }
  }
  ltr = link(me_bank(), 3);
  if (endcap && live(ltr)) {
    MMLINK.I(mml::kMETR) = ltr;
    const int n = std::min(iword(ltr, 1), nl(ltr));
    for (int k = 1; k <= n; ++k) {
      const int lp = link(MMLINK.I(mml::kMETR), k);
      if (!live(lp) || nd(lp) < 30 || IQ(lp + 1) == 22) continue;
      if (IQ(lp + 1) != 21) IQ(lp + 1) = 20;
      const int l = copy_track(lp, mmw::kLinkMETP);
      const double t = 1 - static_cast<double>(rword(l, 19)) * rword(l, 19);
      Q(l + 29) = std::fabs(t) < 0.0001 ? 1.0E10f : static_cast<float>(rword(l, 29) / (t * t));
    }
  }
  for (int l = mm::track_chain(); live(l); l = LQ(l)) {
    Q(l + 26) = static_cast<float>(fold_phi(std::atan2(Q(l + 18), Q(l + 17))));
    Q(l + 28) = std::acos(std::clamp(Q(l + 19), -1.0f, 1.0f));
  }
  MMHCAL();
  const bool ca_muons = iword(RCLINK.I(lk::kCDC), 11) != 0 && CCE.I(cce::kMUON) != 0;
  if (!ca_muons) {
    MMTOHM();
    MMSTHI();
  }
  MMTIDY();
  MMLINK.I(1) = 0;
}

void MMSTHI() {
  const int lmm = mm_bank();
  if (!lmm) return;
  count(1, iword(lmm, 1));
  int n = 0;
  for (int l = mm::track_chain(); live(l) && n < iword(lmm, 1); l = LQ(l), ++n) {
    const int code = IQ(l + 1);
    for (int k = 1; k <= 18; ++k)
      if (MCODES.I(k) == code) {
        count(10 + k);
        break;
      }
  }
}

void MMTIDY() {
  const int lmb = mb_bank();
  if (!lmb) return;
  for (int j : {1, 4}) {
    int32_t l = link(mb_bank(), j);
    if (live(l)) MZDROP(ixstor(), l, " ");
  }
}

void MMFIN() {
  using fortran::I;
  const int l = mms();
  auto w = [l](int k) { return iword(l, k); };
  auto line = [&](const char* text, int k, int before = 0, int after = 0) {
    print_line(fortran::format(text, I(6, w(k))), before, after);
  };
  print_line(" STATISTICS FROM THE MM PROCESS ", 2);
  print_line(" ------------------------------ ");
  line(" NUMBER OF MB TRACKS              = ", 2, 1);
  line(" NUMBER OF ME TRACKS              = ", 3);
  line(" NUMBER OF HB MUON TRACKS         = ", 4);
  line(" NUMBER OF HP MUON TRACKS         = ", 5);
  line(" NUMBER OF HE MUON TRACKS         = ", 6);
  line(" TOTAL NUMBER OF MM TRACKS FOUND  = ", 1, 1, 1);
  for (int k = 1; k <= 18; ++k)
    print_line(fortran::format(" NUMBER WITH CODE ", I(5, MCODES.I(k)), "           = ", I(6, w(10 + k))));
  line(" NUMBER TYPE 200 MERGED IN CAMMHM = ", 31, 1);
  line(" NUMBER     2000 MERGED IN CAMMHM = ", 32);
  line(" NUMBER    20000 MERGED IN CAMMHM = ", 33);
  line(" NUMBER TYPE 200 MERGED IN MMTOHM = ", 34, 1);
  line(" NUMBER     2000 MERGED IN MMTOHM = ", 35);
  line(" NUMBER    20000 MERGED IN MMTOHM = ", 36);
}
