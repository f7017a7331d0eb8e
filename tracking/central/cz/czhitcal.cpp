// Calibration of one hit: charges, pile-up, charge division, drift times
// and coordinates, errors, the effective wire spacing and the rank of a
// cell within its FADC set.
#include <cmath>
#include <cstdint>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

// Every constant in this file is read through here. A missing bank (link 0) or a word past the
// length in IQ(l - 1) reads as zero, so callers treat zero as "not given" and either drop the
// correction or take a default.
float word(int l, int k) { return l > 0 && k >= 1 && k <= IQ(l - 1) ? Q(l + k) : 0.0f; }
int ok_index(int ich, int icell) { return ich >= 1 && ich <= 24 && icell >= 1 && icell <= 8; }
int chamber(int ich) { return ich >= 1 && ich <= 24 ? CZLINK.I(cz::czca_chamber(ich)) : 0; }
int cell(int ich, int icell) { return ok_index(ich, icell) ? CZLINK.I(cz::czca_cell(ich, icell)) : 0; }
// The wire banks hang from structural links of the cell bank. IQ(l - 2) holds the number of those
// links, so a wire number beyond it gives 0 instead of a stray address.
int wire(int ich, int icell, int iwire) {
  const int l = cell(ich, icell);
  return l > 0 && iwire >= 1 && iwire <= IQ(l - 2) ? LQ(l - iwire) : 0;
}
float czca(int k) { return word(CZLINK.I(cz::kCZCA), k); }
float czcf(int k) { return word(CZLINK.I(cz::kCZCF), k); }
// The half-length of a wire: CZCA word 1, or the nominal geometry's value.
float half_length() { return CZLINK.I(cz::kCZCA) > 0 ? czca(1) : word(CZLINK.I(cz::kCZGO), 2); }

struct Consts {
  bool loaded = false;
  float nqbin = 0, pedglb = 0, t0glb = 0, data = 0, qerr1 = 0, qerr2 = 0;
  int iqpil = 0;
  float cofq1[4] = {}, cofq2[4] = {}, errq1 = 0, errq2[4] = {};
  int ifocu = 0;
  float grid = 0, cath = 0, xano = 0, xmax = 0, rise = 0, slop = 0, fall = 0, xmin = 0;
  float zcut = 0, blow = 0, abov = 0, b = 0, xtild = 0;
};
Consts& consts() {
  static Consts c;
  return c;
}
// Cards are read on the first call and kept, so a later card change has no effect until
// cz_reset_hit_calibration clears the flag. The focusing values stay zero when ifocu is below 1.
const Consts& load() {
  Consts& c = consts();
  if (c.loaded) return c;
  c.loaded = true;
  c.nqbin = cz::card(cz::kChrg, 1);
  c.pedglb = cz::card(cz::kPdgl, 1);
  c.t0glb = cz::card(cz::kT0gl, 1);
  c.data = cz::card(cz::kData, 1);
  c.qerr1 = cz::card(cz::kQerr, 1);
  c.qerr2 = cz::card(cz::kQerr, 2);
  c.iqpil = static_cast<int>(cz::card(cz::kQpil, 1));
  // Word 10 of this card is errq1, which sits between the two sets of four, hence errq2 starts at
  // 11 and not at 10.
  for (int i = 0; i < 4; ++i) {
    c.cofq1[i] = cz::card(cz::kQpil, 2 + i);
    c.cofq2[i] = cz::card(cz::kQpil, 6 + i);
    c.errq2[i] = cz::card(cz::kQpil, 11 + i);
  }
  c.errq1 = cz::card(cz::kQpil, 10);
  c.ifocu = static_cast<int>(cz::card(cz::kFocu, 1));
  if (c.ifocu >= 1) {
    c.grid = cz::card(cz::kFocu, 2), c.cath = cz::card(cz::kFocu, 3), c.xano = cz::card(cz::kFocu, 4);
    c.xmax = cz::card(cz::kFocu, 5), c.rise = cz::card(cz::kFocu, 6), c.slop = cz::card(cz::kFocu, 7);
    c.fall = cz::card(cz::kFocu, 8), c.xmin = cz::card(cz::kFocu, 9);
    c.zcut = cz::card(cz::kFoc2, 1), c.blow = cz::card(cz::kFoc2, 2), c.abov = cz::card(cz::kFoc2, 3);
    // xtild is the level that makes the curve in CZDWSP reach xmin at cath, where the rise has got
    // to 1 - b. With b = 0.2, xano = 1 and xmin = 0.8, xtild is 0.6 / 0.8 = 0.75, and 1 + 0.8 *
    // (0.75 - 1) gives 0.8 again.
    c.b = c.rise != 0 ? std::exp(-(c.cath - c.grid) / c.rise) : 0.0f;
    c.xtild = c.b != 1 ? (c.xmin - c.b * c.xano) / (1 - c.b) : c.xmin;
  }
  return c;
}

float pedestal(const Consts& c) { return c.pedglb != 0 ? c.pedglb : czcf(2); }

}  // namespace

void cz_reset_hit_calibration() { consts() = Consts{}; }
XTAVO_JOB_RESET(cz_reset_hit_calibration, kProcessor)

void CZDCAQ(int ich, int icell, int iwire, float q1in, float q2in, float& q1, float& q2) {
  const Consts& c = load();
  // Pedestal and offset are held per bin, so both are scaled by the number of bins summed into a
  // charge.
  const float pedq = pedestal(c) * c.nqbin, offq = czcf(17) * c.nqbin;
  const int lw = wire(ich, icell, iwire);
  const float g[2] = {word(lw, 4), word(lw, 5)};
  float q[2] = {q1in, q2in};
  for (int k = 0; k < 2; ++k) {
    // The order matters: pedestal, offset, then gain. A charge of 100 with pedq 10, offq 2 and
    // gain 2 becomes (100 - 10 + 2) / 2 = 46. A charge that the pedestal brings to zero or below
    // skips the later steps and is returned as it is.
    if (CRO.I(cro::kExperiment) == 1 && q[k] > 0) q[k] -= pedq;
    if (q[k] > 0) q[k] += offq;
    // A wire without a gain keeps its charge as measured.
    if (q[k] > 0 && g[k] != 0) q[k] /= g[k];
  }
  q1 = q[0];
  q2 = q[1];
}

// Each hit is corrected for the tail of the one before it, and a close pair also has the earlier
// hit corrected. Hits must come in rising time order. The measured charges are read again after
// the corrected ones are stored, so sharing one array for both would change the result. p1 and p2
// are not written when pile-up correction is off.
void CZDCQP(int n, int ich, int icell, int iwire, const float* t1, const float* t2, const float* q1, const float* q2,
            float* q1c, float* q2c, float* e1, float* e2, float* p1, float* p2) {
  if (n < 1) return;
  const Consts& c = load();
  const int lw = wire(ich, icell, iwire);
  const float pederr = c.qerr2 * c.nqbin;
  const float g1 = word(lw, 4), g2 = word(lw, 5);
  const float e1p = g1 != 0 ? pederr / g1 : pederr, e2p = g2 != 0 ? pederr / g2 : pederr;
  const float* q[2] = {q1, q2};
  float* qc[2] = {q1c, q2c};
  float* e[2] = {e1, e2};
  const float ep[2] = {e1p, e2p};
  auto plain = [&](int i) {
    q1c[i] = q1[i], q2c[i] = q2[i], e1[i] = e1p, e2[i] = e2p;
  };
  if (c.iqpil < 1) {
    for (int i = 0; i < n; ++i) plain(i);
    return;
  }
  plain(0);
  p1[0] = p2[0] = 0;
  auto time = [&](int i) {
    if (t1[i] > 0 && t2[i] > 0) return 0.5f * (t1[i] + t2[i]);
    return t1[i] > 0 ? t1[i] : (t2[i] > 0 ? t2[i] : 0.0f);
  };
  if (time(0) <= 0) return;
  for (int i = 1; i < n; ++i) {
    // The loop ends at the first hit without a time, and nothing is written for that hit or those
    // after it.
    if (time(i) <= 0) return;
    p1[i] = p2[i] = 0;
    const float dt = time(i) - time(i - 1);
    // Outside 5 to 100 the pair is left uncorrected. This also catches a negative dt from hits out
    // of order.
    if (dt < 5 || dt > 100) {
      plain(i);
      continue;
    }
    // f is the share of the previous charge to subtract from this one, and g is the matching share
    // taken as its error. Both fall with dt as a sum of two exponentials when the slopes are
    // negative.
    const float f = std::exp(c.cofq2[0] + c.cofq2[1] * dt) + std::exp(c.cofq2[2] + c.cofq2[3] * dt);
    const float g = std::exp(c.errq2[0] + c.errq2[1] * dt) + std::exp(c.errq2[2] + c.errq2[3] * dt);
    float s = 1, h = 0;
    bool earlier = false;
    if (dt < c.cofq1[0]) {
      const float x = c.cofq1[3] != 0 ? (dt - c.cofq1[2]) / c.cofq1[3] : 0.0f;
      h = c.cofq1[1] * std::exp(-x * x / 2);
      // h is the share of this pulse that leaks into the earlier one, and s solves s * s = s + h *
      // f. For h * f = 0.75 the root is 2 and s is 1.5; without a leak s stays 1.
      s = (1 + std::sqrt(std::max(0.0f, 1 + 4 * h * f))) / 2;
      earlier = c.errq1 > 0;
    }
    for (int k = 0; k < 2; ++k) {
      float cc = q[k][i], err = 0;
      if (q[k][i] > 0 && q[k][i - 1] > 0) {
        cc = s * q[k][i] - f * q[k][i - 1];
        err = g * q[k][i - 1];
        // A negative result is replaced by a positive one. For cc = -2 and err = 5, within two
        // errors, the charge becomes 2.5 with error 10. For err = 0.5 it lies too far below zero,
        // so half the measured charge is used, with an equally large error.
        if (cc < 0) {
          if (cc < -2 * err) {
            cc = q[k][i] / 2;
            err = q[k][i] / 2;
          } else {
            cc = err / 2;
            err = 2 * err;
          }
        }
      }
      qc[k][i] = cc;
      e[k][i] = std::sqrt(ep[k] * ep[k] + err * err);
    }
    if (!earlier) continue;
    for (int k = 0; k < 2; ++k) {
      if (!(q[k][i] > 0 && q[k][i - 1] > 0)) continue;
      float r = s * q[k][i - 1] - h * q[k][i], err = c.errq1 * q[k][i];
      if (r <= 0) {
        if (r < -2 * err) {
          r = q[k][i - 1] / 2;
          err = r;
        } else {
          r = err / 2;
          err = 2 * err;
        }
      }
      // The earlier hit may already have been lowered for its own predecessor, so the smaller
      // value wins. Its error grows in either case.
      if (r < qc[k][i - 1]) qc[k][i - 1] = r;
      e[k][i - 1] = std::sqrt(e[k][i - 1] * e[k][i - 1] + err * err);
    }
  }
}

void CZDCAY(int ich, int icell, int iwire, float q1, float q2, float e1, float e2, float& y, float& ey) {
  const Consts& c = load();
  y = ey = 0;
  // Charge division needs both ends. Otherwise y stays 0, which CZDERY takes as "not measured".
  if (!(q1 > 0 && q2 > 0)) return;
  const int lw = wire(ich, icell, iwire);
  const float off = word(lw, 15) * 2 * c.nqbin;
  const float s = q1 + q2 + off;
  if (s <= 0) return;
  const float g1 = word(lw, 10), g2 = word(lw, 11);
  if (g1 != 0 && g2 != 0) {
    const float l = half_length();
    const float a1 = 2 * g1 + 1, a2 = 2 * g2 + 1, b = g1 + g2 + 1;
    // y grows towards end 2, the sense CZDCAT relies on. With g1 = g2 = 0.1, no offset, l = 100
    // and charges 100 and 300, y is 1.2 * 200 * 100 / 400 = 60.
    y = (a2 * q2 - a1 * q1) * l / s;
    ey = l * std::hypot((a2 * off + 2 * b * q2) * e1, (a1 * off + 2 * b * q1) * e2) / (s * s);
  } else {
    const float l2 = czca(2);
    y = (q2 - q1) * l2 / s;
    ey = l2 * std::hypot((2 * q2 + off) * e1, (2 * q1 + off) * e2) / (s * s);
  }
}

void CZDCAT(int icrate, int ich, int icell, int iwire, float t1, float t2, float y, float& tl, float& tr) {
  const Consts& c = load();
  float t0 = c.t0glb != 0 ? c.t0glb : czca(6);
  if (QVBUN.I(qvbun::kBunchMode) != 0) {
    // Bunchlet 1 and train 2 give word 9. An index outside 1 to 77 leaves t0 unchanged.
    const int k = 8 * QVBUN.I(qvbun::kBunchlet) + QVBUN.I(qvbun::kTrain) - 1;
    if (k >= 1 && k <= 77) t0 += QVBUN.R(k);
  }
  tl = tr = 0;
  const bool has1 = t1 > 0, has2 = t2 > 0;
  if (!has1 && !has2) return;
  float w = icrate >= 1 && icrate <= 12 ? czcf(4 + icrate) : 0.0f;
  if (w <= 0) w = czcf(1);
  const float l = half_length(), v = czca(4);
  float a = w * t1, b = w * t2;
  // Propagation along the wire to each end (none without a signal speed).
  if (v != 0) {
    // With both ends hit, the signal travelled y + l to end 1 and l - y to end 2, so y must be
    // computed beforehand. With one end the hit is taken to be at the wire's middle.
    if (has1 && has2) {
      a -= (y + l) / v;
      b -= (l - y) / v;
    } else if (has1) {
      a -= l / v;
    } else {
      b -= l / v;
    }
  }
  const int lch = chamber(ich), lc = cell(ich, icell), lw = wire(ich, icell, iwire);
  const float cc = word(lch, 3), d1 = word(lc, 2), d2 = word(lc, 3);
  float t1l = a - word(lw, 6) - d1 - cc - t0, t1r = a - word(lw, 8) - d1 - cc - t0;
  float t2l = b - word(lw, 7) - d2 - cc - t0, t2r = b - word(lw, 9) - d2 - cc - t0;
  const float th = word(lch, 4), ee = word(lch, 5);
  // Below the threshold th, the chamber constant cc already subtracted is put back and ee is
  // subtracted in its place.
  if (th > 0)
    for (float* t : {&t1l, &t1r, &t2l, &t2r})
      if (*t < th) *t = *t + cc - ee;
  if (has1 && has2) {
    tl = 0.5f * (t1l + t2l);
    tr = 0.5f * (t1r + t2r);
  } else if (has1) {
    tl = t1l, tr = t1r;
  } else {
    tl = t2l, tr = t2r;
  }
  tl = std::max(tl, 0.0f);
  tr = std::max(tr, 0.0f);
}

void CZDCAZ(int ich, int icell, int iwire, float tl, float tr, float& zl, float& zr) {
  const Consts& c = load();
  // z0 is added to a drift time before the velocity is applied, so it must be in time units. The
  // left solution runs to smaller z, the right one to larger z.
  const float z0 = static_cast<int>(c.data) < 0 ? 0.0f : word(wire(ich, icell, iwire), 1);
  const float ve = (1 + word(chamber(ich), 1)) * czca(5);
  zl = (z0 - tl) * ve;
  zr = (z0 + tr) * ve;
}

void CZDERY(int ich, int icell, int iwire, float y, float eyq, float& ey) {
  const Consts& c = load();
  if (y == 0) {
    // This is half_length divided by the square root of 3, the spread of a flat distribution over
    // the wire: 57.7 for a half-length of 100.
    ey = half_length() * 0.57735026f;
    return;
  }
  const float w = word(wire(ich, icell, iwire), 13);
  ey = w > 0 ? w : cz::card(cz::kErr, 8 + icell);
  if (static_cast<int>(c.qerr1) > 0) ey = std::hypot(eyq, ey);
}

void CZDERZ(int ich, int icell, int iwire, float& ez) {
  const float w = word(wire(ich, icell, iwire), 14);
  ez = w > 0 ? w : cz::card(cz::kErr, icell);
}

void CZDWSP(int ich, float, float, float z1, float z2, float& ws, int& ierr) {
  const Consts& c = load();
  ierr = -1;
  if (c.ifocu >= 1) {
    const float d = (std::fabs(z1) + std::fabs(z2)) / 2;
    if (static_cast<int>(word(chamber(ich), 2)) == 2) {
      ws = d < c.zcut ? c.blow : c.abov;
    } else if (d < c.grid) {
      ws = c.xano;
    } else if (d < c.cath) {
      const float rise = c.rise != 0 ? 1 - std::exp(-(d - c.grid) / c.rise) : 1.0f;
      const float fall = c.fall != 0 ? 1 - std::exp(-(c.cath - d) / c.fall) : 1.0f;
      // At grid the rise is 0 and the spacing starts from xano. Towards cath the fall term goes to
      // 0, which removes the linear part and leaves the approach to xmin prepared in load.
      ws = c.xano + rise * (c.xtild - c.xano + (d * c.slop + c.xmax - c.xtild) * fall);
    } else {
      ws = c.xmin;
    }
    ierr = 0;
    return;
  }
  if (CZLINK.I(cz::kCZGE) > 0) {
    ws = word(CZLINK.I(cz::kCZGE), 2);
    ierr = 0;
  } else if (CZLINK.I(cz::kCZGO) > 0) {
    ws = word(CZLINK.I(cz::kCZGO), 10);
    ierr = 0;
  } else {
    // Here ws is left untouched and ierr stays -1, so the caller must test ierr before using ws.
    REPORT("CZDWSP", 10, Severity::error, "Cannot retrieve fixed effective wire spacing ");
  }
}

void CZDCGI(int icrate, int iset, int iwc, int& irank) {
  irank = 1;
  const int lct = CZLINK.I(cz::kCZCT);
  if (lct <= 0 || IQ(lct - 1) < 11 || icrate < 1 || icrate > 12) return;
  const int nch = IQ(lct + 10), npart = std::clamp(IQ(lct + 11), 0, 2);
  for (int k = 1; k <= npart; ++k) {
    const int lm = CZLINK.I(cz::czmx_map(icrate, k));
    if (lm <= 0) continue;
    // Each set owns nch consecutive words: set 2 with nch = 16 covers 17 to 32. Lower codes with
    // the same last digit raise the rank, so 53 beside 13, 33 and 54 gets rank 3. The count
    // carries on over both maps.
    for (int i = std::max(1, (iset - 1) * nch + 1); i <= std::min(iset * nch, IQ(lm - 1)); ++i) {
      const int code = IQ(lm + i);
      if (code % 10 == iwc % 10 && code < iwc) ++irank;
    }
  }
}
