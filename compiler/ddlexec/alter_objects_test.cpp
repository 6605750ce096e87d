// Tests of ALTER DATABANK, SHADOW, SEQUENCE and IDENT on the recording fake of the
// dictionary operations.
#include "compiler/ddlexec/alter_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
using tavik::compiler::testing::reported;
using Words = std::vector<std::int32_t>;

class AlterObjectTest : public tavik::compiler::testing::StatementTest {};

// What each statement hands the catalog: pages as numbers, a file as written.
TEST_F(AlterObjectTest, TheChangeReachesTheCatalog) {
  const struct {
    const char* sql;
    const char* operation;
    std::vector<std::string> texts;
    Words words;
  } cases[] = {
      // Name and file, their lengths, the pages, the option.
      {"ALTER DATABANK D ADD 10 PAGES", "v82_ddadb3", {"D", ""}, {1, 0, 10, 0}},
      {"ALTER DATABANK D INTO 'd2.dbf '", "v82_ddadb3", {"D", "d2.dbf "}, {1, 7, 0, 0}},
      {"ALTER DATABANK D TO NULL OPTION", "v82_ddadb3", {"D", ""}, {1, 0, 0, 1}},
      {"ALTER SHADOW H ADD 5 PAGES", "v82_ddash3", {"H", ""}, {1, 0, 5}},
      {"ALTER SEQUENCE S.Q RESTART WITH -7", "ddase3", {"S", "Q"}, {1, 1, -7}},
      {"ALTER IDENT BOB USING 'newpass'", "v82_ddaid3", {"BOB", "newpass"}, {3, 7}},
  };
  for (const auto& k : cases) {
    const auto call = only_call(k.sql, k.operation);
    EXPECT_EQ(call.texts, k.texts) << k.sql;
    EXPECT_EQ(call.words, k.words) << k.sql;
  }
}

TEST_F(AlterObjectTest, CatalogAnswersBecomeMessages) {
  const struct {
    Answer answer;
    bool at_name;  // positioned at the object's name rather than the statement start
  } cases[] = {
      {{"ALTER DATABANK  D ADD 1 PAGES", "v82_ddadb3", 1, {-12523}, "J\tD"}, true},
      {{"ALTER DATABANK  D TO NULL OPTION", "v82_ddadb3", 3, {-12549}, "J\tD"}, false},
      {{"ALTER DATABANK  D INTO 'new file  '", "v82_ddadb3", -9001, {-9001}, "J\tD\xFFK\tnew file"}, false},
      {{"ALTER SHADOW  H INTO 'copy.dbf '", "v82_ddash3", -9001, {-9001}, "J\tH\xFFK\tcopy.dbf"}, false},
      {{"ALTER SHADOW  H ADD 1 PAGES", "v82_ddash3", 1, {-12563}, "J\tH"}, true},
      {{"ALTER SHADOW  H ADD 1 PAGES", "v82_ddash3", 2, {-12502}, "I\tOWNER\xFFM\tSHADOW"}, false},
      {{"ALTER SEQUENCE  S.Q RESTART WITH 1", "ddase3", 1, {-12834}, "H\tS.Q"}, false},
      {{"ALTER SEQUENCE  Q RESTART WITH 1", "ddase3", 3, {-12843}, "H\t"}, false},
      {{"ALTER SEQUENCE  Q RESTART WITH 1", "ddase3", 4, {-12844}, "I\tOWNER"}, false},
      {{"ALTER IDENT  CREW USING 'pw'", "v82_ddaid3", 3, {-12505}, "I\tCREW"}, true},
      {{"ALTER IDENT  BOB USING 'pw'", "v82_ddaid3", 2, {-12506}, ""}, false},
  };
  for (const auto& k : cases) {
    expect_answer(k.answer);
    // The name follows the two blanks after the statement's two keywords.
    const std::string sql = k.answer.sql;
    const auto name_at = static_cast<std::int32_t>(sql.find("  ") + 2);
    if (!reported().empty()) {
      EXPECT_EQ(reported()[0].position == name_at + 1, k.at_name) << sql << " at " << reported()[0].position;
    }
  }
}

}  // namespace
