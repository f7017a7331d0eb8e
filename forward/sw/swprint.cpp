// The luminometer's status line, end-of-job statistics and CPU-time table.
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swutil.hpp"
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

// Entry b - 1 goes with bit b of the detector bit word; SWPSTA walks bits 1 to 6, so the order of
// the texts is the order of the bits. Each text has to fit the 40-character field it is padded to.
const char* const kStatusText[6] = {"No raw data banks available",      "Error unpacking the data",
                                    "Several half layers not read out", "Many half layers not read out",
                                    "Low voltage not turned on",        "Event has bad pedestal"};
const char* const kTriggerText[4] = {"No raw data banks available", "Thresholds bad", "Pedestals bad",
                                     "Trigger status bit not set"};
// These are the end-of-job wordings of the same six detector bits. status_section takes entry b -
// 1 for bit b, so a bit added here also needs its counter in SWSTTC and a larger nbits at the
// call.
const char* const kStatText[6] = {"no raw data banks",
                                  "error occurred while processing the data",
                                  "some half-layers not read out or powered",
                                  "many half-layers not read out or powered",
                                  "bad low voltage status",
                                  "bad event pedestal"};
const char* const kTriggerStatText[4] = {"no raw data banks", "bad trigger thresholds", "bad trigger pedestal",
                                         "PB bit not set"};
// Indexed by error code less one. Codes 13 to 30 are counted too but have no text; SWPSTT prints
// those by number, so a new text here must go with a raised limit of 12 there.
const char* const kErrorText[12] = {"raw data bank is missing",
                                    "banks from both ends are missing",
                                    "FO bank is missing",
                                    "bad offset to sum data",
                                    "bad offset to trigger data",
                                    "trigger offset before sum offset",
                                    "sum offset is too large for the bank",
                                    "trigger offset is too large for the bank",
                                    "data is corrupt",
                                    "too many pads in a cluster",
                                    "too many clusters found",
                                    "event was discarded by SWUSER"};
// First index is the cluster kind less one, in the same order as kKindCode from its second entry
// on; the second index picks singular (0) or plural (1).
const char* const kKind[4][2] = {{"electromagnetic shower", "electromagnetic showers"},
                                 {"track", "tracks"},
                                 {"hadronic shower", "hadronic showers"},
                                 {"unidentified blob", "unidentified blobs"}};
const char* const kMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Bits count from 0 here, so for w = 2 bit 1 is set. The callers start at b = 1 and thus never
// look at the lowest bit.
bool bit(int32_t w, int b) { return (w >> b & 1) != 0; }
// The texts of CHARACTER*n tables go to their An fields blank-padded to n
// (fortran::fixed), so that they stand at the left of the field.
int st(int w) { return SWSTTI.I(w); }
void line(const std::string& s) { SWTEXT(s, "V"); }
void blank() { SWTEXT(" ", "N"); }

std::string month(int m) { return m >= 1 && m <= 12 ? kMonth[m - 1] : "???"; }

// Day, month name and two-digit year of a date YYMMDD or YYYYMMDD.
std::string date(int d) {
  // The remainders make both forms of the date come out alike: 950314 and 19950314 each give day
  // 14, month 3 and year 95, printed as "14-Mar-95".
  return fortran::format(I(2, d % 100), "-", A(3, month(d / 100 % 100)), "-", I(2, d / 10000 % 100));
}

// "First" or "Last ": run, event, data date and time, processing date and time.
void run_line(const char* label, int run, int event, int ddate, int dtime, int pdate, int ptime) {
  // Times are packed as HHMMSS and taken apart by division: 93005 gives 9, 30 and 5, printed "
  // 9:30:05", with minutes and seconds zero-filled by I(2, 2, ...). The processing time is packed
  // in the same way, but its seconds are left out of the line.
  line(fortran::format(X(3), A(5, label), I(7, run), I(8, event), X(2), date(ddate), X(1), I(2, dtime / 10000), ":",
                       I(2, 2, dtime / 100 % 100), ":", I(2, 2, dtime % 100), X(2), date(pdate), X(1),
                       I(2, ptime / 10000), ":", I(2, 2, ptime / 100 % 100)));
}

// The frame of the end-of-job prints, with its title and a blank line.
void frame(const std::string& title) {
  // A caller has to end its print with SWTEXT("sw", "F") after the last line, as SWPSTT and SWPTIM
  // both do, also when there was nothing to list.
  SWTXOP("C", " ", 0);
  blank();
  SWTXOP("B", "sw", 2);
  SWTXOP("E", "sw", 2);
  SWTXOP("W", " ", 72);
  SWTEXT(title, "T");
  blank();
}

// One or many: the singular line for 1, the counted one otherwise.
void counted(int n, int one_indent, const std::string& one, const std::string& many) {
  // The two forms keep the units digit in one column. With one_indent = 8 the singular "1" stands
  // in column 9, and the counted form has one blank and an eight-wide number that also ends in
  // column 9. one_indent must therefore be at least 7. Zero takes the counted form.
  if (n == 1) line(fortran::format(X(one_indent), one));
  else line(fortran::format(X(one_indent - 7), I(8, n), many));
}

// The status and bit sections of the detector or the trigger.
void status_section(const char* head, int first, int nbits, const char* const* texts) {
  // counts of status 0-3 at words first..first+3, of the bits after them
  if (SWSTTC.I(first) + SWSTTC.I(first + 1) + SWSTTC.I(first + 2) == 0) return;
  // Only statuses 0 to 2 decide whether the section appears, so a job in which each event had
  // status 3 prints nothing here. For the detector (first = 1) the statuses are words 1 to 4 and
  // bits 1 to 6 are words 5 to 10; for the trigger (first = 11) they are words 11 to 14 and 15 to
  // 18.
  line(head);
  for (int s = 3; s >= 0; --s)
    if (SWSTTC.I(first + s) > 0) line(fortran::format(X(5), I(8, SWSTTC.I(first + s)), " events with status ", I(1, s)));
  bool any = false;
  for (int b = 1; b <= nbits; ++b) any = any || SWSTTC.I(first + 3 + b) > 0;
  if (!any) return;
  for (int b = 1; b <= nbits; ++b)
    if (SWSTTC.I(first + 3 + b) > 0) line(fortran::format(X(9), I(8, SWSTTC.I(first + 3 + b)), " : ", A(40, fortran::fixed(texts[b - 1], 40))));
  blank();
}

}  // namespace

namespace {

// Keeps a value inside the width of its print field, since a Fortran-style field that is too
// narrow shows asterisks instead of the number. a must not exceed b, as std::clamp requires.
float lim(float x, float a, float b) { return std::clamp(x, a, b); }

// A cluster record with the values the table shows.
struct Shown {
  // The record holds these whole numbers as reals; shown() rounds them to the nearest integer
  // rather than cutting them off.
  int end, pads, mips, tower, row, kind, offset, layers, bunchlet;
  float r, dr, theta, dtheta, thlayer, phi, dphi, phlayer, quality, e, de;
  float con5, ass5, con15, ass15, maxlayer, width, beginning, preshower;
  float intercept, thint, depth, start, rise, eratio, peven, podd, seven, sodd;
  // One entry per layer in this and the three energy arrays. Entries of zero or less stay as they
  // are or become zero, and layer_line turns them into a dash.
  int rows[19];
  float elayer[19], e15[19], e21[19];
  // Letter of the blob at the cluster's maximum tower and row, or '-' when there is none or the
  // position is out of range.
  char blob;
};

// Reads as far as word 120, so the caller's array needs at least that many words. Index and word
// number differ by one: w[108] is word 109, the layer offset.
Shown shown(const float* w) {  // w[k - 1] = record word k
  using fortran::nint;
  const float twopi = 2.0f * fortran::pi<float>;
  Shown c{};
  c.end = nint(w[0]);
  c.quality = w[1];
  // 99.99 is the largest value with two decimals that fits the five columns of the table; the
  // detailed print shows it as 99.990 in six.
  c.r = lim(w[2], 0, 99.99f), c.dr = lim(w[3], 0, 99.99f);
  c.theta = lim(w[4], 0, 0.999f), c.dtheta = lim(w[5], 0, 0.999f), c.thlayer = lim(w[6], 0, 99.9f);
  c.phi = lim(w[7], 0, twopi), c.dphi = lim(w[8], 0, twopi), c.phlayer = w[9];
  c.e = lim(w[10], 0, 99.99f), c.de = lim(w[11], 0, 99.99f);
  c.pads = nint(w[12]);
  c.mips = std::clamp(nint(w[13]), 0, 9999);
  c.con5 = lim(w[14], 0, 99.9f), c.ass5 = lim(w[15], 0, 99.9f);
  c.con15 = lim(w[16], 0, 99.9f), c.ass15 = lim(w[17], 0, 99.9f);
  c.maxlayer = lim(w[18], 0, 99.99f);
  c.tower = std::clamp(nint(w[19]), 0, 99), c.row = std::clamp(nint(w[20]), 0, 99);
  c.width = w[21];
  c.beginning = lim(w[22], 0, 99.99f);
  c.preshower = w[23];
  c.kind = nint(w[24]);
  // An unknown kind becomes 0, the blank entry, because kKindCode and kKindName are indexed with
  // this value unchecked and hold only entries 0 to 4.
  if (c.kind < 0 || c.kind > 4) c.kind = 0;
  // The limits are lopsided because the minus sign takes a column: -999.9 and 9999.9 are both six
  // characters, as are -9.999 and 99.999 on the next line.
  c.intercept = lim(w[26], -999.9f, 9999.9f);
  c.thint = lim(w[27], -9.999f, 99.999f);
  c.depth = lim(w[28], 0, 99.9f), c.start = lim(w[29], 0, 99.9f);
  c.rise = lim(w[30], 0, 9.9f), c.eratio = lim(w[31], 0, 9.9f);
  // Four runs of 19 words follow one another: words 33 to 51 the rows, 52 to 70 the layer
  // energies, 71 to 89 the 15-pad and 90 to 108 the 21-pad energies. The energies get only an
  // upper limit, as values not above zero are printed as a dash.
  for (int j = 0; j < 19; ++j) {
    c.rows[j] = w[32 + j] > 0 ? nint(w[32 + j]) : 0;
    c.elayer[j] = std::min(w[51 + j], 99.9f);
    c.e15[j] = std::min(w[70 + j], 99.9f);
    c.e21[j] = std::min(w[89 + j], 99.9f);
  }
  c.offset = std::clamp(nint(w[108]), -9, 9);
  c.layers = nint(w[109]);
  c.peven = lim(w[110], 0, 99.9f), c.podd = lim(w[111], 0, 99.9f);
  c.seven = lim(w[112], 0, 99.9f), c.sodd = lim(w[113], 0, 99.9f);
  c.bunchlet = std::clamp(nint(w[119]), 0, 9);
  c.blob = '-';
  // The limits set above go up to 99 for the field width only, so tower and row are tested again
  // against 1 to 32, and the end against 1 and 2, before they form an index into the blob map.
  if (c.tower > 0 && c.row > 0 && c.tower <= 32 && c.row <= 32 && (c.end == 1 || c.end == 2)) {
    const int b = SWBLB.I(swb::map(c.row, c.tower, c.end));
    // Blob numbers become ASCII characters from 64 on: 1 gives 'A', 26 'Z', 27 '['. The last one
    // accepted, 62, gives '~'; 63 would be the unprintable delete character.
    if (b > 0 && b < 63) c.blob = static_cast<char>(64 + b);
  }
  return c;
}

const char* const kKindCode[5] = {"  ", "EM", "TR", "HA", "BL"};
const char* const kKindName[5] = {"", "an EM shower", "a track", "a hadronic shower", "a blob of energy"};

// A line of 19 per-layer fields after its label: "    -" for nothing there.
template <class V>
void layer_line(const char* label, const V& values, bool integer) {
  std::string l = label;
  for (int j = 0; j < 19; ++j) {
    // Written as "not greater than zero" so that a NaN also becomes a dash. The casts let both
    // format branches compile for the integer rows and the real energies alike; 12.34 comes out as
    // " 12.3".
    std::string f = !(values[j] > 0) ? std::string("    -")
                    : integer        ? fortran::format(I(5, static_cast<int>(values[j])))
                                     : fortran::format(F(5, 1, static_cast<double>(values[j])));
    std::string joined;
    SWTXCN(l, f, joined);
    l = joined;
  }
  print_line(l);
}

// Prints one cluster as a block of text. The first four lines are kept as strings until it is
// known whether the fit columns have to be added at their right, and only then are they printed.
void detailed(int i, const Shown& c) {
  print_line("");
  std::string t = fortran::format("Cluster", I(3, i));
  if (c.kind >= 1) t += std::string(" is ") + kKindName[c.kind];
  t += c.end == 1 ? " on the right end" : " on the left end";
  SWTEXT(t, " ");
  SWTEXT(" ", " ");
  // One positive value among depth, start and rise is enough for the fit columns to appear; the
  // energy ratio is shown with them but does not count in the test.
  const bool fit = c.depth > 0 || c.start > 0 || c.rise > 0;
  std::string l1 = fortran::format(X(2), "Energy", X(6), ":  ", F(6, 3, c.e), " +-  ", F(6, 3, c.de), " GeV", X(6),
                                   "E in MIPs", X(6), ": ", I(4, c.mips), X(12), "Max layer : ", F(4, 1, c.maxlayer));
  // Angles are held in radians and shown in milliradians, so a theta of 0.030 prints as 30.000.
  // The internal slope below is treated the same way.
  std::string l2 = fortran::format(X(2), "Theta", X(7), ":  ", F(6, 3, 1000 * c.theta), " +-  ",
                                   F(6, 3, 1000 * c.dtheta), " mrad", X(5), "Layer of fit   :", F(6, 1, c.thlayer),
                                   X(11), "Max row   : ", I(2, c.row));
  std::string l3 = fortran::format(X(2), "Phi", X(9), ":  ", F(6, 3, c.phi), " +-  ", F(6, 3, c.dphi), " rad", X(6),
                                   "Layer of fit   :", F(6, 1, c.phlayer), X(11), "Max tower : ", I(2, c.tower));
  std::string l4 = fortran::format(X(2), "Preshower E :  ", F(6, 3, c.preshower), X(12), "GeV", X(6),
                                   "Quality value  : ", F(6, 2, c.quality), X(10), "Beginning : ", F(4, 1, c.beginning));
  if (fit) {
    l1 += fortran::format(X(9), "Fit depth", X(7), ": ", F(4, 1, c.depth));
    l2 += fortran::format(X(11), "Fit start", X(7), ":", F(5, 1, c.start));
    l3 += fortran::format(X(11), "Fit rise factor : ", F(5, 2, c.rise));
    l4 += fortran::format(X(9), "Fit E ratio     : ", F(5, 2, c.eratio));
  }
  for (const std::string* l : {&l1, &l2, &l3, &l4}) print_line(*l);
  std::string r = fortran::format(X(2), "Radius      :  ", F(6, 3, c.r), " +-  ", F(6, 3, c.dr), " cm ", X(6),
                                  "Number of pads :", I(5, c.pads), X(12), "Width     : ", F(5, 2, c.width), " cm");
  if (SWFLAG.I(swf::kTagger) != 0) r += fortran::format(X(5), "Bunchlet", X(8), ":  ", I(1, c.bunchlet));
  print_line(r);
  std::string f = fortran::format(X(2), "Layers fit  :  ", I(2, c.layers), X(25), "Internal slope :",
                                  F(6, 1, 1000 * c.thint), " mrad", X(6), "Intercept :", F(5, 1, c.intercept), " cm");
  if (c.offset != 0) f += fortran::format(X(6), "Layer offset    : ", I(2, c.offset));
  print_line(f);
  if (c.peven > 0 || c.seven > 0)
    print_line(fortran::format(X(2), "Peak even   :", F(6, 1, c.peven), " GeV", X(19), "Peak odd       :",
                               F(6, 1, c.podd), " GeV", X(7), "Sum even  :", F(5, 1, c.seven), " GeV", X(5),
                               "Sum odd         :", F(5, 1, c.sodd), " GeV"));
  if (c.ass5 > 0 || c.con5 > 0 || c.ass15 > 0)
    print_line(fortran::format("  Assigned / Contentious, 5-tower / 15-pad E :", X(1), F(7, 3, c.ass5), X(1),
                               F(7, 3, c.con5), X(1), F(7, 3, c.ass15), X(1), F(7, 3, c.con15), " GeV"));
  layer_line("  Shower max rows  :", c.rows, true);
  layer_line("  Energy per layer :", c.elayer, false);
  layer_line("  15-pad energies  :", c.e15, false);
  layer_line("  21-pad energies  :", c.e21, false);
}

}  // namespace

// Checks the banks from the top down, FO, SW, then SWGC, and gives each gap its own error number.
// Below level 2 each cluster gets one table row; from level 2 on detailed() writes a block for it.
void SWPGC2(int level) {
  if (sw::fo() <= 0) return REPORT("SWPGC2", 1, Severity::error, "FO bank non-existent");
  const int sw = sw::sw_bank();
  if (sw <= 0) return REPORT("SWPGC2", 2, Severity::error, "SW bank non-existent");
  // The address is also left in SWLDAT, and it is stored before the test, so a missing bank leaves
  // its non-positive value there too.
  const int gc = SWLDAT.I(swl::kSwgc) = zebra::bank::down(sw, 1);
  if (gc <= 0) return REPORT("SWPGC2", 3, Severity::error, "SWGC bank non-existent");
  int n = 0;
  SWGNGC(n);
  const int run = CRO.I(cro::kRun), event = CRO.I(cro::kEvent);
  if (n == 1) print_line(fortran::format(" SW found 1 cluster in run", I(5, run), " event", I(7, event)), 1, 0);
  else print_line(fortran::format(" SW found", I(4, n), " clusters in run", I(5, run), " event", I(7, event)), 1, 0);
  if (n < 1) return;
  if (level < 2) {
    print_line(std::string(" End   R   Theta   Phi    E   ") + "MIPs  Beg   Max  Tow Row  Wid    Pre   ID  " +
                   "ThInt XYBeam   NPad  Blob Bun",
               1, 0);
    print_line(std::string(" --- ----- -----  ----- ----- ") + "---- ----- ----- --- --- -----  -----  --  " +
               "----- ------  -----  ---- ---");
  } else {
    SWTXOP("C", " ", 0);
    SWTXOP("W", " ", 132);
  }
  // shown() reads 120 words of this; the record is fetched anew for each cluster.
  float rec[140];
  // At most 99 clusters are listed, while the heading gives the full number: with 120 found it
  // says 120 and 99 entries follow. Clusters are numbered from 1.
  for (int i = 1; i <= std::min(n, 99); ++i) {
    SWGTGC(i, rec);
    const Shown c = shown(rec);
    if (level >= 2) {
      detailed(i, c);
      continue;
    }
    // The field widths here and the limits in shown() belong together; a narrower field needs a
    // tighter limit there.
    print_line(fortran::format(I(3, c.end), X(2), F(5, 2, c.r), X(1), F(5, 3, c.theta), X(1), F(6, 3, c.phi), X(1),
                               F(5, 2, c.e), I(5, c.mips), F(6, 1, c.beginning), F(6, 1, c.maxlayer), I(4, c.tower),
                               I(4, c.row), X(1), F(5, 2, c.width), X(1), F(6, 3, c.preshower), X(2),
                               A(2, kKindCode[c.kind]), F(7, 3, c.thint), F(7, 1, c.intercept), I(7, c.pads), X(4),
                               A(1, std::string(1, c.blob)), I(4, c.bunchlet)));
  }
  print_line("");
}

// Status 3 is printed without reasons. A lower status gets one line for each bit set, so two bits
// give two lines with the same status; with none of the tested bits set no line appears.
void SWPSTA() {
  int istat = 0, itstat = 0, ibits = 0, itbits = 0;
  SWSTAS(istat, itstat, ibits, itbits);
  if (istat == 3) {
    print_line(" Detector status = 3");
  } else {
    // For example, ibits = 20 has bits 2 and 4 set and prints "Error unpacking the data" and "Many
    // half layers not read out".
    for (int b = 1; b <= 6; ++b)
      if (bit(ibits, b))
        print_line(fortran::format(" Detector status =", I(2, istat), ": ", A(40, fortran::fixed(kStatusText[b - 1], 40))));
  }
  if (itstat == 3) {
    print_line(" Trigger status  = 3");
  } else {
    for (int b = 1; b <= 4; ++b)
      if (bit(itbits, b))
        print_line(fortran::format(" Trigger status  =", I(2, itstat), ": ", A(40, fortran::fixed(kTriggerText[b - 1], 40))));
  }
}

// Takes its counters from two places: SWSTTI through st() for events, clusters, errors and banks,
// and SWSTTC through status_section for the statuses and their bits.
void SWPSTT() {
  frame("SW Statistics");
  line("Events:");
  line(fortran::format(X(12), "Run   Event", X(7), "Collected", X(9), "Processed"));
  // Words 9 to 12 are run and event of the first and last event, 5 to 8 their data dates and
  // times, and 1 to 4 the processing dates and times.
  run_line("First", st(9), st(10), st(5), st(6), st(1), st(2));
  run_line("Last ", st(11), st(12), st(7), st(8), st(3), st(4));
  blank();
  counted(st(43), 8, "1 event read", " events read");
  counted(st(44), 8, "1 event successfully processed", " events successfully processed");
  blank();
  counted(st(45), 12, "1 cluster found", " clusters found");
  for (int k = 1; k <= 4; ++k) {
    // Words 46 to 49 count the four kinds in the order of kKind. A count of 1 selects the singular
    // text, and kinds not found are left out.
    const int n = st(45 + k);
    if (n > 0) line(fortran::format(X(9), I(8, n), " : ", A(23, fortran::fixed(kKind[k - 1][n == 1 ? 0 : 1], 23))));
  }
  blank();
  if (st(50) > 0) {
    counted(st(50), 12, "1 trigger cluster found", " trigger clusters found");
    blank();
  }
  int rejected = 0;
  // Words 51 to 80 count the events by error code 1 to 30; the sum decides whether the section
  // appears and is printed at its head.
  for (int e = 1; e <= 30; ++e) rejected += st(50 + e);
  if (rejected > 0) {
    line("Error statistics:");
    counted(rejected, 12, "1 event rejected:", " events rejected:");
    for (int e = 1; e <= 30; ++e) {
      const int n = st(50 + e);
      if (n <= 0) continue;
      if (e <= 12) line(fortran::format(X(9), I(8, n), " : ", A(40, fortran::fixed(kErrorText[e - 1], 40))));
      else line(fortran::format(X(7), I(8, n), " : with error code", I(3, e)));
    }
    blank();
  }
  status_section("Detector status:", 1, 6, kStatText);
  status_section("Trigger status:", 11, 4, kTriggerStatText);
  line("Zebra banks:");
  line(fortran::format(X(17), "SWRR   SWRL   SWCR   SWCL   SWRX   SWSR   SWSL"));
  const char* const labels[3] = {"read:", "processed:", "written:"};
  for (int r = 0; r < 3; ++r) {
    std::string s = fortran::format(X(3), A(10, labels[r])) + " ";
    // Words 81 to 101 form a table of three rows by seven banks. The "processed:" row has r = 1
    // and begins at word 88; the last word, 101, is the SWSL banks written.
    for (int i = 0; i < 7; ++i) s += fortran::format(I(7, st(81 + 7 * r + i)));
    line(s);
  }
  blank();
  // Depends on the last event's processing and data times added as plain integers, so it holds for
  // one remainder in twelve: 93005 + 120008 = 213013 leaves 1 and prints the farewell.
  if ((st(4) + st(8)) % 12 == 1) {
    int vers = 0, level = 0;
    SWVERS(vers, level);
    SWTEXT(fortran::format("We hope you have enjoyed using SW", I(3, vers), "/", I(2, 2, level), ","), " ");
    SWTEXT("and wish you well wherever your analysis", " ");
    SWTEXT("takes you. We appreciate your business and", " ");
    SWTEXT("hope that you will TAVO with us again soon.", " ");
    blank();
  }
  SWTEXT("sw", "F");
}

void SWPTIM() {
  frame("SW Timing Statistics");
  // The number of events read is the divisor for the averages below; with none read, just the
  // frame is printed.
  const int n = st(43);
  if (n > 0) {
    line("Monitoring of CPU time:");
    for (int slot = 1; slot <= 10; ++slot) {
      // Leaving out slots without time also keeps the percentage below from dividing by zero.
      const float total = swttot(slot);
      if (total <= 0.0f) continue;
      // Seconds for the whole job become milliseconds per event: a total of 12.5 over 500 events
      // prints as 25 ms.
      line(fortran::format(X(9), A(25, fortran::fixed(SWCTIM_CHTOT[slot - 1], 25)), "   :", I(6, fortran::nint(1000.0 * total / n)), " ms"));
      bool first = true;
      for (int stage = 1; stage <= 20; ++stage) {
        const float t = swtime(stage, slot);
        // Stages below a thousandth of the slot's total are left out; for a total of 20 s that is
        // anything under 0.02 s.
        if (t < 0.001f * total) continue;
        // Gives the stage's mean time and its share of the slot, so 5 s out of 20 s shows 25.0.
        // Only the first stage printed carries the percent sign; the later ones have a blank in
        // its place to keep the brackets in line.
        line(fortran::format(X(12), A(25, fortran::fixed(SWCTIM_CHTIME[stage - 1][slot - 1], 25)), ":", I(6, fortran::nint(1000.0 * t / n)),
                             "    (", F(5, 1, 100.0 * t / total), first ? "%)" : " )"));
        first = false;
      }
      blank();
    }
  }
  SWTEXT("sw", "F");
}

// Turns a bank or table name into a call of its print routine and hands on only the arguments that
// routine takes.
void SWPBNK(const std::string& name, int iend, int itower, int level) {
  // Names are compared as six characters, blank-padded or cut, and in the case given. The names in
  // the lists are padded in the same way, so the match is exact and a longer name such as "SWGCXY"
  // does not pass for "SWGC".
  const std::string n = (name + std::string(6, ' ')).substr(0, 6);
  auto is = [&n](std::initializer_list<const char*> names) {
    for (const char* c : names)
      if (n == (std::string(c) + std::string(6, ' ')).substr(0, 6)) return true;
    return false;
  };
  if (is({"SWCT", ""})) return SWPCT();
  // For the gains itower carries a layer number counted from 0, while SWPGA counts from 1. Layer 0
  // is thus passed as 1, and -1 becomes 0, which SWPGA takes as all layers.
  if (is({"SWGA"})) return SWPGA(iend, itower + 1);
  if (is({"SWGC"})) return SWPGC2(level);
  if (is({"SWTC"})) return SWPTC();
  if (is({"SWGD"})) return SWPGD();
  if (is({"SWGE"})) return SWPGE();
  if (is({"SWOB", "DEAD"})) return SWPOB();
  if (is({"SWOT"})) return SWPOT();
  if (is({"SWRA", "RAW"})) return SWPRA2(level);
  if (is({"SWQG", "QGSL", "DST"})) return SWPDST(level);
  if (is({"SWSV"})) return SWPSV();
  if (is({"SWXK"})) return SWPXK(iend, itower);
  if (is({"PADS"})) return SWPPAD(iend, itower);
  if (is({"PCOR"})) return SWPPCO(iend, itower);
  if (is({"RSUM"})) return SWPRSM();
  if (is({"NPAD"})) return SWPNPD();
  if (is({"LSUM"})) return SWPLSM();
  if (is({"TSUM"})) return SWPTSM();
  if (is({"TLSUM"})) return SWPTLS(iend);
  if (is({"TRSUM"})) return SWPTRS(iend);
  if (is({"TRIG"})) return SWPTRG(level);
  if (is({"ETOT"})) return SWPETT();
  if (is({"SUMS"})) return SWPSUM(iend, itower + 1);
  if (is({"POSN", "PRES"})) return SWPPSN();
  if (is({"TEMP"})) return SWPTMP();
  if (is({"BLOB"})) return SWPBLB(level);
  if (is({"SURV"})) return SWPSRV(iend, itower);
  if (is({"SLUSH"})) return SWPSLU(level);
  if (is({"BUNCH"})) return SWPBUN();
  print_line(" No printout routine exists for " + n);
}
