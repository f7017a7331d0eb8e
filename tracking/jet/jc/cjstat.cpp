// The chamber status of the event: the chamber's status record and the
// trigger record, refined by the run conditions.
#include <cstdlib>

#include "calib/su/su.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

// Hundredths of a second since midnight as HHMMSS.
int hhmmss(int hundredths) {
  const int h = hundredths / 360000;
  const int rest = hundredths % 360000;
  return 10000 * h + 100 * (rest / 6000) + (rest % 6000) / 100;
}

// Does a record time (HHMMSS) agree with the event time (HHMMSS)?
bool agrees(int t, int record) {
  const int delta = t - record;
  if (std::abs(delta) <= 300) return true;
  const int dh = t / 10000 - record / 10000;
  return std::abs(dh) == 1 && std::abs(delta - 4000 * dh) <= 300;
}

int level_status(int v) {
  if (v >= 0 && v <= 49) return 1;
  if (v >= 50 && v <= 67) return 2;
  if (v >= 68 && v <= 100) return 3;
  return 0;
}

}  // namespace

void jc::chamber_status(int& istat, int& iword) {
  istat = 0;
  iword = 0;
  const int rev = RCLINK.I(lk::kREV);
  const int da = jc::link(rev, 3);
  const int cjra = jc::link(da, 2);
  if (rev <= 0 || da <= 0 || cjra <= 0) return;
  int d = jc::word(rev, 15), t = jc::word(rev, 16);
  if (d >= 1000000 && d < 20000000) {
    int date = 0, ierr = 0;
    QVDATE(d, date, ierr);
    if (ierr != 0) return;
    d = date;
    t = hhmmss(t);
  }
  const int run = jc::word(rev, 3);
  const int rec = jc::link(cjra, 4);
  if (d > 891004 && rec > 0) {
    const int n = jc::nd(rec);
    int v = -1;
    if (n == 5 || n == 65) {
      const int32_t w1 = jc::word(rec, 1);
      if (jc::nl(rec) == 0 && (w1 & 32) == 0 && agrees(t, hhmmss(jc::word(rec, 2) & 0xFFFFFF)))
        v = jc::word(rec, 5) & 0xFF;
    } else if (n >= 5) {
      v = jc::word(rec, 5);
    }
    istat = level_status(v);
  }
  const int trig = jc::link(da, 15);
  if (d > 900414 && trig > 0 && jc::nd(trig) >= 9) {
    const int b = (jc::word(trig, 9) >> 1) & 1;
    if (istat == 0 || istat == 1) istat = b == 0 ? 1 : 3;
    else if (istat == 3) istat = b == 0 ? 2 : 3;
    if (run >= 4484 && run <= 4999 && b == 0 && istat > 1) istat = 1;
  }
  iword = jc::link(da, 16) > 0 ? istat : 0;
  if (run >= 2001 && run <= 2293) {
    if (istat > 2) istat = 2;
    if (jc::word(cjra, 2) & 1) istat = 1;
  }
}

void CJSTAT(int& istat, int& iword) {
  jc::chamber_status(istat, iword);
  SUCJDO(istat, iword);
}
