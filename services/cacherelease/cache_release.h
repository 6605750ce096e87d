// Release of the descriptor caches' entries (table information packages, table name index
// entries, domain information packages; record layouts in dictionary/readers/package_layout.h).
//
// Whoever changes the catalog removes the entries it makes stale; the next lookup builds
// them again. An entry leaves its chain under the list semaphore before it is freed, and a
// package is freed only once its READ_S semaphore is taken, which waits for its holders.
// A caller must hold no package of the list it releases from. None of these reports an
// error: a missing entry or a missing list is no error.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"
#include "runtime/pool/sql_pool.h"

// The name hash: h := h * 31 + b over the bytes as signed 8-bit values, wrapping in 32 bits;
// over one name, and over a schema name followed by an object name.
TAVIK_API std::int32_t dstiphash1_c(const std::uint8_t* name, std::int32_t offset, std::int32_t length);
TAVIK_API std::int32_t dstiphash2_c(const std::uint8_t* schema, std::int32_t schema_offset,
                                    std::int32_t schema_length, const std::uint8_t* name,
                                    std::int32_t name_offset, std::int32_t name_length);

// Removes the package of a table or domain from its cache and frees it (waiting for its
// holders); a lookup after the removal builds a new one.
TAVIK_API void dstipunload2_c(std::int32_t table_id);
TAVIK_API void dstipunload2(const std::int32_t* table_id);
TAVIK_API void dsdipunload2_c(std::int32_t domain_id);
TAVIK_API void dsdipunload2(const std::int32_t* domain_id);
// Removes the name index entry of the schema and object name of that kind (20 table, view
// or synonym; 21 domain).
TAVIK_API void dstixunload2_c(const std::uint8_t* schema, std::int32_t schema_offset,
                              std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_offset,
                              std::int32_t name_length, std::int32_t kind);

// Free the package (with its name index entry and cached syntax trees) or the name entry
// whose index the slot holds, which the caller has unlinked; the slot receives its NEXT.
TAVIK_API void dstipfree2(std::int32_t* slot);
TAVIK_API void dsdipfree2(std::int32_t* slot);
TAVIK_API void dstixfree2(std::int32_t* slot);

// Free every entry whose object id is at least the lowest id (0: every entry).
TAVIK_API void dstipfreeall2_c(std::int32_t lowest_id);
TAVIK_API void dstipfreeall2(const std::int32_t* lowest_id);
TAVIK_API void dsdipfreeall2_c(std::int32_t lowest_id);
TAVIK_API void dsdipfreeall2(const std::int32_t* lowest_id);
TAVIK_API void dstixfreeall2_c(std::int32_t lowest_id);
TAVIK_API void dstixfreeall2(const std::int32_t* lowest_id);

namespace tavik::services::cacherelease {

// A word of an SQL-pool record. In line: the readers of the descriptor caches take every
// word of a package through it.
inline std::int32_t& pool_word(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }
// The bytes of a record from its byte offset.
inline std::uint8_t* pool_bytes(std::int32_t record, std::int32_t byte_offset) {
  return reinterpret_cast<std::uint8_t*>(&pool_word(record, 0)) + byte_offset;
}

// A cache's list (SYS word `field`) held under its one semaphore for the holder's life;
// an absent list (no system record, or its word 0) holds nothing.
class ListHold {
 public:
  explicit ListHold(std::int32_t field);
  ~ListHold();
  ListHold(const ListHold&) = delete;
  ListHold& operator=(const ListHold&) = delete;

  bool exists() const { return list_ != 0; }
  std::int32_t buckets() const;
  // The head word of the key's bucket, |key mod buckets|.
  std::int32_t& head_of_key(std::int32_t key) const;
  std::int32_t& head(std::int32_t bucket) const;

 private:
  std::int32_t list_ = 0;
};

// Gives back one use of a package taken by a lookup; `read_s` names the record's READ_S word
// (TIP 22, DIP 16). The use count is a semaphore inside the record, and its release still
// reads the record after the count lets a waiting free go on. The release therefore runs
// under the name index's list semaphore, which every package free takes after it owns
// READ_S and before it frees the record. Holders give back their uses only through here.
void release_use(std::int32_t package, std::int32_t read_s);

// A schema and object name given as byte pointer, offset and length (a negative length is
// empty), with their name hash.
struct NameKey {
  std::span<const std::uint8_t> schema;
  std::span<const std::uint8_t> name;
  std::int32_t hash;
};
NameKey name_key(const std::uint8_t* schema, std::int32_t schema_offset, std::int32_t schema_length,
                 const std::uint8_t* name, std::int32_t name_offset, std::int32_t name_length);

// Whether the name index entry holds exactly this schema and object name of that kind.
bool tix_matches(std::int32_t entry, std::int32_t hash, std::span<const std::uint8_t> schema,
                 std::span<const std::uint8_t> name, std::int32_t kind);

}  // namespace tavik::services::cacherelease
