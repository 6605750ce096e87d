/*
 * Checks the primitives for databanks, shadows, synonyms and schemata against catalog rows that
 * the tests set up themselves. A test writes its starting rows, directly or through ddidb1, calls
 * a primitive with a fresh or carried-over status array, and then compares the status code, the
 * returned values and the rows left in the catalog. Word 0 of that array goes both ways: on entry
 * it can hold a mode, a flag or the start mark of a walk, and on return it holds the result. Walks
 * that yield one row a call start with a nonzero word and go on with 0 until the primitive reports
 * the end. Rows a test leaves alone on purpose matter as much as the changed ones, since they show
 * that a primitive did not reach too far.
 */
#include "dictionary/primitives/schemata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "dictionary/primitives/privilege_work_test_support.h"
#include "dictionary/tablecache/table_cache.h"

// The test's own names stay apart from the other primitives' tests of the unity build.
namespace tavik::testing::schema_rows_test {
namespace {

// The bytes carry no terminating zero that a callee may count on, so a call passes this pointer
// together with length() of the same text.
const std::uint8_t* text(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t length(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

// A name buffer a primitive returns into.
struct Name {
  // Starts as zero bytes with length 0, so a primitive that returns nothing leaves an empty name
  // and not leftovers of an earlier call.
  std::array<std::uint8_t, 128> bytes{};
  std::int32_t length = 0;
  // Takes exactly `length` bytes and trims nothing, so a wrong returned length shows up as a wrong
  // string. The length must lie in 0..128.
  std::string str() const {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length)};
  }
};

// Synonyms and schemata written straight as catalog rows; the primitives called inside one
// dictionary work of the thread's session.
class SchemaRows : public PrivilegeWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("SYNONYMS"), sysid_of("SCHEMATA"), sysid_of("TRIGGERS")};
  }

  // Sets four columns and leaves OBJECT_ALTERED out. The tests rely on that column reading as null
  // until a primitive stamps the object.
  void object(std::int32_t id, std::string_view type, std::string_view schema, std::string_view name) {
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", std::string(type)},
                    {"OBJECT_SCHEMA", std::string(schema)},
                    {"OBJECT_NAME", std::string(name)}});
  }
  // The two rows share the synonym's id, and DROP SYNONYM needs both. A test that wants the
  // inconsistent state puts the SYNONYMS row alone.
  void synonym(std::int32_t id, std::string_view schema, std::string_view name, std::int32_t of) {
    object(id, "SYNONYM", schema, name);
    put("SYNONYMS", {{"SYNONYM_SYSID", id}, {"ORDINARY_SYSID", of}});
  }
  // A schema's owner is kept in the OBJECT_SCHEMA column of its own OBJECTS row, hence the owner
  // in the place of the schema. With with_row false the SCHEMATA row is left out, which DROP
  // SCHEMA answers with -19007.
  void schema(std::int32_t id, std::string_view owner, std::string_view name, bool with_row = true) {
    object(id, "SCHEMA", owner, name);
    if (with_row) put("SCHEMATA", {{"SCHEMA_SYSID", id}, {"DEF_CHARSET_SYSID", 139}});
  }
  // The first list is the key and the second the columns to read. The value beside a column to
  // read is a sample of its type, \"\" for text and 0 for a number, and not a value to match.
  bool has_object(std::int32_t id) {
    return seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", ""}}).has_value();
  }
  bool has_synonym(std::int32_t id) {
    return seen("SYNONYMS", {{"SYNONYM_SYSID", id}}, {{"ORDINARY_SYSID", 0}}).has_value();
  }
  bool has_schemata(std::int32_t id) {
    return seen("SCHEMATA", {{"SCHEMA_SYSID", id}}, {{"DEF_CHARSET_SYSID", 0}}).has_value();
  }
  // Writes the default schema into the session's work area, where ddgso1_c finds it when it is
  // called with a name of length 0.
  void set_default_schema(std::string_view schema) {
    const std::int32_t area = pw(usr_, usr_block::dducom);
    auto* name = reinterpret_cast<std::uint8_t*>(&pw(area, dw::work_area::default_schema));
    // The field is blanked to its full width first, so no tail of a longer earlier name remains
    // behind the new one. The name must fit in name_bytes, as the copy does not check it.
    std::fill_n(name, dw::work_area::name_bytes, ' ');
    std::memcpy(name, schema.data(), schema.size());
    pw(area, dw::work_area::default_schema_length) = length(schema);
  }

  // One dddsy1_c call: its status and the synonym it returned.
  std::pair<std::int32_t, std::int32_t> drop_synonym(std::int32_t mode, std::int32_t subject,
                                                     std::string_view schema = "") {
    auto s = status(mode);
    // Starts at -1 because 0 is a real answer: it marks the end of a mode 2 or 3 walk. An id the
    // primitive never set can so be told from the end.
    std::int32_t id = -1;
    dddsy1_c(s.data(), subject, text(schema), length(schema), &id);
    // Comes after every call, also between the steps of a walk, so the position of a mode 2 or 3
    // walk has to outlast it.
    next_statement();
    return {s[0], id};
  }
};

namespace dbf = dictionary::primitives::records::databank_file;

// ddidb1's record and texts of one file of databank 5001.
struct File {
  const char* what;
  // For kind, 1 is \"NULL\", 2 \"TRANS\" and 3 \"LOG\"; a nonzero master makes the row the
  // databank's master file.
  std::int32_t id, sequence, kind, master;
  std::string name, shadow, file;
  // The status the insert is expected to give. insert_file does not look at it; the test that
  // inserts good and bad files compares it.
  std::int32_t code;
};
// The status array is taken by value, so the caller learns the result from the return value alone.
// The three lengths come from the texts, and an empty shadow becomes length 0, which ddidb1 takes
// as no shadow name.
std::int32_t insert_file(std::array<std::int32_t, 2> s, const File& f) {
  std::array<std::int32_t, dbf::words> r{};
  r[dbf::id] = f.id;
  r[dbf::sequence] = f.sequence;
  r[dbf::kind] = f.kind;
  r[dbf::master] = f.master;
  r[dbf::name_length] = length(f.name);
  r[dbf::shadow_length] = length(f.shadow);
  r[dbf::file_length] = length(f.file);
  ddidb1(s.data(), r.data(), text(f.name), text(f.shadow), text(f.file));
  return s[0];
}

// A databank's master and shadow rows; a duplicate key, shadow name or file name is 2, a kind
// outside the table -19089.
TEST_F(SchemaRows, InsertsTheFilesOfADatabank) {
  // The order counts: the rows expected to give 2 collide with the ones inserted before them. Each
  // repeats a single thing: 5001/2 comes with a new shadow and file name, 5003 repeats just
  // db1.dbs, and 5001/3 just SH1. File names are thus unique across databanks, while DB1 and DB2
  // can both lack a shadow name.
  for (const File& f : {File{"the master", 5001, 1, 2, 1, "DB1", "", "db1.dbs", 0},
                        File{"a shadow", 5001, 2, 2, 0, "DB1", "SH1", "db1.sh1", 0},
                        File{"a second master without shadow name", 5002, 1, 3, 1, "DB2", "", "db2.dbs", 0},
                        File{"the same key", 5001, 2, 2, 0, "DB1", "SH9", "db1.sh9", 2},
                        File{"the same file name", 5003, 1, 1, 1, "DB3", "", "db1.dbs", 2},
                        File{"the same shadow name", 5001, 3, 2, 0, "DB1", "SH1", "db1.sh3", 2},
                        File{"kind 0", 5004, 1, 0, 1, "DB4", "", "db4.dbs", -19089},
                        File{"kind 4", 5004, 1, 4, 1, "DB4", "", "db4.dbs", -19089}}) {
    next_statement();
    EXPECT_EQ(insert_file(status(), f), f.code) << f.what;
  }
  // Reads 5001/2 after the refused duplicate of its key, so SH1 and db1.sh1 also show that the
  // first row was not overwritten by SH9. Kind 2 has become TRANS and master 0 has become NO;
  // online YES and the null LOB directory are set by ddidb1 itself.
  const auto row =
      seen("DATABANKS", {{"DATABANK_SYSID", 5001}, {"DATABANK_SEQNO", 2}, {"DATABANK_FILENO", 0}},
           {{"DATABANK_NAME", ""},
            {"SHADOW_NAME", ""},
            {"DATABANK_FILENAME", ""},
            {"DATABANK_TYPE", ""},
            {"IS_MASTER", ""},
            {"IS_ONLINE", ""},
            {"LOBDIR_SYSID", 0}});
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, (std::vector<Value>{"DB1", "SH1", "db1.sh1", "TRANS", "NO", "YES", Null{}}));
  // A refused kind must leave no row behind.
  EXPECT_FALSE(seen("DATABANKS", {{"DATABANK_SYSID", 5004}, {"DATABANK_SEQNO", 1}, {"DATABANK_FILENO", 0}},
                    {{"DATABANK_NAME", ""}}));
}

// One change of the master row a call; the option and the file name stamp the databank.
TEST_F(SchemaRows, ChangesTheMasterRowOfADatabank) {
  // The alteration stamp goes to the databank's OBJECTS row, so both databanks need one here.
  object(5001, "DATABANK", "ALICE", "DB1");
  object(5002, "DATABANK", "ALICE", "DB2");
  // The master of 5001 has sequence number 2 and its shadow number 1, so a primitive that took the
  // first file for the master would change the wrong row.
  for (const File& f :
       {File{"", 5001, 1, 2, 0, "DB1", "SH1", "db1.sh1", 0}, File{"", 5001, 2, 2, 1, "DB1", "", "db1.dbs", 0},
        File{"", 5002, 1, 1, 1, "DB2", "", "db2.dbs", 0}}) {
    next_statement();
    ASSERT_EQ(insert_file(status(), f), 0);
  }
  // Reads one column of the master row 5001/2. The row must exist, as the result is used without a
  // test.
  const auto master = [&](std::string_view column, const Value& like) {
    return seen("DATABANKS", {{"DATABANK_SYSID", 5001}, {"DATABANK_SEQNO", 2}, {"DATABANK_FILENO", 0}},
                {{std::string(column), like}})
        ->front();
  };
  const auto altered = [&](std::int32_t id) {
    return seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_ALTERED", ""}})->front();
  };
  // One ddudb1_c call with all its possible changes at once; which of them is carried out depends
  // on their order of precedence.
  const auto change = [&](std::int32_t id, std::int32_t kind, std::string_view file, std::int32_t lob) {
    auto s = status();
    ddudb1_c(s.data(), id, kind, text(file), length(file), lob);
    next_statement();
    return s[0];
  };
  // Makes sure the stamp is absent at the start, or the later test for a non-null value would
  // prove nothing.
  ASSERT_EQ(altered(5001), Value{Null{}});
  // Kind 3 wins over the file name and the LOB directory given with it: the type becomes LOG and
  // the other two stay as they were.
  EXPECT_EQ(change(5001, 3, "ignored", 7), 0);
  EXPECT_EQ(master("DATABANK_TYPE", ""), Value{"LOG"});
  EXPECT_NE(altered(5001), Value{Null{}});
  // With kind 0 the file name is next in rank, so directory 7 is again passed over and
  // LOBDIR_SYSID is still null after two calls that named it.
  EXPECT_EQ(change(5001, 0, "new.dbs", 7), 0);
  EXPECT_EQ(master("DATABANK_FILENAME", ""), Value{"new.dbs"});
  EXPECT_EQ(master("LOBDIR_SYSID", 0), Value{Null{}});
  struct Case {
    const char* what;
    std::int32_t id, kind, lob, code;
  };
  // The file name is empty in all these calls, so kind 0 leads to the LOB directory. Id 7 is
  // accepted once; 8 is then refused with 2 because the databank already has one. The order of the
  // cases is therefore part of the test.
  for (const Case& c : {Case{"a LOB directory id 0", 5001, 0, 0, 1}, Case{"a negative one", 5001, 0, -3, 1},
                        Case{"a LOB directory", 5001, 0, 7, 0}, Case{"a second one", 5001, 0, 8, 2},
                        Case{"an unknown databank", 5009, 2, 0, 1}, Case{"kind 4", 5001, 4, 0, -19089}}) {
    EXPECT_EQ(change(c.id, c.kind, "", c.lob), c.code) << c.what;
  }
  // Still 7 and not 8, and the type below is still LOG after the refused kind 4.
  EXPECT_EQ(master("LOBDIR_SYSID", 0), Value{7});
  EXPECT_EQ(master("DATABANK_TYPE", ""), Value{"LOG"});
  // Databank 5002 and the shadow row of 5001 are the bystanders: no stamp on the one, old type and
  // file name on the other.
  EXPECT_EQ(altered(5002), Value{Null{}});
  const auto shadow =
      seen("DATABANKS", {{"DATABANK_SYSID", 5001}, {"DATABANK_SEQNO", 1}, {"DATABANK_FILENO", 0}},
           {{"DATABANK_TYPE", ""}, {"DATABANK_FILENAME", ""}});
  EXPECT_EQ(*shadow, (std::vector<Value>{"TRANS", "db1.sh1"}));
}

// ddgdm1 by id, by name, and every databank one a call (the system's own databanks, which
// have no OBJECTS rows here, are passed over).
TEST_F(SchemaRows, ReadsTheMasterRowsOfDatabanks) {
  namespace d = dictionary::primitives::records::databank_description;
  object(5001, "DATABANK", "ALICE", "DB1");
  object(5002, "DATABANK", "BOB", "DB2");
  // DB1's shadow is given kind 2 and its master kind 3, so the kind in the result tells which of
  // the two rows was read.
  for (const File& f :
       {File{"", 5001, 1, 2, 0, "DB1", "SH1", "db1.sh1", 0}, File{"", 5001, 2, 3, 1, "DB1", "", "db1.dbs", 0},
        File{"", 5002, 1, 1, 1, "DB2", "", "db2.dbs", 0}}) {
    next_statement();
    ASSERT_EQ(insert_file(status(), f), 0);
  }
  struct Found {
    std::int32_t code = -1;
    std::array<std::int32_t, d::words> record{};
    Name name, shadow, owner;
    std::array<std::uint8_t, 256> file{};
    // Puts the fields of one result into a single line, so that a comparison covers the record,
    // the name, the file and the owner together.
    std::string summary() const {
      return std::to_string(record[d::id]) + "/" + std::to_string(record[d::sequence]) + " " + name.str() +
             " " +
             std::string(reinterpret_cast<const char*>(file.data()),
                         static_cast<std::size_t>(record[d::file_length])) +
             " kind " + std::to_string(record[d::kind]) + " online " + std::to_string(record[d::online]) +
             " " + owner.str() + " shadow " + std::to_string(record[d::shadow_length]);
    }
  };
  // Covers the three ways to ask: a nonzero id, a name with id 0, or neither for the walk. For the
  // walk, entry 1 starts it and 0 goes on.
  const auto get = [&](std::int32_t entry, std::int32_t id, std::string_view name) {
    Found f;
    auto s = status(entry);
    const std::int32_t name_length = length(name);
    ddgdm1(s.data(), &id, text(name), &name_length, f.record.data(), f.name.bytes.data(),
           f.shadow.bytes.data(), f.file.data(), f.owner.bytes.data());
    // The names arrive as bare bytes and their lengths in the record, so the lengths are carried
    // over before str() can be used.
    f.name.length = f.record[d::name_length];
    f.owner.length = f.record[d::owner_length];
    f.code = s[0];
    return f;
  };
  EXPECT_EQ(get(0, 5001, "").summary(), "5001/2 DB1 db1.dbs kind 3 online 1 ALICE shadow 0");
  EXPECT_EQ(get(0, 0, "DB2").summary(), "5002/1 DB2 db2.dbs kind 1 online 1 BOB shadow 0");
  EXPECT_EQ(get(0, 5009, "").code, 1);
  // SH1 is a shadow's name. The search by name looks for databank names and must not find it.
  EXPECT_EQ(get(0, 0, "SH1").code, 1);
  std::vector<std::string> every;
  // Each get builds a new status array, so the walk's position cannot live there; the 0 passed in
  // is all that asks for the next databank.
  for (std::int32_t entry = 1;; entry = 0) {
    const Found f = get(entry, 0, "");
    if (f.code != 0) {
      EXPECT_EQ(f.code, 1);
      break;
    }
    every.push_back(f.name.str());
    // Stops a walk that never ends: a third name fails the test at once.
    ASSERT_LE(every.size(), 2U);
  }
  // DB1 appears once although it has two files, because the walk goes over master rows.
  EXPECT_EQ(every, (std::vector<std::string>{"DB1", "DB2"}));
}

// ddgds1: a shadow by name, a free shadow name's databank and next sequence number, and the
// files of a databank one a call.
TEST_F(SchemaRows, FindsShadowsAndTheFilesOfADatabank) {
  namespace f = dictionary::primitives::records::shadow_file;
  for (const File& file :
       {File{"", 5001, 1, 2, 0, "DB1", "SH1", "db1.sh1", 0}, File{"", 5001, 2, 2, 1, "DB1", "", "db1.dbs", 0},
        File{"", 5002, 1, 1, 1, "DB2", "", "db2.dbs", 0}}) {
    next_statement();
    ASSERT_EQ(insert_file(status(), file), 0);
  }
  struct Found {
    std::int32_t code = -1;
    std::array<std::int32_t, f::words> record{};
    std::string text;
  };
  // The two name buffers serve for input and output, so the given names are copied into writable
  // buffers. Their lengths have separate words for the names given and the names found, and the
  // text is built from the found ones.
  const auto get = [&](std::int32_t entry, std::string_view databank, std::string_view shadow_name) {
    Found found;
    Name name, shadow;
    std::array<std::uint8_t, 256> file{};
    std::copy(databank.begin(), databank.end(), name.bytes.begin());
    std::copy(shadow_name.begin(), shadow_name.end(), shadow.bytes.begin());
    found.record[f::name_length] = length(databank);
    found.record[f::shadow_length] = length(shadow_name);
    auto s = status(entry);
    ddgds1(s.data(), found.record.data(), name.bytes.data(), shadow.bytes.data(), file.data());
    found.code = s[0];
    name.length = found.record[f::found_name_length];
    shadow.length = found.record[f::found_shadow_length];
    found.text = std::to_string(found.record[f::id]) + "/" + std::to_string(found.record[f::sequence]);
    // A free shadow name returns just an id and a sequence number, with no file name. The text
    // then stays at the form 5001/3.
    if (found.record[f::file_length] > 0) {
      found.text += " " + name.str() + " " + shadow.str() + " " +
                    std::string(reinterpret_cast<const char*>(file.data()),
                                static_cast<std::size_t>(found.record[f::file_length]));
    }
    return found;
  };
  struct Case {
    const char* what;
    std::string_view databank, shadow;
    std::int32_t code;
    std::string text;
  };
  // The next free number follows from the files inserted above: DB1 has 1 and 2 and so gets 3, DB2
  // has 1 and gets 2. SH1 with DB2 gives 2 although SH1 belongs to DB1, so a shadow name is taken
  // for all databanks at once.
  for (const Case& c : {Case{"an existing shadow", "", "SH1", 0, "5001/1 DB1 SH1 db1.sh1"},
                        Case{"an existing shadow for a databank", "DB2", "SH1", 2, ""},
                        Case{"a free shadow name of a databank of two files", "DB1", "SH2", 0, "5001/3"},
                        Case{"a free shadow name of a databank of one file", "DB2", "SH2", 0, "5002/2"},
                        Case{"a free shadow name alone", "", "SH2", 1, ""},
                        Case{"a free shadow name of an unknown databank", "DB9", "SH2", 1, ""}}) {
    const Found found = get(0, c.databank, c.shadow);
    EXPECT_EQ(found.code, c.code) << c.what;
    // Texts are compared for code 0 alone; for 1 and 2 the test makes no claim about the record.
    if (c.code == 0) {
      EXPECT_EQ(found.text, c.text) << c.what;
    }
  }
  std::vector<std::string> files;
  // With no shadow name the same call walks over the files of DB1, master and shadow alike, and
  // passes the databank name again at each step.
  for (std::int32_t entry = 1;; entry = 0) {
    const Found found = get(entry, "DB1", "");
    if (found.code != 0) {
      EXPECT_EQ(found.code, 1);
      break;
    }
    // A row found tells whether it is the master's and whether it is online.
    files.push_back(found.text + " master " + std::to_string(found.record[f::master]) + " online " +
                    std::to_string(found.record[f::online]));
    ASSERT_LE(files.size(), 2U);
  }
  // The two blanks after the second DB1 are the master's empty shadow name.
  EXPECT_EQ(files, (std::vector<std::string>{"5001/1 DB1 SH1 db1.sh1 master 0 online 1",
                                             "5001/2 DB1  db1.dbs master 1 online 1"}));
  // With neither a databank nor a shadow name there is nothing to look for, and the call is
  // refused.
  EXPECT_EQ(get(1, "", "").code, -19089);
}

// ddush1: a new file name, an online value, and the shadow made the master.
TEST_F(SchemaRows, ChangesAShadowAndMakesItTheMaster) {
  namespace c = dictionary::primitives::records::shadow_change;
  object(5001, "DATABANK", "ALICE", "DB1");
  object(5101, "SHADOW", "ALICE", "SH1");
  // The master row carries a shadow name, M1, which the SHADOW object has to take over when the
  // two files change roles.
  for (const File& file : {File{"", 5001, 1, 2, 0, "DB1", "SH1", "db1.sh1", 0},
                           File{"", 5001, 2, 2, 1, "DB1", "M1", "db1.dbs", 0}}) {
    next_statement();
    ASSERT_EQ(insert_file(status(), file), 0);
  }
  // One ddush1 call on databank 5001. A file name wins over the online value; with an empty file
  // name and online_unchanged, the call asks for the exchange of master and shadow.
  const auto change = [&](std::int32_t sequence, std::string_view shadow, std::int32_t online,
                          std::string_view file) {
    std::array<std::int32_t, c::words> r{};
    r[c::id] = 5001;
    r[c::sequence] = sequence;
    r[c::shadow_length] = length(shadow);
    r[c::file_length] = length(file);
    auto s = status();
    ddush1(s.data(), r.data(), text(shadow), &online, text(file));
    next_statement();
    return s[0];
  };
  // The values come in the order file name, online, master, which the indexes used below depend
  // on.
  const auto file_row = [&](std::int32_t sequence) {
    return *seen("DATABANKS",
                 {{"DATABANK_SYSID", 5001}, {"DATABANK_SEQNO", sequence}, {"DATABANK_FILENO", 0}},
                 {{"DATABANK_FILENAME", ""}, {"IS_ONLINE", ""}, {"IS_MASTER", ""}});
  };
  const auto shadow_object = [&]() {
    return *seen("OBJECTS", {{"OBJECT_SYSID", 5101}}, {{"OBJECT_NAME", ""}, {"OBJECT_ALTERED", ""}});
  };
  const auto altered = [&](std::int32_t id) {
    return seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_ALTERED", ""}})->front();
  };

  EXPECT_EQ(change(1, "SH1", c::online_unchanged, "new.sh1"), 0);
  EXPECT_EQ(file_row(1), (std::vector<Value>{"new.sh1", "YES", "NO"}));
  EXPECT_NE(altered(5001), Value{Null{}});
  // Setting the shadow offline touches its IS_ONLINE column alone. The null checked below shows
  // that neither this change nor the new file name stamped the SHADOW object.
  EXPECT_EQ(change(1, "SH1", c::offline, ""), 0);
  EXPECT_EQ(file_row(1), (std::vector<Value>{"new.sh1", "NO", "NO"}));
  EXPECT_EQ(shadow_object()[1], Value{Null{}});

  // The exchange goes through although row 1 was just set offline. Row 1 becomes the master and
  // row 2 the shadow, and object 5101 is renamed from SH1 to M1 and stamped, since it now stands
  // for the old master file.
  EXPECT_EQ(change(1, "SH1", c::online_unchanged, ""), 0);
  EXPECT_EQ(file_row(1)[2], Value{"YES"});
  EXPECT_EQ(file_row(2)[2], Value{"NO"});
  EXPECT_EQ(shadow_object()[0], Value{"M1"});
  EXPECT_NE(shadow_object()[1], Value{Null{}});

  // The row must match in both sequence number and shadow name: SH9 is wrong for row 1, and there
  // is no row 3.
  EXPECT_EQ(change(1, "SH9", c::online, ""), 1);
  EXPECT_EQ(change(3, "SH1", c::online, ""), 1);
  EXPECT_EQ(change(1, "SH1", 3, ""), -19089);
}

// dddsh1_c: the shadow's row, object and synonym go; the master stays.
TEST_F(SchemaRows, DropsAShadow) {
  object(5001, "DATABANK", "ALICE", "DB1");
  object(5101, "SHADOW", "ALICE", "SH1");
  // SH1 gets all three parts a drop removes. SH2 is left without its SYNONYMS row and SH3 without
  // its object too, to reach the two ways to -19007.
  put("SYNONYMS", {{"SYNONYM_SYSID", 5101}, {"ORDINARY_SYSID", 5001}});
  object(5102, "SHADOW", "ALICE", "SH2");
  for (const File& file :
       {File{"", 5001, 1, 2, 0, "DB1", "SH1", "db1.sh1", 0}, File{"", 5001, 2, 2, 1, "DB1", "", "db1.dbs", 0},
        File{"", 5001, 3, 2, 0, "DB1", "SH2", "db1.sh2", 0},
        File{"", 5001, 4, 2, 0, "DB1", "SH3", "db1.sh3", 0}}) {
    next_statement();
    ASSERT_EQ(insert_file(status(), file), 0);
  }
  const auto has_file = [&](std::int32_t sequence) {
    return seen("DATABANKS", {{"DATABANK_SYSID", 5001}, {"DATABANK_SEQNO", sequence}, {"DATABANK_FILENO", 0}},
                {{"IS_MASTER", ""}})
        .has_value();
  };
  struct Case {
    const char* what;
    std::int32_t sequence;
    std::string_view shadow;
    std::int32_t code;
  };
  // The repeated drop needs the first one to have succeeded. Sequence number 2 is the master,
  // which has no shadow name, so asking for it as SH2 finds no row.
  for (const Case& c :
       {Case{"a shadow", 1, "SH1", 0}, Case{"the same again", 1, "SH1", 1},
        Case{"another sequence number", 2, "SH2", 1}, Case{"a shadow without synonym", 3, "SH2", -19007},
        Case{"a shadow without object", 4, "SH3", -19007}}) {
    auto s = status();
    dddsh1_c(s.data(), 5001, c.sequence, text(c.shadow), length(c.shadow));
    next_statement();
    EXPECT_EQ(s[0], c.code) << c.what;
  }
  // Files 3 and 4 and object 5102 are still there: a drop that ends with -19007 must not leave
  // half of its work in the catalog.
  EXPECT_FALSE(has_file(1) || has_object(5101) || has_synonym(5101));
  EXPECT_TRUE(has_file(2) && has_file(3) && has_file(4) && has_object(5102) && has_object(5001));
}

// ddddb1_c by id and by owner: every row of the databank goes, others stay.
TEST_F(SchemaRows, DropsDatabanks) {
  object(5001, "DATABANK", "ALICE", "DB1");
  object(5002, "DATABANK", "BOB", "DB2");
  object(5003, "DATABANK", "BOB", "DB3");
  object(5101, "SHADOW", "ALICE", "SH1");
  put("SYNONYMS", {{"SYNONYM_SYSID", 5101}, {"ORDINARY_SYSID", 5001}});
  // Databank 5001 has two grantees, so its drop has to remove several USAGE_PRIVILEGES rows; the
  // one on 5002 goes later, with the drop by owner.
  for (const auto& [object, grantee] : {std::pair{5001, "ALICE"}, {5001, "EVE"}, {5002, "EVE"}}) {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", object},
                             {"OBJECT_PRIVILEGE", "USAGE"},
                             {"GRANTEE", std::string(grantee)},
                             {"GRANTOR", "_SYSTEM"},
                             {"IS_GRANTABLE", "NO"}});
  }
  for (const File& file :
       {File{"", 5001, 1, 2, 0, "DB1", "SH1", "db1.sh1", 0}, File{"", 5001, 2, 2, 1, "DB1", "", "db1.dbs", 0},
        File{"", 5002, 1, 2, 1, "DB2", "", "db2.dbs", 0}}) {
    next_statement();
    ASSERT_EQ(insert_file(status(), file), 0);
  }
  next_statement();
  // Written directly because ddidb1 makes its rows online, and this databank has to be offline.
  databank_row(
      {.sysid = 5003, .seqno = 1, .name = "DB3", .file = "db3.dbs", .type = "TRANS", .online = "NO"});
  struct Dropped {
    std::int32_t code = -1, id = 0, online = -1;
    std::string name;
  };
  // The id is input and output: a nonzero one names the databank, 0 asks for the owner's
  // databanks, and the call puts the dropped one's id in its place. Online starts at -1, as both 0
  // and 1 are answers.
  const auto drop = [&](std::int32_t entry, std::int32_t id, std::string_view owner) {
    Dropped d;
    d.id = id;
    Name n;
    auto s = status(entry);
    ddddb1_c(s.data(), &d.id, text(owner), length(owner), &d.online, n.bytes.data(), &n.length);
    next_statement();
    d.code = s[0];
    d.name = n.str();
    return d;
  };
  // Counts the rows with sequence numbers 1 and 2, which covers the files this test creates; a
  // databank fully dropped gives 0.
  const auto files = [&](std::int32_t id) {
    std::int32_t n = 0;
    for (std::int32_t sequence = 1; sequence <= 2; ++sequence) {
      n += seen("DATABANKS", {{"DATABANK_SYSID", id}, {"DATABANK_SEQNO", sequence}, {"DATABANK_FILENO", 0}},
                {{"IS_MASTER", ""}})
               .has_value();
    }
    return n;
  };
  const auto usage = [&](std::int32_t id, const char* grantee) {
    return seen("USAGE_PRIVILEGES",
                {{"OBJECT_SYSID", id},
                 {"OBJECT_PRIVILEGE", "USAGE"},
                 {"GRANTEE", grantee},
                 {"GRANTOR", "_SYSTEM"}},
                {{"IS_GRANTABLE", ""}})
        .has_value();
  };
  // The online value is inverted: 0 says the master was online. The checks below follow the drop
  // from the databank to its shadow's object 5101 and that object's synonym.
  const Dropped one = drop(1, 5001, "");
  EXPECT_EQ(std::tuple(one.code, one.id, one.online, one.name), std::tuple(0, 5001, 0, std::string("DB1")));
  EXPECT_FALSE(has_object(5001) || has_object(5101) || has_synonym(5101) || files(5001) > 0);
  EXPECT_FALSE(usage(5001, "ALICE") || usage(5001, "EVE"));
  EXPECT_EQ(drop(1, 5001, "").code, 1);
  EXPECT_EQ(drop(1, 5101, "").code, 1) << "not a databank";

  std::vector<std::string> by_owner;
  // Id 0 is passed in at each step, although the call before returned a databank's id, so that the
  // walk over BOB's databanks goes on.
  for (std::int32_t entry = 1;; entry = 0) {
    const Dropped d = drop(entry, 0, "BOB");
    if (d.code != 0) {
      EXPECT_EQ(d.code, 1);
      break;
    }
    by_owner.push_back(std::to_string(d.id) + " " + d.name + " " + std::to_string(d.online));
    ASSERT_LE(by_owner.size(), 2U);
  }
  // DB2 was online and gives 0; DB3 was written offline and gives 1.
  EXPECT_EQ(by_owner, (std::vector<std::string>{"5002 DB2 0", "5003 DB3 1"}));
  EXPECT_FALSE(has_object(5002) || has_object(5003) || files(5002) > 0 || files(5003) > 0 ||
               usage(5002, "EVE"));
}

// ddcfk1_c: triggers before keys before shadows; flag 1 tests the shadows only.
TEST_F(SchemaRows, TestsADatabankForTriggersKeysAndShadows) {
  // Databank 5001: a table with a trigger, one with a FOREIGN KEY, and a shadow; 5002: a
  // table with UNIQUE; 5003: a table with only a PRIMARY KEY; 5004: a shadow only.
  const auto table = [&](std::int32_t id, std::int32_t databank) {
    put("TABLES", {{"TABLE_SYSID", id},
                   {"TABLE_TYPE", "BASE TABLE"},
                   {"TABLE_NOCOLS", 1},
                   {"TABLE_RECLEN", 7},
                   {"DATABANK_SYSID", databank}});
  };
  const auto constraint = [&](std::int32_t table_id, std::int32_t id, std::string_view type) {
    put("TABLE_CONSTRAINTS",
        {{"TABLE_SYSID", table_id}, {"CONSTRAINT_TYPE", std::string(type)}, {"CONSTRAINT_SYSID", id}});
  };
  // The trigger belongs to table 6001, which the next lines place in databank 5001; the trigger
  // row itself names no databank.
  put("TRIGGERS", {{"TRIGGER_SYSID", 6101},
                   {"EVENT_TABLE_SYSID", 6001},
                   {"EVENT_MANIPULATION", "INSERT"},
                   {"CONDITION_TIMING", "AFTER"}});
  table(6001, 5001);
  table(6002, 5001);
  table(6003, 5002);
  table(6004, 5003);
  constraint(6002, 6201, "FOREIGN KEY");
  constraint(6003, 6202, "UNIQUE");
  constraint(6004, 6203, "PRIMARY KEY");
  // Databank 5002 gets no file at all, so its result below can come from its table's constraint
  // alone.
  for (const File& file :
       {File{"", 5001, 1, 2, 1, "DB1", "", "db1.dbs", 0}, File{"", 5001, 2, 2, 0, "DB1", "SH1", "db1.sh1", 0},
        File{"", 5003, 1, 2, 1, "DB3", "", "db3.dbs", 0}, File{"", 5004, 1, 2, 1, "DB4", "", "db4.dbs", 0},
        File{"", 5004, 2, 2, 0, "DB4", "SH4", "db4.sh4", 0}}) {
    next_statement();
    ASSERT_EQ(insert_file(status(), file), 0);
  }
  struct Case {
    std::int32_t flag, databank, code;
  };
  // Databank 5001 has a trigger and a FOREIGN KEY; with flag 0 it gives 4 and not 3, which shows
  // that the trigger test comes first. For 5002 the UNIQUE constraint gives 3 with flag 0 and
  // nothing with flag 1. The PRIMARY KEY of 5003 does not count, and 5004 reaches 4 through its
  // shadow under either flag.
  for (const Case& c : {Case{0, 5001, 4}, Case{1, 5001, 4}, Case{0, 5002, 3}, Case{1, 5002, 0},
                        Case{0, 5003, 0}, Case{0, 5004, 4}, Case{1, 5004, 4}, Case{1, 5003, 0}}) {
    auto s = status(c.flag);
    ddcfk1_c(s.data(), c.databank);
    EXPECT_EQ(s[0], c.code) << "flag " << c.flag << " databank " << c.databank;
  }
}

// The second insert names another object, 1002, for the same synonym. It is still a duplicate,
// because the synonym's id alone is the key, and the row must go on pointing to 1001.
TEST_F(SchemaRows, InsertsASynonymOnceAndRefusesItsDuplicate) {
  auto s = status();
  ddisy1_c(s.data(), 2001, 1001);
  EXPECT_EQ(s[0], 0);
  next_statement();
  ddisy1_c(s.data(), 2001, 1002);
  EXPECT_EQ(s[0], 2);
  const auto row = seen("SYNONYMS", {{"SYNONYM_SYSID", 2001}}, {{"ORDINARY_SYSID", 0}});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->front(), Value{1001});
}

// Mode 1 drops the one synonym and its cached name entry; a second drop finds none; a
// synonym row without its object is an inconsistency; a mode outside the table is refused.
TEST_F(SchemaRows, DropsOneSynonymById) {
  constexpr std::int32_t table_name = 20;
  // Looks a name of schema S up in the cache and gives the id stored for it, or 0 when there is no
  // entry.
  const auto cached = [](std::string_view name) {
    return ddtixlookup2_c(text("S"), 0, 1, text(name), 0, length(name), table_name);
  };
  synonym(2001, "S", "A", 1001);
  // A synonym row whose OBJECTS row is missing, for the -19007 case below.
  put("SYNONYMS", {{"SYNONYM_SYSID", 2009}, {"ORDINARY_SYSID", 1001}});
  // Puts the synonym's name and that of its object into the cache, so that the test can tell the
  // removal of one entry from a clearing of them all.
  for (const auto& [id, name] : {std::pair{2001, "A"}, {1001, "T"}}) {
    auto s = status();
    ddtixload2_c(s.data(), id, text("S"), 0, 1, text(name), 0, 1, table_name);
    ASSERT_EQ(s[0], 0);
  }
  ASSERT_EQ(cached("A"), 2001);
  EXPECT_EQ(drop_synonym(1, 2001), std::pair(0, 2001));
  EXPECT_FALSE(has_synonym(2001));
  EXPECT_FALSE(has_object(2001));
  EXPECT_EQ(cached("A"), 0);
  // The object the synonym stood for keeps its cached name.
  EXPECT_EQ(cached("T"), 1001);
  EXPECT_EQ(drop_synonym(1, 2001).first, 1);
  EXPECT_EQ(drop_synonym(1, 2009).first, -19007);
  EXPECT_EQ(drop_synonym(4, 2001).first, -19089);
  EXPECT_EQ(drop_synonym(-1, 2001).first, -19089);
}

// Modes 2 and 3 drop one synonym a call, then end with 0 and id 0; others stay.
TEST_F(SchemaRows, DropsEverySynonymOfAnObjectOrASchemaOneACall) {
  synonym(2001, "S", "A", 1001);
  synonym(2002, "R", "B", 1001);
  synonym(2003, "S", "C", 1002);
  synonym(2004, "S", "D", 1003);
  object(2005, "BASE TABLE", "S", "T");
  struct Case {
    const char* what;
    std::int32_t mode;
    std::int32_t subject;
    std::string_view schema;
    std::vector<std::int32_t> dropped;
  };
  // The cases build on each other. The first drops 2001, which also lies in schema S, so the
  // second finds just 2003 and 2004 there; the third asks for object 1001 again, now without
  // synonyms.
  for (const Case& c :
       {Case{"of object 1001", 2, 1001, "", {2001, 2002}}, Case{"of schema S", 3, 0, "S", {2003, 2004}},
        Case{"of an object without synonyms", 2, 1001, "", {}},
        Case{"of a schema without synonyms", 3, 0, "Q", {}}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::int32_t> got;
    // The real mode is passed once and then 0. The end shows in id 0 and not in the code, which
    // stays 0 throughout, so a walk with nothing to drop ends on its first call.
    for (std::int32_t mode = c.mode;; mode = 0) {
      const auto [code, id] = drop_synonym(mode, c.subject, c.schema);
      ASSERT_EQ(code, 0);
      if (id == 0) break;
      got.push_back(id);
      // Ends the loop as soon as more synonyms are dropped than the case expects.
      ASSERT_LE(got.size(), c.dropped.size());
    }
    EXPECT_EQ(got, c.dropped);
    for (const std::int32_t id : c.dropped) EXPECT_FALSE(has_synonym(id) || has_object(id)) << id;
  }
  // Table 2005 lies in schema S too, and a drop of the schema's synonyms must leave it.
  EXPECT_TRUE(has_object(2005));
}

TEST_F(SchemaRows, InsertsASchemataRow) {
  const std::string path = "\"S\",\"R\"";
  auto s = status();
  ddisc1_c(s.data(), 3001, 139, text(path), length(path));
  EXPECT_EQ(s[0], 0);
  next_statement();
  ddisc1_c(s.data(), 3001, 139, text(path), length(path));
  EXPECT_EQ(s[0], 2);
  // One character over the 1000 the path may have. It is refused with -19089, and the last check
  // shows that it was not stored cut short.
  const std::string too_long(1001, 'P');
  ddisc1_c(s.data(), 3002, 139, text(too_long), length(too_long));
  EXPECT_EQ(s[0], -19089);
  const auto row = seen("SCHEMATA", {{"SCHEMA_SYSID", 3001}}, {{"DEF_CHARSET_SYSID", 0}, {"SQL_PATH", ""}});
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[0], Value{139});
  EXPECT_EQ((*row)[1], Value{path});
  EXPECT_FALSE(has_schemata(3002));
}

// ddgsc1_c by id or by name, ddgso1_c by name or the default schema: the owner, or 1.
TEST_F(SchemaRows, FindsTheOwnerOfASchema) {
  schema(3001, "ALICE", "SALES");
  schema(3002, "BOB", "STOCK");
  // A table in ALICE's schema, to show that the searches by id and by name accept SCHEMA objects
  // alone.
  object(3003, "BASE TABLE", "ALICE", "NOTASCHEMA");
  // Set to BOB's schema, so the empty name in the second loop must give BOB; any of ALICE's rows
  // would show as a wrong owner.
  set_default_schema("STOCK");
  struct Case {
    const char* what;
    std::int32_t id;
    std::string_view name;
    std::int32_t code;
    std::string owner;
  };
  for (const Case& c :
       {Case{"by id", 3001, "", 0, "ALICE"}, Case{"by name", 0, "STOCK", 0, "BOB"},
        Case{"an unknown id", 3009, "", 1, ""}, Case{"an id of another kind", 3003, "", 1, ""},
        Case{"an unknown name", 0, "NONE", 1, ""}}) {
    SCOPED_TRACE(c.what);
    // The buffer brings the schema's name in and takes the owner's name out, and the length
    // changes with it: STOCK with 5 goes in, BOB with 3 comes back. For a search by id it starts
    // empty.
    Name n;
    std::copy(c.name.begin(), c.name.end(), n.bytes.begin());
    n.length = length(c.name);
    auto s = status();
    ddgsc1_c(s.data(), c.id, n.bytes.data(), &n.length);
    EXPECT_EQ(s[0], c.code);
    if (c.code == 0) {
      EXPECT_EQ(n.str(), c.owner);
    }
  }
  for (const auto& [name, code, owner] :
       {std::tuple{"SALES", 0, "ALICE"}, {"", 0, "BOB"}, {"NOTASCHEMA", 1, ""}}) {
    SCOPED_TRACE(name);
    Name o;
    auto s = status();
    ddgso1_c(s.data(), text(name), length(name), o.bytes.data(), &o.length);
    EXPECT_EQ(s[0], code);
    if (code == 0) {
      EXPECT_EQ(o.str(), owner);
    }
  }
}

TEST_F(SchemaRows, ListsTheSchemasOfAnOwner) {
  schema(3001, "ALICE", "SALES");
  schema(3002, "BOB", "STOCK");
  schema(3003, "ALICE", "HR");
  object(3004, "BASE TABLE", "ALICE", "T");
  for (const auto& [owner, expected] :
       {std::pair<std::string_view, std::vector<std::string>>{"ALICE", {"SALES", "HR"}}, {"CAROL", {}}}) {
    SCOPED_TRACE(owner);
    std::vector<std::string> got;
    // One status array serves the whole walk: the 1 starts it, and the 0 a successful call leaves
    // there is the very value that asks for the next schema. Resetting it inside the loop would
    // start again.
    auto s = status(1);
    for (;;) {
      Name n;
      ddgos1_c(s.data(), text(owner), length(owner), n.bytes.data(), &n.length);
      if (s[0] != 0) break;
      got.push_back(n.str());
      ASSERT_LE(got.size(), 2U);
    }
    EXPECT_EQ(s[0], 1);
    // SALES comes before HR, so the order is not that of the names; the list follows the ids 3001
    // and 3003. CAROL owns nothing and gets the end code on her first call.
    EXPECT_EQ(got, expected);
  }
}

TEST_F(SchemaRows, DropsASchemaByNameOrEveryOneOfAnOwner) {
  schema(3001, "ALICE", "SALES");
  schema(3002, "BOB", "STOCK");
  schema(3003, "ALICE", "HR");
  schema(3004, "ALICE", "OLD");
  // A SCHEMA object without its SCHEMATA row, which the drop must report as -19007.
  schema(3005, "BOB", "BROKEN", false);
  auto s = status(1);
  Name n;
  // The status and the name live outside the lambda so that the checks can read them after a call.
  // Both are renewed first, so a name seen later comes from the latest drop.
  const auto drop = [&](std::string_view name, std::string_view owner, std::int32_t entry) {
    s = status(entry);
    n = Name{};
    dddsc1_c(s.data(), text(name), length(name), text(owner), length(owner), n.bytes.data(), &n.length);
    next_statement();
    return s[0];
  };
  EXPECT_EQ(drop("SALES", "ALICE", 1), 0);
  EXPECT_EQ(n.str(), "SALES");
  EXPECT_FALSE(has_object(3001) || has_schemata(3001));
  EXPECT_EQ(drop("SALES", "ALICE", 1), 1);
  // STOCK exists but belongs to BOB; the owner is part of the search, so ALICE gets 1, and the
  // last check finds the schema still whole.
  EXPECT_EQ(drop("STOCK", "ALICE", 1), 1);
  EXPECT_EQ(drop("BROKEN", "BOB", 1), -19007);

  std::vector<std::string> got;
  // An empty name drops ALICE's remaining schemas, one a call: the first with entry 1, the later
  // ones with 0. SALES went above, so HR and OLD are left, and the call that ends the loop leaves
  // its code 1 in s.
  for (std::int32_t entry = 1; drop("", "ALICE", entry) == 0; entry = 0) got.push_back(n.str());
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(got, (std::vector<std::string>{"HR", "OLD"}));
  EXPECT_FALSE(has_object(3003) || has_schemata(3003) || has_object(3004) || has_schemata(3004));
  EXPECT_TRUE(has_object(3002) && has_schemata(3002));
}

}  // namespace
}  // namespace tavik::testing::schema_rows_test
