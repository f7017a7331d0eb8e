// The framework's global blocks, addressed by word number from 1.
#pragma once
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /CRO/: run, event and record-header words shared by every processor.
inline fortran::Common<100> CRO;
XTAVO_JOB_BLOCK(CRO);
namespace cro {
constexpr int kJobDate = 1, kJobTime = 2;
constexpr int kSimVersion = 3;     // simulation version of a simulated event
constexpr int kInteractive = 5;    // 1: interactive program
constexpr int kInputUnit = 6;      // FFREAD input unit
constexpr int kPrintUnit = 7;      // every framework print goes here
constexpr int kEventsRead = 8;
constexpr int kExperiment = 9, kRun = 10, kEvent = 11;
constexpr int kDebug = 12;
constexpr int kHeaderWords = 13;   // number of header words of the record
constexpr int kHeaderDesc = 14;    // words 14-15: I/O descriptor of the header
constexpr int kHeader = 16;        // words 16-79: the 64 header words
// The word of header word k (1-64).
constexpr int header(int k) { return kHeader - 1 + k; }
}  // namespace cro

// The 64 header words of an event record by their names in the header
// dictionary: header word k is /CRO/ word cro::header(k) and REV data word k.
namespace hword {
constexpr int kDat = 1;                // record type; upper bits: compressed-DST packing
constexpr int kExpt = 2, kRun = 3, kEvt = 4;
constexpr int kBun = 5;                // bunch word
constexpr int kDets = 6, kTrgs = 7;    // detector and trigger status, two bits per processor
constexpr int kTrwd = 8, kTrwc = 9, kTrwb = 10, kTrwa = 11;  // trigger words
constexpr int kFity = 12;              // filter type
constexpr int kEvty = 13, kEvt2 = 14;  // event-type words
constexpr int kDate = 15, kTime = 16;
constexpr int kPver = 17;              // program version, set when the event is written
// The event summary the chain refills from the GNRL block: charged tracks,
// electromagnetic and hadronic energy (MeV), muons, vertices.
constexpr int kNctr = 18, kEcal = 19, kHcal = 20, kNmuo = 21, kNvtx = 22;
constexpr int kEbea = 23, kFill = 24;  // beam energy (MeV), fill
constexpr int kTape = 25, kReci = 26, kProd = 27, kReco = 28;  // bookkeeping
constexpr int kCdat = 29, kCtim = 30;  // calibration date and time
constexpr int kSulm = 31, kDaqs = 32, kFidd = 33, kFist = 34, kQvst = 35;
// More of the summary: thrust (x 10000) and its axis' cos theta, missing
// momentum (MeV), counts and energy sums (MeV) of the central tracks, the
// barrel and end-cap lead glass, the hadron towers, the pole tips, the
// hadron strips and the forward detectors.
constexpr int kThru = 36, kCthr = 37, kMepx = 38, kMepy = 39, kMepz = 40;
constexpr int kNct = 41, kSct = 42, kNeb = 43, kSeb = 44, kNee = 45, kSee = 46;
constexpr int kNht = 47, kSht = 48, kNhpt = 49, kShpt = 50, kShs = 51, kShps = 52, kSfe = 53, kSfk = 54;
constexpr int kPrta = 55, kPrtb = 56;  // pre-trigger words handed to the trigger routines
constexpr int kPrtc = 57;              // third pre-trigger word; the beam-energy database may refresh it
constexpr int kEvlg = 58;              // event length
constexpr int kPdsf = 59, kPdsr = 60;  // status bits from position 32 on (with kDets, kTrgs)
constexpr int kPdse = 61, kPddf = 62, kPddr = 63, kPdde = 64;  // processing words
}  // namespace hword

// /RCNTRL/: framework control words and card values.
inline fortran::Common<604> RCNTRL;
XTAVO_JOB_BLOCK(RCNTRL);
namespace rc {
constexpr int kProcessed = 1;
constexpr int kEventStatus = 2;    // 0 go on, 1 skip to next event, 2 stop reading
constexpr int kTrigFirst = 3, kTrigLast = 4, kTrigStep = 5;
constexpr int kDebugFirst = 6, kDebugLast = 7, kDebugStep = 8, kDebugLevel = 9;
constexpr int kQgPrint = 10;       // 10-12: QGPBLK first, last, step
constexpr int kMonitor = 13;       // 1: time and store use measured per processor
constexpr int kZverify = 14;       // 1: the store is verified after each step
constexpr int kZlogLevel = 15;
constexpr int kRequestRun = 16;     // requested run (negative: the hot line)
constexpr int kRequestEvent = 17;   // requested event
constexpr int kSearchRun = 18, kSearchEvent = 19;  // searched in the current input
constexpr int kReadTryLeft = 20;   // read failures still accepted (READTRY's first value at the selection set-up)
constexpr int kNameCounts = 21;    // 21-25: names on the CENTRAL, ECAL, HCAL, MUON and FORW cards
constexpr int kQgNblk = 27;        // non-blank names on QGBLK
// 28-127: the processor names of the group cards, 20 words each.
constexpr int kCentralNames = 28, kEcalNames = 48, kHcalNames = 68, kMuonNames = 88, kForwNames = 108;
constexpr int kQgBlk = 148;        // 148-167: QGBLK names
constexpr int kRerunCount = 168;   // names on RERUN
constexpr int kRerun = 169;        // 169-188: RERUN names
// EVENT and GET: first run and event, last run and event; READIN: first,
// last and step of the events read.
constexpr int kEventRun = 189, kEventEvent = 190, kEventLastRun = 191, kEventLastEvent = 192;
constexpr int kReadInFirst = 193, kReadInLast = 194, kReadInStep = 195;
constexpr int kCalRead = 198;      // 198-243: CALREAD pairs (process, directory)
constexpr int kCalWrite = 244;     // 244-289: CALWRITE pairs
constexpr int kCalDbAttached = 290;  // 1 once a calibration-database file is given
constexpr int kStartupTime = 291;
constexpr int kTsafe = 292;
constexpr int kFzLimit = 293;
constexpr int kTtBat = 298, kTrBat = 299, kFiBat = 300, kScBat = 301;
constexpr int kDdPack = 302, kDdUnpack = 303;
constexpr int kConstant = 304, kScan = 305;
constexpr int kEventActive = 306;  // 1 while an event is being processed
constexpr int kDropSwitch = 307;
constexpr int kUpdate = 308, kNoDrop = 309;
// 310-317: cuts of the event-selection commands, (minimum, maximum) pairs.
constexpr int kCutTracksMin = 310, kCutTracksMax = 311;  // charged tracks
constexpr int kCutEcalMin = 312, kCutEcalMax = 313;      // electromagnetic energy (real)
constexpr int kCutHcalMin = 314, kCutHcalMax = 315;      // hadronic energy (real)
constexpr int kCutMuonMin = 316, kCutMuonMax = 317;      // muon segments
constexpr int kGetRun = 318, kGetEvent = 319;  // the next requested event of the *GET list
constexpr int kGetSelection = 320;  // 1: the *GET selection applies
constexpr int kCalDate = 321, kCalTime = 322;  // calibration in use
constexpr int kEndStatus = 323;    // the job's stop code
constexpr int kCardError = 325;
constexpr int kMemoryIn = 326, kMemoryOut = 327;  // option M of an input or output *FILE card
// The file and list cards, each's fields then its 80-character name.
// *FILE 328-353 (*SUDB fills the name only):
constexpr int kFileType = 328, kFileDir = 329, kFileUnit = 330, kFileRecl = 331, kFileOpt = 332, kFileAccess = 333;
constexpr int kFileName = 334;
// *CATFILE 354-379:
constexpr int kCatType = 354, kCatDir = 355, kCatUnit = 356, kCatRecl = 357, kCatOpen = 358, kCatListOpt = 359;
constexpr int kCatPattern = 360;
// *FATFILE 380-403:
constexpr int kFatType = 380, kFatDir = 381, kFatUnit = 382, kFatOpt = 383, kFatName = 384;
// *DADFILE 404-428:
constexpr int kDadType = 404, kDadDir = 405, kDadListUnit = 406, kDadDataUnit = 407, kDadOpt = 408, kDadName = 409;
// *NANOFILE 455-478:
constexpr int kNanoDir = 455, kNanoListUnit = 456, kNanoDataUnit = 457, kNanoOpt = 458, kNanoName = 459;
// *EVTFILE 479-503 (word 481 not used):
constexpr int kEvtDir = 479, kEvtListUnit = 480, kEvtDataUnit = 482, kEvtOpt = 483, kEvtName = 484;
// *MASTERNA 504-526 (word 505 must be 0):
constexpr int kMasterDir = 504, kMasterZero = 505, kMasterOpt = 506, kMasterPattern = 507;
constexpr int kCatalog = 429;      // 429-449: CATALOG unit and name
constexpr int kFatmen = 450;       // 450-452: FATMEN settings
constexpr int kFatmenLevel = 451, kFatmenInit = 452;
constexpr int kGetDevice = 527;    // 527-548: GETDEVIC, a number (not used), the type, 80 characters of name
constexpr int kGetDeviceType = 528, kGetDeviceName = 529;
constexpr int kKeepJunk = 571;
constexpr int kLlBat = 572, kLaBat = 573;
constexpr int kSudbDate = 574, kSudbTime = 575;  // the SU database's last update
constexpr int kQgToSi = 576;
constexpr int kReadTry = 577;      // read failures accepted in a row
constexpr int kReadTryFiles = 578; // files of a list that may fail in a row
// The header-bit selection of EVSEL: bits selected (579-588) and vetoed
// (593-602) in each of ten header words, and how many bits it asks for.
constexpr int kEvSelMask = 579, kEvSelVeto = 593;
constexpr int kEvSelBits = 589;
// EVSEL: header-word name, bit name, bit number.
constexpr int kEvSelWord = 590, kEvSelBit = 591, kEvSelBitNumber = 592;
constexpr int kNoEbUpdt = 603;
constexpr int kOutputRefused = 604;
}  // namespace rc

// /RCLINE/ and /RCREP/: the print line and the text of the next message.
inline std::string RCLINE(132, ' ');
XTAVO_JOB_VALUE(RCLINE);
inline std::string RCREP(132, ' ');
XTAVO_JOB_VALUE(RCREP);

// Set the print line or message text, blank-padded to 132 characters.
void set_rcline(const std::string& s);
void set_rcrep(const std::string& s);

// /RECNTL/: message limits per severity, per-event counting, the tally
// bank descriptor and the used length of the dummy list.
inline fortran::Common<10> RECNTL;
XTAVO_JOB_BLOCK(RECNTL);
constexpr int kDummyLength = 10;
namespace rec {
// /RECNTL/ words set by the REPORT and MESSAGE cards (word 1 below 0 also steers RMAIL)
constexpr int kLimitS = 1, kLimitI = 2, kLimitW = 3, kLimitE = 4, kLimitF = 5, kLimitC = 6;  // print limits
constexpr int kPerEvent = 7;  // lowest severity also counted per event
constexpr int kTallyIo = 8;   // 8-9: I/O descriptor of the tally banks
}  // namespace rec

// /RCDUMM/: the list of dummy processors met in a phase.
inline std::string RCDUMM(256, ' ');
XTAVO_JOB_VALUE(RCDUMM);

// /CRVER/: 52 groups of 4 words, one group per package: version x 100 +
// release, level, the date of the processor library and the date the
// package was last modified (YYMMDD).
inline fortran::Common<208> CRVER;
XTAVO_JOB_BLOCK(CRVER);
constexpr int kLibraryDate = 130314;
constexpr int kModifiedDate = 20626;

// /QVBANK/: the division indices of the framework's three trees.
inline fortran::Common<3> QVBANK;
XTAVO_JOB_BLOCK(QVBANK);
namespace qvbank {
constexpr int kEvent = 1;       // the event division (the store's division 2)
constexpr int kConstants = 2;   // R_CONSTA, the run constants
constexpr int kStatistics = 3;  // R_STATIS, the statistics
}  // namespace qvbank
inline int ixevent() { return QVBANK.I(qvbank::kEvent); }
inline int ixcons() { return QVBANK.I(qvbank::kConstants); }
inline int ixstat() { return QVBANK.I(qvbank::kStatistics); }

// /QOBANK/: the calibration database's division.
inline fortran::Common<1> QOBANK;
XTAVO_JOB_BLOCK(QOBANK);

// /QOFLAG/: calibration-database state.
inline fortran::Common<7> QOFLAG;
XTAVO_JOB_BLOCK(QOFLAG);
namespace qoflag {
constexpr int kError = 1;          // error code of the last database call, 0 success
constexpr int kReadInEvent = 2;    // records read during the current event
constexpr int kReadLast = 3;       // records read by the last QOGET
constexpr int kRefresh = 4;        // 1: every read is repeated
constexpr int kNewExperiment = 5;  // 1: reads with option E are repeated
constexpr int kOptionA1 = 6, kOptionA2 = 7;  // the pair of the database's option A
}  // namespace qoflag

// /RCLINK/: words 1-4 structural (REV, RCO, RST, HEAD), 5-126 reference links.
inline fortran::Common<126> RCLINK;
XTAVO_JOB_BLOCK(RCLINK);
namespace lk {
constexpr int kREV = 1, kRCO = 2, kRST = 3, kHEAD = 4;
constexpr int kFirstRef = 5;       // the first reference link
// The event tree: REV links 1-10.
constexpr int kEX = 6, kUT = 7, kDA = 8, kCD = 9, kEC = 10, kHC = 11, kMU = 12, kFO = 13;
constexpr int kDD = 14;            // REV link 9, the dense-data part
constexpr int kQG = 15;
constexpr int kEX3 = 16;           // EX link 3
constexpr int kMC = 17;            // EX link 2, the Monte-Carlo truth bank
constexpr int kCDLinks = 18;       // 18-26: CD links 1-9
constexpr int kCV = 18, kCJ = 19, kCZ = 20, kCT = 21, kCF = 23, kCX = 24, kSI = 25, kCS = 26;
constexpr int kECLinks = 29;       // 29-34: EC links 1-6
constexpr int kTB = 29, kPB = 30, kEB = 31, kPE = 32, kEE = 33, kEM = 34;
constexpr int kHCLinks = 35;       // 35-38: HC links 1-4
constexpr int kHB = 35, kHE = 36, kHP = 37, kHM = 38;
constexpr int kMULinks = 39;       // 39-41: MU links 1-3
constexpr int kMB = 39, kME = 40, kMM = 41;
constexpr int kFD = 42, kSW = 43;  // FO links 1 and 3
constexpr int kEventLast = 44;     // 6-44: cleared for every event
// The run-constants tree: RCO links 1-10.
constexpr int kEXC = 45, kUTC = 46, kDAC = 47, kCDC = 48, kECC = 49, kHCC = 50, kMUC = 51, kFOC = 52;
constexpr int kQGC = 54;
constexpr int kEXC3 = 55, kEXC2 = 56;  // EXC links 3 and 2
constexpr int kCDCLinks = 57;      // 57-67: CDC links 1-11
constexpr int kECCLinks = 68;      // 68-73: ECC links 1-6
constexpr int kHCCLinks = 74;      // 74-77: HCC links 1-4
constexpr int kMUCLinks = 78;      // 78-80: MUC links 1-3
constexpr int kFOC1 = 81, kFOC3 = 82;  // FOC links 1 and 3
// The statistics tree: RST links 1-10.
constexpr int kEXS = 84, kUTS = 85, kDAS = 86, kCDS = 87, kECS = 88, kHCS = 89, kMUS = 90, kFOS = 91;
constexpr int kQGS = 93;
constexpr int kTE = 123;           // the TE working bank, EC link 7
constexpr int kECC7 = 124;         // ECC link 7
constexpr int kLast = 126;
}  // namespace lk

// /QVEVIA/: the event request: active, run (negative: hot line), event, Monte-Carlo flag.
inline fortran::Common<4> QVEVIA;
XTAVO_JOB_BLOCK(QVEVIA);

// /RCHTOP/: per calibration process, 1-23 the directory it reads, 24-46 the one it writes.
inline std::string RCHTOP[47];
XTAVO_JOB_VALUE(RCHTOP);

// /QVBUN/: the bunch state of the current event (integer words but 8-72).
inline fortran::Common<77> QVBUN;
XTAVO_JOB_BLOCK(QVBUN);
namespace qvbun {
constexpr int kTrains = 1;          // NTRAIN, 4 after every decoding of the header
constexpr int kBunchlets = 2;       // NBUNCH, filled bunchlets per train
constexpr int kBunchlet = 3;        // IQVBUN, the bunchlet of the event
constexpr int kFilterBunchlet = 4;  // IFIBUN, the bunchlet the filter found
constexpr int kTrain = 5;           // ITRAIN, the train of the event
constexpr int kTrainAfterNext = 7;  // mod(ITRAIN + 1, 4) + 1
constexpr int kTimes = 8;           // 8-71: the bunch times T(i, j), real
constexpr int kBunchTime = 72;      // QVBTZ, real: T(ITRAIN, IQVBUN)
constexpr int kBunchMode = 73;      // 1: the machine ran with bunchlets
constexpr int kFilterValid = 75;    // header bit 27: the filter's bunchlet is valid
constexpr int kBunchletValid = 76;  // header bit 18: the event's bunchlet is valid
constexpr int kHeaderBit19 = 77;    // header bit 19
// The word of bunch time T(i, j), train i and bunchlet j (1-8 each).
constexpr int time(int i, int j) { return 8 * j + i - 1; }
}  // namespace qvbun

// /QVSLNK/: statistics banks RSMS, RTIS, RSPS, RTI2, RSP2.
inline fortran::Common<5> QVSLNK;
XTAVO_JOB_BLOCK(QVSLNK);

// /QVPAR/ and /CFPAR/: I/O descriptors of the record header and of the
// generated-particle banks.
inline fortran::Common<2> QVPAR;
XTAVO_JOB_BLOCK(QVPAR);
inline fortran::Common<2> CFPAR;
XTAVO_JOB_BLOCK(CFPAR);

// /QVUNIT/: stream state.
inline fortran::Common<259> QVUNIT;
XTAVO_JOB_BLOCK(QVUNIT);
namespace qvunit {
constexpr int kLastOutputUnit = 4;  // unit of the last output file card
constexpr int kDadUnit = 5;         // unit of the direct-access data file
constexpr int kListEvents = 7;      // events read from the current list
constexpr int kListDataUnit = 8;    // unit of the list's data
constexpr int kListFile = 10;       // file number of the data file open for the list entry
constexpr int kMasterFirstRun = 14, kMasterLastRun = 15, kMasterRuns = 16;  // the MASTERNA runs
constexpr int kNanoRecord = 18;     // last record read from the NanoDST list
constexpr int kFileClosed = 19;     // 1 once an exchange-format file is closed
constexpr int kFollowsInput = 20;   // some output follows the input files ("=")
constexpr int kCatalogOpen = 23;    // 1 once the file catalogue is set up
constexpr int kDadMode = 24, kNanoMode = 25, kEventListMode = 26;  // 1: that list mode is on
constexpr int kByteStream = 27;     // the input is read as a byte stream or through a list
constexpr int kListMessages = 29;   // the list readers report (no "Q" option)
constexpr int kNanoOptionH = 30;    // the "H" option of the NanoDST list
constexpr int kMasterList = 31;     // 1 once a MASTERNA card found its runs
constexpr int kOutputCards = 31;    // word 31 + u: output file cards naming unit u
constexpr int kOpenings = 130;      // word 130 + u: openings of unit u
constexpr int kCatalogHandle = 231; // byte-stream handle of the open catalogue
constexpr int kInputFiles = 241;    // input files opened in the job
constexpr int kCompressed = 258;    // compressed output requested
constexpr int kDadSkipped = 259;    // events skipped in direct-access-list mode
}  // namespace qvunit

// /COUNIT/: one 8-character label per logical unit.
inline std::string COUNIT[108];
XTAVO_JOB_VALUE(COUNIT);
// Set by the display package when it is linked: the set-up then labels the
// units its graphics use (HIGZ, Gosip, Gks_err., Tavo_Gks, METAOUT, Kolm_Gks).
inline bool gDisplayUnits = false;

// /CCSYST/ and /RCSYST/: system description.
inline std::string CCSYST(312, ' ');
XTAVO_JOB_VALUE(CCSYST);
inline fortran::Common<14> RCSYST;
XTAVO_JOB_BLOCK(RCSYST);

// /SZFLAG/: run-mode flags of the simulation interface; nothing here writes them.
inline fortran::Common<200> SZFLAG;
XTAVO_JOB_BLOCK(SZFLAG);
namespace szflag {
constexpr int kSimExperiment = 176;  // the simulation's experiment number
}  // namespace szflag

// /MONITO/: monitoring words.
inline fortran::Common<100> MONITO;
XTAVO_JOB_BLOCK(MONITO);

namespace monito {
// /MONITO/ words (card PARTIAL, stored only)
constexpr int kPartial = 62;
}  // namespace monito

// /QVCEXP/: 15 experiment names of the calibration directories.
inline std::string QVCEXP[16];
XTAVO_JOB_VALUE(QVCEXP);

// A package's 24-character version banner goes into /RCREP/ and is read back
// with (8X,I1,1X,I2,1X,I2): word `first_word` of /CRVER/ becomes
// version x 100 + release and the next word the level. Blanks read as 0.
inline void enter_version(const char* banner, int first_word) {
  RCREP.assign(banner);
  RCREP.resize(132, ' ');
  auto num = [](int from, int len) {
    int v = 0;
    for (int i = from; i < from + len; ++i)
      if (RCREP[i] >= '0' && RCREP[i] <= '9') v = 10 * v + (RCREP[i] - '0');
    return v;
  };
  CRVER.I(first_word) = 100 * num(8, 1) + num(10, 2);
  CRVER.I(first_word + 1) = num(13, 2);
}

// The package's /CRVER/ group (1-52, from the processor table), 0 if unknown.
int crver_group(const char* code);
// A package's version group from its banner: version and level as
// enter_version reads them into the group of its code, then the two dates.
void enter_banner(const char* code, const char* banner, int library = kLibraryDate, int modified = kModifiedDate);
// True when the package is present (its version word is above 0).
bool present(const char* code);
