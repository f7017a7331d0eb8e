// Shared pieces of the CV track code: sector look-ups, hit usage words and
// the track list banks.
#pragma once
#include <cstdint>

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

}  // namespace cv::detail
