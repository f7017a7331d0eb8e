// Compiled into a test program whose tests run a processor with the
// packages above it that it reaches through the program's hooks: sets them
// before any test runs.
#include "app/link_services.hpp"

namespace {
const bool kLinked = (app::link_processor_hooks(), true);
}  // namespace
