// Display-option and plot commands, help windows, DST block printing, the
// word documentation and the ZEBRA-display window.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "display_app/app_trace.hpp"
#include "display_app/window_state.hpp"
#include "display_app/block_printer.hpp"
#include "display_app/tavo_cmds.hpp"
#include "display_app/neighbours.hpp"
#include "display_app/higz_bridge.hpp"
#include "kuip/cmdargs.hpp"
#include "fortran/fortran.hpp"
#include "dst/dst.hpp"
#include "fortran/fstring.hpp"

namespace {
void recolour(gfx::Button* b, int colour) {
  if (!b) return;
  b->fillColor = colour;
}
void touch(gfx::Button* b) {
  if (b && b->canvas()) b->canvas()->modified(), b->canvas()->update();
}
}  // namespace

void TavoCmds::geom(const std::string& idet, int iflag, int isect) {
  set_command("GEOM", 3);
  argi[0] = iflag, argi[1] = isect, argc[0] = idet;
  xtavo_app::call_qhoset();
}

void TavoCmds::hits(const std::string& idet, int iflag, int isect) {
  set_command("HITS", 3);
  argi[0] = iflag, argi[1] = isect, argc[0] = idet;
  say("hits: %s %d %d\n", idet.c_str(), iflag, isect);
  xtavo_app::call_qhoset();
  DoView();
}

void TavoCmds::recon(const std::string& idet, int iflag, int isect) {
  set_command("RECO", 3);
  argi[0] = iflag, argi[1] = isect, argc[0] = idet;
  xtavo_app::call_qhoset();
  redraw();
}

void TavoCmds::dst(const std::string& btype, int clevel) {
  set_command("DST ", 2);
  argi[0] = clevel, argc[0] = btype;
  xtavo_app::call_qhoset();
  fQGCompl[btype] = clevel;
}

void TavoCmds::fillbox(int igrfil, const std::string& igrfed, int igrisi) {
  set_command("FILLBOX", 3);
  argi[0] = igrisi;
  argc[0] = std::to_string(igrfil);
  argc[1] = igrfed;
  xtavo_app::call_qhoset();
}

void TavoCmds::MomentumCut(float p, const std::string& scope) {
  set_command("MOMENTUMCUT", 2);
  argf[0] = p, argc[0] = scope;
  xtavo_app::call_qhoset();
  fPCutOnOff = p > 0 ? 1 : 0;
  fPCut = p;
  fPCutScope = scope;
  DoView();
  say("momentumcut %f\n", double(p));
}

void TavoCmds::pcutonoff() {
  if (fPCutOnOff) {
    fPCutOnOff = 0;
    recolour(gB_ApplyPCut.get(), 920);
    MomentumCut(0, "ALL ");
  } else {
    fPCutOnOff = 1;
    recolour(gB_ApplyPCut.get(), 416);
    MomentumCut(fPCut, fPCutScope);
  }
  touch(gB_ApplyPCut.get());
}

void TavoCmds::jetsonoff() {
  fJetsOnOff = fJetsOnOff ? 0 : 1;
  recolour(gB_JetsOnOff.get(), fJetsOnOff ? 416 : 920);
  recon("PX", fThrustOnOff + 2 * fJetsOnOff, 0);
  DoView();
}

void TavoCmds::thrustonoff() {
  fThrustOnOff = fThrustOnOff ? 0 : 1;
  recolour(gB_ThrustOnOff.get(), fThrustOnOff ? 416 : 920);
  recon("PX", fThrustOnOff + 2 * fJetsOnOff, 0);
  DoView();
}

void TavoCmds::attline(const std::string& btype, int type, int width, int color) {
  static const char* kStyles[5] = {"SOLID   ", "DASH    ", "DOT     ", "DASHDOT ", ""};
  const char* style = (type >= 0 && type <= 4) ? kStyles[type] : kStyles[0];
  set_command("LINESTYLE", 4);
  argi[0] = color;
  argf[0] = float(width);
  argc[0] = btype;
  argc[1] = style;
  xtavo_app::call_qhsere();
  fAttLine[btype] = {type, width, color};
  auto it = fNameLine.find(btype);
  say(" Set attr for: %s Type:%d Width: %d Color: %d\n", it == fNameLine.end() ? "" : it->second.c_str(), type,
      width, color);
}

void TavoCmds::save_attributes(const std::string& filename) {
  set_command("SAVE_ATTRIBUTES", 1);
  argc[0] = filename;
  xtavo_app::call_qhsave();
}

void TavoCmds::lego(const std::string& name, float theta, float phi, const std::string& iopr) {
  set_command("LEGO", 4);
  argf[0] = theta, argf[1] = phi, argc[0] = name, argc[1] = iopr;
  xtavo_app::call_qhlego();
}

void TavoCmds::dedx(int itrk, float dedxlo, float dedxhi) {
  set_command("DEDX", 3);
  argi[0] = itrk, argf[0] = dedxlo, argf[1] = dedxhi;
  xtavo_app::call_qhdedx();
}

void TavoCmds::siroll(int iladd, int iflag, float zmin, float zmax, float phmin, float phmax) {
  set_command("SIROLL", 6);
  argi[0] = iladd, argi[1] = iflag;
  argf[0] = zmin, argf[1] = zmax, argf[2] = phmin, argf[3] = phmax;
  xtavo_app::call_siroll();
}

namespace {
gfx::HelpWindow* help_window(const std::string& title, const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!gfx::App::guiAvailable()) return nullptr;
  return gfx::showHelp(title, text, 550, 15 * lines + 25);
}
}  // namespace

gfx::HelpWindow* TavoCmds::helpdst() { return help_window("QG Blocks Complexity", dst_command_help()); }
gfx::HelpWindow* TavoCmds::helpattline() { return help_window("Line Attributes", linestyle_command_help()); }

int TavoCmds::getabrav(const std::string& name, char* abrev) {
  int len = std::min<int>(int(name.size()), 15);
  std::string n15 = name.substr(0, len);
  n15.resize(15, ' ');
  std::string ab5;
  int status = 1;
  QHPLNA_F(n15, len, ab5, status);
  ab5.resize(5, ' ');
  std::memcpy(abrev, ab5.data(), 4);
  abrev[4] = 0;
  return status;
}

void QHPLNA_F(const std::string& name, int len, std::string& abbrev5, int& status) {
  std::string n15(15, ' ');
  if (len > 0) n15.replace(0, std::min<int>(len, 15), name.substr(0, std::min<int>(len, 15)));
  std::string ab(4, ' ');
  xtavo_app::call_qhplna(n15, ab, status);
  ab.resize(4, ' ');
  abbrev5 = ab + " ";
}

// ----------------------------------------------------------- DST printing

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
  const char* x = std::getenv("XTAVO");
  return bankdoc2map(std::string(x ? x : "") + "/data/qg_bank_desc.txt");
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

void TavoCmds::printqg(const std::string& name, int nr) {
  say("Print QG: %s %i\n", name.c_str(), nr);
  gBlockName = name;
  gBlockNumber = nr;
  gBlockSeq = nr;
  gQGpbSwitch = 0;
  xtavo_app::call_qgpblk(name, nr);
}

void TavoCmds::printqg_withdoc(const std::string& name, int nr) {
  gBlockName = name;
  gBlockNumber = nr;
  gBlockSeq = nr;
  gQGpbSwitch = 2;
  xtavo_app::call_qgpblk(name, nr);
  gQGpbSwitch = 0;
}

void TavoCmds::PrintQGData() {
  if (fWithDocuQG)
    printqg_withdoc(fDetTypeQG, fBlockNrQG);
  else
    printqg(fDetTypeQG, fBlockNrQG);
}

void TavoCmds::printqgterse() {
  set_command("ALL ", 0);
  xtavo_app::call_qginpr();
}

void TavoCmds::OpenDzdisp() {
  if (!gCanvasDZ) {
    gfx::Canvas& c = gfx::canvases().open("C_Xtavo_DzDisp", "DZDISP", {10, 100, 804, 828});
    gCanvasDZ = gfx::CanvasRef(&c);
    c.draw();
    c.makeCurrent();
    c.setMargins(0, 0, 0, 0);
    c.closeRequested.connect([this] { HandleCloseDzDispWindow(); });
  } else {
    gfx::Canvas* c = gCanvasDZ.get();
    c->clear();
    c->makeCurrent();
    c->raise();
    gNormTrans = 1;
  }
  if (gIniHigz == 0) gIniHigz = 1;  // the HIGZ bridge needs no work space
}

void TavoCmds::dzdisp(const std::string& ctop, int numid, const std::string& mtyp) {
  OpenDzdisp();
  set_command("DZDISP", 3);
  argc[0] = ctop, argc[1] = mtyp, argi[0] = numid;
  xtavo_app::call_qhdzgo();
}

void TavoCmds::dzddiv(const std::string& ctop, const std::string& mtyp) {
  OpenDzdisp();
  set_command("DZDDIV", 2);
  argc[0] = ctop, argc[1] = mtyp;
  xtavo_app::call_qhdzgo();
}

void TavoCmds::HandleCloseDzDispWindow() {
  gfx::Canvas* c = gCanvasDZ.get();
  if (!c) return;
  say("HandleCloseDzDispWindow: ");
  c->makeCurrent();
  c->setSelected(nullptr);
  gCanvasDZ = gfx::CanvasRef();
}

// ------------------------------------------------------------ menu, dialogs

void TavoCmds::RemoveMenu(gfx::CanvasWindow* bar, const std::string& title) {
  if (bar) bar->removeMenu(title);
}

void TavoCmds::BuildMenu() {
  gfx::Canvas* c = gCanvasCmd.get();
  if (!c) return;
  fRootCanvas = gfx::CanvasRef(c);
  gfx::CanvasWindow* w = c->window();
  if (!w) return;
  for (const char* t : {"Tools", "Help", "File", "Edit", "Classes", "View", "Options"}) RemoveMenu(w, t);
  w->addMenu("Display options / Actions", {{kDisplayOptions, "Display options"}, {kPrintData, "Actions"}}, "Help");
  w->activated.connect([this](int id) { HandleMenu(id); });
}

void TavoCmds::HandleMenu(int id) {
  if (id == kDisplayOptions) DisplayOptions();
  else if (id == kPrintData) Actions();
}

