// The W-pair selections of the event classification, standing in until the
// W-pair package is built: each records its call and answers what
// wwsel::answers() holds (by default: not passed, no error).
#include "physics/wpairs/wpairs.hpp"

wwsel::Answers& wwsel::answers() {
  static Answers a;
  return a;
}

namespace {
wwsel::Answer& ask(wwsel::Answer& a, const std::string& opt) {
  ++a.calls;
  a.option = opt;
  return a;
}
}  // namespace

void WWQQQQ(const std::string& opt, int& result, int& result2, int& ierr) {
  const wwsel::Answer& a = ask(wwsel::answers().qqqq, opt);
  result = a.result, result2 = a.result2, ierr = a.ierr;
}

void WWQQLN(const std::string& opt, int& result, int& result2, int& leptons, int& ierr) {
  const wwsel::Answer& a = ask(wwsel::answers().qqln, opt);
  result = a.result, result2 = a.result2, leptons = a.leptons, ierr = a.ierr;
}

void WWQQTN(const std::string& opt, int& result, int& ierr) {
  const wwsel::Answer& a = ask(wwsel::answers().qqtn, opt);
  result = a.result, ierr = a.ierr;
}

void WWLNLN(int& result, int& ierr) {
  const wwsel::Answer& a = ask(wwsel::answers().lnln, " ");
  result = a.result, ierr = a.ierr;
}
