// End-cap cluster measurement: the direction from energy-weighted block
// positions at a shower depth found by iteration, the energy correction and
// the errors from the parameterisation tables, the angular range and the
// spreads of the blocks; the blocks along a line from the origin.
#include <cmath>
#include <utility>
#include <vector>

#include "calorimetry/em/ee/detail/eepar.hpp"
#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/intrinsics.hpp"

namespace {

using namespace ee::detail;

constexpr float kRadDeg = 57.2957795f, kDegRad = 0.0174532925f, kPi = 3.14159265f;
constexpr float kHalfBlock = 4.7f;   // half the block pitch, cm
constexpr float kLowEnergy = 0.25f;  // below it no table is read, GeV

float centre(int l) { return 0.5f * (rword(l, 1) + rword(l, 2)); }

// The bank of a chain whose word 1 matches w within 0.01; 0 for none.
int matching(int32_t& head, float w) {
  int banks[kMaxNodes];
  const int n = sorted_chain(head, banks, kMaxNodes);
  for (int i = 0; i < n; ++i)  // live banks of the walk
    if (std::fabs((IQ(banks[i] - 1) >= 1 ? Q(banks[i] + 1) : 0.0f) - w) < 0.01f) return banks[i];
  return 0;
}

// Lower and upper node of a walk: upper the first index at or past which
// `reached` holds (n when none), then the rules shared by every walk.
void nodes(int n, int upper, int& lo, int& up) {
  if (upper >= n) lo = n - 2, up = n - 1;
  else lo = upper - 1, up = upper;
  up = std::max(up, 0), lo = std::max(lo, 0);
}
void separate(int n, int lo, int& up) {
  if (lo == up && up + 1 < n) ++up;
}

// The table value of word k at (theta, phi) radians interpolated in phi and
// theta at the two energy nodes: u[0] at e[0], u[1] at e[1].
bool look_up(float theta, float phi, float energy, int isw, int k, float* e, float* u) {
  const float th = theta * kRadDeg;
  float ph = std::fmod(phi * kRadDeg + 180.0f, 15.0f);
  if (ph < 0.0f) ph += 15.0f;
  float thout[2], phout[4], val[8];
  if (!EEPGET(energy, th, ph, isw, k, e, thout, phout, val)) return false;
  for (int ie = 0; ie < 2; ++ie) {
    float w[2];
    for (int it = 0; it < 2; ++it) {
      const float p1 = phout[it], p2 = phout[it + 2], v1 = val[ie + 2 * it], v2 = val[ie + 2 * it + 4];
      const float s = p1 == p2 ? 0.0f : (v2 - v1) / (p2 - p1);
      w[it] = v1 + s * (ph - p1);
    }
    const float s = thout[0] == thout[1] ? 0.0f : (w[1] - w[0]) / (thout[1] - thout[0]);
    u[ie] = w[0] + s * (th - thout[0]);
  }
  return true;
}

// a + b ln E through the two nodes.
float log_line(const float* e, const float* u, float et) {
  const float b = e[1] == e[0] ? 0.0f : (u[1] - u[0]) / (std::log(e[1]) - std::log(e[0]));
  return u[0] - b * std::log(e[0]) + b * std::log(et);
}

}  // namespace

float ee::detail::wrap_azimuth(float a) {
  if (!std::isfinite(a)) return std::nanf("");
  // Far turns in one step: float steps of 2 pi no longer change such a value.
  if (std::fabs(a) > 64 * kPi) a = static_cast<float>(fortran::fold_angle(a));
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

bool LEEP90(int mode) {
  const int pa = table_top(mode == 1 ? 1 : 2);
  if (pa == 0) return REPORT("LEEP90", 1, Severity::warning, "NO EEPA BANK"), false;
  int pe[kMaxNodes], pt[kMaxNodes];
  if (sorted_chain(LQ(pa - 1), pe, kMaxNodes) == 0) return REPORT("LEEP90", 2, Severity::warning, "NO EEPE BANK"), false;
  const int nt = sorted_chain(LQ(pe[0] - 1), pt, kMaxNodes);
  if (nt == 0) return REPORT("LEEP90", 3, Severity::warning, "NO EEPT BANK"), false;
  return rword(pt[nt - 1], 2) > 90.0f;
}

bool EEPGET(float e, float theta, float phi, int isw, int k, float* eout, float* thout, float* phout, float* val) {
  int32_t& pa = EECLNK.I(eecl::kEEPA);
  pa = table_top(2);
  if (pa == 0) return REPORT("EEPGET", 1, Severity::warning, "NO EEPA BANK"), false;
  int pe[kMaxNodes], pt[kMaxNodes], pp[kMaxNodes];
  const int ne = sorted_chain(LQ(pa - 1), pe, kMaxNodes);
  if (ne == 0) return REPORT("EEPGET", 2, Severity::warning, "NO EEPE BANK"), false;
  const int nt = sorted_chain(LQ(pe[0] - 1), pt, kMaxNodes);
  if (nt == 0) return REPORT("EEPGET", 3, Severity::warning, "NO EEPT BANK"), false;
  const bool mirror = theta > 90.0f && !LEEP90(2);
  const float th = mirror ? 180.0f - theta : theta;

  // Polar bins by their centres; the bin across 90 degrees is not taken
  // for a direction below it.
  int upper = nt, lo = 0, up = 0;
  bool stopped = false;
  for (int i = 0; i < nt; ++i) {
    if (th <= 90.0f && rword(pt[i], 2) >= 90.0f) {
      up = std::max(i - 1, 0), lo = std::max(i - 2, 0), stopped = true;
      break;
    }
    if (centre(pt[i]) >= th) {
      upper = i;
      break;
    }
  }
  if (!stopped) nodes(nt, upper, lo, up);
  if (rword(pt[lo], 1) < 90.0f && th > 90.0f && up + 1 < nt) ++lo, ++up;
  separate(nt, lo, up);
  const int tbin[2] = {lo, up};

  // Azimuth bins of each polar bin.
  float tw[2], pw[2][2];
  for (int it = 0; it < 2; ++it) {
    tw[it] = rword(pt[tbin[it]], 1);
    const int np = sorted_chain(LQ(pt[tbin[it]] - 1), pp, kMaxNodes);
    if (np == 0) return REPORT("EEPGET", 4, Severity::warning, "NO EEPP BANK"), false;
    int plo = np - 1, pup = np - 1;
    if (np <= 3) {
      for (int i = 0; i < np; ++i)
        if (rword(pp[i], 2) >= phi) {
          plo = pup = i;
          break;
        }
    } else {
      int first = np;
      for (int i = 0; i < np && first == np; ++i)
        if (centre(pp[i]) >= phi) first = i;
      pup = std::min(first, np - 1), plo = std::max(pup - 1, 0);
      separate(np, plo, pup);
    }
    pw[it][0] = rword(pp[plo], 1), pw[it][1] = rword(pp[pup], 1);
  }

  // The table bank of energy node pe_ at polar bin it and azimuth node ip.
  // A bin asked for again is taken from the first answer: the search books
  // and drops nothing, and a chain it sorted stays sorted.
  struct Bin {
    int node, it, ip;
    std::pair<int, int> banks;
  };
  Bin seen[16];
  int nseen = 0;
  auto bin = [&](int node, int it, int ip) {
    for (int i = 0; i < nseen; ++i)
      if (seen[i].node == node && seen[i].it == it && seen[i].ip == ip) return seen[i].banks;
    const int t = matching(LQ(node - 1), tw[it]);
    const std::pair<int, int> b = t == 0 ? std::pair<int, int>{0, 0} : std::pair<int, int>{t, matching(LQ(t - 1), pw[it][ip])};
    if (nseen < 16) seen[nseen++] = {node, it, ip, b};
    return b;
  };

  // Energy nodes; for a measured energy a node stands at its energy less
  // its correction.
  int eup = ne;
  for (int i = 0; i < ne; ++i) {
    float node = rword(pe[i], 1);
    if (isw == 0) node -= rword(bin(pe[i], 0, 0).second, 4);
    if (node >= e) {
      eup = i;
      break;
    }
  }
  int elo = 0;
  nodes(ne, eup, elo, eup);
  separate(ne, elo, eup);

  const int enode[2] = {elo, eup};
  float tval[8];
  for (int ie = 0; ie < 2; ++ie) {
    const float w = rword(pe[enode[ie]], 1);
    eout[ie] = w == 0.0f ? 0.001f : w;
    for (int it = 0; it < 2; ++it)
      for (int ip = 0; ip < 2; ++ip) {
        const auto [t, p] = bin(pe[enode[ie]], it, ip);
        if (p == 0) return REPORT("EEPGET", 4, Severity::warning, "NO EEPP BANK"), false;
        tval[ie + 2 * it + 4 * ip] = rword(p, k);
        if (ie == 1) thout[it] = centre(t), phout[it + 2 * ip] = centre(p);
      }
  }
  for (int i = 0; i < 8; ++i) val[i] = tval[i];
  if (mirror) thout[0] = 180.0f - thout[0], thout[1] = 180.0f - thout[1];
  return true;
}

float EEDECO(float theta, float phi, float e) {
  if (!(e >= kLowEnergy)) return 0.0f;
  float en[2], u[2];
  if (!look_up(theta, phi, e, 0, 4, en, u)) return 0.0f;
  const float s = en[1] == en[0] ? 0.0f : (u[1] - u[0]) / (en[1] - en[0]);
  // The correction solves dE = U(E + dE) on the line through the nodes.
  float de = (s * e + u[0] - s * en[0]) / (1.0f - s);
  if (!std::isfinite(de) || de <= -e) de = 0.0f;
  if (const float cap = eer(eef::kPa, 5); cap > 0.0f) de = std::min(de, cap);
  return de;
}

float EEZOFF(float theta, float phi, float e) {
  if (!(e >= kLowEnergy)) return 0.0f;
  const float et = e + EEDECO(theta, phi, e);
  float en[2], u[2];
  if (!look_up(theta, phi, et, 1, 5, en, u)) return 0.0f;
  return std::max(0.0f, log_line(en, u, et));
}

void EECLER(float e, float theta, float phi, float& errel, float& erth, float& erph, float& erx) {
  errel = 0.0f, erth = erph = 0.001f, erx = 0.0f;
  if (!(e >= kLowEnergy)) return;
  const float et = e + EEDECO(theta, phi, e);
  float en[2], u[2];
  if (!look_up(theta, phi, et, 1, 7, en, u)) return;
  const float r1 = 1.0f / std::sqrt(en[0]), r2 = 1.0f / std::sqrt(en[1]);
  const float b = en[1] == en[0] ? 0.0f : (u[1] - u[0]) / (r2 - r1);
  errel = u[0] - b * r1 + b / std::sqrt(et);
  if (look_up(theta, phi, et, 1, 9, en, u)) erth = log_line(en, u, et) * kDegRad;
  if (look_up(theta, phi, et, 1, 11, en, u)) erph = log_line(en, u, et) / (280.0f * std::cos(theta));
}

void EECRNG(float& thmin, float& thmax, float& phmin, float& phmax) {
  thmin = thmax = phmin = phmax = 0.0f;
  const int cl = alive(EELINK.I(eel::kEECL));
  const int bl = alive(down(cl, 2));
  if (cl == 0 || bl == 0) return;
  const int nlive = std::min(IQ(cl + 2) - IQ(cl + 3), nd(bl) / 3);
  for (int j = 0; j < nlive; ++j) {
    int type = 0;
    float x, y, z, len, za, zb;
    EEBXYZ(code_of(Q(bl + 3 * j + 1)), type, x, y, z, len, za, zb);
    if (type == 0) continue;
    z = std::fabs(z);
    float rmin = 1e30f, rmax = 0.0f;
    for (const float dx : {-kHalfBlock, kHalfBlock})
      for (const float dy : {-kHalfBlock, kHalfBlock}) {
        const float cx = x + dx, cy = y + dy, r = std::sqrt(cx * cx + cy * cy);
        rmin = std::min(rmin, r), rmax = std::max(rmax, r);
        const float pc = std::atan2(cy, cx);
        if (phmin == 0.0f && phmax == 0.0f) {
          phmin = phmax = pc;
        } else {
          if (wrap_azimuth(pc - phmin) < 0.0f) phmin = pc;
          if (wrap_azimuth(pc - phmax) > 0.0f) phmax = pc;
        }
      }
    const float ta = std::atan(rmin / (z + len)), tb = std::atan(rmax / z);
    if (ta < thmin || thmin == 0.0f) thmin = ta;
    if (tb > thmax || thmax == 0.0f) thmax = tb;
  }
  if (code_of(Q(bl + 1)) / 10000 == 1) {
    const float lo = kPi - thmax, hi = kPi - thmin;
    thmin = lo, thmax = hi;
  }
}

void EEEFIX() {
  const int cl = alive(EELINK.I(eel::kEECL));
  if (cl == 0 || !(Q(cl + 5) >= kLowEnergy)) return;
  const int version = int_of(rword(table_top(2), 1));
  if (version != 126 && version != 127) return;
  if (LEEMCF() && iword(alive(RCLINK.I(lk::kMC)), 7) < 129) return;
  Q(cl + 7) /= 1.026f;
  Q(cl + 8) /= 1.026f;
}

void EEPOSC() {
  const int cl = alive(EELINK.I(eel::kEECL));
  const int head = alive(EELINK.I(eel::kEECH));
  const int bl = alive(down(cl, 2));
  if (cl == 0 || head == 0 || bl == 0) return;
  const float wth = Q(head + 9), wph = Q(head + 10);
  const int npass = int_of(Q(head + 11));
  const int nb = std::min(IQ(cl + 2), nd(bl) / 3);
  const float e5 = Q(cl + 5);
  if (nb < 1 || npass < 1 || !(e5 > 0.0f)) return;

  struct Block {
    float e, err, x, y, z, r, phi;
  };
  std::vector<Block> b(nb);
  for (int j = 0; j < nb; ++j) {
    int type = 0;
    float len, za, zb;
    Block& k = b[j];
    EEBXYZ(code_of(Q(bl + 3 * j + 1)), type, k.x, k.y, k.z, len, za, zb);
    k.e = Q(bl + 3 * j + 2), k.err = Q(bl + 3 * j + 3);
    k.z = std::fabs(k.z), k.r = std::sqrt(k.x * k.x + k.y * k.y), k.phi = std::atan2(k.y, k.x);
  }
  const bool first_end1 = code_of(Q(bl + 1)) / 10000 == 1;
  double su = 0, sv = 0, sux = 0, suy = 0, sur = 0, sur2 = 0, svd = 0, svd2 = 0, svx = 0, svy = 0, sez = 0, ss2 = 0;
  float theta = 0.0f, phi = 0.0f, zc = 0.0f, rr = 0.0f, rho1 = 0.0f, rho2 = 0.0f, x2 = 0.0f, y2 = 0.0f;
  for (int pass = 1; pass <= npass; ++pass) {
    const float depth = pass == 1 ? 15.0f : EEZOFF(theta, phi, e5);
    su = sv = sux = suy = sur = sur2 = svd = svd2 = svx = svy = sez = ss2 = 0;
    for (const Block& k : b) {
      const double u = k.e >= 0.0f ? std::pow(k.e, wth) : 0.0, v = k.e >= 0.0f ? std::pow(k.e, wph) : 0.0;
      const double dphi = k.phi - b[0].phi;
      su += u, sv += v, sux += u * k.x, suy += u * k.y, sur += u * k.r, sur2 += u * k.r * k.r;
      svd += v * dphi, svd2 += v * dphi * dphi, svx += v * k.x, svy += v * k.y;
      sez += k.e * (k.z + depth), ss2 += k.err * k.err;
    }
    if (!(su > 0.0) || !(sv > 0.0)) return;
    const float x1 = static_cast<float>(sux / su), y1 = static_cast<float>(suy / su);
    x2 = static_cast<float>(svx / sv), y2 = static_cast<float>(svy / sv);
    rho1 = std::sqrt(x1 * x1 + y1 * y1), rho2 = std::sqrt(x2 * x2 + y2 * y2);
    zc = static_cast<float>(sez / e5);
    if (first_end1) zc = -zc;
    rr = std::sqrt(zc * zc + rho1 * rho1);
    // No position without a finite, non-zero distance (blocks of infinite
    // or damaged energies): the cluster stays unmeasured.
    if (!(rr > 0.0f) || !std::isfinite(rr) || !std::isfinite(rho2)) return;
    theta = std::acos(zc / rr);
    phi = std::atan2(y2, x2);
  }
  Q(cl + 7) = e5 + EEDECO(theta, phi, e5);
  Q(cl + 9) = theta;
  Q(cl + 11) = phi;
  const float scale = rho2 > 0.0f ? rho1 / rho2 : 0.0f;
  Q(cl + 13) = x2 * scale / rr;
  Q(cl + 14) = y2 * scale / rr;
  Q(cl + 15) = zc / rr;
  Q(cl + 20) = rr;

  float errel, erth, erph, erx;
  EECLER(e5, theta, phi, errel, erth, erph, erx);
  const float s = static_cast<float>(std::sqrt(ss2)), e7 = Q(cl + 7);
  Q(cl + 6) = std::sqrt(e5 * errel * e5 * errel + s * s);
  Q(cl + 8) = std::sqrt(e7 * errel * e7 * errel + (s * e7 / e5) * (s * e7 / e5));
  Q(cl + 10) = std::fabs(erth);
  Q(cl + 12) = std::fabs(erph);
  Q(cl + 21) = erx;
  Q(cl + 26) = errel * e7;
  Q(cl + 27) = erth;
  Q(cl + 28) = erph;

  EECRNG(Q(cl + 16), Q(cl + 17), Q(cl + 18), Q(cl + 19));
  Q(cl + 22) = static_cast<float>(std::sqrt(std::fabs(sur2 / su - (sur / su) * (sur / su))));
  Q(cl + 23) = rho1 * static_cast<float>(std::sqrt(std::fabs(svd2 / sv - (svd / sv) * (svd / sv))));
  EEEFIX();
}

void EETRAJ(float theta, float phi, int& nblk, int32_t* codes, float* paths, float& rin, float& rout) {
  QGTRAJ(theta, phi, nblk, codes, paths, rin, rout);
}
