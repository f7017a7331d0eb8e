// Processes of the CV card that later steps build (monitoring and the
// calibration update): here they do nothing yet.
#include "tracking/cv/cv.hpp"

void CVCAUP() {}
void CVICAU() {}
void CVFCAU() {}
