// The thread's internal statements on a SYSDB fresh from the boot: the generator's start
// (-242) loads all eight privately and opens TABLEX; each image then runs on catalog rows
// written through the row layer in the generated layouts, a few rows per case.
#include "dictionary/images/thread_images_fixture.h"
#include "runtime/text/stored_password.h"

namespace tavik::testing {
namespace {

// One run of an image: its parameters, the rows it delivers (the values of the named
// result slots) and the code it ends with.
struct Case {
  const char* what;
  std::int32_t thr_field;
  std::vector<Slot> parameters;
  std::vector<std::vector<Slot>> rows;
  std::int32_t end;
};

TEST_F(ThreadImages, GeneratorStartLoadsAllEightPrivatelyAndOpensTablex) {
  for (const std::int32_t field : thread_statements) {
    const std::int32_t stm = pw(thr_, field);
    ASSERT_NE(stm, 0) << field;
    EXPECT_EQ(pw(pw(stm, stm::active_com), com::shp), 0) << field;  // not in the shared pool
  }
  // Only TABLEX is opened by the generator's start.
  EXPECT_NE(pw(pw(thr_, thr::stm_mos_tablex), stm::status), stm::status_loaded);
  EXPECT_EQ(pw(pw(thr_, thr::stm_mos_databank), stm::status), stm::status_loaded);
  // The six bootstrap tables booted, and SYSDB and its tables in transaction mode 1.
  for (const std::int32_t tname : {16, 18, 19, 20, 22, 44}) {
    rowlayer::Hold hold(rowlayer::bucket_lock_of_tname(tname));
    EXPECT_NE(rowlayer::find_tcb(tname), 0) << tname;
  }
  const std::int32_t d = rowlayer::find_dcb(sysdb);
  ASSERT_NE(d, 0);
  EXPECT_EQ(pw(d, dcb::trans_mode), 1);
}

TEST_F(ThreadImages, EachImageAnswersItsCallers) {
  for (const std::int32_t field : std::span(thread_statements).subspan(1)) {
    ASSERT_EQ(open(pw(thr_, field)), 0) << field;
  }
  // The structure rows of COLUMNS, KEY_COLUMN_USAGE and SYNONYMS, and two user tables: 1001 with a LOB
  // column, referenced by the foreign key 1021 of 1002.
  structure_rows(22);
  structure_rows(20);
  structure_rows(12);
  table_row(1001, 3, 53, 6);
  constraint_row({1001, 1010, "PRIMARY KEY", 1, 7, 3, 53});
  key_column_row({1001, 1010, 1, "ID", "YES"});
  column_row(1001, 1, "ID", "INTEGER", 0, 7, Null{}, 10);
  column_row(1001, 2, "NOTE", "BINARY LARGE OBJECT", 7, 23, Null{}, 0);
  column_row(1001, 3, "NAME", "CHARACTER VARYING", 30, 21, 51, 20);
  table_row(1002, 2, 14, 6);
  constraint_row({1002, 1020, "PRIMARY KEY", 1, 7, 2, 14});
  constraint_row({1002, 1021, "FOREIGN KEY", 1, 14, 2, 14});
  key_column_row({1002, 1020, 1, "LINE_ID", "YES"});
  key_column_row({1002, 1021, 1, "ORDER_ID", "NO"});
  column_row(1002, 1, "LINE_ID", "INTEGER", 0, 7, Null{}, 10);
  column_row(1002, 2, "ORDER_ID", "INTEGER", 7, 7, Null{}, 10);
  // 1003 with a unique index (CREATE UNIQUE INDEX) besides its key.
  table_row(1003, 2, 14, 6);
  constraint_row({1003, 1030, "PRIMARY KEY", 1, 7, 2, 14});
  constraint_row({1003, 1031, "INDEX UNIQUE", 1, 14, 2, 14});
  key_column_row({1003, 1030, 1, "ID", "YES"});
  key_column_row({1003, 1031, 1, "CODE", "YES", "INDEX"});
  column_row(1003, 1, "ID", "INTEGER", 0, 7, Null{}, 10);
  column_row(1003, 2, "CODE", "INTEGER", 7, 7, Null{}, 10);
  write("REFER_CONSTRAINTS", {{"TABLE_SYSID", 1002},
                              {"CONSTRAINT_SYSID", 1021},
                              {"UNIQUE_TABLE_SYSID", 1001},
                              {"UNIQUE_CONST_SYSID", 1010},
                              {"UPDATE_RULE", "NO ACTION"},
                              {"DELETE_RULE", "CASCADE"}});
  // A databank with a shadow, and one without.
  databank_row({.sysid = 6, .name = "BANK6", .file = "bank6.dbf", .type = "LOG"});
  databank_row({.sysid = 6,
                .seqno = 1,
                .name = "BANK6",
                .file = "bank6s.dbf",
                .type = "LOG",
                .master = "NO",
                .online = "NO",
                .shadow = "SHADOW6"});
  databank_row({.sysid = 7,
                .name = "BANK7",
                .file = "bank7.dbf",
                .type = "NULL",
                .online = "NO",
                .lob_directory = 240});
  write("OBJECTS", {{"OBJECT_SYSID", 1001},
                    {"OBJECT_TYPE", "BASE TABLE"},
                    {"OBJECT_SCHEMA", "SALES"},
                    {"OBJECT_NAME", "ORDERS"}});
  write("OBJECTS", {{"OBJECT_SYSID", 2001},
                    {"OBJECT_TYPE", "SEQUENCE"},
                    {"OBJECT_SCHEMA", "SALES"},
                    {"OBJECT_NAME", "ORDER_NO"}});
  write("SEQUENCES", {{"SEQUENCE_SYSID", 2001},
                      {"IS_UNIQUE", "YES"},
                      {"START_VALUE", 1},
                      {"CURRENT_VALUE", 5},
                      {"MAX_VALUE", 100},
                      {"INCREMENT_VALUE", 1},
                      {"IS_EXHAUSTED", "NO"},
                      {"CYCLES", 0}});
  const std::string digest = "0123456789ABCDEFGH";
  users(digest, Null{});
  write("MESSAGE", {{"MODULE_ID", 1},
                    {"MESSAGE_ID", -14022},
                    {"LANGUAGE_ID", 1},
                    {"LINE_NO", 1},
                    {"MESSAGE_TEXT", "Cannot perform ENTER operation because program level "}});
  write("MESSAGE", {{"MODULE_ID", 1},
                    {"MESSAGE_ID", -14022},
                    {"LANGUAGE_ID", 1},
                    {"LINE_NO", 2},
                    {"MESSAGE_TEXT", "is already active"}});
  write("SEVERITY", {{"MODULE_ID", 1},
                     {"MESSAGE_ID", -14022},
                     {"SEVERITY", 2},
                     {"MODULE_NAME", "DB"},
                     {"SQLSTATE", "HY000"}});
  write("API_FUNCTION", {{"MODULE_ID", 1}, {"FUNCTION_NO", 7}, {"FUNCTION_TEXT", "ENTER"}});
  write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "00.09.00"}});

  const std::string padded_eve = "EVE" + std::string(125, ' ');
  // The header every TABLEX row of 22 carries.
  const std::vector<Slot> columns_header = {{1, 136},           {3, 2352}, {4, 1},
                                            {5, "PRIMARY KEY"}, {6, 79},   {7, 2349}};
  const auto columns_entry = [&](std::int32_t index, const char* kind, std::int32_t offset) {
    std::vector<Slot> row = columns_header;
    row.insert(row.end(),
               {{8, index}, {9, 150}, {10, 2}, {11, 153}, {13, kind}, {21, offset}, {22, 7}, {23, Null{}}});
    return row;
  };
  const std::vector<Case> cases = {
      {"x: the two index tables of COLUMNS, INDEX before UNIQUE",
       thr::stm_mos_tablex,
       {{1, 22}},
       {columns_entry(81, "INDEX", 0), columns_entry(81, "INDEX", 295), columns_entry(80, "UNIQUE", 0),
        columns_entry(80, "UNIQUE", 136)},
       0},
      {"x: KEY_COLUMN_USAGE: no varying key column, an index column with its length field",
       thr::stm_mos_tablex,
       {{1, 20}},
       {{{1, 21},
         {3, 189},
         {6, 76},
         {7, 0},
         {8, 77},
         {9, 157},
         {10, 2},
         {11, 160},
         {13, "UNIQUE"},
         {21, 7},
         {22, 7},
         {23, Null{}}},
        {{8, 77}, {21, 21}, {22, 129}, {23, 186}, {24, 128}}},
       0},
      {"x: SYNONYMS has no entry: one row, the header and NULL entry values",
       thr::stm_mos_tablex,
       {{1, 12}},
       {{{1, 7}, {3, 14}, {5, "PRIMARY KEY"}, {6, 61}, {7, 0}, {8, Null{}}, {13, Null{}}, {21, Null{}}}},
       0},
      {"x: a referenced table with a LOB column",
       thr::stm_mos_tablex,
       {{1, 1001}},
       {{{1, 7},
         {3, 53},
         {4, 6},
         {6, 1010},
         {13, "REFERENCE"},
         {8, 1010},
         {14, 1002},
         {15, 1021},
         {16, "PRIMARY KEY"}},
        {{13, "LOBCOLUMNS"}, {20, 31}, {21, 7}}},
       0},
      {"x: a foreign key",
       thr::stm_mos_tablex,
       {{1, 1002}},
       {{{7, 0},
         {8, 1021},
         {9, 14},
         {10, 1},
         {13, "FOREIGN KEY"},
         {14, 1001},
         {15, 1010},
         {16, "PRIMARY KEY"},
         {17, "NO"},
         {21, 7},
         {22, 7},
         {25, "YES"},
         {26, "CASCADE"}}},
       0},
      {"x: a unique index is an INDEX entry whose key columns are unique",
       thr::stm_mos_tablex,
       {{1, 1003}},
       {{{6, 1030}, {8, 1031}, {9, 14}, {10, 1}, {13, "INDEX"}, {17, "YES"}, {21, 7}, {22, 7}, {25, "YES"}}},
       0},
      {"x: no such table", thr::stm_mos_tablex, {{1, 999}}, {}, 100},
      {"d: the shadow first, then the master",
       thr::stm_mos_databank,
       {{1, 6}, {2, Null{}}},
       {{{1, "BANK6"}, {3, "bank6s.dbf"}, {5, "S"}, {6, 1}, {7, "Y"}, {8, "N"}, {9, Null{}}},
        {{1, "BANK6"}, {3, "bank6.dbf"}, {5, "L"}, {6, 0}, {7, "N"}, {8, "N"}, {9, Null{}}}},
       100},
      {"d: an offline master with a LOB directory",
       thr::stm_mos_databank,
       {{1, 7}, {2, Null{}}},
       {{{1, "BANK7"}, {5, "N"}, {7, "N"}, {8, "Y"}, {9, 240}}},
       100},
      {"d: no such databank", thr::stm_mos_databank, {{1, 5}, {2, Null{}}}, {}, 100},
      {"t: a table's schema and name", thr::stm_mos_table, {{1, 1001}}, {}, 0},
      {"t: no such table", thr::stm_mos_table, {{1, 1003}}, {}, 100},
      {"o: another catalog version", thr::stm_mos_object, {}, {}, -19050},
      {"i: connect finds the ident and its stored password",
       thr::stm_mos_ident,
       {{1, "ADAM"}, {3, Null{}}, {4, Null{}}, {6, Null{}}},
       {},
       0},
      {"i: connect does not compare parameter 3",
       thr::stm_mos_ident,
       {{1, "ADAM"}, {3, "0123456789ABCDEFGX"}, {4, Null{}}, {6, Null{}}},
       {},
       0},
      {"i: connect of an unknown ident",
       thr::stm_mos_ident,
       {{1, "ZED"}, {3, digest}, {4, Null{}}, {6, Null{}}},
       {},
       100},
      {"i: the privilege granted to the session's ident",
       thr::stm_mos_ident,
       {{1, "_SYSTEM_ADM"}, {3, Null{}}, {4, padded_eve}, {6, Null{}}},
       {},
       0},
      {"i: the privilege not granted",
       thr::stm_mos_ident,
       {{1, "_SYSTEM_ADM"}, {3, Null{}}, {4, "ADAM"}, {6, Null{}}},
       {},
       0},
      {"i: ENTER a level neither granted nor the current one needs its password",
       thr::stm_mos_ident,
       {{1, "ADAM"}, {3, digest}, {4, "EVE"}, {6, Null{}}},
       {},
       0},
      {"i: ENTER a level granted to the current one",
       thr::stm_mos_ident,
       {{1, "_SYSTEM_ADM"}, {3, Null{}}, {4, "EVE"}, {6, Null{}}},
       {},
       0},
      {"i: ENTER the current level itself",
       thr::stm_mos_ident,
       {{1, "EVE"}, {3, Null{}}, {4, "EVE"}, {6, Null{}}},
       {},
       0},
      {"m: a message line", thr::stm_mos_message, {{1, 1}, {2, -14022}, {3, 1}, {4, 2}}, {}, 0},
      {"m: past the last line", thr::stm_mos_message, {{1, 1}, {2, -14022}, {3, 1}, {4, 3}}, {}, 100},
      {"s: header attributes", thr::stm_mos_severity, {{1, 1}, {2, -14022}, {3, 7}}, {}, 0},
      {"s: no attributes", thr::stm_mos_severity, {{1, 1}, {2, -14021}, {3, 8}}, {}, 0},
      {"seq: a sequence's row and names", thr::stm_mos_sequence, {{1, 2001}}, {}, 0},
      {"seq: no such sequence", thr::stm_mos_sequence, {{1, 2002}}, {}, 100},
  };
  // The results of the one-run images, read after their END.
  const std::vector<std::vector<Slot>> after_end = {
      {},
      {},
      {},
      {},
      {},
      {},
      {},
      {},
      {},
      {},
      {{1, "SALES"}, {3, "ORDERS"}},
      {},
      {{1, "00.09.00"}},
      {{1, 501}, {2, "ADAM"}, {4, digest}, {5, 0}},
      {{1, 501}, {2, "ADAM"}, {4, digest}, {5, 0}},
      {},
      {{1, 2}, {2, "_SYSTEM_ADM"}, {4, Null{}}, {5, 1}},
      {{1, 2}, {2, "_SYSTEM_ADM"}, {4, Null{}}, {5, 0}},
      {{1, 501}, {2, "ADAM"}, {4, digest}, {5, 0}},
      {{1, 2}, {2, "_SYSTEM_ADM"}, {4, Null{}}, {5, 1}},
      {{1, 502}, {2, "EVE"}, {4, Null{}}, {5, 1}},
      {{1, "is already active"}},
      {},
      {{1, "DB"}, {2, 2}, {3, "HY000"}, {4, "ENTER"}},
      {{1, Null{}}, {2, Null{}}, {4, Null{}}},
      {{1, "SALES"},
       {3, "ORDER_NO"},
       {5, 2001},
       {6, "YES"},
       {7, 1},
       {8, 5},
       {9, 100},
       {10, 1},
       {11, "NO"},
       {12, 0}},
      // Nothing of the sequence read before stays behind.
      {{1, Null{}}, {3, Null{}}, {5, Null{}}, {6, Null{}}, {8, Null{}}, {11, Null{}}, {12, Null{}}},
  };
  ASSERT_EQ(after_end.size(), cases.size());
  const auto expect_slots = [](std::int32_t stm, const std::vector<Slot>& slots, const std::string& where) {
    for (const Slot& s : slots) {
      EXPECT_EQ(show(result(stm, s.k, s.value)), show(s.value)) << where << ", result " << s.k;
    }
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Case& k = cases[c];
    const std::int32_t stm = pw(thr_, k.thr_field);
    for (const Slot& p : k.parameters) parameter(stm, p.k, p.value);
    pw(stm, stm::pc) = first_pc;
    std::size_t row = 0;
    std::int32_t code = 0;
    while (true) {
      code = run(stm);
      if (code != 0 || !delivered(stm)) break;
      ASSERT_LT(row, k.rows.size()) << k.what << ": more rows than expected";
      expect_slots(stm, k.rows[row], std::string(k.what) + ", row " + std::to_string(row + 1));
      ++row;
    }
    EXPECT_EQ(row, k.rows.size()) << k.what;
    EXPECT_EQ(code, k.end) << k.what;
    expect_slots(stm, after_end[c], k.what);
  }
}

TEST_F(ThreadImages, CatalogVersionIsComparedWithTheEngines) {
  const std::int32_t object = pw(thr_, thr::stm_mos_object);
  ASSERT_EQ(open(object), 0);
  const auto check = [&](std::int32_t expected, const Value& stored, const char* what) {
    pw(object, stm::pc) = first_pc;
    EXPECT_EQ(run(object), expected) << what;
    EXPECT_EQ(show(result(object, 1, stored)), show(stored)) << what;
  };
  check(-19050, Null{}, "no version row");
  write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
  check(0, "01.00.00", "this engine's version");
}

// The connect runs the ident statement and then, on the same statement, the privilege
// check (dscup2): what the connect leaves in the statement must not decide it, the grant
// alone does.
TEST_F(ThreadImages, PrivilegeCheckAfterAConnectDependsOnTheGrantAlone) {
  const std::int32_t ident = pw(thr_, thr::stm_mos_ident);
  ASSERT_EQ(open(ident), 0);
  const std::string adam_digest = "0123456789ABCDEFGH";
  const std::string eve_digest = "HGFEDCBA9876543210";
  users(adam_digest, eve_digest);
  struct Login {
    const char* name;
    const std::string& digest;
    std::int32_t privileged;  // dscup2's answer: 0 privileged, 1 not
  };
  for (const Login& l : {Login{"EVE", eve_digest, 0}, Login{"ADAM", adam_digest, 1}}) {
    parameter(ident, 1, std::string(l.name));
    parameter(ident, 3, l.digest);
    parameter(ident, 4, Null{});
    parameter(ident, 6, Null{});
    pw(ident, stm::pc) = first_pc;
    ASSERT_EQ(run(ident), 0) << l.name << " connects";
    auto* session_name = reinterpret_cast<std::uint8_t*>(&pw(usr_, usr_block::name));
    std::fill_n(session_name, name_bytes, ' ');
    std::memcpy(session_name, l.name, std::strlen(l.name));
    std::int32_t block[2] = {0, usr_};
    dscup2(block);
    EXPECT_EQ(block[0], l.privileged) << l.name;
  }
}

// The connect rule on the rows a catalog holds: the ident statement reads the stored
// password, and the connect admits a login when the password matches it. ADAM's value was
// derived for his password; EVE holds a copy of ADAM's value, which is not hers; the group
// _SYSTEM_ADM has none.
TEST_F(ThreadImages, ConnectRuleHoldsAgainstTheStoredRow) {
  const int saved_cost = passwords::cost();
  ASSERT_TRUE(passwords::set_cost(password_form::min_cost));
  const std::optional<passwords::Stored> adam = passwords::derive("ADAM", "secret");
  passwords::set_cost(saved_cost);
  ASSERT_TRUE(adam.has_value());
  const std::string stored(adam->begin(), adam->end());
  users(stored, stored);
  const std::int32_t ident = pw(thr_, thr::stm_mos_ident);
  ASSERT_EQ(open(ident), 0);
  constexpr std::int32_t stored_password_output = 4;
  // The connect's check: the ident found, and the password matching its stored value.
  const auto connects = [&](const std::string& name, std::string_view password) {
    parameter(ident, 1, name);
    parameter(ident, 3, Null{});
    parameter(ident, 4, Null{});
    parameter(ident, 6, Null{});
    pw(ident, stm::pc) = first_pc;
    if (run(ident) != 0) return false;
    std::array<std::uint8_t, password_form::length> value{};
    std::int32_t status = 0;
    dsmas2_c(&status, ident, stored_password_output, value.data(), 0);
    return passwords::matches(name, password, status == 0 ? std::span<const std::uint8_t>(value)
                                                          : std::span<const std::uint8_t>());
  };
  const struct {
    const char* name;
    std::string_view password;
    bool admitted;
  } logins[] = {
      {"ADAM", "secret", true},
      {"ADAM", "secret      ", true},
      {"ADAM", "Secret", false},
      {"ADAM", "", false},
      {"EVE", "secret", false},
      {"_SYSTEM_ADM", "", false},
      {"_SYSTEM_ADM", "secret", false},
      {"ZED", "secret", false},
  };
  for (const auto& l : logins) {
    EXPECT_EQ(connects(l.name, l.password), l.admitted) << l.name << " '" << l.password << "'";
  }
}

// dsusq2_c loads, opens and runs the generated update statement (-245) in the calling
// session: the PFU before its UPD keeps the row read, and the UPD replaces it, so the row
// read back holds the new state; a sequence without a catalog row ends it with 100.
TEST_F(ThreadImages, SequenceUpdateStoresTheStateInTheRow) {
  ASSERT_EQ(open(pw(thr_, thr::stm_mos_sequence)), 0);
  sequence_rows(2002);
  std::int32_t status[3] = {0, usr_, 1234};
  dsusq2_c(status, 2002, 9, 1, 3);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[2], 1234) << "the caller's statement word";
  const std::array<std::int32_t, services::sequences::record_words> row = sequence_row(2002);
  EXPECT_EQ(row[3], 9) << "CURRENT_VALUE";
  EXPECT_EQ(row[7], 1) << "IS_EXHAUSTED";
  EXPECT_EQ(row[8], 3) << "CYCLES";
  EXPECT_EQ(row[2], 1) << "START_VALUE unchanged";
  dsusq2_c(status, 2003, 9, 1, 3);
  EXPECT_EQ(status[0], 100);
}

// The sequence cache over the catalog rows: the first NEXT VALUE reserves a block of 1,000
// values by writing its end into the row, the values inside the block write nothing, and
// the 1001st reserves the next block. The reservations are committed on their own, so a
// restart of the engine goes on after the reserved block and never hands a value out twice.
TEST_F(ThreadImages, SequenceValuesComeFromBlocksReservedInTheCatalog) {
  namespace sq = services::sequences;
  constexpr std::int32_t user_sequence = 2002;
  sequence_rows(user_sequence);
  sequence_rows(sq::sysid_sequence);
  write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
  ASSERT_NO_FATAL_FAILURE(system_databanks());
  ASSERT_EQ(start(en::start_mode::normal), 0);
  databanks_of_the_session();
  const auto ask = [this](std::int32_t mode, std::int32_t id, std::int32_t count, std::int32_t& value) {
    std::int32_t record[2] = {mode, usr_};
    dssequencevalue3_c(record, id, count, &value);
    return record[0];
  };
  const auto next = [&](std::int32_t id, std::int32_t count = 1) {
    std::int32_t value = 0;
    EXPECT_EQ(ask(0, id, count, value), 0) << id;
    return value;
  };
  const auto stored = [this](std::int32_t id) { return sequence_row(id, true)[3]; };

  std::int32_t value = 0;
  EXPECT_EQ(ask(sq::current_value, user_sequence, 1, value), sq::code::no_current_value);
  EXPECT_EQ(next(user_sequence), 1);
  EXPECT_EQ(stored(user_sequence), 1000);
  // A row changed behind the cache's back shows whether a value inside the block writes.
  std::int32_t status[2] = {0, usr_};
  dssequencesave3_c(status, user_sequence, 555, 0, 0);
  ASSERT_EQ(status[0], 0);
  for (std::int32_t v = 2; v <= 1000; ++v) ASSERT_EQ(next(user_sequence), v);
  EXPECT_EQ(stored(user_sequence), 555) << "values 2 to 1000 write nothing";
  EXPECT_EQ(next(user_sequence), 1001);
  EXPECT_EQ(stored(user_sequence), 2000);
  EXPECT_EQ(ask(sq::current_value, user_sequence, 1, value), 0);
  EXPECT_EQ(value, 1001);
  EXPECT_EQ(ask(0, user_sequence, 2, value), sq::code::several_values);
  EXPECT_EQ(ask(0, 2004, 1, value), sq::code::missing_row) << "a sequence without its rows";

  EXPECT_EQ(next(sq::sysid_sequence, 3), 1);
  EXPECT_EQ(next(sq::sysid_sequence), 4);
  stop_engine();
  ASSERT_EQ(start(en::start_mode::normal), 0);
  databanks_of_the_session();
  EXPECT_EQ(next(sq::sysid_sequence), 1001) << "after the block reserved before the restart";
}

// ddsid1_c takes its ids from the internal id sequence: a count of 3 reserves x, x+1 and
// x+2, and the next call starts after them.
TEST_F(ThreadImages, NewObjectIdsComeFromTheIdSequence) {
  sequence_rows(services::sequences::sysid_sequence);
  write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
  ASSERT_NO_FATAL_FAILURE(system_databanks());
  ASSERT_EQ(start(en::start_mode::normal), 0);
  databanks_of_the_session();
  std::int32_t status[2] = {0, usr_};
  std::int32_t first = 0;
  ddsid1_c(status, 3, &first);
  ASSERT_EQ(status[0], 0);
  std::int32_t next = 0;
  ddsid1_c(status, 1, &next);
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(next, first + 3);
}

// The normal start on the booted SYSDB: TRANSDB, LOGDB and SQLDB open from their DATABANKS
// rows and the catalog version is checked (another version ends the start with -19050);
// with this engine's version it starts, and a stop, a second start and a stop leave the
// SQL pool as it was before the first.
TEST_F(ThreadImages, NormalStartOpensTheSystemDatabanksFromTheirRowsAndRestarts) {
  write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "00.09.00"}});
  ASSERT_NO_FATAL_FAILURE(system_databanks());
  // Another catalog version stops the start after the databanks opened.
  EXPECT_EQ(start(en::start_mode::normal), -19050);
  for (const Bank& b : banks) EXPECT_NE(rowlayer::find_dcb(b.lid), 0) << b.name;
  stop_engine();
  ASSERT_EQ(start(), 0);
  write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}}, true);
  write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
  stop_engine();
  const std::int64_t level = dgsta2_c(dbdyn2, 31);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(start(en::start_mode::normal), 0) << "LID " << pw(en::system_record(), sys::rvec_lid)
                                                << ", table " << pw(en::system_record(), sys::rvec_tname);
    for (const Bank& b : banks) {
      const std::int32_t d = rowlayer::find_dcb(b.lid);
      ASSERT_NE(d, 0) << b.name;
      EXPECT_EQ(pw(d, dcb::trans_mode), b.trans_mode) << b.name;
    }
    stop_engine();
    EXPECT_EQ(dgsta2_c(dbdyn2, 31), level);
  }
}

// --- Catalog lookups through the thread's statements -----------------------------------------

// dstri2: a table's schema and name; an unknown table number gives 1; a databank's last file
// row (kind -1) or the one of a sequence number; an object of another kind by its number.
TEST_F(ThreadImages, NamesBehindNumbers) {
  for (const std::int32_t field : std::span(thread_statements).subspan(1)) {
    ASSERT_EQ(open(pw(thr_, field)), 0) << field;
  }
  // The routine tables the names statement reads too.
  for (const std::int32_t sysid : {29, 30, 31}) structure_rows(sysid);
  write("OBJECTS", {{"OBJECT_SYSID", 1001},
                    {"OBJECT_TYPE", "BASE TABLE"},
                    {"OBJECT_SCHEMA", "SALES"},
                    {"OBJECT_NAME", "ORDERS"}});
  write("OBJECTS", {{"OBJECT_SYSID", 3001},
                    {"OBJECT_TYPE", "DOMAIN"},
                    {"OBJECT_SCHEMA", "SALES"},
                    {"OBJECT_NAME", "MONEY"}});
  column_row(1001, 1, "ID", "INTEGER", 0, 7, Null{}, 10);
  for (const std::int32_t seqno : {0, 1, 2}) {
    databank_row({.sysid = 6,
                  .seqno = seqno,
                  .name = "BANK6",
                  .file = "bank6_" + std::to_string(seqno) + ".dbf",
                  .type = "LOG",
                  .master = seqno == 2 ? "YES" : "NO",
                  .shadow = seqno == 2 ? Value{Null{}} : Value{"SHADOW" + std::to_string(seqno)}});
  }
  struct NameCase {
    const char* what;
    std::array<std::int32_t, 3> request;
    std::int32_t result;
    std::string first, second;
  };
  for (const NameCase& c : {NameCase{"a table", {-2, 1001, 0}, 0, "SALES", "ORDERS"},
                            NameCase{"an unknown table", {-2, 1999, 0}, 1, "", ""},
                            NameCase{"a databank's last file", {-1, 6, 0}, 0, "BANK6", "bank6_2.dbf"},
                            NameCase{"a databank's file by number", {1, 6, 0}, 0, "BANK6", "bank6_1.dbf"},
                            NameCase{"an unknown databank file", {7, 6, 0}, 1, "", ""},
                            NameCase{"a domain", {-3, 3001, 0}, 0, "SALES", "MONEY"},
                            NameCase{"a table is no domain", {-3, 1001, 0}, 1, "", ""},
                            NameCase{"any object", {-4, 1001, 0}, 0, "SALES", "ORDERS"},
                            NameCase{"a column", {-5, 1001, 1}, 0, "ID", ""},
                            NameCase{"an unknown kind", {-12, 1001, 0}, 1, "", ""}}) {
    SCOPED_TRACE(c.what);
    std::array<std::int32_t, 3> request = c.request;
    std::array<std::uint8_t, lk::names::bytes> names{};
    names.fill(' ');
    dstri2(request.data(), names.data());
    EXPECT_EQ(request[0], c.result);
    if (c.result != 0) continue;
    const auto text = [&names](std::int32_t at, std::int32_t n) {
      std::string s(reinterpret_cast<const char*>(names.data()) + at, static_cast<std::size_t>(n));
      return s.erase(s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(text(lk::names::first, lk::names::name_bytes), c.first);
    EXPECT_EQ(text(lk::names::second, lk::names::name_bytes), c.second);
  }

  // dstrc2: the column's name; a column that is not there ends the run with 100.
  std::array<std::int32_t, 5> request{0, usr_, 0, 1001, 1};
  std::array<std::uint8_t, lk::names::name_bytes> name{};
  dstrc2(request.data(), name.data());
  EXPECT_EQ(request[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data()), 3), "ID ");
  request = {0, usr_, 0, 1001, 2};
  dstrc2(request.data(), name.data());
  EXPECT_EQ(request[0], 100);
}

// dsgsu2: the databank part of LID 1 without a catalog row names SYSDB's file and the home;
// a table without a row is named by its number; the operation by its mnemonic, the counter in
// decimal; the parts separated by the byte 255.
TEST_F(ThreadImages, MessageParametersOfAnEngineError) {
  ASSERT_EQ(open(pw(thr_, thr::stm_mos_table)), 0);
  const std::int32_t system = en::system_record();
  const std::string home = "/data/db1/";
  pw(system, sys::mlen) = static_cast<std::int32_t>(home.size());
  std::memcpy(&pw(system, sys::multidir), home.data(), home.size());
  namespace ev = lk::error_vector;
  std::array<std::int32_t, ev::words> vector{};
  vector[ev::parts] = ev::bit_databank | ev::bit_table | ev::bit_opcode | ev::bit_counter;
  vector[ev::lid] = 1;
  vector[ev::seqno] = -1;
  vector[ev::tname] = 77;
  vector[ev::opcode] = exec::opcode_of("INS");
  vector[ev::counter] = 12;
  std::array<std::int32_t, 100> record{};
  record[lk::text_record::room] = 4 * (static_cast<std::int32_t>(record.size()) - 2);
  dsgsu2(record.data(), vector.data());
  const std::string text(reinterpret_cast<const char*>(record.data()) + lk::text_record::text_byte,
                         static_cast<std::size_t>(record[lk::text_record::length]));
  const std::string s = "\xFF";
  EXPECT_EQ(text, "SYSDB" + s + "sysdb92.dbf (Path: " + home + ")" + s + "TABLEID=77" + s + "INS" + s + "12");
  // A databank of another LID without a row, with its sequence number; a text without room.
  vector[ev::parts] = ev::bit_databank;
  vector[ev::lid] = 9;
  vector[ev::seqno] = 2;
  record[lk::text_record::length] = 0;
  dsgsu2(record.data(), vector.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + lk::text_record::text_byte,
                        static_cast<std::size_t>(record[lk::text_record::length])),
            "DBANKID=9, SEQNO=2");
  record[lk::text_record::length] = 0;
  record[lk::text_record::room] = 4;
  dsgsu2(record.data(), vector.data());
  EXPECT_EQ(record[lk::text_record::length], 4);
}

// dsltd2 builds every catalog table's definition record from its structure rows as the
// catalog generator does from the definition (the index entries also name their constraint);
// a table without a primary key is kind 2; an older release's table is described by its
// lengths without a run.
TEST_F(ThreadImages, TableDefinitionsFromTheCatalogRows) {
  const auto lookup = [this](std::int32_t tname, std::int32_t lid = sysdb) {
    std::array<std::int32_t, ocr::words> control{};
    control[ocr::lid] = lid;
    control[ocr::tname] = tname;
    control[ocr::keylen] = 7;
    control[ocr::reclen] = 14;
    std::int32_t status[2] = {0, usr_};
    dsltd2(status, control.data());
    std::vector<std::int32_t> record;
    if (status[0] != 0) return std::pair{status[0], record};
    // The header, then entry by entry up to the closing -1.
    const std::int32_t r = control[ocr::definition];
    std::int32_t k = tdef::first_entry;
    while (pw(r, k) != tdef::end && k < 4000) {
      const std::int32_t kind = pw(r, k);
      k += kind == tdef::referenced_by ? tdef::ref_words
           : kind == tdef::lob_entry   ? tdef::lob_pairs + 2 * pw(r, k + tdef::lob_count)
                                       : tdef::index_xd + pw(r, k + tdef::index_xd);
    }
    record.assign(&pw(r, 0), &pw(r, 0) + k + 1);
    return std::pair{status[0], record};
  };
  // The catalog tables the fixture describes, COLUMNS with its two indexes and tables whose
  // keys hold varying and national columns.
  for (const std::int32_t sysid : {22, 41, 42, 33}) structure_rows(sysid);
  for (const std::int32_t sysid : {22, 11, 27, 41, 42, 33}) {
    SCOPED_TRACE(sysid);
    const auto [status, record] = lookup(sysid);
    ASSERT_EQ(status, 0);
    const auto generated = cat::definition_of(*cat::find_table(sysid));
    std::vector<std::int32_t> expected(generated.begin(), generated.end());
    // The entries name their constraint in their word 9, which the generated records leave
    // 0; the rows come in the order of the constraints' types, which the record keeps.
    const auto entries = [](const std::vector<std::int32_t>& d, bool name_constraints) {
      std::vector<std::vector<std::int32_t>> list{{d.begin(), d.begin() + tdef::first_entry}};
      for (std::size_t e = tdef::first_entry; e < d.size() && d[e] != tdef::end;) {
        const std::size_t next = e + static_cast<std::size_t>(tdef::index_xd + d[e + tdef::index_xd]);
        if (next > d.size()) break;
        std::vector<std::int32_t>& entry = list.emplace_back(d.begin() + static_cast<std::ptrdiff_t>(e),
                                                             d.begin() + static_cast<std::ptrdiff_t>(next));
        if (name_constraints) entry[tdef::index_constraint_sysid] = entry[tdef::index_tname];
        e = next;
      }
      std::sort(list.begin() + 1, list.end());
      return list;
    };
    EXPECT_EQ(entries(record, false), entries(expected, true));
    EXPECT_EQ(record.size(), expected.size());
  }
  // A table without a key row, whose header alone comes back; a table without rows.
  table_row(1003, 1, 14, 6);
  const auto [no_key, record] = lookup(1003);
  ASSERT_EQ(no_key, 0);
  EXPECT_EQ(record, (std::vector<std::int32_t>{2, 1003, 6, 1, 7, 14, 3, 0, 0, tdef::end}));
  EXPECT_EQ(lookup(1999).first, lk::code::inconsistent);
  const auto [old, old_record] = lookup(2147400013, lk::old_sysdb_lid);
  ASSERT_EQ(old, 0);
  EXPECT_EQ(old_record, (std::vector<std::int32_t>{1, 2147400013, lk::old_sysdb_lid, 1, 7, 14, 3, 0, 2147400014,
                                                   tdef::end}));
}

// Rows of another statement in TABLEX's place: an entry kind the definition does not know
// ends the build with -19007.
TEST_F(ThreadImages, AnUnknownEntryKindIsAnInconsistency) {
  std::string source = "image k group rows slot 1\n";
  for (std::int32_t k = 1; k <= 26; ++k) {
    source += "field r" + std::to_string(k) + (k == 5 || k == 13 ? " CHARACTER(20)\n" : " INTEGER\n");
  }
  source += "constant check CHARACTER(20) CHECK\nconstant seven INTEGER 7\n";
  for (std::int32_t k = 1; k <= 26; ++k) source += "output " + std::to_string(k) + " r" + std::to_string(k) + "\n";
  source += "program\n  move seven to r1\n  move seven to r3\n  move check to r13\n  move seven to r10\n"
            "  deliver\n  end 0\n";
  const imagegen::Image image = imagegen::compile_image(source, "k.img", catalog_);
  std::int32_t load[3] = {0, usr_, 0};
  dslmp2_c(load, writer_id, image.section.data(), image.n, image.storage_runs.data(), image.m);
  ASSERT_EQ(load[0], 0);
  ASSERT_EQ(open(load[2]), 0);
  const std::int32_t tablex = pw(thr_, thr::stm_mos_tablex);
  pw(thr_, thr::stm_mos_tablex) = load[2];
  std::array<std::int32_t, ocr::words> control{};
  control[ocr::lid] = sysdb;
  control[ocr::tname] = 1004;
  std::int32_t status[2] = {0, usr_};
  dsltd2(status, control.data());
  EXPECT_EQ(status[0], lk::code::inconsistent);
  pw(thr_, thr::stm_mos_tablex) = tablex;
  std::int32_t release[3] = {0, usr_, load[2]};
  dsrst3(release);
}

// dscol2_c: mode 3 loads a definition of 2,000 characters from its three rows as one text
// (its relation is in the last piece); mode 1 places only the characters the definition's
// length holds, also when a piece reaches past it; another mode is refused.
TEST_F(ThreadImages, CollationsLoadFromTheirDefinitionPieces) {
  structure_rows(152);
  const auto national = [](std::string_view s) {
    std::string n;
    for (const char c : s) n += std::string{'\0', '\0', c};
    return n;
  };
  std::string long_rules = "& b" + std::string(1994, ' ') + "< a";
  ASSERT_EQ(long_rules.size(), 2000u);
  for (std::int32_t piece = 0; piece < 3; ++piece) {
    write("COLLATE_DEFS", {{"COLLATION_SYSID", 901},
                           {"COLLATION_SEQNO", piece + 1},
                           {"COLLATION_DEF_CHAR_LENGTH", 2000},
                           {"COLLATION_DEF", national(long_rules.substr(static_cast<std::size_t>(800 * piece), 800))}});
  }
  write("COLLATE_DEFS", {{"COLLATION_SYSID", 902},
                         {"COLLATION_SEQNO", 1},
                         {"COLLATION_DEF_CHAR_LENGTH", 7},
                         {"COLLATION_DEF", national("& d < c & x y z")}});
  const auto compare = [](std::string_view x, std::string_view y, std::int32_t id) {
    return cspcompchar_c(reinterpret_cast<const std::uint8_t*>(x.data()), 0, 1,
                         reinterpret_cast<const std::uint8_t*>(y.data()), 0, 1, id);
  };
  constexpr std::int32_t greater = 4;
  std::int32_t status[2] = {0, usr_};
  dscol2_c(status, lk::collation_mode::all, 0);
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(compare("a", "b", 901), greater);
  dscol2_c(status, lk::collation_mode::one, 902);
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(compare("c", "d", 902), greater);
  dscol2_c(status, 2, 902);
  EXPECT_EQ(status[0], lk::code::invalid_parameter);
}

}  // namespace
}  // namespace tavik::testing
