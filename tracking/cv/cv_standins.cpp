// Processes of the CV card that later steps build (histograms, monitoring,
// analysis, calibration update): here they do nothing yet.
#include "tracking/cv/cv.hpp"

void CVHIST() {}
void CVMONI() {}
void CVANAL() {}
void CVCAUP() {}
void CVIHIS() {}
void CVFHIS() {}
void CVIMON() {}
void CVFMON() {}
void CVIANA() {}
void CVFANA() {}
void CVICAU() {}
void CVFCAU() {}
