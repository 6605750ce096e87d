// Tests of RESTORE on the recording fake of the dictionary operations.
#include "compiler/ddlexec/restore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
using Texts = std::vector<std::string>;

class RestoreTest : public tavik::compiler::testing::StatementTest {};

// The bounds reach the catalog as the texts written.
TEST_F(RestoreTest, TheBoundsTravelAsWritten) {
  const struct {
    const char* sql;
    Texts texts;  // databank, file, first bound, second bound
  } cases[] = {
      {"ALTER DATABANK B RESTORE USING 'f'", {"B", "f", "", ""}},
      {"ALTER DATABANK B RESTORE BETWEEN TIMESTAMP '2001-01-01 10:00:00' AND CURRENT_TIMESTAMP USING 'f'",
       {"B", "f", "2001-01-01 10:00:00", ""}},
      {"ALTER DATABANK B RESTORE BETWEEN TIMESTAMP '2001-01-01 00:00:00' AND TIMESTAMP '2002-01-01 12:30:00' "
       "USING LOG",
       {"B", "", "2001-01-01 00:00:00", "2002-01-01 12:30:00"}},
  };
  for (const auto& k : cases) EXPECT_EQ(only_call(k.sql, "v82_ddres3").texts, k.texts) << k.sql;
}

// A bound that is no timestamp is refused at that bound before the catalog is asked.
TEST_F(RestoreTest, ABadBoundIsRefusedAtItself) {
  const std::string sql =
      "ALTER DATABANK B RESTORE BETWEEN TIMESTAMP '2001-01-01 00:00:00' AND TIMESTAMP '2001-13-45 00:00:00' "
      "USING LOG";
  EXPECT_EQ(run(sql), Codes{-12280});
  EXPECT_TRUE(operations.calls_of("v82_ddres3").empty());
  EXPECT_TRUE(nothing_committed());
  const auto messages = tavik::compiler::testing::reported();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].position, static_cast<std::int32_t>(sql.rfind("TIMESTAMP")) + 1);
}

TEST_F(RestoreTest, CatalogAnswersBecomeMessages) {
  const Answer cases[] = {
      {"ALTER DATABANK B RESTORE USING 'f'", "v82_ddres3", 1, {-12523}, "J\tB"},
      {"ALTER DATABANK B RESTORE USING 'f'", "v82_ddres3", 2, {-12506}, ""},
  };
  for (const auto& k : cases) expect_answer(k);
}

}  // namespace
