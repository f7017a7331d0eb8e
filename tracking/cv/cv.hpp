// The vertex drift chamber processor (CV): protocol entries, cards, options
// tree, calibration structure, raw data, hits and their accessors.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /CVLINK/: 32 structural links holding the CV bank addresses.
inline fortran::Common<32> CVLINK;
XTAVO_JOB_BLOCK(CVLINK);
namespace cvl {
constexpr int LCVFST = 1, LCVCT = 2, LCVRA = 3, LCVDS = 4, LCVHT = 5, LCVHS = 6, LCVHD = 7;
constexpr int LCVTT = 8, LCVTF = 9, LCVTA = 10, LCVTZ = 11, LCVTS = 12, LCVTH = 13, LCVTR = 14;
constexpr int LCVMT = 15, LCVAT = 16, LCVUT = 18, LCVCS = 20, LCVCW = 21, LCVAS = 23, LCVAW = 26;
constexpr int LCVQG = 31, LCVLST = 32;
}  // namespace cvl

// /CVFFRD/: the 813 card values, in card order.
inline fortran::Common<813> CVFFRD;
XTAVO_JOB_BLOCK(CVFFRD);
namespace cvf {
constexpr int CV = 1, CVPATR = 21, CVCAUP = 25, CVZRLT = 31, CVDUMH = 35, CVDUMR = 39, CVDUMT = 43;
constexpr int CVMATC = 47, CVMMAS = 49, CVHITS = 55, CVUSER = 58, CVKEEP = 78, CVHIST = 88;
constexpr int CVHSECT = 102, CVHWIRE = 112, CVHPLOT = 122, CVHSOFF = 124, CVHBINS = 134;
constexpr int CVDUMO = 176, CVDUMC = 177, CVMSECT = 178, CVASECT = 188, CVMONI = 198, CVANAL = 200;
constexpr int CVHCUTS = 203, CVACUTS = 254, CVBCUTS = 305, CVGCUTS = 356, CVUCUTS = 407;
constexpr int CVHITI = 458, CVDEBUG = 462, CVVALID = 477, CVVCUTS = 484, CVZCUTS = 535;
constexpr int CVABINS = 586, CVCALFL = 635, CVUBOW = 645, CVUGLO = 655, CVUVEL = 665;
constexpr int CVUZED = 675, CVUSTE = 685, CVPATC = 695, CVPAT3 = 709, CVPADD = 721, CVPMRG = 733;
constexpr int CVPFIT = 745, CVTCOR = 760, CVDUMU = 770, CVUMRS = 771, CVCUPFL = 781;
constexpr int CVFORCE = 782, CVMONBX = 786, CVGSECT = 787, CVGWIRE = 797, CVINT0 = 807;
constexpr int CVPRESS = 813;
}  // namespace cvf

// /CVZBIO/: the I/O characteristics of the CV banks.
inline fortran::Common<13> CVZBIO;
XTAVO_JOB_BLOCK(CVZBIO);

// /CVCALB/: the calibration look-up table. Words 1-5 IWIRE(t), 6-365
// IBASE(s, t) at 5 + 72 (t - 1) + s, 366-370 NENT(t).
inline fortran::Common<370> CVCALB;
XTAVO_JOB_BLOCK(CVCALB);

// /CVCNAM/: the 26 calibration group names, 25 characters each.
inline std::string CVCNAM[26];
XTAVO_JOB_VALUE(CVCNAM);

// Processor entries.
void CVINIT();
void CVIDEF();
void CVSETR();
void CVCALR();
void CVBAT();
void CVSTAT(int32_t& istat, int32_t& iword);
void CVDROP();
void CVFIN();

// Frame.
void CVBINI(int& ierr);
void CVBALL();
void CVKILL(int code);
void CVUSER();
void CVIUSE();
void CVFUSE();

// Options tree and statistics banks.
void CVSCRO();
void CVSFFO();
void CVDUMO(int level);

// Calibration structure.
void CVCAIN(const std::string& chtop, const int32_t* key, const std::string& chopt);
void CVCAFL(int iunit, int iwhere);
void CVCADF();
void CVCAPO();
void CVCASW();
namespace cv {
// Whether the last CVCASW found the calibration it derives the geometry from.
bool wire_geometry_built();
}  // namespace cv
void CVDUMC(int level);

// Raw data.
void CVUNPK(const int32_t* buffer, int nwords, int& ipos, int maxhit, int& isect, int32_t* itdc,
            int32_t* irawz, int32_t* iadc, int32_t* nhitw, int& naxial, int& nstereo, int& iret);
void CVDBUF();

// Hits.
void CVHITS();
void CVHITI(int& ierr);
void CVHSTA();
void CVHALL();
void CVQGBK();
void CVHCLK(int lcvhd, int istep);
void CVHTIM(int lcvhd, int istep);
float CVBSTI(int& ibx);
void CVBUNC();
void CVHVEL(int lcvhd, int istep);
// Pressure (psi) and temperature (deg C); false when there is no reading.
bool CVDENS(float& p, float& t);
void CVHEXP(int lcvhd, const float* par, int s, int w, float& dist, float& sigma, float dens);
float CVSIGD(float dist, int s, int w);
float CVHMHR(int ihit, int s, int w);
float CVDR2H(float tdc, float tdcprev, float adc, float adcprev, int s, int w);
float CVT02H(float tdc, float tdcprev, float adc, float adcprev, int s, int w);
void CV2HDR(int iaddr, float ddist, int ntrk, int mode, float* xyz, int& ierr);
void CVHZED(int lcvhd, int istep);
void CVHZCR(int lcvhd);
void CVZRLT();
void CVHXYZ(int s, int w, int iflag, const float* dz, float* xyz, float* der);
void CVHMRS(int lcvhd, int istep);
void CVHSTZ(int iaddr, int lhit, const float* helix, const float* cov, float* xyz, float* vxyz, int& ierr);
void CVHTAC(float drift, const float* xyz, const float* der, const float* helix, float* dxyz);

// Accessors.
void CVGHDI(int iaddr, int k, int32_t& ival, int& ierr);
void CVGHDR(int iaddr, int k, float& rval, int& ierr);
void CVGHDL(int iaddr, int& lhit, int& ierr);
void CVGHPI(int iaddr, int k, int32_t& ival, int& ierr);
void CVGHPR(int iaddr, int k, float& rval, int& ierr);
void CVGETH(int n, const int32_t* iaddr, int iopt, float* xyz, float* vxyz, int& iok);
void CVGETT(int itype, int itrk, int& ifit, float* chi, float* helix, float* cov);
void CVHITL(int id, int& nhit, int32_t* list);

// Track finding and fit.
void CVPATC();
void CVPAT3();
void CVPADD();
void CVPMRG();
float CVOPMX();
void CVPROD(int isect, float& u0, float& v0, float& slope, int& nhit);
void CVPDUP(int isect);
void CVPAKT(int isect);
void CVPCOP(int32_t& lhit);
void CVPFIT(int& islot, int nhit, const int32_t* lhits, const float* prres, int iflag, float ratio);
void CVPCOR(int n, const float* x, const int* iuse, int mode, float* f);
void CVPDEL(int32_t& ltrk);
void CVPERR(int n, const float* xyz, const float* covp, const float* par, float* cov, int& iflag);
void CVMMAS();
void CVMCOP();
void CVNFIT(const int32_t* lhits, int niter, int n, const float* d, const float* z, const float* sd, const float* sz,
            int npar, float* par, float* cov, float* dfit, float* zfit, float& chi2, float& delchi, float* work);
// Position and derivatives of a hit for a drift distance and z along its wire, dz = (d, z).
void CVNXYZ(int lhit, const float* dz, float* xyz, float* der);
void CVDTRK(int itrk, int iflag);

// Cut sets: 1-34 limits (minimum, maximum) of slots 1-17, 35-68 counts
// (tested, rejected), 69-72 absolute-value flags.
inline fortran::Common<72> CVUCOM, CVACOM, CVBCOM, CVGCOM, CVVCOM, CVZCOM;
XTAVO_JOB_BLOCK(CVUCOM);
XTAVO_JOB_BLOCK(CVACOM);
XTAVO_JOB_BLOCK(CVBCOM);
XTAVO_JOB_BLOCK(CVGCOM);
XTAVO_JOB_BLOCK(CVVCOM);
XTAVO_JOB_BLOCK(CVZCOM);
// /CVHCOM/: the histogram selection, 1-73 flags of sectors 0-72, 74-86 flags
// of wires 0-12, 87-158 the histogram cut set.
inline fortran::Common<158> CVHCOM;
XTAVO_JOB_BLOCK(CVHCOM);
// /CVACM1/: the analysis selection, 1-73 flags of sectors 0-72, 74 table
// level, 75-77 track-class digits, 78-119 the bin edges of seven quantities.
inline fortran::Common<119> CVACM1;
XTAVO_JOB_BLOCK(CVACM1);
void CVICUT(const int32_t* card, float* cut, int32_t* flags, float* count);
void CVTCUT(const float* cut, const int32_t* flags, float* count, int& result);
void CVHCUT(int ihit, const float* cut, const int32_t* flags, float* count, int& result);
void CVFCUT(const std::string& title, const float* cut, const int32_t* flags, const float* count);

// Dumps.
void CVDUMR();
void CVDUMH();
void CVDUDA();
void CVDMON();
void CVDHTS(int s, int iflag);

// Processes of later steps (their own files when built).
void CVPATR();
void CVMATC();
void CVDUMT();
void CVHIST();
void CVMONI();
void CVANAL();
void CVCAUP();
void CVTCOR();
void CVIHIS();
void CVFHIS();
void CVIMON();
void CVFMON();
void CVIANA();
void CVFANA();
void CVICAU();
void CVFCAU();
void CVDUMB();

namespace cv {

// One row of the process table: the keyword and the three routines the
// sequencer, the first event and the job end call.
struct Process {
  const char* keyword;
  void (*event)();
  void (*first)();
  void (*last)();
};
// Processes 1-14; index 0 unused. Tests may replace the routines.
Process* processes();
void reset_processes();

// The calibration database as CV reads it; tests replace the members.
struct Database {
  void (*get)(int ixdiv, int32_t& lsup, int jbias, const std::string& path, const int32_t* keys,
              const std::string& opt);
  void (*log)(const std::string& top, int level);
  void (*qlg)(const std::string& top, int& level);
  // The subdirectory names of a directory (at most max).
  int (*subdirs)(const std::string& path, int max, std::string* names);
};
Database& database();
void reset_database();

// The first-call and once-per-job state of the processor, as in a fresh job.
void reset_state();

// The constants of one wire that a point on it reads (CVHXYZ).
struct WireConstants {
  double cosf, sinf, tau, rm, cosb, sinb;           // sector frame
  double xc, yc, ca, sa, dxdz, dydz, sfl, cfl, hl;  // wire
  double s0 = 0;                                    // sag
  double m[7];                                      // master frame, read for iflag < 0 only
};

// The words of a stereo hit that CVHSTZ reads besides the track's, taken
// once (stereo_hit) for a run of tracks that asks for the same hits while
// nothing writes the hits or the calibration: stereo_z(h, ...) is then
// CVHSTZ(iaddr, 0, ...). A hit whose calibration would say something is
// left to CVHSTZ itself.
struct StereoHit {
  int iaddr = 0;
  int kind = 0;  // 0 CVHSTZ itself, 1 no hit bank, 2 the stored words, 3 prepared
  int s = 0, w = 0;
  float xyz[3] = {}, v[6] = {};  // the stored point and errors
  double r0 = 0, phit = 0, alpha = 0;
  float z0 = 0, drift = 0, sdrift = 0, sz = 0;
  WireConstants wire;
};
void stereo_hit(int iaddr, StereoHit& h);
void stereo_z(const StereoHit& h, const float* helix, const float* cov, float* xyz, float* vxyz, int& ierr);

}  // namespace cv
