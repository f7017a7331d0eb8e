// mkdict: the compressed-DST dictionary of the program's QG version, made by
// the study mode from sample events of every class.
//   mkdict FILE [--events N]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dst/compress/build.hpp"
#include "dst/compress/dc.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "tools/samples/samples.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkdict FILE [--events N]\n");
    return 2;
  }
  const std::string file = argv[1];
  int events = 200;
  if (argc >= 4 && std::string(argv[2]) == "--events") events = std::atoi(argv[3]);
  if (events < 1) {
    std::fprintf(stderr, "mkdict: --events needs a positive number\n");
    return 2;
  }
  samples::prepare_stores();
  for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 0;  // the study's messages stay quiet
  QGDATA();  // the word names the titles come from
  dc::define_fixed_groups();
  int v = qg::kProgramVersion;
  DCDEFI(v);
  dc::Builder b;
  using samples::Kind;
  samples::Generator gen(samples::Config{});
  for (Kind k : {Kind::Hadrons, Kind::Electrons, Kind::Muons, Kind::Taus, Kind::Cosmics, Kind::Any})
    for (int i = 0; i < events; ++i) {
      const samples::Event ev = gen.next(k);
      samples::book_event(ev);
      samples::set_header(samples::header_of(ev));
      b.add_event();
    }
  std::ofstream out(file);
  out << b.text(dc::defined_index(), v, 1);
  if (!out) {
    std::fprintf(stderr, "mkdict: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
