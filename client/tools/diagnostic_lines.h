// Prints the diagnostic of the last failed statement on the terminal.
#pragma once

#include <cstdint>

namespace tavik::tools {

void print_diagnostic(std::int32_t status);

}  // namespace tavik::tools
