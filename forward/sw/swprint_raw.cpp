// The luminometer's raw-data structure as a print: the list of its banks,
// the header words and field sizes of the online data banks, their first
// words, and an analysis of the 16-bit words of the pad and sum fields.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::I;
using fortran::X;
using fortran::Z;
using zebra::bank::down;
using zebra::bank::nd;

// Entry i - 1 names the bank at link i of SWRA, so the order must follow the links. The first four
// are the data banks analysed by SWPRA2, and the last two its slush banks.
const char* const kName[7] = {"SWRR", "SWRL", "SWCR", "SWCL", "SWRX", "SWSR", "SWSL"};

// Data word k of the bank at link l, counted from 1.
int word(int l, int k) { return IQ(l + k); }
// 16-bit word i (from 0) of the data that start at bank word 6.
int half(int l, int i) { return sw::half(l, i + 1); }

using sw::is_data;
using sw::is_pad_address;
using sw::is_wedge;

// "(lead,10(1X,Z8))" over n words from bank word first.
std::string hex_words(const std::string& lead, int l, int first, int n) {
  // With n of zero or less just the lead comes back; the range is not checked here, so callers
  // have to bound n.
  std::string s = lead;
  for (int k = 0; k < n; ++k) s += " " + fortran::format(Z(8, static_cast<uint32_t>(word(l, first + k))));
  return s;
}

// The units differ: np and ns count 16-bit words, nt counts 32-bit words.
struct Sizes {
  int np, ns, nt;
};
Sizes sizes(int l) {
  // Five header words precede the data. Words 1 and 2 give the sum and trigger offsets in 16-bit
  // words, with -1 for a field that is absent. With 105 words in the bank and offsets 120 and 180,
  // n32 is 100, nt = 100 - 90 = 10, np = 120 and ns = 2 * 90 - 120 = 60. Without a sum field the
  // same bank has np = 180.
  const int n32 = nd(l) - 5;
  Sizes s{};
  s.nt = word(l, 2) == -1 ? 0 : n32 - word(l, 2) / 2;
  if (word(l, 1) == -1) {
    s.ns = 0, s.np = 2 * (n32 - s.nt);
  } else {
    s.np = word(l, 1), s.ns = 2 * (n32 - s.nt) - word(l, 1);
  }
  return s;
}

// The list of the nonzero counts with their singular and plural labels.
void counted_list(int n, const int* counts, const std::string* labels, int llab) {
  SWTXLS(n, counts, labels, ".", llab, 1);
}

// Walks the field once and sorts each 16-bit word by type. The state carried along is the last
// wedge address, the flags for an address still waiting for its successor, and the length of the
// current run of data words. The normal order is wedge address, pad address, data.
void pad_analysis(int l, int np) {
  enum { kWedge, kPadAddr, kPadData, kFiller };
  enum { kAfterFiller, kUnknown, kBadLayer, kNoPadAddr, kBeyond64, kNoData };
  int kinds[4] = {}, anomalies[6] = {}, complete = 0;
  bool wedge_waiting = false, pad_waiting = false, after_filler = false;
  // The two pairs start with different values, so the first data word opens a new run even if no
  // wedge address came before it.
  int layer = -1, wedge = -1, data_layer = -2, data_wedge = -2, run = 0;
  // An odd np is rounded down to whole 32-bit words: 7 reads six half words.
  const int n = 2 * (np / 2);
  for (int i = 0; i < n; ++i) {
    const int h = half(l, i);
    if (is_wedge(h)) {
      ++kinds[kWedge];
      // Bits 4-8 hold the layer, valid up to 18, and bits 0-3 the wedge: low bits 0xA3 mean layer
      // 10, wedge 3.
      if ((h >> 4 & 31) > 18) ++anomalies[kBadLayer];
      if (wedge_waiting) ++anomalies[kNoPadAddr];
      if (pad_waiting) ++anomalies[kNoData];
      wedge_waiting = true;
      layer = h >> 4 & 31, wedge = h & 15;
      if (after_filler) ++anomalies[kAfterFiller];
    } else if (is_pad_address(h)) {
      ++kinds[kPadAddr];
      if (pad_waiting) ++anomalies[kNoData];
      wedge_waiting = false, pad_waiting = true;
      if (after_filler) ++anomalies[kAfterFiller];
    } else if (is_data(h)) {
      ++kinds[kPadData];
      if (wedge_waiting) ++anomalies[kNoPadAddr];
      // The run goes on over further pad addresses as long as layer and wedge stay the same. Its
      // 64th word makes the wedge complete and each later one counts as an anomaly; a change of
      // wedge starts again at 1.
      if (layer == data_layer && wedge == data_wedge) {
        ++run;
        if (run == 64) ++complete;
        else if (run > 64) ++anomalies[kBeyond64];
      } else {
        run = 1;
      }
      if (after_filler) ++anomalies[kAfterFiller];
      wedge_waiting = pad_waiting = false;
      data_layer = layer, data_wedge = wedge;
    } else if (h == 0xFFFF) {
      ++kinds[kFiller];
      if (wedge_waiting) ++anomalies[kNoPadAddr];
      if (pad_waiting) ++anomalies[kNoData];
      // This is never reset: every address or data word after the first filler counts as an
      // anomaly, while further fillers do not.
      after_filler = true;
    } else {
      // An unknown word leaves the waiting flags and the run as they were.
      ++anomalies[kUnknown];
    }
  }
  // Singular and plural alternate, in the order of the enum above; the anomaly labels follow
  // theirs in the same way. A new kind needs its pair at the matching place.
  static const std::string kKindLabel[8] = {"wedge address word", "wedge address words", "pad address word",
                                            "pad address words",  "pad data word",       "pad data words",
                                            "filler word",        "filler words"};
  static const std::string kAnomalyLabel[12] = {"word following a filler word",
                                                "words following a filler word",
                                                "data word of an unknown type",
                                                "data words of unknown types",
                                                "wedge address word with a bad layer number",
                                                "wedge address words with bad layer numbers",
                                                "wedge address word with no pad address",
                                                "wedge address words with no pad addresses",
                                                "pad word beyond pad 64 of a wedge",
                                                "pad words beyond pad 64 of wedges",
                                                "pad address word with no data following",
                                                "pad address words with no data following"};
  SWTEXT("The pad data field consists of", "P");
  // 19 is the length of the longest label here, "wedge address words"; the anomaly list has 42 for
  // the same reason.
  counted_list(4, kinds, kKindLabel, 19);
  if (complete == 1) SWTEXT("There is 1 wedge completely read out.", " ");
  else if (complete > 1) SWTEXT(fortran::format("There are", I(6, complete), " wedges completely read out."), " ");
  SWTEXT(" ", " ");
  if (std::any_of(anomalies, anomalies + 6, [](int c) { return c > 0; })) {
    SWTEXT("NOTE: There may be some pad words", "P");
    SWTEXT("with errors, including", " ");
    counted_list(6, anomalies, kAnomalyLabel, 42);
    SWTEXT(" ", " ");
  }
}

// The sum field is read in 32-bit words from bank word 6 + np/2, high half first.
void sum_analysis(int l, int np, int ns) {
  const int first = 2 * (np / 2);
  // The first half word decides the format: a wedge address means compressed, and without one
  // nothing is counted. The caller has made sure that ns is positive and that both fields fit in
  // the bank.
  if (!is_wedge(half(l, first))) {
    SWTEXT("The sum data field is in uncompressed format.", "P");
    SWTEXT(" ", " ");
    return;
  }
  SWTEXT("The sum data field is in compressed format.", "P");
  SWTEXT("It consists of", " ");
  int counts[3] = {};
  bool layer20 = false;
  const int n = 2 * (ns / 2);
  for (int i = 0; i < n; ++i) {
    const int h = half(l, first + i);
    if (is_wedge(h)) {
      ++counts[0];
      // Once layer 20 has been seen the flag stays set, so all later words that are not wedge
      // addresses count as layer-20 sums.
      if ((h >> 4 & 31) == 20) layer20 = true;
    } else {
      ++counts[layer20 ? 2 : 1];
    }
  }
  static const std::string kLabel[6] = {"wedge address word", "wedge address words", "sum data word",
                                        "sum data words",     "layer-20 sum word",   "layer-20 sum words"};
  counted_list(3, counts, kLabel, 19);
  SWTEXT(" ", " ");
}

}  // namespace

// Level 0 lists the banks and returns. Other levels print the headers and sizes of the data banks;
// above 1 their first words are added, above 2 the word analyses too.
void SWPRA2(int level) {
  const int da = RCLINK.I(lk::kDA);
  if (!zebra::bank::live(da)) return REPORT("SWPRA2", 1, Severity::error, "LDA bank non-existent");
  const int swra = SWLDAT.I(swl::kSwra) = down(da, 22);
  if (swra <= 0) return REPORT("SWPRA2", 2, Severity::error, "SWRA bank non-existent");
  // In Zebra the word at L - 2 is the number of structural links; the cap at 7 is the length of
  // kName.
  const int nlinks = std::min(IQ(swra - 2), 7);
  if (level == 0) {
    for (int i = 1; i <= nlinks; ++i) {
      // The link of bank i is kept in SWLDAT word 1 + i, where the later loops pick it up.
      const int l = SWLDAT.I(1 + i) = down(swra, i);
      if (l > 0)
        print_line(fortran::format(I(4, i), " Bank ", A(4, kName[i - 1]), I(4, IQ(l - 5)), " at ", I(10, l),
                                   ", length =", I(8, nd(l))));
      else
        print_line(fortran::format(I(4, i), " Bank ", A(4, kName[i - 1]), " non-existent"));
    }
    return;
  }
  for (int i = 1; i <= std::min(nlinks, 4); ++i) SWLDAT.I(1 + i) = down(swra, i);
  SWTXOP("C", " ", 0);
  SWTXOP("B", "    ", 0);
  SWTXOP("P", " ", 3);
  print_line(fortran::format(" SW online data banks for run", I(5, CRO.I(cro::kRun)), ", event",
                             I(7, CRO.I(cro::kEvent)), ":"),
             1, 0);
  for (int i = 1; i <= std::min(nlinks, 4); ++i) {
    const int l = SWLDAT.I(1 + i);
    // An absent bank, or one too short for the five header words read below, is passed over
    // without a line.
    if (l <= 0 || nd(l) < 5) continue;
    print_line(fortran::format(X(2), "Data from bank ", A(4, kName[i - 1]), " (size", I(6, nd(l)), " longwords) :"), 1,
               0);
    print_line(fortran::format("   Offset to sum word data:     ", I(8, word(l, 1)), " words"));
    print_line(fortran::format("   Offset to trigger word data: ", I(8, word(l, 2))));
    print_line(fortran::format("   Digitizer sequence number:   ", Z(8, static_cast<uint32_t>(word(l, 3)))));
    if (level > 2 && word(l, 3) != 0) {
      if (word(l, 3) < 0) print_line("      (sum data present)");
      // The sign tells that sum data are present and the low 30 bits of the magnitude are the
      // number: -5 prints as 5. Widening to 64 bits comes first, since the most negative int has
      // no positive counterpart.
      const int64_t seq = std::abs(static_cast<int64_t>(word(l, 3))) & 0x3FFFFFFF;
      print_line(fortran::format("     Sequence number:     ", I(7, seq)));
    }
    print_line(fortran::format("   Readout mask, a0-b15:        ", Z(8, static_cast<uint32_t>(word(l, 4)))));
    print_line(fortran::format("   Readout mask, a16-b18:       ", Z(8, static_cast<uint32_t>(word(l, 5)))), 0, 1);
    const Sizes s = sizes(l);
    // The sizes derive from offsets stored in the bank and may not agree with its length. The
    // analyses run just when their fields fit within this count.
    const long held = 2L * (nd(l) - 5);  // 16-bit words the bank holds
    print_line(fortran::format("   Number of data words:    ", I(6, s.np)));
    if (level > 2 && s.np > 0 && s.np <= held) pad_analysis(l, s.np);
    print_line(fortran::format("   Number of sum words:     ", I(6, s.ns)));
    if (level > 2 && s.ns > 0 && s.np + s.ns <= held) sum_analysis(l, s.np, s.ns);
    print_line(fortran::format("   Number of trigger words: ", I(6, s.nt)), 0, 1);
    if (level > 1) {
      const int n32 = nd(l) - 5;
      if (s.np > 0) {
        // Two 16-bit words make one longword, and the data begin at bank word 6. An np of 12 shows
        // six longwords, and ten is the most on this line.
        print_line(hex_words("   First data words: ", l, 6, std::clamp(s.np / 2, 0, std::min(10, n32))));
        // From 22 half words on there is an eleventh longword, so a second line starts at bank
        // word 16.
        if (s.np > 21)
          print_line(hex_words(std::string(21, ' '), l, 16, std::clamp(std::min(s.np / 2, 20) - 10, 0, n32 - 10)));
      }
      // Offsets in half words become bank words: 120 gives 6 + 60 = 66. An absent field, -1,
      // divides to 0 and yields 6, so it is the size test, not the position test, that leaves it
      // out.
      const int so = 6 + word(l, 1) / 2, to = 6 + word(l, 2) / 2;
      if (s.ns > 0 && so >= 6)
        print_line(hex_words("   First sum words:  ", l, so, std::clamp(std::min(s.ns / 2, 10), 0, nd(l) - so + 1)));
      if (s.nt > 0 && to >= 6)
        print_line(hex_words("   First trig words: ", l, to, std::clamp(std::min(s.nt, 10), 0, nd(l) - to + 1)), 0,
                   1);
    }
  }
  if (nlinks > 6) {
    // The loop below reads these back as SWLDAT words 7 and 8, so the two constants have to name
    // those words.
    const int sr = SWLDAT.I(swl::kSwsr) = down(swra, 6), sl = SWLDAT.I(swl::kSwsl) = down(swra, 7);
    if (sr > 0 || sl > 0) {
      print_line(" Slush bank contents:");
      for (int i : {6, 7}) {
        const int l = SWLDAT.I(1 + i);
        if (l > 0) print_line(hex_words(fortran::format(X(1), A(4, kName[i - 1]), ": "), l, 1, std::min(nd(l), 10)));
      }
    }
  }
}
