// The forward detectors (FD: FE gamma catcher, FL ADC/TDC readout, FT drift
// chambers, FB tube chambers, FK calorimeter, FF) and the luminosity package
// (LM): their blocks and the routines other subsystems call. Side 1 is
// RIGHT (+z), side 2 LEFT (-z); energies in GeV, lengths in mm, azimuths in
// degrees.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /FDLINK/: the event link area (all reference links): 1 FDRA, 2-3 the raw
// side banks, 4 the online FDD, 5-6 the side raw-data banks, 7-22 their
// FE FL FT FB FK FF raw banks, trigger and FH banks (right, left), 23-28
// the scaler, second and pattern banks of the trigger banks, 29-30 FDPR,
// FDPL, 31 the online results bank, 32-43 the FE FL FT FB FK and merged
// banks of FDPR/FDPL, 46 the FDD in use, 47-56 work links.
inline fortran::Common<60> FDLINK;
XTAVO_JOB_BLOCK(FDLINK);
namespace fdl {
constexpr int kFdra = 1, kRawSide = 1, kOnlineFdd = 4, kSideRaw = 4, kFeRaw = 6, kFlRaw = 8, kFtRaw = 10;
constexpr int kFbRaw = 12, kFkRaw = 14, kFfRaw = 16, kTrig = 18, kFhRaw = 20, kScaler = 22, kTrig2 = 24, kPattern = 26;
constexpr int kSide = 28, kOnline = 31, kFe = 31, kFl = 33, kFt = 35, kFb = 37, kFk = 39, kMerged = 41, kFdd = 46;
// Word of a per-side entry: base + side (side 1 or 2).
constexpr int at(int base, int side) { return base + side; }
}  // namespace fdl
// /FTLINK/: word 11 the FT hit header, 30 the FT segment header.
inline fortran::Common<40> FTLINK;
XTAVO_JOB_BLOCK(FTLINK);
// /FDGCON/: 1 the experiment of the geometry, 2-4 and 5-7 the right and
// left side displacements (x, y, z), 8-9 the z of the FK front faces, 10-11
// of the back faces (right, left).
inline fortran::Common<20> FDGCON;
XTAVO_JOB_BLOCK(FDGCON);
// /FDSW/: the sub-detectors installed, FE FL FT FB FK FF.
inline fortran::Common<6> FDSW;
XTAVO_JOB_BLOCK(FDSW);
// /FDMSW/: the monitoring cards, 1 FE, 3 FT, 4 FB, 5 FK, 7 FDCAL.
inline fortran::Common<7> FDMSW;
XTAVO_JOB_BLOCK(FDMSW);
// /FDMRUN/: 1 the run range width of the monitoring, 2-3 its first and last
// run.
inline fortran::Common<3> FDMRUN;
XTAVO_JOB_BLOCK(FDMRUN);
// /FDCAEN/: 1-6 the calibration sources allowed per sub-detector (FE FL FT
// FB FK FF), 7-8 the FDVNCALV card.
inline fortran::Common<8> FDCAEN;
XTAVO_JOB_BLOCK(FDCAEN);
// /FDCTMP/: the temporary link area of the run set-up of the calibration:
// 1-2 system words, 3 the structure read from the database, 4 the
// structure to be placed, 5-8 the mover's side bank, retrieved header, FD
// header and payload.
inline fortran::Common<9> FDCTMP;
XTAVO_JOB_BLOCK(FDCTMP);
// /FDTLUN/: 1 the unit of the title-bank file, 2-11 its 40-character name.
inline fortran::Common<11> FDTLUN;
XTAVO_JOB_BLOCK(FDTLUN);
// /FDTITL/: the chain of title banks read from the title-bank file.
inline fortran::Common<2> FDTITL;
XTAVO_JOB_BLOCK(FDTITL);
// /FDTDET/: the sub-detector and the side-bank link of the title-bank
// conversion under way.
inline fortran::Common<2> FDTDET;
XTAVO_JOB_BLOCK(FDTDET);
// /FDFFS/: the FDMERGE card.
inline fortran::Common<1> FDFFS;
XTAVO_JOB_BLOCK(FDFFS);
// /FDDVER/: the version of the event's dense data, -1 until read.
inline int FDDVER = -1;
XTAVO_JOB_VALUE(FDDVER);
// /FDLINC/: the calibration link area, 1 structural link and 75 reference
// links.
inline fortran::Common<76> FDLINC;
XTAVO_JOB_BLOCK(FDLINC);
// /FBCOEF/: the FB coefficients; 22-24 the tolerances of the FK matching.
inline fortran::Common<24> FBCOEF;
XTAVO_JOB_BLOCK(FBCOEF);
// /FDCUTS/: the cuts of the Bhabha selections (1-10 CU, 11-12 MAINBAR,
// 13-15 TB); /FDBH/: the pair being evaluated; /FDBHST/: the statistics.
inline fortran::Common<25> FDCUTS;
XTAVO_JOB_BLOCK(FDCUTS);
inline fortran::Common<16> FDBH;
XTAVO_JOB_BLOCK(FDBH);
inline fortran::Common<12> FDBHST;
XTAVO_JOB_BLOCK(FDBHST);
// /FDDATU/: the unpacked dense data of one event: 1-2 its run and event,
// 3-4 the FK records per side, 5-20 their seeds, 21-116 the FK values per
// kind and segment (-1 where none), 117-404 the halves of the records'
// signal words, 405-532 their FL values, 533-1324 the FB area.
inline fortran::Common<1324> FDDATU;
XTAVO_JOB_BLOCK(FDDATU);
// /FLCAL/: the FL constants of the external file: 1-16 and 17-32 the ADC
// pedestals and gains of the right and left side, 33-48 and 49-64 the TDC
// offsets and slopes. /FLIOS/: 1 its unit (the FLIO card), 2 1 once read.
inline fortran::Common<64> FLCAL;
XTAVO_JOB_BLOCK(FLCAL);
inline fortran::Common<2> FLIOS;
XTAVO_JOB_BLOCK(FLIOS);
// /FDDSTA/: the status bits of the side being packed.
inline int FDDSTA = 0;
XTAVO_JOB_VALUE(FDDSTA);

namespace fbc {
// /FBCOEF/ words set by the FB cards
constexpr int kLineThresh = 1, kLinePeak = 2, kLineTubes = 3;  // FBLITH
constexpr int kRadMin = 4, kRadMax = 5;                         // FBRAD
constexpr int kNtkMax = 6, kNprt = 7, kZetaErr = 8, kDphMag = 9;  // FBNTKMX, FBNPRT, FBNHIT, FBDPHMAG (2)
constexpr int kDTol = 11, kEmin = 13;                            // FBDTOL (11-12), FBEMIN
constexpr int kR0Wt = 14, kMRad = 16, kMPhi = 18, kMdTk = 19;    // FBR0WT, FBMRAD, FBMPHI, FBMDTK (2 each but FBMPHI)
constexpr int kFkTol = 22;                                      // 22-24 FBFKTOL
}  // namespace fbc
namespace fdg {
// /FDGCON/ words: the geometry's experiment, FDOFSET (right, left x y z), the FK faces' z (right, left)
constexpr int kExpt = 1, kOffRight = 2, kOffLeft = 5, kFkFront = 8, kFkBack = 10;
}  // namespace fdg
namespace fdm {
// /FDMSW/ words: the monitoring cards FEMONI, FTMONI, FBMONI, FKMONI and FDCAL
constexpr int kFeMoni = 1, kFtMoni = 3, kFbMoni = 4, kFkMoni = 5, kFdCal = 7;
// /FDMRUN/ words: FDNRUNM, the run range width; its first and last run
constexpr int kRunWidth = 1, kRunFirst = 2, kRunLast = 3;
// /FDCAEN/ words: FDCABIT (FE FL FT FB FK FF), FDVNCALV (2)
constexpr int kCaBits = 1, kVnCal = 7;
// /FDTLUN/ words: the title-bank file's unit and 40-character name
constexpr int kTitleUnit = 1, kTitleName = 2;
// /FLIOS/ words: the unit of FLIO, 1 once read
constexpr int kFlUnit = 1, kFlRead = 2;
// /LMCUTS/ words: LMCUCUT (1-10), LMMBCUT (11-12), LMTBCUT (13-15)
constexpr int kCuCut = 1, kMbCut = 11, kTbCut = 13;
// /FDFFS/ words (card FDMERGE)
constexpr int kMerge = 1;
}  // namespace fdm

namespace fd {
// Side names, five characters.
inline const char* side_name(int s) { return s == 1 ? "RIGHT" : "LEFT "; }
// Sub-detector numbers and codes.
constexpr int kFE = 1, kFL = 2, kFT = 3, kFB = 4, kFK = 5, kFF = 6;
inline const char* code(int det) {
  static const char* const k[7] = {"", "FE", "FL", "FT", "FB", "FK", "FF"};
  return det >= 1 && det <= 6 ? k[det] : "";
}
// Forget the job's memories (mode, presence flags, first-call states): for
// tests.
void reset_state();
// The message of a monitoring entry not filled yet, under its own name, at
// a positive print level or the first event.
void dummy_routine(const char* name, const char* text = "Dummy routine called");
namespace detail {
// Side s of the dense-data bank l: its words (bounded by the bank) and the
// address of its first sub-block whose header has a bit of `tag` (0 when
// none).
int dense_side_words(int l, int side);
int dense_block(int l, int side, int32_t tag);
// f(bank, name) for each bank of the title chain from `first` on; the next
// bank is held in /FDCTMP/ word 9, so the current one may move.
void each_title(int first, const std::function<void(int, const std::string&)>& f);
}  // namespace detail
}  // namespace fd

// The FD processor.
void FDINIT();
void FDKEY();
void FDLINA();
void FDMINI();
void FDSETR();
void FDBAT();
void FDLNKS();
void FDBKFD(int& ok);
void FDZOUT();
void FDSTAT(int32_t& istat, int32_t& iword);
void FDFIN();
void FDCALR();
// The calibration structure and its sources.
void FDCMAK();
void FDCCLN();
void FDCREF(int det, int side, int j, int address);
void FDCSL();
void FDCSUM(int right, int left);
void FDCADF();
void FDTTL();
void FDTPUT();
void FDDBG(const std::string& options, const std::string& title);
// The name of the lowest source bit of a source word, 20 characters.
std::string FDCCAB(int source);
void FDOPCA(int& fresh);
void FDCMOV(int& length, std::string& names);
// The sub-detectors' defaults, set-ups and database movers.
void FECADF(int side);
void FLCADF(int side);
void FTCADF(int side);
void FBCADF(int side);
void FKCADF(int side);
void FESETC();
void FBSETC(bool first, bool fresh, bool new_experiment);
void FKSETC(bool first, bool fresh, bool new_experiment);
void FECMOV();
void FBCMOV();
void FKCMV1(int& length, std::string& names);
void FKCMV2();
void FKT2QO(const std::string& code);
void FET2QO(const std::string& code);
void FBT2QO(const std::string& code);
void FKDDCC();
void FKCCOR(int side, int seg, float* gains);
void FFBAT(int side);
void FFCADF(int side);
// Geometry, title-bank file, monitoring.
void FDGSET(int experiment);
void FDTIN();
void FDMSET();
void FDMONI();
void FDCPRT();
// Dense data.
void FDDPAK();
void FDDCHK(int& ok);
void FDDBLK(int side, int selector, int& address);
void FDDUPK(int run, int event, const int32_t* words, int n, int& ok);
void FKPACK(int side, int& pos, int free, int& nclus, int& fk_present, int& fl_present);
void FKGSEG(int side, int seg, int& pre, int& outer, int& inner);
void FLDATA(int side, float* adc, float* tdc, int& ok);
// Sub-detectors, merging and the Bhabha luminosity.
void FKINIT();
void FKSETR();
void FKBAT(int side);
void FKFIN();
void FLINI();
void FLSETR();
void FLBAT(int side);
void FLDGET(int q, int side, float* values, int& found);
void FLGAIN(int side, float* adc, float* tdc);
void FBINIT();
void FBSETR();
void FBBAT(int side);
void FTINIT();
void FTBAT(int side);
void FTFIN();
void FESETR();
void FEBAT(int side);
void FEMONI();
void FKMONI();
void FTMONI();
void FBMONI();
void FDMERG(int& merged);
void FDXY(int side, float& r, float& phi);
void FDLUMI(int& ok);
void FDCUIN();
void FDLSTA(const std::string& what);
void FDPRCU(const std::string& option);

// /LMCLUS/: the luminosity clusters of the event (540 words, arrays of 10
// clusters per side, right first): 1-2 the FK counts, 3-202 the FK values,
// 203-324 the FB values, 325-508 the merged values (349-368 energies,
// 369-388 presampler energies, 389-408 theta in rad, 409-428 phi in
// degrees), 509-540 the FL values.
inline fortran::Common<540> LMCLUS;
XTAVO_JOB_BLOCK(LMCLUS);
// /LMLUMI/: 23-25 CU, MAINBAR, TB accepted, 29-31 their 1/sigma.
inline fortran::Common<32> LMLUMI;
XTAVO_JOB_BLOCK(LMLUMI);
// /LMCUTS/: the LMCUCUT, LMMBCUT and LMTBCUT cards.
inline fortran::Common<15> LMCUTS;
XTAVO_JOB_BLOCK(LMCUTS);

// The luminosity package.
void LMINIT();
void LMKEY();
void LMSETR();
void LMBAT();
void LMFDCL();
void LMCUBM();
void LMCALC();
void LMCUXS(float& eb, float& sigma);
void LMMBXS(float& eb, float& sigma);
void LMTBXS(float& eb, float& sigma);
void LMFIN();
// The luminosity words taken from the DST.
void LMDST();
// The luminosity words of an event header read.
void LMHEAD();
