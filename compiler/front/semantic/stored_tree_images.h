// Stored images of views and check constraints, written as the DDL executor writes them,
// for a fake dictionary to hand out through qqddla and qqddra. Free of the test framework,
// so that the front end's benchmark writes its images with the same code as the tests.
//
// Each writer compiles a statement through dqsqm2 in mode 5 and, from a hook, copies the
// tree with qqcrel into a new bottom area, writes the copy's root into the area header and
// takes the image: the area's used bytes and 12 zero bytes of slack.
//   view_image:          CREATE VIEW text; after analysis the statement root is set over
//                        the view's query and copied as a statement (class 4).
//   table_check_image:   a SELECT whose WHERE is the violation condition; after analysis
//                        its column references are unbound from the SELECT's table and
//                        the WHERE is copied as an expression (class 1).
//   domain_check_image:  a SELECT whose WHERE is the violation condition over VALUE; the
//                        parsed WHERE, its column references made VALUE nodes (kind 28),
//                        copied as an expression.
// An empty image means the compilation did not reach the hook (see the reported
// conditions of the log).
//
// The store_* helpers put an image where the fake's readers find it: a view under its own
// id, a table check under the table and the constraint id, a domain check under the domain.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/ddlexec/ddl_executor.h"
#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/stored_trees.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::testing {

namespace image_detail {

enum class Source { view, table_check, domain_check };

struct Capture {
  Source source = Source::view;
  std::vector<std::uint8_t> image;
};

inline Capture& capture() {
  static Capture c;
  return c;
}

// Copies the tree into a new bottom area and returns that area's image; the area is
// dropped again and the current area stays current.
inline std::vector<std::uint8_t> take_image(CompileContext& c, std::int32_t copy_class, std::int32_t root) {
  const std::int32_t previous = qqwsrb(&c);
  const std::int32_t last_bottom = c.last_bottom_area;
  const std::int32_t last_used = c.last_bottom_used;
  const std::int32_t area = qqwsop(&c);
  std::int32_t copy = 0;
  qqcrel(&c, area, previous, copy_class, root, 0, &copy);
  set_area_word(c, area, ws::header_user, copy);
  const std::int32_t used = area_word(c, area, ws::header_used);
  const std::uint8_t* start = c.workspace_base + area - 1;
  std::vector<std::uint8_t> image(start, start + used);
  image.resize(image.size() + stored::image_slack_bytes, 0);
  set_area_word(c, last_bottom, ws::header_next, 0);
  c.last_bottom_area = last_bottom;
  c.last_bottom_used = last_used;
  qqwswb(&c, previous);
  return image;
}

// The WHERE of the statement's query.
inline std::int32_t where_of(CompileContext& c) {
  std::int32_t query = get_word(c, c.root, stmt::root::statement);
  if (query != 0 && get_word(c, query, stmt::kind) == stmt::kind_code::cursor_spec)
    query = get_word(c, query, stmt::cursor_spec::query);
  if (query == 0 || get_word(c, query, stmt::kind) != stmt::kind_code::query_spec) return 0;
  return get_word(c, query, stmt::query_spec::where);
}

// Visits the nodes of a check condition. Operands are followed under the operators, NOT,
// IS NULL and the one-operand functions only.
template <typename Visit>
void for_each_check_node(CompileContext& c, std::int32_t node, const Visit& visit) {
  namespace k = expr::kind_code;
  if (node == 0) return;
  const std::int32_t kind = get_word(c, node, expr::kind);
  if (kind >= k::add && kind <= k::ge && kind != k::unary_plus && kind != k::unary_minus) {
    for_each_check_node(c, get_word(c, node, expr::binary::left), visit);
    for_each_check_node(c, get_word(c, node, expr::binary::right), visit);
  } else if (kind == k::unary_plus || kind == k::unary_minus || kind == k::is_null || kind == k::abs) {
    for_each_check_node(c, get_word(c, node, expr::operand), visit);
  }
  visit(node, kind);
}

inline void mark_domain_values(CompileContext& c, std::int32_t node) {
  for_each_check_node(c, node, [&](std::int32_t n, std::int32_t kind) {
    if (kind == expr::kind_code::column) set_word(c, n, expr::kind, expr::kind_code::domain_value);
  });
}

}  // namespace image_detail

// The definition analysis stores a table check typed, but with its column references bound
// to no table reference and no evaluation class: the statement that enforces the check
// analyses it again and binds it to its own target. A check taken from an analysed SELECT
// is stripped the same way before it is stored.
inline void unbind_check_columns(CompileContext& c, std::int32_t condition) {
  image_detail::for_each_check_node(c, condition, [&](std::int32_t n, std::int32_t kind) {
    set_word(c, n, expr::eval_class, 0);
    set_word(c, n, expr::depends_on, 0);
    if (kind == expr::kind_code::column) set_word(c, n, expr::column::table_reference, 0);
  });
}

namespace image_detail {

inline void after_definition(CompileContext& c) {
  const std::int32_t view = get_word(c, c.root, stmt::root::statement);
  if (view == 0 || get_word(c, view, stmt::kind) != stmt::kind_code::create_view) return;
  set_word(c, c.root, stmt::root::statement, get_word(c, view, stmt::create_view::query));
  capture().image = take_image(c, stored::class_statement, c.root);
}

inline void view_executor(CompileContext* c, std::int32_t, std::int32_t) { after_definition(*c); }

inline void in_analysis(CompileContext& c) {
  if (capture().source == Source::table_check) {
    stubs::stub_state().semantic = nullptr;
    qqmean(&c, c.root);
    stubs::stub_state().semantic = in_analysis;
    if (c.highest_severity > severity_warning) return;
  }
  const std::int32_t where = where_of(c);
  if (where == 0) return;
  if (capture().source == Source::domain_check) mark_domain_values(c, where);
  if (capture().source == Source::table_check) unbind_check_columns(c, where);
  capture().image = take_image(c, stored::class_expression, where);
}

// dqsqm2 in mode 5: result code and option word 2.
struct Outcome {
  std::int32_t code = 0;
  std::int32_t value = 0;
};

inline Outcome compile_mode5(std::int32_t session, std::string_view sql) {
  std::vector<std::uint8_t> text;  // three bytes a character, as dqsqm2 takes it
  for (char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size() / 3);
  std::array<std::int32_t, option::words> options{};
  options[option::mode] = mode_analyse_only;
  options[option::session] = session;
  std::array<std::int32_t, result::words> r{};
  dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
  return {r[result::code], options[option::value]};
}

inline std::vector<std::uint8_t> write_image(std::int32_t session, std::string_view sql, Source source) {
  capture() = {source, {}};
  stubs::StubState& hooks = stubs::stub_state();
  if (source == Source::view) {
    auto executors = ddl::ddl_executors();
    executors.by_kind[stmt::kind_code::create_view] = view_executor;
    ddl::install_executors(executors);
  } else {
    hooks.semantic = in_analysis;
  }
  compile_mode5(session, sql);
  ddl::reset_executors();
  hooks.semantic = nullptr;
  return std::move(capture().image);
}

}  // namespace image_detail

inline std::vector<std::uint8_t> view_image(std::int32_t session, std::string_view create_view) {
  return image_detail::write_image(session, create_view, image_detail::Source::view);
}
inline std::vector<std::uint8_t> table_check_image(std::int32_t session, std::string_view select) {
  return image_detail::write_image(session, select, image_detail::Source::table_check);
}
inline std::vector<std::uint8_t> domain_check_image(std::int32_t session, std::string_view select) {
  return image_detail::write_image(session, select, image_detail::Source::domain_check);
}

// Stores the image for the fake's readers; false when the catalog has no such object.
inline bool store_table_check(fake::FakeDictionary& f, std::int32_t table_id, std::int32_t constraint_id,
                              std::vector<std::uint8_t> image) {
  auto& tables = f.catalog().tables;
  const auto t =
      std::find_if(tables.begin(), tables.end(), [&](const fake::Table& x) { return x.id == table_id; });
  if (t == tables.end()) return false;
  t->trees[constraint_id] = std::move(image);
  return true;
}
inline bool store_view(fake::FakeDictionary& f, std::int32_t view_id, std::vector<std::uint8_t> image) {
  return store_table_check(f, view_id, view_id, std::move(image));
}
inline bool store_domain_check(fake::FakeDictionary& f, std::int32_t domain_id, std::int32_t constraint_id,
                               std::vector<std::uint8_t> image) {
  auto& domains = f.catalog().domains;
  const auto d =
      std::find_if(domains.begin(), domains.end(), [&](const fake::Domain& x) { return x.id == domain_id; });
  if (d == domains.end()) return false;
  d->trees[constraint_id] = std::move(image);
  return true;
}

// Stored trees for the objects of fake::fixture() that the catalog says have one, in
// place of its placeholder bytes (which fail the image checks and hand the compilation
// back): the checks of APP.T1 (1201: ID > 0, 1202: ID <= 1000000), the view APP.V1 over T1
// and the constraints of the domain APP.MONEY (2101: VALUE >= 0, 2102: VALUE <= 1000000),
// each stored in its violation form. False when an image could not be written.
inline bool install_fixture_trees(fake::FakeDictionary& f, std::int32_t session) {
  const auto written = [](const std::vector<std::uint8_t>& image) { return !image.empty(); };
  std::vector<std::uint8_t> images[] = {
      table_check_image(session, "SELECT * FROM T1 WHERE ID <= 0"),
      table_check_image(session, "SELECT * FROM T1 WHERE ID > 1000000"),
      view_image(session, "CREATE VIEW V1_TREE AS SELECT ID, A FROM T1 WHERE ID > 0"),
      domain_check_image(session, "SELECT * FROM T1 WHERE VALUE < 0"),
      domain_check_image(session, "SELECT * FROM T1 WHERE VALUE > 1000000"),
  };
  if (!std::all_of(std::begin(images), std::end(images), written)) return false;
  return store_table_check(f, 1001, 1201, std::move(images[0])) &&
         store_table_check(f, 1001, 1202, std::move(images[1])) &&
         store_view(f, 1020, std::move(images[2])) &&
         store_domain_check(f, 2001, 2101, std::move(images[3])) &&
         store_domain_check(f, 2001, 2102, std::move(images[4]));
}

}  // namespace tavik::compiler::testing
