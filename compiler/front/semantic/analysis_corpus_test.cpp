// End to end: every statement of the parser's corpus and a corpus of expressions of every
// kind the grammar builds go through the compile driver in analyse-only mode, with every
// analyser replaced by a stand-in that only notes its call (the corpora name no catalog).
// No statement may end in an internal error, and every expression node must reach the
// analyser that its kind names.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/parser/statement_corpus_test_support.h"
#include "compiler/front/semantic/test_binder.h"
#include "compiler/front/semantic/walk_test_support.h"
#include "compiler/front/tree/expression_layout.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;

// Shared by both corpus tests below. The first needs these statements, together with the parser's
// corpus, to produce the expression kinds it expects. The second recognises some of them by their
// opening characters, so a change to the start of a statement, or to the number of faulty operands
// in it, has to be matched in its table of rows.
constexpr std::string_view expressions[] = {
    "SELECT A + B - C * D / E, F || G, -H, +I FROM T WHERE A = 1 AND (B <> 2 OR C < 3) AND D > 4 AND E <= 5 "
    "AND F >= 6",
    "SELECT COUNT(*), COUNT(DISTINCT A), AVG(B), SUM(C), MAX(D), MIN(E) FROM T GROUP BY F HAVING SUM(C) > 1",
    "SELECT A FROM T WHERE B LIKE 'ab%' AND C NOT LIKE 'x_' ESCAPE '!' AND D IS NULL AND E IS NOT NULL",
    "SELECT A FROM T WHERE EXISTS (SELECT B FROM U) AND A IN (SELECT C FROM V) AND A > ALL (SELECT D FROM W) "
    "AND A NOT IN (1, 2) AND A BETWEEN 1 AND 9",
    "SELECT (SELECT MAX(B) FROM U), CAST(A AS CHAR(10)), CASE WHEN A = 1 THEN 'x' ELSE 'y' END, "
    "CASE B WHEN 1 THEN 2 END, NULLIF(A, 1), COALESCE(A, B, 0) FROM T",
    "SELECT CURRENT_DATE, LOCALTIME, LOCALTIMESTAMP, CURRENT_TIME, CURRENT_TIMESTAMP, USER, SESSION_USER, "
    "CURRENT_PROGRAM, :H, ? FROM T",
    "SELECT UPPER(A), LOWER(A), SOUNDEX(A), ASCII_CHAR(1), UNICODE_CHAR(1), CHAR_LENGTH(A), OCTET_LENGTH(A), "
    "BIT_LENGTH(A), ASCII_CODE(A), UNICODE_CODE(A), DAYOFWEEK(D), DAYOFYEAR(D), WEEK(D), NORMALIZE(A) FROM T",
    "SELECT SUBSTRING(A FROM 1 FOR 2), SUBSTRING(A FROM 2), TRIM(A), TRIM(LEADING 'x' FROM A), "
    "POSITION('a' IN A), EXTRACT(YEAR FROM D), TAIL(A, 2), REPLACE(A, 'a', 'b'), PASTE(A, 1, 2, 'c'), "
    "REPEAT(A, 3) FROM T",
    "SELECT ABS(A), SIGN(A), FLOOR(A), CEILING(A), DACOS(A), DASIN(A), DATAN(A), DCOS(A), DCOT(A), "
    "DDEGREES(A), "
    "DEXP(A), DLOG(A), DLOG10(A), DRADIANS(A), DSIN(A), DSQRT(A), DTAN(A), IRAND(), MOD(A, 2), ROUND(A, 2), "
    "TRUNCATE(A, 1), DATAN2(A, B), DPOWER(A, 2) FROM T",
    "SELECT A FROM T WHERE (A, B) OVERLAPS (C, D)",
    "UPDATE T SET A = DEFAULT, B = NULL, C = C + 1 WHERE D = 1",
    "INSERT INTO T (A, B) VALUES (1, 'x')",
};

// The analyser of each expression kind that has one.
std::string_view analyser_of(std::int32_t kind) {
  // Membership test for kinds that are scattered, where the range test below would take in kinds
  // of other analysers.
  const auto in = [kind](std::initializer_list<std::int32_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  const auto between = [kind](std::int32_t low, std::int32_t high) { return kind >= low && kind <= high; };
  // The ranges and lists are tried before the switch, so a kind listed in both would get the
  // answer given here. For example, kind 12 falls in 10 to 15 and yields qmabix, while 22 passes
  // every test and is settled by the switch as qmaex.
  if (kind == 0) return "qmaasg";
  if (between(1, 5) || in({8, 9}) || between(10, 15) || in({102, 103})) return "qmabix";
  if (in({6, 7, 24, 25, 38, 39, 40, 41, 42, 48, 53, 54, 61, 71, 72, 73, 74, 76, 77, 78, 101}))
    return "qmaunx";
  if (between(16, 20)) return "qmasfn";
  if (between(64, 70) || between(80, 95)) return "qmamfn";
  if (between(49, 52)) return "qmastf";
  switch (kind) {
    case 21:
      return "qmalik";
    case 22:
      return "qmaex";
    case 23:
      return "qmaisn";
    case 26:
      return "qmaque";
    case 27:
      return "qmbndc";
    case 29:
      return "qmaval";
    case 30:
      return "qmahos";
    case 31:
      return "qmausr";
    case 32:
    case 97:
      return "qmanul";
    case 35:
      return "qmacst";
    case 36:
      return "qmacas";
    case 43:
      return "qmasub";
    case 44:
      return "qmatrm";
    case 62:
      return "qmaext";
    case 63:
      return "qmapos";
    case 75:
      return "qmaseq";
    case 96:
      return "qmaovl";
    case 98:
      return "qmaufn";
    default:
      return "";
  }
}

struct Noted {
  std::string_view routine;
  std::int32_t kind;
};
std::vector<Noted>& noted() {
  static std::vector<Noted> calls;
  return calls;
}

// Each name gives a separate function with the analyser's plain signature, so the routine's name
// needs no argument of its own. The parameter must be a named array with static storage, since a
// string literal is not allowed as a template argument.
template <const char* name>
void note(CompileContext* c, std::int32_t node) {
  // The kind is read at the moment of the call, so the note records what the analyser was handed,
  // even if the node is rewritten later.
  noted().push_back({name, get_word(*c, node, expr::kind)});
}
// Adapter for analysers that also take the analysis context, which is ignored here.
template <const char* name>
void note_with_context(CompileContext* c, std::int32_t node, std::int32_t*) {
  note<name>(c, node);
}

constexpr char qmaasg_[] = "qmaasg", qmabix_[] = "qmabix", qmaunx_[] = "qmaunx", qmasfn_[] = "qmasfn",
               qmalik_[] = "qmalik", qmaex_[] = "qmaex", qmaisn_[] = "qmaisn", qmaque_[] = "qmaque",
               qmbndc_[] = "qmbndc", qmaval_[] = "qmaval", qmahos_[] = "qmahos", qmausr_[] = "qmausr",
               qmanul_[] = "qmanul", qmaseq_[] = "qmaseq", qmacst_[] = "qmacst", qmacas_[] = "qmacas",
               qmasub_[] = "qmasub", qmatrm_[] = "qmatrm", qmastf_[] = "qmastf", qmaext_[] = "qmaext",
               qmapos_[] = "qmapos", qmamfn_[] = "qmamfn", qmaovl_[] = "qmaovl", qmaufn_[] = "qmaufn";

class AnalysisCorpusTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    noted().clear();
    analysis::AnalyserTable& t = scope_.table();
    t.qmaasg = note_with_context<qmaasg_>;
    t.qmabix = note<qmabix_>;
    t.qmaunx = note<qmaunx_>;
    t.qmasfn = note_with_context<qmasfn_>;
    t.qmalik = note<qmalik_>;
    t.qmaex = note<qmaex_>;
    t.qmaisn = note<qmaisn_>;
    // Written as a lambda because this analyser takes two more arguments than note accepts; the
    // node alone is passed on.
    t.qmaque = [](CompileContext* c, std::int32_t node, std::int32_t, std::int32_t*) {
      note<qmaque_>(c, node);
    };
    t.qmbndc = note_with_context<qmbndc_>;
    // Column lookup does nothing, so the names in the corpora need no tables behind them. Column
    // nodes are still noted, through qmbndc above.
    t.qmacol = [](CompileContext*, std::int32_t, std::int32_t*) {};
    t.qmaval = note<qmaval_>;
    t.qmahos = note_with_context<qmahos_>;
    t.qmausr = note<qmausr_>;
    t.qmanul = note<qmanul_>;
    // This analyser returns a value, so note cannot be installed directly.
    t.qmaseq = [](CompileContext* c, std::int32_t node) -> std::int32_t {
      note<qmaseq_>(c, node);
      return 0;
    };
    t.qmacst = note<qmacst_>;
    t.qmacas = note<qmacas_>;
    t.qmasub = note<qmasub_>;
    t.qmatrm = note<qmatrm_>;
    t.qmastf = note<qmastf_>;
    t.qmaext = note<qmaext_>;
    t.qmapos = note<qmapos_>;
    t.qmamfn = note<qmamfn_>;
    // OVERLAPS must not be left for the walk to take up again.
    t.qmaovl = [](CompileContext* c, std::int32_t node) {
      // Must come before the kind is overwritten: noted afterwards, the node would appear as kind
      // 0, for which analyser_of names qmaasg, and the comparison would fail.
      note<qmaovl_>(c, node);
      set_word(*c, node, expr::kind, 0);
    };
    t.qmaufn = note<qmaufn_>;
    t.qmajty = [](CompileContext*, std::int32_t) {};
    t.qmatdf = [](CompileContext*, std::int32_t, std::int32_t*, std::int32_t) {};
    t.qmxfrm = [](CompileContext*, std::int32_t, std::int32_t*, std::int32_t*) {};
    t.qmstar = [](CompileContext*, std::int32_t, std::int32_t*) {};
    t.qmslnk = [](CompileContext*, std::int32_t*) {};
    t.qmasel = [](CompileContext*, std::int32_t, std::int32_t*) {};
    t.qmagrp = [](CompileContext*, std::int32_t) {};
    t.qmaoby = [](CompileContext*, std::int32_t, std::int32_t) {};
    t.qmauco = [](CompileContext*, std::int32_t) {};
    t.qmauni = [](CompileContext*, std::int32_t, std::int32_t*) {};
    t.qmavie = [](CompileContext*, std::int32_t, const std::int32_t*) {};
    t.qmasch = [](CompileContext*, std::int32_t) {};
    t.qmalod = [](CompileContext*, std::int32_t) {};
    t.qmtvie = [](CompileContext*, std::int32_t*) {};
  }
  ct::AnalyserScope scope_;
};

// Checks the distribution in both directions. Each noted call must have gone to the analyser of
// its node's kind, and over all statements together the kinds seen must equal the kinds expected.
// The second check catches a kind that is never handed over, which the first cannot notice.
TEST_F(AnalysisCorpusTest, EveryExpressionReachesTheAnalyserOfItsKind) {
  std::set<std::int32_t> kinds;
  const auto run = [&](std::string_view sql) {
    SCOPED_TRACE(sql);
    const ct::Compiled r = compile(sql);
    EXPECT_FALSE(r.internal_error);
    EXPECT_EQ(r.codes, std::vector<std::int32_t>{});
    for (const Noted& call : noted()) {
      EXPECT_EQ(call.routine, analyser_of(call.kind)) << "kind " << call.kind;
      kinds.insert(call.kind);
    }
    // Cleared after each statement so that a wrong call is reported under the SQL that caused it,
    // while kinds goes on collecting across statements.
    noted().clear();
  };
  for (std::string_view sql : ct::statement_corpus) run(sql);
  for (std::string_view sql : expressions) run(sql);

  std::set<std::int32_t> expected;
  // Derives the expected kinds from analyser_of itself, so a new case there is demanded of the
  // corpora at once, provided its kind lies within this bound.
  for (std::int32_t kind = 0; kind <= expr::kind_code::not_below_prefix_bound; ++kind) {
    if (!analyser_of(kind).empty()) expected.insert(kind);
  }
  // Not in the corpora: IS NULL nodes (analysis and the optimizer make them), sequence
  // values and calls of user-defined functions (both need a catalog), and the
  // prefix-bound kinds, which the walk rewrites before their analyser sees them.
  for (std::int32_t kind : {23, 75, 98, 102, 103}) expected.erase(kind);
  // A kind removed from the expected set above must also stay absent: if a corpus statement starts
  // to produce one, it turns up in unexpected.
  std::vector<std::int32_t> missing, unexpected;
  // set_difference needs both ranges sorted, which std::set guarantees.
  std::set_difference(expected.begin(), expected.end(), kinds.begin(), kinds.end(),
                      std::back_inserter(missing));
  std::set_difference(kinds.begin(), kinds.end(), expected.begin(), expected.end(),
                      std::back_inserter(unexpected));
  EXPECT_EQ(missing, std::vector<std::int32_t>{});
  EXPECT_EQ(unexpected, std::vector<std::int32_t>{});
}

}  // namespace

// --- End to end against the fake dictionary ---------------------------------------------------

namespace {

// The tables the corpora name, all in APP and owned by the current ident.
fake::Catalog corpus_catalog() {
  fake::Catalog k;
  k.path = {"APP"};
  k.ident = "ALICE";
  // Raised before each use, so the first table gets 1501, the next 1502, and no two tables share
  // an id.
  std::int32_t id = 1500;
  for (const ct::CorpusTable& corpus : ct::corpus_tables()) {
    fake::Table t;
    t.schema = "APP";
    t.name = std::string(corpus.name);
    t.owner = "ALICE";
    t.id = ++id;
    t.primary_key_id = t.id;
    std::int32_t offset = 0;
    for (std::string_view c : corpus.columns) {
      fake::Column column;
      column.name = std::string(c);
      // Columns follow one another in steps of four bytes: the third column of a table starts at
      // offset 8.
      column.record_offset = offset;
      offset += 4;
      t.columns.push_back(column);
    }
    k.tables.push_back(t);
  }
  fake::Index index;
  index.name = "I";
  index.id = 1;
  index.columns = {{1, 0, 0}};
  k.tables.front().indexes.push_back(index);
  return k;
}

class EndToEndCorpusTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    fake_.install();
  }
  fake::FakeDictionary fake_{corpus_catalog()};
};

// Every statement of both corpora compiles without an internal error; those that break a
// rule of analysis against this catalog (every column an INTEGER) get exactly the
// diagnostics below, and every other statement none.
TEST_F(EndToEndCorpusTest, EveryStatementGetsTheDiagnosticsOfItsRow) {
  // The codes are compared as a whole list, so their order and repetitions count.
  struct Row {
    std::string_view starts;  // the statement's first characters
    std::vector<std::int32_t> codes;
  };
  // The rows built with parentheses repeat one code: (12, -12214) is twelve times -12214, whereas
  // braces would make a list of two numbers. Twelve of the fourteen calls in the UPPER statement
  // are refused, ASCII_CHAR(1) and UNICODE_CHAR(1) being accepted; all ten in the SUBSTRING
  // statement are.
  const std::vector<Row> rows = {
      {"CREATE VIEW V (X, Y) AS SELECT A, COUNT(*)", {-12254}},     // grouped: no check option
      {"SELECT * FROM {ORDER} T {INDEX I} X NATURAL JOIN U", {-12245}},  // FOR UPDATE of a join
      {"SELECT A FROM T UNION ALL SELECT B FROM U UNION (V", {-12244}},  // 1 column against 3
      {"SELECT A + B - C * D / E, F || G", {-12215, -12215}},            // || of integers
      {"SELECT A FROM T WHERE B LIKE", {-12216, -12215}},
      {"SELECT CURRENT_DATE, LOCALTIME", {-12202, -12264, -12264}},      // no column CURRENT_PROGRAM; markers
      {"SELECT UPPER(A)", std::vector<std::int32_t>(12, -12214)},        // string functions of integers
      {"SELECT SUBSTRING(A FROM 1 FOR 2)", std::vector<std::int32_t>(10, -12214)},
      {"SELECT A FROM T WHERE (A, B) OVERLAPS", {-12215, -12215}},
      {"INSERT INTO T (A, B) VALUES (1, 'x')", {-12234}},
  };
  const auto expected = [&](std::string_view sql) {
    // The first matching row wins, so an opening must be long enough to fit its own statement
    // only. "SELECT A FROM T WHERE" would also claim the EXISTS statement, which has to compile
    // without diagnostics.
    for (const Row& row : rows) {
      // substr stops at the end of a statement shorter than the opening, which then simply does
      // not match.
      if (sql.substr(0, row.starts.size()) == row.starts) return row.codes;
    }
    return std::vector<std::int32_t>{};
  };
  const auto run = [&](std::string_view sql) {
    SCOPED_TRACE(sql);
    const ct::Compiled r = compile(sql);
    EXPECT_FALSE(r.internal_error);
    EXPECT_EQ(r.codes, expected(sql));
  };
  for (std::string_view sql : ct::statement_corpus) run(sql);
  for (std::string_view sql : expressions) run(sql);
}

}  // namespace
