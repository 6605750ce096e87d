// Called-object records of a compile: every routine the compiled routine calls and every
// embedded statement it holds, appended in compile order to the list the compile hands to
// its caller (layout exec/records/called_object_layout.h).
#pragma once

#include <cstdint>

#include "psm/ccb_layout.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

namespace called {
inline constexpr std::int32_t head = ccb::called_objects;  // control-block words of the list
inline constexpr std::int32_t tail = 66;
inline constexpr std::int32_t call_status_area = 83;
inline constexpr std::int32_t searched_delete = 142;   // node kind whose record keeps the request word
}  // namespace called

// The symbols of a trigger statement's context: the subject table's schema (as written, else
// the compile's authorization name, else the trigger's schema), the table, and the OLD and
// NEW transition tables when the statement uses them (0 otherwise).
struct TriggerContext {
  std::int32_t schema = 0;
  std::int32_t table = 0;
  std::int32_t old_table = 0;
  std::int32_t new_table = 0;
};
TriggerContext trigger_context(MemPool* pool, std::int32_t ccb, bool old_used, bool new_used);

// Appends the record of `object`, an embedded statement's record (attribute kind 4) or a
// routine symbol with its routine attribute. `flag` 1 marks a scrollable cursor's
// statement. Status 0, or -19290.
TAVIK_API void spcal3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t object,
                        std::int32_t routine_attribute, std::int32_t flag, std::int32_t node_kind);

}  // namespace tavik::psm
