// The field of the CS fits and the material table of each experiment.
#include <gtest/gtest.h>

#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"

namespace {

// Both tests read or set words of CTOCR, so the CT constants are loaded on top of the job set-up
// before each one.
class CsMaterial : public xtavo_test::CsJobTest {
 protected:
  void SetUp() override {
    CsJobTest::SetUp();
    ct_constants();
  }
};

TEST_F(CsMaterial, TablePerExperiment) {
  header(7, 100);
  CSMATE();
  const std::vector<std::string> want = {
      " CSMATE:  Amount and radii of discrete material (expt 7):",
      "          -----------------------------------------------",
      "                            %radlen      radius",
      "     Inner beam-pipe :         0.31        5.40",
      "     Outer beam-pipe :         1.08        8.20",
      "     SI inner barrel :         0.71        6.30",
      "     SI outer barrel :         0.71        7.60",
      "     SI to CV        :         0.30        8.80",
      "     CV axial gas    :         0.29       13.25",
      "     CV foil         :         0.35       17.50",
      "     CV stereo gas   :         0.20       20.25",
      "     CV to CJ        :         1.04       23.50",
      "     CJ to CZ        :         9.33      190.00",
      " ",
  };
  EXPECT_EQ(block(want[0], want.size()), want) << out;
  // Word 14 holds the radius printed in the SI to CV row, 8.80.
  EXPECT_FLOAT_EQ(CSRADX.R(14), 8.8f);
  // Compared with the CT constant itself, not a literal, so the check follows whatever
  // ct_constants() loads.
  EXPECT_FLOAT_EQ(CSRADX.R(5), CTOCR.R(ctocr::kThick64));
  out.clear();
  // 1007 modulo 1000 is 7, the experiment just done, so CSMATE prints nothing; the cleared buffer
  // makes that visible.
  header(1007, 100);
  CSMATE();
  EXPECT_TRUE(out.empty()) << "the same experiment modulo 1000";
  header(3, 100);
  CSMATE();
  EXPECT_TRUE(printed("     SI inner barrel :         0.46        6.20")) << out;
  // Suppressed CT constants: the warning and its line, the table as it is.
  csff_i(csff::kFlags, 9) = 1;
  // The experiment has to change from 3 here, since a repeated one gives no printout.
  header(4, 100);
  out.clear();
  CSMATE();
  EXPECT_EQ(count_lines("!!!!!!  Call to CTUPOC suppressed !!!!!!"), 2) << out;
  EXPECT_TRUE(printed("     SI inner barrel :         0.46        6.20")) << out;
}

TEST_F(CsMaterial, Field) {
  // Input 1 keeps a nonzero field, here 4.1; a zero field, or input 2 even with 4.1 present, ends
  // at 4.35 with the message.
  struct Case {
    int input;
    float before, gnrl, want;
    bool warned;
  } cases[] = {{1, 4.1f, 0, 4.1f, false}, {1, 0, 0, 4.35f, true}, {2, 4.1f, 0, 4.35f, true}};
  for (const Case& c : cases) {
    csff_i(csff::kInput, 1) = c.input;
    // Set anew for each case because CSBMAG overwrites it: the second case leaves 4.35 behind.
    CTOCR.R(ctocr::kField) = c.before;
    out.clear();
    CRO.I(cro::kDebug) = 2;
    CSBMAG();
    CRO.I(cro::kDebug) = 0;
    EXPECT_FLOAT_EQ(CTOCR.R(ctocr::kField), c.want) << c.input << " " << c.before;
    EXPECT_EQ(printed("Mag field set to default value"), c.warned) << out;
    // F(8, 4) pads to eight characters, so 4.35 is looked for as "  4.3500".
    EXPECT_TRUE(printed(fortran::format("Mag field =", fortran::F(8, 4, c.want), " Gauss"))) << out;
  }
  CTOCR.R(ctocr::kField) = 0;
}

}  // namespace
