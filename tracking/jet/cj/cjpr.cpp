// Steering of the CJ pattern recognition: the event's steps in order, the
// two sector loops, the end points, the printouts, and the start and end of
// the event's processing with its result tree and statistics.
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using jc::link;

// /RCLINK/ word of the job statistics bank CJS.
constexpr int kCJStat = 97;
// The package's version number in the printouts.
constexpr int kVersion = 738;

// Falls back to 24 when CJSECT word 1 is zero or negative. The sector loops and the link counts of
// the banks booked in CJPBGN both depend on this value, so they agree within an event.
int nsect() { return CJSECT.I(1) > 0 ? CJSECT.I(1) : 24; }
// Step 1 reads control word 28, step 9 word 36; a non-zero value turns the step on.
bool step_on(int step) { return CJCNTL.I(27 + step) != 0; }

// The working space of the store: words 1 to n after the /GCBANK/ header.
void working_space(int n) { MZWORK(ixstor(), GCBANK.I(gcbank::WS), GCBANK.I(gcbank::WS + n - 1), 0); }

// Books a bank at link j of the bank held in lsup (a link-area word).
void book(int32_t& lsup, int j, const char* name, int nl, int nd, int iod, bool clear, int32_t& into) {
  int32_t l = 0;
  // The supporting bank is passed as its link-area word, not as a copy, because a booking can make
  // the store move banks and only registered links are then corrected. The bias -j hangs the new
  // bank on structural link j; the last argument clears the data words (0) or leaves them
  // undefined (-1).
  MZBOOK(ixevent(), l, lsup, -j, name, nl, nl, nd, iod, clear ? 0 : -1);
  into = l;
}

// The first character of each line is Fortran carriage control: "1" starts a page, "0" leaves a
// blank line before, a blank is normal spacing.
void put(const std::string& s) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), s); }

// The digit bank of sector s, when it has digits.
bool sector_has_digits(int s) {
  // Has a side effect: the digit bank of sector s stays in the kDigits link word after the test,
  // also when the answer is no.
  CJLBKS.I(cjl::kDigits) = link(CJLBKS.I(cjl::kDigitsTop), s);
  const int ds = CJLBKS.I(cjl::kDigits);
  // The length is tested before word 1, the digit count, is read, so a missing or empty bank
  // answers no without an access outside it.
  return ds > 0 && jc::nd(ds) >= 1 && IQ(ds + 1) > 0;
}

}  // namespace

void CJCOMI(int& iok) {
  CJGENI();
  CJPATI();
  iok = 1;
}

void CJCOSR(int& iok) {
  CJRUNS();
  iok = 1;
}

// Event entry. CJDOAL builds the result tree, the printouts read it, and CJPEND closes the event;
// on an error the printouts and CJPEND are skipped, so a failed event does not enter the
// statistics.
void CJCOMX() {
  int ierr = 0;
  CJDOAL(ierr);
  if (ierr != 0) {
    REPORT("CJCOMX", 1, Severity::error, " event not processed or not available to CJ");
    // Leave the store as the other processors expect it.
    CJLBKS.I(1) = 0;
    working_space(10000);
    return;
  }
  const int ev = CRO.I(cro::kEventsRead);
  // Must come before CJPEND, which may drop the segment banks that CJPSUM counts. The range is
  // inclusive: 5 and 7 print events 5, 6 and 7.
  if (ev >= CJCNTL.I(cjcntl::kSumFirst) && ev <= CJCNTL.I(cjcntl::kSumLast)) CJPSUM();
  if (CRO.I(cro::kDebug) != 0) CJPTRK(CRO.I(cro::kDebug));
  CJPEND();
  working_space(10000);
}

// Runs the chain begin, points and segments, matching, merging, end points. The first step with a
// non-zero ierr ends it, and that code goes back to CJCOMX.
void CJDOAL(int& ierr) {
  const cj::KeptZErrors kept;
  working_space(14400);
  CJPBGN(ierr);
  if (ierr != 0) return;
  ierr = 0;
  CJPSTE(ierr);
  if (ierr != 0) return;
  CJMSTE(ierr);
  if (ierr != 0) return;
  CJMERG(ierr);
  if (ierr != 0) return;
  CJEPDO(ierr);
}

void CJPSTE(int& ierr) {
  ierr = 0;
  for (int s = 1; s <= nsect(); ++s) {
    if (!sector_has_digits(s)) continue;
    int found = 0;
    // The bank links and the sector constants are held for one sector at a time in common blocks,
    // so both are set before a step touches the sector.
    CJFDBP(s);
    CJFCON(s, found);
    if (step_on(1)) {
      CJSDRS(s, ierr);
      // An error in one sector ends the loop, and the later sectors are left unprocessed.
      if (ierr != 0) return;
    }
    if (step_on(2)) {
      CJCMGO(s, ierr);
      if (ierr != 0) return;
    }
    if (step_on(3)) {
      CJSSP1(s, ierr);
      if (ierr != 0) return;
    }
  }
}

void CJMSTE(int& ierr) {
  ierr = 0;
  for (int s = 1; s <= nsect(); ++s) {
    if (!sector_has_digits(s)) continue;
    int found = 0;
    // Found again for each sector, because the loop in CJPSTE left the links and constants of the
    // last sector it handled.
    CJFDBP(s);
    CJFCON(s, found);
    CJFPBP(s);
    if (CJLBKS.I(cjl::kSW) <= 0) continue;
    if (step_on(4)) {
      CJMER1(s, ierr);
      if (ierr != 0) return;
    }
    // Step 8 runs between 4 and 5: the number picks the control word, not the order. Its count n
    // is not used, and it cannot stop the event.
    if (step_on(8)) {
      int n = 0;
      CJS2TF(s, n);
    }
    if (step_on(5)) {
      CJSMIS(s, ierr);
      if (ierr != 0) return;
    }
    if (step_on(6)) {
      CJSMRS(s, ierr);
      if (ierr != 0) return;
    }
  }
}

void CJEPDO(int& ierr) {
  ierr = 0;
  if (!step_on(9)) return;
  const int tm0 = CJLBKS.I(cjl::kTM);
  if (tm0 <= 0 || IQ(tm0 + 1) < 1) return;
  // The CJTM address is read anew on every pass, not taken from tm0, since CJEPST may book banks
  // and so move this one.
  for (int t = 1; t <= IQ(CJLBKS.I(cjl::kTM) + 1); ++t) {
    float p[3] = {0, 0, 0}, dp = 0, s = 0;
    int code = 0, istat = 0;
    CJEPST(t, p, dp, s, code, istat);
    // The end-point search may have booked banks: find the track again.
    const int te = link(link(CJLBKS.I(cjl::kTM), t), 2);
    if (te <= 0 || jc::nd(te) < cjte::kLength) continue;  // no room for the end point
    // The status word is written in either case. Unless it is zero, the end point, its error, the
    // code and the length are set to zero, so no undefined words remain.
    Q(te + cjte::kStatus) = static_cast<float>(istat);
    const bool found = istat == 0;
    Q(te + cjte::kEndCode) = found ? static_cast<float>(code) : 0;
    for (int k = 0; k < 3; ++k) Q(te + cjte::kEndPoint + k) = found ? p[k] : 0;
    Q(te + cjte::kEndError) = found ? dp : 0;
    Q(te + cjte::kLength) = found ? s : 0;
  }
}

void CJPSUM() {
  const int n = nsect();
  int digits[25] = {}, unas[25] = {}, seg1[25] = {}, seg2[25] = {};
  const int lcj = link(RCLINK.I(lk::kCD), 2);
  const int top = jc::cjdg();
  const int sm = link(lcj, 3);
  const int s1 = link(sm, 1), s2 = link(sm, 2), mm = link(sm, 3);
  int tot[5] = {0, 0, 0, 0, 0};
  // The bound of 24 keeps s inside the 25-word arrays, whose element 0 stays unused. A sector
  // without a digit bank keeps zeros in its columns.
  for (int s = 1; s <= n && s <= 24; ++s) {
    const int ds = link(top, s);
    if (ds <= 0) continue;
    digits[s] = jc::word(ds, 1);
    seg1[s] = jc::word(link(s1, s), 1);
    seg2[s] = jc::word(link(s2, s), 1);
    if (mm > 0) unas[s] = jc::word(link(mm, s), 1);
    tot[0] += digits[s];
    tot[1] += unas[s];
    tot[2] += seg1[s];
    tot[3] += seg2[s];
  }
  const int tm = link(lcj, 4);
  tot[4] = tm > 0 ? IQ(tm + 1) : 0;
  auto row = [](const char* label, const int* v) {
    std::string line = label;
    // Always 24 columns, whatever the sector count: a 6-character label and 24 fields of 5 give
    // 126 characters, the width of the dashed line.
    for (int s = 1; s <= 24; ++s) line += fortran::field(I(5, v[s]));
    put(line);
  };
  int sectors[25];
  for (int s = 0; s <= 24; ++s) sectors[s] = s;
  const std::string dashes = " " + std::string(125, '-');
  row("1Sects", sectors);
  put(dashes);
  put(" ");
  row(" Npnts", digits);
  row(" Nunas", unas);
  row(" Nseg1", seg1);
  row(" Nseg2", seg2);
  put(dashes);
  put("0 Total     npoints   nmissed  segments1  segments2  Tracks");
  std::string line(10, ' ');
  // Each total fills 10 characters: a blank, a 6-wide number and three blanks.
  for (int v : tot) line += " " + fortran::field(I(6, v)) + "   ";
  put(line);
}

void CJPTRK(int level) {
  const int lcj = link(RCLINK.I(lk::kCD), 2);
  CJLBKS.I(cjl::kTM) = link(lcj, 4);
  const int tm = CJLBKS.I(cjl::kTM);
  if (RCLINK.I(lk::kCD) <= 0 || lcj <= 0 || tm <= 0) return;
  const int nt = IQ(tm + 1);
  put(fortran::format("0 CJ", I(3, kVersion), "  Total number of CJ tracks ", I(6, nt)));
  // Level 1 ends after the total; the table of tracks needs level 2 or more.
  if (level < 2 || nt < 1) return;
  put(" ");
  std::string head = " trk  nhit";
  for (const char* t : {"chi2", "chiz", "d0", "z0", "px", "py", "pz", "ee", "pp", "pt", "ch"}) {
    const std::string s = t;
    // Names are padded on the left to 8 characters, "chi2" with four blanks, to stand over the
    // F(8,3) values.
    head += std::string(8 - s.size(), ' ') + s;
  }
  put(head);
  for (int t = 1; t <= nt && t <= jc::ns(tm); ++t) {
    const int tk = link(tm, t);
    // Word 40 is the highest one printed, so shorter banks are passed over.
    if (tk <= 0 || jc::nd(tk) < 40) continue;
    std::string line = fortran::field(I(5, t)) + fortran::field(I(5, static_cast<int>(Q(tk + cjtk::kHits))));
    // The order of these words must follow the eleven headings above: word 31 stands under chi2,
    // word 13 under d0, word 40 under ch.
    for (int w : {31, 32, 13, 15, 34, 35, 36, 37, 38, 39, 40}) line += fortran::field(fortran::F(8, 3, Q(tk + w)));
    put(line);
  }
}

void CJPBGN(int& ierr) {
  CJCNTL.I(cjcntl::kEventDebug) = 0;
  ierr = 0;
  const int ev = CRO.I(cro::kEventsRead);
  if (ev >= CJCNTL.I(cjcntl::kDebugFirst) && ev <= CJCNTL.I(cjcntl::kDebugLast)) CJCNTL.I(cjcntl::kEventDebug) = 1;
  const int magf = link(link(RCLINK.I(lk::kDAC), 19), 1);
  // Without this bank CJCONS word 5 keeps the value it had.
  if (magf > 0 && jc::nd(magf) >= 1) CJCONS.R(5) = Q(magf + 1);
  // Word 1 is zero after CJPEND and after a failed event, so the link area is declared once for
  // each event. Words 3 to 59 hold its links.
  if (CJLBKS.I(1) == 0) MZLINT(ixstor(), "CJLBKS", CJLBKS.I(1), CJLBKS.I(3), CJLBKS.I(59));
  // Clears bank addresses left from the previous event; later tests such as kSW <= 0 rely on zero
  // meaning no bank.
  for (int w = 3; w <= 59; ++w) CJLBKS.I(w) = 0;
  if (RCLINK.I(lk::kCD) <= 0) {
    REPORT("CJPBGN", 1, Severity::error, "Top Tavo link to CD does not exist");
    ierr = 1;
    return;
  }
  const int n = nsect();
  constexpr int kInt = 2, kReal = 3;
  // A reference to the link word itself: the first booking fills it, and the following ones use it
  // as their supporting bank.
  int32_t& cj = RCLINK.I(lk::kCJ);
  book(RCLINK.I(lk::kCD), 2, "CJ  ", 6, 6, kInt, false, cj);
  // Zero filled because CJPEND adds to its words. With 24 sectors the highest word used is 102 of
  // the 200.
  book(cj, 1, "CJST", 0, 200, kReal, true, CJLBKS.I(cjl::kST));
  book(cj, 2, "CJHT", n, n + 1, kInt, true, CJLBKS.I(cjl::kHT));
  book(cj, 3, "CJSM", 3, 2, kInt, false, CJLBKS.I(cjl::kSM));
  book(cj, 4, "CJTM", 50, 50, kInt, false, CJLBKS.I(cjl::kTM));
  // Two words per sector and a total, 49 for 24 sectors. CJSDRS adds to the last word, so the bank
  // must start cleared.
  book(cj, 5, "CJPM", n, 2 * n + 1, kInt, true, CJLBKS.I(cjl::kPM));
  book(cj, 6, "CJME", 2, 2, kInt, true, CJLBKS.I(cjl::kME));
  // CJTM is booked without clearing, so its track count needs this explicit zero.
  IQ(CJLBKS.I(cjl::kTM) + 1) = 0;
  book(CJLBKS.I(cjl::kSM), 1, "CJ1S", n, 3, kInt, false, CJLBKS.I(cjl::k1S));
  book(CJLBKS.I(cjl::kSM), 2, "CJ2S", n, 3, kInt, false, CJLBKS.I(cjl::k2S));
  book(CJLBKS.I(cjl::kSM), 3, "CJMM", n, 2, kInt, true, CJLBKS.I(cjl::kMM));
  const int da = RCLINK.I(lk::kDA);
  if (da == 0) {
    REPORT("CJPBGN", 2, Severity::error, "Tavo raw data link does not exist");
    ierr = 1;
    return;
  }
  CJLBKS.I(cjl::kRaw) = link(da, 2);
  if (CJLBKS.I(cjl::kRaw) <= 0) {
    REPORT("CJPBGN", 3, Severity::error, "Tavo link to CJ raw data link does not exist");
    ierr = 1;
    return;
  }
  CJLBKS.I(cjl::kDigitsTop) = link(CJLBKS.I(cjl::kRaw), 3);
  if (CJLBKS.I(cjl::kDigitsTop) <= 0) {
    REPORT("CJPBGN", 4, Severity::error, " CJ digits top link does not exist");
    ierr = 1;
  }
}

void CJPEND() {
  const int cd = RCLINK.I(lk::kCD), da = RCLINK.I(lk::kDA);
  // All the links are needed for the statistics and the dropping; otherwise only the link area is
  // closed below.
  const bool go = cd > 0 && da > 0 && RCLINK.I(lk::kCJ) != 0 && RCLINK.I(kCJStat) != 0 && link(da, 2) > 0;
  if (go) {
    CJLBKS.I(cjl::kRaw) = link(da, 2);
    const int n = nsect();
    const int lcj = RCLINK.I(lk::kCJ);
    CJLBKS.I(cjl::kST) = link(lcj, 1);
    const int st = CJLBKS.I(cjl::kST);
    if (st > 0) {
      Q(st + 1) += 1.0f;
      if (CJLBKS.I(cjl::kTM) != 0) Q(st + 2) += static_cast<float>(IQ(CJLBKS.I(cjl::kTM) + 1));
      const int sm = link(lcj, 3);
      const int s1 = link(sm, 1), s2 = link(sm, 2), mm = link(sm, 3), ht = link(lcj, 2);
      for (int s = 1; s <= n; ++s) {
        // Layout for 24 sectors: type-1 counts in words 5 to 28, type-2 in 29 to 52, the two
        // totals in 53 and 54, then the CJHT counts in 55 to 78 and the CJMM counts in 79 to 102.
        if (link(s1, s) > 0) Q(st + 4 + s) += static_cast<float>(jc::word(link(s1, s), 1));
        if (link(s2, s) > 0) Q(st + 4 + n + s) += static_cast<float>(jc::word(link(s2, s), 1));
        if (ht > 0) Q(st + 6 + 2 * n + s) = static_cast<float>(jc::word(ht, s));
        if (link(mm, s) > 0) Q(st + 6 + 3 * n + s) = static_cast<float>(jc::word(link(mm, s), 1));
      }
      if (ht > 0) Q(st + 5 + 2 * n) = static_cast<float>(jc::word(ht, n + 1));
      if (mm > 0) Q(st + 6 + 2 * n) = static_cast<float>(jc::word(mm, 2));
      const int js = RCLINK.I(kCJStat);
      // The shortest of the three lengths keeps the sum inside both banks.
      const int nw = std::min({200, jc::nd(st), jc::nd(js)});
      for (int k = 1; k <= nw; ++k) Q(js + k) += Q(st + k);
    }
    RCLINK.I(lk::kCJ) = link(cd, 2);
    if (CJCNTL.I(cjcntl::kDrop) != 0 && RCLINK.I(lk::kCJ) > 0) {
      // Drops CJPM, CJSM and CJME with all that hangs below them; CJST, CJHT and CJTM remain as
      // the result. This comes after the sums above, which read CJSM.
      for (int j : {5, 3, 6}) {
        int32_t l = link(RCLINK.I(lk::kCJ), j);
        if (l > 0) MZDROP(ixstor(), l, " ");
      }
      // These words would otherwise point at dropped banks.
      CJLBKS.I(cjl::kPM) = CJLBKS.I(cjl::kSM) = CJLBKS.I(cjl::kME) = 0;
      CJLBKS.I(cjl::k1S) = CJLBKS.I(cjl::k2S) = CJLBKS.I(cjl::kMM) = 0;
    }
  }
  // Done on every path, so that the next CJPBGN declares the link area again.
  CJLBKS.I(1) = 0;
}
