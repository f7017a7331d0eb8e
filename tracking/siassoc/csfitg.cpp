// The Gaussian fit of a monitoring histogram for the CS summaries: mean,
// width, their errors and the chi-square, or zeros and -1 when the
// histogram is too thin or one bin holds nearly everything.
#include <cmath>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"

void CSFITG(int id, float& mean, float& sigma, float& emean, float& esigma, float& chi2) {
  mean = sigma = emean = esigma = 0;
  chi2 = -1.0f;
  int entries = 0;
  HNOENT(id, entries);
  const float sum = HSUM(id);
  if (entries < 10 || sum == 0) return;
  std::string title;
  int nx = 0, ny = 0, nwt = 0, loc = 0;
  float xmi = 0, xma = 0, ymi = 0, yma = 0;
  HGIVE(id, title, nx, xmi, xma, ny, ymi, yma, nwt, loc);
  if (nx < 1) return;
  std::vector<float> content(size_t(nx), 0.0f), errors(size_t(nx), 0.0f);
  HUNPAK(id, content.data(), "HIST", 0);
  std::vector<int32_t> index(size_t(nx), 0);
  SORTZV(content.data(), index.data(), nx, 1, 1, 0);
  if (content[size_t(index[0] - 1)] > 0.8f * sum) return;
  for (int b = 0; b < nx; ++b) errors[size_t(b)] = content[size_t(b)] > 0 ? std::sqrt(content[size_t(b)]) : 0.0f;
  HPAKE(id, errors.data());
  float lo = -3, hi = 3, m = 0, s = 0, err[3] = {}, c2 = 0, tail = 0;
  int bad = 0;
  SIFITG(id, lo, hi, m, s, err, c2, tail, bad);
  if (c2 < 0) return;
  mean = m, sigma = s, emean = err[1], esigma = err[2], chi2 = c2;
}
