// The PB constants: the defaults and the parameters derived from them,
// short banks from the data extended or replaced, the refusal of unknown
// names, and the write-back to the calibration database and back.
#include <algorithm>
#include <cmath>
#include <string>

#include "calib/qo/qo.hpp"
#include "calorimetry/em/pb/tests/pb_fixture.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"

namespace {

using pbtest::PbTest;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

int pbct() { return link(RCLINK.I(lk::kDAC), 5); }
int bank(int j) { return link(pbct(), j); }

TEST_F(PbTest, DefaultsAndParameters) {
  calibrate();
  ASSERT_TRUE(live(pbct()));
  EXPECT_EQ(nd(pbct()), 48);
  EXPECT_FLOAT_EQ(PBPARM.KADCAS, 303.75f);
  EXPECT_FLOAT_EQ(PBPARM.KADCAW, 675.0f);
  EXPECT_FLOAT_EQ(PBPARM.KZMIN, -321.3035f);
  EXPECT_FLOAT_EQ(PBPARM.KZMAX, 321.3035f);
  EXPECT_NEAR(PBPARM.KRPHIL, 47.04343f, 1e-4);
  EXPECT_FLOAT_EQ(PBPARM.KRADI, 239.5902f);
  EXPECT_FLOAT_EQ(PBPARM.KADFLG, 32768.0f);
  // The six banks with their sizes and types.
  struct Want {
    int link, words, io;
  };
  for (Want w : {Want{1, 128, 3}, Want{2, 256, 3}, Want{3, 20, 3}, Want{4, 160, 3}, Want{5, 16, 1}, Want{6, 144, 2}}) {
    ASSERT_TRUE(live(bank(w.link))) << w.link;
    EXPECT_EQ(nd(bank(w.link)), w.words) << w.link;
    EXPECT_EQ(pb_io_type(bank(w.link)), w.io) << w.link;
    EXPECT_EQ(PBLCAL.I(pblcal::bank(w.link)), bank(w.link)) << w.link;
  }
  const int lge = bank(1);
  EXPECT_FLOAT_EQ(Q(lge + 8 * 15 + 6), 15.5f * 3.1415927f / 8);
  EXPECT_FLOAT_EQ(Q(lge + 4), 239.5902f);
  EXPECT_FLOAT_EQ(Q(lge + 8), 47.04343f);
  // The thresholds forced; gains and the online constants.
  const int lrc = bank(6);
  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(IQ(lrc + 9 * s + 1), 40);
    EXPECT_EQ(IQ(lrc + 9 * s + 5), 600);
    EXPECT_EQ(IQ(lrc + 9 * s + 9), 5);
  }
  EXPECT_FLOAT_EQ(Q(bank(4) + 1), 303.75f);
  EXPECT_FLOAT_EQ(Q(bank(3) + 1), 1024.0f);
  EXPECT_EQ((IQ(bank(3)) >> 14) & 15, 1) << "PBEL goes to PBON";
  EXPECT_EQ(IQ(bank(5) + 1), -1);
  // Simulated data keep word 29, real data take 0.7414.
  EXPECT_FLOAT_EQ(Q(pbct() + 29), 0.8333333f);
  CRO.I(cro::kExperiment) = 1000;
  calibrate();
  EXPECT_FLOAT_EQ(Q(pbct() + 29), 0.8333333f);
  CRO.I(cro::kExperiment) = 999;
  calibrate();
  EXPECT_FLOAT_EQ(Q(pbct() + 29), 0.7414f);
}

TEST_F(PbTest, ParameterBlockAndDefaultBanksWhole) {
  calibrate();
  const float want[23] = {512.0f,    1024.0f,   2048.0f,    32768.0f,  0.2f,      0.2f,      303.75f,   675.0f,
                          5.0f,      3.0f,      23.25331f,  0.9554754f, -45.86794f, 239.5902f, 239.5902f / 241.1233f,
                          -321.3035f, 321.3035f, 47.04343f, 1.1f,      1.4142135f, 60.0f,     5.0f,      642.607f};
  const float* got = &PBPARM.KADTYP;
  for (int k = 0; k < 23; ++k) EXPECT_NEAR(got[k], want[k], 1e-4f * std::max(1.0f, std::abs(want[k]))) << k + 1;
  // A sector's words of the gains, thresholds and online constants.
  PBCADF("PBRC");  // its own defaults, not those forced by the validation
  const int lga = bank(4) + 10 * 7, lrc = bank(6) + 9 * 7, lel = bank(3);
  const float ga[10] = {303.75f, 675.0f, 1, 1, 1, 1, 1, 1, 2.0f, 0};
  for (int k = 1; k <= 10; ++k) EXPECT_FLOAT_EQ(Q(lga + k), ga[k - 1]) << "PBGA " << k;
  const int rc[9] = {40, 200, 200, 150, 600, 150, -10, 15, 5};
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(IQ(lrc + k), rc[k - 1]) << "PBRC " << k;
  const float el[5] = {1024.0f, 2.0f, 0.2f * 675.0f, 0.2f * 303.75f, 7000.0f};
  for (int k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(Q(lel + k), el[k - 1]) << "PBEL " << k;
  EXPECT_FLOAT_EQ(Q(lel + 20), 7000.0f);
  // A bank from the data stays when it has the words it needs.
  for (int words : {128, 127}) {
    out.clear();
    const int lge = xtavo_test::book(pbct(), 1, "PBGE", 0, words, {.iod = 3, .div = ixcons()});
    Q(lge + 4) = 99.0f;
    calibrate();
    EXPECT_EQ(Q(bank(1) + 4) == 99.0f, words == 128) << words;
    EXPECT_EQ(printed("Defaults used for calibration bank PBGE"), words == 127) << words;
  }
}

TEST_F(PbTest, DefaultsBeforeTheFirstValidationTakeThePbctDefaults) {
  // The display asks for a bank before any run was validated.
  PBCADF("PBGA");
  ASSERT_TRUE(live(bank(4)));
  EXPECT_TRUE(printed("PB Calibration header does not exist - will now book"));
  EXPECT_FLOAT_EQ(Q(bank(4) + 1), 303.75f);
  EXPECT_FLOAT_EQ(Q(bank(4) + 2), 675.0f);
  EXPECT_FLOAT_EQ(PBPARM.KADCAS, 0.0f) << "the parameters themselves wait for the validation";
}

TEST_F(PbTest, ShortBanksFromTheDataAndUnknownNames) {
  // A PBCT of 40 words and a PBGW of 200 from the run constants.
  int32_t lct = xtavo_test::book(RCLINK.I(lk::kDAC), 5, "PBCT", 6, 40, {.iod = 3, .div = ixcons()});
  for (int k = 1; k <= 40; ++k) Q(lct + k) = kPbctDefaults[static_cast<size_t>(k - 1)];
  Q(lct + 2) = 250.0f;
  xtavo_test::book(lct, 2, "PBGW", 0, 200, {.iod = 3, .div = ixcons()});
  calibrate();
  EXPECT_EQ(nd(pbct()), 48);
  EXPECT_FLOAT_EQ(Q(pbct() + 2), 250.0f) << "the data's words stay";
  for (int k = 41; k <= 48; ++k) EXPECT_FLOAT_EQ(Q(pbct() + k), kPbctDefaults[static_cast<size_t>(k - 1)]) << k;
  EXPECT_FLOAT_EQ(PBPARM.KRADI, 250.0f);
  EXPECT_EQ(nd(bank(2)), 256);
  EXPECT_FLOAT_EQ(Q(bank(2) + 1), -0.4833f);
  EXPECT_FLOAT_EQ(Q(bank(2) + 9), -0.4615f);
  EXPECT_FLOAT_EQ(Q(bank(2) + 2), 0.0f);
  EXPECT_TRUE(printed("Defaults used for calibration bank PBGW"));
  // Now the parameters are valid: defaults booked now take them.
  PBCADF("PBGE");
  EXPECT_FLOAT_EQ(Q(bank(1) + 4), 250.0f);
  out.clear();
  PBCADF("PBRT");
  EXPECT_TRUE(printed("PBRT calibration directory has no default values")) << out;
}

TEST_F(PbTest, WriteBackAndReadAgain) {
  xtavo_test::ScratchDir dir(true);
  ASSERT_TRUE(xtavo_test::make_calib_db(71, "pb.db", "TPB"));
  // The database holds the directories of the five banks PB knows.
  for (const char* n : {"PBGE", "PBGW", "PBGA", "PBOB", "PBRC"}) QOADR(std::string("//TPB/PBOF/") + n, " ");
  calibrate();
  // Marked gains, written at the end of the job with the default list.
  Q(bank(4) + 1) = 123.5f;
  RCHTOP[28] = "TPB ";
  PBCAUD(1);
  EXPECT_FALSE(printed("Error")) << out;
  // Read again in a job reading the database: the marked gain comes back.
  MZDROP(ixstor(), LQ(RCLINK.I(lk::kDAC) - 5), " ");
  RCHTOP[5] = "TPB ";
  RCHTOP[28] = "    ";
  // Success messages shown (their limit is 0 by default).
  const int keep = RECNTL.I(rec::kLimitS);
  RECNTL.I(rec::kLimitS) = 10;
  calibrate();
  RECNTL.I(rec::kLimitS) = keep;
  ASSERT_TRUE(live(bank(4)));
  EXPECT_FLOAT_EQ(Q(bank(4) + 1), 123.5f);
  EXPECT_TRUE(printed("Banks from calibration directory PBGA retrieved")) << out;
  // PBEL was not written: it is not in the default list's directory.
  EXPECT_TRUE(printed("Error while retrieving banks in directory PBEL")) << out;
}

}  // namespace
