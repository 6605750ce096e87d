// Backups. The catalog operations behind these adapters run their own transactions, so
// the executor opens none.
#include "compiler/ddlexec/backup.h"

#include "compiler/ddlexec/executor_support.h"

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;

namespace {

namespace bk_codes {
constexpr std::int32_t databank_unknown = -12523;  // "Databank <%> does not exist"
constexpr std::int32_t not_supported = -12601;     // "Statement does not support backup of <%>"
constexpr std::int32_t same_file = -12602;         // "The same file name is given for backup and incremental backup"
constexpr std::int32_t file_in_use = -12615;       // "Filename already used by databank or shadow"
}  // namespace bk_codes

namespace cb = stmt::create_backup;
namespace sk = stmt::kind_code;

void bk_databank(CompileContext& c, std::int32_t root) {
  const std::int32_t* start = statement_start(c, root);
  const SimpleName databank = simple_name_of(c, get_word(c, root, cb::databank));
  const CountedText file = counted_text_of(c, get_word(c, root, cb::location));
  std::int32_t status = 0;
  if (get_word(c, root, cb::online) != 0) {
    qqdobk(&c, &status, databank.data(), file.bytes, file.length);
  } else {
    const CountedText incremental = counted_text_of(c, get_word(c, root, cb::incremental_location));
    std::int32_t file_length = file.length;
    std::int32_t incremental_length = incremental.length;
    qqdbck(&c, &status, databank.data(), file.bytes, &file_length, incremental.bytes, &incremental_length);
  }
  switch (status) {
    case 0: return;
    case 1: return refuse(c, start, bk_codes::databank_unknown, 'J', databank.data());
    case 2: return refuse(c, start, msg::no_privilege);
    case 3: return refuse(c, start, bk_codes::not_supported, 'J', databank.data());
    case 4: return refuse(c, start, bk_codes::same_file);
    case 5: return refuse(c, start, bk_codes::file_in_use);
    default:
      // The copy's own failures (files, storage) are the user's to see.
      if (status < 0) return storage_refused(c, start, status, databank.data(), file.bytes, file.length);
      qrlilo(&c, start, status);
  }
}

}  // namespace

void qrebck(CompileContext* context, std::int32_t, std::int32_t root) {
  CompileContext& c = *context;
  const std::int32_t kind = get_word(c, root, stmt::kind);
  if (kind == sk::create_backup) return bk_databank(c, root);
  // The steps of an online backup report only a failed operation.
  std::int32_t status = 0;
  switch (kind) {
    case sk::start_backup: qqdsbk(&c, &status); break;
    case sk::commit_backup: qqdcbk(&c, &status); break;
    case sk::rollback_backup: qqdrbk(&c, &status); break;
    default: qqdcbx(&c, &status);
  }
  if (status < 0) qqlabt(&c, status);
}
