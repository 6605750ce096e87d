// Tests of BACKUP and the online backup bracket on the recording fake of the dictionary
// operations.
#include "compiler/ddlexec/backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
using Texts = std::vector<std::string>;

class BackupTest : public tavik::compiler::testing::StatementTest {};

// Backups run no dictionary transaction of their own.
TEST_F(BackupTest, EachFormReachesItsOperation) {
  const struct {
    const char* sql;
    const char* operation;
    std::int32_t status_in;  // the way an online backup ends, where it has one
    Texts texts;
  } cases[] = {
      {"CREATE BACKUP IN 'f' FOR DATABANK D", "ddcob3_c", 0, {"D", "f"}},
      {"CREATE EXCLUSIVE BACKUP IN 'f' INCREMENTAL BACKUP IN 'h' FOR DATABANK D", "v82_ddbck3", 0, {"D", "f", "h"}},
      {"CREATE INCREMENTAL BACKUP IN 'h' FOR DATABANK D", "v82_ddbck3", 0, {"D", "", "h"}},
      {"START BACKUP", "ddsba3", 0, {}},
      {"COMMIT BACKUP", "ddeba3", 0, {}},
      {"ROLLBACK BACKUP", "ddeba3", 1, {}},
      {"COMMIT BACKUP FOR EXPORT", "ddeba3", -1, {}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(run(k.sql), Codes{}) << k.sql;
    EXPECT_EQ(catalog_calls(), Texts{k.operation}) << k.sql;
    const auto call = operations.calls_of(k.operation).at(0);
    EXPECT_EQ(call.status_in, k.status_in) << k.sql;
    EXPECT_EQ(call.texts, k.texts) << k.sql;
    EXPECT_TRUE(operations.calls_of("ddbtr3").empty()) << k.sql;
  }
}

TEST_F(BackupTest, CatalogAnswersBecomeMessages) {
  constexpr const char* exclusive = "CREATE EXCLUSIVE BACKUP IN 'f' INCREMENTAL BACKUP IN 'f' FOR DATABANK D";
  const Answer cases[] = {
      {exclusive, "v82_ddbck3", 1, {-12523}, "J\tD"},
      {exclusive, "v82_ddbck3", 2, {-12506}, ""},
      {exclusive, "v82_ddbck3", 3, {-12601}, "J\tD"},
      {exclusive, "v82_ddbck3", 4, {-12602}, ""},
      {exclusive, "v82_ddbck3", 5, {-12615}, ""},
      // An online copy without START BACKUP: the storage's refusal, naming databank and file.
      {"CREATE BACKUP IN 'copy  ' FOR DATABANK D", "ddcob3_c", -14020, {-14020}, "J\tD\xFFK\tcopy"},
  };
  for (const auto& k : cases) expect_answer(k);
}

// The bracket reports nothing but a failed operation, which ends the compile.
TEST_F(BackupTest, TheBracketReportsOnlyFailures) {
  operations.script("ddeba3", {3});
  EXPECT_EQ(run("ROLLBACK BACKUP"), Codes{});
  operations.script("ddeba3", {-14020});
  EXPECT_EQ(run("COMMIT BACKUP"), Codes{-14020});
}

}  // namespace
