// Store and retrieve through real database files: written, closed, reopened
// and read back, the retrieved structure compared word by word with the
// one stored.
#include "calib/qo/tests/qo_fixture.hpp"

using namespace qo_test;

namespace {

struct RoundTrip : QoTest {
  int32_t stored = 0, got = 0, got2 = 0;
  void SetUp() override {
    QoTest::SetUp();
    links = {&stored, &got, &got2};
  }
};

TEST_F(RoundTrip, FullRecordThroughAClosedAndReopenedFile) {
  create(21, "CAL");
  make_structure(stored, 1);
  int32_t keys[9] = {3, 100, 1, 0, 200, 0, 0, 0, 0};
  QOADR("//CAL/CV/TIMING", " ");
  ASSERT_EQ(QOFLAG.I(1), 0);
  QOPUT(cons(), stored, "//CAL/CV/TIMING", keys, "N");
  ASSERT_EQ(QOFLAG.I(1), 0);
  reopen(21, "CAL");
  int32_t req[9] = {3, 150, 1, 0, 0, 0, 0, 0, 0};
  QOGET(cons(), got, 1, "//CAL/CV/TIMING", req, "D");
  ASSERT_EQ(QOFLAG.I(1), 0);
  EXPECT_EQ(QOFLAG.I(3), 1);
  EXPECT_EQ(flatten(got), flatten(stored));
}

}  // namespace
