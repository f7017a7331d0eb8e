// The express-line ntuples' column blocks: names, types, packing, ranges
// and bound words as declared, then read back from the histogram file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/pid/pid.hpp"
#include "physics/selection/hi.hpp"
#include "testing/cards.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"

namespace {

struct Col {
  std::string block;
  char type;
  int bits;
  bool range;
  double lo, hi;
  int elems;
  bool operator==(const Col&) const = default;
};
using Cols = std::map<std::string, Col>;

class HiBlocks : public xtavo_test::JobTest {
 protected:
  xtavo_test::ScratchDir dir;
  void SetUp() override {
    JobTest::SetUp();
    FFINIT(0);
    FFSET("SIZE", 12);
    hi::reset();
    LLCONS.clear();
    IDMUCT.clear();
    GCCOM.clear();
  }
  void TearDown() override {
    hi::reset();
    GCCOM.clear();
    hbook::reset_all();
    JobTest::TearDown();
  }
  void open(const char* top, const char* opt) {
    int lrecl = 1024, istat = -1;
    HROPEN(31, top, dir.path("hi.hbook"), opt, lrecl, istat);
    ASSERT_EQ(istat, 0);
  }
  // The set-up with ntuple 7 of this text (the histogram file open), with
  // a change to the defaults before the run set-up.
  void define(const std::string& text, const std::function<void()>& change = {}) {
    open("HISTO", "N");
    HIINIT();
    ASSERT_TRUE(xtavo_test::read_cards("HINTM1 7" + (text.empty() ? std::string() : " '" + text + "'")));
    if (change) change();
    out.clear();
    HISETR();
  }
  static Cols columns(const hbook::Hist* h) {
    Cols c;
    if (!h) return c;
    for (const hbook::Column& k : h->cols)
      c[k.name] = {k.block, k.type, k.bits, k.has_range, k.lo, k.hi, k.elems};
    return c;
  }
  // The address a column is bound to.
  static const void* word(const std::string& name) {
    const hbook::Hist* h = hbook::find(7);
    if (!h) return nullptr;
    for (const hbook::Column& k : h->cols)
      if (k.name == name) return k.addr;
    return nullptr;
  }
  static std::vector<std::string> names(const std::string& block) {
    std::vector<std::string> v;
    if (const hbook::Hist* h = hbook::find(7))
      for (const hbook::Column& k : h->cols)
        if (k.block == block) v.push_back(k.name);
    return v;
  }
  // The ntuple written to the file, the memory forgotten, and read back.
  Cols round_trip() {
    int icycle = 0;
    HCDIR("//HISTO", " ");
    HROUT(0, icycle, " ");
    HREND("HISTO");
    hbook::reset_all();
    open("BACK", " ");
    HRIN(0, 9999, 0);
    HCDIR("//PAWC", " ");
    Cols c = columns(hbook::find(7));
    HREND("BACK");
    return c;
  }
};

TEST_F(HiBlocks, SplitInMatchingFull) {
  define("SPL2 MF");
  EXPECT_EQ(names("SPL2"),
            (std::vector<std::string>{"NJETTMF", "EJ1TMF",  "DEJ1TMF", "MJ1TMF",  "MULJ1TMF", "TJ1TMF",  "CTJ1TMF",
                                      "PHJ1TMF", "EJ2TMF",  "DEJ2TMF", "MJ2TMF",  "MULJ2TMF", "TJ2TMF",  "CTJ2TMF",
                                      "PHJ2TMF", "NJETDMF", "Y12MF",   "Y23MF",   "Y34MF",    "Y45MF",   "EJ1DMF",
                                      "DEJ1DMF", "MJ1DMF",  "MULJ1DMF", "TJ1DMF", "CTJ1DMF",  "PHJ1DMF", "EJ2DMF",
                                      "DEJ2DMF", "MJ2DMF",  "MULJ2DMF", "TJ2DMF", "CTJ2DMF",  "PHJ2DMF"}));
  EXPECT_EQ(word("NJETTMF"), HISPL2.at(239));
  EXPECT_EQ(word("NJETDMF"), HISPL2.at(244));
  EXPECT_EQ(word("Y45MF"), HISPL2.at(248));
  EXPECT_EQ(word("EJ1TMF"), HISPL2.at(hispl2::jet(4, 1, 1, hispl2::kEj)));
  EXPECT_EQ(word("MULJ2DMF"), HISPL2.at(hispl2::jet(4, 2, 2, hispl2::kMulj)));
  const Cols before = columns(hbook::find(7));
  const Cols back = round_trip();
  EXPECT_EQ(back, before);
  ASSERT_EQ(back.count("NJETTMF"), 1u);
  EXPECT_EQ(back.at("NJETTMF").type, 'I');
  EXPECT_EQ(back.at("NJETTMF").bits, 3);
  EXPECT_EQ(back.at("MULJ1DMF").bits, 8);
  EXPECT_EQ(back.at("Y12MF").type, 'R');
}

TEST_F(HiBlocks, RestFrameCategoriesFollowTheSelection) {
  // ROFE alone: the ten RN columns; with the default selection (GAMM and
  // LEPT in the basic variant, LEPJ in GF) all eight categories.
  define("ROFE GF");
  EXPECT_EQ(names("ROFE"), (std::vector<std::string>{"RNMASSGF", "RNMOMEGF", "RNACOPGF", "RNACOLGF", "RNMUL1GF",
                                                      "RNE1GF", "RNCTH1GF", "RNMUL2GF", "RNE2GF", "RNCTH2GF"}));
  EXPECT_EQ(word("RNMASSGF"), HIROFE.at(89));
  hbook::reset_all();
  SetUp();
  define("+ROFE GF");
  const std::vector<std::string> all = names("ROFE");
  EXPECT_EQ(all.size(), 10u + 7u * 11u);
  EXPECT_EQ(word("RLJCTHRGF"), HIROFE.at(89 + 5 * 11 + 10));
  EXPECT_EQ(word("RGMASSGF"), HIROFE.at(89 + 11));
  const Cols before = columns(hbook::find(7));
  const Cols back = round_trip();
  EXPECT_EQ(back, before);
  EXPECT_EQ(back.at("RPJMUL2GF").bits, 8);
}

TEST_F(HiBlocks, LowMultiplicitySubsets) {
  define("LOWM", [] { HILOFF.I(2) = 0; });
  const Cols before = columns(hbook::find(7));
  std::vector<std::string> blocks;
  if (const hbook::Hist* h = hbook::find(7)) blocks = h->blocks;
  EXPECT_EQ(blocks, (std::vector<std::string>{"LOWMPART", "LOWMFD", "LOWMSW", "LOWMSG"}));
  EXPECT_EQ(word("LMNPARTS"), LMPTS.at(1));
  EXPECT_EQ(word("LMPX"), LMPTS.at(2));
  EXPECT_EQ(word("LMPY"), LMPTS.at(502));
  EXPECT_EQ(word("LMNSW"), LMSWDA.at(1));
  const Cols back = round_trip();
  EXPECT_EQ(back, before);
  EXPECT_EQ(back.at("LMSTAT").type, 'I');
  EXPECT_EQ(back.at("LMSTAT").elems, 500);
  EXPECT_TRUE(back.at("LMNPARTS").range);
  EXPECT_EQ(back.at("LMNPARTS").hi, 500);
  EXPECT_EQ(back.at("LMMHMTC").hi, 1);
  EXPECT_EQ(back.count("LMNTRK"), 0u);
}

TEST_F(HiBlocks, DefaultNtupleRoundTrip) {
  define("");
  // GAMM: two photons in the basic variant, none for a third; the GF
  // columns on the photon's words.
  const std::vector<std::string> gamm = names("GAMM");
  EXPECT_EQ(gamm, (std::vector<std::string>{"NGAM", "WGAM1", "EGAM1", "CGAM1", "PHGAM1", "WGAM2", "EGAM2", "CGAM2",
                                            "PHGAM2", "CTHJG1GF", "RHOJG1GF", "CTHJG2GF", "RHOJG2GF"}));
  EXPECT_EQ(word("WGAM2"), HIGAMM.at(8));
  EXPECT_EQ(word("CTHJG1GF"), HIGAMM.at(6));
  EXPECT_EQ(word("ROOTS"), HIADMI.at(27));
  EXPECT_EQ(word("ESW2"), HIGNPR.at(26));
  EXPECT_EQ(word("EECAL"), HIGNPR.at(hignpr::kEecal));
  EXPECT_EQ(word("PHMISGE"), HIEFLO.at(7));
  EXPECT_EQ(word("ACOPF" "MF"), HIEFLO.at(36 + 12));
  EXPECT_EQ(word("ACOL2C"), HIAA2J.at(hiaa2j::kAcol2));
  EXPECT_EQ(word("ACOPDMF"), HIAA2J.at(20));
  EXPECT_EQ(word("EVBSEL"), HIBTAG.at(33));
  EXPECT_EQ(word("J2BTNNGF"), HIBTAG.at(16));
  EXPECT_EQ(word("FLGLPJ3"), HILEPJ.at(2 + 32 + 13));
  EXPECT_EQ(word("RHOJLJ3"), HILEPJ.at(2 + 32 + 15));
  EXPECT_EQ(word("KZCTJ2GF"), HIKFIT.at(24 + 24));
  EXPECT_EQ(word("XTRA1"), HIMCAR.at(136));
  EXPECT_EQ(word("MASSFJ"), HIJETS.at(96));
  const Cols before = columns(hbook::find(7));
  const Cols back = round_trip();
  EXPECT_EQ(back.size(), before.size());
  EXPECT_EQ(back, before);
  EXPECT_EQ(back.at("QLEP1").lo, -3);
  EXPECT_EQ(back.at("QJETS").hi, 15);
  EXPECT_EQ(back.at("TRIG4").type, 'U');
  EXPECT_EQ(back.at("RUN").bits, 16);
  EXPECT_EQ(back.at("EVENT").bits, 32);
  EXPECT_EQ(back.at("CTJETS").elems, 10);
}

TEST_F(HiBlocks, RefusedVariantsAndCounts) {
  define("", [] { HIFLAG.I(hif::kLjeflo) = 2; });
  HBNT(9, "refusals", " ");
  struct Case {
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {[] { HIBKJE(9, 0); }, "HIBKJE-   1- E"},
      {[] { HIBKAD(9, 2); }, "HIBKAD-   1- E"},
      {[] { HIBKMC(0, 0); }, "HIBKMC-   1- E"},
      {[] { HIBKLJ(9, 1); }, "HIBKLJ-   2- E"},
      {[] { HIFLAG.I(hif::kNgam) = 0, HIBKGA(9, 0); }, "Can not define the GAMM block NGMAXI=0"},
      {[] { HIFLAG.I(hif::kNlept) = 4, HIBKLE(9, 0); }, "Can not define the LEPT block for 4 objects"},
  };
  for (const Case& c : cases) {
    out.clear();
    c.call();
    EXPECT_EQ(count_lines(c.text), 1) << c.text << "\n" << out;
    EXPECT_TRUE(columns(hbook::find(9)).empty()) << c.text;
  }
}

}  // namespace
