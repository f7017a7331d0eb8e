#include "tools/wwlhref/road.hpp"

#include <filesystem>

#include "testing/paths.hpp"

namespace wwlhref::road {

std::vector<std::string> dsts(const std::string& dir, const Sample& s) {
  std::vector<std::string> v;
  for (int k = 0; k < s.chunks; ++k)
    if (std::filesystem::exists(dst(dir, s, k))) v.push_back(dst(dir, s, k));
  return v;
}

std::string rows_file() { return xtavo_paths::source_dir() + "/tools/wwlhref/road189.rows"; }

}  // namespace wwlhref::road
