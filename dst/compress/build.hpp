// Dictionaries made from a sample of events: the study mode run on events
// already in memory, its dictionary as text.
#pragma once
#include <string>

namespace dc {

class Builder {
 public:
  Builder();                // a fresh study of the DST quantities and dense data
  void add_event();         // DCBAT on the event in memory
  std::string text(int index, int version, int ident);  // once, at the end
  int events() const { return events_; }

 private:
  int events_ = 0;
};

}  // namespace dc
