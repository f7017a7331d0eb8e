// The chargino preselection at initialisation: its default cuts, the
// quantities before any event and the cards that replace the cuts.
#include "ffread/ffread.hpp"
#include "physics/selection/selection.hpp"
#include "physics/selection/vimsel.hpp"

void QVCHIN() {
  vimsel::set_defaults();
  struct Card {
    const char* key;
    int word, n;
  };
  static constexpr Card kCards[8] = {{"QVCHTR", 1, 9},   {"QVCHEC", 10, 3},  {"VIMSELL1", 13, 10},
                                     {"VIMSELT1", 23, 10}, {"VIMSELL2", 33, 13}, {"VIMSELT2", 46, 13},
                                     {"VIMSELL3", 59, 9},  {"VIMSELT3", 68, 9}};
  for (const Card& c : kCards) FFKEY(c.key, QVCHCU.rat(c.word), c.n, "REAL");
}
