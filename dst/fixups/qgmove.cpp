// A CTRK helix moved to another reference point, and the three values of
// the packed MLLH word.
#include <cmath>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "libs/qw.hpp"

namespace {

float real_word(const char* block, int n, int j) {
  int iv = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD(block, n, 0, iv, oki, j, r, okr);
  return okr ? r : 0.0f;
}

}  // namespace

void QGMOVE(int itrk, const float xp[3], float helix[5], float cov[15], float pvec[3]) {
  QGFUNS();
  const int32_t hw[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  const int32_t cw[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                          QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                          QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
  float h[5], c[15];
  for (int i = 0; i < 5; ++i) h[i] = real_word("CTRK", itrk, hw[i]);
  for (int i = 0; i < 15; ++i) c[i] = real_word("CTRK", itrk, cw[i]);
  // The covariance moves with the helix (without it COV would come back unset).
  QWMOVE(h[0], h[1], h[2], h[3], h[4], c, xp[0], xp[1], xp[2], 1, helix[0], helix[1], helix[2], helix[3], helix[4],
         cov);
  const float bz = real_word("GNRL", 1, QGGRPA.JGBZ);
  const float pt = helix[0] != 0 ? std::fabs(bz / helix[0]) * 0.00014989624f : 0.0f;
  pvec[0] = pt * std::cos(helix[1]);
  pvec[1] = pt * std::sin(helix[1]);
  pvec[2] = pt * helix[3];
}

void QGCTMA(int iword, float& a, float& b, float& c) {
  // Three 10-bit fields f = 10 (v + 2.3), the lowest first.
  int w = iword;
  float* out[3] = {&a, &b, &c};
  for (float* v : out) {
    const int rem = w % 1024;
    *v = static_cast<float>(rem) / 10.0f - 2.3f;
    w = (w - rem) / 1024;
  }
}
