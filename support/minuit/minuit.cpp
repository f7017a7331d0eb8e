// MINUIT: parameters, commands and the variable-metric minimiser MIGRAD.
#include "minuit/minuit.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fortran/fortran.hpp"
#include "fortran/job_state.hpp"

using fortran::A;
using fortran::E;
using fortran::G;
using fortran::I;
using fortran::X;

namespace {

// External parameter numbers run from 1 to kMaxExt, so State::p has one more element and slot 0
// stays unused. kMaxInt limits how many variable parameters MNPARM accepts.
constexpr int kMaxExt = 100;
constexpr int kMaxInt = 50;

// kConst comes from a step of zero or less. Fixing is a separate flag in Par, so a released
// parameter gets back its free or limited behaviour without its type having been saved.
enum Type { kUndef = 0, kConst = 1, kFree = 2, kLimited = 3 };

// val, step, lo, hi and err are in external units, as the user sees them. The limits count only
// for kLimited. After a minimisation a positive err also replaces step, so the next run starts at
// a sensible scale.
struct Par {
  Type type = kUndef;
  std::string name;
  double val = 0, step = 0, lo = 0, hi = 0;
  double err = 0;        // external error after a minimisation
  bool fixed = false;
};

// var, vh, gint and dstep share one internal index from 0 to n - 1, and var maps it to the
// external number. They describe the same set of variable parameters and must be refreshed
// together when that set changes.
struct State {
  int iwr = 6;
  std::string title;
  Par p[kMaxExt + 1];
  std::vector<int> fixstack;     // fixed parameters, most recent last
  double up = 1;
  int strategy = 1;
  int print = 1;
  bool warn = true;
  double epsmac = 8.9e-16, epsma2 = 6e-8;
  // Minimisation state.
  bool have_min = false;
  double amin = 0, edm = 0;
  // 0 none, 1 approximate, 2 forced positive-definite, 3 accurate; print_table uses it as an index
  // into its status texts.
  int istat = 0;                 // covariance status
  std::vector<int> var;          // external numbers of the variable parameters
  std::vector<double> vh;        // internal inverse Hessian (n x n, row-major)
  std::vector<double> gint;      // internal gradient at the minimum
  std::vector<double> dstep;     // internal derivative steps
  // Estimated relative error of vh: 1 when nothing is known, 0 right after hesse. migrad
  // multiplies the estimated distance by 1 + 3 * dcovar, so a doubtful matrix delays convergence.
  double dcovar = 1;
  bool converged = false;
  int nfcn = 0;
  int ncmd = 0;
  bool header_done = false;
  MinuitFcn fcn = nullptr;
  void* futil = nullptr;
};

// The state is built on first use and shared by every routine here, so one fit is active at a
// time.
State& M() {
  static State s;
  return s;
}

// Falls back to unit 6 when the chosen unit cannot be written, except when that unit is already 6,
// which would only repeat the failed write.
void say(const std::string& line) {
  if (fortran::uwrite_line(M().iwr, line) != fortran::kIoOk && M().iwr != 6)
    fortran::uwrite_line(6, line);
}

void warning(const std::string& where, const std::string& text) {
  if (!M().warn || M().print < 0) return;
  say(" MINUIT WARNING IN " + where);
  say(" ============== " + text);
}

bool variable(const Par& q) { return (q.type == kFree || q.type == kLimited) && !q.fixed; }

// Limit transformation between external and internal values.
double to_int(const Par& q, double v) {
  if (q.type != kLimited) return v;
  double y = 2 * (v - q.lo) / (q.hi - q.lo) - 1;
  // Without the clamp a value outside its limits would give NaN from asin. With limits 0 and 10,
  // the value 7.5 gives y = 0.5 and an internal value of 0.5236.
  y = std::clamp(y, -1.0, 1.0);
  return std::asin(y);
}
double to_ext(const Par& q, double x) {
  if (q.type != kLimited) return x;
  // The sine keeps the result within the limits for every finite x, so the minimiser can move
  // without constraints. From 0.5236 with limits 0 and 10 it gives 5 * (0.5 + 1) = 7.5 again.
  return q.lo + 0.5 * (q.hi - q.lo) * (std::sin(x) + 1);
}

// Forgets the matrix and the list of variable parameters but keeps their definitions. An empty vh
// also makes the next migrad rebuild its derivative steps.
void reset_min() {
  State& s = M();
  s.have_min = false;
  s.istat = 0;
  s.edm = s.up;
  s.vh.clear();
  s.var.clear();
  s.dcovar = 1;
}
XTAVO_JOB_RESET(reset_min, kSupport)

void collect_var() {
  State& s = M();
  std::vector<int> v;
  for (int k = 1; k <= kMaxExt; ++k)
    if (variable(s.p[k])) v.push_back(k);
  // Rows of vh are positions in var, so a changed set makes the matrix meaningless. Fixing
  // parameter 2 of {1, 2, 3} leaves {1, 3}, for which a 3 x 3 matrix cannot be used. Code that
  // indexes var calls this first to bring it up to date.
  if (v != s.var) {
    s.var = v;
    s.vh.clear();
    s.istat = 0;
  }
}

// FCN at internal point x (variable parameters), others at their values.
double eval(const std::vector<double>& x, int iflag = 4) {
  State& s = M();
  double xval[kMaxExt];
  int nparx = 0;
  for (int k = 1; k <= kMaxExt; ++k) {
    // Every slot gets its stored value first; the loop over var then overwrites the variable ones
    // with the trial point. Par::val itself is untouched, so trial points leave the parameters
    // alone.
    xval[k - 1] = s.p[k].val;
    if (s.p[k].type != kUndef) nparx = k;
  }
  (void)nparx;
  for (size_t i = 0; i < s.var.size(); ++i) xval[s.var[i] - 1] = to_ext(s.p[s.var[i]], x[i]);
  double grad[kMaxExt] = {};
  double f = 0;
  int npar = static_cast<int>(s.var.size());
  int fl = iflag;
  if (s.fcn) s.fcn(npar, grad, f, xval, fl, s.futil);
  ++s.nfcn;
  // NaN would make every later comparison false. A huge finite value instead looks like a bad
  // point, so the line search backs away from it, and migrad can recognise it at the end.
  if (!std::isfinite(f)) f = 1e300;
  return f;
}

// Internal starting step of a variable parameter from its external step.
double int_step(const Par& q) {
  double st = std::abs(q.step) > 0 ? std::abs(q.step) : 0.1;
  if (q.type != kLimited) return st;
  double x = to_int(q, q.val);
  // Both directions are tried and cut at the limits, and the larger internal move wins, so a value
  // sitting on one limit still gets a step from the other side. With limits 0 and 10, value 5 and
  // step 1, the result is asin(0.2) = 0.2014.
  double x1 = to_int(q, std::min(q.val + st, q.hi));
  double x2 = to_int(q, std::max(q.val - st, q.lo));
  double d = std::max(std::abs(x1 - x), std::abs(x - x2));
  // A zero step becomes 1e-3 and a large one 0.5, because the sine is far from linear over bigger
  // moves. Small positive steps pass unchanged.
  if (!(d > 0) || d > 0.5) d = std::min(0.5, std::max(d, 1e-3));
  return d;
}

// Numerical first and second derivatives (central differences, iterated).
void derive(const std::vector<double>& x, double f, std::vector<double>& g, std::vector<double>& g2) {
  State& s = M();
  size_t n = x.size();
  g.assign(n, 0);
  g2.assign(n, 0);
  int ncyc = s.strategy <= 0 ? 2 : (s.strategy == 1 ? 3 : 5);
  double tol = s.strategy <= 0 ? 0.5 : (s.strategy == 1 ? 0.05 : 0.02);
  // The smallest change of f taken as clear of rounding. With f = 0, up = 1 and epsma2 = 6e-8 it
  // is 4.8e-7, and a second derivative of 2 then asks for a step of sqrt(2.4e-7), about 4.9e-4.
  double dfmin = 8 * s.epsma2 * (std::abs(f) + s.up);
  std::vector<double> xx = x;
  for (size_t i = 0; i < n; ++i) {
    double d = s.dstep[i];
    double gold = 0;
    bool limited = s.p[s.var[i]].type == kLimited;
    for (int c = 0; c < ncyc; ++c) {
      xx[i] = x[i] + d;
      double fp = eval(xx);
      xx[i] = x[i] - d;
      double fm = eval(xx);
      // The coordinate is put back so that the next parameter is varied alone.
      xx[i] = x[i];
      g[i] = (fp - fm) / (2 * d);
      g2[i] = (fp + fm - 2 * f) / (d * d);
      double dnew;
      if (g2[i] > 0)
        dnew = std::sqrt(dfmin / g2[i]);
      else
        dnew = 10 * d;
      double dmin = 8 * s.epsma2 * std::max(std::abs(x[i]), 1e-8);
      // A step changes by at most a factor of ten per cycle, and the floor tied to the size of x
      // keeps x + d distinct from x.
      dnew = std::clamp(dnew, std::max(0.1 * d, dmin), 10 * d);
      if (limited) dnew = std::min(dnew, 0.5);
      // The first cycle has no earlier gradient to compare with, so at least two cycles run.
      bool done = c > 0 && std::abs(g[i] - gold) <= tol * (std::abs(g[i]) + dfmin / d);
      gold = g[i];
      d = dnew;
      if (done) break;
    }
    // The tuned step is kept for the next call, which usually happens at a nearby point.
    s.dstep[i] = d;
  }
}

// Cholesky test and inversion of a symmetric matrix (row-major, in place).
bool invert(std::vector<double>& a, size_t n) {
  // The factor is built apart from a, so a failed test leaves a as it was. For rows (4, 2) and (2,
  // 3) the factor has 2, 1 and sqrt 2, and the inverse has rows (0.375, -0.25) and (-0.25, 0.5).
  std::vector<double> l(n * n, 0);
  for (size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (size_t k = 0; k < j; ++k) d -= l[j * n + k] * l[j * n + k];
    // Written as a negation so that a NaN pivot is refused along with zero and negative ones.
    if (!(d > 0)) return false;
    l[j * n + j] = std::sqrt(d);
    for (size_t i = j + 1; i < n; ++i) {
      double v = a[i * n + j];
      for (size_t k = 0; k < j; ++k) v -= l[i * n + k] * l[j * n + k];
      l[i * n + j] = v / l[j * n + j];
    }
  }
  // inverse of L, then L^-T L^-1
  std::vector<double> li(n * n, 0);
  for (size_t i = 0; i < n; ++i) {
    li[i * n + i] = 1 / l[i * n + i];
    for (size_t j = 0; j < i; ++j) {
      double v = 0;
      for (size_t k = j; k < i; ++k) v -= l[i * n + k] * li[k * n + j];
      li[i * n + j] = v / l[i * n + i];
    }
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j) {
      double v = 0;
      // The sum starts at i because the inverse factor is lower triangular: its column i is zero
      // above row i.
      for (size_t k = i; k < n; ++k) v += li[k * n + i] * li[k * n + j];
      a[i * n + j] = a[j * n + i] = v;
    }
  return true;
}

// Make a symmetric matrix positive-definite by adding to its diagonal,
// then invert it. Returns false when it had to be forced.
bool psdf_invert(std::vector<double>& a, size_t n) {
  // Each attempt starts again from this copy, so the additions do not pile up. For a diagonal of 1
  // and -1 the addition starts at 0.001 and doubles until it exceeds 1, which happens at 1.024.
  std::vector<double> keep = a;
  if (invert(a, n)) return true;
  double dmax = 0;
  for (size_t i = 0; i < n; ++i) dmax = std::max(dmax, std::abs(keep[i * n + i]));
  if (dmax <= 0) dmax = 1;
  double add = 1e-3 * dmax;
  for (int t = 0; t < 60; ++t) {
    a = keep;
    for (size_t i = 0; i < n; ++i) a[i * n + i] += add;
    if (invert(a, n)) return false;
    add *= 2;
  }
  // Reached when no addition helps, for example with NaN entries. The unit matrix turns the next
  // step into plain steepest descent.
  a.assign(n * n, 0);
  for (size_t i = 0; i < n; ++i) a[i * n + i] = 1;
  return false;
}

// Full numerical Hessian at x; leaves the inverse in vh and the gradient in g.
// Returns 3 accurate, 2 forced positive-definite, 0 failed.
int hesse(const std::vector<double>& x, double f, std::vector<double>& g) {
  State& s = M();
  size_t n = x.size();
  std::vector<double> g2;
  derive(x, f, g, g2);
  // The rise of f aimed at on each side of x. It is far larger than derive's dfmin because a
  // second difference loses more digits. For f = 0, up = 1, epsma2 = 6e-8 and g2 = 2 it is 2.4e-4,
  // giving a step of about 0.016.
  double aimsag = std::sqrt(s.epsma2) * (std::abs(f) + s.up);
  std::vector<double> d(n), fp(n), h(n * n, 0);
  std::vector<double> xx = x;
  for (size_t i = 0; i < n; ++i) {
    double di = g2[i] > 0 ? std::sqrt(2 * aimsag / g2[i]) : s.dstep[i];
    if (s.p[s.var[i]].type == kLimited) di = std::min(di, 0.5);
    if (!(di > 0)) di = 1e-4;
    for (int it = 0; it < 4; ++it) {   // keep the sagitta usable
      xx[i] = x[i] + di;
      fp[i] = eval(xx);
      xx[i] = x[i] - di;
      double fm = eval(xx);
      xx[i] = x[i];
      double sag = 0.5 * (fp[i] + fm - 2 * f);
      g[i] = (fp[i] - fm) / (2 * di);
      h[i * n + i] = 2 * sag / (di * di);
      // A rise under a tenth of the target is mostly rounding, so the step grows tenfold and both
      // points are taken again. The fourth try is accepted whatever it gives.
      if (sag > 0.1 * aimsag || it == 3) break;
      di *= 10;
    }
    // The cross terms below reuse fp[i], so d[i] must be the very step with which fp[i] was
    // computed.
    d[i] = di;
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) {
      xx[i] = x[i] + d[i];
      xx[j] = x[j] + d[j];
      double fij = eval(xx);
      xx[i] = x[i];
      xx[j] = x[j];
      // One new call per pair is enough, because the single shifts are already in fp. For f = x *
      // y at the origin, fij is d[i] * d[j] and the other terms are 0, which gives a mixed
      // derivative of 1.
      h[i * n + j] = h[j * n + i] = (fij + f - fp[i] - fp[j]) / (d[i] * d[j]);
    }
  bool ok = psdf_invert(h, n);
  s.vh = h;
  return ok ? 3 : 2;
}

// Half of g' V g is the height above the minimum of a parabola with inverse Hessian V. For f = x^2
// at x = 1, g is 2 and V is 0.5, so the result is 1, exactly f there.
double edm_of(const std::vector<double>& g, const std::vector<double>& vh, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) e += g[i] * vh[i * n + j] * g[j];
  return 0.5 * e;
}

// Line search along s from x (value f0, slope along s); returns the best step.
double line_search(const std::vector<double>& x, const std::vector<double>& st, double f0,
                   double slope, double& fbest) {
  auto at = [&](double a) {
    std::vector<double> xx(x.size());
    for (size_t i = 0; i < x.size(); ++i) xx[i] = x[i] + a * st[i];
    return eval(xx);
  };
  // Each point tried is kept with its value. The start is included, so the lowest entry tells
  // whether the search has improved on it.
  std::vector<std::pair<double, double>> pts{{0.0, f0}};
  auto lowest = [&]() {
    return *std::min_element(pts.begin(), pts.end(),
                             [](auto& u, auto& v) { return u.second < v.second; });
  };
  // Step 1 is the full step predicted by the matrix, exact for a parabola. At most eleven points
  // are evaluated.
  double a = 1.0;
  for (int np = 1; np < 12; ++np) {
    double fa = at(a);
    pts.push_back({a, fa});
    auto best = lowest();
    double anew;
    if (best.first == 0) {
      // no improvement yet: shrink along the parabola of f0, slope and f(a)
      double den = fa - f0 - slope * a;
      // Minimum of the parabola through f0 with the given slope and f(a). For f0 = 0, slope -1 and
      // f(1) = 1, den is 2 and the next step is 0.25. The clamp makes each retry shorter, but by
      // no more than a factor of ten.
      anew = den > 0 ? -slope * a * a / (2 * den) : 0.1 * a;
      anew = std::clamp(anew, 0.1 * a, 0.9 * a);
      if (a < 1e-12) break;
    } else {
      std::vector<std::pair<double, double>> q = pts;
      std::sort(q.begin(), q.end(), [](auto& u, auto& v) { return u.second < v.second; });
      double x1 = q[0].first, y1 = q[0].second, x2 = q[1].first, y2 = q[1].second,
             x3 = q[2 < q.size() ? 2 : 1].first, y3 = q[2 < q.size() ? 2 : 1].second;
      double c2 = 0, c1 = 0;
      // The divisions below need three different abscissas. With only two points so far, the slope
      // at 0 supplies the third condition.
      bool par = q.size() >= 3 && x1 != x2 && x1 != x3 && x2 != x3;
      if (par) {
        double d12 = x1 - x2, d13 = x1 - x3, d23 = x2 - x3;
        c2 = ((y1 - y2) / d12 - (y1 - y3) / d13) / d23;
        c1 = (y1 - y2) / d12 - c2 * (x1 + x2);
      } else {   // two points and the slope at 0
        double den = fa - f0 - slope * a;
        par = true;
        c2 = den / (a * a);
        c1 = slope;
      }
      // Limits how far a flat or downward-curving fit can extrapolate in one go.
      double hi = best.first + 5.0;
      if (c2 > 0) anew = -c1 / (2 * c2);
      else anew = hi;
      anew = std::clamp(anew, 0.5 * best.first * 0.1, hi);
      // The predicted minimum is within 5 per cent of the best point, so another call would gain
      // little.
      if (std::abs(anew - best.first) < 0.05 * std::abs(best.first)) break;
    }
    a = anew;
  }
  auto best = lowest();
  fbest = best.second;
  // Zero means that no point was strictly lower than f0; migrad takes that as no progress.
  // Otherwise fbest is the value at the returned step.
  return best.second < f0 ? best.first : 0.0;
}

void store_results(const std::vector<double>& x) {
  State& s = M();
  size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    Par& q = s.p[s.var[i]];
    q.val = to_ext(q, x[i]);
    // f rises by up when dx^2 / (2 V) = up, hence sqrt(2 * up * V). For f = x^2, V is 0.5 and the
    // error at up = 1 is 1. The max guards the root against a negative diagonal.
    double dx = s.vh.empty() ? 0 : std::sqrt(std::max(0.0, 2 * s.up * s.vh[i * n + i]));
    if (q.type == kLimited) {
      double ba = q.hi - q.lo;
      // q.val must already hold the new value, as both shifts are measured from it. The error of a
      // limited parameter is the mean of the two shifts after mapping back through the sine.
      double du1 = to_ext(q, x[i] + dx) - q.val;
      double du2 = to_ext(q, x[i] - dx) - q.val;
      // Beyond an internal shift of 1 the sine folds back and would understate the error, so one
      // side takes the full range.
      if (dx > 1) du1 = ba;
      q.err = 0.5 * (std::abs(du1) + std::abs(du2));
    } else {
      q.err = dx;
    }
    if (q.err > 0) q.step = q.err;
  }
}

void print_table(const char* from) {
  State& s = M();
  if (s.print < 0) return;
  static const char* st[] = {"NOT CALCULATED", "APPROXIMATE   ", "NOT POS-DEF   ",
                             "ACCURATE      "};
  say(fortran::format(" FCN=", G(13, 6, s.amin), " FROM ", A(8, from), A(" STATUS="),
                      A(s.converged ? "CONVERGED " : "FAILED    "),
                      I(6, s.nfcn), A(" CALLS")));
  say(fortran::format(X(21), A("EDM="), E(10, 2, s.edm), A("    STRATEGY="), I(2, s.strategy),
                      A("      ERROR MATRIX "), A(st[std::clamp(s.istat, 0, 3)])));
  say("  EXT PARAMETER                                   STEP         FIRST   ");
  say("  NO.   NAME        VALUE          ERROR          SIZE      DERIVATIVE ");
  for (int k = 1; k <= kMaxExt; ++k) {
    const Par& q = s.p[k];
    if (q.type == kUndef) continue;
    if (variable(q))
      say(fortran::format(I(4, k), X(2), A(10, q.name), X(2), E(14, 5, q.val), X(1),
                          E(14, 5, q.err), X(1), E(12, 4, q.step)));
    else
      say(fortran::format(I(4, k), X(2), A(10, q.name), X(2), E(14, 5, q.val), A("     "),
                          A(q.type == kConst ? "constant" : "fixed")));
  }
}

// MIGRAD. Returns 0 converged, 4 not converged.
int migrad(const double* args, int narg) {
  State& s = M();
  // Each pass takes a step along -V g, searches along it, computes the gradient at the new point
  // and corrects V from the change. The loop ends on a small estimated distance, the call limit or
  // too many matrix restarts.
  collect_var();
  size_t n = s.var.size();
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = to_int(s.p[s.var[i]], s.p[s.var[i]].val);
  // Steps from an earlier run are reused only while its matrix is still valid for the same
  // parameters.
  if (s.dstep.size() != n || s.vh.empty()) {
    s.dstep.resize(n);
    for (size_t i = 0; i < n; ++i) s.dstep[i] = int_step(s.p[s.var[i]]);
  }
  // nfcn counts over all commands, so the call limit is measured from here. It is tested once per
  // pass, so the last pass can overrun it.
  int start = s.nfcn;
  double f = eval(x);
  s.amin = f;
  s.have_min = true;
  if (n == 0) {
    s.edm = 0;
    s.istat = 0;
    if (s.print >= 0) say(" MIGRAD MINIMIZATION HAS CONVERGED.");
    return 0;
  }
  // The default for two parameters is 200 + 200 + 20 = 420 calls.
  int maxcalls = narg >= 1 && args[0] > 0 ? static_cast<int>(args[0])
                                         : 200 + 100 * int(n) + 5 * int(n * n);
  // With up = 1 and no arguments tol is 0.1 and rhotol is 1e-4, and the loop below first looks for
  // a distance under 1e-5.
  double tol = (narg >= 2 && args[1] > 0 ? args[1] : 0.1) * s.up;
  double rhotol = 1e-3 * tol;

  std::vector<double> g, g2;
  // Sets g as well as the matrix. Below strategy 2 the matrix is only the diagonal 1 / g2, which
  // ignores correlations and leaves them to the updates.
  auto fresh_matrix = [&]() {
    if (s.strategy >= 2) {
      s.istat = hesse(x, f, g);
    } else {
      derive(x, f, g, g2);
      s.vh.assign(n * n, 0);
      for (size_t i = 0; i < n; ++i) s.vh[i * n + i] = g2[i] > 0 ? 1 / g2[i] : 1.0;
      s.istat = 1;
    }
    s.dcovar = 1;
  };
  if (s.vh.size() != n * n) {
    fresh_matrix();
  } else {
    derive(x, f, g, g2);
  }
  s.edm = edm_of(g, s.vh, n) * (1 + 3 * s.dcovar);
  int restarts = 0, checks = 0;
  bool converged = false, limit = false, machine = false;
  for (;;) {
    if (s.nfcn - start >= maxcalls) { limit = true; break; }
    if (s.edm < 0.1 * rhotol) {
      // verify the matrix
      bool check = s.strategy >= 2 || (s.strategy == 1 && s.dcovar >= 0.05);
      // At most two checks by hesse are made, so a matrix that keeps contradicting the estimate
      // cannot hold the loop forever. A distance above rhotol after the check sends the loop on to
      // another step.
      if (check && checks < 2) {
        ++checks;
        s.istat = hesse(x, f, g);
        s.dcovar = 0;
        s.edm = edm_of(g, s.vh, n);
        if (s.edm > rhotol) continue;
      }
      converged = true;
      break;
    }
    std::vector<double> st(n, 0);
    double slope = 0;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) st[i] -= s.vh[i * n + j] * g[j];
      slope += st[i] * g[i];
    }
    // The direction must lead downhill, or the line search has nothing to find. The negated test
    // also catches a NaN slope.
    if (!(slope < 0)) {
      if (++restarts > 3) break;
      fresh_matrix();
      s.edm = edm_of(g, s.vh, n) * (1 + 3 * s.dcovar);
      continue;
    }
    double fnew;
    double alpha = line_search(x, st, f, slope, fnew);
    if (alpha == 0) {
      if (s.edm < rhotol) { converged = true; break; }
      // The gain still expected is below what f can resolve at its present size, so this counts as
      // convergence with a note.
      if (s.edm < s.epsma2 * std::abs(f)) { machine = true; converged = true; break; }
      if (++restarts > 3) break;
      fresh_matrix();
      s.edm = edm_of(g, s.vh, n) * (1 + 3 * s.dcovar);
      continue;
    }
    std::vector<double> xn(n), delta(n);
    for (size_t i = 0; i < n; ++i) {
      delta[i] = alpha * st[i];
      xn[i] = x[i] + delta[i];
    }
    std::vector<double> gn;
    // g must still hold the old gradient here, because the update needs the difference between the
    // two.
    derive(xn, fnew, gn, g2);
    x = xn;
    f = fnew;
    std::vector<double> gam(n), vg(n, 0);
    double delgam = 0, gvg = 0;
    for (size_t i = 0; i < n; ++i) gam[i] = gn[i] - g[i];
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) vg[i] += s.vh[i * n + j] * gam[j];
      delgam += delta[i] * gam[i];
    }
    for (size_t i = 0; i < n; ++i) gvg += gam[i] * vg[i];
    g = gn;
    // Both products must be positive for the update to keep the matrix positive-definite;
    // otherwise the old matrix stays.
    if (delgam > 0 && gvg > 0) {
      double sumold = 0, sumchg = 0;
      std::vector<double> flnu(n);
      for (size_t i = 0; i < n; ++i) flnu[i] = delta[i] / delgam - vg[i] / gvg;
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
          // Davidon-Fletcher-Powell correction; the term added below when delgam > gvg turns it
          // into the Broyden-Fletcher form. For f = x^2 with V = 1 and delta = 1, gam is 2, delgam
          // 2 and gvg 4, so c = 0.5 - 1 and V becomes 0.5, the exact inverse.
          double c = delta[i] * delta[j] / delgam - vg[i] * vg[j] / gvg;
          if (delgam > gvg) c += gvg * flnu[i] * flnu[j];
          sumold += std::abs(s.vh[i * n + j]);
          s.vh[i * n + j] += c;
          sumchg += std::abs(c);
        }
      // Averages the old estimate with the relative size of this change. From dcovar = 1 and a
      // change of 0.5 on a sum of 1, the result is 0.75.
      s.dcovar = 0.5 * (s.dcovar + (sumold > 0 ? sumchg / sumold : 1));
      s.dcovar = std::min(s.dcovar, 1.0);
    }
    s.edm = edm_of(g, s.vh, n) * (1 + 3 * s.dcovar);
    // True for negative and NaN distances alike.
    if (!(s.edm >= 0)) {   // matrix lost positive-definiteness
      if (++restarts > 3) break;
      fresh_matrix();
      s.edm = edm_of(g, s.vh, n) * (1 + 3 * s.dcovar);
    }
  }
  if (!(f < 1e300)) converged = machine = false;   // never a finite value
  s.amin = f;
  s.gint = g;
  s.converged = converged;
  store_results(x);
  if (converged) {
    // Small recent updates mean the matrix has settled, so it is reported as accurate even without
    // a call to hesse.
    if (s.istat < 3 && s.dcovar < 0.05) s.istat = 3;
    if (s.istat < 1) s.istat = 1;
  } else if (s.istat >= 3) {
    s.istat = 1;
  }
  if (s.print >= 0) {
    if (limit) say(" CALL LIMIT EXCEEDED IN MIGRAD.");
    if (!converged) say(" MIGRAD TERMINATED WITHOUT CONVERGENCE.");
    if (machine) say(" MACHINE ACCURACY LIMITS FURTHER IMPROVEMENT.");
    if (converged) say(" MIGRAD MINIMIZATION HAS CONVERGED.");
    print_table("MIGRAD");
  }
  return converged ? 0 : 4;
}

// Computes the matrix at the present values without moving the parameters. Success here means that
// the Hessian was positive-definite as found, since no minimum is searched for.
int do_hesse() {
  State& s = M();
  collect_var();
  size_t n = s.var.size();
  if (n == 0) return 0;
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = to_int(s.p[s.var[i]], s.p[s.var[i]].val);
  if (s.dstep.size() != n) {
    s.dstep.resize(n);
    for (size_t i = 0; i < n; ++i) s.dstep[i] = int_step(s.p[s.var[i]]);
  }
  double f = eval(x);
  std::vector<double> g;
  s.istat = hesse(x, f, g);
  s.amin = f;
  s.have_min = true;
  s.gint = g;
  s.dcovar = 0;
  s.edm = edm_of(g, s.vh, n);
  s.converged = s.istat == 3;
  store_results(x);
  print_table("HESSE");
  return 0;
}

int fix(int k) {
  State& s = M();
  if (k < 1 || k > kMaxExt || !variable(s.p[k])) {
    warning("FIX", "PARAMETER " + std::to_string(k) + " NOT VARIABLE. IGNORED.");
    return 1;
  }
  s.p[k].fixed = true;
  s.fixstack.push_back(k);
  // Refreshing at once drops the matrix, so later queries cannot read rows that belong to the old
  // set.
  collect_var();
  return 0;
}

int release(int k) {
  State& s = M();
  if (k < 1 || k > kMaxExt || !s.p[k].fixed) {
    warning("RELEASE", "PARAMETER " + std::to_string(k) + " NOT FIXED. IGNORED.");
    return 1;
  }
  s.p[k].fixed = false;
  // Parameters may be released in any order, so the number is removed wherever it stands. RESTORE
  // relies on this: its loop ends only because each release shortens the stack.
  s.fixstack.erase(std::remove(s.fixstack.begin(), s.fixstack.end(), k), s.fixstack.end());
  collect_var();
  return 0;
}

bool starts(const std::string& w, const char* full, size_t minlen) {
  std::string f = full;
  // Accepts abbreviations of at least minlen letters. For MIGRAD with 3, MIG and MIGRA match,
  // while MI and MIGRADX do not.
  return w.size() >= minlen && w.size() <= f.size() && f.compare(0, w.size(), w) == 0;
}

}  // namespace

namespace minuit {
int calls() { return M().nfcn; }
}  // namespace minuit

void minuit::init_quiet(int iwr) {
  State& s = M();
  // Drops all parameters, settings and the stored FCN, so definitions must come after
  // initialisation.
  s = State{};
  s.iwr = iwr;
  double eps = 1;
  while (1.0 + eps / 2 != 1.0) eps /= 2;
  // The loop ends at eps = 2^-52, so epsmac is 2^-50, about 8.9e-16, and epsma2 is 2^-24, about
  // 6e-8.
  s.epsmac = 8 * eps / 2;   // 8 x the smallest power of two that still changes 1
  s.epsma2 = 2 * std::sqrt(s.epsmac);
  s.edm = s.up;
}

void MNINIT(int /*ird*/, int iwr, int /*isav*/) {
  State& s = M();
  minuit::init_quiet(iwr);
  say(fortran::format(A("  MINUIT RELEASE 96.03  INITIALIZED.   DIMENSIONS "), I(3, kMaxExt),
                      A("/"), I(3, kMaxInt), A("  EPSMAC="), E(10, 2, s.epsmac)));
}

void MNSETI(std::string_view title) { M().title = std::string(fortran::trim(std::string(title.substr(0, 50)))); }

void MNPARM(int num, std::string_view name, double val, double step, double lo, double hi,
            int& ierr) {
  State& s = M();
  ierr = 0;
  if (num < 1 || num > kMaxExt) {
    say(fortran::format(A(" MINUIT USER ERROR.  PARAMETER NUMBER IS"), I(11, num)));
    say(fortran::format(A(" ALLOWED RANGE IS ONE TO"), I(4, kMaxExt)));
    ierr = 1;
    return;
  }
  // The definition is built aside and stored only after all checks, so a rejected one leaves the
  // previous parameter in place.
  Par q;
  q.name = fortran::fixed(std::string(name), 10);
  q.val = val;
  q.step = step;
  if (step <= 0) {
    q.type = kConst;
  } else if (lo == 0 && hi == 0) {
    q.type = kFree;
  } else {
    if (lo == hi) {
      say(" USER ERROR IN MINUIT PARAMETER");
      say(" DEFINITION");
      say(fortran::format(A(" UPPER AND LOWER LIMITS EQUAL.")));
      ierr = 1;
      return;
    }
    if (lo > hi) {
      warning("PARAMETER DEFINITION", "PARAMETER LIMITS WERE REVERSED.");
      std::swap(lo, hi);
    }
    q.type = kLimited;
    q.lo = lo;
    q.hi = hi;
    if (val <= lo || val >= hi)
      warning("PARAMETER DEFINITION", "STARTING VALUE IS AT OR OUTSIDE LIMIT.");
  }
  // Count the variable parameters the definition would give.
  int nv = 0;
  // The new definition counts in place of the old one under the same number, so redefining a
  // variable parameter at the limit is still allowed.
  for (int k = 1; k <= kMaxExt; ++k)
    if (k != num ? variable(s.p[k]) : (q.type == kFree || q.type == kLimited)) ++nv;
  if (nv > kMaxInt) {
    say(" MINUIT USER ERROR.   TOO MANY VARIABLE PARAMETERS.");
    ierr = 1;
    return;
  }
  // The new definition starts unfixed; a leftover stack entry would make RESTORE try to release
  // it.
  s.fixstack.erase(std::remove(s.fixstack.begin(), s.fixstack.end(), num), s.fixstack.end());
  s.p[num] = q;
  reset_min();
  if (s.print >= 0) {
    if (!s.header_done) {
      say(" PARAMETER DEFINITIONS:");
      say("    NO.   NAME         VALUE      STEP SIZE      LIMITS");
      s.header_done = true;
    }
    std::string nm = "'" + q.name + "'";
    if (q.type == kConst)
      say(fortran::format(X(1), I(5, num), X(1), A(12, nm), X(1), G(13, 5, val),
                          A("  constant")));
    else if (q.type == kFree)
      say(fortran::format(X(1), I(5, num), X(1), A(12, nm), X(1), G(13, 5, val), X(1),
                          G(12, 4, step), A("     no limits")));
    else
      say(fortran::format(X(1), I(5, num), X(1), A(12, nm), X(1), G(13, 5, val), X(1),
                          G(12, 4, step), X(1), G(12, 4, q.lo), G(12, 4, q.hi)));
  }
}

void MNEXCM(MinuitFcn fcn, std::string_view command, const double* args, int narg, int& ierr,
            void* futil) {
  State& s = M();
  // eval reads the function from the shared state, so it has to be stored before any command runs.
  s.fcn = fcn;
  s.futil = futil;
  ierr = 0;
  std::string cmd = fortran::upper(std::string(fortran::trim(std::string(command))));
  size_t b = cmd.find_first_not_of(' ');
  if (b == std::string::npos) { ierr = 1; return; }
  cmd = cmd.substr(b);
  std::vector<std::string> w;
  for (size_t i = 0; i < cmd.size();) {
    size_t j = cmd.find(' ', i);
    if (j == std::string::npos) j = cmd.size();
    if (j > i) w.push_back(cmd.substr(i, j - i));
    i = j + 1;
  }
  narg = std::clamp(narg, 0, 30);
  // A null args pointer gives an empty list whatever narg says, and narg is then corrected to
  // match.
  std::vector<double> a(args, args + (args ? narg : 0));
  narg = static_cast<int>(a.size());
  auto arg = [&](int k, double d) { return k < narg ? a[k] : d; };
  // A request for negative print level is not echoed, so switching output off prints nothing
  // itself.
  bool silent = w[0].rfind("SET", 0) == 0 && w.size() > 1 && starts(w[1], "PRINTOUT", 3) &&
                arg(0, 0) < 0;
  ++s.ncmd;
  if (s.print >= 0 && !silent) {
    std::string line = fortran::format(A(" **"), I(3, s.ncmd), A(" **")) + cmd;
    for (int k = 0; k < narg; ++k) line += fortran::format(X(1), G(12, 4, a[k]));
    say(" **********");
    say(line);
    say(" **********");
  }
  const std::string& c = w[0];
  // MINIMIZE and MINOS need four letters because they share the first three.
  if (starts(c, "MIGRAD", 3) || starts(c, "MINIMIZE", 4)) {
    ierr = migrad(a.data(), narg);
  } else if (starts(c, "HESSE", 3)) {
    ierr = do_hesse();
  } else if (starts(c, "MINOS", 4)) {
    ierr = 0;   // parabolic errors stand in for the MINOS errors
  } else if (starts(c, "FIX", 3)) {
    for (int k = 0; k < narg; ++k) fix(static_cast<int>(a[k]));
  } else if (starts(c, "RELEASE", 3)) {
    for (int k = 0; k < narg; ++k) release(static_cast<int>(a[k]));
  } else if (starts(c, "RESTORE", 3)) {
    int mode = static_cast<int>(arg(0, 0));
    if (mode == 1) {
      // Mode 1 releases just the parameter fixed last; other modes empty the stack from its end.
      if (!s.fixstack.empty()) release(s.fixstack.back());
    } else {
      while (!s.fixstack.empty()) release(s.fixstack.back());
    }
  } else if (starts(c, "CALL", 3)) {
    collect_var();
    std::vector<double> x(s.var.size());
    for (size_t i = 0; i < x.size(); ++i) x[i] = to_int(s.p[s.var[i]], s.p[s.var[i]].val);
    double f = eval(x, static_cast<int>(arg(0, 4)));
    // The values were set by the user and need not be a minimum, so a known lower amin is kept.
    if (!s.have_min || f < s.amin) s.amin = f;
    s.have_min = true;
  } else if (starts(c, "SET", 3) && w.size() > 1) {
    const std::string& o = w[1];
    if (starts(o, "NOWARNINGS", 3)) s.warn = false;
    else if (starts(o, "WARNINGS", 3)) s.warn = true;
    else if (starts(o, "PRINTOUT", 3)) s.print = std::clamp(static_cast<int>(arg(0, 1)), -1, 3);
    else if (starts(o, "ERRORDEF", 3)) {
      double u = arg(0, 1);
      if (u <= 0) u = 1;
      if (u != s.up) { s.up = u; s.have_min = s.have_min; }
    } else if (starts(o, "STRATEGY", 3)) s.strategy = std::clamp(static_cast<int>(arg(0, 1)), 0, 2);
    else if (starts(o, "PARAMETER", 3)) {
      int k = static_cast<int>(arg(0, 0));
      if (k < 1 || k > kMaxExt || s.p[k].type == kUndef) { ierr = 1; }
      else {
        Par& q = s.p[k];
        // Without a second argument the present value stays, apart from being pulled inside its
        // limits.
        double v = arg(1, q.val);
        if (q.type == kLimited) v = std::clamp(v, q.lo, q.hi);
        q.val = v;
        s.have_min = false;
      }
    } else if (starts(o, "LIMITS", 3)) {
      int k = static_cast<int>(arg(0, 0));
      auto set = [&](Par& q) {
        // Constants have no variable form to change to. For the others, missing or equal limits
        // remove the limits altogether.
        if (q.type != kFree && q.type != kLimited) return;
        double lo = arg(1, 0), hi = arg(2, 0);
        if (narg <= 1 || lo == hi) { q.type = kFree; q.lo = q.hi = 0; return; }
        if (lo > hi) std::swap(lo, hi);
        q.type = kLimited; q.lo = lo; q.hi = hi;
        q.val = std::clamp(q.val, lo, hi);
      };
      if (narg == 0 || k == 0) for (int j = 1; j <= kMaxExt; ++j) set(s.p[j]);
      else if (k >= 1 && k <= kMaxExt) set(s.p[k]);
      // New limits change the internal coordinates even when the set of variable parameters stays
      // the same. collect_var would not notice that, so the matrix is dropped here.
      reset_min();
    } else if (starts(o, "TITLE", 3)) {
    } else {
      ierr = 3;
    }
  } else if (c == "END") {
    ierr = 10;
  } else if (c == "EXIT" || c == "STOP") {
    ierr = 11;
  } else if (starts(c, "RETURN", 3)) {
    ierr = 12;
  } else {
    ierr = 3;
  }
  if (ierr == 3 && s.print >= 0) say(" UNKNOWN COMMAND IGNORED:" + cmd);
  // END, EXIT and RETURN make one last call with flag 3, at the current values, so FCN can finish
  // its work.
  if (ierr >= 10 && ierr <= 12) {
    collect_var();
    std::vector<double> x(s.var.size());
    for (size_t i = 0; i < x.size(); ++i) x[i] = to_int(s.p[s.var[i]], s.p[s.var[i]].val);
    eval(x, 3);
  }
}

void MNCOMD(MinuitFcn fcn, std::string_view line, int& icond, void* futil) {
  std::string l = fortran::upper(std::string(line));
  for (char& ch : l)
    if (ch == ',' || ch == '\t') ch = ' ';
  std::vector<std::string> w;
  for (size_t i = 0; i < l.size();) {
    size_t j = l.find(' ', i);
    if (j == std::string::npos) j = l.size();
    if (j > i) w.push_back(l.substr(i, j - i));
    i = j + 1;
  }
  if (w.empty()) { icond = 1; return; }
  std::string cmd = w[0];
  size_t k = 1;
  auto numeric = [](const std::string& t, double& v) {
    char* end = nullptr;
    std::string u = t;
    // Accepts Fortran double-precision exponents: 1D-3 is read as 1E-3. The whole word must be
    // used up, so 3X is not a number.
    for (char& ch : u) if (ch == 'D') ch = 'E';
    v = std::strtod(u.c_str(), &end);
    return end && *end == 0 && !u.empty();
  };
  // Words before the first number form the command. SET ERR 1 gives the command SET ERR and the
  // single argument 1.
  double v;
  while (k < w.size() && !numeric(w[k], v)) cmd += " " + w[k++];
  std::vector<double> a;
  for (; k < w.size(); ++k) {
    // After the first number only numbers may follow, up to 30 of them.
    if (!numeric(w[k], v) || a.size() >= 30) { icond = 2; return; }
    a.push_back(v);
  }
  MNEXCM(fcn, cmd, a.data(), static_cast<int>(a.size()), icond, futil);
}

void MNPOUT(int num, std::string& name, double& val, double& err, double& lo, double& hi,
            int& iint) {
  State& s = M();
  int k = num;
  if (num < 0) {
    collect_var();
    // A negative number selects by internal position: with var = {1, 3}, -2 means parameter 3.
    // Zero and positions past the end count as undefined.
    int i = -num;
    k = i >= 1 && i <= static_cast<int>(s.var.size()) ? s.var[i - 1] : 0;
  }
  if (k < 1 || k > kMaxExt || s.p[k].type == kUndef) {
    name = "undefined";
    val = err = lo = hi = 0;
    iint = -1;
    return;
  }
  const Par& q = s.p[k];
  name = q.name;
  val = q.val;
  err = variable(q) ? q.err : 0;
  lo = q.type == kLimited ? q.lo : 0;
  hi = q.type == kLimited ? q.hi : 0;
  // 0 stands for defined but not variable, a positive value is the internal position counted from
  // 1, and -1 above means undefined.
  iint = 0;
  if (variable(q)) {
    collect_var();
    for (size_t i = 0; i < s.var.size(); ++i)
      if (s.var[i] == k) iint = static_cast<int>(i) + 1;
  }
}

void MNSTAT(double& fmin, double& edm, double& up, int& nvpar, int& nparx, int& istat) {
  State& s = M();
  collect_var();
  fmin = s.amin;
  edm = s.have_min ? s.edm : s.up;
  up = s.up;
  nvpar = static_cast<int>(s.var.size());
  // The highest defined number rather than a count, as gaps in the numbering are allowed.
  nparx = 0;
  for (int k = 1; k <= kMaxExt; ++k)
    if (s.p[k].type != kUndef) nparx = k;
  istat = s.istat;
}

void MNEMAT(double* emat, int ndim) {
  State& s = M();
  collect_var();
  size_t n = s.var.size();
  // Cleared before the early return, so the caller gets zeros when no matrix exists and in rows
  // beyond n.
  for (int i = 0; i < ndim * ndim; ++i) emat[i] = 0;
  if (s.vh.size() != n * n) return;
  std::vector<double> dd(n, 1);
  for (size_t i = 0; i < n; ++i) {
    const Par& q = s.p[s.var[i]];
    // Slope of the limit transformation, which carries internal covariances to external units.
    // With limits 0 and 10 at 7.5 it is 5 * cos(0.5236) = 4.33; at a limit it is practically zero.
    if (q.type == kLimited) dd[i] = 0.5 * (q.hi - q.lo) * std::cos(to_int(q, q.val));
  }
  size_t m = std::min<size_t>(n, ndim > 0 ? ndim : 0);
  for (size_t i = 0; i < m; ++i)
    for (size_t j = 0; j < m; ++j)
      emat[i + j * ndim] = 2 * s.up * s.vh[i * n + j] * dd[i] * dd[j];
}

void MNERRS(int num, double& eplus, double& eminus, double& eparab, double& globcc) {
  State& s = M();
  // eplus and eminus keep these zeros; only the parabolic error and the correlation are filled in.
  eplus = eminus = eparab = globcc = 0;
  int k = num;
  collect_var();
  size_t n = s.var.size();
  if (num < 0) k = -num <= static_cast<int>(n) ? s.var[-num - 1] : 0;
  if (k < 1 || k > kMaxExt || !variable(s.p[k])) return;
  eparab = s.p[k].err;
  if (s.vh.size() != n * n) return;
  // global correlation: sqrt(1 - 1/(V_ii * H_ii))
  size_t i = 0;
  while (s.var[i] != k) ++i;
  // invert works in place, so it gets a copy and vh stays intact. Inverting V gives back the
  // Hessian H.
  std::vector<double> h = s.vh;
  if (invert(h, n)) {
    // r is 1 for an uncorrelated parameter and grows with correlation. With V_ii = 0.375 and H_ii
    // = 4, r is 1.5 and the correlation sqrt(1/3) = 0.577. Rounding can push r just below 1, which
    // then gives 0.
    double r = s.vh[i * n + i] * h[i * n + i];
    globcc = r > 1 ? std::sqrt(1 - 1 / r) : 0;
  }
}
