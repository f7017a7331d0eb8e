// QH entries the display application calls, in their simplest working form
// until the drawing package provides them.
#include <string>

#include "display/display.hpp"
#include "kuip/cmdargs.hpp"

namespace {
// The command's name and count are read like every action routine does.
void read_command() {
  std::string name(32, ' ');
  int n = 0;
  KUPATL(name, n);
}
}  // namespace

void QHDZGO() { read_command(); }
