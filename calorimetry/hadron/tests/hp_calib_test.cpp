// The pole-tip calibration records: defaults and their messages, records
// of the constants record and of the database, and the raw-data step that
// applies them, with the two address formats.
#include <gtest/gtest.h>

#include <cmath>

#include "calib/qo/qo.hpp"
#include "calorimetry/hadron/tests/hp_fixture.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "zebra/rz.hpp"

namespace {

// Fixture of the tests below. They call HPCALR to fill the nine constants banks, change single
// words in them where a case needs it, and run HPBAT on hand-made raw words. messages() cuts the
// printed lines down to code and text, so that expected lists hold no run or event number.
class HpCalib : public xtavo_test::HpJobTest {
 protected:
  // The message lines of HPCALR: routine, code and severity, then the text.
  std::vector<std::string> messages() const {
    // Skipping the leading blank and keeping 14 characters gives for example "HPCALR-   1- W", the
    // code right-justified in four columns. Lines of other routines are left out.
    std::vector<std::string> m;
    for (const std::string& l : lines())
      if (l.rfind(" HPCALR-", 0) == 0) m.push_back(l.substr(1, 14) + "|" + text_of(l));
    return m;
  }
  // The text after the event's stamp "expt/  run/ event".
  static std::string text_of(const std::string& l) {
    // The text starts nine characters from the second slash: the slash itself and eight more of
    // the stamp. The size test comes first because substr throws when its start lies past the end;
    // a shorter line gives an empty text.
    const size_t p = l.find('/', l.find('/') + 1);
    return p == std::string::npos || p + 9 > l.size() ? "" : l.substr(p + 9);
  }
};

// Message codes step by five from record to record. A record missing from the constants record has
// code 1, 6, ... 41, and a found one a code three higher, so GEOMETRY goes from 1 to 4 and
// STRIPMULT from 41 to 44.
TEST_F(HpCalib, DefaultsThenConstantsRecord) {
  HPCALR();
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "HPCALR-   1- W|GEOMETRY not in cst-record",
                            "HPCALR-   6- W|PEDESTAL not in cst-record",
                            "HPCALR-  11- W|ENERGYCUT not in cst-record",
                            "HPCALR-  16- W|CORRECTION not in cst-record",
                            "HPCALR-  21- W|DEADTOWERS not in cst-record",
                            "HPCALR-  26- W|HOTTOWERS not in cst-record",
                            "HPCALR-  31- W|DEADSTRIPS not in cst-record",
                            "HPCALR-  36- W|HOTSTRIPS not in cst-record",
                            "HPCALR-  41- W|STRIPMULT not in cst-record",
                        }))
      << out;
  // HPMEAS holds 8 general words and then four tables of 21 pads, starting after words 8, 29, 50
  // and 71. That makes 8 + 4 * 21 = 92 words, the length of bank 1.
  EXPECT_FLOAT_EQ(HPMEAS.R(5), 349.3f);
  EXPECT_FLOAT_EQ(HPMEAS.R(8 + 13), 166.879f);
  EXPECT_FLOAT_EQ(HPMEAS.R(29 + 14), 18.924f);
  EXPECT_FLOAT_EQ(HPMEAS.R(50 + 18), 0.038f);
  EXPECT_FLOAT_EQ(HPMEAS.R(71 + 9), 0.188f);
  EXPECT_EQ(HPMEAS.R(8), 0.0f);
  // Expected length and first data word of each default bank. The tower banks have one word per
  // pad, 2 sides * 8 sectors * 21 pads = 336; the strip banks one word per group, 160 for each
  // pole. The integer flag selects IQ or Q, since both views share the same store words.
  struct Bank {
    int j, nd;
    float first;
    bool integer;
  } banks[] = {{1, 92, 45.0f, false}, {2, 336, 0, false}, {3, 336, 1.0f, false}, {4, 336, 0, false},
               {5, 12, 0, true},      {6, 12, 0, true},   {7, 320, 0, true},    {8, 320, 0, true},
               {9, 320, 31, true}};
  for (const Bank& b : banks) {
    const int l = hpct(b.j);
    ASSERT_TRUE(zebra::bank::live(l)) << b.j;
    EXPECT_EQ(zebra::bank::nd(l), b.nd) << b.j;
    if (b.integer) EXPECT_EQ(IQ(l + 1), static_cast<int>(b.first)) << b.j;
    else EXPECT_FLOAT_EQ(Q(l + 1), b.first) << b.j;
  }

  // The next run finds the banks in the structure; cards 0 and 2 say nothing.
  out.clear();
  // The three set bits of 0x7 are the "3 hot strips" expected further down.
  for (int k = 1; k <= 6; ++k) IQ(hpct(hp::kHPHS) + k) = k == 1 ? 0x7 : 0;
  // One pedestal other than zero gives the count of 1 in the PEDESTAL summary.
  Q(hpct(hp::kHPSU) + 5) = 3.0f;
  // The default of 31 is not below 26, so this single 20 accounts for the one chamber reported.
  IQ(hpct(hp::kHPNS) + 4) = 20;
  HP3.I(hp::flag(hp::kSayded)) = 0;
  HP3.I(hp::flag(hp::kSayhot)) = 2;
  HPCALR();
  EXPECT_EQ(messages(), std::vector<std::string>{}) << out;
  // Found records are reported only with the debug word set: the call before printed nothing for
  // the same banks. Even now the tower lists, codes 24 and 29, stay silent.
  CRO.I(cro::kDebug) = 1;
  HPCALR();
  CRO.I(cro::kDebug) = 0;
  // Builds an expected line: the text is padded to 34 characters so that the summary starts in a
  // fixed column. "CORRECTION found in cst-record" takes 30, so four blanks follow; a label of
  // more than 14 characters would be cut by resize.
  auto row = [](const char* head, const char* label, const std::string& summary) {
    std::string t = std::string(label) + " found in cst-record";
    t.resize(34, ' ');
    return std::string(head) + "|" + t + summary;
  };
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            row("HPCALR-   4- I", "GEOMETRY", "Average Z:349.3 cm"),
                            row("HPCALR-   9- I", "PEDESTAL", "  1 non zero pedestals"),
                            row("HPCALR-  14- I", "ENERGYCUT", "Average threshold: 0.00 GeV"),
                            row("HPCALR-  19- I", "CORRECTION", "Average correction factor:1.00"),
                            row("HPCALR-  34- I", "DEADSTRIPS", "  0 dead strips"),
                            row("HPCALR-  39- I", "HOTSTRIPS", "    3 hot strips"),
                            row("HPCALR-  44- I", "STRIPMULT", "  1 chambers with maximum mult. <26"),
                        }))
      << out;
}

// The default geometry whole.
TEST_F(HpCalib, DefaultGeometry) {
  HPCADF();
  const float head[8] = {45.0f, 22.5f, 0.703f, 0.691f, 349.3f, 9.0f, 0.785398f, 0.0f};
  const float table[4][21] = {
      {69.51f, 92.527f, 113.691f, 136.434f, 159.197f, 141.652f, 165.357f, 118.006f, 70.705f, 94.784f, 118.829f,
       142.858f, 166.879f, 69.51f, 92.527f, 113.691f, 136.434f, 159.197f, 141.652f, 165.357f, 118.006f},
      {-18.294f, -23.49f, -36.187f, -43.533f, -50.886f, -22.051f, -24.812f, -19.297f, 0, 0, 0, 0, 0, 18.924f,
       23.49f, 36.187f, 43.533f, 50.886f, 22.051f, 24.812f, 19.297f},
      {0.033f, 0.032f, 0.031f, 0.029f, 0.028f, 0.029f, 0.028f, 0.031f, 0.033f, 0.032f, 0.031f, 0.029f, 0.028f,
       0.033f, 0.032f, 0.031f, 0.029f, 0.038f, 0.029f, 0.028f, 0.031f},
      {0.124f, 0.14f, 0.076f, 0.077f, 0.077f, 0.081f, 0.085f, 0.074f, 0.188f, 0.133f, 0.103f, 0.084f, 0.071f,
       0.124f, 0.14f, 0.076f, 0.077f, 0.077f, 0.081f, 0.085f, 0.074f}};
  for (int k = 1; k <= 8; ++k) EXPECT_FLOAT_EQ(HPMEAS.R(k), head[k - 1]) << k;
  // Word 8 + 21 * j + t is pad t of table j. For j = 1 and t = 14 this is word 43, the 18.924 that
  // opens the last eight values of the second row.
  for (int j = 0; j < 4; ++j)
    for (int t = 1; t <= 21; ++t) EXPECT_EQ(HPMEAS.R(8 + 21 * j + t), table[j][t - 1]) << j << " " << t;
  // HPCADF must leave bank 1 live as well, with the same 92 words as the common.
  const int co = hpct(1);
  ASSERT_TRUE(zebra::bank::live(co));
  for (int k = 1; k <= 92; ++k) EXPECT_EQ(Q(co + k), HPMEAS.R(k)) << k;
}

TEST_F(HpCalib, DatabaseRecords) {
  xtavo_test::ScratchDir dir(true);
  QOEND(" ", "AW");
  ASSERT_TRUE(xtavo_test::make_calib_db(72, "hp.db", "THP"));
  // ZEBRA keeps the address of a link area once it is declared, so the area needs static storage.
  // The static flag makes MZLINK run once per process, even if the test is repeated.
  static fortran::Common<3> area;
  static bool declared = (MZLINK(ixstor(), "/HPTEST/", area.I(1), area.I(1), area.I(3)), true);
  (void)declared;
  CRO.I(cro::kRun) = 100, CRO.I(cro::kEvent) = 1;
  int32_t keys[9] = {5, 1, 1, 0, 9999, 0, 0, 0, 0};
  // A geometry 10 cm further out; no other record.
  {
    const std::string path = "//THP/HPOF/GEOMETRY";
    QOADR(path, " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    int32_t l = 0;
    // With bias 1 MZBOOK makes a top-level bank and puts its address into the given link, which is
    // therefore cleared beforehand.
    area.I(1) = 0;
    MZBOOK(ixcons(), l, area.I(1), 1, "HPCO", 0, 0, 92, 3, 0);
    // The default geometry serves as a template. Only word 5, the average Z, is changed, from
    // 349.3 to 359.3, so the record can be told from the defaults.
    HPCADF();
    for (int k = 1; k <= 92; ++k) Q(area.I(1) + k) = HPMEAS.R(k);
    Q(area.I(1) + 5) = 359.3f;
    QOPUT(ixcons(), area.I(1), path, keys, "N");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    MZDROP(ixstor(), area.I(1), " ");
    area.I(1) = 0;
    // Without this drop HPCALR could find the banks just made by HPCADF in the structure. The
    // common still holds 349.3, so the later check for 359.3 shows that the database record was
    // applied.
    drop_hp_banks();
  }
  // Only the pedestal and strip-multiplicity flags are on. With GEOMETRY, which is reported
  // although no other flag is set, that gives the three messages expected.
  for (int c = 1; c <= 8; ++c) HP3.I(hp::flag(c)) = c == hp::kSubped || c == hp::kSaynms ? 1 : 0;
  RCHTOP[11] = "THP ";
  out.clear();
  CRO.I(cro::kDebug) = 1;
  HPCALR();
  CRO.I(cro::kDebug) = 0;
  // Database codes lie one above those of the constants record: 4 becomes 5 for a record found, 6
  // becomes 7 and 41 becomes 42 for one missing.
  const auto m = messages();
  ASSERT_EQ(m.size(), 3u) << out;
  EXPECT_EQ(m[0].substr(0, 15), "HPCALR-   5- I|");
  EXPECT_NE(m[0].find("Average Z:359.3 cm"), std::string::npos) << m[0];
  EXPECT_EQ(m[1], "HPCALR-   7- W|PEDESTAL not in data-base");
  EXPECT_EQ(m[2], "HPCALR-  42- W|STRIPMULT not in data-base");
  EXPECT_FLOAT_EQ(HPMEAS.R(5), 359.3f);
  // The two missing records end differently. Pedestals get no bank at all, while the strip
  // multiplicity gets a default bank filled with 26, not the 31 used when the constants record
  // lacks it.
  EXPECT_EQ(hpct(hp::kHPSU), 0);
  ASSERT_TRUE(zebra::bank::live(hpct(hp::kHPNS)));
  EXPECT_EQ(IQ(hpct(hp::kHPNS) + 1), 26);
  EXPECT_EQ(IQ(hpct(hp::kHPNS) + 320), 26);

  // Inside the validity window: nothing new for the geometry, nothing said
  // of it; the missing records are missed again.
  out.clear();
  HPCALR();
  EXPECT_EQ(messages(), (std::vector<std::string>{m[1], m[2]})) << out;
  // Undone from the top down: the directory name is blanked, the QO package ended, the RZ file
  // closed and last the Fortran unit 72 released.
  RCHTOP[11] = "    ";
  QOEND(" ", "AW");
  RZCLOS(" ", "A");
  fortran::uclose(72);
}

// Tower and strip addresses differ in where the sector stands. Side 2, sector 8, pad 21 packs to
// 2008021; side 1, sector 8, layer 10, strip 64 packs to 1801064. The layer runs to 10 and reaches
// the thousands digit, so the strip format moves the sector up to the hundred thousands.
TEST_F(HpCalib, AddressesRoundTrip) {
  for (int side = 1; side <= 2; ++side)
    for (int sector = 1; sector <= 8; ++sector) {
      for (int pad = 1; pad <= 21; ++pad) {
        int a = 0, s = 0, x = 0, p = 0;
        HPPAKT(side, sector, pad, a);
        HPUNPT(a, s, x, p);
        ASSERT_EQ(a, side * 1000000 + sector * 1000 + pad);
        // The unpacked fields are joined into one number so that a single comparison covers them.
        // Pads stay below 100 and sectors below 10, so no field runs into the next.
        ASSERT_EQ(s * 10000 + x * 100 + p, side * 10000 + sector * 100 + pad);
      }
      for (int layer = 1; layer <= 10; ++layer)
        for (int k = 1; k <= 64; ++k) {
          int a = 0, s = 0, x = 0, l = 0, q = 0;
          HPPAKS(side, sector, layer, k, a);
          HPUNPS(a, s, x, l, q);
          ASSERT_EQ(a, side * 1000000 + sector * 100000 + layer * 100 + k);
          ASSERT_EQ((s * 10 + x) * 10000 + l * 100 + q, (side * 10 + sector) * 10000 + layer * 100 + k);
        }
    }
}

// The towers: the step's cuts, corrections and messages.
TEST_F(HpCalib, Towers) {
  HPCALR();
  const int su = hpct(hp::kHPSU), cr = hpct(hp::kHPCR), cu = hpct(hp::kHPCU), ht = hpct(hp::kHPHT),
            dd = hpct(hp::kHPDD);
  // Amplitudes count hundredths of a GeV. The pedestal is cut to a whole number towards zero
  // before use: 550 - 50 = 500 gives 5.0, whereas 550 - 50.7 would give 4.993, outside the
  // tolerance of 1e-5.
  Q(su + 21 * 2 + 5) = -50.7f;          // side 0, sector 3, pad 5
  Q(cr + 168 + 21 * 0 + 2) = 2.0f;      // side 1, sector 1, pad 2
  // The cut is inclusive: amplitude 299 (2.99) is dropped and 300 (3.00) is kept.
  Q(cu + 21 * 7 + 21) = 3.0f;           // side 0, sector 8, pad 21
  hp::set_string_bit(ht, 1, 21 * 1 + 4, true);   // side 0, sector 2, pad 4
  hp::set_string_bit(dd, 1, 21 * 1 + 6, true);   // dead pads are kept
  // Side 0 of a raw word becomes side 2 of the address, and side 1 stays 1. Amplitudes are signed
  // 16-bit numbers, so 0xFFF0 is -16. Such a tower goes with suppression on, and with it off it
  // still fails the threshold of 0. The second threshold applies to pads 9 to 13 and the first to
  // the others tried: 1.5 passes at pads 9 and 13 against 1.0 but fails at 8 and 14 against 2.0.
  struct Case {
    const char* what;
    std::vector<int32_t> pole1, pole2;
    bool zs;
    float thr[2];
    std::vector<std::pair<int, float>> towers;
  } cases[] = {
      {"pedestal", {tower(0, 3, 5, 550)}, {}, true, {0, 0}, {{2003005, 5.0f}}},
      {"factor", {}, {tower(1, 1, 2, 100)}, true, {0, 0}, {{1001002, 2.0f}}},
      {"cut", {tower(0, 8, 21, 299), tower(0, 8, 21, 300)}, {}, true, {0, 0}, {{2008021, 3.0f}}},
      {"hot and dead", {tower(0, 2, 4, 100), tower(0, 2, 6, 100)}, {}, true, {0, 0}, {{2002006, 1.0f}}},
      {"negative, suppressed", {tower(0, 1, 1, 0xFFF0), tower(0, 1, 2, 10)}, {}, true, {0, 0}, {{2001002, 0.1f}}},
      {"negative, below threshold", {tower(0, 1, 1, 0xFFF0)}, {}, false, {0, 0}, {}},
      {"thresholds", {tower(0, 1, 9, 150), tower(0, 1, 8, 150), tower(0, 1, 14, 250)}, {}, true, {2.0f, 1.0f},
       {{2001009, 1.5f}, {2001014, 2.5f}}},
      {"thresholds of pad 13", {tower(0, 1, 13, 150), tower(0, 1, 14, 150)}, {}, true, {2.0f, 1.0f},
       {{2001013, 1.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_event(5);
    HPZRSP.I(hp::kHpzs) = c.zs;
    HP4.R(hp::kThresh) = c.thr[0], HP4.R(hp::kThresh + 1) = c.thr[1];
    hpra(c.pole1, {}, c.pole2);
    HPBAT();
    const auto h = hits();
    ASSERT_EQ(h.towers.size(), c.towers.size());
    for (size_t k = 0; k < h.towers.size(); ++k) {
      EXPECT_EQ(h.towers[k].first, c.towers[k].first);
      EXPECT_NEAR(h.towers[k].second, c.towers[k].second, 1e-5f);
    }
  }
  HP4.R(hp::kThresh) = HP4.R(hp::kThresh + 1) = 0;
  HPZRSP.I(hp::kHpzs) = 1;

  // Words that are no towers, or of the other pole.
  out.clear();
  fresh_event(5);
  hpra({tower(1, 3, 5, 100), tower(0, 9, 5, 100), tower(0, 3, 22, 7), tower(0, 3, 5, 100)});
  HPBAT();
  EXPECT_TRUE(printed(" HPCAL -   6- W")) << out;
  // The hexadecimal word shows the packing: 83050064 is the side bit and sector 3, then pad 5,
  // then amplitude 0x64 = 100. The side bit contradicts the pole whose list holds the word.
  EXPECT_EQ(count_lines("Invalid pole for  1th tower in pole:0 :83050064 .Ignore it"), 1) << out;
  EXPECT_EQ(count_lines("Invalid  2th tower in pole:1 : 9050064 .Ignore it"), 1) << out;
  EXPECT_EQ(count_lines("Invalid  3th tower in pole:1 : 3160007 .Ignore it"), 1) << out;
  // Bad words are skipped one by one; the good fourth word still gives its tower.
  EXPECT_EQ(hits().towers.size(), 1u);
}

// Each discard rule is tried at its limit. Fourteen towers at pads 9 to 13 pass and fifteen do
// not, even with amplitude 0, so they are counted before the amplitude cuts; pad 14 does not
// count. With the strip limit at 60, 60 strips in a pole pass and 61 do not.
TEST_F(HpCalib, DiscardedEvents) {
  HPCALR();
  struct Case {
    const char* what;
    std::vector<int32_t> pole1;
    std::vector<int32_t> strips;
    const char* message;
    int status;   // header word 6 bits 20-21 (3: untouched)
    std::vector<int32_t> pole2 = {}, strips2 = {};
  } cases[] = {
      {"fourteen at pads 9-13", std::vector<int32_t>(14, tower(0, 1, 10, 100)), {}, nullptr, 0},
      {"fifteen at pads 9-13", std::vector<int32_t>(15, tower(0, 1, 10, 0)), {}, "Discard event due to magnetic field disturbing HP.", 1},
      {"overflow", {tower(0, 1, 1, 32767)}, {}, "Discard event due to overflow bit.", 0},
      {"strips", {}, {strip(0 * 32, 31), strip(2 * 32, 31)}, "Discard event due to too many strips in a pole tip.", 1},
      {"fifteen at pad 9 of pole 2", {}, {}, "Discard event due to magnetic field disturbing HP.", 1,
       std::vector<int32_t>(15, tower(1, 1, 9, 0)) },
      {"fifteen at pad 13", std::vector<int32_t>(15, tower(0, 1, 13, 0)), {}, "Discard event due to magnetic field disturbing HP.", 1},
      {"fifteen at pad 14", std::vector<int32_t>(15, tower(0, 1, 14, 100)), {}, nullptr, 0},
      {"sixty strips in pole 2", {}, {}, nullptr, 0, {}, {strip((256 + 1) * 32, 30), strip((256 + 3) * 32, 30)}},
      {"sixty-one strips in pole 2", {}, {}, "Discard event due to too many strips in a pole tip.", 1, {},
       {strip((256 + 1) * 32, 31), strip((256 + 3) * 32, 30)}},
  };
  HPMSTR.I(hp::kMaxStEc) = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_event(1005);
    set_header(6, 0);
    out.clear();
    hpra(c.pole1, c.strips, c.pole2, c.strips2);
    HPBAT();
    EXPECT_EQ(zebra::bank::live(hpca()), c.message == nullptr);
    if (c.message) EXPECT_EQ(count_lines(c.message), 1) << out;
    else EXPECT_EQ(out, "");
    // Discards for the magnetic field or too many strips set the status to 1; the overflow discard
    // leaves it at 0.
    EXPECT_EQ((CRO.I(cro::header(hword::kDets)) >> 20) & 3, c.status);
  }
}

// The event type from the header's trigger words.
TEST_F(HpCalib, EventTypes) {
  // Bit 25 of word 12 gives type 3 and bit 28 type 4, with 25 winning when both are set, provided
  // the absolute value of word 37 lies strictly between 9200 and 9860. Outside that window a set
  // bit gives 0 and does not fall back on words 9 and 11, as the case with 9000 shows. With word
  // 12 zero and word 11 at 3, bit 12 of word 9 gives type 1 and bit 11 type 2.
  struct Case {
    uint32_t w12;
    int w37, w9, w11;
    int type;
  } cases[] = {{1u << 25, 9201, 0, 0, 3}, {1u << 25, 9200, 0, 0, 0},   {1u << 25, -9859, 0, 0, 3},
               {1u << 25, 9860, 0, 0, 0}, {1u << 28, 9500, 0, 0, 4},   {1u << 28 | 1u << 25, 9500, 0, 0, 3},
               {1u << 28, 9000, 1 << 12, 3, 0}, {0, 0, 1 << 12, 3, 1}, {0, 0, 1 << 11, 3, 2},
               {0, 0, 0, 1, 0},            {1u << 24 | 1u << 27, 9500, 0, 0, 0}};
  for (const Case& c : cases) {
    set_header(12, static_cast<int>(c.w12)), set_header(37, c.w37), set_header(9, c.w9), set_header(11, c.w11);
    HPEVTY();
    EXPECT_EQ(HPEVNT.I(1), c.type) << c.w12 << " " << c.w37 << " " << c.w9 << " " << c.w11;
  }
}

TEST_F(HpCalib, Strips) {
  HPCALR();
  const int hs = hpct(hp::kHPHS), ns = hpct(hp::kHPNS);
  // The bank counts groups from 1 and its highest bit is the first strip, so this marks raw group
  // 6, strip 0. Of the two strips in the "hot strip" case only the second, 2400102, survives.
  IQ(hs + 7) = static_cast<int32_t>(0x80000000u);   // pole 1, group 7: its first strip
  // A group above its limit is dropped whole: the three strips in raw group 8 leave nothing, while
  // the two in raw group 9 stay.
  IQ(ns + 160 + 9) = 2;                               // pole 2, group 9: at most two
  // A raw start is group * 32 + strip, from 0. Two groups make the 64 strips of a sector and
  // sixteen a layer, so 5 * 32 + 4 is layer 1, sector 3, strip 32 + 4 + 1 = 37. For experiments 2,
  // 5 and 999 the strip is mirrored inside its group, 37 becoming 32 + 28 = 60, and the addresses
  // still come out ascending. A run is clipped at the end of its group.
  struct Case {
    const char* what;
    int experiment;
    std::vector<int32_t> pole1, pole2;
    std::vector<int> strips;
  } cases[] = {
      {"a run of three", 1005, {strip(5 * 32 + 4, 3)}, {}, {2300137, 2300138, 2300139}},
      {"reversed", 5, {strip(5 * 32 + 4, 3)}, {}, {2300158, 2300159, 2300160}},
      {"not read", 1, {strip(5 * 32 + 4, 3)}, {}, {}},
      {"not read", 1000, {strip(5 * 32 + 4, 3)}, {}, {}},
      {"read", 1002, {strip(5 * 32 + 4, 3)}, {}, {2300137, 2300138, 2300139}},
      {"reversed from 2", 2, {strip(5 * 32 + 4, 3)}, {}, {2300158, 2300159, 2300160}},
      {"reversed up to 999", 999, {strip(5 * 32 + 4, 3)}, {}, {2300158, 2300159, 2300160}},
      {"group order", 1005, {strip(7 * 32 + 0, 2), strip(0, 1)}, {}, {2100101, 2400133, 2400134}},
      {"hot strip", 1005, {strip(6 * 32 + 0, 2)}, {}, {2400102}},
      {"multiplicity", 1005, {}, {strip(256 * 32 + 8 * 32, 3), strip(256 * 32 + 9 * 32 + 1, 2)}, {1500134, 1500135}},
      {"past the group's end", 1005, {strip(31, 3)}, {}, {2100132}},
      {"pole 2 last strip", 1005, {}, {strip((256 + 159) * 32 + 31, 1)}, {1801064}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_event(c.experiment);
    out.clear();
    hpra({}, c.pole1, {}, c.pole2);
    HPBAT();
    EXPECT_EQ(hits().strips, c.strips);
    EXPECT_EQ(out, "");
  }
  // Groups outside the pole.
  fresh_event(1005);
  // Valid groups are 0 to 159 in pole 1 and 256 to 415 in pole 2. The start sits in the upper half
  // of the word: 256 * 32 = 0x2000 gives 20000001, and group 416 gives 34000001.
  hpra({}, {strip(256 * 32, 1)}, {}, {strip(5 * 32, 1), strip((256 + 160) * 32, 1)});
  HPBAT();
  EXPECT_EQ(count_lines("pole 1 (cap 0) invalid  1th strip:20000001"), 1) << out;
  EXPECT_EQ(count_lines("pole 2 (cap 1) invalid  1th strip:  A00001"), 1) << out;
  EXPECT_EQ(count_lines("pole 2 (cap 1) invalid  2th strip:34000001"), 1) << out;
  // With all three words refused there is no hit to store, so no bank is made.
  EXPECT_FALSE(zebra::bank::live(hpca()));
}

}  // namespace
