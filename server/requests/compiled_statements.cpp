#include <cstdint>

#include "runtime/pool/sql_pool.h"
#include "server/requests/compile_unit.h"

namespace tavik::server::requests::compile_unit {
namespace {

std::int32_t& unit_word(std::int32_t unit, std::int32_t field) { return pool_record(unit)[field]; }

bool outermost(std::int32_t unit) { return unit_word(unit, caller) == 0; }

// From `from` up the callers to the first unit whose reference kind is not a cursor kind;
// 0 when the outermost unit is reached first and `outermost_ends` is false.
std::int32_t climb_cursor_callers(std::int32_t from, bool outermost_ends) {
  for (std::int32_t u = from; u != 0; u = unit_word(u, caller)) {
    if (outermost(u)) return outermost_ends ? u : 0;
    if (!cursor_reference(unit_word(u, reference_kind))) return u;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit

void dqcheckreuse3_c(std::int32_t program_id, std::int32_t chain, std::int32_t unit) {
  namespace cu = tavik::server::requests::compile_unit;
  std::int32_t earlier = 0;
  for (std::int32_t u = chain; u != 0; u = cu::unit_word(u, cu::next)) {
    if (u != unit && cu::unit_word(u, cu::program_id) == program_id) {
      earlier = u;
      break;
    }
  }
  if (earlier == 0) return;
  // A statement that (indirectly) calls itself needs an object of its own at each depth.
  for (std::int32_t u = cu::unit_word(unit, cu::caller); u != 0; u = cu::unit_word(u, cu::caller)) {
    if (cu::unit_word(u, cu::program_id) == program_id) return;
  }
  if (cu::cursor_reference(cu::unit_word(unit, cu::reference_kind))) {
    const std::int32_t own = cu::climb_cursor_callers(cu::unit_word(unit, cu::caller), false);
    if (own == 0) return;
    const std::int32_t earlier_caller = cu::unit_word(earlier, cu::caller);
    const std::int32_t other = earlier_caller == 0 ? 0 : cu::climb_cursor_callers(earlier_caller, true);
    if (own == other) return;
  }
  cu::unit_word(unit, cu::statement) = cu::unit_word(earlier, cu::statement);
  cu::unit_word(unit, cu::reuse) = 1;
}
