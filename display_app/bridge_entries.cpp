// The display application's entries as the framework sees them, standing in
// until the windowed application is linked: a terminal prompt takes the
// place of the event loop.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework.hpp"

#include "cmdargs.hpp"
#include "fstring.hpp"

// A typed command: the name, then integer and text arguments in order.
void run_command_line(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return;
  set_command(fortran::upper(words[0]), static_cast<int>(words.size()) - 1);
  int ni = 0, nc = 0;
  for (std::size_t k = 1; k < words.size(); ++k) {
    char* end = nullptr;
    long v = std::strtol(words[k].c_str(), &end, 10);
    if (end && *end == '\0' && ni < 10) argi[ni++] = static_cast<int32_t>(v);
    else if (nc < 10) argc[nc++] = words[k];
  }
  QVGOKU();
}

void KUWHAM(const std::string& /*prompt*/) {
  std::printf(">>>>>>>>>>>>>>>>> kuwham_\n");
  std::fflush(stdout);
  OPENROOT();
}

void OPENROOT() {
  static bool built = false;
  if (built) return;
  built = true;
  std::string line;
  for (;;) {
    std::printf("XTavo++ > ");
    std::fflush(stdout);
    if (!std::getline(std::cin, line)) {
      std::printf("\n");
      break;
    }
    std::string s(fortran::strip(line));
    if (s == ".q" || s == ".Q") break;
    if (!s.empty()) run_command_line(s);
  }
}

void QHBROW() {
  std::printf("Dummy qhbrow_ called\n");
  std::fflush(stdout);
}

void ZBRDEF() {}
