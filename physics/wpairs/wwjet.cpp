// Jets of the W-pair objects: the ZOZOZ cluster schemes and the cone
// finder into /WWJETZ/, the jet number of every object, momentum-weighted
// jet charges, the jet parameters of the fit and the printed jet table.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/px.hpp"
#include "libs/zozoz.hpp"
#include "physics/wpairs/wpairs.hpp"

using fortran::F;
using fortran::I;

namespace {

// Groups the W-pair objects into jets and derives charges, fit parameters and a table from them.
// WWJET takes the objects from WWGET, clusters them with the YKERN family or a cone finder, and
// leaves the jets in WWJETZ and the jet number of the objects in the jet words of WWTRKS. WWJPRT
// reads both blocks, so it needs a finished WWJET call. WWJCHG gets its jet momenta as an argument
// and its tracks from WWGETT, while WWJEYI works from its arguments alone.
constexpr int kMaxParticles = 500;  // the particle list of the clustering
constexpr int kMaxJets = 20;        // /WWJETZ/
constexpr int kMaxCone = 10;        // jets the cone finder may return
constexpr int kFirstJetWord = wwt::kCtJet + 1, kLastJetWord = 4217;

void warn(int code, const std::string& text) { REPORT("WWJET", code, Severity::warning, text); }

// A negative mass squared comes back as a negative mass: (3,0,0,5) gives 4 and (5,0,0,3) gives -4.
float signed_mass(const float* p) {
  const double m2 = double(p[3]) * p[3] - (double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
  const float m = static_cast<float>(std::sqrt(std::fabs(m2)));
  return m2 < 0 ? -m : m;
}

std::string upper(const std::string& s, size_t n) {
  std::string u = s.substr(0, std::min(n, s.size()));
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

namespace wwjet {

// Looks for letters anywhere in the first four characters, in either case, and the first match
// wins. The two-character names must be tested before their single letters, or "P0" would end as 2
// instead of 3. No match gives 0, which WWJET treats as an error.
int scheme_of(const std::string& chopt) {
  const std::string o = upper(chopt, 4);
  auto has = [&](const char* s) { return o.find(s) != std::string::npos; };
  if (has("E0")) return 1;
  if (has("P0")) return 3;
  if (has("P")) return 2;
  if (has("E")) return 4;
  if (has("KT") || has("D")) return 5;
  if (has("G")) return 6;
  if (has("C")) return 7;
  return 0;
}

}  // namespace wwjet

void WWJET(int njreq, const std::string& chopt, float& ycut, float& y2, int& ierr) {
  // Stays 1 through all the error returns. These also set the jet count to 0, but the jet words of
  // WWTRKS then keep the numbers of the previous clustering, because they are cleared only at the
  // end.
  ierr = 1;
  const int code = wwjet::scheme_of(chopt);
  if (code == 0) {
    warn(1, "Unknown jet finding algorithm " + chopt);
    WWJETZ.I(4) = 0;
    return;
  }
  WWJETZ.I(3) = code;
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  WWJETZ.I(1) = g.I(QGGIPA.JGIRUN);
  WWJETZ.I(2) = g.I(QGGIPA.JGIEVT);

  // The objects, each with the address of its jet word: the jet words hold
  // their own addresses while the accessor runs, so that the jet numbers it
  // returns name the slot of every object.
  static std::vector<float> p(5 * wwt::kMaxObjects);
  static std::vector<int32_t> idst(wwt::kMaxObjects), slot(wwt::kMaxObjects);
  std::array<int32_t, kLastJetWord - kFirstJetWord + 1> saved{};
  for (int w = kFirstJetWord; w <= kLastJetWord; ++w) saved[size_t(w - kFirstJetWord)] = WWTRKS.I(w), WWTRKS.I(w) = w;
  int nobj = 0, status = 0;
  WWGET(upper(chopt, 4).find("MT") != std::string::npos ? "MT" : "WW", nobj, p.data(), idst.data(), slot.data(),
        status);
  // Restored before the status is looked at; otherwise the error return below would leave
  // addresses where jet numbers belong.
  for (int w = kFirstJetWord; w <= kLastJetWord; ++w) WWTRKS.I(w) = saved[size_t(w - kFirstJetWord)];
  if (nobj <= 0 || status != 0) {
    warn(11, "No particles (or WWGET error) so no jets can be found!");
    WWJETZ.I(4) = 0;
    return;
  }
  // Beyond the particle list the objects take no part (their jet stays 0).
  if (nobj > kMaxParticles) {
    warn(12, fortran::format("Too many objects,", I(4, nobj), ", only the first", I(4, kMaxParticles),
                             " are clustered"));
    nobj = kMaxParticles;
  }

  std::array<int32_t, kMaxParticles> jet_of{};
  int njet = 0;
  // Jet j fills five words from 5*j: jet 1 has words 5 to 9, jet 2 words 10 to 14.
  float* jets = WWJETZ.rat(5);
  if (code <= 6) {
    // Codes 1 to 6 go to YKERN unchanged as its mode; 7 alone takes the cone branch.
    int mode = code, nt = nobj, e = 0;
    YKERN(mode, nt, 5, p.data(), e);
    // Without a clustering of these objects the library's readers would
    // answer from the last one: a failed clustering ends the call.
    if (e != 0) {
      warn(21, fortran::format(" Error in YKERN", I(4, e)));
      WWJETZ.I(4) = 0;
      return;
    }
    // A request of 0 jets lets the cut decide the number; any other value fixes the number and
    // hands both resolution variables to YYJET.
    if (njreq == 0) {
      YNJET(ycut, njet, e);
      if (e != 0) {
        warn(22, fortran::format(" Error in YNJET", I(4, e)));
        WWJETZ.I(4) = 0;
        return;
      }
      njet = std::max(njet, 1);
    } else {
      njet = njreq;
      // y2 stands before ycut here, the reverse of WWJET's own argument order.
      YYJET(njet, y2, ycut, e);
      if (e != 0) {
        warn(23, fortran::format(" Error in YYJET", I(4, e)));
        WWJETZ.I(4) = 0;
        return;
      }
    }
    std::array<float, 10 * kMaxJets> axes{};
    YASSO(njet, axes.data(), jet_of.data(), e);
    if (e != 0 || njet > kMaxJets) {
      warn(24, fortran::format(" Error in YASSO", I(4, e)));
      WWJETZ.I(4) = 0;
      return;
    }
    // YASSO uses ten words a jet; only the first four are copied, and the mass word is filled
    // further down for both branches.
    for (int j = 1; j <= njet; ++j) std::copy_n(axes.data() + 10 * (j - 1), 4, jets + 5 * (j - 1));
  } else {
    std::array<int32_t, kMaxCone> mult{};
    std::array<float, 5 * kMaxCone> pj{};
    int e = 0;
    if (njreq == 0) {
      PXCONE(nobj, 5, p.data(), ycut, y2, kMaxCone, njet, pj.data(), jet_of.data(), mult.data(), e);
      if (e != 0) {
        warn(25, fortran::format(" Error in PXCONE", I(4, e)));
        WWJETZ.I(4) = 0;
        return;
      }
    } else {
      WWCONE(njreq, nobj, 5, p.data(), ycut, y2, kMaxCone, njet, pj.data(), jet_of.data(), mult.data(), e);
      if (e != 0) {
        warn(26, fortran::format(" Error in WWCONE", I(4, e)));
        WWJETZ.I(4) = 0;
        return;
      }
    }
    njet = std::clamp(njet, 0, kMaxCone);
    for (int j = 1; j <= njet; ++j) std::copy_n(pj.data() + 5 * (j - 1), 4, jets + 5 * (j - 1));
  }
  // Every jet carries its signed mass, the cone jets too (their finder
  // leaves the word alone, which would keep the last clustering's value).
  for (int j = 1; j <= njet; ++j) jets[5 * (j - 1) + 4] = signed_mass(jets + 5 * (j - 1));
  WWJETZ.I(4) = njet;

  // Clearing the whole range first gives 0 to the objects beyond the particle list and to slots no
  // object came from. A slot outside the range is then passed over rather than written.
  for (int w = kFirstJetWord; w <= kLastJetWord; ++w) WWTRKS.I(w) = 0;
  for (int k = 0; k < nobj; ++k)
    if (slot[size_t(k)] >= kFirstJetWord && slot[size_t(k)] <= kLastJetWord) WWTRKS.I(slot[size_t(k)]) = jet_of[size_t(k)];
  ierr = 0;
}

// Drops ierr, so a caller can tell a failure only by the jet count of 0 in WWJETZ.
void WWJETS(int njreq, const std::string& chopt, float& ycut, float& y2) {
  REPORT("WWJETS", 1, Severity::info, "Please consider using calling sequence WWJET(...,IERR)");
  int ierr = 0;
  WWJET(njreq, chopt, ycut, y2, ierr);
}

// ---------------------------------------------------------------- jet charges

void WWJCHG(const float* pj, int njet, float* qjet, float* qsum, float* wsum) {
  // This return comes before the output arrays are touched, so they keep what the caller had in
  // them.
  if (njet > kMaxJets) {
    REPORT("WWJCHG", 4, Severity::warning, fortran::format("Too many jets, NJET=", I(2, njet)));
    return;
  }
  // Word 1 of WWJTC2 limits the sums to that many leading tracks, and 0 or less takes all of them.
  // Word 2 is the power of the weight and word 4 equal to 1 divides the weight sum by the track
  // count.
  const int nlead = std::min(WWJTC2.I(1), 200);
  const float kappa = WWJTC2.R(2);
  const bool projected = WWJTC2.I(3) != 0;  // any mode but 0 weighs the projection
  std::array<std::array<double, 3>, kMaxJets> axis{};
  std::array<int, kMaxJets> count{};
  for (int j = 0; j < njet; ++j) {
    const double px = pj[3 * j], py = pj[3 * j + 1], pz = pj[3 * j + 2];
    const double a = std::sqrt(px * px + py * py + pz * pz);
    if (a > 0) {
      axis[size_t(j)] = {px / a, py / a, pz / a};
    } else {
      // The axis stays a zero vector, so in projected mode the tracks of this jet have a base of
      // 0.
      REPORT("WWJCHG", 1, Severity::warning, fortran::format("Momentum of jet", I(3, j + 1), " is zero."));
    }
    qjet[j] = qsum[j] = wsum[j] = 0;
  }

  // The tracks alone, with or without the lepton candidates as the mode
  // word says.
  const int mode = WWTRKS.I(wwt::kMode);
  // Only the ten-thousands digit survives: 10111 becomes 10001 and 20011 becomes 1. The caller's
  // word is put back straight after WWGETT, since other code shares it.
  WWTRKS.I(wwt::kMode) = (mode / 10000) % 10 == 1 ? 10001 : 1;
  static std::vector<float> p(5 * wwt::kMaxObjects);
  static std::vector<int32_t> idst(wwt::kMaxObjects), ijet(wwt::kMaxObjects);
  int n = 0;
  WWGETT(n, p.data(), idst.data(), ijet.data());
  WWTRKS.I(wwt::kMode) = mode;

  struct Lead {
    double key, w, q;
  };
  std::vector<std::vector<Lead>> lead(size_t(std::max(njet, 0)));
  for (int k = 0; k < n; ++k) {
    const int j = ijet[size_t(k)];
    // Drops tracks without a jet (number 0) and those in jets beyond njet, which have no output
    // slot.
    if (j < 1 || j > njet) continue;
    const float* v = p.data() + 5 * k;
    const double pabs = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    const auto& n_j = axis[size_t(j - 1)];
    const double base = projected ? std::fabs(v[0] * n_j[0] + v[1] * n_j[1] + v[2] * n_j[2]) : pabs;
    double w = std::pow(base, double(kappa));
    if (!std::isfinite(w)) w = 0;  // a negative power of a zero projection
    qg::Blk t;
    // A track whose bank cannot be fetched counts with charge 0 but still adds its weight to the
    // sum.
    const double q = t.fetch(qg::kCTRK, idst[size_t(k)]) ? t.R(QGCRPA.JCQ) : 0.0;
    ++count[size_t(j - 1)];
    if (nlead <= 0) {
      qjet[j - 1] += float(w * q);
      wsum[j - 1] += float(w);
      continue;
    }
    // The leading tracks: a new one goes before the first of smaller key.
    auto& l = lead[size_t(j - 1)];
    // With a power of 0 the weights are all 1 and could not rank the tracks, so the momentum does.
    const double key = kappa == 0 ? pabs : w;
    auto at = std::find_if(l.begin(), l.end(), [&](const Lead& e) { return e.key < key; });
    // A full list takes a new track only if some entry has a smaller key; equal keys keep their
    // order of arrival. With nlead 2 and keys 3, 5, 4 the list goes 3, then 5 3, then 5 4.
    if (at == l.end() && int(l.size()) >= nlead) continue;
    l.insert(at, Lead{key, w, q});
    if (int(l.size()) > nlead) l.pop_back();
  }
  if (nlead > 0)
    for (int j = 0; j < njet; ++j) {
      // The loop above counted all tracks of the jet; the normalisation needs only those that were
      // summed.
      count[size_t(j)] = 0;
      for (const Lead& e : lead[size_t(j)]) {
        qjet[j] += float(e.w * e.q);
        wsum[j] += float(e.w);
        ++count[size_t(j)];
      }
    }

  for (int j = 0; j < njet; ++j) {
    if (WWJTC2.I(4) == 1) {
      if (count[size_t(j)] > 0) wsum[j] /= float(count[size_t(j)]);
      else REPORT("WWJCHG", 2, Severity::warning, "Cannot normalize as no tracks in jet");
    }
    // Saved before the division. Two tracks of weights 10 and 5 with charges +1 and -1 give qsum
    // 5, wsum 15 and qjet 0.333; with word 4 set, wsum is 7.5 and qjet 0.667.
    qsum[j] = qjet[j];
    if (std::fabs(wsum[j]) > 0.0001f) {
      qjet[j] /= wsum[j];
    } else {
      REPORT("WWJCHG", 3, Severity::warning,
             fortran::format("No charged tracks in jet", I(3, j + 1), ". No divide by SUMJET."));
    }
  }
}

// ---------------------------------------------------------------- jet parameters

void WWJEYI(const float* pj, int iopt, float* par, float* v, int& ierr) {
  ierr = 0;
  // The three digits choose the momentum, polar angle and azimuth parameters in turn, so the
  // default 711 means IP 7, IT 1 and IH 1.
  if (iopt == 0) iopt = 711;
  const int ip = iopt / 100, it = (iopt / 10) % 10, iphi = iopt % 10;
  const double px = pj[0], py = pj[1], pz = pj[2], e = pj[3], m = pj[4];
  const double pt2_raw = px * px + py * py;
  // The floors keep the divisions by pt and p below finite for a jet along the beam or at rest; pt
  // is never under 0.001.
  const double pt2 = std::max(pt2_raw, 1e-6), p2 = std::max(pt2 + pz * pz, 1e-6);
  const double pt = std::sqrt(pt2), p = std::sqrt(p2);
  const double s = 1 / std::sqrt(pz * pz / pt2 + 1);
  const double c = std::min(1.0, std::sqrt(std::max(0.0, 1 - s * s)));
  const double g = std::max(1.0, e > 0 ? std::pow(e, 1.3) : 0.0);
  // Counts the diagonal of a 3 by 3 matrix from 1, so V(2) is v[4]. The other six words are left
  // to the caller.
  auto V = [&](int i) -> float& { return v[4 * (i - 1)]; };
  for (int i = 0; i < 3; ++i) par[i] = 0;
  // An unknown digit ends the call with these defaults still in the parameters not yet reached.
  V(1) = V(2) = V(3) = 1;
  // The resolution shape in |cos theta|, constant beyond 0.99.
  auto R = [&](double a, double b, double r0) { return c <= 0.99 ? std::sqrt(a / (1 - c * c) + b) : r0; };
  auto bad = [&](const char* digit, int value, int code) {
    REPORT("WWJEYI", code, Severity::error,
           std::string(" IOPT ==> ") + digit + " = " + std::to_string(value) + " is unknown, please check IOPT!");
    ierr = code;
  };
  // The fraction of 1/p the end caps lose.
  const double a = c < 0.8 ? 0.0
                   : c <= 0.957413 ? 205.95 * std::pow(c - 0.8, 4) + 4.21 * std::pow(c - 0.8, 2)
                                   : 0.2307692;
  if (ip == 1 || ip == 2) {
    const double sigma = R(0.0030799, 0.0074290605, 0.5044054);
    par[0] = float(p);
    V(1) = float(std::pow(sigma * p, 2));
    // The factor is about 1.00 at c = 0.9, where sigma is 0.154, so the value hardly jumps there.
    // The variance uses the unscaled p.
    if (ip == 1 && c >= 0.9) par[0] = float(p * (1.2 * sigma + 0.82));
  } else if (ip == 3 || ip == 4 || ip == 5) {
    double x = (ip == 4 ? 1.0 : 1 - a) / p;
    double sigma = R(0.0049005, 0.008168544, 0.5044054);
    if (ip == 5) {
      // Both branches meet at x = 0.2, where 0.6 * x is 0.12.
      const double b = x < 0.2 ? 0.6 * x : 0.12;
      // R is not used here, so the cap at 0.5 also takes the infinite root when c reaches 1.
      sigma = std::min(0.5, std::sqrt(0.0049005 / (1 - c * c) + 0.008168544) + b);
    }
    par[0] = float(x);
    V(1) = float(std::pow(sigma * x, 2));
  } else if (ip == 7) {
    const double b = c > 0.957413 ? 0.7692308 : 1 - a;
    const double x = b / p;
    const double sigma = c <= 0.99 ? R(0.0049005, 0.008168544, 0.5044054) / 0.11431992 : 4.4122267;
    // This is the log of p/b: for p = 50 and c below 0.8, x is 0.02 and the parameter 3.91.
    par[0] = float(std::log(1 / x));
    V(1) = float(std::pow(0.95 * sigma * (1.5 * x + 0.11431992), 2));
  } else {
    bad("IP", ip, 1);
    return;
  }
  const double d = (m / g) * (m / g);
  const double u = 1.4593 * d + 0.011872, t = R(0.13841, 0.64265877, 2.7564);
  if (it == 1) {
    par[1] = float(std::atan2(pt, pz));
    V(2) = float(std::pow(1.25 * t * u, 2));
  } else if (it == 2) {
    par[1] = float(pz / pt);
    const double s2 = s < 0.01 ? 0.0001 : s * s;
    double v22 = std::pow(t * u / s2, 2);
    const double a2 = std::fabs(par[1]);
    // From |cot theta| of 2 on the variance is held at 0.2 times that value: at 3, a variance of 1
    // becomes 0.6.
    if (a2 >= 2 && v22 / a2 >= 0.2) v22 = 0.2 * a2;
    V(2) = float(v22);
  } else {
    bad("IT", it, 2);
    return;
  }
  if (iphi == 1) {
    // Tests the raw value because the floored pt2 can never fall below 1e-6.
    par[2] = pt2_raw < 1e-6 ? 0.0f : float(std::atan2(py, px));
    V(3) = float(std::pow(1.15 * (1.6209 * d + 0.012196) * R(0.56436, 1.1107051e-08, 5.3254), 2));
  } else {
    bad("IH", iphi, 3);
  }
}

// ---------------------------------------------------------------- jet print

void WWJPRT() {
  fortran::uwrite_line(6, " " + std::string(41, '='));
  print_line(fortran::format(" WWJPRT,  Run:Event ", I(6, CRO.I(cro::kRun)), ":", I(6, 6, CRO.I(cro::kEvent))), 1,
             1);
  print_line(fortran::format(fortran::X(14), "Px        Py        Pz        E         m"));
  auto row = [](const char* label, int idx, const float* q) {
    return fortran::format(label, I(3, idx), F(10, 4, q[0]), F(10, 4, q[1]), F(10, 4, q[2]), F(10, 4, q[3]),
                           F(10, 4, q[4]));
  };
  // Word numbers in WWTRKS for one kind of object: object i has its DST number at dbase + i, its
  // jet number at jbase + i and its five momentum words from pbase + 5 * i.
  struct Kind {
    const char* label;
    int count, pbase, dbase, jbase, max;
  };
  static const Kind kinds[6] = {{" Ctrk", wwt::kNct, wwt::kCtP, wwt::kCtDst, wwt::kCtJet, wwt::kMaxCt},
                                {" Ecal", wwt::kNec, wwt::kEcP, wwt::kEcDst, wwt::kEcJet, wwt::kMaxEc},
                                {" Hcal", wwt::kNhc, wwt::kHcP, wwt::kHcDst, wwt::kHcJet, wwt::kMaxHc},
                                {" GamC", wwt::kNgc, wwt::kGcP, wwt::kGcDst, wwt::kGcJet, wwt::kMaxFwd},
                                {" Fdet", wwt::kNfd, wwt::kFdP, wwt::kFdDst, wwt::kFdJet, wwt::kMaxFwd},
                                {" SiW ", wwt::kNsw, wwt::kSwP, wwt::kSwDst, wwt::kSwJet, wwt::kMaxFwd}};
  const int njet = std::clamp(WWJETZ.I(4), 0, kMaxJets);
  // The lists are scanned again for each jet, so objects are printed under their jet and those
  // with jet number 0 do not appear.
  for (int j = 1; j <= njet; ++j) {
    const float* q = WWJETZ.rat(5 * j);
    print_line(fortran::format(" Jet", fortran::X(2), I(2, j), F(10, 4, q[0]), F(10, 4, q[1]), F(10, 4, q[2]),
                               F(10, 4, q[3]), F(10, 4, q[4])),
               1, 0);
    for (const Kind& k : kinds) {
      const int n = std::clamp(WWTRKS.I(k.count), 0, k.max);
      for (int i = 1; i <= n; ++i)
        if (WWTRKS.I(k.jbase + i) == j)
          fortran::uwrite_line(6, row(k.label, WWTRKS.I(k.dbase + i), WWTRKS.rat(k.pbase + 5 * i)));
    }
  }
}
