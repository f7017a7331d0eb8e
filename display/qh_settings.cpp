// The display settings saved as a macro of SET command lines, and the replay
// that runs such a macro line by line through the options' own routines.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_options.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"

namespace {

constexpr int kUnit = 76;

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  char b[256];
  va_list a;
  va_start(a, f);
  std::vsnprintf(b, sizeof b, f, a);
  va_end(a);
  return b;
}

// A free-format value: integers as they are, reals in the fewest digits that
// read back to the same single-precision number.
std::string value(int v) { return " " + std::to_string(v); }
std::string value(float v) {
  for (int digits = 6; digits <= 9; ++digits) {
    std::string s = fmt(" %.*g", digits, double(v));
    if (std::strtof(s.c_str(), nullptr) == v) return s;
  }
  return fmt(" %.9g", double(v));
}

}  // namespace

void QHSAVE() {
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  std::string file(80, ' ');
  int len = 0;
  KUGETS(file, len);
  file.erase(file.find_last_not_of(' ') + 1);
  fortran::OpenSpec spec;
  spec.file = file;
  spec.status = fortran::FileStatus::Replace;
  if (file.empty() || fortran::uopen(kUnit, spec) != fortran::kIoOk) {
    print_line(" Cannot write the settings file " + file);
    return;
  }
  bool failed = false;
  auto put = [&](const std::string& l) { failed = fortran::uwrite_line(kUnit, l) != fortran::kIoOk || failed; };
  const int32_t* o = qhflags::odat();
  const auto& f = qhflags::flag();
  put(" set/autogo off");
  static const char* const kKinds[3] = {" set/geom ", " set/hits ", " set/recon "};
  for (int i = 1; i <= qhflags::kDetectors; ++i)
    for (int k = 0; k < 3; ++k) {
      const int w = 27 * k + i;
      if (f[w] != f[243 + w] && f[w] >= 0) put(fmt("%s%-4.4s%5d", kKinds[k], qhflags::codes()[i - 1].c_str(), f[w]));
    }
  const int wkid = QHDATA.I(qhd::kWkId);
  for (int ci = 0; ci <= 15; ++ci) {
    int err = 0;
    float r = 0, g = 0, b = 0;
    QHQCR(wkid, ci, 0, err, r, g, b);
    // Compared with the set-up table: the colour option changes /QHCOLO/
    // together with the workstation, so a comparison with /QHCOLO/ would
    // never see a changed colour.
    const auto& c0 = qhopts::setup_colours();
    if (r != c0[ci] || g != c0[16 + ci] || b != c0[32 + ci])
      put(fmt(" set/colo %3d%10.3f%10.3f%10.3f", ci, double(r), double(g), double(b)));
  }
  auto when = [&](bool c, const std::string& l) {
    if (c) put(l);
  };
  when(o[qho::kHead] == 0, " set/head off");
  when(o[qho::kBigHead] != 0, " set/head big");
  when(o[qho::kStats] == 0, " set/status off");
  when(o[qho::kAxes] == 0, " set/axes off");
  when(o[qho::kShowScale] == 0, " set/scale off");
  when(o[qho::kLogo] == 0, " set/logo off");
  when(o[qho::kFileName] == 0, " set/file off");
  when(o[qho::kFillBox] != 0,
       " set/fillbox" + value(o[qho::kFillBox]) + value(o[qho::kFillBox + 1]) + value(o[qho::kFillBox + 2]));
  const float th1 = QHCUTS.R(qhc::kThCut1), th2 = QHCUTS.R(qhc::kThCut2);
  when(th1 > 0 || th2 < fortran::pi<float>, " set/thetacut" + value(th1 * 180 / fortran::pi<float>) + value(th2 * 180 / fortran::pi<float>));
  when(QHCUTS.R(qhc::kPCut) > 0, " set/momentum" + value(QHCUTS.R(qhc::kPCut)));
  when(QHCUTS.R(qhc::kD0Cut) > 0, " set/d0cut   " + value(QHCUTS.R(qhc::kD0Cut)));
  when(QHCUTS.R(qhc::kZ0Cut) > 0, " set/z0cut   " + value(QHCUTS.R(qhc::kZ0Cut)));
  when(QHCUTS.I(qhc::kNhcj) > 0, " set/nhcjcut " + value(QHCUTS.I(qhc::kNhcj)));
  when(QHCUTS.I(qhc::kWwCut) != 0, " set/wwcuts on");
  const float dscale = reinterpret_cast<const float&>(o[qho::kScale]);
  when(dscale != 1.0f, " set/dscale  " + value(dscale));
  when(QHDATA.I(qhd::kPersp) == 1, " set/perspective on");
  static const char* const kOverlays[5] = {" set/electron on", " set/muon     on", " set/gamma    on",
                                           " set/kshort   on", " set/lambda   on"};
  for (int w = 1; w <= 5; ++w) when(QHLIDL.I(w) != 0, kOverlays[w - 1]);
  const struct {
    const char* code;
    int window, follow;
  } kPlots[] = {{"lego", qhd::kWinLego, qho::kAuLego},
                {"dedx", qhd::kWinDedx, qho::kAuDedx},
                {"siro", qhd::kWinSir, qho::kAuSir},
                {"sw  ", qhd::kWinSw, qho::kAuSw},
                {"tof ", qhd::kWinTof, qho::kAuTof}};
  for (const auto& p : kPlots)
    when(QHDATA.I(p.window) != 1, std::string(" set/higz_w ") + p.code + value(QHDATA.I(p.window)));
  for (const auto& p : kPlots) when(o[p.follow] != 0, std::string(" set/higz_a ") + p.code + " on");
  when(o[qho::kPrimV] == 1, " set/primary su");
  when(o[qho::kPrimV] == 2, " set/primary cx");
  if (o[qho::kMode] == 200) {
    std::string l = " twodim ";
    for (int i = 0; i < 3; ++i) {
      std::string v = qhopts::odac()[i];
      v.resize(4, ' ');
      l += v + (i < 2 ? " " : "");
    }
    put(l);
  }
  const auto& od = qhflags::od();
  const struct {
    const char* line;
    int word, setup;
  } kDst[] = {{" set/dst colo", qhod::kColo, 0}, {" set/dst tcxy", qhod::kTcxy, 0}, {" set/dst tcsz", qhod::kTcsz, 0},
              {" set/dst ctrk", qhod::kCtrk, 1}, {" set/dst ecal", qhod::kEcal, 1}, {" set/dst hcal", qhod::kHcal, 1},
              {" set/dst muon", qhod::kMuon, 1}, {" set/dst pres", qhod::kPres, 0}, {" set/dst tof ", qhod::kTof, 1},
              {" set/dst dte ", qhod::kDte, 1},  {" set/dst fdet", qhod::kFdet, 1}, {" set/dst siw ", qhod::kSiw, 1},
              {" set/dst vrtx", qhod::kVrtx, 0}};
  for (const auto& d : kDst) when(od[d.word] != d.setup, d.line + value(od[d.word]));
  QHAMPP(kUnit);
  when(o[qho::kAutoGo] != 0, " set/autogo on");
  if (fortran::uclose(kUnit) != fortran::kIoOk || failed) print_line(" Cannot write the settings file " + file);
}

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool starts(const std::string& s, const char* p) { return s.compare(0, std::char_traits<char>::length(p), p) == 0; }

// The argument kinds of a command, in reading order: T text, I integer, R
// real; the routine that reads them.
struct Typed {
  const char* kinds;
  void (*routine)();
};

void autogo() {
  std::string name(32, ' '), t(4, ' ');
  int n = 0, len = 0;
  KUPATL(name, n);
  KUGETC(t, len);
  if (starts(t, "ON")) qhflags::odat()[qho::kAutoGo] = 1;
  else if (starts(t, "OF")) qhflags::odat()[qho::kAutoGo] = 0;
}

// The same order of tests as the options themselves make.
Typed typed(const std::string& n) {
  if (starts(n, "AUTO")) return {"T", autogo};
  if (starts(n, "TWO")) return {"TTT", QH2DIM};
  if (starts(n, "LINE") || starts(n, "MARK")) return {"TTRI", QHSERE};
  if (starts(n, "TEXT")) return {"TITRRIR", QHSERE};
  if (starts(n, "FILLA")) return {"TTII", QHSERE};
  if (starts(n, "COLO")) return {"IRRR", QHOSET};
  if (starts(n, "REVV")) return {"I", QHOSET};
  // The saved line gives style, style index and edge flag; the option reads
  // style, edges and index.
  if (starts(n, "FILL")) return {"TTI", QHOSET};
  if (starts(n, "PERS")) return {"TR", QHOSET};
  if (starts(n, "HIGZ_W")) return {"TI", QHOSET};
  if (starts(n, "HIGZ_A")) return {"TT", QHOSET};
  if (starts(n, "PRETTY")) return {"", QHOSET};
  if (starts(n, "DST")) return {"TI", QHOSET};
  if (starts(n, "THET")) return {"RRT", QHOSET};
  if (starts(n, "MOME")) return {"RT", QHOSET};
  if (starts(n, "D0") || starts(n, "Z0")) return {"R", QHOSET};
  if (starts(n, "NHCJ")) return {"I", QHOSET};
  if (n[0] == 'G' || n[0] == 'H' || n[0] == 'R') {
    bool option = false;
    for (const char* o : {"GAMM", "HEAD", "HIGZ"}) option = option || starts(n, o);
    if (!option) return {"TII", QHOSET};
  }
  return {"TTTTTTTTTT", QHOSET};
}

// A word read as a number; "!" and words that are no number give 0.
double number(const std::string& w) {
  char* end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  if (end == w.c_str() || *end != '\0' || !std::isfinite(v)) return 0;
  return v;
}
int32_t integer(const std::string& w) {
  return fortran::nint(number(w));
}

}  // namespace

namespace qhopts {

bool run_line(const std::string& raw) {
  std::string line = raw.substr(0, 256);
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w && words.size() < 12;) words.push_back(w);
  if (words.empty() || words[0][0] == '*' || words[0][0] == '!') return false;
  std::string name = upper(words[0]);
  name.erase(0, name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  if (name.empty()) return false;
  const Typed t = typed(name);
  const std::string kinds = t.kinds;
  const int given = int(words.size()) - 1;
  set_command(name.substr(0, 32), std::min<int>(given, int(kinds.size())));
  for (auto& s : argc) s.clear();
  argi.fill(0);
  argf.fill(0);
  int nt = 0, ni = 0, nr = 0;
  float perspective = QHDATA.R(qhd::kPerspDist) > 0 ? QHDATA.R(qhd::kPerspDist) : 1.0f;
  for (size_t k = 0; k < kinds.size(); ++k) {
    const bool have = int(k) < given;
    const std::string w = have ? words[k + 1] : "";
    switch (kinds[k]) {
      case 'T':
        if (nt < 10) argc[nt++] = w;
        break;
      case 'I':
        if (ni < 10) argi[ni++] = integer(w);
        break;
      case 'R':
        if (nr < 10) argf[nr++] = have ? float(number(w)) : perspective;
        break;
    }
  }
  if (starts(name, "FILL") && !starts(name, "FILLA")) {
    // Words 2 and 3 swap places: the index is read after the edges.
    argc[0] = given >= 1 ? words[1] : "";
    argc[1] = given >= 3 && integer(words[3]) == 0 ? "OF" : "ON";
    argi[0] = given >= 2 ? integer(words[2]) : 0;
  }
  t.routine();
  return true;
}

int replay(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    print_line(" Cannot open the settings file " + file);
    return -1;
  }
  int n = 0;
  std::string line;
  // A bounded macro: lines beyond the first thousand are not read.
  for (int k = 0; k < 1000 && std::getline(in, line); ++k) {
    for (char& c : line)
      if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') c = ' ';
    if (run_line(line)) ++n;
  }
  return n;
}

}  // namespace qhopts
