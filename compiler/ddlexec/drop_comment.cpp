// SET PATH, DROP and COMMENT. DROP and COMMENT share the front end's object kinds: a
// qualified name for most objects, a simple name for idents, databanks, shadows and
// schemas, and for COMMENT a column reference.
#include "compiler/ddlexec/drop_comment.h"

#include <array>
#include <string>

#include "compiler/ddlexec/executor_support.h"
#include "compiler/front/tree/clause_layout.h"

namespace tavik::compiler::ddl {
namespace drop_comment_exec {

using namespace support;

namespace target_code {
constexpr std::int32_t shadow_unknown = -12563;
constexpr std::int32_t no_privilege_for = -12502;
constexpr std::int32_t object_unknown = -12517;
constexpr std::int32_t dependencies = -12592;
constexpr std::int32_t in_module = -12752;
constexpr std::int32_t collation_in_use = -12635;
constexpr std::int32_t owns_collation = -12589;
constexpr std::int32_t column_unqualified = -12516;
}  // namespace target_code

namespace object_kind {
// These values are compared with the object_class word of the tree's designator node. A class that
// is not listed here, such as a table or a view, takes the qualified-name path in read_target.
constexpr std::int32_t column = 2;
constexpr std::int32_t ident = 3;
constexpr std::int32_t databank = 4;
constexpr std::int32_t shadow = 8;
constexpr std::int32_t schema = 14;
}  // namespace object_kind

constexpr std::int32_t path_names = 3;
constexpr std::int32_t path_name_bytes = 128;

// The object a DROP or COMMENT names: its kind, name, schema and, for a column, the column.
struct Target {
  std::int32_t kind = 0;
  std::int32_t name_node = 0;  // where messages about the target point
  Pair pair{};                 // schema and name (the schema empty when none was written)
  // Stays empty for kinds other than a column; qrecom hands it to the catalog either way.
  SimpleName column{};
  // Set for a column written without its table. qrecom tests it before it uses the pair, which is
  // empty in that case.
  bool column_without_table = false;

  const char* name() const { return pair.data() + pair_name_offset; }
  const char* schema() const { return pair.data(); }
  std::string shown_name() const { return shown(pair); }
};

// These kinds have no schema part, so read_target copies the bare name and the executors skip the
// qrcusr check for them.
bool simple_kind(std::int32_t kind) {
  return kind == object_kind::ident || kind == object_kind::databank || kind == object_kind::shadow ||
         kind == object_kind::schema;
}

// DROP and COMMENT keep their target in the same root word.
static_assert(stmt::drop::object == stmt::comment_on::object);

Target read_target(CompileContext& c, std::int32_t root) {
  Target t;
  const std::int32_t designator = get_word(c, root, stmt::drop::object);
  t.kind = get_word(c, designator, object_designator::object_class);
  const std::int32_t name = get_word(c, designator, object_designator::name);
  if (simple_kind(t.kind)) {
    t.name_node = name;
    // The pair starts zeroed, so the schema half stays empty and the cut name is followed by a
    // zero byte, as name() needs.
    name_text(c, name).substr(0, name_field_bytes - 1).copy(t.pair.data() + pair_name_offset, name_field_bytes - 1);
  } else if (t.kind == object_kind::column) {
    const std::int32_t table = get_word(c, name, column_name::table);
    t.name_node = get_word(c, name, column_name::column);
    t.column = simple_name_of(c, t.name_node);
    // A table node of 0 makes read_pair return an empty pair, so the missing table has to be
    // remembered separately.
    t.column_without_table = table == 0;
    t.pair = read_pair(c, table);
  } else {
    t.name_node = name;
    t.pair = read_pair(c, name);
  }
  return t;
}

}  // namespace drop_comment_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;
namespace dce = tavik::compiler::ddl::drop_comment_exec;
namespace target_codes = tavik::compiler::ddl::drop_comment_exec::target_code;

void qresep(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  // The names are packed end to end without separators, and the lengths alone tell where each one
  // ends: SALES, APP, HR becomes SALESAPPHR with 5, 3, 2.
  std::array<std::uint8_t, dce::path_names * dce::path_name_bytes> names{};
  std::array<std::int32_t, dce::path_names> lengths{};
  std::int32_t count = 0;
  std::size_t used = 0;
  for_each_element(c, get_word(c, root, stmt::set_path::schemas), [&](std::int32_t name) {
    // Keeps both arrays within bounds. The return leaves the lambda, not the walk, so elements
    // after the third are visited and ignored.
    if (count == dce::path_names) return;
    // The cut to 128 bytes bounds the sum: three names fill at most the 384 bytes of the array.
    const std::string_view text = name_text(c, name).substr(0, dce::path_name_bytes);
    text.copy(reinterpret_cast<char*>(names.data() + used), text.size());
    used += text.size();
    lengths[static_cast<std::size_t>(count++)] = static_cast<std::int32_t>(text.size());
  });
  // The session's path is no dictionary work: no transaction.
  std::int32_t status = 0;
  qqdsph(&c, &status, &count, names.data(), lengths.data());
  if (status != 0) unexpected(c, statement_start(c, root), status);
}

void qredrp(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  const dce::Target target = dce::read_target(c, root);
  // qrcusr has already reported the refusal when it answers 0, so no second message is issued and
  // no transaction is begun.
  if (!dce::simple_kind(target.kind) && qrcusr(&c, target.schema()) == 0) return;
  const std::int32_t* start = statement_start(c, root);
  const std::int32_t* at_name = at(c, target.name_node);

  // The body hands back the catalog's status even after reporting it, so a refusal leaves the
  // lambda as a nonzero result.
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    std::int32_t behaviour = get_word(c, root, stmt::drop::behaviour);
    qqddro(&c, &status, target.kind, target.name(), target.schema(), &behaviour);
    if (status == 0) return 0;
    // Shadows number their answers differently: 1 is an unknown shadow with a message of its own,
    // and 2 a missing privilege. For other kinds 1 gives the general unknown-object message and 2
    // falls to unexpected().
    if (target.kind == dce::object_kind::shadow) {
      switch (status) {
        case 1: refuse(c, at_name, target_codes::shadow_unknown, 'J', target.name()); break;
        case 2: privilege_refused(c, start, target_codes::no_privilege_for, "SHADOW", ""); break;
        default: unexpected(c, start, status);
      }
      return status;
    }
    switch (status) {
      case 1: refuse(c, at_name, target_codes::object_unknown, 'A', target.shown_name()); break;
      case 3: refuse(c, at_name, target_codes::dependencies); break;
      case 4: refuse(c, at_name, target_codes::in_module, 'C', target.shown_name()); break;
      case 5: refuse(c, at_name, target_codes::collation_in_use, 'A', target.shown_name()); break;
      case 6: refuse(c, at_name, target_codes::owns_collation); break;
      default: unexpected(c, start, status);
    }
    return status;
  });
}

void qrecom(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace co = stmt::comment_on;
  const dce::Target target = dce::read_target(c, root);
  // Refused before the schema check and the transaction, since without a table there is no object
  // to look up.
  if (target.column_without_table) {
    refuse(c, at(c, target.name_node), target_codes::column_unqualified);
    return;
  }
  if (!dce::simple_kind(target.kind) && qrcusr(&c, target.schema()) == 0) return;
  const std::int32_t national = get_word(c, root, co::text_kind);
  const CountedText comment = counted_text_of(c, get_word(c, root, co::text));
  constexpr std::int32_t national_bytes = 3;
  // The node's length counts bytes, but the adapter takes characters. A national text of 12 bytes
  // is 4 characters; an 8-bit 'note' is 4 bytes and 4 characters.
  const std::int32_t characters = national != 0 ? comment.length / national_bytes : comment.length;
  const std::int32_t* start = statement_start(c, root);

  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    std::int32_t count = characters;
    qqdcom(&c, &status, target.kind, target.name(), target.schema(), target.column.data(), &count, comment.bytes,
           national);
    // Here the unknown object is status 2, where DROP has 1. For a column the message shows the
    // table, as in S.T for S.T.C, because shown_name() reads the pair alone.
    if (status == 2) {
      refuse(c, at(c, target.name_node), target_codes::object_unknown, 'A', target.shown_name());
    } else if (status != 0) {
      unexpected(c, start, status);
    }
    return status;
  });
}
