// The rewriters of earlier releases' texts: per release a table of texts and what they
// become, every keyword of each release against its quoting list, the output's capacity,
// the routine locator of release 8.1 and the scratch memory.
#include "dictionary/upgrade/source_rewriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/upgrade/quoting_lists.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/pool/sql_pool.h"
#include "sql71_tables.h"
#include "sql72_tables.h"
#include "sql73_tables.h"
#include "sql81_tables.h"

namespace upgrade_rewriter_test {
namespace {

constexpr std::int32_t release_71 = 7;
constexpr std::int32_t release_72 = 8;
constexpr std::int32_t release_73 = 9;
constexpr std::int32_t release_81 = 10;
constexpr std::uint8_t rewriter_canary = 0xEE;
constexpr std::int32_t rewriter_canary_bytes = 32;

struct Rewritten {
  std::int32_t length;
  std::string text;   // the output's first `length` bytes
  std::string input;  // the input afterwards, as long as its length says
};

const std::uint8_t* rewriter_bytes(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

class SourceRewriter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(getmem(), nullptr); }
  void TearDown() override { clrmem(); }

  // Rewrites sql into a buffer of `capacity` bytes followed by canary bytes, which must stay.
  static Rewritten rewrite(std::int32_t release, std::string_view sql, std::int32_t compact,
                           std::int32_t capacity = 4096) {
    std::vector<std::uint8_t> output(static_cast<std::size_t>(capacity + rewriter_canary_bytes),
                                     rewriter_canary);
    std::vector<std::uint8_t> input(sql.begin(), sql.end());
    input.resize(input.size() + 1);
    std::int32_t output_length = capacity;
    std::int32_t input_length = static_cast<std::int32_t>(sql.size());
    sqlstm_c(release, output.data(), &output_length, input.data(), &input_length, compact);
    for (std::int32_t i = capacity; i < capacity + rewriter_canary_bytes; ++i) {
      EXPECT_EQ(output[static_cast<std::size_t>(i)], rewriter_canary) << "written past the capacity at " << i;
    }
    Rewritten r{output_length, {}, {}};
    if (output_length > 0 && output_length <= capacity)
      r.text.assign(output.begin(), output.begin() + output_length);
    r.input.assign(
        input.begin(),
        input.begin() + std::clamp<std::int32_t>(input_length, 0, static_cast<std::int32_t>(sql.size())));
    return r;
  }
};

struct RewriteCase {
  std::int32_t release;
  std::int32_t compact;
  std::string_view text;
  std::string_view expected;  // empty: the text fails (output length 0)
};

void expect_rewrites(const std::vector<RewriteCase>& cases,
                     Rewritten (*run)(std::int32_t, std::string_view, std::int32_t, std::int32_t)) {
  for (const RewriteCase& c : cases) {
    const Rewritten r = run(c.release, c.text, c.compact, 4096);
    EXPECT_EQ(r.length, static_cast<std::int32_t>(c.expected.size())) << c.text;
    EXPECT_EQ(r.text, c.expected) << c.text;
  }
}

TEST_F(SourceRewriter, Release71Texts) {
  expect_rewrites(
      {
          {release_71, 0, "select table from t union select b from s",
           R"(select "TABLE" from t union select b from s)"},
          // A view: a line ends after AS and after each query specification.
          {release_71, 1, "create view v (a, b) as select x, value from t where x = 1",
           "create view v(a,b)as\n select x,\"VALUE\" from t where x=1\n"},
          {release_71, 1,
           "create view v as select a from t union all select b from s where b in (select c from u)",
           "create view v as\n select a from t\n union all select b from s where b in(select c from u\n)\n"},
          // In a domain VALUE is the domain's value; its check condition is a line of its own.
          {release_71, 1, "CREATE DOMAIN D AS INTEGER DEFAULT 1 CHECK (VALUE > 0)",
           "CREATE DOMAIN D AS INTEGER DEFAULT 1 CHECK\n(VALUE>0)\n"},
          // Literals and delimited identifiers keep their text.
          {release_71, 0, R"(select 'table', "TABLE", "value" from t where x = 'value')",
           R"(select 'table', "TABLE", "value" from t where x = 'value')"},
          {release_71, 0, "select case, end, current_date from t",
           R"(select "CASE", "END", "CURRENT_DATE" from t)"},
          // A column named twice in one condition is listed once; the next condition lists it again.
          {release_71, 1, "create table t (a int, b int, check (a > b and a < 10 and b > a), check (a <> 0))",
           "T\nA\nB\n(a>b and a<10 and b>a)\nA\n(a<>0)"},
          {release_71, 1, R"(create table "t" (value char(4) not null primary key check (value <> 'x')))",
           "\"t\"\n\"VALUE\"\n(\"VALUE\"<>'x')"},
          {release_71, 0, "create table t (a int,", ""},
          {release_71, 0, "select a from t where", ""},
      },
      rewrite);
}

TEST_F(SourceRewriter, Release72Texts) {
  expect_rewrites(
      {
          {release_72, 0, "select case when value > 1 then 'a' else 'b' end from t",
           R"(select case when "VALUE" > 1 then 'a' else 'b' end from t)"},
          {release_72, 0, "select trim(leading from name), upper(table), current_date from t",
           R"(select trim(leading from name), upper("TABLE"), current_date from t)"},
          // END is reserved in 7.2: no longer a name.
          {release_72, 0, "select end from t", ""},
          {release_72, 0, "select alter from t", R"(select "ALTER" from t)"},
      },
      rewrite);
}

TEST_F(SourceRewriter, Release73Texts) {
  expect_rewrites(
      {
          {release_73, 1,
           "CREATE TABLE T (A INTEGER CHECK (A > 0), VALUE CHAR(10), CHECK (VALUE <> 'x' AND A < 5))",
           "T\nA\n(A>0)\n\"VALUE\"\nA\n(\"VALUE\"<>'x'AND A<5)"},
          {release_73, 0, "select t.value from t left outer join s on t.value = s.value;",
           R"(select t."VALUE" from t left outer join s on t."VALUE" = s."VALUE";)"},
          {release_73, 1, "create domain d char(2) constraint c check (value in ('a', 'b'))",
           "create domain d char(2)constraint c check\n(value in('a','b'))\n"},
          {release_73, 0, "select alter from t", ""},
          // A referenced table does not start the list; a table name inside a condition does
          // (and its query specification ends in a line feed, as every one does).
          {release_73, 1, "create table t (a int references u (b) on delete cascade, check (a > 0))",
           "T\nA\n(a>0)"},
          {release_73, 1, "create table t (a int, check (a in (select b from u)))",
           "U\n(a in(select b from u\n))"},
      },
      rewrite);
}

TEST_F(SourceRewriter, Release81Texts) {
  expect_rewrites(
      {
          {release_81, 0,
           "CREATE MODULE M DECLARE PROCEDURE P(IN value INTEGER) BEGIN DECLARE x INTEGER; SET x = value; "
           "END; "
           "END MODULE",
           "CREATE MODULE M DECLARE PROCEDURE P(IN \"VALUE\" INTEGER) BEGIN DECLARE x INTEGER; SET x = "
           "\"VALUE\"; "
           "END; END MODULE"},
          {release_81, 0, "create function f(x integer) return integer return x + year",
           R"(create function f(x integer) return integer return x + "YEAR")"},
          {release_81, 0,
           "create procedure p() begin declare c cursor for select value from t; open c; "
           "while 1 = 1 do fetch c into :h; if h > 0 then leave w; end if; end while; close c; end",
           "create procedure p() begin declare c cursor for select \"VALUE\" from t; open c; "
           "while 1 = 1 do fetch c into :h; if h > 0 then leave w; end if; end while; close c; end"},
          // The statements of a routine body.
          {release_81, 0,
           "create procedure s.p(inout n integer) modifies sql data begin "
           "declare exit handler for sqlexception, not found resignal; "
           "declare k condition for sqlstate '22000'; "
           "if n > 0 then insert into t (value) values (n); "
           "elseif n < 0 then update t set value = -n where value is null; "
           "else delete from t where value in (select value from u); end if; "
           "repeat set n = n - 1; until n <= 0 end repeat; "
           "select count(*) into :c from t; call q(n, 'x'); signal sqlstate '01000'; end",
           "create procedure s.p(inout n integer) modifies sql data begin "
           "declare exit handler for sqlexception, not found resignal; "
           "declare k condition for sqlstate '22000'; "
           "if n > 0 then insert into t (\"VALUE\") values (n); "
           "elseif n < 0 then update t set \"VALUE\" = -n where \"VALUE\" is null; "
           "else delete from t where \"VALUE\" in (select \"VALUE\" from u); end if; "
           "repeat set n = n - 1; until n <= 0 end repeat; "
           "select count(*) into :c from t; call q(n, 'x'); signal sqlstate '01000'; end"},
          // BEGIN is reserved in 8.1.
          {release_81, 0, "select begin from t", ""},
      },
      rewrite);
}

// Every keyword of a release used as a column name: quoted exactly when the release's
// quoting list holds it. The scanners keep the releases' terminals and their counts.
TEST_F(SourceRewriter, EveryKeywordIsQuotedExactlyWhenItsReleaseListsIt) {
  const struct {
    std::int32_t release;
    const tavik::ScnTableSet* scanner;
    std::int32_t first_keyword;
    std::int32_t terminals;
    std::size_t listed;
  } releases[] = {{release_71, &tavik::sql71lex, tavik::sql71_tok_STRING_LITERAL + 1, 257, 124},
                  {release_72, &tavik::sql72lex, tavik::sql72_tok_STRING_LITERAL + 1, 286, 113},
                  {release_73, &tavik::sql73lex, tavik::sql73_tok_STRING_LITERAL + 1, 292, 94},
                  {release_81, &tavik::sql81lex, tavik::sql81_tok_STRING_LITERAL + 1, 357, 57}};
  for (const auto& rel : releases) {
    const auto list = tavik::dictionary::upgrade::quoting_list(rel.release);
    EXPECT_EQ(list.size(), rel.listed);
    ASSERT_EQ(rel.scanner->sinfo[0], rel.terminals) << "release " << rel.release;
    std::size_t quoted = 0;
    for (std::int32_t code = rel.first_keyword; code < rel.terminals; ++code) {
      const std::string word(
          rel.scanner->txtab + rel.scanner->txoff[code],
          static_cast<std::size_t>(rel.scanner->txoff[code + 1] - rel.scanner->txoff[code]));
      const bool in_list = std::find(list.begin(), list.end(), word) != list.end();
      const std::string quoted_form = "select \"" + word + "\" from t";
      const Rewritten r = rewrite(rel.release, "select " + word + " from t", 0);
      if (in_list) {
        EXPECT_EQ(r.text, quoted_form) << "release " << rel.release;
        ++quoted;
      } else {
        EXPECT_NE(r.text, quoted_form) << "release " << rel.release;
      }
    }
    EXPECT_EQ(quoted, rel.listed) << "every listed word is a keyword of release " << rel.release;
  }
  EXPECT_TRUE(tavik::dictionary::upgrade::quoting_list(11).empty());
}

TEST_F(SourceRewriter, UnknownReleaseLeavesOutputAndLengthUntouched) {
  for (const std::int32_t release : {0, 6, 11, -7}) {
    std::uint8_t output[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    std::uint8_t input[] = "select table from t";
    std::int32_t output_length = 8;
    std::int32_t input_length = 19;
    sqlstm_c(release, output, &output_length, input, &input_length, 1);
    EXPECT_EQ(output_length, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(output), 8), "xxxxxxxx");
    EXPECT_EQ(input_length, 19);
  }
}

// The output length is the buffer's capacity on entry: an insertion that would pass it
// fails the text and nothing lands beyond it, in every pass.
TEST_F(SourceRewriter, TextsThatWouldPassTheCapacityFail) {
  const struct {
    std::int32_t compact;
    std::string_view text;
    std::string_view result;
  } cases[] = {
      {0, "select table from t", R"(select "TABLE" from t)"},
      {1, "create view v as select a from t", "create view v as\n select a from t\n"},
      // The list is longer than the text it comes from.
      {1, "create table t (x int, check (aaaaaaaa + bbbbbbbb + cccccccc > 0))",
       "T\nAAAAAAAA\nBBBBBBBB\nCCCCCCCC\n(aaaaaaaa+bbbbbbbb+cccccccc>0)"},
  };
  for (const auto& c : cases) {
    const auto size = static_cast<std::int32_t>(c.result.size());
    EXPECT_EQ(rewrite(release_71, c.text, c.compact, size).text, c.result);
    for (const std::int32_t capacity : {size - 1, size / 2, 0}) {
      const Rewritten r = rewrite(release_71, c.text, c.compact, capacity);
      EXPECT_EQ(r.length, 0) << c.text << " into " << capacity;
    }
  }
}

// The upgrade's texts run to hundreds of kilobytes: the copies of the text outgrow the
// scratch pool's first block.
TEST_F(SourceRewriter, LongTextsAreRewrittenWhole) {
  std::string text = "create view v as select a";
  std::string expected = "create view v as\n select a";
  for (int i = 0; i < 30'000; ++i) {
    text += ", value + 1";
    expected += ",\"VALUE\"+1";
  }
  text += " from t";
  expected += " from t\n";
  const Rewritten r = rewrite(release_71, text, 1, 400'000);
  EXPECT_EQ(r.length, static_cast<std::int32_t>(expected.size()));
  EXPECT_TRUE(r.text == expected);
}

TEST_F(SourceRewriter, CompactionRewritesTheInputAndKeepsTokensApart) {
  // Comments and line breaks go; two minus signs stay apart so that no comment begins.
  Rewritten r = rewrite(release_71, "create view v as select a - -1 -- note\n from t", 1);
  EXPECT_EQ(r.text, "create view v as\n select a- -1 from t\n");
  EXPECT_EQ(r.input, "create view v as select a- -1 from t");
  // A number touching a word gets a blank: the reduced text is longer, the input stays.
  r = rewrite(release_71, "create view v as select a from t where a=1and b=2", 1);
  EXPECT_EQ(r.text, "create view v as\n select a from t where a=1 and b=2\n");
  EXPECT_EQ(r.input, "create view v as select a from t where a=1and b=2");
}

TEST_F(SourceRewriter, RewritingNeedsTheScratchPool) {
  clrmem();
  const Rewritten r = rewrite(release_71, "select a from t", 0);
  EXPECT_EQ(r.length, 0);
  std::int32_t start = 5, length = 5;
  const std::string_view module = "CREATE MODULE M PROCEDURE P() BEGIN END; END MODULE";
  psmstm_c(&start, &length, rewriter_bytes("P"), 1, rewriter_bytes(module),
           static_cast<std::int32_t>(module.size()));
  EXPECT_EQ(length, 0);
  ASSERT_NE(getmem(), nullptr);
}

struct LocateCase {
  std::string_view name;
  std::string_view routine;  // the text located; empty: not found
};

TEST_F(SourceRewriter, LocatesOneRoutineOfAModule) {
  const std::string_view module =
      "CREATE MODULE M DECLARE PROCEDURE P ( ) BEGIN END ; "
      "FUNCTION \"f\"(x INTEGER) RETURN INTEGER RETURN x + 1;\n"
      "procedure q2(out y integer) begin set y = 2; end; END MODULE";
  const LocateCase cases[] = {
      {"P", "PROCEDURE P ( ) BEGIN END "},
      {"f", R"(FUNCTION "f"(x INTEGER) RETURN INTEGER RETURN x + 1)"},
      {"F", ""},
      {"Q2", "procedure q2(out y integer) begin set y = 2; end"},
      {"q2", ""},
      {"M", ""},
  };
  for (const LocateCase& c : cases) {
    std::int32_t start = -1, length = -1;
    psmstm_c(&start, &length, rewriter_bytes(c.name), static_cast<std::int32_t>(c.name.size()),
             rewriter_bytes(module), static_cast<std::int32_t>(module.size()));
    EXPECT_EQ(length, static_cast<std::int32_t>(c.routine.size())) << c.name;
    if (!c.routine.empty()) {
      EXPECT_EQ(module.substr(static_cast<std::size_t>(start), c.routine.size()), c.routine);
    }
  }
  // A text that does not parse locates nothing.
  const std::string_view broken = "CREATE MODULE M PROCEDURE P() BEGIN END END MODULE";
  std::int32_t start = 0, length = -1;
  psmstm(&start, &length, rewriter_bytes("P"), std::array<std::int32_t, 1>{1}.data(), rewriter_bytes(broken),
         std::array<std::int32_t, 1>{static_cast<std::int32_t>(broken.size())}.data());
  EXPECT_EQ(length, 0);
}

// Work buffers are records of the SQL pool, addressed by word index from its base.
TEST(UpgradeScratchMemory, BuffersAreSqlPoolRecords) {
  constexpr std::int32_t pool_words = 1 << 16;
  tavik::ReservedWordArray array(tavik::reserve_word_array(pool_words, std::size_t{1} << 24));
  ASSERT_NE(array, nullptr);
  std::int32_t* base = array.get();
  base[0] = 0x7FFFFFFF;  // extension budget
  std::int32_t size = pool_words;
  dgspc2_c(base, &size, -4);
  std::int32_t first = 0, second = 0;
  usemem_c(base, &first, 400'000);
  usemem_c(base, &second, 100);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  std::fill_n(base + first - 1, 100'000, 7);  // the whole block is the caller's
  EXPECT_EQ(base[first - 1 + 99'999], 7);
  usemem_c(base, &first, 0);
  EXPECT_EQ(first, 0);
  std::int32_t negative = 5;
  usemem_c(base, &negative, -1);
  EXPECT_EQ(negative, 0);
  const std::int32_t zero = 0;
  usemem(base, &second, &zero);
  EXPECT_EQ(second, 0);
  // The scratch pool can be set up again and cleared twice.
  tavik::MemPool* pool = getmem();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(getmem(), pool);
  clrmem();
  clrmem();
}

}  // namespace
}  // namespace upgrade_rewriter_test
