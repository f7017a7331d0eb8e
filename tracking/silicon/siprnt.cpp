// The line-printer view of one event's silicon: geometry, cheat hits,
// clusters, hits and the readout's global status; the bank dumps of the
// event and of the calibration structure.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;
using si::detail::event_si;
using si::detail::nint;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::nl;
using zebra::bank::ns;
using zebra::bank::rword;

// Upper bound on the channels printed for one cluster or cheat hit, so a damaged channel count
// can't produce an endless listing. The length of the bank limits the count as well.
constexpr int kMaxChannels = 640;

int irevnt() { return CRO.I(cro::kEventsRead); }
// Brings an angle into the range 0 to 2 pi for the Phi columns. At most one turn is added or taken
// away, so -0.5 becomes about 5.78, but an input more than one turn outside the range stays
// outside it.
double twopi(double phi) {
  const double tp = 2 * fortran::pi<double>;
  if (phi < 0) phi += tp;
  if (phi > tp) phi -= tp;
  return phi;
}
void line(const std::string& s, int before = 0, int after = 0) { print_line(s, before, after); }
// Each section calls this before it looks for its banks, so a section with nothing to show still
// leaves its heading and the event count in the listing.
void title(const char* text, const char* rule) {
  line(fortran::format(X(15), text, I(6, irevnt())), 3);
  line(fortran::format(X(15), rule));
}
// Values of real words, each in a field of width w with d decimals.
std::string reals(const float* v, int n, int w, int d) {
  std::string s;
  for (int k = 0; k < n; ++k) s += fortran::field(F(w, d, v[k]));
  return s;
}
// Heights of channels a.. (0-based) up to n, `per` a line after the first.
void continuation(int bank, int first_word, int n, int per, int indent, int w, int d) {
  // Starts at `per` because the caller has already printed the first `per` heights on the main
  // line. Heights sit in every second word: with first_word 11, channel 4 is read from word 19.
  // The caller must have limited n to what the bank holds, since there is no length check here.
  for (int a = per; a < n; a += per) {
    std::string s;
    for (int k = a; k < std::min(n, a + per); ++k) s += fortran::field(F(w, d, rword(bank, first_word + 2 * k)));
    line(fortran::format(X(indent), s));
  }
}
// Option words are integers holding four packed characters, so the key is packed the same way and
// the two are compared as integers.
bool option(int word, const char* key) { return word == fortran::hollerith(key); }

bool geometry_printed = false;

}  // namespace

void SIPGEO() {
  // The geometry is printed on the first call only, however many events ask for it. The flag is
  // set before the banks are looked up and stays set until forget_geometry_printout clears it.
  const bool first = !geometry_printed;
  geometry_printed = true;
  if (!first) return;
  title("Silicon Geometry for event", "=================================");
  const int sict = si::detail::sict();
  const int sige = sict ? si::detail::sige() : 0;
  if (!sige) return;
  line(fortran::format(X(7), "Barls", I(4, iword(sige, 1)), X(2), "Ladrs", I(4, iword(sige, 2)), X(2), "Dets",
                       I(4, iword(sige, 3)), X(2), "Gen type 0/1 = FULL/FAST", I(4, iword(sige, 4))),
       1);
  line(fortran::format(X(2), "Barl", X(4), "Ladr", X(4), "Det", X(4), "Det z", X(6), "X", X(9), "Y", X(9), "Z", X(9),
                       "R", X(9), "Thk", X(7), "Hlf"),
       1);
  // One line per bank in the chain at link 1 of the geometry bank: words 1 to 4 are the integer
  // identifiers, and words 5 to 7 and 14 to 16 the six real columns.
  for (int b : zebra::bank::chain(down(sige, 1))) {
    const float v[6] = {rword(b, 5), rword(b, 6), rword(b, 7), rword(b, 14), rword(b, 15), rword(b, 16)};
    line(fortran::format(X(1), I(3, iword(b, 1)), X(6), I(3, iword(b, 2)), X(4), I(3, iword(b, 3)), X(4),
                         I(3, iword(b, 4)), X(2), reals(v, 6, 10, 2)));
  }
}

void SIPHIT() {
  title("Silicon Hits for event", "============================");
  const int si = event_si();
  if (!si || !live(down(si, 1))) return;
  // Stored in the link common because the code below reaches SI through RCLINK again after the
  // sort, not through the local copy.
  RCLINK.I(lk::kSI) = si;
  line(fortran::format(X(7), "Number of hits", I(6, iword(si, 1))), 1, 1);
  line(fortran::format(X(7), "Hit", X(2), "Brl", X(2), "Ladr", X(2), "Det", X(6), "X", X(7), "Y", X(7), "Z", X(7), "r",
                       X(6), "Phi", X(5), "Errs", X(4), "Errz", X(5), "XL", X(6), "YL", X(6), "ZL", X(7), "ICLUS"),
       1);
  // A reference into SILINK, so ZSORTI works on the stored link itself and not on a temporary. The
  // sort key is integer word 1, the hit number.
  int32_t& head = SILINK.I(silk::kSihi) = down(RCLINK.I(lk::kSI), 1);
  ZSORTI(ixstor(), head, 1);
  // The sort relinks the chain under SI.
  for (int h = down(RCLINK.I(lk::kSI), 1); live(h); h = LQ(h)) {
    int barrel = 0;
    SILTOB(iword(h, 2), barrel);
    // Local coordinates come from a separate chain at link 4 of SI, which is consulted only if the
    // bank has that many structural links. LZFIND picks the bank whose word 1 equals the hit
    // number; without a match XL, YL and ZL print as zero.
    const int hxs = ns(RCLINK.I(lk::kSI)) >= 4 ? down(RCLINK.I(lk::kSI), 4) : 0;
    const int hx = live(hxs) ? LZFIND(ixstor(), hxs, iword(h, 1), 1) : 0;
    const float v[7] = {rword(h, 4), rword(h, 5), rword(h, 6), rword(h, 11), static_cast<float>(twopi(rword(h, 12))),
                        rword(h, 13), rword(h, 14)};
    const float xl[3] = {hx ? rword(hx, 4) : 0.0f, hx ? rword(hx, 5) : 0.0f, hx ? rword(hx, 6) : 0.0f};
    // The cluster number is taken from word 15 only when the hit bank is long enough to have it;
    // shorter banks print 0.
    line(fortran::format(X(1), I(9, iword(h, 1)), X(1), I(3, barrel), X(2), I(4, iword(h, 2)), X(2), I(3, iword(h, 3)),
                         X(2), reals(v, 7, 8, 4), reals(xl, 3, 10, 6), X(2),
                         I(9, zebra::bank::nd(h) >= 15 ? nint(rword(h, 15)) : 0)));
  }
}

void SIPCLU() {
  title("Silicon Clusters for event", "=================================");
  const int si = event_si();
  if (!si || ns(si) <= 1) return;
  RCLINK.I(lk::kSI) = si;
  line(fortran::format(X(7), "Number of clusters", I(6, iword(si, 2))), 1, 1);
  line(fortran::format(X(7), "Cluster", X(3), "Ladr", X(3), "Det", X(3), "Flg", X(4), "Pos", X(5), "Pulse H", X(5),
                       "Width", X(5), "Num C", X(3), "First C", X(7), "Pulse Heights"),
       1, 1);
  int32_t& head = SILINK.I(silk::kSicl) = down(RCLINK.I(lk::kSI), 2);
  if (!live(head)) return;
  ZSORTI(ixstor(), head, 1);
  for (int c = down(RCLINK.I(lk::kSI), 2); live(c); c = LQ(c)) {
    // The channel count in word 9 is limited by the bank length. Heights occupy words 11, 13, 15
    // and so on, so a bank of 17 words allows (17 - 9) / 2 = 4 channels, the last in word 17.
    const int m = std::clamp(nint(rword(c, 9)), 0, std::min(kMaxChannels, (zebra::bank::nd(c) - 9) / 2));
    std::string ph;
    // The first four heights go on the cluster's own line and continuation prints the rest four at
    // a time. A cluster of 10 channels therefore takes three lines, with 4, 4 and 2 heights.
    for (int k = 0; k < std::min(m, 4); ++k) ph += fortran::field(F(8, 2, rword(c, 11 + 2 * k)));
    line(fortran::format(X(3), I(9, iword(c, 1)), X(5), I(3, iword(c, 2)), X(3), I(3, iword(c, 3)), X(3),
                         I(4, iword(c, 4)), X(2), F(8, 2, rword(c, 5)), X(2), F(8, 2, rword(c, 6)), X(2),
                         F(8, 2, rword(c, 7)), X(2), I(6, m), X(6), I(3, m > 0 ? nint(rword(c, 10)) : 0), X(4), ph));
    continuation(c, 11, m, 4, 84, 8, 2);
  }
}

// Prints three tables from the SIMC bank: the hits in link 1 with their coordinates, the same hits
// again with their channel heights, and the chain in link 2 with three sets of local coordinates.
// The path to SIMC goes down from EX through link 2, link 4 and link 20, and a break anywhere on
// it ends the section after the title.
void SIPCHE() {
  title("Silicon Cheat Hits for event", "==================================");
  const int ex = RCLINK.I(lk::kEX);
  const int mc = live(ex) ? down(ex, 2) : 0;
  const int chea = live(mc) && ns(mc) >= 4 ? down(mc, 4) : 0;
  if (!live(chea) || ns(chea) <= 19) return;
  const int simc = down(chea, 20);
  if (!live(simc) || !live(down(simc, 1))) return;
  SILINK.I(silk::kSimc) = simc;
  int32_t& head = SILINK.I(silk::kSimc1) = down(simc, 1);
  // Two sorts one after the other: first on integer word 2, the ladder, then on real word 13, the
  // value printed as NTMULT. The second decides the final order, so swapping them would change the
  // listing.
  ZSORTI(ixstor(), head, 2);
  ZSORT(ixstor(), head, 13);
  line(fortran::format(X(2), "Kin", X(2), "NTMULT", X(2), "Brl", X(2), "Ladr", X(2), "Det", X(5), "X", X(5), "Y", X(6),
                       "Z", X(6), "r", X(5), "Phi", X(4), "E(KeV)", X(4), "XL", X(5), "YL", X(5), "ZL", X(6), "IHITZ",
                       X(1), "NHITC", X(1), "Energy", X(4), "PID"),
       1, 1);
  const int simc_now = SILINK.I(silk::kSimc);
  for (int h = down(simc_now, 1); live(h); h = LQ(h)) {
    int barrel = 0;
    SILTOB(iword(h, 2), barrel);
    const float xg[3] = {rword(h, 4), rword(h, 5), rword(h, 6)};
    float xl[3] = {0, 0, 0};
    // Cheat hits store global coordinates only, so the local ones are worked out here for each hit
    // from its barrel, ladder and detector.
    SIOTOL(xg, barrel, iword(h, 2), iword(h, 3), xl);
    // Radius and azimuth are derived from x and y. The factor 1e6 turns the energy in word 10 into
    // the keV of the column heading: 0.00008 prints as 80.00.
    const float v[6] = {xg[0], xg[1], xg[2], std::hypot(xg[0], xg[1]),
                        static_cast<float>(twopi(std::atan2(xg[1], xg[0]))), rword(h, 10) * 1e6f};
    line(fortran::format(X(1), I(3, iword(h, 1)), I(8, nint(rword(h, 13))), X(2), I(3, barrel), X(3), I(3, iword(h, 2)),
                         X(2), I(3, iword(h, 3)), X(1), reals(v, 6, 7, 2), X(2), reals(xl, 3, 8, 4), X(2),
                         I(6, nint(rword(h, 14))), I(6, nint(rword(h, 15))), F(8, 4, rword(h, 11)),
                         I(6, nint(rword(h, 12)))));
  }
  line(fortran::format(X(2), "Brl", X(1), "Ldr", X(2), "Det", X(2), "NHITC", X(1), "Ch1", X(4), "Nch", X(8),
                       "Pulse Heights"),
       1, 1);
  for (int h = down(simc_now, 1); live(h); h = LQ(h)) {
    int barrel = 0;
    SILTOB(iword(h, 2), barrel);
    const int nd = zebra::bank::nd(h);
    // Word 17 is read only if the bank reaches it. Heights start at word 19 with a step of two, so
    // a bank of 23 words allows (23 - 17) / 2 = 3 channels, in words 19, 21 and 23.
    const int n = nd > 16 ? std::clamp(nint(rword(h, 17)), 0, std::min(kMaxChannels, (nd - 17) / 2)) : 0;
    std::string ph;
    for (int k = 0; k < std::min(n, 10); ++k) ph += fortran::field(F(8, 4, rword(h, 19 + 2 * k)));
    line(fortran::format(X(1), I(4, barrel), I(4, iword(h, 2)), I(4, iword(h, 3)), I(6, nint(rword(h, 15))),
                         I(6, nint(rword(h, 16))), I(6, n), X(4), ph));
    // Ten heights are already on the hit's own line; 23 channels give further lines of 10 and 3.
    continuation(h, 19, n, 10, 35, 8, 4);
  }
  line(fortran::format(X(2), "Kin", X(2), "Ladr", X(2), "Det", X(6), "XL", X(6), "YL", X(6), "ZL", X(6), "XS", X(6),
                       "YS", X(6), "ZS", X(6), "XE", X(6), "YE", X(6), "ZE", X(4), "Charge", X(3), "NHITC"),
       1, 1);
  // Checked after the heading is out, so a SIMC bank with a single structural link shows an empty
  // third table.
  if (ns(simc_now) < 2) return;
  for (int x = down(simc_now, 2); live(x); x = LQ(x)) {
    float v[9];
    for (int k = 0; k < 9; ++k) v[k] = rword(x, 4 + k);
    line(fortran::format(X(1), I(3, iword(x, 1)), X(3), I(3, iword(x, 2)), X(2), I(3, iword(x, 3)), X(3),
                         reals(v, 9, 8, 4), F(7, 2, rword(x, 13)), I(6, nint(rword(x, 14)))));
  }
}

void SIPRGS() {
  title("Silicon Global Status for event", "==================================");
  const int da = RCLINK.I(lk::kDA);
  if (!live(da) || ns(da) <= 19) return;
  const int sira = down(da, 20);
  if (!live(sira)) return;
  SILINK.I(silk::kSira) = sira;
  line(fortran::format(X(7), "Status (r-phi)", X(1), I(12, iword(sira, 1)), X(4), "Status (z)", X(1),
                       I(12, iword(sira, 2))),
       1);
  // The header record is reached through link 3 of SIRA, and only if the bank has that many links.
  // Without it just the two status words above are printed.
  const int h = nl(sira) >= 3 ? zebra::bank::link(sira, 3) : 0;
  if (!live(h)) return;
  SILINK.I(silk::kSira3) = h;
  // Words beyond the end of the record read as 0. Every later access goes through this function,
  // so a short record, or a DSP count larger than the data, prints zeros instead of reading past
  // the bank.
  auto w = [&](int k) { return k <= zebra::bank::nd(h) ? iword(h, k) : 0; };
  // Each word carries two 16-bit values, the low half in bits 1 to 16 and the high half in bits 17
  // to 32, counted from 1 as JBYT does.
  auto half = [&](int k, int hi) { return JBYT(w(k), hi ? 17 : 1, 16); };
  const int ndsp = JBYT(w(1), 17, 8);
  line(fortran::format(X(7), "Length DSP rec", I(4, JBYT(w(1), 1, 8)), X(5), "Offset", I(4, JBYT(w(1), 9, 8)), X(5),
                       "NDSPs", I(4, ndsp)),
       1);
  // Eight control words are packed in pairs into words 2 to 5: number 3 is the low half of word 3,
  // number 8 the high half of word 5.
  for (int i = 1; i <= 8; ++i)
    line(fortran::format(X(7), "Master Sequencer Control Word", I(4, i), " : ", I(10, half(2 + (i - 1) / 2, (i - 1) % 2))));
  line(fortran::format(X(7), "MSEQ Capture", I(6, half(6, 0)), X(2), "MSEQ Setup", I(6, half(6, 1)), X(2), "DSP prog",
                       I(6, half(7, 0)), X(2), "MSEQ Read", I(6, half(7, 1)), "Ntrig Ped", I(6, half(8, 0))),
       1);
  // Each DSP's record follows the first at the record length given in word 1.
  const int len = std::max(1, JBYT(w(1), 1, 8));
  line(fortran::format(X(9), "DSP", X(5), "Chns", X(6), "Lads", X(6), "ID", X(6), "La 1", X(4), "La 2", X(4), "Stat",
                       X(6), "Flgs"),
       1);
  for (int i = 1; i <= ndsp; ++i) {
    const int o = (i - 1) * len;
    line(fortran::format(X(2), I(9, i), I(9, JBYT(w(9 + o), 1, 16)), I(9, JBYT(w(9 + o), 17, 8)),
                         I(9, JBYT(w(9 + o), 24, 8)), I(9, JBYT(w(10 + o), 1, 8)), I(9, JBYT(w(10 + o), 9, 8)),
                         I(9, w(11 + o)), I(9, w(12 + o))));
  }
  // Second pass over the same DSP records, now for words 13 to 16 of each, whose low and high
  // halves fill the eight columns in order.
  line(fortran::format(X(9), "DSP", X(5), "TCut", X(6), "ADC", X(6), "W2", X(6), "W13", X(4), "Dynr", X(4), "Dynt", X(6),
                       "MxNoi", X(6), "Range"),
       1);
  for (int i = 1; i <= ndsp; ++i) {
    const int o = (i - 1) * len;
    std::string s = fortran::format(X(2), I(9, i));
    for (int k = 13; k <= 16; ++k) s += fortran::format(I(9, half(k + o, 0)), I(9, half(k + o, 1)));
    line(s);
  }
}

// Values 1 and 2 of the print card give the first and last event to print, both included. Values 3
// to 20 hold option keys, and the sections appear in the order in which the card lists them; words
// matching no key are passed over.
void SIPRNT() {
  const int n = irevnt();
  if (n < SIFFRD.I(sif::value(sif::kPrint, 1)) || n > SIFFRD.I(sif::value(sif::kPrint, 2))) return;
  REPORT("SIPRNT", 1, Severity::info, "Print of silicon banks");
  for (int k = 3; k <= 20; ++k) {
    const int w = SIFFRD.I(sif::value(sif::kPrint, k));
    if (option(w, "DIGI")) REPORT("SIPRNT", k, Severity::info, "Option not available " + fortran::hollerith_text(w));
    if (option(w, "GEOM")) SIPGEO();
    if (option(w, "CHEA")) SIPCHE();
    if (option(w, "RAWD")) SIPRAW();
    if (option(w, "CLUS")) SIPCLU();
    if (option(w, "HITS")) SIPHIT();
    if (option(w, "SIGS")) SIPRGS();
    if (option(w, "SISC")) SIPRSC();
  }
}

void SIDUMP() {
  const int n = irevnt();
  if (n < SIFFRD.I(sif::value(sif::kDump, 1)) || n > SIFFRD.I(sif::value(sif::kDump, 2))) return;
  REPORT("SIDUMP", 1, Severity::info, "Dump of silicon banks");
  const std::string summary = "Summary of the" + std::string(39, ' ');
  // Shared by all dump options: a missing bank is skipped silently, otherwise its address is kept
  // in the given SILINK word and both ZEBRA routines work from there. The division has to be the
  // one the bank lives in, which is ixcons for geometry and ixevent for event data.
  auto dump = [&](int32_t& keep, int l, const char* survey, const char* show, int div) {
    if (!live(l)) return;
    keep = l;
    DZSURV(summary + survey, div, keep);
    DZSHOW(show, div, keep, "DLV", 0, 0, 0, 0);
  };
  for (int k = 3; k <= 20; ++k) {
    const int w = SIFFRD.I(sif::value(sif::kDump, k));
    if (option(w, "GEOM")) dump(SILINK.I(silk::kSict), si::detail::sict(), "Silicon Geometry data structure",
                                "Silicon Geometry", ixcons());
    // Follows the same path to SIMC as SIPCHE, but a missing bank along the way becomes 0, which
    // dump ignores, so the loop goes on to the next option.
    if (option(w, "CHEA")) {
      const int mc = live(RCLINK.I(lk::kEX)) ? down(RCLINK.I(lk::kEX), 2) : 0;
      const int chea = live(mc) && ns(mc) >= 4 ? down(mc, 4) : 0;
      const int simc = live(chea) && ns(chea) >= 20 ? down(chea, 20) : 0;
      dump(SILINK.I(silk::kSimc), simc, "Silicon Cheat hits", "Silicon Cheat hits", ixevent());
    }
    if (option(w, "HITS")) {
      const int si = event_si();
      dump(SILINK.I(silk::kSihi), si ? down(si, 1) : 0, "Silicon smeared hits", "Silicon Smeared hits", ixevent());
    }
    if (option(w, "CLUS")) REPORT("SIDUMP", k, Severity::info, "Option not available " + fortran::hollerith_text(w));
    if (option(w, "DIGI") || option(w, "RAWD")) {
      const int da = RCLINK.I(lk::kDA);
      const int sira = live(da) && ns(da) >= 20 ? down(da, 20) : 0;
      dump(SILINK.I(silk::kSira), sira, "Silicon Raw data structure", "Silicon Raw data structure", ixevent());
    }
  }
}

// Only iopt 1 dumps the bank; with other values the call just reports whether SICT is present.
void SIDUMC(int iopt) {
  REPORT("SIDUMC", 1, Severity::info, "Dumping SICT bank structure");
  if (!si::detail::sict()) return REPORT("SIDUMC", 2, Severity::error, "No SICT bank present");
  if (iopt == 1) DZSHOW("SI Calibration Structure", ixstor(), SILINK.I(silk::kSict), "V", 0, 0, 0, 0);
}

// Clearing the flag lets the next SIPGEO call print the geometry again.
void si::detail::forget_geometry_printout() { geometry_printed = false; }
