// Jet-chamber initialisation: the method words, the data cards, the link
// areas, the bank catalogue and the methods' own initialisation.
#include <string>

#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

// Words from p on: count of them cleared, then the given values.
void fill_ints(int32_t* p, int count, std::initializer_list<int> v) {
  // The clearing pass runs first, so words beyond the given values are left at zero. With count 20
  // and five values, words 6 to 20 end up zero. The list is not checked against count, so it must
  // never be longer.
  for (int k = 0; k < count; ++k) p[k] = 0;
  int k = 0;
  for (int x : v) p[k++] = x;
}

// Same contract as fill_ints. An empty list simply zeroes the count words, which is how JCRCAL and
// JCRANA use it.
void fill_reals(float* p, int count, std::initializer_list<float> v) {
  for (int k = 0; k < count; ++k) p[k] = 0.0f;
  int k = 0;
  for (float x : v) p[k++] = x;
}

// The bank catalogue: name, NL, NS, ND of each of the 27 descriptors.
struct Descriptor {
  // Exactly four characters, blank-padded as in "DA  ", because JCBINI packs each name into one
  // word.
  const char* name;
  // Links, structural links and data words, in ZEBRA's sense. NL equals NS in every entry of the
  // catalogue, so no descriptor asks for reference links.
  int nl, ns, nd;
};
constexpr Descriptor kCatalogue[27] = {
    {"DA  ", 14, 14, 40}, {"CJRA", 10, 10, 10}, {"CJFA", 24, 24, 72}, {"CJRP", 0, 0, -1}, {"CJDG", 24, 24, 4},
    {"CJDS", 14, 14, 1},  {"CJDW", 0, 0, 160},  {"CJDC", 0, 0, 160},  {"CJDN", 0, 0, -1}, {"CJDT", 0, 0, -1},
    {"CJDZ", 0, 0, -1},   {"CJDQ", 0, 0, -1},   {"CJDF", 0, 0, -1},   {"CJDP", 0, 0, -1}, {"CJD1", 0, 0, -1},
    {"CJD2", 0, 0, -1},   {"CJD3", 0, 0, -1},   {"CJD4", 0, 0, -1},   {"CJHT", 0, 0, 0},  {"CJLR", 0, 0, 0},
    {"CJGT", 0, 0, 0},    {"CJZT", 0, 0, 0},    {"CJLD", 1, 1, 24},   {"CJLS", 24, 24, 24}, {"CJLH", 0, 0, -1},
    {"CJDX", 0, 0, -1},   {"CJPF", 0, 0, -1}};

}  // namespace

// Defaults of the method words and the version texts.
void JCRDRC() {
  // Thirteen consecutive words from the segment-method word on. The ninth copies the print unit
  // out of CRO at this moment, so CRO must be filled before this call, and a later change of the
  // unit is not followed.
  fill_ints(CJRGLS.at(cjrgls::kSegMethod), 13, {3, 2, 2, 1, 0, 2, 0, 2, CRO.I(cro::kPrintUnit), 1, 0, -1, 0});
  static const char* const kTexts[9] = {"3.10/01", "X.XX/xx", "1.12/xx", "7.24/xx", "1.01/xx",
                                        "1.12/00", "7.24/xx", "1.12/00", "7.24/xx"};
  for (int k = 0; k < 9; ++k) {
    CJRGLC[k] = kTexts[k];
    // The texts have seven characters and the items are eight wide, so each gets one trailing
    // blank.
    CJRGLC[k].resize(8, ' ');
  }
}

// The method cards.
void JCRDGD() {
  // FFKEY ties a card name to a storage address, and a card read later overwrites the words there.
  // The defaults must therefore be set first, as JCINIT does by calling JCRDRC before this
  // routine. The length and type must match the words behind the address.
  FFKEY("CJDEFPRM", CJRGLS.at(cjrgls::kSegMethod), 1, "INTEGER");
  FFKEY("CJDEFMSM", CJRGLS.at(cjrgls::kSectorMerge), 1, "INTEGER");
  FFKEY("CJDEFCJM", CJRGLS.at(cjrgls::kCrossMerge), 1, "INTEGER");
  FFKEY("CJPRINCO", CJRGLS.at(cjrgls::kListing), 1, "INTEGER");
  FFKEY("CJPREFF", CJRGLS.at(cjrgls::kPref), 6, "INTEGER");
  FFKEY("CJPRINT", CJRGLS.at(cjrgls::kDebugPrint), 3, "INTEGER");
}

namespace {

// Logical units, steering and the FADC switch.
void JCRTAP() {
  fill_ints(JCTLUN.at(1), 11, {5, 6, 12, 31, 32, 33, 34, 35, 36, 37, 38});
  JCTPRC.clear();
  JCTMUN.clear();
  fill_ints(JCTPOS.at(jccard::kTpos), 9, {1, 1, 0, 10000, 0, 10000, 0, 10000, 0});
  FFKEY("CJTP", JCTPOS.at(jccard::kTpos), 9, "INTEGER");
  fill_ints(JCSTR.at(jcstr::kDigiMode), 11, {-1, 0, -1, 1, 0, 0, 0, 1, 1, -1, 3});
  FFKEY("CJST", JCSTR.at(jcstr::kSteer), 11, "INTEGER");
  // Stored in Fortran's logical representation, because the card below is declared LOGICAL and
  // shares this word.
  DRPADC.I(jccard::kNoFadc) = fortran::logical(false);
  FFKEY("CJNOFADC", DRPADC.at(jccard::kNoFadc), 1, "LOGICAL");
  fill_ints(JCRZPI.at(jccard::kRzInt), 10, {16, 0, 20, 0, 1, 144, 0, 2000, 0, 511});
  FFKEY("CJRI", JCRZPI.at(jccard::kRzInt), 10, "INTEGER");
  // Five values are given for five words, so the clearing pass leaves nothing behind here. A new
  // value needs a larger count here and in the FFKEY call.
  fill_reals(JCRZPI.rat(jccard::kRzReal), 5, {1.1f, 0.1f, 0.0f, 0.0f, 0.0f});
  FFKEY("CJRR", JCRZPI.rat(jccard::kRzReal), 5, "REAL");
}

// The hit-making steering: the FADC and digit words.
void JCRHIT() {
  fill_reals(JCDSTR.rat(jcdstr::kDs), 20, {1.2f, 8.0f, 0.15f, 3.0f, 4.0f});
  FFKEY("CJDS", JCDSTR.rat(jcdstr::kDs), 20, "REAL");
  // Eleven values are given and the other nine words stay zero, but the card covers all twenty and
  // can set any of them.
  fill_ints(JCDSTR.at(jcdstr::kIdstr), 20, {0, 2, 3, 0, 20, 0, 80, 5, 8, 0, 6});
  FFKEY("CJDI", JCDSTR.at(jcdstr::kIdstr), 20, "INTEGER");
  // These three words are only reset. No card is attached to them here.
  for (int k = 61; k <= 63; ++k) JCDSTR.I(k) = 0;
}

// The simulation constants start at the unset marker.
void JCSBIG() {
  // Falls back to 1.0e10 when GCONST.BIG is still zero. Without that, the marker would be zero and
  // could not be told from words 389 to 437, which are really zeroed.
  const float big = GCONST.BIG != 0.0f ? GCONST.BIG : 1.0e10f;
  for (int k = 1; k <= 388; ++k) CJKONS.R(k) = big;
  for (int k = 389; k <= 437; ++k) CJKONS.R(k) = 0.0f;
}

}  // namespace

// The calibration cards.
void JCRCAL() {
  JCCLST.I(jccard::kCrosserCal) = 0;
  FFKEY("JCVNCAL", JCCLST.at(jccard::kCrosserCal), 1, "INTEGER");
  IONL.I(jccard::kOnline) = 0;
  FFKEY("JCONL", IONL.at(jccard::kOnline), 1, "INTEGER");
  // Only the first two of the ten words get a non-zero default.
  fill_reals(PEDOFF.rat(jccard::kPedShift1), 10, {-0.1f, -0.4f});
  FFKEY("JCPO", PEDOFF.rat(jccard::kPedShift1), 10, "REAL");
  fill_ints(JCCSTR.at(jccard::kCalInt), 30, {90, 1000, 8, 1000, 0});
  FFKEY("CJCI", JCCSTR.at(jccard::kCalInt), 30, "INTEGER");
  fill_reals(JCCSTR.rat(jccard::kCalReal), 30, {});
  FFKEY("CJCS", JCCSTR.rat(jccard::kCalReal), 30, "REAL");
}

// The analysis cards.
void JCRANA() {
  // The same first four values as the calibration card CJCI, but the fifth is 1 instead of 0. The
  // two blocks are separate, so changing one does not affect the other.
  fill_ints(JCASTR.at(jccard::kAnaInt), 20, {90, 1000, 8, 1000, 1});
  FFKEY("CJAI", JCASTR.at(jccard::kAnaInt), 20, "INTEGER");
  fill_reals(JCASTR.rat(jccard::kAnaReal), 20, {0.0f, 0.7f});
  FFKEY("CJAS", JCASTR.rat(jccard::kAnaReal), 20, "REAL");
  fill_ints(JCZSTR.at(jccard::kZInt), 40, {});
  FFKEY("CJZI", JCZSTR.at(jccard::kZInt), 40, "INTEGER");
  fill_reals(JCZSTR.rat(jccard::kZReal), 40, {});
  FFKEY("CJZS", JCZSTR.rat(jccard::kZReal), 40, "REAL");
}

// The z cards.
void JCRZTR() {
  // Sets five consecutive words at once, whereas the cards below address them one by one by name.
  // The defaults thus depend on the order of the words in JCZCTL.
  fill_ints(JCZCTL.at(jczctl::kZGlobal), 5, {2, 1, 1, 1, 1});
  FFKEY("JCZROT", JCZCTL.at(jczctl::kZGlobal), 1, "INTEGER");
  FFKEY("JCZTDIF", JCZCTL.at(jczctl::kZTdif), 1, "INTEGER");
  FFKEY("JCZECOR", JCZCTL.at(jczctl::kZEmpCorr), 1, "INTEGER");
  FFKEY("JCZEROT", JCZCTL.at(jczctl::kZEmpRot), 1, "INTEGER");
  FFKEY("JCZDROP", JCZCTL.at(jczctl::kZDrop), 1, "INTEGER");
}

// May be called repeatedly. Word 449 lies just behind the 448 links and holds a marker once the
// area is known to ZEBRA. Later calls return before the clear, so links already set survive.
void jc::register_calkcj() {
  if (CALKCJ.I(449) == 987654321) return;
  CALKCJ.clear();
  // Giving word 1 both as the start of the area and as the first reference link makes all 448
  // words reference links. ZEBRA then updates them when banks move, but they do not own the banks.
  MZLINK(ixstor(), "/CALKCJ/", CALKCJ.I(1), CALKCJ.I(1), CALKCJ.I(448));
  // Written after clear(), so that the clearing cannot wipe the marker.
  CALKCJ.I(449) = 987654321;
}

// Link areas, bank catalogue and the remaining cards.
void JCBINI() {
  const int ixstor = GCBANK.I(gcbank::IXSTOR);
  CJBBKS.clear();
  MZLINK(ixstor, "/CJBBKS/", CJBBKS.I(1), CJBBKS.I(1), CJBBKS.I(418));
  jc::register_calkcj();
  for (int k = 0; k < 27; ++k) {
    // Five words per descriptor: name, NL, NS, ND and a constant 2. For k = 1 words 6 to 10 become
    // "CJRA", 10, 10, 10, 2, and the last descriptor ends at word 135.
    CJDBKS.I(5 * k + 1) = fortran::hollerith(kCatalogue[k].name);
    CJDBKS.I(5 * k + 2) = kCatalogue[k].nl;
    CJDBKS.I(5 * k + 3) = kCatalogue[k].ns;
    CJDBKS.I(5 * k + 4) = kCatalogue[k].nd;
    CJDBKS.I(5 * k + 5) = 2;
  }
  JCRTAP();
  JCRHIT();
  JCRCAL();
  JCRANA();
  LCINIT();
  JCRZTR();
  JCSBIG();
}

// Defaults come before their cards, and the link areas and catalogue before the methods' own
// initialisation. Histograms booked between the two HCDIR calls land in the directory CJ, which
// HMDIR creates and, through option "S", makes current.
void JCINIT() {
  JCRDRC();
  JCSPOV.clear();
  JCRDGD();
  HCDIR("//PAWC", " ");
  HMDIR("CJ", "S");
  JCBINI();
  JCDED4();
  int iok = 1;
  // JCINSF, JCINMS and JCINMJ each set iok to 1 on entry, so a failure of one step is never
  // carried over into the test of the next.
  JCINSF(iok);
  if (iok == 0) REPORT("JCINIT", 1, Severity::fatal, " Initialization of segments finding failed");
  JCINMS(iok);
  if (iok == 0) REPORT("JCINIT", 2, Severity::fatal, " Initialization of segments merging failed");
  JCINMJ(iok);
  if (iok == 0) REPORT("JCINIT", 3, Severity::fatal, " Initialization of tracks merging failed");
  enter_banner("JC", "JC      3.20/01  020403 ");
  // Back to the top directory, so that later bookings do not fall into CJ.
  HCDIR("//PAWC", " ");
}
