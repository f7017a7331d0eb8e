// The HIGZ- and HPLOT-style bridge: histogram plots, 2-D primitives and
// attributes drawn into the gfx canvases.
#pragma once
#include <string>

#include "fortran/fortran.hpp"
#include "gfx/gfx.hpp"
#include "fortran/job_state.hpp"

// ------------------------------------------------------------- HIGZ / HPLOT
// gCurrentHist, the id HBOOK1/HBOOK2 made last, is the registry's (hbook.hpp).
inline int gNfuncs = 0;
inline int gLogx = 0, gLogy = 0, gLogz = 0;
inline std::string gHplTitle;
inline double gLegoWw = 20.0, gLegoWh = 20.0;
inline gfx::ItemRef<gfx::Text2D> gScaleText;
inline float gScale = 100.0f;
inline int gNormTrans = 1;
inline double gHigzWw = 20.0, gHigzWh = 20.0;
inline double gTextSize = 0.03;
inline int gTextHalign = 1, gTextValign = 1;
inline int gTextColor = 1;
inline int gTextFontPrec = 60;
inline int gLineColor = 1;
inline int gFillColor = 1;
inline int gFillStyle = 1001, gFillStyleIndex = 3003;
inline short gCurrentColor = 0;
// The colour a line, marker or text of an index is drawn in on the white
// canvases: yellow as dark gold, the undefined colour 0 (white) as grey; the
// others as they are. Fill areas keep their colour.
int shown_colour(int c);

// /HIATT/: HIGZ attribute words; 20 and 21 say the workstation is open and active.
inline fortran::Common<50> HIATT;
XTAVO_JOB_BLOCK(HIATT);

// The histogram map's view of a registry id (null when not booked here).
gfx::HistBase* bridge_hist(int id);
gfx::Stack& bridge_stack();

void HPLOT(int id, const std::string& chopt, const std::string& chcase, int num);
void HPLEGO(int id, float theta, float phi);
void HPLTAB(int id, int npar, const float* par, const std::string& chopt);
void HPLTAB_C(int id, const char* chopt);
void HPLFUN(const float* x, const float* y, int n, const std::string& chopt);
void HPLINE(const float* x, const float* y, int n, const std::string& chopt);
void HPLAX(const std::string& xtitle, const std::string& ytitle);
void HPLOPT(const std::string& chopt, int n);
void HPLOPT_C(const char* chopt);
void HPLGIV(float& x1, float& y1, float& x2, float& y2);
void HPLTIT(const std::string& title);
void HPLTIT_C(const char* title);
void IPL(int n, const float* x, const float* y);
void IFA(int n, const float* x, const float* y);
void ITX(float x, float y, const std::string& text);
void ITX_C(float x, float y, const char* text);
void ISELNT(int nt);
void ISCHH(float chh);
void ISTXAL(int h, int v);
void ISTXCI(int ci);
void ISTXFP(int font, int prec);
void ISPLCI(int ci);
void ISFACI(int ci);
void ISFAIS(int is);
void ISFASI(int is);
void ISCR(int wkid, int ci, float r, float g, float b);
void ICLRWK(int wkid, int flag);
void IUWK(int wkid, int flag);
void IDAWK(int wkid);
void IGQWK(int wkid, const std::string& pname, float& rval);
void IRQLC(int kwkid, int lcdnr, int& istat, int& nt, float& px, float& py);
void QHQLC(int kwkid, int lcdnr, int& istat, int& nt, float& px, float& py);
// Routines that do nothing.
void IOPWK(int, int, int);
void IACWK(int);
void ICLWK(int);
void IGMETA(int, int);
void IGRNG(float, float);
void IGSET(const std::string&, float);
void IPM(int, const float*, const float*);
void IRQST(int, int, int&, int&, std::string&);
void ISLN(int);
void ISLWSC(float);
void ISMK(int);
void ISPMCI(int);
void ISVP(int, float, float, float, float);
void ISWN(int, float, float, float, float);
void HPLNUL();
void HPLSET(const std::string&, float);
void HPLSIZ(float, float, const std::string&);
void HPLSOF(float, float, const std::string&, float, float, float, int);
// Divides the plot window into nx by ny zones; the next HPLOT goes into zone
// `first` and each later one into the next, a full page starting a new one;
// option S keeps the page on show.
void HPLZON(int nx, int ny, int first, const std::string& opt);
inline constexpr const char* kZonesCanvas = "C_Xtavo_zones";
// The interpreter interface: nothing is declared to or run by an
// interpreter (addresses and results 0, error indicators 0).
int CSADDR(const std::string& name);
void CSCOM(const std::string& names);
void CSEXEC(const std::string& routine, int& ierr);
void CSEXT(const std::string& names);
void CSINIT(int nwords);
int CSJCAL(int address, int nargs);
void CSJSUB(int address, int nargs);
void CSPAUS(const std::string& text);
void CSSETL(int level);
