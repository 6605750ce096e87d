// SET DATABASE, SET DATABANK and SET SHADOW. The shadows of one statement change together:
// the catalog is told the new state, then each shadow, then asked to carry the change out,
// which is left out when any shadow was refused.
#include "compiler/ddlexec/set_state.h"

#include "compiler/ddlexec/executor_support.h"

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;

namespace {

namespace ss_codes {
constexpr std::int32_t database_offline = -12603;   // "Database is already OFFLINE"
constexpr std::int32_t database_online = -12604;    // "Database is already ONLINE"
constexpr std::int32_t database_reset = -12605;     // "Cannot RESET LOG, because database is ONLINE"
constexpr std::int32_t database_in_use = -12616;    // "Cannot SET DATABASE OFFLINE, because another user is connected"
constexpr std::int32_t databank_unknown = -12523;   // "Databank <%> does not exist"
constexpr std::int32_t databank_offline = -12606;
constexpr std::int32_t databank_online = -12607;
constexpr std::int32_t databank_reset = -12608;
constexpr std::int32_t databank_in_use = -12617;
constexpr std::int32_t shadow_unknown = -12563;     // "Shadow <%> does not exist"
constexpr std::int32_t shadow_offline = -12609;
constexpr std::int32_t shadow_online = -12610;
constexpr std::int32_t shadow_reset = -12611;
constexpr std::int32_t shadow_repeated = -12612;
constexpr std::int32_t shadow_last_offline = -12613;
}  // namespace ss_codes

// The modes of the shadow exchange after the new state itself (1 to 3).
constexpr std::int32_t ss_add_shadow = 4;
constexpr std::int32_t ss_carry_out = 5;

namespace st = stmt::set_state;

// Reports a refusal of a databank or shadow; the codes of statuses 1 and 3 on, by status.
template <std::size_t N>
void ss_refuse(CompileContext& c, const std::int32_t* start, std::int32_t status,
               const std::int32_t (&codes)[N], const char* name) {
  if (status == no_privilege_refusal) return refuse(c, start, msg::no_privilege);
  if (status < 0) qqlabt(&c, status);
  const std::size_t k = status == 1 ? 0 : static_cast<std::size_t>(status) - 2;
  if (status >= 1 && k < N) return refuse(c, start, codes[k], 'J', name);
  unexpected(c, start, status);
}

std::int32_t ss_database(CompileContext& c, const std::int32_t* start, std::int32_t state) {
  std::int32_t status = 0;
  qqdsds(&c, &status, state);
  switch (status) {
    case 0: break;
    case 2: refuse(c, start, msg::no_privilege); break;
    case 3: refuse(c, start, ss_codes::database_offline); break;
    case 4: refuse(c, start, ss_codes::database_online); break;
    case 5: refuse(c, start, ss_codes::database_reset); break;
    case 6: refuse(c, start, ss_codes::database_in_use); break;
    default: unexpected(c, start, status);
  }
  return status;
}

std::int32_t ss_databank(CompileContext& c, const std::int32_t* start, std::int32_t state, std::int32_t name_node) {
  static constexpr std::int32_t codes[] = {ss_codes::databank_unknown, ss_codes::databank_offline,
                                           ss_codes::databank_online, ss_codes::databank_reset,
                                           ss_codes::databank_in_use};
  const SimpleName name = simple_name_of(c, name_node);
  std::int32_t status = 0;
  qqdsdb(&c, &status, state, name.data());
  if (status != 0) ss_refuse(c, start, status, codes, name.data());
  return status;
}

std::int32_t ss_shadows(CompileContext& c, const std::int32_t* start, std::int32_t state, std::int32_t shadows) {
  static constexpr std::int32_t codes[] = {ss_codes::shadow_unknown, ss_codes::shadow_offline,
                                           ss_codes::shadow_online,  ss_codes::shadow_reset,
                                           ss_codes::shadow_repeated, ss_codes::shadow_last_offline};
  std::int32_t status = 0;
  qqdssh(&c, &status, state, "");
  if (status < 0) qqlabt(&c, status);
  std::int32_t failed = 0;
  // Every shadow is sent so that each refused one is reported.
  for_each_element(c, shadows, [&](std::int32_t name_node) {
    const SimpleName name = simple_name_of(c, name_node);
    std::int32_t answer = 0;
    qqdssh(&c, &answer, ss_add_shadow, name.data());
    if (answer == 0) return;
    ss_refuse(c, start, answer, codes, name.data());
    failed = answer;
  });
  if (failed != 0) return failed;
  qqdssh(&c, &status, ss_carry_out, "");
  if (status < 0) qqlabt(&c, status);
  return 0;
}

}  // namespace

void qreset(CompileContext* context, std::int32_t, std::int32_t root) {
  CompileContext& c = *context;
  const std::int32_t* start = statement_start(c, root);
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    const std::int32_t state = get_word(c, root, st::state);
    if (const std::int32_t databank = get_word(c, root, st::databank); databank != 0)
      return ss_databank(c, start, state, databank);
    if (const std::int32_t shadows = get_word(c, root, st::shadows); shadows != 0)
      return ss_shadows(c, start, state, shadows);
    return ss_database(c, start, state);
  });
}
