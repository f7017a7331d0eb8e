// The compressed-DST event reader as the I/O package calls it, standing in
// until the compression package is built: a packed record cannot be read.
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
