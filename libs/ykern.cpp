// ZOZOZ clustering kernel: complete clustering by smallest resolution y.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "libs/px.hpp"
#include "libs/zozoz.hpp"

using fortran::F;
using fortran::I;

namespace {

const char kSchemes[] = "JADE E0JADE P JADE P0JADE E DURHAM GENEVA ";

struct KernState {
  int ncall = 0, nprint = 0;
} state;

float Y[zozoz::kMaxParticles][zozoz::kMaxParticles];
float CL[zozoz::kMaxParticles][7];

}  // namespace

namespace {

// The y of a pair before normalisation; MODE 1..6 (anything else clusters as 4).
template <int MODE>
inline double pair_y_of(const float* a, const float* b) {
  double ea = a[3], eb = b[3];
  double la = a[5], lb = b[5];
  double dot = static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
               static_cast<double>(a[2]) * b[2];
  // Opening-angle factor; a particle at rest counts as at right angles.
  double c = la > 0 && lb > 0 ? std::max(0.0, 1 - dot / (la * lb)) : 1.0;
  if constexpr (MODE == 1) {
    return 2 * ea * eb * c;
  } else if constexpr (MODE == 5) {
    return 2 * std::min(ea * ea, eb * eb) * c;
  } else if constexpr (MODE == 6) {
    return ea + eb > 0 ? 8 * ea * eb * c / (9 * (ea + eb) * (ea + eb)) : 0.0;
  } else {
    double sx = a[0] + b[0], sy = a[1] + b[1], sz = a[2] + b[2];
    double m2 = (ea + eb) * (ea + eb) - (sx * sx + sy * sy + sz * sz);
    return std::max(0.0, m2);
  }
}

}  // namespace

double zozoz::pair_y(int imode, const float* a, const float* b) {
  switch (imode) {
    case 1: return pair_y_of<1>(a, b);
    case 5: return pair_y_of<5>(a, b);
    case 6: return pair_y_of<6>(a, b);
    default: return pair_y_of<4>(a, b);
  }
}

namespace {

void store_config(int n) {
  for (int k = 1; k <= n; ++k)
    for (int q = 0; q < 7; ++q) YCL.R(zozoz::config_word(n, k) + q) = CL[k - 1][q];
}

// Nearest-neighbour table: for slot i, the first slot j > i with the smallest
// Y[i][j] and that value (none, -1, when no value is below +inf). The first row
// holding the smallest value, with its own first minimum, is the pair the full
// scan of the triangle in (i, j) order would find.
int NN[zozoz::kMaxParticles];
float ND[zozoz::kMaxParticles];

inline void scan_row(int i, int m) {
  const float* row = Y[i];
  int bj = -1;
  float bd = std::numeric_limits<float>::infinity();
  for (int j = i + 1; j < m; ++j)
    if (row[j] < bd) {
      bd = row[j];
      bj = j;
    }
  NN[i] = bj;
  ND[i] = bd;
}

// Slot j > k now holds a new value in row k: take it if it comes first.
inline void offer(int k, int j) {
  const float v = Y[k][j];
  if (v < ND[k] || (v == ND[k] && j < NN[k])) {
    ND[k] = v;
    NN[k] = j;
  }
}

// Clusters the nt records of CL down to one in scheme mode (MODE picks the y
// formula); false (message printed) when no pair lies below the limit.
template <int MODE>
bool cluster(int nt, int mode, double esum) {
  const bool pmode = mode == 2 || mode == 3;
  for (int i = 0; i < nt; ++i) {
    const float* a = CL[i];
    float* row = Y[i];
    for (int j = i + 1; j < nt; ++j) row[j] = static_cast<float>(pair_y_of<MODE>(a, CL[j]));
  }
  for (int i = 0; i < nt - 1; ++i) scan_row(i, nt);
  for (int m = nt; m >= 2; --m) {
    const double limit = 2 * esum * esum;
    int bi = -1;
    double best = limit;
    for (int i = 0; i < m - 1; ++i)
      if (ND[i] < best) {
        best = ND[i];
        bi = i;
      }
    if (bi < 0) {
      px::print(" #### YKERN: ERROR; NO MINIMUM FOUND IN Y-ARRAY! ####");
      return false;
    }
    const int bj = NN[bi];
    const double enorm = esum;
    float* a = CL[bi];
    const float* b = CL[bj];
    const float ea = a[3], eb = b[3];
    for (int k = 0; k < 3; ++k) a[k] += b[k];
    a[5] = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    a[3] = pmode ? a[5] : ea + eb;
    a[6] += b[6];
    if (mode == 3) esum = esum - ea - eb + a[3];
    // The cluster of the last slot moves into the freed slot.
    const bool moved = bj < m - 1;
    if (moved) {
      for (int q = 0; q < 7; ++q) CL[bj][q] = CL[m - 1][q];
      for (int k = 0; k < bj; ++k) Y[k][bj] = Y[k][m - 1];
      for (int k = bj + 1; k < m - 1; ++k) Y[bj][k] = Y[k][m - 1];
    }
    YCL.R(zozoz::history_removed(m)) = static_cast<float>(bj + 1);
    YCL.R(zozoz::history_kept(m)) = static_cast<float>(bi + 1);
    if (m - 1 <= zozoz::kMaxConfig) {
      YCL.R(m - 1) = static_cast<float>(MODE == 6 ? best : best / (enorm * enorm));
      store_config(m - 1);
    }
    if (m - 1 < 2) return true;
    const int n = m - 1;
    for (int k = 0; k < bi; ++k) Y[k][bi] = static_cast<float>(pair_y_of<MODE>(CL[k], a));
    for (int k = bi + 1; k < n; ++k) Y[bi][k] = static_cast<float>(pair_y_of<MODE>(a, CL[k]));
    // Rows that pointed at the merged pair or at the vanished last slot are
    // scanned again; the others only weigh the new values at bi and bj.
    for (int k = 0; k < n - 1; ++k) {
      const int t = NN[k];
      if (k == bi || (moved && k == bj) || t == bi || t == bj || t == m - 1) {
        scan_row(k, n);
      } else {
        if (k < bi) offer(k, bi);
        if (moved && k < bj) offer(k, bj);
      }
    }
  }
  return true;
}

}  // namespace

void YKERN(int& imode, int& nt, int itkdm, const float* ptrak, int& ierr) {
  ierr = -1;
  if (state.ncall++ == 0) YINT.I(1) = YINT.I(2) = YINT.I(3) = 0;
  for (int n = 1; n <= 20; ++n) YCL.R(n) = 0;
  if (imode != YINT.I(1) && state.nprint < 8) {
    if (imode < 1 || imode > 6) {
      px::print("");
      px::print(fortran::format(" ### YKERN: IMODE =", I(3, imode), " INVALID; SET TO 1 ###"));
      imode = 1;
    }
    px::print("");
    px::print(std::string(8, ' ') + std::string(54, '#'));
    px::print(std::string(8, ' ') + "# ZOZOZ JET FINDER WITH " +
              std::string(kSchemes + 7 * (imode - 1), 7) + " RECOMBINATION SCHEME #");
    px::print(std::string(8, ' ') + std::string(54, '#'));
    px::print("");
    ++state.nprint;
  }
  const int mode = imode >= 1 && imode <= 6 ? imode : 4;
  if (nt < 2) {
    px::print("");
    px::print(fortran::format(" ### YKERN: NUMBER OF INPUT PARTICLES ", I(4, nt), " < 2;",
                              " NO JET RECONSTRUCTION DONE. ###"));
    return;
  }
  if (nt > zozoz::kMaxParticles) {
    px::print("");
    px::print(fortran::format(" #### YKERN: NUMBER OF INPUT PARTICLES ", I(4, nt), " > ",
                              I(4, zozoz::kMaxParticles), "; SET TO ", I(4, zozoz::kMaxParticles)));
    px::print(std::string(12, ' ') + " INCREASE NYCLMX IF THIS" + " WARNING OCCURS MORE OFTEN. #### ");
    nt = zozoz::kMaxParticles;
  }
  const bool pmode = mode == 2 || mode == 3;
  double esum = 0, psum = 0;
  for (int i = 1; i <= nt; ++i) {
    float* r = CL[i - 1];
    for (int k = 0; k < 3; ++k) r[k] = px::word(ptrak, itkdm, i, k + 1);
    float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    r[3] = pmode ? len : px::word(ptrak, itkdm, i, 4);
    r[4] = 0;
    r[5] = len;
    r[6] = 1;
    esum += r[3];
    psum += len;
  }
  if (esum <= 0 || psum > 1.001 * esum) {
    px::print(" #### YKERN: INCOMPATIBLE SUMS OF ENERGIES AND/OR MOMENTA:");
    px::print(fortran::format(std::string(12, ' '), " SUM(E) = ", F(11, 4, esum), " SUM(P) = ",
                              F(11, 4, psum)));
    px::print(std::string(12, ' ') + " CHECK INPUT VECTORS AND/OR ARRAY DIMENSIONS. ####");
    return;
  }
  for (int i = 1; i <= nt; ++i)
    for (int q = 0; q < 7; ++q) YINT.R(zozoz::particle_word(i) + q) = CL[i - 1][q];
  if (nt <= zozoz::kMaxConfig) store_config(nt);
  const bool ok = mode == 1   ? cluster<1>(nt, mode, esum)
                  : mode == 5 ? cluster<5>(nt, mode, esum)
                  : mode == 6 ? cluster<6>(nt, mode, esum)
                              : cluster<4>(nt, mode, esum);
  if (!ok) return;
  YINT.I(1) = imode >= 1 && imode <= 6 ? imode : mode;
  YINT.I(2) = nt;
  ierr = 0;
}
