// The z fit of one MB segment: a straight line z(s) through the chosen z of
// its hits, with dropping of bad hits, the search over the fine-z periods
// of three hits and the recovery of further hits.
#include <algorithm>
#include <cmath>

#include "hbook/hbook.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mb/detail/mbwork.hpp"

using namespace mb::detail;

namespace {

constexpr double kPi = fortran::pi<double>;
// Entry 15 bounds the residual of a recovered hit, 17 is the probability a chi-squared must
// exceed, 19 the largest distance D allowed (no cut if zero or negative) and 20 the variance of
// one z.
double w(int k) { return MBRCFF.R(k); }

// Fills in the directory kProcDir and makes //PAWC current again before returning.
void hist(int id, double x) {
  if (!proc_hists()) return;
  HCDIR(kProcDir, " ");
  HF1(id, static_cast<float>(x), 1);
  HCDIR("//PAWC", " ");
}

// A straight line w = <w> + t (s - <s>) over the points with use[k] set.
struct Line {
  int n = 0;
  // rss is an unweighted sum of squared residuals, to be divided by the variance of one z for a
  // chi-squared. sss is a sum inside fit_line but a mean square when it returns.
  double ms = 0, mw = 0, sss = 0, t = 0, rss = 0;
};
// The three vectors run in parallel. For s = -1, 0, 1 and w = 1, 2, 6 the means are 0 and 3, the
// slope is 5/2 and the residuals are 0.5, -1, 0.5, so rss = 1.5. With no point in use a Line of
// zeros comes back.
Line fit_line(const std::vector<double>& s, const std::vector<double>& wv, const std::vector<char>& use) {
  Line l;
  for (size_t k = 0; k < s.size(); ++k)
    if (use[k]) ++l.n, l.ms += s[k], l.mw += wv[k];
  if (l.n == 0) return l;
  l.ms /= l.n, l.mw /= l.n;
  double ssw = 0;
  for (size_t k = 0; k < s.size(); ++k)
    if (use[k]) l.sss += (s[k] - l.ms) * (s[k] - l.ms), ssw += (s[k] - l.ms) * (wv[k] - l.mw);
  // Points that share one s fix no slope; zero is taken, and rss becomes the scatter about the
  // mean.
  l.t = l.sss > 0 ? ssw / l.sss : 0.0;
  for (size_t k = 0; k < s.size(); ++k)
    if (use[k]) {
      const double r = wv[k] - l.mw - l.t * (s[k] - l.ms);
      l.rss += r * r;
    }
  l.sss /= l.n;
  return l;
}

}  // namespace

// Tries a fit to the hits with positive entries, then drops hits one by one down to three, then
// searches the fine-z periods of those three. A success at any stage goes on to recovery and the
// final pointing cut. The result goes back through the segment: zvar, mean[2], dir, chi2z, s2z and
// the signs of the entries, which MBTR05 reads afterwards.
void MBTR03(int iseg) {
  using fortran::F;
  using fortran::I;
  Work& wk = work();
  Segment& g = wk.seg[static_cast<size_t>(iseg)];
  if (debug()) out(fortran::format(" MBTR03 CALLED FOR TRACK ", I(3, iseg)));
  const int n = g.n;
  const double x0 = g.mean[0], y0 = g.mean[1], z0 = g.mean[2];
  const double ct = std::cos(g.theta), st = std::sin(g.theta);
  const double sz2 = w(20);
  std::vector<double> s(static_cast<size_t>(n)), wv(s);
  std::vector<char> use(static_cast<size_t>(n));
  int nz = 0;
  double s2z = 0, s2all = 0;
  for (int j = 1; j <= n; ++j) {
    const int e = wk.entry(iseg, j), c = std::abs(e);
    const size_t k = static_cast<size_t>(j - 1);
    // The signed distance of the hit from (x0, y0) along the xy direction theta, so s = 0 at that
    // point.
    s[k] = (coord_x(c) - x0) * ct + (coord_y(c) - y0) * st;
    wv[k] = coord_z(c) - z0;
    // The sign of an entry tells whether the hit takes part in the z fit; its absolute value is
    // the coordinate number.
    use[k] = e > 0;
    s2all += s[k] * s[k];
    if (e > 0) ++nz, s2z += s[k] * s[k];
  }
  g.s2z = nz > 0 ? s2z / nz : 0.0;
  g.s2all = s2all / n;
  // A positive zvar also tells MBTR05 that the z fit holds; a failure overwrites it at the end.
  g.zvar = nz > 0 ? sz2 / nz : 0.0;
  const double minp = w(17), point = w(19);

  Line line;
  double tp = kPi / 2, Z = 0, D = 0;
  // Sets tp, Z and D together from a line. The slope is the cotangent of the polar angle: t = 0
  // gives tp = pi/2, t = 1 gives pi/4. Z is the height at s = 0, in absolute z because z0 is added
  // back.
  auto geometry = [&](const Line& l) {
    tp = kPi / 2 - std::atan(l.t);
    Z = z0 + l.mw - l.ms * l.t;
    const double dir[3] = {ct * std::sin(tp), st * std::sin(tp), std::cos(tp)};
    const double P[3] = {x0, y0, Z};
    const double pd = P[0] * dir[0] + P[1] * dir[1] + P[2] * dir[2];
    // The distance of the line from the origin by Pythagoras: the squared length of P less its
    // squared projection on the unit vector dir. The max stops rounding from giving the root of a
    // negative number.
    D = std::sqrt(std::max(0.0, P[0] * P[0] + P[1] * P[1] + P[2] * P[2] - pd * pd));
  };
  // D is taken from the last call of geometry, so that call must come first for the line under
  // test.
  auto passes = [&](double prob) { return prob > minp && (point <= 0 || D < point); };
  // Writes use back as signs only. The z values chosen in wv are not stored; MBTR05 works them out
  // again from the fitted line.
  auto sync_entries = [&] {
    for (int j = 1; j <= n; ++j) {
      int& e = wk.entry_ref(iseg, j);
      e = use[static_cast<size_t>(j - 1)] ? std::abs(e) : -std::abs(e);
    }
  };

  bool zfit = false;
  double chi2z = 0;
  if (MBRCFF.I(mbr::kNoZFit) == 0 && nz >= 2) {
    line = fit_line(s, wv, use);
    geometry(line);
    // Two points lie exactly on their line, so the probability stays 1 and chi2z 0, and the
    // pointing cut decides.
    double prob = 1;
    if (nz >= 3) {
      chi2z = line.rss / sz2;
      if (chi2z < 0) REPORT("MBTR03", 1, Severity::warning, "Negative Chi**2 - 1"), chi2z = 0;
      prob = PROB(static_cast<float>(chi2z), nz - 2);
    }
    // Filled before the pointing cut, so the histogram also holds the D of lines which that cut
    // turns down.
    if (prob > minp) hist(165, D);
    if (passes(prob)) {
      if (nz >= 3) hist(170, prob);
      ++CMBSTA.I(12);
      zfit = true;
      if (debug())
        out(fortran::format(" Z FIT WORKED FIRST TIME: ", I(3, nz), " HITS  CHI2Z=", F(8, 3, chi2z), "  DIST=",
                            F(8, 1, D)));
    } else if (nz == 2) {
      // With two hits none can be dropped, so the segment keeps its xy fit only.
      ++CMBSTA.I(6);
      if (debug())
        out(fortran::format(" MBTR03 TRACK:", I(3, iseg), " Z HITS:", I(3, nz), " FIT IN XY ONLY - PHI=",
                            F(7, 3, g.theta), "  DIST=", F(8, 1, D)));
    } else {
      if (debug())
        out(fortran::format(" INITIAL Z FIT FAILED:      ", I(3, nz), " HITS  CHI2Z=", fortran::E(10, 4, chi2z),
                            "  DIST=", F(8, 1, D)));
      // Dropping rounds down to three points.
      std::vector<double> resid(static_cast<size_t>(n), 1e30);
      // The hit taken out last, or -1 if none was. The reclaim step further down needs it together
      // with resid, which holds for each hit the rss of the line without it.
      int last_dropped = -1;
      int nnow = nz;
      while (!zfit && nnow > 3) {
        // The start value is twice the present sum of squares. Leaving out a point does not raise
        // the sum of a least-squares line, so the bound normally lets each trial in. With <=
        // below, a later hit wins a tie.
        double best = 2 * chi2z * sz2;
        int drop = -1;
        for (int k = 0; k < n; ++k) {
          if (!use[static_cast<size_t>(k)]) continue;
          // The hit is taken out for this trial only and put back before the next one.
          use[static_cast<size_t>(k)] = 0;
          const Line l = fit_line(s, wv, use);
          use[static_cast<size_t>(k)] = 1;
          resid[static_cast<size_t>(k)] = l.rss;
          if (l.rss <= best) best = l.rss, drop = k;
        }
        if (drop < 0) break;
        use[static_cast<size_t>(drop)] = 0;
        last_dropped = drop;
        --nnow;
        line = fit_line(s, wv, use);
        geometry(line);
        chi2z = line.rss / sz2;
        if (chi2z < 0) REPORT("MBTR03", 1, Severity::warning, "Negative Chi**2 - 2"), chi2z = 0;
        const double prob = PROB(static_cast<float>(chi2z), nnow - 2);
        if (debug())
          out(fortran::format(" AFTER DROPPING HIT ", I(3, drop + 1), "  CHI2Z=", fortran::E(10, 4, chi2z),
                              "  DIST=", F(8, 1, D)));
        if (prob > minp) hist(166, D);
        if (passes(prob)) {
          hist(171, prob);
          ++CMBSTA.I(13);
          zfit = true;
        }
      }
      // The search over the periods of the three points left.
      std::vector<char> tried(static_cast<size_t>(n), 0);
      // Pass 1 also asks that the line extrapolate close to z = 0 near the z axis; pass 2 repeats
      // the search without that.
      for (int pass = 1; pass <= 2 && !zfit; ++pass) {
        int retries = 0;
        if (pass == 2) {
          std::fill(tried.begin(), tried.end(), 0);
          if (debug()) out("RETRY WITHOUT Z EXTRAPOLATION CONSTRAINT");
        }
        for (;;) {
          int idx[3], m = 0;
          for (int k = 0; k < n; ++k)
            if (use[static_cast<size_t>(k)]) {
              if (m < 3) idx[m] = k;
              ++m;
            }
          if (m != 3) {
            REPORT("MBTR03", 4, Severity::error, fortran::format("Internal logic error - IMAT=", I(3, m)));
            // Ends the outer loop as well, since the break leaves only the inner one.
            pass = 3;
            break;
          }
          double coarse[3], med[3], fine[3], ec[3], em[3], cz[3], off[3], sign[3], half[3];
          int nper[3];
          for (int i = 0; i < 3; ++i) {
            const int c = std::abs(wk.entry(iseg, idx[i] + 1));
            const int wi = std::clamp(coord_wire(c), 1, kMbWires);
            // The bank words hold lengths in units of 1e-4, so 330000 means 33.
            coarse[i] = coord_word(c, 6) * 1e-4, med[i] = coord_word(c, 7) * 1e-4, fine[i] = coord_word(c, 8) * 1e-4;
            ec[i] = coord_word(c, 9) * 1e-4, em[i] = coord_word(c, 10) * 1e-4;
            // A tiny error would blow up the squared ratios in part and shut out good candidates,
            // so a default replaces it.
            if (ec[i] < 10) {
              REPORT("MBTR03", 2, Severity::warning, fortran::format("Silly ZC error: ", F(8, 2, ec[i])));
              ec[i] = 20;
            }
            if (em[i] < 1) {
              REPORT("MBTR03", 3, Severity::warning, fortran::format("Silly ZM error: ", F(8, 2, em[i])));
              em[i] = 2;
            }
            cz[i] = mbc::centre(wi, 3), off[i] = mbc::calf(wi, 5);
            sign[i] = mbc::orient(wi) < 0 ? -1.0 : 1.0;
            half[i] = mbc::length(wi) / 2;
            // Number of fine periods tried on each side of zero, enlarged by the shifts between
            // local and global z. With centre and offset zero it is 35, which spans 35 * 17.1 =
            // 598.5 either way; a centre of 171 makes it 45.
            nper[i] = fortran::nint((std::abs(cz[i]) + std::abs(off[i])) / 17.1 + 35);
          }
          if (debug())
            out(fortran::format(" MULTIWAY SCAVENGE INVOKED   HITS:", I(3, idx[0] + 1), I(3, idx[1] + 1),
                                I(3, idx[2] + 1), "  Z VALUES:", F(7, 1, wv[idx[0]]), F(7, 1, wv[idx[1]]),
                                F(7, 1, wv[idx[2]])));
          // The ceiling on the total chi-squared, that is three hit terms plus the line term. It
          // falls with each better combination found.
          double best = 50, bestfit = 0, bestzg[3] = {};
          bool found = false;
          // Chi-squared of a candidate local z against the coarse and medium readings, the medium
          // one known only up to multiples of 171. With ec = 33 and em = 2.2, a candidate 33 from
          // the coarse and 2.2 from the medium value gives 1 + 1 = 2.
          auto part = [&](int i, double zc) {
            const double r = fold(med[i] - zc, 171.0);
            return ((zc - coarse[i]) / ec[i]) * ((zc - coarse[i]) / ec[i]) + (r / em[i]) * (r / em[i]);
          };
          const double s1 = s[idx[0]], s2 = s[idx[1]], s3 = s[idx[2]];
          const double msv = (s1 + s2 + s3) / 3;
          const double ds[3] = {s1 - msv, s2 - msv, s3 - msv};
          const double sds2 = ds[0] * ds[0] + ds[1] * ds[1] + ds[2] * ds[2];
          for (int m1 = -nper[0]; m1 <= nper[0]; ++m1) {
            const double zc1 = fine[0] + 17.1 * m1;
            const double p1 = part(0, zc1);
            // The terms are never negative, so a partial sum above best cannot recover and the
            // inner loops are skipped. Without this, 71 periods a hit would mean 357911
            // combinations.
            if (p1 > best) continue;
            const double zg1 = (zc1 + off[0]) * sign[0] + cz[0];
            // The candidate, now in global z, must lie within the length of its wire.
            if (std::abs(zg1 - cz[0]) > half[0]) continue;
            for (int m2 = -nper[1]; m2 <= nper[1]; ++m2) {
              const double zc2 = fine[1] + 17.1 * m2;
              const double p2 = p1 + part(1, zc2);
              if (p2 > best) continue;
              const double zg2 = (zc2 + off[1]) * sign[1] + cz[1];
              if (std::abs(zg2 - cz[1]) > half[1]) continue;
              for (int m3 = -nper[2]; m3 <= nper[2]; ++m3) {
                const double zc3 = fine[2] + 17.1 * m3;
                const double p3 = p2 + part(2, zc3);
                if (p3 > best) continue;
                const double zg3 = (zc3 + off[2]) * sign[2] + cz[2];
                if (std::abs(zg3 - cz[2]) > half[2]) continue;
                const double mz = (zg1 + zg2 + zg3) / 3;
                const double dz[3] = {zg1 - mz, zg2 - mz, zg3 - mz};
                if (sds2 <= 0) continue;
                // The squared 2x2 determinants over sds2 equal the rss of the straight line,
                // without fitting it. For ds = -1, 0, 1 and dz = -2, -1, 3 they are 1 each, and
                // 3/2 = 1.5.
                const double a = ds[1] * dz[0] - ds[0] * dz[1], b = ds[2] * dz[0] - ds[0] * dz[2],
                             c = ds[2] * dz[1] - ds[1] * dz[2];
                const double fit = (a * a + b * b + c * c) / (sds2 * sz2);
                if (p3 + fit > best) continue;
                if (PROB(static_cast<float>(fit), 1) < minp) continue;
                if (pass == 1) {
                  // The ds sum to zero, so zg can be used without taking off its mean.
                  const double t = (ds[0] * zg1 + ds[1] * zg2 + ds[2] * zg3) / sds2;
                  // The height of the line where it comes nearest the z axis in xy must be within
                  // half of 171. For a point 550 out along the track with mz = 110, a slope of 0.2
                  // gives 0 and passes; a slope of 0 gives 110 and fails.
                  if (std::abs(mz - t * (msv + x0 * ct + y0 * st)) > 85.5) continue;
                }
                best = p3 + fit, bestfit = fit, found = true;
                bestzg[0] = zg1, bestzg[1] = zg2, bestzg[2] = zg3;
              }
            }
          }
          if (found) {
            // The chosen periods replace the measured z in wv, so the refit and the recovery start
            // from them. D is not tested here but after the recovery.
            for (int i = 0; i < 3; ++i) wv[static_cast<size_t>(idx[i])] = bestzg[i] - z0;
            line = fit_line(s, wv, use);
            geometry(line);
            chi2z = bestfit;
            ++CMBSTA.I(14);
            hist(172, PROB(static_cast<float>(chi2z), 1));
            hist(167, D);
            zfit = true;
            if (debug())
              out(fortran::format(" MULTIWAY SCAVENGE WORKED    CHI2=", F(8, 2, chi2z), "   Z VALUES:",
                                  F(7, 1, bestzg[0] - z0), F(7, 1, bestzg[1] - z0), F(7, 1, bestzg[2] - z0),
                                  "  DIST=", F(8, 1, D)));
            break;
          }
          // Three retries, with the first try, cover the four ways of choosing three hits out of
          // the last four.
          if (nz <= 3 || retries >= 3 || last_dropped < 0) break;
          // Reclaim: the hit dropped last comes back, another is dropped.
          use[static_cast<size_t>(last_dropped)] = 1;
          tried[static_cast<size_t>(last_dropped)] = 1;
          int drop = -1;
          // resid still dates from the round with these four hits, so the smallest value marks the
          // next best hit to leave out.
          for (int k = 0; k < n; ++k)
            if (use[static_cast<size_t>(k)] && !tried[static_cast<size_t>(k)] &&
                (drop < 0 || resid[static_cast<size_t>(k)] < resid[static_cast<size_t>(drop)]))
              drop = k;
          if (drop < 0) {
            REPORT("MBTR03", 5, Severity::warning, "Multway reclaim hit finding failure");
            // Takes the reclaimed hit out again, so that three hits remain in use for the next
            // pass.
            use[static_cast<size_t>(last_dropped)] = 0;
            break;
          }
          use[static_cast<size_t>(drop)] = 0;
          last_dropped = drop;
          ++retries;
          if (debug()) out("RETRY WITH HIT RECLAIM PASS" + fortran::format(I(3, retries)));
        }
      }
      if (!zfit) ++CMBSTA.I(1);
    }
  }

  if (zfit) {
    // Recovery of the hits not in the fit.
    int nrec = 0;
    int nuse = static_cast<int>(std::count(use.begin(), use.end(), 1));
    if (nuse < n) {
      for (int j = 1; j <= n; ++j) {
        const size_t k = static_cast<size_t>(j - 1);
        if (use[k]) continue;
        const int c = std::abs(wk.entry(iseg, j));
        const int wi = coord_wire(c);
        // The line is not refitted inside this loop, so the outcome does not depend on the order
        // of the hits.
        const double lv = line.mw + (s[k] - line.ms) * line.t;
        double r = wv[k] - lv;
        // The fine period is used if the wire and the error word allow it, else the medium one; a
        // hit with neither is left out. For a line at 100 and a hit at 135, r = 35 - 2 * 17.1 =
        // 0.8 and the hit moves to 100.8.
        if (!wire_ok(wi, mbc::kFineBad) && coord_word(c, 11) < 9000000) r = fold(r, 17.1);
        else if (!wire_ok(wi, mbc::kMedBad) && coord_word(c, 10) < 9000000) r = fold(r, 171.0);
        else continue;
        if (std::abs(r) > w(15)) continue;
        use[k] = 1;
        wv[k] = lv + r;
        ++nrec, ++nuse;
        ++CMBSTA.I(15);
        if (debug()) out("Z HIT SAVED! " + fortran::format(I(4, c), F(10, 3, r)));
      }
      if (nrec > 0) {
        line = fit_line(s, wv, use);
        geometry(line);
        chi2z = line.rss / sz2;
        if (chi2z < 0 && nuse > 2) REPORT("MBTR03", 1, Severity::warning, "Negative Chi**2 - 5"), chi2z = 0;
        hist(168, D);
        if (nuse >= 3) hist(173, PROB(static_cast<float>(chi2z), nuse - 2));
        if (debug())
          out(fortran::format(" AFTER HIT RECOVERY HAVE ", I(3, nuse), " Z HITS   CHI2Z=", F(8, 3, chi2z), "  DIST=",
                              F(8, 1, D)));
      }
    }
    // Must follow the recovery, which changes D, and is the first pointing test for a line from
    // the period search.
    if (point > 0 && D > point) {
      if (debug()) out("Z FIT KILLED BY POINTING CUT");
      ++CMBSTA.I(6);
      zfit = false;
    }
    if (zfit) {
      g.chi2 = g.chi2xy + chi2z;
      g.chi2z = chi2z;
      g.notz = n - nuse;
      // Not the mean z of the hits but the height of the line at (x0, y0), as MBTR05 expects.
      g.mean[2] = Z;
      // Taken afresh about the mean s of the hits now in use; MBTR05 derives the slope error from
      // it.
      g.s2z = 0;
      for (size_t k = 0; k < s.size(); ++k)
        if (use[k]) g.s2z += (s[k] - line.ms) * (s[k] - line.ms);
      g.s2z = nuse > 0 ? g.s2z / nuse : 0.0;
      // The chosen z of each hit in the fit, kept for the track bank.
      sync_entries();
    }
  }
  if (!zfit) {
    // The negative zvar marks the failure. With tp = pi/2 the direction set below lies in the xy
    // plane, and the signs of the entries stay as they were.
    g.zvar = -100, Z = 0, tp = kPi / 2;
    g.chi2z = 0;
    g.notz = n;
    g.mean[2] = 0;
    g.chi2 = g.chi2xy;
  }
  g.dir[0] = ct * std::sin(tp), g.dir[1] = st * std::sin(tp), g.dir[2] = std::cos(tp);
  if (debug()) {
    if (!zfit)
      out(fortran::format(" MBTR03 TRACK", I(3, iseg), " Z FIT FAILED   - PHI = ", F(7, 3, std::atan2(st, ct))));
    else
      out(fortran::format(" MBTR03 TRACK", I(3, iseg), " PHI = ", F(7, 3, std::atan2(st, ct)), " COS THETA",
                          F(7, 3, g.dir[2]), " Z", F(7, 1, Z)));
  }
}
