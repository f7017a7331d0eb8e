// The monitoring sets' tests: the CS job fixtures with an empty HBOOK
// store, the sets' counters forgotten, and reads of one directory.
#pragma once
#include <string>

#include "hbook/hbook.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"

namespace xtavo_test {

// The field of the central detector at 4.35 kG while it lives.
struct CsField {
  float saved = CTOCR.R(ctocr::kField);
  CsField() { CTOCR.R(ctocr::kField) = 4.35f; }
  ~CsField() { CTOCR.R(ctocr::kField) = saved; }
  CsField(const CsField&) = delete;
  CsField& operator=(const CsField&) = delete;
};

template <class Base>
class CsMonitorTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    hbook::reset_all();
    // Room for every set's directories (the job's limit is less).
    HLIMIT(-(kPawcWords - 11));
    csmon::reset();
  }
  void TearDown() override {
    hbook::reset_all();
    csmon::reset();
    Base::TearDown();
  }
  // The histogram of a directory below //PAWC/CS, null when not booked.
  static const hbook::Hist* hist(const std::string& dir, int id) {
    if (!hbook::has_directory("CS/" + dir)) return nullptr;
    std::string saved;
    HCDIR(saved, "R");
    hbook::enter_directory("CS/" + dir);
    const hbook::Hist* h = hbook::find(id);
    HCDIR(saved, " ");
    return h;
  }
  static int entries(const std::string& dir, int id) {
    const hbook::Hist* h = hist(dir, id);
    return h ? int(h->entries) : -1;
  }
  // The content at (x, y) of a histogram or profile of a directory; -1
  // when not booked there.
  static float value(const std::string& dir, int id, float x, float y = 0) {
    const hbook::Hist* h = hist(dir, id);
    if (!h) return -1;
    std::string saved;
    HCDIR(saved, "R");
    hbook::enter_directory("CS/" + dir);
    const float v = h->kind == hbook::Kind::H2 ? HXY(id, x, y) : HX(id, x);
    HCDIR(saved, " ");
    return v;
  }
  static int count(const std::string& dir) {
    if (!hbook::has_directory("CS/" + dir)) return -1;
    std::string saved;
    HCDIR(saved, "R");
    hbook::enter_directory("CS/" + dir);
    const int n = int(hbook::objects().size());
    HCDIR(saved, " ");
    return n;
  }
  static std::string current() {
    std::string p;
    HCDIR(p, "R");
    return p;
  }
};

}  // namespace xtavo_test
