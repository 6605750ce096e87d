#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkdbfs/databank_services.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/thread_vars.h"
#include "services/databanks/databank_support.h"
#include "services/databanks/databanks.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::services::databanks {

namespace {

namespace dcb = exec::dcb;
namespace sys = exec::sys;
namespace ob = open_block;
namespace cb = close_block;
using stmtpool::w;

// Closes the databank's LOB directory table; a failure leaves nothing to undo.
void close_lob_directory_of(std::int32_t d) {
  std::array<std::int32_t, 2> closed{};
  dsclslobdir2_c(closed.data(), d);
}

inline constexpr std::int32_t kernel_band = -16140;
constexpr std::int32_t rebase(std::int32_t kernel_error) { return kernel_band + kernel_error; }

inline constexpr std::int32_t sysdb = 1;
inline constexpr std::int32_t transdb = 2;
inline constexpr std::int32_t logdb = 3;
inline constexpr std::int32_t logdb_lobdir_tname = 240;
inline constexpr std::string_view option_codes = "NTLWS";
inline constexpr std::int32_t shadow_code = 5;
inline constexpr std::int32_t shadow_in_use_code = 6;
inline constexpr std::int32_t flush_kind_databank = 3;
inline constexpr std::size_t dname_bytes = 128;
inline constexpr std::int32_t connection_slot = 2;

// The ENQ/DEQ semaphore held for the life of the object.
class Hold {
 public:
  explicit Hold(std::int32_t* lock) : lock_(lock) { mdrenq(lock_); }
  ~Hold() { mdrdeq(lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  std::int32_t* lock_;
};

// The DCB list, 0 when SYS or its list is missing.
std::int32_t dcb_list() {
  const std::int32_t system = stmtpool::system_record();
  return system == 0 ? 0 : w(system, sys::dcb_list);
}

// The DCB of `lid` in its bucket (the list lock held), 0 when none; *previous its predecessor.
std::int32_t find(std::int32_t* head, std::int32_t lid, std::int32_t* previous = nullptr) {
  std::int32_t before = 0;
  for (std::int32_t d = *head; d != 0; before = d, d = w(d, dcb::next)) {
    if (w(d, dcb::lid) == lid) {
      if (previous != nullptr) *previous = before;
      return d;
    }
  }
  return 0;
}

// Modes 7 and 9 open as 1, modes 4 and 6 as 3.
constexpr std::int32_t internal_mode(std::int32_t mode) {
  switch (mode) {
    case open_mode::exclusive_offline:
    case open_mode::exclusive_no_lobdir:
      return open_mode::exclusive;
    case open_mode::shared_4:
    case open_mode::reread:
      return open_mode::shared;
    default:
      return mode;
  }
}
constexpr bool is_exclusive(std::int32_t m) { return m == open_mode::exclusive || m == open_mode::exclusive_2; }

// Whether an open of internal mode m by `owner` may join a block of ACCESS_MODE c.
bool compatible(std::int32_t m, std::int32_t c, std::int32_t owner, std::int32_t exclusive_cha) {
  if (m + c <= open_mode::being_opened) return exclusive_cha == owner && m >= c;
  return !(is_exclusive(m) && c == open_mode::placeholder);
}

std::intptr_t thread_variable(std::int32_t slot, bool* ok) {
  std::int32_t s[2] = {};
  std::intptr_t value = 0;
  mdrthg_c(s, &value, slot);
  *ok = s[0] == 0;
  return value;
}

// The caller's connection (thread variable 2), -1 when it cannot be read.
std::int32_t caller_connection() {
  bool ok = false;
  const auto cha = static_cast<std::int32_t>(thread_variable(connection_slot, &ok));
  return ok ? cha : -1;
}

void put_text(std::int32_t* words, std::size_t bytes, std::string_view text) {
  auto* out = reinterpret_cast<char*>(words);
  std::memset(out, ' ', bytes);
  std::memcpy(out, text.data(), std::min(bytes, text.size()));
}

// Kernel open of one catalog row's file: the status, the control entry in *did.
std::int32_t open_file(std::int32_t m, std::int32_t lid, const CatalogRow& row, std::int32_t code,
                       std::int32_t* did) {
  namespace rq = kernel::open_request;
  std::array<std::int32_t, rq::words> r{};
  r[rq::mode] = m;
  r[rq::id] = lid;
  r[rq::sequence] = row.seqno;
  r[rq::kind] = code;
  put_text(&r[rq::file_name], rq::file_name_bytes, row.file_name);
  put_text(&r[rq::databank_name], rq::databank_name_bytes, row.databank_name);
  dkopd1(r.data());
  *did = r[rq::entry];
  return r[rq::mode];
}

std::int32_t close_file(std::int32_t mode, std::int32_t did, std::int32_t lid, std::int32_t sequence) {
  std::array<std::int32_t, kernel::close_request::words> r{mode, did, lid, sequence};
  dkcld1(r.data());
  return r[kernel::close_request::mode];
}

void set_offline_flags(std::int32_t lid, std::int32_t value) {
  const std::int32_t system = stmtpool::system_record();
  Hold hold(&w(system, sys::s));
  w(system, lid == sysdb ? sys::sysdb_offline : sys::database_offline) = value;
}

// What the catalog rows opened.
struct FilesOpened {
  std::int32_t error = 0;       // ends the open
  std::int32_t kept_error = 0;  // TRANSDB's master failed after an earlier file opened
  std::int32_t count = 0;
  std::int32_t master = -1;     // index of the master row
  std::int32_t did = 0;
  std::int32_t lobdir_tname = 0;
};

// Step 6 and 7 of the open: every file of the databank through the kernel.
FilesOpened open_files(std::int32_t* block, std::int32_t d, std::int32_t mode, std::int32_t m) {
  const std::int32_t lid = block[ob::lid];
  FilesOpened out;
  std::vector<CatalogRow> rows;
  const std::optional<std::int32_t> master_seqno =
      mode == open_mode::reread ? std::optional(w(d, dcb::master_seqno)) : std::nullopt;
  if (const std::int32_t e = read_catalog_rows(lid, master_seqno, rows); e != 0) {
    out.error = e;
    return out;
  }
  bool last_was_shadow = false;
  std::int32_t last_shadow_status = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CatalogRow& row = rows[i];
    const auto found = option_codes.find(row.option);
    if (found == std::string_view::npos) {
      out.error = code::bad_catalog_row;
      return out;
    }
    std::int32_t option = static_cast<std::int32_t>(found) + 1;
    const bool shadow = option == shadow_code;
    if (shadow && row.shadow_in_use) option = shadow_in_use_code;
    if (lid == sysdb || lid == logdb) {
      set_offline_flags(lid, row.offline ? 1 : 0);
    } else if (row.offline && lid > logdb && mode != open_mode::exclusive_offline) {
      out.error = code::databank_offline;
      return out;
    }
    std::int32_t did = 0;
    const std::int32_t status = open_file(m, lid, row, option, &did);
    last_was_shadow = shadow;
    if (status == 0) {
      ++out.count;
      if (!shadow) {
        out.master = static_cast<std::int32_t>(i);
        out.did = did;
      }
      last_shadow_status = 0;
      continue;
    }
    block[ob::failed_seqno] = row.seqno;
    block[ob::failed_option] = option;
    if (shadow) {
      block[ob::shadow_warning] = rebase(status);
      last_shadow_status = status;
    } else if (lid == transdb && out.count > 0) {
      close_file(kernel::databank_close::at_system_end, did, lid, row.seqno);
      out.kept_error = rebase(status);
    } else {
      out.error = rebase(status);
      return out;
    }
  }
  if (rows.empty() || last_was_shadow) {
    block[ob::failed_option] = 3;
    out.error = rows.empty()              ? code::bad_catalog_row
                : last_shadow_status == 0 ? code::started_from_shadow
                                          : rebase(last_shadow_status);
    return out;
  }
  const CatalogRow& master = rows.back();
  w(d, dcb::trans_mode) = static_cast<std::int32_t>(option_codes.find(master.option)) + 1;
  if (out.master == static_cast<std::int32_t>(rows.size()) - 1) w(d, dcb::did) = out.did;
  w(d, dcb::master_seqno) = master.seqno;
  put_text(&w(d, dcb::dname), dname_bytes, master.databank_name);
  out.lobdir_tname = lid == logdb ? logdb_lobdir_tname : master.lobdir_tname;
  return out;
}

// Gives back one use of the DCB of `lid` (close mode 0): the status.
std::int32_t release_use(std::int32_t lid) {
  std::array<std::int32_t, cb::words> close{0, lid, cb::release_one};
  dscdb2(close.data());
  return close[cb::mode];
}

// An error of steps 5 to 8: S released, files closed, the open's use given back.
void fail_open(std::int32_t* block, std::int32_t d, std::int32_t mode, std::int32_t error, std::int32_t files) {
  const std::int32_t lid = block[ob::lid];
  mdrdeq(&w(d, dcb::s));
  block[ob::files_opened] = files;
  if (mode != open_mode::reread && files > 0) close_file(kernel::databank_close::at_system_end, 0, lid, -1);
  release_use(lid);
  block[ob::mode] = error;
}

void open_databank(std::int32_t* block) {
  const std::int32_t mode = block[ob::mode];
  const std::int32_t lid = block[ob::lid];
  const std::int32_t list = dcb_list();
  if (list == 0) {
    block[ob::mode] = stmtpool::code::invalid_system;
    block[ob::failed_seqno] = -1;
    return;
  }
  const std::int32_t m = internal_mode(mode);
  // An error that no file's open caused names no file; a look-up changes nothing.
  if (mode != open_mode::look_up) block[ob::failed_seqno] = -1;
  // Every open reads the caller's connection: a shared open joins a block held
  // exclusively only when it comes from the holder.
  const std::int32_t owner = caller_connection();
  const stmtpool::Bucket bucket = stmtpool::bucket(list, lid);
  std::int32_t d = 0;
  std::int32_t found_mode = 0;
  // A re-reading open of a block that is there keeps no use for its caller, but counts one
  // while it works on the block: a close of the last other user, or a discarding close,
  // must not free the block while this open waits on or holds its S.
  bool pinned = false;
  {
    mdrenq(bucket.lock);
    d = find(bucket.head, lid);
    if (d == 0) {
      if (mode == open_mode::look_up) {
        mdrdeq(bucket.lock);
        return;
      }
      d = stmtpool::allocate_bytes(4 * dcb::words);
      if (d == 0) {
        mdrdeq(bucket.lock);
        block[ob::mode] = stmtpool::code::pool_exhausted;
        block[ob::failed_seqno] = -1;
        return;
      }
      w(d, dcb::s) = 0;  // held by its creator until the file is open
      w(d, dcb::next) = *bucket.head;
      *bucket.head = d;
      found_mode = is_exclusive(m) ? m : open_mode::being_opened;
      w(d, dcb::access_mode) = found_mode;
      if (is_exclusive(m)) w(d, dcb::exclusive_cha) = owner;
      w(d, dcb::refcount) = 1;
      w(d, dcb::lid) = lid;
      mdrdeq(bucket.lock);
    } else {
      found_mode = w(d, dcb::access_mode);
      if (mode == open_mode::look_up) {
        block[ob::mode] = 0;
        block[ob::did] = w(d, dcb::did);
        block[ob::dcb] = d;
        mdrdeq(bucket.lock);
        return;
      }
      // A re-reading open is a shared one: it too stays out of a block that another
      // connection holds exclusively, whose uses must all be the holder's.
      if (!compatible(m, found_mode, owner, w(d, dcb::exclusive_cha))) {
        mdrdeq(bucket.lock);
        block[ob::mode] = code::databank_locked;
        return;
      }
      ++w(d, dcb::refcount);
      pinned = mode == open_mode::reread;
      mdrdeq(bucket.lock);
      if (mode != open_mode::reread && m >= found_mode) {
        block[ob::mode] = 0;
        block[ob::did] = w(d, dcb::did);
        block[ob::dcb] = d;
        return;
      }
      // Waits for a concurrent opener to finish its files.
      mdrenq(&w(d, dcb::s));
      if (is_exclusive(m)) {
        bool refused = false;
        {
          Hold hold(bucket.lock);
          refused = !compatible(m, w(d, dcb::access_mode), owner, w(d, dcb::exclusive_cha));
        }
        if (refused) {
          fail_open(block, d, mode, code::databank_locked, 0);
          return;
        }
      }
    }
  }
  // S is held from here on.
  FilesOpened files;
  if (w(d, dcb::did) == 0 || mode == open_mode::reread) {
    files = open_files(block, d, mode, m);
    if (files.error == 0 && mode != open_mode::exclusive_no_lobdir && files.lobdir_tname != 0) {
      std::array<std::int32_t, 2> s{};
      dsopnlobdir2_c(s.data(), d, files.lobdir_tname);
      files.error = s[0];
    }
    if (files.error != 0) {
      fail_open(block, d, mode, files.error, files.count);
      return;
    }
    block[ob::files_opened] = files.count;
  }
  if (m < found_mode) {
    Hold hold(bucket.lock);
    w(d, dcb::access_mode) = m;
    if (is_exclusive(m)) w(d, dcb::exclusive_cha) = owner;
  }
  mdrdeq(&w(d, dcb::s));
  block[ob::did] = w(d, dcb::did);
  block[ob::dcb] = d;
  std::int32_t answer = files.kept_error;
  if (answer == 0 && lid == transdb && block[ob::shadow_warning] != code::remote_transdb) {
    answer = block[ob::shadow_warning];
  }
  if (pinned) {
    // When the others have left meanwhile this was the last use: the block goes now.
    if (const std::int32_t e = release_use(lid); e != 0 && answer == 0) answer = e;
  }
  block[ob::mode] = answer;
}

// Unlinks the DCB `d` from its bucket (the list lock held).
void unlink(std::int32_t* head, std::int32_t d, std::int32_t previous) {
  (previous == 0 ? *head : w(previous, dcb::next)) = w(d, dcb::next);
}

void free_dcb(std::int32_t d) {
  w(d, dcb::did) = 0;
  w(d, dcb::lid) = 0;
  stmtpool::free_record(d);
}

std::int32_t close_everything(std::int32_t list) {
  const stmtpool::Bucket first = stmtpool::bucket_at(list, 0);
  Hold hold(first.lock);
  std::int32_t answer = 0;
  for (std::int32_t k = 0; k < w(list, exec::hash_list::bucket_count); ++k) {
    std::int32_t* head = stmtpool::bucket_at(list, k).head;
    for (std::int32_t d = *head; d != 0;) {
      const std::int32_t next = w(d, dcb::next);
      const std::int32_t access = w(d, dcb::access_mode);
      if (access < open_mode::placeholder) {
        close_lob_directory_of(d);
        if (w(d, dcb::did) != 0) {
          const std::int32_t e =
              close_file(access == open_mode::shared_4 ? 2 : 0, w(d, dcb::did), w(d, dcb::lid), -1);
          if (e != 0 && answer == 0) answer = rebase(e);
        }
      }
      free_dcb(d);
      d = next;
    }
    *head = 0;
  }
  return answer;
}

// Whether a discarding close (modes 1 and 3) may take the block `d` away (the list lock
// held). Its caller gives up its own use with it; any other use belongs to an opener that
// keeps the block's index and may be waiting on its S. That is sound only when no other
// use is left, or when every use is the caller's connection's: it holds the block
// exclusively (other connections' opens are refused), or the system is exclusive.
bool may_discard(std::int32_t d) {
  if (w(d, dcb::refcount) <= 1) return true;
  if (w(stmtpool::system_record(), sys::system_exclusive) != 0) return true;
  return is_exclusive(w(d, dcb::access_mode)) && w(d, dcb::exclusive_cha) == caller_connection();
}

std::int32_t close_databank(std::int32_t* block) {
  const std::int32_t list = dcb_list();
  if (list == 0) return stmtpool::code::invalid_system;
  const std::int32_t mode = block[cb::mode];
  if (mode < 0 || mode > 3) return code::bad_close_mode;
  if (mode == 2) return close_everything(list);
  const std::int32_t lid = block[cb::lid];
  const std::int32_t value = block[cb::value];
  const stmtpool::Bucket bucket = stmtpool::bucket(list, lid);
  std::int32_t d = 0;
  bool unlinked = false;
  {
    Hold hold(bucket.lock);
    std::int32_t previous = 0;
    d = find(bucket.head, lid, &previous);
    if (d == 0) return code::no_dcb;
    // Refused before anything changes, so that the databank stays usable.
    if (mode == 3 && value < 0 && w(d, dcb::access_mode) != open_mode::exclusive &&
        w(stmtpool::system_record(), sys::system_exclusive) == 0) {
      return code::exclusive_required;
    }
    // The blocks of SYSDB, TRANSDB and LOGDB serve the system and every session: a discarding
    // close of one of their copies (an online backup's) takes that copy alone away and keeps
    // the block. A close that kept the copy attached would leave its file open and its entry
    // in the databank's chain, where the next backup copy of the same number would find it.
    const bool copy_of_shared = value >= 0 && lid >= sysdb && lid <= logdb;
    if (mode != 0 && !copy_of_shared && !may_discard(d)) return code::exclusive_required;
    // Deleting one copy leaves the databank and its other files open as they are.
    if (mode == 3 && value >= 0) {
      const std::int32_t e =
          w(d, dcb::did) == 0 ? 0 : close_file(kernel::databank_close::remove_file, w(d, dcb::did), lid, value);
      return e == 0 ? 0 : rebase(e);
    }
    if (value < 0) --w(d, dcb::refcount);
    if (w(d, dcb::refcount) < 1 || (mode != 0 && !copy_of_shared)) {
      unlink(bucket.head, d, previous);
      unlinked = true;
    }
  }
  if (unlinked) close_lob_directory_of(d);
  std::int32_t answer = 0;
  const std::int32_t access = w(d, dcb::access_mode);
  if (mode == 3 && value < 0) {
    namespace rr = kernel::root_request;
    std::array<std::int32_t, rr::words> r{};
    r[rr::function] = kernel::root_function::registry_delete;
    r[rr::entry] = w(d, dcb::did);
    r[rr::id] = lid;
    r[rr::sequence] = -1;
    dkroo1(r.data());
    if (r[rr::function] < 0) answer = rebase(r[rr::function]);
    if (access < open_mode::placeholder && w(d, dcb::did) != 0) {
      const std::int32_t e = close_file(kernel::databank_close::remove_file, w(d, dcb::did), lid, -1);
      if (e != 0 && answer == 0) answer = rebase(e);
    }
  } else if ((unlinked || value >= 0) && w(d, dcb::did) != 0) {
    // A block that stays linked after releasing one reference keeps its file open.
    const std::int32_t close_mode = mode == 1                          ? kernel::databank_close::at_system_end
                                    : access == open_mode::shared_4 ? kernel::databank_close::keep_2
                                                                     : kernel::databank_close::keep;
    const std::int32_t e = close_file(close_mode, w(d, dcb::did), lid, value);
    if (e != 0) answer = rebase(e);
  }
  if (unlinked) free_dcb(d);
  return answer;
}

}  // namespace

std::int32_t bind_placeholder(std::int32_t lid, std::int32_t handle) {
  const std::int32_t list = dcb_list();
  if (list == 0) return stmtpool::code::invalid_system;
  const stmtpool::Bucket bucket = stmtpool::bucket(list, lid);
  Hold hold(bucket.lock);
  std::int32_t d = find(bucket.head, lid);
  if (d == 0) {
    d = stmtpool::allocate_bytes(4 * dcb::words);
    if (d == 0) return stmtpool::code::pool_exhausted;
    w(d, dcb::s) = 1;
    w(d, dcb::lid) = lid;
    w(d, dcb::access_mode) = open_mode::placeholder;
    put_text(&w(d, dcb::dname), dname_bytes, "");
    w(d, dcb::next) = *bucket.head;
    *bucket.head = d;
  }
  // The handle's DCB word is the one the row layer gives back when the handle ends.
  if (w(handle, exec::rath::next) == 0) {
    w(handle, exec::rath::next) = d;
    ++w(d, dcb::refcount);
  }
  return 0;
}

}  // namespace tavik::services::databanks

namespace db = tavik::services::databanks;

TAVIK_API void dsodl2(std::int32_t* block) { db::open_databank(block); }

TAVIK_API void dsodb2(std::int32_t* block) {
  namespace ob = db::open_block;
  const std::int32_t mode = block[ob::mode];
  if (mode == db::open_mode::exclusive || mode == db::open_mode::exclusive_offline ||
      mode == db::open_mode::exclusive_no_lobdir) {
    if (db::thread_record() == 0) {
      block[ob::mode] = db::code::no_thread_variable;
      block[ob::failed_seqno] = -1;
      return;
    }
    std::int32_t uses = 0;
    dsdcbuc2_c(&uses, block[ob::lid]);
    if (uses > 0) {
      std::int32_t status[2] = {0, 0};
      dsfsh2_c(status, db::flush_kind_databank, block[ob::lid]);
      uses = std::min(status[0], 0);
    }
    if (uses < 0) {
      block[ob::mode] = uses;
      block[ob::failed_seqno] = -1;
      return;
    }
  }
  db::open_databank(block);
}

TAVIK_API void dscdb2(std::int32_t* block) { block[db::close_block::mode] = db::close_databank(block); }

TAVIK_API void dsdcbuc2_c(std::int32_t* out, std::int32_t lid) {
  const std::int32_t list = db::dcb_list();
  if (list == 0) {
    *out = tavik::services::stmtpool::code::invalid_system;
    return;
  }
  const tavik::services::stmtpool::Bucket bucket = tavik::services::stmtpool::bucket(list, lid);
  db::Hold hold(bucket.lock);
  const std::int32_t d = db::find(bucket.head, lid);
  *out = d == 0 ? 0 : tavik::services::stmtpool::w(d, tavik::exec::dcb::refcount);
}

TAVIK_API void dsdcbuc2(std::int32_t* out, const std::int32_t* lid) { dsdcbuc2_c(out, *lid); }
