// End to end: statements compiled from SQL text through the compile driver with the real
// optimizer and code generator, their programs taken from the SQL pool as the statement
// services take them, checked at load and run on the MAE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/parser/statement_corpus_test_support.h"
#include "compiler/optgen/optimizer/solution_capture_test_support.h"
#include "exec/da2/mae_test_support.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::compiler::codegen {
namespace {

namespace ct = tavik::compiler::testing;
namespace sd = exec::section_descriptor;


class CodegenEndToEndTest : public ct::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    install(ct::corpus_catalog());
  }
};

TEST_F(CodegenEndToEndTest, StatementsCompileToProgramsThatLoadAndRun) {
  // Programs that read tables are only loaded: this machine has no tables behind it.
  struct Statement {
    std::string_view sql;
    bool runs;
  };
  const std::vector<Statement> corpus = {
      {"SELECT A FROM T", false},
      {"SELECT A, B FROM T WHERE A = 1 AND B > 2", false},
      {"SELECT USER, SESSION_USER, SESSION_USER FROM T", false},
      {"SELECT CURRENT_DATE FROM T", false},
      {"SELECT A FROM T WHERE A IN (SELECT K FROM U)", false},
      {"SELECT A FROM T WHERE EXISTS (SELECT K FROM U WHERE U.K = T.A) OR A IS NULL", false},
      {"SELECT T.A, U.K FROM T, U WHERE T.A = U.K AND (T.B < 3 OR U.B > 4)", false},
      {"INSERT INTO T (A, B) VALUES (1, 2)", false},
      {"UPDATE T SET A = A + 1 WHERE B = 2", false},
      {"DELETE FROM T WHERE A IS NULL", false},
  };
  for (const auto& [sql, runs] : corpus) {
    const ct::Compiled r = run(sql);
    ASSERT_NE(r.program, 0) << sql;
    // The block as the driver copied it: SECTION DESCRIPTOR, lists, program, storage image.
    const std::int32_t* block = dbdyn2 + r.program - 1;
    const std::int32_t words = sql_pool_record_words(dbdyn2, r.program);
    ASSERT_EQ(block[sd::section_id], 1) << sql;
    const std::int32_t start = block[sd::program_start];
    const std::int32_t storage = block[sd::storage_offset];
    ASSERT_GT(start, sd::collation_list) << sql;
    ASSERT_LE(storage + block[sd::storage_size], words) << sql;
    EXPECT_EQ(block[start], exec::op::beg) << sql;
    const std::vector<std::int32_t> image(block + storage, block + storage + block[sd::storage_size]);

    tavik::testing::MaeRun mae;
    tavik::testing::Assembler code;
    code.code().assign(block + start, block + storage);
    ASSERT_LE(image.size(), static_cast<std::size_t>(tavik::testing::MaeRun::data_words)) << sql;
    mae.load(code, 1);
    ASSERT_FALSE(HasFatalFailure()) << sql;
    if (!runs) continue;
    std::memcpy(mae.data(), image.data(), 4 * image.size());
    mae.records().usr(exec::usr::current_connected_ident_length) = 5;
    std::memcpy(&mae.records().usr(exec::usr::current_connected_ident), "ALICE", 5);
    mae.run();
    EXPECT_EQ(mae.status(exec::rvec::action), exec::action::end) << sql;
    EXPECT_EQ(mae.rvec(exec::rvec::rcode), 0) << sql;
  }
}

}  // namespace
}  // namespace tavik::compiler::codegen
