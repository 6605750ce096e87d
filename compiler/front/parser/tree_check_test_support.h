// Test-only: a check of a whole syntax tree. It walks every reference from a statement
// root, as the field that holds the reference implies its layout (the shapes of the tree
// dump, tree_dump_test_support.h), and reports each reference that does not lie inside
// the current area, or whose node is not of the implied layout: an unknown statement or
// expression kind, table-expression form, select-item kind, object class, privilege or
// type code, a text without its terminator, a data value longer than the area.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "compiler/front/parser/tree_dump_test_support.h"

namespace tavik::compiler::testing {

// Walks a tree recursively from check_root. visit picks the check by shape, and the checks for
// records, statements and expressions hand their reference fields back to it through fields and
// cells. A failed check adds a line to problems_ and the walk goes on with what can still be read,
// so one run can find several faults. The path passed down as where grows with each statement,
// expression, field and list element, and tells which reference a problem came from.
class TreeChecker {
 public:
  // The used size is read once here, so the tree must be complete before the checker is made: a
  // node allocated later would count as outside the area.
  explicit TreeChecker(CompileContext& c) : c_(c), used_(area_word(c, c.current_area, ws::header_used)) {}

  // Walks the tree under a statement root.
  void check_root(std::int32_t root) { visit(root, Shape::stmt, "root"); }

  // Problems stand in the order of the walk, which TheCheckFindsBrokenReferences relies on when it
  // looks at entries 0 and 1. The reference is to a member, so callers that outlive the checker
  // copy the contents, as check_tree does.
  const std::vector<std::string>& problems() const { return problems_; }
  // Holds the kinds of nested statements too, but not the root kind, so the corpus test can
  // compare the set with the range create_table to alter_sequence.
  const std::set<std::int32_t>& statement_kinds() const { return kinds_; }

 private:
  using S = Shape;

  static constexpr std::int32_t last_statement_kind = stmt::kind_code::alter_sequence;
  // Inclusive upper bound, like the two below; the codes start at 0. Raise it when a class is
  // added, and see whether object needs a new name layout for it.
  static constexpr std::int32_t last_object_class = 16;
  static constexpr std::int32_t last_table_privilege = 6;
  static constexpr std::int32_t last_system_privilege = 5;

  // The size is 64-bit, so offset + bytes cannot wrap for an offset near the 32-bit limit. The
  // first test also refuses offsets that point into the area header.
  bool inside(std::int32_t offset, std::int64_t bytes) const {
    return offset >= ws::header_bytes && offset % ws::word_granule == 0 && offset + bytes <= used_;
  }
  // Reads without a check of its own: node_inside must have accepted the node first.
  std::int32_t word(std::int32_t offset, std::int32_t w) const { return get_word(c_, offset, w); }

  void problem(const std::string& where, const std::string& what, std::int32_t offset) {
    problems_.push_back(where + ": " + what + " at " + std::to_string(offset));
  }

  // The node at the offset must hold `bytes` inside the area; false (reported) when not.
  bool node_inside(std::int32_t offset, std::int64_t bytes, const std::string& where) {
    if (inside(offset, bytes)) return true;
    // The test of broken references searches for the words "outside the area", so a change of this
    // text has to be made there as well.
    problem(where, "reference outside the area", offset);
    return false;
  }

  // Both bounds are allowed values. A value out of range is only reported; the caller may still
  // walk the node's other fields.
  void in_range(std::int32_t value, std::int32_t first, std::int32_t last, const std::string& where,
                const char* what, std::int32_t offset) {
    if (value < first || value > last)
      problem(where, std::string(what) + " " + std::to_string(value), offset);
  }

  // A secret field has no fixed layout, so the caller names the one to use. Statements of kind
  // enter pass expr; the others keep a data value.
  void fields(std::int32_t offset, std::span<const Field> list, const std::string& where,
              Shape secret_as = S::value) {
    for (const Field& f : list) {
      const std::int32_t w = word(offset, f.word);
      const Shape shape = f.shape == S::secret ? secret_as : f.shape;
      // The word number joins the path: field 3 of a node at "root//7" becomes "root//7.3", and
      // the first element of a list there "root//7.3[0]".
      const std::string at = where + "." + std::to_string(f.word);
      if (f.list) {
        cells(w, shape, at);
      } else {
        visit(w, shape, at);
      }
    }
  }

  void cells(std::int32_t cell, Shape shape, const std::string& where) {
    for (std::int32_t n = 0; cell != 0; ++n) {
      // A bad cell ends the list, since its next word cannot be read.
      if (!node_inside(cell, ws::cell_bytes, where)) return;
      const std::int32_t element = word(cell, ws::cell_element);
      // A zero element has to be reported here, because visit takes 0 as an absent reference and
      // returns silently. The walk then continues with the next cell.
      if (element == 0) problem(where, "list element 0", cell);
      visit(element, shape, where + "[" + std::to_string(n) + "]");
      cell = word(cell, ws::cell_next);
    }
  }

  void text(std::int32_t offset, const std::string& where) {
    if (!node_inside(offset, 1, where)) return;
    // The scan stops at the used end of the area, so a text that lost its zero byte is reported
    // and not read beyond it.
    for (std::int32_t at = offset; at < used_; ++at) {
      if (*qqwsad(&c_, at) == 0) return;
    }
    problem(where, "text without terminator", offset);
  }

  void visit(std::int32_t offset, Shape shape, const std::string& where) {
    // Zero stands for an optional reference that is not set. Where a reference is required, the
    // caller tests for 0 itself before it calls visit.
    if (shape == S::word || offset == 0) return;
    using namespace dump_detail;
    switch (shape) {
      case S::word:
      case S::secret:
        return;
      case S::expr:
        return expression(offset, where);
      case S::stmt:
        return statement(offset, where);
      case S::str:
        return text(offset, where);
      case S::ident:
        if (!node_inside(offset, 4 * identifier::size_words, where)) return;
        if (word(offset, identifier::text) == 0) problem(where, "identifier without text", offset);
        // Goes straight to text and not through visit, so a zero offset is not skipped as
        // optional.
        return text(word(offset, identifier::text), where);
      case S::sname:
        if (!node_inside(offset, 4 * simple_name::size_words, where)) return;
        if (word(offset, simple_name::text) == 0) problem(where, "name without text", offset);
        text(word(offset, simple_name::text), where);
        // The second text may be absent, so it goes through visit, which accepts 0.
        return visit(word(offset, simple_name::second_text), S::str, where);
      case S::qname:
        if (!node_inside(offset, 4 * qualified_name::size_words, where)) return;
        if (word(offset, qualified_name::name) == 0) problem(where, "qualified name without name", offset);
        visit(word(offset, qualified_name::qualifier), S::sname, where);
        return visit(word(offset, qualified_name::name), S::sname, where);
      case S::cname:
        if (!node_inside(offset, 4 * column_name::size_words, where)) return;
        if (word(offset, column_name::column) == 0) problem(where, "column name without column", offset);
        visit(word(offset, column_name::table), S::qname, where);
        return visit(word(offset, column_name::column), S::ident, where);
      case S::value: {
        // Only the part before the bytes is checked first, which makes the length word readable;
        // the full size depends on it.
        if (!node_inside(offset, data_value::first_byte, where)) return;
        const std::int32_t n = word(offset, data_value::length);
        // The extra 1 is the zero byte that counted_text leaves after the bytes: a length of 3
        // needs first_byte + 4 bytes. A negative length is refused separately, as it would make
        // the size smaller and could pass the area check.
        if (n < 0 || !inside(offset, std::int64_t{data_value::first_byte} + n + 1))
          problem(where, "data value of length " + std::to_string(n), offset);
        return;
      }
      case S::type:
        if (!node_inside(offset, 4 * data_type::size_words, where)) return;
        return in_range(word(offset, data_type::code), 0, ctype::last, where, "type code", offset);
      case S::select_item:
        return select(offset, where);
      case S::table_expr:
        return table_expression(offset, where);
      case S::foreign_key:
        if (!node_inside(offset, 4 * foreign_key::size_words, where)) return;
        if (word(offset, foreign_key::referenced_table) == 0)
          problem(where, "foreign key without table", offset);
        return fields(offset, foreign_key_fields, where);
      case S::object:
        return object(offset, where);
      case S::table_priv:
        if (!node_inside(offset, 4 * table_privilege::size_words, where)) return;
        in_range(word(offset, table_privilege::privilege), 0, last_table_privilege, where, "privilege",
                 offset);
        return fields(offset, table_priv_fields, where);
      case S::system_priv:
        if (!node_inside(offset, 4 * system_privilege::size_words, where)) return;
        return in_range(word(offset, system_privilege::privilege), 0, last_system_privilege, where,
                        "privilege", offset);
      case S::order_item:
      case S::index_column:
      case S::column_def:
      case S::key:
      case S::check:
      case S::view_column:
        return plain_record(offset, shape, where);
    }
  }

  // Records checked by their fields alone.
  void plain_record(std::int32_t offset, Shape shape, const std::string& where) {
    using namespace dump_detail;
    // A shape that visit sends here needs a row in this table; without one the loop below ends and
    // nothing is checked. Key and check share the constraint record but differ in the fields that
    // hold references.
    const struct {
      Shape shape;
      std::int32_t words;
      std::span<const Field> fields;
    } plain[] = {
        {S::order_item, order_item::size_words, order_item_fields},
        {S::index_column, index_column::size_words, index_column_fields},
        {S::column_def, column_def::size_words, column_def_fields},
        {S::key, constraint::size_words, key_fields},
        {S::check, constraint::size_words, check_fields},
        {S::view_column, view_column::size_words, view_column_fields},
    };
    for (const auto& p : plain) {
      if (p.shape != shape) continue;
      if (node_inside(offset, 4 * p.words, where)) fields(offset, p.fields, where);
      return;
    }
  }

  void statement(std::int32_t offset, const std::string& where) {
    if (!node_inside(offset, stmt::size_bytes, where)) return;
    const std::int32_t kind = word(offset, stmt::kind);
    // A root only wraps the real statement, so it is passed through before the kind is recorded.
    if (kind == stmt::kind_code::root)
      return visit(word(offset, stmt::root::statement), S::stmt, where + "/");
    // Recorded before the schema lookup, so an unknown kind enters the set as well as the
    // problems.
    kinds_.insert(kind);
    const std::string at = where + "/" + std::to_string(kind);
    for (const Schema& s : dump_detail::statement_schemas) {
      if (s.kind != kind) continue;
      return fields(offset, s.fields, at, kind == stmt::kind_code::enter ? S::expr : S::value);
    }
    problem(where, "statement kind " + std::to_string(kind), offset);
  }

  void expression(std::int32_t offset, const std::string& where) {
    namespace ek = expr::kind_code;
    if (!node_inside(offset, expr::size_bytes, where)) return;
    const std::int32_t kind = word(offset, expr::kind);
    const std::string at = where + "/e" + std::to_string(kind);
    // The header fields are common to all expression kinds and are walked before the kind decides
    // about the rest.
    fields(offset, dump_detail::expression_header_fields, at);
    switch (kind) {
      case ek::column:
        if (word(offset, expr::column::name) == 0) problem(at, "column reference without name", offset);
        return visit(word(offset, expr::column::name), S::cname, at);
      case ek::literal:
        if (word(offset, expr::literal::value) == 0) problem(at, "literal without value", offset);
        return visit(word(offset, expr::literal::value), S::value, at);
      case ek::host_variable:
        // The name is required and goes to text directly; the indicator may be 0 and goes through
        // visit.
        text(word(offset, expr::host::name), at);
        return visit(word(offset, expr::host::indicator), S::str, at);
      case ek::holder:
        return visit(word(offset, expr::operand), S::expr, at);
      // These kinds have no references beyond the header, so they end here and do not reach the
      // schema lookup, which would report them as unknown if they had no entry.
      case ek::null_value:
      case ek::default_value:
      case ek::domain_value:
      case ek::current_date:
      case ek::current_time:
      case ek::current_timestamp:
      case ek::union_column:
        return;
      default:
        break;
    }
    for (const Schema& s : dump_detail::expression_schemas) {
      if (s.kind == kind) return fields(offset, s.fields, at);
    }
    problem(where, "expression kind " + std::to_string(kind), offset);
  }

  void select(std::int32_t offset, const std::string& where) {
    if (!node_inside(offset, 4 * select_item::size_words, where)) return;
    switch (word(offset, select_item::kind)) {
      case select_item::kind_code::all_columns:
        return;
      case select_item::kind_code::table_columns:
        // The meaning of word_2 follows the kind: a qualified name here, an expression for a value
        // item.
        return visit(word(offset, select_item::word_2), S::qname, where);
      case select_item::kind_code::value:
        visit(word(offset, select_item::word_2), S::expr, where);
        visit(word(offset, select_item::alias), S::str, where);
        if (word(offset, select_item::holder) == 0) problem(where, "select item without holder", offset);
        return visit(word(offset, select_item::holder), S::expr, where);
      default:
        problem(where, "select item kind " + std::to_string(word(offset, select_item::kind)), offset);
    }
  }

  void table_expression(std::int32_t offset, const std::string& where) {
    if (!node_inside(offset, 4 * table_expr::size_words, where)) return;
    switch (word(offset, table_expr::form)) {
      case table_expr::form_code::primary:
        if (word(offset, table_expr::table_name) == 0) problem(where, "table without name", offset);
        return fields(offset, dump_detail::table_primary_fields, where);
      case table_expr::form_code::joined:
        // A wrong join type does not stop the walk; the fields of the joined table are still
        // checked.
        in_range(word(offset, table_expr::join_type), 0, table_expr::join_code::right, where, "join type",
                 offset);
        return fields(offset, dump_detail::joined_table_fields, where);
      default:
        problem(where, "table expression form " + std::to_string(word(offset, table_expr::form)), offset);
    }
  }

  // The name of an object designator has the layout of its class.
  void object(std::int32_t offset, const std::string& where) {
    if (!node_inside(offset, 4 * object_designator::size_words, where)) return;
    const std::int32_t object_class = word(offset, object_designator::object_class);
    in_range(object_class, 0, last_object_class, where, "object class", offset);
    const std::int32_t name = word(offset, object_designator::name);
    if (name == 0) problem(where, "object without name", offset);
    // Class 2 takes a column name, 3 a simple name, and 4, 8 and 14 an identifier; the rest take a
    // qualified name. A class out of range, such as 17, is reported above and its name is then
    // still checked as a qualified name.
    const Shape shape = object_class == 2                                              ? S::cname
                        : object_class == 3                                            ? S::sname
                        : object_class == 4 || object_class == 8 || object_class == 14 ? S::ident
                                                                                       : S::qname;
    visit(name, shape, where);
  }

  CompileContext& c_;
  // Bytes in use in the current area, header included, as offsets are compared with it directly.
  std::int32_t used_;
  std::vector<std::string> problems_;
  std::set<std::int32_t> kinds_;
};

}  // namespace tavik::compiler::testing
