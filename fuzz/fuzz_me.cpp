// The end-cap muon processor over arbitrary input: a MERA bank of arbitrary
// words through MEBAT with either cluster finder (and the old-simulation
// choice), through the raw-data monitor and the strip picture, with the
// default constants or a dead-strip list of arbitrary words; or the rest of
// the input as a calibration flat file read by MECFLI from fort.41, as
// for a MEFLIN card. No word may make a routine crash, hang or read
// outside a bank.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "muon/me/me.hpp"
#include "muon/me/meplot.hpp"
#include "muon/me/meprint.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] {
    MEINIT();
  });
}

int mect() { return LQ(RCLINK.I(lk::kDAC) - 13); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  xtavo_fuzz::BankBytes in(data, size);
  const uint8_t mode = in.u8();
  MEDEFF();
  MEGINI();
  MEDICX.I(mec::kNewc) = mode & 1;
  MEDICX.I(mec::kHdel) = 2 + in.u8();
  CRO.I(cro::kExperiment) = (mode & 2) ? 1001 : 2;
  CRO.I(cro::kRun) = 1300 + in.u16() % 1000;
  CRO.I(cro::kDebug) = (mode >> 2) & 3;
  if (mode & 0x80) {
    // A flat file: the input after its first byte, as the MEFLIN card's
    // road reads it: fort.41 of the working directory, which MECFLI opens
    // itself for a unit no card opened (a directory of this process's own).
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fuzz_me_" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path back = std::filesystem::current_path(ec);
    std::filesystem::current_path(dir, ec);
    if (!ec) {
      if (std::FILE* f = std::fopen("fort.41", "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
      }
      MEFLIN.I(mec::kFlinUnits) = 41, MEFLIN.I(mec::kFlinCount) = 1;
      for (int k = 1; k <= MEFLIN.I(mec::kFlinCount); ++k) MECFLI(MEFLIN.I(k));
      MEFLIN.I(mec::kFlinCount) = 0;
      std::filesystem::current_path(back, ec);
    }
    std::filesystem::remove_all(dir, ec);
    return 0;
  }
  if (mode & 0x10) {
    // A dead-strip list of arbitrary words.
    int32_t old = LQ(mect() - 5);
    if (old > 0) MZDROP(ixstor(), old, " ");
    const int nd = in.u16() % 3000;
    const int l = xtavo_test::book(mect(), 5, "MEDR", 0, nd, {.div = ixcons()});
    for (int k = 1; k <= nd; ++k) IQ(l + k) = in.word();
  }
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 17, 0);
  if (mode & 0x20) {
    const int lex = xtavo_test::book(RCLINK.I(lk::kREV), 1, "EX  ", 3, 0);
    RCLINK.I(lk::kMC) = xtavo_test::book(lex, 2, "MC  ", 0, 7);
    IQ(RCLINK.I(lk::kMC) + 7) = 120;
  }
  const int nd = in.u16() % 6000;
  const int l = xtavo_test::book(RCLINK.I(lk::kDA), 13, "MERA", 0, nd);
  for (int k = 1; k <= nd; ++k) IQ(l + k) = in.word();
  MEBAT();
  int32_t d = 0, t = 0;
  MESTAT(d, t);
  MEMONI((mode >> 2) % 3, mode % 7);
  MEPLOT((mode >> 2) % 3, mode % 7);
  MEDROP();
  return 0;
}
