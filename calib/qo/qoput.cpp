// Storing: base records (full, or a difference vector against the record
// valid at the start of the new period), partial records, and the logging
// record of each opening.
#include <algorithm>

#include "calib/qo/detail/qo_internal.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

using namespace qo;

namespace {

// State of one write from the common beginning to the end.
struct Write {
  const char* routine = "";
  std::string lock;
  int nlock = 0;
  int nrec = 0;
  int irun = 0, isub = 0, irune = 0, isube = 0;
  std::string dir;  // the level-2 directory
};

// The common beginning of both writers; false when the call ends.
bool begin(Write& w, int lsup, const std::string& chpath, const int32_t* keys, const Opts& o, bool put) {
  QOCKPV(keys, o.has('I') ? 1 : 0);
  if (QOFLAG.I(qoflag::kError) != 0) return false;
  int lm = master();
  if (!lm || LQ(lm + kMbTops) <= 0) {
    QOFLAG.I(qoflag::kError) = 10;
    return false;
  }
  if (lsup < 1) {
    QOFLAG.I(qoflag::kError) = 5;
    return false;
  }
  QOCDIR(fixu(chpath, 40), "C");
  if (QOFLAG.I(qoflag::kError) != 0) return false;
  w.dir = cwd_path();
  int lt = QOLINK.I(kLkTop);
  if (IQ(lt + kTbShared) == 1) {
    QOLOCK(lt, w.lock, w.nlock);
    if (w.nlock == 0) return false;
    RZCDIR(std::string(" "), "UQ");
    keep_cwd();
  } else if (put) {
    RZCDIR(std::string(" "), "KQ");
    keep_cwd();
  }
  w.nrec = IQUEST(10);
  if (put && IQ(QOLINK.I(kLkTop) + kTbUpdid) == 0) {
    QOPUTL(QOLINK.I(kLkDir));
    if (QOFLAG.I(qoflag::kError) != 0) return false;
  }
  w.irun = keys[0] * 1000000 + keys[1];
  w.isub = keys[2];
  QODPOV(keys, w.irune, w.isube, o.has('I') ? 1 : 0);
  if (o.has('E')) {
    int er = 0, es = 0, ere = 0, ese = 0;
    QOEXVR(er, es, ere, ese, " ");
    if (QOFLAG.I(qoflag::kError) != 0) {
      QOREPT(w.routine, 28, "WARNING");
      QOFLAG.I(qoflag::kError) = 0;
    } else {
      if (less(w.irun, w.isub, er, es)) {
        w.irun = er;
        w.isub = es;
      }
      if (ere != 0 && (ere < w.irune || (ere == w.irune && ese < w.isube))) {
        w.irune = ere;
        w.isube = ese;
      }
    }
  }
  return true;
}

// The end of both writers: the report, the lock released. Releasing the
// lock saves the directories of a shared file; a file of one writer has
// them saved here, so that what was written is on the file whole even
// when the job stops without closing it.
void end(Write& w) {
  int code = QOFLAG.I(qoflag::kError);
  if (code != 0) QOREPT(w.routine, code, "ERROR");
  if (w.nlock > 0) {
    if (!w.dir.empty()) cd(w.dir, " ");
    QOFREE(w.lock);
    if (code != 0) QOFLAG.I(qoflag::kError) = code;
  } else if (!w.dir.empty()) {
    RZSAVE();
    if (IQUEST(1) != 0 && code == 0) {
      QOFLAG.I(qoflag::kError) = 30;
      QOREPT(w.routine, 30, "ERROR");
    }
  }
}

int32_t stamp_now() {
  int32_t s = 0;
  int d = 0, t = 0;
  QODATE(s, d, t, 2);
  return s;
}

// RZOUT with one retry after raising the quota; false on failure.
bool rzout(int ixdiv, int l, const int32_t* key, int nrec) {
  int cycle = 0;
  RZOUT(ixdiv, l, key, cycle, " ");
  if (IQUEST(1) == 1) {
    QOQUOT(nrec);
    RZOUT(ixdiv, l, key, cycle, " ");
  }
  return IQUEST(1) == 0;
}

void dump(const char* routine, int ixdiv, int lsup, const int32_t* key) {
  print(std::string(" ABOUT TO CALL RZOUT IN ") + routine);
  fortran::Line line;
  line << " IXDIV,LSUP,KEYS = " << fortran::I(12, ixdiv) << fortran::I(12, lsup);
  for (int i = 0; i < kNkeys; ++i) line << fortran::I(12, key[i]);
  print(line.str());
  RZLDIR(" ", " ");
  DZSNAP(std::string("SNAP BEFORE RZOUT IN ") + routine, ixdiv, "M");
}

}  // namespace

void QOPUTL(int ldir) {
  QOFLAG.I(qoflag::kError) = 0;
  std::string saved = cwd_path();
  int lt = LQ(ldir + 1);
  std::string path = "//" + std::string(fortran::trim(top_name(lt))) +
                     fortran::hollerith_unpack(&IQ(ldir + kDdPath), std::clamp(IQ(ldir + kDdNpath), 0, 40));
  bool ok = cd(path, "K");
  int nrec = IQUEST(10);
  if (ok && !QOSDIR("LOGGING")) {
    make_dir("LOGGING", Kind::Logging);
    if (IQUEST(1) == 1) {
      QOQUOT(nrec);
      make_dir("LOGGING", Kind::Logging);
    }
    ok = IQUEST(1) == 0;
  }
  ok = ok && cd("LOGGING", "K");
  if (ok) {
    lt = LQ(ldir + 1);
    int32_t key[8] = {stamp_now(), IQ(lt + kTbAuth), IQ(lt + kTbAuth + 1), IQ(lt + kTbAuth + 2),
                      IQ(lt + kTbAuth + 3), IQ(lt + kTbNauth), QOMAXK() + 1, 0};
    IQ(lt + kTbUpdid) = key[6];
    int32_t comm[5];
    for (int i = 0; i < 5; ++i) comm[i] = IQ(lt + kTbComm + i);
    int cycle = 0;
    RZVOUT(comm, 5, key, cycle, "H");
    if (IQUEST(1) == 1) {
      QOQUOT(nrec);
      RZVOUT(comm, 5, key, cycle, "H");
    }
    ok = IQUEST(1) == 0;
    if (!ok) IQ(lt + kTbUpdid) = 0;
  }
  if (!ok) {
    QOFLAG.I(qoflag::kError) = 8;
    QOREPT("QOPUTL", 8, "ERROR");
  }
  if (!saved.empty()) cd(saved, " ");
}

void QOPUT(int ixdiv, int lsup, const std::string& chpath, const int32_t* keys, const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  Write w;
  w.routine = "QOPUT";
  if (!begin(w, lsup, chpath, keys, o, true)) return end(w);
  int32_t key[kNkeys] = {o.has('T') ? keys[7] : stamp_now(), 0, w.irun, w.isub, w.irune, w.isube, 0, 0,
                         0, o.has('X') ? keys[8] : 0, 0};
  bool full = o.has('N');
  if (!full) {
    QOFNDB(w.irun, w.isub, 0, " ");
    if (QOFLAG.I(qoflag::kError) != 0) {
      QOREPT("QOPUT", QOFLAG.I(qoflag::kError), "INFORMATION");
      QOFLAG.I(qoflag::kError) = 0;
      full = true;
    } else if (QOKEYC.I(1) > 3) {
      full = true;
    }
  }
  if (!full) {
    int found = QOKEYC.I(2), e5 = QOKEYC.I(5), e6 = QOKEYC.I(6);
    // the master bank through its link: a read may collect the division
    QOGETB(div(), QOLINK.I(kLkMaster), kMbBase);
    if (QOFLAG.I(qoflag::kError) != 0) {
      drop_at(kMbBase);
      return end(w);
    }
    drop_at(kMbDiff);
    int32_t ldv = 0;
    MZBOOK(div(), ldv, QOLINK.I(kLkMaster), kMbDiff, "QODV", 0, 0, 1000, 7, 0);
    QOLINK.I(kLkDiff) = ldv;
    QODIFF(div(), LQ(master() + kMbBase), ixdiv, lsup, ldv);
    ldv = QOLINK.I(kLkDiff);
    if (QOFLAG.I(qoflag::kError) != 0) {
      QOFLAG.I(qoflag::kError) = 0;
      QOREPT("QOPUT", 34, "WARNING");
      full = true;
    } else if (IQ(ldv + 2) > 50) {
      QOREPT("QOPUT", 16, "WARNING");
      full = true;
    } else if (o.has('S') && IQ(ldv - 1) < 4 &&
               (e5 == 0 || !less(e5, e6, w.irune, w.isube))) {
      // nothing written: said as information, and left in the error word
      QOREPT("QOPUT", 67, "INFORMATION");
      drop_at(kMbBase);
      drop_at(kMbDiff);
      end(w);
      QOFLAG.I(qoflag::kError) = 67;
      return;
    }
    if (!full) {
      key[kKBuptr - 1] = found;
      key[kKSeqno - 1] = QOMAXK() + 1;
      key[kKUpdid - 1] = IQ(QOLINK.I(kLkTop) + kTbUpdid);
      if (!rzout(div(), QOLINK.I(kLkDiff), key, w.nrec)) QOFLAG.I(qoflag::kError) = 30;
    }
  }
  if (full) {
    key[kKBuptr - 1] = 0;
    key[kKSeqno - 1] = QOMAXK() + 1;
    key[kKUpdid - 1] = IQ(QOLINK.I(kLkTop) + kTbUpdid);
    if (verbose()) dump("QOPUT", ixdiv, lsup, key);
    if (!rzout(ixdiv, lsup, key, w.nrec)) QOFLAG.I(qoflag::kError) = 30;
  }
  drop_at(kMbBase);
  drop_at(kMbDiff);
  end(w);
}

void QOPUP(int ixdiv, int lsup, const std::string& chpath, const int32_t* keys, const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  Write w;
  w.routine = "QOPUP";
  if (!begin(w, lsup, chpath, keys, o, false)) return end(w);
  if (!QOSDIR("P")) {
    RZCDIR(std::string(" "), "KQ");
    int nrec = IQUEST(10);
    make_dir("P", Kind::Partial);
    if (IQUEST(1) == 1) {
      QOQUOT(nrec);
      make_dir("P", Kind::Partial);
    }
    if (IQUEST(1) != 0) {
      QOFLAG.I(qoflag::kError) = 22;
      return end(w);
    }
  }
  int itype = keys[6];
  QOFNDB(w.irun, w.isub, 0, " ");
  if (QOFLAG.I(qoflag::kError) != 0) return end(w);
  int nb = QOMAXK();
  int32_t btstamp = chain_key(1, kKTstamp), bseqno = chain_key(1, kKSeqno);
  QOGETB(div(), QOLINK.I(kLkMaster), kMbPartial);
  if (QOFLAG.I(qoflag::kError) != 0) {
    drop_at(kMbPartial);
    return end(w);
  }
  QOMERG(div(), LQ(master() + kMbPartial), lsup, "C");
  if (QOFLAG.I(qoflag::kError) != 0) {
    QOFLAG.I(qoflag::kError) = 32;
    drop_at(kMbPartial);
    return end(w);
  }
  if (!cd("P", "K")) {
    QOFLAG.I(qoflag::kError) = 1;
    drop_at(kMbPartial);
    return end(w);
  }
  int nrec = IQUEST(10);
  QOFNDP(w.irun, w.isub, itype, btstamp, bseqno);
  QOFLAG.I(qoflag::kError) = 0;
  // the new record would be the eleventh to apply at its start
  if (QOKEYC.I(1) >= 10) {
    QOFLAG.I(qoflag::kError) = 63;
    drop_at(kMbPartial);
    return end(w);
  }
  if (IQ(QOLINK.I(kLkTop) + kTbUpdid) == 0) {
    QOPUTL(QOLINK.I(kLkDir));
    if (QOFLAG.I(qoflag::kError) != 0) {
      drop_at(kMbPartial);
      return end(w);
    }
  }
  int32_t key[kNkeys] = {o.has('T') ? keys[7] : stamp_now(), nb, w.irun, w.isub, w.irune, w.isube, itype,
                         QOMAXK() + 1, IQ(QOLINK.I(kLkTop) + kTbUpdid), 0, 0};
  if (verbose()) dump("QOPUP", ixdiv, lsup, key);
  if (!rzout(ixdiv, lsup, key, nrec)) QOFLAG.I(qoflag::kError) = 30;
  drop_at(kMbPartial);
  end(w);
}
