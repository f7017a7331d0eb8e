// The W-pair event-type mask: the W-pair selections of the event folded into
// one word, from which the classification sets EVT2 bits 24-28.
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/selection/selection.hpp"

namespace {

// A selection's error status, reported under QVWWSE with its code.
bool failed(const char* name, int code, int ierr) {
  if (ierr == 0) return false;
  REPORT("QVWWSE", code, Severity::warning,
         fortran::format(fortran::A(name), " returned error status ", fortran::I(2, ierr), ", event rejected."));
  return true;
}

}  // namespace

void QVWWSE(int& mask, int& ierr) {
  mask = 0;
  ierr = 0;
  bool online = false;
  QVUPON(online);
  const std::string opt = online ? "C" : " ";
  const selection::WPairPackage& ww = selection::wpair_package;
  int result = 0, leptons = 0, e = 0;
  float xlik = 0.0f;
  ww.WWQQQQ(opt, result, xlik, e);
  if (!failed("WWQQQQ", 1, e) && result > 0) mask |= 1;
  ww.WWQQLN(opt, result, xlik, leptons, e);
  if (!failed("WWQQLN", 2, e) && result > 0) {
    if (leptons & 1) mask |= 2;
    if (leptons & 2) mask |= 4;
    if (!online && (leptons & 4)) mask |= 8;
  }
  if (online) {
    ww.WWQQTN("C", result, e);
    if (!failed("WWQQTN", 5, e) && result > 0) mask |= 8;
  }
  ww.WWLNLN(result, e);
  if (failed("WWLNLN", 6, e)) return;
  if (result > 0) mask |= 16;
}
