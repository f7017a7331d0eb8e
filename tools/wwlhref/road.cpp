#include "tools/wwlhref/road.hpp"

#include <filesystem>

#include "testing/paths.hpp"

namespace wwlhref::road {

std::vector<std::string> dsts(const std::string& dir, int ecm, const Sample& s) {
  std::vector<std::string> v;
  for (int k = 0; k < s.chunks; ++k)
    if (std::filesystem::exists(dst(dir, ecm, s, k))) v.push_back(dst(dir, ecm, s, k));
  return v;
}

std::string rows_file(int ecm) {
  return xtavo_paths::source_dir() + "/tools/wwlhref/road" + std::to_string(ecm) + ".rows";
}

}  // namespace wwlhref::road
