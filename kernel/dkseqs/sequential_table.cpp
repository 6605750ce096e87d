// Sequential tables (see sequential_table.h and sequential_layout.h).
//
// A table's pages form a chain of index pages (previous and next links, the first named
// by directory word 3, the last by word 2, which may lag behind) whose entries name the
// data pages in record order. Every page word read from disk is checked before it steers
// a walk or a copy: a page without its marker or with figures outside the page is a
// damaged page, never followed.
//
// Write order outside a work databank: a new data page is ordered before the index page
// that lists it, and the index page's write watermark (its BCB list position) names the
// last entry whose data page is known to be on disk, so that a flush writes the index
// page listing only pages already written.
#include "kernel/dkseqs/sequential_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "runtime/files/compress.h"

using namespace tavik::kernel;
using namespace tavik::kernel::seq;
using tavik::kernel::table_detail::Page;
using tavik::kernel::table_detail::te;

namespace {

// Records are copied between the caller's words and the page as bytes: the page holds
// words in the machine's order, and the page fields are read little-endian.
static_assert(std::endian::native == std::endian::little);

// The longest index chain a walk follows before it calls the chain a loop.
constexpr std::int32_t max_index_pages = 1 << 20;
// The most words a compressed record may claim to expand to (a 64K page's worth).
constexpr std::int32_t max_expanded_words = 65536 / 4;

std::int32_t word(const Page& p, std::int32_t w) { return p.field(static_cast<std::size_t>(w) * 4); }
void set_word(Page& p, std::int32_t w, std::int32_t v) { p.set_field(static_cast<std::size_t>(w) * 4, v); }
std::uint8_t* word_bytes(const Page& p, std::int32_t w) { return p.bytes().data() + static_cast<std::size_t>(w) * 4; }

void report(std::int32_t function, std::int32_t code, std::int32_t value, std::int32_t databank) {
  dkerr0_c(function, code, report_error, &value, databank);
}

// What one copy's directory record says.
struct Table {
  std::int32_t entry = 0;
  std::int32_t databank = 0;
  std::int32_t first_index = 0;
  std::int32_t last_index = 0;
  std::int32_t data_bytes = 0;
  std::int32_t index_bytes = 0;
  std::int32_t compression = 0;
  bool work = false;
  bool dropped_at_open = false;  // nothing reads its records after a restart
  bool scratch = false;          // its data pages make room without waiting for the disk
  std::int32_t data_words() const { return data_bytes / 4; }
  std::int32_t last_entry_word() const { return index_bytes / 4 - 1; }
};

bool usable_page_size(std::int32_t bytes) { return pool_of_size(bytes) != 0; }

// Whether the data pages of a table need never wait for the disk when they are written to
// make room in the pool: only a transaction's write set, a table of status 3 in TRANSDB.
// The next open of TRANSDB drops it, and neither that drop nor the verification after an
// unclean close reads its data pages (the drop walks the index pages, still written
// through, and frees the data pages by id); while it lives every read of its pages finds
// what was written, and a commit copies its records out and makes the copy durable. A
// data page so written reaches the disk with the next completion that syncs this file.
// Tables of status 2 or more elsewhere (the read and check sets in SQLDB, temporary
// tables) keep their writes: the verification of those databanks reads every data page
// that a sequential table's last index page lists.
bool scratch_pages(const Table& t, std::int32_t status) {
  return status == tdr::status_dropped &&
         table_detail::dbce_word(t.databank, dbce::id) == databank_id::transdb;
}

// Writes a data page that an append with a write mode leaves full, and lets it go. A page
// of a transaction's group (a positive mode: the commit set's pages of one commit, a
// restart set's or the log's of one batch) does not wait for the disk: the group ends with
// a forced write to the same file (the commit's end record written through, the group's
// flush of its last page), which first syncs it, and the index page that lists it is
// always written forced, so it never reaches the disk before the page. One sync for the
// group instead of one per page. `unforced` notes that the page may have gone so.
std::int32_t write_full_page(std::int32_t mode, Page& data, bool& unforced) {
  if (mode <= 0) return data.write(write_mode::through);
  unforced = true;
  const std::int32_t written = write_through_unforced(data.request_block(), data.buffer());
  data.forget();
  return written;
}

// Whether a page number read from a page may name a page of a table: never the header
// page or a bitmap page, which a free would hand out again.
bool table_page(std::int32_t id) { return id > header_page_id && bitmap_page_of(id) != id; }

// Reads the directory record of a copy: 0 or an error.
std::int32_t read_table(std::int32_t entry, Table& t) {
  Page root;
  if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::read, root); r != 0) return r;
  const std::int32_t w = te(entry, table_entry::directory_word);
  t.entry = entry;
  t.databank = te(entry, table_entry::databank);
  t.first_index = table_detail::record_field(root, w, directory::first_index_page);
  t.last_index = table_detail::record_field(root, w, directory::last_index_page);
  t.data_bytes = table_detail::record_field(root, w, directory::data_page_bytes);
  t.index_bytes = table_detail::record_field(root, w, directory::index_page_bytes);
  t.compression = table_detail::record_field(root, w, directory::compression);
  t.work = table_detail::dbce_word(t.databank, dbce::kind) == table_detail::kind_work;
  const std::int32_t status = table_detail::record_field(root, w, directory::status);
  t.dropped_at_open = status >= tdr::status_dropped_at_open;
  t.scratch = scratch_pages(t, status);
  if (!usable_page_size(t.data_bytes) || !usable_page_size(t.index_bytes) || t.first_index < 0 ||
      t.last_index < 0 || (t.first_index == 0) != (t.last_index == 0)) {
    report(fn::dkaxr0, err::corrupt_root_page, root.id(), t.databank);
    return err::corrupt_root_page;
  }
  return 0;
}

// Holds an index page and checks it: 0 or an error (-63 logged for a damaged page).
std::int32_t get_index(const Table& t, std::int32_t id, std::int32_t mode, Page& p) {
  if (!table_page(id)) {
    report(fn::dkgxn0, err::corrupt_index_page, id, t.databank);
    return err::corrupt_index_page;
  }
  if (const std::int32_t r = p.get(t.databank, id, t.index_bytes, mode); r != 0) return r;
  const std::int32_t end = word(p, index_page::entry_end);
  if (word(p, index_page::mark) != list_page_mark || end < index_page::empty_end || end > t.last_entry_word()) {
    p.release();
    report(fn::dkgxn0, err::corrupt_index_page, id, t.databank);
    return err::corrupt_index_page;
  }
  return 0;
}

// The answer of get_data in an "only if buffered" mode when the pool does not have the page.
constexpr std::int32_t data_page_not_buffered = 1;

// Holds a data page and checks its marker and used mark: 0, -65 (not logged), an error, or
// data_page_not_buffered.
std::int32_t get_data(const Table& t, std::int32_t id, std::int32_t mode, Page& p) {
  if (!table_page(id)) return err::corrupt_data_page;
  if (const std::int32_t r = p.get(t.databank, id, t.data_bytes, mode); r != 0) return r;
  if (!p.held()) return data_page_not_buffered;
  const std::int32_t used = word(p, data_page::used);
  if (word(p, data_page::mark) != data_page_mark || used < data_page::first_record || used >= t.data_words()) {
    p.release();
    return err::corrupt_data_page;
  }
  return 0;
}

// The length of the record at `at` of a held data page, 0 when its framing is damaged.
std::int32_t record_length_at(const Page& p, std::int32_t at) {
  const std::int32_t used = word(p, data_page::used);
  if (at < data_page::first_record || at >= used) return 0;
  const std::int32_t l = word(p, at);
  if (l < frame_words || l > used - at || word(p, at + l - 1) != l) return 0;
  return l;
}

// Allocates a page and holds it cleared past word 0: 0 or an error (logged).
std::int32_t new_page(std::int32_t function, std::int32_t databank, std::int32_t bytes, Page& p) {
  std::array<std::int32_t, request::words> rq{};
  rq[request::databank] = databank;
  rq[request::page_bytes] = bytes;
  std::int32_t r = dkhld0_c(rq.data(), allocate_only);
  if (r >= 0) r = p.get(databank, rq[request::page_id], bytes, get_mode::new_page);
  if (r < 0) {
    report(function, r, rq[request::page_id], databank);
    return r;
  }
  std::fill(p.bytes().begin() + page_frame_word_bytes, p.bytes().end(), std::uint8_t{0});
  p.set_release_mode(put_mode::changed);
  return 0;
}

// Frees a page: the one held in `p` (then forgotten), or by id.
std::int32_t free_page(std::int32_t databank, std::int32_t id, std::int32_t bytes, Page* p = nullptr) {
  std::array<std::int32_t, request::words> rq{};
  rq[request::databank] = databank;
  rq[request::page_id] = id;
  rq[request::page_bytes] = bytes;
  const std::int32_t buffer = p != nullptr ? p->buffer() : 0;
  if (p != nullptr) p->forget();
  return dkfre0_c(rq.data(), buffer);
}

// Writes a held page at once, or releases it changed in a work databank; `code` on failure
// (logged with the page).
std::int32_t write_now(const Table& t, Page& p, std::int32_t function, std::int32_t code) {
  if (t.work) {
    p.release(put_mode::changed);
    return 0;
  }
  const std::int32_t id = p.id();
  if (p.write(write_mode::through) < 0) {
    report(function, code, id, t.databank);
    return code;
  }
  return 0;
}

// Lowers an index page's write watermark after entries went: cleared when no data page
// waits for the index page any more, else kept at most at `limit` (never 0 while pages
// wait, which a flush could not order).
void lower_watermark(const Page& ix, std::int32_t limit) {
  const std::int32_t mark = dkgpa0_c(bcb_field_code::list_position, ix.buffer());
  if (mark == 0) return;
  if (dkgpa0_c(bcb_field_code::dependent_count, ix.buffer()) == 0) {
    dkmrk0_c(0, mark_code::list_position, ix.buffer());
  } else if (mark > limit) {
    dkmrk0_c(std::max(limit, index_page::empty_end), mark_code::list_position, ix.buffer());
  }
}

// --- Index walks ------------------------------------------------------------------------------

// An entry of an index page: the index page, the entry's word and the data page it names.
struct Slot {
  std::int32_t index = 0;  // 0: none
  std::int32_t at = 0;
  std::int32_t data = 0;
};

// The first entry at or after word `at` of index page `id`, going on through next links.
std::int32_t slot_forward(const Table& t, std::int32_t id, std::int32_t at, Slot& out) {
  out = {};
  for (std::int32_t n = 0; id != 0; ++n) {
    Page p;
    if (n > max_index_pages) return err::corrupt_index_page;
    if (const std::int32_t r = get_index(t, id, get_mode::read, p); r != 0) return r;
    if (at <= word(p, index_page::entry_end)) {
      out = {id, at, word(p, at)};
      return 0;
    }
    id = word(p, index_page::next);
    at = index_page::first_entry;
  }
  return 0;
}

// The last entry at or before word `at` of index page `id`, going on through previous links.
std::int32_t slot_backward(const Table& t, std::int32_t id, std::int32_t at, Slot& out) {
  out = {};
  for (std::int32_t n = 0; id != 0; ++n) {
    Page p;
    if (n > max_index_pages) return err::corrupt_index_page;
    if (const std::int32_t r = get_index(t, id, get_mode::read, p); r != 0) return r;
    const std::int32_t last = std::min(at, word(p, index_page::entry_end));
    if (last >= index_page::first_entry) {
      out = {id, last, word(p, last)};
      return 0;
    }
    id = word(p, index_page::previous);
    at = std::numeric_limits<std::int32_t>::max();
  }
  return 0;
}

// The entry naming data page `data`, searched from index page `from` along next links.
// An index page that lists the page twice is damaged (-63, logged): a read moving on from
// the page would find its first entry again each time and never reach the end.
std::int32_t find_slot(const Table& t, std::int32_t data, std::int32_t from, Slot& out) {
  out = {};
  for (std::int32_t id = from, n = 0; id != 0; ++n) {
    Page p;
    if (n > max_index_pages) return err::corrupt_index_page;
    if (const std::int32_t r = get_index(t, id, get_mode::read, p); r != 0) return r;
    const std::int32_t end = word(p, index_page::entry_end);
    for (std::int32_t at = index_page::first_entry; at <= end; ++at) {
      if (word(p, at) != data) continue;
      for (std::int32_t again = at + 1; again <= end; ++again) {
        if (word(p, again) == data) {
          report(fn::dkgxn0, err::corrupt_index_page, id, t.databank);
          return err::corrupt_index_page;
        }
      }
      out = {id, at, data};
      return 0;
    }
    id = word(p, index_page::next);
  }
  return 0;
}

// The entry of a data page reached by position: searched from its owner, then once from
// the first index page. A page in neither chain is damage (of the index or of the page's
// owner word), logged: a read cannot move on from it.
std::int32_t locate(const Table& t, std::int32_t function, std::int32_t data, std::int32_t owner, Slot& out) {
  std::int32_t r = owner > header_page_id ? find_slot(t, data, owner, out) : 0;
  if (r == 0 && out.index == 0 && owner != t.first_index) r = find_slot(t, data, t.first_index, out);
  if (r == 0 && out.index == 0) {
    report(function, err::corrupt, data, t.databank);
    return err::corrupt;
  }
  return r;
}

// The last index page: from directory word 2 along next links.
std::int32_t last_index_page(const Table& t, std::int32_t& id) {
  id = t.last_index;
  for (std::int32_t n = 0;; ++n) {
    Page p;
    if (n > max_index_pages) return err::corrupt_index_page;
    if (const std::int32_t r = get_index(t, id, get_mode::read, p); r != 0) return r;
    const std::int32_t next = word(p, index_page::next);
    if (next == 0) return 0;
    id = next;
  }
}

// --- Records ----------------------------------------------------------------------------------

// Words of a record's stored form that an append builds on its stack; a longer form takes
// the heap. A transaction appends a read record for every row it reads, which is short.
constexpr std::size_t stack_form_words = 256;

// Places a record's stored words framed by its length (one word before and one after) at
// the held data page's used mark, and moves the mark past it: where the record begins.
std::int32_t place_record(Page& data, std::span<const std::int32_t> stored) {
  const std::int32_t l = static_cast<std::int32_t>(stored.size()) + frame_words;
  const std::int32_t at = word(data, data_page::used);
  set_word(data, at, l);
  std::memcpy(word_bytes(data, at + 1), stored.data(), stored.size_bytes());
  set_word(data, at + l - 1, l);
  set_word(data, data_page::used, at + l);
  return at;
}

// The stored words of the caller's record: the words themselves, or the compressed form
// (none when the compressed form outgrows its room), built in `small` when it fits there,
// else in `large`. The compressed tail is coded straight into its place.
std::span<const std::int32_t> stored_form(const std::int32_t* b, std::int32_t n, std::int32_t method,
                                          std::span<std::int32_t, stack_form_words> small,
                                          std::vector<std::int32_t>& large) {
  const std::int32_t* data = b + block::data;
  if (method == 0) return {data, static_cast<std::size_t>(n)};
  const std::int32_t plain = std::min(n, plain_words);
  const std::size_t head = static_cast<std::size_t>(1 + plain);
  const std::int32_t source_bytes = n > plain_words ? 4 * (n - plain_words) : 0;
  const std::int32_t room = n > plain_words ? source_bytes + compress_slack_bytes : 0;
  const std::size_t most = head + static_cast<std::size_t>((room + 3) / 4);
  std::span<std::int32_t> work = small;
  if (most > small.size()) {
    large.resize(most);
    work = large;
  }
  work[0] = n;
  std::copy(data, data + plain, work.begin() + 1);
  if (n <= plain_words) return work.first(head);
  auto* out = reinterpret_cast<std::uint8_t*>(work.data() + head);
  const std::optional<std::size_t> coded = tavik::compress_record(
      {reinterpret_cast<const std::uint8_t*>(data + plain_words), static_cast<std::size_t>(source_bytes)},
      {out, static_cast<std::size_t>(room)}, method);
  if (!coded) return {};  // grew past the slack: refused, never stored cut short
  const std::size_t words = (*coded + 3) / 4;
  // The last word's bytes past the code (at most three) are stored as zeros, each by a store
  // of its own: a loop to the word's end is compiled into a call to clear memory, which costs
  // more than the stores for every record appended.
  const std::size_t pad = 4 * words - *coded;
  for (std::size_t k = 0; k < 3; ++k) {
    if (k < pad) out[*coded + k] = 0;
  }
  return work.first(head + words);
}

// Delivers the record at `at` of a held data page into the block: 0 or -65.
std::int32_t deliver(const Table& t, const Page& p, std::int32_t at, std::int32_t* b) {
  const std::int32_t l = record_length_at(p, at);
  if (l == 0) return err::corrupt_data_page;
  const std::int32_t s = l - frame_words;
  std::int32_t n = s;
  auto* out = reinterpret_cast<std::uint8_t*>(b + block::data);
  if (t.compression == 0) {
    std::memcpy(out, word_bytes(p, at + 1), static_cast<std::size_t>(4 * s));
  } else {
    n = s > 0 ? word(p, at + 1) : -1;
    const std::int32_t plain = std::min(n, plain_words);
    if (n < 0 || n > max_expanded_words || (n <= plain_words ? s != 1 + n : s <= 1 + plain_words)) {
      return err::corrupt_data_page;
    }
    std::memcpy(out, word_bytes(p, at + 2), static_cast<std::size_t>(4 * plain));
    if (n > plain_words) {
      std::int32_t expanded = 4 * (n - plain_words);
      lrzun1_c(out, 4 * plain_words, &expanded, word_bytes(p, at + 2 + plain_words), 0, 4 * (s - 1 - plain_words),
               t.compression);
      if (expanded != 4 * (n - plain_words)) return err::corrupt_data_page;
    }
  }
  b[block::page_bytes] = t.data_bytes;
  b[block::page] = p.id();
  b[block::position] = at;
  b[block::length] = n;
  return 0;
}

// Sets the owner word of a data page held for reading to the index page it was reached
// through, when it names another.
std::int32_t correct_owner(const Table& t, Page& p, std::int32_t index) {
  if (index == 0 || word(p, data_page::owner) == index) return 0;
  const std::int32_t id = p.id();
  if (const std::int32_t r = get_data(t, id, get_mode::change, p); r != 0) return r;
  set_word(p, data_page::owner, index);
  p.set_release_mode(put_mode::changed);
  return 0;
}

std::int32_t end_of(std::int32_t* b) {
  b[block::page] = 0;
  b[block::length] = 0;
  return end_of_table;
}

bool handle_ok(const std::int32_t* b) { return valid_table_handle(b[block::entry], b[block::check]); }

// --- Append ----------------------------------------------------------------------------------

// Gives the table its first index page: 0 or an error.
std::int32_t first_index_page(Table& t) {
  Page ix;
  if (const std::int32_t r = new_page(fn::dkaxr0, t.databank, t.index_bytes, ix); r != 0) return r;
  set_word(ix, index_page::mark, list_page_mark);
  set_word(ix, index_page::data_page_bytes, t.data_bytes);
  set_word(ix, index_page::entry_end, index_page::empty_end);
  const std::int32_t id = ix.id();
  if (const std::int32_t r = write_now(t, ix, fn::dkaxr0, err::index_io_undefined); r != 0) return r;
  Page root;
  if (const std::int32_t r = table_detail::hold_directory(t.entry, get_mode::change, root); r != 0) return r;
  const std::int32_t w = te(t.entry, table_entry::directory_word);
  if (table_detail::record_field(root, w, directory::first_index_page) != 0) {
    // Another writer was first: its page stays, ours goes.
    t.last_index = table_detail::record_field(root, w, directory::last_index_page);
    t.first_index = table_detail::record_field(root, w, directory::first_index_page);
    root.release(put_mode::change_release);
    return free_page(t.databank, id, t.index_bytes);
  }
  table_detail::set_record_field(root, w, directory::first_index_page, id);
  table_detail::set_record_field(root, w, directory::last_index_page, id);
  t.first_index = t.last_index = id;
  return write_now(t, root, fn::dkaxr0, err::root_io_undefined);
}

// Writes the data pages listed after the index page's watermark up to entry `upto`, then
// the index page itself (its watermark cleared): 0 or an error.
std::int32_t write_listed(const Table& t, Page& ix, std::int32_t upto) {
  const std::int32_t mark = dkgpa0_c(bcb_field_code::list_position, ix.buffer());
  for (std::int32_t at = mark + 1; mark != 0 && at <= upto; ++at) {
    Page d;
    const std::int32_t mode = at == upto ? get_mode::change : get_mode::change_if_held;
    if (const std::int32_t r = d.get(t.databank, word(ix, at), t.data_bytes, mode); r != 0) return r;
    if (!d.held()) continue;
    if (dkipd0_c(d.buffer()) >= page_status::changed && d.write(write_mode::through) < 0) {
      report(fn::dkaxr0, err::data_io_undefined, word(ix, at), t.databank);
      return err::data_io_undefined;
    }
  }
  dkmrk0_c(0, mark_code::list_position, ix.buffer());
  return write_now(t, ix, fn::dkaxr0, err::index_io_undefined);
}

// --- The last appends' answers ------------------------------------------------------------------

// A transaction appends a read-set record for every row it delivers, each to the same table,
// and each append would read the table's directory record from its root page again. A
// thread keeps what its last appends to a few tables found instead: the directory's answer,
// with the index page found last in place of directory word 2 (both may lag behind the
// table's end; the walk follows next links from there). It is taken again only for the same
// entry naming the same directory record while table_shape_epoch stands where it stood
// before that append read anything. The answer's page sizes, compression and status change
// only with the epoch; the first index page only from 0, which the append finds again under
// the root page's change hold; no page leaves the table without a free, which moves the
// epoch. Other threads' appends to the table only move its end further: the walk follows.
// Per thread, so no two threads share a slot; a session that moves to another thread finds
// the epoch read there after the hand-over.
struct AppendMemo {
  std::uint64_t epoch = 0;
  std::int32_t key = 0;
  std::int32_t root_page = 0;
  std::int32_t directory_word = 0;
  Table table;  // table.entry 0: an empty slot
  // The data page that took the last record (0 none) and the table's change count read
  // with it held (LastData).
  std::int32_t last_data = 0;
  std::uint64_t data_changes = 0;
};
// A thread's slots, in one thread variable: one lookup of the thread's variables per append.
struct AppendMemos {
  static constexpr std::size_t slots = 4;
  std::array<AppendMemo, slots> memo;
  std::size_t next = 0;
  AppendMemo* of(std::int32_t entry) {
    for (AppendMemo& m : memo) {
      if (m.table.entry == entry) return &m;
    }
    return nullptr;
  }
};
thread_local AppendMemos append_memos;

// The table's last data page as a thread's last append left it: the page, and the table's
// change count read with the page held. An append that finds the page full moves the count
// with the page held before the table's end moves past it; a change that is no append moves
// the epoch. While the count stands, read again with the page held for the next append, the
// page is still the table's last: that append may go there without the index page when the
// record fits, and comes after every record appended before it.
struct LastData {
  std::int32_t page = 0;  // 0 none
  std::uint64_t changes = 0;
};

// The remembered answer for `entry` into `t` (and its last data page into `last`) when it
// still holds. In line in its callers: an append makes this check for every row read.
[[gnu::always_inline]] inline bool remembered_table(AppendMemos& memos, std::int32_t entry,
                                                    std::uint64_t epoch, Table& t, LastData& last) {
  const AppendMemo* m = memos.of(entry);
  if (m == nullptr || m->epoch != epoch || m->key != te(entry, table_entry::key) ||
      m->root_page != te(entry, table_entry::root_page) ||
      m->directory_word != te(entry, table_entry::directory_word) ||
      m->table.databank != te(entry, table_entry::databank)) {
    return false;
  }
  t = m->table;
  last = {m->last_data, m->data_changes};
  return true;
}

// Keeps what a successful append found, as of `epoch`; `last_index` is the index page that
// took the record, `last` the data page.
void remember_table(AppendMemos& memos, const Table& t, std::int32_t last_index, const LastData& last,
                    std::uint64_t epoch) {
  AppendMemo* m = memos.of(t.entry);
  if (m == nullptr) {
    m = &memos.memo[memos.next];
    memos.next = (memos.next + 1) % AppendMemos::slots;
  }
  m->epoch = epoch;
  m->key = te(t.entry, table_entry::key);
  m->root_page = te(t.entry, table_entry::root_page);
  m->directory_word = te(t.entry, table_entry::directory_word);
  m->table = t;
  m->table.last_index = last_index;
  m->last_data = last.page;
  m->data_changes = last.changes;
}

void forget_table(AppendMemos& memos, std::int32_t entry) {
  if (AppendMemo* m = memos.of(entry); m != nullptr) m->table.entry = 0;
}

// Appends the record of block `b` to the table read into `t` (remembered in `memos` as of
// `epoch`, or read); `unforced` notes a full data page written without waiting for the disk;
// `last_index` takes the index page that took the record. `as_remembered` is set when the
// record went to the remembered last data page: the memo then holds already what the append
// found (the same epoch, table, index page and data page), and needs no update.
std::int32_t append_to_table(std::int32_t* b, AppendMemos& memos, std::uint64_t epoch, Table& t,
                             bool& unforced, std::int32_t& last_index, LastData& last, bool& as_remembered) {
  if (!handle_ok(b)) return err::invalid_table_id;
  LastData remembered;
  if (!remembered_table(memos, b[block::entry], epoch, t, remembered)) {
    if (const std::int32_t r = read_table(b[block::entry], t); r != 0) return r;
  }
  std::int32_t mode = b[block::mode];
  if (t.work && mode == write_through) mode = 0;
  const std::int32_t n = b[block::length];
  // A caller's fault is returned, not logged: a log line would record it as the
  // databank's error and take the databank out of use.
  if (n < 0) return err::bad_parameter;
  if (t.compression != 0 && n > max_expanded_words) return err::record_length_invalid;
  std::array<std::int32_t, stack_form_words> small;
  std::vector<std::int32_t> large;
  const auto stored = stored_form(b, n, t.compression, small, large);
  if (t.compression != 0 && stored.empty()) return err::record_length_invalid;
  const std::int32_t l = static_cast<std::int32_t>(stored.size()) + frame_words;
  // A record must fit an empty data page with one word to spare.
  if (data_page::first_record + l >= t.data_words()) return err::record_length_invalid;
  if (t.first_index == 0) {
    if (const std::int32_t r = first_index_page(t); r != 0) return r;
  }
  // The last data page this thread's last append left, still the table's last and with
  // room for the record: no index page is needed (LastData). Plain appends only: the other
  // modes write a full page, or this one, with the index page's order. Held by its id
  // without the index page, the page may have been freed since the epoch was read (a
  // truncation, drop or roll-back on another thread): it is taken only while the pool still
  // has it, since a freed page read back would stay in the pool under its id for the
  // allocator to find as damage, and the epoch is read again with it held.
  if (mode == 0 && remembered.page != 0) {
    Page data;
    if (get_data(t, remembered.page, get_mode::change_if_held, data) == 0 &&
        table_shape_epoch.load(std::memory_order_acquire) == epoch &&
        table_change_count(t.entry).load(std::memory_order_acquire) == remembered.changes &&
        word(data, data_page::used) + l < t.data_words()) {
      const std::int32_t at = place_record(data, stored);
      dkbsw0_c(data.buffer());
      if (t.scratch) mark_scratch(data.buffer());
      b[block::page_bytes] = t.data_bytes;
      b[block::page] = data.id();
      b[block::position] = at + l;
      last_index = t.last_index;
      last = remembered;
      as_remembered = true;
      data.release(put_mode::changed);
      return 0;
    }
  }
  std::array<Page, 2> index_pages;
  Page* ix = &index_pages[0];
  // The last index page, held for the change as it is found: from directory word 2 along
  // next links. A page found last stays last while it is held.
  for (std::int32_t id = t.last_index, walked = 0;; ++walked) {
    if (walked > max_index_pages) return err::corrupt_index_page;
    if (const std::int32_t r = get_index(t, id, get_mode::change, *ix); r != 0) return r;
    id = word(*ix, index_page::next);
    if (id == 0) break;
  }
  const std::int32_t index_id = ix->id();
  std::int32_t end = word(*ix, index_page::entry_end);
  Page data;
  bool fits = false;
  if (end >= index_page::first_entry) {
    if (const std::int32_t r = get_data(t, word(*ix, end), get_mode::change, data); r != 0) {
      if (r == err::corrupt_data_page) report(fn::dkaxr0, r, word(*ix, end), t.databank);
      return r;
    }
    fits = word(data, data_page::used) + l < t.data_words();
    if (!fits) {
      // The table's end moves past this page: a thread that remembers it as the last
      // finds the count moved once it holds it.
      move_table_change_count(t.entry);
      if (mode != 0 && !t.work && dkipd0_c(data.buffer()) >= page_status::changed) {
        const std::int32_t id = data.id();
        if (write_full_page(mode, data, unforced) < 0) {
          report(fn::dkaxr0, err::data_io_undefined, id, t.databank);
          return err::data_io_undefined;
        }
      }
      data.release();
    }
  }
  bool index_changed = false;
  std::int32_t new_index = 0;
  if (!fits) {
    if (const std::int32_t r = new_page(fn::dkaxr0, t.databank, t.data_bytes, data); r != 0) return r;
    set_word(data, data_page::mark, data_page_mark);
    set_word(data, data_page::used, data_page::first_record);
    set_word(data, data_page::owner, ix->id());
    if (end == t.last_entry_word()) {
      Page& next = index_pages[1];
      if (const std::int32_t r = new_page(fn::dkaxr0, t.databank, t.index_bytes, next); r != 0) return r;
      set_word(next, index_page::mark, list_page_mark);
      set_word(next, index_page::data_page_bytes, t.data_bytes);
      set_word(next, index_page::previous, ix->id());
      set_word(next, index_page::entry_end, index_page::empty_end);
      if (!t.work && next.write(write_mode::keep) < 0) {
        report(fn::dkaxr0, err::index_io_undefined, next.id(), t.databank);
        return err::index_io_undefined;
      }
      if (!t.work && dkgpa0_c(bcb_field_code::list_position, ix->buffer()) != 0) {
        std::array<std::int32_t, request::words> flush{};
        flush[request::databank] = t.databank;
        flush[request::bcb] = dkgpa0_c(bcb_field_code::bcb, ix->buffer());
        if (dkpag0_c(flush.data(), flush_mode::dependents) < 0) return err::data_io_undefined;
        dkmrk0_c(0, mark_code::list_position, ix->buffer());
      }
      set_word(*ix, index_page::next, next.id());
      set_word(data, data_page::owner, next.id());
      if (const std::int32_t r = write_now(t, *ix, fn::dkaxr0, err::index_io_undefined); r != 0) return r;
      ix = &next;
      end = index_page::empty_end;
      new_index = next.id();
    }
    ++end;
    set_word(*ix, end, data.id());
    set_word(*ix, index_page::entry_end, end);
    index_changed = true;
    if (!t.work) {
      if (dkgpa0_c(bcb_field_code::list_position, ix->buffer()) == 0) {
        dkmrk0_c(end - 1, mark_code::list_position, ix->buffer());
      }
      dkmrk0_c(ix->buffer(), mark_code::precede, data.buffer());
      if (mode > 0) dkmrk0_c(mode, mark_code::join_commit, ix->buffer());
    }
  }
  const std::int32_t at = place_record(data, stored);
  dkbsw0_c(data.buffer());
  const std::int32_t data_id = data.id();
  last = {data_id, table_change_count(t.entry).load(std::memory_order_acquire)};
  if (mode != write_through) {
    if (mode > 0) dkmrk0_c(mode, mark_code::join_commit, data.buffer());
    if (mode == 0 && t.scratch) mark_scratch(data.buffer());
    data.release(put_mode::changed);
    ix->release(index_changed ? put_mode::changed : put_mode::change_release);
  } else {
    if (data.write(write_mode::through) < 0) {
      report(fn::dkaxr0, err::data_io_undefined, data_id, t.databank);
      return err::data_io_undefined;
    }
    if (dkgpa0_c(bcb_field_code::list_position, ix->buffer()) != 0) {
      if (const std::int32_t r = write_listed(t, *ix, end - 1); r != 0) return r;
    } else {
      ix->release(index_changed ? put_mode::changed : put_mode::change_release);
    }
  }
  if (new_index != 0) {
    Page root;
    if (const std::int32_t r = table_detail::hold_directory(t.entry, get_mode::change, root); r != 0) return r;
    table_detail::set_record_field(root, te(t.entry, table_entry::directory_word), directory::last_index_page,
                                   new_index);
    root.release(put_mode::changed);
  }
  b[block::page_bytes] = t.data_bytes;
  b[block::page] = data_id;
  b[block::position] = at + l;
  last_index = new_index != 0 ? new_index : index_id;
  return 0;
}

std::int32_t append_one(std::int32_t* b) {
  Table t;
  bool unforced = false;
  std::int32_t last_index = 0;
  const std::uint64_t epoch = table_shape_epoch.load(std::memory_order_acquire);
  LastData last;
  AppendMemos& memos = append_memos;
  bool as_remembered = false;
  const std::int32_t r = append_to_table(b, memos, epoch, t, unforced, last_index, last, as_remembered);
  if (r == 0) {
    if (!as_remembered) remember_table(memos, t, last_index, last, epoch);
  } else if (handle_ok(b)) {
    forget_table(memos, b[block::entry]);
  }
  // A full page written unforced waits for the forced write of its group's next page to
  // sync it. An append that fails after writing it (the next page not allocated, the index
  // page not written) may leave no such page: the caller then learns of the failure while
  // the page could still be lost by a machine stop, its records with it. Synced here, it
  // is on the disk as if written through. One place for every failure return.
  if (r != 0 && unforced) sync_unforced_pages(t.databank);
  return r;
}

// --- Read --------------------------------------------------------------------------------------

// The directory's answer for a read or an overwrite of `entry`: what the thread's last
// appends to the table found, while it still holds (remembered_table), else read from the
// root page. A commit reads back the write set, the commit set and, in a validation, the
// read set that the same thread has just appended to, and overwrites the write set's end
// record: a directory read for every record. The remembered answer differs from the
// directory's only in its last index page, which may be further on than directory word 2;
// both may lag behind the table's end, and a read from the end follows next links from
// there (last_index_page). A read from the start takes the first index page, which a table
// keeps until a change that moves the epoch; an overwrite takes the page sizes and the
// compression, which change only with it.
std::int32_t remembered_or_read(std::int32_t entry, Table& t) {
  LastData unused;
  if (remembered_table(append_memos, entry, table_shape_epoch.load(std::memory_order_acquire), t, unused))
    return 0;
  return read_table(entry, t);
}

std::int32_t read_next(std::int32_t* b) {
  Table t;
  if (const std::int32_t r = remembered_or_read(b[block::entry], t); r != 0) return r;
  std::int32_t at = b[block::position];
  Slot slot;
  if (b[block::page] == 0) {
    if (t.first_index == 0) return end_of(b);
    if (const std::int32_t r = slot_forward(t, t.first_index, index_page::first_entry, slot); r != 0) return r;
    if (slot.index == 0) return end_of(b);
    at = data_page::first_record;
  }
  std::int32_t page = slot.index != 0 ? slot.data : b[block::page];
  bool advance = slot.index == 0 && b[block::mode] == read_advance;
  for (;;) {
    Page p;
    if (const std::int32_t r = get_data(t, page, get_mode::read, p); r != 0) return r;
    if (const std::int32_t r = correct_owner(t, p, slot.index); r != 0) return r;
    const std::int32_t used = word(p, data_page::used);
    if (advance && at < used) {
      const std::int32_t l = record_length_at(p, at);
      if (l == 0) return err::corrupt_data_page;
      at += l;
    }
    advance = false;
    if (at < used) return deliver(t, p, at, b);
    if (slot.index == 0) {
      const std::int32_t owner = word(p, data_page::owner);
      p.release();
      if (const std::int32_t r = locate(t, fn::dkgxn0, page, owner, slot); r != 0) return r;
    }
    p.release();
    if (const std::int32_t r = slot_forward(t, slot.index, slot.at + 1, slot); r != 0) return r;
    if (slot.index == 0) return end_of(b);
    page = slot.data;
    at = data_page::first_record;
  }
}

std::int32_t read_previous(std::int32_t* b) {
  Table t;
  if (const std::int32_t r = remembered_or_read(b[block::entry], t); r != 0) return r;
  std::int32_t before = b[block::position];  // the record ending just before this word
  Slot slot;
  if (b[block::page] == 0) {
    if (t.first_index == 0) return end_of(b);
    std::int32_t last = 0;
    if (const std::int32_t r = last_index_page(t, last); r != 0) return r;
    if (const std::int32_t r = slot_backward(t, last, std::numeric_limits<std::int32_t>::max(), slot); r != 0) {
      return r;
    }
    if (slot.index == 0) return end_of(b);
    before = 0;
  }
  std::int32_t page = slot.index != 0 ? slot.data : b[block::page];
  for (;;) {
    Page p;
    if (const std::int32_t r = get_data(t, page, get_mode::read, p); r != 0) return r;
    if (const std::int32_t r = correct_owner(t, p, slot.index); r != 0) return r;
    const std::int32_t used = word(p, data_page::used);
    if (before == 0 || before > used) before = used;
    if (before > data_page::first_record) {
      const std::int32_t l = word(p, before - 1);
      if (l < frame_words || l > before - data_page::first_record) return err::corrupt_data_page;
      return deliver(t, p, before - l, b);
    }
    if (slot.index == 0) {
      const std::int32_t owner = word(p, data_page::owner);
      p.release();
      if (const std::int32_t r = locate(t, fn::dkgxp0, page, owner, slot); r != 0) return r;
    }
    p.release();
    if (const std::int32_t r = slot_backward(t, slot.index, slot.at - 1, slot); r != 0) return r;
    if (slot.index == 0) return end_of(b);
    page = slot.data;
    before = 0;
  }
}

// --- Roll back ---------------------------------------------------------------------------------

// The position of the newest mark record with this value in a held data page, 0 when none.
std::int32_t newest_mark(const Table& t, const Page& p, std::int32_t value) {
  const std::int32_t skip = t.compression != 0 ? 1 : 0;  // the stored count
  for (std::int32_t end = word(p, data_page::used); end > data_page::first_record;) {
    const std::int32_t l = word(p, end - 1);
    if (l < frame_words || l > end - data_page::first_record) return -1;
    const std::int32_t at = end - l;
    if (l - frame_words > mark_value_word + skip && word(p, at + 1 + skip + mark_code_word) == mark_record_code &&
        word(p, at + 1 + skip + mark_value_word) == value) {
      return at;
    }
    end = at;
  }
  return 0;
}

// Makes index page `previous` the table's last, in the file too, before the page after it
// is freed: neither its next link nor directory word 2 may name a freed page that a later
// allocation hands out again. 0 or an error (-60 not logged).
std::int32_t unlink_last(const Table& t, std::int32_t previous) {
  Page p;
  if (const std::int32_t r = get_index(t, previous, get_mode::change, p); r != 0) return r;
  set_word(p, index_page::next, 0);
  if (t.work) {
    p.release(put_mode::changed);
  } else if (p.write(write_mode::through) < 0) {
    return err::index_io_undefined;
  }
  Page root;
  if (const std::int32_t r = table_detail::hold_directory(t.entry, get_mode::change, root); r != 0) return r;
  table_detail::set_record_field(root, te(t.entry, table_entry::directory_word), directory::last_index_page, previous);
  return write_now(t, root, fn::dkrxt0, err::root_io_undefined);
}

std::int32_t roll_back(std::int32_t* b) {
  Table t;
  if (const std::int32_t r = read_table(b[block::entry], t); r != 0) return r;
  if (t.first_index == 0) return err::internal_inconsistency;
  const std::int32_t value = b[block::mode];
  std::int32_t id = 0;
  if (const std::int32_t r = last_index_page(t, id); r != 0) return r;
  for (;;) {
    Page ix;
    if (const std::int32_t r = get_index(t, id, get_mode::change, ix); r != 0) return r;
    bool changed = false;
    for (std::int32_t end = word(ix, index_page::entry_end); end >= index_page::first_entry; --end) {
      Page d;
      const std::int32_t page = word(ix, end);
      if (const std::int32_t r = get_data(t, page, get_mode::change, d); r != 0) return r;
      const std::int32_t at = newest_mark(t, d, value);
      if (at < 0) return err::corrupt_data_page;
      if (at > 0) {
        set_word(d, data_page::used, at);
        dkbsw0_c(d.buffer());
        d.release(put_mode::changed);
        if (changed) {
          lower_watermark(ix, end);
          if (t.work) {
            ix.release(put_mode::changed);
          } else if (ix.write(write_mode::through) < 0) {
            return err::index_io_undefined;
          }
        }
        b[block::page] = page;
        b[block::position] = at;
        return 0;
      }
      if (const std::int32_t r = free_page(t.databank, page, t.data_bytes, &d); r != 0) return r;
      set_word(ix, end, 0);
      set_word(ix, index_page::entry_end, end - 1);
      changed = true;
    }
    const std::int32_t previous = word(ix, index_page::previous);
    if (previous == 0) {
      // The first index page stays, empty: the table keeps its anchor, and the file no
      // longer lists the data pages freed.
      lower_watermark(ix, index_page::empty_end);
      if (changed && t.work) ix.release(put_mode::changed);
      if (changed && !t.work && ix.write(write_mode::through) < 0) return err::index_io_undefined;
      return err::internal_inconsistency;
    }
    if (previous == id) {
      report(fn::dkrxt0, err::corrupt_index_page, id, t.databank);
      return err::corrupt_index_page;
    }
    if (const std::int32_t r = unlink_last(t, previous); r != 0) return r;
    if (const std::int32_t r = free_page(t.databank, id, t.index_bytes, &ix); r != 0) return r;
    id = previous;
  }
}

// --- Truncate and drop -------------------------------------------------------------------------

// Frees every data page an index page lists from entry word `from` on (an entry 0 ends).
std::int32_t free_listed(const Table& t, Page& ix, std::int32_t from) {
  const std::int32_t end = word(ix, index_page::entry_end);
  for (std::int32_t at = from; at <= end && word(ix, at) != 0; ++at) {
    if (!table_page(word(ix, at))) {
      report(fn::dkdxt0, err::corrupt_index_page, ix.id(), t.databank);
      return err::corrupt_index_page;
    }
    if (const std::int32_t r = free_page(t.databank, word(ix, at), t.data_bytes); r != 0) return r;
    set_word(ix, at, 0);
  }
  return 0;
}

// Truncates, where it lies, a table whose one index page names one data page and is as
// on disk (unchanged, no page waiting for it): that data page is emptied and written,
// and the index page stays. A crash meanwhile finds the old records or none, as with a
// fresh page, and this costs one write instead of two, none when the page is already
// empty on disk. A table dropped at the next open (a transaction's write set, emptied
// so at each start) keeps the same shape on disk and nothing reads its records after a
// restart: its emptied page is only marked changed.
//
// A table of the work databank (the read and check sets), which every open empties and
// whose pages are never written in an order, is emptied where it lies whatever its shape
// and whether or not its pages reached the disk: the first data page stays, emptied, and
// the other pages the first index page lists go (the caller frees the index pages after
// it). A read set is emptied at every transaction start: a fresh page would cost each
// time the clearing of a whole page and the free of the old one, and the free would send
// every thread's remembered answers back to the directory.
//
// Nothing when the table has another shape, or its first data page cannot be read or is
// not the index page's own: the caller empties it the general way, which replaces it (a
// table emptied at every transaction start must never stick on a damaged page).
std::optional<std::int32_t> truncate_in_place(const Table& t, Page& ix) {
  const std::int32_t id = word(ix, index_page::first_entry);
  const std::int32_t end = word(ix, index_page::entry_end);
  if (end < index_page::first_entry || !table_page(id)) return std::nullopt;
  if (!t.work && (end != index_page::first_entry || word(ix, index_page::next) != 0 ||
                  dkipd0_c(ix.buffer()) != page_status::clean ||
                  dkgpa0_c(bcb_field_code::list_position, ix.buffer()) != 0)) {
    return std::nullopt;
  }
  // The other data pages of the first index page (a work table's only), checked before
  // anything changes.
  std::vector<std::int32_t> later;
  for (std::int32_t at = index_page::first_entry + 1; at <= end && word(ix, at) != 0; ++at) {
    if (!table_page(word(ix, at))) {
      report(fn::dkdxt0, err::corrupt_index_page, ix.id(), t.databank);
      return err::corrupt_index_page;
    }
    later.push_back(word(ix, at));
  }
  Page d;
  if (get_data(t, id, get_mode::change, d) != 0) return std::nullopt;
  if (word(d, data_page::owner) != ix.id()) {
    d.release(put_mode::change_release);
    return std::nullopt;
  }
  if (end > index_page::first_entry || word(ix, index_page::next) != 0) {
    // The entries go before their pages: a reader never finds an entry of a freed page.
    // The epoch moves first: an append that remembered one of the pages going finds it
    // moved once it holds that page.
    move_table_shape_epoch();
    for (std::int32_t at = index_page::first_entry + 1; at <= end; ++at) set_word(ix, at, 0);
    set_word(ix, index_page::entry_end, index_page::first_entry);
    set_word(ix, index_page::next, 0);
    ix.release(put_mode::changed);
  } else {
    ix.release(put_mode::change_release);
  }
  std::int32_t result = 0;
  if (word(d, data_page::used) == data_page::first_record &&
      (t.work || dkipd0_c(d.buffer()) == page_status::clean)) {
    d.release(put_mode::change_release);
  } else {
    set_word(d, data_page::used, data_page::first_record);
    // Only a table whose status never comes back below 2 may skip the write: were it made
    // permanent later, a crash before the flush would bring its old records back.
    if (t.dropped_at_open || t.work) {
      if (t.scratch) mark_scratch(d.buffer());
      d.release(put_mode::changed);
    } else {
      result = write_now(t, d, fn::dkdxt0, err::data_io_undefined);
    }
  }
  for (const std::int32_t page : later) {
    if (result != 0) break;
    result = free_page(t.databank, page, t.data_bytes);
  }
  return result;
}

// Empties the table: truncated to one empty data page, or every page dropped. Every way
// but the emptying in place of a table whose one index page names one data page moves the
// epoch before its first change, as every other change of a table does. That one keeps
// all an append remembers true (the page sizes, compression and status, the first and last
// index page, the last data page), and a read set or write set emptied so at every
// transaction start leaves the other threads' remembered answers standing.
std::int32_t empty_table(std::int32_t* b) {
  Table t;
  if (const std::int32_t r = read_table(b[block::entry], t); r != 0) return r;
  b[block::page] = 0;
  if (t.first_index == 0) return 0;
  const bool truncate = b[block::mode] > 0;
  const bool one_index_page = t.last_index == t.first_index;  // as far as the directory knows
  const bool in_place_candidate = truncate && (one_index_page || t.work);
  if (!(truncate && one_index_page)) move_table_shape_epoch();
  std::int32_t next = 0;
  {
    Page root;
    if (const std::int32_t r = table_detail::hold_directory(t.entry, get_mode::change, root); r != 0) return r;
    const std::int32_t w = te(t.entry, table_entry::directory_word);
    if (truncate) {
      // The file must not name a last index page that is about to be freed.
      if (t.last_index != t.first_index) {
        table_detail::set_record_field(root, w, directory::last_index_page, t.first_index);
        if (const std::int32_t r = write_now(t, root, fn::dkdxt0, err::root_io_undefined); r != 0) return r;
      } else {
        root.release(put_mode::change_release);
      }
    } else {
      table_detail::set_record_field(root, w, directory::last_index_page, 0);
      table_detail::set_record_field(root, w, directory::first_index_page, 0);
      if (const std::int32_t r = write_now(t, root, fn::dkdxt0, err::root_io_undefined); r != 0) return r;
    }
    Page ix;
    if (const std::int32_t r = get_index(t, t.first_index, get_mode::change, ix); r != 0) return r;
    next = word(ix, index_page::next);
    std::optional<std::int32_t> in_place;
    if (in_place_candidate) in_place = truncate_in_place(t, ix);
    if (!in_place && in_place_candidate) move_table_shape_epoch();
    if (in_place) {
      if (*in_place != 0) return *in_place;  // else the index pages after the first go below
    } else if (truncate) {
      // The one data page that stays is a new one, on disk before the index page names
      // it: the old pages keep their records until the index page stops naming them in
      // one write, so that a crash meanwhile finds the table whole or empty, never its old
      // first page on its own (a commit set so read would replay its old transactions).
      std::vector<std::int32_t> old;
      for (std::int32_t at = index_page::first_entry;
           at <= word(ix, index_page::entry_end) && word(ix, at) != 0; ++at) {
        if (!table_page(word(ix, at))) {
          report(fn::dkdxt0, err::corrupt_index_page, ix.id(), t.databank);
          return err::corrupt_index_page;
        }
        old.push_back(word(ix, at));
      }
      std::int32_t fresh_id = 0;
      if (!old.empty()) {
        Page fresh;
        if (const std::int32_t r = new_page(fn::dkdxt0, t.databank, t.data_bytes, fresh); r != 0) return r;
        set_word(fresh, data_page::mark, data_page_mark);
        set_word(fresh, data_page::used, data_page::first_record);
        set_word(fresh, data_page::owner, ix.id());
        fresh_id = fresh.id();
        if (const std::int32_t r = write_now(t, fresh, fn::dkdxt0, err::data_io_undefined); r != 0) return r;
      }
      for (std::size_t i = 0; i < old.size(); ++i)
        set_word(ix, index_page::first_entry + static_cast<std::int32_t>(i), 0);
      set_word(ix, index_page::first_entry, fresh_id);
      set_word(ix, index_page::entry_end, old.empty() ? index_page::empty_end : index_page::first_entry);
      set_word(ix, index_page::next, 0);
      lower_watermark(ix, index_page::empty_end);
      if (const std::int32_t r = write_now(t, ix, fn::dkdxt0, err::index_io_undefined); r != 0) return r;
      for (const std::int32_t id : old) {
        if (const std::int32_t r = free_page(t.databank, id, t.data_bytes); r != 0) return r;
      }
    } else {
      if (const std::int32_t r = free_listed(t, ix, index_page::first_entry); r != 0) return r;
      if (const std::int32_t r = free_page(t.databank, t.first_index, t.index_bytes, &ix); r != 0) return r;
    }
  }
  for (std::int32_t n = 0; next != 0; ++n) {
    if (n > max_index_pages) return err::corrupt_index_page;
    Page ix;
    if (const std::int32_t r = get_index(t, next, get_mode::change, ix); r != 0) return r;
    const std::int32_t id = next;
    next = word(ix, index_page::next);
    if (const std::int32_t r = free_listed(t, ix, index_page::first_entry); r != 0) return r;
    if (const std::int32_t r = free_page(t.databank, id, t.index_bytes, &ix); r != 0) return r;
  }
  return 0;
}

// --- Delete one record -------------------------------------------------------------------------

// Whether the record at `at` (length l) holds the n words given.
bool same_record(const Table& t, const Page& p, std::int32_t at, std::int32_t l, const std::int32_t* words,
                 std::int32_t n) {
  const auto* plain = reinterpret_cast<const std::uint8_t*>(words);
  // The caller's words may be none at all (a record of no words).
  const auto equal = [&](std::int32_t w, std::size_t from, std::int32_t count) {
    return count <= 0 || std::equal(plain + from, plain + from + 4 * static_cast<std::size_t>(count), word_bytes(p, w));
  };
  if (t.compression == 0) return l == n + frame_words && equal(at + 1, 0, n);
  const std::int32_t head = std::min(n, plain_words);
  if (l < frame_words + 1 + head || word(p, at + 1) != n || !equal(at + 2, 0, head)) {
    return false;
  }
  if (n <= plain_words) return true;
  const std::span<const std::uint8_t> record(word_bytes(p, at + 2 + plain_words),
                                             static_cast<std::size_t>(4 * (l - frame_words - 1 - plain_words)));
  const std::span<const std::uint8_t> rest(plain + 4 * plain_words, static_cast<std::size_t>(4 * (n - plain_words)));
  return tavik::compare_compressed(record, rest, t.compression) == 0;
}

// Takes the emptied data page `page` out of its index page and frees it; the position
// moves to the data page that follows. 0, 4 when none follows, or an error.
std::int32_t drop_empty_page(const Table& t, Page& d, std::int32_t mode, std::int32_t* b) {
  const std::int32_t page = d.id();
  Slot slot;
  if (const std::int32_t r = find_slot(t, page, word(d, data_page::owner), slot); r != 0) return r;
  if (slot.index == 0 && word(d, data_page::owner) != t.first_index) {
    if (const std::int32_t r = find_slot(t, page, t.first_index, slot); r != 0) return r;
  }
  if (slot.index == 0) {
    d.release(put_mode::changed);
    return end_of(b);
  }
  Page ix;
  if (const std::int32_t r = get_index(t, slot.index, get_mode::change, ix); r != 0) return r;
  const std::int32_t end = word(ix, index_page::entry_end);
  for (std::int32_t at = slot.at; at < end; ++at) set_word(ix, at, word(ix, at + 1));
  set_word(ix, end, 0);
  set_word(ix, index_page::entry_end, end - 1);
  std::int32_t mark = dkgpa0_c(bcb_field_code::list_position, ix.buffer());
  if (mark > slot.at) {
    dkmrk0_c(--mark, mark_code::list_position, ix.buffer());
  } else if (mark != 0 && mark == end - 1) {
    dkmrk0_c(mark = 0, mark_code::list_position, ix.buffer());
  }
  if (t.work) {
    ix.release(put_mode::changed);
  } else {
    // On disk the index page lists only data pages known to be written.
    if (mark != 0) set_word(ix, index_page::entry_end, mark);
    const std::int32_t written = ix.write(write_mode::keep);
    set_word(ix, index_page::entry_end, end - 1);
    if (written < 0) {
      report(fn::dkdxr0, err::index_io_undefined, slot.index, t.databank);
      return err::index_io_undefined;
    }
    ix.release(mark != 0 ? put_mode::changed : put_mode::change_release);
  }
  if (mode > 0) dkmrk0_c(mode, mark_code::join_commit, d.buffer());
  if (const std::int32_t r = free_page(t.databank, page, t.data_bytes, &d); r != 0) return r;
  if (const std::int32_t r = slot_forward(t, slot.index, slot.at, slot); r != 0) return r;
  if (slot.index == 0) return end_of(b);
  b[block::page] = slot.data;
  b[block::position] = data_page::first_record;
  return 0;
}

std::int32_t delete_one(std::int32_t* b, const std::int32_t* words) {
  Table t;
  if (const std::int32_t r = read_table(b[block::entry], t); r != 0) return r;
  std::int32_t mode = b[block::mode];
  if (t.work && mode == write_through) mode = 0;
  const std::int32_t at = b[block::position];
  const std::int32_t n = b[block::length];
  Page d;
  if (const std::int32_t r = get_data(t, b[block::page], get_mode::change, d); r != 0) return r;
  const std::int32_t l = record_length_at(d, at);
  if (n < 0 || l == 0 || !same_record(t, d, at, l, words, n)) return no_such_record;
  const std::int32_t used = word(d, data_page::used);
  std::memmove(word_bytes(d, at), word_bytes(d, at + l), static_cast<std::size_t>(4 * (used - at - l)));
  set_word(d, data_page::used, used - l);
  dkbsw0_c(d.buffer());
  if (used - l > data_page::first_record) {
    if (mode > 0) dkmrk0_c(mode, mark_code::join_commit, d.buffer());
    if (mode == write_through) {
      const std::int32_t id = d.id();
      if (d.write(write_mode::through) < 0) {
        report(fn::dkdxr0, err::data_io_undefined, id, t.databank);
        return err::data_io_undefined;
      }
    }
    d.release(put_mode::changed);
    return 0;
  }
  return drop_empty_page(t, d, mode, b);
}

// --- Overwrite in place ------------------------------------------------------------------------

// Overwrites the first words of the record at the block's position in one copy.
std::int32_t overwrite_one(std::int32_t* b) {
  if (te(b[block::entry], table_entry::type_digit) == temporary_result_type) return err::invalid_table_id;
  Table t;
  if (const std::int32_t r = remembered_or_read(b[block::entry], t); r != 0) return r;
  const std::int32_t n = b[block::length];
  Page d;
  if (const std::int32_t r = get_data(t, b[block::page], get_mode::change, d); r != 0) return r;
  const std::int32_t at = b[block::position];
  const std::int32_t l = record_length_at(d, at);
  const std::int32_t skip = t.compression != 0 ? 1 : 0;  // the stored count
  if (n < 0 || l == 0 || l < n + frame_words + skip || (skip != 0 && n > plain_words)) {
    return err::record_length_invalid;
  }
  std::memcpy(word_bytes(d, at + 1 + skip), b + block::data, static_cast<std::size_t>(4 * n));
  const std::int32_t mode = b[block::mode];
  if (mode == 0) {
    d.release(put_mode::changed);
    return 0;
  }
  if (mode > 0) dkmrk0_c(mode, mark_code::join_commit, d.buffer());
  const std::int32_t id = d.id();
  if (d.write(write_mode::through) < 0) {
    report(fn::dkuos0, err::data_io_undefined, id, t.databank);
    return err::data_io_undefined;
  }
  return 0;
}

// --- Copy into another databank ----------------------------------------------------------------

// Copies the pages of table s into the empty table t page by page, each page written at
// once in careful order; every page allocated is noted in `allocated`. 0 or an error.
std::int32_t copy_pages(const Table& s, const Table& t, std::int32_t mark, std::vector<std::pair<std::int32_t, std::int32_t>>& allocated,
                        std::int32_t& first, std::int32_t& last) {
  std::array<Page, 2> index_pages;  // the new index page and the one before it
  Page* current = &index_pages[0];
  Page* previous = &index_pages[1];
  std::int32_t n = 0;
  for (std::int32_t id = s.first_index; id != 0; ++n) {
    if (n > max_index_pages) return err::corrupt_index_page;
    Page source;
    if (const std::int32_t r = get_index(s, id, get_mode::read, source); r != 0) return r;
    std::swap(current, previous);
    if (const std::int32_t r = new_page(fn::dkcpx0, t.databank, t.index_bytes, *current); r != 0) return r;
    allocated.emplace_back(current->id(), t.index_bytes);
    const std::int32_t end = word(source, index_page::entry_end);
    set_word(*current, index_page::mark, list_page_mark);
    set_word(*current, index_page::data_page_bytes, t.data_bytes);
    set_word(*current, index_page::previous, previous->held() ? previous->id() : 0);
    set_word(*current, index_page::entry_end, end);
    for (std::int32_t at = index_page::first_entry; at <= end; ++at) {
      Page from;
      if (const std::int32_t r = get_data(s, word(source, at), get_mode::read, from); r != 0) return r;
      Page to;
      if (const std::int32_t r = new_page(fn::dkcpx0, t.databank, t.data_bytes, to); r != 0) return r;
      allocated.emplace_back(to.id(), t.data_bytes);
      const auto bytes = static_cast<std::size_t>(4 * (word(from, data_page::used) + 1));
      std::memcpy(word_bytes(to, data_page::mark), word_bytes(from, data_page::mark), bytes - page_frame_word_bytes);
      set_word(to, data_page::owner, current->id());
      set_word(*current, at, to.id());
      if (mark > 0) dkmrk0_c(mark, mark_code::join_commit, to.buffer());
      dkmrk0_c(current->buffer(), mark_code::precede, to.buffer());
      dkbsw0_c(to.buffer());
      if (const std::int32_t r = write_now(t, to, fn::dkcpx0, err::data_io_undefined); r != 0) return r;
    }
    if (previous->held()) {
      set_word(*previous, index_page::next, current->id());
      if (const std::int32_t r = write_now(t, *previous, fn::dkcpx0, err::index_io_undefined); r != 0) return r;
    }
    // The databank's other changed pages (its bitmaps) go out now too; the pages held
    // are let go for the flush, which must hold every page it writes.
    const std::int32_t held = current->id();
    current->release(put_mode::changed);
    id = word(source, index_page::next);
    source.release();
    std::array<std::int32_t, request::words> flush{};
    flush[request::databank] = t.databank;
    if (const std::int32_t r = dkpag0_c(flush.data(), flush_mode::databank); r < 0) return r;
    if (const std::int32_t r = get_index(t, held, get_mode::change, *current); r != 0) return r;
    if (first == 0) first = current->id();
    last = current->id();
  }
  if (current->held()) {
    if (const std::int32_t r = write_now(t, *current, fn::dkcpx0, err::index_io_undefined); r != 0) return r;
  }
  return 0;
}

std::int32_t copy_table(std::int32_t* from, std::int32_t* to) {
  if (!handle_ok(from) || !handle_ok(to)) return err::invalid_table_id;
  Table s;
  Table t;
  if (const std::int32_t r = read_table(from[block::entry], s); r != 0) return r;
  if (const std::int32_t r = read_table(to[block::entry], t); r != 0) return r;
  // Pages are copied as they are: the target's pages must take every word of the source's.
  if (t.first_index != 0 || s.data_bytes != t.data_bytes || s.index_bytes != t.index_bytes ||
      s.compression != t.compression) {
    return err::bad_parameter;
  }
  if (s.first_index == 0) return 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> allocated;
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t r = copy_pages(s, t, from[block::mode], allocated, first, last);
  if (r == 0) {
    Page root;
    r = table_detail::hold_directory(t.entry, get_mode::change, root);
    if (r == 0) {
      const std::int32_t w = te(t.entry, table_entry::directory_word);
      table_detail::set_record_field(root, w, directory::first_index_page, first);
      table_detail::set_record_field(root, w, directory::last_index_page, last);
      r = write_now(t, root, fn::dkcpx0, err::root_io_undefined);
    }
  }
  if (r != 0) {
    // The target keeps no page of a failed copy.
    report(fn::dkcpx0, r, t.first_index, t.databank);
    for (const auto& [id, bytes] : allocated) free_page(t.databank, id, bytes);
  }
  return r;
}

// --- Log record removal ------------------------------------------------------------------------

// The execution numbers of transactions whose records stay, so that their end records
// stay too; beyond its room the set overflows and every end record stays.
class Remembered {
 public:
  bool take(std::int32_t number) {
    const auto at = std::find(numbers_.begin(), numbers_.end(), number);
    if (at == numbers_.end()) return overflowed_;
    numbers_.erase(at);
    return true;
  }
  void add(std::int32_t number) {
    if (overflowed_ || std::find(numbers_.begin(), numbers_.end(), number) != numbers_.end()) return;
    if (numbers_.size() == log_removal::remembered) {
      overflowed_ = true;
      return;
    }
    numbers_.push_back(number);
  }

 private:
  std::vector<std::int32_t> numbers_;
  bool overflowed_ = false;
};

// Removes the LOB copy a deleted log record names from the log's LOB directory.
std::int32_t remove_logged_lob(std::int32_t databank, const std::int32_t* record) {
  std::int32_t directory = 0;
  {
    MultiUserHold hold(area::table_hash_semaphore);
    directory = find_open_table(databank, log_removal::lob_directory_table);
  }
  if (directory == 0) return 0;
  std::vector<std::int32_t> f(static_cast<std::size_t>(fetch_block::key + log_removal::lob_key_words + 1));
  f[fetch_block::entry] = directory;
  f[fetch_block::check] = te(directory, table_entry::key);
  f[directory_delete::write_mode] = write_through;
  f[directory_delete::databank_id] = table_detail::dbce_word(databank, dbce::id);
  std::copy(record + log_removal::lob_key, record + log_removal::lob_key + log_removal::lob_key_words,
            f.begin() + fetch_block::key);
  dkdld0(f.data());
  return f[directory_delete::write_mode];
}

// Removes the log records of the listed databanks up to the backup bound from one copy:
// the number removed, or the first error.
std::int32_t remove_log_records(std::int32_t* b) {
  std::array<std::uint8_t, log_removal::bound_bytes> bound{};
  std::memcpy(bound.data(), b + log_removal::bound, bound.size());
  const std::vector<std::int32_t> listed(b + log_removal::ids,
                                         b + log_removal::ids + std::max(b[log_removal::count], 0));
  const std::int32_t databank = te(b[block::entry], table_entry::databank);
  std::vector<std::int32_t> r(static_cast<std::size_t>(block::data + max_expanded_words));
  r[block::entry] = b[block::entry];
  r[block::check] = b[block::check];
  Remembered remembered;
  std::int32_t removed = 0;
  std::int32_t read_mode = read_advance;
  for (;;) {
    r[block::mode] = read_mode;
    read_mode = read_advance;
    dkgxn0(r.data());
    if (r[block::mode] == end_of_table) break;
    if (r[block::mode] != 0) return r[block::mode];
    const std::int32_t n = r[block::length];
    const std::int32_t* d = r.data() + block::data;
    const auto field = [&](std::int32_t w) { return w < n ? d[w] : 0; };
    const std::int32_t code = field(log_removal::code);
    const bool of_listed = std::find(listed.begin(), listed.end(), field(log_removal::databank_id)) != listed.end();
    if (code == log_removal::end_code) {
      if (remembered.take(field(log_removal::execution))) continue;
    } else if (!of_listed) {
      remembered.add(field(log_removal::execution));
      continue;
    } else if (code == log_removal::backup_code && n >= log_removal::value + log_removal::bound_bytes / 4 &&
               std::memcmp(d + log_removal::value, bound.data(), bound.size()) >= 0) {
      break;
    }
    const std::vector<std::int32_t> words(d, d + n);
    r[block::mode] = 0;
    dkdxr0(r.data(), words.data());
    const std::int32_t deleted = r[block::mode];
    if (deleted == no_such_record) continue;
    if (deleted < 0) return deleted;
    ++removed;
    if (code == log_removal::insert_code && field(log_removal::table_kind) == log_removal::lob_kind &&
        field(log_removal::databank_id) != databank_id::logdb && n >= log_removal::lob_key + log_removal::lob_key_words) {
      if (const std::int32_t lob = remove_logged_lob(databank, words.data()); lob < 0) return lob;
    }
    if (deleted == end_of_table) break;
    read_mode = read_at;  // the position names the record that followed
  }
  return removed;
}

// --- The loops over the copies ------------------------------------------------------------------

bool copy_usable(std::int32_t entry) {
  return table_detail::databank_usable(te(entry, table_entry::databank)) &&
         te(entry, table_entry::root_page) != table_entry::root_not_found;
}

// Checks the type of an entry: an entry not of a sequential table stops the process.
void require_sequential(std::int32_t function, std::int32_t entry) {
  if (te(entry, table_entry::type_digit) % 10 != table_type) {
    dkerr0_c(function, err::internal_inconsistency, report_internal, &entry, te(entry, table_entry::databank));
  }
}

enum class Loop { append, roll_back, empty, overwrite, count };

// Runs `one` on the table's entry and each usable copy: the last negative status, with
// the first copy's position for append and roll-back. The kind is fixed at compile time:
// an append runs for every row a transaction reads, and the steps of the other kinds
// leave it.
template <Loop kind, typename One>
void each_copy(std::int32_t* b, std::int32_t function, One one) {
  const std::int32_t entry = b[block::entry];
  const std::int32_t check = b[block::check];
  if (!valid_table_handle(entry, check)) {
    b[block::mode] = err::invalid_table_id;
    return;
  }
  const std::int32_t word0 = b[block::mode];
  std::array<std::int32_t, 3> position{b[block::page_bytes], b[block::page], b[block::position]};
  std::int32_t result = 0;
  std::int32_t count = 0;  // the first count of a removal
  // One change of the table reaches all its copies before the next begins, so the copies
  // keep their records in one order. The databank area's hold serves: open, close and
  // the databank services take it for their whole call, so a copy found usable under it
  // stays usable; and it may be held across page work, which a control entry's own
  // semaphore may not (page allocation and release take that one).
  databank_detail::DatabankAreaHold hold;
  for (std::int32_t e = entry; e > 0; e = te(e, table_entry::next_copy)) {
    const std::int32_t databank = te(e, table_entry::databank);
    if (!copy_usable(e)) continue;
    // Only the table's own entry is the first copy; its position means nothing in any
    // other, also when the own copy is out of use.
    const bool first = e == entry;
    // The first copy of an overwrite is checked by the overwrite itself (type 13: -46).
    if (!first || kind != Loop::overwrite) require_sequential(function, e);
    b[block::mode] = word0;
    b[block::entry] = e;
    if (!first && kind == Loop::append) b[block::page] = 0;
    if (!first && kind == Loop::overwrite) {
      // A copy is overwritten at its own last record.
      std::vector<std::int32_t> last(static_cast<std::size_t>(block::data + max_expanded_words));
      last[block::entry] = e;
      last[block::check] = check;
      dkgxp0(last.data());
      if (last[block::mode] == end_of_table) {
        report(fn::dkups0, err::no_end_of_table, te(e, table_entry::key), databank);
        last[block::mode] = err::no_end_of_table;
      }
      if (last[block::mode] != 0) {
        result = last[block::mode];
        continue;
      }
      b[block::page] = last[block::page];
      b[block::position] = last[block::position];
    }
    one(b);
    const std::int32_t r = b[block::mode];
    if (first && (kind == Loop::append || kind == Loop::roll_back)) {
      position = {b[block::page_bytes], b[block::page], b[block::position]};
    }
    if (r < 0) result = r;
    if (kind == Loop::count && r > 0 && count == 0) count = r;
    if (kind == Loop::roll_back && r == err::internal_inconsistency) break;
  }
  b[block::entry] = entry;
  b[block::check] = check;
  b[block::page_bytes] = position[0];
  b[block::page] = position[1];
  b[block::position] = position[2];
  b[block::mode] = result != 0 || kind != Loop::count ? result : count;
}

// A read of the table's own entry.
void read_own(std::int32_t* b, std::int32_t function, std::int32_t (*read)(std::int32_t*)) {
  if (!handle_ok(b)) {
    b[block::mode] = err::invalid_table_id;
    return;
  }
  require_sequential(function, b[block::entry]);
  b[block::mode] = read(b);
}

}  // namespace

TAVIK_API void dkaxr0(std::int32_t* b) { b[block::mode] = append_one(b); }

TAVIK_API void dkgxn0(std::int32_t* b) {
  b[block::mode] = handle_ok(b) ? read_next(b) : err::invalid_table_id;
}

TAVIK_API void dkgxp0(std::int32_t* b) {
  b[block::mode] = handle_ok(b) ? read_previous(b) : err::invalid_table_id;
}

// Every change of a table besides an append moves the epoch first, so that no thread appends
// by what it remembered of the table before: not even when the change fails half done.
TAVIK_API void dkrxt0(std::int32_t* b) {
  move_table_shape_epoch();
  b[block::mode] = handle_ok(b) ? roll_back(b) : err::invalid_table_id;
}

// An empty moves the epoch itself (empty_table), after it has read the table.
TAVIK_API void dkdxt0(std::int32_t* b) {
  b[block::mode] = handle_ok(b) ? empty_table(b) : err::invalid_table_id;
}

TAVIK_API void dkaps1(std::int32_t* b) { each_copy<Loop::append>(b, fn::dkaps1, dkaxr0); }

TAVIK_API void dkrol1(std::int32_t* b) { each_copy<Loop::roll_back>(b, fn::dkrol1, dkrxt0); }

TAVIK_API void dkdrs1(std::int32_t* b) { each_copy<Loop::empty>(b, fn::dkdrs1, dkdxt0); }

TAVIK_API void dkdxr0(std::int32_t* b, const std::int32_t* words) {
  move_table_shape_epoch();
  b[block::mode] = handle_ok(b) ? delete_one(b, words) : err::invalid_table_id;
}

TAVIK_API void dkuos0(std::int32_t* b) {
  b[block::mode] = handle_ok(b) ? overwrite_one(b) : err::invalid_table_id;
}

TAVIK_API void dkups0(std::int32_t* b) {
  if (b[block::page] == 0) {
    b[block::mode] = err::bad_parameter;
    return;
  }
  each_copy<Loop::overwrite>(b, fn::dkups0, dkuos0);
}

TAVIK_API void dkups1(std::int32_t* b) { dkups0(b); }

TAVIK_API void dkass1(std::int32_t* to, std::int32_t* from) {
  const std::int32_t target = to[transfer::entry];
  const std::int32_t source = from[transfer::entry];
  for (const std::int32_t e : {target, source}) {
    if (!valid_table_handle(e, table_entry::anonymous_key)) {
      to[transfer::result] = err::invalid_table_id;
      return;
    }
    require_sequential(fn::dkass1, e);
  }
  std::vector<std::int32_t> b(static_cast<std::size_t>(block::data + max_expanded_words));
  b[block::entry] = source;
  b[block::check] = table_entry::anonymous_key;
  for (;;) {
    b[block::mode] = read_advance;
    dkgxn0(b.data());
    if (b[block::mode] != 0) break;
    const std::array<std::int32_t, 3> position{b[block::page_bytes], b[block::page], b[block::position]};
    b[block::mode] = 0;
    b[block::entry] = target;
    dkaxr0(b.data());
    const std::int32_t appended = b[block::mode];
    b[block::entry] = source;
    b[block::page_bytes] = position[0];
    b[block::page] = position[1];
    b[block::position] = position[2];
    if (appended < 0) {
      to[transfer::result] = appended;
      return;
    }
  }
  to[transfer::result] = b[block::mode] == end_of_table ? 0 : b[block::mode];
}

TAVIK_API void dkcpx0(std::int32_t* from, std::int32_t* to) {
  move_table_shape_epoch();
  from[block::mode] = copy_table(from, to);
}

TAVIK_API void dkdxd0(std::int32_t* b) {
  move_table_shape_epoch();
  b[block::mode] = handle_ok(b) ? remove_log_records(b) : err::invalid_table_id;
}

TAVIK_API void dkdds1(std::int32_t* b) { each_copy<Loop::count>(b, fn::dkdds1, dkdxd0); }

TAVIK_API void dkgns1(std::int32_t* b) { read_own(b, fn::dkgns1, read_next); }

TAVIK_API void dkgps1(std::int32_t* b) { read_own(b, fn::dkgps1, read_previous); }
