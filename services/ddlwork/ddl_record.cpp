// The DDL transaction record (see the header).
#include "services/ddlwork/ddl_record.h"

#include <algorithm>
#include <array>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_update.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/character_keys.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/databank_requests.h"
#include "server/requests/statement_close.h"
#include "services/cacherelease/cache_release.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/sequences/sequences.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/settings_requests.h"

namespace tavik::services::ddlwork {

namespace {

namespace ub = exec::usr_block;
namespace tp = exec::tp;
namespace hr = exec::handler;
namespace dr = exec::databank_request;
namespace ddl = exec::ddl;
namespace dt = exec::ddl_table;
namespace dd = exec::ddl_databank;
namespace ro = exec::ddl_routine;
namespace sq = exec::ddl_sequence;
namespace op = exec::ddl_opened;
namespace co = exec::ddl_collation;
namespace tda = exec::tda;
namespace ocr = exec::ocr;

// Open modes of dsodb3 and close codes of dscdb3.
constexpr std::int32_t open_shared = 3;
// dstpdeallocddl2_c opens with this mode just to reach the DCB and makes no matching close,
// whereas a successful open_shared use is given back through close_databank.
constexpr std::int32_t open_look_up = 5;
constexpr std::int32_t open_drop = 9;
constexpr std::int32_t open_drop_exclusive = 1;
constexpr std::int32_t close_plain = 0;
constexpr std::int32_t close_ddl = 1;
constexpr std::int32_t close_delete = 3;
constexpr std::int32_t any_seqno = -1;

// TRANSACTION_TYPE of a transaction with storage operations.
constexpr std::int32_t storage_transaction = 129;
// Storage operations of the drop phase.
constexpr std::int32_t drop_table_operation = 8;
constexpr std::int32_t drop_databank_operation = 19;
// TDA word 3 of an exclusive open; TDA word 22 of a named table.
constexpr std::int32_t exclusive = 1;
constexpr std::int32_t named_table_kind = 1;
constexpr std::int32_t unnamed_kind_digit = 3;
// The DDL statement's TDA: its header and the kernel's largest record.
constexpr std::int32_t open_tda_bytes = 16116;
// dsuse2_c mode that asks whether another statement of the session uses a table, and its
// answer "used".
// The drop phase's TDA: its header words.
constexpr std::int32_t drop_tda_words = tda::header_words;
// Request 65: make the transaction's own changes visible.
constexpr std::int32_t view_own_changes = 1;
// Whole-databank removal of a root entry: the databank and its shadows.
constexpr std::int32_t databank_and_shadows = -1;

// Pool indexes count from one, so index 1 is dbdyn2[0]. Zero and negative values give null, which
// lets the callers below follow a link first and test it afterwards.
std::int32_t* rec(std::int32_t p) { return p > 0 ? dbdyn2 + (p - 1) : nullptr; }
std::int32_t allocate(std::int32_t words) {
  std::int32_t p = 0;
  return dgspc2_c(dbdyn2, &p, 4 * words);
}
// Frees `p` (0: nothing) and answers its chain link.
std::int32_t release(std::int32_t p) {
  // `p` is a copy, so the caller's own index is unchanged by the free. A chain head must be
  // assigned the answer, and a word that outlives the block must be cleared by the caller.
  if (p != 0) dgspc2_c(dbdyn2, &p, 0);
  return p;
}

// The entry of the chain at `head` whose word `field` is `value`, 0 when none.
std::int32_t find(std::int32_t head, std::int32_t field, std::int32_t value) {
  for (std::int32_t e = head; e != 0; e = rec(e)[ddl::next]) {
    if (rec(e)[field] == value) return e;
  }
  return 0;
}
// Unlinks entry `e` from the chain at `head`.
void unlink(std::int32_t& head, std::int32_t e) {
  // `link` points at the word that holds the index, be it the head or an entry's next word, so the
  // first entry needs no case of its own. In A, B, C, removing B writes C into A's next word. An
  // entry that is not on the chain changes nothing, and the entry itself is not freed.
  std::int32_t* link = &head;
  while (*link != 0 && *link != e) link = &rec(*link)[ddl::next];
  if (*link == e) *link = rec(e)[ddl::next];
}

// The session's use of databank `lid`: open (mode) answers the result and the DCB.
struct Opened {
  std::int32_t result = 0;
  std::int32_t dcb = 0;
  std::int32_t did = 0;
};
Opened open_databank(std::int32_t usr, std::int32_t lid, std::int32_t mode) {
  // The mode word is overwritten by the result, so a caller must look at `result` before it uses
  // `dcb` or `did`.
  std::array<std::int32_t, dr::open_words> r{mode, usr, lid, 0, 0};
  dsodb3(r.data());
  return {r[dr::mode], r[dr::dcb], r[dr::did]};
}
std::int32_t close_databank(std::int32_t usr, std::int32_t lid, std::int32_t close_code) {
  std::array<std::int32_t, dr::close_words> r{close_code, usr, lid, any_seqno};
  dscdb3(r.data());
  return r[dr::mode];
}

// Closes the table of TDA `t` (pool index) in state `state` and frees the TDA: the close's
// first error. A failed open closes in state 1.
std::int32_t close_and_free(std::int32_t t, std::int32_t state) {
  std::array<std::int32_t, ocr::words> control{};
  control[ocr::state] = state;
  // The close works on the TDA's words, so the TDA is freed after it and even when it reports an
  // error. The databank use is not given back here; that is left to the caller, after this call.
  const std::int32_t first = exec::rowlayer::close_until_done(rec(t), control.data());
  release(t);
  return first;
}

// The error of a failed exclusive open, stored into the session's error words.
std::int32_t open_error(std::int32_t usr, std::int32_t error, std::int32_t tname) {
  // The lock check may put another code in place of the open's own, and it is this final code that
  // is both stored in the session and returned.
  error = services::sessions::table_lock_error(usr, error, tname);
  std::int32_t* u = rec(usr);
  u[ub::rvec_rcode] = error;
  u[ub::rvec_tname] = tname;
  u[ub::rvec_bitvec] = exec::dscsu2[exec::su::class_duplicate];
  return error;
}

// Opens table `tname` of databank `lid` exclusively through TDA `t` (filled by the caller
// from word 21 on) with the DCB `dcb`: 0 or the open's error.
std::int32_t open_exclusively(std::int32_t usr, std::int32_t* t, std::int32_t* control, std::int32_t dcb) {
  t[tda::access_mode] = exclusive;
  // The control block is cleared for every open, so nothing from an earlier use reaches dsopt3.
  // `dcb` must come from a successful open_databank, as its transaction mode is read through rec
  // without a null test.
  std::fill(control, control + ocr::words, 0);
  control[ocr::state] = ocr::at_once;
  control[ocr::dcb] = dcb;
  control[ocr::trans_mode] = rec(dcb)[exec::dcb::trans_mode];
  // A handler block of its own keeps the open's status apart from that of the caller's handler,
  // which the caller sets once it has cleaned up.
  std::array<std::int32_t, hr::words> block{0, usr, 0, 0};
  dsopt3(block.data(), t, control);
  return block[hr::status];
}

// The cached package of a table the transaction altered or dropped, and its name entry with
// it. The statement released them when it changed the catalog, but another session's lookup
// may have built them again since, from the rows as they were before this transaction; the
// next lookup reads the catalog as the transaction's end left it.
void forget_package(std::int32_t table) { dstipunload2_c(table); }

// Closes and frees every table entry's drop TDA and its databank use, then every entry of
// both drop chains: the release after a failed drop phase. An entry whose databank was
// opened but whose TDA could not be had (-1) gives its use back too.
void release_drop_chains(std::int32_t usr, std::int32_t* d) {
  while (d[ddl::tables] != 0) {
    const std::int32_t e = d[ddl::tables];
    // A positive word is the pool index of an open TDA. Entries marked not_handled or
    // root_entry_pending hold neither a TDA nor a databank use, because drop_tables gives both
    // back before it sets those marks.
    const std::int32_t t = rec(e)[dt::tda];
    if (t > 0) close_and_free(t, ocr::close);
    if (t > 0 || t == dt::databank_opened) close_databank(usr, rec(e)[dt::lid], close_plain);
    d[ddl::tables] = release(e);
  }
  while (d[ddl::databanks] != 0) d[ddl::databanks] = release(d[ddl::databanks]);
}

// Closes and unlinks the opened-table entries for which `pick` holds.
template <typename Pick>
void close_opened(std::int32_t usr, std::int32_t* d, Pick pick) {
  for (std::int32_t e = d[ddl::opened_tables]; e != 0;) {
    // Read before the entry can be freed, since its next word is gone after release.
    const std::int32_t next = rec(e)[ddl::next];
    if (pick(rec(e))) {
      std::array<std::int32_t, hr::words> h{0, usr, 0, 0};
      std::array<std::int32_t, ocr::words> control{};
      control[ocr::state] = ocr::close;
      // Closes the table, frees its TDA and gives the databank use back; the result in `h` is not
      // looked at, so a failed close does not stop the walk.
      dstpclose2(h.data(), &rec(e)[op::tda], control.data());
      unlink(d[ddl::opened_tables], e);
      release(e);
    }
    e = next;
  }
}

// Step 1 of the drop phase: the registered tables. 0 or the error that ends the phase.
std::int32_t drop_tables(std::int32_t usr, std::int32_t* d, std::int32_t* tp_record) {
  for (std::int32_t e = d[ddl::tables]; e != 0; e = rec(e)[ddl::next]) {
    std::int32_t* entry = rec(e);
    // Tables taken by an earlier call are passed over, and so are those whose databank is itself
    // registered for dropping, because drop_databanks removes them with the whole databank.
    if (entry[dt::tda] != dt::not_handled || find(d[ddl::databanks], dd::key, entry[dt::lid]) != 0) continue;
    const std::int32_t lid = entry[dt::lid];
    const std::int32_t tname = entry[dt::tname];
    // The transaction's own open use of the table ends before the same table is opened exclusively
    // for the drop.
    close_opened(usr, d, [tname](const std::int32_t* o) { return o[op::tname] == tname; });
    const Opened bank = open_databank(usr, lid, open_shared);
    // Without the databank file there is no table to drop: the entry stays not_handled and the
    // phase goes on to the next one.
    if (bank.result == code::file_not_found) continue;
    if (bank.result != 0) return bank.result;
    // Set before the allocation, so that when the pool is exhausted release_drop_chains still
    // gives back the databank use just taken.
    entry[dt::tda] = dt::databank_opened;
    // The record length is rounded up to whole words: 10 bytes take (10 + 3) / 4 = 3 words, and 4
    // more are added behind them. A negative length counts as 0.
    const std::int32_t t = allocate(drop_tda_words + (std::max(entry[dt::reclen], 0) + 3) / 4 + 4);
    if (t == 0) return code::pool_exhausted;
    std::int32_t* a = rec(t);
    a[tda::lid] = lid;
    a[tda::table_kind] = entry[dt::type];
    a[tda::handle_second] = tname;
    a[tda::key_length] = entry[dt::keylen];
    a[tda::record_length] = entry[dt::reclen];
    std::array<std::int32_t, ocr::words> control{};
    const std::int32_t r = open_exclusively(usr, a, control.data(), bank.dcb);
    if (r == code::no_root_entry || r == code::no_collation) {
      // The failed open is unwound in the reverse order of its making: the TDA first, then the
      // databank use.
      close_and_free(t, ocr::stepwise);
      close_databank(usr, lid, close_plain);
      // A table whose collation cannot be loaded loses its root entry when the transaction
      // commits, so that a rollback finds the table as it was.
      entry[dt::tda] = r == code::no_collation ? dt::root_entry_pending : dt::not_handled;
      continue;
    }
    if (r != 0) {
      close_and_free(t, ocr::stepwise);
      close_databank(usr, lid, close_plain);
      // The TDA and the databank use are already given back, so the mark is taken off to keep
      // release_drop_chains from closing them a second time.
      entry[dt::tda] = dt::not_handled;
      return open_error(usr, r, tname);
    }
    // From here the entry owns the TDA and the databank use. After a successful phase they stay
    // held until dstpdeallocddl2_c; after a failed one release_drop_chains gives them up.
    entry[dt::tda] = t;
    tp_record[tp::transaction_type] = storage_transaction;
    // The status word takes the operation code into dsloc2 and has to be set after the open, which
    // uses the same TDA.
    a[tda::status] = drop_table_operation;
    std::array<std::int32_t, 2> status{0, usr};
    std::array<std::int32_t, 4> parameters{};
    dsloc2(status.data(), a, parameters.data());
    if (status[0] != 0) return status[0];
    // The LOB directory is dropped when there is a current thread record. Its result does not end
    // the phase.
    if (const std::intptr_t thread = exec::rowlayer::current_thread_record(); thread != 0) {
      std::int32_t ignored = 0;
      dudroplobdir1_c(&ignored, a, rec(usr) + ub::trv_cond, thread);
    }
  }
  return 0;
}

// Step 2 of the drop phase: the registered databanks. 0 or the error that ends the phase.
std::int32_t drop_databanks(std::int32_t usr, std::int32_t* d, std::int32_t* tp_record) {
  // An entry leaves the chain after its databank is dealt with, so when the phase ends early the
  // current one is still there for release_drop_chains to free.
  while (d[ddl::databanks] != 0) {
    const std::int32_t e = d[ddl::databanks];
    const std::int32_t lid = rec(e)[dd::key];
    close_opened(usr, d, [lid](const std::int32_t* o) { return o[op::lid] == lid; });
    Opened bank = open_databank(usr, lid, open_drop);
    // A second attempt with plain exclusive access when the drop mode is refused; a missing file
    // is not tried again.
    if (bank.result != 0 && bank.result != code::file_not_found) bank = open_databank(usr, lid, open_drop_exclusive);
    if (bank.result == code::databank_locked) return bank.result;
    if (bank.result == 0) {
      tp_record[tp::transaction_type] = storage_transaction;
      std::array<std::int32_t, drop_tda_words + 4> a{};
      a[tda::lid] = lid;
      a[tda::status] = drop_databank_operation;
      std::array<std::int32_t, 2> status{0, usr};
      std::array<std::int32_t, dd::name_words> parameters{};
      // The operation's parameters are the databank's name words, as dstpstackdb2_c copied them
      // into the entry.
      std::copy_n(rec(e) + dd::name, dd::name_words, parameters.begin());
      dsloc2(status.data(), a.data(), parameters.data());
      if (status[0] != 0) {
        // The use has to be given back here, because release_drop_chains frees databank entries
        // without closing their databanks.
        close_databank(usr, lid, close_plain);
        return status[0];
      }
      close_databank(usr, lid, close_delete);
    }
    d[ddl::databanks] = release(e);
  }
  return 0;
}

}  // namespace

// Runs at the start of a DDL statement: the transaction's first one creates the DDL record, and
// each one sets a new mark to which dstprollbmark2_c can roll back.
std::int32_t begin_ddl_statement(std::int32_t usr, std::int32_t tp_index) {
  std::int32_t* t = rec(tp_index);
  std::int32_t* u = rec(usr);
  if (t == nullptr || u == nullptr) return code::no_ddl_record;
  if (t[tp::ddltra] == 0) {
    const std::int32_t d = allocate(ddl::words);
    if (d == 0) return code::pool_exhausted;
    t[tp::ddltra] = d;
    // The status word passes the new view setting in and brings the former one out. It is saved
    // once per transaction; saving it again at a later statement would store the DDL setting
    // itself, and dstpdeallocddl2_c would restore the wrong one.
    std::array<std::int32_t, hr::words> view{view_own_changes, usr, 0, 0};
    dssvt3(view.data());
    rec(d)[ddl::previous_view] = view[hr::status];
  }
  const std::int32_t mark = ++u[ub::mark_id];
  std::array<std::int32_t, exec::session_status::words> status{0, usr, 0};
  duwmw1_c(status.data(), mark);
  // The session's counter has already moved on, but the record keeps its former mark: if mark 5
  // fails, mark 4 remains the one to roll back to.
  if (status[0] < 0) return status[0];
  rec(t[tp::ddltra])[ddl::mark] = mark;
  return 0;
}

}  // namespace tavik::services::ddlwork

using namespace tavik::services::ddlwork;

namespace {

namespace hr = tavik::exec::handler;
namespace ddl = tavik::exec::ddl;

// The handler's DDL record, or null with -19075 in the handler.
std::int32_t* ddl_or_fail(std::int32_t* handler) {
  // Goes from the session to its transaction record and on to the DDL record; a zero link at any
  // of the three steps ends in the same error. The status is left alone on success.
  const std::int32_t* u = rec(handler[hr::usr]);
  const std::int32_t* t = u != nullptr ? rec(u[tavik::exec::usr_block::tp]) : nullptr;
  std::int32_t* d = t != nullptr ? rec(t[tavik::exec::tp::ddltra]) : nullptr;
  if (d == nullptr) handler[hr::status] = code::no_ddl_record;
  return d;
}

// A zero-filled entry of `words` pushed on the chain at d[chain]; null with -11002.
std::int32_t* new_entry(std::int32_t* handler, std::int32_t* d, std::int32_t chain, std::int32_t words) {
  const std::int32_t e = allocate(words);
  if (e == 0) {
    handler[hr::status] = code::pool_exhausted;
    return nullptr;
  }
  // Entries go in at the head, so a chain is worked through from the latest registration to the
  // first. The entry is on the chain before its caller fills it, so the caller must not fail in
  // between.
  rec(e)[ddl::next] = d[chain];
  d[chain] = e;
  return rec(e);
}

bool present(const std::int32_t* d, std::int32_t chain, std::int32_t field, std::int32_t value) {
  return find(d[chain], field, value) != 0;
}

}  // namespace

// Registers a table for the drop phase without touching it: the open and the storage operation
// wait for dstpdrop2. Note the argument order: w1 is the TNAME and w2 the databank.
TAVIK_API void dstpstacktable2_c(std::int32_t* handler, std::int32_t w0, std::int32_t w1, std::int32_t w2,
                                 std::int32_t keylen, std::int32_t reclen, std::int32_t type) {
  namespace dt = tavik::exec::ddl_table;
  std::int32_t* d = ddl_or_fail(handler);
  if (d == nullptr) return;
  // The TNAME alone decides. A second registration is answered with 1, and the first entry keeps
  // its lengths and type.
  if (present(d, ddl::tables, dt::tname, w1)) {
    handler[hr::status] = 1;
    return;
  }
  std::int32_t* e = new_entry(handler, d, ddl::tables, dt::words);
  if (e == nullptr) return;
  e[dt::lid] = w2;
  e[dt::caller_word] = w0;
  e[dt::tname] = w1;
  e[dt::type] = type;
  e[dt::keylen] = keylen;
  e[dt::reclen] = reclen;
  handler[hr::status] = 0;
}
TAVIK_API void dstpstacktable2(std::int32_t* handler, const std::int32_t* w0, const std::int32_t* w1,
                               const std::int32_t* w2, const std::int32_t* keylen, const std::int32_t* reclen,
                               const std::int32_t* type) {
  dstpstacktable2_c(handler, *w0, *w1, *w2, *keylen, *reclen, *type);
}

// Registers a databank to be dropped whole, which also makes drop_tables pass over its registered
// tables. `name` must supply dd::name_words words, as that many are copied whatever it holds.
TAVIK_API void dstpstackdb2_c(std::int32_t* handler, std::int32_t key, const std::int32_t* name) {
  namespace dd = tavik::exec::ddl_databank;
  std::int32_t* d = ddl_or_fail(handler);
  if (d == nullptr) return;
  if (present(d, ddl::databanks, dd::key, key)) {
    handler[hr::status] = 1;
    return;
  }
  std::int32_t* e = new_entry(handler, d, ddl::databanks, dd::words);
  if (e == nullptr) return;
  e[dd::key] = key;
  std::copy_n(name, dd::name_words, e + dd::name);
  handler[hr::status] = 0;
}
TAVIK_API void dstpstackdb2(std::int32_t* handler, const std::int32_t* key, const std::int32_t* name) {
  dstpstackdb2_c(handler, *key, name);
}

TAVIK_API void dstpopenxroutine2_c(std::int32_t* handler, std::int32_t routine) {
  namespace ro = tavik::exec::ddl_routine;
  std::int32_t* d = ddl_or_fail(handler);
  if (d == nullptr) return;
  if (present(d, ddl::routines, ro::routine, routine)) {
    handler[hr::status] = 1;
    return;
  }
  std::array<std::int32_t, 2> status{0, handler[hr::usr]};
  std::int32_t key = 0;
  // The routine is opened before an entry exists for it, so nothing has to come off the chain when
  // the open is refused. A result above zero counts as success.
  dsosx2_c(status.data(), routine, &key);
  if (status[0] < 0) {
    handler[hr::status] = status[0];
    return;
  }
  std::int32_t* e = new_entry(handler, d, ddl::routines, ro::words);
  if (e == nullptr) {
    // No entry will carry the key to the transaction's end, so the routine is closed at once.
    // new_entry has already put the error into the handler.
    dscsx2(status.data(), &key);
    return;
  }
  e[ro::routine] = routine;
  e[ro::flush_key] = key;
  handler[hr::status] = 0;
}
TAVIK_API void dstpopenxroutine2(std::int32_t* handler, const std::int32_t* routine) {
  dstpopenxroutine2_c(handler, *routine);
}

// Makes no duplicate test, so a sequence registered twice has two entries and is restarted twice
// by dstpdeallocddl2_c.
TAVIK_API void dstpstacksequence2_c(std::int32_t* handler, std::int32_t sequence) {
  namespace sq = tavik::exec::ddl_sequence;
  std::int32_t* d = ddl_or_fail(handler);
  if (d == nullptr) return;
  std::int32_t* e = new_entry(handler, d, ddl::sequences, sq::words);
  if (e == nullptr) return;
  e[sq::sequence] = sequence;
  handler[hr::status] = 0;
}
TAVIK_API void dstpstacksequence2(std::int32_t* handler, const std::int32_t* sequence) {
  dstpstacksequence2_c(handler, *sequence);
}

TAVIK_API void dstpstackcollation2_c(std::int32_t* handler, std::int32_t collation, std::int32_t kind) {
  namespace co = tavik::exec::ddl_collation;
  std::int32_t* d = ddl_or_fail(handler);
  if (d == nullptr) return;
  std::int32_t* e = new_entry(handler, d, ddl::collations, co::words);
  if (e == nullptr) return;
  // The kind settles when the collation goes: one marked collation_created is dropped on rollback,
  // one marked collation_dropped at any other end.
  e[co::collation] = collation;
  e[co::kind] = kind;
  handler[hr::status] = 0;
}
TAVIK_API void dstpstackcollation2(std::int32_t* handler, const std::int32_t* collation, const std::int32_t* kind) {
  dstpstackcollation2_c(handler, *collation, *kind);
}

TAVIK_API void dstpstacklobdir2_c(std::int32_t* handler, std::int32_t lobdir, std::int32_t databank) {
  std::int32_t* d = ddl_or_fail(handler);
  if (d == nullptr) return;
  // The record has room for one directory and its databank: a later call replaces the pair. A zero
  // `lobdir` means there is nothing to open at the end.
  d[ddl::lob_directory] = lobdir;
  d[ddl::lob_databank] = databank;
  handler[hr::status] = 0;
}
TAVIK_API void dstpstacklobdir2(std::int32_t* handler, const std::int32_t* lobdir, const std::int32_t* databank) {
  dstpstacklobdir2_c(handler, *lobdir, *databank);
}

TAVIK_API void dstpopenxtable2_c(std::int32_t* handler, std::int32_t* tda_word, std::int32_t* dcb_word,
                                 std::int32_t* control, std::int32_t lid, std::int32_t tname, std::int32_t identity,
                                 std::int32_t keylen, std::int32_t reclen, std::int32_t type_digit) {
  namespace op = tavik::exec::ddl_opened;
  namespace tda = tavik::exec::tda;
  std::int32_t* d = ddl_or_fail(handler);
  if (d == nullptr) return;
  const std::int32_t usr = handler[hr::usr];
  // A table that is already open under this identity is answered with 1, and *tda_word, *dcb_word
  // and the control block are left as the caller had them.
  if (present(d, ddl::opened_tables, op::identity, identity)) {
    handler[hr::status] = 1;
    return;
  }
  // Both blocks are obtained before the databank is opened, so running out of pool leaves no
  // databank use to undo. give_back copes with either of them being 0.
  std::int32_t e = allocate(op::words);
  std::int32_t t = 0;
  dgspa2_c(dbdyn2, &t, open_tda_bytes);  // its row buffer is the table's to fill
  const auto give_back = [&] {
    release(e);
    release(t);
  };
  if (e == 0 || t == 0) {
    give_back();
    handler[hr::status] = code::pool_exhausted;
    return;
  }
  const Opened bank = open_databank(usr, lid, open_shared);
  if (bank.result != 0) {
    give_back();
    handler[hr::status] = bank.result;
    return;
  }
  *dcb_word = bank.dcb;
  std::int32_t* a = rec(t);
  // Clears the header words alone; the row buffer behind them is not initialised here.
  std::fill(a, a + tda::header_words, 0);
  a[tda::lid] = lid;
  a[tda::handle_second] = tname;
  // An unnamed table's kind is its type digit followed by 3: digit 4 gives 4 * 10 + 3 = 43. A
  // named table has kind 1 whatever the digit.
  a[tda::table_kind] = tname == tavik::exec::tcb::unnamed ? type_digit * 10 + unnamed_kind_digit : named_table_kind;
  a[tda::key_length] = keylen;
  a[tda::record_length] = reclen;
  const std::int32_t r = open_exclusively(usr, a, control, *dcb_word);
  if (r != 0) {
    const std::int32_t error = open_error(usr, r, tname);
    close_and_free(t, tavik::exec::ocr::stepwise);
    // close_and_free has freed the TDA, but this index still names it; without the reset give_back
    // would free the same block twice.
    t = 0;
    close_databank(usr, lid, close_plain);
    give_back();
    handler[hr::status] = error;
    return;
  }
  std::int32_t* entry = rec(e);
  entry[op::lid] = lid;
  entry[op::tname] = tname;
  entry[op::identity] = identity;
  entry[op::one] = 1;
  entry[op::tda] = t;
  entry[op::keylen] = keylen;
  entry[op::reclen] = reclen;
  // Linked last, when the table is open and the entry filled, so close_opened and
  // dstpdeallocddl2_c do not meet a half-made entry.
  entry[ddl::next] = d[ddl::opened_tables];
  d[ddl::opened_tables] = e;
  *tda_word = t;
  handler[hr::status] = 0;
}
TAVIK_API void dstpopenxtable2(std::int32_t* handler, std::int32_t* tda, std::int32_t* dcb, std::int32_t* control,
                               const std::int32_t* lid, const std::int32_t* tname, const std::int32_t* identity,
                               const std::int32_t* keylen, const std::int32_t* reclen,
                               const std::int32_t* type_digit) {
  dstpopenxtable2_c(handler, tda, dcb, control, *lid, *tname, *identity, *keylen, *reclen, *type_digit);
}

TAVIK_API void dstpdrop2(std::int32_t* handler) {
  std::int32_t* d = ddl_or_fail(handler);
  if (d == nullptr) return;
  const std::int32_t usr = handler[hr::usr];
  std::int32_t* t = rec(rec(usr)[tavik::exec::usr_block::tp]);
  std::int32_t r = handler[hr::status];
  // A negative status on entry means that the statement has already failed: no drop is tried, the
  // chains are released and the same error goes back.
  if (r >= 0) {
    // Tables come before databanks. drop_tables looks at the databank chain to pass over tables
    // that go with their databank, and drop_databanks empties that chain.
    r = drop_tables(usr, d, t);
    if (r == 0) r = drop_databanks(usr, d, t);
  }
  // After success the table entries keep their exclusive TDAs, which dstpdeallocddl2_c closes when
  // it knows how the transaction ended.
  if (r != 0) release_drop_chains(usr, d);
  handler[hr::status] = r;
}

TAVIK_API void dstpclose2(std::int32_t* handler, std::int32_t* tda_word, std::int32_t* control) {
  namespace tda = tavik::exec::tda;
  const std::int32_t t = *tda_word;
  // A zero word is answered with 0, so closing the same word a second time does nothing.
  if (t == 0) {
    handler[hr::status] = 0;
    return;
  }
  std::int32_t* a = rec(t);
  // Taken out of the TDA now, because the databank is closed after the TDA is freed.
  const std::int32_t lid = a[tda::lid];
  duclt1(a, control);
  const std::int32_t closed = a[tda::status];
  release(t);
  *tda_word = 0;
  const std::int32_t bank = close_databank(handler[hr::usr], lid, close_plain);
  // The databank use is given back even when the table's close failed, and the table's error comes
  // first: with -5 from the table and -7 from the databank the caller gets -5.
  handler[hr::status] = closed != 0 ? closed : bank;
}

TAVIK_API void dstprollbmark2_c(std::int32_t* result, std::int32_t session) {
  namespace ub = tavik::exec::usr_block;
  std::int32_t* u = rec(session);
  std::int32_t* t = u != nullptr ? rec(u[ub::tp]) : nullptr;
  const std::int32_t* d = t != nullptr ? rec(t[tavik::exec::tp::ddltra]) : nullptr;
  // No DDL record means no mark has been set in this transaction, so there is nothing to undo and
  // the answer is success.
  if (d == nullptr) {
    *result = 0;
    return;
  }
  // The outcome arrives in the session's trv_cond word, from which it is read back for the caller.
  durol1_c(u + ub::trv_cond, d[ddl::mark]);
  const std::int32_t r = u[ub::trv_cond];
  // The storage type given by the drop phase is taken off once the rollback to the mark has
  // worked; after an error it stays.
  if (r == 0) t[tavik::exec::tp::transaction_type] = 0;
  *result = r;
}
TAVIK_API void dstprollbmark2(std::int32_t* result, const std::int32_t* session) { dstprollbmark2_c(result, *session); }

TAVIK_API void dstpdeallocddl2_c(std::int32_t* handler, std::int32_t tp_index) {
  namespace dt = tavik::exec::ddl_table;
  namespace dd = tavik::exec::ddl_databank;
  namespace ro = tavik::exec::ddl_routine;
  namespace op = tavik::exec::ddl_opened;
  namespace co = tavik::exec::ddl_collation;
  namespace sq = tavik::exec::ddl_sequence;
  namespace ocr = tavik::exec::ocr;
  namespace tpw = tavik::exec::tp;
  std::int32_t* t = rec(tp_index);
  std::int32_t* d = t != nullptr ? rec(t[tpw::ddltra]) : nullptr;
  if (d == nullptr) {
    handler[hr::status] = code::no_ddl_record;
    return;
  }
  const std::int32_t usr = handler[hr::usr];
  // The handler's status says on entry how the transaction ended, so it is read before it becomes
  // the answer. Values other than the two rollback codes are handled as a commit.
  const bool rollback = handler[hr::status] == end_rollback || handler[hr::status] == end_rollback_release;

  if (!rollback && d[ddl::lob_directory] != 0) {
    const Opened bank = open_databank(usr, d[ddl::lob_databank], open_look_up);
    if (bank.result == 0) {
      std::array<std::int32_t, 2> opened{};
      dsopnlobdir2_c(opened.data(), bank.dcb, d[ddl::lob_directory]);
    }
  }
  while (d[ddl::tables] != 0) {
    std::int32_t* e = rec(d[ddl::tables]);
    const std::int32_t held = e[dt::tda];
    // The drop TDAs held since the drop phase are closed in a state that depends on the outcome:
    // plain close on rollback, close_discard on commit.
    if (held > 0) close_and_free(held, rollback ? ocr::close : ocr::close_discard);
    // The databank use was given back in drop_tables, so this case looks the databank up again and
    // must not reach the close below.
    if (held == dt::root_entry_pending) {
      if (!rollback) {
        const Opened bank = open_databank(usr, e[dt::lid], open_look_up);
        if (bank.result == 0) {
          std::array<std::int32_t, tavik::kernel::mark_dropped_block::words> b{};
          b[tavik::kernel::mark_dropped_block::databank_id] = e[dt::lid];
          b[tavik::kernel::mark_dropped_block::copies] = databank_and_shadows;
          b[tavik::kernel::mark_dropped_block::table_id] = e[dt::tname];
          dkdrt1(b.data());
        }
      }
    } else if (held != dt::not_handled) {
      // Reached for entries with a TDA and for those marked databank_opened: both still hold the
      // use that drop_tables took.
      close_databank(usr, e[dt::lid], close_plain);
    }
    forget_package(e[dt::tname]);
    d[ddl::tables] = release(d[ddl::tables]);
  }
  while (d[ddl::routines] != 0) {
    std::array<std::int32_t, 2> status{0, usr};
    // Closes the routine with the key that dsosx2_c returned when it was registered, on commit and
    // rollback alike.
    dscsx2(status.data(), &rec(d[ddl::routines])[ro::flush_key]);
    d[ddl::routines] = release(d[ddl::routines]);
  }
  while (d[ddl::opened_tables] != 0) {
    std::array<std::int32_t, hr::words> h{0, usr, 0, 0};
    std::array<std::int32_t, ocr::words> control{};
    control[ocr::state] = ocr::close;
    dstpclose2(h.data(), &rec(d[ddl::opened_tables])[op::tda], control.data());
    // Comes after the close but before the release, since the TNAME is read from the entry.
    forget_package(rec(d[ddl::opened_tables])[op::tname]);
    d[ddl::opened_tables] = release(d[ddl::opened_tables]);
  }
  // dstpdrop2 leaves this chain empty whether it succeeds or fails, so entries found here were
  // registered without a drop phase after them.
  while (d[ddl::databanks] != 0) {
    close_databank(usr, rec(d[ddl::databanks])[dd::key], close_ddl);
    d[ddl::databanks] = release(d[ddl::databanks]);
  }
  while (d[ddl::collations] != 0) {
    const std::int32_t* e = rec(d[ddl::collations]);
    const bool drop = rollback ? e[co::kind] == collation_created : e[co::kind] == collation_dropped;
    if (drop) {
      std::array<std::int32_t, 2> status{};
      dkcol1_c(status.data(), tavik::kernel::drop_translate_table, e[co::collation], nullptr);
    }
    d[ddl::collations] = release(d[ddl::collations]);
  }
  while (d[ddl::sequences] != 0) {
    std::array<std::int32_t, 2> status{0, usr};
    // The last argument tells the restart how the transaction ended: 1 for a rollback, 0 for a
    // commit.
    dsseqrestart3_c(status.data(), &rec(d[ddl::sequences])[sq::sequence], rollback ? 1 : 0);
    if (status[0] < 0) {
      handler[hr::status] = status[0];
      return;
    }
    d[ddl::sequences] = release(d[ddl::sequences]);
  }
  // Puts back the view setting that begin_ddl_statement saved; it is read from the DDL record and
  // so must come before the record is freed.
  std::array<std::int32_t, hr::words> view{d[ddl::previous_view], usr, 0, 0};
  dssvt3(view.data());
  release(t[tpw::ddltra]);
  // release does not clear the caller's word. A stale index here would make the next
  // begin_ddl_statement use the freed record instead of creating a new one.
  t[tpw::ddltra] = 0;
  t[tpw::transaction_type] = 0;
  handler[hr::status] = 0;
}
TAVIK_API void dstpdeallocddl2(std::int32_t* handler, const std::int32_t* tp) { dstpdeallocddl2_c(handler, *tp); }
