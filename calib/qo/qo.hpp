// VNCAL, the calibration database: calibration structures kept as records
// of RZ files, keyed by validity periods of runs, stored in full or as
// difference vectors against an older record, with partial records that
// replace single banks. Every routine leaves its error code in /QOFLAG/
// word 1 (0 = success).
//
// A path is //TOP/LEVEL1/LEVEL2; TOP the name (1-4 characters) a file is
// open under. A validity key vector has up to 9 words: experiment, first
// run, first sub-run, last experiment (option I), last run (0 = open),
// last sub-run (0 = to the end of the run), sub-run type (0 = any), time
// stamp (option T), EMPTR value (option X). Runs are compared packed,
// experiment * 1000000 + run, as (packed run, sub-run) pairs.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QOKEYC/: result of the last record search. (1) records in the chain
// found, or partial records found/applied; (2) key serial number found;
// (3), (4) window start, -1 unbounded; (5), (6) window end, 0 unbounded;
// (8) TSTAMP of the base record found.
inline fortran::Common<8> QOKEYC;
XTAVO_JOB_BLOCK(QOKEYC);

// /QOCOM/: (1) logging level of the last report; (4)-(6) lengths of the
// parsed top, level-1 and level-2 names; (8) print unit (7); (9)-(13)
// number of keys of LOGGING, level-1, level-2, EM and P directories.
inline fortran::Common<20> QOCOM;
XTAVO_JOB_BLOCK(QOCOM);
// /QOCOMC/: the parsed names, 16 characters each.
struct QoNames {
  std::string top = std::string(16, ' ');
  std::string level1 = std::string(16, ' ');
  std::string level2 = std::string(16, ' ');
};
inline QoNames QOCOMC;
XTAVO_JOB_VALUE(QOCOMC);

// /QOLINK/: 1-17 structural, 18-23 reference links. 2 master bank, 3 current
// top bank, 5 current directory bank, 7 chain keys, 8/9 listing key copies,
// 12 difference vector written, 14 word types, 15/16 walk stacks, 22 the
// current RZ directory's handle.
inline fortran::Common<23> QOLINK;
XTAVO_JOB_BLOCK(QOLINK);

// /QOFFR/: cards QOLOGLEV (words 1-10) and QOHISTOR (words 16-27).
inline fortran::Common<30> QOFFR;
XTAVO_JOB_BLOCK(QOFFR);

namespace qof {
// /QOFFR/ words: QOLOGLEV (1-10), QOHISTOR (16-30)
constexpr int kLogLevel = 1, kHistor = 16;
}  // namespace qof

// Processor entries.
void QOINIT();
void QOSETR();

// Files and top directories.
// Options S shared, 1 single-user update, U update, I logging, C keep
// /QUEST/, D reset the locks.
void QOINI(int lun, const std::string& chtop, const std::string& chauth, const std::string& chcomm,
           const std::string& chopt);
void QOMAK(int lun, const std::string& chtop, int lrecl, const std::string& chopt);
// Options A all, W wipe the division.
void QOEND(const std::string& chtop, const std::string& chopt);
void QOMOD(const std::string& chtop, int& idate, int& itime);
void QOLOG(const std::string& chtop, int level);
void QOQLG(const std::string& chtop, int& level);
// The date is widened in place (YYMMDD to YYYYMMDD); 0 switches it off.
void QOSHR(const std::string& chpath, int& idate, int itime);
void QOLOCK(int ltop, std::string& chlock, int& nlock);
void QOFREE(const std::string& chlock);
int QOFTOP(const std::string& chname);  // top bank, -1 when none
int QOLEVQ();

// Paths, directories, keys.
void QOPARZ(const std::string& chpath);
void QOADR(const std::string& chpath, const std::string& chopt);   // options E, L, P
void QOCDIR(const std::string& chpath, const std::string& chopt);  // options C, Q
int QOFDIR(int ltop);
int QOSDIR(const std::string& chname);
void QOQUOT(int nrec);
int QOKEYY(int i, int k);
void QOKEYS(int& nkeys, const std::string& chopt);  // options B, P
int QOMAXK();
int QOWORD(int k);
void QOCKPV(const int32_t* keys, int iopt);
void QODPOV(const int32_t* keys, int& irune, int& isube, int iopt);
void QOEXVR(int& irun, int& isub, int& irune, int& isube, const std::string& chopt);
// MODE 1 unpack, 3 pack IDATE/ITIME, other: pack the current time.
void QODATE(int32_t& ipack, int& idate, int& itime, int mode);
void QOYEAR(int& idate, int& itime);

// Retrieval. The structure ends at LQ(LSUP+JBIAS) (JBIAS < 0) or is LSUP
// itself (JBIAS >= 0). Options N, D, C, S, E, A.
void QOGET(int ixdiv, int32_t& lsup, int jbias, const std::string& chpath, const int32_t* keys,
           const std::string& chopt);
void QOFNDB(int irun, int isub, int iseq, const std::string& chopt);
void QOFNDP(int irun, int isub, int itype, int btstamp, int bseqno);
void QOGETB(int ixdiv, int32_t& lsup, int jbias);
void QOGETP(int ixdiv, int32_t& lsup, int jbias);

// Storing. Options N, I, E, T, S, X (QOPUT); I, E, T (QOPUP).
void QOPUT(int ixdiv, int lsup, const std::string& chpath, const int32_t* keys, const std::string& chopt);
void QOPUP(int ixdiv, int lsup, const std::string& chpath, const int32_t* keys, const std::string& chopt);
void QOPUTL(int ldir);

// Difference vectors and merging.
void QODIFF(int ixa, int la, int ixb, int lb, int ldv);
void QOMAKE(int ixdiv, int l, int ldv);
void QOMERG(int ixdiv, int l, int lp, const std::string& chopt);  // option C: compare only
void QOIOCR(int l, const std::string& chopt);                      // option B: per-word types
int QOCMPC(int l1, int l2);

// Listings on the print unit. Options H, L, T.
void QOLIS(const std::string& chpath, const std::string& chopt);
void QOLDIR(const std::string& chpath, const std::string& chopt);
void QOGETL(int ldir, int iupd, std::string& chauth, std::string& chcomm, int& itstamp);
void QOHEAD(const std::string& chauth, const std::string& chcomm, int itstamp);
void QOPLIN(const int32_t* keys, int ipart);
void QOPHIS(char ch, int iseq, int icol1, int icol2);

// Messages: the code's mnemonic and text, filtered by the logging level.
void QOREPT(const std::string& chrout, int ierr, const std::string& chsev);
