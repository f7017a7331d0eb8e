/*
 * Builds small generator structures by hand and compares the text that three printing routines
 * make of them: RPTREE and SZTREE print tables, QGDRTR draws a decay diagram. The fixtures book MC
 * below the event's banks, GENE below MC, and TREE and JETS below GENE, in that order since a bank
 * needs its parent. They then fill words at fixed offsets, and the tests read the captured lines.
 * Several tests leave out a bank, or claim more particles than are stored, to fix which message or
 * shortened output results.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"
#include "fortran/format.hpp"
#include "geant/geant.hpp"
#include "dst/dst.hpp"
#include "testing/golden.hpp"

namespace {

using dsttest::Event;

class Tree : public Event {
 protected:
  // Books n particles of 22 words. The first two are primaries (mother 0) and the others have
  // particle 1 as mother; that difference decides who enters the totals.
  void generate(int n) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
    RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
    int lg = LQ(RCLINK.I(lk::kMC) - 1);
    IQ(lg + 1) = n;
    IQ(lg + 5) = 22;
    MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kMC) - 1), -1, "TREE", 0, 0, 22 * n, 2, 0);
    // Reached again from the MC link, since booking TREE may have moved the banks above it.
    int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
    for (int i = 0; i < n; ++i) {
      int b = lt + 22 * i;
      IQ(b + 1) = i == 0 ? 22 : 211;
      IQ(b + 2) = i < 2 ? 0 : 1;
      // Words 11 to 13 are the momentum, 14 the energy, 15 the mass and 16 the charge; 17 to 19
      // are the start point and 20 to 22 the end point.
      Q(b + 11) = 1.0f + i;
      Q(b + 14) = 2.0f;
      Q(b + 16) = i == 1 ? -0.5f : (i == 2 ? 1.0f : 0.0f);
      Q(b + 20) = 12.5f;
    }
  }
};

TEST_F(Tree, Table) {
  CRO.I(cro::kEvent) = 42;
  generate(3);
  out.clear();
  RPTREE(0);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[2], " HISTORY OF GENERATED PARTICLES - EVENT NUMBER   42");
  EXPECT_EQ(l[4], "   N   CODE PAR SEC NUM  PV JT E C F1 F2      PX      PY      PZ      ENERGY   MASS  Q"
                  "      START POINT           END POINT");
  EXPECT_EQ(l[5], "   1    22    0   0   0   0  0 0 0  0  0    1.000    0.000    0.000    2.000   0.000  0"
                  "   0.00   0.00   0.00  12.50   0.00   0.00");
  EXPECT_EQ(l[7].substr(0, 17), "   3   211    1  ");
  // Only the two primaries are summed: momentum 1 + 2 = 3 and energy 2 + 2 = 4, leaving out
  // particle 3. Their charge of -0.5 is printed as 0.
  EXPECT_EQ(l[9], std::string(32, ' ') + "TOTALS    3.000    0.000    0.000    4.000" + std::string(8, ' ') + "  0");
  out.clear();
  RPTREE(2);
  // Five lines up to the column header and one particle, without totals.
  EXPECT_EQ(lines().size(), 6u);
  out.clear();
  RPTREE(4);
  EXPECT_TRUE(printed("No TREE information for track IT"));
  EXPECT_FALSE(printed("HISTORY"));
}

TEST_F(Tree, MissingTruth) {
  RCLINK.I(lk::kMC) = 0;
  RPTREE(0);
  EXPECT_TRUE(printed("RPTREE-   1- W"));
  EXPECT_TRUE(printed("No Monte-Carlo structure"));
}

}  // namespace

namespace {

TEST_F(Tree, DecayDiagram) {
  // Primaries 1 and 2 with two daughters each: 3, 4 of 1 and 5, 6 of 2.
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
  MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
  int lg = LQ(RCLINK.I(lk::kMC) - 1);
  IQ(lg + 1) = 6;
  IQ(lg + 5) = 22;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kMC) - 1), -1, "TREE", 0, 0, 22 * 6, 2, 0);
  int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
  // Mother, first daughter and number of daughters. Daughters are consecutive: particle 1 has
  // first daughter 3 and count 2, hence 3 and 4. The two directions are stored separately and must
  // agree.
  const int par[6] = {0, 0, 1, 1, 2, 2}, sec[6] = {3, 5, 0, 0, 0, 0}, ns[6] = {2, 2, 0, 0, 0, 0};
  const int code[6] = {23, 23, 211, -211, 22, 22};
  for (int i = 0; i < 6; ++i) {
    int b = lt + 22 * i;
    IQ(b + 1) = code[i];
    IQ(b + 2) = par[i];
    IQ(b + 3) = sec[i];
    IQ(b + 4) = ns[i];
    Q(b + 16) = code[i] == 211 ? 1.0f : code[i] == -211 ? -1.0f : 0.0f;
  }
  out.clear();
  QGDRTR();
  EXPECT_GOLDEN(lines(), "tree/decay_diagram.txt");
}

}  // namespace

namespace {

// TREE particles with mothers, first daughters, daughter counts and codes;
// n_claimed particles announced in GENE (default: as many as stored).
class Diagram : public Event {
 protected:
  // Each entry is mother, first daughter, number of daughters, code, with particles numbered from
  // 1. A claimed count above the size makes GENE announce particles that TREE does not hold.
  void tree(const std::vector<std::array<int, 4>>& ps, int n_claimed = -1) {
    const int n = static_cast<int>(ps.size());
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
    RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
    int lg = LQ(RCLINK.I(lk::kMC) - 1);
    IQ(lg + 1) = n_claimed < 0 ? n : n_claimed;
    IQ(lg + 5) = 22;
    MZBOOK(ixevent(), l, lg, -1, "TREE", 0, 0, 22 * n, 2, 0);
    int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
    for (int i = 0; i < n; ++i) {
      int b = lt + 22 * i;
      IQ(b + 1) = ps[i][3];
      IQ(b + 2) = ps[i][0];
      IQ(b + 3) = ps[i][1];
      IQ(b + 4) = ps[i][2];
    }
  }
  // A chain of n photons, each the only daughter of the one before.
  void chain(int n) {
    std::vector<std::array<int, 4>> ps;
    // For n = 3 this gives {0, 2, 1, 22}, {1, 3, 1, 22} and {2, 0, 0, 22}: the last one has no
    // daughter.
    for (int i = 1; i <= n; ++i) ps.push_back({i - 1, i < n ? i + 1 : 0, i < n ? 1 : 0, 22});
    tree(ps);
  }
  // The line expected for particle k. The star replaces the second blank of the indent, so with a
  // star the indent must be at least 2.
  static std::string drawn(int indent, bool star, int k, const std::string& rest) {
    std::string pad(indent, ' ');
    if (star) pad[1] = '*';
    return " " + pad + "  >--->" + fortran::field(fortran::I(3, k)) + " ( 0)" + rest;
  }
};

TEST_F(Diagram, LevelsBeyondNineStartAgainWithAMark) {
  chain(11);
  QGDRTR();
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[0], "     e+ e-");
  EXPECT_EQ(l[1], drawn(3, false, 1, "gamma"));
  // A level is 12 columns deeper than the one before, so level 9 stands at 3 + 8 * 12 = 99. Level
  // 10 goes back to 3 with a star and level 11 to 15.
  EXPECT_EQ(l[9], drawn(99, false, 9, "gamma"));
  EXPECT_EQ(l[10], drawn(3, true, 10, "gamma"));
  EXPECT_EQ(l[11], drawn(15, true, 11, "gamma"));
}

TEST_F(Diagram, TooDeepATreeEndsTheDiagram) {
  // Two more than the 80 levels that can be drawn, so the limit is met while daughters are still
  // left.
  chain(82);
  // This message goes to standard output and not to the captured print lines, so it has to be
  // caught separately.
  testing::internal::CaptureStdout();
  QGDRTR();
  std::string std_out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std_out.find("QGDRTR: (SEVERE ERROR) NESTING LEVEL=81"), std::string::npos) << std_out;
  EXPECT_EQ(lines().size(), 81u);  // the heading and levels 1-80
}

// A charge word that is no number is drawn as neutral.
TEST_F(Diagram, ChargeThatIsNoNumber) {
  tree({{0, 0, 0, 211}});
  Q(LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1) + 16) = std::numeric_limits<float>::quiet_NaN();
  QGDRTR();
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 2u);
  // The name carries no sign either, just the plain "pi".
  EXPECT_EQ(l[1], drawn(3, false, 1, "pi"));
}

TEST_F(Diagram, RefusedTrees) {
  RCLINK.I(lk::kMC) = 0;
  QGDRTR();
  EXPECT_TRUE(printed("QGDRTR-   1- I"));
  EXPECT_TRUE(printed("Sorry, this event has no particles in the tree"));
  out.clear();
  // Particle 2 has no mother, but it stands after one that has. The diagram still reports no
  // primaries and stops before the heading.
  tree({{2, 0, 0, 22}, {0, 1, 1, 23}});
  QGDRTR();
  EXPECT_TRUE(printed("QGDRTR-   3- W"));
  EXPECT_TRUE(printed("Sorry, cannot find any primary particles"));
  EXPECT_FALSE(printed("e+ e-"));
}

TEST_F(Diagram, MissingParticlesUnknownCodesAndStrayDaughters) {
  // Particle 1 claims daughters 2-3 (3 not stored), particle 2 daughters
  // beyond the tree; three particles announced, two stored.
  tree({{0, 2, 2, 23}, {1, 7, 2, 999999}}, 3);
  QGDRTR();
  EXPECT_TRUE(printed("QGDRTR-   2- E"));
  EXPECT_TRUE(printed("Empty particle tree bank"));
  std::vector<std::string> l;
  // Keeps the particle lines only, without heading and messages.
  for (const std::string& s : lines())
    if (s.find(">--->") != std::string::npos) l.push_back(s);
  // Particle 2 has a code without a name and particle 3 is announced but not stored; both are
  // drawn with question marks, and the stray daughters of particle 2 add no line.
  EXPECT_EQ(l, (std::vector<std::string>{drawn(3, false, 1, "Z"), drawn(15, false, 2, "????????"),
                                         drawn(15, false, 3, "????????")}));
  // Daughters that are not in the tree at all: drawn as an undecayed particle.
  out.clear();
  tree({{0, 9, 2, 22}, {0, 0, 0, 22}});
  QGDRTR();
  l.clear();
  for (const std::string& s : lines())
    if (s.find(">--->") != std::string::npos) l.push_back(s);
  EXPECT_EQ(l, (std::vector<std::string>{drawn(3, false, 1, "gamma"), drawn(3, false, 2, "gamma")}));
}

// Adds one bank at a time; each step gets past the previous message and meets the next one.
TEST_F(Tree, MissingGeneratorBanks) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
  RPTREE(0);
  EXPECT_TRUE(printed("RPTREE-   2- W"));
  EXPECT_TRUE(printed("No GENE structure"));
  MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
  out.clear();
  RPTREE(0);
  EXPECT_TRUE(printed("RPTREE-   3- W"));
  EXPECT_TRUE(printed("No TREE structure"));
  EXPECT_FALSE(printed("HISTORY"));
  generate(2);
  out.clear();
  // RPTREE refuses a negative number, whereas SZTREE takes it as a request for a family.
  RPTREE(-1);
  EXPECT_TRUE(printed("RPTREE-   4- W"));
  EXPECT_FALSE(printed("HISTORY"));
}

// A generator structure with partons in JETS and particles in TREE.
class Generator : public Event {
 protected:
  // The ten integers and twelve reals of one TREE particle, in bank order.
  struct Part {
    int w[10];
    float r[12];
  };
  struct Jet {
    int w[3];
    float r[5];
  };
  void SetUp() override {
    // gtest calls only this override, so the base fixture has to be set up from here.
    Event::SetUp();
    GCUNIT.LOUT = 6;
  }
  // The first np1 partons are counted in GENE word 3 and the rest in word 4. ngen goes to word 2,
  // the number of leading particles that come from the generator.
  void generate(int ngen, const std::vector<Part>& ps, int np1, const std::vector<Jet>& js) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
    RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
    int lg = LQ(RCLINK.I(lk::kMC) - 1);
    const int n = static_cast<int>(ps.size()), nj = static_cast<int>(js.size());
    IQ(lg + 1) = n;
    IQ(lg + 2) = ngen;
    IQ(lg + 3) = np1;
    IQ(lg + 4) = nj - np1;
    IQ(lg + 5) = 22;
    IQ(lg + 6) = 8;
    MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kMC) - 1), -1, "TREE", 0, 0, 22 * n, 2, 0);
    int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 10; ++k) IQ(lt + 22 * i + 1 + k) = ps[i].w[k], Q(lt + 22 * i + 11 + k) = ps[i].r[k];
    // The loop above stops after ten reals because it shares its index with the integers; the last
    // two go to words 21 and 22 here.
    for (int i = 0; i < n; ++i) Q(lt + 22 * i + 21) = ps[i].r[10], Q(lt + 22 * i + 22) = ps[i].r[11];
    // Without partons no JETS bank is booked, which is also the state that
    // CountsBeyondTheBanksAreCut relies on.
    if (nj == 0) return;
    MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kMC) - 1), -2, "JETS", 0, 0, 8 * nj, 2, 0);
    int lj = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 2);
    for (int j = 0; j < nj; ++j) {
      for (int k = 0; k < 3; ++k) IQ(lj + 8 * j + 1 + k) = js[j].w[k];
      for (int k = 0; k < 5; ++k) Q(lj + 8 * j + 4 + k) = js[j].r[k];
    }
  }
  // Numbers of the particles printed after the column header.
  std::vector<int> numbers() const {
    std::vector<int> v;
    std::vector<std::string> l = lines();
    // Starts after the column header and takes columns 2 to 4. std::stoi throws on a line without
    // a number there, so this suits only output that has no heading or totals.
    for (std::size_t k = 1; k < l.size(); ++k) v.push_back(std::stoi(l[k].substr(1, 3)));
    return v;
  }
  // Everything is zero but the code, the mother and the last two integers, so family tests depend
  // on the mother alone.
  static Part mothered(int ipar) { return Part{{211, ipar, 0, 0, 0, 0, 0, 0, 1, 2}, {}}; }
};

const std::string kHeader = "      Code Par Sec  N DST Jt Kin Sp St En       PX       PY       PZ   Energy    Mass  Q"
                            "      Start point           End point";

TEST_F(Generator, WholeTreeWithPartonsAndTotals) {
  GCFLAG.IDEVT = 7;
  generate(2,
           {{{23, 0, 2, 2, 0, 1, 0, 0, 1, 2}, {0, 0, 0, 91.2f, 91.2f, 0, 0, 0, 0, 0, 0, 0.01f}},
            {{13, 1, 0, 0, 3, 0, 2, 0, 2, 1}, {1.5f, -2.25f, 40.125f, 40.2f, 0.106f, -1, 0.1f, -0.2f, 0.3f, 5, 6, 7}},
            {{22, 1, 0, 0, 0, 0, 3, 0, 3, 0}, {0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 1, 1, 1}}},
           1, {{{91, 0, 1}, {1.5f, -2.25f, 0, 10, 0.5f}}, {{21, 1, 3}, {0.125f, 0, -1234567, 3, 0}}});
  SZTREE(0);
  // Generator particles show no mother; end flags 0 and 1 no end point. Only
  // particle 2 is a primary that did not decay into later primaries: it alone
  // is in the totals.
  EXPECT_GOLDEN(lines(), "tree/generator_whole_tree.txt");
}

TEST_F(Generator, OneParticleOrItsFamily) {
  // Mothers: 1 and 2 none; 3, 4, 10 of 1; 5, 6 of 2; 7 of 3; 8, 9 of 5.
  std::vector<Part> ps;
  for (int m : {0, 0, 1, 1, 2, 2, 3, 5, 5, 1}) ps.push_back(mothered(m));
  generate(0, ps, 0, {});
  // A positive number prints that particle; a negative one prints its ancestors, itself and all
  // its descendants, in order of number. For -5 that is mother 2, then 5, then daughters 8 and 9;
  // for -1 granddaughter 7 comes before daughter 10. Numbers beyond the ten stored leave just the
  // header.
  struct Case {
    int it;
    std::vector<int> printed;
  } cases[] = {{3, {3}},
               {-5, {2, 5, 8, 9}},
               {-2, {2, 5, 6, 8, 9}},
               {-9, {2, 5, 9}},
               {-1, {1, 3, 4, 7, 10}},
               {-11, {}},
               {11, {}}};
  for (const Case& c : cases) {
    out.clear();
    SZTREE(c.it);
    ASSERT_FALSE(lines().empty()) << c.it;
    EXPECT_EQ(lines()[0], kHeader) << c.it;  // no heading, no empty line, no totals
    EXPECT_EQ(numbers(), c.printed) << c.it;
  }
  out.clear();
  SZTREE(3);
  EXPECT_EQ(lines()[1], "   3   211   1   0  0   0  0   0  0  1  2    0.000    0.000    0.000    0.000   0.000  0"
                        "   0.00   0.00   0.00   0.00   0.00   0.00");
}

TEST_F(Generator, NoTruthGivesTheHeadingOnly) {
  // Five digits fill the number's field, so no blank is left between it and the text.
  GCFLAG.IDEVT = 12345;
  RCLINK.I(lk::kMC) = 0;
  SZTREE(0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"", " History of generated particles - Event number12345", ""}));
  out.clear();
  // A family request prints no heading, so without truth nothing at all appears.
  SZTREE(-1);
  EXPECT_TRUE(out.empty());
  // A Monte-Carlo bank without GENE.
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
  out.clear();
  SZTREE(0);
  EXPECT_EQ(lines().size(), 3u);
}

TEST_F(Generator, CountsBeyondTheBanksAreCut) {
  generate(0, {mothered(0)}, 0, {});
  // Changed after booking, so the bank keeps room for one particle while GENE claims fifty.
  IQ(LQ(RCLINK.I(lk::kMC) - 1) + 1) = 50;  // 50 particles claimed, one stored
  IQ(LQ(RCLINK.I(lk::kMC) - 1) + 3) = 4;   // partons claimed, no JETS bank
  SZTREE(0);
  EXPECT_FALSE(printed("partons"));
  std::vector<std::string> l = lines();
  // One particle row follows the header, not fifty, and the parton table is left out entirely.
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[4], kHeader);
  EXPECT_EQ(l[5].substr(0, 10), "   1   211");
}

}  // namespace
