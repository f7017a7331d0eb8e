// The electron networks: the variable vector of a track, the generic
// table-driven networks 1-5 and the dedicated networks 6-8, their trained
// tables (made by tools/idnntrain), and the Monte-Carlo tuning of network 5.
#pragma once
#include <array>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

namespace id::nn {

// Per generic network: inputs, the trained weights (layer, node, input node,
// the last fastest), thresholds (layer, node) and input scales.
constexpr int kGenericInputs[5] = {10, 11, 12, 12, 12};
constexpr int kGenericHidden = 15;
struct GenericTable {
  float w[195];
  float k[16];
  float sig[12];
};
extern const GenericTable kGeneric[5];

// A dedicated network: input centres and widths, weights input-to-hidden
// node by node then hidden-to-output, thresholds hidden then output.
struct DedicatedTable {
  int nin, nhid;
  float mean[12], var[12];
  float co[12 * 20 + 20];
  float th[21];
  float a, b;  // output correction a*y + b*y^2 (a = 1, b = 0: none)
};
extern const DedicatedTable kNn6, kNn7B, kNn7E, kNn8B, kNn8E;

// The conversion network: weights (hidden node by node over the 9 inputs,
// then the output over the 10 hidden nodes), thresholds, input scales.
struct ConversionTable {
  float w[100];
  float k[11];
  float sig[9];
};
extern const ConversionTable kConversion;

// Inputs of each network as variable numbers.
constexpr int kIselnn[5][12] = {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                {2, 17, 9, 1, 14, 3, 4, 18, 15, 16, 12, 13},
                                {2, 17, 1, 14, 3, 4, 18, 15, 16, 12, 13, 9},
                                {2, 17, 1, 14, 3, 4, 18, 15, 16, 12, 13, 9}};
constexpr int kIinnn7[8] = {19, 12, 2, 20, 3, 13, 15, 16};
constexpr int kIinnn8[12] = {19, 12, 2, 20, 3, 13, 14, 9, 4, 18, 15, 16};

// The variable vector (100 words, variables 1-20 used) of track ictrk and
// its dE/dx-quality flag.
void IDNNFL(int ictrk, float* x, int& iflag);
void IDNNIN();
float IDNNOU(int inn, const float* xin);
// One dedicated network on its inputs.
float dedicated(const DedicatedTable& t, const float* xin);
float IDNN6(const float* xin);
float IDNN7B(const float* xin);
float IDNN7E(const float* xin);
float IDNN8B(const float* xin);
float IDNN8E(const float* xin);
float IDNWMZ(float cost);

}  // namespace id::nn

// /IDNNC/: 1 ready flag, 2-2251 W(net, layer, input node, node), 2252-2401
// TH(net, layer, node), 2402-2476 SIG(net, input).
inline fortran::Common<2476> IDNNC;
XTAVO_JOB_BLOCK(IDNNC);
namespace idnnc {
inline int w(int n, int l, int k, int j) { return 2 + (n - 1) + 5 * ((l - 1) + 2 * ((k - 1) + 15 * (j - 1))); }
inline int th(int n, int l, int j) { return 2252 + (n - 1) + 5 * ((l - 1) + 2 * (j - 1)); }
inline int sig(int n, int i) { return 2402 + (n - 1) + 5 * (i - 1); }
}  // namespace idnnc
