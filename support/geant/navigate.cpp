// Navigation in the volume tree: the medium at a point (GMEDIA, GTMEDI),
// the same-volume test (GINVOL), the distance to the next boundary (GTNEXT),
// frame changes and the energy bin (GEKBIN).
//
// The current path lives in /GCVOLU/; the shape parameters in use at each
// level are kept here (the actual values for copies and division cells).
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "geant/detail/internal.hpp"
#include "geant/shapes.hpp"

using fortran::format;
using geant::detail::message;
using geant::detail::volume_bank;

namespace {

constexpr int kMaxLev = 15;

struct LevelShape {
  int ish = 0;
  int ivo = 0, number = 0, index = 0;  // what the entry was made for
  std::vector<float> par;
};
LevelShape g_lev[kMaxLev + 2];  // 1-based levels

const LevelShape& level_shape(int n);

std::set<int> g_warned;

void warn_shape(int ivo, const char* routine) {
  if (!g_warned.insert(ivo).second) return;
  const bool known = ivo >= 1 && ivo <= GCNUM.NVOLUM && GCLINK.JVOLUM > 0;
  message(format(" ***** ", fortran::A(routine), " ERROR : volume ",
                 known ? fortran::A(fortran::hollerith_text(IQ(GCLINK.JVOLUM + ivo)))
                       : fortran::I(6, ivo),
                 " has an unknown shape or too few parameters"));
}

// Number of contents of volume bank jvo, never more than its links (< 0: divided).
int nin_of(int jvo) {
  int n = geant::word_int(Q(jvo + 3));
  return n > 0 ? std::min(n, IQ(jvo - 2)) : n;
}

bool geometry_ok() { return GCLINK.JVOLUM > 0 && GCNUM.NVOLUM > 0 && volume_bank(1) > 0; }

// Parameters of volume ivo as positioned by position bank jin (0: the volume's own).
int volume_shape(int ivo, int jin, std::vector<float>& par) {
  int jvo = volume_bank(ivo);
  if (jvo <= 0) return 0;
  int ish = geant::word_int(Q(jvo + 2));
  int npar = std::min(geant::word_int(Q(jvo + 5)), IQ(jvo - 1) - 6);
  if (npar > 0) {
    par.assign(&Q(jvo + 7), &Q(jvo + 7) + npar);
  } else if (jin > 0 && IQ(jin - 1) >= 9) {
    int n = std::min(geant::word_int(Q(jin + 9)), IQ(jin - 1) - 9);
    par.assign(&Q(jin + 10), &Q(jin + 10) + std::max(n, 0));
  } else {
    par.clear();
  }
  return ish;
}

// x_local = GRMAT(n) (X - GTRAN(n)); directions without the translation.
void to_local(int n, const double* X, double* xl, bool point) {
  const float* t = GCVOLU.GTRAN[n - 1];
  const float* r = GCVOLU.GRMAT[n - 1];
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = point ? X[i] - t[i] : X[i];
  if (r[9] == 0) {
    for (int i = 0; i < 3; ++i) xl[i] = d[i];
    return;
  }
  for (int i = 0; i < 3; ++i) xl[i] = r[3 * i] * d[0] + r[3 * i + 1] * d[1] + r[3 * i + 2] * d[2];
}

// Frame of a content (translation P in the mother, rotation rows R).
struct Frame {
  double p[3] = {0, 0, 0};
  double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool rot = false;
};

void local_of(const Frame& f, const double* xm, double* xd, bool point) {
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = point ? xm[i] - f.p[i] : xm[i];
  if (!f.rot) {
    for (int i = 0; i < 3; ++i) xd[i] = d[i];
    return;
  }
  for (int i = 0; i < 3; ++i) xd[i] = f.r[3 * i] * d[0] + f.r[3 * i + 1] * d[1] + f.r[3 * i + 2] * d[2];
}

Frame content_frame(int jin) {
  Frame f;
  f.p[0] = Q(jin + 5);
  f.p[1] = Q(jin + 6);
  f.p[2] = Q(jin + 7);
  int irot = geant::word_int(Q(jin + 4));
  if (irot > 0 && GCLINK.JROTM > 0 && irot <= IQ(GCLINK.JROTM - 2)) {
    int jr = LQ(GCLINK.JROTM - irot);
    if (jr > 0 && geant::word_int(Q(jr + 10)) != 654) {
      for (int k = 0; k < 9; ++k) f.r[k] = Q(jr + 1 + k);
      f.rot = true;
    }
  }
  return f;
}

// Content volume ivd (position bank jin) inside a mother of shape mish with
// parameters mpar. Negative length parameters take the values that fit the
// mother; a copy that cannot have them is told once and holds nothing.
int content_shape(int ivd, int jin, int mish, const std::vector<float>& mpar, std::vector<float>& par) {
  const int ish = volume_shape(ivd, jin, par);
  if (jin <= 0 || !geant::detail::has_negative_lengths(ish, par)) return ish;
  const Frame f = content_frame(jin);
  const geant::detail::Fit fit = geant::detail::fit_to_mother(ish, par, mish, mpar, f.p, f.rot);
  if (!geant::detail::refused(fit)) return ish;
  par.clear();
  if (g_warned.insert(ivd).second)
    message(format(" ***** GMEDIA ERROR : volume ", fortran::A(fortran::hollerith_text(IQ(GCLINK.JVOLUM + ivd))),
                   " copy", fortran::I(4, geant::word_int(Q(jin + 3))), " : ",
                   fortran::A(geant::detail::fit_refusal(fit))));
  return ish;
}

// Sets level n+1 from level n and the frame of the new volume in it.
void push_level(int n, const Frame& f, int ivo, int number, int index, int linmx, float gonly,
                int ish, std::vector<float>&& par) {
  const int m = n + 1;
  GCVOLU.NLEVEL = m;
  GCVOLU.NAMES[m - 1] = IQ(GCLINK.JVOLUM + ivo);
  GCVOLU.NUMBER[m - 1] = number;
  GCVOLU.LVOLUM[m - 1] = ivo;
  GCVOLU.LINDEX[m - 1] = index;
  GCVOLU.LINMX[m - 1] = linmx;
  GCVOLU.GONLY[m - 1] = gonly;
  const float* t = GCVOLU.GTRAN[n - 1];
  const float* r = GCVOLU.GRMAT[n - 1];
  bool rn = r[9] != 0;
  // GTRAN(m) = GTRAN(n) + GRMAT(n)^T P ; GRMAT(m) = R GRMAT(n)
  for (int j = 0; j < 3; ++j) {
    double s = t[j];
    if (rn) {
      for (int i = 0; i < 3; ++i) s += r[3 * i + j] * f.p[i];
    } else {
      s += f.p[j];
    }
    GCVOLU.GTRAN[m - 1][j] = static_cast<float>(s);
  }
  float* rm = GCVOLU.GRMAT[m - 1];
  if (!rn && !f.rot) {
    for (int k = 0; k < 9; ++k) rm[k] = (k % 4 == 0) ? 1.0f : 0.0f;
    rm[9] = 0;
  } else {
    double a[9], b[9];
    for (int k = 0; k < 9; ++k) {
      a[k] = f.rot ? f.r[k] : (k % 4 == 0 ? 1 : 0);
      b[k] = rn ? r[k] : (k % 4 == 0 ? 1 : 0);
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += a[3 * i + k] * b[3 * k + j];
        rm[3 * i + j] = static_cast<float>(s);
      }
    rm[9] = 1;
  }
  g_lev[m].ish = ish;
  g_lev[m].ivo = ivo;
  g_lev[m].number = number;
  g_lev[m].index = index;
  g_lev[m].par = std::move(par);
}

void init_top() {
  GCVOLU.NLEVEL = 1;
  GCVOLU.NAMES[0] = IQ(GCLINK.JVOLUM + 1);
  GCVOLU.NUMBER[0] = 1;
  GCVOLU.LVOLUM[0] = 1;
  GCVOLU.LINDEX[0] = 1;
  GCVOLU.LINMX[0] = 1;
  GCVOLU.GONLY[0] = 1;
  for (int k = 0; k < 3; ++k) GCVOLU.GTRAN[0][k] = 0;
  for (int k = 0; k < 9; ++k) GCVOLU.GRMAT[0][k] = (k % 4 == 0) ? 1.0f : 0.0f;
  GCVOLU.GRMAT[0][9] = 0;
  g_lev[1].ish = volume_shape(1, 0, g_lev[1].par);
  g_lev[1].ivo = 1;
  g_lev[1].number = g_lev[1].index = 1;
}

// Point inside the volume of level n (local point xl)? Unknown shapes are outside.
bool inside_level(int n, const double* xl, const char* routine) {
  const LevelShape& s = level_shape(n);
  int r = geant::shapes::inside(s.ish, s.par.data(), static_cast<int>(s.par.size()), xl);
  if (r < 0) warn_shape(GCVOLU.LVOLUM[n - 1], routine);
  return r == 1;
}

// Cell of a coordinate q cells above the division's lower edge: truncated
// toward zero plus one, as the division formula has it; 0 (no cell) when q
// is no number or beyond the cells, before it could overflow an int.
int cell_number(double q, int ndiv) {
  if (!(q > -1.0 && q < static_cast<double>(ndiv))) return 0;
  return static_cast<int>(q) + 1;
}

// The deepest level of the current path that X is not in (0: X is in the
// whole path). A MANY copy may reach beyond its mother, which cuts it, so
// inside such a copy X must be inside the mother too.
int level_left(const double* X, const char* routine) {
  for (int l = GCVOLU.NLEVEL; l >= 1; --l) {
    if (l < GCVOLU.NLEVEL && GCVOLU.GONLY[l] != 0) continue;  // level l+1 lies within level l
    double xl[3];
    to_local(l, X, xl, true);
    if (!inside_level(l, xl, routine)) return l;
  }
  return 0;
}

// Division of the volume at level n: cell index of local point xl (0 = none).
// force > 0: the frame and parameters of that cell, whatever the point.
int cell_index(int n, const double* xl, int& ivc, Frame& f, std::vector<float>& cpar, int force = 0) {
  int ivo = GCVOLU.LVOLUM[n - 1];
  int jvo = volume_bank(ivo);
  if (jvo <= 0 || IQ(jvo - 2) < 1) return 0;
  int jdiv = LQ(jvo - 1);
  if (jdiv <= 0 || IQ(jdiv - 1) < 5) return 0;
  const int iaxis = geant::word_int(Q(jdiv + 1));
  ivc = geant::word_int(Q(jdiv + 2));
  if (iaxis < 1 || iaxis > 3 || volume_bank(ivc) <= 0) return 0;
  const int ndiv = geant::word_int(Q(jdiv + 3));
  const double c0 = Q(jdiv + 4), step = Q(jdiv + 5);
  if (ndiv < 1) return 0;
  const int ish = level_shape(n).ish;
  const std::vector<float>& mp = level_shape(n).par;
  int icell = 0;
  enum { kCart, kRad, kBand, kPhi } type = kCart;
  if (ish == geant::kBOX || ish == geant::kTRD1 || ish == geant::kTRD2 || ish == geant::kPARA ||
      ish == geant::kTRAP || iaxis == 3)
    type = kCart;
  else if (iaxis == 1)
    type = (ish == geant::kTUBE || ish == geant::kTUBS) ? kRad : kBand;
  else
    type = kPhi;
  if (step == 0 && type != kBand) return 0;
  double phic = 0;
  if (type == kCart) {
    double c = xl[iaxis - 1];
    if (ish == geant::kPARA && mp.size() >= 6) {  // along the slanted axes
      double yp = xl[1] - xl[2] * mp[5];
      c = iaxis == 1 ? xl[0] - xl[2] * mp[4] - yp * mp[3] : iaxis == 2 ? yp : xl[2];
    }
    icell = cell_number((c - c0) / step, ndiv);
  } else if (type == kBand) {
    // The mother's radial band at this z, split in NDIV equal parts.
    double r = std::hypot(xl[0], xl[1]), rmin = 0, rmax = 0, z = xl[2];
    if (ish == geant::kCONE || ish == geant::kCONS) {
      if (mp.size() < 5) return 0;
      double dz = mp[0], f = (z + dz) / (2 * dz);
      rmin = mp[1] + f * (mp[3] - mp[1]);
      rmax = mp[2] + f * (mp[4] - mp[2]);
    } else {
      const int iz = ish == geant::kPGON ? 3 : 2;
      if (mp.size() < static_cast<size_t>(iz) + 7) return 0;
      // Never more planes than the parameters hold.
      const int nz = std::min(geant::word_int(mp[iz]), static_cast<int>((mp.size() - iz - 1) / 3));
      if (nz < 2) return 0;
      int lo = 0;
      for (int i = 0; i + 1 < nz; ++i)
        if (z >= mp[iz + 1 + 3 * i]) lo = i;
      const float* a = &mp[iz + 1 + 3 * lo];
      const float* b = a + 3;
      double f = b[0] != a[0] ? (z - a[0]) / (b[0] - a[0]) : 0;
      rmin = a[1] + f * (b[1] - a[1]);
      rmax = a[2] + f * (b[2] - a[2]);
      if (ish == geant::kPGON && r > 0) {
        const int npdv = geant::word_int(mp[2]);
        if (npdv < 1) return 0;
        const double dphi = mp[1] / npdv;
        double phi = std::atan2(xl[1], xl[0]) * geant::kRadDeg;
        if (phi < mp[0]) phi += 360 * std::ceil((mp[0] - phi) / 360);
        const double q = (phi - mp[0]) / dphi;
        if (!(q > -1.0)) return 0;
        const int is = q >= npdv ? npdv : static_cast<int>(q) + 1;
        double pc = (mp[0] + (is - 0.5) * dphi) * geant::kDegRad;
        r = xl[0] * std::cos(pc) + xl[1] * std::sin(pc);
      }
    }
    if (!(rmax > rmin)) return 0;
    icell = cell_number((r - rmin) / ((rmax - rmin) / ndiv), ndiv);
  } else if (type == kRad) {
    icell = cell_number((std::hypot(xl[0], xl[1]) - c0) / step, ndiv);
  } else {
    double phi = (xl[0] == 0 && xl[1] == 0) ? 0 : std::atan2(xl[1], xl[0]) * geant::kRadDeg;
    double d = phi - c0;
    bool neg = d < 0;
    d = std::fmod(std::fabs(d), 360.0);
    if (neg) d = 360 - d;
    icell = cell_number(d / step, ndiv);
  }
  if (force > 0) icell = force;
  if (icell < 1 || icell > ndiv) return 0;
  f = Frame{};
  if (type == kCart) {
    const double cc = c0 + (icell - 0.5) * step;
    f.p[iaxis - 1] = cc;
    // Slanted shapes: the cell centre follows the slant.
    if (ish == geant::kPARA && mp.size() >= 6) {
      if (iaxis == 2) f.p[0] = cc * mp[3];
      if (iaxis == 3) {
        f.p[0] = cc * mp[4];
        f.p[1] = cc * mp[5];
      }
    } else if (ish == geant::kTRAP && iaxis == 3 && mp.size() >= 3) {
      f.p[0] = cc * mp[1];
      f.p[1] = cc * mp[2];
    } else if (ish == geant::kTRAP && iaxis == 2 && mp.size() >= 11) {
      f.p[0] = cc * 0.5 * (mp[6] + mp[10]);
    }
  } else if (type == kPhi) {
    phic = (c0 + (icell - 0.5) * step) * geant::kDegRad;
    double c = std::cos(phic), s = std::sin(phic);
    double r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    std::copy(r, r + 9, f.r);
    f.rot = true;
  }
  float cp[200];
  int cn = 0;
  geant::detail::cell_parameters(ivo, icell, mp.data(), static_cast<int>(mp.size()), cp, cn);
  cpar.assign(cp, cp + cn);
  return icell;
}

// The shape in use at level n. The path in /GCVOLU/ may have been set or
// restored by the caller: rebuild the entry from the banks when it does not
// describe that level.
const LevelShape& level_shape(int n) {
  LevelShape& e = g_lev[n];
  const int ivo = GCVOLU.LVOLUM[n - 1];
  if (e.ish != 0 && e.ivo == ivo && e.number == GCVOLU.NUMBER[n - 1] &&
      e.index == GCVOLU.LINDEX[n - 1])
    return e;
  e = LevelShape{};
  e.ivo = ivo;
  e.number = GCVOLU.NUMBER[n - 1];
  e.index = GCVOLU.LINDEX[n - 1];
  if (n == 1) {
    e.ish = volume_shape(ivo, 0, e.par);
    return e;
  }
  const int imo = GCVOLU.LVOLUM[n - 2];
  const int jmo = volume_bank(imo);
  if (jmo <= 0 || volume_bank(ivo) <= 0) return e;
  if (Q(jmo + 3) < 0) {
    const LevelShape& m = level_shape(n - 1);
    float cp[200];
    int cn = 0;
    geant::detail::cell_parameters(imo, e.index, m.par.data(), static_cast<int>(m.par.size()), cp, cn);
    e.ish = geant::word_int(Q(volume_bank(ivo) + 2));
    e.par.assign(cp, cp + cn);
    return e;
  }
  const int nin = nin_of(jmo);
  const int jin = e.index >= 1 && e.index <= nin ? LQ(jmo - e.index) : 0;
  const LevelShape& m = level_shape(n - 1);
  e.ish = content_shape(ivo, jin, m.ish, m.par, e.par);
  return e;
}

// The level a search must start from for its result to depend on the point
// alone: the one above the topmost MANY level of the path (n when none).
int search_start(int n) {
  for (int l = 2; l <= n; ++l)
    if (GCVOLU.GONLY[l - 1] == 0) return l - 1;
  return n;
}

// A content of the volume at level n, in that volume's frame.
struct Content {
  int in = 0, jin = 0, ivd = 0, ish = 0;
  bool only = true;
  Frame f;
  std::vector<float> par;
};

// Loads content `in` of the volume at level n; false when there is none.
bool load_content(int n, int in, Content& c) {
  c.in = in;
  c.jin = LQ(volume_bank(GCVOLU.LVOLUM[n - 1]) - in);
  if (c.jin <= 0) return false;
  c.ivd = geant::word_int(Q(c.jin + 2));
  const LevelShape& m = level_shape(n);
  c.ish = content_shape(c.ivd, c.jin, m.ish, m.par, c.par);
  c.f = content_frame(c.jin);
  c.only = Q(c.jin + 8) != 0;
  return true;
}

void enter(int n, Content& c, int nin) {
  push_level(n, c.f, c.ivd, geant::word_int(Q(c.jin + 3)), c.in, nin, c.only ? 1.0f : 0.0f, c.ish,
             std::move(c.par));
}

void follow_many(const double* X, const std::vector<int>& many);

// Descends from the current level to the deepest volume containing X. At
// each level the first ONLY content holding X is entered, whatever MANY
// ones were positioned before it; when only MANY contents hold it, each is
// followed and the deepest path wins (the first of equally deep ones). The
// path found depends on X and the starting level only.
// skip: content index not to test at the first level (the one just left).
void descend(const double* X, int skip) {
  for (;;) {
    const int n = GCVOLU.NLEVEL;
    if (n >= kMaxLev) return;
    const int ivo = GCVOLU.LVOLUM[n - 1];
    const int jvo = volume_bank(ivo);
    if (jvo <= 0) return;
    const int nin = nin_of(jvo);
    double xl[3];
    to_local(n, X, xl, true);
    if (nin < 0) {
      int ivc = 0;
      Frame f;
      std::vector<float> cp;
      int icell = cell_index(n, xl, ivc, f, cp);
      if (icell == 0) return;
      int jvc = volume_bank(ivc);
      int cish = geant::word_int(Q(jvc + 2));
      push_level(n, f, ivc, icell, icell, geant::word_int(Q(LQ(jvo - 1) + 3)), GCVOLU.GONLY[n - 1],
                 cish, std::move(cp));
      skip = 0;
      continue;
    }
    bool entered = false;
    std::vector<int> many;
    Content first;
    for (int in = 1; in <= nin && !entered; ++in) {
      Content c;
      if (in == skip || !load_content(n, in, c)) continue;
      double xd[3];
      local_of(c.f, xl, xd, true);
      const int r = geant::shapes::inside(c.ish, c.par.data(), static_cast<int>(c.par.size()), xd);
      if (r < 0) warn_shape(c.ivd, "GMEDIA");
      if (r != 1) continue;
      if (c.only) {
        enter(n, c, nin);
        entered = true;
      } else {
        if (many.empty()) first = std::move(c);
        many.push_back(in);
      }
    }
    if (!entered) {
      if (many.empty()) return;
      if (many.size() > 1) return follow_many(X, many);
      enter(n, first, nin);
    }
    skip = 0;
  }
}

// The MANY contents `many` of the volume at the current level hold X: the
// path goes on through the one with the deepest path below it.
void follow_many(const double* X, const std::vector<int>& many) {
  struct Path {
    Gcvolu v;
    std::vector<LevelShape> lev;
    void save() {
      v = GCVOLU;
      lev.assign(g_lev + 1, g_lev + GCVOLU.NLEVEL + 1);
    }
    void restore() const {
      GCVOLU = v;
      std::copy(lev.begin(), lev.end(), g_lev + 1);
    }
  };
  const int n = GCVOLU.NLEVEL;
  const int nin = nin_of(volume_bank(GCVOLU.LVOLUM[n - 1]));
  Path start, best;
  start.save();
  int depth = 0;
  for (int in : many) {
    start.restore();
    Content c;
    if (!load_content(n, in, c)) continue;
    enter(n, c, nin);
    descend(X, 0);
    if (GCVOLU.NLEVEL > depth) {
      depth = GCVOLU.NLEVEL;
      best.save();
    }
  }
  if (depth > 0) best.restore();
  else start.restore();
}

// Distance along the line (x, u in the frame of the mother at level n) to
// where it enters content c of that mother, or, where the line starts inside
// c, one of c's contents (kBig when none is nearer than smax). Safeties go
// into `safety`.
double entry_below(const Content& c, const double* xm, const double* um, double smax, double& safety,
                   int depth) {
  double xs[3], us[3], snxt, safe;
  local_of(c.f, xm, xs, true);
  local_of(c.f, um, us, false);
  const int np = static_cast<int>(c.par.size());
  if (!geant::shapes::dist_out(c.ish, c.par.data(), np, xs, us, 1, smax, snxt, safe)) return geant::kBig;
  safety = std::min(safety, safe);
  double best = snxt;
  const int jvs = volume_bank(c.ivd);
  const int ns = jvs > 0 ? nin_of(jvs) : 0;
  // The contents of a copy the line is outside of come after the copy itself.
  if (ns <= 0 || depth >= kMaxLev || geant::shapes::inside(c.ish, c.par.data(), np, xs) != 1) return best;
  for (int ic = 1; ic <= ns; ++ic) {
    Content d;
    d.jin = LQ(volume_bank(c.ivd) - ic);
    if (d.jin <= 0) continue;
    d.ivd = geant::word_int(Q(d.jin + 2));
    d.ish = content_shape(d.ivd, d.jin, c.ish, c.par, d.par);
    d.f = content_frame(d.jin);
    best = std::min(best, entry_below(d, xs, us, std::min(smax, best), safety, depth + 1));
  }
  return best;
}

// On a path through MANY copies the volume at a point is chosen among every
// copy holding it: the path can change where the line enters another content
// of a MANY level's mother, or something inside one that holds the start.
// Distance to the nearest such entry (kBig if none closer than smax).
double many_entry(const double* xg, const double* ug, double smax, double& safety) {
  const int n = GCVOLU.NLEVEL;
  double best = geant::kBig;
  for (int k = search_start(n) + 1; k <= n; ++k) {
    if (GCVOLU.GONLY[k - 1] != 0) continue;  // an ONLY copy holds the point against its neighbours
    const int m = k - 1;
    const int nin = nin_of(volume_bank(GCVOLU.LVOLUM[m - 1]));
    double xm[3], um[3];
    to_local(m, xg, xm, true);
    to_local(m, ug, um, false);
    for (int in = 1; in <= nin; ++in) {
      Content c;
      if (in == GCVOLU.LINDEX[k - 1] || !load_content(m, in, c)) continue;
      best = std::min(best, entry_below(c, xm, um, std::min(smax, best), safety, k));
    }
  }
  return best;
}

int medium_here() {
  int jvo = volume_bank(GCVOLU.LVOLUM[GCVOLU.NLEVEL - 1]);
  return jvo > 0 ? geant::word_int(Q(jvo + 4)) : 0;
}

void to_double(const float* X, double* x) {
  for (int i = 0; i < 3; ++i) x[i] = X[i];
}

}  // namespace

void geant::detail::clear_levels() {
  for (auto& l : g_lev) l = LevelShape{};
  g_warned.clear();
}

void GMEDIA(const float* X, int& NUMED) {
  NUMED = 0;
  if (!geometry_ok()) return;
  double x[3];
  to_double(X, x);
  if (GCVOLU.NLEVEL <= 0 || GCVOLU.NLEVEL > kMaxLev) init_top();
  for (;;) {
    const int left = level_left(x, "GMEDIA");
    if (left == 0) break;
    GCVOLU.NLEVEL = std::max(left - 1, 1);
    if (left == 1) return;  // outside the world
  }
  // Below a MANY copy other copies may hold the point too: search from above it.
  GCVOLU.NLEVEL = search_start(GCVOLU.NLEVEL);
  descend(x, 0);
  NUMED = medium_here();
}

void GTMEDI(const float* X, int& NUMED) {
  NUMED = 0;
  GCCHAN.LSAMVL = 1;
  if (!geometry_ok()) return;
  double x[3];
  to_double(X, x);
  if (GCVOLU.NLEVEL <= 0 || GCVOLU.NLEVEL > kMaxLev) {
    init_top();
    GCCHAN.LSAMVL = 0;
  }
  int skip = 0;
  const int ingoto = GCTRAK.INGOTO;
  GCTRAK.INGOTO = 0;
  const int n0 = GCVOLU.NLEVEL;
  int path0[2][kMaxLev];
  std::copy(GCVOLU.LVOLUM, GCVOLU.LVOLUM + n0, path0[0]);
  std::copy(GCVOLU.NUMBER, GCVOLU.NUMBER + n0, path0[1]);
  bool done = false;
  // The ONLY content GTNEXT said the track will enter, first (below a MANY
  // copy another one may take the point).
  if (ingoto > 0 && search_start(n0) == n0) {
    const int n = GCVOLU.NLEVEL;
    const int jvo = volume_bank(GCVOLU.LVOLUM[n - 1]);
    const int nin = jvo > 0 ? nin_of(jvo) : 0;
    Content c;
    if (ingoto <= nin && n < kMaxLev && load_content(n, ingoto, c) && c.only) {
      double xl[3], xd[3];
      to_local(n, x, xl, true);
      local_of(c.f, xl, xd, true);
      if (inside_level(n, xl, "GTMEDI") &&
          geant::shapes::inside(c.ish, c.par.data(), static_cast<int>(c.par.size()), xd) == 1) {
        enter(n, c, nin);
        GCCHAN.LSAMVL = 0;
        GCVOLU.INFROM = 0;
        done = true;
      }
    }
  }
  if (!done) {
    // A content the caller says the track has just left is not searched
    // again, unless GTNEXT says the track enters it once more.
    const int jc = volume_bank(GCVOLU.LVOLUM[GCVOLU.NLEVEL - 1]);
    if (GCVOLU.INFROM > 0 && GCVOLU.INFROM != ingoto && jc > 0 && GCVOLU.INFROM <= nin_of(jc))
      skip = GCVOLU.INFROM;
    for (;;) {
      const int left = level_left(x, "GTMEDI");
      if (left == 0) break;
      GCCHAN.LSAMVL = 0;
      GCVOLU.NLEVEL = std::max(left - 1, 1);
      if (left == 1) return;
      const int jm = volume_bank(GCVOLU.LVOLUM[GCVOLU.NLEVEL - 1]);
      const bool divided = jm > 0 && Q(jm + 3) < 0;
      skip = divided ? 0 : GCVOLU.LINDEX[left - 1];
      GCVOLU.INFROM = skip;
    }
  }
  // Below a MANY copy the search starts above it, as GMEDIA's does.
  const int start = search_start(GCVOLU.NLEVEL);
  const bool restart = start < GCVOLU.NLEVEL;
  if (restart) {
    GCVOLU.NLEVEL = start;
    skip = 0;
  }
  const int before = GCVOLU.NLEVEL, vbefore = GCVOLU.LVOLUM[before - 1];
  descend(x, skip);
  if (restart) {
    const int n = GCVOLU.NLEVEL;
    if (n != n0 || !std::equal(path0[0], path0[0] + n, GCVOLU.LVOLUM) ||
        !std::equal(path0[1], path0[1] + n, GCVOLU.NUMBER))
      GCCHAN.LSAMVL = 0;
  } else if (GCVOLU.NLEVEL != before || GCVOLU.LVOLUM[before - 1] != vbefore) {
    GCCHAN.LSAMVL = 0;
  }
  if (GCTRAK.INWVOL != 2) GCVOLU.INFROM = 0;
  NUMED = medium_here();
}

void GINVOL(const float* X, int& ISAME) {
  ISAME = 0;
  if (!geometry_ok() || GCVOLU.NLEVEL <= 0) return;
  double x[3], xl[3];
  to_double(X, x);
  const int n = GCVOLU.NLEVEL;
  to_local(n, x, xl, true);
  const int jvo = volume_bank(GCVOLU.LVOLUM[n - 1]);
  if (jvo <= 0) return;
  const int nin = nin_of(jvo);
  auto content_has = [&](int in) {
    const int jin = LQ(volume_bank(GCVOLU.LVOLUM[n - 1]) - in);
    if (jin <= 0) return false;
    std::vector<float> par;
    const LevelShape& m = level_shape(n);
    const int ish = content_shape(geant::word_int(Q(jin + 2)), jin, m.ish, m.par, par);
    Frame f = content_frame(jin);
    double xd[3];
    local_of(f, xl, xd, true);
    return geant::shapes::inside(ish, par.data(), static_cast<int>(par.size()), xd) == 1;
  };
  const int ingoto = GCTRAK.INGOTO;
  if (ingoto > 0 && ingoto <= nin && content_has(ingoto)) return;
  if (!inside_level(n, xl, "GINVOL")) return;
  if (nin < 0) {
    int ivc;
    Frame f;
    std::vector<float> cp;
    if (cell_index(n, xl, ivc, f, cp) != 0) return;
  }
  for (int in = 1; in <= nin; ++in) {
    if (in == ingoto) continue;
    if (content_has(in)) {
      GCTRAK.INGOTO = in;
      return;
    }
  }
  // On a MANY path an overlapping branch may take the point over.
  bool many = false;
  for (int l = 2; l <= n; ++l) many = many || GCVOLU.GONLY[l - 1] == 0;
  if (many) {
    static Gcvolu saved;
    static LevelShape lev[kMaxLev + 2];
    saved = GCVOLU;
    for (int l = 1; l <= n; ++l) lev[l] = g_lev[l];
    int numed;
    GMEDIA(X, numed);
    bool same = GCVOLU.NLEVEL == n;
    for (int l = 1; same && l <= n; ++l)
      same = GCVOLU.LVOLUM[l - 1] == saved.LVOLUM[l - 1] && GCVOLU.NUMBER[l - 1] == saved.NUMBER[l - 1];
    GCVOLU = saved;
    for (int l = 1; l <= n; ++l) g_lev[l] = lev[l];
    if (!same) return;
  }
  ISAME = 1;
}

void GTNEXT() {
  const double big = geant::kBig;
  GCTRAK.INGOTO = 0;
  if (!geometry_ok() || GCVOLU.NLEVEL <= 0) {
    GCTRAK.SNEXT = GCTRAK.STEP;
    GCTRAK.SAFETY = 0;
    return;
  }
  const int n = GCVOLU.NLEVEL;
  double xg[3] = {GCTRAK.VECT[0], GCTRAK.VECT[1], GCTRAK.VECT[2]};
  double ug[3] = {GCTRAK.VECT[3], GCTRAK.VECT[4], GCTRAK.VECT[5]};
  double xc[3], uc[3];
  to_local(n, xg, xc, true);
  to_local(n, ug, uc, false);
  double snext = GCTRAK.STEP, safety = big;
  int ingoto = 0;
  const int ivo = GCVOLU.LVOLUM[n - 1];
  const int jvo = volume_bank(ivo);
  const int nin = jvo > 0 ? nin_of(jvo) : 0;
  for (int in = 1; in <= nin; ++in) {
    const int jin = LQ(volume_bank(ivo) - in);
    if (jin <= 0) continue;
    const int ivd = geant::word_int(Q(jin + 2));
    thread_local std::vector<float> par;
    const LevelShape& m = level_shape(n);
    const int ish = content_shape(ivd, jin, m.ish, m.par, par);
    Frame f = content_frame(jin);
    double xd[3], ud[3], snxt, safe;
    local_of(f, xc, xd, true);
    local_of(f, uc, ud, false);
    if (!geant::shapes::dist_out(ish, par.data(), static_cast<int>(par.size()), xd, ud, 1, snext,
                                 snxt, safe)) {
      warn_shape(ivd, "GTNEXT");
      continue;
    }
    safety = std::min(safety, safe);
    if (snxt <= std::min(snext, 0.9 * big)) {
      snext = snxt;
      GCTRAK.IGNEXT = 1;
      ingoto = in;
    }
  }
  if (nin < 0) {
    // A divided mother holding the point in none of its cells (on an edge):
    // the first and the last cell are where the track can enter.
    int ndiv = 0;
    if (IQ(jvo - 2) >= 1 && LQ(jvo - 1) > 0) ndiv = geant::word_int(Q(LQ(jvo - 1) + 3));
    for (int icell : {1, ndiv}) {
      if (icell < 1) continue;
      int ivc = 0;
      Frame f;
      std::vector<float> cp;
      if (cell_index(n, xc, ivc, f, cp, icell) != icell) continue;
      double xd[3], ud[3], snxt, safe;
      local_of(f, xc, xd, true);
      local_of(f, uc, ud, false);
      const int cish = geant::word_int(Q(volume_bank(ivc) + 2));
      if (!geant::shapes::dist_out(cish, cp.data(), static_cast<int>(cp.size()), xd, ud, 1, snext,
                                   snxt, safe))
        continue;
      safety = std::min(safety, safe);
      if (snxt <= std::min(snext, 0.9 * big)) {
        snext = snxt;
        GCTRAK.IGNEXT = 1;
      }
    }
  }
  double snxt, safe;
  const LevelShape& s = level_shape(n);
  if (!geant::shapes::dist_in(s.ish, s.par.data(), static_cast<int>(s.par.size()), xc, uc, 1, snext,
                              snxt, safe)) {
    // A volume we cannot track in: stop the track rather than loop on zero steps.
    warn_shape(ivo, "GTNEXT");
    GCTRAK.SNEXT = 0;
    GCTRAK.SAFETY = 0;
    GCTRAK.IGNEXT = 1;
    GCTRAK.ISTOP = 1;
    return;
  }
  safety = std::min(safety, safe);
  if (snxt <= std::min(snext, 0.9 * big)) {
    snext = snxt;
    GCTRAK.IGNEXT = 1;
    ingoto = 0;
  }
  // A MANY copy is cut by its mother: up to the first ONLY level, the
  // mothers' boundaries are the current volume's too.
  for (int l = n; l >= 2 && GCVOLU.GONLY[l - 1] == 0; --l) {
    const LevelShape& ms = level_shape(l - 1);
    double xm[3], um[3];
    to_local(l - 1, xg, xm, true);
    to_local(l - 1, ug, um, false);
    if (!geant::shapes::dist_in(ms.ish, ms.par.data(), static_cast<int>(ms.par.size()), xm, um, 1,
                                snext, snxt, safe))
      continue;
    safety = std::min(safety, safe);
    if (snxt <= std::min(snext, 0.9 * big)) {
      snext = snxt;
      GCTRAK.IGNEXT = 1;
      ingoto = 0;
    }
  }
  // On a MANY path, entering another copy that holds the point, or a content
  // of one, may change the volume.
  double smany = many_entry(xg, ug, std::min(snext, 0.9 * big), safety);
  if (smany < snext) {
    snext = smany;
    safety = 0;
    GCTRAK.IGNEXT = 1;
    ingoto = -1;
  }
  if (snext < 0) {
    snext = safety = 0;
    GCTRAK.IGNEXT = 1;
    ingoto = 0;
  }
  GCTRAK.SNEXT = static_cast<float>(snext);
  GCTRAK.SAFETY = static_cast<float>(safety);
  GCTRAK.INGOTO = ingoto;
}

void GMTOD(const float* XM, float* XD, int IFLAG) {
  const int n = GCVOLU.NLEVEL > 0 ? GCVOLU.NLEVEL : 1;
  double x[3] = {XM[0], XM[1], XM[2]}, y[3];
  to_local(n, x, y, IFLAG == 1);
  for (int i = 0; i < 3; ++i) XD[i] = static_cast<float>(y[i]);
}

void GDTOM(const float* XD, float* XM, int IFLAG) {
  const int n = GCVOLU.NLEVEL > 0 ? GCVOLU.NLEVEL : 1;
  const float* t = GCVOLU.GTRAN[n - 1];
  const float* r = GCVOLU.GRMAT[n - 1];
  for (int j = 0; j < 3; ++j) {
    double s = 0;
    if (r[9] == 0) s = XD[j];
    else
      for (int i = 0; i < 3; ++i) s += r[3 * i + j] * XD[i];
    XM[j] = static_cast<float>(IFLAG == 1 ? s + t[j] : s);
  }
}

void GINME(const float* X, int ISH, const float* PAR, int& IYES) {
  double x[3] = {X[0], X[1], X[2]};
  int npar = geant::shape_npar(ISH, PAR, 1000);
  if (ISH == geant::kTRAP) npar = 35;
  IYES = geant::shapes::inside(ISH, PAR, std::max(npar, 0), x) == 1 ? 1 : 0;
}

void GEKBIN() {
  double ek = GCTRAK.GEKIN;
  if ((GCKINE.ITRTYP == 4 || GCKINE.ITRTYP == 8) && GCKINE.AMASS > 0)
    ek = GCTRAK.GEKIN * geant::kPmass / GCKINE.AMASS;
  const Gcmulo& m = GCMULO;
  if (!(ek >= m.ELOW[0])) {  // below the table, or not a number
    GCTRAK.IEKBIN = 1;
    GCTRAK.GEKRAT = 0;
    return;
  }
  if (ek >= m.ELOW[m.NEK1 - 1]) {
    GCTRAK.IEKBIN = m.NEKBIN;
    GCTRAK.GEKRAT = 1;
    return;
  }
  const double x = m.GEKA * std::log10(ek) + m.GEKB;
  int ib = x >= 1 ? (x < m.NEKBIN ? static_cast<int>(x) : m.NEKBIN) : 1;
  double r = (ek - m.ELOW[ib - 1]) / (m.ELOW[ib] - m.ELOW[ib - 1]);
  GCTRAK.IEKBIN = ib;
  GCTRAK.GEKRAT = static_cast<float>(std::clamp(r, 0.0, 1.0));
}
