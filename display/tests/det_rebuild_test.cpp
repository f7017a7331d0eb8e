// Hits rebuilt on demand: a hit-drawing routine whose hit banks are missing
// asks the unpacker for its detector's raw data; with the raw bank there it
// says which processor it calls, runs it, and draws what the processor
// booked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calorimetry/em/eb/eb.hpp"
#include "calorimetry/hadron/hc.hpp"
#include "display/display.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_siroll.hpp"
#include "display/tests/display_fixture.hpp"
#include "framework/services.hpp"
#include "kuip/cmdargs.hpp"
#include "muon/mb/mb.hpp"
#include "muon/me/me.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "raw/dd.hpp"
#include "testing/banks.hpp"
#include "testing/hadron_run.hpp"
#include "testing/si_geometry.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/si.hpp"
#include "tracking/silicon/silicon.hpp"
#include "tracking/cv/cv.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using qhprim::Call;
using qhtest::book;
using zebra::bank::link;
using zebra::bank::live;

// A message line as the message facility prints it: routine, code and
// severity, then the text.
struct Msg {
  const char* routine;
  int code;
  const char* severity;
  const char* text;
};
std::string prefix(const Msg& m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %-6.6s-%4d- %s", m.routine, m.code, m.severity);
  return buf;
}

int gRuns = 0;

int ensure(int32_t& word, int sup, int j, const char* id, int nl) {
  if (!live(word)) word = book(sup, j, id, nl, 1);
  return word;
}
int cd() { return ensure(RCLINK.I(lk::kCD), RCLINK.I(lk::kREV), 4, "CD  ", 9); }
int ec() { return ensure(RCLINK.I(lk::kEC), RCLINK.I(lk::kREV), 5, "EC  ", 6); }
int hc() { return ensure(RCLINK.I(lk::kHC), RCLINK.I(lk::kREV), 6, "HC  ", 4); }
int mu() { return ensure(RCLINK.I(lk::kMU), RCLINK.I(lk::kREV), 7, "MU  ", 3); }

// The hadron processors set up for the run: cards, control banks and the
// default calibration.
void hadron() {
  hc();
  xtavo_test::hadron_run();
}
// The energy of the first tower hit of a bank.
float tower_energy(const char* bank) {
  float w[8] = {};
  int got = 0;
  HCFBNK(bank, 1, 8, w, got);
  return w[5];
}
// The raw tower bank with tower 11 of half-wedge 3 (barrel) and tower 20
// of half-wedge 5 (end cap), and the strip bank with no strips.
void hadron_raw(int lda, int link) {
  if (link == 9) {
    const int ra = book(lda, 9, "HTRA", 5, 2);
    const int rd = book(ra, 1, "HTRD", 9, 1);
    xtavo_test::book_words("HTEA", rd, 1, {1 << 27 | 3 << 21 | 11 << 16, 2 << 27 | 5 << 21 | 20 << 16});
    xtavo_test::book_words("HTET", zebra::bank::down(zebra::bank::down(lda, 9), 1), 2, {436 << 16, 436 << 16});
  } else {
    hadron_raw(lda, 9);
    book(book(lda, 10, "HSRA", 3, 40), 2, "HSRB", 32, 0);
  }
}
// The barrel geometry of wire 7: at r 450 cm, phi 0.5.
void mb_wire() {
  mbc::centre(7, 1) = 450 * std::cos(0.5f), mbc::centre(7, 2) = 450 * std::sin(0.5f), mbc::centre(7, 3) = 0;
  mbc::orient(7) = 1, mbc::azimuth(7) = 0;
  MBRCFF.I(mbr::kGeom) = 1;
}
// The barrel raw structure of a simulated event: one local coordinate on
// wire 7 at zero drift, z -120 cm; stages 4 and 5 not run online.
void mb_raw(int lda) {
  const int lra = book(lda, 12, "MBRA", 6, 15);
  IQ(lra + 3) = 1, IQ(lra + 4) = -1, IQ(lra + 5) = -1;
  const int llc = book(lra, 3, "MBLC", 0, 4 + 16);
  IQ(llc + 1) = 1, IQ(llc + 2) = 16, IQ(llc + 3) = 2, IQ(llc + 4) = 1;
  IQ(llc + 5) = 7, IQ(llc + 7) = -1200000;
  IQ(llc + 12) = 330000, IQ(llc + 13) = 22000, IQ(llc + 14) = 3500;
}
void tb_hits() {
  ++gRuns;
  const int ltb = book(ec(), 1, "TB  ", 1, 1);
  const int lh = book(ltb, 1, "TBHT", 0, 9);
  IQ(lh + 1) = 33, IQ(lh + 2) = 0;
  Q(lh + 4) = 1.3f, Q(lh + 5) = 0.1f, Q(lh + 6) = 2.0f, Q(lh + 8) = 40, Q(lh + 9) = 4000;
}

// The 16-point cell outline drawn under pick id `pick` (any when negative):
// its inner and outer first corners.
struct Cell {
  bool found = false;
  float in[3] = {}, out[3] = {};
};
Cell cell(const std::vector<Call>& calls, int pick) {
  Cell c;
  int current = -1;
  for (const Call& k : calls) {
    if (k.op == "PSPKID") current = int(k.v[0]);
    if (k.op == "PPL3" && k.points() == 16 && (current == pick || pick < 0)) {
      c.found = true;
      for (int i = 0; i < 3; ++i) c.in[i] = k.v[i], c.out[i] = k.v[15 + i];
      return c;
    }
  }
  return c;
}
using qhtest::ops;
float rho(const float* p) { return std::hypot(p[0], p[1]); }

using Check = void (*)(const std::vector<Call>&);

struct Row {
  const char* name;
  DrawRoutine draw;
  std::vector<int32_t> flags;
  std::vector<int> asked;  // dense-data indices asked of the unpacker, in order
  int raw;                 // DA link of the raw bank given
  std::vector<Msg> messages;
  void (*prepare)();       // the event banks the routine needs and the processor recorder
  Check check;             // the drawing of what the processor booked
};

class Rebuild : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhdet::reset_services();
    qhprim::set_recorder(&calls);
    gRuns = 0;
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    qhdet::reset_services();
    DDPRTC.I(dd::kLogLevel) = 0;
    for (int w : {lk::kDA, lk::kCD, lk::kEC, lk::kHC, lk::kMU, lk::kCV, lk::kCZ, lk::kEB, lk::kEE, lk::kHP, lk::kSI,
                  lk::kCS})
      RCLINK.I(w) = 0;
    // The end-cap muon constants (MECT at DAC link 13) the unpacker booked.
    if (RCLINK.I(lk::kDAC) > 0)
      if (int32_t l = zebra::bank::link(RCLINK.I(lk::kDAC), 13)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    Display::TearDown();
  }
  // The unpacker's requests, as its trace lines name them.
  std::vector<std::string> requests() const { return matching(" IDET="); }
  static std::string idet(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " IDET=%12d", i);
    return buf;
  }
  int da() { return ensure(RCLINK.I(lk::kDA), RCLINK.I(lk::kREV), 3, "DA  ", 21); }
  void expect_messages(const std::vector<Msg>& want) {
    for (const Msg& m : want) {
      const auto l = matching(m.text);
      ASSERT_EQ(l.size(), 1u) << m.text << "\n" << out;
      EXPECT_EQ(l[0].rfind(prefix(m), 0), 0u) << l[0];
    }
  }
  // A new event, none of its banks known yet.
  void fresh_event() {
    xtavo_test::new_dst_event(420);
    for (int w : {lk::kDA, lk::kCD, lk::kEC, lk::kHC, lk::kMU, lk::kCV, lk::kCZ, lk::kEB, lk::kEE, lk::kHP, lk::kSI,
                  lk::kCS})
      RCLINK.I(w) = 0;
    gRuns = 0;
  }
  void draw(DrawRoutine r, std::vector<int32_t> flags) {
    out.clear();
    calls.clear();
    r(flags.data(), int(flags.size()));
  }
  std::vector<Call> calls;
};

// The vertex chamber's own hit step on a raw sector of one hit: sector 12,
// wire 6.
void cv_job() {
  static bool initialised = false;
  if (!initialised) CVINIT(), initialised = true;
  CVIDEF();
  cv::reset_state();
  cv::reset_processes();
  cv::reset_database();
  CVSETR();
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
  cd();
}
void cv_check(const std::vector<Call>& calls) {
  const auto m = ops(calls, "PPM3");
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(m[0]->points(), 2) << "the hit and its mirror, neither on a track";
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(rho(&m[0]->v[3 * k]), 10.3308 + 5 * 0.5308, 0.3);
}

const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {"CVDHIT", CVDHIT, {1}, {1}, 1, {{"CVDHIT", 1, "I", "Calling CVHITS to recreate hits"}}, cv_job, cv_check},
      {"EBDHIT", EBDHIT, {1}, {6}, 6, {{"EBDHIT", 1, "I", "Calling EBBAT to regenerate hits"}},
       [] {
         // The processor itself, with the run's default calibration.
         if (EBXZBR.I(1) == 0) EBZBRI();
         EBCALR();
         ec();
       },
       [](const std::vector<Call>& c) {
         const Cell b = cell(c, 4321);
         ASSERT_TRUE(b.found);
         EXPECT_NEAR(rho(b.in), 245, 1e-3);
         EXPECT_NEAR(rho(b.out), 245 + 25, 1e-3);
       }},
      // The end-cap processor itself, its card selecting CLUS: the block
      // list from the raw bank's energies.
      {"EEDHIT", EEDHIT, {1}, {8}, 8,
       {{"EEDHIT", 1, "I", "Calling EEBAT to recreate hits"}},
       [] {
         ec();
         const int div = QVBANK.I(qvbank::kConstants);
         if (!live(RCLINK.I(lk::kECC))) RCLINK.I(lk::kECC) = book(RCLINK.I(lk::kRCO), 5, "ECC ", 6, 1, {.div = div});
         const int eec = book(RCLINK.I(lk::kECC), 5, "EEC ", 20, 20, {.div = div});
         RCLINK.I(lk::kECCLinks + 4) = eec;
         IQ(eec + 2) = 1;
         const float cuts[6] = {0.06f, 0.04f, 0.7f, 0.5f, 3, 50};
         const int eecu = book(eec, 2, "EECU", 0, 6, {.div = div});
         for (int k = 0; k < 6; ++k) Q(eecu + 1 + k) = cuts[k];
       },
       [](const std::vector<Call>& c) {
         int32_t eec = RCLINK.I(lk::kECCLinks + 4);
         MZDROP(GCBANK.I(gcbank::IXSTOR), eec, " ");
         int picks = 0;
         for (const Call* p : ops(c, "PSPKID")) picks += p->v[0] == 21030;
         EXPECT_EQ(picks, 1);
         float zmin = 1e9, zmax = -1e9;
         for (const Call* p : ops(c, "PPL3"))
           for (int k = 0; k < p->points(); ++k) zmin = std::min(zmin, p->v[3 * k + 2]), zmax = std::max(zmax, p->v[3 * k + 2]);
         EXPECT_NEAR(zmax - zmin, 15, 1e-3) << "1.5 GeV deep";
       }},
      // The barrel and end-cap processors themselves, on one tower of the
      // raw tower bank: the box as deep as its energy.
      {"HBDHIT", HBDHIT, {1}, {9, 10}, 9, {{"HBDHIT", 1, "I", "Calling HBBAT to recreate hits"}},
       [] { hadron(); },
       [](const std::vector<Call>& c) {
         const Cell b = cell(c, 1);
         ASSERT_TRUE(b.found);
         EXPECT_NEAR(rho(b.in), 336, 1e-3);
         EXPECT_NEAR(rho(b.out), 336 * (1 + std::sqrt(tower_energy("HBTH")) * 0.07440476f), 1e-2);
       }},
      {"HEDHIT", HEDHIT, {1}, {9, 10}, 10, {{"HEDHIT", 1, "I", "Calling HEBAT to recreate hits"}},
       [] { hadron(); },
       [](const std::vector<Call>& c) {
         const Cell b = cell(c, 1);
         ASSERT_TRUE(b.found);
         EXPECT_NEAR(b.in[2], 473, 1e-3);
         EXPECT_NEAR(b.out[2], 473 * (1 + std::sqrt(tower_energy("HETH")) * 0.052854124f), 1e-2);
       }},
      {"HPDHIT", HPDHIT, {1}, {11}, 11, {{"HPDHIT", 1, "I", "Calling HPBAT to recreate hits"}},
       [] {
         HPINIT();
         hc();
       },
       [](const std::vector<Call>& c) {
         const Cell b = cell(c, 1);
         ASSERT_TRUE(b.found);
         EXPECT_NEAR(b.in[2], 349.3f, 1e-3);
         EXPECT_NEAR(b.out[2], 349.3f * (1 + 3 * 0.071571715f), 1e-2);
       }},
      {"MBDHIT", MBDHIT, {1}, {12}, 12,
       {{"MBDHIT", 1, "I", "Calling MBBAT to recreate hits"}, {"MBDHIT", 2, "W", "Status information not found"}},
       [] { mu(), mb_wire(); },
       [](const std::vector<Call>& c) {
         // The real event routine made the coordinates: the hit on both
         // sides of its wire, at zero drift the same point.
         const auto m = ops(c, "PPM3");
         ASSERT_EQ(m.size(), 1u);
         ASSERT_EQ(m[0]->points(), 2);
         for (int k = 0; k < 2; ++k) {
           EXPECT_NEAR(m[0]->v[3 * k], 450 * std::cos(0.5f), 1e-3);
           EXPECT_NEAR(m[0]->v[3 * k + 1], 450 * std::sin(0.5f), 1e-3);
           EXPECT_NEAR(m[0]->v[3 * k + 2], -120, 1e-4);
         }
         MBRCFF.I(mbr::kGeom) = 0;
       }},
      // The end-cap processor itself on raw strips, with the default
      // survey: one y strip and one x strip of a plane pair drawn as a point.
      {"MEDHIT", MEDHIT, {1}, {13}, 13, {{"MEDHIT", 1, "I", "Calling MEBAT to recreate hits"}},
       [] { mu(), MEGINI(); },
       [](const std::vector<Call>& c) {
         const auto m = ops(c, "PPM3");
         ASSERT_EQ(m.size(), 1u);
         ASSERT_EQ(m[0]->points(), 1);
         float x = 0, y = 0, z = 0;
         MESTCO(2, 1, 39.5f, x, z);
         MESTCO(1, 1, 99.5f, y, z);
         auto cm = [](float v) { return zebra::bank::int_part(v * 100) / 100.0f; };
         EXPECT_FLOAT_EQ(m[0]->v[0], cm(x));
         EXPECT_FLOAT_EQ(m[0]->v[1], cm(y));
         EXPECT_FLOAT_EQ(m[0]->v[2], cm(z));
         EXPECT_GT(m[0]->v[0], 100);
         EXPECT_GT(m[0]->v[1], 0);
         EXPECT_LT(m[0]->v[2], -500);
       }},
      {"TBDHIT", TBDHIT, {1}, {4}, 4, {{"TBDHIT", 2, "I", "Calling TBBAT to recreate hits"}},
       [] { ec(), qhdet::services().tbbat = tb_hits; },
       [](const std::vector<Call>& c) {
         const Cell b = cell(c, 33);
         ASSERT_TRUE(b.found);
         EXPECT_NEAR(rho(b.in), 233.95f, 1e-3);
         EXPECT_NEAR(rho(b.out), 238.45f, 1e-3);
       }},
  };
  return r;
}

TEST_F(Rebuild, MissingHitsAreAskedOfTheUnpackerThenRebuiltFromRawData) {
  for (const Row& r : rows()) {
    SCOPED_TRACE(r.name);
    fresh_event();
    r.prepare();
    // No raw data: the unpacker is asked for the detector's codes and
    // nothing is rebuilt.
    DDPRTC.I(dd::kLogLevel) = 1;
    out.clear();
    calls.clear();
    r.draw(r.flags.data(), int(r.flags.size()));
    DDPRTC.I(dd::kLogLevel) = 0;
    std::vector<std::string> want;
    for (int i : r.asked) want.push_back(idet(i));
    EXPECT_EQ(requests(), want);
    EXPECT_EQ(gRuns, 0);
    EXPECT_FALSE(printed("Calling ")) << out;
    // The raw bank there: the message, one processor run, and its hits
    // drawn.
    ASSERT_FALSE(live(link(da(), r.raw)));
    if (r.raw == 1) {
      std::vector<int32_t> words;
      cvtest::block(words, 12, {cvtest::hit_word(6, 1, 800, 30, 9)});
      const int lra = book(da(), 1, "CVRA", 9, int(words.size()));
      for (size_t k = 0; k < words.size(); ++k) IQ(lra + 1 + int(k)) = words[k];
    } else if (r.raw == 6) {
      // One ADC pair: block 4321, high gain saturated, 125 low-gain counts
      // of 20 MeV.
      xtavo_test::book_words("EBRA", da(), 6, {1, 2, 4321, 4095 * 65536 + 125});
    } else if (r.raw == 12) {
      mb_raw(da());
    } else if (r.raw == 11) {
      // The pole tips' raw bank: 900 counts (9 GeV) in pad 11 of sector 1
      // of pole 1 (endcap 2, forward).
      const int lra = book(da(), 11, "HPRA", 4, 64);
      xtavo_test::book_words("HPRT", lra, 1, {static_cast<int32_t>((1 << 8 | 11) << 16 | 900)});
    } else if (r.raw == 9 || r.raw == 10) {
      hadron_raw(da(), r.raw);
    } else if (r.raw == 3) {
      // The Z-chamber raw bank with FADC data.
      book(book(da(), 3, "CZRA", 5, 25), 1, "CZFA", 0, 1);
    } else if (r.raw == 8) {
      // The end cap's raw bank with its online energy: 1.5 GeV in block 21030.
      const int lra = book(da(), 8, "EERA", 8, 25);
      IQ(lra + 2) = 2, IQ(lra + 10) = 2, IQ(lra + 12) = 1;
      IQ(book(lra, 1, "EERB", 0, 1) + 1) = 1030;
      IQ(book(lra, 3, "EERE", 1, 1) + 1) = 1500;
    } else if (r.raw == 13) {
      // MERA: 34 trigger words, 4 status words, two regions of one strip.
      std::vector<int32_t> w = {34};
      w.insert(w.end(), 34, 0);
      w.insert(w.end(), {5, 4, 0, 0, 0, 0, 2, 1, (39 << 13) | (1 << 23) | 200, 1, (99 << 13) | 180});
      xtavo_test::book_words("MERA", da(), 13, w);
    } else {
      book(da(), r.raw, "RAW ", 0, 1);
    }
    out.clear();
    calls.clear();
    r.draw(r.flags.data(), int(r.flags.size()));
    expect_messages(r.messages);
    // The real processors (CV, EB, EE, HB, HE, HP, MB, ME) run themselves; the others are counted.
    if (r.raw != 1 && r.raw != 6 && r.raw != 8 && r.raw != 9 && r.raw != 10 && r.raw != 11 && r.raw != 12 &&
        r.raw != 13) {
      EXPECT_EQ(gRuns, 1);
    }
    r.check(calls);
    qhdet::reset_services();
  }
}

// The silicon points: SIBAT first, then SIQGBU from the DST, and the
// message of a bank neither made.
xtavo_test::SiEvent* gSi = nullptr;
void si_points() {
  ++gRuns;
  gSi->hit(1001, 1, 2, 0.5f, 0.8f, 6.0f);
  Q(LQ(gSi->si() - 1) + 4) = 5.0f, Q(LQ(gSi->si() - 1) + 5) = 6.0f;
}
void si_bank() {
  RCLINK.I(lk::kSI) = book(cd(), 8, "SI  ", 4, 1);
  si_points();
}
void none() {}

TEST_F(Rebuild, SiliconPointsFromTheProcessorOrTheDst) {
  struct Case {
    const char* name;
    void (*sibat)();
    std::vector<Msg> messages;
    bool drawn;
  };
  const Msg sibat = {"SIDREC", 20, "I", "Calling SIBAT to try to create SI points"};
  const Msg siqgbu = {"SIDREC", 21, "I", "Calling SIQGBU to try to create SI points"};
  const Msg absent = {"SIDREC", 3, "W", "Pointer to the Silicon reconstruction bank absent"};
  const Case cases[] = {
      {"SIBAT", si_bank, {sibat}, true},
      {"neither: no silicon blocks on the DST for SIQGBU", none, {sibat, siqgbu, absent}, false},
  };
  xtavo_test::SiEvent e;
  gSi = &e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_event();
    cd();
    auto& sv = qhdet::services();
    sv.SIBAT = c.sibat;
    DDPRTC.I(dd::kLogLevel) = 1;
    draw(SIDREC, {2});
    DDPRTC.I(dd::kLogLevel) = 0;
    EXPECT_EQ(requests(), (std::vector<std::string>{idet(19)}));
    expect_messages(c.messages);
    EXPECT_EQ(count_lines("Calling SI"), int(c.messages.size() > 1 ? 2 : 1));
    EXPECT_EQ(gRuns, c.drawn ? 1 : 0);
    const auto m = ops(calls, "PPM3");
    if (!c.drawn) {
      EXPECT_TRUE(m.empty());
      continue;
    }
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]->v, (std::vector<float>{5, 6, 0.5f}));
  }
  gSi = nullptr;
}

// Points of a simulated event: the processor's own SIBAT on the silicon raw
// data of a muon pair, every r-phi hit drawn where its bank puts it (z moved
// by 3 cm on the outer ladders).
TEST_F(Rebuild, SiliconPointsOfASimulatedEvent) {
  const auto cro = CRO;
  SIINIT();
  SISETR();
  fresh_event();
  CRO.I(cro::header(hword::kDat)) = 5, CRO.I(cro::header(hword::kExpt)) = 1008, CRO.I(cro::header(hword::kRun)) = 1;
  CRO.I(cro::kExperiment) = 1008;
  if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
  if (zebra::bank::ns(RCLINK.I(lk::kDAC)) < 20)
    RCLINK.I(lk::kDAC) = xtavo_test::SiGeometry::bank(RCLINK.I(lk::kRCO), 3, "DAC ", 21, 1, ixcons());
  xtavo_test::SiGeometry::bank(RCLINK.I(lk::kDAC), 20, "SICT", 4, 1, ixcons());
  SICADF();
  rawsim::si::Config c;
  c.experiment = 1008;
  c.noise = false;
  rawsim::si::Detector det(c);
  std::vector<rawsim::Trajectory> tracks;
  for (double sg : {1.0, -1.0})
    tracks.push_back(rawsim::swim_one({0, 0, 0}, {sg * 4.0, sg * 3.0, sg * 1.5}, sg, 1e30, rawsim::SwimConfig{}));
  rawsim::si::Counts n;
  det.simulate(tracks, n);
  det.book(book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 1), 0);
  cd();
  qhdet::services().SIBAT = SIBAT;
  draw(SIDREC, {2});
  std::vector<std::vector<float>> want;
  for (int l = LQ(RCLINK.I(lk::kSI) - 1); live(l); l = LQ(l))
    if (IQ(l + 2) < 100) want.push_back({Q(l + 4), Q(l + 5), Q(l + 6) + (IQ(l + 2) % 100 > 27 ? 3.0f : 0.0f)});
  // Two tracks through both barrels.
  ASSERT_GE(want.size(), 4u) << out;
  const auto m = ops(calls, "PPM3");
  ASSERT_EQ(m.size(), want.size());
  for (size_t k = 0; k < m.size(); ++k) EXPECT_EQ(m[k]->v, want[k]);
  EXPECT_FALSE(printed("Calling SIQGBU")) << out;
  qhdet::reset_services();
  // The silicon constants go with the test: later ones start without them.
  if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 20)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
  RCLINK.I(lk::kSI) = 0;
  CRO = cro;  // the event header of experiment 1008 would make later roll-outs run CS
}

// The roll-out: points from SIBAT, then CSBAT asked for the extrapolations
// with its pattern-recognition card at 14 while it runs.
TEST_F(Rebuild, RollOutRebuildsPointsAndExtrapolations) {
  xtavo_test::SiGeometry g;
  g.book();
  xtavo_test::SiEvent e;
  gSi = &e;
  fresh_event();
  cd();
  qhdet::services().SIBAT = si_bank;
  CSFFRD.I(csff::kPatrec) = 3;
  set_command("SIROLL", 1);
  argi[0] = 0;
  DDPRTC.I(dd::kLogLevel) = 1;
  SIROLL();
  DDPRTC.I(dd::kLogLevel) = 0;
  const auto& p = qhsiroll::last();
  EXPECT_EQ(requests(), (std::vector<std::string>{idet(19)}));
  expect_messages({{"SIROLL", 20, "I", "Calling SIBAT to try to create SI points"},
                   {"SIROLL", 29, "I", "Calling CSBAT to recreate extrapolations"}});
  EXPECT_FALSE(printed("Calling SIQGBU"));
  EXPECT_EQ(CSFFRD.I(csff::kPatrec), 3);
  // The booked r-phi strip over the three wafers of its ladder.
  ASSERT_EQ(p.plots.size(), 2u);
  ASSERT_EQ(p.plots[0].hits.size(), 3u);
  EXPECT_FLOAT_EQ(p.plots[0].hits[0].y[0], 0.8f);
  EXPECT_TRUE(p.plots[0].tracks.empty()) << "the CS stand-in books no extrapolation";
  if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 20)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
  gSi = nullptr;
}

}  // namespace
