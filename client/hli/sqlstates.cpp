#include "client/hli/sqlstates.h"

#include <array>

#include "client/hli/state.h"
#include "types/sqlsupport/error_translation.h"

namespace tavik::hli {
namespace {

// The warning kind of the translation: the first of the bits 1, 2, 3, 4, 6, 7, 5 that is set.
std::int32_t warning_kind(std::uint64_t bits) {
  constexpr std::array<std::int32_t, 7> order{1, 2, 3, 4, 6, 7, 5};
  for (std::size_t k = 0; k < order.size(); ++k) {
    if ((bits >> order[k]) & 1u) return static_cast<std::int32_t>(k + 1);
  }
  return 0;
}

// The failure kind of the translation by the last statement's code.
std::int32_t failure_kind(std::int32_t code) {
  switch (code) {
    case 51: case 56: case 118: case 119: case 120: return 1;
    case 52: case 57: case 58: case 59: return 2;
    case 62: return 3;
    case 72: return 4;
    case 73: return 5;
    // EXECUTE counts as a transaction end only for a statement of that kind, and statements
    // are not recorded yet.
    default: return 0;
  }
}

}  // namespace

std::uint64_t warning_bits() {
  const std::int32_t* r = interface_record();
  if (r == nullptr) return 0;
  return static_cast<std::uint32_t>(r[iface::warning_bits]) |
         (std::uint64_t{static_cast<std::uint32_t>(r[iface::warning_bits + 1])} << 32);
}

}  // namespace tavik::hli

void detec3_c(std::int32_t code, char* state) {
  using namespace tavik::hli;
  std::int32_t* r = interface_record();
  const std::int32_t table = r == nullptr ? 0 : r[iface::error_table];
  lrxlateerror2_c(code, warning_kind(warning_bits()), failure_kind(r == nullptr ? 0 : r[iface::last_statement_code]),
                  dynde3(), table, state);
}

void deuec3_c(std::int32_t* status) {
  *status = tavik::hli::interface_record() == nullptr ? tavik::hli::hli_code::not_connected : 0;
}

void delec3_c(std::int32_t* status, std::int32_t /*unused*/, const std::int32_t* table) {
  using namespace tavik::hli;
  std::int32_t* r = interface_record();
  if (r == nullptr) {
    *status = hli_code::not_connected;
    return;
  }
  std::int32_t s[2]{};
  lrloaderrtable2_c(s, dynde3(), r[iface::error_table], table);
  *status = s[0];
  // Translating once settles the table's lookups before the first statement needs them.
  std::array<char, 5> ignored{};
  lrxlateerror2_c(-9000001, 0, 0, dynde3(), r[iface::error_table], ignored.data());
  lrxlateerror2_c(-9000002, 0, 0, dynde3(), r[iface::error_table], ignored.data());
  r[iface::error_table_marks] = 7;
  r[iface::error_table_marks + 1] = 7;
}
