// Tests of the syntax actions of schema definition: the trees of CREATE, ALTER, DROP and
// COMMENT ON, and the checks the actions make.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/parser/action_test_support.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/pool/sql_pool.h"

namespace {

using tavik::compiler::testing::TreeCase;

// Adds nothing to its base. The alias gives the tests below their own suite name, while check,
// parse, conditions and the compile state c come from ActionTest.
class SchemaActionTest : public tavik::compiler::testing::ActionTest {};

// The blocks of the compile's memory pool, records of the SQL pool: the first block, then
// the chain that starts in its first 8-byte word (byte distances from its aligned start).
std::vector<std::span<const std::uint8_t>> pool_blocks(const tavik::MemPool& pool) {
  // Starts empty and grows by one span per block, in chain order with the first block at the
  // front. The spans point into live pool memory and copy nothing, so they are of use only while
  // the pool stands.
  std::vector<std::span<const std::uint8_t>> blocks;
  // Records the block at raw and returns the link found in it, so one call both stores a block and
  // tells the loop where to go next.
  const auto block = [&](std::uintptr_t raw) {
    const auto* first = reinterpret_cast<const std::int32_t*>(raw);
    // The record is looked up by its word position in dbdyn2, counted from 1: a block that starts
    // 10 words past dbdyn2 is asked for as 11. The answer is in 4-byte words, hence the
    // multiplication by sizeof(std::int32_t) for the span.
    const std::int32_t words =
        tavik::sql_pool_record_words(dbdyn2, static_cast<std::int32_t>(first - dbdyn2) + 1);
    // The span begins at raw, not at the aligned address, so that a search covers the record from
    // its very first byte.
    blocks.emplace_back(reinterpret_cast<const std::uint8_t*>(raw), sizeof(std::int32_t) * words);
    std::int64_t next = 0;
    // The link sits at the first 8-byte boundary at or after raw: 0x1004 is rounded up to 0x1008,
    // while 0x1000 stays as it is. The memcpy reads it without treating the bytes as an int64_t
    // object.
    std::memcpy(&next, reinterpret_cast<const void*>((raw + 7) & ~std::uintptr_t{7}), sizeof next);
    return next;
  };
  const auto first = reinterpret_cast<std::uintptr_t>(pool.first_block);
  // Each distance counts from this one address, not from the block that holds the link, so the
  // base is worked out once and kept for the whole walk.
  const std::uintptr_t heap = (first + 7) & ~std::uintptr_t{7};
  // The initializer already records the first block, so a pool with a single block yields one span
  // without entering the body. A block is stored before its link is tested, so the last one, whose
  // link is 0, is included too.
  for (std::int64_t distance = block(first); distance != 0;)
    distance = block(heap + static_cast<std::uintptr_t>(distance));
  return blocks;
}

// The column list "(C1, C2, ..., Cn)".
std::string index_columns(int n) {
  std::string list = "(";
  // The separator goes in front of each name but the first: n = 3 gives "(C1, C2, C3)".
  for (int i = 1; i <= n; ++i) list += (i > 1 ? ", C" : "C") + std::to_string(i);
  return list + ")";
}

// Covers column and table constraints together, since a column's key or reference shows up both on
// the column and in the table's own lists. The cases with codes still expect a tree: a failed
// check is reported and the tree is built all the same. With two PRIMARY KEY columns, for
// instance, both keep keykind=1 but the table's pk holds B, the later one.
TEST_F(SchemaActionTest, TableElementsAndTheirConstraints) {
  // A check condition is kept negated, as the test for a row that breaks it: A > 0 appears as (<=
  // A 0), B <> 1 as (= B 1), and NOT NULL as (= A NULL). The number that ends a FOREIGN entry
  // follows its ON DELETE rule: 1 for CASCADE, 2 for SET NULL, and 4 where none is written.
  const TreeCase cases[] = {
      {"CREATE TABLE T (A INT NOT NULL)",
       "(CREATE_TABLE T [(COLUMN A <1,10,0,201> domain=INT notnull=1 checks=[(CHECK - (= A NULL))])])"},
      {"CREATE TABLE T (A INT CONSTRAINT U UNIQUE)",
       "(CREATE_TABLE T [(COLUMN A <1,10,0,201> domain=INT key=U keykind=2)] unique=[(KEY U [A])])"},
      {"CREATE TABLE T (CONSTRAINT C CHECK (A > 0))",
       "(CREATE_TABLE T - check=[(CHECK C (<= A 0))])",
       {-12129}},
      {"CREATE TABLE T (A INT PRIMARY KEY, B INT PRIMARY KEY)",
       "(CREATE_TABLE T [(COLUMN A <1,10,0,201> domain=INT keykind=1) (COLUMN B <1,10,0,201> domain=INT "
       "keykind=1)] "
       "pk=[B])",
       {-12131}},
      {"CREATE TABLE T (A INT PRIMARY KEY UNIQUE)",
       "(CREATE_TABLE T [(COLUMN A <1,10,0,201> domain=INT keykind=2)] pk=[A] unique=[(KEY - [A])])",
       {-12582}},
      {"CREATE TABLE T (A INT UNIQUE UNIQUE)",
       "(CREATE_TABLE T [(COLUMN A <1,10,0,201> domain=INT keykind=2)] unique=[(KEY - [A])])",
       {-12583}},
      // Several REFERENCES of one column reach the table's list in reverse order of writing.
      {"CREATE TABLE S.T (A CHAR(5) COLLATE C DEFAULT 'x' REFERENCES P ON DELETE CASCADE REFERENCES Q (K) "
       "INITIALLY IMMEDIATE NOT DEFERRABLE, B D, CONSTRAINT K PRIMARY KEY (A, B), UNIQUE (B), "
       "FOREIGN KEY (B) REFERENCES R (X) ON UPDATE NO ACTION ON DELETE SET NULL, CHECK (B <> 1)) IN BANK",
       "(CREATE_TABLE S.T [(COLUMN A <4,5,-1,0> default='x' references=[(FOREIGN - [A] Q [K] 4) "
       "(FOREIGN - [A] P - 1)] collate=C) (COLUMN B - domain=D)] pkname=K pk=[A B] "
       "fk=[(FOREIGN - [A] Q [K] 4) (FOREIGN - [A] P - 1) (FOREIGN - [B] R [X] 2)] unique=[(KEY - [B])] "
       "check=[(CHECK - (= B 1))] in=BANK)"},
      {"CREATE TABLE T (A INT REFERENCES P (X, Y))",
       "(CREATE_TABLE T [(COLUMN A <1,10,0,201> domain=INT references=[(FOREIGN - [A] P [X Y] 4)])] "
       "fk=[(FOREIGN - [A] P [X Y] 4)])",
       {-12132}},
  };
  for (const TreeCase& t : cases) check(t);
}

TEST_F(SchemaActionTest, IndexesViewsDomainsAndSequences) {
  // The number after an index column is 1 for DESC, 0 for ASC and 2 when neither is written. A
  // view's tables list also takes in tables named inside a subquery, as T2 under EXISTS shows. The
  // sequence numbers are the UNIQUE flag, initial value, increment and maximum. An increment too
  // large for the range is left as 0, so 99999999999 draws -12230 and then the zero-increment code
  // -12842 as well.
  const TreeCase cases[] = {
      {"CREATE UNIQUE INDEX S.I ON T (A COLLATE C DESC, B ASC, C)",
       "(CREATE_INDEX S.I T 1 [(IXCOL \"A\" 1 collate=C) (IXCOL \"B\" 0) (IXCOL \"C\" 2)])"},
      {"CREATE VIEW V (X, Y) AS SELECT A, B FROM T1, T2 WITH CASCADED CHECK OPTION",
       "(CREATE_VIEW V cols=[(VCOL X) (VCOL Y)] (SELECT 2 [(ITEM A) (ITEM B)] from=[(TABLE T1) (TABLE T2)]) "
       "1 "
       "tables=[T1 T2])"},
      {"CREATE VIEW V AS SELECT * FROM T1 WHERE EXISTS (SELECT * FROM T2)",
       "(CREATE_VIEW V (SELECT 2 [*] from=[(TABLE T1)] where=(EXISTS 0 (SUBQUERY (SELECT 2 [*] "
       "from=[(TABLE T2)])))) 0 tables=[T1 T2])"},
      {"CREATE DOMAIN D AS SMALLINT DEFAULT -1 CHECK (VALUE > 0) CONSTRAINT K CHECK (VALUE < 9)",
       "(CREATE_DOMAIN D <1,5,0,202> 202 default=-1 check=[(CHECK - (<= VALUE 0)) (CHECK K (>= VALUE 9))])"},
      {"CREATE DOMAIN D NUMERIC(5, 2) COLLATE C", "(CREATE_DOMAIN D <3,5,2,207> 0 collate=C)"},
      {"CREATE SEQUENCE S", "(CREATE_SEQUENCE S 0 1 1 2147483647)"},
      {"CREATE UNIQUE SEQUENCE S INITIAL_VALUE = -5 INCREMENT = 2 MAX_VALUE = +100",
       "(CREATE_SEQUENCE S 1 -5 2 100)"},
      {"CREATE SEQUENCE S INITIAL_VALUE = 10 INCREMENT = -1",
       "(CREATE_SEQUENCE S 0 10 -1 2147483647)",
       {-12843}},
      {"CREATE SEQUENCE S INCREMENT = 0", "(CREATE_SEQUENCE S 0 1 0 2147483647)", {-12842}},
      {"CREATE SEQUENCE S INCREMENT = 99999999999", "(CREATE_SEQUENCE S 0 1 0 2147483647)", {-12230, -12842}},
      {"ALTER SEQUENCE S RESTART WITH -7", "(ALTER_SEQUENCE S -7)"},
      {"CREATE SYNONYM Y FOR S.T", "(CREATE_SYNONYM Y S.T)"},
      {"CREATE COLLATION C FROM S.BASE USING 'a < b'", "(CREATE_COLLATION C S.BASE 'a < b' 1)"},
      {"CREATE COLLATION C FROM BASE", "(CREATE_COLLATION C BASE '' 0)"},
  };
  for (const TreeCase& t : cases) check(t);
  // Both sides of the column limit are tried: 32 columns pass without a code, 33 draw -12544.
  EXPECT_TRUE(parse("CREATE INDEX I ON T " + index_columns(32)).codes.empty());
  const Parsed p = parse("CREATE INDEX I ON T " + index_columns(33));
  EXPECT_EQ(p.codes, std::vector<std::int32_t>{-12544});
  // The condition also names the statement at fault, after an N and a tab, so a change to that
  // text format fails here.
  EXPECT_EQ(conditions().front().text, "N\tCREATE INDEX");
}

TEST_F(SchemaActionTest, IdentsDatabanksAndShadows) {
  // The tree prints a password as ***, so these cases show only that one is present; its bytes are
  // compared in the next test. The length limit is tried on both sides: 18 characters pass, 19
  // draw -12123, and so do an empty password and one with a blank. Page counts stay as text, and
  // CREATE DATABANK with neither size nor option gets '1000' and option 2. The number that closes
  // a CREATE_SCHEMA tree counts its elements.
  const TreeCase cases[] = {
      {"CREATE IDENT U AS USER IDENTIFIED BY 'PW'", "(CREATE_IDENT U 1 password=*** 1)"},
      {"CREATE IDENT P AS PROGRAM USING 'PW' WITHOUT SCHEMA", "(CREATE_IDENT P 2 password=*** 0)"},
      {"CREATE IDENT G AS GROUP", "(CREATE_IDENT G 0 0)"},
      {"CREATE IDENT O AS OS_USER WITH SCHEMA", "(CREATE_IDENT O 3 1)"},
      {"CREATE IDENT U AS USER USING 'A B'", "(CREATE_IDENT U 1 password=*** 1)", {-12123}},
      {"CREATE IDENT U AS USER USING '1234567890123456789'", "(CREATE_IDENT U 1 password=*** 1)", {-12123}},
      {"CREATE IDENT U AS USER USING ''", "(CREATE_IDENT U 1 password=*** 1)", {-12123}},
      {"ALTER IDENT U USING '123456789012345678'", "(ALTER_IDENT U password=***)"},
      {"CREATE DATABANK D", "(CREATE_DATABANK D 2 '1000')"},
      {"CREATE DATABANK D OF 20 PAGES IN 'f' WITH LOG OPTION", "(CREATE_DATABANK D in='f' 3 '20')"},
      {"ALTER DATABANK D ADD 10 PAGES", "(ALTER_DATABANK D add='10')"},
      {"ALTER DATABANK D INTO 'f'", "(ALTER_DATABANK D into='f')"},
      {"ALTER DATABANK D TO NULL OPTION", "(ALTER_DATABANK D option=1)"},
      {"CREATE SHADOW H FOR D IN 'f'", "(CREATE_SHADOW H D 'f')"},
      {"ALTER SHADOW H ADD 5 PAGES", "(ALTER_SHADOW H add='5')"},
      {"ALTER SHADOW H TO MASTER", "(ALTER_SHADOW H master=1)"},
      {"CREATE SCHEMA S CREATE TABLE T (A INT) GRANT SELECT ON T TO PUBLIC",
       "(CREATE_SCHEMA S [(CREATE_TABLE T [(COLUMN A <1,10,0,201> domain=INT)]) "
       "(GRANT_TABLE [(PRIV 1)] [T] [PUBLIC] 0)] 2)"},
      {"CREATE SCHEMA AUTHORIZATION U", "(CREATE_SCHEMA - auth=U - 0)"},
  };
  for (const TreeCase& t : cases) check(t);
}

TEST_F(SchemaActionTest, ThePasswordIsKeptAsAStatementText) {
  namespace tc = tavik::compiler;
  // Two literals side by side make one string, so the stored password has to be the joined PW and
  // not just its first part.
  parse("CREATE IDENT U AS USER USING 'P' 'W'");
  // The text is reached in steps from the root: the root gives the statement, the statement gives
  // the password's data value, and that holds a length followed by the bytes.
  const std::int32_t ident = tc::get_word(c, c.root, tc::stmt::root::statement);
  const std::int32_t text = tc::get_word(c, ident, tc::stmt::create_ident::password);
  // A reference of 0 means that no password was stored. ASSERT ends the test here, before the
  // reference is used to read a length and bytes.
  ASSERT_NE(text, 0);
  const std::int32_t length = tc::get_word(c, text, tc::data_value::length);
  const auto* bytes = reinterpret_cast<const char*>(qqwsad(&c, text) + tc::data_value::first_byte);
  EXPECT_EQ(std::string_view(bytes, static_cast<std::size_t>(length)), "PW");
}

// The statement keeps its one copy of a password in the work space; no other copy may stay
// behind in the compile's pool, freed blocks included. The syntax record's look-ahead
// slots are left out: the scanner refills them as it reads on.
TEST_F(SchemaActionTest, APasswordLeavesNoCopyInThePool) {
  constexpr std::string_view secret = "Q7SECRETPW4X";
  // The search looks for the last 8 of the 12 characters, "CRETPW4X", so a freed copy still counts
  // after its first 4 bytes were overwritten.
  constexpr std::string_view tail = secret.substr(4);  // a freed block's first bytes hold its links
  for (const std::string& sql : {"CREATE IDENT U AS USER USING '" + std::string(secret) + "'",
                                 "ALTER IDENT U IDENTIFIED BY '" + std::string(secret) + "'",
                                 // A join gives back the copy of the part it appends.
                                 "CREATE IDENT U AS USER USING 'ab' || '" + std::string(secret) + "' || 'c'"}) {
    SCOPED_TRACE(sql);
    // The statement has to be accepted, or the counts below would describe a compile that stopped
    // short. Even the joined password, at 2 + 12 + 1 = 15 characters, is within the 18 allowed.
    EXPECT_TRUE(parse(sql).codes.empty());
    const auto* phase = static_cast<const std::uint8_t*>(c.phase_work_area);
    const std::uint8_t* workspace = c.workspace_base;
    std::int32_t copies = 0;
    std::int32_t kept = 0;
    for (const std::span<const std::uint8_t> block : pool_blocks(c.pool)) {
      // A copy may start at any byte, so each offset is tried. The bound adds to i instead of
      // subtracting from the size, which would wrap around for a block shorter than the tail.
      for (std::size_t i = 0; i + tail.size() <= block.size(); ++i) {
        const std::uint8_t* at = block.data() + i;
        if (std::memcmp(at, tail.data(), tail.size()) != 0) continue;
        // Hits within the syntax phase's area count neither as kept nor as stray.
        if (at >= phase && at < phase + tavik::compiler::syntax_phase_bytes) continue;
        // The work space itself lies in a pool block, so the statement's own copy is met in the
        // same scan and has to be told apart by its address.
        if (at >= workspace && at < workspace + c.planned_size) {
          ++kept;
        } else {
          ++copies;
        }
      }
    }
    // Exactly one kept copy also proves that the scan works: if it missed the pool or the text, a
    // stray count of 0 would mean nothing.
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(copies, 0);
  }
}

TEST_F(SchemaActionTest, AlterDropAndComment) {
  // The number in an ALTER TABLE or ALTER_CONSTRAINT tree is 0 for CASCADE and 1 for RESTRICT;
  // adding or changing a default gives -1, and a new column type -2. For DROP without either word
  // the result depends on the object: an index gives 0, a table or collation 1. A tree of "-"
  // means that the statement is refused with -12104 and leaves none. The number before a comment's
  // text is 1 for an N'...' literal and 0 for a plain one.
  const TreeCase cases[] = {
      {"ALTER TABLE T ADD COLUMN A INT NOT NULL PRIMARY KEY",
       "(ALTER_TABLE T -1 add=[(COLUMN A <1,10,0,201> domain=INT notnull=1 keykind=1 checks=[(CHECK)])])"},
      {"ALTER TABLE T ADD (A INT DEFAULT 1, B D COLLATE C)",
       "(ALTER_TABLE T -1 add=[(COLUMN A <1,10,0,201> domain=INT default=1) (COLUMN B - domain=D "
       "collate=C)])"},
      {"ALTER TABLE T DROP A CASCADE", "(ALTER_TABLE T 0 column=A)"},
      {"ALTER TABLE T ALTER COLUMN A CHAR(3) COLLATE C",
       "(ALTER_TABLE T -2 column=A type=<4,3,-1,0> collate=C)"},
      {"ALTER TABLE T ALTER A SET DEFAULT USER", "(ALTER_TABLE T -1 column=A default=(SESSION 0))"},
      {"ALTER TABLE T ALTER A DROP DEFAULT", "(ALTER_TABLE T -1 column=A)"},
      {"ALTER TABLE T ADD CONSTRAINT K PRIMARY KEY (A)", "(ALTER_CONSTRAINT T name=K pk=[A] -1)"},
      {"ALTER TABLE T ADD CHECK (A IS NULL)", "(ALTER_CONSTRAINT T check=(CHECK - (<> A NULL)) -1)"},
      {"ALTER TABLE T DROP CONSTRAINT K RESTRICT", "(ALTER_CONSTRAINT T name=K 1)"},
      {"ALTER TABLE T INTO D", "-", {-12104}},
      {"ALTER TABLE T ALTER A TO B", "-", {-12104}},
      {"ALTER DOMAIN D DROP DEFAULT", "-", {-12104}},
      {"DROP INDEX I", "(DROP (OBJECT 1 I) 0)"},
      {"DROP TABLE T", "(DROP (OBJECT 0 T) 1)"},
      {"DROP IDENT U CASCADE", "(DROP (OBJECT 3 U) 0)"},
      {"DROP SCHEMA S RESTRICT", "(DROP (OBJECT 14 S) 1)"},
      {"DROP COLLATION S.C", "(DROP (OBJECT 16 S.C) 1)"},
      {"COMMENT ON COLUMN T.A IS 'one' || 'two'", "(COMMENT (OBJECT 2 T.A) 0 'onetwo')"},
      {"COMMENT ON SHADOW H IS N'x'", "(COMMENT (OBJECT 8 H) 1 '\\x00\\x00x')"},
  };
  for (const TreeCase& t : cases) check(t);
}

TEST_F(SchemaActionTest, DropStatementsTypeByTheirClass) {
  // These type numbers are separate from the object numbers in the trees: a shadow is OBJECT 8 in
  // the COMMENT case above, but dropping one has type 31.
  const struct {
    const char* sql;
    std::int32_t type;
  } cases[] = {{"DROP DATABANK D", 19}, {"DROP DOMAIN D", 22},    {"DROP VIEW V", 40},
               {"DROP TRIGGER R", 96},  {"DROP SEQUENCE Q", 99},  {"DROP STATEMENT S", 112},
               {"DROP MODULE M", 75},   {"DROP PROCEDURE P", 76}, {"DROP FUNCTION F", 95},
               {"DROP SYNONYM Y", 34},  {"DROP SHADOW H", 31}};
  for (const auto& k : cases) {
    const Parsed p = parse(k.sql);
    EXPECT_TRUE(p.codes.empty()) << k.sql;
    // The type is read from the compile state that the parse just above left behind, so the two
    // must stay together in the same pass of the loop.
    EXPECT_EQ(c.statement_type, k.type) << k.sql;
  }
}

}  // namespace
