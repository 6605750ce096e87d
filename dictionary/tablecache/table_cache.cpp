// The descriptor caches (table_cache.h): lookups, the builds of table and domain packages
// from the catalog, and the table name index.
#include "dictionary/tablecache/table_cache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dictionary/readers/catalog_query.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/readers/readers.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"
#include "services/messages/messages.h"

namespace tavik::dictionary::tablecache {
namespace {

using readers::CatalogQuery;
using services::cacherelease::ListHold;
using services::cacherelease::pool_bytes;
using services::cacherelease::pool_word;
namespace ub = exec::usr_block;
namespace sys = exec::sys;

constexpr std::int32_t no_id = -1;
constexpr std::int32_t not_found = 2;
constexpr std::int32_t table_failed = -19123;  // "Failed to load table information package for table id=<%>"
constexpr std::int32_t domain_failed =
    -19124;  // "Failed to load domain information package for domain id=<%>"
// The longest domain default the build takes, in characters; the catalog keeps no limit,
// and a longer one fails the build rather than being cut.
constexpr std::int32_t domain_default_room = 32'000;

constexpr std::int32_t bytes_of(std::int32_t words) { return 4 * words; }
constexpr std::int32_t column_bytes = bytes_of(tipcol::words);
constexpr std::int32_t index_bytes = bytes_of(tipind::words);
constexpr std::int32_t index_column_bytes = bytes_of(tipindcol::words);
constexpr std::int32_t trigger_bytes = bytes_of(tiptrg::words);
constexpr std::int32_t check_bytes = bytes_of(check_entry::words);
constexpr std::int32_t base_table_bytes = bytes_of(tip::header_words + tiptab::words);
constexpr std::int32_t view_bytes = bytes_of(tip::header_words + tipvie::words);
constexpr std::int32_t dip_fixed_bytes = bytes_of(dip::header_words);

// Writes a package error into the caller's session error record.
void post(std::int32_t session, std::int32_t code, std::int32_t id) {
  if (session <= 0) return;
  pool_word(session, ub::rvec_rcode) = code;
  pool_word(session, ub::rvec_pc) = id;
  pool_word(session, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_16];
}

void post_pool_exhausted(std::int32_t* status) {
  status[0] = services::code::pool_exhausted;
  if (status[1] > 0) pool_word(status[1], ub::rvec_rcode) = status[0];
}

// A package being built: a zero-filled pool record of a fixed size, freed unless it enters
// its cache. Every write is checked against the size, since the catalog may deliver more
// than the queries that sized the record counted.
class Package {
 public:
  explicit Package(std::int64_t bytes) {
    if (bytes > 0 && bytes <= std::numeric_limits<std::int32_t>::max()) {
      size_ = static_cast<std::int32_t>(bytes);
      dgspc2_c(dbdyn2, &p_, size_);
    }
  }
  ~Package() {
    if (p_ != 0) dgspc2_c(dbdyn2, &p_, 0);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  explicit operator bool() const { return p_ != 0; }
  std::int32_t index() const { return p_; }
  std::int32_t size() const { return size_; }
  std::int32_t release() { return std::exchange(p_, 0); }

  bool fits(std::int64_t byte_offset, std::int64_t bytes) const {
    return byte_offset >= 0 && bytes >= 0 && byte_offset + bytes <= size_;
  }
  std::int32_t& word(std::int32_t k) const { return pool_word(p_, k); }
  std::uint8_t* bytes() const { return pool_bytes(p_, 0); }
  // Copies the bytes to the running position `at`, which moves past them.
  bool append(std::int32_t& at, std::span<const std::uint8_t> from) {
    if (!fits(at, static_cast<std::int64_t>(from.size()))) return false;
    std::copy(from.begin(), from.end(), bytes() + at);
    at += static_cast<std::int32_t>(from.size());
    return true;
  }

 private:
  std::int32_t p_ = 0;
  std::int32_t size_ = 0;
};

// Links the new package at the head of the key's bucket, unless another thread entered a
// package of the same id meanwhile: then that one gains a use and is returned, and the new
// one is freed by its owner after the list is released. 0 without the cache list.
std::int32_t insert(std::int32_t field, std::int32_t id_word, std::int32_t read_s, Package& package) {
  const ListHold hold(field);
  if (!hold.exists()) return 0;
  const std::int32_t id = package.word(id_word);
  std::int32_t& head = hold.head_of_key(id);
  for (std::int32_t e = head; e != 0; e = pool_word(e, 0)) {
    if (pool_word(e, id_word) == id) {
      mdrenc(&pool_word(e, read_s));
      return e;
    }
  }
  // READ_S is 0 in the new record: its caller is its one holder.
  package.word(0) = head;
  head = package.index();
  return package.release();
}

using Load = std::int32_t (*)(std::int32_t*, std::int32_t);

std::int32_t lookup(std::int32_t* status, std::int32_t id, std::int32_t field, std::int32_t id_word,
                    std::int32_t read_s, Load load) {
  if (id == no_id) return 0;
  {
    const ListHold hold(field);
    if (!hold.exists()) {
      post_pool_exhausted(status);
      return 0;
    }
    for (std::int32_t e = hold.head_of_key(id); e != 0; e = pool_word(e, 0)) {
      if (pool_word(e, id_word) == id) {
        mdrenc(&pool_word(e, read_s));
        status[0] = 0;
        return e;
      }
    }
  }
  return load(status, id);
}

std::vector<std::uint8_t> varying_or_empty(CatalogQuery& q, std::int32_t k) {
  return q.varying(k).value_or(std::vector<std::uint8_t>{});
}
std::int32_t length_of(const std::vector<std::uint8_t>& v) { return static_cast<std::int32_t>(v.size()); }

// The table statement's row.
struct TableRow {
  bool base = false;
  std::vector<std::uint8_t> schema;
  std::vector<std::uint8_t> table;
  std::vector<std::uint8_t> creator;
  std::int32_t check_clause = 0;
  std::int32_t view_updatable = 0;
  std::int32_t with_check_option = 0;
  std::int32_t primary_key_cnt = 0;
  std::int32_t keylen = 0;
  std::int32_t columns = 0;
  std::int32_t reclen = 0;
  std::int32_t lid = 0;
  std::int32_t cardinality = -1;
  std::int32_t attribute = 0;
  std::array<std::int32_t, 3> triggers{};  // INSERT, UPDATE, DELETE
  std::int32_t primary_key_id = 0;
};

// Runs the table statement; its status (0 a row).
std::int32_t read_table_row(std::int32_t* status, std::int32_t table_id, TableRow& row) {
  enum : std::int32_t {
    out_schema = 1,
    out_table = 3,
    out_kind = 5,
    out_check = 7,
    out_updatable = 8,
    out_check_option = 9,
    out_keycols = 11,
    out_keylen = 12,
    out_columns = 13,
    out_reclen = 14,
    out_lid = 15,
    out_card = 16,
    out_bank_type = 17,
    out_insert = 18,
    out_instead_of = 21,
    out_primary_key = 22,
    out_creator = 23,
    outputs = 24
  };
  auto q = CatalogQuery::obtain(status, reader_statement::table, 1, outputs);
  if (!q) return status[0];
  q->integer(1, table_id);
  const std::int32_t s = q->open();
  if (s != 0) return s;
  const auto flag = [&q](std::int32_t k) { return q->bytes(k).value_or(std::vector<std::uint8_t>{}); };
  row.base = readers::starts_with(flag(out_kind), "T");
  row.schema = varying_or_empty(*q, out_schema);
  row.table = varying_or_empty(*q, out_table);
  row.creator = varying_or_empty(*q, out_creator);
  row.check_clause = readers::starts_with(flag(out_check), "Y") ? 1 : 0;
  if (const auto updatable = q->bytes(out_updatable); updatable && readers::compare(*updatable, "NO") == 0) {
    row.view_updatable = 0;
  } else {
    row.view_updatable = readers::compare(flag(out_instead_of), "YES") == 0 ? 2 : 1;
  }
  if (const auto option = q->bytes(out_check_option))
    row.with_check_option = readers::compare(*option, "NONE");
  row.primary_key_cnt = q->integer(out_keycols).value_or(0);
  row.keylen = q->integer(out_keylen).value_or(0);
  row.columns = q->integer(out_columns).value_or(-1);
  row.reclen = q->integer(out_reclen).value_or(0);
  row.lid = q->integer(out_lid).value_or(0);
  row.cardinality = q->statistic(out_card).value_or(-1);
  if (const auto bank_type = q->bytes(out_bank_type); bank_type && !bank_type->empty()) {
    const char* found = std::strchr(tiptab::attribute_letters, static_cast<char>((*bank_type)[0]));
    row.attribute = found != nullptr && *found != '\0'
                        ? static_cast<std::int32_t>(found - tiptab::attribute_letters) + 1
                        : 0;
  }
  for (std::int32_t e = 0; e < 3; ++e) {
    row.triggers[static_cast<std::size_t>(e)] = q->integer(out_insert + e).value_or(-1);
  }
  row.primary_key_id = q->integer(out_primary_key).value_or(0);
  const bool counts_sane = row.columns >= 0 && std::all_of(row.triggers.begin(), row.triggers.end(),
                                                           [](std::int32_t n) { return n >= 0; });
  if (q->inconsistent() || !counts_sane) return table_failed;
  return 0;
}

// The size statement's counts of a table.
struct Sizes {
  std::int32_t names = 0;
  std::int32_t defaults = 0;  // characters
  std::int32_t index_count = 0;
  std::int32_t column_count = 0;
  std::int32_t check_count = 0;
  std::int32_t low_high = 0;  // bytes, for the columns whose low value is not NULL
  // The variable part's bytes with `low_high` bytes for low and high values.
  std::int64_t bytes(std::int64_t low_high_room) const {
    return std::int64_t{names} + std::int64_t{national_bytes} * defaults +
           std::int64_t{index_bytes} * index_count + std::int64_t{index_column_bytes} * column_count +
           std::int64_t{check_bytes} * check_count + low_high_room;
  }
};

// Runs the size statement; nothing, with the error in status[0], when it gives no row or a
// count that is missing, negative or too large for one record.
std::optional<Sizes> read_sizes(std::int32_t* status, std::int32_t table_id) {
  auto q = CatalogQuery::obtain(status, reader_statement::table_sizes, 1, 6);
  if (!q) return std::nullopt;
  q->integer(1, table_id);
  const std::int32_t s = q->open();
  if (s != 0) {
    status[0] = s > 0 ? reader_code::inconsistent : s;
    return std::nullopt;
  }
  std::array<std::int32_t, 6> n{};
  for (std::size_t k = 0; k < n.size(); ++k) n[k] = q->integer(static_cast<std::int32_t>(k) + 1).value_or(-1);
  const auto [names, defaults, index_count, column_count, check_count, low_high] = n;
  const Sizes sizes{names, defaults, index_count, column_count, check_count, low_high};
  if (std::any_of(n.begin(), n.end(), [](std::int32_t v) { return v < 0; }) ||
      sizes.bytes(low_high) > std::numeric_limits<std::int32_t>::max()) {
    status[0] = reader_code::inconsistent;
    return std::nullopt;
  }
  return sizes;
}

// Failure exit A: the table statement gave no complete row. A -19123 (the statement's own
// end, or a row our checks refused) is posted in the caller's session with the table id
// that its message names.
std::int32_t table_not_loaded(std::int32_t* status, std::int32_t table_id, std::int32_t s) {
  if (s == table_failed) post(status[1], table_failed, table_id);
  status[0] = s > 0 ? not_found : s;
  return 0;
}

// Failure exit B (after the allocation, whose record the caller frees): a negative status
// stays; anything else means a part of the table came short or long.
std::int32_t table_incomplete(std::int32_t* status, std::int32_t table_id, std::int32_t s) {
  if (s < 0) {
    status[0] = s;
    return 0;
  }
  status[0] = table_failed;
  post(status[1], table_failed, table_id);
  return 0;
}

// Fills the column entries from word `at` and their names, defaults and low and high values
// from byte `p` on; the next free word after them, or the failing status.
std::int32_t fill_columns(std::int32_t* status, const TableRow& row, Package& package, std::int32_t& at,
                          std::int32_t& p, std::int32_t name_bo) {
  const std::int32_t first = row.base && row.primary_key_id == 0 ? 0 : 1;
  std::array<std::uint8_t, name_bytes> name{};
  std::array<std::uint8_t, lowhigh_bytes> low_high{};
  const std::int32_t table_id = package.word(tip::tabid);
  for (std::int32_t k = 0; k < row.columns; ++k, at += tipcol::words) {
    if (bytes_of(at + tipcol::words) > name_bo) return reader_code::does_not_fit;
    std::int32_t* entry = &package.word(at);
    std::int32_t st[2] = {0, status[1]};
    std::int32_t name_length = 0;
    std::int32_t number = first + k;
    std::int32_t default_cc = (package.size() - p) / national_bytes;
    ddlca1_c(st, table_id, name.data(), &name_length, &number, entry, package.bytes(), p, &default_cc,
             low_high.data());
    if (st[0] != 0) return st[0];
    if (default_cc > 0) {
      entry[tipcol::default_bo] = p;
      entry[tipcol::default_cc] = default_cc;
      p += national_bytes * default_cc;
    }
    entry[tipcol::name_hash] = dstiphash1_c(name.data(), 0, name_length);
    entry[tipcol::name_bo] = p;
    entry[tipcol::name_cc] = name_length;
    if (!package.append(p, std::span(name.data(), static_cast<std::size_t>(name_length)))) {
      return reader_code::does_not_fit;
    }
    if (entry[tipcol::cardinality] > 0) {
      entry[tipcol::lowhigh_bo] = p;
      if (!package.append(p, low_high)) return reader_code::does_not_fit;
    }
  }
  return 0;
}

// The trigger entries from word `at`, grouped by event; 0, or the failing status.
std::int32_t fill_triggers(std::int32_t* status, const TableRow& row, Package& package, std::int32_t& at,
                           std::int32_t name_bo) {
  const std::int32_t table_id = package.word(tip::tabid);
  for (std::int32_t event = 1; event <= 3; ++event) {
    std::int32_t st[2] = {0, status[1]};
    for (std::int32_t k = 0; k < row.triggers[static_cast<std::size_t>(event - 1)];
         ++k, at += tiptrg::words) {
      if (bytes_of(at + tiptrg::words) > name_bo) return reader_code::does_not_fit;
      ddltr1_c(st, table_id, event, &package.word(at + tiptrg::read_first));
      // 0 here means no trigger came: fewer rows than the table row counted.
      if (st[0] < 1) return st[0] < 0 ? st[0] : reader_code::no_row;
      if (package.word(tip::tiptrg_wo) == 0) package.word(tip::tiptrg_wo) = at;
      package.word(at + tiptrg::event) = event;
    }
  }
  return 0;
}

// Reads `count` check constraint ids of a table (kind 1) or domain (kind 2) into the check
// entries from word `at`, which must end by byte `end`; 0, or the failing status.
std::int32_t fill_checks(std::int32_t session, std::int32_t kind, std::int32_t object_id, std::int32_t count,
                         Package& package, std::int32_t at, std::int32_t end) {
  std::int32_t id = 0;
  for (std::int32_t k = 0; k < count; ++k, at += check_entry::words) {
    if (bytes_of(at + check_entry::words) > end) return reader_code::does_not_fit;
    std::int32_t st[2] = {0, session};
    ddlcc1_c(st, kind, object_id, &id);
    if (st[0] != 0) return st[0];
    package.word(at + check_entry::id) = id;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::dictionary::tablecache

namespace tc = tavik::dictionary::tablecache;
namespace pk = tavik::dictionary;

TAVIK_API std::int32_t ddtiplookup2_c(std::int32_t* status, std::int32_t table_id) {
  return tc::lookup(status, table_id, tc::sys::tip_list, pk::tip::tabid, pk::tip::read_s, ddtipload2_c);
}

TAVIK_API std::int32_t dddiplookup2_c(std::int32_t* status, std::int32_t domain_id) {
  return tc::lookup(status, domain_id, tc::sys::dip_list, pk::dip::domid, pk::dip::read_s, dddipload2_c);
}

TAVIK_API void ddtipsize1_c(std::int32_t* status, std::int32_t table_id, std::int32_t* indexes,
                            std::int32_t* index_columns, std::int32_t* checks) {
  const auto sizes = tc::read_sizes(status, table_id);
  if (!sizes) return;
  *indexes = sizes->index_count;
  *index_columns = sizes->column_count;
  *checks = sizes->check_count;
  status[0] = static_cast<std::int32_t>(sizes->bytes(sizes->low_high));  // checked to fit
}

TAVIK_API std::int32_t ddtipload2_c(std::int32_t* status, std::int32_t table_id) {
  namespace tip = pk::tip;
  tc::TableRow row;
  if (const std::int32_t s = tc::read_table_row(status, table_id, row); s != 0) {
    return tc::table_not_loaded(status, table_id, s);
  }
  const auto sizes = tc::read_sizes(status, table_id);
  if (!sizes) return 0;
  const std::int32_t indexes = sizes->index_count;
  const std::int32_t index_columns = sizes->column_count;
  const std::int32_t checks = sizes->check_count;
  const std::int32_t triggers = row.triggers[0] + row.triggers[1] + row.triggers[2];
  const std::int32_t base = row.base ? tc::base_table_bytes : tc::view_bytes;
  const std::int64_t name_bo =
      std::int64_t{base} + std::int64_t{tc::column_bytes} * row.columns +
      std::int64_t{tc::index_bytes} * indexes + std::int64_t{tc::index_column_bytes} * index_columns +
      std::int64_t{tc::trigger_bytes} * triggers + std::int64_t{tc::check_bytes} * checks;
  // A column keeps low and high values when it has statistics (a cardinality above 0), even
  // when its values are all NULL and so is its low value, which the size statement does not
  // count: the room is that of every column that may have them.
  const std::int64_t low_high_room = std::int64_t{pk::lowhigh_bytes} * row.columns;
  const std::int64_t size = std::int64_t{base} + tc::length_of(row.schema) + tc::length_of(row.table) +
                            tc::length_of(row.creator) + std::int64_t{tc::column_bytes} * row.columns +
                            std::int64_t{tc::trigger_bytes} * triggers + sizes->bytes(low_high_room);
  tc::Package package(size);
  if (!package) {
    tc::post_pool_exhausted(status);
    return 0;
  }
  package.word(tip::tipsize) = package.size();
  package.word(tip::tabid) = table_id;
  package.word(tip::schema_cc) = tc::length_of(row.schema);
  package.word(tip::table_cc) = tc::length_of(row.table);
  package.word(tip::creator_cc) = tc::length_of(row.creator);
  std::int32_t at = tip::header_words;  // the next free word
  if (row.base) {
    namespace tt = pk::tiptab;
    package.word(tip::type) = tip::type_base;
    package.word(tip::tiptab_wo) = at;
    package.word(at + tt::lid) = row.lid;
    package.word(at + tt::attribute) = row.attribute;
    package.word(at + tt::keylen) = row.keylen;
    package.word(at + tt::reclen) = row.reclen;
    package.word(at + tt::cardinality) = row.cardinality;
    package.word(at + tt::primary_key_id) = row.primary_key_id;
    package.word(at + tt::check_clause) = row.check_clause;
    package.word(at + tt::primary_key_cnt) = row.primary_key_cnt;
    at += tt::words;
  } else {
    namespace tv = pk::tipvie;
    package.word(tip::type) = tip::type_view;
    package.word(tip::tipvie_wo) = at;
    package.word(at + tv::view_updatable) = row.view_updatable;
    package.word(at + tv::with_check_option) = row.with_check_option;
    at += tv::words;
  }
  const auto names_at = static_cast<std::int32_t>(name_bo);
  package.word(tip::name_bo) = names_at;
  std::int32_t p = names_at;
  for (const auto* name : {&row.schema, &row.table, &row.creator}) {
    if (!package.append(p, *name))
      return tc::table_incomplete(status, table_id, pk::reader_code::does_not_fit);
  }
  package.word(tip::tipcol_cnt) = row.columns;
  package.word(tip::tiptrg_insert_cnt) = row.triggers[0];
  package.word(tip::tiptrg_update_cnt) = row.triggers[1];
  package.word(tip::tiptrg_delete_cnt) = row.triggers[2];
  package.word(tip::tipcol_wo) = at;
  if (const std::int32_t s = tc::fill_columns(status, row, package, at, p, names_at); s != 0) {
    return tc::table_incomplete(status, table_id, s);
  }
  if (indexes > 0) {
    const std::int32_t words = pk::tipind::words * indexes + pk::tipindcol::words * index_columns;
    if (tc::bytes_of(at + words) > names_at) {
      return tc::table_incomplete(status, table_id, pk::reader_code::does_not_fit);
    }
    package.word(tip::tipind_wo) = at;
    package.word(tip::tipind_cnt) = indexes;
    std::int32_t st[2] = {0, status[1]};
    std::int32_t read = indexes;
    ddlci1_c(st, table_id, &read, &package.word(at), words);
    if (st[0] != 0 || read != indexes) return tc::table_incomplete(status, table_id, st[0]);
    at += words;
  }
  if (const std::int32_t s = tc::fill_triggers(status, row, package, at, names_at); s != 0) {
    return tc::table_incomplete(status, table_id, s);
  }
  if (checks > 0) {
    package.word(tip::tipchk_wo) = at;
    package.word(tip::tipchk_cnt) = checks;
    if (const std::int32_t s = tc::fill_checks(status[1], 1, table_id, checks, package, at, names_at);
        s != 0) {
      return tc::table_incomplete(status, table_id, s);
    }
  }
  const std::int32_t entered = tc::insert(tc::sys::tip_list, tip::tabid, tip::read_s, package);
  if (entered == 0) {
    tc::post_pool_exhausted(status);
    return 0;
  }
  status[0] = 0;
  return entered;
}

TAVIK_API std::int32_t dddipload2_c(std::int32_t* status, std::int32_t domain_id) {
  namespace dip = pk::dip;
  namespace dd = pk::domain_desc;
  const std::int32_t session = status[1];
  const auto failed = [status, session, domain_id](std::int32_t s) {
    if (s < 0) {
      status[0] = s;
    } else {
      status[0] = tc::domain_failed;
      tc::post(session, tc::domain_failed, domain_id);
    }
    return 0;
  };
  constexpr std::int32_t domain_kind = 2;
  std::int32_t checks = 0;
  for (std::int32_t id = 0;;) {
    std::int32_t st[2] = {0, session};
    const std::int32_t previous = id;
    ddlcc1_c(st, domain_kind, domain_id, &id);
    if (st[0] < 0) return failed(st[0]);
    if (st[0] > 0) break;
    // Each id follows the one asked with: a query that repeats itself would never end.
    if (id <= previous) return failed(pk::reader_code::inconsistent);
    ++checks;
  }
  std::array<std::uint8_t, pk::name_bytes> creator{};
  std::array<std::uint8_t, pk::name_bytes> schema{};
  std::array<std::uint8_t, pk::name_bytes> domain{};
  std::int32_t creator_cc = 0;
  std::int32_t schema_cc = 0;
  std::int32_t domain_cc = 0;
  std::array<std::int32_t, dd::words> description{};
  std::vector<std::uint8_t> default_text(
      static_cast<std::size_t>(pk::national_bytes * tc::domain_default_room));
  std::int32_t default_cc = tc::domain_default_room;
  std::int32_t st[2] = {0, session};
  ddldi1_c(st, domain_id, creator.data(), &creator_cc, schema.data(), &schema_cc, domain.data(), &domain_cc,
           description.data(), default_text.data(), &default_cc);
  if (st[0] < 0 || st[0] > 1) return failed(st[0]);
  const std::int32_t names_at = tc::dip_fixed_bytes + tc::check_bytes * checks;
  tc::Package package(std::int64_t{names_at} + schema_cc + domain_cc + creator_cc +
                      std::int64_t{pk::national_bytes} * default_cc);
  if (!package) {
    tc::post_pool_exhausted(status);
    return 0;
  }
  package.word(dip::domid) = domain_id;
  package.word(dip::dipsize) = package.size();
  std::copy(description.begin(), description.end(), &package.word(dip::description));
  package.word(dip::dipdom_cnt) = checks;
  if (const std::int32_t s =
          tc::fill_checks(session, domain_kind, domain_id, checks, package, dip::first_dipdom, names_at);
      s != 0) {
    return failed(s);
  }
  package.word(dip::name_bo) = names_at;
  package.word(dip::schema_cc) = schema_cc;
  package.word(dip::domain_cc) = domain_cc;
  package.word(dip::creator_cc) = creator_cc;
  std::int32_t p = names_at;
  const auto name = [](const auto& buffer, std::int32_t length) {
    return std::span(buffer.data(), static_cast<std::size_t>(length));
  };
  if (!package.append(p, name(schema, schema_cc)) || !package.append(p, name(domain, domain_cc)) ||
      !package.append(p, name(creator, creator_cc))) {
    return failed(pk::reader_code::does_not_fit);
  }
  if (default_cc > 0) {
    package.word(dip::default_bo) = p;
    package.word(dip::default_cc) = default_cc;
    if (!package.append(p, name(default_text, pk::national_bytes * default_cc))) {
      return failed(pk::reader_code::does_not_fit);
    }
  }
  const std::int32_t entered = tc::insert(tc::sys::dip_list, dip::domid, dip::read_s, package);
  if (entered == 0) {
    tc::post_pool_exhausted(status);
    return 0;
  }
  status[0] = 0;
  return entered;
}

TAVIK_API void ddtixload2_c(std::int32_t* status, std::int32_t object_id, const std::uint8_t* schema,
                            std::int32_t schema_offset, std::int32_t schema_length, const std::uint8_t* name,
                            std::int32_t name_offset, std::int32_t name_length, std::int32_t kind) {
  namespace tix = pk::tix;
  schema_length = std::max(schema_length, 0);
  name_length = std::max(name_length, 0);
  tc::Package entry(std::int64_t{tix::fixed_bytes} + schema_length + name_length);
  if (!entry) {
    tc::post_pool_exhausted(status);
    return;
  }
  const std::int32_t hash =
      dstiphash2_c(schema, schema_offset, schema_length, name, name_offset, name_length);
  entry.word(tix::name_hash) = hash;
  entry.word(tix::objid) = object_id;
  entry.word(tix::type) = kind;
  entry.word(tix::schema_cc) = schema_length;
  entry.word(tix::object_cc) = name_length;
  std::int32_t p = tc::bytes_of(tix::name);
  entry.append(p, std::span(schema + schema_offset, static_cast<std::size_t>(schema_length)));
  entry.append(p, std::span(name + name_offset, static_cast<std::size_t>(name_length)));
  status[0] = 0;
  const tc::ListHold hold(tc::sys::tix_list);
  if (!hold.exists()) return;
  std::int32_t& head = hold.head_of_key(hash);
  for (std::int32_t e = head; e != 0; e = tc::pool_word(e, tix::next)) {
    // A colliding name stays out: it only costs its later lookups a catalog query.
    if (tc::pool_word(e, tix::name_hash) == hash) return;
  }
  entry.word(tix::next) = head;
  head = entry.release();
}

TAVIK_API std::int32_t ddtixlookup2_c(const std::uint8_t* schema, std::int32_t schema_offset,
                                      std::int32_t schema_length, const std::uint8_t* name,
                                      std::int32_t name_offset, std::int32_t name_length, std::int32_t kind) {
  const auto [s, n, hash] = tavik::services::cacherelease::name_key(schema, schema_offset, schema_length, name,
                                                                   name_offset, name_length);
  const tc::ListHold hold(tc::sys::tix_list);
  if (!hold.exists()) return 0;
  for (std::int32_t e = hold.head_of_key(hash); e != 0; e = tc::pool_word(e, pk::tix::next)) {
    if (tavik::services::cacherelease::tix_matches(e, hash, s, n, kind))
      return tc::pool_word(e, pk::tix::objid);
  }
  return 0;
}
