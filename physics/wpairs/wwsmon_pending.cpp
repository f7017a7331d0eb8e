// Stand-in for the monitoring histograms of the qq l nu likelihood
// selection (the selection-efficiency monitor and the finished-event
// histograms), dropped when they are built: nothing is filled.
#include "physics/wpairs/wwql.hpp"

void WWSMON() {}
void WWLVHS(int) {}
