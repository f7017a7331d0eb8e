// The conversion of OP's result into CJ tracks: the hits of each OP track
// in blocks, calibrated coordinates for them along the OP track, the
// residuals, the helix at the point of closest approach and the end points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/blocks.hpp"
#include "tracking/jet/op/op_fit.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_conv.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"

namespace {

// /OPCJ14/: 3 CJOP, 4 CJTM, 5 CJTK, 6 CJTP, 7 CJTE, 8 CJTF, 9 CJTL,
// 10 CJTX, 11 CJT1, 12 CJTR, 13 CJTZ.
fortran::Common<19> OPCJ14;

// Passes nl twice, so every link of the new bank is structural. A negative jb hangs the bank from
// link -jb of sup. With nzero 0 the words start at zero, with -1 they hold nothing defined until
// written. Booking can make ZEBRA move banks, so plain offsets taken earlier must be read again
// afterwards.
int book(int32_t& sup, int jb, const char* name, int nl, int nd, int iod, int nzero) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, sup, jb, name, nl, nl, nd, iod, nzero);
  return l;
}

// Takes the link word itself, so that clearing it leaves the position free for a new bank. A word
// of zero or less is left as it is.
void drop(int32_t& word) {
  if (word <= 0) return;
  int32_t l = word;
  MZDROP(ixstor(), l, " ");
  word = 0;
}

// The digits of one sector.
struct Digits {
  int n = 0, dt = 0, dz = 0, df = 0;
};
// Fills d with the digit count and bank offsets, and leaves it all zero on failure. Links 1 to 5
// and 7 must all be present; link 6 is not tested.
bool OPFER4(int isect, Digits& d) {
  d = Digits{};
  const int cjds = isect >= 1 && isect <= 24 ? jc::link(jc::cjdg(), isect) : 0;
  if (cjds <= 0) return false;
  for (int j : {1, 2, 3, 4, 5, 7})
    if (jc::link(cjds, j) <= 0) return false;
  d.n = jc::word(cjds, 1);
  d.dt = jc::link(cjds, 4);
  d.dz = jc::link(cjds, 5);
  d.df = jc::link(cjds, 7);
  return true;
}

}  // namespace

// Completes the CJ, CJHT and CJHS structure without replacing banks that already exist. ierr is 8
// when the parent banks or the digits are absent, otherwise 0; OPTCJ4 relies on it before storing
// coordinates.
void OPBHX4(int& ierr) {
  ierr = 0;
  const int rev = RCLINK.I(lk::kREV);
  RCLINK.I(lk::kCD) = jc::link(rev, 4);
  if (RCLINK.I(lk::kCD) <= 0) {
    ierr = 8;
    return;
  }
  RCLINK.I(lk::kCJ) = jc::link(RCLINK.I(lk::kCD), 2);
  if (RCLINK.I(lk::kCJ) <= 0 && jc::nl(RCLINK.I(lk::kCD)) >= 2) {
    book(RCLINK.I(lk::kCD), -2, "CJ", 6, 6, 2, 0);
    RCLINK.I(lk::kCJ) = jc::link(RCLINK.I(lk::kCD), 2);
  }
  const int cj = RCLINK.I(lk::kCJ);
  if (cj > 0 && jc::nl(cj) >= 4 && jc::link(cj, 2) <= 0) book(RCLINK.I(lk::kCJ), -2, "CJHT", 24, 25, 2, 0);
  const int cjht = jc::link(RCLINK.I(lk::kCJ), 2);
  if (cjht <= 0 || jc::cjdg() <= 0) {
    ierr = 8;
    return;
  }
  for (int s = 1; s <= 24; ++s) {
    int hs = jc::link(jc::link(RCLINK.I(lk::kCJ), 2), s);
    const int cjds = jc::link(jc::cjdg(), s);
    if (hs <= 0 && cjds > 0) {
      int32_t sup = jc::link(RCLINK.I(lk::kCJ), 2);
      hs = book(sup, -s, "CJHS", 4, 2, 2, 0);
      // Word -5 of a ZEBRA bank is its numeric identifier, here the sector number.
      IQ(hs - 5) = s;
      const int n = std::max(jc::word(jc::link(jc::cjdg(), s), 1), 0);
      IQ(hs + 1) = n;
      const int ht = jc::link(RCLINK.I(lk::kCJ), 2);
      IQ(ht + s) = n;
      // Word 25 sums the digits over the sectors, while words 1 to 24 hold the count of each
      // sector.
      IQ(ht + 25) += n;
    }
    if (hs <= 0) continue;
    const int n = jc::word(hs, 1);
    if (n <= 0) continue;
    const char* names[4] = {"CJHX", "CJHY", "CJHZ", "CJHU"};
    for (int k = 1; k <= 4; ++k) {
      // Read again on each turn, because the booking of the previous bank may have moved this one.
      const int h = jc::link(jc::link(RCLINK.I(lk::kCJ), 2), s);
      if (jc::link(h, k) > 0) continue;
      int32_t sup = h;
      const int l = book(sup, -k, names[k - 1], 0, n, 3, -1);
      // Sector 7 and k = 2 give the identifier 702.
      IQ(l - 5) = 100 * s + k;
    }
  }
}

// Places each hit at its wire plus or minus the drift distance in the sector's own frame, then
// rotates it by the sector angle. The sign of isect chooses the side: -5 subtracts the drift and
// uses rotation words 5 and 29.
void OPTMX4(int isect, int n, const int32_t* iw, const int32_t* it, float* x, float* y) {
  const int s = std::abs(isect);
  const float c = OPCROT.R(s), sn = OPCROT.R(24 + s), v = op::drift_scale();
  for (int k = 0; k < n; ++k) {
    const int w = std::clamp(static_cast<int>(iw[k]), 1, 160);
    const float dy = static_cast<float>(it[k]) * v;
    const float yp = isect > 0 ? op::wire_y(w) + dy : op::wire_y(w) - dy;
    x[k] = op::wire_x(w) * c - yp * sn;
    y[k] = op::wire_x(w) * sn + yp * c;
  }
}

// Takes first points from OPTMX4, arc lengths from ZELMEN and z from the fitted line, then hands
// them to JCCFTI for calibration. ierr is 0 on success, 4 when the calibration worked but the line
// gave no z, and 8 for any failure.
void OPCXY4(int isect, int n, const int32_t* iw, const int32_t* it, const int32_t* istat, const float* par,
            const float* zpar, float& tof0, int nroom, int32_t* list, float* z, float* x, float* y, float* s,
            float& tof, int& ierr) {
  ierr = 8;
  // z carries n coordinates followed by n slopes, hence the need for 2 n places.
  if (n < 2 || 2 * n > nroom) return;
  OPTMX4(isect, n, iw, it, x, y);
  std::vector<int32_t> use(n, 1);
  int code = 0;
  ZELMEN(x, y, n, use.data(), par, s, code);
  if (code == 8) return;
  const bool dip = std::fabs(zpar[1]) >= 1e-6f;
  for (int k = 0; k < n; ++k) z[k] = dip ? zpar[0] + s[k] * zpar[2] / zpar[1] : 0.0f;
  op::OPSTS4(n, isect, iw, it, list, code);
  if (code > 2) return;
  // A tof0 of zero or less asks for a start value, the straight distance from the origin to the
  // first point over 29.979246. A distance of 59.958492 gives 2.
  if (tof0 <= 0.0f) {
    const float z1 = dip ? z[0] : 0.0f;
    tof0 = std::sqrt(x[0] * x[0] + y[0] * y[0] + z1 * z1) / 29.979246f;
  }
  float* slope = z + n;
  const float ca = OPCROT.R(49), sa = OPCROT.R(50);
  for (int k = 0; k < n; ++k) {
    // list still holds the values from OPSTS4 here; the slope must be formed before the same word
    // is overwritten with the signed hit index.
    const float u = static_cast<float>(list[k]) * OPWI04.R(49);
    const float den = 1.0f - u * sa;
    slope[k] = den != 0.0f ? u * ca / den : 0.0f;
    list[k] = isect < 0 ? -(k + 1) : k + 1;
  }
  std::vector<float> zout(n);
  int jerr = 0;
  JCCFTI(std::abs(isect), n, it, iw, istat, n, list, z, slope, tof0, tof, x, y, zout.data(), jerr);
  if (jerr != 0) return;
  ierr = dip ? 0 : 4;
}

// Moves the record to the closest approach and turns it into helix parameters with covariance. The
// record holds the circle from word 0, its errors from 5, the z line from 11, its errors from 14.
// dir returns the direction, its transverse part and the arc length s0.
void OPTOR4(const float* rec, float* helix, float* hcov, float* dir, int& ierr) {
  ierr = 8;
  // The minimum keeps the cast within the range of int for very large values.
  if (static_cast<int>(std::min(rec[17], 2e9f)) >= 1) return;
  float par[5], zpar[3], err[6], zerr[3], s0 = 0.0f;
  int code = 0;
  OPTCLO(rec, rec + 11, rec + 5, rec + 14, par, zpar, err, zerr, s0, code);
  if (code > 3) return;
  if (err[2] < 0.0f) OPTFLI(par, zpar, err, zerr);
  OPTORI(par, zpar, err, zerr, helix, hcov, code);
  if (code >= 4) return;
  dir[0] = zpar[1] * par[2];
  dir[1] = zpar[1] * par[3];
  dir[2] = zpar[2];
  dir[3] = zpar[1];
  dir[4] = s0;
  ierr = 0;
}

// Brings (x, y) onto the fitted circle and returns position and direction there, with s the arc
// length that also gives z. ierr stays 8 unless every step succeeds.
void OPTEP4(float x, float y, const float* par, const float* zpar, float* out, float& s, int& ierr) {
  ierr = 8;
  float pp[5];
  int code = 0;
  OPSREF(x, y, par, pp, code);
  if (code > 1) return;
  OPAREF(pp[0], pp[1], par, s, code);
  if (code > 3) return;
  // Written as a negation so that NaN is refused too; the division below needs a positive value.
  if (!(zpar[1] > 0.0f)) return;
  out[0] = pp[0];
  out[1] = pp[1];
  out[2] = zpar[0] + s * zpar[2] / zpar[1];
  out[3] = zpar[1] * pp[2];
  out[4] = zpar[1] * pp[3];
  out[5] = zpar[2];
  ierr = 0;
}

// Converts the tracks one by one into CJTK slot n + 1. n advances only when a track is complete or
// is accepted as a short one, so a track given up midway leaves its slot to the next, and the end
// of the routine removes what remains.
void OPTCJ4(int /*lop*/, int /*ixdiv*/) {
  OPCJ14.clear();
  // ZEBRA keeps the links in this area valid when banks move. Word 1 is its activity flag, which
  // is why each exit goes through release().
  MZLINT(ixstor(), "/OPCJ14/", OPCJ14.I(1), OPCJ14.I(3), OPCJ14.I(19));
  auto release = [] { OPCJ14.I(1) = 0; };
  int32_t lop = 0;
  OPFON4(lop);
  OPCJ14.I(3) = lop;
  if (lop <= 0) return release();
  float rc[24], rs[24];
  for (int s = 1; s <= 24; ++s) {
    // Sector 1 gives 0.1309 rad and sector 2 gives 0.3927, steps of 15 degrees.
    const float a = static_cast<float>(s - 1) * 15.0f / 180.0f * 3.1415925f + 0.1308997f;
    rc[s - 1] = std::cos(a);
    rs[s - 1] = std::sin(a);
  }
  int ierr = 0;
  OPBHX4(ierr);
  if (ierr == 8) return release();
  const int nt = jc::word(OPCJ14.I(3), 1);
  const int cj = RCLINK.I(lk::kCJ);
  if (nt < 1 || jc::nl(cj) < 4) return release();
  drop(LQ(RCLINK.I(lk::kCJ) - 4));
  book(RCLINK.I(lk::kCJ), -4, "CJTM", nt, nt + 1, 2, -1);
  OPCJ14.I(4) = jc::link(RCLINK.I(lk::kCJ), 4);
  for (int k = 2; k <= nt + 1; ++k) IQ(OPCJ14.I(4) + k) = 1;
  int blocks_of[25] = {};
  int n = 0;
  for (int j = 1; j <= nt; ++j) {
    const int cjop = OPCJ14.I(3);
    int m = jc::word(cjop, j + 1);
    if (m <= 2) continue;
    // The wire and digit arrays below have 400 places.
    m = std::min(m, 399);
    const int h4 = jc::link(cjop, 2), p4 = jc::link(cjop, 1), t4 = jc::link(cjop, 3);
    const int first = jc::word(p4, j + 1);
    // A carried result may hold fewer hit words than it announces.
    if (first < 1 || h4 <= 0) continue;
    // With 10 words in the bank, first = 8 and m = 5, only 3 hits are kept.
    m = std::min(m, jc::nd(h4) - first + 1);
    if (m <= 2) continue;
    // Copied out of the bank, since the bookings below may move it.
    std::vector<int32_t> hits(&IQ(h4 + first), &IQ(h4 + first) + m);
    int nblk = 0, npt = 0;
    int32_t bsec[48], bfirst[48];
    std::vector<int32_t> wire(400), digit(400);
    op::OPBRE4(m, hits.data(), 48, nblk, npt, bsec, bfirst, wire.data(), digit.data());
    if (nblk < 1) continue;
    // The record; a result without its records bank converts to short tracks.
    float rec[18] = {};
    // The value 1e6 marks a missing record and makes usable false.
    rec[17] = 1e6f;
    if (t4 > 0 && jc::nd(t4) >= 18 * j)
      for (int k = 0; k < 18; ++k) rec[k] = Q(t4 + 18 * (j - 1) + 1 + k);
    const bool usable = rec[17] < 1e6f;
    const int i = n + 1;
    // Removes what a track given up earlier may have left in this slot.
    drop(LQ(OPCJ14.I(4) - i));
    {
      int32_t sup = OPCJ14.I(4);
      OPCJ14.I(5) = book(sup, -i, "CJTK", 5, 48, 3, -1);
    }
    OPCJ14.I(6) = book(OPCJ14.I(5), -1, "CJTP", 0, npt, 2, -1);
    OPCJ14.I(7) = book(OPCJ14.I(5), -2, "CJTE", 5, 40, 3, -1);
    OPCJ14.I(8) = book(OPCJ14.I(5), -3, "CJTF", 5, 3, 2, 0);
    IQ(OPCJ14.I(8) + 1) = 1;
    OPCJ14.I(11) = book(OPCJ14.I(8), -1, "CJT1", 2, 40, 2, 0);
    IQ(OPCJ14.I(11) + 1) = 4;
    OPCJ14.I(12) = book(OPCJ14.I(11), -1, "CJTR", 0, npt, 3, -1);
    OPCJ14.I(13) = book(OPCJ14.I(11), -2, "CJTZ", 0, npt, 3, -1);
    OPCJ14.I(9) = book(OPCJ14.I(5), -4, "CJTL", 0, nblk, 2, 0);
    OPCJ14.I(10) = book(OPCJ14.I(5), -5, "CJTX", 5, 2, 2, 0);
    // The points of the blocks.
    std::vector<float> x(npt), y(npt), z(npt), arc(npt);
    std::vector<int32_t> zuse(npt, 0);
    bool failed = false;
    float tof = 0.0f;
    for (int b = 0; b < nblk && !failed; ++b) {
      const int c = bsec[b], s = std::abs(c);
      const int p0 = bfirst[b] - 1;
      // Block starts are counted from 1: starts 1 and 13 with 30 points give blocks of 12 and 18.
      const int nb = (b + 1 < nblk ? bfirst[b + 1] - 1 : npt) - p0;
      Digits d;
      if (!OPFER4(s, d)) {
        failed = true;
        break;
      }
      std::vector<int32_t> it(nb), st(nb), iw(wire.begin() + p0, wire.begin() + p0 + nb);
      for (int k = 0; k < nb; ++k) {
        const int dg = digit[p0 + k];
        it[k] = jc::word(d.dt, dg);
        st[k] = jc::word(d.df, dg);
      }
      if (usable) {
        // The negative value makes OPCXY4 work out the start time for the first block; later
        // blocks continue from the time the previous one returned.
        float tof0 = b == 0 ? -0.001f : tof;
        std::vector<int32_t> list(nb);
        std::vector<float> zz(2 * nb);
        int code = 0;
        OPCXY4(c, nb, iw.data(), it.data(), st.data(), rec, rec + 11, tof0, 800, list.data(), zz.data(),
               &x[p0], &y[p0], &arc[p0], tof, code);
        if (code != 0) {
          failed = true;
          break;
        }
        for (int k = 0; k < nb; ++k) {
          z[p0 + k] = zz[k];
          const int dg = digit[p0 + k];
          const int32_t f = jc::word(d.df, dg);
          // A digit in range with bit 22 clear supplies its own z, in tenths, so 1234 becomes
          // 123.4. The others keep the z of the line and stay out of the z residuals.
          if (dg >= 1 && dg <= d.n && !op::bit(f, 22) && d.dz > 0 && dg <= jc::nd(d.dz)) {
            zuse[p0 + k] = 1;
            z[p0 + k] = static_cast<float>(IQ(d.dz + dg)) * 0.1f;
          }
        }
        const int hs = jc::link(jc::link(RCLINK.I(lk::kCJ), 2), s);
        const int nhs = jc::word(hs, 1);
        for (int k = 0; k < nb; ++k) {
          // Both old values are saved, because each rotated coordinate needs the two of them.
          const float xs = x[p0 + k], ys = y[p0 + k];
          x[p0 + k] = xs * rc[s - 1] - ys * rs[s - 1];
          y[p0 + k] = ys * rc[s - 1] + xs * rs[s - 1];
          const int dg = digit[p0 + k];
          if (hs <= 0 || dg < 1 || dg > nhs) continue;
          const int lx = jc::link(hs, 1), ly = jc::link(hs, 2), lz = jc::link(hs, 3), lu = jc::link(hs, 4);
          if (lx > 0) Q(lx + dg) = x[p0 + k];
          if (ly > 0) Q(ly + dg) = y[p0 + k];
          if (lz > 0) Q(lz + dg) = z[p0 + k];
          if (lu > 0) IQ(lu + dg) = 1;
        }
      }
      ++blocks_of[s];
      // Blocks are numbered per sector across all tracks: the third in sector 7 becomes 70003.
      IQ(OPCJ14.I(9) + 1 + b) = 10000 * s + blocks_of[s];
      for (int k = 0; k < nb; ++k) {
        // Digit 71 of sector 7 is stored as 70071, negative when the block lies on the minus side.
        const int code = 10000 * s + digit[p0 + k];
        IQ(OPCJ14.I(6) + 1 + p0 + k) = c > 0 ? code : -code;
      }
    }
    if (failed) continue;
    float* tk = &Q(OPCJ14.I(5) + 1);
    // CJTK was booked without clearing.
    for (int k = 0; k < 48; ++k) tk[k] = 0.0f;
    tk[0] = static_cast<float>(j);
    tk[2] = 4.0f;
    tk[3] = static_cast<float>(npt);
    tk[5] = static_cast<float>(npt);
    // Without a usable record the track is still counted, but ends here with no helix or end
    // points.
    if (!usable) {
      tk[12] = 1000.0f;
      n = i;
      continue;
    }
    std::vector<int32_t> all(npt, 1);
    std::vector<float> res(npt);
    float varr = 0.0f, varz = 0.0f;
    int nr = 0, nz = 0, code = 0;
    OPSMSR(x.data(), y.data(), npt, all.data(), rec, varr, nr, res.data(), code);
    if (code > 2) continue;
    for (int k = 0; k < npt; ++k) Q(OPCJ14.I(12) + 1 + k) = res[k];
    for (int k = 0; k < npt; ++k)
      if (std::fabs(z[k]) > 500.0f) zuse[k] = 0;
    OPZMSZ(arc.data(), z.data(), npt, zuse.data(), rec + 11, varz, nz, res.data(), code);
    if (code > 0) continue;
    for (int k = 0; k < npt; ++k)
      if (zuse[k] > 0) Q(OPCJ14.I(13) + 1 + k) = res[k];
    float dir[5];
    OPTOR4(rec, tk + 10, tk + 15, dir, code);
    if (code > 0) continue;
    tk = &Q(OPCJ14.I(5) + 1);
    tk[7] = 211.0f;
    tk[30] = varr / OPFI04.R(3);
    tk[31] = varz / OPFI04.R(5);
    // Three circle and two line parameters are taken off: 40 and 32 points leave 67, that is 37 +
    // 30, the weights of the mean below.
    const int dof = nr + nz - 5;
    tk[32] = dof != 0 ? ((nr - 3) * tk[30] + (nz - 2) * tk[31]) / static_cast<float>(dof) : 0.0f;
    // Keeps the division for pt finite. The bank's record is changed as well, so that it agrees
    // with the momentum.
    if (std::fabs(rec[4]) < 1e-8f) {
      rec[4] = 1e-8f;
      if (t4 > 0) Q(jc::link(OPCJ14.I(3), 3) + 18 * (j - 1) + 5) = 1e-8f;
    }
    const float pt = OPCMAG.R(1) * 0.0001449f / std::fabs(rec[4]);
    const float p = dir[3] != 0.0f ? std::fabs(pt / dir[3]) : 0.0f;
    tk[38] = pt;
    tk[37] = p;
    tk[33] = p * dir[0];
    tk[34] = p * dir[1];
    tk[35] = p * dir[2];
    tk[36] = std::sqrt(p * p + OPCMAG.R(2) * OPCMAG.R(2));
    tk[39] = tk[10] > 0.0f ? -1.0f : 1.0f;
    float out[6], s1 = 0.0f, s2 = 0.0f;
    OPTEP4(x[0], y[0], rec, rec + 11, out, s1, code);
    if (code > 0) continue;
    float* te = &Q(OPCJ14.I(7) + 1);
    te[0] = 1.0f;
    for (int k = 0; k < 6; ++k) te[2 + k] = out[k];
    // The path runs from the closest approach, at dir[4], to the end point; dividing by the
    // transverse part turns it into length in space.
    te[9] = dir[3] != 0.0f ? std::fabs(s1 - dir[4]) / dir[3] : 0.0f;
    OPTEP4(x[npt - 1], y[npt - 1], rec, rec + 11, out, s2, code);
    if (code > 0) continue;
    for (int k = 0; k < 6; ++k) te[10 + k] = out[k];
    te[1] = 2.0f;
    te[17] = dir[3] != 0.0f ? std::fabs(s2 - dir[4]) / dir[3] : 0.0f;
    te[8] = te[16] = p;
    // Reached only after both end points succeed; this is what keeps the slot.
    n = i;
  }
  // CJTM holds exactly the tracks written.
  IQ(OPCJ14.I(4) + 1) = n;
  if (n < nt) {
    for (int k = n + 1; k <= nt; ++k) drop(LQ(OPCJ14.I(4) - k));
    int32_t tm = OPCJ14.I(4);
    // With nt = 10 and n = 7, links 8 to 10 were emptied above and the bank now loses three links
    // and three data words.
    MZPUSH(ixstor(), tm, -(nt - n), -(nt - n), "I");
  }
  op::ICJFW4(0, 0);
  release();
}
