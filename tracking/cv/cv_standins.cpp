// Processes of the CV card that later steps build (monitoring, analysis,
// calibration update): here they do nothing yet.
#include "tracking/cv/cv.hpp"

void CVMONI() {}
void CVANAL() {}
void CVCAUP() {}
void CVIMON() {}
void CVFMON() {}
void CVIANA() {}
void CVFANA() {}
void CVICAU() {}
void CVFCAU() {}
