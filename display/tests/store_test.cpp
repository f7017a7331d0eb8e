#include <gtest/gtest.h>

#include <string>

#include "display/qh_store.hpp"
#include "bridges/phigs_bridge.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

class Store : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    QHSTIN();
  }
};

TEST_F(Store, NumbersStartFromOneAndAreReused) {
  EXPECT_EQ(QHSTNX("CV  GEOM"), 1);
  EXPECT_EQ(gStrnr, 1);
  EXPECT_EQ(QHSTNX("CV  HITS"), 2);
  EXPECT_EQ(QHSTNX("CJ  HITS"), 3);
  QHSTCL();
  EXPECT_EQ(qhstore::open_position(), 0);
  QHSTDC("CV  GEOM");
  EXPECT_EQ(qhstore::entries(), 2);
  EXPECT_EQ(qhstore::name_at(1), "CV  HITS");
  EXPECT_EQ(QHSTNX("QG  CTRK"), 1);
  QHSTCL();
  QHSTRI();
  EXPECT_EQ(qhstore::entries(), 0);
  EXPECT_EQ(QHSTNX("Header"), 1);
}

TEST_F(Store, LookupsOfUnknownNamesAndNumbers) {
  QHSTNX("CV  HITS");
  QHSTCL();
  EXPECT_EQ(QHSTGI("CV  HITS"), 1);
  EXPECT_EQ(QHSTGI("CJ  HITS"), -1);
  std::string n8;
  QHSTGC(n8, 1);
  EXPECT_EQ(n8, "CV  HITS");
  QHSTGC(n8, 7);
  EXPECT_EQ(n8, "$ERROR  ");
  EXPECT_TRUE(printed(" Structure number   7does not exist"));
}

TEST_F(Store, FullStoreAcceptsTheHundredthNameOnly) {
  for (int i = 1; i <= 100; ++i) {
    EXPECT_EQ(QHSTNX("S" + std::to_string(i)), i);
  }
  QHSTCL();
  EXPECT_EQ(QHSTNX("S101"), -1);
  EXPECT_TRUE(printed("No room"));
  EXPECT_EQ(QHSTRE(101, "S101"), -16);
  EXPECT_TRUE(printed("Need to increase maximum number of structures"));
  EXPECT_EQ(qhstore::entries(), 100);
}

TEST_F(Store, NameInUseAndLongNames) {
  EXPECT_EQ(QHSTNX("CV  HITS"), 1);
  EXPECT_EQ(QHSTNX("CV  HITS"), -16);
  EXPECT_TRUE(printed("Structure name \"CV  HITS\" already in use"));
  EXPECT_EQ(QHSTNX("LONGNAME12"), 2);
  EXPECT_TRUE(printed("Structure name more than eight characters. Truncated."));
  EXPECT_EQ(QHSTGI("LONGNAME"), 2);
}

TEST_F(Store, ReopeningKeepsTheNumber) {
  QHSTNX("CT  HITS");
  QHSTNX("CV  HITS");
  // A structure still open blocks reopening.
  EXPECT_EQ(QHSTRE(2, "CV  HITS"), -64);
  EXPECT_TRUE(printed("Structure open fail. CV  HITS already open"));
  QHSTCL();
  EXPECT_EQ(QHSTRE(2, "CV  HITS"), 0);
  EXPECT_EQ(gStrnr, 2);
  EXPECT_EQ(QHSTGI("CV  HITS"), 2);
  QHSTCL();
  struct Case {
    int number;
    const char* name;
    int status;
  } cases[] = {{1, "CV  HITS", -64}, {5, "CV  HITS", -64}, {1, "EE  HITS", -64}, {7, "EE  HITS", 0},
               {8, "EEHITSLONG", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(QHSTRE(c.number, c.name), c.status) << c.number << " " << c.name;
    if (qhstore::open_position() != 0) QHSTCL();
  }
  EXPECT_TRUE(printed("Structure number/name already exists - uncorrelated"));
  EXPECT_EQ(QHSTGI("EEHITSLO"), 8);
}

TEST_F(Store, AppendAndDeleteKeepOpenPosition) {
  EXPECT_EQ(QHSTAP("XX"), -1);
  EXPECT_TRUE(printed("Structure of that name does not exist."));
  QHSTNX("A");
  QHSTNX("B");
  QHSTNX("C");
  EXPECT_EQ(qhstore::open_position(), 3);
  QHSTDC("A");
  EXPECT_EQ(qhstore::open_position(), 2);
  EXPECT_EQ(qhstore::name_at(2), "C       ");
  QHSTDC("C");
  EXPECT_EQ(qhstore::open_position(), 0);
  QHSTCL();
  EXPECT_TRUE(printed("Request to close a structure when none open"));
  QHSTDC("Z");
  EXPECT_TRUE(printed("Structure name \"Z\" does not exist"));
  EXPECT_EQ(QHSTAP("B"), 2);
  EXPECT_EQ(qhstore::open_position(), 1);
}

TEST_F(Store, TransformMapsWindowOntoViewport) {
  const float w[6] = {-200, 200, -100, 100, 0, 10}, v[6] = {0, 1, 0, 0.5f, 0, 1};
  QHSTNR(4, w, v);
  const qhstore::Transform& t = qhstore::transform(4);
  for (int k = 0; k < 3; ++k) {
    float lo = t.matrix[k * 4 + k] * w[2 * k] + t.matrix[12 + k];
    float hi = t.matrix[k * 4 + k] * w[2 * k + 1] + t.matrix[12 + k];
    EXPECT_FLOAT_EQ(lo, v[2 * k]);
    EXPECT_FLOAT_EQ(hi, v[2 * k + 1]);
  }
  EXPECT_FLOAT_EQ(t.matrix[15], 1);
  EXPECT_FLOAT_EQ(t.clip[3], 1);            // first normal (1,0,0)
  EXPECT_FLOAT_EQ(t.clip[5 * 6 + 5], -1);   // last normal (0,0,-1)
  EXPECT_FLOAT_EQ(t.clip[5 * 6 + 1], 0.5f);  // through the upper corner
  QHSTRU("Header", "Head", "O");
  EXPECT_EQ(qhstore::current_view_index(), 0);
  EXPECT_EQ(qhstore::current_transform(), 3);
  QHSTRU("Header", "HEAD", "c");
  QHSTRU("CV  HITS", "x", "a");
  EXPECT_EQ(qhstore::current_transform(), 4);
  EXPECT_EQ(QHSTGI("CV  HITS"), 2);
}

}  // namespace
