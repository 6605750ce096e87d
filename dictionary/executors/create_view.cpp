// CREATE VIEW at catalog level (create_view.h).
//
// The creator's privileges on the view follow from its privileges on the columns under the
// view. Two strings of the work area collect them over the view's columns, one character
// per privilege (SELECT, INSERT, DELETE, UPDATE, REFERENCES, LOAD, TRIGGER): the privilege
// string holds "N" not held, "Y" held, "G" held with grant option; the gap string holds "Y"
// where some column lacks the privilege, so that the end grants a table privilege covering
// all columns only where no column lacks it.
#include "dictionary/executors/create_view.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/views.h"
#include "dictionary/typecodes/type_codes.h"

namespace tavik::dictionary::executors {
namespace {

namespace wa = ddwork::work_area;
namespace pr = primitives;
namespace tc = typecodes;

namespace view_words {
constexpr std::int32_t view_table_kind = 2;
// Privilege codes, and their positions in the strings.
constexpr std::int32_t select = 1;
constexpr std::int32_t insert = 2;
constexpr std::int32_t remove = 3;
constexpr std::int32_t update = 4;
constexpr std::int32_t references = 5;
// Seven positions, though only five have a code above. LOAD and TRIGGER sit sixth and seventh and
// keep the N of the initial string, since no code here reaches them.
constexpr std::int32_t string_bytes = 7;
// Both strings start from this text. SELECT starts at G and can only fall, because a column the
// creator may not select from refuses the whole link; the others start at N and rise as columns
// pass them on. In the gap string only Y counts as a gap, so its leading G marks none.
constexpr std::string_view initial_string = "GNNNNNN";
constexpr char not_held = 'N';
constexpr char held = 'Y';
constexpr char grantable = 'G';
constexpr std::string_view cascaded = "CASCADED";
constexpr std::string_view no_check = "NONE";
}  // namespace view_words

// A privilege's character in a string of the work area.
char& privilege_in(std::int32_t* area, std::int32_t string, std::int32_t privilege) {
  // Codes count from 1 and characters from 0: UPDATE, code 4, is at index 3. The string lies byte
  // by byte over the 32-bit words of the area, and the returned reference lets callers write it in
  // place.
  return reinterpret_cast<char*>(&area[string])[privilege - 1];
}
char& privilege_of(std::int32_t* area, std::int32_t privilege) {
  return privilege_in(area, wa::view_privileges, privilege);
}
char& gap_of(std::int32_t* area, std::int32_t privilege) {
  return privilege_in(area, wa::view_privilege_gaps, privilege);
}

// Decides whether add_view_column stores the caller's collation id; a column of another type gets
// 0 whatever the caller passed.
bool character_typed(std::int32_t code) {
  return code == tc::character || code == tc::character_varying || code == tc::character_large_object ||
         code == tc::national_char_large_object || is_national(code);
}

// The creator's column privilege on a view column, granted by the system.
std::int32_t grant_view_column(std::int32_t usr, const std::int32_t* area, std::int32_t view, const Name& column,
                               std::int32_t privilege, bool grantable) {
  namespace g = pr::column_grant;
  // The grantee is the ident of the work area and the grantor the system, not the owner of the
  // column underneath. The record carries only the lengths of the names, so each length must
  // belong to the name passed beside it.
  const Name ident = ident_name(area);
  std::array<std::int32_t, g::words> record{};
  record[g::table] = view;
  record[g::privilege] = privilege;
  record[g::column_length] = column.length;
  record[g::grantee_length] = ident.length;
  record[g::grantor_length] = length_of(system_grantor);
  record[g::grantable] = grantable ? 1 : 0;
  Status s(usr);
  ddicp1(s.data(), record.data(), column.bytes.data(), ident.bytes.data(), bytes_of(system_grantor));
  return s.result();
}

// --- Begin --------------------------------------------------------------------------------------

std::int32_t begin_view(std::int32_t usr, std::int32_t* area, const Name& given_schema, const Name& name,
                        std::span<const std::int32_t, view_flags::words> flags, std::int32_t* view_id) {
  const Name schema = given_schema.empty() ? default_schema(area) : given_schema;
  // Ownership is tested before the flags, so an ident that does not own the schema gets not_owner
  // even when its flags contradict each other.
  if (const std::int32_t r = owner_test(usr, area, schema, view_begin::not_owner); r != 0) return r;
  if (flags[view_flags::check_option] != 0 && flags[view_flags::updatable] == 0) return code::invalid_parameter;
  area[wa::view_in_definition] = 1;
  // The later calls do not receive the flags again and read them here: add_view_column the
  // updatable flag, link_view_column that and the Level-2 one, finish_view all three.
  area[wa::view_updatable] = flags[view_flags::updatable];
  area[wa::view_check_option] = flags[view_flags::check_option];
  area[wa::view_level2_approved] = flags[view_flags::level2_approved];
  area[wa::delete_examined] = area[wa::view_restrictions] = 0;
  std::int32_t id = 0;
  // The OBJECTS row carries the id, so it is drawn first. The caller gets it before that row is
  // tried, so a name_taken answer also leaves a new id in *view_id.
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  *view_id = id;
  if (const std::int32_t r = insert_object(usr, schema, name, catalog_object::view, id); r != 0)
    return r == duplicate ? view_begin::name_taken : unexpected(r);
  for (const std::int32_t string : {wa::view_privileges, wa::view_privilege_gaps})
    std::memcpy(&area[string], view_words::initial_string.data(), view_words::string_bytes);
  // Read for each column and again at the end; a use check that clears it in between takes the
  // grant option from SELECT.
  area[wa::grantable_uses] = 1;
  // Set only once the OBJECTS row exists. The later entry points compare their view id with this
  // word.
  area[wa::view_id] = id;
  area[wa::view_columns] = area[wa::view_column_offset] = area[wa::view_record_length] = 0;
  set_name(area, wa::object_name, wa::object_name_length, name);
  set_name(area, wa::object_schema, wa::object_schema_length, schema);
  return 0;
}

// --- Column -------------------------------------------------------------------------------------

std::int32_t add_view_column(std::int32_t usr, std::int32_t* area, const Name& name,
                             std::span<const std::int32_t, view_column::words> column) {
  namespace vc = view_column;
  const std::array<std::int32_t, tc::type_spec::words> spec{column[vc::type], column[vc::length], column[vc::scale]};
  std::array<std::int32_t, tc::desc::words> type{};
  {
    std::int32_t level2 = 0;
    std::array<std::int32_t, 2> s{0, usr};
    ddtps2(s.data(), spec.data(), type.data(), &level2);
    if (s[0] != 0) return view_column_refusal::bad_type;
  }
  // An updatable view may have columns that are not updatable, but not the reverse.
  if (column[vc::updatable] != 0 && area[wa::view_updatable] == 0) return code::invalid_parameter;
  const std::int32_t code = type[tc::desc::code];
  const std::int32_t length = type[tc::desc::storage];
  // Tested before the count changes, so a refused 253rd column leaves it at 252 and the view can
  // still be ended with those columns.
  if (area[wa::view_columns] + 1 > max_view_columns) return view_column_refusal::too_many_columns;
  ++area[wa::view_columns];
  // Storage of 7, 5 and 12 bytes for INTEGER, CHARACTER(4) and VARCHAR(10) gives offsets 0, 7 and
  // 12 but a record length of 7 + 5 + 12 + 2 = 26: the varying column's 2-byte prefix counts here
  // and not in the offsets.
  area[wa::view_record_length] += length + length_prefix(code, type[tc::desc::size]);
  {
    namespace c = pr::new_column;
    std::array<std::int32_t, c::words> record{};
    record[c::ordinal] = column[vc::ordinal];
    record[c::name_length] = name.length;
    record[c::type] = code;
    record[c::length] = type[tc::desc::size];
    record[c::scale] = type[tc::desc::decimals];
    // The length of a large object takes two words: the specification's length word is the low
    // half and its scale word the high half.
    if (is_large_object(code)) {
      record[c::lob_length_low] = column[vc::length];
      record[c::lob_length_high] = column[vc::scale];
    }
    record[c::nullable] = column[vc::nullable] != 0 ? 1 : 0;
    record[c::updatable] = column[vc::updatable] != 0 ? 1 : 0;
    record[c::internal_length] = length;
    record[c::internal_offset] = area[wa::view_column_offset];
    record[c::collation] = character_typed(code) ? column[vc::collation] : 0;
    Status s(usr);
    ddico1_c(s.data(), area[wa::view_id], record.data(), name.bytes.data(), nullptr, 0);
    if (s.result() == duplicate) return code::invalid_parameter;
    if (s.result() != 0) return unexpected(s.result());
  }
  // Advanced after the row has taken the old value, which is where this column starts.
  area[wa::view_column_offset] += length;
  // SELECT is granted here, before the link to a column below, while the other privileges wait for
  // that link. Once an earlier link has set the position to Y, the columns added after it get
  // SELECT without grant option.
  const bool grantable =
      privilege_of(area, view_words::select) != view_words::held && area[wa::grantable_uses] == 1;
  return unexpected(grant_view_column(usr, area, area[wa::view_id], name, view_words::select, grantable));
}

// --- Column privileges ----------------------------------------------------------------------

// A column of a table or view by its ordinal position: 0 with its facts and name, or 1.
std::int32_t column_by_number(std::int32_t usr, std::int32_t table, std::int32_t ordinal,
                              std::array<std::int32_t, pr::column_facts::words>& facts, Name& name) {
  std::array<std::uint8_t, name_bytes> buffer{};
  facts = {};
  // The record serves both ways: the ordinal goes in as the search key and the column's facts come
  // back in it.
  facts[pr::column_facts::ordinal] = ordinal;
  Status s(usr);
  ddgco1_c(s.data(), pr::column_access::by_ordinal, table, facts.data(), buffer.data());
  if (s.result() != 0) return s.result();
  // The clamp keeps the length inside the buffer before the name is built from it.
  name = *Name::of(buffer.data(), std::clamp(facts[pr::column_facts::name_length], 0, name_bytes));
  return 0;
}

// The creator's privilege on a column under the view (pr::held), or an error.
std::int32_t held_on_column(std::int32_t usr, const std::int32_t* area, std::int32_t table, const Name& column,
                            std::int32_t privilege) {
  return column_privilege(usr, ident_name(area), table, column, privilege);
}

// A catalog row primitive's answer while a view column is linked: a row that exists
// already adds nothing, another refusal ends the call.
std::int32_t link_answer(std::int32_t r) { return r == duplicate ? 0 : r > 0 ? view_privileges::refused : r; }

// The view column in the link between two catalog rows.
struct ViewColumnLink {
  std::int32_t view;
  Name view_column;
  std::int32_t table;
  Name column;
};

// A privilege the view column passes on from the column under it: the view column's row
// and the strings.
std::int32_t pass_on(std::int32_t usr, std::int32_t* area, const ViewColumnLink& link, std::int32_t privilege) {
  const std::int32_t held = held_on_column(usr, area, link.table, link.column, privilege);
  if (held < 0) return held;
  // Not holding the privilege is no refusal here, unlike SELECT in link_view_column: the column
  // gets no row and the gap is marked, so that finish_view can still grant the privilege on the
  // other columns.
  if (held == pr::held::no) {
    gap_of(area, privilege) = view_words::held;
    return 0;
  }
  const bool grantable = held == pr::held::grantable;
  if (const std::int32_t r =
          link_answer(grant_view_column(usr, area, link.view, link.view_column, privilege, grantable));
      r != 0)
    return r;
  // The position keeps the highest answer met so far, from N through Y to G. A later column held
  // without grant option leaves G in place, while its own row records its own answer.
  char& position = privilege_of(area, privilege);
  if (grantable)
    position = view_words::grantable;
  else if (position != view_words::grantable)
    position = view_words::held;
  return 0;
}

// The creator's DELETE on the table under an updatable view, examined once.
std::int32_t examine_delete(std::int32_t usr, std::int32_t* area, std::int32_t table) {
  // DELETE applies to whole rows, so one test on the table is enough. The table of the first link
  // is the one examined, and later links return here.
  if (area[wa::delete_examined] != 0) return 0;
  area[wa::delete_examined] = 1;
  namespace t = pr::table_test;
  const Name ident = ident_name(area);
  std::array<std::int32_t, t::words> record{};
  record[t::table] = table;
  record[t::privilege] = view_words::remove;
  record[t::grantee_length] = ident.length;
  Status s(usr);
  ddctp1(s.data(), record.data(), ident.bytes.data());
  if (s.result() < 0) return s.result();
  // An answer other than no and all_grantable counts as held without grant option. For no, the
  // position keeps the N from begin_view, and finish_view then writes no DELETE row.
  if (s.result() == pr::table_held::all_grantable)
    privilege_of(area, view_words::remove) = view_words::grantable;
  else if (s.result() != pr::table_held::no)
    privilege_of(area, view_words::remove) = view_words::held;
  return 0;
}

// Looks up both columns first, so that a wrong number is refused before anything is written, then
// handles the default, settles the privileges and records the mapping last. The view column must
// already have been added by add_view_column, as it is found in the catalog by its number. A
// refusal part way, such as no_select after the default was handled, leaves its rows to the
// rollback.
std::int32_t link_view_column(std::int32_t usr, std::int32_t* area, std::int32_t view_number, std::int32_t table,
                              std::int32_t column_number) {
  namespace cf = pr::column_facts;
  const std::int32_t view = area[wa::view_id];
  ViewColumnLink link{view, {}, table, {}};
  std::array<std::int32_t, cf::words> under{};
  std::array<std::int32_t, cf::words> own{};
  if (const std::int32_t r = column_by_number(usr, table, column_number, under, link.column); r != 0)
    return r == no_row ? view_privileges::no_column : r;
  if (const std::int32_t r = column_by_number(usr, view, view_number, own, link.view_column); r != 0)
    return r == no_row ? view_privileges::no_column : r;
  if (under[cf::has_default] != 0) {
    Status s(usr);
    ddcdf1_c(s.data(), table, link.column.bytes.data(), link.column.length, view, link.view_column.bytes.data(),
             link.view_column.length);
    if (const std::int32_t r = link_answer(s.result()); r != 0) return r;
  }
  // SELECT does not go through pass_on, because add_view_column has already written the view
  // column's SELECT row; here it can only refuse the link or lower the grant option.
  const std::int32_t select = held_on_column(usr, area, table, link.column, view_words::select);
  if (select < 0) return select;
  if (select == pr::held::no) return view_privileges::no_select;
  // No later link writes G back to this position, so one column held without grant option makes
  // the view's SELECT not grantable.
  if (select == pr::held::yes) privilege_of(area, view_words::select) = gap_of(area, view_words::select) = view_words::held;
  if (area[wa::view_updatable] != 0) {
    if (const std::int32_t r = examine_delete(usr, area, table); r != 0) return r;
    for (const std::int32_t privilege : {view_words::update, view_words::insert}) {
      if (const std::int32_t r = pass_on(usr, area, link, privilege); r != 0) return r;
    }
  }
  // Passed on whether or not the view is updatable. For a view that is not, REFERENCES stays a
  // column privilege, as finish_view returns before its table row.
  if (const std::int32_t r = pass_on(usr, area, link, view_words::references); r != 0) return r;
  Status s(usr);
  ddivc1_c(s.data(), view, view_number, table, column_number);
  // A column of a view read as a table, such as the count of a grouped view under a view
  // with a WHERE clause, may have no base column behind it; the view column then maps to
  // none. Only a view that is not approved for Level 2 meets one: every object an approved
  // view uses is approved, and maps each of its columns.
  if (s.result() == no_row && area[wa::view_level2_approved] == 0) return 0;
  return link_answer(s.result());
}

// --- End ----------------------------------------------------------------------------------------

std::int32_t grant_view(std::int32_t usr, std::int32_t* area, std::int32_t privilege, bool grantable,
                        bool all_columns) {
  namespace g = pr::table_grant;
  const Name ident = ident_name(area);
  std::array<std::int32_t, g::words> record{};
  record[g::table] = area[wa::view_id];
  record[g::privilege] = privilege;
  record[g::grantee_length] = ident.length;
  record[g::grantor_length] = length_of(system_grantor);
  record[g::grantable] = grantable ? 1 : 0;
  record[g::on_table] = all_columns ? 1 : 0;
  Status s(usr);
  dditp1(s.data(), record.data(), ident.bytes.data(), bytes_of(system_grantor));
  return s.result();
}

// Writes the TABLES row from the totals add_view_column gathered, then the VIEWS row and the text,
// then the creator's table privileges. It stops at the first nonzero result and returns it as it
// came; ddcve3 turns the positive ones into duplicate_row. Links are not required: a column
// without one adds nothing to the strings.
std::int32_t finish_view(std::int32_t usr, std::int32_t* area, std::span<const std::uint8_t> text,
                         std::int32_t characters) {
  const std::int32_t view = area[wa::view_id];
  {
    namespace t = pr::records::new_table;
    std::array<std::int32_t, t::words> record{};
    record[t::id] = view;
    record[t::kind] = view_words::view_table_kind;
    record[t::columns] = area[wa::view_columns];
    record[t::record_length] = area[wa::view_record_length];
    record[t::level2_approved] = area[wa::view_level2_approved];
    Status s(usr);
    dditb1(s.data(), record.data());
    if (s.result() != 0) return s.result();
  }
  {
    const std::string_view option = area[wa::view_check_option] != 0 ? view_words::cascaded : view_words::no_check;
    Status s(usr);
    ddivw1_c(s.data(), view, bytes_of(option), length_of(option), area[wa::view_updatable], 0, text.data(),
             characters);
    if (s.result() != 0) return s.result();
  }
  // A text of exactly max_characters goes to ddivw1_c alone; one character more and the whole text
  // also goes to ddiso1_c as the view's source.
  if (characters > pr::view_definition::max_characters) {
    Status s(usr);
    ddiso1_c(s.data(), view, pr::source_type::view, text.data(), 0, characters, nullptr, 0);
    if (s.result() != 0) return s.result();
  }
  {
    Status s(usr);
    dduvc1_c(s.data(), view, area[wa::view_record_length], 0);
    if (s.result() != 0) return s.result();
  }
  // Both conditions are needed: the position falls when a column below is held without grant
  // option, the mark when a used object is. The mark is read again because it may be cleared after
  // the last column was added.
  const bool select_grantable =
      privilege_of(area, view_words::select) == view_words::grantable && area[wa::grantable_uses] == 1;
  // Covers all columns without a look at the gap string, since link_view_column refuses a column
  // without SELECT.
  if (const std::int32_t r = grant_view(usr, area, view_words::select, select_grantable, true); r != 0) return r;
  if (area[wa::view_updatable] == 0) return 0;
  for (const std::int32_t privilege :
       {view_words::remove, view_words::update, view_words::insert, view_words::references}) {
    const char position = privilege_of(area, privilege);
    if (position == view_words::not_held) continue;
    // DELETE has no columns, and pass_on is not called for it. For the others one gap is enough:
    // with UPDATE grantable on K and A but missing on B, the position is G and the gap Y, so the
    // row is grantable but does not cover all columns.
    const bool all_columns = privilege == view_words::remove || gap_of(area, privilege) != view_words::held;
    if (const std::int32_t r = grant_view(usr, area, privilege, position == view_words::grantable, all_columns);
        r != 0)
      return r;
  }
  return 0;
}

// Any refusal of a catalog row primitive at the view's end: a row that exists.
std::int32_t end_answer(std::int32_t r) { return r > 0 ? view_end::duplicate_row : r; }

}  // namespace
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddcvb3(std::int32_t* status, std::int32_t* view_id, const std::uint8_t* schema,
                      const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length,
                      const std::int32_t* flags) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  // An empty schema name passes, as it asks for the default schema; an empty view name does not.
  // The lambda dereferences both names, so it relies on execute running it only when this is true.
  const bool valid = s && n && !n->empty() && view_id != nullptr && flags != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    return ex::begin_view(status[1], area, *s, *n,
                          std::span<const std::int32_t, ex::view_flags::words>(flags, ex::view_flags::words),
                          view_id);
  });
}

TAVIK_API void v82_ddcvc3(std::int32_t* status, const std::int32_t* view_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* column) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  const auto n = ex::Name::of(name, name_length);
  ex::execute(status, n && !n->empty() && view_id != nullptr && column != nullptr, [&](std::int32_t* area) {
    // The id must be that of the view the work area has under definition, so a caller cannot add
    // columns to another view.
    if (*view_id != area[wa::view_id]) return ex::code::invalid_parameter;
    return ex::add_view_column(status[1], area, *n,
                               std::span<const std::int32_t, ex::view_column::words>(column, ex::view_column::words));
  });
}

TAVIK_API void ddvwc3(std::int32_t* status, const std::int32_t* view_id, const std::int32_t* view_column,
                      const std::int32_t* under_id, const std::int32_t* under_column) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  const bool valid = view_id != nullptr && view_column != nullptr && under_id != nullptr && under_column != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    if (*view_id != area[wa::view_id]) return ex::code::invalid_parameter;
    return ex::link_view_column(status[1], area, *view_column, *under_id, *under_column);
  });
}

TAVIK_API void ddcve3(std::int32_t* status, const std::int32_t* view_id, const std::uint8_t* text,
                      const std::int32_t* text_length) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  // A null length becomes -1 and fails the test below, which also keeps a negative count from
  // turning into a huge size in the span. An empty text may come with a null pointer.
  const std::int32_t characters = text_length != nullptr ? *text_length : -1;
  const bool valid = view_id != nullptr && characters >= 0 && (characters == 0 || text != nullptr);
  ex::execute(status, valid, [&](std::int32_t* area) {
    if (*view_id != area[wa::view_id]) return ex::code::invalid_parameter;
    // The span counts bytes and the last argument characters: 15 characters at three bytes each
    // make a span of 45 bytes.
    const std::int32_t r = ex::finish_view(
        status[1], area,
        std::span<const std::uint8_t>(text, static_cast<std::size_t>(characters) * ex::national_bytes), characters);
    return ex::end_answer(r);
  });
}
