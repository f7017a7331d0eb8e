// The ZEBRA bank and division display of the commands DZDISP and DZDDIV.
#pragma once
#include <string>

namespace qhdzgo {
// What the last call showed: "DISP" with the bank's address and the division
// it was found in, or "DDIV" with the division index; empty when nothing was
// shown. The options and documentation path given to the display.
struct Shown {
  std::string kind;
  int address = 0, division = 0;
  std::string options, path;
};
const Shown& last();
// A fresh run: the first-failure flag of the documentation file.
void reset();
}  // namespace qhdzgo
