// The K0-short track finder: daughters of the secondary vertices the
// vertex finding attached to the tracks, in the K0 mass window and outside
// the Lambda windows, pointing back to the event vertex.
#include <cmath>

#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/pid.hpp"

using id::detail::Blk;
using id::detail::count;

namespace {
// Lists the tracks that belong to at least one accepted K0 pair, in ascending track order. One
// pass over the CTRK blocks marks candidates and keeps their vertex bits and their d0 at the event
// vertex, a second marks the VRTX blocks that pass the cuts, and a last pass over candidate pairs
// counts hits through shared good vertices. The work arrays are indexed from 1 to kMaxTracks, so
// larger events are refused before they are filled.
constexpr int kMaxTracks = 100;
}

void IDK0CT(int& nk0, int* list, int n) {
  nk0 = 0;
  for (int k = 0; k < n; ++k) list[k] = 0;
  const int nct = count(qg::kCTRK);
  if (nct == 0) return;
  if (nct > kMaxTracks) {
    REPORT("IDK0CT", 1, Severity::error, "Too many CTRKs - not processing this event");
    return;
  }
  bool cand[kMaxTracks + 1] = {};
  int hits[kMaxTracks + 1] = {};
  uint32_t vpat[kMaxTracks + 1] = {};
  float d[kMaxTracks + 1] = {};
  Blk g;
  g.fetch(qg::kGNRL, 1);
  const float vx = g.R(QGGRPA.JGVX), vy = g.R(QGGRPA.JGVY);
  const float r = std::hypot(vx, vy), phiv = std::atan2(vy, vx);
  int ncand = 0;
  for (int t = 1; t <= nct; ++t) {
    Blk c;
    if (!c.fetch(qg::kCTRK, t)) continue;
    const float px = c.R(QGCRPA.JCPX), py = c.R(QGCRPA.JCPY);
    vpat[t] = uint32_t(c.I(QGCIPA.JCVPAT));
    // The momentum limit 0.0225 is 0.15 squared, which avoids a square root. Bit 0 of the vertex
    // pattern is masked out because vertices count from 1.
    cand[t] = c.I(QGCIPA.JCNHCJ) > 39 && px * px + py * py >= 0.0225f &&
              (c.I(QGCIPA.JCNHCZ) > 3 || (c.I(QGCIPA.JCFTYP) & 32) != 0) && (vpat[t] & ~1u) != 0;
    // Moves d0 from the origin to the event vertex along a straight line, neglecting the curvature
    // over that short distance.
    d[t] = c.R(QGCRPA.JCD0) + r * std::sin(c.R(QGCRPA.JCPHI0) - phiv);
    if (cand[t]) ++ncand;
  }
  if (ncand < 2) return;
  // Bit k of the 32-bit pattern stands for vertex k, so 31 is the highest vertex that can be
  // tested.
  const int nv = std::min(31, count(qg::kVRTX));
  bool good[32] = {};
  for (int k = 1; k <= nv; ++k) {
    Blk v;
    if (!v.fetch(qg::kVRTX, k)) continue;
    auto outside = [](float m) { return m < 1.09f || m > 1.14f; };
    const float mpp = v.R(QGVRPA.JVMPP);
    good[k] = v.R(QGVRPA.JVCSRP) >= 0.9994f && mpp > 0.475f && mpp < 0.52f && outside(v.R(QGVRPA.JVMPRP)) &&
              outside(v.R(QGVRPA.JVMPPR));
  }
  for (int i = 1; i <= nct; ++i) {
    if (!cand[i]) continue;
    for (int j = i + 1; j <= nct; ++j) {
      if (!cand[j] || std::min(std::fabs(d[i]), std::fabs(d[j])) < 0.3f) continue;
      const uint32_t common = vpat[i] & vpat[j] & ~1u;
      if (common == 0) continue;
      for (int k = 1; k <= nv; ++k)
        if ((common >> k & 1) && good[k]) {
          ++hits[i];
          ++hits[j];
        }
    }
  }
  // The list holds n entries: tracks beyond them are not listed.
  for (int t = 1; t <= nct && nk0 < n; ++t)
    if (hits[t] > 0) list[nk0++] = t;
}
