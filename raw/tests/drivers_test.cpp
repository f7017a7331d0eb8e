// The unpacking and packing drivers: loading the stream from the DD banks,
// which unpackers and packers run, once per event, and the event counts.
#include "calib/tr/tr.hpp"
#include "raw/tests/dd_fixture.hpp"

using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Drivers : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(0, 5000);
  }
  // A DD bank at the head of REV link 9 with the given data words after word 1.
  static void dd_bank(const char* name, int nwords, int version, int count = -1) {
    int32_t lrev = rev();
    int32_t l = 0;
    MZBOOK(ixevent(), l, lrev, -9, name, 1, 1, nwords, 1, 0);
    const int c = count < 0 ? nwords : count;
    IQ(l + 1) = static_cast<int32_t>(static_cast<uint32_t>(c) | static_cast<uint32_t>(version) << 26);
    for (int i = 2; i <= nwords; ++i) IQ(l + i) = 1000 * static_cast<int>(name[3]) + i;
  }
  // The codes whose unpacker or packer ran, seen through the monitoring's
  // size messages (nothing is there to measure).
  std::vector<int> ran(const char* what) const {
    std::vector<int> codes;
    for (const std::string& l : lines()) {
      const auto p = l.find(std::string(what) + " failed [");
      if (p == std::string::npos) continue;
      codes.push_back(std::stoi(l.substr(l.find("for detector") + 12)));
    }
    return codes;
  }
};

std::vector<int> all_but(int skip) {
  std::vector<int> v;
  for (int k = 1; k <= 21; ++k)
    if (k != skip) v.push_back(k);
  return v;
}

}  // namespace

TEST_F(Drivers, LoadingTheStream) {
  struct Bank {
    const char* name;
    int nwords, version, count;
  };
  struct Case {
    const char* what;
    std::vector<Bank> banks;  // booked in this order: the last is the head
    int ntotal;
    const char* message;
  } cases[] = {
      {"version 1: two banks", {{"DDLU", 3, 1, -1}, {"DDCD", 4, 1, -1}, {"DDOU", 5, 1, -1}}, 1 + 4 + 3 + 2, nullptr},
      {"version 3: three banks", {{"DDLU", 3, 3, -1}, {"DDCD", 4, 3, -1}, {"DDOU", 5, 3, -1}}, 1 + 4 + 3 + 2, nullptr},
      {"corrupt third bank", {{"DDLU", 3, 3, 2}, {"DDCD", 4, 3, -1}, {"DDOU", 5, 3, -1}}, 1 + 4 + 3,
       "Corrupt DD bank"},
      {"version 0 at 30001", {{"DDOU", 30000, 0, -1}}, 30000, nullptr},
      {"version 0 past 30001", {{"DDOU", 30001, 0, -1}}, 1,
       "DD bank produced by overflow, cannot be trusted, unpacking aborted"},
      {"too big", {{"DDCD", 40000, 3, -1}, {"DDOU", 20000, 3, -1}}, 20000, "DD bank too big for internal buffer"},
      {"the whole buffer", {{"DDOU", 50000, 3, -1}}, 50000, nullptr},
      {"one word past the buffer", {{"DDOU", 50001, 3, -1}}, 1, "DD bank too big for internal buffer"},
      {"no bank", {}, 1, "No DD compressed data bank found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xtavo_test::new_event();
    out.clear();
    for (const Bank& b : c.banks) dd_bank(b.name, b.nwords, b.version, b.count);
    DDGET();
    EXPECT_EQ(DDBUFF(1), c.ntotal);
    if (c.message != nullptr) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
    // The head bank's words come first.
    if (!c.banks.empty() && c.ntotal > 1) {
      EXPECT_EQ(DDBUFF(2), 1000 * int(c.banks.back().name[3]) + 2);
    }
  }
  // Version 1 and 3: DDOU, then DDCD, and DDLU only for version 3.
  xtavo_test::new_event();
  dd_bank("DDLU", 3, 1);
  dd_bank("DDCD", 4, 1);
  dd_bank("DDOU", 5, 1);
  DDGET();
  EXPECT_EQ(DDBUFF(6), 1000 * 'D' + 2);  // DDCD's word 2 after DDOU's four
}

TEST_F(Drivers, UnpackSelection) {
  DDMCN.I(dd::kMonitor) = 1;  // every unpacker run leaves its size message
  struct Step {
    std::vector<int32_t> codes;
    std::vector<int> ran;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"all but FD", {{{0}, all_but(14)}}},
      {"twice once, negative again", {{{4}, {4}}, {{4}, {}}, {{-4}, {4}}}},
      {"an invalid entry stops the call", {{{4, 22}, {}}, {{4}, {4}}}},
      {"no count", {{{}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRO.I(cro::header(hword::kEvt)) += 1;
    for (const Step& s : c.steps) {
      out.clear();
      DDUNPK(s.codes.data(), static_cast<int>(s.codes.size()));
      EXPECT_EQ(ran("DDDSIZ"), s.ran) << out;
    }
  }
  EXPECT_TRUE(printed("User requested NDET=     0, no action taken")) << out;
  CRO.I(cro::header(hword::kEvt)) += 1;
  out.clear();
  const int32_t bad[] = {4, 22};
  DDUNPK(bad, 2);
  EXPECT_TRUE(printed("Invalid subdetector requested:   22, exiting")) << out;

  // DDUBAT runs FD too, and counts the event.
  CRO.I(cro::header(hword::kEvt)) += 1;
  out.clear();
  DDUBAT();
  std::vector<int> all;
  for (int k = 1; k <= 21; ++k) all.push_back(k);
  EXPECT_EQ(ran("DDDSIZ"), all);
  EXPECT_EQ(DDMCN.I(dd::kRawPacked), 1);

  // A switch off marks the code done all the same.
  CRO.I(cro::header(hword::kEvt)) += 1;
  DDCONS.I(dd::kUnpackSw + 4) = 0;
  const int32_t tb = 4;
  out.clear();
  DDUNPK(&tb, 1);
  DDCONS.I(dd::kUnpackSw + 4) = 1;
  DDUNPK(&tb, 1);
  EXPECT_TRUE(ran("DDDSIZ").empty()) << out;
}

TEST_F(Drivers, PackLevels) {
  DDMCN.I(dd::kMonitor) = 1;  // every packer run leaves its size message
  struct Case {
    const char* what;
    std::vector<int> levels;
    std::vector<int> ran;
  } cases[] = {
      {"level 4", {4}, {1, 2, 3, 19}},
      {"level 4 twice", {4, 4}, {1, 2, 3, 19}},
      {"level 8 packs FD", {8}, {14, 20}},
      {"level 5", {5}, {4, 5, 6, 7, 8, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRO.I(cro::header(hword::kEvt)) += 1;
    out.clear();
    for (int l : c.levels) DDRBAT(l);
    EXPECT_EQ(ran("DDRSIZ"), c.ran) << out;
  }
  CRO.I(cro::header(hword::kEvt)) += 1;
  out.clear();
  const int32_t all[] = {0};
  DDPACK(all, 1);
  EXPECT_EQ(ran("DDRSIZ"), all_but(14));

  // One count an event, however many levels; an unknown level counts too.
  DDMCN.I(2) = 0;
  CRO.I(cro::kEventsRead) = 41;
  for (int l = 3; l <= 9; ++l) DDRBAT(l);
  EXPECT_TRUE(printed("Unrecognized processing level:     3"));
  EXPECT_EQ(DDMCN.I(2), 1);
  CRO.I(cro::kEventsRead) = 42;
  DDRBAT(4);
  EXPECT_EQ(DDMCN.I(2), 2);
}

TEST_F(Drivers, RepackingAppendsASecondBlock) {
  book_words("SCRA", da(), 17, std::vector<int32_t>(50, 1));
  const int32_t sc = 17, again = -17;
  DDPACK(&sc, 1);
  const int first_end = PTROUT();
  DDPACK(&sc, 1);
  EXPECT_EQ(PTROUT(), first_end);
  DDPACK(&again, 1);
  const int len = PTROUT() - first_end;
  EXPECT_EQ(PTROUT() - 2, 2 * len);
  EXPECT_EQ(DDBUFF(first_end) & 63, 17);
  for (int i = 0; i < len; ++i) EXPECT_EQ(DDBUFF(2 + i), DDBUFF(first_end + i)) << i;
}

TEST_F(Drivers, EventWithoutDaPacksNothingButWritesTheBanks) {
  MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(rev() - 3), "L");
  RCLINK.I(lk::kDA) = 0;
  for (int l = 4; l <= 9; ++l) DDRBAT(l);
  const int lout = LQ(rev() - 9);
  ASSERT_GT(lout, 0);
  EXPECT_EQ(IQ(lout - 4), fortran::hollerith("DDOU"));
}

TEST_F(Drivers, MonitoringSumsPerEventClass) {
  DDMCN.I(dd::kMonitor) = 1;
  TRMAPS.I(120 + 73) = 40;                   // BXRSA on trigger bit 40
  CRO.I(cro::header(hword::kTrwc)) = 1 << 7;            // bit 40: word 2, bit 8
  CRO.I(cro::header(hword::kEvty)) = 1 << 17;          // bit 18: electron pairs
  book_words("SCRA", da(), 17, std::vector<int32_t>(50, 1));
  const int32_t sc = 17;
  DDPACK(&sc, 1);
  DDLOGN(0);
  drop_da_link(17);
  DDGET();
  const int32_t again = -17;
  DDUNPK(&again, 1);
  int raw = 0, ierr = 0, block = 0;
  DDRSIZ(17, raw, ierr);
  DDDSIZ(17, block, ierr);
  EXPECT_GT(block, 1);
  // Classes 1, 2 and 4 for each quantity; 3, 5 and 6 untouched.
  for (int q0 : {dd::kRawPacked, dd::kRawUnpacked, dd::kDdPacked, dd::kDdUnpacked}) {
    const int size = q0 == dd::kRawPacked || q0 == dd::kRawUnpacked ? raw : block;
    for (int c = 1; c <= 6; ++c) {
      SCOPED_TRACE(q0 * 10 + c);
      const bool in = c == 1 || c == 2 || c == 4;
      EXPECT_EQ(DDMCN.I(q0 + 21 * (c - 1) + 17), in ? size : 0);
      EXPECT_EQ(DDMCN.I(q0 + 21 * (c - 1) + 17 + dd::kCountOffset), in ? 1 : 0);
    }
  }
  TRMAPS.I(120 + 73) = 0;
}
