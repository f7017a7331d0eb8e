// The frame of the CS histogram sets.
#include "tracking/siassoc_monitor/detail/frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

namespace csmon {
namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nl;

struct Kept {
  int calls = 0;
  bool made = false;         // the directory exists
  std::vector<int> booked;   // algorithms with a sub-directory
};
std::array<Kept, kSets> kept;

std::string path(Set s) { return std::string("//PAWC/CS/") + kFrames[s].name; }

}  // namespace

int count_call(Set s) { return ++kept[s].calls; }

void make_directory(Set s) {
  HCDIR("//PAWC", " ");
  if (!hbook::has_directory("CS")) HMDIR("CS", " ");
  HCDIR("//PAWC/CS", " ");
  HMDIR(kFrames[s].name, "S");
  kept[s].made = true;
}

std::vector<int> algorithms(Set s) {
  std::vector<int> isi;
  if (kFrames[s].per == PerAlgorithm::no) return isi;
  const int cshh = link(RCLINK.I(lk::kCS), 8);
  if (!live(cshh)) return isi;
  if (kFrames[s].per == PerAlgorithm::zero_and_tables) isi.push_back(0);
  // One digit names the sub-directory: algorithms 1 to 9.
  for (int i = 1; i <= std::min(nl(cshh), 9); ++i)
    if (live(link(cshh, i))) isi.push_back(i);
  return isi;
}

std::string isi_name(int isi) { return "ISI" + std::to_string(isi % 10); }

void book_per_algorithm(Set s, const std::function<void(int)>& book) {
  kept[s].booked = algorithms(s);
  for (int isi : kept[s].booked) {
    HMDIR(isi_name(isi), "S");
    book(isi);
    finish_directory();
    HCDIR("\\", " ");
  }
}

void finish_directory() {
  HIDOPT(0, "BLAC");
  HIDOPT(0, "STAT");
}

void minimum_zero() {
  for (hbook::Hist* h : hbook::objects()) hbook::set_minimum(*h, 0);
}

bool enter(Set s) {
  if (kept[s].made) HCDIR(path(s), " ");
  return kept[s].made;
}

bool enter_algorithm(Set s, int isi) {
  const auto& b = kept[s].booked;
  if (!kept[s].made || std::find(b.begin(), b.end(), isi) == b.end()) return false;
  HCDIR(path(s) + "/" + isi_name(isi), " ");
  return true;
}

void for_each_track(Set s, const std::function<void(int, int)>& fn) {
  const int cs = RCLINK.I(lk::kCS);
  int32_t& hh = CSLINC.I(cslk::kCshh);
  int32_t& ct = CSLINC.I(cslk::kCsct);
  hh = link(cs, 8);
  for (int isi = 1; live(hh) && isi <= nl(hh); ++isi) {
    if (!live(link(hh, isi)) || !enter_algorithm(s, isi)) continue;
    for (ct = link(cs, 3); live(ct); ct = LQ(ct))
      if (iword(ct, 10) == 0 && live(link(ct, 1))) fn(isi, ct);
  }
  ct = hh = 0;
}

int find(int head, int number) {
  return zebra::bank::chain_find(head, [number](int l) { return zebra::bank::iword(l, 1) == number; });
}

void book1(int id, const std::string& title, int nx, float lo, float hi, float vmx) {
  SIHBK1(id, title, nx, lo, hi, vmx);
}
void book2(int id, const std::string& title, int nx, float xlo, float xhi, int ny, float ylo, float yhi, float vmx) {
  SIHBK2(id, title, nx, xlo, xhi, ny, ylo, yhi, vmx);
}
void book_rows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) book1(r.id, r.title, r.nx, r.lo, r.hi);
}
// A value that is no number (damaged input) goes nowhere.
void fill(int id, float x, float y, float w) {
  if (std::isfinite(x) && std::isfinite(y)) SIFILL(id, x, y, w);
}

void book_vertex(int base) {
  book1(base + 11, "Primary vertex x", 100, -0.4f, 0.4f);
  book1(base + 12, "Primary vertex y", 100, -0.4f, 0.4f);
  book1(base + 13, "Primary vertex z", 100, -10, 10);
  book1(base + 21, "Prim vtx, error in x", 100, 0, 0.1f);
  book1(base + 22, "Prim vtx, error in y", 100, 0, 0.1f);
  book1(base + 23, "Prim vtx, error in z", 100, 0, 0.1f);
  book1(base + 24, "Prim vtx, error in z", 100, 0, 1);
}

void fill_vertex(int base, const float* v) {
  for (int k = 0; k < 3; ++k) fill(base + 11 + k, v[k]);
  // A negative variance (no number as its root) has no error to show.
  fill(base + 21, std::sqrt(v[3])), fill(base + 22, std::sqrt(v[5]));
  fill(base + 23, std::sqrt(v[8])), fill(base + 24, std::sqrt(v[8]));
}

namespace {
struct TreeView {
  int l = QGSFUN.I(qg::kTREE), ni = QGSFUN.I(32 + qg::kTREE), nr = QGSFUN.I(48 + qg::kTREE), w = ni + nr;
  int n = l > 0 && w > 0 && nr >= 12 ? std::min(QGSFUN.I(16 + qg::kTREE), IQ(l - 1) / w) : 0;
};
}  // namespace

int tree_entries() { return TreeView().n; }
float tree_real(int k, int j) {
  const TreeView t;
  return k >= 1 && k <= t.n && j >= 1 && j <= t.nr ? Q(t.l + (k - 1) * t.w + t.ni + j) : 0.0f;
}

void reset() { kept = {}; }
XTAVO_JOB_RESET(reset, kProcessor)

}  // namespace csmon
