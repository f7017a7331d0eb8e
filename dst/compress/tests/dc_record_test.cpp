// Compressed-DST records: events of every sample class written on a CDST
// stream and read back through the event reader word for word; a record
// written by hand decoding into the event tree; the reader's refusals.
#include <gtest/gtest.h>

#include <cstring>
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
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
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
    samples::set_qg_version(0);
    // The next test of this process starts without an event.
    CRO.I(cro::kExperiment) = CRO.I(cro::kRun) = CRO.I(cro::kEvent) = 0;
    io::fresh_start({.event = true, .constants = true});
    JobTest::TearDown();
  }
  // The dictionary of n events of a class (seed apart from the events
  // written), as text.
  std::string dictionary(samples::Kind k, int n, int ident = 1) {
    samples::Config c;
    c.seed = 777;
    samples::Generator gen(c);
    dc::Builder b;
    int v = samples::qg_version();
    DCDEFI(v);
    for (int i = 0; i < n; ++i) {
      const samples::Event ev = gen.next(k);
      samples::book_event(ev);
      samples::set_header(samples::header_of(ev));
      b.add_event();
    }
    return b.text(dc::defined_index(), samples::qg_version(), ident);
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
    // The dictionaries loaded before go with their top bank: this one
    // replaces them.
    if (dc::top() > 0) MZDROP(ixstor(), DCOLNK.I(4), " ");
    DCCOM.I(321) = 0;
    dc::book_top();
    for (int w = 73; w <= 90; ++w) DCCDIR.I(w) = 0;  // nothing tried yet
    if (text.empty()) return;  // loaded on demand
    const std::string name = dir.path("dc420.dict");
    { std::ofstream(name) << text; }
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
  std::vector<Snapshot> read(const std::string& file, const std::string& dict,
                             const std::function<void()>& each = {}) {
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
      if (each) each();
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

// The control field of header word 1 at the ends of its ranges.
TEST(DcControlField, PacksAndUnpacksEveryField) {
  const dc::Control cases[] = {{18, 31, 1, 1, 0, 1}, {1, 16, 0, 1, 1, 0}, {17, 1, 1, 0, 0, 0}};
  for (const dc::Control& c : cases) {
    const uint32_t w = c.field() << 16 | 0x1234u;
    const dc::Control b = dc::Control::of(w);
    EXPECT_EQ(c.field(), uint32_t(c.index) * 1024 + uint32_t(c.ident) * 32 + 8u * uint32_t(c.dd_present) +
                             4u * uint32_t(c.dd_coded) + 2u * uint32_t(c.vax) + uint32_t(c.header));
    EXPECT_EQ(b.index, c.index);
    EXPECT_EQ(b.ident, c.ident);
    EXPECT_EQ(b.dd_present, c.dd_present);
    EXPECT_EQ(b.dd_coded, c.dd_coded);
    EXPECT_EQ(b.vax, c.vax);
    EXPECT_EQ(b.header, c.header);
  }
}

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

// Events of every older QG version, laid out in their own block words, through a
// dictionary of their version.
TEST_F(DcRecordTest, EveryOlderQgVersionReadsBackWordForWord) {
  using samples::Kind;
  for (int v : {400, 404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 419}) {
    SCOPED_TRACE("version " + std::to_string(v));
    samples::set_qg_version(v);
    const std::string dict = dictionary(Kind::Any, 20);
    for (Kind k : {Kind::Hadrons, Kind::Muons}) {
      SCOPED_TRACE(samples::kind_name(k));
      const std::string file = dir.path(std::string(samples::kind_name(k)) + std::to_string(v) + ".cdst");
      const auto written = write(file, k, 4, dict);
      EXPECT_FALSE(printed("compression failed")) << out;
      EXPECT_FALSE(printed("No dictionnary for this QG version")) << out;
      const auto back = read(file, dict);
      ASSERT_EQ(back.size(), written.size()) << out;
      for (size_t e = 0; e < back.size(); ++e) {
        EXPECT_EQ(back[e].at("QG id"), std::vector<int32_t>{v});
        Snapshot w = written[e];
        // The reader books an empty QGCS where the version has one.
        if (!w.count("QGCS") && back[e].count("QGCS")) w["QGCS"] = back[e].at("QGCS");
        w["REV"][57] = back[e].at("REV")[57];
        EXPECT_EQ(differences(w, back[e]), "") << "event " << e;
      }
    }
  }
}

namespace {

// A stream written field by field.
struct Bits {
  std::vector<int32_t> w = std::vector<int32_t>(600, 0);
  int32_t iw = 1, ib = 32;
  Bits& operator()(int n, uint32_t v) {
    dc::BitWriter(w.data(), static_cast<int>(w.size()), iw, ib).put(n, v);
    return *this;
  }
  std::vector<int32_t> words() const { return {w.begin(), w.begin() + (ib == 32 ? iw - 1 : iw)}; }
};

int32_t& H(int k) { return CRO.I(cro::header(k)); }

uint32_t fbits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A record built by hand: header word 1, the DCDS stream, the REVC words
// and its other parts; written with the exchange-format writer and read
// back through both calls of the reader.
struct Record {
  uint32_t control = 18 * 1024 + 1 * 32;
  int32_t type = 6;
  std::vector<int32_t> stream, revc = {0, 0, 0, 0};
  bool with_stream = true;
  std::vector<std::pair<int, std::vector<int32_t>>> parts;  // REVC link, words
  int header_low = -1;  // the low half of header word 1 when set
  int32_t nctr = 2;     // header word 18, the CTRK block count
};

class DcHandRecordTest : public DcRecordTest {
 protected:
  // Raw coding for every quantity, CTRK integer 1 as an 8-bit signed field.
  // The tables of the version defined last.
  static std::string raw_dictionary() {
    char b[120];
    int v = 0;
    for (int k = 1; k <= 18; ++k)
      if (k == dc::defined_index()) v = dc::known_version(k);
    std::snprintf(b, sizeof b, " DC dictionary version   %4d      QG version  %4d UNIX Id  1\n", dc::defined_index(), v);
    std::string t = b;
    for (int pass = 0; pass < 2; ++pass) {
      for (int g = 1; g <= 18; ++g) std::snprintf(b, sizeof b, "%4d", pass ? dc::nr(g) : dc::ni(g)), t += b;
      t += "\n";
    }
    for (int j = 1; j <= 18; ++j) {
      const int g = j == 1 ? 1 : dc::group_of_bank(j);
      for (int k = 1; k <= dc::ni(g); ++k) {
        const bool signed8 = g == dc::kCtrk && k == 1;
        std::snprintf(b, sizeof b, " I%4d%4d %-4s %-6s%6d%6d%6d%6d\n", j, k, dc::group_name(g).c_str(),
                      dc::int_title(g, k).c_str(), signed8 ? 8 : 32, signed8 ? 1 : 0, -1, 0);
        t += b;
      }
      for (int k = 1; k <= dc::nr(g); ++k) {
        std::snprintf(b, sizeof b, " R%4d%4d %-4s %-6s%6d%6d%6d%6d%6d\n", j, k, dc::group_name(g).c_str(),
                      dc::real_title(g, k).c_str(), -1, 0, 0, -1, 0);
        t += b;
      }
    }
    for (int p = 1; p <= 3; ++p) {
      static const char* title[3] = {"OUTER", "INNER", "LUMI"};
      std::snprintf(b, sizeof b, " D%4d%4d %-4s %-6s%6d%6d%6d%6d%6d%6d\n         7\n", p, 1, "DD", title[p - 1], 0, 1, 1,
                    -1, 0, 0);
      t += b;
    }
    return t;
  }
  void SetUp() override {
    DcRecordTest::SetUp();
    int v = 420;
    DCDEFI(v);
    load(raw_dictionary());
    out.clear();
  }
  // GNRL with NCTR = 2 and CTRK's two blocks, every other group empty; with
  // dte, TENC = 1 and one DTE block of raw integers 7001, 7002, ... last.
  static Bits event_stream(int gnrl_sid = 98, bool dte = false) {
    Bits s;
    s(7, static_cast<uint32_t>(gnrl_sid))(1, 1);  // 'b', GNRLOK
    for (int k = 1; k <= dc::ni(dc::kGnrl); ++k)
      if (dc::header_ref(k) == 0)
        s(32, k == dc::count_position(dc::kCtrk)             ? 2u
              : dte && k == dc::count_position(dc::kDte) ? 1u
                                                            : static_cast<uint32_t>(3 * k));
    for (int k = 1; k <= dc::nr(dc::kGnrl); ++k) s(1, 0)(32, fbits(0.5f * static_cast<float>(k)));
    s(7, 99)(1, 1)(8, 0x85)(8, 0x05);  // 'c'; CTRK integer 1: every value B: -5, 5
    for (int k = 2; k <= dc::ni(dc::kCtrk); ++k) s(32, static_cast<uint32_t>(100 * k))(32, static_cast<uint32_t>(100 * k + 1));
    for (int k = 1; k <= dc::nr(dc::kCtrk); ++k) s(1, 0)(1, 0)(32, fbits(static_cast<float>(k)))(1, 0)(32, fbits(-1.0f * static_cast<float>(k)));
    for (int j = 4; j <= (dte ? 17 : 18); ++j) s(1, 0);  // PRES ... DTE empty
    if (dte) {
      s(7, 96 + 18);  // 'r'
      for (int k = 1; k <= dc::ni(dc::kDte); ++k) s(32, 7000u + static_cast<uint32_t>(k));
      for (int k = 1; k <= dc::nr(dc::kDte); ++k) s(1, 0)(32, fbits(static_cast<float>(k)));
    }
    return s;
  }
  // Writes the record and reads it back; the status of the data call, or
  // of the header call when the data call is not reached.
  int read_back(const Record& r, int experiment = 0) {
    const std::string file = dir.path("hand.fz");
    int32_t& lrevc = DCOLNK.I(12);
    lrevc = 0;
    MZBOOK(ixevent(), lrevc, lrevc, 1, "REVC", 4, 4, static_cast<int>(r.revc.size()), 2, 0);
    for (size_t k = 0; k < r.revc.size(); ++k) IQ(lrevc + 1 + static_cast<int>(k)) = r.revc[k];
    if (r.with_stream) xtavo_test::book_words("DCDS", lrevc, 1, r.stream, 0, {.iod = 1});
    for (const auto& [j, w] : r.parts) xtavo_test::book_words("DCDP", DCOLNK.I(12), j, w, 0, {.iod = 1});
    EXPECT_EQ(fortran::uopen(70, {.file = file, .status = fortran::FileStatus::Replace, .form = fortran::FileForm::Unformatted,
                                  .access = fortran::FileAccess::Stream}),
              0);
    FZFILE(70, 8100, "XO");
    int32_t head[64] = {};
    for (int k = 0; k < 64; ++k) head[k] = k + 1;
    head[0] = static_cast<int32_t>((r.control << 16) | static_cast<uint32_t>(r.header_low >= 0 ? r.header_low : r.type));
    head[1] = 1007, head[2] = 4711, head[3] = 9, head[17] = r.nctr;  // NCTR
    FZOUT(70, ixevent(), DCOLNK.I(12), 1, " ", 2, 64, head);
    FZENDO(70, "TQ");
    fortran::uclose(70);
    MZDROP(ixstor(), DCOLNK.I(12), " ");
    DCOLNK.I(12) = 0;
    fortran::uopen(71, {.file = file, .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted,
                        .access = fortran::FileAccess::Stream, .action = fortran::FileAction::Read});
    FZFILE(71, 8100, "XI");
    int nuh = 64;
    int32_t lsup = 0;
    FZIN(71, ixevent(), lsup, 2, "S", nuh, CRO.at(cro::kHeader));
    EXPECT_EQ(IQUEST(1), 0);
    CRO.I(cro::kHeaderWords) = nuh;
    CRO.I(cro::kExperiment) = CRO.I(cro::kRun) = CRO.I(cro::kEvent) = 0;
    CRO.I(cro::kExperiment) = experiment;
    QGSFUN.clear();
    DCREAD(0);
    DCREAD(71);
    const int st = IQUEST(1);
    FZENDI(71, "TQ");
    fortran::uclose(71);
    return st;
  }
  static std::string error(const std::string& text) { return message_line("DCREAD", 3, 'E', text); }
  // A message line whatever the event numbers beside it.
  bool has_message(const std::string& line) const {
    const std::string head = line.substr(0, 15), text = line.substr(21);
    for (const std::string& l : lines())
      if (l.compare(0, 15, head) == 0 && l.size() >= text.size() + 2 &&
          l.compare(l.size() - text.size() - 2, std::string::npos, "  " + text) == 0)
        return true;
    return false;
  }
};

}  // namespace

TEST_F(DcHandRecordTest, AHandWrittenRecordDecodesIntoTheEventTree) {
  Record r;
  r.stream = event_stream().words();
  r.revc = {(2 << 16) | 1, 0, 0, 0, 0x11, 0x22, 0x33};  // QGCE 2 words, QGSI 1 word
  ASSERT_EQ(read_back(r), 0) << out;
  EXPECT_EQ(H(1), 6);  // the control field cleared
  EXPECT_EQ(H(18), 2);
  const Snapshot s = snapshot();
  EXPECT_EQ(s.at("QG id"), std::vector<int32_t>{420});
  // GNRL: the header duplicates from the header, the others as written.
  const auto& g = s.at("GNRL");
  const int ni = dc::ni(dc::kGnrl);
  ASSERT_EQ(g.size(), static_cast<size_t>(ni + dc::nr(dc::kGnrl) + 1));
  EXPECT_EQ(g[0], ni);
  for (int k = 1; k <= ni; ++k) {
    const int h = dc::header_ref(k);
    const int want = k == dc::count_position(dc::kCtrk) ? 2 : 3 * k;
    EXPECT_EQ(g[k], h ? H(h) : want) << "GNRL integer " << k;
  }
  EXPECT_EQ(fbits(0.5f), static_cast<uint32_t>(g[ni + 1]));
  // CTRK: two blocks, integers block after block, then the reals.
  const auto& c = s.at("CTRK");
  const int nc = dc::ni(dc::kCtrk), nrc = dc::nr(dc::kCtrk);
  ASSERT_EQ(c.size(), static_cast<size_t>(2 * (nc + nrc) + 1));
  EXPECT_EQ(s.at("CTRK id"), std::vector<int32_t>{2});
  EXPECT_EQ(c[0], 2 * nc);
  EXPECT_EQ(c[1], -5);
  EXPECT_EQ(c[1 + nc], 5);
  EXPECT_EQ(c[2], 200);
  EXPECT_EQ(c[2 + nc], 201);
  EXPECT_EQ(static_cast<uint32_t>(c[1 + 2 * nc]), fbits(1.0f));
  EXPECT_EQ(static_cast<uint32_t>(c[1 + 2 * nc + nrc]), fbits(-1.0f));
  EXPECT_EQ(QGSFUN.I(18), 2);  // CTRK count from GNRL
  EXPECT_EQ(QGSFUN.I(19), g[dc::count_position(4)]);  // PRES, from its GNRL word
  // The banks below GNRL: an empty QGCS, QGCE and QGSI as carried.
  EXPECT_EQ(s.at("QGCS"), (std::vector<int32_t>{0, 4, 24}));
  EXPECT_EQ(s.at("QGCE"), (std::vector<int32_t>{0x11, 0x22}));
  EXPECT_EQ(s.at("QGSI"), (std::vector<int32_t>{0x33}));
  const int lsi = zb::link(QGSFUN.I(1), 3);
  EXPECT_EQ(IQ(lsi) & 1, 1);  // user status bit 1 for versions above 408
  EXPECT_FALSE(s.count("MC"));
}

// The banks REVC carries word for word, located by the counts of its words
// 1-3; QGSI marked for QG versions above 408.
TEST_F(DcHandRecordTest, CopiedBanksFollowTheirCounts) {
  for (int v : {408, 409}) {
    SCOPED_TRACE(v);
    int version = v;
    DCDEFI(version);
    load(raw_dictionary());
    Record r;
    r.control = static_cast<uint32_t>(dc::defined_index()) * 1024 + 32;
    r.stream = event_stream().words();
    const int nce = 1, nsi = 2, nsl = 3, nmc = 200, nge = 255, nem = 4;
    r.revc = {(nce << 16) | nsi, (nsl << 16) | (nmc << 8) | nge, nem << 16, 0};
    for (int k = 1; k <= nce + nsi + nsl + nmc + nge + nem; ++k) r.revc.push_back(1000 + k);
    out.clear();
    ASSERT_EQ(read_back(r), 0) << out;
    const Snapshot s = snapshot();
    auto words = [](int from, int n) {
      std::vector<int32_t> w;
      for (int k = 1; k <= n; ++k) w.push_back(1000 + from + k);
      return w;
    };
    EXPECT_EQ(s.at("QGCE"), words(0, nce));
    EXPECT_EQ(s.at("QGSI"), words(nce, nsi));
    EXPECT_EQ(s.at("QGSL"), words(nce + nsi, nsl));
    EXPECT_EQ(s.at("MC"), words(nce + nsi + nsl, nmc));
    EXPECT_EQ(s.at("GENE"), words(nce + nsi + nsl + nmc, nge));
    ASSERT_TRUE(s.count("QGEM"));
    EXPECT_EQ(s.at("QGEM"), words(nce + nsi + nsl + nmc + nge, nem));
    EXPECT_EQ(IQ(zb::link(QGSFUN.I(1), 3)) & 1, v > 408 ? 1 : 0);
  }
}

// A coded luminometer part whose dictionary (identifier 2) has no coding
// for it: the decoder's refusal ends the read.
TEST_F(DcHandRecordTest, ACodedPartWithoutItsCodingIsRefused) {
  std::string t = raw_dictionary();
  t.replace(t.find("UNIX Id  1"), 10, "UNIX Id  2");
  const size_t lumi = t.find(" D   3");
  ASSERT_NE(lumi, std::string::npos);
  t.erase(lumi);
  load(t);
  Record r;
  r.control = 18 * 1024 + 2 * 32 + 8 + 4;
  r.stream = event_stream().words();
  r.parts = {{4, {static_cast<int32_t>((21u << 27) | (1u << 3)), 0}}};
  DCCOM.I(453) = 1;  // dense data decoded
  out.clear();
  EXPECT_EQ(read_back(r), -3) << out;
  EXPECT_TRUE(printed(" DCUPKD-   1- E")) << out;
  EXPECT_TRUE(printed("No information for packing DD Lumi")) << out;
}

TEST_F(DcHandRecordTest, WhichVersionsAndExperimentsReadTheDteGroup) {
  const struct {
    int version, experiment;
    bool read;
  } cases[] = {{413, 5, false}, {413, 1003, false}, {413, 1007, false}, {413, 8, true},
               {413, 1008, true}, {420, 5, true}, {412, 8, false}};
  for (const auto& c : cases) {
    int v = c.version;
    DCDEFI(v);
    load(raw_dictionary());
    Record r;
    r.control = static_cast<uint32_t>(dc::defined_index()) * 1024 + 32;
    r.stream = event_stream().words();
    DCCOM.I(320) = 3;  // the reader's traces name each group it reads
    out.clear();
    const int st = read_back(r, c.experiment);
    DCCOM.I(320) = 0;
    EXPECT_EQ(st, 0) << c.version << " " << c.experiment << "\n" << out;
    EXPECT_EQ(printed("Now recreating bank DTE"), c.read) << c.version << " " << c.experiment;
    EXPECT_TRUE(printed("Now recreating bank CVQG")) << c.version;
    if (c.version < 413) continue;
    // A DTE block written: read where the rule reads it, else its bits are
    // left over and ignored.
    r.stream = event_stream(98, true).words();
    ASSERT_GT(dc::ni(dc::kDte), 1);
    out.clear();
    EXPECT_EQ(read_back(r, c.experiment), 0) << c.version << " " << c.experiment << "\n" << out;
    const int ldte = QGSFUN.I(13);
    EXPECT_EQ(ldte > 0, c.read) << c.version << " " << c.experiment;
    if (c.read && ldte > 0) {
      EXPECT_EQ(IQ(ldte - 5), 1);
      EXPECT_EQ(IQ(ldte + 2), 7001);
      EXPECT_EQ(IQ(ldte + 1 + dc::ni(dc::kDte)), 7000 + dc::ni(dc::kDte));
    }
  }
}

TEST_F(DcHandRecordTest, TracesOfTheReader) {
  Record r;
  r.stream = event_stream().words();
  DCCOM.I(320) = 4;
  const int st = read_back(r);
  DCCOM.I(320) = 0;
  ASSERT_EQ(st, 0) << out;
  // Above 3: the record header and the coded stream in hexadecimal.
  const std::vector<std::string> l = lines();
  auto at = [&](const std::string& head) {
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].compare(0, head.size(), head) == 0) return static_cast<int>(i);
    return -1;
  };
  const int h = at("  DCDEBUG --> Record header words 1-16:");
  ASSERT_GE(h, 0) << out;
  EXPECT_EQ(l[h + 1], " 48200006      3EF     1267        9        5        6        7        8");
  EXPECT_EQ(l[h + 2], "        9        A        B        C        D        E        F       10");
  const int d = at("  DCDEBUG --> DCDS at");
  ASSERT_GE(d, 0) << out;
  const int n = static_cast<int>(r.stream.size());
  char tail[60];
  std::snprintf(tail, sizeof tail, "  pointer at    1/32  length%6d", n);
  EXPECT_NE(l[d].find(tail), std::string::npos) << l[d];
  char first[20];
  std::snprintf(first, sizeof first, " %8X", static_cast<uint32_t>(r.stream[0]));
  EXPECT_EQ(l[d + 1].substr(0, 9), first);
  EXPECT_EQ(l[d + (n + 7) / 8].size(), static_cast<size_t>(9 * ((n - 1) % 8 + 1)));
  // Above 2: every group by name, then a survey of the event read.
  for (const char* g : {"GNRL", "CTRK", "CVQG", "DTE "}) EXPECT_TRUE(printed(std::string("Now recreating bank ") + g)) << g;
  const int sv = at(" DZSURV.  Exiting DCREAD");
  ASSERT_GE(sv, 0) << out;
  EXPECT_EQ(l[sv + 1].substr(0, 12), "    0 REV   ");
}

TEST_F(DcHandRecordTest, RefusedRecordsAndTheirMessages) {
  struct Case {
    const char* what;
    std::function<void(Record&)> make;
    int status;
    std::vector<std::string> lines;
  };
  const std::string logics = error("Program logics is messed up... consult expert");
  const std::vector<Case> cases = {
      {"VAX format", [](Record& r) { r.control |= 2; }, -3, {error("Can not handle Vax format on this machine"), logics}},
      {"no dictionary of that identifier", [](Record& r) { r.control = 18 * 1024 + 5 * 32; }, -3,
       {error("No directory loaded for packing version420"), logics}},
      {"definition index 0: no dictionary chosen", [](Record& r) { r.control = 8 * 32; }, -3, {logics}},
      {"GNRL with the SID of CTRK", [](Record& r) { r.stream = event_stream(99).words(); }, -3,
       {error("Major inconsistency unpacking GNRL")}},
      {"a stream shorter than its dictionary implies",
       [](Record& r) { r.stream.resize(10); }, -3, {error("Compressed record shorter than its dictionary implies: GNRL")}},
      {"the last word missing", [](Record& r) { r.stream.pop_back(); }, -3, {}},
      {"a word after the last group",
       [](Record& r) { r.stream.push_back(0x12345678); }, -3,
       {error("Compressed record longer than its dictionary implies: 1 of " +
              std::to_string(event_stream().words().size() + 1) + " words not read")}},
      {"a CTRK count of 2^31 - 1", [](Record& r) { r.nctr = 0x7fffffff; }, -3,
       {error("Major inconsistency unpacking CTRK")}},
      {"a CTRK count of 1024", [](Record& r) { r.nctr = 1024; }, -3,
       {error("Major inconsistency unpacking CTRK")}},
      {"a CTRK count of 1023, more blocks than the stream holds",
       [](Record& r) { r.nctr = 1023; }, -3,
       {error("Compressed record shorter than its dictionary implies: CTRK")}},
      {"no DCDS", [](Record& r) { r.with_stream = false; }, 0, {message_line("DCREAD", 2, 'W', "No compressed DST bank!")}},
      {"TREE without GENE",
       [](Record& r) {
         Bits s;
         s(1, 0);  // GNRL empty
         for (int j = 3; j <= 12; ++j) s(1, 0);
         s(7, 96 + 13)(10, 1);  // 'm', one particle
         for (int k = 1; k <= 40; ++k) s(32, 0);
         r.stream = s.words();
       },
       -3, {error(" No GENE Bank. Very strange. Consult expert")}},
      {"compressed header counting 65 words", [](Record& r) { r.control |= 1, r.header_low = 65; }, -3,
       {error("Compressed header is messed up... consult expert"), logics}},
      {"luminometer part with the inner identifier",
       [](Record& r) {
         r.control |= 8 | 4;
         r.stream = event_stream().words();
         r.parts = {{4, {static_cast<int32_t>((20u << 27) | (1u << 3))}}};
       },
       -3, {error("Major inconsistency unpacking Lumi DD")}},
  };
  DCCOM.I(453) = 1;  // dense data decoded
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r;
    r.stream = event_stream().words();
    c.make(r);
    out.clear();
    EXPECT_EQ(read_back(r), c.status) << out;
    for (const std::string& l : c.lines) EXPECT_TRUE(has_message(l)) << l << "\n" << out;
    if (c.lines.empty()) { EXPECT_TRUE(printed("Compressed record shorter than its dictionary implies")) << out; }
  }
}

TEST_F(DcRecordTest, EventsTheRecordCannotHoldAreWrittenPlain) {
  const std::string dict = dictionary(samples::Kind::Any, 10);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string reason;
  } const cases[] = {
      {"a QG version without a dictionary", [] { IQ(RCLINK.I(lk::kQG) - 5) = 413; },
       message_line("DCWRIT", 4, 'E', "No dictionnary for this QG version 413")},
      {"a GENE bank of 300 words",
       [] {
         int32_t lgene = zb::link(zb::link(zb::link(RCLINK.I(lk::kREV), 1), 2), 1);
         MZPUSH(ixstor(), lgene, 0, 294, "I");
       },
       message_line("DCWRIT", 4, 'E', "Too long a GENE bank")},
      {"256 jets",
       [] {
         const int lgene = zb::link(zb::link(zb::link(RCLINK.I(lk::kREV), 1), 2), 1);
         int32_t ljets = zb::link(lgene, 2);
         MZPUSH(ixstor(), ljets, 0, 256 * 8 - zb::nd(ljets), "I");
       },
       message_line("DCWRIT", 4, 'E', "Too many blocks for packing:JETS")},
      {"an MC bank of 256 words",
       [] {
         int32_t lmc = zb::link(zb::link(RCLINK.I(lk::kREV), 1), 2);
         MZPUSH(ixstor(), lmc, 0, 256 - zb::nd(lmc), "I");
       },
       message_line("DCWRIT", 4, 'E', "Too long a MC bank")},
      {"a QGEM bank of 65536 words",
       [] {
         int32_t lmc = zb::link(zb::link(RCLINK.I(lk::kREV), 1), 2);
         MZPUSH(ixstor(), lmc, 5 - zb::nl(lmc), 0, "I");
         xtavo_test::book_words("QGEM", lmc, 5, std::vector<int32_t>(65536, 3), 0, {.iod = 1});
       },
       message_line("DCWRIT", 3, 'E', "Too long and QGEM bank... Not saved")},
      // A copied bank's length has 16 bits: no message of its own, and no
      // coded stream booked for it (seven times the structure would not fit).
      {"a QGCE bank of 65536 words",
       [] {
         int32_t lg = zb::link(RCLINK.I(lk::kQG), 1);
         MZPUSH(ixstor(), lg, 4, 0, "I");
         xtavo_test::book_words("QGCE", lg, 2, std::vector<int32_t>(65536, 5), 0, {.iod = 1});
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.path("plain.cdst");
    out.clear();
    const auto written = write(file, samples::Kind::Hadrons, 2, dict, c.change);
    EXPECT_EQ(count_lines("compression failed, save it uncompressed"), 2) << out;
    if (!c.reason.empty()) { EXPECT_EQ(count_lines(c.reason.substr(22)), 2) << c.reason << "\n" << out; }
    const auto back = read(file, dict);
    ASSERT_EQ(back.size(), 2u) << out;
    for (size_t e = 0; e < back.size(); ++e) {
      Snapshot w = written[e];
      w["REV"][57] = back[e].at("REV")[57];
      EXPECT_EQ(differences(w, back[e]), "") << "event " << e;
    }
  }
}

TEST_F(DcRecordTest, CompressedHeaderAndDenseDataReadBackWordForWord) {
  const std::string dict = dictionary(samples::Kind::Any, 20);
  // Three dense-data parts hung at REV link 9, the outer part first.
  auto dense = [] {
    const char* names[3] = {"DDLU", "DDCD", "DDOU"};
    for (int p = 0; p < 3; ++p) {
      std::vector<int32_t> w;
      for (int k = 0; k < 5 + 3 * p; ++k) w.push_back(k % 3 == 0 ? 0 : static_cast<int32_t>(0x01020300u + k * (p + 1)));
      xtavo_test::book_words(names[p], RCLINK.I(lk::kREV), 9, w, 1, {.iod = 1});
    }
  };
  // The dictionary lists no dense-data words: they are coded raw.
  struct Case {
    const char* what;
    int header, dd, decode;
  } const cases[] = {{"compressed header", 1, 0, 1},
                     {"dense data stored", 0, 1, 1},
                     {"dense data coded", 1, 2, 1},
                     {"dense data stored, the decoding off", 0, 1, 0},
                     {"dense data coded, the decoding off: none", 0, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.path("dd.cdst");
    auto set = [&] {
      DCCOM.I(449) = c.header;
      DCCOM.I(443) = c.dd;
      DCCOM.I(453) = 1;
      if (c.dd) dense();
    };
    out.clear();
    const auto written = write(file, samples::Kind::Taus, 3, dict, set);
    EXPECT_FALSE(printed("compression failed")) << out;
    DCCOM.I(453) = c.decode;
    const auto back = read(file, dict);
    ASSERT_EQ(back.size(), written.size()) << out;
    for (size_t e = 0; e < back.size(); ++e) {
      Snapshot w = written[e];
      if (c.dd == 2 && !c.decode)
        for (const char* k : {"DD1", "DD2", "DD3"}) w.erase(k);
      if (!w.count("QGCS")) w["QGCS"] = {0, 4, 24};
      w["REV"][57] = back[e].at("REV")[57];
      EXPECT_EQ(differences(w, back[e]), "") << "event " << e;
    }
  }
}

TEST_F(DcRecordTest, SiliconRefitBanksAndTheBanksCopiedWordForWord) {
  const std::string dict = dictionary(samples::Kind::Any, 10);
  // GNRL with its four links: QGCS of nt tracks (ni, nr words each, the
  // vertex reals when asked), QGCE, QGSI and QGSL.
  auto banks = [](int nt, int ni, int nr, bool vertex) {
    return [=] {
      int32_t lg = QGSFUN.I(qg::kGNRL) = zb::link(RCLINK.I(lk::kQG), 1);
      MZPUSH(ixstor(), lg, 4, 0, "I");
      std::vector<int32_t> w = {nt, ni, nr};
      for (int k = 0; k < nt * ni; ++k) w.push_back(k % 5);
      for (int k = 0; k < nt * nr + (vertex ? 9 : 0); ++k) w.push_back(static_cast<int32_t>(fbits(0.25f * static_cast<float>(k))));
      xtavo_test::book_words("QGCS", lg, 1, w);
      xtavo_test::book_words("QGCE", lg, 2, {1, 2, 3}, 0, {.iod = 1});
      xtavo_test::book_words("QGSI", lg, 3, {4, 5}, 0, {.iod = 1});
      xtavo_test::book_words("QGSL", lg, 4, {6}, 0, {.iod = 1});
    };
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    int tosi;
    std::function<void(Snapshot&)> expect;  // the written banks as the reader rebuilds them
  } const cases[] = {
      {"QGCS with the vertex", banks(2, 4, 24, true), 0, [](Snapshot&) {}},
      {"QGCS of other counts", banks(3, 3, 20, true), 0, [](Snapshot&) {}},
      {"QGCS without the vertex", banks(2, 4, 24, false), 0, [](Snapshot&) {}},
      {"no silicon refit written, the vertex kept", banks(2, 4, 24, true), 1,
       [](Snapshot& s) {
         std::vector<int32_t>& w = s["QGCS"];
         std::vector<int32_t> v = {0, 4, 24};
         v.insert(v.end(), w.end() - 9, w.end());
         w = v;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.path("cs.cdst");
    out.clear();
    const auto written = write(file, samples::Kind::Hadrons, 2, dict, [&] {
      c.change();
      DCCOM.I(421) = c.tosi;
    });
    EXPECT_FALSE(printed("compression failed")) << out;
    const auto back = read(file, dict);
    ASSERT_EQ(back.size(), written.size()) << out;
    for (size_t e = 0; e < back.size(); ++e) {
      Snapshot w = written[e];
      c.expect(w);
      w["REV"][57] = back[e].at("REV")[57];
      EXPECT_EQ(differences(w, back[e]), "") << "event " << e;
    }
  }
}

// The silicon swap around the writer: with DCTOSI 0 the record holds both
// versions and the silicon one comes back by the swap bit for bit; with
// DCTOSI 1 the record holds the silicon tracks.
TEST_F(DcRecordTest, SiliconVersionWrittenAndSwappedBack) {
  const std::string dict = dictionary(samples::Kind::Any, 10);
  services.QGTOSI = QGTOSI;
  // The CTRK blocks of the current version, word for word.
  auto tracks = [] {
    QGFUNS();
    int n = 0;
    QGNBLK("CTRK", n);
    std::vector<std::vector<int32_t>> b;
    for (int k = 1; k <= n; ++k) {
      std::vector<int32_t> iw(100), rw(100);
      int ni = 0, nr = 0;
      QGFBLK("CTRK", k, 100, iw.data(), ni, 100, reinterpret_cast<float*>(rw.data()), nr);
      iw.resize(ni), rw.resize(nr);
      iw.insert(iw.end(), rw.begin(), rw.end());
      b.push_back(iw);
    }
    return b;
  };
  // A QGCS of the first three tracks, refitted as the silicon fit would:
  // errors a quarter, d0 and z0 a half; hits in both barrels, r-phi only,
  // z in the inner one; the silicon vertex.
  auto association = [] {
    QGFUNS();
    const auto& c = QGCRPA;
    const int32_t words[20] = {c.JCPX,   c.JCPY,   c.JCPZ,   c.JCQ,    c.JCKAPP, c.JCPHI0, c.JCD0,
                               c.JCTLAM, c.JCZ0,   c.JCCHIR, c.JCCHI3, c.JCEM11, c.JCEM21, c.JCEM22,
                               c.JCEM31, c.JCEM32, c.JCEM33, c.JCEM44, c.JCEM54, c.JCEM55};
    const int32_t hits[3][4] = {{1, 312103, 414205, 3}, {2, 5101, 7102, 3}, {3, 203101, 0, 2}};
    std::vector<int32_t> w = {3, 4, 20};
    for (const auto& h : hits) w.insert(w.end(), h, h + 4);
    for (int k = 1; k <= 3; ++k)
      for (int j = 0; j < 20; ++j) {
        int iv = 0, oki = 0, okr = 0;
        float x = 0;
        QGFWRD("CTRK", k, 0, iv, oki, words[j], x, okr);
        if (j >= 11) x *= 0.25f;
        else if (j == 6 || j == 8) x *= 0.5f;
        w.push_back(static_cast<int32_t>(fbits(x)));
      }
    for (float v : {0.01f, -0.02f, 0.3f, 1e-6f, 0.0f, 2e-6f, 0.0f, 0.0f, 1e-4f}) w.push_back(static_cast<int32_t>(fbits(v)));
    int32_t lg = QGSFUN.I(qg::kGNRL) = zb::link(RCLINK.I(lk::kQG), 1);
    MZPUSH(ixstor(), lg, 4, 0, "I");
    xtavo_test::book_words("QGCS", lg, 1, w);
  };
  for (int tosi : {0, 1}) {
    SCOPED_TRACE(tosi);
    const std::string file = dir.path("si.cdst");
    std::vector<std::vector<std::vector<int32_t>>> silicon;
    out.clear();
    write(file, samples::Kind::Hadrons, 2, dict, [&] {
      association();
      int ierr = -1;
      QGTOSI("SI", "  ", ierr);
      ASSERT_EQ(ierr, 0) << out;
      silicon.push_back(tracks());
      QGTOSI("  ", "  ", ierr);
      DCCOM.I(421) = tosi;
    });
    EXPECT_FALSE(printed("compression failed")) << out;
    EXPECT_FALSE(printed("Return code from")) << out;
    std::size_t e = 0;
    read(file, dict, [&] {
      ASSERT_LT(e, silicon.size());
      if (tosi == 0) {
        EXPECT_NE(tracks(), silicon[e]) << "the version without silicon read first";
        int ierr = -1;
        QGTOSI("SI", "  ", ierr);
        EXPECT_EQ(ierr, 0) << out;
      }
      EXPECT_EQ(tracks(), silicon[e]) << "event " << e;
      ++e;
    });
    EXPECT_EQ(e, silicon.size()) << out;
  }
}

TEST_F(DcRecordTest, DictionariesLoadedOnDemandOncePerJob) {
  // The directory lists a file that does not open, then the dictionary.
  const std::string path = dir.path("dc420.dict"), missing = dir.path("dc420a.dict");
  { std::ofstream(path) << dictionary(samples::Kind::Any, 10); }
  DCCDIR.I(1) = 1;
  DCCDIR.I(22) = 2;
  DCCDIR.I(23) = DCCDIR.I(24) = 18;
  DCCDIC[2] = missing, DCCDIC[3] = path;
  const std::string file = dir.path("auto.cdst");
  // Unit 99 taken: the loading takes a free unit.
  const std::string held = dir.path("held99.txt");
  auto hold99 = [&] {
    if (!fortran::uopened(99)) fortran::uopen(99, {.file = held, .status = fortran::FileStatus::Replace});
  };
  const auto written = write(file, samples::Kind::Muons, 3, "", hold99);
  EXPECT_EQ(count_lines("Automatic loading of dictionary" + missing), 1) << out;
  EXPECT_EQ(count_lines("Automatic loading of dictionary" + path), 1) << out;
  EXPECT_EQ(count_lines("Dictionary loaded ok"), 1) << out;
  EXPECT_FALSE(printed("compression failed")) << out;
  out.clear();
  const auto back = read(file, "");
  EXPECT_EQ(count_lines("Automatically loading dictionary " + path), 1) << out;
  EXPECT_EQ(count_lines("Dictionary loaded ok"), 1) << out;
  ASSERT_EQ(back.size(), written.size()) << out;
  // No file for the version: tried once, every event written plain.
  DCCDIR.I(22) = 1;
  DCCDIC[2] = missing;
  out.clear();
  write(file, samples::Kind::Muons, 3, "");
  EXPECT_EQ(count_lines("Automatic loading of dictionary"), 1) << out;
  EXPECT_EQ(count_lines("No dictionnary for this QG version 420"), 3) << out;
  EXPECT_EQ(count_lines("compression failed, save it uncompressed"), 3) << out;
}

TEST_F(DcHandRecordTest, TheWritersChecksMendTheEvent) {
  samples::Generator gen(samples::Config{});
  const samples::Event ev = gen.next(samples::Kind::Hadrons);
  samples::book_event(ev);
  samples::set_header(samples::header_of(ev));
  int v = qg::kProgramVersion;
  DCDEFI(v);
  // A GNRL count that disagrees with the CTRK blocks is forced to them.
  QGFUNS();
  const int lg = QGSFUN.I(qg::kGNRL), p = dc::count_position(dc::kCtrk), ntrk = QGSFUN.I(16 + qg::kCTRK);
  ASSERT_GT(p, 0);
  IQ(lg + 1 + p) = 99;
  out.clear();
  DCEVAL(2);
  char forced[120];
  std::snprintf(forced, sizeof forced, "%s was found to be  99; brute forced to%4d", dc::int_title(dc::kGnrl, p).c_str(), ntrk);
  EXPECT_TRUE(has_message(message_line("DCEVAL", 303, 'W', forced))) << forced << "\n" << out;
  EXPECT_EQ(IQ(QGSFUN.I(qg::kGNRL) + 1 + p), ntrk);
  // A header word of the event bank unlike the record header takes the header's.
  const int lrev = RCLINK.I(lk::kREV);
  IQ(lrev + 5) = H(5) + 1;
  out.clear();
  DCEVAL(1);
  char fixed[120];
  std::snprintf(fixed, sizeof fixed, "Fix mismatch for %s IUHEAD/LREV:%9X%9X", dc::int_title(dc::kHead, 5).c_str(),
                static_cast<uint32_t>(H(5)), static_cast<uint32_t>(H(5) + 1));
  EXPECT_TRUE(has_message(message_line("DCEVAL", 105, 'W', fixed))) << fixed << "\n" << out;
  EXPECT_EQ(IQ(lrev + 5), H(5));
  // DCTOSI 2 asks for a silicon swap the program does not have.
  DCCOM.I(421) = 2;
  out.clear();
  ZSTATE.I(zstate::NQPHAS) = 1;
  try {
    DCALSI();
  } catch (const zebra::Recovery&) {
  }
  ZSTATE.I(zstate::NQPHAS) = 0;
  DCCOM.I(421) = 0;
  EXPECT_TRUE(has_message(message_line("DCALSI", 5, 'I', "Calling QGTOSN before packing"))) << out;
  EXPECT_TRUE(has_message(message_line("QGTOSN", 1, 'F', "You forgot to load QGTOSN, shame on you"))) << out;
}

TEST_F(DcHandRecordTest, AnEventWithoutItsEventBankGoesOutAsAHeader) {
  const std::string file = dir.path("header.cdst");
  ASSERT_EQ(fortran::uopen(70, {.file = file, .status = fortran::FileStatus::Replace, .form = fortran::FileForm::Unformatted,
                                .access = fortran::FileAccess::Stream}),
            0);
  FZFILE(70, 8100, "XO");
  MZWIPE(ixevent());
  RCLINK.I(lk::kREV) = 0;
  for (int k = 1; k <= 64; ++k) H(k) = 100 + k;
  H(1) = 6;
  CRO.I(cro::kHeaderWords) = 64;
  DCCOM.I(449) = 1;  // a compressed header asked for: refused without the event
  DCWRIT(70);
  DCCOM.I(449) = 0;
  EXPECT_EQ(IQUEST(1), 0) << out;
  EXPECT_TRUE(has_message(message_line("DCWRIT", 1, 'W', "Can not compress header when no QG part"))) << out;
  EXPECT_EQ(H(1), 6);
  FZENDO(70, "TQ");
  fortran::uclose(70);
  fortran::uopen(71, {.file = file, .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted,
                      .access = fortran::FileAccess::Stream, .action = fortran::FileAction::Read});
  FZFILE(71, 8100, "XI");
  for (int k = 1; k <= 64; ++k) H(k) = 0;
  int nuh = 64;
  int32_t lsup = 0;
  FZIN(71, ixevent(), lsup, 2, "S", nuh, CRO.at(cro::kHeader));
  ASSERT_EQ(IQUEST(1), 0);
  // A plain header record: no control field, so the reader is not called.
  EXPECT_EQ(static_cast<uint32_t>(H(1)) >> 24, 0u);
  FZENDI(71, "TQ");
  fortran::uclose(71);
  EXPECT_EQ(nuh, 64);
  for (int k = 1; k <= 64; ++k) EXPECT_EQ(H(k), k == 1 ? 6 : 100 + k) << k;
}

// Above 3 the writer also surveys REVC, dumps the header words eight a line
// and REVC's four words before the write, and IQUEST(11..17) after it.
TEST_F(DcHandRecordTest, TracesOfTheWriter) {
  for (const int level : {3, 4}) {
    SCOPED_TRACE(level);
    const std::string file = dir.path("trace" + std::to_string(level) + ".cdst");
    ASSERT_EQ(fortran::uopen(70, {.file = file, .status = fortran::FileStatus::Replace, .form = fortran::FileForm::Unformatted,
                                  .access = fortran::FileAccess::Stream}),
              0);
    FZFILE(70, 8100, "XO");
    MZWIPE(ixevent());
    RCLINK.I(lk::kREV) = 0;
    for (int k = 1; k <= 16; ++k) H(k) = 0x100 + k;
    CRO.I(cro::kHeaderWords) = 16;
    DCCOM.I(320) = level;
    out.clear();
    DCWRIT(70);
    DCCOM.I(320) = 0;
    EXPECT_EQ(IQUEST(1), 0) << out;
    int32_t iquest[7];
    for (int k = 0; k < 7; ++k) iquest[k] = IQUEST(11 + k);
    FZENDO(70, "TQ");
    fortran::uclose(70);
    const std::vector<std::string> l = lines();
    auto at = [&](const std::string& head) {
      for (size_t i = 0; i < l.size(); ++i)
        if (l[i].compare(0, head.size(), head) == 0) return static_cast<int>(i);
      return -1;
    };
    const int call = at("  DCDEBUG --> Call FZOUT lun= 70 Nheader: 16");
    ASSERT_GE(call, 0) << out;
    EXPECT_GE(at("  DCDEBUG --> Exit from FZOUT ,Iquest(1)       0"), 0) << out;
    const int q = at(" Iquest(11:17)");
    EXPECT_EQ(at(" DZSURV.  REVC") >= 0, level > 3) << out;
    EXPECT_EQ(q >= 0, level > 3) << out;
    if (level <= 3) {
      EXPECT_EQ(at("  DCDEBUG --> REVC Header:"), -1) << out;
      continue;
    }
    ASSERT_LT(call + 3, static_cast<int>(l.size()));
    EXPECT_EQ(l[call + 1], "      101      102      103      104      105      106      107      108");
    EXPECT_EQ(l[call + 2], "      109      10A      10B      10C      10D      10E      10F      110");
    char revc[120];
    std::snprintf(revc, sizeof revc, "  DCDEBUG --> REVC Header:  %8X  %8X  %8X  %8X", static_cast<uint32_t>(IQ(DCOLNK.I(3) + 1)),
                  static_cast<uint32_t>(IQ(DCOLNK.I(3) + 2)), static_cast<uint32_t>(IQ(DCOLNK.I(3) + 3)),
                  static_cast<uint32_t>(IQ(DCOLNK.I(3) + 4)));
    EXPECT_EQ(l[call + 3], revc);
    char iq[120];
    std::snprintf(iq, sizeof iq, " Iquest(11:17)%8d%8d%8d%8d%8d%8d%8d", iquest[0], iquest[1], iquest[2], iquest[3],
                  iquest[4], iquest[5], iquest[6]);
    ASSERT_GE(q, 0);
    EXPECT_EQ(l[size_t(q)], iq);
  }
}
