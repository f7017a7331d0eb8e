// Processes of the CV card that later steps build (track finding, matching,
// track dumps, histograms, monitoring, analysis, calibration update): here they do nothing yet.
#include "tracking/cv/cv.hpp"

void CVDUMT() {}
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
void CVDUMB() {}
