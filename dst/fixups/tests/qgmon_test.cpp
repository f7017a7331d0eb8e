// The monitoring frame: the types the QGANAL card selects, their
// directories and messages, the dispatcher and the bit-pattern filler; the
// header and GNRL histograms on sample events against the test's own fill
// from the DST words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using fortran::hollerith;
using fortran::hollerith_text;

class Qgmon : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    hbook::reset_all();
    framework::set_geant_constants();
    qgmon::forget();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 1000000;
    card({});
  }
  void TearDown() override {
    hbook::reset_all();
    RECNTL.I(rec::kLimitS) = 0;
    JobTest::TearDown();
  }
  // The card's first values over the default (0, "ALL ", blanks).
  static void card(const std::vector<std::string>& v) {
    for (int k = 1; k <= 24; ++k) QGAN.I(k) = hollerith("    ");
    QGAN.I(qgsm::kAnal) = 0;
    QGAN.I(qgsm::kAnal + 1) = hollerith("ALL ");
    for (std::size_t k = 0; k < v.size(); ++k) QGAN.I(13 + static_cast<int>(k)) = hollerith(v[k]);
  }
  static std::string booked() {
    std::string s;
    for (int k = 1; k <= 12; ++k) s += hollerith_text(QGANC.I(k));
    return s;
  }
  static int count_in(const std::string& dir) {
    HCDIR(dir, " ");
    return static_cast<int>(hbook::objects().size());
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines()) n += l.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(Qgmon, TypesSelectedByTheCard) {
  // The default: every type, each in its own directory.
  QGBOOH();
  EXPECT_EQ(booked(), qgmon::kTypes);
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(QGAN.I(k), 1) << k;
  EXPECT_EQ(count("  I1, I2 = "), 12) << out;
  EXPECT_EQ(count("  I1, I2 =            5           0"), 12) << out;
  EXPECT_NE(out.find(" QGBOOH-   6- I"), std::string::npos) << out;
  EXPECT_NE(out.find("Booking Hgr in //PAWC/QG/TOF"), std::string::npos) << out;
  EXPECT_EQ(count_in("//PAWC/QG/HEAD"), 41);
  EXPECT_EQ(count_in("//PAWC/QG/GNRL"), 131);
  std::string cur;
  HCDIR(cur, "R");
  // Card cases: what is booked.
  const struct {
    std::vector<std::string> card;
    const char* booked;
  } cases[] = {
      {{"CTRK"}, "HEADGNRLCTRKPRESECALTOF HCALMUONFDETVRTXATRKSIW "},  // "ALL " still in word 14
      {{"CTRK", "NONE"}, "XXXXXXXXCTRKXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
      {{"XXCT", "RKXX"}, "XXXXXXXXCTRKXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},  // split over two words
      {{"TOF", "SIW", "NONE"}, "XXXXXXXXXXXXXXXXXXXXTOF XXXXXXXXXXXXXXXXXXXXSIW "},
      {{"TOFA", "SIWX", "NONE"}, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
      {{"NONE", "VRTX", "HEAD"}, "HEADXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXVRTXXXXXXXXX"},
  };
  for (const auto& c : cases) {
    hbook::reset_all();
    card(c.card);
    QGBOOH();
    EXPECT_EQ(booked(), c.booked) << c.card[0];
  }
  // The positions in the card text: TOF at 1, SIW at 5, across words.
  out.clear();
  hbook::reset_all();
  card({"TOF", "SIW", "NONE"});
  QGBOOH();
  EXPECT_EQ(count("  I1, I2 =            0           1"), 1) << out;
  EXPECT_EQ(count("  I1, I2 =            0           5"), 1) << out;
  EXPECT_EQ(count("  I1, I2 =            0           0"), 10) << out;
  // After booking //PAWC/QG is current.
  HCDIR(cur, "R");
  EXPECT_EQ(cur.substr(0, cur.find_last_not_of(' ') + 1), "//PAWC/QG");
}

TEST_F(Qgmon, FillingMessagesAndALostDirectory) {
  QGBOOH();
  xtavo_test::new_dst_event(420);
  samples::Generator gen{samples::Config{}};
  samples::book_event(gen.next(samples::Kind::Hadrons));
  out.clear();
  QGANAL();
  for (int k = 1; k <= 12; ++k) {
    const std::string n = std::string(qgmon::kTypes + 4 * (k - 1), 4);
    char head[32];
    std::snprintf(head, sizeof head, " QGANAL-%4d- S", 9 + k);
    EXPECT_NE(out.find(head), std::string::npos) << k << out;
  }
  EXPECT_NE(out.find("Filling Hgr in //PAWC/QG/MUON"), std::string::npos) << out;
  // A directory gone: one message, never filled again; the others go on.
  HDDIR("//PAWC/QG/ECAL");
  for (int e = 0; e < 2; ++e) {
    QGANAL();
  }
  EXPECT_EQ(count("Cant find //PAWC/QG/ECAL"), 1) << out;
  EXPECT_NE(out.find(" QGANAL-  94- E"), std::string::npos) << out;
  EXPECT_EQ(QGAN.I(5), 0);
  EXPECT_EQ(count("Filling Hgr in //PAWC/QG/HCAL"), 3) << out;
  // An unknown type (the fatal message goes on here instead of ending).
  out.clear();
  const int phase = ZSTATE.I(zstate::NQPHAS);
  ZSTATE.I(zstate::NQPHAS) = -2;
  QGANGO("USER", "FILL");
  ZSTATE.I(zstate::NQPHAS) = phase;
  EXPECT_NE(out.find(" QGANGO-  99- F"), std::string::npos) << out;
  EXPECT_NE(out.find("Invalid block requested ;    USER    FILL"), std::string::npos) << out;
}

TEST_F(Qgmon, BitPatterns) {
  HBOOK1(7, "bits", 33, -0.5f, 32.5f, 0);
  QGHBIT(7, 0);
  hbook::Hist* h = hbook::find(7);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->entries, 0);
  QGHBIT(7, -1);
  EXPECT_EQ(h->entries, 32);
  for (int i = 1; i <= 33; ++i) EXPECT_EQ(HI(7, i), i >= 2 ? 1.0f : 0.0f) << i;
  QGHBIT(7, 0x5);
  EXPECT_EQ(HI(7, 2), 2.0f);
  EXPECT_EQ(HI(7, 3), 1.0f);
  EXPECT_EQ(HI(7, 4), 2.0f);
}

// The expected contents of histogram id from the values x (1-D).
std::vector<float> expected(int id, const std::vector<float>& x) {
  hbook::Hist* h = hbook::find(id);
  if (!h) return {};
  std::vector<float> c(h->cont.size(), 0.0f);
  for (float v : x) c[h->chan(v)] += 1;
  return c;
}
std::vector<float> bits(int32_t w) {
  std::vector<float> x;
  for (int b = 0; b < 32; ++b)
    if (static_cast<uint32_t>(w) >> b & 1u) x.push_back(b + 0.5f);
  return x;
}

TEST_F(Qgmon, HeaderAndGnrlOnSampleEvents) {
  QGBOOH();
  samples::Generator gen{samples::Config{}};
  // The test's own table: number, word, how the value is made.
  enum How { Bits, IntValue, Real, RealNonZero, Sqrt };
  const struct {
    int id;
    int32_t QGGIPABlock::* iw;
    int32_t QGGRPABlock::* rw;
    How how;
  } rows[] = {{101, &QGGIPABlock::JGDTYP, nullptr, IntValue}, {103, &QGGIPABlock::JGIEXP, nullptr, Bits},
              {104, &QGGIPABlock::JGIRUN, nullptr, Bits},     {106, &QGGIPABlock::JGIEVT, nullptr, Bits},
              {116, &QGGIPABlock::JGNCTR, nullptr, IntValue}, {118, &QGGIPABlock::JGNECA, nullptr, IntValue},
              {1126, &QGGIPABlock::JGDAQS, nullptr, Bits},    {1131, &QGGIPABlock::JGZORQ, nullptr, IntValue},
              {152, nullptr, &QGGRPABlock::JGEBEA, Real},     {151, nullptr, &QGGRPABlock::JGBZ, Real},
              {165, nullptr, &QGGRPABlock::JGSPHE, Real},     {171, nullptr, &QGGRPABlock::JGTHRU, Real},
              {154, nullptr, &QGGRPABlock::JGVX, RealNonZero}, {156, nullptr, &QGGRPABlock::JGVZ, RealNonZero},
              {162, nullptr, &QGGRPABlock::JGVE33, Sqrt}};
  std::vector<std::vector<float>> want(std::size(rows));
  std::vector<float> head_run, head_beam;
  for (int e = 0; e < 6; ++e) {
    xtavo_test::new_dst_event(420);
    samples::book_event(gen.next(e % 2 ? samples::Kind::Hadrons : samples::Kind::Electrons));
    CRO.I(cro::kExperiment) = samples::kExperiment;
    CRO.I(cro::header(hword::kRun)) = 1000 + e;
    CRO.I(cro::header(hword::kEbea)) = 45600 + 10 * e;
    QGFUNS();
    // The event fit's x left 0 in one event: not filled.
    if (e == 2) fixups::set_rword("GNRL", 1, QGGRPA.JGVX, 0);
    // A status word of every bit.
    if (e == 3) fixups::set_iword("GNRL", 1, QGGIPA.JGDAQS, -1);
    for (std::size_t r = 0; r < std::size(rows); ++r) {
      const auto& row = rows[r];
      if (row.iw) {
        const int32_t w = fixups::iword("GNRL", 1, QGGIPA.*row.iw);
        if (row.how == Bits) for (float x : bits(w)) want[r].push_back(x);
        else want[r].push_back(static_cast<float>(w));
      } else {
        const float v = fixups::rword("GNRL", 1, QGGRPA.*row.rw);
        if (row.how == Real || (row.how == RealNonZero && v != 0)) want[r].push_back(v);
        if (row.how == Sqrt && v > 0) want[r].push_back(std::sqrt(v));
      }
    }
    for (float x : bits(1000 + e)) head_run.push_back(x);
    head_beam.push_back((45600 + 10 * e) * 0.001f);
    QGANAL();
  }
  HCDIR("//PAWC/QG/GNRL", " ");
  for (std::size_t r = 0; r < std::size(rows); ++r) {
    SCOPED_TRACE(rows[r].id);
    EXPECT_GT(hbook::find(rows[r].id)->entries, 0);
    EXPECT_EQ(hbook::find(rows[r].id)->cont, expected(rows[r].id, want[r]));
  }
  EXPECT_EQ(count("Tavo processing version "), 1) << out;
  HCDIR("//PAWC/QG/HEAD", " ");
  EXPECT_EQ(hbook::find(104)->cont, expected(104, head_run));
  EXPECT_EQ(hbook::find(152)->cont, expected(152, head_beam));
  EXPECT_EQ(hbook::find(117)->entries, 0);  // no header word
  EXPECT_EQ(hbook::find(117)->title, "No. PRES clusters");
}

TEST_F(Qgmon, GnrlSiliconCountAndEventFitErrors) {
  // 139 only for experiments whose number modulo 1000 is above 3; the event
  // fit's error rows only when VE11, VE22 and VE33 are all positive.
  card({"GNRL", "NONE"});
  QGBOOH();
  samples::Generator gen{samples::Config{}};
  const struct {
    int exp;
    float ve11;
  } events[] = {{3, 1e-4f}, {1004, 1e-4f}, {4, 0}, {1003, 1e-4f}};
  for (const auto& e : events) {
    xtavo_test::new_dst_event(420);
    samples::book_event(gen.next(samples::Kind::Hadrons));
    CRO.I(cro::kExperiment) = e.exp;
    QGFUNS();
    fixups::set_iword("GNRL", 1, QGGIPA.JGNSIW, 5);
    fixups::set_rword("GNRL", 1, QGGRPA.JGVE11, e.ve11);
    fixups::set_rword("GNRL", 1, QGGRPA.JGVE22, 1e-4f);
    fixups::set_rword("GNRL", 1, QGGRPA.JGVE33, 1e-2f);
    QGANAL();
  }
  HCDIR("//PAWC/QG/GNRL", " ");
  EXPECT_EQ(hbook::find(139)->entries, 2);
  EXPECT_EQ(hbook::find(157)->cont, expected(157, {0.01f, 0.01f, 0.01f}));
  EXPECT_EQ(hbook::find(162)->entries, 3);
}

TEST_F(Qgmon, VerticesAndAlternativeTracks) {
  card({"VRTX", "ATRK"});
  QGBOOH();
  xtavo_test::new_dst_event(420);
  // Three alternative tracks: kappa -0.5 and +0.5 with EM11 1e-4, kappa 0
  // with EM11 1e-9; EM21 negative in the first, 0 in the last.
  const float kapp[3] = {-0.5f, 0.5f, 0};
  for (int k = 0; k < 3; ++k) {
    int32_t iw[3] = {1, 2, k + 1};
    float rw[23] = {};
    rw[QGARPA.JAKAPP - 1] = kapp[k];
    rw[QGARPA.JAEM11 - 1] = k < 2 ? 1e-4f : 1e-9f, rw[QGARPA.JAEM22 - 1] = 4e-4f, rw[QGARPA.JAEM33 - 1] = 0.01f;
    rw[QGARPA.JAEM44 - 1] = 0.01f, rw[QGARPA.JAEM55 - 1] = 1;
    rw[QGARPA.JAEM21 - 1] = k == 0 ? -1e-4f : k == 1 ? 1e-4f : 0;
    rw[QGARPA.JAVX - 1] = 10.0f * k;
    int a, b;
    QGSBLK("ATRK", k + 1, 3, iw, a, 23, rw, b);
  }
  for (int k = 0; k < 2; ++k) {
    int32_t iw[3] = {k ? 1212 : 5, 2, 2 + k};
    float rw[12] = {};
    rw[QGVRPA.JVMPP - 1] = 0.4977f;
    int a, b;
    QGSBLK("VRTX", k + 1, 3, iw, a, 12, rw, b);
  }
  QGANAL();
  HCDIR("//PAWC/QG/ATRK", " ");
  EXPECT_EQ(hbook::find(915)->cont, expected(915, {0.02f, 0.02f, std::sqrt(1e-9f) / 0.001f}));
  EXPECT_EQ(hbook::find(916)->cont, expected(916, {-0.5f, 0.5f}));
  EXPECT_EQ(hbook::find(908)->cont, expected(908, {-50, 50, 0}));
  EXPECT_EQ(hbook::find(903)->cont, expected(903, {1, 2, 3}));
  EXPECT_EQ(hbook::find(924)->cont, expected(924, {0, 10, 20}));
  EXPECT_EQ(hbook::objects().size(), 26u);
  HCDIR("//PAWC/QG/VRTX", " ");
  EXPECT_EQ(hbook::find(801)->cont, expected(801, {5, 12}));
  EXPECT_EQ(hbook::find(803)->cont, expected(803, {2, 3}));
  EXPECT_EQ(hbook::find(813)->cont, expected(813, {0.4977f, 0.4977f}));
  EXPECT_EQ(hbook::objects().size(), 15u);
}

TEST_F(Qgmon, CentralTracks) {
  card({"CTRK", "NONE"});
  QGBOOH();
  xtavo_test::new_dst_event(420);
  const int ni = qg::int_positions(qg::kCTRK)[0], nr = qg::real_positions(qg::kCTRK)[0];
  const struct {
    int nhcv, ptyp, ieca;
    float em22, px, py, pz;
  } tracks[] = {{1234, -2113, 2, 1e-4f, 3, 4, 0}, {-5, 0, -1, -1e-6f, 0.3f, 0.4f, 1.2f}};
  for (int k = 0; k < 2; ++k) {
    std::vector<int32_t> iw(ni);
    std::vector<float> rw(nr);
    iw[QGCIPA.JCNHCV - 1] = tracks[k].nhcv, iw[QGCIPA.JCPTYP - 1] = tracks[k].ptyp;
    iw[QGCIPA.JCIECA - 1] = tracks[k].ieca, iw[QGCIPA.JCDXBT - 1] = -1;
    rw[QGCRPA.JCEM11 - 1] = 1e-6f, rw[QGCRPA.JCEM22 - 1] = tracks[k].em22, rw[QGCRPA.JCEM33 - 1] = 1e-4f;
    rw[QGCRPA.JCPX - 1] = tracks[k].px, rw[QGCRPA.JCPY - 1] = tracks[k].py, rw[QGCRPA.JCPZ - 1] = tracks[k].pz;
    rw[QGCRPA.JCKAPP - 1] = 0.01f, rw[QGCRPA.JCTHEC - 1] = 1.0f, rw[QGCRPA.JCWECA - 1] = 0.7f;
    rw[QGCRPA.JCEPZ - 1] = -200;
    // IPRE 0 (a pointer of 0 or more fills its weight); IHCA -1 does not.
    iw[QGCIPA.JCIHCA - 1] = -1;
    rw[QGCRPA.JCWPRE - 1] = 0.3f * static_cast<float>(k + 1), rw[QGCRPA.JCWHCA - 1] = 0.4f;
    int a, b;
    QGSBLK("CTRK", k + 1, ni, iw.data(), a, nr, rw.data(), b);
  }
  QGANAL();
  HCDIR("//PAWC/QG/CTRK", " ");
  EXPECT_EQ(hbook::objects().size(), 102u);
  EXPECT_EQ(hbook::find(201)->cont, expected(201, {34, 62, -5, 50}));
  EXPECT_EQ(hbook::find(205)->cont, expected(205, {-32, -21, -11, -3, 30, 20, 10, 0}));
  EXPECT_EQ(hbook::find(229)->cont, expected(229, {0.01f, 0.001f}));
  EXPECT_NE(out.find(" Negative EM11-22-33,for trk=    2;   0.1000000E-05  -0.1000000E-05   0.1000000E-03"),
            std::string::npos)
      << out;
  EXPECT_EQ(hbook::find(253)->cont, expected(253, {1.0f}));   // only the matched track
  EXPECT_EQ(hbook::find(249)->cont, expected(249, {0.7f}));
  EXPECT_EQ(hbook::find(248)->cont, expected(248, {0.3f, 0.6f}));
  EXPECT_EQ(hbook::find(251)->entries, 0);
  EXPECT_EQ(hbook::find(277)->cont, expected(277, {200, 200}));
  EXPECT_EQ(hbook::find(223)->cont, expected(223, {0, 1.2f / 1.3f}));
  EXPECT_EQ(hbook::find(209)->entries, 64);
  hbook::Hist* h = hbook::find(1229);
  EXPECT_EQ(h->entries, 2);
  EXPECT_EQ(h->c2(h->chan(std::log10(5.0f)), h->chany(0.01f)), 1.0f);
}

// Block k of type t (name) with the integer and real words given by position.
void block(int t, const char* name, int k, const std::vector<std::pair<int, int32_t>>& ints,
           const std::vector<std::pair<int, float>>& reals) {
  const int ni = qg::int_positions(t)[0], nr = qg::real_positions(t)[0];
  std::vector<int32_t> iw(std::max(ni, 1));
  std::vector<float> rw(std::max(nr, 1));
  for (auto [w, v] : ints) iw[w - 1] = v;
  for (auto [w, v] : reals) rw[w - 1] = v;
  int a, b;
  QGSBLK(name, k, ni, iw.data(), a, nr, rw.data(), b);
}

TEST_F(Qgmon, DetectorBlocks) {
  card({"PRES", "ECAL", "TOF ", "HCAL", "MUON", "SIW "});
  QGBOOH();
  xtavo_test::new_dst_event(420);
  const auto& pi = QGPIPA;
  const auto& ei = QGEIPA;
  const auto& hi = QGHIPA;
  const auto& mi = QGMIPA;
  const auto& si = QGSIPA;
  const auto& pr = QGPRPA;
  const auto& er = QGERPA;
  const auto& hr = QGHRPA;
  const auto& mr = QGMRPA;
  const auto& sr = QGSRPA;
  const auto& tr = QGTRPA;
  block(qg::kPRES, "PRES", 1, {{pi.JPSOUR, 32}, {pi.JPNCTR, 3}}, {{pr.JPMULT, 150}});
  block(qg::kPRES, "PRES", 2, {{pi.JPSOUR, 33}, {pi.JPNCTR, 4}}, {{pr.JPMULT, 50}});
  block(qg::kECAL, "ECAL", 1, {{ei.JESOUR, 128}}, {{er.JEE, 0}});
  block(qg::kECAL, "ECAL", 2, {{ei.JESOUR, 128}, {ei.JENBLO, 5}, {ei.JENB90, 3}},
        {{er.JEE, 20}, {er.JEERAW, 19}, {er.JETHET, 1.0f}});
  block(qg::kTOF, "TOF ", 1, {{QGTIPA.JTFLAG, 5}}, {{tr.JTTOF, 3.5f}, {tr.JTPHI, 1.0f}});
  block(qg::kHCAL, "HCAL", 1, {{hi.JHSOUR, 512}, {hi.JHNTOW, 3}}, {{hr.JHE, -1}});
  block(qg::kHCAL, "HCAL", 2, {{hi.JHSOUR, 512}, {hi.JHNTOW, 4}}, {{hr.JHE, 0.01f}, {hr.JHDE, 0.05f}});
  block(qg::kHCAL, "HCAL", 3, {{hi.JHSOUR, 512}, {hi.JHNTOW, 5}}, {{hr.JHE, 0}});
  const int kodes[3] = {1, 100, 2222}, cases[3] = {1212, 300, 5};
  for (int k = 0; k < 3; ++k)
    block(qg::kMUON, "MUON", k + 1, {{mi.JMKODE, kodes[k]}, {mi.JMCASE, cases[k]}, {mi.JMNMBH, 4}, {mi.JMNHST, 7}},
          {{mr.JMZ, k == 2 ? 0.0f : 100.0f}, {mr.JMDZ, 0.5f}, {mr.JMDX, 1.5f}});
  // Kinds 1 (SOUR 2), 4 (SOUR 9), 0 and 1 again (SOUR 18: bit 4 is not
  // the kind's), on both sides.
  const int sours[4] = {2, 9, 1, 18};
  const float thets[4] = {0.03f, 3.1f, 0.03f, 0.02f};
  for (int k = 0; k < 4; ++k) block(qg::kSIW, "SIW ", k + 1, {{si.JSSOUR, sours[k]}}, {{sr.JSTHET, thets[k]}, {sr.JSE, 40}});
  QGFUNS();
  QGANAL();

  auto in = [](const char* dir, int id) {
    HCDIR(std::string("//PAWC/QG/") + dir, " ");
    return hbook::find(id);
  };
  // Histogram id of directory dir holds the values x.
  auto has = [&](const char* dir, int id, const std::vector<float>& x) {
    hbook::Hist* h = in(dir, id);
    ASSERT_NE(h, nullptr) << dir << " " << id;
    EXPECT_EQ(h->cont, expected(id, x)) << dir << " " << id;
  };
  const struct {
    const char* dir;
    std::size_t n;
  } counts[] = {{"PRES", 23}, {"ECAL", 32}, {"TOF ", 10}, {"HCAL", 28}, {"MUON", 42}, {"SIW ", 24}};
  for (const auto& c : counts) {
    HCDIR(std::string("//PAWC/QG/") + c.dir, " ");
    EXPECT_EQ(hbook::objects().size(), c.n) << c.dir;
  }
  // PRES: SOUR 32 the end cap's family, 33 the barrel's.
  has("PRES", 301, {32, 33});
  has("PRES", 352, {3});
  has("PRES", 302, {4});
  has("PRES", 357, {150});
  // ECAL: the cluster of no energy fills nothing, not even the mask.
  EXPECT_EQ(count("ECAL cluster found with zero energy"), 1) << out;
  EXPECT_EQ(in("ECAL", 426)->entries, 1);
  has("ECAL", 407, {2});
  has("ECAL", 412, {1.0f * GCONST.RADDEG});
  EXPECT_EQ(in("ECAL", 1401)->entries, 1);
  // TOF.
  has("TOF ", 451, {0.5f, 2.5f});
  has("TOF ", 457, {3.5f});
  // HCAL: E -1 fills the counts and masks and is told; E 0.01 at -2.
  EXPECT_EQ(count("HCAL energy .le. 0;"), 2) << out;
  has("HCAL", 503, {3, 4, 5});
  has("HCAL", 521, {-2});
  EXPECT_EQ(in("HCAL", 522)->entries, 1);
  // MUON: KODE 1 the barrel chambers, 100 the calorimeter, 2222 all; CASE
  // 1212 gives 1, 300 nothing, 5 gives 5.
  has("MUON", 609, {1, 9, 80});
  has("MUON", 605, {1, 5});
  has("MUON", 610, {4, 4});
  has("MUON", 613, {7, 7});
  has("MUON", 619, {100, -750});
  has("MUON", 622, {0.5f});
  has("MUON", 620, {1.5f, 1.5f});
  has("MUON", 638, {1.5f});
  EXPECT_EQ(qgmon::muon_case(1212), 1);
  EXPECT_EQ(qgmon::muon_case(3303), 3);
  // SIW: kinds 1 and 4, the backward angle folded; kind 0 only the mask.
  EXPECT_EQ(in("SIW ", 731)->entries, 6);
  has("SIW ", 733, {0.03f, 0.02f});
  has("SIW ", 763, {3.1f - GCONST.PI});
  has("SIW ", 762, {40});
}

}  // namespace
