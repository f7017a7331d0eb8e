// The steps of the jet-chamber chain that are not built yet: each succeeds
// doing nothing, so that the steering runs through.
#include "tracking/jet/jet.hpp"

void JCILL4() {}
void CJFPAR() {}
void JCBBAT() {}
void JCKILL() {}
void CJMS2I(int& iok) { iok = 1; }
void CJMJ2I(int& iok) { iok = 1; }
void CJMJL2(int, int&, int&) {}
void JCZVPE(int& iret) { iret = 0; }
void JCZROT(int& iret) { iret = 0; }
void JCDED4() {}
