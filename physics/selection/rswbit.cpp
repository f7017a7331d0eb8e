// The Bhabha acceptance cuts on the merged candidates of both sides, and the
// luminosity-type physics sample.
#include <cmath>

#include "framework/framework.hpp"
#include "physics/selection/lumisw.hpp"

namespace {
constexpr double kPi = 3.14159265358979323846;
bool inside(float r, float lo, float hi) { return r >= lo && r <= hi; }
// Two energies making up a Bhabha pair of total t.
bool pair(float a, float b, float t) { return a + b > t || (a > 0.3f * t && b > 0.3f * t && (a > 0.7f * t || b > 0.7f * t)); }
}  // namespace

void RSWBIT(int option, int& f1, int& f2, int& f3, int& f4, int& f5) {
  const bool late = QVSWVA.I(qvswva::kRun) >= 7000;
  const float loose_in = late ? 8.45f : 6.7f, tight_in = late ? 9.45f : 7.7f, loose_out = 13.7f, tight_out = 12.7f;
  const float fr = QVSWMG.R(1), fl = QVSWMG.R(2), rr = QVSWMG.R(3), rl = QVSWMG.R(4);
  f1 = f2 = f4 = 1, f3 = f5 = 0;
  auto enabled = [&](int cut) {
    int d = option;
    for (int k = 1; k < cut; ++k) d /= 10;
    return d % 10 != 0;
  };
  double dphi = QVSWMG.R(5) - QVSWMG.R(6);
  if (dphi < 0) dphi += 2 * kPi;
  const bool pass[5] = {inside(rr, loose_in, loose_out) && inside(rl, loose_in, loose_out), fr >= 0.5f && fl >= 0.5f,
                        (fr + fl) / 2 >= 0.75f, std::abs(dphi - kPi) < 0.2, std::abs(rr - rl) < 2.5f};
  for (int c = 1; c <= 5; ++c)
    if (enabled(c) && !pass[c - 1]) f1 = f2 = f4 = 0;
  if (enabled(6) && !inside((rr + rl) / 2, tight_in, tight_out)) f1 = 0;
  if (enabled(7) && !inside(rr, tight_in, tight_out)) f2 = 0;
  if (enabled(8) && !inside(rl, tight_in, tight_out)) f4 = 0;
}

void RSWPRE(int& f) {
  using namespace qvswva;
  const float eb = QVSWVA.R(kEbeam);
  f = pair(QVSWMG.R(1), QVSWMG.R(2), 1.0f) || pair(QVSWVA.R(kEnd), QVSWVA.R(kEnd + 1), eb) ||
      pair(QVSWVA.R(kTrig1), QVSWVA.R(kTrig1 + 1), eb) || pair(QVSWVA.R(kTrig1), QVSWVA.R(kTrig2 + 1), eb) ||
      pair(QVSWVA.R(kTrig2), QVSWVA.R(kTrig1 + 1), eb);
  if (f) REPORT("RSWPRE", 2, Severity::info, "Event marked for phyzt");
}
