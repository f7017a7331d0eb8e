// The true silicon hit of a simulated track, standing in until the silicon
// truth is built: the structures it needs are reported missing (-1).
#include "tracking/siassoc/siassoc.hpp"

void CSHTRU(int, int, int, int& icheat, int& ihit) {
  icheat = 0;
  ihit = -1;
}
