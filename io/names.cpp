// File-name variables (<RUN>, <TRIG>, <N>), placeholder and final names,
// and the staging hooks.
#include <cctype>

#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "platform/platform.hpp"

using fortran::I;
using namespace io;

void RTRANS(std::string& str, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  std::string r;
  std::size_t i = 0;
  while (i < str.size()) {
    if (str.compare(i, from.size(), from) == 0) {
      r += to;
      i += from.size();
    } else {
      r += str[i++];
    }
  }
  r = fortran::fixed(r, 132);
  str = r.substr(0, str.size());
}

int RLASPO(const std::string& str, const std::string& sub) {
  int ls = fortran::len_trim(str), lb = fortran::len_trim(sub);
  if (lb == 0) return ls;
  std::size_t p = str.substr(0, ls).rfind(sub.substr(0, lb));
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

void QVVANA(std::string& name, int& ivar) {
  RTRANS(name, "<run>", "<RUN>");
  RTRANS(name, "<trig>", "<TRIG>");
  RTRANS(name, "<n>", "<N>");
  ivar = (name.find("<TRIG>") != std::string::npos || name.find("<N>") != std::string::npos ||
          name.find("<RUN>") != std::string::npos)
             ? 1
             : 0;
}

void RNWNAM(int lun, const std::string& oldname, std::string& newname, int iflag) {
  int count = lun >= 1 && lun <= 99 ? QVUNIT.I(130 + lun) : 0;
  std::string old(fortran::trim(oldname));
  if (iflag == 1) {
    std::size_t e = std::string::npos;
    std::size_t s = old.rfind('/'), b = old.rfind(']');
    if (s != std::string::npos) e = s;
    if (b != std::string::npos && (e == std::string::npos || b > e)) e = b;
    std::string prefix = e == std::string::npos ? "" : old.substr(0, e + 1);
    newname = prefix + fortran::format("FILE", I(2, 2, lun), ".DUM", I(5, 5, count));
  } else {
    std::string n = old;
    int ivar = 0;
    QVVANA(n, ivar);
    // Each variable is replaced by a text of its own length.
    RTRANS(n, "<N>", fortran::format(I(3, 3, count)));
    RTRANS(n, "<RUN>", fortran::format(I(5, 5, CRO.I(cro::kRun))));
    RTRANS(n, "<TRIG>", fortran::format(I(6, 6, CRO.I(cro::kEvent))));
    newname = std::string(fortran::trim(n));
  }
  if (!newname.empty() && newname[0] == '[') {
    std::size_t close = newname.find(']');
    if (close == std::string::npos) return;
    std::string inside = newname.substr(1, close - 1);
    std::size_t dot = inside.find('.');
    std::string pool = fortran::lower(inside.substr(0, dot == std::string::npos ? inside.size() : dot));
    std::string user = (dot == std::string::npos || dot + 1 == inside.size()) ? "zazedivu"
                                                                              : fortran::lower(inside.substr(dot + 1));
    std::string rest = newname.substr(close + 1, 60);
    platform::run_site_command(platform::SiteCommand::Retrieve,
                               {"-s", "0", "-p", pool.substr(0, 10), "-u", user.substr(0, 10), rest}, "temp.file");
    std::string local;
    if (platform::first_line("temp.file", local)) {
      newname = std::string(fortran::trim(fortran::fixed(local, 80)));
      platform::remove_file("temp.file");
    }
  }
}

void RSTAGE(const std::string& /*name*/, int /*unit*/, bool /*readonly*/, bool /*bytestream*/, int& handle,
            int& istat) {
  handle = 0;
  istat = 1;
  REPORT("RSTAGE", 1, Severity::error, "Staging not supported on this system");
}

void QVCAPS(const std::string* names, int n, int& ndone, int& irc) {
  std::vector<std::string> args{"-d"};
  std::size_t length = 16;
  ndone = 0;
  for (int k = 0; k < n; ++k) {
    std::string nm(fortran::trim(names[k]));
    if (length + nm.size() + 1 + 18 > 2048) break;
    args.push_back(nm);
    length += nm.size() + 1;
    ++ndone;
  }
  REPORT("QVCAPS", 2, Severity::info, fortran::format("Prestaging ", I(4, ndone), " arkive files"));
  irc = platform::run_site_command(platform::SiteCommand::PreStage, args, "tavo.stage.log");
  if (irc != 0) {
    REPORT("QVCAPS", 1, Severity::error, fortran::format("ERROR from stagein :", I(8, irc)));
    ndone = 0;
  }
}
