// Recalibration of the digits from the calibration they were made with to
// the one in force: the decision and the old calibration, the split into
// wire ends, the undo and redo of the tail treatment, the recombination;
// and the per-end words of calibrated digits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

// Calibration record handed to JCCLRO as the old one and kept between events. Zero means none is
// held, and -1 marks a failed load.
int rold = 0;
int dica_experiment = 0;
// Run for which JCRECA last printed its pedestal messages, so that they appear once per run and
// not once per event.
int reca_run = -1;
// Code of the message JCDECA printed last; it prints again only when the presence of the time
// difference bank changes.
int deca_last = 0;

void info(const char* r, int code, const std::string& t) { REPORT(r, code, Severity::info, t); }

int header(int k) { return jc::word(RCLINK.I(lk::kREV), k); }

// Cuts to four characters and strips trailing blanks. An all-blank name becomes empty, which
// JCDICA takes as no directory.
std::string trimmed(std::string s) {
  s = s.substr(0, 4);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Real word w of the bank in word base + s of a link block (0 when absent).
template <class Block>
float table(Block& b, int base, int s, int w) {
  // A missing bank and a wire beyond its end both read as 0, so callers test gains and lengths for
  // zero before dividing by them.
  const int l = b.I(base + s);
  return l > 0 && w >= 1 && w <= jc::nd(l) ? Q(l + w) : 0.0f;
}

// The cumulative charge vector of a link block as integers (at most 100).
template <class Block>
std::vector<int> cumulative(Block& b) {
  // The values are scaled by 100 and rounded so that the tail sums run in integers. An empty
  // result means there is no usable vector, which JCDETA and JCRETA turn into an error.
  std::vector<int> k;
  const int l = b.I(369);
  if (l <= 0) return k;
  const int n = std::min(jc::nd(l), 100);
  for (int i = 1; i <= n; ++i) k.push_back(jc::nint(100.0 * Q(l + i)));
  return k;
}

// These are the runs for which JCRECA may add an extra pedestal shift, so an unchanged calibration
// record is no reason to skip them.
bool forced_run(int experiment, int run) { return experiment < 1000 && run >= 6000 && run <= 8227 && run != 8092; }

using fortran::nint;

// The item banks of a sector needed for the transformation.
struct Sector {
  // Bank addresses per item: ln wire, lt time, lz z, lq charge, lf flags, lx time difference, l1
  // and l2 the times of the two ends, l3 and l4 their charges, lp the online pedestals. ok()
  // leaves out lx and lp because the code can work without them.
  int n = 0, ln = 0, lt = 0, lz = 0, lq = 0, lf = 0, lx = 0, l1 = 0, l2 = 0, l3 = 0, l4 = 0, lp = 0;
  bool ok() const { return n > 0 && ln && lt && lz && lq && lf && l1 && l2 && l3 && l4; }
};
Sector sector(int s) {
  Sector x;
  x.n = jc::digits(s);
  if (x.n <= 0) return x;
  x.ln = jc::item_n(s, 3, x.n), x.lt = jc::item_n(s, 4, x.n), x.lz = jc::item_n(s, 5, x.n);
  x.lq = jc::item_n(s, 6, x.n), x.lf = jc::item_n(s, 7, x.n);
  x.l1 = jc::item_n(s, 9, x.n), x.l2 = jc::item_n(s, 10, x.n), x.l3 = jc::item_n(s, 11, x.n);
  x.l4 = jc::item_n(s, 12, x.n), x.lx = jc::item_n(s, 13, x.n), x.lp = jc::item_n(s, 14, x.n);
  return x;
}

// The index counts from 1 and anything outside the vector gives 0. The 64-bit result keeps the
// products with charges in tail_pass from overflowing 32 bits.
int64_t kval(const std::vector<int>& k, int i) { return i >= 1 && i <= static_cast<int>(k.size()) ? k[i - 1] : 0; }

// The tail treatment of one sector, run by run of digits on one wire:
// undo (from the last digit of a run; mode 2 adds the earlier digits'
// tails back) or redo (from the first; subtracts them), normalised to the
// shape value at rnorm, with the distance limit and the default sample count.

void tail_pass(const Sector& x, const std::vector<int>& k, int rnorm, int limit, bool undo, int mode, int ref_ns) {
  const int nk = static_cast<int>(k.size());
  const int64_t kr = kval(k, rnorm);
  int first = 1;
  while (first <= x.n) {
    // A run is a stretch of neighbouring digits with the same wire number, so digits of one wire
    // must stand next to each other to see each other's tails.
    int last = first;
    while (last < x.n && IQ(x.ln + last + 1) == IQ(x.ln + first)) ++last;
    if (IQ(x.ln + first) < 160) {
      for (int step = 0; step <= last - first; ++step) {
        // The order makes undo the inverse of redo. Redo goes forward so that the earlier charges
        // are already corrected when their tails are subtracted; undo goes backward so that those
        // same corrected charges are still in place when the tails are added back.
        const int i = undo ? last - step : first + step;
        // The number of samples sits in bits 7 to 11 of the flag word; zero means the default
        // count.
        int ns = jc::bits(IQ(x.lf + i), 7, 5);
        if (ns == 0) ns = ref_ns;
        for (int end = 2; end >= 1; --end) {
          // Flag bit 12 marks end 2 as without charge and bit 13 marks end 1, the same meaning the
          // passes in JCRECA rely on.
          const int lt = end == 2 ? x.l2 : x.l1, la = end == 2 ? x.l4 : x.l3, fb = end == 2 ? 12 : 13;
          int64_t tail = 0;
          if (!undo || mode == 2) {
            for (int kk = i - 1; kk >= first; --kk) {
              // Distance in whole steps of 1000 time counts, cut downwards: 3500 counts give 3,
              // and digits less than 1000 apart give 0 and are passed over.
              const int delta = (IQ(lt + i) - IQ(lt + kk)) / 1000;
              if (!(delta > 0 && delta < limit)) continue;
              // This test does not depend on kk, so a vector that is too short ends the loop at
              // the first candidate with the tail still zero.
              if (nk < (undo ? rnorm : ref_ns) || nk < limit) break;
              // The earlier pulse contributes the part of its shape between delta and delta + ns.
              // With delta 3 and ns 8 that is K(11) - K(3), scaled by its charge over K(rnorm).
              const int e = std::min(delta + ns, nk);
              if (e > 0 && kr != 0) tail += (kval(k, e) - kval(k, delta)) * IQ(la + kk) / kr;
            }
          }
          const int64_t a = IQ(la + i);
          int64_t v = 0;
          // With K(ns) = 80 and K(rnorm) = 100, redo turns a tail-free 800 into 1000 and undo
          // turns 1000 back into 800. A zero shape value leaves v at 0, and the end is then
          // dropped below.
          if (kr != 0 && kval(k, ns) != 0) v = undo ? a * kval(k, ns) / kr + tail : (a - tail) * kr / kval(k, ns);
          // Charges are held in hundredths here, so 50 is half a charge unit. A smaller or
          // negative result removes the end and flags it; a good one clears the flag again.
          if (a == 0 || v < 50) {
            IQ(la + i) = 0;
            IQ(x.lf + i) = jc::set_bit(IQ(x.lf + i), fb);
          } else {
            IQ(la + i) = static_cast<int32_t>(v);
            IQ(x.lf + i) = jc::clear_bit(IQ(x.lf + i), fb);
          }
        }
      }
    }
    first = last + 1;
  }
}

// The database directory "//top/rest" made current.
void enter(const std::string& top, const char* rest, const char* opt) { QOCDIR("//" + top + rest, opt); }

}  // namespace

namespace jc {
// Restores the initial values of the state kept between events, so that nothing carries over into
// the next job.
void reset_rec() {
  rold = 0;
  dica_experiment = 0;
  reca_run = -1;
  deca_last = 0;
}
XTAVO_JOB_RESET(reset_rec, kProcessor)
}  // namespace jc

// Finds the date and record of the old calibration, loads it through JCCLRO and lets JCRECA
// convert the digits. iflag reports 0 for no obstacle, 1 old run, 2 same calibration, 3 old
// calibration not loaded, 4 bad date, 5 no digits, 6 no old calibration.
void JCDICA(int& iflag) {
  const std::string top = trimmed(RCHTOP[2]);
  if (top.empty()) return;
  if (jc::cjdg() <= 0) {
    info("JCDICA", 1, "No CJ digits for this event");
    iflag = 5;
    return;
  }
  int today = 0, now = 0;
  QVDATI(today, now);
  const int experiment = header(2), run = header(3), event = header(4);
  int d = header(15), h = header(16) / 100;
  // A date in this range is in the packed form and needs QVDATE; otherwise the header already
  // holds YYMMDD, and dropping the last two digits of the time leaves HHMM.
  if (d >= 1000000 && d <= 19999999) {
    info("JCDICA", 8, "Converting header date to YY/MM/DD format.");
    int date = 0, ierr = 0;
    QVDATE(d, date, ierr);
    if (ierr != 0) {
      REPORT("JCDICA", 9, Severity::warning, "Trouble in RODATE converting from Julian format.");
      return;
    }
    d = date;
    const int w = header(16);
    // The time then counts hundredths of a second: 4530000 gives 12 hours and 35 minutes, hence
    // 1235.
    h = (w % 360000) / 6000 + 100 * (w / 360000);
  }
  const bool forced = forced_run(experiment, run);
  iflag = 0;
  if (run < 1400) {
    info("JCDICA", 2, "Old type data-- NO digits recalibration done");
    iflag = 1;
    return;
  }
  {
    // Words 1 to 3 take the date, time and record of the calibration. Growing a bank can move it,
    // so its address is fetched again afterwards.
    int32_t dg = jc::cjdg();
    jc::at_least_words(dg, 3);
  }
  const int dg = jc::cjdg();
  const int wd = IQ(dg + 1), wt = IQ(dg + 2);
  // A stamp in the bank tells when the digits were last calibrated and takes precedence over the
  // header date. If either word is zero, the header date stays.
  if (wd != 0 && wt != 0) {
    bool check = true;
    int nd = wd, nt = wt;
    if (experiment == 2) {
      if (wd > 910000) {
        // Stamps inside certain periods are moved forward to a fixed moment before the search:
        // 910301 becomes 910428 at 2359, and 910430 becomes 910503 at 0. Other stamps are used as
        // they are.
        if (wd < 910428 || (wd == 910428 && wt < 2359)) nd = 910428, nt = 2359;
        else if (wd >= 910429 && wd < 910503) nd = 910503, nt = 0;
        else if (wd == 910607 && wt == 1200) nd = 910608, nt = 1200;
        d = nd, h = nt;
      } else {
        // An earlier stamp is ignored: the header date stays in use and the plausibility check is
        // left out.
        check = false;
      }
    } else {
      if (experiment == 1) {
        if (wd == 900707 && wt == 1519) nt = 1700;
        else if (wd == 900719 && wt == 1700) nt = 2350;
        else if (wd == -1 || wt == -1) nd = 900615, nt = 0;
      } else if (experiment == 3 && wd <= 919999) {
        nd = 920414, nt = 1200;
      }
      d = nd, h = nt;
    }
    // With dates as YYMMDD, 100 is one month: if today is 940315, anything up to 940415 is
    // accepted.
    if (check && d > today + 100) {
      REPORT("JCDICA", 3, Severity::warning,
             fortran::format("Invalid date/time in header found, abort recal. :", I(10, d), I(10, h)));
      iflag = 4;
      return;
    }
  }
  JCCSLM();
  const int key = experiment * 1000000 + run;
  int rnew = JCSPOV.I(1);
  // No new record is selected yet, so it is looked up in the new directory and its seven key words
  // are stored for the rest of the routine.
  if (rnew <= 0) {
    enter(top, "/CJOF/CJ01", "C");
    QOFNDB(key, event, 0, " ");
    rnew = QOKEYC.I(2);
    for (int k = 0; k < 7; ++k) JCSPOV.I(1 + k) = QOKEYC.I(2 + k);
  }
  const std::string otop = experiment >= 1 && experiment <= 15 ? trimmed(QVCEXP[experiment]) : "";
  if (otop.empty()) {
    // No calibration directory for the experiment: no old record to find.
    info("JCDICA", 4, "No valid old DB found, recalibration not done!");
    iflag = 6;
    return;
  }
  // QOSHR works on hd, which is set from d before each call, so d still holds the chosen date for
  // the message below.
  int hd = d;
  enter(otop, "/CJOF/CJ01", "C");
  QOSHR("//" + otop + "/CJOF/CJ01", hd, h);
  QOFNDB(key, event, 0, " ");
  int found = QOKEYC.I(2);
  // With no record found and none held, -1 keeps the comparison below from taking a zero rnew for
  // the same calibration.
  if (found == 0 && rold == 0) found = -1;
  bool skip = false;
  // Record numbers can only be compared within one directory, and the pedestal switch changes the
  // result even when the record is the same, so all three conditions must hold before the work is
  // skipped.
  if (found == rnew && JCDSTR.I(jcdstr::kPedNegate) == 0 && otop == top) {
    info("JCDICA", 5, fortran::format("Old calib. identical to new one, ROLD= ", I(3, found), " RNEW= ", I(3, rnew)));
    if (!forced) {
      iflag = 2;
      skip = true;
    } else {
      info("JCDICA", 10, "but recalibration is forced in any case");
    }
  }
  if (!skip) {
    for (const char* rest : {"/CJOF/CJ02", "/CJSV/CJSV"}) {
      enter(otop, rest, "C");
      hd = d;
      QOSHR("//" + otop + rest, hd, h);
    }
    // A record number held for another experiment says nothing about this one, so the old record
    // is forgotten.
    if (experiment != dica_experiment) rold = 0;
    dica_experiment = experiment;
    if (found != rold) info("JCDICA", 7, fortran::format("Old CJDB: DATE = ", I(8, d), " TIME = ", I(4, h)));
    int status = 0;
    JCCLRO(rold, rnew, status);
    if (status == 0) {
      // Mode 1 undoes only the scaling to the reference sample, mode 2 also the tail subtraction.
      // The status word of the digits can overrule this choice in JCDETA.
      const int imode = experiment == 1 && rold <= 58 ? 1 : 2;
      int ierr = 0;
      JCRECA(imode, ierr);
      if (ierr == 0) {
        // The stamp is written only after success, because the next recalibration reads it as the
        // date of the old calibration. The address is fetched again since banks may have moved
        // meanwhile.
        const int g = jc::cjdg();
        IQ(g + 1) = today, IQ(g + 2) = now, IQ(g + 3) = rnew;
      }
    } else if (QOKEYC.I(2) == 0) {
      info("JCDICA", 4, "No valid old DB found, recalibration not done!");
      iflag = 6;
    } else {
      REPORT("JCDICA", 6, Severity::warning, fortran::format("Recalibration failed, error= ", I(2, status)));
      rold = -1;
      iflag = 3;
    }
  }
  // The search for the old record went through the same directories the new calibration uses, so
  // their record words are set back to the new selection. This also runs when the recalibration
  // was skipped.
  if (otop == top) {
    static const char* const kDirs[3] = {"/CJOF/CJ01", "/CJOF/CJ02", "/CJSV/CJSV"};
    for (int g = 0; g < 3; ++g) {
      enter(otop, kDirs[g], " ");
      const int ld = QOLINK.I(5);
      if (ld <= 0 || QOFLAG.I(qoflag::kError) != 0) continue;
      if (jc::nd(ld) >= 1) IQ(ld + 1) = -1;
      if (jc::nd(ld) < 19) continue;
      // Each directory has seven words in JCSPOV, starting at 1, 8 and 15.
      if (JCSPOV.I(7 * g + 1) > 0) {
        for (int k = 0; k < 7; ++k) IQ(ld + 13 + k) = JCSPOV.I(7 * g + 1 + k);
      } else {
        IQ(ld + 13) = 0;
      }
    }
  }
}

// Works sector by sector: split into wire ends with the old tables (CALOCJ), undo the tails,
// exchange offsets, pedestals and gains, redo the tails with the new tables (CALKCJ), recombine.
// Both sets of tables must be loaded before the call.
void JCRECA(int imode, int& ierr) {
  ierr = 0;
  int iflag = 0;
  JCLBLD(iflag);
  JCCSLM();
  if (jc::cjdg() <= 0) return;
  // Pedestal state of the digits: 1 means online values exist but were not applied, 2 that they
  // were applied, 3 that they were applied but cannot be undone, so database values serve instead.
  const int ps = jc::bits(jc::status_word(), 18, 2);
  const int i14 = JCDSTR.I(jcdstr::kPedNegate);
  const int run = header(3), experiment = header(2);
  if (run != reca_run) {
    reca_run = run;
    if (ps != 2) {
      if (ps == 1 && i14 == 1) info("JCRECA", 1, "onl.ped. not applied online, but appl. offline");
      else info("JCRECA", 2, "online action for onl.ped. is confirmed offline");
      if (ps == 3) {
        REPORT("JCRECA", 3, Severity::warning, "Ped. applied online, but impossible to recal.");
        REPORT("JCRECA", 4, Severity::warning, "Doing next best thing, using db values");
      }
    } else {
      if (i14 == 1) info("JCRECA", 5, "onl.ped. applied online, but not applied offline");
      else info("JCRECA", 6, "onl.ped. applied online and offline");
    }
    info("JCRECA", i14 == 0 ? 7 : 8, fortran::format(" ISTR10=", I(3, ps), " IDST14=", I(3, i14)));
    if (forced_run(experiment, run))
      info("JCRECA", 9,
           fortran::format(" pedestal shifts =", fortran::F(6, 2, PEDOFF.R(jccard::kPedShift1)),
                           fortran::F(6, 2, PEDOFF.R(jccard::kPedShift2))));
  }
  for (int s = 1; s <= 24; ++s) {
    Sector x = sector(s);
    if (x.n <= 0 || !jc::item_n(s, 9, x.n)) continue;
    if (!x.ok()) continue;
    // Pass 1: the wire ends with the old calibration.
    for (int j = 1; j <= x.n; ++j) {
      const int w = IQ(x.ln + j);
      if (w < 1 || w > 159) continue;
      const int32_t f = IQ(x.lf + j);
      int32_t fn = f;
      const int fw = CALKCJ.I(243 + s);
      // Only the last three decimal digits of the wire's word count: 2005 sets bit 20, 2000 does
      // not.
      if (fw > 0 && w <= jc::nd(fw) && IQ(fw + w) % 1000 > 0) fn = jc::set_bit(fn, 20);
      int pat = 0;
      float ped = 0;
      JCNPAT(s, w, pat, ped);
      if ((pat & 4) && (pat & 8)) fn = jc::set_bit(jc::set_bit(fn, 20), 21);
      IQ(x.lf + j) = fn;
      const int64_t t = IQ(x.lt + j);
      // The time difference counts only if both ends have a time; with bit 16 or 17 set, both ends
      // start from the same time.
      const int64_t xd = x.lx && !jc::bit(f, 16) && !jc::bit(f, 17) ? IQ(x.lx + j) : 0;
      // The stored time is the mean of the ends and the difference is end 2 minus end 1: 5000 with
      // 30 gives 4985 and 5015.
      IQ(x.l1 + j) = nint((2.0 * t - xd) / 2.0);
      IQ(x.l2 + j) = nint((2.0 * t + xd) / 2.0);
      const double q = IQ(x.lq + j), z = IQ(x.lz + j);
      if (jc::bit(f, 12)) {
        IQ(x.l3 + j) = nint(100 * q), IQ(x.l4 + j) = 0;
      } else if (jc::bit(f, 13)) {
        IQ(x.l3 + j) = 0, IQ(x.l4 + j) = nint(100 * q);
      } else {
        const double lold = table(CALOCJ, 195, s, w);
        // r is the charge asymmetry (a2 - a1) / (a1 + a2), the inverse of the z formula in pass 3.
        // With q = 200, z = 300 and length 150, r is 0.2 and the ends get 80 and 120, stored as
        // 8000 and 12000.
        const double r = lold != 0.0 ? z / (10.0 * lold) : 0.0;
        IQ(x.l3 + j) = nint(100.0 * (1.0 - r) * q / 2.0);
        IQ(x.l4 + j) = nint(100.0 * (1.0 + r) * q / 2.0);
      }
    }
    int st = 0;
    JCDETA(imode, s, st);
    if (st != 0) {
      info("JCRECA", 10, " Undo of tail subtraction failed ");
      ierr = 1;
      return;
    }
    x = sector(s);
    // Pass 2: new time offsets, pedestals and gains.
    const double t0o = table(CALOCJ, 219, s, 1), t0n = table(CALKCJ, 219, s, 1);
    for (int j = 1; j <= x.n; ++j) {
      const int w = IQ(x.ln + j);
      if (w < 1 || w > 159) continue;
      // The flags are read anew because JCDETA may have set or cleared bits 12 and 13.
      const int32_t f = IQ(x.lf + j);
      const int d1o = nint(100.0 * (t0o - table(CALOCJ, 75, s, w))), d2o = nint(100.0 * (t0o - table(CALOCJ, 99, s, w)));
      const int d1n = nint(100.0 * (t0n - table(CALKCJ, 75, s, w))), d2n = nint(100.0 * (t0n - table(CALKCJ, 99, s, w)));
      // The old offset is taken out and the new one put in: with both t0 at 10 and the wire value
      // going from 2 to 2.5, 5000 - 800 + 750 gives 4950.
      int t1 = IQ(x.l1 + j) - d1o + d1n, t2 = 0;
      if (jc::bit(f, 16)) {
        t2 = t1;
      } else {
        t2 = IQ(x.l2 + j) - d2o + d2n;
        if (jc::bit(f, 17)) t1 = t2;
      }
      IQ(x.l1 + j) = t1, IQ(x.l2 + j) = t2;
      int ns = jc::bits(f, 7, 5);
      if (ns == 0) ns = JCDSTR.I(jcdstr::kRefSamples);
      int p1 = 0, p2 = 0;
      // One word packs both online pedestals, seven bits each, in tenths with an offset of 6.4: a
      // stored 70 is a shift of 0.6 from the database pedestal.
      if ((ps == 1 || ps == 2) && x.lp) p1 = jc::bits(IQ(x.lp + j), 1, 7), p2 = jc::bits(IQ(x.lp + j), 9, 7);
      const double p1o = table(CALOCJ, 27, s, w), p2o = table(CALOCJ, 51, s, w);
      const double p1n = table(CALKCJ, 27, s, w), p2n = table(CALKCJ, 51, s, w);
      double s1o, s2o, s1n, s2n;
      if (ps != 2) {
        s1o = ns * p1o, s2o = ns * p2o, s1n = ns * p1n, s2n = ns * p2n;
        if (ps == 1 && i14 == 1) s1n = ns * (p1o + p1 / 10.0 - 6.4), s2n = ns * (p2o + p2 / 10.0 - 6.4);
      } else {
        // The charge is a sum over ns samples, so each pedestal is multiplied by ns. A stored 0
        // means no online value, and the database pedestal is used alone.
        s1o = p1 == 0 ? ns * p1o : ns * (p1 / 10.0 + p1o - 6.4);
        s2o = p2 == 0 ? ns * p2o : ns * (p2 / 10.0 + p2o - 6.4);
        double v = 0;
        if (run >= 6000 && run <= 6435) v = ns * PEDOFF.R(jccard::kPedShift1);
        else if (run >= 6436 && run <= 8227 && run != 8092) v = ns * PEDOFF.R(jccard::kPedShift2);
        if (i14 == 1) {
          s1n = ns * p1n, s2n = ns * p2n;
        } else {
          // Where an online pedestal was applied and is kept, the old and new sums cancel and only
          // the run-dependent shift v remains.
          s1n = (p1 == 0 ? ns * p1n : s1o) + v;
          s2n = (p2 == 0 ? ns * p2n : s2o) + v;
        }
      }
      // Adds the old pedestal sum back and subtracts the new one: 12000 with sums 16 and 20
      // becomes 11600.
      IQ(x.l3 + j) = jc::bit(f, 13) ? 0 : nint(100.0 * (IQ(x.l3 + j) / 100.0 + s1o - s1n));
      const double go = table(CALOCJ, 123, s, w), gn = table(CALKCJ, 123, s, w);
      // Only end 2 carries a gain. The old one must be divided out before the pedestals are
      // exchanged and the new one applied after: 12000 with gains 1.2 and 1.1 and sums 16 and 20
      // gives 96 * 1.1, stored as 10560. A zero old gain drops the end, which JCRETA then flags.
      IQ(x.l4 + j) =
          jc::bit(f, 12) || go == 0.0 ? 0 : nint(100.0 * gn * (IQ(x.l4 + j) / 100.0 / go + s2o - s2n));
    }
    JCRETA(s, st);
    if (st != 0) {
      info("JCRECA", 11, " Tail subtraction failed ");
      ierr = 1;
      return;
    }
    // JCRETA may enlarge the digit bank, which can move other banks, so the addresses are looked
    // up again.
    x = sector(s);
    // Pass 3: time, time difference, charge and z.
    for (int j = 1; j <= x.n; ++j) {
      const int w = IQ(x.ln + j);
      if (w < 1 || w > 159) continue;
      const int32_t f = IQ(x.lf + j);
      const int t1 = IQ(x.l1 + j), t2 = IQ(x.l2 + j);
      const double a1 = IQ(x.l3 + j) / 100.0, a2 = IQ(x.l4 + j) / 100.0;
      int xd = t2 - t1;
      // With only one timed end, the difference is taken against the new common t0 in place of the
      // missing time.
      if (jc::bit(f, 16)) xd = nint(100.0 * t0n) - t1;
      else if (jc::bit(f, 17)) xd = t2 - nint(100.0 * t0n);
      IQ(x.lt + j) = static_cast<int32_t>((int64_t{t1} + t2) / 2);
      if (x.lx) IQ(x.lx + j) = xd;
      const double sum = a1 + a2;
      IQ(x.lq + j) = nint(sum);
      double z = 0;
      // With charge at one end only, z cannot be computed and is set to the limit on the side of
      // that end.
      if (jc::bit(f, 13)) {
        z = 2500;
      } else if (jc::bit(f, 12)) {
        z = -2500;
      } else {
        const double d = a2 - a1;
        // A sum that is not positive cannot be divided by; it and very large differences also go
        // to the limit, with the sign of the difference.
        if (sum <= 0 || std::fabs(d) >= 5000) z = d >= 0 ? 2500 : -2500;
        else z = 10.0 * table(CALKCJ, 195, s, w) * d / sum;
      }
      IQ(x.lz + j) = nint(z);
    }
  }
  int nnoise = 0, ntotal = 0, e = 0;
  int nsec[24] = {}, ntsec[24] = {};
  JCHRMV(1, nnoise, ntotal, nsec, ntsec, e);
}

// Undoes the tail treatment with the old shape vector. The settings the digits were made with come
// from status word 4 if it is filled, else from the defaults and imode.
void JCDETA(int imode, int isec, int& ierr) {
  ierr = 0;
  const int dg = jc::cjdg();
  if (dg <= 0) {
    ierr = 1;
    return;
  }
  int mode = imode, r = 20, m = 80;
  const int32_t st = jc::nd(dg) >= 4 ? IQ(dg + 4) : 0;
  if (st != 0) {
    r = jc::bits(st, 1, 5), m = jc::bits(st, 6, 7);
    // Bits 13 and 14 tell that charges were scaled to the reference sample, bits 15 and 16 that
    // tails were subtracted. The second test comes last, so subtraction wins when both are set.
    if (jc::bits(st, 13, 2) != 0) mode = 1;
    if (jc::bits(st, 15, 2) != 0) mode = 2;
    if (mode == 2 && jc::bits(st, 13, 2) == 0)
      REPORT("JCDETA", 1, Severity::warning, "Tail subtraction done WITHOUT tail extrapolation for old DIGITS.");
  }
  // Any other mode means there is nothing to undo, which is not an error.
  if (mode != 1 && mode != 2) return;
  const Sector x = sector(isec);
  if (x.n <= 0) return;
  if (!x.ok()) {
    REPORT("JCDETA", 2, Severity::warning, "CJD1...4 banks missing. Decalibration impossible.");
    ierr = 2;
    return;
  }
  const std::vector<int> k = cumulative(CALOCJ);
  if (k.empty()) {
    REPORT("JCDETA", 3, Severity::warning, "NO cumulative charge vector found. Decalibration impossible.");
    ierr = 3;
    return;
  }
  if (r == 0) r = 1;
  // The reference sample is kept between 1 and the vector length, so the normalisation reads a
  // real entry.
  const int rp = std::min(r, static_cast<int>(k.size()));
  tail_pass(x, k, rp, m, true, mode, rp);
}

void JCRETA(int isec, int& ierr) {
  ierr = 0;
  if (jc::cjdg() <= 0) {
    ierr = 1;
    return;
  }
  const Sector x = sector(isec);
  if (x.n > 0 && !x.ok()) {
    REPORT("JCRETA", 1, Severity::warning, "CJD1...4 banks missing. Tail extrapolation/subtraction impossible.");
    ierr = 2;
    return;
  }
  const std::vector<int> k = cumulative(CALKCJ);
  if (k.empty()) {
    REPORT("JCRETA", 2, Severity::warning, "NO cumulative charge vector found. Tail extrapolation/subtraction impossible.");
    ierr = 3;
    return;
  }
  {
    int32_t dg = jc::cjdg();
    jc::at_least_words(dg, 4);
  }
  const int r = JCDSTR.I(jcdstr::kRefSamples), m = JCDSTR.I(jcdstr::kTailLimit);
  // The sector is looked up again because the bank was enlarged just above.
  if (x.n > 0) tail_pass(sector(isec), k, r, m, false, 0, r);
  const int dg = jc::cjdg();
  const int32_t old = IQ(dg + 4);
  // Packs the settings in the layout JCDETA reads: r in bits 1 to 5, the limit in bits 6 to 12,
  // then the flags. With r = 20 and limit 80 the word is 43540 when the kept bits 17 to 20 are
  // zero.
  int32_t st = r & 31;
  st = jc::put_bits(st, 6, 7, m);
  st = jc::set_bit(st, 14);
  if (m > 1) st = jc::set_bit(st, 16);
  st = jc::put_bits(st, 17, 4, jc::bits(old, 17, 4));
  IQ(dg + 4) = st;
}

// Rebuilds the words of each wire end from calibrated digits with the current tables alone, taking
// out time offsets and the gain but leaving pedestals and tails as they are. ierr stays 1 until
// the sector loop has finished.
void JCDECA(int& ierr) {
  ierr = 1;
  int iflag = 0;
  JCLBLD(iflag);
  if (jc::cjra() <= 0 || jc::cjdg() <= 0) return;
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s);
    if (n <= 0) continue;
    const bool times = jc::item_n(s, 13, n) > 0;
    const int msg = times ? 2 : 1;
    if (deca_last != msg) {
      deca_last = msg;
      info("JCDECA", msg,
           times ? "CJDX bank present  ==> H/S time CJ decalibration " : "no CJDX bank ==> no H/S time CJ decalibration");
    }
    static const char* const kNames[4] = {"CJD1", "CJD2", "CJD3", "CJD4"};
    for (int j = 9; j <= 12; ++j) {
      int32_t sb = jc::sector_bank(s);
      if (jc::ns(sb) < j) continue;
      const int have = jc::link(sb, j);
      // A bank that is long enough is reused; a shorter one is dropped and booked again with n
      // words.
      if (have > 0 && jc::nd(have) >= n) continue;
      if (have > 0) jc::drop(have);
      int32_t l = 0;
      // Dropping and booking can move banks, so the sector address is fetched right before each
      // booking.
      sb = jc::sector_bank(s);
      MZBOOK(ixevent(), l, sb, -j, kNames[j - 9], 0, 0, n, 2, -1);
      IQ(l - 5) = s;
    }
    const Sector x = sector(s);
    if (!x.ok()) continue;
    const double t0 = table(CALKCJ, 219, s, 1);
    for (int j = 1; j <= n; ++j) {
      const int w = IQ(x.ln + j);
      // Wire 160 is accepted here, unlike in JCRECA: its time and whole charge go uncorrected to
      // end 2.
      if (w < 1 || w > 160) continue;
      const int32_t f = IQ(x.lf + j);
      const int t = IQ(x.lt + j), xd = x.lx ? IQ(x.lx + j) : 0;
      const double z = IQ(x.lz + j), q = IQ(x.lq + j);
      int t1 = 0, t2 = t;
      if (w < 160) {
        const int o1 = nint(100.0 * (table(CALKCJ, 75, s, w) - t0)), o2 = nint(100.0 * (table(CALKCJ, 99, s, w) - t0));
        // An end without a time gets 0 here, whereas JCRECA copies the time of the other end.
        if (jc::bit(f, 16)) t1 = o1 + t, t2 = 0;
        else if (jc::bit(f, 17)) t1 = 0, t2 = o2 + t;
        else t1 = o1 + (2 * t - xd) / 2, t2 = o2 + (2 * t + xd) / 2;
      }
      int a1 = 0, a2 = 0;
      if (q > 0) {
        a2 = static_cast<int>(q);
        if (w < 160) {
          const double g = table(CALKCJ, 123, s, w), l = table(CALKCJ, 195, s, w);
          if (jc::bit(f, 12)) {
            a1 = nint(q), a2 = 0;
          } else if (jc::bit(f, 13)) {
            a1 = 0, a2 = g != 0.0 ? nint(q / g) : 0;
          } else {
            const double r = l != 0.0 ? z / (10.0 * l) : 0.0;
            a1 = nint((1 - r) * q / 2);
            // Charges are in whole units here, not hundredths: q = 200, z = 300, length 150 and
            // gain 1.2 give 80 and 100. A zero gain gives 0.
            a2 = g != 0.0 ? nint((1 + r) * (q / 2) / g) : 0;
          }
        }
      }
      // Without the time difference bank the times cannot be split between the ends, so only the
      // charges are written.
      if (x.lx) IQ(x.l1 + j) = t1, IQ(x.l2 + j) = t2;
      IQ(x.l3 + j) = a1, IQ(x.l4 + j) = a2;
    }
  }
  ierr = 0;
}
