// Jet-chamber routines standing in until the jet-chamber package provides
// them: the expected dE/dx (a Bethe-Bloch curve in the velocity without the
// density term) and the reader of the stored track end points.
#include "tracking/jet/dx_pending.hpp"

#include <cmath>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

float CJDEDX(float p, float am, float q) {
  const float c1 = CJDX.R(1), c2 = CJDX.R(2), c3 = CJDX.R(3), c4 = CJDX.R(4), c5 = CJDX.R(5);
  if (c1 == 0.0f || c2 == 0.0f || c3 == 0.0f || c4 == 0.0f || c5 == 0.0f) return 0.0f;
  if (std::fabs(q) < 1.0e-6f || p <= 1.0e-6f || am <= 1.0e-6f) return 0.0f;
  const double f = CJDX.R(6) == 0.0f ? 1.0 : CJDX.R(6);
  const double pp = f * p;
  const double b2 = pp * pp / (static_cast<double>(am) * am + pp * pp);
  const double g2 = (pp / am) * (pp / am) / b2;
  const double q2 = static_cast<double>(q) * q;
  const double r = c1 * c5 * q2 / std::pow(b2, (CJDX.R(7) + 2.0) / 2.0) *
                   (c2 + std::log(static_cast<double>(c5)) + std::log(q2) + std::log(g2) - b2);
  return std::isfinite(r) ? static_cast<float>(r) : 0.0f;
}

namespace {
int down(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }
}  // namespace

void CJEPGT(int itrk, float* p, float& dp, float& s, int& icode, int& ierr) {
  for (int k = 0; k < 3; ++k) p[k] = 0;
  dp = s = 0;
  icode = 0;
  ierr = 1;
  const int tm = down(RCLINK.I(lk::kCJ), 4);
  if (tm <= 0) return;
  if (itrk < 1 || itrk > IQ(tm + 1) || itrk > IQ(tm - 2)) {
    ierr = 2;
    REPORT("CJEPGT", 1, "W", " invalid track number ");
    return;
  }
  const int te = down(down(tm, itrk), 2);
  if (te <= 0 || IQ(te - 1) <= 40) {
    ierr = 3;
    REPORT("CJEPGT", 2, "W", " no end point information stored in bank ");
    return;
  }
  ierr = static_cast<int>(Q(te + 41));
  icode = static_cast<int>(Q(te + 42));
  for (int k = 0; k < 3; ++k) p[k] = Q(te + 43 + k);
  dp = Q(te + 46);
  s = Q(te + 47);
}
