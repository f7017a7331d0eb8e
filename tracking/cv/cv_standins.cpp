// Processes of the CV card that later steps build (monitoring and the
// calibration update): here they do nothing yet.
#include "tracking/cv/cv.hpp"

void CVMONI() {}
void CVIMON() {}
void CVFMON() {}
