#include "client/tools/diagnostic_lines.h"

#include <cstdio>
#include <string>

#include "runtime/term/terminal_api.h"

namespace tavik::tools {

void print_diagnostic(std::int32_t status) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "*** Error %d", status);
  const std::u32string wide(line, line + std::max(n, 0));
  mdrwttu_c(2, reinterpret_cast<const std::uint32_t*>(wide.data()), static_cast<std::int32_t>(wide.size()));
}

}  // namespace tavik::tools
