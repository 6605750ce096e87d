// Tests of the LR parser over the test language's generated tables: actions and the value
// stack, PrsCheck, and the error repair kinds 1 to 5 with their texts.
#include "runtime/parse/parser.h"

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/parse/toolkit_fixture.h"

namespace {

using namespace tavik;

struct Outcome {
  std::vector<std::int32_t> actions;
  std::vector<std::int32_t> kinds;
  std::vector<std::string> messages;
  std::vector<std::string> repairs;
  std::vector<std::string> expected;
  std::vector<std::int32_t> offsets;
};

class ParserTest : public ToolkitTest {
 protected:
  // Runs the calling protocol of the grammar drivers over text.
  Outcome parse(const std::string& text, const PrsTableSet& grammar = calcgrm) {
    Outcome out;
    text_ = text;
    Scanner* s = ScnCreate(&pool_, &calclex);
    Parser* p = PrsCreate(&pool_, &grammar);
    ScnBuffer(s, text_.data());
    ScnSize(s, static_cast<std::int32_t>(text_.size()));
    std::int32_t token = ScnScan(s);
    for (;;) {
      const std::int32_t r = PrsParse(p, token);
      if (r > 0) {
        out.actions.push_back(r);
        continue;
      }
      if (r < 0) {
        ErrRecord* chain = PrsError(p, s);
        for (ErrRecord* e = chain; e != nullptr; e = ErrNext(e)) {
          out.kinds.push_back(ErrAction(e));
          out.messages.push_back(ErrString(e));
          out.repairs.push_back(ErrRepair(e));
          out.expected.push_back(ErrExpect(e));
          out.offsets.push_back(ErrOffset(e));
        }
        ErrDestroy(chain);
        break;
      }
      if (token == token_end) break;
      token = ScnScan(s);
    }
    PrsDestroy(p);
    ScnDestroy(s);
    EXPECT_EQ(stats_[0], 0) << "everything went back to the pool";
    return out;
  }
  std::string text_;
};

TEST_F(ParserTest, ActionsOfACorrectInput) {
  const Outcome o = parse("LET x := 1 + 2");
  EXPECT_TRUE(o.kinds.empty());
  // name, primary(NUMBER), factor, term, expr, primary, factor, expr + term, statement,
  // statements, program.
  EXPECT_EQ(o.actions, (std::vector<std::int32_t>{62, 53, 50, 47, 43, 53, 50, 47, 44, 5, 2, 1}));
}

// A state that reduces whatever the token reduces without the test for a shift: the same
// tables without those marks, which test every state for a shift, parse every input alike,
// its repairs and expected tokens included.
TEST_F(ParserTest, StatesThatReduceWhateverTheTokenParseAsWithoutTheirMarks) {
  const std::vector<std::int16_t> unmarked_states(std::size_t{1} << 15, 0);  // states are 16-bit
  PrsTableSet unmarked = calcgrm;
  unmarked.treduce = unmarked_states.data();
  for (const char* text : {"LET x := 1 + 2 * - ( 3 - y.z ) ; PRINT COUNT ( * ) , SUBSTRING ( a , 1 , 2 )",
                           "IF x > 1 AND NOT y IS NULL THEN PRINT 1 ELSIF x = 2 THEN PRINT 2 END IF",
                           "SELECT * FROM t WHERE a <> 1 OR b IS NOT NULL ; VAR v DECIMAL ( 5 , 2 )",
                           "PIRNT x + 1 ; PRINT 2", "PRINT ( 1 * ( 2 + 3 ; PRINT 2", "LET x := ( 1 + 2 * 3",
                           "LET x = 5 ; IF x > 1 y := 2 END IF", "LET ) := 1", "PRINT ( THEN THEN THEN"}) {
    const Outcome marked = parse(text);
    const Outcome plain = parse(text, unmarked);
    EXPECT_EQ(marked.actions, plain.actions) << text;
    EXPECT_EQ(marked.kinds, plain.kinds) << text;
    EXPECT_EQ(marked.messages, plain.messages) << text;
    EXPECT_EQ(marked.repairs, plain.repairs) << text;
    EXPECT_EQ(marked.expected, plain.expected) << text;
    EXPECT_EQ(marked.offsets, plain.offsets) << text;
  }
}

// Nesting deeper than a parser's first stacks moves them, with the saved configurations, to
// larger blocks: a deep expression takes one group of actions per level, as a shallow one
// does, and a repair deep inside finds the configurations it steps back to.
TEST_F(ParserTest, DeepNestingParsesAsShallowNestingAndIsRepaired) {
  const auto nested = [](std::size_t depth, const std::string& inside, const std::string& after) {
    std::string text = "PRINT ";
    for (std::size_t k = 0; k < depth; ++k) text += "( ";
    text += inside;
    for (std::size_t k = 0; k < depth; ++k) text += " )";
    return text + after;
  };
  const Outcome one = parse(nested(1, "1", ""));
  const Outcome two = parse(nested(2, "1", ""));
  ASSERT_TRUE(one.kinds.empty());
  ASSERT_GT(two.actions.size(), one.actions.size());
  const std::size_t group = two.actions.size() - one.actions.size();
  for (const std::size_t depth : {40U, 100U}) {
    const Outcome deep = parse(nested(depth, "1", ""));
    EXPECT_TRUE(deep.kinds.empty()) << depth;
    EXPECT_EQ(deep.actions.size(), one.actions.size() + (depth - 1) * group) << depth;
    EXPECT_EQ(std::vector<std::int32_t>(deep.actions.end() - 4, deep.actions.end()),
              std::vector<std::int32_t>(one.actions.end() - 4, one.actions.end()))
        << depth;
  }
  // The repair of an operand missing 70 levels down replaces the tokens before the first
  // closing parenthesis, then deletes the one before the semicolon: the configurations it
  // steps back to were saved after the stacks had grown.
  const Outcome deep_error = parse(nested(70, "1 +", " ; PRINT 2"));
  EXPECT_EQ(deep_error.kinds, (std::vector<std::int32_t>{repair_replace_previous, repair_delete}));
  EXPECT_EQ(deep_error.messages, (std::vector<std::string>{" + )", " ) ;"}));
  EXPECT_EQ(deep_error.repairs, (std::vector<std::string>{" ) )", " ;"}));
}

TEST_F(ParserTest, ActionsSeeRightHandSideValues) {
  Scanner* s = ScnCreate(&pool_, &calclex);
  Parser* p = PrsCreate(&pool_, &calcgrm);
  const std::string text = "PRINT 7 * 6";
  ScnBuffer(s, text.data());
  ScnSize(s, static_cast<std::int32_t>(text.size()));
  std::int32_t token = ScnScan(s);
  for (;;) {
    const std::int32_t r = PrsParse(p, token);
    ASSERT_GE(r, 0);
    if (r == 53) {  // primary : NUMBER; the token shifted last is the number
      PrsStack(p)[PrsStkptr(p)] = std::stoi(std::string(ScnToken(s), ScnToklen(s)));
    } else if (r == 48) {  // term : term STAR factor
      EXPECT_EQ(PrsProdlen(p), 3);
      std::intptr_t* v = PrsStack(p) + PrsStkptr(p);
      v[0] = v[0] * v[2];
    } else if (r == 0) {
      if (token == token_end) break;
      token = ScnScan(s);
      // PrsCheck between tokens leaves the parse alone.
      EXPECT_EQ(PrsCheck(p, calc_tok_THEN), 0);
      EXPECT_EQ(PrsCheck(p, 100000), 0);
    }
    if (r == 7) {
      EXPECT_EQ(PrsStack(p)[PrsStkptr(p) + 1], 42);  // PRINT expr_list
    }
  }
  EXPECT_EQ(PrsStack(p)[0], PrsStack(p)[1]);  // the accepted value
  PrsDestroy(p);
  ScnDestroy(s);
}

// What a parse through PrsParseActing saw: each action, and the value stack at PRINT's.
struct ActingParse {
  Parser* parser;
  Scanner* scanner;
  std::vector<std::int32_t> actions;
  std::int32_t stop_at = 0;
  std::intptr_t printed = 0;
};

bool acting_parse_take(void* context, std::int32_t action) {
  auto& a = *static_cast<ActingParse*>(context);
  a.actions.push_back(action);
  Parser* p = a.parser;
  if (action == 53) {  // primary : NUMBER
    PrsStack(p)[PrsStkptr(p)] = std::stoi(std::string(ScnToken(a.scanner), ScnToklen(a.scanner)));
  } else if (action == 48) {  // term : term STAR factor
    std::intptr_t* v = PrsStack(p) + PrsStkptr(p);
    v[0] = v[0] * v[2];
  } else if (action == 7) {  // PRINT expr_list
    a.printed = PrsStack(p)[PrsStkptr(p) + 1];
  }
  return action == a.stop_at;
}

// Actions taken on the way of a token's parse come in the order and with the values of the
// PrsParse loop; the action the taker stops at is answered, and the next call goes on
// behind it.
TEST_F(ParserTest, ActionsTakenOnTheWayMatchTheParseLoop) {
  for (const std::int32_t stop_at : {0, 50}) {
    Scanner* s = ScnCreate(&pool_, &calclex);
    Parser* p = PrsCreate(&pool_, &calcgrm);
    const std::string text = "PRINT 7 * 6; LET x := 1 + 2";
    ScnBuffer(s, text.data());
    ScnSize(s, static_cast<std::int32_t>(text.size()));
    ActingParse a{p, s, {}, stop_at};
    std::vector<std::int32_t> stops;
    for (std::int32_t token = ScnScan(s);;) {
      const std::int32_t r = PrsParseActing(p, token, acting_parse_take, &a);
      ASSERT_GE(r, 0);
      if (r > 0) {
        stops.push_back(r);
        continue;
      }
      if (token == token_end) break;
      token = ScnScan(s);
    }
    PrsDestroy(p);
    ScnDestroy(s);
    EXPECT_EQ(a.printed, 42);
    EXPECT_EQ(a.actions, parse(text).actions);
    EXPECT_EQ(stops, stop_at == 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>(4, stop_at));
  }
}

// A parse error is answered as by PrsParse, after the actions before it.
TEST_F(ParserTest, AnErrorEndsTheActingParseAsItEndsTheLoop) {
  Parser* p = PrsCreate(&pool_, &calcgrm);
  ActingParse a{p, nullptr, {}};
  EXPECT_EQ(PrsParseActing(p, calc_tok_LET, acting_parse_take, &a), 0);
  EXPECT_EQ(PrsParseActing(p, calc_tok_PLUS, acting_parse_take, &a), -1);
  PrsDestroy(p);
}

TEST_F(ParserTest, CheckCountsReductions) {
  Parser* p = PrsCreate(&pool_, &calcgrm);
  EXPECT_EQ(PrsParse(p, calc_tok_PRINT), 0);
  EXPECT_EQ(PrsParse(p, calc_tok_NUMBER), 0);
  EXPECT_EQ(PrsCheck(p, calc_tok_THEN), 0);
  EXPECT_EQ(PrsCheck(p, calc_tok_STAR), 1 + 3);  // primary, factor, term
  EXPECT_EQ(PrsCheck(p, calc_tok_PLUS), 1 + 4);  // ... and expr
  EXPECT_GE(PrsCheck(p, token_end), 1);
  EXPECT_EQ(PrsParse(p, calc_tok_PLUS), 53);     // unaffected by the checks
  EXPECT_EQ(PrsParse(p, -1), 0);
  PrsDestroy(p);
}

struct RepairCase {
  const char* input;
  std::int32_t kind;
  const char* message;
  const char* repair;
};

TEST_F(ParserTest, RepairKinds) {
  const RepairCase cases[] = {
      // A misspelt keyword read as a name, found one token late: the name is replaced.
      {"PIRNT x + 1 ; PRINT 2", repair_replace_previous, " PIRNT x", " PRINT x"},
      // A missing keyword is inserted.
      {"IF x > 1 y := 2 END IF", repair_insert, " y", " THEN y"},
      // A wrong token is replaced.
      {"LET x = 5 ; PRINT x", repair_replace, " =", " :="},
      // An extra token is deleted.
      {"PRINT (1)) ; PRINT 2", repair_delete, " ) ;", " ;"},
      // Nothing scores: continuation tokens are inserted until the input can go on.
      {"PRINT ( ( ( ; PRINT 2", repair_skip, " ;", " <number> ) ) ) ;"},
      // The continuation is the first one of the states that the failing token's steps
      // pass after the last shift: here reached only after reductions, some with actions.
      {"PRINT ( 1 * ( 2 + 3 ; PRINT 2", repair_skip, " ;", " ) ) ;"},
      {"PRINT ( 1 + 2 THEN THEN THEN", repair_skip, " THEN THEN THEN <end>", " ) <end>"},
      {"WHILE x < ( 1 + 2 DO END LOOP", repair_insert, " DO", " ) DO"},
      // The continuation inserted before the end of the input.
      {"LET x := ( 1 + 2 * 3", repair_insert, " <end>", " ) <end>"},
  };
  for (const RepairCase& c : cases) {
    const Outcome o = parse(c.input);
    ASSERT_EQ(o.kinds.size(), 1u) << c.input;
    EXPECT_EQ(o.kinds[0], c.kind) << c.input;
    EXPECT_EQ(o.messages[0], c.message) << c.input;
    EXPECT_EQ(o.repairs[0], c.repair) << c.input;
  }
}

TEST_F(ParserTest, TwoErrorsGiveTwoRecordsInInputOrder) {
  const Outcome o = parse("LET x = 5 ; IF x > 1 y := 2 END IF");
  ASSERT_EQ(o.kinds.size(), 2u);
  EXPECT_EQ(o.kinds[0], repair_replace);
  EXPECT_EQ(o.kinds[1], repair_insert);
  EXPECT_LT(o.offsets[0], o.offsets[1]);
  EXPECT_EQ(o.actions, std::vector<std::int32_t>{62}) << "no action runs after a syntax error";
}

TEST_F(ParserTest, SkippedTokensAndALongMessage) {
  const Outcome o = parse("PRINT ( THEN THEN THEN THEN THEN THEN THEN THEN");
  ASSERT_EQ(o.kinds.size(), 1u);
  EXPECT_EQ(o.kinds[0], repair_skip);
  EXPECT_EQ(o.messages[0], " THEN THEN THEN THEN THEN THEN THEN ...");
  EXPECT_EQ(o.repairs[0], " <number> ) <end>");
}

TEST_F(ParserTest, UnrepairableEndKeepsTheRecordsSoFar) {
  const Outcome o = parse("LET x = 1 ; WHILE");
  ASSERT_GE(o.kinds.size(), 2u);
  EXPECT_EQ(o.kinds[0], repair_replace);
}

TEST_F(ParserTest, ExpectedTokensLeaveOutKeywordsThatNameVariables) {
  const Outcome o = parse("LET ) := 1");
  ASSERT_EQ(o.kinds.size(), 1u);
  EXPECT_EQ(o.expected[0], "<identifier>");
  const Outcome at_start = parse("THEN");
  ASSERT_EQ(at_start.kinds.size(), 1u);
  EXPECT_NE(at_start.expected[0].find("PRINT"), std::string::npos);
  EXPECT_NE(at_start.expected[0].find("<identifier>"), std::string::npos);
  EXPECT_EQ(at_start.expected[0].find("COUNT"), std::string::npos);
}

TEST(SpellCheck, Misspellings) {
  const struct {
    const char* found;
    const char* candidate;
    bool result;
  } cases[] = {
      {"pirnt", "PRINT", true},    // transposition
      {"prunt", "PRINT", true},    // substitution
      {"prnt", "PRINT", true},     // a letter left out
      {"priint", "PRINT", true},   // a letter too many
      {"printing", "PRINT", true}, // the candidate is a prefix
      {"pr", "PRINT", true},       // the found text is a prefix
      {"pxyzt", "PRINT", false},
      {"x", "IF", false},          // both shorter than 3
      {"abc", ";", false},         // not a keyword
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spellcheck(c.found, static_cast<std::int32_t>(std::char_traits<char>::length(c.found)), c.candidate,
                         static_cast<std::int32_t>(std::char_traits<char>::length(c.candidate))) != 0,
              c.result)
        << c.found << " / " << c.candidate;
  }
}

}  // namespace
