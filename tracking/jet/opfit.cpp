// OP's first fit of the track elements of a sector: r-phi on the side of the
// wire plane given by the stagger, the half-cell correction, then s-z with
// the worst z points taken out.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tracking/jet/cj_fit.hpp"
#include "tracking/jet/detail/op.hpp"
#include "tracking/jet/op.hpp"

namespace {

const float kRphiFail[11] = {1e6f, 1e6f, 1.0f, 0.0f, 0.0f, 1e15f, 1e15f, 0.0f, 1e15f, 0.0f, 0.0f};
const float kSzFail[6] = {1e6f, 1.0f, 0.0f, 1e15f, 1e15f, 0.0f};

void rphi_failed(float* rec, int32_t& flag) {
  for (int k = 0; k < 11; ++k) rec[k] = kRphiFail[k];
  flag |= 3;
}
void sz_failed(float* rec, int32_t& flag) {
  for (int k = 0; k < 6; ++k) rec[11 + k] = kSzFail[k];
  flag |= 2;
}

// The s-z part of a record from the element's points (arc lengths into s).
void fit_sz(int n, const float* x, const float* y, const float* z, int32_t* c, int32_t* g, float* s, float* rec,
            int32_t& flag) {
  int code = 0;
  ZELMEN(x, y, n, c, rec, s, code);
  if (code > 0) return sz_failed(rec, flag);
  float zpar[3], zerr[3];
  double wz[6];
  OPZFIT(s, z, n, g, zpar, wz, code);
  if (code > 0) return sz_failed(rec, flag);
  float chi2 = 0.0f;
  int m = 0;
  std::vector<float> r(n, 0.0f);
  OPZMSZ(s, z, n, g, zpar, chi2, m, r.data(), code);
  if (code > 0) return sz_failed(rec, flag);
  OPZERR(wz, chi2, zerr, code);
  if (code > 0) return sz_failed(rec, flag);
  if (chi2 > 2.0f * OPFI04.R(5)) {
    std::vector<int32_t> gone;
    float sum = 0.0f;
    for (int k = 0; k < n && gone.size() < 10; ++k) {
      if (g[k] > 0 && r[k] * r[k] >= 4.0f * chi2) {
        g[k] = 0;
        gone.push_back(k + 1);
        sum += r[k] * r[k];
      }
    }
    const int nr = static_cast<int>(gone.size());
    if (nr > 0 && m - nr > 2) {
      chi2 = ((m - 2) * chi2 - sum) / static_cast<float>(m - nr - 2);
      double wz2[6];
      OPZUPD(s, z, n, wz, nr, gone.data(), zpar, wz2, code);
      if (code > 0) return sz_failed(rec, flag);
      OPZERR(wz2, chi2, zerr, code);
      if (code > 0) return sz_failed(rec, flag);
    }
  }
  for (int k = 0; k < 3; ++k) {
    rec[11 + k] = zpar[k];
    rec[14 + k] = zerr[k];
  }
}

}  // namespace

void OPABER(float* par, int& ierr) {
  const float c = par[2], s = par[3], k = par[4];
  const float yp = OPCVXY.R(165) != 0.0f ? par[0] * OPCVXY.R(164) / OPCVXY.R(165) : 0.0f;
  if (std::fabs(c) < 0.01f || par[1] == yp) {
    ierr = 8;
    return;
  }
  ierr = 0;
  const float d = OPCVXY.R(1);
  float a = (std::fabs(0.5f / c) - 0.5f) * d;
  float b = d * k * s;
  const bool u = (k < 0 && c > 0) || (k >= 0 && c < 0);
  if (par[1] < yp) {
    a = -a;
    if (!u) b = -b;
  } else if (u) {
    b = -b;
  }
  par[1] += a;
  const float cb = std::cos(b), sb = std::sin(b);
  par[2] = c * cb - s * sb;
  par[3] = s * cb + c * sb;
}

void OPFIT1(int nt, const int32_t* f, const int32_t* st, int32_t* c, const float* x, const float* y, const float* z,
            int32_t* g, float* arc, float* par, int32_t* flag) {
  for (int e = 0; e < nt; ++e) {
    const int w1 = f[3 * e], wl = f[3 * e + 1], p = f[3 * e + 2] - 1;
    const int n = w1 - wl + 1;
    float* rec = par + 20 * e;
    int32_t fl = st[e] < 1 ? 1 << 14 : 0;
    for (int k = 17; k < 20; ++k) rec[k] = 0.0f;
    if (n < 5) {
      rphi_failed(rec, fl);
      sz_failed(rec, fl);
      flag[e] = fl;
      continue;
    }
    int32_t* ce = c + p;
    int32_t* ge = g + p;
    if (w1 > 150 && wl < 141) {
      for (int k = 0; k < n; ++k)
        if (w1 - k >= 151) ce[k] = -ce[k], ge[k] = -ge[k];
    }
    const float* xe = x + p;
    const float* ye = y + p;
    double w[12];
    int code = 0;
    bool ok = true;
    OPSFIT(xe, ye, n, ce, rec, w, code);
    if (code > 3) ok = false;
    float var = 0.0f;
    if (ok) {
      int nused = 0;
      std::vector<float> res(n);
      OPSMSR(xe, ye, n, ce, rec, var, nused, res.data(), code);
      if (code > 2) ok = false;
    }
    if (ok) {
      OPSACC(xe, ye, n, ce, rec, var, rec + 5, code);
      if (code > 0) {
        OPSERR(xe, ye, n, ce, rec, var, rec + 5, code);
        if (code > 0) ok = false;
      }
    }
    if (!ok) {
      rphi_failed(rec, fl);
      sz_failed(rec, fl);
      flag[e] = fl;
      continue;
    }
    int ierr = 0;
    OPABER(rec, ierr);
    // The x of the points where the track enters and leaves.
    int first = -1, last = -1;
    for (int k = 0; k < n; ++k)
      if (ce[k] > 0) {
        if (first < 0) first = k;
        last = k;
      }
    const float xf = first >= 0 ? xe[first] : xe[0], xl = last >= 0 ? xe[last] : xe[n - 1];
    if (rec[2] < 0) {
      fl |= 1 << 11;
      rec[17] = xl;
      rec[18] = xf;
    } else {
      rec[17] = xf;
      rec[18] = xl;
    }
    rec[19] = 0.0f;
    fit_sz(n, xe, ye, z + p, ce, ge, arc + p, rec, fl);
    flag[e] = fl;
  }
}
