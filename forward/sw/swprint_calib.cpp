// Prints of the luminometer's calibration structure: the header with the
// sizes of its trees, geometry, digitizer, survey and threshold constants,
// the pad obituary, the gains and the crosstalk matrices, the surveyed pads.
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::down;
using zebra::bank::live;

// Entry k - 1 names the bank on link k of SWCT. Link 9 has a blank name, but its place must stay
// so that SWTM remains at link 10.
const char* const kLinkName[10] = {"SWGE", "SWGD", "SWSV", "SWGA", "SWXK", "SWOB", "SWOT", "SWPS", "    ", "SWTM"};

using sw::print::selected;
using sw::print::calibration_header;

// Link k of SWCT into /SWLCAL/ word k + 1; "<name> bank non-existent" when
// it holds no bank.
int item(const char* routine, int k, Severity sev = Severity::error, const std::string& more = "") {
  // Word 1 of SWLCAL must hold the SWCT address by now, which is why the callers run
  // calibration_header first. A missing bank is reported here, so they just return when the result
  // is not positive.
  SWLCAL.I(1 + k) = down(SWLCAL.I(1), k);
  if (SWLCAL.I(1 + k) <= 0) REPORT(routine, 2, sev, std::string(kLinkName[k - 1]) + " bank non-existent" + more);
  return SWLCAL.I(1 + k);
}

// IQ and Q are the integer and real views of the same Zebra store; k counts the data words from 1.
// The bank's content decides which view is right, as nothing is converted.
int iw(int l, int k) { return IQ(l + k); }
float rw(int l, int k) { return Q(l + k); }

// Lines, the first with a blank line before, the last with one after.
void framed_lines(const std::vector<std::string>& lines, bool blanks = true) {
  // The two extra arguments of print_line are the blank lines before and after. A single line gets
  // both, and an empty list prints nothing.
  for (size_t i = 0; i < lines.size(); ++i)
    print_line(lines[i], blanks && i == 0 ? 1 : 0, blanks && i + 1 == lines.size() ? 1 : 0);
}

void matrix(int l) {
  // The 256 elements lie row after row, with r from 0 and c from 1: the second row starts at word
  // 17 and the last element is word 256. The callers check that the bank is that long.
  for (int r = 0; r < 16; ++r) {
    std::string s = " ";
    for (int c = 1; c <= 16; ++c) s += fortran::format(F(8, 5, rw(l, 16 * r + c)));
    print_line(s);
  }
}

}  // namespace

// Renews only the address of SWCT itself. The ten banks below it are shown with the addresses that
// SWLCAL words 2 to 11 hold at the time; no link is followed here.
void SWPCT() {
  SWLCAL.I(1) = sw::swct();
  const int ct = SWLCAL.I(1);
  if (ct <= 0) return REPORT("SWPCT", 1, Severity::error, "SWCT bank non-existent");
  print_line(std::string(" Bank  ID    Address   Length  Links") + "    " + "Tot Banks  Tot Size", 1, 0);
  print_line(std::string(" ----  --   ---------  ------  -----") + "    " + "---------  --------");
  auto show = [](const char* name, int l, int after) {
    if (l <= 0) return print_line(fortran::format(X(1), A(4, name), X(3), "-"), 0, after);
    int nbank = 0, ndata = 0, nlink = 0, ntotal = 0;
    // Counts the bank together with everything hanging below it. Only the number of banks and the
    // total size go into the table.
    QVSIZE(l, " ", nbank, ndata, nlink, ntotal);
    // The words just below a Zebra bank's address describe it: -5 holds its numeric identifier, -1
    // the number of data words and -2 the number of structural links.
    print_line(fortran::format(X(1), A(4, name), X(1), I(3, IQ(l - 5)), X(1), I(10, l), X(2), I(6, IQ(l - 1)), X(4),
                               I(3, IQ(l - 2)), X(6), I(4, nbank), X(6), I(8, ntotal)),
               0, after);
  };
  show("SWCT", ct, 1);
  for (int k = 1; k <= 10; ++k) show(kLinkName[k - 1], SWLCAL.I(1 + k), 0);
}

void SWPGE() {
  if (calibration_header("SWPGE") <= 0) return;
  const int l = item("SWPGE", 1);
  if (l <= 0) return;
  const char* const text[6] = {" Number of detectors                   :", " Number of bare layers / detector      :",
                               " Number of 1-rad-len layers / detector :", " Number of 2-rad-len layers / detector :",
                               " Number of wedges / layer              :", " Number of pads / wedge                :"};
  std::vector<std::string> lines;
  for (int k = 1; k <= 6; ++k) lines.push_back(fortran::format(text[k - 1], I(6, iw(l, k))));
  framed_lines(lines);
}

void SWPGD() {
  if (calibration_header("SWPGD") <= 0) return;
  const int l = item("SWPGD", 2);
  if (l <= 0) return;
  const char* const text[5] = {" Base pedestal value:         ", " Pedestal width:              ",
                               " Gain factor:                 ", " High gain threshold:         ",
                               " High gain correction factor: "};
  std::vector<std::string> lines = {" SW SZELM digitizer constants:"};
  for (int k = 1; k <= 5; ++k) lines.push_back(fortran::format(text[k - 1], F(10, 2, rw(l, k))));
  framed_lines(lines);
}

void SWPSV() {
  if (calibration_header("SWPSV") <= 0) return;
  const int l = item("SWPSV", 3);
  if (l <= 0) return;
  const char* const text[3] = {"Z of layer 0 - offset", "Inner r", "Average position monitor offset"};
  std::vector<std::string> lines;
  for (int k = 1; k <= 3; ++k) {
    // Labels are brought to exactly 32 characters so that the colons line up; the longest has 31.
    const std::string label = (std::string(text[k - 1]) + std::string(32, ' ')).substr(0, 32);
    lines.push_back(fortran::format(X(1), A(32, label), " : ", F(9, 4, rw(l, k)), " cm"));
  }
  framed_lines(lines, false);
}

void SWPOT() {
  if (calibration_header("SWPOT") <= 0) return;
  // Word 8 belongs to link 7 of SWCT, but the link is not followed again. The address may
  // therefore be out of date, so it is tested with live() before use, and only once it is known to
  // be positive.
  const int l = SWLCAL.I(8);  // as the calibration left it
  if (l <= 0 || !live(l)) return REPORT("SWPOT", 2, Severity::error, "SWOT bank non-existent");
  const char* const text[4] = {" Digitizer base pedestal:", " Minimum pad count:      ", " Minimum amplex count:   ",
                               " Minimum wedge count:    "};
  std::vector<std::string> lines = {" SW online thresholds:"};
  for (int k = 1; k <= 4; ++k) lines.push_back(fortran::format(text[k - 1], I(7, iw(l, k))));
  framed_lines(lines);
}

void SWPOB() {
  if (calibration_header("SWPOB") <= 0) return;
  const int l = item("SWPOB", 6);
  if (l <= 0) return;
  // Word 1 gives the number of entries, but no more are read than the bank has room for after it:
  // a count of 20 in a bank of 11 data words lists 10.
  const int n = std::min(iw(l, 1), zebra::bank::nd(l) - 1);
  if (n < 1) return;
  print_line(" SW Pad obituary bank", 1, 0);
  print_line(" Index  End  Tower  Layer  Row  Status", 1, 0);
  for (int i = 1; i <= n; ++i) {
    const int32_t w = iw(l, 1 + i);
    // JBYT takes the first bit, counted from 1, and the number of bits. An entry packs the status
    // in bits 1 to 8, row in 14 to 19, tower in 20 to 25, layer in 26 to 30 and end in 31 and 32.
    const int status = JBYT(w, 1, 8);
    print_line(fortran::format(X(1), I(4, i), I(5, JBYT(w, 31, 2)), I(7, JBYT(w, 20, 6)), I(7, JBYT(w, 26, 5)),
                               I(6, JBYT(w, 14, 6)), X(2), A(10, status <= 1 ? "Dead      " : "Noisy     ")));
  }
}

// layer1 is the layer number plus one; a value outside 1 to 19 selects all layers. A missing SWGA
// bank is reported as information only, since the gains are then 1.0.
void SWPGA(int iend, int layer1) {
  if (calibration_header("SWPGA") <= 0) return;
  const int ga = item("SWPGA", 4, Severity::info, " - all gains are 1.0");
  if (ga <= 0) return;
  print_line(" Gain correction banks:", 1, 0);
  for (int e = 1; e <= 2; ++e) {
    if (!selected(iend, e)) continue;
    const int eb = SWLCAL.I(12) = down(ga, e);
    if (eb <= 0) continue;
    for (int j = 1; j <= 19; ++j) {
      if (layer1 >= 1 && layer1 <= 19 && j != layer1) continue;
      const int lb = SWLCAL.I(13) = down(eb, j);
      // 1024 words are 32 towers of 32 rows each. A shorter bank is passed over, as the loops
      // below would read beyond its end.
      if (lb <= 0 || zebra::bank::nd(lb) < 1024) continue;
      print_line(fortran::format(X(2), " End", I(2, e), ", Layer", I(3, j - 1), ":"), 1, 0);
      for (int t = 1; t <= 32; ++t) {
        std::string a = fortran::format(I(3, t)) + " ", b(4, ' ');
        // The gain of tower t and row r is word 32 (t - 1) + r, so tower 2, row 17 is word 49.
        // Each tower takes two lines of 16 gains, and the second starts with four blanks, the
        // width of the tower number and its space.
        for (int r = 1; r <= 16; ++r) a += fortran::format(F(8, 4, rw(lb, 32 * (t - 1) + r)));
        for (int r = 17; r <= 32; ++r) b += fortran::format(F(8, 4, rw(lb, 32 * (t - 1) + r)));
        print_line(a);
        print_line(b);
      }
    }
  }
  print_line("");
}

// Prints the default matrix from the top bank's own words, then goes down the tree by end, tower,
// layer and amplex. A branch without a bank is skipped without a message.
void SWPXK(int iend, int itower) {
  if (calibration_header("SWPXK") <= 0) return;
  const int xk = item("SWPXK", 5);
  if (xk <= 0) return;
  print_line(" Default crosstalk correction matrix:", 1, 0);
  if (zebra::bank::nd(xk) >= 256) matrix(xk);
  for (int e = 1; e <= 2; ++e) {
    if (!selected(iend, e)) continue;
    const int eb = SWLCAL.I(14) = down(xk, e);
    if (eb <= 0) continue;
    for (int t = 1; t <= 32; ++t) {
      // A tower from 1 to 32 selects just that one; any other value shows towers 1 and 2 only.
      // That still allows 2 ends x 2 towers x 19 layers x 2 amplexes = 152 matrices.
      if (itower >= 1 && itower <= 32 ? t != itower : t > 2) continue;
      const int tb = SWLCAL.I(15) = down(eb, t);
      if (tb <= 0) continue;
      for (int j = 1; j <= 19; ++j) {
        const int jb = SWLCAL.I(16) = down(tb, j);
        if (jb <= 0) continue;
        for (int a = 1; a <= 2; ++a) {
          const int ab = SWLCAL.I(17) = down(jb, a);
          if (ab <= 0 || zebra::bank::nd(ab) < 256) continue;
          print_line(fortran::format(" Matrix for end", I(2, e), ", tower", I(3, t), "layer", I(3, j - 1), ", amplex",
                                     I(2, a), ":"),
                     1, 0);
          matrix(ab);
        }
      }
    }
  }
  print_line("");
}

// Gives the surveyed position of each layer for the chosen ends and towers; an itower outside 1 to
// 32 means all towers.
void SWPSRV(int iend, int itower) {
  print_line(fortran::format(" End Tow", X(56), "(R, Phi, Z)"));
  auto triple = [](int j, int k, int i, const char* close) {
    return fortran::format(" (", F(6, 4, sws::R(j, k, i)), ",", F(5, 3, sws::PHI(j, k, i)), ",",
                           F(8, 3, sws::Z(j, k, i)), close);
  };
  for (int i = 1; i <= 2; ++i) {
    if (!selected(iend, i)) continue;
    for (int k = 1; k <= 32; ++k) {
      if (itower >= 1 && itower <= 32 && k != itower) continue;
      for (int part = 0; part < 4; ++part) {
        std::string s = part == 0 ? fortran::format(I(3, i), I(4, k)) : std::string(7, ' ');
        // The 19 layers go on four lines of 5, 5, 5 and 4: part 1 covers 6 to 10 and part 3 covers
        // 16 to 19. Lines after the first have seven blanks where end and tower stood.
        const int first = 1 + 5 * part, last = part == 3 ? 19 : first + 4;
        for (int j = first; j <= last; ++j) s += triple(j, k, i, j == 19 ? ")" : "),");
        print_line(s);
      }
    }
  }
}
