// Whole-file reads and writes of the host generators. Each tool throws its own error
// type (constructible from a message) so that its main reports the failure with the
// tool's other input errors.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tavik::buildtools {

// The bytes of file `path`; throws Error("cannot read <path>") when it cannot be opened.
template <typename Error>
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces file `path` with `text`; throws Error("cannot write <path>") on failure.
template <typename Error>
void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw Error("cannot write " + path);
}

}  // namespace tavik::buildtools
