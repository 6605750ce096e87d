// The catalog row primitives of objects and tables (objects.h): each checks and translates
// its arguments, moves them into its statement's parameters and runs it in its own slot.
//
// Choices:
// - A name longer than 128 bytes or of negative length, and a comment longer than 254
//   characters, is refused with -19089 rather than cut.
// - Table names resolve along a path of three schema names that the statement takes in turn
//   (one run a call): the caller's schema alone, or the session's SQL path as the compilers'
//   name lookups read it (during CREATE SCHEMA the schema being created alone).
// - ddgtb1 returns the schema and name of what it found also when it was no synonym: the
//   schema is then the path's entry that holds the table, which a caller that searched the
//   path needs.
// - ddgtl1 follows the cursor protocol: status word 0 nonzero starts the list (the statement
//   is opened as any first call), 0 continues it.
#include "dictionary/primitives/objects.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "dictionary/primitives/frame.h"
#include "rows_images.h"

// The members' own names live in a namespace of their own, apart from the other primitives'
// sources that a unity build compiles with this one.
namespace tavik::dictionary::primitives::object_rows {
namespace {

namespace rec = records;
namespace rows = img::rows;
using primitives::Bytes;

// Slots and images of the members.
constexpr std::int32_t insert_object_slot = 9;
constexpr std::int32_t alter_object_slot = 116;
constexpr std::int32_t get_object_slot = 93;
constexpr std::int32_t comment_slot = 2;
constexpr std::int32_t column_use_slot = 96;
constexpr std::int32_t insert_table_slot = 13;
constexpr std::int32_t level2_column_slot = 41;
constexpr std::int32_t level2_approval_slot = 49;
constexpr std::int32_t inconsistent_keys_slot = 77;
constexpr std::int32_t statistics_slot = 63;
constexpr std::int32_t table_name_slot = 23;
constexpr std::int32_t base_table_slot = 24;
constexpr std::int32_t table_list_slot = 61;

constexpr Image insert_object_image{rows::iobsct, rows::iob_n, rows::iobstg, rows::iob_m};
constexpr Image alter_object_image{rows::aobsct, rows::aob_n, rows::aobstg, rows::aob_m};
constexpr Image get_object_image{rows::gobsct, rows::gob_n, rows::gobstg, rows::gob_m};
constexpr Image comment_image{rows::icmsct, rows::icm_n, rows::icmstg, rows::icm_m};
constexpr Image column_use_image{rows::ocrsct, rows::ocr_n, rows::ocrstg, rows::ocr_m};
constexpr Image insert_table_image{rows::itbsct, rows::itb_n, rows::itbstg, rows::itb_m};
constexpr Image level2_column_image{rows::utxsct, rows::utx_n, rows::utxstg, rows::utx_m};
constexpr Image level2_approval_image{rows::utbsct, rows::utb_n, rows::utbstg, rows::utb_m};
constexpr Image inconsistent_keys_image{rows::utlsct, rows::utl_n, rows::utlstg, rows::utl_m};
constexpr Image statistics_image{rows::ustsct, rows::ust_n, rows::uststg, rows::ust_m};
constexpr Image table_name_image{rows::gtbsct, rows::gtb_n, rows::gtbstg, rows::gtb_m};
constexpr Image base_table_image{rows::gtxsct, rows::gtx_n, rows::gtxstg, rows::gtx_m};
constexpr Image table_list_image{rows::gtlsct, rows::gtl_n, rows::gtlstg, rows::gtl_m};

constexpr std::int32_t comment_characters = 254;
constexpr std::size_t national_bytes = dictionary::national_bytes;

using primitives::name_of;

using primitives::accept;

// The kinds whose objects ddgob1_c looks for.
bool searched_kind(std::int32_t kind) {
  return (kind >= 1 && kind <= 7) || (kind >= 9 && kind <= 16) || kind == 18 || kind == 22;
}
// The kinds a comment may be on.
bool commented_kind(std::int32_t kind) { return (kind >= 1 && kind <= 15) || kind == 18; }

// The USED_BY_TYPE text of an object that uses a column.
std::optional<std::string_view> column_user_kind(std::int32_t kind) {
  constexpr std::int32_t check = 16;
  if (kind == check) return "CHECK";
  if (kind == 7 || kind == 11 || kind == 12 || kind == 13 || kind == 22) return object_kind(kind);
  return std::nullopt;
}

// Parameters 1, 3 and 5 of the table name statements take the path (Call::path), 7 the name.
constexpr std::int32_t path_parameter = 1;
constexpr std::int32_t path_name_parameter = 7;

// Copies a name output into a caller's buffer of 128 bytes; its length.
std::int32_t take_name(const Call& call, std::int32_t k, std::uint8_t* buffer) {
  const auto value = call.varying(k);
  if (!value) return 0;
  const std::size_t n = std::min(value->size(), static_cast<std::size_t>(dictionary::name_bytes));
  std::copy_n(value->begin(), n, buffer);
  return static_cast<std::int32_t>(n);
}

}  // namespace
}  // namespace tavik::dictionary::primitives::object_rows

namespace pr = tavik::dictionary::primitives;
namespace orw = tavik::dictionary::primitives::object_rows;

// --- Objects ---------------------------------------------------------------------------------------

TAVIK_API void ddiob1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t kind, std::int32_t id) {
  pr::Call call(status, orw::insert_object_slot, orw::insert_object_image);
  const auto s = orw::name_of(schema, schema_length);
  const auto n = orw::name_of(name, name_length);
  const auto text = pr::object_kind(kind);
  if (!orw::accept(call, s && n && text)) return;
  call.schema(1, *s).varying(3, *n).fixed(5, pr::as_bytes(*text)).integer(6, id).run();
}

TAVIK_API void ddaob1_c(std::int32_t* status, std::int32_t id) {
  pr::Call call(status, orw::alter_object_slot, orw::alter_object_image);
  call.integer(1, id).run();
}

TAVIK_API void ddgob1_c(std::int32_t* status, std::int32_t* id, const std::uint8_t* schema,
                        std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_length,
                        std::int32_t kind) {
  constexpr std::int32_t not_searched = 4;
  const bool use_check = status[0] != 0;
  pr::Call call(status, orw::get_object_slot, orw::get_object_image);
  const auto s = orw::name_of(schema, schema_length);
  const auto n = orw::name_of(name, name_length);
  if (!orw::accept(call, s && n)) return;
  if (!orw::searched_kind(kind)) return call.finish(not_searched);
  const std::string_view text = *pr::object_kind(kind);
  if (call.schema(1, *s).varying(3, *n).fixed(5, pr::as_bytes(text)).integer(6, use_check ? 1 : 0).run() == 0) {
    *id = call.integer(1).value_or(0);
  }
}

TAVIK_API void ddicm1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, const std::uint8_t* column,
                        std::int32_t column_length, std::int32_t kind, const std::uint8_t* text,
                        std::int32_t text_length) {
  constexpr std::int32_t column_kind = 8;
  pr::Call call(status, orw::comment_slot, orw::comment_image);
  const auto s = orw::name_of(schema, schema_length);
  const auto n = orw::name_of(name, name_length);
  const auto c = orw::name_of(column, kind == column_kind ? column_length : 0);
  const bool text_valid =
      text_length >= 0 && text_length <= orw::comment_characters && (text_length == 0 || text != nullptr);
  if (!orw::accept(call, s && n && c && text_valid && orw::commented_kind(kind))) return;
  call.schema(1, *s).varying(3, *n);
  if (kind == column_kind) call.varying(5, *c);
  else call.null(5);
  const orw::Bytes comment(text, static_cast<std::size_t>(text_length) * orw::national_bytes);
  call.fixed(7, pr::as_bytes(*pr::object_kind(kind))).national(8, comment).run();
}

TAVIK_API void ddocr1_c(std::int32_t* status, std::int32_t user, std::int32_t user_kind, std::int32_t table,
                        const std::uint8_t* column, std::int32_t column_length, std::int32_t privilege) {
  pr::Call call(status, orw::column_use_slot, orw::column_use_image);
  const auto kind = orw::column_user_kind(user_kind);
  // A use that needs no privilege, such as a check's use of its own table's columns, is
  // recorded with a blank privilege: the column is still known to be in use.
  constexpr std::int32_t no_privilege = 0;
  const auto right = privilege == no_privilege ? std::optional<std::string_view>(std::string_view{})
                                               : pr::privilege_kind(privilege);
  const auto c = orw::name_of(column, column_length);
  if (!orw::accept(call, kind && right && c && !c->empty())) return;
  call.integer(1, user).fixed(2, pr::as_bytes(*kind)).integer(3, table).varying(4, *c);
  call.fixed(6, pr::as_bytes(*right)).run();
}

// --- Tables ----------------------------------------------------------------------------------------

TAVIK_API void dditb1(std::int32_t* status, const std::int32_t* table_record) {
  namespace nt = orw::rec::new_table;
  pr::Call call(status, orw::insert_table_slot, orw::insert_table_image);
  const auto kind = pr::table_kind(table_record[nt::kind]);
  if (!orw::accept(call, kind.has_value())) return;
  const std::string_view approved = table_record[nt::level2_approved] != 0 ? pr::yes : pr::no;
  call.integer(1, table_record[nt::id]).fixed(2, pr::as_bytes(*kind)).integer(3, table_record[nt::columns]);
  call.integer(4, table_record[nt::record_length]).integer(5, table_record[nt::databank]);
  call.fixed(6, pr::as_bytes(approved)).run();
}

TAVIK_API void ddutx1(std::int32_t* status, const std::int32_t* table, const std::int32_t* key_columns,
                      const std::int32_t* key_length, const std::int32_t* columns,
                      const std::int32_t* record_length) {
  pr::Call call(status, orw::level2_column_slot, orw::level2_column_image);
  call.integer(1, *table).integer(2, *key_columns).integer(3, *key_length).integer(4, *columns);
  call.integer(5, *record_length).run();
}

TAVIK_API void ddutb1_c(std::int32_t* status, std::int32_t table) {
  pr::Call call(status, orw::level2_approval_slot, orw::level2_approval_image);
  call.integer(1, table).run();
}

TAVIK_API void ddutl1_c(std::int32_t* status, std::int32_t databank) {
  pr::Call call(status, orw::inconsistent_keys_slot, orw::inconsistent_keys_image);
  call.integer(1, databank).run();
}

TAVIK_API void ddust1(std::int32_t* status, const std::int32_t* statistics_record, const std::uint8_t* buffer) {
  namespace st = orw::rec::statistics;
  constexpr std::array<char, 3> letters = {'F', 'A', 'I'};  // the statement's mode letters
  const std::int32_t mode = status[0];
  pr::Call call(status, orw::statistics_slot, orw::statistics_image);
  const bool known = mode >= st::of_table && mode <= st::of_index;
  const auto column = orw::name_of(buffer, mode == st::of_column ? statistics_record[st::column_name_length] : 0);
  if (!orw::accept(call, known && column && (mode != st::of_column || !column->empty()))) return;
  const std::uint8_t letter = static_cast<std::uint8_t>(letters[static_cast<std::size_t>(mode - st::of_table)]);
  call.fixed(1, {&letter, 1}).integer(2, statistics_record[st::table]).integer(3, statistics_record[st::constraint]);
  const std::int32_t table_card = statistics_record[st::table_cardinality];
  if (table_card >= 0) call.integer(4, table_card);
  else call.null(4);
  const std::int32_t column_card = statistics_record[st::column_cardinality];
  const bool counted = column_card >= 0;
  if (counted) call.integer(5, column_card).integer(6, statistics_record[st::non_null]);
  else call.null(5).null(6);
  if (mode == st::of_column) call.varying(7, *column);
  else call.null(7);
  if (mode == st::of_column && counted) {
    const auto value = [&](std::int32_t at) { return orw::Bytes(buffer + at, st::value_bytes); };
    call.binary(9, value(st::low_value_at)).binary(10, value(st::high_value_at));
  } else {
    call.null(9).null(10);
  }
  call.run();
}

// --- Table names -----------------------------------------------------------------------------------

TAVIK_API void ddgtb1(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* id, std::int32_t* kind) {
  pr::Call call(status, orw::table_name_slot, orw::table_name_image, pr::Start::open_code);
  const auto s = orw::name_of(schema, *schema_length);
  const auto n = orw::name_of(name, *name_length);
  if (!orw::accept(call, s && n && !n->empty())) return;
  call.path(orw::path_parameter, status[1], *s);
  if (call.varying(orw::path_name_parameter, *n).run() != 0) return;
  *id = call.integer(1).value_or(0);
  *kind = call.integer(2).value_or(0);
  *schema_length = orw::take_name(call, 3, schema);
  *name_length = orw::take_name(call, 5, name);
}

TAVIK_API void ddgtx1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* table_record) {
  const std::int32_t open_code = status[0];
  pr::Call call(status, orw::base_table_slot, orw::base_table_image, pr::Start::open_code);
  const auto s = orw::name_of(schema, schema_length);
  const auto n = orw::name_of(name, name_length);
  if (orw::accept(call, s && n && !n->empty())) {
    call.path(orw::path_parameter, status[1], *s);
    if (call.varying(orw::path_name_parameter, *n).run() == 0) {
      for (std::int32_t w = 0; w < orw::rec::base_table::words; ++w) table_record[w] = call.integer(w + 1).value_or(0);
    }
  }
  call.keep_open_code(open_code);
}

TAVIK_API void ddgtl1(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* id) {
  pr::Call call(status, orw::table_list_slot, orw::table_list_image, pr::Start::cursor);
  if (!call.ok()) return;
  if (!call.continuing()) {
    const auto s = orw::name_of(schema, *schema_length);
    if (!orw::accept(call, s.has_value())) return;
    if (s->empty()) call.null(1);
    else call.varying(1, *s);
  }
  if (call.run() != 0) return;
  *id = call.integer(1).value_or(0);
  *schema_length = orw::take_name(call, 2, schema);
  *name_length = orw::take_name(call, 4, name);
}
