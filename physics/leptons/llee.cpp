// The LL electron-pair class: barrel electron pairs and wide-angle Bhabha
// events from the leading clusters and their matched tracks, with the
// Monte-Carlo energy rescaling, the cut statistics and the e-pair ntuple.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/leptons/llsel.hpp"

namespace {

constexpr float kRad = 57.295776f;
constexpr float kPi = 3.1415927f;
bool on(int w) { return LLCONS.I(w) == 1; }
int32_t& TI(int w) { return LLTRAI.I(w); }
float& TR(int w) { return LLTRAR.R(w); }
float& PT(int k, int i) { return LLTRAR.R(llt::ptrak(k, i)); }
// Column k of the electron-pair row.
float& col(int k) { return LLNCEP.R(k + 1); }
// These are column numbers for col(), which adds one because word 1 of LLNCEP is the flag telling
// whether the row is filled. They must agree with the order of the tags in LLICEP.
constexpr int kCosdir = 10, kPhidir = 11, kEpsz = 12, kAcop = 13, kAcolcl = 14, kAcolee = 15, kCosee = 58,
              kCospp = 59;

// Rounding can push a cosine slightly beyond 1 in size, for which acos would return NaN.
float clamp1(float c) { return c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c; }

// Zone of |cos|: 1 above Z1, 2 above Z2, 3 above Z3, 4 at or below Z3.
int zone(float c) {
  // The comparisons are strict, so a value equal to a limit belongs to the next zone. The limits
  // in words 7 to 9 must not increase, or a zone could not be reached.
  const float a = std::fabs(c);
  if (a > LLCUEP.R(7)) return 1;
  if (a > LLCUEP.R(8)) return 2;
  if (a > LLCUEP.R(9)) return 3;
  return 4;
}

// Folds a difference of two angles into 0 to 180 degrees: 350 becomes 10. It holds for differences
// of up to 360 in size.
float fold180(float d) {
  d = std::fabs(d);
  return d > 180.0f ? 360.0f - d : d;
}

}  // namespace

// The zone, 1 to 4, selects the word: 11 to 14 for the first cluster and 15 to 18 for the second.
// The two functions below use words 19 to 22 and 23 to 26 in the same way.
void LLECCU(float c1, float c2, float& cut1, float& cut2) {
  cut1 = LLCUEP.R(10 + zone(c1));
  cut2 = LLCUEP.R(14 + zone(c2));
}
void LLESCU(float c, float& cut) { cut = LLCUEP.R(18 + zone(c)); }
void LLEPCU(float c, float& cut) { cut = LLCUEP.R(22 + zone(c)); }

float LLOPAN(float theta1, float phi1, float theta2, float phi2) {
  // This is the scalar product of the two unit vectors, so phi needs no folding at the turn of the
  // circle. The result is in radians, from 0 to pi.
  const float c = std::sin(theta1) * std::sin(theta2) * (std::cos(phi1) * std::cos(phi2) + std::sin(phi1) * std::sin(phi2)) +
                  std::cos(theta1) * std::cos(theta2);
  return std::acos(clamp1(c));
}

// Finds the point where a ray from the origin at theta meets a fixed surface, and returns the
// polar angle of that point as seen from z = zv on the axis. For theta of 90 degrees the point is
// at r = 245.5, z = 0, and with zv = 10 the result is about 92.3 degrees.
float LLTHVZ(float theta, float zv) {
  const float c = std::cos(theta);
  if (!(std::fabs(c) < 1.0f)) return 0.0f;
  const float s = std::sqrt(1.0f - c * c);
  float r, z;
  if (std::fabs(c) < 0.81f) {
    r = 245.5f;
    z = 245.5f * c / s;
  } else {
    // Here the surface is a cone, 3.08 |z| - r = 568.8, solved along the ray. With |c| of at least
    // 0.81 the tangent stays below 0.73, so the denominator cannot vanish. The factor in front
    // gives z the sign of c, which leaves r positive.
    z = (c / std::fabs(c)) * 568.8f / (3.08f - std::fabs(s / c));
    r = (s / c) * z;
  }
  return std::atan2(r, z - zv);
}

void LLEPOQ(const float e[3], const float theta[3], const float phi[3]) {
  // The counts come from columns 6 and 7, so LLCEP must have filled them before the call.
  const int ncin = int(col(6)), nele = int(col(7));
  float v[3][3];
  for (int k = 0; k < 3; ++k) {
    const float st = std::sin(theta[k]);
    v[k][0] = e[k] * st * std::cos(phi[k]);
    v[k][1] = e[k] * st * std::sin(phi[k]);
    v[k][2] = e[k] * std::cos(theta[k]);
  }
  if (ncin == 1) {
    col(kAcolcl) = 180.0f;
    col(kAcop) = kPi;
    col(kPhidir) = phi[0];
    col(kCosdir) = std::fabs(std::cos(theta[0]));
    return;
  }
  if (ncin < 2) return;
  auto dot = [&](int a, int b) { return v[a][0] * v[b][0] + v[a][1] * v[b][1] + v[a][2] * v[b][2]; };
  auto cos3 = [&](int a, int b) {
    const float d = e[a] * e[b];
    // With a zero energy there is no angle; the cosine 1 then makes the acollinearity 180 degrees,
    // the worst value.
    return d > 0.0f ? clamp1(dot(a, b) / d) : 1.0f;
  };
  auto cost = [&](int a, int b) {
    const float na = std::hypot(v[a][0], v[a][1]), nb = std::hypot(v[b][0], v[b][1]);
    return na > 0.0f && nb > 0.0f ? clamp1((v[a][0] * v[b][0] + v[a][1] * v[b][1]) / (na * nb)) : 1.0f;
  };
  float a[3], b[3], c3, ct;
  if (nele < 3) {
    for (int k = 0; k < 3; ++k) a[k] = v[0][k], b[k] = v[1][k];
    c3 = cos3(0, 1);
    ct = cost(0, 1);
  } else {
    // With three or more electrons, the pair with the widest opening gives the acollinearity and
    // the acoplanarity. The closest pair is added up to one side, and the axis is taken between
    // that sum and the remaining cluster.
    const int pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    int lo = 0, hi = 0;
    for (int p = 1; p < 3; ++p) {
      if (cos3(pairs[p][0], pairs[p][1]) < cos3(pairs[lo][0], pairs[lo][1])) lo = p;
      if (cos3(pairs[p][0], pairs[p][1]) > cos3(pairs[hi][0], pairs[hi][1])) hi = p;
    }
    c3 = cos3(pairs[lo][0], pairs[lo][1]);
    ct = cost(pairs[lo][0], pairs[lo][1]);
    // The three indices add up to 3, so the one outside the pair is the remainder: for the pair 1
    // and 2 it is 0.
    const int x = pairs[hi][0], y = pairs[hi][1], other = 3 - x - y;
    for (int k = 0; k < 3; ++k) a[k] = v[x][k] + v[y][k], b[k] = v[other][k];
  }
  // For two opposite vectors the difference runs along their common axis: (0, 3, 4) and (0, -3,
  // -4) give (0, 6, 8) and |cos| = 0.8.
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  col(kCosdir) = n > 0.0f ? std::fabs(d[2]) / n : 1.0f;
  col(kPhidir) = std::atan2(d[1], d[0]);
  // The minus sign makes exactly opposite clusters give 0. This column is in degrees, the
  // acoplanarity below it in radians.
  col(kAcolcl) = std::acos(clamp1(-c3)) * kRad;
  col(kAcop) = std::acos(clamp1(-ct));
}

// The test reads columns 8 and kAcolcl, so the energy sum and LLEPOQ must come first. With a
// single cluster the second energy is 0 and the flag stays 0.
void LLCWAB(const float theta[2], const float e[2], int& iflag) {
  const int32_t code = LLCODE();
  iflag = JBYT(code, 1, 4) != 0 && !JBIT(code, 5) && col(8) > 0.7f && e[1] / TR(llt::kEbeam) > 0.2f &&
                  std::fabs(std::cos(theta[0])) < 0.96f && std::fabs(std::cos(theta[1])) < 0.96f &&
                  col(kAcolcl) < 10.0f
              ? 1
              : 0;
}

void LLEP4V(float v[9]) {
  for (int k = 0; k < 9; ++k) v[k] = 0.0f;
  const int n = qg::count("TREE");
  for (int e = 1; e <= n; ++e) {
    int32_t iw[16] = {};
    float rw[16] = {};
    int ni = 0, nr = 0;
    QGFBLK("TREE", e, 10, iw, ni, 12, rw, nr);
    if (iw[8] >= 2) continue;
    // The codes are the standard particle numbers of electron, positron and photon, which fill
    // elements 0 to 2, 3 to 5 and 6 to 8. If a kind occurs more than once, the last accepted entry
    // stays.
    const int slot = iw[0] == 11 ? 0 : iw[0] == -11 ? 3 : iw[0] == 22 ? 6 : -1;
    if (slot < 0) continue;  // a slot is filled from its own kind only
    for (int k = 0; k < 3; ++k) v[slot + k] = rw[k];
  }
}

// Two passes look for the cluster's track. The first compares the angles stored in the CTRK block
// and takes the nearest track (mode 1); the second compares the direction of the momentum and lets
// a track of higher momentum take over (mode 2). Without a match the outputs stay 0.
void LLCLTR(int k, int& itrk, int& nmatch, int& mode, float& pq, float& psum, float& dphi, float& dthe) {
  itrk = nmatch = mode = 0;
  pq = psum = dphi = dthe = 0.0f;
  if (CLGLOB.I(clg::kNnorm) <= 0) return;
  const float eb = TR(llt::kEbeam);
  const float thc = std::acos(clamp1(PT(4, k) > 0.0f ? PT(3, k) / PT(4, k) : 1.0f));
  const float phc = std::atan2(PT(2, k), PT(1, k));
  const int nctr = TI(llt::kNctr);
  float best = 360.0f;
  for (int t = 1; t <= nctr; ++t) {
    if (TI(llt::kNorm + t) != 1 || TR(llt::kPt + t) < LLCUEP.R(29)) continue;
    qg::Blk b;
    if (!b.fetch(qg::kCTRK, TI(llt::kDst + t))) continue;
    // The momentum is capped at twice the beam energy, so one badly measured track cannot dominate
    // psum.
    const float p = std::min(PT(4, t), 2.0f * eb);
    const float dp = fold180((b.R(QGCRPA.JCPHEC) - phc) * 57.29578f);
    const float dt = std::fabs(b.R(QGCRPA.JCTHEC) - thc) * 57.29578f;
    if (!(dp < LLCUEP.R(30) && dt < LLCUEP.R(31))) continue;
    ++nmatch;
    psum += p;
    const float d = std::sqrt(dt * dt + dp * dp);
    if (d < best) {
      best = d;
      itrk = t;
      mode = 1;
      pq = p;
      dphi = dp;
      dthe = dt;
    }
  }
  const int first = itrk;
  for (int t = 1; t <= nctr; ++t) {
    if (t == first || TI(llt::kNorm + t) != 1 || TR(llt::kPt + t) < LLCUEP.R(29)) continue;
    const float p = PT(4, t);
    // Once something has matched, a track above twice the beam energy is left out; as long as
    // nothing has, it may still be taken.
    if (!(nmatch == 0 || p <= 2.0f * eb)) continue;
    const float th = std::acos(clamp1(p > 0.0f ? PT(3, t) / p : 1.0f));
    const float dp = fold180((std::atan2(PT(2, t), PT(1, t)) - phc) * 57.29578f);
    const float dt = std::fabs(th - thc) * 57.29578f;
    if (!(dp < LLCUEP.R(30) && dt < LLCUEP.R(31))) continue;
    ++nmatch;
    psum += p;
    // pq is still a magnitude here, so the comparison is between momenta. The distances are
    // replaced together with the track and then refer to its momentum direction.
    if (p > pq) {
      itrk = t;
      mode = 2;
      pq = p;
      dphi = dp;
      dthe = dt;
    }
  }
  // The charge goes in last, after the comparisons of size. LLCEP relies on the sign: the product
  // of two pq is negative for opposite charges.
  if (itrk > 0) pq *= TR(llt::kQ + itrk);
}

void LLCEP() {
  // Words 1 to 9 are the results of the cuts; the modes in words 10 to 18, set by LLICEP, must
  // survive from event to event and are not cleared.
  for (int k = 1; k <= 9; ++k) LLCTEP.I(k) = 0;
  for (int k = 1; k <= 76; ++k) col(k) = 0.0f;
  col(kAcop) = col(kAcolcl) = col(kAcolee) = 180.0f;
  col(kCosdir) = col(kCosee) = 1.0f;
  col(kCospp) = -1.0f;
  col(kEpsz) = TR(llt::kBeamSpot + 2);
  const bool mc = CRO.I(cro::kExperiment) > 999;
  const int nctr = TI(llt::kNctr), neca = CLGLOB.I(clg::kNeca);
  const float eb = TR(llt::kEbeam), ecm = CLGLOB.R(clg::kEcm);
  // Clusters.
  struct Clu {
    // The initial values are also what the row shows for something absent, such as cosine 1 and z0
    // of 999.
    int entry = 0;
    float e = 0, er = 0, th = 0, thv = 0, phi = 0, phiv = 0, nbl = 0, psm = 0, cps = 1.0f, pps = 0;
    int itrk = 0, nmatch = 0, mode = 0;
    float pq = 0, psum = 0, dphi = 0, dthe = 0;
    float ct = 1.0f, pht = 0, z0e = 999.0f, nht = 0;
  };
  std::vector<int> inner;
  // The energies after rescaling are kept apart, indexed by LL entry, so the entry itself keeps
  // its measured energy and its direction can still be formed from it.
  std::vector<float> escaled(size_t(kLlMax) + 1, 0.0f);
  int nclu = 0;
  float esum = 0.0f;
  for (int k = 1; k <= std::min(neca, 100); ++k) {
    const int i = nctr + k;
    if (TI(llt::kNorm + i) != 1) continue;
    float e = PT(4, i);
    if (mc) {
      // Simulated energies are smeared with a Gaussian number of relative width word 33 and then
      // scaled by word 32. Random numbers are drawn for every accepted cluster, so a change in the
      // selection alters the later draws.
      float g = 0, g2 = 0;
      RANNOR(g, g2);
      e = e * (1.0f + g * LLCUEP.R(33)) * LLCUEP.R(32);
    }
    escaled[size_t(i)] = e;
    esum += e;
    ++nclu;
    // The energy sum and nclu include clusters outside the angular limit; only those within it can
    // become electron candidates. The cosine uses the measured energy, as the rescaled one would
    // shift it.
    if (PT(4, i) != 0.0f && std::fabs(PT(3, i) / PT(4, i)) <= LLCUEP.R(5)) inner.push_back(i);
  }
  const int ncin = int(inner.size());
  col(4) = float(nclu);
  col(6) = float(ncin);
  Clu c[4];
  int nele = 0;
  if (ncin >= 1) {
    std::vector<float> ev(static_cast<size_t>(ncin));
    for (int n = 0; n < ncin; ++n) ev[size_t(n)] = escaled[size_t(inner[size_t(n)])];
    std::vector<int32_t> idx(static_cast<size_t>(ncin));
    // The arguments ask for floating-point values in descending order. The index array is 1-based
    // in the Fortran manner, hence the subtraction of 1 where it is used.
    SORTZV(ev.data(), idx.data(), ncin, 1, 1, 0);
    const int npres = qg::count(qg::kPRES);
    // A fourth cluster is looked at only for its share in nele; the steps that follow use the
    // first three.
    for (int r = 0; r < std::min(ncin, 4); ++r) {
      Clu& x = c[r];
      const int i = inner[size_t(idx[size_t(r)] - 1)];
      x.entry = i;
      x.e = escaled[size_t(i)];
      if (x.e > LLCUEP.R(28)) ++nele;
      qg::Blk b;
      b.fetch(qg::kECAL, TI(llt::kDst + i));
      // The raw energy gets the same factor as the energy: if 40 was rescaled to 42, a raw 38
      // becomes 39.9.
      x.er = PT(4, i) != 0.0f ? b.R(QGERPA.JEERAW) * (x.e / PT(4, i)) : b.R(QGERPA.JEERAW);
      x.th = std::acos(clamp1(PT(3, i) / PT(4, i)));
      x.thv = LLTHVZ(x.th, TR(llt::kBeamSpot + 2));
      x.phi = x.phiv = std::atan2(PT(2, i), PT(1, i));
      x.nbl = float(b.I(QGEIPA.JENBLO));
      // The multiplicities of all preshower blocks within 4 degrees in both angles are added,
      // while the position comes from the block that names this cluster and has the largest
      // weight.
      float wbest = -10000.0f;
      for (int j = 1; j <= npres; ++j) {
        qg::Blk p;
        if (!p.fetch(qg::kPRES, j)) continue;
        const float dth = std::fabs(x.th - p.R(QGPRPA.JPTHET)) * kRad;
        const float dph = fold180((x.phi - p.R(QGPRPA.JPPHI)) * kRad);
        if (!(dth < 4.0f && dph < 4.0f)) continue;
        x.psm += p.R(QGPRPA.JPMULT);
        if (p.I(QGPIPA.JPIECA) == TI(llt::kDst + i) && p.R(QGPRPA.JPWECA) > wbest) {
          wbest = p.R(QGPRPA.JPWECA);
          x.cps = std::cos(p.R(QGPRPA.JPTHET));
          x.pps = p.R(QGPRPA.JPPHI);
        }
      }
    }
  }
  col(7) = float(nele);
  // From here on esum is a fraction of the centre-of-mass energy; an unknown energy gives 0
  // instead of a division by zero.
  esum = ecm > 0.0f ? esum / ecm : 0.0f;
  col(8) = esum;
  bool ecut = false;
  if (nele >= 2) {
    float cut1 = 0, cut2 = 0;
    LLECCU(std::fabs(std::cos(c[0].thv)), std::fabs(std::cos(c[1].thv)), cut1, cut2);
    ecut = c[0].e > cut1 * eb && c[1].e > cut2 * eb;
  }
  if (ncin >= 1) {
    const float e3[3] = {c[0].e, c[1].e, c[2].e}, t3[3] = {c[0].thv, c[1].thv, c[2].thv},
                p3[3] = {c[0].phi, c[1].phi, c[2].phi};
    LLEPOQ(e3, t3, p3);
  }
  // The cluster value stands in until a matched pair gives a better one below.
  col(kAcolee) = col(kAcolcl);
  // Tracks.
  int ntra = 0;
  float psum = 0.0f;
  if (CLGLOB.I(clg::kNnorm) > 0)
    for (int t = 1; t <= nctr; ++t)
      if (TI(llt::kNorm + t) == 1) {
        // One track can add at most 1.4 beam energies: at a beam energy of 45, a momentum of 70
        // counts as 63.
        psum += std::min(PT(4, t), 1.4f * eb);
        ++ntra;
      }
  psum = ecm > 0.0f ? psum / ecm : 0.0f;
  col(5) = float(ntra);
  col(9) = psum;
  // Matching of the leading three clusters.
  const int nc3 = std::min(ncin, 3);
  int cand[3], nem = 0;
  for (int r = 0; r < nc3; ++r) {
    Clu& x = c[r];
    LLCLTR(x.entry, x.itrk, x.nmatch, x.mode, x.pq, x.psum, x.dphi, x.dthe);
    if (x.nmatch > 0 && x.e > LLCUEP.R(28)) cand[nem++] = r;
    if (x.nmatch > 0 && x.itrk > 0) {
      const int t = x.itrk;
      x.ct = PT(4, t) > 0.0f ? PT(3, t) / PT(4, t) : 1.0f;
      x.pht = std::atan2(PT(2, t), PT(1, t));
      qg::Blk b;
      if (b.fetch(qg::kCTRK, TI(llt::kDst + t))) {
        x.z0e = b.R(QGCRPA.JCZ0);
        // Three hit counts are packed into one number: 3 bits for v, 8 for j and 4 for z, whose
        // top bit is the flag from JCFTYP. With v = 5, j = 120 and z = 12 the result is (12 * 256
        // + 120) * 8 + 5 = 25541. The clamps keep a count from spilling into its neighbour.
        const int v = std::clamp(b.I(QGCIPA.JCNHCV) / 100, 0, 7), j = std::clamp(b.I(QGCIPA.JCNHCJ), 0, 255);
        const int z = std::clamp(b.I(QGCIPA.JCNHCZ), 0, 7) + (JBIT(b.I(QGCIPA.JCFTYP), 6) ? 8 : 0);
        x.nht = float((z * 256 + j) * 8 + v);
      }
    }
  }
  // The electron pair among the candidates.
  int first = -1, second = -1;
  auto dd = [&](int r) { return c[r].dthe * c[r].dthe + c[r].dphi * c[r].dphi; };
  if (nem == 1) {
    first = cand[0];
  } else if (nem >= 2 && nc3 == 2) {
    first = 0;
    second = 1;
  } else if (nc3 == 3 && nem == 2) {
    // Two clusters on the same track cannot be two electrons, so only the nearer one is kept and
    // there is no pair.
    const int a = cand[0], b = cand[1];
    if (c[a].itrk == c[b].itrk) first = dd(b) < dd(a) ? b : a;
    else first = a, second = b;
  } else if (nc3 == 3 && nem == 3) {
    // When clusters share a track, the nearer one keeps it and is paired with the cluster on the
    // other track; if all three share it, one cluster at most is left. In the pairs formed here
    // first has the lower rank, so it is the more energetic.
    const int t1 = c[0].itrk, t2 = c[1].itrk, t3 = c[2].itrk;
    const float d1 = dd(0), d2 = dd(1), d3 = dd(2);
    if (t1 == t2 && t2 == t3) {
      if (d1 < d2 && d1 < d3) first = 0;
      else if (d2 < d1 && d2 < d3) first = 1;
      else if (d3 < d1 && d3 < d2) first = 2;
    } else if (t1 == t2) {
      second = 2;
      first = d1 < d2 ? 0 : 1;
    } else if (t2 == t3) {
      first = 0;
      second = d3 <= d2 ? 2 : 1;
    } else if (t1 == t3) {
      if (d1 < d3) first = 0, second = 1;
      else first = 1, second = 2;
    } else {
      first = 0;
      second = 1;
    }
  }
  const bool pair = first >= 0 && second >= 0;
  bool opposite = false, acolcut = false;
  if (pair) {
    Clu& f = c[first];
    Clu& s = c[second];
    for (Clu* m : {&f, &s})
      if (m->mode == 1) m->phiv = std::atan2(PT(2, m->itrk), PT(1, m->itrk));
    col(kAcolee) = 180.0f - LLOPAN(f.thv, f.phiv, s.thv, s.phiv) * kRad;
    // Both polar angles are set to 90 degrees, so LLOPAN returns the angle in the transverse plane
    // alone.
    col(kAcop) = 3.1415927f - LLOPAN(kPi / 2.0f, f.phiv, kPi / 2.0f, s.phiv);
    bool electron_first;
    if (f.pq * s.pq < 0.0f) {
      opposite = true;
      electron_first = f.pq < 0.0f;
    } else {
      auto deg = [](float p) {
        float d = p * kRad;
        if (d < 0.0f) d += 360.0f;
        return d;
      };
      const float p1 = deg(f.phi), p2 = deg(s.phi);
      // Without opposite charges the azimuths decide: the first cluster is the electron if the
      // second follows it by less than 180 degrees in rising phi. Angles of 10 and 185 give -5, so
      // the first is the electron; 10 and 195 give +5, so it is the second.
      const float d = p1 < p2 ? (p2 - p1) - 180.0f : (p2 - p1) + 180.0f;
      electron_first = !(d >= 0.0f);
    }
    const Clu& el = electron_first ? f : s;
    const Clu& po = electron_first ? s : f;
    col(kCosee) = std::cos(el.thv);
    col(kCospp) = std::cos(po.thv);
    acolcut = col(kAcolee) < LLCUEP.R(27);
  }
  bool tcut = false;
  if (nele >= 2) {
    float cut = 0;
    // At larger |cos| the tracks help the clusters, with the sum of squares tested against its own
    // limits; in the central part the cluster energy has to suffice.
    if (col(kCosdir) >= LLCUEP.R(9)) {
      LLEPCU(col(kCosdir), cut);
      tcut = esum * esum + psum * psum > cut;
    } else {
      LLESCU(col(kCosdir), cut);
      tcut = esum > cut;
    }
  }
  int32_t flags = 0;
  if (ecut) SBIT1(flags, 1);
  if (tcut) SBIT1(flags, 2);
  if (pair) SBIT1(flags, 3);
  if (opposite) SBIT1(flags, 4);
  if (first >= 0) SBIT1(flags, 5 + first);
  if (second >= 0) SBIT1(flags, 5 + second);
  // Above the seven single bits follow two-bit fields, first the match counts, cut off at 3 to
  // fit, then the modes. If the first four bits are set, the pair is clusters 1 and 2, and each of
  // these has one match of mode 1, the word is 63 + 128 + 512 + 8192 + 32768 = 41663.
  flags += 128 * std::min(c[0].nmatch, 3) + 512 * std::min(c[1].nmatch, 3) + 2048 * std::min(c[2].nmatch, 3) +
           8192 * c[0].mode + 32768 * c[1].mode + 131072 * c[2].mode;
  col(60) = float(flags);
  // Cuts.
  int32_t* fail = LLCTEP.at(1);
  // Element k - 1 is the result of cut k, non-zero for a failure; the pointer writes straight into
  // words 1 to 9 of LLCTEP.
  fail[0] = neca < 2;
  fail[1] = ncin < 2;
  fail[2] = !ecut;
  fail[3] = !tcut;
  fail[4] = nclu > LLCUEP.I(1) || ntra > LLCUEP.I(2);
  fail[5] = ntra < 2;
  fail[6] = !pair;
  fail[7] = pair && !acolcut;  // judged on a pair only
  bool pass8 = true;
  for (int k = 0; k < 8; ++k) pass8 = pass8 && !fail[k];
  // Bit 14 needs the first eight cuts, bit 13 also the ninth, on the electron's angle. Bit 15 for
  // the wide-angle events is set independently of these results.
  if (pass8) SBIT1(LLCODE(), 14);
  fail[8] = std::fabs(col(kCosee)) > LLCUEP.R(6);
  if (pass8 && !fail[8]) SBIT1(LLCODE(), 13);
  {
    const float t2[2] = {c[0].thv, c[1].thv}, e2[2] = {c[0].e, c[1].e};
    int iflag = 0;
    LLCWAB(t2, e2, iflag);
    if (iflag == 1) SBIT1(LLCODE(), 15);
  }
  int nfail = 0;
  for (int k = 0; k < 9; ++k) nfail += fail[k] != 0;
  // The row.
  LLNCEP.I(1) = 0;
  const int32_t sel = LLCUEP.I(4);
  // A bit set in sel adds its condition and a cleared bit asks for nothing, so with sel = 0 the
  // ntuple switch alone decides.
  const bool want = LLNTUP.I(lln::kNcep) == 1 && (!JBIT(sel, 1) || ncin > 1) && (!JBIT(sel, 2) || ntra > 1) &&
                    (!JBIT(sel, 3) || (nclu <= LLCUEP.I(1) && ntra <= LLCUEP.I(2))) &&
                    (!JBIT(sel, 4) || ntra + nclu < 19) && (!JBIT(sel, 5) || esum + psum >= 0.2f) &&
                    (!JBIT(sel, 6) || nfail == 0);
  if (want) {
    LLNCEP.I(1) = 1;
    qg::Blk g;
    const bool gn = g.fetch(qg::kGNRL, 1);
    col(1) = gn ? float(g.I(QGGIPA.JGIRUN)) : float(CLGLOB.I(clg::kRun));
    col(2) = gn ? float(g.I(QGGIPA.JGIEVT)) : float(CLGLOB.I(clg::kEvent));
    col(3) = ecm;
    for (int r = 0; r < 3; ++r) {
      const Clu& x = c[r];
      const bool have = r < ncin;
      // The cluster blocks take columns 16 to 42, nine each, and the track blocks 43 to 57, five
      // each; the third cluster starts at 34 and its track at 53.
      const int b = 16 + 9 * r;
      col(b) = have ? x.e : 0.0f;
      col(b + 1) = have ? x.er : 0.0f;
      col(b + 2) = have ? std::cos(x.th) : 1.0f;
      col(b + 3) = have ? x.phi : 0.0f;
      col(b + 4) = have ? x.phiv : 0.0f;
      col(b + 5) = have ? x.nbl : 0.0f;
      col(b + 6) = have ? x.psm : 0.0f;
      col(b + 7) = have ? x.cps : 1.0f;
      col(b + 8) = have ? x.pps : 0.0f;
      const bool trk = have && x.nmatch > 0;
      const int t = 43 + 5 * r;
      col(t) = trk ? x.pq : 0.0f;
      col(t + 1) = trk ? x.ct : 1.0f;
      col(t + 2) = trk ? x.pht : 0.0f;
      col(t + 3) = trk ? x.z0e : 999.0f;
      col(t + 4) = trk ? x.nht : 0.0f;
    }
    col(61) = float(LLCODE());
    col(62) = float(LLTRAI.I(4426));
    col(63) = float(LLTRAI.I(4428));
    // A float holds 24 significant bits, so a full 32-bit word would lose its lowest ones; each
    // half of 16 bits is exact.
    col(64) = float(JBYT(CLGLOB.I(clg::kDets), 1, 16));
    col(65) = float(JBYT(CLGLOB.I(clg::kDets), 17, 16));
    col(66) = float(JBYT(CLGLOB.I(clg::kTrgs), 1, 16));
    col(67) = float(JBYT(CLGLOB.I(clg::kTrgs), 17, 16));
    // The nine values go directly into columns 68 to 76, which LLICEP books only when kData is not
    // 1.
    if (LLNTUP.I(lln::kData) != 1) LLEP4V(&col(68));
  }
  if (!on(llc::kStat)) return;
  HCDIR("//PAWC/LL", " ");
  for (int k = 1; k <= 9; ++k) {
    const int mode = LLCTEP.I(9 + k);
    // Mode 1 counts the events that fail the cut and mode 2 those that pass it; with another mode
    // the cut is not entered.
    if (!((mode == 1 && fail[k - 1]) || (mode == 2 && !fail[k - 1]))) continue;
    HF1(1301, float(k), 1.0f);
    if (nfail == 1) HF1(1302, float(k), 1.0f);
  }
  HF1(1303, 1.0f, 1.0f);
  // Bin 1 counts the events that reach this point, bin 2 those with no failed cut and bin 3 the
  // rest.
  HF1(1303, nfail == 0 ? 2.0f : 3.0f, 1.0f);
}

void LLICEP() {
  // Each cut starts in mode 1, so LLCEP counts its failures. This has to run before the first
  // event, since LLCEP reads the modes but does not set them.
  for (int k = 10; k <= 18; ++k) LLCTEP.I(k) = 1;
  if (on(llc::kNtup) || on(llc::kStat)) HCDIR("//PAWC/LL", " ");
  if (LLNTUP.I(lln::kNcep) == 1 && on(llc::kNout)) {
    // The tags must follow the column numbers used in LLCEP: 15 for the event, 27 for the
    // clusters, 15 for the tracks and 19 for the rest, 76 together. A tag added in the middle
    // shifts the columns behind it.
    std::vector<std::string> tags = {"RUNEP", "EVTEP", "ECMEP",  "NCLU",   "NTRA",  "NCIN", "NELE", "ESUM",
                                     "PSUM",  "COSDIR", "PHIDIR", "EPSZ", "ACOP", "ACOLCL", "ACOLEE"};
    for (const char* n : {"1", "2", "3"})
      for (const char* t : {"EC", "ER", "CO", "PHI", "PHC", "NBL", "PSM", "CPS", "PPS"}) tags.push_back(t + std::string(n));
    for (const char* n : {"1", "2", "3"})
      for (const char* t : {"PQ", "CT", "PHT", "Z0E", "NHT"}) tags.push_back(t + std::string(n));
    for (const char* t : {"COSEE", "COSPP", "FLAGS", "CODEEP", "TRIGEP", "PTRIEP", "DSTAT1", "DSTAT2", "TSTAT1",
                          "TSTAT2", "V4X1", "V4Y1", "V4Z1", "V4X2", "V4Y2", "V4Z2", "V4X3", "V4Y3", "V4Z3"})
      tags.push_back(t);
    // For data the nine generator columns at the end are dropped, which leaves the first 67 in
    // place.
    if (LLNTUP.I(lln::kData) == 1) tags.resize(67);
    ll::book_row_ntuple(1300, "LL e pair ntuple", tags, 20000);
  }
  if (on(llc::kStat)) {
    HCDIR("//PAWC/LL", " ");
    // The limits of 0.5 and 9.5 put cut number k in the centre of bin k.
    HBOOK1(1301, "LL e-pairs: event failed this cut", 9, 0.5f, 9.5f, 0.0f);
    HBOOK1(1302, "LL e-pairs: event failed only this cut", 9, 0.5f, 9.5f, 0.0f);
    HBOOK1(1303, "LL e-pairs: other", 5, 0.5f, 5.5f, 0.0f);
  }
}
