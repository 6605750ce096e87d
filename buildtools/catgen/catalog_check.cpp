// Expected values of the catalog check. These numbers are fixed by the boot of the system
// databank and by the bootstrap definition records; a definition that disagrees with them
// would build a databank that the engine cannot open.
#include "buildtools/catgen/catalog_check.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "buildtools/catgen/catalog_products.h"

namespace tavik::catgen {
namespace {

// One base table as the boot expects it. check_lengths finds the catalog's table by sysid and then
// compares the other three fields, so a renamed table is reported as a wrong name, not as a
// missing table.
struct BaseTable {
  std::int32_t sysid;
  std::string_view name;
  std::int32_t key_length;
  std::int32_t record_length;
};

// The boot's base tables.
constexpr BaseTable kBaseTables[] = {
    {11, "OBJECTS", 7, 1078},
    {12, "SYNONYMS", 7, 14},
    {13, "SCHEMATA", 7, 1019},
    {14, "USERS", 129, 186},
    {15, "DATABANKS", 21, 581},
    {16, "TABLES", 7, 78},
    {17, "VIEWS", 7, 1240},
    {18, "TABLE_CONSTRAINTS", 35, 93},
    {19, "REFER_CONSTRAINTS", 14, 91},
    {20, "KEY_COLUMN_USAGE", 21, 189},
    {21, "CHECK_CONSTRAINTS", 7, 1211},
    {22, "COLUMNS", 136, 2352},
    {23, "DOMAINS", 7, 1359},
    {24, "DOMAIN_CONSTRAINTS", 14, 22},
    {25, "TABLE_PRIVILEGES", 286, 308},
    {26, "COLUMN_PRIVILEGES", 415, 432},
    {27, "USAGE_PRIVILEGES", 286, 296},
    {28, "MODULES", 7, 2237},
    {29, "ROUTINES", 7, 2517},
    {30, "SPECIFIC_NAMES", 7, 271},
    {31, "PARAMETERS", 18, 303},
    {32, "SEQUENCES", 7, 50},
    {33, "TRIGGERS", 7, 2775},
    {34, "TRIGGERED_COLUMNS", 146, 146},
    {35, "CHAR_SETS", 7, 153},
    {36, "COLLATIONS", 7, 35},
    {37, "TRANSLATIONS", 7, 21},
    {38, "OBJECT_OBJECT_USE", 56, 56},
    {39, "OBJECT_COLUMN_USE", 185, 188},
    {40, "COLUMN_OBJECT_USE", 164, 167},
    {41, "SOURCE_DEFINITION", 164, 2578},
    {42, "AST_CODES", 28, 2440},
    {43, "AST_SOURCES", 14, 2425},
    {44, "SERVER_INFO", 255, 516},
    {45, "SQL_LANGUAGES", 7, 1813},
    {46, "FIPS_FEATURES", 4, 580},
    {47, "FIPS_SIZING", 4, 580},
    {48, "API_FUNCTION", 14, 55},
    {49, "MESSAGE", 28, 109},
    {50, "SEVERITY", 14, 90},
    {51, "SQL_CONFORMANCE", 42, 849},
    {52, "TYPE_INFO", 35, 264},
    {53, "TABLE_TYPES", 21, 21},
    {54, "LEVEL2_RESTRICT", 10, 86},
    {55, "LEVEL2_VIEWCOL", 10, 20},
    {56, "LEVEL2_VIEWRES", 10, 96},
    {57, "ONEROW", 2, 2},
    {58, "MANYROWS", 3, 3},
    {148, "EXEC_STATEMENTS", 7, 1225},
    {149, "STATEMENT_DESCRIPTORS", 28, 1043},
    {150, "STATEMENT_ROUTINE_USE", 14, 28},
    {151, "USER_DEF_TYPES", 7, 168},
    {152, "COLLATE_DEFS", 14, 2446},
};

// One index table: sysid is its own number and table is the sysid of the base table it belongs to.
// {60, 11, U, 286, 292} is unique index table 60 on table 11, with a key of 286 and a record of
// 292.
struct IndexTable {
  std::int32_t sysid;
  std::int32_t table;
  ConstraintKind kind;
  std::int32_t key_length;
  std::int32_t record_length;
};

// Short names that keep the rows below narrow. check_lengths also tests against U to word its
// message, where a kind other than U is printed as "index".
constexpr auto U = ConstraintKind::unique;
constexpr auto I = ConstraintKind::index;

// The boot's index tables.
constexpr IndexTable kIndexTables[] = {
    {60, 11, U, 286, 292},  {64, 14, U, 136, 139},  {66, 15, U, 157, 160}, {67, 15, U, 278, 281},
    {68, 15, I, 157, 160},  {70, 16, I, 14, 14},    {73, 18, U, 42, 42},   {75, 19, I, 28, 28},
    {77, 20, U, 157, 160},  {80, 22, U, 150, 153},  {81, 22, I, 150, 153}, {85, 25, I, 415, 424},
    {86, 25, I, 415, 424},  {88, 26, I, 544, 556},  {89, 26, I, 544, 556}, {91, 27, I, 415, 424},
    {92, 27, I, 415, 424},  {98, 29, I, 14, 14},    {103, 33, I, 14, 14},  {106, 38, I, 84, 84},
    {108, 40, I, 300, 306}, {110, 39, I, 213, 216},
};

// The six bootstrap definition records that the engine start hands to the row access layer.
const std::map<std::int32_t, std::vector<std::int32_t>>& bootstrap_records() {
  // Keyed by the table's sysid. Word 1 of a record repeats the sysid, and words 4 and 5 repeat the
  // key and record length in kBaseTables (7 and 78 for table 16). The index rows likewise repeat
  // sysid and lengths from kIndexTables (70, 14, 14), so a changed length must be changed in both
  // places.
  static const std::map<std::int32_t, std::vector<std::int32_t>> records = {
      {44, {1, 44, 1, 1, 255, 516, 3, 0, 114, -1}},
      {16, {1, 16, 1, 1, 7,  78, 3, 0, 69,                               //
            3, 70, 1, 2, 14, 14, 0, 0, 0,  0, 8, 71, 7, 0, 0, 7, 1, -1,  //
            -1}},
      {18, {1, 18, 1, 1, 35, 93, 3, 0, 72,                                //
            5, 73, 1, 2, 42, 42, 0, 0, 0,  0, 8, 28, 7, 0, 0, 35, 1, -1,  //
            -1}},
      {19, {1, 19, 1, 1, 14, 91, 3, 0, 74,                                           //
            3, 75, 1, 2, 28, 28, 0, 0, 0,  0, 11, 14, 7, 0, 21, 7, 0, 0, 14, 1, -1,  //
            -1}},
      {20, {1, 20, 1, 1, 21,  189, 3, 0, 76,                                                       //
            5, 77, 1, 2, 157, 160, 0, 0, 0,  0, 14, 7, 7, 0, 21, 129, 0, 0, 21, 1, 186, 3, 2, -1,  //
            -1}},
      {22, {1, 22, 1, 1, 136, 2352, 3, 0, 79,                                                        //
            5, 80, 1, 2, 150, 153,  0, 0, 0,  0, 14, 0, 7, 0, 136, 7, 0, 0, 136, 1, 2349, 3, 2, -1,  //
            3, 81, 1, 2, 150, 153,  0, 0, 0,  0, 14, 0, 7, 0, 295, 7, 0, 0, 136, 1, 2349, 3, 2, -1,  //
            -1}},
  };
  return records;
}

// Opening of the failure messages about one table, for example "table 16 TABLES".
std::string where(const Table& t) { return "table " + std::to_string(t.sysid) + " " + t.name; }

std::string mismatch(const std::string& what, std::int32_t got, std::int32_t want) {
  return what + " " + std::to_string(got) + ", expected " + std::to_string(want);
}

// Returns the first table with this sysid, or nullptr. The pointer leads into cat.tables, so it is
// good only as long as the catalog lives and its table list is unchanged.
const Table* find_table(const Catalog& cat, std::int32_t sysid) {
  const auto it =
      std::find_if(cat.tables.begin(), cat.tables.end(), [&](const Table& t) { return t.sysid == sysid; });
  return it == cat.tables.end() ? nullptr : &*it;
}

// Compares in both directions for index tables: first each expected one must be defined with the
// right kind and lengths, then each defined one must be expected. For base tables the second
// direction is in check_catalog.
void check_lengths(const Catalog& cat, CheckResult& r) {
  for (const BaseTable& b : kBaseTables) {
    const Table* t = find_table(cat, b.sysid);
    if (t == nullptr) {
      // An absent table goes into missing, not failures, and the later checks skip it without a
      // second report.
      r.missing.push_back("table " + std::to_string(b.sysid) + " " + std::string(b.name));
      continue;
    }
    if (t->name != b.name) r.failures.push_back(where(*t) + ": expected the name " + std::string(b.name));
    if (t->key_length != b.key_length)
      r.failures.push_back(where(*t) + ": " + mismatch("key length", t->key_length, b.key_length));
    if (t->record_length != b.record_length) {
      r.failures.push_back(where(*t) + ": " + mismatch("record length", t->record_length, b.record_length));
    }
  }
  for (const IndexTable& x : kIndexTables) {
    const Table* t = find_table(cat, x.table);
    if (t == nullptr) continue;  // reported with its base table
    // The search covers only the indexes of the expected base table, so an index table defined
    // under another table counts as not defined.
    const auto k = std::find_if(t->indexes.begin(), t->indexes.end(),
                                [&](const Constraint& c) { return c.sysid == x.sysid; });
    const std::string name = where(*t) + ", index table " + std::to_string(x.sysid);
    if (k == t->indexes.end()) {
      r.failures.push_back(name + ": not defined");
      continue;
    }
    if (k->kind != x.kind) r.failures.push_back(name + ": expected " + (x.kind == U ? "unique" : "index"));
    // The lengths are worked out from the base table's columns and the constraint, so a changed
    // column can show up here as a wrong index length.
    const IndexLayout layout = index_layout(*t, *k);
    if (layout.key_length != x.key_length)
      r.failures.push_back(name + ": " + mismatch("key length", layout.key_length, x.key_length));
    if (layout.record_length != x.record_length) {
      r.failures.push_back(name + ": " + mismatch("record length", layout.record_length, x.record_length));
    }
  }
  // Index tables beyond the boot's would never be created.
  for (const Table& t : cat.tables) {
    for (const Constraint& k : t.indexes) {
      // Only the sysid is compared. An index table under the wrong base table passes this test,
      // but the loop above has already reported it, or its base table is missing.
      const bool known = std::any_of(std::begin(kIndexTables), std::end(kIndexTables),
                                     [&](const IndexTable& x) { return x.sysid == k.sysid; });
      if (!known)
        r.failures.push_back(where(t) + ": index table " + std::to_string(k.sysid) +
                             " is not one the boot creates");
    }
  }
}

// Builds the definition record of each bootstrap table from the catalog and compares it word by
// word with the fixed one.
void check_bootstrap(const Catalog& cat, CheckResult& r) {
  for (const auto& [sysid, want] : bootstrap_records()) {
    const Table* t = find_table(cat, sysid);
    if (t == nullptr) continue;  // reported as missing
    const std::vector<std::int32_t> got = definition_record(*t);
    // Only the words both records have are compared, which keeps the index in range when the
    // lengths differ.
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (got[i] != want[i]) {
        r.failures.push_back(where(*t) + ": definition record word " + std::to_string(i) + " is " +
                             std::to_string(got[i]) + ", expected " + std::to_string(want[i]));
        // One report per record is enough: an added or dropped word shifts the ones after it, and
        // they would nearly all differ too.
        break;
      }
    }
    // Catches a record that is merely cut short or extended. Nine right words for table 44, which
    // has ten, pass the loop above and fail here.
    if (got.size() != want.size()) {
      r.failures.push_back(where(*t) + ": definition record of " + std::to_string(got.size()) +
                           " words, expected " + std::to_string(want.size()) + " words");
    }
  }
}

// The seed's COLUMNS loader, as it derives offsets from section-7 rows: kept apart from
// the layout code so that the two derivations check each other.
std::int32_t loader_prefix_size(std::int32_t n) {
  // Size of the length field for a varying column of maximum length n. It equals (d + 4) / 2 for
  // the d decimal digits of n, the formula check_loader uses for its last group of types: 40 has
  // two digits and takes 3 bytes, 1000 has four and takes 4.
  if (n <= 9) return 2;
  if (n <= 999) return 3;
  if (n <= 99'999) return 4;
  if (n <= 9'999'999) return 5;
  if (n <= 999'999'999) return 6;
  return 7;
}

// Empty fields are kept, and the result has at least one part even for empty input, so
// check_loader can use f[0] in its message before it knows the row is good. The parts are views
// into the text of s and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto p = s.find(sep);
    parts.push_back(s.substr(0, p));
    if (p == std::string_view::npos) break;
    s = s.substr(p + 1);
  }
  return parts;
}

// The whole field must be a number: empty text, trailing characters and values too large for 32
// bits give nullopt. A minus sign is accepted, so the caller tests the range itself.
std::optional<std::int32_t> to_number(std::string_view s) {
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// What the loader's arithmetic gives for one column: its length and offset in the record, and the
// position of its length field.
struct LoaderColumn {
  std::int32_t table;
  std::string name;
  std::int32_t internal_length;
  std::int32_t offset;
  std::int32_t prefix;  // -1 for NULL
};

// Works in two passes: the first derives a layout from the seed text alone, the second compares it
// with the layout stored in the catalog's columns.
void check_loader(const Catalog& cat, CheckResult& r) {
  const SeedSections seed = seed_sections(cat);
  const LengthTables lengths = length_tables(cat);
  std::vector<LoaderColumn> derived;
  std::int32_t table = -1;
  std::int32_t offset = 0;
  std::int32_t prefix = 0;
  std::string_view rows = seed.columns;
  while (!rows.empty()) {
    // Rows end with ';'. The last one may lack it, and nothing after a final ';' ends the loop,
    // but an empty row between two of them has one field and is reported as unreadable.
    const auto end = rows.find(';');
    const std::vector<std::string_view> f = split(rows.substr(0, end), ',');
    rows = end == std::string_view::npos ? std::string_view{} : rows.substr(end + 1);
    const auto id = f.size() == 5 ? to_number(f[0]) : std::nullopt;
    const auto n = f.size() == 5 ? to_number(f[3]) : std::nullopt;
    // The range test must come before trecl is indexed with the sysid less one. An unreadable row
    // ends the whole check, since the rows after it could no longer be matched to columns.
    if (!id || !n || *id < 1 || *id > kSysidCount) {
      r.failures.push_back("COLUMNS seed row '" + std::string(f[0]) + "...' cannot be read");
      return;
    }
    // A change of sysid starts a new record: columns grow up from 0 and length fields grow down
    // from the record length. The rows of one table must therefore stand together.
    if (*id != table) {
      table = *id;
      offset = 0;
      prefix = lengths.trecl[table - 1];
    }
    const std::string_view type = f[2];
    std::int32_t length = 0;
    // The type's first letters choose the formula. With n = 20, NATIONAL gives 61 and CHAR gives
    // 21; TIMESTAMP with n = 6 gives 12. Types not named here take the last branch, where n = 10
    // gives 7.
    if (type.starts_with("NATIONAL")) {
      length = 3 * *n + 1;
    } else if (type.starts_with("CHAR") || type.starts_with("BINA")) {
      length = *n + 1;
    } else if (type.starts_with("TIMESTAMP")) {
      length = (*n + 18) / 2;
    } else {
      length = (*n + 4) / 2;
    }
    LoaderColumn c{table, std::string(f[1]), length, offset, -1};
    offset += length;
    // Only varying columns have a length field. The size is taken off first, so prefix is where
    // the field starts: in a record of 100, maxima of 40 and then 9 put the fields at 97 and 95.
    if (type == "CHARACTER VARYING" || type == "NATIONAL CHARACTER VARYING") {
      prefix -= loader_prefix_size(*n);
      c.prefix = prefix;
    }
    derived.push_back(std::move(c));
  }
  // i runs through the derived rows once, in step with the tables and columns, so the seed must
  // list them in the catalog's order.
  std::size_t i = 0;
  for (const Table& t : cat.tables) {
    std::int32_t lowest_prefix = t.record_length;
    std::int32_t end_of_columns = 0;
    for (const Column& col : t.columns) {
      // The bound is tested first so that derived[i] exists. A wrong table or name means the two
      // lists are out of step, and the check stops rather than report each later column.
      if (i >= derived.size() || derived[i].table != t.sysid || derived[i].name != col.name) {
        r.failures.push_back(where(t) + ": the COLUMNS seed rows lack column " + col.name);
        return;
      }
      const LoaderColumn& d = derived[i++];
      const std::string name = where(t) + ", column " + col.name + ": loader ";
      if (d.internal_length != col.internal_length)
        r.failures.push_back(name + mismatch("internal length", d.internal_length, col.internal_length));
      if (d.offset != col.offset) r.failures.push_back(name + mismatch("offset", d.offset, col.offset));
      if (d.prefix != col.length_field)
        r.failures.push_back(name + mismatch("length-field position", d.prefix, col.length_field));
      // Starts at the record length, so a table without varying columns must have columns that
      // fill the record exactly.
      if (d.prefix >= 0) lowest_prefix = std::min(lowest_prefix, d.prefix);
      end_of_columns = d.offset + d.internal_length;
    }
    // The loader starts the length fields at the record length and works down: they must
    // end exactly where the columns end.
    if (lowest_prefix != end_of_columns) {
      // The reported length is the bytes taken by length fields plus the bytes taken by columns.
      // For a record of 100 with the lowest field at 95 and columns ending at 96, that is 5 + 96 =
      // 101.
      r.failures.push_back(where(t) + ": loader record length " +
                           std::to_string(t.record_length - lowest_prefix + end_of_columns) + ", expected " +
                           std::to_string(t.record_length));
    }
  }
  // Rows left over after the last table belong to no column the catalog defines.
  if (i != derived.size()) r.failures.push_back("the COLUMNS seed rows hold columns of no defined table");
}

}  // namespace

// Runs each check even when an earlier one has found something, so one run gathers the findings of
// all of them. The catalog agrees with the boot when both missing and failures are empty.
CheckResult check_catalog(const Catalog& cat) {
  CheckResult r;
  check_lengths(cat, r);
  check_bootstrap(cat, r);
  check_loader(cat, r);
  for (const Table& t : cat.tables) {
    // The reverse of check_lengths: a table whose sysid is not in kBaseTables is a failure too.
    const bool known = std::any_of(std::begin(kBaseTables), std::end(kBaseTables),
                                   [&](const BaseTable& b) { return b.sysid == t.sysid; });
    if (!known) r.failures.push_back(where(t) + ": not a table the boot creates");
  }
  return r;
}

}  // namespace tavik::catgen
