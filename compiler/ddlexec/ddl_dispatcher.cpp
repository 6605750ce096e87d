// qqrtex: the DDL kind of the statement's root chooses the executor.
#include <cstring>

#include "compiler/ddlexec/alter_objects.h"
#include "compiler/ddlexec/alter_table.h"
#include "compiler/ddlexec/backup.h"
#include "compiler/ddlexec/create_domain.h"
#include "compiler/ddlexec/create_index.h"
#include "compiler/ddlexec/create_objects.h"
#include "compiler/ddlexec/create_schema.h"
#include "compiler/ddlexec/create_table.h"
#include "compiler/ddlexec/create_view.h"
#include "compiler/ddlexec/ddl_executor.h"
#include "compiler/ddlexec/drop_comment.h"
#include "compiler/ddlexec/grant_revoke.h"
#include "compiler/ddlexec/restore.h"
#include "compiler/ddlexec/set_state.h"
#include "compiler/ddlexec/update_statistics.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::ddl {
namespace {

constexpr DdlExecutors built_executors() {
  DdlExecutors e{};
  namespace k = stmt::kind_code;
  const auto set = [&e](std::int32_t kind, Executor executor) { e.by_kind[static_cast<std::size_t>(kind)] = executor; };
  set(k::create_table, qrectb);
  set(k::create_index, qrecin);
  set(k::create_synonym, qrecsy);
  set(k::create_view, qrevie);
  set(k::create_domain, qrecdm);
  set(k::create_databank, qrecdb);
  set(k::create_shadow, qrecsh);
  set(k::create_ident, qrecid);
  set(k::create_sequence, qrecse);
  set(k::create_collation, qreccs);
  set(k::create_schema, qrecsc);
  set(k::alter_table, qreatb);
  set(k::alter_constraint, qreatc);
  set(k::set_path, qresep);
  set(k::drop, qredrp);
  set(k::comment_on, qrecom);
  set(k::alter_databank, qreadb);
  set(k::alter_shadow, qreash);
  set(k::alter_sequence, qreasq);
  set(k::alter_ident, qreaid);
  set(k::grant_system, qregsy);
  set(k::grant_object, qregdb);
  set(k::grant_table, qregtb);
  set(k::revoke_system, qrersy);
  set(k::revoke_object, qrerdb);
  set(k::revoke_table, qrertb);
  set(k::statistics, qreust);
  set(k::set_state, qreset);
  set(k::restore, qreres);
  for (const std::int32_t kind : {k::create_backup, k::start_backup, k::commit_backup, k::rollback_backup,
                                  k::commit_backup_export})
    set(kind, qrebck);
  // The other kinds (data statements, ENTER, LOAD) have no executor.
  return e;
}

constexpr DdlExecutors catalog_executors = built_executors();
DdlExecutors installed_executors = catalog_executors;

}  // namespace

const DdlExecutors& ddl_executors() { return installed_executors; }
void install_executors(const DdlExecutors& executors) { installed_executors = executors; }
void reset_executors() { installed_executors = catalog_executors; }

}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;

void qqrtex(CompileContext* context, std::int32_t statement) {
  CompileContext& c = *context;
  const std::int32_t root = get_word(c, statement, stmt::root::statement);
  const std::int32_t kind = root != 0 ? get_word(c, root, stmt::kind) : 0;
  const auto& table = ddl::ddl_executors().by_kind;
  if (kind < 1 || kind > ddl::highest_kind || table[static_cast<std::size_t>(kind)] == nullptr) {
    static constexpr char tag[] = "QRT: qqrtex";
    qqsyer(&c, tag, 0, static_cast<std::int32_t>(std::strlen(tag)), ddl::msg::switch_case);
  }
  table[static_cast<std::size_t>(kind)](&c, statement, root);
}
