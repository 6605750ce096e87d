// Routines of the database generator that are not built yet (see forward_stubs.h).
#include "tools/sysdbmake/forward_stubs.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::int32_t kStubStatus = -1;

}  // namespace

void u8182_c(std::int32_t, const char*, std::int32_t, const char*, std::int32_t) {
  std::puts("Upgrade (-u) is not available in this build");
  std::exit(1);
}

std::int32_t tavik::sysdbmake::RunCatalogScripts(std::int32_t*, std::int32_t) {
  std::puts("The catalog scripts are not available in this build");
  return kStubStatus;
}
