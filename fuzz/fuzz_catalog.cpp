// The file catalogue over arbitrary file contents: both pattern searches,
// the search by order and node, and the lookup by file number never crash,
// never hang, and only return names taken from the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/files.hpp"
#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "io/io.hpp"
#include "testing/job.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;

void setup_job() {
  xtavo_test::start_job(xtavo_test::Start::Stores, &g_sink);
  RSSYST();
}

void check_name(const std::string& name, const std::string& file) {
  std::string n(fortran::trim(name));
  if (!n.empty() && file.find(n) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (setup_job(), true);
  (void)once;
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("xtavo-catalog-fuzz-" + std::to_string(::getpid()))).string();
  static const bool removed = (xtavo_fuzz::remove_at_exit(path), true);
  (void)removed;
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  for (char& c : text)
    if (c == '\0' || c == '\n' || c == '\r' || c == '\t') c = ' ';
  io::reset_catalog_state();
  int unit = 51;
  RFCINI(unit, path);
  QVUNIT.I(qvunit::kCatalogOpen) = 1;

  std::vector<std::string> list(50);
  for (const char* p : {"", "A", "/KOLM/ZELM/", "//X", "DST/"}) {
    std::string pat = p;
    int n = -1;
    RFCLIS(pat, list.data(), 50, n);
    if (n < 0 || n > 50) std::abort();
    for (int k = 0; k < n; ++k) check_name(list[k], text);
  }
  std::string name(160, ' ');
  for (const char* node : {" ", "PCLX"}) {
    for (int k = 1; k <= 60; ++k) {
      int irc = 0, ifn = 0;
      RSEDBS("//KOLM/ZELM/", node, k, name, irc, ifn);
      if (irc <= 0) break;
      check_name(name, text);
      std::string path2(160, ' ');
      int irc2 = 0;
      RGTDBS(ifn, path2, irc2);
      if (irc2 > 0) check_name(path2, text);
    }
  }
  for (int line = 0; line <= 40; ++line) {
    for (int w5 : {0, 1, 4095}) {
      int irc = 0;
      RGTDBS(line | (w5 << 20), name, irc);
      if (irc > 0) check_name(name, text);
    }
  }
  io::reset_catalog_state();
  std::filesystem::remove(path);
  return 0;
}
