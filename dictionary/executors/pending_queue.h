// The dictionary work's queue of pending revocations and removals, as the executors use it:
// items pushed in front, taken from the front, found by their object, and all freed when
// the queue's driver stops. Internal to the module.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/ddwork/pending_queue_layout.h"
#include "dictionary/executors/executor_frame.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::executors::pending {

// The action codes of the queue's items.
namespace action {
inline constexpr std::int32_t revoke_system_granted = 1;  // a table privilege the system granted
inline constexpr std::int32_t revoke_dependent_grant = 2;  // keeping it without grant option
inline constexpr std::int32_t revoke_grants_of_grantee = 3;
inline constexpr std::int32_t revoke_usage = 4;
inline constexpr std::int32_t revoke_usage_grant_option = 5;
inline constexpr std::int32_t revoke_usage_grants_of_grantee = 6;
inline constexpr std::int32_t remove_object = 7;
inline constexpr std::int32_t revoke_usage_granted_by = 8;
inline constexpr std::int32_t revoke_table_granted_to = 9;
inline constexpr std::int32_t revoke_dependents_of_grants = 10;
inline constexpr std::int32_t drop_default = 11;
}  // namespace action

// An item as the driver carries it out. Names: the grantee, the grantor and a column.
struct Item {
  std::int32_t object = 0;
  std::int32_t kind = 0;
  std::int32_t action = 0;
  std::int32_t value = 0;
  std::int32_t flag = 0;
  std::array<Name, 3> names{};
};

// The item laid out as a queue record whose link is 0: also the privilege record that the
// collectors of affected objects read.
std::vector<std::int32_t> record_of(const Item& item);
// Pushes the item in front of the queue: 0, or -11002 when the pool is exhausted.
std::int32_t push(std::int32_t* area, const Item& item);
// Takes the item in front of the queue, freeing its record; none when the queue is empty.
std::optional<Item> take(std::int32_t* area);
// The record of the first queued item about `object`, 0 for none.
std::int32_t find(const std::int32_t* area, std::int32_t object);
// The first queued record that `matches` (called with the record's words), null for none.
template <typename Match>
std::int32_t* find_if(const std::int32_t* area, Match matches);
// The bytes of name `k` of a queued record.
std::span<const std::uint8_t> name_at(const std::int32_t* record, std::int32_t k);
// A name of those bytes, cut to the longest name.
Name name_of(std::span<const std::uint8_t> bytes);
// Frees every queued item.
void free_all(std::int32_t* area);

template <typename Match>
std::int32_t* find_if(const std::int32_t* area, Match matches) {
  for (std::int32_t p = area[ddwork::work_area::pending_queue]; p != 0;) {
    std::int32_t* record = pool_record(p);
    if (matches(static_cast<const std::int32_t*>(record))) return record;
    p = record[ddwork::pending_item::next];
  }
  return nullptr;
}

}  // namespace tavik::dictionary::executors::pending
