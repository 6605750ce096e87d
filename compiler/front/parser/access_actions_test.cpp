// Tests of the syntax actions of GRANT and REVOKE, the session and transaction statements
// and the databank administration statements.
#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/parser/action_test_support.h"

namespace {

using tavik::compiler::testing::TreeCase;

// Runs SQL text through syntax analysis and compares both the dumped tree and the reported codes,
// mostly from tables of rows handed to the fixture's check. A row without a code list expects
// none, so a stray condition fails it even when the tree matches. Over-long names and path lists
// are cut rather than rejected, so those cases expect a shortened tree together with its codes.
class AccessActionTest : public tavik::compiler::testing::ActionTest {};

TEST_F(AccessActionTest, SetPathKeepsThreeNamesAndReportsTheRest) {
  check({"SET PATH A, B, C", "(SET_PATH [A B C])"});
  const Parsed p = parse("SET PATH A, B, C, D, E");
  EXPECT_EQ(p.tree, "(SET_PATH [A B C])");
  // Stops the test here on a mismatch, since the next lines index two conditions.
  ASSERT_EQ(p.codes, (std::vector<std::int32_t>{-12169, -12169}));
  // Positions count from 1: D is the 19th character. These reads must precede the next check,
  // whose parse clears the reported conditions.
  EXPECT_EQ(conditions()[0].position, 19);  // D
  EXPECT_EQ(conditions()[1].position, 22);  // E

  tavik::compiler::fake::Catalog catalog;
  catalog.ident = "ME";
  tavik::compiler::fake::FakeDictionary dictionary(std::move(catalog));
  dictionary.install();
  // USER becomes the ident of the installed catalog, so the path holds ME and not the keyword.
  check({"SET PATH USER, S", "(SET_PATH [ME S])"});
}

TEST_F(AccessActionTest, GrantAndRevoke) {
  // The last number of a GRANT is 1 for WITH GRANT OPTION. A REVOKE ends in two: 1 for GRANT
  // OPTION FOR, then 0 for CASCADE or 1 for RESTRICT, which is also the result when neither is
  // written.
  const TreeCase cases[] = {
      {"GRANT ALL ON T TO U", "(GRANT_TABLE [(PRIV 0)] [T] [U] 0)"},
      {"GRANT UPDATE (A, B), SELECT ON TABLE S.T, V TO U, PUBLIC WITH GRANT OPTION",
       "(GRANT_TABLE [(PRIV 4 [A B]) (PRIV 1)] [S.T V] [U PUBLIC] 1)"},
      {"GRANT IDENT, STATISTICS TO U", "(GRANT_SYSTEM [(SYSPRIV 0) (SYSPRIV 5)] [U] 0)"},
      {"GRANT MEMBER ON GROUP G1, G2 TO U", "(GRANT_OBJECT 1 [G1 G2] [U] 0)"},
      {"GRANT USAGE ON SEQUENCE S.Q TO U", "(GRANT_OBJECT 6 [S.Q] [U] 0)"},
      {"GRANT EXECUTE ON STATEMENT P TO U", "(GRANT_OBJECT 7 [P] [U] 0)"},
      {"REVOKE GRANT OPTION FOR EXECUTE ON PROCEDURE P FROM U CASCADE", "(REVOKE_OBJECT 4 [P] [U] 1 0)"},
      {"REVOKE INSERT (C), LOAD ON T FROM U", "(REVOKE_TABLE [(PRIV 2 [C]) (PRIV 6)] [T] [U] 0 1)"},
      {"GRANT REFERENCES, REFERENCES (A), DELETE, INSERT, UPDATE ON T TO U",
       "(GRANT_TABLE [(PRIV 5) (PRIV 5 [A]) (PRIV 3) (PRIV 2) (PRIV 4)] [T] [U] 0)"},
      {"REVOKE BACKUP FROM U RESTRICT", "(REVOKE_SYSTEM [(SYSPRIV 3)] [U] 0 1)"},
      {"REVOKE TABLE ON DATABANK D FROM U", "(REVOKE_OBJECT 2 [D] [U] 0 1)"},
  };
  for (const TreeCase& t : cases) check(t);
  // The SQL is built inside the call because TreeCase holds only views: the temporary strings live
  // until check returns, while a named row would dangle.
  check({"GRANT SELECT ON " + std::string(129, 'T') + " TO " + std::string(129, 'U'),
         "(GRANT_TABLE [(PRIV 1)] [" + std::string(128, 'T') + "] [" + std::string(128, 'U') + "] 0)",
         {-12120, -12154}});
}

TEST_F(AccessActionTest, SessionsTransactionsAndLoads) {
  // Passwords show as *** in the dump, and one with a blank is reported but still gives its ENTER
  // node.
  const TreeCase cases[] = {
      {"COMMIT WORK", "(COMMIT)"},
      {"ROLLBACK", "(ROLLBACK)"},
      {"START TRANSACTION", "(START)"},
      {"LEAVE RETAIN", "-"},
      {"ENTER 'PROG' USING 'SECRET'", "(ENTER 'PROG' password=***)"},
      {"ENTER :P IDENTIFIED BY :W", "(ENTER :P password=***)"},
      {"ENTER ? USING 'HAS BLANK'", "(ENTER ? password=***)", {-12123}},
      {"START LOAD FOR S.T", "(START_LOAD S.T)"},
      {"COMMIT LOAD FOR T", "(COMMIT_LOAD T)"},
      {"ROLLBACK LOAD FOR T", "(ROLLBACK_LOAD T)"},
  };
  for (const TreeCase& t : cases) check(t);
}

TEST_F(AccessActionTest, DatabankAdministration) {
  // SET_STATE is 1 for PRESERVE LOG, 2 for RESET LOG and 3 for OFFLINE. STATISTICS ends in 1 with
  // the index check, 3 without it and 2 when unstated.
  const TreeCase cases[] = {
      {"START BACKUP", "(START_BACKUP)"},
      {"COMMIT BACKUP", "(COMMIT_BACKUP)"},
      {"COMMIT BACKUP FOR EXPORT", "(COMMIT_BACKUP_EXPORT)"},
      {"ROLLBACK BACKUP", "(ROLLBACK_BACKUP)"},
      {"CREATE BACKUP IN 'f' FOR DATABANK D", "(CREATE_BACKUP D 'f' 1)"},
      {"CREATE EXCLUSIVE BACKUP IN 'f' || 'g' INCREMENTAL BACKUP IN 'h' FOR DATABANK D",
       "(CREATE_BACKUP D 'fg' incremental='h' 0)"},
      {"CREATE INCREMENTAL BACKUP IN 'h' FOR DATABANK D", "(CREATE_BACKUP D - incremental='h' 0)"},
      {"ALTER DATABANK B RESTORE USING LOG", "(RESTORE B)"},
      {"ALTER DATABANK B RESTORE BETWEEN TIMESTAMP '2001-01-01 10:00:00' AND CURRENT_TIMESTAMP USING 'f'",
       "(RESTORE B 'f' range=T12'2001-01-01 10:00:00')"},
      {"ALTER DATABANK B RESTORE BETWEEN TIMESTAMP '2001-01-01' AND TIMESTAMP '2002-01-01' USING LOG",
       "(RESTORE B - range=(AND T12'2001-01-01' T12'2002-01-01'))"},
      {"SET DATABASE ONLINE PRESERVE LOG", "(SET_STATE 1)"},
      {"SET DATABANK D OFFLINE", "(SET_STATE 3 databank=D)"},
      {"SET SHADOW S1, S2 ONLINE RESET LOG", "(SET_STATE 2 shadows=[S1 S2])"},
      {"UPDATE STATISTICS FOR TABLE T WITH INDEX CHECK", "(STATISTICS 0 tables=[T] 1)"},
      {"DELETE STATISTICS FOR IDENT A, B WITHOUT INDEX CHECK", "(STATISTICS 1 idents=[A B] 3)"},
      {"UPDATE STATISTICS", "(STATISTICS 0 2)"},
  };
  for (const TreeCase& t : cases) check(t);
  check({"DELETE STATISTICS FOR IDENT A, " + std::string(129, 'U'),
         "(STATISTICS 1 idents=[A " + std::string(128, 'U') + "] 2)",
         {-12154}});
  // File names have their own limit of 256, not 128, so 257 characters lose one.
  check({"CREATE BACKUP IN '" + std::string(257, 'f') + "' FOR DATABANK D",
         "(CREATE_BACKUP D 'f*256' 1)",
         {-12163}});
}

}  // namespace
