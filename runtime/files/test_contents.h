// Test helper of the file modules: the whole contents of a file as bytes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tavik::testing {

inline std::string file_contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tavik::testing
