// The PC toolkit: binned, correlated probability densities (PROBC objects),
// and the PCLI likelihood selections built on it.
//
// A PROBC object holds, for a fixed set of variables and any number of PDFs,
// one normalised histogram with its cumulative distribution per (variable,
// PDF) and per PDF the inverse correlation matrix of the variables after
// their transformation to standard Gaussian variables (a Gaussian copula).
// The toolkit prints its complaints on standard output and returns status
// words; the PCLI layer reports through REPORT.
//
// Array arguments are the legacy arrays from their first element: X(v) is
// x[v - 1]; COV(i, j) of leading dimension NVDIM is cov[(i-1) + (j-1)*NVDIM].
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "fortran/job_state.hpp"

// ------------------------------------------------------------- toolkit state
namespace pc {
constexpr int kNobjxx = 50;      // objects
constexpr int kNvarxx = 50;      // variables per object
constexpr int kPccommWords = 25000;
constexpr int kMinSize = 100;    // smallest usable work area
constexpr float kEmptyBinLog = -30.0f;   // log of a bin with no probability
}  // namespace pc

// /PCSIZE/: the work area's use and the shape of each object.
struct PcsizeBlock {
  int32_t IPCSIZ;
  int32_t NOBJ;
  int32_t IOBJ;
  int32_t IPFREE;
  int32_t OVARMX[pc::kNobjxx];
  int32_t OBINMX[pc::kNobjxx];
  int32_t OPDFMX[pc::kNobjxx];
};
static_assert(sizeof(PcsizeBlock) == (4 + 3 * pc::kNobjxx) * 4);
inline PcsizeBlock PCSIZE{};
XTAVO_JOB_VALUE(PCSIZE);

namespace pc {
// Words an object of V variables, B bins and P PDFs is charged.
int64_t object_words(int64_t v, int64_t b, int64_t p);

// One PROBC object's arrays (its words are charged to /PCCOMM/ in
// PCCOBJ). Indices are 1-based as in the legacy code.
struct Object {
  int nvar = 0, nbin = 0, npdf = 0;   // OVARMX, OBINMX, OPDFMX
  int32_t NVDEF = 0, NPDEF = 0, NVCOR = 0;
  std::vector<int32_t> ICORV_;                       // (v)
  std::vector<int32_t> NBINS_, IDEFD_;               // (v, p)
  std::vector<float> XLOW_, XHIGH_;                  // (v, p)
  std::vector<float> PBIN_;                          // (b, v, p), b = 1..nbin
  std::vector<float> CUMD_;                          // (b, v, p), b = 0..nbin
  std::vector<int32_t> ICORR_;                       // (p)
  std::vector<float> CINVM_;                         // (i, j, p), i, j = 1..nvar
  std::vector<float> CLNORM_;                        // (p)

  size_t vp(int v, int p) const { return size_t(v - 1) + size_t(nvar) * size_t(p - 1); }
  int32_t& ICORV(int v) { return ICORV_[size_t(v - 1)]; }
  int32_t& NBINS(int v, int p) { return NBINS_[vp(v, p)]; }
  int32_t& IDEFD(int v, int p) { return IDEFD_[vp(v, p)]; }
  float& XLOW(int v, int p) { return XLOW_[vp(v, p)]; }
  float& XHIGH(int v, int p) { return XHIGH_[vp(v, p)]; }
  float& PBIN(int b, int v, int p) { return PBIN_[size_t(b - 1) + size_t(nbin) * vp(v, p)]; }
  float& CUMD(int b, int v, int p) { return CUMD_[size_t(b) + size_t(nbin + 1) * vp(v, p)]; }
  int32_t& ICORR(int p) { return ICORR_[size_t(p - 1)]; }
  float& CINVM(int i, int j, int p) {
    return CINVM_[size_t(i - 1) + size_t(nvar) * (size_t(j - 1) + size_t(nvar) * size_t(p - 1))];
  }
  float& CLNORM(int p) { return CLNORM_[size_t(p - 1)]; }
  bool has_var(int v) const { return v >= 1 && v <= nvar; }
  bool has_pdf(int p) const { return p >= 1 && p <= npdf; }
  // IDEFD(v, p) with indices outside the object reading as 0.
  bool defined(int v, int p) const { return has_var(v) && has_pdf(p) && IDEFD_[vp(v, p)] != 0; }
};

// Object ID (1..NOBJ), null when there is none; the current object.
Object* object(int id);
Object* current();
}  // namespace pc

// ------------------------------------------------------------- objects
// A new problem: the work area of ISIZE words (100 to 25000), no objects.
void PCINIT(int isize, int& ierr);
// A new object, made current. IERR must be 0 on entry.
void PCCOBJ(int ovarmx, int obinmx, int opdfmx, int& id, int& nwused, int& ierr);
void PCSOBJ(int id, int& ierr);
// Reserves N words at IP; true when the work area is now overdrawn.
bool PCOFF(int& ip, int n);
void PCRSET(int ipdf);
// Distribution of variable IVAR for PDF IPDF: NBIN bins, CONT(1..NBIN).
void PCDIST(int ivar, int ipdf, int nbin, float xmin, float xmax, const float* cont, int& ierr);
// The correlated set IUSE(1..NVDEF) and the correlation matrix COV(NVDIM, NVDIM).
void PCVPUT(int ipdf, const int32_t* iuse, int nvdim, const float* cov, int& ierr);
void PCVNEW(int ipdf, int nvdim, const float* cov, int& ierr);

// ------------------------------------------------------------- evaluation
// Log densities of the correlated set without (PLOGP) and with (PLOGC) the
// correlation term, and the chi-square probability of the Gaussian vector.
void PCPDF(int ipdf, const float* x, float& plogp, float& plogc, float& pchi, int& ierr);
// Sum of log bin probabilities over the variables with IUSE(v) non-zero.
void PCPROD(int ipdf, const int32_t* iuse, const float* x, float& plog, int& ierr);
// Gaussian values Y(v) of the chosen, defined variables.
void PCYMAP(int ipdf, const int32_t* iuse, const float* x, float* y, int& ierr);
// Inverse error function: erf(Y) = P; |P| >= 1 gives IER 129, Y = +-1.0E30.
void MERFI(float p, float& y, int& ier);

// ------------------------------------------------------------- PCLI selections
namespace pcli {
constexpr int kNsel = 40;      // selections
constexpr int kNfilmx = 20;    // reference files
constexpr int kNcutmx = 50;    // preselection cuts
constexpr int kNlikmx = 50;    // likelihood variables
constexpr int kNsplmx = 5;     // splits
constexpr int kNdivmx = 5;     // boundaries per split
constexpr int kNregmx = 25;    // regions
constexpr int kNpdfmx = 500;   // weights
constexpr int kRowWords = 742; // numeric part of a definition row
constexpr int kRowNames = 105; // character part, texts of 32 characters
constexpr int kNameLen = 32;
constexpr int kMaxChannels = 1000;   // channels of a reference histogram
constexpr float kLikMax = 0.999999f; // no likelihood reaches 1
}  // namespace pcli

// /PCLIRF/: the definition rows, per selection n (last index). Arrays are
// 0-based here: IFCLS(f, n) is IFCLS[n-1][f-1]; DIVBND(s, r, n) is
// DIVBND[n-1][r-1][s-1].
struct PclirfBlock {
  int32_t IVERS[pcli::kNsel];
  int32_t IDHOFF[pcli::kNsel];
  int32_t IDHSTP[pcli::kNsel];
  int32_t IPMODE[pcli::kNsel];
  int32_t NFIL[pcli::kNsel];
  int32_t NCUT[pcli::kNsel];
  int32_t NLIK[pcli::kNsel];
  int32_t NSPL[pcli::kNsel];
  int32_t NREG[pcli::kNsel];
  int32_t IFCLS[pcli::kNsel][pcli::kNfilmx];
  float CUTLO[pcli::kNsel][pcli::kNcutmx];
  float CUTHI[pcli::kNsel][pcli::kNcutmx];
  int32_t NDIVS[pcli::kNsel][pcli::kNsplmx];
  float DIVBND[pcli::kNsel][pcli::kNdivmx][pcli::kNsplmx];
  float REGCUT[pcli::kNsel][pcli::kNregmx];
  int32_t IREFIL[pcli::kNsel][pcli::kNregmx];
  float REGSCL[pcli::kNsel][pcli::kNregmx];
  float PDFWGT[pcli::kNsel][pcli::kNpdfmx];
};
static_assert(sizeof(PclirfBlock) == pcli::kNsel * (9 + 20 + 100 + 5 + 25 + 75 + 500) * 4);
inline PclirfBlock PCLIRF{};
XTAVO_JOB_VALUE(PCLIRF);

// /PCLIRC/: the names, 32 characters each.
using PcliName = char[pcli::kNameLen];
struct PclircBlock {
  PcliName CUTNAM[pcli::kNsel][pcli::kNcutmx];
  PcliName LIKNAM[pcli::kNsel][pcli::kNlikmx];
  PcliName SPLNAM[pcli::kNsel][pcli::kNsplmx];
};
static_assert(sizeof(PclircBlock) == pcli::kNsel * 105 * 32);
inline PclircBlock PCLIRC;
XTAVO_JOB_VALUE(PCLIRC);

// /PCLCCM/: the 80-character title of each selection's ntuple.
struct PclccmBlock {
  char CWNTIT[pcli::kNsel][80];
};
inline PclccmBlock PCLCCM;
XTAVO_JOB_VALUE(PCLCCM);

namespace pcli {
// A fixed-length text of a block as a string of its length.
template <size_t N>
std::string text(const char (&t)[N]) {
  return std::string(t, N);
}
}  // namespace pcli

// /PCLICM/: the selections' active lists and the ranges of their variables.
struct PclicmBlock {
  int32_t NPCLI;
  int32_t IDCWN[pcli::kNsel];
  int32_t NFILA[pcli::kNsel];
  int32_t IFILA[pcli::kNsel][pcli::kNfilmx];
  int32_t NCUTA[pcli::kNsel];
  int32_t ICUTA[pcli::kNsel][pcli::kNcutmx];
  int32_t ICUTV[pcli::kNsel][pcli::kNcutmx];
  int32_t NLIKA[pcli::kNsel];
  int32_t ILIKA[pcli::kNsel][pcli::kNlikmx];
  int32_t ILIKV[pcli::kNsel][pcli::kNlikmx];
  int32_t NSPLA[pcli::kNsel];
  int32_t ISPLA[pcli::kNsel][pcli::kNsplmx];
  int32_t ISPLV[pcli::kNsel][pcli::kNsplmx];
  float XLIKLO[pcli::kNsel][pcli::kNlikmx];
  float XLIKHI[pcli::kNsel][pcli::kNlikmx];
  int32_t NBLIK[pcli::kNsel][pcli::kNlikmx];
  int32_t IFIXLK[pcli::kNsel][pcli::kNlikmx];
};
static_assert(sizeof(PclicmBlock) == (1 + 40 * (1 + 1 + 20 + 1 + 100 + 1 + 100 + 1 + 10 + 200)) * 4);
inline PclicmBlock PCLICM{};
XTAVO_JOB_VALUE(PCLICM);

namespace pcli {
// The definition row as HGNT leaves it: /PCLIQF/ numeric, /PCLIQC/ texts.
struct RowBlocks {
  alignas(8) int32_t words[kRowWords];
  alignas(4) char names[kRowNames * kNameLen];
};
inline RowBlocks ROW{};
XTAVO_JOB_VALUE(ROW);
// True once PCLID finished selection n (1-based) without error.
bool ready(int n);
}  // namespace pcli

// Starts the layer with a work area of ISIZE words.
void PCLII(int isize);
// Defines the next selection from ntuple IDCWN of the current directory;
// NAMES(1..NVAR) name the caller's value array.
void PCLID(int idcwn, int nvar, const std::string* names, int& id, int& ierr);
// Decision of selection ID on the event values X.
void PCLIS(int id, const float* x, int& ipass, int& ireg, float& plcor, float& plnoc, float& plscl, int& ierr);
// Framed summary of selection ID on unit LUN.
void PCLIP(int id, int lun);
