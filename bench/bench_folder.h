// Where a benchmark makes its database: the folder named by an environment variable of the
// benchmark's own, /tmp when it is unset or empty. A memory file system such as /dev/shm
// takes the synchronous writes of a large load off the disk.
#pragma once

#include <cstdlib>
#include <string>

namespace tavik::bench {

inline std::string bench_folder(const char* variable) {
  const char* folder = std::getenv(variable);
  return folder != nullptr && *folder != 0 ? folder : "/tmp";
}

}  // namespace tavik::bench
