// Trigger and pre-trigger definition text files over arbitrary bytes: the
// first byte chooses the kind, the rest is the file read from a unit into a
// block of exactly the longest length allowed; a definition read is then
// turned into its condition table, its signal usage and its PAM results.
// No input may crash, hang or touch a word outside the block.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// built-in definitions there as files of both kinds.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "calib/tr/images.hpp"
#include "calib/tr/tr.hpp"
#include "fortran/units.hpp"
#include "fuzz/files.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"

namespace {

constexpr int kLun = 43;
std::string sink;

// A definition block as its text file.
std::string text(const int32_t* d, const std::string& name, bool pre) {
  char buf[32];
  std::string s = name;
  s.resize(16, ' ');
  s += " SEED";
  std::snprintf(buf, sizeof buf, "%7d%7d", d[5], d[6]);
  s += buf;
  const bool wide = !pre && d[5] >= 971001;
  for (int k = 7; k < 10; ++k) {
    std::snprintf(buf, sizeof buf, wide ? "%7d" : "%4d", d[k]);
    s += buf;
  }
  s += "\n";
  const int ndec = pre ? 10 : 11, per = pre ? 13 : 12;
  int j = 0;
  for (int k = 10; k < d[9]; ++k) {
    if (j < ndec) std::snprintf(buf, sizeof buf, "%5d", d[k - 1]);
    else std::snprintf(buf, sizeof buf, "%8X", static_cast<uint32_t>(d[k - 1]));
    s += buf;
    if (++j == per) s += "\n", j = 0;
  }
  if (j) s += "\n";
  j = 0;
  for (int k = d[9]; k <= d[8]; ++k) {
    std::snprintf(buf, sizeof buf, "%8X", static_cast<uint32_t>(d[k - 1]));
    s += buf;
    if (++j == 10) s += "\n", j = 0;
  }
  if (j) s += "\n";
  return s;
}

void write_seeds(const char* dir) {
  const xtavo_fuzz::SeedDir save{dir};
  for (const char* n : {"VTRIG022", "VTRIG050"})
    save(std::string("trigger_") + n, "T" + text(tr::trigger_image(n).data(), n, false));
  for (const char* n : {"PDEF003", "PDEF013"})
    save(std::string("pretrigger_") + n, "P" + text(tr::pretrigger_image(n).data(), n, true));
}

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  kernlib::set_abend_handler([] { __builtin_trap(); });
  xtavo_test::start_job(xtavo_test::Start::Stores, &sink);
  xtavo_fuzz::write_seeds_once(write_seeds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  const bool pre = size > 0 && (data[0] == 'P' || (data[0] & 1));
  const std::string path =
      xtavo_fuzz::input_file("trdef", ".txt", size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
  fortran::OpenSpec spec;
  spec.file = path;
  spec.status = fortran::FileStatus::Old;
  if (fortran::uopen(kLun, spec) != fortran::kIoOk) return 0;
  std::vector<int32_t> block(static_cast<size_t>(tr::kMaxDefinition));  // exactly the room allowed
  const int st = pre ? TRPFRD(block.data(), kLun, tr::kMaxDefinition) : TRDFRD(block.data(), kLun, tr::kMaxDefinition);
  fortran::uclose(kLun);
  if (st != 0) return 0;
  const int len = block[8];
  if (len < 1 || len > tr::kMaxDefinition) __builtin_trap();  // a status 0 block fits
  const std::span<const int32_t> def(block.data(), static_cast<size_t>(len));
  if (pre) {
    int32_t used[2], alone[2], pp = 0;
    const int32_t words[2] = {-1, 0x5555};
    TRPIUS(def, used, alone);
    TRPGTE(def);
    TRPSPM(words, def, pp);
  } else {
    int32_t used[4], alone[4], pam = 0;
    const int32_t words[4] = {-1, 0x5555, 7, -1};
    TRIPUS(def, used, alone);
    TRGTEL(def);
    TRSPAM(words, def, pam);
    int32_t itpm[22], work[22], isim[4], ispam = 0;
    for (int32_t& v : itpm) v = -1;
    TRSCTL(itpm, words, def, work, isim, ispam);
  }
  return 0;
}
