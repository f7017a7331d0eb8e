// Dictionaries made from a sample of events.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace dc {

// Value statistics of the events added, and the dictionary file text they
// give for the QG version whose tables are defined (DCDEFI).
class Builder {
 public:
  void add_event();  // the event in memory
  std::string text(int index, int version, int ident) const;
  int events() const { return events_; }

 private:
  void add(int g, int k, bool real, uint32_t v);
  std::map<int, std::map<uint32_t, long>> ints_, reals_;
  std::map<uint32_t, long> dense_[3];
  int events_ = 0;
};

}  // namespace dc
