// The DST data model: block types, the word dictionary and its position
// tables, block storage in the event store and the access routines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/blocks.hpp"
#include "fortran/common.hpp"
#include "dst/qgpos.hpp"
#include "fortran/job_state.hpp"

// Block type indices, the order of /QGCDEF/, /QGBDEF/, the QG header links
// and /QGSFUN/.
namespace qg {
constexpr int kGNRL = 1, kCTRK = 2, kPRES = 3, kECAL = 4, kTOF = 5, kHCAL = 6, kMUON = 7,
              kFDET = 8, kVRTX = 9, kATRK = 10, kUSER = 11, kSIW = 12, kDTE = 13;
constexpr int kTREE = 14, kJETS = 15, kXTRA = 16;
constexpr int kNoWord = -9999999;    // position of a word absent from the version
constexpr int kProgramVersion = 420;  // QG version this program writes
}  // namespace qg

// /QGCDEF/: the 13 block names followed by the 13 titles.
struct QgcdefBlock {
  char names[13][4];
  char titles[13][12];
};
static_assert(sizeof(QgcdefBlock) == 13 * 16);
inline QgcdefBlock QGCDEF;
XTAVO_JOB_VALUE(QGCDEF);

// /QGBDEF/: 1-13 bank identifiers, 14-26 integer counts, 27-39 real counts,
// 40 I/O characteristic of block banks, 41 registrations, 42 largest
// registration, 44 QGHIST switch, 45 version on display.
inline fortran::Common<45> QGBDEF;
XTAVO_JOB_BLOCK(QGBDEF);
namespace qgb {
constexpr int kIds = 1, kNint = 14, kNreal = 27, kIoch = 40, kNreg = 41, kMaxReg = 42;
constexpr int kHist = 44, kDisplayVersion = 45;
}  // namespace qgb

// /QGCDAT/: names and formats as Hollerith words (empty slots all zero).
inline fortran::Common<4422> QGCDAT;
XTAVO_JOB_BLOCK(QGCDAT);
namespace qgd {
constexpr int kIntNames = 0, kRealNames = 1144, kIntFormats = 2171, kRealFormats = 3315;
constexpr int kTreeIntNames = 4342, kTreeRealNames = 4352, kTreeIntFormats = 4364,
              kTreeRealFormats = 4374;
constexpr int kJetsIntNames = 4386, kJetsRealNames = 4389, kJetsIntFormats = 4394,
              kJetsRealFormats = 4397;
constexpr int kXtraRealNames = 4402, kXtraRealFormats = 4412;
}  // namespace qgd

// /QGSFUN/: 1-16 storage address, 17-32 block count, 33-48 integer and
// 49-64 real words per block, for the 13 types, TREE, JETS and XTRA.
inline fortran::Common<64> QGSFUN;
XTAVO_JOB_BLOCK(QGSFUN);

// Dictionary and position tables.
void QGDATA();
void QGMDAT(int ivers);
void QGDDAI(int itype, int jword, int32_t* jpos, int32_t& ncount, int nfull);
void QGDDAR(int itype, int jword, int32_t* jpos, int32_t& ncount, int nfull);
int QGCOMP(int kf);
void QGGTNM(int kf, std::string& chname, int& ierr);
void QGFTYP(int kine, int& itree, int& icode);

// Block storage and access.
void QGFUNS();
void QGFBLK(const std::string& name, int n, int maxi, int32_t* iwords, int& ni, int maxr, float* rwords,
            int& nr);
void QGNBLK(const std::string& name, int& n);
void QGFWRD(const std::string& name, int n, int ji, int& ival, int& oki, int jr, float& rval, int& okr);
void QGSBLK(const std::string& name, int n, int ni, const int32_t* iwords, int& niout, int nr,
            const float* rwords, int& nrout);
void QGSBLO(const std::string& name, int n, int ni, const int32_t* iwords, int& niout, int nr,
            const float* rwords, int& nrout);
void QGSWRD(const std::string& name, int n, int ji, int ival, int& oki, int jr, float rval, int& okr);
void QGRBLK(const std::string& name);

// Good-object tests, first measured radius, packed lead-glass lists.
bool QGGBLK(const std::string& name, int n);
bool QGGBLH(const std::string& name, int n);
float QGRAD1(int itrk);
float QGR1SI(int itrk);
void QGUPNG();

// Block builders and their helpers.
void QGRNUM();
void QGGNRL();
void QGEBEA();
void QGBMAG();
void QGCTRK();
void QGEPST(int itrk, float* xyz, float& dz, float& tlen, int& ierr);
void QGRUNT(int lctts, float& runt, int& ierr);
void QGGDED(int lctti, int itrk, int32_t* iwords, float* rwords);
void QGFMCT(int itrk, int& imc);
void QGTEXT(int lctts, int itrk, int32_t* iwords, float* rwords);
void QGTTOF(int lctts, int itrk, int32_t* iwords, float* rwords);
void QGTPRE(int lctts, int itrk, int32_t* iwords, float* rwords);
void QGTECA(int lctts, int itrk, int32_t* iwords, float* rwords);
void QGTHCA(int lctts, int itrk, int32_t* iwords, float* rwords);
void QGTMUO(int lctts, int itrk, int32_t* iwords, float* rwords);

void QGECAL();
void QGPRES();
void QGEBUP();
void QGEEUP();
void QGVRTX();
void QGDTE();
void QGSIW();
void QGMERG();
void QGPHYS();
void QGTPSH(int id, int& ierr);
void QGTPOP(int& id, int& nleft);
void QGDRTR();
void QGTOF();
void QGTQUA(int32_t flag);
void QGHCAL();
void QGMUON();
void QGMMMC(int lcand, int& imct, int& kase);

// Forward blocks: FD calorimeter and FE clusters with their FT words.
void QGFDET(int& nfcl);
void QGFDFE(int& nfcl);
void QGFEPK(int& nfcl, int iside);
void QGFTPK(int iside, int iquad, int32_t* idti, int32_t* ipad);
void QGFTQG(int iside, int iquad, int& nseg, int32_t* nh1, float* x1, float* r1, int32_t* nh2, float* x2, float* r2);
void QGFTHG(int lseg, int lchamb, int32_t* nh, float* v2, float* v3);

// Packed lead-glass list written with the ECAL blocks.
void QGPKNG();
// ECAL Monte-Carlo truth (bank QGEM under the Monte-Carlo bank).
void QGEMMC();
void QGEMTC(int iclus, int& nt);
void QGEMTR(int n);
void QGEBTC(const int32_t* list, int n, int32_t* ids, float* ens, int& nout);
void QGEETC(const int32_t* list, int n, int32_t* ids, float* ens, int& nout);
void QGEBTB(int icode, int32_t* ids, float* ens, int& nt);
void QGEETB(int icode, int32_t* ids, float* ens, int& nt);
namespace qg {
// Link of a merged cluster's EB or EE fine-cluster list.
int em_fine_list_link(bool endcap);
}  // namespace qg

// Generator tree printed in the simulation library's stream; SZTREI is the
// action of the command SZTREE.
void SZTREE(int it);
void SZTREI();

// /QGQTOF/: quality flags of a TOF block decoded by QGTQUA.
inline fortran::Common<6> QGQTOF;
XTAVO_JOB_BLOCK(QGQTOF);

// /DXPAR/: the dE/dx parameter selection of the DST recalculation; word 4
// the version of the corrections.
inline fortran::Common<430> DXPAR;
XTAVO_JOB_BLOCK(DXPAR);
// The dE/dx of a track whose dip angle changed from atan(tanl0) to
// atan(tanl1).
void QGCHCR(float dedx, float tanl0, float tanl1, float& dedxn);

namespace dxp {
// /DXPAR/ words: the dE/dx cards (QGDXEXPT, QGDXVER, QGDXMODE, QGDXWT) and the selection
constexpr int kInit = 1, kSim = 2, kExpt = 3, kVersion = 4, kEventExpt = 5, kRun = 6, kEvent = 7, kStatus = 8;
constexpr int kRange1 = 9, kRange2 = 10;  // run ranges of experiments 1 and 2
constexpr int kScaleSet = 11, kExpSet = 12, kSatSet = 13, kResSet = 14, kMcSet = 15, kHitClass = 16;
constexpr int kDataSet = 17, kAngleSet = 18, kBoundary = 19, kSatMode = 20, kSatFamily = 21, kLoadSet = 22;
constexpr int kLengthTerm = 23;
constexpr int kTrunc = 24;  // 24-223: truncated-mean factor of n hits at word 23 + n
constexpr int kLoad = 224;  // 224-423: charge load of track k at word 223 + k
constexpr int kCurVersion = 424, kRevision = 425, kModDate = 426, kMode = 427, kWeight = 428;
constexpr int kNhitSet = 429, kPeriod = 430;
}  // namespace dxp

// Printing.
void QGPBLK(const std::string& name, int n);
void QGPEVT();
void QGPSUM(const std::string& block, int n, float pmin, float emin, float hmin);
void QGPMAS();
void QGINPR();

namespace qg {
// A job set up once for the DST routines outside the program (tests, tools,
// benchmarks): the framework's stores and trees, then the QG processor's
// initialisation.
void prepare_job_once();
}  // namespace qg

namespace qg {
// Called by QGPBLK before each block goes to the display's printer, with
// the block's type name (trailing blanks removed) and number, so that the
// printer heads it with them.
using BlockPrintHook = void (*)(const std::string& type, int n);
void set_block_print_hook(BlockPrintHook hook);
}  // namespace qg

// Position of a named GNRL word in the version at hand, 0 when absent.
int gnrl_int_pos(const std::string& word);
int gnrl_real_pos(const std::string& word);

namespace qg {

// Type index 1-13 of a block name (trailing blanks optional), 0 if none;
// 14-16 for TREE, JETS and XTRA when views is set.
int type_index(std::string_view name, bool views = false);
// QGFBLK for a name given as characters: no string made.
void fetch_block(std::string_view name, int n, int maxi, int32_t* iwords, int& ni, int maxr, float* rwords,
                 int& nr);
// The same for a type index the caller holds (kGNRL ... kDTE; for blocks
// also 14-16, the views): no look-up of the name.
void fetch_block(int t, int n, int maxi, int32_t* iwords, int& ni, int maxr, float* rwords, int& nr);
// QGFWRD and QGSWRD for a name given as characters.
void fetch_word(std::string_view name, int n, int ji, int& ival, int& oki, int jr, float& rval, int& okr);
void fetch_word(int t, int n, int ji, int& ival, int& oki, int jr, float& rval, int& okr);
void store_word(std::string_view name, int n, int ji, int ival, int& oki, int jr, float rval, int& okr);
// Block name (4 characters) and title (12 characters) of type t.
std::string block_name(int t);
std::string block_title(int t);
// Position table of type t (word 1 the count, then the positions), nullptr
// for USER and for DTE reals.
int32_t* int_positions(int t);
int32_t* real_positions(int t);
int full_int_count(int t);
int full_real_count(int t);
// Current position of the word named in type t, kNoWord when absent or unknown.
int int_pos(int t, const std::string& word);
int real_pos(int t, const std::string& word);
// Name and format of the word at current position p of type t (from /QGCDAT/).
std::string int_name(int t, int p);
std::string real_name(int t, int p);
std::string int_format(int t, int p);
std::string real_format(int t, int p);
// The version the tables were last adapted to (0: none yet).
int adapted_version();
void reset_adapted_version();
// Address of the QG header bank, 0 when none; its numeric identifier.
int header();
int header_version();

}  // namespace qg

// Luminometer, lead-glass and tile end-cap geometry access.
// /SWQGPM/: layout table of the packed luminometer bank.
inline fortran::Common<60> SWQGPM;
XTAVO_JOB_BLOCK(SWQGPM);
void QGSWIN(int lvers);
void QGSWNG(int& n);
void QGSWNT(int& n);
void QGSWTC(int itrk, float* values);
void QGSWGC(int iclus, float* values);
namespace qg {
void reset_sw_layout();  // forget the layout last set (tests)
}  // namespace qg

// Monte-Carlo truth expanded for the display: the TREE and JETS banks as
// trees of labelled banks, and the printed tree of a track.
void QVEXTR(int ixdiv, int32_t& ltree, const std::string& title);
void QVEXJE(int ixdiv, int32_t& ljets, const std::string& title);
void RPTREE(int itrack);
// The Monte Carlo generator tree as the silicon-track printouts ask for it:
// 0 the whole tree, k the particle k alone.
void GOTREE(int iopt);
// /EECLNK/: the 68 reference links of the end-cap lead-glass calibration
// structure (the EE processor names its words); the DST reads word 2, the
// geometry structure, 16 the quadrant key list, 17-21 type, front z,
// length and the two further z values per key.
inline fortran::Common<68> EECLNK;
XTAVO_JOB_BLOCK(EECLNK);
int QGEECE(int icode);
void QGNBCT(int iblk, int32_t* list, int& n);
bool QGCNTC(int icode1, int icode2, int mode);
void QGNECT(int icode, int32_t* list, int& n);  // list holds up to 8
void QGQUAD(int i, int j, int& ntype, float& xq, float& yq, float& zf, float& len, float& za, float& zb);
void QGBXYZ(int icode, int& ntype, float& x, float& y, float& zf, float& len, float& za, float& zb);
// list and dlen hold up to 80 entries.
void QGTRAJ(float theta, float phi, int& n, int32_t* list, float* dlen);
// The same with the transverse radii (cm) where the line enters the glass of
// the first block listed and leaves the glass of the last (0 for none).
void QGTRAJ(float theta, float phi, int& n, int32_t* list, float* dlen, float& rin, float& rout);
void QGTERP(int icap, int ith, int iph, float& th1, float& th2, float& ph1, float& ph2, int& ierr);
void QGTEST(int icap, int ith, int iph, int& istat, int& idum);
