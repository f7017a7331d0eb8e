// The packers, unpackers and preparation routines built with the other
// subdetectors' blocks: until then they leave the stream and the raw banks
// as they are.
#include "raw/dd.hpp"

void DDCVPK() {}
void DDCZPK() {}

void DDCVUP() {}
void DDCZUP() {}

void DDCZEX() {}
