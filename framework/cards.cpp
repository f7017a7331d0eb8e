// The framework's own initialisation: control-word defaults, the version
// group, the record-header descriptors and the framework's data cards.
#include "framework/blocks.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "zebra/zebra.hpp"

namespace {

// Both ends are included; a range with to below from writes nothing.
void fill(int from, int to, int32_t v) {
  for (int k = from; k <= to; ++k) RCNTRL.I(k) = v;
}

// Text words need four blank characters rather than 0. Twenty such words, the usual length of a
// name here, hold 80 characters.
void blank(int from, int to) { fill(from, to, fortran::hollerith("    ")); }

// For integer and mixed cards in /RCNTRL/; real words and words of other blocks call FFKEY
// directly.
void key(const char* name, int word, int n, const char* type) { FFKEY(name, RCNTRL.at(word), n, type); }

}  // namespace

// Sets every default before the cards are declared. FFKEY only ties a card name to an address, so
// a word whose card is not given keeps the default set here.
void QVINIT() {
  for (int k = 9; k <= 204; ++k) CRVER.I(k) = 0;
  enter_banner("QV", kTavoBanner, kLibraryDate, 0);

  CRO.I(cro::kSimVersion) = 129;
  CRO.I(cro::kEventsRead) = 0;
  CRO.I(cro::kJobDate) = ZDATIM.I(1);
  CRO.I(cro::kJobTime) = ZDATIM.I(2);
  CRO.I(4) = 0;

  RCNTRL.I(rc::kProcessed) = 0;
  fill(294, 297, 0);
  fill(rc::kSudbDate, rc::kSudbTime, 0);
  // The cut windows start wide open, 0 to 9999.
  RCNTRL.I(rc::kCutTracksMin) = 0;
  RCNTRL.I(rc::kCutTracksMax) = 9999;
  RCNTRL.R(rc::kCutEcalMin) = 0.0f;
  RCNTRL.R(rc::kCutEcalMax) = 9999.0f;
  RCNTRL.R(rc::kCutHcalMin) = 0.0f;
  RCNTRL.R(rc::kCutHcalMax) = 9999.0f;
  RCNTRL.I(rc::kCutMuonMin) = 0;
  RCNTRL.I(rc::kCutMuonMax) = 9999;
  fill(rc::kGetRun, rc::kGetSelection, 0);
  RCNTRL.I(rc::kDropSwitch) = 1;
  RCNTRL.I(rc::kOutputRefused) = 0;
  // Stands until something records how the job ended; QVEVNT puts 2 here at the time limit.
  RCNTRL.I(rc::kEndStatus) = 99;
  fill(rc::kNameCounts, rc::kQgNblk, 0);
  RCNTRL.I(rc::kRerunCount) = 0;
  RCNTRL.I(rc::kCalDbAttached) = 0;
  // Blank until filled; RCPREP hands these names to RCASET as top directories.
  for (int k = 1; k <= 15; ++k) QVCEXP[k].assign(4, ' ');
  fill(rc::kCardError, rc::kMemoryOut, 0);
  fill(561, 570, 0);
  fill(rc::kEvSelMask, rc::kEvSelBits, 0);

  // Units in use are marked by other values, so the words start at 0, apart from word 6. Words in
  // none of these lists, 12 or 231 for example, are left untouched.
  for (int k : {1, 2, 3, 4, 5, 10, 11, 19, 20, 22, 23, 28, 31, 230, 241, 258}) QVUNIT.I(k) = 0;
  QVUNIT.I(6) = -1;
  for (int k = 32; k <= 130; ++k) QVUNIT.I(k) = 0;
  for (int k = 131; k <= 229; ++k) QVUNIT.I(k) = 0;
  for (int k = 232; k <= 240; ++k) QVUNIT.I(k) = 0;
  for (int k = 242; k <= 249; ++k) QVUNIT.I(k) = 0;
  for (int k = 250; k <= 257; ++k) QVUNIT.I(k) = 0;
  // The index is the unit number plus 8, so entries 1 to 8 belong to units -7 to 0 and entry 107
  // to unit 99.
  for (int k = 1; k <= 107; ++k) COUNIT[k] = k <= 8 ? "???     " : std::string(8, ' ');
  // Entries 13 to 15 are units 5 to 7.
  for (int k : {13, 14, 15}) COUNIT[k] = "System  ";
  if (gDisplayUnits) {
    // Entry u + 8 labels unit u.
    COUNIT[1 + 8] = "HIGZ    ";
    COUNIT[41 + 8] = "Gosip   ";
    COUNIT[42 + 8] = "Gks_err.";
    for (int u = 43; u <= 49; ++u) COUNIT[u + 8] = u == 47 ? "METAOUT " : "Tavo_Gks";
    for (int u = 91; u <= 93; ++u) COUNIT[u + 8] = "Kolm_Gks";
  }

  RSSYST();

  // Describes the record header to ZEBRA: five integers, nine bit words, the rest integers. The
  // two packed words go to kHeaderDesc, which is passed along with each header written, so the
  // format must follow the header's layout.
  MZIOCH(QVPAR.at(1), 2, "5I 9B -I");
  CRO.I(cro::kHeaderDesc) = QVPAR.I(1);
  CRO.I(cro::kHeaderDesc + 1) = QVPAR.I(2);
  std::string f = "I -F";
  f = "10" + f;
  // The format comes out as "10I -F": ten integers, then reals to the end.
  MZIOCH(CFPAR.at(1), 2, f);

  // Defaults of the card words, then the cards in their order.
  RCNTRL.R(rc::kTsafe) = 20.0f;
  RCNTRL.R(rc::kFzLimit) = -1.0f;
  RCNTRL.I(rc::kTrigFirst) = 0;
  // QVEVNT goes on reading while this is above the number of events read.
  RCNTRL.I(rc::kTrigLast) = 10000000;
  RCNTRL.I(rc::kTrigStep) = 1;
  // A range of 0 to 0 switches debugging off, since the first event counts as 1.
  RCNTRL.I(rc::kDebugFirst) = 0;
  RCNTRL.I(rc::kDebugLast) = 0;
  RCNTRL.I(rc::kDebugStep) = 1;
  RCNTRL.I(rc::kDebugLevel) = 1;
  RCNTRL.I(rc::kMonitor) = 0;
  RCNTRL.I(rc::kZverify) = 0;
  RCNTRL.I(rc::kZlogLevel) = -2;
  RCNTRL.I(rc::kReadTry) = 10;
  RCNTRL.I(rc::kReadTryFiles) = 5;
  // One sweep over the five detector name lists, which works only as long as they lie one after
  // another from CENTRAL to FORW.
  blank(rc::kCentralNames, rc::kForwNames + 19);
  blank(rc::kRerun, rc::kRerun + 19);
  // The file cards share one pattern: leading number words set to 0, then 20 name words set to
  // blanks. FILE takes 26 words, 6 numbers and the name.
  fill(rc::kFileType, rc::kFileAccess, 0);
  blank(rc::kFileName, rc::kFileName + 19);
  fill(rc::kFatType, rc::kFatName - 1, 0);
  blank(rc::kFatName, rc::kFatName + 19);
  fill(rc::kCatType, rc::kCatPattern - 1, 0);
  blank(rc::kCatPattern, rc::kCatPattern + 19);
  RCNTRL.I(rc::kCatalog) = 0;
  blank(rc::kCatalog + 1, rc::kCatalog + 20);
  RCNTRL.I(rc::kFatmen) = 0;
  RCNTRL.I(rc::kFatmen + 1) = -1;
  RCNTRL.I(rc::kFatmen + 2) = 0;
  RCNTRL.I(rc::kGetDevice) = 0;
  blank(rc::kGetDeviceType, rc::kGetDeviceName + 19);
  fill(rc::kDadType, rc::kDadName - 1, 0);
  blank(rc::kDadName, rc::kDadName + 19);
  fill(rc::kNanoDir, rc::kNanoName - 1, 0);
  blank(rc::kNanoName, rc::kNanoName + 19);
  fill(rc::kEvtDir, rc::kEvtName - 1, 0);
  blank(rc::kEvtName, rc::kEvtName + 19);
  fill(rc::kMasterDir, rc::kMasterPattern - 1, 0);
  blank(rc::kMasterPattern, rc::kMasterPattern + 19);
  fill(rc::kEventRun, rc::kReadInStep, 0);
  // Zeros and not blanks, because RCASET takes a first word of 0 as an unused pair. Each card has
  // 23 pairs, hence 46 words.
  fill(rc::kCalRead, rc::kCalWrite + 45, 0);
  fill(rc::kTtBat, rc::kScBat, 0);
  // Only a value above 0 turns packing on.
  RCNTRL.I(rc::kDdPack) = -1;
  RCNTRL.I(rc::kDdUnpack) = 0;
  // Constants are written once a job and not to the DST, as RGETCA reads this value.
  RCNTRL.I(rc::kConstant) = -1;
  RCNTRL.I(rc::kScan) = 0;
  // The chain updates the header only when this is exactly 1.
  RCNTRL.I(rc::kUpdate) = -1;
  RCNTRL.I(rc::kNoEbUpdt) = 0;
  RCNTRL.I(rc::kNoDrop) = 0;
  RCNTRL.I(rc::kKeepJunk) = 0;
  MONITO.I(monito::kPartial) = 250;
  fill(rc::kLlBat, rc::kLaBat, 0);
  // The last digit picks the swap, 1 for "si" and 2 for "SI", and 11 or more adds the "CX"
  // vertices: 1 gives "si" alone, 12 gives "SI" with "CX".
  RCNTRL.I(rc::kQgToSi) = 1;
  fill(rc::kEvSelWord, rc::kEvSelBitNumber, 0);

  // Real cards need the address as a real, which rat gives.
  FFKEY("TSAFE", RCNTRL.rat(rc::kTsafe), 1, "REAL");
  FFKEY("FZLIMIT", RCNTRL.rat(rc::kFzLimit), 1, "REAL");
  key("TRIGGER", rc::kTrigFirst, 3, "INTEGER");
  key("DEBUG", rc::kDebugFirst, 4, "INTEGER");
  key("MONITOR", rc::kMonitor, 1, "INTEGER");
  key("ZVERIFY", rc::kZverify, 1, "INTEGER");
  key("ZLOGLEV", rc::kZlogLevel, 1, "INTEGER");
  key("READTRY", rc::kReadTry, 2, "INTEGER");
  key("CENTRAL", rc::kCentralNames, 20, "MIXED");
  key("ECAL", rc::kEcalNames, 20, "MIXED");
  key("HCAL", rc::kHcalNames, 20, "MIXED");
  key("MUON", rc::kMuonNames, 20, "MIXED");
  key("FORW", rc::kForwNames, 20, "MIXED");
  key("RERUN", rc::kRerun, 20, "MIXED");
  key("FILE", rc::kFileType, 26, "MIXED");
  // Shares the name words of FILE, so whichever card is read last decides the name, while the six
  // numbers stay those of FILE.
  key("SUDB", rc::kFileName, 20, "MIXED");
  key("FATFILE", rc::kFatType, 24, "MIXED");
  key("CATFILE", rc::kCatType, 26, "MIXED");
  key("CATALOG", rc::kCatalog, 21, "MIXED");
  key("FATMEN", rc::kFatmen, 3, "INTEGER");
  key("GETDEVIC", rc::kGetDevice, 22, "MIXED");
  key("DADFILE", rc::kDadType, 25, "MIXED");
  key("NANOFILE", rc::kNanoDir, 24, "MIXED");
  key("EVTFILE", rc::kEvtDir, 25, "MIXED");
  key("MASTERNA", rc::kMasterDir, 23, "MIXED");
  key("EVENT", rc::kEventRun, 4, "INTEGER");
  key("READIN", rc::kReadInFirst, 3, "INTEGER");
  // The same four words as EVENT; the two cards are alternatives and the later one wins.
  key("GET", rc::kEventRun, 4, "INTEGER");
  key("CALREAD", rc::kCalRead, 46, "MIXED");
  key("CALWRITE", rc::kCalWrite, 46, "MIXED");
  key("TTBAT", rc::kTtBat, 1, "INTEGER");
  key("TRBAT", rc::kTrBat, 1, "INTEGER");
  key("FIBAT", rc::kFiBat, 1, "INTEGER");
  key("SCBAT", rc::kScBat, 1, "INTEGER");
  key("DDPACK", rc::kDdPack, 1, "INTEGER");
  key("DDUNPACK", rc::kDdUnpack, 1, "INTEGER");
  key("CONSTANT", rc::kConstant, 1, "INTEGER");
  key("SCAN", rc::kScan, 1, "INTEGER");
  key("UPDATE", rc::kUpdate, 1, "INTEGER");
  key("NOEBUPDT", rc::kNoEbUpdt, 1, "INTEGER");
  key("NODROP", rc::kNoDrop, 1, "INTEGER");
  key("KEEPJUNK", rc::kKeepJunk, 1, "INTEGER");
  // Lives in /MONITO/, out of reach of key().
  FFKEY("PARTIAL", MONITO.at(monito::kPartial), 1, "INTEGER");
  key("LLBAT", rc::kLlBat, 1, "INTEGER");
  key("LABAT", rc::kLaBat, 1, "INTEGER");
  key("QGTOSI", rc::kQgToSi, 1, "INTEGER");
  key("EVSEL", rc::kEvSelWord, 3, "MIXED");
}
