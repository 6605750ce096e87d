// Test support: a traced compile writes its trace file in the current directory; tests run in
// a fresh directory of their own and read the file back.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavik::compiler::testing {

class TraceDirectory {
 public:
  TraceDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavik-trace-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      directory_ = pattern;
      std::filesystem::current_path(directory_);
    }
  }
  ~TraceDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  TraceDirectory(const TraceDirectory&) = delete;
  TraceDirectory& operator=(const TraceDirectory&) = delete;

  static bool exists() { return std::filesystem::exists(std::filesystem::symlink_status("SQLOPT.")); }
  static std::string text() {
    std::ifstream in("SQLOPT.");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};

}  // namespace tavik::compiler::testing
