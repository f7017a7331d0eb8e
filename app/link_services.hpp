// The program's services: the start-up step that sets the framework's
// service routines to the packages that provide them.
#pragma once

namespace app {
// Every service but the display's (tests link it without the display).
void link_services();
// The display's services.
void link_display_services();
// The processors' hooks into the packages above them (part of
// link_services; alone for the tests of a processor).
void link_processor_hooks();
}  // namespace app
