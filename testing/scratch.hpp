// Test helper: a fresh directory per test, removed afterwards. ctest runs
// each test as its own process, many at once, so tests never share files.
#pragma once
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace xtavo_test {

class ScratchDir {
 public:
  explicit ScratchDir(bool enter = false) : enter_(enter) {
    static std::atomic<int> seq{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("xtavo-" + std::to_string(::getpid()) + "-" + std::to_string(seq++));
    std::filesystem::create_directories(dir_);
    if (enter_) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(dir_);
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    if (enter_) std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  bool enter_;
  std::filesystem::path dir_, old_;
};

// A word for sh -c: the text in single quotes, any quote in it closed,
// escaped and reopened, so that blanks and quotes in a path stay its own.
inline std::string shell_quote(const std::string& w) {
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace xtavo_test
