// Electron and muon identification of the W-pair selections, the energy
// sum of a jet without double counting, and the track-in-cluster test.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "physics/pid/pid.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

// Marks a quantity that was not obtained. As dphi it passes an upper cut, while as an E/p ratio it
// fails a window whose lower edge lies above -999.
constexpr float kNone = -999.0f;
constexpr float kDeg = 180.0f / fortran::pi<float>;

// The number of set bits lo..hi (counted from 1 at the lowest) of a word.
int bits(uint32_t word, int lo, int hi) {
  // A shift by 32 is undefined for a 32-bit word, hence the separate branch for hi. For lo 3 and
  // hi 10 the mask is 0x3FF without 0x3, that is 0x3FC.
  const uint32_t mask = (hi >= 32 ? ~0u : (1u << hi) - 1) & ~((1u << (lo - 1)) - 1);
  return std::popcount(word & mask);
}

// cut and icut index the same card words, one reading reals and the other integers, so each k must
// be read with the type it was stored in.
float cut(int k) { return WWELSE.R(k); }
int icut(int k) { return WWELSE.I(k); }

// Region of a track: 0 barrel, 1 overlap, 2 end cap, -1 the boundary at
// |cos| 0.815, which belongs to none.
int region(float c) {
  if (c < 0.79f) return 0;
  if (c < 0.815f) return 1;
  if (c > 0.815f) return 2;
  return -1;
}

// The E/p window of the region (levels 2 and 3).
bool window(int reg, float r, int nblo) {
  // Both edges are exclusive. The block count nblo limits the end cap alone, and a track in region
  // -1 is refused.
  switch (reg) {
    case 0: return r > cut(2) && r < cut(3);
    case 1: return r > cut(5) && r < cut(6);
    case 2: return r > cut(7) && r < cut(8) && nblo <= icut(9);
    default: return false;
  }
}

}  // namespace

// Level 1 takes the answer of IDPART and skips the vetoes. Levels 0, 2 and 3 first set iel from an
// E/p window, after which the vetoes can only clear it.
void WWELID(int itrk, int& iel) {
  iel = 0;
  const int level = WWELSE.I(1);
  if (level == 1) {
    int flag = 0;
    IDPART(itrk, "EL", 0, flag);
    iel = flag != 0 ? 1 : 0;
    return;
  }
  if (level < 0 || level > 3) {
    REPORT("WWELID", 1, Severity::error, fortran::format("Invalid value of IELID:", fortran::I(10, level)));
    return;
  }
  qg::Blk t;
  if (!t.fetch(qg::kCTRK, itrk)) return;
  const float p = t.R(QGCRPA.JCP);
  if (!(p > 0)) return;  // no momentum, no E/p
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  // Capping the momentum keeps an overestimated p from pulling E/p down: with E 100, p 125 and a
  // JGEBEA of 100 the ratio is 1.0, not 0.8.
  const float pref = std::min(p, g.R(QGGRPA.JGEBEA));
  if (!(pref > 0)) return;
  const float c = std::fabs(t.R(QGCRPA.JCPZ) / p);
  const int reg = region(c);

  float dedx = kNone, hits = 0, dphi = kNone;
  if (level == 0 || level == 2) {
    // IDELFL has to run before the IDELVR words are read, since they are taken as its results for
    // this track.
    IDELFL(itrk);
    dedx = IDELVR.R(3);
    hits = IDELVR.R(4);
    dphi = IDELVR.R(19);
    if (level == 0) {
      const float ein = IDELVR.R(11), eout = IDELVR.R(12);
      switch (reg) {
        // Testing eout first guards the division by it. The ein / eout cut exists only here, for
        // the barrel at level 0.
        case 0: iel = eout > 0 && ein / pref > cut(2) && ein / pref < cut(3) && ein / eout > cut(4); break;
        case 1: iel = IDELVR.R(14) / pref > cut(5) && IDELVR.R(14) / pref < cut(6); break;
        case 2:
          iel = IDELVR.R(43) / pref > cut(7) && IDELVR.R(43) / pref < cut(8) && IDELVR.I(41) <= icut(9);
          break;
        default: break;
      }
    } else {
      // Level 2 uses word 14 in every region, where level 0 uses a different energy word for
      // barrel, overlap and end cap.
      iel = window(reg, IDELVR.R(14) / pref, IDELVR.I(41));
    }
  } else {
    // Level 3: the DST words alone.
    const int ieca = t.I(QGCIPA.JCIECA);
    // Without a valid cluster index r stays at kNone and the window then decides against the
    // track.
    float r = kNone;
    int nblo = 0;
    qg::Blk e;
    if (ieca >= 1 && ieca <= g.I(QGGIPA.JGNECA) && e.fetch(qg::kECAL, ieca)) {
      r = e.R(QGERPA.JEE) / pref;
      nblo = e.I(QGEIPA.JENBLO);
      // The azimuth difference is folded to at most half a turn: 359 and 1 degrees differ by 358,
      // which becomes 2.
      float d = std::fabs(e.R(QGERPA.JEPHI) - t.R(QGCRPA.JCPHEC)) * kDeg;
      if (d > 180.0f) d = 360.0f - d;
      dphi = d;
    }
    iel = window(reg, r, nblo);
    const float de = t.R(QGCRPA.JCDEDX), dd = t.R(QGCRPA.JCDDED);
    // Deviation from 9.87 in units of the error, which is scaled by 9.87 / de. With de 10.87 and
    // dd 0.5 the error is 0.454 and the result 2.2.
    dedx = de > 0 && dd > 0 ? (de - 9.87f) / (dd * 9.87f / de) : kNone;
    hits = float(t.I(QGCIPA.JCNHDE));
  }
  if (iel == 0) return;

  // The vetoes.
  if (hits >= float(icut(10)) && (dedx < cut(11) || dedx > cut(12))) iel = 0;
  // A card value below 1 switches this veto off, which also keeps an iconv of 0 from rejecting the
  // track.
  if (iel != 0 && icut(13) >= 1) {
    int ipart = 0, iconv = 0;
    float rconv = 0, rfirst = 0, qual = 0;
    IDGCON(itrk, 0, ipart, rconv, rfirst, qual, iconv);
    if (iconv >= icut(13)) iel = 0;
  }
  if (iel != 0 && level >= 2) {
    if (bits(uint32_t(t.I(QGCIPA.JCMMSK)), 3, 10) > icut(14)) iel = 0;
    if (dphi > cut(15)) iel = 0;
  }
}

// Level 0 stores five quantities and the decision word in WWMUVR. Level 1 returns before touching
// that record, so its contents then belong to an earlier call.
void WWMUID(int itrk, int& imu) {
  imu = 0;
  const int level = WWMUSE.I(1);
  if (level == 1) {
    int flag = 0;
    IDPART(itrk, "MU", 0, flag);
    imu = flag != 0 ? 1 : 0;
    return;
  }
  if (level != 0) {
    REPORT("WWMUID", 1, Severity::error, fortran::format("Invalid value of IMUID:", fortran::I(10, level)));
    return;
  }
  for (int k = 1; k <= 6; ++k) WWMUVR.I(k) = 0;
  qg::Blk t;
  if (!t.fetch(qg::kCTRK, itrk)) return;
  const uint32_t mmsk = uint32_t(t.I(QGCIPA.JCMMSK));
  const int nout = WWMUSE.I(2);
  // An outer layer: the last n_out of the barrel (1-10, ending at 9) and
  // of the end-cap (11-18) hadron layers.
  bool outer = false;
  // With nout 2, bits 8 to 10 and 17 to 18 count as outer.
  for (int k = 1; k <= 18; ++k)
    if ((mmsk >> (k - 1) & 1u) && ((k <= 10 && k > 9 - nout) || (k >= 11 && k > 18 - nout))) outer = true;
  int w1 = bits(mmsk, 1, 18);
  // The negative sign records a central track without an outer hit and makes it fail a positive
  // layer threshold below.
  if (!outer && std::fabs(std::cos(t.R(QGCRPA.JCTHMU))) < 0.65f) w1 = -w1;
  const int w2 = bits(mmsk, 19, 23), w3 = bits(mmsk, 24, 31);
  float w4 = 0, w5 = 0;
  qg::Blk h;
  const int ihca = t.I(QGCIPA.JCIHCA);
  if (ihca >= 1 && h.fetch(qg::kHCAL, ihca)) {
    int layers = 0;
    // Each byte of the two words stands for one layer, and a non-zero byte counts as hit. A JHNSTR
    // of 12 over 6 hit layers gives w4 = 2.
    for (int l = 0; l < 8; ++l)
      if ((uint32_t(h.I(l < 4 ? QGHIPA.JHNL14 : QGHIPA.JHNL58)) >> (8 * (l % 4)) & 0xFFu) != 0) ++layers;
    if (layers > 0) w4 = float(h.I(QGHIPA.JHNSTR)) / float(layers);
  }
  qg::Blk e;
  const int ieca = t.I(QGCIPA.JCIECA);
  const bool has_e = ieca > 0 && e.fetch(qg::kECAL, ieca);
  if (has_e) w5 = e.R(QGERPA.JEE);
  WWMUVR.I(1) = w1, WWMUVR.I(2) = w2, WWMUVR.I(3) = w3, WWMUVR.R(4) = w4, WWMUVR.R(5) = w5;

  int d = 0;
  if (w2 >= WWMUSE.I(3)) d += 1;
  if (w3 >= WWMUSE.I(4)) d += 2;
  if (w1 >= WWMUSE.I(5) && w4 < WWMUSE.R(7)) d += 4;
  // The sum is tried only when neither w2 nor w3 passed alone: with all three thresholds at 2, one
  // hit in each still sets bit 1.
  if ((d & 3) == 0 && w2 + w3 >= WWMUSE.I(6)) d += 1;
  if (has_e) {
    const float p = t.R(QGCRPA.JCP);
    const float c = p > 0 ? std::fabs(t.R(QGCRPA.JCPZ) / p) : 0.0f;
    const float limit = c <= 0.71f ? WWMUSE.R(8) : c <= 0.82f ? WWMUSE.R(9) : WWMUSE.R(10);
    // Negating d refuses the muon but keeps in word 6 which tests had passed, for example 5
    // becomes -5.
    if (w5 > limit) d = -d;
  }
  WWMUVR.I(6) = d;
  imu = d > 0 ? 1 : 0;
}

bool WWOMBR(int itrk, int iecal) {
  qg::Blk t, e;
  if (!t.fetch(qg::kCTRK, itrk) || t.I(QGCIPA.JCIECA) < 0 || !e.fetch(qg::kECAL, iecal)) return false;
  const float the = t.R(QGCRPA.JCTHEC);
  if (the < e.R(QGERPA.JETHE1) || the > e.R(QGERPA.JETHE2)) return false;
  float ph = t.R(QGCRPA.JCPHEC), p1 = e.R(QGERPA.JEPHI1), p2 = e.R(QGERPA.JEPHI2);
  const float pi = fortran::pi<float>;
  if (std::fabs(p1 - p2) > pi) {
    // A cluster across phi = 0: turn every azimuth by half a turn.
    for (float* a : {&ph, &p1, &p2}) {
      *a += pi;
      // Bringing the angles back below a full turn restores their order: edges 6.2 and 0.1 become
      // 3.06 and 3.24, and a track at 0.05 lands between them at 3.19.
      if (*a >= 2 * pi) *a -= 2 * pi;
    }
  }
  return ph >= std::min(p1, p2) && ph <= std::max(p1, p2);
}

// Fills p[0..3] with the four-vector sum and p[4] with the signed mass. Subtractions act on local
// copies, so WWTRKS stays unchanged.
void WWNSUM(int jetno, float* p, int& ierr) {
  ierr = 0;
  std::fill(p, p + 5, 0.0f);
  if (jetno == 0) REPORT("WWNSUM", 1, Severity::error, "JETNO=0 mode not tested. Use at your own risk !");
  // Clamping the counts keeps the one-based loops inside the fixed work arrays.
  const int nct = std::clamp(WWTRKS.I(wwt::kNct), 0, wwt::kMaxCt);
  const int nec = std::clamp(WWTRKS.I(wwt::kNec), 0, wwt::kMaxEc);
  auto in_jet = [&](int word) { return jetno == 0 || WWTRKS.I(word) == jetno; };
  auto add = [&](const float* v) {
    for (int k = 0; k < 4; ++k) p[k] += v[k];
  };

  struct Work {
    float v[4];
  };
  Work tr[wwt::kMaxCt + 1], ec[wwt::kMaxEc + 1];
  int ieca[wwt::kMaxCt + 1] = {}, tdst[wwt::kMaxCt + 1] = {};
  for (int i = 1; i <= nct; ++i) {
    std::copy_n(WWTRKS.rat(wwt::kCtP + 5 * i), 4, tr[i].v);
    tdst[i] = WWTRKS.I(wwt::kCtDst + i);
    qg::Blk b;
    ieca[i] = b.fetch(qg::kCTRK, tdst[i]) ? b.I(QGCIPA.JCIECA) : -1;
  }
  for (int n = 1; n <= nec; ++n) std::copy_n(WWTRKS.rat(wwt::kEcP + 5 * n), 4, ec[n].v);

  // An electron of the jet counts by its cluster alone.
  for (int i = 1; i <= nct; ++i) {
    if (!in_jet(wwt::kCtJet + i)) continue;
    int iel = 0;
    WWELID(tdst[i], iel);
    if (iel == 1) {
      bool own = jetno == 0;
      for (int n = 1; n <= nec && !own; ++n)
        own = WWTRKS.I(wwt::kEcJet + n) == jetno && WWTRKS.I(wwt::kEcDst + n) == ieca[i];
      // Zeroing must precede the subtraction loop, so that the electron's cluster keeps its full
      // energy. A track of 40 with a cluster of 38 then counts 38.
      if (own) std::fill(tr[i].v, tr[i].v + 4, 0.0f);
    }
    add(tr[i].v);
  }
  // The jet's tracks' momenta out of the clusters they hit, and every
  // track without a cluster of its own out of the one it points into.
  for (int i = 1; i <= nct; ++i) {
    if (ieca[i] < 0 || (ieca[i] >= 1 && !in_jet(wwt::kCtJet + i))) continue;
    int target = 0;
    if (ieca[i] >= 1)
      for (int n = 1; n <= nec && target == 0; ++n)
        if (WWTRKS.I(wwt::kEcDst + n) == ieca[i] && WWTRKS.I(wwt::kEcJet + n) == WWTRKS.I(wwt::kCtJet + i)) target = n;
    if (target == 0) {
      // Among the clusters whose box holds the track the one with the largest JEERAW is taken, the
      // first one on a tie.
      float best = -999.0f;
      for (int n = 1; n <= nec; ++n) {
        const int dst = WWTRKS.I(wwt::kEcDst + n);
        if (!WWOMBR(tdst[i], dst)) continue;
        qg::Blk e;
        const float eraw = e.fetch(qg::kECAL, dst) ? e.R(QGERPA.JEERAW) : -999.0f;
        if (eraw > best) best = eraw, target = n;
      }
    }
    if (target > 0)
      for (int k = 0; k < 4; ++k) ec[target].v[k] -= tr[i].v[k];
  }
  // A cluster used up by its tracks is dropped whole: 10 less 12 adds nothing, while 10 less 4
  // adds 6.
  for (int n = 1; n <= nec; ++n)
    if (ec[n].v[3] > 0 && in_jet(wwt::kEcJet + n)) add(ec[n].v);
  // The forward clusters of the kinds the mode word takes.
  const int mode = WWTRKS.I(wwt::kMode);
  struct Fwd {
    int digit, count, pbase, jbase;
  };
  static const Fwd kFwd[3] = {{100000, wwt::kNgc, wwt::kGcP, wwt::kGcJet},
                              {1000000, wwt::kNfd, wwt::kFdP, wwt::kFdJet},
                              {10000000, wwt::kNsw, wwt::kSwP, wwt::kSwJet}};
  for (const Fwd& f : kFwd) {
    // Each kind has its own decimal digit and is taken only when that digit is 1. A mode of
    // 1100000 takes the first two kinds and not the third.
    if ((mode / f.digit) % 10 != 1) continue;
    for (int n = 1; n <= std::clamp(WWTRKS.I(f.count), 0, wwt::kMaxFwd); ++n)
      if (in_jet(f.jbase + n)) add(WWTRKS.rat(f.pbase + 5 * n));
  }
  // Double precision limits the cancellation between E and p. A negative square keeps its sign: E
  // 3 with |p| 5 gives -4.
  const double m2 = double(p[3]) * p[3] - (double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
  p[4] = float(m2 < 0 ? -std::sqrt(-m2) : std::sqrt(m2));
}
