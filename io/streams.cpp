// The streams: the stream header bank and its chains of file banks, the
// stream opener QVOPEN, unit labels, text to integer, the command runner
// and the next file on a unit.
#include <sys/stat.h>

#include <cctype>
#include <map>
#include <sstream>

#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "hbook/hbook.hpp"
#include "fortran/hollerith.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "platform/platform.hpp"
#include "fortran/units.hpp"
#include "zebra/fz.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using fortran::I;

namespace io {

namespace {
struct StreamDef {
  int link;
  const char* keyword;
  const char* id;
};
constexpr StreamDef kStreams[] = {
    {kInit, "INIT", "IOII"},   {kCnst, "CNST", "IOCI"},     {kInput, "INPUT", "IODI"},
    {kOutput, "OUTPUT", "IODO"}, {kCopy, "COPY", "IODC"},   {kOver, "OVER", "IOOV"},
    {kDst, "DST", "IODS"},     {kDdst, "DDST", "IODD"},     {kCal, "CAL", "IOCA"},
    {kMeta, "META", "IOME"},   {kBank, "BANK", "IOBK"},     {kHisto, "HISTO", "IOHB"},
    {kProd, "PROD", "IODP"},   {kScan, "SCAN", "IODG"},     {kDadout, "DADOUT", "IOAO"},
    {kDict, "DICT", "IODT"},
};

std::map<int, std::string>& resolved() {
  static std::map<int, std::string> m;
  return m;
}
}  // namespace

const char* keyword(int link) {
  for (const StreamDef& s : kStreams)
    if (s.link == link) return s.keyword;
  return "";
}

const char* bank_id(int link) {
  for (const StreamDef& s : kStreams)
    if (s.link == link) return s.id;
  return "";
}

int stream_of(int lfile) {
  int32_t id = IQ(lfile - 4);
  for (const StreamDef& s : kStreams)
    if (fortran::hollerith(s.id) == id) return s.link;
  return 0;
}

bool has_id(int l, const char* id) { return l > 0 && IQ(l - 4) == fortran::hollerith(id); }
bool has_flag(int lfile, int bit) { return (static_cast<uint32_t>(IQ(lfile + fb::kFlags)) >> bit) & 1u; }
void set_flag(int lfile, int bit) {
  IQ(lfile + fb::kFlags) = static_cast<int32_t>(static_cast<uint32_t>(IQ(lfile + fb::kFlags)) | (1u << bit));
}

std::string text4(int lfile, int word) { return fortran::hollerith_text(IQ(lfile + word)); }
std::string name80(int lfile) { return fortran::hollerith_unpack(&IQ(lfile + fb::kName), 80); }
void set_text4(int lfile, int word, const std::string& s) { IQ(lfile + word) = fortran::hollerith(s); }
void set_name80(int lfile, const std::string& s) {
  std::string n = fortran::fixed(s, 80);
  for (int k = 0; k < 20; ++k) IQ(lfile + fb::kName + k) = fortran::hollerith(std::string_view(n).substr(4 * k, 4));
}

std::string resolved_name(int unit) {
  auto it = resolved().find(unit);
  return it == resolved().end() ? std::string() : it->second;
}
void set_resolved_name(int unit, const std::string& name) { resolved()[unit] = name; }
void forget_resolved_name(int unit) { resolved().erase(unit); }

std::string option_text(int lfile) {
  std::string o = text4(lfile, fb::kOptions);
  if (IQ(lfile + fb::kOptions) == 0) o = "    ";
  return o;
}

bool has_option(int lfile, char c) { return option_text(lfile).find(c) != std::string::npos; }

int label_index(int unit) { return unit + 8; }

}  // namespace io

using namespace io;

namespace {

// The INPUT stream: the first bank, or the next one when it is used up.
void open_input(int& irc) {
  for (;;) {
    int l = first(kInput);
    if (l == 0) {
      REPORT("QVOPEN", 1, Severity::info, "No more input files");
      RCNTRL.I(rc::kEndStatus) = 0;
      return;
    }
    if (IQ(l + fb::kOpen) <= 0) {
      if (has_flag(l, flag::kListData)) {
        REPORT("QVOPEN", 2, Severity::info, "No more input files");
        RCNTRL.I(rc::kEndStatus) = 0;
        return;
      }
      ++QVUNIT.I(qvunit::kInputFiles);
      QVOFLX(chain(kInput));
      l = first(kInput);
      if (l > 0 && IQ(l + fb::kOpen) > 0) irc = 0;
      return;
    }
    --IQ(l + fb::kCount);
    while (IQ(l + fb::kCount) < 1) {
      RCLSIO(chain(kInput), 1);
      l = first(kInput);
      if (l == 0 || IQ(l + fb::kOpen) <= 0) break;
      --IQ(l + fb::kCount);
    }
    if (l == 0 || IQ(l + fb::kOpen) <= 0) continue;
    QVNFLX(chain(kInput));
    l = first(kInput);
    if (IQ(l + fb::kOpen) == 1) irc = 0;
    return;
  }
}

void open_calibration(int& irc) {
  int32_t lnk = first(kCal);
  while (lnk > 0) {
    irc = 1;
    QVOFLX(lnk);
    std::string top(fortran::trim(text4(lnk, fb::kCount)));
    bool sudb = top == "SUDB";
    if (IQ(lnk + fb::kOpen) > 0) {
      int unit = IQ(lnk + fb::kUnit);
      std::string opt = option_text(lnk);
      if (text4(lnk, fb::kStatus).rfind("NEW", 0) == 0) {
        services.QOMAK(unit, top, 5000, " ");
        RZEND(top);
        fortran::uclose(unit);
        set_text4(lnk, fb::kStatus, "OLD ");
        QVOFLX(lnk);
      }
      services.QOINI(unit, top, "TAVO", "DUMMY", opt);
      if (QOFLAG.I(qoflag::kError) != 0) {
        if (!sudb) return;
        REPORT("QVOPEN", 14, Severity::error, "Problem from QOINI with SU data base");
        QOFLAG.I(qoflag::kError) = 0;
      }
      if (sudb) {
        int idate = 0, itime = 0;
        services.QOMOD(top, idate, itime);
        RCNTRL.I(rc::kSudbDate) = idate;
        RCNTRL.I(rc::kSudbTime) = itime * 100;
        REPORT("QVOPEN", 15, Severity::info,
               fortran::format("SUDB database last updated", I(9, RCNTRL.I(rc::kSudbDate)), I(7, RCNTRL.I(rc::kSudbTime))));
      }
    } else {
      if (!sudb) return;
      REPORT("QVOPEN", 13, Severity::error, "Cannot OPEN SU data base");
    }
    irc = 0;
    lnk = LQ(lnk);
  }
}

// "[pool.owner]path": the parts, cut to 10 characters and in lower case.
bool split_pool(const std::string& name, std::string& pool, std::string& owner, std::string& path) {
  if (name.empty() || name[0] != '[') return false;
  std::size_t close = name.find(']');
  if (close == std::string::npos) return false;
  std::string inside = name.substr(1, close - 1);
  std::size_t dot = inside.find('.');
  pool = fortran::lower(inside.substr(0, std::min<std::size_t>(dot == std::string::npos ? inside.size() : dot, 10)));
  owner = dot == std::string::npos ? "" : fortran::lower(inside.substr(dot + 1, 10));
  path = name.substr(close + 1);
  return true;
}

void open_histo(int& irc) {
  int l = first(kHisto);
  if (l == 0) {
    REPORT("QVOPEN", 3, Severity::warning, "Problem with HBOOK RZ file");
    return;
  }
  int unit = IQ(l + fb::kUnit);
  int lrec = IQ(l + fb::kRecl);
  std::string opt = std::string(fortran::trim(option_text(l)));
  IQUEST(10) = IQ(l + fb::kCount);
  std::string name;
  if (IQ(l + fb::kNameKind) == 0) {
    name = "TAVO.HISTO";
  } else {
    for (char c : name80(l))
      if (c != ' ') name += c;
    std::string pool, owner, path;
    if (split_pool(name, pool, owner, path)) {
      if (pool.empty()) pool = "ntup";
      if (owner.empty()) owner = "\" \"";
      platform::run_site_command(platform::SiteCommand::Retrieve, {"-k", "-p", pool, "-u", owner, path},
                                 "temp.file");
      std::string local;
      bool ok = platform::first_line("temp.file", local);
      platform::remove_file("temp.file");
      if (!ok) return;
      name = fortran::fixed(local, 80);
      name = std::string(fortran::trim(name));
    }
  }
  if (opt.find('N') != std::string::npos) {
    // A new histogram file never removes what has that name: a file (or a
    // link) is kept aside by the unit layer as every output keeps its
    // earlier file, and a device, a pipe, a folder or a file the job has
    // open is not opened at all.
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        REPORT("QVOPEN", 12, Severity::warning, "Histogram file " + name + " is not a plain file: not opened");
        irc = 1;
        return;
      }
      if (const int holder = unit_holding(name); holder != 0) {
        REPORT("QVOPEN", 12, Severity::warning,
               "Histogram file " + name + " is open on unit " + std::to_string(holder) + ": not opened");
        irc = 1;
        return;
      }
    }
  }
  int istat = 0;
  HROPEN(unit, "HISTO", name, opt, lrec, istat);
  irc = istat;
  REPORT("QVOPEN", 11, Severity::info, "Opening the histogram file: " + name);
}

// Opens the first bank of an output sequence; returns the number of further
// files of the sequence.
int open_sequence(int32_t& lcur, int link, const std::string& key, int& irc) {
  irc = 1;
  // Open through a link word that holds this bank, so that the address
  // stays right if the opening moves banks.
  QVOFLX(lcur);
  int l = lcur;
  if (IQ(l + fb::kOpen) > 0) irc = 0;
  IQ(l + fb::kWrite) = 1;
  REPORT("QVOPEN", 7, Severity::info, fortran::format("Stream ", key, " open on logical unit ", I(3, IQ(l + fb::kUnit))));
  int count = IQ(l + fb::kCount);
  if (link == kDadout) {
    IQ(l + fb::kCount) = 1;
  } else if (count < 2) {
    REPORT("QVOPEN", 8, Severity::info, "Only 1 file requested for this stream");
    IQ(l + fb::kCount) = 1;
  } else {
    REPORT("QVOPEN", 9, Severity::info, fortran::format(I(4, count), " files are requested for this stream"));
  }
  return count > 0 ? count - 1 : 0;
}

void open_output(int link, const std::string& key, int& irc) {
  int count = 0;
  for (int l = first(link); l > 0; l = LQ(l)) {
    if (count < 1) {
      int32_t lcur = l;
      count = open_sequence(lcur, link, key, irc);
      l = lcur;
    } else {
      if (IQ(l + fb::kCount) > 1)
        REPORT("QVOPEN", 6, Severity::warning, "I guess you messed up the output stream " + key + " !!!");
      --count;
      IQ(l + fb::kCount) = 0;
    }
  }
  if (count > 0) REPORT("QVOPEN", 10, Severity::warning, "I guess you messed up the output stream " + key + " !!!");
}

}  // namespace

void QVOPEN(const std::string& stream, int& irc) {
  irc = 1;
  std::string key(fortran::trim(stream));
  if (iohd() <= 0) return;
  if (key == "INIT" || key == "CNST" || key == "BANK" || key == "META") {
    int link = key == "INIT" ? kInit : key == "CNST" ? kCnst : key == "BANK" ? kBank : kMeta;
    if (first(link) == 0) return;
    QVOFLX(chain(link));
    if (IQ(first(link) + fb::kOpen) > 0) irc = 0;
  } else if (key == "DICT") {
    for (int32_t l = first(kDict); l > 0; l = LQ(l)) {
      int32_t lcur = l;
      QVOFLX(lcur);
      l = lcur;
    }
  } else if (key == "INPUT") {
    open_input(irc);
  } else if (key == "CAL") {
    open_calibration(irc);
  } else if (key == "HISTO") {
    open_histo(irc);
  } else if (int link = output_link(key)) {
    open_output(link, key, irc);
  }
}

int io::output_link(const std::string& stream) {
  static const std::pair<const char*, int> outs[] = {{"OUTPUT", kOutput}, {"COPY", kCopy}, {"OVER", kOver},
                                                     {"DST", kDst},       {"DDST", kDdst}, {"PROD", kProd},
                                                     {"SCAN", kScan},     {"DADOUT", kDadout}};
  std::string key(fortran::trim(stream));
  for (const auto& [k, link] : outs)
    if (key == k) return link;
  return 0;
}

void io::open_added_output(int link, int32_t& lfile, int& irc) {
  irc = 1;
  if (iohd() <= 0 || lfile <= 0) return;
  // The file before it on the stream is closed whole: the stream goes on in
  // the new file.
  for (int l = first(link); l > 0; l = LQ(l)) {
    if (l == lfile || IQ(l + fb::kOpen) <= 0) continue;
    int32_t lcur = l;
    RCLSIO(lcur, 0);
    l = lcur;
  }
  open_sequence(lfile, link, keyword(link), irc);
}

void QVGTUN(int iunit, const std::string& label) {
  if (iunit == 0) {
    REPORT("QVGTUN", 2, Severity::error, "The 'AUTOUNIT' facility was not enabled");
    return;
  }
  if (iunit < 1 || iunit > 99) {
    REPORT("QVGTUN", 3, Severity::error, "Invalid logical unit");
    return;
  }
  std::string lab = fortran::fixed(label, 8);
  std::string& old = COUNIT[label_index(iunit)];
  if (old.size() != 8) old = fortran::fixed(old, 8);
  if (!fortran::strip(old).empty() && old != lab) REPORT("QVGTUN", 5, Severity::warning, "This unit might already be used by " + old);
  old = lab;
}

int QVCTOI(const std::string& text) {
  int n = fortran::len_trim(text);
  std::string t = text.substr(0, n);
  // Read with (In): blanks count as zeros, one optional sign, digits.
  long long v = 0;
  bool neg = false, digit = false, sign_ok = true, bad = n == 0 || n > 99;
  for (char c : t) {
    if (bad) break;
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && sign_ok && !digit) {
      neg = c == '-';
      sign_ok = false;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
      sign_ok = false;
      v = v * 10 + (c - '0');
      if (v > 2147483647LL) bad = true;
    } else {
      bad = true;
    }
  }
  if (bad) {
    REPORT("QVCTOI", 1, Severity::error, "Can not convert string " + t + " to integer");
    return 0;
  }
  return static_cast<int>(neg ? -v : v);
}

void RQSYST(int iprint) {
  // Compact the command, then run it as a program with its words as
  // arguments: no shell sees it, so no word can start another command.
  std::string cmdline = CCSYST.substr(0, 132);
  std::vector<std::string> words;
  std::istringstream in(cmdline);
  for (std::string w; in >> w;) words.push_back(w);
  std::string compact;
  for (const std::string& w : words) compact += (compact.empty() ? "" : " ") + w;
  if (!words.empty()) platform::spawn(words);
  if (iprint != 0) REPORT("RQSYST", 2, Severity::info, "Executing: " + compact);
}

void QVNFLX(int32_t& /*lfile*/) { REPORT("QVNFLX", 1, Severity::warning, "No tape yet on Apollo !"); }

void io::reset_state() {
  resolved().clear();
  reset_open_state();
  reset_read_state();
  reset_write_state();
}
XTAVO_JOB_RESET(io::reset_state, kIo)

void io::drop_top(int word) {
  int32_t& l = RCLINK.I(word);
  if (l > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
  l = 0;
}

void io::fresh_start(const Fresh& how) {
  for (int u = 10; u <= 99; ++u) fortran::uclose(u);
  zebra::fz::reset();
  drop_top(lk::kREV);
  drop_top(lk::kHEAD);
  drop_top(lk::kRCO);
  for (int k = 1; k <= 126; ++k) RCLINK.I(k) = 0;
  if (how.event) MZWIPE(ixevent());
  if (how.constants) MZWIPE(ixcons());
  if (how.cards) {
    FFINIT(15000);
    FFSET("SIZE", 12);
    FFUSET(RFUSER);
  }
  QVINIT();
  RBKTMP();
  reset_state();
  RCNTRL.I(rc::kEventStatus) = 0;
  RECNTL.I(rec::kLimitS) = 0;
  for (int k = 2; k <= 6; ++k) RECNTL.I(k) = 999999;
}
