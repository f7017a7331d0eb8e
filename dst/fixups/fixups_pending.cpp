// The fix-ups of the catalogue not built yet: each leaves the event as read.
#include <cstdio>

#include "dst/fixups/fixups.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

