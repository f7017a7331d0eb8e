// Sample files read back through the event reader: record headers, block
// banks of the version written, the Monte-Carlo truth; byte-identical
// files from the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "io/io.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"
#include "testing/scratch.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "testing/paths.hpp"

using namespace samples;

namespace {

// One block as read from the block bank under the QG header.
struct Read {
  int n = 0;
  std::vector<int32_t> iw;
  std::vector<float> rw;
};

// Every block of a type through the DST access routines.
std::vector<Read> blocks(const std::string& name) {
  std::vector<Read> out;
  int n = 0;
  QGNBLK(name, n);
  for (int k = 1; k <= n; ++k) {
    Read r;
    r.n = k;
    r.iw.assign(88, 0);
    r.rw.assign(79, 0.0f);
    int ni = 0, nr = 0;
    QGFBLK(name, k, 88, r.iw.data(), ni, 79, r.rw.data(), nr);
    if (ni == 0 && nr == 0) break;
    r.iw.resize(ni);
    r.rw.resize(nr);
    out.push_back(r);
  }
  return out;
}

struct Summary {
  int events = 0;
  std::vector<int> ntrk;
  std::vector<std::vector<Read>> ctrk, gnrl;
  std::vector<int> ntree;
  std::vector<int32_t> header1, evty;
  int count_mismatches = 0;   // block counts differing from the GNRL counts
};

Summary read_all(const std::string& file) {
  Summary s;
  std::string msg;
  EXPECT_TRUE(open_streams("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + file + "'", file + ".in", msg)) << msg;
  for (int guard = 0; guard < 100000; ++guard) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0) break;
    ++s.events;
    RBKREV();
    s.header1.push_back(CRO.I(cro::kHeader));
    s.evty.push_back(CRO.I(cro::kHeader + 12));
    s.gnrl.push_back(blocks("GNRL"));
    s.ctrk.push_back(blocks("CTRK"));
    s.ntrk.push_back(static_cast<int>(s.ctrk.back().size()));
    if (!s.gnrl.back().empty()) {
      const Read& g = s.gnrl.back()[0];
      static const char* const pairs[][2] = {
          {"CTRK", "NCTR"}, {"ECAL", "NECA"}, {"HCAL", "NHCA"}, {"MUON", "NMUO"}, {"VRTX", "NVTX"}};
      for (const auto& pr : pairs) {
        int n = 0;
        QGNBLK(pr[0], n);
        if (n != g.iw[int_pos("GNRL", pr[1]) - 1]) ++s.count_mismatches;
      }
    }
    int lrev = RCLINK.I(lk::kREV);
    int lex = LQ(lrev - 1);
    int lmc = lex > 0 ? LQ(lex - 2) : 0;
    int lgene = lmc > 0 ? LQ(lmc - 1) : 0;
    s.ntree.push_back(lgene > 0 ? IQ(lgene + 1) : -1);
  }
  return s;
}

std::string bytes(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The stores as the sample maker opens them (XTAVO_SAMPLES_TEST_PRINT set:
// the printing shown).
class Files : public xtavo_test::JobTest {
 protected:
  Files() : JobTest(xtavo_test::Start::Stores, "XTAVO_SAMPLES_TEST_PRINT") {}
  xtavo_test::ScratchDir dir{true};
};

Config seeded(int seed) {
  Config c;
  c.seed = seed;
  return c;
}

}  // namespace

TEST_F(Files, MuonPairFileReadsBackEventByEvent) {
  auto w = write_sample("mu.fz", Kind::Muons, 40, seeded(5));
  ASSERT_EQ(w.ierr, 0) << w.message;
  Summary s = read_all("mu.fz");
  ASSERT_EQ(s.events, 40) << out;
  const int jq = real_pos("CTRK", "Q"), jp = real_pos("CTRK", "P");
  int good = 0;
  for (int e = 0; e < s.events; ++e) {
    EXPECT_EQ(s.header1[e], 6);   // written as DST records
    EXPECT_NE(s.evty[e] & (1 << 18), 0);   // muon-pair bit
    ASSERT_EQ(s.gnrl[e].size(), 1u);
    const Read& g = s.gnrl[e][0];
    ASSERT_EQ(g.iw.size(), 88u);
    ASSERT_EQ(g.rw.size(), 55u);
    EXPECT_EQ(g.iw[int_pos("GNRL", "IEVT") - 1], e + 1);
    EXPECT_EQ(g.iw[int_pos("GNRL", "NCTR") - 1], s.ntrk[e]);
    EXPECT_FLOAT_EQ(g.rw[real_pos("GNRL", "EBEA") - 1], 45.6f);
    EXPECT_GT(s.ntree[e], 2);
    if (s.ntrk[e] == 2) {
      ASSERT_EQ(s.ctrk[e][0].rw.size(), 74u);
      float q1 = s.ctrk[e][0].rw[jq - 1], q2 = s.ctrk[e][1].rw[jq - 1];
      float p1 = s.ctrk[e][0].rw[jp - 1], p2 = s.ctrk[e][1].rw[jp - 1];
      if (q1 * q2 < 0 && std::fabs(p1 / 45.6 - 1) < 0.3 && std::fabs(p2 / 45.6 - 1) < 0.3) ++good;
    }
  }
  EXPECT_GT(good, 25);
}

TEST_F(Files, EveryClassHasTheBlocksItImplies) {
  struct Case {
    Kind k;
    double min_trk, max_trk;
  };
  for (Case c : {Case{Kind::Hadrons, 15, 25}, Case{Kind::Electrons, 1.6, 2.4}, Case{Kind::Taus, 2, 4.5},
                 Case{Kind::Cosmics, 2, 2}, Case{Kind::Any, 5, 25}}) {
    std::string f = std::string(kind_file(c.k));
    auto w = write_sample(f, c.k, 40, seeded(9));
    ASSERT_EQ(w.ierr, 0) << w.message;
    Summary s = read_all(f);
    ASSERT_EQ(s.events, 40) << kind_name(c.k);
    EXPECT_EQ(s.count_mismatches, 0) << kind_name(c.k);
    double mean = 0;
    for (int n : s.ntrk) mean += n;
    mean /= s.events;
    EXPECT_GE(mean, c.min_trk) << kind_name(c.k);
    EXPECT_LE(mean, c.max_trk) << kind_name(c.k);
    if (c.k == Kind::Electrons) {
      // The negative track goes forward: cos(theta) from TLAM.
      const int jq = real_pos("CTRK", "Q"), jt = real_pos("CTRK", "TLAM");
      int fwd = 0, bwd = 0;
      for (const auto& ev : s.ctrk)
        for (const Read& t : ev)
          if (t.rw[jq - 1] < 0) {
            double tl = t.rw[jt - 1], cth = tl / std::sqrt(1 + tl * tl);
            fwd += cth > 0.5, bwd += cth < -0.5;
          }
      EXPECT_GT(fwd, 3 * bwd + 5);
    }
    if (c.k == Kind::Cosmics) {
      const int jd = real_pos("CTRK", "D0");
      for (const auto& ev : s.ctrk)
        for (const Read& t : ev) EXPECT_GT(std::fabs(t.rw[jd - 1]), 2.0f);
    }
  }
}

TEST_F(Files, TheSameSeedGivesByteIdenticalFiles) {
  ASSERT_EQ(write_sample("a.fz", Kind::Any, 25, seeded(3)).ierr, 0);
  ASSERT_EQ(write_sample("b.fz", Kind::Any, 25, seeded(3)).ierr, 0);
  ASSERT_EQ(write_sample("c.fz", Kind::Any, 25, seeded(4)).ierr, 0);
  std::string a = bytes("a.fz"), b = bytes("b.fz"), c = bytes("c.fz");
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);
}

TEST_F(Files, AnUnwritablePathIsReportedNotCrashed) {
  auto w = write_sample("no/such/dir/x.fz", Kind::Muons, 3, seeded(1));
  EXPECT_NE(w.ierr, 0);
  EXPECT_FALSE(w.message.empty());
}

TEST_F(Files, ADeepDirectoryIsWrittenThroughRelativeNames) {
  // 150 characters of directories below the scratch directory: an absolute
  // name there does not fit a card.
  std::filesystem::path deep = std::filesystem::current_path();
  while (deep.string().size() < std::filesystem::current_path().string().size() + 150) deep /= std::string(29, 'd');
  std::filesystem::create_directories(deep);
  const std::filesystem::path here = std::filesystem::current_path();
  auto w = write_sample((deep / "mu.fz").string(), Kind::Muons, 5, seeded(5));
  ASSERT_EQ(w.ierr, 0) << w.message << out;
  EXPECT_EQ(w.events, 5);
  EXPECT_EQ(std::filesystem::current_path(), here);   // back where it started
  EXPECT_FALSE(std::filesystem::exists(deep / "mu.fz.none"));
  std::filesystem::current_path(deep);
  Summary s = read_all("mu.fz");
  std::filesystem::current_path(here);
  EXPECT_EQ(s.events, 5) << out;
}

TEST_F(Files, BaseNamesLongerThanTheCardsTakeAreRefused) {
  struct Case {
    std::size_t length;
    bool written;
  };
  for (Case c : {Case{kMaxCardName, true}, Case{kMaxCardName + 1, false}, Case{200, false}}) {
    std::string name = std::string(c.length - 3, 'n') + ".fz";
    auto w = write_sample(name, Kind::Muons, 1, seeded(1));
    EXPECT_EQ(w.ierr == 0, c.written) << c.length << " " << w.message;
    EXPECT_EQ(std::filesystem::exists(name), c.written) << c.length;
    if (!c.written) {
      EXPECT_EQ(w.message, "the file name " + name + " is longer than 42 characters");
    }
  }
}

TEST_F(Files, TheInstalledCardFileReadsTheMixedSample) {
  std::ifstream f(xtavo_paths::source_dir() + "/data/fort.4");
  ASSERT_TRUE(f.good());
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The cards name the sample through $XTAVO: an installation here.
  std::filesystem::create_directories("inst/data");
  ASSERT_EQ(write_sample("inst/data/any.fz", Kind::Any, 12, seeded(2)).ierr, 0);
  ::setenv("XTAVO", (std::filesystem::current_path() / "inst").c_str(), 1);
  std::string msg;
  bool opened = open_streams(text, "fort4", msg);
  ::unsetenv("XTAVO");
  ASSERT_TRUE(opened) << msg;
  EXPECT_EQ(RCNTRL.I(rc::kCardError), 0) << out;
  EXPECT_GT(io::first(io::kDst), 0);
  int n = 0;
  for (int guard = 0; guard < 100; ++guard) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0) break;
    ++n;
    RBKREV();
    EXPECT_EQ(blocks("GNRL").size(), 1u);
  }
  EXPECT_EQ(n, 12) << out;
  RCLOSO();
}

// The time-of-flight, luminometer and trigger additions switched on: the
// blocks and header words read back as the generator made them, and the
// constants record ahead of the events gives the reader GNCT with the
// luminous region in its BEAM bank.
TEST_F(Files, TimeOfFlightLuminometerTriggerAndBeamConstantsReadBack) {
  Config c = seeded(6);
  c.ecm = 189.0;
  c.tof = c.small_angle = c.trigger = c.beam_constants = true;
  ASSERT_EQ(write_sample("zg.fz", Kind::ZGamma, 80, c).ierr, 0);
  Generator g(c);
  std::string msg;
  ASSERT_TRUE(open_streams("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'zg.fz'", "zg.fz.in", msg)) << msg;
  int events = 0, tof = 0, siw = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0) break;
    RBKREV();
    const Event ev = g.next(Kind::ZGamma);
    ++events;
    int n = 0;
    QGNBLK("TOF ", n);
    EXPECT_EQ(n, int(ev.tof.size()));
    tof += n;
    QGNBLK("SIW ", n);
    EXPECT_EQ(n, int(ev.luminometer.size()));
    siw += n;
    for (int w = 0; w < 4; ++w) EXPECT_EQ(CRO.I(cro::header(8 + w)), ev.trigger[size_t(w)]);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(CRO.I(cro::header(55 + w)), ev.pretrigger[size_t(w)]);
  }
  EXPECT_EQ(events, 80) << out;
  EXPECT_GT(tof, 80);
  EXPECT_GT(siw, 0);  // a few events in ten put a shower into the luminometer
  const int dac = RCLINK.I(lk::kDAC), gnct = dac > 0 ? LQ(dac - 19) : 0, beam = gnct > 0 ? LQ(gnct - 2) : 0;
  ASSERT_GT(beam, 0);
  EXPECT_FLOAT_EQ(Q(beam + 4), float(kBeamWidth[0]));
  EXPECT_FLOAT_EQ(Q(beam + 9), float(kBeamSpotError[2]));
}
