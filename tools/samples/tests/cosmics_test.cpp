// Cosmic muons through the beam region: both legs from the interaction
// point, chamber matches above and below with their KODE, and the layer
// masks; the chamber words of muon pairs only when asked for.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/samples/samples.hpp"

using namespace samples;

namespace {

TEST(ChamberCosmics, BothLegsThroughTheBeamRegionAndBothHemispheres) {
  Config c;
  Generator g(c);
  int both = 0;
  for (int i = 0; i < 200; ++i) {
    const Event ev = g.next(Kind::ChamberCosmics);
    EXPECT_EQ(ev.kind, Kind::ChamberCosmics);
    ASSERT_EQ(ev.tracks.size(), 2u);
    for (const Track& t : ev.tracks) {
      EXPECT_LT(std::fabs(t.d0), 0.6);
      EXPECT_LT(std::fabs(t.z0), 11.0);
    }
    EXPECT_DOUBLE_EQ(ev.tracks[0].q, -ev.tracks[1].q);
    int up = 0, down = 0;
    for (const MuonMatch& m : ev.muon) {
      EXPECT_EQ(m.kode, 20);
      EXPECT_EQ(m.fitz, 0);
      (m.y > 0 ? up : down) += 1;
      const Track& t = ev.tracks[size_t(m.itrack - 1)];
      const bool barrel = std::fabs(t.tanl / std::sqrt(1 + t.tanl * t.tanl)) < 0.7;
      // Four MB (bits 19-22) or four ME (bits 24-27) layers.
      EXPECT_EQ((uint32_t(t.mmsk) >> (barrel ? 18 : 23)) & 0xFu, 0xFu);
    }
    both += up == 1 && down == 1;
  }
  EXPECT_GT(both, 100);
  EXPECT_TRUE([] {
    Kind k;
    return parse_kind("chambercosmics", k) && k == Kind::ChamberCosmics;
  }());
  EXPECT_STREQ(kind_file(Kind::ChamberCosmics), "chambercosmics.fz");
}

TEST(ChamberCosmics, MuonPairsCarryChamberWordsOnlyWhenAsked) {
  for (bool words : {false, true}) {
    Config c;
    c.chamber_words = words;
    Generator g(c);
    int matched = 0;
    for (int i = 0; i < 50; ++i) {
      const Event ev = g.next(Kind::Muons);
      for (const MuonMatch& m : ev.muon) {
        EXPECT_EQ(m.kode, words ? 20 : 0);
        EXPECT_EQ(ev.tracks[size_t(m.itrack - 1)].mmsk != 0, words);
        ++matched;
      }
    }
    EXPECT_GT(matched, 50);
  }
}

}  // namespace
