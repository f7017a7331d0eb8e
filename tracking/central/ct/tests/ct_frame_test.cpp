// The CT frame: run options from the cards and their printout, the
// experiment constants, field and beam position per event, the event
// driver's early exits, reprocessing, the excluded stereo runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fortran/hollerith.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"
#include "tracking/cv/cv.hpp"

namespace {

using xtavo_test::book;

using ctt::CjTrack;
using ctt::CtTest;
using ctt::lq;

// Packs a string into the integer form in which the card blocks hold their words, so that a test
// can write a card word as text.
int32_t H(const char* s) { return fortran::hollerith(s); }

// A gently curved track whose curvature and azimuth alone are chosen by the caller. With kappa
// 4e-4 and the fixture's 30 hits from s = 25 in steps of 5, the last hit lies at s = 170, where
// the track has turned by 2 * 4e-4 * 170 = 0.136 rad, far from a half turn.
CjTrack track(float kappa, float phi0) {
  CjTrack t;
  t.h = {kappa, phi0, 0.05f, 0.3f, 1.0f};
  return t;
}

// The fixture's SetUp has already run CTINIT, so both blocks are compared before CTSETR is called.
// After that the flags derived by CTSETR and its printout are checked.
TEST_F(CtTest, SetupDefaultsPrintTheSettings) {
  // Field, mass, layers, beam position and size; the systematic covariance terms.
  const float ocr[30] = {4.35f,   0.1395f, 0.0104f, 23.5f,  0.0035f, 17.5f,  0.0108f, 8.2f,   0.0492f, 105.0f,
                         0.0933f, 190.0f,  -0.01f,  0.1f,   0.0f,    0.02f,  0.002f,  1.1f,   0.0031f, 5.4f,
                         0.0071f, 6.3f,    0.0071f, 7.6f,   0.0029f, 13.25f, 0.002f,  20.25f, 0.0006f, 6.96f};
  // ocs[w - 1] stands for word w, so ocs[14] is word 15. Entries left out here are expected to be
  // exactly zero, as the loop below compares all 27 words.
  float ocs[27] = {};
  ocs[0] = 4.9e-13f, ocs[2] = 2.5e-9f, ocs[5] = 1.0e-4f, ocs[6] = 2.25e-4f, ocs[8] = 9.0f;
  ocs[14] = 1.225e-5f, ocs[17] = 0.01f, ocs[23] = 4.9e-5f, ocs[26] = 0.01f;
  for (int w = 1; w <= 30; ++w) EXPECT_FLOAT_EQ(CTOCR.R(w), ocr[w - 1]) << "CTOCR word " << w;
  for (int w = 1; w <= 27; ++w) EXPECT_FLOAT_EQ(CTOCS.R(w), ocs[w - 1]) << "CTOCS word " << w;
  CTSETR();
  // Values equal to the defaults are not taken as fixed by a card.
  for (int w = 1; w <= 30; ++w) EXPECT_EQ(CTOCI.I(w), 0) << "CTOCI word " << w;
  EXPECT_TRUE(printed("CT will analyze data from  CV, CW, CJ, CZ; Final tracks from CV, CW, CJ, CZ\n"));
  EXPECT_TRUE(printed("Matching is done in the following order:  CVax CZ   CVst\n"));
  EXPECT_EQ(CTLMAC.I(ctuse::kOrder), 231);
  EXPECT_EQ(CTLMAC.I(ctuse::kAddJv), 1);
  const std::vector<std::string> expect = {
      "",
      " CTSETR: options for this run (Bfield =    4.350)",
      "     Logical flags: LUSECV,LUSECW,LUSECJ,LUSECZ,LADDJV,ICTMUP,  ICTAMB(1-3)",
      "                       T      T      T      T      T      5      5      5      1",
      "     CTMCUT  -  RADVJ     ZMAXVJ    RMVJ      RMXYVJ    RMZSVJ    DPHIVJ    DISZVJ    FAMBVJ",
      "                 13.25    200.00     50.00     10.00     99.00      1.50    100.00      1.00",
      "     CTMCUT  -  RADWJ     ZMAXWJ    RMWJ      RMXXWJ    RMSLWJ    DPHIWJ    DISZWJ    FAMBWJ",
      "                 20.25    200.00      6.00     25.00     45.00      3.50     50.00      0.00",
      "     CTMCUT  -  RADZJ     ZMAXZJ    RMZJ      RMXYZJ    RMZSZJ    DPHIZJ    DISZZJ    FAMBJZ",
      "                189.93    196.00     20.00     12.00     35.00     50.00     50.00      1.00",
      "     CTMCUT  -  CZYEND    CZYSYS    CZYCUT",
      "                 23.75      0.10      4.00",
      "     CTFCUT  -  DRPCXY    DRPCZS    SELFIT    FRACDP    D0MXZC    SDMXZC    Z0MXZC    SZMXZC",
      "                  3.50      4.00      4.00      0.20      0.50      3.00    100.00     10.00",
      "     CTVADD  -  CHMJVA    EXMJVA    SHMJVA    GAPJV     CHIMCJ    RLMJVT",
      "                 16.00      0.04     25.00     25.00      5.00     50.00",
      "",
      "* Z REFIT  * Z REFIT  * Z REFIT  * Z REFIT  * Z REFIT  * Z REFIT  * Z REFIT  ",
      "               CT tracks will be constrained to primary vertex in Z",
      "               CT tracks will be constrained to CJ endpoint in Z",
      "* Z REFIT  * Z REFIT  * Z REFIT  * Z REFIT  * Z REFIT  * Z REFIT  * Z REFIT  ",
  };
  std::vector<std::string> got = lines();
  // The settings block follows the report lines.
  while (!got.empty() && got.front().find("CTSETR: options") == std::string::npos) got.erase(got.begin());
  ASSERT_FALSE(got.empty());
  // The erase loop drops everything before the options line, while the expected list starts with
  // an empty line. Putting one in front keeps the two lists aligned entry by entry.
  got.insert(got.begin(), "");
  std::vector<std::string> trimmed;
  // Trailing blanks are stripped from both lists, so padding at the end of a printed line does not
  // matter; blanks inside a line, and with them the columns, still do.
  for (std::string s : got) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    trimmed.push_back(s);
  }
  std::vector<std::string> want;
  for (std::string s : expect) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    want.push_back(s);
  }
  // Output after the settings block is cut off. Taking the smaller size keeps a printout that is
  // too short as it is, so the comparison fails instead of meeting added empty lines.
  trimmed.resize(std::min(trimmed.size(), want.size()));
  EXPECT_EQ(trimmed, want);
}

TEST_F(CtTest, CardsGiveDetectorsAndMatchingOrder) {
  struct Case {
    std::vector<const char*> use, mach, vad;
    // One decimal digit per matching step, read from the units upwards: 1 is CV axial, 2 CV
    // stereo, 3 CZ. The default 231 therefore means CV axial, CZ, CV stereo; the card CZ, CV gives
    // 3 + 10 = 13, and an unknown word leaves a 0 in its place, as in 101.
    int order;
    // Words 1-4 of CTLUSE, in the order CV, CW, CJ, CZ. CJ comes out on even when the card names
    // only CV.
    int flags[4];
    int laddjv;
    // Null means that no message is looked for, not that none may be printed.
    const char* message;
  };
  const Case cases[] = {
      {{}, {}, {}, 231, {1, 1, 1, 1}, 1, nullptr},
      {{}, {"CZ", "CV"}, {}, 13, {1, 1, 1, 1}, 1, nullptr},
      {{}, {"CV", "XX", "CV"}, {}, 101, {1, 1, 1, 1}, 1, nullptr},
      {{"CV"}, {}, {"NO"}, 231, {1, 0, 1, 0}, 0, "CJ not in CTUSE card; will be used anyway"},
      {{"CZ", "CJ"}, {}, {"ADD"}, 231, {0, 0, 1, 1}, 1, "CV in CTFINL but not CTUSE"},
      {{"ALL"}, {}, {}, 231, {1, 1, 1, 1}, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order * 10 + c.laddjv);
    out.clear();
    // The card words of the case before would otherwise still be there, since a case fills only as
    // many words as it lists. Blank words, and 0 for the adding card, stand for a card not given.
    for (int j = 1; j <= 8; ++j) CTDUSE.I(j) = H("    ");
    for (int j = 1; j <= 3; ++j) CTDMAC.I(j) = H("    ");
    CTDMAC.I(ctuse::kMvad) = 0;
    for (std::size_t j = 0; j < c.use.size(); ++j) CTDUSE.I(1 + static_cast<int>(j)) = H(c.use[j]);
    for (std::size_t j = 0; j < c.mach.size(); ++j) CTDMAC.I(1 + static_cast<int>(j)) = H(c.mach[j]);
    if (!c.vad.empty()) CTDMAC.I(ctuse::kMvad) = H(c.vad[0]);
    CTSETR();
    EXPECT_EQ(CTLMAC.I(ctuse::kOrder), c.order);
    EXPECT_EQ(CTLMAC.I(ctuse::kAddJv), c.laddjv);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(CTLUSE.I(1 + j), c.flags[j]) << j;
    // These words do not follow words 1-4: in the fifth case CV is off in word 1 while word 5
    // stays 1, a mismatch that CTSETR reports.
    for (int j = 5; j <= 8; ++j) EXPECT_EQ(CTLUSE.I(j), 1);
    if (c.message) {
      EXPECT_TRUE(printed(c.message));
    }
    // Without LADDJV neither the adding line nor the z refit block.
    EXPECT_EQ(printed("CTVADD  -"), c.laddjv == 1);
    EXPECT_EQ(printed("* Z REFIT"), c.laddjv == 1);
  }
}

// Checks the order of precedence: a card value that differs from the default wins over the
// calibration banks, and these win over the built-in default.
TEST_F(CtTest, FieldAndBeamFromCardsAndCalibration) {
  // A field card of 4.35 counts as no card.
  struct Case {
    float card;
    int fixed;
  };
  for (const Case c : {Case{4.35f, 0}, Case{4.0f, 1}}) {
    out.clear();
    // The flags marking words as fixed by a card are cleared for each pass, so that what is read
    // afterwards comes from this CTSETR call alone.
    CTOCI.clear();
    CTOCR.R(ctocr::kField) = c.card;
    CTSETR();
    EXPECT_EQ(CTOCI.I(1), c.fixed);
    EXPECT_EQ(printed(" Bfield from FFREAD =       4.0000"), c.fixed == 1);
  }
  CTOCI.clear();
  CTOCR.R(ctocr::kField) = 4.35f;
  // The default of this word is 0.1, so 0.3 counts as given by a card and sets flag 14.
  CTOCR.R(ctocr::kBeamY) = 0.3f;
  CTSETR();
  EXPECT_EQ(CTOCI.I(14), 1);
  EXPECT_TRUE(printed(" YYBeam position from FFREAD =       0.3000"));
  // The beam-spot structure at link -19 of DAC: field bank and beam bank.
  const int ldac = RCLINK.I(lk::kDAC);
  ASSERT_GT(ldac, 0);
  // The word at L-2 holds the bank's number of links. Link 19 must exist before a bank can be hung
  // there.
  ASSERT_GT(IQ(ldac - 2), 18);
  int32_t lb = 0, lsup = ldac, l = 0;
  MZBOOK(ixcons(), lb, lsup, -19, "BEAM", 2, 2, 1, 3, 0);
  // BEAM becomes the supporting bank for the field bank at its link 1; further down the beam bank
  // goes to its link 2.
  lsup = lb;
  MZBOOK(ixcons(), l, lsup, -1, "BFLD", 0, 0, 1, 3, 0);
  Q(l + 1) = 4.2f;
  // BEAM is found again through DAC's structural link, which ZEBRA keeps up to date if a booking
  // moves banks.
  lsup = lq(RCLINK.I(lk::kDAC), 19);
  MZBOOK(ixcons(), l, lsup, -2, "BPOS", 0, 0, 6, 3, 0);
  // Word j gets 0.5 * j, so each value tells which word it came from: 0.5 is word 1 and 3.0 is
  // word 6. Word 2 holds 1.0, which must not replace the card's 0.3.
  for (int j = 1; j <= 6; ++j) Q(l + j) = 0.5f * j;
  book_cj({track(4e-4f, 1.0f)});
  CTBAT();
  EXPECT_FLOAT_EQ(CTOCR.R(ctocr::kField), 4.2f);
  EXPECT_FLOAT_EQ(CTOCR.R(ctocr::kBeamX), 0.5f);
  EXPECT_FLOAT_EQ(CTOCR.R(ctocr::kBeamY), 0.3f);  // fixed by the card
  EXPECT_FLOAT_EQ(CTOCR.R(ctocr::kSigZ), 3.0f);
  // Without the field bank: the default field, with its message.
  int32_t lf = lq(lq(RCLINK.I(lk::kDAC), 19), 1);
  MZDROP(ixstor(), lf, " ");
  event();
  book_cj({track(4e-4f, 1.0f)});
  out.clear();
  CTBAT();
  // CTOCR still held 4.2 from the event before, so this shows that a missing bank brings back the
  // default and not the last field used.
  EXPECT_FLOAT_EQ(CTOCR.R(ctocr::kField), 4.35f);
  EXPECT_TRUE(printed(" Bfield set to CT default of       4.3500"));
  // Dropping BEAM takes the beam bank below it along, which leaves link 19 of DAC empty again.
  int32_t lbeam = lq(RCLINK.I(lk::kDAC), 19);
  MZDROP(ixstor(), lbeam, " ");
}

TEST_F(CtTest, ExperimentConstants) {
  // Words 7-8, 19-24 and 29-30: the experiment-dependent material layers.
  struct Case {
    int exp;
    float w[10];
  };
  const float k1[10] = {0.0088f, 8.0f, 0, 0, 0, 0, 0, 0, 0, 0};
  const float k23[10] = {0.0108f, 8.2f, 0.0031f, 5.4f, 0.0046f, 6.2f, 0.0046f, 7.7f, 0, 0};
  const float k45[10] = {0.0108f, 8.2f, 0.0031f, 5.4f, 0.0071f, 6.3f, 0.0071f, 7.6f, 0.0006f, 6.96f};
  const float k6[10] = {0.0108f, 8.2f, 0.0031f, 5.4f, 0, 0, 0, 0, 0, 0};
  // The thousands of the experiment number do not count here: 1001 gets the layers of 1, and 1003
  // those of 2. Experiment 6 has a set of its own, while 7 and 12 go back to that of 4 and 5.
  const std::pair<int, const float*> cases[] = {{1, k1}, {2, k23}, {1003, k23}, {4, k45}, {5, k45},
                                                {6, k6}, {7, k45}, {12, k45}, {1001, k1}};
  const int words[10] = {7, 8, 19, 20, 21, 22, 23, 24, 29, 30};
  // Nothing is reset between the cases, so a zero in a table must really be written by CTUPOC:
  // experiment 6 follows 5, which left 0.0071 in word 21.
  for (const auto& [exp, w] : cases) {
    CRO.I(cro::kExperiment) = exp;
    CTUPOC();
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE(testing::Message() << "experiment " << exp << " word " << words[k]);
      EXPECT_FLOAT_EQ(CTOCR.R(words[k]), w[k]);
    }
  }
  // Experiment 0 leaves the layers as they are, with the message all the same.
  CTOCR.R(ctocr::kThick1) = 0.5f;
  CRO.I(cro::kExperiment) = 0;
  out.clear();
  CTUPOC();
  EXPECT_FLOAT_EQ(CTOCR.R(ctocr::kThick1), 0.5f);
  EXPECT_TRUE(printed("CTOCAL parameters set/updated for expt. #  0"));
}

TEST_F(CtTest, EventWithoutCjTracksLeavesTheTreeEmpty) {
  book_cj({track(4e-4f, 1.0f), track(-4e-4f, 2.0f)});
  CTBAT();
  ASSERT_EQ(IQ(ct_bank() + 1), 2);
  // The same event again: the same tree.
  const float phi = Q(ts(2) + 12);
  // The second pass has to replace the CT tree of the first; adding to it would give more than 2
  // tracks.
  CTSAME();
  EXPECT_EQ(IQ(ct_bank() + 1), 2);
  EXPECT_EQ(Q(ts(2) + 12), phi);
  // No tracks: the CT bank stays with 0 tracks, nothing is counted.
  IQ(lq(RCLINK.I(lk::kCJ), 4) + 1) = 0;
  // The counter runs on over events, so it is compared with its value just before the call.
  const int events = CTSTAT.I(20);
  out.clear();
  CTBAT();
  EXPECT_EQ(IQ(ct_bank() + 1), 0);
  EXPECT_EQ(CTSTAT.I(20), events);
  // The first word of a ZEBRA link area is its activity flag; 0 means that the temporary links are
  // no longer in use.
  EXPECT_EQ(CTLTMP.I(1), 0);
}

TEST_F(CtTest, CvFlagFromTheTriggerData) {
  // Experiments 7-999 read the CV flag from the trigger bank; without CV
  // the tracks carry CJ hits only, and no work bank is left behind.
  CRO.I(cro::kExperiment) = 8;
  int32_t l = 0;
  // The fixture's event normally has this bank already; it is booked here only if the link is
  // empty.
  if (RCLINK.I(lk::kDA) <= 0) {
    int32_t s = RCLINK.I(lk::kREV);
    MZBOOK(ixevent(), l, s, -3, "DA  ", 23, 23, 23, 2, 0);
    RCLINK.I(lk::kDA) = l;
  }
  int32_t s = RCLINK.I(lk::kDA);
  MZBOOK(ixevent(), l, s, -15, "TRRA", 0, 0, 9, 2, 0);
  IQ(l + 9) = 2;
  book_cj({track(4e-4f, 1.0f)});
  CTBAT();
  EXPECT_EQ(IQ(ts(1) + 5), 0);
  EXPECT_EQ(IQ(ts(1) + 1), 100);
  for (int w = 3; w <= 17; ++w) EXPECT_EQ(CTLTMP.I(w), 0) << w;
}

// The CJ and CV tracks get the same five helix parameters, so their states agree and only the
// experiment and run number decide whether a match is recorded.
TEST_F(CtTest, NoStereoMatchingForExperiment9Runs8680To8839) {
  // One CJ track and one CV stereo track on the same helix: its match
  // quality reaches the track summary (word 47) unless the run is excluded.
  CTLMAC.I(ctuse::kAmb + 1) = 1;            // compare the states, not the stereo hits
  CTLUSE.I(ct::kFinCW) = 0;   // the stereo track has no hits to fit
  struct Case {
    int exp, run;
    bool matched;
  };
  // Both ends of the run range are excluded, and the runs just outside it are matched. Experiment
  // 1009 is not taken as 9, although run 8700 lies inside the range.
  for (const Case c : {Case{9, 8680, false}, Case{9, 8839, false}, Case{9, 8679, true}, Case{9, 8840, true},
                       Case{1009, 8700, true}}) {
    SCOPED_TRACE(c.run);
    event();
    // The CV links would otherwise still point into the banks of the case before, which the new
    // event has replaced.
    CVLINK.clear();
    CRO.I(cro::kExperiment) = c.exp;
    CRO.I(cro::kRun) = c.run;
    CjTrack t = track(4e-4f, 1.0f);
    const float diag[5] = {1e-10f, 1e-2f, 0.5f, 1e-4f, 1.0f};
    std::copy(diag, diag + 5, t.cov_diag);
    book_cj({t});
    const int lcd = RCLINK.I(lk::kCD);
    if (lq(lcd, 1) <= 0) book(lcd, 1, "CV  ", 10, 10);
    RCLINK.I(lk::kCV) = lq(lcd, 1);
    // The stereo track hangs three levels below CV: CVTH at link 2, CVTS at its link 3 and the
    // track bank CVTK at link 1 of that.
    const int lh = book(RCLINK.I(lk::kCV), 2, "CVTH", 3, 3);
    IQ(lh + 3) = 1;
    const int lst = book(lh, 3, "CVTS", 1, 1);
    IQ(lst + 1) = 1;
    const int l = book(lst, 1, "CVTK", 6, 33, {.iod = 3});
    IQ(l + 3) = 6, IQ(l + 4) = 6;
    const float h[5] = {4e-4f, 1.0f, 0.05f, 0.3f, 1.0f}, d[5] = {1e-9f, 1e-3f, 0.1f, 1e-3f, 0.1f};
    // The parameters go to words 11-15 and the covariance follows as a packed triangle from word
    // 16. The diagonal element of m is at 15 + (m + 1)(m + 2) / 2, which gives words 16, 18, 21,
    // 25 and 30; the other elements are not set.
    for (int m = 0; m < 5; ++m) Q(l + 11 + m) = h[m], Q(l + 15 + (m + 1) * (m + 2) / 2) = d[m];
    CTBAT();
    // In the excluded runs the quality word must be 999 or more, which here stands for no match.
    EXPECT_EQ(Q(ts(1) + 47) < 999.0f, c.matched);
  }
}

}  // namespace
