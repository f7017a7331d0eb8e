// Package state: the master bank and its work banks, the link area, and the
// helpers every routine of the package uses.
#include <algorithm>
#include <cctype>

#include "calib/qo/detail/qo_internal.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

namespace qo {

int div() { return QOBANK.I(1); }

int master() {
  int l = QOLINK.I(kLkMaster);
  if (l > 0 && zebra::is_live(ixstor(), l)) return l;
  return 0;
}

Opts::Opts(std::string_view chopt) : s(fixu(chopt, 16)) {}

std::string fixu(std::string_view s, std::size_t n) { return fortran::upper(fortran::fixed(s, n)); }

std::string stripped(std::string_view s) { return std::string(fortran::strip(s)); }

namespace {

// Key definitions of the directory kinds.
struct KindDef {
  const char* form;
  std::vector<std::string> tags;
};
const KindDef& def(Kind k) {
  static const KindDef l1{"II", {"SEQNO", "STATUS"}};
  static const KindDef l2{"IIIIIIIIIII",
                          {"TSTAMP", "BUPTR", "RUNS", "SRUNS", "RUNE", "SRUNE", "STYPE", "SEQNO", "UPDID",
                           "EMPTR", "STATUS"}};
  static const KindDef p{"IIIIIIIIIII",
                         {"TSTAMP", "BPTR", "RUNS", "SRUNS", "RUNE", "SRUNE", "STYPE", "SEQNO", "UPDID",
                          "EMPTR", "STATUS"}};
  static const KindDef em{"II", {"SEQNO", "STATUS"}};
  static const KindDef log{"IHHHHII", {"TSTAMP", "AUTH1", "AUTH2", "AUTH3", "AUTH4", "LAUTH", "UPDID", "STATUS"}};
  switch (k) {
    case Kind::Level1: return l1;
    case Kind::Level2: return l2;
    case Kind::Partial: return p;
    case Kind::Em: return em;
    case Kind::Logging: return log;
  }
  return l1;
}

int nkeys_of(Kind k) {
  switch (k) {
    case Kind::Logging: return QOCOM.I(9);
    case Kind::Level1: return QOCOM.I(10);
    case Kind::Level2: return QOCOM.I(11);
    case Kind::Em: return QOCOM.I(12);
    case Kind::Partial: return QOCOM.I(13);
  }
  return 2;
}

// Bank descriptors, key counts, print unit, retrieval words.
void qodata() {
  QOCOM.I(8) = 7;
  QOCOM.I(9) = 8;
  QOCOM.I(10) = 2;
  QOCOM.I(11) = 11;
  QOCOM.I(12) = 2;
  QOCOM.I(13) = 11;
  QOFLAG.I(qoflag::kReadInEvent) = 0;
  QOFLAG.I(qoflag::kReadLast) = 0;
  QOFLAG.I(qoflag::kNewExperiment) = 0;
}

void qolift() {
  int ixs = ixstor();
  MZLINK(ixs, "/QOLINK/", QOLINK.I(qo::kLkSupport), QOLINK.I(qo::kLkWalk), QOLINK.I(23));
  int d = div();
  MZBOOK(d, QOLINK.I(kLkMaster), QOLINK.I(kLkMaster), 1, "QOTB", 10, 10, 2, 2, 0);
  int lm = QOLINK.I(kLkMaster);
  IQ(lm - 5) = 1;
  IQ(lm + 1) = -1;
  IQ(lm + 2) = 1;
  int32_t l = 0, sup = lm;
  MZBOOK(d, l, sup, kMbChain, "QOKY", 1, 1, 66, 2, 0);
  sup = QOLINK.I(kLkMaster);
  MZBOOK(d, l, sup, kMbTypes, "QOIO", 0, 0, 500, 2, 0);
  for (int k = 0; k < 2; ++k) {
    sup = QOLINK.I(kLkMaster);
    MZBOOK(d, l, sup, kMbWork, "QOWK", 20, 0, 20, 2, 0);
  }
  QOLINK.I(kLkChain) = LQ(QOLINK.I(kLkMaster) + kMbChain);
  QOLINK.I(kLkTypes) = LQ(QOLINK.I(kLkMaster) + kMbTypes);
}

}  // namespace

void ensure_master() {
  if (master()) return;
  int ixs = ixstor();
  int l = LZFID(div(), fortran::hollerith("QOTB"), 1, 0);
  if (l > 0) {
    QOLINK.I(kLkMaster) = l;
    return;
  }
  qodata();
  qolift();
  // Room for the RZ control banks in the system division.
  int32_t lrz = 0;
  MZBOOK(ixs + 24, lrz, lrz, 2, "RZQO", 0, 0, 50000, 2, -1);
  if (lrz > 0) MZDROP(ixs, lrz, " ");
}

void make_dir(const std::string& name, Kind kind) {
  const KindDef& d = def(kind);
  int n = nkeys_of(kind);
  std::vector<std::string> tags(d.tags.begin(), d.tags.begin() + std::min<std::size_t>(n, d.tags.size()));
  RZMDIR(name, n, d.form, tags);
}

void keep_cwd() { QOLINK.I(kLkCwd) = IQUEST(11); }

bool cd(const std::string& path, std::string_view opt) {
  std::string o = std::string(opt) + "Q";
  RZCDIR(path, o);
  if (IQUEST(1) != 0) return false;
  keep_cwd();
  return true;
}

std::string cwd_path() {
  std::string p;
  int save[21];
  for (int k = 1; k <= 21; ++k) save[k - 1] = IQUEST(k);
  RZCDIR(p, "RQ");
  bool ok = IQUEST(1) == 0;
  for (int k = 1; k <= 21; ++k) IQUEST(k) = save[k - 1];
  return ok ? p : std::string();
}

std::vector<int32_t> keys_of(int k) {
  std::vector<int32_t> w;
  if (!zebra::rz::key(QOLINK.I(kLkCwd), k, w)) w.clear();
  w.resize(std::max<std::size_t>(w.size(), kNkeys), 0);
  return w;
}

int32_t& chain_key(int e, int i) {
  int l = QOLINK.I(kLkChain);
  return IQ(l + (e - 1) * kNkeys + i);
}

void chain_room(int entries) {
  int l = QOLINK.I(kLkChain);
  int need = entries * kNkeys;
  if (IQ(l - 1) >= need) return;
  int inc = std::max(need - IQ(l - 1), 2 * kNkeys);
  inc = (inc + 2 * kNkeys - 1) / (2 * kNkeys) * (2 * kNkeys);
  int32_t& link = QOLINK.I(kLkChain);
  MZPUSH(ixstor(), link, 0, inc, "I");
}

bool stamp_before(int32_t a, int32_t b) { return zebra::rz::word_minutes(a) < zebra::rz::word_minutes(b); }

int32_t withdrawal_stamp(int32_t status) {
  const auto s = static_cast<uint32_t>(status);
  return static_cast<int32_t>((s & 0xFFFFFF00u) | (s >> 4 & 0xFu));
}

void print(const std::string& line) { fortran::uwrite_line(QOCOM.I(8) > 0 ? QOCOM.I(8) : 7, line); }

void drop_at(int jb) {
  int lm = master();
  if (!lm) return;
  int32_t l = LQ(lm + jb);
  if (l > 0) MZDROP(ixstor(), l, "L");
  lm = master();
  LQ(lm + jb) = 0;
}

std::string top_name(int ltop) { return fortran::hollerith_text(IQ(ltop - 4)); }

std::string author(int ltop) {
  int n = std::clamp(IQ(ltop + kTbNauth), 0, 16);
  return fortran::hollerith_unpack(&IQ(ltop + kTbAuth), 16).substr(0, n);
}

std::string comment(int ltop) {
  return fortran::hollerith_unpack(&IQ(ltop + kTbComm), 20);
}

int level_of_cwd(bool report) {
  int lm = master();
  int deflt = lm ? IQ(lm + 2) : 1;
  std::string p = cwd_path();
  if (p.size() < 3) return deflt;
  std::string name = p.substr(2);
  std::size_t e = name.find('/');
  if (e != std::string::npos) name.resize(e);
  int lt = QOFTOP(fortran::fixed(fortran::upper(name), 4));
  if (lt <= 0) {
    if (report) QOREPT("QOLEVQ", 60, "WARNING");
    return deflt;
  }
  return IQ(lt + kTbLevel) != 0 ? IQ(lt + kTbLevel) : deflt;
}

bool verbose() {
  // no level above 4 anywhere: no need to ask RZ for the current directory
  int lm = master();
  bool any = !lm || IQ(lm + 2) > 4;
  for (int lt = lm ? LQ(lm + kMbTops) : 0; lt > 0 && !any; lt = LQ(lt)) any = IQ(lt + kTbLevel) > 4;
  return any && level_of_cwd(false) > 4;
}

}  // namespace qo
