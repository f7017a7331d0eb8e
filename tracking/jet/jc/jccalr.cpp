// The jet-chamber calibration of each run: its records read from the
// calibration database under DAC, an old-layout structure converted, and
// the link blocks that index the structure for every other routine.
#include <cmath>
#include <string>

#include "calib/qo/qo.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

// Outlives the call that set it. When a later JCCALR reads no new CJ01, the flag still tells it
// that the structure in force was converted and that CJ02 and CJSV must not be merged into it.
bool old_layout = false;  // the structure in force came from the old layout

// DAC, from /RCLINK/ word 47 or link 3 of RCO.
int dac() {
  if (RCLINK.I(lk::kDAC) <= 0 && RCLINK.I(lk::kRCO) > 0) RCLINK.I(lk::kDAC) = jc::link(RCLINK.I(lk::kRCO), 3);
  return RCLINK.I(lk::kDAC);
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void copy_validity(int first) {
  // Copies key words 2 to 8 of the last QOGET, so it must run before another read. The callers
  // pass 1, 8 and 15, which gives CJ01, CJ02 and CJSV seven words each in JCSPOV.
  for (int k = 0; k < 7; ++k) JCSPOV.I(first + k) = QOKEYC.I(2 + k);
}

// A partial record read to link 2 of DAC stands first there, with the
// structure in force behind it: its linear structure at link j moves to
// link j of that structure's top bank and the record's own top goes.
void merge_partial(int j) {
  const int first = jc::link(dac(), 2);
  const int cjct = first > 0 ? LQ(first) : 0;
  if (first <= 0 || cjct <= 0) return;
  const int sub = jc::link(first, j);
  if (sub > 0 && jc::ns(cjct) >= j) {
    int32_t lsup = cjct;
    ZSHUNT(ixstor(), sub, lsup, -j, 1);
  }
  int32_t l = jc::link(dac(), 2);
  // Dropping a bank takes its dependent banks with it, so the wanted part has to be shunted out
  // first. Without the L option the structure behind the record survives and moves up to link 2.
  MZDROP(ixstor(), l, " ");
}

bool read_record(const std::string& top, const char* path, char letter, const char* rest, const int32_t* key) {
  int32_t& ldac = RCLINK.I(lk::kDAC);
  QOGET(ixcons(), ldac, -2, "//" + top + path, key, std::string(1, letter) + rest);
  return QOFLAG.I(qoflag::kReadLast) != 0;
}

// /CJO2N/: words 3-7 the working bank, target sector bank, old top bank,
// old sector bank and target bank of the conversion.
fortran::Common<7> CJO2N;

// Books a bank at link j of the bank in /CALKCJ/ word sup; stores it in
// /CALKCJ/ word slot (when given) and returns it.
int lift(int sup, int j, const char* name, int nl, int nd, int iod, int idn, int slot = 0) {
  // The supporting bank is looked up through its /CALKCJ/ word, so it must have been lifted with a
  // slot before its dependents. All nl links are structural, and the final 0 has MZBOOK clear the
  // whole bank.
  int32_t l = 0;
  MZBOOK(ixcons(), l, CALKCJ.I(sup), -j, name, nl, nl, nd, iod, 0);
  IQ(l - 5) = idn;
  if (slot > 0) CALKCJ.I(slot) = l;
  return l;
}

// Moves the single bank at link from of the bank in CJO2N word src to link
// to of the bank in /CALKCJ/ word dst.
void move(int src, int from, int dst, int to, const char* rename = nullptr) {
  // A missing source, a missing target or a target with too few structural links makes this a
  // silent no-op, so incomplete old structures convert as far as they go.
  const int l = jc::link(CJO2N.I(src), from);
  if (l <= 0 || CALKCJ.I(dst) <= 0 || to > jc::ns(CALKCJ.I(dst))) return;
  if (rename) IQ(l - 4) = fortran::hollerith(rename);
  ZSHUNT(ixstor(), l, CALKCJ.I(dst), -to, 0);
}

// Bounds-checked access to a data word. A read outside the bank gives 0 and a write lands in the
// scratch word, which is cleared at each such call, so short or absent banks need no tests at the
// callers.
float& rword(int l, int k) {
  static float scratch = 0.0f;
  if (l > 0 && k >= 1 && k <= jc::nd(l)) return Q(l + k);
  scratch = 0.0f;
  return scratch;
}

}  // namespace

void JCOC2N(int32_t& lsup, int jb) {
  jc::register_calkcj();
  // The new top bank, in front of the old one.
  int32_t top = 0;
  // Any structural link of the supporting bank can take the new top (the
  // old calibration goes to link 8 of the current top).
  if (lsup > 0 && jb >= 1 && jb <= jc::ns(lsup)) {
    MZBOOK(ixcons(), top, lsup, -jb, "CJCT", 8, 8, 10, 2, 0);
  } else {
    // Uses the /RCLINK/ word directly, without the lookup through RCO, so dac() must have filled
    // it before; JCCALR does this. Booking at an occupied link puts the new bank in front and
    // chains the old one behind it.
    int32_t& ldac = RCLINK.I(lk::kDAC);
    MZBOOK(ixcons(), top, ldac, -2, "CJCT", 8, 8, 10, 2, 0);
  }
  for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
  CALKCJ.I(1) = top;
  IQ(top - 5) = 2;
  // Word 5 marks the layout: the readers convert a structure when it is below 300, so this value
  // keeps the new one from being converted again.
  IQ(top + 5) = 300;
  lift(1, 1, "CJSR", 1, 1, 2, 1, 2);
  lift(1, 2, "CJLT", 2, 1, 2, 1, 292);
  lift(1, 5, "CJSV", 3, 1, 2, 1, 370);
  lift(1, 6, "CJHV", 1, 1, 2, 1, 446);
  lift(1, 7, "CJZT", 1, 1, 2, 1, 447);
  lift(2, 1, "CJSW", 24, 1, 2, 1, 3);
  lift(292, 1, "CJAS", 24, 1, 2, 1, 293);
  lift(292, 2, "CJOC", 4, 25, 3, 1, 366);
  lift(370, 1, "CJGE", 24, 15, 2, 1, 371);
  lift(370, 2, "CJGG", 1, 1, 2, 1, 444);
  lift(370, 3, "CJSU", 1, 1, 2, 1, 445);
  // Each group of 24 words is indexed by sector. For s = 24 the banks go to words 27, 267, 291,
  // 317, 395 and 419, in the numbering that JCCASL uses.
  for (int s = 1; s <= 24; ++s) {
    lift(3, s, "CJSC", 14, 1, 2, s, 3 + s);
    lift(3 + s, 12, "CJFW", 0, 160, 1, s, 243 + s);
    lift(3 + s, 13, "CJDE", 0, 160, 3, s, 267 + s);
    lift(293, s, "CJOS", 2, 1, 2, s, 293 + s);
    lift(371, s, "CJGD", 2, 1, 2, s, 371 + s);
    lift(371 + s, 1, "CJGC", 0, 20, 3, s, 395 + s);
  }
  // Registers words 3 to 7 as a temporary link area, so ZEBRA keeps them valid if banks move. Word
  // 1 is its activity flag, which is why both exits set it to zero.
  MZLINT(ixstor(), "/CJO2N/", CJO2N.I(1), CJO2N.I(3), CJO2N.I(7));
  CJO2N.I(5) = LQ(CALKCJ.I(1));
  if (CJO2N.I(5) <= 0) {
    REPORT("JCOC2N", 1, Severity::error, "No old calibration structure found");
    CJO2N.I(1) = 0;
    return;
  }
  CJO2N.I(3) = jc::link(CJO2N.I(5), 1);  // the old sector holder
  CJO2N.I(7) = jc::link(CJO2N.I(5), 2);  // the old link-2 bank
  for (int s = 1; s <= 24; ++s) {
    CJO2N.I(6) = jc::link(CJO2N.I(3), s);
    if (CJO2N.I(6) <= 0) continue;
    for (int j : {1, 2, 3, 4}) move(6, j, 3 + s, j);
    move(6, 5, 3 + s, 5, "CJGQ");
    move(6, 6, 3 + s, 6, "CJGA");
    for (int j : {7, 8, 10}) move(6, j, 3 + s, j);
    move(6, 9, 293 + s, 1);
    move(6, 11, 293 + s, 2);
    move(6, 14, 371 + s, 2);
  }
  move(7, 3, 366, 3);
  int ierr = 0;
  // Indexes the new structure again now that the old banks hang in it. The loop below needs this:
  // word 219 + s, link 10 of the sector bank, was still zero after the lifts.
  JCCASL(CALKCJ.at(1), ierr);
  if (ierr == 0) {
    static const double kQuad[8] = {-5.781545e-05, -0.0001112773, -3.125194e-05, 0.0002399381,
                                    0.0001044839,  0.0001078663,  2.909557e-05,  0.0001075549};
    static const float kNear[6] = {-25.0f, 67.0f, 14.16f, -0.3819f, -0.001093f, 0.000057f};
    const int holder = CJO2N.I(3);
    for (int s = 1; s <= 24; ++s) {
      const int d = CALKCJ.I(219 + s), g = CALKCJ.I(395 + s);
      // Moves n words and clears their source. The three calls fill words 1 to 19 of the 20-word
      // CJGC bank. They must come before the constants below, which overwrite word 9 of the source
      // and word 17 of the target.
      auto take = [&](int from, int to, int n) {
        for (int k = 0; k < n; ++k) {
          rword(g, to + k) = rword(d, from + k);
          rword(d, from + k) = 0.0f;
        }
      };
      take(68, 1, 6);
      take(58, 7, 10);
      take(9, 17, 3);
      for (int k = 0; k < 6; ++k) rword(d, 74 + k) = kNear[k];
      // One constant serves three neighbouring sectors: s = 1 to 3 take entry 0, and s = 22 to 24
      // take entry 7.
      rword(d, 9) = static_cast<float>(kQuad[(s - 1) / 3]);
      rword(g, 17) = 5.68e-05f;
      const int fw = CALKCJ.I(243 + s);
      for (int j = 1; j <= 160 && fw > 0; ++j) {
        // The old holder keeps one bit per sector in two sets of 160 words. Bit s - 1 of words j
        // and 160 + j become one number: both set gives 1001, the first alone 1000, the second
        // alone 1.
        const int a = (jc::word(holder, j) >> (s - 1)) & 1, b = (jc::word(holder, 160 + j) >> (s - 1)) & 1;
        IQ(fw + j) = 1000 * a + b;
      }
    }
    const int oc = CALKCJ.I(366);
    const int b1 = jc::link(CJO2N.I(7), 1), b2 = jc::link(CJO2N.I(7), 2);
    for (int k = 1; k <= 2; ++k) rword(oc, k) = rword(b1, k);
    for (int k = 1; k <= 10; ++k) rword(oc, 2 + k) = rword(b2, k);
  }
  CJO2N.I(1) = 0;
  int32_t old = CJO2N.I(5);
  // The old top goes last, with whatever was not moved out of it. The values above are still read
  // from its banks.
  MZDROP(ixstor(), old, " ");
}

namespace jc {
void reset_calr() { old_layout = false; }
XTAVO_JOB_RESET(reset_calr, kProcessor)
}  // namespace jc

// Follows the structure down from links[0], or from link 2 of DAC when that is zero, and fills the
// 447 link words. It works in a local array and copies at the end, so a failure leaves words 2 to
// 447 of the caller as they were.
void JCCASL(int32_t* links, int& ierr) {
  ierr = 1;
  const int top = links[0] > 0 ? links[0] : jc::link(dac(), 2);
  if (top <= 0) {
    REPORT("JCCASL", 1, Severity::error, "no CJ calibration datastructure present !");
    return;
  }
  int32_t w[448] = {};
  auto L = [&](int k) -> int32_t& { return w[k]; };
  L(1) = top;
  L(2) = jc::link(top, 1);
  L(292) = jc::link(top, 2);
  L(370) = jc::link(top, 5);
  L(446) = jc::link(top, 6);
  L(447) = jc::link(top, 7);
  // These three banks carry everything below, so the index is refused without them. The top is
  // still handed back, with ierr left at 1.
  if (L(2) == 0 || L(292) == 0 || L(370) == 0) {
    links[0] = top;
    return;
  }
  L(3) = jc::link(L(2), 1);
  // Pairs of word offset and link number in the sector bank. With {219, 10}, sector 5 has its link
  // 10 in word 224.
  static const int kScLinks[11][2] = {{27, 1},  {51, 2},   {75, 3},   {99, 4},   {123, 5},  {147, 6},
                                      {171, 7}, {195, 8}, {219, 10}, {243, 12}, {267, 13}};
  for (int s = 1; s <= 24; ++s) {
    const int sc = jc::link(L(3), s);
    L(3 + s) = sc;
    for (const auto& p : kScLinks) L(p[0] + s) = jc::link(sc, p[1]);
  }
  L(293) = jc::link(L(292), 1);
  for (int s = 1; s <= 24; ++s) {
    L(293 + s) = jc::link(L(293), s);
    L(317 + s) = jc::link(L(293 + s), 1);
    L(341 + s) = jc::link(L(293 + s), 2);
  }
  L(366) = jc::link(L(292), 2);
  L(367) = jc::link(L(366), 3);
  // Words 367 to 369 form a chain, each bank hanging at link 1 of the one before. The count of
  // structural links is checked because the word below a bank without links is not a link.
  if (L(367) > 0 && jc::ns(L(367)) >= 1) L(368) = LQ(L(367) - 1);
  if (L(368) > 0 && jc::ns(L(368)) >= 1) L(369) = LQ(L(368) - 1);
  L(371) = jc::link(L(370), 1);
  for (int s = 1; s <= 24; ++s) {
    L(371 + s) = jc::link(L(371), s);
    L(395 + s) = jc::link(L(371 + s), 1);
    L(419 + s) = jc::link(L(371 + s), 2);
  }
  L(444) = jc::link(L(370), 2);
  L(445) = jc::link(L(370), 3);
  for (int k = 1; k <= 447; ++k) links[k - 1] = w[k];
  ierr = 0;
}

void JCCSLM() {
  jc::register_calkcj();
  // Zeroed so that JCCASL starts from link 2 of DAC and not from the top indexed before. If no
  // structure is found it stays zero, which JCCLRO takes as no calibration.
  CALKCJ.I(1) = 0;
  int ierr = 0;
  JCCASL(CALKCJ.at(1), ierr);
}

namespace {
bool g_jcolca_first = true;
void forget_jcolca() { g_jcolca_first = true; }
}  // namespace
XTAVO_JOB_RESET(forget_jcolca, kProcessor)

void JCOLCA(int& ierr) {
  if (g_jcolca_first) {
    g_jcolca_first = false;
    MZLINK(ixstor(), "/CALOCJ/", CALOCJ.I(1), CALOCJ.I(1), CALOCJ.I(448));
  }
  ierr = 0;
  CALOCJ.I(1) = jc::link(CALKCJ.I(1), 8);
  // Must be tested before JCCASL, which would take a zero first word as a request for the current
  // structure and index that as the old one.
  if (CALOCJ.I(1) <= 0) {
    REPORT("JCOLCA", 1, Severity::warning, "No old CJ calibration structure present-- ");
    ierr = 1;
    return;
  }
  int e = 0;
  JCCASL(CALOCJ.at(1), e);
  if (e != 0) {
    REPORT("JCOLCA", 2, Severity::warning, "No old CJ calibration structure present-- ");
    ierr = 1;
  }
}

void JCCALR() {
  // Zero header words are replaced by experiment 2, run 2000 and event 1. An experiment number of
  // 1000 or more is treated as Monte Carlo below.
  const int32_t key[7] = {CRO.I(cro::kExperiment) != 0 ? CRO.I(cro::kExperiment) : 2,
                          CRO.I(cro::kRun) != 0 ? CRO.I(cro::kRun) : 2000,
                          CRO.I(cro::kEvent) != 0 ? CRO.I(cro::kEvent) : 1, 0, 0, 0, 0};
  const std::string top = trimmed(RCHTOP[2].substr(0, 4));
  const bool real = key[0] < 1000;
  if (!top.empty() && dac() > 0) {
    char letter = QOFLAG.I(qoflag::kRefresh) != 0 ? 'N' : ' ';
    const bool read = read_record(top, "/CJOF/CJ01", letter, " DE", key);
    if (read) {
      const int cjct = jc::link(dac(), 2);
      if (cjct > 0 && jc::word(cjct, 5) < 300) {
        int32_t none = 0;
        // With no supporting bank given, JCOC2N books the converted top at link 2 of DAC, in front
        // of the structure just read.
        JCOC2N(none, 0);
        REPORT("JCCALR", 1, Severity::info, "CJ calibration structures below //" + top + " read in.");
        old_layout = true;
      } else {
        old_layout = false;
      }
      copy_validity(1);
    }
    if (!old_layout) {
      if (read) {
        REPORT("JCCALR", 2, Severity::info, "CJ calibration structure read from dir //" + top + "/CJOF/CJ01");
        // A newly read CJ01 does not hold the parts merged into its predecessor, so the two
        // partial records are requested with the same letter as under the refresh flag.
        letter = 'N';
      }
      if (read_record(top, "/CJOF/CJ02", letter, " E", key)) {
        REPORT("JCCALR", 3, Severity::info, "CJ calibration structure read from dir //" + top + "/CJOF/CJ02");
        merge_partial(2);
        copy_validity(8);
      }
      if (read_record(top, "/CJSV/CJSV", letter, " E", key)) {
        REPORT("JCCALR", 4, Severity::info, "CJ calibration structure read from dir //" + top + "/CJSV/CJSV");
        merge_partial(5);
        copy_validity(15);
      }
    }
    if (!real) REPORT("JCCALR", 5, Severity::info, "MC - reading RZ calibration file for CJ");
  }
  if (dac() <= 0) {
    if (real) {
      REPORT("JCCALR", 6, Severity::warning, "No CJ calibration const on rawdata file; CJ dummied");
      // Real data without DAC has these processor switches turned off and the top link cleared.
      // Monte Carlo returns with all of them unchanged.
      for (int k : {1, 2, 3, 4, 5, 11, 12, 13}) CJRGLS.I(k) = 0;
      for (int k : {1, 8, 9, 10, 11}) JCSTR.I(k) = 0;
      CALKCJ.I(1) = 0;
    }
    return;
  }
  if (jc::link(dac(), 2) <= 0) {
    if (real) REPORT("JCCALR", 7, Severity::warning, "No CJ calibration const anywhere");
    return;
  }
  JCCSLM();
}

namespace {

// The old calibration at link 8 of the current top: CJ01, and unless it is
// of the old layout, CJ02 and CJSV behind it.
void load_old(const std::string& dir, const int32_t* key, int& rold) {
  QOGET(ixcons(), CALKCJ.I(1), -8, "//" + dir + "/CJOF/CJ01", key, "NSDE");
  rold = QOKEYC.I(2);
  const int old = jc::link(CALKCJ.I(1), 8);
  if (old <= 0) return;
  if (jc::word(old, 5) < 300) {
    JCOC2N(CALKCJ.I(1), 8);
    // JCOC2N has left /CALKCJ/ indexing the converted old calibration. This points it back to the
    // current one, from whose link 8 JCOLCA then starts.
    JCCSLM();
    return;
  }
  static const struct {
    const char* path;
    int link;
  } kParts[2] = {{"/CJOF/CJ02", 2}, {"/CJSV/CJSV", 5}};
  for (const auto& p : kParts) {
    QOGET(ixcons(), CALKCJ.I(1), -8, "//" + dir + p.path, key, "NSE");
    if (QOFLAG.I(qoflag::kReadLast) == 0) continue;
    const int first = jc::link(CALKCJ.I(1), 8);
    // QOGET puts the partial record first at link 8, with CJ01 behind it. The part is moved back
    // into CJ01 as in merge_partial, and the record's top is then dropped so that CJ01 is first
    // again for the next pass.
    const int behind = first > 0 ? LQ(first) : 0;
    if (behind <= 0) continue;
    const int sub = jc::link(first, p.link);
    if (sub > 0 && jc::ns(behind) >= p.link) {
      int32_t lsup = behind;
      ZSHUNT(ixstor(), sub, lsup, -p.link, 1);
    }
    int32_t l = jc::link(CALKCJ.I(1), 8);
    MZDROP(ixstor(), l, " ");
  }
}

}  // namespace

void JCCLRO(int& rold, int rnew, int& ierr) {
  ierr = 1;
  if (CALKCJ.I(1) <= 0) {
    REPORT("JCCLRO", 1, Severity::warning, "No CJ calibration structure present- abort RECAL");
    return;
  }
  // The old calibration needs link 8, so a shorter top is extended: one with 7 links gains 1. The
  // link word itself is passed because MZPUSH may move the bank.
  if (jc::ns(CALKCJ.I(1)) < 8) MZPUSH(ixstor(), CALKCJ.I(1), 8 - jc::ns(CALKCJ.I(1)), 0, "I");
  const int rev = RCLINK.I(lk::kREV);
  const int exp = jc::word(rev, 2);
  const int32_t key[7] = {exp, jc::word(rev, 3), CRO.I(cro::kEvent), 0, 0, 0, 0};
  // Only experiments 1 to 15 have a directory name here. Otherwise the name stays empty, nothing
  // is read, and JCOLCA can only use what already hangs at link 8.
  std::string dir = exp >= 1 && exp <= 15 ? trimmed(QVCEXP[exp].substr(0, 4)) : "";
  auto put = [&](int code, const char* what) {
    REPORT("JCCLRO", code, Severity::info, fortran::format(what, I(4, rold), " RNEW = ", I(4, rnew)));
  };
  if (!dir.empty() && rold != QOKEYC.I(2)) {
    load_old(dir, key, rold);
    put(2, "Read old CJDB, ROLD = ");
  }
  JCOLCA(ierr);
  // A second chance for when the first load was skipped because rold matched the last key, or gave
  // nothing usable. The result of the second JCOLCA is what the caller gets.
  if (ierr != 0 && !dir.empty()) {
    load_old(dir, key, rold);
    put(3, "Reaccessed old CJDB, ROLD = ");
    JCOLCA(ierr);
  }
}
