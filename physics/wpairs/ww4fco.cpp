// The four-fermion final-state class code of a generated event: the four
// fermion codes (particle-data-group numbers) in a canonical order, encoded
// into one class 1-363 and decoded back, and the two generated W masses of
// a charged-current four-fermion state.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

// Only reports the four words; each caller returns -1 itself to reject the combination.
void invalid(int code, const char* text, const int32_t* f) {
  REPORT("WW4FCO", code, Severity::error,
         fortran::format(text, fortran::I(5, f[0]), fortran::I(5, f[1]), fortran::I(5, f[2]), fortran::I(5, f[3])));
}

void set4(int32_t* f, int a, int b, int c, int d) { f[0] = a, f[1] = b, f[2] = c, f[3] = d; }

// Decoding: the four fermions of class code (left alone outside 1-363).
void decode(int code, int32_t* f) {
  // Any code outside the table leaves f exactly as the caller passed it, so a caller has to preset
  // f or check the code first.
  if (code < 1 || code > 363) return;
  if (code <= 3) return set4(f, 11, -11, 11 + 2 * (code - 1), -(11 + 2 * (code - 1)));
  if (code <= 5) return set4(f, 13, -13, 13 + 2 * (code - 4), -(13 + 2 * (code - 4)));
  if (code == 6) return set4(f, 15, -15, 15, -15);
  if (code <= 15) {
    // Three neutrino flavours per charged lepton: code 10 gives l = 13 and n = 12.
    const int l = 11 + 2 * ((code - 7) / 3), n = 12 + 2 * ((code - 7) % 3);
    return set4(f, l, -l, n, -n);
  }
  if (code == 16) return set4(f, 11, -12, -13, 14);
  if (code == 17) return set4(f, 11, -12, -15, 16);
  if (code == 18) return set4(f, 13, -14, -15, 16);
  if (code <= 21) return set4(f, 12, -12, 12 + 2 * (code - 19), -(12 + 2 * (code - 19)));
  if (code <= 23) return set4(f, 14, -14, 14 + 2 * (code - 22), -(14 + 2 * (code - 22)));
  if (code == 24) return set4(f, 16, -16, 16, -16);
  if (code <= 84) {
    // From 31 on, leptons 11 to 16 take nine codes each, one per quark code: 53 leaves 22, hence
    // lepton 13 and quark 5.
    const int l = 11 + (code - 31) / 9, q = 1 + (code - 31) % 9;
    return set4(f, l, -l, q, -q);
  }
  if (code <= 120) {
    const int r = code - 85, l = 11 + 2 * (r / 9), j = (r % 9) / 3, k = r % 3;
    return set4(f, l, -(l + 1), -(2 * j + 1), 2 * k + 2);
  }
  if (code <= 201 || code >= 283) {
    // Four quarks of one type are four base-three digits, down types from 121 and up types from
    // 283. Code 131 leaves a = 10, digits 0, 1, 0, 1, hence 1, -1, 3, -3. The digit order must
    // match the sum at the end of four_quarks.
    const int off = code <= 201 ? 1 : 2, a = code - (code <= 201 ? 121 : 283);
    const int qa = 2 * (a / 27) + off, qb = 2 * ((a % 27) / 9) + off;
    const int qba = 2 * ((a % 9) / 3) + off, qbb = 2 * (a % 3) + off;
    return set4(f, qa, -qba, qb, -qbb);
  }
  const int a = code - 202;
  set4(f, 2 * (a / 27) + 1, -(2 * ((a % 27) / 9) + 1), 2 * ((a % 9) / 3) + 2, -(2 * (a % 3) + 2));
}

// Needs the order WW4FSO makes: with ascending absolute codes, equal flavours are neighbours, so
// comparing words 1 with 2 and 3 with 4 finds the pairs. Signs play no part in the code.
int four_leptons(const int32_t* f) {
  int a[4], nnu = 0;
  for (int k = 0; k < 4; ++k) {
    a[k] = std::abs(f[k]) - 11;
    if (a[k] % 2 == 1) ++nnu;
  }
  if (nnu == 0 || nnu == 4) {
    if (a[0] != a[1] || a[2] != a[3]) {
      invalid(1, "Invalid 4 lepton code combination:", f);
      return -1;
    }
    if (nnu == 0) {
      // Two electrons and two muons give 11 - 10 + 2 / 2 = 2. Four taus would give 7, which
      // already belongs to the first mixed class, hence the step back to 6.
      const int c = std::abs(f[1]) - 10 + a[2] / 2;
      return c == 7 ? 6 : c;
    }
    // The same closing of a gap: four words of code 16 give 25 and become 24.
    const int c = std::abs(f[1]) + 7 + (std::abs(f[3]) - 12) / 2;
    return c == 25 ? 24 : c;
  }
  // Unequal leading words mean two different lepton families: 11, 12, 13, 14 give (2 + 0) / 2 + 15
  // = 16.
  if (a[0] != a[1]) return (a[2] + a[0]) / 2 + 15;
  // The charged pair may sort before or after the neutrino pair, so the two returns swap the roles
  // of the words: 12, 12, 13, 13 ends in the second one as 3 + 7 + 0 = 10.
  if (a[0] % 2 == 0) return (a[0] / 2) * 3 + 7 + (std::abs(f[2]) - 12) / 2;
  return (a[2] / 2) * 3 + 7 + (std::abs(f[1]) - 12) / 2;
}

int two_leptons(const int32_t* f) {
  const int l1 = std::abs(f[0]), l2 = std::abs(f[1]);
  if (l1 == l2) {
    if (std::abs(f[2]) != std::abs(f[3])) {
      invalid(3, "Invalid 2 lepton 2 quark code combination:", f);
      return -1;
    }
    return 31 + 9 * (l2 - 11) + (std::abs(f[2]) - 1);
  }
  if (l2 - l1 == 1 && l1 % 2 == 1) {
    // Sorting by absolute code does not fix which quark is the up type, so parity decides. For 13,
    // 14, 3, 4 the result is 31 + 63 + 3 + 1 = 98. The charge-conjugate state gets the same code,
    // since only absolute values enter.
    const bool third_up = std::abs(f[2]) % 2 == 0;
    const int u = std::abs(third_up ? f[2] : f[3]), d = std::abs(third_up ? f[3] : f[2]);
    return 31 + 9 * (5 + (l1 - 9) / 2) + 3 * ((d - 1) / 2) + u / 2 - 1;
  }
  invalid(2, "Invalid 2 lepton 2 quark code combination:", f);
  return -1;
}

int four_quarks(const int32_t* f) {
  int nodd = 0;
  for (int k = 0; k < 4; ++k) nodd += std::abs(f[k]) % 2;
  if (nodd == 2) {
    int dn[2], up[2], nd = 0, nu = 0;
    for (int k = 0; k < 4; ++k) (std::abs(f[k]) % 2 == 1 ? dn[nd++] : up[nu++]) = f[k];
    // The quark must precede the antiquark, as decode writes them in that order. For 1, -2, -3, 4
    // the pairs become 1, -3 and 4, -2, giving 202 + 0 + 9 + 3 + 0 = 214.
    if (dn[0] < 0) std::swap(dn[0], dn[1]);
    if (up[0] < 0) std::swap(up[0], up[1]);
    auto D = [](int x) { return (std::abs(x) - 1) / 2; };
    auto U = [](int x) { return (std::abs(x) - 2) / 2; };
    return 202 + 27 * D(dn[0]) + 9 * D(dn[1]) + 3 * U(up[0]) + U(up[1]);
  }
  if (nodd != 0 && nodd != 4) return -1;
  const bool s1 = f[0] > 0, s2 = f[1] > 0, s3 = f[2] > 0, s4 = f[3] > 0;
  int qa, qb, qba, qbb;
  if (s1 && s2) qa = f[0], qb = f[1], qba = f[2], qbb = f[3];
  else if (s1 && s3) qa = f[0], qb = f[2], qba = f[1], qbb = f[3];
  else if (s1 && s4) qa = f[0], qb = f[3], qba = f[2], qbb = f[1];
  else if (s2 && s3) qa = f[2], qb = f[1], qba = f[0], qbb = f[3];
  else if (s2 && s4) qa = f[3], qb = f[1], qba = f[2], qbb = f[0];
  else {
    invalid(4, "Invalid 4 quark combination:", f);
    return -1;
  }
  // Integer division maps 1, 3, 5 or 2, 4, 6 to the digits 0, 1, 2.
  auto I = [nodd](int x) { return nodd == 4 ? std::abs(x) / 2 : (std::abs(x) - 1) / 2; };
  return (nodd == 4 ? 121 : 283) + 27 * I(qa) + 9 * I(qb) + 3 * I(qba) + I(qbb);
}

// The generated four-momentum (px, py, pz, E) of a fermion: quarks from
// the JETS block, leptons from the TREE block.
void generated(int code, int index, double* p) {
  // Adds to p rather than setting it, so that two calls sum a pair; the caller must zero p first.
  // A block that cannot be fetched adds nothing.
  qg::Blk b;
  if (index > 0 && b.fetch(std::abs(code) <= 9 ? "JETS" : "TREE", index))
    for (int c = 0; c < 4; ++c) p[c] += b.R(c + 1);
}

}  // namespace

void WW4FSO(int32_t* ifl) {
  int32_t key[4], index[4], sorted[4];
  for (int k = 0; k < 4; ++k) {
    const int64_t a = std::abs(int64_t(ifl[k]));
    // Leptons 11 to 16 get keys 1 to 6 and quarks 1 to 6 get 11 to 16, so an ascending sort puts
    // leptons first. The 64-bit value and the cap keep extreme words from overflowing.
    key[k] = int32_t(std::min<int64_t>(a > 10 ? a - 10 : a + 10, INT32_MAX));
  }
  SORTZV(key, index, 4, -1, 0, 0);
  for (int k = 0; k < 4; ++k) sorted[k] = ifl[index[k] - 1];
  for (int k = 0; k < 4; ++k) ifl[k] = sorted[k];
}

void WW4FCO(int imode, int32_t* ifl, int& icode) {
  // Any non-zero mode decodes icode into ifl; mode 0 encodes ifl into icode and leaves ifl
  // unsorted, because the work is done on a copy.
  if (imode != 0) return decode(icode, ifl);
  icode = -1;
  // No fermion has a code beyond 1000: such words form no combination.
  for (int k = 0; k < 4; ++k)
    if (ifl[k] > 1000 || ifl[k] < -1000) return;
  int32_t f[4] = {ifl[0], ifl[1], ifl[2], ifl[3]};
  WW4FSO(f);
  int nlep = 0;
  for (int k = 0; k < 4; ++k)
    if (std::abs(f[k]) >= 11) ++nlep;
  icode = nlep == 4 ? four_leptons(f) : nlep == 2 ? two_leptons(f) : four_quarks(f);
  // Words that are no fermion codes can lead the formulas outside the table.
  if (icode < 1 || icode > 363) icode = -1;
}

void WW4FWW(int& iflag, int32_t* ifl, int32_t* idx, float& amplus, float& amminus) {
  iflag = 1;
  amplus = amminus = -1.0f;
  for (int k = 0; k < 4; ++k) ifl[k] = idx[k] = 0;
  int n = 0, icode = 0, iflags = 0;
  int32_t f[4], ix[4];
  WW4FTY(n, f, ix, icode, iflags);
  if ((iflags & 1) == 0 || n != 4) return;
  iflag = 0;
  for (int k = 0; k < 4; ++k) {
    const bool odd = std::abs(f[k]) % 2 == 1;
    // Slots 0 and 1 take the W- pair (negative lepton or down quark, then antineutrino or up
    // antiquark), slots 2 and 3 the W+ pair. Thus 11, -12, 14, -13 keeps its order.
    const int slot = odd ? (f[k] > 0 ? 0 : 3) : (f[k] < 0 ? 1 : 2);
    ifl[slot] = f[k], idx[slot] = ix[k];
  }
  auto mass = [&](int s) {
    // A slot that was not filled still has index 0, so its mass stays -1 although iflag is 0.
    if (idx[s] <= 0 || idx[s + 1] <= 0) return -1.0f;
    const bool quark = std::abs(ifl[s]) <= 9;
    double p[4] = {0, 0, 0, 0};
    generated(quark ? 1 : 11, idx[s], p);
    generated(quark ? 1 : 11, idx[s + 1], p);
    const double m2 = p[3] * p[3] - p[0] * p[0] - p[1] * p[1] - p[2] * p[2];
    // Rounding can push the squared mass of a light pair below zero, which would make the root
    // NaN.
    return float(std::sqrt(std::max(0.0, m2)));
  };
  amminus = mass(0);
  amplus = mass(2);
}
