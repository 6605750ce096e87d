#include "client/hli/registration.h"

#include "client/hli/connections.h"
#include "client/hli/state.h"

namespace tavik::hli {
namespace {

constexpr std::int32_t no_character_address = -14301;

// The character forms' failure, shown by the next statement's diagnostics.
void record_no_address() {
  const InterfaceEntry entry;
  if (!entry.usable() || interface_record() == nullptr) return;
  record_error(0, no_character_address, 0, interface_record()[iface::os_error]);
}

}  // namespace
}  // namespace tavik::hli

void dbadr4(void** slot, void* variable) { *slot = variable; }

void dbaxv4(void** list, const std::int32_t* n, void* variable) { list[*n - 1] = variable; }

void dbadc4(void** slot, char* /*variable*/, std::int32_t /*length*/) {
  *slot = nullptr;
  tavik::hli::record_no_address();
}

void dbaxd4(void** list, const std::int32_t* n, char* /*variable*/, std::int32_t /*length*/) {
  list[*n - 1] = nullptr;
  tavik::hli::record_no_address();
}

void dbmst4(char* /*variable*/, std::int32_t /*length*/, const char* /*data*/) {}
