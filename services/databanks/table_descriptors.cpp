// The table descriptors of a running statement: every TDA of a section's permanent or
// temporary list opened (with the databank and table definition each step asks for) or
// closed through the close loop, the open and close of a LOAD table, and the statement
// control request.
//
// List entries are storage word offsets: TDA word k of entry e is storage word e + k.
#include <array>
#include <cstdint>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/write_sets.h"
#include "services/databanks/databank_support.h"
#include "services/databanks/databanks.h"
#include "services/lookups/lookups.h"
#include "services/sessions/sessions.h"
#include "server/requests/statement_close.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::services::databanks {

namespace {

namespace sdl = exec::section_descriptor;
namespace ocr = exec::ocr;
namespace tda = exec::tda;
namespace ub = exec::usr_block;
using stmtpool::w;

inline constexpr std::int32_t severity_internal = 4;

using ErrorWords = std::array<std::int32_t, 12>;

// The session's error words for a table: the code, its TNAME and the table class.
void table_error(std::int32_t usr, std::int32_t error, std::int32_t tname) {
  if (usr <= 0) return;
  w(usr, ub::rvec_rcode) = error;
  w(usr, ub::rvec_tname) = tname;
  w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_duplicate];
}

void internal_error(std::string_view text) {
  dsevl2_c(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()),
           stmtpool::code::invalid_system, severity_internal);
}

// The first step of a TDA's open: an exclusive access goes through the statement layer,
// which flushes the shared statements of the table first.
void first_step(std::int32_t usr, std::int32_t* t, std::int32_t* r) {
  if (t[tda::access_mode] != 1) return duopt1(t, r);
  std::int32_t block[exec::session_status::words] = {0, usr, 0};
  dsopt3(block, t, r);
  t[tda::status] = block[0];
}

// How an open went wrong outside the row layer.
enum class Failure { none, definition, mismatch, databank };

// Opens one TDA with control record r (its state and +13 set by the caller): 0 or the
// error, the session's error words set; after an error the TDA is closed again.
std::int32_t open_tda(std::int32_t usr, std::int32_t* t, std::int32_t* r) {
  r[ocr::definition] = 0;
  first_step(usr, t, r);
  Failure failure = Failure::none;
  std::int32_t error = 0;
  std::array<std::int32_t, open_block::words> bank{};
  while (t[tda::status] == 1) {
    if (r[ocr::dcb] == 0) {
      if (r[ocr::tname] != exec::tcb::unnamed) {
        std::int32_t status[2] = {0, usr};
        dsltd2(status, r);
        if (status[0] != 0) {
          failure = Failure::definition;
          error = status[0];
          break;
        }
        if (r[ocr::tname] == t[tda::handle_second] &&
            (r[ocr::keylen] != t[tda::key_length] || r[ocr::reclen] != t[tda::record_length])) {
          failure = Failure::mismatch;
          error = code::dictionary_mismatch;
          break;
        }
      }
      bank = {open_mode::shared, r[ocr::lid]};
      dsodb2(bank.data());
      if (bank[open_block::dcb] == 0 && bank[open_block::mode] < 0) {
        failure = Failure::databank;
        error = bank[open_block::mode];
        break;
      }
      if (bank[open_block::dcb] == 0) internal_error("Databank is opened with invalid DCB");
      r[ocr::dcb] = bank[open_block::dcb];
    } else if (w(r[ocr::dcb], exec::dcb::lid) != r[ocr::lid]) {
      internal_error("Databank is opened with invalid DCB");
    }
    r[ocr::trans_mode] = w(r[ocr::dcb], exec::dcb::trans_mode);
    duopf1(t, r);
  }
  if (failure == Failure::none && t[tda::status] == 0) return 0;
  if (failure == Failure::none) {
    const std::int32_t tname = r[ocr::tname] != 0 ? r[ocr::tname] : t[tda::handle_second];
    error = services::sessions::table_lock_error(usr, t[tda::status], tname);
  }
  // A failed open may hold the table's locks until its own close steps give them back.
  if (t[tda::control_record] != 0) {
    t[tda::status] = 1;
    close_table(usr, t, r, true);
  }
  if (usr > 0) {
    switch (failure) {
      case Failure::none:
        table_error(usr, error, t[tda::handle_second]);
        break;
      case Failure::definition:
        w(usr, ub::rvec_rcode) = error;
        w(usr, ub::rvec_bitvec) = 0;
        break;
      case Failure::mismatch:
        w(usr, ub::rvec_rcode) = error;
        w(usr, ub::rvec_pc) = t[tda::handle_second];
        w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_16];
        break;
      case Failure::databank:
        w(usr, ub::rvec_rcode) = error;
        w(usr, ub::rvec_lid) = bank[open_block::lid];
        w(usr, ub::rvec_seqno) = bank[open_block::failed_seqno];
        w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_4];
        break;
    }
  }
  return error;
}

// The TDA of list entry `entry` of a section with storage `stg`.
std::int32_t* tda_at(std::int32_t stg, std::int32_t entry) { return &w(stg, entry); }

// The first word of the list at descriptor word `list_start`, 0 when the list is empty.
std::int32_t list_of(std::int32_t sd, std::int32_t list_start, std::int32_t list_size) {
  return sd == 0 || w(sd, list_size) <= 0 ? 0 : sd + w(sd, list_start);
}

// Closes the opened TDAs at the head of a list (up to the first unopened one) after an open
// failed, keeping the session's error words of that failure.
void close_opened(std::int32_t usr, std::int32_t list, std::int32_t stg) {
  ErrorWords kept{};
  if (usr > 0) dserr2_c(0, usr, kept.data());
  for (std::int32_t i = 0; w(list, i) >= 0; ++i) {
    std::int32_t* t = tda_at(stg, w(list, i));
    if (t[tda::control_record] == 0) break;
    t[tda::status] = 1;
    std::array<std::int32_t, ocr::words> control{};
    close_table(usr, t, control.data());
  }
  if (usr > 0) dserr2_c(1, usr, kept.data());
}

// Which list open_list opens: a temporary table's failure, whatever step it met, is
// reported as the table's.
enum class List { permanent, temporary };

// Opens every TDA of a list (control records in state 1, +13 `named`); at the first error
// the ones opened before are closed again. `collations`: the collation list parallel to
// it, 0 when none.
std::int32_t open_list(std::int32_t usr, std::int32_t sd, std::int32_t list, std::int32_t stg, bool named,
                       List kind, std::int32_t collations) {
  if (list == 0) return 0;
  for (std::int32_t i = 0; w(list, i) >= 0; ++i) {
    std::int32_t* t = tda_at(stg, w(list, i));
    std::array<std::int32_t, ocr::words> control{};
    control[ocr::state] = ocr::stepwise;
    control[ocr::flag_named] = named ? 1 : 0;
    std::int32_t e = open_tda(usr, t, control.data());
    if (e == 0 && collations != 0 && w(sd, collations + i) > 0) {
      std::int32_t status = 0;
      duatc1_c(&status, stg + w(list, i), &w(sd, w(sd, collations + i)));
      if (status < 0) e = services::sessions::table_lock_error(usr, status, t[tda::handle_second]);
    }
    if (e != 0) {
      if (kind == List::temporary) table_error(usr, e, t[tda::handle_second]);
      close_opened(usr, list, stg);
      return e;
    }
  }
  return 0;
}

// Closes every TDA of the list at word `list_start` of descriptor `sd` (storage `stg`); all
// are closed, the first error is answered and left in the session's error words.
std::int32_t close_list(std::int32_t usr, std::int32_t sd, std::int32_t stg, std::int32_t list_start,
                        std::int32_t list_size) {
  if (sd == 0 || w(sd, list_size) <= 0) return 0;
  std::array<std::int32_t, 12> keeper{};
  std::int32_t first = 0;
  const std::int32_t list = sd + w(sd, list_start);
  for (std::int32_t i = 0; w(list, i) >= 0; ++i) {
    std::int32_t* t = &w(stg, w(list, i));
    t[exec::tda::status] = 0;
    std::array<std::int32_t, exec::ocr::words> control{};
    if (const std::int32_t e = close_table(usr, t, control.data()); e < 0) {
      if (usr > 0) {
        w(usr, exec::usr_block::rvec_rcode) = t[exec::tda::status] < 0 ? t[exec::tda::status] : e;
        dserr2_c(0, usr, keeper.data());
      }
      if (first == 0) first = e;
    }
  }
  if (first != 0 && usr > 0) dserr2_c(1, usr, keeper.data());
  return first;
}

// Before the temporary tables: no permanent table (other than through an index) may be
// held for LOAD by another session; each gets its row buffer size.
std::int32_t check_permanent(std::int32_t usr, std::int32_t sd, std::int32_t stg) {
  const std::int32_t list = list_of(sd, sdl::permanent_start, sdl::permanent_size);
  if (list == 0) return 0;
  for (std::int32_t i = 0; w(list, i) >= 0; ++i) {
    std::int32_t* t = tda_at(stg, w(list, i));
    const std::int32_t kind = t[tda::table_kind];
    const std::int32_t tcb = t[tda::control_record];
    if (kind != exec::icb::index_type && kind != 12 && tcb != 0) {
      const std::int32_t holder = w(tcb, exec::tcb::locking_usr);
      if (holder != 0 && holder != usr) {
        table_error(usr, code::locked_by_user, t[tda::handle_second]);
        return code::locked_by_user;
      }
    }
    t[tda::row_buffer_words] = tda::row_buffer_size(t[tda::record_length]);
  }
  return 0;
}

// The collation list of a descriptor, present only when both table lists start after it.
std::int32_t collation_list(std::int32_t sd) {
  return w(sd, sdl::permanent_start) > sdl::collation_list && w(sd, sdl::temporary_start) > sdl::collation_list
             ? w(sd, sdl::collation_list)
             : 0;
}

std::int32_t open_temporary(std::int32_t usr, std::int32_t com, bool named) {
  const std::int32_t sd = w(com, exec::com::sd);
  const std::int32_t stg = w(com, exec::com::stg);
  if (sd == 0) return 0;
  if (const std::int32_t e = check_permanent(usr, sd, stg); e != 0) return e;
  return open_list(usr, sd, list_of(sd, sdl::temporary_start, sdl::temporary_size), stg, named,
                   List::temporary, collation_list(sd));
}

// Whether `s` is a statement of session `usr`: a whole STM record whose level is one of the
// session's levels with a session.
bool statement_of(std::int32_t usr, std::int32_t s) {
  if (usr <= 0 || s <= 0 || sql_pool_record_words(dbdyn2, s) < exec::stm::words) return false;
  const std::int32_t level = w(s, exec::stm::lvl);
  for (std::int32_t l = w(usr, ub::lvl); l != 0; l = w(l, exec::lvl::next)) {
    if (l == level) return w(l, exec::lvl::usr) != 0;
  }
  return false;
}

constexpr bool closable(std::int32_t status) { return status == 2 || status == 3 || status == 4 || status == 7; }
constexpr bool holdable(std::int32_t status) { return status == 1 || (status >= 4 && status <= 7); }
constexpr bool query_type(std::int32_t type) {
  return type == 1 || type == 2 || type == 16 || type == 57 || type == 58 || type == 59;
}

std::int32_t control_statement(std::int32_t* handler) {
  const std::int32_t operation = handler[0];
  const std::int32_t usr = handler[1];
  const std::int32_t s = handler[2];
  const std::int32_t status = w(s, exec::stm::status);
  if (operation == 1) {
    if (!closable(status)) return 0;
    std::int32_t record[exec::session_status::words] = {0, usr, s};
    dscls3(record);
    const std::int32_t closed = record[0];
    const std::int32_t own = w(s, exec::stm::tp);
    if (own != 0 && w(own, exec::tp::owner_stm) == s) {
      std::int32_t commit[exec::session_status::words] = {0, usr, s};
      dstpcommitstmt2(commit);
      if (commit[0] != 0) return commit[0];
    }
    return closed;
  }
  if (operation != 2 && operation != 3) return 0;
  if (!holdable(status)) return code::invalid_cursor_state;
  if (operation == 3) {
    w(s, exec::stm::with_hold) = 0;
    return 0;
  }
  if (w(s, exec::stm::com + exec::com::next_com) != 0) return code::not_implemented;
  const std::int32_t sd = w(s, exec::stm::sd);
  if (sd == 0 || !query_type(w(sd, sdl::program_type))) return code::hold_needs_select;
  // A closed cursor stays bound to the transaction it ran in until that ends; a held cursor's
  // context is its own, made at its next OPEN, so the binding to the transaction goes now.
  if (const std::int32_t bound = w(s, exec::stm::tp);
      bound != 0 && w(bound, exec::tp::wht) == 0 && w(bound, exec::tp::owner_stm) != s) {
    w(s, exec::stm::tp) = 0;
  }
  w(s, exec::stm::with_hold) = 1;
  return 0;
}

}  // namespace

}  // namespace tavik::services::databanks

namespace db = tavik::services::databanks;

TAVIK_API void dsotd2(std::int32_t* handler, std::int32_t* tda, std::int32_t* control) {
  handler[0] = db::open_tda(handler[1], tda, control);
}

TAVIK_API void dsosd2_c(std::int32_t* handler, std::int32_t com) {
  namespace sdl = tavik::exec::section_descriptor;
  using tavik::services::stmtpool::w;
  const bool named = handler[0] == -2;
  const std::int32_t sd = w(com, tavik::exec::com::sd);
  handler[0] = db::open_list(handler[1], sd, db::list_of(sd, sdl::permanent_start, sdl::permanent_size),
                             w(com, tavik::exec::com::stg), named, db::List::permanent, 0);
}

TAVIK_API void dsostg2(std::int32_t* handler, const std::int32_t* com) {
  handler[0] = db::open_temporary(handler[1], *com, handler[0] == -2);
}

TAVIK_API void dsstm3(std::int32_t* handler) {
  if (!db::statement_of(handler[1], handler[2])) return dssec2(handler);
  handler[0] = db::control_statement(handler);
  if (handler[0] < 0) tavik::services::stmtpool::w(handler[1], tavik::exec::usr_block::rvec_rcode) = handler[0];
}

TAVIK_API void dscsd2_c(std::int32_t* handler, std::int32_t com, std::int32_t sd, std::int32_t stg) {
  namespace sdl = tavik::exec::section_descriptor;
  using tavik::services::stmtpool::w;
  if (com != 0) {
    sd = w(com, tavik::exec::com::sd);
    stg = w(com, tavik::exec::com::stg);
  }
  handler[0] = db::close_list(handler[1], sd, stg, sdl::permanent_start, sdl::permanent_size);
}

TAVIK_API void dscstg2_c(std::int32_t* handler, std::int32_t com) {
  namespace sdl = tavik::exec::section_descriptor;
  using tavik::services::stmtpool::w;
  handler[0] = db::close_list(handler[1], w(com, tavik::exec::com::sd), w(com, tavik::exec::com::stg),
                              sdl::temporary_start, sdl::temporary_size);
}

TAVIK_API void dsctd2(std::int32_t* handler, std::int32_t* tda, std::int32_t* control) {
  handler[0] = db::close_table(handler[1], tda, control);
}
