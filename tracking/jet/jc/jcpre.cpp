// Digit preprocessing of each event: the source of the digits (read or made
// from the FADC records), the copy of the digits as read, the global time
// offset, run repairs, recalibration, double-hit classes, the wire status,
// the bunch-crossing time and the cheat words of old simulations.
#include <cmath>
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::I;

int previous_experiment = 0;
bool bat_first = true;
// IDSTR(14) as it stood at the first call. JCBBAT overwrites the steering word for some runs, so
// later events must start from this copy.
int idstr14_card = 0;
bool online_state_reported = false;
bool bxti_first = true;

void info(const char* routine, int code, const std::string& text) { REPORT(routine, code, Severity::info, text); }

// The header word k of the event top bank.
int header(int k) { return jc::word(RCLINK.I(lk::kREV), k); }

void first_call_block(int experiment) {
  info("JCBBAT", 1, "first call, initialise steering");
  // Modes above 1 need the cross-talk correction. Experiments below 2 fall back to the empirical
  // one with its switches on; from 2 on the empirical switches go off so that the two are not
  // applied together.
  if (experiment < 2 && JCSTR.I(jcstr::kZMode) > 1) {
    JCSTR.I(jcstr::kZMode) = 1;
    JCZCTL.I(jczctl::kZGlobal) = JCZCTL.I(jczctl::kZEmpCorr) = JCZCTL.I(jczctl::kZEmpRot) = 1;
    REPORT("JCBBAT", 23, Severity::warning,
           "cross-talk corr. not avail. for these data,default changed to empirical z-corrections ");
  } else if (experiment >= 2 && JCSTR.I(jcstr::kZMode) > 1) {
    JCZCTL.I(jczctl::kZEmpCorr) = JCZCTL.I(jczctl::kZEmpRot) = 0;
  }
  // Comes after the switches are settled, since JCZINI reports them as they stand.
  JCZINI();
  info("JCBBAT", 20,
       JCCLST.I(jccard::kCrosserCal) == 1 ? "Online CJ crosser calibration to be done."
                                          : "Online CJ crosser calibration will not be done.");
  struct Repair {
    int word, lo, hi, value, code;
  };
  // Each row gives the steering word, its allowed range, the value put in otherwise and the
  // message code: word 1 set to 7 becomes 2. The text tables below are indexed with these words,
  // so this has to run first.
  const Repair repairs[4] = {{1, -1, 2, 2, 2}, {8, 0, 1, 1, 3}, {10, 0, 3, 0, 4}, {11, 0, 3, 0, 4}};
  for (const Repair& r : repairs) {
    const int v = JCSTR.I(r.word);
    if (v >= r.lo && v <= r.hi) continue;
    JCSTR.I(r.word) = r.value;
    info("JCBBAT", r.code,
         fortran::format("CJST ", I(r.word < 10 ? 1 : 2, r.word), " = ", I(2, v), " ???  set to ", I(1, r.value)));
  }
  static const char* const k1[4] = {"use digits if possible, else FADC", "digitisation inhibited",
                                    "digitisation forced", "use FADC if possible, else digits"};
  static const char* const k8[2] = {"do not recalibrate digits", "recalibrate digits"};
  static const char* const k10[4] = {"req. no ped. banks, not applied online", "req. ped. banks, not applied online",
                                     "req. ped. banks, and applied online", "req. no ped. banks, but applied online"};
  static const char* const k11[4] = {"No z correction applied", "Empirical z correction applied",
                                     "Cross-talk z correction applied", "Cross-talk z correction forced"};
  // This mode starts at -1, hence the shift by one into the table.
  info("JCBBAT", 5,
       fortran::format("ISTEER(1)=", I(2, JCSTR.I(jcstr::kDigiMode)), " --> ",
                       A(33, k1[JCSTR.I(jcstr::kDigiMode) + 1])));
  info("JCBBAT", 5,
       fortran::format("ISTEER(8)=", I(2, JCSTR.I(jcstr::kRecal)), " --> ", A(25, k8[JCSTR.I(jcstr::kRecal)])));
  // ISTEER(10) may still be -1 (automatic) when the experiment is not yet known.
  const int s10 = JCSTR.I(jcstr::kPedMode);
  info("JCBBAT", 16,
       fortran::format("ISTEER(10)=", I(2, s10), " --> ", A(38, s10 >= 0 && s10 <= 3 ? k10[s10] : "automatic")));
  info("JCBBAT", 17,
       fortran::format("ISTEER(11)=", I(2, JCSTR.I(jcstr::kZMode)), " --> ", A(38, k11[JCSTR.I(jcstr::kZMode)])));
}

void experiment_change(int experiment) {
  if (JCSTR.I(jcstr::kPedMode) == -1) {
    // Resolves the automatic setting: 1 for experiment 3, 2 for experiments 4 to 999, and 0
    // otherwise. The branches below overrule an explicit request where there are no pedestal
    // banks.
    JCSTR.I(jcstr::kPedMode) = experiment == 3 ? 1 : (experiment >= 4 && experiment <= 999) ? 2 : 0;
  } else if (experiment < 3 && JCSTR.I(jcstr::kPedMode) != 0) {
    JCSTR.I(jcstr::kPedMode) = 0;
    REPORT("JCBBAT", 18, Severity::warning, "No pedestal banks for exp. 1 or 2, ISTEER(10) forced to 0");
  } else if (experiment >= 1000 && JCSTR.I(jcstr::kPedMode) != 0) {
    JCSTR.I(jcstr::kPedMode) = 0;
    REPORT("JCBBAT", 19, Severity::warning, "No pedestal banks for MC, ISTEER(10) forced to 0");
  }
}

// Step 6: the source of the digits; false when there is nothing to use.
void choose_source(int iflag) {
  // iflag comes from JCLBLD: 3 digits only, 4 FADC records only, 5 both. The decision is left in
  // JCUFLA word 1, where 1 means digitise. With both present, mode 2 gives code 13 and digitises,
  // mode 0 gives code 12 and keeps the digits.
  const int s1 = JCSTR.I(jcstr::kDigiMode);
  int code = 0;
  if (iflag == 3) code = s1 == 1 ? 8 : 9;
  if (iflag == 4) code = s1 == 0 ? 10 : 11;
  if (iflag == 5) code = s1 <= 0 ? 12 : 13;
  static const char* const kText[6] = {"CJ digits available, but digitisation FORCED!",
                                       "CJ digits available and will be used!",
                                       "only CJ FADC data available, but digitisation INHIBITED!",
                                       "only CJ FADC data available, digitisation will be done!",
                                       "CJ FADC data and digits available, digits will be used!",
                                       "CJ FADC data and digits available, digitisation will be done!"};
  JCUFLA.I(1) = (code == 8 || code == 11 || code == 13) ? 1 : 0;
  // The codes 8 to 13 are also the message numbers, so the text index is the code less 8.
  if (code > 0) info("JCBBAT", code, kText[code - 8]);
}

void report_online_state() {
  static const char* const kState[4] = {"No ped. banks exist, not applied online", "Ped. banks exist, not applied online",
                                        "Ped. banks exist, and applied online", "No ped. banks exist, but applied online"};
  const int32_t st = jc::status_word();
  // A two-bit field can only be 0 to 3, so it always lies within the table.
  info("JCBBAT", 16, fortran::format(A(39, kState[jc::bits(st, 18, 2)])));
  if (JCDSTR.I(jcdstr::kPedNegate) == 1)
    info("JCBBAT", 18, "BUT IDSTR(14)=1, above online action NEGATED in digits recalib.");
  info("JCBBAT", 17,
       jc::bit(st, 17) ? "Digits - nonlinear preamp corr. applied" : "Digits - nonlinear preamp corr. not applied");
}

// Step 10: the digits made anew from the FADC records; false when the
// analysis failed.
bool digitise(int& iflag) {
  iflag = 0;
  jc::drop(jc::link(jc::cjra(), 9));
  // The old digits and the bank at link 9 go before JCFDIG runs, so that its results do not mix
  // with banks from the input.
  jc::drop(jc::cjdg());
  JCFDIG(iflag);
  jc::drop(jc::link(jc::cjra(), 9), true);
  if (iflag != 0) {
    REPORT("JCBBAT", 14, Severity::warning, "JCFDIG error!");
    return false;
  }
  // The link block still describes the digits that were dropped, so it is filled again. Finding no
  // hits is reported but does not count as failure; only an error of JCFDIG makes the result
  // false.
  JCLBLD(iflag);
  if (iflag < 3) REPORT("JCBBAT", 15, Severity::error, fortran::format(" no hits found, error ", I(3, iflag)));
  return true;
}

// Step 11: the digits as they stand, kept at link 6 of CJRA.
void keep_copy() {
  int32_t ra = jc::cjra();
  if (ra <= 0 || jc::cjdg() <= 0) return;
  if (jc::nl(ra) < 6) MZPUSH(ixstor(), ra, 6 - jc::nl(ra), 0, "I");
  // Both addresses are fetched again after the push, since it may have moved the banks.
  int32_t dg = jc::cjdg();
  ra = jc::cjra();
  MZCOPY(ixevent(), dg, ixevent(), ra, -6, " ");
}

// Step 12: the bunch-train time offset.
void time_offset() {
  if (QVBUN.I(qvbun::kBunchMode) == 0) return;
  // Bunchlet and train give one index: bunchlet 1 and train 2 make 8 + 2 - 1 = 9. Values outside 1
  // to 77 mean no offset. The factor 100 turns the constant into the units of the digit times, so
  // 0.25 becomes 25.
  const int k = 8 * QVBUN.I(qvbun::kBunchlet) + QVBUN.I(qvbun::kTrain) - 1;
  if (k < 1 || k > 77) return;
  JCT0ST(jc::nint(100.0 * QVBUN.R(k)));
}

}  // namespace

namespace jc {
// With bat_first set again, the next event takes IDSTR(14) afresh and repeats the steering
// messages.
void reset_pre() {
  previous_experiment = 0;
  bat_first = true;
  idstr14_card = 0;
  online_state_reported = false;
  bxti_first = true;
}
XTAVO_JOB_RESET(reset_pre, kProcessor)

void at_least_words(int32_t& l, int n) {
  // The address is passed by reference because MZPUSH may move the bank. The added words are set
  // to 0 and the old ones kept; a bank that is long enough is not touched.
  if (l <= 0 || nd(l) >= n) return;
  const int old = nd(l);
  MZPUSH(ixstor(), l, 0, n - old, "I");
  for (int i = old + 1; i <= n; ++i) IQ(l + i) = 0;
}

// With chain the banks that follow in the same linear chain go too, otherwise only this one and
// what hangs below it.
void drop(int l, bool chain) {
  if (l <= 0) return;
  int32_t x = l;
  MZDROP(ixstor(), x, chain ? "L" : " ");
}
}  // namespace jc

void JCBBAT() {
  const int rev = RCLINK.I(lk::kREV);
  if (rev <= 0) return;
  const int experiment = header(2);
  const bool changed = experiment != previous_experiment;
  // Runs before the first-call messages, so that an automatic pedestal mode is already resolved
  // when they print it.
  if (changed) experiment_change(experiment);
  if (bat_first) {
    bat_first = false;
    idstr14_card = JCDSTR.I(jcdstr::kPedNegate);
    first_call_block(experiment);
  }
  JCTPRC.I(10) = header(3);
  JCTPRC.I(11) = header(4);
  if (changed) {
    // Switches the preamplifier correction on and builds its table, once per change of experiment.
    // Settings other than 0 and 1 are left alone.
    if (experiment >= 3 && experiment <= 999 && (JCDSTR.I(jcdstr::kNonLin) == 0 || JCDSTR.I(jcdstr::kNonLin) == 1)) {
      JCDSTR.I(jcdstr::kNonLin) = 1;
      JCCNL();
    }
    previous_experiment = experiment;
  }
  int iflag = 0;
  JCLBLD(iflag);
  if (iflag == 1) {
    info("JCBBAT", 6, "no CJ data structure on input!");
    return;
  }
  if (iflag == 2) {
    info("JCBBAT", 7, "no CJ FADC and digits for this event!");
    return;
  }
  choose_source(iflag);
  if (jc::bit(header(11), 29) && JCUFLA.I(1) == 0 && (iflag == 3 || iflag == 5))
    for (int s = 1; s <= 24; ++s)
      if (jc::sector_bank(s) > 0) JCSORD(s);
  const int run = header(3);
  // The setting is inverted from the saved card and not from the current word. With card 0, every
  // event of these runs gets 1; inverting the word itself would alternate between 1 and 0 from
  // event to event.
  if (run >= 4000 && run <= 4311) {
    JCSTR.I(jcstr::kPedMode) = 1;
    info("JCBBAT", 21, "ISTEER(10)=1 for this run number ");
    JCDSTR.I(jcdstr::kPedNegate) = idstr14_card == 0 ? 1 : idstr14_card == 1 ? 0 : idstr14_card;
    info("JCBBAT", 22, "IDSTR(14) inverted accordingly");
  } else if (idstr14_card == 0 || idstr14_card == 1) {
    JCDSTR.I(jcdstr::kPedNegate) = idstr14_card;
  }
  // Worked out before digitise, which overwrites iflag.
  const bool read_digits =
      (iflag == 3 && JCSTR.I(jcstr::kDigiMode) != 1) || (iflag == 5 && JCSTR.I(jcstr::kDigiMode) <= 0);
  if (!online_state_reported && read_digits && jc::cjdg() > 0) {
    // Set only when the message is really given, so it appears at the first event whose digits
    // came from the input.
    online_state_reported = true;
    report_online_state();
  }
  if (JCUFLA.I(1) == 1 && !digitise(iflag)) return;
  // Must come before the steps below, which change times, charges and flags in place; the copy
  // keeps the digits without them.
  keep_copy();
  time_offset();
  if (run >= 6446 && run <= 6472) JCQFST();
  // These steps are for digits read from the input and are skipped for those just made from the
  // FADC records. JCQCHK comes after the recalibration because it classes digits by their final
  // times.
  if (JCUFLA.I(1) == 0) {
    if (experiment < 1000 && JCSTR.I(jcstr::kRecal) == 1) {
      JCDICA(iflag);
      if (iflag == 0 && experiment == 1 && run >= 1532 && run <= 1599) JCDSCD();
    }
    JCQCHK();
  }
  JCWKIL();
  if (experiment < 1000) {
    JCBXTI();
    if (JCSTR.I(jcstr::kDecalTdif) == 1) {
      int ierr = 0;
      JCDECA(ierr);
    }
  } else if (jc::has_simulation_bank() && jc::simulation_version() < 125) {
    JCMCQB();
  }
}

void JCLBLD(int& iflag) {
  // Sets iflag to 1 for no jet-chamber structure, 2 for neither kind of data, 3 for digits, 4 for
  // FADC records and 5 for both. Callers run it again after replacing banks, as the addresses in
  // CJBBKS would otherwise be out of date.
  iflag = 2;
  const int rev = RCLINK.I(lk::kREV);
  RCLINK.I(lk::kEX) = jc::link(rev, 1);
  RCLINK.I(lk::kDA) = jc::link(rev, 3);
  // Everything is zeroed first, so a bank missing in this event reads as 0 and not as an address
  // from the last one.
  for (int k = 1; k <= 417; ++k) CJBBKS.I(k) = 0;
  CJBBKS.I(1) = jc::link(RCLINK.I(lk::kDA), 2);
  if (CJBBKS.I(1) <= 0) {
    iflag = 1;
    return;
  }
  CJBBKS.I(2) = jc::link(CJBBKS.I(1), 1);
  if (CJBBKS.I(2) <= 0) {
    // Provisional: without a digit bank it is put back to 2 further down.
    iflag = 3;
  } else {
    const int have = jc::nl(CJBBKS.I(2));
    // The loop below looks at 24 sectors, so a shorter bank is extended, by one link and three
    // data words for each sector missing.
    if (have < 24) MZPUSH(ixstor(), CJBBKS.I(2), 24 - have, 3 * (24 - have), "I");
    int64_t total = 0;
    for (int s = 1; s <= 24; ++s) {
      CJBBKS.I(2 + s) = jc::link(CJBBKS.I(2), s);
      total += CJBBKS.I(2 + s) > 0 ? jc::nd(CJBBKS.I(2 + s)) : 0;
    }
    if (total > 0) iflag = 4;
  }
  CJBBKS.I(27) = jc::link(CJBBKS.I(1), 3);
  if (CJBBKS.I(27) <= 0) {
    if (iflag != 4) {
      iflag = 2;
      return;
    }
  } else {
    int64_t total = 0;
    for (int s = 1; s <= 24; ++s) {
      CJBBKS.I(27 + s) = jc::link(CJBBKS.I(27), s);
      if (CJBBKS.I(27 + s) <= 0) continue;
      const int n = jc::word(CJBBKS.I(27 + s), 1);
      total += n;
      static const char* const kEnds[4] = {"CJD1", "CJD2", "CJD3", "CJD4"};
      for (int j = 9; j <= 12; ++j) {
        // Sector banks with enough structural links get the four banks at links 9 to 12 if they
        // are absent. Their length is the digit count, and the words are not cleared, so they must
        // be filled before they are read.
        if (jc::ns(CJBBKS.I(27 + s)) < j || jc::link(CJBBKS.I(27 + s), j) > 0) continue;
        int32_t l = 0;
        MZBOOK(ixevent(), l, CJBBKS.I(27 + s), -j, kEnds[j - 9], 0, 0, n > 0 ? n : 0, 2, -1);
        IQ(l - 5) = s;
      }
      // The links are taken after the bookings, so the new banks are included. Item j of sector s
      // lands in word 27 + 24 * j + s: item 1 of sector 1 in word 52, item 12 of sector 24 in word
      // 339.
      for (int j = 1; j <= 12; ++j) CJBBKS.I(27 + 24 * j + s) = jc::link(CJBBKS.I(27 + s), j);
      // Older or smaller sector banks may end before links 13 and 14, in which case the word is
      // set to 0.
      CJBBKS.I(369 + s) = jc::ns(CJBBKS.I(27 + s)) >= 13 ? jc::link(CJBBKS.I(27 + s), 13) : 0;
      CJBBKS.I(393 + s) = jc::ns(CJBBKS.I(27 + s)) >= 14 ? jc::link(CJBBKS.I(27 + s), 14) : 0;
    }
    if (total > 0) iflag = iflag == 4 ? 5 : 3;
  }
  for (int j = 4; j <= 7; ++j) CJBBKS.I(336 + j) = jc::link(CJBBKS.I(1), j);
  CJBBKS.I(344) = jc::link(CJBBKS.I(1), 9);
  if (CJBBKS.I(344) > 0) {
    CJBBKS.I(345) = jc::link(CJBBKS.I(344), 1);
    for (int s = 1; s <= 24; ++s) CJBBKS.I(345 + s) = jc::link(CJBBKS.I(345), s);
  }
  RCLINK.I(lk::kCD) = jc::link(rev, 4);
  // Makes sure that later steps find a CD bank to hang results on.
  if (RCLINK.I(lk::kCD) <= 0 && rev > 0) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -4, "CD  ", 9, 9, 11, 2, 0);
    RCLINK.I(lk::kCD) = l;
  }
}

void JCBXTI() {
  if (bxti_first) {
    bxti_first = false;
    info("JCBXTI", 1, "Calculation of BX-time requested");
  }
  // The time stays 0 when no suitable digit is found.
  CJBXTG.R(1) = 0.0f;
  const int n = jc::digits(1);
  if (n < 1) return;
  const int lw = jc::item_n(1, 1, 160), lc = jc::item_n(1, 2, 160), lt = jc::item_n(1, 4, n),
            lq = jc::item_n(1, 6, n), lf = jc::item_n(1, 7, n);
  if (!lw || !lc || !lt || !lq || !lf) return;
  // Only wire 160 of sector 1 is searched. The index gives the number of digits before the wire,
  // so start 40 with count 3 means digits 41 to 43.
  const int first = IQ(lw + 160), count = IQ(lc + 160);
  int best = 0, qbest = 0;
  for (int j = first + 1; j <= first + count && j <= n; ++j) {
    if (j < 1) continue;
    const int32_t f = IQ(lf + j);
    if (!jc::bit(f, 17) || jc::bit(f, 16)) continue;
    // The largest charge wins. The strict comparison keeps the earlier of two equal ones and never
    // takes a digit with charge 0 or less.
    if (IQ(lq + j) > qbest) {
      qbest = IQ(lq + j);
      best = j;
    }
  }
  if (best > 0) CJBXTG.R(1) = static_cast<float>(IQ(lt + best)) / 100.0f;
}

void JCCNL() {
  // Turns a reading u into a linear amplitude. The largest u used is 63.5, where the denominator
  // is still about 0.25, so it cannot reach zero.
  auto lin = [](float u) { return 72.68f * u / (1.0f - 0.0118f * u); };
  const float s1 = 0.97f - 0.89f, s2 = 1.0f - 0.97f;
  // The divisor of g rises from 0.89 to 0.97 at 9541.22, and that of h from 0.97 to 1 another
  // 4975.2637 further on. These are the amplitudes at 51.5 and 59.5, so the ranges for i up to 51,
  // 52 to 59 and from 60 on join without a step.
  auto g = [s1](float x) { return x / (s1 * x / 9541.22f + 0.89f); };
  auto h = [s2](float x) { return x / (s2 * (x - 9541.22f) / 4975.2637f + 0.97f); };
  if (JCDSTR.I(jcdstr::kNonLin) == 1) {
    for (int i = 0; i <= 51; ++i) JCLINT.I(i + 1) = jc::nint(g(lin(i + 0.5f)));
    for (int i = 52; i <= 59; ++i) JCLINT.I(i + 1) = jc::nint(h(lin(i + 0.5f)));
    for (int i = 60; i <= 63; ++i) JCLINT.I(i + 1) = jc::nint(lin(i + 0.5f));
    // The second table covers the low readings in steps of 1/16. It ends below 16, well inside the
    // range of g, so no other branch is needed.
    for (int i = 0; i <= 254; ++i) JCLINT.I(i + 65) = jc::nint(g(lin((i + 0.5f) * 0.0625f)));
    info("JCCNL", 1, "Correction of preamp. non-linearity done");
  } else {
    for (int i = 0; i <= 63; ++i) JCLINT.I(i + 1) = jc::nint(lin(i + 0.5f));
    for (int i = 0; i <= 254; ++i) JCLINT.I(i + 65) = jc::nint(lin(i * 0.0625f + 0.5f));
    info("JCCNL", 2, "Correction of preamp. non-linearity NOT done");
  }
  JCLINT.I(320) = 0;
}

void JCT0ST(int it0) {
  // Recorded even if the digits are then left as they are.
  JCART0.I(1) = it0;
  int32_t dg = jc::cjdg();
  if (it0 == 0 || jc::cjra() <= 0 || dg <= 0) return;
  // Bit 21 of word 4 says that the offset has already been subtracted, so a second call cannot
  // shift the times twice. A bank too short to hold the mark is left uncorrected.
  if (jc::nd(dg) < 4 || jc::bit(IQ(dg + 4), 21)) return;
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s), lt = jc::item_n(s, 4, n);
    if (n <= 0 || !lt) continue;
    for (int j = 1; j <= n; ++j) IQ(lt + j) -= it0;
  }
  IQ(dg + 4) = jc::set_bit(IQ(dg + 4), 21);
}

void JCQFST() {
  if (jc::cjra() <= 0 || jc::cjdg() <= 0) return;
  info("JCQFST", 1, "Overflow  bits set to zero");
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s), lf = jc::item_n(s, 7, n);
    if (n <= 0 || !lf) continue;
    // Bits 1 and 2 are the overflow marks of the two wire ends, which JCMCQB sets in simulated
    // digits.
    for (int j = 1; j <= n; ++j) IQ(lf + j) = jc::clear_bit(jc::clear_bit(IQ(lf + j), 1), 2);
  }
}

void JCQCHK() {
  const int t[3] = {JCDSTR.I(jcdstr::kDoubleT1), JCDSTR.I(jcdstr::kDoubleT2), JCDSTR.I(jcdstr::kDoubleT3)};
  auto cls = [&t](int64_t g) {
    // Counts how many thresholds the gap falls below, taken from the first on, which presumes that
    // they decrease. With 300, 200 and 100, a gap of 150 gives class 2 and a gap of 300 or more
    // gives 0.
    int c = 0;
    while (c < 3 && g < t[c]) ++c;
    return c;
  };
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s), ln = jc::item_n(s, 3, n), lt = jc::item_n(s, 4, n), lf = jc::item_n(s, 7, n);
    if (n <= 0 || !ln || !lt || !lf) continue;
    int first = 1;
    while (first <= n) {
      int last = first;
      while (last < n && IQ(ln + last + 1) == IQ(ln + first)) ++last;
      // A digit alone on its wire has no neighbour to compare with, so its class bits are left as
      // they were.
      if (last > first) {
        for (int k = first; k <= last; ++k) {
          // The class comes from the nearer neighbour in time. The ends of a group take the
          // largest 64-bit number for the missing side, so it never wins. The digits must be
          // ordered by wire and then by time, or the gap turns negative.
          const int64_t before = k > first ? int64_t{IQ(lt + k)} - IQ(lt + k - 1) : INT64_MAX;
          const int64_t after = k < last ? int64_t{IQ(lt + k + 1)} - IQ(lt + k) : INT64_MAX;
          IQ(lf + k) = jc::put_bits(IQ(lf + k), 18, 2, cls(before < after ? before : after));
        }
      }
      first = last + 1;
    }
  }
}

void JCWKIL() {
  // 160 words per sector: wire 1 of sector 1 is word 530, wire 1 of sector 2 is word 690.
  auto status = [](int s, int j) -> float& { return CJCONS.R(529 + 160 * (s - 1) + j); };
  if (!jc::monte_carlo()) {
    for (int s = 1; s <= 24; ++s) {
      const int fw = CALKCJ.I(243 + s);
      if (fw <= 0 || jc::nd(fw) < 160) continue;
      for (int j = 1; j <= 160; ++j) {
        const int w = IQ(fw + j);
        // Below 1000 the status is 0, exactly 1000 gives 1 and anything above gives -1. Sectors
        // without a full calibration bank keep the status they had.
        status(s, j) = w < 1000 ? 0.0f : w == 1000 ? 1.0f : -1.0f;
      }
    }
    return;
  }
  // Done before the list of dead wires, which contains some of these wires and must overrule the
  // value set here.
  for (int s = 1; s <= 24; ++s)
    for (int j = 157; j <= 159; ++j) status(s, j) = 1.0f;
  static const int kDead[][2] = {{1, 113},  {1, 114},  {4, 61},   {4, 63},   {4, 159},  {5, 17},   {6, 76},
                                 {6, 77},   {6, 78},   {6, 79},   {6, 80},   {7, 66},   {8, 158},  {8, 159},
                                 {9, 159},  {10, 49},  {10, 50},  {10, 61},  {10, 159}, {11, 49},  {11, 50},
                                 {11, 159}, {12, 16},  {13, 8},   {14, 65},  {14, 85},  {14, 111}, {14, 121},
                                 {16, 97},  {16, 98},  {17, 59},  {17, 135}, {17, 136}, {18, 159}, {19, 159},
                                 {20, 159}, {21, 158}, {21, 159}, {22, 98},  {23, 11},  {24, 152}};
  for (const auto& d : kDead) status(d[0], d[1]) = -1.0f;
  const int version = jc::has_simulation_bank() ? jc::simulation_version() : 0;
  // Also applies when there is no simulation bank, as the version is then 0.
  if (version < 126) {
    for (int w = 146; w <= 152; ++w) status(23, w) = -1.0f;
    status(23, 155) = status(23, 159) = -1.0f;
  }
}

void JCQSA1(float z, float q, int wire, float& q1, float& q2, int& ov1, int& ov2) {
  // Splits the charge between the two wire ends by position, with h as half the length; a wire
  // number outside the table gets 90. The shares add up to q: at z = 0 each end has half, at z = h
  // the first has everything, and beyond h the second turns negative.
  const float h = (wire >= 1 && wire <= 160 ? CJDPAR.R(505 + wire) : 0.0f) + 90.0f;
  q1 = (h + z) / (2.0f * h) * q;
  q2 = (h - z) / (2.0f * h) * q;
  ov1 = q1 > 28.37848f ? 1 : 0;
  ov2 = q2 > 28.37848f ? 1 : 0;
}

void JCMCQB() {
  const int ex = jc::link(RCLINK.I(lk::kREV), 1);
  if (ex <= 0) {
    REPORT("JCMCQB", 1, Severity::error, "EX bank missing");
    return;
  }
  RCLINK.I(lk::kMC) = jc::link(ex, 2);
  const int mc = RCLINK.I(lk::kMC);
  if (mc <= 0) {
    REPORT("JCMCQB", 2, Severity::error, "MC-header bank missing");
    return;
  }
  const int l4 = jc::link(mc, 4);
  if (l4 <= 0) return;
  const int head = jc::link(l4, 2);
  if (head <= 0) {
    REPORT("JCMCQB", 3, Severity::error, "CJ cheat word header bank missing");
    return;
  }
  const int holder = jc::link(head, 3);
  if (holder <= 0) return;
  const int version = jc::word(mc, 7);
  const float p180 = CJDPAR.R(180), p181 = CJDPAR.R(181), p182 = CJDPAR.R(182);
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s);
    const int ln = jc::item_n(s, 3, n), lz = jc::item_n(s, 5, n), lq = jc::item_n(s, 6, n), lf = jc::item_n(s, 7, n);
    // Required for every version, although only version 124 reads the words in it. Sectors without
    // this bank are passed over.
    const int cheat = jc::link(jc::link(holder, s), 1);
    if (n <= 0 || !ln || !lz || !lq || !lf || cheat <= 0) continue;
    for (int j = 1; j <= n; ++j) {
      int32_t f = IQ(lf + j);
      // Before version 124 the end marks are worked out again from position and charge; version
      // 124 has them ready in the cheat words. Later versions fall through unchanged, and JCBBAT
      // does not call this for them.
      if (version < 124) {
        // Both constants are divisors, so with either at zero the digits of the sector stay as
        // they are.
        if (p180 == 0.0f || p182 == 0.0f) break;
        const float z = IQ(lz + j) / p180 - p181, q = IQ(lq + j) / p182;
        float qp = 0, qm = 0;
        int op = 0, om = 0;
        JCQSA1(z, q, IQ(ln + j), qp, qm, op, om);
        if (op) f = jc::set_bit(f, 1);
        if (om) f = jc::set_bit(f, 2);
        // A share below the threshold counts as no signal at that end: the end is flagged, the
        // charge is taken from the other end and z is put at a fixed value of -2500 or 2500.
        if (qp < 0.023315f) {
          f = jc::set_bit(f, 16);
          IQ(lq + j) = jc::nint(qm);
          IQ(lz + j) = -2500;
        }
        if (qm < 0.023315f) {
          f = jc::set_bit(f, 17);
          IQ(lq + j) = jc::nint(qp);
          IQ(lz + j) = 2500;
        }
      } else if (version == 124) {
        const int32_t c = jc::word(cheat, j);
        // Bits 18 and 19 of the cheat word become the overflow marks 1 and 2, while 16 and 17 keep
        // their places. The charge is not changed in this version.
        if (jc::bit(c, 18)) f = jc::set_bit(f, 1);
        if (jc::bit(c, 19)) f = jc::set_bit(f, 2);
        if (jc::bit(c, 16)) {
          f = jc::set_bit(f, 16);
          IQ(lz + j) = -2500;
        }
        if (jc::bit(c, 17)) {
          f = jc::set_bit(f, 17);
          IQ(lz + j) = 2500;
        }
      }
      IQ(lf + j) = f;
    }
  }
}

// Changes no setting: it only reports the z switches, so they must have their final values before
// the call.
void JCZINI() {
  info("JCZINI", 1,
       JCZCTL.I(jczctl::kZTdif) > 0 ? "Z by Time Difference enabled. " : "Z by Time Difference disabled. ");
  const int g = JCZCTL.I(jczctl::kZGlobal);
  info("JCZINI", 2,
       g == 1   ? "Global CJ track correction JCZROT enabled "
       : g == 2 ? "Global CJ track correction JCZVPE enabled "
                : "Global CJ track correction disabled ");
  info("JCZINI", 3,
       JCZCTL.I(jczctl::kZEmpCorr) > 0 ? "Empirical ZELM z corrections  enabled "
                                       : "Empirical ZELM z corrections disabled ");
  info("JCZINI", 4,
       JCZCTL.I(jczctl::kZEmpRot) > 0 ? "Empirical ZELM z rotation  enabled " : "Empirical ZELM z rotation disabled ");
  info("JCZINI", 5,
       JCZCTL.I(jczctl::kZDrop) > 0 ? "Flagging and dropping hits in z fit  enabled"
                                    : "Flagging and dropping hits in z fit disabled");
}
