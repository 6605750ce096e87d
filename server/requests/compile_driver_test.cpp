#include "server/requests/compile_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/ddwork/dd_work.h"
#include "dictionary/images/thread_images_fixture.h"
#include "dictionary/readers/catalog_rows_test_support.h"
#include "exec/dt2/dump_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_requests.h"
#include "server/requests/diagnostics.h"

namespace tavik::testing::compile_driver_test {
namespace {

namespace crec = server::requests::compile_record;
namespace sd = statement_descriptor;

// The words of a compile record that the tests vary.
struct Record {
  std::int32_t options = 1;
  std::int32_t flag = 0;
  std::int32_t statement = -1;
  std::int32_t trailing = 0;
};

// The thread's session of a normal start on the booted SYSDB, with a diagnostics area.
class CompileDriver : public DictionaryWorkTest {
 protected:
  void SetUp() override {
    DictionaryWorkTest::SetUp();
    if (HasFatalFailure()) return;
    pw(usr_, usr_block::tran_diag_size) = 10;
  }

  struct Compiled {
    std::int32_t status = 0;
    std::int32_t statement = 0;
    std::array<std::int32_t, 256> reply{};
    std::int32_t class_word() const { return reply[static_cast<std::size_t>(reply[sd::at_first_section])]; }
  };
  // The compile record of `sql` in the national form, compiled by the driver, or by another
  // request routine taking the same record.
  using CompileRequest = void (*)(std::int32_t*, std::int32_t*, std::int32_t*);
  Compiled compile(std::string_view sql, Record r = {}, CompileRequest request = dqcpl2) {
    const auto characters = static_cast<std::int32_t>(sql.size());
    std::vector<std::int32_t> record(static_cast<std::size_t>(crec::header_words + characters), 0);
    record[crec::length] = static_cast<std::int32_t>(record.size());
    record[crec::text_offset] = crec::header_words;
    record[crec::text_length] = characters;
    record[crec::options] = r.options;
    record[crec::statement] = r.statement;
    record[crec::flag] = r.flag;
    record[crec::trailing] = r.trailing;
    auto* text = reinterpret_cast<std::uint8_t*>(record.data() + crec::header_words);
    for (std::size_t k = 0; k < sql.size(); ++k) text[3 * k + 2] = static_cast<std::uint8_t>(sql[k]);
    Compiled c;
    c.reply[crec::length] = 0;
    c.reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(c.reply.size());
    std::int32_t status[3] = {0, usr_, 0};
    request(status, record.data(), c.reply.data());
    c.status = status[0];
    c.statement = status[2];
    return c;
  }
  std::int32_t first_condition() const {
    const std::int32_t c = server::requests::diagnostics::condition_numbered(usr_, 1);
    return c == 0 ? 0 : pw(c, exec::dia::native_error);
  }
};

TEST_F(CompileDriver, MalformedRecordsAndTheRestrictedIdentAreRefused) {
  const struct {
    const char* what;
    Record record;
    std::int32_t expected;
  } cases[] = {{"option 8", {.options = 8}, -16183},
               {"option 4", {.options = 4}, -16183},
               {"flag 2", {.flag = 2}, -16183},
               {"statement word 0", {.statement = 0}, -16183}};
  for (const auto& c : cases) {
    const Compiled r = compile("COMMIT", c.record);
    EXPECT_EQ(r.status, c.expected) << c.what;
    EXPECT_EQ(pw(usr_, usr_block::rvec_rcode), c.expected) << c.what;
  }
  const std::int32_t ident = pw(usr_, usr_block::id);
  pw(usr_, usr_block::id) = 142;
  EXPECT_EQ(compile("COMMIT").status, -12506);
  pw(usr_, usr_block::id) = ident;
}

TEST_F(CompileDriver, StatementWithoutProgramIsAnsweredAloneNotAmongOthers) {
  const Compiled alone = compile("COMMIT");
  ASSERT_EQ(alone.status, 0);
  EXPECT_EQ(alone.statement, 0) << "nothing to attach";
  EXPECT_EQ(alone.class_word(), 12);

  // Blanks and one ";" at the end are cut when word 10 asks for it.
  const Compiled trailing = compile("COMMIT ;  ", {.trailing = 2});
  EXPECT_EQ(trailing.status, 0);
  EXPECT_EQ(trailing.class_word(), 12);

  // In a text of several statements a part without a program cannot be attached.
  EXPECT_EQ(compile("COMMIT; COMMIT").status, -18021);
  EXPECT_EQ(first_condition(), -18021);
}

TEST_F(CompileDriver, StoredStatementFormsOutsideTheirPlace) {
  // Restriction mode 1 admits queries only.
  const Compiled restricted = compile("CREATE STATEMENT S1 SELECT * FROM T", {.options = 1 + 256});
  EXPECT_EQ(restricted.status, -12330);
  EXPECT_EQ(first_condition(), -12330);
  // A stored-statement form after a first statement.
  EXPECT_EQ(compile("COMMIT; CREATE STATEMENT S1 COMMIT").status, -18021);
}

TEST_F(CompileDriver, AFailedRoutineCompileEndsWithItsError) {
  // Without the catalog rows of SYSTEM.SCHEMATA the reader fails: the routine compile uses
  // no character of the text, and the request ends with its error rather than compiling
  // the same text again. The request answers with the condition's own code, not with the
  // compiler's bare "see the diagnostics".
  const Compiled r =
      compile("CREATE PROCEDURE p() BEGIN DECLARE v INTEGER; SELECT SCHEMA_SYSID INTO v FROM SYSTEM.SCHEMATA; END");
  EXPECT_EQ(r.status, -12753);
  EXPECT_EQ(first_condition(), -12753);
  EXPECT_EQ(pw(usr_, usr_block::rvec_rcode), -12753);
  EXPECT_EQ(r.statement, 0);
  EXPECT_EQ(pw(services::engine::system_record(), exec::sys::st_psm_compilations), 1) << "compiled once";
}

// The same session with the catalog the compilers' readers need: every table they read
// described by its structure rows, and SYSTEM.SCHEMATA and SYSTEM.SYNONYMS named in
// OBJECTS, so that routines can name those tables and their columns.
class CompileDriverOnCatalog : public CompileDriver {
 protected:
  std::vector<std::int32_t> structures() const override {
    constexpr std::array<std::string_view, 1> named = {"SCHEMATA"};
    return with_reader_tables(named);
  }
  void SetUp() override {
    CompileDriver::SetUp();
    if (HasFatalFailure()) return;
    begin();
    next_statement();
    for (const std::string_view table : {"SCHEMATA", "SYNONYMS"}) {
      write("OBJECTS", {{"OBJECT_SYSID", sysid_of(table)},
                        {"OBJECT_TYPE", "BASE TABLE"},
                        {"OBJECT_SCHEMA", "SYSTEM"},
                        {"OBJECT_NAME", std::string(table)}});
    }
    end();
  }
};

TEST_F(CompileDriverOnCatalog, RoutinesWithEmbeddedStatementsOnCatalogTables) {
  const struct {
    std::string_view body;
    std::int32_t status;
    std::int32_t condition;
  } cases[] = {
      {"", 0, 0},
      {"SELECT SCHEMA_SYSID INTO v FROM SYSTEM.SCHEMATA;", 0, 0},
      {"SELECT s.SQL_PATH INTO t FROM SYSTEM.SCHEMATA s WHERE s.SCHEMA_SYSID = v;", 0, 0},
      {"INSERT INTO SYSTEM.SYNONYMS (SYNONYM_SYSID, ORDINARY_SYSID) VALUES (v, v + 1);", 0, 0},
      {"UPDATE SYSTEM.SCHEMATA SET DEF_CHARSET_SYSID = v WHERE SCHEMA_SYSID = 1;", 0, 0},
      {"DELETE FROM SYSTEM.SYNONYMS WHERE ORDINARY_SYSID = v;", 0, 0},
      // A name that is neither a column nor a variable, and a column the table lacks.
      {"SELECT NO_SUCH INTO v FROM SYSTEM.SCHEMATA;", -12773, -12773},
      {"INSERT INTO SYSTEM.SYNONYMS (v) VALUES (1);", -12202, -12202},
  };
  // The catalog tables of this fixture are known to the catalog readers, not to the SQL
  // front end's table descriptions: the embedded statements stop after their rewrite.
  psm::stub_state().compile_sql = [](std::int32_t* status, MemPool*, std::int32_t) { *status = 0; };
  for (const auto& c : cases) {
    // MODIFIES SQL DATA: the semantic pass refuses SELECT INTO and changes in a routine
    // that declares less.
    const std::string text = "CREATE PROCEDURE p() MODIFIES SQL DATA BEGIN DECLARE v INTEGER; DECLARE t VARCHAR(100); " +
                             std::string(c.body) + " END";
    SCOPED_TRACE(text);
    const Compiled r = compile(text);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(first_condition(), c.condition);
    EXPECT_EQ(r.statement, 0) << "a routine definition is only checked";
    if (c.status == 0) {
      EXPECT_EQ(r.class_word(), 74) << "a procedure";
    }
  }
  EXPECT_EQ(pw(services::engine::system_record(), exec::sys::st_psm_compilations), std::ssize(cases))
      << "each routine compiled once";
  psm::stub_state() = psm::StubState{};
}

// The SQL entries of the shared pool, and those a session holds locked for its compile.
struct PooledEntries {
  std::int32_t all = 0;
  std::int32_t locked = 0;
};
PooledEntries pooled_sql_entries(std::int32_t session);

// The session whose compile the failing check looks at, and what it saw in the pool.
std::int32_t checked_session = 0;
PooledEntries entries_at_check;
// The check pass failing with a condition of its own, as a later pass may.
void failing_routine_check(std::int32_t* status, MemPool*, std::int32_t) {
  entries_at_check = pooled_sql_entries(checked_session);
  *status = -12744;
}
// The check pass asking more of the compile pool than the SQL pool has: the compile's trap.
void trapping_routine_check(std::int32_t* status, MemPool* pool, std::int32_t) {
  entries_at_check = pooled_sql_entries(checked_session);
  *status = 0;
  psm::new_record(pool, 1 << 30);
}

PooledEntries pooled_sql_entries(std::int32_t session) {
  namespace hl = exec::hash_list;
  namespace shp = exec::shp;
  const std::int32_t list = pw(services::engine::system_record(), exec::sys::shp_sql_list);
  PooledEntries n;
  for (std::int32_t k = 0; k < pw(list, hl::bucket_count); ++k) {
    for (std::int32_t e = pw(list, hl::head_of(pw(list, hl::head_stride), k)); e != 0; e = pw(e, shp::next)) {
      ++n.all;
      if (pw(e, shp::usr_locking) == session && pw(e, shp::access_mode) == shp::sql_compiling) ++n.locked;
    }
  }
  return n;
}

TEST_F(CompileDriverOnCatalog, CompileRequestReachesTheRoutineCompilerAndAFailureGivesItsPoolEntryBack) {
  // Code 118 with a routine definition: the routine compiler's type is the reply's class.
  const Compiled created =
      compile("CREATE PROCEDURE p() BEGIN DECLARE v INTEGER; SET v = 1; END", {}, dqcpn3);
  EXPECT_EQ(created.status, 0);
  EXPECT_EQ(created.class_word(), 74);
  EXPECT_EQ(first_condition(), 0);

  // A statement run directly reserves its shared-pool entry before the passes; a pass that
  // fails, or the compile's trap, leaves the entry to the driver, which must give it back,
  // or every other session compiling the same text would wait for it.
  const struct {
    const char* what;
    void (*check)(std::int32_t*, MemPool*, std::int32_t);
    std::int32_t status;
  } failures[] = {{"a condition", failing_routine_check, -12744},
                  {"the trap", trapping_routine_check, -11112}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    const PooledEntries before = pooled_sql_entries(usr_);
    psm::stub_state() = psm::StubState{};
    psm::stub_state().check = f.check;
    checked_session = usr_;
    entries_at_check = {};
    const Compiled failed = compile("SET :h = 1", {}, dqcpn3);
    const std::int32_t checks = psm::stub_state().checks;
    psm::stub_state() = psm::StubState{};
    ASSERT_EQ(checks, 1);
    EXPECT_EQ(entries_at_check.locked, 1) << "the lookup reserved the statement's entry";
    EXPECT_EQ(entries_at_check.all, before.all + 1);
    EXPECT_EQ(failed.status, f.status);
    EXPECT_EQ(failed.statement, 0);
    const PooledEntries after = pooled_sql_entries(usr_);
    EXPECT_EQ(after.locked, 0) << "no entry stays locked by the session";
    EXPECT_EQ(after.all, before.all) << "the reserved entry was removed";
  }
}

TEST_F(CompileDriver, DatabaseGeneratorScriptStatementOnItsOwnChannel) {
  // The generator's call: its own channel at protocol level 20, the 8-bit text after the
  // twelve header words, option 3, flag 1, word 10 1 and word 11 -1.
  const std::int32_t channel = pool_allocate(exec::cha::words);
  std::fill_n(&pw(channel, 0), exec::cha::words, 0);
  pw(channel, exec::cha::channelno) = -666;
  pw(channel, exec::cha::protocol_version) = 20;
  pw(usr_, usr_block::cha) = channel;
  constexpr std::string_view sql = "COMMIT";
  const auto characters = static_cast<std::int32_t>(sql.size());
  const std::int32_t text_words = (characters + 3) / 4;
  std::vector<std::int32_t> record = {12 + text_words, 12, characters, 7, 3, -1, 1, 0, 0, 0, 1, -1};
  record.resize(static_cast<std::size_t>(12 + text_words), 0);
  std::memcpy(record.data() + 12, sql.data(), sql.size());
  std::array<std::int32_t, 64> reply{};
  reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(reply.size());
  std::int32_t status[3] = {0, usr_, 0};
  dqcpm3(status, record.data(), reply.data());
  pw(usr_, usr_block::cha) = 0;
  pool_free(channel);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], usr_);
  EXPECT_EQ(reply[static_cast<std::size_t>(reply[sd::at_first_section])], 12);
}

TEST_F(CompileDriver, RetryAreaOfAClientsCountNeverWraps) {
  namespace cq = server::requests::compile_requests;
  constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(cq::retry_area_bytes(10, 12), 10 * 3 + 12 * 4 + 36);
  EXPECT_EQ(cq::retry_area_bytes(most, most), std::int64_t{most} * 7 + 36);
  EXPECT_EQ(cq::retry_area_bytes(-5, 12), 12 * 4 + 36) << "a negative count asks for nothing";
  EXPECT_FALSE(cq::fits_the_pool((cq::retry_area_bytes(most / 3 + 1, 12) + 3) / 4));
  EXPECT_TRUE(cq::fits_the_pool(64));
}

// The older text record of codes 69 and 66: {length, text offset, text length, 8-bit text}.
std::vector<std::int32_t> old_text_record(std::string_view sql) {
  constexpr std::int32_t header = 3;
  const auto characters = static_cast<std::int32_t>(sql.size());
  std::vector<std::int32_t> text(static_cast<std::size_t>(header + (characters + 3) / 4), 0);
  text[0] = static_cast<std::int32_t>(text.size());
  text[1] = header;
  text[2] = characters;
  std::memcpy(text.data() + header, sql.data(), sql.size());
  return text;
}

TEST_F(CompileDriver, OlderCompileFormAnswersTheClassAndAlwaysAStatement) {
  std::array<std::int32_t, 64> reply{};
  reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(reply.size());
  // {options, session, statement, compile words 5 to 7}
  std::int32_t status[6] = {1, usr_, 0, -1, 0, 0};
  std::vector<std::int32_t> text = old_text_record("COMMIT");
  dqcos3(status, text.data(), reply.data());
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(status[3], 12) << "the class in word 5";
  // A statement without a program still gets an object of the current level.
  const std::int32_t s = status[2];
  ASSERT_NE(s, 0);
  EXPECT_EQ(pw(s, exec::stm::status), 1);
  EXPECT_EQ(pw(s, exec::stm::lvl), pw(usr_, usr_block::lvl));
  // The default descriptor in the older form: no entries, no names.
  EXPECT_EQ(reply[sd::nmd_at_names], sd::nmd_at_entries);
  EXPECT_GE(reply[sd::nmd_at_size], sd::nmd_at_entries);
  EXPECT_EQ(reply[sd::nmd_at_outputs], 0);
  EXPECT_EQ(reply[sd::nmd_at_inputs], 0);

  // That object may take the next compile; the oldest form passes only word 5 on.
  reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(reply.size());
  std::int32_t again[6] = {1, usr_, s, -1, 0, 0};
  dqcpo3(again, text.data(), reply.data());
  EXPECT_EQ(again[0], 0);
  EXPECT_EQ(again[3], 12);

  const struct {
    const char* what;
    std::vector<std::int32_t> text;
    std::int32_t statement;
    std::int32_t expected;
  } refused[] = {{"record of three words", {3, 3, 0}, 0, -16183},
                 {"text past the record", {5, 3, 9, 0, 0}, 0, -16183},
                 {"text before the record's words", {5, 1, 4, 0, 0}, 0, -16183},
                 {"statement of no session", old_text_record("COMMIT"), 1 << 20, -19039}};
  for (const auto& r : refused) {
    std::int32_t st[6] = {1, usr_, r.statement, -1, 0, 0};
    reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(reply.size());
    dqcos3(st, r.text.data(), reply.data());
    EXPECT_EQ(st[0], r.expected) << r.what;
    EXPECT_EQ(st[2], 0) << r.what;
  }
}

TEST_F(CompileDriver, OlderDescriptorFormKeepsEntriesLabelsAndTheName) {
  namespace cq = server::requests::compile_requests;
  const struct {
    std::int32_t type;
    std::int32_t old;
  } types[] = {{28, 3}, {-29, -6}, {30, 7}, {-31, -2}, {5, 5}};
  for (const auto& t : types) {
    // One section with an output and an input entry, their labels "A" and "B" and the
    // section's name "S" in one name word at 35.
    std::array<std::int32_t, 36> d{};
    d[sd::at_size] = d[sd::at_size_again] = 36;
    d[sd::at_names] = 35;
    d[sd::at_sections] = 1;
    d[sd::at_first_section] = 9;
    d[sd::at_section_header_words] = 8;
    d[sd::at_entry_words] = 9;
    d[9 + sd::at_type_code] = 1;
    d[9 + sd::at_outputs] = 1;
    d[9 + sd::at_inputs] = 1;
    d[9 + sd::at_name_offset] = 4 * 35 + 2;
    d[9 + sd::at_name_length] = 1;
    d[17] = t.type;
    d[18] = 10;
    d[21] = 1;
    d[26] = 29;
    d[27] = 20;
    d[29] = 1;
    d[30] = 1;
    d[34] = 100;
    std::memcpy(&d[35], "ABS", 3);
    const std::int32_t names = d[35];
    cq::convert_for_old_client(d.data());
    const std::array<std::int32_t, 18> expected = {18, 17, 18, 1, 1, 4 * 17 + 2, 1,
                                                   t.old, 10, 0, 0, 1,  // output entry
                                                   6, 20, 0, 1, 1,      // input entry
                                                   names};
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(d[k], expected[k]) << "type " << t.type << " word " << k;
    }
  }
}

TEST_F(CompileDriver, TraceSwitches) {
  namespace trace = exec::trace;
  const auto run = [&](std::int32_t which, std::int32_t argument) {
    std::int32_t status[3] = {which, usr_, argument};
    dqsdf3(status);
    return status[0];
  };
  EXPECT_EQ(run(9, 1), 0);
  const std::int32_t block = pw(usr_, usr_block::traceflags);
  ASSERT_NE(block, 0);
  EXPECT_EQ(pw(block, trace::r_trace), 1);
  EXPECT_EQ(run(8, 0), 0) << "a reset keeps the run-time trace on";
  EXPECT_EQ(pw(usr_, usr_block::traceflags), block);
  EXPECT_EQ(run(9, 0), 0);
  EXPECT_EQ(pw(usr_, usr_block::traceflags), 0) << "a block with every trace off is freed";
  // The count trace cannot be switched on; its block goes again.
  EXPECT_EQ(run(10, 1), -1);
  EXPECT_EQ(pw(usr_, usr_block::traceflags), 0);

  const struct {
    std::int32_t which;
    std::int32_t argument;
    std::int32_t status;
    std::int32_t dump;
  } cases[] = {{12, 1, 0, 1}, {13, 7, 0, 2}, {13, 0, 0, 0}, {14, 1, -2, 0}, {0, 1, -2, 0}, {1, 1, -1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.which, c.argument), c.status) << c.which;
    EXPECT_EQ(pw(usr_, usr_block::psm_dump_flag), c.dump) << c.which;
  }
  EXPECT_EQ(run(6, 0), 0) << "the compiler's switches go through";
}

TEST_F(CompileDriver, RowCheckAfterAlterTable) {
  namespace cq = server::requests::compile_requests;
  const struct {
    std::string_view schema, table, column, ident, text;
  } texts[] = {{"ADAM", "T", "A", "ADAM", R"(UPDATE "T"set "A"="A")"},
               {"S", "T\"X", "C\"", "ADAM", R"(UPDATE "S"."T""X"set "C"""="C""")"}};
  for (const auto& t : texts) EXPECT_EQ(cq::row_check_text(t.schema, t.table, t.column, t.ident), t.text);

  // Without a table left to check the dictionary work just ends.
  std::int32_t begin[2] = {0, usr_};
  ddbtr3(begin);
  ASSERT_EQ(begin[0], 0);
  std::array<std::int32_t, 32> reply{};
  reply[server::requests::compile_reply::capacity] = static_cast<std::int32_t>(reply.size());
  std::int32_t status[3] = {0, usr_, 0};
  dqcac2(status, nullptr, reply.data());
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(reply[static_cast<std::size_t>(reply[sd::at_first_section])], 35);
  EXPECT_EQ(pw(usr_, usr_block::dducom), 0) << "the dictionary work ended";
}

}  // namespace
}  // namespace tavik::testing::compile_driver_test

