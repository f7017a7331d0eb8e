// The FILE command: a *FILE card from the command's arguments, booked and
// opened at once; and the reader of occurrence ranges "first:last".
#include <cctype>

#include "blocks.hpp"
#include "cmdargs.hpp"
#include "framework.hpp"
#include "fstring.hpp"
#include "hollerith.hpp"
#include "io.hpp"
#include "io_internal.hpp"

using namespace io;

void QVFILE() {
  std::string chcmd(32, ' ');
  int npar = 0;
  KUPATL(chcmd, npar);
  std::string fname(64, ' ');
  int len = 0;
  KUGETS(fname, len);
  std::string name(fortran::trim(fname.substr(0, std::min<std::size_t>(64, fname.size()))));
  if (len <= 0 || fortran::strip(name).empty()) {
    print("No file name given");
    return;
  }
  std::string type(8, ' '), dir(4, ' '), opt(4, ' '), acc(4, ' ');
  KUGETC(type, len);
  KUGETC(dir, len);
  int32_t recl = 0;
  KUGETI(recl);
  KUGETC(opt, len);
  KUGETC(acc, len);
  type = fortran::upper(fortran::fixed(type, 8));
  dir = fortran::upper(fortran::fixed(dir, 4));
  acc = fortran::upper(fortran::fixed(acc, 4));
  for (char& c : acc)
    if (c == '.') c = ' ';
  RCNTRL.I(328) = fortran::hollerith(type.substr(0, 4));
  RCNTRL.I(329) = fortran::hollerith(dir);
  RCNTRL.I(330) = dir[0] == 'I' ? 57 : 58;
  RCNTRL.I(331) = recl;
  RCNTRL.I(332) = fortran::hollerith(fortran::upper(fortran::fixed(opt, 4)));
  RCNTRL.I(333) = fortran::hollerith(acc);
  std::string n80 = fortran::fixed(name, 80);
  for (int k = 0; k < 20; ++k) RCNTRL.I(334 + k) = fortran::hollerith(std::string_view(n80).substr(4 * k, 4));

  int32_t key[8];
  for (int k = 0; k < 8; ++k) key[k] = fortran::hollerith(k == 0 ? "FILE" : "    ");
  RFUSER(key);

  std::string keyword(fortran::trim(type));
  if (dir.rfind("OUT", 0) == 0 && keyword == "DATA") keyword = "OUTPUT";
  if (dir.rfind("IN", 0) == 0) keyword = "INPUT";
  int irc = 0;
  QVOPEN(keyword, irc);
  if (irc != 0) print("Error from QVOPEN:");
}

void QVFIRL(const std::string& text, int& ifirst, int& ilast, int& ierr) {
  ierr = 1;
  int n = fortran::len_trim(text);
  // One word of digits (blanks around it allowed), read as (In).
  auto number = [](const std::string& s, int& v) {
    std::string t(fortran::strip(s));
    if (t.empty() || t.size() > 9) return false;
    for (char c : t)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = std::stoi(t);
    return true;
  };
  if (n == 0) {
    ifirst = 1;
    ilast = 999999;
    ierr = 0;
    return;
  }
  std::string t = text.substr(0, n);
  std::size_t k = t.find(':');
  if (k == std::string::npos) {
    if (!number(t, ifirst)) return;
    ilast = ifirst;
    ierr = 0;
    return;
  }
  std::string a = t.substr(0, k), b = t.substr(k + 1);
  if (fortran::strip(a).empty()) ifirst = 1;
  else if (!number(a, ifirst)) return;
  if (b.empty()) ilast = 999999;
  else if (!number(b, ilast)) return;
  if (ifirst > ilast) return;
  ierr = 0;
}
