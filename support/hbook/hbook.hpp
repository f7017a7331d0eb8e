// HBOOK in /PAWC/: histograms, profiles, row- and column-wise ntuples,
// memory and file directories, histogram files and line-printer output.
//
// One registry keyed by (directory, id) holds every object. The program's
// own front ends HBOOK1, HBOOK2, HFILL, HMAXIM, HMINIM and HDELET (one id
// space for the whole job, their own re-booking rules) and the packlib
// routines work on the same objects; the display's plots are views of them.
//
// Messages go to the error unit (LOUT, default 6) in HBOOK's form:
//   " ***** ERROR in HF1 : Unknown histogram : ID=      10"
//
// Histogram files are RZ files (exchange mode, keys HBOOK-ID and VARIABLE).
// 1-D and 2-D histograms and profiles are written as HBOOK's bank trees
// (HID1/HIDP/HID2 headers with their contents, errors, function values and
// projections) through a ZEBRA store in /PAWC/ and RZOUT, key (ID, 0).
// Ntuples are still one cycle of key (ID, 0) holding the object as an
// integer vector that ends with a checksum, their row buffers hidden keys
// (ID, n); objects of that encoding are read for every kind.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fortran/fortran.hpp"
#include "fortran/job_state.hpp"

// The HBOOK block: NWPAW, IXPAWC, IHDIV, IXHIGZ, IXKU, FENC(5), LMAIN, store.
// The main program puts the HBOOK limit in word 1 and the KUIP work space
// in word 2 before anything else runs.
constexpr int kPawcWords = 900011;
inline fortran::Common<kPawcWords> PAWC;
XTAVO_JOB_BLOCK(PAWC);
constexpr int kPawcNwpaw = 1;          // words given to HBOOK (HLIMIT)
constexpr int kPawcKuip = 2;           // words given to KUINIT by the main program
constexpr int kPawcLimit = 200000;     // the system's HBOOK limit
constexpr int kPawcKuipWords = 10000;  // the system's KUIP work space

namespace hbook {

enum class Kind : uint8_t { H1, H2, Prof, RWN, CWN };

// Print and statistics options of an object (HIDOPT).
enum Opt : uint32_t {
  kBlac = 1u << 0, kStar = 1u << 1, kStat = 1u << 2, kTabl = 1u << 3,
  kErro = 1u << 4, kInte = 1u << 5, kLogy = 1u << 6, kNpch = 1u << 7,
  kNpco = 1u << 8, kNplo = 1u << 9, kPerr = 1u << 10, kPfun = 1u << 11,
  kNphi = 1u << 12, kNpst = 1u << 13, kRota = 1u << 14, k1evl = 1u << 15,
  k2pag = 1u << 16,
};

// A column of a column-wise ntuple.
struct Column {
  std::string name;       // as declared (case kept)
  std::string block;      // block name, upper case
  char type = 'R';        // R I U L C
  int size = 4;           // bytes per element
  int bits = 32;          // packing bits (8*size when not packed)
  bool has_range = false;
  double lo = 0, hi = 0;  // declared range
  std::vector<int> dims;  // fixed dimensions; the last may be variable
  int index_col = -1;     // column holding the variable last dimension
  bool is_index = false;  // used as an index by another column
  int elems = 1;          // maximum number of elements
  char* addr = nullptr;   // bound address (HBNAME/$SET)
  // Stored values in memory, row after row; row_at[r] = first word of the
  // (flushed_rows + r + 1)-th row. Earlier rows went to the file in chunks.
  std::vector<uint32_t> data;
  std::vector<uint32_t> row_at;
  int flushed_rows = 0;
  std::vector<uint32_t> chunk_rows;   // rows of this column in each chunk on file
  int words_per_elem() const { return type == 'C' ? size / 4 : (size == 8 ? 2 : 1); }
};

struct Hist {
  int id = 0;
  Kind kind = Kind::H1;
  std::string title;
  int nx = 0, ny = 0;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int bits = 0;                  // bits per channel, 0 = one float word
  int entries = 0;
  std::vector<float> cont;       // 1-D: channels 0..nx+1; 2-D: i + (nx+2)*j
  std::vector<float> err2;       // sum of squared weights (empty: none)
  std::vector<float> func;       // HFUNC values of channels 1..nx (2-D: cells)
  double sw = 0, sw2 = 0, swx = 0, swx2 = 0;   // fill-time sums (STAT)
  double swy = 0, swy2 = 0;
  uint32_t opt = 0;
  bool has_max = false, has_min = false;
  float vmax = 0, vmin = 0;
  bool table = false;            // HTABLE
  // Automatic binning (HBOOK1 with XMAX <= XMIN): the first fills wait in
  // autobuf as (x, w) pairs until the limits are fixed from them.
  bool autobin = false;
  std::vector<float> autobuf;
  // Profile: per channel sum of |W|*Y (cont), |W|*Y^2 (psy2), W (psw).
  std::vector<double> psy2, psw;
  char proferr = ' ';            // ' ', 'S' or 'I'
  bool prof_p = false;
  // 2-D projections.
  std::unique_ptr<Hist> prox, proy;
  // Row-wise ntuple.
  int nvar = 0;
  std::vector<std::string> tags;
  std::vector<float> rows;       // rows of nvar floats
  std::vector<float> vlo, vhi;   // per-variable minimum and maximum
  std::string rzpath;            // file directory of a disk-resident ntuple
  int bufwords = 0;
  int written_bufs = 0;          // buffers already on file
  // Column-wise ntuple.
  std::vector<Column> cols;
  std::vector<std::string> blocks;  // block names in creation order
  std::vector<int> block_rows;      // rows filled per block
  int nrows = 0;
  int chunks = 0;                   // chunks of a disk-resident CWN on file
  int cached_chunk = 0;             // chunk held in chunk_cache (0: none)
  std::vector<std::vector<uint32_t>> chunk_cache;   // per column: row offsets, then data
  // Bookkeeping.
  bool from_file = false, changed = false;
  int64_t words = 0;             // space charged to /PAWC/

  // Content access in HBOOK's channel numbering (0 = underflow, nx+1 = overflow).
  float& c1(int i) { return cont[i]; }
  float& c2(int i, int j) { return cont[i + (nx + 2) * j]; }
  int chan(float x) const;       // channel of X on the X axis
  int chany(float y) const;
};

// Booking and filling without the front ends' rules. IDs are looked up in
// the current memory directory.
bool book1(int id, std::string_view title, int nx, float xmi, float xma, float vmx);
bool book2(int id, std::string_view title, int nx, float xmi, float xma, int ny,
           float ymi, float yma, float vmx);
void fill(int id, float x, float y, float w);     // packlib HFILL semantics
void fill(Hist& h, float x, float y, float w);
bool exists(int id);
Hist* find(int id);
// The object of that id in the current memory directory, else the first
// one found in the whole tree (for callers with one id space).
Hist* find_anywhere(int id);
// Real delete; id 0 deletes every object of the current memory directory.
// Returns false (and prints nothing) when id is unknown.
bool remove(int id);
void set_maximum(int id, float v);   // id 0: all objects of the directory
void set_minimum(int id, float v);
void set_maximum(Hist& h, float v);
void set_minimum(Hist& h, float v);
// Every object of the current memory directory, in booking order.
std::vector<Hist*> objects();
// Current memory directory path, e.g. "//PAWC/CV".
std::string memory_path();

// /QUEST/ status words as HBOOK leaves them (IQUEST(1) = 0 fine).
int32_t& iquest(int k);
// Error unit (HERMES) and print unit (HOUTPU); both default to 6.
int error_unit();
int print_unit();
// Forget everything (tests): store, directories, files.
void reset_all();
// Words of /PAWC/ in use by booked objects.
int64_t words_used();

// The front ends' ids: booked through HBOOK1/HBOOK2 and still held by the
// registry (a reset of the registry forgets them).
bool bridge_booked(int id);
// That object, current directory first, with any automatic binning fixed
// (for reading); null when not booked through HBOOK1/HBOOK2.
Hist* bridge_find(int id);
// Called after HBOOK1 or HBOOK2 made a new histogram, with its kind: the
// plotting side resets its per-histogram state there.
std::function<void(Kind)>& bridge_booking_hook();

}  // namespace hbook

// ----------------------------------------------------------------- front ends
// The id of the histogram most recently made by HBOOK1 or HBOOK2.
inline int gCurrentHist = 0;

// The global title of the plots (trailing blanks dropped; blank: none), and
// HPLOT's initialisation on a workstation (0 the default one).
void HTITLE(std::string_view title);
void HPLINT(int iwk);
namespace hbook {
const std::string& global_title();
// The workstation HPLINT was last given, -1 before the first call.
int hplot_workstation();
}  // namespace hbook

// HBOOK1 of a known id does nothing; HBOOK2 of a known id empties it. TITLE
// and VMX give the registry object its title and channel packing.
void HBOOK1(int id, const std::string& title, int nx, float xmin, float xmax, float vmx);
void HBOOK2(int id, const std::string& title, int nx, float xmin, float xmax, int ny, float ymin, float ymax,
            float vmx);
// Adds W at (X, Y) to a 2-D histogram, W at X to a 1-D one; for an id not
// booked here prints "hfill_ ID not existing" on standard output.
void HFILL(int id, float x, float y, float w);
// Maximum and minimum of the current histogram; ID is not used.
void HMAXIM(int id, float value);
void HMINIM(int id, float value);
// Does nothing: the histograms stay for the whole job.
void HDELET(int id);

// ----------------------------------------------------------------- store
void HLIMIT(int n);
void HOUTPU(int lun);
void HERMES(int lun);
void HPAGSZ(int n);
void HSQUEZ(std::string_view chopt);

// ----------------------------------------------------------------- directories
void HCDIR(std::string& chpath, std::string_view chopt);   // 'R' returns the path
void HCDIR(std::string_view chpath, std::string_view chopt);
void HMDIR(std::string_view chdir, std::string_view chopt);
void HDDIR(std::string_view chpath);
void HRDIR(int maxdir, std::vector<std::string>& chdir, int& ndir);
namespace hbook {
// The memory directory //PAWC/PATH made current (PATH: names separated by
// '/'); each level the job has not made yet is made on the way (HMDIR, S).
void enter_directory(std::string_view path);
// True when the memory directory //PAWC/PATH exists; nothing is printed and
// the current directory stays.
bool has_directory(std::string_view path);
// True when the directory PATH (//TOP/...) of an open histogram file
// exists; nothing is printed and the current directory stays.
bool has_file_directory(std::string_view path);
}  // namespace hbook
void HLDIR(std::string_view chpath, std::string_view chopt);
void HPDIR(std::string_view chpath, std::string_view chopt);

// ----------------------------------------------------------------- booking
void HTABLE(int id, std::string_view title, int nx, float xmi, float xma, int ny,
            float ymi, float yma, float vmx = 1000);
void HBPROF(int id, std::string_view title, int nx, float xlow, float xup, float ymin,
            float ymax, std::string_view chopt);
void HBPROX(int id, float vmx);
void HBPROY(int id, float vmx);
void HBPRO(int id, float vmx);
void HBARX(int id);
void HBAR2(int id);
void HCOPY(int id1, int id2, std::string_view title);
void HRESET(int id, std::string_view title);
void HIDOPT(int id, std::string_view chopt);
void HFUNC(int id, const std::function<float(float)>& fun);   // FUN(X) at channel centres

// ----------------------------------------------------------------- filling
void HF1(int id, float x, float w);
void HF2(int id, float x, float y, float w);
void HFF1(int id, int& nid, float x, float w);
void HFF2(int id, int& nid, float x, float y, float w);

// ----------------------------------------------------------------- contents
float HI(int id, int i);
float HIJ(int id, int i, int j);
float HX(int id, float x);
float HXY(int id, float x, float y);
float HIE(int id, int i);
void HIX(int id, int i, float& x);
void HXI(int id, float x, int& i);
float HSUM(int id);
float HMAX(int id);
float HMIN(int id);
void HUNPAK(int id, float* array, std::string_view choice, int num);
void HUNPKE(int id, float* array, std::string_view choice, int num);
void HPAK(int id, const float* array);
void HPAKE(int id, const float* errors);
void HNOENT(int id, int& n);
bool HEXIST(int id);
void HGIVE(int id, std::string& title, int& nx, float& xmi, float& xma, int& ny,
           float& ymi, float& yma, int& nwt, int& loc);
float HSTATI(int id, int icase, std::string_view choice, int num);
void HID1(int* idvect, int& n);
void HID2(int* idvect, int& n);
void HIDALL(int* idvect, int& n);
void HLNEXT(int& idh, std::string& chtype, std::string& chtitl, std::string_view chopt);

// ----------------------------------------------------------------- printing
void HPRINT(int id);
void HISTDO();

// ----------------------------------------------------------------- row-wise ntuples
void HBOOKN(int id, std::string_view title, int nvar, std::string_view chrzpa, int nprime,
            const std::vector<std::string>& tags);
void HFN(int id, const float* x);
void HGN(int id, int& idn, int idnevt, float* x, int& ierror);
void HGNPAR(int id, std::string_view chrout);
void HGNF(int id, int idnevt, float* x, int& ierror);

// ----------------------------------------------------------------- column-wise ntuples
void HBNT(int id, std::string_view title, std::string_view chopt);
void HBSET(std::string_view chopt, int ival, int& ierr);
void HBNAME(int id, std::string_view block, void* var1, std::string_view chform);
void HBNAMC(int id, std::string_view block, char* var1, std::string_view chform);
void HFNT(int id);
void HFNTB(int id, std::string_view block);
void HGNT(int id, int irow, int& ierr);
void HGNTB(int id, std::string_view block, int irow, int& ierr);

// ----------------------------------------------------------------- files
void HROPEN(int lun, std::string_view top, std::string_view file, std::string_view chopt,
            int& lrecl, int& istat);
void HRFILE(int lun, std::string_view top, std::string_view chopt);
void HROUT(int id, int& icycle, std::string_view chopt);
void HRIN(int id, int icycle, int iofset);
void HREND(std::string_view top);
void HRPUT(int id, std::string_view file, std::string_view chopt);
void HRGET(int id, std::string_view file, std::string_view chopt);

// ----------------------------------------------------------------- fits
// Fits of 1-D histograms and profiles through MINUIT. CHI2 is the chi-square
// per degree of freedom. IC = M F B D W P S (see HFITGA): S = 2 stores the
// fitted function with the histogram, P = 1 prints the result, W = 1 gives
// every channel weight 1 (else 1/error^2; empty channels are left out),
// B = 1 uses the bounds of HFITL. The user function FUN(X) reads its
// parameters from P, which HFITS/HFITL keep up to date during the fit:
// pass the address of the parameters in the function's own block.
void HFITGA(int id, float& c, float& av, float& sd, float& chi2, int ic, float* sig);
void HFITPO(int id, int np, float* a, float& chi2, int ic, float* sig);
void HFITEX(int id, float& aa, float& bb, float& chi2, int ic, float* sig);   // exp(AA+BB*x)
void HFITS(int id, float (*fun)(float), int np, double* p, float& chi2, int ic, float* sig);
void HFITS(int id, float (*fun)(float), int np, float* p, float& chi2, int ic, float* sig);
// COV: packed lower triangle, NP(NP+1)/2 words. PMIN = PMAX = 0: unbounded.
void HFITL(int id, float (*fun)(float), int np, double* p, float& chi2, int ic, float* sig,
           float* cov, const float* step, const float* pmin, const float* pmax);
void HFITL(int id, float (*fun)(float), int np, float* p, float& chi2, int ic, float* sig,
           float* cov, const float* step, const float* pmin, const float* pmax);

// /HCFITD/: the parameters of HFITH and HFITV user functions.
struct HcfitdBlock {
  double fitpad[24];
  double fitfun;
};
static_assert(sizeof(HcfitdBlock) == 25 * 8);
inline HcfitdBlock HCFITD;
XTAVO_JOB_VALUE(HCFITD);
// CHOPT: B bounds, E HESSE errors, L Poisson likelihood, N do not store the
// function, Q quiet, V verbose, W weights 1.
void HFITH(int id, float (*fun)(float), std::string_view chopt, int np, float* par,
           const float* step, const float* pmin, const float* pmax, float* sigpar, float& chi2);
// N points of NVAR variables; X(NDIM, N) (first index fastest); FUN(X).
void HFITV(int n, int ndim, int nvar, const float* x, const float* y, const float* ey,
           float (*fun)(const float*), std::string_view chopt, int np, float* par,
           const float* step, const float* pmin, const float* pmax, float* sigpar, float& chi2);
