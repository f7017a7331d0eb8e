// The CT command menu /CD/CT_STEER and its action routines. Each value of a
// command comes from its arguments while they last, then from the prompt;
// a value not given keeps its default.
#include <algorithm>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kuip/cmdargs.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/ct_hist.hpp"

namespace f = fortran;

namespace {

// The values of the current command, read in order.
class Values {
 public:
  // KUPATL hands back the name of the running command, which is dropped, and the number of
  // arguments typed with it. An action builds one Values object and takes its values from it,
  // since both the count and the read position live here.
  Values() {
    std::string c(32, ' ');
    KUPATL(c, n_);
  }
  int count() const { return n_; }
  // The read position moves on at each call, whether the value comes from an argument or the
  // prompt. With two arguments typed, calls one and two take them and call three prompts. The
  // order of the calls in an action is therefore the argument order the user must follow.
  int integer(const char* prompt, int32_t def) {
    int32_t v = def;
    if (used_++ < n_) KUGETI(v);
    else KUPROI(prompt, v);
    return v;
  }
  float real(const char* prompt, float def) {
    float v = def;
    if (used_++ < n_) KUGETR(v);
    else KUPROR(prompt, v);
    return v;
  }
  // The buffer is blank and width characters long, so width also caps the length of the answer. An
  // answer that is empty after trimming yields def.
  std::string text(const char* prompt, const std::string& def, int width) {
    std::string v(width, ' ');
    int len = 0;
    if (used_++ < n_) KUGETS(v, len);
    else KUPROC(prompt, v, len);
    // The returned length is forced into 0..width before the cut, so an odd length can't reach
    // outside the buffer.
    const std::string t(f::trim(v.substr(0, std::clamp(len, 0, width))));
    return t.empty() ? def : t;
  }

 private:
  int n_ = 0;
  int used_ = 0;
};

void put(const std::string& s) { f::uwrite_line(CRO.I(cro::kPrintUnit), s); }

constexpr const char* kIndex = ">>> give index of parameter to modify (0=none)";
constexpr const char* kValue = ">>> Type new value ";

// Entry k-1 describes word k of CTMCUT, and the number printed in the label is the index the user
// types back. The order must follow the block. Words 7 to 15 also set the upper edges of the
// good-match histograms in CTHBUK.
constexpr const char* kMatchLabels[27] = {
    "  1: radius of cylinder common to CV and CJ      ", "  2: z of end plane     common to CV and CJ      ",
    "  3: radius of cylinder common to CW and CJ      ", "  4: z of end plane     common to CW and CJ      ",
    "  5: radius of cylinder common to CJ and CZ      ", "  6: z of end plane     common to CJ and CZ      ",
    "  7: max. global log-like for CV and CJ merging  ", "  8: max. x-y    log-like for CV and CJ merging  ",
    "  9: max. z-s    log-like for CV and CJ merging  ", " 10: max. global log-like for CW and CJ merging  ",
    " 11: max. x-y    log-like for CW and CJ merging  ", " 12: max. z-s    log-like for CW and CJ merging  ",
    " 13: max. global log-like for CZ and CJ merging  ", " 14: max. x-y    log-like for CZ and CJ merging  ",
    " 15: max. z-s    log-like for CZ and CJ merging  ", " 16: maximum r-phi plane distance in V-J match   ",
    " 17: maximum z distance in V-J match             ", " 18: maximum r-phi plane distance in W-J match   ",
    " 19: maximum z distance in W-J match             ", " 20: maximum r-phi plane distance in J-Z match   ",
    " 21: maximum z distance in J-Z match             ", " 22: fractional weight of CV chi**2 in matching  ",
    " 23: fractional weight of CW chi**2 in matching  ", " 24: fractional weight of CZ chi**2 in matching  ",
    " 25: half-width of CZ panel (for fiducial cut)   ", " 26: assumed systematic error on CZ r-phi survey ",
    " 27: Cut on significance of CJ/panel miss        "};
// The first eight entries go with the real words of CTFCUT. The ninth goes with an integer flag in
// CTIUSE, which is why CTCUKU prints and changes it separately.
constexpr const char* kFitLabels[9] = {
    " 1: lower limit to drop a hit from track(xy)     ", " 2: lower limit to drop a hit from track(zs)     ",
    " 3: flag to select fit(1-5;1=Karimaki,2=Billoir) ", " 4: max. fraction of hits to drop                ",
    " 5: max. abs(dv) for applying Z beam constraint  ", " 6: max. dv/sigma for applying Z beam constraint ",
    " 7: max. abs(z0) for applying Z beam constraint  ", " 8: max. z0/sigma for applying Z beam constraint ",
    " 9: flag for z constraint: 0=off, 1=event, 2=beam, 4=endp"};
constexpr const char* kVaddLabels[6] = {
    "  1: chi**2 for hit dropping in CTVCHK           ", "  2: max extrapolation uncertainty for CJ track  ",
    "  3: max sig**2 for psiring V hits with J tracks ", "  4: max distance from V boundary to first J hit ",
    "  5: max chi**2 for CJ fit (default=50.)         ", "  6: chi**2 for J-V matching in CTVCHK           "};

// Two decimals are shown, so a stored value of 0.004 prints as 0.00 while the block keeps the full
// number.
void real_line(const char* label, float v) { put(f::format(f::A(label), f::F(10, 2, v))); }

// Changes words of a real block by index until an index outside 1..n.
template <class Block>
void modify(Values& a, Block& b, int n) {
  // Index and value alternate in the argument list. For example "5 40 0" sets word 5 to 40 and
  // then stops at the 0. Without the closing 0 the loop goes on at the prompt, where an empty
  // answer gives index 0 and ends it.
  for (;;) {
    const int k = a.integer(kIndex, 0);
    if (k < 1 || k > n) return;
    // The present value is offered as the default, so an empty answer leaves the word unchanged.
    b.R(k) = a.real(kValue, b.R(k));
  }
}

void guide(const std::string& cmd, const char* line) {
  const std::string t = line;
  KUGUID(cmd, &t, 1, "S");
}

// The command is created first because the guidance and the action are attached to it by name. The
// action gets no parameters; it fetches its values through KUIP when it runs.
void command(const char* name, const char* guidance, void (*action)()) {
  KUCMD("/CD/CT_STEER", name, "C");
  guide(name, guidance);
  KUACT(name, action);
}

void print_in_ct(int id) {
  HCDIR("//PAWC/CT", " ");
  HPRINT(id);
}

}  // namespace

// Must run before a user can type any of these commands. It only builds the menu; the actions run
// later, when KUIP calls them.
void CTIKU() {
  KUCMD("/", "CD", "SW");
  KUCMD("/CD", "CT_STEER", "C");
  guide("CT_STEER", "CT MENU GUIDANCE FOR CT");
  command("CTSAME", "Reprocess CT on the same event", CTSAME);
  command("CTUSE", "Choose central detector part to activate in CT analysis", CTUSKU);
  command("CTCUTS", "Modifies CT roads and cuts", CTCUKU);
  command("CTVADD", "Modifies CTVADD roads and cuts", CTVAKU);
  command("CTPRTH", "Prints reconstructed CT track(s), hits", CTPRKU);
  command("CTPTRK", "Prints summary of CT tracks", CTPTKU);
  command("CDBAT", "Process  CV , CJ , CZ  and  CT", CTVJZT);
  command("CTHBOOK", "Books selected sets of CT histograms.", CTHIKU);
  command("CTHPRINT", "prints selected sets of CT histograms.", CTHPRI);
  command("CTHSTORE", "stores selected sets of CT histograms on a RZ file.", CTHSKU);
  command("CTHRESET", "resets the content to zero of selected sets of CT histograms", CTHRKU);
  command("CTHRESI", "produces histograms of x-y an z-s residuals of a selected track", CTREKU);
  command("CTDEBUG", "Selects debug print options and sets ON/OFF the overall debug flag", CTDBKU);
  command("CTPRH2", "Prints hits, errors on CT track(s)", CTKUH2);
  KUCMD("/CD", "CT_STEER", "E");
  KUCMD("/", "/", "SW");
}

// All nine answers are read before a block is changed. As arguments they are the six processor
// choices followed by the three ambiguity modes. The choices default to 0 and the modes to 1.
void CTUSKU() {
  Values a;
  static constexpr const char* kUse[6] = {
      " select CV processor (0 = NO) ==> ",     " select CW processor (0 = NO) ==> ",
      " select CJ processor (0 = NO) ==> ",     " select CZ processor (0 = NO) ==> ",
      " select CTVADD processor (0 = NO) ==> ", " select CTMUPD processor (0 - 7 ) ==> "};
  static constexpr const char* kAmb[3] = {" CV amb.res. and mat.tech. (1/2 + 0/4)==> ",
                                          " CW amb.res. and mat.tech. (1/2 + 0/4)==> ",
                                          " CZ ambiguity resolution (1/2)==> "};
  int use[6];
  for (int k = 0; k < 6; ++k) use[k] = a.integer(kUse[k], 0);
  for (int k = 0; k < 3; ++k) CTLMAC.I(4 + k) = a.integer(kAmb[k], 1);
  CTLMAC.I(ctuse::kMupd) = use[5];
  // Any non-zero answer is stored as 1. The loop relies on the CV, CW, CJ and CZ switches being
  // consecutive words from kUseCV on, in the order of the prompts.
  for (int k = 0; k < 4; ++k) CTLUSE.I(ct::kUseCV + k) = use[k] != 0 ? 1 : 0;
  if (use[4] != 0) CTLMAC.I(ctuse::kAddJv) = 1;
}

// Both tables share one Values object, so a single argument list can serve both. "7 50 0 9 2 0"
// sets matching word 7 to 50, leaves the first loop at the 0, sets the constraint flag to 2 and
// returns at the last 0.
void CTCUKU() {
  Values a;
  put("*** CT matching parameters ***");
  for (int k = 1; k <= 27; ++k) real_line(kMatchLabels[k - 1], CTMCUT.R(k));
  modify(a, CTMCUT, 27);
  put("*** CT fitting parameters ***");
  for (int k = 1; k <= 8; ++k) real_line(kFitLabels[k - 1], CTFCUT.R(k));
  put(f::format(f::A(kFitLabels[8]), f::I(8, CTIUSE.I(ctuse::kZcFit))));
  // The shared modify can't be used here: indices 1 to 8 are reals in CTFCUT, but 9 is an integer
  // in another block and has to be read as an integer.
  for (;;) {
    const int k = a.integer(kIndex, 0);
    if (k >= 1 && k <= 8) {
      CTFCUT.R(k) = a.real(kValue, CTFCUT.R(k));
    } else if (k == 9) {
      CTIUSE.I(ctuse::kZcFit) = a.integer(kValue, CTIUSE.I(ctuse::kZcFit));
    } else {
      return;
    }
  }
}

void CTVAKU() {
  Values a;
  put(" CTVADD parameters ");
  for (int k = 1; k <= 6; ++k) real_line(kVaddLabels[k - 1], CTVADP.R(k));
  modify(a, CTVADP, 6);
}

// The values are read into locals first, because C++ does not fix the order in which call
// arguments are evaluated. Nested in the CTPRTH call, the three reads could pick up each other's
// arguments. CTPRTH also takes the unit first, while the user gives it last.
void CTPRKU() {
  Values a;
  const int itrk = a.integer(" Give track number ==> ", 1);
  const int opt = a.integer(" Print hits (=2) or not (=0) ==> ", 0);
  const int lun = a.integer(" Give print unit number (default=6) ==> ", 6);
  CTPRTH(lun, itrk, opt);
}

void CTPTKU() {
  Values a;
  CTPTRK(a.integer(" Give print unit number (default=6) ==> ", 6));
}

void CTKUH2() {
  Values a;
  const int itrk = a.integer(" Give track number ==> ", 1);
  const int lun = a.integer(" Give print unit number (default=6) ==> ", 6);
  CTPRH2(lun, itrk, 2);
}

void CTDBKU() {
  Values a;
  // Options 1 to 5 map to words 3 to 7. They are cleared first, so the new selection replaces the
  // old one instead of adding to it.
  for (int w = 3; w <= 7; ++w) CTPRMO.I(w) = 0;
  int n = a.count();
  if (n == 0) {
    put(" select debug options numbers : 1 ,2 or 3");
    n = 4;
  }
  // With arguments, n is their number and this loop uses them all up, so the trigger count below
  // is asked at the prompt. "CTDEBUG 1 3" sets words 3 and 5 and then asks. Without arguments four
  // options are prompted for, and an empty answer is ignored.
  for (int k = 0; k < n; ++k) {
    const int opt = a.integer(" >>> select debug option # ", 0);
    if (opt >= 1 && opt <= 5) CTPRMO.I(opt + 2) = 1;
  }
  const int m = a.integer(" >>> Give no. of trig. with debug flag ON/OFF (OFF=0) ", 0);
  const int nread = CRO.I(cro::kEventsRead);
  // A positive m widens the event range until it holds the current event and the next m; it does
  // not shrink an existing range. With 120 events read and m = 5, the range then starts at 120 or
  // earlier and ends at 125 or later.
  if (m > 0) {
    CTPRMO.I(ctprmo::kDebugFirst) = std::min(CTPRMO.I(ctprmo::kDebugFirst), nread);
    CTPRMO.I(ctprmo::kDebugLast) = std::max(CTPRMO.I(ctprmo::kDebugLast), nread + m);
  } else if (CTPRMO.I(ctprmo::kDebugLast) >= nread) {
    CTPRMO.I(ctprmo::kDebugLast) = nread - 1;
  }
}

void CTHIKU() {
  Values a;
  CTPRMO.I(ctprmo::kHistSets) = 0;
  int n = a.count();
  if (n == 0) {
    put(" give list of CT booking options");
    n = 6;
  }
  // Options 1 to 6 set words 15 to 20, and other numbers are skipped. An option given twice is
  // counted twice, which does not matter here or in CTHBUK, where the count is only compared with
  // zero.
  for (int k = 0; k < n; ++k) {
    const int opt = a.integer(" >>> select HBOOK option # ", 0);
    if (opt < 1 || opt > 6) continue;
    CTPRMO.I(14 + opt) = 1;
    CTPRMO.I(ctprmo::kHistSets) += 1;
  }
  if (CTPRMO.I(ctprmo::kHistSets) > 0) CTHBUK();
}

void CTHPRI() {
  Values a;
  print_in_ct(a.integer(" >>> give ID of CT histogram (0=all) ", 0));
}

// HRESET clears the contents and keeps the booking. Id 0 means all histograms of the current
// directory, so the CT directory has to be selected first.
void CTHRKU() {
  Values a;
  const int id = a.integer(" >>> give histogram ID to reset (0 = all) ", 0);
  HCDIR("//PAWC/CT", " ");
  HRESET(id, " ");
  HCDIR("\\", " ");
}

void CTHSKU() {
  Values a;
  const int id = a.integer(" >>> give histogram ID (0 = all) ", 0);
  // The file name is limited to 32 characters.
  const std::string file = a.text(" >>> give file name (default = cthisto.rz)", "cthisto.rz", 32);
  HCDIR("//PAWC/CT", " ");
  // HRPUT writes from the current directory, and "N" creates a new file.
  HRPUT(id, file, "N");
  HCDIR("\\", " ");
}

void CTREKU() {
  Values a;
  const int itrk = a.integer(" Give track number ==> ", 1);
  std::vector<float> rxy(ct::kMaxHits), rzs(ct::kMaxHits);
  int nres = 0, ierr = 0;
  CTGETR(itrk, nres, rxy.data(), rzs.data(), ierr);
  if (ierr != 0 || nres <= 0) return;
  // The count is held to the size of the two arrays, because the loop below reads that many
  // entries from them.
  nres = std::min(nres, ct::kMaxHits);
  HCDIR("//PAWC/CT", " ");
  HBOOK1(1001, " x- y plane residuals", nres, 0.0f, 200.0f, 0.0f);
  HBOOK1(1002, " s- z plane residuals", nres, 0.0f, 200.0f, 0.0f);
  // The hit number is the x value and the residual is the weight, so a bin holds a sum of
  // residuals and not a number of entries.
  for (int i = 1; i <= nres; ++i) {
    HFILL(1001, float(i), 0.0f, rxy[i - 1]);
    HFILL(1002, float(i), 0.0f, rzs[i - 1]);
  }
  for (int id : {1001, 1002}) HIDOPT(id, "ROTA");
  HPRINT(1001);
  HPRINT(1002);
  // Deleted for real: the next track's residuals get their own binning.
  hbook::remove(1001);
  hbook::remove(1002);
  HCDIR("\\", " ");
}
