// The W-pair end of job: per selection the events seen and accepted by
// Monte-Carlo class, then the reference histograms leave the store.
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwref.hpp"

namespace {

using fortran::F;
using fortran::I;

const char* const kLabels[10] = {"               Unknown  ", " Z/gamma(gamma) --> qq  ", " Z/gamma(gamma) --> ll  ",
                                 "       W+W- --> qqqq    ", "       W+W- --> qqlnu   ", "       W+W- --> lnulnu  ",
                                 "         Z0Z0 --> qqqq  ", "         Z0Z0 --> qqll  ", "         Z0Z0 --> llll  ",
                                 " *** All channels ***   "};

struct Selection {
  const char* head;  // text before the count
  const char* tail;  // text after it
  int seen, accepted;  // first /WWSTAT/ word of class 0
};
const Selection kSelections[6] = {
    {" WWQQQQ called", " times: statistics:", 1, 11},
    {" WWQQLN called", " times: statistics:", 21, 31},
    {"   WWQQ called", " times: statistics:", 101, 111},
    {" WWLNLN called", " times: statistics:", 41, 51},
    {" WWQQTN (traditional) called", " times: statistics:", 61, 81},
    {" WWQQTN (likelihood) called", " times: statistics:", 71, 91},
};

std::string trimmed(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::vector<std::string> subdirectories() {
  std::vector<std::string> d(20, std::string(16, ' '));
  int n = 0;
  HRDIR(20, d, n);
  d.resize(n);
  for (auto& s : d) s = trimmed(s);
  return d;
}

}  // namespace

void WWFIN() {
  for (const Selection& s : kSelections) {
    const int all = WWSTAT.I(s.seen + 9);
    if (all == 0) continue;
    print_line(fortran::format(s.head, I(7, all), s.tail), 2, 1);
    for (int c = 0; c <= 9; ++c) {
      const int seen = WWSTAT.I(s.seen + c), acc = WWSTAT.I(s.accepted + c);
      if (seen == 0) continue;
      print_line(fortran::format(kLabels[c], ": accepted", I(7, acc), " /", I(7, seen), " events (",
                                 F(6, 2, 100.0f * float(acc) / float(seen)), "%)"));
    }
  }
  WWHFIN();
}

void WWHFIN() {
  HCDIR("//PAWC", " ");
  bool ww = false;
  for (const std::string& n : subdirectories()) ww = ww || n == "WW";
  if (!ww) return;
  HCDIR("//PAWC/WW", " ");
  int others = 0;
  for (const std::string& n : subdirectories()) {
    bool ref = false;
    for (int k = 2; k <= 11; ++k) ref = ref || (!n.empty() && n == trimmed(WWCHLH[k]));
    if (ref) HDDIR("//PAWC/WW/" + n);
    else ++others;
  }
  HCDIR("//PAWC/WW", " ");
  int id = 0;
  std::string type, title;
  HLNEXT(id, type, title, "12N");
  if (others == 0 && id == 0) {
    HCDIR("//PAWC", " ");
    HDDIR("//PAWC/WW");
  }
}
