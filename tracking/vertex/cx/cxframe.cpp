// The CX frame: cards, run set-up, the event entry, vertex booking and the
// dropping of the event banks.
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "tracking/vertex/cx/detail/cxutil.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::F;
using fortran::I;
using namespace cx::detail;

// Indexed by the source number ICXUSE, so the order is fixed by the cases of CXTFIL. CXSETR checks
// the range 0 to 7 before it looks up a name.
const char* const kSourceNames[8] = {"unconstrained QG", "unconstrained CT", "CJ", "CV",
                                     "QG",               "CT",               "unconstrained CS", "CS"};

// Fills consecutive words from first on, without a check against the length of the parameter
// group: one value too many would run into whatever follows in CXFFRD.
void reals(int first, std::initializer_list<float> v) {
  for (float x : v) CXFFRD.R(first++) = x;
}

// A line of n card values from CXFFRD word first, each in descriptor (w, d).
std::string values(int indent, int first, int n, int w, int d) {
  std::string s(indent, ' ');
  for (int k = 0; k < n; ++k) s += fortran::field(F(w, d, CXFFRD.R(first + k)));
  return s;
}

void heading(const std::string& text) { print_line("     " + text); }

}  // namespace

namespace cx {
// The link is tested each time, so a dropped or unbooked bank gives 0. Callers take 0 or less as
// no constants, and CXTRCT then accepts every track.
int cxc() {
  const int l = RCLINK.I(kCxcLink);
  return zebra::bank::live(l) ? l : 0;
}
float cut(int k) { return zebra::bank::rword(cxc(), k); }
// Looks up the CX bank below CD and copies its address, or the lack of one, into the link area.
// Code that reads the link directly, like CXLOAD, relies on this having been called first.
int top() {
  const int l = zebra::bank::down(RCLINK.I(lk::kCD), 7);
  RCLINK.I(lk::kCX) = l;
  return l;
}
void reset_state() {
  cx_reset_cxint();
  cx_reset_cxphg();
  CXLTMP.clear();
  CXKNLN.clear();
}
XTAVO_JOB_RESET(reset_state, kProcessor)
}  // namespace cx

void CXINIT() {
  enter_banner("CX", "CX      2.30/01   020403");

  // The defaults must be in place before the cards are read, since a card overwrites only the
  // words it gives and the others keep their values.
  CXFFRD.clear();
  reals(cx::kPrpar, {2, 4, 200, 5, 1, 1, 0, 0, 0, 0});
  reals(cx::kV0par, {20, 1, 10, 1, 150, 1, 0.02f, 0.005f, 0.2f, 5, 0.015f, 25, 6, 1, 100});
  reals(cx::kPhpar, {3, 200, 0.996f, 0.3f, 0.01f, 200, 0.2f, 0.015f, 0.006f, 50, 2.5f, 100, 20, 1, 50, 9, 12});
  // First event 0, last event -1 and step 1: no event number can be at least 0 and at most -1, so
  // the periodic printing in CXBAT stays off until a card changes it.
  CXFFRD.I(cx::kPrint) = 0;
  CXFFRD.I(cx::kPrint + 1) = -1;
  CXFFRD.I(cx::kPrint + 2) = 1;
  CXFFRD.I(cx::kKeep) = fortran::hollerith("ALL ");
  reals(cx::kTqual, {20, 0.05f, 4, 200, 100, 0, 0, 20, 0, 200, 8, 0, 0, 0, 0});
  reals(cx::kVklpar, {80, 1, 150, 0.02f, 0.005f, 0.1f, 0.3f, 2, 10, 1, 50, 0});
  // CXSETR compares the beam words with this same table to see which of them a card has changed.
  for (int k = 0; k < 6; ++k) CXFFRD.R(cx::kBeam + k) = cx::kBeamDefaults[k];
  reals(cx::kTkpar, {0.1f, 120, 1, 0.2f, 0, 0, 0, 0.5f, 30, 290, 5, 0});
  cx::icxuse() = 1;
  CXOCI.clear();
  // Six blank words match no keyword in CXSETR, which then switches on the standard set of
  // finders.
  for (int k = 1; k <= 6; ++k) CXDUSE.I(k) = fortran::hollerith("    ");

  // FFREAD notes the address and length of each group here and fills the words later, when it
  // reads the cards. The lengths must match the groups set above, such as 17 words for CXPHPAR.
  FFKEY("CXPRPAR", CXFFRD.rat(cx::kPrpar), 10, "REAL");
  FFKEY("CXV0PAR", CXFFRD.rat(cx::kV0par), 15, "REAL");
  FFKEY("CXPHPAR", CXFFRD.rat(cx::kPhpar), 17, "REAL");
  FFKEY("CXTKPAR", CXFFRD.rat(cx::kTkpar), 12, "REAL");
  FFKEY("CXPRINT", CXFFRD.at(cx::kPrint), 3, "INTEGER");
  FFKEY("CXKEEP", CXFFRD.at(cx::kKeep), 1, "MIXED");
  FFKEY("CXHIST", CXFFRD.at(cx::kHist), 5, "INTEGER");
  FFKEY("CXBEAM", CXFFRD.rat(cx::kBeam), 6, "REAL");
  FFKEY("CXTQUAL", CXFFRD.rat(cx::kTqual), 15, "REAL");
  FFKEY("CXVKLPAR", CXFFRD.rat(cx::kVklpar), 12, "REAL");
  FFKEY("CXINPUT", &CXCNTL.source, 1, "INTEGER");
  FFKEY("CXUSE", CXDUSE.at(cx::cUse), 6, "MIXED");
}

// Books the constants bank CXC below CDC and the statistics bank CXS below CDS, both at link 7.
// Where the upper bank is missing or has fewer than seven links, the CX link is set to 0, which
// the rest of CX reads as not initialized. Banks from an earlier call are dropped first, so each
// call starts from fresh ones.
void CXSCRO() {
  const int ix = ixstor();
  int lcdc = RCLINK.I(lk::kCDC);
  if (zebra::bank::live(lcdc) && zebra::bank::ns(lcdc) >= 7) {
    if (LQ(lcdc - 7) > 0) {
      REPORT("CXSCRO", 1, Severity::warning, "Bank CXC already exists - will be dropped and recreated");
      MZDROP(ix, LQ(RCLINK.I(lk::kCDC) - 7), " ");
    }
    int32_t io = 0;
    // The format describes three integers, the print range and step, followed by reals, the cuts.
    MZFORM("CXC ", "3I-F", io);
    int32_t l = 0;
    MZBOOK(ixcons(), l, RCLINK.I(lk::kCDC), -7, "CXC ", 1, 1, 85, io, 0);
    // The address must reach the link before the next booking, which hangs the beam spot bank CXCB
    // below CXC through it.
    RCLINK.I(cx::kCxcLink) = l;
    int32_t lb = 0;
    MZBOOK(ixcons(), lb, RCLINK.I(cx::kCxcLink), -1, "CXCB", 0, 0, 6, 3, 0);
  } else {
    RCLINK.I(cx::kCxcLink) = 0;
  }
  const int lcds = RCLINK.I(lk::kCDS);
  if (zebra::bank::live(lcds) && zebra::bank::ns(lcds) >= 7) {
    if (LQ(lcds - 7) > 0) {
      REPORT("CXSCRO", 2, Severity::warning, "Bank CXS already exists - will be dropped and recreated");
      MZDROP(ix, LQ(RCLINK.I(lk::kCDS) - 7), " ");
    }
    int32_t l = 0;
    MZBOOK(ixstat(), l, RCLINK.I(lk::kCDS), -7, "CXS ", 2, 2, 0, 2, 0);
    RCLINK.I(cx::kCxsLink) = l;
    int32_t lp = 0, lv = 0;
    MZBOOK(ixstat(), lp, RCLINK.I(cx::kCxsLink), -1, "CXSP", 0, 0, 8, 3, 0);
    MZBOOK(ixstat(), lv, RCLINK.I(cx::kCxsLink), -2, "CXSV", 0, 0, 6, 2, 0);
  } else {
    RCLINK.I(cx::kCxsLink) = 0;
  }
}

// Fixes the options of the run from the cards. The bank must be booked before the values are
// copied, and the source is put right first because every later step reads it. The cuts are
// printed from the card words, so they appear even when CXC could not be booked.
void CXSETR() {
  print_line(" CXSETR: options for this run", 0, 1);
  const int src = cx::icxuse();
  if (src >= 0 && src <= 7) {
    print_line(std::string("CXSETR: CX will use data from ") + kSourceNames[src] + " banks");
  } else {
    REPORT("CXSETR", 2, Severity::warning,
           fortran::format("Invalid value of ICXUSE =", I(4, src), "; CT banks to be used"));
    cx::icxuse() = 1;
  }
  CXSCRO();
  // A flag is 1 where a card moved the value away from its default; a card that repeats the
  // default leaves it at 0.
  for (int k = 0; k < 6; ++k) CXOCI.I(k + 1) = CXFFRD.R(cx::kBeam + k) != cx::kBeamDefaults[k] ? 1 : 0;

  const int lc = cx::cxc();
  if (lc <= 0) {
    REPORT("CXSETR", 1, Severity::warning, "Constants structure missing - CX uninitialized!");
  } else {
    // Words are copied as integers whatever they hold, which carries reals and Hollerith text over
    // bit for bit with no conversion.
    for (int k = 0; k < 3; ++k) IQ(lc + cx::cPrint + k) = CXFFRD.I(cx::kPrint + k);
    for (int k = 0; k < 10; ++k) IQ(lc + cx::cPrpar + k) = CXFFRD.I(cx::kPrpar + k);
    for (int k = 0; k < 15; ++k) IQ(lc + cx::cV0par + k) = CXFFRD.I(cx::kV0par + k);
    for (int k = 0; k < 17; ++k) IQ(lc + cx::cPhpar + k) = CXFFRD.I(cx::kPhpar + k);
    IQ(lc + cx::cKeep) = CXFFRD.I(cx::kKeep);
    for (int k = 0; k < 15; ++k) IQ(lc + cx::cTqual + k) = CXFFRD.I(cx::kTqual + k);
    for (int k = 0; k < 12; ++k) IQ(lc + cx::cVklpar + k) = CXFFRD.I(cx::kVklpar + k);
    for (int k = 0; k < 12; ++k) IQ(lc + cx::cTkpar + k) = CXFFRD.I(cx::kTkpar + k);
    const int lb = zebra::bank::down(lc, 1);
    if (lb > 0)
      for (int k = 0; k < 6; ++k) IQ(lb + 1 + k) = CXFFRD.I(cx::kBeam + k);
  }

  // The finders: the keywords of CXUSE.
  for (int k = 1; k <= 5; ++k) CXLUSE.I(k) = 0;
  // Two flags are needed: all for the keyword ALL, any for at least one known keyword. A list with
  // only unknown words therefore acts like an empty one.
  bool all = false, any = false;
  for (int k = 1; k <= 6; ++k) {
    const std::string w = fortran::hollerith_text(CXDUSE.I(k));
    // Only the leading characters are compared, so PRIM and PR both select the primary finder.
    auto is = [&](const char* key) { return w.compare(0, std::char_traits<char>::length(key), key) == 0; };
    int sw = 0;
    if (is("ALL"))
      all = true, any = true;
    else if (is("PR"))
      sw = cx::uPR;
    else if (is("V0"))
      sw = cx::uV0;
    else if (is("PH"))
      sw = cx::uPH;
    else if (is("KELD"))
      sw = cx::uKELD;
    else if (is("TK"))
      sw = cx::uTK;
    if (sw) CXLUSE.I(sw) = 1, any = true;
  }
  // ALL, or no known keyword, leaves out CXV0, because CXVKL already looks for the same decays.
  // CXV0 runs only when V0 is named: the words ALL and V0 together switch on all five finders.
  if (all || !any)
    for (int sw : {cx::uPR, cx::uPH, cx::uKELD, cx::uTK}) CXLUSE.I(sw) = 1;

  if (CXLUSE.I(cx::uPR)) {
    heading("Primary vertex cuts: ");
    print_line(values(12, cx::kPrpar, 10, 8, 1));
  }
  if (CXLUSE.I(cx::uV0)) {
    if (CXLUSE.I(cx::uKELD)) {
      heading("You have selected both CX and Keld V-finding!");
      heading("We hope you know what you are doing");
    }
    heading("V0 cuts:");
    print_line(values(12, cx::kV0par, 15, 8, 3));
  }
  if (CXLUSE.I(cx::uKELD)) {
    heading("Keld cuts:");
    print_line(values(12, cx::kVklpar, 12, 8, 3));
  }
  if (CXLUSE.I(cx::uPH)) {
    heading("photon cuts:");
    print_line(values(1, cx::kPhpar, 17, 7, 3));
  }
  if (CXLUSE.I(cx::uTK)) {
    heading("track kink cuts:");
    print_line(values(12, cx::kTkpar, 12, 8, 3));
  }
}

// Nonzero opens the temporary link area, so that ZEBRA keeps its addresses right when banks move,
// and clears words 3 to 8 of any addresses from the last event. Zero in word 1 closes it again.
// CXBAT must open it before the first booking, as CXLOAD stores vertex addresses there.
void CXLINT(int i) {
  if (i != 0) {
    MZLINT(ixstor(), "/CXLTMP/", CXLTMP.I(1), CXLTMP.I(cx::tCXN), CXLTMP.I(cx::tCXN2));
    for (int k = 3; k <= 8; ++k) CXLTMP.I(k) = 0;
  } else {
    CXLTMP.I(1) = 0;
  }
}

// Makes sure that the event has a CX bank, and keeps one that is already there together with its
// vertices. A missing CD bank is reported and booked first, as CX hangs at its link 7. The one
// data word of CX is the vertex count, which the booking clears to 0.
void CXBOOK() {
  if (!zebra::bank::live(RCLINK.I(lk::kCD))) {
    REPORT("CXBOOK", 1, Severity::error, "No CD bank! Will book now.");
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -4, "CD  ", 9, 9, 11, 2, 0);
    RCLINK.I(lk::kCD) = l;
  }
  const int lcx = cx::top();
  if (lcx > 0) {
    set_rcrep(IQ(lcx + 1) != 0 ? "CX bank and vertices already exist" : "CX bank already there; no vertices");
    return;
  }
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -7, "CX  ", 5, 5, 1, 2, 0);
  RCLINK.I(lk::kCX) = l;
}

// Books a CXN bank for a vertex of type itype with its ntrk track numbers and returns its number
// in ivtx, or 0 when there is no CX bank or ntrk is negative. Type 1, the primary, takes over the
// number of an existing primary: with three vertices of which the second is type 1, ivtx is 2 and
// the count stays 3. Another type would get number 4 and raise the count to 4.
void CXLOAD(int itype, int ntrk, const int32_t* itrk, int& ivtx) {
  ivtx = 0;
  if (cx::top() <= 0 || ntrk < 0) return;
  const int lcx = RCLINK.I(lk::kCX);
  int n = IQ(lcx + 1);
  if (itype == 1 && n > 0) {
    for (int i = 1; i <= n; ++i) {
      const int lv = zebra::bank::down(lcx, i);
      if (lv > 0 && IQ(lv + 1) == 1) ivtx = i;
    }
  }
  if (ivtx == 0 || itype != 1) {
    ivtx = n + 1;
    n = n + 1;
  }
  while (ivtx > IQ(RCLINK.I(lk::kCX) - 2)) MZPUSH(ixstor(), RCLINK.I(lk::kCX), 5, 0, "I");
  // Adding links may have moved the CX bank, so it is reached through the link area from here on
  // and no longer through lcx. Links come in steps of five: the sixth vertex takes the bank from 5
  // to 10.
  IQ(RCLINK.I(lk::kCX) + 1) = n;
  int32_t l = 0;
  // Two words for the type and the track count come before the track numbers, which start at word
  // 3.
  MZBOOK(ixevent(), l, RCLINK.I(lk::kCX), -ivtx, "CXN ", 5, 5, ntrk + 2, 2, 0);
  IQ(l + 1) = itype;
  IQ(l + 2) = ntrk;
  for (int k = 0; k < ntrk; ++k) IQ(l + 3 + k) = itrk[k];
  // The new vertex becomes the current one, and the links after it are cleared so that no address
  // from the previous vertex is taken for part of this one.
  CXLTMP.I(cx::tCXN) = l;
  for (int k = cx::tCXV; k <= cx::tCXN2; ++k) CXLTMP.I(k) = 0;
}

// The primary finder runs first, and only if the event has no vertex of type 1 yet. The other
// finders depend on their switches alone.
void CXFIND() {
  if (CXLUSE.I(cx::uPR)) {
    bool have = false;
    const int lcx = cx::top();
    for (int i = 1; lcx > 0 && i <= IQ(lcx + 1); ++i) {
      const int lv = zebra::bank::down(lcx, i);
      if (lv > 0 && IQ(lv + 1) == 1) have = true;
    }
    if (!have) CXPRIM();
  }
  if (CXLUSE.I(cx::uV0)) CXV0();
  if (CXLUSE.I(cx::uKELD)) CXVKL();
  if (CXLUSE.I(cx::uPH)) CXPHOT();
  if (CXLUSE.I(cx::uTK)) CXTK();
}

// Processes one event. Both early returns come before CXLINT opens the link area, and every path
// after that must reach the closing call at the end.
void CXBAT() {
  const int src = cx::icxuse();
  if (src < 0 || src > 7) {
    REPORT("CXBAT", 2, Severity::error, fortran::format("Illegal option for ICXUSE - must be 0 or 1; was ", I(9, src)));
    return;
  }
  int n = 0;
  CXNTRK(n);
  // A vertex needs at least two tracks, so nothing is booked for less.
  if (n < 2) {
    REPORT("CXBAT", 1, Severity::info, "Not enough tracks for CX processor");
    return;
  }
  CXLINT(1);
  CXBOOK();
  CXFIND();
  CXBSTA();
  const int lc = cx::cxc();
  if (lc > 0) {
    const int nread = CRO.I(cro::kEventsRead);
    // With first 10, last 20 and step 5, events 10, 15 and 20 are printed.
    const int first = IQ(lc + 1), last = IQ(lc + 2), step = IQ(lc + 3);
    // A step of 0 or less prints nothing.
    if (step > 0 && nread >= first && nread <= last && (nread - first) % step == 0) CXPVRT();
  }
  const int level = CRO.I(cro::kDebug);
  if (level == 1) CXEVTS();
  if (level >= 2) CXPVRT();
  CXLINT(0);
}

// Acts on the CXKEEP word that CXSETR copied into CXC. Only a blank word drops the CX bank; ALL, a
// word starting with CX, an unknown word or missing constants keep everything, so a mistyped card
// loses no data.
void CXDROP() {
  const int lc = cx::cxc();
  if (lc <= 0) return;
  const std::string keep = fortran::hollerith_text(IQ(lc + cx::cKeep));
  if (keep == "ALL " || keep.compare(0, 2, "CX") == 0) return;
  if (keep == "    ") {
    const int lcx = cx::top();
    if (lcx > 0) MZDROP(ixstor(), LQ(RCLINK.I(lk::kCD) - 7), " ");
    RCLINK.I(lk::kCX) = 0;
    return;
  }
  REPORT("CXDROP", 1, Severity::info, "Do not understand CXKEEP " + keep + "; all banks kept");
}

void CXFIN() { CXFSTA(); }
