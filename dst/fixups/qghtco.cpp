// The hadron-calorimeter response and trip tables behind the HCAL fix-ups,
// standing in until they are built: the data correction leaves the towers
// as read, the Monte-Carlo response functions return the energy, and the
// pole-tip trip list holds the intervals known so far.
#include <cmath>
#include <vector>

#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {

float response(float e, int code) {
  if (e > 0.0f) return e;
  REPORT(code == 1 ? "QGHTEC" : "QGHTEQ", code, Severity::error,
         fortran::format("Negative Tower Energy detected", fortran::E(12, 3, e)));
  return 0.0f;
}

// The end (0 forward, 1 backward) and the two high-voltage sectors (0-31)
// of the pole-tip tower at (theta, phi).
void sectors(float theta, float phi, int& end, int s[2]) {
  if (phi < 0.0f) phi += 6.283184f;
  if (phi >= 5.890485f) phi -= 6.283184f;
  end = theta > 1.570796f ? 1 : 0;
  int k = zebra::bank::int_part((phi + 0.392699f) / 0.785398f);
  k = k < 0 ? 0 : k > 7 ? 7 : k;
  const float b = std::sin(theta) * (phi - 0.785398f * k);
  s[0] = b <= -0.035f ? 4 * k - 2 : 4 * k;
  s[1] = b <= -0.035f ? 4 * k - 1 : 4 * k + 1;
  if (std::fabs(b) < 0.035f) s[0] = 4 * k - 2;
  for (int j = 0; j < 2; ++j)
    if (s[j] < 0) s[j] += 32;
}

}  // namespace

void QGHTCO() {}
float QGHTEC(float e, int) { return response(e, 1); }
float QGHTEQ(float e, int) { return response(e, 2); }

namespace qghp {
std::vector<Trip>& trips() {
  static std::vector<Trip> list = {
      {0, 4, 10009, 10009}, {0, 4, 10534, 10534}, {0, 4, 11621, 12796},
      {0, 28, 9272, 10544}, {1, 0, 11010, 11010}, {1, 0, 11179, 16249},
  };
  return list;
}
}  // namespace qghp

int QGHPCH(float theta, float phi, int run) {
  int end = 0, s[2];
  sectors(theta, phi, end, s);
  int on = 0;
  for (int j = 0; j < 2; ++j) {
    bool tripped = false;
    for (const qghp::Trip& t : qghp::trips())
      tripped = tripped || (t.end == end && t.sector == s[j] && t.first <= run && run <= t.last);
    on += !tripped;
  }
  return on;
}
