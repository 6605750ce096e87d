// The compilers' readers of tables, columns, indexes, triggers, checks, stored trees and
// domains (compiler_readers.h).
#include "dictionary/compreaders/compiler_readers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "dictionary/compreaders/reader_support.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/readers/catalog_query.h"
#include "dictionary/readers/readers.h"
#include "dictionary/tablecache/table_cache.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/row_changes.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/databank_requests.h"
#include "server/requests/statement_close.h"
#include "services/cacherelease/cache_release.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"

namespace tavik::dictionary::compreaders {
namespace {

using readers::CatalogQuery;
namespace st_ = services::dbfiles::statistics;

// An entry that a package lacks. Several readers also answer this when the package itself cannot
// be had.
constexpr std::int32_t not_found = 1;
// The table or domain itself does not exist.
constexpr std::int32_t no_object = 2;

// A negative length counts as empty; converted as it is, it would become a huge size.
std::span<const std::uint8_t> bytes_of(const std::uint8_t* p, std::int32_t length) {
  return {p, static_cast<std::size_t>(std::max(length, 0))};
}

// --- Names --------------------------------------------------------------------------------

using CatalogLookup = void (*)(std::int32_t*, const std::uint8_t*, std::int32_t, std::int32_t,
                               const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t*);

// The id of a name of that name-index kind in one schema: the name index, else the catalog.
// 0 when there is none; nothing with status[0] set on a catalog error. A name the catalog
// lacks is remembered, so that the next lookups of it ask the catalog again only once a
// commit may have changed it.
std::optional<std::int32_t> find_in(std::int32_t* status, std::span<const std::uint8_t> schema,
                                    std::span<const std::uint8_t> name, std::int32_t kind, CatalogLookup catalog) {
  const auto schema_length = static_cast<std::int32_t>(schema.size());
  const auto name_length = static_cast<std::int32_t>(name.size());
  // The index is asked first because a hit saves the catalog query; 0 means the index does not
  // know the name, not that the object is missing.
  if (const std::int32_t id = ddtixlookup2_c(schema.data(), 0, schema_length, name.data(), 0, name_length, kind);
      id != 0) {
    return id;
  }
  // The same object answers before the query whether the name is known to be absent and records
  // the miss after it.
  const AbsenceCheck absence(status[1]);
  const AbsenceKey key{kind, {}, schema, name};
  if (absence.known(key)) return 0;
  // The lookup gets a status of its own, with the caller's session in word 1, so that a positive
  // "no row" code does not reach the caller. Only negative codes are handed on.
  std::int32_t st[2] = {0, status[1]};
  std::int32_t id = 0;
  catalog(st, schema.data(), 0, schema_length, name.data(), 0, name_length, &id);
  if (st[0] < 0) {
    status[0] = st[0];
    return std::nullopt;
  }
  // A positive code or an id of 0 falls through and is remembered as absent.
  if (st[0] == 0 && id != 0) return id;
  absence.found_absent(key);
  return 0;
}

// A name with its schema, or along the search path when the schema is empty: the id, 0 when
// it resolves to nothing, nothing on an error.
std::optional<std::int32_t> resolve(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                                    const std::uint8_t* name, std::int32_t name_length, std::int32_t kind,
                                    CatalogLookup catalog) {
  // No catalog name is longer than a name buffer.
  if (name_length > name_bytes || schema_length > name_bytes) return 0;
  const auto wanted = bytes_of(name, name_length);
  // With a schema given the search path plays no part, so a miss there is final.
  if (schema_length >= 1) return find_in(status, bytes_of(schema, schema_length), wanted, kind, catalog);
  const SearchPath path(status[1]);
  // Schemas are tried in path order and the first hit wins. An error stops the search as well, so
  // that a later schema's object is not taken for one that an earlier schema might hold.
  for (std::int32_t k = 0; k < path.count(); ++k) {
    const auto id = find_in(status, path.schema(k), wanted, kind, catalog);
    if (!id || *id != 0) return id;
  }
  return 0;
}

// Runs a name statement with the schema and name in parameters 1 and 3: the query after a
// row, whose output 1 is the object's id (in *id); nothing with status[0] set otherwise.
std::optional<CatalogQuery> run_by_name(std::int32_t* status, std::int32_t n, std::int32_t outputs,
                                        std::span<const std::uint8_t> schema, std::span<const std::uint8_t> name,
                                        std::int32_t* id) {
  *id = 0;
  // A varying value takes two places: the four parameters are 1 and 2 for the schema, 3 and 4 for
  // the name.
  auto q = CatalogQuery::obtain(status, n, 4, outputs);
  if (!q) return std::nullopt;
  q->varying(1, schema);
  q->varying(3, name);
  // Any status but 0, be it no row or an error, goes to the caller as it is, with the id still 0.
  status[0] = q->open();
  if (status[0] != 0) return std::nullopt;
  const auto found = q->integer(1);
  // A row without a readable id is reported as an inconsistent catalog and not as a missing
  // object.
  if (!found) {
    status[0] = reader_code::inconsistent;
    return std::nullopt;
  }
  *id = *found;
  return q;
}

// Copies a package's stored schema and object names into the caller's buffers.
void copy_names(const Held& p, std::int32_t name_bo, std::int32_t schema_cc, std::int32_t object_cc,
                std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name, std::int32_t* name_length) {
  // The object name follows the schema name without a gap: a schema of 5 bytes at 100 puts the
  // name at 105. The second copy therefore steps by the stored schema length, not by the one cut
  // to the buffer.
  const std::int32_t at = p.word(name_bo);
  *schema_length = std::min(p.word(schema_cc), name_bytes);
  *name_length = std::min(p.word(object_cc), name_bytes);
  std::copy_n(p.bytes(at), *schema_length, schema);
  std::copy_n(p.bytes(at + p.word(schema_cc)), *name_length, name);
}

// A default of a package (3 bytes a character) into the caller's buffer: its characters.
std::int32_t copy_default(const Held& p, std::int32_t default_bo, std::int32_t default_cc, std::uint8_t* to) {
  const std::int32_t at = p.word(default_bo);
  // Offset 0 means no default and gives 0 characters. The limit and the result count characters,
  // the copy counts bytes: 10 characters copy 30 bytes.
  const std::int32_t characters = at == 0 ? 0 : std::min(p.word(default_cc), compiler_default_characters);
  std::copy_n(p.bytes(at), national_bytes * characters, to);
  return characters;
}

// --- Statistics ----------------------------------------------------------------------------

// The kernel's statistics of table or index `object` (kind 1 table, 2 index) of databank
// `lid`, with the databank opened for the session meanwhile: 0 and the eight words, or the
// error.
std::int32_t read_statistics(std::int32_t session, std::int32_t lid, std::int32_t object, std::int32_t kind,
                             std::array<std::int32_t, st_::words>& out) {
  namespace dr = exec::databank_request;
  constexpr std::int32_t open_for_statistics = 3;
  constexpr std::int32_t close_now = 0;
  constexpr std::int32_t no_sequence = -1;
  std::array<std::int32_t, dr::open_words> open{};
  open[dr::mode] = open_for_statistics;
  open[dr::usr] = session;
  open[dr::lid] = lid;
  dsodb3(open.data());
  // The mode word comes back as the result. After a failed open there is nothing to close, so this
  // returns at once.
  if (open[dr::mode] != 0) return open[dr::mode];
  std::int32_t st[2] = {0, session};
  std::array<std::int32_t, 3> table{};
  table[services::dbfiles::statistics_table::lid] = lid;
  table[services::dbfiles::statistics_table::tname] = object;
  table[services::dbfiles::statistics_table::type] = kind;
  dsstt2(st, table.data(), out.data());
  // The close runs even when the statistics failed, since otherwise the databank would stay open
  // for the session.
  std::array<std::int32_t, dr::close_words> close{};
  close[dr::mode] = close_now;
  close[dr::usr] = session;
  close[dr::lid] = lid;
  close[dr::seqno] = no_sequence;
  dscdb3(close.data());
  // The error of the statistics goes before one of the close, but a failed close alone also fails
  // the call.
  return st[0] != 0 ? st[0] : close[dr::mode];
}

// Statistics words 2, 0 and 1 to description words at, at + 1, at + 2; the catalog's
// cardinality gives way to the kernel's middle estimate when it lies outside its bounds.
void apply_statistics(const std::array<std::int32_t, st_::words>& s, std::int32_t* description, std::int32_t at,
                      std::int32_t cardinality_word) {
  description[at] = s[st_::levels];
  description[at + 1] = s[st_::index_page_bytes];
  description[at + 2] = s[st_::data_page_bytes];
  std::int32_t& cardinality = description[cardinality_word];
  // With bounds 900 and 1100 and a middle of 1000, a catalog value of 950 stays and one of 500
  // becomes 1000.
  if (cardinality < s[st_::low] || cardinality > s[st_::high]) cardinality = s[st_::mid];
}

// --- Package entries ---------------------------------------------------------------------------

// The word offset of the n-th index entry of a base table's package, 0 when there is none.
std::int32_t index_at(const Held& p, std::int32_t n) {
  // Views have no index entries, and numbers outside the list give 0 as well. Callers rely on that
  // 0 to end their loops.
  if (!p.base_table() || n < 0 || n >= p.word(tip::tipind_cnt)) return 0;
  std::int32_t at = p.word(tip::tipind_wo);
  // Entries differ in length, each being a fixed head followed by its column entries, so the n-th
  // is reached only by walking. After entries with 2 and 1 columns, entry 2 starts two heads and
  // three column entries past the first.
  for (std::int32_t k = 0; k < n; ++k) at += tipind::words + tipindcol::words * p.word(at + tipind::column_cnt);
  return at;
}

// The check entries of a table (domain id 0) or domain package: first word and count.
std::pair<std::int32_t, std::int32_t> checks_of(const Held& p, bool domain) {
  // A domain package has its checks at a fixed word, a table package at an offset kept in its
  // head.
  if (domain) return {dip::first_dipdom, p.word(dip::dipdom_cnt)};
  return {p.word(tip::tipchk_wo), p.word(tip::tipchk_cnt)};
}

// The cache slot of a stored tree: AST_LENGTH and AST words of the view record or of the
// check entry, or none.
struct TreeSlot {
  // Both pointers lead into the package's own words, so callers keep their Held while they use
  // them. Both are null when there is nowhere to cache the tree.
  std::int32_t* length = nullptr;
  std::int32_t* ast = nullptr;
};
TreeSlot tree_slot(const Held& p, std::int32_t object_id, std::int32_t sub_object_id, std::int32_t kind) {
  if (!p || (kind != Held::table && kind != Held::domain)) return {};
  // A table package asked for its own id means the tree of a view; a base table has none. Any
  // other sub-object id is looked for among the checks.
  if (kind == Held::table && sub_object_id == object_id) {
    if (p.base_table()) return {};
    const std::int32_t at = p.word(tip::tipvie_wo);
    return {&p.word(at + tipvie::ast_length), &p.word(at + tipvie::ast)};
  }
  const auto [first, count] = checks_of(p, kind == Held::domain);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t at = first + k * check_entry::words;
    if (p.word(at + check_entry::id) == sub_object_id) {
      return {&p.word(at + check_entry::ast_length), &p.word(at + check_entry::ast)};
    }
  }
  return {};
}

// Several threads may fill a slot while others read it. Acquire here pairs with release in store,
// so a reader that sees a stored value also sees what was written before it. The cast is needed
// because atomic_ref is taken on a non-const word, though load changes nothing.
std::int32_t load(const std::int32_t* word) {
  return std::atomic_ref<std::int32_t>(*const_cast<std::int32_t*>(word)).load(std::memory_order_acquire);
}
void store(std::int32_t* word, std::int32_t value) {
  std::atomic_ref<std::int32_t>(*word).store(value, std::memory_order_release);
}

}  // namespace
}  // namespace tavik::dictionary::compreaders

namespace cr = tavik::dictionary::compreaders;
namespace pk = tavik::dictionary;
using cr::Held;

// The catalog half of a table lookup, which resolve calls after the name index has missed. It puts
// the name found into that index, so that the next lookup can end there.
TAVIK_API void ddlta1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_offset,
                        std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_offset,
                        std::int32_t name_length, std::int32_t* table_id) {
  auto q = cr::run_by_name(status, pk::reader_statement::table_by_name, 5,
                           cr::bytes_of(schema + schema_offset, schema_length),
                           cr::bytes_of(name + name_offset, name_length), table_id);
  if (!q) return;
  // The names are taken from the row, so the index receives them as the catalog stores them and
  // not as the caller passed them.
  const auto stored_schema = q->varying(2);
  const auto stored_name = q->varying(4);
  // run_by_name has already set the id, so it is cleared again when a name is unreadable or longer
  // than a name buffer.
  if (!stored_schema || !stored_name || stored_schema->size() > pk::name_bytes ||
      stored_name->size() > pk::name_bytes) {
    *table_id = 0;
    status[0] = pk::reader_code::inconsistent;
    return;
  }
  std::int32_t st[2] = {0, status[1]};
  ddtixload2_c(st, *table_id, stored_schema->data(), 0, static_cast<std::int32_t>(stored_schema->size()),
               stored_name->data(), 0, static_cast<std::int32_t>(stored_name->size()), pk::tix::kind_table);
  // A name left out of the index only costs its next lookup a catalog query.
  status[0] = 0;
}

// Describes a table or view found by name or, with both lengths below 1, by the id in the
// description. Names and lengths go both ways: the stored ones replace the caller's, so a name
// resolved along the search path comes back with its schema.
TAVIK_API void ddlta2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* kind, std::int32_t* description) {
  namespace td = cr::table_description;
  // On entry status[0] is a switch for the kernel's statistics. It must be read before the calls
  // below reuse the word for results.
  const bool statistics = status[0] != 0;
  std::int32_t id = description[td::id];
  if (*schema_length >= 1 || *name_length >= 1) {
    const auto found =
        cr::resolve(status, schema, *schema_length, name, *name_length, pk::tix::kind_table, ddlta1_c);
    if (!found) return;
    if (*found == 0) {
      status[0] = cr::no_object;
      return;
    }
    id = *found;
  }
  status[0] = 0;
  const Held p(status, Held::table, id);
  if (!p) {
    // A status still 0 after a failed hold means that the object is missing; a real error is left
    // as it is.
    if (status[0] == 0) status[0] = cr::no_object;
    return;
  }
  cr::copy_names(p, pk::tip::name_bo, pk::tip::schema_cc, pk::tip::table_cc, schema, schema_length, name,
                 name_length);
  // The id was taken from this same area above, so clearing must not come earlier.
  std::fill_n(description, td::words, 0);
  description[td::id] = id;
  description[td::columns] = p.word(pk::tip::tipcol_cnt);
  // The three trigger counts stand next to each other in the package, beginning with insert.
  for (std::int32_t e = 0; e < 3; ++e) description[td::triggers + e] = p.word(pk::tip::tiptrg_insert_cnt + e);
  // -1 stands for statistics not read. It remains when the caller did not ask for them and for
  // views.
  std::fill_n(description + td::statistics, 3, -1);
  if (!p.base_table()) {
    namespace tv = pk::tipvie;
    *kind = cr::kind_view;
    const std::int32_t at = p.word(pk::tip::tipvie_wo);
    description[td::view_updatable] = p.word(at + tv::view_updatable);
    description[td::with_check_option] = p.word(at + tv::with_check_option);
    // A view has no rows of its own in a databank, so these figures are -1 and the branch returns
    // before the statistics, even when they were asked for.
    for (const std::int32_t k : {td::cardinality, td::keylen, td::primary_key_cnt, td::reclen, td::lid, td::attribute})
      description[k] = -1;
    status[0] = 0;
    return;
  }
  namespace tt = pk::tiptab;
  *kind = cr::kind_base_table;
  description[td::check_clause] = p.table_word(tt::check_clause);
  description[td::cardinality] = p.table_word(tt::cardinality);
  description[td::keylen] = p.table_word(tt::keylen);
  description[td::primary_key_cnt] = p.table_word(tt::primary_key_cnt);
  description[td::reclen] = p.table_word(tt::reclen);
  description[td::lid] = p.table_word(tt::lid);
  description[td::attribute] = p.table_word(tt::attribute);
  description[td::primary_key_id] = p.table_word(tt::primary_key_id);
  if (statistics) {
    constexpr std::int32_t kernel_table = 1;
    std::array<std::int32_t, cr::st_::words> s{};
    // Uses the databank id just copied from the package. On an error the description is already
    // filled, so callers must go by the status.
    status[0] = cr::read_statistics(status[1], description[td::lid], id, kernel_table, s);
    if (status[0] != 0) return;
    cr::apply_statistics(s, description, td::statistics, td::cardinality);
  }
  status[0] = 0;
}

// Finds a column by name when a name is given, otherwise by number, and returns the stored name
// and number through the same arguments.
TAVIK_API void ddlca2_c(std::int32_t* status, std::int32_t table_id, std::uint8_t* name, std::int32_t* name_length,
                        std::int32_t* column_number, std::int32_t* description, std::uint8_t* default_text,
                        std::int32_t* default_length, std::uint8_t* low_high) {
  namespace col = pk::tipcol;
  std::int32_t st[2] = {0, status[1]};
  const Held p(st, Held::table, table_id);
  // Set ahead so that each early return below reports it. A failure to get the package stays in
  // the local status and gives the same answer.
  status[0] = cr::not_found;
  if (!p) return;
  const std::int32_t count = p.word(pk::tip::tipcol_cnt);
  const std::int32_t first = p.word(pk::tip::tipcol_wo);
  // Column 0 of a base table without primary key is its internal key.
  const std::int32_t shift = p.base_table() && p.table_word(pk::tiptab::primary_key_id) == 0 ? 1 : 0;
  std::int32_t position = 0;  // 1-based entry
  if (*name_length > 0) {
    if (*name_length > pk::name_bytes) return;
    const std::int32_t hash = dstiphash1_c(name, 0, *name_length);
    for (std::int32_t k = 0; k < count && position == 0; ++k) {
      const std::int32_t at = first + k * col::words;
      // Hash and length are compared first, so the bytes are compared only for likely matches. The
      // hash must be the one the package was built with, or no name would be found.
      if (p.word(at + col::name_hash) == hash && p.word(at + col::name_cc) == *name_length &&
          std::equal(name, name + *name_length, p.bytes(p.word(at + col::name_bo)))) {
        position = k + 1;
      }
    }
  } else {
    // With an internal key the shift is 1, so column 0 is entry 1 and column 3 is entry 4; without
    // one, column 3 is entry 3. The shift is taken off again when the number is returned.
    position = *column_number + shift;
  }
  // Catches both a name without a match, which leaves 0, and a number outside the table.
  if (position < 1 || position > count) return;
  const std::int32_t at = first + (position - 1) * col::words;
  *name_length = std::min(p.word(at + col::name_cc), pk::name_bytes);
  std::copy_n(p.bytes(p.word(at + col::name_bo)), *name_length, name);
  *column_number = position - shift;
  std::copy_n(&p.word(at), col::read_words, description);
  *default_length = cr::copy_default(p, at + col::default_bo, at + col::default_cc, default_text);
  if (const std::int32_t low_high_at = p.word(at + col::lowhigh_bo); low_high_at != 0) {
    std::copy_n(p.bytes(low_high_at), pk::lowhigh_bytes, low_high);
  } else {
    // Without stored bounds the low value is all zero bytes and the high one all 0xFF, the widest
    // range when compared byte by byte.
    std::fill_n(low_high, pk::value_bytes, std::uint8_t{0});
    std::fill_n(low_high + pk::value_bytes, pk::value_bytes, std::uint8_t{0xFF});
  }
  status[0] = 0;
}

TAVIK_API void ddlia2_c(std::int32_t* status, std::int32_t table_id, std::int32_t index_id,
                        std::int32_t* index_kind, std::int32_t* description) {
  namespace ind = pk::tipind;
  namespace id_ = cr::index_description;
  // As in ddlta2, the incoming status word asks for statistics and must be read before it is
  // overwritten.
  const bool statistics = status[0] != 0;
  std::int32_t st[2] = {0, status[1]};
  const Held p(st, Held::table, table_id);
  status[0] = cr::not_found;
  if (!p || !p.base_table()) return;
  std::int32_t at = 0;
  // index_at returns 0 past the last entry, which ends the loop with at as 0; a match leaves it
  // with at on the entry.
  for (std::int32_t n = 0; (at = cr::index_at(p, n)) != 0; ++n) {
    if (p.word(at + ind::index_id) == index_id) break;
  }
  if (at == 0) return;
  description[id_::cardinality] = p.word(at + ind::cardinality);
  description[id_::keylen] = p.word(at + ind::keylen);
  description[id_::keycolumns] = p.word(at + ind::keycolumns);
  description[id_::reclen] = p.word(at + ind::reclen);
  description[id_::reccolumns] = p.word(at + ind::reccolumns);
  // An index has no databank id or attribute of its own here, so both come from its table.
  description[id_::lid] = p.table_word(pk::tiptab::lid);
  description[id_::attribute] = p.table_word(pk::tiptab::attribute);
  if (statistics) {
    // The primary key is stored as the table itself.
    constexpr std::int32_t kernel_table = 1;
    constexpr std::int32_t kernel_index = 2;
    // The kind passed by the caller decides this, not the entry's own type. For a primary key the
    // kernel is asked about the table id as a table, otherwise about the index id as an index.
    const bool primary = *index_kind == ind::primary_key;
    std::array<std::int32_t, cr::st_::words> s{};
    status[0] = cr::read_statistics(status[1], description[id_::lid], primary ? table_id : index_id,
                                    primary ? kernel_table : kernel_index, s);
    if (status[0] != 0) return;
    cr::apply_statistics(s, description, id_::statistics, id_::cardinality);
  }
  status[0] = 0;
}

TAVIK_API void ddlci2_c(std::int32_t* status, std::int32_t table_id, std::int32_t* area) {
  namespace ind = pk::tipind;
  namespace ie = cr::index_entry;
  // On entry status[0] is the number of the index wanted, counted from 0. A caller lists them all
  // by counting up until it gets not_found.
  const std::int32_t n = status[0];
  std::int32_t st[2] = {0, status[1]};
  const Held p(st, Held::table, table_id);
  status[0] = cr::not_found;
  if (!p) return;
  const std::int32_t at = cr::index_at(p, n);
  if (at == 0) return;
  const std::int32_t columns = p.word(at + ind::column_cnt);
  area[ie::index_type] = p.word(at + ind::index_type);
  area[ie::index_id] = p.word(at + ind::index_id);
  // This is the full count, while the copy below stops at compiler_index_columns, so the area may
  // hold fewer columns than the count says.
  area[ie::column_cnt] = columns;
  area[ie::clean_flag] = p.word(at + ind::clean_flag);
  std::copy_n(&p.word(at + ind::words), pk::tipindcol::words * std::clamp(columns, 0, cr::compiler_index_columns),
              area + ie::first_column);
  status[0] = 0;
}

// Steps through the checks of a domain or, with domain id 0, of a table: id 0 asks for the first,
// any other id for the one after it. With checks 7 and 9, passing 0 gives 7, 7 gives 9, and 9
// gives not_found.
TAVIK_API void ddlcc2_c(std::int32_t* status, std::int32_t table_id, std::int32_t domain_id, std::int32_t* id) {
  const bool domain = domain_id != 0;
  std::int32_t st[2] = {0, status[1]};
  const Held p(st, domain ? Held::domain : Held::table, domain ? domain_id : table_id);
  status[0] = cr::not_found;
  if (!p) return;
  const auto [first, count] = cr::checks_of(p, domain);
  std::int32_t k = 0;
  if (*id != 0) {
    while (k < count && p.word(first + k * pk::check_entry::words + pk::check_entry::id) != *id) ++k;
    // Steps past the check just found. An id that is not in the list leaves k beyond the count,
    // which ends in not_found below.
    ++k;
  }
  if (k >= count) return;
  *id = p.word(first + k * pk::check_entry::words + pk::check_entry::id);
  status[0] = 0;
}

TAVIK_API void ddltr2_c(std::int32_t* status, std::int32_t table_id, std::int32_t event, std::int32_t* trigger) {
  namespace trg = pk::tiptrg;
  // On entry status[0] tells how many triggers of this event the caller has already had; on
  // success it returns one more, ready for the next call.
  const std::int32_t n = status[0];
  std::int32_t st[2] = {0, status[1]};
  const Held p(st, Held::table, table_id);
  // 0 means no further trigger, which also covers a table that does not exist. Only negative
  // errors are passed on.
  status[0] = st[0] < 0 ? st[0] : 0;
  if (!p) return;
  const std::int32_t count = p.word(pk::tip::tiptrg_insert_cnt) + p.word(pk::tip::tiptrg_update_cnt) +
                             p.word(pk::tip::tiptrg_delete_cnt);
  std::int32_t seen = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t at = p.word(pk::tip::tiptrg_wo) + k * trg::words;
    // The count goes up only for entries of the wanted event, because the first test cuts off the
    // second. With events A, B, A and n = 1 for A, the third entry is taken and 2 returned.
    if (p.word(at + trg::event) != event || seen++ != n) continue;
    std::copy_n(&p.word(at + trg::read_first), trg::read_words, trigger);
    status[0] = n + 1;
    return;
  }
}

TAVIK_API void ddlla2_c(std::int32_t* status, std::int32_t object_id, std::int32_t sub_object_id, std::int32_t kind,
                        std::int32_t version, std::int32_t* length) {
  std::int32_t st[2] = {0, status[1]};
  const Held p(st, kind, object_id);
  // Without a package the slot is empty, and the call simply goes to the catalog.
  const cr::TreeSlot slot = cr::tree_slot(p, object_id, sub_object_id, kind);
  if (slot.length != nullptr) {
    // A length of 0 means not known yet, so a tree whose length really is 0 would be asked for
    // each time.
    if (const std::int32_t known = cr::load(slot.length); known != 0) {
      *length = known;
      status[0] = 0;
      return;
    }
  }
  status[0] = 0;
  ddlla1_c(status, sub_object_id, kind, version, length);
  // Threads may get here together. Another reader sees either 0 and asks the catalog itself, or
  // the finished length.
  if (status[0] == 0 && slot.length != nullptr) cr::store(slot.length, *length);
}

TAVIK_API void ddlra2_c(std::int32_t* status, std::int32_t object_id, std::int32_t sub_object_id, std::int32_t kind,
                        std::int32_t version, std::uint8_t* buffer, std::int32_t* length) {
  using tavik::services::cacherelease::pool_bytes;
  // On entry the length is the room in the buffer, on return the bytes delivered. A negative value
  // counts as no room.
  const std::int32_t capacity = std::max(*length, 0);
  std::int32_t st[2] = {0, status[1]};
  const Held p(st, kind, object_id);
  const cr::TreeSlot slot = cr::tree_slot(p, object_id, sub_object_id, kind);
  const std::int32_t known = slot.length != nullptr ? cr::load(slot.length) : 0;
  // Both words must be set before the cached tree is used, since the length limits the copy out of
  // the pool.
  if (slot.ast != nullptr && known != 0) {
    if (const std::int32_t cached = cr::load(slot.ast); cached != 0) {
      *length = std::min(capacity, known);
      std::copy_n(pool_bytes(cached, 0), *length, buffer);
      status[0] = 0;
      return;
    }
  }
  status[0] = 0;
  ddlra1_c(status, sub_object_id, kind, version, buffer, length);
  // The caller has its answer by now; the rest only fills the cache, and nothing in it changes the
  // status.
  if (status[0] != 0 || slot.ast == nullptr || *length <= 0) return;
  // Only a whole tree is kept: one that filled the buffer may go on beyond it, unless its
  // length is known to be that.
  const bool whole = *length < capacity || *length == known;
  // With room for 4000 bytes, a tree of 3999 is whole and is kept. One of exactly 4000 is kept
  // only if the known length is 4000 too.
  if (!whole) return;
  std::int32_t record = 0;
  // When the pool gives no record the tree is just not cached, and the call still succeeds.
  if (dgspc2_c(dbdyn2, &record, *length) == 0) return;
  std::copy_n(buffer, *length, pool_bytes(record, 0));
  // The order matters: bytes first, then the length, then the offset. A reader that finds the
  // offset must find the other two complete.
  cr::store(slot.length, *length);
  // Only one thread can change the word from 0 to its record. One that comes too late gives its
  // own record back, by asking for size 0, and leaves the winner's in place.
  if (mdrcas_c(slot.ast, 0, record) != 0) dgspc2_c(dbdyn2, &record, 0);
}

TAVIK_API void ddlda1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_offset,
                        std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_offset,
                        std::int32_t name_length, std::int32_t* domain_id) {
  // The id and the status are the whole result, so the returned query is dropped at once. Unlike
  // ddlta1_c, this puts nothing into the name index.
  cr::run_by_name(status, pk::reader_statement::domain_by_name, 1, cr::bytes_of(schema + schema_offset, schema_length),
                  cr::bytes_of(name + name_offset, name_length), domain_id);
}

// Describes a domain found by name or, without a name, by the id passed in, and ends with the
// check of the user's right to it.
TAVIK_API void ddlda2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* domain_id, std::int32_t* description,
                      std::uint8_t* default_text, std::int32_t* default_length) {
  // Only the name decides here: a schema without a name is ignored, whereas ddlta2 would look it
  // up.
  if (*name_length >= 1) {
    const auto found =
        cr::resolve(status, schema, *schema_length, name, *name_length, pk::tix::kind_domain, ddlda1_c);
    if (!found) return;
    if (*found == 0) {
      status[0] = cr::no_object;
      return;
    }
    *domain_id = *found;
  }
  status[0] = 0;
  {
    // The inner block lets go of the package before the rights check, which takes its own hold on
    // it and may run a query.
    const Held p(status, Held::domain, *domain_id);
    if (!p) {
      if (status[0] == 0) status[0] = cr::no_object;
      return;
    }
    cr::copy_names(p, pk::dip::name_bo, pk::dip::schema_cc, pk::dip::domain_cc, schema, schema_length, name,
                   name_length);
    std::copy_n(&p.word(pk::dip::description), pk::domain_desc::words, description);
    *default_length = cr::copy_default(p, pk::dip::default_bo, pk::dip::default_cc, default_text);
  }
  // The names, description and default are filled in by now, so when the right is refused the
  // caller learns it from the status alone.
  ddldp2_c(status, *domain_id);
}

TAVIK_API void ddldp2_c(std::int32_t* status, std::int32_t domain_id) {
  const auto ident = cr::rights_name(status);
  if (!ident) return;
  {
    // The local status keeps a failed load from ending the check; it goes on to the privilege
    // query instead.
    std::int32_t st[2] = {0, status[1]};
    const Held p(st, Held::domain, domain_id);
    // The creator of a domain needs no granted privilege, which saves the query.
    if (p && p.created_by(ident->text())) {
      status[0] = 0;
      return;
    }
  }
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::domain_privilege, 3, 0);
  if (!q) return;
  // The three parameters are 1 for the id, and 2 and 3 for the name.
  q->integer(1, domain_id);
  q->varying(2, ident->text());
  // The result of opening the query is the answer: 0 when there is a row, otherwise the code for
  // no row or the error.
  status[0] = q->open();
}

TAVIK_API void ddlus2(std::int32_t* status, std::uint8_t* name, std::int32_t* length) {
  using tavik::services::cacherelease::pool_word;
  namespace au = cr::alternate_user;
  // The session's block may name another user whose rights apply; 0 means none, and the current
  // user is asked for instead.
  const std::int32_t alternate = pool_word(status[1], tavik::exec::usr_block::alternate_user);
  if (alternate == 0) {
    ddcus2(status, name, length);
    return;
  }
  // The system's own schemas act with the rights of SYSTEM.
  static constexpr std::array<std::string_view, 5> system_schemas = {
      "TAVIK", "INFO_SCHEM", "OLD_INFO_SCHEMA", "INFORMATION_SCHEMA", "FIPS_DOCUMENTATION"};
  const std::int32_t offset = pool_word(alternate, au::name_offset);
  // The pool base is a word pointer, so it is turned into a byte pointer before the byte offset is
  // added. The copy takes the full blank-padded field, and the length is found afterwards by
  // trimming.
  std::copy_n(reinterpret_cast<const std::uint8_t*>(dbdyn2) + offset + au::name_skip, pk::name_bytes, name);
  *length = cr::trimmed_length({name, static_cast<std::size_t>(pk::name_bytes)});
  const std::string_view text(reinterpret_cast<const char*>(name), static_cast<std::size_t>(*length));
  // The trimmed text must match a whole entry, so a user whose name merely begins like one of
  // these keeps that name.
  if (std::find(system_schemas.begin(), system_schemas.end(), text) != system_schemas.end()) {
    constexpr std::string_view system = "SYSTEM";
    // The field is blanked first, because SYSTEM is shorter than most of these names and would
    // leave their last letters behind it.
    std::fill_n(name, pk::name_bytes, std::uint8_t{' '});
    std::copy(system.begin(), system.end(), name);
    *length = static_cast<std::int32_t>(system.size());
  }
  status[0] = 0;
}

TAVIK_API std::int32_t ddipv1_c(std::int32_t number) { return duipv1_c(number); }
