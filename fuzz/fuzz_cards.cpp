// The '*' file and selection cards over arbitrary card files: the card
// dispatcher and the *FILE reader refuse what they cannot take, book only
// whole file banks, and never crash, hang or write outside their words.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/files.hpp"
#include "framework/blocks.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "io/io.hpp"
#include "testing/cards.hpp"
#include "testing/job.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kIn = 90;
std::string g_sink;

void setup_job() { xtavo_test::start_job(xtavo_test::Start::Stores, &g_sink); }

// Every file bank of every stream is a whole 42-word bank with a sane unit.
void check_banks() {
  int liohd = io::iohd();
  if (liohd <= 0) std::abort();
  for (int link = 1; link <= 19; ++link)
    for (int l = LQ(liohd - link); l > 0; l = LQ(l)) {
      if (IQ(l - 1) != io::fb::kWords || io::stream_of(l) != link) std::abort();
      int unit = IQ(l + io::fb::kUnit);
      if (unit < 1 || unit > 99) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (setup_job(), true);
  (void)once;
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("xtavo-cards-fuzz-" + std::to_string(::getpid()))).string();
  static const bool removed = (xtavo_fuzz::remove_at_exit(path), true);
  (void)removed;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  if (RCLINK.I(lk::kHEAD) > 0) MZDROP(ixstor, RCLINK.I(lk::kHEAD), " ");
  RCLINK.I(lk::kHEAD) = 0;
  RCLINK.I(lk::kUTC) = 0;
  g_sink.clear();
  FFINIT(15000);
  FFSET("SIZE", 12);
  FFUSET(RFUSER);
  QVINIT();
  RBKTMP();

  if (!xtavo_test::read_card_file(path, kIn)) return 0;
  check_banks();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return 0;
}
