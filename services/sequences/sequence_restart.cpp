// ALTER SEQUENCE ... RESTART in the engine's sequence cache (see the header): the entry is
// locked and its restart value kept until the DDL transaction ends, which completes the
// restart at commit and drops it at rollback.
//
// Choices:
// - The new start value is checked before the sequence joins the transaction's DDL list; a
//   value outside the sequence's range unlocks the entry again and answers 3, so nothing of a
//   refused restart waits for the end of the transaction.
// - A completed restart clears the exhausted flag and empties the reserved block: the catalog
//   row the ALTER wrote holds the value just before the new start, so the next NEXT VALUE
//   reserves a new block in the catalog before it hands out a value beyond it.
#include <array>
#include <cstdint>
#include <limits>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "services/ddlwork/ddl_record.h"
#include "services/sequences/sequences.h"

namespace tavik::services::sequences {
namespace {

// The lock word of the bucket of sequence `id`, 0 without the engine's sequence table.
std::int32_t bucket_lock_of(std::int32_t id) {
  namespace hl = exec::hash_list;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  const std::int32_t list = system != 0 ? pool_record(system)[exec::sys::gseq_list] : 0;
  if (list == 0) return 0;
  const std::int32_t* l = pool_record(list);
  return list + hl::lock_of(l[hl::lock_stride], hl::bucket_of(id, l[hl::bucket_count]));
}

// Holds a bucket's lock for the lifetime of the object.
class BucketLock {
 public:
  explicit BucketLock(std::int32_t lock) : lock_(lock) { mdrenq(pool_record(lock_)); }
  ~BucketLock() { mdrdeq(pool_record(lock_)); }
  BucketLock(const BucketLock&) = delete;
  BucketLock& operator=(const BucketLock&) = delete;

 private:
  std::int32_t lock_;
};

// The value handed out just before `start`: start minus the increment, or, where that leaves
// the 32-bit range, the value the sequence wraps to from the far bound.
std::int32_t value_before(const std::int32_t* e, std::int32_t start) {
  const std::int64_t v = start;
  const std::int64_t d = e[entry::increment];
  std::int64_t before = v - d;
  if (before < std::numeric_limits<std::int32_t>::min() ||
      before > std::numeric_limits<std::int32_t>::max()) {
    before = d > 0 ? e[entry::limit] + (v - e[entry::initial_read] - d + 1)
                   : d - (v - e[entry::limit]) + e[entry::initial_read] + 1;
  }
  return static_cast<std::int32_t>(before);
}

bool within_range(const std::int32_t* e, std::int32_t start) {
  const std::int32_t first = e[entry::initial_read];
  const std::int32_t other = e[entry::limit];
  return e[entry::increment] >= 1 ? first <= start && start <= other : other <= start && start <= first;
}

std::int32_t alter(std::int32_t usr, std::int32_t id, std::int32_t* entry_out, std::int32_t* value) {
  std::array<std::int32_t, 2> init{mode::alter, usr};
  std::int32_t e = 0;
  std::int32_t session = 0;
  std::int32_t bucket = 0;
  std::int32_t lock = 0;
  dssequenceinit3_c(init.data(), id, &e, &session, &bucket, &lock);
  if (init[0] != 0) return init[0];
  std::int32_t* entry_words = pool_record(e);
  if (!within_range(entry_words, *value)) {
    entry_words[entry::state] = 0;
    mdrdeq(pool_record(lock));
    return restart_out_of_range;
  }
  entry_words[entry::restart] = value_before(entry_words, *value);
  mdrdeq(pool_record(lock));
  std::array<std::int32_t, exec::handler::words> stack{0, usr, 0, 0};
  dstpstacksequence2_c(stack.data(), e);
  if (stack[exec::handler::status] != 0) {
    const BucketLock held(lock);
    entry_words[entry::state] = 0;
    return stack[exec::handler::status];
  }
  *entry_out = e;
  *value = entry_words[entry::restart];
  return 0;
}

}  // namespace
}  // namespace tavik::services::sequences

namespace sqc = tavik::services::sequences;

TAVIK_API void dsseqalter3_c(std::int32_t* record, std::int32_t id, std::int32_t* entry,
                             std::int32_t* value) {
  record[0] = sqc::alter(record[1], id, entry, value);
}

TAVIK_API void dsseqrestart3_c(std::int32_t* status, std::int32_t* entry, std::int32_t rollback) {
  namespace en = sqc::entry;
  if (tavik::sql_pool_system_record(dbdyn2) == 0 || sqc::bucket_lock_of(0) == 0) {
    status[0] = sqc::code::invalid_system;
    return;
  }
  std::int32_t* e = *entry != 0 ? tavik::pool_record(*entry) : nullptr;
  const bool names_sequence = e != nullptr && e[en::id] != 0 && e[en::id] == e[en::id_again];
  if (names_sequence) {
    const sqc::BucketLock held(sqc::bucket_lock_of(e[en::id]));
    if (e[en::state] == sqc::mode::lock) {
      if (rollback == 0) {
        e[en::current] = e[en::restart];
        e[en::has_value] = 1;
        e[en::exhausted] = 0;
        e[en::left] = 0;
      }
      e[en::state] = 0;
      status[0] = 0;
      return;
    }
  }
  *entry = 0;
  status[0] = sqc::restart_dropped;
}
