// The end-cap parameterisation tables: energy correction, shower depth and
// the means and spreads of E/P, theta and phi by energy, polar bin and
// azimuth bin, as a tree EEPA - EEPE - EEPT - EEPP below EECT; three
// built-in variants when the database holds none, and their print.
#include <cmath>
#include <string>

#include "calorimetry/em/ee/detail/eepar.hpp"
#include "calorimetry/em/ee/detail/eepar_tables.hpp"
#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"

namespace {

using namespace ee::detail;
using fortran::F;
using fortran::I;
using fortran::X;

// The polar bins (degrees); bins 8-10 and 32-34 have two azimuth bins.
constexpr float kTheta[41][2] = {
    {10, 12},     {12, 12.5},   {12.5, 13},   {13, 13.5},   {13.5, 14},   {14, 14.5},   {14.5, 15},
    {15, 16},     {16, 17},     {17, 18},     {18, 20},     {20, 22},     {22, 24},     {24, 26},
    {26, 28},     {28, 30},     {30, 32},     {32, 34},     {34, 35},     {35, 36},     {36, 144},
    {144, 145},   {145, 146},   {146, 148},   {148, 150},   {150, 152},   {152, 154},   {154, 156},
    {156, 158},   {158, 160},   {160, 162},   {162, 163},   {163, 164},   {164, 165},   {165, 165.5},
    {165.5, 166}, {166, 166.5}, {166.5, 167}, {167, 167.5}, {167.5, 168}, {168, 170}};
bool split_phi(int bin) { return (bin >= 8 && bin <= 10) || (bin >= 32 && bin <= 34); }

// Each variant serves a simulation whose glass gives `light` times the
// raw energy of the calibration sample's: the tables of versions 126 and
// 127 the older glass (real data and later simulations are brought back
// to it by the cluster's fixed scale), those of version 136 the brighter
// glass of the simulations from version 129 on, which nothing rescales.
struct Variant {
  float version;
  int nenergies;
  float light;
};
constexpr Variant kVariants[3] = {{126.0f, 5, 1.0f}, {127.0f, 5, 1.0f}, {136.0f, 6, 1.026f}};

// The energy correction at node energy e for a glass `light` times as
// bright as the one whose correction is de: the mean raw energy e - de
// scales with the light.
float brighter(float de, float e, float light) { return e - light * (e - de); }
constexpr float kEnergies[6] = {1, 2, 5, 15, 45, 100};

// Rows measured on the calibration sample of variant 1, kept as they were
// found: energy, theta minimum, phi minimum, then the eleven words from N on.
struct Kept {
  float e, theta, phi, w[9];
};
constexpr Kept kKept[] = {
    {1, 10, 0, {20, 0.6514f, 38.0827f, 0.9244f, 0.4155f, -0.7727f, 0.7927f, -32.8013f, 26.6941f}},
    {1, 15, 0, {190, 0.6439f, 16.9244f, 0.8856f, 0.336f, -0.154f, 1.0101f, -30.5726f, 17.0888f}},
    {1, 20, 0, {456, 0.5146f, 7.0194f, 1.009f, 0.1548f, -0.0102f, 0.659f, -32.6191f, 14.4856f}},
    {45, 10, 0, {477, 36.4448f, 54.7201f, 0.352f, 0.1727f, -1.2171f, 0.5144f, -1.0375f, 8.5224f}},
    {45, 20, 0, {442, 7.0121f, 16.8058f, 0.9802f, 0.0428f, 0.0193f, 0.1804f, -1.1738f, 1.7304f}},
    {45, 168, 0, {461, 35.9852f, 53.9029f, 0.3626f, 0.1823f, 1.1938f, 0.5252f, -1.6508f, 8.0436f}},
};

// Leakage at the inner edge of the end cap (near the beam) and at the outer
// edge (towards the barrel), 0 in the body: 1 at the innermost bin.
float edge(float theta) {
  constexpr float kPts[5][2] = {{11, 1}, {15.5f, 0.32f}, {21, 0}, {33, 0}, {35.5f, 0.3f}};
  if (theta <= kPts[0][0]) return kPts[0][1];
  for (int k = 1; k < 5; ++k)
    if (theta <= kPts[k][0])
      return kPts[k - 1][1] + (theta - kPts[k - 1][0]) * (kPts[k][1] - kPts[k - 1][1]) / (kPts[k][0] - kPts[k - 1][0]);
  return kPts[4][1];
}

// The smooth description of a bin: eleven words.
void model(const Variant& v, float e, const float* th, const float* ph, float* w) {
  w[0] = ph[0], w[1] = ph[1];
  for (int k = 2; k < 11; ++k) w[k] = 0.0f;
  const float c = 0.5f * (th[0] + th[1]);
  if (th[0] < 90.0f && th[1] > 90.0f) return;   // the barrel's range: no entries
  const float f = c <= 90.0f ? c : 180.0f - c, side = c <= 90.0f ? -1.0f : 1.0f;
  const float g = edge(f) + (ph[0] > 11.0f ? 0.05f : 0.0f), le = std::log(e), l = le / std::log(45.0f);
  w[2] = std::round(450.0f - 430.0f * g * std::max(0.0f, 1.0f - l));
  w[3] = brighter(0.367f * (1.0f - g) + 0.22f * g + e * (0.148f + g * (0.285f + 0.38f * l)), e, v.light);
  w[4] = 7.02f + 2.57f * le + g * (31.06f + 1.8f * le);
  w[5] = 1.009f - 0.029f * l - g * (0.085f + 0.54f * l);
  w[6] = 0.0232f + 0.1316f / std::sqrt(e) + g * (0.2607f - 0.1308f * l);
  w[7] = side * g * (0.77f + 0.45f * l);
  w[8] = std::max(0.05f, 0.659f - 0.1258f * le + g * (0.134f + 0.2f * l));
  w[9] = -32.6f + 8.26f * le;
  w[10] = std::max(0.3f, 14.49f - 3.35f * le + g * (12.2f - 1.2f * le));
}

// The words measured on the simulation's calibration sample replace the
// model's where the sample saw showers: N, DE (for the variant's glass),
// Zoff, rms(E/P), rms(theta), rms(phi).
void measured(const Variant& v, int node, int bin, int azimuth, float* w) {
  const float* m = ee::par_measured(node, bin, azimuth);
  if (m[0] <= 0.0f) return;
  w[2] = m[0], w[3] = brighter(m[1], kEnergies[node], v.light), w[4] = m[2], w[6] = m[3], w[8] = m[4], w[10] = m[5];
}

const Kept* kept(int variant, float e, float theta, float phi) {
  if (variant != 1) return nullptr;
  for (const Kept& k : kKept)
    if (k.e == e && k.theta == theta && k.phi == phi) return &k;
  return nullptr;
}

void load(int variant) {
  const std::string who = "EEPAR" + std::to_string(variant);
  const int ct = ee::detail::eect();
  if (ct == 0) return REPORT(who, 2, Severity::error, "No EECT bank");
  if (alive(down(ct, eect::kParameter)) != 0)
    return REPORT(who, 1, Severity::error, "EE parameterisations already exist");
  EESLNK();
  const Variant& v = kVariants[variant - 1];
  int32_t& pa = EECLNK.I(eecl::kEEPA);
  pa = book(ixcons(), EECLNK.I(eecl::kEECT), eect::kParameter, "EEPA", 1, 1, 1, 3);
  Q(pa + 1) = v.version;
  for (int ie = 0; ie < v.nenergies; ++ie) {
    const float e = kEnergies[ie];
    EECLNK.I(eecl::kEEPE) = book(ixcons(), EECLNK.I(eecl::kEEPA), 1, "EEPE", 1, 1, 1, 3);
    Q(EECLNK.I(eecl::kEEPE) + 1) = e;
    for (int it = 0; it < 41; ++it) {
      EECLNK.I(eecl::kEEPT) = book(ixcons(), EECLNK.I(eecl::kEEPE), 1, "EEPT", 1, 1, 2, 3);
      Q(EECLNK.I(eecl::kEEPT) + 1) = kTheta[it][0];
      Q(EECLNK.I(eecl::kEEPT) + 2) = kTheta[it][1];
      const float phis[3] = {0.0f, split_phi(it + 1) ? 11.5f : 15.0f, 15.0f};
      for (int ip = 0; ip < (split_phi(it + 1) ? 2 : 1); ++ip) {
        const int pp = EECLNK.I(eecl::kEEPP) = book(ixcons(), EECLNK.I(eecl::kEEPT), 1, "EEPP", 0, 0, 11, 3);
        float w[11];
        model(v, e, kTheta[it], &phis[ip], w);
        measured(v, ie, it, ip, w);
        if (const Kept* k = kept(variant, e, kTheta[it][0], phis[ip]))
          for (int j = 0; j < 9; ++j) w[2 + j] = k->w[j];
        for (int j = 0; j < 11; ++j) Q(pp + 1 + j) = w[j];
      }
    }
  }
  EECLNK.I(eecl::kEEPE) = EECLNK.I(eecl::kEEPT) = EECLNK.I(eecl::kEEPP) = 0;
  REPORT(who, 3, Severity::info, "EE parameterisations loaded by " + who);
}

}  // namespace

namespace ee::detail {

int sorted_chain(int32_t& head, int* banks, int max) {
  if (alive(head) == 0) return 0;
  // One walk keeps the first banks and checks the order; a chain out of
  // order is sorted and walked again. The walk gives live banks only, each
  // once: Brent's cycle finding ends the walk of a chain leading back into
  // itself, which is then walked again as zebra::bank::chain gives it.
  bool sorted = true, looped = false;
  float last = 0.0f;
  int n = 0;
  auto take = [&](int l) {
    const float w = IQ(l - 1) >= 1 ? Q(l + 1) : 0.0f;
    if (n > 0 && !(w >= last)) sorted = false;
    last = w;
    if (n < max) banks[n] = l;
    ++n;
  };
  int tortoise = head, power = 1, lambda = 1;
  for (int l = head;;) {
    take(l);
    const int next = LQ(l);
    l = zebra::bank::live(next) ? next : 0;
    if (l == 0) break;
    if (l == tortoise) {
      looped = true;
      break;
    }
    if (power == lambda) {
      tortoise = l;
      power *= 2;
      lambda = 0;
    }
    ++lambda;
  }
  if (looped) {
    sorted = true;
    n = 0;
    for (int l : zebra::bank::chain(head)) take(l);
  }
  if (sorted) return n < max ? n : max;
  ZSORT(ixstor(), head, 1);
  n = 0;
  for (int l : zebra::bank::chain(head)) {
    if (n == max) break;
    banks[n++] = l;
  }
  return n;
}

int table_top(int mode) {
  if (mode == 1) return alive(down(down(alive(RCLINK.I(lk::kECS)), 5), 6));
  return alive(down(ee::detail::eect(), eect::kParameter));
}

}  // namespace ee::detail

void EEPAR1() { load(1); }
void EEPAR2() { load(2); }
void EEPAR3() { load(3); }

void EEPARL() {
  const int v = SZFLAG.I(szflag::kSimExperiment) % 1000;
  if (v == 1) EEPAR1();
  else if (v <= 7) EEPAR2();
  else EEPAR3();
}

void EETABP() {
  print_line(" " + std::string(78, '-'), 2, 2);
  print_line("     EE ENERGY,ANGLE CORRECTION AND RESOLUTION LOOK-UP TABLES", 1, 0);
  int32_t& pa = EECLNK.I(eecl::kEEPA);
  pa = ee::detail::table_top(2);
  if (pa == 0) return REPORT("EETABP", 2, Severity::warning, "No. EEPA header bank present");
  print_line(fortran::format(X(5), "FOR SZELM VERSION  ", I(3, ee::detail::int_of(Q(pa + 1)))), 1, 0);
  print_line("     PARAMETERISATION INFORMATION... ", 2, 1);
  print_line("  E     Theta   Theta   Phi    Phi      N     DE       Zoff      <E/P>    rms(E/P)   <theta>    "
             "rms(theta)  <phi>    rms(phi)",
             1, 0);
  std::string units =
      "(GeV) (deg)   (deg)   (deg)  (deg)          (GeV)     (cm)      (GeV)    (GeV)       (deg)       (deg)      "
      "(deg)    (deg)";
  units.resize(124, ' ');
  print_line(units, 0, 1);
  int pe[ee::detail::kMaxNodes], pt[ee::detail::kMaxNodes], pp[ee::detail::kMaxNodes];
  const int ne = ee::detail::sorted_chain(LQ(pa - 1), pe, ee::detail::kMaxNodes);
  for (int ie = 0; ie < ne; ++ie) {
    const int nt = ee::detail::sorted_chain(LQ(pe[ie] - 1), pt, ee::detail::kMaxNodes);
    for (int it = 0; it < nt; ++it) {
      const int np = ee::detail::sorted_chain(LQ(pt[it] - 1), pp, ee::detail::kMaxNodes);
      for (int ip = 0; ip < np; ++ip) {
        auto w = [&](int k) { return static_cast<double>(ee::detail::rword(pp[ip], k)); };
        print_line(fortran::format(X(1), F(4, 0, ee::detail::rword(pe[ie], 1)), X(3), F(5, 1, ee::detail::rword(pt[it], 1)),
                                   X(3), F(5, 1, ee::detail::rword(pt[it], 2)), X(3), F(4, 1, w(1)), X(3), F(4, 1, w(2)),
                                   X(3), I(4, ee::detail::int_of(w(3))), X(3), F(6, 3, w(4)), X(4), F(6, 3, w(5)), X(4),
                                   F(5, 3, w(6)), X(4), F(5, 3, w(7)), X(4), F(8, 3, w(8)), X(4), F(8, 3, w(9)), X(4),
                                   F(8, 3, w(10)), X(4), F(8, 3, w(11))));
      }
    }
  }
}

float ee::par_energy(int node) { return kEnergies[node]; }
const float* ee::par_theta(int bin) { return kTheta[bin]; }
bool ee::par_split(int bin) { return split_phi(bin + 1); }
const float* ee::par_measured(int node, int bin, int azimuth) {
  return ee::detail::kMeasured[node][bin][azimuth];
}
