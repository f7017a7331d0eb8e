// The display application's entries as the framework sees them, standing in
// until the windowed application is linked: a terminal prompt takes the
// place of the event loop.
#include <cstdio>
#include <iostream>
#include <string>

#include "cmdargs.hpp"
#include "fstring.hpp"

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
  }
}

void QHBROW() {
  std::printf("Dummy qhbrow_ called\n");
  std::fflush(stdout);
}

void ZBRDEF() {}
