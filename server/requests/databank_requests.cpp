// The databank requests of the request layer (see the header).
#include "server/requests/databank_requests.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/statement_close.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/lookups/lookup_support.h"
#include "services/moves/value_moves.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/transactions.h"

namespace tavik::server::requests {
namespace {

namespace ub = exec::usr_block;
namespace sys = exec::sys;
namespace ob = services::databanks::open_block;
namespace om = services::databanks::open_mode;
namespace cb = services::databanks::close_block;
namespace fb = services::dbfiles::file_block;
using services::dbfiles::code::rebase;
namespace dfc = services::dbfiles::code;
using services::stmtpool::w;

constexpr std::int32_t transdb = services::dbfiles::transdb;
// Databank ids up to this one are resynchronised without a session open: dsrsd3 works on their
// files directly and closes them through dscdb2.
constexpr std::int32_t last_system_databank = 3;
constexpr std::int32_t running = 1;  // TRANSACTION_STATE of a running transaction
constexpr std::int32_t shadow_change_type = 129;
// Handed to dstpsynch2_c when dsrsd3 is called with a function of 0 or less; a positive one
// announces the shadow change type instead.
constexpr std::int32_t resynchronisation_type = 140;
constexpr std::int32_t size_statement_id = -248;
constexpr std::int32_t not_found_end = 1;  // the size statement's end without a row
constexpr std::int32_t take_out_of_use = 1;  // the kernel's shadow state change
constexpr std::int32_t query_shadow = 8;     // the open request's kind that only asks the kernel

// Storage operations of the transaction that carry a shadow's state to the commit.
namespace action {
// The number travels in the status word of the operation header that note_operation builds.
constexpr std::int32_t state = 15;
constexpr std::int32_t check_shadow = 16;
constexpr std::int32_t reread = 17;
}  // namespace action

// Functions of the databank file block used here.
namespace function {
// Values for the function word of the file block, which dscrd2 overwrites with its answer; it has
// to be set anew before each call.
constexpr std::int32_t open_exclusive = 7;
constexpr std::int32_t reopen_shadow = 10;
constexpr std::int32_t reopen_and_close = 12;
}  // namespace function

std::int32_t databank_class() { return exec::dscsu2[exec::su::class_4]; }

// The error words of a failed databank request: the session's, or without one the system's.
void databank_error(std::int32_t usr, std::int32_t error, std::int32_t lid, std::int32_t seqno,
                    std::int32_t bitvec = databank_class()) {
  if (usr > 0) {
    w(usr, ub::rvec_rcode) = error;
    w(usr, ub::rvec_lid) = lid;
    w(usr, ub::rvec_seqno) = seqno;
    w(usr, ub::rvec_bitvec) = bitvec;
    return;
  }
  // With neither a session nor a system record the words are dropped, and the caller's answer is
  // then the sole trace of the error.
  if (const std::int32_t system = services::stmtpool::system_record(); system != 0) {
    w(system, sys::rvec) = error;
    w(system, sys::rvec_lid) = lid;
    w(system, sys::rvec_seqno) = seqno;
    w(system, sys::rvec_bitvec) = bitvec;
  }
}

// The answer to a request without a valid system record (or session).
std::int32_t invalid_system(std::int32_t usr) {
  std::array<std::int32_t, 2> s{0, usr};
  dssec2(s.data());
  return s[0];
}

// Keeps the whole request block beside the result, because after a failure the block also names
// the file and the option concerned.
struct Opened {
  std::int32_t result;
  std::array<std::int32_t, ob::words> block;
  std::int32_t did() const { return block[ob::did]; }
  std::int32_t dcb() const { return block[ob::dcb]; }
};

// Opens (or looks up) databank `lid` through the databank services.
Opened open_databank(std::int32_t mode, std::int32_t lid) {
  Opened o{0, {mode, lid, 0, 0, -1, 0, 0, 0}};
  dsodb2(o.block.data());
  // The answer comes back in the word that carried the mode, so the mode is no longer in the block
  // after the call.
  o.result = o.block[ob::mode];
  return o;
}

// The databank services' answer as a request's: a positive one means the databank is not open.
std::int32_t open_failure(std::int32_t result) { return result > 0 ? dfc::not_opened : result; }

// Reports a failed open with the file and option the databank services name: the answer.
std::int32_t report_open_failure(std::int32_t usr, std::int32_t lid, const Opened& o) {
  const std::int32_t e = open_failure(o.result);
  databank_error(usr, e, lid, o.block[ob::failed_seqno]);
  // This word is set for a session alone; the system's error words written by databank_error have
  // no counterpart here.
  if (usr > 0) w(usr, ub::rvec_attribute) = o.block[ob::failed_option];
  return e;
}

// The kernel entry of file `seqno` of databank `lid`: the entry, or the kernel's error.
std::int32_t kernel_file(std::int32_t lid, std::int32_t seqno) {
  namespace sr = kernel::services_request;
  std::array<std::int32_t, sr::words> r{-1, 0, lid, seqno};
  dkgds1(r.data());
  // One value carries both outcomes, so callers must test for a negative one before using it as an
  // entry.
  return r[sr::status] < 0 ? r[sr::status] : r[sr::entry];
}

// Writes storage operation `operation` of databank `lid` into the session's transaction.
std::int32_t note_operation(std::int32_t usr, std::int32_t operation, std::int32_t lid,
                            std::span<std::int32_t> parameters) {
  std::array<std::int32_t, exec::tda::header_words> tda{};
  tda[exec::tda::status] = operation;
  tda[exec::tda::lid] = lid;
  std::array<std::int32_t, 2> status{0, usr};
  dsloc2(status.data(), tda.data(), parameters.data());
  // A positive answer is folded into the not-opened code, so that any nonzero value means the
  // operation was not noted.
  return status[0] > 0 ? dfc::not_opened : status[0];
}

// The session's TRS entry of the DCB, made when it has none: 0, -11002 without pool space.
std::int32_t note_use(std::int32_t usr, std::int32_t d) {
  namespace trs = exec::trs;
  // A databank used several times in one transaction keeps a single entry; the DCB number is what
  // identifies it.
  for (std::int32_t t = w(usr, ub::trs); t != 0; t = w(t, trs::next)) {
    if (w(t, trs::dcb) == d) return 0;
  }
  const std::int32_t t = services::stmtpool::allocate_bytes(4 * trs::words);
  if (t == 0) return dfc::pool_exhausted;
  // The entry is filled and linked to the old head before it becomes the head, so the chain stays
  // whole at each step.
  w(t, trs::dcb) = d;
  w(t, trs::next) = w(usr, ub::trs);
  w(usr, ub::trs) = t;
  return 0;
}

// --- Size ------------------------------------------------------------------------------------

// The open databank whose DCB carries the 128-byte name: its LID, 0 when none does.
std::int32_t open_databank_named(std::span<const std::uint8_t> name) {
  namespace dcb = exec::dcb;
  // The caller must have made sure that the system record and its DCB list exist; size_of does so
  // at its start.
  const std::int32_t list = w(services::stmtpool::system_record(), sys::dcb_list);
  const std::int32_t buckets = w(list, exec::hash_list::bucket_count);
  for (std::int32_t k = 0; k < buckets; ++k) {
    const services::stmtpool::Bucket bucket = services::stmtpool::bucket_at(list, k);
    // Each bucket's chain is walked under that bucket's own lock, one bucket at a time.
    exec::rowlayer::Hold hold(bucket.lock);
    for (std::int32_t d = *bucket.head; d != 0; d = w(d, dcb::next)) {
      // The full length is compared, trailing blanks included, so the name must come padded to its
      // full width; dssiz3 pads its shorter one for this reason.
      if (std::memcmp(&w(d, dcb::dname), name.data(), name.size()) == 0) return w(d, dcb::lid);
    }
  }
  return 0;
}

// Finds the databank by name, first through the catalog statement and then among the open
// databanks, and has dssiz2 write the figures straight into the record. It returns the status and
// leaves storing it to dssize3.
std::int32_t size_of(std::int32_t* record) {
  namespace sr = size_record;
  const std::int32_t usr = record[sr::session];
  const std::int32_t system = services::stmtpool::system_record();
  // The DCB list is required here because the search by name further down walks it without another
  // test.
  if (system == 0 || w(system, sys::dcb_list) == 0 || usr <= 0) return invalid_system(usr);
  const std::int32_t thr = services::lookups::thread_record();
  if (thr == 0) return services::databanks::code::no_thread_variable;
  std::int32_t stm = 0;
  // A failed load must not leave its error words behind for the diagnostics of the request.
  std::array<std::int32_t, 3> kept{w(usr, ub::rvec_rcode), w(usr, ub::rvec_lid), w(usr, ub::rvec_seqno)};
  if (const std::int32_t e = services::lookups::thread_statement(thr, exec::thr::stm_mos_dbsize, size_statement_id, stm);
      e != 0) {
    return e;
  }
  w(usr, ub::rvec_rcode) = kept[0];
  w(usr, ub::rvec_lid) = kept[1];
  w(usr, ub::rvec_seqno) = kept[2];

  const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(&record[sr::name]),
                                           sr::name_bytes);
  // Searching from the back finds the last byte that is no blank: "AB" padded to full width gives
  // length 2, and a name of blanks alone gives 0.
  const auto end = std::find_if(name.rbegin(), name.rend(), [](std::uint8_t b) { return b != ' '; });
  const std::int32_t length = static_cast<std::int32_t>(name.rend() - end);
  std::int32_t moved = 0;
  dsmsv2_c(&moved, stm, 1, name.data(), 0, length);
  services::lookups::InternalRun run(usr, stm);
  const std::int32_t ran = run.start();
  std::int32_t lid = 0;
  std::int32_t seqno = -1;
  bool opened = false;
  if (ran == 0) {
    lid = run.integer(1).value_or(0);
    seqno = run.integer(2).value_or(-1);
    // A shared open takes a use of the databank, which `opened` remembers so that it is given back
    // after the figures are read.
    const Opened o = open_databank(om::shared, lid);
    if (o.result != 0) return report_open_failure(usr, lid, o);
    opened = true;
  } else if (ran == not_found_end) {
    // The catalog has no such name, but an open databank may still carry it. The untrimmed name is
    // used, and the look-up takes no use, so `opened` stays false.
    lid = open_databank_named(name);
    if (lid == 0) return code::no_such_name;
    const Opened o = open_databank(om::look_up, lid);
    if (o.result != 0) return report_open_failure(usr, lid, o);
  } else {
    w(usr, ub::rvec_rcode) = ran;
    // The class bits are cleared so that those of an earlier error do not go with this code.
    w(usr, ub::rvec_bitvec) = 0;
    return ran;
  }
  // dssiz2 replaces the first word with its status, which becomes the answer of the whole request.
  std::array<std::int32_t, 4> block{0, usr, lid, seqno};
  dssiz2(block.data(), &record[sr::figures], &record[sr::more_figures]);
  if (opened) {
    std::array<std::int32_t, cb::words> close{0, lid, cb::release_one};
    dscdb2(close.data());
  }
  return block[0];
}

// --- Re-synchronise --------------------------------------------------------------------------

// The file name of the databank's file `shadow` (-1 its master) from the catalog into the
// block's file name: 0, or -19021 when the catalog has no such file.
std::int32_t catalog_file_name(std::int32_t usr, std::int32_t* block, std::int32_t lid, std::int32_t shadow) {
  const std::int32_t thr = services::lookups::thread_record();
  // The catalog statement must already stand in the thread record; unlike the size statement it is
  // not loaded here on demand.
  const std::int32_t stm = thr == 0 ? 0 : w(thr, exec::thr::stm_mos_databank);
  if (stm == 0) return services::databanks::code::no_thread_variable;
  services::lookups::InternalRun run(usr, stm);
  if (const std::int32_t e = run.integer(1, lid); e != 0) return e;
  // The second parameter is null, so the databank id is the one value given to the statement; the
  // wanted file is picked from the rows below.
  if (const std::int32_t e = run.null(2); e != 0) return e;
  for (std::int32_t r = run.start(); r == 0 && run.delivered(); r = run.next()) {
    // The master comes last, its row's sequence number its own; a shadow is asked for by its.
    const std::optional<std::int32_t> seqno = run.integer(6);
    const bool master = run.starts_with(5, "S") == false;
    // For -1 the master row is wanted whatever its number. Otherwise the numbers must match, and a
    // row without a number never matches because an empty optional differs from any value.
    if (shadow == -1 ? !master : seqno != shadow) continue;
    const auto file = run.varying(3);
    if (!file) return dfc::no_dcb;
    auto* name = reinterpret_cast<std::uint8_t*>(&block[fb::file_name]);
    // Blanks first, so that a name shorter than the field leaves nothing of an earlier one behind;
    // a longer name is cut at the field's width.
    std::fill_n(name, fb::file_name_bytes, ' ');
    std::copy_n(file->begin(), std::min<std::size_t>(file->size(), fb::file_name_bytes), name);
    return 0;
  }
  return dfc::no_dcb;
}

std::int32_t file_operation(std::int32_t* block, std::int32_t function, std::int32_t kind) {
  block[fb::function] = function;
  block[fb::kind] = kind;
  dscrd2(block);
  return block[fb::function];
}

}  // namespace
}  // namespace tavik::server::requests

using namespace tavik::server::requests;

// Passes the file request to dscrd2 and adds what the session needs afterwards: the error words on
// failure, or the fresh file ids of TRANSDB. The answer of dscrd2 stays in the block, so a
// positive one reaches the caller as it is.
TAVIK_API void dscrd3(std::int32_t* block) {
  namespace fb = tavik::services::dbfiles::file_block;
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = block[fb::session];
  const std::int32_t system = tavik::services::stmtpool::system_record();
  if (system == 0) {
    block[fb::function] = invalid_system(usr);
    return;
  }
  dscrd2(block);
  const std::int32_t result = block[fb::function];
  if (result < 0) {
    databank_error(usr, result, block[fb::lid], block[fb::seqno]);
    return;
  }
  // The session holds its own copies of these two ids, and after a request on a TRANSDB file that
  // is not a shadow they are taken again from the system record.
  if (usr > 0 && block[fb::lid] == transdb && block[fb::kind] != tavik::services::dbfiles::file_kind::shadow) {
    w(usr, ub::transdb_did) = w(system, tavik::exec::sys::transdb_did);
    w(usr, ub::sqldb_did) = w(system, tavik::exec::sys::sqldb_did);
  }
}

// Copies one databank file onto another through the kernel. Both databanks must be open, and the
// target must be held exclusively. After the copy the target's header is given its own number;
// each failing step ends the request with the session's error words set.
TAVIK_API void dscpd3(std::int32_t* record) {
  namespace cr = copy_record;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = record[cr::session];
  const std::int32_t system = tavik::services::stmtpool::system_record();
  if (system == 0) {
    record[cr::status] = invalid_system(usr);
    return;
  }
  const std::int32_t source_lid = record[cr::source_lid];
  const std::int32_t target_lid = record[cr::target_lid];
  const std::int32_t target_seqno = record[cr::target_seqno];
  Opened target{};
  // The order matters: `target` keeps the last databank looked up, and the exclusive test below
  // must see the target's DCB. With source and target the same the loop simply looks it up twice.
  for (const std::int32_t lid : {source_lid, target_lid}) {
    const Opened o = open_databank(tavik::services::databanks::open_mode::look_up, lid);
    if (o.result != 0) {
      record[cr::status] = report_open_failure(usr, lid, o);
      return;
    }
    target = o;
  }
  // Exclusive use of the target databank is enough, and so is a system that runs exclusively as a
  // whole.
  if (w(target.dcb(), tavik::exec::dcb::access_mode) != tavik::services::databanks::open_mode::exclusive &&
      w(system, tavik::exec::sys::system_exclusive) == 0) {
    databank_error(usr, tavik::services::dbfiles::code::exclusive_required, target_lid, target_seqno);
    record[cr::status] = tavik::services::dbfiles::code::exclusive_required;
    return;
  }
  // The kernel copies between the entries of the two files.
  namespace cq = tavik::kernel::copy_request;
  std::array<std::int32_t, cq::words> copy{};
  // The entry word may hold a kernel error for now; both entries are fetched first and tested
  // together before the copy.
  copy[cq::target_entry] = kernel_file(target_lid, target_seqno);
  copy[cq::target_id] = target_lid;
  copy[cq::target_sequence] = target_seqno;
  copy[cq::source_entry] = kernel_file(source_lid, record[cr::source_seqno]);
  copy[cq::source_id] = source_lid;
  copy[cq::source_sequence] = record[cr::source_seqno];
  if (copy[cq::target_entry] < 0 || copy[cq::source_entry] < 0) {
    // The lower value is a real error whichever lookup failed: entries 5 and -12 give -12. Stored
    // as the copy's status, it takes the same way out as a failed copy.
    copy[cq::status] = std::min(copy[cq::target_entry], copy[cq::source_entry]);
  } else {
    dkcop1(copy.data());
  }
  if (copy[cq::status] < 0) {
    const std::int32_t e = rebase(copy[cq::status]);
    databank_error(usr, e, target_lid, target_seqno, 0);
    record[cr::status] = e;
    return;
  }
  // The new file's header takes its own sequence number.
  namespace rr = tavik::kernel::root_request;
  std::array<std::int32_t, rr::words> root{};
  root[rr::function] = tavik::kernel::root_function::write_sequence;
  root[rr::entry] = copy[cq::target_entry];
  root[rr::id] = target_lid;
  root[rr::sequence] = target_seqno;
  dkroo1(root.data());
  std::int32_t failure = root[rr::function];
  // Within one databank the target file is also passed to dkred1, but not after a failed header
  // write, whose error would otherwise be lost.
  if (failure == 0 && source_lid == target_lid) {
    namespace sr = tavik::kernel::services_request;
    std::array<std::int32_t, sr::words> reread{0, 0, source_lid, target_seqno};
    dkred1(reread.data());
    failure = reread[sr::status] < 0 ? reread[sr::status] : 0;
  }
  if (failure < 0) {
    const std::int32_t e = rebase(failure);
    databank_error(usr, e, target_lid, target_seqno);
    record[cr::status] = e;
    return;
  }
  record[cr::status] = 0;
}

TAVIK_API void dssize3(std::int32_t* record) {
  namespace sr = size_record;
  // Cleared before anything can fail, so an early error answers zeros instead of stale figures.
  // The single fill relies on the second group lying directly behind the first.
  std::fill_n(&record[sr::figures], 2 * sr::figure_words, 0);
  record[sr::status] = size_of(record);
}

// Closes a shadow at once through the kernel, or notes a change of its state in the session's
// transaction. The mode word is both request and answer, so the inputs are read into locals before
// `fail` or the end overwrites it.
TAVIK_API void dsssd3(std::int32_t* record) {
  namespace sh = shadow_record;
  namespace ob = tavik::services::databanks::open_block;
  const std::int32_t usr = record[sh::session];
  const std::int32_t mode = record[sh::mode];
  const std::int32_t lid = record[sh::lid_in];
  const std::int32_t shadow = record[sh::shadow];
  const auto fail = [&](std::int32_t e, std::int32_t seqno) {
    databank_error(usr, e, lid, seqno);
    record[sh::mode] = e;
  };
  if (tavik::services::stmtpool::system_record() == 0) {
    record[sh::mode] = invalid_system(usr);
    return;
  }
  const Opened o = open_databank(tavik::services::databanks::open_mode::look_up, lid);
  // Stored before the result is tested, so the caller gets the id word of the open block after a
  // failed look-up too.
  record[sh::lid] = o.block[ob::lid];
  if (o.result != 0) return fail(open_failure(o.result), -1);
  // A close goes straight to the kernel and leaves no operation behind, which is why it comes
  // before the demand for a running transaction.
  if (mode == sh::close) {
    namespace cq = tavik::kernel::close_request;
    std::array<std::int32_t, cq::words> close{tavik::kernel::databank_close::clear_error, o.did(), lid, shadow};
    dkcld1(close.data());
    if (close[cq::mode] < 0) return fail(rebase(close[cq::mode]), shadow);
    record[sh::mode] = 0;
    return;
  }
  if (dstpstate2_c(usr) != running) return fail(dfc::transaction_required, -1);
  if (mode != sh::set_state) {
    namespace sr = tavik::kernel::services_request;
    std::array<std::int32_t, sr::words> asked{0, 0, lid, shadow};
    dksud1(asked.data());
    if (asked[sr::status] < 0) return fail(rebase(asked[sr::status]), shadow);
    // The kernel must name this shadow or none: asked for shadow 5, an answer of 5 or -1 goes on
    // and a 4 is refused.
    if (asked[sr::sequence] != shadow && asked[sr::sequence] != -1) return fail(code::other_shadow, shadow);
    std::array<std::int32_t, 3> check{0, lid, shadow};
    // The check is noted ahead of the state change, so it stands before it among the transaction's
    // operations.
    if (const std::int32_t e = note_operation(usr, action::check_shadow, lid, check); e != 0) return fail(e, -1);
  }
  dstpsynch2_c(usr, shadow_change_type);
  // The parameters begin with 0, the databank and the shadow; the caller's state words follow from
  // the fourth word on.
  std::array<std::int32_t, 3 + sh::state_words> state{0, lid, shadow};
  std::copy_n(&record[sh::state], sh::state_words, state.begin() + 3);
  if (const std::int32_t e = note_operation(usr, action::state, lid, state); e != 0) return fail(e, -1);
  record[sh::mode] = 0;
}

// Reopens a databank's master or shadow file under its catalog name. A shadow then goes out of
// use, and its rereading is noted in the transaction. Steps run while `result` is not negative;
// all paths past the system check meet at the close, so an early return added in between would
// leave the databank open.
TAVIK_API void dsrsd3(std::int32_t* block) {
  namespace fb = tavik::services::dbfiles::file_block;
  namespace om = tavik::services::databanks::open_mode;
  const std::int32_t usr = block[fb::session];
  const std::int32_t mode = block[fb::function];
  const std::int32_t lid = block[fb::lid];
  const std::int32_t shadow = block[fb::seqno];
  // The inputs are read first because this word and the rest of the block are reused for the file
  // operations below.
  block[fb::function] = 0;
  if (tavik::services::stmtpool::system_record() == 0) {
    block[fb::function] = invalid_system(usr);
    return;
  }
  const bool system_databank = lid <= last_system_databank;
  bool opened_for_session = false;
  // Stays -1 for errors that concern the databank as a whole and takes the shadow's number when
  // its own file failed.
  std::int32_t seqno_of_failure = -1;
  // Notes the databank among those the running transaction uses.
  const auto note_in_transaction = [&]() -> std::int32_t {
    // Outside a running transaction there is no list to keep, and that counts as success.
    if (dstpstate2_c(usr) != running) return 0;
    const Opened o = open_databank(om::look_up, lid);
    if (o.result != 0) return dfc::no_dcb;
    return note_use(usr, o.dcb());
  };
  std::int32_t result = 0;
  bool finished = false;
  if (system_databank) {
    result = file_operation(block, function::reopen_shadow, tavik::services::dbfiles::file_kind::shadow);
    if (result >= 0) result = note_in_transaction();
  } else {
    std::array<std::int32_t, 5> open{om::shared, usr, lid, 0, 0};
    // On success dsodb3 has already noted the use in a running transaction, so this path does not
    // call note_in_transaction.
    dsodb3(open.data());
    if (open[0] == 0) {
      opened_for_session = true;
    } else {
      result = file_operation(block, function::open_exclusive, tavik::services::dbfiles::file_kind::shadow);
      if (result >= 0) result = note_in_transaction();
      // The file operation took the place of the open, so the catalog name, the state change and
      // the synchronisation are all skipped.
      finished = true;
    }
  }
  if (result >= 0 && !finished) {
    result = catalog_file_name(usr, block, lid, shadow);
    if (result == 0) {
      // Set right before the call, since on the system path the block has already been through one
      // file operation.
      block[fb::seqno] = shadow;
      result = file_operation(block, function::reopen_and_close, tavik::services::dbfiles::file_kind::shadow);
      if (result < 0) seqno_of_failure = shadow;
    }
    if (result >= 0 && shadow == -1) {
      // The master has no shadow state to change, so its path ends with an answer of its own that
      // goes out through the function word.
      result = resynchronised_master;
    } else if (result >= 0) {
      // The shadow goes out of use until the commit reads it again from its master; one that
      // SET SHADOW OFFLINE took out of use already stays so.
      namespace sr = tavik::kernel::services_request;
      std::array<std::int32_t, sr::words> state{take_out_of_use, 0, lid, shadow};
      dksud1(state.data());
      if (state[sr::status] < 0 && state[sr::status] != tavik::kernel::err::already_offline) {
        result = rebase(state[sr::status]);
        seqno_of_failure = shadow;
      } else if (dstpstate2_c(usr) != running) {
        result = dfc::transaction_required;
      } else {
        std::array<std::int32_t, 3> reread{0, lid, shadow};
        result = note_operation(usr, action::reread, lid, reread);
      }
    }
    // The function word as the caller gave it picks the type: 0 or less announces a
    // resynchronisation, a positive one a shadow change.
    if (result >= 0) dstpsynch2_c(usr, mode <= 0 ? resynchronisation_type : shadow_change_type);
  }
  // The databank is closed again whatever happened.
  std::int32_t closed = 0;
  // The close must match the open: a session open goes back through dscdb3, anything else through
  // dscdb2, with mode 1 just for a system databank whose resynchronisation failed.
  if (opened_for_session) {
    std::array<std::int32_t, 4> close{0, usr, lid, -1};
    dscdb3(close.data());
    closed = close[0];
  } else {
    std::array<std::int32_t, cb::words> close{system_databank && result < 0 ? 1 : 0, lid, shadow};
    dscdb2(close.data());
    closed = close[cb::mode];
  }
  // The first failure wins; an error of the close counts when the work before it succeeded.
  if (result >= 0 && closed < 0) result = closed;
  if (result < 0) databank_error(usr, result, lid, seqno_of_failure);
  block[fb::function] = result;
}

// Empties the session's chain of backup entries, taking away each backup copy and giving back the
// exclusive access and the use of its databank. A failure does not stop the loop, so the chain is
// empty at the end and the status tells whether anything went wrong.
TAVIK_API void dsrbs2_c(std::int32_t* status, std::int32_t session) {
  namespace be = backup_entry;
  namespace dr = tavik::exec::databank_request;
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  status[0] = 0;
  if (tavik::services::stmtpool::system_record() == 0 || session <= 0) {
    status[0] = invalid_system(session);
    return;
  }
  // A reference to the session's own word: moving it on unhooks the entry from the session as
  // well.
  std::int32_t& chain = w(session, ub::backup_bfc);
  while (chain != 0) {
    const std::int32_t entry = chain;
    const std::int32_t lid = w(entry, be::databank);
    const auto keep = [&](std::int32_t r) {
      // A later success does not erase an earlier error; of several errors the last one stays.
      if (r < 0) status[0] = r;
    };
    // The end of the transaction may have closed the databank already: nothing is left open.
    // The backup copy of TRANSDB and LOGDB, which every session uses, is taken away alone.
    std::array<std::int32_t, dr::close_words> copy{3, session, lid, w(entry, be::backup_sequence)};
    dscdb3(copy.data());
    if (copy[dr::mode] != dfc::no_dcb) keep(copy[dr::mode]);
    std::array<std::int32_t, dr::open_words> look{tavik::services::databanks::open_mode::look_up, session, lid, 0, 0};
    dsodb3(look.data());
    // A databank no longer open has no exclusive-access word, nor a use, left to give back.
    if (look[dr::mode] == 0 && look[dr::dcb] != 0) {
      // The exclusive access is given back while the use still holds the DCB, and the use follows
      // after it.
      std::array<std::int32_t, 2> release{0, 0};
      dulat1_c(release.data(), look[dr::dcb]);
      keep(release[0]);
      std::array<std::int32_t, dr::close_words> use{0, session, lid, -1};
      dscdb3(use.data());
      keep(use[dr::mode]);
    }
    // The link is read and the head moved before the entry is freed, since afterwards its words
    // may no longer be read.
    chain = w(entry, be::link);
    tavik::pool_free(entry);
  }
}

// The status word brings the kernel's request in and takes the answer out: negative kernel errors
// are rebased, anything else becomes 0.
TAVIK_API void dstdb3(std::int32_t* record) {
  namespace cm = copy_mode_record;
  namespace sr = tavik::kernel::services_request;
  std::array<std::int32_t, sr::words> r{record[cm::status], 0, record[cm::lid], record[cm::seqno]};
  dktdb1(r.data());
  record[cm::status] = r[sr::status] < 0 ? rebase(r[sr::status]) : 0;
}

// Opens a databank for a session, looks one up or asks the kernel about a shadow, depending on the
// mode word, which also takes the answer. An open leaves traces the session needs to undo it: a
// TRS entry in a running transaction and a CLN entry in any case.
TAVIK_API void dsodb3(std::int32_t* record) {
  namespace dr = tavik::exec::databank_request;
  namespace cl = tavik::exec::cln_record;
  namespace ub = tavik::exec::usr_block;
  namespace om = tavik::services::databanks::open_mode;
  namespace ob = tavik::services::databanks::open_block;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = record[dr::usr];
  const std::int32_t kind = record[dr::mode];
  const std::int32_t did = record[dr::lid];
  const auto fail = [&](std::int32_t e) { record[dr::mode] = e; };
  // A look-up and the shadow query need no session; an open is the session's.
  if (usr <= 0 && kind != om::look_up && kind != query_shadow) return fail(invalid_system(usr));
  if (kind == query_shadow) {
    namespace sr = tavik::kernel::services_request;
    // For this kind the DCB word carries the shadow's number in and the number the kernel names
    // out; no databank is opened.
    std::array<std::int32_t, sr::words> asked{-1, 0, did, record[dr::dcb]};
    dksud1(asked.data());
    if (asked[sr::status] < 0) {
      const std::int32_t e = rebase(asked[sr::status]);
      databank_error(usr, e, did, asked[sr::sequence]);
      return fail(e);
    }
    record[dr::dcb] = asked[sr::sequence];
    record[dr::mode] = 0;
    return;
  }
  const Opened o = open_databank(kind, did);
  if (o.result > 0) {
    // The databank services' warning that the databank is not open: no file id, no DCB,
    // nothing taken. A look-up answers it as an empty success, which its callers read from
    // the DCB word; the kernel may still hold the databank by its id.
    record[dr::did] = 0;
    record[dr::dcb] = 0;
    return fail(kind == om::look_up ? 0 : o.result);
  }
  if (o.result != 0) {
    databank_error(usr, o.result, did, o.block[ob::failed_seqno]);
    if (usr > 0) w(usr, ub::rvec_tname) = o.block[ob::failed_option];
    return fail(o.result);
  }
  record[dr::did] = o.did();
  record[dr::dcb] = o.dcb();
  // A look-up ends here, before anything is noted, so there is no use to give back.
  if (kind == om::look_up) {
    record[dr::mode] = 0;
    return;
  }
  // Taken before the use is noted, so that a lack of pool space shows while the open can still be
  // undone without touching the session's chains.
  const std::int32_t entry = tavik::services::stmtpool::allocate_bytes(4 * cl::argument_words);
  const std::int32_t e = entry == 0 ? dfc::pool_exhausted : dstpstate2_c(usr) == running ? note_use(usr, o.dcb()) : 0;
  if (e != 0) {
    // Gives back the one use that open_databank took, since without a CLN entry nothing in the
    // session would record it.
    std::array<std::int32_t, cb::words> close{0, did, cb::release_one};
    dscdb2(close.data());
    tavik::services::stmtpool::free_record(entry);
    databank_error(usr, e, did, -1);
    return fail(e);
  }
  w(entry, cl::kind) = cl::kind_databank_use;
  w(entry, cl::argument) = 0;
  w(entry, cl::argument + 1) = did;
  w(entry, cl::argument + 2) = -1;
  // Linked in at the head once its words are filled, so the session's latest use comes first in
  // the chain.
  w(entry, cl::next) = w(usr, ub::cln);
  w(usr, ub::cln) = entry;
  record[dr::mode] = 0;
}

// The size request for callers with a shorter name field: it widens the record, runs dssize3 and
// copies the answer back.
TAVIK_API void dssiz3(std::int32_t* record) {
  namespace sr = size_record;
  namespace ss = short_size_record;
  std::array<std::int32_t, sr::words> full{};
  full[sr::status] = record[ss::status];
  full[sr::session] = record[ss::session];
  auto* name = reinterpret_cast<std::uint8_t*>(&full[sr::name]);
  // The rest of the wide field must be blank, because the size request strips trailing blanks and
  // also compares the name at full width.
  std::fill_n(name, sr::name_bytes, ' ');
  std::memcpy(name, &record[ss::name], ss::name_bytes);
  dssize3(full.data());
  record[ss::status] = full[sr::status];
  // Copied after a failure too; dssize3 clears the figures first, so an unknown name answers zeros
  // here.
  std::copy_n(&full[sr::figures], sr::figure_words, &record[ss::figures]);
  std::copy_n(&full[sr::more_figures], sr::figure_words, &record[ss::more_figures]);
}
