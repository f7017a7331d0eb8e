// Forward-detector and trigger-bit selections on hand-made events: each
// flag at and beside its cut, undefined signals reported by code.
#include <string>
#include <vector>

#include "physics/selection/tests/selection_fixture.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

namespace {

using seltest::SelTest;

constexpr int kMEL = 42, kMER = 43, kFDHIOR = 48, kFDGCLT = 49, kFDGCRT = 50, kFDSUM = 51, kFDSEG = 52,
              kFDSEGA = 56, kFDSPEC = 60, kLCALLO = 61, kRCALLO = 62, kBXRSA = 73, kBXRTST = 76,
              kSWSEGL = 121, kSWSEGR = 122, kSWHIOR = 125, kSWSEG = 127, kSWSEGA = 128, kSWSUM = 129;
const std::vector<int> kAll = {kMEL,    kMER,    kFDHIOR, kFDGCLT, kFDGCRT, kFDSUM, kFDSEG,  kFDSEGA, kFDSPEC, kLCALLO,
                               kRCALLO, kBXRSA,  kBXRTST, kSWSEGL, kSWSEGR, kSWHIOR, kSWSEG, kSWSEGA, kSWSUM};

class FdTrig : public SelTest {
 protected:
  void define_all() {
    for (int s : kAll) define(s);
  }
};

TEST_F(FdTrig, LuminosityFlagsFromTheFirstForwardCluster) {
  struct Case {
    const char* what;
    std::vector<int> sour;  // one FDET block each
    int luet, luem, lucu;
  };
  const Case cases[] = {
      {"no FDET block", {}, 0, 0, 0},
      {"bit 19 only", {0x40000}, 0, 0, 0},
      {"bits 16 and 18", {0x8000 | 0x20000}, 0, 1, 1},
      {"bit 17", {0x10000}, 1, 0, 0},
      {"later blocks never looked at", {0, 0x38000}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    event(1005, 1, 1);
    for (size_t k = 0; k < c.sour.size(); ++k) put("FDET", int(k) + 1, {{"SOUR", c.sour[k]}}, {{"E", 40.0}});
    int luet = -1, luem = -1, lucu = -1;
    RBABFD(luet, luem, lucu);
    EXPECT_EQ((std::vector<int>{luet, luem, lucu}), (std::vector<int>{c.luet, c.luem, c.lucu})) << c.what;
  }
}

TEST_F(FdTrig, ForwardTriggerByExperimentModulo1000) {
  struct Fdet {
    int sour;
    double e;
  };
  struct Case {
    const char* what;
    int expt;
    std::vector<int> fired;
    int fdtr;
    std::vector<Fdet> fdet = {};
    std::vector<int> pre = {};
  };
  const Case cases[] = {
      {"nothing fired", 1005, {}, 0},
      {"FDSUM, experiment 0", 1000, {kFDSUM}, 1},
      {"FDSEG, experiment 0", 0, {kFDSEG}, 1},
      {"FDSEGA needs above 2", 1002, {kFDSEGA}, 0},
      {"FDSEGA above 2", 1003, {kFDSEGA}, 1},
      {"FDSPEC above 2", 3, {kFDSPEC}, 1},
      {"FDGCLT alone", 1003, {kFDGCLT}, 0},
      {"FDGCLT and FDGCRT", 1003, {kFDGCLT, kFDGCRT}, 1},
      {"RCALLO with SWSEGL", 1003, {kRCALLO, kSWSEGL}, 1},
      {"LCALLO with SWSEGR", 1003, {kLCALLO, kSWSEGR}, 1},
      {"RCALLO with SWSEGR", 1003, {kRCALLO, kSWSEGR}, 0},
      {"SWSEG needs above 3", 2003, {kSWSEG}, 0},
      {"SWSEG above 3", 2004, {kSWSEG}, 1},
      {"SWSEGA above 3", 4, {kSWSEGA}, 1},
      {"SWSUM and SWHIOR up to 3", 1003, {kSWSUM, kSWHIOR}, 1},
      {"SWSUM alone", 1003, {kSWSUM}, 0},
      {"SWSUM and SWHIOR above 3 do not count", 1004, {kSWSUM, kSWHIOR}, 0},
      {"FDHIOR with a cluster at 0.8 Eb", 1000, {kFDHIOR}, 1, {{16, 40.0}}},
      {"FDHIOR with a cluster below 0.8 Eb", 1000, {kFDHIOR}, 0, {{16, 39.99}}},
      {"FDHIOR, the cluster without bit value 16", 1000, {kFDHIOR}, 0, {{8 | 32, 90.0}}},
      {"FDHIOR, the second cluster passes", 1000, {kFDHIOR}, 1, {{0, 90.0}, {16 | 1, 45.0}}},
      {"a cluster without FDHIOR", 1000, {}, 0, {{16, 90.0}}},
      {"pre-trigger 91", 1000, {}, 1, {}, {91}},
      {"pre-trigger 92", 1005, {}, 1, {}, {92}},
  };
  for (const Case& c : cases) {
    event(c.expt, 1, 1);
    CRO.I(selection::kBeamEnergy) = 50000;
    define_all();
    for (int s : c.fired) fire(s);
    for (int s : c.pre) fire_pre(s);
    for (size_t k = 0; k < c.fdet.size(); ++k)
      put("FDET", int(k) + 1, {{"SOUR", c.fdet[k].sour}}, {{"E", c.fdet[k].e}});
    out.clear();
    int fdtr = -1;
    RTRGFD(fdtr);
    EXPECT_EQ(fdtr, c.fdtr) << c.what;
    EXPECT_EQ(lines(), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(FdTrig, UndefinedSignalsReportedWhereTested) {
  struct Msg {
    int code;
    std::string text;
  };
  auto m = [](int code, const char* name, bool ask = true) {
    return Msg{code, std::string(name) + " trigger bit undefined." + (ask ? " Has TRCALR been called?" : "")};
  };
  struct Case {
    const char* what;
    int expt;
    std::vector<int> undefined, fired;
    int fdtr;
    std::vector<Msg> lines;
  };
  const Case cases[] = {
      {"FDSUM undefined, FDSEG fired", 1000, {kFDSUM}, {kFDSEG}, 1, {m(1, "FDSUM")}},
      {"nothing defined above 3", 1005, kAll, {}, 0,
       {m(1, "FDSUM"), m(2, "FDSEG"), m(3, "FDSEGA"), m(4, "FDSPEC"), m(6, "FDGCRT", false),
        m(7, "FDGCLT", false), m(8, "SWSEG"), m(9, "SWSEGA"), m(5, "FDHIOR")}},
      {"nothing defined at 0", 2000, kAll, {}, 0,
       {m(1, "FDSUM"), m(2, "FDSEG"), m(10, "SWSUM"), m(11, "SWHIOR"), m(5, "FDHIOR")}},
      {"the calorimeter and SW pairs never reported", 1003, {kRCALLO, kLCALLO, kSWSEGL, kSWSEGR}, {}, 0, {}},
      {"FDHIOR not tested once a trigger is found", 1003, {kFDHIOR, kSWSUM, kSWHIOR}, {kFDSEGA}, 1, {}},
  };
  for (const Case& c : cases) {
    event(c.expt, 1, 1);
    define_all();
    for (int s : c.fired) fire(s);
    for (int s : c.undefined) TRMAPS.I(120 + s) = 0;
    xtavo_test::reset_first_calls();
    out.clear();
    int fdtr = -1;
    RTRGFD(fdtr);
    EXPECT_EQ(fdtr, c.fdtr) << c.what;
    std::vector<std::string> want;
    for (const Msg& x : c.lines) want.push_back(message("RTRGFD", x.code, 'E', x.text));
    EXPECT_EQ(lines(), want) << c.what;
  }
}

// A trigger definition bank below the calibration header whose stand-alone
// list holds trigger bit b.
void load_definition(int b) {
  std::vector<int32_t> d(20, 0);
  d[13] = 21;
  std::vector<int32_t> rec = {10, 1, 9, 9, 9, 9, 0, 0, 0, 0};
  if (b > 0) rec[6 + (b - 1) / 32] = int32_t(1u << ((b - 1) % 32));
  d.push_back(1);
  d.insert(d.end(), rec.begin(), rec.end());
  d.push_back(tr::kTriggerCheck);
  d[8] = int32_t(d.size());
  RBKRCO();
  MZBOOK(ixcons(), RCLINK.I(lk::kDAC), RCLINK.I(lk::kRCO), -3, "DAC", 23, 23, 23, 2, 0);
  int ltrct = 0, ltrdf = 0;
  MZBOOK(ixcons(), ltrct, RCLINK.I(lk::kDAC), -15, "TRCT", 5, 5, 0, 2, 0);
  MZBOOK(ixcons(), ltrdf, ltrct, -1, "TRDF", 0, 0, int(d.size()), 2, 0);
  for (size_t k = 0; k < d.size(); ++k) IQ(ltrdf + 1 + int(k)) = d[k];
}

TEST_F(FdTrig, SpecialTriggers) {
  const int bxrtst = 1 + kBXRTST % 120, other = 5;
  event(1005, 1, 1);
  const std::string no_bank = message("RTRIGS", 1, 'W', "No TRDF bank available; can't check BXRTST status");
  const std::string bxrsa = message("RTRIGS", 1, 'E', "BXRSA trigger bit undefined. Has TRCALR been called?");
  struct Case {
    const char* what;
    std::vector<int> fired;
    int bank_bit;  // -1 no TRDF bank
    bool bxrsa_defined;
    int trig;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"random trigger", {kBXRSA, kBXRTST}, -1, true, 1, {}},
      {"nothing fired", {}, -1, true, 0, {}},
      {"test trigger without TRDF", {kBXRTST}, -1, true, 0, {no_bank}},
      {"test trigger alone in the definition", {kBXRTST}, bxrtst, true, 1, {}},
      {"test trigger not alone", {kBXRTST}, other, true, 0, {}},
      {"BXRSA undefined, the definition still checked", {kBXRTST}, bxrtst, false, 1, {bxrsa}},
  };
  for (const Case& c : cases) {
    xtavo_test::reset_io_job({.event = true, .constants = true});
    event(1005, 1, 1);
    define_all();
    for (int s : c.fired) fire(s);
    if (!c.bxrsa_defined) TRMAPS.I(120 + kBXRSA) = 0;
    if (c.bank_bit >= 0) load_definition(c.bank_bit);
    xtavo_test::reset_first_calls();
    out.clear();
    int trig = -1;
    RTRIGS(trig);
    EXPECT_EQ(trig, c.trig) << c.what;
    EXPECT_EQ(lines(), c.lines) << c.what;
  }
}

TEST_F(FdTrig, TileEndcapSampleEveryFourthEvent) {
  for (int evt : {2, 4, 6, 8, 12}) {
    event(1005, 1, evt);
    fire(kMEL), fire(kMER);
    int tetr = -1;
    RTETRG(tetr);
    EXPECT_EQ(tetr, evt % 4 == 0) << evt;
  }
  event(1005, 1, 4);
  fire(kMEL);
  int tetr = -1;
  RTETRG(tetr);
  EXPECT_EQ(tetr, 0);
  out.clear();
  TRMAPS.I(120 + kMEL) = 0;
  TRMAPS.I(120 + kMER) = 0;
  xtavo_test::reset_first_calls();
  RTETRG(tetr);
  EXPECT_EQ(tetr, 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         message("RTETRG", 1, 'E', "MEL trigger bit undefined. Has TRCALR been called?"),
                         message("RTETRG", 2, 'E', "MER trigger bit undefined. Has TRCALR been called?")}));
}

}  // namespace
