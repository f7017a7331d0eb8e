// The Gaussian fit of a monitoring histogram, standing in until it is
// built: no fit is made.
#include "tracking/siassoc/siassoc.hpp"

void CSFITG(int, float& mean, float& sigma, float& emean, float& esigma, float& chi2) {
  mean = sigma = emean = esigma = 0;
  chi2 = -1;
}
