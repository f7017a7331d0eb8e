// The clusters ordered for the shower-profile picture: by a word,
// descending or ascending, equal keys in their order; bad keys and missing
// banks leave the bank alone.
#include <vector>

#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwSort : public SwTest {
 protected:
  // Clusters with energy word 11 and a tag in word 140.
  static void clusters(const std::vector<float>& energies) {
    SWGCBK();
    for (size_t i = 0; i < energies.size(); ++i) {
      std::vector<float> v(140, 0.0f);
      v[10] = energies[i], v[139] = static_cast<float>(i + 1);
      SWGCFL(v.data());
    }
    SWGCEN();
  }
  static std::vector<float> tags() {
    std::vector<float> t;
    const int l = SWLDAT.I(swl::kSwgc);
    for (int r = 0; r < IQ(l + 1); ++r) t.push_back(Q(l + 2 + 140 * r + 140));
    return t;
  }
};

TEST_F(SwSort, ByAWordEitherWay) {
  struct Case {
    int key;
    std::vector<float> energies, tags;
    const char* message;
  };
  const Case cases[] = {
      {11, {3, 9, 3, 12}, {4, 2, 1, 3}, ""},
      {-11, {3, 9, 3, 12}, {1, 3, 2, 4}, ""},
      {11, {5}, {1}, ""},
      {0, {3, 9}, {1, 2}, "4- E    5/ 5000/     1  A key of           0 is bad"},
      {141, {3, 9}, {1, 2}, "4- E    5/ 5000/     1  A key of         141 is bad"},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    out.clear();
    clusters(c.energies);
    SWSORT(c.key);
    EXPECT_EQ(tags(), c.tags) << c.key;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // Without the cluster bank.
  xtavo_test::new_event();
  out.clear();
  SWTCBK();
  SWSORT(11);
  EXPECT_NE(out.find("SWSORT-   3- E"), std::string::npos) << out;
  EXPECT_NE(out.find("No SWGC bank!"), std::string::npos) << out;
}

}  // namespace
