// The catalog row primitives of the privilege rows (privileges.h). Each checks its code
// numbers and name lengths before anything runs (-19089), turns codes into their catalog
// texts and flags into "YES" / "NO ", and runs its image in its own statement slot; the
// images (dictionary/images/sources) do the reading and writing.
//
// Choices:
// - A name length outside 0..128 (the catalog's names are CHARACTER VARYING(128)) is refused
//   like a code outside its table: the caller's record is wrong, and a silently cut name
//   would grant or test a privilege of another ident.
// - The grantor "SYSTEM" becomes "_SYSTEM" here, before the move, in every primitive that
//   takes a grantor: also in ddacp1, which must find the rows the grants stored.
#include "dictionary/primitives/privileges.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/primitives/frame.h"
#include "dictionary/readers/package_layout.h"
#include "rows_images.h"

namespace tavik::dictionary::primitives::privilege_rows {
namespace {

namespace rows = img::rows;

// The statement slots of the primitives.
namespace slot {
// Slot and image meet only in the Call constructor, so a primitive must name its own pair there. A
// new slot number must differ from these and from those of the other primitives, since they share
// one work area per session.
inline constexpr std::int32_t table_grant = 0;
inline constexpr std::int32_t usage_grant = 10;
inline constexpr std::int32_t column_grant = 15;
inline constexpr std::int32_t usage_test = 26;
inline constexpr std::int32_t table_test = 27;
inline constexpr std::int32_t column_test = 28;
inline constexpr std::int32_t databank_choice = 54;
inline constexpr std::int32_t inherited_columns = 113;
inline constexpr std::int32_t all_columns = 114;
}  // namespace slot

// All four parts of an image come from one prefix of rows_images.h; mixing prefixes would join
// pieces of different statements.
const Image table_grant_image{rows::itpsct, rows::itp_n, rows::itpstg, rows::itp_m};
const Image usage_grant_image{rows::iprsct, rows::ipr_n, rows::iprstg, rows::ipr_m};
const Image column_grant_image{rows::icpsct, rows::icp_n, rows::icpstg, rows::icp_m};
const Image usage_test_image{rows::cprsct, rows::cpr_n, rows::cprstg, rows::cpr_m};
const Image table_test_image{rows::ctpsct, rows::ctp_n, rows::ctpstg, rows::ctp_m};
const Image column_test_image{rows::ccpsct, rows::ccp_n, rows::ccpstg, rows::ccp_m};
const Image databank_choice_image{rows::ldbsct, rows::ldb_n, rows::ldbstg, rows::ldb_m};
const Image inherited_columns_image{rows::galsct, rows::gal_n, rows::galstg, rows::gal_m};
const Image all_columns_image{rows::acpsct, rows::acp_n, rows::acpstg, rows::acp_m};

using primitives::Bytes;

using primitives::name_of;

// The grantor as the catalog stores it.
std::optional<Bytes> grantor_of(const std::uint8_t* text, std::int32_t length) {
  static constexpr std::string_view caller_system = "SYSTEM";
  static constexpr std::string_view stored_system = "_SYSTEM";
  const std::optional<Bytes> name = name_of(text, length);
  // The match is exact over the given length: "SYSTEM" with length 6 is replaced, while "system",
  // "SYSTEM" with a trailing blank, and "_SYSTEM" itself pass through unchanged. A refused length
  // stays an empty optional, so callers still see the error.
  if (name && std::ranges::equal(*name, as_bytes(caller_system))) return as_bytes(stored_system);
  return name;
}

// The kinds a column privilege can have: SELECT, INSERT, UPDATE and REFERENCES.
std::optional<std::string_view> column_privilege_kind(std::int32_t code) {
  const std::optional<std::string_view> kind = privilege_kind(code);
  // By the table privilege codes, 1, 2, 4 and 5 get through, while 3, 6 and 7 come back empty
  // exactly like an unknown code, so the caller refuses both alike.
  if (!kind || *kind == "DELETE" || *kind == "LOAD" || *kind == "TRIGGER") return std::nullopt;
  return kind;
}

// Any nonzero value, -1 included, gives "YES". Both texts are three characters long because they
// go into fixed-length parameters.
Bytes flag(std::int32_t value) { return as_bytes(value != 0 ? yes : no); }

// Called before a Call is built, so a refused request runs no statement, and the outputs and the
// session in status word 1 stay as they were.
void refuse(std::int32_t* status) { status[0] = code::invalid_parameter; }

// Output k of a call that ended with 0 into *out; -19007 when the statement left none.
void deliver(Call& call, std::int32_t k, std::int32_t* out) {
  // When the value is missing, *out is not written and the error goes to the status word through
  // finish; ddldb1_c relies on that when it checks status[0] afterwards.
  const std::optional<std::int32_t> value = call.integer(k);
  if (!value) return call.finish(code::inconsistent);
  *out = *value;
}

}  // namespace
}  // namespace tavik::dictionary::primitives::privilege_rows

namespace prv = tavik::dictionary::primitives::privilege_rows;
namespace pr = tavik::dictionary::primitives;

// The status word carries the statement's own answer, so 0 means the privilege is not held, not
// that all went well, and 1 and 2 are table_held values rather than "no row" and "duplicate key".
// Negative values remain errors.
TAVIK_API void ddctp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* grantee) {
  namespace r = pr::table_test;
  const auto privilege = pr::privilege_kind(record[r::privilege]);
  const auto name = prv::name_of(grantee, record[r::grantee_length]);
  if (!privilege || !name) return prv::refuse(status);
  pr::Call call(status, prv::slot::table_test, prv::table_test_image);
  call.integer(1, record[r::table]).fixed(2, pr::as_bytes(*privilege)).varying(3, *name).run();
}

// As in ddctp1, the answer arrives in the status word: 0 no, 1 held, 2 held with grant option.
TAVIK_API void ddccp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* column,
                      const std::uint8_t* grantee) {
  namespace r = pr::column_test;
  const auto privilege = pr::privilege_kind(record[r::privilege]);
  // Here the grantee length is word 2 and the column length word 3; in ddicp1's record the two are
  // the other way round, so one record cannot serve both calls.
  const auto column_name = prv::name_of(column, record[r::column_length]);
  const auto name = prv::name_of(grantee, record[r::grantee_length]);
  if (!privilege || !column_name || !name) return prv::refuse(status);
  pr::Call call(status, prv::slot::column_test, prv::column_test_image);
  // A varying parameter takes up two numbers, which is why the grantee follows the column name at
  // 5 and not at 4.
  call.integer(1, record[r::table])
      .fixed(2, pr::as_bytes(*privilege))
      .varying(3, *column_name)
      .varying(5, *name);
  call.run();
}

// Unlike the other two tests, the answer has its own output: status 0 only says that the test ran,
// and *result may still be 0 for not held. On any other status *result is not written.
TAVIK_API void ddcpr1_c(std::int32_t* status, std::int32_t kind, std::int32_t object,
                        const std::uint8_t* grantee, std::int32_t grantee_length, std::int32_t* result) {
  const auto usage = pr::usage_kind(kind);
  const auto name = prv::name_of(grantee, grantee_length);
  if (!usage || !name) return prv::refuse(status);
  pr::Call call(status, prv::slot::usage_test, prv::usage_test_image);
  // Inputs and outputs are numbered separately: input 1 is the usage kind, output 1 the answer.
  if (call.fixed(1, pr::as_bytes(*usage)).integer(2, object).varying(3, *name).run() == 0) {
    prv::deliver(call, 1, result);
  }
}

TAVIK_API void dditp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* grantee,
                      const std::uint8_t* grantor) {
  namespace r = pr::table_grant;
  const auto privilege = pr::privilege_kind(record[r::privilege]);
  const auto to = prv::name_of(grantee, record[r::grantee_length]);
  const auto by = prv::grantor_of(grantor, record[r::grantor_length]);
  // All the optionals are tested before the first one is dereferenced; a parameter added later
  // needs its test here too.
  if (!privilege || !to || !by) return prv::refuse(status);
  pr::Call call(status, prv::slot::table_grant, prv::table_grant_image);
  call.integer(1, record[r::table]).fixed(2, pr::as_bytes(*privilege)).varying(3, *to).varying(5, *by);
  // Example: the record {1001, 1, 5, 6, 1, 0, 1} with grantor "SYSTEM" gives 1 = 1001, 2 = SELECT,
  // 3 = the five-byte grantee, 5 = "_SYSTEM", 7 = "YES", 8 = "NO " and 9 = "YES".
  call.fixed(7, prv::flag(record[r::grantable]))
      .fixed(8, prv::flag(record[r::instead_of]))
      .fixed(9, prv::flag(record[r::on_table]));
  call.run();
}

TAVIK_API void ddicp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* column,
                      const std::uint8_t* grantee, const std::uint8_t* grantor) {
  namespace r = pr::column_grant;
  const auto privilege = prv::column_privilege_kind(record[r::privilege]);
  const auto column_name = prv::name_of(column, record[r::column_length]);
  const auto to = prv::name_of(grantee, record[r::grantee_length]);
  const auto by = prv::grantor_of(grantor, record[r::grantor_length]);
  if (!privilege || !column_name || !to || !by) return prv::refuse(status);
  pr::Call call(status, prv::slot::column_grant, prv::column_grant_image);
  call.integer(1, record[r::table]).fixed(2, pr::as_bytes(*privilege)).varying(3, *column_name);
  call.varying(5, *to).varying(7, *by);
  // The column name at 3 moves everything after it up by two compared with dditp1: grantee 5,
  // grantor 7, flags 9 and 10. There is no on_table flag, as the grant names a single column.
  call.fixed(9, prv::flag(record[r::grantable])).fixed(10, prv::flag(record[r::instead_of]));
  call.run();
}

TAVIK_API void ddipr1_c(std::int32_t* status, std::int32_t kind, std::int32_t object,
                        const std::uint8_t* grantee, std::int32_t grantee_length, const std::uint8_t* grantor,
                        std::int32_t grantor_length, std::int32_t grantable) {
  const auto usage = pr::usage_kind(kind);
  const auto to = prv::name_of(grantee, grantee_length);
  const auto by = prv::grantor_of(grantor, grantor_length);
  if (!usage || !to || !by) return prv::refuse(status);
  pr::Call call(status, prv::slot::usage_grant, prv::usage_grant_image);
  call.fixed(1, pr::as_bytes(*usage)).integer(2, object).varying(3, *to).varying(5, *by);
  // The result is left in the status word unchanged, so callers must expect 2, a grant that adds
  // nothing, and not take it for a failure.
  call.fixed(7, prv::flag(grantable)).run();
}

// Run this after the ddicp1 calls whose rows it weighs, with the same grantee and grantor, because
// the statement looks at the column privileges already stored.
TAVIK_API void ddacp1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* grantee,
                      const std::uint8_t* grantor) {
  namespace r = pr::all_columns;
  // Only kinds that a column can carry make sense here; for the others there are no column grants
  // that could add up to the whole table.
  const auto privilege = prv::column_privilege_kind(record[r::privilege]);
  const auto to = prv::name_of(grantee, record[r::grantee_length]);
  const auto by = prv::grantor_of(grantor, record[r::grantor_length]);
  if (!privilege || !to || !by) return prv::refuse(status);
  pr::Call call(status, prv::slot::all_columns, prv::all_columns_image);
  call.integer(1, record[r::table]).fixed(2, pr::as_bytes(*privilege)).varying(3, *to).varying(5, *by);
  call.run();
}

// No grantee, grantor or kind is passed: the statement takes them from the table-wide privileges
// the table already has.
TAVIK_API void ddgal1_c(std::int32_t* status, std::int32_t table, const std::uint8_t* column,
                        std::int32_t column_length) {
  const auto column_name = prv::name_of(column, column_length);
  if (!column_name) return prv::refuse(status);
  pr::Call call(status, prv::slot::inherited_columns, prv::inherited_columns_image);
  call.integer(1, table).varying(2, *column_name).run();
}

TAVIK_API void ddldb1_c(std::int32_t* status, const std::uint8_t* ident, std::int32_t ident_length,
                        std::int32_t* databank, std::uint8_t* option) {
  const auto name = prv::name_of(ident, ident_length);
  if (!name) return prv::refuse(status);
  pr::Call call(status, prv::slot::databank_choice, prv::databank_choice_image);
  // With status 1, no databank for this ident, or an error, both outputs keep the caller's values.
  if (call.varying(1, *name).run() != 0) return;
  const std::optional<std::vector<std::uint8_t>> type = call.fixed(2);
  // The id goes to a local first, so that *databank is not changed when the id arrives but the
  // type is missing. The caller gets both values or neither.
  std::int32_t id = 0;
  prv::deliver(call, 1, &id);
  if (!type) call.finish(pr::code::inconsistent);
  // This check also guards the dereference of type below, since a missing type has set a nonzero
  // status by now.
  if (status[0] != 0) return;
  *databank = id;
  // Blanks first, then at most five bytes of the type: "LOG" becomes "LOG" and two blanks, while
  // "TRANS" fills the field exactly. No terminating zero is written, and a longer type is cut
  // instead of running past the caller's buffer.
  std::fill_n(option, pr::option_bytes, ' ');
  std::copy_n(type->begin(), std::min<std::size_t>(type->size(), pr::option_bytes), option);
}
