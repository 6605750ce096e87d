#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "dictionary/compreaders/compiler_readers.h"
#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/primitives/schemata.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/compile_unit.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"

namespace tavik::server::requests::statement_compile {
namespace {

namespace opt = compiler::option;
namespace cres = compiler::result;
namespace ub = exec::usr_block;
using services::stmtpool::w;

constexpr std::int32_t pool_exhausted = -11002;
// A statement that the compiler executed and handed back (ALTER TABLE ADD with rows to
// convert) is answered with the class the client knows for it.
constexpr std::int32_t executed_alter_type = 35;
constexpr std::int32_t executed_alter_class = compile_work::executed_alter_class;
constexpr std::int32_t compile_recompile = 2;
constexpr std::int32_t compile_view = 6;
constexpr std::int32_t compiler_asks_again = 2;
// A view whose stored text the catalog does not hold: "Inconsistency detected when trying
// to update dictionary".
constexpr std::int32_t view_text_missing = -19007;
// The compiler asked again for a view this statement's compile already compiled: views
// whose definitions name each other would otherwise be compiled in turn forever.
constexpr std::int32_t view_asked_again = -19255;

// The words of the session's current level that a view compile replaces with the view's
// own schema and path: from its name to its end.
std::span<std::int32_t> level_naming(std::int32_t usr) {
  const std::int32_t level = w(usr, ub::lvl);
  if (level == 0) return {};
  return {pool_record(level) + exec::lvl::name, static_cast<std::size_t>(exec::lvl::words - exec::lvl::name)};
}

// The view's definition text in the SQL pool (three bytes a character), or 0 with the error
// in `*error`. The text is the object's stored text (kind 0, first version), not its stored
// tree: only the text is kept for every view, and a tree is cached only by the session
// that made the view.
std::int32_t read_view_text(std::int32_t usr, std::int32_t view, std::int32_t* bytes, std::int32_t* error) {
  constexpr std::int32_t stored_text = 0;
  constexpr std::int32_t first_version = 1;
  constexpr std::int32_t national_width = 3;
  std::int32_t st[2] = {0, usr};
  std::int32_t characters = 0;
  ddlla2_c(st, 0, view, stored_text, first_version, &characters);
  if (st[0] != 0) {
    *error = st[0] > 0 ? view_text_missing : st[0];
    return 0;
  }
  const std::int64_t text_bytes = std::int64_t{characters} * national_width;
  const std::int32_t area =
      characters > 0 && text_bytes < (std::int64_t{1} << 30) ? pool_allocate(static_cast<std::int32_t>((text_bytes + 3) / 4)) : 0;
  if (area == 0) {
    *error = pool_exhausted;
    return 0;
  }
  st[0] = 0;
  ddlra2_c(st, 0, view, stored_text, first_version, reinterpret_cast<std::uint8_t*>(pool_record(area)), &characters);
  if (st[0] != 0) {
    pool_free(area);
    *error = st[0] > 0 ? view_text_missing : st[0];
    return 0;
  }
  *bytes = characters * national_width;
  return area;
}

// Reads, checks and compiles the view; 0 or the error. A view whose body reads another
// view not compiled yet hands that one back: it is compiled first (the views on the way
// are in `outer`, so that views naming each other end with -19255) and the view again.
std::int32_t compile_view_text(std::int32_t usr, std::int32_t view, std::vector<std::int32_t>& outer) {
  if (std::ranges::find(outer, view) != outer.end()) return view_asked_again;
  std::int32_t bytes = 0;
  std::int32_t error = 0;
  const std::int32_t area = read_view_text(usr, view, &bytes, &error);
  if (area == 0) return error;
  const std::span<std::int32_t> naming = level_naming(usr);
  // The view's schema and path in the level, and the alternate-user record naming the
  // schema's owner: the view's body is checked with the rights of the one who made it, which
  // the catalog readers take from that record (the system's own schemas act as SYSTEM there).
  const auto enter_view = [&]() -> std::int32_t {
    if (naming.empty()) return 0;
    std::int32_t st[2] = {0, usr};
    auto* level = reinterpret_cast<std::uint8_t*>(naming.data());
    std::int32_t path_length = exec::lvl::path_bytes;
    ddlvc2_c(st, view, level, 0, level + 4 * (exec::lvl::path - exec::lvl::name), &path_length);
    if (st[0] != 0) return st[0];
    return dictionary::primitives::take_owner_rights(usr);
  };
  const auto leave_view = [&] { dictionary::primitives::give_back_owner_rights(usr); };
  std::int32_t code = enter_view();
  const auto* text = reinterpret_cast<const std::uint8_t*>(pool_record(area));
  const std::int32_t characters = bytes / 3;
  outer.push_back(view);
  while (code == 0) {
    std::array<std::int32_t, cres::words> result{};
    std::array<std::int32_t, opt::words> options{};
    options[opt::mode] = compile_view;
    options[opt::session] = usr;
    options[opt::value] = -1;
    // The rebuilt tree is stored back under the view's own id.
    options[opt::dictionary] = view;
    std::int32_t offset = 0;
    do {
      result.fill(0);
      dqsqm2(result.data(), text, &offset, &characters, nullptr, options.data(), nullptr, nullptr);
    } while (result[cres::code] == compiler_asks_again);
    leave_view();
    code = result[cres::code];
    if (code != compiler::result_hand_back) break;
    code = compile_view_text(usr, options[opt::value], outer);
    if (code == 0) code = enter_view();
  }
  outer.pop_back();
  pool_free(area);
  return code < 0 ? code : 0;
}

// The session's transaction when a view compile begins: the context on top of the
// session's stack and whether a transaction was running in it.
struct CallerTransaction {
  std::int32_t context = 0;
  bool running = false;
};

CallerTransaction caller_transaction(std::int32_t usr) {
  const std::int32_t t = w(usr, ub::tp);
  return {t, t != 0 && w(t, exec::tp::transaction_state) != 0};
}

// Whether the transaction the view compile began is still open. Its dictionary work ends
// it already unless the session keeps DDL transactions open; ending it a second time
// would end the caller's transaction, which is back on top of the stack by then.
bool own_transaction_open(std::int32_t usr, const CallerTransaction& caller) {
  const std::int32_t t = w(usr, ub::tp);
  if (t == 0 || w(t, exec::tp::transaction_state) == 0) return false;
  return !(t == caller.context && caller.running);
}

// Begins the transaction and the dictionary work of a view compile; 0 or the error, with
// nothing left open after an error.
std::int32_t begin_own_transaction(std::int32_t usr, const CallerTransaction& caller) {
  std::array<std::int32_t, 4> begin{services::transactions::nested_begin, usr, 0, 0};
  dsbtr3(begin.data());
  if (begin[0] != 0) return begin[0];
  std::array<std::int32_t, 2> dd{services::transactions::nested_begin, usr};
  ddbtr3(dd.data());
  if (dd[0] != 0 && own_transaction_open(usr, caller)) {
    std::array<std::int32_t, 2> back{1, usr};
    dsetr3(back.data());
  }
  return dd[0];
}

// Commits the view compile's own work, or rolls it back after `error`; the first error.
// The caller's transaction is left as it was.
std::int32_t end_own_transaction(std::int32_t usr, std::int32_t error, const CallerTransaction& caller) {
  const std::int32_t failed = error != 0 ? 1 : 0;
  std::array<std::int32_t, 2> dd{failed, usr};
  ddetr3(dd.data());
  std::array<std::int32_t, 2> end{failed, usr};
  if (own_transaction_open(usr, caller)) dsetr3(end.data());
  if (error != 0) return error;
  return dd[0] != 0 ? dd[0] : end[0];
}

}  // namespace
}  // namespace tavik::server::requests::statement_compile

void dqcvi2(std::int32_t* status, std::int32_t* work, std::int32_t* options) {
  namespace sc = tavik::server::requests::statement_compile;
  static_cast<void>(work);
  const std::int32_t usr = status[1];
  const std::int32_t scope = dstpscope2_c(usr);
  std::int32_t ignored = 0;
  dstpsetscope2_c(&ignored, usr, 0);
  std::int32_t error = 0;
  // Outside dictionary work the view's catalog reads run in a transaction of their own.
  const bool own = tavik::services::stmtpool::w(usr, tavik::exec::usr_block::dducom) == 0;
  const sc::CallerTransaction caller = sc::caller_transaction(usr);
  if (own) error = sc::begin_own_transaction(usr, caller);
  if (error == 0) {
    std::vector<std::int32_t> outer;
    error = sc::compile_view_text(usr, options[tavik::compiler::option::value], outer);
    if (own) error = sc::end_own_transaction(usr, error, caller);
  }
  dstpsetscope2_c(&ignored, usr, scope);
  status[0] = error;
}

void dqccp2_c(std::int32_t* status, std::int32_t* work, const std::uint8_t* text, std::int32_t* start,
              std::int32_t length, const std::int32_t* host_variables, std::int32_t* options,
              const std::int32_t* substitution_names, const std::uint8_t* names_base) {
  namespace sc = tavik::server::requests::statement_compile;
  namespace cw = tavik::server::requests::compile_work;
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  status[0] = 0;
  std::vector<std::int32_t> views_compiled;
  for (;;) {
    std::fill_n(work, cw::words, 0);
    dqsqm2(work, text, start, &length, host_variables, options, substitution_names, names_base);
    if (work[cw::status] != tavik::compiler::result_hand_back) break;
    if (work[cw::statement_class] == sc::executed_alter_type) {
      work[cw::statement_class] = sc::executed_alter_class;
      work[cw::status] = 0;
      break;
    }
    const std::int32_t asked = options[tavik::compiler::option::value];
    if (std::ranges::find(views_compiled, asked) != views_compiled.end()) {
      work[cw::status] = sc::view_asked_again;
      w(usr, ub::rvec_rcode) = sc::view_asked_again;
      break;
    }
    views_compiled.push_back(asked);
    const std::span<std::int32_t> naming = sc::level_naming(usr);
    const std::vector<std::int32_t> saved(naming.begin(), naming.end());
    std::int32_t mode = 0;
    dstpsetmode2_c(usr, 0, &mode);
    std::int32_t view[3] = {0, usr, status[2]};
    dqcvi2(view, work, options);
    std::copy(saved.begin(), saved.end(), naming.begin());
    std::int32_t ignored = 0;
    dstpsetmode2_c(usr, mode, &ignored);
    w(usr, ub::alternate_user) = 0;
    if (view[0] < 0) {
      work[cw::status] = view[0];
      break;
    }
    options[tavik::compiler::option::mode] = sc::compile_recompile;
  }
  w(usr, ub::next_diag_size) = options[tavik::compiler::option::value];
  if (work[cw::status] < 0) status[0] = work[cw::status];
}
