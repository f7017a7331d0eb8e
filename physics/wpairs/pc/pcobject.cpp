// PROBC objects: creation, selection, the one-dimensional reference
// distributions and the correlations of the Gaussian-transformed variables.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "mathlib/mathlib.hpp"
#include "physics/wpairs/pc/detail/freeform.hpp"
#include "physics/wpairs/pc/pc.hpp"

using pc::detail::Free;
using pc::detail::say;

namespace {

// The objects of the current problem, numbered from 1.
std::vector<std::unique_ptr<pc::Object>>& objects() {
  // Holding pointers keeps each object's address stable while the vector grows. The vector owns
  // the objects.
  static std::vector<std::unique_ptr<pc::Object>> v;
  return v;
}

}  // namespace

// Work-area words charged for an object of v variables, b bins and p densities. For v = 2, b = 40,
// p = 2 the single pair gives q = 1 and the sum is 58 + 90 + 4 + 8 + 56 + 360 = 576. The 64-bit
// arithmetic leaves room for products beyond the int range.
int64_t pc::object_words(int64_t v, int64_t b, int64_t p) {
  const int64_t q = v * (v - 1) / 2;
  return 58 + p * (b + 5) + 2 * v + 2 * v * v + 56 * q + p * v * (2 * b + 4 + 3 * v);
}

pc::Object* pc::object(int id) {
  // The number is checked against both the shared count and the real storage, since PCSIZE is kept
  // separately from the vector. The returned pointer is not owned by the caller and dies at the
  // next PCINIT.
  if (id < 1 || id > PCSIZE.NOBJ || size_t(id) > objects().size()) return nullptr;
  return objects()[size_t(id - 1)].get();
}

pc::Object* pc::current() { return object(PCSIZE.IOBJ); }

// Starts a new problem: all objects are destroyed, so earlier ids and pointers become invalid and
// numbering restarts at 1. IOBJ is 1 while NOBJ is 0, which makes current() return null until an
// object is created.
void PCINIT(int isize, int& ierr) {
  PCSIZE.IPCSIZ = isize;
  PCSIZE.NOBJ = 0;
  PCSIZE.IOBJ = 1;
  PCSIZE.IPFREE = 1;
  objects().clear();
  ierr = 0;
  if (isize < pc::kMinSize) {
    say(Free(" Error in PCINIT:"));
    say(Free("   ISIZE is very small: ") << isize);
    ierr = 1;
  } else if (isize > pc::kPccommWords) {
    // The work area holds no more: use what there is and say so.
    say(Free(" Error in PCINIT:"));
    say(Free("   ISIZE exceeds the work area of PCCOMM: ") << isize);
    say(Free("   Work area size used: ") << pc::kPccommWords);
    PCSIZE.IPCSIZ = pc::kPccommWords;
    ierr = 1;
  }
}

// Reserves n words and returns true when they do not fit. IPFREE is the next free word counted
// from 1: a first request of 576 words moves it to 577 and fits if IPCSIZ is at least 576. It
// advances even when full, and PCCOBJ reads the required size from it. Capping at the int32
// maximum prevents wrapping.
bool PCOFF(int& ip, int n) {
  ip = PCSIZE.IPFREE;
  const int64_t next = int64_t(PCSIZE.IPFREE) + n;
  PCSIZE.IPFREE = int32_t(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
  return int64_t(PCSIZE.IPFREE) - 1 > PCSIZE.IPCSIZ;
}

// ierr must be 0 on entry, because the checks only raise it and any nonzero value ends the
// creation. The checks do not stop at the first failure, so every bad argument is reported
// together.
void PCCOBJ(int ovarmx, int obinmx, int opdfmx, int& id, int& nwused, int& ierr) {
  if (PCSIZE.NOBJ >= pc::kNobjxx) {
    say(Free(" Error in PCCOBJ:"));
    say(Free("    Maximum number of PROBC objects exceeded"));
    say(Free("    NOBJXX needs to be increased."));
    ierr = 1;
  }
  if (ovarmx < 1) {
    say(Free(" Error in PCCOBJ:"));
    say(Free("    OVARMX must be > 0, not: ") << ovarmx);
    ierr = 1;
  }
  if (ovarmx > pc::kNvarxx) {
    say(Free(" Error in PCCOBJ:"));
    say(Free("    OVARMX exceeds maximum. Increase NVARXX."));
    ierr = 1;
  }
  if (obinmx < 1) {
    say(Free(" Error in PCCOBJ:"));
    say(Free("    OBINMX must be > 0, not: ") << obinmx);
    ierr = 1;
  }
  if (opdfmx < 1) {
    say(Free(" Error in PCCOBJ:"));
    say(Free("    OPDFMX must be > 0, not: ") << opdfmx);
    ierr = 1;
  }
  if (ierr != 0) {
    id = -1;
    return;
  }
  const int n = PCSIZE.NOBJ + 1;
  PCSIZE.OVARMX[n - 1] = ovarmx;
  PCSIZE.OBINMX[n - 1] = obinmx;
  PCSIZE.OPDFMX[n - 1] = opdfmx;
  const int64_t w = pc::object_words(ovarmx, obinmx, opdfmx);
  int ip = 0;
  // The size is capped before narrowing to int; otherwise a huge request could wrap to a small or
  // negative one and appear to fit.
  const bool full = PCOFF(ip, int(std::min<int64_t>(w, std::numeric_limits<int32_t>::max())));
  if (full) {
    say(Free(" Error in PCCOBJ:"));
    say(Free("   not enough memory to create PROBC object") << n);
    say(Free("   Current IPCSIZ =") << PCSIZE.IPCSIZ);
    say(Free("   Needs to be at least:") << int64_t(PCSIZE.IPFREE) - 1);
    ierr = 2;
    id = -1;
    return;
  }
  // The object fits the work area, so its arrays are small.
  auto o = std::make_unique<pc::Object>();
  o->nvar = ovarmx;
  o->nbin = obinmx;
  o->npdf = opdfmx;
  const size_t vp = size_t(ovarmx) * size_t(opdfmx);
  o->ICORV_.assign(size_t(ovarmx), 0);
  o->NBINS_.assign(vp, 0);
  o->IDEFD_.assign(vp, 0);
  o->XLOW_.assign(vp, 0.0f);
  o->XHIGH_.assign(vp, 0.0f);
  o->PBIN_.assign(vp * size_t(obinmx), 0.0f);
  // One element more than the bins, because the cumulative sum has a bin 0 that starts it at zero.
  o->CUMD_.assign(vp * size_t(obinmx + 1), 0.0f);
  o->ICORR_.assign(size_t(opdfmx), 0);
  o->CINVM_.assign(size_t(ovarmx) * vp, 0.0f);
  o->CLNORM_.assign(size_t(opdfmx), 0.0f);
  // Brings the vector to exactly n - 1 entries so that the new object lands at the position
  // belonging to number n.
  objects().resize(size_t(n - 1));
  objects().push_back(std::move(o));
  // Both must be set before PCRSET, which works on the current object and does nothing if object()
  // cannot find it.
  PCSIZE.IOBJ = n;
  PCSIZE.NOBJ = n;
  for (int p = 1; p <= opdfmx; ++p) PCRSET(p);
  id = n;
  // The total used by all objects so far, not the size of this one.
  nwused = PCSIZE.IPFREE - 1;
  ierr = 0;
}

void PCSOBJ(int id, int& ierr) {
  // A bad number leaves the previous selection current.
  if (id < 1 || id > PCSIZE.NOBJ) {
    say(Free(" Error in PCSOBJ:"));
    say(Free("   Invalid object number: ") << id);
    ierr = 1;
    return;
  }
  PCSIZE.IOBJ = id;
  ierr = 0;
}

// Marks one density as undefined without erasing its histograms. The zero in CUMD(0) matters
// because PCDIST builds its running sum from it.
void PCRSET(int ipdf) {
  pc::Object* o = pc::current();
  if (!o || !o->has_pdf(ipdf)) return;
  for (int v = 1; v <= o->nvar; ++v) {
    o->IDEFD(v, ipdf) = 0;
    o->CUMD(0, v, ipdf) = 0.0f;
  }
  o->ICORR(ipdf) = 0;
}

// ierr is a sum of codes: a bad variable or density number returns at once, while later faults add
// up. With xmin = xmax and nbin = 1, for instance, it gains 32 + 64 = 96.
void PCDIST(int ivar, int ipdf, int nbin, float xmin, float xmax, const float* cont, int& ierr) {
  ierr = 0;
  pc::Object* o = pc::current();
  // Without a current object the limits are zero, so every ivar fails one of the first two checks
  // and o is not dereferenced.
  const int nvar = o ? o->nvar : 0, npdf = o ? o->npdf : 0, nbinmx = o ? o->nbin : 0;
  if (ivar > nvar) {
    say(Free(" Error in PCDIST:"));
    say(Free("    Too many variables defined, increase NVARMX"));
    ierr += 1;
    return;
  }
  if (ivar < 1) {
    say(Free(" Error in PCDIST:"));
    say(Free("    IVAR must be > 0, not") << ivar);
    ierr += 2;
    return;
  }
  if (ipdf > npdf) {
    say(Free(" Error in PCDIST:"));
    say(Free("    Too many PDFs defined, increase NPDFMX"));
    ierr += 4;
    return;
  }
  if (ipdf < 1) {
    say(Free(" Error in PCDIST:"));
    say(Free("    IPDF must be > 0, not") << ipdf);
    ierr += 8;
    return;
  }
  auto problem = [&] { say(Free("    problem with IVAR,IPDF=") << ivar << ipdf); };
  o->NBINS(ivar, ipdf) = nbin;
  o->XLOW(ivar, ipdf) = xmin;
  o->XHIGH(ivar, ipdf) = xmax;
  if (!(xmax > xmin)) {   // also edges that are no numbers
    say(Free(" Error in PCDIST:"));
    say(Free("    XMIN must be less than XMAX"));
    problem();
    ierr += 32;
  }
  if (nbin < 2) {
    say(Free(" Error in PCDIST:"));
    say(Free("    NBIN must be larger than 1"));
    problem();
    ierr += 64;
  }
  if (nbin > nbinmx) {
    say(Free(" Error in PCDIST:"));
    say(Free("    NBIN must be < or = NBINMX=") << nbinmx);
    problem();
    ierr += 128;
  }
  // Must come before the fill, as bin numbers above nbinmx do not belong to this variable's
  // storage.
  if (nbin < 1 || nbin > nbinmx) return;
  // Contents that are negative or no finite numbers (or a sum that is not
  // finite) cannot be a distribution.
  bool bad = false;
  for (int b = 1; b <= nbin; ++b) {
    const float c = cont[b - 1];
    o->PBIN(b, ivar, ipdf) = c;
    o->CUMD(b, ivar, ipdf) = o->CUMD(b - 1, ivar, ipdf) + c;
    // The negated comparison also catches NaN, and the second test catches positive infinity.
    if (!(c >= 0.0f) || !std::isfinite(c)) bad = true;
  }
  const float sum = o->CUMD(nbin, ivar, ipdf);
  if (!std::isfinite(sum)) bad = true;
  if (bad) {
    say(Free(" Error in PCDIST:"));
    say(Free("   Distribution ") << ivar << " has negative entries");
    say(Free("   for PDF number=") << ipdf);
    ierr += 256;
  }
  // An empty histogram is a warning, not an error: the variable still counts as defined, with all
  // bins zero.
  if (sum == 0.0f) {
    say(Free(" Warning in PCDIST:"));
    say(Free("    Distribution ") << ivar << " is zero everywhere");
    say(Free("    for PDF number=") << ipdf);
    say(Free("  You are defining a reference distribution that"));
    say(Free("  contains no events. You will not be able to use"));
    say(Free("  the PC variable transformation."));
    say("");
    say(Free("  This is probably a mistake on your part."));
  }
  if (ierr != 0) return;
  // NVDEF and NPDEF record the highest numbers defined so far. A repeated definition replaces the
  // contents and produces a warning.
  if (o->IDEFD(ivar, ipdf) == 0) {
    if (o->NVDEF < ivar) o->NVDEF = ivar;
    if (o->NPDEF < ipdf) o->NPDEF = ipdf;
    o->IDEFD(ivar, ipdf) = 1;
  } else {
    say(Free(" Warning in PCDIST:"));
    say(Free("    Variable ") << ivar << " already defined");
    say(Free("    for PDF number=") << ipdf);
    say(Free("    Call PCINIT before starting a new problem"));
  }
  // Scales to unit sum, and the test avoids dividing by zero. Contents 1 and 3 become
  // probabilities 0.25 and 0.75 with cumulative values 0.25 and 1.
  if (sum > 0.0f) {
    for (int b = 1; b <= nbin; ++b) {
      o->PBIN(b, ivar, ipdf) /= sum;
      o->CUMD(b, ivar, ipdf) /= sum;
    }
  }
}

// Chooses the correlated variables, then hands the matrix to PCVNEW. A nonzero iuse entry selects
// a variable, and iuse needs NVDEF entries. The choice is stored per object rather than per
// density, so each call replaces it for all densities.
void PCVPUT(int ipdf, const int32_t* iuse, int nvdim, const float* cov, int& ierr) {
  ierr = 0;
  pc::Object* o = pc::current();
  if (!o) return;
  o->NVCOR = 0;
  bool missing = false;
  for (int v = 1; v <= o->NVDEF; ++v) {
    o->ICORV(v) = iuse[v - 1];
    if (o->ICORV(v) == 0) continue;
    ++o->NVCOR;
    if (!o->defined(v, ipdf)) {
      say(Free(" Error in PCCORF:"));
      say(Free("    Variable ") << v << " distribution not");
      say(Free("    defined for PDF number ") << ipdf);
      missing = true;
    }
  }
  for (int v = o->NVDEF + 1; v <= o->nvar; ++v) o->ICORV(v) = 0;
  if (missing) {
    ierr = 4;
    return;
  }
  // With nothing selected there is no matrix to invert, and the density is marked ready straight
  // away.
  if (o->NVCOR == 0) {
    if (o->has_pdf(ipdf)) o->ICORR(ipdf) = 1;
    return;
  }
  PCVNEW(ipdf, nvdim, cov, ierr);
}

// Uses the selection held in ICORV, so it can be called again with a new matrix for the same
// variables. cov is the full column-wise matrix over all variables, with nvdim as its column
// length.
void PCVNEW(int ipdf, int nvdim, const float* cov, int& ierr) {
  ierr = 0;
  pc::Object* o = pc::current();
  if (!o || !o->has_pdf(ipdf)) return;
  if (nvdim < o->NVDEF) {
    say(Free(" Error in PCVNEW:"));
    say(Free("    NVDIM smaller than NVAR"));
    say(Free("    (The physical dimension of covariance matrix is smaller than the number of variables.)"));
    say(Free("    Increase NVDIM."));
    ierr = 16;
    return;
  }
  // Cleared first so that a failure below leaves the density marked as having no usable
  // correlations.
  o->ICORR(ipdf) = 0;
  constexpr int kDim = pc::kNvarxx;
  float c[kDim * kDim];
  int n = 0;
  int vars[kDim];
  // Packs the selected variables together. With variables 1 and 3 chosen and nvdim = 3, the packed
  // element i = 1, j = 0 comes from cov[2].
  for (int v = 1; v <= o->NVDEF; ++v)
    if (o->ICORV(v) != 0) vars[n++] = v;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) c[i + j * kDim] = cov[(vars[i] - 1) + size_t(vars[j] - 1) * size_t(nvdim)];
  // RSFACT overwrites its matrix, so it gets a copy and c stays intact for RSINV.
  float f[kDim * kDim];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) f[i + j * kDim] = c[i + j * kDim];
  int ifail = 0, jfail = 0;
  float det = 0.0f;
  RSFACT(n, f, kDim, ifail, det, jfail);
  // A determinant that is no positive finite number is a failed factorisation.
  if (ifail == 0 && jfail == 0 && !(det > 0.0f && std::isfinite(det))) ifail = -1;
  if (ifail != 0 || jfail != 0) {
    say(Free("Error in call to RSFACT I,JFAIL=") << ifail << jfail);
    ierr = 32;
    return;
  }
  // Equals minus half the log of the determinant. A correlation of 0.6 between two variables gives
  // det = 0.64 and log(1.25), about 0.223.
  o->CLNORM(ipdf) = std::log(1.0f / std::sqrt(det));
  RSINV(n, c, kDim, ifail);
  bool finite = true;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) finite = finite && std::isfinite(c[i + j * kDim]);
  if (ifail == 0 && !finite) ifail = -1;
  if (ifail != 0) {
    say(Free("Error in call to RSINV IFAIL=") << ifail);
    ierr = 64;
    return;
  }
  // Stores the inverse minus the unit matrix, the form in the exponent of a Gaussian copula, where
  // the independent unit Gaussians are divided out. For a correlation of 0.6 the diagonal is
  // 1.5625 - 1 = 0.5625 and the other elements are -0.9375. Indices are packed positions, not
  // variable numbers.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      o->CINVM(i, j, ipdf) = c[(i - 1) + (j - 1) * kDim] - (i == j ? 1.0f : 0.0f);
  // Set last, once the normalisation and the inverse are both in place.
  o->ICORR(ipdf) = 1;
}
