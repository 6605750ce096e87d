// The shared pool of compiled statements: opens, publish, close, the reuse list and its
// eviction, the flush and the drop locks of routines (see the header).
#include "services/stmtpool/shared_pool.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_seams.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/text_key.h"

namespace tavik::services::stmtpool {

using exec::rowlayer::Hold;
namespace shp = exec::shp;
namespace sys = exec::sys;
namespace com = exec::com;
namespace csd = exec::csd;
namespace eviction = exec::eviction;
namespace program_ref = exec::program_ref;
namespace section = exec::section_descriptor;

namespace {

// The key of the list entry `e` belongs to decides its list: an SQL text has two or more bytes.
bool is_sql(std::int32_t e) { return w(e, shp::sql_sqllen) >= 2; }

// The list that holds `e` (0 when the system has none).
std::int32_t list_of_entry(std::int32_t system, std::int32_t e) {
  return w(system, is_sql(e) ? sys::shp_sql_list : sys::shp_psm_list);
}
Bucket bucket_of_entry(std::int32_t system, std::int32_t e) {
  return bucket(list_of_entry(system, e), w(e, shp::cbkey));
}

// Whether a user's data area `stg` is the entry's template `entry_stg`. An entry without a
// template (not published yet) has no user in it: a closer with no area must not give up
// the template use that the next compiler of the entry will hold.
bool in_template(std::int32_t stg, std::int32_t entry_stg) { return entry_stg != 0 && stg == entry_stg; }

// Takes `e` out of its bucket chain; false when it is not there. The bucket lock is held.
bool unlink(const Bucket& b, std::int32_t e) {
  for (std::int32_t* link = b.head; *link != 0; link = &w(*link, shp::next)) {
    if (*link == e) {
      *link = w(e, shp::next);
      w(e, shp::next) = 0;
      return true;
    }
  }
  return false;
}

void push(const Bucket& b, std::int32_t e) {
  w(e, shp::next) = *b.head;
  *b.head = e;
}

// Takes `e` off the reuse list; SHSLST_REUSE_S is held.
void unlink_reuse(std::int32_t system, std::int32_t e) {
  const std::int32_t newer = w(e, shp::reuse_prev);
  const std::int32_t older = w(e, shp::reuse_next);
  (newer != 0 ? w(newer, shp::reuse_next) : w(system, sys::shslst_reuse_head)) = older;
  (older != 0 ? w(older, shp::reuse_prev) : w(system, sys::shslst_reuse_tail)) = newer;
}

// Chooses the first unchosen entry from `start` toward newer ones for eviction into the
// context; false when there is none. SHSLST_REUSE_S is held.
bool choose_from(std::int32_t system, std::int32_t start, std::int32_t* context) {
  for (std::int32_t e = start; e != 0; e = w(e, shp::reuse_prev)) {
    if (w(e, shp::removal_flag) == 0) {
      w(e, shp::removal_flag) = shp::chosen;
      ++w(system, sys::shslst_reuse_marked_count);
      --w(system, sys::shslst_reuse_count);
      context[eviction::entry] = e;
      context[eviction::cbkey] = w(e, shp::cbkey);
      return true;
    }
  }
  return false;
}

// Puts an unused SQL entry at the head of the reuse list; at the limit the oldest unchosen
// entry is chosen for eviction, or one more eviction is owed. The bucket lock is held.
void put_on_reuse_list(std::int32_t system, std::int32_t e, std::int32_t* context) {
  Hold hold(&w(system, sys::shslst_reuse_s));
  std::int32_t& head = w(system, sys::shslst_reuse_head);
  w(e, shp::reuse_next) = head;
  w(e, shp::reuse_prev) = 0;
  (head != 0 ? w(head, shp::reuse_prev) : w(system, sys::shslst_reuse_tail)) = e;
  head = e;
  if (++w(system, sys::shslst_reuse_count) < w(system, sys::shslst_reuse_limit)) return;
  if (context[eviction::owed] < 1) {
    if (choose_from(system, w(system, sys::shslst_reuse_tail), context)) ++context[eviction::owed];
  } else {
    ++context[eviction::owed];
  }
}

// The data area an opener works in: the shared template when nobody works in it, else a
// private copy. 0 with -11002 when no copy can be made and others use the entry.
std::int32_t choose_data_area(std::int32_t* status, std::int32_t system, std::int32_t e, bool template_free) {
  const std::int32_t shared = w(e, shp::stg);
  if (template_free || shared == 0) return shared;
  const std::int32_t words = w(w(e, shp::sd), section::storage_size);
  std::int32_t copy = 0;
  if (words > 0) dgspa2_c(dbdyn2, &copy, 4 * words);
  if (copy != 0) {
    std::copy_n(&w(shared, 0), words, &w(copy, 0));
    return copy;
  }
  const Bucket b = bucket_of_entry(system, e);
  Hold hold(b.lock);
  if (w(e, shp::usecount) == 1) {
    w(e, shp::stg_usecount) = 1;
    return shared;
  }
  --w(e, shp::usecount);
  fail(status, code::pool_exhausted);
  return 0;
}

bool same_bytes(std::int32_t e, std::span<const std::uint8_t> text, std::span<const std::uint8_t> qualifier) {
  const auto* stored = reinterpret_cast<const std::uint8_t*>(&w(e, shp::text));
  return (text.empty() || std::memcmp(stored, text.data(), text.size()) == 0) &&
         (qualifier.empty() || std::memcmp(stored + text.size(), qualifier.data(), qualifier.size()) == 0);
}

// Frees a private data area of a closer: one that is not the entry's template.
void free_private_area(std::int32_t stg, std::int32_t entry_stg) {
  if (stg != 0 && stg != entry_stg && entry_stg != 0) free_record(stg);
}

// The call status descriptors of the program of `sd`: the word index (0-based, in the SD
// record) of the first one, or -1 when there is none; a list that does not fit the record
// is treated as empty.
std::int32_t call_list(std::int32_t sd) {
  const std::int32_t at = w(sd, section::call_status);
  const std::int32_t words = sql_pool_record_words(dbdyn2, sd);
  return at < section::image_words || at >= words ? -1 : at;
}
bool list_ends(std::int32_t sd, std::int32_t at) {
  return at < 0 || at + csd::words > sql_pool_record_words(dbdyn2, sd) || w(sd, at + csd::type) == csd::end;
}

}  // namespace

// --- Data areas -------------------------------------------------------------------------------

void free_debugger_information(std::int32_t usr, std::int32_t& dbginf) {
  if (dbginf == 0) return;
  std::int32_t status[2] = {0, usr};
  dsdbg2_c(status, services::debugger::free_information, &dbginf);
  dbginf = 0;
}

void clear_per_use_words(std::int32_t sd, std::int32_t area) {
  if (sd == 0 || area == 0) return;
  const std::int32_t sd_words = sql_pool_record_words(dbdyn2, sd);
  const std::int32_t area_words = w(sd, section::storage_size);
  auto clear = [&](std::int32_t word) {
    if (word >= 0 && word < area_words) w(area, word) = 0;
  };
  // The entries of the table and dynamic lists are word offsets into the data area.
  // Table descriptors of the temporary list lose their open control record.
  if (w(sd, section::temporary_size) > 0) {
    for (std::int32_t at = w(sd, section::temporary_start); at >= 0 && at < sd_words && w(sd, at) >= 0;
         ++at) {
      clear(w(sd, at) + exec::tda::control_record);
    }
  }
  // Dynamic words: the first always, further ones up to the end mark.
  if (w(sd, section::dynamic_size) > 0) {
    const std::int32_t start = w(sd, section::dynamic_start);
    for (std::int32_t at = start; at >= 0 && at < sd_words && (at == start || w(sd, at) >= 0); ++at) {
      clear(w(sd, at));
    }
  }
  if (w(sd, section::call_status) != -1) {
    for (std::int32_t at = call_list(sd); !list_ends(sd, at); at += csd::words)
      clear(w(sd, at + csd::csdstg));
  }
}

namespace {

// --- Opens ------------------------------------------------------------------------------------

void open_sql(std::int32_t* status, std::int32_t* entry, std::int32_t* area,
              std::span<const std::uint8_t> qualifier, std::span<const std::uint8_t> text) {
  status[0] = 0;
  *entry = 0;
  *area = 0;
  const std::int32_t system = system_record();
  if (system == 0) return fail(status, code::invalid_system);
  const std::int32_t list = w(system, sys::shp_sql_list);
  if (list == 0) return fail(status, code::hash_table_missing);
  // A text of fewer than 2 bytes would give an entry that every other operation looks for
  // in the list of numbered programs.
  if (text.size() < 2) return fail(status, code::invalid_parameter);
  const std::int32_t usr = status[1];
  const auto text_length = static_cast<std::int32_t>(text.size());
  const auto qualifier_length = static_cast<std::int32_t>(qualifier.size());
  // A remembered key spares the computation when an entry with these bytes is found under
  // it (its key is theirs); otherwise the key is computed and the bucket looked at again.
  const std::uint64_t fingerprint = text_fingerprint(qualifier, text);
  std::optional<std::int32_t> hint = remembered_key(fingerprint);
  std::int32_t e = 0;
  bool template_free = false;
  bool had_users = false;
  bool flush_waits = false;
  std::int32_t mode = 0;
  for (;;) {
    std::int32_t key = 0;
    if (hint) {
      key = *hint;
    } else {
      key = text_key(qualifier, text);
      remember_key(fingerprint, key);
    }
    const Bucket b = bucket(list, key);
    Hold hold(b.lock);
    for (e = *b.head; e != 0; e = w(e, shp::next)) {
      if (w(e, shp::cbkey) == key && w(e, shp::sql_sqllen) == text_length &&
          w(e, shp::sql_qualen) == qualifier_length &&
          w(e, shp::timestamp) == w(system, sys::shp_timestamp) && w(e, shp::usr_locking) != usr &&
          same_bytes(e, text, qualifier)) {
        break;
      }
    }
    if (e == 0 && hint) {
      hint.reset();
      continue;
    }
    if (e == 0) {
      e = allocate_bytes(shp::sql_entry_bytes + text_length + qualifier_length);
      if (e == 0) return fail(status, code::pool_exhausted);
      auto* bytes = reinterpret_cast<std::uint8_t*>(&w(e, shp::text));
      std::ranges::copy(text, bytes);
      std::ranges::copy(qualifier, bytes + text_length);
      w(e, shp::cbkey) = key;
      w(e, shp::sql_sqllen) = text_length;
      w(e, shp::sql_qualen) = qualifier_length;
      w(e, shp::access_mode) = shp::sql_compiling;
      w(e, shp::usecount) = 1;
      w(e, shp::stg_usecount) = 1;
      w(e, shp::usr_locking) = usr;
      w(e, shp::timestamp) = w(system, sys::shp_timestamp);
      w(e, shp::s) = 0;  // held by its creator
      push(b, e);
      *entry = e;
      status[0] = 1;
      return;
    }
    if (w(e, shp::usecount) == 0) {
      Hold reuse(&w(system, sys::shslst_reuse_s));
      unlink_reuse(system, e);
      ++w(system, sys::st_sql_reuse_free);
      --w(system, w(e, shp::removal_flag) != 0 ? sys::shslst_reuse_marked_count : sys::shslst_reuse_count);
      flush_waits = w(e, shp::removal_flag) == shp::chosen_flush_waits;
      w(e, shp::removal_flag) = 0;
      w(e, shp::reuse_prev) = 0;
      w(e, shp::reuse_next) = 0;
    }
    had_users = w(e, shp::usecount)++ > 0;
    template_free = w(e, shp::stg_usecount) == 0;
    w(e, shp::stg_usecount) = 1;
    mode = w(e, shp::access_mode);
    break;
  }
  if (flush_waits) mdrdeq(&w(system, sys::locked_shp_removal_s));
  if (mode != shp::sql_published) {
    mdrenq(&w(e, shp::s));  // waits while another session compiles
    if (w(e, shp::access_mode) != shp::sql_published) {
      // The compiler gave up: the caller compiles in its place and keeps the lock.
      {
        Hold hold(bucket_of_entry(system, e).lock);
        w(e, shp::usr_locking) = usr;
      }
      *entry = e;
      status[0] = 1;
      return;
    }
    mdrdeq(&w(e, shp::s));
  }
  const std::int32_t a = choose_data_area(status, system, e, template_free);
  if (status[0] != 0) return;
  if (had_users) count(w(system, sys::st_shared_sql), 1);
  count(w(system, sys::st_sql_reuse), 1);
  clear_per_use_words(w(e, shp::sd), a);
  *entry = e;
  *area = a;
}

void open_numbered(std::int32_t* status, std::int32_t* reference, std::int32_t key, std::int32_t second_key) {
  status[0] = 0;
  const std::int32_t system = system_record();
  const std::int32_t list = system == 0 ? 0 : w(system, sys::shp_psm_list);
  if (list == 0) return fail(status, code::invalid_system);
  const Bucket b = bucket(list, key);
  std::int32_t e = 0;
  bool template_free = false;
  bool had_users = false;
  std::int32_t mode = 0;
  {
    Hold hold(b.lock);
    for (e = *b.head; e != 0; e = w(e, shp::next)) {
      if (w(e, shp::cbkey) != key) continue;
      if (w(e, shp::access_mode) == shp::psm_drop_locked) return fail(status, code::routine_being_dropped);
      if (w(e, shp::sql_qualen) == second_key) break;
    }
    if (e == 0) {
      e = allocate_bytes(shp::psm_entry_bytes);
      if (e == 0) return fail(status, code::pool_exhausted);
      w(e, shp::usecount) = 1;
      w(e, shp::stg_usecount) = 1;
      w(e, shp::sql_qualen) = second_key;
      w(e, shp::cbkey) = key;
      w(e, shp::access_mode) = shp::psm_compiling;
      w(e, shp::s) = 0;  // held by its creator
      push(b, e);
      reference[program_ref::shp] = e;
      status[0] = 1;
      return;
    }
    had_users = w(e, shp::usecount)++ > 0;
    template_free = w(e, shp::stg_usecount) == 0;
    w(e, shp::stg_usecount) = 1;
    mode = w(e, shp::access_mode);
  }
  if (mode != shp::psm_published) {
    mdrenq(&w(e, shp::s));
    if (w(e, shp::access_mode) != shp::psm_published) {
      reference[program_ref::shp] = e;
      status[0] = 1;
      return;
    }
    mdrdeq(&w(e, shp::s));
  }
  const std::int32_t a = choose_data_area(status, system, e, template_free);
  if (status[0] != 0) return;
  const std::int32_t sd = w(e, shp::sd);
  if (sd != 0 && w(sd, section::call_status) != -1) {
    const std::int32_t area_words = w(sd, section::storage_size);
    for (std::int32_t at = call_list(sd); a != 0 && !list_ends(sd, at); at += csd::words) {
      const std::int32_t word = w(sd, at + csd::csdstg);
      if (word >= 0 && word + 1 < area_words) w(a, word) = w(a, word + 1) = 0;
    }
  }
  if (key > 0) {
    if (had_users) count(w(system, sys::st_shared_psm), 1);
    count(w(system, sys::st_psm_reuse), 1);
  }
  std::fill_n(reference, program_ref::words, 0);
  reference[program_ref::snd] = w(e, shp::snd);
  reference[program_ref::sd] = sd;
  reference[program_ref::shp] = e;
  reference[program_ref::stg] = a;
  reference[program_ref::dbginf] = w(e, shp::dbginf);
}

// --- Publish, data areas, detach ----------------------------------------------------------------

void publish(std::int32_t* status, std::int32_t c) {
  status[0] = 0;
  const std::int32_t system = system_record();
  if (system == 0) return fail(status, code::invalid_system);
  const std::int32_t e = w(c, com::shp);
  if (w(c, com::sd) == 0 || e == 0) return fail(status, code::invalid_parameter);
  if (list_of_entry(system, e) == 0) return fail(status, code::invalid_system);
  const bool sql = w(e, shp::sql_sqllen) >= 1;
  const std::int32_t key = w(e, shp::cbkey);
  // The tables open from the command record, before the entry receives the program: a
  // program that fails here stays its compiler's, and a waiting session that takes the
  // compile over finds the entry as empty as it was.
  if (sql || key < 0) {
    if (const std::int32_t rc = seams::open_program_tables(status[1], c); rc < 0) {
      status[0] = rc;
      return;
    }
  }
  w(e, shp::sd) = w(c, com::sd);
  w(e, shp::stg) = w(c, com::stg);
  w(e, shp::snd) = w(c, com::snd);
  w(e, shp::dbginf) = w(c, com::dbginf);
  {
    const Bucket b = bucket_of_entry(system, e);
    Hold hold(b.lock);
    w(e, shp::access_mode) = sql ? shp::sql_published : shp::psm_published;
    if (sql) w(e, shp::usr_locking) = 0;
  }
  mdrdeq(&w(e, shp::s));  // wakes every waiting opener
  if (sql) {
    count(w(system, sys::st_compiled_sql), 1);
  } else if (key > 0) {
    count(w(system, sys::st_compiled_psm), 1);
  }
}

void hand_out_area(std::int32_t* status, std::int32_t* reference, std::int32_t e) {
  status[0] = 0;
  std::fill_n(reference + 1, program_ref::stg, 0);
  reference[program_ref::dbginf] = 0;
  const std::int32_t system = system_record();
  if (system == 0 || e == 0 || list_of_entry(system, e) == 0) return fail(status, code::invalid_system);
  bool template_free = false;
  if (w(e, shp::stg_usecount) == 0) {
    const Bucket b = bucket_of_entry(system, e);
    Hold hold(b.lock);
    if (w(e, shp::stg_usecount) == 0) {
      w(e, shp::stg_usecount) = 1;
      template_free = true;
    }
  }
  std::int32_t a = w(e, shp::stg);
  if (!template_free && a != 0) {
    const std::int32_t words = w(w(e, shp::sd), section::storage_size);
    a = words > 0 ? allocate_bytes(4 * words) : 0;
    if (a == 0) return fail(status, code::pool_exhausted);
    std::copy_n(&w(w(e, shp::stg), 0), words, &w(a, 0));
  }
  clear_per_use_words(w(e, shp::sd), a);
  reference[program_ref::snd] = w(e, shp::snd);
  reference[program_ref::sd] = w(e, shp::sd);
  reference[program_ref::shp] = e;
  reference[program_ref::stg] = a;
  reference[program_ref::dbginf] = w(e, shp::dbginf);
}

void detach(std::int32_t* status, std::int32_t c) {
  status[0] = 0;
  const std::int32_t system = system_record();
  if (system == 0) return fail(status, code::invalid_system);
  const std::int32_t e = w(c, com::shp);
  if (e != 0) {
    const std::int32_t shared = w(e, shp::stg);
    if (in_template(w(c, com::stg), shared)) {
      w(c, com::stg) = 0;
      const Bucket b = bucket_of_entry(system, e);
      Hold hold(b.lock);
      --w(e, shp::stg_usecount);
    }
    if (w(c, com::stg) != 0 && shared != 0) {
      free_record(w(c, com::stg));
      w(c, com::stg) = 0;
    }
    // A program the entry never received (its publish failed or never came) is the
    // command's own, its data area inside it: it goes here, as the entry will not free it.
    // The compile lock is still this command's, so no other session publishes meanwhile.
    if (w(e, shp::sd) == 0 && w(c, com::sd) != 0) {
      free_record(w(c, com::sd));
      w(c, com::stg) = 0;
    }
    if (w(e, shp::snd) == 0 && w(c, com::snd) != 0) free_record(w(c, com::snd));
  }
  for (const std::int32_t field : {com::sd, com::pgm, com::snd, com::dbginf, com::shp}) w(c, field) = 0;
}

// --- Close ----------------------------------------------------------------------------------------

void close_entry(std::int32_t* status, std::int32_t mode, std::int32_t* entry, std::int32_t* sd,
                 std::int32_t* snd, std::int32_t* stg, std::int32_t* dbginf, std::int32_t* context) {
  status[0] = 0;
  const std::int32_t e = *entry;
  if (e == 0) return;
  const std::int32_t system = system_record();
  if (system == 0) return fail(status, code::invalid_system);
  const bool sql = is_sql(e);
  const std::int32_t key = w(e, shp::cbkey);
  bool removed = false;
  bool found = true;
  std::int32_t access = 0;
  std::int32_t users = 0;
  std::int32_t e_sd = 0;
  std::int32_t e_stg = 0;
  std::int32_t e_snd = 0;
  std::int32_t e_dbginf = 0;
  {
    const Bucket b = bucket_of_entry(system, e);
    Hold hold(b.lock);
    access = w(e, shp::access_mode);
    // The program words are read while the compile lock is still held: a session that
    // takes the compile over publishes its own program without the bucket lock, and this
    // closer's area must not be mistaken for a private copy of that program.
    e_sd = w(e, shp::sd);
    e_stg = w(e, shp::stg);
    e_snd = w(e, shp::snd);
    e_dbginf = w(e, shp::dbginf);
    // The compile lock goes back while this close's use still keeps the entry: once the
    // use is given, a waiting session may take the compile over and remove the entry
    // before a release made after it has read the semaphore's waiter word.
    if (access == shp::sql_compiling || access == shp::psm_compiling) {
      if (access == shp::sql_compiling) w(e, shp::usr_locking) = 0;
      mdrdeq(&w(e, shp::s));  // a waiting session takes over the compile
    }
    users = --w(e, shp::usecount);
    if (!sql) {
      const std::int32_t m = key < 0 ? 0 : mode;
      if (users <= 0 && (m == 0 || access == shp::psm_compiling || e_dbginf != 0)) {
        found = unlink(b, e);
        removed = true;
      } else if (in_template(*stg, e_stg)) {
        --w(e, shp::stg_usecount);
      }
    } else {
      if (in_template(*stg, e_stg)) --w(e, shp::stg_usecount);
      if (users <= 0) {
        if (mode == 0 || access == shp::sql_compiling || e_dbginf != 0) {
          found = unlink(b, e);
          removed = true;
        } else {
          put_on_reuse_list(system, e, context);
        }
      }
    }
  }
  std::int32_t close_error = 0;
  if (!sql) {
    if (access == shp::psm_compiling) {
      // The compile lock was given back above.
    } else if (removed) {
      if (key >= 0 && w(e, shp::sql_sqllen) != shp::stored_statement) {
        count(w(system, sys::st_compiled_psm), -1);
      } else {
        close_error = seams::close_program_tables(status[1], e_sd, e_stg);
      }
    } else if (key >= 0 && users >= 1) {
      count(w(system, sys::st_shared_psm), -1);
    }
  } else if (access == shp::sql_compiling) {
    // The compile lock was given back above.
  } else if (removed) {
    if (found) count(w(system, sys::st_compiled_sql), -1);
    close_error = seams::close_program_tables(status[1], e_sd, e_stg);
  } else if (users >= 1) {
    count(w(system, sys::st_shared_sql), -1);
  }
  if (close_error < 0) post_event("DSCSL2", close_error, event_error);
  free_private_area(*stg, e_stg);
  *stg = 0;
  if (!removed) {
    *entry = *snd = *dbginf = *sd = 0;
    status[0] = 1;
    return;
  }
  if (*sd == 0) *sd = e_sd;
  // A statement descriptor is one record; its word 0 is its size, not a link.
  free_record(e_snd != 0 ? e_snd : *snd);
  std::int32_t owned_dbginf = e_dbginf != 0 ? e_dbginf : *dbginf;
  free_debugger_information(status[1], owned_dbginf);
  free_record(e);
  *entry = *snd = *dbginf = 0;
}

void close_com(std::int32_t* status, std::int32_t c) {
  status[0] = 0;
  const std::int32_t e = w(c, com::shp);
  if (e == 0) return;
  const std::int32_t e_sd = w(e, shp::sd);
  const std::int32_t e_snd = w(e, shp::snd);
  const std::int32_t c_snd = w(c, com::snd);
  if ((e_sd == w(c, com::sd) || e_sd == 0) && (e_snd == c_snd || e_snd == 0 || c_snd == 0)) {
    // A program the entry never received (its publish failed or never came) is the
    // command's own: it goes with the close even when a waiting session keeps the entry
    // to take the compile over.
    const std::int32_t own_sd = e_sd == 0 ? w(c, com::sd) : 0;
    const std::int32_t own_snd = e_snd == 0 ? c_snd : 0;
    std::int32_t context[eviction::words] = {};
    close_entry(status, 0, &w(c, com::shp), &w(c, com::sd), &w(c, com::snd), &w(c, com::stg),
                &w(c, com::dbginf), context);
    if (status[0] == 0 && w(c, com::sd) != 0) free_record(w(c, com::sd));
    if (status[0] == 1 && own_sd != 0) {
      free_record(own_sd);
      free_record(own_snd);
    }
    w(c, com::sd) = 0;
    w(c, com::pgm) = 0;
    return;
  }
  // The command holds a program of its own.
  for (const std::int32_t field : {com::shp, com::sd, com::pgm, com::snd, com::stg}) w(c, field) = 0;
}

// --- Eviction ------------------------------------------------------------------------------------

void evict_one(std::int32_t* status, std::int32_t* sd, std::int32_t* context) {
  status[0] = 0;
  *sd = 0;
  const std::int32_t system = system_record();
  const std::int32_t list = system == 0 ? 0 : w(system, sys::shp_sql_list);
  if (list == 0) return fail(status, code::invalid_system);
  const std::int32_t e = context[eviction::entry];
  std::int32_t access = 0;
  {
    const Bucket b = bucket(list, context[eviction::cbkey]);
    Hold hold(b.lock);
    std::int32_t at = *b.head;
    while (at != 0 && at != e) at = w(at, shp::next);
    if (at == 0) {
      context[eviction::entry] = 0;
      status[0] = 2;
      return;
    }
    if (w(e, shp::usecount) > 0 || w(e, shp::removal_flag) == 0) {
      context[eviction::entry] = 0;
      status[0] = 1;
      return;
    }
    unlink(b, e);
    access = w(e, shp::access_mode);
  }
  if (access == shp::sql_compiling) {
    mdrdeq(&w(e, shp::s));
  } else {
    count(w(system, sys::st_compiled_sql), -1);
    if (const std::int32_t rc = seams::close_program_tables(status[1], w(e, shp::sd), w(e, shp::stg));
        rc < 0) {
      post_event("DsLazyShpClose2", rc, event_error);
    }
  }
  free_record(w(e, shp::snd));
  w(e, shp::snd) = 0;
  free_debugger_information(status[1], w(e, shp::dbginf));
  *sd = w(e, shp::sd);
}

void advance_eviction(std::int32_t* status, std::int32_t* context) {
  status[0] = 0;
  const std::int32_t system = system_record();
  if (system == 0) {
    post_event("DsLazyShpEnd2", code::invalid_system, event_error);
    status[0] = code::invalid_system;
    return;
  }
  --context[eviction::owed];
  const std::int32_t evicted = context[eviction::entry];
  if (evicted == 0 && context[eviction::owed] < 1) return;
  std::int32_t flag = 0;
  {
    Hold hold(&w(system, sys::shslst_reuse_s));
    std::int32_t start = w(system, sys::shslst_reuse_tail);
    if (evicted != 0) {
      unlink_reuse(system, evicted);
      --w(system, sys::shslst_reuse_marked_count);
      flag = w(evicted, shp::removal_flag);
      start = w(evicted, shp::reuse_prev);
    }
    context[eviction::entry] = 0;
    if (context[eviction::owed] >= 1 && !choose_from(system, start, context)) context[eviction::owed] = 0;
  }
  if (evicted != 0) {
    free_record(evicted);
    if (flag == shp::chosen_flush_waits) mdrdeq(&w(system, sys::locked_shp_removal_s));
  }
}

void wait_for_evictions(std::int32_t* status, std::int32_t* counter) {
  status[0] = 0;
  const std::int32_t system = system_record();
  if (system == 0) {
    post_event("DsLazyShpWait2", code::invalid_system, event_error);
    status[0] = code::invalid_system;
    *counter = 0;
    return;
  }
  bool wait = false;
  {
    Hold hold(&w(system, sys::shslst_reuse_s));
    if (*counter < 0) *counter = w(system, sys::shslst_reuse_marked_count);
    --*counter;
    const std::int32_t tail = w(system, sys::shslst_reuse_tail);
    if (tail != 0 && *counter >= 1 && w(tail, shp::removal_flag) != 0) {
      w(tail, shp::removal_flag) = shp::chosen_flush_waits;
      wait = true;
    }
  }
  if (wait) mdrenq(&w(system, sys::locked_shp_removal_s));
}

// --- Release with the called routines --------------------------------------------------------------

void release(std::int32_t* status, std::int32_t mode, std::int32_t* entry, std::int32_t* context) {
  status[0] = 0;
  std::int32_t r = 0;
  std::int32_t child_mode = mode;
  if (mode != 2) {
    context[eviction::owed] = 0;
    if (*entry == 0) return;
    std::int32_t e = std::exchange(*entry, 0);
    std::int32_t snd = 0;
    std::int32_t stg = 0;
    std::int32_t dbginf = 0;
    close_entry(status, mode, &e, &r, &snd, &stg, &dbginf, context);
    if (status[0] != 0) r = 0;
  } else {
    child_mode = 1;
    *entry = context[eviction::entry];
    if (*entry != 0) {
      evict_one(status, &r, context);
      if (status[0] != 0) r = 0;
    }
  }
  // The called routines of every removed program, depth first; a removed child's list is
  // walked before the parent's next descriptor.
  std::vector<std::pair<std::int32_t, std::int32_t>> parents;
  std::int32_t current = r;
  std::int32_t at = r == 0 ? -1 : call_list(r);
  while (current != 0) {
    if (list_ends(current, at)) {
      free_record(current);
      if (parents.empty()) break;
      std::tie(current, at) = parents.back();
      parents.pop_back();
      at += csd::words;
      continue;
    }
    const std::int32_t first = call_list(current);
    bool repeated = false;
    for (std::int32_t k = first; k < at; k += csd::words) {
      repeated = repeated || w(current, k + csd::csdstg) == w(current, at + csd::csdstg);
    }
    std::int32_t child = w(current, at + csd::shp);
    if (w(current, at + csd::recursive) != 0 || child == 0 || repeated) {
      at += csd::words;
      continue;
    }
    std::int32_t s = 0;
    std::int32_t snd = 0;
    std::int32_t stg = 0;
    std::int32_t dbginf = 0;
    std::int32_t close_status[2] = {0, status[1]};
    close_entry(close_status, child_mode, &child, &s, &snd, &stg, &dbginf, context);
    if (close_status[0] < 0) {
      constexpr std::string_view text = "Error when traversing internal structures in DSRSH2";
      dgass1_c(close_status[0], text.data(), static_cast<std::int32_t>(text.size()));
    }
    if (close_status[0] == 0 && s != 0) {
      parents.emplace_back(current, at);
      current = s;
      at = call_list(s);
    } else {
      at += csd::words;
    }
  }
  if (mode == 2) advance_eviction(status, context);
  status[0] = 0;
}

}  // namespace

void release_with_evictions(std::int32_t* status, std::int32_t mode, std::int32_t* entry) {
  std::int32_t context[eviction::words] = {};
  if (mode != 2) {
    release(status, mode, entry, context);
  } else {
    context[eviction::owed] = status[0];
  }
  while (context[eviction::owed] > 0) {
    std::int32_t v = 0;
    release(status, 2, &v, context);
  }
  status[0] = 0;
}

namespace {

// Adds `step` to the use count of an entry in a list, under its bucket lock.
void count_use(std::int32_t entry, std::int32_t step) {
  const std::int32_t system = system_record();
  if (system == 0 || entry == 0 || list_of_entry(system, entry) == 0) return;
  const Bucket b = bucket_of_entry(system, entry);
  Hold hold(b.lock);
  w(entry, shp::usecount) += step;
}

}  // namespace

void add_use(std::int32_t entry) { count_use(entry, 1); }

void drop_use(std::int32_t entry) { count_use(entry, -1); }

void outdate_sql_entries() {
  if (const std::int32_t system = system_record(); system != 0) {
    std::atomic_ref(w(system, sys::shp_timestamp)).fetch_add(1);
  }
}

namespace {

// --- Flush ------------------------------------------------------------------------------------------

void flush(std::int32_t* status) {
  status[0] = 0;
  const std::int32_t system = system_record();
  if (system == 0) return fail(status, code::invalid_system);
  Hold flush_lock(&w(system, sys::shplst_reuse_s));
  std::int32_t context[eviction::words] = {};
  {
    Hold hold(&w(system, sys::shslst_reuse_s));
    context[eviction::owed] = w(system, sys::shslst_reuse_count) + 1;
  }
  std::int32_t step[2] = {0, status[1]};
  while (context[eviction::owed] > 0 && step[0] >= 0) {
    std::int32_t v = 0;
    release(step, 2, &v, context);
  }
  std::int32_t counter = -1;
  do {
    wait_for_evictions(step, &counter);
  } while (counter > 0);
  const std::int32_t list = w(system, sys::shp_psm_list);
  if (list == 0) return fail(status, code::invalid_system);
  std::int32_t& work = w(system, sys::shplst_reuse_head);
  for (std::int32_t k = 0; k < w(list, exec::hash_list::bucket_count); ++k) {
    const Bucket b = bucket_at(list, k);
    Hold hold(b.lock);
    for (std::int32_t e = *b.head; e != 0; e = w(e, shp::next)) {
      if (w(e, shp::usecount) == 0 && w(e, shp::access_mode) == shp::psm_published) {
        w(e, shp::reuse_next) = work;
        work = e;
        ++w(e, shp::usecount);
        ++w(e, shp::stg_usecount);
      }
    }
  }
  while (work != 0) {
    std::int32_t e = work;
    work = w(e, shp::reuse_next);
    w(e, shp::reuse_next) = 0;
    std::int32_t release_status[2] = {0, status[1]};
    release_with_evictions(release_status, 0, &e);
  }
}

// --- Drop locks of routines -------------------------------------------------------------------------

void drop_lock(std::int32_t* status, std::int32_t routine, std::int32_t* entry) {
  status[0] = 0;
  *entry = 0;
  const std::int32_t system = system_record();
  const std::int32_t list = system == 0 ? 0 : w(system, sys::shp_psm_list);
  if (list == 0) return fail(status, code::invalid_system);
  std::int32_t cleanup = allocate_bytes(4 * exec::cln_record::words);
  if (cleanup == 0) return fail(status, code::pool_exhausted);
  const Bucket b = bucket(list, routine);
  for (bool flushed = false;; flushed = true) {
    std::int32_t e = 0;
    {
      Hold hold(b.lock);
      for (e = *b.head; e != 0 && w(e, shp::cbkey) != routine; e = w(e, shp::next)) {
      }
      // Only an entry this call creates takes the lock. One being compiled or loaded has
      // users waiting for its compiler's S, and one under another drop lock is that lock's:
      // both are in use. Marking them would hide the compile from its compiler's close,
      // which then never gives S back, or give the entry to two clean-up records.
      if (e != 0 && w(e, shp::access_mode) != shp::psm_published) {
        free_record(cleanup);
        return fail(status, code::routine_in_use);
      }
      if (e == 0) {
        e = allocate_bytes(shp::psm_entry_bytes);
        if (e == 0) {
          free_record(cleanup);
          return fail(status, code::pool_exhausted);
        }
        w(e, shp::s) = 1;
        w(e, shp::cbkey) = routine;
        w(e, shp::access_mode) = shp::psm_drop_locked;
        w(e, shp::usecount) = 1;
        push(b, e);
        const std::int32_t usr = status[1];
        w(cleanup, exec::cln_record::kind) = exec::cln_record::kind_drop_lock;
        w(cleanup, exec::cln_record::entry) = e;
        w(cleanup, exec::cln_record::next) = w(usr, exec::usr_block::cln);
        w(usr, exec::usr_block::cln) = cleanup;
        *entry = e;
        return;
      }
    }
    if (flushed) {
      free_record(cleanup);
      return fail(status, code::routine_in_use);
    }
    flush(status);
    if (status[0] != 0) {
      free_record(cleanup);
      return;
    }
  }
}

void release_drop_lock(std::int32_t* status, std::int32_t* entry) {
  status[0] = 1;
  const std::int32_t e = *entry;
  if (e == 0) return;
  if (w(e, shp::sql_sqllen) > 0 || w(e, shp::cbkey) == 0) {
    *entry = 0;
    return;
  }
  status[0] = 2;
  const std::int32_t usr = status[1];
  for (std::int32_t* link = &w(usr, exec::usr_block::cln); *link != 0;
       link = &w(*link, exec::cln_record::next)) {
    const std::int32_t r = *link;
    if (w(r, exec::cln_record::kind) == exec::cln_record::kind_drop_lock &&
        w(r, exec::cln_record::entry) == e) {
      *link = w(r, exec::cln_record::next);
      free_record(r);
      status[0] = 0;
      break;
    }
  }
  const std::int32_t system = system_record();
  bool found = false;
  if (system != 0 && w(system, sys::shp_psm_list) != 0) {
    const Bucket b = bucket(w(system, sys::shp_psm_list), w(e, shp::cbkey));
    Hold hold(b.lock);
    found = unlink(b, e);
  }
  // An entry that is not in the chain is no longer this lock's to free.
  if (found) {
    free_record(e);
  } else {
    status[0] = 1;
  }
  *entry = 0;
}

}  // namespace
}  // namespace tavik::services::stmtpool

// --- Exported routines ---------------------------------------------------------------------------

namespace sp = tavik::services::stmtpool;

TAVIK_API void dsoss2_c(std::int32_t* status, std::int32_t* entry, std::int32_t* data_area,
                        std::int32_t /*unused*/, const std::uint8_t* qualifier, std::int32_t qualifier_offset,
                        std::int32_t qualifier_length, const std::uint8_t* text, std::int32_t text_offset,
                        std::int32_t text_length) {
  sp::open_sql(status, entry, data_area, sp::bytes_of(qualifier, qualifier_offset, qualifier_length),
               sp::bytes_of(text, text_offset, text_length));
}
TAVIK_API void dsosp2_c(std::int32_t* status, std::int32_t* reference, std::int32_t key,
                        std::int32_t second_key) {
  sp::open_numbered(status, reference, key, second_key);
}
TAVIK_API void dsbsh2_c(std::int32_t* status, std::int32_t com) { sp::publish(status, com); }
TAVIK_API void dsgsp2_c(std::int32_t* status, std::int32_t* reference, std::int32_t entry) {
  sp::hand_out_area(status, reference, entry);
}
TAVIK_API void dscsh2_c(std::int32_t* status, std::int32_t com) { sp::close_com(status, com); }
TAVIK_API void dscsl2_c(std::int32_t* status, std::int32_t mode, std::int32_t* entry, std::int32_t* sd,
                        std::int32_t* snd, std::int32_t* stg, std::int32_t* dbginf, std::int32_t* context) {
  sp::close_entry(status, mode, entry, sd, snd, stg, dbginf, context);
}
TAVIK_API void dsrsh2_c(std::int32_t* status, std::int32_t mode, std::int32_t* entry, std::int32_t* context) {
  sp::release(status, mode, entry, context);
}
TAVIK_API void dslazyshpclose2(std::int32_t* status, std::int32_t* sd, std::int32_t* context) {
  sp::evict_one(status, sd, context);
}
TAVIK_API void dslazyshpend2(std::int32_t* status, std::int32_t* context) {
  sp::advance_eviction(status, context);
}
TAVIK_API void dslazyshpwait2(std::int32_t* status, std::int32_t* counter) {
  sp::wait_for_evictions(status, counter);
}
TAVIK_API void dsfsh2_c(std::int32_t* status, std::int32_t /*kind*/, std::int32_t /*object*/) {
  sp::flush(status);
}
TAVIK_API void dsosx2_c(std::int32_t* status, std::int32_t routine, std::int32_t* entry) {
  sp::drop_lock(status, routine, entry);
}
TAVIK_API void dscsx2(std::int32_t* status, std::int32_t* entry) { sp::release_drop_lock(status, entry); }
TAVIK_API void dsusp2_c(std::int32_t* status, std::int32_t com) { sp::detach(status, com); }
TAVIK_API void dsdsh2(std::int32_t* entry) {
  const std::int32_t system = sp::system_record();
  std::int32_t status[2] = {0, system == 0 ? 0 : system + tavik::exec::sys::usr_start};
  std::int32_t sd = 0;
  std::int32_t snd = 0;
  std::int32_t stg = 0;
  std::int32_t dbginf = 0;
  std::int32_t context[tavik::exec::eviction::words] = {};
  sp::close_entry(status, 0, entry, &sd, &snd, &stg, &dbginf, context);
  *entry = 0;
}
TAVIK_API void dsstg2_c(std::int32_t sd, std::int32_t data_area) { sp::clear_per_use_words(sd, data_area); }
