// One sink for the layer's trace and error lines, so that tests can read them.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace gfx {

using LineSink = std::function<void(const std::string&)>;

// Standard output / standard error by default.
void out(const std::string& line);
void err(const std::string& line);
void setOutSink(LineSink sink);  // empty: back to stdout
void setErrSink(LineSink sink);  // empty: back to stderr

// Collects both streams while alive (tests).
class OutCapture {
 public:
  OutCapture();
  ~OutCapture();
  OutCapture(const OutCapture&) = delete;
  OutCapture& operator=(const OutCapture&) = delete;
  std::vector<std::string> out, err;
  bool errContains(const std::string& s) const;
  bool outContains(const std::string& s) const;
};

}  // namespace gfx
