// End to end: statements compiled from SQL text through the compile driver with the real
// optimizer and code generator, their programs taken from the SQL pool as the statement
// services take them: the descriptor printed, the program listed and checked at load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/front/parser/statement_corpus_test_support.h"
#include "compiler/optgen/codegen/program_block_test_support.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"
#include "exec/datop2/instruction_set.h"
#include "runtime/pool/sql_pool.h"
#include "types/cast/type_codes.h"

namespace tavik::compiler::codegen {
namespace {

namespace ct = tavik::compiler::testing;
namespace pb = tavik::testing::program_blocks;
namespace ht = tavik::host_type;

// Host-variable lists: a {type, length, scale} triple for each `?`, then a zero triple.
const std::vector<std::int32_t> no_hosts = {0, 0, 0};
const std::vector<std::int32_t> two_integers = {ht::integer_p, 10, 0, ht::integer_p, 10, 0, 0, 0, 0};

class CodegenEndToEndTest : public ct::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    // The corpus tables' rows have no length in this dictionary: the generator gives each
    // table its buffer for an unknown length, which the declared storage then covers.
    fake::Catalog catalog = ct::corpus_catalog();
    for (fake::Table& t : catalog.tables) t.reclen = -1;
    install(std::move(catalog));
  }
};

TEST_F(CodegenEndToEndTest, StatementsCompileToProgramsThatPrintListAndLoad) {
  // The programs are not run: this machine has no tables behind it (the end-to-end tests
  // of the executors run them on a booted SYSDB).
  struct Statement {
    std::string_view sql;
    const std::vector<std::int32_t>& hosts;
  };
  const std::vector<Statement> corpus = {
      {"SELECT A FROM T", no_hosts},
      {"SELECT A, B FROM T WHERE A = ? AND B > ?", two_integers},
      {"SELECT USER, SESSION_USER, SESSION_USER FROM T", no_hosts},
      {"SELECT CURRENT_DATE FROM T", no_hosts},
      {"SELECT A FROM T UNION SELECT K FROM U", no_hosts},
      {"SELECT A FROM T WHERE A IN (SELECT K FROM U)", no_hosts},
      {"SELECT A FROM T WHERE EXISTS (SELECT K FROM U WHERE U.K = T.A) OR A IS NULL", no_hosts},
      {"SELECT T.A, U.K FROM T, U WHERE T.A = U.K AND (T.B < 3 OR U.B > 4)", no_hosts},
      {"INSERT INTO T (A, B) VALUES (?, ?)", two_integers},
      {"UPDATE T SET A = A + 1 WHERE B = 2", no_hosts},
      {"DELETE FROM T WHERE A IS NULL", no_hosts},
      {"UPDATE T SET A = ?, B = ? WHERE CURRENT OF C1", two_integers},
      {"DELETE FROM T WHERE CURRENT OF C1", no_hosts},
  };
  for (const auto& [sql, hosts] : corpus) {
    const ct::Compiled r = compile(sql, {.mode = mode_normal, .host_variables = hosts.data()});
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{}) << sql;
    ASSERT_NE(r.program, 0) << sql;
    pb::CheckedBlock b;
    ASSERT_NO_FATAL_FAILURE(pb::expect_sound_block(dbdyn2, r.program, sql, b));
    EXPECT_EQ(b.program.front(), exec::op::beg) << sql;
  }
}

// A scrollable cursor (option words 4 and 7) is a program of its own kind whose first input is
// the row number asked for, ahead of the statement's own inputs: the query fills its result
// table row by row (INS, with the count tested against that number by CNF), the statement reads
// the table by row number (GUR) and answers a number past the last row with EXN; every form of
// query keeps to that shape. A stored statement's host variables compile in mode 7, where no
// host-variable list types them.
TEST_F(CodegenEndToEndTest, ScrollableCursorsReadTheirRowsByNumber) {
  const struct {
    std::string_view sql;
    std::int32_t mode;
    const std::vector<std::int32_t>& hosts;
    std::size_t inputs;  // the statement's own, behind the row number
  } cases[] = {
      {"SELECT A FROM T", mode_normal, no_hosts, 0},
      {"SELECT A, B FROM T WHERE B > 1 ORDER BY B DESC", mode_normal, no_hosts, 0},
      {"SELECT A FROM T UNION SELECT K FROM U", mode_normal, no_hosts, 0},
      {"SELECT B, COUNT(*) FROM T GROUP BY B", mode_normal, no_hosts, 0},
      {"SELECT A FROM T WHERE A = 1", mode_normal, no_hosts, 0},
      {"SELECT A, B FROM T WHERE A = ? AND B > ? ORDER BY B", mode_normal, two_integers, 2},
      {"SELECT A, B FROM T WHERE A = :LOW OR B < :HIGH", mode_host_rule_only, no_hosts, 2},
  };
  for (const auto& [sql, mode, hosts, inputs] : cases) {
    const ct::Compiled r =
        compile(sql, {.mode = mode, .cursor_variant = 1, .scroll = 1, .host_variables = hosts.data()});
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{}) << sql;
    EXPECT_TRUE(r.type == 57 || r.type == 58) << sql << ": type " << r.type;
    ASSERT_NE(r.program, 0) << sql;
    pb::CheckedBlock b;
    ASSERT_NO_FATAL_FAILURE(pb::expect_sound_block(dbdyn2, r.program, sql, b));
    ASSERT_EQ(b.inputs.size(), 1 + inputs) << sql;
    EXPECT_EQ(b.inputs.front().second, 7) << sql << ": the row number leads the inputs";
    for (const std::string_view mnemonic : {"INS", "CNF", "GUR", "EXN"}) {
      const bool found = std::ranges::any_of(
          b.listing, [&](const std::string& line) { return line.find(mnemonic) != std::string::npos; });
      EXPECT_TRUE(found) << sql << ": no " << mnemonic;
    }
  }
}

// A statement compiles to the same program whatever was compiled before it. Each compile
// here gives its program back before the next one, so the SQL pool hands the next compile
// the memory the last one used: a record of the front end or the generator that kept
// something of one compile into the next would show as words that differ. Only the words
// the compile writes are compared (SECTION DESCRIPTOR to the end of the storage image): the
// pool rounds a block up to its size class, and the words past the image keep what the
// memory held before.
TEST_F(CodegenEndToEndTest, AStatementCompilesAlikeWhateverWasCompiledBeforeIt) {
  namespace sd = exec::section_descriptor;
  const auto program_words = [&](std::string_view sql) {
    const ct::Compiled r = compile(sql, {.mode = mode_host_rule_only});
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{}) << sql;
    std::vector<std::int32_t> words;
    if (r.program == 0) return words;
    const std::int32_t* p = dbdyn2 + (r.program - 1);
    words.assign(p, p + p[sd::storage_offset] + p[sd::storage_size]);
    tavik::pool_free(r.program);
    return words;
  };
  const std::string_view statement =
      "SELECT T.A FROM T JOIN U ON T.A = U.K WHERE U.B > 1 GROUP BY T.A HAVING MAX(U.B) > 2";
  const std::vector<std::int32_t> alone = program_words(statement);
  ASSERT_FALSE(alone.empty());
  for (const std::string_view before : {
           "SELECT B, COUNT(*), MIN(A), MAX(A), SUM(A) FROM T GROUP BY B HAVING COUNT(*) > 1",
           "SELECT A FROM T UNION SELECT K FROM U ORDER BY 1",
           "UPDATE T SET A = A + 1, B = :X WHERE B = 2",
           "INSERT INTO U (K, B) SELECT A, MAX(B) FROM T GROUP BY A",
           "SELECT A FROM T WHERE EXISTS (SELECT K FROM U WHERE U.K = T.A) OR A IS NULL",
           "DELETE FROM T WHERE A IN (SELECT K FROM U WHERE B > :Y)",
       }) {
    program_words(before);
    EXPECT_EQ(program_words(statement), alone) << "after " << before;
  }
}

}  // namespace
}  // namespace tavik::compiler::codegen
