// The compressed-DST writer as the I/O package calls it, standing in until
// the compression package is built: nothing is compressed, and the dense
// data are not kept.
#include "dst/compress/compress.hpp"

#include "zebra/zebra.hpp"

void DCWRIT(int) { IQUEST(1) = -5; }
int dc_keeps_dense_data() { return 0; }
