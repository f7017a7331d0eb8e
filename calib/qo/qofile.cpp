// Database files and top directories: the processor entries, opening,
// creating and closing files, modification dates, logging levels, the time
// of historical retrieval and the write lock of shared files.
#include <algorithm>
#include <array>

#include "calib/qo/detail/qo_internal.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

using namespace qo;

namespace {

constexpr const char* kBanner = "VNCAL   5.20/01   020403";

int32_t top_format() {
  static int32_t ixio = 0;
  if (!ixio) MZFORM("QOTP", "6I 4H 1I 5H", ixio);
  return ixio;
}

// Drops a top bank with its directory banks.
void drop_top(int lt) {
  int32_t l = lt;
  MZDROP(ixstor(), l, " ");
  if (QOLINK.I(kLkTop) == lt) QOLINK.I(kLkTop) = 0;
  QOLINK.I(kLkDir) = 0;
}

// Sets the time stamp of a directory bank; a change empties its window.
void set_dir_stamp(int ld, int stamp) {
  if (IQ(ld + kDdHist) != stamp) IQ(ld + kDdSerial) = 0;
  IQ(ld + kDdHist) = stamp;
}

void set_top_stamp(int lt, int stamp) {
  IQ(lt + kTbHist) = stamp;
  for (int ld = LQ(lt - 1); ld > 0; ld = LQ(ld)) set_dir_stamp(ld, stamp);
}

}  // namespace

void QOINIT() {
  enter_banner("QO", kBanner);
  QOFFR.clear();
  for (int k = 0; k < 5; ++k) {
    QOFFR.I(2 * k + 1) = k == 0 ? 1 : 0;
    QOFFR.I(2 * k + 2) = fortran::hollerith("    ");
  }
  if (!master()) {
    ensure_master();
    QOREPT("QOINIT", 59, "WARNING");
  }
  FFKEY("QOLOGLEV", QOFFR.at(qof::kLogLevel), 10, "MIXED");
  FFKEY("QOHISTOR", QOFFR.at(qof::kHistor), 15, "MIXED");
}

void QOSETR() {
  for (int k = 1; k <= 5 && QOFFR.I(2 * k - 1) != 0; ++k)
    QOLOG(fortran::hollerith_text(QOFFR.I(2 * k)), QOFFR.I(2 * k - 1));
  for (int t = 0; t < 4; ++t) {
    int w = 16 + 3 * t;
    if (QOFFR.I(w) == 0) break;
    std::string name = fortran::upper(fortran::hollerith_text(QOFFR.I(w + 2)));
    if (!(fortran::trim(name).empty() || name.rfind("ALL", 0) == 0)) name = "//" + name;
    int date = QOFFR.I(w);
    QOSHR(name, date, QOFFR.I(w + 1));
  }
}

int QOFTOP(const std::string& chname) {
  int lm = master();
  if (!lm) return -1;
  int32_t h = fortran::hollerith(fortran::fixed(chname, 4));
  for (int lt = LQ(lm + kMbTops); lt > 0; lt = LQ(lt))
    if (IQ(lt - 4) == h) return lt;
  return -1;
}

int QOLEVQ() {
  int lm = master();
  int deflt = lm ? IQ(lm + 2) : 1;
  std::string p = cwd_path();
  if (p.size() < 3) return deflt;
  std::string name = p.substr(2);
  if (std::size_t e = name.find('/'); e != std::string::npos) name.resize(e);
  int lt = QOFTOP(fortran::fixed(fortran::upper(name), 4));
  if (lt <= 0) {
    QOREPT("QOLEVQ", 60, "WARNING");
    return deflt;
  }
  return IQ(lt + kTbLevel);
}

void QOINI(int lun, const std::string& chtop, const std::string& chauth, const std::string& chcomm,
           const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  bool upd = o.has('1') || o.has('U');
  bool logging = o.has('I') && upd;
  std::array<int32_t, 100> quest{};
  if (o.has('C'))
    for (int k = 1; k <= 100; ++k) quest[k - 1] = IQUEST(k);
  ensure_master();
  std::string top = stripped(chtop);
  if (top.empty() || top.size() > 4) {
    QOFLAG.I(qoflag::kError) = 24;
    QOREPT("QOINI", 24, "ERROR");
    return;
  }
  top = fortran::upper(top);
  int lm = master();
  bool taken = QOFTOP(top) > 0;
  for (int lt = LQ(lm + kMbTops); lt > 0 && !taken; lt = LQ(lt))
    if (IQ(lt + kTbLun) == lun) taken = true;
  if (taken) {
    QOFLAG.I(qoflag::kError) = 10;
    QOREPT("QOINI", 10, "ERROR");
    return;
  }
  int32_t lt = 0, sup = lm;
  MZBOOK(div(), lt, sup, kMbTops, top, 2, 2, 16, top_format(), 0);
  lm = master();
  IQ(lt + kTbHist) = IQ(lm + 1);
  IQ(lt + kTbLevel) = IQ(lm + 2);
  IQ(lt + kTbLun) = lun;
  IQ(lt + kTbShared) = o.has('S') && o.has('U') ? 1 : 0;
  IQ(lt + kTbUpdid) = logging ? 0 : -1;
  std::string rzopt;
  for (char c : std::string("S1UCD"))
    if (o.has(c)) rzopt += c;
  if (logging || IQ(lt + kTbShared) == 1) {
    std::string a = stripped(chauth);
    if (a.size() > 16) {
      QOREPT("QOINI", 20, "INFORMATION");
      a.resize(16);
    }
    if (upd && a.empty()) {
      drop_top(lt);
      QOFLAG.I(qoflag::kError) = 20;
      QOREPT("QOINI", 20, "ERROR");
      return;
    }
    a = fortran::upper(a);
    IQ(lt + kTbNauth) = static_cast<int>(a.size());
    fortran::hollerith_pack(fortran::fixed(a, 16), {&IQ(lt + kTbAuth), 4});
    std::string c = fortran::upper(stripped(chcomm));
    if (c.size() > 20) c.resize(20);
    IQ(lt + kTbNcomm) = static_cast<int>(c.size());
    fortran::hollerith_pack(fortran::fixed(c, 20), {&IQ(lt + kTbComm), 5});
  } else {
    fortran::hollerith_pack(std::string(16, ' '), {&IQ(lt + kTbAuth), 4});
    fortran::hollerith_pack(std::string(20, ' '), {&IQ(lt + kTbComm), 5});
  }
  if (level_of_cwd(false) > 4) {
    print(" ABOUT TO CALL RZFILE (IN QOINI)");
    print(fortran::format(" LUN,CHTNAM,CHRZOP = ", fortran::I(2, lun), " \"", top, "\" \"",
                          std::string(fortran::trim(o.s)), "\""));
  }
  if (o.has('C'))
    for (int k = 1; k <= 100; ++k) IQUEST(k) = quest[k - 1];
  RZFILE(lun, top, rzopt);
  int rc = IQUEST(1);
  if (rc == 0) return;
  if (rc >= 3 && upd && !o.has('S')) {
    RZFREE("RZFILE");
    RZLOCK("RZFILE");
    if (IQUEST(1) == 0) return;
  }
  if (rc != 1) RZEND(top);
  drop_top(QOFTOP(top));
  QOFLAG.I(qoflag::kError) = 2;
  QOREPT("QOINI", 2, "ERROR");
}

void QOMAK(int lun, const std::string& chtop, int lrecl, const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  std::array<int32_t, 100> quest{};
  if (o.has('C'))
    for (int k = 1; k <= 100; ++k) quest[k - 1] = IQUEST(k);
  ensure_master();
  if (o.has('C'))
    for (int k = 1; k <= 100; ++k) IQUEST(k) = quest[k - 1];
  std::string top = fortran::upper(fortran::trim(fortran::fixed(stripped(chtop), 4)));
  RZMAKE(lun, top, 1, "I", {"TOP"}, lrecl, std::string(fortran::trim(o.s)));
  if (IQUEST(1) != 0) {
    QOFLAG.I(qoflag::kError) = 17;
    QOREPT("QOMAK", 17, "ERROR");
    return;
  }
  RZEND(top);
}

void QOEND(const std::string& chtop, const std::string& chopt) {
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  int lm = master();
  IQUEST(99) = -99;
  if (!lm || LQ(lm + kMbTops) <= 0) {
    if (o.has('W')) {
      MZWIPE(div());
      QOLINK.clear();
    } else {
      // Closing all of none (a job without a database) is said only
      // through the error code.
      QOFLAG.I(qoflag::kError) = 35;
      if (!o.has('A')) QOREPT("QOEND", 35, "ERROR");
    }
    return;
  }
  if (!o.has('A')) {
    std::string top = fixu(stripped(chtop), 4);
    int lt = QOFTOP(top);
    if (lt <= 0) {
      QOFLAG.I(qoflag::kError) = 58;
      QOREPT("QOEND", 58, "ERROR");
      return;
    }
    int unit = IQ(lt + kTbLun);
    std::string name(fortran::trim(top));
    cd("//" + name, " ");
    RZEND(name);
    int q11 = IQUEST(11), q12 = IQUEST(12);
    drop_top(lt);
    MZGARB(div(), 0);
    IQUEST(99) = unit;
    IQUEST(11) = q11;
    IQUEST(12) = q12;
  } else {
    for (int lt = LQ(master() + kMbTops); lt > 0; lt = LQ(lt)) {
      std::string name(fortran::trim(top_name(lt)));
      if (!cd("//" + name, " ")) {
        QOFLAG.I(qoflag::kError) = 1;
        QOREPT("QOEND", 1, "ERROR");
        break;
      }
      RZEND(name);
    }
    int32_t l = master();
    MZDROP(ixstor(), l, " ");
    MZGARB(div(), 0);
    QOLINK.clear();
    IQUEST(99) = -99;
  }
  if (o.has('W')) {
    lm = master();
    if (!lm || LQ(lm + kMbTops) <= 0) {
      MZWIPE(div());
      QOLINK.clear();
    } else if (QOFLAG.I(qoflag::kError) == 0) {
      QOFLAG.I(qoflag::kError) = 12;
      QOREPT("QOEND", 12, "ERROR");
    }
  }
}

void QOMOD(const std::string& chtop, int& idate, int& itime) {
  QOFLAG.I(qoflag::kError) = 0;
  idate = itime = 0;
  if (!master()) {
    QOFLAG.I(qoflag::kError) = 35;
    QOREPT("QOMOD", 35, "ERROR");
    return;
  }
  std::string top = stripped(chtop);
  if (top.empty() || top.size() > 4) {
    QOFLAG.I(qoflag::kError) = 24;
    QOREPT("QOMOD", 24, "ERROR");
    return;
  }
  std::string saved = cwd_path();
  if (!cd("//" + fortran::upper(top), " ")) {
    QOFLAG.I(qoflag::kError) = 1;
    QOREPT("QOMOD", 1, "ERROR");
  } else {
    int32_t created = 0, modified = 0;
    zebra::rz::dates(QOLINK.I(kLkCwd), created, modified);
    QODATE(modified, idate, itime, 1);
  }
  if (!saved.empty()) cd(saved, " ");
}

void QOLOG(const std::string& chtop, int level) {
  ensure_master();
  std::string name = fixu(chtop, 4);
  int lm = master();
  if (fortran::trim(name).empty() || name.rfind("ALL", 0) == 0) {
    IQ(lm + 2) = level;
    for (int lt = LQ(lm + kMbTops); lt > 0; lt = LQ(lt)) IQ(lt + kTbLevel) = level;
    return;
  }
  int lt = QOFTOP(name);
  if (lt <= 0) {
    QOFLAG.I(qoflag::kError) = 58;
    QOREPT("QOLOG", 58, "ERROR");
    return;
  }
  IQ(lt + kTbLevel) = level;
}

void QOQLG(const std::string& chtop, int& level) {
  int lm = master();
  level = lm ? IQ(lm + 2) : 1;
  int lt = QOFTOP(fixu(chtop, 4));
  if (lt > 0 && IQ(lt + kTbLevel) != 0) level = IQ(lt + kTbLevel);
}

constexpr int kLastDate = 99991231;

void QOSHR(const std::string& chpath, int& idate, int itime) {
  QOFLAG.I(qoflag::kError) = 0;
  if (idate >= 1 && idate < 850000) {
    idate += 20000000;
    REPORT("QOSHR", 1, Severity::error, "INPUT DATE NOT ZELM Y2K COMPLIANT");
  } else if (idate >= 850000 && idate < 1000000) {
    idate += 19000000;
  } else if (idate >= 1000000 && idate < 20000000) {
    REPORT("QOSHR", 1, Severity::warning, "INPUT DATE NOT ZELM Y2K COMPLIANT");
  } else if (idate > kLastDate) {
    // the stamps run to the year 9999 (zebra/rz.hpp)
    REPORT("QOSHR", 3, Severity::crash, "INPUT DATE BEYOND VNCAL VALIDITY 9999");
  }
  int lm = master();
  if (!lm || LQ(lm + kMbTops) <= 0) {
    QOFLAG.I(qoflag::kError) = 10;
    QOREPT("QOSHR", 10, "ERROR");
    return;
  }
  std::string path = fixu(chpath, 40);
  int32_t stamp = -1;
  if (idate > 0) {
    int d = idate, t = itime;
    QODATE(stamp, d, t, 3);
  }
  if (fortran::trim(path).empty() || path.rfind("ALL", 0) == 0) {
    IQ(lm + 1) = stamp;
    for (int lt = LQ(lm + kMbTops); lt > 0; lt = LQ(lt)) set_top_stamp(lt, stamp);
    return;
  }
  QOPARZ(path);
  if (QOFLAG.I(qoflag::kError) != 0) return;
  int lt = QOFTOP(QOCOMC.top.substr(0, 4));
  if (lt <= 0) return;
  if (QOCOM.I(6) == 0) {
    set_top_stamp(lt, stamp);
    return;
  }
  int ld = QOFDIR(lt);
  if (ld <= 0) {
    QOFLAG.I(qoflag::kError) = 66;
    QOREPT("QOSHR", 66, "ERROR");
    return;
  }
  set_dir_stamp(ld, stamp);
}

void QOLOCK(int ltop, std::string& chlock, int& nlock) {
  nlock = 0;
  chlock = std::string(8, ' ');
  if (ltop <= 0) {
    QOFLAG.I(qoflag::kError) = 10;
    QOREPT("QOLOCK", 10, "ERROR");
    return;
  }
  std::string a = author(ltop);
  std::string name = a.substr(0, std::min<std::size_t>(8, a.size()));
  RZLOCK(name);
  if (IQUEST(1) == 2) {
    RZFREE(name);
    RZLOCK(name);
  }
  if (IQUEST(1) != 0) {
    QOFLAG.I(qoflag::kError) = 29;
    QOREPT("QOLOCK", 29, "ERROR");
    return;
  }
  chlock = fortran::fixed(name, 8);
  nlock = static_cast<int>(name.size());
}

void QOFREE(const std::string& chlock) {
  std::string name(fortran::trim(fortran::upper(fortran::strip(fortran::fixed(chlock, 8)))));
  RZFREE(name);
  if (IQUEST(1) != 0) {
    QOFLAG.I(qoflag::kError) = 65;
    QOREPT("QOFREE", 65, "ERROR");
  }
}
