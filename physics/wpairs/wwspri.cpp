// The effective centre-of-mass energy sqrt(s') of a hadronic event: jets
// and photons fitted under energy and momentum conservation with photons
// radiated along the beam (none, one or two), the fitted or seen photon
// energy turned into s', and an estimate from the angles of two jets when
// no fit will do.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwfit.hpp"

using fortran::F;
using fortran::G;
using fortran::I;

namespace {

// Estimates sqrt(s') from objects grouped into Durham jets, with jets, measured photons and beam
// photons put in a FitSet for WWFIT. WWSPRI makes a single fit with one beam photon and turns the
// larger photon energy into s'. WWSPR tries zero, one, then two beam photons and takes the mass of
// the fitted jets. Both fall back on the polar angles of two forced jets when the fit fails. The
// jets pass through the shared block WWJETZ, which each WWJET call may refill, so its contents
// must be used before the next call. Both set the selection mode in WWTRKS and put it back before
// returning.
constexpr int kBeamMev = 38;        // /CRO/: beam energy of the event header (MeV)
constexpr int kHeaderRun = 18, kHeaderEvent = 19;
constexpr int kJet = 0, kPhoton = 40, kBeamPhoton = 10;  // fit particle codes

// Twice the beam energy, MeV to GeV: 100000 in the header gives 200.
double ecm() { return 2.0 * CRO.I(kBeamMev) * 0.001; }

// A negative argument gives minus the root of its size, so -9 becomes -3 and an unphysical s'
// stays visible instead of turning into NaN.
float signed_sqrt(double s) { return float(s >= 0 ? std::sqrt(s) : -std::sqrt(-s)); }

// The fit particles of one event: parameters, diagonal variances, masses, codes.
struct FitSet {
  // Parallel lists: par and var hold three numbers per particle, am and code one. Particle i
  // starts at 3 * i, so entries go in through add() to keep the lists in step.
  std::vector<float> par, var, am;
  std::vector<int32_t> code;
  int n() const { return int(code.size()); }
  void add(int c, const float* p, const float* v, float m) {
    code.push_back(c), am.push_back(m);
    for (int k = 0; k < 3; ++k) par.push_back(p[k]), var.push_back(v[k]);
  }
  void add_jet(const float* pj) {
    float p[3], v[9];
    WWJECP(pj, p, v);
    // Elements 0, 4 and 8 are the diagonal of the 3 x 3 matrix; the correlations are not passed to
    // the fit.
    const float d[3] = {v[0], v[4], v[8]};
    add(kJet, p, d, pj[4]);
  }
  // The third parameter is the photon energy along the beam and is signed, hence the absolute
  // values taken by users. The callers add beam photons last and find them by counting back from
  // n().
  void add_beam() {
    const float p[3] = {0, 0, 0}, v[3] = {0.001f, 0.001f, 0.0f};
    add(kBeamPhoton, p, v, 0.0f);
  }
};

struct FitResult {
  float parf[3 * wwfit::kNpart] = {}, prob = 0;
  int ierr = 0;
};

// Runs WWFIT on the set. The set may hold at most kNpart particles, the size of parf, and its 3 *
// n parameters must fit in kNdp.
FitResult fit(const FitSet& s) {
  FitResult r;
  const int n = s.n();
  constexpr int kNdp = 30;
  std::vector<float> err(kNdp * kNdp, 0.0f), errf(kNdp * kNdp, 0.0f);
  // A step of kNdp + 1 walks down the diagonal: parameter 2 lands at 62, row 2 and column 2 of the
  // 30 x 30 matrix.
  for (int k = 0; k < 3 * n; ++k) err[size_t(k) * (kNdp + 1)] = s.var[size_t(k)];
  const float wmf[2] = {0, 0};
  float wm[2] = {}, werr[4] = {};
  WWFIT(n, 0, s.par.data(), err.data(), kNdp, s.am.data(), s.code.data(), 4, wmf, " ", r.parf, errf.data(), wm, werr,
        r.prob, r.ierr);
  return r;
}

// The summed fitted four-momentum of the hadronic jets of a fit.
void hadronic(const FitSet& s, const FitResult& r, double* q) {
  q[0] = q[1] = q[2] = q[3] = 0;
  for (int i = 0; i < s.n(); ++i) {
    if (s.code[size_t(i)] != kJet) continue;
    const float* a = r.parf + 3 * i;
    // A jet's parameters are momentum, cotangent of the polar angle and azimuth, so c is the sine
    // of the polar angle. With p = 10 and cotangent 0.75, c is 0.8, giving 8 across the beam and 6
    // along it.
    const double c = 1.0 / std::sqrt(1.0 + double(a[1]) * a[1]), p = a[0], m = s.am[size_t(i)];
    q[0] += p * c * std::cos(a[2]), q[1] += p * c * std::sin(a[2]), q[2] += p * c * a[1];
    q[3] += std::sqrt(m * m + p * p);
  }
}

float mass(const double* q) { return signed_sqrt(q[3] * q[3] - q[0] * q[0] - q[1] * q[1] - q[2] * q[2]); }

// The beam-photon energy from the polar angles of the two jets of /WWJETZ/.
double angle_isr(double& t1, double& t2) {
  auto theta = [](int j) {
    const double x = WWJETZ.R(5 * j), y = WWJETZ.R(5 * j + 1), z = WWJETZ.R(5 * j + 2);
    return std::atan2(std::hypot(x, y), z);
  };
  t1 = theta(1), t2 = theta(2);
  const double s12 = std::fabs(std::sin(t1 + t2)), d = s12 + std::sin(t1) + std::sin(t2);
  return d > 0 ? ecm() * s12 / d : 0.0;  // two jets along the beam leave no estimate
}

// The jet's five-vector of the corrected energy flow, or of /WWJETZ/ when
// that has no energy.
void jet_flow(int j, float* pj, const char* routine, int code) {
  int e = 0;
  WWGCE(2, j, pj, e);
  if (pj[3] == 0) {
    REPORT(routine, code, Severity::warning, "WWGCE --> zero jet energy!");
    for (int k = 0; k < 5; ++k) pj[k] = WWJETZ.R(5 * j + k);
  }
}

// Durham jets at resolution y, forced to four when more form; false with
// the failing call's status in ierr.
bool durham(float y, int& ierr, int& step) {
  float y1 = y, y2 = 0;
  step = 1;
  WWJET(0, "D", y1, y2, ierr);
  if (ierr != 0) return false;
  if (WWJETZ.I(4) > 4) {
    step = 2;
    float a = 0, b = 0;
    WWJET(4, "D", a, b, ierr);
    if (ierr != 0) return false;
  }
  return true;
}

}  // namespace

// With one object or none no fit is made, and s' comes from the seen photon alone. A failed jet
// search returns early with sqsp still 0.
void WWSPRI(float& sqsp, float& egam, float& eisr, float& prob, int& ierr) {
  if (wwsel::answering()) {
    wwsel::Answer& a = wwsel::answers().spri;
    ++a.calls;
    sqsp = a.sqsp, egam = eisr = prob = 0.0f, ierr = a.ierr;
    return;
  }
  sqsp = egam = eisr = prob = 0;
  ierr = 0;
  const int saved = WWTRKS.I(wwt::kMode);
  WWSLCT();
  WWTRKS.I(wwt::kMode) = 11111;
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  int nobj = 0, ibest = 0;
  WWGETT(nobj, p, idst, ijet);
  WWPHOT(1, egam, ibest);
  // Every exit after the mode was changed must go through this, or later code would see mode
  // 11111.
  auto done = [&] { WWTRKS.I(wwt::kMode) = saved; };
  if (nobj > 1) {
    int e = 0, step = 0;
    if (!durham(0.02f, e, step)) {
      REPORT("WWSPRI", step, Severity::warning,
             fortran::format(step == 1 ? "Error in jet finding, IERR=" : "Error in forcing 4j, IERR=", I(2, e)));
      ierr = e;
      return done();
    }
    FitSet s;
    for (int j = 1; j <= WWJETZ.I(4); ++j) {
      float pj[5];
      jet_flow(j, pj, "WWSPRI", 78);
      s.add_jet(pj);
    }
    s.add_beam();
    const FitResult r = fit(s);
    prob = r.prob;
    // The beam photon was added last, so its energy is the third parameter of the last particle.
    eisr = r.parf[3 * (s.n() - 1) + 2];
    if (r.ierr != 0) {
      REPORT("WWSPRI", 10 + r.ierr, Severity::warning, fortran::format(" WWFIT error", I(3, r.ierr)));
      float a = 0, b = 0;
      WWJET(2, "D", a, b, e);
      if (e != 0) {
        REPORT("WWSPRI", 3, Severity::warning, fortran::format("Cannot force 2 jets, IERR=", I(2, e)));
        ierr = e;
        return done();
      }
      double t1 = 0, t2 = 0;
      eisr = float(angle_isr(t1, t2));
      // The angle estimate is used, but ierr still reports the failed fit.
      ierr = r.ierr;
    }
  }
  // A seen photon counts only above 3 GeV, and then the larger of the two energies is taken; they
  // are not added.
  const double egy = egam > 3.0f ? std::max(std::fabs(eisr), egam) : std::fabs(eisr);
  const double e = ecm();
  // For energy E and photon energy k, s' = E * (E - 2k): 200 and 50 give 20000, so 141.4. A photon
  // above half of E makes the result negative.
  sqsp = signed_sqrt(e * (e - 2 * egy));
  done();
}

// Fits with 4, 3 and 2 constraints are tried in turn, then the jet angles. On return icat tells
// which hypothesis was used, ierr is 0 only when a fit gave the result, and WWPHAD holds the
// hadronic four-momentum, or zeros without an estimate.
void WWSPR(const std::string& opt, float& sqsp, float& prob, int& icat, int& ierr) {
  if (wwsel::answering()) {
    wwsel::Answer& a = wwsel::answers().spr;
    ++a.calls;
    a.option = opt;
    sqsp = a.sqsp, prob = 0.0f, icat = a.result, ierr = a.ierr;
    return;
  }
  const bool print = !opt.empty() && (opt[0] == 'P' || opt[0] == 'p');
  WWPHAD.clear();
  sqsp = prob = 0;
  ierr = 0;
  icat = 0;
  const int saved = WWTRKS.I(wwt::kMode);
  WWSLCT();
  float emax = 0;
  int ibest = 0;
  WWPHOT(1, emax, ibest);
  const int npho = std::clamp(WWPHO.I(1), 0, kWwPhoMax);
  if (print) {
    print_line(fortran::format(" WWSPR: event", I(6, CRO.I(kHeaderRun)), ":", I(6, 6, CRO.I(kHeaderEvent))), 1);
    // Five photons a line; the format starts a new line for the next five.
    std::string t = fortran::format(" N(photons)=", I(3, npho), ":");
    for (int m = 1; m <= npho; ++m) {
      const int n = WWPHO.I(m + 1);
      t += fortran::format(I(3, n), F(6, 2, WWTRKS.R(wwt::kEcP + 5 * n + 3)));
      // The test m < npho keeps ten photons from leaving an empty third line, as the last group is
      // printed after the loop.
      if (m % 5 == 0 && m < npho) print_line(t), t.clear();
    }
    print_line(t);
  }
  // The hard photons leave the jets and enter the fit as measured photons;
  // there is room for them beside four jets and two beam photons.
  FitSet s;
  // Undoes the deselection below. Nothing may return between the two, or the event would stay
  // without its photons.
  auto photons_on = [&] {
    for (int m = 1; m <= npho; ++m) WWSELT("EC", WWPHO.I(m + 1), "S", "ASSO");
  };
  int ngam = 0, left_out = 0;
  for (int m = 1; m <= npho; ++m) {
    const int n = WWPHO.I(m + 1);
    WWSELT("EC", n, "D", "ASSO");
    qg::Blk b;
    if (!b.fetch(qg::kECAL, WWTRKS.I(wwt::kEcDst + n))) continue;
    if (s.n() >= wwfit::kNpart - 6) {
      ++left_out;
      continue;
    }
    const float par[3] = {b.R(QGERPA.JEE), b.R(QGERPA.JETHET), b.R(QGERPA.JEPHI)};
    const float de = b.R(QGERPA.JEDE), dt = b.R(QGERPA.JEDTHE), dp = b.R(QGERPA.JEDPHI);
    const float var[3] = {de * de, dt * dt, dp * dp};
    s.add(kPhoton, par, var, 0.0f);
    ++ngam;
  }
  if (left_out > 0)
    REPORT("WWSPR", 2, Severity::warning,
           fortran::format(I(3, left_out), " hard photons left out of the fit (at most 10 particles)"));
  // The mode is set and the objects are collected after the photons were deselected, so that the
  // jets are built without them.
  WWTRKS.I(wwt::kMode) = WWSPRC.I(1);
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  int nobj = 0;
  WWGETT(nobj, p, idst, ijet);
  const double e = ecm();
  const float cmax = WWSPRC.R(3);
  int status = 1;  // no estimate yet
  double had[4] = {0, 0, 0, 0};
  bool accepted = false;
  int njet = 0;
  if (nobj >= 2) {
    int je = 0, step = 0;
    // A failed search leaves njet at 0, which skips the fits and leads to the angle estimate.
    if (durham(WWSPRC.R(2), je, step)) njet = WWJETZ.I(4);
  }
  int nclose = 0, nhad = 0;
  double csum = 0;
  for (int j = 1; j <= njet; ++j) {
    const float m = WWJETZ.R(5 * j + 4), ej = WWJETZ.R(5 * j + 3);
    bool photon = false;
    // A light jet whose ECAL clusters carry over 80% of its energy is taken as a photon: clusters
    // of 20 and 3 in a jet of 25 give 0.92. Its energy and direction come from the jet, its errors
    // from the largest cluster.
    if (m < 0.5f) {
      double esum = 0, ebig = -1;
      int big = 0;
      for (int n = 1; n <= std::clamp(WWTRKS.I(wwt::kNec), 0, wwt::kMaxEc); ++n) {
        if (WWTRKS.I(wwt::kEcJet + n) != j) continue;
        const double en = WWTRKS.R(wwt::kEcP + 5 * n + 3);
        esum += en;
        if (en > ebig) ebig = en, big = WWTRKS.I(wwt::kEcDst + n);
      }
      const float f = ej != 0 ? float(esum / ej) : 0.0f;
      if (HEXIST(209)) HFILL(209, f, 0.0f, 1.0f);
      qg::Blk b;
      // Two places stay free for the beam photons. A jet without clusters has f = 0, so the fetch
      // is not reached with big = 0.
      if (f > 0.8f && s.n() < wwfit::kNpart - 2 && b.fetch(qg::kECAL, big)) {
        photon = true;
        const double x = WWJETZ.R(5 * j), y = WWJETZ.R(5 * j + 1), z = WWJETZ.R(5 * j + 2);
        const float th = float(std::atan2(std::hypot(x, y), z)), ph = float(std::atan2(y, x));
        const float par[3] = {ej, th, ph};
        const float de = b.R(QGERPA.JEDE), dt = b.R(QGERPA.JEDTHE), dp = b.R(QGERPA.JEDPHI);
        const float var[3] = {de * de, dt * dt, dp * dp};
        s.add(kPhoton, par, var, 0.0f);
        ++ngam;
        if (print) print_line(fortran::format(" Pho", I(3, j), " E=", F(7, 3, ej), " M=", F(6, 3, m), " theta=", F(6, 3, th)));
      }
    }
    if (photon) continue;
    float pj[5];
    jet_flow(j, pj, "WWSPR", 1);
    const double pp = std::sqrt(double(pj[0]) * pj[0] + double(pj[1]) * pj[1] + double(pj[2]) * pj[2]);
    const double c = pp > 0 ? pj[2] / pp : 0.0;
    if (std::fabs(c) > cmax) ++nclose;
    csum += std::fabs(c);
    ++nhad;
    if (print)
      print_line(fortran::format(" Jet", I(3, j), " E=", F(7, 4, pj[3]), " M=", F(6, 3, pj[4]), " cth=", F(6, 3, c)));
    s.add_jet(pj);
  }
  // The fits are skipped without a hadronic jet, or when just two particles enter and the jets lie
  // close to the beam, on average or both of them.
  const bool skip = nhad == 0 || (s.n() == 2 && (csum / std::max(njet, 1) > cmax || nclose >= 2));
  if (!skip && s.n() <= wwfit::kNpart - 2) {
    const FitResult r0 = fit(s);
    if (print) print_line(fortran::format(" 4C kin fit: P,IERR=", G(12, 3, r0.prob), I(3, r0.ierr)));
    if (r0.ierr == 0 && r0.prob > WWSPRC.R(4)) {
      prob = r0.prob, status = 0, accepted = true;
      hadronic(s, r0, had);
      sqsp = mass(had);
      icat = ngam == 0 ? 1 : ngam == 1 ? 3 : ngam == 2 ? 7 : 8;
    } else {
      // Each further hypothesis works on a copy with one more beam photon, so the measured
      // particles stay the same.
      FitSet s1 = s;
      s1.add_beam();
      const FitResult r1 = fit(s1);
      status = r1.ierr;
      prob = r1.prob;
      if (r1.ierr != 0) {
        REPORT("WWSPR", 10 + r1.ierr, Severity::warning, fortran::format(" WWFIT error", I(3, r1.ierr)));
        // A failed fit gets a negative probability that encodes its status: 3 gives -0.3 and -5
        // gives -0.05.
        prob = r1.ierr > 0 ? -0.1f * r1.ierr : 0.01f * r1.ierr;
      }
      if (print)
        print_line(fortran::format(" 3C kin fit: E,P,IERR=", F(7, 2, r1.parf[3 * (s1.n() - 1) + 2]), G(12, 3, prob),
                                   I(3, r1.ierr)));
      hadronic(s1, r1, had);
      sqsp = mass(had);
      icat = ngam == 0 ? 2 : ngam == 1 ? 6 : 8;
      accepted = r1.ierr == 0;
      // The two-photon fit replaces the one-photon result only if it converges and passes its own
      // limit; otherwise that result stays, even with a low probability. Success also clears the
      // status of a failed one-photon fit.
      if (prob < WWSPRC.R(5)) {
        FitSet s2 = s1;
        s2.add_beam();
        const FitResult r2 = fit(s2);
        if (print)
          print_line(fortran::format(" 2C kin fit: E1,E2,P,IERR", F(7, 2, r2.parf[3 * (s2.n() - 2) + 2]),
                                     F(7, 2, r2.parf[3 * (s2.n() - 1) + 2]), G(12, 4, r2.prob), I(3, r2.ierr)));
        if (r2.ierr == 0 && r2.prob > WWSPRC.R(6)) {
          prob = r2.prob, status = 0, accepted = true;
          hadronic(s2, r2, had);
          sqsp = mass(had);
          icat = ngam == 0 ? 5 : 8;
        }
      }
    }
  }
  ierr = status;
  if (ierr != 0) {
    // The angles of two jets, with the photons back among the objects.
    accepted = false;
    photons_on();
    float a = 0, b = 0;
    int je = 0;
    if (nobj >= 2) WWJET(2, "D", a, b, je);
    if (nobj >= 2 && je == 0 && WWJETZ.I(4) == 2) {
      double t1 = 0, t2 = 0;
      const double eisr = std::fabs(angle_isr(t1, t2));
      sqsp = signed_sqrt((e - 2 * eisr) * e);
      // 2 lies outside the range of a probability and marks the angle estimate; ierr stays nonzero
      // and icat keeps its value from the fits.
      prob = 2.0f;
      had[0] = had[1] = 0;
      // Angles summing to more than 180 degrees mean that the jets go backward, against the
      // photon. Energy e - k and momentum k give the mass squared e * (e - 2k), in agreement with
      // sqsp.
      had[2] = std::sin(t1 + t2) < 0 ? -eisr : eisr;
      had[3] = e - eisr;
      accepted = true;
    } else {
      sqsp = 0;  // no two jets: no estimate
    }
  }
  photons_on();
  WWTRKS.I(wwt::kMode) = saved;
  for (int k = 0; k < 4; ++k) WWPHAD.R(k + 1) = accepted ? float(had[k]) : 0.0f;
  if (print) print_line(fortran::format(" WWSPR results: sqrt(s'),P,ICAT=", F(7, 3, sqsp), G(12, 3, prob), I(3, icat)));
}
