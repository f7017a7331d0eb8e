// The luminometer's raw-data print: bank list, header words, field sizes,
// first words and the analysis of the pad and sum fields.
#include <string>
#include <vector>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwRawPrint : public SwTest {
 protected:
  // SWRR with a pad field of eight 16-bit words and a compressed sum field.
  int online() {
    swra = book_swra();
    const std::vector<int32_t> w = {8,          -1,         -5, 0xFFFF,  // sum data present, sequence 5
                                    7,          0x40328001, 0x00104041,
                                    0x40428002, static_cast<int32_t>(0xFFFF0020u), 0x41400005, 0x00060007};
    return xtavo_test::book_words("SWRR", swra, 1, w);
  }
  int swra = 0;
};

TEST_F(SwRawPrint, BankListAndMissingBanks) {
  SWPRA2(0);
  EXPECT_NE(out.find(" SWPRA2-   1- E"), std::string::npos) << out;
  EXPECT_NE(out.find("LDA bank non-existent"), std::string::npos) << out;
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 22, 0);
  out.clear();
  SWPRA2(2);
  EXPECT_NE(out.find("SWRA bank non-existent"), std::string::npos) << out;
  int32_t da = RCLINK.I(lk::kDA);
  MZDROP(ixstor(), da, " ");
  const int rr = online();
  out.clear();
  SWPRA2(0);
  const auto l = split(out);
  ASSERT_EQ(l.size(), 7u) << out;
  EXPECT_EQ(l[0], fortran::format("   1 Bank SWRR   1 at ", fortran::I(10, rr), ", length =      11"));
  EXPECT_EQ(l[1], "   2 Bank SWRL non-existent");
  EXPECT_EQ(l[6], "   7 Bank SWSL non-existent");
}

TEST_F(SwRawPrint, HeadersFirstWordsAndTheAnalysis) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 42;
  online();
  SWPRA2(3);
  EXPECT_EQ(split(out), (std::vector<std::string>{
                            "",
                            " SW online data banks for run 4711, event     42:",
                            "",
                            "  Data from bank SWRR (size    11 longwords) :",
                            "   Offset to sum word data:            8 words",
                            "   Offset to trigger word data:       -1",
                            "   Digitizer sequence number:   FFFFFFFB",
                            "      (sum data present)",
                            "     Sequence number:           5",
                            "   Readout mask, a0-b15:            FFFF",
                            "   Readout mask, a16-b18:              7",
                            "",
                            "   Number of data words:         8",
                            "        The pad data field consists of 3 wedge address words, 2 pad address",
                            "     words, 2 pad data words and 1 filler word.",
                            "        NOTE: There may be some pad words with errors, including 1 word",
                            "     following a filler word, 1 wedge address word with no pad address and 1",
                            "     pad address word with no data following.",
                            "   Number of sum words:          4",
                            "        The sum data field is in compressed format.  It consists of 1 wedge",
                            "     address word and 3 layer-20 sum words.",
                            "   Number of trigger words:      0",
                            "",
                            "   First data words:  40328001   104041 40428002 FFFF0020",
                            "   First sum words:   41400005    60007",
                        }))
      << out;
}

TEST_F(SwRawPrint, AWedgeReadOutCompletelyAndAPadBeyondIt) {
  swra = book_swra();
  // wedge address, pad address, 65 data words, a filler: 68 halves
  std::vector<int> h = {0x4012, 0x8000};
  for (int k = 0; k < 65; ++k) h.push_back(k + 1);
  h.push_back(0xFFFF);
  std::vector<int32_t> w = {-1, -1, 0, 0, 0};
  for (size_t k = 0; k < h.size(); k += 2) w.push_back(static_cast<int32_t>(static_cast<uint32_t>(h[k]) << 16 | h[k + 1]));
  xtavo_test::book_words("SWRL", swra, 2, w);
  SWPRA2(3);
  EXPECT_NE(out.find("word, 65 pad data words and 1 filler word.  There is 1 wedge completely\n     read out."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("including 1 pad word\n     beyond pad 64 of a wedge."), std::string::npos) << out;
  EXPECT_NE(out.find("   Number of sum words:          0"), std::string::npos) << out;
  EXPECT_EQ(out.find("Sequence number"), std::string::npos) << out;  // a sequence word of 0
}

TEST_F(SwRawPrint, ASumFieldAtAnOddOffsetStartsWithTheHighHalfOfItsWord) {
  swra = book_swra();
  // three pad halves; the sum field's word holds a data word, then a wedge address
  xtavo_test::book_words("SWRR", swra, 1, {3, -1, 0, 0, 0, 0x40128000, 0x00054140});
  SWPRA2(3);
  const auto l = split(out);
  ASSERT_GE(l.size(), 15u) << out;
  // the pad field is read as one 32-bit word, its two halves
  EXPECT_EQ(std::vector<std::string>(l.begin() + 10, l.begin() + 15),
            (std::vector<std::string>{"   Number of data words:         3",
                                      "        The pad data field consists of 1 wedge address word and 1 pad address",
                                      "     word.", "   Number of sum words:          1",
                                      "        The sum data field is in uncompressed format."}))
      << out;
}

}  // namespace
