// The likelihood reference file: opened read-only from card WWLHREF or the
// database directory, its reference sets read into //PAWC/WW and unpacked,
// the PC likelihoods of the four-jet and jet-pairing sets defined.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/pc/pc.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/ww4q.hpp"
#include "physics/wpairs/wwref.hpp"
#include "fortran/job_state.hpp"

namespace {

// Manages the likelihood reference file and loads its contents. WWLHFI opens or closes it, and
// g_luntry remembers the state between calls. WWLHIN needs the file open: it copies the reference
// directories to memory, has them unpacked by WWGREF and WW4QGR, and defines the PC likelihoods
// whose ids and flags go to WW4QNV and WW4QIN. It ends with WWEVTI, whose target directory WWETCD
// can later make current again.
int g_luntry = 0;          // unit + 1000 while the file is open
std::string g_etc_target;  // the target of the last successful WWEVTI

std::string trimmed(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
// Name 1 is the top directory of the file. WWLHIN uses 2, 5 and 6 by energy, 3 and 4 for WWGREF, 7
// to 10 for the jet pairing and 11 for WWEVLT.
std::string name(int k) { return trimmed(WWCHLH[k]); }
std::string top() { return name(1); }
std::string i3(int v) { return fortran::format(fortran::I(3, v)); }

const std::string PCTAGS[32] = {"rvis",  "rmax",   "spri",  "ly23",  "ly34",  "ly45",   "lysum",  "dly4",
                                "njmin", "njmin2", "jmom",  "jang",  "thru",  "sphe",   "obla",   "lapla",
                                "cpar",  "dpar",   "c12",   "c13",   "c14",   "c23",    "c24",    "c34",
                                "ctnr",  "uctnr",  "lw420", "lwexef", "f5mw", "f5dmw",  "f5prob", "f5comb"};
const std::string PCJLTA[50] = {
    "run",    "event",  "ebeam", "wmass1", "wmass2", "pf5",  "mf5",   "ef5",   "pf4",    "angm",
    "costw1", "costw2", "mf4",   "comb",   "asum",   "asum5", "m4c1", "m4c2",  "ef4",    "p4c4",
    "md4c5",  "md4c4",  "p4c5",  "logy45", "ly23",   "ly34",  "ly45", "lysum", "dly4",   "thru",
    "sphe",   "obla",   "apla",  "lapla",  "cpar",   "w200",  "w212", "w310",  "w211",   "w322",
    "w420",   "lw420",  "jmom",  "jang",   "ctnr",   "uctnr", "dpar", "blank1", "blank2", "blank3"};

// The memory directory //PAWC/WW/NAME and then the file's //TOP/WW/NAME
// made current; true when the file directory exists.
bool enter(const std::string& n) {
  // HRIN copies from the current file directory to the current memory directory, so both must be
  // set. The file comes last because the status tested below is that of the latest HCDIR.
  HCDIR("//PAWC/WW/" + n, " ");
  HCDIR("//" + top() + "/WW/" + n, " ");
  return hbook::iquest(1) == 0;
}

bool listed(const std::string& n) {
  std::vector<std::string> dirs(20, std::string(16, ' '));
  int ndir = 0;
  HRDIR(20, dirs, ndir);
  for (int i = 0; i < ndir; ++i)
    if (trimmed(dirs[i]) == n) return true;
  return false;
}

void open_file(int& ierr) {
  std::string file = trimmed(fortran::hollerith_unpack(WWLHCM.at(2), 80));
  if (!file.empty()) {
    REPORT("WWLHFI", 2, Severity::info, "User supplied histo reference: " + file);
  } else {
    const char* db = std::getenv("ZELM_P_DB");
    const std::string dir = db ? trimmed(db) : std::string();
    if (dir.empty()) {
      REPORT("WWLHFI", 3, Severity::warning, "ZELM_P_DB is not defined");
      ierr = 1;
      return;
    }
    file = dir + "/wwlhref.rzhist";
  }
  const int unit = WWLHCM.I(1);
  // Tries five units in a row from the configured one. With a first unit of 70 and success at the
  // third, g_luntry becomes 1072; if all fail, ierr holds the status of the last attempt.
  for (int t = 0; t < 5; ++t) {
    int lrecl = 0, istat = 0;
    // The name is used as given (HBOOK would lower its case otherwise).
    HROPEN(unit + t, top(), file, "P", lrecl, istat);
    if (istat == 0) {
      REPORT("WWLHFI", 6, Severity::info, "Successfully opened LHref file " + file);
      g_luntry = unit + t + 1000;
      ierr = 0;
      return;
    }
    REPORT("WWLHFI", 4, Severity::warning, "Error " + i3(istat) + " opening LHref file, unit" + i3(unit + t));
    ierr = istat;
  }
  REPORT("WWLHFI", 5, Severity::warning, "Cannot open LHref file, " + file);
  REPORT("WWLHFI", 15, Severity::warning, "No likelihood selections should be used!!");
}

void close_file() {
  if (g_luntry < 1001) {
    REPORT("WWLHFI", 1, Severity::error, "Cannot CLOSE LHref file that is not OPEN.");
    return;
  }
  HREND(top());
  if (fortran::uopened(g_luntry - 1000)) fortran::uclose(g_luntry - 1000);
  // Taking off the 1000 marks the file closed, so 1072 becomes 72 and a second close is reported
  // instead of carried out.
  g_luntry -= 1000;
}

}  // namespace

int wwlhfi::luntry() { return g_luntry; }
void wwlhfi::reset() {
  // HREND runs only while the file is open; a closed state of 72, say, is simply forgotten.
  if (g_luntry > 1000) HREND(top());
  g_luntry = 0;
  g_etc_target.clear();
}
XTAVO_JOB_RESET(wwlhfi::reset, kProcessor)

void WWLHFI(const std::string& opt, int& ierr) {
  ierr = 0;
  if (WWUPN.I(1) != 0) {
    REPORT("WWLHFI", 8, Severity::info, "Likelihood selections disabled for Online TAVO usage.");
    ierr = 3;
    return;
  }
  std::string o = opt.substr(0, 4);
  for (char& c : o) c = char(std::toupper(static_cast<unsigned char>(c)));
  // C must be tested before O, since "CLOSE" contains both letters and would otherwise open the
  // file.
  if (o.find('C') != std::string::npos) {
    close_file();
  } else if (o.find('O') != std::string::npos) {
    open_file(ierr);
  } else {
    REPORT("WWLHFI", 7, Severity::error, "Option " + opt + " unknown");
    ierr = 2;
  }
}

void WWLHIN(int& ierr) {
  ierr = 0;
  const int eref = WWLHCM.I(kWwNomEcm);
  HCDIR("//PAWC", " ");
  if (!listed("WW")) HMDIR("WW", "S");
  HCDIR("//PAWC/WW", " ");
  // Existing directories are kept and blank names passed over, so the routine can run again in the
  // same job.
  for (int k = 2; k <= 11; ++k)
    if (!name(k).empty() && !listed(name(k))) HMDIR(name(k), " ");

  for (int k : {3, 4}) {
    if (enter(name(k))) {
      // Identifier 0 reads all histograms of the directory, and the large cycle number asks for
      // the highest cycle.
      HRIN(0, 999999, 0);
    } else {
      REPORT("WWLHIN", 2, Severity::error, "Cannot find //" + top() + "/WW/" + name(k) + " in Href");
      REPORT("WWLHIN", 11, Severity::warning, "WWQQLN('L',...) selection will not work.");
      ierr = 1;
    }
  }
  int jerr = 0;
  WWGREF(jerr);
  HCDIR("//PAWC", " ");
  // Goes after WWGREF has run; the steps below enter only names 2 and 5 to 11.
  for (int k : {3, 4})
    if (hbook::has_directory("WW/" + name(k))) HDDIR("//PAWC/WW/" + name(k));

  // Cleared first, so a set left out at the present energy does not keep the flag of an earlier
  // call.
  for (int w = 1; w <= 4; ++w) WW4QIN.I(w) = 0;
  // The energy ranges overlap: 172 uses only names 2 and 5, 183 uses those and name 6, and 189
  // uses name 6 alone but with both PC definitions.
  if (eref <= 184) {
    if (enter(name(2))) {
      WW4QIN.I(1) = 1;
      HRIN(0, 999999, 0);
    }
    if (enter(name(5))) {
      WW4QIN.I(2) = 1;
      HRIN(0, 999999, 0);
      WW4QGR();
    }
  }
  PCLII(25000);
  if (eref > 180 && enter(name(6))) {
    WW4QNV.I(ww4q::kStandard) = WW4QNV.I(ww4q::kAlternate) = -1;
    int id = -1, st = 0;
    PCLID(9001, 32, PCTAGS, id, st);
    WW4QNV.I(ww4q::kStandard) = id;
    // The id is stored whatever the status, but the flag is set only for status 0.
    if (st == 0) WW4QIN.I(3) = 1;
    if (eref > 185) {
      // Put back to -1 because the first PCLID call may have changed it.
      id = -1;
      PCLID(9002, 32, PCTAGS, id, st);
      WW4QNV.I(ww4q::kAlternate) = id;
      if (st == 0) WW4QIN.I(4) = 1;
    }
  }
  for (int i = 1; i <= 4; ++i) {
    const std::string n = name(6 + i);
    const bool found = enter(n);
    // Stored before the outcome is known, so a missing directory leaves -1 for that pairing set
    // while the loop goes on to the next.
    WW4QNV.I(ww4q::kPairing - 1 + i) = -1;
    if (found) {
      int id = -1, st = 0;
      PCLID(9001, 50, PCJLTA, id, st);
      WW4QNV.I(ww4q::kPairing - 1 + i) = id;
      if (st != 0)
        REPORT("WWLHIN", 8, Severity::error, "Error " + i3(st) + " from PCLID. WWJLPC selection will not work.");
    } else {
      REPORT("WWLHIN", 5, Severity::error, "Cannot find //" + top() + "/WW/" + n + " in Href");
      REPORT("WWLHIN", 15, Severity::warning, "WWJLPC selection will not work.");
      ierr = 1;
    }
  }
  // Kept apart from ierr: a failure here is reported but does not change what WWLHIN returns.
  int eerr = 0;
  WWEVTI("//" + top() + "/WW/" + name(11), "//PAWC/WW/" + name(11), eerr);
  if (eerr == 0) REPORT("WWLHIN", 22, Severity::info, "Read WWEVLT histos from //" + top() + "/WW/" + name(11));
  else REPORT("WWLHIN", 23, Severity::error, "Error reading WWEVLT reference histograms!");
  HCDIR("//PAWC", " ");
}

void WW4QGR() {
  // Works on the histograms in memory, so name 5 must have been read in first, as WWLHIN does.
  HCDIR("//PAWC/WW/" + name(5), " ");
  // Channel by channel: a histogram of another size writes no further.
  // A content that is no number counts as empty.
  auto channel = [](int id, int i) {
    const float v = HI(id, i);
    return std::isfinite(v) ? v : 0.0f;
  };
  // The 49 channels go to words 3 to 51 of WWRMAT; words 1 and 2 are for the factors below.
  if (HEXIST(99))
    for (int i = 1; i <= 49; ++i) WWRMAT.R(2 + i) = channel(99, i);
  float c[2] = {0.0f, 0.0f};
  if (HEXIST(98)) c[0] = channel(98, 1), c[1] = channel(98, 2);
  for (int i = 0; i < 2; ++i) {
    int n = 0;
    // The factor is half the entries of histogram 9101 or 9201 over its channel in 98: 1000
    // entries and a content of 250 give 2.
    if (HEXIST(9101 + 100 * i)) HNOENT(9101 + 100 * i, n);
    // An empty normalisation channel keeps the set-up's value.
    const float r = c[i] != 0.0f ? float(n) * 0.5f / c[i] : 0.0f;
    if (c[i] != 0.0f && std::isfinite(r)) WWRMAT.R(1 + i) = r;
  }
}

void WWEVTI(const std::string& srcdir, const std::string& tgtdir, int& ierr) {
  // Failure is assumed from the start, so each early return leaves ierr at -1 and the WWETCM flag
  // at 0.
  ierr = -1;
  WWETCM.I(1) = 0;
  const std::string src = trimmed(srcdir), tgt = trimmed(tgtdir);
  if (src.empty()) {
    REPORT("WWEVTI", 1, Severity::error, "No source directory specified!");
    return;
  }
  if (tgt.empty()) {
    REPORT("WWEVTI", 2, Severity::error, "No target directory specified!");
    return;
  }
  if (tgt.size() > 60) {
    REPORT("WWEVTI", 3, Severity::error, "Target directory too long!");
    return;
  }
  // Target and source are checked one by one, as each HCDIR overwrites the status word; together
  // they set up the HRIN below.
  HCDIR(tgt, " ");
  if (hbook::iquest(1) != 0) {
    REPORT("WWEVTI", 4, Severity::error, tgt + " not found!");
    return;
  }
  HCDIR(src, " ");
  if (hbook::iquest(1) != 0) {
    REPORT("WWEVTI", 5, Severity::error, src + " not found!");
    return;
  }
  HRIN(0, 999999, 0);
  if (hbook::iquest(1) != 0) {
    REPORT("WWEVTI", 6, Severity::error, "Error reading histograms!");
    return;
  }
  WWETCM.I(1) = 1;
  ierr = 0;
  // Recorded only on success, so after a failed call WWETCD still goes to the last target that was
  // filled.
  g_etc_target = tgt;
}

// Does nothing until a WWEVTI call has succeeded, and again after a reset.
void WWETCD() {
  if (!g_etc_target.empty()) HCDIR(g_etc_target, " ");
}
