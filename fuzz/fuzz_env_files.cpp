// Environment variables that name files, of arbitrary values: XTAVO (where
// the card file and the DST word documentation are looked for), ZELM_P_DB
// (the database folder a retired pool name turns into) and a variable named
// in *FILE names ("$FUZZVAR/a.fz"), then the job's input opened and read
// through them. The input's sections ("\n%%\n" between) are the three
// values; each is made relative to the job's private folder, without "..",
// so that nothing outside it is touched. No value may crash or hang the job.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridges/block_printer.hpp"
#include "fuzz/io_job.hpp"
#include "fuzz/job.hpp"

namespace {

using namespace xtavo_fuzz;

std::string inside(std::string v) {
  v.erase(std::find(v.begin(), v.end(), '\0'), v.end());
  for (std::size_t at; (at = v.find("..")) != std::string::npos;) v.replace(at, 2, "_");
  while (!v.empty() && v[0] == '/') v.erase(0, 1);
  return v;
}

constexpr const char* kCards =
    "*FILE 'DST' 'IN' 21 0 'X' ' ' '$FUZZVAR/a.fz'\n"
    "*FILE 'DST' 'IN' 22 0 'X' ' ' '$FUZZVAR'\n"
    "*FILE 'DST' 'IN' 23 0 'X' ' ' '[zodaveze]b.fz'\n"
    "*FILE 'DST' 'IN' 24 0 'X' ' ' '$XTAVO/data/any.fz'\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup_once("env");
  static bool quiet = (drop_graphics_output(), true);
  (void)quiet;
  std::vector<std::string> v = sections(data, size);
  v.resize(3);
  fresh_job();
  ::setenv("XTAVO", inside(v[0]).c_str(), 1);
  ::setenv("ZELM_P_DB", inside(v[1]).c_str(), 1);
  ::setenv("FUZZVAR", inside(v[2]).c_str(), 1);
  USINIT();
  fortran::uclose(4);
  qgbanks.clear();
  bankdoc2map();
  qgbanks.clear();
  read_cards(kCards);
  RIOSET();
  RBKRCO();
  trigger(12);
  close_inputs();
  end_job();
  return 0;
}
