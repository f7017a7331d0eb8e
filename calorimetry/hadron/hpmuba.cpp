// Pole-tip muon candidates: every muon-classified final strip cluster
// becomes an HPMU bank with its strips' azimuth and z, a straight line of
// phi against z and theta from the towers combined with it; and the find
// routines through which other packages read candidates and strip clusters.
#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using hp::cluster;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

constexpr float kPi = 3.14159265f;
// These limits size the work arrays of HPMUBA; other callers of the find routines need arrays at
// least as large.
constexpr int kMaxCandidates = 10, kMaxStrips = 500;
// Default polar angles of the two endcaps, mirror images since 3.1416 - 0.3284 = 2.8132, with a
// wide error. They stand until a tower cluster supplies a measured theta.
constexpr float kThetaRight = 0.3284f, kThetaLeft = 2.8132f, kSigmaTheta = 0.158f;

}  // namespace

// Unpacks a strip address and turns it into the azimuth of the strip centre, a fixed azimuth error
// and a signed z.
void HPFSLO(int addr, float& phi, float& sphi, float& z, int& endcap, int& sector, int& layer, int& strip) {
  HPUNPS(addr, endcap, sector, layer, strip);
  // HPMEAS word 3 is the strip pitch in degrees and word 2 half a sector. Sector 1 is centred on
  // zero, so its first strips come out negative and are moved up by a full turn.
  float deg = (static_cast<float>(strip) - 0.5f) * HPMEAS.R(3) - HPMEAS.R(2) +
              2.0f * static_cast<float>(sector - 1) * HPMEAS.R(2);
  if (deg < 0) deg += 360.0f;
  phi = deg * kPi / 180.0f;
  sphi = 0.614f * kPi / 180.0f;
  // Layer 5 is the reference plane at word 5, the others lie at steps of word 6 from it; endcap 1
  // is on the negative side.
  z = static_cast<float>(layer - 5) * HPMEAS.R(6) + HPMEAS.R(5);
  if (endcap == 1) z = -z;
}

// Weighted least-squares line y = a + b * x. The points (0, 1) and (1, 3) with unit errors give d
// = 1, a = 1, b = 2 and chi2 = 0.
void HPMUFT(const float* x, const float* y, const float* sig, int n, float& a, float& b, float& sa, float& sb,
            float& chi2) {
  // This and the later early returns leave all outputs untouched, so the caller must preset them.
  // One point, a zero error or a zero determinant gives no line.
  if (n <= 1) return;
  double s = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    if (!(sig[i] != 0)) return;
    const double w = 1.0 / (static_cast<double>(sig[i]) * sig[i]);
    s += w, sx += w * x[i], sy += w * y[i], sxx += w * x[i] * x[i], sxy += w * x[i] * y[i];
  }
  const double d = s * sxx - sx * sx;
  if (!(std::fabs(d) > 0)) return;
  const double aa = (sy * sxx - sxy * sx) / d, bb = (s * sxy - sx * sy) / d;
  double c = 0;
  for (int i = 0; i < n; ++i) {
    const double r = y[i] - aa - bb * x[i];
    c += r * r / (static_cast<double>(sig[i]) * sig[i]);
  }
  a = static_cast<float>(aa), b = static_cast<float>(bb);
  sa = static_cast<float>(std::sqrt(sxx / d)), sb = static_cast<float>(std::sqrt(s / d));
  chi2 = static_cast<float>(c);
}

// Lists the final strip clusters with a class above 0. On return n is the number actually found,
// at most ten.
void HPFMUK(int& n, int* icl, int* iclass, float* phi, float* dphi, float* z) {
  HPFNMU(n);
  if (n > kMaxCandidates) {
    fortran::uwrite_line(CRO.I(cro::kPrintUnit),
                         fortran::format(" HAVE FOUND ", fortran::I(3, n), " MUON CANDIDATES; TAKE FIRST 10."));
    n = kMaxCandidates;
  }
  int nf = 0;
  HPFNFS(nf);
  int c = 0;
  for (int i = 1; i <= nf && c < n; ++i) {
    // Clusters of chain 4 are addressed from 4 upwards, hence i + 3; the other chains are shifted
    // in the same way.
    const int sm = cluster(4, i + 3);
    const int k = zebra::bank::int_part(zebra::bank::rword(sm, 12));
    if (k <= 0) continue;
    int e = 0, s, l, st;
    // The first strip decides the endcap, and thereby the sign of the reference z given to the
    // whole cluster.
    HPUNPS(zebra::bank::int_part(zebra::bank::rword(link(sm, 1), 1)), e, s, l, st);
    icl[c] = i, iclass[c] = k, phi[c] = Q(sm + 4), dphi[c] = Q(sm + 5);
    z[c] = e == 1 ? -HPMEAS.R(5) : HPMEAS.R(5);
    ++c;
  }
  n = c;
}

// The strips of the final strip clusters of class `want` (any class above 0
// for 3), at most ten clusters and 500 strips each.
void HPFMUS(int want, int& n, int* icl, int* nstrips, float* phi, float* sphi, float* z) {
  n = 0;
  int nf = 0;
  HPFNFS(nf);
  for (int i = 1; i <= nf && n < kMaxCandidates; ++i) {
    const int sm = cluster(4, i + 3);
    const int k = zebra::bank::int_part(zebra::bank::rword(sm, 12));
    if (want == 3 ? k <= 0 : k != want) continue;
    const int ms = link(sm, 1);
    const int ns = std::min(nd(ms), kMaxStrips);
    icl[n] = i, nstrips[n] = ns;
    for (int q = 0; q < ns; ++q) {
      int e, s, l, st;
      // Each cluster has a fixed block of 500 places, so the third one starts at 1000 however few
      // strips the others have.
      const int at = kMaxStrips * n + q;
      HPFSLO(zebra::bank::int_part(Q(ms + 1 + q)), phi[at], sphi[at], z[at], e, s, l, st);
    }
    ++n;
  }
}

void HPMUBA() {
  const int cl = hp::hpcl();
  // HPNOMU leaves minus the number of muons in word 21, and HPMUHP makes it positive when it
  // subtracts one. Candidates must therefore be built in between.
  if (cl == 0 || !(Q(cl + 21) < 0)) return;
  // Booking can make ZEBRA move banks, so the HPCL address is kept in HPTLIN and read again from
  // there.
  HPTLIN.I(hp::kHpcl) = cl;
  int nk = 0, icl[kMaxCandidates], iclass[kMaxCandidates];
  float phi[kMaxCandidates], dphi[kMaxCandidates], z[kMaxCandidates];
  HPFMUK(nk, icl, iclass, phi, dphi, z);
  int ns = 0, scl[kMaxCandidates], nstr[kMaxCandidates];
  std::vector<float> sp(kMaxStrips * kMaxCandidates), ss(sp.size()), sz(sp.size());
  HPFMUS(3, ns, scl, nstr, sp.data(), ss.data(), sz.data());
  const int nf = zebra::bank::int_part(Q(cl + 7));
  int c = 0;
  // Both find routines scan the clusters in this order and keep class above 0, so c is the same
  // candidate in both lists.
  for (int i = 1; i <= nf && c < nk && c < ns; ++i) {
    const int sm = cluster(4, i + 3);
    if (zebra::bank::int_part(zebra::bank::rword(sm, 12)) <= 0) continue;
    const int n = nstr[c];
    int32_t l = 0, sup = HPTLIN.I(hp::kHpcl);
    // Ten fixed words and three for each strip, 31 words for 7 strips, hung from link 6 of HPCL.
    MZBOOK(ixevent(), l, sup, -6, "HPMU", 2, 0, 3 * n + 10, 3, 0);
    HPTLIN.I(hp::kClusters + 9) = l;
    Q(l + 1) = static_cast<float>(n), Q(l + 2) = static_cast<float>(iclass[c]);
    Q(l + 4) = z[c] < 0 ? kThetaLeft : kThetaRight, Q(l + 5) = kSigmaTheta;
    Q(l + 6) = phi[c], Q(l + 7) = dphi[c], Q(l + 8) = z[c];
    const float* p = &sp[static_cast<size_t>(kMaxStrips * c)];
    const float* e = &ss[static_cast<size_t>(kMaxStrips * c)];
    const float* zz = &sz[static_cast<size_t>(kMaxStrips * c)];
    for (int q = 0; q < n; ++q) Q(l + 11 + 3 * q) = p[q], Q(l + 12 + 3 * q) = e[q], Q(l + 13 + 3 * q) = zz[q];
    // The zeros remain as slope and chi2 when HPMUFT can make no fit.
    float a = 0, b = 0, sa = 0, sb = 0, chi2 = 0;
    HPMUFT(zz, p, e, n, a, b, sa, sb, chi2);
    Q(l + 9) = b, Q(l + 10) = chi2;
    const int sc = cluster(2, i + 1);
    if (Q(HPTLIN.I(hp::kHpcl) + 9) > 0) {
      // The combined clusters in their order: the first with towers made
      // with this strip cluster.
      const int np = zebra::bank::int_part(Q(HPTLIN.I(hp::kHpcl) + 9));
      for (int k = 1; k <= np; ++k) {
        const int ps = cluster(5, k + 4);
        // Word 19 of a combined cluster names its strip cluster and word 18 its tower cluster.
        if (ps == 0 || !(Q(ps + 16) < 1) || zebra::bank::int_part(Q(ps + 19)) != i) continue;
        const int pc = cluster(1, zebra::bank::int_part(Q(ps + 18)));
        // Marks that theta and its error now come from the tower cluster, which link 1 points to.
        Q(l + 3) = 1;
        Q(l + 4) = zebra::bank::rword(pc, 3), Q(l + 5) = zebra::bank::rword(pc, 4);
        LQ(l - 1) = pc;
        break;
      }
    }
    LQ(l - 2) = sc;
    ++c;
  }
}

void HPFMUB(int k, int& n, int& code1, int& code2, float& theta, float& dtheta, float& phi, float& dphi, float& z,
            float& slope, float& chi2, float* a, float* b, float* c) {
  // Without a bank k the outputs keep the values the caller gave them.
  const int l = cluster(6, k + 5);
  if (l == 0) return;
  n = zebra::bank::int_part(Q(l + 1));
  code1 = zebra::bank::int_part(Q(l + 2)), code2 = zebra::bank::int_part(Q(l + 3));
  theta = Q(l + 4), dtheta = Q(l + 5), phi = Q(l + 6), dphi = Q(l + 7), z = Q(l + 8), slope = Q(l + 9), chi2 = Q(l + 10);
  // The copy is limited to the triplets the bank can hold, while n returns the stored count
  // unchanged.
  const int ns = std::min(n, (nd(l) - 10) / 3);
  for (int i = 0; i < ns; ++i) a[i] = Q(l + 11 + 3 * i), b[i] = Q(l + 12 + 3 * i), c[i] = Q(l + 13 + 3 * i);
}
