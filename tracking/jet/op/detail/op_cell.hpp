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
  // The link codes of the outer and inner end: k > 0 element k continues
  // it, -1 it runs into the wire plane, -2 hits but no element, -3 no hit,
  // -4 at the chamber edge.
  int outer = -3, inner = -3;
  // Time and slope (time change per wire outwards) at the first and at the
  // last point, and the codes of the two estimates (4: none).
  int est[4] = {0, 0, 0, 0};
  int est_code[2] = {4, 4};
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
// Time (out[0]) and slope (out[1], per wire outwards) at end iend (1 or n)
// of an n-point element with times t and rules c; ierr 0 good, 2 from one
// parity of wires, 4 none, 8 iend not an end.
void OPESL4(int n, const int32_t* t, const int32_t* c, int iend, int32_t* out, int& ierr);
// The estimates at both ends of every element.
void OPSLP4(std::vector<Element>& els);
// The link codes of both ends of every element, from the hits near the
// extrapolated ends and their use marks.
void OPETP4(const Sector& sec, std::vector<Element>& els);
// Per element k the elements whose outer (inner) end links to k.
void OPCRS4(const std::vector<Element>& els, std::vector<std::vector<int>>& by_outer,
            std::vector<std::vector<int>>& by_inner);
// Mutually linked elements: overlapping ends cut back, ends that agree
// joined (at most npt points in all); the number of elements left.
int OPSPL4(Sector& sec, std::vector<Element>& els, int npt);
// An element that runs on past the wire where another element's end meets
// it, both agreeing there, is cut at that wire (while fewer than room
// elements exist), so that the merging chooses the track of the shared
// piece.
void split_at_partners(Sector& sec, std::vector<Element>& els, int room);
// The point after which an element of more than 11 points bends (0 none).
int kink_position(const Element& el);
// Elements split at their kinks while fewer than room exist; their number.
int OPTKIN(Sector& sec, std::vector<Element>& els, int room);
// The use marks of the digits anew from the elements' points.
void relabel(Sector& sec, const std::vector<Element>& els);
// Estimates, end links, joins and kinks of a sector's elements.
void cell_links(Sector& sec, std::vector<Element>& els, int ns2, int nsmax, int npt);
// The rest of the first pass once elements exist: work banks, lists,
// stagger, coordinates, wire quality, z and the first fit.
void finish_elements(int isect, int ixdiv, const Sector& sec, const std::vector<Element>& els, int ns2);

}  // namespace op
