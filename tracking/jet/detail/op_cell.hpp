// OP's sector pass: the digits of a sector by wire and the elements found.
#pragma once
#include <cstdint>
#include <vector>

namespace op {

// One point of an element: drift time, prediction rule (0 no hit),
// residual, hit number on its wire (0 none).
struct Point {
  int b = 0, c = 0, d = 0, e = 0;
};

struct Element {
  int first_wire = 0, last_wire = 0, first_point = 0;
  std::vector<Point> points;  // from the first (outer) wire inwards
};

// The digits of a sector: per wire its first digit offset and count, the
// drift times and the use marks (digit numbers from 1).
struct Sector {
  Sector(int nh, const int32_t* cjdw, const int32_t* cjdc, const int32_t* cjdt, int ndt);
  int nh;
  std::vector<int> first, count, time;
  std::vector<int32_t> use;
  int digit(int w, int m) const { return first[w] + m; }
  int t(int w, int m) const { return time[digit(w, m)]; }
};

// Close hits of wire w marked -1, -2, -3 (free hits only).
void mark_close_hits(Sector& sec, int w);
// The chain from a triplet; its length (3 or less: discarded).
int follow_chain(Sector& sec, int w, int h1, int h2, int h3, int label, std::vector<Point>& pts);
// The triplet search over the sector.
void find_elements(Sector& sec, int npt_room, int nsmax, std::vector<Element>& out);
// The stagger estimate of an element (code 0, 1 no piece, 2 too short).
void stagger(const Element& el, int& estimate, int& weight, int& code);
// Sorts n keys (stride 1) into a list, largest first, equal keys in item
// order: head and next (1-based items, 0 at the end).
void OPORD4(int n, const int* key, int& head, int* next);
// The rest of the first pass once elements exist: work banks, lists,
// stagger, coordinates, wire quality, z and the first fit.
void finish_elements(int isect, int ixdiv, const Sector& sec, const std::vector<Element>& els);

}  // namespace op
