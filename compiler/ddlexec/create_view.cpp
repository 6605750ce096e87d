// CREATE VIEW: the executor and the view's columns.
#include "compiler/ddlexec/create_view.h"

#include "compiler/ddlexec/executor_support.h"
#include "compiler/ddlexec/regen/restriction_lists.h"
#include "compiler/ddlexec/regen/sql_text.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"

namespace tavik::compiler::ddl {
namespace create_view_exec {

using namespace support;
namespace cv = stmt::create_view;

namespace view_code {
constexpr std::int32_t name_taken = -12560;
constexpr std::int32_t invalid_type = -12512;
constexpr std::int32_t too_many_columns = -12544;
}  // namespace view_code

// The kind of a view that is an object reference's user.
constexpr std::int32_t ref_kind_view = 7;
// The evaluation class of a value read from a column as it is.
constexpr std::int32_t plain_value = 5;
// ddvwc3's answer when the creator lacks SELECT on the underlying column.
constexpr std::int32_t link_without_privilege = 4;
// The Level-2 view-column step's answer for a column it keeps no description of.
constexpr std::int32_t no_level2_column = 3;

bool plain(CompileContext& c, std::int32_t value) { return get_word(c, value, expr::eval_class) == plain_value; }
bool plain_column(CompileContext& c, std::int32_t value) {
  return value != 0 && get_word(c, value, expr::kind) == expr::kind_code::column && plain(c, value);
}

// The view's search condition; 0 when its query has none.
std::int32_t search_condition(CompileContext& c, std::int32_t root) {
  const std::int32_t query = get_word(c, root, cv::query);
  if (query == 0 || get_word(c, query, stmt::kind) != stmt::kind_code::query_spec) return 0;
  return get_word(c, query, stmt::query_spec::where);
}

// Records each object the view uses; 0 or the refusal's status.
std::int32_t record_references(CompileContext& c, std::int32_t view_id, const std::int32_t* start) {
  for (std::int32_t r = c.referenced_objects; r != 0; r = get_word(c, r, object_ref::next)) {
    std::int32_t status = 0;
    const auto* name = reinterpret_cast<const char*>(qqwsad(&c, r + object_ref::name_byte));
    qqdior(&c, view_id, ref_kind_view, "", get_word(c, r, object_ref::id), get_word(c, r, object_ref::kind), name,
           &status);
    if (status != 0) {
      reference_refused(c, start, status);
      return status;
    }
  }
  return 0;
}

// Links each view column that reads a column of a table or view to it; 0 or the refusal's status.
std::int32_t link_base_columns(CompileContext& c, std::int32_t view_id, std::int32_t root, const std::int32_t* start) {
  std::int32_t number = 0;
  std::int32_t status = 0;
  for (std::int32_t cell = get_word(c, root, cv::columns); cell != 0 && status == 0;
       cell = get_word(c, cell, ws::cell_next)) {
    ++number;
    const std::int32_t value = get_word(c, get_word(c, cell, ws::cell_element), view_column::value);
    if (!plain_column(c, value)) continue;
    // A column read through another view still names that view's column in the copy the
    // expansion kept; a column read straight from a table has no copy and is itself the link.
    const std::int32_t replaced = get_word(c, value, expr::replaced_column);
    const std::int32_t base = replaced != 0 ? replaced : value;
    if (!plain_column(c, base)) continue;
    const std::int32_t table_ref = get_word(c, base, expr::column::table_reference);
    std::int32_t table_id = table_ref != 0 ? get_word(c, table_ref, table_ref::table_id) : 0;
    std::int32_t column = get_word(c, base, expr::column::ordinal);
    if (table_id <= 0 || column <= 0) continue;
    std::int32_t view = view_id;
    std::int32_t view_column_number = number;
    qqdvwc(&c, &status, &view, &view_column_number, &table_id, &column);
    if (status == link_without_privilege) {
      refuse(c, start, msg::no_privilege);
    } else if (status != 0) {
      unexpected(c, start, status);
    }
  }
  return status;
}

// Stores the regenerated text of the view's query; 0 or the refusal's status.
std::int32_t store_text(CompileContext& c, std::int32_t statement, std::int32_t view_id, std::int32_t name_node,
                        const Pair& view, const std::int32_t* start) {
  std::uint8_t* buffer = pool_buffer(c, text_buffer_bytes);
  const std::int32_t length = qrprin(&c, statement, print::query, buffer, text_buffer_bytes);
  if (length < 0) {
    MemFree(&c.pool, buffer);
    refuse(c, start, msg::invalid_construction);
    return refused;
  }
  std::int32_t status = 0;
  std::int32_t id = view_id;
  qqdcve(&c, &status, &id, buffer, length);
  MemFree(&c.pool, buffer);
  if (status == 1) {
    refuse(c, at(c, name_node), view_code::name_taken, 'A', shown(view));
  } else if (status != 0) {
    unexpected(c, start, status);
  }
  return status;
}

}  // namespace create_view_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
namespace cve = tavik::compiler::ddl::create_view_exec;

void qrviec(CompileContext* context, std::int32_t* status, std::int32_t view_id, std::int32_t root) {
  CompileContext& c = *context;
  *status = 0;
  const std::int32_t* start = support::statement_start(c, root);
  const bool level2_wanted = get_word(c, root, cve::cv::updatable) != 0;
  std::int32_t number = 0;
  for (std::int32_t cell = get_word(c, root, cve::cv::columns); cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    ++number;
    const std::int32_t column = get_word(c, cell, ws::cell_element);
    const support::SimpleName name = support::simple_name_of(c, get_word(c, column, view_column::name));
    const std::int32_t value = get_word(c, column, view_column::value);
    const std::int32_t flag =
        cve::plain(c, value) && level2_wanted && get_word(c, value, expr::column::updatable) > 0 ? 1 : 0;
    std::int32_t id = view_id;
    qqdcvc(&c, status, &id, number, name.data(), get_word(c, value, expr::data_type), flag,
           get_word(c, value, expr::nullable), get_word(c, value, expr::non_negative),
           get_word(c, value, expr::collation));
    switch (*status) {
      case 0: continue;
      case 3: return support::refuse(c, start, cve::view_code::invalid_type);
      case 5: return support::refuse(c, start, cve::view_code::too_many_columns, 'N', "CREATE VIEW");
      default: return support::unexpected(c, start, *status);
    }
  }
}

void qrevie(CompileContext* context, std::int32_t statement, std::int32_t root) {
  CompileContext& c = *context;
  using namespace support;
  const std::int32_t query = get_word(c, root, cve::cv::query);
  if (c.compile_mode == mode_private_recompile) {
    // Only the rebuilt tree goes back to the existing view.
    std::int32_t id = c.dictionary_option;
    std::int32_t status = 0;
    set_word(c, statement, stmt::root::statement, query);
    qrcast(&c, &status, &id, 0, statement);
    return;
  }
  const std::int32_t name_node = get_word(c, root, cve::cv::name);
  const Pair view = read_pair(c, name_node);
  if (qrcusr(&c, view.data()) == 0) return;

  // A view is described at Level 2 when it is meant to be and its condition and columns
  // allow it; a view that does not qualify is created without the description.
  const std::int32_t condition = cve::search_condition(c, root);
  RestrictionArea area;
  std::int32_t first = no_entry;
  std::int32_t eligible = 0;
  if (get_word(c, root, cve::cv::updatable) != 0 &&
      (condition == 0 || qrchl2(&c, &area, &first, condition, 0) != 0)) {
    eligible = 1;
    for_each_element(c, get_word(c, root, cve::cv::columns), [&](std::int32_t column) {
      if (!cve::plain(c, get_word(c, column, view_column::value))) eligible = 0;
    });
  }
  set_word(c, statement, stmt::root::statement, query);
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    std::int32_t view_id = 0;
    qqdcvw(&c, &status, &view_id, view.data(), get_word(c, root, cve::cv::updatable),
           get_word(c, root, cve::cv::check_option), eligible);
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, name_node), cve::view_code::name_taken, 'A', shown(view)); return status;
      case 3: refuse(c, at(c, name_node), msg::no_schema, 'I', object_schema(c, view)); return status;
      default: unexpected(c, start, status); return status;
    }
    if ((status = cve::record_references(c, view_id, start)) != 0) return status;
    for_each_element(c, get_word(c, root, cve::cv::table_references), [&](std::int32_t reference) {
      if (status != 0) return;
      std::int32_t id = view_id;
      std::int32_t table_id = get_word(c, reference, table_ref::table_id);
      qqdcvu(&c, &status, &id, &table_id);
      if (status == cve::no_level2_column) status = 0;
      if (status != 0) unexpected(c, start, status);
    });
    if (status != 0) return status;
    qrviec(&c, &status, view_id, root);
    if (status != 0) return status;
    if ((status = cve::link_base_columns(c, view_id, root, start)) != 0) return status;
    if (eligible != 0 && condition != 0) {
      qrwl2v(&c, &status, view_id, &area, first);
      if (status != 0) {
        qrlilo(&c, start, status);
        return status;
      }
    }
    qrcast(&c, &status, &view_id, 0, statement);
    if (status != 0) return status;
    return cve::store_text(c, statement, view_id, name_node, view, start);
  });
}
