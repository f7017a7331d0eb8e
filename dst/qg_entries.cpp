// The QG processor's protocol entries: cards and dictionary at start, the
// block selection at set-up, and the per-event routine that builds the DST
// blocks or adapts the dictionary to the DST read.
#include <vector>

#include "framework/blocks.hpp"
#include "kuip/cmdargs.hpp"
#include "dst/dst.hpp"
#include "framework/dummy.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "hbook/hbook.hpp"
#include "fortran/hollerith.hpp"
#include "framework/processors.hpp"
#include "dst/qg.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

constexpr const char* kBanner = "QG      4.20/01 020403 1";
const float kCutDefaults[22] = {0.15f, 0.94f, 5.0f, 99.99f, 999.0f, 40.0f, 0.1f,  0.2f, 0.4f,  0.0f, 0.0f,
                                0.0f,  0.1f,  0.966f, 2.5f, 50.0f, 20.0f, 0.17f, 0.25f, 0.6f, 2.0f, 0.0f};

int run_constants() { return RCLINK.I(lk::kRCO); }
int qgc() { return RCLINK.I(lk::kQGC); }
bool qghist() { return QGBDEF.I(qgb::kHist) != 0; }

}  // namespace

namespace qg {

int selected_count() {
  int l = run_constants();
  return l > 0 && IQ(l - 1) >= 10 ? IQ(l + 10) : 0;
}

int selection(int t) {
  int l = qgc();
  return l > 0 && t >= 1 && t <= 13 && IQ(l - 1) >= t ? IQ(l + t) : 0;
}

}  // namespace qg

void QGIKU() {
  auto guide = [](const std::string& cmd, std::initializer_list<std::string> lines) {
    std::vector<std::string> v(lines);
    KUGUID(cmd, v.data(), static_cast<int>(v.size()), "S");
  };
  // An integer parameter with its default and, when lo <= hi, its range.
  auto int_par = [](const char* cmd, const char* par, const char* prompt, const char* opt, int def, int lo,
                    int hi) {
    KUPAR(cmd, par, prompt, opt);
    KUPVAL(cmd, par, def, 0.0f, "", "D");
    if (lo <= hi) {
      KUPVAL(cmd, par, lo, 0.0f, "", "L");
      KUPVAL(cmd, par, hi, 0.0f, "", "H");
    }
  };
  KUCMD("/", "QG", "C");
  guide("QG", {"Commands for ZELM DST (QG) processor"});
  KUCMD("/QG", "QGBAT", "C");
  guide("QGBAT", {"Run DST processor."});
  KUACT("QGBAT", QGBAT);

  KUCMD("/QG", "PRINT", "C");
  KUPAR("PRINT", "ITEM", "Item to be printed", "C");
  KUPVAL("PRINT", "ITEM", 0, 0.0f, "TERSE", "D");
  KUPVAL("PRINT", "ITEM", 0, 0.0f,
         "TERSE,EVENT,GNRL,CTRK,ECAL,PRES,HCAL,MUON,FDET,VRTX,ATRK,SIW,DTE,TREE,JETS,XTRA,MASS", "V");
  KUPAR("PRINT", "NUMBER", "Item number to be printed", "I");
  KUPVAL("PRINT", "NUMBER", 0, 0.0f, "", "DL");
  guide("PRINT", {"Print various pieces of DST information"});
  KUACT("PRINT", QGINPR);

  KUCMD("/QG", "REFIT_CTRK", "C");
  int_par("REFIT_CTRK", "ITRACK", "Track number", "I", 0, 0, 200);
  int_par("REFIT_CTRK", "IOPTZ", "Z fit option", "IO", 3, 0, 3);
  int_par("REFIT_CTRK", "IOPTXY", "XY fit option", "IO", 0, 0, 1);
  guide("REFIT_CTRK", {"Refit charged tracks.",
                       "ITRACK  number of CTRK block to update.  Non-positive",
                       "        values of ITRACK are interpreted as follows:",
                       "  i>0 update track i",
                       "  0   update all tracks",
                       " -1   update all tracks assigned to primary vertex",
                       " -2   update all tracks passing QGGBLK cuts",
                       "    IOPTZ  steering code for Z constraints.  If lowest order",
                       "           bit is set, a constraint is done to the primary",
                       "           vertex in Z.  Setting the next higher bit results",
                       "           in a constraint to the CJ endpoint, provided it",
                       "           has a valid value.  Higher order bits are ignored.",
                       "   IOPTXY  steering code for XY constraints.  If lowest order",
                       "           bit is set, a constraint is done to the primary",
                       "           vertex in XY.  Higher order bits are ignored."});
  KUACT("REFIT_CTRK", [] { services.QGCTRX(); });

  KUCMD("/QG", "SWAP_SI", "C");
  KUPAR("SWAP_SI", "CHSWAP", "Swap type", "CO");
  KUPVAL("SWAP_SI", "CHSWAP", 0, 0.0f, "si", "D");
  KUPVAL("SWAP_SI", "CHSWAP", 0, 0.0f, "SI,SX,si,", "V");
  KUPAR("SWAP_SI", "CHVRTX", "Vertexing", "CO");
  KUPVAL("SWAP_SI", "CHVRTX", 0, 0.0f, "CX", "D");
  KUPVAL("SWAP_SI", "CHVRTX", 0, 0.0f, "CX,", "V");
  guide("SWAP_SI", {"Swap the CTRK banks with and without using silicon.",
                    " CHSWAP = 'SI' to select silicon tracks (rphi and z hits)",
                    "        = 'SX' to select silicon tracks (rphi hits only)",
                    "        = 'si' to select silicon tracks (rphi hits only)",
                    "        = '  ' to select non-silicon tracks",
                    " CHVRTX = 'CX' to build vertices with SI tracks",
                    "        = '  ' to skip vertex finding"});
  KUACT("SWAP_SI", [] { services.QGTOSX(); });

  KUCMD("/QG", "DEDX_IMPROVE", "C");
  int_par("DEDX_IMPROVE", "ICTRK", "Track no", "I", 0, 1, 0);
  int_par("DEDX_IMPROVE", "MODE", "Mode", "IO", 1, 1, 0);
  int_par("DEDX_IMPROVE", "IWT", "Weight option", "IO", 1, 1, 0);
  guide("DEDX_IMPROVE", {"Improve the dE/dx measurement",
                         "      ICTRK  =  0  update ALL  charged tracks",
                         "             >  0  update ONLY charged track no. ICTRK",
                         "      IMODE  =  1  update dE/dx and error only",
                         "             =  2  update weights only",
                         "             =  3  update dE/dx, error and weights",
                         "             <  0  don't report updates of CTRK blocks",
                         "                     abs(IMODE) gives mode option",
                         "      IWT    =  1  FAST option for weights (1-dim, less accurate, fast)",
                         "             =  2  FULL option for weights (2-dim, standard DST, slow)",
                         "             =  3  automatic selection of FULL/FAST option",
                         "                     according to momentum and dE/dx",
                         "                     see routine QGDXWT for more information",
                         "             <  0  calculate signed weights",
                         "                     abs(IWT) gives weight option"});
  KUACT("DEDX_IMPROVE", [] { services.QGDXBX(); });

  KUCMD("/QG", "PHYS", "C");
  guide("PHYS", {"Recalculate the sphericity etc. Use QG/PRINT GNRL to see the result."});
  KUACT("PHYS", QGPHYS);
  KUCMD("/QG", "SMGL", "C");
  guide("SMGL", {"Call QGSMGL to smear Monte Carlo track parameters.",
                 "Use SET/SMGLP to set the values of the smearing parameters.",
                 "Use SHOW/SMGLP to show the current values of the parameters."});
  KUACT("SMGL", [] { services.QGSMGL(); });

  KUCMD("/QG", "SET", "N");
  guide("SET", {"Set some QG parameters"});
  KUCMD("/QG/SET", "CUTS", "C");
  KUPAR("CUTS", "ITEM", "Item to cut on", "C");
  KUPVAL("CUTS", "ITEM", 0, 0.0f, "PT,CST,D0,Z0,CH2,NHIT,EEC,EHC,PGR,EGR,HGR", "V");
  KUPAR("CUTS", "CUT", "Value of the cut", "R");
  KUPVAL("CUTS", "CUT", 0, 0.0f, "", "D");
  guide("CUTS", {"Set cuts for physics analysis and printing."});
  KUACT("CUTS", QGINSE);
  KUCMD("/QG/SET", "BLOCKS", "C");
  guide("BLOCKS", {"Set the Block generation on or off.", "All blocks must be specified each time (or 'ALL ')",
                   "QGSETR is called."});
  KUACT("BLOCKS", QGINSE);
  KUCMD("/QG/SET", "SMGLP", "C");
  for (auto [par, prompt] : {std::pair<const char*, const char*>{"KAPPA", "Smearing of Kappa"},
                             {"PHI0", "Smearing of Phi0"},
                             {"D0", "Smearing of D0"},
                             {"TANLAM", "Smearing of TanLam"},
                             {"Z0", "Smearing of Z0"}}) {
    KUPAR("SMGLP", par, prompt, "RO");
    KUPVAL("SMGLP", par, 0, 1.0f, "", "D");
    KUPVAL("SMGLP", par, 0, 0.0f, "", "L");
  }
  guide("SMGLP", {"Set values of track smearing parameters used by QGSMGL.",
                  "Typing SMGLP without arguments resets the parameters to 1."});
  KUACT("SMGLP", QGINSE);

  KUCMD("/QG", "SHOW", "N");
  guide("SHOW", {"Show various QG parameters."});
  for (auto [name, text] : {std::pair<const char*, const char*>{"CUTOFFS", "Show the cut-offs."},
                            {"BLOCKS", "Show which blocks are activated."},
                            {"SMGLP", "Show values of smearing parameters used by QGSMGL."}}) {
    KUCMD("/QG/SHOW", name, "C");
    guide(name, {text});
    KUACT(name, QGINSH);
  }
  KUCMD("/QG/SHOW", "DRTREE", "C");
  guide("DRTREE", {"Draw particle decay tree diagram."});
  KUACT("DRTREE", QGDRTR);
  KUCMD("/", "QG", "E");
}


void QGINIT() {
  enter_banner("QG", kBanner, kLibraryDate, 40903);

  QGBDEF.I(qgb::kHist) = 0;
  FFKEY("QGHIST", QGBDEF.at(qgb::kHist), 1, "LOGICAL");
  FFKEY("QGANAL", QGAN.at(qgsm::kAnal), 12, "MIXED");
  services.QGFDIN();
  QGDATA();
  QGMDAT(qg::kProgramVersion);

  for (int k = 1; k <= 22; ++k) QGCUTS.R(k) = kCutDefaults[k - 1];
  FFKEY("QGCUTS", QGCUTS.rat(qgcut::PT), 22, "REAL");
  QGBKTH.I(qgsm::kLgThresh) = 20;
  QGBKTH.I(qgsm::kLgThresh + 1) = 40;
  FFKEY("QGBKTH", QGBKTH.at(qgsm::kLgThresh), 2, "INTEGER");
  RCNTRL.I(rc::kQgPrint) = 0;
  RCNTRL.I(rc::kQgPrint + 1) = 0;
  RCNTRL.I(rc::kQgPrint + 2) = 1;
  FFKEY("QGPBLK", RCNTRL.at(rc::kQgPrint), 3, "INTEGER");
  for (int k = 0; k < 20; ++k) RCNTRL.I(rc::kQgBlk + k) = fortran::hollerith("    ");
  FFKEY("QGBLK", RCNTRL.at(rc::kQgBlk), 20, "MIXED");
  for (int k = 1; k <= 5; ++k) QGSMDR.R(k) = 1.0f;
  FFKEY("QGSMGLP", QGSMDR.rat(qgsm::kKappa), 5, "REAL");
  for (int k = 1; k <= 5; ++k) QGGLOP.R(k) = 0.0f;
  FFKEY("QGGLOBP", QGGLOP.rat(qgsm::kGlobp), 5, "REAL");
  for (int k = 1; k <= 10; ++k) QGSIZC.I(k) = 0;
  FFKEY("QGSIZL", QGSIZC.at(qgsz::kSizl), 10, "INTEGER");
  for (int k = 11; k <= 110; ++k) QGSIZC.R(k) = -99.0f;
  FFKEY("QGSIZR", QGSIZC.rat(qgsz::kSizr), 100, "REAL");
  QGSIZC.I(qgsz::kVersion) = 0;
  FFKEY("QGSIZV", QGSIZC.at(qgsz::kSizv), 1, "INTEGER");
  QGBARF.I(qgbar::kRunFirst) = 1;
  QGBARF.I(qgbar::kRunLast) = 999999;
  FFKEY("QGRUNR", QGBARF.at(qgbar::kRunFirst), 2, "INTEGER");
  QGBARF.I(qgbar::kRunf) = 0;
  for (int k = 4; k <= 23; ++k) QGBARF.I(k) = fortran::hollerith("    ");
  FFKEY("QGRUNF", QGBARF.at(qgbar::kRunf), 21, "MIXED");
  for (int k = 1; k <= 12; ++k) QGAN.I(12 + k) = fortran::hollerith("    ");
  QGAN.I(qgsm::kAnal + 1) = fortran::hollerith("ALL ");

  QGBDEF.I(qgb::kNreg) = 0;
  QGBDEF.I(qgb::kMaxReg) = 0;
  MZIOCH(QGBDEF.at(qgb::kIoch), 1, "*I-F");
  services.QGDXIN();
  services.QGFIXI();
}

void QGSETR() {
  int n = 0;
  RGETNB(RCNTRL.at(rc::kQgBlk), n);
  RCNTRL.I(rc::kQgNblk) = n;
  int lrco = run_constants(), lq = qgc();
  if (lrco <= 0 || lq <= 0) return;
  int nd = IQ(lq - 1) < 13 ? IQ(lq - 1) : 13;
  for (int t = 1; t <= nd; ++t) IQ(lq + t) = 0;
  IQ(lrco + 10) = 0;
  if (n == 0) return;
  if (RCNTRL.I(rc::kQgBlk) == fortran::hollerith("ALL ")) {
    set_rcrep("All QG subprocesses selected.");
    REPORT("QGSETR", 1, Severity::info);
    for (int t = 1; t <= nd; ++t) IQ(lq + t) = t;
    IQ(lrco + 10) = 13;
  } else {
    int found = 0;
    for (int k = 0; k < n; ++k) {
      int32_t w = RCNTRL.I(rc::kQgBlk + k);
      int t = 1;
      while (t <= 13 && QGBDEF.I(qgb::kIds + t - 1) != w) ++t;
      if (t <= 13) {
        ++found;
        if (t <= nd) IQ(lq + t) = found;
      } else {
        set_rcrep("process " + fortran::hollerith_text(w) + " not found");
        REPORT("QGSETR", 2, Severity::warning);
      }
    }
    IQ(lrco + 10) = found;
  }
  int nrerun = RCNTRL.I(rc::kRerunCount);
  if (nrerun > 20) nrerun = 20;
  if (nrerun > 0 && JUCOMP("QG", RCNTRL.at(rc::kRerun), nrerun) > 0)
    for (int t = 1; t <= nd; ++t) IQ(lq + t) = -IQ(lq + t);
  if (qghist()) services.QGBOOH();
}

void QGBAT() {
  if (qghist()) HCDIR("//PAWC/QG", " ");
  int lqg = qg::header();
  if (qg::selected_count() != 0 && lqg > 0) {
    bool dst = false;
    for (int t = 1; t <= IQ(lqg - 3); ++t) dst = dst || LQ(lqg - t) != 0;
    if (dst) {
      set_rcrep("Reading DST while QGBLK card present");
      REPORT("QGBAT", 1, Severity::warning);
    } else {
      IQ(lqg - 5) = qg::kProgramVersion;
      // The blocks are built with the tables of the version written.
      QGMDAT(qg::kProgramVersion);
      MZLINT(GCBANK.I(gcbank::IXSTOR), "/QGLINT/", QGLINT.I(1), QGLINT.I(9), QGLINT.I(1));
      QGRNUM();
      if (qg::selection(qg::kGNRL) != 0) QGGNRL();
      if (qg::selection(qg::kCTRK) != 0) QGCTRK();
      if (qg::selection(qg::kPRES) != 0) QGPRES();
      if (qg::selection(qg::kECAL) != 0) {
        QGECAL();
        QGPKNG();
      }
      if (qg::selection(qg::kTOF) != 0) QGTOF();
      if (qg::selection(qg::kHCAL) != 0) QGHCAL();
      if (qg::selection(qg::kMUON) != 0) QGMUON();
      int nfcl = 0;
      if (qg::selection(qg::kFDET) != 0) QGFDET(nfcl);
      if (qg::selection(qg::kVRTX) != 0) QGVRTX();
      if (qg::selection(qg::kSIW) != 0) QGSIW();
      if (qg::selection(qg::kDTE) != 0) QGDTE();
      if (RCLINK.I(lk::kMC) > 0 && qg::selection(qg::kECAL) != 0) QGEMMC();
      QGMERG();
      // The event counts of the general block.
      int32_t iw[88] = {};
      float rw[55] = {};
      int ni = 0, nr = 0;
      QGFBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
      struct Count {
        int pos;
        const char* type;
      };
      const Count counts[] = {{QGGIPA.JGNCTR, "CTRK"}, {QGGIPA.JGNPRE, "PRES"}, {QGGIPA.JGNECA, "ECAL"},
                              {QGGIPA.JGNTOF, "TOF "}, {QGGIPA.JGNHCA, "HCAL"}, {QGGIPA.JGNMUO, "MUON"},
                              {QGGIPA.JGNFDE, "FDET"}, {QGGIPA.JGNVTX, "VRTX"}, {QGGIPA.JGNATR, "ATRK"},
                              {QGGIPA.JGNSIW, "SIW "}, {QGGIPA.JGTENC, "DTE "}};
      for (const Count& c : counts) {
        int n = 0;
        QGNBLK(c.type, n);
        if (c.pos >= 1 && c.pos <= 88) iw[c.pos - 1] = n;
      }
      if (QGGIPA.JGNFCL >= 1 && QGGIPA.JGNFCL <= 88) iw[QGGIPA.JGNFCL - 1] = nfcl;
      int nio = 0, nro = 0;
      QGSBLK("GNRL", 1, QGGIPA.NGI, iw, nio, QGGRPA.NGR, rw, nro);
      QGPHYS();
    }
  }
  services.QGSICS();
  lqg = qg::header();
  if (lqg > 0) QGMDAT(IQ(lqg - 5));
  if (lqg > 0 && IQ(lqg - 5) == 407) QGBMAG();
  QGEBEA();
  int first = RCNTRL.I(rc::kQgPrint), last = RCNTRL.I(rc::kQgPrint + 1), step = RCNTRL.I(rc::kQgPrint + 2);
  int nev = CRO.I(cro::kEventsRead);
  if (step < 1) step = 1;
  if (nev >= first && nev <= last && (nev - first) % step == 0) QGPEVT();
  if (QGBDEF.I(qgb::kNreg) > 0) QGFILL();
  QGLINT.I(1) = 0;
  if (qghist()) {
    services.QGANAL();
    HCDIR("//PAWC", " ");
  }
}


namespace {
bool g_prepare_job_done = false;
void forget_prepare_job() { g_prepare_job_done = false; }
}  // namespace
XTAVO_JOB_RESET(forget_prepare_job, kDst)

void qg::prepare_job_once() {
  if (g_prepare_job_done) return;
  g_prepare_job_done = true;
  framework::prepare_job();
  QGINIT();
}
