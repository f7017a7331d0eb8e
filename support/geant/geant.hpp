// GEANT 3.21: global blocks, geometry banks in /GCBANK/, navigation, the
// helix and Runge-Kutta steppers and the random-number sequences.
//
// Blocks are structs with the members in the library's word order (a
// static_assert holds each size); integer words are int32_t, REAL words
// float, Hollerith words int32_t. They start zeroed, as the system sets
// them itself; only set-up nobody in the system touches (the energy binning
// of /GCMULO/, the cuts of /GCCUTS/, the drawing defaults of /GCDRAW/)
// starts with GEANT's defaults.
//
// All numeric words of the geometry banks are REAL, including integer
// quantities (shape code, copy number, medium ...).
//
// Overlapping MANY copies: at every level the search enters the first ONLY
// content holding the point, whatever the positioning order; when only MANY
// ones hold it, the deepest path below them wins (the first of equally deep
// ones). GMEDIA and GTMEDI start it above the topmost MANY level of the
// current path, so the volume at a point does not depend on where the track
// came from. On such a path GTNEXT also stops where the track enters another
// content of a MANY level's mother, or a content of one holding the point
// (INGOTO = -1). A MANY copy is cut by its mother: a point beyond the
// mother is not in it, and GTNEXT stops at the mother's boundary too. The
// content search lists of GGCLOS are not built: contents are searched in
// positioning order.
//
// Negative length parameters of a content take, in each copy, the largest
// values that fit the mother: for an unrotated copy of the mother's shape
// centred along the axes those parameters measure (PCON, PGON: radii, with
// two planes), and for an unrotated BOX anywhere in a BOX, TRD1, TRD2 or a
// TRAP with an unslanted axis (the largest that fits at its place, its z
// extent first). GSPOS refuses other copies with a message; one met when
// tracking (a mother with parameters per copy, a division's cells) is told
// once and holds nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fortran/fortran.hpp"
#include "fortran/intrinsics.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------- blocks
struct Gclink {
  int32_t JDIGI, JDRAW, JHEAD, JHITS, JKINE, JMATE, JPART, JROTM, JRUNG, JSET;
  int32_t JSTAK, JGSTAT, JTMED, JTRACK, JVERTX, JVOLUM, JXYZ, JGPAR, JGPAR2, JSKLT;
};
static_assert(sizeof(Gclink) == 20 * 4);
inline Gclink GCLINK{};
XTAVO_JOB_VALUE(GCLINK);

struct Gconst {
  float PI, TWOPI, PIBY2, DEGRAD, RADDEG, CLIGHT, BIG, EMASS;
};
static_assert(sizeof(Gconst) == 8 * 4);
inline Gconst GCONST{};
XTAVO_JOB_VALUE(GCONST);

struct Gconsx {
  float EMMU, PMASS, AVO;
};
static_assert(sizeof(Gconsx) == 3 * 4);
inline Gconsx GCONSX{};
XTAVO_JOB_VALUE(GCONSX);

struct Gcflag {
  int32_t IDEBUG, IDEMIN, IDEMAX, ITEST, IDRUN, IDEVT, IEORUN, IEOTRI, IEVENT;
  int32_t ISWIT[10];
  int32_t IFINIT[20];
  int32_t NEVENT;
  int32_t NRNDM[2];
};
static_assert(sizeof(Gcflag) == 42 * 4);
inline Gcflag GCFLAG{};
XTAVO_JOB_VALUE(GCFLAG);

struct Gcflax {
  int32_t BATCH, NOLOG;  // LOGICAL
};
inline Gcflax GCFLAX{};
XTAVO_JOB_VALUE(GCFLAX);

struct Gcnum {
  int32_t NMATE, NVOLUM, NROTM, NTMED, NTMULT, NTRACK, NPART, NSTMAX, NVERTX, NHEAD, NBIT;
};
static_assert(sizeof(Gcnum) == 11 * 4);
inline Gcnum GCNUM{};
XTAVO_JOB_VALUE(GCNUM);

struct Gcnumx {
  int32_t NALIVE, NTMSTO;
};
inline Gcnumx GCNUMX{};
XTAVO_JOB_VALUE(GCNUMX);

struct Gcunit {
  int32_t LIN, LOUT, NUNITS, LUNITS[5];
};
static_assert(sizeof(Gcunit) == 8 * 4);
inline Gcunit GCUNIT{};
XTAVO_JOB_VALUE(GCUNIT);

struct Gcmail {
  char CHMAIL[132];
};
static_assert(sizeof(Gcmail) == 132);
inline Gcmail GCMAIL{};
XTAVO_JOB_VALUE(GCMAIL);

struct Gclist {
  int32_t NHSTA, NGET, NSAVE, NSETS, NPRIN, NGEOM, NVIEW, NPLOT, NSTAT;
  int32_t LHSTA[20], LGET[20], LSAVE[20], LSETS[20], LPRIN[20], LGEOM[20], LVIEW[20],
      LPLOT[20], LSTAT[20];
};
static_assert(sizeof(Gclist) == 189 * 4);
inline Gclist GCLIST{};
XTAVO_JOB_VALUE(GCLIST);

struct Gctime {
  float TIMINT, TIMEND;
  int32_t ITIME, IGDATE, IGTIME;
};
static_assert(sizeof(Gctime) == 5 * 4);
inline Gctime GCTIME{};
XTAVO_JOB_VALUE(GCTIME);

struct Gccuts {
  float CUTGAM, CUTELE, CUTNEU, CUTHAD, CUTMUO, BCUTE, BCUTM, DCUTE, DCUTM, PPCUTM, TOFMAX;
  float GCUTS[5];
};
static_assert(sizeof(Gccuts) == 16 * 4);
// GEANT 3.21's default cuts (GeV) and time-of-flight limit (s).
inline Gccuts GCCUTS{0.001f, 0.001f, 0.01f, 0.01f, 0.01f, 0.001f, 0.001f, 0.001f, 0.001f, 0.002f, 1e10f, {}};
XTAVO_JOB_VALUE(GCCUTS);

struct Gcdraw {
  int32_t NUMNOD, MAXNOD, NUMND1, LEVVER, LEVHOR, MAXV, IPICK, MLEVV, MLEVH, NWCUT;
  int32_t JNAM, JMOT, JXON, JBRO, JDUP, JSCA, JDVM, JPSM, JNAM1, JMOT1, JXON1, JBRO1, JDUP1,
      JSCA1, JULEV, JVLEV;
  int32_t LOOKTB[16];
  float GRMAT0[10];
  float GTRAN0[3];
  int32_t IDRNUM;
  float GSIN[41];
  float GCOS[41];
  float SINPSI, COSPSI, GTHETA, GPHI, GPSI, GU0, GV0, GSCU, GSCV;
  int32_t NGVIEW, ICUTFL, ICUT;
  float CTHETA, CPHI, DCUT;
  int32_t NSURF, ISURF;
  float GZUA, GZVA, GZUB, GZVB, GZUC, GZVC, PLTRNX, PLTRNY;
  int32_t LINATT, LINATP, ITXATT, ITHRZ, IPRJ;
  float DPERS;
  int32_t ITR3D, IPKHIT, IOBJ, LINBUF;
  int32_t MAXGU, MORGU, MAXGS, MORGS, MAXTU, MORTU, MAXTS, MORTS;
  int32_t IGU, IGS, ITU, ITS;
  int32_t NKVIEW;
  int32_t IDVIEW;
  int32_t NOPEN, IGMR, IPIONS, ITRKOP, IHIDEN;
  float ZZFU, ZZFV;
  int32_t MYISEL;
  float DDUMMY[15];
};
static_assert(sizeof(Gcdraw) == 210 * 4);
// GEANT 3.21's drawing defaults: view angles 45/135/0, screen origin 10/10,
// scale 0.015, no zoom, 20 cm plot frame, perspective distance 1000.
Gcdraw gcdraw_defaults();
inline Gcdraw GCDRAW = gcdraw_defaults();
XTAVO_JOB_VALUE(GCDRAW);

struct Gctmed {
  int32_t NUMED;
  int32_t NATMED[5];
  int32_t ISVOL, IFIELD;
  float FIELDM, TMAXFD, STEMAX, DEEMAX, EPSIL, STMIN, CFIELD, PREC;
  int32_t IUPD, ISTPAR, NUMOLD;
};
static_assert(sizeof(Gctmed) == 19 * 4);
inline Gctmed GCTMED{};
XTAVO_JOB_VALUE(GCTMED);

struct Gctlit {
  float THRIND, PMIN, DP, DNDL;
  int32_t JMIN, ITCKOV, IMCKOV, NPCKOV;
};
inline Gctlit GCTLIT{};
XTAVO_JOB_VALUE(GCTLIT);

struct Gctrak {
  float VECT[7];
  float GETOT, GEKIN;
  float VOUT[7];
  int32_t NMEC;
  int32_t LMEC[30];
  int32_t NAMEC[30];
  int32_t NSTEP, MAXNST;
  float DESTEP, DESTEL, SAFETY, SLENG, STEP, SNEXT, SFIELD, TOFG, GEKRAT, UPWGHT;
  int32_t IGNEXT, INWVOL, ISTOP, IGAUTO, IEKBIN, ILOSL, IMULL, INGOTO;
  int32_t NLDOWN, NLEVIN, NLVSAV, ISTORY;
};
static_assert(sizeof(Gctrak) == 101 * 4);
inline Gctrak GCTRAK{};
XTAVO_JOB_VALUE(GCTRAK);

struct Gctpol {
  float POLAR[3];
  int32_t NAMEC1[30];
};
inline Gctpol GCTPOL{};
XTAVO_JOB_VALUE(GCTPOL);

struct Gcvolu {
  int32_t NLEVEL;
  int32_t NAMES[15];
  int32_t NUMBER[15];
  int32_t LVOLUM[15];
  int32_t LINDEX[15];
  int32_t INFROM, NLEVMX;
  int32_t NLDEV[15];
  int32_t LINMX[15];
  float GTRAN[15][3];   // GTRAN(3,15): GTRAN[n-1][i-1]
  float GRMAT[15][10];  // GRMAT(10,15)
  float GONLY[15];
  float GLX[3];
};
static_assert(sizeof(Gcvolu) == 306 * 4);
inline Gcvolu GCVOLU{};
XTAVO_JOB_VALUE(GCVOLU);

struct Gckine {
  int32_t IKINE;
  float PKINE[10];
  int32_t ITRA, ISTAK, IVERT, IPART, ITRTYP;
  int32_t NAPART[5];
  float AMASS, CHARGE, TLIFE;
  float VERT[3];
  float PVERT[4];
  int32_t IPAOLD;
};
static_assert(sizeof(Gckine) == 32 * 4);
inline Gckine GCKINE{};
XTAVO_JOB_VALUE(GCKINE);

struct Gcmate {
  int32_t NMAT;
  int32_t NAMATE[5];
  float A, Z, DENS, RADL, ABSL;
};
static_assert(sizeof(Gcmate) == 11 * 4);
inline Gcmate GCMATE{};
XTAVO_JOB_VALUE(GCMATE);

struct Gcsets {
  int32_t IHSET, IHDET, ISET, IDET, IDTYPE, NVNAME;
  int32_t NUMBV[20];
};
static_assert(sizeof(Gcsets) == 26 * 4);
inline Gcsets GCSETS{};
XTAVO_JOB_VALUE(GCSETS);

struct Gcmulo {
  float SINMUL[101], COSMUL[101], SQRMUL[101];
  float OMCMOL, CHCMOL, EKMIN, EKMAX;
  int32_t NEKBIN, NEK1;
  float EKINV, GEKA, GEKB;
  float EKBIN[200];
  float ELOW[200];
};
static_assert(sizeof(Gcmulo) == 712 * 4);
// The energy binning of GEANT 3.21: 90 bins from 1e-5 to 1e4 GeV.
Gcmulo gcmulo_defaults();
inline Gcmulo GCMULO = gcmulo_defaults();
XTAVO_JOB_VALUE(GCMULO);

struct Gcjloc {
  int32_t NJLOC[2];
  int32_t JTM, JMA, JLOSS, JPROB, JMIXT, JPHOT, JANNI, JCOMP, JBREM, JPAIR, JDRAY, JPFIS,
      JMUNU, JRAYL, JMULOF, JCOEF, JRANG;
};
static_assert(sizeof(Gcjloc) == 19 * 4);
inline Gcjloc GCJLOC{};
XTAVO_JOB_VALUE(GCJLOC);

struct Gcloca {
  int32_t NLOCAL[2];
  int32_t LOCAL[20];
};
static_assert(sizeof(Gcloca) == 22 * 4);
inline Gcloca GCLOCA{};
XTAVO_JOB_VALUE(GCLOCA);

struct Gcchan {
  int32_t LSAMVL;  // LOGICAL
};
inline Gcchan GCCHAN{};
XTAVO_JOB_VALUE(GCCHAN);

struct Gcpoly {
  int32_t IZSEC, IPSEC;
};
inline Gcpoly GCPOLY{};
XTAVO_JOB_VALUE(GCPOLY);

struct Gcking {
  int32_t KCASE, NGKINE;
  float GKIN[100][5];
  float TOFD[100];
  int32_t IFLGK[100];
};
static_assert(sizeof(Gcking) == 702 * 4);
inline Gcking GCKING{};
XTAVO_JOB_VALUE(GCKING);

struct Gcrndm {
  int32_t JSEQ[2];
  int32_t ISEED[215][2];
};
static_assert(sizeof(Gcrndm) == 432 * 4);
inline Gcrndm GCRNDM{};
XTAVO_JOB_VALUE(GCRNDM);

struct Gcopti {
  int32_t IOPTIM;
};
inline Gcopti GCOPTI{};
XTAVO_JOB_VALUE(GCOPTI);

struct Gchvir {
  int32_t JVIRT, JVDIV, JCONT2, JCONT;
};
inline Gchvir GCHVIR{};
XTAVO_JOB_VALUE(GCHVIR);

// Shape codes.
namespace geant {
enum Shape : int {
  kBOX = 1, kTRD1 = 2, kTRD2 = 3, kTRAP = 4, kTUBE = 5, kTUBS = 6, kCONE = 7, kCONS = 8,
  kSPHE = 9, kPARA = 10, kPGON = 11, kPCON = 12, kELTU = 13, kHYPE = 14, kGTRA = 28, kCTUB = 29
};
// Shape code of a name ("BOX ", "TUBE" ...), 0 when unknown.
int shape_code(std::string_view name);
// Number of parameters a shape needs (PGON/PCON: from their NZ word), -1 unknown.
int shape_npar(int ishape, const float* par, int npar);

// Integer value of a REAL bank word (0 when it is not a finite, moderate number).
inline int word_int(float v) { return (v > -1e8f && v < 1e8f) ? static_cast<int>(v) : 0; }

// Internal constants of the library (double precision).
constexpr double kDegRad = 0.0174532925199432958;
constexpr double kRadDeg = 57.2957795130823209;
constexpr double kBig = 1e10;
constexpr double kPmass = 0.9382723128;

// Sets up /GCBANK/ as GEANT's store (MZSTOR, a constants division, /GCLINK/
// as a permanent link area) when the store is not set up yet. The system's
// initialisation does this itself; tests and tools call it.
void init_store();
// Drops every geometry structure and clears the GEANT blocks (tests).
void reset_geometry();
// Last error message printed by a GEANT routine (tests).
const std::string& last_message();

// Field hook of GUFLD: the system, a test or a tool installs its field here.
void set_field(std::function<void(const float* x, float* f)> field);
}  // namespace geant

// ---------------------------------------------------------------- output
// Prints CHMAIL of /GCMAIL/ on LOUT with LINBEF empty lines before it and
// LINAFT after it.
void GMAIL(int LINBEF, int LINAFT);

// ---------------------------------------------------------------- geometry definition
// Shapes by name (4 characters), parameters as the user gives them.
void GSVOLU(std::string_view NAME, std::string_view SHAPE, int NMED, const float* PAR, int NPAR,
            int& IVOLU);
void GSPOS(std::string_view NAME, int NR, std::string_view MOTHER, float X, float Y, float Z,
           int IROT, std::string_view KONLY);
void GSPOSP(std::string_view NAME, int NR, std::string_view MOTHER, float X, float Y, float Z,
            int IROT, std::string_view KONLY, const float* PAR, int NPAR);
void GSDVN(std::string_view NAME, std::string_view MOTHER, int NDIV, int IAXIS);
void GSROTM(int IROT, float THETA1, float PHI1, float THETA2, float PHI2, float THETA3,
            float PHI3);
void GSTMED(int ITMED, std::string_view NATMED, int NMAT, int ISVOL, int IFIELD, float FIELDM,
            float TMAXFD, float STEMAX, float DEEMAX, float EPSIL, float STMIN,
            const float* UBUF, int NWBUF);
void GSMATE(int IMAT, std::string_view NAMATE, float A, float Z, float DENS, float RADL,
            float ABSL, const float* UBUF, int NWBUF);
void GSPART(int IPART, std::string_view NAPART, int ITRTYP, float AMASS, float CHARGE,
            float TLIFE, const float* UBUF, int NWBUF);
// The standard particle table (codes 1-50).
void GPART();
void GFPART(int IPART, std::string& CHNPAR, int& ITRTYP, float& AMASS, float& CHARGE,
            float& TLIFE, float* UB, int& NWB);
// Volume attributes: WORK SEEN LSTY LWID COLO FILL SET DET DTYP NODE.
void GSATT(std::string_view NAME, std::string_view IOPT, int IVAL);
void GGCLOS();

// ---------------------------------------------------------------- navigation
void GMEDIA(const float* X, int& NUMED);
void GTMEDI(const float* X, int& NUMED);
void GINVOL(const float* X, int& ISAME);
void GTNEXT();
// Global <-> local of the current level: IFLAG 1 point, 2 direction.
void GMTOD(const float* XM, float* XD, int IFLAG);
void GDTOM(const float* XD, float* XM, int IFLAG);
// Point-in-shape test on local coordinates; IYES 1 inside (surface included).
void GINME(const float* X, int ISH, const float* PAR, int& IYES);
void GEKBIN();
// User inside test for shapes of the user's own; the library's version is GINME.
void GUINME(const float* X, int ISH, const float* PAR, int& IYES);

// ---------------------------------------------------------------- steppers
void GUSWIM(float CHARGE, float STEP, const float* VECT, float* VOUT);
void GHELIX(float CHARGE, float STEP, const float* VECT, float* VOUT);
void GHELX3(float FIELD, float STEP, const float* VECT, float* VOUT);
void GRKUTA(float CHARGE, float STEP, const float* VECT, float* VOUT);
// User field in kG at X (cm). The library's default gives zero field (or
// the geant::set_field hook).
void GUFLD(const float* X, float* F);

// ---------------------------------------------------------------- detectors
void GSDET(std::string_view IUSET, std::string_view IUDET, int NV, const std::string* NAMESV,
           const int* NBITSV, int IDTYPE, int NWHI, int NWDI, int& ISET, int& IDET);
void GSDETH(std::string_view IUSET, std::string_view IUDET, int NH, const std::string* NAMESH,
            const int* NBITSH, const float* ORIG, const float* FACT);
void GSDETA(std::string_view IUSET, std::string_view IUDET, std::string_view IUALI, int NWHI,
            int NWDI, int& IALI);

// ---------------------------------------------------------------- random numbers
void GRNDM(float* RVEC, int LEN);
void GRNDMQ(int& IS1, int& IS2, int ISEQ, std::string_view CHOPT);
void GRANOR(float& A, float& B);
