// Strip geometry of the hadron calorimeter: barrel strips across their
// wedge and along z, the rotation of a wedge into the global frame, the
// end-cap strips' y and x ranges.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "calorimetry/hadron/hc.hpp"
#include "geant/geant.hpp"

namespace {

// Strips per module by wedge type and layer, modules by increasing position.
const std::array<std::array<std::initializer_list<int>, 9>, 2> kModules = {{
    {{{8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
      {8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
      {7, 7, 8, 8, 8, 8, 8, 8, 8, 7, 7},
      {8, 8, 8, 8, 8, 7, 8, 8, 8, 8, 8},
      {7, 7, 7, 8, 8, 8, 8, 8, 8, 7, 7, 7},
      {7, 8, 8, 8, 8, 7, 8, 8, 8, 8, 8, 7},
      {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
      {7, 8, 8, 7, 8, 8, 8, 8, 8, 7, 8, 8, 7},
      {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}}},
    {{{8, 8, 8, 8, 8, 8, 8, 8, 8},
      {7, 7, 8, 8, 8, 8, 8, 8, 7, 7},
      {8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
      {7, 7, 7, 8, 8, 8, 8, 8, 7, 7, 7},
      {7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 7},
      {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
      {7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 7, 7},
      {7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 7},
      {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}}},
}};

// Module sums of one layer: strips and widths of modules 1 to k.
struct Layer {
  int n = 0;
  std::array<int, 14> strips{};
  std::array<float, 14> width{};
  float half = 0;
};

const std::array<std::array<Layer, 9>, 2>& layers() {
  static const std::array<std::array<Layer, 9>, 2> sums = [] {
    std::array<std::array<Layer, 9>, 2> s{};
    for (int t = 0; t < 2; ++t)
      for (int l = 0; l < 9; ++l) {
        Layer& y = s[t][l];
        for (int m : kModules[t][l]) {
          ++y.n;
          y.strips[y.n] = y.strips[y.n - 1] + m;
          y.width[y.n] = y.width[y.n - 1] + (m == 7 ? 7.386f : 8.386f);
        }
        y.half = y.width[y.n] / 2;
      }
    return s;
  }();
  return sums;
}

constexpr float kYdistO[9][2] = {{359.1f, 336.1f}, {389.8f, 328.3f}, {389.8f, 328.3f}, {389.8f, 328.3f}, {389.8f, 328.3f},
                                 {389.8f, 328.3f}, {389.8f, 328.3f}, {389.8f, 328.3f}, {359.1f, 224.3f}};
constexpr float kYdistI[9][2] = {{359.1f, 336.1f}, {490.8f, 373.8f}, {490.8f, 373.8f}, {490.8f, 373.8f}, {490.8f, 373.8f},
                                 {490.8f, 373.8f}, {490.8f, 373.8f}, {490.8f, 373.8f}, {359.1f, 224.3f}};
constexpr float kXdistM[9][2] = {{58.702f, 65.088f}, {58.702f, 65.088f}, {65.088f, 67.088f},
                                 {66.088f, 71.474f}, {72.474f, 74.474f}, {73.474f, 75.474f},
                                 {75.474f, 81.86f},  {73.474f, 82.86f},  {73.474f, 82.86f}};
constexpr float kZ1Edge[9] = {-34.1f, 48.0f, -34.2f, 48.0f, -34.2f, 48.0f, -34.2f, 48.0f, -44.4f};
constexpr float kZ2Edge[9] = {-34.3f, 34.2f, -48.0f, 34.2f, -48.0f, 34.2f, -48.0f, 34.2f, -44.6f};

// End-cap x ranges by module: type 1 XMIN, XMAX, type 2 XMIN, XMAX.
constexpr float kXRange[36][4] = {
    {219, 311.4f, 197.9f, 320.2f},    {219, 311.4f, 197.9f, 320.2f},   {219, 311.4f, 197.9f, 320.2f},
    {219, 311.4f, 197.9f, 320.2f},    {216.4f, 308.8f, 195.8f, 316.7f}, {216.4f, 308.8f, 195.8f, 316.7f},
    {216.4f, 308.8f, 192, 316.7f},    {210.6f, 304.3f, 192, 312.9f},   {210.6f, 304.3f, 187.1f, 312.9f},
    {206.7f, 300.4f, 182.8f, 308},    {203.1f, 300.4f, 179, 308},      {197, 293.3f, 174.3f, 302.4f},
    {193.5f, 293.3f, 169.4f, 302.4f}, {189.53f, 289.9f, 163.8f, 298.3f}, {184.4f, 286.6f, 156.9f, 294.2f},
    {179, 283.2f, 149.8f, 290.2f},    {170.8f, 277.4f, 141.9f, 286.1f}, {162.2f, 271.6f, 133.4f, 282},
    {153.3f, 265.9f, 122.8f, 276.8f}, {143.7f, 260.1f, 111.2f, 271.7f}, {133.4f, 254.4f, 97.8f, 266.6f},
    {122.1f, 248.7f, 81.6f, 261.5f},  {108.5f, 242.1f, 59.7f, 256.3f},  {92.5f, 235.4f, 45.3f, 251.2f},
    {72.8f, 228.8f, 45.3f, 244.3f},   {45.3f, 222.2f, 45.3f, 236.9f},   {45.3f, 216.9f, 45.3f, 228.9f},
    {45.3f, 207.9f, 45.3f, 220.4f},   {45.3f, 198.2f, 45.3f, 211.2f},   {45.3f, 187.6f, 45.3f, 201.3f},
    {45.3f, 176, 45.3f, 190.5f},      {45.3f, 163.1f, 45.3f, 178.7f},   {45.3f, 148.8f, 45.3f, 165.7f},
    {45.3f, 132.4f, 45.3f, 151.1f},   {45.3f, 113.3f, 45.3f, 134.5f},   {45.3f, 89.6f, 45.3f, 115.1f}};

int layer_index(int layer) { return std::clamp(layer, 1, 9) - 1; }

}  // namespace

float hc::pi() { return GCONST.PI != 0 ? GCONST.PI : 3.14159265f; }

int hb_wedge_type(int w) { return w == 6 || w == 7 || w == 18 || w == 19 ? 2 : 1; }

void HBSFXL(int iwedge, int layer, int istrip, float& x, int& module) {
  const int t = hb_wedge_type(iwedge);
  const Layer& y = layers()[t - 1][layer_index(layer)];
  int k = 0;
  while (k < y.n && y.strips[k + 1] < istrip) ++k;
  module = k + 1;
  x = static_cast<float>(istrip - y.strips[k]) + y.width[k] - 0.307f - y.half;
  if (t == 2 && layer == 9) {
    if (iwedge == 6) x -= 4.0f;
    if (iwedge == 7) x += 3.5f;
    if (iwedge == 18) x -= 3.5f;
    if (iwedge == 19) x += 3.0f;
  }
}

void HBGETZ(int ihalf, int iwedge, int layer, int istrip, float& z1, float& z2) {
  const int t = hb_wedge_type(iwedge) - 1, l = layer_index(layer);
  z1 = -kYdistO[l][t], z2 = kYdistO[l][t];
  if (layer >= 2 && layer <= 8) {
    float x = 0;
    int module = 0;
    HBSFXL(iwedge, layer, istrip, x, module);
    if (std::fabs(x) < kXdistM[l][t]) z1 = -kYdistI[l][t], z2 = kYdistI[l][t];
    if (std::fabs(x) > 75.474f && layer == 2 && t == 0) z1 = -351.3f, z2 = 351.3f;
  }
  if (ihalf == 2)
    z1 = kZ1Edge[l];
  else
    z2 = kZ2Edge[l];
}

void HBROTA(int iwedge, float x, float r, float& xg, float& yg) {
  const float a = -hc::pi() / 2 + (static_cast<float>(iwedge) - 0.5f) * hc::pi() / 12;
  const float x0 = x, r0 = r;
  xg = -x0 * std::cos(a) - r0 * std::sin(a);
  yg = r0 * std::cos(a) - x0 * std::sin(a);
}

void HESFYM(int iquad, int istrip, float& y) {
  y = static_cast<float>(istrip) + 2.926f + 0.386f * static_cast<float>((istrip - 1) / 8);
  if (iquad > 2) y = -y;
}

void HEGETX(int ipar, int layer, int istrip, float& x1, float& x2) {
  const int m = std::clamp((std::abs(istrip) + 7) / 8, 1, 36) - 1;
  const int t = layer == 1 ? 0 : 2;
  x1 = kXRange[m][t], x2 = kXRange[m][t + 1];
  if (ipar % 2 == 0) x1 = -kXRange[m][t + 1], x2 = -kXRange[m][t];
}
