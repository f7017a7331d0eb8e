// Shared pieces of the CV track code: sector look-ups, hit usage words and
// the track list banks.
#pragma once
#include <cstdint>
#include <vector>

#include "tracking/cv/detail/cvutil.hpp"

namespace cv::detail {

// The sector bank CVHS of sector s (0 when absent).
int sector_bank(int s);
// The usage word of hit link j of sector bank lhs.
int& usage(int lhs, int j);
// Type (1 axial, 2 stereo) and number of wires of sector s from CVCT.
int sector_type(int s);
int sector_wires(int s);
// CVC2 bank k below the PATR options bank (0 when absent).
int fit_options(int k);
// Book CVTT and its three lists when missing; false without a CV result bank.
bool book_track_top();
// The list bank of a track type (0 final, 1 axial, 2 stereo), 0 when absent.
int list_bank(int type);
// Inverts in place the n (at most 6) 2x2 diagonal blocks of the m x m
// matrix w (m = 2n, zero between the blocks), each as DSINV inverts it;
// true when every block and its inverse are finite, else w is untouched.
bool invert_blocks(int n, int m, double* w);

// One candidate of the axial-stereo matching: its tracks, status (0 open,
// 1 selected, -1 refused) and combined chi-square.
struct MatchChoice {
  int axial = 0, stereo = 0, status = 0;
  float chi3q = 0;
};
// The mirror choice between consecutive solutions of one pair (the second
// refused unless better by more than mirror), then the selection of the
// best open candidates, each refusing the others of its tracks.
void choose_matches(std::vector<MatchChoice>& table, float mirror);
// The neighbouring sector of the same type on the side of a hit at (x, y)
// of sector s (wrapping round from the last sector to the first).
int neighbour(int s, float x, float y);
// Forget the track-dump options read at the first call.
void reset_dumt();

}  // namespace cv::detail
