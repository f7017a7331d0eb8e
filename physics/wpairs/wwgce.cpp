// The energy flow of the selected W-pair objects, or of one jet of them:
// through the global energy-flow package on the same DST blocks, or through
// the track-cluster correction of the objects themselves.
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

// Counts digits from the right, the units being digit 1: digit(1213, 3) divides by ten twice, to
// 12, and returns 2. A digit beyond the length of the word comes out as 0, so the start value 1111
// leaves the kinds behind digits 6 to 8 switched off.
int digit(int word, int d) {
  for (int i = 1; i < d; ++i) word /= 10;
  return word % 10;
}

// One word of a block, 0 where the block or the word is absent: what a
// whole-block read (qg::Blk) gives for it, without copying the block.
int32_t int_word(int type, int n, int pos) {
  int32_t v = 0;
  int oki = 0, okr = 0;
  float unused = 0;
  if (pos <= qg::Blk::kMaxI) qg::fetch_word(type, n, pos, v, oki, 0, unused, okr);
  return oki ? v : 0;
}
float real_word(int type, int n, int pos) {
  int32_t unused = 0;
  int oki = 0, okr = 0;
  float v = 0;
  if (pos <= qg::Blk::kMaxR) qg::fetch_word(type, n, 0, unused, oki, pos, v, okr);
  return okr ? v : 0.0f;
}

}  // namespace

// Hands the objects over in a fixed order: tracks, the first kNecFree ECAL entries, the remaining
// ECAL entries, HCAL, then the three forward kinds. WWGCE lays its own arrays beside the rows of
// WWGETT by position, so this order must agree with the one used there.
void wwobj::walk(bool energy, const std::function<void(const Object&)>& each) {
  const int mode = WWTRKS.I(wwt::kMode);
  const bool no_leptons = digit(mode, 5) == 1;
  // Each base is the word just before its table, hence base + n with n from 1. The object carries
  // the position of its jet word, not the jet number, and a null name skips the lepton test.
  auto take = [&](int kind, const char* name, int n, int pbase, int dbase, int jbase, int fbase) {
    if (WWTRKS.I(fbase + n) == 0) return;
    if (no_leptons && name && WWILEP(name, n) != 0) return;
    // Written as a negated comparison so that an energy that is no number is dropped together with
    // zero and negative ones.
    if (energy && !(WWTRKS.R(pbase + 5 * n + 3) > 0)) return;
    each(Object{kind, n, WWTRKS.I(dbase + n), jbase + n});
  };
  if (digit(mode, 1) == 1)
    for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt); ++n)
      take(1, "CTRK", n, wwt::kCtP, wwt::kCtDst, wwt::kCtJet, wwt::kCtFlag);
  // The free count is held to at most nec, so the two ECAL loops split the list at nfree without
  // overlap or gap: with nec 10 and nfree 4, digit 2 covers entries 1 to 4 and digit 3 covers 5 to
  // 10.
  const int nec = std::min(WWTRKS.I(wwt::kNec), wwt::kMaxEc), nfree = std::min(WWTRKS.I(wwt::kNecFree), nec);
  if (digit(mode, 2) == 1)
    for (int n = 1; n <= nfree; ++n) take(2, "ECAL", n, wwt::kEcP, wwt::kEcDst, wwt::kEcJet, wwt::kEcFlag);
  const int d3 = digit(mode, 3);
  if (d3 == 1) {
    for (int n = nfree + 1; n <= nec; ++n) take(2, "ECAL", n, wwt::kEcP, wwt::kEcDst, wwt::kEcJet, wwt::kEcFlag);
  } else if (d3 == 2) {
    // The alternative ECAL entries: those the track-corrected cluster keeps.
    for (int n = nfree + 1; n <= nec; ++n) {
      if (WWTRKS.I(wwt::kEcFlag + n) == 0) continue;
      if (no_leptons && WWILEP("ECAL", n) != 0) continue;
      float p[5];
      int iok = 0;
      WWAECH(WWTRKS.I(wwt::kEcDst + n), p, iok);
      // Without the energy condition the entry is passed on whatever WWAECH answered.
      if (iok != 0 || !energy) each(Object{2, n, WWTRKS.I(wwt::kEcDst + n), wwt::kEcJet + n});
    }
  }
  if (digit(mode, 4) == 1)
    for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNhc), wwt::kMaxHc); ++n)
      take(3, "HCAL", n, wwt::kHcP, wwt::kHcDst, wwt::kHcJet, wwt::kHcFlag);
  struct Fwd {
    int d, kind, count, pbase, dbase, jbase, fbase;
  };
  static const Fwd kFwd[3] = {{6, 4, wwt::kNgc, wwt::kGcP, wwt::kGcDst, wwt::kGcJet, wwt::kGcFlag},
                              {7, 5, wwt::kNfd, wwt::kFdP, wwt::kFdDst, wwt::kFdJet, wwt::kFdFlag},
                              {8, 6, wwt::kNsw, wwt::kSwP, wwt::kSwDst, wwt::kSwJet, wwt::kSwFlag}};
  for (const Fwd& f : kFwd) {
    if (digit(mode, f.d) != 1) continue;
    for (int n = 1; n <= std::min(WWTRKS.I(f.count), wwt::kMaxFwd); ++n)
      take(f.kind, nullptr, n, f.pbase, f.dbase, f.jbase, f.fbase);
  }
}

// Modes -1 and 0 go through the GCE package; modes 1 to 4 pick one of the four vectors that GCECOR
// returns. An ijet below 1 means all jets.
void WWGCE(int mode, int ijet, float* P, int& ierr) {
  if (mode < -1 || mode > 4) {
    REPORT("WWGCE", 1, Severity::error, "WWGCE called with illegal MODE");
    return;
  }
  const int word = WWTRKS.I(wwt::kMode);
  const bool flow = mode <= 0;
  if (flow && digit(word, 3) == 2) {
    REPORT("WWGCE", 10, Severity::error, "Alternative ECAL algorithm is not compatible with GCE");
    return;
  }
  static float eval[wwt::kMaxObjects];
  static int32_t itype[2 * wwt::kMaxObjects];
  int noted = 0;
  if (flow) {
    // GCE further down receives only its options and the output vector, so what it works on has to
    // be announced here, one GCUSEL call for each object after GCURES.
    GCURES();
    static const char kCode[7] = {' ', 'C', 'E', 'H', 'F', 'F', 'S'};
    wwobj::walk(false, [&](const wwobj::Object& o) {
      // Kinds index kCode directly, from 1 to 6; kinds 4 and 5 share the letter F.
      if (ijet < 1 || WWTRKS.I(o.jet_word) == ijet) GCUSEL(std::string(1, kCode[o.kind]), o.dst);
    });
  } else {
    wwobj::walk(true, [&](const wwobj::Object& o) {
      if (noted >= wwt::kMaxObjects) return;
      float e = 0;
      int32_t t1 = 0, t2 = 0;
      switch (o.kind) {
        case 1:
          e = WWTRKS.R(wwt::kCtP + 5 * o.n + 3), t1 = 1;
          t2 = int_word(qg::kCTRK, o.dst, QGCIPA.JCMMSK);
          break;
        case 2: e = real_word(qg::kECAL, o.dst, QGERPA.JEERAW), t1 = 2; break;
        case 3: e = WWTRKS.R(wwt::kHcP + 5 * o.n + 3), t1 = 3; break;
        default: {
          static const int kBase[7] = {0, 0, 0, 0, wwt::kGcP, wwt::kFdP, wwt::kSwP};
          e = WWTRKS.R(kBase[o.kind] + 5 * o.n + 3);
        }
      }
      // Energies are packed singly and types in pairs: the third object has noted 2 and fills
      // eval[2], itype[4] and itype[5]. Forward objects keep the type pair 0, 0.
      eval[noted] = e, itype[2 * noted] = t1, itype[2 * noted + 1] = t2;
      ++noted;
    });
  }
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], jet[wwt::kMaxObjects];
  int nobj = 0;
  WWGETT(nobj, p, idst, jet);
  if (nobj <= 0) {
    REPORT("WWGCE", 20, Severity::warning, "No tracks selected for WWGCE.  Output=0.");
    std::fill(P, P + 5, 0.0f);
    return;
  }
  if (flow) {
    // Letters are added for digits that are 0. The word 1111 gives UFS, as digit 4 is set and
    // digits 6 to 8 are not; mode -1 makes it UFSQ. The text is then padded to ten characters.
    std::string opt = "U";
    if (digit(word, 4) == 0) opt += 'H';
    if (digit(word, 6) == 0 && digit(word, 7) == 0) opt += 'F';
    if (digit(word, 8) == 0) opt += 'S';
    if (mode == -1) opt += 'Q';
    opt.resize(10, ' ');
    GCE(P, opt);
  } else {
    float pvec[5 * 4];
    int status = 0;
    GCECOR(std::min(nobj, noted), 5, p, eval, itype, ijet < 1 ? 0 : ijet, jet, pvec, status);
    if (status != 0) {
      ierr = 1;  // GCECOR has said why; P is left as it was
      return;
    }
    // Mode 2 copies pvec[5] to pvec[8]. Only four components are taken, because the mass is worked
    // out below for both branches.
    std::copy(pvec + 5 * (mode - 1), pvec + 5 * (mode - 1) + 4, P);
  }
  // The squares are formed in double since the mass is a small difference of large numbers. A
  // negative square keeps its sign in the result: energy 3 with momentum 5 gives -16 and a mass of
  // -4.
  const double e = P[3], q = double(P[0]) * P[0] + double(P[1]) * P[1] + double(P[2]) * P[2];
  const double d = e * e - q;
  P[4] = float(d >= 0 ? std::sqrt(d) : -std::sqrt(-d));
  ierr = 0;
}
