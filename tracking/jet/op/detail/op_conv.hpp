// Pieces of OP's conversion to CJ tracks.
#pragma once
#include <cstdint>

namespace op {

// The wire of digit |idig| of sector isect (0 when unknown); isect <= 0
// forgets the sector looked up last.
int ICJFW4(int isect, int idig);
// Splits n hit words into at most nmax blocks of one sector and side with
// the wires running one way: per block its signed sector (+ side 0) and
// first point, per point its wire and digit.
void OPBRE4(int n, const int32_t* hits, int nmax, int& nblk, int& npt, int32_t* bsec, int32_t* bfirst,
            int32_t* wire, int32_t* digit);
// The slope of the drift time per wire at each point of a block.
void OPSTS4(int n, int isect, const int32_t* iw, const int32_t* it, int32_t* slope, int& ierr);

}  // namespace op
