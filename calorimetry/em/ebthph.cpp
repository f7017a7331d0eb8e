// The barrel lead-glass block directions: 160 columns in azimuth by 59 rings
// in polar angle, block = 59 (column - 1) + ring.
#include <array>
#include <cmath>

#include "calorimetry/em/em.hpp"

namespace {

constexpr int kRings = 59, kColumns = 160, kBlocks = kRings * kColumns;
constexpr float kPi = 3.1415927f;

// Polar lower edge, centre, upper edge of the rings from the barrel end up
// to the central ring (radians).
constexpr float kTheta[30][3] = {
    {0.604011f, 0.61602f, 0.628039f},    {0.627561f, 0.639629f, 0.651707f}, {0.651252f, 0.663711f, 0.67618f},
    {0.675753f, 0.688538f, 0.701335f},   {0.700917f, 0.714099f, 0.727294f}, {0.726906f, 0.740414f, 0.753936f},
    {0.753559f, 0.767468f, 0.78139f},    {0.781046f, 0.795277f, 0.809523f}, {0.809193f, 0.823822f, 0.838467f},
    {0.83817f, 0.853114f, 0.868076f},    {0.867797f, 0.883132f, 0.898486f}, {0.898242f, 0.913881f, 0.92954f},
    {0.930421f, 0.946453f, 0.962506f},   {0.962344f, 0.978664f, 0.995005f}, {0.994867f, 1.011548f, 1.028252f},
    {1.028151f, 1.0451f, 1.062072f},     {1.061998f, 1.079283f, 1.096592f}, {1.096557f, 1.114085f, 1.131637f},
    {1.131632f, 1.149465f, 1.167323f},   {1.167357f, 1.185403f, 1.203476f}, {1.203543f, 1.221856f, 1.240197f},
    {1.240303f, 1.258797f, 1.27732f},    {1.27746f, 1.296178f, 1.314924f},  {1.315104f, 1.333966f, 1.352858f},
    {1.35424f, 1.373281f, 1.392352f},    {1.392615f, 1.41176f, 1.430937f},  {1.431235f, 1.4505f, 1.469796f},
    {1.470131f, 1.489459f, 1.508818f},   {1.509189f, 1.528578f, 1.548f},    {1.548407f, 1.570796f, 1.593186f}};

// Azimuth of the lower edge, centre and upper edge of each column's front
// face: three points of the face at 245.5 cm, turned about the column's
// upper boundary at 299.5 cm by the tilt of the blocks, the two halves of
// the barrel shifted apart in x.
using Columns = std::array<std::array<float, 3>, kColumns>;
const Columns& columns() {
  static const Columns table = [] {
    Columns t{};
    constexpr double kStep = 0.03926991, kTilt = 0.01001819;
    const double offsets[3] = {-4.771, 0.0, 4.771};
    for (int i = 1; i <= kColumns; ++i) {
      const double a = (i - 1 + 0.5) * kStep, b = i * kStep;
      const double px = 299.5 * std::cos(b), py = 299.5 * std::sin(b);
      const double shift = i >= 41 && i <= 120 ? -0.1225 : 0.1225;
      for (int j = 0; j < 3; ++j) {
        const double y = offsets[j];
        const double dx = 245.5 * std::cos(a) - y * std::sin(a) - px;
        const double dy = y * std::cos(a) + 245.5 * std::sin(a) - py;
        const double x2 = px + std::cos(kTilt) * dx - std::sin(kTilt) * dy;
        const double y2 = py + std::sin(kTilt) * dx + std::cos(kTilt) * dy;
        t[i - 1][j] = static_cast<float>(std::atan2(y2, x2 + shift));
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

void EBTHPH(int block, float* theta, float* phi) {
  if (block < 1 || block > kBlocks) {
    for (int k = 0; k < 3; ++k) theta[k] = phi[k] = 0.0f;
    return;
  }
  const int column = (block - 1) / kRings + 1, ring = block - kRings * (column - 1);
  if (ring >= 31) {
    for (int k = 0; k < 3; ++k) theta[k] = kTheta[60 - ring - 1][k];
  } else {
    const float* t = kTheta[ring - 1];
    theta[0] = kPi - t[2], theta[1] = kPi - t[1], theta[2] = kPi - t[0];
  }
  for (int k = 0; k < 3; ++k) phi[k] = columns()[column - 1][k];
}
