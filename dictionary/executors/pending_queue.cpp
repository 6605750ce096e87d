// Items are pool records chained through their first word, with their names packed one
// after the other behind the fixed words (pending_queue_layout.h).
#include "dictionary/executors/pending_queue.h"

#include <algorithm>
#include <cstring>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/ddwork/pending_queue_layout.h"
#include "dictionary/executors/catalog_executors.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::executors::pending {

namespace wa = ddwork::work_area;
namespace pi = ddwork::pending_item;

// Each name takes exactly its own length, without padding or terminator, so the stored lengths are
// the only way to find a name again. With lengths 3, 0 and 5, the third name starts 3 bytes after
// names_byte. Lengths are not clamped here, so the caller must keep them within a Name.
std::vector<std::int32_t> record_of(const Item& item) {
  std::int32_t name_bytes = 0;
  for (const Name& n : item.names) name_bytes += n.length;
  // The zero fill also sets the link word, which is not assigned below.
  std::vector<std::int32_t> w(static_cast<std::size_t>(pi::words_for(name_bytes)), 0);
  w[pi::object_id] = item.object;
  w[pi::object_kind] = item.kind;
  w[pi::action] = item.action;
  w[pi::value] = item.value;
  w[pi::flag] = item.flag;
  auto* bytes = reinterpret_cast<std::uint8_t*>(w.data()) + pi::names_byte;
  for (std::int32_t k = 0; k < pi::max_names; ++k) {
    const Name& n = item.names[static_cast<std::size_t>(k)];
    w[pi::name_lengths + k] = n.length;
    std::memcpy(bytes, n.bytes.data(), static_cast<std::size_t>(n.length));
    bytes += n.length;
  }
  return w;
}

std::int32_t push(std::int32_t* area, const Item& item) {
  // The head changes only after the allocation has succeeded, so a failed push leaves the queue as
  // it was.
  const std::vector<std::int32_t> record = record_of(item);
  const std::int32_t p = pool_allocate(static_cast<std::int32_t>(record.size()));
  if (p == 0) return code::pool_exhausted;
  std::int32_t* w = pool_record(p);
  std::ranges::copy(record, w);
  // This must follow the copy, which writes the record's zero link over this word.
  w[pi::next] = area[wa::pending_queue];
  area[wa::pending_queue] = p;
  return 0;
}

// The span points into the record itself and must not be used after the record is freed.
std::span<const std::uint8_t> name_at(const std::int32_t* record, std::int32_t k) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(record) + pi::names_byte;
  for (std::int32_t j = 0; j < k; ++j) at += std::clamp(record[pi::name_lengths + j], 0, name_bytes);
  return {at, static_cast<std::size_t>(std::clamp(record[pi::name_lengths + k], 0, name_bytes))};
}

Name name_of(std::span<const std::uint8_t> bytes) {
  Name n;
  // The minimum is taken before narrowing, so an oversized span cannot turn into a negative
  // length.
  n.length = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), name_bytes));
  std::copy_n(bytes.begin(), n.length, n.bytes.begin());
  return n;
}

std::optional<Item> take(std::int32_t* area) {
  const std::int32_t* w = pool_record(area[wa::pending_queue]);
  if (w == nullptr) return std::nullopt;
  Item item{w[pi::object_id], w[pi::object_kind], w[pi::action], w[pi::value], w[pi::flag], {}};
  // The names are copied out here because the record is freed next.
  for (std::int32_t k = 0; k < pi::max_names; ++k) item.names[static_cast<std::size_t>(k)] = name_of(name_at(w, k));
  // Freeing the head leaves its link, the next item, in the head.
  dgspc2_c(dbdyn2, &area[wa::pending_queue], 0);
  return item;
}

// Since push adds in front, the match is the one most recently queued.
std::int32_t find(const std::int32_t* area, std::int32_t object) {
  for (std::int32_t p = area[wa::pending_queue]; p != 0; p = pool_record(p)[pi::next])
    if (pool_record(p)[pi::object_id] == object) return p;
  return 0;
}

// An empty queue is left alone, so repeating the call does no harm.
void free_all(std::int32_t* area) {
  while (area[wa::pending_queue] != 0) dgspc2_c(dbdyn2, &area[wa::pending_queue], 0);
}

}  // namespace tavik::dictionary::executors::pending
