// Bulk load and merge of sorted runs (see bulk_load.h).
//
// Both phases share one loser tree kept in the selection page: node j keeps the entry
// that lost there, the winner leaves at the top. In the selection an entry is a slot of
// the record area page and the number of the run its record goes to; in the merge it is
// a leaf (an input run being read) and the number of the merge step that run feeds.
// Ordering by (run, key) lets one tree produce every record of a run before any record
// of the next.
#include "kernel/dkbtrs/bulk_load.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "runtime/files/compress.h"

namespace tavik::kernel {
namespace {

using Request = std::array<std::int32_t, request::words>;

void log_error(std::int32_t function, std::int32_t code, std::int32_t kind, std::int32_t value, std::int32_t databank) {
  dkerr0_c(function, code, kind, &value, databank);
}

// A page held through the pool while the object lives.
class Held {
 public:
  Held() = default;
  ~Held() { release(release_mode_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  std::int32_t get(std::int32_t databank, std::int32_t id, std::int32_t bytes, std::int32_t mode) {
    release(put_mode::change_release);
    Request rq{};
    rq[request::databank] = databank;
    rq[request::page_id] = id;
    rq[request::page_bytes] = bytes;
    const std::int32_t b = dkget0_c(rq.data(), mode);
    if (b < 0) return b;
    if (b == 0) return err::internal_inconsistency;
    adopt(b, id, bytes);
    return 0;
  }
  void adopt(std::int32_t buffer, std::int32_t id, std::int32_t bytes) {
    buffer_ = buffer;
    id_ = id;
    bytes_ = bytes;
    owner_ = true;
    release_mode_ = put_mode::change_release;
  }
  // Uses the buffer of a page held by another object, which keeps the hold until it
  // hands it over with take_over.
  void borrow(const Held& holder) {
    adopt(holder.buffer_, holder.id_, holder.bytes_);
    owner_ = false;
  }
  bool borrows(const Held& holder) const { return !owner_ && buffer_ > 0 && buffer_ == holder.buffer_; }
  // The hold of `holder` (a changed page) passes to this object.
  void take_over(Held& holder, bool fixed) {
    if (fixed) dkbsb0_c(holder.field(btree_page::fill), buffer_);
    holder.buffer_ = 0;
    owner_ = true;
    release_mode_ = put_mode::changed_quiet;
  }
  // The hold of `other` (its own) passes to this object, which holds nothing before.
  void take(Held& other) {
    adopt(other.buffer_, other.id_, other.bytes_);
    release_mode_ = other.release_mode_;
    other.buffer_ = 0;
  }
  bool held() const { return buffer_ > 0; }
  std::int32_t buffer() const { return buffer_; }
  std::int32_t id() const { return id_; }
  std::int32_t bytes() const { return bytes_; }
  std::int32_t word(std::int32_t w) const { return kw(buffer_ + w); }
  void set_word(std::int32_t w, std::int32_t v) { kw(buffer_ + w) = v; }
  std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(&kw(buffer_)); }
  std::int32_t field(std::size_t offset) const { return page_field(std::span(data(), bytes_), offset); }
  void set_field(std::size_t offset, std::int32_t v) { set_page_field(std::span(data(), bytes_), offset, v); }
  void clear_data() {
    std::memset(data() + btree_page::header_bytes, 0, static_cast<std::size_t>(bytes_ - btree_page::header_bytes));
  }
  void release(std::int32_t mode) {
    if (buffer_ > 0 && owner_) dkput0_c(mode, buffer_);
    buffer_ = 0;
  }
  void release() { release(release_mode_); }
  // Releases a filled run page: on a fixed page its transfer covers its fill only (a
  // compressed page keeps its slot directory at the end).
  void release_filled(bool fixed) {
    if (buffer_ <= 0) return;
    if (fixed) dkbsb0_c(field(btree_page::fill), buffer_);
    release(put_mode::changed_quiet);
  }
  // Frees the held page (the hold goes with it).
  std::int32_t free(std::int32_t databank) {
    Request rq{};
    rq[request::databank] = databank;
    rq[request::page_id] = id_;
    rq[request::page_bytes] = bytes_;
    const std::int32_t b = buffer_;
    buffer_ = 0;
    if (!owner_) return err::internal_inconsistency;
    return dkfre0_c(rq.data(), b);
  }

 private:
  std::int32_t buffer_ = 0;
  std::int32_t id_ = 0;
  std::int32_t bytes_ = 0;
  bool owner_ = true;
  std::int32_t release_mode_ = put_mode::change_release;
};

// Allocates a page id (no buffer): 0 and the id in `id`, or the allocation's error.
std::int32_t allocate_id(std::int32_t databank, std::int32_t bytes, std::int32_t& id) {
  Request rq{};
  rq[request::databank] = databank;
  rq[request::page_bytes] = bytes;
  const std::int32_t r = dkhld0_c(rq.data(), allocate_only);
  if (r < 0) return r;
  id = rq[request::page_id];
  return 0;
}

// Allocates a page with a cleared buffer held in `page`.
std::int32_t allocate_held(std::int32_t databank, std::int32_t bytes, Held& page) {
  Request rq{};
  rq[request::databank] = databank;
  rq[request::page_bytes] = bytes;
  const std::int32_t b = dkhld0_c(rq.data(), allocate_with_buffer);
  if (b < 0) return b;
  page.adopt(b, rq[request::page_id], bytes);
  return 0;
}

// An error ended a walk that frees a load's pages: the rest stays allocated until the
// databank's next open verifies it and takes them back.
void report_leak(std::int32_t function, std::int32_t code, std::int32_t table_id, std::int32_t databank) {
  log_error(function, code, report_error, table_id, databank);
  if (databank > 0) kw(databank + dbce::check_pending) = 1;
}

struct Entry {
  std::int32_t slot = 0;
  std::int32_t run = 0;
};

// A run number no real run reaches: a record dropped for an equal key climbs with it,
// passes every node and is not written.
constexpr std::int32_t dropped_run = -INT_MAX;

// The load's fixed figures and the pages it holds during one call.
struct Load {
  std::int32_t* block = nullptr;
  std::int32_t function = 0;
  std::int32_t entry = 0;
  std::int32_t databank = 0;
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::int32_t page_bytes = 0;
  const std::int32_t* key_description = nullptr;
  std::int32_t method = 0;  // compression of the table's records, 0 none
  std::vector<std::uint8_t> packed;
  std::int32_t dropped = 0;
  bool damaged = false;  // a climb met a node that names no slot
  Held selection;
  Held area;
  Held out;  // the page being written, when not the record area page
  Held* reader = nullptr;  // a merge leaf reading the page being written

  // Lets the page being written go: to the leaf reading it, else released.
  void release_output() {
    if (reader != nullptr && reader->borrows(out)) {
      reader->take_over(out, method == 0);
      reader = nullptr;
      return;
    }
    out.release_filled(method == 0);
  }
  void release_filled(Held& page) const { page.release_filled(method == 0); }

  std::int32_t count(const Held& page) const {
    return page.field(btree_page::record_count_offset(page_bytes));
  }

  std::int32_t sel(std::int32_t w) const { return selection.word(w); }
  void set_sel(std::int32_t w, std::int32_t v) { selection.set_word(w, v); }
  Held& output() { return sel(selection_page::output) != 0 ? out : area; }

  std::int32_t compare(const std::uint8_t* a, const std::uint8_t* b) const {
    return compare_keys(a, b, key_length, key_description);
  }
  std::uint8_t* slot_record(std::int32_t s) const {
    return area.data() + record_area_page::first_slot_byte + static_cast<std::ptrdiff_t>(s) * record_length;
  }
  // The order of the last record written against a new one (>= 0: the new record
  // belongs to the next run), or err::corrupt.
  std::int32_t against_last_written(const std::uint8_t* record) {
    const std::int32_t fill = out.field(btree_page::fill);
    if (method == 0) return compare(out.data() + fill - record_length, record);
    const std::int32_t n = count(out);
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (n < 1 || !compressed_record_bounds(std::span(out.data(), static_cast<std::size_t>(page_bytes)), n, fill, n,
                                           start, end)) {
      return err::corrupt;
    }
    return compare_compressed_key(std::span(out.data() + start, static_cast<std::size_t>(end - start)), record,
                                  key_length, method, key_description);
  }

  // Starts sorted run `run` on the spare, with a new spare behind it. The new page is
  // taken beside the page being written, which a failure leaves as it was: still naming
  // its spare, for the discard that follows (as in place below).
  std::int32_t start_run(std::int32_t run) {
    Held& current = output();
    const std::int32_t first = current.field(btree_page::next_page);
    std::int32_t spare = 0;
    if (const std::int32_t r = allocate_id(databank, page_bytes, spare); r != 0) return r;
    Held fresh;
    if (const std::int32_t r = fresh.get(databank, first, page_bytes, get_mode::new_page); r != 0) {
      free_page_id(databank, spare, page_bytes);  // the spare `first` stays named
      return r;
    }
    if (sel(selection_page::output) != 0) {
      out.set_field(btree_page::next_page, 0);
      release_output();
    }
    out.take(fresh);
    set_sel(selection_page::output, first);
    set_sel(selection_page::run, run);
    out.clear_data();
    out.set_field(btree_page::entry_length, spare);
    out.set_field(btree_page::fill, btree_page::empty_fill);
    out.set_field(btree_page::next_page, spare);
    return 0;
  }

  // Appends a record given plain (compressed here for a compressed table) to the page
  // being written.
  std::int32_t append(const std::uint8_t* record) {
    if (method == 0) return place(record, record_length);
    packed.resize(static_cast<std::size_t>(record_length + compress_room));
    std::int32_t c = record_length + compress_room;
    lrzip1_c(packed.data(), 0, &c, record, 0, record_length, method);
    // A record that does not shrink may outgrow even an empty run page.
    if (c < 1 || c > page_bytes - btree_page::header_bytes - 2 * btree_page::slot_bytes) {
      return err::record_length_invalid;
    }
    return place(packed.data(), c);
  }

  // Places the stored bytes of a record (c bytes) on the page being written, continuing
  // the run on a new page when the page is full.
  std::int32_t place(const std::uint8_t* bytes, std::int32_t c) {
    std::int32_t fill = out.field(btree_page::fill);
    const bool full = method == 0 ? fill + c > page_bytes
                                  : fill + c + btree_page::slot_bytes * (count(out) + 2) > page_bytes;
    if (full) {
      std::int32_t next = 0;
      if (const std::int32_t r = allocate_id(databank, page_bytes, next); r != 0) return r;
      Held fresh;
      if (const std::int32_t r = fresh.get(databank, next, page_bytes, get_mode::new_page); r != 0) {
        free_page_id(databank, next, page_bytes);
        return r;
      }
      const std::int32_t spare = out.field(btree_page::next_page);
      out.set_field(btree_page::next_page, next);
      release_output();
      out.take(fresh);
      set_sel(selection_page::output, next);
      out.clear_data();
      out.set_field(btree_page::entry_length, record_length);
      out.set_field(btree_page::next_page, spare);
      fill = btree_page::empty_fill;
    }
    std::memcpy(out.data() + fill, bytes, static_cast<std::size_t>(c));
    if (method != 0) {
      const std::int32_t n = count(out) + 1;
      out.set_field(btree_page::slot_offset(page_bytes, n), fill);
      out.set_field(btree_page::record_count_offset(page_bytes), n);
    }
    out.set_field(btree_page::fill, fill + c);
    return 0;
  }

  // Writes the winner of run `run`: nothing for an empty slot, a dropped record or a
  // drain's fake, else the record (on a new run when it belongs to the next).
  template <typename Write>
  std::int32_t write_winner(std::int32_t run, Write write) {
    const std::int32_t w = sel(selection_page::run);
    if (run < w || run > w + 1) return 0;
    if (run == w + 1) {
      if (const std::int32_t r = start_run(run); r != 0) return r;
    }
    return write();
  }

  // Climbs from `c`; the winner is returned. In the selection an equal key drops the
  // record waiting in the node; `equal_leaf`, in the merge, receives the leaf whose
  // record is dropped instead, and the climb stops there (-1 when none).
  // A node naming no slot (the selection page read back damaged) stops the climb and
  // sets `damaged`.
  template <typename Record>
  Entry climb(Entry c, Record record, bool merge, std::int32_t* equal_leaf) {
    const std::int32_t n = sel(selection_page::leaves);
    for (std::int32_t j = (c.slot + n) / 2; j >= 1; j /= 2) {
      const Entry node{sel(selection_page::node_slot(j)), sel(selection_page::node_run(j))};
      if (node.slot < 0 || node.slot >= n) {
        damaged = true;
        return c;
      }
      bool swap = node.run < c.run;
      if (node.run == c.run) {
        const std::int32_t order = compare(record(node.slot), record(c.slot));
        if (order == 0) {
          ++dropped;
          set_sel(selection_page::node_slot(j), c.slot);
          set_sel(selection_page::node_run(j), c.run);
          if (merge) {
            *equal_leaf = node.slot;
            return {node.slot, c.run};
          }
          c = {node.slot, dropped_run};
          continue;
        }
        swap = order < 0;
      }
      if (swap) {
        set_sel(selection_page::node_slot(j), c.slot);
        set_sel(selection_page::node_run(j), c.run);
        c = node;
      }
    }
    return c;
  }

  // Initialises the tree with n empty entries (i, -i).
  void init_tree(std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
      set_sel(selection_page::node_slot(i), i);
      set_sel(selection_page::node_run(i), -i);
    }
    set_sel(selection_page::leaves, n);
  }
};

// Validates the handle and takes the table's figures: 0 or -46.
std::int32_t open_load(Load& ld, std::int32_t* block, std::int32_t function) {
  ld.block = block;
  ld.function = function;
  const std::int32_t entry = block[load_block::entry];
  if (!valid_table_handle(entry, block[load_block::check])) {
    log_error(function, err::invalid_table_id, report_caller_only, block[load_block::check], 0);
    return err::invalid_table_id;
  }
  ld.entry = entry;
  ld.databank = kw(entry + table_entry::databank);
  ld.key_length = block[load_block::key_length];
  ld.record_length = block[load_block::record_length];
  ld.page_bytes = block[load_block::page_bytes];
  ld.key_description = key_description_words(kw(entry + table_entry::key_description));
  ld.method = kw(entry + table_entry::compression);
  if (ld.record_length < 1 || ld.key_length < 1 || ld.key_length > ld.record_length ||
      ld.record_length > max_record_bytes) {
    log_error(function, err::record_length_invalid, report_caller_only, ld.record_length, ld.databank);
    return err::record_length_invalid;
  }
  return 0;
}

// Frees every page of a load before its merge (selection page, record area page, the
// runs and the spare); the pages held are given up first. 0 or the error that ended the
// walk (logged as a leak).
std::int32_t discard_load(Load& ld) {
  const std::int32_t table_id = ld.block[load_block::check];
  // A write that failed to hold its next page leaves no output page; its spare stays
  // allocated until the next verification.
  Held& output = ld.output();
  std::int32_t spare = output.held() ? output.field(btree_page::next_page) : 0;
  if (ld.out.held()) {
    ld.out.set_field(btree_page::next_page, 0);
    ld.release_filled(ld.out);
  }
  ld.area.release(put_mode::changed_quiet);
  const std::int32_t area_id = ld.sel(selection_page::record_area);
  std::int32_t r = ld.area.get(ld.databank, area_id, kw(area::largest_page_bytes), get_mode::change);
  std::int32_t run = 0;
  if (r == 0) {
    run = ld.area.word(record_area_page::first_run);
    r = ld.area.free(ld.databank);
  }
  // Each run is freed along its pages; its first page names the next run.
  Held page;
  while (r == 0 && run != 0 && run != spare) {
    std::int32_t next_run = 0;
    for (std::int32_t id = run; r == 0 && id != 0;) {
      r = page.get(ld.databank, id, ld.page_bytes, get_mode::change);
      if (r != 0) break;
      if (id == run) next_run = page.field(btree_page::entry_length);
      id = page.field(btree_page::next_page);
      r = page.free(ld.databank);
    }
    run = next_run;
  }
  if (r == 0 && spare != 0) r = free_page_id(ld.databank, spare, ld.page_bytes);
  if (r == 0) r = ld.selection.free(ld.databank);
  ld.selection.release(put_mode::change_release);
  ld.block[load_block::page] = 0;
  if (r != 0) report_leak(ld.function, r, table_id, ld.databank);
  return r;
}

// The slots of the selection tree: as many records as the record area page takes.
std::int32_t slot_count(const Load& ld) {
  return std::clamp((kw(area::largest_page_bytes) - record_area_page::first_slot_byte) / ld.record_length, 1,
                    selection_page::max_slots);
}

// Checks what a running load reads back from its selection page and its page being
// written before anything indexes with it: 0 or -42 (logged).
std::int32_t check_load_pages(const Load& ld) {
  const std::int32_t n = ld.sel(selection_page::leaves);
  const std::int32_t slot = ld.sel(selection_page::free_slot);
  bool ok = n == slot_count(ld) && slot >= 0 && slot < n && ld.sel(selection_page::run) >= 0 &&
            ld.record_length <= ld.page_bytes - btree_page::empty_fill;
  // The page being written holds at least the record that started it: its last record
  // is read back for the next comparison.
  if (ok && ld.out.held()) {
    const std::int32_t fill = ld.out.field(btree_page::fill);
    ok = ld.method == 0 ? fixed_page_ok(ld.page_bytes, ld.key_length, ld.record_length, fill) &&
                              fill > btree_page::empty_fill
                        : compressed_page_ok(ld.page_bytes, ld.count(ld.out), fill) && ld.count(ld.out) > 0;
  }
  if (ok) return 0;
  log_error(ld.function, err::corrupt, report_error, ld.selection.id(), ld.databank);
  return err::corrupt;
}

// Starts a load: page size, selection page, record area page, tree, first spare.
std::int32_t start_load(Load& ld) {
  std::int32_t* block = ld.block;
  if (ld.page_bytes == 0) {
    table_detail::Page root;
    if (const std::int32_t r = table_detail::hold_directory(ld.entry, get_mode::read, root); r != 0) return r;
    ld.page_bytes = table_detail::record_field(root, kw(ld.entry + table_entry::directory_word), tdr::data_page_bytes);
    root.release(put_mode::read_release);
    block[load_block::page_bytes] = ld.page_bytes;
  }
  if (dkbsv0_c(fn::dkloa1, ld.page_bytes) != 0) return err::block_size_unsupported;
  const std::int32_t largest = kw(area::largest_page_bytes);
  // A record must fit a run page and a slot of the record area page.
  if (ld.record_length > ld.page_bytes - btree_page::empty_fill ||
      ld.record_length > largest - record_area_page::first_slot_byte) {
    log_error(fn::dkloa1, err::record_length_invalid, report_caller_only, ld.record_length, ld.databank);
    return err::record_length_invalid;
  }
  if (const std::int32_t r = allocate_held(ld.databank, selection_page::bytes, ld.selection); r != 0) return r;
  block[load_block::page] = ld.selection.id();
  auto undo = [&](std::int32_t code) {
    if (ld.area.held()) ld.area.free(ld.databank);
    ld.selection.free(ld.databank);
    block[load_block::page] = 0;
    return code;
  };
  if (const std::int32_t r = allocate_held(ld.databank, largest, ld.area); r != 0) return undo(r);
  ld.init_tree(slot_count(ld));
  ld.set_sel(selection_page::record_area, ld.area.id());
  std::int32_t spare = 0;
  if (const std::int32_t r = allocate_id(ld.databank, ld.page_bytes, spare); r != 0) return undo(r);
  ld.area.set_word(record_area_page::first_run, spare);
  ld.area.set_word(record_area_page::spare, spare);
  ld.area.set_word(record_area_page::dropped, 0);
  return 0;
}

// Holds the pages of a running load.
std::int32_t hold_load(Load& ld, std::int32_t selection_id) {
  if (const std::int32_t r = ld.selection.get(ld.databank, selection_id, selection_page::bytes, get_mode::change);
      r != 0)
    return r;
  if (const std::int32_t r = ld.area.get(ld.databank, ld.sel(selection_page::record_area),
                                         kw(area::largest_page_bytes), get_mode::change);
      r != 0)
    return r;
  if (const std::int32_t out = ld.sel(selection_page::output); out != 0) {
    if (const std::int32_t r = ld.out.get(ld.databank, out, ld.page_bytes, get_mode::change); r != 0) return r;
  }
  ld.dropped = ld.area.word(record_area_page::dropped);
  return check_load_pages(ld);
}

void release_load(Load& ld) {
  ld.area.set_word(record_area_page::dropped, ld.dropped);
  ld.release_filled(ld.out);
  ld.area.release(put_mode::changed_quiet);
  ld.selection.release(put_mode::changed_quiet);
}

// Climbs the entry and writes the winner; the winner's slot becomes the free slot.
std::int32_t select(Load& ld, Entry c, Entry& winner) {
  winner = ld.climb(c, [&](std::int32_t s) { return ld.slot_record(s); }, false, nullptr);
  if (ld.damaged) {
    log_error(ld.function, err::corrupt, report_error, ld.selection.id(), ld.databank);
    return err::corrupt;
  }
  ld.set_sel(selection_page::free_slot, winner.slot);
  return ld.write_winner(winner.run, [&] { return ld.append(ld.slot_record(winner.slot)); });
}

}  // namespace

std::int32_t free_page_id(std::int32_t databank, std::int32_t id, std::int32_t bytes) {
  Request rq{};
  rq[request::databank] = databank;
  rq[request::page_id] = id;
  rq[request::page_bytes] = bytes;
  return dkfre0_c(rq.data(), 0);
}

MergePlan merge_plan(std::int32_t runs, std::int32_t fan_in_limit) {
  const std::int32_t f = std::max(fan_in_limit, 2);
  if (f >= runs) return {runs, 0, 1};
  auto power_reaches = [runs](std::int64_t base, std::int32_t p) {
    std::int64_t v = 1;
    for (std::int32_t i = 0; i < p && v < runs; ++i) v *= base;
    return v >= runs;
  };
  std::int32_t passes = 1;
  while (!power_reaches(f, passes)) ++passes;
  std::int32_t k = 2;
  while (!power_reaches(k, passes)) ++k;
  const std::int32_t dummies = ((k - 1) - (runs - 1) % (k - 1)) % (k - 1);
  return {k, dummies, (runs + dummies - 1) / (k - 1)};
}

}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkloa1(std::int32_t* block) {
  const std::int32_t mode = block[load_block::mode];
  Load ld;
  if (const std::int32_t r = open_load(ld, block, fn::dkloa1); r != 0) {
    block[load_block::mode] = r;
    return;
  }
  const std::int32_t selection_id = block[load_block::page];
  if (selection_id == 0) {
    if (mode < 0) {
      block[load_block::mode] = 0;
      return;
    }
    if (const std::int32_t r = start_load(ld); r != 0) {
      block[load_block::mode] = r;
      return;
    }
  } else if (const std::int32_t r = hold_load(ld, selection_id); r != 0) {
    block[load_block::mode] = r;
    return;
  }
  ld.page_bytes = block[load_block::page_bytes];
  if (mode < 0) {
    const std::int32_t r = discard_load(ld);
    block[load_block::mode] = r;
    return;
  }
  std::int32_t r = 0;
  Entry winner;
  if (mode == load_mode::add) {
    const std::int32_t w = ld.sel(selection_page::run);
    const std::uint8_t* record = reinterpret_cast<const std::uint8_t*>(&block[load_block::record]);
    std::int32_t run = 1;
    if (w > 0) {
      const std::int32_t order = ld.against_last_written(record);
      if (order == err::corrupt) {
        release_load(ld);
        block[load_block::mode] = err::corrupt;
        return;
      }
      run = order >= 0 ? w + 1 : w;
    }
    const std::int32_t s = ld.sel(selection_page::free_slot);
    std::memcpy(ld.slot_record(s), record, static_cast<std::size_t>(ld.record_length));
    r = select(ld, {s, run}, winner);
  } else {
    // Draining: the free slot climbs with ever lower fakes until a fake wins.
    for (std::int32_t fake = INT_MAX; r == 0; --fake) {
      r = select(ld, {ld.sel(selection_page::free_slot), fake}, winner);
      if (winner.run > ld.sel(selection_page::run) + 1) break;
    }
  }
  // A damaged selection page is left as it is (its runs cannot be trusted to be walked).
  if (r != 0 && !ld.damaged) {
    discard_load(ld);
    block[load_block::mode] = r;
    return;
  }
  release_load(ld);
  if (r != 0) {
    block[load_block::mode] = r;
    return;
  }
  block[load_block::mode] = 0;
}

namespace tavik::kernel {
namespace {

// The merge's leaves: the input page each reads and its cursor (byte offset of the
// current record on a fixed page, its slot on a compressed one). A compressed record's
// stored bytes are [start, end) and its key is kept expanded for the comparisons.
struct Leaf {
  Held page;
  std::int32_t cursor = 0;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::vector<std::uint8_t> key;
};

class Merge {
 public:
  Merge(Load& ld, std::int32_t runs, MergePlan plan, std::int32_t prefetch)
      : ld_(ld), runs_(runs), plan_(plan), prefetch_(prefetch), leaves_(static_cast<std::size_t>(plan.fan_in)) {
    filling_ = runs + 1;
  }

  std::int32_t run() {
    ld_.init_tree(plan_.fan_in);
    ld_.set_sel(selection_page::run, runs_);
    std::int32_t leaf = 0;
    std::int32_t step = 0;
    if (const std::int32_t r = open(leaf, step); r != 0) return r;
    for (;;) {
      std::int32_t equal = -1;
      const Entry winner = ld_.climb({leaf, step}, [&](std::int32_t i) { return record(i); }, true, &equal);
      if (equal >= 0) {
        // The record the node held had the same key: drop it and climb its next record.
        leaf = equal;
        step = winner.run;
        if (const std::int32_t r = advance(leaf, step); r != 0) return r;
        continue;
      }
      const std::int32_t w = ld_.sel(selection_page::run);
      leaf = winner.slot;
      step = winner.run;
      if (step > w + 1) return 0;
      if (step < w) {
        if (const std::int32_t r = open(leaf, step); r != 0) return r;
        continue;
      }
      if (const std::int32_t r = ld_.write_winner(step, [&] { return write(leaf); }); r != 0) return r;
      if (const std::int32_t r = advance(leaf, step); r != 0) return r;
    }
  }
  void release_leaves() {
    for (Leaf& l : leaves_) l.page.release();
    ld_.reader = nullptr;
  }

 private:
  // The current record of leaf i as the comparisons take it.
  const std::uint8_t* record(std::int32_t i) const {
    const Leaf& l = leaves_[static_cast<std::size_t>(i)];
    return ld_.method == 0 ? l.page.data() + l.cursor : l.key.data();
  }

  // Copies the stored bytes of leaf i's record to the run being written.
  std::int32_t write(std::int32_t i) {
    const Leaf& l = leaves_[static_cast<std::size_t>(i)];
    if (ld_.method == 0) return ld_.place(l.page.data() + l.cursor, ld_.record_length);
    return ld_.place(l.page.data() + l.start, l.end - l.start);
  }

  // The first record of a page just taken by leaf i.
  std::int32_t first_record(Leaf& l) {
    l.cursor = ld_.method == 0 ? btree_page::empty_fill : 1;
    if (const std::int32_t r = check_page(l.page); r != 0) return r;
    return expand_key(l);
  }

  // On a compressed page: the record bounds of the cursor's slot and its key.
  std::int32_t expand_key(Leaf& l) {
    if (ld_.method == 0) return 0;
    const std::span<const std::uint8_t> page(l.page.data(), static_cast<std::size_t>(ld_.page_bytes));
    const std::int32_t fill = l.page.field(btree_page::fill);
    l.key.resize(static_cast<std::size_t>(ld_.key_length));
    std::int32_t produced = ld_.key_length;
    if (compressed_record_bounds(page, ld_.count(l.page), fill, l.cursor, l.start, l.end)) {
      lrzun1_c(l.key.data(), 0, &produced, page.data(), l.start, l.end - l.start, ld_.method);
      if (produced == ld_.key_length) return 0;
    }
    log_error(fn::dkmrg1, err::corrupt_data_page, report_error, l.page.id(), ld_.databank);
    return err::corrupt_data_page;
  }

  // The next run of the chain into leaf i, or a fake step when every step has its runs.
  std::int32_t open(std::int32_t i, std::int32_t& step) {
    Leaf& l = leaves_[static_cast<std::size_t>(i)];
    const std::int32_t last = runs_ + plan_.steps;
    const auto quota = [&](std::int32_t s) { return s - runs_ <= plan_.dummies ? plan_.fan_in - 1 : plan_.fan_in; };
    if (filling_ <= last && taken_ == quota(filling_)) {
      ++filling_;
      taken_ = 0;
    }
    const std::int32_t first = ld_.sel(selection_page::record_area);
    if (filling_ > last || first == 0) {
      step = fake_--;
      return 0;
    }
    ++taken_;
    step = filling_;
    if (ld_.out.held() && ld_.out.id() == first) {
      l.page.borrow(ld_.out);
      ld_.reader = &l.page;
    } else if (const std::int32_t r = l.page.get(ld_.databank, first, ld_.page_bytes, get_mode::change); r != 0) {
      return r;
    }
    ld_.set_sel(selection_page::record_area, l.page.field(btree_page::entry_length));
    l.page.set_field(btree_page::entry_length, ld_.record_length);
    prefetch_next(l.page);
    return first_record(l);
  }

  std::int32_t check_page(const Held& page) const {
    const std::int32_t fill = page.field(btree_page::fill);
    const bool ok = ld_.method == 0 ? fixed_page_ok(ld_.page_bytes, ld_.key_length, ld_.record_length, fill) &&
                                          fill != btree_page::empty_fill
                                    : compressed_page_ok(ld_.page_bytes, ld_.count(page), fill) && ld_.count(page) > 0;
    if (!ok) {
      log_error(fn::dkmrg1, err::corrupt_data_page, report_error, page.id(), ld_.databank);
      return err::corrupt_data_page;
    }
    return 0;
  }

  void prefetch_next(const Held& page) const {
    const std::int32_t next = page.field(btree_page::next_page);
    if (prefetch_ <= 0 || next == 0) return;
    Request rq{};
    rq[request::databank] = ld_.databank;
    rq[request::page_id] = next;
    rq[request::page_bytes] = ld_.page_bytes;
    dkget0_c(rq.data(), get_mode::prefetch);
  }

  // Moves leaf i to its next record: input pages are freed once read, and an exhausted
  // run makes room for the next.
  std::int32_t advance(std::int32_t i, std::int32_t& step) {
    Leaf& l = leaves_[static_cast<std::size_t>(i)];
    // The page being written is read while a later step waits; its fill (and count) is
    // read live.
    if (ld_.method == 0) {
      l.cursor += ld_.record_length;
      if (l.cursor < l.page.field(btree_page::fill)) return 0;
    } else if (++l.cursor <= ld_.count(l.page)) {
      return expand_key(l);
    }
    const std::int32_t next = l.page.field(btree_page::next_page);
    if (const std::int32_t r = l.page.free(ld_.databank); r != 0) return r;
    if (next == 0) return open(i, step);
    if (const std::int32_t r = l.page.get(ld_.databank, next, ld_.page_bytes, get_mode::change); r != 0) return r;
    prefetch_next(l.page);
    return first_record(l);
  }

  Load& ld_;
  std::int32_t runs_;
  MergePlan plan_;
  std::int32_t prefetch_;
  std::vector<Leaf> leaves_;
  std::int32_t filling_ = 0;
  std::int32_t taken_ = 0;
  std::int32_t fake_ = INT_MAX - 1;
};

// Frees the leaf chain from `first` along its next-page links: 0 or the error that ended
// the walk.
std::int32_t discard_chain(Load& ld, std::int32_t first) {
  Held page;
  for (std::int32_t id = first; id != 0;) {
    if (const std::int32_t r = page.get(ld.databank, id, ld.page_bytes, get_mode::change); r != 0) return r;
    id = page.field(btree_page::next_page);
    if (const std::int32_t r = page.free(ld.databank); r != 0) return r;
  }
  return 0;
}

std::int32_t merge(Load& ld) {
  std::int32_t* block = ld.block;
  if (const std::int32_t r = ld.selection.get(ld.databank, block[load_block::page], selection_page::bytes,
                                              get_mode::change);
      r != 0)
    return r;
  if (const std::int32_t r = ld.area.get(ld.databank, ld.sel(selection_page::record_area),
                                         kw(area::largest_page_bytes), get_mode::change);
      r != 0)
    return r;
  if (const std::int32_t r = check_load_pages(ld); r != 0) return r;
  ld.dropped = ld.area.word(record_area_page::dropped);
  ld.set_sel(selection_page::record_area, ld.area.word(record_area_page::first_run));
  // From here on the load can no longer be discarded: a failure leaves its pages to the
  // databank's next verification, which takes them back, and the block names no load.
  const auto lost = [&](std::int32_t code) {
    report_leak(fn::dkmrg1, code, block[load_block::check], ld.databank);
    block[load_block::page] = 0;
    return code;
  };
  if (const std::int32_t r = ld.area.free(ld.databank); r != 0) return lost(r);
  if (const std::int32_t r = ld.out.get(ld.databank, ld.sel(selection_page::output), ld.page_bytes, get_mode::change);
      r != 0)
    return lost(r);
  if (const std::int32_t r = check_load_pages(ld); r != 0) return lost(r);
  const std::int32_t runs = ld.sel(selection_page::run);
  if (runs > 1) {
    const std::int32_t pool_desc = pool_of_size(ld.page_bytes);
    if (pool_desc == 0) {
      log_error(fn::dkmrg1, err::block_size_unsupported, report_caller_only, ld.page_bytes, ld.databank);
      return lost(err::block_size_unsupported);
    }
    const std::int32_t limit = std::min(selection_page::max_leaves, kw(pool_desc + pool::sorter_pages));
    // The merge takes one of the pool's remaining sorters; the pool starts with one, as a
    // sorter may hold every page the pool leaves to sorting.
    MultiUserHold sorting(pool_desc + pool_mu::sort_semaphore);
    Merge m(ld, runs, merge_plan(runs, limit), dkcpr0_c(ld.page_bytes, 5));
    const std::int32_t r = m.run();
    m.release_leaves();
    if (r != 0) return lost(r);
  }
  // One run is left: it becomes the leaf chain. Its last page stops naming the spare
  // first, so that whatever fails below leaves a chain a discard can walk.
  const std::int32_t first = ld.sel(selection_page::record_area);
  block[load_block::page] = first;
  const std::int32_t spare = ld.out.field(btree_page::next_page);
  ld.out.set_field(btree_page::next_page, 0);
  ld.release_filled(ld.out);
  if (const std::int32_t r = ld.selection.free(ld.databank); r != 0) {
    report_leak(fn::dkmrg1, r, block[load_block::check], ld.databank);
    return r;
  }
  if (const std::int32_t r = free_page_id(ld.databank, spare, ld.page_bytes); r != 0) {
    report_leak(fn::dkmrg1, r, block[load_block::check], ld.databank);
    return r;
  }
  Held head;
  if (const std::int32_t r = head.get(ld.databank, first, ld.page_bytes, get_mode::change); r != 0) return r;
  head.set_field(btree_page::entry_length, ld.record_length);
  ld.release_filled(head);
  return ld.dropped;
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API void dkmrg1(std::int32_t* block) {
  Load ld;
  if (const std::int32_t r = open_load(ld, block, fn::dkmrg1); r != 0) {
    block[load_block::mode] = r;
    return;
  }
  if (block[load_block::page] == 0) {
    block[load_block::mode] = 0;
    return;
  }
  if (block[load_block::mode] < 0) {
    const std::int32_t r = discard_chain(ld, block[load_block::page]);
    block[load_block::page] = 0;
    if (r != 0) report_leak(fn::dkmrg1, r, block[load_block::check], ld.databank);
    block[load_block::mode] = r;
    return;
  }
  block[load_block::mode] = merge(ld);
}
