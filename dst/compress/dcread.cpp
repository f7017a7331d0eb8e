// Compressed DSTs as the I/O package calls them, standing in until the
// compression package is built: nothing is compressed; a packed record
// cannot be read.
#include "dst/compress/compress.hpp"

#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

void DCREAD(int lun) {
  if (lun == 0) {
    CRO.I(cro::kHeader) &= 0xFFFF;
    return;
  }
  IQUEST(1) = -3;
}
void DCWRIT(int) { IQUEST(1) = -5; }
void DCRDIC(int) {}
int dc_keeps_dense_data() { return 0; }
