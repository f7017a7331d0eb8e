// The Z-chamber block: the unpacker against blocks encoded here field by
// field, the packer against the same encoder, and round trips through the
// DD banks.
#include <cmath>
#include <cstring>

#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

using Words = std::vector<int32_t>;

struct Wire {
  int channel;
  uint32_t v[4];
  int quality;
};
struct Cluster {
  int crate, set;
  std::vector<Wire> wires;  // grouped by channel, channels ascending
  int mask = -1;            // the channel mask written, when not the wires'
};
struct Hit {
  int wire;
  uint32_t y, zr, zl, e;
};
struct Group {
  int panel, cell;
  std::vector<Hit> hits;
};

// The clusters as the block carries them (16-bit values).
void put_clusters(BitWriter& w, const std::vector<Cluster>& cl) {
  w.next_word();
  w.put(static_cast<uint32_t>(cl.size()), 16);
  for (const Cluster& c : cl) {
    const int n = static_cast<int>(c.wires.size());
    w.put(c.crate, 4), w.put(c.set - 1, 2), w.put(n, 7);
    uint32_t mask = 0;
    for (const Wire& x : c.wires) mask |= 1u << (x.channel - 1);
    if (n > 4) w.put(c.mask >= 0 ? static_cast<uint32_t>(c.mask) : mask, 12);
    int prev = 0;
    for (const Wire& x : c.wires) {
      if (n > 4)
        w.put(x.channel == prev ? 1 : 0, 1);
      else
        w.put(x.channel, 4);
      prev = x.channel;
      for (uint32_t v : x.v) w.put(v, 16);
      w.put(x.quality, 4);
    }
  }
}

void put_groups(BitWriter& w, const std::vector<Group>& gs, bool energies = true) {
  w.next_word();
  w.put(static_cast<uint32_t>(gs.size()), 10);
  for (const Group& g : gs) {
    w.put(g.panel, 5), w.put(g.cell - 1, 3), w.put(static_cast<uint32_t>(g.hits.size()), 8);
    for (const Hit& h : g.hits) {
      w.put(h.wire, 3), w.put(h.y, 16), w.put(h.zr, 16), w.put(h.zl, 16);
      if (energies) w.put(h.e, 12);
    }
  }
}

// Scheme 10: the header words, no tracks, then the body.
BitWriter scheme10() {
  BitWriter w;
  for (uint32_t i = 1; i <= 25; ++i) w.put(100 + i, 32);
  w.put(0, 8);
  return w;
}

uint32_t bits_of(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class Cz : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(3, 5000);
  }
  static void unpack(const std::vector<uint32_t>& block) {
    DDBUFF(1) = 1 + static_cast<int>(block.size());
    for (size_t i = 0; i < block.size(); ++i) DDBUFF(2 + int(i)) = static_cast<int32_t>(block[i]);
    DDCZUP();
  }
  static void fresh_buffer() {
    DDBUFC.clear();
    PTROUT() = 2;
    BITOUT() = 1;
  }
  static std::vector<uint32_t> pack() {
    fresh_buffer();
    DDCZPK();
    return packed_words();
  }
  static int link(int l, int j) { return l > 0 && j <= IQ(l - 3) ? LQ(l - j) : 0; }
  static int czra() { return da_link(3); }
  static int czud() { return link(czra(), 4); }
  static int czua(int k) { return link(czud(), k); }
  static int cztd() { return link(link(czra(), 3), 2); }
  static int cztm() { return link(link(czra(), 3), 3); }
  static int cztg(int m) { return link(cztd(), m); }
  static Words sub(int l, int j) { return link(l, j) > 0 ? words(link(l, j)) : Words{}; }
  static std::vector<float> reals(int l) {
    std::vector<float> r;
    for (int i = 1; l > 0 && i <= IQ(l - 1); ++i) r.push_back(Q(l + i));
    return r;
  }
  static int ct() { return link(link(rev(), 4), 4); }
  static Words ctth(int i) { return words(LQ(LQ(ct() - i) - 1)); }
  // A bank and everything below it, as words.
  static void dump(int l, Words& out) {
    if (l <= 0) return out.push_back(-1);
    out.push_back(IQ(l - 4));
    out.push_back(IQ(l - 2));
    const Words w = words(l);
    out.insert(out.end(), w.begin(), w.end());
    for (int j = 1; j <= IQ(l - 2); ++j) dump(LQ(l - j), out);
  }
  static Words tree(int l) {
    Words w;
    dump(l, w);
    return w;
  }
  // The clusters in the Z-chamber processor's form, values as REAL / 10.
  static void book_clusters(const std::vector<Cluster>& cl, int nra = 25) {
    Words ra;
    for (int i = 1; i <= nra; ++i) ra.push_back(100 + i);
    const int lra = book_words("CZRA", da(), 3, ra, 5);
    const int n = static_cast<int>(cl.size());
    Words ud = {n};
    for (const Cluster& c : cl) ud.push_back(10 * c.crate + c.set);
    const int lud = book_words("CZUD", lra, 4, ud, n);
    for (int k = 1; k <= n; ++k) {
      const Cluster& c = cl[static_cast<size_t>(k - 1)];
      Words ua(25, 0), un, q;
      std::vector<float> v[4];
      for (size_t i = 0; i < c.wires.size(); ++i) {
        const Wire& x = c.wires[i];
        if (ua[static_cast<size_t>(x.channel)] == 0) ua[static_cast<size_t>(x.channel)] = static_cast<int>(i) + 1;
        ua[static_cast<size_t>(12 + x.channel)] += 1;
        un.push_back(12 * (c.set - 1) + x.channel);
        for (int j = 0; j < 4; ++j) v[j].push_back(static_cast<float>(x.v[j]) / 10.0f);
        q.push_back(x.quality);
      }
      ua[0] = static_cast<int>(c.wires.size());
      const int lua = book_words("CZUA", lud, k, ua, 10);
      book_words("CZUN", lua, 1, un);
      for (int j = 0; j < 4; ++j) {
        Words r;
        for (float f : v[j]) r.push_back(static_cast<int32_t>(bits_of(f)));
        book_words("CZU1", lua, 2 + j, r);
      }
      book_words("CZUQ", lua, 6, q);
    }
  }
};

std::vector<Cluster> two_clusters() {
  return {{3, 2, {{1, {12345, 2, 3, 4}, 5}, {4, {6, 7, 8, 9}, 10}, {4, {11, 12, 13, 14}, 15}, {12, {1, 1, 1, 1}, 0}}},
          {12,
           4,
           {{2, {21, 0, 0, 0}, 1},
            {2, {22, 0, 0, 0}, 2},
            {5, {23, 0, 0, 0}, 3},
            {9, {24, 65535, 0, 0}, 4},
            {9, {25, 0, 0, 65535}, 5}}}};
}

// ----------------------------------------------------------- unpacker

TEST_F(Cz, HeaderOnlyBlocks) {
  unpack({3u | 10u << 6 | 1u << 16});
  EXPECT_EQ(czra(), 0);
  SetUp();
  BitWriter w;
  for (uint32_t i = 1; i <= 25; ++i) w.put(100 + i, 32);
  unpack(w.block(3, 10));
  ASSERT_GT(czra(), 0) << out;
  Words ra;
  for (int i = 1; i <= 25; ++i) ra.push_back(100 + i);
  EXPECT_EQ(words(czra()), ra);
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(link(czra(), j), 0);
  EXPECT_GT(link(link(rev(), 4), 3), 0) << "CZ booked";
}

TEST_F(Cz, HeaderMessages) {
  struct Case {
    std::vector<uint32_t> block;
    const char* text;
  } cases[] = {
      {{3u | 11u << 6 | 2u << 16, 0}, "Invalid CZ header: CZ code=  3(shd be 3), packing code= 11(shd be 1-10)"},
      {{2u | 1u << 6 | 1u << 16}, "Unable to find start of packed CZ data"}};
  for (const Case& c : cases) {
    SetUp();
    unpack(c.block);
    EXPECT_TRUE(printed(c.text)) << out;
    EXPECT_EQ(czra(), 0);
  }
}

// The 4-bit channels of a 4-wire cluster, the mask and continuation bits of
// a 5-wire one, values in tenths.
TEST_F(Cz, ClustersOfFourAndFiveWires) {
  BitWriter w = scheme10();
  put_clusters(w, two_clusters());
  unpack(w.block(3, 10));
  ASSERT_GT(czud(), 0) << out;
  EXPECT_EQ(words(czud()), (Words{2, 32, 124}));
  Words ua1 = {4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(words(czua(1)), ua1);
  EXPECT_EQ(sub(czua(1), 1), (Words{13, 16, 16, 24}));
  EXPECT_EQ(reals(link(czua(1), 2)), (std::vector<float>{1234.5f, 0.6f, 1.1f, 0.1f}));
  EXPECT_EQ(sub(czua(1), 6), (Words{5, 10, 15, 0}));
  Words ua2(25, 0);
  ua2[0] = 5, ua2[2] = 1, ua2[5] = 3, ua2[9] = 4, ua2[14] = 2, ua2[17] = 1, ua2[21] = 2;
  EXPECT_EQ(words(czua(2)), ua2);
  EXPECT_EQ(sub(czua(2), 1), (Words{38, 38, 41, 45, 45}));
  EXPECT_EQ(reals(link(czua(2), 3)), (std::vector<float>{0, 0, 0, 6553.5f, 0}));
  EXPECT_EQ(reals(link(czua(2), 5)), (std::vector<float>{0, 0, 0, 0, 6553.5f}));
  for (int j : {7, 9, 10}) EXPECT_EQ(sub(czua(2), j), Words(5, 0));
  EXPECT_EQ(link(czua(2), 8), 0);
}

// A bad cluster is emptied and passed over; the next one is read in step.
TEST_F(Cz, BadClustersEmptied) {
  // The mask without channel 7: the fifth wire's 0 bit finds no channel.
  const Wire x{0, {1, 1, 1, 1}, 1};
  auto on = [&](int ch) {
    Wire y = x;
    y.channel = ch;
    return y;
  };
  struct Case {
    Cluster bad;
    const char* text;
  } cases[] = {
      {{1, 1, {on(3), on(4), on(5), on(6), on(7)}, 0x3C}, "Inconsistent wire continuation bit"},
      {{1, 1, {on(3), on(13)}}, "Invalid CZ wire channel:   13"},
  };
  for (const Case& c : cases) {
    SetUp();
    BitWriter w = scheme10();
    put_clusters(w, {c.bad, two_clusters()[0]});
    unpack(w.block(3, 10));
    EXPECT_TRUE(printed(c.text)) << out;
    ASSERT_GT(czua(2), 0) << out;
    EXPECT_EQ(IQ(czua(1) + 1), 0);
    EXPECT_EQ(sub(czua(2), 1), (Words{13, 16, 16, 24}));
  }
  SetUp();
  BitWriter w = scheme10();
  put_clusters(w, {{0, 1, {}}});
  unpack(w.block(3, 10));
  EXPECT_TRUE(printed("Invalid CZ FADC crate number:   0, shd be 1-12")) << out;
}

// A cluster count beyond what the event store holds stops the unpacker
// with the message instead of the store.
TEST_F(Cz, ClustersBeyondTheStore) {
  for (int ncl : {64000, 65535}) {
    SetUp();
    BitWriter w = scheme10();
    w.next_word();
    w.put(static_cast<uint32_t>(ncl), 16);
    for (int k = 0; k < ncl; ++k) w.put(1, 4), w.put(0, 2), w.put(0, 7);
    unpack(w.block(3, 10));
    if (ncl == 64000) {
      EXPECT_TRUE(printed("Event store full: CZ clusters from")) << out;
      ASSERT_GT(czud(), 0);
      EXPECT_EQ(IQ(czud() + 2), 11);
    } else {
      EXPECT_TRUE(printed("Too many CZ clusters to unpack: 65535")) << out;
      EXPECT_EQ(czud(), 0);
    }
  }
}

// Bit 12 of the header word: online digits from scheme 6 on, nothing before.
TEST_F(Cz, OnlineDigitsFromSchemeSix) {
  for (int scheme : {5, 6}) {
    SetUp();
    BitWriter w;
    if (scheme == 6) {
      for (int i = 0; i < 25; ++i) w.put(0, 32);
      w.put(2, 16);
      for (uint32_t d = 1; d <= 2; ++d)
        w.put(0xA0000000u + d, 32), w.put(0xB0000000u + d, 32), w.put(0x3F, 6), w.put(0xCDEF, 16);
    } else {
      w.put(0, 7);
      put_clusters(w, {two_clusters()[0]});
    }
    unpack(w.block(3, scheme, 1));
    ASSERT_GT(czra(), 0) << out;
    EXPECT_EQ(czud() > 0, scheme == 5);
    if (scheme == 6) {
      const int32_t c = static_cast<int32_t>(0xCDEF003Fu);
      EXPECT_EQ(sub(czra(), 2), (Words{2, static_cast<int32_t>(0xA0000001u), static_cast<int32_t>(0xB0000001u), c,
                                       static_cast<int32_t>(0xA0000002u), static_cast<int32_t>(0xB0000002u), c}));
    } else {
      EXPECT_EQ(link(czra(), 2), 0);
    }
  }
}

// Three tracks on one hit, a track 0 and a track 4 of three skipped; a hit
// list that grows past its 400 words; the lists cut to their codes after
// the clusters and after the simulated groups alike.
TEST_F(Cz, TrackPointers) {
  for (int experiment : {3, 1000}) {
    SetUp();
    set_experiment(experiment);
    BitWriter w;
    for (int i = 0; i < 25; ++i) w.put(0, 32);
    w.put(3, 8), w.put(2, 8);
    w.put(2, 10);
    w.put(3, 2), w.put(1, 8), w.put(2, 8), w.put(3, 8);
    w.put(2, 2), w.put(0, 8), w.put(4, 8);
    w.put(450, 10);
    for (int h = 1; h <= 450; ++h) w.put(1, 2), w.put(2, 8);
    if (experiment == 3)
      put_clusters(w, {});
    else
      put_groups(w, {});
    unpack(w.block(3, 10));
    EXPECT_EQ(grep("Invalid CTRK associated to CZ hit").size(), 2u) << out;
    ASSERT_GT(ct(), 0) << out;
    EXPECT_EQ(words(ct()), Words{3});
    EXPECT_EQ(ctth(1), (Words{3001001, 0, 0}));
    EXPECT_EQ(ctth(3), (Words{3001001, 0, 0}));
    const Words t2 = ctth(2);
    ASSERT_EQ(t2.size(), 453u);
    EXPECT_EQ(t2[0], 3001001);
    EXPECT_EQ(t2[1], 3002001);
    EXPECT_EQ(t2[450], 3002450);
    const int ts2 = LQ(ct() - 2);
    EXPECT_EQ(IQ(ts2 + 4), 451);
    EXPECT_EQ(IQ(ts2 + 7), 451);
    EXPECT_EQ(words(experiment == 3 ? czud() : cztd()), Words{0});
  }
}

// Unpacked again with DDOVRRID, a track keeps its other hits and gets its
// Z-chamber codes once.
TEST_F(Cz, TrackPointersUnpackedTwice) {
  const int lcd = book_words("CD", rev(), 4, Words(11, 0), 9);
  Words ts(48, 0);
  ts[3] = 1, ts[5] = 1;
  book_words("CTTH", book_words("CTTS", book_words("CT", lcd, 4, {1}, 1), 1, ts, 5), 1, {2010001, 0, 0}, 3);
  BitWriter w;
  for (int i = 0; i < 25; ++i) w.put(0, 32);
  w.put(1, 8), w.put(1, 8), w.put(1, 10), w.put(1, 2), w.put(1, 8);
  put_clusters(w, {});
  DDPARM.I(dd::kOverride) = 1;
  for (int pass = 0; pass < 2; ++pass) {
    unpack(w.block(3, 10));
    EXPECT_EQ(ctth(1), (Words{2010001, 3001001, 0, 0})) << pass;
    EXPECT_EQ(IQ(LQ(ct() - 1) + 7), 1);
  }
  EXPECT_FALSE(printed("inconsist")) << out;
}

TEST_F(Cz, ExistingRawBank) {
  for (int experiment : {3, 1000})
    for (int override : {0, 1}) {
      SetUp();
      set_experiment(experiment);
      DDPARM.I(dd::kOverride) = override;
      book_words("CZRA", da(), 3, {7}, 5);
      BitWriter w = scheme10();
      if (experiment == 3)
        put_clusters(w, {two_clusters()[0]});
      else
        put_groups(w, {{2, 6, {{3, 0, 0, 0, 0}}}});
      unpack(w.block(3, 10));
      EXPECT_TRUE(printed(override ? "CZRA bank already exists, dropping to recreate"
                                   : "CZRA bank exists, ignoring CZ dense data"))
          << out;
      EXPECT_EQ(IQ(czra() - 1), override ? 25 : 1);
      EXPECT_EQ(czud() > 0, override == 1 && experiment == 3);
      EXPECT_EQ(cztd() > 0, override == 1 && experiment == 1000);
    }
}

// ------------------------------------------------- simulated hit groups

class CzSim : public Cz {
 protected:
  void SetUp() override {
    Cz::SetUp();
    set_experiment(1000);
  }
};

// One hit on wire 3 (odd: the partner panel), one on wire 4 (even: the
// partner cell); the quantised values at both ends.
TEST_F(CzSim, PartnerCopies) {
  struct Case {
    int wire, panel, cell;
  } cases[] = {{3, 6, 6}, {4, 2, 2}, {1, 6, 6}};
  for (const Case& c : cases) {
    SetUp();
    BitWriter w = scheme10();
    put_groups(w, {{2, 6, {{c.wire, 0, 65535, 32768, 4095}}}});
    unpack(w.block(3, 10));
    ASSERT_GT(cztd(), 0) << out;
    const int key = 1000 + 10 * c.panel + c.cell;
    EXPECT_EQ(words(cztd()), (Words{2, 1026, key, 1, 1}));
    EXPECT_EQ(words(cztm()), c.wire % 2 ? (Words{1, 0, 1, 0, 2}) : (Words{1, 2, 1, 0, 0}));
    for (int m : {1, 2}) {
      const int g = cztg(m);
      EXPECT_EQ(IQ(g + 1), 1);
      EXPECT_EQ(sub(g, 13), Words{c.wire});
      EXPECT_EQ(sub(g, 19), Words{1000 * (3 - m) + 1});
      EXPECT_EQ(reals(link(g, 1)), std::vector<float>{(c.wire - 1) * 0.4f - 1.0f});
      EXPECT_EQ(reals(link(g, 2)), std::vector<float>{-25.0f});
      EXPECT_EQ(reals(link(g, 4)), std::vector<float>{25.0f});
      EXPECT_EQ(reals(link(g, 5)), std::vector<float>{32768.0f / 65535.0f * 50.0f - 25.0f});
      EXPECT_EQ(reals(link(g, 6)), std::vector<float>{1.75f});
      EXPECT_EQ(reals(link(g, 7)), std::vector<float>{4095 * 0.00001f});
      EXPECT_EQ(sub(g, 15), Words{15});
    }
  }
}

// Panels 1 and 5 with cell 3 form the quartet of key 13; wires 2, 2, 5 give
// the wire index of the first group; wires 1 and 6 the x ends.
TEST_F(CzSim, QuartetAndWireIndex) {
  BitWriter w = scheme10();
  put_groups(w, {{1, 3, {{2, 10, 0, 0, 0}, {2, 20, 0, 0, 0}, {5, 30, 0, 0, 0}}}, {5, 3, {{6, 50, 0, 0, 0}}}});
  unpack(w.block(3, 10));
  ASSERT_GT(cztd(), 0) << out;
  // Groups 1 (1,3) and 2 (5,3) stored, 3 (1,7) and 4 (5,7) added; the copy
  // of wire 5 goes before the stored wire 6 of group 2.
  EXPECT_EQ(words(cztd()), (Words{4, 1013, 1053, 1017, 1057, 3, 2, 2, 1}));
  EXPECT_EQ(words(cztm()), (Words{1, 1, 3, 2, 4}));
  const int g1 = cztg(1);
  EXPECT_EQ(words(g1), (Words{3, 0, 1, 0, 0, 3, 0, 0, 2, 0, 0, 1, 0}));
  EXPECT_EQ(sub(g1, 19), (Words{3001, 3002, 2001}));
  EXPECT_EQ(sub(cztg(2), 13), (Words{5, 6}));
  EXPECT_EQ(sub(cztg(2), 19), (Words{1003, 4001}));
  EXPECT_EQ(reals(link(cztg(2), 1)), (std::vector<float>{4 * 0.4f - 1.0f, 5 * 0.4f - 1.0f}));
  EXPECT_EQ(reals(link(cztg(2), 2)),
            (std::vector<float>{30.0f / 65535.0f * 50.0f - 25.0f, 50.0f / 65535.0f * 50.0f - 25.0f}));
  EXPECT_EQ(sub(cztg(3), 13), (Words{2, 2}));
  EXPECT_EQ(sub(cztg(3), 19), (Words{1001, 1002}));
  EXPECT_EQ(sub(cztg(4), 19), (Words{2002}));
}

// No groups: empty directory and quartet table, packed again to the same
// block.
TEST_F(CzSim, NoGroups) {
  BitWriter w = scheme10();
  put_groups(w, {});
  unpack(w.block(3, 10));
  ASSERT_GT(cztd(), 0) << out;
  EXPECT_EQ(words(cztd()), Words{0});
  EXPECT_EQ(IQ(cztd() - 3), 0);
  EXPECT_EQ(words(cztm()), Words{0});
  EXPECT_EQ(pack(), w.block(3, 10)) << out;
}

TEST_F(CzSim, OldSchemesAndBadGroups) {
  unpack({3u | 4u << 6 | 2u << 16, 0});
  EXPECT_TRUE(printed("Monte Carlo CZ was not supported when this data packed")) << out;
  EXPECT_EQ(czra(), 0);
  struct Case {
    Group g;
    const char* text;
  } cases[] = {{{25, 1, {}}, "Invalid CZ panel number unpacked"},
               {{2, 6, {{7, 0, 0, 0, 0}}}, "Invalid CZ wire number unpacked"}};
  for (const Case& c : cases) {
    SetUp();
    BitWriter w = scheme10();
    put_groups(w, {c.g});
    unpack(w.block(3, 10));
    EXPECT_TRUE(printed(c.text)) << out;
  }
  // Panel 24 is the last one read.
  SetUp();
  BitWriter w = scheme10();
  put_groups(w, {{24, 1, {}}});
  unpack(w.block(3, 10));
  EXPECT_FALSE(printed("Invalid CZ panel number unpacked")) << out;
  EXPECT_EQ(words(cztd()), (Words{1, 1241, 0})) << out;
  // At most 576 groups: 577 is refused before anything is booked, 576 is
  // read (and here runs out of block).
  for (uint32_t ng : {576u, 577u}) {
    SetUp();
    BitWriter v = scheme10();
    v.next_word();
    v.put(ng, 10);
    unpack(v.block(3, 10));
    EXPECT_EQ(printed("Invalid number of unique groups unpacked"), ng == 577) << out;
    EXPECT_EQ(cztd() > 0, ng == 576) << out;
  }
}

// Without stored energies (scheme 6) every hit gets the energy 0.035.
TEST_F(CzSim, EnergyWithoutStoredEnergies) {
  BitWriter w;
  for (uint32_t i = 1; i <= 25; ++i) w.put(100 + i, 32);
  w.put(0, 7);
  put_groups(w, {{2, 6, {{3, 0, 65535, 0, 0}}}}, false);
  unpack(w.block(3, 6));
  ASSERT_GT(cztd(), 0) << out;
  EXPECT_EQ(words(cztd()), (Words{2, 1026, 1066, 1, 1}));
  for (int m : {1, 2}) {
    EXPECT_EQ(reals(link(cztg(m), 2)), std::vector<float>{-25.0f});
    EXPECT_EQ(reals(link(cztg(m), 4)), std::vector<float>{25.0f});
    EXPECT_EQ(reals(link(cztg(m), 7)), std::vector<float>{0.035f});
  }
}

// ------------------------------------------------------------- packer

// Clusters in the processor's form give the encoder's block word for word.
TEST_F(Cz, PackerClustersAgainstEncoder) {
  book_clusters(two_clusters());
  BitWriter w = scheme10();
  put_clusters(w, two_clusters());
  EXPECT_EQ(pack(), w.block(3, 10)) << out;
  EXPECT_TRUE(printed("Unable to store track pointers for CZ hits")) << out;
}

// 53 digits on one channel keep their first 50; 6553.5 codes to 65535 and
// 6553.6 is clamped to it with the message.
TEST_F(Cz, PackerLimits) {
  Cluster big{5, 3, {}};
  for (uint32_t i = 0; i < 53; ++i) big.wires.push_back({7, {i, 1, 2, 3}, 4});
  big.wires.push_back({9, {1, 1, 1, 1}, 1});
  book_clusters({big});
  Cluster kept = big;
  kept.wires.erase(kept.wires.begin() + 50, kept.wires.begin() + 53);
  BitWriter w = scheme10();
  put_clusters(w, {kept});
  EXPECT_EQ(pack(), w.block(3, 10)) << out;
  EXPECT_TRUE(printed("Too many hits on wire - saving maximum")) << out;

  // At most 127 digits in a cluster.
  for (const int ndig : {127, 128}) {
    SetUp();
    Cluster c{2, 1, {}};
    for (int i = 0; i < ndig; ++i) c.wires.push_back({1 + i / 50, {static_cast<uint32_t>(i), 0, 0, 0}, 1});
    book_clusters({c});
    BitWriter e = scheme10();
    put_clusters(e, ndig == 127 ? std::vector<Cluster>{c} : std::vector<Cluster>{});
    EXPECT_EQ(pack(), e.block(3, 10)) << ndig;
    EXPECT_EQ(printed("Invalid number of CZ digits in cluster:   128"), ndig == 128) << out;
  }

  struct Case {
    float value;
    uint32_t code;
    bool message;
  } cases[] = {{6553.5f, 65535, false}, {6553.6f, 65535, true}, {-0.04f, 0, false}, {-0.2f, 0, true}};
  for (const Case& c : cases) {
    SetUp();
    book_clusters({{1, 1, {{2, {0, 0, 0, 0}, 0}}}});
    Q(LQ(czua(1) - 2) + 1) = c.value;
    BitWriter e = scheme10();
    put_clusters(e, {{1, 1, {{2, {c.code, 0, 0, 0}, 0}}}});
    EXPECT_EQ(pack(), e.block(3, 10)) << c.value;
    EXPECT_EQ(printed("Value in CZUA subbank  1 invalid:"), c.message) << out;
  }
}

TEST_F(Cz, PackerWithoutClusters) {
  const int lra = book_words("CZRA", da(), 3, Words(25, 9), 5);
  BitWriter w;
  for (int i = 0; i < 25; ++i) w.put(9, 32);
  EXPECT_EQ(pack(), w.block(3, 10)) << out;
  // The online digits, and back.
  book_words("CZRU", lra, 2, {2, 11, 12, static_cast<int32_t>(0xFFFFFFFFu), 21, 22, 0x1234003F});
  w.put(2, 16);
  for (uint32_t d : {1u, 2u})
    w.put(10 * d + 1, 32), w.put(10 * d + 2, 32), w.put(0x3F, 6), w.put(d == 1 ? 0xFFFF : 0x1234, 16);
  EXPECT_EQ(pack(), w.block(3, 10, 1)) << out;
  fresh_buffer();
  round_trip(3, 3);
  EXPECT_EQ(sub(czra(), 2), (Words{2, 11, 12, static_cast<int32_t>(0xFFFF003Fu), 21, 22, 0x1234003F}));
  SetUp();
  book_words("CZRU", book_words("CZRA", da(), 3, Words(25, 0), 5), 2, {3, 1});
  EXPECT_TRUE(pack().empty());
  EXPECT_TRUE(printed("CZRU bank has invalid structure")) << out;
  // At most 6096 online digits.
  for (const int n : {6096, 6097}) {
    SetUp();
    Words ru(static_cast<size_t>(3 * n + 1), 7);
    ru[0] = n;
    book_words("CZRU", book_words("CZRA", da(), 3, Words(25, 0), 5), 2, ru);
    const std::vector<uint32_t> b = pack();
    EXPECT_EQ(printed("CZRU bank has invalid structure"), n == 6097) << out;
    ASSERT_EQ(b.empty(), n == 6097);
    if (n == 6096) {
      EXPECT_EQ(b[0] >> 11 & 31, 1u);
      EXPECT_EQ(b[26] & 0xFFFF, 6096u);
    }
  }
}

// A CTTS of 40 words is long enough for the track section; 39 is not.
TEST_F(Cz, PackerTrackBanksChecked) {
  for (const int nts : {39, 40}) {
    SetUp();
    book_clusters({two_clusters()[0]});
    const int lcd = book_words("CD", rev(), 4, Words(11, 0), 9);
    const int ldir = book_words("CZDI", book_words("CZ", lcd, 3, Words(10, 0), 10), 1, {1, 0, 0}, 1);
    book_words("CZDG", ldir, 1, {2});
    Words ts(static_cast<size_t>(nts), 0);
    ts[3] = 1, ts[6] = 1;
    book_words("CTTH", book_words("CTTS", book_words("CT", lcd, 4, {1}, 1), 1, ts, 5), 1, {3001002, 0, 0}, 3);
    const std::vector<uint32_t> b = pack();
    EXPECT_EQ(printed("LCTTS/LCTTH bank missing/corrupt - cant store CT"), nts == 39) << out;
    ASSERT_GT(b.size(), 26u);
    EXPECT_EQ(b[26] & 0xFF, nts == 39 ? 0u : 1u);
  }
}

// Round trips: unpacked, packed again to the same block, unpacked to the
// same banks.
TEST_F(Cz, RoundTrips) {
  for (int experiment : {3, 1000}) {
    SetUp();
    set_experiment(experiment);
    BitWriter w = scheme10();
    if (experiment == 3)
      put_clusters(w, two_clusters());
    else
      put_groups(w, {{2, 6, {{3, 1, 2, 3, 4}, {4, 65535, 0, 7, 4095}}},
                     {1, 3, {{2, 10, 0, 0, 0}, {2, 20, 0, 0, 0}, {5, 30, 0, 0, 0}}},
                     {5, 3, {{6, 50, 0, 0, 0}}},
                     {12, 8, {{4, 5, 6, 7, 8}}}});
    const std::vector<uint32_t> block = w.block(3, 10);
    unpack(block);
    const Words first = tree(czra());
    EXPECT_EQ(pack(), block) << out;
    fresh_buffer();
    round_trip(3, 3);
    EXPECT_EQ(tree(czra()), first);
  }
}

// A simulated event read out as FADC crates (CZRF under CZRA, no simulated
// hit groups) carries its clusters as real data does, marked form 2, and
// gets them back.
TEST_F(Cz, SimulatedFadcClustersRoundTrip) {
  set_experiment(1000);
  book_clusters(two_clusters());
  book_words("CZRF", czra(), 1, {0, 4, 0}, 12);
  BitWriter w = scheme10();
  put_clusters(w, two_clusters());
  const std::vector<uint32_t> block = w.block(3, 10, 2);
  EXPECT_EQ(pack(), block) << out;
  // Read back: the header words and the clusters, not the crates; packed
  // again, the same block, and through the DD banks the same clusters.
  drop_da_link(3);
  unpack(block);
  ASSERT_GT(czra(), 0);
  Words header;
  for (int i = 1; i <= 25; ++i) header.push_back(100 + i);
  EXPECT_EQ(words(czra()), header);
  EXPECT_EQ(link(czra(), 1), 0);
  ASSERT_GT(czud(), 0);
  EXPECT_EQ(sub(czra(), 4), (Words{2, 32, 124}));
  EXPECT_EQ(reals(link(czua(1), 2))[0], 1234.5f);
  const Words first = tree(czra());
  EXPECT_EQ(pack(), block) << out;
  fresh_buffer();
  round_trip(3, 3);
  EXPECT_EQ(tree(czra()), first);
}

// The track section: codes from the last CTTS-word-7 ones, a directory of
// more than 255 groups cut to 255 and still read in step.
TEST_F(Cz, PackerTrackPointers) {
  for (int ngroups : {3, 300}) {
    SetUp();
    book_clusters({two_clusters()[0]});
    const int lcd = book_words("CD", rev(), 4, Words(11, 0), 9);
    const int lcz = book_words("CZ", lcd, 3, Words(10, 0), 10);
    Words dir(static_cast<size_t>(2 * ngroups + 1), 0);
    dir[0] = ngroups;
    const int ldir = book_words("CZDI", lcz, 1, dir, ngroups);
    for (int g = 1; g <= ngroups; ++g) book_words("CZDG", ldir, g, {2});
    const int lct = book_words("CT", lcd, 4, {2}, 2);
    // Track 1: two CJ hits stated, two CZ hits stated but three CZ codes;
    // track 2: a code of group 300.
    const struct {
      Words codes;
      int cj, cz;
    } tracks[] = {{{2010001, 3001001, 3001002, 3002001}, 2, 2}, {{3002002, 3001002, 3300001}, 0, 3}};
    for (int k = 1; k <= 2; ++k) {
      const auto& t = tracks[k - 1];
      Words ts(48, 0);
      ts[3] = static_cast<int>(t.codes.size()), ts[5] = t.cj, ts[6] = t.cz;
      Words th = t.codes;
      th.push_back(0), th.push_back(0);
      book_words("CTTH", book_words("CTTS", lct, k, ts, 5), 1, th, 3);
    }
    fresh_buffer();
    DDCZPK();
    const std::vector<uint32_t> packed = packed_words();
    EXPECT_EQ(printed("Too many CZ groups for track pointers:   300, keeping 255"), ngroups == 300) << out;
    BitWriter w;
    for (uint32_t i = 1; i <= 25; ++i) w.put(100 + i, 32);
    const int ng = std::min(ngroups, 255);
    w.put(2, 8), w.put(static_cast<uint32_t>(ng), 8);
    for (int g = 1; g <= ng; ++g) {
      w.put(2, 10);
      // Track 1 from its last two codes: (1,2) and (2,1); track 2: (2,2), (1,2).
      for (int h = 1; h <= 2; ++h) {
        std::vector<uint32_t> trk;
        if (g == 1 && h == 2) trk = {1, 2};
        if (g == 2 && h == 1) trk = {1};
        if (g == 2 && h == 2) trk = {2};
        w.put(static_cast<uint32_t>(trk.size()), 2);
        for (uint32_t t : trk) w.put(t, 8);
      }
    }
    put_clusters(w, {two_clusters()[0]});
    EXPECT_EQ(packed, w.block(3, 10)) << out;
    round_trip(3, 3);
    EXPECT_EQ(ctth(1), (Words{2010001, 3001001, 3001002, 3002001, 0, 0}));
    EXPECT_EQ(ctth(2), (Words{3001002, 3002002, 0, 0}));
    EXPECT_EQ(sub(czua(1), 1), (Words{13, 16, 16, 24}));
  }
}

// Simulated hits of a lower partner group are not written; a group whose
// hits all have lower partners writes no record.
TEST_F(CzSim, PackerLeavesCopiesOut) {
  BitWriter w = scheme10();
  put_groups(w, {{2, 6, {{3, 1, 2, 3, 4}}}});
  const std::vector<uint32_t> block = w.block(3, 10);
  unpack(block);
  EXPECT_EQ(words(cztd())[0], 2);
  EXPECT_EQ(pack(), block) << out;
  // A hit that names its own group as partner is written.
  IQ(LQ(cztg(1) - 19) + 1) = 1001;
  EXPECT_EQ(pack(), block) << out;
}

TEST_F(CzSim, GroupBankBookingRefusals) {
  int32_t l[9] = {};
  DDCZTG(0, 1, 1, l);
  BitWriter w = scheme10();
  put_groups(w, {{2, 6, {{3, 1, 2, 3, 4}}}});
  unpack(w.block(3, 10));
  DDCZTG(cztd(), 3, 1, l);
  DDCZTG(cztd(), 1, -1, l);
  EXPECT_EQ(IQ(l[6] - 1), 0) << "the wire bank shortened by one";
  int32_t none = book_words("CZTD", da(), 2, {0}, 2);
  DDCZTG(none, 2, -1, l);
  for (const char* t : {"DDCZTG called with invalid LCZTD value", "DDCZTG called with invalid IGRP value",
                        "DDCZTG called with invalid IADD value"})
    EXPECT_TRUE(printed(t)) << out;
}

// Before packing real data: CD and CZ booked, the FADC clusters made when
// the raw FADC bank exists and they do not.
TEST_F(Cz, PreparationMakesClusters) {
  for (bool fadc : {false, true}) {
    SetUp();
    const int lra = book_words("CZRA", da(), 3, Words(25, 0), 5);
    if (fadc) book_words("CZFA", lra, 1, {}, 12);
    DDPRTC.I(dd::kLogLevel) = 1;
    DDCZEX();
    EXPECT_GT(link(link(rev(), 4), 3), 0);
    EXPECT_EQ(printed("CALLING CZPNTR"), fadc) << out;
    EXPECT_EQ(printed("CALLING CZUDIG"), fadc) << out;
    EXPECT_EQ(czud() > 0, fadc);
    set_experiment(1000);
    drop_da_link(3);
    DDCZEX();
    EXPECT_EQ(link(link(rev(), 4), 3) > 0, true);
  }
}

}  // namespace
