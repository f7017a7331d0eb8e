// The jet-chamber unpacker against blocks encoded here field by field, the
// wire index banks and the hit codes.
#include "raw/detail/cj_flags.hpp"
#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

using Words = std::vector<int32_t>;

class Jet : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(0, 5000);
  }
  static void unpack(const std::vector<uint32_t>& block) {
    DDBUFF(1) = 1 + static_cast<int>(block.size());
    for (size_t i = 0; i < block.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(block[i]);
    DDCJUP();
  }
  static int cjra() { return da_link(2); }
  static int cjdg() { return cjra() > 0 ? LQ(cjra() - 3) : 0; }
  static int cjds(int s) { return cjdg() > 0 ? LQ(cjdg() - s) : 0; }
  // Item bank j of sector s.
  static Words item(int s, int j) {
    if (cjra() <= 0 || cjdg() <= 0 || cjds(s) <= 0 || LQ(cjds(s) - j) <= 0) return {};
    return words(LQ(cjds(s) - j));
  }
};

// A directory entry with its sector's data at word offset.
void dir(BitWriter& w, int sector, int mode, int offset) {
  w.put(sector, 8), w.put(mode, 8), w.put(offset, 16);
}

// A scheme-2 hit: wire field, then drift time, z and charge.
void hit2(BitWriter& w, int wire_bits, uint32_t wire, uint32_t t, uint32_t z, uint32_t q) {
  w.put(wire, wire_bits), w.put(t, 11), w.put(z, 7), w.put(q, 8);
}

TEST_F(Jet, OneWordBlockBooksNothing) {
  unpack({2u | 2u << 6 | 1u << 16});
  EXPECT_EQ(cjra(), 0);
}

TEST_F(Jet, SchemeTwoValuesAndMapWires) {
  BitWriter w;
  w.next_word();
  dir(w, 3, 1, 3);
  dir(w, 7, 2, 5);
  w.next_word();
  w.put(1, 16);
  hit2(w, 8, 10, 3, 70, 2);
  w.next_word();
  w.put(3, 16);
  for (int wire = 1; wire <= 160; ++wire) w.put(wire == 5 || wire == 9 ? 1 : 0, 1);
  hit2(w, 1, 0, 1, 64, 1);
  hit2(w, 1, 1, 2, 64, 1);
  hit2(w, 1, 0, 4, 0, 0);
  unpack(w.block(2, 2, 2));
  ASSERT_GT(cjra(), 0);
  EXPECT_EQ(words(cjra()), Words(10, 0));
  EXPECT_GE(IQ(cjra() - 2), 28);
  EXPECT_EQ(words(cjdg()), Words(4, 0));
  EXPECT_EQ(IQ(cjds(3) + 1), 1);
  EXPECT_EQ(item(3, 3), Words{10});
  EXPECT_EQ(item(3, 4), Words{1536});
  EXPECT_EQ(item(3, 5), Words{70 * 32 - 2048});
  EXPECT_EQ(item(3, 6), Words{96});
  EXPECT_EQ(item(3, 7), Words{0});
  EXPECT_EQ(item(7, 3), (Words{5, 5, 9}));
  EXPECT_EQ(item(7, 4), (Words{512, 1024, 2048}));
  EXPECT_EQ(item(7, 5), (Words{0, 0, -2048}));
  Words count(160, 0), first(160, 0);
  count[4] = 2, count[8] = 1, first[8] = 2;
  EXPECT_EQ(item(7, 2), count);
  EXPECT_EQ(item(7, 1), first);
  for (int s : {1, 2, 4, 24}) EXPECT_EQ(cjds(s), 0);
}

TEST_F(Jet, MapWithoutWiresLeftAndBadDirectory) {
  struct Case {
    int sector, mode, offset;
    uint32_t first;  // wire bit of the first hit
    const char* text;
  };
  const Case cases[] = {{5, 2, 2, 0, "Number of hit CJ wires disagrees with bitmap"},
                        {5, 2, 2, 1, "Invalid CJ wire number unpacked:     0"},
                        {25, 1, 2, 0, "Invalid value for CJ sector in packed data:        25"},
                        {5, 3, 2, 0, "Invalid value for sector packing code:         3"},
                        {5, 1, 3, 0, "Inconsistency in CJ sector pointers"}};
  for (const Case& c : cases) {
    SetUp();
    BitWriter w;
    w.next_word();
    dir(w, c.sector, c.mode, c.offset);
    w.next_word();
    w.put(2, 16);
    for (int wire = 1; wire <= 160; ++wire) w.put(wire == 5 ? 1 : 0, 1);
    hit2(w, 1, c.first, 1, 1, 1);
    hit2(w, 1, 0, 1, 1, 1);
    unpack(w.block(2, 2, 1));
    EXPECT_TRUE(printed(c.text)) << out;
  }
}

// The wire index: four hits of wire 7 at positions 3-6.
TEST_F(Jet, WireIndex) {
  BitWriter w;
  w.next_word();
  dir(w, 24, 1, 2);
  w.next_word();
  w.put(7, 16);
  for (uint32_t wire : {2u, 3u, 4u, 7u, 7u, 7u, 7u}) hit2(w, 8, wire, 1, 1, 1);
  unpack(w.block(2, 2, 1));
  const Words c = item(24, 2), f = item(24, 1);
  ASSERT_EQ(c.size(), 160u);
  EXPECT_EQ(c[6], 4);
  EXPECT_EQ(f[6], 3);
  EXPECT_EQ(c[1] + c[2] + c[3], 3);
  EXPECT_EQ(f[3], 2);
}

// Scheme 4: NCTRK 2, hits assigned to tracks 2, 3 (too high) and 0.
TEST_F(Jet, TrackAssignment) {
  BitWriter w;
  w.next_word();
  w.put(2, 7);
  w.next_word();
  dir(w, 6, 1, 3);
  w.next_word();
  w.put(3, 16);
  for (uint32_t trk : {2u, 3u, 0u}) {
    w.put(12, 8), w.put(trk, 7), w.put(1, 1);
    w.put(10, 14), w.put(512, 10), w.put(1, 10), w.put(0, 3);
  }
  unpack(w.block(2, 4, 1));
  EXPECT_TRUE(printed("CTRK index too high")) << out;
  EXPECT_EQ(item(6, 4), (Words{140, 140, 140}));
  EXPECT_EQ(item(6, 5), (Words{0, 0, 0}));
  EXPECT_EQ(item(6, 6), (Words{12, 12, 12}));
  const int lcd = LQ(rev() - 4);
  ASSERT_GT(lcd, 0);
  const int lct = LQ(lcd - 4);
  ASSERT_GT(lct, 0);
  EXPECT_EQ(words(lct), Words{2});
  EXPECT_EQ(IQ(lct - 3), 2);
  const int ts2 = LQ(lct - 2), ts1 = LQ(lct - 1);
  EXPECT_EQ(IQ(ts2 + 4), 1);
  EXPECT_EQ(IQ(ts2 + 6), 1);
  EXPECT_EQ(words(LQ(ts2 - 1)), (Words{-(2000000 + 60000 + 1), 0, 0}));
  EXPECT_EQ(IQ(ts1 + 4), 0);
  EXPECT_EQ(IQ(LQ(ts1 - 1) - 1), 2);
}

TEST_F(Jet, ExistingDigitBanks) {
  for (int override : {0, 1}) {
    SetUp();
    const int lra = book_words("CJRA", da(), 2, Words(10, 0), 28);
    const int ldg = book_words("CJDG", lra, 3, {1, 2, 3, 4}, 24);
    book_words("CJDS", ldg, 1, {99}, 14);
    DDPARM.I(dd::kOverride) = override;
    BitWriter w;
    w.next_word();
    dir(w, 3, 1, 2);
    w.next_word();
    w.put(1, 16);
    hit2(w, 8, 10, 3, 70, 2);
    unpack(w.block(2, 2, 1));
    EXPECT_TRUE(printed(override ? "CJDG bank already exists, dropping to recreate"
                                 : "CJDG bank exists, ignoring CJ dense data"))
        << out;
    EXPECT_EQ(words(cjdg()), override ? Words(4, 0) : (Words{1, 2, 3, 4}));
    EXPECT_EQ(cjds(1) > 0, override == 0);
    EXPECT_EQ(cjds(3) > 0, override == 1);
    if (!override) {
      EXPECT_EQ(words(cjds(1)), Words{99});
    }
  }
}

// Scheme 8, real data: the flag clean-up against drift-time difference and z.
TEST_F(Jet, FlagCleanUp) {
  constexpr uint32_t b12 = 1u << 11, b13 = 1u << 12, b16 = 1u << 15, b17 = 1u << 16;
  struct Case {
    uint32_t bits;  // stream flag bits 1-4
    int dt;         // packed DT, -1 without the DT field
    uint32_t z;     // packed z
    uint32_t q;     // packed charge
    uint32_t want;
  };
  // z 1011 -> 2498, 11 -> -2502, 511 -> -2; DT 256 -> 20, 381 -> 5020.
  const Case cases[] = {
      {1, 256, 11, 1, b12},                 // DT near zero: b16 goes
      {1, -1, 511, 1, b16},                 // z off the minus side: b12 goes
      {2, 381, 1011, 1, b13 | b17},         // DT far, z inside: both stay
      {2, 256, 511, 1, 0},                  // DT near zero, z off the plus side
      {3, 256, 1011, 1, b12 | b13},         // all four, DT near zero
      {3, 381, 11, 0, b12 | b17},           // DT far positive, no charge, z minus side
      {3, 381, 511, 0, b12 | b13 | b17},    // DT far positive, no charge, z elsewhere
      {3, 100, 511, 1, b13 | b16},          // DT far negative with charge
      {3, -1, 1011, 1, b13 | b16 | b17},    // no DT, charge, z plus side: b12 goes
      {3, -1, 11, 0, b12 | b16 | b17},      // no DT, z minus side: b13 goes
      {3, -1, 511, 1, b12 | b13 | b16 | b17},
  };
  for (const Case& c : cases) {
    SetUp();
    BitWriter w;
    w.next_word();
    w.put(0, 7);
    for (uint32_t v : {11u, 12u, 13u, 14u, 21u, 22u, 23u, 24u}) w.word(v);
    w.next_word();
    dir(w, 9, 1, 11);
    w.next_word();
    w.put(1, 16), w.put(c.dt >= 0 ? 1 : 0, 1);
    w.put(100, 8), w.put(0, 7), w.put(0, 1);
    w.put(1228, 14), w.put(c.z, 10), w.put(c.q, 10);
    if (c.dt >= 0) w.put(static_cast<uint32_t>(c.dt), 9);
    w.put(c.bits, 4), w.put(0, 4);
    w.put(0, 1);
    unpack(w.block(2, 8, 1));
    ASSERT_GT(cjds(9), 0) << out;
    EXPECT_EQ(item(9, 7), Words{static_cast<int32_t>(c.want)}) << c.bits << " " << c.dt << " " << c.z;
    EXPECT_EQ(item(9, 4), Words{0});
    EXPECT_EQ(words(cjdg()), (Words{11, 12, 13, 14}));
    const Words ra = words(cjra());
    EXPECT_EQ((Words(ra.begin(), ra.begin() + 4)), (Words{21, 22, 23, 24}));
    if (c.dt >= 0) {
      EXPECT_EQ(item(9, 13), Words{40 * c.dt - 10220});
    }
  }
}

// One hit of every scheme, real data: the field widths, scales and offsets,
// the track field, and the CJDG and CJRA words read before the directory.
TEST_F(Jet, SchemeTable) {
  struct Row {
    int tbits, tscale, toff, zbits, zscale, zoff, qbits, qscale, flagbits, ndg, nra;
  };
  const Row rows[16] = {{},
                        {20, 1, 0, 12, 1, 2048, 12, 3, 0, 0, 0},
                        {11, 512, 0, 7, 32, 2048, 8, 48, 0, 0, 0},
                        {20, 1, 0, 12, 1, 2048, 12, 3, 3, 0, 0},
                        {14, 64, 500, 10, 4, 2048, 10, 12, 3, 0, 0},
                        {14, 64, 500, 10, 4, 2048, 10, 12, 3, 3, 0},
                        {14, 64, 500, 10, 4, 2048, 10, 12, 3, 3, 0},
                        {14, 40, 49120, 10, 5, 2557, 10, 18, 4, 4, 4},
                        {14, 40, 49120, 10, 5, 2557, 10, 6, 4, 4, 4},
                        {14, 40, 49120, 10, 5, 2557, 10, 6, 4, 4, 4},
                        {14, 40, 49120, 10, 5, 2557, 10, 6, 4, 4, 10},
                        {14, 40, 49120, 10, 5, 2557, 10, 6, 4, 4, 10},
                        {14, 40, 49120, 10, 5, 2557, 10, 6, 4, 4, 10},
                        {14, 40, 49120, 10, 5, 2557, 10, 6, 4, 4, 10},
                        {14, 40, 49120, 10, 5, 2557, 10, 6, 4, 4, 10},
                        {14, 40, 49120, 10, 5, 2557, 10, 6, 4, 4, 10}};
  for (int s = 1; s <= 15; ++s) {
    const Row& r = rows[s];
    SetUp();
    BitWriter w;
    const int tw = s == 15 ? 8 : 7;
    // NCTRK 1, and set bits in the rest of its word, which is skipped.
    if (s >= 3) w.put(1, tw), w.put(0x7F, 7), w.next_word();
    for (int i = 1; i <= r.ndg; ++i) w.word(static_cast<uint32_t>(10 + i));
    for (int i = 1; i <= r.nra; ++i) w.word(static_cast<uint32_t>(20 + i));
    if (s >= 9) w.next_word(), w.put(0, 8), w.next_word();
    const int offset = static_cast<int>(w.words().size()) + 2;
    dir(w, 4, 1, offset);
    w.next_word();
    w.put(1, 16);
    if (s >= 7) w.put(0, 1);
    if (s == 11) w.put(0, 1);
    w.put(33, 8);
    if (s >= 3) w.put(1, tw), w.put(1, 1);
    w.put(5, r.tbits), w.put(100, r.zbits), w.put(3, r.qbits);
    w.put(0, r.flagbits);
    if (s >= 7) w.put(0, 4);
    if (s >= 7) w.put(0, 1);
    unpack(w.block(2, s, 1));
    ASSERT_GT(cjds(4), 0) << "scheme " << s << "\n" << out;
    EXPECT_EQ(item(4, 3), Words{33}) << s;
    EXPECT_EQ(item(4, 4), Words{5 * r.tscale - r.toff}) << s;
    EXPECT_EQ(item(4, 5), Words{100 * r.zscale - r.zoff}) << s;
    EXPECT_EQ(item(4, 6), Words{3 * r.qscale}) << s;
    Words dg(4, 0), ra(10, 0);
    for (int i = 0; i < r.ndg; ++i) dg[i] = s == 5 ? -1 : 11 + i;
    for (int i = 0; i < r.nra; ++i) ra[i] = 21 + i;
    EXPECT_EQ(words(cjdg()), dg) << s;
    EXPECT_EQ(words(cjra()), ra) << s;
    if (s >= 3) {
      const int lct = LQ(LQ(rev() - 4) - 4);
      ASSERT_GT(lct, 0) << s;
      EXPECT_EQ(words(lct), Words{1}) << s;
      EXPECT_EQ(words(LQ(LQ(lct - 1) - 1)), (Words{-(2000000 + 40000 + 1), 0, 0})) << s;
    }
    EXPECT_TRUE(grep("DDCJUP").empty()) << s << "\n" << out;
  }
}

// Experiment 1, runs 1419-1756, schemes 14 and 15: six flag bits per hit and
// no clean-up; elsewhere four bits and the clean-up.
TEST_F(Jet, SpecialRuns) {
  constexpr uint32_t b12 = 1u << 11, b16 = 1u << 15;
  struct Case {
    int experiment, run, scheme;
    bool special;
  };
  const Case cases[] = {{1, 1419, 14, true},  {1, 1756, 15, true},  {1, 1418, 14, false},
                        {1, 1757, 14, false}, {2, 1500, 14, false}, {1, 1500, 13, false}};
  for (const Case& c : cases) {
    SetUp();
    set_experiment(c.experiment, c.run);
    BitWriter w;
    const int tw = c.scheme == 15 ? 8 : 7;
    w.put(0, tw), w.next_word();
    for (int i = 0; i < 14; ++i) w.word(0);
    w.next_word(), w.put(0, 8), w.next_word();
    dir(w, 2, 1, 18);
    w.next_word();
    w.put(1, 16), w.put(0, 1);
    w.put(50, 8);
    // z 511 -> -2, off the minus side: the clean-up takes b12.
    w.put(1228, 14), w.put(511, 10), w.put(1, 10);
    if (c.special) {
      w.put(0b000101, 6);  // {12}, {16}
    } else {
      w.put(0b0001, 4);  // {12, 16}
    }
    w.put(3, 4);
    w.put(0, 1);
    unpack(w.block(2, c.scheme, 1));
    ASSERT_GT(cjds(2), 0) << c.run << "\n" << out;
    const uint32_t want = (c.special ? b12 | b16 : b16) | 7u << 6;
    EXPECT_EQ(item(2, 7), Words{static_cast<int32_t>(want)}) << c.experiment << " " << c.run;
  }
}

// Pedestal mode of simulated scheme-13 events: the first of two sectors tells
// by its size whether each hit carries a 14-bit pedestal. The sector is laid
// out as the packer lays it; its size in words is (L + B N) / 32 + 1 with L
// its leading bits less one and B the bits of a hit.
TEST_F(Jet, PedestalMode) {
  struct SimVersion {  // put back what the test changes
    int32_t saved = CRO.I(cro::kSimVersion);
    ~SimVersion() { CRO.I(cro::kSimVersion) = saved; }
  } keep;
  const char* kWill = "Will extract and discard pedestal values";
  const char* kNot = "Event was not packed with pedestal values";
  const char* kCant = "Can't determine how many bits per digit to unpack";
  struct Sector {
    int mode, nhit;
    bool dt, cheat, ped;
    int pad = 0;  // words added after the data
  };
  // One sector's words, from a fresh word.
  auto sector_words = [](const Sector& c) {
    BitWriter w;
    w.put(static_cast<uint32_t>(c.nhit), 16);
    if (c.mode == 2)
      for (int wire = 1; wire <= 160; ++wire) w.put(wire <= c.nhit ? 1 : 0, 1);
    w.put(c.dt ? 1 : 0, 1), w.put(c.cheat ? 1 : 0, 1);
    for (int h = 1; h <= c.nhit; ++h) {
      if (c.mode == 1) w.put(static_cast<uint32_t>(h), 8);
      else w.put(0, 1);
      w.put(0, 7), w.put(0, 1);
      w.put(1228, 14), w.put(511, 10), w.put(7, 10);
      if (c.ped) w.put(0x3FFF, 14);
      if (c.dt) w.put(256, 9);
      w.put(0, 4), w.put(0, 4);
      if (c.cheat) w.put(5, 9);
    }
    for (int k = 0; k < c.pad; ++k) w.word(0);
    return w.words();
  };
  auto block = [&](const std::vector<Sector>& sectors) {
    BitWriter w;
    w.put(1, 7);
    for (int i = 0; i < 14; ++i) w.word(0);
    w.next_word();
    w.put(0, 8);
    w.next_word();
    std::vector<std::vector<uint32_t>> data;
    int offset = 17 + static_cast<int>(sectors.size());
    for (size_t k = 0; k < sectors.size(); ++k) {
      data.push_back(sector_words(sectors[k]));
      dir(w, static_cast<int>(k) + 1, sectors[k].mode, offset);
      offset += static_cast<int>(data.back().size());
    }
    for (const auto& d : data)
      for (uint32_t v : d) w.word(v);
    return w.block(2, 13, static_cast<int>(sectors.size()));
  };
  auto words_of = [](const Sector& c, int hit_bits) {
    const int lead = (c.mode == 1 ? 16 : 176) + 1;
    return (lead + hit_bits * c.nhit) / 32 + 1;
  };
  for (int mode : {1, 2})
    for (bool dt : {false, true})
      for (bool cheat : {false, true})
        for (bool ped : {false, true})
          for (int nhit = 1; nhit <= 12; ++nhit) {
            SetUp();
            set_experiment(1001);
            CRO.I(cro::kSimVersion) = 130;
            const Sector c{mode, nhit, dt, cheat, ped};
            const int b = (mode == 1 ? 58 : 51) + (dt ? 9 : 0) + (cheat ? 9 : 0);
            const bool read = ped && words_of(c, b) < words_of(c, b + 14);
            unpack(block({c, {1, 1, false, false, ped}}));
            const auto trace = ::testing::Message() << "mode " << mode << " DT " << dt << " cheat " << cheat
                                                    << " pedestals " << ped << " hits " << nhit << "\n"
                                                    << out;
            ASSERT_EQ(grep("DDCJUP").size(), 1u) << trace;
            EXPECT_TRUE(printed(read ? kWill : kNot)) << trace;
            if (read || !ped) {
              EXPECT_EQ(item(1, 6), Words(nhit, 42)) << trace;
              EXPECT_EQ(item(1, 5), Words(nhit, -2)) << trace;
            }
          }
  // A sector of neither size, a single sector, or a version outside 1..130.
  struct Odd {
    std::vector<Sector> sectors;
    int version;
    const char* text;
  };
  const Odd odd[] = {{{{1, 5, false, false, false, 1}, {1, 1, false, false, false}}, 130, kCant},
                     {{{1, 5, false, false, false}}, 130, kCant},
                     {{{1, 5, false, false, true}, {1, 1, false, false, true}}, 1, kWill},
                     {{{1, 5, false, false, true}, {1, 1, false, false, true}}, 0, nullptr},
                     {{{1, 5, false, false, true}, {1, 1, false, false, true}}, 131, nullptr}};
  for (const Odd& o : odd) {
    SetUp();
    set_experiment(1001);
    CRO.I(cro::kSimVersion) = o.version;
    unpack(block(o.sectors));
    if (o.text) {
      EXPECT_TRUE(printed(o.text)) << o.version << "\n" << out;
    } else {
      EXPECT_TRUE(grep("pedestal").empty() && grep("bits per digit").empty()) << o.version << "\n" << out;
    }
  }
  // The largest sector but the last decides: here the second one.
  SetUp();
  set_experiment(1001);
  CRO.I(cro::kSimVersion) = 130;
  unpack(block({{1, 1, false, false, false, 1}, {1, 9, false, false, true}, {1, 1, false, false, true}}));
  EXPECT_TRUE(printed(kWill)) << out;
}

// The clean-up's edges one by one: the DT windows, the late drift time and
// the z windows of the new schemes and of the old ones.
TEST(JetFlags, CleanUpEdges) {
  constexpr uint32_t b12 = 1u << 11, b13 = 1u << 12, b16 = 1u << 15, b17 = 1u << 16;
  constexpr uint32_t minus = b12 | b16, plus = b13 | b17, all = minus | plus;
  constexpr int32_t kLate = -22201, kOnTime = -22200;
  struct Case {
    uint32_t f;
    int s;
    bool dt_test;
    int32_t dt, t, z, q;
    uint32_t want;
  };
  const Case cases[] = {
      // b12 and b16: b16 goes for |DT| below 4000, for a late hit only when positive
      {minus, 8, true, -3999, 0, -2500, 1, b12},
      {minus, 8, true, -4000, 0, -2500, 1, minus},
      {minus, 8, true, 3999, 0, -2500, 1, b12},
      {minus, 8, true, 4000, 0, -2500, 1, minus},
      {minus, 8, false, 0, 0, -2500, 1, minus},
      {minus, 8, true, -5, kLate, -2500, 1, minus},
      {minus, 8, true, -5, kOnTime, -2500, 1, b12},
      {minus, 8, true, 0, kLate, -2500, 1, minus},
      {minus, 8, true, 1, kLate, -2500, 1, b12},
      {minus, 8, true, 3999, kLate, -2500, 1, b12},
      {minus, 8, true, 4000, kLate, -2500, 1, minus},
      // b12 stays for z in -2502..-2498
      {minus, 8, false, 0, 0, -2502, 1, minus},
      {minus, 8, false, 0, 0, -2503, 1, b16},
      {minus, 8, false, 0, 0, -2498, 1, minus},
      {minus, 8, false, 0, 0, -2497, 1, b16},
      // old schemes: z from one step under the offset outwards
      {minus, 4, false, 0, 0, -2044, 1, minus},
      {minus, 4, false, 0, 0, -2043, 1, b16},
      {minus, 4, false, 0, 0, -999999, 1, minus},
      {minus, 4, false, 0, 0, -1000000, 1, b16},
      {minus, 3, false, 0, 0, -2047, 1, minus},
      {minus, 3, false, 0, 0, -2046, 1, b16},
      // b13 and b17, the mirror
      {plus, 8, true, -3999, 0, 2500, 1, b13},
      {plus, 8, true, -4000, 0, 2500, 1, plus},
      {plus, 8, true, 3999, 0, 2500, 1, b13},
      {plus, 8, true, 4000, 0, 2500, 1, plus},
      {plus, 8, true, -1, kLate, 2500, 1, b13},
      {plus, 8, true, 0, kLate, 2500, 1, plus},
      {plus, 8, true, -3999, kLate, 2500, 1, b13},
      {plus, 8, true, -4000, kLate, 2500, 1, plus},
      {plus, 8, true, 5, kLate, 2500, 1, plus},
      {plus, 8, true, 5, kOnTime, 2500, 1, b13},
      {plus, 8, false, 0, 0, 2498, 1, plus},
      {plus, 8, false, 0, 0, 2497, 1, b17},
      {plus, 8, false, 0, 0, 2502, 1, plus},
      {plus, 8, false, 0, 0, 2503, 1, b17},
      {plus, 7, false, 0, 0, 2500, 1, plus},
      {plus, 6, false, 0, 0, 2044, 1, plus},
      {plus, 6, false, 0, 0, 2043, 1, b17},
      {plus, 6, false, 0, 0, 999999, 1, plus},
      {plus, 6, false, 0, 0, 1000000, 1, b17},
      // all four with DT: inside both edges b16 and b17 go
      {all, 8, true, -3999, 0, 0, 1, b12 | b13},
      {all, 8, true, 3999, 0, 0, 1, b12 | b13},
      {all, 8, true, 0, kLate, 0, 1, b12 | b13},
      // past the upper edge b16 goes, and b13 with charge or on the minus side
      {all, 8, true, 4000, 0, 0, 1, b12 | b17},
      {all, 8, true, 4000, 0, 0, 0, b12 | b13 | b17},
      {all, 8, true, 4000, 0, -2502, 0, b12 | b17},
      {all, 8, true, 4000, 0, -2503, 0, b12 | b13 | b17},
      {all, 8, true, 1, kLate, 0, 1, b12 | b17},
      // below the lower edge b17 goes, and b12 with charge
      {all, 8, true, -4000, 0, 0, 1, b13 | b16},
      {all, 8, true, -4000, 0, 0, 0, b12 | b13 | b16},
      {all, 8, true, -1, kLate, 0, 0, b12 | b13 | b16},
      // without DT: the minus side takes b13, the plus side with charge b12
      {all, 8, false, 0, 0, -2498, 0, b12 | b16 | b17},
      {all, 8, false, 0, 0, -2497, 0, all},
      {all, 8, false, 0, 0, 2498, 1, b13 | b16 | b17},
      {all, 8, false, 0, 0, 2497, 1, all},
      {all, 8, false, 0, 0, 2502, 1, b13 | b16 | b17},
      {all, 8, false, 0, 0, 2503, 1, all},
      {all, 8, false, 0, 0, 2498, 0, all},
      {all, 5, false, 0, 0, 2044, 1, b13 | b16 | b17},
      {all, 5, false, 0, 0, 2043, 1, all},
      // other patterns are left alone
      {b12 | b13, 8, true, 0, 0, 9999, 1, b12 | b13},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dd::cj_flag_cleanup(c.f, c.s, c.dt_test, c.dt, c.t, c.z, c.q), c.want)
        << "flags " << c.f << " scheme " << c.s << " DT " << (c.dt_test ? c.dt : 0) << " t " << c.t << " z " << c.z
        << " q " << c.q;
}

TEST_F(Jet, HitCodes) {
  struct Case {
    int idet, in1, in2, in3, want;
  };
  const Case cases[] = {{1, 2, 3, 4, 1020304}, {2, 5, 7, 1, 2050007},   {2, 5, 7, -1, -2050007},
                        {3, 2, 9, 0, 3002009}, {0, 1, 1, 1, 0},         {4, 1, 1, 1, 0}};
  for (const Case& c : cases) {
    int32_t code = 99;
    DDCTEC(c.idet, c.in1, c.in2, c.in3, code);
    EXPECT_EQ(code, c.want);
  }
  EXPECT_TRUE(printed("Invalid detector code requested:     0")) << out;
  EXPECT_TRUE(printed("Invalid detector code requested:     4")) << out;
}

// Scheme 10, real data: raw header words, the hit bank, the time difference
// and the online 4-bit banks.
TEST_F(Jet, HitBankAndOnlineBanks) {
  BitWriter w;
  w.next_word();
  w.put(1, 7);
  for (uint32_t v = 11; v <= 14; ++v) w.word(v);
  for (uint32_t v = 21; v <= 30; ++v) w.word(v);
  w.next_word();
  w.put(2, 8);
  w.word(0x1111), w.word(0x2222);
  w.next_word();
  dir(w, 9, 1, 20);
  w.next_word();
  w.put(2, 16), w.put(1, 1);
  for (uint32_t trk : {1u, 0u}) {
    w.put(100, 8), w.put(trk, 7), w.put(0, 1);
    w.put(1228, 14), w.put(1011, 10), w.put(1, 10), w.put(256, 9), w.put(8, 4), w.put(2, 4);
  }
  w.put(1, 1);
  for (int i = 1; i <= 26; ++i) {
    w.put(i == 1 || i == 25 ? 1 : 0, 1);
    if (i == 1 || i == 25) w.put(3, 5), w.put(2, 16), w.put(5, 4), w.put(6, 4);
  }
  unpack(w.block(2, 10, 1));
  ASSERT_GT(cjds(9), 0) << out;
  Words ra;
  for (int32_t v = 21; v <= 30; ++v) ra.push_back(v);
  EXPECT_EQ(words(cjra()), ra);
  EXPECT_EQ(words(LQ(cjra() - 4)), (Words{0x1111, 0x2222}));
  EXPECT_EQ(item(9, 13), (Words{20, 20}));
  // Flag bit 4 -> {1, 2}; T4 2 -> 6 in bits 7-11.
  EXPECT_EQ(item(9, 7), (Words{3 | 6 << 6, 3 | 6 << 6}));
  const int lct = LQ(LQ(rev() - 4) - 4);
  EXPECT_EQ(words(LQ(LQ(lct - 1) - 1)), (Words{2090001, 0, 0}));
  EXPECT_GT(LQ(LQ(rev() - 4) - 2), 0);
  int32_t lo4 = 0;
  DDOPFP(lo4);
  ASSERT_GT(lo4, 0);
  EXPECT_EQ(lo4, LQ(cjra() - 28));
  Words widths(26, 0);
  widths[0] = widths[24] = 4;
  EXPECT_EQ(words(lo4), widths);
  EXPECT_EQ(words(LQ(lo4 - 1)), (Words{5, 6}));
  EXPECT_EQ(words(LQ(lo4 - 25)), (Words{5, 6}));
  EXPECT_EQ(LQ(lo4 - 2), 0);
}

}  // namespace

namespace {

class JetBlocks : public ddt::DdTest {
 protected:
  static void unpack(const std::vector<uint32_t>& block) {
    DDBUFF(1) = 1 + static_cast<int>(block.size());
    for (size_t i = 0; i < block.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(block[i]);
    DDCJUP();
  }
};

// A smaller raw bank is enlarged to 28 links and 10 words, keeping its words.
TEST_F(JetBlocks, SmallRawBankEnlarged) {
  set_experiment(0, 5000);
  book_words("CJRA", da(), 2, {7, 8, 9}, 10);
  BitWriter w;
  w.next_word();
  dir(w, 1, 1, 2);
  w.next_word();
  w.put(1, 16);
  hit2(w, 8, 10, 3, 70, 2);
  unpack(w.block(2, 2, 1));
  const int l = da_link(2);
  EXPECT_EQ(IQ(l - 2), 28);
  EXPECT_EQ(words(l), (Words{7, 8, 9, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_GT(LQ(LQ(l - 3) - 1), 0);
}

// Counts past the block are refused before any bank is sized by them.
TEST_F(JetBlocks, CountsPastTheBlock) {
  set_experiment(0, 5000);
  BitWriter w;
  w.next_word();
  dir(w, 4, 1, 2);
  w.next_word();
  w.put(60000, 16);
  hit2(w, 8, 10, 3, 70, 2);
  unpack(w.block(2, 2, 1));
  EXPECT_TRUE(printed("Corrupt CJ dense data: sector   4 hits= 60000")) << out;
  EXPECT_EQ(LQ(LQ(da_link(2) - 3) - 4), 0);
  SetUp();
  set_experiment(0, 5000);
  BitWriter h;
  h.next_word();
  h.put(0, 7);
  for (int i = 0; i < 14; ++i) h.word(0);
  h.next_word();
  h.put(255, 8);
  unpack(h.block(2, 10, 0));
  EXPECT_TRUE(printed("Corrupt CJ dense data: hits=   255 past the block")) << out;
  EXPECT_EQ(da_link(2), 0);
}

}  // namespace
