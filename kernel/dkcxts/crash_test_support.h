// Crash test support: the kernel as a forked process runs it, the messages such a
// process sends its parent through a pipe, and the model of the tables' contents.
//
// Every kernel call is made in a child process: a worker runs random transactions until
// it is killed, a checker reopens the databanks after it (restart, replay, verification)
// and reports what it finds. The parent holds no kernel state, so a child killed at any
// moment leaves nothing behind but the files.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dksizs/kernel_sizing.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dktras/write_set_layout.h"
#include "kernel/dkveds/verification.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/text/event_log.h"

namespace tavik::kernel::crash {

// Keys are stored most significant byte first, so that they order as the integers.
inline void put_big_endian(std::uint8_t* at, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (24 - 8 * i));
}
inline std::int32_t big_endian(const std::uint8_t* at) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u = u << 8 | at[i];
  return static_cast<std::int32_t>(u);
}

// --- The databanks and their tables ----------------------------------------------------------

inline constexpr std::int32_t bank = 5;  // the user databank
inline constexpr std::int32_t system_stamp = 4711;

// The user tables: 4-byte big-endian keys; the record holds the key, the value and bytes
// that follow from the value, so that a record torn by a crash shows. The record lengths
// give one table few and one many records per page, so that splits and merges happen.
struct TableShape {
  std::int32_t id;
  std::int32_t record_bytes;
};
inline constexpr std::array<TableShape, 3> tables{{{500, 8}, {501, 60}, {502, 400}}};
inline constexpr std::int32_t key_bytes = 4;
inline constexpr std::int32_t keys_per_table = 150;
inline constexpr std::int32_t value_offset = 4;  // bytes: the value follows the key

// LOBs: a LOB directory table whose model key k holds the LOB of value v, LOB id
// (1, k, v); its length and bytes follow from v. A LOB is replaced by a delete of its
// directory records and the insert of a new LOB's.
inline constexpr std::int32_t lob_table = 600;
inline constexpr std::int32_t lob_keys = 40;
inline constexpr std::int32_t lob_marker = 1;  // first word of every LOB id
inline std::int32_t lob_length(std::int32_t value) {
  return 100 + static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 2654435761u % 20000u);
}
inline std::vector<std::uint8_t> lob_bytes(std::int32_t value) {
  std::vector<std::uint8_t> b(static_cast<std::size_t>(lob_length(value)));
  for (std::size_t i = 0; i < b.size(); ++i) {
    b[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(value) * 13 + i * 7 + (i >> 8));
  }
  return b;
}

// The write set and read set of the worker: sequential tables of TRANSDB, dropped when
// closed (a crash leaves them to the verification of TRANSDB, which clears them).
inline constexpr std::int32_t write_set_id = 1000;
inline constexpr std::int32_t read_set_id = 1001;
inline constexpr std::int32_t queue_type_status = seq::table_type * 10 + 3;

// The record image of `key` holding `value` in a table of `record_bytes`.
inline std::vector<std::uint8_t> record_image(std::int32_t record_bytes, std::int32_t key,
                                              std::int32_t value) {
  std::vector<std::uint8_t> r(static_cast<std::size_t>(record_bytes), 0);
  put_big_endian(r.data(), key);
  std::memcpy(r.data() + value_offset, &value, sizeof value);
  for (std::size_t i = value_offset + sizeof value; i < r.size(); ++i) {
    r[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) * 7u + i);
  }
  return r;
}

// --- Model ---------------------------------------------------------------------------------

// One change of a transaction.
struct Change {
  std::int32_t code = 0;  // ws::code insert, update or erase
  std::int32_t table = 0;
  std::int32_t key = 0;
  std::int32_t value = 0;
};

// Contents of the user tables: table id → key → value.
using Contents = std::map<std::int32_t, std::map<std::int32_t, std::int32_t>>;

inline void apply_changes(Contents& c, std::span<const Change> changes) {
  for (const Change& ch : changes) {
    if (ch.code == ws::code::erase) {
      c[ch.table].erase(ch.key);
    } else {
      c[ch.table][ch.key] = ch.value;
    }
  }
}

// --- Messages through the pipe --------------------------------------------------------------
// A message is words: its tag, the count of words that follow, then those words. The
// parent reads whole messages only; a message cut by a kill is not there.
namespace tag {
inline constexpr std::int32_t ready = 1;      // the worker has its databanks open
inline constexpr std::int32_t intent = 2;     // serial, commit (1) or rollback (0), changes
inline constexpr std::int32_t ended = 3;      // serial, the end's status
inline constexpr std::int32_t failed = 4;     // a step's status; a log line names the step
inline constexpr std::int32_t opened = 5;     // checker: databank id, open status
inline constexpr std::int32_t verified = 6;   // checker: databank id, dkved0 status, dkvdb0 status
inline constexpr std::int32_t row = 7;        // checker: table, key, value, image intact (1/0)
inline constexpr std::int32_t scanned = 8;    // checker: table, status of the scan's end
inline constexpr std::int32_t closed = 9;     // checker: the close status of every databank
inline constexpr std::int32_t log_line = 10;  // the line's bytes, four a word
}  // namespace tag
inline constexpr std::int32_t change_words = 4;

class Sender {
 public:
  explicit Sender(int fd) : fd_(fd) {}
  void send(std::int32_t t, std::span<const std::int32_t> words) const {
    std::vector<std::int32_t> m{t, static_cast<std::int32_t>(words.size())};
    m.insert(m.end(), words.begin(), words.end());
    const auto* p = reinterpret_cast<const char*>(m.data());
    std::size_t left = m.size() * sizeof(std::int32_t);
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n <= 0) ::_exit(3);  // the parent is gone
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  void send(std::int32_t t, std::initializer_list<std::int32_t> words) const {
    send(t, std::span<const std::int32_t>(words.begin(), words.size()));
  }
  void send_text(std::string_view text) const {
    std::vector<std::int32_t> w((text.size() + 3) / 4 + 1, 0);
    w[0] = static_cast<std::int32_t>(text.size());
    if (!text.empty()) std::memcpy(w.data() + 1, text.data(), text.size());
    send(tag::log_line, w);
  }

 private:
  int fd_;
};

struct Message {
  std::int32_t tag = 0;
  std::vector<std::int32_t> words;
  std::string text() const {
    if (words.empty()) return {};
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int32_t>(words[0], 0, (static_cast<std::int32_t>(words.size()) - 1) * 4));
    return {reinterpret_cast<const char*>(words.data() + 1), n};
  }
};

// Whole messages from the bytes read so far; the bytes of an unfinished one stay.
inline std::vector<Message> take_messages(std::vector<char>& bytes) {
  std::vector<Message> out;
  std::size_t at = 0;
  constexpr std::size_t w = sizeof(std::int32_t);
  while (bytes.size() - at >= 2 * w) {
    std::int32_t head[2];
    std::memcpy(head, bytes.data() + at, sizeof head);
    const std::size_t total = (2 + static_cast<std::size_t>(std::max(head[1], 0))) * w;
    if (bytes.size() - at < total) break;
    Message m{head[0], std::vector<std::int32_t>(static_cast<std::size_t>(std::max(head[1], 0)))};
    if (!m.words.empty()) std::memcpy(m.words.data(), bytes.data() + at + 2 * w, m.words.size() * w);
    out.push_back(std::move(m));
    at += total;
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return out;
}

// --- The kernel in a child process ---------------------------------------------------------------

// A single-user kernel area with its SQL pool, the event log's lines forwarded to the
// parent, and the databanks of the test in `folder`.
class Kernel {
 public:
  Kernel(std::string folder, const Sender& sender) : folder_(std::move(folder)) {
    log_sender() = &sender;
    mdrwolr([](std::int32_t, const char* line, std::int32_t length) {
      if (std::getenv("TAVIK_CRASH_TRACE") != nullptr)
        std::fprintf(stderr, "[%d] %.*s\n", getpid(), length, line);
      log_sender()->send_text(std::string_view(line, static_cast<std::size_t>(length)));
    });
    mdrwol0(3, nullptr);
    dbdyn2 = pool_.p();
    std::array<std::int32_t, 4> figures{0, 0, 20, 100};
    const std::array<std::int32_t, 3> pages{256, 16, 0};
    const std::array<std::int32_t, 4> threads{1, 0, 0, 1};
    std::array<std::int32_t, 2> status{};
    size_kernel_area(status.data(), figures.data(), pages.data(), threads.data(), build_single_user);
    ok_ = status[0] == 0;
    if (!ok_) return;
    dkmbp0_c(status.data(), figures[start_figures::size_out], figures[start_figures::databanks],
             figures[start_figures::tables], pages.data());
    ok_ = status[0] == 0 &&
          lay_out_kernel_area(build_single_user, "CRASH", figures[start_figures::transactions]) == 0;
    kw(area::system_stamp) = system_stamp;
  }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;
  bool ok() const { return ok_; }

  // --- Databanks ---------------------------------------------------------------------------

  std::int32_t create_databank(std::string_view file, std::int32_t id, std::int32_t pages) {
    auto r = request(-2, file, id, pages, 0);
    dkcrd1(r.data());
    return r[open_request::mode];
  }
  std::int32_t open_databank(std::string_view file, std::int32_t id, std::int32_t kind = 0) {
    auto r = request(1, file, id, 0, kind);
    dkopd1(r.data());
    if (r[open_request::mode] == 0) opened_[id] = r[open_request::entry];
    return r[open_request::mode];
  }
  static std::int32_t close_databank(std::int32_t id) { return kernel::testing::close_databank(id); }
  // Creates a table, left open: its entry or the create's status.
  static std::int32_t create_table(std::int32_t id, std::int32_t type_status, std::int32_t table,
                                   std::int32_t key_length, std::int32_t record_length) {
    const auto c = kernel::testing::create_table(id, type_status, table, key_length, record_length);
    return c.status != 0 ? c.status : c.entry;
  }
  // Opens a table: its entry, or the open's status (below 0, or a positive result negated).
  static std::int32_t open_table(std::int32_t id, std::int32_t type, std::int32_t table,
                                 std::int32_t key_length = 0, std::int32_t record_length = 0) {
    const auto o = kernel::testing::open_table(1, id, type, table, key_length, record_length);
    return o.status == 0 ? o.entry : -std::abs(o.status);
  }
  // The full check (all pages read) or the data-page check of an open databank.
  std::int32_t verify(std::int32_t id, bool data_pages) const {
    const auto e = opened_.find(id);
    if (e == opened_.end()) return -1;
    const std::int32_t entry = e->second;
    std::array<std::int32_t, 2> request{data_pages ? 0 : 2, entry};
    if (data_pages) {
      dkvdb0(request.data());
    } else {
      dkved0(request.data());
    }
    return request[0];
  }
  // --- Transactions --------------------------------------------------------------------------

  // Opens the user tables and the queues of the worker's transactions: 0 or a status.
  std::int32_t open_for_work(bool logging) {
    logging_ = logging;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      entries_[i] = open_table(bank, 1, tables[i].id, key_bytes, tables[i].record_bytes);
      if (entries_[i] <= 0) return entries_[i];
    }
    lob_directory_ = open_table(bank, lob_directory::table_type, lob_table, lob_directory::key_bytes,
                                lob_directory::record_bytes);
    if (lob_directory_ <= 0) return lob_directory_;
    for (const std::int32_t id : {write_set_id, read_set_id}) {
      std::int32_t& queue = id == write_set_id ? write_set_ : read_set_;
      const std::int32_t made = create_table(databank_id::transdb, queue_type_status, id, 0, 0);
      if (made <= 0) return made;
      queue = open_table(databank_id::transdb, open_anonymous, id);
    }
    if (write_set_ <= 0) return write_set_;
    if (read_set_ <= 0) return read_set_;
    return 0;
  }
  std::int32_t begin() {
    std::array<std::int32_t, ws::begin_block::words> b{};
    dkbtr1(b.data());
    tss_ = b[ws::begin_block::tss];
    number_ = b[ws::begin_block::transaction];
    statement_ = 1;
    changes_ = 0;
    new_lobs_.clear();
    made_now_.clear();
    if (b[ws::begin_block::mode] != 0) return b[ws::begin_block::mode];
    for (const std::int32_t q : {write_set_, read_set_}) {
      std::vector<std::int32_t> e(seq::block::data, 0);
      e[seq::block::mode] = 1;
      e[seq::block::entry] = q;
      e[seq::block::check] = kw(q + table_entry::key);
      dkdrs1(e.data());
      if (e[seq::block::mode] != 0) return e[seq::block::mode];
    }
    return 0;
  }
  // Records one change: appended to the write set and entered into the cache. A LOB
  // change becomes the changes of its directory records.
  std::int32_t change(const Change& ch) {
    if (ch.table == lob_table) return ch.code == ws::code::erase ? lob_erase(ch) : lob_insert(ch);
    const std::int32_t record_bytes = tables[table_index(ch.table)].record_bytes;
    return record_change(ch.code, 0, entries_[table_index(ch.table)], ch.table, key_bytes,
                         record_image(record_bytes, ch.key, ch.value));
  }
  // The write-set record of a change of `record` in the table of handle (entry, table).
  std::int32_t record_change(std::int32_t code, std::int32_t kind, std::int32_t entry, std::int32_t table,
                             std::int32_t key_length, std::span<const std::uint8_t> record) {
    const auto record_bytes = static_cast<std::int32_t>(record.size());
    std::vector<std::int32_t> r(static_cast<std::size_t>(ws::record::key + record_bytes / 4), 0);
    r[ws::record::code] = code;
    r[ws::record::transaction] = number_;
    r[ws::record::databank_id] = bank;
    r[ws::record::table_kind] = kind;
    r[ws::record::entry] = entry;
    r[ws::record::check] = table;
    r[ws::record::key_length] = key_length;
    r[ws::record::record_length] = record_bytes;
    r[ws::record::committed_length] = record_bytes;
    r[ws::record::statement] = statement_;
    std::memcpy(&r[ws::record::key], record.data(), record.size());

    const auto a = kernel::testing::append_record(write_set_, r);
    if (a.status != 0) return a.status;

    std::vector<std::int32_t> c(static_cast<std::size_t>(txn::cache_block::record) + r.size(), 0);
    std::copy(r.begin(), r.end(), c.begin() + txn::cache_block::record);
    c[txn::cache_block::position] = a.page;
    c[txn::cache_block::position + 1] = a.position;
    c[txn::cache_block::tss] = tss_;
    dkint1(c.data());
    ++changes_;
    ++statement_;
    return c[txn::cache_block::mode];
  }

  // --- LOBs ------------------------------------------------------------------------------------

  using DirectoryRecord = std::array<std::uint8_t, lob_directory::record_bytes>;

  // The LOB's directory key: LOB id and the databank's sequence number, as stored.
  static std::array<std::uint8_t, 16> lob_key(std::int32_t k, std::int32_t v, std::int32_t sequence) {
    std::array<std::uint8_t, 16> key{};
    const std::array<std::int32_t, 4> words{lob_marker, k, v, sequence};
    for (std::size_t w = 0; w < words.size(); ++w) put_big_endian(key.data() + 4 * w, words[w]);
    return key;
  }
  std::array<std::uint8_t, 16> lob_key(std::int32_t k, std::int32_t v) const {
    return lob_key(k, v, kw(bank_entry() + dbce::sequence));
  }

  // A new LOB: its pages allocated and written (flushed with the commit's group), one
  // directory record per run inserted.
  std::int32_t lob_insert(const Change& ch) {
    std::vector<DirectoryRecord> runs;
    if (const std::int32_t st = write_lob(ch.key, ch.value, kw(bank_entry() + dbce::sequence), number_, runs);
        st != 0)
      return st;
    for (const DirectoryRecord& r : runs) {
      if (const std::int32_t st = record_change(ws::code::insert, ws::lob_directory_kind, lob_directory_,
                                                lob_table, lob_directory::key_bytes, r);
          st != 0)
        return st;
    }
    made_now_[{ch.key, ch.value}] = runs;
    return 0;
  }
  // The pages of LOB (k, v) of the user databank, whose sequence number is `sequence`,
  // allocated and written with write mode `mark` (its page list kept in new_lobs_); its
  // directory records, one per run, into `runs`.
  std::int32_t write_lob(std::int32_t k, std::int32_t v, std::int32_t sequence, std::int32_t mark,
                         std::vector<DirectoryRecord>& runs) {
    const std::vector<std::uint8_t> bytes = lob_bytes(v);
    const std::int32_t most_pages =
        static_cast<std::int32_t>(bytes.size()) / lob_page::capacity(lob_small_page_bytes) + 2;
    const std::int32_t list = pool_.alloc(4 * page_list::words(most_pages));  // bytes
    if (list <= 0) return -1;
    std::array<std::int32_t, lob_block::words> b{};
    b[lob_block::databank_id] = bank;
    b[lob_block::page_list] = list;
    b[lob_block::length_low] = static_cast<std::int32_t>(bytes.size());
    dkalo1(b.data());
    if (b[lob_block::status] != 0) return b[lob_block::status];
    new_lobs_.push_back(list);
    const std::array<std::int32_t, lob_block::lob_id_words> id{lob_marker, k, v};
    b[lob_block::status] = mark;
    std::copy(id.begin(), id.end(), b.begin() + lob_block::lob_id);
    b[lob_block::position_low] = 1;
    b[lob_block::byte_count] = static_cast<std::int32_t>(bytes.size());
    dkplo1(b.data(), bytes.data());
    if (b[lob_block::status] < 0) return b[lob_block::status];

    const std::int32_t* pages = dbdyn2 + list - 1;
    for (std::int32_t p = 0; pages[p * page_list::pair_words + page_list::page] != page_list::end_page; ++p) {
      const std::int32_t page = pages[p * page_list::pair_words + page_list::page];
      const std::int32_t size = pages[p * page_list::pair_words + page_list::page_bytes];
      if (!runs.empty()) {
        DirectoryRecord& last = runs.back();
        const std::int32_t first = page_field(last, lob_directory::first_page);
        const std::int32_t count = page_field(last, lob_directory::page_count);
        if (page_field(last, lob_directory::page_bytes) == size && first + count * (size / 2048) == page) {
          set_page_field(last, lob_directory::page_count, count + 1);
          continue;
        }
      }
      DirectoryRecord r{};
      const auto key = lob_key(k, v, sequence);
      std::copy(key.begin(), key.end(), r.begin());
      put_big_endian(r.data() + lob_directory::run_sequence, static_cast<std::int32_t>(runs.size()) + 1);
      set_page_field(r, lob_directory::first_page, page);
      set_page_field(r, lob_directory::page_bytes, size);
      set_page_field(r, lob_directory::page_count, 1);
      set_page_field(r, lob_directory::use_count, 1);
      runs.push_back(r);
    }
    return 0;
  }
  // The LOB's directory records deleted (their runs are freed when the delete is applied).
  std::int32_t lob_erase(const Change& ch) {
    std::vector<DirectoryRecord> runs;
    if (const auto m = made_now_.find({ch.key, ch.value}); m != made_now_.end()) {
      runs = m->second;
    } else if (const auto c = made_.find({ch.key, ch.value}); c != made_.end()) {
      runs = c->second;
    } else if (const std::int32_t st = directory_records(ch.key, ch.value, runs); st != 0) {
      return st;
    }
    for (const DirectoryRecord& r : runs) {
      if (const std::int32_t st = record_change(ws::code::erase, ws::lob_directory_kind, lob_directory_,
                                                lob_table, lob_directory::key_bytes, r);
          st != 0)
        return st;
    }
    return 0;
  }
  // The committed directory records of a LOB, in run order.
  std::int32_t directory_records(std::int32_t k, std::int32_t v, std::vector<DirectoryRecord>& runs) const {
    const auto key = lob_key(k, v);
    std::vector<std::int32_t> f(static_cast<std::size_t>(fetch_block::key + lob_directory::record_bytes / 4),
                                0);
    f[fetch_block::mode] = fetch_mode::at_or_after;
    f[fetch_block::entry] = lob_directory_;
    f[fetch_block::check] = lob_table;
    f[fetch_block::key_length] = lob_directory::key_bytes;
    f[fetch_block::record_bytes] = lob_directory::record_bytes;
    std::memcpy(&f[fetch_block::key], key.data(), key.size());
    for (dkfet1(f.data()); f[fetch_block::mode] == 0; dkfet1(f.data())) {
      DirectoryRecord r{};
      std::memcpy(r.data(), &f[fetch_block::key], r.size());
      if (!std::equal(key.begin(), key.end(), r.begin())) break;
      runs.push_back(r);
      f[fetch_block::mode] = fetch_mode::next;
    }
    if (f[fetch_block::mode] != 0 && f[fetch_block::mode] != fetch_not_found) return f[fetch_block::mode];
    return runs.empty() ? -1 : 0;
  }

  // Ends the transaction: the end record (the bank changed; LOGDB too when logging),
  // then dketr1. The status.
  std::int32_t end(bool commit) {
    const bool logged = logging_ && changes_ > 0;
    const auto r = kernel::testing::end_record(number_, ws::ordinary_kind, kw(entries_[0] + table_entry::databank),
                                               bank, changes_ > 0, logged);
    const auto a = kernel::testing::append_record(write_set_, r);
    if (a.status != 0) return a.status;

    std::array<std::int32_t, ws::end_block::words> b{};
    b[ws::end_block::kind] = commit ? ws::end_commit : ws::end_rollback;
    b[ws::end_block::write_set] = write_set_;
    b[ws::end_block::read_set] = read_set_;
    b[ws::end_block::tss] = tss_;
    b[ws::end_block::synchronise] = new_lobs_.empty() ? 0 : 1;
    dketr1(b.data());
    if (b[ws::end_block::kind] == 0 && commit) {
      for (auto& [lob, runs] : made_now_) made_.insert_or_assign(lob, std::move(runs));
    }
    if (b[ws::end_block::kind] == 0 && !commit) {
      // The pages of the LOBs the transaction made go back.
      for (const std::int32_t list : new_lobs_) {
        std::array<std::int32_t, lob_block::words> f{};
        f[lob_block::databank_id] = bank;
        f[lob_block::page_list] = list;
        dkflx1(f.data());
        if (f[lob_block::status] != 0) return f[lob_block::status];
      }
    }
    return b[ws::end_block::kind];
  }

  // --- Scan ------------------------------------------------------------------------------------

  // Calls `row(key, value, intact)` for every record of the table in key order: the status
  // the scan ended with (fetch_not_found when it went through).
  template <typename Row>
  static std::int32_t scan(std::int32_t table, std::int32_t record_bytes, Row row) {
    const std::int32_t entry = open_table(bank, 1, table, key_bytes, record_bytes);
    if (entry <= 0) return entry;
    std::vector<std::int32_t> f(static_cast<std::size_t>(fetch_block::key + record_bytes / 4 + 4), 0);
    f[fetch_block::mode] = fetch_mode::at_or_after;
    f[fetch_block::entry] = entry;
    f[fetch_block::check] = table;
    f[fetch_block::key_length] = key_bytes;
    f[fetch_block::record_bytes] = record_bytes;
    for (dkfet1(f.data()); f[fetch_block::mode] == 0; dkfet1(f.data())) {
      std::vector<std::uint8_t> got(static_cast<std::size_t>(record_bytes));
      std::memcpy(got.data(), &f[fetch_block::key], got.size());
      const std::int32_t key = big_endian(got.data());
      std::int32_t value = 0;
      std::memcpy(&value, got.data() + value_offset, sizeof value);
      row(key, value, got == record_image(record_bytes, key, value));
      f[fetch_block::mode] = fetch_mode::next;
    }
    return f[fetch_block::mode];
  }

  // Calls `row(k, v, intact)` for every LOB of the directory: intact when its runs are
  // numbered from 1 on and its bytes read back as written. The status the scan ended
  // with (fetch_not_found when it went through).
  template <typename Row>
  std::int32_t scan_lobs(Row row) {
    const std::int32_t entry = open_table(bank, lob_directory::table_type, lob_table,
                                          lob_directory::key_bytes, lob_directory::record_bytes);
    if (entry <= 0) return entry;
    std::vector<DirectoryRecord> group;
    auto finish = [&] {
      if (group.empty()) return;
      row(big_endian(group[0].data() + 4), big_endian(group[0].data() + 8), read_lob(group) == lob_intact);
      group.clear();
    };
    std::vector<std::int32_t> f(static_cast<std::size_t>(fetch_block::key + lob_directory::record_bytes / 4),
                                0);
    f[fetch_block::mode] = fetch_mode::at_or_after;
    f[fetch_block::entry] = entry;
    f[fetch_block::check] = lob_table;
    f[fetch_block::key_length] = lob_directory::key_bytes;
    f[fetch_block::record_bytes] = lob_directory::record_bytes;
    for (dkfet1(f.data()); f[fetch_block::mode] == 0; dkfet1(f.data())) {
      DirectoryRecord r{};
      std::memcpy(r.data(), &f[fetch_block::key], r.size());
      if (!group.empty() && !std::equal(r.begin(), r.begin() + 16, group[0].begin())) finish();
      group.push_back(r);
      f[fetch_block::mode] = fetch_mode::next;
    }
    finish();
    return f[fetch_block::mode];
  }

  // Reads the LOB of the directory records `runs` (one LOB's, in key order): its bytes
  // read back as written (intact), not (differs: also runs not numbered from 1 on, of a
  // size or length no LOB run has, or past the largest page id), or dkglo1's error.
  static constexpr std::int32_t lob_differs = 0;
  static constexpr std::int32_t lob_intact = 1;
  std::int32_t read_lob(const std::vector<DirectoryRecord>& runs) {
    const std::int32_t value = big_endian(runs[0].data() + 8);
    if (big_endian(runs[0].data()) != lob_marker) return lob_differs;
    std::vector<std::int32_t> pages;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const DirectoryRecord& r = runs[i];
      if (big_endian(r.data() + lob_directory::run_sequence) != static_cast<std::int32_t>(i) + 1)
        return lob_differs;
      const std::int32_t size = page_field(r, lob_directory::page_bytes);
      const std::int32_t count = page_field(r, lob_directory::page_count);
      const std::int64_t first = page_field(r, lob_directory::first_page);
      const std::int64_t last = first + std::int64_t{count - 1} * (size / 2048);
      if ((size != lob_small_page_bytes && size != lob_medium_page_bytes) || count < 1 || count > 64 ||
          last > std::numeric_limits<std::int32_t>::max())
        return lob_differs;
      for (std::int32_t p = 0; p < count; ++p) {
        pages.insert(pages.end(), {static_cast<std::int32_t>(first + p * (size / 2048)), size});
      }
    }
    pages.insert(pages.end(), {page_list::end_page, 0});
    const std::int32_t list = pool_.alloc(static_cast<std::int32_t>(4 * pages.size()));  // bytes
    if (list <= 0) return lob_differs;
    std::copy(pages.begin(), pages.end(), dbdyn2 + list - 1);
    const std::vector<std::uint8_t> want = lob_bytes(value);
    std::vector<std::uint8_t> got(want.size());
    std::array<std::int32_t, lob_block::words> b{};
    b[lob_block::databank_id] = bank;
    b[lob_block::page_list] = list;
    const std::array<std::int32_t, lob_block::lob_id_words> id{lob_marker, big_endian(runs[0].data() + 4),
                                                               value};
    std::copy(id.begin(), id.end(), b.begin() + lob_block::lob_id);
    b[lob_block::position_low] = 1;
    b[lob_block::byte_count] = static_cast<std::int32_t>(got.size());
    dkglo1(b.data(), got.data());
    pool_.free(list);
    if (b[lob_block::status] < 0) return b[lob_block::status];
    return b[lob_block::byte_count] == static_cast<std::int32_t>(got.size()) && got == want ? lob_intact : lob_differs;
  }

 private:
  static const Sender*& log_sender() {
    static const Sender* s = nullptr;
    return s;
  }
  std::int32_t bank_entry() const { return kw(entries_[0] + table_entry::databank); }
  static std::size_t table_index(std::int32_t table) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (tables[i].id == table) return i;
    }
    std::abort();
  }
  std::array<std::int32_t, open_request::words> request(std::int32_t mode, std::string_view file,
                                                        std::int32_t id, std::int32_t pages,
                                                        std::int32_t kind) const {
    std::array<std::int32_t, open_request::words> r{};
    r[open_request::mode] = mode;
    r[open_request::pages] = pages;
    r[open_request::id] = id;
    r[open_request::sequence] = -1;
    r[open_request::kind] = kind;
    const std::string name = folder_ + "/" + std::string(file);
    std::memcpy(&r[open_request::file_name], name.data(), name.size());
    std::memcpy(&r[open_request::databank_name], file.data(), file.size());
    return r;
  }

  std::string folder_;
  std::map<std::int32_t, std::int32_t> opened_;  // databank id → control entry
  tavik::testing::Pool pool_{1 << 18};
  bool ok_ = false;
  bool logging_ = false;
  std::array<std::int32_t, tables.size()> entries_{};
  std::int32_t lob_directory_ = 0;
  std::vector<std::int32_t> new_lobs_;  // page lists of the LOBs of the transaction
  // The directory records of the LOBs this process made: committed, and of the transaction
  // under way. A LOB made in a transaction rolled back keeps no entry: its pages went back,
  // and the same LOB name can stand for a LOB an earlier process committed (values repeat
  // from one worker to the next), whose erase must name that LOB's own runs.
  using MadeLobs = std::map<std::pair<std::int32_t, std::int32_t>, std::vector<DirectoryRecord>>;
  MadeLobs made_;
  MadeLobs made_now_;
  std::int32_t write_set_ = 0;
  std::int32_t read_set_ = 0;
  std::int32_t tss_ = 0;
  std::int32_t number_ = 0;
  std::int32_t statement_ = 1;
  std::int32_t changes_ = 0;
};

}  // namespace tavik::kernel::crash
