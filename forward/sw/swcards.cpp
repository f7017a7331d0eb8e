// The luminometer's data cards with their defaults, and the framed table of
// the run parameters.
#include <algorithm>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "forward/sw/sw.hpp"
#include "framework/framework.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::L;
using fortran::X;

// iv and rv look at the same SWCARD words, once as integer and once as real. A word must be read
// with the accessor it was set with, or its bits are taken for the wrong type.
int& iv(int w) { return SWCARD.I(w); }
float& rv(int w) { return SWCARD.R(w); }

// Fills consecutive words starting at the given one, so the length of the list decides how far it
// reaches. One value too many would run into the next card's words.
void ints(int first, std::initializer_list<int> v) {
  for (int x : v) iv(first++) = x;
}
void reals(int first, std::initializer_list<float> v) {
  for (float x : v) rv(first++) = x;
}

// Keeps a text index inside its table when a card holds an odd value. With n = 2, a card value of
// 7 picks text 2 and -1 picks text 0.
int clamp_to(int v, int n) { return std::clamp(v, 0, n); }
// The position-method texts: 2 -> 1, 3 -> 2, below 2 -> 0, above 3 -> 2.
int position_index(int v) { return v < 2 ? 0 : (v == 2 ? 1 : 2); }

constexpr const char* kFilter[3] = {"Filter crosstalk code will not be run", "Crosstalk correction if not already done",
                                    "Crosstalk correction always done while unpacking"};
constexpr const char* kXtkm[3] = {"No crosstalk correction will be applied", "Coarse crosstalk corrections if needed",
                                  "Apply fine crosstalk corrections"};
constexpr const char* kGainm[2] = {"No gain correction will be applied", "Gain corrections will be applied"};
constexpr const char* kBlobm[3] = {"No blob finding will be done", "Blob finding will be done",
                                   "Leftover blobs will be added to the cluster bank"};
// Indexed by the method number from 0 to 5, the same number that method_parameters switches on, so
// the two must stay in step.
constexpr const char* kClusm[6] = {"No clusters (or tracks) will be found", "Maximum pad clustering",
                                   "Correlated layer/tower clustering", "Clustering based on 3-D contiguity",
                                   "Clustering based jet finding", "Peak finding"};
constexpr const char* kEcorm[4] = {"No energy correction", "Energy correction by interpolation",
                                   "Energy correction by fast fit", "No longer exists-- don't use!"};
// Indexed through position_index and not by the card value: the default 3 shows the last text, and
// 2 shows the middle one.
constexpr const char* kTposm[3] = {"Theta from quadratic interpolation", "Theta from linearized formula A",
                                   "Theta from linearized formula B"};
constexpr const char* kPposm[3] = {"Phi position from energy weighting", "Phi position from linearized formula",
                                   "Phi position from phi smoothing formula"};
constexpr const char* kTrakm[4] = {"No tracking will be performed", "Tracking with track-following",
                                   "Tracking by joining track segments", "Combination (segment-following) track finder"};
constexpr const char* kUseraw[2] = {"Use corrected raw banks (SWCR/L) if available",
                                    "Use uncorrected raw banks (SWRR/L) if available"};
constexpr const char* kBdst[2] = {"The hidden DST bank (QGSL) will not be created",
                                  "The hidden DST bank (QGSL) will be created"};
constexpr const char* kUser[2] = {"SWUSER will not be called", "SWUSER will be called after each stage"};

// The change log of this version, six lines of which the last two are blank.
constexpr const char* kChanges[6] = {"Changes since the last version:", "Energy scale for shower finder 5 dependent on pd:",
                                     "CLPAR5(4) = 1304.5 counts/GeV 1995 and after,",
                                     "CLPAR5(4) = 1282.5 counts/GeV before 1995.", "", ""};

void verbatim(const std::string& s) { SWTEXT(s, "V"); }
// A value text as its 50-character variable holds it.
std::string text50(const char* t) { return (std::string(t) + std::string(50, ' ')).substr(0, 50); }
// Prints the card value as it stands, while the caller has already limited the text index. An
// out-of-range card therefore shows its own number beside the nearest text.
void selector(const char* label, int value, const char* text) {
  verbatim(fortran::format(A(6, label), I(4, value), X(3), A(50, text50(text))));
}
// Any nonzero word counts as true, both for the printed letter and for the choice between the two
// texts.
void logical(const char* label, int value, const char* const texts[2]) {
  verbatim(fortran::format(A(6, label), L(4, value != 0), X(3), A(50, text50(texts[value != 0 ? 1 : 0]))));
}
template <class... D>
void param(const D&... d) {
  verbatim(fortran::format(X(16), d...));
}

// Expects the limited method number. Methods 0 and 1 have no parameters and print nothing. The
// first word of blocks 3 and 4 is an integer and is read with iv, the others as reals.
void method_parameters(int m) {
  switch (m) {
    case 2:
      param("max thres=", F(5, 0, rv(swc::kClpar2)), X(7), "neighbor thres=", F(5, 0, rv(swc::kClpar2 + 1)));
      // The pad threshold appears only when it is nonzero, and it is zero by default.
      if (rv(swc::kClpar2 + 3) != 0.0f)
        param("scale factor=", F(5, 0, rv(swc::kClpar2 + 2)), X(4), "pad thres=", F(5, 0, rv(swc::kClpar2 + 3)));
      else
        param("scale factor=", F(5, 0, rv(swc::kClpar2 + 2)));
      break;
    case 3:
      param("min pads=", I(4, iv(swc::kClpar3)), X(8), "pad threshold=", F(5, 0, rv(swc::kClpar3 + 1)));
      param("clus energy=", F(5, 0, rv(swc::kClpar3 + 2)), X(4), "seed thres=", F(5, 0, rv(swc::kClpar3 + 3)));
      param("scale factor=", F(5, 0, rv(swc::kClpar3 + 4)));
      break;
    case 4:
      param("max bad=", I(4, iv(swc::kClpar4)), X(12), "min pad=", F(5, 1, rv(swc::kClpar4 + 1)));
      param("min r-phi sum=", F(6, 2, rv(swc::kClpar4 + 2)), X(4), "GeV/count=", F(8, 6, rv(swc::kClpar4 + 3)));
      param("max inv mass=", F(6, 3, rv(swc::kClpar4 + 4)), X(5), "max chi-sq=", F(6, 1, rv(swc::kClpar4 + 5)));
      param("reduced chi-sq cut=", F(5, 1, rv(swc::kClpar4 + 6)));
      break;
    case 5:
      param("min peak energy=", F(6, 1, rv(swc::kClpar5 + 1)), X(3), "sum cut=", F(7, 1, rv(swc::kClpar5 + 2)));
      param("pad threshold  =", F(6, 1, rv(swc::kClpar5 + 3)), X(3));
      break;
    default:
      break;
  }
}

void selectors() {
  selector("FILTER", iv(swc::kFilter), kFilter[clamp_to(iv(swc::kFilter), 2)]);
  // Without unpacking nothing further applies, so the table stops here and the USERAW line is left
  // out too.
  if (iv(swc::kUnpkm) < 1) {
    selector(" UNPKM", iv(swc::kUnpkm), "Data will not be unpacked");
    return;
  }
  selector("  XTKM", iv(swc::kXtkm), kXtkm[clamp_to(iv(swc::kXtkm), 2)]);
  selector(" GAINM", iv(swc::kGainm), kGainm[clamp_to(iv(swc::kGainm), 1)]);
  const int clusm = iv(swc::kClusm), m = clamp_to(clusm, 5);
  // Needs both a clustering method and a positive blob setting. The negative side is already
  // excluded, so only the upper bound has to be limited.
  if (clusm > 0 && iv(swc::kBlobm) > 0) selector(" BLOBM", iv(swc::kBlobm), kBlobm[std::min(iv(swc::kBlobm), 2)]);
  selector(" CLUSM", clusm, kClusm[m]);
  method_parameters(m);
  if (m == 4 || m == 5) {
    // Only the last digit selects the text: 12 is printed as 12 with the text for 2. A negative
    // remainder is raised to 0.
    const int e = iv(swc::kEcorm) % 10;
    selector(" ECORM", iv(swc::kEcorm), kEcorm[clamp_to(e, 3)]);
  }
  // Position methods are shown for clustering 2, 4 and 5, but not for 3.
  if (m == 2 || m > 3) {
    selector(" TPOSM", iv(swc::kTposm), kTposm[position_index(iv(swc::kTposm))]);
    selector(" PPOSM", iv(swc::kPposm), kPposm[position_index(iv(swc::kPposm))]);
  }
  if (m > 1) {
    selector(" TRAKM", iv(swc::kTrakm), kTrakm[clamp_to(iv(swc::kTrakm), 3)]);
    if (iv(swc::kTrakm) == 3) {
      // The first four words of this block are reals and the later ones integers. Word t + 4 is
      // not printed.
      const int t = swc::kTrpar3;
      param("pad threshold =", F(6, 1, rv(t)), X(3), "min max pad    =", F(7, 1, rv(t + 1)));
      param("max pad energy=", F(6, 1, rv(t + 2)), X(3), "max blob energy=", F(7, 1, rv(t + 3)));
      param("seg even-odd  =", I(2, iv(t + 5)), X(7), "trk even-odd   =", I(2, iv(t + 6)));
      param("min trk depth =", I(3, iv(t + 7)));
    }
  }
  logical("USERAW", iv(swc::kUseraw), kUseraw);
}

void notes() {
  // Remembers whether any note was written, so the closing blank line appears only after at least
  // one.
  bool any = false;
  auto note = [&](const std::string& s) {
    verbatim(s);
    any = true;
  };
  if (iv(swc::kHist) > 0) note(fortran::format("Histograms will be written starting with ID", I(9, iv(swc::kHist))));
  if (iv(swc::kNtuple)) {
    note(iv(swc::kNtuple + 1) ? "The ntuple will be written to the file SWNTUPL with ID 1"
                              : "The ntuple will be written to TAVOHIST with ID 1");
    if (iv(swc::kNtuple + 2)) note("Segment-joining tracking histograms will be filled");
  }
  const char* words[3] = {"PADS", "SUMS", "TRIG"};
  std::string on[3];
  int n = 0;
  // The edit choices are read from SWFLAG and not from the cards. Names are packed to the front of
  // the array, so with only SUMS and TRIG set, on[0] is SUMS and n is 2.
  for (int k = 0; k < 3; ++k)
    if (SWFLAG.I(swf::kEdit + k)) on[n++] = words[k];
  if (n == 3) note(" SWEDIT will remove PADS, SUMS and TRIG info before output");
  if (n == 2) note("SWEDIT will remove " + on[0] + " and " + on[1] + " info before output");
  if (n == 1) note(fortran::format("SWEDIT will remove ", A(4, on[0]), " info before output"));
  if (any) SWTEXT(" ", "N");
}

}  // namespace

// Defaults go into SWCARD first and the keys are declared afterwards. FFREAD changes only words
// named on a card, so a card that is not given leaves its default standing.
void SWINFF() {
  ints(swc::kFilter, {2, 1, 0, 1, 2, 5, 2});
  reals(swc::kClpar2, {200, 100, 1280, 0});
  // Blocks declared MIXED are set in two steps, the leading integer through iv and the reals from
  // the next word on. Setting the integer through reals would store a different bit pattern.
  iv(swc::kClpar3) = 20;
  reals(swc::kClpar3 + 1, {20, 5000, 250, 1220});
  iv(swc::kClpar4) = 5;
  reals(swc::kClpar4 + 1, {20, 0.1f, 0.000815f, 0.01f, 16, 5});
  iv(swc::kClpar5) = 64;
  reals(swc::kClpar5 + 1, {175, 60, 5, 0});
  ints(swc::kTposm, {3, 3, 3});
  iv(swc::kTrpar1) = 2;
  reals(swc::kTrpar1 + 1, {20, 10});
  ints(swc::kTrpar2, {22, 9999, 2, 4, 14, 12, 9999, 8});
  reals(swc::kTrpar3, {8, 22, 500, 2000});
  ints(swc::kTrpar3 + 4, {3, 4, 4, 13});  // MXGAP, MXSEO; then MXTEO, MNLAY (words 49-50, no card)
  iv(swc::kClasm) = 1;
  iv(swc::kBdst) = 1;
  for (int w = swc::kEdit; w < swc::kEdit + 3; ++w) iv(w) = 0;
  iv(swc::kEvdisp) = 0;
  rv(swc::kEvdisp + 1) = 8.0f;
  ints(swc::kDebug, {0, -1, -1, -1, -1});
  ints(swc::kUseraw, {0, 0, 0, 0, 0, 0, 0});
  // Clears the whole stretch from the update list to the end of the validity range. With the list
  // empty, SWCAUD has nothing to name for writing, and a zero kCupv makes SWCAPV use the job's own
  // runs.
  for (int w = swc::kCupd; w < swc::kCupv + 4; ++w) iv(w) = 0;
  reals(swc::kBhpar1, {35, 35, 0.015f, 0.4f, 0.028f, 0.055f});
  reals(swc::kEcrpar, {4, 3, 7, 4, 1});
  iv(swc::kEcorm) = 2;
  iv(swc::kNcheck) = 0;

  // Ties a card name to its first SWCARD word, the number of words it may fill and the type FFREAD
  // should apply.
  struct Key {
    const char* name;
    int word, n;
    const char* type;
  };
  // The count limits how far a card can write, so it has to fit the defaults above. SWTRPAR3
  // covers six words, for example, which puts the last two set for that block out of its reach.
  static constexpr Key keys[] = {
      {"SWFILTER", swc::kFilter, 1, "INTEGER"}, {"SWUNPKM", swc::kUnpkm, 1, "INTEGER"},
      {"SWXTKM", swc::kXtkm, 1, "INTEGER"},     {"SWGAINM", swc::kGainm, 1, "INTEGER"},
      {"SWBLOBM", swc::kBlobm, 1, "INTEGER"},   {"SWCLUSM", swc::kClusm, 2, "INTEGER"},
      {"SWCLPAR2", swc::kClpar2, 4, "REAL"},    {"SWCLPAR3", swc::kClpar3, 5, "MIXED"},
      {"SWCLPAR4", swc::kClpar4, 7, "MIXED"},   {"SWCLPAR5", swc::kClpar5, 5, "MIXED"},
      {"SWTRAKM", swc::kTrakm, 1, "INTEGER"},   {"SWTRPAR1", swc::kTrpar1, 3, "MIXED"},
      {"SWTRPAR2", swc::kTrpar2, 8, "INTEGER"}, {"SWTRPAR3", swc::kTrpar3, 6, "MIXED"},
      {"SWCLASM", swc::kClasm, 1, "INTEGER"},   {"SWBDST", swc::kBdst, 1, "LOGICAL"},
      {"SWEDIT", swc::kEdit, 3, "MIXED"},       {"SWEVDISP", swc::kEvdisp, 2, "MIXED"},
      {"SWDEBUG", swc::kDebug, 5, "INTEGER"},   {"SWUSERAW", swc::kUseraw, 1, "LOGICAL"},
      {"SWUSER", swc::kUser, 1, "LOGICAL"},     {"SWMONI", swc::kMoni, 1, "LOGICAL"},
      {"SWHIST", swc::kHist, 1, "INTEGER"},     {"SWNTUPLE", swc::kNtuple, 3, "LOGICAL"},
      {"SWCUPD", swc::kCupd, 20, "MIXED"},      {"SWCUPV", swc::kCupv, 4, "INTEGER"},
      {"SWBHPAR1", swc::kBhpar1, 6, "REAL"},    {"SWTPOSM", swc::kTposm, 1, "INTEGER"},
      {"SWPPOSM", swc::kPposm, 1, "INTEGER"},   {"SWECORM", swc::kEcorm, 1, "INTEGER"},
      {"SWECRPAR", swc::kEcrpar, 5, "REAL"},    {"SWNCHECK", swc::kNcheck, 1, "INTEGER"},
  };
  for (const Key& k : keys) FFKEY(k.name, SWCARD.at(k.word), k.n, k.type);
  // Called after the standard keys are declared, so a user version can add its own.
  SWUFFR();
}

// Empty by default; the call in SWINFF then has no effect.
void SWUFFR() {}

// The options are set before the title, then come the change lines, the selectors, the two logical
// switches and the notes. Values are taken from SWCARD and SWFLAG as they are at the call, so it
// should run after the cards have been read.
void SWPINI() {
  SWTXOP("C", " ", 0);
  SWTEXT(" ", "N");
  SWTXOP("B", "sw", 2);
  SWTXOP("E", "sw", 2);
  SWTXOP("W", " ", 72);
  int vers = 0, level = 0;
  SWVERS(vers, level);
  // The level is printed with at least two digits, so level 3 appears as 03.
  SWTEXT(fortran::format("SW", I(3, vers), "/", I(2, 2, level), " Run Parameters"), "T");
  SWTEXT(" ", "N");
  // Empty entries in the change list are skipped, so they leave no blank lines in the table.
  for (const char* line : kChanges)
    if (line[0] != '\0') SWTEXT(line, " ");
  SWTEXT(" ", "N");
  selectors();
  logical("  BDST", iv(swc::kBdst), kBdst);
  logical("  USER", iv(swc::kUser), kUser);
  SWTEXT(" ", "N");
  notes();
  SWTEXT("sw", "F");
}
