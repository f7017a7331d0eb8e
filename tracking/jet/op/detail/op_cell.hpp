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
void OPBUB4(Sector& sec, int w);
// The chain from a triplet; its length (3 or less: discarded).
int OPFCH4(Sector& sec, int w, int h1, int h2, int h3, int label, std::vector<Point>& pts);
// The triplet search over the sector.
void OPTRP4(Sector& sec, int npt_room, int nsmax, std::vector<Element>& out);
// The stagger estimate of an element (code 0, 1 no piece, 2 too short).
void OPLRA4(const Element& el, int& estimate, int& weight, int& code);
// Sorts n keys (stride 1) into a list, largest first, equal keys in item
// order: head and next (1-based items, 0 at the end).
void OPORD4(int n, const int* key, int& head, int* next);
// The list after elements nold+1..nnew were appended to the element table
// f (three words each): the new ones sorted among themselves and merged
// into the list of the old, in the order of OPORD4; by first wire (OPMRF4)
// or by last wire (OPMRL4).
// Walks the list (head, next) of nt elements and appends to list each one
// whose end code link is above -4 (not at the chamber's edge); nout of them.
void OPLCN4(int nt, int head, const int32_t* next, const int32_t* link, int& nout, int32_t* list);
void OPMRF4(int nold, int nnew, const int32_t* f, int& head, int32_t* next);
void OPMRL4(int nold, int nnew, const int32_t* f, int& head, int32_t* next);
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
// The points of the ne elements of table f (first wire, last wire, first
// point) in the drift frame: x of the wire, y the wire's y moved by the
// drift time b on the side given by the stagger estimate s (y = 1e12 for a
// point without hit, c = 0).
void OPODY4(int ne, const int32_t* f, const int32_t* s, const int32_t* b, const int32_t* c, float* x, float* y);
// Points on wires marked bad in the sector's wire-status bank lose their
// rule (c = 0); code 8 and nothing changed without that bank.
void OPWKIL(int isect, int ne, const int32_t* f, int32_t* c, int& code);
// z of each point with a hit (the digit's z x 0.1) and whether it is used
// (g; the digit's quality bits under the z-quality switch); z = 1e12,
// g = 0 for a point without hit. first[w] counts the sector's digits
// before wire w, e the hit numbers on the wires.
void OPODZ4(int ne, const int32_t* f, const int32_t* c, const int32_t* e, const int* first, float* z, int32_t* g);
// Bit 22 of each used digit's flag word: its z not used; an element whose
// digit number would pass nh is left at that point.
void OPZQU4(int ne, const int32_t* f, const int32_t* c, const int32_t* e, const int32_t* g, const int* first, int nh);
// The rest of the first pass once elements exist: work banks, lists,
// stagger, coordinates, wire quality, z and the first fit.
void finish_elements(int isect, int ixdiv, const Sector& sec, const std::vector<Element>& els, int ns2);

}  // namespace op
