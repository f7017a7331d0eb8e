// The CS event step: the order of its stages, the CS bank tree of the event
// with the statistics and run-constants holders, the stage timer, the
// momentum scan, the link save slots, the histogram dispatcher, the bank
// dropper and the end of the job.
#include <string>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "dst/dst.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::hollerith;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nl;

using cs::kCSC;
using cs::kCSS;

bool on(int k) { return CSLOGI.I(k) != 0; }
bool timing() { return csff_i(csff::kStats, 4) == 1; }
bool general() { return CRO.I(cro::kDebug) > 0 || CSDBUG.I(10) > 0; }

// Books a bank at link jb of the bank held in the link-area word sup.
int book(int div, int32_t& sup, int jb, const char* id, int nl, int ns, int nd, int iod) {
  int32_t l = 0;
  MZBOOK(div, l, sup, -jb, id, nl, ns, nd, iod, 0);
  return l;
}

// A framework link word refreshed from link j of a bank (0 when absent).
void refresh(int word, int l, int j) {
  const int v = link(l, j);
  RCLINK.I(word) = live(v) ? v : 0;
}

// Pushes the bank in the link word to at least n links.
void push_links(int32_t& l, int n, const char* routine, int code, const char* name) {
  if (nl(l) >= n) return;
  MZPUSH(ixstor(), l, n - nl(l), 0, "R");
  if (cs::debug())
    REPORT(routine, code, Severity::info, fortran::format(name, " bank pushed to", I(3, n), " links"));
}

void silicon_geometry() {
  SILINK.I(silk::kSict) = 0;
  SILINK.I(silk::kSige) = 0;
  const int dac = RCLINK.I(lk::kDAC);
  if (nl(dac) >= 20) {
    const int sict = link(dac, 20);
    if (live(sict)) {
      SILINK.I(silk::kSict) = sict;
      if (live(link(sict, 1))) SILINK.I(silk::kSige) = link(sict, 1);
      if (live(link(sict, 2))) SILINK.I(silk::kSial) = link(sict, 2);
    }
  }
  const int sict = SILINK.I(silk::kSict), sige = SILINK.I(silk::kSige);
  if (!live(sict) || !live(sige))
    return REPORT("CSZEBR", 97, Severity::error, "No SI geometry information found");
  const int siba = link(sige, 1), sila = link(siba, 1);
  SILINK.I(silk::kSiba) = live(siba) ? siba : 0;
  SILINK.I(silk::kSila) = live(sila) ? sila : 0;
  const int bl = nl(siba), bd = zebra::bank::nd(siba), ll = nl(sila), ld = zebra::bank::nd(sila);
  if (bl == 1 && bd == 16 && ll == 1 && ld == 40) return;
  REPORT("CSZEBR", 21, Severity::error,
         fortran::format("Wrong format SI calibrations found: ", I(4, bl), I(4, bd), I(4, 1), I(4, 16),
                         fortran::X(2), I(4, ll), I(4, ld), I(4, 1), I(4, 40)));
  MZDROP(ixstor(), SILINK.I(silk::kSict), "V");
  SILINK.I(silk::kSige) = SILINK.I(silk::kSiba) = SILINK.I(silk::kSila) = 0;
}

// The cheat links: links 20 and 21 of the bank at link 4 of the Monte
// Carlo bank, when it has them.
void cheat_links() {
  SILINK.I(silk::kSimc) = 0;
  CSLINC.I(cslk::kMcTruth) = 0;
  const int chea = link(RCLINK.I(lk::kMC), 4);
  if (!live(chea)) return;
  if (nl(chea) > 19 && live(link(chea, 20))) SILINK.I(silk::kSimc) = link(chea, 20);
  if (nl(chea) > 20 && live(link(chea, 21))) CSLINC.I(cslk::kMcTruth) = link(chea, 21);
}

void result_line(const int cs) {
  const char* tail = nullptr;
  int n = 0;
  if (csff_i(csff::kOutput, 4) == 1) tail = " tracks stored in QGCS bank", n = iword(cs, 5);
  else if (csff_i(csff::kInput, 1) == 1) tail = " CT tracks updated with SI hits", n = iword(cs, 3);
  else if (csff_i(csff::kInput, 1) == 2) tail = " CTRK blocks updated with SI hits", n = iword(cs, 4);
  if (!tail) return;
  print_line(fortran::format("  CS results: ", I(3, n), " out of", I(3, iword(cs, 1)), tail));
}

void survey(const char* title) {
  DZSURV(title, ixstor(), RCLINK.I(lk::kREV));
  DZSURV(title, ixstor(), RCLINK.I(lk::kRST));
}

// Drops the chains at the set structural links of bank l that the keep
// vector does not name (a reference link leads to a bank CS does not own).
void drop_links(int l, const bool* keep, int nkeep) {
  for (int i = 1; i <= zebra::bank::ns(l); ++i) {
    if (i <= nkeep && keep[i - 1]) continue;
    int32_t d = LQ(l - i);
    if (live(d)) MZDROP(ixstor(), LQ(l - i), "L");
  }
}

}  // namespace

namespace cs {
State& state() {
  static State s;
  return s;
}
void reset_state() { state() = State{}; }
XTAVO_JOB_RESET(reset_state, kProcessor)
bool debug() { return CRO.I(cro::kDebug) > 1 || CSDBUG.I(10) > 0; }
}  // namespace cs

void CSBAT() {
  cs::State& st = cs::state();
  if (timing()) CSTIME(1);
  ++st.ncall;
  const int32_t source = cx::icxuse();
  auto leave = [&] {
    cx::icxuse() = source;
    if (timing()) CSTIME(12);
  };

  CSDBUG.clear();
  if (csff_i(csff::kDebug, 1) <= st.ncall && st.ncall <= csff_i(csff::kDebug, 2))
    for (int k = 1; k <= 10; ++k) CSDBUG.I(k) = csff_i(csff::kDebug, 2 + k);

  const int iexp = CRO.I(cro::header(hword::kExpt)) % 1000;
  if (iexp <= 1 || iexp == 6) {
    if (general())
      REPORT("CSBAT", 1, Severity::info, fortran::format("Experiment number", I(2, iexp), ": skip event"));
    return leave();
  }
  if (cs::debug()) REPORT("CSBAT", 2, Severity::info, "CSBAT called");
  if (csff_i(csff::kFlags, 7) > 0) survey("Before CSBAT");

  CSSEP4();
  CSZEBR();
  CSBMAG();
  CSSIGE();
  CSSIHI();
  CSSIMC();
  CSBPCH();
  CSMATE();
  if (csff_i(csff::kInput, 1) == 2) {
    int ierr = 0;
    services.QGTOSI("  ", "  ", ierr);
  }

  auto stage = [&](int n) {
    if (timing() && n > 0) CSTIME(n);
  };
  if (on(cslogi::kCtrk)) stage(2), CSCTRK();
  if (on(cslogi::kSmea)) {
    stage(3);
    CSSISM();
    if (on(cslogi::kSmea)) CSCTSM();
  }
  if (on(cslogi::kFitt)) stage(4), CSFITT(1);
  if (on(cslogi::kXtrp)) stage(5), CSXTRP();
  if (on(cslogi::kPatr)) stage(6), CSPATR();
  if (on(cslogi::kFitt)) stage(7), CSFITT(2);
  if (on(cslogi::kOutp)) stage(8), CSOUTP();
  if (on(cslogi::kVrtx)) stage(9), CSVERT();
  if (on(cslogi::kHist)) stage(10), CSHIST();
  if (on(cslogi::kPrnt)) CSPRNT();
  if (on(cslogi::kDump)) CSDUMP();
  if (on(cslogi::kDrop)) stage(11), CSDROP();

  CTLTMP.I(1) = 0;
  CTLINK.I(1) = 0;
  CXLINT(0);

  const int cs = RCLINK.I(lk::kCS);
  if (general() && live(cs)) result_line(cs);
  if (csff_i(csff::kFlags, 7) > 0) survey("After CSBAT");
  CSSCAN();
  if (live(RCLINK.I(lk::kCD))) refresh(lk::kCT, RCLINK.I(lk::kCD), 4);
  leave();
}

void CSZEBR() {
  const bool info = cs::debug();
  int32_t& cd = RCLINK.I(lk::kCD);
  cd = link(RCLINK.I(lk::kREV), 4);
  if (!live(cd)) {
    cd = 0;
    return REPORT("CSZEBR", 90, Severity::error, "No CD bank found");
  }
  push_links(cd, 9, "CSZEBR", 91, "CD");

  int32_t& cs = RCLINK.I(lk::kCS);
  cs = link(cd, 9);
  if (!live(cs)) {
    cs = book(ixevent(), cd, 9, "CS  ", 16, 16, 5, 2);
    if (info) REPORT("CSZEBR", 92, Severity::info, "Lift CS header bank");
  } else {
    bool any = false;
    for (int j = 1; j <= zebra::bank::ns(cs); ++j) any = any || LQ(cs - j) != 0;
    if (any) {
      REPORT("CSZEBR", 93, Severity::warning, "Some CS banks already exist and will be dropped");
      MZDROP(ixstor(), cs, "V");
    }
  }

  int32_t& cds = RCLINK.I(lk::kCDS);
  cds = link(RCLINK.I(lk::kRST), 4);
  if (!live(cds)) {
    cds = 0;
    return REPORT("CSZEBR", 94, Severity::error, "No CDS bank found");
  }
  push_links(cds, 9, "CSZEBR", 95, "CDS");
  int32_t& css = RCLINK.I(kCSS);
  css = link(cds, 9);
  if (!live(css)) {
    css = book(ixstat(), cds, 9, "CSS ", 3, 3, 19, CSZBIO.I(cszb::kCss));
    if (info) REPORT("CSZEBR", 96, Severity::info, "Lift CSS bank");
  }
  if (!live(link(css, 1))) {
    const bool mc = CRO.I(cro::header(hword::kExpt)) >= 1000;
    for (int cat = -1; cat <= (mc ? 4 : -1); ++cat) {
      CSLINC.I(cslk::kCsst) = book(ixstat(), css, 1, "CSST", 0, 0, 12, 2);
      IQ(CSLINC.I(cslk::kCsst) + 1) = cat;
      if (info) REPORT("CSZEBR", 86, Severity::info, fortran::format("Lift CSST bank for category ", I(2, cat)));
    }
  }

  int32_t& cdc = RCLINK.I(lk::kCDC);
  cdc = link(RCLINK.I(lk::kRCO), 4);
  if (!live(cdc)) {
    cdc = 0;
    return REPORT("CSZEBR", 81, Severity::error, "No CDC bank found");
  }
  int32_t& csc = RCLINK.I(kCSC);
  csc = link(cdc, 9);
  if (!live(csc)) {
    if (nl(cdc) < 9) {
      csc = 0;
    } else {
      csc = book(ixcons(), cdc, 9, "CSC ", 1, 1, 0, 2);
      if (info) REPORT("CSZEBR", 82, Severity::info, "Lift CSC bank");
    }
  }

  const int rev = RCLINK.I(lk::kREV);
  refresh(lk::kCD, rev, 4);
  refresh(lk::kQG, rev, 10);
  refresh(lk::kEX, rev, 1);
  for (int j = 1; j <= 4; ++j) refresh(lk::kCDLinks + j - 1, RCLINK.I(lk::kCD), j);
  for (int j = 7; j <= 9; ++j) refresh(lk::kCDLinks + j - 1, RCLINK.I(lk::kCD), j);

  silicon_geometry();

  if (csff_i(csff::kFlags, 11) != 0) {
    int32_t& mc = RCLINK.I(lk::kMC);
    mc = link(RCLINK.I(lk::kEX), 2);
    if (live(mc)) {
      MZDROP(ixstor(), mc, " ");
      mc = 0;
      REPORT("CSZEBR", 98, Severity::warning, "All Monte Carlo banks dropped");
    }
  }
  cheat_links();

  MZLINT(ixstor(), "/CTLINK/", CTLINK.I(1), CTLINK.I(ct::kLCTXE), CTLINK.I(1));
  MZLINT(ixstor(), "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
  CXLINT(1);
  QGFUNS();
}

void CSSAVE(int iflag) {
  const int n = iflag < 0 ? -iflag : iflag;
  if (n < 1 || n > 10)
    return REPORT("CSSAVE", 1, Severity::error, fortran::format("CSSAVE called with IFLAG=", I(4, iflag)));
  struct Slot {
    int32_t& current;
    int table;
  } slots[5] = {{CSLINC.I(cslk::kCsct), cslk::kSaveCsct},
                {CSLINC.I(cslk::kCscf), cslk::kSaveCscf},
                {CSLINC.I(cslk::kCsxt), cslk::kSaveCsxt},
                {CSLINC.I(cslk::kCshi), cslk::kSaveCshi},
                {SILINK.I(silk::kSihi), cslk::kSaveSihi}};
  for (Slot& s : slots) {
    int32_t& saved = CSLINC.I(s.table + n - 1);
    if (iflag > 0) saved = s.current;
    else s.current = saved;
  }
}

void CSTIME(int istage) {
  cs::State& st = cs::state();
  if (istage == 1) ++st.timed_events;
  const int css = link(RCLINK.I(lk::kCDS), 9);
  if (st.timed_events < 2 || !live(css) || csff_i(csff::kStats, 4) == 0 || istage < 1 || istage > 12) return;
  RCLINK.I(kCSS) = css;
  int32_t& cssu = CSLINC.I(cslk::kCssu);
  cssu = link(css, 3);
  if (!live(cssu)) {
    cssu = book(ixstat(), RCLINK.I(kCSS), 3, "CSSU", 0, 0, 24, CSZBIO.I(cszb::kCssu));
    REPORT("CSTIME", 1, Severity::info, "Lift CSSU bank");
  }
  float t = 0;
  TIMEX(t);
  IQ(cssu + istage) += 1;
  Q(cssu + 12 + istage) += t;
}

void CSSCAN() {
  cs::State& st = cs::state();
  const int n = csff_i(csff::kScan, 1);
  if (n > 0) REPORT("CSSCAN", 1, Severity::warning, "Momentum scan in progress");
  ++st.nevmom;
  if (n <= 0 || st.nevmom < n || st.imom + 2 > 20) return;
  const float p = csff_r(csff::kScan, st.imom + 2);
  if (!(p > 0)) return;
  ++st.imom;
  GCKINE.PKINE[0] = GCKINE.PKINE[1] = p;
  st.nevmom = 0;
  REPORT("CSSCAN", 3, Severity::warning, fortran::format("KINE momentum changed to", F(7, 2, p), " GeV"));
}

void CSHIST() {
  cs::State& st = cs::state();
  if (!st.hist_dir) {
    HCDIR("//PAWC", " ");
    HMDIR("CS", "S");
    st.hist_dir = true;
  }
  const std::string chhist = fortran::hollerith_text(csff_i(csff::kHist, 1));
  if (CRO.I(cro::kDebug) > 1 || CSDBUG.I(7) > 0)
    REPORT("CSHIST", 1, Severity::info, fortran::format("CSHIST called with CHHIST=", A(4, chhist)));
  const std::string codes = "123456789ABCMN";
  for (int k = 0; k < 14; ++k) {
    void (*const set)() = k < 13 ? cs::histogram_sets[k] : CSNTUP;
    if (set && chhist.find(codes[k]) != std::string::npos) set();
  }
  HCDIR("//PAWC", " ");
}

void CSDROP() {
  if (cs::debug()) REPORT("CSDROP", 1, Severity::info, "CSDROP called");
  const int cd = RCLINK.I(lk::kCD);
  if (!live(cd) || nl(cd) < 9 || !live(link(cd, 9))) return;
  bool kcs[16] = {}, kct[4] = {}, kcf[20] = {};
  auto all = [&](bool v) {
    for (bool& b : kcs) b = v;
    for (bool& b : kct) b = v;
    for (bool& b : kcf) b = v;
  };
  for (int k = 1; k <= 20; ++k) {
    const int32_t w = csff_i(csff::kKeep, k);
    if (w == hollerith("NONE")) all(false);
    else if (w == hollerith("ALL ")) all(true);
    else if (w == hollerith("CSCT")) kcs[2] = true;
    else if (w == hollerith("CSXT")) kcs[2] = kct[0] = kcf[6] = true;
    else if (w == hollerith("CSQG")) kcs[0] = true;
    else if (w != hollerith("    ") && w != 0)
      REPORT("CSDROP", 2, Severity::error,
             fortran::format("CSDROP called with invalid option: ", A(4, fortran::hollerith_text(w))));
  }
  int32_t& cs = RCLINK.I(lk::kCS);
  cs = link(cd, 9);
  drop_links(cs, kcs, 16);
  int32_t& ct = CSLINC.I(cslk::kCsct);
  for (ct = link(cs, 3); live(ct); ct = LQ(ct)) drop_links(ct, kct, 4);
  int32_t& cf = CSLINC.I(cslk::kCscf);
  for (ct = link(cs, 3); live(ct); ct = LQ(ct))
    for (int j = 1; j <= 2; ++j) {
      cf = link(ct, j);
      if (live(cf)) drop_links(cf, kcf, 20);
    }
  ct = cf = 0;
}

void CSFIN() {
  cs::State& st = cs::state();
  if (st.fin_calls++ > 0) return REPORT("CSFIN", 2, Severity::warning, "Duplicate call to CSFIN ignored");
  REPORT("CSFIN", 1, Severity::info, "CSFIN called: CS termination");
  CSPSTA();
  const std::string chhist = fortran::hollerith_text(csff_i(csff::kHist, 1));
  if (chhist.find('8') != std::string::npos) {
    HCDIR("//PAWC/CS/CSHIS8", " ");
    REPORT("CSFIN", 3, Severity::info, fortran::format("Number of momentum points =", I(3, CSHSC8.I(1))));
    CSHBSU(std::string(8, ' '));
    static const char* names[11] = {"SI", "CV", "CJ", "CVCJ", "CJCZ", "CVCJCZ",
                                    "SICV", "SICJ", "SICVCJ", "SICJCZ", "SICVCJCZ"};
    const int np = std::min(CSHSC8.I(1), 20);
    for (int i = 1; i <= np; ++i) {
      HCDIR(fortran::format("PP", I(6, CSHSC8.I(1 + i))), " ");
      CSHBSU(std::string(8, ' '));
      for (const char* n : names) {
        std::string name = n;
        name.resize(8, ' ');
        CSHBSU(name);
      }
      HCDIR("\\", " ");
    }
    CSHIF8();
  }
  HCDIR("//PAWC", " ");
}
