// Test-only: routine texts the grammar accepts and texts it refuses, shared by the
// grammar's own test and the walk that checks the tree every accepted text builds.
#pragma once

#include <vector>

namespace tavik::psm::testing {

// Pairs each routine text with the verdict expected of the grammar, in one table that its users
// loop over. Several refused texts differ from an accepted one in a single detail: the first
// refused text only lacks the parentheses after `p`. An accepted text also stands among the
// refused ones, so a user must go by the flag and not by the position.
struct GrammarText {
  const char* text;
  // Tells whether the parse succeeds, not whether it reads the whole text: the entry ending in
  // `junk` is true.
  bool accepted;
};

inline const std::vector<GrammarText>& grammar_texts() {
  // Built on the first call and shared by every includer, since the function is inline.
  // Neighbouring literals without a comma join into one text, so the blank that ends a piece
  // matters: without it `DATA ` and `BEGIN` would run together. The `\n` between FOR and EACH is
  // the point of its entry, as the trigger with a blank there is accepted.
  static const std::vector<GrammarText> texts = {
      {"CREATE PROCEDURE p() BEGIN END", true},
      {"CREATE MODULE m SCHEMA s DECLARE PROCEDURE p() BEGIN END; END MODULE", true},
      {"CREATE PROCEDURE p(IN a INT, OUT b VARCHAR(10)) LANGUAGE SQL DETERMINISTIC MODIFIES SQL DATA "
       "BEGIN DECLARE x INT DEFAULT 0; SET x = a + 1; SET b = 'v'; END",
       true},
      {"CREATE FUNCTION f(a INT) RETURNS INT RETURN a * 2", true},
      {"CREATE TRIGGER t AFTER UPDATE OF (c) ON tab REFERENCING OLD ROW AS o NEW ROW AS n "
       "FOR EACH ROW WHEN (n.c > o.c) CALL p(n.c)",
       true},
      {"CALL p(1, 'a', ?)", true},
      {"SET x = 1;", true},
      {"CREATE PROCEDURE p() BEGIN IF x IN (1) THEN SET y = 1; ELSEIF x IN (1, 2) THEN SET y = 2; END IF; "
       "END",
       true},
      {"CREATE PROCEDURE p() SET v = SUBSTRING(s FROM 2 FOR 3) || SUBSTRING(s, 2, 3)", true},
      {"CREATE PROCEDURE p() UPDATE t {INDEX i} SET c = 1 WHERE CURRENT OF k", true},
      {"CREATE PROCEDURE p() SET v = ((SELECT a FROM t))", true},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CURSOR FOR SELECT a FROM t UNION SELECT b FROM u ORDER BY 1; "
       "END",
       true},
      {"CREATE PROCEDURE p() BEGIN DECLARE ATOMIC INT; ATOMIC: LOOP LEAVE ATOMIC; END LOOP; END", true},
      {"CREATE PROCEDURE p() SELECT a INTO x FROM t LEFT OUTER JOIN u ON t.k = u.k WHERE NOT x IS NULL",
       true},

      {"CREATE PROCEDURE p BEGIN END", false},
      {"", false},
      {"  -- only a comment", false},
      {"CREATE MODULE m END MODULE", false},
      {"CREATE PROCEDURE p() BEGIN SET x = 1; DECLARE y INT; END", false},
      {"CREATE PROCEDURE p() MODIFIES SQL DATA DETERMINISTIC BEGIN END", false},
      {"CREATE PROCEDURE p() BEGIN END; junk", true},  // the parse stops after the `;`
      {"CREATE PROCEDURE p() BEGIN DECLARE c CURSOR FOR SELECT a FROM t INTERSECT SELECT b FROM u; END",
       false},
      {"CREATE PROCEDURE p() SELECT a INTO x FROM t FULL JOIN u ON t.k = u.k", false},
      {"CREATE PROCEDURE p() SELECT a INTO x FROM t CROSS JOIN u", false},
      {"CREATE PROCEDURE p() BEGIN DECLARE c CURSOR FOR SELECT a FROM t EXCEPT ALL SELECT b FROM u; END",
       false},
      {"CREATE PROCEDURE p() SET v = ((SELECT a FROM t) UNION (SELECT b FROM u))", false},
      {"CREATE PROCEDURE p() SELECT a INTO x FROM t UNION SELECT b FROM u", false},
      {"CREATE TRIGGER t AFTER INSERT ON tab FOR\nEACH ROW CALL p()", false},
      {"CREATE PROCEDURE p() BEGIN ITERATE: LOOP END LOOP; END", false},
  };
  return texts;
}

}  // namespace tavik::psm::testing
