// The luminometer's DST bank QGSL word by word, each word under its block
// name, and at level 2 every field decoded into physical units.
#include <string>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/fortran.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;
using fortran::Z;
using sw::bits;

// Words of one pad cluster. It must equal the sum of kFieldWords, because SWPDST steps from
// cluster to cluster by it.
constexpr int kPadWords = 112;
// First word of each field, counted from 1 within the cluster. Fields follow each other without
// gaps, so each entry is the one before plus its length: 10 + 60 = 70. The three tables and the
// cases in decoded() share one index.
const int kFieldFirst[15] = {1, 2, 3, 6, 7, 8, 9, 10, 70, 79, 81, 83, 110, 111, 112};
const int kFieldWords[15] = {1, 1, 3, 1, 1, 1, 1, 60, 9, 2, 2, 27, 1, 1, 1};
const char* const kFieldName[15] = {"Pad cluster source", "Measurement center", "Max R positions", "Internal theta",
                                    "Shape B + C",        "Contentious E",      "Assigned E",      "Energy in 9 pads",
                                    "5-tower energy",     "15 pad energy",      "21-pad energy",   "3-phi pad energy",
                                    "Peakedness",         "Cluster quality",    "Quad energy"};

void out(const std::string& s) { sw::print::to_stdout(s); }
// Unsigned, so that a word with its top bit set does not turn negative when its fields are scaled.
uint32_t word(int l, int k) { return static_cast<uint32_t>(IQ(l + k)); }
uint32_t lo(uint32_t w) { return bits(w, 1, 16); }
uint32_t hi(uint32_t w) { return bits(w, 17, 32); }


// "(2X,I5,1X,A18,': ',10(1X,Z8),5(/28X,10(1X,Z8)))": words first..first+n-1.
void hex_line(int l, int number, const char* name, int first, int n) {
  std::string s = fortran::format(X(2), I(5, number), X(1), A(18, fortran::fixed(name, 18)), ": ");
  for (int k = 0; k < n; ++k) {
    // Starts a new line after ten words, indented by 28, the width of number, name and colon. The
    // last line is printed after the loop, so 60 words give exactly six lines and no empty one.
    if (k > 0 && k % 10 == 0) {
      print_line(s);
      s = std::string(28, ' ');
    }
    s += " " + fortran::format(Z(8, word(l, first + k)));
  }
  print_line(s);
}

// Counts use this integer form and physical quantities the one below. The callers cast unpacked
// fields to int because an unsigned argument would fit both forms equally well and not compile.
void value(const char* name, int v) { out(fortran::format(X(16), A(16, fortran::fixed(name, 16)), ": ", I(6, v))); }
void value(const char* name, double v, const char* unit = "") {
  out(fortran::format(X(16), A(16, fortran::fixed(name, 16)), ": ", F(10, 3, v), X(1), A(6, fortran::fixed(unit, 6))));
}
// n is the width of the field in bits and has to agree with the bits taken out of the word: 16 for
// a half word, 11 for bits 3 to 13.
double scaled(uint32_t q, double lo_, double hi_, int n) { return sw::dequantise(q, lo_, hi_, n); }

// The source word has one layout for tracks and pad clusters, except for the layer offset, which
// is shown only for pads. Towers are stored from 0; the three-bit offset is stored with 3 added
// and so covers -3 to 4.
void source_lines(uint32_t s, bool pads) {
  value("number of pads", static_cast<int>(bits(s, 5, 16)));
  value("DST block number", static_cast<int>(bits(s, 17, 23)));
  value("max tower", static_cast<int>(bits(s, 24, 28)) + 1);
  if (pads) value("layer offset (5)", static_cast<int>(bits(s, 29, 31)) - 3);
}

void pad_fields(int l, int b, int /*version*/) {  // b: the word before the block
  const uint32_t s = word(l, b + 1);
  const char* kind = "";
  // In these codes the even ones are the right end and the odd ones the left. 4 and 5 are tracks,
  // which SWPDST names itself; a code not listed here prints a blank name.
  switch (bits(s, 1, 4)) {
    case 2: kind = "EM shower, right"; break;
    case 3: kind = "EM shower, left"; break;
    case 6: kind = "hadronic shower, right"; break;
    case 7: kind = "hadronic shower, left"; break;
    case 8: kind = "blob, right"; break;
    case 9: kind = "blob, left"; break;
  }
  out(fortran::format(X(16), A(32, fortran::fixed(kind, 32))));
  source_lines(s, true);
}

// k is the index into the field tables and b the word before the cluster, so w is the first word
// of the field.
void decoded(int l, int b, int k, int version) {
  const uint32_t w = word(l, b + kFieldFirst[k]);
  switch (k) {
    case 0:
      pad_fields(l, b, version);
      break;
    case 1:
      // Version 1 gives each layer 16 bits. The others squeeze both into 8 bits each, where 255
      // stands for layer 22, and use the upper half for bunchlet and crosstalk: the difference
      // runs from -4 to 3, the ratio from -0.1 to 0.1.
      if (version == 1) {
        value("r layer", lo(w) * 22.0 / 65535.0);
        value("phi layer", hi(w) * 22.0 / 65535.0);
      } else {
        value("r layer", bits(w, 1, 8) * 22.0 / 255.0);
        value("phi layer", bits(w, 9, 16) * 22.0 / 255.0);
        value("bunchlet number", static_cast<int>(bits(w, 17, 19)));
        value("diff held-xtalk", static_cast<int>(bits(w, 20, 22)) - 4);
        value("avg xtalk ratio", bits(w, 23, 32) * 0.2 / 1023.0 - 0.1);
      }
      break;
    case 2: {
      uint32_t rows[19];
      // 19 rows of 5 bits are 95 bits and fit in the three words of this field. They are stored
      // from 0, hence the 1 added when printing.
      sw::unpack(l, b + 3, rows, 19, 5);
      std::string s(16, ' ');
      for (uint32_t r : rows) s += fortran::format(I(3, static_cast<int>(r) + 1));
      out(s);
      break;
    }
    case 3:
      // The middle of the 16-bit range means zero slope: 0 gives -500 mrad and 65535 gives +500
      // mrad.
      value("internal theta", (lo(w) / 65535.0 - 0.5) * 1000.0, "mrad");
      value("mean show layer", hi(w) * 22.0 / 65535.0);
      break;
    case 4:
      value("start layer", lo(w) * 22.0 / 65535.0);
      value("uncompactness", hi(w) / 65535.0);
      break;
    // Contentious and assigned energy have the same layout, 5-tower sum in the lower half and
    // 15-pad sum in the upper. The largest raw value, 65535, means 240 GeV.
    case 5:
    case 6:
      value("5-tower energy", lo(w) * 240.0 / 65535.0, "GeV");
      value("15-pad energy", hi(w) * 240.0 / 65535.0, "GeV");
      break;
    case 12:
    case 14:
      value("even layers", lo(w) * 120.0 / 65535.0, "GeV");
      value("odd layers", hi(w) * 120.0 / 65535.0, "GeV");
      break;
    case 13:
      value("fit layers used", static_cast<int>(lo(w)) - 1);
      // Scaled over 520 units and shifted by 20, so the raw values 0 and 65535 give -20 and 500.
      value("cluster quality", hi(w) * 520.0 / 65535.0 - 20.0);
      break;
    default:
      break;  // hexadecimal only
  }
}

}  // namespace

// Prints the processor's own QGSL bank if that is still live, otherwise the one under GNRL. Each
// word appears in hexadecimal at any level; from level 2 on the decoded values follow it.
void SWPDST(int level) {
  int l = SWLDAT.I(swl::kQgsl);
  if (l > 0 && zebra::bank::live(l)) {
    print_line(" Printing QGSL held privately by the SW processor");
  } else {
    const int lqg = qg::header();
    // The number of links is checked before one is read, here in the header and then in GNRL for
    // its link 4, since a bank built with fewer has other words in that place.
    const int gnrl = lqg > 0 && IQ(lqg - 3) >= qg::kGNRL ? LQ(lqg - qg::kGNRL) : 0;
    l = gnrl > 0 && IQ(gnrl - 2) >= 4 ? zebra::bank::down(gnrl, 4) : 0;
    if (l <= 0) return REPORT("SWPDST", 1, Severity::error, "Can't find QGSL bank!");
    print_line(" Printing QGSL bank hanging from the GNRL bank");
  }
  const int nd = zebra::bank::nd(l);
  out(fortran::format(" The bank contains", I(6, nd), " data words, consisting of:"));
  out(" Header information:");
  if (nd < 1) return;
  const uint32_t w1 = word(l, 1);
  // The first word holds the record counts that steer everything after the header: trigger
  // clusters, tracks and pad clusters, and the number of wagon tagger words at the end.
  const int t = static_cast<int>(bits(w1, 1, 4)), k = static_cast<int>(bits(w1, 5, 10));
  const int p = static_cast<int>(bits(w1, 11, 16)), v = static_cast<int>(bits(w1, 17, 20));
  const int nw = static_cast<int>(bits(w1, 21, 28));
  QGSWIN(v);
  // From version 2 on the header has a ninth word, the wagon tagger's. Its length also fixes where
  // the records begin.
  const int h = v >= 2 ? 9 : 8;
  // Read ahead because the two strobe numbers are printed under word 1; without a ninth word they
  // show as 0.
  const uint32_t w9 = v >= 2 && nd >= 9 ? word(l, 9) : 0;
  const char* const names[9] = {"Header source",  "Trigger bits", "Trigger energy", "Servo energy", "Event pedestal",
                                "Energy sum",     "SEGR rates",   "SEG rates",      "Wagon Tagger"};
  const bool decode = level >= 2;
  for (int i = 1; i <= std::min(h, nd); ++i) {
    hex_line(l, i, names[i - 1], i, 1);
    if (!decode) continue;
    const uint32_t w = word(l, i);
    switch (i) {
      case 1:
        value("version number", v);
        value("bchlt tag block", nw);
        value("trigger clusters", t);
        value("tracks", k);
        value("pad clusters", p);
        value("rt bchlt strobe", static_cast<int>(bits(w9, 9, 11)));
        value("lft bchlt strobe", static_cast<int>(bits(w9, 12, 14)));
        break;
      case 2:
        // Fifteen bits with 16384 added when stored: a raw 16384 means 0, and the range is -16384
        // to 16383.
        value("number of BX's", static_cast<int>(bits(w, 9, 23)) - 16384);
        value("energy factor", bits(w, 24, 32) + 1000.0, "counts");
        break;
      case 3:
        value("right", scaled(lo(w), -300, 500, 16), "GeV");
        value("left", scaled(hi(w), -300, 500, 16), "GeV");
        break;
      case 4:
        value("right", scaled(lo(w), -100, 200, 16), "GeV");
        value("left", scaled(hi(w), -100, 200, 16), "GeV");
        break;
      case 5:
        // One step is 1/32 of a count, so a half word reaches just under 2048 counts.
        value("right", lo(w) * 0.03125, "counts");
        value("left", hi(w) * 0.03125, "counts");
        break;
      case 6:
        value("right", scaled(lo(w), -100000, 600000, 16), "counts");
        value("left", scaled(hi(w), -100000, 600000, 16), "counts");
        break;
      case 7:
        value("SEGR rate", scaled(lo(w), 0, 10000, 16), "Hz");
        value("SEGL rate", scaled(hi(w), 0, 10000, 16), "Hz");
        break;
      case 8:
        value("SWSEG rate", scaled(bits(w, 1, 10), 0, 10, 10), "Hz");
        value("SWSEGA rate", scaled(bits(w, 11, 21), 0, 20, 11), "Hz");
        value("BKG2 rate", scaled(bits(w, 22, 32), 0, 20, 11), "Hz");
        break;
      case 9: {
        auto f = [&](int a, int b) { return static_cast<int>(bits(w, a, b)); };
        out(fortran::format(" NLB=", I(2, f(1, 4)), X(4), " Tag Mode=", I(2, f(5, 6)), X(4), "Random Md(1:enbl)=",
                            I(1, f(7, 7)), X(4), "Ext Tag =", I(1, f(8, 8))));
        out(fortran::format(X(1), "StrobeR=", I(2, f(9, 11)), X(4), "StrobeL=", I(2, f(12, 14))));
        out(fortran::format(X(1), "Tex R=", I(2, f(15, 17)), X(4), "Tex L=", I(2, f(18, 20))));
        out(fortran::format("TXROK=", I(1, f(21, 21)), X(4), "TXLOK=", I(1, f(22, 22)), X(4), "CWROK=", I(1, f(23, 23)),
                            X(4), "CWLOK=", I(1, f(24, 24)), X(4), "TGROK=", I(1, f(25, 25)), X(4), "TGLOK=",
                            I(1, f(26, 26))));
        break;
      }
    }
  }
  // The records follow in fixed order: one word per trigger cluster, three per track, 112 per pad
  // cluster, then the tagger words. With h = 9, two triggers, a track and a cluster, they take
  // words 10 and 11, 12 to 14, and 15 to 126.
  int at = h;  // the word before the next record
  // The step is in the loop header, so the position advances even when decoding is skipped by
  // continue. The test against nd ends the listing when the bank is shorter than its counts say.
  for (int j = 1; j <= t && at + 1 <= nd; ++j, ++at) {
    print_line(fortran::format(" Trigger cluster", I(2, j), ":"));
    hex_line(l, at + 1, "Trigger source", at + 1, 1);
    if (!decode) continue;
    const uint32_t w = word(l, at + 1);
    // Indexed by the two lowest bits, so the four entries cover each possible value.
    const char* const kinds[4] = {"in-time cluster, right", "out-of-time cluster, right", "in-time cluster, left",
                                  "out-of-time cluster, left"};
    out(fortran::format(X(16), A(32, fortran::fixed(kinds[bits(w, 1, 2)], 32))));
    value("energy", scaled(bits(w, 3, 13), 0, 240, 11), "GeV");
    value("phi", scaled(bits(w, 14, 32), 0, 2 * fortran::pi<double>, 19), "rad");
  }
  // A track is printed only if all three of its words lie within the bank.
  for (int j = 1; j <= k && at + 3 <= nd; ++j, at += 3) {
    print_line(fortran::format(" Track", I(2, j), ":"));
    hex_line(l, at + 1, "Track source", at + 1, 1);
    hex_line(l, at + 2, "Blob number pads", at + 2, 1);
    hex_line(l, at + 3, "Blob energy", at + 3, 1);
    if (!decode) continue;
    const uint32_t s = word(l, at + 1), w2 = word(l, at + 2), w3 = word(l, at + 3);
    const uint32_t kind = bits(s, 1, 4);
    out(fortran::format(X(16), A(32, fortran::fixed(kind == 4 ? "track, right" : kind == 5 ? "track, left" : "", 32))));
    source_lines(s, false);
    // The second word is shared: the slope is in its upper half, scaled as for the pad clusters,
    // and the number of pads in its lowest 12 bits.
    value("internal theta", (hi(w2) / 65535.0 - 0.5) * 1000.0, "mrad");
    value("BLOB num of pads", static_cast<int>(bits(w2, 1, 12)));
    value("BLOB energy", scaled(lo(w3), 0, 75000, 16), "counts");
    value("r intercept", scaled(hi(w3), -150, 150, 16), "cm");
  }
  // Runs through the 15 fields of each cluster, the hexadecimal words first and then, if asked
  // for, their decoded values. A cluster that would run past the end of the bank is not begun.
  for (int j = 1; j <= p && at + kPadWords <= nd; ++j, at += kPadWords) {
    print_line(fortran::format(" Cluster ", I(2, j), ":"));
    for (int f = 0; f < 15; ++f) {
      hex_line(l, at + kFieldFirst[f], kFieldName[f], at + kFieldFirst[f], kFieldWords[f]);
      if (decode) decoded(l, at, f, v);
    }
  }
  if (nw > 0 && at < nd) out("Wagon tagger Block");
  for (int j = 1; j <= nw && at + 1 <= nd; ++j, ++at) {
    const uint32_t w = word(l, at + 1);
    out(fortran::format("WT Block No", I(12, j)));
    // Channel, side and BX are stored from 0 and shown from 1. The energies are linear in their
    // fields: the 9-bit ETRG has 511 for 100, and the 10-bit EPAD has 1023 for 40.
    out(fortran::format("NWTTAG:", I(2, static_cast<int>(bits(w, 1, 3))), X(5), "CHANNEL: ",
                        I(2, static_cast<int>(bits(w, 4, 8)) + 1), X(5), "SIDE:", I(1, static_cast<int>(bits(w, 9, 9)) + 1),
                        X(5), "BX", I(1, static_cast<int>(bits(w, 10, 10)) + 1)));
    out(fortran::format("ETRG:", F(6, 2, bits(w, 11, 19) * 100.0 / 511.0), X(5), "EPAD:",
                        F(6, 2, bits(w, 20, 29) * 40.0 / 1023.0), X(5), "BADT:", I(1, static_cast<int>(bits(w, 32, 32)))));
  }
}
