// The vertex-chamber block: the unpacker against blocks encoded here field
// by field, the run-condition banks written and read back, and the packer
// against the same encoder, its limits and its round trips through the DD
// banks.
#include <cmath>
#include <cstdlib>

#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

using Words = std::vector<int32_t>;

// Sector readout codes by sector number, as the chamber's crates name them.
constexpr uint32_t kCodes[36] = {0x101, 0x111, 0x102, 0x112, 0x201, 0x211, 0x301, 0x311, 0x302, 0x312, 0x202, 0x212,
                                 0x401, 0x411, 0x402, 0x412, 0x501, 0x511, 0x601, 0x611, 0x602, 0x612, 0x701, 0x711,
                                 0x801, 0x811, 0x802, 0x812, 0x702, 0x712, 0x901, 0x911, 0x902, 0x912, 0xA01, 0xA11};

// One hit: wire, TDC, raw z, 6-bit ADC and the signed tracks using it.
struct Hit {
  int wire;
  uint32_t tdc, z, adc;
  std::vector<int> tracks = {};
};
struct Sector {
  int number;
  std::vector<Hit> hits;  // in wire order
};

// The run conditions as their codes in the stream.
struct Conditions {
  uint32_t t1 = 51, t2 = 204, p = 131072, r1 = 1861, r2 = 1023, x = 0xCAFE1234u, y = 0xABC;
  uint32_t a5 = 960412, a4 = 960413, a7 = 235959, a6 = 120000, a3 = 5, ap = 0x5A5;
};

// The CVRA word of a hit with n hits on its wire.
uint32_t cvra_word(const Hit& h, int n) {
  return static_cast<uint32_t>(h.wire) | (static_cast<uint32_t>(n) & 7u) << 5 | ((h.adc >> 5) & 1u) << 8 | h.z << 9 |
         ((h.adc >> 4) & 1u) << 15 | h.tdc << 16 | (h.adc & 15u) << 28;
}

int on_wire(const Sector& s, int wire) {
  int n = 0;
  for (const Hit& h : s.hits) n += h.wire == wire;
  return n;
}

Words cvra_words(const std::vector<Sector>& sectors) {
  Words w;
  for (const Sector& s : sectors) {
    w.push_back(static_cast<int32_t>(kCodes[s.number - 1] | (2u * s.hits.size() + 1u) << 16));
    for (const Hit& h : s.hits) w.push_back(static_cast<int32_t>(cvra_word(h, on_wire(s, h.wire))));
  }
  return w;
}

// The block of a scheme as the layout reads it.
std::vector<uint32_t> encode(int scheme, int nctrk, const Conditions* rc, const std::vector<Sector>& sectors) {
  BitWriter w;
  const int nbits = scheme == 8 ? 8 : 7;
  if (scheme >= 2) {
    w.put(static_cast<uint32_t>(nctrk), nbits);
    w.next_word();
  }
  w.put(static_cast<uint32_t>(sectors.size()), 16);
  if (rc) {
    const int rb = scheme <= 4 ? 8 : 11;
    w.put(rc->t1, 8), w.put(rc->t2, 8), w.put(rc->p, 18), w.put(rc->r1, rb), w.put(rc->r2, rb);
    w.put(rc->x, 32), w.put(rc->y, 12);
    if (scheme >= 5) w.put(rc->a5, 20), w.put(rc->a4, 20), w.put(rc->a7, 18), w.put(rc->a6, 18), w.put(rc->a3, 3);
    if (scheme >= 7) w.put(rc->ap, 12);
  }
  const bool tracks = scheme >= 2 && (scheme < 6 || nctrk > 0);
  for (const Sector& s : sectors) {
    uint32_t map = 0;
    for (const Hit& h : s.hits) map |= 1u << (h.wire - 1);
    w.put(static_cast<uint32_t>(s.number), 6), w.put(static_cast<uint32_t>(s.hits.size()), 8), w.put(map, 18);
    int prev = 0;
    for (const Hit& h : s.hits) {
      w.put(h.wire == prev ? 1 : 0, 1);
      prev = h.wire;
      if (tracks) {
        w.put(static_cast<uint32_t>(h.tracks.size()), 2);
        for (int t : h.tracks) w.put(static_cast<uint32_t>(std::abs(t)), nbits), w.put(t > 0 ? 1 : 0, 1);
      }
      w.put(h.tdc, 12), w.put(h.z, 6), w.put(h.adc, 6);
    }
  }
  return w.block(1, scheme);
}

// The CV hit codes of track t in stream order, and its CTTS words 4 and 5.
Words hit_list(const std::vector<Sector>& sectors, int t) {
  Words codes;
  for (const Sector& s : sectors) {
    int axial = 0, stereo = 0;
    for (const Hit& h : s.hits) {
      const bool ax = h.wire <= 12;
      const int n = ax ? ++axial : ++stereo;
      for (int u : h.tracks)
        if (std::abs(u) == t)
          codes.push_back(1000000 + 10000 * (ax ? s.number : s.number + 36) + 100 * n + (u > 0 ? 2 : 1));
    }
  }
  return codes;
}
int32_t cv_counts(const Words& codes) {
  int32_t n = 0;
  for (int32_t c : codes)
    if (std::abs(c) / 1000000 % 10 == 1) n += (std::abs(c) / 10000) % 100 <= 36 ? 1 : 100;
  return n;
}

// A busy enough event: axial and stereo hits, several hits on a wire, the
// largest values of each field, hits on up to three tracks.
std::vector<Sector> sample_sectors() {
  return {
      {7,
       {{1, 4095, 63, 63, {1}},
        {1, 17, 1, 16, {-2}},
        {5, 2048, 32, 32, {}},
        {12, 1, 0, 15, {1, 2, -3}},
        {13, 300, 40, 33, {-1}},
        {13, 301, 41, 34, {}},
        {18, 0, 0, 0, {3}}}},
      {36, {{2, 77, 7, 7, {2}}}},
      {1, {{14, 1000, 10, 48, {1, -3}}}},
  };
}

class Cv : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(0, 5000);
    CRO.I(cro::header(hword::kDate)) = 960412;
  }
  static void unpack(const std::vector<uint32_t>& block) {
    DDBUFF(1) = 1 + static_cast<int>(block.size());
    for (size_t i = 0; i < block.size(); ++i) DDBUFF(2 + static_cast<int>(i)) = static_cast<int32_t>(block[i]);
    DDCVUP();
  }
  static int cvra() { return da_link(1); }
  static int sub(int l, int j) { return l > 0 && IQ(l - 3) >= j ? LQ(l - j) : 0; }
  static Words bank(int l) { return l > 0 ? words(l) : Words{}; }
  static int cd() { return LQ(rev() - 4); }
  static int ct() { return sub(cd(), 4); }
  static int ctts(int t) { return sub(ct(), t); }
  static Words ctth(int t) { return bank(sub(ctts(t), 1)); }

  // CT with n tracks under CD, each CTTS with its hit list.
  static void book_tracks(const std::vector<Words>& lists, int nlinks = -1) {
    const int n = nlinks < 0 ? static_cast<int>(lists.size()) : nlinks;
    int32_t lct = 0, lcd = cd();
    MZBOOK(ixevent(), lct, lcd, -4, "CT", n, n, 1, 2, 0);
    IQ(lct + 1) = n;
    for (int t = 1; t <= n; ++t) {
      const Words& codes = lists[static_cast<size_t>(t <= static_cast<int>(lists.size()) ? t - 1 : 0)];
      Words ts(48, 0);
      ts[3] = static_cast<int32_t>(codes.size()), ts[4] = cv_counts(codes);
      const int l = book_words("CTTS", ct(), t, ts, 5);
      Words th = codes;
      th.push_back(0), th.push_back(0);
      book_words("CTTH", l, 1, th, 3);
    }
  }
  static void drop_tracks() {
    if (ct() > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(cd() - 4), "L");
  }
  // The event's CV raw data: CVRA, and for real data its run-condition banks
  // in the ten-word layout.
  static void book_cvra(const std::vector<Sector>& sectors, const Words* cvrh = nullptr, int32_t x = 0,
                        int32_t y = 0, int32_t ap = 0) {
    const int l = book_words("CVRA", da(), 1, cvra_words(sectors), 9);
    if (!cvrh) return;
    book_words("CVRH", l, 4, *cvrh);
    book_words("CVRR", l, 1, {0, y << 16, ap});
    book_words("CVRP", l, 3, {x});
  }
  // Packs CV into the DD banks, drops what the unpacker rebuilds and unpacks.
  void round_trip() {
    const int32_t code = 1;
    DDPACK(&code, 1);
    DDLOGN(0);
    drop_da_link(1);
    drop_tracks();
    DDGET();
    const int32_t again = -1;
    DDUNPK(&again, 1);
  }
};

// Bits [at, at + n) of a block, bit 0 the lowest bit of its first word.
uint32_t field(const std::vector<uint32_t>& b, int at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(at + i);
    if (k / 32 < b.size() && ((b[k / 32] >> (k % 32)) & 1u)) v |= 1u << i;
  }
  return v;
}

TEST_F(Cv, SchemeOneCarriesNeitherConditionsNorTracks) {
  const std::vector<Sector> s = {{5, {{2, 11, 12, 13}, {2, 21, 22, 53}, {14, 4095, 63, 63}}}, {36, {{18, 1, 1, 1}}}};
  unpack(encode(1, 0, nullptr, s));
  ASSERT_GT(cvra(), 0);
  EXPECT_EQ(words(cvra()), cvra_words(s));
  EXPECT_EQ(IQ(cvra() - 2), 9);
  for (int j = 1; j <= 9; ++j) EXPECT_EQ(LQ(cvra() - j), 0) << j;
  EXPECT_EQ(ct(), 0);
  EXPECT_FALSE(printed("DDCV")) << out;
}

TEST_F(Cv, FullSchemeRebuildsRawBankTracksAndConditions) {
  const std::vector<Sector> s = sample_sectors();
  const Conditions rc;
  unpack(encode(8, 3, &rc, s));
  EXPECT_EQ(words(cvra()), cvra_words(s));
  // Temperatures 19 and 25 degrees, ramp voltages 100.0049 and 54.97.
  const int32_t p = 5300000 + static_cast<int32_t>(std::lround(1e6 * 131072 / 262143));
  EXPECT_EQ(bank(sub(cvra(), 4)), (Words{5, 235959, 960412, p, 120000, 960413, 1900, 2500, 10000, 5497}));
  EXPECT_EQ(bank(sub(cvra(), 1)), (Words{0, 0xABC << 16, 0x5A5}));
  EXPECT_EQ(bank(sub(cvra(), 3)), (Words{static_cast<int32_t>(0xCAFE1234u)}));
  ASSERT_GT(ct(), 0);
  EXPECT_EQ(IQ(ct() - 3), 3);
  EXPECT_EQ(IQ(ct() + 1), 3);
  for (int t = 1; t <= 3; ++t) {
    SCOPED_TRACE(t);
    const Words codes = hit_list(s, t);
    Words want = codes;
    want.push_back(0), want.push_back(0);
    EXPECT_EQ(ctth(t), want);
    EXPECT_EQ(IQ(ctts(t) + 4), static_cast<int32_t>(codes.size()));
    EXPECT_EQ(IQ(ctts(t) + 5), cv_counts(codes));
    EXPECT_EQ(IQ(ctts(t) - 1), 48);
  }
  // Track 1: sector 7 wire 1 first hit (+), wire 12 (+), wire 13 (-); sector 1 stereo (+).
  EXPECT_EQ(ctth(1)[0], 1070102);
  EXPECT_EQ(ctth(1)[2], 1430101);
  EXPECT_EQ(ctth(1)[3], 1370102);
  EXPECT_FALSE(printed("DDCV")) << out;
}

// Which schemes and events carry run conditions: the sector behind them is
// read right either way, and the banks are there exactly when they are.
TEST_F(Cv, RunConditionsBySchemeAndEvent) {
  struct Case {
    int scheme;
    bool simulated;
    int nsect;
    bool carried;
  } cases[] = {
      {2, false, 1, false}, {3, false, 1, true}, {3, false, 0, false}, {3, true, 1, true},  {4, false, 0, true},
      {4, true, 1, false},  {5, false, 1, true}, {6, false, 0, true},  {7, false, 1, true}, {8, false, 0, true},
      {8, true, 1, false},  {8, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scheme << " " << c.simulated << " " << c.nsect);
    SetUp();
    set_experiment(c.simulated ? 1000 : 0, 5000);
    std::vector<Sector> s;
    if (c.nsect) s.push_back({3, {{4, 99, 9, 9, {1}}}});
    const Conditions rc;
    unpack(encode(c.scheme, 1, c.carried ? &rc : nullptr, s));
    EXPECT_EQ(words(cvra()), cvra_words(s));
    const int lh = sub(cvra(), 4);
    EXPECT_EQ(lh > 0, c.carried);
    EXPECT_EQ(sub(cvra(), 1) > 0, c.carried);
    EXPECT_EQ(sub(cvra(), 3) > 0, c.carried);
    if (lh > 0) {
      // The basic set has 8-bit ramp voltages and the defaults of the rest.
      const Words h = words(lh);
      EXPECT_EQ(h[0], c.scheme <= 4 ? 1 : 5);
      // 1861 in 8 bits is 69: 29.76 V.
      EXPECT_EQ(h[8], c.scheme <= 4 ? 2976 : 10000);
      EXPECT_EQ(words(sub(cvra(), 1))[2], c.scheme >= 7 ? 0x5A5 : 0);
    }
    if (c.nsect) {
      EXPECT_EQ(ctth(1), (Words{1030102, 0, 0}));
    }
    EXPECT_FALSE(printed("DDCV")) << out;
  }
}

TEST_F(Cv, TemperatureCodeLimits) {
  struct Case {
    uint32_t code;
    int32_t stored;
  } cases[] = {{255, 2700}, {0, 1700}, {51, 1900}};
  for (const Case& c : cases) {
    SetUp();
    Conditions rc;
    rc.t1 = rc.t2 = c.code;
    unpack(encode(8, 0, &rc, {}));
    const Words h = bank(sub(cvra(), 4));
    ASSERT_EQ(h.size(), 10u);
    EXPECT_EQ(h[6], c.stored);
    EXPECT_EQ(h[7], c.stored);
    EXPECT_EQ(IQ(cvra() - 1), 0);
  }
}

TEST_F(Cv, BadSectorsEndTheUnpackingAfterTheLastWholeSector) {
  struct Case {
    std::vector<uint32_t> fields;  // (value, bits) pairs of the bad record
    const char* message;
  } cases[] = {
      // Map 0 but one hit.
      {{4, 6, 1, 8, 0, 18, 0, 1, 1, 12, 1, 6, 1, 6}, "Corrupt CV data: continuation bit invalid"},
      // The first hit continues a wire.
      {{4, 6, 1, 8, 8, 18, 1, 1, 1, 12, 1, 6, 1, 6}, "Corrupt CV data: continuation bit invalid"},
      // Two wires in the map, a third opened.
      {{4, 6, 3, 8, 3, 18, 0, 1, 1, 24, 0, 1, 1, 24, 0, 1, 1, 24}, "Corrupt CV data: continuation bit invalid"},
      {{37, 6, 1, 8, 1, 18}, "Invalid CV sector number:    37"},
      {{0, 6, 1, 8, 1, 18}, "Invalid CV sector number:     0"},
      {{4, 6, 0, 8, 1, 18}, "Invalid # of CV hits:     0 in sector     4"},
      {{4, 6, 127, 8, 1, 18}, "Invalid # of CV hits:   127 in sector     4"},
      // The record runs past the block.
      {{4, 6, 100, 8, 1, 18, 0, 1}, "Corrupt CV dense data: sector   4 past the block"},
  };
  const std::vector<Sector> good = {{9, {{3, 5, 6, 7}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    BitWriter w;
    w.put(2, 16);
    w.put(9, 6), w.put(1, 8), w.put(1u << 2, 18), w.put(0, 1), w.put(5, 12), w.put(6, 6), w.put(7, 6);
    for (size_t i = 0; i + 1 < c.fields.size(); i += 2) w.put(c.fields[i], static_cast<int>(c.fields[i + 1]));
    unpack(w.block(1, 1));
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_EQ(words(cvra()), cvra_words(good));
  }
}

TEST_F(Cv, EightHitsOnAWire) {
  Sector s{2, {}};
  for (int i = 0; i < 8; ++i) s.hits.push_back({6, static_cast<uint32_t>(i), 1, 1});
  unpack(encode(1, 0, nullptr, {s}));
  EXPECT_TRUE(printed("Too many hits found for single CV wire")) << out;
  EXPECT_EQ(IQ(cvra() - 1), 0);
  s.hits.pop_back();
  SetUp();
  unpack(encode(1, 0, nullptr, {s}));
  EXPECT_EQ(words(cvra()), cvra_words({s}));
  EXPECT_EQ((words(cvra())[1] >> 5) & 7, 7);
}

TEST_F(Cv, HeaderAndExistingBank) {
  unpack({1u | 9u << 6 | 1u << 16});
  EXPECT_TRUE(printed("Invalid CV header: CV code=  1(shd be 1), packing code=  9(shd be 1- 8)")) << out;
  EXPECT_EQ(cvra(), 0);
  SetUp();
  DDBUFF(1) = 1;
  DDCVUP();
  EXPECT_TRUE(printed("Unable to find start of packed CV data")) << out;

  struct Case {
    int override;
    const char* message;
    bool rebuilt;
  } cases[] = {{0, "CVRA bank exists, ignoring CV dense data", false},
               {1, "CVRA bank already exists, dropping to recreate", true}};
  const std::vector<Sector> s = {{4, {{1, 1, 1, 1}}}};
  for (const Case& c : cases) {
    SetUp();
    book_words("CVRA", da(), 1, {42}, 9);
    DDPARM.I(dd::kOverride) = c.override;
    unpack(encode(1, 0, nullptr, s));
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_EQ(words(cvra()), c.rebuilt ? cvra_words(s) : Words{42});
  }
}

TEST_F(Cv, ExistingTrackBanks) {
  set_experiment(1000, 5000);
  const std::vector<Sector> s = {{4, {{1, 1, 1, 1, {1}}, {2, 1, 1, 1, {2}}, {13, 1, 1, 1, {-1}}}}};
  // CT with the wrong number of links is booked again.
  book_tracks({{2030001}, {2030002}, {2030003}});
  unpack(encode(8, 2, nullptr, s));
  EXPECT_TRUE(printed("Inconsist CT links:     3, expected=     2,rebooking")) << out;
  EXPECT_EQ(ctth(1), (Words{1040102, 1400101, 0, 0}));
  EXPECT_EQ(ctth(2), (Words{1040202, 0, 0}));

  // A hit list holding only jet-chamber hits stays, the CV hits follow them;
  // one holding CV hits already is cleared.
  SetUp();
  set_experiment(1000, 5000);
  book_tracks({{2030001, 2030002}, {1040101}});
  IQ(ctts(1) + 6) = 2;
  unpack(encode(8, 2, nullptr, s));
  EXPECT_EQ(count_lines("Existing CTTS, CTTH banks inconsist, clearing CTTH"), 1) << out;
  EXPECT_EQ(ctth(1), (Words{2030001, 2030002, 1040102, 1400101, 0, 0}));
  EXPECT_EQ(IQ(ctts(1) + 5), 101);
  EXPECT_EQ(ctth(2), (Words{1040202, 0, 0}));
}

// Candidates beyond NCTRK or numbered 0 have no track to go to.
TEST_F(Cv, CandidatesWithoutTrack) {
  set_experiment(1000, 5000);
  const std::vector<Sector> s = {{4, {{1, 1, 1, 1, {0, 2, 1}}}}};
  unpack(encode(8, 1, nullptr, s));
  EXPECT_EQ(ctth(1), (Words{1040102, 0, 0}));
  EXPECT_EQ(IQ(ct() - 3), 1);
  EXPECT_EQ(words(cvra()), cvra_words(s));
}

// 40 records of 126 hits, each on track 1: CVRA and the hit list both grow.
TEST_F(Cv, BanksGrowWithTheData) {
  set_experiment(1000, 5000);
  std::vector<Sector> s;
  for (int k = 0; k < 40; ++k) {
    Sector r{1 + k % 36, {}};
    for (int w = 1; w <= 18; ++w)
      for (int i = 0; i < 7; ++i) r.hits.push_back({w, static_cast<uint32_t>(k), static_cast<uint32_t>(i), 3, {1}});
    s.push_back(r);
  }
  unpack(encode(8, 1, nullptr, s));
  EXPECT_EQ(count_lines("Expanding CVRA bank"), 1) << out;
  EXPECT_EQ(words(cvra()), cvra_words(s));
  Words want = hit_list(s, 1);
  ASSERT_EQ(want.size(), 5040u);
  EXPECT_EQ(IQ(ctts(1) + 5), 40 * (84 + 4200));
  want.push_back(0), want.push_back(0);
  EXPECT_EQ(ctth(1), want);
}

TEST_F(Cv, DebugLines) {
  set_experiment(1000, 5000);
  DDPRTC.I(dd::kLogLevel) = 2;
  unpack(encode(8, 1, nullptr, {{4, {{1, 1, 1, 1, {1}}}}}));
  DDPRTC.I(dd::kLogLevel) = 0;
  for (const char* l : {" ENTERING DDCVUP", " LIFTING CVRA BANK", " PUSHING CVRA DOWN TO     2 WORDS",
                        " PUSHING CTTH BANK FOR ICTRK=     1 DOWN TO     3"})
    EXPECT_TRUE(printed(l)) << l << "\n" << out;
}

// The run-condition banks of old runs: the counted layout sized by the date.
TEST_F(Cv, CountedLayoutOfOldRuns) {
  struct Case {
    int run, date, a3;
    size_t size;
  } cases[] = {{4199, 900000, 5, 5 + 387}, {4199, 891231, 5, 5 + 301}, {1000, 900101, 2, 2 + 387},
               {4200, 891231, 5, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run * 1000000LL + c.date);
    SetUp();
    set_experiment(0, c.run);
    CRO.I(cro::header(hword::kDate)) = c.date;
    book_words("CVRA", da(), 1, {}, 9);
    DDCVUT(19.5f, 21.25f, 5812345, 100.0f, 55.5f, 77, 0xABC, 900101, 120001, 900102, 130002, c.a3, 0x123);
    const Words h = bank(sub(cvra(), 4));
    ASSERT_EQ(h.size(), c.size);
    if (c.run <= 4199) {
      const int k = c.date >= 900000 ? 383 : 297, b = c.a3;
      auto at = [&](int i) { return h[static_cast<size_t>(i - 1)]; };
      EXPECT_EQ(at(1), c.a3);
      EXPECT_EQ(at(2), c.a3 == 5 ? 900101 : 0);
      EXPECT_EQ(at(b + 1), k);
      EXPECT_EQ(at(b + 2), 900102);
      EXPECT_EQ(at(b + 3), 130002);
      for (int i : {257, 258, 259}) EXPECT_EQ(at(b + i), 1950);
      for (int i : {216, 217, 219, 224, 225, 227, 232, 234, 240, 242, 243}) EXPECT_EQ(at(b + i), 2125) << i;
      EXPECT_EQ(at(b + 118), 10000);
      EXPECT_EQ(at(b + 214), 5550);
      EXPECT_EQ(at(b + k + 1), 4);
      EXPECT_EQ(at(b + k + 4), 5812345);
      EXPECT_EQ(bank(sub(cvra(), 3)), (Words{1, 4, 0, 0, 77}));
    } else {
      EXPECT_EQ(bank(sub(cvra(), 3)), (Words{77}));
    }
    EXPECT_EQ(bank(sub(cvra(), 1)), (Words{0, 0xABC << 16, 0x123}));
    // Read back into the same values (dates and times of the first reading
    // only where the counted layout has them).
    float t1 = 0, t2 = 0, r1 = 0, r2 = 0;
    int32_t p = 0, x = 0, y = 0, a5 = 0, a7 = 0, a4 = 0, a6 = 0, a3 = 0, ap = 0;
    DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
    EXPECT_FLOAT_EQ(t1, 19.5f);
    EXPECT_FLOAT_EQ(t2, 21.25f);
    EXPECT_FLOAT_EQ(r1, 100.0f);
    EXPECT_FLOAT_EQ(r2, 55.5f);
    EXPECT_EQ(p, 5812345);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(y, 0xABC);
    EXPECT_EQ(ap, 0x123);
    EXPECT_EQ(a3, c.a3);
    EXPECT_EQ(a4, 900102);
    EXPECT_EQ(a6, 130002);
    EXPECT_EQ(a5, c.a3 == 5 ? 900101 : 0);
    EXPECT_EQ(a7, c.a3 == 5 ? 120001 : 0);
    EXPECT_FALSE(printed("DDCV")) << out;
  }
}

// The temperature of old runs is the mean of the gauge channels within two
// standard deviations of their mean: two of eleven channels at 25.00 among
// 20.00 lie 2.1 deviations off and are left out.
TEST_F(Cv, GaugeChannelsBeyondTwoDeviationsLeftOut) {
  set_experiment(0, 4000);
  CRO.I(cro::header(hword::kDate)) = 900101;
  book_words("CVRA", da(), 1, {}, 9);
  DDCVUT(19.5f, 20.0f, 5812345, 100.0f, 55.5f, 77, 0xABC, 0, 0, 0, 0, 2, 0);
  const int lh = sub(cvra(), 4);
  ASSERT_GT(lh, 0);
  IQ(lh + 2 + 216) = 2500;  // the first two T2 channels
  IQ(lh + 2 + 217) = 2500;
  float t1 = 0, t2 = 0, r1 = 0, r2 = 0;
  int32_t p = 0, x = 0, y = 0, a5 = 0, a7 = 0, a4 = 0, a6 = 0, a3 = 0, ap = 0;
  DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
  EXPECT_FLOAT_EQ(t2, 20.0f);
}

// A LAM number of 0 puts the count K in word 1, where the LAM number
// stands: read back, it is the LAM number 0 with every other value.
TEST_F(Cv, CountedLayoutWithLamNumberZero) {
  for (int date : {900000, 891231}) {
    SCOPED_TRACE(date);
    SetUp();
    set_experiment(0, 4199);
    CRO.I(cro::header(hword::kDate)) = date;
    book_words("CVRA", da(), 1, {}, 9);
    DDCVUT(19.5f, 21.25f, 5812345, 100.0f, 55.5f, 77, 0xABC, 900101, 120001, 900102, 130002, 0, 0x123);
    const Words h = bank(sub(cvra(), 4));
    ASSERT_EQ(h.size(), date >= 900000 ? 387u : 301u);
    float t1 = 0, t2 = 0, r1 = 0, r2 = 0;
    int32_t p = 0, x = 0, y = 0, a5 = 0, a7 = 0, a4 = 0, a6 = 0, a3 = -1, ap = 0;
    DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
    EXPECT_EQ(a3, 0);
    EXPECT_FLOAT_EQ(t1, 19.5f);
    EXPECT_FLOAT_EQ(t2, 21.25f);
    EXPECT_FLOAT_EQ(r1, 100.0f);
    EXPECT_FLOAT_EQ(r2, 55.5f);
    EXPECT_EQ(p, 5812345);
    EXPECT_EQ(a4, 900102);
    EXPECT_EQ(a6, 130002);
    EXPECT_EQ(x, 77);
  }
}

TEST_F(Cv, OldLayoutTemperaturesAreRobustMeans) {
  set_experiment(0, 3000);
  CRO.I(cro::header(hword::kDate)) = 900101;
  book_words("CVRA", da(), 1, {}, 9);
  DDCVUT(19.5f, 20.0f, 5812345, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0);
  const int lh = sub(cvra(), 4);
  // One of eleven gauges far off is left out; three gauges never lose one.
  IQ(lh + 1 + 3 + 240) = 3000;
  IQ(lh + 1 + 257) = 1900, IQ(lh + 1 + 258) = 2000, IQ(lh + 1 + 259) = 2300;
  float t1 = 0, t2 = 0, r1 = 0, r2 = 0;
  int32_t p = 0, x = 0, y = 0, a5 = 0, a7 = 0, a4 = 0, a6 = 0, a3 = 0, ap = 0;
  DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
  EXPECT_FLOAT_EQ(t2, 20.0f);
  EXPECT_NEAR(t1, 20.6667f, 1e-4);
  // The counted words out of place: only A3 and the parameter word are read.
  IQ(lh + 1 + 384) = 5;
  DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
  EXPECT_EQ(a3, 1);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(t1, 0.0f);
  EXPECT_EQ(t2, 0.0f);
}

TEST_F(Cv, ConditionBanksMessages) {
  float t1 = 1, t2 = 1, r1 = 1, r2 = 1;
  int32_t p = 1, x = 1, y = 1, a5 = 1, a7 = 1, a4 = 1, a6 = 1, a3 = 1, ap = 1;
  // Simulated events: zeros, no message.
  set_experiment(1000, 5000);
  DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
  EXPECT_EQ(t1 + t2 + r1 + r2, 0.0f);
  EXPECT_EQ(p | x | y | a5 | a7 | a4 | a6 | a3 | ap, 0);
  EXPECT_TRUE(out.empty()) << out;

  set_experiment(0, 5000);
  DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
  EXPECT_EQ(count_lines("No CVRR bank available"), 1) << out;
  DDCVUT(20, 20, 5300000, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_TRUE(printed("CVRA Bank does not exist")) << out;

  book_words("CVRA", da(), 1, {}, 9);
  DDCVUT(20, 20, 5300000, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_FALSE(printed("dropping")) << out;
  DDCVUT(21, 20, 5300000, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0);
  for (const char* m : {"CVRH bank already exists, dropping to recreate",
                        "CVRR bank already exists, dropping to recreate",
                        "CVRP bank already exists, dropping to recreate"})
    EXPECT_EQ(count_lines(m), 1) << m << "\n" << out;
  EXPECT_EQ(words(sub(cvra(), 4))[6], 2100);
}

// ---- the packer ----

// The real-data run-condition banks from codes, in the values the unpacker
// writes, and the codes the packer takes from them.
Words cvrh_of(const Conditions& c) {
  auto t = [](uint32_t v) { return static_cast<int32_t>(static_cast<float>(17.0 + 10.0 * v / 255) * 100.0f); };
  auto r = [](uint32_t v) { return static_cast<int32_t>(static_cast<float>(110.0 * v / 2047) * 100.0f); };
  const int32_t p = 5300000 + static_cast<int32_t>(std::lround(1e6 * c.p / 262143));
  return {static_cast<int32_t>(c.a3), static_cast<int32_t>(c.a7), static_cast<int32_t>(c.a5), p,
          static_cast<int32_t>(c.a6), static_cast<int32_t>(c.a4), t(c.t1), t(c.t2), r(c.r1), r(c.r2)};
}

class CvPack : public Cv {
 protected:
  void book_real(const std::vector<Sector>& s, const Conditions& c) {
    const Words h = cvrh_of(c);
    book_cvra(s, &h, static_cast<int32_t>(c.x), static_cast<int32_t>(c.y), static_cast<int32_t>(c.ap));
  }
};

TEST_F(CvPack, BlockAsEncodedAndBackWordForWord) {
  struct Case {
    bool simulated, tracks;
  } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.simulated << " " << c.tracks);
    SetUp();
    set_experiment(c.simulated ? 1000 : 0, 5000);
    std::vector<Sector> s = sample_sectors();
    if (!c.tracks)
      for (Sector& r : s)
        for (Hit& h : r.hits) h.tracks.clear();
    const Conditions rc;
    if (c.simulated)
      book_cvra(s);
    else
      book_real(s, rc);
    if (c.tracks) book_tracks({hit_list(s, 1), hit_list(s, 2), hit_list(s, 3)});
    const int32_t code = 1;
    DDPACK(&code, 1);
    EXPECT_EQ(packed_words(), encode(8, c.tracks ? 3 : 0, c.simulated ? nullptr : &rc, s));
    const Words raw = words(cvra());
    const Words cvrh = bank(sub(cvra(), 4)), cvrr = bank(sub(cvra(), 1)), cvrp = bank(sub(cvra(), 3));
    round_trip();
    EXPECT_EQ(words(cvra()), raw);
    EXPECT_EQ(bank(sub(cvra(), 4)), cvrh);
    EXPECT_EQ(bank(sub(cvra(), 1)), cvrr);
    EXPECT_EQ(bank(sub(cvra(), 3)), cvrp);
    for (int t = 1; t <= (c.tracks ? 3 : 0); ++t) {
      Words want = hit_list(s, t);
      const int32_t n = cv_counts(want);
      want.push_back(0), want.push_back(0);
      EXPECT_EQ(ctth(t), want);
      EXPECT_EQ(IQ(ctts(t) + 5), n);
    }
    if (!c.tracks) {
      EXPECT_EQ(IQ(ct() - 3), 0);
    }
    EXPECT_EQ(printed("Unable to store track pointers for CV hits"), !c.tracks) << out;
    EXPECT_FALSE(printed("DDCVUP")) << out;
  }
}

// Old runs: the counted layout goes through the block into the same banks.
TEST_F(CvPack, OldRunRoundTrip) {
  for (int date : {900101, 891231}) {
    SetUp();
    set_experiment(0, 3500);
    CRO.I(cro::header(hword::kDate)) = date;
    const std::vector<Sector> s = {{11, {{3, 1, 2, 3}}}};
    book_cvra(s);
    DDCVUT(19.0f, 25.0f, 5800002, 100.0f, 0.0f, 5, 0x123, 900101, 101010, 900101, 111111, 5, 3);
    const Words cvrh = words(sub(cvra(), 4)), cvrp = words(sub(cvra(), 3));
    round_trip();
    EXPECT_EQ(words(cvra()), cvra_words(s));
    EXPECT_EQ(bank(sub(cvra(), 4)), cvrh);
    EXPECT_EQ(bank(sub(cvra(), 3)), cvrp);
  }
}

// The slow-control values at the ends of their fields, with their warnings.
TEST_F(CvPack, SlowControlLimits) {
  // Field offsets from the start of the block's third word.
  constexpr int kT1 = 16, kT2 = 24, kP = 32, kR1 = 50, kR2 = 61, kA5 = 116, kA4 = 136, kA7 = 156, kA6 = 174;
  constexpr int kA3 = 192;
  struct Case {
    int word;  // CVRH word changed
    int32_t value;
    int at, bits;
    uint32_t code;
    const char* message;
  } cases[] = {
      {7, 3000, kT1, 8, 255, "CV left temp=  30.00, allowed range= 17.00-- 27.00"},
      {7, 1702, kT1, 8, 1, nullptr},
      {7, 1699, kT1, 8, 0, nullptr},
      {7, 1680, kT1, 8, 0, "CV left temp=  16.80, allowed range= 17.00-- 27.00"},
      {8, 3000, kT2, 8, 255, "CV right temp= 30.00, allowed range= 17.00-- 27.00"},
      {8, 1680, kT2, 8, 0, "CV right temp= 16.80, allowed range= 17.00-- 27.00"},
      {4, 5299000, kP, 18, 0, "CV pressure=   5299000, allowed range=   5300000--   6300000"},
      {4, 5299999, kP, 18, 0, nullptr},
      {4, 5300001, kP, 18, 0, nullptr},
      {4, 6300000, kP, 18, 262143, nullptr},
      {4, 6300002, kP, 18, 262143, "CV pressure=   6300002, allowed range=   5300000--   6300000"},
      {9, 11100, kR1, 11, 2047, "CV A ramp voltage=111.00, allowed range=  0.00--110.00"},
      {10, -100, kR2, 11, 0, "CV S ramp voltage= -1.00, allowed range=  0.00--110.00"},
      {3, 991232, kA5, 20, 991232, "CV voltage dates=    991232    960413, shd be 0--991231"},
      {3, 991231, kA5, 20, 991231, nullptr},
      {6, -1, kA4, 20, 0xFFFFF, "CV voltage dates=    960412        -1, shd be 0--991231"},
      {2, 240001, kA7, 18, 240001, "CV voltage times=    240001    120000, shd be 0--240000"},
      {5, 240000, kA6, 18, 240000, nullptr},
      {1, 6, kA3, 3, 5, "CV lam number=         6 shd be 0-5"},
      {1, 0, kA3, 3, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.word << " " << c.value);
    SetUp();
    book_real({}, Conditions{});
    IQ(sub(cvra(), 4) + c.word) = c.value;
    DDCVPK();
    const std::vector<uint32_t> b = packed_words();
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(field(b, 64 + c.at, c.bits), c.code);
    if (c.message)
      EXPECT_EQ(count_lines(c.message), 1) << out;
    else
      EXPECT_FALSE(printed("allowed range") || printed("shd be")) << out;
  }
}

TEST_F(CvPack, EmptyRawBank) {
  struct Case {
    bool simulated;
    int32_t ramp;
    const char* message;
    size_t words;
  } cases[] = {{false, 0, "No volts on chamber, so no data expected", 9},
               {false, 500, "CVRA raw data bank is empty", 9},
               {true, 0, "CVRA raw data bank is empty", 3}};
  for (const Case& c : cases) {
    SetUp();
    set_experiment(c.simulated ? 1000 : 0, 5000);
    Conditions rc;
    rc.r1 = rc.r2 = 0;
    if (c.simulated)
      book_cvra({});
    else
      book_real({}, rc);
    if (c.ramp) IQ(sub(cvra(), 4) + 10) = c.ramp;
    DDCVPK();
    EXPECT_TRUE(printed(c.message)) << out;
    const std::vector<uint32_t> b = packed_words();
    ASSERT_EQ(b.size(), c.words);
    EXPECT_EQ(b[0], 1u | 8u << 6 | static_cast<uint32_t>(c.words) << 16);
    EXPECT_EQ(b[1], 0u);
    EXPECT_EQ(field(b, 64, 16), 0u);
  }
  SetUp();
  drop_da_link(1);
  DDCVPK();
  EXPECT_TRUE(printed("No CVRA raw data bank found")) << out;
  EXPECT_EQ(PTROUT(), 2);
}

// A wire with nine hits keeps its first seven; a sector without hits gives
// no record; bad words are skipped with their errors.
TEST_F(CvPack, RawBankChecks) {
  set_experiment(1000, 5000);
  Sector nine{8, {}};
  for (int i = 0; i < 9; ++i) nine.hits.push_back({3, static_cast<uint32_t>(100 + i), 1, 2});
  Words raw = cvra_words({nine});
  raw.push_back(static_cast<int32_t>(kCodes[20] | 1u << 16));  // sector 21, no hits
  raw.push_back(static_cast<int32_t>(kCodes[4] | 5u << 16));   // sector 5, two words
  raw.push_back(static_cast<int32_t>(cvra_word({19, 5, 5, 5}, 1)));
  raw.push_back(static_cast<int32_t>(cvra_word({4, 5, 5, 5}, 1)));
  book_words("CVRA", da(), 1, raw, 9);
  DDCVPK();
  EXPECT_EQ(count_lines("Too many hits on wire  3:      8"), 2) << out;
  EXPECT_EQ(count_lines("Invalid CV wire number:    19"), 1) << out;
  Sector seven = nine;
  seven.hits.resize(7);
  EXPECT_EQ(packed_words(), encode(8, 0, nullptr, {seven, {5, {{4, 5, 5, 5}}}}));

  struct Case {
    Words raw;
    const char* message;
    int records;
  } cases[] = {
      {{static_cast<int32_t>(kCodes[0] | 4u << 16), 1}, "Number of CVRA hit words in sector  1 is odd:     3",
       1},
      {{static_cast<int32_t>(kCodes[0] | 7u << 16), 1, 1}, "CVRA bank too small:     3 cur pos=     1 nhits=     3",
       0},
      {{static_cast<int32_t>(kCodes[0] | 3u << 16), 1, static_cast<int32_t>(kCodes[1] | 9u << 16), 1},
       "CVRA bank too small:     4 cur pos=     3 nhits=     4", 1},
  };
  for (const Case& c : cases) {
    SetUp();
    set_experiment(1000, 5000);
    book_words("CVRA", da(), 1, c.raw, 9);
    DDCVPK();
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_EQ(field(packed_words(), 64, 16), static_cast<uint32_t>(c.records));
  }
}

TEST_F(CvPack, UnknownSectorCodeRemovesTheBlock) {
  set_experiment(1000, 5000);
  Words raw = cvra_words({{1, {{1, 1, 1, 1}}}});
  raw.push_back(static_cast<int32_t>(0x103u | 3u << 16));
  raw.push_back(1);
  book_words("CVRA", da(), 1, raw, 9);
  DDCVPK();
  EXPECT_TRUE(printed("Unrecognized sector cba/chan/crate code: 103")) << out;
  EXPECT_EQ(PTROUT(), 2);
  EXPECT_EQ(BITOUT(), 1);
  EXPECT_EQ(DDBUFF(2), 0);
}

// The track pointers: a hit of four tracks, codes naming no stored hit, and
// tracks whose banks do not fit together.
TEST_F(CvPack, TrackPointers) {
  struct Case {
    std::vector<Words> lists;
    std::vector<int> first, stereo;  // tracks stored on the two hits
    const char* message;
  } cases[] = {
      {{{1010102}, {1010101}, {1010102}, {1010101}}, {1, -2, 3}, {}, "Too many CT tracks assoc to CV hit"},
      {{{1370101}, {1370102}, {1370101}, {1370102}}, {}, {-1, 2, -3}, "Too many CT tracks assoc to CV hit"},
      // Positions 85 and 43 and a code without side name no hit.
      {{{1018501, 1010102}, {1374302, 1370101}, {1010100}}, {1}, {-2}, "CTTH bank inconsistent with CVRA"},
      // Other detectors' codes are passed over; a track stops at its CV count.
      {{{2010001, 1010101, 3001001}}, {-1}, {}, nullptr},
      // The last positions of each group are valid, though no hit stands there.
      {{{1018401, 1374202}, {1010101}}, {-2}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    set_experiment(1000, 5000);
    const std::vector<Sector> s = {{1, {{1, 10, 10, 10}, {13, 20, 20, 20}}}};
    book_cvra(s);
    book_tracks(c.lists);
    DDCVPK();
    std::vector<Sector> want = s;
    want[0].hits[0].tracks = c.first;
    want[0].hits[1].tracks = c.stereo;
    EXPECT_EQ(packed_words(), encode(8, static_cast<int>(c.lists.size()), nullptr, want));
    if (c.message)
      EXPECT_TRUE(printed(c.message)) << out;
    else
      EXPECT_FALSE(printed("DDCVPK-")) << out;
  }
  // The CV count of a track ends its scan.
  SetUp();
  set_experiment(1000, 5000);
  const std::vector<Sector> s = {{1, {{1, 10, 10, 10}, {2, 20, 20, 20}}}};
  book_cvra(s);
  book_tracks({{1010102, 1010202}});
  IQ(ctts(1) + 5) = 1;
  DDCVPK();
  std::vector<Sector> want = s;
  want[0].hits[0].tracks = {1};
  EXPECT_EQ(packed_words(), encode(8, 1, nullptr, want));

  struct Bad {
    int what;  // 1 short CTTS, 2 no CTTH, 3 CTTH of another length, 4 no CT
    const char* message;
  } bad[] = {{1, "LCTTS/LCTTH bank missing/corrupt - cant store CT"},
             {2, "LCTTS/LCTTH bank missing/corrupt - cant store CT"},
             {3, "LCTTS/LCTTH bank missing/corrupt - cant store CT"},
             {4, "Unable to store track pointers for CV hits"}};
  for (const Bad& b : bad) {
    SetUp();
    set_experiment(1000, 5000);
    book_cvra(s);
    if (b.what != 4) book_tracks({{1010102}, {1010202}});
    if (b.what == 1) {
      int32_t l = ctts(2);
      MZPUSH(GCBANK.I(gcbank::IXSTOR), l, 0, -9, " ");
    }
    if (b.what == 2) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(ctts(2) - 1), "L");
    if (b.what == 3) IQ(ctts(2) + 4) = 2;
    DDCVPK();
    EXPECT_TRUE(printed(b.message)) << out;
    EXPECT_TRUE(printed("Unable to store track pointers for CV hits")) << out;
    EXPECT_EQ(packed_words(), encode(8, 0, nullptr, s));
  }
  // A CTTS of exactly 40 words is long enough.
  SetUp();
  set_experiment(1000, 5000);
  book_cvra(s);
  book_tracks({{1010102}, {1010202}});
  int32_t l = ctts(2);
  MZPUSH(GCBANK.I(gcbank::IXSTOR), l, 0, -8, " ");
  DDCVPK();
  want[0].hits[1].tracks = {2};
  EXPECT_EQ(packed_words(), encode(8, 2, nullptr, want)) << out;
}

// 300 tracks: the first 255 carry pointers, in 8 bits.
// A sector named twice in CVRA: the hit codes of its two records would name
// the same hits, so the second record's hits go without tracks, and what
// comes back packs into the same block.
TEST_F(CvPack, RepeatedSectorGoesWithoutTracks) {
  set_experiment(1000, 5000);
  const std::vector<Sector> s = {{7, {{1, 100, 1, 2, {1}}, {13, 200, 3, 4, {-2}}}},
                                 {7, {{3, 300, 5, 6, {1}}, {14, 400, 7, 8, {2}}}}};
  book_cvra(s);
  book_tracks({hit_list(s, 1), hit_list(s, 2)});
  const Words raw = words(cvra());
  const int32_t code = 1;
  DDPACK(&code, 1);
  EXPECT_TRUE(printed("CVRA sector  7 repeated, its hits packed without track pointers")) << out;
  const std::vector<uint32_t> first = packed_words();
  round_trip();
  EXPECT_EQ(words(cvra()), raw);
  EXPECT_FALSE(printed("DDCVUP")) << out;
  dd::reset_drivers();
  DDPACK(&code, 1);
  EXPECT_EQ(packed_words(), first);
}

TEST_F(CvPack, ThreeHundredTracks) {
  set_experiment(1000, 5000);
  const std::vector<Sector> s = {{2, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}}};
  book_cvra(s);
  std::vector<Words> lists(300, Words{});
  lists[254] = {1020102};
  lists[255] = {1020202};
  lists[0] = {1020301};
  book_tracks(lists);
  const int32_t code = 1;
  DDPACK(&code, 1);
  EXPECT_TRUE(printed("Too many CT tracks to store, truncating")) << out;
  std::vector<Sector> want = s;
  want[0].hits[0].tracks = {255};
  want[0].hits[2].tracks = {-1};
  EXPECT_EQ(packed_words(), encode(8, 255, nullptr, want));
  DDLOGN(0);
  drop_da_link(1);
  drop_tracks();
  DDGET();
  const int32_t again = -1;
  DDUNPK(&again, 1);
  EXPECT_EQ(IQ(ct() - 3), 255);
  EXPECT_EQ(ctth(255), (Words{1020102, 0, 0}));
  EXPECT_EQ(ctth(1), (Words{1020301, 0, 0}));
}

TEST_F(CvPack, Trace) {
  DDPRTC.I(dd::kLogLevel) = 1;
  set_experiment(1000, 5000);
  book_cvra({{1, {{1, 1, 1, 1}}}});
  DDCVPK();
  DDPRTC.I(dd::kLogLevel) = 0;
  EXPECT_TRUE(printed(" ENTERING DDCVPK")) << out;
  EXPECT_TRUE(printed(" STORED           5 CV WORDS AT           2")) << out;
}

// The whole chain: packed at the central level, written at the last,
// unpacked by the event's unpacking.
TEST_F(CvPack, ThroughTheDrivers) {
  const std::vector<Sector> s = sample_sectors();
  book_real(s, Conditions{});
  book_tracks({hit_list(s, 1), hit_list(s, 2), hit_list(s, 3)});
  const Words raw = words(cvra()), cvrh = words(sub(cvra(), 4));
  for (int level = 4; level <= 9; ++level) DDRBAT(level);
  int nwords = 0, ierr = 0;
  DDDSIZ(1, nwords, ierr);
  EXPECT_EQ(ierr, 0);
  const Conditions rc;
  EXPECT_EQ(nwords, static_cast<int>(encode(8, 3, &rc, s).size()));
  drop_da_link(1);
  drop_tracks();
  DDUBAT();
  EXPECT_EQ(words(cvra()), raw);
  EXPECT_EQ(words(sub(cvra(), 4)), cvrh);
  Words want = hit_list(s, 2);
  want.push_back(0), want.push_back(0);
  EXPECT_EQ(ctth(2), want);
}

// A block that runs past the end of the buffer is taken out again.
TEST_F(CvPack, OverflowRemovesTheBlock) {
  set_experiment(1000, 5000);
  book_cvra(sample_sectors());
  PTROUT() = 49998;
  DDCVPK();
  EXPECT_TRUE(printed("DD buffer overflowed during CVpacking, deleting CV words")) << out;
  EXPECT_EQ(PTROUT(), 49998);
  EXPECT_EQ(BITOUT(), 1);
}

}  // namespace
