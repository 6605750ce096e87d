// Release of the descriptor caches' entries, the name hash and the list walks the caches'
// lookups share (cache_release.h).
#include "services/cacherelease/cache_release.h"

#include <algorithm>

#include "dictionary/readers/package_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::services::cacherelease {

namespace hl = exec::hash_list;
namespace pk = dictionary;

ListHold::ListHold(std::int32_t field) {
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  if (system != 0) list_ = pool_word(system, field);
  if (list_ != 0) mdrenq(&pool_word(list_, hl::first_lock));
}
ListHold::~ListHold() {
  if (list_ != 0) mdrdeq(&pool_word(list_, hl::first_lock));
}
std::int32_t ListHold::buckets() const { return list_ == 0 ? 0 : pool_word(list_, hl::bucket_count); }
std::int32_t& ListHold::head(std::int32_t bucket) const {
  return pool_word(list_, hl::head_of(pool_word(list_, hl::head_stride), bucket));
}
std::int32_t& ListHold::head_of_key(std::int32_t key) const { return head(hl::bucket_of(key, buckets())); }

void release_use(std::int32_t package, std::int32_t read_s) {
  const ListHold names(exec::sys::tix_list);
  mdrdeq(&pool_word(package, read_s));
}

NameKey name_key(const std::uint8_t* schema, std::int32_t schema_offset, std::int32_t schema_length,
                 const std::uint8_t* name, std::int32_t name_offset, std::int32_t name_length) {
  const std::span<const std::uint8_t> s(schema + schema_offset,
                                        static_cast<std::size_t>(std::max(schema_length, 0)));
  const std::span<const std::uint8_t> n(name + name_offset,
                                        static_cast<std::size_t>(std::max(name_length, 0)));
  return {s, n,
          dstiphash2_c(s.data(), 0, static_cast<std::int32_t>(s.size()), n.data(), 0,
                       static_cast<std::int32_t>(n.size()))};
}

bool tix_matches(std::int32_t entry, std::int32_t hash, std::span<const std::uint8_t> schema,
                 std::span<const std::uint8_t> name, std::int32_t kind) {
  if (pool_word(entry, pk::tix::name_hash) != hash || pool_word(entry, pk::tix::type) != kind ||
      pool_word(entry, pk::tix::schema_cc) != static_cast<std::int32_t>(schema.size()) ||
      pool_word(entry, pk::tix::object_cc) != static_cast<std::int32_t>(name.size())) {
    return false;
  }
  const std::uint8_t* stored = pool_bytes(entry, 4 * pk::tix::name);
  return std::equal(name.begin(), name.end(), stored + schema.size()) &&
         std::equal(schema.begin(), schema.end(), stored);
}

namespace {

using Free = void (*)(std::int32_t*);

// Frees the record of a cached syntax tree named by `ast`, which then reads 0.
void free_tree(std::int32_t& ast) {
  if (ast == 0) return;
  dgspc2_c(dbdyn2, &ast, 0);
  ast = 0;
}

void free_check_trees(std::int32_t package, std::int32_t first, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    free_tree(pool_word(package, first + k * pk::check_entry::words + pk::check_entry::ast));
  }
}

// Unlinks the first entry of the key's bucket whose word `id_word` holds the id, then frees it.
void unload(std::int32_t field, std::int32_t id_word, std::int32_t id, Free free) {
  std::int32_t found = 0;
  {
    const ListHold hold(field);
    if (!hold.exists()) return;
    for (std::int32_t* link = &hold.head_of_key(id); *link != 0; link = &pool_word(*link, 0)) {
      const std::int32_t e = *link;
      if (pool_word(e, id_word) == id) {
        *link = pool_word(e, 0);
        pool_word(e, 0) = 0;
        found = e;
        break;
      }
    }
  }
  if (found != 0) free(&found);
}

// Frees every entry whose id is at least `lowest` (0: all), one bucket at a time: the
// bucket's entries are unlinked into a chain of their own under the list's semaphore and
// freed after it is released, as `unload` does. A package free waits for the package's
// holders, and a holder may look up another entry of the list before it lets go.
void free_all(std::int32_t field, std::int32_t id_word, std::int32_t lowest, Free free) {
  for (std::int32_t b = 0;; ++b) {
    std::int32_t unlinked = 0;
    {
      const ListHold hold(field);
      if (b >= hold.buckets()) return;
      std::int32_t* link = &hold.head(b);
      while (*link != 0) {
        const std::int32_t e = *link;
        if (lowest != 0 && pool_word(e, id_word) < lowest) {
          link = &pool_word(e, 0);
        } else {
          *link = pool_word(e, 0);
          pool_word(e, 0) = unlinked;
          unlinked = e;
        }
      }
    }
    while (unlinked != 0) free(&unlinked);
  }
}

}  // namespace
}  // namespace tavik::services::cacherelease

namespace cr = tavik::services::cacherelease;
namespace pk = tavik::dictionary;
namespace sys = tavik::exec::sys;
using cr::pool_word;

TAVIK_API std::int32_t dstiphash1_c(const std::uint8_t* name, std::int32_t offset, std::int32_t length) {
  return dstiphash2_c(name, offset, length, nullptr, 0, 0);
}

TAVIK_API std::int32_t dstiphash2_c(const std::uint8_t* schema, std::int32_t schema_offset,
                                    std::int32_t schema_length, const std::uint8_t* name,
                                    std::int32_t name_offset, std::int32_t name_length) {
  // Unsigned arithmetic wraps as the hash is defined; the bytes count as signed values.
  std::uint32_t h = 0;
  const auto add = [&h](const std::uint8_t* text, std::int32_t length) {
    for (std::int32_t i = 0; i < length; ++i) {
      h = h * 31U + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(text[i])));
    }
  };
  if (schema_length > 0) add(schema + schema_offset, schema_length);
  if (name_length > 0) add(name + name_offset, name_length);
  return static_cast<std::int32_t>(h);
}

TAVIK_API void dstipunload2_c(std::int32_t table_id) {
  cr::unload(sys::tip_list, pk::tip::tabid, table_id, dstipfree2);
}
TAVIK_API void dstipunload2(const std::int32_t* table_id) { dstipunload2_c(*table_id); }
TAVIK_API void dsdipunload2_c(std::int32_t domain_id) {
  cr::unload(sys::dip_list, pk::dip::domid, domain_id, dsdipfree2);
}
TAVIK_API void dsdipunload2(const std::int32_t* domain_id) { dsdipunload2_c(*domain_id); }

TAVIK_API void dstixunload2_c(const std::uint8_t* schema, std::int32_t schema_offset,
                              std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_offset,
                              std::int32_t name_length, std::int32_t kind) {
  const auto [s, n, hash] =
      cr::name_key(schema, schema_offset, schema_length, name, name_offset, name_length);
  std::int32_t found = 0;
  {
    const cr::ListHold hold(sys::tix_list);
    if (!hold.exists()) return;
    for (std::int32_t* link = &hold.head_of_key(hash); *link != 0; link = &pool_word(*link, pk::tix::next)) {
      if (cr::tix_matches(*link, hash, s, n, kind)) {
        found = *link;
        *link = pool_word(found, pk::tix::next);
        pool_word(found, pk::tix::next) = 0;
        break;
      }
    }
  }
  if (found != 0) dstixfree2(&found);
}

TAVIK_API void dstipfree2(std::int32_t* slot) {
  const std::int32_t p = *slot;
  if (p == 0) return;
  // Waits for the last holder; the record is never released again, since it is freed. The
  // name entry's removal below takes the name index's semaphore, under which a holder whose
  // release let us in may still be reading READ_S (release_use): the record outlives it.
  mdrenq(&pool_word(p, pk::tip::read_s));
  const std::int32_t names = pool_word(p, pk::tip::name_bo);
  const std::int32_t schema_cc = pool_word(p, pk::tip::schema_cc);
  dstixunload2_c(cr::pool_bytes(p, names), 0, schema_cc, cr::pool_bytes(p, names), schema_cc,
                 pool_word(p, pk::tip::table_cc), pk::tix::kind_table);
  if (const std::int32_t view = pool_word(p, pk::tip::tipvie_wo); view != 0) {
    cr::free_tree(pool_word(p, view + pk::tipvie::ast));
  }
  if (const std::int32_t checks = pool_word(p, pk::tip::tipchk_wo); checks != 0) {
    cr::free_check_trees(p, checks, pool_word(p, pk::tip::tipchk_cnt));
  }
  dgspc2_c(dbdyn2, slot, 0);
}

TAVIK_API void dsdipfree2(std::int32_t* slot) {
  const std::int32_t p = *slot;
  if (p == 0) return;
  mdrenq(&pool_word(p, pk::dip::read_s));  // and the name index's semaphore next, as for a table
  const std::int32_t names = pool_word(p, pk::dip::name_bo);
  const std::int32_t schema_cc = pool_word(p, pk::dip::schema_cc);
  dstixunload2_c(cr::pool_bytes(p, names), 0, schema_cc, cr::pool_bytes(p, names), schema_cc,
                 pool_word(p, pk::dip::domain_cc), pk::tix::kind_domain);
  cr::free_check_trees(p, pk::dip::first_dipdom, pool_word(p, pk::dip::dipdom_cnt));
  dgspc2_c(dbdyn2, slot, 0);
}

TAVIK_API void dstixfree2(std::int32_t* slot) { dgspc2_c(dbdyn2, slot, 0); }

TAVIK_API void dstipfreeall2_c(std::int32_t lowest_id) {
  cr::free_all(sys::tip_list, pk::tip::tabid, lowest_id, dstipfree2);
}
TAVIK_API void dstipfreeall2(const std::int32_t* lowest_id) { dstipfreeall2_c(*lowest_id); }
TAVIK_API void dsdipfreeall2_c(std::int32_t lowest_id) {
  cr::free_all(sys::dip_list, pk::dip::domid, lowest_id, dsdipfree2);
}
TAVIK_API void dsdipfreeall2(const std::int32_t* lowest_id) { dsdipfreeall2_c(*lowest_id); }
TAVIK_API void dstixfreeall2_c(std::int32_t lowest_id) {
  cr::free_all(sys::tix_list, pk::tix::objid, lowest_id, dstixfree2);
}
TAVIK_API void dstixfreeall2(const std::int32_t* lowest_id) { dstixfreeall2_c(*lowest_id); }
