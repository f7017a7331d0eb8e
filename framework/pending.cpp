// Framework steps whose full behaviour comes with the per-event chain,
// calibration retrieval and job statistics; until then they keep the
// protocol's call order and change nothing.
#include "framework.hpp"
#include "zebra.hpp"


void RCASET(const std::string& /*directory*/) {}
void QVFIN() {}

void QVSUMM(int /*step*/) {}
void QVTERS() {}

int event_store_size() {
  int lfirst = 0, lend = 0;
  if (!zebra::division_used(QVBANK.I(1), lfirst, lend)) return 0;
  return lend - lfirst;
}
