// Pole-tip find routines: the cluster banks under HPCL read out as plain
// numbers and arrays (counts, one cluster's summary, its towers or strips),
// for the prints, the display and the muon matching.
#include <algorithm>
#include <cmath>

#include "calorimetry/hadron/hp.hpp"
#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using hp::cluster;
using zebra::bank::int_part;
using zebra::bank::rword;

constexpr int kMaxStrips = 500, kMaxTowers = 336;

// A count word of HPCL, 0 without it (the muon count is negative until the
// subtraction has run).
int count_word(int w) {
  const int cl = hp::hpcl();
  return cl != 0 ? std::abs(int_part(rword(cl, w))) : 0;
}

// The tower or strip list bank of a cluster bank.
int members(int l) { return zebra::bank::link(l, 1); }

float face_z(int endcap) { return endcap == 1 ? -HPMEAS.R(5) : HPMEAS.R(5); }

// z of the face behind the first tower of list bank l (HPCP, HPMP) or the
// first strip of list bank l (HPCS, HPMS).
float tower_z(int l) {
  int e = 0, s, t;
  HPUNPT(int_part(rword(l, 1)), e, s, t);
  return face_z(e);
}
float strip_z(int l) {
  int e = 0, s, ly, st;
  HPUNPS(int_part(rword(l, 1)), e, s, ly, st);
  return face_z(e);
}

float energy_error(float e) { return e > 1e-6f ? 1.17f * std::sqrt(e) : 0.0f; }

// Words 2-6 of a tower or combined cluster: energy, its error, theta, its
// error, phi, its error.
void tower_summary(int l, float& e, float& de, float& th, float& dth, float& ph, float& dph) {
  e = Q(l + 2), de = energy_error(e);
  th = Q(l + 3), dth = Q(l + 4), ph = Q(l + 5), dph = Q(l + 6);
}

// Towers of a tower list bank (address, energy pairs).
void tower_list(int l, int& n, int* endcap, int* sector, int* tower, float* energy) {
  n = std::min(zebra::bank::nd(l) / 2, kMaxTowers);
  for (int i = 0; i < n; ++i) {
    HPUNPT(int_part(Q(l + 1 + 2 * i)), endcap[i], sector[i], tower[i]);
    energy[i] = Q(l + 2 + 2 * i);
  }
}

// Strips of a strip cluster bank l (HPSC, HPSM) through its list bank.
void strip_list(int l, int& n, float* phi, float* sphi, float* z, int* endcap, int* sector, int* layer, int* strip) {
  n = 0;
  phi[0] = sphi[0] = z[0] = 0;
  if (l == 0) return;
  const int ls = members(l);
  n = std::min(zebra::bank::nd(ls), kMaxStrips);
  for (int i = 0; i < n; ++i)
    HPFSLO(int_part(Q(ls + 1 + i)), phi[i], sphi[i], z[i], endcap[i], sector[i], layer[i], strip[i]);
}

// Words 2-5 of a strip cluster: energy, its error, phi, half extent.
void strip_summary(int l, float& e, float& de, float& ph, float& dph, float& z) {
  e = de = ph = dph = 0;
  if (l == 0) return;
  e = Q(l + 2), de = Q(l + 3), ph = Q(l + 4), dph = Q(l + 5);
  z = strip_z(members(l));
}

}  // namespace

void HPFNCT(int& n) { n = count_word(1); }
void HPFNCS(int& n) { n = count_word(3); }
void HPFNFS(int& n) { n = count_word(7); }
void HPFNFT(int& n) { n = count_word(9); }
void HPFNMU(int& n) { n = count_word(21); }

void HPFTWC(int k, float& e, float& de, float& th, float& dth, float& ph, float& dph, float& z) {
  e = de = th = dth = ph = dph = 0;
  const int pc = cluster(1, k);
  if (pc == 0) return;
  tower_summary(pc, e, de, th, dth, ph, dph);
  z = tower_z(members(pc));
}

void HPFTWF(int k, float& e, float& de, float& th, float& dth, float& ph, float& dph, float& z) {
  e = de = th = dth = ph = dph = 0;
  const int ps = cluster(5, k + 4);
  if (ps == 0) return;
  tower_summary(ps, e, de, th, dth, ph, dph);
  const int t = int_part(Q(ps + 18));
  if (t >= 1) {
    if (const int pm = cluster(3, t + 2); pm != 0) z = tower_z(members(pm));
  } else if (const int sm = cluster(4, int_part(Q(ps + 19)) + 3); sm != 0) {
    z = strip_z(members(sm));
  }
}

void HPFSTC(int k, float& e, float& de, float& ph, float& dph, float& z) {
  strip_summary(cluster(2, k + 1), e, de, ph, dph, z);
}

void HPFSTF(int k, float& e, float& de, float& ph, float& dph, float& z) {
  strip_summary(cluster(4, k + 3), e, de, ph, dph, z);
}

void HPFATC(int k, int& n, int* endcap, int* sector, int* tower, float* energy) {
  n = 0;
  const int pc = cluster(1, k);
  if (pc != 0) tower_list(members(pc), n, endcap, sector, tower, energy);
}

void HPFATF(int k, int& n, int* endcap, int* sector, int* tower, float* energy) {
  n = 0;
  const int ps = cluster(5, k + 4);
  if (ps == 0 || Q(ps + 18) < 1) return;
  if (const int pm = cluster(3, int_part(Q(ps + 18)) + 2); pm != 0)
    tower_list(members(pm), n, endcap, sector, tower, energy);
}

void HPFSCC(int k, int& n, float* phi, float* sphi, float* z, int* endcap, int* sector, int* layer, int* strip) {
  strip_list(cluster(2, k + 1), n, phi, sphi, z, endcap, sector, layer, strip);
}

void HPFSFC(int k, int& n, float* phi, float* sphi, float* z, int* endcap, int* sector, int* layer, int* strip) {
  strip_list(cluster(4, k + 3), n, phi, sphi, z, endcap, sector, layer, strip);
}
