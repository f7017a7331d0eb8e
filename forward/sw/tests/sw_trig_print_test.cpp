// Prints of the luminometer's trigger side.
#include <string>
#include <vector>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwTrigPrint : public SwTest {
 protected:
  std::vector<std::string> lines() const { return split(out); }
};

TEST_F(SwTrigPrint, TriggerClusters) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 42;
  SWPTC();
  EXPECT_NE(out.find("SW bank non-existent"), std::string::npos) << out;
  SWTCBK();
  out.clear();
  SWPTC();
  EXPECT_EQ(lines(), (std::vector<std::string>{"", " SW found  0 trigger clusters in run 4711 event     42", ""})) << out;
  const float one[4] = {1, 2, 120, 1.5f};
  SWTCFL(one);
  out.clear();
  SWPTC();
  EXPECT_EQ(lines(), (std::vector<std::string>{"", " SW found 1 trigger cluster in run 4711 event     42", "",
                                               " End   E    Phi      Type", " --- ----- -----  ----------",
                                               "  2  99.99 1.500  Current", " "}))
      << out;
  for (int i = 2; i <= 150; ++i) {
    const float rec[4] = {2, 1, 1, 0.25f};
    SWTCFL(rec);
  }
  out.clear();
  SWPTC();
  const auto l = lines();
  ASSERT_EQ(l.size(), 3 + 2 + 99 + 1u) << out;
  EXPECT_EQ(l[1], " SW found150 trigger clusters in run 4711 event     42");
  EXPECT_EQ(l[6], "  1   1.00 0.250  Accidental");
}

TEST_F(SwTrigPrint, TriggerWordsCountsAndSums) {
  for (int k = 0; k < 104; ++k) SWDATA.I(swd::kTrig + k) = k;
  SWPTRG(0);
  auto l = lines();
  ASSERT_EQ(l.size(), 3 + 10 + 2u) << out;
  EXPECT_EQ(l[3].substr(0, 23), "  1          0        1");
  EXPECT_EQ(l[7], "            30       31       32       33");  // words 49-52
  EXPECT_EQ(l[9].substr(0, 14), "  2         34");
  for (int k = 1; k <= 320; ++k) SWTRRW.I(k) = k;
  SWTREX.I(75) = 0xAB;
  out.clear();
  SWPTRG(1);
  l = lines();
  ASSERT_EQ(l.size(), 3 + 1 + 4 * 6 + 3u) << out;
  EXPECT_EQ(l[3], "  Right/Left/Overall trigger gains:    0.885 /    0.901 /    2.570");
  EXPECT_EQ(l[5], "  Current HTS counts:");
  EXPECT_EQ(l[6].substr(0, 24), "    right odd:    1    2");
  EXPECT_EQ(l[27].substr(0, 24), "    left even:  305  306");
  EXPECT_EQ(l[29], "  Pretrigger history mask:      AB");
  out.clear();
  const float none[128] = {};
  sw::set_trigger_sums(none);  // the print of the sums, whatever the counts give
  SWPTRG(3);
  EXPECT_EQ(lines().size(), 3 + 1 + 4 * 6 + 3 + 10u) << out;
  EXPECT_NE(out.find("  ODSUMR:   0.00"), std::string::npos) << out;
}

TEST_F(SwTrigPrint, SlushAndWagonTagger) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 42;
  SWDATA.I(swd::kNSlushR) = 7, SWDATA.I(swd::kNSlushL) = 1;
  for (int k = 1; k <= 5; ++k) SWDATA.I(swd::kSlushR + k - 1) = 1234 * k;
  // last bunchlet 4, tag mask 0x5A, tagged bunchlet 2, random on, check OK
  const int32_t w = 3 | 0x5A << 4 | 1 << 12 | 1 << 18 | 1 << 30;
  SWDATA.I(swd::kSlushR + 5) = w, SWDATA.I(swd::kSlushR + 6) = 0x77, SWDATA.I(swd::kSlushL) = 0x99;
  SWPSLU(2);
  auto l = lines();
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 7),
            (std::vector<std::string>{" Contents of slush banks for run 4711 event     42", "  Trigger and background rates: ",
                                      "  SWSEGR:   12.34", "  SWSEGL:   24.68", "  SWSEGA:   37.02", "  SWSEG :   49.36",
                                      "  SWBKGD:   61.70"}));
  EXPECT_EQ(l.size(), 7u) << out;  // no wagon-tagger data
  SWFLAG.I(swf::kTagger) = 1;
  out.clear();
  SWPSLU(2);
  l = lines();
  // the words' hexadecimal fields flow as words of the text
  EXPECT_EQ(std::vector<std::string>(l.begin() + 7, l.end()),
            (std::vector<std::string>{"", "  Wagon tagger information:", " Right end:",
                                      fortran::format("     1: ", fortran::Z(8, static_cast<uint32_t>(w))),
                                      "        (last bunchlet = 4, external tag mask = 5A, tagged bunchlet number = 2,",
                                      "        tagging mode = 0, random mode enabled, external tagging enabled, data",
                                      "        is uncompressed, check word was OK)", "     2:       77", " Left end:",
                                      "     1:       99",
                                      "        (last bunchlet =10, external tag mask = 9, tagged bunchlet number = 1,",
                                      "        tagging mode = 0, random mode disabled, external tagging enabled, data",
                                      "        is uncompressed, check word was bad)"}))
      << out;
}

TEST_F(SwTrigPrint, BunchTagsAndWedgeEnergies) {
  CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 42;
  SWBUN.I(1281) = 3;
  SWBUN.I(128 + 17) = 5;                // BX 3, right odd wedge 1
  SWBUN.I(512 + 128 + 17) = 1;          // its bad-tag flag
  SWBUN.R(1024 + 16 * 5 + 1) = 12.5f;   // pad-data accidental, right odd
  SWPBUN();
  const auto l = lines();
  EXPECT_EQ(l[1], " Contents of slush banks for run 4711 event     42");
  EXPECT_EQ(l[2], "  Right:         0");
  EXPECT_EQ(l[3], "   Left:         0");
  EXPECT_EQ(l[25], " fundamental tag information for BX -2:");
  EXPECT_EQ(l[26].substr(0, 16), "  Right odd    5");
  EXPECT_EQ(l[27].substr(0, 21), " Right odd BADT=  T F");
  EXPECT_NE(out.find("  Right odd Accidental  12.5"), std::string::npos) << out;
  EXPECT_EQ(out.find("Right even Accidental  "), std::string::npos) << out;  // pad-data accidentals: right odd only
  EXPECT_NE(out.find("  Left even Accidental   0.0"), std::string::npos) << out;
}

}  // namespace
