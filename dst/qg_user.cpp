// User variables: arrays of other subsystems registered to receive one
// named word of blocks 1..N of a type at every event.
#include <cstdlib>
#include <vector>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "dst/qg.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

// The user arrays; word 3 of an entry holds the 1-based index here.
std::vector<int32_t*> g_arrays;

constexpr int kChunk = 80;

}  // namespace

namespace qg {
void reset_registrations() {
  g_arrays.clear();
  QGBDEF.I(qgb::kNreg) = 0;
  QGBDEF.I(qgb::kMaxReg) = 0;
}
XTAVO_JOB_RESET(reset_registrations, kDst)
}  // namespace qg

void QGBOOK(const std::string& block, const std::string& quant, int32_t* var, int n) {
  int t = qg::type_index(block);
  if (t == 0) {
    set_rcrep("Unknown block type " + block);
    REPORT("QGBOOK", 1, Severity::fatal);
    return;
  }
  int ni = QGBDEF.I(qgb::kNint + t - 1), nr = QGBDEF.I(qgb::kNreal + t - 1);
  std::string q = fortran::fixed(quant, 4);
  int pos = 0;
  for (int k = 1; k <= (ni > nr ? ni : nr) && pos == 0; ++k) {
    if (k <= ni && qg::int_name(t, k) == q) pos = k;
    else if (k <= nr && qg::real_name(t, k) == q) pos = -k;
  }
  if (pos == 0 || fortran::len_trim(quant) > 4) {
    set_rcrep("Unknown quantity type " + quant + " in block " + block);
    REPORT("QGBOOK", 2, Severity::fatal);
    return;
  }
  int32_t& lqgc = RCLINK.I(lk::kQGC);
  if (lqgc <= 0 || IQ(lqgc - 3) < 1) return;
  if (QGBDEF.I(qgb::kNreg) == 0) {
    if (LQ(lqgc - 1) > 0) {
      int32_t lold = LQ(lqgc - 1);
      MZDROP(GCBANK.I(gcbank::IXSTOR), lold, " ");
    }
    g_arrays.clear();
    int32_t l = 0;
    MZBOOK(ixcons(), l, lqgc, -1, "QGCB", 0, 0, kChunk, 2, 0);
  }
  int k = ++QGBDEF.I(qgb::kNreg);
  if (5 * k > IQ(LQ(lqgc - 1) - 1)) {
    int32_t& lreg = LQ(lqgc - 1);
    MZPUSH(GCBANK.I(gcbank::IXSTOR), lreg, 0, kChunk, "I");
  }
  g_arrays.push_back(var);
  int e = LQ(lqgc - 1) + 5 * (k - 1);
  IQ(e + 1) = t;
  IQ(e + 2) = pos;
  IQ(e + 3) = static_cast<int32_t>(g_arrays.size());
  IQ(e + 4) = n;
  IQ(e + 5) = fortran::hollerith(q);
  if (n > QGBDEF.I(qgb::kMaxReg)) QGBDEF.I(qgb::kMaxReg) = n;
}

void QGBOOK(const std::string& block, const std::string& quant, float* var, int n) {
  QGBOOK(block, quant, reinterpret_cast<int32_t*>(var), n);
}

void QGFILL() {
  int lqgc = RCLINK.I(lk::kQGC);
  if (lqgc <= 0 || IQ(lqgc - 3) < 1 || LQ(lqgc - 1) <= 0) return;
  int nreg = QGBDEF.I(qgb::kNreg);
  std::vector<int32_t> work;
  bool chained = qg::header_version() <= 306;
  for (int k = 1; k <= nreg; ++k) {
    int e = LQ(lqgc - 1) + 5 * (k - 1);
    if (e + 5 > LQ(lqgc - 1) + IQ(LQ(lqgc - 1) - 1)) break;
    int t = IQ(e + 1), pos = IQ(e + 2), idx = IQ(e + 3), n = IQ(e + 4);
    if (idx < 1 || idx > static_cast<int>(g_arrays.size()) || n < 1 || t < 1 || t > 13) continue;
    work.assign(n, 0);
    int lqg = qg::header();
    int l = lqg > 0 && IQ(lqg - 3) >= t ? LQ(lqg - t) : 0;
    int p = std::abs(pos);
    if (l > 0 && (chained || t == qg::kUSER)) {
      for (int lb = l; lb > 0; lb = LQ(lb)) {
        int b = IQ(lb - 5), nd = IQ(lb - 1), ni = nd >= 1 ? IQ(lb + 1) : -1;
        if (b < 1 || b > n || ni < 0 || ni > nd - 1) continue;
        if (pos > 0 && p <= ni) work[b - 1] = IQ(lb + 1 + p);
        if (pos < 0 && p <= nd - 1 - ni) work[b - 1] = IQ(lb + 1 + ni + p);
      }
    } else if (l > 0 && IQ(l - 5) > 0) {
      int nblk = IQ(l - 5), nd = IQ(l - 1), w1 = IQ(l + 1);
      if (w1 >= 0 && w1 <= nd - 1) {
        int ni = w1 / nblk, nr = (nd - 1 - w1) / nblk;
        for (int b = 1; b <= (n < nblk ? n : nblk); ++b) {
          if (pos > 0 && p <= ni) work[b - 1] = IQ(l + 1 + (b - 1) * ni + p);
          if (pos < 0 && p <= nr) work[b - 1] = IQ(l + 1 + nblk * ni + (b - 1) * nr + p);
        }
      }
    }
    int32_t* var = g_arrays[idx - 1];
    for (int j = 0; j < n; ++j) var[j] = work[j];
  }
}
