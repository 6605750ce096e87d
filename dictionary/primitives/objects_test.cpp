/*
 * Runs the object and table primitives against a catalog that each test builds from its own rows.
 * The fixture opens the dictionary bracket under a simulated clock and sets the default schema
 * DEF. Tests then plant rows with the write helpers, call one primitive with a new or reused
 * status record, and compare status word 0 and the rows read back. Direct writes and reads share
 * the transaction's cursor order counter with the session, so each must draw a new number first to
 * see what earlier statements changed. Answers are 0 for done, 1 for no such row, 2 for a
 * duplicate or an object in use, and other codes for refused input.
 */
#include "dictionary/primitives/objects.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/images/thread_images_fixture.h"
#include "services/sessions/sessions.h"

// The test's own names stay apart from the other primitives' tests of the unity build.
namespace tavik::testing::object_rows_test {
namespace {

namespace rec = pr::records;

// The bytes carry no terminator that the primitives could rely on, so each pointer is passed
// together with size() of the same view. An empty view gives length 0, which the routines read as
// the default schema or the SQL path.
const std::uint8_t* text(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t size(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

// The national storage form of an 8-bit text: each code point in three bytes.
std::string national(std::string_view s) {
  // The braces build a string of exactly three characters, so the two zero bytes are kept rather
  // than ending the text. "note" therefore becomes 12 bytes, while its length is still passed as 4
  // because the primitive counts characters.
  std::string out;
  for (const char c : s) out += std::string{'\0', '\0', c};
  return out;
}

// A name buffer of 128 bytes for the routines that return names.
struct NameBuffer {
  // Buffer and length are input and output at once: the primitive reads the wanted name from them
  // and overwrites both with the name found. A case that needs the original name again must build
  // a new buffer.
  std::array<std::uint8_t, dictionary::name_bytes> bytes{};
  std::int32_t length = 0;
  // The text must fit in the array, since the copy does not check its length. The default argument
  // gives an empty name of length 0, for a buffer that only receives.
  explicit NameBuffer(std::string_view s = {}) {
    std::copy(s.begin(), s.end(), bytes.begin());
    length = size(s);
  }
  // Takes exactly length bytes, so what a longer earlier name left behind in the array does not
  // show in the result.
  std::string str() const { return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length)}; }
};

// The catalog row primitives of objects and tables, on a normal start with the catalog tables
// they read described, inside a dictionary bracket. The session's clock is simulated, so
// that every stamp a statement takes is a later one.
class ObjectPrimitives : public DictionaryWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("SYNONYMS"), sysid_of("OBJECT_OBJECT_USE"), sysid_of("OBJECT_COLUMN_USE"),
            sysid_of("COLUMN_OBJECT_USE"), sysid_of("ROUTINES")};
  }
  void SetUp() override {
    DictionaryWorkTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // lines below would go on to use a session block that may not have been set up.
    if (HasFatalFailure()) return;
    pw(usr_, usr_block::simulation_mode) = 1;
    // The digits are laid as 16 raw characters over the words that start at simulation_time,
    // without a terminator.
    std::memcpy(&pw(usr_, usr_block::simulation_time), "2026121510000000", 16);
    // The bracket comes first because the default schema is kept in the work area that the
    // session's dducom word points to.
    begin();
    set_default_schema("DEF");
  }
  // A row written in the dictionary work's transaction carries the transaction's next cursor
  // order number, as the changes of a statement opened in it do.
  void write(std::string_view name, std::initializer_list<Named> columns) {
    // The number must be drawn before the row is written, since the row is stamped with the
    // session's current one. This function also hides the base class's other write overloads, so a
    // caller with a ready-made record has to name the base class and draw the number itself.
    next_order();
    DictionaryWorkTest::write(name, columns);
  }
  // A row read back is read as a later statement of the transaction reads it, which sees the
  // changes of the statements before it.
  std::optional<std::vector<Value>> read(std::string_view name, std::initializer_list<Named> key,
                                         std::initializer_list<Named> like) {
    next_order();
    return DictionaryWorkTest::read(name, key, like);
  }
  // Raises the counter in the transaction and copies it to the session, so with a counter of 4
  // both hold 5 afterwards. When no transaction is open the tp word is 0 and nothing is touched,
  // which lets read() be called without one.
  void next_order() {
    if (const std::int32_t t = pw(usr_, usr_block::tp); t != 0) {
      pw(usr_, usr_block::cursor_order_number) = ++pw(t, tp::cursor_order_counter);
    }
  }
  // The name is stored padded with blanks to its full width and its length goes into a separate
  // word. For DEF that is three letters, then blanks, and a length of 3. The padding also removes
  // the rest of a longer earlier name.
  void set_default_schema(std::string_view schema) {
    const std::int32_t area = pw(usr_, usr_block::dducom);
    auto* name = reinterpret_cast<std::uint8_t*>(&pw(area, dw::work_area::default_schema));
    std::fill_n(name, dw::work_area::name_bytes, ' ');
    std::memcpy(name, schema.data(), schema.size());
    pw(area, dw::work_area::default_schema_length) = size(schema);
  }
  // The session's SQL path.
  void set_path(std::initializer_list<std::string_view> schemas) {
    namespace sp = dictionary::compreaders::sql_path;
    std::array<std::uint8_t, sp::bytes> path{};
    // Every byte starts as the end mark, so the entry after the last schema ends the path without
    // further work. With S1 and S2, entries 0 and 1 are filled and entry 2 still reads as the end.
    path.fill(sp::end);
    std::size_t k = 0;
    for (const std::string_view s : schemas) {
      // An entry is one mark byte followed by the blank-padded name, hence the name starts at
      // offset 1. The index k moves on only after the address has been taken.
      std::uint8_t* at = path.data() + sp::entry_bytes * k++;
      at[0] = sp::present;
      std::fill_n(at + 1, dictionary::name_bytes, ' ');
      std::copy(s.begin(), s.end(), at + 1);
    }
    // Word 1 of the status names the session whose path is set. The ASSERT below only leaves this
    // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    std::int32_t st[2] = {0, usr_};
    dssph2(st, path.data());
    ASSERT_EQ(st[0], 0);
  }

  std::int32_t insert_object(std::string_view schema, std::string_view name, std::int32_t kind, std::int32_t id) {
    auto s = status();
    ddiob1_c(s.data(), text(schema), size(schema), text(name), size(name), kind, id);
    return s[0];
  }
  // The first list is the key and the second names the wanted columns, each with a sample of the
  // type it is read as. The result is empty when no row has the id, which is how tests show that a
  // refused insert left nothing behind.
  std::optional<std::vector<Value>> object(std::int32_t id) {
    return read("OBJECTS", {{"OBJECT_SYSID", id}},
                {{"OBJECT_TYPE", ""}, {"OBJECT_SCHEMA", ""}, {"OBJECT_NAME", ""}, {"REMARKS", ""}});
  }
  // OBJECT_CREATED and OBJECT_ALTERED in their stored form.
  std::vector<Value> stamps(std::int32_t id) {
    // A missing row becomes an empty vector, so a test checks the size for 2 before it indexes the
    // stamps.
    return read("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_CREATED", ""}, {"OBJECT_ALTERED", ""}})
        .value_or(std::vector<Value>{});
  }
  // An OBJECTS row and, for a base table or view, its TABLES row.
  void named(std::int32_t id, std::string type, std::string schema, std::string name, std::int32_t databank = 5) {
    // Writes the catalog rows directly, without ddiob1_c, so no name space rule is applied and a
    // test can plant whatever combination it needs. REMARKS is not given and reads back as null.
    write("OBJECTS", {{"OBJECT_SYSID", id}, {"OBJECT_TYPE", type}, {"OBJECT_SCHEMA", schema}, {"OBJECT_NAME", name}});
    if (type == "BASE TABLE" || type == "VIEW") {
      // The 2 columns and the record length of 40 are the figures that later checks expect back
      // from the base table record.
      write("TABLES", {{"TABLE_SYSID", id},
                       {"TABLE_TYPE", type},
                       {"TABLE_NOCOLS", 2},
                       {"TABLE_RECLEN", 40},
                       {"DATABANK_SYSID", databank},
                       {"IS_LEVEL2_APPROVED", "YES"}});
    }
  }
  void column(std::int32_t table, std::string name, std::int32_t ordinal) {
    // column_row belongs to the base class and is called directly, not through the write() above,
    // so the order number has to be drawn here.
    next_order();
    column_row(table, ordinal, name, "INTEGER", 0, 7, Null{}, 0);
  }
  // The defaults describe a one-column key of length 7. A constraint written this way starts out
  // consistent, which the Level-2 test relies on when it looks for the ones that were marked.
  void key(std::int32_t table, std::int32_t id, std::string type, std::int32_t key_columns = 1,
           std::int32_t key_length = 7) {
    next_order();
    constraint_row({table, id, type, key_columns, key_length, 2, 40});
  }
};

// --- Objects -------------------------------------------------------------------------------------

// BASE TABLE, VIEW and SYNONYM share one name space in a schema; other kinds have their own.
TEST_F(ObjectPrimitives, InsertObjectKeepsTheTableNameSpace) {
  ASSERT_EQ(insert_object("S", "T", 6, 1001), 0);
  const auto row = object(1001);
  ASSERT_TRUE(row);
  // The last value is REMARKS. The primitive stores an empty text there and not a null, unlike the
  // rows planted by named().
  EXPECT_EQ(*row, (std::vector<Value>{"BASE TABLE", "S", "T", ""}));
  const auto stamp = stamps(1001);
  ASSERT_EQ(stamp.size(), 2u);
  EXPECT_NE(stamp[0], Value{Null{}});
  EXPECT_EQ(stamp[0], stamp[1]) << "created and altered at the same moment";

  struct Case {
    std::string_view schema, name;
    std::int32_t kind, id, result;
  };
  // The cases run in order on one catalog and build on each other: 1005 puts the index S.T in
  // place, which is what 1006 then collides with. That duplicate answers a negative code, because
  // the answer 2 covers only an existing id and the name space shared by tables, views and
  // synonyms.
  const Case cases[] = {
      {"S", "T", 7, 1002, 2},       // a view named like the base table
      {"S", "T", 5, 1003, 2},       // a synonym too
      {"R", "T", 7, 1004, 0},       // another schema
      {"S", "T", 4, 1005, 0},       // an index has its own name space
      {"S", "D", 2, 1001, 2},       // the id exists
      {"S", "T", 4, 1006, -10110},  // another index of the same schema and name
      {"S", "X", 17, 1007, pr::code::invalid_parameter},
      {"S", "X", 23, 1008, pr::code::invalid_parameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(insert_object(c.schema, c.name, c.kind, c.id), c.result);
    // Id 1001 is left out because its row exists from the first insert. That row is compared as a
    // whole after the loop instead.
    if (c.result != 0 && c.id != 1001) {
      EXPECT_FALSE(object(c.id));
    }
  }
  EXPECT_EQ(object(1001), row) << "the existing row unchanged";
  EXPECT_EQ(object(1004), (std::vector<Value>{"VIEW", "R", "T", ""}));
  // A schema of length 0 is the dictionary work's default schema.
  EXPECT_EQ(insert_object("", "Q", 14, 1009), 0);
  EXPECT_EQ(object(1009), (std::vector<Value>{"SEQUENCE", "DEF", "Q", ""}));
}

// The name space is checked in the entries of the index on type, schema and name. Decoys: a
// schema that begins with the new one, a schema and a name stored with other bytes behind
// their lengths, longer and shorter names, another kind of object of the name.
TEST_F(ObjectPrimitives, InsertObjectMatchesTheNameSpaceInTheIndexEntries) {
  // The record helper takes the name before the schema, the reverse of named(). Cutting the length
  // to 2 makes the stored schema S1 while the byte Q stays behind it, so a comparison that ran
  // past the length would miss the duplicate.
  catalog_rows::Record odd_schema = catalog_rows::object(2002, "VIEW", "LATE", "S1Q");
  odd_schema.length("OBJECT_SCHEMA", 2);
  catalog_rows::Record odd_name = catalog_rows::object(2003, "SYNONYM", "ODDITY", "S2");
  odd_name.length("OBJECT_NAME", 3);
  for (const catalog_rows::Record& row : {catalog_rows::object(2001, "BASE TABLE", "T", "S1"), odd_schema,
                                          odd_name, catalog_rows::object(2004, "BASE TABLE", "ORDERS", "S3"),
                                          catalog_rows::object(2005, "INDEX", "IX", "S4")}) {
    // The rows are complete records, which only the base class's write accepts, so the order
    // number is drawn by hand here.
    next_order();
    DictionaryWorkTest::write(row);
  }
  constexpr std::int32_t synonym = 5, base_table = 6, view = 7;
  struct Case {
    std::string_view schema, name;
    std::int32_t kind, id, result;
  };
  // Accepted cases add rows too, so the names are chosen not to disturb later ones. For 2101 the
  // wanted schema S is one byte and the stored one is S1: a match on the leading bytes alone would
  // answer 2 instead of 0. ORDER against the stored ORDERS tests the same rule on the name.
  const Case cases[] = {
      {"S", "T", view, 2101, 0},  // T is in S1, which begins with S
      {"S1", "T", synonym, 2102, 2},
      {"S1", "LATE", base_table, 2103, 2},  // stored "S1" with a byte behind its length
      {"S2", "ODD", view, 2104, 2},         // stored "ODD" with bytes behind its length
      {"S2", "ODDITY", view, 2105, 0},
      {"S3", "ORDER", view, 2106, 0},    // shorter
      {"S3", "ORDERS2", view, 2107, 0},  // longer
      {"S3", "ORDERS", synonym, 2108, 2},
      {"S4", "IX", base_table, 2109, 0},  // an index of the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(insert_object(c.schema, c.name, c.kind, c.id), c.result);
    EXPECT_EQ(object(c.id).has_value(), c.result == 0);
  }
}

// Only OBJECT_ALTERED may move, while the creation stamp has to survive the update. An id without
// an OBJECTS row answers 1, so a caller can tell that nothing was stamped.
TEST_F(ObjectPrimitives, AlterObjectStampsItAnew) {
  ASSERT_EQ(insert_object("S", "T", 6, 1001), 0);
  const auto before = stamps(1001);
  auto s = status();
  ddaob1_c(s.data(), 1001);
  EXPECT_EQ(s[0], 0);
  const auto after = stamps(1001);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  ddaob1_c(s.data(), 999);
  EXPECT_EQ(s[0], 1);
}

TEST_F(ObjectPrimitives, OutsideDictionaryWorkNothingRuns) {
  // Once the bracket is closed the primitive must stop before it runs its statement. The read
  // afterwards goes through the fixture and not a primitive, so it can still show that no row was
  // written.
  end();
  EXPECT_EQ(insert_object("S", "T", 6, 1001), pr::code::no_work_area);
  EXPECT_FALSE(object(1001));
}

// The object by kind, schema and name, and the rows that keep it in use.
TEST_F(ObjectPrimitives, GetObjectAndItsUses) {
  struct Case {
    const char* what;
    std::int32_t kind;
    std::string type;
    std::int32_t id;
    // Plants the rows that should, or should not, count as a use of the object. The function runs
    // after the object's own row is written.
    std::function<void()> uses;
    std::int32_t in_use;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"unused table", 6, "BASE TABLE", 2001, none, 0},
      {"table used by an object", 6, "BASE TABLE", 2002,
       [&] {
         write("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 2002}, {"OBJECT_TYPE", "BASE TABLE"},
                                     {"USED_BY_SYSID", 9}, {"USED_BY_TYPE", "VIEW"}});
       },
       2},
      {"table column used by a check only", 6, "BASE TABLE", 2003,
       [&] {
         // A use by a CHECK does not keep the table in use, while the same kind of row from a
         // PROCEDURE in the next case does. The type of the user decides the answer, not the mere
         // presence of a row.
         write("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 2003}, {"COLUMN_NAME", "A"}, {"USED_BY_SYSID", 9},
                                     {"USED_BY_TYPE", "CHECK"}, {"PRIVILEGE_TYPE", "SELECT"}});
       },
       0},
      {"view column used by a routine", 7, "VIEW", 2004,
       [&] {
         write("OBJECT_COLUMN_USE", {{"TABLE_SYSID", 2004}, {"COLUMN_NAME", "A"}, {"USED_BY_SYSID", 9},
                                     {"USED_BY_TYPE", "PROCEDURE"}, {"PRIVILEGE_TYPE", "SELECT"}});
       },
       2},
      {"table referred to by another's foreign key", 6, "BASE TABLE", 2005,
       [&] {
         // UNIQUE_TABLE_SYSID is the table referred to and TABLE_SYSID the one that refers. Here
         // 2099 refers to 2005, so 2005 is in use. In the next case both are 2006, and a table's
         // reference to itself does not count.
         write("REFER_CONSTRAINTS", {{"TABLE_SYSID", 2099}, {"CONSTRAINT_SYSID", 2098},
                                     {"UNIQUE_TABLE_SYSID", 2005}, {"UNIQUE_CONST_SYSID", 2097}});
       },
       2},
      {"table referring to itself", 6, "BASE TABLE", 2006,
       [&] {
         write("REFER_CONSTRAINTS", {{"TABLE_SYSID", 2006}, {"CONSTRAINT_SYSID", 2096},
                                     {"UNIQUE_TABLE_SYSID", 2006}, {"UNIQUE_CONST_SYSID", 2095}});
       },
       0},
      {"databank with a table", 1, "DATABANK", 2007, [&] { named(2094, "BASE TABLE", "S", "IN7", 2007); }, 2},
      {"empty databank", 1, "DATABANK", 2008, none, 0},
      {"domain used by a column", 2, "DOMAIN", 2009,
       [&] {
         write("COLUMN_OBJECT_USE", {{"OBJECT_TYPE", "DOMAIN"}, {"OBJECT_SYSID", 2009}, {"TABLE_SYSID", 2001},
                                     {"COLUMN_NAME", "A"}});
       },
       2},
      {"sequence unused", 14, "SEQUENCE", 2010, none, 0},
      {"module whose routine another module calls", 10, "MODULE", 2011,
       [&] {
         // The use is found through the routines: 2092 calls 2093, and their rows place them in
         // modules 2091 and 2011. Because the modules differ, 2011 is in use. The next case has
         // the same chain with both routines in 2012, and there the call does not count.
         write("ROUTINES", {{"ROUTINE_SYSID", 2093}, {"MODULE_SYSID", 2011}, {"ROUTINE_TYPE", "PROCEDURE"}});
         write("ROUTINES", {{"ROUTINE_SYSID", 2092}, {"MODULE_SYSID", 2091}, {"ROUTINE_TYPE", "FUNCTION"}});
         write("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 2093}, {"OBJECT_TYPE", "PROCEDURE"},
                                     {"USED_BY_SYSID", 2092}, {"USED_BY_TYPE", "FUNCTION"}});
       },
       2},
      {"module calling itself", 10, "MODULE", 2012,
       [&] {
         write("ROUTINES", {{"ROUTINE_SYSID", 2090}, {"MODULE_SYSID", 2012}, {"ROUTINE_TYPE", "PROCEDURE"}});
         write("ROUTINES", {{"ROUTINE_SYSID", 2089}, {"MODULE_SYSID", 2012}, {"ROUTINE_TYPE", "FUNCTION"}});
         write("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 2090}, {"OBJECT_TYPE", "PROCEDURE"},
                                     {"USED_BY_SYSID", 2089}, {"USED_BY_TYPE", "FUNCTION"}});
       },
       0},
      {"key referred to by a foreign key", 16, "CONSTRAINT", 2013,
       [&] {
         write("REFER_CONSTRAINTS", {{"TABLE_SYSID", 2088}, {"CONSTRAINT_SYSID", 2087},
                                     {"UNIQUE_TABLE_SYSID", 2086}, {"UNIQUE_CONST_SYSID", 2013}});
       },
       2},
      {"schema, never in use here", 15, "SCHEMA", 2014,
       [&] {
         // A use row does exist for this schema, yet the answer stays 0, as no use is looked up
         // for this kind.
         write("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 2014}, {"OBJECT_TYPE", "SCHEMA"},
                                     {"USED_BY_SYSID", 9}, {"USED_BY_TYPE", "ROUTINE"}});
       },
       0},
      {"shadow used by an object", 9, "SHADOW", 2015,
       [&] {
         write("OBJECT_OBJECT_USE", {{"OBJECT_SYSID", 2015}, {"OBJECT_TYPE", "SHADOW"},
                                     {"USED_BY_SYSID", 9}, {"USED_BY_TYPE", "DATABANK"}});
       },
       2},
  };
  // All rows of all cases are written before the first lookup. Each lookup thus runs among the
  // other objects' use rows, and a check that failed to filter by the object's own id would report
  // the unused ones as used.
  for (const Case& c : cases) {
    named(c.id, c.type, "S", "N" + std::to_string(c.id));
    c.uses();
  }
  // A table of the same name in a schema that begins with S, which the lookups in S pass over.
  named(2090, "BASE TABLE", "SX", "N2001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "N" + std::to_string(c.id);
    // Without the check every object is found with answer 0, even one in use. With it the same
    // lookup answers 2 where a use exists, and the id is compared only when the answer is 0.
    for (const std::int32_t check : {0, 1}) {
      auto s = status(check);
      std::int32_t id = 0;
      ddgob1_c(s.data(), &id, text("S"), 1, text(name), size(name), c.kind);
      EXPECT_EQ(s[0], check != 0 ? c.in_use : 0) << "check " << check;
      if (s[0] == 0) {
        EXPECT_EQ(id, c.id);
      }
    }
  }
  struct Miss {
    std::string_view schema, name;
    std::int32_t kind, result;
  };
  // N200 and N20011 are one character shorter and longer than the existing N2001, so only a match
  // over the full length gives 1. Kinds 8, 17 and 20 answer 4, which separates a kind that is not
  // searched from an object that is missing.
  for (const Miss& m : {Miss{"S", "N2001", 7, 1}, Miss{"R", "N2001", 6, 1}, Miss{"S", "NONE", 6, 1},
                        Miss{"S", "N200", 6, 1}, Miss{"S", "N20011", 6, 1}, Miss{"S", "N2001", 8, 4},
                        Miss{"S", "N2001", 17, 4}, Miss{"S", "N2001", 20, 4}}) {
    auto s = status(1);
    // A value no object has, to show that a miss leaves the caller's id as it was.
    std::int32_t id = -5;
    ddgob1_c(s.data(), &id, text(m.schema), size(m.schema), text(m.name), size(m.name), m.kind);
    EXPECT_EQ(s[0], m.result) << m.name << " " << m.kind;
    EXPECT_EQ(id, -5);
  }
  auto s = status(0);
  std::int32_t id = 0;
  ddgob1_c(s.data(), &id, text("SX"), 2, text("N2001"), 5, 6);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(id, 2090);
}

TEST_F(ObjectPrimitives, CommentOnObjectsAndColumns) {
  named(3001, "BASE TABLE", "S", "T");
  named(3002, "VIEW", "S", "V");
  named(3003, "DOMAIN", "DEF", "D");
  column(3001, "A", 1);
  column(3002, "B", 1);
  const std::string remark = national("note");
  struct Case {
    const char* what;
    std::string_view schema, name, column;
    std::int32_t kind;
    std::int32_t result;
  };
  // Kind 8 addresses a column, and the same kind serves tables and views. The other kinds address
  // the object itself, so their column is empty. S.T with kind 7 misses because T is a base table:
  // the kind is part of the lookup.
  const Case cases[] = {
      {"a table", "S", "T", "", 6, 0},
      {"a domain of the default schema", "", "D", "", 2, 0},
      {"a column of a table", "S", "T", "A", 8, 0},
      {"a column of a view", "S", "V", "B", 8, 0},
      {"a missing column", "S", "T", "B", 8, 1},
      {"a missing object", "S", "T", "", 7, 1},
      {"a constraint", "S", "T", "", 16, pr::code::invalid_parameter},
      {"an unassigned kind", "S", "T", "", 17, pr::code::invalid_parameter},
  };
  for (const Case& c : cases) {
    auto s = status();
    ddicm1_c(s.data(), text(c.schema), size(c.schema), text(c.name), size(c.name), text(c.column), size(c.column),
             c.kind, text(remark), 4);
    EXPECT_EQ(s[0], c.result) << c.what;
  }
  const auto remarks = [&](std::string_view table, std::initializer_list<Named> key) {
    return read(table, key, {{"REMARKS", ""}}).value_or(std::vector<Value>{})[0];
  };
  EXPECT_EQ(remarks("OBJECTS", {{"OBJECT_SYSID", 3001}}), Value{remark});
  EXPECT_EQ(remarks("OBJECTS", {{"OBJECT_SYSID", 3003}}), Value{remark});
  // The comment on column B went into COLUMNS, so the view's own row must still be null.
  EXPECT_EQ(remarks("OBJECTS", {{"OBJECT_SYSID", 3002}}), Value{Null{}});
  EXPECT_EQ(remarks("COLUMNS", {{"TABLE_SYSID", 3001}, {"COLUMN_NAME", "A"}}), Value{remark});
  EXPECT_EQ(remarks("COLUMNS", {{"TABLE_SYSID", 3002}, {"COLUMN_NAME", "B"}}), Value{remark});
}

TEST_F(ObjectPrimitives, ColumnUseRecordsTheTableAsUsed) {
  named(4001, "BASE TABLE", "S", "T");
  const auto use = [&](std::int32_t user, std::int32_t kind, std::int32_t table, std::string_view column,
                       std::int32_t privilege) {
    auto s = status();
    ddocr1_c(s.data(), user, kind, table, text(column), size(column), privilege);
    return s[0];
  };
  // A first use by a view writes two rows, one for the column and one for the table as a whole.
  // The next call, for the blank column, adds a column row but finds the table's row already there
  // and accepts that. Only a repeated column row answers 2.
  EXPECT_EQ(use(4002, 7, 4001, "A", 1), 0);
  EXPECT_EQ(use(4002, 7, 4001, " ", 1), 0) << "the object's row exists already: no error";
  EXPECT_EQ(use(4002, 7, 4001, "A", 1), 2);
  EXPECT_EQ(use(4003, 16, 4001, "A", 1), 0);
  // The primitive needs the table's OBJECTS row to record the use, so a missing one counts as a
  // damaged catalog and not as an ordinary miss.
  EXPECT_EQ(use(4004, 11, 4999, "A", 1), pr::code::inconsistent) << "the table has no OBJECTS row";
  EXPECT_EQ(use(4004, 8, 4001, "A", 1), pr::code::invalid_parameter);
  EXPECT_EQ(use(4004, 7, 4001, "A", 8), pr::code::invalid_parameter);
  EXPECT_EQ(use(4005, 16, 4001, "B", 0), 0) << "a use without a privilege";
  const auto column_use = [&](std::string column, std::int32_t user, std::string kind,
                              std::string privilege = "SELECT") {
    // The key names every column down to the privilege, so only the exact use is found. The value
    // read does not matter, just whether there is a row.
    return read("OBJECT_COLUMN_USE",
                {{"TABLE_SYSID", 4001}, {"COLUMN_NAME", column}, {"USED_BY_SYSID", user}, {"USED_BY_TYPE", kind},
                 {"PRIVILEGE_TYPE", privilege}},
                {{"USED_BY_SYSID", 0}})
        .has_value();
  };
  const auto object_use = [&](std::int32_t user, std::string kind) {
    return read("OBJECT_OBJECT_USE",
                {{"OBJECT_SYSID", 4001}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", user},
                 {"USED_BY_TYPE", kind}},
                {{"USED_BY_SYSID", 0}})
        .has_value();
  };
  EXPECT_TRUE(column_use("A", 4002, "VIEW"));
  EXPECT_TRUE(column_use(" ", 4002, "VIEW"));
  EXPECT_TRUE(object_use(4002, "VIEW"));
  EXPECT_TRUE(column_use("A", 4003, "CHECK"));
  EXPECT_FALSE(object_use(4003, "CHECK")) << "a check records the column only";
  // Privilege 0 is stored as an empty text, while privilege 1 in the other rows reads SELECT.
  EXPECT_TRUE(column_use("B", 4005, "CHECK", ""));
  EXPECT_FALSE(column_use("A", 4004, "PROCEDURE"));
}

// --- Tables ----------------------------------------------------------------------------------------

TEST_F(ObjectPrimitives, InsertTable) {
  const auto table = [&](std::int32_t id) {
    return read("TABLES", {{"TABLE_SYSID", id}},
                {{"TABLE_TYPE", ""}, {"TABLE_NOCOLS", 0}, {"TABLE_RECLEN", 0}, {"TABLE_CARD", 0},
                 {"STATISTIC_GATHERED", ""}, {"IS_LEVEL2_APPROVED", ""}, {"IS_PERSISTENT", ""},
                 {"DATABANK_SYSID", 0}});
  };
  struct Case {
    std::array<std::int32_t, rec::new_table::words> record;
    std::int32_t result;
  };
  // The words follow records::new_table: id, kind, columns, record length, databank, approval. The
  // third case repeats id 5001 with different figures throughout, so any overwriting of the first
  // row would show in the check below.
  const Case cases[] = {
      {{5001, 1, 3, 60, 7, 1}, 0},
      {{5002, 2, 2, 30, 7, 0}, 0},
      {{5001, 2, 9, 90, 8, 0}, 2},
      {{5003, 3, 2, 30, 7, 0}, pr::code::invalid_parameter},
  };
  for (const Case& c : cases) {
    auto s = status();
    dditb1(s.data(), c.record.data());
    EXPECT_EQ(s[0], c.result) << c.record[0];
  }
  // Cardinality and gathering time are null until statistics are taken. IS_PERSISTENT becomes YES
  // although the record has no word for it.
  EXPECT_EQ(table(5001), (std::vector<Value>{"BASE TABLE", 3, 60, Null{}, Null{}, "YES", "YES", 7}));
  EXPECT_EQ(table(5002), (std::vector<Value>{"VIEW", 2, 30, Null{}, Null{}, "NO", "YES", 7}));
  EXPECT_FALSE(table(5003));
}

// The Level-2 updates: a column added, the approval cleared, the keys of a databank's base
// tables marked inconsistent.
TEST_F(ObjectPrimitives, LevelTwoUpdates) {
  named(6001, "BASE TABLE", "S", "T", 60);
  named(6002, "VIEW", "S", "V", 60);
  named(6003, "BASE TABLE", "S", "U", 61);
  key(6001, 6011, "PRIMARY KEY");
  key(6001, 6012, "UNIQUE");
  key(6001, 6013, "CHECK");
  key(6003, 6014, "FOREIGN KEY");
  // Returns the key's column count, its length and its consistency, in that order, so index 2 in
  // the checks below is IS_CONSISTENT.
  const auto constraint = [&](std::int32_t table, std::int32_t id, std::string type) {
    return read("TABLE_CONSTRAINTS", {{"TABLE_SYSID", table}, {"CONSTRAINT_TYPE", type}, {"CONSTRAINT_SYSID", id}},
                {{"CONSTRAINT_KEYCOLS", 0}, {"CONSTRAINT_KEYLEN", 0}, {"IS_CONSISTENT", ""}})
        .value_or(std::vector<Value>{});
  };
  const auto table = [&](std::int32_t id) {
    return read("TABLES", {{"TABLE_SYSID", id}},
                {{"TABLE_NOCOLS", 0}, {"TABLE_RECLEN", 0}, {"IS_LEVEL2_APPROVED", ""}})
        .value_or(std::vector<Value>{});
  };
  auto s = status();
  // The values are the new totals and not increments: the table goes from 2 columns and length 40
  // to 3 and 47, its primary key from 1 column and length 7 to 2 and 14. The UNIQUE constraint of
  // the same table has to keep 1 and 7.
  const std::int32_t id = 6001, key_columns = 2, key_length = 14, columns = 3, record_length = 47;
  ddutx1(s.data(), &id, &key_columns, &key_length, &columns, &record_length);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(table(6001), (std::vector<Value>{3, 47, "YES"}));
  EXPECT_EQ(constraint(6001, 6011, "PRIMARY KEY"), (std::vector<Value>{2, 14, "YES"}));
  EXPECT_EQ(constraint(6001, 6012, "UNIQUE"), (std::vector<Value>{1, 7, "YES"}));
  const std::int32_t missing = 6999;
  ddutx1(s.data(), &missing, &key_columns, &key_length, &columns, &record_length);
  EXPECT_EQ(s[0], 1);

  // The second round clears an approval that is already cleared and must answer 0 too: the answer
  // depends on whether the row exists, not on whether its value changes.
  for (const std::int32_t repeat : {0, 1}) {
    ddutb1_c(s.data(), 6001);
    EXPECT_EQ(s[0], 0) << repeat;
  }
  EXPECT_EQ(table(6001), (std::vector<Value>{3, 47, "NO"}));
  ddutb1_c(s.data(), missing);
  EXPECT_EQ(s[0], 1);

  // In databank 60 only the UNIQUE constraint is marked; the primary key and the CHECK stay
  // consistent. A databank without tables, such as 99, answers 0 and not 1, since having nothing
  // to mark is no error.
  ddutl1_c(s.data(), 60);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(constraint(6001, 6011, "PRIMARY KEY")[2], Value{"YES"});
  EXPECT_EQ(constraint(6001, 6012, "UNIQUE")[2], Value{"NO"});
  EXPECT_EQ(constraint(6001, 6013, "CHECK")[2], Value{"YES"});
  EXPECT_EQ(constraint(6003, 6014, "FOREIGN KEY")[2], Value{"YES"}) << "another databank";
  ddutl1_c(s.data(), 99);
  EXPECT_EQ(s[0], 0);
}

TEST_F(ObjectPrimitives, UpdateStatistics) {
  named(7001, "BASE TABLE", "S", "T");
  key(7001, 7011, "INTERNAL KEY");
  key(7001, 7012, "INDEX");
  column(7001, "A", 1);
  const auto statistics = [&](std::int32_t mode, std::array<std::int32_t, rec::statistics::words> record,
                              std::string_view column = "A") {
    // The layout is the column name in the first 128 bytes, the low value at 128 and the high
    // value at 144, 160 bytes in all. The two fill bytes differ so that swapped values would be
    // noticed.
    std::array<std::uint8_t, rec::statistics::buffer_bytes> buffer{};
    std::copy(column.begin(), column.end(), buffer.begin());
    std::fill_n(buffer.begin() + rec::statistics::low_value_at, rec::statistics::value_bytes, 0x11);
    std::fill_n(buffer.begin() + rec::statistics::high_value_at, rec::statistics::value_bytes, 0x99);
    // Overwrites whatever the caller's record holds, so the length always agrees with the column
    // name. The records in this test therefore give only five of the six words.
    record[rec::statistics::column_name_length] = size(column);
    // Word 0 carries the mode in and the result out, so each call needs a new status.
    auto s = status(mode);
    ddust1(s.data(), record.data(), buffer.data());
    return s[0];
  };
  const auto table = [&] {
    return read("TABLES", {{"TABLE_SYSID", 7001}}, {{"TABLE_CARD", 0}, {"STATISTIC_GATHERED", ""}})
        .value_or(std::vector<Value>{});
  };
  // A missing row yields the text "missing" instead of null, because null is itself an expected
  // cardinality here.
  const auto card = [&](std::int32_t id, std::string type) {
    return read("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 7001}, {"CONSTRAINT_TYPE", type}, {"CONSTRAINT_SYSID", id}},
                {{"CONSTRAINT_CARD", 0}})
        .value_or(std::vector<Value>{Value{"missing"}})[0];
  };
  const auto of_column = [&] {
    return read("COLUMNS", {{"TABLE_SYSID", 7001}, {"COLUMN_NAME", "A"}},
                {{"COLUMN_CARD", 0}, {"COLUMN_CARD_NONULL", 0}, {"COLUMN_LOW_VALUE", ""}, {"COLUMN_HIGH_VALUE", ""}})
        .value_or(std::vector<Value>{});
  };
  // Table mode stores 250 in the TABLES row with the gathering time, and also in the table's
  // INTERNAL KEY, which has one entry a row. The index keeps its null, as its cardinality comes
  // only from index mode.
  EXPECT_EQ(statistics(1, {7001, 0, 250, -1, 0}), 0);
  const auto counted = table();
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0], Value{250});
  EXPECT_NE(counted[1], Value{Null{}});
  EXPECT_EQ(card(7011, "INTERNAL KEY"), Value{250});
  EXPECT_EQ(card(7012, "INDEX"), Value{Null{}});
  // A negative cardinality withdraws the statistics: count, time and the key's cardinality all
  // return to null.
  EXPECT_EQ(statistics(1, {7001, 0, -1, -1, 0}), 0);
  EXPECT_EQ(table(), (std::vector<Value>{Null{}, Null{}}));
  EXPECT_EQ(card(7011, "INTERNAL KEY"), Value{Null{}});

  EXPECT_EQ(statistics(2, {7001, 0, 250, 40, 230}), 0);
  EXPECT_EQ(of_column(), (std::vector<Value>{40, 230, std::string(16, '\x11'), std::string(16, '\x99')}));
  // A column cardinality of -1 clears all four columns, even though the record still gives 0
  // non-null values and the buffer still holds low and high bytes.
  EXPECT_EQ(statistics(2, {7001, 0, 250, -1, 0}), 0);
  EXPECT_EQ(of_column(), (std::vector<Value>{Null{}, Null{}, Null{}, Null{}}));

  EXPECT_EQ(statistics(3, {7001, 7012, 250, 12, 0}), 0);
  EXPECT_EQ(card(7012, "INDEX"), Value{12});

  struct Miss {
    std::int32_t mode;
    std::array<std::int32_t, rec::statistics::words> record;
    std::string_view column;
    std::int32_t result;
  };
  // An unknown table, column or index answers 1. An unknown mode and an empty column name are
  // refused with one and the same negative code.
  for (const Miss& m : {Miss{1, {7999, 0, 5, -1, 0}, "A", 1}, Miss{2, {7001, 0, 5, 1, 1}, "B", 1},
                        Miss{3, {7001, 7999, 5, 1, 0}, "A", 1}, Miss{4, {7001, 0, 5, 1, 0}, "A", -19089},
                        Miss{2, {7001, 0, 5, 1, 1}, "", -19089}}) {
    EXPECT_EQ(statistics(m.mode, m.record, m.column), m.result) << m.mode << " " << m.column;
  }
}

// --- Table names -----------------------------------------------------------------------------------

// Name resolution along the session's SQL path: a base table first, then a view, then a
// synonym, schema by schema; a synonym answers its target's schema and name.
TEST_F(ObjectPrimitives, TableNamesAlongThePath) {
  named(8001, "BASE TABLE", "S1", "T");
  named(8002, "VIEW", "S2", "V");
  named(8003, "BASE TABLE", "S3", "TARGET");
  named(8004, "SYNONYM", "S2", "T2");
  write("SYNONYMS", {{"SYNONYM_SYSID", 8004}, {"ORDINARY_SYSID", 8003}});
  named(8005, "SYNONYM", "S2", "V2");
  write("SYNONYMS", {{"SYNONYM_SYSID", 8005}, {"ORDINARY_SYSID", 8002}});
  named(8006, "BASE TABLE", "S2", "T");
  // A synonym without its SYNONYMS row. The lookup finds the name but no target, and must report
  // an inconsistent catalog rather than answer that the name does not exist.
  named(8007, "SYNONYM", "S1", "BROKEN");
  ASSERT_NO_FATAL_FAILURE(set_path({"S1", "S2"}));
  struct Case {
    std::string_view schema, name;
    std::int32_t result, id, kind;
    std::string_view found_schema, found_name;
  };
  // T exists in both schemas: the path takes S1 first and gives 8001, while naming S2 gives 8006.
  // TARGET alone is not found because S3 is not on the path, yet the synonym T2 reaches it there,
  // since a target is followed by its id and not by the path.
  const Case cases[] = {
      {"", "T", 0, 8001, 1, "S1", "T"},
      {"S2", "T", 0, 8006, 1, "S2", "T"},
      {"", "V", 0, 8002, 3, "S2", "V"},
      {"", "T2", 0, 8003, 2, "S3", "TARGET"},
      {"", "V2", 0, 8002, 4, "S2", "V"},
      {"", "TARGET", 1, 0, 0, "", ""},
      {"S3", "TARGET", 0, 8003, 1, "S3", "TARGET"},
      {"", "BROKEN", pr::code::inconsistent, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + "." + std::string(c.name));
    // Built anew for each case, because the call replaces the name asked for with the name found:
    // T2 goes in and S3.TARGET comes out.
    NameBuffer schema(c.schema), name(c.name);
    std::int32_t id = 0, kind = 0;
    auto s = status();
    ddgtb1(s.data(), schema.bytes.data(), &schema.length, name.bytes.data(), &name.length, &id, &kind);
    EXPECT_EQ(s[0], c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(schema.str(), c.found_schema);
    EXPECT_EQ(name.str(), c.found_name);
  }
}

TEST_F(ObjectPrimitives, BaseTableWithItsKey) {
  named(9001, "BASE TABLE", "S1", "T", 12);
  key(9001, 9011, "PRIMARY KEY", 2, 14);
  named(9002, "BASE TABLE", "S2", "NOKEY");
  named(9003, "VIEW", "S1", "V");
  ASSERT_NO_FATAL_FAILURE(set_path({"S1", "S2"}));
  struct Case {
    std::string_view schema, name;
    std::int32_t result;
  };
  // A view answers 1 as if the name did not exist, since only base tables are searched. NOKEY is
  // found through S2 but has no key constraint, which counts as inconsistent because the record
  // must carry one.
  for (const Case& c : {Case{"", "T", 0}, Case{"S1", "T", 0}, Case{"S2", "T", 1}, Case{"", "V", 1},
                        Case{"", "NOKEY", pr::code::inconsistent}}) {
    std::array<std::int32_t, rec::base_table::words> record{};
    auto s = status();
    ddgtx1_c(s.data(), text(c.schema), size(c.schema), text(c.name), size(c.name), record.data());
    EXPECT_EQ(s[0], c.result) << c.schema << "." << c.name;
    if (c.result == 0) {
      // In the order of records::base_table: id, key constraint, databank, the key's 2 columns and
      // length 14, then the table's 2 columns and length 40. The last two come from the row that
      // named() writes.
      EXPECT_EQ(record, (std::array<std::int32_t, 7>{9001, 9011, 12, 2, 14, 2, 40}));
    }
  }
  // The open code goes back into the slot's code word also after a miss, so that the next
  // call with the same code reuses the statement.
  std::array<std::int32_t, rec::base_table::words> record{};
  auto s = status(0);
  ddgtx1_c(s.data(), text("S2"), 2, text("T"), 1, record.data());
  EXPECT_EQ(s[0], 1);
  const std::int32_t area = pw(usr_, usr_block::dducom);
  // The slot table is a run of entries of slot::words words each, so this reads the result word of
  // entry 24. It must hold the open code 0 that was passed in and not the 1 just answered.
  EXPECT_EQ(pw(pw(area, dw::work_area::slot_table), 24 * dw::slot::words + dw::slot::result), 0);
}

TEST_F(ObjectPrimitives, BaseTablesInNameOrder) {
  named(9101, "BASE TABLE", "S", "ZED");
  named(9102, "BASE TABLE", "S", "ALPHA");
  named(9103, "VIEW", "S", "BETA");
  named(9104, "BASE TABLE", "R", "MID");
  const auto list = [&](std::string_view of) {
    std::vector<std::string> names;
    NameBuffer schema(of), name;
    std::int32_t id = 0;
    // A nonzero word 0 opens the cursor. Each row found answers 0, which is also the value that
    // asks for the next row, and the end of the list answers 1.
    auto s = status(1);
    for (;;) {
      // The call writes the found schema into the same buffer that held the selection. In the list
      // of all schemas it holds R after the first row, yet the rows of S still follow, so the
      // selection is fixed on the opening call.
      ddgtl1(s.data(), schema.bytes.data(), &schema.length, name.bytes.data(), &name.length, &id);
      if (s[0] != 0) break;
      names.push_back(schema.str() + "." + name.str() + "=" + std::to_string(id));
      s[0] = 0;
    }
    EXPECT_EQ(s[0], 1);
    return names;
  };
  EXPECT_EQ(list("S"), (std::vector<std::string>{"S.ALPHA=9102", "S.ZED=9101"}));
  // The order is by schema first and name second: by name alone, ALPHA would come before MID. The
  // view BETA is in neither list.
  EXPECT_EQ(list(""), (std::vector<std::string>{"R.MID=9104", "S.ALPHA=9102", "S.ZED=9101"}));
  EXPECT_TRUE(list("NONE").empty());
}

}  // namespace
}  // namespace tavik::testing::object_rows_test
