// CREATE SCHEMA: the schema row, then the body kind by kind, all in one transaction.
#include "compiler/ddlexec/create_schema.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "compiler/ddlexec/create_view.h"
#include "compiler/ddlexec/executor_support.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::compiler::ddl {
namespace create_schema_exec {

using namespace support;

namespace schema_code {
constexpr std::int32_t authorization_not_current = -12847;
constexpr std::int32_t schema_exists = -12621;
constexpr std::int32_t no_privilege_for = -12502;
constexpr std::int32_t switch_case = -19245;
}  // namespace schema_code

// The body statements that qrexsc runs, in the order the schema runs them; the views run
// between the constraints' indexes and the grants, through qressc.
constexpr std::array<std::int32_t, 7> kinds_before_views = {
    stmt::kind_code::create_collation, stmt::kind_code::create_sequence, stmt::kind_code::create_domain,
    stmt::kind_code::create_table,     stmt::kind_code::alter_constraint, stmt::kind_code::create_synonym,
    stmt::kind_code::create_index};
constexpr std::array<std::int32_t, 3> kinds_after_views = {
    stmt::kind_code::grant_system, stmt::kind_code::grant_object, stmt::kind_code::grant_table};

bool runs_in_body(std::int32_t kind) {
  return std::find(kinds_before_views.begin(), kinds_before_views.end(), kind) != kinds_before_views.end() ||
         std::find(kinds_after_views.begin(), kinds_after_views.end(), kind) != kinds_after_views.end();
}

// A body element is a statement root; its word 3 is the statement's own node.
std::int32_t body_node(CompileContext& c, std::int32_t element) {
  return element != 0 ? get_word(c, element, stmt::root::statement) : 0;
}
std::int32_t kind_of(CompileContext& c, std::int32_t node) { return node != 0 ? get_word(c, node, stmt::kind) : 0; }
// The 1-based character at which a statement starts in the schema text.
std::int32_t start_of(CompileContext& c, std::int32_t node) { return get_word(c, node, stmt::position + 1); }

// While a body statement runs, the statement text is its own slice of the schema text, so
// that a definition that stores its source stores only its own statement. The slice ends
// where the next body statement starts, the last one at the end of the text.
class SourceSlice {
 public:
  SourceSlice(CompileContext& c, std::int32_t body, std::int32_t node)
      : c_(c), text3_(c.text3), text8_(c.text8), length_(c.statement_length) {
    const std::int32_t start = std::clamp(start_of(c, node), 1, c.statement_length + 1);
    std::int32_t end = c.statement_length + 1;
    for_each_element(c, body, [&](std::int32_t element) {
      const std::int32_t other = body_node(c, element);
      if (other == 0) return;
      const std::int32_t s = start_of(c, other);
      if (s > start && s < end) end = s;
    });
    constexpr std::int32_t national_bytes = 3;
    c.text3 = text3_ + national_bytes * (start - 1);
    c.text8 = text8_ + (start - 1);
    c.statement_length = end - start;
  }
  ~SourceSlice() {
    c_.text3 = text3_;
    c_.text8 = text8_;
    c_.statement_length = length_;
  }
  SourceSlice(const SourceSlice&) = delete;
  SourceSlice& operator=(const SourceSlice&) = delete;

 private:
  CompileContext& c_;
  const std::uint8_t* text3_;
  std::uint8_t* text8_;
  std::int32_t length_;
};

// Ends the schema statement: the catalog gets its default schema back, the handle and the
// transaction flag are cleared, and the transaction commits (0) or rolls back (1). The
// commit's answer is returned; a negative one never returns.
std::int32_t end_schema(CompileContext& c, std::int32_t rollback) {
  std::int32_t status = 0;
  qqdesc(&c, &status);
  c.schema_definition_open = 0;
  c.dictionary_work_open = 0;
  status = 0;
  qqdetr(&c, &status, rollback);
  if (status < 0) qqfaer(&c, status, "", 0, 0);
  return status;
}

// A body statement failed: nothing of the schema remains. The descriptor caches may hold
// objects the body created (their ids are at least the schema's), which the rollback takes
// back, so those entries go first.
std::int32_t fail_schema(CompileContext& c) {
  const std::int32_t handle = c.schema_definition_open;
  if (handle > 0) {
    dstipfreeall2_c(handle);
    dsdipfreeall2_c(handle);
    dstixfreeall2_c(handle);
  }
  end_schema(c, 1);
  return 0;
}

bool failed(const CompileContext& c) { return c.highest_severity >= severity_error; }

// Calls `f` with each view of the body (its statement root and its node), in body order.
// The body list is walked where it lies: an unwinding error leaves nothing to free.
template <typename F>
void for_each_view(CompileContext& c, std::int32_t body, F&& f) {
  for_each_element(c, body, [&](std::int32_t element) {
    const std::int32_t node = body_node(c, element);
    if (kind_of(c, node) == stmt::kind_code::create_view) f(element, node);
  });
}

std::int32_t level_of(CompileContext& c, std::int32_t view) { return get_word(c, view, stmt::create_view::reserved_10); }

// The level a view can take: one above the highest body view it selects from (1 when it
// selects from none), or 0 while one of those is not placed yet.
std::int32_t placeable_level(CompileContext& c, std::int32_t body, std::int32_t view) {
  namespace cv = stmt::create_view;
  std::int32_t level = 1;
  bool placeable = true;
  for_each_element(c, get_word(c, view, cv::table_names), [&](std::int32_t name) {
    if (!placeable) return;
    const Pair used = read_pair(c, name);
    if (!schema_of(used).empty() && !same_name(schema_of(used), c.schema_name.data())) return;
    for_each_view(c, body, [&](std::int32_t, std::int32_t other) {
      if (!placeable || other == view) return;
      if (!same_name(name_of(read_pair(c, get_word(c, other, cv::name))), name_of(used))) return;
      const std::int32_t found = level_of(c, other);
      if (found == 0) placeable = false;
      level = std::max(level, found + 1);
    });
  });
  return placeable ? level : 0;
}

// One pass of placing the views; true when one was placed.
bool place_views(CompileContext& c, std::int32_t body) {
  bool changed = false;
  for_each_view(c, body, [&](std::int32_t, std::int32_t view) {
    if (level_of(c, view) != 0) return;
    const std::int32_t level = placeable_level(c, body, view);
    if (level == 0) return;
    set_word(c, view, stmt::create_view::reserved_10, level);
    changed = true;
  });
  return changed;
}

}  // namespace create_schema_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;
namespace cse = tavik::compiler::ddl::create_schema_exec;

std::int32_t qrexsc(CompileContext* context, std::int32_t kind, std::int32_t body) {
  CompileContext& c = *context;
  if (!cse::runs_in_body(kind)) {
    static constexpr char tag[] = "QRT: qrexsc";
    qqsyer(&c, tag, 0, static_cast<std::int32_t>(std::strlen(tag)), cse::schema_code::switch_case);
  }
  const Executor executor = ddl_executors().by_kind[static_cast<std::size_t>(kind)];
  bool ok = true;
  for_each_element(c, body, [&](std::int32_t element) {
    const std::int32_t node = cse::body_node(c, element);
    if (!ok || cse::kind_of(c, node) != kind) return;
    if (kind == stmt::kind_code::create_domain) {
      const cse::SourceSlice slice(c, body, node);
      executor(&c, element, node);
    } else {
      executor(&c, element, node);
    }
    if (cse::failed(c)) ok = false;
  });
  return ok ? 1 : cse::fail_schema(c);
}

std::int32_t qressc(CompileContext* context, std::int32_t body) {
  CompileContext& c = *context;
  while (cse::place_views(c, body)) {
  }
  for (std::int32_t level = 0;; ++level) {
    bool higher = false;
    bool ok = true;
    cse::for_each_view(c, body, [&](std::int32_t element, std::int32_t view) {
      const std::int32_t at_level = cse::level_of(c, view);
      if (at_level > level) higher = true;
      if (!ok || at_level != level) return;
      qqmean(&c, element);
      if (!cse::failed(c)) {
        const cse::SourceSlice slice(c, body, view);
        qrevie(&c, element, view);
      }
      if (cse::failed(c)) ok = false;
    });
    if (!ok) return cse::fail_schema(c);
    if (!higher) return 1;
  }
}

void qrecsc(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace cs = stmt::create_schema;
  namespace codes = cse::schema_code;
  const std::int32_t* start = statement_start(c, root);
  const std::int32_t name_node = get_word(c, root, cs::name);
  const std::int32_t authorization = get_word(c, root, cs::authorization);
  const std::int32_t body = get_word(c, root, cs::elements);

  SimpleName ident{};
  qqddus(&c, reinterpret_cast<std::uint8_t*>(ident.data()));
  ident.back() = '\0';
  if (authorization != 0) {
    std::strcpy(c.schema_name.data(), ident.data());
    if (!same_name(name_text(c, authorization), c.schema_name.data())) {
      refuse(c, start, codes::authorization_not_current, 'I', name_text(c, authorization));
      return;
    }
  }
  const SimpleName schema = name_node != 0 ? simple_name_of(c, name_node) : ident;
  const std::int32_t* schema_at = at(c, name_node != 0 ? name_node : authorization);

  for (;;) {
    std::int32_t status = 0;
    qqdbtr(&c, &status);
    if (status < 0) return report(c, start, status, severity_transaction);
    if (status > 0) return refuse(c, start, msg::in_transaction);
    c.dictionary_work_open = 1;

    // The option word belongs to the catalog; the statement gives none.
    std::int32_t option = 0;
    std::int32_t handle = 0;
    qqdcsc(&c, &status, schema.data(), &option, &handle);
    if (status == 1 || status == 2) {
      if (status == 1) {
        refuse(c, schema_at, codes::schema_exists, 'I', schema.data());
      } else {
        ParameterList items;
        items.add('I', ident.data());
        items.add('M', "SCHEMA");
        report(c, start, codes::no_privilege_for, severity_refusal, items);
      }
      cse::end_schema(c, 1);
      return;
    }
    if (status != 0) unexpected(c, start, status);

    std::strcpy(c.schema_name.data(), schema.data());
    c.schema_definition_open = handle;
    for (const std::int32_t kind : cse::kinds_before_views)
      if (qrexsc(&c, kind, body) == 0) return;
    if (qressc(&c, body) == 0) return;
    for (const std::int32_t kind : cse::kinds_after_views)
      if (qrexsc(&c, kind, body) == 0) return;
    if (cse::end_schema(c, 0) == 0) return;
  }
}
