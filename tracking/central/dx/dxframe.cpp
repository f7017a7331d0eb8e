// The DX processor's frame: cards, run set-up, event entry and end of job.
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "tracking/central/dx/detail/store.hpp"
#include "tracking/central/dx/dx.hpp"
#include "fortran/job_state.hpp"

using namespace dx::detail;
namespace f = fortran;

namespace {
// Indexed from 1 as steering words: words 1 and 2 are the lowest and highest wire DXQFC accepts,
// word 7 = 1 drops hits with quality bit 20 set, word 8 = -2 picks QGDXW2 and leaves the signs of
// its weights alone, and word 13 = 1 makes simulated data skip hits whose code carries the xy
// flag.
constexpr int kSteerDefault[20] = {1, 159, 0, 0, 0, 0, 1, -2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
// The four limits DXWIN applies; the other 16 words of the cuts card start at zero.
constexpr float kCutDefault[4] = {0.2f, 1.0f, 1.0f, 1.0f};

// The severity does not override the flag: a missing CT or CF link found by DXBAT is an error, yet
// it is reported only when debug output was switched on in DXSETR.
void debug(int code, const std::string& text, Severity sev = Severity::info) {
  if (DXFFRD.I(dx::kDebugOn) != 0) REPORT("DXBAT", code, sev, text);
}

void book_histograms() {
  // Makes the directory current as well, so the bookings below land in it; the closing HCDIR puts
  // the caller back in //PAWC.
  HMDIR("//PAWC/DX", "S");
  HBOOK2(1, "Log p vs dE/dx - CT", 90, -1.0f, 2.0f, 80, 4.0f, 24.0f, 31.0f);
  HBPROX(1, 0.0f);
  HBPROY(1, 0.0f);
  HBOOK2(2, "Log p vs dE/dx - CF", 90, -1.0f, 2.0f, 80, 4.0f, 24.0f, 31.0f);
  // Five species share this axis, two units apart: species k (from 0) is filled at w + 2k, or w -
  // 2k for a negative weight. The fifth species with weight 0.5 lands at 8.5 and with -0.5 at
  // -8.5.
  HBOOK1(3, "Particle weights - p,K,pi,mu,e", 180, -9.0f, 9.0f, 0.0f);
  HTABLE(4, "Particle generated vs particle measured", 7, 0.0f, 7.0f, 7, 0.0f, 7.0f, 0.0f);
  HBPROX(4, 0.0f);
  HBPROY(4, 0.0f);
  HBOOK1(12, "Landau distribution", 1000, 0.0f, 1000.0f, 0.0f);
  HIDOPT(12, "ROTA");
  for (int id : {13, 14}) {
    // Limits at half integers put sector 1 to 24 and wire 1 to 159 each in the middle of a bin of
    // its own.
    HBOOK2(id, id == 13 ? "Remaining wires after cuts" : "Used wires for truncated mean", 24, 0.5f, 24.5f, 159,
           0.5f, 159.5f, 4095.0f);
    HBPROX(id, 0.0f);
    HBPROY(id, 0.0f);
    HIDOPT(id, "ROTA");
  }
  HCDIR("//PAWC", " ");
}
}  // namespace

// A missing bank, an index outside the bank and a stored zero all give 0, which is why callers
// treat 0 as "not set" and put a fallback in its place.
float dx::con(int b, int k) {
  const int l = DXLICO.I(b);
  return l > 0 && k >= 1 && k <= nd(l) ? Q(l + k) : 0.0f;
}

void dx::reset_state() {
  DXFFRD.clear();
  DXLICO.clear();
  DXLINK.clear();
  DXCONS.clear();
}
XTAVO_JOB_RESET(dx::reset_state, kProcessor)

void DXINIT() {
  enter_banner("DX", "DX      1.17/01    02040", 0, 0);
  // FFKEY ties a card to its words, and the defaults stored further down remain wherever no card
  // is read. The two words of this card hold Hollerith text, so zero means that nothing was given.
  FFKEY("DXUSE", DXFFRD.at(dx::kUse), 2, "MIXED");
  FFKEY("DXHIST", DXFFRD.at(dx::kHist), 1, "INTEGER");
  FFKEY("DXDEBUG", DXFFRD.at(dx::kDebug), 1, "INTEGER");
  FFKEY("DXSTEER", DXFFRD.at(dx::kSteer), 20, "INTEGER");
  FFKEY("DXCUTS", DXFFRD.at(dx::kCuts), 20, "MIXED");
  FFKEY("DXMCDROP", DXFFRD.at(dx::kMcDrop), 1, "INTEGER");
  FFKEY("DXMCSCAL", DXFFRD.at(dx::kMcScal), 1, "INTEGER");
  // The statistics bank, booked and left empty.
  const int ls = RCLINK.I(lk::kCDS);
  // In the bank header, word -2 is the number of structural links, so link 5 must exist before a
  // bank can hang from it. The test for an empty link keeps a second call from booking another.
  if (ls > 0 && IQ(ls - 2) >= 5 && lq(ls, 5) <= 0) RCLINK.I(100) = book(ixstat(), ls, -5, "DXS ", 0, 20, 2);
  for (int k = 1; k <= 2; ++k) DXFFRD.I(dx::kUse - 1 + k) = 0;
  DXFFRD.I(dx::kHist) = DXFFRD.I(dx::kDebug) = 0;
  for (int k = 1; k <= 20; ++k) DXFFRD.I(dx::kSteer - 1 + k) = kSteerDefault[k - 1];
  for (int k = 1; k <= 20; ++k) DXFFRD.R(dx::kCuts - 1 + k) = k <= 4 ? kCutDefault[k - 1] : 0.0f;
  DXFFRD.I(dx::kMcDrop) = DXFFRD.I(dx::kMcScal) = 0;
  // Lets DXMAIN give its once-per-job messages; DXMAIN clears it at the end of a pass, but not
  // when it returns early.
  DXFFRD.I(dx::kFirst) = 1;
  DXFFRD.I(dx::kPending) = 0;
}

// Turns the cards into the flags the event code reads. The flags are zeroed first, so a repeated
// call does not inherit the choice of an earlier one.
void DXSETR() {
  DXFFRD.I(dx::kSelected) = 1;
  DXFFRD.I(dx::kDebugOn) = DXFFRD.I(dx::kHistOn) = 0;
  DXFFRD.I(dx::kUseCT) = DXFFRD.I(dx::kUseCF) = 0;
  if (DXFFRD.I(dx::kDebug) != 0 || CRO.I(cro::kDebug) > 0) {
    DXFFRD.I(dx::kDebugOn) = 1;
    REPORT("DXSETR", 1, Severity::info, "DEBUG option has been selected for DX processor.");
  }
  bool given = false, unknown = false;
  for (int k = 0; k < 2; ++k) {
    const int32_t w = DXFFRD.I(dx::kUse + k);
    // Hollerith words are padded with blanks, so "CT  " has to be stripped before it can equal
    // "CT".
    std::string t = w == 0 ? "" : f::hollerith_text(w);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) continue;
    given = true;
    if (t == "CT") DXFFRD.I(dx::kUseCT) = 1;
    else if (t == "CF") DXFFRD.I(dx::kUseCF) = 1;
    else unknown = true;
  }
  if (unknown) {
    REPORT("DXSETR", 7, Severity::warning, "Unknown processor requested on DXUSE card.");
    REPORT("DXSETR", 8, Severity::info, "Information from processor flags will be used.");
  }
  // One unknown word discards the valid one too: with CT and XX on the card, both choices are
  // taken anew from words 4 and 6 of the CDC bank. If these select neither, CT is used.
  if (unknown || !given) {
    const int cdc = RCLINK.I(lk::kCDC);
    DXFFRD.I(dx::kUseCT) = cdc > 0 && nd(cdc) >= 4 && IQ(cdc + 4) != 0 ? 1 : 0;
    DXFFRD.I(dx::kUseCF) = cdc > 0 && nd(cdc) >= 6 && IQ(cdc + 6) != 0 ? 1 : 0;
    if (DXFFRD.I(dx::kUseCT) == 0 && DXFFRD.I(dx::kUseCF) == 0) {
      DXFFRD.I(dx::kUseCT) = 1;
      REPORT("DXSETR", 9, Severity::warning, "No information found at processor flags. Default used.");
    }
  }
  if (DXFFRD.I(dx::kDebugOn) != 0) {
    if (DXFFRD.I(dx::kUseCT) != 0) REPORT("DXSETR", 10, Severity::info, "DX will use CT tracks.");
    if (DXFFRD.I(dx::kUseCF) != 0) REPORT("DXSETR", 11, Severity::info, "DX will use CF tracks.");
  }
  if (DXFFRD.I(dx::kHist) != 0) {
    DXFFRD.I(dx::kHistOn) = 1;
    REPORT("DXSETR", 12, Severity::info, "DX histograms are enabled.");
  }
  // The job's steering and cuts into DXC under CDC.
  const int cdc = RCLINK.I(lk::kCDC);
  if (cdc > 0 && IQ(cdc - 2) >= 5) {
    int l = lq(cdc, 5);
    // A bank that is already there is reused and its words overwritten.
    if (l <= 0) l = book(ixcons(), cdc, -5, "DXC ", 0, 40, 1);
    RCLINK.I(61) = l;
    // Runs 40 words on from the first steering word, so the 20 cuts must lie directly behind the
    // 20 steering words. The cuts are copied as integers, which keeps their bit patterns; a
    // shorter bank takes what fits.
    for (int k = 1; k <= 40 && k <= nd(l); ++k) IQ(l + k) = DXFFRD.I(dx::kSteer - 1 + k);
  }
  if (DXFFRD.I(dx::kDebugOn) != 0) {
    std::string text = "Steering parameters of DX processor:";
    for (int r = 0; r < 2; ++r) {
      text += "\n";
      for (int k = 1; k <= 10; ++k) text += f::format(f::X(1), f::I(5, dx::steer(10 * r + k)));
    }
    REPORT("DXSETR", 13, Severity::info, text);
    text = "Cuts for DX processor:";
    for (int r = 0; r < 4; ++r) {
      text += "\n";
      for (int k = 1; k <= 5; ++k) text += f::format(f::X(1), f::F(8, 4, dx::cut(5 * r + k)));
    }
    REPORT("DXSETR", 13, Severity::info, text);
  }
  if (DXFFRD.I(dx::kHistOn) != 0) {
    book_histograms();
    if (DXFFRD.I(dx::kDebugOn) != 0) REPORT("DXSETR", 14, Severity::info, "DX histograms booked.");
  }
}

// Makes up to two passes through DXMAIN, CT before CF. The input of a pass goes through shared
// words: the top bank in DXLINK.I(1) and exactly one of the two pass flags. A missing link drops
// its own pass and leaves the other to run.
void DXBAT() {
  if (DXFFRD.I(dx::kSelected) == 0) {
    debug(2, "DX processor not selected.");
    return;
  }
  debug(1, "DX processor forced to run.");
  DXFFRD.I(dx::kEvent) = 0;
  const bool hist = DXFFRD.I(dx::kHistOn) != 0;
  if (hist) HCDIR("//PAWC/DX", " ");
  const int cd = RCLINK.I(lk::kCD);
  if (DXFFRD.I(dx::kUseCT) != 0) {
    const int lct = lq(cd, 4);
    if (lct <= 0) {
      debug(3, "NO CT top link found. DX aborts.", Severity::error);
    } else {
      DXLINK.I(1) = lct;
      DXFFRD.I(dx::kPassCT) = 1;
      DXFFRD.I(dx::kPassCF) = 0;
      DXMAIN();
    }
  }
  if (DXFFRD.I(dx::kUseCF) != 0) {
    const int lcf = lq(cd, 6);
    if (lcf <= 0) {
      debug(4, "NO CF top link found. DX aborts.", Severity::error);
    } else if (lq(lcf, 1) <= 0) {
      // The CF tracks sit one level deeper than those of CT: the bank handed on is link 1 of the
      // CF bank, not the CF bank itself.
      debug(5, "NO CFT link found. DX aborts.", Severity::error);
    } else {
      DXLINK.I(1) = lq(lcf, 1);
      DXFFRD.I(dx::kPassCT) = 0;
      DXFFRD.I(dx::kPassCF) = 1;
      DXMAIN();
    }
  }
  // No pass is marked as running between events.
  DXFFRD.I(dx::kPassCT) = DXFFRD.I(dx::kPassCF) = 0;
  if (hist) HCDIR("//PAWC", " ");
}

void DXDROP() {}

void DXFIN() {
  // Without the flag DXSETR booked nothing, so there is no directory to list or print.
  if (DXFFRD.I(dx::kHistOn) == 0) return;
  HLDIR("//PAWC/DX", " ");
  HPDIR("//PAWC/DX", " ");
}
