// The b-tagging networks' tables: the fixed 7-10-1 vertex network, and the
// layered vertex and track networks with their structure. The trained
// values are made by tools/btnntrain.
#pragma once

namespace bt::nn {

// BTJNO: per network (vertex type 1, 2) 70 input weights (hidden node by
// node over the 7 inputs) and 10 hidden-to-output weights; thresholds 10
// hidden and 1 output per network.
constexpr int kJnoWeights = 160, kJnoThresholds = 22;
extern const float kJnoW[kJnoWeights];
extern const float kJnoT[kJnoThresholds];

// A layered family: nodes per layer (0 ends), first weight and threshold
// (from 1) per network, the temperature; weights consumed node by node,
// each node's threshold first, then its weights over the previous layer.
struct Layered {
  int nnet;
  int nnode[15][4];
  int nlay[15];
  int ico1[15], ith1[15];
  float tempn[15];
  const float* co;
  const float* th;
  int nco, nth;
};
constexpr int kJno3Weights = 668, kJno3Thresholds = 102;
constexpr int kQvtnWeights = 589, kQvtnThresholds = 118;
extern const float kJno3Co[kJno3Weights], kJno3Th[kJno3Thresholds];
extern const float kQvtnCo[kQvtnWeights], kQvtnTh[kQvtnThresholds];
const Layered& jno3();
const Layered& qvtn();
// The forward pass of network k (1-based) of a family; max nodes a layer.
float layered(const Layered& f, int k, const float* x, int maxnode);

// The inputs of the networks as the library forms them (also the
// trainer's). The fixed network of vertex iv: false when iv is no vertex
// or its DLXYER is not positive.
bool jno_inputs(int iv, float* x);
// Layered vertex network inet of vertex iv (9 words): false when a gate
// or the refit leaves the output at 0; mass_cut gives the mass-cut input
// of networks 4 and 5 (the library: BTVMCR).
bool jnn3_inputs(int iv, int inet, float* x, float (*mass_cut)(int iv, int iq));
// The track network of set iq for track t of vertex iv's jet: its number
// (0: none) and its inputs (6 words).
int qvtx_inputs(int iv, int iq, int t, float* x);
// A track's silicon class: 0 without r-phi hits (or a negative z count),
// 1 with r-phi hits alone, 2 with r-phi and z hits.
int silicon_class(int t);
// The track network of set iq (1-3) for silicon class cls in 3-D or 2-D
// vertexing: 3 iq + cls - 2, or 2 iq + 8 plus 1 with silicon.
int track_network(int iq, int cls, bool three);

}  // namespace bt::nn
