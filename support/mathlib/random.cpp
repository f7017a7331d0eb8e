// Random-number generators: RANMAR (Marsaglia-Zaman universal generator,
// single and multi-sequence forms), the 69069 congruential RNDM, and the
// normal deviates built on them.
//
// RANMAR values are exact multiples of 2^-24; the lattice is kept in 24-bit
// integer units, which reproduces the single-precision arithmetic exactly.
#include <bit>
#include <cmath>
#include <cstring>

#include "fortran/format.hpp"
#include "mathlib/detail/internal.hpp"
#include "mathlib/mathlib.hpp"

namespace {

constexpr int32_t kTwo24 = 1 << 24;
constexpr int32_t kCd = 7654321;
constexpr int32_t kCm = 16777213;
constexpr int32_t kDefaultSeed = 54217137;
constexpr float kInv24 = 1.0f / 16777216.0f;

struct Lattice {
  int32_t ijkl = 0, ntot = 0, ntot2 = 0;
  int32_t u[98] = {};  // u[1..97]
  int32_t c = 0;
  int32_t i97 = 97, j97 = 33;
  bool init = false;
};

// Products modulo 179 of the seeding's lagged sequence, whose terms lie
// in 0..178, and the successors of its congruential one modulo 169.
struct SeedTables {
  uint8_t mul[179][179];
  uint8_t next[169];
  SeedTables() {
    for (int a = 0; a < 179; ++a)
      for (int b = 0; b < 179; ++b) mul[a][b] = static_cast<uint8_t>((a * b) % 179);
    for (int l = 0; l < 169; ++l) next[l] = static_cast<uint8_t>((53 * l + 1) % 169);
  }
};

void lattice_seed(Lattice& s, int32_t ijklin) {
  static const SeedTables tab;
  int32_t ij = ijklin / 30082, kl = ijklin - 30082 * ij;
  int32_t i = (ij / 177) % 177 + 2, j = ij % 177 + 2, k = (kl / 169) % 178 + 1, l = kl % 169;
  for (int ii = 1; ii <= 97; ++ii) {
    int32_t sum = 0, t = kTwo24 / 2;
    for (int jj = 1; jj <= 24; ++jj) {
      int32_t m = tab.mul[tab.mul[i][j]][k];  // ((i j) mod 179) k mod 179
      i = j;
      j = k;
      k = m;
      l = tab.next[l];
      if ((l * m) & 32) sum += t;  // (l m) mod 64 >= 32, l m >= 0
      t /= 2;
    }
    s.u[ii] = sum;
  }
  s.c = 362436;
  s.i97 = 97;
  s.j97 = 33;
  s.ijkl = ijklin;
  s.init = true;
}

// One step; the result in units of 2^-24 (0 possible: the caller replaces it).
inline int32_t lattice_step(Lattice& s) {
  int32_t uni = s.u[s.i97] - s.u[s.j97];
  if (uni < 0) uni += kTwo24;
  s.u[s.i97] = uni;
  if (--s.i97 == 0) s.i97 = 97;
  if (--s.j97 == 0) s.j97 = 97;
  s.c -= kCd;
  if (s.c < 0) s.c += kCm;
  uni -= s.c;
  if (uni < 0) uni += kTwo24;
  return uni;
}

inline float lattice_value(int32_t uni, int32_t u2) {
  if (uni != 0) return static_cast<float>(uni) * kInv24;
  // Never return 0: 2^-24 * U(2), or 2^-48.
  if (u2 != 0) return static_cast<float>(u2) * kInv24 * kInv24;
  return kInv24 * kInv24;
}

void skip(Lattice& s, int32_t ntot, int32_t ntot2) {
  for (int32_t n2 = 0; n2 < ntot2; ++n2)
    for (int32_t n = 0; n < 1000000000; ++n) lattice_step(s);
  for (int32_t n = 0; n < ntot; ++n) lattice_step(s);
}

void count(Lattice& s, int len) {
  s.ntot += len;
  while (s.ntot >= 1000000000) {
    ++s.ntot2;
    s.ntot -= 1000000000;
  }
}

bool seed_ok(const char* name, int32_t seed) {
  if (seed >= 0 && seed <= 900000000) return true;
  mathlib::detail::error(fortran::format(" ", fortran::A(name), " : seed", fortran::I(12, seed),
                                         " out of range 0 - 900000000 (V113)"));
  return false;
}

Lattice g_ranma1;
Lattice g_ranma2[mathlib::kRmmaqSequences + 1];
int g_jseq = 1;

// RNDM state
uint32_t g_mcgn = 12345;

}  // namespace

void RMARIN(int IJKLIN, int NTOTIN, int NTO2IN) {
  if (!seed_ok("RMARIN", IJKLIN)) return;
  lattice_seed(g_ranma1, IJKLIN);
  skip(g_ranma1, NTOTIN < 0 ? 0 : NTOTIN, NTO2IN < 0 ? 0 : NTO2IN);
  g_ranma1.ntot = 0;
  g_ranma1.ntot2 = 0;
}

void RMARUT(int& IJKL, int& NTOT, int& NTOT2) {
  if (!g_ranma1.init) RMARIN(kDefaultSeed, 0, 0);
  IJKL = g_ranma1.ijkl;
  NTOT = g_ranma1.ntot;
  NTOT2 = g_ranma1.ntot2;
}

void RANMAR(float* RVEC, int LEN) {
  Lattice& s = g_ranma1;
  if (!s.init) RMARIN(kDefaultSeed, 0, 0);
  if (LEN <= 0) return;
  // The lags and the carry in registers: the values written could alias
  // the lattice for all the compiler knows.
  int32_t* u = s.u;
  int32_t i97 = s.i97, j97 = s.j97, c = s.c;
  for (int n = 0; n < LEN; ++n) {
    int32_t uni = u[i97] - u[j97];
    if (uni < 0) uni += kTwo24;
    u[i97] = uni;
    if (--i97 == 0) i97 = 97;
    if (--j97 == 0) j97 = 97;
    c -= kCd;
    if (c < 0) c += kCm;
    uni -= c;
    if (uni < 0) uni += kTwo24;
    RVEC[n] = lattice_value(uni, u[2]);
  }
  s.i97 = i97, s.j97 = j97, s.c = c;
  count(s, LEN);
}

void RMMAR(float* RVEC, int LEN, int ISEQ) {
  if (ISEQ > mathlib::kRmmaqSequences) {
    mathlib::detail::error(fortran::format(" RMMAR : sequence", fortran::I(6, ISEQ),
                                           " not available (V113)"));
    return;
  }
  if (ISEQ > 0) g_jseq = ISEQ;
  Lattice& s = g_ranma2[g_jseq];
  if (!s.init) lattice_seed(s, kDefaultSeed);  // never left undefined
  Lattice& first = g_ranma2[1];
  for (int n = 0; n < LEN; ++n) {
    int32_t uni = lattice_step(s);
    RVEC[n] = lattice_value(uni, first.u[2]);
  }
  if (LEN > 0) count(s, LEN);
}

// Saved form of one sequence: IJKL, NTOT, NTOT2, U(1..97) as REAL bit
// patterns, C as REAL, I97, J97.
void RMMAQ(int32_t* ISEED, int ISEQ, std::string_view CHOPT) {
  bool optS = CHOPT.find('S') != std::string_view::npos || CHOPT.find('s') != std::string_view::npos;
  bool optR = CHOPT.find('R') != std::string_view::npos || CHOPT.find('r') != std::string_view::npos;
  bool optV = CHOPT.find('V') != std::string_view::npos || CHOPT.find('v') != std::string_view::npos;
  if (ISEQ > mathlib::kRmmaqSequences) {
    mathlib::detail::error(fortran::format(" RMMAQ : sequence", fortran::I(6, ISEQ),
                                           " not available (V113)"));
    return;
  }
  if (!optS && !optR) {
    Lattice& s = g_ranma2[1];
    lattice_seed(s, kDefaultSeed);
    s.ntot = s.ntot2 = 0;
    g_jseq = 1;
    return;
  }
  if (optS) {
    if (ISEQ > 0) g_jseq = ISEQ;
    Lattice& s = g_ranma2[g_jseq];
    if (optV) {
      s.ijkl = ISEED[0];
      s.ntot = ISEED[1];
      s.ntot2 = ISEED[2];
      for (int i = 1; i <= 97; ++i)
        s.u[i] = static_cast<int32_t>(std::bit_cast<float>(ISEED[2 + i]) * 16777216.0f);
      s.c = static_cast<int32_t>(std::bit_cast<float>(ISEED[100]) * 16777216.0f);
      s.i97 = ISEED[101];
      s.j97 = ISEED[102];
      if (s.i97 < 1 || s.i97 > 97) s.i97 = 97;
      if (s.j97 < 1 || s.j97 > 97) s.j97 = 33;
      s.init = true;
    } else {
      if (!seed_ok("RMMAQ", ISEED[0])) return;
      lattice_seed(s, ISEED[0]);
      skip(s, ISEED[1] < 0 ? 0 : ISEED[1], ISEED[2] < 0 ? 0 : ISEED[2]);
      s.ntot = ISEED[1];
      s.ntot2 = ISEED[2];
    }
  }
  if (optR) {
    int iseq = ISEQ <= 0 ? g_jseq : ISEQ;
    Lattice& s = g_ranma2[iseq];
    if (!s.init) lattice_seed(s, kDefaultSeed);
    ISEED[0] = s.ijkl;
    ISEED[1] = s.ntot;
    ISEED[2] = s.ntot2;
    if (optV) {
      for (int i = 1; i <= 97; ++i) ISEED[2 + i] = std::bit_cast<int32_t>(static_cast<float>(s.u[i]) * kInv24);
      ISEED[100] = std::bit_cast<int32_t>(static_cast<float>(s.c) * kInv24);
      ISEED[101] = s.i97;
      ISEED[102] = s.j97;
    }
  }
}

float RNDM(float) {
  g_mcgn *= 69069u;
  uint32_t m = g_mcgn >> 8;
  if (m == 0) return 1.0f / 33554432.0f;  // 2^-25
  return static_cast<float>(m) * kInv24;
}

int32_t IRNDM(int) {
  g_mcgn *= 69069u;
  return static_cast<int32_t>(g_mcgn >> 1);
}

void RDMIN(int32_t ISEED) { g_mcgn = static_cast<uint32_t>(ISEED); }
void RDMOUT(int32_t& ISEED) { ISEED = static_cast<int32_t>(g_mcgn); }

void RANNOR(float& A, float& B) {
  float y = RNDM();
  while (y == 0) y = RNDM();
  float z = RNDM();
  float x = 6.283185f * z;
  float r = std::sqrt(-2 * std::log(y));
  A = r * std::sin(x);
  B = r * std::cos(x);
}

void RNORML(float* RVEC, int LEN) {
  for (int n = 0; n < LEN; ++n) {
    float u[2];
    for (;;) {
      RANMAR(u, 2);
      float v = 1.7156f * (u[1] - 0.5f);
      float x = u[0] - 0.449871f;
      float y = std::fabs(v) + 0.386595f;
      float q = x * x + y * (0.19600f * y - 0.25472f * x);
      if (q < 0.27597f || (q <= 0.27846f && v * v <= -4 * std::log(u[0]) * u[0] * u[0])) {
        RVEC[n] = v / u[0];
        break;
      }
    }
  }
}
