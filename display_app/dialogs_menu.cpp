// The actions and display-options dialogs of the command object, their
// placement and the slot that turns a changed row into a display command.
#include <regex>

#include "bridges/app_trace.hpp"
#include "bridges/window_state.hpp"
#include "display_app/app_start.hpp"
#include "display_app/tavo_cmds.hpp"
#include "display_app/kvq_dialog.hpp"

namespace {

// Method texts of the command buttons, kept for the program's life.
std::string* method(const char* m) {
  static std::map<std::string, std::string*> texts;
  auto& p = texts[m];
  if (!p) p = new std::string(m);
  return p;
}

DialogClient& client() {
  static DialogClient c = [] {
    DialogClient d;
    d.closeDown = [](int code) { if (gRC) gRC->CloseDown(code); };
    d.crButtonPressed = [](int id, int row, gfx::Canvas* o) { if (gRC) gRC->CRButtonPressed(id, row, o); };
    d.resolve = [](const std::string& text) { return xtavo_reader().action("gRC->" + text, "dialog"); };
    return d;
  }();
  return c;
}

const char* kActionsHelp =
    "Most items in this widget are selfexplaining\n"
    "DeDx displays a histogram with the specific energy\n"
    "for charged particles in the central jetchamber\n"
    "together with the theoretical curves for electrons,\n"
    "muons etc.\n"
    "Lego displays the energy/momentum deposits for the\n"
    "different subdetectors as function of cos(theta) vs phi\n"
    "\n"
    "\"Print\" prints QG Data blocks for the specified detector\n"
    "Note: Tracks, clusters are numbered 1,2 ..\n"
    "Block number 0 indicates print all tracks / clusters\n"
    "With \"Docu\" checked, values are printed one per line\n"
    "with description\n"
    "Zoom states are preserved for all views in common across\n"
    "events.\n"
    "For \"Help\" with the GL Viewer please consult its own\n"
    "Help menu\n";

const char* kOptionsHelp =
    "DisplayOptions\n"
    "Most items are obvious\n"
    "\"Color Tracks\":\n"
    "Set color of CD tracks according to their particle type\n"
    "(same color as in dedx plot) if the weight for a particle\n"
    "is > 0.3\n"
    "Changing options has effect normally only for the next event\n"
    "But see: \"Next\" \"Previous\"\n"
    "When using beamers or saving the pictures to a file lines\n"
    "may be too thin. A factor may be applied to increase widths\n"
    "for all lines or only a subset (subset not implemented yet)\n"
    "Colorimeter hits may be filled: Transpareny: 0 opaque; 100 transparent\n";

const char* kDetectors =
    "ComboSelect+Detector;CJ;CV;CZ;TB;PB;EB;PE;EE;HB;HE;HP;MB;ME;FD;\nCT;EM;HM;MM;CE;TR;MC;QG;US;SI;CS;PX";

// Against the other dialog when it is open, else right of the command window.
void move_dialog(TGKvqValuesAndText* d, TGKvqValuesAndText* other) {
  if (!d || !d->window()) return;
  int x = gMainWWidth + gCmdWWidth + 16, y = 0;
  if (other && other->window()) {
    QWidget* o = other->window();
    int xp = o->x(), yp = o->y(), xw = o->width(), yw = o->height();
    say("xp, yp, xw, yw: %d %d %d %d \n", xp, yp, xw, yw);
    if (xp > 0) x = xp, y = yp + yw + 24;
  }
  if (gScreenWidth == 3200 && x < 1600 && x + 400 > 1600) x = 1600;
  d->window()->move(x, y);
}

}  // namespace

void TavoCmds::Actions() {
  fRow_labCmd.clear();
  auto row = [&](const char* d, void* v) {
    fValpCmd[fRow_labCmd.size()] = v;
    fRow_labCmd.push_back(d);
  };
  row("ComboSelect_Evt Type;Hadron;Electron;Muon;Tau;Cosmic;AnyEvent", &fEventType);
  row("CommandButt- Get Next ", method("next()"));
  row("CommandButt-Previous", method("previous()"));
  row("CommandButt-  Quit  ", method("quit()"));
  row("PlainIntVal_Run", &fRunNr);
  row("PlainIntVal+Evt", &fEventNr);
  row("CommandButt+ Goto ", method("GotoEvent()"));
  row("CommandButt- DeDx ", method("dedx()"));
  row("CommandButt- Lego ", method("lego()"));
  row("ComboSelect_View    ;xyView;yzView;xzView;SideView", &fViewType);
  row("CommandButt-   Zoom  ", method("zoom2()"));
  row("CommandButt-  UnZoom ", method("unzoom2()"));
  row("CommandButt- OpenGL ", method("viewOpenGL()"));
  row("ComboSelect_Detector;GNRL;CTRK;ECAL;HCAL;MUON;TOF ;VRTX;ATRK;        ", &fDetTypeQG);
  row("PlainIntVal-Bl Nr", &fBlockNrQG);
  row("CheckButton-Docu", &fWithDocuQG);
  row("CommandButt- Print ", method("PrintQGData()"));
  row("CommandButt_Print summary", method("printqgterse()"));
  row("CommandButt+Show Zebra banks", method("dzdisp()"));
  row("CommandButt+Show Zebra divs", method("dzddiv()"));
  row("StringValue_Picture file", &fPictureFile);
  row("CommandButt+ Save picture ", method("savepicture()"));
  fBidEventType = 0;
  fBidViewType = 9;
  static int ok = 0;
  // A dialog made before (open or closed by the user) goes first.
  delete fDialogCmd;
  fDialogCmd = new TGKvqValuesAndText("Xtavo actions", nullptr, &ok, 400, fRootCanvas.get(), "", nullptr,
                                      &fRow_labCmd, fValpCmd, nullptr, "", kActionsHelp, &client(), "TavoCmds",
                                      kIdPrintQG);
  move_dialog(fDialogCmd, fDialog);
}

void TavoCmds::DisplayOptions() {
  fRow_lab.clear();
  auto row = [&](const std::string& d, void* v) {
    fValp[fRow_lab.size()] = v;
    fRow_lab.push_back(d);
  };
  row("CheckButton_    Hits On ", &fHitsOn);
  row("CheckButton+     Off ", &fHitsOff);
  row(kDetectors, &fHitsScope);
  row("CheckButton_    Geom On ", &fGeomOn);
  row("CheckButton+     Off ", &fGeomOff);
  row(kDetectors, &fGeomScope);
  row("CheckButton_Color Tracks", &gColorTracks);
  row("CheckButton+Show Jets", &fJetsOnOff);
  row("CheckButton+Thrust axis", &fThrustOnOff);
  row("CheckButton_Apply P Cut ", &fPCutOnOff);
  row("Float_Value+Value[GeV]", &fPCut);
  row("ComboSelect+Scope;ALL;OUTER", &fPCutScope);
  row("Float_Value_Inc LWidth", &fThicken);
  row("ComboSelect+Scope;ALL;GEOM;TRACKSandHITS", &fThickenScope);
  row("CommandButt+Set", method("setincreaselw()"));
  row("CommentOnly_Draw style and transparency of Calorimeter Blocks", nullptr);
  row("RadioButton_Edges /Fill", &gBlockEdgesFill);
  row("RadioButton+Edges only", &gBlockEdges);
  row("RadioButton+Fill only", &gBlockFill);
  row("PlainIntVal+Tra'cy", &gTransparency);
  row("CommentOnly_Select QG Blocks to display and complexity level", nullptr);
  std::string blocks = "ComboSelect_ QG Block ";
  for (const auto& [k, v] : fQGCompl) blocks += ";" + k;
  row(blocks, &fQGBlock);
  row("PlainIntVal- Value", &fQGComplValue);
  row("CommandButt-  Set  ", method("setdst()"));
  row("CommandButt-   Help   ", method("helpdst()"));
  row("CommentOnly_Attributes of lines", nullptr);
  std::string lines = "ComboSelect-";
  for (const auto& [k, v] : fAttLine) lines += ";" + k;
  row(lines, &fAttLineName);
  row("CommandButt-   Help   ", method("helpattline()"));
  fAttLineColorS = short(fAttLineColor);
  row("ColorSelect_Col", &fAttLineColorS);
  row("PlainIntVal+Wid", &fAttLineWidth);
  row("PlainIntVal+Typ", &fAttLineType);
  row("CommandButt+ Set", method("setattline()"));
  row("StringValue_Settings file", &fSettingsFile);
  row("CommandButt+ Save ", method("savesettings()"));
  row("CommandButt+ Read ", method("readsettings()"));
  static int ok = 0;
  delete fDialog;
  fDialog = new TGKvqValuesAndText("Xtavo Display Options", nullptr, &ok, 400, fRootCanvas.get(), "", nullptr,
                                   &fRow_lab, fValp, nullptr, "", kOptionsHelp, &client(), "TavoCmds", kIdOptions);
  move_dialog(fDialog, fDialogCmd);
}

void TavoCmds::CRButtonPressed(int id, int row, gfx::Canvas*) {
  fAttLineColor = fAttLineColorS;
  if (id == kIdPrintQG) {
    if (row == fBidEventType) {
      if (fEventType == "AnyEvent") anyevent();
      else if (fEventType == "Hadron") hadron();
      else if (fEventType == "Electron") electron();
      else if (fEventType == "Muon") muon();
      else if (fEventType == "Tau") tau();
      else if (fEventType == "Cosmic") cosmic();
    } else if (row == fBidViewType) {
      if (fViewType == "xyView") xyview();
      else if (fViewType == "yzView") yzview();
      else if (fViewType == "xzView") xzview();
      else if (fViewType == "SideView") sideview(0);
    }
    return;
  }
  if (id != kIdOptions) return;
  auto onoff = [this](void (TavoCmds::*cmd)(const std::string&, int, int), const std::string& scope,
                      std::string& list, bool on, int onRow, int offRow) {
    (this->*cmd)(scope, on ? 1 : 0, 0);
    if (on) {
      list += scope;
    } else {
      std::smatch m;
      try {
        std::regex re(scope);
        if (std::regex_search(list, m, re)) list.erase(m.position(0), m.length(0));
      } catch (const std::regex_error&) {
        std::size_t p = list.find(scope);
        if (p != std::string::npos) list.erase(p, scope.size());
      }
    }
    if (fDialog) fDialog->SetCheckButton(on ? offRow : onRow, 0);
  };
  auto scopeRow = [this](const std::string& scope, const std::string& list, int onRow, int offRow) {
    bool on = list.find(scope) != std::string::npos;
    if (fDialog) fDialog->SetCheckButton(onRow, on), fDialog->SetCheckButton(offRow, !on);
  };
  if (row == fBidHitsOn) onoff(&TavoCmds::hits, fHitsScope, fDetHits, true, fBidHitsOn, fBidHitsOff);
  else if (row == fBidHitsOff) onoff(&TavoCmds::hits, fHitsScope, fDetHits, false, fBidHitsOn, fBidHitsOff);
  else if (row == fBidHitsScope) scopeRow(fHitsScope, fDetHits, fBidHitsOn, fBidHitsOff);
  else if (row == fBidGeomOn) onoff(&TavoCmds::geom, fGeomScope, fDetGeom, true, fBidGeomOn, fBidGeomOff);
  else if (row == fBidGeomOff) onoff(&TavoCmds::geom, fGeomScope, fDetGeom, false, fBidGeomOn, fBidGeomOff);
  else if (row == fBidGeomScope) scopeRow(fGeomScope, fDetGeom, fBidGeomOn, fBidGeomOff);
  else if (row == fBidJets || row == fBidThrust) recon("PX", fThrustOnOff + 2 * fJetsOnOff, 0);
  else if (row == fBidPCut) {
    if (fPCutOnOff == 1) MomentumCut(fPCut, fPCutScope);
    else MomentumCut(0, "ALL ");
  } else if (row == fBidQGBlock) {
    int level = fQGCompl[fQGBlock];
    say("fQGBlock fQGComplValue %s %d\n", fQGBlock.c_str(), level);
    fQGComplValue = level;
    if (fDialog) fDialog->ReloadValues();
  } else if (row == fBidAttLine) {
    auto it = fAttLine.find(fAttLineName);
    std::vector<int> v = it == fAttLine.end() ? std::vector<int>{0, 1, 1} : it->second;
    std::string full = fNameLine.count(fAttLineName) ? fNameLine[fAttLineName] : "";
    say("%s %s Type:%d Width: %d Color: %d\n", fAttLineName.c_str(), full.c_str(), v[0], v[1], v[2]);
    fAttLineType = v[0], fAttLineWidth = v[1], fAttLineColor = v[2];
    fAttLineColorS = short(v[2]);
    if (fDialog) fDialog->ReloadValues();
  }
}
