// The dynamic-function tables of the statement types: `texts` holds the functions with
// their codes (the SQL standard's, -1 and -2 for the implementation's CREATE INDEX and
// DROP INDEX), `sty2code` maps each statement type that has a function to its entry.
// Both are part of the diagnostics that clients read: codes and texts are fixed.
#include "types/sqlsupport/statement_types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

namespace {

namespace st = tavik::statement_type;

// Answers questions about a statement type code: its dynamic function's code and text, and whether
// it is a scrollable cursor statement. The first two go through one lookup, a binary search in the
// sorted type table whose entry gives a position in the function table. Types without an entry are
// not an error but yield 0. The forms taking pointers only read their arguments and forward to the
// ones taking values.
struct DynamicFunction {
  std::int16_t code;
  std::string_view text;
};

// The type table refers to these entries by position, so inserting or removing one in the middle
// means renumbering the indexes there. Some entries, such as CREATE ASSERTION, have no statement
// type pointing to them.
constexpr std::array<DynamicFunction, 29> texts = {{
    {3, "ALTER DOMAIN"},            // 0
    {4, "ALTER TABLE"},             // 1
    {7, "CALL"},                    // 2
    {6, "CREATE ASSERTION"},        // 3
    {8, "CREATE CHARACTER SET"},    // 4
    {10, "CREATE COLLATION"},       // 5
    {23, "CREATE DOMAIN"},          // 6
    {-1, "CREATE INDEX"},           // 7
    {64, "CREATE SCHEMA"},          // 8
    {77, "CREATE TABLE"},           // 9
    {79, "CREATE TRANSLATION"},     // 10
    {84, "CREATE VIEW"},            // 11
    {19, "DELETE WHERE"},           // 12
    {24, "DROP ASSERTION"},         // 13
    {25, "DROP CHARACTER SET"},     // 14
    {26, "DROP COLLATION"},         // 15
    {27, "DROP DOMAIN"},            // 16
    {-2, "DROP INDEX"},             // 17
    {31, "DROP SCHEMA"},            // 18
    {32, "DROP TABLE"},             // 19
    {33, "DROP TRANSLATION"},       // 20
    {36, "DROP VIEW"},              // 21
    {38, "DYNAMIC DELETE CURSOR"},  // 22
    {81, "DYNAMIC UPDATE CURSOR"},  // 23
    {48, "GRANT"},                  // 24
    {50, "INSERT"},                 // 25
    {59, "REVOKE"},                 // 26
    {85, "SELECT CURSOR"},          // 27
    {82, "UPDATE WHERE"},           // 28
}};

struct TypeEntry {
  std::int16_t statement_type;
  std::int16_t text_index;
};

// Sorted by statement type, closed by (0, 0).
constexpr std::array<TypeEntry, 33> sty2code = {{
    {st::query_read_only, 27},
    {st::query_updatable, 27},
    {st::insert_values, 25},
    {st::insert_query, 25},
    {st::update_current, 28},
    {st::update_searched, 28},
    {st::update_all, 28},
    {st::delete_current, 12},
    {st::delete_searched, 12},
    {st::delete_all, 12},
    {st::dynamic_delete_cursor, 22},
    {st::alter_domain, 0},
    {st::create_domain, 6},
    {st::drop_domain, 16},
    {st::create_index, 7},
    {st::drop_index, 17},
    {st::alter_table, 1},
    {st::create_table, 9},
    {st::drop_table, 19},
    {st::create_view, 11},
    {st::drop_view, 21},
    {st::grant_table, 24},
    {st::grant_object, 24},
    {st::grant_system, 24},
    {st::revoke_table, 26},
    {st::revoke_system, 26},
    {st::scroll_query_read_only, 27},
    {st::scroll_query_updatable, 23},
    {st::scroll_dynamic_delete_cursor, 22},
    {st::call, 2},
    {st::select_cursor, 27},
    {st::scroll_select_cursor, 27},
    {0, 0},
}};

// Leaves out the closing entry, whose type 0 after 85 would break the ascending order that the
// search needs.
constexpr auto listed_types = std::span(sty2code).first(sty2code.size() - 1);

// A new entry put in the wrong place fails the build here instead of making the search miss types.
static_assert(std::is_sorted(listed_types.begin(), listed_types.end(),
                             [](TypeEntry a, TypeEntry b) { return a.statement_type < b.statement_type; }));

// The entry of a statement type, or null.
const DynamicFunction* function_of(std::int32_t statement_type) {
  const auto it = std::lower_bound(listed_types.begin(), listed_types.end(), statement_type,
                                    [](TypeEntry e, std::int32_t t) { return e.statement_type < t; });
  // lower_bound gives the first entry not below the type, which need not be a match: 11 lands on
  // the entry for 16, and 100 on the end. The end has to be tested before the entry is read.
  if (it == listed_types.end() || it->statement_type != statement_type) return nullptr;
  return &texts[static_cast<std::size_t>(it->text_index)];
}

}  // namespace

void lrstytofuncode2_c(std::int32_t* code, std::int32_t statement_type) {
  // Type 36, for example, leads to index 9 and code 77. No function has code 0, so 0 stays
  // unambiguous, while -1 and -2 are real codes.
  const DynamicFunction* f = function_of(statement_type);
  *code = f != nullptr ? f->code : 0;
}

void lrstytofuncode2(std::int32_t* code, const std::int32_t* statement_type) {
  lrstytofuncode2_c(code, *statement_type);
}

void lrstytofunction2_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t statement_type) {
  const DynamicFunction* f = function_of(statement_type);
  // The buffer is left untouched in this case.
  if (f == nullptr) {
    *length = 0;
    return;
  }
  const auto with_nul = static_cast<std::int32_t>(f->text.size()) + 1;
  // Bytes that fit, with a negative room counted as none. For "INSERT" with_nul is 7: a room of 4
  // copies "INSE", a room of 6 the whole text without a NUL, and 7 or more the text and its NUL.
  const std::int32_t n = std::clamp(*length, 0, with_nul);
  std::memcpy(buffer + offset, f->text.data(), static_cast<std::size_t>(std::min(n, with_nul - 1)));
  // The NUL is written only when text and terminator both fit, so a caller must compare the
  // returned length with its room before treating the buffer as a C string.
  if (n == with_nul) buffer[offset + n - 1] = '\0';
  *length = with_nul;
}

void lrstytofunction2(char* buffer, const std::int32_t* offset, std::int32_t* length,
                      const std::int32_t* statement_type) {
  lrstytofunction2_c(buffer, *offset, length, *statement_type);
}

std::int32_t lrisstyscroll1_c(std::int32_t statement_type) {
  // Must agree with the scroll codes in the header; a new scrollable type needs a case here, as
  // unknown codes count as not scrollable.
  switch (statement_type) {
    case st::scroll_query_read_only:
    case st::scroll_query_updatable:
    case st::scroll_dynamic_delete_cursor:
    case st::scroll_select_cursor:
      return 1;
    default:
      return 0;
  }
}

std::int32_t lrisstyscroll1(const std::int32_t* statement_type) { return lrisstyscroll1_c(*statement_type); }
