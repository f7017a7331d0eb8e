// The likelihood reference file: its name from card WWLHREF or the
// database directory, refused online. Reading its reference sets stands in
// until it is built: no set is loaded.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {
std::string g_open;  // the file opened, empty when none
}

void WWLHFI(const std::string& opt, int& ierr) {
  ierr = 0;
  const char o = opt.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(opt[0])));
  if (o == 'O') {
    if (WWUPN.I(1) != 0) {
      REPORT("WWLHFI", 1, Severity::info, "Likelihood selections disabled for Online TAVO usage.");
      ierr = 3;
      return;
    }
    std::string name = fortran::hollerith_unpack(WWLHCM.at(2), 80);
    const size_t last = name.find_last_not_of(' ');
    if (last != std::string::npos) {
      name.resize(last + 1);
      REPORT("WWLHFI", 2, Severity::info, "User supplied histo reference: " + name);
    } else {
      const char* db = std::getenv("ZELM_P_DB");
      name = db && *db ? std::string(db) + "/wwlhref.rzhist" : "";
    }
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_regular_file(name, ec)) {
      ierr = 1;
      return;
    }
    g_open = name;
  } else if (o == 'C') {
    g_open.clear();
  } else {
    REPORT("WWLHFI", 3, Severity::error, "Unknown option " + opt);
    ierr = 2;
  }
}

void WWLHIN(int& ierr) {
  WW4QIN.clear();
  ierr = 1;
}
