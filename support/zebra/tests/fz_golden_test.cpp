// FZ files and bank material pinned to golden copies: every kind of record
// and word type written again gives the same bytes, and every file read
// (the synthetic ones, a sample DST, raw events, the fuzz corpora) gives the
// same store words, statuses and messages. The golden copies live in
// tests/data/fz_golden; XTAVO_UPDATE_GOLDEN=1 writes them anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fortran/hollerith.hpp"
#include "zebra/fz.hpp"
#include "zebra/rz.hpp"
#include "zebra/tests/mz_fixture.hpp"
#include "testing/golden.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace fs = std::filesystem;
using mztest::TLINK;

namespace {

const fs::path kGolden = fs::path(xtavo_paths::test_data(XTAVO_TEST_FOLDER)) / "fz_golden";

std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void spit(const fs::path& p, const void* b, std::size_t n) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(b), static_cast<long>(n));
}

uint64_t fnv(const void* p, std::size_t n, uint64_t h = 1469598103934665603ull) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}
std::string hex(uint64_t h) {
  char s[20];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
  return s;
}

// The golden copy of a file, or (when updating) the file becomes it.
void expect_golden_bytes(const std::string& name, const std::vector<uint8_t>& got) {
  fs::path g = kGolden / name;
  if (xtavo_test::golden_update()) {
    fs::create_directories(kGolden);
    spit(g, got.data(), got.size());
    return;
  }
  std::vector<uint8_t> want = slurp(g);
  ASSERT_FALSE(want.empty()) << "no golden copy " << g;
  ASSERT_EQ(got.size(), want.size()) << name;
  auto d = std::mismatch(got.begin(), got.end(), want.begin());
  EXPECT_TRUE(d.first == got.end()) << name << ": first differing byte at " << (d.first - got.begin());
}

class FzGolden : public mztest::Store {
 public:
  xtavo_test::ScratchDir dir;
  void SetUp() override {
    mztest::Store::SetUp();
    zebra::fz::reset();
  }
  void TearDown() override {
    zebra::fz::reset();
    for (int u : {21, 22, 23}) fortran::uclose(u);
    mztest::Store::TearDown();
  }
  static void open_unit(int lun, const std::string& p, bool out) {
    fortran::OpenSpec sp;
    sp.file = p;
    sp.status = out ? fortran::FileStatus::Replace : fortran::FileStatus::Old;
    sp.form = fortran::FileForm::Unformatted;
    sp.access = fortran::FileAccess::Stream;
    ASSERT_EQ(fortran::uopen(lun, sp), 0);
  }
  // The used words of the division, whole.
  std::vector<int32_t> division_words() const {
    int lf = 0, le = 0;
    std::vector<int32_t> w;
    if (zebra::division_used(ixdiv, lf, le))
      for (int i = lf; i < le; ++i) w.push_back(LQ(i));
    return w;
  }
  // One line per FZIN call: options, status words, header words and the
  // words the call left in the division (whole when short, else a digest),
  // and what it printed.
  std::string read_line(int lun, std::string_view opt, int jbias, bool whole) {
    int32_t uh[400] = {0};
    int nuh = 400;
    out.clear();
    if (jbias == 1) TLINK.I(1) = 0;
    int32_t& lsup = TLINK.I(1);
    FZIN(lun, ixdiv, lsup, jbias, opt, nuh, uh);
    std::ostringstream s;
    s << opt << " " << jbias << " :";
    for (int k = 1; k <= 20; ++k) s << " " << IQUEST(k);
    s << " | lsup " << lsup << " nuh " << nuh << " :";
    for (int i = 0; i < nuh; ++i) s << " " << uh[i];
    std::vector<int32_t> w = division_words();
    // A top bank hung from a link area has as origin the link's address in
    // the store, which depends on where the linker and the sanitizers put
    // the area: it shows as "@lsup" (hashed as 0) when right.
    int at_origin = -1;
    int lf = 0, le = 0;
    if (jbias == 1 && lsup > 0 && zebra::division_used(ixdiv, lf, le) && lsup + 2 >= lf && lsup + 2 < le &&
        LQ(lsup + 2) == static_cast<int32_t>(&lsup - &LQ(0))) {
      at_origin = lsup + 2 - lf;
      w[static_cast<std::size_t>(at_origin)] = 0;
    }
    s << " | " << w.size() << " words";
    if (whole) {
      for (std::size_t i = 0; i < w.size(); ++i) {
        if (static_cast<int>(i) == at_origin)
          s << " @lsup";
        else
          s << " " << std::hex << static_cast<uint32_t>(w[i]) << std::dec;
      }
    } else {
      s << " " << hex(fnv(w.data(), w.size() * 4));
    }
    s << " | faults " << faults();
    std::string printed = out;
    std::replace(printed.begin(), printed.end(), '\n', '/');
    s << " | " << printed << "\n";
    return s.str();
  }
  // Every record of a file through a cycle of read modes.
  std::string read_file(const std::string& p, int lrec, const std::vector<std::string>& opts, bool whole,
                        int max_calls = 400) {
    open_unit(22, p, false);
    FZFILE(22, lrec, "XIQ");
    std::string t;
    for (int i = 0; i < max_calls; ++i) {
      MZWIPE(ixdiv);
      std::string o = opts[i % opts.size()];
      int jbias = (i % 4 == 3) ? 1 : 2;
      t += read_line(22, o, jbias, whole);
      if (o == "S" && IQUEST(1) == 0) t += read_line(22, "A", jbias, whole);
      if (IQUEST(1) >= 5 || IQUEST(1) < -6) break;
    }
    FZENDI(22, "TQ");
    fortran::uclose(22);
    return t;
  }
};

// Data words for a bank of nd words in a pattern that shows every type.
void fill(int l, int nd, int seed) {
  for (int i = 1; i <= nd; ++i) IQ(l + i) = static_cast<int32_t>(0x01020304u * static_cast<uint32_t>(i + seed)) ^ (i << 7);
}

int book(int ixdiv, int32_t& sup, int jb, const char* id, int nl, int ns, int nd, const char* form, int seed) {
  int32_t l = 0, iow[16] = {0};
  MZIOCH(iow, 16, form);
  MZBOOK(ixdiv, l, sup, jb, id, nl, ns, nd, iow, -1);
  fill(l, nd, seed);
  return l;
}

// A top bank with, under its structural links, a bank of every word type
// and form: immediate types, leading and trailing sectors, dynamic and
// self-describing sectors, continuation count words, links inside and out.
int every_kind(int ixdiv, int seed) {
  static const char* const forms[] = {
      "-B", "-I", "-F", "-D", "-H", "-S", "*I", "*F", "3I -F", "3I 5F -H", "2I 2F 2H -D",
      "3B 4I 5F 6D 7H -I", "2I / 2F 1H", "/ *H", "1I / *F", "4I / 2F 2D", "/ 3I 2F *H",
      "1B 1I 1F 1H 1B 1I -D", "*D", "5I *H"};
  constexpr int nf = sizeof forms / sizeof forms[0];
  int32_t none = 0;
  int top = book(ixdiv, none, 2, "TOPB", nf + 3, nf + 2, 12, "3I -H", seed);
  TLINK.I(2) = top;
  for (int k = 0; k < nf; ++k) {
    int nd = 20 + 7 * k;
    int l = book(ixdiv, TLINK.I(2), -(k + 1), "KIND", 1, 0, nd, forms[k], seed + k);
    // dynamic and self-describing sectors get real counts
    std::string f = forms[k];
    if (f == "*I" || f == "*F" || f == "*D" || f == "/ *H") {
      IQ(l + 1) = f == "*D" ? 6 : 5;
      IQ(l + (f == "*D" ? 8 : 7)) = 0;  // a zero count ends the bank
    } else if (f == "-S") {
      IQ(l + 1) = 16 * 4 + 3;  // 4 reals
      IQ(l + 6) = 16 * 6 + 4;  // 3 doubles
      IQ(l + 13) = 16 * 3 + 5;  // 3 Hollerith
      IQ(l + 17) = 16 * 2 + 9;  // a bad type: the rest is unused
    } else if (f == "1I / *F" || f == "5I *H") {
      int at = f == "1I / *F" ? 2 : 6;
      IQ(l + at) = 4;
      IQ(l + at + 5) = 3;
    }
    LQ(l - 1) = LQ(TLINK.I(2) - 1);  // a reference link to the first kind
  }
  // an undefined bank and one of type 6 (copied)
  int32_t l = 0;
  MZBOOK(ixdiv, l, TLINK.I(2), -(nf + 1), "UNDF", 0, 0, 9, 0, 0);
  fill(l, 9, seed);
  const int32_t reserve[1] = {0x00060041};  // -6: no letter names it
  MZBOOK(ixdiv, l, TLINK.I(2), -(nf + 2), "RESV", 0, 0, 9, reserve, 0);
  fill(l, 9, seed + 1);
  return TLINK.I(2);
}

struct WriteCase {
  const char* name;
  int lrec;
  const char* fzopt;
  std::function<void(FzGolden&, int lun)> write;
  std::vector<std::string> read_opts;
};

// Writers of every record kind; each case's file is a golden copy.
std::vector<WriteCase> write_cases() {
  using G = FzGolden;
  std::vector<WriteCase> v;
  v.push_back({"kinds", 90, "XO",
               [](G& g, int lun) {
                 int top = every_kind(g.ixdiv, 1);
                 int32_t ioch[4] = {0};
                 MZIOCH(ioch, 4, "2I 3F -H");
                 int32_t uh[12];
                 for (int i = 0; i < 12; ++i) uh[i] = 0x41424344 + i;
                 FZOUT(lun, g.ixdiv, top, 1, " ", ioch, 12, uh);
                 FZOUT(lun, g.ixdiv, top, 0, "S", 2, 3, uh);
                 FZOUT(lun, g.ixdiv, top, 1, "N", 0, 4, uh);
                 int first = LQ(top - 4);
                 FZOUT(lun, g.ixdiv, first, 1, "L", 5, 2, uh);
                 FZOUT(lun, g.ixdiv, top, 1, "Z", 1, 1, uh);
                 FZOUT(lun, g.ixdiv, top, 1, " ", 7, 0, nullptr);
               },
               {" ", "S", " ", "E", " "}});
  v.push_back({"large", 90, "XO",
               [](G& g, int lun) {
                 int32_t none = 0;
                 int l = book(g.ixdiv, none, 2, "BIGB", 0, 0, 5000, "100I 200F 300H -D", 3);
                 FZOUT(lun, g.ixdiv, l, 1, " ", 0, 0, nullptr);
                 int m = book(g.ixdiv, none, 2, "MIDB", 0, 0, 157, "-I", 4);
                 FZOUT(lun, g.ixdiv, m, 1, " ", 0, 0, nullptr);
                 int k = book(g.ixdiv, none, 2, "ENDB", 0, 0, 90 - 8 - 2 - 10 - 2 - 10, "-F", 5);
                 FZOUT(lun, g.ixdiv, k, 1, " ", 0, 0, nullptr);
                 FZOUT(lun, g.ixdiv, l, 0, " ", 0, 0, nullptr);
               },
               {" "}});
  v.push_back({"separate", 90, "XOS",
               [](G& g, int lun) {
                 int32_t none = 0;
                 int l = book(g.ixdiv, none, 2, "BIGB", 0, 0, 1000, "2I / 3F 4D 5H", 6);
                 for (int e = 0; e < 3; ++e) FZOUT(lun, g.ixdiv, l, 1, " ", 0, 0, nullptr);
               },
               {" "}});
  v.push_back({"runs", 300, "XO",
               [](G& g, int lun) {
                 int32_t none = 0, uh[5] = {1, 2, 3, 4, 5};
                 FZRUN(lun, 7, 5, uh);
                 for (int e = 0; e < 5; ++e) {
                   MZWIPE(g.ixdiv);
                   int top = every_kind(g.ixdiv, 10 * e);
                   FZOUT(lun, g.ixdiv, top, e % 2, " ", 2, 5, uh);
                   if (e == 2) FZRUN(lun, -1, 2, uh);
                   if (e == 3) FZRUN(lun, 0, 0, nullptr);
                 }
                 FZENDO(lun, "C");
                 int l = book(g.ixdiv, none, 2, "NEXT", 0, 0, 33, "-I", 8);
                 FZOUT(lun, g.ixdiv, l, 1, " ", 0, 0, nullptr);
                 FZRUN(lun, 9, 0, nullptr);
                 FZOUT(lun, g.ixdiv, l, 1, " ", 0, 0, nullptr);
               },
               {" ", "R", " ", "2", " ", "3", " ", "E", "S"}});
  v.push_back({"divisions", 90, "XO",
               [](G& g, int lun) {
                 // whole divisions with dropped banks and a short dead region
                 int32_t none = 0;
                 int top = every_kind(g.ixdiv, 20);
                 int32_t d = LQ(top - 3);
                 MZDROP(g.ixstor, d, " ");
                 int32_t s = book(g.ixdiv, none, 2, "SHRT", 0, 0, 40, "-I", 9);
                 MZPUSH(g.ixstor, s, 0, -5, " ");
                 FZOUT(lun, g.ixdiv, top, 1, "D", 0, 0, nullptr);
                 FZOUT(lun, g.ixdiv, top, 1, "DI", 0, 0, nullptr);
                 // marked banks
                 int32_t m = LQ(top - 5);
                 MZMARK(g.ixstor, m, " ", 0, nullptr);
                 int32_t m2 = LQ(top - 7);
                 MZMARK(g.ixstor, m2, " ", 0, nullptr);
                 FZOUT(lun, g.ixdiv, 0, 1, "M", 0, 0, nullptr);
               },
               {" ", " ", "S"}});
  return v;
}

}  // namespace

// Every record kind and word type written gives the golden bytes, and reads
// back to the golden store words.
TEST_F(FzGolden, WrittenFilesAndTheirReadingsMatchGoldenCopies) {
  for (const WriteCase& c : write_cases()) {
    SCOPED_TRACE(c.name);
    MZWIPE(ixdiv);
    std::string p = dir.path(std::string(c.name) + ".fz");
    open_unit(21, p, true);
    FZFILE(21, c.lrec, c.fzopt);
    c.write(*this, 21);
    FZENDO(21, "TQ");
    fortran::uclose(21);
    expect_golden_bytes(std::string(c.name) + ".fz", slurp(p));
    MZWIPE(ixdiv);
    EXPECT_GOLDEN(read_file(p, c.lrec, c.read_opts, true), "fz_golden/" + std::string(c.name) + ".read");
  }
}

// The memory and user-routine media carry the same blocks as a file.
TEST_F(FzGolden, MemoryAndRoutineMediaMatchGoldenCopies) {
  FZFILE(31, 90, "XOM");
  int top = every_kind(ixdiv, 5);
  FZOUT(31, ixdiv, top, 1, " ", 0, 0, nullptr);
  FZOUT(31, ixdiv, top, 1, "L", 0, 0, nullptr);
  std::vector<uint8_t> mem = *zebra::fz::memory(31);
  FZENDO(31, "T");
  expect_golden_bytes("memory.fz", mem);
}

// The bank material of RZ objects in native and exchange form, and its load.
TEST_F(FzGolden, NativeAndExchangeBankMaterialMatchGoldenCopies) {
  std::ostringstream t;
  for (bool exchange : {false, true}) {
    for (const char* opt : {" ", "L", "S", "D", "DI"}) {
      MZWIPE(ixdiv);
      int top = every_kind(ixdiv, exchange ? 3 : 4);
      int32_t d = LQ(top - 6);
      MZDROP(ixstor, d, " ");
      std::vector<int32_t> table, material;
      int err = zebra::fz::build_ds(ixdiv, top, opt, exchange, table, material);
      t << (exchange ? "X " : "N ") << opt << " err " << err << " table";
      for (int32_t v : table) t << " " << v;
      t << " material " << material.size() << " " << hex(fnv(material.data(), material.size() * 4));
      MZWIPE(ixdiv);
      int32_t lsup = 0;
      int entry = 0;
      int rc = zebra::fz::load_ds(ixdiv, lsup, 2, table, material, top, exchange, entry);
      std::vector<int32_t> w = division_words();
      t << " load " << rc << " entry " << entry << " words " << w.size() << " "
        << hex(fnv(w.data(), w.size() * 4)) << " faults " << faults() << "\n";
    }
  }
  // an RZ file each way, read back (the file itself carries dates)
  for (const char* mode : {" ", "X"}) {
    zebra::rz::reset();
    std::string p = dir.path(std::string("m") + mode + ".rz");
    int lun = 40, lrec = 256, st = -1;
    std::string dd;
    RZOPEN(lun, dd, p, "N", lrec, st);
    RZMAKE(lun, "GOLD", 1, "I", {"KEY"}, 500, mode);
    MZWIPE(ixdiv);
    int top = every_kind(ixdiv, 6);
    int32_t key[1] = {1};
    int icy = 0;
    RZOUT(ixdiv, top, key, icy, " ");
    RZCLOS("GOLD", " ");
    lrec = 0;
    RZOPEN(lun, dd, p, " ", lrec, st);
    RZFILE(lun, "GOLD", " ");
    MZWIPE(ixdiv);
    int32_t lsup = 0;
    RZIN(ixdiv, lsup, 2, key, 9999, " ");
    std::vector<int32_t> w = division_words();
    t << "RZ" << mode << " " << IQUEST(1) << " " << w.size() << " " << hex(fnv(w.data(), w.size() * 4)) << "\n";
    RZCLOS("GOLD", " ");
  }
  EXPECT_GOLDEN(t.str(), "fz_golden/material.txt");
}

// Files of the system's own writers (a sample DST, raw events) read as
// before, through the two-step read of a job too; every event read and
// written again gives the golden bytes.
TEST_F(FzGolden, SampleDstAndRawEventsReadAndRewriteAsBefore) {
  for (const char* name : {"dst_hadrons.fz", "raw_muons.fz"}) {
    SCOPED_TRACE(name);
    std::string in = (kGolden / name).string();
    ASSERT_TRUE(fs::exists(in)) << in;
    int lrec = 0;
    {
      std::vector<uint8_t> b = slurp(in);
      int32_t w5 = 0;
      zebra::fz::from_big_endian(b.data() + 16, &w5, 1);
      lrec = w5 & 0xFFFFFF;
    }
    std::string t = read_file(in, lrec, {" ", "S", " ", " "}, false);
    // every d/s read and written again
    std::string p = dir.path("rewrite.fz");
    open_unit(21, p, true);
    FZFILE(21, lrec, "XO");
    open_unit(22, in, false);
    FZFILE(22, lrec, "XIQ");
    for (int i = 0; i < 1000; ++i) {
      MZWIPE(ixdiv);
      int32_t uh[400];
      int nuh = 400;
      int32_t lsup = 0;
      FZIN(22, ixdiv, lsup, 2, " ", nuh, uh);
      int st = IQUEST(1);
      if (st == 0 && lsup > 0) {
        FZOUT(21, ixdiv, lsup, 1, " ", 2, nuh, uh);
        FZOUT(21, ixdiv, lsup, 1, "N", 2, nuh, uh);
      } else if (st == 1) {
        FZRUN(21, IQUEST(11), 0, nullptr);
      } else if (st != 2 && st != 3) {
        break;
      }
    }
    FZENDO(21, "TQ");
    fortran::uclose(21);
    FZENDI(22, "TQ");
    fortran::uclose(22);
    std::vector<uint8_t> b = slurp(p);
    t += "rewritten " + std::to_string(b.size()) + " " + hex(fnv(b.data(), b.size())) + "\n";
    EXPECT_GOLDEN(t, "fz_golden/" + std::string(name) + ".read");
  }
}

// Damaged and odd inputs (the fuzz corpora) are read, refused and reported
// as before.
TEST_F(FzGolden, FuzzCorporaReadAsBefore) {
  std::map<std::string, fs::path> files;
  fs::path corpus = fs::path(xtavo_paths::source_dir()) / "fuzz" / "corpus";
  for (const char* d : {"fzin", "fzin_unit", "fzin_stream", "fzin_hook", "fzdump"})
    for (const auto& e : fs::directory_iterator(corpus / d)) files.emplace(e.path().filename().string(), e.path());
  std::ostringstream t;
  for (const auto& [name, path] : files) {
    std::vector<uint8_t> b = slurp(path);
    int lrec = 900;
    if (b.size() >= 20) {
      int32_t w5 = 0;
      zebra::fz::from_big_endian(b.data() + 16, &w5, 1);
      int n = w5 & 0xFFFFFF;
      if (n >= 30 && n <= 65536 && n % 30 == 0) lrec = n;
    }
    MZWIPE(ixdiv);
    std::string r = read_file(path.string(), lrec, {" ", "S", " ", "E"}, false, 60);
    t << name << " " << hex(fnv(r.data(), r.size())) << "\n";
  }
  EXPECT_GOLDEN(t.str(), "fz_golden/corpora.txt");
}
