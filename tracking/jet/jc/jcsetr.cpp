// Jet-chamber run set-up: the magnet state, the detector description, the
// card conversions and the check of the method words.
#include <cmath>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

bool setr_first = true;

using jc::nint;

// The simulation's data cards below the chamber's constants (RCO -> CDC ->
// CJCO -> CJPD -> header). A DST event (no raw jet-chamber data) read
// without a constants record has nothing to merge and nothing to
// reconstruct: the description stays the built-in one. Raw data without
// them is the fatal fault CJGDCC reports.
bool stored_simulation_cards() {
  const int cdc = jc::link(RCLINK.I(lk::kRCO), 4), cjco = jc::link(cdc, 2), cjpd = jc::link(cjco, 2);
  return jc::link(cjpd, 1) > 0;
}

// Monte Carlo: the description from the constants bank or the built-in set,
// then the simulation constants by the simulation's version.
void monte_carlo_description() {
  int iok = 0;
  CJFDPA(iok);
  if (iok == 0) CJGDDP();
  if (!jc::has_simulation_bank() || (!stored_simulation_cards() && !jc::raw_data())) return;
  if (jc::simulation_version() >= 124) {
    CJGDCC();
    CJGENC();
    for (int isec = 1; isec <= 24; ++isec) CJSECC(isec);
  } else {
    JCG123();
  }
}

// Without the chamber's constants tree (DST input, no calibration read) the
// built-in description goes into one of its own below the central-detector
// constants CDC: CJCO with CJPD, so that /RCLINK/ word 58 holds the
// constants bank the drawing and the parameter loader read.
void builtin_constants_tree() {
  const int cdc = jc::link(RCLINK.I(lk::kRCO), 4);
  if (cdc <= 0) return;
  RCLINK.I(lk::kCDC) = cdc;
  if (JCSTR.I(jcstr::kMagnet) == 1) JCRDDP();
  else CJGDDP();
  CJDTYC();
  CJLCOT();
  CJSDPA();
}

// The central-detector constants hold no jet-chamber constants bank.
bool no_constants_tree() {
  const int cdc = jc::link(RCLINK.I(lk::kRCO), 4);
  return cdc > 0 && jc::link(cdc, 2) <= 0;
}

}  // namespace

namespace jc {
// Tests: JCSETR's next call is its first again.
void reset_setr() { setr_first = true; }
XTAVO_JOB_RESET(reset_setr, kProcessor)
}  // namespace jc

void JCHSET() {
  JCDSTR.I(jcdstr::kScaled) = nint(100.0 * JCDSTR.R(jcdstr::kDs));
  JCDSTR.I(jcdstr::kScaled + 1) = nint(100.0 * JCDSTR.R(jcdstr::kDs + 1));
  JCDSTR.I(jcdstr::kScaled + 2) = nint(1000.0 * JCDSTR.R(jcdstr::kDs + 2));
  JCDSTR.I(jcdstr::kScaled + 3) = nint(1000.0 * JCDSTR.R(jcdstr::kDs + 3));
  JCDSTR.I(jcdstr::kScaled + 4) = nint(100.0 * JCDSTR.R(jcdstr::kDs + 4));
  // IDSTR(n) is word 20 + n.
  JCDSTR.I(jcdstr::kDoubleT1) = 1000 * JCDSTR.I(jcdstr::kRefSamples);
  JCDSTR.I(jcdstr::kDoubleT3) = JCDSTR.I(jcdstr::kDoubleT1) / 3;
  JCDSTR.I(jcdstr::kDoubleT2) = 2 * JCDSTR.I(jcdstr::kDoubleT3);
  if (JCDSTR.I(jcdstr::kIdstr + 11) > 0) {
    JCDSTR.I(jcdstr::kIdstr + 11) = JCDSTR.I(jcdstr::kKeepEnds) > 0 ? 3 : 1;
    JCDSTR.I(jcdstr::kKeepEnds) = 1;
  }
}

void JCRCTR(int& iok) {
  const int m1 = CJRGLS.I(cjrgls::kSegMethod), m2 = CJRGLS.I(cjrgls::kSectorMerge), m3 = CJRGLS.I(cjrgls::kCrossMerge);
  const bool ok1 = m1 == 0 || m1 == 2 || m1 == 3 || m1 == 4;
  iok = ok1 && m2 >= 0 && m2 <= 2 && m3 >= 0 && m3 <= 2 ? 1 : 0;
}

void JCSETR() {
  HCDIR("//PAWC/CJ", " ");
  if (setr_first) {
    setr_first = false;
    JCBSET();
    JCILL4();
    CJFPAR();
    HCDIR("//PAWC", " ");
    return;
  }
  const int state = JCSTR.I(jcstr::kMagnet);
  if (state < 1) {
    monte_carlo_description();
  } else {
    if (state == 1) JCRDDP();
    else CJGDDP();
    CJDTYC();
    CJLCOT();
    CJDDET();
    CJSDPA();
  }
  int iok = 1;
  JCRCTR(iok);
  if (iok == 0) REPORT("JCSETR", 1, Severity::fatal, " Invalid run specifications");
  JCSTSF(iok);
  if (iok == 0) REPORT("JCSETR", 3, Severity::fatal, " Still invalid run specifications ");
  JCSTMS(iok);
  if (iok == 0) REPORT("JCSETR", 4, Severity::fatal, " Invalid run specifications");
  JCSTMJ(iok);
  if (iok == 0) REPORT("JCSETR", 5, Severity::fatal, " Invalid run specifications");
  HCDIR("//PAWC", " ");
}

// Without the chamber's constants (a DST read without its calibration) the
// built-in description goes in first, where the set-up then finds it.
void JCISTR() {
  if (JCSTR.I(jcstr::kMagnet) >= 0) {
    if (no_constants_tree()) builtin_constants_tree();
    JCSETR();
    if (RCLINK.I(58) <= 0) builtin_constants_tree();
    return;
  }
  const int rev = RCLINK.I(lk::kREV);
  const int da = jc::link(rev, 3);
  const int sc = jc::link(da, 17);
  if (jc::word(rev, 2) > 999) {
    for (int k : {1, 3, 8, 9, 10, 11}) JCSTR.I(k) = 0;
    REPORT("JCISTR", 1, Severity::info, "data on input is MONTE CARLO ");
  } else if (da <= 0) {
    JCSTR.I(jcstr::kMagnet) = 2;
    REPORT("JCISTR", 1, Severity::warning, "no rawdata bank found - assume that magnet was ON !");
  } else if (sc <= 0) {
    JCSTR.I(jcstr::kMagnet) = 2;
    REPORT("JCISTR", 1, Severity::warning, "slow controls bank missing - assume that magnet was ON !");
  } else if (jc::word(sc, 3) > 4000) {
    JCSTR.I(jcstr::kMagnet) = 2;
    REPORT("JCISTR", 1, Severity::info, "magnet ON, B(slow controls)>4 kG !");
  } else if (jc::nd(sc) < 3) {
    // The field word was not read out.
    JCSTR.I(jcstr::kMagnet) = 2;
    REPORT("JCISTR", 1, Severity::info, "magnet ON assumed, SC readout problem detected !");
  } else {
    JCSTR.I(jcstr::kMagnet) = 1;
    REPORT("JCISTR", 1, Severity::info, "magnet OFF assumed, B(slow controls)<4 kG !");
  }
  if (no_constants_tree()) builtin_constants_tree();
  JCSETR();
  if (RCLINK.I(58) <= 0) builtin_constants_tree();
}
