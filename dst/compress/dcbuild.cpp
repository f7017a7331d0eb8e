// The study mode driven from a program of its own: the statistics of the
// events handed in and the dictionary file they give.
#include "dst/compress/build.hpp"

#include "dst/compress/dc.hpp"
#include "dst/compress/study.hpp"

namespace dc {

namespace {
// The study switches on for one call, the job's own afterwards.
struct Studying {
  int32_t saved[2] = {DCSTUD.I(1), DCSTUD.I(2)};
  Studying() { DCSTUD.I(1) = DCSTUD.I(2) = 1; }
  ~Studying() { DCSTUD.I(1) = saved[0], DCSTUD.I(2) = saved[1]; }
};
}  // namespace

Builder::Builder() {
  reset_study();
  for (int w = 161; w <= 274; ++w) DCCOM.I(w) = 0;
}

void Builder::add_event() {
  Studying on;
  DCBAT();
  ++events_;
}

std::string Builder::text(int index, int version, int ident) {
  std::string out;
  const LineSink add = [&out](const std::string& l) { out += l + "\n"; };
  dictionary_header(add, index, version, ident);
  if (events_ > 0) {
    Studying on;
    dictionary_lines(add, true, true);
  }
  return out;
}

}  // namespace dc
