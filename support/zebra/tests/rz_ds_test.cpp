// RZ objects that are bank trees: written with RZOUT, read back with RZIN
// under a supporting bank, in exchange and native files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zebra/tests/mz_fixture.hpp"
#include "zebra/detail/mz_internal.hpp"
#include "zebra/rz.hpp"
#include "testing/scratch.hpp"

using mztest::TLINK;

namespace {

class RzDs : public mztest::Store, public ::testing::WithParamInterface<const char*> {
 public:
  xtavo_test::ScratchDir dir;
  void SetUp() override {
    mztest::Store::SetUp();
    zebra::rz::reset();
  }
  // A new file of the scratch folder, open on lun.
  void open_new(int lun, const std::string& path) {
    std::string d;
    int lrec = 256, st = -1;
    RZOPEN(lun, d, path, "N", lrec, st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    RZCLOS(" ", "A");
    zebra::rz::reset();
    mztest::Store::TearDown();
  }
};

int tree(int ixdiv, int ev) {
  int32_t top = 0, none = 0;
  MZBOOK(ixdiv, top, none, 2, "CALB", 2, 2, 3, 2, 0);
  IQ(top + 1) = ev;
  IQ(top - 5) = ev;
  int32_t l = 0;
  MZBOOK(ixdiv, l, top, -1, "CONS", 0, 0, 200, 3, 0);
  for (int i = 1; i <= 200; ++i) Q(l + i) = 0.01f * i + ev;
  MZBOOK(ixdiv, l, top, -2, "NAME", 1, 0, 2, 5, 0);
  IQ(l + 1) = fortran::hollerith("JETC");
  IQ(l + 2) = fortran::hollerith("HAMB");
  LQ(l - 1) = LQ(top - 1);
  return top;
}

}  // namespace

TEST_P(RzDs, TreesWithCyclesReadBackUnderASupportingBank) {
  std::string path = dir.path("c.rz");
  int lun = 40, lrec = 256, st = -1;
  std::string d;
  open_new(lun, path);
  RZMAKE(lun, "CAL", 2, "IH", {"RUN", "DET"}, 500, GetParam());
  ASSERT_EQ(IQUEST(1), 0);
  RZMDIR("EM", 2, "IH", {"RUN", "DET"});
  RZCDIR("EM", " ");
  for (int ev = 1; ev <= 3; ++ev) {
    int top = tree(ixdiv, ev);
    int32_t key[2] = {100 + ev % 2, fortran::hollerith("EM  ")};
    int icy = 0;
    RZOUT(ixdiv, top, key, icy, " ");
    ASSERT_EQ(IQUEST(1), 0);
    EXPECT_EQ(icy, ev == 3 ? 2 : 1);
  }
  RZCLOS("CAL", " ");

  lrec = 0;
  RZOPEN(lun, d, path, " ", lrec, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(lrec, 256);
  RZFILE(lun, "CAL", " ");
  ASSERT_EQ(IQUEST(1), 0);
  RZCDIR("//CAL/EM", " ");
  ASSERT_EQ(IQUEST(1), 0);
  int32_t holder = 0, none = 0;
  MZBOOK(ixdiv, holder, none, 2, "HOLD", 3, 3, 0, 2, 0);
  TLINK.I(2) = holder;
  int32_t key[2] = {101, fortran::hollerith("em  ")};
  RZIN(ixdiv, TLINK.I(2), -2, key, 99999, " ");
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQUEST(6), 2);
  int l = LQ(TLINK.I(2) - 2);
  ASSERT_NE(l, 0);
  EXPECT_EQ(IQ(l + 1), 3);
  EXPECT_EQ(LQ(l + 1), TLINK.I(2));  // hung under the holder
  int c = LQ(l - 1);
  ASSERT_NE(c, 0);
  EXPECT_EQ(Q(c + 200), 5.0f);
  int n = LQ(l - 2);
  EXPECT_EQ(IQ(n + 2), fortran::hollerith("HAMB"));
  EXPECT_EQ(LQ(n - 1), c);
  RZIN(ixdiv, TLINK.I(2), -3, key, 1, " ");
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQ(LQ(TLINK.I(2) - 3) + 1), 1);
  key[0] = 7;
  RZIN(ixdiv, TLINK.I(2), -1, key, 1, " ");
  EXPECT_EQ(IQUEST(1), 1);
  EXPECT_EQ(faults(), 0);
}

// A tree read under a supporting bank held in a plain variable, into a
// division that must be collected to make room: the supporting bank moves,
// the variable follows it, and the tree hangs under it.
TEST_P(RzDs, SupportingBankMovedByTheCollectionTheReadTakes) {
  const int lun = 41;
  open_new(lun, dir.path("g.rz"));
  RZMAKE(lun, "GC", 1, "I", {"RUN"}, 500, GetParam());
  int32_t key[1] = {5};
  int icy = 0;
  RZOUT(ixdiv, TLINK.I(1) = tree(ixdiv, 5), key, icy, " ");
  ASSERT_EQ(IQUEST(1), 0);
  int32_t top = TLINK.I(1);
  MZDROP(ixstor, top, " ");
  TLINK.I(1) = 0;
  // dead banks before and after the holder, and the division's room used up
  int32_t first = 0, none = 0;
  MZBOOK(ixdiv, first, none, 2, "DEAD", 0, 0, 500, 2, 0);
  int32_t holder = 0;
  MZBOOK(ixdiv, holder, none, 2, "HOLD", 3, 3, 0, 2, 0);
  TLINK.I(2) = holder;
  std::vector<int32_t> dead = {first};
  while (zebra::room_at(ixdiv, 60) != 0) {
    int32_t l = 0;
    MZBOOK(ixdiv, l, none, 2, "DEAD", 0, 0, 50, 2, 0);
    dead.push_back(l);
  }
  for (int32_t& l : dead) MZDROP(ixstor, l, " ");
  int32_t lsup = TLINK.I(2);
  RZIN(ixdiv, lsup, -2, key, 1, " ");
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_NE(TLINK.I(2), holder);  // the collection moved it
  EXPECT_EQ(lsup, TLINK.I(2));
  const int l = LQ(TLINK.I(2) - 2);
  ASSERT_NE(l, 0);
  EXPECT_EQ(IQ(l - 4), fortran::hollerith("CALB"));
  EXPECT_EQ(LQ(l + 1), TLINK.I(2));
  EXPECT_EQ(Q(LQ(l - 1) + 200), 7.0f);
  EXPECT_EQ(faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RzDs, ::testing::Values("X", " "));

// A vector read with RZIN arrives in a bank 'RZIN' of its type; the
// listing names keys, cycles and sizes.
TEST_F(RzDs, VectorIntoABankAndTheListing) {
  std::string path = dir.path("v.rz");
  int lun = 41, lrec = 128, st = -1;
  std::string d;
  RZOPEN(lun, d, path, "N", lrec, st);
  RZMAKE(lun, "VEC", 1, "H", {"NAME"}, 50, "X");
  int32_t key = fortran::hollerith("ABC ");
  int32_t h[2] = {fortran::hollerith("WXYZ"), fortran::hollerith("pq  ")};
  int icy = 0;
  RZVOUT(h, 2, &key, icy, "H");
  ASSERT_EQ(IQUEST(1), 0);
  TLINK.I(3) = 0;
  RZIN(ixdiv, TLINK.I(3), 2, &key, 1, " ");
  ASSERT_EQ(IQUEST(1), 0);
  int l = TLINK.I(3);
  ASSERT_NE(l, 0);
  EXPECT_EQ(IQ(l - 4), fortran::hollerith("RZIN"));
  EXPECT_EQ(IQ(l - 1), 2);
  EXPECT_EQ(IQ(l + 2), fortran::hollerith("pq  "));
  std::string listing;
  fortran::ucapture(6, &listing);
  RZLDIR(" ", " ");
  fortran::ucapture(6, &out);
  EXPECT_NE(listing.find("===> Directory : //VEC"), std::string::npos) << listing;
  EXPECT_NE(listing.find("key 1 (ABC)  cycle 1  2 words (H)"), std::string::npos) << listing;
  EXPECT_EQ(faults(), 0);
}
