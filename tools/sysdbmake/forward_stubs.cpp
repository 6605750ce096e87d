// Routines of the database generator that are not built yet (see forward_stubs.h).
#include "tools/sysdbmake/forward_stubs.h"

#include <cstdio>
#include <cstdlib>

void u8182_c(std::int32_t, const char*, std::int32_t, const char*, std::int32_t) {
  std::puts("Upgrade (-u) is not available in this build");
  std::exit(1);
}
