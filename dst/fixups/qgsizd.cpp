// The silicon hits of a track edited before its refit: in real data the
// hits of ladders known dead are taken away; in simulation hits are dropped
// at random so that the silicon efficiency becomes that of the period whose
// detector is simulated, by polar-angle bin, and in its dead regions.
#include <cmath>
#include <cstdint>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/detail/sizl.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

using zebra::bank::down;
using zebra::bank::live;

namespace {

// The efficiency ratios by set (11) and bin (20: |cos theta| in tenths,
// then the same with CV hits).
struct Tables {
  float rdrp2[11][20], rdrp11[11][20], rdrp12[11][20];
  float zdrp2[11][20], zdrp11[11][20], zdrp12[11][20];
  float rmgrat[11], zmgrat[11], migrph[11], edrpsc[11][2];
};

Tables make_tables() {
  Tables t{};
  for (int s = 0; s < 11; ++s) {
    for (int b = 0; b < 20; ++b) {
      const bool cv = b >= 10;
      const float x = float(b % 10) / 9.0f;  // 0 at cos theta 0, 1 at 1
      // Two r-phi hits: full efficiency without CV hits, falling with the
      // polar angle with them (the first vertex-chamber years most).
      t.rdrp2[s][b] = cv ? 0.9551f + (0.6403f - 0.9551f) * x * (s < 2 ? 1.0f : 0.5f) : 1.0f;
      t.rdrp11[s][b] = 0.97f - 0.05f * x;
      t.rdrp12[s][b] = 0.95f - 0.08f * x;
      t.zdrp2[s][b] = 0.96f - 0.06f * x;
      t.zdrp11[s][b] = 0.94f - 0.05f * x;
      t.zdrp12[s][b] = 0.92f - 0.07f * x;
    }
    t.rmgrat[s] = s < 2 ? 1.047f : 1.0f;
    t.zmgrat[s] = s == 2 ? 1.076f : s == 3 ? 1.039f : s < 2 ? 1.0f : 1.26f;
    t.migrph[s] = s == 2 ? 1.025f : s == 3 ? 1.16f : s < 2 ? 1.0f : 1.125f;
    t.edrpsc[s][0] = s == 0 ? 1.038f : 1.0f;
    t.edrpsc[s][1] = s == 0 ? 0.953f : 1.0f;
  }
  // The outer hit alone of set 4 gains much towards the end caps with CV.
  for (int b = 10; b < 20; ++b) t.rdrp12[3][b] = 1.0f + (6.7967f - 1.0f) * float(b - 10) / 9.0f;
  return t;
}

const Tables& tables() {
  static const Tables t = make_tables();
  return t;
}

constexpr int kNsetn[15] = {1, 1, 2, 3, 4, 4, 5, 6, 7, 9, 10, 11, 11, 11, 11};

// The hits of the two barrels as identifiers (0 none) and the ladder codes
// of the r-phi hits as read.
struct Hits {
  int r[2] = {}, z[2] = {}, w[2] = {};
  int r0[2] = {}, z0[2] = {};
  bool any() const { return r[0] || r[1] || z[0] || z[1]; }
};

Hits read(int itrk) {
  Hits h;
  int nr = 0, nz = 0;
  QGSIHI(itrk, nr, nz, h.r[0], h.r[1], h.z[0], h.z[1]);
  for (int k = 0; k < 2; ++k) h.w[k] = h.r[k] / 1000, h.r0[k] = h.r[k], h.z0[k] = h.z[k];
  return h;
}

// The changed barrels' words written back.
void repack(int itrk, const Hits& h) {
  const int words[2] = {QGCIPA.JCSIH1, QGCIPA.JCSIH2};
  for (int k = 0; k < 2; ++k) {
    if (h.r[k] == h.r0[k] && h.z[k] == h.z0[k]) continue;
    const int word = h.w[k] * 1000 + h.r[k] % 100 + (h.z[k] % 100) * 100000 + ((h.z[k] % 1000) / 100) * 100;
    fixups::set_iword("CTRK", itrk, words[k], word);
  }
}

int model() { return QGSIZC.I(qgsz::kModel); }
bool bit8(int v) { return QGSIZC.I(qgsz::kNoDrop) & v; }

// The cluster position (strips) of the SIHI hit of that identifier; false
// when the hit or its cluster is not there.
bool cluster_strip(int id, float& strip) {
  const int l = qgsizl::sihi(id);
  if (!l) return false;
  const int cl = static_cast<int>(std::lround(Q(l + 15)));
  const int c = zebra::bank::chain_find(down(down(RCLINK.I(lk::kCD), 8), 2), [&](int b) { return IQ(b + 1) == cl; });
  if (!c) return false;
  strip = Q(c + 5);
  return true;
}

// The distance of cos theta from the two dip regions of the first
// barrels (0.4 and -0.45), with which region; false when in neither.
bool dip_region(float c, float& d, bool& first) {
  if (std::fabs(c - 0.4f) < 0.1f) return d = std::fabs(c - 0.4f), first = true, true;
  if (std::fabs(c + 0.45f) < 0.1f) return d = std::fabs(c + 0.45f), first = false, true;
  return false;
}

}  // namespace

namespace qgsizl {

int efficiency_set(int m) {
  if (m < 2 || m > 15) return 11;
  if (m == 9 && CRO.I(cro::header(hword::kPver)) <= 2513) return 8;
  return kNsetn[m - 1];
}

int efficiency_bin(float tlam, bool cv) {
  const float c = tlam / std::sqrt(1 + tlam * tlam);
  const int b = std::min(static_cast<int>(10 * std::fabs(c)) + 1, 10);
  return b + (cv ? 10 : 0);
}

float efficiency(Table t, int b, int s) {
  const Tables& x = tables();
  if (b < 1 || b > 20 || s < 1 || s > 11) return 0;
  const float(*rows[6])[20] = {x.rdrp2, x.rdrp11, x.rdrp12, x.zdrp2, x.zdrp11, x.zdrp12};
  switch (t) {
    case Table::rmgrat: return x.rmgrat[s - 1];
    case Table::zmgrat: return x.zmgrat[s - 1];
    case Table::migrph: return x.migrph[s - 1];
    case Table::edrpsc0: return x.edrpsc[s - 1][0];
    case Table::edrpsc1: return x.edrpsc[s - 1][1];
    default: return rows[static_cast<int>(t)][s - 1][b - 1];
  }
}

}  // namespace qgsizl

void QGSZDD(int itrk) {
  Hits h = read(itrk);
  if (!h.any()) return;
  const int m = model();
  if (!bit8(1) && (m == 12 || m == 13) && fixups::iword("GNRL", 1, QGGIPA.JGIRUN) > 14159)
    for (int k = 0; k < 2; ++k) {
      if (h.r[k] / 1000 == 25) h.r[k] = 0;
      if (h.z[k] / 1000 == 125) h.z[k] = 0;
    }
  repack(itrk, h);
}

void QGSIZD(int itrk, const float* track) {
  using qgsizl::Table;
  using qgsizl::efficiency;
  Hits h = read(itrk);
  if (!h.any()) return;
  const int m = model();
  auto u = [] { return QGSZRU(); };
  // Random fractions.
  if ((QGSIZC.R(qgsz::kDropRphi) > 0 || QGSIZC.R(qgsz::kDropZ) > 0) && !bit8(4))
    for (int k = 0; k < 2; ++k) {
      if (h.r[k] && u() < QGSIZC.R(qgsz::kDropRphi)) h.r[k] = 0;
      if (h.z[k] && u() < QGSIZC.R(qgsz::kDropZ)) h.z[k] = 0;
    }
  if (QGSIZC.R(qgsz::kDropFactor) < -98.0f) QGSIZC.R(qgsz::kDropFactor) = m >= 11 && m <= 13 ? 0.5f : 1.0f;
  const float fdrop = QGSIZC.R(qgsz::kDropFactor), gdrop = QGSIZC.R(qgsz::kDropAdjust);
  const float tlam = track[3], c = tlam / std::sqrt(1 + tlam * tlam);
  if (!bit8(2)) {
    const int s = qgsizl::efficiency_set(m);
    const int n = (h.r[0] != 0) + (h.r[1] != 0), l = h.r[1] ? 2 : 1;
    const float px = fixups::rword("CTRK", itrk, QGCRPA.JCPX), py = fixups::rword("CTRK", itrk, QGCRPA.JCPY);
    const float pt = std::sqrt(px * px + py * py);
    const bool cv = fixups::iword("CTRK", itrk, QGCIPA.JCNHCV) % 100 > 0;
    const int b = qgsizl::efficiency_bin(tlam, cv);
    const float e = efficiency(cv ? Table::edrpsc1 : Table::edrpsc0, b, s);
    const float q = efficiency(Table::rdrp12, b, s) / (efficiency(Table::rdrp11, b, s) + efficiency(Table::rdrp12, b, s));
    const float qz = efficiency(Table::zdrp12, b, s) / (efficiency(Table::zdrp11, b, s) + efficiency(Table::zdrp12, b, s));
    auto drop_r = [&] { h.r[u() <= q ? 0 : 1] = 0; };
    auto drop_z = [&] { h.z[u() <= qz ? 0 : 1] = 0; };
    if (n == 2 && s <= 2 && efficiency(Table::rdrp2, b, s) / e < u() * fdrop) drop_r();
    float d = 0;
    bool first = false;
    if (h.r[0] && h.r[1] && (m >= 11 || QGSIZC.I(qgsz::kLaterTune) != 0) && dip_region(c, d, first) &&
        1 - 0.5f * (0.1f - d) < u())
      drop_r();
    if (h.r[0] && h.r[1] && m > 10 && c > -0.3f && c < 0.2f && pt < 1.0f && u() < 0.04f * fdrop) h.r[u() < 0.5f ? 0 : 1] = 0;
    if (n == 1) {
      const int k = l - 1;
      const Table t = k == 0 ? Table::rdrp11 : Table::rdrp12;
      if (efficiency(t, b, s) / efficiency(Table::rmgrat, b, s) / e < u() * fdrop) h.r[k] = h.z[k] = 0;
    }
    if (h.z[0] && h.z[1]) {
      bool dropped = false;
      if (efficiency(Table::zdrp2, b, s) / e < u() * gdrop) drop_z(), dropped = true;
      if (!dropped && (m > 10 || QGSIZC.I(qgsz::kLaterTune) != 0) && dip_region(c, d, first)) {
        const float t = (first ? -0.5f : -0.2f) * (0.1f - d);
        if (1 + t < u()) drop_z();
      }
    }
    const float zs = efficiency(Table::migrph, b, s) / efficiency(Table::zmgrat, b, s) / e;
    if (h.z[0] && !h.z[1] && efficiency(Table::zdrp11, b, s) * zs < u() * gdrop) h.z[0] = 0;
    else if (h.z[1] && !h.z[0] && efficiency(Table::zdrp12, b, s) * zs < u() * gdrop) h.z[1] = 0;
  }
  // Dead regions.
  if (!bit8(1)) {
    for (int k = 0; k < 2; ++k) {
      if (!h.r[k]) continue;
      const int L = h.r[k] / 1000;
      if ((m == 2 && (L == 15 || L == 19)) || (m == 4 && L == 1) || (m > 8 && (L == 44 || L == 45)) ||
          ((m == 12 || m == 13) && L == 25 && !bit8(8))) {
        h.r[k] = 0;
      } else if (m == 5 && L == 6) {
        float strip = 0;
        if (!cluster_strip(h.r[k], strip))
          REPORT("QGSIZD", 5, Severity::error,
                 fortran::format("Unable to find SI cluster bank for hit", fortran::I(8, h.r[k])));
        else if (strip >= 384 && strip <= 513)
          h.r[k] = 0;
      }
    }
    for (int k = 0; k < 2; ++k) {
      if (!h.z[k]) continue;
      const int L = h.z[k] / 1000;
      if (m < 4 || (m == 4 && L == 101)) {
        h.z[k] = 0;
      } else if ((m == 12 || m == 13) && !bit8(8) && L == 125) {
        h.z[k] = 0;
        if (u() < 0.15f) h.z[1 - k] = 0;
      }
    }
  }
  if (m < 9)
    for (int k = 0; k < 2; ++k)
      if (h.z[k] && !h.r[k]) h.z[k] = 0;
  repack(itrk, h);
}
