// The log reader requests (see utility_requests.h): a reader of the log databank's log
// table, its search for committed transactions and the reading of their records.
#include "server/requests/utility_requests.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/statement_close.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "types/cast/xid_text.h"

namespace tavik::server::requests::log_reading {
namespace {

namespace ub = exec::usr_block;
namespace lr = log_reader;
namespace tb = services::dbfiles::table_block;
namespace er = kernel::ws::end_record;
namespace uc = utility::code;
using services::stmtpool::w;

constexpr std::int32_t rebase = 16140;
constexpr std::int32_t commit_type = 21;
constexpr std::int32_t kernel_end = 4;  // the sequential read's answer at the end of the table
constexpr std::int32_t shared_open = 3;
constexpr std::int32_t mark_bytes = 16;
constexpr std::int32_t old_protocol = 36;  // channels below this level take the shorter reply
constexpr std::int32_t find_capacity = 113;
constexpr std::int32_t reply_area_header = 3;  // words 5..7, which word 5's count leaves out

// An open transaction the search met: {next, transaction number, position (two words)}.
namespace open_entry {
constexpr std::int32_t next = 0;
constexpr std::int32_t transaction = 1;
constexpr std::int32_t position = 2;
constexpr std::int32_t words = 4;
}  // namespace open_entry

// Request words, counted from the status word (request word 2).
constexpr std::int32_t reader_word(std::int32_t k) { return k - 2; }

void log_error(std::int32_t usr, std::int32_t e) {
  w(usr, ub::rvec_rcode) = e;
  w(usr, ub::rvec_lid) = lr::log_databank;
  w(usr, ub::rvec_seqno) = -1;
  w(usr, ub::rvec_bitvec) = exec::dscsu2[exec::su::class_4];
}

// A handle of the client's names a reader of the pool, checked before any word of it is read.
bool valid_reader(std::int32_t reader) {
  const auto record_of = [](std::int32_t p, std::int32_t words) {
    return p > 0 && sql_pool_record_words(dbdyn2, p) >= words;
  };
  return record_of(reader, lr::words) && w(reader, lr::self) == reader &&
         record_of(w(reader, lr::kernel_buffer), tb::words) &&
         w(w(reader, lr::kernel_buffer), tb::lid) == lr::log_databank;
}

std::int32_t channel_of(std::int32_t usr) { return w(usr, ub::cha); }

// The channel's cancel of the request it serves.
bool cancelled(std::int32_t channel) {
  if (channel == 0) return false;
  const std::int32_t reqno = std::atomic_ref<std::int32_t>(w(channel, exec::cha::reqno)).load();
  return reqno != 0 && std::atomic_ref<std::int32_t>(w(channel, exec::cha::reqno_cancel)).load() == reqno;
}

// INTERRUPT_MODE 2 while a read runs, 0 at every return.
class Interruptible {
 public:
  explicit Interruptible(std::int32_t channel) : channel_(channel) {
    if (channel_ != 0) w(channel_, exec::cha::interrupt_mode) = exec::interrupt_cancel_only;
  }
  ~Interruptible() {
    if (channel_ != 0) w(channel_, exec::cha::interrupt_mode) = exec::interrupt_none;
  }
  Interruptible(const Interruptible&) = delete;
  Interruptible& operator=(const Interruptible&) = delete;

 private:
  std::int32_t channel_;
};

// The reader's view of its kernel buffer.
struct Reader {
  std::int32_t handle;
  std::int32_t* buffer() const { return &w(w(handle, lr::kernel_buffer), 0); }
  const std::int32_t* record() const { return buffer() + tb::record; }
  std::int32_t record_words() const { return buffer()[tb::length]; }
  std::int32_t& at(std::int32_t k) const { return w(handle, k); }

  void position_to(std::int32_t field, std::int32_t page, std::int32_t position) const {
    at(field) = page;
    at(field + 1) = position;
  }
  // Reads the record after the buffer's position: 0, kernel_end or a kernel error; the
  // position before the read in page and position.
  std::int32_t read(std::int32_t& page, std::int32_t& position) const {
    std::int32_t* b = buffer();
    page = b[tb::page];
    position = b[tb::position];
    b[kernel::seq::block::mode] = kernel::seq::read_advance;
    b[tb::length] = tb::read_buffer_words;
    dkgns1(b);
    return b[kernel::seq::block::mode];
  }
  void seek(std::int32_t field) const {
    buffer()[tb::page] = at(field);
    buffer()[tb::position] = at(field + 1);
  }
  // Whether a data record passes the table filter and the second filter.
  bool passes() const {
    const std::int32_t* r = record();
    const std::int32_t type = r[0];
    if (at(lr::table_filter) != 0 && r[2] != at(lr::table_filter)) return false;
    if (at(lr::second_filter) != 0) {
      const bool has_word_5 = type < 12 || type == 23 || type == 24;
      if (!has_word_5 || r[5] != at(lr::second_filter)) return false;
    }
    return true;
  }
};

std::int32_t* find_open(std::int32_t reader, std::int32_t transaction) {
  std::int32_t* link = &w(reader, lr::open_transactions);
  while (*link != 0 && w(*link, open_entry::transaction) != transaction) link = &w(*link, open_entry::next);
  return link;
}

// The commit mark's 16 bytes after `mark` (compared byte by byte, unsigned).
bool after(const std::int32_t* commit, const std::int32_t* mark) {
  return std::memcmp(commit + er::time_stamp, mark, mark_bytes) > 0;
}

// The result of a kernel answer during a scan: 2 at the end, the re-based error otherwise.
std::int32_t scan_end(std::int32_t usr, std::int32_t s) {
  if (s > 0) return uc::end_of_log;
  const std::int32_t e = s - rebase;
  log_error(usr, e);
  return e;
}

void free_open_list(std::int32_t reader) {
  services::stmtpool::free_chain(w(reader, lr::open_transactions));
}

// Notes a transaction met open at the log position (page, position) at the head of the
// reader's open list; false (logged) when the pool has no room for the entry.
bool remember_open(std::int32_t usr, const Reader& rd, std::int32_t transaction, std::int32_t page,
                   std::int32_t position) {
  const std::int32_t e = services::stmtpool::allocate_bytes(4 * open_entry::words);
  if (e == 0) {
    log_error(usr, uc::pool_exhausted);
    return false;
  }
  w(e, open_entry::transaction) = transaction;
  w(e, open_entry::position) = page;
  w(e, open_entry::position + 1) = position;
  w(e, open_entry::next) = w(rd.handle, lr::open_transactions);
  w(rd.handle, lr::open_transactions) = e;
  return true;
}

// Mode 2: the restart position from the start of the log up to the restart end mark.
std::int32_t restart_position(std::int32_t usr, const Reader& rd) {
  rd.position_to(lr::restart_position, 0, 0);
  rd.position_to(lr::position, 0, 0);
  rd.seek(lr::position);
  const std::int32_t channel = channel_of(usr);
  std::int32_t page = 0;
  std::int32_t position = 0;
  for (;;) {
    const std::int32_t s = rd.read(page, position);
    if (s != 0) return s == kernel_end ? 1 : scan_end(usr, s);
    if (cancelled(channel)) return uc::cancelled;
    const std::int32_t* r = rd.record();
    std::int32_t* link = find_open(rd.handle, r[1]);
    if (r[0] == commit_type) {
      if (after(r, &rd.at(lr::restart_mark))) {
        // The oldest transaction still open is the last one added.
        std::int32_t oldest = 0;
        for (std::int32_t e = rd.at(lr::open_transactions); e != 0; e = w(e, open_entry::next)) oldest = e;
        if (oldest != 0) {
          rd.position_to(lr::restart_position, w(oldest, open_entry::position), w(oldest, open_entry::position + 1));
          rd.position_to(lr::position, w(oldest, open_entry::position), w(oldest, open_entry::position + 1));
        }
        return 0;
      }
      if (*link != 0) {
        const std::int32_t e = *link;
        *link = w(e, open_entry::next);
        services::stmtpool::free_record(e);
      }
      continue;
    }
    if (*link != 0) continue;
    if (!remember_open(usr, rd, r[1], page, position)) return uc::pool_exhausted;
  }
}

// Modes 0 and 1: the next committed transaction that the filters let pass.
std::int32_t next_transaction(std::int32_t* r, std::int32_t usr, const Reader& rd, std::int32_t protocol) {
  // A transaction found before and not read to its commit is passed over: the search goes
  // on from its first record, and would otherwise find it again and again.
  const std::int32_t passed_over = rd.at(lr::transaction);
  rd.at(lr::transaction) = 0;
  rd.seek(lr::position);
  const std::int32_t channel = channel_of(usr);
  std::int32_t page = 0;
  std::int32_t position = 0;
  for (;;) {
    const std::int32_t s = rd.read(page, position);
    if (s != 0) return s == kernel_end ? uc::end_of_log : scan_end(usr, s);
    if (cancelled(channel)) return uc::cancelled;
    const std::int32_t* rec = rd.record();
    if (passed_over != 0 && rec[1] == passed_over) continue;
    std::int32_t* link = find_open(rd.handle, rec[1]);
    if (rec[0] != commit_type) {
      if (*link != 0 || !rd.passes()) continue;
      if (!remember_open(usr, rd, rec[1], page, position)) return uc::pool_exhausted;
      continue;
    }
    if (after(rec, &rd.at(lr::search_mark))) return 1;
    if (*link == 0) continue;
    const std::int32_t entry = *link;
    *link = w(entry, open_entry::next);
    const std::int32_t first_page = w(entry, open_entry::position);
    const std::int32_t first_position = w(entry, open_entry::position + 1);
    services::stmtpool::free_record(entry);
    const std::int32_t filter = rd.at(lr::commit_filter);
    if (filter != 0 && filter != rec[er::user] && filter != rec[er::program]) continue;

    r[reader_word(8)] = rec[er::user];
    r[reader_word(9)] = rec[er::program];
    r[reader_word(10)] = rec[1];
    r[reader_word(11)] = rec[er::read_count];
    r[reader_word(12)] = 0;
    if (protocol < old_protocol) {
      std::memcpy(&r[reader_word(13)], rec + er::time_stamp, mark_bytes);
    } else {
      r[reader_word(13)] = 0;
      std::memcpy(&r[reader_word(14)], rec + er::time_stamp, mark_bytes);
      if (rec[er::xid_length] > 0) {
        std::int32_t k = er::databanks;
        const std::int32_t length = rd.record_words();
        while (k < length && rec[k] >= 0) k += kernel::ws::databank_item::words;
        const std::int32_t xid = k + 1;
        constexpr std::int32_t xid_words = 35;  // 140 bytes
        if (k < length && xid + xid_words <= length) {
          std::array<char, 400> text{};
          const std::int32_t n = dgccxid0(text.data(), rec + xid);
          // The reply area holds the capacity's words from word 5.
          const std::int32_t room = 4 * (r[reader_word(7)] + 5 - 18);
          const std::int32_t kept = std::clamp(n, 0, room);
          std::memcpy(&r[reader_word(18)], text.data(), static_cast<std::size_t>(kept));
          r[reader_word(13)] = kept;
          r[reader_word(5)] = (kept + 15) / 4 + 10;
        }
      }
    }
    rd.position_to(lr::position, first_page, first_position);
    rd.at(lr::transaction) = rec[1];
    return 0;
  }
}

}  // namespace

void open_reader(std::int32_t* r) {
  namespace cl = exec::cln_record;
  namespace ob = services::databanks::open_block;
  const std::int32_t usr = r[1];
  if (services::stmtpool::system_record() == 0 || usr <= 0) {
    dssec2(r);
    return;
  }
  if (r[0] != 1) {
    r[0] = uc::bad_reader_mode;
    w(usr, ub::rvec_rcode) = r[0];
    return;
  }
  const std::int32_t reader = services::stmtpool::allocate_bytes(4 * lr::words);
  const std::int32_t buffer = services::stmtpool::allocate_bytes(4 * tb::words);
  const std::int32_t entry = services::stmtpool::allocate_bytes(4 * cl::words);
  const auto fail = [&](std::int32_t e) {
    for (const std::int32_t p : {reader, buffer, entry}) {
      if (p != 0) services::stmtpool::free_record(p);
    }
    log_error(usr, e);
    r[0] = e;
  };
  if (reader == 0 || buffer == 0 || entry == 0) return fail(uc::pool_exhausted);
  std::array<std::int32_t, ob::words> look{services::databanks::open_mode::look_up, lr::log_databank, 0, 0, -1, 0, 0, 0};
  dsodb2(look.data());
  if (look[ob::mode] != 0) return fail(look[ob::mode] > 0 ? uc::unknown_databank : look[ob::mode]);
  std::fill_n(&w(reader, 0), lr::words, 0);
  std::fill_n(&w(buffer, 0), tb::words, 0);
  namespace o = kernel::open_block;
  std::int32_t* b = &w(buffer, 0);
  b[o::mode] = shared_open;
  b[o::databank_id] = lr::log_databank;
  b[o::type] = services::dbfiles::sequential_open_type;
  b[o::table_id] = services::dbfiles::log_tname;
  dkopt1(b);
  if (b[o::mode] != 0) return fail(uc::log_not_opened);
  b[tb::lid] = lr::log_databank;
  b[tb::page] = 0;
  b[tb::position] = 0;
  w(reader, lr::kernel_buffer) = buffer;
  w(reader, lr::self) = reader;
  w(entry, cl::kind) = cl::kind_request_close;
  w(entry, cl::argument) = reader;
  w(entry, cl::next) = w(usr, ub::cln);
  w(usr, ub::cln) = entry;
  r[2] = reader;
  r[0] = 0;
}

void find_transaction(std::int32_t* r) {
  const std::int32_t usr = r[1];
  const std::int32_t channel = usr > 0 ? channel_of(usr) : 0;
  // The reply's length counts word 5, which no refusal may leave as the client sent it.
  r[reader_word(5)] = 0;
  const Interruptible interruptible(channel);
  if (services::stmtpool::system_record() == 0 || usr <= 0 || !valid_reader(r[reader_word(4)])) {
    dssec2(r);
    return;
  }
  const Reader rd{r[reader_word(4)]};
  const std::int32_t mode = r[0];
  if (mode == 2 || mode == 3) {
    r[reader_word(5)] = 3;
    r[reader_word(6)] = 3;
  } else {
    if (r[reader_word(7)] < find_capacity) {
      r[0] = uc::reply_too_small;
      w(usr, ub::rvec_rcode) = r[0];
      return;
    }
    const std::int32_t protocol = channel != 0 ? w(channel, exec::cha::protocol_version) : old_protocol;
    r[reader_word(5)] = protocol < old_protocol ? 12 : 113;
    r[reader_word(6)] = protocol < old_protocol ? 8 : 9;
  }
  // The mark in the area: the four words from word 8 + word 9, when word 9 + 1 lies below
  // word 8 (the dispatcher has checked that they arrived).
  const bool has_mark = r[reader_word(9)] >= 0 && r[reader_word(9)] + 1 < r[reader_word(8)];
  const std::int32_t* mark = has_mark ? &r[reader_word(8) + r[reader_word(9)]] : nullptr;
  std::int32_t result = 0;
  bool keep_list = false;
  if (mode != 0) rd.at(lr::transaction) = 0;
  switch (mode) {
    case 2:
      free_open_list(rd.handle);
      if (mark == nullptr) {
        std::fill_n(&rd.at(lr::restart_mark), lr::mark_words, 0);
        rd.position_to(lr::position, 0, 0);
        rd.position_to(lr::restart_position, 0, 0);
        result = mode;
        break;
      }
      std::copy_n(mark, lr::mark_words, &rd.at(lr::restart_mark));
      result = restart_position(usr, rd);
      break;
    case 3:
      rd.position_to(lr::position, rd.at(lr::restart_position), rd.at(lr::restart_position + 1));
      result = mode;
      break;
    default: {
      if (mode == 1) {
        rd.at(lr::table_filter) = r[reader_word(11)];
        rd.at(lr::second_filter) = r[reader_word(12)];
        rd.at(lr::commit_filter) = r[reader_word(13)];
        rd.position_to(lr::position, rd.at(lr::restart_position), rd.at(lr::restart_position + 1));
        if (mark != nullptr) {
          std::copy_n(mark, lr::mark_words, &rd.at(lr::search_mark));
        } else {
          std::fill_n(reinterpret_cast<std::uint8_t*>(&rd.at(lr::search_mark)), mark_bytes, 0xFF);
        }
        free_open_list(rd.handle);
      }
      const std::int32_t protocol = channel != 0 ? w(channel, exec::cha::protocol_version) : old_protocol;
      result = next_transaction(r, usr, rd, protocol);
      keep_list = result == 0;
      // The reply is word 8 on plus word 5's words, the client's buffer word 5 on plus the
      // capacity's: word 5 may not pass the capacity less the area's three leading words.
      r[reader_word(5)] = std::min(r[reader_word(5)], r[reader_word(7)] - reply_area_header);
      break;
    }
  }
  if (!keep_list) free_open_list(rd.handle);
  r[0] = result;
}

void read_record(std::int32_t* r) {
  const std::int32_t usr = r[1];
  const std::int32_t channel = usr > 0 ? channel_of(usr) : 0;
  r[reader_word(5)] = 0;
  r[reader_word(6)] = 10;
  const Interruptible interruptible(channel);
  if (services::stmtpool::system_record() == 0 || usr <= 0 || !valid_reader(r[reader_word(4)])) {
    dssec2(r);
    return;
  }
  const std::int64_t capacity = (std::int64_t{r[reader_word(7)]} - 10) * 4;
  const auto fail = [&](std::int32_t e) {
    w(usr, ub::rvec_rcode) = e;
    r[0] = e;
  };
  if (capacity < 0) return fail(uc::reply_too_small);
  r[reader_word(5)] = 10;
  const Reader rd{r[reader_word(4)]};
  const std::int32_t transaction = rd.at(lr::transaction);
  if (transaction == 0) {
    r[0] = uc::end_of_log;
    return;
  }
  rd.seek(lr::position);
  std::int32_t page = 0;
  std::int32_t position = 0;
  for (;;) {
    const std::int32_t s = rd.read(page, position);
    if (s != 0) {
      r[0] = s == kernel_end ? uc::end_of_log : scan_end(usr, s);
      return;
    }
    if (cancelled(channel)) return fail(uc::cancelled);
    const std::int32_t* rec = rd.record();
    if (rec[1] != transaction) continue;
    if (rec[0] == commit_type) {
      rd.position_to(lr::position, rd.buffer()[tb::page], rd.buffer()[tb::position]);
      rd.at(lr::transaction) = 0;
      r[0] = 1;
      return;
    }
    if (rd.passes()) break;
  }
  rd.position_to(lr::position, rd.buffer()[tb::page], rd.buffer()[tb::position]);
  const std::int32_t* rec = rd.record();
  const std::int32_t type = rec[0];
  r[reader_word(8)] = transaction;
  r[reader_word(9)] = type;
  r[reader_word(14)] = rec[9];
  r[reader_word(12)] = 0;
  // Bytes from the record into the reply from word 15, when they fit the capacity.
  const auto bytes = [&](std::int32_t from, std::int32_t n) {
    if (n > capacity) return false;
    std::memcpy(&r[reader_word(15)], rec + from, static_cast<std::size_t>(n));
    return true;
  };
  if (type >= 1 && type <= 4) {
    const std::int32_t length = rec[7];
    r[reader_word(10)] = rec[2];
    r[reader_word(11)] = rec[5];
    r[reader_word(12)] = length;
    if (length < 0 || length > 4 * (rd.record_words() - 10) || !bytes(10, length)) return fail(uc::reply_too_small);
    r[reader_word(5)] = (length - 1) / 4 + 11;
  } else if (type == 5 || (type >= 6 && type <= 11) || type == 23) {
    r[reader_word(10)] = rec[2];
    r[reader_word(11)] = rec[5];
    if (type >= 6) r[reader_word(12)] = rec[3];
    if (type == 11 || type == 23) r[reader_word(13)] = rec[10];
  } else if (type == 12) {
    r[reader_word(10)] = rec[2];
    r[reader_word(12)] = rec[3];
    if (!bytes(5, 384)) return fail(uc::reply_too_small);
    r[reader_word(5)] = 106;
  } else if (type >= 13 && type <= 15) {
    r[reader_word(10)] = rec[2];
    r[reader_word(12)] = rec[3];
    r[reader_word(13)] = type == 15 ? rec[4] : rec[5];
    if (!bytes(5, 16)) return fail(uc::reply_too_small);
    r[reader_word(5)] = 14;
  } else if (type >= 16 && type <= 20) {
    r[reader_word(10)] = rec[2];
    r[reader_word(12)] = rec[3];
    if (type == 18 || type == 19) {
      if (!bytes(4, 128)) return fail(uc::reply_too_small);
      r[reader_word(5)] = 42;
    } else if (type == 20) {
      if (!bytes(4, 384)) return fail(uc::reply_too_small);
      r[reader_word(5)] = 106;
    }
  } else if (type == 24) {
    r[reader_word(10)] = rec[2];
    r[reader_word(11)] = rec[5];
    r[reader_word(12)] = rec[3];
    r[reader_word(15)] = rec[8];
    r[reader_word(16)] = rec[13];
    r[reader_word(17)] = rec[16];
    r[reader_word(5)] = 13;
  }
  r[0] = 0;
}

}  // namespace tavik::server::requests::log_reading

TAVIK_API void dsopl3(std::int32_t* record) { tavik::server::requests::log_reading::open_reader(record); }
TAVIK_API void dxopl3(std::int32_t* record) { dsopl3(record); }
TAVIK_API void dxwrlt3(std::int32_t* record) { tavik::server::requests::log_reading::find_transaction(record); }
TAVIK_API void dxwrlr3(std::int32_t* record) { tavik::server::requests::log_reading::read_record(record); }
TAVIK_API void dxcll3(std::int32_t* record) { dscll3(record); }
