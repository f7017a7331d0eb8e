// Opening the file of one file bank: the name is resolved (environment
// variable, embedded command, pool, mass-storage pre-staging, file-name
// variables) and the file opened as its stream and options ask.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "framework/blocks.hpp"
#include "zebra/cf.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "kernlib/kernlib.hpp"
#include "platform/platform.hpp"
#include "zebra/rz.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using fortran::I;
using namespace io;

namespace {

int metafile_counter = 0;
int prestage_counter = 0;

// Byte-stream handles of direct-access list files, by unit.
std::map<int, int>& dad_handles() {
  static std::map<int, int> m;
  return m;
}

void trace(const std::string& s) { fortran::uwrite_line(6, s); }

// A file name from its field: the blanks (and NULs) around it dropped; a
// blank inside belongs to the name.
std::string trim_name(const std::string& s) {
  const std::size_t b = s.find_first_not_of(std::string(" \0", 2));
  if (b == std::string::npos) return {};
  const std::size_t e = s.find_last_not_of(std::string(" \0", 2));
  return s.substr(b, e - b + 1);
}

// A device, a pipe or a directory: nothing that a job creates or deletes.
bool is_special(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode);
}

bool name_taken(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0;
}

fortran::FileStatus status_of(const std::string& st, const std::string& name) {
  std::string s = fortran::upper(st);
  // A dummy output is written to the null device, which always exists.
  if (name == null_device() || is_special(name)) return fortran::FileStatus::Unknown;
  if (s.rfind("NEW", 0) == 0) return fortran::FileStatus::New;
  if (s.rfind("OLD", 0) == 0) return fortran::FileStatus::Old;
  return fortran::FileStatus::Unknown;
}

// Output files this job created, by unit: the name asked for, the file made
// (another name when another job writes that one), and where the earlier
// file of the name was kept ("" when there was none).
struct Claim {
  std::string asked, name, earlier;
};
std::map<int, Claim>& claims() {
  static std::map<int, Claim> m;
  return m;
}

std::string& null_name() {
  static std::string n = "/dev/null";
  return n;
}

bool is_new(const std::string& status) { return fortran::upper(status).rfind("NEW", 0) == 0; }

// An output of status NEW on its unit: claimed, then made by the unit
// layer, which keeps an earlier file of the name; name becomes the file
// made. Any other status opens the file as it says.
int open_unit(int unit, std::string& name, const std::string& status,
              fortran::FileForm form = fortran::FileForm::Formatted,
              fortran::FileAccess access = fortran::FileAccess::Sequential,
              fortran::FileAction action = fortran::FileAction::ReadWrite) {
  fortran::OpenSpec sp;
  sp.file = name;
  sp.status = status_of(status, name);
  sp.form = form;
  sp.access = access;
  sp.action = action;
  if (sp.status != fortran::FileStatus::New) return fortran::uopen(unit, sp);
  if (const int refused = claim_output(unit, name)) return refused;
  const int rc = fortran::uopen(unit, sp);
  if (rc == fortran::kIoOk) {
    note_output(unit, name, fortran::uname(unit), fortran::ukept(unit));
    name = fortran::uname(unit);
  }
  return rc;
}

// True when an existing file of that name is one the input stream's file
// banks name (environment variables of the names expanded, quietly).
bool names_an_input(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return false;
  for (int b = first(kInput); b > 0; b = LQ(b)) {
    if (IQ(b + fb::kNameKind) == 0) continue;
    std::string in = trim_name(std::string(fortran::trim(name80(b))));
    if (const std::size_t d = in.find('$'); d != std::string::npos) {
      const std::size_t slash = in.find('/', d);
      const std::string var = in.substr(d + 1, slash == std::string::npos ? std::string::npos : slash - d - 1);
      const char* v = std::getenv(var.c_str());
      if (!v || !*v) continue;
      in = std::string(v) + (slash == std::string::npos ? "" : in.substr(slash));
    }
    if (!in.empty() && std::filesystem::equivalent(in, name, ec)) return true;
  }
  return false;
}

// Why a file does not open, in a few words.
std::string open_cause(int status, const std::string& name) {
  if (status == fortran::kIoInUse) return "unit in use";
  if (status == fortran::kIoBadUnit) return "no such unit";
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    const int e = errno;
    if (e == ENOTDIR) return "a path component is not a folder";
    if (e == EACCES) return "permission denied";
    return "no such file";
  }
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (::access(name.c_str(), R_OK) != 0) return "permission denied";
  if (::access(name.c_str(), W_OK) != 0) return "read-only";
  return status == fortran::kIoExists ? "exists already" : "refused by the system";
}

// An output that does not open ends a batch job's start-up (C); the
// run-conditions database is optional, an input that does not open leaves
// the interactive program without it, and the FILE command leaves the
// session going (E). The message says why.
void open_error(int status, int unit, const std::string& name, bool optional = false) {
  REPORT("QVOFLX", 11, optional || gFileCommandOpening ? Severity::error : Severity::crash,
         fortran::format("Error", I(6, status), " when opening unit", I(3, unit), " for file:", name) + " (" +
             open_cause(status, name) + ")");
}

bool is_event_output(int l) {
  for (const char* id : {"IODO", "IODC", "IODS", "IODD", "IOOV", "IODP", "IODG"})
    if (has_id(l, id)) return true;
  return false;
}

// The environment variable of a name "$VAR/rest".
std::string expand_variable(const std::string& name) {
  std::size_t d = name.find('$');
  if (d == std::string::npos) return name;
  std::size_t slash = name.find('/', d);
  std::string var = name.substr(d + 1, slash == std::string::npos ? std::string::npos : slash - d - 1);
  std::string rest = slash == std::string::npos ? "" : name.substr(slash);
  trace("QVOFLX: Varname: " + var);
  const char* v = std::getenv(std::string(fortran::trim(var)).c_str());
  if (!v || !*v) {
    REPORT("QVOFLX", 7, Severity::warning, var + " is not defined");
    return name;
  }
  trace("QVOFLX: Value: " + std::string(v) + " CF " + rest);
  std::string r = std::string(v) + rest;
  trace("QVOFLX: expanded: " + r);
  return r;
}

// A pool name "[pool.owner]path": false when the bank is to stay closed.
bool resolve_pool(int l, bool readonly, std::string& name) {
  std::size_t close = name.find(']');
  if (close == std::string::npos) return true;
  std::string inside = name.substr(1, close - 1);
  std::size_t dot = inside.find('.');
  std::string pool = fortran::lower(inside.substr(0, std::min<std::size_t>(dot == std::string::npos ? inside.size() : dot, 10)));
  std::string owner = dot == std::string::npos ? "" : fortran::lower(inside.substr(dot + 1, 10));
  std::string path = name.substr(close + 1);
  if (pool == "zodaveze") {
    std::string db;
    GETENVF("ZELM_P_DB", db);
    db = std::string(fortran::trim(db));
    REPORT("QVOFLX", 21, Severity::error, "Pool zelmcnst does not exist any more,");
    REPORT("QVOFLX", 22, Severity::error, "please use " + db + " instead");
    name = db + "/" + path;
    return true;
  }
  if (pool == "vuzuroze" || pool == "zazedivu") {
    REPORT("QVOFLX", 23, Severity::error, "Pool " + pool + " does not exist any more,");
    REPORT("QVOFLX", 24, Severity::crash, "please ask expert to correct the fatmen entry.");
    return true;
  }
  if (owner.empty()) {
    if (pool.empty()) {
      pool = "zazedivu";
      owner = "zelm";
    } else {
      owner = "\"  \"";
    }
  }
  path = path.substr(0, 60);
  if (has_flag(l, flag::kVariables)) path = "temp.dummy";
  std::vector<std::string> args;
  if (readonly) args = {"-k"};
  else args = {"-s", "0"};
  for (const std::string& a : {std::string("-p"), pool, std::string("-u"), owner, path}) args.push_back(a);
  platform::run_site_command(platform::SiteCommand::Retrieve, args, "temp.file");
  std::string local;
  bool ok = platform::first_line("temp.file", local);
  if (!ok) {
    REPORT("QVOFLX", 14, Severity::error,
           fortran::format("Pool ", fortran::fixed(pool, 10), " Owner ", fortran::fixed(owner, 10),
                           " does not contain ", fortran::fixed(path, 60)));
    platform::remove_file("temp.file");
    return false;
  }
  platform::remove_file("temp.file");
  name = trim_name(fortran::fixed(local, 80));
  if (!readonly) platform::remove_file(name);
  return true;
}

// Collect this bank's and the following "/arkive/" names for pre-staging.
void prestage(int l) {
  if (prestage_counter >= 2) {
    --prestage_counter;
    return;
  }
  std::vector<std::string> names;
  int k = 0;
  for (int b = l; b > 0 && k < 40; b = LQ(b), ++k) {
    std::string n = trim_name(name80(b));
    if (n.rfind("/arkive/", 0) == 0) names.push_back(n);
  }
  int ndone = 0, irc = 0;
  QVCAPS(names.data(), static_cast<int>(names.size()), ndone, irc);
  prestage_counter = ndone;
}

int open_bytes(const std::string& name, int nwrec, bool readonly, int& handle) {
  int istat = 0;
  handle = 0;
  if (!readonly) {
    CFOPEN(handle, 0, nwrec, "w+", 0, name + " ", istat);
    if (istat == 0 && handle <= 0) istat = 7777;
    return istat;
  }
  for (int n = 0;; ++n) {
    handle = 0;
    CFOPEN(handle, 0, nwrec, "r", 0, name + " ", istat);
    if (istat == 0 && handle <= 0) istat = 7777;
    if (istat == 0) return 0;
    if (istat != 1018 && istat != 1703 && istat != 1705 && istat != 22) return istat;
    if (n == 10) {
      REPORT("QVOFLX", 20, Severity::error, "Maximun number of retries reached.");
      return istat;
    }
    REPORT("QVOFLX", 19, Severity::info,
           fortran::format("Failed to open file after", I(3, n + 1), " tries with IOSTAT =", I(6, istat),
                           ". Will retry in ", I(3, 15 * (n + 1)), " seconds."));
    SLEEPF(15 * (n + 1));
  }
}

// Direct-access input file of a list: a 6-word head tells the format.
void open_dad_input(int l, int unit, const std::string& name, const std::string& status, bool quiet) {
  QVUNIT.I(qvunit::kListMessages) = quiet ? 0 : 1;
  QVUNIT.I(qvunit::kDadMode) = 1;
  int handle = 0, istat = 0;
  CFOPEN(handle, 0, 6, "r", 0, name + " ", istat);
  if (istat == 0 && handle <= 0) istat = 7777;
  if (istat != 0) {
    open_error(istat, unit, name);
    return;
  }
  int32_t head[6] = {};
  int nw = 6;
  CFGET(handle, 0, 6, nw, head, istat);
  if (istat != 0) {
    CFCLOS(handle, 0);
    open_error(istat, unit, name);
    return;
  }
  std::string text = fortran::hollerith_unpack(head, 24);
  std::string comment;
  if (text.rfind("1234", 0) == 0 || text.rfind("5678", 0) == 0) {
    dad_handles()[unit] = handle;
    comment = text;
  } else {
    CFCLOS(handle, 0);
    fortran::OpenSpec sp{.file = name, .status = status_of(status, name), .form = fortran::FileForm::Unformatted};
    int rc = fortran::uopen(unit, sp);
    if (rc != fortran::kIoOk) {
      open_error(rc, unit, name);
      return;
    }
    std::vector<uint8_t> rec;
    rc = fortran::uread_record(unit, rec);
    if (rc != fortran::kIoOk) {
      REPORT("QVOFLX", 17, Severity::error,
             fortran::format("Error", I(3, rc), " reading title of dadlist on unit", I(3, unit)));
      return;
    }
    comment.assign(rec.begin(), rec.begin() + std::min<std::size_t>(rec.size(), 40));
  }
  if (!quiet) REPORT("QVOFLX", 5, Severity::info, "DAD: header comment from list -->" + comment);
  QVUNIT.I(qvunit::kListEvents) = 0;
  QVUNIT.I(qvunit::kDadSkipped) = 0;
  IQUEST(1) = 0;
  IQ(l + fb::kOpen) = 1;
}

}  // namespace

namespace io {
const std::string& null_device() { return null_name(); }
void set_null_device(const std::string& name) { null_name() = name; }

int open_text_output(int unit) {
  const std::string name = "fort." + std::to_string(unit);
  if (fortran::uopened(unit)) return fortran::kIoInUse;
  if (unit_holding(name) != 0) return fortran::kIoInUse;
  // A device or a pipe of the name is written as it is; an earlier file is
  // kept by the unit layer.
  return fortran::uopen(unit, {.file = name, .status = is_special(name) ? fortran::FileStatus::Unknown
                                                                         : fortran::FileStatus::New});
}

int unit_holding(const std::string& name) {
  struct stat want;
  if (name.empty() || ::stat(name.c_str(), &want) != 0) return 0;
  for (int lun = 1; lun <= fortran::kMaxUnit; ++lun) {
    if (!fortran::uopened(lun)) continue;
    struct stat st;
    const std::string open_name = fortran::uname(lun);
    if (!open_name.empty() && ::stat(open_name.c_str(), &st) == 0 && st.st_dev == want.st_dev &&
        st.st_ino == want.st_ino)
      return lun;
  }
  return 0;
}

int claim_output(int unit, const std::string& name) {
  claims().erase(unit);
  if (name.empty() || name == null_device() || is_special(name)) return 0;
  // An output never takes the place of a file the input streams name, open
  // or still to come.
  if (names_an_input(name)) {
    REPORT("QVOFLX", 27, Severity::error, "Output file " + name + " is an input file of the job: not written");
    return fortran::kIoExists;
  }
  // A file in use (the cards, an input) stays.
  if (const int holder = unit_holding(name); holder != 0 && holder != unit) {
    REPORT("QVOFLX", 26, Severity::warning,
           "File " + name + " is open on unit " + std::to_string(holder) + ": not replaced");
    return fortran::kIoExists;
  }
  return 0;
}

void note_output(int unit, const std::string& asked, const std::string& made, const std::string& earlier) {
  claims()[unit] = Claim{asked, made, earlier};
  if (!made.empty() && made != asked) set_resolved_name(unit, made);
}

bool job_output(const std::string& name, std::string& earlier) {
  earlier.clear();
  const int unit = unit_holding(name);
  auto it = claims().find(unit);
  if (unit == 0 || it == claims().end()) return false;
  if (name_taken(it->second.earlier)) earlier = it->second.earlier;
  return true;
}

bool may_discard_output(int unit, const std::string& name) {
  auto it = claims().find(unit);
  if (it == claims().end() || it->second.name != name) return false;
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void release_output(int unit, const std::string& name, bool discarded) {
  auto it = claims().find(unit);
  if (it == claims().end()) return;
  const Claim c = it->second;
  claims().erase(it);
  // An output that received nothing gives its name back to the file that
  // was there (whose keeping was said at the opening).
  if (!discarded || c.name != name || c.earlier.empty()) return;
  if (!name_taken(c.asked) && fortran::restore_earlier(c.asked, c.earlier))
    print_line(" Nothing written to " + c.asked + ": removed, " + c.earlier + " is " + c.asked + " again");
  else
    print_line(" Nothing written to " + c.name + ": removed; the earlier file stays as " + c.earlier);
}

int dad_handle(int unit) {
  auto it = dad_handles().find(unit);
  return it == dad_handles().end() ? 0 : it->second;
}
void forget_dad_handle(int unit) { dad_handles().erase(unit); }
void reset_open_state() {
  claims().clear();
  metafile_counter = 0;
  prestage_counter = 0;
  dad_handles().clear();
}
XTAVO_JOB_RESET(reset_open_state, kIo)
}  // namespace io

void QVOFLX(int32_t& lfile) {
  int l = lfile;
  if (l <= 0) return;
  int unit = IQ(l + fb::kUnit);
  int recl = IQ(l + fb::kRecl);
  std::string opt(fortran::trim(option_text(l)));
  std::string status = text4(l, fb::kStatus);
  if (unit >= 1 && unit <= 99) ++QVUNIT.I(130 + unit);
  bool readonly = !(status.rfind("NEW", 0) == 0 || opt.find('U') != std::string::npos);
  bool bytes = opt.find('L') != std::string::npos;
  bool alpha = opt.find('A') != std::string::npos;
  bool quiet = has_flag(l, flag::kQuiet);

  // Memory-attached: the attachment hook says whether it worked.
  if (opt.find('M') != std::string::npos) {
    FZFILE(unit, recl, opt);
    int istat = -1;
    MATACH(unit, recl, opt, istat);
    if (istat == 0) IQ(lfile + fb::kOpen) = 1;
    return;
  }
  if (has_id(l, "IODI")) {
    if (!has_flag(l, flag::kListData)) {
      QVUNIT.I(qvunit::kDadMode) = 0;
      QVUNIT.I(qvunit::kNanoMode) = 0;
      if (!has_flag(l, flag::kKeepList)) QVUNIT.I(qvunit::kEventListMode) = 0;
    }
    QVUNIT.I(qvunit::kByteStream) = bytes ? 1 : 0;
    QVUNIT.I(qvunit::kNanoOptionH) = has_flag(l, flag::kNanoH) ? 1 : 0;
  }

  // The name.
  std::string name;
  if (IQ(l + fb::kNameKind) == 0) {
    name = fortran::format("FOR", I(3, 3, unit));
  } else {
    name = std::string(fortran::trim(name80(l)));
    trace("QVOFLX: Filename: " + name);
    if (name.find('$') != std::string::npos) name = expand_variable(name);
    std::size_t at = name.find("@@");
    if (at != std::string::npos) {
      std::string command = name.substr(at + 2);
      for (char& c : command)
        if (c == '@') c = ' ';
      CCSYST.replace(0, 132, fortran::fixed(command, 132));
      RQSYST(1);
      name = name.substr(0, at);
    }
    name = trim_name(name);
    if (!name.empty() && name[0] == '[' && !resolve_pool(l, readonly, name)) return;
    l = lfile;
    if (name.rfind("/arkive/", 0) == 0) prestage(l);
    l = lfile;
    if (has_flag(l, flag::kVariables)) {
      std::string tmp;
      RNWNAM(unit, name, tmp, 1);
      name = tmp;
    }
    print_line(fortran::format(" QVOFLX: Processing file ", name, " on unit", I(3, unit), " as ", status));
  }
  l = lfile;
  set_resolved_name(unit, name);

  auto rz_open = [&](const std::string& o, int lrec, bool optional) {
    int istat = 0;
    int lun = unit;
    std::string chdir = " ";
    RZOPEN(lun, chdir, name, o, lrec, istat);
    if (istat != 0) open_error(istat, unit, name, optional);
    else IQ(lfile + fb::kOpen) = 1;
  };
  if (has_id(l, "IOCA")) {
    bool sudb = fortran::trim(text4(l, fb::kCount)) == "SUDB";
    if (status.rfind("NEW", 0) == 0) {
      // A new database replaces nothing: the unit layer keeps an earlier
      // file of the name, and one the job has open stays as it is.
      if (const int holder = unit_holding(name); holder != 0 && holder != unit) {
        REPORT("QVOFLX", 26, Severity::warning,
               "File " + name + " is open on unit " + std::to_string(holder) + ": not replaced");
        return;
      }
      rz_open("PN", recl, sudb);
      // Made under another name (another job writes this one): the database
      // is opened again by that name.
      if (IQ(lfile + fb::kOpen) == 1 && fortran::uname(unit) != name && fortran::uname(unit).size() <= 80) {
        name = fortran::uname(unit);
        set_name80(lfile, name);
        set_resolved_name(unit, name);
      }
    } else {
      rz_open(opt + "P", recl, sudb);
    }
    return;
  }
  if (has_id(l, "IOBK")) {
    rz_open("P", 256, false);
    return;
  }
  bool idi = has_id(l, "IODI");
  if (idi && has_flag(l, flag::kDadInput)) {
    open_dad_input(l, unit, name, status, quiet);
    return;
  }
  if (has_id(l, "IOAO")) {
    int rc = open_unit(unit, name, "NEW", fortran::FileForm::Unformatted);
    if (rc != fortran::kIoOk) {
      open_error(rc, unit, name);
      return;
    }
    std::string head = fortran::hollerith_unpack(&IQ(l + fb::kText), 40);
    if (!quiet) REPORT("QVOFLX", 6, Severity::info, "Opening output DAD list " + name + " header is:" + head);
    fortran::uwrite_record(unit, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(head.data()), 40));
    IQ(lfile + fb::kOpen) = 1;
    return;
  }
  if (idi && has_flag(l, flag::kNano)) {
    QVUNIT.I(qvunit::kListMessages) = quiet ? 0 : 1;
    QVUNIT.I(qvunit::kNanoMode) = 1;
    QVUNIT.I(qvunit::kByteStream) = 1;
    QVUNIT.I(qvunit::kListEvents) = 0;
    QVUNIT.I(qvunit::kNanoRecord) = 0;
    int rc = fortran::uopen(unit, {.file = name, .status = status_of(status, name), .form = fortran::FileForm::Unformatted,
                                   .access = fortran::FileAccess::Direct, .recl = 4 * recl});
    if (rc != fortran::kIoOk) {
      open_error(rc, unit, name);
      return;
    }
    if (!quiet) REPORT("QVOFLX", 7, Severity::info, "Nanodst has been successfully opened");
    IQ(lfile + fb::kOpen) = 1;
    return;
  }
  if (has_id(l, "IODT")) {
    int rc = fortran::uopen(unit, {.file = name, .status = fortran::FileStatus::Old});
    if (rc != fortran::kIoOk) {
      open_error(rc, unit, name);
      return;
    }
    services.DCRDIC(unit);
    return;
  }
  if (idi && has_flag(l, flag::kEventList)) {
    QVUNIT.I(qvunit::kEventListMode) = 1;
    QVUNIT.I(qvunit::kByteStream) = 1;
    QVUNIT.I(qvunit::kListEvents) = 0;
    QVUNIT.I(qvunit::kListMessages) = quiet ? 0 : 1;
    if (!has_flag(l, flag::kListInCards)) {
      int rc = fortran::uopen(unit, {.file = name, .status = status_of(status, name)});
      if (rc != fortran::kIoOk) {
        open_error(rc, unit, name);
        return;
      }
      if (!quiet) REPORT("QVOFLX", 8, Severity::info, "Event list has been successfully opened");
    } else if (!quiet) {
      REPORT("QVOFLX", 9, Severity::info, "Event list to be found in the input FFREAD stream");
    }
    IQ(lfile + fb::kOpen) = 1;
    return;
  }
  if (idi && has_flag(l, flag::kListData)) {
    QVUNIT.I(qvunit::kDadMode) = 1;
    QVUNIT.I(qvunit::kListMessages) = quiet ? 0 : 1;
  }

  // Exchange-format files and metafiles.
  int handle = 0;
  bool meta = has_id(l, "IOME");
  int access = IQ(l + fb::kAccess);
  if (access == 0) {
    if (meta) {
      ++metafile_counter;
      if (!has_flag(l, flag::kVariables)) name = fortran::format("META_", I(3, 3, metafile_counter));
      set_resolved_name(unit, name);
      int rc = open_unit(unit, name, status);
      if (rc != fortran::kIoOk) {
        open_error(rc, unit, name);
        return;
      }
      IQ(lfile + fb::kOpen) = 1;
      return;
    }
    int rc = 0;
    if (alpha) {
      rc = open_unit(unit, name, status);
    } else if (bytes) {
      const bool claimed = !readonly && is_new(status);
      rc = claimed ? claim_output(unit, name) : 0;
      if (rc == 0) rc = open_bytes(name, recl, readonly, handle);
      if (rc == 0 && !readonly) {
        const std::string made = zebra::cf::file_name(handle);
        if (claimed) note_output(unit, name, made, zebra::cf::kept(handle));
        else if (made != name) set_resolved_name(unit, made);
        name = made;
      }
    } else {
      rc = open_unit(unit, name, status, fortran::FileForm::Unformatted, fortran::FileAccess::Stream,
                     readonly ? fortran::FileAction::Read : fortran::FileAction::ReadWrite);
    }
    if (rc != 0) {
      open_error(rc, unit, name, idi);
      return;
    }
  } else if (access == 1) {
    if (bytes) {
      REPORT("QVOFLX", 16, Severity::fatal, "CIO Not yet handled for tape reading/staging");
      return;
    }
  } else if (access == 2) {
    int istat = 0;
    RSTAGE(name, unit, readonly, bytes, handle, istat);
    if (istat != 0) {
      open_error(istat, unit, name);
      return;
    }
  }
  if (meta) return;
  IQUEST(1) = bytes ? handle : 0;
  FZFILE(unit, recl, opt);
  if (IQUEST(1) == 0) {
    IQ(lfile + fb::kOpen) = 1;
  } else {
    int st = IQUEST(1);
    if (bytes && handle > 0) CFCLOS(handle, 0);
    else fortran::uclose(unit);
    open_error(st, unit, name);
    return;
  }
  if (is_event_output(lfile) && RCNTRL.R(rc::kFzLimit) > 0) FZLIMI(unit, RCNTRL.R(rc::kFzLimit));
}
