// The hadron calorimeter: barrel (HB) and end caps (HE), read out through
// towers (raw bank HTRA, calibration HT) and through the strips of the
// streamer-chamber layers (raw bank HSRA, calibration HS). HB and HE are
// twins: the same sub-processes, frame and bank tree, each with its own
// limits and geometry.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /HCCCOM/: the 57-word constants block (I/O word, cards, strip constants).
inline fortran::Common<57> HCCCOM;
XTAVO_JOB_BLOCK(HCCCOM);
namespace hcc {
constexpr int kIoch = 1, kHBBA = 2, kHEBA = 7, kHTHIST = 13, kHTCDUMP = 14, kHSHIST = 15, kHSCDUMP = 16;
constexpr int kHMHIST = 17, kScale = 18, kHtgg2 = 19;
constexpr int kBarrelMuon = 20, kEndcapMuon = 27;      // 20-26, 27-33
constexpr int kBarrelClus = 34, kEndcapClus = 41;      // 34-40, 41-47
constexpr int kBarrelMuon2 = 48, kEndcapMuon2 = 53;    // 48-52, 53-57
}  // namespace hcc

// /HCCHAR/: the strip-layer digits of the access names S1 to S9.
inline std::string HCCHAR = "         ";
XTAVO_JOB_VALUE(HCCHAR);

// The event routines' link areas: word 1 the flag, 2 reserved, links from 3.
inline fortran::Common<19> HTLINT;
XTAVO_JOB_BLOCK(HTLINT);
inline fortran::Common<15> HSLINT;
XTAVO_JOB_BLOCK(HSLINT);
inline fortran::Common<20> HBLINT;
XTAVO_JOB_BLOCK(HBLINT);
inline fortran::Common<19> HELINT;
XTAVO_JOB_BLOCK(HELINT);
namespace htl {
constexpr int kHTRA = 3, kDown1 = 4, kData1 = 9;   // 9-11: the three tower data banks
}
namespace hsl {
constexpr int kHSRA = 3, kContainer = 5, kPart = 7, kWords = 8;
}
// Word roles of /HBLINT/ and /HELINT/ (the end cap has one strip layer less).
struct HcLinks {
  int hh, th, h1, sh, ch, pc, sc, mh, mu;
};
inline constexpr HcLinks kHBLinks{3, 4, 5, 6, 15, 16, 17, 18, 19};
inline constexpr HcLinks kHELinks{3, 4, 5, 6, 14, 15, 16, 17, 18};

// Calibration link areas: HTCT, HTAD, HTA1, HTHT, HTVS, HTGG; HSCT, HSBC,
// HSEC, HSBH, HSEH.
inline fortran::Common<6> HTCLNK;
XTAVO_JOB_BLOCK(HTCLNK);
inline fortran::Common<5> HSCLNK;
XTAVO_JOB_BLOCK(HSCLNK);
inline fortran::Common<5> HTINCO;
XTAVO_JOB_BLOCK(HTINCO);
inline fortran::Common<5> HSINCO;
XTAVO_JOB_BLOCK(HSINCO);

// The tower grid: 21 towers in theta by 48 half-wedges of 7.5 degrees.
constexpr int kTowers = 21, kHalfWedges = 48;
extern const float THETOW[kTowers];
extern const float DTHETO[kTowers];

// ---------------------------------------------------------------- frame

void HBINIT();
void HEINIT();
void HBSETR();
void HESETR();
void HBBAT();
void HEBAT();
void HBFIN();
void HEFIN();

// ---------------------------------------------------------------- calibration

void HTINIT();
void HSINIT();
void HTSETR();
void HSSETR();
void HTCALR();
void HSCALR();
void HTCAIN(const std::string& chtop, const int32_t* keys, const std::string& chopt);
void HSCAIN(const std::string& chtop, const int32_t* keys, const std::string& chopt);
void HTCADF();
void HSCADF();
void HTCFIL();
void HSCFIL();
// A tower address word split into side, half-wedge, tower and low part;
// geom gets theta, its half-width, the central phi, its half-width and the
// half-wedge and tower as reals (words 5, 6 untouched). ierr 1 when invalid.
void HTUNPT(int32_t ihtea, int& iside, int& ihw, int& itow, int& ilow, float* geom, int& ierr);
// The ADC value and calibrated energy of a tower data word (-1 when hot).
void HTCALE(int32_t iraw, int ihw, int itow, float& eadc, float& e);
// True when the strip word is in the hot-strip bank at l.
bool HSHOTS(int32_t icode, int l);

// ---------------------------------------------------------------- steps

void HTHVMO();
void HTGNCR();
void HBMPFL();
void HEMPFL();
void HBMWIN();
void HBRHIT();
void HERHIT();
void HBTCLU();
void HETCLU();
void HBSCLU();
void HESCLU();

namespace hc {
// Forgets the first-call state of the calibration fill (a new job).
void reset_state();
// The I/O characteristic "*I-F" of the cluster banks (its first word is
// /HCCCOM/ word 1).
const int32_t* ioch_words();
// Forgets the HV monitoring counters of the job.
void reset_hv_monitor();
// True once an event's HV record has been read into /HBHV/ and /HEHV/.
bool hv_filled();
// The HV of barrel chamber (layer l, half-wedge h, side g) and of end-cap
// chamber (layer l, slice m, quadrant u, end e); nominal before any record.
float barrel_hv(int l, int h, int g);
float endcap_hv(int l, int m, int u, int e);
}  // namespace hc

// ---------------------------------------------------------------- strip geometry (cm, radians)

// Position of barrel strip s across its wedge (0 at the layer's middle) and
// the module holding it.
void HBSFXL(int iwedge, int layer, int istrip, float& x, int& module);
// The z range of a barrel strip of half 1 (negative z) or 2.
void HBGETZ(int ihalf, int iwedge, int layer, int istrip, float& z1, float& z2);
// The point at x across wedge iwedge, distance r from the beam, in global x, y.
void HBROTA(int iwedge, float x, float r, float& xg, float& yg);
// The y of end-cap strip 1-288 of quadrant iquad.
void HESFYM(int iquad, int istrip, float& y);
// The x range of end-cap strip |istrip| of layer 1-8, mirrored for even ipar.
void HEGETX(int ipar, int layer, int istrip, float& x1, float& x2);
// The type (1, 2) of barrel wedge w.
int hb_wedge_type(int w);

// ---------------------------------------------------------------- hits

// /HBMISW/: the miswired barrel strip cables. Words 1-432 the list number
// of (half, wedge, layer) at h + 2(w-1) + 48(l-1); 433-436 each list's first
// entry, 437-440 its length; from 441 entries (strip read, strip meant,
// first run, last run).
inline fortran::Common<976> HBMISW;
XTAVO_JOB_BLOCK(HBMISW);

// Strip words decoded into a 6-word hit (theta, theta, phi, phi, rho, rho
// at the strip's two ends). ierr 0 when the hit is filled, 1 after an error
// message, 2 for a valid word of the other detector (nothing filled).
void HBUNPS(int32_t ihsea, int& ihalf, int& layer, int& istrip, float* hit, int& ierr);
void HEUNPS(int32_t ihsea, int& iquad, int& iside, int& layer, int& istrip, float* hit, int& ierr);
// The clustering's view of a strip word: position across the wedge and the
// layer radius (barrel); strip in the quadrant (negative at negative y), y
// and the layer's signed z (end cap). istrip 0: no strip.
void HBUNPX(int32_t ihsea, int& iwedge, int& ihalf, int& layer, int& istrip, float& x, float& r);
void HEUNPX(int32_t ihsea, int& iquad, int& iside, int& layer, int& istrip, float& y, float& z);

namespace hc {
// pi as the geometry package holds it.
float pi();
// Word k of the event header: the event top bank's, or /CRO/'s copy.
int header_word(int k);
// "text" followed by the word as I8, or in full when I8 cannot hold it.
std::string raw_error(const std::string& text, int32_t word);
}  // namespace hc

// ---------------------------------------------------------------- high voltage and gains

// /HTPRES/: pressure (mbar), P0, V0, the six response coefficients, the
// event's mean HV.
inline fortran::Common<10> HTPRES;
XTAVO_JOB_BLOCK(HTPRES);
// /HBHV/: the barrel map and the event's HV and gains.
inline fortran::Common<10776> HBHV;
XTAVO_JOB_BLOCK(HBHV);
namespace hbhv {
// MAPT(h, t, l), t 3-19: the HV index of the chamber serving the tower.
constexpr int mapt(int h, int t, int l) { return h + 48 * (t - 3) + 816 * (l - 1); }
constexpr int sw(int i) { return 7344 + i; }                     // 1-24
constexpr int hvv(int i) { return 7368 + i; }                    // 1-96
constexpr int hv(int index) { return 7464 + index; }             // HV(l, h, g) at l + 9(h-1) + 432(g-1)
constexpr int gain(int h, int t) { return 8328 + h + 48 * (t - 3); }
constexpr int status(int h, int t) { return 9144 + h + 48 * (t - 3); }
constexpr int tflag(int h, int t) { return 9960 + h + 48 * (t - 3); }
}  // namespace hbhv
// /HEHV/: the end-cap area-overlap map and the event's HV and gains, by end
// e, end-cap half-wedge index w (1-44) and ring r.
inline fortran::Common<12236> HEHV;
XTAVO_JOB_BLOCK(HEHV);
namespace hehv {
constexpr int tower(int e, int w, int r) { return e + 2 * (w - 1) + 88 * (r - 1); }
constexpr int chmap(int e, int w, int r, int q, int slot) { return tower(e, w, r) + 176 * (q - 1) + 1408 * (slot - 1); }
constexpr int fract(int e, int w, int r, int q, int slot) { return 5632 + chmap(e, w, r, q, slot); }
constexpr int swe(int i) { return 11264 + i; }                   // 1-12
constexpr int hvve(int i) { return 11276 + i; }                  // 1-48
constexpr int hve(int index) { return 11324 + index; }           // HVE(n, m, u, e) at n + 8(m-1) + 48(u-1) + 192(e-1)
constexpr int gain(int e, int w, int r) { return 11708 + tower(e, w, r); }
constexpr int status(int e, int w, int r) { return 11884 + tower(e, w, r); }
constexpr int tflag(int e, int w, int r) { return 12060 + tower(e, w, r); }
}  // namespace hehv
// The end-cap tower of a half-wedge and tower index: end, half-wedge index
// (0 for the half-wedges 12, 13, 36, 37 the end caps lack) and ring.
struct EndcapTower {
  int e, w, r;
};
EndcapTower endcap_tower(int hw, int tower);

// Share of the annular sector r1 <= r <= r2, phi <= angle <= phi + dphi
// lying at y <= ylim.
void HEFRPD(float r1, float r2, float phi, float dphi, float ylim, float& frac);
void HTPRFL();
void HTHVFL();
void HBHVGN();
void HEHVGN();
float HTGNVP(int ihv);
void HTGTGF(int ihw, int itow, float& gain, int& istat);

// ---------------------------------------------------------------- strip clusters

// The work list of one read-out unit (a barrel wedge, or an end-cap unit:
// one end's x half), entries from 1. Barrel: x across the wedge and the
// layer radius r; end cap: the strip's y as x and the layer's signed z as r,
// the strip numbered in the quadrant (negative at negative y).
struct HcWorkList {
  static constexpr int kMax = 1000;
  int n = 0;
  int label[kMax + 1], next[kMax + 1], layer[kMax + 1], strip[kMax + 1], half[kMax + 1];
  float x[kMax + 1], r[kMax + 1];
};

void HBSCLU();
void HESCLU();
void HBSCLX(int iwedge, HcWorkList& w);
void HESCLX(int iquad, HcWorkList& w);
void HBSORT(HcWorkList& w);
void HESORT(HcWorkList& w);
void HBSCL1(int iwedge, HcWorkList& w, int nmu);
void HESCL1(int iquad, HcWorkList& w, int nmu);
// Narrows theta, dtheta of a barrel strip cluster or muon candidate to the
// tower clusters above emin that it overlaps.
void HBSPAN(float phi, float dphi, float& theta, float& dtheta, float emin);
// The muon search of one unit's sorted work list: the number of strips
// taken by candidates.
int HBSCMU(int iwedge, HcWorkList& w);
int HESCMU(int iquad, HcWorkList& w);
// Straight line ya = a xa + b over the entries 1..n whose xa or ya is not
// zero; q the residual variance.
void HBLFIT(const float* xa, const float* ya, int n, float& a, float& b, float& q);

// ---------------------------------------------------------------- access and status

// Entries of a named HB or HE bank ("HBTH", "HBS3", "HEPC", "HEMU", ...).
void HCNBNK(const std::string& name, int& n);
// Entry i of a named bank into buf (at most nmax words); 1 when found.
int HCFBNK(const std::string& name, int i, int nmax, float* buf, int& ngot);
void HTSTAT(int& idstat, int& itstat);
void HSSTAT(int& idstat, int& itstat);

// ---------------------------------------------------------------- HM merging

// /HTTRAW/: the barrel towers entered for the re-clustering: count, per
// half-wedge its count and the corrected energies of towers 3-19, then the
// raw energies and layer-1 shares of the 17 x 48 towers.
inline fortran::Common<2497> HTTRAW;
XTAVO_JOB_BLOCK(HTTRAW);
// /HMHBC/: the re-clustered barrel clusters: count, tower counts, then 14
// reals per cluster.
inline fortran::Common<3001> HMHBC;
XTAVO_JOB_BLOCK(HMHBC);

void HMINIR();
void HMSETR();
void HMBAT();
void HMTECL(int ltop);
void HMTBCL(int ltop);
void HMTSCL(int ltop);
void HMGETC();
void HMHALC(int ihw);
bool HMOVLP(int ltop, int ltow, int lstr);
void HMSPSC(int ltop, int ltow, float wtow, int lstr, float wstr);
void HMHPCL();
