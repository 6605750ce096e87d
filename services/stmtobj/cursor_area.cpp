// The Level-2 cursor area of a statement object: the cursor's own records and its use of
// the shared view descriptor in SYS LVL2_OTCB. The cursor's records belong to its session;
// the descriptor is shared, so its use count and its place in the bucket change only under
// the bucket's lock.
#include <cstdint>
#include <utility>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtobj/statement_support.h"

namespace tavik::services::stmtobj {
namespace {

namespace cb = exec::cursor_block;
namespace vd = exec::view_descriptor;
namespace hl = exec::hash_list;

// Frees a list of byte offsets into `area` and the record each named word of the area holds.
void free_offset_list(std::int32_t& list, std::int32_t area) {
  const std::int32_t n = record_words(list);
  const std::int32_t area_words = record_words(area);
  for (std::int32_t k = 0; k < n && record(list)[k] >= 0; ++k) {
    const std::int32_t word = record(list)[k] / 4;
    if (word < area_words) free_record(record(area)[word]);
  }
  free_record(list);
}

// Frees the push records with their saved copies of the row buffer and search value area.
void free_push_chain(std::int32_t head) {
  while (head > 0) {
    std::int32_t* push = record(head);
    if (record_words(head) >= cb::push_words) {
      free_record(push[cb::push_row_copy]);
      free_record(push[cb::push_search_copy]);
    }
    dgspc2_c(dbdyn2, &head, 0);
  }
}

// Frees the restriction list: groups chained at word 0, each with its OR alternatives.
void free_restrictions(std::int32_t group) {
  while (group > 0) {
    free_chain(record(group)[vd::restriction_alternative]);
    dgspc2_c(dbdyn2, &group, 0);
  }
}

void free_view_descriptor(std::int32_t v) {
  std::int32_t* d = record(v);
  for (const std::int32_t chain : {vd::indexes, vd::columns, vd::values}) free_chain(d[chain]);
  free_restrictions(d[vd::restrictions]);
  for (const std::int32_t own : {vd::restriction_program, vd::constants, vd::defaults, vd::shared_access}) {
    free_record(d[own]);
  }
  free_record(v);
}

// Drops the cursor's use of its view descriptor; the last use unlinks and frees it.
std::int32_t drop_view(std::int32_t v) {
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  const std::int32_t list = record(system)[exec::sys::lvl2_otcb];
  if (list == 0) return code::invalid_system;
  const std::int32_t key = record(v)[vd::table] == -1 ? v : record(v)[vd::table];
  const std::int32_t bucket = hl::bucket_of(key, record(list)[hl::bucket_count]);
  bool last = false;
  {
    exec::rowlayer::Hold hold(&record(list)[hl::lock_of(record(list)[hl::lock_stride], bucket)]);
    if (--record(v)[vd::usecount] > 0) return 0;
    std::int32_t* link = &record(list)[hl::head_of(record(list)[hl::head_stride], bucket)];
    while (*link != 0 && *link != v) link = &record(*link)[vd::next];
    if (*link == 0) return no_table_control_block;
    *link = record(v)[vd::next];
    last = true;
  }
  if (last) free_view_descriptor(v);
  return 0;
}

}  // namespace

std::int32_t release_cursor_area(std::int32_t s) {
  if (sql_pool_system_record(dbdyn2) == 0) return code::invalid_system;
  if (s <= 0 || record_words(s) < cb::words || record(s)[cb::self] != s) return code::invalid_statement;
  std::int32_t* c = record(s);
  free_push_chain(std::exchange(c[cb::push], 0));
  free_record(c[cb::update_map]);
  free_offset_list(c[cb::patterns], c[cb::search_values]);
  free_offset_list(c[cb::shared_patterns], c[cb::search_values]);
  for (std::int32_t k = cb::search_values; k <= cb::set_list; ++k) free_record(c[k]);
  free_record(c[exec::stm::stg]);
  free_record(c[exec::stm::pgm]);
  const std::int32_t v = std::exchange(c[cb::view], 0);
  return v > 0 ? drop_view(v) : 0;
}

}  // namespace tavik::services::stmtobj

TAVIK_API void dsrcu2(std::int32_t* block) {
  using namespace tavik::services::stmtobj;
  const std::int32_t result = release_cursor_area(block[2]);
  if (result != 0) return answer(block, result);
  block[0] = 0;
}
