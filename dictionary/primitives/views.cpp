// The catalog row primitives of tables and views (views.h).
//
// Choices:
// - ddivw1_c stores a definition longer than VIEWS holds as one national blank, and a check
//   option as the caller's text, blank padded.
// - dddtb1_c releases the information package of the id in its table-id argument before
//   each call, as the drop of a scan's previous table left it there.
// - ddggr1 answers -19089 for a record longer than its buffer, so that no record is cut.
#include "dictionary/primitives/views.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "dictionary/primitives/frame.h"
#include "exec/records/engine_services_layout.h"
#include "rows_images.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"
#include "services/images/image_layout.h"

// The file's own names lie in a namespace of their own, apart from the other primitives'
// files that share a unity batch.
namespace tavik::dictionary::primitives::view_rows {
namespace {

namespace rows = img::rows;
namespace td = table_descriptor;

constexpr std::int32_t view_kind = 2;
constexpr std::int32_t base_table_kind = 6;  // dddvd1_c: the object kind of a base table

// Each primitive's slot and image.
struct Primitive {
  std::int32_t slot;
  Image image;
};
constexpr Primitive restriction{11, {rows::irssct, rows::irs_n, rows::irsstg, rows::irs_m}};
constexpr Primitive view_column{16, {rows::ivcsct, rows::ivc_n, rows::ivcstg, rows::ivc_m}};
constexpr Primitive view_use{17, {rows::ivdsct, rows::ivd_n, rows::ivdstg, rows::ivd_m}};
constexpr Primitive view_restriction{18, {rows::ivrsct, rows::ivr_n, rows::ivrstg, rows::ivr_m}};
constexpr Primitive drop_table{34, {rows::dtbsct, rows::dtb_n, rows::dtbstg, rows::dtb_m}};
constexpr Primitive drop_view{35, {rows::dvwsct, rows::dvw_n, rows::dvwstg, rows::dvw_m}};
constexpr Primitive using_views{36, {rows::dvdsct, rows::dvd_n, rows::dvdstg, rows::dvd_m}};
constexpr Primitive syntax_trees{48, {rows::dassct, rows::das_n, rows::dasstg, rows::das_m}};
constexpr Primitive record_reader{62, {rows::ggrsct, rows::ggr_n, rows::ggrstg, rows::ggr_m}};
constexpr Primitive view{92, {rows::ivwsct, rows::ivw_n, rows::ivwstg, rows::ivw_m}};

// Drop modes.
constexpr std::int32_t continue_scan = 0;
// The three modes serve several functions as plain numbers: ddggr1 takes 1, 2 and 3 as its ways to
// open a table, of which 3 asks for write access, so changing a value here changes ddggr1 as well
// as the drops. The value 2 means a databank scan in dddtb1_c, but the first view of a schema in
// dddvw1_c.
constexpr std::int32_t by_id = 1;
constexpr std::int32_t by_databank = 2;
constexpr std::int32_t by_schema = 3;
constexpr std::int32_t first_of_schema = 2;  // dddvw1_c's mode 2

// ddggr1: the opener's code and the table's access by mode.
constexpr std::int32_t open_unbooked = -1;
constexpr std::int32_t open_booked = 0;
constexpr std::int32_t access_read = 4;
constexpr std::int32_t access_write = 3;

// One blank in the stored national form, three bytes to the character, so the array is exactly one
// character long.
constexpr std::array<std::uint8_t, view_definition::character_bytes> national_blank = {0, 0, ' '};

// Record numbers count from 1 while dbdyn2 is indexed from 0: word 0 of record 101 is dbdyn2[100],
// and its word 2 is dbdyn2[102]. The result is a reference, so callers write into the pool through
// it.
std::int32_t& pool_word(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

// A zero or negative length gives an empty span. Without the test, a length of -1 would turn into
// a huge unsigned size.
std::span<const std::uint8_t> text(const std::uint8_t* bytes, std::int32_t length) {
  return {bytes, static_cast<std::size_t>(length > 0 ? length : 0)};
}

// ddggr1's loaded, unopened statement set to the caller's table: the first table entry's
// control words, and output 1 as long as the record.
void set_table(std::int32_t stm, const std::int32_t* descriptor, std::int32_t access) {
  namespace sd = exec::section_descriptor;
  namespace en = images::entry;
  // The statement record holds the numbers of its section and storage records, and every further
  // access goes through these two.
  const std::int32_t section = pool_word(stm, exec::stm::sd);
  const std::int32_t storage = pool_word(stm, exec::stm::stg);
  // Two steps lead to the first table entry: the section's word at permanent_start holds the
  // position of the entry list within the section, and the word at that position holds the entry's
  // offset within the storage record.
  const std::int32_t entry = pool_word(section, pool_word(section, sd::permanent_start));
  std::int32_t* tda = &pool_word(storage, entry);
  tda[en::base_table] = 0;
  tda[en::access] = access;
  tda[en::databank] = descriptor[td::databank];
  tda[en::kind] = descriptor[td::kind];
  tda[en::table_id] = descriptor[td::table];
  tda[en::key_length] = descriptor[td::key_length];
  tda[en::record_length] = descriptor[td::record_length];
  // Output 1 is found through the section's output_start word in the same way. Its length must
  // equal the record length set in the table entry: for records of 120 bytes both words become
  // 120, and ddggr1 then takes the whole record as the one output.
  pool_word(section, pool_word(section, sd::output_start) + images::parameter_length) = descriptor[td::record_length];
}

}  // namespace
}  // namespace tavik::dictionary::primitives::view_rows

namespace pr = tavik::dictionary::primitives;
namespace vr = tavik::dictionary::primitives::view_rows;

TAVIK_API void ddggr1(std::int32_t* status, const std::int32_t* descriptor, std::uint8_t* record) {
  namespace td = pr::table_descriptor;
  // The status word is both the mode on entry and the answer on return, so the mode is kept in a
  // local before anything writes to it.
  const std::int32_t mode = status[0];
  if (mode < vr::continue_scan || mode > vr::by_schema) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  // The descriptor is checked only when a scan starts; a call with mode 0 passes without reading
  // it here. A key as long as the record is accepted, as is a key length of 0, but a record of 8
  // bytes with a key of 9 is refused, and so is a record of 16001.
  if (mode != vr::continue_scan) {
    const std::int32_t length = descriptor[td::record_length];
    const std::int32_t key = descriptor[td::key_length];
    if (length < 1 || length > td::max_record_length || key < 0 || key > length) {
      status[0] = pr::code::invalid_parameter;
      return;
    }
  }
  pr::Call call(status, vr::record_reader.slot, vr::record_reader.image, pr::Start::unopened);
  // The statement is loaded unopened so that the caller's table can be written into it first; the
  // open has to come after set_table. A continuing call skips both and goes straight on to the
  // next record.
  if (call.ok() && !call.continuing()) {
    vr::set_table(call.statement(), descriptor, mode == vr::by_schema ? vr::access_write : vr::access_read);
    // Mode 1 opens with -1, modes 2 and 3 with 0.
    call.open(mode == vr::by_id ? vr::open_unbooked : vr::open_booked);
  }
  if (call.run() != 0) return;
  // The number of bytes copied comes from the output, not from an argument, so `record` must have
  // room for a full record on every call, continuing ones included. When the run answers anything
  // but 0, `record` is left untouched.
  const std::span<const std::uint8_t> bytes = call.raw(1);
  std::ranges::copy(bytes, record);
}

TAVIK_API void dddtb1_c(std::int32_t* status, std::int32_t* table_id, std::int32_t* databank_id,
                        const std::uint8_t* schema, std::int32_t schema_length, std::int32_t* key_length,
                        std::int32_t* record_length) {
  const std::int32_t mode = status[0];
  if (mode < vr::continue_scan || mode > vr::by_schema) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  // *table_id is input and output at once, so a caller that scans must hand back the id it was
  // given. If one call answers 17, the next releases 17 before it looks for another table, and the
  // call that finds no more has thereby released the last one. A refused mode returns earlier and
  // releases nothing.
  dstipunload2_c(*table_id);
  pr::Call call(status, vr::drop_table.slot, vr::drop_table.image, pr::Start::cursor);
  // The mode itself is parameter 1, so the choice between id, databank and schema is made inside
  // the statement, and all four parameters are bound whatever the mode.
  call.integer(1, mode).integer(2, *table_id).integer(3, *databank_id).varying(4, vr::text(schema, schema_length));
  if (call.run() != 0) return;
  *table_id = call.integer(1).value_or(0);
  *databank_id = call.integer(2).value_or(0);
  *key_length = call.integer(3).value_or(0);
  *record_length = call.integer(4).value_or(0);
}

TAVIK_API void ddivw1_c(std::int32_t* status, std::int32_t view_id, const std::uint8_t* check_option,
                        std::int32_t check_option_length, std::int32_t updatable, std::int32_t instead_of,
                        const std::uint8_t* definition, std::int32_t definition_length) {
  namespace vd = pr::view_definition;
  // The length counts characters, while the span counts bytes: 400 characters give 1200 bytes, 401
  // give the single three-byte blank, and 0 or less gives an empty text. The limit is tested
  // before the multiplication, so the product never exceeds 1200.
  const std::span<const std::uint8_t> stored =
      definition_length > vd::max_characters
          ? std::span<const std::uint8_t>(vr::national_blank)
          : vr::text(definition, definition_length > 0 ? definition_length * vd::character_bytes : 0);
  pr::Call call(status, vr::view.slot, vr::view.image);
  call.integer(1, view_id)
      .fixed(2, vr::text(check_option, check_option_length))
      .fixed(3, pr::as_bytes(updatable != 0 ? pr::yes : pr::no))
      .fixed(4, pr::as_bytes(instead_of != 0 ? pr::yes : pr::no))
      .national(5, stored)
      .run();
}

TAVIK_API void dddvw1_c(std::int32_t* status, std::int32_t* view_id, const std::uint8_t* schema,
                        std::int32_t schema_length) {
  // No cursor is kept between calls. Each call looks for the first view still left in the schema,
  // and since the previous one has been deleted, starting and continuing are the same request; 0
  // therefore becomes 2. Mode 3, valid for dddtb1_c, is refused here.
  const std::int32_t mode = status[0] == vr::continue_scan ? vr::first_of_schema : status[0];
  if (mode != vr::by_id && mode != vr::first_of_schema) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, vr::drop_view.slot, vr::drop_view.image);
  call.integer(1, mode).integer(2, *view_id).varying(3, vr::text(schema, schema_length));
  if (call.run() != 0) return;
  *view_id = call.integer(1).value_or(0);
  // Unlike in dddtb1_c, the release follows the run, because in mode 2 the view's id is known only
  // from the answer. If the run fails or finds no view, nothing is released and *view_id keeps its
  // value.
  dstipunload2_c(*view_id);
}

TAVIK_API void ddivd1_c(std::int32_t* status, std::int32_t view_id, std::int32_t used_id, std::int32_t* used_kind,
                        std::int32_t* level2) {
  pr::Call call(status, vr::view_use.slot, vr::view_use.image);
  // Both answers are written only when the run gives 0; otherwise the caller's words stay as they
  // were.
  if (call.integer(1, view_id).integer(2, used_id).run() != 0) return;
  *used_kind = call.integer(1).value_or(0);
  *level2 = call.integer(2).value_or(0);
}

TAVIK_API void dddvd1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t* view_id) {
  // The caller's object kind and the table kind are numbered differently: 6 becomes table kind 1,
  // and every other value, not just one for views, becomes 2. The dereference relies on table_kind
  // having a text for both.
  const std::string_view type = *pr::table_kind(kind == vr::base_table_kind ? 1 : vr::view_kind);
  pr::Call call(status, vr::using_views.slot, vr::using_views.image, pr::Start::cursor);
  if (call.integer(1, object_id).fixed(2, pr::as_bytes(type)).run() != 0) return;
  *view_id = call.integer(1).value_or(0);
}

TAVIK_API void dddas1_c(std::int32_t* status, std::int32_t* view_id, std::int32_t table_id) {
  pr::Call call(status, vr::syntax_trees.slot, vr::syntax_trees.image, pr::Start::cursor);
  // Table 0 is passed on like any other id; its special meaning lies in the statement, not in a
  // branch here.
  if (call.integer(1, table_id).run() != 0) return;
  *view_id = call.integer(1).value_or(0);
}

TAVIK_API void ddivc1_c(std::int32_t* status, std::int32_t view_id, std::int32_t view_column, std::int32_t under_id,
                        std::int32_t under_column) {
  pr::Call call(status, vr::view_column.slot, vr::view_column.image);
  // There are no outputs to fetch, so the result of run is not looked at and the caller learns the
  // outcome from the status.
  call.integer(1, view_id).integer(2, view_column).integer(3, under_id).integer(4, under_column).run();
}

TAVIK_API void ddivr1_c(std::int32_t* status, std::int32_t view_id, std::int32_t sequence,
                        const std::uint8_t* logical_operator, std::int32_t base_table, std::int32_t base_column,
                        const std::uint8_t* relational_operator, std::int32_t value_length,
                        const std::uint8_t* value) {
  namespace rs = pr::restriction;
  pr::Call call(status, vr::view_restriction.slot, vr::view_restriction.image);
  // The operators and the value are passed at their full fixed widths of 3, 2 and 64 bytes,
  // whatever value_length says. A value of 5 bytes still needs a 64-byte buffer behind the
  // pointer, and value_length goes along only as a parameter of its own.
  call.integer(1, view_id)
      .integer(2, sequence)
      .fixed(3, vr::text(logical_operator, rs::logical_operator_bytes))
      .integer(4, base_table)
      .integer(5, base_column)
      .fixed(6, vr::text(relational_operator, rs::relational_operator_bytes))
      .integer(7, value_length)
      .fixed(8, vr::text(value, rs::value_bytes))
      .run();
}

TAVIK_API void ddirs1_c(std::int32_t* status, std::int32_t domain_id, std::int32_t sequence,
                        const std::uint8_t* logical_operator, const std::uint8_t* relational_operator,
                        std::int32_t value_length, const std::uint8_t* value) {
  namespace rs = pr::restriction;
  pr::Call call(status, vr::restriction.slot, vr::restriction.image);
  // The widths are those of ddivr1_c, but with no base table and column between the operators the
  // later parameters move up by two: the relational operator is 4 instead of 6, the length 5 and
  // the value 6.
  call.integer(1, domain_id)
      .integer(2, sequence)
      .fixed(3, vr::text(logical_operator, rs::logical_operator_bytes))
      .fixed(4, vr::text(relational_operator, rs::relational_operator_bytes))
      .integer(5, value_length)
      .fixed(6, vr::text(value, rs::value_bytes))
      .run();
}
