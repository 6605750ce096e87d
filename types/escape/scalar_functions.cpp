// The scalar functions of function clauses ({fn name(arguments)}): what each becomes in
// the engine's SQL at each server version level, the CONVERT type texts and the interval
// keywords of TIMESTAMPADD and TIMESTAMPDIFF.
//
// A function's start pieces are written at its name, separator pieces in place of the
// commas, end pieces at its closing parenthesis; the arguments' own translated text
// comes in between. Where a native form needs an argument twice, the second copy is
// taken from the output (again); an argument holding a parameter marker is refused
// there, since a copied marker would be a parameter the application never binds.
#include <algorithm>

#include "types/escape/pieces.h"
#include "types/escape/token_codes.h"
#include "types/escape/translator.h"

namespace tavik::nas {
namespace {

// The one refusal code of every row in the function table. Rewriter::again sets the same status
// when an argument that would have to be copied holds a parameter marker, so both cases look alike
// to the caller.
constexpr std::int32_t refused = nas_function_unsupported;

// Each row gives the name's token code, the lowest level that accepts it and the status set below
// that level: SOUNDEX at level 7 is refused because 7 < 8. start_clause makes this test before it
// writes a piece, so the steps of a function accepted from level 4 can use the range all.
// Functions accepted from level 0 whose native form depends on the level, such as INSERT, RIGHT,
// ABS and SIGN, need a pair of ranges in the steps instead. A row added here without steps would
// be accepted but write no text of its own.
constexpr ClauseRow functions[] = {
    // String functions.
    {nas_tok_ASCII, 4, refused}, {nas_tok_BIT_LENGTH, 0, refused}, {nas_tok_CHAR, 4, refused},
    {nas_tok_CHAR_LENGTH, 0, refused}, {nas_tok_CHARACTER_LENGTH, 0, refused}, {nas_tok_CONCAT, 0, refused},
    {nas_tok_DIFFERENCE, 8, refused}, {nas_tok_INSERT, 0, refused}, {nas_tok_LCASE, 0, refused},
    {nas_tok_LEFT, 0, refused}, {nas_tok_LENGTH, 0, refused}, {nas_tok_LOCATE, 4, refused},
    {nas_tok_LTRIM, 0, refused}, {nas_tok_OCTET_LENGTH, 0, refused}, {nas_tok_POSITION, 4, refused},
    {nas_tok_REPEAT, 4, refused}, {nas_tok_REPLACE, 4, refused}, {nas_tok_RIGHT, 0, refused},
    {nas_tok_RTRIM, 0, refused}, {nas_tok_SOUNDEX, 8, refused}, {nas_tok_SPACE, 4, refused},
    {nas_tok_SUBSTRING, 0, refused}, {nas_tok_UCASE, 0, refused},
    // Numeric functions.
    {nas_tok_ABS, 0, refused}, {nas_tok_ACOS, 4, refused}, {nas_tok_ASIN, 4, refused},
    {nas_tok_ATAN, 4, refused}, {nas_tok_ATAN2, 4, refused}, {nas_tok_CEILING, 4, refused},
    {nas_tok_COS, 4, refused}, {nas_tok_COT, 4, refused}, {nas_tok_DEGREES, 4, refused},
    {nas_tok_EXP, 4, refused}, {nas_tok_FLOOR, 4, refused}, {nas_tok_LOG, 4, refused},
    {nas_tok_LOG10, 4, refused}, {nas_tok_MOD, 4, refused}, {nas_tok_PI, 0, refused},
    {nas_tok_POWER, 4, refused}, {nas_tok_RADIANS, 4, refused}, {nas_tok_RAND, 8, refused},
    {nas_tok_ROUND, 4, refused}, {nas_tok_SIGN, 0, refused}, {nas_tok_SIN, 4, refused},
    {nas_tok_SQRT, 4, refused}, {nas_tok_TAN, 4, refused}, {nas_tok_TRUNCATE, 4, refused},
    // Date and time functions.
    {nas_tok_CURDATE, 4, refused}, {nas_tok_CURRENT_DATE, 4, refused}, {nas_tok_CURRENT_TIME, 4, refused},
    {nas_tok_CURRENT_TIMESTAMP, 4, refused}, {nas_tok_CURTIME, 4, refused}, {nas_tok_DAYNAME, 4, refused},
    {nas_tok_DAYOFMONTH, 4, refused}, {nas_tok_DAYOFWEEK, 4, refused}, {nas_tok_DAYOFYEAR, 4, refused},
    {nas_tok_EXTRACT, 4, refused}, {nas_tok_HOUR, 4, refused}, {nas_tok_MINUTE, 4, refused},
    {nas_tok_MONTH, 4, refused}, {nas_tok_MONTHNAME, 4, refused}, {nas_tok_NOW, 4, refused},
    {nas_tok_QUARTER, 4, refused}, {nas_tok_SECOND, 4, refused}, {nas_tok_TIMESTAMPADD, 4, refused},
    {nas_tok_TIMESTAMPDIFF, 4, refused}, {nas_tok_WEEK, 4, refused}, {nas_tok_YEAR, 4, refused},
    // System functions and conversion.
    {nas_tok_DATABASE, 0, refused}, {nas_tok_IFNULL, 0, refused}, {nas_tok_USER, 0, refused},
    {nas_tok_CONVERT, 0, refused},
};

// Written by start_clause as soon as the clause record is pushed. No argument exists yet, so a
// piece that copies one would write nothing here. CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP
// put their whole text at this point, while CURDATE, CURTIME, NOW, PI, USER and DATABASE have no
// start piece and write everything at the end.
constexpr Point start = Point::start;
// Argument 1 can be copied from here on. Below level 4, RIGHT(x, 3) copies x at this point and
// again at the end, giving SUBSTRING(x FROM CHAR_LENGTH(x)-(3)+1 FOR CHAR_LENGTH(x)). For a text
// of 10 characters that starts at 10 - 3 + 1 = 8 and yields characters 8 to 10; the FOR length is
// larger than needed and the end of the text limits it.
constexpr Point after1 = Point::after1;
// Reached only when a third argument follows, which is how optional arguments are told apart.
// SUBSTRING writes FOR here, so the form with two arguments has none. LOCATE inserts its CASE
// here, in front of the POSITION already written, because only the form with three arguments needs
// it. LOCATE('b', 'abcb', 3) searches 'cb', finds position 2 and returns 2 + 3 - 1 = 4; a position
// of 0 is returned as 0 without the shift.
constexpr Point after2 = Point::after2;
// Used by INSERT alone. Below level 4 its first three arguments have by now been written inside
// the IS NULL test, and their copies build the real expression from here on. INSERT('abcdef', 3,
// 2, 'X') becomes SUBSTRING from 1 for 3 - 1, which is 'ab', then 'X', then SUBSTRING from 3 + 2,
// which is 'ef': together 'abXef'. Since arguments 1 to 3 are all copied, a parameter marker in
// one of them refuses the call at these levels.
constexpr Point after3 = Point::after3;
// Every argument is available for copying here. Below level 4, ABS(x) becomes CASE WHEN (x<0) THEN
// -(x) ELSE x END: the x in the test is the argument itself and the other two are copies. At level
// 4 and above ABS copies nothing, so a parameter marker in its argument is accepted there and
// refused below.
constexpr Point end = Point::end;
// LOCATE is the only function whose end steps depend on the argument count: its rows for 2 and for
// 3 arguments exclude each other. At other points write_steps does not look at this field, so rows
// there carry this value.
constexpr std::int8_t any = any_count;
// Class of the copied arguments. Piece texts have no blank at their outer ends, so the blank
// between ELSE and the copy in ABS, or between FROM and the copy in LOCATE, has to come from the
// spacing rule, and that rule goes by class. The prefix "CASE " is the exception: it is inserted
// without the spacing rule and brings its own blank.
constexpr Cls W = Cls::word;

// Stands between two text pieces that supply the apostrophes. The name is written without the
// spacing rule, and the piece after it has the class of a closing parenthesis, which calls for no
// blank, so no blank slips into the literal. A name T'1 gives CAST('T''1'AS VARCHAR(128)).
constexpr Piece database_name{PieceKind::database, Cls::word, 0, {}};
// The text is empty because it is looked up when the piece is written, by the interval keyword
// kept in the clause's record. With the day keyword, 5 and t give (CAST((5) AS INTERVAL
// DAY(7))+CAST(t AS TIMESTAMP(9))) below level 8. The looked-up text begins with a closing
// parenthesis, hence the class punct, which puts no blank before it.
constexpr Piece interval_add{PieceKind::interval_add, Cls::punct, 0, {}};
// Also looked up by the interval keyword. Its texts begin with AS, so the class is word and the
// spacing rule separates them from the argument before. With the day keyword the finished form is
// CAST(((CAST(t2 AS TIMESTAMP(9))-CAST(t1 AS TIMESTAMP(9))) DAY(7)) AS INTEGER).
constexpr Piece interval_difference{PieceKind::interval_difference, Cls::word, 0, {}};
// TIMESTAMPDIFF writes t1 before t2 as they come and then puts t2 first.
constexpr std::string_view difference_middle = "AS TIMESTAMP(9))-CAST(";
// Writes nothing new: the swap needs only the length of the middle text, 22 characters. The step
// at after1 writes the same constant, so text and length cannot drift apart. That step must keep
// the class open, which leaves the spacing state the swap relies on. The swap must also stay ahead
// of interval_difference in the table, because the second argument is taken to run up to the
// current count and would otherwise carry the closing text along with it.
constexpr Piece swap_arguments_piece{PieceKind::swap, Cls::word, 0, difference_middle};

// Rows of one function and point are written from top to bottom, so their order is the order of
// the SQL text. Level ranges for the same point must not overlap, or both texts would appear:
// BIT_LENGTH writes OCTET_LENGTH at level 6 and CHAR_LENGTH at level 5. Parentheses opened in one
// row are closed in a later one, as CONCAT(a, b) shows with ((a)||(b)). DAYNAME and DAYOFWEEK
// count days from 0001-01-01, a Monday: 0 days give MOD(0+1,7)+1 = 2, Monday, and 6 days give
// MOD(7,7)+1 = 1, Sunday.
constexpr Step steps[] = {
    // --- String functions ---
    {nas_tok_ASCII, start, all, any, open("ASCII_CODE(")},
    {nas_tok_ASCII, end, all, any, close(")")},
    {nas_tok_BIT_LENGTH, start, from6, any, open("OCTET_LENGTH(")},
    {nas_tok_BIT_LENGTH, start, below6, any, open("CHAR_LENGTH(")},
    {nas_tok_BIT_LENGTH, end, all, any, close(")*8")},
    {nas_tok_CHAR, start, all, any, open("ASCII_CHAR(")},
    {nas_tok_CHAR, end, all, any, close(")")},
    {nas_tok_CHAR_LENGTH, start, all, any, open("CHAR_LENGTH(")},
    {nas_tok_CHAR_LENGTH, end, all, any, close(")")},
    {nas_tok_CHARACTER_LENGTH, start, all, any, open("CHAR_LENGTH(")},
    {nas_tok_CHARACTER_LENGTH, end, all, any, close(")")},
    {nas_tok_CONCAT, start, all, any, open("((")},
    {nas_tok_CONCAT, after1, all, any, punct(")||(")},
    {nas_tok_CONCAT, end, all, any, close("))")},
    {nas_tok_DIFFERENCE, start, all, any, open("(CAST(SOUNDEX(")},
    {nas_tok_DIFFERENCE, after1, all, any, punct(") AS INTEGER(6))-CAST(SOUNDEX(")},
    {nas_tok_DIFFERENCE, end, all, any, close(") AS INTEGER(6)))")},
    {nas_tok_INSERT, start, from4, any, open("PASTE(")},
    {nas_tok_INSERT, after1, from4, any, punct(",")},
    {nas_tok_INSERT, after2, from4, any, punct(",")},
    {nas_tok_INSERT, after3, from4, any, punct(",")},
    {nas_tok_INSERT, end, from4, any, close(")")},
    // Below level 4: SUBSTRING(a1 FROM 1 FOR a2-1)||a4||SUBSTRING(a1 FROM a2+a3). The
    // arguments arrive in the order a1..a4, so a1..a3 first stand in a test whose result
    // is the same expression, and are then copied where they belong.
    {nas_tok_INSERT, start, below4, any, open("CASE WHEN (")},
    {nas_tok_INSERT, after1, below4, any, punct(") IS NULL OR (")},
    {nas_tok_INSERT, after2, below4, any, punct(") IS NULL OR (")},
    {nas_tok_INSERT, after3, below4, any, punct(") IS NULL THEN NULL ELSE SUBSTRING(")},
    {nas_tok_INSERT, after3, below4, any, again(1, W)},
    {nas_tok_INSERT, after3, below4, any, open("FROM 1 FOR (")},
    {nas_tok_INSERT, after3, below4, any, again(2, W)},
    {nas_tok_INSERT, after3, below4, any, punct(")-1)||(")},
    {nas_tok_INSERT, end, below4, any, punct(")||SUBSTRING(")},
    {nas_tok_INSERT, end, below4, any, again(1, W)},
    {nas_tok_INSERT, end, below4, any, open("FROM (")},
    {nas_tok_INSERT, end, below4, any, again(2, W)},
    {nas_tok_INSERT, end, below4, any, punct(")+(")},
    {nas_tok_INSERT, end, below4, any, again(3, W)},
    {nas_tok_INSERT, end, below4, any, close(")) END")},
    {nas_tok_LCASE, start, all, any, open("LOWER(")},
    {nas_tok_LCASE, end, all, any, close(")")},
    {nas_tok_LEFT, start, all, any, open("SUBSTRING(")},
    {nas_tok_LEFT, after1, all, any, word("FROM 1 FOR")},
    {nas_tok_LEFT, end, all, any, close(")")},
    {nas_tok_LENGTH, start, all, any, open("CHAR_LENGTH(")},
    {nas_tok_LENGTH, start, all, any, word("TRIM(TRAILING FROM")},
    {nas_tok_LENGTH, end, all, any, close("))")},
    // LOCATE(a1, a2, a3) counts from the beginning of a2: the position found in
    // SUBSTRING(a2 FROM a3) moved by a3 - 1 unless it is 0.
    {nas_tok_LOCATE, start, all, any, open("POSITION(")},
    {nas_tok_LOCATE, after1, all, any, open("IN SUBSTRING(")},
    {nas_tok_LOCATE, after2, all, any, prefix("CASE ")},
    {nas_tok_LOCATE, after2, all, any, word("FROM")},
    {nas_tok_LOCATE, end, all, 2, word("FROM 1)")},
    {nas_tok_LOCATE, end, all, 2, close(")")},
    {nas_tok_LOCATE, end, all, 3, punct(")) WHEN 0 THEN 0 ELSE POSITION(")},
    {nas_tok_LOCATE, end, all, 3, again(1, W)},
    {nas_tok_LOCATE, end, all, 3, open("IN SUBSTRING(")},
    {nas_tok_LOCATE, end, all, 3, again(2, W)},
    {nas_tok_LOCATE, end, all, 3, word("FROM")},
    {nas_tok_LOCATE, end, all, 3, again(3, W)},
    {nas_tok_LOCATE, end, all, 3, punct("))+(")},
    {nas_tok_LOCATE, end, all, 3, again(3, W)},
    {nas_tok_LOCATE, end, all, 3, close(")-1 END")},
    {nas_tok_LTRIM, start, all, any, word("TRIM(LEADING FROM")},
    {nas_tok_LTRIM, end, all, any, close(")")},
    {nas_tok_OCTET_LENGTH, start, from6, any, open("OCTET_LENGTH(")},
    {nas_tok_OCTET_LENGTH, start, below6, any, open("CHAR_LENGTH(")},
    {nas_tok_OCTET_LENGTH, end, all, any, close(")")},
    {nas_tok_POSITION, start, all, any, open("POSITION(")},
    {nas_tok_POSITION, after1, all, any, word("IN")},
    {nas_tok_POSITION, end, all, any, close(")")},
    {nas_tok_REPEAT, start, all, any, open("REPEAT(")},
    {nas_tok_REPEAT, after1, all, any, punct(",")},
    {nas_tok_REPEAT, end, all, any, close(")")},
    {nas_tok_REPLACE, start, all, any, open("REPLACE(")},
    {nas_tok_REPLACE, after1, all, any, punct(",")},
    {nas_tok_REPLACE, after2, all, any, punct(",")},
    {nas_tok_REPLACE, end, all, any, close(")")},
    {nas_tok_RIGHT, start, from4, any, open("TAIL(")},
    {nas_tok_RIGHT, after1, from4, any, punct(",")},
    {nas_tok_RIGHT, end, from4, any, close(")")},
    {nas_tok_RIGHT, start, below4, any, open("SUBSTRING(")},
    {nas_tok_RIGHT, after1, below4, any, open("FROM CHAR_LENGTH(")},
    {nas_tok_RIGHT, after1, below4, any, again(1, W)},
    {nas_tok_RIGHT, after1, below4, any, punct(")-(")},
    {nas_tok_RIGHT, end, below4, any, punct(")+1 FOR CHAR_LENGTH(")},
    {nas_tok_RIGHT, end, below4, any, again(1, W)},
    {nas_tok_RIGHT, end, below4, any, close("))")},
    {nas_tok_RTRIM, start, all, any, word("TRIM(TRAILING FROM")},
    {nas_tok_RTRIM, end, all, any, close(")")},
    {nas_tok_SOUNDEX, start, all, any, open("SOUNDEX(")},
    {nas_tok_SOUNDEX, end, all, any, close(")")},
    {nas_tok_SPACE, start, all, any, open("REPEAT(' ',")},
    {nas_tok_SPACE, end, all, any, close(")")},
    {nas_tok_SUBSTRING, start, all, any, open("SUBSTRING(")},
    {nas_tok_SUBSTRING, after1, all, any, word("FROM")},
    {nas_tok_SUBSTRING, after2, all, any, word("FOR")},
    {nas_tok_SUBSTRING, end, all, any, close(")")},
    {nas_tok_UCASE, start, all, any, open("UPPER(")},
    {nas_tok_UCASE, end, all, any, close(")")},

    // --- Numeric functions ---
    {nas_tok_ABS, start, from4, any, open("ABS(")},
    {nas_tok_ABS, end, from4, any, close(")")},
    {nas_tok_ABS, start, below4, any, open("CASE WHEN (")},
    {nas_tok_ABS, end, below4, any, punct("<0) THEN -(")},
    {nas_tok_ABS, end, below4, any, again(1, W)},
    {nas_tok_ABS, end, below4, any, close(") ELSE")},
    {nas_tok_ABS, end, below4, any, again(1, W)},
    {nas_tok_ABS, end, below4, any, word("END")},
    {nas_tok_ACOS, start, all, any, open("DACOS(")},
    {nas_tok_ACOS, end, all, any, close(")")},
    {nas_tok_ASIN, start, all, any, open("DASIN(")},
    {nas_tok_ASIN, end, all, any, close(")")},
    {nas_tok_ATAN, start, all, any, open("DATAN(")},
    {nas_tok_ATAN, end, all, any, close(")")},
    {nas_tok_ATAN2, start, all, any, open("DATAN2(")},
    {nas_tok_ATAN2, after1, all, any, punct(",")},
    {nas_tok_ATAN2, end, all, any, close(")")},
    {nas_tok_CEILING, start, all, any, open("CEILING(")},
    {nas_tok_CEILING, end, all, any, close(")")},
    {nas_tok_COS, start, all, any, open("DCOS(")},
    {nas_tok_COS, end, all, any, close(")")},
    {nas_tok_COT, start, all, any, open("DCOT(")},
    {nas_tok_COT, end, all, any, close(")")},
    {nas_tok_DEGREES, start, all, any, open("DDEGREES(")},
    {nas_tok_DEGREES, end, all, any, close(")")},
    {nas_tok_EXP, start, all, any, open("DEXP(")},
    {nas_tok_EXP, end, all, any, close(")")},
    {nas_tok_FLOOR, start, all, any, open("FLOOR(")},
    {nas_tok_FLOOR, end, all, any, close(")")},
    {nas_tok_LOG, start, all, any, open("DLOG(")},
    {nas_tok_LOG, end, all, any, close(")")},
    {nas_tok_LOG10, start, all, any, open("DLOG10(")},
    {nas_tok_LOG10, end, all, any, close(")")},
    {nas_tok_MOD, start, all, any, open("MOD(")},
    {nas_tok_MOD, after1, all, any, punct(",")},
    {nas_tok_MOD, end, all, any, close(")")},
    {nas_tok_PI, end, all, any, word("3.14159265358979323846264338327950288419716940")},
    {nas_tok_POWER, start, all, any, open("DPOWER(")},
    {nas_tok_POWER, after1, all, any, punct(",")},
    {nas_tok_POWER, end, all, any, close(")")},
    {nas_tok_RADIANS, start, all, any, open("DRADIANS(")},
    {nas_tok_RADIANS, end, all, any, close(")")},
    {nas_tok_RAND, start, all, any, open("cast(IRAND(")},
    {nas_tok_RAND, end, all, any, close(")/2147483648e0 AS DOUBLE PRECISION)")},
    {nas_tok_ROUND, start, all, any, open("ROUND(")},
    {nas_tok_ROUND, after1, all, any, punct(",")},
    {nas_tok_ROUND, end, all, any, close(")")},
    {nas_tok_SIGN, start, from4, any, open("SIGN(")},
    {nas_tok_SIGN, end, from4, any, close(")")},
    {nas_tok_SIGN, start, below4, any, open("CASE WHEN (")},
    {nas_tok_SIGN, end, below4, any, punct(">0) THEN 1 WHEN (")},
    {nas_tok_SIGN, end, below4, any, again(1, W)},
    {nas_tok_SIGN, end, below4, any, close("=0) THEN 0 ELSE -1 END")},
    {nas_tok_SIN, start, all, any, open("DSIN(")},
    {nas_tok_SIN, end, all, any, close(")")},
    {nas_tok_SQRT, start, all, any, open("DSQRT(")},
    {nas_tok_SQRT, end, all, any, close(")")},
    {nas_tok_TAN, start, all, any, open("DTAN(")},
    {nas_tok_TAN, end, all, any, close(")")},
    {nas_tok_TRUNCATE, start, all, any, open("TRUNCATE(")},
    {nas_tok_TRUNCATE, after1, all, any, punct(",")},
    {nas_tok_TRUNCATE, end, all, any, close(")")},

    // --- Date and time functions ---
    {nas_tok_CURDATE, end, all, any, word("CURRENT_DATE")},
    {nas_tok_CURRENT_DATE, start, all, any, word("CURRENT_DATE")},
    {nas_tok_CURRENT_TIME, start, from8, any, word("LOCALTIME")},
    {nas_tok_CURRENT_TIME, start, below8, any, word("CURRENT_TIME")},
    {nas_tok_CURRENT_TIMESTAMP, start, from8, any, word("LOCALTIMESTAMP")},
    {nas_tok_CURRENT_TIMESTAMP, start, below8, any, word("CURRENT_TIMESTAMP")},
    {nas_tok_CURTIME, end, from8, any, word("LOCALTIME")},
    {nas_tok_CURTIME, end, below8, any, word("CURRENT_TIME")},
    {nas_tok_DAYNAME, start, all, any, open("TRIM(CASE(MOD(CAST((CAST(")},
    {nas_tok_DAYNAME, end, all, any,
     word("AS DATE)-DATE'0001-01-01') DAY(7) AS INTEGER)+1,7)+1) WHEN 2 THEN 'Monday' WHEN 3 THEN "
          "'Tuesday' WHEN 4 THEN 'Wednesday' WHEN 5 THEN 'Thursday' WHEN 6 THEN 'Friday' WHEN 7 THEN "
          "'Saturday' WHEN 1 THEN 'Sunday' END)")},
    {nas_tok_DAYOFMONTH, start, all, any, open("EXTRACT(DAY FROM CAST(")},
    {nas_tok_DAYOFMONTH, end, all, any, word("AS DATE))")},
    {nas_tok_DAYOFWEEK, start, all, any, open("(MOD(CAST(((CAST(")},
    {nas_tok_DAYOFWEEK, end, all, any, word("AS DATE)-DATE'0001-01-01') DAY(7)) AS INTEGER)+1,7)+1)")},
    {nas_tok_DAYOFYEAR, start, all, any, open("DAYOFYEAR(CAST(")},
    {nas_tok_DAYOFYEAR, end, all, any, word("AS DATE))")},
    {nas_tok_EXTRACT, start, all, any, open("EXTRACT")},
    {nas_tok_HOUR, start, all, any, open("EXTRACT(HOUR FROM CAST(")},
    {nas_tok_HOUR, end, all, any, word("AS TIME(0)))")},
    {nas_tok_MINUTE, start, all, any, open("EXTRACT(MINUTE FROM CAST(")},
    {nas_tok_MINUTE, end, all, any, word("AS TIME(0)))")},
    {nas_tok_MONTH, start, all, any, open("EXTRACT(MONTH FROM CAST(")},
    {nas_tok_MONTH, end, all, any, word("AS DATE))")},
    {nas_tok_MONTHNAME, start, all, any, open("TRIM(CASE EXTRACT(MONTH FROM CAST(")},
    {nas_tok_MONTHNAME, end, all, any,
     word("AS DATE)) WHEN 1 THEN 'January' WHEN 2 THEN 'February' WHEN 3 THEN 'March' WHEN 4 THEN "
          "'April' WHEN 5 THEN 'May' WHEN 6 THEN 'June' WHEN 7 THEN 'July' WHEN 8 THEN 'August' WHEN 9 "
          "THEN 'September' WHEN 10 THEN 'October' WHEN 11 THEN 'November' WHEN 12 THEN 'December' END)")},
    {nas_tok_NOW, end, from8, any, word("CAST(LOCALTIMESTAMP AS TIMESTAMP(9))")},
    {nas_tok_NOW, end, below8, any, word("CAST(CURRENT_TIMESTAMP AS TIMESTAMP(9))")},
    {nas_tok_QUARTER, start, all, any, open("((EXTRACT(MONTH FROM CAST(")},
    {nas_tok_QUARTER, end, all, any, word("AS DATE))-1)/3+1)")},
    {nas_tok_SECOND, start, all, any, open("CAST(EXTRACT(SECOND FROM CAST(")},
    {nas_tok_SECOND, end, all, any, word("AS TIME(0))) AS INTEGER)")},
    // TIMESTAMPADD(i, n, t) and TIMESTAMPDIFF(i, t1, t2): the first piece stands after the
    // interval keyword, whose own pieces come from the interval table.
    {nas_tok_TIMESTAMPADD, Point::after0, all, any, open("(CAST((")},
    {nas_tok_TIMESTAMPADD, after1, all, any, interval_add},
    {nas_tok_TIMESTAMPADD, end, from8, any, word("AS TIMESTAMP()))")},
    {nas_tok_TIMESTAMPADD, end, below8, any, word("AS TIMESTAMP(9)))")},
    {nas_tok_TIMESTAMPDIFF, Point::after0, all, any, open("CAST(((CAST(")},
    {nas_tok_TIMESTAMPDIFF, after1, all, any, open(difference_middle)},
    {nas_tok_TIMESTAMPDIFF, end, all, any, swap_arguments_piece},
    {nas_tok_TIMESTAMPDIFF, end, all, any, interval_difference},
    {nas_tok_WEEK, start, all, any, open("WEEK(CAST(")},
    {nas_tok_WEEK, end, all, any, word("AS DATE))")},
    {nas_tok_YEAR, start, all, any, open("EXTRACT(YEAR FROM CAST(")},
    {nas_tok_YEAR, end, all, any, word("AS DATE))")},

    // --- System functions and conversion ---
    {nas_tok_DATABASE, end, all, any, open("CAST('")},
    {nas_tok_DATABASE, end, all, any, database_name},
    {nas_tok_DATABASE, end, all, any, close("'AS VARCHAR(128))")},
    {nas_tok_IFNULL, start, all, any, open("COALESCE(")},
    {nas_tok_IFNULL, after1, all, any, punct(",")},
    {nas_tok_IFNULL, end, all, any, close(")")},
    {nas_tok_USER, end, all, any, word("TRIM(USER)")},
    {nas_tok_CONVERT, start, all, any, open("CAST(")},
    {nas_tok_CONVERT, after1, all, any, word("AS")},
    {nas_tok_CONVERT, end, all, any, close(")")},
};

// Its empty text marks a conversion row that has no form below high_from, so that the refusal code
// applies there. SQL_WCHAR therefore gives NATIONAL CHARACTER() at level 8 and
// nas_wide_unsupported at level 7, whereas SQL_BIGINT has a second text and falls back to
// INTEGER(19) at level 7. Rows whose high_from is 0 use the first text from level 0 on, which is
// why they can pair this piece with a refusal of 0. A row with a higher high_from needs either a
// second text or a real refusal code.
constexpr Piece none{PieceKind::text, Cls::word, 0, {}};

// CONVERT types: from high_from the first text, below it the second (or the refusal).
constexpr ConversionRow conversions[] = {
    {nas_tok_SQL_CHAR, 2, open("CHARACTER()"), open("CHARACTER(256)"), 0},
    {nas_tok_SQL_VARCHAR, 2, open("CHARACTER VARYING()"), open("CHARACTER VARYING(256)"), 0},
    {nas_tok_SQL_LONGVARCHAR, 8, open("CHARACTER LARGE OBJECT"), open("CHARACTER VARYING()"), 0},
    {nas_tok_SQL_WCHAR, 8, open("NATIONAL CHARACTER()"), none, nas_wide_unsupported},
    {nas_tok_SQL_WVARCHAR, 8, open("NATIONAL CHARACTER VARYING()"), none, nas_wide_unsupported},
    {nas_tok_SQL_WLONGVARCHAR, 8, open("NATIONAL CHARACTER VARYING()"), none, nas_wide_unsupported},
    {nas_tok_SQL_NUMERIC, 0, word("NUMERIC(15,0)"), none, 0},
    {nas_tok_SQL_DECIMAL, 0, word("DECIMAL(15,0)"), none, 0},
    {nas_tok_SQL_INTEGER, 0, word("INTEGER"), none, 0},
    {nas_tok_SQL_SMALLINT, 0, word("SMALLINT"), none, 0},
    {nas_tok_SQL_BIGINT, 8, word("BIGINT"), word("INTEGER(19)"), 0},
    {nas_tok_SQL_TINYINT, 8, word("ODBC.TINYINT"), word("INTEGER(3)"), 0},
    {nas_tok_SQL_FLOAT, 0, word("FLOAT"), none, 0},
    {nas_tok_SQL_REAL, 0, word("REAL"), none, 0},
    {nas_tok_SQL_DOUBLE, 0, word("DOUBLE PRECISION"), none, 0},
    {nas_tok_SQL_BIT, 8, open("ODBC.BIT"), none, nas_bad_convert_type},
    {nas_tok_SQL_BINARY, 8, open("BINARY()"), none, nas_binary_unsupported},
    {nas_tok_SQL_VARBINARY, 8, open("BINARY VARYING()"), none, nas_binary_unsupported},
    {nas_tok_SQL_LONGVARBINARY, 8, open("BINARY LARGE OBJECT"), none, nas_binary_unsupported},
    {nas_tok_SQL_DATE, 0, word("DATE"), none, 0},
    {nas_tok_SQL_TYPE_DATE, 0, word("DATE"), none, 0},
    {nas_tok_SQL_TIME, 0, word("TIME(0)"), none, 0},
    {nas_tok_SQL_TYPE_TIME, 0, word("TIME(0)"), none, 0},
    {nas_tok_SQL_TIMESTAMP, 0, word("TIMESTAMP(9)"), none, 0},
    {nas_tok_SQL_TYPE_TIMESTAMP, 0, word("TIMESTAMP(9)"), none, 0},
    {nas_tok_SQL_INTERVAL_YEAR, 0, word("INTERVAL YEAR(7)"), none, 0},
    {nas_tok_SQL_INTERVAL_MONTH, 0, word("INTERVAL MONTH(7)"), none, 0},
    {nas_tok_SQL_INTERVAL_YEAR_TO_MONTH, 0, word("INTERVAL YEAR(7) TO MONTH"), none, 0},
    {nas_tok_SQL_INTERVAL_DAY, 0, word("INTERVAL DAY(7)"), none, 0},
    {nas_tok_SQL_INTERVAL_HOUR, 0, word("INTERVAL HOUR(8)"), none, 0},
    {nas_tok_SQL_INTERVAL_MINUTE, 0, word("INTERVAL MINUTE(10)"), none, 0},
    {nas_tok_SQL_INTERVAL_SECOND, 0, word("INTERVAL SECOND(12,9)"), none, 0},
    {nas_tok_SQL_INTERVAL_DAY_TO_HOUR, 0, word("INTERVAL DAY(7) TO HOUR"), none, 0},
    {nas_tok_SQL_INTERVAL_DAY_TO_MINUTE, 0, word("INTERVAL DAY(7) TO MINUTE"), none, 0},
    {nas_tok_SQL_INTERVAL_DAY_TO_SECOND, 0, word("INTERVAL DAY(7) TO SECOND(9)"), none, 0},
    {nas_tok_SQL_INTERVAL_HOUR_TO_MINUTE, 0, word("INTERVAL HOUR(8) TO MINUTE"), none, 0},
    {nas_tok_SQL_INTERVAL_HOUR_TO_SECOND, 0, word("INTERVAL HOUR(8) TO SECOND(9)"), none, 0},
    {nas_tok_SQL_INTERVAL_MINUTE_TO_SECOND, 0, word("INTERVAL MINUTE(10) TO SECOND(9)"), none, 0},
};

// The two texts of a row must undo each other's scaling. Weeks are multiplied by 7.0 when added
// and the difference in days is divided by 7: 2 weeks are added as 14 days, and 14 days apart
// count as 2. Quarters do the same with 3 months, and fractions of a second with 1000000000. Each
// add text first closes the parenthesis around n, so that an n of 1+1 is scaled as a whole, and
// ends with an open CAST( that the end step of TIMESTAMPADD closes. Each difference text closes
// the parentheses opened at after0.
constexpr IntervalRow intervals[] = {
    {nas_tok_SQL_TSI_FRAC_SECOND, ")/1000000000.0 AS INTERVAL SECOND(12,9))+CAST(",
     "AS TIMESTAMP(9))) SECOND(12,9))*1000000000 AS INTEGER)"},
    {nas_tok_SQL_TSI_SECOND, ") AS INTERVAL SECOND(12,0))+CAST(", "AS TIMESTAMP(9))) SECOND(12,0)) AS INTEGER)"},
    {nas_tok_SQL_TSI_MINUTE, ") AS INTERVAL MINUTE(10))+CAST(", "AS TIMESTAMP(9))) MINUTE(10)) AS INTEGER)"},
    {nas_tok_SQL_TSI_HOUR, ") AS INTERVAL HOUR(8))+CAST(", "AS TIMESTAMP(9))) HOUR(8)) AS INTEGER)"},
    {nas_tok_SQL_TSI_DAY, ") AS INTERVAL DAY(7))+CAST(", "AS TIMESTAMP(9))) DAY(7)) AS INTEGER)"},
    {nas_tok_SQL_TSI_WEEK, ")*7.0 AS INTERVAL DAY(7))+CAST(", "AS TIMESTAMP(9))) DAY(7))/7 AS INTEGER)"},
    {nas_tok_SQL_TSI_MONTH, ") AS INTERVAL MONTH(6))+CAST(", "AS TIMESTAMP(9))) MONTH(6)) AS INTEGER)"},
    {nas_tok_SQL_TSI_QUARTER, ")*3.0 AS INTERVAL MONTH(6))+CAST(", "AS TIMESTAMP(9))) MONTH(6))/3 AS INTEGER)"},
    {nas_tok_SQL_TSI_YEAR, ") AS INTERVAL YEAR(4))+CAST(", "AS TIMESTAMP(9))) YEAR(4)) AS INTEGER)"},
};

}  // namespace

// Passed as the rows argument of start_clause, this decides which names are accepted and from
// which level. The array is static, so row pointers found in it stay valid.
std::span<const ClauseRow> function_rows() { return functions; }
// write_steps reads this table after clause_steps and selects by kind alone, so a kind with rows
// in both tables would get the texts of both, the clause's first.
std::span<const Step> function_steps() { return steps; }

// Only finds the row; comparing the level with high_from and choosing between the two texts or the
// refusal is left to the caller.
const ConversionRow* find_conversion(std::int32_t token) {
  const auto it = std::find_if(std::begin(conversions), std::end(conversions),
                               [token](const ConversionRow& r) { return r.token == token; });
  // Null means that the token is no conversion type, which differs from a type that is known but
  // refused at the current level: that one has a row with a refusal code.
  return it == std::end(conversions) ? nullptr : it;
}

// Rewriter::write calls this with the variant stored for the clause, once for the add text or once
// for the difference text. A record starts with variant 0, so the keyword has to be stored before
// after1 of TIMESTAMPADD or the end of TIMESTAMPDIFF is written.
const IntervalRow* find_interval(std::int32_t token) {
  const auto it = std::find_if(std::begin(intervals), std::end(intervals),
                               [token](const IntervalRow& r) { return r.token == token; });
  // On null the caller writes no text at all, which would leave the parentheses opened at after0
  // unbalanced, so every keyword accepted as an interval needs a row in the table.
  return it == std::end(intervals) ? nullptr : it;
}

}  // namespace tavik::nas
