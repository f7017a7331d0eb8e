// ME segment line fit: u = m z + c through the points of each 2-d segment,
// with the errors of the line at the reference plane, at z = +-200 cm and
// of its crossings with u = +-187 cm, and the mask of the layers it uses.
#include <algorithm>
#include <cmath>

#include "muon/me/detail/meutil.hpp"

using namespace me::detail;

namespace {

// Stack position by quadrant identifier, in groups of six.
constexpr int kStack[48] = {6, 6, 8, 8, 6, 8, 5, 5, 7, 7, 5, 7, 2, 2, 4, 4, 2, 4, 1, 1, 3, 3, 1, 3,
                            1, 1, 3, 3, 1, 3, 2, 2, 4, 4, 2, 4, 5, 5, 7, 7, 5, 7, 6, 6, 8, 8, 6, 8};

constexpr float kMinSlope = 0.0001f;
constexpr float kCrossU[2] = {187.0f, -187.0f};

// Keeps the sign and replaces the size: -0.00002 becomes -0.0001 and 0 becomes 0.0001, so later
// divisions by the slope stay finite.
float min_slope(float m) { return std::copysign(kMinSlope, m); }

}  // namespace

// Identifiers outside 1-48 give 0, which MELSF takes as no position. Identifier 7 gives 5.
int me::stack_position(int q) { return q >= 1 && q <= 48 ? kStack[q - 1] : 0; }

// Sets one bit per point from the identifiers that MELSF has just left in MEQUAD. Projections
// above 2 are first shifted down by 24 and give a negated mask: identifier 30 in projection 3 sets
// bit 6, so alone it yields -64.
void MEBITS(int& mask, int iproj, int np) {
  mask = 0;
  for (int k = 1; k <= std::clamp(np, 0, 8); ++k) {
    const int q = MEQUAD.I(k) - 24 * (iproj / 3);
    if (q >= 0 && q <= 25)
      mask |= 1 << q;
    else
      REPORT("MEBITS", 1, Severity::warning, fortran::format("Problem setting mask bit ", fortran::I(3, q)));
  }
  if (iproj > 2) mask = -mask;
}

void MELSF(int iproj) {
  const int lsh = MELINK.I(mel::kMESH), lmc = MELINK.I(mel::kMEMC);
  if (!live(lsh) || !live(lmc)) return;
  const int nseg = std::min(iw(lsh, 1), nl(lsh) - 1);
  const float z0 = iproj <= 2 ? -me::kRefZ : me::kRefZ;
  const double e = MEDICX.I(mec::kZsig) * 0.01;
  // Variance of the difference of two z values with error e each. The default ZSIG of 20 gives e =
  // 0.2 and w2 = 0.08.
  const double w2 = 2 * e * e;
  if (MEFORM.I(3) == 0) MZFORM("MESG", "3I-F", MEFORM.I(3));
  int w = 2;
  for (int i = 1; i <= nseg; ++i) {
    const int np = std::clamp(iw(MELINK.I(mel::kMESH), w), 0, 8);
    std::vector<double> u(np), s(np), z(np);
    float ph[8] = {};
    for (int k = 0; k < np; ++k) {
      const int p = iw(MELINK.I(mel::kMESH), w + 1 + k);
      u[k] = rw(lmc, p), s[k] = rw(lmc, p + 1), z[k] = rw(lmc, p + 2);
      // A missing error would make the weight 1/s² infinite, so 0.4 stands in for it.
      if (std::fabs(s[k]) < 1e-9) s[k] = 0.4;
      const int q = std::abs(fortran::nint(rw(lmc, p + 4)));
      MEQUAD.I(k + 1) = q;
      const int pos = me::stack_position(q);
      // Two points at the same stack position do not add up; the later pulse height replaces the
      // earlier.
      if (pos > 0) ph[pos - 1] = rw(lmc, p + 3);
    }
    // Steps over the count and its np pointers before the short segments are skipped, so the next
    // segment is read from its own count: w = 2 with 3 points leads to 6.
    w += 1 + np;
    if (np < 2) continue;
    // The chi-square of 999 remains for two-point lines, which have no degree of freedom left;
    // their residuals remain 0.
    double m = 0, c = 0, em = 0, ec = 0, chi2 = 999.0;
    double eu[3] = {}, ez[2] = {};
    std::vector<double> res(np, 0.0);
    const double zs[3] = {z0, 200.0, -200.0};
    // Two points fix the line exactly. With u = 10, 20 at z = -10, 10 the slope is 0.5 and c is
    // 15; the errors come from propagating s and the z error.
    if (np == 2) {
      const double du = u[0] - u[1], dz = z[0] - z[1], s2 = s[0] * s[0] + s[1] * s[1];
      m = du / dz;
      if (!(std::fabs(m) > kMinSlope)) m = min_slope(static_cast<float>(m));
      c = ((u[0] + u[1]) - m * (z[0] + z[1])) / 2;
      em = std::sqrt(dz * dz * s2 + du * du * w2) / (dz * dz);
      const double zsum = z[0] + z[1];
      ec = std::sqrt(0.25 * m * m * zsum * zsum * (em * em / (m * m) + 4 * w2 / (dz * dz)) + s2);
      for (int k = 0; k < 3; ++k) eu[k] = std::sqrt(zs[k] * zs[k] * em * em + ec * ec);
      for (int k = 0; k < 2; ++k) {
        const double d = kCrossU[k] - c;
        // A slope that was raised to the minimum fails this strict test, so the crossing error is
        // marked -1.
        ez[k] = std::fabs(m) > kMinSlope ? std::sqrt((d * d * em * em + m * m * ec * ec) / (m * m * m * m)) : -1.0;
      }
    } else {
      // Weighted least squares with weight 1/s². D vanishes when all points share one z, so the
      // fit needs a spread in z.
      double S = 0, Sz = 0, Szz = 0, Su = 0, Szu = 0;
      for (int k = 0; k < np; ++k) {
        const double wt = 1 / (s[k] * s[k]);
        S += wt, Sz += wt * z[k], Szz += wt * z[k] * z[k], Su += wt * u[k], Szu += wt * z[k] * u[k];
      }
      const double D = S * Szz - Sz * Sz;
      c = (Szz * Su - Sz * Szu) / D;
      m = (S * Szu - Su * Sz) / D;
      em = std::sqrt(S / D);
      ec = std::sqrt(Szz / D);
      const double zbar = Sz / S;
      for (int k = 0; k < 3; ++k) eu[k] = std::sqrt(1 / S + (zs[k] - zbar) * (zs[k] - zbar) * S / D);
      for (int k = 0; k < 2; ++k) {
        if (std::fabs(m) > kMinSlope) {
          // With zc the z of the crossing, b equals (zbar - zc) / m, so ez is the error of u at
          // the crossing divided by the slope's size.
          const double b = (c - kCrossU[k]) / (m * m) + Sz / (m * S);
          ez[k] = std::sqrt(1 / (S * m * m) + b * b * S / D);
        } else {
          ez[k] = -1.0;
          m = min_slope(static_cast<float>(m));
        }
      }
      chi2 = 0;
      for (int k = 0; k < np; ++k) {
        res[k] = u[k] - m * z[k] - c;
        chi2 += (res[k] / s[k]) * (res[k] / s[k]);
      }
    }
    int mask = 0;
    MEBITS(mask, iproj, np);
    int32_t lsg = 0;
    int32_t sup = MELINK.I(mel::kMESH);
    // Segment i always goes to structural link i, so a skipped segment leaves its link empty. The
    // length covers 21 fixed words and a (u, z, residual) triple per point: 3 points take 30
    // words.
    MZBOOK(ixevent(), lsg, sup, -i, "MESG", 1, 0, 21 + 3 * np, MEFORM.I(3), 0);
    MELINK.I(mel::kMESG) = lsg;
    IQ(lsg + 1) = 0;
    IQ(lsg + 2) = np;
    IQ(lsg + 3) = mask;
    Q(lsg + 4) = static_cast<float>(m), Q(lsg + 5) = static_cast<float>(em);
    Q(lsg + 6) = static_cast<float>(c), Q(lsg + 7) = static_cast<float>(ec);
    Q(lsg + 8) = static_cast<float>(chi2);
    for (int k = 0; k < 3; ++k) Q(lsg + 9 + k) = static_cast<float>(eu[k]);
    for (int k = 0; k < 2; ++k) Q(lsg + 12 + k) = static_cast<float>(ez[k]);
    for (int k = 0; k < 8; ++k) Q(lsg + 14 + k) = ph[k];
    for (int k = 0; k < np; ++k) {
      Q(lsg + 22 + 3 * k) = static_cast<float>(u[k]);
      Q(lsg + 23 + 3 * k) = static_cast<float>(z[k]);
      Q(lsg + 24 + 3 * k) = static_cast<float>(res[k]);
    }
  }
}
