// QHOSET: one action routine for every SET option of the drawing package.
#include "display/qh_options.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_glyph.hpp"
#include "display/qh_store.hpp"
#include "display/qh_views.hpp"
#include "bridges/phigs_bridge.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "fortran/job_state.hpp"

namespace {

std::function<void(const std::string&)> gRecorder;
int gDstFlag = 0;  // IODFLG

std::string text_arg(size_t width = 32) {
  std::string s(width, ' ');
  int len = 0;
  KUGETC(s, len);
  return s;
}

bool starts(const std::string& s, const char* p) { return s.compare(0, std::char_traits<char>::length(p), p) == 0; }
int wkid() { return QHDATA.I(qhd::kWkId); }
int32_t& odat(int w) { return qhflags::odat()[w]; }

bool exists(const std::string& name) { return QHSTGI(name) != -1; }
void post(const std::string& name) {
  int n = QHSTGI(name);
  if (n != -1) PPOST(wkid(), n, 0.0f);
}
// A structure taken out of the event picture, which is on show again.
void remove(const std::string& name) {
  if (!exists(name)) return;
  QHSTDC(name);
  set_qhmetc("");
}

// On/off text: 1 for "ON", 0 for "OF", the old value otherwise.
void on_off(const std::string& t, int32_t& word) {
  if (starts(t, "ON")) word = 1;
  else if (starts(t, "OF")) word = 0;
}

void header_rebuilt() {
  QHHEAD();
  post("Header  ");
}

void axes_rebuilt() {
  if (exists("Axes    ")) {
    QHSTDC("Axes    ");
    QHSTDC("Scale   ");
  }
  QHAXES();
  post("Axes    ");
  post("Scale   ");
}

void cut_redraw() {
  QHCAL("QG", "RECO");
  QHEDSP(wkid(), 0);
}

const char* const kDstNames[8] = {"QG  CTRK", "QG  ECAL", "QG  HCAL", "QG  MUON",
                                  "QG  VRTX", "QG  PRES", "QG  FDET", "QG  TOF "};

void colour() {
  int ci = kuip::next_int();
  float r = kuip::next_real(), g = kuip::next_real(), b = kuip::next_real();
  // The table holds indices 0 to 15 only.
  if (ci < 0 || ci > 15) {
    print_line(" ***** Colour index out of range");
    return;
  }
  QHCOLO.R(5 + ci) = r, QHCOLO.R(21 + ci) = g, QHCOLO.R(37 + ci) = b;
  QHSCR(wkid(), ci, r, g, b);
}

void reverse_video() {
  const int last = kuip::next_int() == 0 ? 1 : 15;
  for (int ci = 0; ci <= last; ++ci) {
    int err = 0;
    float r = 0, g = 0, b = 0;
    QHQCR(wkid(), ci, 0, err, r, g, b);
    r = 1 - r, g = 1 - g, b = 1 - b;
    QHSCR(wkid(), ci, r, g, b);
    QHCOLO.R(5 + ci) = r, QHCOLO.R(21 + ci) = g, QHCOLO.R(37 + ci) = b;
  }
}

void fill() {
  const std::string t = text_arg();
  int32_t& style = odat(qho::kFillBox);
  if (starts(t, "HOLL") || starts(t, "0")) style = 0;
  if (starts(t, "SOLI") || starts(t, "1")) style = 1;
  if (starts(t, "PATT") || starts(t, "2")) style = 2;
  if (starts(t, "HATC") || starts(t, "3")) style = 3;
  if (style > 0) odat(qho::kFillBox + 2) = starts(text_arg(), "OF") ? 0 : 1;
  if (style > 1) odat(qho::kFillBox + 1) = kuip::next_int();
  if (odat(qho::kAutoGo) != 0) qhopts::exec("DRAW");
}

void background() {
  const std::string t = text_arg();
  if (starts(t, "XY") || starts(t, "EN")) {
    odat(qho::kBgXy) = 1, odat(qho::kBgSi) = 0;
  } else if (starts(t, "SI")) {
    odat(qho::kBgXy) = 0, odat(qho::kBgSi) = 1;
  } else if (starts(t, "OF")) {
    odat(qho::kBgXy) = 0, odat(qho::kBgSi) = 0;
    qhopts::exec("set/filla back hollow ! 0");
    qhopts::exec("colour 1 1. 1. 1.");
  } else if (starts(t, "ON")) {
    qhopts::exec("set/filla back solid ! 8");
    qhopts::exec("colour 8 0 0 .5");
    qhopts::exec("colour 1 .95 .95 .95");
  }
  qhopts::exec("DRAW");
}

void perspective() {
  const std::string t = text_arg();
  if (starts(t, "ON")) {
    QHDATA.I(qhd::kPersp) = 1;
    QHDATA.R(qhd::kPerspDist) = kuip::next_real();
    qhview::view()[qhview::kPrp + 2] = QHDATA.R(qhd::kPerspDist);
  } else if (starts(t, "OF")) {
    QHDATA.I(qhd::kPersp) = 0;
    qhview::view()[qhview::kPrp + 2] = 1.0f;
  } else {
    return;
  }
  QHUPDV(3);
}

// The HIGZ plots by the first two characters of their name: window word of
// /QHDATA/ and follow-up word of /QHODAT/.
void higz(bool window) {
  const std::string plot = text_arg().substr(0, 2);
  static const struct {
    const char* code;
    int window, follow;
  } kPlots[] = {{"DZ", qhd::kWinDz, qho::kAuDz},     {"DE", qhd::kWinDedx, qho::kAuDedx},
                {"TO", qhd::kWinTof, qho::kAuTof},   {"SI", qhd::kWinSir, qho::kAuSir},
                {"SW", qhd::kWinSw, qho::kAuSw},     {"LE", qhd::kWinLego, qho::kAuLego}};
  if (window) {
    const int n = kuip::next_int();
    for (const auto& p : kPlots)
      if (plot == p.code) QHDATA.I(p.window) = n;
  } else {
    std::string t2 = text_arg();
    const int on = t2.substr(0, t2.find_last_not_of(' ') + 1) == "ON" ? 1 : 0;
    for (const auto& p : kPlots)
      if (plot == p.code) odat(p.follow) = on;
  }
}

void pretty(const std::string& name) {
  const char c = name.size() > 6 ? name[6] : ' ';
  static const char* const k3[] = {
      "set/autogo off", "set/wwcuts on", "set/hit tr 0", "set/geom ME 0", "set/geom MB 1", "set/recon QG 1",
      "set/head big", "set/status off", "set/scale off", "set/file   off", "set/fillbox 1 0 1", "set/dst vrtx 0",
      "set/dst tof 0", "set/line EBG DOT 2.0 1", "set/line MBG DOT 2.0 1", "set/line CVG SOLID 2.0 1",
      "set/line CZG SOLID 2.0 1", "set/line QGCG SOLID 3. 7", "set/line QGM  solid 3. 7",
      "set/text DZDI 6 CHARACT 1.0 0.0 1 20.", "set/filla back hollow ! 0", "set/autogo on"};
  static const char* const kOther[] = {"set/autogo off", "set/mome 0.25", "set/fillbox 1", "set/status off",
                                       "set/file   off", "set/geom cz 1", "set/geom me 0", "set/geom mb 3",
                                       "set/line qgm  solid 2. 2", "set/line qgcg solid 2. 7", "set/autogo on"};
  if (c == '3') {
    for (const char* l : k3) qhopts::exec(l);
  } else {
    for (const char* l : kOther) qhopts::exec(l);
    if (c == '2')
      for (const char* l : {"set/filla back solid ! 8", "colour 8 0 0 .5", "colour 1 .95 .95 .95"}) qhopts::exec(l);
  }
  qhopts::exec("draw");
}

void dst_objects() {
  std::string t = text_arg().substr(0, 4);
  const int value = kuip::next_int();
  auto& od = qhflags::od();
  if (t == "COLO" || t == "TCXY" || t == "TCSZ") {
    od[t == "COLO" ? qhod::kColo : t == "TCXY" ? qhod::kTcxy : qhod::kTcsz] = value;
    if (odat(qho::kAutoGo) != 0) qhopts::exec("GRAPHICS/DRAW");
    return;
  }
  if (starts(t, "TOF")) t = "TOF ";
  if (starts(t, "DTE")) t = "DTE ";
  static const std::pair<const char*, int> kBlocks[] = {
      {"CTRK", qhod::kCtrk}, {"ECAL", qhod::kEcal}, {"HCAL", qhod::kHcal}, {"MUON", qhod::kMuon},
      {"PRES", qhod::kPres}, {"TOF ", qhod::kTof},  {"DTE ", qhod::kDte},  {"FDET", qhod::kFdet},
      {"SIW ", qhod::kSiw},  {"VRTX", qhod::kVrtx}};
  for (const auto& [n, w] : kBlocks)
    if (t == n) od[w] = value;
  if (value == 0) {
    remove("QG  " + t);
    return;
  }
  QHCAL("QG", "RECO");
  if (odat(qho::kAutoGo) == 0) return;
  if (odat(qho::kMode) == 200) {
    qhopts::exec(qhopts::twod_line());
    return;
  }
  for (const char* n : kDstNames) post(n);
}

void theta(int npar) {
  float& t1 = QHCUTS.R(qhc::kThCut1);
  float& t2 = QHCUTS.R(qhc::kThCut2);
  t1 = kuip::next_real();
  QHCUTS.I(qhc::kThOpt) = 0;
  if (npar <= 1) {
    t2 = 180.0f - t1;
  } else {
    t2 = kuip::next_real();
    if (npar >= 3 && starts(text_arg(), "OUT")) QHCUTS.I(qhc::kThOpt) = 1;
  }
  char line[64];
  std::snprintf(line, sizeof line, " Theta range%5.1f to%6.1f", double(t1), double(t2));
  print_line(line);
  t1 *= fortran::pi<float> / 180.0f;
  t2 *= fortran::pi<float> / 180.0f;
  QHCAL("QG", "RECO");
  QHCAL("MC", "RECO");
  if (odat(qho::kMode) == 200) qhopts::exec(qhopts::twod_line());
  else QHEDSP(wkid(), 0);
}

void momentum(int npar) {
  QHCUTS.R(qhc::kPCut) = kuip::next_real();
  QHCUTS.I(qhc::kPOpt) = 0;
  if (npar >= 2 && starts(text_arg(), "OUT")) QHCUTS.I(qhc::kPOpt) = 1;
  cut_redraw();
}

void zoom_factor() {
  const std::string t = text_arg();
  static const std::pair<const char*, float> kCodes[] = {{"CV", 30.0f}, {"SI", 100.0f}, {"CJ", 4.0f},
                                                         {"CZ", 3.75f}, {"TB", 3.0f},   {"PB", 3.0f},
                                                         {"EB", 2.3f},  {"HB", 1.5f},   {"MB", 1.0f}};
  float& scale = reinterpret_cast<float&>(odat(qho::kScale));
  bool known = false;
  for (const auto& [c, v] : kCodes)
    if (!known && starts(t, c)) scale = v, known = true;
  if (!known) {
    // A number in the first ten characters, blanks ignored.
    std::string field = t.substr(0, 10), digits;
    for (char ch : field)
      if (ch != ' ') digits += ch;
    char* end = nullptr;
    const float v = digits.empty() ? 0.0f : std::strtof(digits.c_str(), &end);
    if (!digits.empty() && end && *end == '\0' && std::isfinite(v)) scale = v;
  }
  if (!(scale > 0.0f) || scale > 1000.0f) scale = 1.0f;
  char line[64];
  std::snprintf(line, sizeof line, " Default zoom factor%5.1f", double(scale));
  print_line(line);
  qhopts::exec("ENTIRE");
}

void detector_flags(const std::string& name) {
  std::string code = text_arg().substr(0, 2);
  for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> kSynonyms[] = {
      {"CD", "CT"}, {"EX", "CE"}, {"GE", "MC"}, {"HC", "HM"}, {"MU", "MM"}};
  for (const auto& [from, to] : kSynonyms)
    if (code == from) code = to;
  int idet = 0;
  for (int i = 0; i < qhflags::kDetectors; ++i)
    if (qhflags::codes()[i] == code + "  ") idet = i + 1;
  if (idet == 0) {
    print_line(" ***** Nonexistent name");
    return;
  }
  const std::string kind = name.substr(0, 4);
  const int base = qhflags::kind_base(name[0]);
  auto& f = qhflags::flag();
  int32_t& flag = f[base + idet];
  const int highest = f[81 + base + idet];
  const int list = f[162 + base + idet];
  const int value = kuip::next_int();
  const int item = kuip::next_int();
  if (highest == 0) {
    print_line(" Sorry - this option not yet available in XTavo.");
    print_line(" Perhaps you would like to write it?");
    return;
  }
  if (value > highest) {
    print_line(" **** Flag value too large");
    return;
  }
  const std::string structure = code + "  " + kind;
  const bool autogo = odat(qho::kAutoGo) != 0, twod = odat(qho::kMode) == 200;
  if (item != 0) {
    const int n = list % 1000, start = list / 1000;
    if (item > n) {
      print_line("Flag number too great");
      return;
    }
    // The items live in words 487..1486; a list or item outside them is
    // refused rather than written.
    if (item < 1 || start < 1 || start + n - 1 > 1000) {
      print_line("Flag number too great");
      return;
    }
    if (flag >= 0) {
      for (int k = 0; k < n; ++k) f[486 + start + k] = flag;
      flag = -1;
    }
    f[486 + start + item - 1] = value;
    QHCAL(code, kind);
    if (!autogo) return;
    if (twod) qhopts::exec(qhopts::twod_line());
    else post(structure);
    return;
  }
  flag = value;
  const bool qg_reco = code == "QG" && name[0] == 'R';
  if (qg_reco) QHODST(value);
  if (value == 0) {
    if (qg_reco) {
      for (const char* n : kDstNames) remove(n);
      remove("Scale   ");
    } else {
      remove(structure);
    }
    if (autogo && twod) qhopts::exec(qhopts::twod_line());
    return;
  }
  QHCAL(code, kind);
  if (!autogo) return;
  if (twod) {
    qhopts::exec(qhopts::twod_line());
    return;
  }
  if (!qg_reco) {
    post(structure);
    return;
  }
  for (const char* n : kDstNames) post(n);
  if ((value == 4 && gDstFlag != 4) || (value != 4 && (gDstFlag == 0 || gDstFlag == 4))) {
    gDstFlag = value;
    if (exists("Axes    ")) {
      QHSTDC("Axes    ");
      QHSTDC("Scale   ");
    }
    PSPKID(0);
    QHAXES();
    if (odat(qho::kMode) == 300) {
      post("Axes    ");
      post("Scale   ");
    } else {
      qhstore::unpost("Axes    ");  // the canvas shows what is drawn
      qhstore::unpost("Scale   ");
    }
  }
}

void overlay(int word) {
  int32_t& w = QHLIDL.I(word);
  on_off(text_arg(), w);
  QHLID();
}

}  // namespace

void QHQCR(int wkid, int ci, int type, int& errind, float& r, float& g, float& b) {
  float c[3] = {0, 0, 0};
  int ncc = 0;
  PQCR(wkid, ci, type, 3, errind, ncc, c);
  r = c[0], g = c[1], b = c[2];
}

namespace qhopts {
std::array<std::string, 3>& odac() {
  static std::array<std::string, 3> v = {"XY  ", "XZ  ", "YZ  "};
  return v;
}
void set_exec_recorder(std::function<void(const std::string&)> recorder) { gRecorder = std::move(recorder); }
void exec(const std::string& line) {
  if (gRecorder) gRecorder(line);
  KUEXEC(line);
}
std::string twod_line() {
  std::string l = "TWOD ";
  for (int i = 0; i < 3; ++i) {
    std::string v = odac()[i];
    v.resize(4, ' ');
    l += v;
    if (i < 2) l += ' ';
  }
  return l;
}
int last_dst_flag() { return gDstFlag; }
std::array<float, 48>& setup_colours() {
  static std::array<float, 48> c{};
  return c;
}
void reset() {
  gDstFlag = 0;
  gRecorder = nullptr;
}
XTAVO_JOB_RESET(reset, kDisplay)
}  // namespace qhopts

void QHOSET() {
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  name.resize(32, ' ');
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto is = [&](const char* p) { return starts(name, p); };
  if (is("COLO")) colour();
  else if (is("REVV")) reverse_video();
  else if (is("FILL")) fill();
  else if (is("ELEC")) overlay(1);
  else if (is("MUON")) overlay(2);
  else if (is("GAMM")) overlay(3);
  else if (is("LAMB")) overlay(5);
  else if (is("KSHO")) overlay(4);
  else if (is("STAT")) on_off(text_arg(), odat(qho::kStats)), header_rebuilt();
  else if (is("FILE")) on_off(text_arg(), odat(qho::kFileName)), header_rebuilt();
  else if (is("AXES")) on_off(text_arg(), odat(qho::kAxes)), axes_rebuilt();
  else if (is("SCAL")) on_off(text_arg(), odat(qho::kShowScale)), axes_rebuilt();
  else if (is("HEAD")) {
    const std::string t = text_arg();
    if (starts(t, "ON")) odat(qho::kHead) = 1, odat(qho::kBigHead) = 0;
    else if (starts(t, "BI")) odat(qho::kHead) = 1, odat(qho::kBigHead) = 1;
    else if (starts(t, "OF")) odat(qho::kHead) = 0, odat(qho::kBigHead) = 0;
    header_rebuilt();
  } else if (is("BACK")) background();
  else if (is("LOGO")) on_off(text_arg(), odat(qho::kLogo)), header_rebuilt();
  else if (is("PERS")) perspective();
  else if (is("PRIM")) {
    const std::string t = text_arg();
    if (starts(t, "QG")) odat(qho::kPrimV) = 0;
    else if (starts(t, "SU")) odat(qho::kPrimV) = 1;
    else if (starts(t, "CX")) odat(qho::kPrimV) = 2;
  } else if (is("HIGZ_W")) higz(true);
  else if (is("HIGZ_A")) higz(false);
  else if (is("PRETTY")) pretty(name);
  else if (is("DST")) dst_objects();
  else if (is("THET")) theta(npar);
  else if (is("MOME")) momentum(npar);
  else if (is("D0")) QHCUTS.R(qhc::kD0Cut) = kuip::next_real(), cut_redraw();
  else if (is("Z0")) QHCUTS.R(qhc::kZ0Cut) = kuip::next_real(), cut_redraw();
  else if (is("NHCJ")) QHCUTS.I(qhc::kNhcj) = kuip::next_int(), cut_redraw();
  else if (is("WWCU")) QHCUTS.I(qhc::kWwCut) = starts(text_arg(), "ON") ? 1 : 0, cut_redraw();
  else if (is("DSCA")) zoom_factor();
  else if (name[0] == 'G' || name[0] == 'H' || name[0] == 'R') detector_flags(name);
  else print_line(" ***** QHOPT - illegal option");
  PUWK(wkid(), 1);
}
