/*
 * Resolves a descriptor name to the descriptor area it stands for. desda2_c takes the name from
 * the statement's parameters and passes it to desdn2_c, which walks one hash chain of the
 * descriptor-name table. An unknown name is no error: status stays 0 and the result is 0, so
 * callers must test both.
 */
#include "client/hli/lookups.h"

#include <array>
#include <cstring>

#include "client/hli/connections.h"
#include "client/hli/params.h"
#include "client/hli/state.h"

namespace tavik::hli {
namespace {

constexpr std::int32_t module_descriptor_kind = 1;
constexpr std::int32_t global_descriptor_kind = 54;

}  // namespace
}  // namespace tavik::hli

void desdn2_c(std::int32_t* status, const char* name, std::int32_t module, std::int32_t* entry) {
  using namespace tavik::hli;
  *status = 0;
  *entry = 0;
  if (module > 0 && interface_record() == nullptr) {
    *status = hli_code::bad_interface_record;
    return;
  }
  const Decom3& d = decom3();
  if (d.descriptor_names == 0) return;
  std::int32_t h = 0;
  hash_c(&h, reinterpret_cast<const std::uint8_t*>(name), 0, name_bytes);
  const std::int32_t* c = current_connection_record();
  const std::int32_t channel = c == nullptr ? 0 : c[conn::channel];
  for (std::int32_t e = record(d.descriptor_names)[name_bucket(h)]; e != 0; e = record(e)[descriptor_entry::link]) {
    const std::int32_t* r = record(e);
    if (std::memcmp(r + descriptor_entry::name, name, name_bytes) != 0) continue;
    // Module 0 takes the first entry of that name on the chain, whatever its channel.
    if (module == 0 || (r[descriptor_entry::module] == module && r[descriptor_entry::channel] == channel)) {
      *entry = e;
      return;
    }
  }
}

void desda2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses, std::int32_t module,
              std::int32_t* descriptor, std::int32_t mode) {
  using namespace tavik::hli;
  *descriptor = 0;
  std::array<char, name_bytes> name{};
  std::int32_t length = name_bytes;
  const std::int32_t first = mode == 2 ? global_descriptor_kind : module_descriptor_kind;
  degdn2_c(status, params, addresses, first, name.data(), &length);
  // Mode 3 turns to the second kind only after an empty name without an error; length is 0 by then
  // and gets the field size again.
  if (*status == 0 && length == 0 && mode == 3) {
    length = name_bytes;
    degdn2_c(status, params, addresses, global_descriptor_kind, name.data(), &length);
  }
  if (*status != 0 || length == 0) return;
  std::int32_t entry = 0;
  desdn2_c(status, name.data(), module, &entry);
  if (*status == 0 && entry != 0) *descriptor = record(entry)[descriptor_entry::descriptor];
}
