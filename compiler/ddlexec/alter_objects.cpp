// ALTER DATABANK, SHADOW, SEQUENCE and IDENT. Failures of the files and storage behind a
// databank or shadow are user errors here: reported with their own code, naming the object
// and the file.
#include "compiler/ddlexec/alter_objects.h"

#include <array>

#include "compiler/ddlexec/executor_support.h"

namespace tavik::compiler::ddl {
namespace alter_objects_exec {

using namespace support;

namespace alter_code {
// The catalog adapters answer small positive statuses of their own, and each executor's switch
// turns them into these codes. The same status means different things to different adapters: 2 is
// databank_refused for a databank but sequence_locked for a sequence. A new status therefore has
// to be mapped in the switch of its own executor.
constexpr std::int32_t databank_unknown = -12523;
constexpr std::int32_t databank_refused = -12541;
constexpr std::int32_t null_option_refused = -12549;
constexpr std::int32_t shadow_unknown = -12563;
constexpr std::int32_t no_privilege_for = -12502;
constexpr std::int32_t sequence_unknown = -12834;
constexpr std::int32_t sequence_locked = -14722;
constexpr std::int32_t sequence_values = -12843;
constexpr std::int32_t ident_unknown = -12564;
constexpr std::int32_t not_user_or_program = -12505;
}  // namespace alter_code

// A number of pages given as text: -1 when it is no integer, 0 when none is given.
std::int32_t pages_of(CompileContext& c, std::int32_t node) {
  // Without a node there is no text to convert, so 0 is answered before qqwsad is asked for an
  // address. ALTER DATABANK D INTO 'd2.dbf ' takes this way and hands the catalog 0 pages.
  if (node == 0) return 0;
  std::int32_t converted = 0;
  std::int32_t pages = 0;
  qqcosi(&converted, &pages, qqwsad(&c, node));
  return pages;
}

}  // namespace alter_objects_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;
namespace aoe = tavik::compiler::ddl::alter_objects_exec;
namespace alter_codes = tavik::compiler::ddl::alter_objects_exec::alter_code;

// Reads the name, file, pages and option from the root, hands them to qqdadb in one call and turns
// its status into a message. The work runs inside the transaction's callback, whose answer is that
// status: 0 for a change that was taken, anything else for one that was not.
void qreadb(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace ab = stmt::alter_databank;
  const std::int32_t* start = statement_start(c, root);
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    const std::int32_t name_node = get_word(c, root, ab::name);
    const SimpleName databank = simple_name_of(c, name_node);
    const CountedText file = counted_text_of(c, get_word(c, root, ab::location));
    // A copy, because qqdadb gets its address, while the storage message below needs the length of
    // the file name as the statement gave it.
    std::int32_t length = file.length;
    std::int32_t pages = aoe::pages_of(c, get_word(c, root, ab::pages));
    std::int32_t status = 0;
    // All forms of the statement share this call, and what a form doesn't mention goes as 0 or as
    // an empty text. ADD 10 PAGES gives length 0, pages 10, option 0; INTO 'd2.dbf ' gives length
    // 7 with its trailing blank, pages 0, option 0.
    qqdadb(&c, &status, databank.data(), get_word(c, root, ab::option), &length, file.bytes, &pages);
    // Negative statuses are failures of the file or storage and are sorted out before the switch,
    // which knows only the catalog's own answers. The status itself becomes the reported code:
    // -9001 is reported as -9001 with the databank and the file.
    if (status < 0) {
      storage_refused(c, start, status, databank.data(), file.bytes, file.length);
      return status;
    }
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, name_node), alter_codes::databank_unknown, 'J', databank.data()); break;
      case 2: refuse(c, start, alter_codes::databank_refused); break;
      case 3: refuse(c, start, alter_codes::null_option_refused, 'J', databank.data()); break;
      default: qrlilo(&c, start, status);
    }
    return status;
  });
}

// Works as qreadb does, but a shadow has no option word, and status 2 here is a missing privilege.
void qreash(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace as = stmt::alter_shadow;
  const std::int32_t* start = statement_start(c, root);
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    const std::int32_t name_node = get_word(c, root, as::name);
    const SimpleName shadow = simple_name_of(c, name_node);
    const CountedText file = counted_text_of(c, get_word(c, root, as::location));
    std::int32_t length = file.length;
    std::int32_t pages = aoe::pages_of(c, get_word(c, root, as::pages));
    std::int32_t status = 0;
    qqdash(&c, &status, shadow.data(), &length, file.bytes, &pages);
    if (status < 0) {
      storage_refused(c, start, status, shadow.data(), file.bytes, file.length);
      return status;
    }
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, name_node), alter_codes::shadow_unknown, 'J', shadow.data()); break;
      // The object name is left empty because the SHADOW privilege belongs to no single object;
      // the message then carries just the user and the privilege, as in OWNER and SHADOW.
      case 2: privilege_refused(c, start, alter_codes::no_privilege_for, "SHADOW", ""); break;
      default: qrlilo(&c, start, status);
    }
    return status;
  });
}

// A sequence is named by a schema and name pair, so S.Q reaches qqdasq as two texts. There is no
// file behind it, hence no branch for negative statuses: they fall to the default with the other
// unknown answers.
void qreasq(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace aq = stmt::alter_sequence;
  const Pair sequence = read_pair(c, get_word(c, root, aq::name));
  const std::int32_t* start = statement_start(c, root);
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    // The word holds the restart value itself, not a node, and may be negative: RESTART WITH -7
    // passes -7. It is copied to a local because the adapter takes its address.
    std::int32_t value = get_word(c, root, aq::restart);
    qqdasq(&c, &status, sequence.data(), &value);
    switch (status) {
      case 0: break;
      case 1: refuse(c, start, alter_codes::sequence_unknown, 'H', shown(sequence)); break;
      case 2: refuse(c, start, alter_codes::sequence_locked, 'H', shown(sequence)); break;
      case 3: refuse(c, start, alter_codes::sequence_values, 'H', ""); break;
      // The schema is worked out by object_schema, so an unqualified Q still yields a name for the
      // message, such as OWNER.
      case 4: refuse(c, start, msg::no_schema, 'I', object_schema(c, sequence)); break;
      default: unexpected(c, start, status);
    }
    return status;
  });
}

void qreaid(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  namespace ai = stmt::alter_ident;
  const std::int32_t name_node = get_word(c, root, ai::name);
  const SimpleName ident = simple_name_of(c, name_node);
  // The statement's counted text itself, never a copy of it.
  static constexpr std::array<std::uint8_t, 4> no_password{};
  const std::int32_t password_node = get_word(c, root, ai::password);
  // The adapter gets a pointer to bytes in either case; a missing password node leads to the
  // static array and not to a null pointer.
  const std::uint8_t* password = password_node != 0 ? qqwsad(&c, password_node) : no_password.data();
  const std::int32_t* start = statement_start(c, root);
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    std::int32_t status = 0;
    qqdaid(&c, &status, ident.data(), password);
    switch (status) {
      case 0: break;
      case 1: refuse(c, at(c, name_node), alter_codes::ident_unknown, 'I', ident.data()); break;
      case 2: refuse(c, start, msg::no_privilege); break;
      // The ident exists but is of a kind this statement can't change, so the message points at
      // its name, as it does for an unknown ident.
      case 3: refuse(c, at(c, name_node), alter_codes::not_user_or_program, 'I', ident.data()); break;
      default: unexpected(c, start, status);
    }
    return status;
  });
}
