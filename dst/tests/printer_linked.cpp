// The DST package prints its blocks through the display's block printer, a
// service the program sets; these tests set it the same way.
#include "bridges/block_printer.hpp"
#include "framework/services.hpp"

namespace {
const bool kLinked = (services.QGPBKX = QGPBKX, true);
}  // namespace
