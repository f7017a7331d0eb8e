// Small services of the W-pair objects, jets and fit: the matched (MT)
// energies of the selected objects, an ECAL cluster with its tracks'
// energy taken off, the pivot test before a matrix inversion, cone jets
// forced to a wanted number, and the lepton candidate of an object.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/px.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/wpairs/wpairs.hpp"

// Gives the W-pair code independent helpers around the selected objects in WWTRKS, the jets and
// the lepton candidates. WWADMT passes the DST numbers of the selected objects to MTKRN and files
// each returned energy under the place of its object. WWAECH subtracts track energies from a
// cluster, and WWILEP looks an object up among the lepton candidates. WWCDET and WWCONE work on
// the caller's arrays alone. Places in the lists count from 1, and 0 means not found.
void WWADMT(int& ierr) {
  // When switched off, the matched energies are left as they were, not cleared.
  if (WWUPN.I(1) != 0) {
    ierr = 0;
    REPORT("WWADMT", 1, Severity::info, "MT disabled ONLINE");
    return;
  }
  ierr = 0;
  // The whole arrays are cleared, not just the selected part: a nonzero entry later means that the
  // object already has its energy.
  for (int n = 1; n <= wwt::kMaxCt; ++n) WWTRKS.R(wwt::kCtMt + n) = 0.0f;
  for (int n = 1; n <= wwt::kMaxEc; ++n) WWTRKS.R(wwt::kEcMt + n) = 0.0f;
  for (int n = 1; n <= wwt::kMaxHc; ++n) WWTRKS.R(wwt::kHcMt + n) = 0.0f;
  const int nct = std::clamp(WWTRKS.I(wwt::kNct), 0, wwt::kMaxCt);
  const int nec = std::clamp(WWTRKS.I(wwt::kNec), 0, wwt::kMaxEc);
  const int nhc = std::clamp(WWTRKS.I(wwt::kNhc), 0, wwt::kMaxHc);
  int32_t ict[wwt::kMaxCt] = {}, iec[wwt::kMaxEc] = {}, ihc[wwt::kMaxHc] = {}, ifd[10] = {}, isw[10] = {};
  for (int n = 1; n <= nct; ++n) ict[n - 1] = WWTRKS.I(wwt::kCtDst + n);
  for (int n = 1; n <= nec; ++n) iec[n - 1] = WWTRKS.I(wwt::kEcDst + n);
  for (int n = 1; n <= nhc; ++n) ihc[n - 1] = WWTRKS.I(wwt::kHcDst + n);
  constexpr int kRoom = 1000;
  static std::vector<float> pout(5 * kRoom);
  static std::vector<int32_t> iout(2 * kRoom);
  int nout = 0, status = 0;
  MTKRN(nct, ict, nec, iec, nhc, ihc, 0, ifd, 0, isw, nout, std::span<float>(pout), std::span<int32_t>(iout), status);
  if (status != 0) {
    REPORT("WWADMT", 9, Severity::error, fortran::format("Error ", fortran::I(3, status), " returned by MTKRN"));
    // All matched energies are zero at this point. A positive ierr, in contrast, counts outputs of
    // unknown kind while the others are still filed.
    ierr = -1;
    return;
  }
  struct Kind {
    const int32_t* list;
    int n, mt, missing, used;
    const char *lost, *twice;
  };
  const Kind kinds[3] = {{ict, nct, wwt::kCtMt, 2, 3, "CT is not found in NCT", "EMTCT is already used"},
                         {iec, nec, wwt::kEcMt, 4, 5, "EC is not found in NEC", "EMTEC is already used"},
                         {ihc, nhc, wwt::kHcMt, 6, 7, "HC is not found in NHC", "EMTHC is already used"}};
  for (int i = 0; i < nout; ++i) {
    const int k = iout[2 * i], dst = iout[2 * i + 1];
    if (k < 1 || k > 6) {
      REPORT("WWADMT", 8, Severity::error, fortran::format("MTKERN returned unknown IORIGN: ", fortran::I(3, k)));
      ++ierr;
      continue;
    }
    // Kinds come in pairs: 1 and 2 are tracks, 3 and 4 ECAL, 5 and 6 HCAL. Kind 4 gives 3 / 2 = 1,
    // the ECAL row.
    const Kind& kd = kinds[(k - 1) / 2];
    int pos = 0;
    if (dst > 0)
      for (int n = 0; n < kd.n; ++n)
        if (kd.list[n] == dst) {
          pos = n + 1;
          break;
        }
    if (pos == 0) {
      REPORT("WWADMT", kd.missing, Severity::warning, kd.lost);
      continue;
    }
    // The first nonzero energy wins; a second output for the same object is reported and dropped,
    // not added.
    if (WWTRKS.R(kd.mt + pos) != 0.0f) {
      REPORT("WWADMT", kd.used, Severity::warning, kd.twice);
      continue;
    }
    WWTRKS.R(kd.mt + pos) = pout[5 * i + 3];
  }
}

// Takes iec as a DST number. A cluster of 10 GeV with selected tracks of 4 and 3 GeV leaves a
// massless 3 GeV vector along the cluster; a missing cluster or too small a rest gives zeros and
// iok = 0.
void WWAECH(int iec, float* p, int& iok) {
  float s = 0.0f;
  for (int i = 1; i <= std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt); ++i) {
    qg::Blk t;
    if (t.fetch(qg::kCTRK, WWTRKS.I(wwt::kCtDst + i)) && t.I(QGCIPA.JCIECA) == iec) s += WWTRKS.R(wwt::kCtP + 5 * i + 3);
  }
  qg::Blk b;
  const bool have = b.fetch(qg::kECAL, iec);
  const float d = have ? b.R(QGERPA.JEE) - s : 0.0f;
  // 0.15 GeV within the rounding of single precision (10 - 9.85 keeps it).
  if (have && d >= 0.15f - 1e-6f) {
    const float th = b.R(QGERPA.JETHET), ph = b.R(QGERPA.JEPHI);
    p[0] = d * std::sin(th) * std::cos(ph);
    p[1] = d * std::sin(th) * std::sin(ph);
    p[2] = d * std::cos(th);
    p[3] = d;
    p[4] = 0.0f;
    iok = 1;
    return;
  }
  std::fill(p, p + 5, 0.0f);
  iok = 0;
}

// Factorises a symmetric matrix column by column and returns 1 if every pivot is large enough, 0
// at the first that is not, and n itself for unusable dimensions. The matrix is overwritten, so
// callers needing it afterwards must pass a copy. For rows (1, 2) and (2, 4) the second pivot is 4
// - 2 * 2 = 0, so the result is 0.
int WWCDET(int n, double* a, int idim) {
  if (n <= 0 || idim < n) return n;
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + static_cast<long>(idim) * (j - 1)]; };
  for (int j = 1; j <= n; ++j) {
    const double d = A(j, j);
    // Written as a negated comparison so that NaN fails too.
    if (!(static_cast<float>(d) > 1e-15f)) return 0;
    A(j, j) = 1.0 / d;
    if (j == n) return 1;
    for (int k = j + 1; k <= n; ++k) {
      // Only the lower triangle is read as input. This element must be set before the sum, which
      // uses A(j, j + 1) from the first pass of k onward.
      A(j, k) = A(k, j) / d;
      double sum = 0.0;
      for (int c = 1; c <= j; ++c) sum += A(k, c) * A(c, j + 1);
      A(k, j + 1) -= sum;
    }
  }
  return 1;
}

// Bisects the cone radius for the largest one that still gives njw jets, taking the number of jets
// to fall as the cone grows. From 0.8, enough jets move it up to 1.185 and too few down to 0.4.
void WWCONE(int njw, int ntrak, int itkdm, const float* ptrak, float& r, float& eps, int mxjet, int& njet,
            float* pjet, int* ipass, int* ijmul, int& ierr) {
  float esum = 0.0f;
  for (int i = 0; i < ntrak; ++i) esum += ptrak[static_cast<long>(itkdm) * i + 3];
  eps = ntrak > 0 ? esum / 17.4f : 0.0f;
  r = 0.8f;
  float lo = 0.0f, hi = 1.57f;
  int e = 0;
  for (int calls = 1; calls <= 11; ++calls) {
    PXCONE(ntrak, itkdm, ptrak, r, eps, mxjet, njet, pjet, ipass, ijmul, e);
    if (njet >= njw) {
      lo = r;
      r = (r + hi) / 2;
    } else {
      hi = r;
      r = (lo + r) / 2;
    }
    // At least six steps are made even if the number fits earlier, to bring the radius closer to
    // the upper edge.
    if (calls >= 6 && njet == njw) break;
  }
  // The last trial may have had too few jets, so the search is repeated at the last radius that
  // gave enough. More than njw jets there still give ierr = 1.
  r = lo;
  for (int i = 0; i < ntrak; ++i) ipass[i] = 0;
  PXCONE(ntrak, itkdm, ptrak, r, eps, mxjet, njet, pjet, ipass, ijmul, e);
  ierr = njet == njw ? 0 : 1;
}

// Returns the first candidate, from 1, that holds the object. Without candidates it returns before
// the kind is looked at, so an unknown kind is then not reported.
int WWILEP(const std::string& kind, int index) {
  const int ncand = std::clamp(WWLEPT.I(wwlept::kCount), 0, 5);
  if (ncand == 0) return 0;
  // The kind in capitals without its trailing blanks, compared in place
  // (the object loops ask for every object).
  size_t n = kind.size();
  while (n > 0 && kind[n - 1] == ' ') --n;
  auto is = [&](const char* name) {
    if (n != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
      const char c = kind[i];
      if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != name[i]) return false;
    }
    return true;
  };
  int first = 0, counts = 0;
  // Each kind has 5 candidates of 20 places, hence the step of 100, and 5 counters. The second
  // ECAL object of candidate 3 is at 106 + 40 + 1 = 147.
  if (is("CTRK")) first = 6, counts = 307;
  else if (is("ECAL")) first = 106, counts = 312;
  else if (is("HCAL")) first = 206, counts = 317;
  else {
    REPORT("WWILEP", 1, Severity::warning, "Unknown option: " + kind);
    return 0;
  }
  for (int c = 1; c <= ncand; ++c) {
    const int m = std::clamp(WWLEPT.I(counts + c - 1), 0, 20);
    for (int j = 0; j < m; ++j)
      if (WWLEPT.I(first + 20 * (c - 1) + j) == index) return c;
  }
  return 0;
}
