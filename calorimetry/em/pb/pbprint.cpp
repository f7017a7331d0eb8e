// The presampler printouts: the analysis parameters, the global clusters,
// the clusters and matches of a sector, a field-by-field listing of the raw
// bank, and the generator truth of a simulated event (its tracks, vertices
// and presampler hits).
#include <algorithm>
#include <cmath>
#include <string>

#include "calorimetry/em/pb/detail/pbline.hpp"
#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using pb::detail::say;
using fortran::A;
using fortran::E;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

namespace {

// A value kept within -999.9 to 999.9.
double limited(float v) { return std::clamp(static_cast<double>(v), -999.9, 999.9); }

// Reads the low 16 bits as a signed number: 0xFFFE gives -2 and 0x8000 gives -32768. The upper
// half of the word is ignored.
int signed16(int32_t w) { return static_cast<int16_t>(static_cast<uint16_t>(w & 0xFFFF)); }

}  // namespace

void PBPPAR() {
  // One printed line. The table of these is built on each call, so it shows the parameters as they
  // stand at that moment, including values loaded after the start.
  struct Line {
    const char* label;
    const char* name;
    float value;
  };
  const PbParm& p = PBPARM;
  const Line lines[23] = {{"address value of type of strip or wire", "  KADTYP", p.KADTYP},
                          {"address value for strips or wire", "  KADUVW", p.KADUVW},
                          {"address value for sector number", "  KADSEC", p.KADSEC},
                          {"address value of flag", "  KADFLG", p.KADFLG},
                          {"minimum amp. of UV cluster (aval. unit)", "  KMIAVS", p.KMIAVS},
                          {"minimum amp. of W cluster (aval. unit)", "  KMIAVW", p.KMIAVW},
                          {"conversion from avalanche to ADC for UV", "  KADCAS", p.KADCAS},
                          {"conversion from avalanche to ADC for W", "  KADCAW", p.KADCAW},
                          {"subcluster size for strips", "  KCSIZS", p.KCSIZS},
                          {"subcluster size for wires", "  KCSIZW", p.KCSIZW},
                          {"extrusion width + glue of inner layer", "  KEXGWI", p.KEXGWI},
                          {"distance from wire to wire for inner l.", "  KWTOWI", p.KWTOWI},
                          {"Rphi from 1 wire to center of inner layer", "  KDTW1I", p.KDTW1I},
                          {"radius of extrusions of inner layer", "  KRADI ", p.KRADI},
                          {"scale factor from outer to inner layer", "  KZSCAL", p.KZSCAL},
                          {"minimum Z of PB (graphite limit)", "   KZMIN", p.KZMIN},
                          {"maximum Z of PB (graphite limit)", "   KZMAX", p.KZMAX},
                          {"Rphi limit of PB strips in a sector", "  KRPHIL", p.KRPHIL},
                          {"strip width (inner layer only)", "  KSTWID", p.KSTWID},
                          {"SQRT(2.)", "  KSQ2  ", p.KSQ2},
                          {"delta Z for wire clustering", "  KDZCLW", p.KDZCLW},
                          {"Z resolution for match between UV and Wz", "  KZRESO", p.KZRESO},
                          {"active length of extrusions (graphited)", "  KEXGRA", p.KEXGRA}};
  say("PBPPAR", "");
  say("PBPPAR", "");
  say("PBPPAR", "     Parameters for PB analysis of data");
  for (const Line& l : lines) {
    std::string label = l.label;
    // Every label is padded to 43 characters so that the equals signs line up; a longer one would
    // be cut.
    label.resize(43, ' ');
    say("PBPPAR", fortran::format(A(label + "= "), E(15, 8, l.value), A(l.name)));
  }
}

// Prints nothing at all without a PB header bank. With one, the two title lines appear even if the
// chain of global clusters is empty.
void PBPGC() {
  const int lpb = RCLINK.I(lk::kPB);
  if (!live(lpb)) return;
  say("PBPGC", " Global Clusters for PB ");
  say("PBPGC",
      "PRES  SECT NB   QUAL   UMIN   UMAX   VMIN   VMAX   THETA   PHI      AU    AV    AMP +/- ERR NW IU IV"
      "  ...........WI...........  L");
  int n = 0;
  for (int l : zebra::bank::chain(link(lpb, 2))) {
    int wi[8] = {};
    int k = 0;
    const int lw = link(l, 1);
    // The first eight positive W numbers are gathered and zeros are skipped: 4, 0, 7 are shown as
    // 4 and 7. Unused places stay 0, so the line always has eight columns here.
    for (int i = 1; i <= nd(lw) && k < 8; ++i)
      if (IQ(lw + i) > 0) wi[k++] = IQ(lw + i);
    // The amplitudes and their errors pass through limited because a field of six characters with
    // one decimal holds no more than -999.9 on the negative side.
    std::string line = fortran::format(X(1), I(3, ++n), X(1), I(9, IQ(l + 1)), I(7, IQ(l + 20)), F(7, 1, Q(l + 21)),
                                       F(7, 1, Q(l + 22)), F(7, 1, Q(l + 23)), F(7, 1, Q(l + 24)), F(8, 4, Q(l + 9)),
                                       F(8, 4, Q(l + 11)), F(6, 1, limited(Q(l + 25))), F(6, 1, limited(Q(l + 26))),
                                       X(2), F(6, 1, limited(Q(l + 5))), F(6, 1, limited(Q(l + 6))), I(3, IQ(l + 16)),
                                       I(3, IQ(l + 18)), I(3, IQ(l + 19))) +
                       " ";
    for (int v : wi) line += fortran::format(I(3, v));
    // The last column is 1 when the cluster's third link is set. The number of links is tested
    // first, since in a bank with fewer links that word is not a link.
    line += fortran::format(I(4, zebra::bank::nl(l) >= 3 && LQ(l - 3) != 0 ? 1 : 0));
    say("PBPGC", line);
  }
}

// Sector 0 stands for all sixteen. Another number outside 1 to 16 prints nothing, and sectors
// without a bank are passed over.
void PBPCLU(int isect) {
  const int lpb = RCLINK.I(lk::kPB);
  const int lcl = link(lpb, 1);
  if (!live(lpb) || !live(lcl)) return;
  const int s1 = isect == 0 ? 1 : isect, s2 = isect == 0 ? 16 : isect;
  for (int s = s1; s <= s2; ++s) {
    if (s < 1 || s > 16) continue;
    const int lse = link(lcl, s);
    if (!live(lse)) continue;
    say("PBPCLU", std::string(80, '-'));
    say("PBPCLU", fortran::format("Clusters for sector ", I(2, s)));
    for (int j = 1; j <= 3; ++j) {
      const int head = link(lse, j);
      if (!live(head)) continue;
      // The sector bank holds the three cluster counts in words 1 to 3 and the three amplitude
      // sums in words 5 to 7, so V uses words 2 and 6.
      say("PBPCLU", fortran::format(A(1, j == 1 ? "U" : j == 2 ? "V" : "W"), "-clusters in sector", I(3, s), " : ",
                                    I(3, IQ(lse + j)), " clusters.", X(3), "AMPTOT=", F(8, 2, Q(lse + 4 + j))));
      // Strip and wire clusters share the first seven words and the amplitude but differ after
      // that, so each kind has its own titles. A change to the fields below must be made in the
      // matching title too.
      if (j < 3)
        say("PBPCLU", " NB  AD LN  CRO  IMX    MIN    MAX      AMP    CEN   WID     SAMP   SCEN   SWID");
      else
        say("PBPCLU",
            " NB  AD LN  CRO  IMX    MIN    MAX      AMP   RCEN   RWID     ZCEN   ZWID     USC    VSC    IAMPL IAMPR");
      for (int l : zebra::bank::chain(head)) {
        const auto head_words = fortran::format(I(3, IQ(l + 1)), I(4, IQ(l + 2)), I(3, IQ(l + 3)), X(1),
                                                I(2, IQ(l + 4)), I(2, IQ(l + 5)), I(4, IQ(l + 7))) +
                                "  ";
        if (j < 3) {
          float lo = 0;
          PBCNSU(static_cast<float>(IQ(l + 2)), lo);
          // Only the first strip is converted; the last follows from the strip width. A cluster of
          // 4 strips ends 3 widths above lo.
          const float hi = lo + static_cast<float>(IQ(l + 3) - 1) * PBPARM.KSTWID;
          say("PBPCLU", head_words + fortran::format(F(7, 2, lo), F(7, 2, hi), X(2), F(7, 2, Q(l + 8)),
                                                     F(7, 2, Q(l + 9)), F(6, 2, Q(l + 10)), X(2), F(7, 2, Q(l + 11)),
                                                     F(7, 2, Q(l + 12)), F(6, 2, Q(l + 13))));
          const int lq = link(l, 1);
          // At most 40 strip amplitudes are listed, ten to a line: 25 of them make lines of 10, 10
          // and 5. A bank with no data words gives no line.
          const int na = std::min(nd(lq), 40);
          for (int i = 0; i < na; i += 10) {
            std::string line = "   ";
            for (int k = i; k < std::min(na, i + 10); ++k) line += "  " + fortran::format(I(5, IQ(lq + 1 + k)));
            say("PBPCLU", line);
          }
        } else {
          float r1 = 0, r2 = 0;
          PBWPHI(s, static_cast<float>(IQ(l + 2)), r1);
          // Wire addresses go up in steps of two, so a cluster of 3 wires from address 11 ends at
          // 11 + 6 - 2 = 15, the same range that PBMAT uses.
          PBWPHI(s, static_cast<float>(IQ(l + 2) + 2 * IQ(l + 3) - 2), r2);
          const int lq = link(l, 1), lz = link(l, 2);
          // One bank holds the sum of the two ends and the other their difference, so the ends are
          // half of sum plus difference and half of sum minus difference: 100 and 20 give 60 and
          // 40. A wire missing from either bank gives 0, and the limit of 9999 keeps the result
          // within five characters.
          auto ampl = [&](int i, bool left) {
            if (!live(lq) || !live(lz) || i > nd(lq) || i > nd(lz)) return 0;
            const double q = IQ(lq + i), d = IQ(lz + i);
            return static_cast<int>(std::clamp(std::trunc(left ? (q + d) / 2 : (q - d) / 2), -9999.0, 9999.0));
          };
          say("PBPCLU", head_words + fortran::format(F(7, 2, r1), F(7, 2, r2), X(2), F(7, 2, Q(l + 8)),
                                                     F(7, 2, Q(l + 9)), F(6, 2, Q(l + 10)), X(2), F(7, 1, Q(l + 15)),
                                                     F(7, 1, Q(l + 16)), X(1), F(8, 2, Q(l + 19)), F(8, 2, Q(l + 20)),
                                                     X(1), X(1), I(5, ampl(1, true)), X(1), I(5, ampl(1, false))));
          // The first wire is already on the main line. The others, up to the twentieth, go below
          // it, and the 92 blanks bring them under the same two columns.
          for (int i = 2; i <= std::min(IQ(l + 3), 20); ++i)
            say("PBPCLU", fortran::format(X(92), I(5, ampl(i, true)), X(1), I(5, ampl(i, false))));
        }
      }
    }
  }
}

void PBPRAW() {
  const int lda = RCLINK.I(lk::kDA);
  const int lraw = live(lda) ? link(lda, 5) : 0;
  if (!live(lraw)) return;
  const int ndw = nd(lraw);
  // An old simulated bank is one with an experiment number above 999 and the lowest status bit
  // clear. It differs in its length count, in the order of the half-words and in the coding of
  // amplitudes, so this flag is used throughout.
  const bool oldmc = CRO.I(cro::kExperiment) > 999 && (IQ(lraw) & 1) == 0;
  // The low half of data word 1 gives the length in two-byte units. In the old simulated form that
  // count is four short of the end marker, hence the correction.
  int n2 = ndw >= 1 ? (IQ(lraw + 1) & 0xFFFF) : 0;
  if (oldmc) n2 += 4;
  auto dump = [&](const char* title) { DZSHOW(title, ixstor(), LQ(RCLINK.I(lk::kDA) - 5), "V", 0, 0, 0, 0); };
  // The word at n2 / 2 must be all ones: with n2 = 100 that is word 50. The limits are tested
  // first so that a bad length cannot lead to a read outside the bank.
  if (n2 / 2 < 1 || n2 / 2 > ndw || static_cast<uint32_t>(IQ(lraw + n2 / 2)) != 0xFFFFFFFFu) {
    REPORT("PBPRAW", 1, Severity::warning, "No end of data flag in PB raw data");
    dump("PB Raw data");
    return;
  }
  // In the early runs of experiment 1 the addresses are two too high. The shift is taken off when
  // an address is decoded, and a result below 0 is set to 0.
  const int shift = CRO.I(cro::kExperiment) == 1 && !oldmc && CRO.I(cro::kRun) < 447 ? 2 : 0;
  // Two-byte word p (0 = the low or high half of data word 1).
  auto half = [&](int p) -> int {
    const int w = p / 2 + 1;
    if (w < 1 || w > ndw) return 0xFFFF;
    const uint32_t x = static_cast<uint32_t>(IQ(lraw + w));
    const bool high = (p % 2 == 0) != oldmc;
    return static_cast<int>(high ? x >> 16 : x & 0xFFFF);
  };
  static const char* kLabels[4] = {"U strips", "V strips", "Inner Wires", "Outer Wires"};
  auto header = [&](int kind, int sector, int hits) {
    say("PBPRAW", "");
    say("PBPRAW", fortran::format(A(kLabels[kind]), " in sector ", I(2, sector), " with ", I(3, hits), " hits"));
  };
  // Half-words 0 and 1 form data word 1, which holds the length, so the blocks start at 2. Each
  // block is an address, a count and then that many half-words.
  int p = 2;
  while (p < n2) {
    const int a = half(p);
    if (a == 0xFFFF) {
      // A half-word of all ones is either filler, which is stepped over singly, or the end marker
      // in the last two places: for n2 = 100 those are 98 and 99.
      if (p >= n2 - 2) break;
      ++p;
      continue;
    }
    // An address always has its top bit set. Without it the position within the blocks is lost, so
    // the bank is dumped and the listing stops.
    if ((a & 0x8000) == 0) {
      REPORT("PBPRAW", 2, Severity::warning, "Error in Address Flag");
      dump("PB Raw data");
      return;
    }
    // Bits 11 to 14 are the sector less one, bits 9 and 10 the kind, and bits 0 to 8 the first
    // channel. For example, 0x9A05 is sector 4, kind 1 (V strips), channel 5.
    const int sector = ((a >> 11) & 15) + 1, kind = (a >> 9) & 3;
    const int first = std::max(0, (a & 511) - shift);
    const int nword = half(p + 1);
    if (kind < 2) {
      header(kind, sector, nword);
      for (int i = 0; i < nword; ++i) {
        const int x = half(p + 2 + i);
        // The top bit selects a scale eight times coarser, and both scales have their zero at
        // 1024. A content of 1124 means 100, or 800 with the bit set. Old simulated data hold the
        // amplitude as it is.
        const int v = oldmc ? x : (x & 0x8000 ? 8 * (x & 0x7FFF) - 8192 : (x & 0x7FFF) - 1024);
        say("PBPRAW", fortran::format("Strip number ", I(3, first + i), " has amplitude ", I(6, v)));
      }
    } else {
      int hits = nword / 2;
      // A block of inner wires may run on into the outer ones, which begin at 96. With first = 90
      // and 10 hits, this title announces 6 hits and the other 4 get a title of their own in the
      // loop.
      if (kind == 2) hits = std::min(hits, 96 - first);
      if (hits > 0) header(kind, sector, hits);
      bool outer = kind == 3;
      for (int i = 0; i < nword / 2; ++i) {
        const int y = half(p + 2 + 2 * i), z = half(p + 3 + 2 * i);
        int sum, dif;
        if (oldmc) {
          sum = y, dif = z;
        } else {
          // The sum carries an offset of 2048 and the difference is signed. The top bit of the
          // sum's half-word applies to both: they are then in steps of eight, so 2148 means 100 or
          // 800, and the difference is multiplied by 8.
          sum = (z & 0x7FFF) - 2048, dif = signed16(y);
          if (z & 0x8000) sum = 8 * (z & 0x7FFF) - 16384, dif *= 8;
        }
        int code;
        if ((IQ(lraw) & 1) != 0) {
          int w = first + i;
          if (!outer && w > 95) {
            outer = true;
            header(3, sector, nword / 2 - hits);
          }
          if (outer && kind == 2) w -= 96;
          // In this numbering inner wires are odd and outer wires even: wire 5 is printed as 11 in
          // the inner layer and as 10 in the outer.
          code = outer ? 2 * w : 2 * w + 1;
        } else {
          code = 2 * first + i + (kind == 2 ? 1 : 0);
        }
        say("PBPRAW", fortran::format("Wire number ", I(3, code), " sum of charges: ", I(7, sum),
                                      " difference of charges: ", I(7, dif)));
      }
    }
    // The step covers the address, the count and the data whatever the kind. It is never less than
    // 2, so the loop moves on even past an empty block.
    p += std::max(nword, 0) + 2;
  }
  const uint32_t status = static_cast<uint32_t>(IQ(lraw));
  std::string crates = "    ";
  int nc = 0;
  // Status bits 1 to 4 tell which crates were up. Each has its own place in the text, so crates 1
  // and 3 show as a 1, a blank and a 3.
  for (int k = 1; k <= 4; ++k)
    if ((status >> k) & 1) crates[static_cast<size_t>(k - 1)] = static_cast<char>('0' + k), ++nc;
  say("PBPRAW", "");
  say("PBPRAW", fortran::format("Run: ", I(7, CRO.I(cro::kRun)), " Event: ", I(8, CRO.I(cro::kEvent)),
                                " Front End Crates ", A(4, crates), " were up"));
  const int after = ndw - n2 / 2;
  // The voltage words follow the end marker, eight for each crate that was up. With fewer than
  // that the assignment to sectors cannot be made, so the bank is dumped instead.
  if (after < 8 * nc) {
    REPORT("PBPRAW", 0, Severity::info, "Inadequate number of voltage words");
    dump("PB Voltage words or old Monte Carlo?");
    return;
  }
  int w0 = n2 / 2 + 1;
  for (int k = 1; k <= 4; ++k) {
    // A crate that was down has no words in the bank, so w0 stays where it is and the next crate's
    // block is read from there.
    if (!((status >> k) & 1)) continue;
    for (int j = 0; j < 8; ++j) {
      const uint32_t x = static_cast<uint32_t>(IQ(lraw + w0 + j));
      // A crate serves four sectors with two words each, and each word has four extrusions. For
      // crate 2, word j = 5 belongs to sector 4 + 2 + 1 = 7 and holds extrusions 5 to 8.
      const int sec = 4 * (k - 1) + j / 2 + 1;
      for (int b = 0; b < 4; ++b) {
        // The bytes are taken from the top of the word down. A code of 15 stands for 15 * 100 +
        // 3000 = 4500.
        const int code = static_cast<int>((x >> (8 * (3 - b))) & 0xFF);
        say("PBPRAW", fortran::format("Voltage on extrusion ", I(1, (j % 2) * 4 + b + 1), " in sector ", I(2, sec),
                                      ": ", I(4, 100 * code + 3000)));
      }
    }
    w0 += 8;
  }
  // Anything beyond the last voltage block is not decoded but is shown in a dump of the bank.
  if (w0 <= ndw) dump("Remaining PB data");
}

void PBPMAT(int isect, int iflag) {
  const int lpb = RCLINK.I(lk::kPB);
  const int lcl = link(lpb, 1);
  if (!live(lpb) || !live(lcl)) return;
  const int s1 = isect == 0 ? 1 : isect, s2 = isect == 0 ? 16 : isect;
  // The limits are clipped to 1 to 16, so a sector number outside that range gives an empty loop.
  for (int s = std::max(s1, 1); s <= std::min(s2, 16); ++s) {
    const int lse = link(lcl, s);
    if (!live(lse)) continue;
    double au = 0, av = 0, aw = 0;
    // The sums leave out matches with a negative quality in word 20 and those flagged negative in
    // word 2, as PBMAT does for a pair without W clusters. They do not depend on iflag, so the
    // list below may show matches that are not summed.
    for (int l : zebra::bank::chain(link(lse, 4)))
      if (IQ(l + 20) >= 0 && IQ(l + 2) >= 0) au += Q(l + 25), av += Q(l + 26), aw += Q(l + 27);
    say("PBPMAT", fortran::format("Matches for sector ", I(2, s), X(4), "AMP(U,V,W)=", F(8, 2, au), F(8, 2, av),
                                  F(8, 2, aw)));
    say("PBPMAT",
        "  NB    FLAG  QUAL  UMIN  UMAX  VMIN  VMAX THETA   PHI     AU    AV    AW   NW IU IV"
        " --------WI----------- ........ZI.....");
    for (int l : zebra::bank::chain(link(lse, 4))) {
      // With iflag 0 the matches of negative quality are hidden; any other value lists them all.
      if (iflag == 0 && IQ(l + 20) < 0) continue;
      std::string line = fortran::format(I(7, IQ(l + 1)), I(6, IQ(l + 2)), I(6, IQ(l + 20)), F(6, 1, Q(l + 21)),
                                         F(6, 1, Q(l + 22)), F(6, 1, Q(l + 23)), F(6, 1, Q(l + 24)),
                                         F(7, 2, (Q(l + 21) - Q(l + 23)) / 1.414), F(7, 2, (Q(l + 22) - Q(l + 24)) / 1.414),
                                         F(6, 2, Q(l + 25)), F(6, 2, Q(l + 26)), F(6, 2, Q(l + 27)), I(3, IQ(l + 16)),
                                         I(3, IQ(l + 18)), I(3, IQ(l + 19))) +
                         " ";
      const int lw = link(l, 1);
      // Seven W numbers are always printed, with 0 for those the match lacks, and numbers beyond
      // the seventh are not shown.
      for (int k = 1; k <= 7; ++k) line += fortran::format(I(3, k <= nd(lw) ? IQ(lw + k) : 0));
      say("PBPMAT", line);
    }
  }
}

// The simulation truth of a simulated event.
namespace {

// The simulation header below the event's EX bank, and its link j.
int truth(int j) { return link(link(RCLINK.I(lk::kEX), 2), j); }

// Up to n real words from word k of bank l as F5.0 fields.
std::string f5(int l, int k, int n) {
  // The words are read from the bank without a length test, so the count has to come from the
  // bank's own length word, as the calls below do.
  std::string s;
  for (int i = 0; i < n; ++i) s += fortran::format(F(5, 0, Q(l + k + i)));
  return s;
}

}  // namespace

void PBKINE(int itra) {
  print_line(fortran::format(X(3), "KINE", X(5), "NAME", X(10), "TYPE", X(6), "PX", X(7), "PY", X(7), "PZ", X(3),
                             "ENERGY", X(7), "THETA", X(4), "PHI", X(5), "VORIGIN", X(2), "VGENER"),
             1, 0);
  const int lkine = truth(3);
  if (!live(lkine) || nd(lkine) < 1) return;
  const int n = static_cast<int>(Q(lkine + 1));
  // A track number outside 0 to n ends the listing after the titles, which are already out. Zero
  // selects the whole range from 1 to n.
  if (itra < 0 || itra > n) return;
  for (int i = itra == 0 ? 1 : itra; i <= (itra == 0 ? n : itra); ++i) {
    const int lt = link(lkine, i);
    if (!live(lt) || nd(lt) < 7) continue;
    const double px = Q(lt + 1), py = Q(lt + 2), pz = Q(lt + 3), pt = std::hypot(px, py);
    const double phi = pt == 0 ? 99.99999 : std::atan2(py, px);
    // With no transverse momentum phi has no meaning and shows as 99.99999, while theta is 0 for
    // positive pz and pi for negative pz.
    const double theta = pt == 0 && pz == 0 ? 99.99999 : std::atan2(pt, pz);
    const int type = static_cast<int>(Q(lt + 5));
    std::string name(20, ' ');
    const int lp = link(GCLINK.JPART, type);
    // The type is used as a link number in the particle structure, so a type below 1 leaves the
    // name blank. The name is 20 characters in five words, of which 15 are printed.
    if (type >= 1 && live(lp) && nd(lp) >= 5) name = fortran::hollerith_unpack(&IQ(lp + 1), 20);
    const int nv = static_cast<int>(Q(lt + 7));
    std::string line = fortran::format(X(1), I(5, i), X(3), A(15, name.substr(0, 15)), I(5, type), X(1), F(8, 4, px), X(1),
                                       F(8, 4, py), X(1), F(8, 4, pz), X(1), F(8, 4, Q(lt + 4)), X(4), F(8, 4, theta),
                                       F(8, 4, phi), X(4), F(5, 0, Q(lt + 6))) +
                       "   " + f5(lt, 8, std::min(nv, 5));
    print_line(line);
    for (int k = 5; k < nv; k += 5) print_line(std::string(97, ' ') + f5(lt, 8 + k, std::min(5, nv - k)));
  }
}

void PBVERT(int ivtx) {
  say("PBVERT", fortran::format(X(2), "VERT", X(4), "VX", X(7), "VY", X(7), "VZ", X(7), "TOFG", X(3), "TBEAM", X(3),
                                "TARG", X(3), "GENER TRACKS"));
  const int lvert = truth(2);
  if (!live(lvert) || nd(lvert) < 1) return;
  const int n = static_cast<int>(Q(lvert + 1));
  if (ivtx < 0 || ivtx > n) return;
  for (int i = ivtx == 0 ? 1 : ivtx; i <= (ivtx == 0 ? n : ivtx); ++i) {
    const int lv = link(lvert, i);
    // A vertex bank needs seven fixed words; the last gives the number of track entries that start
    // at word 8.
    if (!live(lv) || nd(lv) < 7) continue;
    const int nt = static_cast<int>(Q(lv + 7));
    say("PBVERT", fortran::format(X(1), I(4, i), X(1), F(9, 4, Q(lv + 1)), F(9, 4, Q(lv + 2)), F(9, 4, Q(lv + 3)),
                                  F(10, 4, Q(lv + 4) * 1.0e9), F(5, 0, Q(lv + 5)), X(2), F(5, 0, Q(lv + 6))) +
                      "  " + f5(lv, 8, std::min(nt, 10)));
    // The first ten track numbers are on the main line, which is 57 characters wide up to them.
    // With nt = 23, the lines hold 10, 10 and 3.
    for (int k = 10; k < nt; k += 10) say("PBVERT", std::string(57, ' ') + f5(lv, 8 + k, std::min(10, nt - k)));
    const int lu = link(lv, 1);
    if (i > 1 && live(lu) && nd(lu) > 0) {
      std::string line(10, ' ');
      for (int k = 1; k <= std::min(nd(lu), 10); ++k) line += fortran::hollerith_text(IQ(lu + k)) + "  ";
      say("PBVERT", line);
    }
  }
}

void PBPCHE(int isect) {
  const int lhits = link(truth(4), 5);
  if (!live(lhits)) return;
  for (int s = isect == 0 ? 1 : isect; s <= (isect == 0 ? 16 : isect); ++s) {
    const int ls = link(lhits, s);
    if (s < 1 || s > 16 || !live(ls) || nd(ls) < 1 || IQ(ls + 1) <= 0) continue;
    const int n = IQ(ls + 1);
    say("PBPCHE", fortran::format("Hits information in sector ", I(2, s), " of PB"));
    say("PBPCHE", fortran::format("Track", X(7), "Particle ", X(7), "P (GeV)", X(2), "vertex nb", X(2), "theta", X(7), "phi",
                                  X(7), "NB hits"));
    // Entry k of the parallel banks is looked up by address, and 0 stands for a bank that is
    // missing or shorter than k. Each use below tests for 0 before it reads the word.
    auto word = [&](int j, int k) { return live(link(ls, j)) && k <= nd(link(ls, j)) ? link(ls, j) + k : 0; };
    for (int k = 1; k <= n; ++k) {
      const int wt = word(1, k), wp = word(2, k), wm = word(3, k), wv = word(4, k), wth = word(5, k), wph = word(6, k),
                wn = word(7, k);
      std::string name(20, ' ');
      int trtyp = 0;
      float mass = 0, charge = 0, tlife = 0;
      int nwb = 0;
      // GFPART returns all the particle's properties, but only the name is printed. It is padded
      // to 20 characters afterwards, so that cutting it to 15 keeps the column width.
      if (wp) GFPART(IQ(wp), name, trtyp, mass, charge, tlife, nullptr, nwb);
      name.resize(20, ' ');
      double phi = wph ? Q(wph) : 0;
      // Negative angles are moved up by a full turn before printing: -1.0 is shown as 5.2832.
      phi = std::fmod(std::fmod(phi, 2 * fortran::pi<double>) + 2 * fortran::pi<double>, 2 * fortran::pi<double>);
      say("PBPCHE", fortran::format(X(3), I(3, wt ? IQ(wt) : 0), X(4), A(15, name.substr(0, 15)), X(4),
                                    F(8, 3, wm ? Q(wm) : 0), X(4), I(3, wv ? IQ(wv) : 0), X(3), F(8, 4, wth ? Q(wth) : 0),
                                    X(3), F(8, 4, phi), X(2), I(5, wn ? IQ(wn) : 0)));
    }
  }
}
