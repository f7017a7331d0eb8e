// The chargino preselection at initialisation: its default cuts, the
// quantities before any event and the cards that replace the cuts.
#include "ffread/ffread.hpp"
#include "physics/selection/selection.hpp"
#include "physics/selection/vimsel.hpp"

void QVCHIN() {
  vimsel::set_defaults();
  for (const qvchcu::Set& c : qvchcu::kSets) FFKEY(c.card, QVCHCU.rat(c.word), c.n, "REAL");
}
