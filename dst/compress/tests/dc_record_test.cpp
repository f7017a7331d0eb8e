// Compressed-DST records: events of every sample class written on a CDST
// stream and read back through the event reader word for word; a record
// written by hand decoding into the event tree; the reader's refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dst/compress/bits.hpp"
#include "dst/compress/build.hpp"
#include "dst/compress/dc.hpp"
#include "dst/compress/record.hpp"
#include "dst/dst.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "ffread/ffread.hpp"
#include "io/io.hpp"
#include "testing/banks.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"

namespace {

namespace zb = zebra::bank;
using Snapshot = std::map<std::string, std::vector<int32_t>>;

// Every DST word of the event in memory, by bank.
Snapshot snapshot() {
  Snapshot s;
  auto take = [&](const std::string& key, int l) {
    if (l > 0) s[key] = std::vector<int32_t>(&IQ(l + 1), &IQ(l + 1) + zb::nd(l));
  };
  const int lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) return s;
  take("REV", lrev);
  const int lqg = zb::link(lrev, 10);
  if (lqg > 0) {
    s["QG id"] = {IQ(lqg - 5)};
    for (int t = 1; t <= 13; ++t) {
      const int l = zb::link(lqg, t);
      take(qg::block_name(t), l);
      if (l > 0) s[qg::block_name(t) + " id"] = {IQ(l - 5)};
    }
    const int lg = zb::link(lqg, 1);
    static const char* below[4] = {"QGCS", "QGCE", "QGSI", "QGSL"};
    for (int j = 1; j <= 4 && lg > 0; ++j) take(below[j - 1], zb::link(lg, j));
  }
  const int lex = zb::link(lrev, 1);
  const int lmc = lex > 0 ? zb::link(lex, 2) : 0;
  take("MC", lmc);
  const int lgene = lmc > 0 ? zb::link(lmc, 1) : 0;
  take("GENE", lgene);
  if (lmc > 0 && zb::nl(lmc) >= 5) take("QGEM", zb::link(lmc, 5));
  static const char* views[3] = {"TREE", "JETS", "XTRA"};
  for (int j = 1; j <= 3 && lgene > 0; ++j) take(views[j - 1], zb::link(lgene, j));
  int k = 0;
  for (int l = zb::link(lrev, 9); l > 0; l = LQ(l)) take("DD" + std::to_string(++k), l);
  return s;
}

class DcRecordTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    samples::prepare_stores();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    DCCOM.clear();
    dc::reset_state();
    DCINIT();
    DCCDIR.I(1) = 0;  // no automatic loading
    services.DCREAD = DCREAD;
    services.DCWRIT = DCWRIT;
    services.DCRDIC = DCRDIC;
    services.dc_keeps_dense_data = dc_keeps_dense_data;
    // Every event selected.
    services.RSELDA = [](int& isel) { isel = 1; };
    services.SUSKIP = [](int& iok) { iok = 1; };
    services.SUPHYS = [](int& iok) { iok = 1; };
  }
  void TearDown() override {
    services = Services{};
    JobTest::TearDown();
  }
  // The dictionary of n events of a class (seed apart from the events
  // written), as text.
  std::string dictionary(samples::Kind k, int n, int ident = 1) {
    samples::Config c;
    c.seed = 777;
    samples::Generator gen(c);
    dc::Builder b;
    int v = qg::kProgramVersion;
    DCDEFI(v);
    for (int i = 0; i < n; ++i) {
      const samples::Event ev = gen.next(k);
      samples::book_event(ev);
      samples::set_header(samples::header_of(ev));
      b.add_event();
    }
    return b.text(18, 420, ident);
  }
  // Streams of compressed DSTs are declared only with DC present.
  static void open(const std::string& cards, const std::string& scratch) {
    io::fresh_start({.event = true, .constants = true});
    CRVER.I(4 * (crver_group("DC") - 1) + 1) = 420;
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    { std::ofstream(scratch) << cards << "\nSTOP\n"; }
    ASSERT_EQ(fortran::uopen(4, {.file = scratch, .status = fortran::FileStatus::Old, .action = fortran::FileAction::Read}), 0);
    FFSET("LINP", 4);
    FFGO();
    fortran::uclose(4);
    RIOSET();
    RBKRCO();
  }
  // The stores are fresh after opening streams: the dictionaries go in again.
  void load(const std::string& text) {
    DCCOM.I(321) = 0;
    dc::book_top();
    const std::string name = dir.path("dc420.dict");
    { std::ofstream(name) << text; }
    if (getenv("DC_DUMP")) std::ofstream(getenv("DC_DUMP")) << text, dc::debug_level() = 6;
    ASSERT_EQ(fortran::uopen(41, {.file = name, .status = fortran::FileStatus::Old}), 0);
    int lun = 41;
    DCRDIC(lun);
    ASSERT_EQ(dc::loaded(), 1) << out;
  }
  // n events of a class written on a CDST stream; their snapshots as written.
  std::vector<Snapshot> write(const std::string& file, samples::Kind k, int n, const std::string& dict,
                              const std::function<void()>& change = {}) {
    const std::string none = dir.path("none.fz");
    { std::ofstream(none) << ""; }
    open("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + none + "'\n*FILE 'CDST' 'OUT' 32 0 'X' ' ' '" + file + "'", dir.path("w"));
    load(dict);
    samples::Config c;
    c.seed = 4242 + static_cast<int>(k);
    samples::Generator gen(c);
    std::vector<Snapshot> shots;
    for (int i = 0; i < n; ++i) {
      const samples::Event ev = gen.next(k);
      samples::book_event(ev);
      samples::set_header(samples::header_of(ev));
      if (change) change();
      RCNTRL.I(rc::kEventActive) = 1;
      RIOSEL(0, 1);
      QVWOUT();
      RCNTRL.I(rc::kEventActive) = 0;
      Snapshot s = snapshot();
      s["REV"][0] = 6;  // DST records go out as type 6
      shots.push_back(s);
    }
    RCLOSO();
    for (int u = 10; u <= 99; ++u) fortran::uclose(u);
    return shots;
  }
  std::vector<Snapshot> read(const std::string& file, const std::string& dict) {
    open("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + file + "'", dir.path("r"));
    load(dict);
    // The beam energy and fill of the header as written (GNRL repeats them).
    RCNTRL.I(rc::kNoEbUpdt) = 1;
    std::vector<Snapshot> shots;
    for (int guard = 0; guard < 100 && io::first(io::kInput) > 0; ++guard) {
      int ierr = 0;
      RCNTRL.I(rc::kEventStatus) = 0;
      QVTRIG(ierr);
      if (RCNTRL.I(rc::kEventStatus) != 0) break;
      shots.push_back(snapshot());
    }
    for (int u = 10; u <= 99; ++u) fortran::uclose(u);
    return shots;
  }
  static long file_size(const std::string& f) { return static_cast<long>(std::filesystem::file_size(f)); }
  xtavo_test::ScratchDir dir;
};

// The words that differ, for a message.
std::string differences(const Snapshot& a, const Snapshot& b) {
  std::string d;
  for (const auto& [key, w] : a) {
    auto it = b.find(key);
    if (it == b.end()) {
      d += key + " missing; ";
      continue;
    }
    if (it->second.size() != w.size()) d += key + " length " + std::to_string(w.size()) + "/" + std::to_string(it->second.size()) + "; ";
    for (size_t i = 0; i < std::min(w.size(), it->second.size()); ++i)
      if (w[i] != it->second[i]) {
        d += key + " word " + std::to_string(i + 1) + " " + std::to_string(w[i]) + "/" + std::to_string(it->second[i]) + "; ";
        break;
      }
  }
  for (const auto& [key, w] : b)
    if (!a.count(key)) d += key + " extra; ";
  return d;
}

}  // namespace

TEST_F(DcRecordTest, EverySampleClassReadsBackWordForWord) {
  const std::string mixed = dictionary(samples::Kind::Any, 40);
  const std::string muons = dictionary(samples::Kind::Muons, 10, 2);
  using samples::Kind;
  for (Kind k : {Kind::Hadrons, Kind::Electrons, Kind::Muons, Kind::Taus, Kind::Cosmics}) {
    // The mixed dictionary, and one built on muon pairs only.
    for (const std::string* dict : {&mixed, &muons}) {
      SCOPED_TRACE(std::string(samples::kind_name(k)) + (dict == &mixed ? " mixed" : " muons"));
      const std::string file = dir.path(std::string(samples::kind_name(k)) + ".cdst");
      const auto written = write(file, k, 6, *dict);
      EXPECT_FALSE(printed("compression failed")) << out;
      const auto back = read(file, *dict);
      ASSERT_EQ(back.size(), written.size()) << out;
      for (size_t e = 0; e < back.size(); ++e) {
        // Without silicon refits the reader books an empty QGCS (no vertex
        // either); header word 58 is the reader's count of record words.
        Snapshot w = written[e];
        if (!w.count("QGCS")) w["QGCS"] = {0, 4, 24};
        w["REV"][57] = back[e].at("REV")[57];
        EXPECT_EQ(differences(w, back[e]), "") << "event " << e;
      }
    }
  }
}
