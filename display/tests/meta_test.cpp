// Metafiles: the picture on show written under generated or chosen names,
// in the format the name asks for; the META stream's workstation without
// its banks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "display/qh_meta.hpp"
#include "display/tests/display_fixture.hpp"
#include "kuip/cmdargs.hpp"

namespace {

namespace fs = std::filesystem;

class Meta : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhmeta::reset();
    set_qhmetc("");
    dir = fs::temp_directory_path() / ("xtavo_meta_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    old = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(dir);
    Display::TearDown();
  }
  static void meta(const char* kind, const char* name = nullptr) {
    set_command("METAFILE", name ? 2 : 1);
    argc[0] = kind;
    if (name) argc[1] = name;
    QHMETA();
  }
  static std::string head(const fs::path& p, size_t n) {
    std::ifstream f(p, std::ios::binary);
    std::string s(n, '\0');
    f.read(s.data(), std::streamsize(n));
    s.resize(size_t(f.gcount()));
    return s;
  }
  fs::path dir, old;
};

TEST_F(Meta, NamesAndFormats) {
  struct Case {
    const char* kind;
    const char* name;  // null: a generated name
    const char* file;
    const char* starts;
  };
  const Case cases[] = {
      {"POSC", nullptr, "META_001", "%!"},
      {"POST", nullptr, "META_002", "%!"},
      {"POSC", "event.pdf", "event.pdf", "%PDF"},
      {"POST", "event.svg", "event.svg", "<"},
      {"POSC", "name with spaces;rm x", "name with spaces;rm x", "%!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    out.clear();
    meta(c.kind, c.name);
    EXPECT_EQ(qhmeta::last_file(), c.file);
    ASSERT_TRUE(fs::exists(dir / c.file)) << lines().size();
    EXPECT_EQ(head(dir / c.file, std::string(c.starts).size()), c.starts);
  }
  // No scratch file is left behind.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().filename().string().rfind("fort.", 0), 0u);
  // A name that cannot be written: the message, no file.
  meta("POSC", "no/such/dir/x.ps");
  EXPECT_EQ(matching("Cannot open metafile").size(), 1u);
  EXPECT_TRUE(qhmeta::last_file().empty());
}

TEST_F(Meta, StreamWorkstationWithoutItsBanks) {
  const int32_t saved = RCLINK.I(46);
  RCLINK.I(46) = 0;
  set_command("METAFILE", 1);
  argc[0] = "POSC";
  QHMOPE("O");
  EXPECT_EQ(matching("No IO header bank IOHD !").size(), 1u);
  EXPECT_EQ(QHDATA.I(qhd::kMetaOpen), 0);
  out.clear();
  QHMOPE("X");
  QHCLMF(1);
  QHCLMF(0);
  EXPECT_TRUE(lines().empty());
  RCLINK.I(46) = saved;
}

}  // namespace
