// Databank copies: a databank copied table by table into a copy, the start and end of a
// copy's creation, the tables of a copy opened, LOGDB's extra root pages, and the root-page
// refresh (see databank_copies.h).
#include "kernel/dkonls/databank_copies.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkdbfs/forward_stubs.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "runtime/files/compress_format.h"

namespace tavik::kernel {
namespace {

using table_detail::dbce_word;
using table_detail::Page;
using table_detail::te;

// Table kinds (the type digit) as the copy treats them.
constexpr std::int32_t kind_keyed = 1;
constexpr std::int32_t kind_index = 2;
// Copied by dkcll1_c in one call. Keyed, index and key-description tables go page by page, and a
// kind not named here is treated as sequential.
constexpr std::int32_t kind_lob_directory = 6;
constexpr std::int32_t kind_key_table = key_table::type_digit;
// The commit set of TRANSDB: created in the copy, neither copied nor closed there.
constexpr std::int32_t commit_set_table = 10;
// The log table of LOGDB, and the log's LOB directory.
constexpr std::int32_t log_table = 8;
constexpr std::int32_t log_lob_directory = 240;
// Databanks whose key-description table is copied too (the system databanks' is not).
constexpr std::int32_t last_system_databank = databank_id::sqldb;
// The compressed flag of the type and status a directory walk returns.
constexpr std::int32_t compressed_flag = 100;
// Databanks copied side by side.
constexpr std::int32_t max_slots = 4;
// 64K pages of a converted copy become 16K pages.
constexpr std::int32_t large_page_bytes = 65536;
constexpr std::int32_t converted_page_bytes = 16384;

// The hold covers the lookup alone; the entry is used after it has ended. The result is 0 when the
// databank has no entry.
std::int32_t head_of(std::int32_t id) {
  databank_detail::DatabankAreaHold hold;
  return databank_detail::head_entry(id);
}

// The copy of a databank id with a sequence number, or -45 / -47 (to the caller only).
std::int32_t find_copy(std::int32_t function, std::int32_t id, std::int32_t sequence) {
  databank_detail::DatabankAreaHold hold;
  return databank_detail::find_copy(function, id, sequence);
}

// Follows the chain that links a table's entry in the databank with its entries in the copies, and
// gives the one on `databank`, or 0 if the table is not open there.
std::int32_t entry_on(std::int32_t entry, std::int32_t databank) {
  for (std::int32_t e = entry; e > 0; e = te(e, table_entry::next_copy)) {
    if (te(e, table_entry::databank) == databank) return e;
  }
  return 0;
}

// The outcome of the close is not passed on, so callers keep the error they already have.
void close_handle(std::int32_t entry, std::int32_t check) {
  std::array<std::int32_t, close_block::words> c{};
  c[close_block::entry] = entry;
  c[close_block::check] = check;
  dkclt1(c.data());
}

// A databank being copied into its copy: its directory walked table by table, one leaf
// page of a B-tree copied each time the slot is served.
struct Slot {
  // A slot goes from free to tables, changes between tables and pages for each B-tree, and is free
  // again at the end of the directory. It is done once no databank id is left.
  enum class State { free, tables, pages, done };
  State state = State::free;
  std::int32_t id = 0;
  std::int32_t databank = 0;
  std::int32_t copy = 0;
  // Where the directory walk stands; dknte1 moves it on, so it has to survive between two services
  // of the slot.
  std::array<std::int32_t, directory_position::words> position{};
  std::array<std::int32_t, handle_block::words> source{};
  // Describes the leaf chain being built in the copy. A page other than 0 in it tells abandon()
  // that there is a chain to discard.
  std::vector<std::int32_t> load = std::vector<std::int32_t>(copy_load::words);
  std::int32_t close_entry = 0;  // the handle closed when the table is done, 0 none
  std::int32_t close_check = 0;
};

// Runs the whole request of dkocd1: run() serves the slots in turn, one step each, so several
// databanks advance side by side. The slots draw their ids from the shared next_, which gives each
// position of the list to one slot. The first error ends the copy for every slot, also for those
// without a fault of their own.
class DatabankCopy {
 public:
  explicit DatabankCopy(std::int32_t* block) : block_(block) {
    // On entry the status word holds a mark, which is handed on as the mode of each source handle.
    mark_ = block[copy_block::status];
    // The sign of the count asks for conversion: -3 means three databanks, converted on the way.
    count_ = std::abs(block[copy_block::count]);
    convert_ = block[copy_block::count] < 0;
    sequence_ = block[copy_block::sequence];
  }

  std::int32_t run() {
    // With six databanks there are four slots, and the last two ids wait until a slot is free. A
    // count of 0 makes no slot, and run() returns 0 at once.
    std::vector<Slot> slots(static_cast<std::size_t>(std::min(count_, max_slots)));
    for (bool busy = true; busy;) {
      busy = false;
      for (Slot& s : slots) {
        if (s.state == Slot::State::done) continue;
        busy = true;
        if (const std::int32_t r = serve(s); r != 0) {
          // Has to come before the return, as the slots and what they know of open handles and
          // chains end with this function.
          abandon(slots);
          return r;
        }
      }
    }
    return 0;
  }

 private:
  std::int32_t serve(Slot& s) {
    switch (s.state) {
      case Slot::State::free:
        return start_databank(s);
      case Slot::State::tables:
        return next_table(s);
      case Slot::State::pages: {
        // A result of 0 means that more pages follow, so the slot stays in this state;
        // table_copy_done ends the table, and anything else is an error.
        const std::int32_t r = dkcpt0_c(s.source.data(), s.load.data());
        if (r == 0) return 0;
        if (r != table_copy_done) return r;  // the chain is freed already
        end_table(s);
        return 0;
      }
      case Slot::State::done:
        return 0;
    }
    return 0;
  }

  // After an error: the leaf chains still being built are freed and the handles the copy
  // took are given back.
  static void abandon(std::vector<Slot>& slots) {
    for (Slot& s : slots) {
      if (s.state == Slot::State::pages && s.load[load_block::page] != 0) {
        s.load[load_block::mode] = leaf_chain_mode::discard;
        dklos1(s.load.data());
      }
      // Also called for slots that hold nothing: without a handle to close it just resets the
      // state, which is not used again.
      end_table(s);
    }
  }

  std::int32_t start_databank(Slot& s) {
    if (next_ >= count_) {
      s.state = Slot::State::done;
      return 0;
    }
    // Clears what the previous databank left behind, so the new one starts with a fresh walk
    // position and no handle to close.
    s = Slot{};
    s.id = block_[copy_block::ids + next_++];
    s.databank = head_of(s.id);
    s.copy = find_copy(fn::dkocd1, s.id, sequence_);
    if (s.copy < 0) return s.copy;
    // The signed count goes along as second word, since dkota0_c takes from its sign whether the
    // copy is converted.
    std::array<std::int32_t, 2> status{0, block_[copy_block::count]};
    if (s.id == databank_id::logdb) {
      dkctp0_c(status.data(), s.databank, s.copy);
      if (status[0] != 0) return status[0];
    }
    // Tables already open in the databank have no entry for the new copy yet. They get one before
    // the walk starts, because the table copies look up the copy's entry in the chain.
    dkota0_c(status.data(), s.copy);
    if (status[0] != 0) return status[0];
    s.position = {s.databank, 0, directory_position::start_offset};
    s.state = Slot::State::tables;
    return 0;
  }

  // Takes the next table of the slot's databank: a B-tree's copy starts (its pages follow
  // when the slot is served again), any other is copied at once.
  std::int32_t next_table(Slot& s) {
    std::array<std::int32_t, next_table_block::words> t{};
    dknte1(t.data(), s.position.data());
    // The end of the directory frees the slot; it takes its next databank when it is served again.
    if (t[next_table_block::result] == fetch_not_found) {
      s.state = Slot::State::free;
      return 0;
    }
    if (t[next_table_block::result] != 0) return t[next_table_block::result];
    // The remainder drops the compressed flag and the tens digit is the kind: 112 becomes 12,
    // which is kind 1, a keyed table.
    const std::int32_t type_status = t[next_table_block::type_status] % compressed_flag;
    const std::int32_t kind = type_status / 10;
    const std::int32_t id = t[next_table_block::table_id];
    // Returning 0 skips the table: the slot stays in its state and the next service goes on with
    // the next directory entry.
    if (id == key_table::table_id && (kind != kind_key_table || s.id <= last_system_databank)) return 0;
    std::int32_t entry = 0;
    if (kind == kind_key_table) {
      // The key-description table is not created here; its entry comes from the databank entry,
      // and there is no handle to give back.
      entry = table_detail::dbce_key_table(s.databank);
    } else {
      // The creation opens the table only when nobody has it open: the copy closes no
      // handle but its own.
      bool open_before = false;
      {
        MultiUserHold lock(area::table_hash_semaphore);
        // Has to be asked before the creation, because afterwards the table is open in either case
        // and the answer would say nothing.
        open_before = find_open_table(s.databank, id) != 0;
      }
      const std::int32_t r = create_in_copies(s, t, type_status, entry);
      s.close_entry = open_before ? 0 : entry;  // also after a failure: abandon() closes it
      s.close_check = id;
      if (r != 0) return r;
    }
    // The source handle is built from the databank's own entry, with the key stored in that entry
    // as its check word.
    s.source = {};
    s.source[handle_block::mode] = mark_;
    s.source[handle_block::databank_id] = s.id;
    s.source[handle_block::entry] = entry;
    s.source[handle_block::check] = te(entry, table_entry::key);
    if (kind == kind_keyed || kind == kind_index || kind == kind_key_table) return start_pages(s);
    std::int32_t r = 0;
    if (kind == kind_lob_directory) {
      // Done for a converting copy too, unlike the sequential tables below, which are then created
      // but not filled here.
      r = dkcll1_c(s.source.data(), sequence_);
    } else if (!convert_) {
      r = copy_sequential(s, id);
      if (id == commit_set_table) s.close_entry = 0;
    }
    // Runs on success and on error, so a handle taken for this table is given back before the
    // result is returned.
    end_table(s);
    return r;
  }

  // Creates the table in the databank's copies with the fields the directory walk gave
  // (converted for a converting copy): 0 with the databank's own entry, or an error.
  std::int32_t create_in_copies(const Slot& s, const std::array<std::int32_t, next_table_block::words>& t,
                                std::int32_t type_status, std::int32_t& entry) const {
    std::array<std::int32_t, create_block::words> c{};
    const std::int32_t key_length = t[next_table_block::key_length];
    const std::int32_t record_length = t[next_table_block::record_length];
    std::int32_t index_bytes = t[next_table_block::index_page_bytes];
    std::int32_t data_bytes = t[next_table_block::data_page_bytes];
    c[create_block::mode] = create_mode::copy;
    // Index pages are judged by the key length and data pages by the record length, each for
    // itself. A table with short keys and records above the limit ends up with 16K index pages and
    // 64K data pages.
    if (convert_) {
      if (record_length >= convert_compress_length) c[create_block::mode] = create_mode::converting_copy;
      if (index_bytes == large_page_bytes && key_length <= convert_page_limit) index_bytes = converted_page_bytes;
      if (data_bytes == large_page_bytes && record_length <= convert_page_limit) data_bytes = converted_page_bytes;
    }
    c[create_block::databank_id] = s.id;
    c[create_block::type_status] = type_status;
    c[create_block::table_id] = t[next_table_block::table_id];
    c[create_block::key_length] = key_length;
    c[create_block::record_length] = record_length;
    c[create_block::index_page_bytes] = index_bytes;
    c[create_block::data_page_bytes] = data_bytes;
    c[create_block::compression] = t[next_table_block::compression];
    dkcrt1(c.data());
    // Taken over before the error check, since the caller has to close this entry even when the
    // creation failed.
    entry = c[create_block::entry];
    // The mode word carries the request on the way in and the result on the way out.
    if (c[create_block::mode] != 0) return c[create_block::mode];
    // A creation that reports success without an entry counts as an error, as the callers read
    // words of the entry.
    return entry > 0 ? 0 : err::root_entry_missing;
  }

  // Prepares the page copy without copying a page. The slot enters the pages state last, when the
  // load block is complete; each earlier failure closes the table's handle instead.
  std::int32_t start_pages(Slot& s) {
    const std::int32_t copy_entry = dkcpi0_c(s.source.data(), s.copy);
    if (copy_entry <= 0) {
      end_table(s);
      // Negative results are error codes and pass through; 0 names no error, so it is replaced by
      // one.
      return copy_entry == 0 ? err::bad_parameter : copy_entry;
    }
    // Wipes the block of the previous table, so that no page number from it can be mistaken for a
    // chain in progress.
    s.load.assign(copy_load::words, 0);
    s.load[load_block::entry] = copy_entry;
    s.load[load_block::check] = te(copy_entry, table_entry::key);
    Page root;
    if (const std::int32_t r = table_detail::hold_directory(copy_entry, get_mode::read, root); r != 0) {
      end_table(s);
      return r;
    }
    // Lengths and page size come from the copy's directory, not from the source, because a
    // converting creation may have given the copy smaller pages.
    const std::int32_t w = te(copy_entry, table_entry::directory_word);
    s.load[load_block::key_length] = table_detail::record_field(root, w, tdr::key_length);
    s.load[load_block::record_length] = table_detail::record_field(root, w, tdr::record_length);
    s.load[load_block::page_bytes] = table_detail::record_field(root, w, tdr::data_page_bytes);
    s.state = Slot::State::pages;
    return 0;
  }

  // Copies a sequential table in one call. The table must already have an entry on the copy, made
  // by the creation or by dkota0_c; a missing one is reported as an internal error.
  std::int32_t copy_sequential(const Slot& s, std::int32_t id) const {
    const std::int32_t entry = s.source[handle_block::entry];
    const std::int32_t copy_entry = entry_on(entry, s.copy);
    if (copy_entry == 0) {
      dkerr0_c(fn::dkocd1, err::invalid_table_id, report_internal, &id, s.copy);
      return err::invalid_table_id;
    }
    // Stands behind the entry check: the commit set must exist in the copy although its content is
    // not copied.
    if (id == commit_set_table) return 0;
    std::array<std::int32_t, seq::block::data> from{};
    from[seq::block::mode] = mark_;
    from[seq::block::entry] = entry;
    from[seq::block::check] = id;
    std::array<std::int32_t, seq::block::data> to{};
    to[seq::block::entry] = copy_entry;
    to[seq::block::check] = id;
    dkcpx0(from.data(), to.data());
    // The result comes back in the mode word of the source block; it is logged with the table and
    // the copy before it is returned.
    if (from[seq::block::mode] != 0) dkerr0_c(fn::dkocd1, from[seq::block::mode], report_error, &id, s.copy);
    return from[seq::block::mode];
  }

  // Clearing the handle makes a second call harmless, which abandon() needs for tables that have
  // already ended.
  static void end_table(Slot& s) {
    if (s.close_entry != 0) close_handle(s.close_entry, s.close_check);
    s.close_entry = 0;
    s.state = Slot::State::tables;
  }

  // The caller's block, read here but not written; dkocd1 stores the result in it.
  std::int32_t* block_;
  std::int32_t mark_ = 0;
  std::int32_t count_ = 0;
  bool convert_ = false;
  std::int32_t sequence_ = 0;
  // Position in the id list of the next databank that no slot has taken yet.
  std::int32_t next_ = 0;
};

// Frees pages of a databank by id (2048 bytes each); failures are logged by the pool.
void free_root_pages(std::int32_t databank, const std::vector<std::int32_t>& pages) {
  for (const std::int32_t id : pages) {
    std::array<std::int32_t, request::words> r{};
    r[request::databank] = databank;
    r[request::page_id] = id;
    r[request::page_bytes] = databank_page_bytes;
    dkfre0_c(r.data(), 0);
  }
}

// The chain of extra root pages from page 1 of `databank`: its page ids, or an error.
std::int32_t extra_chain(std::int32_t databank, std::vector<std::int32_t>& pages) {
  Page header;
  if (const std::int32_t r = header.get(databank, header_page_id, databank_page_bytes, get_mode::read); r != 0) return r;
  // The limit on the number of pages also ends a chain that leads back into itself, which would
  // otherwise be followed for ever.
  for (std::int32_t id = header.field(extra_root::first); id != 0;) {
    // Page ids read from disk: the chain's pages are freed later, never a bitmap page.
    if (id <= header_page_id || is_bitmap_page(id) ||
        pages.size() >= static_cast<std::size_t>(table_detail::max_root_pages)) {
      return err::corrupt;
    }
    pages.push_back(id);
    Page p;
    if (const std::int32_t r = p.get(databank, id, databank_page_bytes, get_mode::read); r != 0) return r;
    id = p.field(extra_root::next);
  }
  return 0;
}

// Replaces the copy's chain of extra root pages in an order that keeps the old one valid for long:
// allocate the new pages, write them, point page 1 of the copy at them, then free the old pages.
// An empty source chain leaves 0 in page 1.
std::int32_t copy_extra_pages(std::int32_t databank, std::int32_t copy) {
  std::vector<std::int32_t> source;
  if (const std::int32_t r = extra_chain(databank, source); r != 0) return r;
  std::vector<std::int32_t> old;
  if (const std::int32_t r = extra_chain(copy, old); r != 0) return r;
  std::vector<std::int32_t> made;
  // Takes the list by reference, so it frees as many pages as were allocated up to the failure, be
  // it in the allocation or in a later write.
  const auto fail = [&](std::int32_t code) {
    dkerr0_c(fn::dkctp0, code, report_error, &header_page_id, copy);
    free_root_pages(copy, made);
    return code;
  };
  // Every page id is needed before the first write, because each page stores the id of its
  // successor.
  for (std::size_t i = 0; i < source.size(); ++i) {
    std::array<std::int32_t, request::words> a{};
    a[request::databank] = copy;
    a[request::page_bytes] = databank_page_bytes;
    if (const std::int32_t r = dkhld0_c(a.data(), allocate_only); r < 0) return fail(r);
    made.push_back(a[request::page_id]);
  }
  // Written from the last page back, each naming a successor already written.
  for (std::size_t i = source.size(); i-- > 0;) {
    Page from;
    if (const std::int32_t r = from.get(databank, source[i], databank_page_bytes, get_mode::read); r != 0) return fail(r);
    Page to;
    if (const std::int32_t r = to.get(copy, made[i], databank_page_bytes, get_mode::new_page); r != 0) return fail(r);
    const auto bytes = to.bytes();
    // Clearing starts behind the frame word at the front of the buffer, which has to keep its
    // value. It removes old content from the bytes that the copy below does not cover.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page_frame_word_bytes), bytes.end(), std::uint8_t{0});
    std::copy(from.bytes().begin() + static_cast<std::ptrdiff_t>(extra_root::copied), from.bytes().end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(extra_root::copied));
    // The source's page ids mean nothing in the copy, so the link is set from the new list; the
    // last page gets 0.
    to.set_field(extra_root::next, i + 1 < made.size() ? made[i + 1] : 0);
    if (to.write(write_mode::through) < 0) return fail(err::io_error);
  }
  Page header;
  if (const std::int32_t r = header.get(copy, header_page_id, databank_page_bytes, get_mode::change); r != 0) {
    return fail(r);
  }
  header.set_field(extra_root::first, made.empty() ? 0 : made.front());
  if (header.write(write_mode::through) < 0) return fail(err::io_error);
  // Happens after page 1 has been written through; freeing sooner could leave page 1 naming pages
  // that are already given away.
  free_root_pages(copy, old);
  return 0;
}

// Gives each table open in the copy's databank an entry for the copy, appended to the table's
// chain. Tables that have one are skipped, so a repeated call adds nothing. If the entries run
// out, those added so far stay.
std::int32_t open_in_copy(std::int32_t count, std::int32_t copy) {
  const std::int32_t databank = head_of(dbce_word(copy, dbce::id));
  if (databank == 0) return err::invalid_databank_id;
  const std::int32_t hash = kw(area::table_hash);
  std::array<std::int32_t, scan::words> s{};
  s[scan::area_start] = hash;
  // The scan block keeps the position between calls: the first dkhms0 starts the scan and each
  // further one moves on.
  for (dkhms0(s.data()); s[scan::current] > 0; dkhms0(s.data())) {
    const std::int32_t head = s[scan::current];
    // Just the entries of the databank itself are heads of a chain.
    if (te(head, table_entry::databank) != databank || entry_on(head, copy) != 0) continue;
    std::int32_t last = head;
    while (te(last, table_entry::next_copy) > 0) last = te(last, table_entry::next_copy);
    std::int32_t e = 0;
    {
      MultiUserHold lock(area::table_hash_semaphore);
      // The new entry is not put into the hash here; it is reached through the chain of its table.
      e = dkhma0_c(hash);
    }
    if (e <= 0) {
      std::int32_t limit = kw(area::last_table_entry);
      dkerr0_c(fn::dkota0, err::table_area_exhausted, report_error, &limit, copy);
      return err::table_area_exhausted;
    }
    // Fields not set below must read 0, above all next_copy, where the chain ends from now on.
    for (std::int32_t w = 0; w < table_entry::words; ++w) te(e, w) = 0;
    te(e, table_entry::key) = te(head, table_entry::key);
    te(e, table_entry::access_mode) = table_entry::unused_mode;
    te(e, table_entry::databank) = copy;
    // Marks the root as not looked up yet, as the copy's root page is not the one known for the
    // other entries.
    te(e, table_entry::root_page) = table_entry::root_not_found;
    te(e, table_entry::type_digit) = te(last, table_entry::type_digit);
    std::int32_t compression = te(last, table_entry::compression);
    // A negative count stands for conversion, which replaces the run-length method by LZM; other
    // methods are inherited from the last entry of the chain.
    if (count < 0 && compression == compress_format::method_rle) compression = compress_format::method_lzm;
    te(e, table_entry::compression) = compression;
    MultiUserHold link(area::table_hash_semaphore);
    // Linked last and under the semaphore, so that whoever walks the chain meets a completely
    // filled entry.
    te(last, table_entry::next_copy) = e;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

// On success the status word holds the caller's mark again, not 0. A caller who wants to test for
// 0 has to pass 0, as dkedc1 does with its cleared block.
TAVIK_API void dkocd1(std::int32_t* block) {
  const std::int32_t mark = block[copy_block::status];
  const std::int32_t r = DatabankCopy(block).run();
  block[copy_block::status] = r == 0 ? mark : r;
}

// Sets a new copy aside until dkedc1 fills it: ordinary writes leave it out, and its check is
// pending. TRANSDB is the exception, its flags stay as they are.
TAVIK_API void dksdc1(std::int32_t* block) {
  const std::int32_t copy = find_copy(fn::dksdc1, block[creation_block::databank_id], block[creation_block::sequence]);
  if (copy < 0) {
    block[creation_block::status] = copy;
    return;
  }
  if (block[creation_block::databank_id] != databank_id::transdb) {
    dbce_word(copy, dbce::offline) = offline_shadow_unused;
    dbce_word(copy, dbce::check_pending) = 1;
  }
  block[creation_block::status] = 0;
}

// Ends a copy's creation in three steps: fill the copy, note the further sequence in the
// databank's root unless the status word came in unset, and set the copy's final state by the
// outcome. TRANSDB and LOGDB are filled through dkocd1, other databanks through dkrsd1.
TAVIK_API void dkedc1(std::int32_t* block) {
  // Read at the start because the same word receives the result at the end.
  const std::int32_t mode = block[creation_block::status];
  const std::int32_t id = block[creation_block::databank_id];
  const std::int32_t sequence = block[creation_block::sequence];
  const std::int32_t copy = find_copy(fn::dkedc1, id, sequence);
  if (copy < 0) {
    block[creation_block::status] = copy;
    return;
  }
  // Holds while the copy is filled; both ends of the function replace it with the lasting state.
  dbce_word(copy, dbce::offline) = offline_accessible;
  dbce_word(copy, dbce::check_pending) = 0;
  std::int32_t r = 0;
  if (id == databank_id::transdb || id == databank_id::logdb) {
    std::array<std::int32_t, copy_block::ids + 1> c{};
    // An unset conversion word gives -1, one databank with conversion; any other value gives 1, a
    // plain copy.
    c[copy_block::count] = block[creation_block::conversion] == creation_block::unset ? -1 : 1;
    c[copy_block::sequence] = sequence;
    c[copy_block::ids] = id;
    dkocd1(c.data());
    r = c[copy_block::status];
    if (r == 0 && id == databank_id::logdb && block[creation_block::passed_on] != creation_block::unset) {
      // The log starts anew: the copy holds it now, and is left out of the drop.
      dbce_word(copy, dbce::offline) = offline_being_created;
      const std::int32_t log = kw(area_sysdb::registry_table);
      // The log is dropped only if the registered handle still belongs to table 8; without a valid
      // one the step is passed over and r stays 0.
      if (valid_table_handle(log, log_table)) {
        std::array<std::int32_t, seq::block::data> drop{};
        drop[seq::block::entry] = log;
        drop[seq::block::check] = log_table;
        dkdrs1(drop.data());
        r = drop[seq::block::mode];
      }
      const std::int32_t lobs = find_open_table(head_of(id), log_lob_directory);
      // A failed drop of the log keeps its LOB directory, and a directory that is not open is left
      // alone.
      if (r == 0 && lobs != 0) {
        std::array<std::int32_t, drop_block::words> d{};
        d[drop_block::databank_id] = id;
        d[drop_block::entry] = lobs;
        d[drop_block::check] = log_lob_directory;
        dkdrp1(d.data());
        r = d[drop_block::mode];
      }
    }
  } else {
    // The first word takes the result, the others name the copy and its databank.
    std::array<std::int32_t, 3> replay{0, copy, id};
    dkrsd1(replay.data());
    r = replay[0];
  }
  if (r == 0 && mode != creation_block::unset) {
    std::array<std::int32_t, root_request::words> root{};
    root[root_request::function] = root_function::write_further_sequence;
    root[root_request::entry] = head_of(id);
    root[root_request::id] = id;
    root[root_request::sequence] = sequence;
    root[root_request::further_sequence] = block[creation_block::passed_on];
    dkroo1(root.data());
    r = root[root_request::function];
  }
  if (r == 0) {
    dbce_word(copy, dbce::offline) = offline_being_created;
  } else {
    // The copy may be filled in part: it stays out of ordinary writes with its check
    // pending, never taken for a complete copy.
    dbce_word(copy, dbce::offline) = offline_shadow_unused;
    dbce_word(copy, dbce::check_pending) = 1;
  }
  block[creation_block::status] = r;
}

// The second status word is a count of which only the sign matters; the first receives the result.
TAVIK_API void dkota0_c(std::int32_t* status, std::int32_t copy) {
  status[open_copy_block::status] =
      table_detail::is_databank(copy) ? open_in_copy(status[open_copy_block::count], copy) : err::invalid_databank_id;
}

// Both entries are checked first, since the copying reads and writes pages through them.
TAVIK_API void dkctp0_c(std::int32_t* status, std::int32_t databank, std::int32_t copy) {
  status[0] = table_detail::is_databank(databank) && table_detail::is_databank(copy)
                  ? copy_extra_pages(databank, copy)
                  : err::invalid_databank_id;
}

// Goes through the databanks in use, except TRANSDB, LOGDB and SQLDB, and checks the header and
// then the registry of each of their copies. It returns no result: a failure ends the checks of
// that one copy and the next is tried.
TAVIK_API void dkiot0() {
  if (dkshr1 == nullptr) return;
  // The length of an entry depends on the build, so the step comes from the layout in force and
  // not from a constant.
  const std::int32_t step = databank_detail::entry_layout().words;
  for (std::int32_t e = kw(area::first_databank_entry); e > 0 && e <= kw(area::last_databank_entry); e += step) {
    const std::int32_t id = dbce_word(e, dbce::id);
    if (id <= 0 || id == databank_id::transdb || id == databank_id::logdb || id == databank_id::sqldb) continue;
    // Copies have entries in the same area; they are passed over here because the chain of their
    // head reaches them, and would otherwise be checked twice.
    if (head_of(id) != e) continue;
    for (std::int32_t d = e; d > 0; d = dbce_word(d, dbce::next_copy)) {
      if (dbce_word(d, dbce::kind) == table_detail::kind_special) continue;
      for (const std::int32_t function : {root_function::read_header, root_function::registry_check}) {
        std::array<std::int32_t, root_request::words> root{};
        root[root_request::function] = function;
        root[root_request::entry] = d;
        root[root_request::id] = id;
        root[root_request::sequence] = -1;
        dkroo1(root.data());
        // Leaves the inner loop alone: without a readable header the registry check is pointless
        // for this copy.
        if (root[root_request::function] != 0) break;
      }
    }
  }
}
