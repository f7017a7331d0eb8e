// HBOOK1, HBOOK2, HFILL, HMAXIM, HMINIM and HDELET: the program's own
// histogram front ends over the one registry. One id space for the whole
// program: an id booked here is found in the current memory directory
// first, else anywhere in the tree.
#include <algorithm>
#include <set>
#include <string>

#include "hbook/detail/hbint.hpp"

namespace {

std::set<int>& booked() {
  static std::set<int> s;
  return s;
}

// The front ends' messages are lines on standard output.
void tell(const std::string& line) { fortran::uwrite_line(6, line); }

// Fills go to the object as it stands (an automatic binning keeps waiting).
hbook::Hist* held(int id) { return hbook::bridge_booked(id) ? hbook::find_anywhere(id) : nullptr; }

void new_booking(int id, hbook::Kind kind) {
  booked().insert(id);
  gCurrentHist = id;
  if (auto& hook = hbook::bridge_booking_hook()) hook(kind);
}

}  // namespace

namespace hbook {

bool bridge_booked(int id) {
  if (!booked().count(id)) return false;
  if (find_anywhere(id)) return true;
  booked().erase(id);   // the registry was reset
  return false;
}

Hist* bridge_find(int id) {
  Hist* h = bridge_booked(id) ? find_anywhere(id) : nullptr;
  if (h) detail::settle(*h);
  return h;
}

std::function<void(Kind)>& bridge_booking_hook() {
  static std::function<void(Kind)> hook;
  return hook;
}

}  // namespace hbook

// A known id keeps its binning and contents.
void HBOOK1(int id, const std::string& title, int nx, float xmin, float xmax, float vmx) {
  if (hbook::bridge_booked(id) || hbook::exists(id)) return;
  if (!hbook::book1(id, title, nx, xmin, xmax, vmx)) return;
  new_booking(id, hbook::Kind::H1);
}

// A known id is emptied and keeps its binning.
void HBOOK2(int id, const std::string& title, int nx, float xmin, float xmax, int ny, float ymin, float ymax,
            float vmx) {
  if (hbook::bridge_booked(id) || hbook::exists(id)) {
    if (hbook::Hist* h = hbook::find_anywhere(id)) {
      std::fill(h->cont.begin(), h->cont.end(), 0.0f);
      std::fill(h->err2.begin(), h->err2.end(), 0.0f);
      h->entries = 0;
      h->sw = h->sw2 = h->swx = h->swx2 = h->swy = h->swy2 = 0;
    }
    return;
  }
  if (!hbook::book2(id, title, nx, xmin, xmax, ny, ymin, ymax, vmx)) return;
  new_booking(id, hbook::Kind::H2);
}

// W at (X, Y) on a two-dimensional histogram, W at X on a one-dimensional one.
void HFILL(int id, float x, float y, float w) {
  hbook::Hist* h = held(id);
  if (!h) {
    tell("hfill_ " + std::to_string(id) + " not existing");
    return;
  }
  if (h->kind != hbook::Kind::H1 && h->kind != hbook::Kind::H2) {
    tell("hfill_ " + std::to_string(id) + " not 2 dim hist");
    return;
  }
  hbook::fill(*h, x, y, w);
}

// Both act on the current histogram, whatever ID is.
void HMAXIM(int, float value) {
  hbook::Hist* h = held(gCurrentHist);
  if (!h) {
    tell("hmaxim_ , no histogram defined ");
    return;
  }
  hbook::set_maximum(*h, value);
}

void HMINIM(int, float value) {
  hbook::Hist* h = held(gCurrentHist);
  if (!h) {
    tell("hminim_ , no histogram defined ");
    return;
  }
  hbook::set_minimum(*h, value);
}

// Histograms booked here stay for the whole job.
void HDELET(int) {}

namespace {
std::string gGlobalTitle;
int gHplotWorkstation = -1;
}  // namespace

void HTITLE(std::string_view title) {
  const size_t end = title.find_last_not_of(' ');
  gGlobalTitle = end == std::string_view::npos ? std::string() : std::string(title.substr(0, end + 1));
}

void HPLINT(int iwk) { gHplotWorkstation = iwk; }

namespace hbook {
const std::string& global_title() { return gGlobalTitle; }
int hplot_workstation() { return gHplotWorkstation; }
}  // namespace hbook
