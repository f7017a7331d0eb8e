// The dE/dx update that each build of the energy flow with identification
// asks for: a build on an event that nothing changed since the last update
// says the update's lines and leaves the words an update would leave; a
// changed track is updated again.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "dst/fixups/tests/dedx_fixture.hpp"
#include "physics/eflow/tests/gc_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace gctest {
namespace {

struct Words {
  std::array<int32_t, 100> i{};
  std::array<float, 100> r{};
  bool operator==(const Words& o) const { return i == o.i && r == o.r; }
};

class GcDedx : public Gc {
 protected:
  void SetUp() override {
    Gc::SetUp();
    dedxtest::fresh_tables();
    DXWORK.clear();
    DXPAR.I(424) = 205, DXPAR.I(425) = 1, DXPAR.I(426) = 10121;
    DXPAR.I(427) = -3, DXPAR.I(428) = -2;
    QGDXSX();
    xtavo_test::new_dst_event(420);
    samples::Generator gen(samples::Config{});
    samples::book_event(gen.next(samples::Kind::Hadrons));
    dedxtest::simulated_1995(++serial());
    QGFUNS();
    QGNBLK("CTRK", ntrk);
    ASSERT_GT(ntrk, 5);
    QGFIX(10);
    GCCOM.I(gccom::kIdel) = 1;
  }
  void TearDown() override {
    CRO.I(cro::kSimVersion) = 0;
    QGCFIX.I(103) = 0;
    Gc::TearDown();
  }
  std::vector<Words> tracks() const {
    std::vector<Words> v(static_cast<size_t>(ntrk));
    for (int k = 1; k <= ntrk; ++k) {
      int ni = 0, nr = 0;
      QGFBLK("CTRK", k, 100, v[size_t(k - 1)].i.data(), ni, 100, v[size_t(k - 1)].r.data(), nr);
    }
    return v;
  }
  // The update's lines of the output (routine names QGDX...).
  std::vector<std::string> update_lines() const {
    std::vector<std::string> u;
    for (const std::string& l : lines())
      if (l.find(" QGDX") == 0) u.push_back(l);
    return u;
  }
  std::vector<std::string> direct_update(std::vector<Words>& after) {
    out.clear();
    int st = -1;
    QGDXBT(0, 0, 0, st);
    EXPECT_EQ(st, 0) << out;
    after = tracks();
    return update_lines();
  }
  int ntrk = 0;
};

TEST_F(GcDedx, UnchangedEventSaysTheLinesAndKeepsTheWords) {
  GCDEFI();
  for (int build = 2; build <= 3; ++build) {
    out.clear();
    GCDEFI();
    const std::vector<std::string> said = update_lines();
    const std::vector<Words> words = tracks();
    ASSERT_EQ(said.size(), 3u) << out;
    std::vector<Words> after;
    EXPECT_EQ(direct_update(after), said);
    EXPECT_TRUE(after == words) << build;
  }
}

TEST_F(GcDedx, ChangedTrackIsUpdatedAgain) {
  GCDEFI();
  GCDEFI();
  const std::vector<Words> before = tracks();
  set_real("CTRK", 2, "P", 1.25 * before[1].r[size_t(QGCRPA.JCP - 1)]);
  GCDEFI();
  const std::vector<Words> words = tracks();
  std::vector<Words> after;
  direct_update(after);
  EXPECT_TRUE(after == words);
  EXPECT_FALSE(words == before);
}

}  // namespace
}  // namespace gctest
