// The catalog of the end-to-end fixtures: the tables, by name, that the executors'
// primitives and the compilers' readers use beside those the dictionary work fixture
// describes itself, and the rows a system's catalog holds before any user's object.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"
#include "services/sequences/sequences.h"

namespace tavik::testing {

// Gives end-to-end tests a dictionary to start from: a list of extra catalog tables and helpers
// that fill in the first rows. structures() passes the list to with_reader_tables, while grant()
// and rows_before_any_object() store rows through the inherited write(). The tables these helpers
// fill, OBJECTS, SEQUENCES and USAGE_PRIVILEGES, are not in the list. Nothing here calls the
// helpers, so a test must call them itself before it needs their rows. The array size must follow
// the names: too small does not compile, too large leaves empty names at the end.
inline constexpr std::array<std::string_view, 26> end_to_end_catalog_tables = {"TABLE_PRIVILEGES",
                                                                               "COLUMN_PRIVILEGES",
                                                                               "SOURCE_DEFINITION",
                                                                               "OBJECT_OBJECT_USE",
                                                                               "COLUMN_OBJECT_USE",
                                                                               "CHECK_CONSTRAINTS",
                                                                               "TRIGGERS",
                                                                               "TRIGGERED_COLUMNS",
                                                                               "REFER_CONSTRAINTS",
                                                                               "SCHEMATA",
                                                                               "DOMAINS",
                                                                               "DOMAIN_CONSTRAINTS",
                                                                               "OBJECT_COLUMN_USE",
                                                                               "VIEWS",
                                                                               "AST_CODES",
                                                                               "LEVEL2_VIEWCOL",
                                                                               "ROUTINES",
                                                                               "SYNONYMS",
                                                                               "AST_SOURCES",
                                                                               "LEVEL2_VIEWRES",
                                                                               "LEVEL2_RESTRICT",
                                                                               "COLLATIONS",
                                                                               "COLLATE_DEFS",
                                                                               "EXEC_STATEMENTS",
                                                                               "STATEMENT_DESCRIPTORS",
                                                                               "STATEMENT_ROUTINE_USE"};

// Holds no state of its own; what the helpers write lives in the catalog of the base fixture.
class EndToEndCatalogTest : public DictionaryWorkTest {
 protected:
  // A subclass that overrides this again has to pass end_to_end_catalog_tables on itself, because
  // no other member here does.
  std::vector<std::int32_t> structures() const override { return with_reader_tables(end_to_end_catalog_tables); }

  // A system privilege of the ident, as GRANT gives it.
  void grant(std::string_view privilege, std::string_view ident, std::int32_t object = 0) {
    // With the default object 0 the row belongs to no particular object; pass an object's id to
    // record a privilege on that object instead. The grantor and the NO for grantable are fixed,
    // so a test that needs a grantable privilege must write its own row.
    write("USAGE_PRIVILEGES", {{"OBJECT_SYSID", object},
                               {"OBJECT_PRIVILEGE", std::string(privilege)},
                               {"GRANTEE", std::string(ident)},
                               {"GRANTOR", "_SYSTEM"},
                               {"IS_GRANTABLE", "NO"}});
  }

  // SYSDB's own OBJECTS row and the sequence of new objects' ids, which starts at
  // `first_sysid`, above the ids the system takes.
  void rows_before_any_object(std::int32_t first_sysid) {
    // The databank is itself an object, so it needs a row under the id sysdb like any other.
    write("OBJECTS", {{"OBJECT_SYSID", sysdb},
                      {"OBJECT_TYPE", "DATABANK"},
                      {"OBJECT_SCHEMA", "_SYSTEM"},
                      {"OBJECT_NAME", "SYSDB"}});
    // This row and the SEQUENCES row below describe one sequence and must carry the same id,
    // sysid_sequence.
    write("OBJECTS", {{"OBJECT_SYSID", services::sequences::sysid_sequence},
                      {"OBJECT_TYPE", "SEQUENCE"},
                      {"OBJECT_SCHEMA", "DEFINITION_SCHEMA"},
                      {"OBJECT_NAME", "SYSID"}});
    // Ids are 32-bit signed, so the sequence ends at the largest such value. With first_sysid 1000
    // and step 1 the described values run 1000, 1001, 1002 and so on; a start at or below an id
    // already in OBJECTS would lead to a clash.
    write("SEQUENCES", {{"SEQUENCE_SYSID", services::sequences::sysid_sequence},
                        {"IS_UNIQUE", "YES"},
                        {"START_VALUE", first_sysid},
                        {"MAX_VALUE", std::numeric_limits<std::int32_t>::max()},
                        {"INCREMENT_VALUE", 1},
                        {"IS_EXHAUSTED", "NO"},
                        {"CYCLES", 0}});
  }
};

}  // namespace tavik::testing
