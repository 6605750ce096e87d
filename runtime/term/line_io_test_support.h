// Scaffolding for the line I/O tests, whose state is per process: children run by
// term_test_support.h read scripts of lines, open command files named in them and report
// what they read; the test then looks at the files they wrote.
#pragma once

#include <array>
#include <cstdlib>
#include <string>

#include "runtime/files/test_contents.h"
#include "runtime/term/line_io.h"
#include "runtime/term/term_test_support.h"

namespace tavik::testing {

// Variables that would change how the terminal layer reads or where names resolve.
inline void clean_line_io_env() {
  for (const char* name : {"TAVIK_TM_MODE", "TAVIK_NOEDIT", "TAVIK_PATH", "LC_ALL", "LC_CTYPE", "LANG"})
    ::unsetenv(name);
}

// A file name as the 64-character blank-padded field the routines take.
inline std::string name_field(const std::string& path) {
  std::string field = path;
  field.resize(64, ' ');
  return field;
}

// One read: "<status>:<line>|" with trailing blanks removed; *status holds the result.
inline std::string read_one(const std::string& prompt, bool silent = false, std::int32_t* result = nullptr) {
  std::array<char, 81> line;
  line.fill('#');
  std::int32_t status = silent ? 11111 : 0;
  dgrwp1_c(&status, prompt.data(), static_cast<std::int32_t>(prompt.size()), line.data());
  if (result != nullptr) *result = status;
  if (line[80] != '#') return "wrote past the buffer|";
  std::string text(line.data(), 80);
  text.erase(text.find_last_not_of(' ') + 1);
  return std::to_string(status) + ":" + text + "|";
}

// Reads until a status other than 0 and -1 (at most `most` lines); a line that starts
// with '@' opens the rest of it as a command file, as a tool would.
inline std::string read_script(const std::string& prompt, int most = 50) {
  std::string r;
  for (int i = 0; i < most; ++i) {
    std::int32_t status = 0;
    std::string one = read_one(prompt, false, &status);
    r += one;
    if (status != 0 && status != -1) break;
    if (one.size() > 3 && one[2] == '@') dglog1_c(4, name_field(one.substr(3, one.size() - 4)).data());
  }
  return r;
}

}  // namespace tavik::testing
