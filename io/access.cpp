// The allowed-users check before raw-data DSTs (DDSTs) are read when the
// same data exist as compressed DSTs.
#include <pwd.h>
#include <unistd.h>

#include <fstream>

#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "io/list_util.hpp"
#include "platform/platform.hpp"
#include "fortran/job_state.hpp"

using namespace io;

namespace {
int allowed = -1;  // the answer of QVCHUP, -1 before its first call
}

void io::lists::reset_access_state() { allowed = -1; }
XTAVO_JOB_RESET(io::lists::reset_access_state, kIo)

void QVGUN(std::string& name, int& len) {
  // The real user in the user database, never the environment: USER and
  // LOGNAME are the user's to set, the effective user may be borrowed.
  struct passwd pw;
  struct passwd* res = nullptr;
  std::vector<char> buf(16384);
  std::string login;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name) login = res->pw_name;
  len = static_cast<int>(login.size());
  name = fortran::fixed(login, 9);
}

void QVCHUP(int& iok) {
  if (allowed < 0) {
    std::string login;
    int len = 0;
    QVGUN(login, len);
    allowed = 0;
    std::string file = io::database_directory() + "/fm_check/fm_allowed_users";
    std::ifstream in(file);
    if (!in) {
      REPORT("QVCHUP", 2, Severity::error, "Cannot open the list of allowed users " + file);
    } else if (len > 0) {
      for (;;) {
        std::string line;
        if (!std::getline(in, line)) {
          if (in.bad()) REPORT("QVCHUP", 1, Severity::crash, "Error reading fm_allowed_users file");
          break;
        }
        std::string nine = fortran::fixed(line, 9);
        for (char& c : nine)
          if (c == '\r' || c == '\t') c = ' ';
        int n = fortran::len_trim(nine);
        if (n == len && nine.compare(0, n, login, 0, n) == 0) {
          allowed = 1;
          break;
        }
      }
    }
  }
  iok = allowed;
}

void QVCHDD(const std::string& name, int& iok) {
  iok = 1;
  std::string n(fortran::trim(name));
  if (n.find("/csdst/") != std::string::npos) return;
  std::size_t d = n.find("/ddst/");
  if (d == std::string::npos) return;
  std::string cs = (n.substr(0, d) + "/csdst/" + n.substr(d + 6)).substr(0, 80);
  int rc = platform::run_site_command(platform::SiteCommand::NameServerList, {cs}, "arkive.check.temp");
  if (rc != 0) return;
  REPORT("QVCHDD", 1, Severity::error, "You requested a DDST file for which CSDSTs exist.");
  REPORT("QVCHDD", 2, Severity::error, "Please use the existing CSDSTs instead of the DDSTs.");
  int ok = 0;
  QVCHUP(ok);
  if (ok == 1) return;
  REPORT("QVCHDD", 3, Severity::crash, "You do not have permission to read these DDSTs.");
  iok = 0;
}
