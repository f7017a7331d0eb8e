// The compressed-DST dictionary reader, standing in until the compression
// package is built: a dictionary file is not read.
#include "dst/compress/compress.hpp"

void DCRDIC(int) {}
