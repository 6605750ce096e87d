// qrprin and qswlps: analysed trees written back as SQL text.
//
// Every multi-part construct is described as a row of pieces (fixed texts and operands).
// An entry (action, step, node) resumes the node's row at piece `step - 1`: the texts up
// to the next operand are written, then the node's continuation and the operand are
// pushed, so the walk needs no recursion.
#include "compiler/ddlexec/regen/sql_text.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ddlexec/regen/literal_text.h"
#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/text/encodings.h"

namespace tavik::compiler::ddl {
namespace sqltext {

// The action word of an entry carries, above the action, the mark of an entry printed
// as held even in complemented printing.
constexpr std::int32_t held_mark = 0x100;
// The mark sits just above the low byte, so masking with 0xFF recovers the plain action. An
// expression entry of 0x101 is therefore action 1, printed as held.
constexpr std::int32_t action_mask = 0xFF;
// A separator entry with step 1 writes a comma. With step 2 it is the bottom marker of one print
// run and stops the loop in `Printer::run`.
constexpr std::int32_t end_step = 2;

constexpr char routine_tag[] = "QRT: qrprin";
// These four codes are raised when a switch meets an action, expression kind, query kind or table
// form that it has no case for.
constexpr std::int32_t unknown_action = -19220;
constexpr std::int32_t unknown_expression = -19207;
constexpr std::int32_t unknown_query = -19244;
constexpr std::int32_t unknown_table_reference = -19245;

constexpr std::int32_t national_type_code = 34;
// A names block holds two zero-padded name parts of 258 bytes each, at offsets 0 and 258, which
// gives the total of 516.
constexpr std::int32_t pair_field_bytes = 258;
constexpr std::int32_t names_block_bytes = 516;
// These are the kind values handed to `qqcref` when a reference is recorded. Columns go in under 6
// with their name, domains and functions under 2 and 12 with their id.
constexpr std::int32_t ref_base_table = 6;
constexpr std::int32_t ref_domain = 2;
constexpr std::int32_t ref_function = 12;

// The row builders end their switches with this call and return nothing after it, so it must not
// come back. That rests on `qqsyer` never returning.
[[noreturn]] void internal_error(CompileContext& c, std::int32_t code) {
  qqsyer(&c, routine_tag, 0, static_cast<std::int32_t>(std::strlen(routine_tag)), code);
}

// Operands are counted from 0. The row builders read a zero word as an absent operand wherever one
// is optional.
std::int32_t operand(CompileContext& c, std::int32_t node, std::int32_t k) {
  return get_word(c, node, expr::operands + k);
}

// Offset 0 means no text and gives an empty view. Otherwise the text is read up to its zero byte,
// and the view points into the workspace rather than at a copy.
std::string_view text_at(CompileContext& c, std::int32_t offset) {
  if (offset == 0) return {};
  return reinterpret_cast<const char*>(qqwsad(&c, offset));
}

// An inner double quote is doubled, so `a"b` becomes `"a""b"`. An empty name still yields the two
// outer quotes.
std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

// One piece of a construct: a fixed text, or an operand printed by an action.
struct Piece {
  // Used only when `action` is 0. Since `print::separator` is also 0, a separator can't be
  // expressed as a piece of a row; commas come from `qswlps` instead.
  std::string text;
  std::int32_t action = 0;
  // The step at which the operand's own entry starts. For rows this is the first piece, but
  // `column_name` and `qualified_name` use it to choose a form of the name.
  std::int32_t step = 1;
  std::int32_t node = 0;
};
using Row = std::vector<Piece>;

Piece text(std::string s) { return Piece{std::move(s)}; }
Piece sub(std::int32_t action, std::int32_t node, std::int32_t step = 1) { return Piece{{}, action, step, node}; }

// The first `%d` takes `a` and any later one takes `b`. The 16-byte digit buffer holds every
// 32-bit value, whose longest form has 11 characters.
std::string with_numbers(std::string_view pattern, std::int32_t a, std::int32_t b = 0) {
  std::string out;
  int used = 0;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] == '%' && k + 1 < pattern.size() && pattern[k + 1] == 'd') {
      std::array<char, 16> digits{};
      const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), used++ == 0 ? a : b).ptr;
      out.append(digits.data(), end);
      ++k;
    } else {
      out += pattern[k];
    }
  }
  return out;
}

// Interval types 13..25: the pattern and its arguments from the length and the scale.
std::string interval_text(std::int32_t code, std::int32_t l, std::int32_t s) {
  switch (code) {
    case 13: return with_numbers("YEAR(%d)", l - 2);
    case 14: return with_numbers("MONTH(%d)", l);
    case 15: return with_numbers("DAY(%d)", l - 5);
    case 16: return with_numbers("HOUR(%d)", l - 4);
    case 17: return with_numbers("MINUTE(%d)", l - 2);
    case 18: return with_numbers("SECOND(%d,%d)", l - s, s);
    case 19: return with_numbers("YEAR(%d) TO MONTH", l - 2);
    case 20: return with_numbers("DAY(%d) TO HOUR", l - 5);
    case 21: return with_numbers("DAY(%d) TO MINUTE", l - 5);
    case 22: return with_numbers("DAY(%d) TO SECOND(%d)", l - s - 5, s);
    case 23: return with_numbers("HOUR(%d) TO MINUTE", l - 4);
    case 24: return with_numbers("HOUR(%d) TO SECOND(%d)", l - s - 4, s);
    case 25: return with_numbers("MINUTE(%d) TO SECOND(%d)", l - s - 2, s);
    default: return {};
  }
}

// TIME and TIMESTAMP print the scale, while the character and binary types print the length. A
// code without a case yields an empty string, which `write` ignores.
std::string type_text(CompileContext& c, std::int32_t type) {
  const std::int32_t code = get_word(c, type, data_type::code);
  const std::int32_t l = get_word(c, type, data_type::length);
  const std::int32_t s = get_word(c, type, data_type::scale);
  constexpr std::int32_t numeric_subcode = 207;
  switch (code) {
    case 1: return with_numbers("INT(%d)", l);
    case 2: return with_numbers("FLOAT(%d)", l);
    // Code 3 covers both spellings of the decimal type, and only the subcode tells NUMERIC from
    // DEC.
    case 3:
      return with_numbers(get_word(c, type, data_type::subcode) == numeric_subcode ? "NUMERIC(%d,%d)" : "DEC(%d,%d)",
                          l, s);
    case 4: return with_numbers("CHAR(%d)", l);
    case 8: return with_numbers("VARCHAR(%d)", l);
    case 10: return "DATE";
    case 11: return with_numbers("TIME(%d)", s);
    case 12: return with_numbers("TIMESTAMP(%d)", s);
    case 29: return with_numbers("BINARY(%d)", l);
    case 30: return with_numbers("VARBINARY(%d)", l);
    case 31: return with_numbers("BLOB(%d)", l);
    case 32: return with_numbers("CLOB(%d)", l);
    case 33: return with_numbers("NCLOB(%d)", l);
    case 34: return with_numbers("NCHAR(%d)", l);
    case 35: return with_numbers("NCHAR VARYING(%d)", l);
    default:
      if (code >= 13 && code <= 25) return "INTERVAL " + interval_text(code, l, s);
      return {};
  }
}

// Covers the kinds printed as a plain call, name and arguments in parentheses. An empty result
// makes `expression_row` raise the unknown-expression error, so a new function kind needs an entry
// here or a case of its own there.
std::string_view function_name(std::int32_t kind) {
  switch (kind) {
    case 41: return "LOWER";
    case 42: return "UPPER";
    case 48: return "ASCII_CHAR";
    case 53: return "SOUNDEX";
    case 54: return "UNICODE_CHAR";
    case 61: return "CHAR_LENGTH";
    case 71: return "ASCII_CODE";
    case 72: return "DAYOFWEEK";
    case 73: return "DAYOFYEAR";
    case 74: return "WEEK";
    case 76: return "OCTET_LENGTH";
    case 77: return "BIT_LENGTH";
    case 78: return "UNICODE_CODE";
    case 66: return "ABS";
    case 67: return "FLOOR";
    case 68: return "CEILING";
    case 69: return "SIGN";
    case 80: return "IRAND";
    case 81: return "DACOS";
    case 82: return "DASIN";
    case 83: return "DATAN";
    case 85: return "DCOS";
    case 86: return "DCOT";
    case 87: return "DDEGREES";
    case 88: return "DEXP";
    case 89: return "DLOG";
    case 90: return "DLOG10";
    case 92: return "DRADIANS";
    case 93: return "DSIN";
    case 94: return "DSQRT";
    case 95: return "DTAN";
    case 64: return "ROUND";
    case 65: return "MOD";
    case 70: return "TRUNCATE";
    case 84: return "DATAN2";
    case 91: return "DPOWER";
    default: return {};
  }
}

// Must agree with `function_name`: a two-argument kind left out here would be printed with its
// first argument only.
bool is_two_argument(std::int32_t kind) {
  return kind == 64 || kind == 65 || kind == 70 || kind == 84 || kind == 91;
}

class Printer {
 public:
  // Start action 1 (a check condition) turns on both complemented printing and the recording of
  // references. With any other start action neither happens.
  Printer(CompileContext& c, std::int32_t start_action, std::uint8_t* buffer, std::int32_t bytes)
      : c_(c), record_refs_(start_action == 1), buffer_(buffer), bytes_(bytes) {}

  // Prints on the shared traversal stack above whatever is already there. The marker goes in
  // first, so the loop stops after this run's own entries and leaves older ones alone. Returns the
  // number of bytes written, 0 if `node` is 0.
  std::int32_t run(std::int32_t node, std::int32_t start_action) {
    const std::int32_t base = c_.traversal_depth;
    traversal_push(c_, print::separator, end_step, 0);
    traversal_push(c_, start_action, 1, node);
    TraversalEntry e{};
    while (traversal_pop(c_, e)) {
      const std::int32_t action = e.action & action_mask;
      // Separators carry node 0, so they must be handled before the test that skips entries
      // without a node. That test is what lets rows name absent operands, which then print
      // nothing.
      if (action == print::separator) {
        if (e.sub_action == end_step) break;
        write(",");
      } else if (e.node != 0) {
        perform(action, e.action & held_mark, e.sub_action, e.node);
      }
      if (overflow_) {
        // Entries not yet printed, the marker among them, are dropped by putting the depth back.
        // Otherwise the next user of the stack would pop them.
        c_.traversal_depth = base;
        return print::text_does_not_fit;
      }
    }
    return position_;
  }

 private:
  // Complemented printing applies to this entry.
  bool complemented(std::int32_t held) const { return record_refs_ && held == 0; }

  void perform(std::int32_t action, std::int32_t held, std::int32_t step, std::int32_t node) {
    switch (action) {
      case print::expression: {
        // Conditions below a CASE are held as written.
        const bool is_case = get_word(c_, node, expr::kind) == expr::kind_code::case_;
        // The mark is passed on to the operands and to the continuation of this node, so
        // everything below a CASE inherits it. The kind is read again on each resumption, which
        // gives the same result every time.
        return resume(action, is_case ? held_mark : held, step, node, expression_row(node, held));
      }
      // List actions don't resume: all elements go on the stack at once, each carrying the same
      // mark as the list.
      case print::expression_list: return push_list(print::expression | held, node);
      case print::data_type: return write(type_text(c_, node));
      // The mark is set whatever the incoming entry had, so subqueries inside a check condition
      // print as held.
      case print::query: return resume(action, held_mark, step, node, query_row(node));
      case print::select_item: return resume(action, held, step, node, select_item_row(node));
      case print::select_list: return push_list(print::select_item | held, node);
      case print::table_reference: return resume(action, held, step, node, table_reference_row(node));
      case print::from_list: return push_list(print::table_reference | held, node);
      // Here the node is the offset of the text itself, whereas the identifier actions below go
      // through the text word of an identifier node.
      case print::quoted_text: return write(quoted(text_at(c_, node)));
      case print::identifier:
      case print::identifier_text: return write(quoted(text_at(c_, get_word(c_, node, identifier::text))));
      case print::column_name: return column_name(held, step, node);
      case print::qualified_name: return qualified_name(step, node);
      default: internal_error(c_, unknown_action);
    }
  }

  // For the row `(`, a, ` + `, b, `)` step 1 writes `(` and meets a at index 1. It pushes the node
  // again with step 3, then a on top. Once a is fully printed, step 3 resumes at index 2 with ` +
  // `. The row is rebuilt on each resumption, so a builder must return the same pieces every time.
  void resume(std::int32_t action, std::int32_t held, std::int32_t step, std::int32_t node, const Row& row) {
    for (auto k = static_cast<std::size_t>(step - 1); k < row.size(); ++k) {
      const Piece& p = row[k];
      if (p.action == 0) {
        write(p.text);
        if (overflow_) return;
        continue;
      }
      // The continuation must be pushed before the operand, because the last entry pushed is
      // popped first. When the operand is the last piece there is nothing to resume and no
      // continuation is needed.
      if (k + 1 < row.size()) traversal_push(c_, action | held, static_cast<std::int32_t>(k) + 2, node);
      traversal_push(c_, p.action | held, p.step, p.node);
      return;
    }
  }

  void push_list(std::int32_t action, std::int32_t list) { qswlps(&c_, action, list); }

  // Builds the pieces of one expression node. Under complemented printing the conditions are
  // turned round here: AND and OR change places, comparisons take their opposite, and the negation
  // flags of LIKE, IS NULL and OVERLAPS are flipped. Arithmetic and function calls read the same
  // either way.
  Row expression_row(std::int32_t node, std::int32_t held) {
    const std::int32_t kind = get_word(c_, node, expr::kind);
    const bool neg = complemented(held);
    const auto a = [&](std::int32_t k) { return sub(print::expression, operand(c_, node, k)); };
    switch (kind) {
      case 1:
      case 2:
      case 3:
      case 4: {
        static constexpr std::array<std::string_view, 4> ops = {" + ", " - ", " * ", " / "};
        Row row = {text("("), a(0), text(std::string(ops[static_cast<std::size_t>(kind - 1)])), a(1), text(")")};
        if (kind == 2) row.push_back(text(difference_qualifier(node)));
        return row;
      }
      case 5:
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 15: {
        const std::int32_t b = operand(c_, node, 1);
        // Equality and inequality with a null value are written as null tests. Kind 10 gives ` is
        // null` and kind 11 ` is not null`, the other way round when complemented.
        if (b != 0 && get_word(c_, b, expr::kind) == expr::kind_code::null_value) {
          const bool is_not = neg ? kind == 10 : kind == 11;
          return {a(0), text(is_not ? " is not null" : " is null")};
        }
        return {a(0), text(comparison_text(kind, neg)), a(1)};
      }
      case 6: return {a(0)};
      case 7: return {text("-"), a(0)};
      case 8:
      case 9: {
        // A non-zero third operand stands in for the whole condition: it is printed alone, and the
        // two sides are not.
        const std::int32_t replacement = operand(c_, node, 2);
        if (replacement != 0) return {sub(print::expression, replacement)};
        // De Morgan's rule: the connective changes here and the operands, which inherit the same
        // marking, complement themselves. A held `a <= 0 or b <= 0` (kind 9 over two of kind 14)
        // prints as `a > 0 and b > 0`.
        const bool is_and = (kind == 8) != neg;
        return {text("("), a(0), text(is_and ? " and " : " or "), a(1), text(")")};
      }
      case 16:
      case 17:
      case 18:
      case 19:
      case 20: {
        static constexpr std::array<std::string_view, 5> names = {"COUNT", "AVG", "SUM", "MAX", "MIN"};
        Row row = {text(std::string(names[static_cast<std::size_t>(kind - 16)]))};
        // An aggregate without an argument is printed with `(*)`. Otherwise a first operand of 1
        // asks for `distinct`.
        if (operand(c_, node, 1) == 0) {
          row.push_back(text("(*)"));
          return row;
        }
        row.push_back(text(operand(c_, node, 0) == 1 ? "(distinct " : "("));
        row.push_back(a(1));
        row.push_back(text(")"));
        return row;
      }
      case 21: {
        // The flag in operand 1 marks a negated LIKE, and complementing flips it. A held NOT LIKE
        // thus prints as ` like ` in a check condition and as ` not like ` in a view.
        const bool is_not = (operand(c_, node, 1) != 0) != neg;
        Row row = {a(0), text(is_not ? " not like " : " like "), a(3)};
        if (operand(c_, node, 4) != 0) row.insert(row.end(), {text(" escape "), a(4)});
        return row;
      }
      case 22: return {text(operand(c_, node, 1) != 0 ? "not exists" : "exists"), a(0)};
      case 23: {
        const bool is_not = (operand(c_, node, 1) != 0) != neg;
        return {a(0), text(is_not ? " is not null" : " is null")};
      }
      case 24: return {text("all"), a(0)};
      case 25: return {text("any"), a(0)};
      case 26: return {text("("), sub(print::query, operand(c_, node, 0)), text(")")};
      case 27: {
        const std::int32_t table = operand(c_, node, 1);
        const bool correlated = table != 0 && get_word(c_, table, table_ref::correlation) != 0;
        // With a correlation name the column is qualified by that single name (step 1), otherwise
        // by the two-part table name (step 2).
        return {sub(print::column_name, operand(c_, node, 0), correlated ? 1 : 2)};
      }
      case 28: return {text("value")};
      case 29:
      case 31:
      case 32:
      case 38:
      case 39:
      // The literal goes straight into the buffer while the row is being built. The order still
      // holds, since all text before it was written before this entry was popped. The empty row
      // leaves no continuation, so the literal is not written twice.
      case 40: write_literal(node); return {};
      case 33:
      case 75: return {};
      case 34: return {a(0)};
      case 35: {
        const std::int32_t type = operand(c_, node, 2);
        return {text("cast("), a(0), text(" as "),
                type != 0 ? sub(print::data_type, type) : sub(print::qualified_name, operand(c_, node, 3), 2),
                text(")")};
      }
      // The operand is the list of WHEN and ELSE branches. `qswlps` leaves out the comma in front
      // of a WHEN element, and the branches bring their own leading spaces.
      case 36: return {text("case"), Piece{{}, print::expression_list, 1, operand(c_, node, 0)}, text(" end")};
      case 37:
        // A branch without a condition is the ELSE branch.
        if (operand(c_, node, 0) == 0) return {text(" else "), a(1)};
        return {text(" when "), a(0), text(" then "), a(1)};
      case 43: {
        Row row = {text("SUBSTRING("), a(0), text(" from "), a(1)};
        if (operand(c_, node, 2) != 0) row.insert(row.end(), {text(" for "), a(2)});
        row.push_back(text(")"));
        return row;
      }
      case 44: {
        const std::int32_t spec = operand(c_, node, 0);
        Row row = {text(spec == 45 ? "TRIM(BOTH" : spec == 46 ? "TRIM(LEADING" : spec == 47 ? "TRIM(TRAILING" : "TRIM(")};
        if (operand(c_, node, 1) != 0) row.insert(row.end(), {text(" "), a(1)});
        row.insert(row.end(), {text(" from "), a(2), text(")")});
        return row;
      }
      case 49: return {text("PASTE("), a(0), text(","), a(1), text(","), a(2), text(","), a(3), text(")")};
      case 50: return {text("REPEAT("), a(0), text(","), a(1), text(")")};
      case 52: return {text("TAIL("), a(0), text(","), a(1), text(")")};
      case 51: return {text("REPLACE("), a(0), text(","), a(1), text(","), a(2), text(")")};
      case 62: {
        static constexpr std::array<std::string_view, 6> fields = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
        const std::int32_t field = operand(c_, node, 0);
        // The field codes are those of the single-field intervals in `interval_text`: 13 is YEAR
        // and 18 is SECOND, so code 15 takes index 2, DAY.
        const std::string name = field >= 13 && field <= 18 ? std::string(fields[static_cast<std::size_t>(field - 13)]) : "";
        return {text("EXTRACT(" + name + " from "), a(1), text(")")};
      }
      case 63: return {text("POSITION("), a(0), text(" in "), a(1), text(")")};
      case 96: {
        const bool is_not = (operand(c_, node, 0) != 0) != neg;
        return {text(is_not ? "not  (" : "("), a(1), text(","), a(2), text(") overlaps ("), a(3), text(","), a(4),
                text(")")};
      }
      case 98:
        // Step 3 makes `qualified_name` look the name up as a function. The arguments follow as a
        // comma-separated list.
        return {sub(print::qualified_name, operand(c_, node, 0), 3), text("("),
                Piece{{}, print::expression_list, 1, operand(c_, node, 1)}, text(")")};
      default: break;
    }
    // Reached by kinds without a case above, which must then be known to `function_name`.
    const std::string_view name = function_name(kind);
    if (name.empty()) internal_error(c_, unknown_expression);
    if (is_two_argument(kind)) return {text(std::string(name) + "("), a(0), text(","), a(1), text(")")};
    return {text(std::string(name) + "("), a(0), text(")")};
  }

  static std::string comparison_text(std::int32_t kind, bool complemented) {
    if (kind == 5) return " || ";
    static constexpr std::array<std::string_view, 6> ops = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
    // Maps each operator to its logical opposite by index: `=` with `<>`, `<` with `>=`, `>` with
    // `<=`. Kind 14 has index 4 (` <= `), which maps to index 3, ` > `.
    static constexpr std::array<std::size_t, 6> complement = {1, 0, 5, 4, 3, 2};
    std::size_t k = static_cast<std::size_t>(kind - 10);
    if (complemented) k = complement[k];
    return std::string(ops[k]);
  }

  // The interval qualifier of a datetime difference.
  std::string difference_qualifier(std::int32_t node) {
    const auto datetime = [&](std::int32_t k) {
      const std::int32_t o = operand(c_, node, k);
      if (o == 0) return false;
      const std::int32_t code = get_word(c_, o, expr::type_class);
      return code >= 10 && code <= 12;
    };
    const std::int32_t type = get_word(c_, node, expr::data_type);
    if (!datetime(0) || !datetime(1) || type == 0) return {};
    return interval_text(get_word(c_, type, data_type::code), get_word(c_, type, data_type::length),
                         get_word(c_, type, data_type::scale));
  }

  // Root and cursor nodes print only the query below them. A UNION is parenthesised as a whole, so
  // nested unions keep their grouping.
  Row query_row(std::int32_t node) {
    namespace qs = stmt::query_spec;
    namespace qe = stmt::query_expression;
    switch (get_word(c_, node, stmt::kind)) {
      case stmt::kind_code::root:
      case stmt::kind_code::cursor_spec: return {sub(print::query, get_word(c_, node, stmt::parts))};
      case stmt::kind_code::query_expression:
        return {text("("), sub(print::query, get_word(c_, node, qe::left)),
                text(get_word(c_, node, qe::all) == 1 ? " union all " : " union "),
                sub(print::query, get_word(c_, node, qe::right)), text(")")};
      case stmt::kind_code::query_spec: {
        constexpr std::int32_t distinct = 1;
        Row row = {text(get_word(c_, node, qs::quantifier) == distinct ? "select distinct " : "select "),
                   sub(print::select_list, get_word(c_, node, qs::select_list)), text(" from "),
                   sub(print::from_list, get_word(c_, node, qs::from))};
        // Adds the keyword and its clause only if the word is not 0. The calls below must stay in
        // the order WHERE, GROUP BY, HAVING, as that is the order in which the pieces are printed.
        const auto optional = [&](std::int32_t word, std::string_view keyword, std::int32_t action) {
          const std::int32_t part = get_word(c_, node, word);
          if (part != 0) row.insert(row.end(), {text(std::string(keyword)), sub(action, part)});
        };
        optional(qs::where, " where ", print::expression);
        optional(qs::group_by, " group by ", print::expression_list);
        optional(qs::having, " having ", print::expression);
        return row;
      }
      default: internal_error(c_, unknown_query);
    }
  }

  Row select_item_row(std::int32_t node) {
    if (get_word(c_, node, select_item::kind) != select_item::kind_code::value) return {};
    const std::int32_t value = get_word(c_, node, select_item::word_2);
    const std::int32_t alias = get_word(c_, node, select_item::alias);
    Row row = {sub(print::expression, value)};
    // An alias is written only if it is present and its offset differs from that of the value.
    if (alias != 0 && alias != value) row.insert(row.end(), {text(" as "), sub(print::quoted_text, alias)});
    return row;
  }

  Row table_reference_row(std::int32_t node) {
    switch (get_word(c_, node, table_expr::form)) {
      case table_expr::form_code::primary: {
        // Step 1 makes `qualified_name` look the name up as a table.
        Row row = {sub(print::qualified_name, get_word(c_, node, table_expr::table_name), 1)};
        const std::int32_t correlation = get_word(c_, node, table_expr::correlation);
        if (correlation != 0) row.insert(row.end(), {text(" as "), sub(print::identifier, correlation)});
        return row;
      }
      case table_expr::form_code::joined: {
        const std::int32_t type = get_word(c_, node, table_expr::join_type);
        std::int32_t first = get_word(c_, node, table_expr::preserved_operand);
        std::int32_t second = get_word(c_, node, table_expr::other_operand);
        // The constructor keeps the preserved table first; a right join goes back to the
        // order of the statement so that " right" keeps its meaning.
        if (type == table_expr::join_code::right) std::swap(first, second);
        const std::string_view join = type == table_expr::join_code::left    ? " left join "
                                      : type == table_expr::join_code::right ? " right join "
                                                                             : " join ";
        return {text("("), sub(print::table_reference, first), text(std::string(join)),
                sub(print::table_reference, second), text(" on "),
                sub(print::expression, get_word(c_, node, table_expr::condition)), text(")")};
      }
      default: internal_error(c_, unknown_table_reference);
    }
  }

  // Works by pushing rather than by a row. The column goes in first, then the dot, then the
  // qualifier, so they pop in the order qualifier, dot, column. Step 1 qualifies with one name, as
  // in `"T"."C"`, and step 2 with two, as in `"S"."T"."C"`. Without a qualifier only the column is
  // printed.
  void column_name(std::int32_t held, std::int32_t step, std::int32_t node) {
    constexpr std::int32_t dot_step = 3;
    // The dot entry returns before the code that records the reference, so one column occurrence
    // is recorded once.
    if (step == dot_step) return write(".");
    const std::int32_t column = get_word(c_, node, tavik::compiler::column_name::column);
    traversal_push(c_, print::identifier | held, 1, column);
    const std::int32_t qualifier = get_word(c_, node, tavik::compiler::column_name::table);
    if (qualifier != 0) {
      traversal_push(c_, print::column_name | held, dot_step, node);
      if (step == 2) {
        traversal_push(c_, print::qualified_name | held, 1, qualifier);
      } else {
        traversal_push(c_, print::identifier_text | held, 1, get_word(c_, qualifier, qualified_name::name));
      }
    }
    // The mark plays no part here: columns below a CASE or in a subquery of a check condition are
    // recorded too, although they print as held.
    if (record_refs_ && column != 0) {
      const std::string_view name = text_at(c_, get_word(c_, column, identifier::text));
      add_reference(0, ref_base_table, name);
    }
  }

  // The object is identified either by id with an empty name, or by name with id 0. `qqcref`
  // supplies the record and `addref` puts it on the chain.
  void add_reference(std::int32_t id, std::int32_t kind, std::string_view name) {
    const std::int32_t record = qqcref(&c_, id, kind, reinterpret_cast<const std::uint8_t*>(name.data()), 0,
                                       static_cast<std::int32_t>(name.size()));
    addref(&c_, record);
  }

  // Fills the names block from the node, then passes it to the dictionary call that the step
  // selects: 1 for a table, 2 for a domain, 3 for a function. The text is written from the block
  // after that call. References are recorded for domains and functions only.
  void qualified_name(std::int32_t step, std::int32_t node) {
    std::array<std::uint8_t, names_block_bytes> names{};
    qqrrnm(&c_, names.data(), node);
    std::int32_t status = 0;
    if (step == 1) {
      std::int32_t kind = 0;
      std::array<std::int32_t, 17> description{};
      qqddta(&c_, names.data(), &kind, description.data(), &status, 1);
    } else if (step == 2) {
      std::int32_t domain = 0;
      std::array<std::int32_t, 4> type{};
      std::int32_t interval = 0;
      std::int32_t collation = 0;
      qqdgdo(&c_, &status, &domain, type.data(), names.data(), &interval, &collation);
      // Built-in types are found as domains under this first name part. They are written as the
      // bare type keyword, and the early return keeps them off the reference chain.
      if (field(names, 0) == "TAVIK") return write(builtin_type_name(type[0], type[3]));
      if (record_refs_) add_reference(domain, ref_domain, {});
    } else {
      std::int32_t routine = 0;
      std::array<std::int32_t, 3> details{};
      std::int32_t parameters = 0;
      std::int32_t access = 0;
      std::int32_t yes_no = 0;
      qqddfn(&c_, names.data(), &routine, details.data(), &parameters, &access, &yes_no, &status);
      if (record_refs_) add_reference(routine, ref_function, {});
    }
    write(quoted(field(names, 0)) + "." + quoted(field(names, pair_field_bytes)));
  }

  // The length is bounded by the 258-byte field, so a part that fills it without a zero byte does
  // not run into the next. The view points into `names` and must not outlive it.
  static std::string_view field(const std::array<std::uint8_t, names_block_bytes>& names, std::int32_t at) {
    const char* p = reinterpret_cast<const char*>(names.data() + at);
    return {p, strnlen(p, pair_field_bytes)};
  }

  // The class alone is not enough, as each one covers several keywords: class 1 with subcode 202
  // is SMALLINT, with 208 BIGINT. An unlisted pair gives an empty string.
  static std::string builtin_type_name(std::int32_t type_class, std::int32_t subcode) {
    if (type_class == 1 && subcode == 201) return "INT";
    if (type_class == 1 && subcode == 202) return "SMALLINT";
    if (type_class == 1 && subcode == 208) return "BIGINT";
    if (type_class == 2 && subcode == 203) return "FLOAT";
    if (type_class == 2 && subcode == 204) return "REAL";
    if (type_class == 2 && subcode == 205) return "DOUBLE PRECISION";
    return {};
  }

  // `qrlval` puts the literal's text behind a header of `text_record_text` bytes in a scratch
  // record. A negative length is treated as a text that does not fit.
  void write_literal(std::int32_t node) {
    const std::int32_t room = bytes_ - position_;
    // The record is sized for the space left in the output, with at least one byte so that the
    // size passed on is never 0 or negative.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(text_record_text + std::max(room, 1)));
    const std::int32_t length = qrlval(&c_, node, record.data(), std::max(room, 1));
    if (length < 0) {
      overflow_ = true;
      return;
    }
    const auto* text = record.data() + text_record_text;
    const bool national = get_word(c_, node, expr::kind) == expr::kind_code::literal &&
                          get_word(c_, node, expr::type_class) == national_type_code;
    // A national literal already has three bytes a character, so it is copied as it is. Passing it
    // through `write` would widen it a second time.
    if (national) {
      if (position_ + length >= bytes_) {
        overflow_ = true;
        return;
      }
      std::memcpy(buffer_ + position_, text, static_cast<std::size_t>(length));
      position_ += length;
      return;
    }
    write({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
  }

  // One 8-bit piece, widened; a piece that does not fit ends the text.
  void write(std::string_view s) {
    if (s.empty() || overflow_) return;
    constexpr std::int32_t eight_bit_format = 1;
    const auto n = static_cast<std::int32_t>(s.size());
    // Each byte of the piece takes three in the output, and at least one byte of the buffer must
    // stay free. Three characters need 9 bytes: they fit a buffer of 10 but not one of 9. A piece
    // is written whole or not at all.
    if (position_ + 3 * n >= bytes_) {
      overflow_ = true;
      return;
    }
    mdrmnt_c(buffer_, position_, 3 * n, reinterpret_cast<const std::uint8_t*>(s.data()), 0, n, eight_bit_format);
    position_ += 3 * n;
  }

  CompileContext& c_;
  bool record_refs_;
  std::uint8_t* buffer_;
  std::int32_t bytes_;
  std::int32_t position_ = 0;
  // Once set it stays set: later writes do nothing, and `run` gives up after the current entry.
  bool overflow_ = false;
};

}  // namespace sqltext
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;

std::int32_t qrprin(CompileContext* context, std::int32_t node, std::int32_t start_action, std::uint8_t* buffer,
                    std::int32_t buffer_bytes) {
  sqltext::Printer printer(*context, start_action, buffer, buffer_bytes);
  return printer.run(node, start_action);
}

// The elements get the full action word, mark included, so a list below a CASE or a query prints
// as held. An empty list pushes nothing.
void qswlps(CompileContext* context, std::int32_t action, std::int32_t list) {
  CompileContext& c = *context;
  if (list == 0) return;
  // The stack prints the last push first, so the elements must be pushed from the end of the list.
  // For A, B, C the pushes are C, comma, B, comma, A, which pop as A, B, C with commas between.
  const std::int32_t reversed = qqrevl(&c, list);
  // The mark has to be masked off for this test, or a marked list of WHEN branches would get
  // commas.
  const bool expressions = (action & sqltext::action_mask) == print::expression;
  std::int32_t later = 0;  // the element pushed before, printed after this one
  for (std::int32_t cell = reversed; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t element = get_word(c, cell, ws::cell_element);
    // The separator pushed here pops between this element and the later one.
    const bool when_clause =
        expressions && later != 0 && get_word(c, later, expr::kind) == expr::kind_code::when;
    if (later != 0 && !when_clause) traversal_push(c, print::separator, 1, 0);
    traversal_push(c, action, 1, element);
    later = element;
  }
  // Reversing again puts the cells back in their first order, so the tree can be read or printed
  // again through the same list offset.
  qqrevl(&c, reversed);
}
