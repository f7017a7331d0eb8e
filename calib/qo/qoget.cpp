// Retrieval: the validity window of each directory, the search for the
// newest valid base record and the partial records that apply, and the
// reads that rebuild the structure from a full record and its difference
// vectors.
#include <algorithm>

#include "calib/qo/detail/qo_internal.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

using namespace qo;

namespace {

// The validity window around the requested point, from the boundaries of
// the records met: the latest start at or before the point and the
// earliest end at or after it, as (packed run, sub-run) points.
struct Window {
  bool has_start = false, has_end = false;
  long start_run = 0, start_sub = 0, end_run = 0, end_sub = 0;
  // a record's validity starts at (run, sub) at or before the point
  void start(long run, long sub) {
    if (!has_start || start_run < run || (start_run == run && start_sub < sub)) {
      has_start = true;
      start_run = run;
      start_sub = sub;
    }
  }
  // the window may reach (run, sub) and no further
  void end(long run, long sub) {
    if (!has_end || run < end_run || (run == end_run && sub < end_sub)) {
      has_end = true;
      end_run = run;
      end_sub = sub;
    }
  }
  // a record valid from (runs, sruns) that starts after the point
  void next_start(int runs, int sruns) { end(runs, static_cast<long>(sruns) - 1); }
  // a record valid to (rune, srune): the point just after its end starts the
  // window when it ended before the point; a sub-run end that is open or 0
  // means the whole run
  void ended(int rune, int srune) {
    if (srune <= 0 || srune == kOpenEnd) start(static_cast<long>(rune) + 1, 0);
    else start(rune, static_cast<long>(srune) + 1);
  }
  void valid_to(int rune, int srune) { end(rune, srune <= 0 ? kOpenEnd : srune); }
};

int32_t clamp32(long v) { return static_cast<int32_t>(std::clamp<long>(v, -kOpenEnd, kOpenEnd)); }

// Historical retrieval is on when the stamp is set.
bool hist_on(int32_t stamp) { return stamp != -1 && stamp != 0; }
bool stamp_ge(int32_t a, int32_t b) { return !stamp_before(a, b); }

void window_out(const Window& w) {
  QOKEYC.I(3) = w.has_start ? clamp32(w.start_run) : -1;
  QOKEYC.I(4) = w.has_start ? clamp32(w.start_sub) : -1;
  QOKEYC.I(5) = w.has_end ? clamp32(w.end_run) : 0;
  QOKEYC.I(6) = w.has_end ? clamp32(w.end_sub) : 0;
}

int dir_bank() {
  int ld = QOLINK.I(kLkDir);
  return ld > 0 && zebra::is_live(ixstor(), ld) ? ld : 0;
}

// The caller's structure.
int32_t& place(int32_t& lsup, int jbias) { return jbias < 0 ? LQ(lsup + jbias) : lsup; }

void drop_caller(int32_t& lsup, int jbias) {
  if (jbias < 0) {
    if (lsup > 0 && LQ(lsup + jbias) > 0) MZDROP(ixstor(), LQ(lsup + jbias), "L");
  } else if (lsup > 0) {
    if (zebra::is_live(ixstor(), lsup)) MZDROP(ixstor(), lsup, "L");
    lsup = 0;
  }
}

void rzin_failed(int code) {
  QOFLAG.I(qoflag::kError) = 4;
  QOREPT(code == 0 ? "QOGETB" : "QOGETP", 4, "ERROR");
}

// Clears the error word and the found-key count and refreshes the current
// directory; the number of its keys, or 0 with code 9 reported.
int start_search(const char* routine) {
  QOFLAG.I(qoflag::kError) = 0;
  QOKEYC.I(1) = QOKEYC.I(2) = 0;
  RZCDIR(std::string(" "), "KQ");
  keep_cwd();
  int nk = IQUEST(1) == 0 ? zebra::rz::nkeys(QOLINK.I(kLkCwd)) : 0;
  if (nk <= 0) {
    QOFLAG.I(qoflag::kError) = 9;
    QOREPT(routine, 9, "ERROR");
    return 0;
  }
  return nk;
}

}  // namespace

void QOFNDB(int irun, int isub, int iseq, const std::string& chopt) {
  Opts o(chopt);
  int nk = start_search("QOFNDB");
  if (nk == 0) return;
  int ld = dir_bank();
  int32_t hist = ld ? IQ(ld + kDdHist) : -1;
  Window w;
  int found = 0;
  std::vector<int32_t> kf;
  for (int k = nk; k >= 1; --k) {
    std::vector<int32_t> key = keys_of(k);
    int st = key[kKStatus - 1];
    if ((st & 4) || ((st & 8) && !o.has('M')) || (o.has('I') && key[kKSeqno - 1] > iseq) ||
        (hist_on(hist) && stamp_ge(key[kKTstamp - 1], hist)))
      continue;
    int runs = key[kKRuns - 1], sruns = key[kKSruns - 1], rune = key[kKRune - 1], srune = key[kKSrune - 1];
    if (less(irun, isub, runs, sruns)) {
      w.next_start(runs, sruns);
    } else if (rune == 0 || irun < rune || (irun == rune && (srune == 0 || isub <= srune))) {
      found = k;
      kf = key;
      w.start(runs, sruns);
      if (rune != 0) w.valid_to(rune, srune);
      break;
    } else {
      w.ended(rune, srune);
    }
  }
  if (!found) {
    QOFLAG.I(qoflag::kError) = 6;
    QOREPT("QOFNDB", 6, "WARNING");
  } else {
    QOKEYC.I(2) = found;
    QOKEYC.I(8) = kf[kKTstamp - 1];
  }
  window_out(w);
  if (found) {
    chain_room(1);
    for (int i = 1; i <= kNkeys; ++i) chain_key(1, i) = kf[i - 1];
    QOKEYC.I(1) = 1;
    int last = found;
    while (chain_key(QOKEYC.I(1), kKBuptr) != 0) {
      int next = chain_key(QOKEYC.I(1), kKBuptr);
      // a difference vector applies to an older record of this directory
      if (next < 1 || next >= last || QOKEYC.I(1) >= nk) {
        QOFLAG.I(qoflag::kError) = 4;
        QOREPT("QOFNDB", 4, "ERROR");
        QOKEYC.I(2) = 0;
        break;
      }
      std::vector<int32_t> key = keys_of(next);
      int e = QOKEYC.I(1) + 1;
      chain_room(e);
      for (int i = 1; i <= kNkeys; ++i) chain_key(e, i) = key[i - 1];
      QOKEYC.I(1) = e;
      last = next;
    }
  }
  if (verbose()) print(fortran::format(" LEAVING QOFNDB -- IOCERR = ", fortran::I(6, QOFLAG.I(qoflag::kError))));
}

void QOFNDP(int irun, int isub, int itype, int btstamp, int bseqno) {
  int nk = start_search("QOFNDP");
  if (nk == 0) return;
  int ld = dir_bank();
  int32_t hist = ld ? IQ(ld + kDdHist) : -1;
  Window w;
  for (int k = nk; k >= 1; --k) {
    std::vector<int32_t> key = keys_of(k);
    int st = key[kKStatus - 1];
    int32_t ts = key[kKTstamp - 1];
    if ((st & 4) || (st & 8) || (hist_on(hist) && stamp_ge(ts, hist))) continue;
    if (!stamp_ge(ts, btstamp) || (ts == btstamp && key[kKBuptr - 1] < bseqno)) break;
    int stype = key[kKStype - 1];
    if (itype != 0 && stype != 0 && itype != stype) continue;
    int runs = key[kKRuns - 1], sruns = key[kKSruns - 1], rune = key[kKRune - 1], srune = key[kKSrune - 1];
    if (less(irun, isub, runs, sruns)) {
      w.next_start(runs, sruns);
      continue;
    }
    if (rune != 0 && (rune < irun || (rune == irun && srune != 0 && srune < isub))) {
      w.ended(rune, srune);
      continue;
    }
    QOKEYC.I(2) = k;
    w.start(runs, sruns);
    if (rune != 0) w.valid_to(rune, srune);
    int e = ++QOKEYC.I(1);
    chain_room(e);
    for (int i = 1; i <= kNkeys; ++i) chain_key(e, i) = key[i - 1];
  }
  window_out(w);
  if (QOKEYC.I(1) == 0) {
    QOFLAG.I(qoflag::kError) = 14;
    QOREPT("QOFNDP", 14, "INFORMATION");
  }
  if (verbose()) print(fortran::format(" LEAVING QOFNDP -- IOCERR = ", fortran::I(6, QOFLAG.I(qoflag::kError))));
}

void QOGETB(int ixdiv, int32_t& lsup, int jbias) {
  QOFLAG.I(qoflag::kError) = 0;
  int n = QOKEYC.I(1);
  if (n < 1) return;
  std::vector<int32_t> key(kNkeys);
  for (int i = 0; i < kNkeys; ++i) key[i] = chain_key(n, i + 1);
  RZIN(ixdiv, lsup, jbias, key.data(), 99999, " ");
  if (IQUEST(1) != 0) {
    if (verbose()) print(fortran::format(" RZIN ERROR: IQUEST(1) = ", fortran::I(2, IQUEST(1))));
    return rzin_failed(0);
  }
  --QOKEYC.I(1);
  for (int e = n - 1; e >= 1; --e) {
    drop_at(kMbDiff);
    for (int i = 0; i < kNkeys; ++i) key[i] = chain_key(e, i + 1);
    RZIN(div(), QOLINK.I(kLkMaster), kMbDiff, key.data(), 99999, " ");
    int32_t ldv = LQ(master() + kMbDiff);
    if (IQUEST(1) != 0 || ldv <= 0 || IQ(ldv - 4) != fortran::hollerith("QODV")) {
      if (verbose()) print(fortran::format(" RZIN ERROR: IQUEST(1) = ", fortran::I(2, IQUEST(1))));
      drop_at(kMbDiff);
      return rzin_failed(0);
    }
    QOMAKE(ixdiv, place(lsup, jbias), ldv);
    if (jbias >= 0) lsup = QOLINK.I(kLkWalk);
    drop_at(kMbDiff);
    --QOKEYC.I(1);
    if (QOFLAG.I(qoflag::kError) != 0) return;
  }
}

void QOGETP(int ixdiv, int32_t& lsup, int jbias) {
  QOFLAG.I(qoflag::kError) = 0;
  std::vector<int32_t> key(kNkeys);
  for (int e = QOKEYC.I(1); e >= 1; --e) {
    drop_at(kMbPartial);
    for (int i = 0; i < kNkeys; ++i) key[i] = chain_key(e, i + 1);
    RZIN(div(), QOLINK.I(kLkMaster), kMbPartial, key.data(), 99999, " ");
    if (IQUEST(1) != 0 || LQ(master() + kMbPartial) <= 0) {
      if (verbose()) print(fortran::format(" RZIN ERROR: IQUEST(1) = ", fortran::I(2, IQUEST(1))));
      rzin_failed(1);
      break;
    }
    QOMERG(ixdiv, place(lsup, jbias), LQ(master() + kMbPartial), " ");
    if (jbias >= 0) lsup = QOLINK.I(kLkWalk);
    if (QOFLAG.I(qoflag::kError) != 0) break;
  }
  drop_at(kMbPartial);
}

void QOGET(int ixdiv, int32_t& lsup, int jbias, const std::string& chpath, const int32_t* keys,
           const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  QOFLAG.I(qoflag::kReadLast) = 0;
  Opts o(chopt);
  bool force = o.has('N');
  int refresh = o.has('A') ? QOFLAG.I(qoflag::kOptionA1) : QOFLAG.I(qoflag::kRefresh);
  int newexp = o.has('A') ? QOFLAG.I(qoflag::kOptionA2) : QOFLAG.I(qoflag::kNewExperiment);
  if (refresh > 0) force = true;
  std::string path = fixu(chpath, 40);
  if (newexp > 0 && o.has('E')) {
    force = true;
    REPORT("QOGET", 1, Severity::success, "Forced retrieval attempt: " + std::string(fortran::trim(chpath)));
  }
  auto finish = [&](bool report) {
    if (report && QOFLAG.I(qoflag::kError) != 0) QOREPT("QOGET", QOFLAG.I(qoflag::kError), "ERROR");
    if (verbose()) {
      print(fortran::format(" IN QOGET -- CHPATH:", fortran::X(2), std::string(fortran::trim(path))));
      print(fortran::format(" ERROR CODE:", fortran::I(6, QOFLAG.I(qoflag::kError))));
    }
  };
  if (keys[0] < 0 || keys[0] > 2000) {
    QOFLAG.I(qoflag::kError) = 37;
    return finish(true);
  }
  if (keys[1] < 1) {
    QOFLAG.I(qoflag::kError) = 27;
    return finish(true);
  }
  // a place below a bank needs the bank
  if (jbias < 0 && (lsup <= 0 || !zebra::is_live(ixstor(), lsup) || -jbias > IQ(lsup - 2))) {
    QOFLAG.I(qoflag::kError) = 5;
    return finish(true);
  }
  int irun = static_cast<int>(std::min<long>(keys[0] * 1000000L + keys[1], kOpenEnd));
  int isub = keys[2], itype = keys[6];
  if (!force) {
    QOPARZ(path);
    if (QOFLAG.I(qoflag::kError) != 0) return finish(true);
    if (QOCOM.I(6) == 0) {
      QOFLAG.I(qoflag::kError) = 39;
      return finish(true);
    }
    int lt = QOFTOP(QOCOMC.top.substr(0, 4));
    if (lt <= 0) {
      QOFLAG.I(qoflag::kError) = 58;
      return finish(true);
    }
    int ld = QOFDIR(lt);
    if (ld > 0 && IQ(ld + kDdSerial) != 0 && IQ(ld + kDdType) == itype &&
        !less(irun, isub, IQ(ld + kDdRunS), IQ(ld + kDdSubS)) &&
        (IQ(ld + kDdRunE) == 0 || !less(IQ(ld + kDdRunE), IQ(ld + kDdSubE), irun, isub)))
      return finish(false);
  }
  QOCDIR(path, "C");
  if (QOFLAG.I(qoflag::kError) != 0) return finish(true);
  bool drop_first = o.has('D') && !o.has('C');
  if (drop_first) drop_caller(lsup, jbias);
  QOFNDB(irun, isub, 0, " ");
  if (QOFLAG.I(qoflag::kError) != 0) return finish(true);
  if (o.has('D') && o.has('C')) drop_caller(lsup, jbias);
  int ld = dir_bank();
  IQ(ld + kDdSerial) = QOKEYC.I(2);
  for (int i = 0; i < 4; ++i) IQ(ld + kDdRunS + i) = QOKEYC.I(3 + i);
  IQ(ld + kDdType) = itype;
  IQ(ld + kDdStamp) = QOKEYC.I(8);
  QOGETB(ixdiv, lsup, jbias);
  if (QOFLAG.I(qoflag::kError) != 0) {
    if ((ld = dir_bank())) IQ(ld + kDdSerial) = 0;
    return finish(false);
  }
  if (QOSDIR("P")) {
    std::string here = cwd_path();
    if (cd("P", "K") && zebra::rz::nkeys(QOLINK.I(kLkCwd)) > 0) {
      QOFNDP(irun, isub, itype, chain_key(1, kKTstamp), chain_key(1, kKSeqno));
      int code = QOFLAG.I(qoflag::kError);
      if (code == 9) {
        QOREPT("QOGET", 9, "INFORMATION");
        QOFLAG.I(qoflag::kError) = 0;
      } else {
        if (code == 14) QOREPT("QOGET", 14, "INFORMATION");
        ld = dir_bank();
        if (less(IQ(ld + kDdRunS), IQ(ld + kDdSubS), QOKEYC.I(3), QOKEYC.I(4))) {
          IQ(ld + kDdRunS) = QOKEYC.I(3);
          IQ(ld + kDdSubS) = QOKEYC.I(4);
        }
        int e5 = QOKEYC.I(5), e6 = QOKEYC.I(6);
        if (e5 != 0 && (IQ(ld + kDdRunE) == 0 || e5 < IQ(ld + kDdRunE) ||
                        (e5 == IQ(ld + kDdRunE) && e6 != 0 && e6 < IQ(ld + kDdSubE)))) {
          IQ(ld + kDdRunE) = e5;
          IQ(ld + kDdSubE) = e6;
        }
        if (code == 14) {
          QOFLAG.I(qoflag::kError) = 0;
        } else {
          QOGETP(ixdiv, lsup, jbias);
          // a structure left half merged is not valid for the window
          if (QOFLAG.I(qoflag::kError) != 0 && (ld = dir_bank())) IQ(ld + kDdSerial) = 0;
        }
      }
    } else if (!here.empty()) {
      cd(here, " ");
    }
  }
  if (!o.has('S')) ++QOFLAG.I(qoflag::kReadInEvent);
  ++QOFLAG.I(qoflag::kReadLast);
  finish(false);
}
