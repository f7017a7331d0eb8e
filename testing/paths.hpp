// The places of the build, found at run time: the checkout, the build tree
// and the programs built. One generated source holds them (the build's
// xtavo_paths library), so that no other compile command names the
// checkout and a compiler cache serves a clone at another path.
#pragma once
#include <string>

namespace xtavo_paths {

// The checkout and the build tree.
const std::string& source_dir();
const std::string& build_dir();
// A program of the build by its target's name ("xtavo", "rawsim", "fzdump");
// the bare name, for the search path, when the build has no such program.
const std::string& program(const std::string& name);
// The test data of a folder given relative to the checkout ("support/zebra").
std::string test_data(const std::string& folder);

}  // namespace xtavo_paths
