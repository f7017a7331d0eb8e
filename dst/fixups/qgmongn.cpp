// The monitoring histograms of the event header (HEAD) and of GNRL: the
// header set, filled from the GNRL block or from the record's header
// words, and GNRL's own (event fit, shapes, sums, trigger and hit words).
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "zebra/zebra.hpp"

namespace {

using GI = int32_t QGGIPABlock::*;
using GR = int32_t QGGRPABlock::*;

// Says which form of a word a row histograms: bits passes the raw integer to QGHBIT, value passes
// a float to qgmon::fill.
enum class Kind { bits, value };

// One histogram of the header set: its GNRL word (integer or real) and the
// header word of HEAD (0: none) with its scale.
struct HeaderRow {
  // The same id is booked whichever block the set is for, so a row describes one histogram with
  // two possible sources: a GNRL word and a HEAD word.
  int id;
  const char* title;
  int nx;
  float lo, hi, vmx;
  Kind kind;
  // Each row sets either iw or rw and leaves the other null. QGANGE tests iw and otherwise uses rw
  // without a further test, so a row with both null must not be added.
  GI iw;
  GR rw;
  // QGANHD passes this number to cro::header and skips rows holding 0; QGANGE ignores it.
  int head;
  // Applied only to HEAD words, and only to the float form. Beam energy is the case to keep in
  // mind: a header word of 45600 times 0.001 is plotted as 45.6, inside the booked 40 to 100,
  // while the GNRL word is plotted as it stands.
  float scale;
};

constexpr Kind B = Kind::bits, V = Kind::value;
// With edges at -0.5 and 32.5, 33 bins are one unit wide and centred on the integers 0 to 32, so
// no integer falls on a bin edge.
constexpr int kBits = 33;

// clang-format off
const HeaderRow kHeader[] = {
    {101, "Data type", 33, -0.5f, 32.5f, 0, V, &QGGIPABlock::JGDTYP, nullptr, 1, 1},
    {103, "Experiment number", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGIEXP, nullptr, 2, 1},
    {104, "Run number", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGIRUN, nullptr, 3, 1},
    {105, "Fill number", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGIFIL, nullptr, 24, 1},
    {106, "Event number", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGIEVT, nullptr, 4, 1},
    {107, "Tavo version", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGPVER, nullptr, 17, 1},
    {109, "Bunch number", 255, -0.5f, 245.5f, 0, V, &QGGIPABlock::JGIBUN, nullptr, 5, 1},
    {110, "Detector status", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGDETS, nullptr, 6, 1},
    {111, "Trigger status", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGTRGS, nullptr, 7, 1},
    {112, "Event type", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGEVTY, nullptr, 13, 1},
    {113, "Filter mask", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGFITY, nullptr, 12, 1},
    {114, "Date", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGDATE, nullptr, 15, 1},
    {115, "Time", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGTIME, nullptr, 16, 1},
    {116, "No. CT tracks", 100, -0.5f, 99.5f, 0.5f, V, &QGGIPABlock::JGNCTR, nullptr, 18, 1},
    {117, "No. PRES clusters", 100, -0.5f, 99.5f, 0.5f, V, &QGGIPABlock::JGNPRE, nullptr, 0, 1},
    {118, "No. ECAL clusters", 100, -0.5f, 99.5f, 0.5f, V, &QGGIPABlock::JGNECA, nullptr, 0, 1},
    {119, "No. TOF hits", 100, -0.5f, 99.5f, 0.5f, V, &QGGIPABlock::JGNTOF, nullptr, 0, 1},
    {120, "No. FDET clusters", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNFDE, nullptr, 0, 1},
    {121, "No. HCAL clusters", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNHCA, nullptr, 0, 1},
    {122, "No. MUON tracks", 40, -0.5f, 39.5f, 0.5f, V, &QGGIPABlock::JGNMUO, nullptr, 21, 1},
    {123, "No. vertices", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNVTX, nullptr, 22, 1},
    {124, "No. alternative tracks", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNATR, nullptr, 0, 1},
    {125, "Trigger mask word 1", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGTRM1, nullptr, 8, 1},
    {126, "Trigger mask word 2", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGTRM2, nullptr, 9, 1},
    {127, "Trigger mask word 3", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGTRM3, nullptr, 10, 1},
    {128, "Trigger mask word 4", kBits, -0.5f, 32.5f, 0, B, &QGGIPABlock::JGTRM4, nullptr, 11, 1},
    {130, "No. reconstructed TOF bars", 60, -0.5f, 59.5f, 0, V, &QGGIPABlock::JGNTBR, nullptr, 0, 1},
    {131, "No. coplanar TOF combinations", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNTBC, nullptr, 0, 1},
    {132, "No. reconstructed jets", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNJET, nullptr, 0, 1},
    {133, "No. good charged tracks", 100, -0.5f, 99.5f, 0, V, &QGGIPABlock::JGNCT, nullptr, 41, 1},
    {134, "No. good EB clusters", 100, -0.5f, 99.5f, 0.5f, V, &QGGIPABlock::JGNEB, nullptr, 43, 1},
    {135, "No. good EE clusters", 100, -0.5f, 99.5f, 0.5f, V, &QGGIPABlock::JGNEE, nullptr, 45, 1},
    {136, "No. good HB tower clusters", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNHBT, nullptr, 0, 1},
    {137, "No. good HE tower clusters", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNHET, nullptr, 0, 1},
    {138, "No. good HP tower clusters", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNHPT, nullptr, 0, 1},
    {139, "No. SIW clusters", 40, -0.5f, 39.5f, 0, V, &QGGIPABlock::JGNSIW, nullptr, 0, 1},
    {151, "Magnetic field (Bz)", 50, 0, 5, 0, V, nullptr, &QGGRPABlock::JGBZ, 0, 1},
    {152, "Beam energy", 120, 40, 100, 0, V, nullptr, &QGGRPABlock::JGEBEA, 23, 0.001f},
    {153, "Error on beam energy", 40, 0, 1, 0, V, nullptr, &QGGRPABlock::JGDEBE, 0, 1},
    {195, "Sum of FD gamma catchers cluster energy", 100, 0, 100, 0, V, nullptr, &QGGRPABlock::JGSFE, 53, 0.001f},
    {196, "Sum of FD calorimeters cluster energy", 100, 0, 100, 0, V, nullptr, &QGGRPABlock::JGSFK, 54, 0.001f},
};

// GNRL's own plain real words.
struct RealRow {
  // These rows need no kind or scale because QGANGE passes the stored real straight to
  // qgmon::fill.
  int id;
  const char* title;
  int nx;
  float lo, hi;
  GR rw;
};
// The table drives both the booking in QGBGEN and the filling in QGANGE, so a row added here is
// booked and filled with no other change. Its id must not clash with those booked by hand: 154 to
// 162, 197 and 1131.
const RealRow kReal[] = {
    {163, "Prob of x-y fit", 100, 0, 1, &QGGRPABlock::JGVWXY},
    {164, "Prob of z-fit", 100, 0, 1, &QGGRPABlock::JGVW3D},
    {165, "Event sphericity", 100, 0, 1, &QGGRPABlock::JGSPHE},
    {166, "Sum of charged momenta", 100, 0, 100, &QGGRPABlock::JGSPCT},
    {167, "Sum of EM energy", 100, 0, 100, &QGGRPABlock::JGSECA},
    {168, "Sum of HCAL energy", 100, 0, 100, &QGGRPABlock::JGSHCA},
    {169, "Event aplanarity", 100, 0, 1, &QGGRPABlock::JGAPLA},
    {170, "Cosine of sphericity axis", 100, -1, 1, &QGGRPABlock::JGCSPH},
    {171, "Event thrust", 100, 0, 1, &QGGRPABlock::JGTHRU},
    {172, "Event oblateness", 100, 0, 1, &QGGRPABlock::JGOBLA},
    {173, "Cosine of thrust axis", 100, -1, 1, &QGGRPABlock::JGCTHR},
    {174, "Average t0", 50, -25, 25, &QGGRPABlock::JGT0AV},
    {175, "Average t0 diff.", 50, -5, 5, &QGGRPABlock::JGDT0A},
    {176, "Minimum t0 diff.", 50, -5, 5, &QGGRPABlock::JGDT0M},
    {177, "Phi of Sphericity axis", 64, 0, 6.4f, &QGGRPABlock::JGPSPH},
    {178, "Phi of Thrust axis", 64, 0, 6.4f, &QGGRPABlock::JGPTHR},
    {179, "Missing energy X comp", 100, -100, 100, &QGGRPABlock::JGMEPX},
    {180, "Missing energy Y comp", 100, -100, 100, &QGGRPABlock::JGMEPY},
    {181, "Missing energy Z comp", 100, -100, 100, &QGGRPABlock::JGMEPZ},
    {182, "Beam crossing time", 100, 0, 2048, &QGGRPABlock::JGBX},
    {183, "Beam crossing time for CJ", 50, -25, 25, &QGGRPABlock::JGBXCJ},
    {184, "Beam crossing time for CV", 50, -1000, 1000, &QGGRPABlock::JGBXCV},
    {185, "CV gas density", 50, -100, 100, &QGGRPABlock::JGDECV},
    {186, "Scalar sum of good charged track momenta", 100, 0, 100, &QGGRPABlock::JGSCT},
    {187, "Sum of good EB cluster energy", 100, 0, 100, &QGGRPABlock::JGSEB},
    {188, "Sum of good EE cluster energy", 100, 0, 100, &QGGRPABlock::JGSEE},
    {189, "Sum of HB strip cluster energy", 100, 0, 100, &QGGRPABlock::JGSHBS},
    {190, "Sum of HE strip cluster energy", 100, 0, 100, &QGGRPABlock::JGSHES},
    {191, "Sum of HP strip cluster energy", 100, 0, 100, &QGGRPABlock::JGSHPS},
    {192, "Sum of good HB tower cluster energy", 100, 0, 100, &QGGRPABlock::JGSHBT},
    {193, "Sum of good HE tower cluster energy", 100, 0, 100, &QGGRPABlock::JGSHET},
    {194, "Sum of good HP tower cluster energy", 100, 0, 100, &QGGRPABlock::JGSHPT},
    {1132, "JGZORX", 100, -1, 1, &QGGRPABlock::JGZORX},
    {1133, "JGZORY", 100, -1, 1, &QGGRPABlock::JGZORY},
    {1134, "JGBXDI", 100, 0, 1000, &QGGRPABlock::JGBXDI},
    {1135, "JGSTCN", 100, 0, 2, &QGGRPABlock::JGSTCN},
};

// GNRL's bit-pattern words from 1101 on, 1131 left for ZORQ's value.
struct BitRow {
  // No range is kept here, since QGBGEN books every one of these rows with the common kBits
  // binning.
  int id;
  const char* title;
  GI iw;
};
// A word listed here is filled through QGHBIT as a pattern. One that should be plotted as a number
// has to be booked and filled separately, as 1131 is.
const BitRow kBitRows[] = {
    {1101, "JGTPT1", &QGGIPABlock::JGTPT1}, {1102, "JGTPT2", &QGGIPABlock::JGTPT2},
    {1103, "JGTPT3", &QGGIPABlock::JGTPT3}, {1104, "JGTPT4", &QGGIPABlock::JGTPT4},
    {1105, "JGTPT5", &QGGIPABlock::JGTPT5}, {1106, "JGTPT6", &QGGIPABlock::JGTPT6},
    {1107, "JGTPOB", &QGGIPABlock::JGTPOB}, {1108, "JGTPE1", &QGGIPABlock::JGTPE1},
    {1109, "JGTPE2", &QGGIPABlock::JGTPE2}, {1110, "JGTPE3", &QGGIPABlock::JGTPE3},
    {1111, "JGTPE4", &QGGIPABlock::JGTPE4}, {1112, "JGTPE5", &QGGIPABlock::JGTPE5},
    {1113, "JGTPE6", &QGGIPABlock::JGTPE6}, {1114, "JGTPH1", &QGGIPABlock::JGTPH1},
    {1115, "JGTPH2", &QGGIPABlock::JGTPH2}, {1116, "JGTPH3", &QGGIPABlock::JGTPH3},
    {1117, "JGTPH4", &QGGIPABlock::JGTPH4}, {1118, "JGTPH5", &QGGIPABlock::JGTPH5},
    {1119, "JGTPH6", &QGGIPABlock::JGTPH6}, {1120, "JGTPM1", &QGGIPABlock::JGTPM1},
    {1121, "JGTPM2", &QGGIPABlock::JGTPM2}, {1122, "JGTPMB", &QGGIPABlock::JGTPMB},
    {1123, "JGTPM5", &QGGIPABlock::JGTPM5}, {1124, "JGTPM6", &QGGIPABlock::JGTPM6},
    {1125, "JGTRES", &QGGIPABlock::JGTRES}, {1126, "JGDAQS", &QGGIPABlock::JGDAQS},
    {1127, "JGFIDD", &QGGIPABlock::JGFIDD}, {1128, "JGFIST", &QGGIPABlock::JGFIST},
    {1129, "JGQVST", &QGGIPABlock::JGQVST}, {1130, "JGEVT2", &QGGIPABlock::JGEVT2},
    {1136, "Packed cd hits 1", &QGGIPABlock::JGCDP1}, {1137, "Packed cd hits 2", &QGGIPABlock::JGCDP2},
    {1138, "Packed cd hits 3", &QGGIPABlock::JGCDP3}, {1139, "Packed cd hits 4", &QGGIPABlock::JGCDP4},
    {1140, "Packed cd hits 5", &QGGIPABlock::JGCDP5}, {1141, "Packed cd hits 6", &QGGIPABlock::JGCDP6},
    {1142, "Packed cd hits 7", &QGGIPABlock::JGCDP7}, {1143, "JGPTR1", &QGGIPABlock::JGPTR1},
    {1144, "JGPTR2", &QGGIPABlock::JGPTR2}, {1145, "JGPTP1", &QGGIPABlock::JGPTP1},
    {1146, "JGPTP2", &QGGIPABlock::JGPTP2}, {1147, "JGPTP3", &QGGIPABlock::JGPTP3},
    {1148, "JGPTP4", &QGGIPABlock::JGPTP4},
};
// clang-format on

int gi(GI w) { return fixups::iword("GNRL", 1, QGGIPA.*w); }
// The member pointer picks a word index out of QGGRPA at the moment of the call, so the constant
// tables name the word and not its position. As in gi, the 1 selects the first GNRL entry.
float gr(GR w) { return fixups::rword("GNRL", 1, QGGRPA.*w); }

// Kept from one event to the next: the last version reported and the outcome of the directory
// check. The start value -99 makes the first event report its version, unless that version is
// itself -99.
struct State {
  int pver = -99;
  bool confirmed = false, none = false;
} state;

// Takes the same word twice because a float holds only 24 significant bits: a 32-bit pattern
// converted to float could lose its low bits, so the bit histograms need the untouched integer.
void fill_row(const HeaderRow& r, float value, int32_t word) {
  if (r.kind == Kind::bits) QGHBIT(r.id, word);
  else qgmon::fill(r.id, value);
}

}  // namespace

namespace qgmon {
// After this the next QGANHD checks its directory again, even if an earlier check had failed, and
// the next QGANGE reports the version again.
void forget() { state = {}; }
}  // namespace qgmon

// HEAD gets the header set alone; any other name gets the same header ids and GNRL's own on top.
void QGBGEN(const std::string& name) {
  for (const HeaderRow& r : kHeader) qgmon::book1(r.id, r.title, r.nx, r.lo, r.hi, r.vmx);
  if (name != "HEAD") {
    const char* fit[] = {"X-coord of event fit", "Y-coord of event fit", "Z-coord of event fit "};
    // X and Y (154, 155) run from -0.5 to 0.5 and Z (156) from -5 to 5. Mixing float and int in
    // the conditional gives a float, so the half units survive.
    for (int j = 0; j < 3; ++j) qgmon::book1(154 + j, fit[j], 100, j < 2 ? -0.5f : -5, j < 2 ? 0.5f : 5, 0);
    // The six from 157 to 162 show the vertex covariance as three errors, 157, 159 and 162, and
    // three off-diagonal terms divided by the errors, hence the ranges of -1 to 1.
    qgmon::book1(157, "SIG(VX)", 100, 0, 0.05f, 0);
    qgmon::book1(158, "JGVE21/SQRT(VE22*VE11)", 100, -1, 1, 0);
    qgmon::book1(159, "SIG(VY)", 100, 0, 0.05f, 0);
    qgmon::book1(160, "JGVE31/SQRT(VE33*VE11)", 100, -1, 1, 0);
    qgmon::book1(161, "JGVE32/SQRT(VE33*VE22)", 100, -1, 1, 0);
    qgmon::book1(162, "SIG(VZ)", 100, 0, 0.5f, 0);
    for (const RealRow& r : kReal) qgmon::book1(r.id, r.title, r.nx, r.lo, r.hi, 0);
    // The upper edge comes from GCONST and is read here, at booking time, which is why this one is
    // not a row of the constant table.
    qgmon::book1(197, "Max opening angle CV", 100, 0, GCONST.PI, 0);
    for (const BitRow& r : kBitRows) qgmon::book1(r.id, r.title, kBits, -0.5f, 32.5f, 0);
    // It has the same 33 bins as the bit words but is filled with the number itself, so a value of
    // 5 gives one entry at 5 and not entries for bits.
    qgmon::book1(1131, "JGZORQ", 33, -0.5f, 32.5f, 0);
  }
  qgmon::end_booking();
}

void QGANHD() {
  // A failed directory check is remembered, so later calls stop here and the warning is not
  // repeated for every event until forget() clears it.
  if (state.none) return;
  // Ids 101 to 196 of the header set are also used for GNRL, so the current directory decides
  // which copy is filled; it is set anew on every call.
  HCDIR("//PAWC/QG/HEAD", " ");
  if (!state.confirmed) {
    std::string path;
    // With the option R, HCDIR returns the current directory in path instead of changing it.
    // Comparing the two shows whether the change above took effect, and success is tested only
    // once.
    HCDIR(path, "R");
    if (path == "//PAWC/QG/HEAD") {
      state.confirmed = true;
    } else {
      REPORT("QGANHD", 1, Severity::info, path);
      REPORT("QGANHD", 91, Severity::warning, "Didnt find //PAWC/QG/HEAD no HEAD hgrs");
      state.none = true;
    }
  }
  for (const HeaderRow& r : kHeader) {
    // Rows such as 117 have no counterpart in the header words and can be filled from GNRL only.
    if (r.head == 0) continue;
    const int32_t w = CRO.I(cro::header(r.head));
    fill_row(r, static_cast<float>(w) * r.scale, w);
  }
  std::string path;
  HCDIR(path, "R");
  REPORT("QGANHD", 1, Severity::success, path);
}

void QGANGE() {
  // The link must be positive before it is used, since the test that follows reads IQ at an offset
  // from it.
  const int lg = QGSFUN.I(qg::kGNRL);
  if (lg <= 0) return REPORT("QGANGE", 91, Severity::error, "No GNRL bank");
  // ZEBRA keeps a bank's four-character name in the word four below its link, so this confirms
  // that the link really points at a GNRL bank before words are taken from it.
  if (IQ(lg - 4) != fortran::hollerith("GNRL"))
    return REPORT("QGANGE", 92, Severity::error, "Expected GNRL, found " + fortran::hollerith_text(IQ(lg - 4)));
  int n = 0;
  QGNBLK("GNRL", n);
  if (n <= 0) return;
  const int pver = gi(&QGGIPABlock::JGPVER);
  // Reported only on a change, so a run processed with one version gives one message and not one
  // per event.
  if (pver != state.pver) {
    REPORT("QGANAL", 1, Severity::info, fortran::format("Tavo processing version ", fortran::I(10, pver)));
    state.pver = pver;
  }
  for (const HeaderRow& r : kHeader) {
    // The SIW row is left out when the last three digits of the experiment number are 3 or less:
    // 1003 gives 3 and is skipped, 1004 is filled.
    if (r.id == 139 && CRO.I(cro::kExperiment) % 1000 <= 3) continue;
    // Real rows bypass fill_row and so ignore kind, which works because each of them is marked V.
    if (r.iw) fill_row(r, static_cast<float>(gi(r.iw)), gi(r.iw));
    else qgmon::fill(r.id, gr(r.rw));
  }
  const GR vtx[3] = {&QGGRPABlock::JGVX, &QGGRPABlock::JGVY, &QGGRPABlock::JGVZ};
  // A coordinate of exactly zero is not entered. Each is tested by itself, so a zero z does not
  // suppress x and y.
  for (int j = 0; j < 3; ++j)
    if (gr(vtx[j]) != 0) qgmon::fill(154 + j, gr(vtx[j]));
  const float v11 = gr(&QGGRPABlock::JGVE11), v22 = gr(&QGGRPABlock::JGVE22), v33 = gr(&QGGRPABlock::JGVE33);
  // All three variances must be positive, as they go under square roots and into denominators. If
  // one fails, none of the six is filled, even those that do not use it.
  if (v11 > 0 && v22 > 0 && v33 > 0) {
    qgmon::fill(157, std::sqrt(v11));
    // For example, v11 = 0.0004, v22 = 0.0001 and JGVE21 = 0.0001 give 0.0001 / 0.0002 = 0.5 here,
    // and 0.02 in 157.
    qgmon::fill(158, gr(&QGGRPABlock::JGVE21) / std::sqrt(v22 * v11));
    qgmon::fill(159, std::sqrt(v22));
    qgmon::fill(160, gr(&QGGRPABlock::JGVE31) / std::sqrt(v33 * v11));
    qgmon::fill(161, gr(&QGGRPABlock::JGVE32) / std::sqrt(v33 * v22));
    qgmon::fill(162, std::sqrt(v33));
  }
  // Unlike the vertex words above, these are entered whatever their value, zeros included.
  for (const RealRow& r : kReal) qgmon::fill(r.id, gr(r.rw));
  qgmon::fill(197, gr(&QGGRPABlock::JGOPMX));
  for (const BitRow& r : kBitRows) QGHBIT(r.id, gi(r.iw));
  qgmon::fill(1131, static_cast<float>(gi(&QGGIPABlock::JGZORQ)));
}
