// Tests of SET PATH, DROP and COMMENT on the recording fake of the dictionary operations.
#include "compiler/ddlexec/drop_comment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
using Words = std::vector<std::int32_t>;

class DropCommentTest : public tavik::compiler::testing::StatementTest {};

// The session's path is no dictionary work: it never meets an open transaction.
TEST_F(DropCommentTest, SetPathKeepsTheOrderAndBeginsNoTransaction) {
  EXPECT_EQ(run("SET PATH SALES, APP, HR"), Codes{});
  const auto set = operations.calls_of("v82_ddsph3");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].texts.at(0), "SALESAPPHR");
  // The count of names comes first, then one length for each name in the order written.
  EXPECT_EQ(set[0].words, (Words{3, 5, 3, 2}));
  EXPECT_TRUE(operations.calls_of("ddbtr3").empty());
}

// The words hold the kind, the schema's length, the name's length and the behaviour. The kind is
// the catalog's number, not the tree's: a shadow is 8 in the executor and 9 here. A DROP without a
// behaviour word passes 0, the same as CASCADE.
TEST_F(DropCommentTest, DropPassesKindNameSchemaAndBehaviour) {
  const struct {
    const char* sql;
    std::vector<std::string> texts;  // schema, name
    Words words;                     // the catalog's kind, the lengths, the behaviour
  } cases[] = {
      {"DROP TABLE S.T CASCADE", {"S", "T"}, {6, 1, 1, 0}},
      {"DROP VIEW V RESTRICT", {"", "V"}, {7, 0, 1, 1}},
      {"DROP SHADOW COPY1", {"", "COPY1"}, {9, 0, 5, 0}},
  };
  for (const auto& k : cases) {
    const auto dropped = only_call(k.sql, "v82_dddro3");
    EXPECT_EQ(dropped.texts, k.texts) << k.sql;
    EXPECT_EQ(dropped.words, k.words) << k.sql;
  }
}

// Each case makes the named operation answer the given status and expects the message code and its
// items. In the items a tab parts the letter from its value and \xFF parts two items; a name
// without a schema appears alone, as BANK does.
TEST_F(DropCommentTest, CatalogAnswersBecomeMessages) {
  const Answer cases[] = {
      {"DROP SHADOW COPY1", "v82_dddro3", 1, {-12563}, "J\tCOPY1"},
      {"DROP SHADOW COPY1", "v82_dddro3", 2, {-12502}, "I\tOWNER\xFFM\tSHADOW"},
      {"DROP TABLE S.T", "v82_dddro3", 1, {-12517}, "A\tS.T"},
      {"DROP DATABANK BANK", "v82_dddro3", 1, {-12517}, "A\tBANK"},
      {"DROP VIEW V RESTRICT", "v82_dddro3", 3, {-12592}, ""},
      {"DROP PROCEDURE S.P", "v82_dddro3", 4, {-12752}, "C\tS.P"},
      {"DROP COLLATION S.C", "v82_dddro3", 5, {-12635}, "A\tS.C"},
      {"DROP IDENT BOB", "v82_dddro3", 6, {-12589}, ""},
      {"COMMENT ON TABLE S.T IS 'x'", "v82_ddcmt3", 2, {-12517}, "A\tS.T"},
      {"COMMENT ON COLUMN S.T.C IS 'x'", "v82_ddcmt3", 2, {-12517}, "A\tS.T"},
  };
  for (const auto& k : cases) expect_answer(k);
}

TEST_F(DropCommentTest, ACommentOnAColumnNamesItsTable) {
  EXPECT_EQ(run("COMMENT ON COLUMN C IS 'note'"), Codes{-12516});
  // Has to be checked before the second statement runs, because that one does reach the catalog.
  // It shows that the refusal comes before any dictionary operation, the start of a transaction
  // included.
  EXPECT_TRUE(operations.calls().empty());
  EXPECT_EQ(run("COMMENT ON COLUMN S.T.C IS 'note'"), Codes{});
  const auto commented = operations.calls_of("v82_ddcmt3");
  ASSERT_EQ(commented.size(), 1u);
  // The texts arrive as schema, table and column, so the pair holds the table and the column
  // travels separately.
  EXPECT_EQ(commented[0].texts.at(0), "S");
  EXPECT_EQ(commented[0].texts.at(1), "T");
  EXPECT_EQ(commented[0].texts.at(2), "C");
  // Four characters, widened to the national form by the adapter.
  EXPECT_EQ(commented[0].words.back(), 4);
}

}  // namespace
