// Display-option and plot commands, help windows, DST block printing and
// the ZEBRA-display window.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "bridges/app_trace.hpp"
#include "bridges/block_printer.hpp"
#include "bridges/higz_bridge.hpp"
#include "bridges/window_state.hpp"
#include "display/display.hpp"
#include "display/qh_options.hpp"
#include "display/qh_siroll.hpp"
#include "display/qh_views.hpp"
#include "display_app/tavo_cmds.hpp"
#include "dst/dst.hpp"
#include "kuip/cmdargs.hpp"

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
  QHOSET();
}

void TavoCmds::hits(const std::string& idet, int iflag, int isect) {
  set_command("HITS", 3);
  argi[0] = iflag, argi[1] = isect, argc[0] = idet;
  say("hits: %s %d %d\n", idet.c_str(), iflag, isect);
  QHOSET();
  DoView();
}

void TavoCmds::recon(const std::string& idet, int iflag, int isect) {
  set_command("RECO", 3);
  argi[0] = iflag, argi[1] = isect, argc[0] = idet;
  QHOSET();
  redraw();
}

void TavoCmds::dst(const std::string& btype, int clevel) {
  set_command("DST ", 2);
  argi[0] = clevel, argc[0] = btype;
  QHOSET();
  fQGCompl[btype] = clevel;
}

void TavoCmds::fillbox(int igrfil, const std::string& igrfed, int igrisi) {
  set_command("FILLBOX", 3);
  argi[0] = igrisi;
  argc[0] = std::to_string(igrfil);
  argc[1] = igrfed;
  QHOSET();
}

void TavoCmds::MomentumCut(float p, const std::string& scope) {
  set_command("MOMENTUMCUT", 2);
  argf[0] = p, argc[0] = scope;
  QHOSET();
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
  QHSERE();
  fAttLine[btype] = {type, width, color};
  auto it = fNameLine.find(btype);
  say(" Set attr for: %s Type:%d Width: %d Color: %d\n", it == fNameLine.end() ? "" : it->second.c_str(), type,
      width, color);
}

void TavoCmds::save_attributes(const std::string& filename) {
  set_command("SAVE_ATTRIBUTES", 1);
  argc[0] = filename;
  QHSAVE();
}

void TavoCmds::metafile(const std::string& name) {
  set_command("METAF", name.empty() ? 1 : 2);
  argc[0] = "POSC";
  argc[1] = name;
  QHUPDV(0);
}

void TavoCmds::readsettings() {
  qhopts::replay(fSettingsFile);
  redraw();
}

void TavoCmds::lego(const std::string& name, float theta, float phi, const std::string& iopr) {
  set_command("LEGO", 4);
  argf[0] = theta, argf[1] = phi, argc[0] = name, argc[1] = iopr;
  QHLEGO();
}

void TavoCmds::dedx(int itrk, float dedxlo, float dedxhi) {
  set_command("DEDX", 3);
  argi[0] = itrk, argf[0] = dedxlo, argf[1] = dedxhi;
  QHDEDX();
}

void TavoCmds::siroll(int iladd, int iflag, float zmin, float zmax, float phmin, float phmax) {
  set_command("SIROLL", 6);
  argi[0] = iladd, argi[1] = iflag;
  argf[0] = zmin, argf[1] = zmax, argf[2] = phmin, argf[3] = phmax;
  SIROLL();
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
  QHPLNA(n15, ab, status);
  ab.resize(4, ' ');
  abbrev5 = ab + " ";
}

// ----------------------------------------------------------- DST printing

void TavoCmds::printqg(const std::string& name, int nr) {
  say("Print QG: %s %i\n", name.c_str(), nr);
  print_dst_block(name, nr, false);
}

void TavoCmds::printqg_withdoc(const std::string& name, int nr) { print_dst_block(name, nr, true); }

void TavoCmds::PrintQGData() {
  if (fWithDocuQG)
    printqg_withdoc(fDetTypeQG, fBlockNrQG);
  else
    printqg(fDetTypeQG, fBlockNrQG);
}

void TavoCmds::printqgterse() {
  set_command("ALL ", 0);
  QGINPR();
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
  QHDZGO();
}

void TavoCmds::dzddiv(const std::string& ctop, const std::string& mtyp) {
  OpenDzdisp();
  set_command("DZDDIV", 2);
  argc[0] = ctop, argc[1] = mtyp;
  QHDZGO();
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
  w->addMenu("Display options / Actions",
             {{kDisplayOptions, "Display options"}, {kPrintData, "Actions"}, {kSavePicture, "Save picture"},
              {kSaveSettings, "Save settings"}},
             "Help");
  w->activated.connect([this](int id) { HandleMenu(id); });
}

void TavoCmds::HandleMenu(int id) {
  if (id == kDisplayOptions) DisplayOptions();
  else if (id == kPrintData) Actions();
  else if (id == kSavePicture) savepicture();
  else if (id == kSaveSettings) savesettings();
}

