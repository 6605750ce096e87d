// UPDATE STATISTICS: one catalog call per table or ident named, or one for the database;
// each call starts with the scope (gather or clear) in its status word.
#include "compiler/ddlexec/update_statistics.h"

#include "compiler/ddlexec/executor_support.h"

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;

namespace {

namespace us_codes {
constexpr std::int32_t table_unknown = -12501;
constexpr std::int32_t ident_unknown = -12564;
constexpr std::int32_t a_view = -12614;  // "Statistics cannot be updated for <%> because it is a view"
}  // namespace us_codes

namespace ss = stmt::statistics;

}  // namespace

void qreust(CompileContext* context, std::int32_t, std::int32_t root) {
  CompileContext& c = *context;
  const std::int32_t* start = statement_start(c, root);
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    const std::int32_t scope = get_word(c, root, ss::delete_);
    std::int32_t option = get_word(c, root, ss::index_check);
    std::int32_t result = 0;
    // One call; 0 or the status that ended the statement, after its message.
    const auto measure = [&](const char* first, const char* second) {
      std::int32_t status = scope;
      qqdust(&c, &status, first, second, &option);
      return status;
    };
    const auto refused_otherwise = [&](std::int32_t status) {
      if (status == no_privilege_refusal) return refuse(c, start, msg::no_privilege);
      unexpected(c, start, status);
    };
    if (const std::int32_t tables = get_word(c, root, ss::tables); tables != 0) {
      for_each_element(c, tables, [&](std::int32_t table) {
        if (result != 0) return;
        const Pair pair = read_pair(c, table);
        result = measure(pair.data(), pair.data() + pair_name_offset);
        switch (result) {
          case 0: return;
          case 1: return refuse(c, start, us_codes::table_unknown, 'A', shown(pair));
          case 3: return refuse(c, start, us_codes::a_view, 'A', shown(pair));
          default: refused_otherwise(result);
        }
      });
    } else if (const std::int32_t idents = get_word(c, root, ss::idents); idents != 0) {
      for_each_element(c, idents, [&](std::int32_t ident) {
        if (result != 0) return;
        const SimpleName name = simple_name_of(c, ident);
        result = measure(name.data(), "");
        if (result == 1) return refuse(c, start, us_codes::ident_unknown, 'I', name.data());
        if (result != 0) refused_otherwise(result);
      });
    } else {
      result = measure("", "");
      if (result != 0) refused_otherwise(result);
    }
    return result;
  });
}
