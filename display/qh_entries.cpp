// QH: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

// The display package defines its commands and calls every XXGIKU.
void QHIKU() {
  RCDUMM.assign(256, ' ');
  RECNTL.I(kDummyLength) = 1;
  QHGIKU();
  SIGIKU();
  CVGIKU();
  CJGIKU();
  CZGIKU();
  CTGIKU();
  CSGIKU();
  CXGIKU();
  TBGIKU();
  PBGIKU();
  EBGIKU();
  PEGIKU();
  EEGIKU();
  EMGIKU();
  HBGIKU();
  HEGIKU();
  HPGIKU();
  HMGIKU();
  MBGIKU();
  MEGIKU();
  MMGIKU();
  FDGIKU();
  SWGIKU();
  CEGIKU();
  QGGIKU();
  USGIKU();
}
void QHGIKU() {
  RDUMLS("QHGIKU");
}
void QHINIT() {
  RDUMPR("QH");
}
void QHSETR() {}
void QHBAT() {}
void QHFIN() {}
