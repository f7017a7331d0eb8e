// The PHIGS-style bridge: structures, primitives and attributes drawn into
// the 3-D event canvas.
#pragma once
#include <string>
#include <vector>

namespace gfx {
class Item;
}

// ------------------------------------------------------------ PHIGS bridge
inline int gStrnr = 0;
inline int gElmid = 0;
inline int gLcolour = 1;
inline int gPltype = 1;
inline float gPlwidth = 1.0f;
inline int gPmcolour = 1;
inline float gMarkSize = 1.0f;
inline int gTcolour = 1;
inline int gPfacolour = 4;
inline float gCharH = 0.015f;
inline int gTalign_h = 1, gTalign_v = 1;
inline const short PartCol[5] = {6, 7, 4, 3, 2};
inline const short kColUndef = 0;

void PPL3(int n, const float* x, const float* y, const float* z);
void PPM3(int n, const float* x, const float* y, const float* z);
void PTX3(float x, float y, float z, const float* tdx, const float* tdy, const float* tdz, const std::string& text);
void PTX3_C(float x, float y, float z, const float* tdx, const float* tdy, const float* tdz, const char* text);
void PTX(float x, float y, const std::string& text);
void PTX_C(float x, float y, const char* text);
void PPL(int n, const float* x, const float* y);
void PFA(int n, const float* x, const float* y);
void PFA3(int n, const float* x, const float* y, const float* z);
void PDAS();
void PUWK(int wkid, int regfl);
void POPST(int strid);
void PSPKID(int pkid);
void PSPLCI(int coli);
void PSICI(int coli);
void PSPMCI(int coli);
void PSTXCI(int coli);
void PSLN(int ltype);
void PSLWSC(float lwidth);
void PSMKSC(float mszsf);
void PSCHH(float chh);
void PSTXAL(int txalh, int txalv);
void PQCR(int wkid, int coli, int type, int ccsbsz, int& errind, int& ncc, float* cspec);
void PQSTRS(int& status);
// Structure names by number, in the order they were made: the drawing
// package's structure store keeps its entries here, and a primitive takes
// the name of the structure open when it is drawn.
struct StructureName {
  int number;
  std::string name;  // 8 characters, blank-padded
};
std::vector<StructureName>& structure_names();
// The name of structure number strid, blank-padded to 8; "$ERROR  " and an
// error message of the store's lookup (QHSTGC) when no structure has it.
void structure_name(int strid, std::string& name8);
// The same without the trailing blanks.
void STRNAM(int strid, std::string& name);
// The live objects made while structure strid was open, in order.
std::vector<gfx::Item*> phigs_structure_items(int strid);
// The objects of structure strid painted first, under every other object of
// their canvas (a structure rebuilt alone keeps its place in the picture).
void phigs_lower_structure(int strid);
// Name, kind and title of a new object by the bridge's naming rule.
void phigs_object_name(const std::string& strname, int elmid, float value, std::string& name,
                       std::string& kind, std::string& title);

// ---------------------------------------------------- routines that do nothing
// Workstations, structures, viewing and input devices are not kept: these take
// their arguments and leave every output unchanged. Only PDST acts: it removes
// the objects made while its structure number was open, so that a structure
// drawn again does not pile up copies.
void POPPH(int errfil, int bufa);
void PCLPH();
void POPWK(int wkid, int conid, int wtype);
void PCLWK(int wkid);
void PCLST();
void PDST(int strid);
void PPOST(int wkid, int strid, float prior);
void PUPAST(int wkid);
void PRST(int wkid, int cofl);
void PCELST(int strid);
void PELS(int strid, int stepid, int sdir, int ninc, const int* incl, int nexc, const int* excl, int& errind,
          int& status, int& fepid);
void PSEP(int epi);
void PSEDM(int edmode);
void PLB(int label);
void PSDUS(int wkid, int defmod, int modmod);
void PFLUSH(int wkid);
void PMSG(int wkid, const std::string& msg);
void PPREC(int il, const int* ia, int rl, const float* ra, int sl, const int* lstr, const std::string* str, int mldr,
           int& errind, int& ldr, std::string* datrec);
// Name sets.
void PADS(int n, const int* names);
void PRES(int n, const int* names);
// Viewing: matrices are 4x4 in column order, limits (x1, x2, y1, y2, z1, z2).
void PEVMM3(const float* vwwnlm, const float* pjvplm, int pjtype, const float* pjrefp, float vpld, float bpld,
            float fpld, int& errind, float* vwmpmt);
void PEVOM3(float vwrx, float vwry, float vwrz, float vpnx, float vpny, float vpnz, float vupx, float vupy,
            float vupz, int& errind, float* vwormt);
void PSVWR3(int wkid, int viewi, const float* vwormt, const float* vwmpmt, const float* vwcplm, int xyclpi,
            int bclipi, int fclipi);
void PSVWI(int viewi);
void PSWKW3(int wkid, const float* wkwn);
void PSWKV3(int wkid, const float* wkvp);
void PSLMT3(const float* xfrmt, int compty);
void PSMCV3(int op, int nhalfs, const float* halfsp);
// Input devices.
void PINCH3(int wkid, int chdnr, int istat, int ichnr, int pet, const float* evol, int ldr, const std::string& datrec);
void PINLC3(int wkid, int lcdnr, int iviewi, float ipx, float ipy, float ipz, int pet, const float* evol, int ldr,
            const std::string& datrec);
void PINST3(int wkid, int stdnr, int lostr, const std::string& istr, int pet, const float* evol, int ldr,
            const std::string& datrec);
void PINST(int wkid, int stdnr, int lostr, const std::string& istr, int pet, const float* earea, int ldr,
           const std::string& datrec);
void PINVL3(int wkid, int vldnr, float ival, int pet, const float* evol, int ldr, const std::string& datrec);
void PGTCH(int& stat, int& chnr);
void PGTVL(float& val);
void PRQLC3(int wkid, int lcdnr, int& stat, int& viewi, float& px, float& py, float& pz);
void PRQPK(int wkid, int pkdnr, int depth, int& stat, int& rpd, int* pp);
void PSCHM(int wkid, int chdnr, int mode, int esw);
void PSLCM(int wkid, int lcdnr, int mode, int esw);
void PSSTM(int wkid, int stdnr, int mode, int esw);
void PSVLM(int wkid, int vldnr, int mode, int esw);
void PSPKFT(int wkid, int pkdnr, int isn, const int* is, int esn, const int* es);
void PSISM(int wkid, int skdnr, int mode, int esw);
void PSMLC3(int wkid, int lcdnr, int& viewi, float& px, float& py, float& pz);
void PSMST(int wkid, int stdnr, int& lostr, std::string& str);
void PWAIT(float tout, int& wkid, int& icl, int& idnr);
// Attributes kept by no primitive.
void PSCHSP(float chsp);
void PSCHUP(float chux, float chuy);
void PSCHXP(float chxp);
void PSCR(int wkid, int ci, int nccs, const float* cspec);
void PSIASF(int aspid, int asf);
void PSIS(int ints);
void PSISI(int styli);
void PSMK(int mtype);
void PSTXFN(int font);
void PSTXPR(int prec);
// Inquiries that answer nothing.
void PQCF(int wtype, int& errind, int& ncoli, int& cola, int& npci);
void PQDLC3(int wtype, int devno, int mldr, int& errind, int& dviewi, float* dpos, int& ol, int* pet, float* evol,
            int& ldr, std::string* datrec);
void PQDSP3(int wtype, int& errind, int& dcunit, float& dx, float& dy, float& dz, int& rx, int& ry, int& rz);
void PQPOST(int wkid, int n, int& errind, int& number, int& strid, float& prior);
