// FB space points of a quadrant: X-Y pairs matched to a D line (3-plane
// points), the ghosts of two 3-plane points, the 2-plane points, their
// coordinates through a constrained fit of (X, D, Y), and the side's
// cluster bank FBPA.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "forward/fd/fb.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using zebra::bank::chain;
using zebra::bank::chain_find;
using zebra::bank::down;
using zebra::bank::live;

constexpr float kSqrt2 = 1.41421356f;

int level() { return CRO.I(cro::kDebug); }
int id_of(int l) { return IQ(l - 5); }
// Bits count from 1. On a line, bit 2 means usable and bit 3 used by a point. On a point, bit 1 is
// rejected, 2 outside the radius window, 3 ghost, 4 no D match, 5 two-plane, 6 D matched and 7
// fitted.
bool bit(int l, int b) { return (IQ(l) >> (b - 1)) & 1; }
void set_bit(int l, int b) { IQ(l) |= 1 << (b - 1); }
int qu() { return FBLINK.I(5); }
// The first line of plane p of the current quadrant, 0 without.
int first_line(int p) {
  const int pl = chain_find(down(qu(), 2), [p](int l) { return id_of(l) == p; });
  return pl ? down(pl, 2) : 0;
}
int plane_bank(int p) {
  return chain_find(down(qu(), 2), [p](int l) { return id_of(l) == p; });
}
// Reference link k of a point: 2 X, 3 D, 4 Y line.
int32_t& line_of(int sp, int k) { return LQ(sp - k); }
// Move bank l (alone) to the head of the chain at link jb of the quadrant.
void move_to(int l, int jb) {
  int32_t sup = qu();
  ZSHUNT(ixstor(), l, sup, -jb, 0);
}
bool in_window(float r) { return !(r < FBCOEF.R(fbc::kRadMin) || r > FBCOEF.R(fbc::kRadMax)); }

// Book a point at link 5 of the quadrant with identifier id.
int new_point(int id) {
  int32_t sup = qu(), l = 0;
  MZLIFT(ixevent(), l, sup, -5, fbb::desc(fbb::kPoint), 0);
  IQ(l - 5) = id;
  FBLINK.I(9) = l;
  return l;
}

}  // namespace

// Link 5 of the quadrant is the work chain: points are booked there, then sorted out to link 3
// (three planes), 4 (two planes) or 6 (rejected). FBSP2 comes after FBSPL because it may use only
// lines that no three-plane point has claimed, and FBOPLC fits what is left in links 3 and 4.
void FBSPT() {
  const int q = qu();
  if (IQ(q + 4) == 0 && IQ(q + 6) == 0) return REPORT("FBSPT", 1, Severity::info, "No XY lines ");
  if (IQ(q + 4) != 0 && IQ(q + 6) != 0) {
    int n = 0;
    // The lines are held in /FBLINK/ while points are booked.
    for (FBLINK.I(10) = first_line(1); live(FBLINK.I(10)); FBLINK.I(10) = LQ(FBLINK.I(10))) {
      for (FBLINK.I(12) = first_line(3); live(FBLINK.I(12)); FBLINK.I(12) = LQ(FBLINK.I(12))) {
        if (!bit(FBLINK.I(10), 2) || !bit(FBLINK.I(12), 2)) continue;
        const int sp = new_point(++n);
        const int x = FBLINK.I(10), y = FBLINK.I(12);
        line_of(sp, 2) = x, line_of(sp, 4) = y;
        // The code holds the line numbers as decimal digits X, Y, D, which FBSPL takes apart
        // again; this needs numbers below 10. X 3 with Y 5 gives 350, and FBSPM adds D 2 to make
        // 352.
        IQ(sp + 1) = 100 * id_of(x) + 10 * id_of(y);
        Q(sp + 5) = (Q(x + 12) - Q(y + 12)) / kSqrt2;
      }
    }
    FBLINK.I(10) = FBLINK.I(12) = 0;
    IQ(qu() + 7) = n;
    FBSPM();
    FBSPL();
  }
  FBSP2();
  FBOPLC();
}

void FBSPM() {
  ZSORT(ixstor(), LQ(qu() - 5), 5);
  const int dp = plane_bank(2);
  if (!dp) REPORT("FBSPM", 1, Severity::warning, "No match, No D lines");
  else ZSORT(ixstor(), LQ(dp - 2), 12);
  const int d0 = dp ? down(dp, 2) : 0;
  const float tol = FBCOEF.R(fbc::kDTol);
  for (int sp : chain(down(qu(), 5))) {
    const int xl = line_of(sp, 2), yl = line_of(sp, 4);
    const float x = Q(xl + 12), y = Q(yl + 12), p = (x - y) / kSqrt2;
    Q(sp + 2) = x, Q(sp + 4) = y, Q(sp + 5) = p;
    Q(sp + 8) = std::sqrt(x * x + y * y);
    Q(sp + 12) = (Q(xl + 17) + Q(yl + 17)) / 2.0f;
    if (!in_window(Q(sp + 8))) {
      // Outside the window the point keeps bit 2 and is not matched to D, and FBSPL then rejects
      // it.
      set_bit(sp, 2);
      continue;
    }
    auto near = [&](int l) { return std::fabs(p - Q(l + 12)) <= tol && bit(l, 2); };
    int m = d0;
    // The lines are in order of word 12, so the distance falls and then rises: after the first hit
    // the search moves on only while the next line is closer. For p = 100 and usable D lines at
    // 93, 98 and 104 with tolerance 10 it goes from 93 to 98 and stops.
    while (true) {
      while (live(m) && !near(m)) m = LQ(m);
      if (!live(m)) break;
      const int nx = LQ(m);
      if (live(nx) && std::fabs(p - Q(nx + 12)) < std::fabs(p - Q(m + 12))) {
        m = nx;
        continue;
      }
      break;
    }
    if (!live(m)) {
      if (level() > 3) REPORT("FBSPM", 1, Severity::warning, "No D,D1 match ");
      Q(sp + 3) = 0.0f;
      set_bit(sp, 4);
      continue;
    }
    const float d = Q(m + 12);
    const bool below = p - d <= 0.0f;
    // p grows with X and falls with Y, so the two take opposite error words, picked by the side on
    // which D lies.
    const float ed = Q(m + (below ? 14 : 13)), ex = Q(xl + (below ? 13 : 14)), ey = Q(yl + (below ? 14 : 13));
    set_bit(sp, 6);
    line_of(sp, 3) = m;
    Q(sp + 3) = d;
    IQ(sp + 1) += id_of(m);
    Q(sp + 6) = d - p;
    // Since p is (x - y)/sqrt(2), the X and Y variances enter at half weight; three errors of 1
    // give sqrt(2).
    Q(sp + 7) = std::sqrt(ed * ed + (ey * ey + ex * ex) / 2.0f);
    Q(sp + 12) = (2.0f * Q(sp + 12) + Q(m + 17)) / 3.0f;
    // Marked lines are closed to FBSP2, and unmatched pairs that use them are rejected in FBSPL.
    set_bit(xl, 3), set_bit(m, 3), set_bit(yl, 3);
  }
}

void FBSPL() {
  while (const int sp = chain_find(down(qu(), 5), [](int l) { return bit(l, 6); })) {
    move_to(sp, 3);
    ++IQ(qu() + 8);
  }
  for (int a : chain(down(qu(), 3)))
    for (int b = LQ(a); live(b); b = LQ(b)) {
      const int ca = IQ(a + 1), cb = IQ(b + 1);
      // Two points 352 and 471 could also be read as X 3 with Y 7 and X 4 with Y 5. Those pairs
      // have no D digit while unmatched, so codes 370 and 450 are looked up and marked as ghosts.
      for (int g : {100 * (ca / 100) + 10 * (cb / 10 % 10), 100 * (cb / 100) + 10 * (ca / 10 % 10)}) {
        if (const int c = chain_find(down(qu(), 5), [g](int l) { return IQ(l + 1) == g; })) set_bit(c, 3);
        else if (level() > 5) REPORT("FBSPL", g, Severity::warning, " Missing Ghost ");
      }
    }
  while (const int sp = down(qu(), 5)) {
    const int used = (IQ(line_of(sp, 2)) | IQ(line_of(sp, 4))) & 4;
    if (used || (IQ(sp) & 7)) {
      set_bit(sp, 1);
      if (level() > 3) {
        REPORT("FBSPL", 1, Severity::info, "Candidate rejected");
        print_line(fortran::format(A("JBIT "), I(6, used != 0), A(" IAND "), I(6, IQ(sp) & 7)));
      }
      move_to(sp, 6);
    } else {
      // Accepted as an X-Y point without D. Its lines are not marked used, so FBSP2 may still
      // combine them with a free D line.
      set_bit(sp, 5);
      move_to(sp, 4);
      ++IQ(qu() + 9);
    }
  }
}

void FBSP2() {
  const int xs = first_line(1), ds = first_line(2), ys = first_line(3);
  auto free_line = [](int l) { return (IQ(l) & 7) == 2; };
  int n = IQ(qu() + 7);
  // The lines are held in /FBLINK/ while points are booked.
  for (FBLINK.I(11) = ds; live(FBLINK.I(11)); FBLINK.I(11) = LQ(FBLINK.I(11))) {
    if (!free_line(FBLINK.I(11))) continue;
    if (level() > 3)
      REPORT("FBSP2", 2, Severity::info, fortran::format(A(" D= "), I(6, id_of(FBLINK.I(11)))));
    for (int k : {2, 4}) {
      int& cur = FBLINK.I(k == 2 ? 10 : 12);
      for (cur = k == 2 ? xs : ys; live(cur); cur = LQ(cur)) {
        if (!free_line(cur)) continue;
        if (level() > 3)
          REPORT("FBSP2", k == 2 ? 1 : 3, Severity::info,
                 fortran::format(A(k == 2 ? " X= " : " Y= "), I(6, id_of(cur))));
        const int sp = new_point(++n);
        set_bit(sp, 5);
        line_of(sp, k) = cur;
        line_of(sp, 3) = FBLINK.I(11);
        // The missing plane keeps a zero digit: X 3 with D 2 gives 302, Y 5 with D 2 gives 52.
        IQ(sp + 1) = (k == 2 ? 100 : 10) * id_of(cur) + id_of(FBLINK.I(11));
        FBSP2F();
      }
      cur = 0;
    }
  }
  FBLINK.I(11) = 0;
  IQ(qu() + 7) = n;
  while (const int sp = down(qu(), 5)) {
    if (bit(sp, 1)) {
      move_to(sp, 6);
      continue;
    }
    ++IQ(qu() + 9);
    // Lines are marked only after all pairs are booked, so one D line can form points with several
    // X and Y lines.
    for (int k = 2; k <= 4; ++k)
      if (live(line_of(sp, k))) set_bit(line_of(sp, k), 3);
    move_to(sp, 4);
  }
}

void FBSP2F() {
  const int sp = FBLINK.I(9);
  float sum = 0.0f;
  for (int k = 2; k <= 4; ++k)
    if (const int l = line_of(sp, k); live(l)) Q(sp + k) = Q(l + 12), sum += Q(l + 17);
  // Solves d = (x - y)/sqrt(2) for the missing plane: x = 200 and d = 50 give y = 129.29.
  if (!live(line_of(sp, 2))) Q(sp + 2) = kSqrt2 * Q(sp + 3) + Q(sp + 4);
  else if (!live(line_of(sp, 4))) Q(sp + 4) = Q(sp + 2) - kSqrt2 * Q(sp + 3);
  Q(sp + 5) = 0.0f;
  const float x = Q(sp + 2), y = Q(sp + 4);
  Q(sp + 8) = std::sqrt(x * x + y * y);
  Q(sp + 12) = sum / 2.0f;
  if (!in_window(Q(sp + 8))) set_bit(sp, 2), set_bit(sp, 1);
}

void FBOPLC() {
  // The caller must have set the quadrant number in /FBWORK/ and the FBCQ address in /FBLINC/,
  // with the constants already converted by FBCAED.
  const int q = FBWORK.I(2), cq = FBLINC.I(4);
  static constexpr float kSign[4][3] = {{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}};
  for (int jb : {3, 4})
    for (int sp : chain(down(qu(), jb))) {
      if (bit(sp, 1)) continue;
      const bool row1 = Q(sp + 6) > 0.0f;
      const int err_word[3] = {row1 ? 14 : 13, row1 ? 13 : 14, row1 ? 13 : 14};
      float c[3] = {}, e[3] = {}, t[3];
      bool have[3];
      for (int j = 0; j < 3; ++j) {
        const float w = Q(cq + 5 * j + 2), o = Q(cq + 5 * j + 3);
        t[j] = Q(cq + 5 * j + 5);
        const int l = line_of(sp, 2 + j);
        have[j] = live(l);
        if (have[j]) c[j] = Q(l + 11) * w + o, e[j] = Q(l + err_word[j]);
      }
      // A missing plane is filled in from the other two with an error of 999, so the fit hardly
      // moves the measured ones.
      if (!have[1]) e[1] = 999.0f, c[1] = (std::fabs(c[0]) - std::fabs(c[2])) / kSqrt2;
      else if (!have[0]) e[0] = 999.0f, c[0] = std::fabs(c[2]) + kSqrt2 * c[1];
      else if (!have[2]) e[2] = 999.0f, c[2] = std::fabs(c[0]) - kSqrt2 * c[1];
      c[0] += c[2] * t[0];
      c[2] += c[0] * t[2];
      c[1] += std::sqrt(c[0] * c[0] + c[2] * c[2]) * t[1];
      const float p = (std::fabs(c[0]) - std::fabs(c[2])) / kSqrt2;
      float chi2 = 0, delu = 0, delv = 0;
      FBXYD(c, e, chi2, delu, delv);
      // Signs come last because the fit needs the unsigned quadrant frame, where D = (X -
      // Y)/sqrt(2) holds.
      for (int j = 0; j < 3; ++j) c[j] *= kSign[(q - 1) & 3][j];
      const float r = std::sqrt(c[0] * c[0] + c[2] * c[2]);
      const float phi = std::fmod(std::atan2(c[2], c[0]) * FBNUM.R(4) + 360.0f, 360.0f);
      set_bit(sp, 7);
      Q(sp + 2) = c[0], Q(sp + 3) = c[1], Q(sp + 4) = c[2], Q(sp + 5) = p, Q(sp + 6) = c[1] - p;
      Q(sp + 7) = chi2, Q(sp + 8) = r, Q(sp + 9) = phi, Q(sp + 10) = delu, Q(sp + 11) = delv;
    }
}

void FBXYD(float* c, const float* e, float& chi2, float& delu, float& delv) {
  float v[3], f[3] = {0, 0, 0};
  // The floor keeps zero errors from causing a division by zero below.
  for (int k = 0; k < 3; ++k) v[k] = std::fmax(e[k] * e[k], 1.0e-6f);
  // Least squares under the constraint D = (X - Y)/sqrt(2), solved in one step with a multiplier.
  // For X = 1.414, D = Y = 0 and unit errors, g is -1, the result is about (1.061, 0.5, 0.354) and
  // chi2 is 0.5.
  const float g = c[1] - (c[0] - c[2]) / kSqrt2;
  if (g != 0.0f) {
    const float a = kSqrt2 * g / (v[0] + 2.0f * v[1] + v[2]);
    f[0] = a, f[1] = -kSqrt2 * a, f[2] = -a;
  }
  const float in[3] = {c[0], c[1], c[2]};
  chi2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    c[k] += v[k] * f[k];
    chi2 += (e[k] * f[k]) * (e[k] * f[k]);
  }
  delv = std::sqrt(2.0f / (1.0f / v[0] + 1.0f / v[2]));
  delu = std::sqrt(2.0f / (2.0f / v[1] + 1.0f / v[0] + 1.0f / v[2]));
  if (level() > 3) {
    auto line = [](const char* a, const float* x, const char* b, const float* y) {
      print_line(fortran::format(fortran::X(1), "FBXYD : ", fortran::T(11), A(a), fortran::T(21), F(12, 3, x[0]),
                                 F(12, 3, x[1]), F(12, 3, x[2]), fortran::T(61), A(b), fortran::T(71), F(12, 3, y[0]),
                                 F(12, 3, y[1]), F(12, 3, y[2])));
    };
    const float res[3] = {chi2, delu, delv};
    line("XDY = ", in, "SigXDY = ", e);
    line("FXYD = ", f, "Chi2, DelU, DelV ", res);
  }
}

void FBZOUT() {
  const int s = FBWORK.I(1);
  const int si = FBLINK.I(2 + s);
  const int n = live(si) ? IQ(si + 1) : 0;
  if (level() > 4) REPORT("FBZOUT", n, Severity::info, "called ");
  int32_t sup = FDLINK.I(fdl::at(fdl::kSide, s));
  if (!live(sup)) return;
  if (int32_t old = down(sup, 4); live(old)) MZDROP(ixstor(), old, " ");
  int32_t* d = fbb::desc(fbb::kFbpa);
  // The descriptor is resized on each call: one reference link and six words per point plus the
  // count, so 2 points need 13 data words.
  d[1] = n, d[2] = 0, d[3] = 6 * n + 1;
  int32_t l = 0;
  MZLIFT(ixevent(), l, sup, -4, d, 0);
  FDLINK.I(fdl::at(fdl::kFb, s)) = l;
  int count = 0;
  for (int qb : chain(down(FBLINK.I(2 + s), 1)))
    for (int jb : {3, 4})
      for (int sp : chain(down(qb, jb))) {
        // Tested before the point is stored, because the bank has room for only n points.
        if (++count > n) {
          REPORT("FBZOUT", 89, Severity::error, "Error in FB cluster counting ");
          FBDBG("*", "FBZOUT ERROR");
          Q(FDLINK.I(fdl::at(fdl::kFb, s)) + 1) = static_cast<float>(n);
          return;
        }
        const int pa = FDLINK.I(fdl::at(fdl::kFb, s));
        LQ(pa - count) = sp;
        // Point 1 fills data words 2 to 7 and point 2 words 8 to 13; word 1 holds the count.
        float* w = &Q(pa + 6 * (count - 1) + 2);
        w[0] = Q(sp + 8), w[1] = Q(sp + 11), w[2] = Q(sp + 9), w[3] = Q(sp + 10), w[4] = Q(sp + 12);
        w[5] = static_cast<float>(IQ(sp + 1) % 1000);
      }
  Q(FDLINK.I(fdl::at(fdl::kFb, s)) + 1) = static_cast<float>(count);
}
