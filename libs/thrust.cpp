// Thrust, major and minor axes: the iterative search from the longest particles
// and the exhaustive search over planes through particle pairs.
#include <cmath>
#include <vector>

#include "fortran/fortran.hpp"
#include "libs/px.hpp"

using fortran::I;

namespace {

// The work array P(MD, 5), column-major.
struct Work {
  float* p;
  int md;
  float& operator()(int r, int c) { return p[(r - 1) + (c - 1) * md]; }
  void copy_row(int from, int to) {
    for (int c = 1; c <= 5; ++c) (*this)(to, c) = (*this)(from, c);
  }
};

// Insert `vals` (5 words) into rows first..last by decreasing column 4; an equal
// value goes behind; the row after `last` is the overflow slot.
void insert_sorted(Work& w, int first, int last, const float* vals) {
  int j = last;
  while (j >= first && w(j, 4) < vals[3]) {
    w.copy_row(j, j + 1);
    --j;
  }
  for (int c = 1; c <= 5; ++c) w(j + 1, c) = vals[c - 1];
}

}  // namespace

void PXLUT3(int n, int md, float* p, float& thr, float& obl) {
  Work w{p, md};
  if (md - 5 <= 2 * n + 19) {
    px::print(" PXLUT3: Error, not enough buffer" "space for Thrust calculation");
    thr = obl = -2;
    return;
  }
  for (int r = n + 1; r <= 2 * n + 2; ++r)
    for (int c = 1; c <= 5; ++c) w(r, c) = 0;
  float ps = 0;
  for (int i = 1; i <= n; ++i) {
    float x = w(i, 1), y = w(i, 2), z = w(i, 3);
    w(n + i, 1) = x;
    w(n + i, 2) = y;
    w(n + i, 3) = z;
    w(n + i, 4) = std::sqrt(x * x + y * y + z * z);
    w(n + i, 5) = 1.0f;
    ps += w(n + i, 4);
  }
  if (!(ps > 0)) {  // no momentum: no axis
    thr = obl = -2;
    return;
  }
  const int L4 = 2 * n + 4, LC = 2 * n + 9;
  float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int repeat = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    const int dim = pass == 1 ? 3 : 2;
    const int axis_row = 2 * n + pass;
    // Column 4 orders the lists; the other columns are cleared too, so that a
    // short list never starts from words left over from an earlier call.
    for (int r = L4; r <= L4 + 4; ++r)
      for (int c = 1; c <= 5; ++c) w(r, c) = 0;
    for (int r = LC; r <= LC + 10; ++r)
      for (int c = 1; c <= 5; ++c) w(r, c) = 0;
    if (pass == 2)
      for (int i = n + 1; i <= 2 * n; ++i) w(i, 4) = std::sqrt(w(i, 1) * w(i, 1) + w(i, 2) * w(i, 2));
    for (int i = n + 1; i <= 2 * n; ++i) {
      float row[5] = {w(i, 1), w(i, 2), w(i, 3), w(i, 4), w(i, 5)};
      insert_sorted(w, L4, L4 + 3, row);
    }
    const int nc = n < 4 ? n : 4;
    const int ns = 1 << (nc - 1);
    for (int c = 1; c <= ns; ++c) {
      float cand[5] = {0, 0, 0, 0, 0};
      for (int j = 1; j <= nc; ++j) {
        float sj = ((c - 1) >> (j - 1)) & 1 ? -1.0f : 1.0f;
        for (int k = 1; k <= dim; ++k) cand[k - 1] += sj * w(L4 + j - 1, 5) * w(L4 + j - 1, k);
      }
      cand[3] = cand[0] * cand[0] + cand[1] * cand[1] + cand[2] * cand[2];
      int len = c < 10 ? c : 10;
      insert_sorted(w, LC, LC + len - 1 < LC + 9 ? LC + len - 1 : LC + 9, cand);
    }
    const int ncand = ns < 10 ? ns : 10;
    float best = 0;
    float first_tau = 0;
    double first_T[3] = {0, 0, 0};
    for (int c = 1; c <= ncand; ++c) {
      float t[3] = {w(LC + c - 1, 1), w(LC + c - 1, 2), pass == 1 ? w(LC + c - 1, 3) : 0.0f};
      float tau = 0, tprev = 0;
      double T[3] = {0, 0, 0};
      for (;;) {
        T[0] = T[1] = T[2] = 0;
        for (int i = n + 1; i <= 2 * n; ++i) {
          float d = 0;
          for (int k = 1; k <= dim; ++k) d += t[k - 1] * w(i, k);
          float s = std::signbit(d) ? -std::fabs(w(i, 5)) : std::fabs(w(i, 5));
          for (int k = 1; k <= dim; ++k) T[k - 1] += s * w(i, k);
        }
        tau = static_cast<float>(std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]) / ps);
        for (int k = 0; k < 3; ++k) t[k] = static_cast<float>(T[k]);
        if (!(tau >= tprev + 0.0001f)) break;  // also ends on non-finite input
        tprev = tau;
      }
      if (c == 1) {
        first_tau = tau;
        for (int k = 0; k < 3; ++k) first_T[k] = T[k];
      }
      if (tau >= best - 0.0001f || c == ncand) {
        if (tau > best + 0.0001f) {
          best = tau;
          for (int k = 1; k <= 3; ++k) w(axis_row, k) = static_cast<float>(T[k - 1] / (ps * tau));
          w(axis_row, 4) = tau;
          w(axis_row, 5) = 0;
          repeat = 1;
        } else {
          ++repeat;
        }
        if (repeat >= 2) break;
      }
    }
    // No candidate passed the 0.0001 margin: everything lies (almost) along the
    // thrust axis. The major axis is still needed as a unit vector across it, to
    // give a frame: the first candidate's direction, or any one across.
    if (pass == 2 && w(axis_row, 1) == 0 && w(axis_row, 2) == 0) {
      const bool dir = first_tau > 0 && std::isfinite(first_tau);
      for (int k = 1; k <= 3; ++k)
        w(axis_row, k) = dir ? static_cast<float>(first_T[k - 1] / (ps * first_tau)) : (k == 1 ? 1.0f : 0.0f);
      w(axis_row, 4) = dir ? first_tau : 0.0f;
      w(axis_row, 5) = 0;
    }
    if (pass == 1) {
      float ax[3] = {w(axis_row, 1), w(axis_row, 2), w(axis_row, 3)};
      float phi = 0;
      int e = 0;
      PXANXY(ax[0], ax[1], phi, e);
      if (e != 0) phi = 0;  // axis along z: any turn about z will do
      PXRMX3(ax, std::cos(phi), std::sin(phi), rot);
      for (int i = n + 1; i <= 2 * n + 1; ++i) {
        float v[3], o[3];
        PXPLU3(i, md, p, v, "U");
        PXROF3(rot, v, o);
        PXPLU3(i, md, p, o, "P");
      }
    }
  }
  const int mrow = 2 * n + 2, nrow = 2 * n + 3;
  w(nrow, 1) = -w(mrow, 2);
  w(nrow, 2) = w(mrow, 1);
  w(nrow, 3) = 0;
  float sum = 0;
  for (int i = n + 1; i <= 2 * n; ++i)
    sum += std::fabs(w(nrow, 1) * w(i, 1) + w(nrow, 2) * w(i, 2)) * w(i, 5);
  w(nrow, 4) = sum / ps;
  w(nrow, 5) = 0;
  for (int k = 0; k < 3; ++k) {
    w.copy_row(2 * n + 1 + k, n + 1 + k);
    float v[3], o[3];
    PXPLU3(n + 1 + k, md, p, v, "U");
    PXROB3(rot, v, o);
    PXPLU3(n + 1 + k, md, p, o, "P");
  }
  thr = w(n + 1, 4);
  obl = w(n + 2, 4) - w(n + 3, 4);
}

void PXLTH4(int ntrak, int itkdm, const float* ptrak, float* thrust, float* axes, int& ierr) {
  constexpr int kMd = 1000;
  ierr = 0;
  if (ntrak < 2 || ntrak > kMd) {
    px::print(fortran::format(" PXLTH4: Error, NTRAK =", I(6, ntrak)));
    px::print(fortran::format("  Max. allowed =", I(6, kMd)));
    ierr = -1;
    return;
  }
  static float work[kMd * 5];
  for (int i = 1; i <= ntrak; ++i)
    for (int k = 1; k <= 4; ++k) work[(i - 1) + (k - 1) * kMd] = px::word(ptrak, itkdm, i, k);
  float thr, obl;
  PXLUT3(ntrak, kMd, work, thr, obl);
  if (thr < 0) {
    ierr = -1;
    return;
  }
  for (int k = 1; k <= 3; ++k) {
    int row = ntrak + 4 - k;
    thrust[k - 1] = work[(row - 1) + 3 * kMd];
    for (int c = 1; c <= 3; ++c) axes[(c - 1) + 3 * (k - 1)] = work[(row - 1) + (c - 1) * kMd];
  }
}

namespace {

// Relative distance from a plane (or line) below which a particle counts as lying on it.
constexpr float kOnPlane = 1e-5f;

}  // namespace

void PXTTH3(int ntrak, int itkdm, const float* ptrak, float& thrust, float* axis, int& ierr) {
  ierr = 0;
  if (ntrak < 0) {
    ierr = -1;
    return;
  }
  float best[3] = {0, 0, 0};
  if (ntrak == 1) {
    thrust = 1.0f;
    for (int k = 0; k < 3; ++k) best[k] = px::word(ptrak, itkdm, 1, k + 1);
  } else if (ntrak >= 2) {
    auto p = [&](int i, int k) { return px::word(ptrak, itkdm, i, k + 1); };
    float ps = 0, h[3] = {0, 0, 0};
    std::vector<float> len(ntrak + 1);
    for (int i = 1; i <= ntrak; ++i) {
      float l = std::sqrt(p(i, 0) * p(i, 0) + p(i, 1) * p(i, 1) + p(i, 2) * p(i, 2));
      ps += l;
      len[i] = l;
      for (int k = 0; k < 3; ++k) h[k] += p(i, k);
    }
    for (float& v : h) v /= 2;
    float b = 0;
    // side[k] true: particle k on the positive side of the trial plane.
    std::vector<char> side(ntrak + 1);
    std::vector<int> flat;  // the other particles lying on the trial plane
    // The four ways of putting the pair on the sides of the split s.
    auto try_sums = [&](const float* s, const float* pi, const float* pj) {
      for (int t = 0; t < 4; ++t) {
        float v[3];
        for (int q = 0; q < 3; ++q)
          v[q] = s[q] + ((t == 1 || t == 3) ? pj[q] : 0) + ((t == 2 || t == 3) ? pi[q] : 0);
        float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (l2 > b) {
          b = l2;
          for (int q = 0; q < 3; ++q) best[q] = v[q];
        }
      }
    };
    auto try_split = [&](const float* pi, const float* pj, int i, int j) {
      float s[3] = {-h[0], -h[1], -h[2]};
      for (int k = 1; k <= ntrak; ++k) {
        if (k == i || k == j || !side[k]) continue;
        for (int q = 0; q < 3; ++q) s[q] += p(k, q);
      }
      try_sums(s, pi, pj);
    };
    for (int j = 2; j <= ntrak; ++j)
      for (int i = 1; i < j; ++i) {
        float pi[3] = {p(i, 0), p(i, 1), p(i, 2)}, pj[3] = {p(j, 0), p(j, 1), p(j, 2)}, nrm[3];
        PXCRO3(pi, pj, nrm);
        const float tol = kOnPlane * std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        flat.clear();
        float s[3] = {-h[0], -h[1], -h[2]};
        for (int k = 1; k <= ntrak; ++k) {
          if (k == i || k == j) continue;
          const float d = nrm[0] * p(k, 0) + nrm[1] * p(k, 1) + nrm[2] * p(k, 2);
          side[k] = d >= 0;
          if (side[k])
            for (int q = 0; q < 3; ++q) s[q] += p(k, q);
          if (tol > 0 && std::fabs(d) <= tol * len[k]) flat.push_back(k);
        }
        try_sums(s, pi, pj);
        if (flat.empty()) continue;
        // More particles on the plane than the pair: split them by a line of the
        // plane through particle i or j, turned slightly either way, each side
        // taken as either sign. Over all pairs of a planar set this covers every
        // split of it by a line.
        const double n[3] = {nrm[0], nrm[1], nrm[2]};
        for (const float* qf : {pi, pj}) {
          const double q[3] = {qf[0], qf[1], qf[2]};
          const double u[3] = {n[1] * q[2] - n[2] * q[1], n[2] * q[0] - n[0] * q[2],
                               n[0] * q[1] - n[1] * q[0]};
          const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
          for (int sign = 0; sign < 4; ++sign) {
            const bool across = sign & 1, along = sign & 2;
            for (int k : flat) {
              double a = u[0] * p(k, 0) + u[1] * p(k, 1) + u[2] * p(k, 2);
              double c = q[0] * p(k, 0) + q[1] * p(k, 1) + q[2] * p(k, 2);
              side[k] = std::fabs(a) > kOnPlane * ul * len[k] ? (a > 0) == across : (c >= 0) == along;
            }
            try_split(pi, pj, i, j);
          }
        }
      }
    thrust = ps > 0 ? 2 * std::sqrt(b) / ps : 0.0f;
  }
  float len = std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
  if (len == 0) {
    ierr = -1;
    return;
  }
  for (int q = 0; q < 3; ++q) axis[q] = best[q] / len;
}
