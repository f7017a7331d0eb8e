// The lepton-pair work record of the l nu l nu selection, the momentum-
// rescaling significance of its leptons and the one-, two- and three-jet
// topology variables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/wwll.hpp"

using fortran::nint;

using namespace wwll;

namespace {

constexpr float kPi = 3.1415925f, kDeg = 57.295784f;
constexpr float kMz2 = 8315.616f;  // (91.19 GeV)^2

float n2(int w) { return WWLLN2.R(w); }
// Jet j (1-3) words: px, py, pz, E, m.
float jw(int j, int k) { return WWLLN2.R(kPx1 + 5 * (j - 1) + k); }
float div0(float a, float b) { return b != 0.0f ? a / b : 0.0f; }
// A cosine that is not finite becomes 0, so the angle derived from it is 90 degrees instead of
// NaN.
float clamp1(float c) { return std::isfinite(c) ? std::clamp(c, -1.0f, 1.0f) : 0.0f; }

void stdout_line(const std::string& l) { fortran::uwrite_line(6, l); }

struct Jet {
  float px, py, pz, e, m;
  float p() const { return std::sqrt(px * px + py * py + pz * pz); }
  float pt() const { return std::sqrt(px * px + py * py); }
  float c() const { return div0(pz, p()); }
};
// The braces follow the member order of Jet, which must therefore match the word order px, py, pz,
// E, m of the record.
Jet jet(int j) { return {jw(j, 0), jw(j, 1), jw(j, 2), jw(j, 3), jw(j, 4)}; }
// A copy brought down to the beam energy: |p| = Eb, E from the mass.
Jet rescaled(Jet j, float eb) {
  // Only a jet above eb is changed, and its direction is kept. With eb 100, p 120 and E 125 the
  // squared mass is 1225 and the new E is 105.9.
  const float p = j.p();
  if (p > eb && p > 0.0f) {
    float m2 = j.e * j.e - p * p;
    if (m2 < 1e-6f) m2 = 0.0f;
    const float s = eb / p;
    j.px *= s, j.py *= s, j.pz *= s;
    j.e = std::sqrt(eb * eb + m2);
  }
  return j;
}
float mass_raised(float e, float px, float py, float pz) {
  float m2 = e * e - px * px - py * py - pz * pz;
  // Written as a negated comparison so that NaN is raised to the floor too. The smallest mass
  // returned is about 0.032.
  if (!(m2 > 0.001f)) m2 = 0.001f;
  return std::sqrt(m2);
}
float rgamma(float eb) {
  // d is the fraction of the beam energy that a single photon carries when the rest recoils at the
  // Z mass, so a result of 1 marks that photon. At eb 100, d is 0.792.
  const float d = 1.0f - kMz2 / (4.0f * eb * eb);
  return eb > 0.0f ? div0(n2(kElphot) / eb, d) : 0.0f;
}
// Azimuth in degrees in [0, 360).
float phideg(const Jet& j) {
  float a = std::atan2(j.py, j.px) * kDeg;
  if (a < 0.0f) a += 360.0f;
  return a;
}
float sindeg(float d) { return std::sin(d * kPi / 180.0f); }

}  // namespace

// The columns are counted from 1 and read up to 121, so vec must hold at least that many floats.
// Counts and flags arrive as reals too, which is why the readers round them with nint.
void WWLLNF(const float* vec) {
  auto col = [vec](int c) { return vec[c - 1]; };
  WWLLN2.R(kEbeam) = col(3);
  for (int k = 2; k <= 26; ++k) WWLLN2.R(k) = col(k + 8);
  struct Map {
    int w, c;
  };
  static const Map kMap[] = {{27, 65}, {28, 66}, {29, 67}, {30, 37}, {31, 38},  {32, 39},  {33, 40},  {34, 41},
                             {35, 72}, {36, 73}, {37, 74}, {38, 78}, {39, 79},  {40, 80},  {41, 69},  {42, 70},
                             {43, 71}, {44, 42}, {45, 43}, {46, 82}, {47, 84},  {48, 83},  {49, 85},  {50, 86},
                             {51, 87}, {52, 88}, {53, 89}, {54, 90}, {55, 91},  {56, 92},  {57, 107}, {58, 111},
                             {59, 115}, {60, 108}, {61, 112}, {62, 116}, {63, 105}, {64, 109}, {65, 113},
                             {66, 106}, {67, 110}, {68, 114}, {69, 120}, {70, 121}};
  for (const Map& m : kMap) WWLLN2.R(m.w) = col(m.c);
}

// Looks for the factor on the momentum of jet ip that brings the event's transverse momentum down
// to x * eb, and returns the change in 1/p in units of its error. 100 stands for no usable
// solution.
void WWLLXT(float x, int ip, float& sig) {
  const float eb = n2(kEbeam);
  // All three jet slots enter whatever the jet count, so the words of an absent jet must be zero.
  const float sx = jw(1, 0) + jw(2, 0) + jw(3, 0), sy = jw(1, 1) + jw(2, 1) + jw(3, 1);
  // Without a beam energy no fraction is defined.
  if (!(eb > 0.0f) || ip < 1 || ip > 3) {
    sig = 100.0f;
    return;
  }
  if (std::sqrt(sx * sx + sy * sy) / eb < x) {
    // The event is already below the threshold. Being negative, this value is smaller than any
    // significance and wins the minimum in WWLLX2 and WWLLX3.
    sig = -0.01f;
    return;
  }
  if (n2(kNctrk1 + ip - 1) < 0.5f) {
    sig = 100.0f;
    return;
  }
  const Jet j = jet(ip);
  const float p = j.p();
  const float a = j.px * j.px + j.py * j.py;
  // A jet without transverse momentum cannot move the event's.
  if (!(p > 0.0f) || !(a > 0.0f)) {
    sig = 100.0f;
    return;
  }
  const float dpp = n2(kDpp1 + ip - 1), ksig = n2(kKsig1 + ip - 1), chir = n2(kChir1 + ip - 1);
  // s is the error on 1/p, the larger of two estimates. With p 50, dpp 0.05 and ksig 10 they are
  // 0.001 and 0.002, so s is 0.002.
  float s = dpp / p;
  if (ksig != 0.0f) s = std::max(s, (1.0f / p) / std::fabs(ksig));
  float phi = std::atan2(j.py, j.px);
  if (phi < 0.0f) phi += 6.2831855f;
  // The azimuth is counted in sectors of 15 degrees, and a jet within half a degree of a sector's
  // middle has its error tripled. At 22.7 degrees f * 15 is 7.7, which is inside.
  const float u = phi / 0.2617994f;
  const float f = u - std::trunc(u);
  if (std::fabs(f * 15.0f - 7.5f) < 0.5f) s *= 3.0f;
  const float tx = sx - j.px, ty = sy - j.py;
  // With the jet scaled by r and the rest (tx, ty) fixed, the condition on the total reads a r^2 +
  // b r + c = 0.
  const float b = 2.0f * (j.px * tx + j.py * ty), c = tx * tx + ty * ty - (x * eb) * (x * eb);
  const float d = b * b - 4.0f * a * c;
  if (d <= 0.0f) {
    sig = 100.0f;
    return;
  }
  // A chir above 1 enlarges the error, while one below 1 does not shrink it.
  s *= std::max(1.0f, chir);
  // Since a is positive, r1 is the smaller root. The cases below take the root nearest to 1, the
  // smallest change of the momentum.
  const float r1 = (-b - std::sqrt(d)) / (2.0f * a), r2 = (std::sqrt(d) - b) / (2.0f * a);
  // With p 50, q 40 and s 0.001 the change in 1/p is 0.005 and the significance 5.
  auto significance = [&](float q) { return s > 0.0f ? std::fabs((1.0f / p - 1.0f / q) / s) : 100.0f; };
  float pch = p;
  if (r1 < 1.0f && r2 < 1.0f && r2 > 0.0f) {
    const float q = r2 * p;
    sig = significance(q);
    pch = q;
  } else if (r1 > 1.0f && r2 > 1.0f) {
    const float q = r1 * p;
    if (q <= eb) {
      sig = significance(q);
      pch = q;
    } else {
      sig = 100.0f;
    }
  } else if (r2 <= 0.0f) {
    // Only a zero or negative factor would reach the threshold, which means removing or reversing
    // the jet.
    sig = 100.0f;
  } else {
    // The total at r = 1 is not below the threshold here, so apart from rounding 1 cannot lie
    // strictly between the roots. This branch serves a root that comes out at 1.
    float qa = r1 * p, qb = r2 * p, sa = 100.0f, sb = 100.0f;
    if (qa <= eb) sa = significance(qa);
    else qa = p;
    if (qb <= eb) sb = significance(qb);
    else qb = p;
    sig = sa <= sb ? sa : sb;
    if (sig > 99.99f) {
      char l[64];
      std::snprintf(l, sizeof l, " WWLLXT (1) Looks like no p< Eb solution %11d", ip);
      stdout_line(l);
    }
    pch = sa < sb ? qa : qb;
  }
  if (pch > 1.0001f * eb) stdout_line(" WWLLXT : Unphysical solution (1)");
}

void WWLLX1(float x, float& sig) { WWLLXT(x, 1, sig); }

void WWLLX2(float x, float& sig) {
  float s2 = 0.0f;
  WWLLXT(x, 1, sig);
  WWLLXT(x, 2, s2);
  if (s2 < sig) sig = s2;
}

void WWLLX3(float x, float& sig) {
  float s = 0.0f;
  WWLLXT(x, 1, sig);
  for (int ip = 2; ip <= 3; ++ip) {
    WWLLXT(x, ip, s);
    if (s < sig) sig = s;
  }
}

void WWLLD1() {}

void WWLLD2() {
  // For any other jet count WWLL2D is left as it was, so its words are meaningful only after
  // checking the count.
  if (nint(n2(kNljet)) != 2) return;
  const float eb = n2(kEbeam);
  const Jet j1 = jet(1), j2 = jet(2);
  const float c1 = j1.c(), c2 = j2.c();
  WWLL2D.R(1) = std::max(std::fabs(c1), std::fabs(c2));
  WWLL2D.R(2) = std::min(std::fabs(c1), std::fabs(c2));
  WWLL2D.R(3) = div0(std::max(j1.e, j2.e), eb);
  WWLL2D.R(4) = div0(std::min(j1.e, j2.e), eb);
  WWLL2D.R(5) = div0(j1.e + j2.e + jw(3, 3), 2.0f * eb);
  const Jet r1 = rescaled(j1, eb), r2 = rescaled(j2, eb);
  const float ex = r1.e + r2.e, px = r1.px + r2.px, py = r1.py + r2.py, pz = r1.pz + r2.pz;
  WWLL2D.R(6) = mass_raised(ex, px, py, pz);
  // Word 7 is the mass recoiling against the capped pair. At eb 100 a pair of energy 80 at rest
  // gives 80 in word 6 and 120 here.
  WWLL2D.R(7) = mass_raised(2.0f * eb - ex, -px, -py, -pz);
  const float cs = clamp1(div0(j1.px * j2.px + j1.py * j2.py + j1.pz * j2.pz, j1.p() * j2.p()));
  const float acol = std::fabs(kPi - std::acos(cs)) * kDeg;
  WWLL2D.R(8) = acol;
  const float ct = clamp1(div0(j1.px * j2.px + j1.py * j2.py, j1.pt() * j2.pt()));
  const float acop = std::fabs(kPi - std::acos(ct)) * kDeg;
  WWLL2D.R(9) = acop;
  const float sx = j1.px + j2.px, sy = j1.py + j2.py, sz = j1.pz + j2.pz;
  WWLL2D.R(10) = div0(std::sqrt(sx * sx + sy * sy), eb);
  WWLL2D.R(11) = div0(sz, std::sqrt(sx * sx + sy * sy + sz * sz));
  // For nearly back-to-back jets the reference axis is their difference, otherwise their sum. Jets
  // (40, 3) and (-40, 3) have the x axis as reference and 3 + 3 = 6 across it.
  const float ref = acop < 90.0f ? std::atan2(j2.py - j1.py, j2.px - j1.px) : std::atan2(sy, sx);
  const float at = std::fabs(j1.pt() * std::sin(std::atan2(j1.py, j1.px) - ref)) +
                   std::fabs(j2.pt() * std::sin(std::atan2(j2.py, j2.px) - ref));
  WWLL2D.R(12) = div0(at, eb);
  WWLL2D.R(13) = std::cos(std::atan2(at, sz));
  WWLL2D.R(14) = rgamma(eb);
  const float t1 = std::acos(clamp1(c1)), t2 = std::acos(clamp1(c2));
  const float st = std::fabs(std::sin(t1 + t2)), ss = std::sin(t1) + std::sin(t2);
  // Both jets along the beam, or back to back: no radiated energy.
  const float ratio = st > 0.0f ? ss / st : 0.0f;
  // Energy left to the pair if one unseen photon went along the beam, from the polar angles alone.
  // Two jets at 60 degrees give a ratio of 2 and, at eb 100, about 115.
  WWLL2D.R(15) = ratio > 0.0f ? 2.0f * eb * std::sqrt(std::max(0.0f, 1.0f - 2.0f / (1.0f + ratio))) : 2.0f * eb;
  float s = 0.0f;
  WWLLX2(wwll::card(kXt, 1), s);
  WWLL2D.R(16) = s;
  WWLLX2(0.15f, s);
  WWLL2D.R(17) = s;
  WWLLX2(0.23f, s);
  WWLL2D.R(18) = s;
  // Only the last two decimal digits are kept: 312 gives 12.
  WWLL2D.I(19) = nint(n2(kNhcv1)) % 100;
  WWLL2D.I(20) = nint(n2(kNhcv1 + 1)) % 100;
  WWLL2D.I(21) = std::max(nint(n2(kSiho1)) % 100, nint(n2(kSihi1)) % 100);
  WWLL2D.I(22) = std::max(nint(n2(kSiho2)) % 100, nint(n2(kSihi2)) % 100);
}

void WWOMEG(const float* a, const float* b, const float* c, float& sum, int ig, int& ib) {
  auto cosine = [](const float* u, const float* v) {
    const float nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return div0(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], nu * nv);
  };
  const float c12 = cosine(a, b), c13 = cosine(a, c), c23 = cosine(b, c);
  // Rounding may push a cosine just past 1; the angle is then 0, not NaN.
  sum = (std::acos(clamp1(c12)) + std::acos(clamp1(c13)) + std::acos(clamp1(c23))) * 180.0f / 3.1415927f;
  // ib is the vector closest in angle to vector ig, the one with the larger cosine. An ig outside
  // 1 to 3 gives 0.
  switch (ig) {
    case 1: ib = c13 < c12 ? 2 : 3; break;
    case 2: ib = c23 < c12 ? 1 : 3; break;
    case 3: ib = c13 < c23 ? 2 : 1; break;
    default: ib = 0;
  }
}

// Words 3 to 6, 8 to 13, 15, 17 and 18 of WWLL3D are written only when exactly two jets have
// charged tracks. Otherwise they keep earlier values, so word 19 must be checked first.
void WWLLD3(int& iflag) {
  if (nint(n2(kNljet)) != 3) {
    iflag = -1;
    return;
  }
  iflag = 0;
  const float eb = n2(kEbeam);
  Jet j[4] = {{}, jet(1), jet(2), jet(3)};
  int ncharged = 0;
  for (int k = 1; k <= 3; ++k)
    if (n2(kNctrk1 + k - 1) > 0.5f) ++ncharged;
  WWLL3D.I(19) = ncharged;
  const float sx = j[1].px + j[2].px + j[3].px, sy = j[1].py + j[2].py + j[3].py, sz = j[1].pz + j[2].pz + j[3].pz;
  WWLL3D.R(1) = rgamma(eb);
  WWLL3D.R(14) = div0(sz, std::sqrt(sx * sx + sy * sy + sz * sz));
  WWLL3D.R(16) = div0(std::sqrt(sx * sx + sy * sy), eb);
  // g is the jet without charged tracks, the last one if there are several, and 0 if there is
  // none.
  int g = 0;
  for (int k = 1; k <= 3; ++k)
    if (n2(kNctrk1 + k - 1) < 0.5f) g = k;
  const float v1[3] = {j[1].px, j[1].py, j[1].pz}, v2[3] = {j[2].px, j[2].py, j[2].pz},
              v3[3] = {j[3].px, j[3].py, j[3].pz};
  float sum = 0.0f;
  int b = 0;
  WWOMEG(v1, v2, v3, sum, g, b);
  WWLL3D.R(2) = sum;
  // a is the first jet that is neither g nor its neighbour b: g 1 and b 2 give 3.
  int a = 1;
  while (a == g || a == b) ++a;
  const bool two = ncharged == 2;
  auto necal = [](int k) { return nint(n2(kNecal1 + k - 1)); };
  if (two) {
    WWLL3D.R(8) = j[a].c();
    WWLL3D.R(9) = j[b].c();
    WWLL3D.R(10) = j[g].c();
    float c = div0(j[a].px * j[b].px + j[a].py * j[b].py, j[a].pt() * j[b].pt());
    // Limited above as well: a cosine past 1 would give no angle at all.
    c = clamp1(c);
    WWLL3D.R(15) = std::fabs(kPi - std::acos(c)) * kDeg;
    WWLL3D.I(20) = std::max(necal(a), necal(b));
  } else {
    WWLL3D.I(20) = std::max({necal(1), necal(2), necal(3)});
  }
  // The capped copies serve the energies and transverse momenta below. Scaling keeps directions,
  // so the azimuths may still come from the measured jets.
  Jet r[4] = {{}, rescaled(j[1], eb), rescaled(j[2], eb), rescaled(j[3], eb)};
  if (two) {
    WWLL3D.R(11) = div0(r[g].e, eb);
    WWLL3D.R(17) = n2(kQ1 + a - 1);
    WWLL3D.R(18) = n2(kQ1 + b - 1);
    WWLL3D.I(3) = nint(n2(kPid1 + a - 1));
    WWLL3D.R(5) = WWLL3D.I(3) > 0 ? div0(r[a].e, eb) : 0.0f;
    WWLL3D.I(4) = nint(n2(kPid1 + b - 1));
    // The energy of the neutral jet is added to b, the charged jet nearest to it, and not to a.
    WWLL3D.R(6) = WWLL3D.I(4) > 0 ? div0(r[b].e + r[g].e, eb) : 0.0f;
  }
  float ph[4] = {0, phideg(j[1]), phideg(j[2]), phideg(j[3])};
  const float big = std::max({ph[1], ph[2], ph[3]}), small = std::min({ph[1], ph[2], ph[3]});
  // With two equal azimuths no jet lies strictly between the others and ph[3] stands. For 10, 10
  // and 200 the gaps are still 190, 0 and 170.
  float mid = ph[3];
  for (int k = 1; k <= 3; ++k) {
    const int o1 = k % 3 + 1, o2 = (k + 1) % 3 + 1;
    if ((ph[k] > ph[o1] && ph[k] < ph[o2]) || (ph[k] < ph[o1] && ph[k] > ph[o2])) {
      mid = ph[k];
      break;
    }
  }
  if (mid < small || mid > big) REPORT("WWLLD3", 1, Severity::error, " Azimuths badly ordered");
  // The third difference is negative unless all are equal, and the added 360 closes the circle.
  // Azimuths 10, 130 and 250 give three gaps of 120.
  float gaps[3] = {mid - small, big - mid, small - big};
  for (float& x : gaps)
    if (x < 0.0f) x += 360.0f;
  WWLL3D.R(7) = std::max({gaps[0], gaps[1], gaps[2]});
  if (two) {
    // h is the charged jet with the larger capped pt and s the other. Words 12 and 13 are signed
    // components across h: a pt of 20 at 30 degrees gives 10.
    const int h = r[b].pt() > r[a].pt() ? b : a, s = h == a ? b : a;
    WWLL3D.R(12) = r[g].pt() * sindeg(ph[h] - ph[g]);
    WWLL3D.R(13) = r[s].pt() * sindeg(ph[h] - ph[s]);
  }
  float w21 = 0.0f;
  for (int k = 1; k <= 3; ++k) {
    float t = 0.0f;
    for (int i = 1; i <= 3; ++i)
      if (i != k) t += r[i].pt() * sindeg(ph[k] - ph[i]);
    // A jet has no component across its own axis, so t is the whole capped transverse momentum
    // across jet k. Word 21 keeps the smallest of the three.
    const float v = div0(std::fabs(t), eb);
    if (k == 1 || v < w21) w21 = v;
  }
  WWLL3D.R(21) = w21;
}
