// The refit with silicon hits where it has nothing to add: a track without
// hits is marked refitted unchanged, an event without its SI bank is left.
#include <gtest/gtest.h>

#include <array>

#include "dst/dst.hpp"
#include "dst/fixups/detail/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/sizl_fixture.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/si_geometry.hpp"
#include "tools/samples/samples.hpp"

namespace {

class Qgsizf : public fixuptest::SizlTest {
 protected:
  void event() {
    xtavo_test::new_dst_event(420);
    samples::book_event(gen.next(samples::Kind::Hadrons));
    CRO.I(cro::kExperiment) = CRO.I(cro::header(2)) = 1007;
    QGFUNS();
    out.clear();
  }
  samples::Generator gen{samples::Config{}};
};

TEST_F(Qgsizf, NothingToAdd) {
  const std::array<float, 5> h = {0.001f, 1.0f, 0.02f, 0.3f, 1.5f};
  std::array<float, 15> e{};
  for (int j = 0; j < 15; ++j) e[j] = 1e-4f * float(j + 1);
  struct Case {
    const char* what;
    int sih1, iftyp;
    bool si_bank, marked;
  };
  for (const Case& c : {Case{"no silicon hits", 0, 3, true, true}, Case{"no scattering taken off", 0, 35, true, true},
                        Case{"hits but no SI bank", 312103, 3, false, false}}) {
    SCOPED_TRACE(c.what);
    event();
    if (c.si_bank) xtavo_test::SiEvent{}.book();
    fixups::set_iword("CTRK", 1, QGCIPA.JCSIH1, c.sih1);
    fixups::set_iword("CTRK", 1, QGCIPA.JCSIH2, 0);
    fixups::set_iword("CTRK", 1, QGCIPA.JCFTYP, 77);
    std::array<float, 5> ho{};
    std::array<float, 15> eo{};
    QGSIZF(1, c.iftyp, h.data(), e.data(), ho.data(), eo.data());
    EXPECT_EQ(ho, h);
    EXPECT_EQ(eo, e);
    EXPECT_EQ(fixups::iword("CTRK", 1, QGCIPA.JCFTYP), c.marked ? c.iftyp + 1 : 77);
  }
}

}  // namespace
