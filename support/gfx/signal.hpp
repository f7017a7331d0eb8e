// Plain C++ signals: connect callbacks, emit to all of them in order.
#pragma once
#include <functional>
#include <vector>

namespace gfx {

template <class... Args>
class Signal {
 public:
  using Slot = std::function<void(Args...)>;
  int connect(Slot s) {
    slots_.push_back({++next_, std::move(s)});
    return next_;
  }
  void disconnect(int id) {
    std::erase_if(slots_, [id](const Entry& e) { return e.id == id; });
  }
  void disconnectAll() { slots_.clear(); }
  std::size_t size() const { return slots_.size(); }
  void fire(Args... args) const {
    auto copy = slots_;  // a slot may connect or disconnect while we run
    for (auto& e : copy) e.fn(args...);
  }
  void operator()(Args... args) const { fire(args...); }

 private:
  struct Entry {
    int id;
    Slot fn;
  };
  std::vector<Entry> slots_;
  int next_ = 0;
};

}  // namespace gfx
