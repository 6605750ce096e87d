/*
 * Answers what a statement code or statement type is called, which class it has and which type
 * number is shown for it. Names are handled as positions in one constant text: at finds a position
 * during compilation, spread expands ranges of codes into arrays with one entry per code, and
 * demaf3_c picks the array by mode and writes a single number. name_at turns such a position back
 * into the name. Everything here is constant, so the calls need no set-up and no particular order.
 */
#include "client/hli/names.h"

#include <array>
#include <algorithm>

namespace tavik::hli {
namespace {

// A "!" stands before each name and one more closes the text, so the end of a name can be found
// the same way everywhere. ALLOCATE CURSOR is at 0 and ALLOCATE DESCRIPTOR at 16, that is 15
// letters and one "!" later. Inserting, renaming or reordering a name moves the ones behind it and
// so changes the numbers programs see; a new name belongs at the end, followed by its own "!".
constexpr std::string_view names =
    "!ALLOCATE CURSOR!ALLOCATE DESCRIPTOR!ALTER DATABANK!ALTER DOMAIN!ALTER IDENT!ALTER INDEX!ALTER SHADOW"
    "!ALTER SYNONYM!ALTER TABLE!ALTER VIEW!CLOSE CURSOR!COMMENT!COMMIT WORK!CONNECT!CREATE DATABANK"
    "!CREATE DOMAIN!CREATE IDENT!CREATE INDEX!CREATE SHADOW!CREATE SYNONYM!CREATE TABLE!CREATE VIEW"
    "!DATA DEFINITION!DEALLOCATE DESCRIPTOR!DEALLOCATE PREPARE!DELETE CURSOR!DELETE WHERE!DESCRIBE!DISCONNECT"
    "!DROP DATABANK!DROP DOMAIN!DROP IDENT!DROP INDEX!DROP SHADOW!DROP SYNONYM!DROP TABLE!DROP VIEW"
    "!DYNAMIC CLOSE!DYNAMIC DELETE CURSOR!DYNAMIC FETCH!DYNAMIC OPEN!DYNAMIC UPDATE CURSOR!ENTER"
    "!EXECUTE IMMEDIATE!EXECUTE!FETCH!GET DESCRIPTOR!GET DIAGNOSTICS!GRANT!GRANT OBJECT PRIVILEGE"
    "!GRANT SYSTEM PRIVILEGE!INSERT!LEAVE RETAIN!LEAVE!OPEN!PREPARE!REVOKE!REVOKE OBJECT PRIVILEGE"
    "!REVOKE SYSTEM PRIVILEGE!ROLLBACK WORK!SELECT!SET CONNECTION!SET DESCRIPTOR!SET PATH"
    "!SET TRANSACTION CHANGES INVISIBLE!SET TRANSACTION CHANGES VISIBLE!SET TRANSACTION START EXPLICIT"
    "!SET TRANSACTION START IMPLICIT!START TRANSACTION!UPDATE CURSOR!UPDATE WHERE!CREATE BACKUP"
    "!CREATE INCREMENTAL BACKUP!ALTER DATABANK RESTORE!SET DATABANK OFFLINE!SET DATABANK ONLINE PRESERVE LOG"
    "!SET DATABANK ONLINE RESET LOG!SET DATABASE OFFLINE!SET DATABASE ONLINE PRESERVE LOG"
    "!SET DATABASE ONLINE RESET LOG!SET SHADOW OFFLINE!SET SHADOW ONLINE PRESERVE LOG!SET SHADOW ONLINE RESET LOG"
    "!UPDATE STATISTICS!CREATE MODULE!CREATE PROCEDURE!DROP MODULE!DROP PROCEDURE!CALL!SET TRANSACTION"
    "!SET SESSION!CREATE TRIGGER!CREATE FUNCTION!CREATE SCHEMA!DROP TRIGGER!DROP FUNCTION!DROP SCHEMA"
    "!DROP SEQUENCE!CREATE SEQUENCE!ASSIGNMENT!START BACKUP!COMMIT BACKUP!ROLLBACK BACKUP!CREATE ONLINE BACKUP"
    "!CREATE STATEMENT!DROP STATEMENT!CREATE COLLATION!DROP COLLATION!START LOAD!COMMIT LOAD!ROLLBACK LOAD"
    "!ALTER SEQUENCE!ALTER STATEMENT!";

// The position of a name; the build fails for a name the text does not hold.
consteval std::int32_t at(std::string_view name) {
  // The bound keeps the closing "!" at p + 1 + size inside the text, so the comparison below
  // cannot read past the end.
  for (std::size_t p = 0; p + name.size() + 1 < names.size(); ++p) {
    // Both marks must match, not just the letters. EXECUTE IMMEDIATE comes before EXECUTE in the
    // text, and without the test of the closing "!" a search for EXECUTE would stop at the longer
    // name.
    if (names[p] == '!' && names.substr(p + 1, name.size()) == name && names[p + 1 + name.size()] == '!') {
      return static_cast<std::int32_t>(p);
    }
  }
  // Reaching a throw while a consteval function is evaluated is not a constant expression, and
  // that is what makes the compiler reject a misspelt name in the tables.
  throw "name missing from the name text";
}

// A code or type that names no statement answers -1: position 0 is the first name of the
// text (ALLOCATE CURSOR, code 76), so it cannot also mean "no name".
constexpr std::int32_t unnamed = -1;
// The same value as unnamed, so callers cannot tell the two apart; the difference is visible in
// the tables alone.
constexpr std::int32_t no_name = unnamed;
// A marker inside hliarr that sends demaf3_c on to the type table. It must stay negative and
// differ from -1, so that it is neither a position nor "no name". The -2 that demaf3_c writes for
// an unknown mode is a separate value.
constexpr std::int32_t by_type = -2;

// Codes first..last and what their entry holds.
struct Span {
  // Both ends are included and count from 1, as codes and types do.
  std::int32_t first;
  std::int32_t last;
  std::int32_t value;
};

template <std::size_t N, std::size_t M>
consteval std::array<std::int32_t, N> spread(const std::array<Span, M>& spans) {
  // Entries that no span covers stay 0. In the name tables that would read as ALLOCATE CURSOR, so
  // their spans have to cover the full range; the class and shown-type tables use the 0 to
  // recognise what is not listed.
  std::array<std::int32_t, N> t{};
  for (const Span& s : spans) {
    // Code k goes to index k - 1. Where spans overlap, the later one wins, and a span that reaches
    // beyond N stops the build, because the index is out of range during constant evaluation.
    for (std::int32_t k = s.first; k <= s.last; ++k) t[static_cast<std::size_t>(k - 1)] = s.value;
  }
  return t;
}

// The highest code and the highest type. They size the arrays and also serve as the upper bounds
// of the range checks, so a new code needs both a larger count and a span.
constexpr std::int32_t code_count = 122;
constexpr std::int32_t type_count = 117;

// The name position for codes 1 to 122, without a gap. Codes 37 and 106 have no name of their own
// and take that of the statement type. Code 76 holds 0, which is a real name, so an entry must not
// be tested for a name by comparing it with 0.
constexpr auto hliarr = spread<code_count>(std::to_array<Span>({
    {1, 2, at("PREPARE")}, {3, 4, at("DESCRIBE")}, {5, 7, at("EXECUTE")}, {8, 8, at("EXECUTE IMMEDIATE")},
    {9, 10, no_name}, {11, 12, at("OPEN")}, {13, 15, at("DYNAMIC OPEN")}, {16, 17, at("OPEN")},
    {18, 20, at("DYNAMIC OPEN")}, {21, 21, at("FETCH")}, {22, 22, at("DYNAMIC FETCH")}, {23, 25, unnamed},
    {26, 27, at("CLOSE CURSOR")}, {28, 29, at("UPDATE CURSOR")}, {30, 30, at("DELETE CURSOR")},
    {31, 31, at("INSERT")}, {32, 32, at("UPDATE WHERE")}, {33, 33, at("DELETE WHERE")}, {34, 34, at("INSERT")},
    {35, 35, at("UPDATE WHERE")}, {36, 36, at("DELETE WHERE")}, {37, 37, by_type}, {38, 40, at("SELECT")},
    {41, 41, at("DEALLOCATE PREPARE")}, {42, 50, no_name}, {51, 51, at("CONNECT")}, {52, 52, at("DISCONNECT")},
    {53, 53, at("ENTER")}, {54, 54, at("LEAVE")}, {55, 55, at("LEAVE RETAIN")}, {56, 56, at("CONNECT")},
    {57, 59, at("DISCONNECT")}, {60, 60, no_name}, {61, 61, at("START TRANSACTION")}, {62, 62, at("COMMIT WORK")},
    {63, 63, at("ROLLBACK WORK")}, {64, 64, at("SET TRANSACTION CHANGES INVISIBLE")},
    {65, 65, at("SET TRANSACTION CHANGES VISIBLE")}, {66, 66, at("SET TRANSACTION START IMPLICIT")},
    {67, 67, at("SET TRANSACTION START EXPLICIT")}, {68, 68, unnamed}, {69, 70, no_name}, {71, 71, unnamed},
    {72, 73, at("SET CONNECTION")}, {74, 74, no_name}, {75, 75, at("GET DIAGNOSTICS")},
    {76, 76, at("ALLOCATE CURSOR")}, {77, 77, at("DEALLOCATE PREPARE")}, {78, 79, no_name},
    {80, 81, at("DESCRIBE")}, {82, 82, at("EXECUTE")}, {83, 83, at("ALLOCATE DESCRIPTOR")},
    {84, 84, at("DEALLOCATE DESCRIPTOR")}, {85, 85, at("GET DESCRIPTOR")}, {86, 86, at("SET DESCRIPTOR")},
    {87, 87, at("DYNAMIC OPEN")}, {88, 88, at("DYNAMIC FETCH")}, {89, 89, no_name}, {90, 90, at("PREPARE")},
    {91, 94, at("DYNAMIC OPEN")}, {95, 95, unnamed}, {96, 99, no_name}, {100, 100, at("DYNAMIC FETCH")},
    {101, 102, at("DYNAMIC CLOSE")}, {103, 104, at("DYNAMIC UPDATE CURSOR")}, {105, 105, at("DYNAMIC DELETE CURSOR")},
    {106, 106, by_type}, {107, 107, at("CALL")}, {108, 108, at("SET TRANSACTION")}, {109, 109, no_name},
    {110, 115, at("EXECUTE")}, {116, 116, at("SET SESSION")}, {117, 117, at("PREPARE")}, {118, 120, at("CONNECT")},
    {121, 121, at("ASSIGNMENT")}, {122, 122, at("SET SESSION")},
}));

// The name position for types 1 to 117, without a gap. Several types can share a name, as 35 and
// 106 do with ALTER TABLE, so a type cannot be recovered from its name. Types 15 and 115 hold -1.
constexpr auto type_names = spread<type_count>(std::to_array<Span>({
    {1, 2, at("SELECT")}, {3, 4, at("INSERT")}, {5, 5, at("DYNAMIC UPDATE CURSOR")}, {6, 7, at("UPDATE WHERE")},
    {8, 8, at("DYNAMIC DELETE CURSOR")}, {9, 10, at("DELETE WHERE")}, {11, 11, at("DATA DEFINITION")},
    {12, 12, at("COMMIT WORK")}, {13, 13, at("ROLLBACK WORK")}, {14, 14, at("START TRANSACTION")}, {15, 15, unnamed},
    {16, 16, at("SELECT")}, {17, 17, at("ALTER DATABANK")}, {18, 18, at("CREATE DATABANK")},
    {19, 19, at("DROP DATABANK")}, {20, 20, at("ALTER DOMAIN")}, {21, 21, at("CREATE DOMAIN")},
    {22, 22, at("DROP DOMAIN")}, {23, 23, at("ALTER IDENT")}, {24, 24, at("CREATE IDENT")},
    {25, 25, at("DROP IDENT")}, {26, 26, at("ALTER INDEX")}, {27, 27, at("CREATE INDEX")},
    {28, 28, at("DROP INDEX")}, {29, 29, at("ALTER SHADOW")}, {30, 30, at("CREATE SHADOW")},
    {31, 31, at("DROP SHADOW")}, {32, 32, at("ALTER SYNONYM")}, {33, 33, at("CREATE SYNONYM")},
    {34, 34, at("DROP SYNONYM")}, {35, 35, at("ALTER TABLE")}, {36, 36, at("CREATE TABLE")},
    {37, 37, at("DROP TABLE")}, {38, 38, at("ALTER VIEW")}, {39, 39, at("CREATE VIEW")}, {40, 40, at("DROP VIEW")},
    {41, 41, at("COMMENT")}, {42, 43, at("ENTER")}, {44, 44, at("GRANT")}, {45, 45, at("GRANT OBJECT PRIVILEGE")},
    {46, 46, at("GRANT SYSTEM PRIVILEGE")}, {47, 47, at("LEAVE")}, {48, 48, at("LEAVE RETAIN")},
    {49, 49, at("REVOKE")}, {50, 50, at("REVOKE SYSTEM PRIVILEGE")}, {51, 51, at("REVOKE OBJECT PRIVILEGE")},
    {52, 52, at("SET TRANSACTION START EXPLICIT")}, {53, 53, at("SET TRANSACTION START IMPLICIT")},
    {54, 54, at("SET TRANSACTION CHANGES VISIBLE")}, {55, 55, at("SET TRANSACTION CHANGES INVISIBLE")},
    {56, 56, at("SET PATH")}, {57, 59, at("SELECT")}, {60, 60, at("CREATE BACKUP")},
    {61, 61, at("CREATE INCREMENTAL BACKUP")}, {62, 62, at("ALTER DATABANK RESTORE")},
    {63, 63, at("SET DATABANK OFFLINE")}, {64, 64, at("SET DATABANK ONLINE PRESERVE LOG")},
    {65, 65, at("SET DATABANK ONLINE RESET LOG")}, {66, 66, at("SET DATABASE OFFLINE")},
    {67, 67, at("SET DATABASE ONLINE PRESERVE LOG")}, {68, 68, at("SET DATABASE ONLINE RESET LOG")},
    {69, 69, at("SET SHADOW OFFLINE")}, {70, 70, at("SET SHADOW ONLINE PRESERVE LOG")},
    {71, 71, at("SET SHADOW ONLINE RESET LOG")}, {72, 72, at("UPDATE STATISTICS")}, {73, 73, at("CREATE MODULE")},
    {74, 74, at("CREATE PROCEDURE")}, {75, 75, at("DROP MODULE")}, {76, 76, at("DROP PROCEDURE")},
    {77, 77, at("CALL")}, {78, 83, at("SET TRANSACTION")}, {84, 85, at("CALL")}, {86, 91, at("SET SESSION")},
    {92, 92, at("CREATE FUNCTION")}, {93, 93, at("CREATE TRIGGER")}, {94, 94, at("CREATE SCHEMA")},
    {95, 95, at("DROP FUNCTION")}, {96, 96, at("DROP TRIGGER")}, {97, 97, at("DROP SCHEMA")},
    {98, 98, at("CREATE SEQUENCE")}, {99, 99, at("DROP SEQUENCE")}, {100, 100, at("START LOAD")},
    {101, 101, at("COMMIT LOAD")}, {102, 102, at("ROLLBACK LOAD")}, {103, 104, at("SET TRANSACTION")},
    {105, 105, at("ASSIGNMENT")}, {106, 106, at("ALTER TABLE")}, {107, 107, at("START BACKUP")},
    {108, 108, at("COMMIT BACKUP")}, {109, 109, at("ROLLBACK BACKUP")}, {110, 110, at("CREATE ONLINE BACKUP")},
    {111, 111, at("CREATE STATEMENT")}, {112, 112, at("DROP STATEMENT")}, {113, 113, at("CREATE COLLATION")},
    {114, 114, at("DROP COLLATION")}, {115, 115, no_name}, {116, 116, at("ALTER SEQUENCE")},
    {117, 117, at("ALTER STATEMENT")},
}));

// Classes: 3 (other statements) unless listed.
constexpr auto type_classes = [] {
  // Spans need not be in order, since each entry is set by its own number; here they are grouped
  // by class.
  auto t = spread<type_count>(std::to_array<Span>({
      {1, 2, 1}, {16, 16, 1}, {57, 59, 1}, {3, 10, 2}, {15, 15, 4}, {12, 12, 5}, {13, 13, 6}, {14, 14, 7},
      {42, 43, 8}, {47, 48, 9}, {52, 55, 10}, {77, 77, 11}, {84, 85, 11}, {105, 105, 11},
  }));
  // Turns the 0 that spread left into class 3. Type 17, for instance, is in no span and ends up as
  // 3.
  for (auto& c : t) c = c == 0 ? 3 : c;
  // Has to come after the loop, which would turn this 0 into 3 again.
  t[114] = 0;  // type 115
  return t;
}();

// The type shown to the program: 11 unless listed.
constexpr auto shown_types = [] {
  auto t = spread<type_count>(std::to_array<Span>({
      {16, 16, 1}, {77, 77, 1}, {84, 85, 1},
  }));
  // Types marked own are shown as their own number, so 58 stays 58. The four listed above, 16, 77,
  // 84 and 85, are shown as 1, and what is left becomes 11, as type 17 does.
  for (std::int32_t k = 1; k <= type_count; ++k) {
    const bool own = k <= 15 || k == 42 || k == 47 || k == 48 || (k >= 52 && k <= 55) || (k >= 57 && k <= 59) ||
                     k == 105;
    auto& v = t[static_cast<std::size_t>(k - 1)];
    if (own) v = k;
    if (v == 0) v = 11;
  }
  // Set last for the same reason as in type_classes: the loop has just given type 115 the value
  // 11.
  t[114] = 0;  // type 115
  return t;
}();

// type_entry does not check its index, so this test has to come before a look-up with a type from
// outside.
constexpr bool known_type(std::int32_t type) { return type >= 1 && type <= type_count; }
// The answer of the class and code-name modes for an unknown type. The other two modes answer -1
// in that case.
constexpr std::int32_t type_out_of_range = 290;

// Expects a code from 1 to code_count; demaf3_c checks this before both of its calls.
std::int32_t code_entry(std::int32_t code) { return hliarr[static_cast<std::size_t>(code - 1)]; }
std::int32_t type_entry(const std::array<std::int32_t, type_count>& t, std::int32_t type) {
  return t[static_cast<std::size_t>(type - 1)];
}

}  // namespace

std::string_view name_text() { return names; }

std::string_view name_at(std::int32_t position) {
  // Refuses negative positions, which stand for "no name", and the closing "!" or anything behind
  // it, where no name begins. The sign is tested first because the cast would turn a negative
  // number into a huge one.
  if (position < 0 || static_cast<std::size_t>(position) + 1 >= names.size()) return {};
  const std::string_view rest = names.substr(static_cast<std::size_t>(position) + 1);
  // The text ends in "!", so find succeeds here. The position itself is not checked to be a "!": 0
  // gives ALLOCATE CURSOR, whereas 1 would give the same name without its first letter.
  return rest.substr(0, rest.find('!'));
}

}  // namespace tavik::hli

// The answer is one number whose meaning depends on the mode: a class, a position in the name text
// or a type. What stands for "unknown" differs too: 290, -1 or, for a mode that is not listed, -2.
void demaf3_c(std::int32_t* out, std::int32_t mode, std::int32_t code, std::int32_t type) {
  using namespace tavik::hli;
  switch (mode) {
    case maf_mode::type_class:
      *out = known_type(type) ? type_entry(type_classes, type) : type_out_of_range;
      return;
    case maf_mode::code_name: {
      // Checked before the look-up, as code_entry indexes the array directly.
      if (code < 1 || code > code_count) {
        *out = unnamed;
        return;
      }
      const std::int32_t entry = code_entry(code);
      // Here the type decides: code 37 with type 12 gives the position of COMMIT WORK. For other
      // codes the type is ignored and may be out of range.
      if (entry == by_type) {
        *out = known_type(type) ? type_entry(type_names, type) : type_out_of_range;
      } else {
        *out = entry;
      }
      return;
    }
    case maf_mode::dynamic_name: {
      *out = unnamed;
      // The answer is already -1 at this point, so a code or type out of range reports "no name"
      // and not 290 as the mode above does.
      if (code < 1 || code > code_count || !known_type(type)) return;
      // Codes are recognised by the name they carry and not by number, so codes 13 to 15, 18 to
      // 20, 87 and 91 to 94 are covered by DYNAMIC OPEN alone. Changing a name in hliarr therefore
      // also changes which codes qualify here.
      static constexpr std::array dynamic{at("PREPARE"), at("EXECUTE"), at("EXECUTE IMMEDIATE"), at("DESCRIBE"),
                                          at("DYNAMIC FETCH"), at("DYNAMIC OPEN")};
      // Code 1 (PREPARE) with type 3 gives INSERT, the statement being prepared. Code 51 (CONNECT)
      // is not in the list, so its answer stays -1 whatever the type is.
      if (std::ranges::find(dynamic, code_entry(code)) != dynamic.end()) *out = type_entry(type_names, type);
      return;
    }
    case maf_mode::shown_type: *out = known_type(type) ? type_entry(shown_types, type) : -1; return;
    default: *out = -2; return;
  }
}
