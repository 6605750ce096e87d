// Tests of the dispatcher and of the executors' conventions on the recording fake of the
// dictionary operations: dispatch, the dictionary transaction with its repeat rule and
// messages, the messages of adapter statuses, and the stored check sources.
#include "compiler/ddlexec/ddl_executor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/ddlexec/ddl_test_support.h"
#include "compiler/front/tree/statement_layout.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::ddl::testing::OperationsFake;
using tavik::compiler::testing::reported;
using tavik::compiler::testing::unwinds;

// The 8-bit text of a text in the NCHAR storage form of 8-bit characters.
std::string narrow(const std::string& national) {
  std::string out;
  for (std::size_t k = 2; k < national.size(); k += 3) out += national[k];
  return out;
}

std::vector<std::uint8_t> national(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (char ch : text) out.insert(out.end(), {0, 0, static_cast<std::uint8_t>(ch)});
  return out;
}

class ExecutorTest : public tavik::compiler::testing::DdlTest {
 protected:
  void TearDown() override {
    ddl::reset_executors();
    DdlTest::TearDown();
  }
  // A statement root over a DDL node of the kind; returns the root.
  std::int32_t statement_of_kind(std::int32_t kind) {
    const std::int32_t root = qqwsal(&c, stmt::size_bytes);
    const std::int32_t ddl = qqwsal(&c, stmt::size_bytes);
    set_word(c, root, stmt::root::statement, ddl);
    set_word(c, ddl, stmt::kind, kind);
    set_word(c, ddl, stmt::position, 17);
    return root;
  }
  OperationsFake operations;
};

std::vector<std::int32_t> dispatched;
void record_kind(CompileContext* c, std::int32_t, std::int32_t root) {
  dispatched.push_back(get_word(*c, root, stmt::kind));
}

TEST_F(ExecutorTest, KindsWithoutAStatementAreAnInternalError) {
  for (const std::int32_t kind : {0, 21, 31, 33, 40, 42, 50}) {
    tavik::compiler::testing::clear_reported();
    const std::int32_t root = statement_of_kind(kind);
    EXPECT_TRUE(unwinds(c, [&] { qqrtex(&c, root); })) << kind;
    const auto conditions = reported();
    ASSERT_EQ(conditions.size(), 1u) << kind;
    EXPECT_EQ(conditions[0].code, -19244);
    EXPECT_EQ(conditions[0].severity, severity_internal);
    EXPECT_EQ(conditions[0].text, "N\tQRT: qqrtex");
  }
}

TEST_F(ExecutorTest, EveryStatementKindReachesItsExecutor) {
  ddl::DdlExecutors executors = ddl::ddl_executors();
  for (auto& e : executors.by_kind)
    if (e != nullptr) e = record_kind;
  ddl::install_executors(executors);
  dispatched.clear();
  const std::vector<std::int32_t> kinds = {1, 3, 20, 32, 34, 39, 43, 44, 45, 46, 47, 48, 49};
  for (const std::int32_t kind : kinds) qqrtex(&c, statement_of_kind(kind));
  EXPECT_EQ(dispatched, kinds);
}

TEST_F(ExecutorTest, AdapterStatusesWithoutAMessage) {
  // A negative status is reported as it is; the executor goes on.
  qrlilo(&c, c.driver_position.data(), -14017);
  auto conditions = reported();
  ASSERT_EQ(conditions.size(), 1u);
  EXPECT_EQ(conditions[0].code, -14017);
  EXPECT_EQ(conditions[0].severity, severity_fatal);
  EXPECT_EQ(conditions[0].text, "");

  // A refusal nobody expects is an internal error naming the status.
  tavik::compiler::testing::clear_reported();
  c.dictionary_work_open = 1;
  EXPECT_TRUE(unwinds(c, [&] { qrlilo(&c, c.driver_position.data(), 7); }));
  conditions = reported();
  ASSERT_EQ(conditions.size(), 1u);
  EXPECT_EQ(conditions[0].code, -19255);
  EXPECT_EQ(conditions[0].text, "N\tQRT: qrlilo\xFFN\t7");
  // The open dictionary transaction was rolled back on the way out.
  EXPECT_EQ(c.dictionary_work_open, 0);
  ASSERT_EQ(operations.calls_of("ddetr3").size(), 1u);
  EXPECT_EQ(operations.calls_of("ddetr3")[0].status_in, 1);
}

TEST_F(ExecutorTest, TheDictionaryTransactionBracketsTheWork) {
  const struct {
    const char* name;
    std::vector<std::int32_t> begin, work, end;
    bool inside_schema;
    std::vector<std::string> calls;  // the operations, W for each run of the work
    std::int32_t code, severity;     // of the one message, 0 none
    bool done;
  } cases[] = {
      {"commits", {}, {0}, {0}, false, {"ddbtr3", "W", "ddetr3"}, 0, 0, true},
      {"a commit that must be repeated runs the work again",
       {},
       {0, 0},
       {2, 0},
       false,
       {"ddbtr3", "W", "ddetr3", "ddbtr3", "W", "ddetr3"},
       0,
       0,
       true},
      {"a refusal in the repeat rolls back that attempt",
       {},
       {0, 5},
       {2, 0},
       false,
       {"ddbtr3", "W", "ddetr3", "ddbtr3", "W", "ddetr3"},
       0,
       0,
       false},
      {"an open user transaction", {1}, {}, {}, false, {"ddbtr3"}, -12504, 3, false},
      {"no dictionary work area", {-19080}, {}, {}, false, {"ddbtr3"}, -19080, 4, false},
      {"a refusal rolls back", {}, {5}, {0}, false, {"ddbtr3", "W", "ddetr3"}, 0, 0, false},
      {"inside CREATE SCHEMA", {}, {0}, {}, true, {"W"}, 0, 0, true},
      {"a refusal inside CREATE SCHEMA", {}, {5}, {}, true, {"W"}, 0, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    operations.clear();
    tavik::compiler::testing::clear_reported();
    for (auto s : k.begin) operations.script("ddbtr3", {s});
    for (auto s : k.end) operations.script("ddetr3", {s});
    c.schema_definition_open = k.inside_schema ? 1 : 0;
    std::vector<std::string> calls;
    std::size_t seen = 0;
    std::size_t run = 0;
    std::vector<std::int32_t> flags;
    const bool done = ddl::in_dictionary_transaction(c, c.driver_position.data(), [&] {
      for (; seen < operations.calls().size(); ++seen) calls.push_back(operations.calls()[seen].operation);
      calls.push_back("W");
      flags.push_back(c.dictionary_work_open);
      return k.work.at(run++);
    });
    for (; seen < operations.calls().size(); ++seen) calls.push_back(operations.calls()[seen].operation);
    EXPECT_EQ(calls, k.calls);
    EXPECT_EQ(done, k.done);
    EXPECT_EQ(c.dictionary_work_open, 0);
    for (auto f : flags) EXPECT_EQ(f, k.inside_schema ? 0 : 1);
    const auto conditions = reported();
    ASSERT_EQ(conditions.size(), k.code != 0 ? 1u : 0u);
    if (k.code != 0) {
      EXPECT_EQ(conditions[0].code, k.code);
      EXPECT_EQ(conditions[0].severity, k.severity);
    }
    std::vector<std::int32_t> ends;
    for (const auto& call : operations.calls_of("ddetr3")) ends.push_back(call.status_in);
    if (!k.done && !k.inside_schema && !ends.empty()) {
      EXPECT_EQ(ends.back(), 1);
    }
  }
  c.schema_definition_open = 0;
}

TEST_F(ExecutorTest, AFailedCommitLeavesThePhase) {
  operations.script("ddetr3", {-14054});
  EXPECT_TRUE(unwinds(c, [&] { ddl::in_dictionary_transaction(c, c.driver_position.data(), [] { return 0; }); }));
  EXPECT_EQ(c.unwind_code, -1);
  EXPECT_EQ(reported().at(0).code, -14054);
}

TEST_F(ExecutorTest, InsideCreateSchemaOnlyItsSchemaMayBeNamed) {
  const struct {
    std::int32_t open;
    const char* schema;
    std::int32_t answer;
  } cases[] = {{0, "OTHER", 1}, {1, "", 1}, {1, "S1", 1}, {1, "OTHER", 0}, {1, "s1", 0}};
  std::strcpy(c.schema_name.data(), "S1");
  for (const auto& k : cases) {
    tavik::compiler::testing::clear_reported();
    c.schema_definition_open = k.open;
    EXPECT_EQ(qrcusr(&c, k.schema), k.answer) << k.schema;
    const auto conditions = reported();
    ASSERT_EQ(conditions.size(), k.answer == 0 ? 1u : 0u);
    if (k.answer == 0) {
      EXPECT_EQ(conditions[0].code, -12844);
      EXPECT_EQ(conditions[0].severity, severity_error);
      EXPECT_EQ(conditions[0].text, std::string("I\t") + k.schema);
    }
  }
  c.schema_definition_open = 0;
}

TEST_F(ExecutorTest, PrivilegeMessagesNameTheIdentAndWhatIsGiven) {
  std::array<char, ddl::qrprem_bytes> items{};
  qrprem(&c, "", "", items.data());
  EXPECT_STREQ(items.data(), "I\tOWNER");
  qrprem(&c, "TABLE", "S.T", items.data());
  EXPECT_STREQ(items.data(), "I\tOWNER\xFFM\tTABLE\xFF" "A\tS.T");
  qrprem(&c, "", "S.T", items.data());
  EXPECT_STREQ(items.data(), "I\tOWNER\xFF" "A\tS.T");
}

TEST_F(ExecutorTest, CheckSourcesAreStoredAsAlterTableStatements) {
  const struct {
    const char* schema;
    const char* table;
    std::int32_t inside_schema;
    const char* stored;
  } cases[] = {
      {"S", "T", 0, "alter table \"S\".\"T\" add check(X > 0)"},
      {"", "T", 0, "alter table \"OWNER\".\"T\" add check(X > 0)"},
      {"", "T", 1, "alter table \"NEW\".\"T\" add check(X > 0)"},
      // A quote inside a name is doubled, so the statement names the same table again.
      {"A\"B", "T\"", 0, "alter table \"A\"\"B\".\"T\"\"\" add check(X > 0)"},
  };
  std::strcpy(c.schema_name.data(), "NEW");
  const auto condition = national("X > 0");
  for (const auto& k : cases) {
    operations.clear();
    c.schema_definition_open = k.inside_schema;
    std::array<char, ddl::pair_bytes> pair{};
    std::strcpy(pair.data(), k.schema);
    std::strcpy(pair.data() + ddl::pair_name_offset, k.table);
    std::int32_t status = -1;
    std::int32_t id = 44;
    qrcchk(&c, &status, &id, pair.data(), condition.data(), static_cast<std::int32_t>(condition.size()));
    EXPECT_EQ(status, 0);
    const auto calls = operations.calls_of("ddcod3");
    ASSERT_EQ(calls.size(), 1u);
    const auto expected_chars = static_cast<std::int32_t>(std::strlen(k.stored));
    // object id, {code kind, characters, tree bytes}
    EXPECT_EQ(calls[0].words, (std::vector<std::int32_t>{44, 60, expected_chars, 0}));
  }
  c.schema_definition_open = 0;
}

// The stored text, read back through an operation of the test's own.
std::string stored_source;
void keep_source(std::int32_t* status, const std::int32_t*, const std::int32_t* lengths, const std::uint8_t* text,
                 const std::uint8_t*) {
  stored_source = narrow(std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(3 * lengths[1])));
  status[0] = 0;
}

TEST_F(ExecutorTest, CheckSourcesAreStoredWholeOrRefused) {
  auto table = ddl::dictionary_operations();
  table.ddcod3 = keep_source;
  ddl::install_operations(table);
  std::array<char, ddl::pair_bytes> pair{};
  std::strcpy(pair.data(), "S\"");
  std::strcpy(pair.data() + ddl::pair_name_offset, "T");
  std::string long_condition(20'000, 'x');
  auto condition = national(long_condition);
  std::int32_t status = -1, id = 1;
  qrcchk(&c, &status, &id, pair.data(), condition.data(), static_cast<std::int32_t>(condition.size()));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stored_source, "alter table \"S\"\"\".\"T\" add check(" + long_condition + ")");
  EXPECT_TRUE(reported().empty());

  // Past the work buffer: nothing is stored, the statement is refused.
  stored_source.clear();
  condition = national(std::string(30'000, 'x'));
  qrcchk(&c, &status, &id, pair.data(), condition.data(), static_cast<std::int32_t>(condition.size()));
  EXPECT_EQ(status, -12104);
  EXPECT_TRUE(stored_source.empty());
  const auto conditions = reported();
  ASSERT_EQ(conditions.size(), 1u);
  EXPECT_EQ(conditions[0].code, -12104);
  EXPECT_EQ(conditions[0].severity, severity_error);
}

TEST_F(ExecutorTest, StoringAnswersEndTheStatementOrAreInternalErrors) {
  std::array<char, ddl::pair_bytes> pair{};
  std::strcpy(pair.data(), "S");
  std::strcpy(pair.data() + ddl::pair_name_offset, "T");
  const auto condition = national("X");
  std::int32_t status = 0, id = 1;
  operations.script("ddcod3", {-19075});
  EXPECT_TRUE(unwinds(c, [&] { qrcchk(&c, &status, &id, pair.data(), condition.data(), 3); }));
  EXPECT_EQ(c.unwind_code, -19075);
  operations.script("ddcod3", {1});
  EXPECT_TRUE(unwinds(c, [&] { qrcchk(&c, &status, &id, pair.data(), condition.data(), 3); }));
  EXPECT_EQ(reported().back().code, -19255);
}

}  // namespace
