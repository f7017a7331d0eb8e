// The data-card reader over arbitrary card files: no crash, no hang, no word
// written outside the bound arrays. An input beginning with the byte 0xFF
// takes the card length and key size from its next two bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/fortran.hpp"
#include "testing/cards.hpp"

namespace {

constexpr int kIn = 90;
constexpr int kOut = 91;
constexpr int32_t kGuard = 0x5A5A5A5A;

struct Bound {
  int32_t lo[2];
  int32_t ints[5];
  int32_t mid[2];
  float reals[4];
  int32_t mid2[2];
  int32_t logs[3];
  int32_t mid3[2];
  int32_t mixed[26];
  int32_t hi[2];
};

Bound g_b;
std::string g_sink;

void user(int32_t* key) {
  int32_t sum = 0;
  for (int k = 0; k < 8; ++k) sum ^= key[k];  // the routine may read eight words
  if (sum == 0x7fffffff) g_sink.push_back('!');
}

void check(const int32_t* g) {
  if (g[0] != kGuard || g[1] != kGuard) std::abort();
}

void setup_units() {
  // Every other unit reads and writes nothing: READ and WRITE cards in the
  // input never reach the terminal or create files.
  fortran::OpenSpec spec;
  spec.file = "/dev/null";
  spec.status = fortran::FileStatus::Old;
  for (int lun = 0; lun <= fortran::kMaxUnit; ++lun)
    if (lun != kIn && lun != kOut) fortran::uopen(lun, spec);
  fortran::ucapture(kOut, &g_sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (setup_units(), true);
  (void)once;
  struct TempFile {
    std::string path =
        (std::filesystem::temp_directory_path() / ("xtavo-ffread-fuzz-" + std::to_string(::getpid()))).string();
    ~TempFile() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  };
  static const TempFile tmp;
  const std::string& path = tmp.path;

  int leng = 80, nchkey = 12;
  if (size >= 3 && data[0] == 0xFF) {
    leng = 72 + data[1] % 61;
    nchkey = 4 + data[2] % 29;
    data += 3;
    size -= 3;
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  for (int32_t* g : {g_b.lo, g_b.mid, g_b.mid2, g_b.mid3, g_b.hi}) g[0] = g[1] = kGuard;
  g_sink.clear();
  FFINIT(15000);
  FFSET("SIZE", nchkey);
  FFSET("LENG", leng);
  FFSET("LOUT", kOut);
  FFKEY("TRIGGER", g_b.ints, 5, "INTEGER");
  FFKEY("TSAFE", g_b.reals, 4, "REAL");
  FFKEY("FLAGS", g_b.logs, 3, "LOGICAL");
  FFKEY("FILE", g_b.mixed, 26, "MIXED");
  FFKEY("A", g_b.ints, 1, "MIXED");
  FFUSET(user);

  if (!xtavo_test::read_card_file(path, kIn)) return 0;

  for (const int32_t* g : {g_b.lo, g_b.mid, g_b.mid2, g_b.mid3, g_b.hi}) check(g);
  return 0;
}
