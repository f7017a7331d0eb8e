// The CT event driver and its helpers: experiment constants, field and
// beam position per event, matching in the order of the run, final fit,
// cleaning for a second pass.
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/ct_hist.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/cv/cv.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "fortran/job_state.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace ct {
float default_ocr(int w);
}

namespace {

// Experiment number modulo 1000 whose constants are loaded; -1 equals no non-negative remainder,
// so the first event after start or a reset loads them.
int last_experiment = -1;


}  // namespace

void ct::reset_state() { last_experiment = -1; }
XTAVO_JOB_RESET(ct::reset_state, kProcessor)

void CTUPOC() {
  const int e = CRO.I(cro::kExperiment) % 1000;
  struct Row {
    float w7, w8, w19, w20, w21, w22, w23, w24, w29, w30;
  };
  const Row* r = nullptr;
  static const Row k1{0.0088f, 8.0f, 0, 0, 0, 0, 0, 0, 0, 0};
  static const Row k23{0.0108f, 8.2f, 0.0031f, 5.4f, 0.0046f, 6.2f, 0.0046f, 7.7f, 0, 0};
  static const Row k45{0.0108f, 8.2f, 0.0031f, 5.4f, 0.0071f, 6.3f, 0.0071f, 7.6f, 0.0006f, 6.96f};
  static const Row k6{0.0108f, 8.2f, 0.0031f, 5.4f, 0, 0, 0, 0, 0, 0};
  // 6 has to be tested before the open range from 4 up, or k6 would never be chosen. Experiment 12
  // takes k45, while 0 leaves r null and the /CTOCR/ words as they were.
  if (e == 1) r = &k1;
  else if (e == 2 || e == 3) r = &k23;
  else if (e == 6) r = &k6;
  else if (e >= 4) r = &k45;
  if (r) {
    CTOCR.R(ctocr::kThick1) = r->w7, CTOCR.R(ctocr::kRad1) = r->w8, CTOCR.R(ctocr::kThick32) = r->w19,
    CTOCR.R(ctocr::kRad32) = r->w20;
    CTOCR.R(ctocr::kThick64) = r->w21, CTOCR.R(ctocr::kRad64) = r->w22, CTOCR.R(ctocr::kThick128) = r->w23,
    CTOCR.R(ctocr::kRad128) = r->w24;
    CTOCR.R(ctocr::kThick1024) = r->w29, CTOCR.R(ctocr::kRad1024) = r->w30;
  }
  REPORT("CTUPOC", 1, Severity::info, f::format("CTOCAL parameters set/updated for expt. # ", f::I(2, e)));
}

// Does nothing here; CTBAT calls it after the fit and the printing, while the temporary banks
// still exist.
void CTUSER() {}

void CTBAT() {
  const int ex = CRO.I(cro::kExperiment);
  const int e = ex % 1000;
  if (e != last_experiment) {
    last_experiment = e;
    CTUPOC();
  }
  CTHWGT();
  // The count is cleared ahead of the early return below, so an event without CJ tracks does not
  // keep an old number of CT tracks.
  if (RCLINK.I(lk::kCT) > 0 && nd(RCLINK.I(lk::kCT)) >= 1) IQ(RCLINK.I(lk::kCT) + 1) = 0;
  const int lcj = RCLINK.I(lk::kCJ);
  const int lhdr = lq(lcj, 4);
  if (lcj <= 0 || lhdr <= 0 || nd(lhdr) < 1 || IQ(lhdr + 1) <= 0) return;

  const int ldac = RCLINK.I(lk::kDAC);
  if (ldac > 0 && ns(ldac) > 18 && LQ(ldac - 19) > 0) {
    const int lb = LQ(ldac - 19);
    if (CTOCI.I(1) == 0) {
      const int lf = lq(lb, 1);
      if (lf > 0 && nd(lf) >= 1) {
        CTOCR.R(ctocr::kField) = Q(lf + 1);
      } else {
        CTOCR.R(ctocr::kField) = ct::kDefaultField;
        REPORT("CTBAT", 1, Severity::info, f::format(f::X(1), "Bfield set to CT default of ", f::F(12, 4, ct::kDefaultField)));
      }
    }
    const int lp = lq(lb, 2);
    for (int j = 1; j <= 6; ++j) {
      // A non-zero flag keeps the word as it is. The others fall back one by one: a bank of 4
      // words supplies words 13 to 16, and 17 and 18 take their defaults.
      if (CTOCI.I(12 + j) != 0) continue;
      CTOCR.R(12 + j) = lp > 0 && nd(lp) >= j ? Q(lp + j) : ct::default_ocr(12 + j);
    }
  }
  const int nread = CRO.I(cro::kEventsRead);
  // Both ends count: a range of 5 to 7 sets the flag for events 5, 6 and 7.
  CTPRMO.I(ctprmo::kInDebug) = CTPRMO.I(ctprmo::kDebugFirst) <= nread && nread <= CTPRMO.I(ctprmo::kDebugLast) ? 1 : 0;
  CTPRMO.I(ctprmo::kInPrint) = CTPRMO.I(ctprmo::kPrintFirst) <= nread && nread <= CTPRMO.I(ctprmo::kPrintLast) ? 1 : 0;
  const int ix = ixstor();
  // ZEBRA relocates the links of a declared area when it moves banks, so both areas are declared
  // before a match or fit stores links in them.
  MZLINT(ix, "/CTLINK/", CTLINK.I(1), CTLINK.I(ct::kLCTXE), CTLINK.I(1));
  MZLINT(ix, "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));

  bool cv_flag = true;
  // This tests the full number, not the remainder: experiment 1007 skips the check and keeps the
  // CV. Without the bank the CV also stays in use, but a bank shorter than 9 words turns it off.
  if (ex >= 7 && ex <= 999) {
    const int ltr = lq(RCLINK.I(lk::kDA), 15);
    if (ltr > 0) cv_flag = nd(ltr) >= 9 && (IQ(ltr + 9) & 1) != 0;
  }
  CTMSET();
  const int run = CRO.I(cro::kRun);
  int order = CTLMAC.I(ctuse::kOrder);
  // The digits are taken from the right: 321 runs CTMJV, then CTMJW, then CTMJZ, and the fourth
  // digit, 0, matches nothing.
  for (int i = 0; i < 4; ++i, order /= 10) {
    const int d = order % 10;
    if (cv_flag) {
      if (CTLUSE.I(ct::kUseCV) && d == 1) CTMJV();
      if (CTLUSE.I(ct::kUseCW) && d == 2 && !(ex == 9 && run >= 8680 && run <= 8839)) CTMJW();
    }
    if (CTLUSE.I(ct::kUseCZ) && d == 3) CTMJZ();
  }
  if (cv_flag && CTLUSE.I(ct::kUseCV) && CTLMAC.I(ctuse::kAddJv)) CTVADD();
  CTBKFT();
  CTDOZC(CTIUSE.I(ctuse::kZcFit));
  const int lct = ct_bank();
  if (CTPRMO.I(ctprmo::kInPrint) == 1) CTPTRK(CRO.I(cro::kPrintUnit));
  if (CRO.I(cro::kDebug) == 1) {
    print_line(f::format(f::X(1), "CT found ", f::I(6, lct > 0 ? IQ(lct + 1) : 0), " tracks "));
  } else if (CRO.I(cro::kDebug) > 1) {
    CTPTRK(CRO.I(cro::kPrintUnit));
  }
  if (cv_flag) CTVMRS();
  if (cv_flag && CTCVCC.I(ctuse::kCvCal) != 0) CTCVCA();
  CTUSER();
  CTSTAF();
  for (int w : {ct::kMTOP, ct::kCHIT, ct::kCXYZ, ct::kCCOV, ct::kCER1, ct::kCER2, ct::kCOUT, ct::kCTCV}) {
    if (CTLTMP.I(w) != 0) MZDROP(ix, CTLTMP.I(w), " ");
    CTLTMP.I(w) = 0;
  }
  // The banks below MTOP went with it.
  for (int w = 3; w <= 17; ++w) CTLTMP.I(w) = 0;
  // A zero first word marks a ZEBRA temporary link area as inactive until the next event declares
  // it again.
  CTLTMP.I(1) = 0;
  CTLINK.I(1) = 0;
}

void CTCLEA() {
  const int ix = ixstor();
  const int lcd = RCLINK.I(lk::kCD);
  if (lq(lcd, 4) > 0) {
    int32_t l = LQ(lcd - 4);
    MZDROP(ix, l, " ");
    // The link would otherwise still point at the dropped bank, and CTBAT writes through it at its
    // start.
    RCLINK.I(lk::kCT) = 0;
  }
  const int h = cj_header();
  for (int i = 1; i <= cj_count(); ++i) {
    const int lx = lq(lq(h, i), 5);
    for (int j = 1; j <= ns(lx); ++j) {
      if (LQ(lx - j) > 0) {
        int32_t l = LQ(lx - j);
        MZDROP(ix, l, " ");
      }
    }
  }
  const int lv = lq(RCLINK.I(lk::kCV), 2);
  if (lv > 0) {
    for (int type = 2; type <= 3; ++type) {
      const int lst = lq(lv, type);
      // A missing bank for type 2 also ends the search for type 3.
      if (lst <= 0) break;
      const int n = nd(lv) >= type ? IQ(lv + type) : 0;
      for (int i = 1; i <= n && i <= ns(lst); ++i) {
        // LQ(l) leads to the next bank of the chain; at most two banks are visited for each link.
        for (int l = LQ(lst - i), k = 0; l > 0 && k < 2; l = LQ(l), ++k) {
          if (lq(l, 5) > 0) {
            int32_t m = LQ(l - 5);
            MZDROP(ix, m, " ");
          }
        }
      }
    }
  }
}

// Cleaning comes first, so the second pass does not meet the banks of the first.
void CTSAME() {
  CTCLEA();
  CTBAT();
}

// CTBAT comes last because it starts from the CJ tracks and returns early when there are none.
void CTVJZT() {
  CVBAT();
  JCBAT();
  CZBAT();
  CTBAT();
}

void CTFIN() { CTSTAP(); }
