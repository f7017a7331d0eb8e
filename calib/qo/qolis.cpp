// Listings of directories and records on the print unit: directory headers,
// tables of records grouped by experiment and logging record, and text
// histograms of validity periods.
#include <algorithm>
#include <cmath>

#include "calib/qo/detail/qo_internal.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

using namespace qo;
using fortran::I;

namespace {

constexpr int kPrinted = -777, kDrawn = -999;

void fail(int code) {
  QOFLAG.I(qoflag::kError) = code;
  QOREPT("QOLIS", code, "ERROR");
}

void header(const std::string& path) {
  for (int k = 0; k < 3; ++k) print("");
  print(" ************** Directory ===> " + path + " <===");
  print("");
  int32_t c = 0, m = 0;
  zebra::rz::dates(QOLINK.I(kLkCwd), c, m);
  int cd1 = 0, ct = 0, md = 0, mt = 0;
  QODATE(c, cd1, ct, 1);
  QODATE(m, md, mt, 1);
  print(fortran::format(std::string(17, ' '), " Created ", I(8, cd1), "/", I(4, ct), "  Modified ", I(8, md), "/",
                        I(4, mt)));
}

// Keys of record k (1-based) of a key-copy bank.
struct Copy {
  int link;
  int n;
  int32_t& at(int k, int i) const { return IQ(QOLINK.I(link) + (k - 1) * kNkeys + i); }
};

void drop_copies() {
  for (int w : {kLkCopyB, kLkCopyP}) {
    int32_t l = QOLINK.I(w);
    if (l > 0 && zebra::is_live(ixstor(), l)) MZDROP(ixstor(), l, " ");
    QOLINK.I(w) = 0;
  }
}

int experiment(int32_t runs) { return runs / 1000000; }

void logging_header(int ld, int updid) {
  std::string a, c;
  int ts = 0;
  int keep = QOFLAG.I(qoflag::kError);
  QOGETL(ld, updid, a, c, ts);
  if (QOFLAG.I(qoflag::kError) != 0) {
    QOREPT("QOLDIR", QOFLAG.I(qoflag::kError), "WARNING");
    a.clear();
    c.clear();
  }
  QOFLAG.I(qoflag::kError) = keep;
  QOHEAD(a, c, ts);
}

// A partial record goes with a base record written after or together with it.
bool before_base(const Copy& p, int k, const Copy& b, int kb) {
  int32_t tp = p.at(k, kKTstamp), tb = b.at(kb, kKTstamp);
  return stamp_before(tp, tb) || (tp == tb && p.at(k, kKBuptr) <= b.at(kb, kKSeqno));
}

std::vector<int32_t> row(const Copy& c, int k) {
  std::vector<int32_t> r(kNkeys);
  for (int i = 0; i < kNkeys; ++i) r[i] = c.at(k, i + 1);
  return r;
}

void table(int ld, const Copy& b, const Copy& p, int hb, int hp) {
  int exp = -1, upd = -2;
  auto heads = [&](const Copy& c, int k) {
    int e = experiment(c.at(k, kKRuns));
    int u = c.at(k, kKUpdid);
    if (e != exp) {
      print("");
      print(fortran::format(" ====> List of objects for experiment number: ", I(4, e)));
      exp = e;
      upd = u;
      logging_header(ld, u);
    } else if (u != upd) {
      upd = u;
      logging_header(ld, u);
    }
  };
  for (int kb = 1; kb <= b.n; ++kb) {
    heads(b, kb);
    QOLINK.I(kLkCwd) = hb;
    QOPLIN(row(b, kb).data(), 0);
    for (int k = 1; k <= p.n; ++k) {
      if (p.at(k, kKUpdid) == kPrinted || p.at(k, kKUpdid) != b.at(kb, kKUpdid) ||
          experiment(p.at(k, kKRuns)) != exp || !before_base(p, k, b, kb))
        continue;
      QOLINK.I(kLkCwd) = hp;
      QOPLIN(row(p, k).data(), 1);
      p.at(k, kKUpdid) = kPrinted;
    }
  }
  for (int k = 1; k <= p.n; ++k) {
    if (p.at(k, kKUpdid) == kPrinted) continue;
    heads(p, k);
    QOLINK.I(kLkCwd) = hp;
    QOPLIN(row(p, k).data(), 1);
    p.at(k, kKUpdid) = kPrinted;
  }
  QOLINK.I(kLkCwd) = hb;
}

void histogram(const std::string& path, const Copy& b, const Copy& p) {
  std::vector<int> exps;
  for (int k = 1; k <= b.n; ++k)
    if (std::find(exps.begin(), exps.end(), experiment(b.at(k, kKRuns))) == exps.end())
      exps.push_back(experiment(b.at(k, kKRuns)));
  for (int e : exps) {
    for (int k = 0; k < 3; ++k) print("");
    print(" HISTOGRAM FOR PATH: " + path);
    print(fortran::format(" EXPERIMENT NUMBER : ", I(4, e)));
    print("");
    print(" TIME    I PERIOD OF VALIDITY");
    print(" STAMP   I");
    print(" " + std::string(132, '-'));
    auto start = [&](const Copy& c, int k) {
      return static_cast<float>(c.at(k, kKRuns) - e * 1000000L) * 1e7f + static_cast<float>(c.at(k, kKSruns));
    };
    auto stop = [&](const Copy& c, int k) {
      int rune = c.at(k, kKRune);
      float v = static_cast<float>(rune == 0 ? 0L : rune - e * 1000000L) * 1e7f + static_cast<float>(c.at(k, kKSrune));
      if (v == start(c, k)) v += 1.0f;
      return v;
    };
    float smin = 0, smax = 0, emax = 0;
    bool any = false;
    for (const Copy* c : {&b, &p})
      for (int k = 1; k <= c->n; ++k) {
        if (experiment(c->at(k, kKRuns)) != e) continue;
        float s = start(*c, k), t = stop(*c, k);
        if (!any) smin = smax = s, emax = t, any = true;
        smin = std::min(smin, s);
        smax = std::max(smax, s);
        emax = std::max(emax, t);
      }
    float scale = (emax - smin) / 120.0f;
    if (scale < 0) scale = (smax - smin) / 115.0f;
    if (!(scale > 0)) scale = 1.0f;
    // a column from a value, within the line whatever the keys hold
    auto column = [&](float v) {
      float c = (v - smin) / scale;
      if (!(c >= 0.0f)) return 12;
      return static_cast<int>(std::min(c, 200.0f)) + 12;
    };
    auto draw = [&](const Copy& c, int k, char ch) {
      int c1 = std::clamp(column(start(c, k)), 12, 131);
      int c2 = c.at(k, kKRune) == 0 && c.at(k, kKSrune) == 0 ? 132 : column(stop(c, k));
      c2 = std::clamp(c2, c1, 132);
      QOPHIS(ch, c.at(k, kKSeqno), c1, c2);
      c.at(k, kKUpdid) = kDrawn;
    };
    for (int kb = 1; kb <= b.n; ++kb) {
      if (experiment(b.at(kb, kKRuns)) != e || (b.at(kb, kKStatus) & 4) || b.at(kb, kKUpdid) == kDrawn) continue;
      for (int k = 1; k <= p.n; ++k)
        if (p.at(k, kKUpdid) != kDrawn && experiment(p.at(k, kKRuns)) == e && before_base(p, k, b, kb))
          draw(p, k, 'P');
      draw(b, kb, b.at(kb, kKBuptr) == 0 ? 'B' : 'U');
    }
  }
}

}  // namespace

void QOPLIN(const int32_t* keys, int ipart) {
  char type = ipart >= 1 ? 'P' : keys[kKBuptr - 1] == 0 ? 'B' : 'U';
  int st = keys[kKStatus - 1];
  std::string flags = "    ";
  if (st & 8) flags[0] = 'M';
  if (st & 4) flags[1] = 'D';
  if (st & 2) flags[2] = 'K';
  if (st & 1) flags[3] = 'C';
  int32_t ts = (st & 4) ? withdrawal_stamp(st) : keys[kKTstamp - 1];
  int d = 0, t = 0;
  QODATE(ts, d, t, 1);
  int exp = experiment(keys[kKRuns - 1]);
  int rune = keys[kKRune - 1];
  long last = rune == 0 ? 0 : experiment(rune) == exp ? rune - exp * 1000000L : rune;
  print(fortran::format(fortran::X(3), fortran::A(1, std::string(1, type)), I(2, keys[kKStype - 1]), fortran::X(2),
                        I(5, keys[kKSeqno - 1]), fortran::X(3), fortran::A(4, flags), fortran::X(1), I(8, d), ":",
                        I(4, t), fortran::X(1), I(6, QOWORD(keys[kKSeqno - 1])), fortran::X(3),
                        I(6, keys[kKRuns - 1] - exp * 1000000L), "/", I(10, keys[kKSruns - 1]), ":", I(6, last), "/",
                        I(10, keys[kKSrune - 1])));
}

void QOHEAD(const std::string& chauth, const std::string& chcomm, int itstamp) {
  print("");
  print(" Logging record information");
  print(" ---------------------------");
  if (!(fortran::trim(chauth).empty() && fortran::trim(chcomm).empty())) {
    int32_t ts = itstamp;
    int d = 0, t = 0;
    QODATE(ts, d, t, 1);
    print(" Author  : " + std::string(fortran::trim(chauth)));
    print(" Comment : " + std::string(fortran::trim(chcomm)));
    print(fortran::format(" Time    : ", I(8, d), "/", I(4, t)));
  }
  print("");
  print(" Rec    Rec    Rec    Last         Data     Period of");
  print("  type  index   stat     modified   words    validity");
}

void QOPHIS(char ch, int iseq, int icol1, int icol2) {
  std::string line(132, ' ');
  std::string head = fortran::format(I(7, iseq), " I");
  line.replace(0, head.size(), head);
  for (int c = std::max(icol1, 10); c <= std::min(icol2, 132); ++c) line[c - 1] = '_';
  if (icol1 - 1 >= 10 && icol1 - 1 <= 132) line[icol1 - 2] = ch;
  if (icol2 == 132) line[131] = '>';
  set_rcrep(line);
  print(" " + std::string(fortran::trim(line)));
}

void QOGETL(int ldir, int iupd, std::string& chauth, std::string& chcomm, int& itstamp) {
  QOFLAG.I(qoflag::kError) = 0;
  chauth.clear();
  chcomm.clear();
  itstamp = 0;
  if (iupd <= 0) return;
  std::string saved = cwd_path();
  int lt = LQ(ldir + 1);
  std::string path = "//" + std::string(fortran::trim(top_name(lt))) +
                     fortran::hollerith_unpack(&IQ(ldir + kDdPath), std::clamp(IQ(ldir + kDdNpath), 0, 40));
  bool ok = cd(path, "K") && QOSDIR("LOGGING") && cd("LOGGING", "K");
  if (ok) {
    int32_t v[5] = {};
    int n = 0;
    int32_t key[1] = {iupd};
    RZVIN(v, 5, n, key, 99999, "S");
    ok = IQUEST(1) == 0;
    if (ok) {
      itstamp = IQUEST(21);
      int32_t a[4] = {IQUEST(22), IQUEST(23), IQUEST(24), IQUEST(25)};
      chauth = fortran::hollerith_unpack(a, 16).substr(0, std::clamp(IQUEST(26), 0, 16));
      chcomm = fortran::hollerith_unpack(v, 20);
    }
  }
  if (!ok) {
    QOFLAG.I(qoflag::kError) = 26;
    QOREPT("QOGETL", 26, "ERROR");
  }
  if (!saved.empty()) cd(saved, " ");
}

void QOLDIR(const std::string& chpath, const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  QOCDIR(chpath, "C");
  if (QOFLAG.I(qoflag::kError) != 0) return fail(QOFLAG.I(qoflag::kError));
  int ld = QOLINK.I(kLkDir);
  int nb = 0, np = 0;
  QOKEYS(nb, "B");
  if (QOFLAG.I(qoflag::kError) != 0) {
    drop_copies();
    return fail(QOFLAG.I(qoflag::kError));
  }
  int hb = QOLINK.I(kLkCwd), hp = 0;
  if (nb == 0) {
    drop_copies();
    return fail(9);
  }
  if (QOSDIR("P") && cd("P", "K")) {
    QOKEYS(np, "P");
    hp = QOLINK.I(kLkCwd);
    cd("\\", "K");
  }
  if (np == 0) QOREPT("QOLIS", 14, "INFORMATION");
  Copy b{kLkCopyB, nb}, p{kLkCopyP, np};
  if (o.has('L')) table(ld, b, p, hb, hp);
  if (o.has('H')) histogram(std::string(fortran::trim(fixu(chpath, 40))), b, p);
  QOLINK.I(kLkCwd) = hb;
  drop_copies();
}

void QOLIS(const std::string& chpath, const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  std::string path = fixu(chpath, 40);
  QOPARZ(path);
  if (QOFLAG.I(qoflag::kError) != 0) return;
  std::string top(fortran::trim(QOCOMC.top));
  if (QOFTOP(top) <= 0) return fail(58);
  std::string sub;
  if (o.has('L')) sub += 'L';
  if (o.has('H')) sub += 'H';
  std::string l1(fortran::trim(QOCOMC.level1)), l2(fortran::trim(QOCOMC.level2));
  auto one = [&](const std::string& p) {
    if (!cd(p, " ")) return fail(1);
    header(p);
    QOLDIR(p, sub);
  };
  auto subdirs = [&](const std::string& p, std::vector<std::string>& names) {
    names.clear();
    if (!cd(p, " ")) return fail(1), false;
    int n = 0;
    RZRDIR(100, names, n);
    if (IQUEST(1) != 0) return fail(38), false;
    for (std::string& s : names) s = std::string(fortran::trim(s));
    return true;
  };
  if (!o.has('T') && l1.empty()) {
    int keep = ZUNIT.I(zunit::IQPRNT);
    ZUNIT.I(zunit::IQPRNT) = QOCOM.I(8);
    RZLDIR("//" + top, " ");
    ZUNIT.I(zunit::IQPRNT) = keep;
  } else if (!o.has('T') && !l2.empty()) {
    one("//" + top + "/" + l1 + "/" + l2);
  } else if (!l1.empty() && l2.empty()) {
    std::vector<std::string> names;
    if (subdirs("//" + top + "/" + l1, names))
      for (const std::string& s : names) one("//" + top + "/" + l1 + "/" + s);
  } else {
    std::vector<std::string> first, second;
    if (subdirs("//" + top, first))
      for (const std::string& a : first) {
        if (!subdirs("//" + top + "/" + a, second)) break;
        for (const std::string& s : second) one("//" + top + "/" + a + "/" + s);
      }
  }
}
