// The DST block printer: the blocks the DST package hands over, printed as a
// table, printed with their word documentation or copied for the display.
#include "bridges/block_printer.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bridges/app_trace.hpp"
#include "dst/dst.hpp"
#include "fortran/fstring.hpp"

std::string qgdoc_key(const std::string& type, const std::string& word) {
  std::string t = type;
  if (t.size() < 4) t.resize(4, '_');
  std::string w = word;
  if (w.size() < 4) w.resize(4, '_');
  std::string k = t + w;
  for (char& c : k)
    if (c == ' ') c = '_';
  return k;
}

void QGPBKX(const int32_t* iwords, int ni, const std::string& ifmt, const std::string& iname, const float* rwords,
            int nr, const std::string& rfmt, const std::string& rname) {
  QGPBKX_C(iwords, ni, ifmt, iname, rwords, nr, rfmt, rname);
}

namespace {
std::string word4(const std::string& s, int k) {
  std::string w = std::size_t(4 * k) < s.size() ? s.substr(4 * k, 4) : "";
  w.resize(4, ' ');
  return w;
}
// Print format of a dictionary word as a C conversion: I8 -> "8d", F8.3 -> "8.3f".
std::string cformat(const std::string& f4) {
  std::string f(fortran::strip(f4));
  if (f.empty()) return "d";
  char c = f[0];
  std::string rest = f.substr(1);
  for (char ch : rest)
    if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.') return "d";
  switch (c) {
    case 'I': return rest + "d";
    case 'Z': return rest + "x";
    case 'F': return rest + "f";
    case 'E': return rest + "g";
    default: return rest + "d";
  }
}
}  // namespace

namespace {
// A block printed by the DST package is headed with its own name and number.
void on_dst_block(const std::string& type, int n) {
  gBlockName = type;
  gBlockNumber = n;
}
const bool kDstBlockHook = (qg::set_block_print_hook(&on_dst_block), true);
}  // namespace

void QGPBKX_C(const int32_t* iwords, int ni, const std::string& ifmt, const std::string& iname, const float* rwords,
              int nr, const std::string& rfmt, const std::string& rname) {
  if (gBlockNumber != 0)
    gBlockSeq = gBlockNumber;
  else
    ++gBlockSeq;
  if (gQGpbSwitch == 1) {
    if (ni > kMaxQGWords) {
      say("Too many Int_t words %d\n", ni);
      return;
    }
    for (int k = 0; k < ni; ++k) gIntQG[k] = iwords[k], gIntName[k] = word4(iname, k);
    gNumberIntQG = ni;
    if (nr > kMaxQGWords) {
      say("Too many real words %d\n", nr);
      return;
    }
    for (int k = 0; k < nr; ++k) gRealQG[k] = rwords[k], gRealName[k] = word4(rname, k);
    gNumberRealQG = nr;
    return;
  }
  bool doc = gQGpbSwitch == 2;
  if (doc && qgbanks.empty()) {
    say("No bank doc stored");
    return;
  }
  auto description = [&](const std::string& name) {
    auto it = qgbanks.find(qgdoc_key(gBlockName, name));
    return it == qgbanks.end() ? std::string() : it->second;
  };
  say("%s", "");
  say("Integer data for: %s track/hit: %d", gBlockName.c_str(), gBlockSeq);
  say("%s", "");
  std::string line;
  char buf[512];
  for (int k = 0; k < ni; ++k) {
    std::string fmt = "%s %" + cformat(word4(ifmt, k)) + " ";
    std::snprintf(buf, sizeof buf, fmt.c_str(), word4(iname, k).c_str(), iwords[k]);
    line += buf;
    if (doc) line += " " + description(word4(iname, k));
    if (doc || (k + 1) % 5 == 0) say("%s", line.c_str()), line.clear();
  }
  say("%s", line.c_str());
  line.clear();
  say("Real data for: %s track/hit: %d", gBlockName.c_str(), gBlockSeq);
  say("%s", "");
  for (int k = 0; k < nr; ++k) {
    std::string fmt = "%s %" + cformat(word4(rfmt, k)) + " ";
    std::snprintf(buf, sizeof buf, fmt.c_str(), word4(rname, k).c_str(), double(rwords[k]));
    line += buf;
    if (doc) line += " " + description(word4(rname, k));
    if (doc || (k + 1) % 5 == 0) say("%s", line.c_str()), line.clear();
  }
  say("%s", line.c_str());
}

int bankdoc2map() {
  // The installation's folder: $XTAVO, else the folder above the program's
  // own (its bin/).
  const char* x = std::getenv("XTAVO");
  std::filesystem::path top = x ? x : "";
  if (top.empty()) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) top = exe.parent_path().parent_path();
  }
  return bankdoc2map((top / "data" / "qg_bank_desc.txt").string());
}

int bankdoc2map(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    gfx::err(std::string("Error: ") + std::strerror(errno) + " - " + path);
    return -1;
  }
  std::string block;
  bool data = false;
  int count = 0;
  std::string raw;
  while (std::getline(in, raw)) {
    if (in.eof()) break;  // a last line without its line end is not used
    std::string l(fortran::strip(raw));
    if (!l.empty() && l.back() == '\r') l = std::string(fortran::strip(l.substr(0, l.size() - 1)));
    if (l.empty()) continue;
    if (l.rfind("*B..", 0) == 0) {
      block = l.size() > 4 ? l.substr(4, 4) : "";
      block.resize(4, ' ');
      for (char& c : block)
        if (c == ' ') c = '_';
      say("Block: %s *****************************", block.c_str());
    }
    if (l.rfind("*B/DATA", 0) == 0) data = false;
    else if (l.rfind("*B.DATA", 0) == 0) data = true;
    else if (data && l.size() > 3) {
      std::string f = l.substr(3);
      std::size_t d = 0;
      while (d < f.size() && std::isdigit(static_cast<unsigned char>(f[d]))) ++d;
      if (d == 0 || d >= f.size() || f[d] != ' ') continue;
      std::size_t p = f.find_first_not_of(' ', d);
      if (p == std::string::npos) continue;
      std::size_t e = f.find(' ', p);
      std::string field = f.substr(p, e == std::string::npos ? std::string::npos : e - p);
      if (field.size() <= 2 || e == std::string::npos) continue;
      std::size_t q = f.find_first_not_of(' ', e);
      if (q == std::string::npos) continue;
      std::string word = field.substr(2);
      if (word.size() < 4) word.resize(4, '_');
      qgbanks[block + word] = f.substr(q);
      ++count;
    }
  }
  return count;
}

void print_dst_block(const std::string& type, int nr, bool documented) {
  gBlockName = type;
  gBlockNumber = nr;
  gBlockSeq = nr;
  gQGpbSwitch = documented ? 2 : 0;
  QGPBLK(type, nr);
  gQGpbSwitch = 0;
}

void copy_dst_block(const std::string& type, int nr) {
  int n = nr;
  if (n == 0) QGNBLK(type, n);
  int ni = 0, nrw = 0;
  QGFBLK(type, n, kMaxQGWords, gIntQG.data(), ni, kMaxQGWords, gRealQG.data(), nrw);
  gNumberIntQG = ni;
  gNumberRealQG = nrw;
}
