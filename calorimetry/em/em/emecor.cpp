// Energy corrections by cluster class: the class of each EMCL from the
// kinds it holds, its energy and direction from the source clusters, the
// presampler and barrel/end-cap gap corrections, and the shower shape.
#include <algorithm>
#include <cmath>
#include <string>

#include "calorimetry/em/em/detail/blocks.hpp"
#include "calorimetry/em/em/em.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::live;

namespace {

// Both tables below fill these fields by position, so a field added or moved here must be added or
// moved in all four rows.
struct Params {
  float c, t, eb, et, e2, e2t;   // energy terms
  float pb, p2, ep;              // presampler terms (ECORPB only)
  float dconst, dt, drtem, dtrtem;
};
// Row 0 serves mode 1 and row 1 serves modes 2 and 3, as set_of chooses. The three zeros are the
// presampler terms, which ECNOPB does not read.
constexpr Params kNoPb[2] = {
    {0.187426f, 0.370562f, -0.010031f, 0.149555f, -5.4e-05f, -0.002049f, 0, 0, 0, 0.018853f, 0.006626f, 0.062364f,
     0.153654f},
    {0.289978f, 0.424784f, 0.013968f, 0.27521f, -0.000462f, -0.004405f, 0, 0, 0, 0.017625f, -0.012739f, 0.070375f,
     0.233349f}};
constexpr Params kPb[2] = {
    {0.037033f, 0.305199f, -0.028722f, 0.015159f, 0.000206f, -0.000249f, 0.032713f, 0.00017f, 0.000383f, 0.018853f,
     0.006626f, 0.062364f, 0.153654f},
    {0.172174f, 0.455838f, -0.020151f, 0.09698f, -0.000149f, -0.00274f, 0.020046f, 0.000203f, 0.000723f, 0.017625f,
     -0.012739f, 0.070375f, 0.233349f}};

// The error of a corrected energy; zero for a non-positive energy, which
// has no square root.
float sigma(const Params& p, float ecor, float u) {
  // The negated test also turns away a NaN, for which ecor <= 0 would be false.
  if (!(ecor > 0)) return 0;
  const float r = std::sqrt(ecor);
  // The bracket is a relative error. In set 0 with u = 0 and ecor = 25 it is 0.018853 + 0.062364 /
  // 5 = 0.0313, so the error is about 0.78.
  return ecor * (p.dconst + p.dt * u + p.drtem / r + p.dtrtem * u / r);
}

// On a refusal the callers return at once, and their ecor and sige keep what was passed in. ierr
// is 1 for a mode outside 1 to 3 and 2 for theta too near zero, where 1 / sin(theta) would blow
// up.
bool set_of(int mode, float theta, int& set, int& ierr) {
  if (mode < 1 || mode > 3) return ierr = 1, false;
  if (std::fabs(theta) < 0.0001f) return ierr = 2, false;
  set = mode == 1 ? 0 : 1;
  ierr = 0;
  return true;
}

int sub(int l, int k) { return em::kind_bank(l, k); }

// Classes 1, 2, 4 and 5: the one cluster of the base kind.
bool single_base(const char* routine, int l, int kind) {
  const int b = sub(l, kind);
  const bool eb = kind == emk::kEB;
  if (b == 0) {
    REPORT(routine, 1, Severity::error, eb ? "No EMEB bank" : "No EMEE bank");
    return false;
  }
  if (em::kind_count(l, kind) > 1) {
    REPORT(routine, 2, Severity::error, eb ? "More than one EB cluster" : "More than one EE cluster");
    return false;
  }
  // A cluster that is not live ends the work without a report.
  const int s = LQ(b - 1);
  if (!live(s)) return false;
  IQ(l + 2) = zebra::bank::iword(s, 2);
  for (int w = 5; w <= 19; ++w) Q(l + w) = zebra::bank::rword(s, w);
  Q(l + 27) = 1.0f;
  // Words 7 to 12 of the source go to 28 to 33. presampler later replaces word 7, so word 28 is
  // where the source's value survives.
  for (int w = 28; w <= 33; ++w) Q(l + w) = zebra::bank::rword(s, w - 21);
  return true;
}

// The presampler words and the corrected energy of classes 4 and 6.
bool presampler(const char* routine, int code, int l) {
  const int b = sub(l, emk::kPB);
  if (b == 0) {
    REPORT(routine, code, Severity::error, "No EMPB bank");
    return false;
  }
  // The pointer starts at the lowest link address, so links[n - 1] is link 1. The call must come
  // first: it fills word 35, which the next line reads as x.
  EMPBCL(l, em::kind_count(l, emk::kPB), &LQ(b - em::kind_count(l, emk::kPB)));
  const float e = Q(l + 5), x = Q(l + 35), th = Q(l + 9);
  float ecor = 0, sige = 0;
  int ierr = 0;
  ECNOPB(1, e, th, ecor, sige, ierr);
  Q(l + 50) = ecor;
  ECNOPB(2, e, th, ecor, sige, ierr);
  Q(l + 47) = ecor;
  ECORPB(1, e, x, th, ecor, sige, ierr);
  // sige is saved before the next call overwrites it, so word 52 belongs to the mode 1 energy in
  // word 51.
  Q(l + 51) = ecor, Q(l + 52) = sige;
  ECORPB(2, e, x, th, ecor, sige, ierr);
  Q(l + 49) = ecor;
  IQ(l + 4) = emcl::kBitEB | emcl::kBitPB;
  // EMTIDY sorts the clusters on word 7, so this choice of the mode 2 energy also affects their
  // order.
  Q(l + 7) = Q(l + 49);
  return true;
}

// Words 34 to 40 are filled and word 7 is left alone: the end-cap presampler brings no energy
// correction. code is the caller's report number.
bool pe_words(const char* routine, int code, int l) {
  const int b = sub(l, emk::kPE);
  if (b == 0) {
    REPORT(routine, code, Severity::error, "No EMPE bank");
    return false;
  }
  const int n = em::kind_count(l, emk::kPE);
  EMPECL(l, n, &LQ(b - n));
  return true;
}

// Classes 3, 9 and 13 end here. mark is not called for them, so words 3 and 4 stay as they were,
// though EMECOR has already counted the class.
void dummy(const char* routine, int l, const char* text) {
  (void)l;
  REPORT(routine, 1, Severity::warning, text);
}

// Called before the steps that can fail, so the class and bits are there even when a routine gives
// up early.
void mark(int l, int c, int bits) { IQ(l + 3) = c, IQ(l + 4) = bits; }

}  // namespace

// n follows the kind order EB, PB, EE, PE and the three FD kinds. The order of the tests is part
// of the result, as later ones rely on earlier ones having taken their cases. For example, one EB
// and two PB give s = 3 and npb + 1 = 3, so class 4.
int em::cluster_class(const int* n) {
  const int neb = n[0], npb = n[1], nee = n[2], npe = n[3], nfd = n[4] + n[5] + n[6];
  const int s = neb + npb + nee + npe + nfd;
  if (s == 0) return 0;  // an EMCL holding nothing has no class
  // A lone PB or PE cluster gets 0, and EMECOR then skips the EMCL without counting it.
  if (s == 1) return neb == 1 ? 1 : nee == 1 ? 2 : nfd == 1 ? 3 : 0;
  if (neb == 1 && npb + 1 == s) return 4;
  if (nee == 1 && npe + 1 == s) return 5;
  if (neb > 1 && neb + npb == s) return 6;
  if (nee > 1 && nee + npe == s) return 7;
  // Both counts are above zero here, because EB alone or EE alone has already returned as class 1,
  // 2, 6 or 7.
  if (neb + nee == s) return 8;
  if (nee + nfd == s) return 9;
  if (neb > 0) {
    if (nee == 0) return 0;
    if (npb > 0 && neb + nee + npb == s) return 10;
    if (npe > 0 && neb + nee + npe == s) return 11;
    if (npb > 0 && npe > 0) return 12;
  }
  // An EMCL with EB clusters can arrive here too: one EB, one EE, one PE and one FD sum to 4, miss
  // the class 11 sum of 3, and become class 13.
  if (nee > 0 && nfd > 0 && npe > 0) return 13;
  return 0;
}

// Must run before EMTIDY, while EC link 6 still leads to the bare chain of EMCLs.
void EMECOR() {
  using Routine = void (*)(int);
  static constexpr Routine routines[emcl::kClasses] = {EMEC01, EMEC02, EMEC03, EMEC04, EMEC05, EMEC06, EMEC07,
                                                       EMEC08, EMEC09, EMEC10, EMEC11, EMEC12, EMEC13};
  // cur is a reference into the declared link area, which Zebra keeps up to date if banks move.
  int32_t& cur = EMCLNT.I(emlt::kCluster);
  for (cur = zebra::bank::down(RCLINK.I(lk::kEC), 6); live(cur); cur = LQ(cur)) {
    // The routines write at fixed word numbers up to 52, so a bank shorter than the booked size is
    // passed over.
    if (IQ(cur - 4) != EMCBKD.I(1) || zebra::bank::nd(cur) < emcl::kWords) continue;
    int n[emk::kKinds];
    for (int k = 1; k <= emk::kKinds; ++k) n[k - 1] = em::kind_count(cur, k);
    const int c = em::cluster_class(n);
    if (c == 0) continue;
    const int ems = zebra::bank::down(RCLINK.I(lk::kECS), 6);
    // Raised before the routine runs, so the statistics include clusters whose corrections give
    // up.
    if (zebra::bank::nd(ems) >= c) ++IQ(ems + c);
    routines[c - 1](cur);
  }
  cur = 0;
}

void EMEC01(int l) {
  mark(l, 1, emcl::kBitEB);
  if (!single_base("EMEC01", l, emk::kEB)) return;
  float ecor = 0, sige = 0;
  int ierr = 0;
  ECNOPB(1, Q(l + 5), Q(l + 9), ecor, sige, ierr);
  // Each pair is stored only if the call accepted theta; otherwise the words keep their former
  // content.
  if (ierr == 0) Q(l + 50) = ecor, Q(l + 52) = sige;
  ECNOPB(2, Q(l + 5), Q(l + 9), ecor, sige, ierr);
  if (ierr == 0) Q(l + 47) = ecor, Q(l + 49) = sige;
  EMCLSH(l);
}
void EMEC02(int l) {
  mark(l, 2, emcl::kBitEE);
  if (single_base("EMEC02", l, emk::kEE)) EMCLSH(l);
}
void EMEC03(int l) { dummy("EMEC03", l, "Dummy EMEC03 called"); }
void EMEC04(int l) {
  mark(l, 4, emcl::kBitEB);
  // The order matters: presampler reads words 5 and 9, which single_base has just copied, and
  // EMCLSH is left out if either fails.
  if (single_base("EMEC04", l, emk::kEB) && presampler("EMEC04", 3, l)) EMCLSH(l);
}
void EMEC05(int l) {
  mark(l, 5, emcl::kBitEE);
  if (single_base("EMEC05", l, emk::kEE) && pe_words("EMEC05", 3, l)) EMCLSH(l);
}
void EMEC06(int l) {
  mark(l, 6, emcl::kBitEB);
  // EMMELG must go first: it supplies the summed energy and theta for presampler, and would
  // overwrite the word 7 that presampler sets.
  EMMELG(l);
  if (presampler("EMEC06", 1, l)) EMCLSH(l);
}
void EMEC07(int l) {
  mark(l, 7, emcl::kBitEE);
  EMMELG(l);
  if (pe_words("EMEC07", 1, l)) EMCLSH(l);
}
void EMEC08(int l) {
  mark(l, 8, emcl::kBitEB | emcl::kBitEE);
  EMMELG(l);
  EMCLSH(l);
}
void EMEC09(int l) { dummy("EMEC09", l, "Dummy EMEC09 called"); }
void EMEC10(int l) {
  mark(l, 10, emcl::kBitEB | emcl::kBitEE);
  // The PB clusters of this class add no presampler words; the energy change comes from the
  // barrel/end-cap correction inside EMMELG.
  EMMELG(l);
  EMCLSH(l);
}
void EMEC11(int l) {
  mark(l, 11, emcl::kBitEB | emcl::kBitEE);
  EMMELG(l);
  EMCLSH(l);
}
void EMEC12(int l) {
  mark(l, 12, emcl::kBitEB | emcl::kBitEE);
  EMMELG(l);
  EMCLSH(l);
}
void EMEC13(int l) { dummy("EMEC13", l, "Dummy EMEC13 called"); }

void ECNOPB(int mode, float e, float theta, float& ecor, float& sige, int& ierr) {
  int s = 0;
  if (!set_of(mode, theta, s, ierr)) return;
  const Params& p = kNoPb[s];
  // u is 0 at 90 degrees and 1 at 30 degrees, so the terms with u vanish for a cluster at 90
  // degrees.
  const float u = 1 / std::sin(theta) - 1;
  // Mode 1 with e = 10 and u = 0 gives 10 + 0.187426 - 0.10031 - 0.0054 = 10.0817.
  ecor = e + p.c + p.t * u + p.eb * e + p.et * e * u + p.e2 * e * e + p.e2t * e * e * u;
  sige = sigma(p, ecor, u);
}

void ECORPB(int mode, float e, float x, float theta, float& ecor, float& sige, int& ierr) {
  int s = 0;
  if (!set_of(mode, theta, s, ierr)) return;
  const Params& p = kPb[s];
  const float u = 1 / std::sin(theta) - 1;
  // Mode 1 with e = 10, x = 2 and u = 0 gives about 9.844, of which the three terms in x supply
  // 0.0738.
  ecor = e + p.c + p.pb * x + p.p2 * x * x + p.ep * e * x + p.t * u + p.eb * e + p.et * e * u + p.e2 * e * e +
         p.e2t * e * e * u;
  sige = sigma(p, ecor, u);
}

void EMPBCL(int l, int n, const int32_t* links) {
  if (n <= 0) return;
  float sum = 0, big = 0;
  int lead = 0;
  // links runs from the sub-bank's link n to link 1: cluster j at links[n - j].
  for (int j = 1; j <= n; ++j) {
    const int c = links[n - j];
    if (!live(c)) continue;
    const float e = zebra::bank::rword(c, 5);
    sum += e;
    // The test on lead lets the first live cluster lead even with a negative energy.
    if (lead == 0 || e > big) big = e, lead = c;
  }
  Q(l + 34) = static_cast<float>(n);
  Q(l + 35) = sum;
  Q(l + 36) = big;
  // The direction is that of the leading cluster, not a mean as in EMPECL.
  if (lead != 0)
    for (int w = 0; w < 4; ++w) Q(l + 37 + w) = zebra::bank::rword(lead, 9 + w);
}

void EMPECL(int l, int n, const int32_t* links) {
  if (n <= 0) return;
  double sum = 0, big = 0, th = 0, sth = 0, ph = 0, sph = 0;
  for (int j = 1; j <= n; ++j) {
    const int c = links[n - j];
    if (!live(c)) continue;
    const double e = zebra::bank::rword(c, 7);
    sum += e;
    big = std::max(big, e);
    th += zebra::bank::rword(c, 9) * e;
    // Errors are weighted by energy and added in quadrature; the root is taken and divided by the
    // energy sum below.
    sth += std::pow(zebra::bank::rword(c, 10) * e, 2);
    ph += zebra::bank::rword(c, 11) * e;
    sph += std::pow(zebra::bank::rword(c, 12) * e, 2);
  }
  Q(l + 34) = static_cast<float>(n);
  Q(l + 35) = static_cast<float>(sum);
  Q(l + 36) = static_cast<float>(big);
  // The sums are already stored at this point. Only the direction words are zeroed, since dividing
  // by so small a sum would give wild values.
  if (sum < 1e-06) {
    REPORT("EMPECL", 1, Severity::warning, "EMPECL : Neglibible total energy in PE");
    for (int w = 37; w <= 40; ++w) Q(l + w) = 0;
    return;
  }
  // Energies 3 and 1 at theta 1.0 and 1.4 give (3 + 1.4) / 4 = 1.1.
  Q(l + 37) = static_cast<float>(th / sum);
  Q(l + 38) = static_cast<float>(std::sqrt(sth) / sum);
  Q(l + 39) = static_cast<float>(ph / sum);
  Q(l + 40) = static_cast<float>(std::sqrt(sph) / sum);
}

void EMMELG(int l) {
  double n2 = 0, e5 = 0, s6 = 0, e7 = 0, s8 = 0, x = 0, y = 0, z = 0, s10 = 0, s12 = 0, eeb = 0, eee = 0;
  float th_lo = 9999, th_hi = -9999, ph_lo = 0, ph_hi = 0;
  int count = 0;
  // Brings the difference of two angles into -pi to pi by one turn, so that phi edges can be
  // compared across the zero of phi.
  auto wrap = [](float d) {
    if (d > 3.1415927f) d -= 6.2831855f;
    if (d < -3.1415927f) d += 6.2831855f;
    return d;
  };
  for (int kind : {emk::kEB, emk::kEE}) {
    const int b = sub(l, kind);
    for (int j = 1; j <= em::kind_count(l, kind); ++j) {
      const int c = LQ(b - j);
      if (!live(c)) continue;
      auto r = [c](int w) { return static_cast<double>(zebra::bank::rword(c, w)); };
      const double e = r(5);
      n2 += zebra::bank::iword(c, 2);
      e5 += e, s6 += r(6) * r(6), e7 += r(7), s8 += r(8) * r(8);
      // Directions are added as vectors weighted by raw energy, so the jump of phi by a full turn
      // does no harm to the mean.
      x += e * r(13), y += e * r(14), z += e * r(15);
      s10 += std::pow(e * r(10), 2), s12 += std::pow(e * r(12), 2);
      (kind == emk::kEB ? eeb : eee) += e;
      th_lo = std::min(th_lo, static_cast<float>(r(16)));
      th_hi = std::max(th_hi, static_cast<float>(r(17)));
      // Both edges at zero mean that no cluster has set them yet.
      if (ph_lo == 0 && ph_hi == 0) {
        ph_lo = static_cast<float>(r(18)), ph_hi = static_cast<float>(r(19));
      } else {
        // With ph_lo = 0.1 and a new edge of 6.2 the difference 6.1 wraps to -0.18, so 6.2 becomes
        // the lower edge and the range runs through zero.
        if (wrap(static_cast<float>(r(18)) - ph_lo) < 0) ph_lo = static_cast<float>(r(18));
        if (wrap(static_cast<float>(r(19)) - ph_hi) > 0) ph_hi = static_cast<float>(r(19));
      }
      ++count;
    }
  }
  // Damaged block counts can sum beyond the word.
  IQ(l + 2) = static_cast<int>(std::clamp(n2, -2147483648.0, 2147483647.0));
  Q(l + 5) = static_cast<float>(e5);
  Q(l + 6) = static_cast<float>(std::sqrt(s6));
  Q(l + 7) = static_cast<float>(e7);
  Q(l + 8) = static_cast<float>(std::sqrt(s8));
  // A cluster of no energy or no direction keeps zero direction words.
  const double r = std::sqrt(x * x + y * y + z * z);
  if (r > 0) {
    Q(l + 13) = static_cast<float>(x / r), Q(l + 14) = static_cast<float>(y / r), Q(l + 15) = static_cast<float>(z / r);
    // Rounding can push z / r just past 1, where acos gives NaN.
    Q(l + 9) = static_cast<float>(std::acos(std::clamp(z / r, -1.0, 1.0)));
    Q(l + 11) = static_cast<float>(std::atan2(y, x));
  }
  if (e5 != 0) {
    Q(l + 10) = static_cast<float>(std::sqrt(s10) / e5);
    Q(l + 12) = static_cast<float>(std::sqrt(s12) / e5);
  }
  Q(l + 16) = th_lo, Q(l + 17) = th_hi, Q(l + 18) = ph_lo, Q(l + 19) = ph_hi;
  Q(l + 27) = static_cast<float>(count);
  for (int w = 28; w <= 33; ++w) Q(l + w) = Q(l + w - 21);
  if (eeb > 0 && eee > 0) {
    // The gap loss is added to the raw sum, not to the sum of the clusters' word 7. Word 28 is set
    // again because the copy above took the earlier value.
    Q(l + 7) = static_cast<float>(e5) + EBEEDE(Q(l + 9), static_cast<float>(eeb), static_cast<float>(eee));
    Q(l + 28) = Q(l + 7);
  }
}

// Returns the energy to add for the gap. Each row of coeff gives the loss at one corrected energy
// en[j] as a polynomial in ln(ee / eb), and the loss is linear between rows. The first argument is
// not used.
float EBEEDE(float, float eb, float ee) {
  static constexpr float en[5] = {1, 2, 5, 15, 45};
  static constexpr float xmin[5] = {-2.5f, -3.7f, -4, -5.5f, -6.5f}, xmax[5] = {3.5f, 4.5f, 5.5f, 6.5f, 7};
  static constexpr float coeff[5][7] = {{0.65f, -0.02614f, -0.01054f, 0.0145f, -0.004938f, 0, 0},
                                        {1.478f, -0.05098f, -0.05994f, 0.00473f, 0.0006231f, 0.0005665f, -0.0001578f},
                                        {3.365f, -0.1538f, -0.1106f, -0.01286f, 0.004947f, 0.001407f, -0.0002726f},
                                        {8.752f, -0.5389f, -0.3053f, 0.008031f, 0.009642f, 0.0001907f, -0.0001422f},
                                        {24.1f, -1.501f, -0.9402f, 0.05003f, 0.02601f, -0.0004885f, -0.0002606f}};
  const float t = eb + ee;
  if (!(t >= 0.25f) || !(eb > 0) || !(ee > 0)) return 0;
  const float x = std::log(ee / eb);
  float p[5];
  for (int j = 0; j < 5; ++j) {
    // Each row has its own range of x; holding x at the end of it keeps the polynomial from
    // running away outside.
    const float xj = std::clamp(x, xmin[j], xmax[j]);
    float s = 0;
    for (int k = 6; k >= 0; --k) s = s * xj + coeff[j][k];
    p[j] = s;
  }
  int j = 4;
  for (int i = 1; i <= 4; ++i)
    if (t + p[i] <= en[i]) {
      j = i;
      break;
    }
  // At the top the last row's loss is used as it stands: t = 30 with eb = ee gives 54.1, so 24.1
  // is returned.
  if (t + p[j] >= 45) return p[j];
  // The rows stand at corrected energies, so the loss d must satisfy d = p[j - 1] + (t + d - en[j
  // - 1]) * f; solving for d brings the division by 1 - f. With t = 3 and eb = ee, j is 3, f is
  // 0.5387 and d is 4.96.
  const float f = (p[j] - p[j - 1]) / (en[j] - en[j - 1]);
  return (p[j - 1] + (t - en[j - 1]) * f) / (1 - f);
}

// Needs words 5, 9 and 11 already set, as the energy and axis that the shape is measured against.
void EMCLSH(int l) {
  const float th0 = Q(l + 9), ph0 = Q(l + 11), e0 = Q(l + 5);
  float list[100] = {};
  double sum = 0, px = 0, py = 0, pz = 0, dsum = 0;
  float th1 = 0, ph1 = 0, th2 = 0, ph2 = 0, d1 = 0;
  auto dphi = [](float a, float b) {
    float d = std::fabs(a - b);
    if (d > 3.141593f) d = std::fabs(6.283186f - d);
    return d;
  };
  for (int kind : {emk::kEB, emk::kEE}) {
    const int b = sub(l, kind);
    for (int j = 1; j <= em::kind_count(l, kind); ++j) {
      const int c = LQ(b - j);
      if (!live(c)) continue;
      const em::detail::Blocks bl = em::detail::blocks_of(c, false);
      for (int k = 0; k < bl.n; ++k) {
        const int code = bl.code(k);
        const float e = bl.energy(k);
        float th = 0, ph = 0;
        if (kind == emk::kEB) {
          float t[3], p[3];
          EBTHPH(code, t, p);
          th = t[1], ph = p[1];
        } else {
          int type = 0;
          float x = 0, y = 0, z = 0, len = 0, za = 0, zb = 0;
          EEBXYZ(code, type, x, y, z, len, za, zb);
          th = std::atan2(std::sqrt(x * x + y * y), z);
          ph = std::atan2(y, x);
        }
        sum += e;
        px += e * std::sin(th) * std::cos(ph), py += e * std::sin(th) * std::sin(ph), pz += e * std::cos(th);
        const float dp = dphi(ph, ph0), dt = th - th0, d = std::sqrt(dp * dp + dt * dt);
        dsum += e * d;
        // Finds the place in a list kept in falling order. A block of zero or negative energy runs
        // to 100 and is not listed, though it has entered the sums above.
        int pos = 0;
        while (pos < 100 && !(list[pos] < e)) ++pos;
        if (pos == 100) continue;
        std::copy_backward(list + pos, list + 99, list + 100);
        list[pos] = e;
        // The old leader moves down to second place, so the two stored directions stay in step
        // with list[0] and list[1].
        if (pos == 0) {
          th2 = th1, ph2 = ph1;
          th1 = th, ph1 = ph, d1 = d;
        } else if (pos == 1) {
          th2 = th, ph2 = ph;
        }
      }
    }
  }
  // A cluster of no raw energy has no shape: its words stay zero.
  if (!(e0 != 0)) return;
  int n90 = 0;
  double run = 0;
  for (int k = 0; k < 100; ++k) {
    run += list[k];
    // With e0 = 10 and blocks of 6, 2 and 1.5 the running sums are 6, 8 and 9.5, so n90 is 3.
    if (run / e0 >= 0.9) {
      n90 = k + 1;
      break;
    }
  }
  if (n90 == 0) n90 = 100;
  Q(l + 20) = static_cast<float>(dsum / e0);
  Q(l + 21) = d1;
  Q(l + 22) = static_cast<float>(n90);
  Q(l + 23) = list[0] / e0;
  Q(l + 24) = list[1] / e0;
  const float d12p = dphi(ph1, ph2), d12t = th1 - th2;
  Q(l + 25) = std::sqrt(d12p * d12p + d12t * d12t);
  // The invariant mass of the blocks taken as massless: two of 5 at right angles give sqrt(100 -
  // 50) = 7.07. The floor at zero catches a difference that rounding makes negative.
  Q(l + 26) = static_cast<float>(std::sqrt(std::max(0.0, sum * sum - (px * px + py * py + pz * pz))));
}
