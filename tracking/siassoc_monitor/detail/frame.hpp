// What every CS histogram set shares: its call counter, its directory below
// //PAWC/CS with the "ISI" sub-directories of the association algorithms,
// booking at the first call, and booking and filling in the current
// directory so that one number in two directories stays two histograms.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace csmon {

// How a set divides its histograms among the association algorithms: not
// at all, one sub-directory per assignment table of CSHH, or the same with
// ISI0 (the fits without silicon) first.
enum class PerAlgorithm { no, tables, zero_and_tables };

struct SetFrame {
  char code;          // the character of card CSHIST
  const char* name;   // the routine and its directory
  PerAlgorithm per;
};

// The sets in the order the dispatcher calls them.
enum Set { k1, k2, k3, k4, k5, k6, k7, k8, k9, kA, kB, kC, kM, kSets };
inline constexpr SetFrame kFrames[kSets] = {
    {'1', "CSHIS1", PerAlgorithm::no},     {'2', "CSHIS2", PerAlgorithm::no},
    {'3', "CSHIS3", PerAlgorithm::no},     {'4', "CSHIS4", PerAlgorithm::no},
    {'5', "CSHIS5", PerAlgorithm::zero_and_tables},
    {'6', "CSHIS6", PerAlgorithm::no},     {'7', "CSHIS7", PerAlgorithm::zero_and_tables},
    {'8', "CSHIS8", PerAlgorithm::no},     {'9', "CSHIS9", PerAlgorithm::tables},
    {'A', "CSHISA", PerAlgorithm::tables}, {'B', "CSHISB", PerAlgorithm::tables},
    {'C', "CSHISC", PerAlgorithm::tables}, {'M', "CSHISM", PerAlgorithm::zero_and_tables},
};

// Adds one to the set's call counter and returns it: 1 is the booking call.
int count_call(Set s);
// Makes the set's directory below //PAWC/CS and enters it (the booking call).
void make_directory(Set s);
// The algorithms that get a sub-directory now: the links of CSHH that hold
// an assignment table (with 0 first where the set has ISI0); none, not even
// 0, without CSHH.
std::vector<int> algorithms(Set s);
// "ISI" and the algorithm as one digit.
std::string isi_name(int isi);
// For each of algorithms(s): makes and enters its sub-directory, books
// there, finishes it and goes back up to the set's directory. The
// algorithms booked are kept for enter_algorithm.
void book_per_algorithm(Set s, const std::function<void(int isi)>& book);
// Options BLAC and STAT for every histogram of the current directory.
void finish_directory();
// Minimum 0 for every histogram of the current directory.
void minimum_zero();
// Enters the set's directory; false (and nothing done) when the set
// returned before booking at its first call and so has none.
bool enter(Set s);
// Enters the sub-directory of algorithm isi; false when the booking call
// made none for it: the caller fills nothing (never the histograms of
// another directory with the same numbers).
bool enter_algorithm(Set s, int isi);

// For each algorithm with an assignment table in CSHH and a sub-directory
// of the set, in increasing number: enters the sub-directory and calls fn
// for every accepted track with a fit (CSCT word 10 = 0), kept in /CSLINC/.
void for_each_track(Set s, const std::function<void(int isi, int ct)>& fn);

// The bank of the chain from head whose word 1 is number, 0 when none.
int find(int head, int number);

// Booking and filling in the current directory: weight 1, second
// coordinate 0 for 1-D histograms unless given; a number not booked here is
// not filled.
void book1(int id, const std::string& title, int nx, float lo, float hi, float vmx = 0);
void book2(int id, const std::string& title, int nx, float xlo, float xhi, int ny, float ylo, float yhi,
           float vmx = 0);
void fill(int id, float x, float y = 0, float w = 1);
// One 1-D histogram of a booking table, and the table booked in order.
struct Row {
  int id;
  const char* title;
  int nx;
  float lo, hi;
};
void book_rows(std::initializer_list<Row> rows);

// The primary-vertex histograms of the vertex sets: base + 11 to 13 the
// position, base + 21 to 24 its errors (z twice, on a wider range). v holds
// x, y, z and the packed covariance xx, xy, yy, xz, yz, zz.
void book_vertex(int base);
void fill_vertex(int base, const float* v);

// The generated-particle tree of the DST truth: the number of entries the
// bank holds in full and real word j of entry k (0 outside).
int tree_entries();
float tree_real(int k, int j);

// The call counters and booked algorithms forgotten (tests).
void reset();

}  // namespace csmon
