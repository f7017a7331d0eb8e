// The nearest-neighbour clustering against the full rescan of the pair triangle:
// the same merges, y values, configurations and history, word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fortran/fortran.hpp"
#include "libs/tests/ykern_scan.hpp"
#include "libs/zozoz.hpp"
#include "testing/print.hpp"

namespace {

using Event = std::vector<float>;  // 5 words a particle: px, py, pz, E, m

void put(Event& p, int i, double x, double y, double z, double m) {
  p[5 * i] = float(x), p[5 * i + 1] = float(y), p[5 * i + 2] = float(z);
  p[5 * i + 3] = float(std::sqrt(x * x + y * y + z * z + m * m));
  p[5 * i + 4] = float(m);
}

// Particles in up to four jets, some massive.
Event spread(int n, std::mt19937& rng) {
  std::normal_distribution<double> g;
  std::uniform_int_distribution<int> jets(0, 4);
  const double axes[4][3] = {{0, 0, 3}, {0, 2.6, -1.5}, {0, -2.6, -1.5}, {2, 1, 1}};
  const int nj = jets(rng);
  Event p(5 * n);
  for (int i = 0; i < n; ++i) {
    double v[3] = {g(rng), g(rng), g(rng)};
    if (nj > 0)
      for (int k = 0; k < 3; ++k) v[k] = 0.4 * v[k] + axes[i % nj][k];
    put(p, i, v[0], v[1], v[2], i % 3 == 0 ? 0.14 : 0.0);
  }
  return p;
}

// Momenta on a small integer lattice with equal masses: many pairs share their
// y exactly, so the tie rule decides the merging order.
Event lattice(int n, std::mt19937& rng) {
  std::uniform_int_distribution<int> c(-1, 1);
  Event p(5 * n);
  for (int i = 0; i < n; ++i) {
    int v[3] = {c(rng), c(rng), c(rng)};
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) v[i % 3] = 1;
    put(p, i, v[0], v[1], v[2], 0.5);
  }
  return p;
}

// A few particles repeated many times, one particle at rest among them.
Event copies(int n, std::mt19937& rng) {
  Event p = spread(n, rng);
  std::uniform_int_distribution<int> pick(0, std::min(n, 4) - 1);
  for (int i = 4; i < n; ++i) {
    int from = pick(rng);
    for (int k = 0; k < 5; ++k) p[5 * i + k] = p[5 * from + k];
  }
  put(p, n / 2, 0, 0, 0, 0.14);
  return p;
}

struct Outcome {
  std::vector<int32_t> ycl, yint;
  std::string printed;
  int imode, nt, ierr;
};

using Kernel = void (*)(int&, int&, int, const float*, int&);

// One clustering from the same starting blocks.
Outcome run(Kernel kernel, int imode, int nt, const Event& p) {
  for (int k = 0; k < YCL.kWords; ++k) YCL.w[k] = 0x3f000000 + 7 * k;
  for (int k = 0; k < YINT.kWords; ++k) YINT.w[k] = 0x3e000000 + 5 * k;
  YINT.I(1) = imode;  // no banner: the two kernels count their banners apart
  YINT.I(2) = YINT.I(3) = 0;
  Outcome o;
  {
    xtavo_test::PrintCapture capture(o.printed);
    kernel(imode, nt, 5, p.data(), o.ierr);
  }
  o.ycl.assign(YCL.w, YCL.w + YCL.kWords);
  o.yint.assign(YINT.w, YINT.w + YINT.kWords);
  o.imode = imode, o.nt = nt;
  return o;
}

// Both kernels have made their first call, whose clearing of /YINT/ differs.
void warm_up() {
  static bool done = false;
  if (done) return;
  done = true;
  Event p(10);
  put(p, 0, 1, 0, 0, 0);
  put(p, 1, -1, 0, 0, 0);
  std::string sink;
  xtavo_test::PrintCapture capture(sink);
  int imode = 5, nt = 2, ierr;
  YKERN(imode, nt, 5, p.data(), ierr);
  ykern_scan(imode, nt, 5, p.data(), ierr);
}

// The first differing word, or -1.
int first_difference(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return int(k) + 1;
  return -1;
}

void expect_same(int imode, int nt, const Event& p, const std::string& what) {
  Outcome want = run(ykern_scan, imode, nt, p);
  Outcome got = run(YKERN, imode, nt, p);
  SCOPED_TRACE(what + " scheme " + std::to_string(imode) + " n " + std::to_string(nt));
  EXPECT_EQ(got.ierr, want.ierr);
  EXPECT_EQ(got.imode, want.imode);
  EXPECT_EQ(got.nt, want.nt);
  EXPECT_EQ(got.printed, want.printed);
  EXPECT_EQ(first_difference(got.ycl, want.ycl), -1) << "first differing /YCL/ word";
  EXPECT_EQ(first_difference(got.yint, want.yint), -1) << "first differing /YINT/ word";
}

TEST(ClusteringScan, GeneratedEventsMergeAsTheFullScan) {
  warm_up();
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> small(2, 80), large(81, 250);
  using Maker = Event (*)(int, std::mt19937&);
  const struct {
    const char* name;
    Maker make;
  } kinds[] = {{"spread", spread}, {"lattice", lattice}, {"copies", copies}};
  int clustered = 0;
  for (int e = 0; e < 3000; ++e) {
    const auto& kind = kinds[e % 3];
    int n = e % 10 == 9 ? large(rng) : small(rng);
    Event p = kind.make(n, rng);
    int imode = 1 + e % 6;
    expect_same(imode, n, p, std::string(kind.name) + " event " + std::to_string(e));
    if (::testing::Test::HasFailure()) return;
    ++clustered;
  }
  EXPECT_EQ(clustered, 3000);
}

TEST(ClusteringScan, LimitsAndFailuresAsTheFullScan) {
  warm_up();
  std::mt19937 rng(7);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Event two(10), bad = spread(12, rng), rest(15);
  put(two, 0, 1, 2, 3, 0);
  put(two, 1, -1, -2, -3, 0);
  put(bad, 3, nan, 0, 1, 0);  // no y compares below the limit
  for (int i = 0; i < 3; ++i) put(rest, i, 0, 0, 0, 1.0);  // all at rest
  const struct {
    const char* name;
    int imode, nt;
    Event p;
  } cases[] = {
      {"two", 3, 2, two},
      {"one", 5, 1, two},
      {"nan momentum", 5, 12, bad},
      {"all at rest", 1, 3, rest},
      {"full store", 5, 500, lattice(500, rng)},
      {"too many", 2, 501, spread(501, rng)},
      {"invalid scheme", 9, 30, spread(30, rng)},
  };
  for (const auto& c : cases) expect_same(c.imode, c.nt, c.p, c.name);
}

}  // namespace

namespace {

struct Blocks {
  std::vector<int32_t> ycl, yint;
  bool operator==(const Blocks& o) const { return ycl == o.ycl && yint == o.yint; }
};

Blocks clustered(Event p, int mode) {
  int imode = mode, nt = int(p.size() / 5), ierr = -1;
  YKERN(imode, nt, 5, p.data(), ierr);
  EXPECT_EQ(ierr, 0);
  return {{YCL.data(), YCL.data() + 5020}, {YINT.data(), YINT.data() + 5003}};
}

}  // namespace

// A clustering made again on the same records, after others of fewer and
// more particles and in another scheme, leaves the blocks word for word as
// the first (the words it does not write left by the same clusterings);
// the same records in another scheme are clustered anew.
TEST(ClusteringScan, ClusteringAgainLeavesTheSameWords) {
  std::mt19937 rng(4711);
  const Event big = spread(37, rng), small = spread(9, rng), mid = spread(21, rng);
  for (int mode : {5, 1, 4}) {
    const Blocks first = clustered(big, mode);
    clustered(small, mode);
    clustered(mid, mode == 5 ? 1 : 5);
    EXPECT_TRUE(clustered(big, mode) == first) << mode;
    clustered(mid, mode);
    const Blocks again = clustered(small, mode);
    clustered(big, mode == 5 ? 1 : 5);
    clustered(big, mode);
    clustered(mid, mode);
    EXPECT_TRUE(clustered(small, mode) == again) << mode;
  }
  EXPECT_FALSE(clustered(big, 5).ycl == clustered(big, 1).ycl);
}

// More clusterings than are kept, one of more records than a kept one may
// have, each made again in another order: the same words as the first time
// (the blocks cleared before each, so that only what it writes counts).
TEST(ClusteringScan, ClusteringsPastTheKeptOnesAgain) {
  std::mt19937 rng(99);
  std::vector<Event> events;
  for (int k = 0; k < 20; ++k) events.push_back(spread(k == 7 ? 300 : 5 + 3 * k, rng));
  auto fresh = [](const Event& e) {
    std::fill(YCL.data(), YCL.data() + 5020, 0);
    std::fill(YINT.data(), YINT.data() + 5003, 0);
    return clustered(e, 5);
  };
  std::vector<Blocks> first;
  for (const Event& e : events) first.push_back(fresh(e));
  // A clustering that fails once every slot is taken keeps nothing of its
  // own and spoils none of the others.
  Event bad = spread(12, rng);
  put(bad, 3, std::numeric_limits<double>::quiet_NaN(), 0, 1, 0);
  for (int k = 0; k < 3; ++k) {
    int imode = 5, nt = 12, ierr = 0;
    YKERN(imode, nt, 5, bad.data(), ierr);
    EXPECT_NE(ierr, 0);
    EXPECT_TRUE(fresh(events[size_t(k)]) == first[size_t(k)]) << k;
  }
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = events.size(); k-- > 0;) EXPECT_TRUE(fresh(events[k]) == first[k]) << k << " " << pass;
}
