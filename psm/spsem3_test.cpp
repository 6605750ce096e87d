/*
 * Runs short SQL/PSM texts through the parser and then spsem3_c, and compares the diagnostics with
 * an expected list. SemanticPass installs a fake catalog, and its check() builds a new control
 * block, parses, runs the pass and returns what was reported; the table-driven tests feed it one
 * text after another. CollationOperands bypasses the parser: it builds symbols, references and
 * operation nodes by hand and calls spchkexpr3_c directly, so it has to call fresh() itself before
 * the first operand check. Both ways share the pool and the current control block, where
 * diagnostics pile up until fresh() replaces the block.
 */
#include "psm/spsem3.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/sptra3.h"

namespace tavik::psm {
namespace {

using SemanticDiagnostics = std::vector<std::pair<std::int32_t, std::string>>;

// Texts parsed and then checked by the semantic pass; the diagnostics in source order.
class SemanticPass : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
  }
  // A fresh control block and symbol table, so that the cases do not share declarations.
  void fresh() {
    // Only the control block is replaced; the record comes from the same pool as before, so
    // records made earlier stay valid. Diagnostics hang on the block, which is why a new one also
    // starts with an empty list.
    ccb_ = new_record(&pool_, ccb::bytes);
    // Starts at a value other than 0, so an spcst3_c that left the status untouched would not pass
    // for a success. The ASSERT below needs a function returning void, which is why fresh()
    // reports nothing to its caller.
    std::int32_t status = -1;
    spcst3_c(&status, &pool_, ccb_);
    ASSERT_EQ(status, 0);
  }
  // The parse must succeed with no diagnostics, so that everything returned comes from the
  // semantic pass and a syntax slip in a test text is not taken for a semantic finding. A refused
  // text still leaves the status at 0: violations are returned as a list of code and text pairs,
  // not as a status.
  SemanticDiagnostics check(const std::string& text) {
    fresh();
    EXPECT_EQ(parse(text), 0) << text;
    EXPECT_TRUE(diagnostic_entries().empty()) << text << ": the parse reported";
    std::int32_t status = -5;
    spsem3_c(&status, &pool_, ccb_);
    EXPECT_EQ(status, 0) << text;
    return diagnostic_entries();
  }
  // The parse tests' catalog, with O (OUT X), F2 (A, B), a function, and M, which modifies
  // SQL data.
  static compiler::fake::Catalog semantic_catalog() {
    // Static because the initializer of fake_ calls it while the fixture is still being
    // constructed. Names are entered in upper case although the test texts write them in lower
    // case; the expected diagnostics, such as NOSUCH for nosuch, show the folded form.
    compiler::fake::Catalog k = testing::routine_catalog();
    std::int32_t id = 700;
    for (const char* name : {"O", "F2", "M"}) {
      compiler::fake::Routine r;
      r.schema = "APP";
      r.name = name;
      // Counted up before use, so O gets 701, F2 702 and M 703. A name added to the list takes the
      // next number; keep the ids apart from the 800 and 900 used below.
      r.id = ++id;
      r.procedure = std::string(name) != "F2";
      // The mode 3 makes X the OUT parameter, on which the cases CALL o(1) and CALL o(a) in
      // StatementRules depend: the first passes a literal, the second an IN parameter, and neither
      // can receive a value.
      if (std::string(name) == "O") r.parameters.push_back({"X", 3});
      if (std::string(name) == "F2") {
        r.parameters = {{"A", 1}, {"B", 1}};
        r.result = {7, 10, 0};  // INTEGER
      }
      // Gives M the access class that a READS SQL DATA procedure may not call. O and F2 keep the
      // default of the fake.
      if (std::string(name) == "M") r.data_access = 4;
      k.routines.push_back(r);
    }
    // The trigger rules need a view beside the base table: AFTER is refused on VW and INSTEAD OF
    // is refused on TAB, while INSTEAD OF on VW is accepted.
    compiler::fake::Table view;
    view.schema = "APP";
    view.name = "VW";
    view.id = 800;
    view.view = true;
    compiler::fake::Column c;
    c.name = "C";
    view.columns.push_back(c);
    k.tables.push_back(view);
    // Lets NEXT_VALUE OF sq resolve, so that the deterministic function using it fails for its
    // determinism alone and not for an unknown name.
    compiler::fake::Sequence sequence;
    sequence.schema = "APP";
    sequence.name = "SQ";
    sequence.facts[0] = 900;
    k.sequences.push_back(sequence);
    // The hand-built operands of CollationOperands use these same ids, 137 and 138, without going
    // through a name. Two different ids are needed to produce a collation conflict.
    for (const auto& [name, id] : {std::pair<const char*, std::int32_t>{"GERMAN", 137}, {"DUTCH", 138}}) {
      compiler::fake::Collation collation;
      collation.schema = "APP";
      collation.name = name;
      collation.id = id;
      k.collations.push_back(collation);
    }
    return k;
  }
  // Held by the fixture so that the dictionary lives as long as the test that uses it. GoogleTest
  // constructs a new fixture for each test, so every test gets its own catalog.
  compiler::fake::FakeDictionary fake_{semantic_catalog()};
};

// An empty expected list means the text is accepted. The whole list is compared, so one diagnostic
// too many, a missing one or a different order fails the case.
struct SemanticCase {
  std::string text;
  SemanticDiagnostics expected;
};

// Condition values are checked for form and for repetition. '4500' is too short and '45a00' holds
// a lower-case letter, yet a leading blank before 45000 is tolerated. Repetition counts within one
// scope only: two declarations in the same block clash, while sibling blocks and the procedures of
// a module may reuse a value.
TEST_F(SemanticPass, ConditionsAndHandlers) {
  // The last cases tell the handler rules apart: a value twice in one handler gives -12704, the
  // same value in two handlers of a scope gives -12711, and SQLEXCEPTION mixed with a specific
  // SQLSTATE gives -12771. UNDO passes only once the block is ATOMIC.
  const std::vector<SemanticCase> cases = {
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE '00000'; END", {{-12769, " "}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE '4500'; END", {{-12708, "4500"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE '45a00'; END", {{-12708, "45a00"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE ' 45000'; END", {}},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CONDITION FOR SQLSTATE '45000'; "
       "DECLARE d CONDITION FOR SQLSTATE '45000'; END",
       {{-12707, "'45000'"}}},
      {"CREATE PROCEDURE p() BEGIN BEGIN DECLARE c CONDITION FOR SQLSTATE '45000'; END; "
       "BEGIN DECLARE d CONDITION FOR SQLSTATE '45000'; END; END",
       {}},
      {"CREATE MODULE m PROCEDURE a() BEGIN DECLARE c CONDITION FOR SQLSTATE '45000'; END; "
       "PROCEDURE b() BEGIN DECLARE c CONDITION FOR SQLSTATE '45000'; END; END MODULE",
       {}},
      {"CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '45000', SQLSTATE '45000' BEGIN END; END",
       {{-12704, "45000"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '45000' BEGIN END; "
       "DECLARE EXIT HANDLER FOR SQLSTATE '45000' BEGIN END; END",
       {{-12711, "45000"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION, SQLSTATE '45000' BEGIN END; END",
       {{-12771, " "}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE UNDO HANDLER FOR SQLEXCEPTION BEGIN END; END", {{-12779, ""}}},
      {"CREATE PROCEDURE p() BEGIN ATOMIC DECLARE UNDO HANDLER FOR SQLEXCEPTION BEGIN END; END", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.text), c.expected) << c.text;
}

TEST_F(SemanticPass, TypesOfDeclarationsAndExpressions) {
  // The declaration limits are probed just outside the range: length 0, 15001 against a maximum of
  // 15000, and scale 11 over precision 10. Argument counts in a diagnostic are padded to three
  // characters, so ROUND(x), which wants two arguments, reports "  2". Rows compare by the number
  // and types of their fields, not by field names. For OVERLAPS each side is checked on its own,
  // hence two -12838 for two bad pairs, while sides of unequal length give -12784 instead of
  // -12837.
  const std::vector<SemanticCase> cases = {
      {"CREATE PROCEDURE p() BEGIN DECLARE v CHAR(0); DECLARE w CHAR(15001); DECLARE z DECIMAL(10,11); END",
       {{-12768, " "}, {-12717, "15000"}, {-12718, ""}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE d DATE; SET d = d + INTERVAL '1' HOUR; END", {{-12748, " "}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE t TIME; SET t = t + INTERVAL '1' MINUTE; END", {}},
      {"CREATE PROCEDURE p() BEGIN DECLARE x INT; SET x = ABS(NULL); SET x = ROUND(x); END",
       {{-12736, "NUMERIC"}, {-12735, "  2"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE x INT; DECLARE t TIME; SET x = EXTRACT(YEAR FROM t); "
       "SET x = EXTRACT(DAY FROM t); END",
       {{-12278, ""}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE r ROW(a INT, b INT); DECLARE s ROW(a INT, b INT, c INT); "
       "IF r = s THEN CALL q(); END IF; END",
       {{-12784, ""}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE r ROW(a INT, b INT); DECLARE s ROW(c INT, d INT); "
       "IF r = s THEN SET r = s; END IF; END",
       {}},
      // Calls have their result types: REPEAT's text, UPPER's text, a qualified difference.
      {"CREATE PROCEDURE p() BEGIN DECLARE s VARCHAR(10); DECLARE x INT; SET x = REPEAT(s, 3) + 1; END",
       {{-12748, " "}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE s VARCHAR(10); SET s = UPPER(s) || REPLACE(s, 'ab', 'xyz'); END", {}},
      // Character and binary string arguments do not mix.
      {"CREATE PROCEDURE p() BEGIN DECLARE s VARCHAR(10); DECLARE b VARBINARY(4); DECLARE x INT; "
       "SET x = POSITION(s IN b); SET x = POSITION(b IN s); SET s = REPLACE(s, 'a', 'b'); END",
       {{-12214, "BINARY"}, {-12214, "CHARACTER"}}},
      // Literals are checked when they are used.
      {"CREATE PROCEDURE p() BEGIN DECLARE d DATE; SET d = DATE '2003-11-15'; SET d = DATE '2003-13-45'; END",
       {{-12280, ""}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE t TIMESTAMP; SET t = TIMESTAMP '2003-11-15 25:00:00'; END",
       {{-12280, ""}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE i INTERVAL YEAR TO MONTH; SET i = INTERVAL '1-06' YEAR TO MONTH; "
       "SET i = INTERVAL '1-13' YEAR TO MONTH; END",
       {{-12281, ""}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE b VARBINARY(4); SET b = X'0A1B'; SET b = X'0A1'; END", {{-12124, ""}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE f DOUBLE PRECISION; SET f = 1.5E3; SET f = 2E-7; SET f = 1E99999; END",
       {{-12122, ""}}},
      // OVERLAPS takes a start and an end, or a length that can be added to the start.
      {"CREATE PROCEDURE p() BEGIN DECLARE d DATE; DECLARE e DATE; "
       "IF (d, e) OVERLAPS (d, INTERVAL '1' DAY) THEN CALL q(); END IF; END",
       {}},
      {"CREATE PROCEDURE p() BEGIN DECLARE d DATE; DECLARE i INT; "
       "IF (d, i) OVERLAPS (d, d) THEN CALL q(); END IF; END",
       {{-12736, "DATETIME or INTERVAL"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE d DATE; DECLARE t TIME; "
       "IF (t, d) OVERLAPS (t, d) THEN CALL q(); END IF; END",
       {{-12838, " "}, {-12838, " "}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE d DATE; "
       "IF (d, d, d) OVERLAPS (d, d, d) THEN CALL q(); END IF; END",
       {{-12837, ""}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE d DATE; "
       "IF (d, d) OVERLAPS (d, d, d) THEN CALL q(); END IF; END",
       {{-12784, ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.text), c.expected) << c.text;

  // Adding a number to a row may bring further diagnostics besides the one for the operator, so
  // this case stays out of the table and asks only that -12781 with "+" is among them.
  const SemanticDiagnostics row_sum =
      check("CREATE PROCEDURE p() BEGIN DECLARE r ROW(a INT, b INT); DECLARE x INT; SET x = r + 1; END");
  EXPECT_NE(std::find(row_sum.begin(), row_sum.end(), std::pair<std::int32_t, std::string>{-12781, "+"}),
            row_sum.end());
}

TEST_F(SemanticPass, CollationsOfCharacterOperands) {
  // The text is left open on purpose: each case supplies the statements and the loop adds the
  // closing END. g is German, d is Dutch and n has no collation, which makes n comparable with
  // either.
  const std::string declared =
      "CREATE PROCEDURE p() BEGIN DECLARE g CHAR(10) COLLATE german; DECLARE d CHAR(10) COLLATE dutch; "
      "DECLARE n CHAR(10); DECLARE x INT; ";
  // Traced for the concatenations: g || d has the left collation, German, so comparing it with g
  // passes and with d fails. n || d has nothing on the left and becomes Dutch, so comparing it
  // with g fails. n || n has no collation at all and passes.
  const std::vector<SemanticCase> cases = {
      {"IF g = d THEN CALL q(); END IF;", {{-12637, ""}}},
      {"IF g = g OR g = n OR n = d THEN CALL q(); END IF;", {}},
      // A COLLATE on the operand replaces the declared collation.
      {"IF g = d COLLATE german THEN CALL q(); END IF;", {}},
      {"IF g COLLATE dutch = d THEN CALL q(); END IF;", {}},
      {"IF n COLLATE german = d THEN CALL q(); END IF;", {{-12637, ""}}},
      // Neither an assignment to a declared variable nor a concatenation compares collations.
      {"SET g = d; SET n = g || d;", {}},
      // A concatenation takes the left operand's explicit collation, else the right one's.
      {"IF g || d = g THEN CALL q(); END IF;", {}},
      {"IF g || d = d THEN CALL q(); END IF;", {{-12637, ""}}},
      {"IF n || d = g THEN CALL q(); END IF;", {{-12637, ""}}},
      {"IF n || n = g THEN CALL q(); END IF;", {}},
      // Every offending operation is reported, in order.
      {"IF g = d THEN SET x = 1; END IF; IF d > g THEN SET x = 2; END IF;", {{-12637, ""}, {-12637, ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(declared + c.text + " END"), c.expected) << c.text;
}

// Two rows are compared and assigned field by field, depth first; a scalar meets a row's
// first field; RETURN of a row gives one result item per field.
TEST_F(SemanticPass, RowsFieldByField) {
  // The row n nests a second row, so it counts as three fields: a, then c and e. It therefore
  // matches (1, 2, 3), is too long for the two fields of r, and meets the DATE of (1, 2, d) at e,
  // an INT.
  const std::string declared =
      "CREATE PROCEDURE p() BEGIN DECLARE x INT; DECLARE d DATE; DECLARE r ROW(a INT, b INT); "
      "DECLARE s ROW(a INT, b DATE); DECLARE n ROW(a INT, b ROW(c INT, e INT)); DECLARE one ROW(a DATE); "
      "DECLARE g CHAR(10) COLLATE german; DECLARE h CHAR(10) COLLATE dutch; "
      "DECLARE rg ROW(a CHAR(10) COLLATE german, b CHAR(10)); DECLARE rh ROW(a CHAR(10) COLLATE dutch, b "
      "CHAR(10)); ";
  // The collation cases show the pairing by position: rg = (g, h) compares German with German and
  // then an undeclared collation with Dutch, which passes, while rg = (h, g) already fails on its
  // first field. (g, g) = (h, h) holds two conflicts but expects a single diagnostic.
  const std::vector<SemanticCase> cases = {
      {"IF r = s THEN CALL q(); END IF;", {{-12748, " "}}},
      {"SET r = s;", {{-12748, " "}}},
      {"IF r = (x, x) THEN CALL q(); END IF;", {}},
      // A field written NULL cannot be compared; it can be assigned.
      {"IF r = (1, NULL) THEN CALL q(); END IF;", {{-12836, " "}}},
      {"SET r = (1, NULL);", {}},
      // A row field meets the other side's fields one by one.
      {"IF n = (1, 2, 3) THEN CALL q(); END IF;", {}},
      {"IF n = r THEN CALL q(); END IF;", {{-12784, ""}}},
      {"IF n = (1, 2, d) THEN CALL q(); END IF;", {{-12748, " "}}},
      // A scalar is matched against a row's first field; more fields are one too many.
      {"IF x = one THEN CALL q(); END IF;", {{-12748, " "}}},
      {"IF d = one THEN CALL q(); END IF;", {}},
      {"IF x = r THEN CALL q(); END IF;", {{-12784, ""}}},
      // Fields of different collations are not compared, and an operation says so once.
      {"IF (g, 1) = (h, 1) THEN CALL q(); END IF;", {{-12637, ""}}},
      {"IF (g, g) = (h, h) THEN CALL q(); END IF;", {{-12637, ""}}},
      {"IF (g, h) = (g, h) THEN CALL q(); END IF;", {}},
      {"IF rg = rh THEN CALL q(); END IF;", {{-12637, ""}}},
      {"IF rg = (g, h) THEN CALL q(); END IF;", {}},
      {"IF rg = (h, g) THEN CALL q(); END IF;", {{-12637, ""}}},
      // An assignment to a declared row takes any collation.
      {"SET rg = rh;", {}},
      {"SET r = (x, d);", {{-12748, " "}}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(declared + c.text + " END"), c.expected) << c.text;

  // The text of -12734 is the number of items the routine declares, not the number returned: three
  // returned against VALUES of two gives "  2", and two against three gives "  3". In RETURN (b,
  // a) both fields are of the wrong type, but only the DATE offered for the INT is reported.
  const std::vector<SemanticCase> returns = {
      {"CREATE FUNCTION f(a INT) RETURNS INT RETURN (a, a)", {{-12734, "  1"}}},
      {"CREATE FUNCTION f(a DATE) RETURNS INT RETURN a", {{-12736, "NUMERIC"}}},
      {"CREATE PROCEDURE p(a INT, b DATE) VALUES (INT, DATE) RETURN (a, b)", {}},
      // Each field is typed against its item; the first refusal ends the check.
      {"CREATE PROCEDURE p(a INT, b DATE) VALUES (INT, DATE) RETURN (b, a)", {{-12736, "NUMERIC"}}},
      {"CREATE PROCEDURE p(a INT, b DATE) VALUES (INT, DATE, INT) RETURN (a, b)", {{-12734, "  3"}}},
      {"CREATE PROCEDURE p(a INT, b DATE) VALUES (INT, DATE) RETURN (a, b, a)", {{-12734, "  2"}}},
  };
  for (const auto& c : returns) EXPECT_EQ(check(c.text), c.expected) << c.text;
}

// A temporary (symbol type 1) as an assignment target, and COLLATE on the operation node
// itself: the text does not produce these, so the operand records are built by hand.
class CollationOperands : public SemanticPass {
 protected:
  // Takes a count of 32-bit words, while new_record takes bytes, hence the factor 4. The result is
  // an offset into the pool, with 0 standing for a failed allocation.
  std::int32_t words(std::int32_t count) {
    const std::int32_t r = new_record(&pool_, count * 4);
    EXPECT_NE(r, 0);
    return r;
  }
  std::int32_t symbol_of_type(std::int32_t type) {
    const std::int32_t s = words(symbol::name + 2);
    set(s, symbol::type, type);
    return s;
  }
  // A reference to a new symbol of the type with a data type of the code and collation.
  std::int32_t operand(std::int32_t symbol_type, std::int32_t code, std::int32_t collation = 0,
                       std::int32_t explicit_flag = 0) {
    // Builds the chain spchkexpr3_c follows: the returned reference names the symbol, and the
    // symbol's first attribute is its data type. Collation 0 means that none is declared. Each
    // call makes a new symbol, so two operands never share a type record.
    const std::int32_t s = symbol_of_type(symbol_type);
    const std::int32_t t = words(attribute_words(attribute::data_type));
    set(t, attribute::kind, attribute::data_type);
    set(t, type_word::usage, type_usage::declared);
    set(t, type_word::code, code);
    set(t, type_word::length, 10);
    set(t, type_word::collation, collation);
    set(t, type_word::explicit_collation, explicit_flag);
    set(s, symbol::attributes, t);
    return reference_to(s);
  }
  std::int32_t reference_to(std::int32_t s) {
    const std::int32_t r = words(attribute_words(attribute::reference));
    set(r, attribute::kind, attribute::reference);
    set(r, attribute::symbol, s);
    return r;
  }
  // An operation node, with COLLATE naming the collation id when it is not 0.
  std::int32_t operation(std::int32_t kind, std::int32_t collation = 0) {
    // The source position 7 is arbitrary but fixed: a diagnostic raised for the node leaves it in
    // the control block's error position, where the assignment test looks for it.
    const std::int32_t n = words(node::words);
    set(n, node::kind, kind);
    set(n, node::source, 7);
    // A COLLATE is attached as the parser's tree would be read: a reference on the node's
    // attribute chain leads to a symbol whose identifier is the collation id. With 0 the chain is
    // not set here.
    if (collation != 0) {
      const std::int32_t c = symbol_of_type(33);
      set(c, symbol::identifier, collation);
      set(n, node::attributes, reference_to(c));
    }
    return n;
  }
  // Goes back from a reference to its type record. This holds for operands made by operand(),
  // which puts the data type first on the symbol's chain.
  std::int32_t type_of(std::int32_t reference) { return get(get(reference, attribute::symbol), symbol::attributes); }
  // Receives the type of each operation checked. It is made once per test and survives fresh(),
  // since the pool owns it and not the control block, so read it only after the call that is meant
  // to fill it.
  std::int32_t result_ = 0;
  // No text is parsed in these tests, so the control block that check() would have made is made
  // here, after the base class has set up the pool.
  void SetUp() override {
    SemanticPass::SetUp();
    fresh();
    result_ = words(attribute_words(attribute::data_type));
    set(result_, attribute::kind, attribute::data_type);
  }
};

TEST_F(CollationOperands, ATemporaryTakesTheCollationAssignedToIt) {
  constexpr std::int32_t assignment = 135;
  constexpr std::int32_t untyped = 39;
  constexpr std::int32_t character = 1;
  // The target starts without a type of its own. Its type record is changed in place by the check,
  // so target_type, fetched once, shows the code and collation after every later call.
  const std::int32_t target = operand(1, untyped);
  const std::int32_t target_type = type_of(target);
  spchkexpr3_c(&pool_, ccb_, result_, target, operation(assignment), operand(17, character, 137, 0));
  EXPECT_EQ(get(target_type, type_word::code), character);
  EXPECT_EQ(get(target_type, type_word::collation), 137);
  EXPECT_EQ(get(target_type, type_word::explicit_collation), 0);
  EXPECT_TRUE(diagnostic_entries().empty());
  // Another collation is refused and does not replace the one the temporary has.
  spchkexpr3_c(&pool_, ccb_, result_, target, operation(assignment), operand(17, character, 138, 1));
  // The first assignment fixed the temporary at 137, so the source with 138 conflicts even though
  // its collation is marked explicit.
  EXPECT_EQ(diagnostic_entries(), (SemanticDiagnostics{{-12637, ""}}));
  EXPECT_EQ(get(ccb_, ccb::error_position), 7);
  EXPECT_EQ(get(target_type, type_word::collation), 137);

  // The node's own COLLATE wins over the source's and is explicit.
  const std::int32_t named = operand(1, untyped);
  // A second temporary is needed because the first already has a collation and would refuse 138.
  // The source offers 137 as not explicit; reading back 138 with the explicit flag at 1 shows that
  // both came from the node.
  spchkexpr3_c(&pool_, ccb_, result_, named, operation(assignment, 138), operand(17, character, 137, 0));
  EXPECT_EQ(get(type_of(named), type_word::collation), 138);
  EXPECT_EQ(get(type_of(named), type_word::explicit_collation), 1);
  // The one entry is the refusal from the earlier assignment. No fresh() has run since, so a count
  // still at 1 means the COLLATE added nothing.
  EXPECT_EQ(diagnostic_entries().size(), 1U) << "an assignment takes a COLLATE";
}

TEST_F(CollationOperands, ACollateOnAnOperationNode) {
  struct Case {
    const char* what;
    std::int32_t kind;
    std::int32_t code;
    SemanticDiagnostics expected;
  };
  // The same COLLATE is tried on four operations. The sum and the character comparison refuse it,
  // the numeric comparison reports nothing, and the concatenation accepts it and passes it on to
  // its result.
  const std::vector<Case> cases = {
      {"sum of numbers", 124, 7, {{-12636, ""}}},
      {"comparison of numbers", 8, 7, {}},
      {"comparison of characters", 8, 1, {{-12636, ""}}},
      {"concatenation", 19, 1, {}},
  };
  for (const auto& c : cases) {
    // Without a new control block the refusal of the first case would still be listed when the
    // second, which expects none, is compared.
    fresh();
    // Both operands are built without a collation, so one found in the result can only stem from
    // the node.
    spchkexpr3_c(&pool_, ccb_, result_, operand(17, c.code), operation(c.kind, 137), operand(17, c.code));
    EXPECT_EQ(diagnostic_entries(), c.expected) << c.what;
    if (c.kind == 19) {
      EXPECT_EQ(get(result_, type_word::collation), 137);
      EXPECT_EQ(get(result_, type_word::explicit_collation), 1);
    }
  }
}

TEST_F(SemanticPass, StatementRules) {
  // The first two texts hold the same two errors in swapped order, which pins the order to the
  // source and not to the kind of rule. One statement can break two rules: the SELECT INTO is
  // reported for its data access and again for determinism. 2147483647 is the largest size that
  // converts; one more is refused with its digits as text, and a parameter is refused by name
  // because only a literal counts. A bare CALL m() passes, since no enclosing routine limits its
  // access.
  const std::vector<SemanticCase> cases = {
      // Every error is reported, in source order.
      {"CREATE PROCEDURE p() READS SQL DATA BEGIN SIGNAL SQLSTATE '00000'; INSERT INTO t VALUES (1, 2, 3); "
       "END",
       {{-12769, " "}, {-12777, "INSERT"}}},
      {"CREATE PROCEDURE p() READS SQL DATA BEGIN INSERT INTO t VALUES (1, 2, 3); SIGNAL SQLSTATE '00000'; "
       "END",
       {{-12777, "INSERT"}, {-12769, " "}}},
      {"CREATE FUNCTION f() RETURNS DATE DETERMINISTIC RETURN CURRENT_DATE", {{-12832, ""}}},
      {"CREATE FUNCTION f() RETURNS VARCHAR(20) DETERMINISTIC RETURN CURRENT_USER", {}},
      {"CREATE FUNCTION f() RETURNS INT DETERMINISTIC RETURN NEXT_VALUE OF sq", {{-12832, ""}}},
      // The catalog's F2 is not deterministic.
      {"CREATE FUNCTION f() RETURNS INT DETERMINISTIC RETURN f2(1, 2)", {{-12832, ""}}},
      {"CREATE FUNCTION f() RETURNS INT DETERMINISTIC BEGIN DECLARE x INT; SELECT a INTO x FROM t; RETURN x; "
       "END",
       {{-12776, "A SELECT INTO"}, {-12832, ""}}},
      {"CREATE PROCEDURE p() RETURN 1", {{-12729, "RETURN"}}},
      {"CREATE FUNCTION f(a INT) RETURNS INT RETURN (a, a)", {{-12734, "  1"}}},
      {"CREATE PROCEDURE p(IN a INT) SET a = 1", {{-12722, "A"}}},
      // The catalog's Q takes no parameters.
      {"CREATE PROCEDURE p() CALL q(1)", {{-12735, "  0"}}},
      {"CREATE PROCEDURE p() BEGIN DECLARE x INT; SET x = f2(1); END", {{-12735, "  2"}}},
      {"CREATE PROCEDURE p(IN a INT) BEGIN CALL o(1); CALL o(a); END", {{-12728, "OUT"}, {-12727, "A"}}},
      {"CREATE PROCEDURE p() READS SQL DATA CALL m()", {{-12775, "modifies SQL data"}}},
      {"CREATE PROCEDURE p() SET TRANSACTION DIAGNOSTICS SIZE 0", {{-12846, "0"}}},
      {"CREATE PROCEDURE p() SET TRANSACTION DIAGNOSTICS SIZE 5", {}},
      {"CREATE PROCEDURE p() SET TRANSACTION DIAGNOSTICS SIZE 2147483647", {}},
      {"CREATE PROCEDURE p() SET SESSION DIAGNOSTICS SIZE 2147483648", {{-12846, "2147483648"}}},
      {"CREATE PROCEDURE p(IN a INT) SET TRANSACTION DIAGNOSTICS SIZE a", {{-12846, "A"}}},
      {"CALL m()", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.text), c.expected) << c.text;
}

TEST_F(SemanticPass, TriggerRules) {
  // A text breaking two rules reports both: COMMIT in a block that is not ATOMIC gives -12803 for
  // the block, then -12841 for the statement. An unknown table is named as the text qualified it,
  // NOSUCH or APP.NOSUCH. Transition tables are readable names but no targets for UPDATE, DELETE
  // or INSERT, and the diagnostic says OLD or NEW rather than the alias ot or nt.
  const std::vector<SemanticCase> cases = {
      {"CREATE TRIGGER t AFTER UPDATE ON tab BEGIN ATOMIC COMMIT; END",
       {{-12841, "A transaction statement"}}},
      {"CREATE TRIGGER t AFTER UPDATE ON tab BEGIN COMMIT; END",
       {{-12803, ""}, {-12841, "A transaction statement"}}},
      {"CREATE TRIGGER t BEFORE UPDATE ON tab REFERENCING OLD TABLE AS o FOR EACH STATEMENT CALL q()",
       {{-12839, "Referencing old table"}}},
      {"CREATE TRIGGER t BEFORE INSERT ON tab REFERENCING OLD TABLE AS o CALL q()", {{-12801, ""}}},
      {"CREATE TRIGGER t AFTER INSERT ON tab FOR EACH ROW CALL q()", {{-12800, "ROW triggers"}}},
      {"CREATE TRIGGER t AFTER UPDATE OF (c, c) ON tab CALL q()", {{-12806, ""}}},
      {"CREATE TRIGGER t AFTER UPDATE ON nosuch CALL q()", {{-12200, "NOSUCH"}}},
      {"CREATE TRIGGER t AFTER UPDATE ON app.nosuch CALL q()", {{-12200, "APP.NOSUCH"}}},
      {"CREATE TRIGGER t AFTER UPDATE OF (c) ON tab CALL q()", {}},
      {"CREATE TRIGGER t AFTER UPDATE ON vw CALL q()", {{-12808, ""}}},
      {"CREATE TRIGGER t INSTEAD OF UPDATE ON tab CALL q()", {{-12809, ""}}},
      {"CREATE TRIGGER t INSTEAD OF UPDATE ON vw CALL q()", {}},
      {"CREATE TRIGGER t AFTER UPDATE ON tab REFERENCING NEW TABLE AS nt FOR EACH STATEMENT UPDATE nt SET c "
       "= 0",
       {{-12807, "NEW"}}},
      {"CREATE TRIGGER t AFTER UPDATE ON tab REFERENCING OLD TABLE AS ot FOR EACH STATEMENT DELETE FROM ot",
       {{-12807, "OLD"}}},
      {"CREATE TRIGGER t AFTER UPDATE ON tab REFERENCING OLD TABLE AS ot FOR EACH STATEMENT INSERT INTO ot "
       "VALUES (1)",
       {{-12807, "OLD"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tavik::psm
