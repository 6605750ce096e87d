// dscrl2: one file operation of a databank or shadow, with its DCB kept consistent.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_open.h"
#include "runtime/platform/thread_vars.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/dbfiles_support.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::services::dbfiles {

namespace {

namespace fb = file_block;
namespace dcb = exec::dcb;
namespace sys = exec::sys;
namespace rq = kernel::open_request;
using stmtpool::w;

// Value of the DCB's access mode while one connection holds the databank for itself.
inline constexpr std::int32_t exclusive = 1;
inline constexpr std::int32_t connection_slot = 2;
inline constexpr std::int32_t minimum_size = 4;
inline constexpr std::int32_t shadow_trans_mode = 3;

using exec::rowlayer::Hold;

// How a function calls the kernel.
struct KernelCall {
  // Chooses the kernel service: dkcrd1 when true, dkopd1 when false. The mode below is passed to
  // whichever is chosen.
  bool create = false;
  std::int32_t mode = 0;
  bool sized = false;     // the block's size (else 0)
  bool at_least = false;  // a size of 0..3 is taken as 4
  bool close_after = false;
};

// Translates the caller's function number, 1 to 12, into a kernel call; any other number gives no
// value and becomes bad_function before a DCB is touched. Functions 3 and 9 apply the minimum
// size, while 4, 5 and 6 pass the size on unchanged.
std::optional<KernelCall> kernel_call(std::int32_t function, std::int32_t kind) {
  switch (function) {
    case 1:
    case 7:
    case 11:
      return KernelCall{false, 1};
    case 8:
    case 10:
      return KernelCall{false, 3};
    case 12:
      return KernelCall{false, 3, false, false, true};
    case 2:
      return KernelCall{true, 0};
    case 3:
      return KernelCall{true, kind == file_kind::copy_8 ? -6 : -1, true, true};
    case 9:
      return KernelCall{true, -2, true, true};
    case 4:
      return KernelCall{true, 0, true};
    case 5:
      return KernelCall{true, 1, true};
    case 6:
      return KernelCall{true, 2, true};
    default:
      return std::nullopt;
  }
}

// These kinds never count as the system databank's own file, so fixed tables and system record
// identifiers are left alone for them.
bool special_kind(std::int32_t kind) {
  return kind == file_kind::shadow || kind == file_kind::copy_7 || kind == file_kind::copy_8;
}

std::int32_t close_file(std::int32_t mode, std::int32_t did, std::int32_t lid, std::int32_t sequence) {
  std::array<std::int32_t, kernel::close_request::words> r{mode, did, lid, sequence};
  dkcld1(r.data());
  return r[kernel::close_request::mode];
}

// Creates the fixed tables of a new system databank, each closed again: 0 or the kernel's error.
std::int32_t create_fixed_tables(std::int32_t lid, std::span<const FixedTable> tables) {
  // Stops at the first error, leaving the tables created before it in place; the caller's undo
  // works on the DCB, not on tables.
  for (const FixedTable& t : tables) {
    namespace cb = kernel::create_block;
    std::array<std::int32_t, cb::words> c{};
    c[cb::mode] = kernel::create_mode::synchronous;
    c[cb::databank_id] = lid;
    c[cb::type_status] = t.type_status;
    c[cb::table_id] = t.tname;
    c[cb::key_length] = t.keylen;
    c[cb::record_length] = t.reclen;
    c[cb::compression] = t.compression;
    dkcrt1(c.data());
    if (c[cb::mode] != 0) return c[cb::mode];
    std::array<std::int32_t, kernel::close_block::words> close{};
    close[kernel::close_block::databank_id] = lid;
    // The entry comes from the create's answer, so the close block can be built only after dkcrt1
    // succeeded.
    close[kernel::close_block::entry] = c[cb::entry];
    close[kernel::close_block::check] = t.tname;
    dkclt1(close.data());
    if (close[kernel::close_block::mode] != 0) return close[kernel::close_block::mode];
  }
  return 0;
}

// The DCB of `lid` in its bucket (the list lock held), 0 when none; *previous its predecessor.
std::int32_t find(const stmtpool::Bucket& bucket, std::int32_t lid, std::int32_t* previous) {
  std::int32_t before = 0;
  for (std::int32_t d = *bucket.head; d != 0; before = d, d = w(d, dcb::next)) {
    if (w(d, dcb::lid) == lid) {
      *previous = before;
      return d;
    }
  }
  return 0;
}

// Reads the connection from its thread slot; if that fails the owner is 0, and the file operation
// goes on with it.
std::int32_t owner_connection() {
  std::int32_t s[2] = {};
  std::intptr_t value = 0;
  mdrthg_c(s, &value, connection_slot);
  return s[0] == 0 ? static_cast<std::int32_t>(value) : 0;
}

// Runs in steps: claim the DCB under the bucket lock, call the kernel without it, then either give
// the DCB the new file or unlink it again. Returns 0 or an error and may fill the block's seqno.
std::int32_t file_operation(std::int32_t* block) {
  const std::int32_t system = stmtpool::system_record();
  if (system == 0 || w(system, sys::dcb_list) == 0) return code::invalid_system;
  const std::int32_t function = block[fb::function];
  const std::int32_t lid = block[fb::lid];
  const std::int32_t kind = block[fb::kind];
  const std::optional<KernelCall> call = kernel_call(function, kind);
  if (!call) return code::bad_function;
  const std::int32_t owner = owner_connection();
  const stmtpool::Bucket bucket = stmtpool::bucket(w(system, sys::dcb_list), lid);

  // Step 2: the DCB found and checked or taken, or a new one.
  std::int32_t d = 0;
  bool created = false;
  bool taken = false;
  std::int32_t close_did = 0;
  {
    // The lock covers just the search and the claim. After that the refcount of 1 keeps other file
    // operations out, so the slow kernel calls run without the lock.
    Hold hold(bucket.lock);
    std::int32_t previous = 0;
    d = find(bucket, lid, &previous);
    if (d != 0) {
      if (kind == file_kind::shadow || kind == file_kind::copy_8) {
        // A shadow needs its master held exclusively, unless the whole system is exclusive or the
        // function is 10 or 12. A copy_8 passes without this test, and neither kind claims the
        // master's DCB.
        if (w(d, dcb::access_mode) != exclusive && w(system, sys::system_exclusive) == 0 && function != 10 &&
            function != 12 && kind != file_kind::copy_8) {
          return code::exclusive_required;
        }
      } else if (lid != transdb) {
        // A DCB in use is refused; one with refcount 0 is claimed by setting it to 1 under the
        // same lock, so two callers cannot both take it.
        if (w(d, dcb::refcount) > 0) return code::databank_locked;
        w(d, dcb::refcount) = 1;
        w(d, dcb::exclusive_cha) = owner;
        w(d, dcb::access_mode) = exclusive;
        // The old DID is remembered, as the file behind it has to be closed before the kernel
        // call, but outside the lock.
        close_did = w(d, dcb::did);
        taken = true;
      }
    } else if (!(kind == file_kind::shadow && function != 4 && function != 7 && function != 8 && function != 10)) {
      d = stmtpool::allocate_bytes(4 * dcb::words);
      if (d == 0) return code::pool_exhausted;
      w(d, dcb::lid) = lid;
      w(d, dcb::access_mode) = exclusive;
      w(d, dcb::master_seqno) = kind == file_kind::shadow ? 0 : block[fb::seqno];
      w(d, dcb::trans_mode) = kind == file_kind::shadow ? shadow_trans_mode : kind;
      w(d, dcb::refcount) = 1;
      w(d, dcb::exclusive_cha) = owner;
      std::memcpy(&w(d, dcb::dname), &block[fb::dname], fb::name_bytes);
      w(d, dcb::s) = 1;
      // The DCB is linked at the head of the bucket once its fields are filled, with the refcount
      // already 1, so whoever finds it next sees it as in use.
      w(d, dcb::next) = *bucket.head;
      *bucket.head = d;
      created = true;
    }
  }
  if (close_did != 0) {
    std::array<std::int32_t, 2> closed{};
    // The LOB directory belongs to the databank, so it is closed while the file is still open. The
    // DID is cleared afterwards so that the DCB does not point at a closed file.
    dsclslobdir2_c(closed.data(), d);
    close_file(kernel::databank_close::at_system_end, close_did, lid, -1);
    w(d, dcb::did) = 0;
  }

  // Step 3: the kernel call.
  std::array<std::int32_t, rq::words> r{};
  r[rq::mode] = call->mode;
  // For function 3 a size of 2 becomes 4, and so does a negative one; for function 4 a size of 2
  // stays 2. Calls that are not sized leave the pages at 0.
  if (call->sized) r[rq::pages] = call->at_least && block[fb::size] < minimum_size ? minimum_size : block[fb::size];
  r[rq::id] = lid;
  r[rq::sequence] = block[fb::seqno];
  r[rq::kind] = kind;
  std::memcpy(&r[rq::file_name], &block[fb::file_name], fb::file_name_bytes);
  std::memcpy(&r[rq::databank_name], &block[kind == file_kind::shadow ? fb::shadow_name : fb::dname],
              fb::name_bytes);
  call->create ? dkcrd1(r.data()) : dkopd1(r.data());
  std::int32_t answer = r[rq::mode];
  const std::int32_t did = r[rq::entry];
  // Remembers that a file was opened here, so that a later failure knows it has one to close.
  bool opened = answer == 0 && !call->create;
  // The kernel's timestamp error is compared in its raw form, so this test has to come before
  // rebase changes the number.
  if (function == 11 && answer == code::kernel_timestamp) {
    answer = code::old_version;
  } else if (answer != 0) {
    answer = code::rebase(answer);
  }
  if (answer == 0 && call->close_after) {
    // The file is closed right here, so opened is cleared to keep the undo step from closing it a
    // second time.
    opened = false;
    if (const std::int32_t e = close_file(kernel::databank_close::keep, did, lid, -1); e != 0) answer = code::rebase(e);
  }

  // Step 4: the fixed tables of a new system databank, and the system record's identifiers
  // of a system databank whose file changed (every function but 12, which closes the file
  // again at once).
  const bool system_file = (lid == transdb || lid == logdb) && !special_kind(kind);
  if (answer == 0 && system_file && (function == 3 || function == 9)) {
    const std::span<const FixedTable> tables =
        lid == transdb ? std::span<const FixedTable>(transdb_tables) : std::span<const FixedTable>(logdb_tables);
    if (const std::int32_t e = create_fixed_tables(lid, tables); e != 0) answer = code::rebase(e);
  }
  if (answer == 0 && system_file && !call->close_after) {
    // The identifiers are shared by the sessions, so they change under the system record's lock.
    // TRANSDB's DID is stored for SQLDB too.
    Hold hold(&w(system, sys::s));
    if (lid == transdb) {
      w(system, sys::transdb_did) = did;
      w(system, sys::sqldb_did) = did;
    } else {
      w(system, sys::logdb_did) = did;
    }
  }

  // Step 5: the DCB takes the file (one taken in step 2 as well: its old file is closed).
  if (answer == 0 && (created || taken)) {
    w(d, dcb::did) = did;
    // A caller that passed -1 gets the sequence number the kernel answered; any other value in the
    // block is kept.
    if (block[fb::seqno] == -1) block[fb::seqno] = r[rq::sequence];
    if (lid == logdb && did != 0) {
    std::array<std::int32_t, 2> opened{};
    // LOGDB's LOB directory is opened only after the DCB has its DID. Its answer becomes the
    // result, so a failure here still leads to the undo below.
    dsopnlobdir2_c(opened.data(), d, log_lobdir_tname);
    answer = opened[0];
  }
  }
  if (answer >= 0) return answer;

  // Step 6: undone.
  if (opened && (function == 1 || function == 7 || function == 8 || function == 10 || function == 11)) {
    close_file(kernel::databank_close::at_system_end, did, lid, -1);
  }
  if (created || taken) {
    // The lock was released in between and the bucket may have changed, so the DCB is searched
    // again for its current predecessor. It is unlinked and freed only if the search still finds
    // this same DCB.
    Hold hold(bucket.lock);
    std::int32_t previous = 0;
    if (find(bucket, lid, &previous) == d) {
      (previous == 0 ? *bucket.head : w(previous, dcb::next)) = w(d, dcb::next);
      stmtpool::free_record(d);
    }
  }
  return answer;
}

}  // namespace

}  // namespace tavik::services::dbfiles

// The function word is input and answer: the number of the operation goes in and 0 or the error
// comes out, so a caller must set it again before reusing the block.
TAVIK_API void dscrl2(std::int32_t* block) {
  namespace fb = tavik::services::dbfiles::file_block;
  block[fb::function] = tavik::services::dbfiles::file_operation(block);
}
