// The HB and HE frame: banner, process card, the control bank of the run
// and the event routine with its steps. The two processors are twins and
// share one implementation, told apart by a table of their differences.
#include <string>

#include "calorimetry/hadron/hc.hpp"
#include "ffread/ffread.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::live;

// The sub-processes in control-bank order.
constexpr const char* kNames[5] = {"HIT ", "CAL ", "TCLU", "SCLU", "MUON"};
enum Step { kHit = 1, kCal, kTclu, kSclu, kMuon };

struct Twin {
  const char* code;        // processor
  const char* setr;        // routine named in the set-up messages
  const char* card;
  int card_word;           // in /HCCCOM/
  int link;                // HC and HCC link of its banks
  int top_word, ctl_word;  // /RCLINK/ words of the top and control banks
  const char* top, *ctl;
  const char* all;         // the message of an empty card
  const char* area_name;
  int32_t& (*area)(int);   // word k of its link area
  int area_last;
  void (*hit)(), (*tclu)(), (*sclu)();
};

const Twin kHB{"HB", "HBSETR", "HBBA", hcc::kHBBA, 1, lk::kHB, lk::kHCCLinks, "HB  ", "HBC ",
               "All HB subprocesses selected.", "/HBLINT/",
               [](int k) -> int32_t& { return HBLINT.I(k); }, 20, HBRHIT, HBTCLU, HBSCLU};
const Twin kHE{"HE", "HESETR", "HEBA", hcc::kHEBA, 2, lk::kHE, lk::kHCCLinks + 1, "HE  ", "HEC ",
               "All HE subprocesses selected", "/HELINT/",
               [](int k) -> int32_t& { return HELINT.I(k); }, 19, HERHIT, HETCLU, HESCLU};

void init(const Twin& t) {
  enter_banner(t.code, "HB      3.23/01    02040", 130314, 20626);
  for (const char* g : {"HB", "HE", "HM"})
    if (const int n = crver_group(g); n > 0) CRVER.I(4 * n) = 20626;
  const int32_t blank = fortran::hollerith("    ");
  for (int k = 0; k < 5; ++k) HCCCOM.I(t.card_word + k) = blank;
  HCCHAR = "123456789";
  FFKEY(t.card, HCCCOM.at(t.card_word), 5, "MIXED");
}

void setr(const Twin& t) {
  if (RCLINK.I(lk::kHCC) <= 0 || !live(RCLINK.I(lk::kHCC))) return;
  int32_t l = 0;
  MZBOOK(ixcons(), l, RCLINK.I(lk::kHCC), -t.link, t.ctl, 4, 4, 5, 2, 0);
  RCLINK.I(t.ctl_word) = l;
  int n = 0;
  GETNUM(HCCCOM.at(t.card_word), n);
  if (n == 0) {
    REPORT(t.setr, 2, Severity::info, t.all);
    for (int j = 1; j <= 5; ++j) IQ(RCLINK.I(t.ctl_word) + j) = j;
    return;
  }
  for (int i = 1; i <= n && i <= 5; ++i) {
    const int32_t w = HCCCOM.I(t.card_word + i - 1);
    int j = 0;
    for (int k = 0; k < 5 && j == 0; ++k)
      if (w == fortran::hollerith(kNames[k])) j = k + 1;
    if (j == 0)
      REPORT(t.setr, 3, Severity::fatal, "Process " + fortran::hollerith_text(w) + " not found.");
    else
      IQ(RCLINK.I(t.ctl_word) + j) = i;
  }
}

// Declared when switched off; an active area keeps its links.
template <int N>
void declare(const char* name, fortran::Common<N>& a) {
  if (a.I(1) == 0) MZLINT(ixstor(), name, a.I(1), a.I(3), a.I(N));
}

void bat(const Twin& t) {
  declare("/HTLINT/", HTLINT);
  declare("/HSLINT/", HSLINT);
  if (t.area(1) == 0) MZLINT(ixstor(), t.area_name, t.area(1), t.area(3), t.area(t.area_last));

  int32_t& top = RCLINK.I(t.top_word);
  if (top > 1 && live(top)) MZDROP(ixstor(), top, " ");
  top = 0;
  if (live(RCLINK.I(lk::kHC))) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kHC), -t.link, t.top, 3, 3, 0, 2, 0);
    top = l;
  }
  const int ctl = zebra::bank::link(RCLINK.I(lk::kHCC), t.link);
  RCLINK.I(t.ctl_word) = ctl;
  if (live(ctl) && live(top)) {
    const int da = RCLINK.I(lk::kDA);
    HTLINT.I(htl::kHTRA) = zebra::bank::link(da, 9);
    HSLINT.I(hsl::kHSRA) = zebra::bank::link(da, 10);
    const bool ht = live(HTLINT.I(htl::kHTRA)), hs = live(HSLINT.I(hsl::kHSRA));
    if (ht || hs) {
      if (t.code[1] == 'B' && ht && RCLINK.I(lk::kMC) == 0) {
        HTHVMO();
        HTGNCR();
      }
      auto on = [&](int j) { return zebra::bank::iword(RCLINK.I(t.ctl_word), j) != 0; };
      if (on(kHit)) t.hit();
      if (on(kTclu) && live(HTLINT.I(htl::kHTRA))) t.tclu();
      if (live(HSLINT.I(hsl::kHSRA)) && (on(kSclu) || on(kMuon))) t.sclu();
    }
  }
  HTLINT.I(1) = 0;
  HSLINT.I(1) = 0;
  t.area(1) = 0;
}

}  // namespace

void HBINIT() {
  HTINIT();
  HBMPFL();
  HEMPFL();
  HBMWIN();
  init(kHB);
}

void HEINIT() {
  HSINIT();
  init(kHE);
}

void HBSETR() {
  HTSETR();
  setr(kHB);
}

void HESETR() {
  HSSETR();
  setr(kHE);
}

void HBBAT() { bat(kHB); }
void HEBAT() { bat(kHE); }
void HBFIN() {}
void HEFIN() {}
