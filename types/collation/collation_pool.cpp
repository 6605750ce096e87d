// The collation pool: a hash table of compiled collations by id in the SQL pool, guarded
// by one ENQ/DEQ semaphore for all buckets (held while a collation compiles), and the
// engine services that create and drop it. Entries are never removed one by one.
#include "types/collation/collation_pool.h"

#include <cstdlib>

#include "runtime/platform/enqdeq.h"
#include "runtime/platform/host_addresses.h"
#include "runtime/platform/status.h"
#include "runtime/pool/sql_pool.h"
#include "types/collation/collation_interface.h"

using tavik::CompiledCollation;
using namespace tavik::collation_pool;

namespace {

constexpr std::int32_t kLoaded = 0, kPresent = 1, kNotLoaded = -10361, kNoRoom = -11002, kNoPool = -19040;
constexpr std::int32_t kLoadRuleError = 1, kLoadExhausted = -1;
// Header words (1-based).
constexpr std::int32_t kWordBuckets = 1, kWordHeadStride = 2, kWordSemaphoreStride = 3, kWordSemaphore = 5,
                       kWordFirstHead = 8;
// Entry words (1-based).
constexpr std::int32_t kWordNext = 1, kWordId = 2, kWordIndex = 4;

// Records are 1-based word indexes into the pool, and so are the words within a record: record
// 101, word 2 is pool[101]. Index 0 is therefore free to mean "none".
std::int32_t& word(std::int32_t* pool, std::int32_t record, std::int32_t k) { return pool[record - 1 + k - 1]; }

// The header's index, or 0 when the pool or its system record does not exist.
std::int32_t header_of(std::int32_t* pool) {
  if (pool == nullptr) return 0;
  const std::int32_t system = tavik::sql_pool_system_record(pool);
  if (system == 0) return 0;
  return word(pool, system, kAnchorWord);
}

// The remainder takes the sign of the id, so abs comes last: with 5 buckets, id -7 gives -2 and
// then bucket 2. Taking abs of the id first would overflow for the smallest integer.
std::int32_t bucket_of(std::int32_t* pool, std::int32_t header, std::int32_t id) {
  const std::int32_t buckets = word(pool, header, kWordBuckets);
  return std::abs(id % buckets);
}

// Returns a reference, so that link and drop_pool can change the head in place.
std::int32_t& chain_head(std::int32_t* pool, std::int32_t header, std::int32_t bucket) {
  return word(pool, header, kWordFirstHead + bucket * word(pool, header, kWordHeadStride));
}

// The stride is 0 in the header that create_header writes, so each bucket arrives at the same
// word.
std::int32_t* semaphore(std::int32_t* pool, std::int32_t header, std::int32_t bucket) {
  return &word(pool, header, kWordSemaphore + bucket * word(pool, header, kWordSemaphoreStride));
}

// Callers hold the semaphore, since another task could otherwise link an entry during the walk.
// Returns 0 when the id is absent.
std::int32_t find(std::int32_t* pool, std::int32_t header, std::int32_t bucket, std::int32_t id) {
  for (std::int32_t e = chain_head(pool, header, bucket); e != 0; e = word(pool, e, kWordNext)) {
    if (word(pool, e, kWordId) == id) return e;
  }
  return 0;
}

// Turns the byte distance from dbdyn2 into a 1-based word index, the inverse of collation_at: 400
// bytes give index 101, and that leads back to dbdyn2 + 100.
std::int32_t index_of(const CompiledCollation* c) {
  std::intptr_t distance = 0;
  mdrcra(&distance, dbdyn2, c);
  return static_cast<std::int32_t>(distance / 4 + 1);
}

CompiledCollation* collation_at(std::int32_t index) {
  return reinterpret_cast<CompiledCollation*>(dbdyn2 + (index - 1));
}

// A size of 0 asks for release. record is a copy, so the caller's variable keeps the stale index.
void free_record(std::int32_t record) { dgspc2_c(dbdyn2, &record, 0); }

// Needs the semaphore. The entry goes to the front of its chain, so its next word must take the
// old head before the head is overwritten. From here on the pool owns the collation.
void link(std::int32_t* pool, std::int32_t header, std::int32_t bucket, std::int32_t entry, const CompiledCollation* c) {
  word(pool, entry, kWordIndex) = index_of(c);
  word(pool, entry, kWordNext) = chain_head(pool, header, bucket);
  chain_head(pool, header, bucket) = entry;
}

// Only the id is filled in; link sets the other words once the collation exists.
std::int32_t new_entry(std::int32_t id) {
  std::int32_t entry = 0;
  if (dgspc2_c(dbdyn2, &entry, 4 * kEntryWords) == 0) return 0;
  word(dbdyn2, entry, kWordId) = id;
  return entry;
}

std::int32_t create_header(std::int32_t* pool) {
  const std::int32_t system = tavik::sql_pool_system_record(pool);
  if (system == 0) return kNoPool;
  // An existing header is kept and counts as success, so repeated calls do no harm.
  if (word(pool, system, kAnchorWord) != 0) return 0;
  std::int32_t header = 0;
  if (dgspc2_c(pool, &header, 4 * kHeaderWords) == 0) return kNoRoom;  // zero-filled
  word(pool, header, kWordBuckets) = kBuckets;
  word(pool, header, kWordHeadStride) = 1;
  word(pool, header, kWordSemaphoreStride) = 0;
  word(pool, header, kWordSemaphore) = 1;  // free
  // Set last, because header_of finds the pool through this word and must not lead to a header
  // without its bucket count and strides. The chain heads rely on the zero fill to be empty.
  word(pool, system, kAnchorWord) = header;
  return 0;
}

}  // namespace

std::int32_t cspload2_c(std::int32_t id, const std::uint8_t* rules, std::int32_t length) {
  const std::int32_t header = header_of(dbdyn2);
  if (header == 0) return kNoPool;
  // The entry is taken before the semaphore, so running out of room needs no unlock. Each later
  // exit that does not link it must free it.
  const std::int32_t entry = new_entry(id);
  if (entry == 0) return kNoRoom;
  const std::int32_t bucket = bucket_of(dbdyn2, header, id);
  std::int32_t* lock = semaphore(dbdyn2, header, bucket);
  mdrenq(lock);
  if (find(dbdyn2, header, bucket, id) != 0) {
    mdrdeq(lock);
    free_record(entry);
    return kPresent;
  }
  CompiledCollation* c = nullptr;
  // Compiled while the semaphore is held: a second task loading the same id waits, then finds the
  // entry and returns kPresent instead of compiling again.
  const std::int32_t r = csploadcollation_c(&c, rules, length);
  if (r != 0) {
    mdrdeq(lock);
    free_record(entry);
    // Rules that do not compile give -10361, the same status as an id that is not loaded;
    // exhaustion gives -11002.
    return r == kLoadRuleError ? kNotLoaded : kNoRoom;
  }
  link(dbdyn2, header, bucket, entry, c);
  mdrdeq(lock);
  return kLoaded;
}

// On kLoaded the pool takes over *collation. On kNoPool and kNoRoom it remains the caller's to
// drop.
void cspinsert1_c(std::int32_t* status, CompiledCollation** collation, std::int32_t id) {
  const std::int32_t header = header_of(dbdyn2);
  if (header == 0) return tavik::set_status(status, kNoPool);
  const std::int32_t entry = new_entry(id);
  if (entry == 0) return tavik::set_status(status, kNoRoom);
  const std::int32_t bucket = bucket_of(dbdyn2, header, id);
  std::int32_t* lock = semaphore(dbdyn2, header, bucket);
  mdrenq(lock);
  if (const std::int32_t present = find(dbdyn2, header, bucket, id); present != 0) {
    CompiledCollation* pooled = collation_at(word(dbdyn2, present, kWordIndex));
    mdrdeq(lock);
    // The pool already has this id, so the caller's own copy is dropped and replaced by the pooled
    // one. The drop clears *collation, which is why the assignment follows it.
    cspdropcollation(collation);
    *collation = pooled;
    free_record(entry);
    return tavik::set_status(status, kPresent);
  }
  link(dbdyn2, header, bucket, entry, *collation);
  mdrdeq(lock);
  tavik::set_status(status, kLoaded);
}

// *index is written only when the status is kLoaded.
void csplookupindex1_c(std::int32_t* status, std::int32_t* index, std::int32_t id) {
  const std::int32_t header = header_of(dbdyn2);
  if (header == 0) return tavik::set_status(status, kNoPool);
  const std::int32_t bucket = bucket_of(dbdyn2, header, id);
  std::int32_t* lock = semaphore(dbdyn2, header, bucket);
  mdrenq(lock);
  const std::int32_t entry = find(dbdyn2, header, bucket, id);
  // Copied while the semaphore is held. The index stays good after the release, because a
  // collation leaves the pool only in drop_pool.
  const std::int32_t found = entry != 0 ? word(dbdyn2, entry, kWordIndex) : 0;
  mdrdeq(lock);
  if (entry == 0) return tavik::set_status(status, kNotLoaded);
  *index = found;
  tavik::set_status(status, kLoaded);
}

void csplookup1_c(std::int32_t* status, CompiledCollation** collation, std::int32_t id) {
  std::int32_t index = 0;
  csplookupindex1_c(status, &index, id);
  if (status[0] == kLoaded) *collation = collation_at(index);
}

// A missing pool or an existing header is not an error; both return 0 without creating anything.
std::int32_t tavik::collation_pool::create_pool() {
  if (dbdyn2 == nullptr || header_of(dbdyn2) != 0) return 0;
  return create_header(dbdyn2);
}

// Takes no semaphore and frees collations that lookups may have handed out, so it must run when
// nobody uses them any more.
void tavik::collation_pool::drop_pool() {
  const std::int32_t header = header_of(dbdyn2);
  if (header == 0) return;
  const std::int32_t buckets = word(dbdyn2, header, kWordBuckets);
  for (std::int32_t b = 0; b < buckets; ++b) {
    std::int32_t& head = chain_head(dbdyn2, header, b);
    while (head != 0) {
      const std::int32_t entry = head;
      // The head moves on before the entry is freed, because the next index is stored in the entry
      // itself.
      head = word(dbdyn2, entry, kWordNext);
      CompiledCollation* c = collation_at(word(dbdyn2, entry, kWordIndex));
      cspdropcollation(&c);
      free_record(entry);
    }
  }
  const std::int32_t system = tavik::sql_pool_system_record(dbdyn2);
  // Clearing the anchor makes header_of return 0, so later calls report kNoPool and create_pool
  // can build a new header.
  word(dbdyn2, system, kAnchorWord) = 0;
  free_record(header);
}

// Works on the pool it is given rather than on dbdyn2, and returns -19040 when that pool has no
// system record.
std::int32_t llspoolini(std::int32_t* pool) { return create_header(pool); }
