// The command object gRC: windows, event navigation, views, display options,
// block printing and dialogs; the settings macro, line-style bundles and help texts.
#pragma once
#include <map>
#include <stack>
#include <string>
#include <vector>

#include "bridges/window_state.hpp"
#include "display_app/kvq_dialog.hpp"
#include "gfx/gfx.hpp"

// ------------------------------------------------ the command object's windows
class TavoCmds;
inline TavoCmds* gRC = nullptr;
inline int gScreenWidth = 0;
inline int gScreenHeight = 0;
inline gfx::CanvasRef gCanvasCmd;
inline gfx::Ref<gfx::SceneViewer> gGLViewer;
inline int gIniHigz = 0;

using ButtonRef = gfx::ItemRef<gfx::Button>;
inline ButtonRef gB_xyView, gB_yzView, gB_xzView, gB_SideView, gB_Dzdisp, gB_Dzddiv, gB_Options, gB_Curr;
// Toggle buttons nothing creates; the toggles recolour them when they exist.
inline ButtonRef gB_ThrustOnOff, gB_JetsOnOff, gB_ApplyPCut, gB_ColorCT, gB_HitsOnOff;

// ------------------------------------------------------------ command object
class TavoCmds {
 public:
  enum { kViewXY = 0, kViewXZ = 1, kViewYZ = 2, kViewSide = 3 };
  enum { kDisplayOptions = 0, kPrintData = 1, kSavePicture = 2, kSaveSettings = 3 };
  enum { kIdOptions = 0, kIdPrintQG = 1 };

  TavoCmds();

  // Application windows
  void ChangeBColor(gfx::Button* b);
  void HandleClose3DWindow();
  void HandleCloseCmdWindow();
  void HandleCloseOGLWindow();
  void quit();
  void CloseDown(int id);
  void help();

  // Event navigation
  void SetMuonFile(const std::string& f) { fMuonFile = f; }
  void SetElectronFile(const std::string& f) { fElectronFile = f; }
  void SetTauFile(const std::string& f) { fTauFile = f; }
  void SetHadronFile(const std::string& f) { fHadronFile = f; }
  void SetCosmicsFile(const std::string& f) { fCosmicsFile = f; }
  void SetAnyEventFile(const std::string& f) { fAnyEventFile = f; }
  void anyevent();
  void hadron();
  void electron();
  void muon();
  void tau();
  void cosmic();
  void next();
  void trig();
  void previous();
  void qvtrig();
  void skip(int nev = 1000, int nproc = 0);
  void getevent(int ev = 0, int run = 0);
  void rewind();
  void GotoEvent();
  void StoreEventNumber();
  void ClearEventNumbers();
  int GetNwGNRL();
  void rsevct();
  void file(const std::string& name, const std::string& type = "DDST", const std::string& dir = "IN",
            int recl = 0, const std::string& zopt = "L   ", const std::string& ropt = ".   ");
  void redraw();
  // Removes the popup menu of that title from a window's menu bar, its
  // entries first; nothing when there is none.
  static void RemoveMenu(gfx::CanvasWindow* bar, const std::string& title);

  // Views, zoom and picking
  void xyview();
  void yzview();
  void xzview();
  void sideview(int plane = 0);
  void DoView();
  void zoom2();
  void unzoom2();
  void viewOpenGL();
  void HandleClicked(const gfx::Item* obj, int button, int state);
  void HandleMouseOver(const gfx::Item* obj, int value);
  void setincreaselw();
  void SetColorTracks(int docolor = 1) { gColorTracks = docolor; }
  void colorctonoff();

  // Display options and plots
  void geom(const std::string& idet = "CJ", int iflag = 1, int isect = 0);
  void hits(const std::string& idet = "CJ", int iflag = 1, int isect = 0);
  void recon(const std::string& idet = "PX", int iflag = 1, int isect = 0);
  void dst(const std::string& btype = "VRTX", int clevel = 2);
  void fillbox(int igrfil = 3, const std::string& igrfed = "ON  ", int igrisi = 3045);
  void MomentumCut(float p = 0, const std::string& scope = "ALL ");
  void attline(const std::string& btype = "CJT", int type = 1, int width = 1, int color = 1);
  void save_attributes(const std::string& filename = "ms.kumac");
  // The picture on show into a file: the view command METAF, the format
  // from the name's extension (.ps, .pdf, .svg); no name: META_001, ...
  void metafile(const std::string& name = "");
  // The file rows of the dialogs: the picture and the settings file.
  void savepicture() { metafile(fPictureFile); }
  void savesettings() { save_attributes(fSettingsFile); }
  void readsettings();
  void lego(const std::string& name = "ALL", float theta = 45, float phi = 45, const std::string& iopr = "LINZ");
  void dedx(int itrk = -1, float dedxlo = 5, float dedxhi = 55);
  void siroll(int iladd = 0, int iflag = 0, float zmin = -9, float zmax = 9, float phmin = 0,
              float phmax = 6.2832f);
  void setdst() { dst(fQGBlock, fQGComplValue); }
  void setattline() { attline(fAttLineName, fAttLineType, fAttLineWidth, fAttLineColor); }
  void pcutonoff();
  void jetsonoff();
  void thrustonoff();
  gfx::HelpWindow* helpdst();
  gfx::HelpWindow* helpattline();
  // The bundle's 4-character abbreviation and a zero into abrev; 0 when known.
  int getabrav(const std::string& name, char* abrev);

  // DST block printing
  void printqg(const std::string& name = "CTRK", int nr = 0);
  void printqg_withdoc(const std::string& name = "CTRK", int nr = 0);
  void PrintQGData();
  void printqgterse();
  void OpenDzdisp();
  void dzdisp(const std::string& ctop = "REV", int numid = 0, const std::string& mtyp = "POST");
  void dzddiv(const std::string& ctop = "IQVDIV", const std::string& mtyp = "POST");
  void HandleCloseDzDispWindow();

  // Dialogs and menus
  void Actions();
  void DisplayOptions();
  void BuildMenu();
  void HandleMenu(int id);
  void CRButtonPressed(int id, int row, gfx::Canvas* obj);
  TGKvqValuesAndText* fDialog = nullptr;     // display options
  TGKvqValuesAndText* fDialogCmd = nullptr;  // actions
  std::vector<std::string> fRow_lab, fRow_labCmd;
  void* fValp[100] = {};
  void* fValpCmd[100] = {};
  int fBidHitsOn = 0, fBidHitsOff = 1, fBidHitsScope = 2, fBidGeomOn = 3, fBidGeomOff = 4, fBidGeomScope = 5;
  int fBidColorTracks = 6, fBidJets = 7, fBidThrust = 8, fBidPCut = 9, fBidQGBlock = 21, fBidQGComplexity = 22;
  int fBidAttLine = 26, fBidAttLineColor = 28, fBidAttLineWidth = 29, fBidAttLineType = 30;
  int fBidEventType = 0, fBidViewType = 9;
  short fAttLineColorS = 1;  // the colour row's 16-bit variable

  // Members, in the order the command object keeps them.
  std::map<std::string, int> fQGCompl;
  std::map<std::string, std::vector<int>> fAttLine;
  std::map<std::string, std::string> fNameLine;
  int fHitsOn = 0, fHitsOff = 1;
  std::string fHitsScope, fDetHits;
  int fGeomOn = 0, fGeomOff = 0;
  std::string fGeomScope, fDetGeom = "CZME";
  int fThrustOnOff = 0, fJetsOnOff = 0, fPCutOnOff = 0;
  float fPCut = 0.2f;
  std::string fPCutScope = "ALL";
  std::string fThickenScope = "TRACKS";
  float fThicken = 1.0f;
  std::string fEventType;
  std::string fDetTypeQG = "GNRL";
  int fBlockNrQG = 0;
  int fWithDocuQG = 0;
  std::string fViewType;
  std::string fPictureFile = "xtavo.pdf", fSettingsFile = "ms.kumac";
  std::string fQGBlock;
  int fQGComplValue = 1;
  std::string fAttLineName;
  int fAttLineType = 0, fAttLineWidth = 1, fAttLineColor = 1;
  int fCurrentRun = -1, fPreviousRun = -1, fCurrentEvent = -1, fPreviousEvent = -1;
  int fTotalEvents = 0;
  int fRunNr = 0, fEventNr = 0;
  std::stack<int> fEventNumbers, fRunNumbers;
  std::string fMuonFile, fElectronFile, fTauFile, fHadronFile, fCosmicsFile, fAnyEventFile;
  gfx::Ref<gfx::SceneViewer> fFrameOGL;
  gfx::CanvasRef fRootC3D;
  gfx::CanvasRef fRootCanvas;
  double fZoom = 0.78;
  double fYZCameraAngle = 0.0;
  double fCenter[3] = {0, 0, 0};
  int fViewDir = 0;

 private:
  void openclass(const std::string& name);
  void readLineStyles();
};

void RSEVCT();
// Settings-macro line parsing (one "set/line" line): false stops the reading.
bool tavo_line_style(TavoCmds& rc, const std::string& rawline);

// Polyline bundles of the line-style command: mark, abbreviation, name.
struct PolylineBundle {
  char mark;
  std::string abbrev, name;
};
const std::vector<PolylineBundle>& polyline_bundles();

// The line-style lookup with a name of LEN characters (through the drawing
// package's QHPLNA); the abbreviation comes back blank-padded to 5.
void QHPLNA_F(const std::string& name, int len, std::string& abbrev5, int& status);

// Help texts of the DST and LINESTYLE commands.
const std::string& dst_command_help();
const std::string& linestyle_command_help();
