// The dense data through the program's streams: an input event with raw
// banks read, packed level by level (DDPACK 1) and written to an output
// stream; that file read back with DDUNPACK 1, which rebuilds the raw banks.
#include <fstream>

#include "ffread/ffread.hpp"
#include "fortran/units.hpp"
#include "io/io.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "testing/cards.hpp"
#include "testing/scratch.hpp"
#include "zebra/fz.hpp"

using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Streams : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    xtavo_test::reset_io_job();
    out.clear();
  }
  void TearDown() override {
    for (int u = 10; u <= 99; ++u) fortran::uclose(u);
    zebra::fz::reset();
    DdTest::TearDown();
  }
  void cards(const std::string& text) {
    xtavo_test::read_cards(text, dir.path("cards.txt"));
    RIOSET();
    RBKRCO();
  }
  // The raw banks below DA, by link and name.
  static std::vector<std::pair<std::string, std::vector<int32_t>>> raw_banks() {
    std::vector<std::pair<std::string, std::vector<int32_t>>> r;
    const int lda = RCLINK.I(lk::kDA);
    for (int j = 1; lda > 0 && j <= IQ(lda - 2); ++j)
      if (LQ(lda - j) > 0) r.emplace_back(std::to_string(j) + fortran::hollerith_text(IQ(LQ(lda - j) - 4)),
                                          words(LQ(lda - j)));
    return r;
  }
  xtavo_test::ScratchDir dir;
};

}  // namespace

TEST_F(Streams, PackedOnOutputUnpackedOnInput) {
  // The input file: one event with TB, TR and SC raw banks.
  int32_t& lrev = RCLINK.I(lk::kREV);
  MZBOOK(ixevent(), lrev, lrev, 1, "REV", 10, 10, 64, 2, 0);
  int32_t head[64] = {};
  head[0] = 1, head[1] = 7, head[2] = 5000, head[3] = 12;
  for (int k = 0; k < 64; ++k) IQ(lrev + 1 + k) = head[k];
  dd::book_da();
  std::vector<int32_t> tb = {1, 21};
  for (int j = 0; j < 10; ++j) tb.push_back(16 * j + 1), tb.push_back(j == 4 ? 0x5A5A : 0);
  tb.push_back(3), tb.push_back(100), tb.push_back(-3), tb.push_back(1);
  book_words("TBRA", da(), 4, tb);
  book_words("TRRA", da(), 15, {3, 1, 1, 77, 8 | 24 << 16});
  std::vector<int32_t> sc(50, 5);
  book_words("SCRA", da(), 17, sc);
  const auto before = raw_banks();
  fortran::uopen(70, {.file = dir.path("in.fz"), .status = fortran::FileStatus::Replace,
                      .form = fortran::FileForm::Unformatted, .access = fortran::FileAccess::Stream});
  FZFILE(70, 8100, "XO");
  FZOUT(70, ixevent(), lrev, 1, " ", CRO.at(cro::kHeaderDesc), 64, head);
  FZENDO(70, "TQ");
  fortran::uclose(70);
  MZDROP(GCBANK.I(gcbank::IXSTOR), lrev, " ");
  lrev = 0;

  // Read, pack at every level as the chain does, write.
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + dir.path("in.fz") + "'\n*FILE 'DATA' 'OUT' 31 0 'X' ' ' '" +
        dir.path("out.fz") + "'\nDDPACK 1\n");
  int ierr = 0;
  RCNTRL.I(rc::kEventStatus) = 0;
  QVTRIG(ierr);
  ASSERT_EQ(RCNTRL.I(rc::kEventStatus), 0) << out;
  RBKREV();
  EXPECT_EQ(raw_banks(), before);
  for (int level = 4; level <= 9; ++level) DDRBAT(level);
  ASSERT_GT(LQ(RCLINK.I(lk::kREV) - 9), 0);
  RIOSEL(0, 1);
  QVWOUT();
  RCLOSO();

  // Read back with unpacking on: the unpackers rebuild every raw bank.
  xtavo_test::reset_io_job();
  CRO.I(cro::header(hword::kEvt)) += 1;
  DDPARM.I(dd::kOverride) = 1;
  out.clear();
  cards("*FILE 'DATA' 'IN' 22 0 'X' ' ' '" + dir.path("out.fz") + "'\nDDUNPACK 1\n");
  RCNTRL.I(rc::kEventStatus) = 0;
  QVTRIG(ierr);
  ASSERT_EQ(RCNTRL.I(rc::kEventStatus), 0) << out;
  for (const char* name : {"TBRA", "TRRA", "SCRA"})
    EXPECT_TRUE(printed(std::string(name) + " bank already exists, dropping to recreate")) << out;
  EXPECT_EQ(raw_banks(), before);
  DDPARM.I(dd::kOverride) = 0;
}
