// The four-fermion class code: the encoder's classes in every input order,
// the order-dependent four-quark codes, the invalid combinations' messages,
// decoding back (and past the last class), and the generated W masses of a
// charged-current four-fermion state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>

#include "physics/wpairs/tests/ww_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using wwtest::WwTest;
using F4 = std::array<int32_t, 4>;

int encode(F4 f) {
  int code = 0;
  WW4FCO(0, f.data(), code);
  return code;
}

class FourFermion : public WwTest {};

TEST_F(FourFermion, ClassesInAnyInputOrder) {
  struct Case {
    F4 f;
    int code;
  };
  const Case cases[] = {
      {{11, -11, 13, -13}, 2},   // e+e- mu+mu-
      {{13, -14, -11, 12}, 16},  // mu- nu_mu-bar e+ nu_e
      {{11, -12, 2, -1}, 85},    // e- nu_e-bar u d-bar
      {{1, -2, -3, 4}, 214},     // d u-bar s-bar c: the mixed rule
      {{15, -15, 15, -15}, 6},   {{16, -16, 16, -16}, 24}, {{13, -13, 16, -16}, 12},
      {{14, -14, 15, -15}, 14},  {{11, -11, 5, -5}, 35},   {{13, -14, -3, 4}, 98},
  };
  for (const Case& c : cases) {
    F4 f = c.f;
    std::sort(f.begin(), f.end());
    do {
      EXPECT_EQ(encode(f), c.code) << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
    } while (std::next_permutation(f.begin(), f.end()));
  }
  EXPECT_TRUE(lines().empty()) << out;
}

TEST_F(FourFermion, SameTypeQuarksFollowTheSortedOrder) {
  // Particle and antiparticle share a sort key, so the code of d d-bar s
  // s-bar follows the order the sort leaves them in: 131 with d before
  // d-bar (and s before s-bar), 149 with d-bar first.
  struct Case {
    F4 sorted;
    int code;
  };
  const Case cases[] = {{{1, -1, 3, -3}, 131}, {{-1, 1, 3, -3}, 149}, {{1, -1, -3, 3}, 133}, {{-1, 1, -3, 3}, 151}};
  int seen[4] = {0, 0, 0, 0};
  F4 f = {-3, -1, 1, 3};
  do {
    F4 s = f;
    WW4FSO(s.data());
    const int code = encode(f);
    bool known = false;
    for (int k = 0; k < 4; ++k)
      if (s == cases[k].sorted) {
        EXPECT_EQ(code, cases[k].code) << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
        ++seen[k], known = true;
      }
    EXPECT_TRUE(known) << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
  } while (std::next_permutation(f.begin(), f.end()));
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  // Both readings decode to the same four quarks.
  for (int c : {131, 149}) {
    F4 d{};
    int cc = c;
    WW4FCO(1, d.data(), cc);
    std::sort(d.begin(), d.end());
    EXPECT_EQ(d, (F4{-3, -1, 1, 3})) << c;
  }
  // Sorting: leptons first, each group by absolute code, signs kept.
  F4 s = {-2, 14, 1, -11};
  WW4FSO(s.data());
  EXPECT_EQ(s, (F4{-11, 14, 1, -2}));
}

TEST_F(FourFermion, InvalidCombinationsAreReported) {
  struct Case {
    F4 f;
    int code;
    const char* text;
  };
  // The four codes follow the message in their sorted order.
  const Case cases[] = {
      {{11, -14, 2, -1}, 2, "Invalid 2 lepton 2 quark code combination:   11  -14   -1    2"},
      {{11, -11, 2, -1}, 3, "Invalid 2 lepton 2 quark code combination:  -11   11   -1    2"},
      {{11, -11, 13, -15}, 1, "Invalid 4 lepton code combination:  -11   11   13  -15"},
      {{-1, -1, -3, 3}, 4, "Invalid 4 quark combination:   -1   -1    3   -3"},
  };
  for (const Case& c : cases) {
    out.clear();
    EXPECT_EQ(encode(c.f), -1) << c.text;
    ASSERT_EQ(lines().size(), 1u) << out;
    EXPECT_EQ(lines()[0], message("WW4FCO", c.code, 'E', c.text));
  }
  // An odd count of odd codes (the lepton of a one-lepton set counting
  // too): no class and no message.
  out.clear();
  EXPECT_EQ(encode({1, -1, 3, -2}), -1);
  EXPECT_EQ(encode({11, 1, -2, 3}), -1);
  // Words that are no fermion codes give no class beyond the table.
  EXPECT_EQ(encode({500, -500, 500, -500}), -1);
  EXPECT_EQ(encode({INT32_MIN, 1, -1, 2}), -1);
  EXPECT_TRUE(lines().empty()) << out;
}

TEST_F(FourFermion, DecodingGoesBackToTheEncodedClass) {
  F4 d = {7, 7, 7, 7};
  int code = 214;
  WW4FCO(1, d.data(), code);
  EXPECT_EQ(d, (F4{1, -3, 4, -2}));
  code = 364;
  WW4FCO(1, d.data(), code);
  EXPECT_EQ(d, (F4{1, -3, 4, -2}));
  // Every class the encoder makes from real fermions, apart from the
  // order-dependent same-type quark states, decodes and encodes back.
  int checked = 0;
  for (int c = 1; c <= 282; ++c) {
    if ((c >= 25 && c <= 30) || (c >= 112 && c <= 201)) continue;
    if (c >= 31 && c <= 84 && (c - 31) % 9 >= 6) continue;
    int cc = c;
    WW4FCO(1, d.data(), cc);
    EXPECT_EQ(encode(d), c) << d[0] << " " << d[1] << " " << d[2] << " " << d[3];
    ++checked;
  }
  EXPECT_EQ(checked, 24 + 36 + 27 + 81);
  EXPECT_TRUE(lines().empty()) << out;
}

TEST_F(FourFermion, DecodedFermionsByTheFormulas) {
  struct Case {
    int code;
    F4 f;
  } const cases[] = {
      {25, {11, -11, -5, 5}},    // below the lepton-quark range, by its formula
      {115, {17, -18, -3, 2}},   // past the charged-current range, lepton code 17
      {150, {3, -1, 1, -5}},     {202, {1, -1, 2, -2}}, {282, {5, -5, 6, -6}},
      {283, {2, -2, 2, -2}},     {300, {2, -6, 4, -6}}, {363, {6, -6, 6, -6}},
  };
  for (const Case& c : cases) {
    F4 d = {0, 0, 0, 0};
    int code = c.code;
    WW4FCO(1, d.data(), code);
    EXPECT_EQ(d, c.f) << c.code;
  }
  // Two up-type pairs whose antiquarks are alike encode back in any order.
  F4 f = {-6, -6, 2, 4};
  do {
    EXPECT_EQ(encode(f), 300) << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
  } while (std::next_permutation(f.begin(), f.end()));
}

// A generated e nu c s-bar state without W entries: the W masses are those
// of the lepton pair (TREE) and of the quark pair (JETS).
TEST_F(FourFermion, GeneratedWMassesOfTheFermionPairs) {
  auto particle = [](int pid, double px, double py, double pz, double e) {
    samples::Particle p;
    p.pid = pid, p.p = {px, py, pz, e};
    return p;
  };
  auto parton = [](int flav, double px, double py, double pz, double e) {
    samples::Parton q;
    q.flav = flav, q.p = {px, py, pz, e};
    return q;
  };
  samples::Event ev;
  ev.tree = {particle(11, 30, 10, 5, std::sqrt(1025.0)), particle(-12, -20, 25, -10, std::sqrt(1125.0))};
  ev.primary_tree = 2;
  ev.jets = {parton(4, 5, -30, 20, 40), parton(-3, -15, -5, -15, 25)};
  ev.primary_jets = 2;
  MZWIPE(ixevent());
  RCLINK.I(lk::kREV) = 0;
  samples::book_event(ev);
  CRO.I(cro::kExperiment) = 1005;
  QGFUNS();
  int iflag = -1;
  int32_t ifl[4], idx[4];
  float amplus = 0, amminus = 0;
  WW4FWW(iflag, ifl, idx, amplus, amminus);
  ASSERT_EQ(iflag, 0);
  EXPECT_EQ((F4{ifl[0], ifl[1], ifl[2], ifl[3]}), (F4{11, -12, 4, -3}));
  EXPECT_EQ((F4{idx[0], idx[1], idx[2], idx[3]}), (F4{1, 2, 1, 2}));
  auto mass = [](double px, double py, double pz, double e) { return std::sqrt(e * e - px * px - py * py - pz * pz); };
  EXPECT_NEAR(amminus, mass(10, 35, -5, std::sqrt(1025.0) + std::sqrt(1125.0)), 1e-3);
  EXPECT_NEAR(amplus, mass(-10, -35, 5, 65), 1e-3);
  // A neutral-current state (e+e- u u-bar): no W candidates.
  ev.tree[1].pid = -11;
  ev.jets[1].flav = -4;
  MZWIPE(ixevent());
  RCLINK.I(lk::kREV) = 0;
  samples::book_event(ev);
  QGFUNS();
  WW4FWW(iflag, ifl, idx, amplus, amminus);
  EXPECT_EQ(iflag, 1);
  EXPECT_EQ(amplus, -1.0f);
  EXPECT_EQ(amminus, -1.0f);
  EXPECT_EQ(idx[0], 0);
}

}  // namespace
