// Prints of the luminometer's trigger side: raw trigger words or the
// high-threshold-sum counts with the trigger sums, the trigger clusters,
// the slush banks with the wagon tagger, the bunch tags and wedge energies.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "fortran/fortran.hpp"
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
using fortran::Z;

using sw::print::event;
using sw::print::run;
void out(const std::string& s) { sw::print::to_stdout(s); }
// Nine columns a word, so rows of words line up. The cast to unsigned makes a negative word print
// as its bit pattern.
std::string hex(int32_t w) { return " " + fortran::format(Z(8, static_cast<uint32_t>(w))); }

// The rates and the wagon-tagger words: right slush words 1-5, 6 on; left 1 on.
int right_count() { return std::clamp(SWDATA.I(swd::kNSlushR), 0, 100); }
// Held to 0-100 like the right count, so a wild stored count cannot carry the loops beyond 100
// words of a side.
int left_count() { return std::clamp(SWDATA.I(swd::kNSlushL), 0, 100); }
// k counts from 1, so right_word(1) is the word at kSlushR itself.
int right_word(int k) { return SWDATA.I(swd::kSlushR + k - 1); }
int left_word(int k) { return SWDATA.I(swd::kSlushL + k - 1); }

}  // namespace

// Level 0 prints the raw trigger words and stops. Other levels print the gains, the counts and the
// history mask, and levels above 2 add the trigger sums.
void SWPTRG(int level) {
  print_line(fortran::format(" Trigger information for run", I(5, run()), " event", I(8, event())), 1, 1);
  if (level == 0) {
    for (int e = 1; e <= 2; ++e) {
      // Each end owns 52 consecutive raw words, so end 2 starts 52 words after end 1.
      const int first = swd::kTrig + 52 * (e - 1);
      for (int g = 0; g < 5; ++g) {
        std::string s = g == 0 ? fortran::format(I(3, e)) + "  " : std::string(5, ' ');
        // Twelve words a row: rows 0-3 take words 0-47 and the min cuts row 4 to words 48-51.
        for (int k = 12 * g; k < std::min(52, 12 * g + 12); ++k) s += hex(SWDATA.I(first + k));
        print_line(s, 0, g == 4 ? 1 : 0);
      }
    }
    return;
  }
  float sums[128];
  // The 128 values are eight groups of 16 wedges. They are fetched at each level that gets here
  // but printed only above level 2.
  SWTRCR(sums);
  print_line(fortran::format("  Right/Left/Overall trigger gains:", F(9, 3, 0.885), " /", F(9, 3, 0.901), " /",
                             F(9, 3, 2.57)));
  const char* const head[4] = {"  Current HTS counts:", "  Accidental HTS counts:", "  Average HTS counts:",
                               "  Signal HTS counts:"};
  // Start words of the four blocks, each of 64 counts (four groups of 16). The blocks do not all
  // touch: words 193-256 are not printed here.
  const int first[4] = {1, 65, 129, 257};
  const char* const label[4] = {" right odd", "right even", "  left odd", " left even"};
  for (int h = 0; h < 4; ++h) {
    print_line(head[h], 1, 0);
    for (int g = 0; g < 4; ++g) {
      std::string s = fortran::format(X(3), A(10, label[g]), ":");
      // For the accidental block (h = 1), left odd (g = 2) and k = 3, the word is 65 + 32 + 3 =
      // 100.
      for (int k = 0; k < 16; ++k) s += fortran::format(I(5, SWTRRW.I(first[h] + 16 * g + k)));
      print_line(s);
    }
  }
  print_line(fortran::format("  Pretrigger history mask:", Z(8, static_cast<uint32_t>(SWTREX.I(75)))), 1, 1);
  if (level > 2) {
    // the work array's groups: ODSUMR, OSMAR, EVSUMR, ESMAR, ODSUML, OSMAL, EVSUML, ESMAL
    const struct {
      const char* label;
      int group;
    } rows[8] = {{"ODSUMR:", 0}, {"EVSUMR:", 2}, {"ODSUML:", 4}, {"EVSUML:", 6},
                 {" OSMAR:", 1}, {" ESMAR:", 3}, {" OSMAL:", 5}, {" ESMAL:", 7}};
    // The rows follow the table, not the storage order: row 1, EVSUMR, is group 2 and so takes
    // sums[32] to sums[47].
    for (int r = 0; r < 8; ++r) {
      std::string s = fortran::format(X(2), A(7, rows[r].label));
      for (int k = 0; k < 16; ++k) s += fortran::format(F(7, 2, sums[16 * rows[r].group + k]));
      print_line(s, r == 0 ? 1 : 0, r == 7 ? 1 : 0);
    }
  }
}

// Goes from the SW bank down to its trigger-cluster bank. Each missing bank is reported under its
// own code and ends the print.
void SWPTC() {
  if (sw::fo() <= 0) return REPORT("SWPTC", 1, Severity::error, "FO bank non-existent");
  const int sw = sw::sw_bank();
  if (sw <= 0) return REPORT("SWPTC", 2, Severity::error, "SW bank non-existent");
  // The link is stored in SWLDAT before it is tested, so SWLDAT also records that the bank is
  // absent.
  const int tc = SWLDAT.I(swl::kSwtc) = zebra::bank::down(sw, 2);
  if (tc <= 0) return REPORT("SWPTC", 3, Severity::error, "SWTC bank non-existent");
  const int nd = zebra::bank::nd(tc);
  // The count is read only when the bank has a first data word; an empty bank counts as no
  // clusters.
  const int n = nd >= 1 ? IQ(tc + 1) : 0;
  if (n == 1) print_line(fortran::format(" SW found 1 trigger cluster in run", I(5, run()), " event", I(7, event())), 1, 1);
  else
    print_line(fortran::format(" SW found", I(3, n), " trigger clusters in run", I(5, run()), " event", I(7, event())), 1,
               1);
  // The headline with the count has been printed by now, so an event without clusters still leaves
  // a line.
  if (n < 1) return;
  print_line(" End   E    Phi      Type");
  print_line(" --- ----- -----  ----------");
  for (int i = 1; i <= std::min(n, 99); ++i) {
    // Records of four words follow the count. Record 2 has w = 5 and uses data words 6-9, hence
    // the test of w + 4 against the bank length.
    const int w = 1 + 4 * (i - 1);
    if (w + 4 > nd) break;  // the bank holds no more records
    // Both numbers are stored as reals; adding 0.5 before the cut turns 1.9999 into 2, not 1.
    const int type = static_cast<int>(Q(tc + w + 1) + 0.5f), end = static_cast<int>(Q(tc + w + 2) + 0.5f);
    const char* text = type == 1 ? "Current   " : type == 2 ? "Accidental" : "          ";
    // The energy is capped so that it fits F5.2: 123.4 prints as 99.99.
    print_line(fortran::format(I(3, end), X(2), F(5, 2, std::min(Q(tc + w + 3), 99.99f)), X(1), F(5, 3, Q(tc + w + 4)),
                               X(2), A(10, text)));
  }
  print_line("");
}

void SWPSLU(int level) {
  out(fortran::format(" Contents of slush banks for run", I(5, run()), " event", I(7, event())));
  out("  Trigger and background rates: ");
  const char* const names[5] = {"SWSEGR", "SWSEGL", "SWSEGA", "SWSEG ", "SWBKGD"};
  // The rates are kept as integers in hundredths: a word of 1234 prints as 12.34.
  for (int k = 1; k <= 5; ++k)
    print_line(fortran::format(X(2), A(6, names[k - 1]), ": ", F(7, 2, right_word(k) / 100.0)));
  if (SWFLAG.I(swf::kTagger) == 0) return;
  out("");
  out("  Wagon tagger information:");
  SWTXOP("C", " ", 0);
  for (int e = 1; e <= 2; ++e) {
    out(e == 1 ? " Right end:" : " Left end:");
    // The first five right words are the rates, so a right count of 25 leaves 20 tagger words. A
    // count below five gives a negative n and the loop does not run.
    const int n = e == 1 ? right_count() - 5 : left_count();
    for (int k = 1; k <= n; ++k) {
      const int32_t w = e == 1 ? right_word(5 + k) : left_word(k);
      SWTEXT(fortran::format(X(3), I(2, k), ": ", Z(8, static_cast<uint32_t>(w))), "V");
      // Only the first tagger word of each end is spelled out, and only above level 1.
      if (level <= 1 || k != 1) continue;
      // An all-blank begin string keeps its full length in SWTXOP, so the flowed text that follows
      // is indented by seven columns.
      SWTXOP("B", "       ", 0);
      // the word holds both bunchlet numbers minus 1
      SWTEXT(fortran::format(" (last bunchlet =", I(2, JBYT(w, 1, 4) + 1), ", external tag mask = ",
                             Z(8, static_cast<uint32_t>(JBYT(w, 5, 8))), ", tagged bunchlet number =",
                             I(2, JBYT(w, 13, 4) + 1), ", tagging mode =", I(2, JBYT(w, 15, 2)), ","),
             " ");
      SWTEXT(JBYT(w, 19, 1) ? "random mode enabled," : "random mode disabled,", " ");
      // The sense is opposite to that of bit 19: here a set bit means disabled.
      SWTEXT(JBYT(w, 20, 1) ? "external tagging disabled," : "external tagging enabled,", " ");
      SWTEXT(JBYT(w, 21, 1) ? "data is compressed," : "data is uncompressed,", " ");
      // Option N writes the filled line out, closing the bracket opened at "(last bunchlet".
      SWTEXT(JBYT(w, 31, 1) ? "check word was OK)" : "check word was bad)", "N");
      // Takes the indent off again before the next word or the other end is printed.
      SWTXOP("C", " ", 0);
    }
  }
}

void SWPBUN() {
  out("");
  out(fortran::format(" Contents of slush banks for run", I(5, run()), " event", I(7, event())));
  // "(2X,A5,': ',12(1X,Z8),8(/9X,12(1X,Z8)))": the count, then the words
  auto slush = [](const char* label, int count, int (*at)(int)) {
    std::string line = fortran::format(X(2), A(5, label), ": ");
    // Entry 0 is the count itself, so count + 1 values are printed and an empty side still shows
    // its zero.
    for (int v = 0; v <= count; ++v) {
      if (v > 0 && v % 12 == 0) {
        out(line);
        // The nine blanks match the label's width, 2 + 5 + 2, and keep the columns aligned.
        line = v % 108 == 0 ? fortran::format(X(2), A(5, label), ": ") : std::string(9, ' ');
      }
      line += hex(v == 0 ? count : at(v));
    }
    out(line);
  };
  slush("Right", right_count(), right_word);
  slush(" Left", left_count(), left_word);
  // Eight BXs of 64 tags fill words 1-512. A larger count would run into the BADT flags, which
  // start at word 513.
  const int nbx = std::clamp(SWBUN.I(1281), 0, 8);
  const char* const label[4] = {"Right odd ", "Right even", "Left odd  ", "Left even "};
  const char* const badt[4] = {"Right odd BADT= ", "Right even BADT= ", "Left odd BADT= ", "Left even BADT"};
  // within a BX: right even, right odd, left even, left odd wedges
  const int order[4] = {1, 0, 3, 2};
  for (int i = 1; i <= nbx; ++i) {
    out("");
    // Blocks count backwards in time: block 3 is titled -2.
    if (i == 1) out("fundamental tag information for current BX:");
    else if (i == 2) out("fundamental tag information for previous BX:");
    else out(fortran::format(" fundamental tag information for BX ", I(2, 1 - i), ":"));
    for (int g = 0; g < 4; ++g) {
      // For block 2 and "Right odd", base is 64 + 16 = 80: tags in words 81-96, flags in words
      // 593-608.
      const int base = 64 * (i - 1) + 16 * order[g];
      std::string s = fortran::format(X(2), A(10, label[g]));
      std::string b = std::string(" ") + badt[g];
      for (int k = 1; k <= 16; ++k) {
        s += fortran::format(I(4, SWBUN.I(base + k)));
        b += SWBUN.I(512 + base + k) ? " T" : " F";
      }
      out(s);
      out(b);
    }
  }
  auto energies = [](const char* lab, int group) {
    std::string s = std::string("  ") + lab;
    // Group 15, wedge 16 is word 1280, the last before the BX count in word 1281.
    for (int k = 1; k <= 16; ++k) s += " " + fortran::format(F(5, 1, SWBUN.R(1024 + 16 * group + k)));
    out(s);
  };
  // groups of 16: pad data right even, odd, left even, odd; their
  // accidentals; trigger data the same; their accidentals
  out("");
  out("Wedge energies based on pad data:");
  energies("Right odd ", 1);
  energies("Right even", 0);
  energies("Left odd  ", 3);
  energies("Left even ", 2);
  energies("Right odd Accidental", 5);
  out("");
  out("Wedge energies based on trigger data:");
  energies("Right odd ", 9);
  energies("Right even", 8);
  energies("Left odd  ", 11);
  energies("Left even ", 10);
  energies("Right odd  Accidental.", 13);
  energies("Right even Accidental.", 12);
  energies("Left odd  Accidental", 15);
  energies("Left even Accidental", 14);
}
