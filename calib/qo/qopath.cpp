// Paths, directories and keys: parsing //TOP/LEVEL1/LEVEL2, creating and
// entering directories, the directory banks, key access on the current RZ
// directory, key-vector checks and the time-stamp packing.
#include <algorithm>

#include "calib/qo/detail/qo_internal.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

using namespace qo;

namespace {

void fail(const char* routine, int code) {
  QOFLAG.I(qoflag::kError) = code;
  QOREPT(routine, code, "ERROR");
}

int32_t dir_format() {
  static int32_t ixio = 0;
  if (!ixio) MZFORM("QODD", "2I 10H 7I", ixio);
  return ixio;
}

// The sub-path /LEVEL1/LEVEL2 of the parsed names.
std::string sub_path() {
  std::string l1(fortran::trim(QOCOMC.level1)), l2(fortran::trim(QOCOMC.level2));
  return "/" + l1 + "/" + l2;
}

// RZMDIR with one retry after raising the quota.
bool make_with_quota(const std::string& name, Kind kind, int nrec) {
  make_dir(name, kind);
  if (IQUEST(1) == 1) {
    QOQUOT(nrec);
    make_dir(name, kind);
  }
  return IQUEST(1) == 0;
}

}  // namespace

void QOPARZ(const std::string& chpath) {
  QOCOMC = QoNames{};
  QOCOM.I(4) = QOCOM.I(5) = QOCOM.I(6) = 0;
  QOFLAG.I(qoflag::kError) = 0;
  std::string p = stripped(fortran::fixed(chpath, 40));
  auto bad = [](int code) { fail("QOPARZ", code); };
  if (p.empty()) return bad(23);
  p = fortran::upper(p);
  std::string top, rest;
  if (p.rfind("//", 0) == 0) {
    if (p.size() < 3) return bad(23);
    std::size_t e = p.find('/', 2);
    top = p.substr(2, e == std::string::npos ? std::string::npos : e - 2);
    if (top.size() > 4) return bad(24);
    if (top.empty()) return bad(23);
    if (e == std::string::npos) {
      QOCOMC.top = fortran::fixed(top, 16);
      QOCOM.I(4) = static_cast<int>(top.size());
      return;
    }
    if (e == p.size() - 1) return bad(23);
    rest = p.substr(e + 1);
  } else {
    int lm = master();
    int n = 0, lt1 = 0;
    if (lm)
      for (int lt = LQ(lm + kMbTops); lt > 0; lt = LQ(lt)) ++n, lt1 = lt;
    if (n != 1) return bad(23);
    top = std::string(fortran::trim(top_name(lt1)));
    rest = p[0] == '/' ? p.substr(1) : p;
  }
  if (rest.empty() || rest.back() == '/') return bad(23);
  std::size_t s1 = rest.find('/');
  std::string l1 = rest.substr(0, s1), l2;
  if (s1 != std::string::npos) {
    l2 = rest.substr(s1 + 1);
    if (l2.find('/') != std::string::npos || l2.empty()) return bad(23);
  }
  if (l1.empty() || l1.size() > 16 || l2.size() > 16) return bad(23);
  QOCOMC.top = fortran::fixed(top, 16);
  QOCOMC.level1 = fortran::fixed(l1, 16);
  QOCOMC.level2 = fortran::fixed(l2, 16);
  QOCOM.I(4) = static_cast<int>(top.size());
  QOCOM.I(5) = static_cast<int>(l1.size());
  QOCOM.I(6) = static_cast<int>(l2.size());
}

int QOFDIR(int ltop) {
  if (ltop <= 0) return 0;
  int32_t w[10];
  fortran::hollerith_pack(fortran::fixed(sub_path(), 40), {w, 10});
  for (int ld = LQ(ltop - 1); ld > 0; ld = LQ(ld)) {
    bool same = true;
    for (int i = 0; i < 10 && same; ++i) same = IQ(ld + kDdPath + i) == w[i];
    if (same) return ld;
  }
  return 0;
}

int QOSDIR(const std::string& chname) {
  RZCDIR(std::string(" "), "KQ");
  if (IQUEST(1) != 0) return 0;
  keep_cwd();
  std::string want = fixu(chname, 16);
  for (const std::string& s : zebra::rz::subdirectories(QOLINK.I(kLkCwd)))
    if (fixu(s, 16) == want) return 1;
  return 0;
}

void QOADR(const std::string& chpath, const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  QOPARZ(fixu(chpath, 40));
  if (QOFLAG.I(qoflag::kError) != 0) return;
  std::string top(fortran::trim(QOCOMC.top));
  int lt = QOFTOP(top);
  if (lt <= 0 || !cd("//" + top, " ")) return fail("QOADR", 22);
  int nrec = IQUEST(10);
  std::string lock;
  int nlock = 0;
  if (IQ(lt + kTbShared) == 1) {
    QOLOCK(lt, lock, nlock);
    if (nlock == 0) return fail("QOADR", 22);
    RZCDIR(std::string(" "), "UQ");
  }
  std::string names[2] = {std::string(fortran::trim(QOCOMC.level1)), std::string(fortran::trim(QOCOMC.level2))};
  const Kind kinds[2] = {Kind::Level1, Kind::Level2};
  int first_missing = -1;
  for (int lev = 0; lev < 2; ++lev) {
    if (names[lev].empty()) break;
    if (!QOSDIR(names[lev])) {
      first_missing = lev;
      break;
    }
    cd(names[lev], " ");
    nrec = IQUEST(10);
  }
  bool skip_extra = false;
  int err = 0;
  if (first_missing < 0) {
    QOFLAG.I(qoflag::kError) = 46;
  } else {
    QOREPT("QOADR", 1, "INFORMATION");
    for (int lev = first_missing; lev < 2; ++lev) {
      if (names[lev].empty()) {
        skip_extra = true;
        break;
      }
      if (!make_with_quota(names[lev], kinds[lev], nrec) || !cd(names[lev], " ")) {
        err = 22;
        break;
      }
      nrec = IQUEST(10);
      if (lev == 1 && o.has('P') && !make_with_quota("P", Kind::Partial, nrec)) err = 22;
    }
  }
  if (!err && !skip_extra) {
    if (o.has('E') && !QOSDIR("EM") && !make_with_quota("EM", Kind::Em, nrec)) err = 22;
    if (!err && o.has('L') && !QOSDIR("LOGGING") && !make_with_quota("LOGGING", Kind::Logging, nrec))
      err = 22;
  }
  if (err) fail("QOADR", err);
  if (nlock > 0) {
    std::string here = cwd_path();
    cd("//" + top, " ");
    int keep = QOFLAG.I(qoflag::kError);
    QOFREE(lock);
    if (QOFLAG.I(qoflag::kError) == 65) fail("QOADR", 29);
    else QOFLAG.I(qoflag::kError) = keep;
    if (!here.empty()) cd(here, " ");
  } else {
    RZSAVE();  // a file of one writer: the new directories on the file now
  }
}

void QOCDIR(const std::string& chpath, const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  QOPARZ(fixu(chpath, 40));
  if (QOFLAG.I(qoflag::kError) != 0) return;
  if (QOCOM.I(6) == 0) return fail("QOCDIR", 39);
  std::string top(fortran::trim(QOCOMC.top));
  int lt = QOFTOP(top);
  if (lt <= 0) return fail("QOCDIR", 58);
  std::string path = "//" + top + sub_path();
  RZCDIR(path, o.has('Q') ? "Q" : " ");
  if (IQUEST(1) != 0) return fail("QOCDIR", 1);
  keep_cwd();
  QOLINK.I(kLkTop) = lt;
  int ld = QOFDIR(lt);
  if (ld <= 0 && o.has('C')) {
    int32_t l = 0, sup = lt;
    MZBOOK(div(), l, sup, -1, "QODD", 1, 1, kDdWords, dir_format(), 0);
    lt = QOFTOP(top);
    QOLINK.I(kLkTop) = lt;
    IQ(l + kDdHist) = IQ(lt + kTbHist);
    std::string sp = sub_path();
    IQ(l + kDdNpath) = static_cast<int>(sp.size());
    fortran::hollerith_pack(fortran::fixed(sp, 40), {&IQ(l + kDdPath), 10});
    ld = l;
  }
  QOLINK.I(kLkDir) = ld;
}

void QOQUOT(int nrec) {
  std::string entry = cwd_path();
  if (entry.empty()) return;
  int keep = QOFLAG.I(qoflag::kError);
  QOPARZ(entry);
  int code = QOFLAG.I(qoflag::kError);
  QOFLAG.I(qoflag::kError) = keep;
  int depth;
  std::string top(fortran::trim(QOCOMC.top));
  if (code == 23 && !top.empty()) depth = 4;
  else if (code != 0) return;
  else depth = QOCOM.I(6) ? 3 : QOCOM.I(5) ? 2 : 1;
  if (depth == 4) {
    // a P, EM or LOGGING directory: the three levels above it
    std::string p = entry.substr(2);
    std::vector<std::string> parts;
    for (std::size_t i = 0; i <= p.size();) {
      std::size_t e = p.find('/', i);
      if (e == std::string::npos) e = p.size();
      parts.push_back(p.substr(i, e - i));
      i = e + 1;
    }
    if (parts.size() >= 3) {
      QOCOMC.top = fortran::fixed(parts[0], 16);
      QOCOMC.level1 = fortran::fixed(parts[1], 16);
      QOCOMC.level2 = fortran::fixed(parts[2], 16);
      top = parts[0];
    }
  }
  std::string paths[3] = {"//" + top, "//" + top + "/" + std::string(fortran::trim(QOCOMC.level1)),
                          "//" + top + sub_path()};
  for (int k = 0; k < std::min(depth, 3); ++k) {
    if (!cd(paths[k], " ")) continue;
    int q = IQUEST(10);
    if (q + 100 - nrec > q) RZQUOT(q + 100 - nrec);
  }
  if (depth == 4 && cd(entry, " ")) RZQUOT(100);
  cd(entry, " ");
}

int QOKEYY(int i, int k) {
  std::vector<int32_t> w;
  if (i < 1 || !zebra::rz::key(QOLINK.I(kLkCwd), k, w) || i > static_cast<int>(w.size())) return -9999;
  return w[i - 1];
}

void QOKEYS(int& nkeys, const std::string& chopt) {
  Opts o(chopt);
  nkeys = 0;
  RZCDIR(std::string(" "), "KQ");
  if (IQUEST(1) != 0) return fail("QOKEYS", 1);
  keep_cwd();
  nkeys = zebra::rz::nkeys(QOLINK.I(kLkCwd));
  int w = o.has('P') ? kLkCopyP : kLkCopyB;
  if (QOLINK.I(w) > 0) {
    int32_t l = QOLINK.I(w);
    MZDROP(ixstor(), l, " ");
    QOLINK.I(w) = 0;
  }
  int32_t l = 0, sup = master();
  MZBOOK(div(), l, sup, kMbCopy, "QOKY", 1, 1, std::max(nkeys, 1) * kNkeys, 2, 0);
  QOLINK.I(w) = l;
  for (int k = 1; k <= nkeys; ++k) {
    std::vector<int32_t> kw = keys_of(k);
    for (int i = 0; i < kNkeys; ++i) IQ(QOLINK.I(w) + (k - 1) * kNkeys + i + 1) = kw[i];
  }
}

int QOMAXK() {
  int32_t buf[100];
  int n = 0;
  RZKEYS(100, 1, buf, n);
  if (IQUEST(1) != 0) return IQUEST(11);
  return n;
}

int QOWORD(int k) {
  int n = zebra::rz::nkeys(QOLINK.I(kLkCwd));
  if (k < 1 || k > n) return -1;
  return zebra::rz::cycle_words(QOLINK.I(kLkCwd), k);
}

void QOCKPV(const int32_t* keys, int iopt) {
  QOFLAG.I(qoflag::kError) = 0;
  if (keys[0] < 0 || keys[0] > 2000 || (iopt != 0 && (keys[3] < 0 || keys[3] > 2000)))
    return fail("QOCKPV", 37);
  bool ok = keys[1] >= 0 && keys[1] <= 999999 && keys[2] >= 1 && keys[4] >= 0 && keys[4] <= 999999 &&
            (keys[4] == 0 || keys[4] >= keys[1]) && keys[5] >= 0 &&
            !(keys[1] == keys[4] && keys[5] != 0 && keys[5] < keys[2]);
  if (!ok) fail("QOCKPV", 27);
}

void QODPOV(const int32_t* keys, int& irune, int& isube, int iopt) {
  if (iopt <= 0) {
    irune = keys[4] <= 0 ? keys[0] * 1000000 + 999999 : keys[0] * 1000000 + keys[4];
    isube = keys[5] <= 0 ? kOpenEnd : keys[5];
    return;
  }
  if (keys[3] <= 0) {
    irune = isube = 0;
  } else if (keys[4] <= 0) {
    irune = keys[3] * 1000000 + 999999;
    isube = kOpenEnd;
  } else {
    // a closed end in a later experiment
    irune = keys[3] * 1000000 + keys[4];
    isube = keys[5] <= 0 ? kOpenEnd : keys[5];
  }
}

void QOEXVR(int& irun, int& isub, int& irune, int& isube, const std::string& chopt) {
  Opts o(chopt);
  std::string saved = cwd_path();
  bool ok = cd("\\", "K") && (!o.has('P') || cd("\\", "K"));
  int32_t v[10] = {};
  if (ok) {
    int n = 0;
    int32_t key[1] = {1};
    RZVIN(v, 10, n, key, 99999, "S");
    ok = IQUEST(1) == 0 && n >= 8;
  }
  if (ok) {
    // the vector comes from other programs: its words are checked as a key vector
    int32_t kv[9] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], 0, 0};
    int keep = QOFLAG.I(qoflag::kError);
    QOCKPV(kv, v[7] > 0 ? 1 : 0);
    ok = QOFLAG.I(qoflag::kError) == 0;
    QOFLAG.I(qoflag::kError) = keep;
    if (ok) {
      irun = v[0] * 1000000 + v[1];
      isub = v[2];
      QODPOV(kv, irune, isube, v[7]);
    }
  }
  if (!ok) fail("QOEXVR", 54);
  if (!saved.empty()) cd(saved, " ");
}

void QODATE(int32_t& ipack, int& idate, int& itime, int mode) {
  if (mode == 1) {
    zebra::rz::date_of_minutes(zebra::rz::word_minutes(ipack), idate, itime);
    return;
  }
  if (mode != 3) QOYEAR(idate, itime);
  ipack = zebra::rz::date_word(zebra::rz::date_minutes(idate, itime));
}

void QOYEAR(int& idate, int& itime) {
  int d = 0, t = 0;
  DATIME(d, t);
  // the year in full, which DATIME leaves in /SLATE/ word 1
  idate = SLATE.I(1) * 10000 + d % 10000;
  itime = t;
}
