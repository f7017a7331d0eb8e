// The chargino preselection at initialisation: its default cuts and the
// quantities before any event.
#include "physics/selection/selection.hpp"
#include "physics/selection/vimsel.hpp"

void QVCHIN() { vimsel::set_defaults(); }
