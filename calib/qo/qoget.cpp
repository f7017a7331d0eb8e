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

// Distance to the nearest validity boundary; a negative part is unset.
struct Dist {
  long runs = -1, subs = -1;
  bool set() const { return runs >= 0; }
};

// a nearer than b: an unset pair, or an unset sub-run part, is farther.
bool nearer(const Dist& a, const Dist& b) {
  if (!a.set()) return false;
  if (!b.set()) return true;
  if (a.runs != b.runs) return a.runs < b.runs;
  if (a.subs < 0) return false;
  if (b.subs < 0) return true;
  return a.subs < b.subs;
}

void take(Dist& d, long runs, long subs) {
  Dist c{runs, subs};
  if (nearer(c, d)) d = c;
}

// The point just after a record's end: a sub-run end that is open or 0
// means the whole run.
void after_end(int rune, int srune, long& run, long& sub) {
  if (srune <= 0 || srune == kOpenEnd) {
    run = static_cast<long>(rune) + 1;
    sub = 0;
  } else {
    run = rune;
    sub = static_cast<long>(srune) + 1;
  }
}

// Historical retrieval is on when the stamp is set; stamps compare as
// unsigned 24-bit minutes in the upper bits.
bool hist_on(int32_t stamp) { return stamp != -1 && stamp != 0; }
bool stamp_ge(int32_t a, int32_t b) { return static_cast<uint32_t>(a) >= static_cast<uint32_t>(b); }

void window_out(int irun, int isub, const Dist& b, const Dist& n) {
  QOKEYC.I(3) = b.set() ? static_cast<int32_t>(irun - b.runs) : -1;
  QOKEYC.I(4) = b.set() && b.subs >= 0 ? static_cast<int32_t>(isub - b.subs) : -1;
  QOKEYC.I(5) = n.set() ? static_cast<int32_t>(std::min<long>(irun + n.runs, kOpenEnd)) : 0;
  QOKEYC.I(6) = n.set() && n.subs >= 0 ? static_cast<int32_t>(std::min<long>(isub - 1 + n.subs, kOpenEnd)) : 0;
}

int dir_bank() {
  int ld = QOLINK.I(kLkDir);
  return ld > 0 && zebra::is_live(store(), ld) ? ld : 0;
}

// The caller's structure.
int32_t& place(int32_t& lsup, int jbias) { return jbias < 0 ? LQ(lsup + jbias) : lsup; }

void drop_caller(int32_t& lsup, int jbias) {
  if (jbias < 0) {
    if (lsup > 0 && LQ(lsup + jbias) > 0) MZDROP(store(), LQ(lsup + jbias), "L");
  } else if (lsup > 0) {
    if (zebra::is_live(store(), lsup)) MZDROP(store(), lsup, "L");
    lsup = 0;
  }
}

void rzin_failed(int code) {
  QOFLAG.I(1) = 4;
  QOREPT(code == 0 ? "QOGETB" : "QOGETP", 4, "ERROR");
}

}  // namespace

void QOFNDB(int irun, int isub, int iseq, const std::string& chopt) {
  Opts o(chopt);
  QOFLAG.I(1) = 0;
  QOKEYC.I(1) = QOKEYC.I(2) = 0;
  RZCDIR(std::string(" "), "KQ");
  keep_cwd();
  int nk = IQUEST(1) == 0 ? zebra::rz::nkeys(QOLINK.I(kLkCwd)) : 0;
  if (nk <= 0) {
    QOFLAG.I(1) = 9;
    QOREPT("QOFNDB", 9, "ERROR");
    return;
  }
  int ld = dir_bank();
  int32_t hist = ld ? IQ(ld + kDdHist) : -1;
  Dist b, n;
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
      take(n, static_cast<long>(runs) - irun, static_cast<long>(sruns) - isub);
    } else if (rune == 0 || irun < rune || (irun == rune && (srune == 0 || isub <= srune))) {
      found = k;
      kf = key;
      take(b, static_cast<long>(irun) - runs, static_cast<long>(isub) - sruns);
      if (rune != 0) {
        long d = isub == 0 ? -1 : static_cast<long>(srune) - isub;
        Dist c{static_cast<long>(rune) - irun, d};
        if (nearer(c, n)) {
          n = c;
          if (d >= 0) n.subs = d + 1;
        }
      }
      break;
    } else {
      long r, s;
      after_end(rune, srune, r, s);
      take(b, irun - r, isub == 0 ? -1 : isub - s);
    }
  }
  if (!found) {
    QOFLAG.I(1) = 6;
    QOREPT("QOFNDB", 6, "WARNING");
  } else {
    QOKEYC.I(2) = found;
    QOKEYC.I(8) = kf[kKTstamp - 1];
  }
  window_out(irun, isub, b, n);
  if (found) {
    chain_room(1);
    for (int i = 1; i <= kNkeys; ++i) chain_key(1, i) = kf[i - 1];
    QOKEYC.I(1) = 1;
    int last = found;
    while (chain_key(QOKEYC.I(1), kKBuptr) != 0) {
      int next = chain_key(QOKEYC.I(1), kKBuptr);
      // a difference vector applies to an older record of this directory
      if (next < 1 || next >= last || QOKEYC.I(1) >= nk) {
        QOFLAG.I(1) = 4;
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
  if (verbose()) print(fortran::format(" LEAVING QOFNDB -- IOCERR = ", fortran::I(6, QOFLAG.I(1))));
}

void QOFNDP(int irun, int isub, int itype, int btstamp, int bseqno) {
  QOFLAG.I(1) = 0;
  QOKEYC.I(1) = QOKEYC.I(2) = 0;
  RZCDIR(std::string(" "), "KQ");
  keep_cwd();
  int nk = IQUEST(1) == 0 ? zebra::rz::nkeys(QOLINK.I(kLkCwd)) : 0;
  if (nk <= 0) {
    QOFLAG.I(1) = 9;
    QOREPT("QOFNDP", 9, "ERROR");
    return;
  }
  int ld = dir_bank();
  int32_t hist = ld ? IQ(ld + kDdHist) : -1;
  Dist b, n;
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
      take(n, static_cast<long>(runs) - irun, static_cast<long>(sruns) - isub);
      continue;
    }
    if (rune != 0 && (rune < irun || (rune == irun && srune != 0 && srune < isub))) {
      long r, s;
      after_end(rune, srune, r, s);
      take(b, irun - r, isub == 0 ? -1 : isub - s);
      continue;
    }
    QOKEYC.I(2) = k;
    take(b, static_cast<long>(irun) - runs, static_cast<long>(isub) - sruns);
    if (rune != 0) {
      long d = isub == 0 ? -1 : static_cast<long>(srune) - isub;
      Dist c{static_cast<long>(rune) - irun, d};
      if (nearer(c, n)) {
        n = c;
        if (d >= 0) n.subs = d + 1;
      }
    }
    int e = ++QOKEYC.I(1);
    chain_room(e);
    for (int i = 1; i <= kNkeys; ++i) chain_key(e, i) = key[i - 1];
  }
  window_out(irun, isub, b, n);
  if (QOKEYC.I(1) == 0) {
    QOFLAG.I(1) = 14;
    QOREPT("QOFNDP", 14, "INFORMATION");
  }
  if (verbose()) print(fortran::format(" LEAVING QOFNDP -- IOCERR = ", fortran::I(6, QOFLAG.I(1))));
}

void QOGETB(int ixdiv, int32_t& lsup, int jbias) {
  QOFLAG.I(1) = 0;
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
    int32_t lm = master();
    RZIN(div(), lm, kMbDiff, key.data(), 99999, " ");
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
    if (QOFLAG.I(1) != 0) return;
  }
}

void QOGETP(int ixdiv, int32_t& lsup, int jbias) {
  QOFLAG.I(1) = 0;
  std::vector<int32_t> key(kNkeys);
  for (int e = QOKEYC.I(1); e >= 1; --e) {
    drop_at(kMbPartial);
    for (int i = 0; i < kNkeys; ++i) key[i] = chain_key(e, i + 1);
    int32_t lm = master();
    RZIN(div(), lm, kMbPartial, key.data(), 99999, " ");
    if (IQUEST(1) != 0 || LQ(master() + kMbPartial) <= 0) {
      if (verbose()) print(fortran::format(" RZIN ERROR: IQUEST(1) = ", fortran::I(2, IQUEST(1))));
      rzin_failed(1);
      break;
    }
    QOMERG(ixdiv, place(lsup, jbias), LQ(master() + kMbPartial), " ");
    if (jbias >= 0) lsup = QOLINK.I(kLkWalk);
    if (QOFLAG.I(1) != 0) break;
  }
  drop_at(kMbPartial);
}

void QOGET(int ixdiv, int32_t& lsup, int jbias, const std::string& chpath, const int32_t* keys,
           const std::string& chopt) {
  QOFLAG.I(1) = 0;
  QOFLAG.I(3) = 0;
  Opts o(chopt);
  bool force = o.has('N');
  int refresh = o.has('A') ? QOFLAG.I(6) : QOFLAG.I(4);
  int newexp = o.has('A') ? QOFLAG.I(7) : QOFLAG.I(5);
  if (refresh > 0) force = true;
  std::string path = fixu(chpath, 40);
  if (newexp > 0 && o.has('E')) {
    force = true;
    REPORT("QOGET", 1, "SUCCESS", "Forced retrieval attempt: " + std::string(fortran::trim(chpath)));
  }
  auto finish = [&](bool report) {
    if (report && QOFLAG.I(1) != 0) QOREPT("QOGET", QOFLAG.I(1), "ERROR");
    if (verbose()) {
      print(fortran::format(" IN QOGET -- CHPATH:", fortran::X(2), std::string(fortran::trim(path))));
      print(fortran::format(" ERROR CODE:", fortran::I(6, QOFLAG.I(1))));
    }
  };
  if (keys[0] < 0 || keys[0] > 2000) {
    QOFLAG.I(1) = 37;
    return finish(true);
  }
  if (keys[1] < 1) {
    QOFLAG.I(1) = 27;
    return finish(true);
  }
  int irun = keys[0] * 1000000 + keys[1], isub = keys[2], itype = keys[6];
  if (!force) {
    QOPARZ(path);
    if (QOFLAG.I(1) != 0) return finish(true);
    if (QOCOM.I(6) == 0) {
      QOFLAG.I(1) = 39;
      return finish(true);
    }
    int lt = QOFTOP(QOCOMC.top.substr(0, 4));
    if (lt <= 0) {
      QOFLAG.I(1) = 58;
      return finish(true);
    }
    int ld = QOFDIR(lt);
    if (ld > 0 && IQ(ld + kDdSerial) != 0 && IQ(ld + kDdType) == itype &&
        !less(irun, isub, IQ(ld + kDdRunS), IQ(ld + kDdSubS)) &&
        (IQ(ld + kDdRunE) == 0 || !less(IQ(ld + kDdRunE), IQ(ld + kDdSubE), irun, isub)))
      return finish(false);
  }
  QOCDIR(path, "C");
  if (QOFLAG.I(1) != 0) return finish(true);
  bool drop_first = o.has('D') && !o.has('C');
  if (drop_first) drop_caller(lsup, jbias);
  QOFNDB(irun, isub, 0, " ");
  if (QOFLAG.I(1) != 0) return finish(true);
  if (o.has('D') && o.has('C')) drop_caller(lsup, jbias);
  int ld = dir_bank();
  IQ(ld + kDdSerial) = QOKEYC.I(2);
  for (int i = 0; i < 4; ++i) IQ(ld + kDdRunS + i) = QOKEYC.I(3 + i);
  IQ(ld + kDdType) = itype;
  IQ(ld + kDdStamp) = QOKEYC.I(8);
  QOGETB(ixdiv, lsup, jbias);
  if (QOFLAG.I(1) != 0) {
    if ((ld = dir_bank())) IQ(ld + kDdSerial) = 0;
    return finish(false);
  }
  if (QOSDIR("P")) {
    std::string here = cwd_path();
    if (cd("P", "K") && zebra::rz::nkeys(QOLINK.I(kLkCwd)) > 0) {
      QOFNDP(irun, isub, itype, chain_key(1, kKTstamp), chain_key(1, kKSeqno));
      int code = QOFLAG.I(1);
      if (code == 9) {
        QOREPT("QOGET", 9, "INFORMATION");
        QOFLAG.I(1) = 0;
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
          QOFLAG.I(1) = 0;
        } else {
          QOGETP(ixdiv, lsup, jbias);
          // a structure left half merged is not valid for the window
          if (QOFLAG.I(1) != 0 && (ld = dir_bank())) IQ(ld + kDdSerial) = 0;
        }
      }
    } else if (!here.empty()) {
      cd(here, " ");
    }
  }
  if (!o.has('S')) ++QOFLAG.I(2);
  ++QOFLAG.I(3);
  finish(false);
}
