// Stand-ins of the FD parts not built yet: the FL defaults and the FE and FB
// title-bank converters.
#include <string>

#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"

void FLCADF(int) {}
