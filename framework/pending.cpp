// Framework steps whose full behaviour comes with the per-event chain,
// calibration retrieval and job statistics; until then they keep the
// protocol's call order and change nothing.
#include "framework.hpp"
#include "zebra.hpp"



void QVTERS() {}

int event_store_size() {
  int nb = 0, nd = 0, nl = 0, nt = 0;
  QVSIZE(RCLINK.I(lk::kREV), "    ", nb, nd, nl, nt);
  return nt;
}
