// Whole events: the calorimeter, muon and forward raw banks packed level by
// level as the event chain does, into the DD banks, and unpacked again into
// the same banks; an event that overflows keeps the blocks that fit.
#include "raw/tests/dd_event.hpp"
#include "raw/tests/dd_fixture.hpp"

using ddt::DdTest;
using xtavo_test::book_words;

namespace {

using Banks = std::vector<std::pair<std::string, std::vector<int32_t>>>;

class PackEvent : public DdTest {
 protected:
  // Every bank below DA but the given link: (link, name, words) depth first.
  static void collect(int l, Banks& out, int skip = 0) {
    for (int j = 1; j <= IQ(l - 2); ++j) {
      if (j == skip) continue;
      for (int d = LQ(l - j); d > 0; d = LQ(d)) {
        out.emplace_back(std::to_string(j) + fortran::hollerith_text(IQ(d - 4)), words(d));
        collect(d, out);
      }
    }
  }
  static void unpack_again() {
    MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(rev() - 3), " ");
    RCLINK.I(lk::kDA) = 0;
    DDGET();
    const int32_t all = 0, fd = 14;
    DDUNPK(&all, 1);
    DDUNPK(&fd, 1);
  }
};

TEST_F(PackEvent, RealAndSimulatedEventsComeBack) {
  for (int experiment : {0, 1000}) {
    SCOPED_TRACE(experiment);
    SetUp();
    set_experiment(experiment, 5000);
    IQ(rev() + 4) = 31;
    for (int t = 0; t < 4; ++t) IQ(rev() + 8 + t) = 1 << t;
    ddt::book_raw_event(3);
    Banks before;
    collect(da(), before);
    for (int level = 4; level <= 9; ++level) DDRBAT(level);
    ASSERT_GT(LQ(rev() - 9), 0);
    for (int k : {6, 8, 9, 10, 11, 12, 13, 14, 18}) {
      int nwords = 0, ierr = 0;
      DDDSIZ(k, nwords, ierr);
      EXPECT_GT(nwords, 1) << k;
    }
    out.clear();
    unpack_again();
    Banks after;
    collect(da(), after);
    ASSERT_EQ(after.size(), before.size()) << out;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
  }
}

TEST_F(PackEvent, OverflowKeepsTheBlocksThatFit) {
  set_experiment(0, 5000);
  ddt::book_raw_event(1);
  // An FDD that cannot fit behind the other blocks.
  const int fdra = LQ(da() - 14);
  MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(fdra - 4), " ");
  book_words("FDD", LQ(da() - 14), 4, std::vector<int32_t>(49950, 1));
  Banks before;
  collect(da(), before, 14);
  for (int level = 4; level <= 9; ++level) DDRBAT(level);
  EXPECT_TRUE(printed("FDD bank too large to store:   49950 words")) << out;
  int nwords = 0, ierr = 0;
  DDDSIZ(14, nwords, ierr);
  EXPECT_EQ(nwords, 0);
  unpack_again();
  Banks after;
  collect(da(), after, 14);
  EXPECT_EQ(after, before);
  EXPECT_EQ(LQ(da() - 14) > 0 ? LQ(LQ(da() - 14) - 4) : 0, 0);
}

}  // namespace
