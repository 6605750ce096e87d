// The utility requests (see the header).
#include "server/requests/utility_requests.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkdbfs/databank_services.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/thread_vars.h"
#include "server/requests/databank_requests.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/lookups/lookup_support.h"
#include "services/lookups/lookups.h"
#include "services/moves/value_moves.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_seams.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::server::requests::utility {
namespace {

namespace ub = exec::usr_block;
namespace sys = exec::sys;
namespace fb = services::dbfiles::file_block;
using services::stmtpool::w;

// Subtracted from a negative kernel status to form the code the client sees: a kernel status of -2
// is reported as -16142.
constexpr std::int32_t rebase = 16140;
constexpr std::int32_t first_pc = 2;  // behind the program's BEG
constexpr std::int32_t transdb = 2;
constexpr std::int32_t new_master = 3;  // the file block's function that creates a master

// The internal statements of these requests and their open modes.
namespace statement {
constexpr std::int32_t dirty_indexes = -201;
constexpr std::int32_t store_file_name = -202;
constexpr std::int32_t shadow = -203;
constexpr std::int32_t read_file_name = -205;
// Opened with the databank bookkeeping, as every statement that changes catalog rows is, so
// that the transaction writes the rows it changes.
constexpr std::int32_t dirty_mode = 0;
constexpr std::int32_t shadow_mode = 0;
}  // namespace statement
constexpr std::int32_t shadow_request_mode = 5;
// The run's result when the shadow row went away; dxwsha3_c passes it to the client as it is and
// does not enter it in the session's error vector.
constexpr std::int32_t shadow_removed = 4;
// The run's result when no row matched; dxwsha3_c turns it into no_shadow_row.
constexpr std::int32_t no_row = 1;
constexpr std::int32_t file_name_bytes = 256;

// Request words, counted from the status word (request word 2).
constexpr std::int32_t utility_word(std::int32_t k) { return k - 2; }

// Fills the session's error vector with code, databank and file number under class 4. Without a
// session there is no record to write to, so the error then lives only in the request's status
// word.
void databank_error(std::int32_t usr, std::int32_t e, std::int32_t lid, std::int32_t seqno) {
  if (usr <= 0) return;
  w(usr, ub::rvec_rcode) = e;
  w(usr, ub::rvec_lid) = lid;
  w(usr, ub::rvec_seqno) = seqno;
  w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_4];
}

// Loads internal statement `id` for the session with open mode `mode`, sets its parameters
// with `parameters` (0 or a move's error) and runs it once in the session's transaction,
// started when none runs; the statement is released again. The run's result.
template <typename Parameters>
std::int32_t run_once(std::int32_t usr, std::int32_t id, std::int32_t mode, Parameters parameters) {
  const services::stmtpool::seams::InternalImage image = services::stmtpool::seams::find_internal_image(id);
  // Without an image nothing was loaded, so there is nothing to release either.
  if (image.code.empty()) return services::lookups::code::invalid_statement;
  std::array<std::int32_t, 3> load{mode, usr, 0};
  dslmo3_c(load.data(), id, image.code.data(), static_cast<std::int32_t>(image.code.size()), image.storage,
           image.storage_words);
  const std::int32_t stm = load[2];
  // A load that leaves no statement must not look like success: when its status is 0 as well,
  // invalid_statement stands in for it.
  if (stm == 0) return load[0] != 0 ? load[0] : services::lookups::code::invalid_statement;
  // A parameter error skips the run but still passes through the release below.
  std::int32_t result = parameters(stm);
  if (result == 0) {
    w(stm, exec::stm::pc) = first_pc;
    // Session and statement get the same cursor order number before the transaction is started for
    // the statement.
    const std::int32_t order = dstpinccon2_c(usr);
    w(usr, ub::cursor_order_number) = order;
    w(stm, exec::stm::cursor_order_number) = order;
    dstpimplstart2_c(&result, stm, usr);
    // A negative start result skips the execution and is returned. Any other start result is
    // overwritten by that of the execution.
    if (result >= 0) {
      std::array<std::int32_t, 6> run{0, usr, stm};
      dsexe3(run.data());
      result = run[0];
    }
  }
  // The release has its own status word, so it cannot overwrite the result of the run.
  std::array<std::int32_t, 3> release{0, usr, stm};
  dsrst3(release.data());
  return result;
}

// The significant length of a blank-padded text (trailing blanks and NULs dropped).
std::int32_t significant(std::span<const std::uint8_t> text) {
  // Searching from the back finds the last byte that counts, and its distance from the reverse end
  // is the length: "ab" followed by two blanks gives 2, and a field of blanks gives 0. Blanks
  // inside the name are kept.
  const auto end = std::find_if(text.rbegin(), text.rend(), [](std::uint8_t b) { return b != ' ' && b != 0; });
  return static_cast<std::int32_t>(text.rend() - end);
}

// True means the request was handed to dssec2 and the handler must return at once. Handlers call
// this before they use r[1] as a session record.
bool invalid(std::int32_t* r) {
  if (services::stmtpool::system_record() != 0 && r[1] > 0) return false;
  dssec2(r);
  return true;
}

}  // namespace

// Works on the text of the path alone, so the file need not exist yet.
bool confined_to_home(std::span<const std::uint8_t> name) {
  namespace fs = std::filesystem;
  const std::string text(name.begin(), name.begin() + significant(name));
  if (text.empty()) return true;
  const fs::path path(text);
  // Each component is compared, so "sub/../d.dbf" is refused although it would end up inside the
  // home, while a name such as "a..b" passes.
  for (const fs::path& part : path) {
    if (part == "..") return false;
  }
  if (!path.is_absolute()) return true;
  // The current directory serves as home when there is no system record, the directory list is
  // empty or mdrdbh yields no directory.
  std::string home = ".";
  if (const std::int32_t system = services::stmtpool::system_record(); system != 0) {
    constexpr std::int32_t multidir_bytes = 500;
    // The stored length is clamped to 0..500 so that the string is never built from a negative
    // length or from more than 500 bytes.
    const std::int32_t length = std::clamp(w(system, sys::mlen), 0, multidir_bytes);
    const std::string list(reinterpret_cast<const char*>(&w(system, sys::multidir)), static_cast<std::size_t>(length));
    std::array<char, path_capacity> first{};
    if (!list.empty() && mdrdbh(list.c_str(), first.data()) == 0 && first[0] != 0) home = first.data();
  }
  std::error_code error;
  // The home may be relative; it is made absolute because lexically_relative gives an empty path
  // when only one side is absolute.
  const fs::path base = fs::absolute(fs::path(home), error).lexically_normal();
  // If the home cannot be determined, the name is refused.
  if (error) return false;
  // The comparison goes by components, not by characters. With home /db, /db/d.dbf becomes d.dbf
  // and passes, while /dbx/d.dbf becomes ../dbx/d.dbf and is refused.
  const fs::path relative = path.lexically_normal().lexically_relative(base);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace tavik::server::requests::utility

using namespace tavik::server::requests::utility;

TAVIK_API void dxgbs3(std::int32_t* r) {
  const std::int32_t system = tavik::services::stmtpool::system_record();
  // Status 2 on entry changes the answers for failure: a missing system block gives invalid_system
  // instead of not_started, and a session not on this channel gives 0 instead of not_started, with
  // word 4 = 2 in both cases.
  const bool asked_as_start = r[0] == 2;
  r[utility_word(5)] = 2;
  if (system == 0) {
    r[utility_word(4)] = 2;
    r[0] = asked_as_start ? code::invalid_system : code::not_started;
    return;
  }
  std::int32_t status[2] = {};
  std::intptr_t channel = 0;
  // Thread variable 2 holds the channel record of the calling thread.
  mdrthg_c(status, &channel, 2);
  const std::int32_t usr = r[1];
  bool connected = false;
  if (status[0] == 0 && channel > 0) {
    // The session number from the request is looked up in the channel's own chain first; its
    // record is read only once it is found there.
    for (std::int32_t u = w(static_cast<std::int32_t>(channel), tavik::exec::cha::usr); u != 0; u = w(u, ub::next)) {
      if (u == usr) {
        connected = w(u, ub::usr) == u && w(u, ub::id) != -1;
        break;
      }
    }
  }
  if (!connected) {
    r[utility_word(4)] = 2;
    // The reason goes into the system's error vector, since the session number has not proved
    // usable.
    w(system, sys::rvec) = code::not_connected_here;
    r[0] = asked_as_start ? 0 : code::not_started;
    return;
  }
  {
    // State and error vector are read under one hold so that they belong together.
    tavik::exec::rowlayer::Hold hold(&w(system, sys::s));
    const std::int32_t state = w(system, sys::system_status);
    if (state == 0) {
      r[utility_word(4)] = 1;
      r[utility_word(6)] = 0;
    } else {
      r[utility_word(6)] = w(system, sys::rvec);
      r[utility_word(7)] = w(system, sys::rvec_lid);
      r[utility_word(8)] = w(system, sys::rvec_seqno);
      r[utility_word(9)] = w(system, sys::rvec_attribute);
      // Only state -1 reports the stored recovery action; every other state but 0 gives 4.
      r[utility_word(4)] = state == -1 ? w(system, sys::gbs_action) : 4;
    }
  }
  w(usr, ub::gbs_action) = r[utility_word(4)];
  r[0] = 0;
}

TAVIK_API void dxgds3(std::int32_t* r) {
  namespace sr = tavik::kernel::services_request;
  namespace rr = tavik::kernel::root_request;
  if (invalid(r)) return;
  const std::int32_t usr = r[1];
  const std::int32_t did = r[utility_word(4)];
  const std::int32_t seqno = r[utility_word(5)];
  // Reports kernel errors re-based, both in the status word and in the session's error vector.
  // Positive kernel answers do not come here: they go back unchanged and leave the vector alone.
  const auto fail = [&](std::int32_t e) {
    databank_error(usr, e - rebase, did, seqno);
    r[0] = e - rebase;
  };
  std::array<std::int32_t, sr::words> state{0, 0, did, seqno};
  dkgds1(state.data());
  if (state[sr::status] < 0) return fail(state[sr::status]);
  if (state[sr::status] > 0) {
    r[0] = state[sr::status];
    return;
  }
  if (seqno == -1) {
    // The master's own sequence number, from its header.
    std::array<std::int32_t, rr::words> root{};
    root[rr::function] = tavik::kernel::root_function::read_header;
    // The header is read through the entry that dkgds1 returned, so the state call has to come
    // first.
    root[rr::entry] = state[sr::entry];
    root[rr::id] = did;
    root[rr::sequence] = -1;
    dkroo1(root.data());
    if (root[rr::function] < 0) return fail(root[rr::function]);
    if (root[rr::function] > 0) {
      r[0] = root[rr::function];
      return;
    }
    r[utility_word(5)] = root[rr::header_sequence];
  }
  r[utility_word(6)] = 0;
  r[0] = 0;
}

TAVIK_API void dxwcrd3(std::int32_t* r) {
  // Function and databank are saved first because dscrd3 answers in the same words; the function
  // word then holds its result.
  const std::int32_t function = r[fb::function];
  const std::int32_t lid = r[fb::lid];
  dscrd3(r);
  // Errors and all other creations keep the result of dscrd3. Only a new master of databank 2 goes
  // on, and there the result of the marking becomes the answer.
  if (r[fb::function] < 0 || function != new_master || lid != transdb) return;
  std::array<std::int32_t, 2> dirty{0, r[fb::session]};
  dxdirty2(dirty.data());
  r[fb::function] = dirty[0];
}

TAVIK_API void dxdirty2(std::int32_t* status) {
  // The statement takes no parameters, and the value status[0] had on entry is not read.
  status[0] = run_once(status[1], statement::dirty_indexes, statement::dirty_mode, [](std::int32_t) { return 0; });
}

TAVIK_API void dxwidb3(std::int32_t* r) {
  if (invalid(r)) return;
  constexpr std::int32_t offset = 0;
  constexpr std::int32_t length = 128;
  std::int32_t status[2] = {0, r[1]};
  dsidb2(status, &r[utility_word(4)], &r[utility_word(5)], reinterpret_cast<const std::uint8_t*>(&r[utility_word(6)]), &offset, &length);
  // Only negative results enter the error vector; the status word gets every result.
  if (status[0] < 0) w(r[1], ub::rvec_rcode) = status[0];
  r[0] = status[0];
}

TAVIK_API void dxwrfn3(std::int32_t* r) {
  if (invalid(r)) return;
  const std::int32_t usr = r[1];
  const std::int32_t did = r[utility_word(4)];
  std::int32_t stm = 0;
  if (const std::int32_t e = tavik::services::lookups::load_internal(usr, statement::read_file_name, stm); e != 0) {
    r[0] = e;
    return;
  }
  std::int32_t result = 0;
  {
    // The run lives in its own block so that it ends before the statement is released below.
    tavik::services::lookups::InternalRun run(usr, stm);
    result = run.integer(1, did);
    if (result == 0) result = run.start();
    if (result == 0 && run.delivered()) {
      auto* name = reinterpret_cast<std::uint8_t*>(&r[utility_word(7)]);
      // The field is blanked in full first, so a shorter name comes back padded; a longer one is
      // cut at 256 bytes, the 64 words 7 to 70.
      std::fill_n(name, file_name_bytes, ' ');
      if (const auto file = run.varying(1)) {
        std::copy_n(file->begin(), std::min<std::size_t>(file->size(), file_name_bytes), name);
      }
      r[utility_word(5)] = run.integer(3).value_or(-1);
      r[utility_word(6)] = 0;
    }
  }
  std::array<std::int32_t, 3> release{0, usr, stm};
  dsrst3(release.data());
  // The other errors are returned in the status word without an entry here.
  if (result == code::unknown_databank) databank_error(usr, result, did, -1);
  r[0] = result;
}

TAVIK_API void dxwrsd3(std::int32_t* r) { dsrsd3(r); }

TAVIK_API void dxwsha3_c(std::int32_t* r) {
  // Any other mode leaves the request exactly as it was sent, even before the session is checked.
  if (r[0] != shadow_request_mode) return;
  if (invalid(r)) return;
  const std::int32_t usr = r[1];
  const std::int32_t did = r[utility_word(4)];
  const std::int32_t seqno = r[utility_word(5)];
  std::int32_t result = run_once(usr, statement::shadow, statement::shadow_mode, [&](std::int32_t stm) {
    std::int32_t s = 0;
    dsmsi2_c(&s, stm, 1, did);
    if (s == 0) dsmsi2_c(&s, stm, 2, seqno);
    // Only negative move results stop the run; a positive one counts as success.
    return s < 0 ? s : 0;
  });
  if (result == no_row) {
    result = code::no_shadow_row;
    w(usr, ub::rvec_lid) = did;
    // For this error the file number goes into the vector's rvec_pc word, not into rvec_seqno as
    // databank_error does.
    w(usr, ub::rvec_pc) = seqno;
    w(usr, ub::rvec_bitvec) = tavik::exec::dscsu2[tavik::exec::su::class_22];
  }
  if (result != shadow_removed) w(usr, ub::rvec_rcode) = result;
  r[0] = result;
}

TAVIK_API void dxwudb3_c(std::int32_t* r) { r[0] = 0; }

TAVIK_API void dxwufn3_c(std::int32_t* r) {
  // Word 2 brings the open mode of the statement and is later overwritten by the result, so it is
  // saved first.
  const std::int32_t mode = r[0];
  if (invalid(r)) return;
  const std::int32_t did = r[utility_word(4)];
  const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(&r[utility_word(5)]), file_name_bytes);
  r[0] = run_once(r[1], statement::store_file_name, mode, [&](std::int32_t stm) {
    std::int32_t s = 0;
    dsmsi2_c(&s, stm, 1, did);
    // The name is passed without its trailing padding: a 16-byte name in the 256-byte field is set
    // with length 16.
    if (s == 0) dsmsv2_c(&s, stm, 2, name.data(), 0, significant(name));
    return s < 0 ? s : 0;
  });
}
