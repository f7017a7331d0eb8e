// Fits of one-dimensional histograms and profiles through MINUIT: Gaussian,
// polynomial, exponential and user functions, chi-square or likelihood.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "hbook/detail/hbint.hpp"
#include "minuit/minuit.hpp"

using namespace hbook;
using namespace hbook::detail;
using fortran::E;
using fortran::I;
using fortran::X;

namespace {

struct Problem {
  std::vector<double> x, y, e;                 // points with their errors
  std::function<double(const double*, double)> model;   // f(par, x)
  std::function<double(const double*, const double*)> modelv;   // vector fits
  std::vector<double> xv;                      // vector fits: ndim words per point
  int ndim = 0;
  bool likelihood = false;
  int np = 0;
  std::vector<double> par;                     // all parameters (fixed ones too)
};

double objective(Problem& pb, const double* p) {
  double s = 0;
  for (size_t k = 0; k < pb.y.size(); ++k) {
    double f = pb.modelv ? pb.modelv(p, &pb.xv[k * pb.ndim]) : pb.model(p, pb.x[k]);
    if (!std::isfinite(f)) return 1e30;
    if (pb.likelihood) {
      // Poisson: 2 * sum(f - n + n log(n / f))
      double n = pb.y[k];
      if (f <= 0) f = 1e-30;
      s += 2 * (f - n + (n > 0 ? n * std::log(n / f) : 0));
    } else {
      double r = (pb.y[k] - f) / pb.e[k];
      s += r * r;
    }
  }
  return s;
}

void fcn(int&, double*, double& f, double* x, int&, void* futil) {
  f = objective(*static_cast<Problem*>(futil), x);
}

struct Options {
  bool bounded = false;
  int print = 0;        // 0 none, 1 final, 2 MINUIT's printout too
  bool hesse = false;
};

// Points of a 1-D histogram or profile. Weights 1 when unit is set, else
// 1/error^2 with the stored errors or sqrt(content); channels whose error
// is 0 (empty) do not enter.
bool points(Hist& h, bool unit, bool likelihood, Problem& pb, std::string_view routine) {
  if (h.kind != Kind::H1 && h.kind != Kind::Prof) {
    hbug("Not a 1-D histogram or profile", routine, h.id);
    return false;
  }
  settle(h);
  double w = (h.xmax - h.xmin) / h.nx;
  for (int i = 1; i <= h.nx; ++i) {
    double y = value(h, i);
    double e;
    if (h.kind == Kind::Prof)
      e = prof_error(h, i);
    else
      e = std::sqrt(std::fabs(h.err2.empty() ? h.cont[i] : h.err2[i]));
    if (likelihood) {
      if (h.kind == Kind::Prof) continue;
      e = 1;
    } else if (unit) {
      if (h.kind == Kind::Prof && h.psw[i] == 0) continue;
      e = 1;
    } else if (!(e > 0)) {
      continue;
    }
    pb.x.push_back(h.xmin + (i - 0.5) * w);
    pb.y.push_back(y);
    pb.e.push_back(e);
  }
  if (pb.y.empty()) {
    hbug("Empty histogram", routine, h.id);
    return false;
  }
  return true;
}

// Minimise; start/step/lo/hi per parameter (step 0: fixed). Results in
// par/sig (and the packed covariance cov when given). Returns the
// objective per degree of freedom.
double minimise(Problem& pb, const double* start, const double* step, const double* lo,
                const double* hi, const Options& o, double* par, double* sig, double* cov) {
  minuit::init_quiet(error_unit());
  int ierr;
  double pr = o.print >= 2 ? 1 : -1;
  MNEXCM(fcn, "SET PRINT", &pr, 1, ierr, &pb);
  MNEXCM(fcn, "SET NOWARNINGS", nullptr, 0, ierr, &pb);
  int nfree = 0;
  for (int k = 0; k < pb.np; ++k) {
    double l = o.bounded && lo ? lo[k] : 0, u = o.bounded && hi ? hi[k] : 0;
    double s = step ? step[k] : 0;
    if (!step) s = start[k] != 0 ? 0.1 * std::fabs(start[k]) : 0.01;
    double v = start[k];
    if (l != u && (v <= std::min(l, u) || v >= std::max(l, u)))   // a start on or past a limit
      v = std::clamp(v, std::min(l, u), std::max(l, u)) * 0.999 + 0.0005 * (l + u);
    MNPARM(k + 1, "P" + std::to_string(k + 1), v, s, l, u, ierr);
    if (ierr) MNPARM(k + 1, "P" + std::to_string(k + 1), v, s, 0, 0, ierr);
    if (s > 0) ++nfree;
  }
  double args[2] = {double(std::max(1000, 200 + 100 * nfree + 5 * nfree * nfree) * 2), 0.1};
  MNEXCM(fcn, "MIGRAD", args, 2, ierr, &pb);
  if (o.hesse) MNEXCM(fcn, "HESSE", nullptr, 0, ierr, &pb);
  std::vector<int> iv(pb.np, 0);
  for (int k = 0; k < pb.np; ++k) {
    std::string name;
    double lo2, hi2;
    MNPOUT(k + 1, name, par[k], sig[k], lo2, hi2, iv[k]);
  }
  if (cov) {
    int n = pb.np;
    std::vector<double> em(std::max(1, nfree * nfree), 0);
    if (nfree > 0) MNEMAT(em.data(), nfree);
    for (int i = 0, m = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j, ++m)
        cov[m] = iv[i] > 0 && iv[j] > 0 ? em[(iv[i] - 1) + (iv[j] - 1) * nfree] : 0;
  }
  double f = objective(pb, par);
  int ndf = int(pb.y.size()) - nfree;
  return ndf > 0 ? f / ndf : f;
}

void report(std::string_view routine, int id, double chi2, int npfit, int np, const double* par,
            const double* sig) {
  out(fortran::format(" ", fortran::A(routine), " : ID=", I(8, id), "  CHISQUARE =",
                      E(12, 4, chi2), "  NPFIT =", I(6, npfit)));
  for (int k = 0; k < np; ++k)
    out(fortran::format("   PARAMETER", I(3, k + 1), " =", E(14, 6, par[k]), "  ERROR =",
                        E(12, 4, sig[k])));
}

// The control word M F B D W P S.
struct Control {
  int s, p, w, d, b, f, m;
  explicit Control(int ic)
      : s(ic % 10), p(ic / 10 % 10), w(ic / 100 % 10), d(ic / 1000 % 10), b(ic / 10000 % 10),
        f(ic / 100000 % 10), m(ic / 1000000 % 10) {}
};

void store_function(Hist& h, const std::function<float(float)>& f) {
  h.func.assign(h.nx, 0.f);
  float w = (h.xmax - h.xmin) / h.nx;
  for (int i = 1; i <= h.nx; ++i) h.func[i - 1] = f(h.xmin + (i - 0.5f) * w);
  recharge(h);
}

Hist* fit_target(int id, std::string_view routine) {
  ensure_init();
  Hist* h = lookup(id);
  if (!h) hbug("Unknown histogram", routine, id);
  return h;
}

// Least-squares polynomial start values (normal equations, Gauss-Jordan).
bool poly_lsq(const Problem& pb, int np, std::vector<double>& a) {
  std::vector<double> m(np * (np + 1), 0);
  double xs = 1;
  for (double v : pb.x) xs = std::max(xs, std::fabs(v));
  for (size_t k = 0; k < pb.y.size(); ++k) {
    double w = 1 / (pb.e[k] * pb.e[k]);
    std::vector<double> pw(np);
    for (int i = 0; i < np; ++i) pw[i] = i == 0 ? 1 : pw[i - 1] * pb.x[k] / xs;
    for (int i = 0; i < np; ++i) {
      for (int j = 0; j < np; ++j) m[i * (np + 1) + j] += w * pw[i] * pw[j];
      m[i * (np + 1) + np] += w * pw[i] * pb.y[k];
    }
  }
  for (int c = 0; c < np; ++c) {
    int piv = c;
    for (int r = c + 1; r < np; ++r)
      if (std::fabs(m[r * (np + 1) + c]) > std::fabs(m[piv * (np + 1) + c])) piv = r;
    if (m[piv * (np + 1) + c] == 0) return false;
    for (int j = 0; j <= np; ++j) std::swap(m[c * (np + 1) + j], m[piv * (np + 1) + j]);
    for (int r = 0; r < np; ++r) {
      if (r == c) continue;
      double f = m[r * (np + 1) + c] / m[c * (np + 1) + c];
      for (int j = 0; j <= np; ++j) m[r * (np + 1) + j] -= f * m[c * (np + 1) + j];
    }
  }
  a.resize(np);
  for (int i = 0; i < np; ++i) a[i] = m[i * (np + 1) + np] / m[i * (np + 1) + i] / std::pow(xs, i);
  return true;
}

template <class P>
void fit_user(std::string_view routine, int id, float (*fun)(float), int np, P* p, float& chi2,
              int ic, float* sig, float* cov, const float* step, const float* pmin,
              const float* pmax) {
  Hist* h = fit_target(id, routine);
  if (!h) return;
  if (np < 1 || np > 34 || !fun) {
    hbug("Wrong number of parameters", routine, id);
    return;
  }
  Control c(ic);
  Problem pb;
  pb.np = np;
  if (!points(*h, c.w == 1, false, pb, routine)) return;
  pb.model = [&](const double* q, double x) {
    for (int k = 0; k < np; ++k) p[k] = static_cast<P>(q[k]);
    return double(fun(float(x)));
  };
  std::vector<double> st(np), s(np), lo(np), hi(np), r(np), e(np), cv(np * (np + 1) / 2);
  for (int k = 0; k < np; ++k) {
    st[k] = p[k];
    s[k] = step ? step[k] : (p[k] != 0 ? 0.1 * std::fabs(double(p[k])) : 0.01);
    lo[k] = pmin ? pmin[k] : 0;
    hi[k] = pmax ? pmax[k] : 0;
  }
  Options o;
  o.bounded = c.b == 1 && pmin && pmax;
  o.print = c.p;
  double q = minimise(pb, st.data(), s.data(), lo.data(), hi.data(), o, r.data(), e.data(),
                      cv.data());
  for (int k = 0; k < np; ++k) {
    p[k] = static_cast<P>(r[k]);
    if (sig) sig[k] = float(e[k]);
  }
  if (cov)
    for (size_t k = 0; k < cv.size(); ++k) cov[k] = float(cv[k]);
  chi2 = float(q);
  if (c.s == 2) store_function(*h, [&](float x) { return fun(x); });
  if (c.p >= 1) report(routine, id, q, int(pb.y.size()), np, r.data(), e.data());
}

}  // namespace

void HFITGA(int id, float& c, float& av, float& sd, float& chi2, int ic, float* sig) {
  Hist* h = fit_target(id, "HFITGA");
  if (!h) return;
  Control k(ic);
  Problem pb;
  pb.np = 3;
  if (!points(*h, k.w == 1, false, pb, "HFITGA")) return;
  double mean = stati(*h, 1), rms = stati(*h, 2);
  double sum = 0;
  for (int i = 1; i <= h->nx; ++i) sum += value(*h, i);
  double bw = (h->xmax - h->xmin) / h->nx;
  if (!(rms > 0)) rms = bw;
  if (sum == 0) {
    hbug("Empty histogram", "HFITGA", id);
    return;
  }
  pb.model = [](const double* p, double x) {
    double t = (x - p[1]) / p[2];
    return p[0] * std::exp(-0.5 * t * t);
  };
  double st[3] = {sum * bw / (2.5066283 * rms), mean, rms};
  double s[3] = {0.1 * std::fabs(st[0]) + 1e-6, 0.1 * rms, 0.1 * rms};
  double r[3], e[3];
  Options o;
  o.print = k.p;
  double q = minimise(pb, st, s, nullptr, nullptr, o, r, e, nullptr);
  c = float(r[0]);
  av = float(r[1]);
  sd = float(std::fabs(r[2]));
  chi2 = float(q);
  if (sig)
    for (int i = 0; i < 3; ++i) sig[i] = float(e[i]);
  if (k.s == 2) store_function(*h, [&](float x) { return float(pb.model(r, x)); });
  if (k.p >= 1) report("HFITGA", id, q, int(pb.y.size()), 3, r, e);
}

void HFITPO(int id, int np, float* a, float& chi2, int ic, float* sig) {
  Hist* h = fit_target(id, "HFITPO");
  if (!h) return;
  if (np < 1 || np > 18 || (h->kind != Kind::H2 && np > h->nx)) {
    hbug("Wrong number of parameters", "HFITPO", id);
    return;
  }
  Control k(ic);
  Problem pb;
  pb.np = np;
  if (!points(*h, k.w == 1, false, pb, "HFITPO")) return;
  pb.model = [np](const double* p, double x) {
    double v = 0;
    for (int i = np - 1; i >= 0; --i) v = v * x + p[i];
    return v;
  };
  std::vector<double> st;
  if (!poly_lsq(pb, np, st)) st.assign(np, 0.0);
  std::vector<double> s(np), r(np), e(np);
  for (int i = 0; i < np; ++i) s[i] = st[i] != 0 ? 0.1 * std::fabs(st[i]) : 0.01;
  Options o;
  o.print = k.p;
  double q = minimise(pb, st.data(), s.data(), nullptr, nullptr, o, r.data(), e.data(), nullptr);
  for (int i = 0; i < np; ++i) {
    a[i] = float(r[i]);
    if (sig) sig[i] = float(e[i]);
  }
  chi2 = float(q);
  if (k.s == 2) store_function(*h, [&](float x) { return float(pb.model(r.data(), x)); });
  if (k.p >= 1) report("HFITPO", id, q, int(pb.y.size()), np, r.data(), e.data());
}

void HFITEX(int id, float& aa, float& bb, float& chi2, int ic, float* sig) {
  Hist* h = fit_target(id, "HFITEX");
  if (!h) return;
  Control k(ic);
  Problem pb;
  pb.np = 2;
  if (!points(*h, k.w == 1, false, pb, "HFITEX")) return;
  pb.model = [](const double* p, double x) { return std::exp(p[0] + p[1] * x); };
  // start: straight line through log(content) of the positive channels
  Problem lg;
  for (size_t i = 0; i < pb.y.size(); ++i)
    if (pb.y[i] > 0) {
      lg.x.push_back(pb.x[i]);
      lg.y.push_back(std::log(pb.y[i]));
      lg.e.push_back(pb.e[i] / pb.y[i]);
    }
  std::vector<double> st;
  if (lg.y.size() < 2 || !poly_lsq(lg, 2, st)) st = {0.0, 0.0};
  double s[2] = {0.1 * std::fabs(st[0]) + 0.01, 0.1 * std::fabs(st[1]) + 0.001};
  double r[2], e[2];
  Options o;
  o.print = k.p;
  double q = minimise(pb, st.data(), s, nullptr, nullptr, o, r, e, nullptr);
  aa = float(r[0]);
  bb = float(r[1]);
  chi2 = float(q);
  if (sig)
    for (int i = 0; i < 2; ++i) sig[i] = float(e[i]);
  if (k.s == 2) store_function(*h, [&](float x) { return float(pb.model(r, x)); });
  if (k.p >= 1) report("HFITEX", id, q, int(pb.y.size()), 2, r, e);
}

void HFITS(int id, float (*fun)(float), int np, double* p, float& chi2, int ic, float* sig) {
  fit_user("HFITS", id, fun, np, p, chi2, ic, sig, nullptr, nullptr, nullptr, nullptr);
}
void HFITS(int id, float (*fun)(float), int np, float* p, float& chi2, int ic, float* sig) {
  fit_user("HFITS", id, fun, np, p, chi2, ic, sig, nullptr, nullptr, nullptr, nullptr);
}
void HFITL(int id, float (*fun)(float), int np, double* p, float& chi2, int ic, float* sig,
           float* cov, const float* step, const float* pmin, const float* pmax) {
  fit_user("HFITL", id, fun, np, p, chi2, ic, sig, cov, step, pmin, pmax);
}
void HFITL(int id, float (*fun)(float), int np, float* p, float& chi2, int ic, float* sig,
           float* cov, const float* step, const float* pmin, const float* pmax) {
  fit_user("HFITL", id, fun, np, p, chi2, ic, sig, cov, step, pmin, pmax);
}

namespace {

struct HOptions {
  bool bounded, quiet, verbose, unit, like, nostore, hesse;
  explicit HOptions(std::string_view chopt) {
    std::string o = up(chopt);
    auto has = [&](char ch) { return o.find(ch) != std::string::npos; };
    bounded = has('B');
    quiet = has('Q');
    verbose = has('V');
    unit = has('W');
    like = has('L');
    nostore = has('N');
    hesse = has('E');
  }
};

// Run a HFITH/HFITV problem: parameters in PAR and in /HCFITD/.
void fit_h(std::string_view routine, int id, Problem& pb, const HOptions& ho, int np, float* par,
           const float* step, const float* pmin, const float* pmax, float* sigpar, float& chi2) {
  std::vector<double> st(np), s(np), lo(np), hi(np), r(np), e(np);
  for (int k = 0; k < np; ++k) {
    st[k] = par[k];
    s[k] = step ? step[k] : (par[k] != 0 ? 0.1 * std::fabs(par[k]) : 0.01);
    lo[k] = pmin ? pmin[k] : 0;
    hi[k] = pmax ? pmax[k] : 0;
  }
  Options o;
  o.bounded = ho.bounded;
  o.print = ho.quiet ? 0 : (ho.verbose ? 2 : 1);
  o.hesse = ho.hesse;
  double q = minimise(pb, st.data(), s.data(), lo.data(), hi.data(), o, r.data(), e.data(),
                      nullptr);
  for (int k = 0; k < np; ++k) {
    par[k] = float(r[k]);
    HCFITD.fitpad[k] = r[k];
    if (sigpar) sigpar[k] = float(e[k]);
  }
  chi2 = float(q);
  if (o.print >= 1) report(routine, id, q, int(pb.y.size()), np, r.data(), e.data());
}

}  // namespace

void HFITH(int id, float (*fun)(float), std::string_view chopt, int np, float* par,
           const float* step, const float* pmin, const float* pmax, float* sigpar, float& chi2) {
  Hist* h = fit_target(id, "HFITH");
  if (!h) return;
  if (np < 1 || np > 24 || !fun) {
    hbug("Wrong number of parameters", "HFITH", id);
    return;
  }
  HOptions ho(chopt);
  Problem pb;
  pb.np = np;
  pb.likelihood = ho.like;
  if (!points(*h, ho.unit, ho.like, pb, "HFITH")) return;
  pb.model = [&](const double* q, double x) {
    for (int k = 0; k < np; ++k) HCFITD.fitpad[k] = q[k];
    return double(fun(float(x)));
  };
  fit_h("HFITH", id, pb, ho, np, par, step, pmin, pmax, sigpar, chi2);
  if (!ho.nostore) store_function(*h, [&](float x) { return fun(x); });
}

void HFITV(int n, int ndim, int nvar, const float* x, const float* y, const float* ey,
           float (*fun)(const float*), std::string_view chopt, int np, float* par,
           const float* step, const float* pmin, const float* pmax, float* sigpar, float& chi2) {
  ensure_init();
  if (n < 1 || ndim < 1 || nvar < 1 || nvar > ndim || np < 1 || np > 24 || !fun || !x || !y) {
    hbug("Wrong arguments", "HFITV", 0);
    return;
  }
  HOptions ho(chopt);
  Problem pb;
  pb.np = np;
  pb.ndim = nvar;
  for (int k = 0; k < n; ++k) {
    double e = ho.unit || !ey ? 1.0 : ey[k];
    if (!(e > 0)) continue;
    for (int v = 0; v < nvar; ++v) pb.xv.push_back(x[k * ndim + v]);
    pb.y.push_back(y[k]);
    pb.e.push_back(e);
    pb.x.push_back(0);
  }
  if (pb.y.empty()) {
    hbug("No points to fit", "HFITV", 0);
    return;
  }
  std::vector<float> xf(nvar);
  pb.modelv = [&](const double* q, const double* xx) {
    for (int k = 0; k < np; ++k) HCFITD.fitpad[k] = q[k];
    for (int v = 0; v < nvar; ++v) xf[v] = float(xx[v]);
    return double(fun(xf.data()));
  };
  fit_h("HFITV", 0, pb, ho, np, par, step, pmin, pmax, sigpar, chi2);
}
