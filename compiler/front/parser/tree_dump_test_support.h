// Test-only: a compact text form of a syntax tree, for tables of (SQL text, expected
// tree) in the tests of the syntax actions.
//
// A node prints as (NAME field field ...). Positional fields print always: a word as its
// number, an absent reference as "-" (trailing absent references are left out); labelled
// fields print as label=value only when the word is not 0. Leaves print bare:
//   column a or t.a, qualified name s.t, identifier x, string "x", data value 'x',
//   literal: numeric 5, character 'x', national N'x', other types T<code>'x',
//   host variable :h or :h:ind, parameter marker ?, NULL, DEFAULT, VALUE,
//   data type <code,length,scale,subcode>, list [a b c]; a long run of one byte at the end
//   of a value prints as \x00*14998.
// A reference that does not lie inside the current area prints as !<offset>, so a test
// of the tree fails instead of reading elsewhere.
//
// The node shapes live in schemas: expressions, leaves and clause nodes here, statement
// kinds in tree_dump_statements_test_support.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "compiler/front/parser/tree_dump_schema_test_support.h"
#include "compiler/front/parser/tree_dump_statements_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::testing {

namespace dump_detail {

using S = Shape;
namespace ek = expr::kind_code;

// Prints a syntax tree held in the current area as one line of text. Each dump call builds a
// Dumper, which notes how much of the area is used and then walks down from the given node. The
// shape decides how an offset is read: leaves print directly, and other nodes go through record,
// which takes the node's words in the order of a field table and calls back into the walk for each
// reference. Statements and expressions first look up their table by kind code. Offsets are tested
// against the used part of the area on the way, and one that fails becomes a marker in the text.
inline constexpr Field binary_fields[] = {{expr::binary::left, nullptr, S::expr},
                                          {expr::binary::right, nullptr, S::expr},
                                          {expr::binary::third, "third", S::expr},
                                          {expr::binary::extra, "extra", S::word}};
// Shared by the signs and by LOWER and UPPER, which all keep their single operand in the same
// word.
inline constexpr Field unary_fields[] = {{expr::operand, nullptr, S::expr}};
// The operand of SUBQUERY is a statement node, so this is where the walk passes from expressions
// back to statements.
inline constexpr Field query_operand_fields[] = {{expr::operand, nullptr, S::stmt}};
// ALL and ANY read the same word as an expression, for example a SUBQUERY node, and not directly
// as a statement.
inline constexpr Field subquery_operand_fields[] = {{expr::operand, nullptr, S::expr}};
// A count without an argument prints as (COUNT 0). If the expression also has a data type, the
// absent argument is no longer trailing and the text becomes (COUNT 0 - type=<...>).
inline constexpr Field set_function_fields[] = {{expr::set_function::quantifier, nullptr, S::word},
                                                {expr::set_function::argument, nullptr, S::expr}};
// One table serves functions of up to four arguments. Unused slots at the end vanish, so ABS of a
// is (ABS a) and ROUND with two arguments is (ROUND a 2). When a header word such as the type
// prints afterwards, the unused slots show as "-".
inline constexpr Field argument_fields[] = {{expr::argument_1, nullptr, S::expr},
                                            {expr::argument_2, nullptr, S::expr},
                                            {expr::argument_3, nullptr, S::expr},
                                            {expr::argument_4, nullptr, S::expr}};
inline constexpr Field assign_fields[] = {{expr::assign::target, nullptr, S::expr},
                                          {expr::assign::value, nullptr, S::expr}};
// The escape is usually the last positional field, but a set like4 word brings its absence into
// view: (LIKE 0 a 'x' - like4=1).
inline constexpr Field like_fields[] = {{expr::like::negated, nullptr, S::word},
                                        {expr::like::value, nullptr, S::expr},
                                        {expr::like::pattern, nullptr, S::expr},
                                        {expr::like::escape, nullptr, S::expr},
                                        {expr::like::like4, "like4", S::word}};
inline constexpr Field exists_fields[] = {{expr::predicate::negated, nullptr, S::word},
                                          {expr::predicate::operand, nullptr, S::expr}};
inline constexpr Field null_test_fields[] = {{expr::predicate::negated, nullptr, S::word},
                                             {expr::predicate::operand, nullptr, S::expr}};
inline constexpr Field session_fields[] = {{expr::session::which, nullptr, S::word}};
// The target type is positional and the domain labelled, so a cast that has only a domain reads
// (CAST a - domain=s.d).
inline constexpr Field cast_fields[] = {{expr::cast::operand, nullptr, S::expr},
                                        {expr::cast::target_type, nullptr, S::type},
                                        {expr::cast::domain, "domain", S::qname},
                                        {expr::cast::collation_name, "collate", S::qname}};
// The WHEN list comes before the operand, so a CASE without an operand simply ends after the list.
inline constexpr Field case_fields[] = {{expr::case_::whens, nullptr, S::expr, true},
                                        {expr::case_::operand, nullptr, S::expr}};
inline constexpr Field when_fields[] = {{expr::when::condition, nullptr, S::expr},
                                        {expr::when::result, nullptr, S::expr}};
inline constexpr Field substring_fields[] = {{expr::substring::string, nullptr, S::expr},
                                             {expr::substring::start, nullptr, S::expr},
                                             {expr::substring::length, nullptr, S::expr}};
// The source follows the character, so a TRIM without a character keeps its placeholder: (TRIM 0 -
// a).
inline constexpr Field trim_fields[] = {{expr::trim::specification, nullptr, S::word},
                                        {expr::trim::character, nullptr, S::expr},
                                        {expr::trim::source, nullptr, S::expr}};
inline constexpr Field extract_fields[] = {{expr::extract::field, nullptr, S::word},
                                           {expr::extract::source, nullptr, S::expr}};
inline constexpr Field sequence_fields[] = {{expr::sequence::which, nullptr, S::word},
                                            {expr::sequence::name, nullptr, S::qname}};
// The four bounds lie in consecutive words starting at bounds, which is why they are addressed by
// adding 1 to 3 and not by names of their own.
inline constexpr Field overlaps_fields[] = {{expr::overlaps::negated, nullptr, S::word},
                                            {expr::overlaps::bounds, nullptr, S::expr},
                                            {expr::overlaps::bounds + 1, nullptr, S::expr},
                                            {expr::overlaps::bounds + 2, nullptr, S::expr},
                                            {expr::overlaps::bounds + 3, nullptr, S::expr}};
// The stored argument count always prints, so a call without arguments is (CALL f - 0). The count
// is not checked against the list.
inline constexpr Field call_fields[] = {{expr::call::name, nullptr, S::qname},
                                        {expr::call::arguments, nullptr, S::expr, true},
                                        {expr::call::argument_count, nullptr, S::word}};

// Expression kinds; kinds printed bare (columns, literals, host variables, constants) are
// handled before the schemas are consulted.
inline constexpr Schema expression_schemas[] = {
    {ek::assignment, ":=", assign_fields},
    {ek::add, "+", binary_fields},
    {ek::subtract, "-", binary_fields},
    {ek::multiply, "*", binary_fields},
    {ek::divide, "/", binary_fields},
    {ek::concat, "||", binary_fields},
    {ek::unary_plus, "u+", unary_fields},
    {ek::unary_minus, "u-", unary_fields},
    {ek::and_, "AND", binary_fields},
    {ek::or_, "OR", binary_fields},
    {ek::eq, "=", binary_fields},
    {ek::ne, "<>", binary_fields},
    {ek::lt, "<", binary_fields},
    {ek::gt, ">", binary_fields},
    {ek::le, "<=", binary_fields},
    {ek::ge, ">=", binary_fields},
    {ek::count, "COUNT", set_function_fields},
    {ek::avg, "AVG", set_function_fields},
    {ek::sum, "SUM", set_function_fields},
    {ek::max, "MAX", set_function_fields},
    {ek::min, "MIN", set_function_fields},
    {ek::like, "LIKE", like_fields},
    {ek::exists, "EXISTS", exists_fields},
    {ek::is_null, "ISNULL", null_test_fields},
    {ek::all, "ALL", subquery_operand_fields},
    {ek::any, "ANY", subquery_operand_fields},
    {ek::subquery, "SUBQUERY", query_operand_fields},
    {ek::session_value, "SESSION", session_fields},
    {ek::cast, "CAST", cast_fields},
    {ek::case_, "CASE", case_fields},
    {ek::when, "WHEN", when_fields},
    {ek::lower, "LOWER", unary_fields},
    {ek::upper, "UPPER", unary_fields},
    {ek::substring, "SUBSTRING", substring_fields},
    {ek::trim, "TRIM", trim_fields},
    {ek::ascii_char, "CHAR", argument_fields},
    {ek::paste, "PASTE", argument_fields},
    {ek::repeat, "REPEAT", argument_fields},
    {ek::replace, "REPLACE", argument_fields},
    {ek::tail, "TAIL", argument_fields},
    {ek::soundex, "SOUNDEX", argument_fields},
    {ek::unicode_char, "UNICODE_CHAR", argument_fields},
    {ek::char_length, "CHAR_LENGTH", argument_fields},
    {ek::extract, "EXTRACT", extract_fields},
    {ek::position_of, "POSITION", argument_fields},
    {ek::round, "ROUND", argument_fields},
    {ek::mod, "MOD", argument_fields},
    {ek::abs, "ABS", argument_fields},
    {ek::floor, "FLOOR", argument_fields},
    {ek::ceiling, "CEILING", argument_fields},
    {ek::sign, "SIGN", argument_fields},
    {ek::truncate, "TRUNCATE", argument_fields},
    {ek::ascii_code, "ASCII", argument_fields},
    {ek::dayofweek, "DAYOFWEEK", argument_fields},
    {ek::dayofyear, "DAYOFYEAR", argument_fields},
    {ek::week, "WEEK", argument_fields},
    {ek::sequence_value, "SEQUENCE", sequence_fields},
    {ek::octet_length, "OCTET_LENGTH", argument_fields},
    {ek::bit_length, "BIT_LENGTH", argument_fields},
    {ek::unicode_code, "UNICODE_CODE", argument_fields},
    {ek::irand, "IRAND", argument_fields},
    {ek::dacos, "DACOS", argument_fields},
    {ek::dasin, "DASIN", argument_fields},
    {ek::datan, "DATAN", argument_fields},
    {ek::datan2, "DATAN2", argument_fields},
    {ek::dcos, "DCOS", argument_fields},
    {ek::dcot, "DCOT", argument_fields},
    {ek::ddegrees, "DDEGREES", argument_fields},
    {ek::dexp, "DEXP", argument_fields},
    {ek::dlog, "DLOG", argument_fields},
    {ek::dlog10, "DLOG10", argument_fields},
    {ek::dpower, "DPOWER", argument_fields},
    {ek::dradians, "DRADIANS", argument_fields},
    {ek::dsin, "DSIN", argument_fields},
    {ek::dsqrt, "DSQRT", argument_fields},
    {ek::dtan, "DTAN", argument_fields},
    {ek::overlaps, "OVERLAPS", overlaps_fields},
    {ek::function_call, "CALL", call_fields},
    {ek::normalize, "NORMALIZE", argument_fields},
    {ek::below_prefix_bound, "<prefix", binary_fields},
    {ek::not_below_prefix_bound, ">=prefix", binary_fields},
};

// Words that any expression may carry besides its kind's own.
inline constexpr Field expression_header_fields[] = {{expr::data_type, "type", S::type},
                                                     {expr::linked, "linked", S::expr},
                                                     {expr::collation, "coll", S::word}};

// --- Clause nodes -------------------------------------------------------------------------
inline constexpr Field order_item_fields[] = {{order_item::key, nullptr, S::expr},
                                              {order_item::direction, nullptr, S::word},
                                              {order_item::collation_name, "collate", S::qname}};
// The name has the string shape and not the identifier shape, so the word must lead straight to
// text and prints in quotes, as in (IXCOL "a" 0).
inline constexpr Field index_column_fields[] = {{index_column::name, nullptr, S::str},
                                                {index_column::direction, nullptr, S::word},
                                                {index_column::collation, "collate", S::qname}};
// Name and type are positional and the rest is labelled, so a bare column is short and each added
// property shows by name. An absent type appears as "-" only if something labelled follows, for
// example (COLUMN a - domain=s.d).
inline constexpr Field column_def_fields[] = {{column_def::name, nullptr, S::ident},
                                              {column_def::type, nullptr, S::type},
                                              {column_def::domain, "domain", S::qname},
                                              {column_def::default_value, "default", S::expr},
                                              {column_def::not_null, "notnull", S::word},
                                              {column_def::key_name, "key", S::qname},
                                              {column_def::key_kind, "keykind", S::word},
                                              {column_def::references, "references", S::foreign_key, true},
                                              {column_def::checks, "checks", S::check, true},
                                              {column_def::collation, "collate", S::qname}};
// The body word is a list of identifiers for a key. The check constraint below reads the same word
// as one expression, so using the wrong shape for a constraint misreads its body.
inline constexpr Field key_fields[] = {{constraint::name, nullptr, S::qname},
                                       {constraint::body, nullptr, S::ident, true}};
inline constexpr Field check_fields[] = {{constraint::name, nullptr, S::qname},
                                         {constraint::body, nullptr, S::expr}};
// The delete rule always prints, so both an unnamed constraint and absent referenced columns stay
// visible: (FOREIGN - [a] t - 0).
inline constexpr Field foreign_key_fields[] = {{foreign_key::name, nullptr, S::qname},
                                               {foreign_key::columns, nullptr, S::ident, true},
                                               {foreign_key::referenced_table, nullptr, S::qname},
                                               {foreign_key::referenced_columns, nullptr, S::ident, true},
                                               {foreign_key::delete_rule, nullptr, S::word}};
// The object's name by its class: 2 COLUMN a column name, 3 IDENT a simple name, 4 DATABANK,
// 8 SHADOW and 14 SCHEMA an identifier, the others a qualified name.
inline constexpr Field object_fields[] = {{object_designator::object_class, nullptr, S::word},
                                          {object_designator::name, nullptr, S::qname}};
// The three variants that follow read the same two words as object_fields and change only the
// shape of the name.
inline constexpr Field column_object_fields[] = {{object_designator::object_class, nullptr, S::word},
                                                 {object_designator::name, nullptr, S::cname}};
inline constexpr Field ident_object_fields[] = {{object_designator::object_class, nullptr, S::word},
                                                {object_designator::name, nullptr, S::sname}};
inline constexpr Field identifier_object_fields[] = {{object_designator::object_class, nullptr, S::word},
                                                     {object_designator::name, nullptr, S::ident}};
// A privilege that is not limited to columns has no list and prints as the number alone, (PRIV 1).
inline constexpr Field table_priv_fields[] = {{table_privilege::privilege, nullptr, S::word},
                                              {table_privilege::columns, nullptr, S::ident, true}};
inline constexpr Field system_priv_fields[] = {{system_privilege::privilege, nullptr, S::word}};
inline constexpr Field view_column_fields[] = {{view_column::name, nullptr, S::ident}};
// A plain table is (TABLE t), and a correlation name adds as=x.
inline constexpr Field table_primary_fields[] = {{table_expr::table_name, nullptr, S::qname},
                                                 {table_expr::correlation, "as", S::ident},
                                                 {table_expr::index_hint, "hint", S::qname}};
// Both operands are table expressions themselves, so nested joins print as nested JOIN records.
// The condition and the column list have separate labels, which keeps the two ways of joining
// distinct in the text.
inline constexpr Field joined_table_fields[] = {{table_expr::join_type, nullptr, S::word},
                                                {table_expr::preserved_operand, nullptr, S::table_expr},
                                                {table_expr::other_operand, nullptr, S::table_expr},
                                                {table_expr::condition, "on", S::expr},
                                                {table_expr::using_columns, "using", S::ident, true}};

// Walks one area and appends to a string owned by the caller. It keeps a reference to the context
// and must not outlive it. The used size is read once on construction, so nodes added to the area
// later lie beyond the limit and print as markers; make a new Dumper after the tree has grown.
class Dumper {
 public:
  explicit Dumper(CompileContext& c)
      : c_(c), used_(area_word(c, c.current_area, ws::header_used)) {}

  // Entry point and also the step that record and list take for each reference. The tests before
  // the switch run in a fixed order: plain number, absent reference, offset outside the area. The
  // shapes in the switch can therefore rely on an offset whose first four bytes lie inside.
  void node(std::int32_t offset, Shape shape, std::string& out) {
    // Must come first, because a number is not an offset: 0 has to print as 0 and not as "-", and
    // a small number must not be taken for a bad reference.
    if (shape == S::word) {
      out += std::to_string(offset);
      return;
    }
    // Absent positional fields are already handled in field. This catches the other ways in, such
    // as a list cell whose element is 0 or a root without a statement.
    if (offset == 0) {
      out += '-';
      return;
    }
    if (!inside(offset, 4)) {
      out += "!" + std::to_string(offset);
      return;
    }
    // The switch names every shape and has no default, so a compiler that warns about unhandled
    // enumerators can point out a shape added without a case here.
    switch (shape) {
      case S::word:
        return;  // printed above
      case S::expr:
        return expression(offset, out);
      case S::stmt:
        return statement(offset, out);
      case S::str:
        // The offset is that of the text itself, with no node in between.
        out += '"' + text(offset) + '"';
        return;
      case S::ident:
        // One step more than for a string: the offset is that of an identifier node, and a word in
        // it leads to the text.
        out += text(word(offset, identifier::text));
        return;
      case S::sname:
        return simple(offset, out);
      case S::qname:
        // Both parts are simple names, so either may carry a second text after "@". Without a
        // qualifier only the name prints, with no dot.
        if (word(offset, qualified_name::qualifier) != 0) {
          simple(word(offset, qualified_name::qualifier), out);
          out += '.';
        }
        return simple(word(offset, qualified_name::name), out);
      case S::cname:
        if (word(offset, column_name::table) != 0) {
          // The table is itself a qualified name, so a column can print in three parts, as in
          // s.t.a. Going through node applies the offset tests to the table as well.
          node(word(offset, column_name::table), S::qname, out);
          out += '.';
        }
        return node(word(offset, column_name::column), S::ident, out);
      case S::value:
        out += '\'' + value(offset) + '\'';
        return;
      case S::type:
        // The type prints as four raw numbers, zeros included, so a test notices a change in any
        // one of them.
        out += '<' + std::to_string(word(offset, data_type::code)) + ',' +
               std::to_string(word(offset, data_type::length)) + ',' +
               std::to_string(word(offset, data_type::scale)) + ',' +
               std::to_string(word(offset, data_type::subcode)) + '>';
        return;
      case S::select_item:
        return select(offset, out);
      case S::table_expr:
        // The form word separates the two layouts. Only the joined form is tested for, and
        // everything else is read as a plain table.
        if (word(offset, table_expr::form) == table_expr::form_code::joined)
          return record(offset, "JOIN", joined_table_fields, out);
        return record(offset, "TABLE", table_primary_fields, out);
      case S::order_item:
        return record(offset, "ORDER", order_item_fields, out);
      case S::index_column:
        return record(offset, "IXCOL", index_column_fields, out);
      case S::column_def:
        return record(offset, "COLUMN", column_def_fields, out);
      case S::key:
        return record(offset, "KEY", key_fields, out);
      case S::check:
        return record(offset, "CHECK", check_fields, out);
      case S::foreign_key:
        return record(offset, "FOREIGN", foreign_key_fields, out);
      case S::object:
        return object(offset, out);
      case S::table_priv:
        return record(offset, "PRIV", table_priv_fields, out);
      case S::system_priv:
        return record(offset, "SYSPRIV", system_priv_fields, out);
      case S::view_column:
        return record(offset, "VCOL", view_column_fields, out);
      case S::secret:
        // The node's content is not read at all, so the password cannot reach the test output.
        out += "***";
        return;
    }
  }

  // (NAME fields...) for a node whose fields are in the schema.
  void record(std::int32_t offset, const char* name, std::span<const Field> fields, std::string& out,
              std::span<const Field> extra = {}) {
    // A node whose fields are all absent, or which has none, comes out as its name in brackets,
    // for example (COMMIT).
    out += '(';
    out += name;
    std::string pending;  // absent positional references wait until a later field prints
    for (const Field& f : fields) field(offset, f, out, pending);
    // The extra fields share the pending text with the node's own, so a header part that prints
    // also brings out the placeholders before it.
    for (const Field& f : extra) field(offset, f, out, pending);
    // Whatever is still pending is dropped here, and that is how trailing absent references
    // disappear from the text.
    out += ')';
  }

 private:
  bool inside(std::int32_t offset, std::int32_t bytes) const {
    // An offset has to lie past the area header, fall on a word boundary of the area and leave
    // room for the given bytes. The end may touch the limit: with 1000 bytes used, 4 bytes at 996
    // meet the last condition and 4 bytes at 1000 do not.
    return offset >= ws::header_bytes && offset % ws::word_granule == 0 && offset + bytes <= used_;
  }

  std::int32_t word(std::int32_t offset, std::int32_t w) { return get_word(c_, offset, w); }

  // Prints one field or remembers its absence. A labelled zero leaves no trace, a positional
  // reference of 0 adds a placeholder to pending, and anything that prints writes the pending
  // placeholders first. So the words 0, 0, 7 read as two references and a number give " - - 7".
  void field(std::int32_t offset, const Field& f, std::string& out, std::string& pending) {
    const std::int32_t w = word(offset, f.word);
    if (f.label != nullptr) {
      // Returns without touching pending, because placeholders collected earlier may still be
      // needed by a later field.
      if (w == 0) return;
      out += pending + ' ' + f.label + '=';
      pending.clear();
    } else if (w == 0 && (f.list || f.shape != S::word)) {
      // Only references come here. A positional number of 0 takes the branch below and prints,
      // which also makes the placeholders before it permanent.
      pending += " -";
      return;
    } else {
      out += pending + ' ';
      pending.clear();
    }
    // The list flag decides whether the word is the first cell of a chain or the node itself; the
    // shape describes the element in both cases.
    if (f.list) {
      list(w, f.shape, out);
    } else {
      node(w, f.shape, out);
    }
  }

  // Follows the chain of cells until the next word is 0 and prints each element with the same
  // shape, separated by spaces.
  void list(std::int32_t cell, Shape shape, std::string& out) {
    out += '[';
    for (std::int32_t n = 0; cell != 0; ++n) {
      // A cell outside the area ends the walk, since its next word cannot be used. The test comes
      // before the separating space, so the marker follows the last element directly, as in
      // [a!9000].
      if (!inside(cell, ws::cell_bytes)) {
        out += "!" + std::to_string(cell);
        break;
      }
      if (n > 0) out += ' ';
      node(word(cell, ws::cell_element), shape, out);
      cell = word(cell, ws::cell_next);
    }
    out += ']';
  }

  std::string text(std::int32_t offset) {
    // No text gives an empty string and not "-", so an identifier node without text adds nothing
    // to the output.
    if (offset == 0) return {};
    if (!inside(offset, 1)) return "!" + std::to_string(offset);
    std::string s;
    for (const std::uint8_t* p = qqwsad(&c_, offset); *p != 0 && offset + static_cast<std::int32_t>(s.size()) < used_;
         ++p) {
      s += printable(*p);
    }
    return s;
  }

  // Reads a counted value: a length word, then that many bytes. The length decides the end, so
  // zero bytes inside the value are printed as escapes and do not cut it short.
  std::string value(std::int32_t offset) {
    const std::int32_t n = word(offset, data_value::length);
    // The length comes from the tree and is tested before any data byte is read. It must not be
    // negative, and the header plus all n bytes must lie inside the area, otherwise the marker for
    // the value node is returned.
    if (n < 0 || !inside(offset, data_value::first_byte + n)) return "!" + std::to_string(offset);
    const std::uint8_t* p = qqwsad(&c_, offset) + data_value::first_byte;
    // A long run of one byte at the end (the fill of a bound) prints as byte*count.
    std::int32_t end = n;
    while (end > 0 && p[end - 1] == p[n - 1]) --end;
    // Here end is the number of bytes before the final run. For "ab" and nine zero bytes n is 11,
    // end is 2 and the run of 9 prints as ab\x00*9; with eight zero bytes all are written out. An
    // empty value has n and end both 0, so there is no run and p[n - 1] is not evaluated.
    const bool run = n - end > fill_run;
    std::string s;
    for (std::int32_t i = 0; i < (run ? end : n); ++i) s += printable(p[i]);
    // When the whole value is one repeated byte, end is 0 and only this part prints: twelve times
    // "a" gives a*12.
    if (run) s += printable(p[n - 1]) + '*' + std::to_string(n - end);
    return s;
  }

  // A run must be longer than this to be shortened, so short repeats in ordinary test values stay
  // readable as they are.
  static constexpr std::int32_t fill_run = 8;

  static std::string printable(std::uint8_t b) {
    // The backslash is escaped too and prints as \x5C, so a \x in the output comes from an escape
    // and not from the text itself.
    if (b >= 0x20 && b < 0x7F && b != '\\') return std::string(1, static_cast<char>(b));
    // An escape is four characters and the closing zero, which fits in the eight bytes.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    return hex;
  }

  // Prints a name of one or two parts, for example x or x@y.
  void simple(std::int32_t offset, std::string& out) {
    // Qualified names pass their parts straight to this method and not through node, so it tests
    // the offset itself, and for the full size of a simple name.
    if (!inside(offset, 4 * simple_name::size_words)) {
      out += "!" + std::to_string(offset);
      return;
    }
    out += text(word(offset, simple_name::text));
    if (word(offset, simple_name::second_text) != 0) out += '@' + text(word(offset, simple_name::second_text));
  }

  // The record name and the leading class number are the same in every branch, and only the
  // reading of the name changes: class 2 can give (OBJECT 2 t.a), class 4 gives (OBJECT 4 d).
  void object(std::int32_t offset, std::string& out) {
    switch (word(offset, object_designator::object_class)) {
      case 2:
        return record(offset, "OBJECT", column_object_fields, out);
      case 3:
        return record(offset, "OBJECT", ident_object_fields, out);
      case 4:
      case 8:
      case 14:
        return record(offset, "OBJECT", identifier_object_fields, out);
      default:
        return record(offset, "OBJECT", object_fields, out);
    }
  }

  // The kind decides what word_2 means: a table name in the t.* form, an expression in an ordinary
  // item. For the plain star it is not read.
  void select(std::int32_t offset, std::string& out) {
    switch (word(offset, select_item::kind)) {
      case select_item::kind_code::all_columns:
        out += '*';
        return;
      case select_item::kind_code::table_columns:
        node(word(offset, select_item::word_2), S::qname, out);
        out += ".*";
        return;
      default: {
        // The array is static because record receives only a span of it. The alias has the string
        // shape, so an item with one prints as (ITEM a as="x").
        static constexpr Field fields[] = {{select_item::word_2, nullptr, S::expr},
                                           {select_item::alias, "as", S::str}};
        return record(offset, "ITEM", fields, out);
      }
    }
  }

  void expression(std::int32_t offset, std::string& out) {
    // node has tested four bytes only. An expression is read across its whole fixed size, header
    // words included, so the larger size is tested before the kind is read.
    if (!inside(offset, expr::size_bytes)) {
      out += "!" + std::to_string(offset);
      return;
    }
    const std::int32_t kind = word(offset, expr::kind);
    switch (kind) {
      case ek::column:
        // A column prints as its name only. The data type and the other header parts are not shown
        // for kinds that print bare.
        return node(word(offset, expr::column::name), S::cname, out);
      case ek::literal:
        return literal(offset, out);
      case ek::host_variable: {
        const std::string name = text(word(offset, expr::host::name));
        // A parameter marker is kept as a host variable named "?". It prints without the colon
        // that a real name gets.
        out += name == "?" ? name : ':' + name;
        // An indicator follows with a colon of its own, which gives :h:ind.
        if (word(offset, expr::host::indicator) != 0) out += ':' + text(word(offset, expr::host::indicator));
        return;
      }
      default:
        break;
    }
    // Expressions of no operands: a word each.
    static constexpr struct {
      std::int32_t kind;
      std::string_view word;
    } words[] = {
        {ek::null_value, "NULL"},           {ek::default_value, "DEFAULT"},
        {ek::domain_value, "VALUE"},        {ek::current_date, "CURRENT_DATE"},
        {ek::current_time, "CURRENT_TIME"}, {ek::current_timestamp, "CURRENT_TIMESTAMP"},
        {ek::union_column, "UNIONCOL"},     {ek::holder, "HOLDER"},
    };
    // Runs before the schema search, and a match returns at once, so these kinds also print
    // without header parts.
    for (const auto& w : words) {
      if (w.kind == kind) {
        out += w.word;
        return;
      }
    }
    for (const Schema& s : expression_schemas) {
      // The header fields go in as extra fields and therefore follow the kind's own, as in (+ a 1
      // type=<...>).
      if (s.kind == kind) return record(offset, s.name, s.fields, out, expression_header_fields);
    }
    // A kind without a schema still prints its number, so the difference shows in the comparison
    // and the test does not stop.
    out += "(KIND" + std::to_string(kind) + ')';
  }

  void literal(std::int32_t offset, std::string& out) {
    const std::int32_t type = word(offset, expr::type_class);
    const std::int32_t v = word(offset, expr::literal::value);
    // The header of the value node must lie inside the area before value reads the length from it;
    // value then tests the full extent. A literal without a value prints as !0 between whatever
    // quotes its type calls for.
    const std::string bytes = v != 0 && inside(v, data_value::first_byte) ? value(v) : "!" + std::to_string(v);
    // Chooses the quoting by type class. The three numeric classes print their bytes bare, so the
    // number 5 and the character string '5' remain different in the text.
    if (type == ctype::integer || type == ctype::approximate || type == ctype::decimal) {
      out += bytes;
    } else if (type == ctype::character) {
      out += '\'' + bytes + '\'';
    } else if (type == ctype::nchar) {
      out += "N'" + bytes + '\'';
    } else {
      // Other types carry their class number in front of the quotes, so two literals with equal
      // bytes and different types do not look alike.
      out += 'T' + std::to_string(type) + '\'' + bytes + '\'';
    }
  }

  void statement(std::int32_t offset, std::string& out) {
    // As with expressions, the whole fixed part of the statement must lie inside before its kind
    // is read.
    if (!inside(offset, stmt::size_bytes)) {
      out += "!" + std::to_string(offset);
      return;
    }
    const std::int32_t kind = word(offset, stmt::kind);
    // The root adds nothing to the text, so dumping a root and dumping its statement give the same
    // result. Going back through node tests the inner offset and prints "-" when there is no
    // statement.
    if (kind == stmt::kind_code::root) return node(word(offset, stmt::root::statement), S::stmt, out);
    for (const Schema& s : statement_schemas) {
      if (s.kind == kind) return record(offset, s.name, s.fields, out);
    }
    // A statement kind without a schema prints as its number in brackets, in the same way as an
    // unknown expression kind.
    out += "(STMT" + std::to_string(kind) + ')';
  }

  CompileContext& c_;
  // End of the used part of the area in bytes, as it stood on construction; every offset test
  // compares against it.
  std::int32_t used_;
};

}  // namespace dump_detail

// The tree under the node, read as the shape says (a statement root prints its statement).
inline std::string dump_node(CompileContext& c, std::int32_t node, Shape shape) {
  // A fresh Dumper for each call picks up the current used size, so the tree may grow between two
  // dumps.
  std::string out;
  dump_detail::Dumper(c).node(node, shape, out);
  return out;
}

// Accepts the root or any statement node, since both are read with the statement shape.
inline std::string dump_statement(CompileContext& c, std::int32_t root) { return dump_node(c, root, Shape::stmt); }
// For an expression on its own; the node must be an expression, because its kind word is looked up
// among the expression kinds only.
inline std::string dump_expression(CompileContext& c, std::int32_t node) { return dump_node(c, node, Shape::expr); }

}  // namespace tavik::compiler::testing
