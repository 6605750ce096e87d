// Conversion of older databank files and the identifier shift (see conversion.h).
//
// Nothing read from the old file steers a walk unchecked: a directory chain must stay
// inside the file, keep off the bitmap pages, carry the databank mark and end before it
// could loop; a file that breaks one of these is refused as damaged.
#include "kernel/dkcnvs/conversion.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkcnvs/old_directory_layout.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkdbfs/forward_stubs.h"
#include "kernel/dkveds/verification.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

using namespace databank_detail;

constexpr std::int32_t dkcnv1_function = -21;

// Access mode and type digit under which the system databanks' sequential tables are
// opened to be emptied.
constexpr std::int32_t system_table_access = 3;
constexpr std::int32_t sequential_type = 5;
constexpr std::int32_t lob_directory_type = 6;
// Tables of the system databanks that a conversion empties or recreates.
constexpr std::int32_t system_restart_set = 1;
constexpr std::int32_t logdb_restart_set = 3;
constexpr std::int32_t heuristic_outcomes = 5;
constexpr std::int32_t log_table = 8;
constexpr std::int32_t commit_set = 10;
constexpr std::int32_t lob_page_log = 240;
// Check mode of the databank check: -1 reports nothing, 2 reads every data page.
constexpr std::int32_t check_quiet = -1;
constexpr std::int32_t check_every_data_page = 2;
// Page sizes of a fresh sequential table of TRANSDB and LOGDB.
constexpr std::int32_t sequential_data_page_bytes = 16384;
constexpr std::int32_t sequential_index_page_bytes = 2048;
// The other fixed tables of a fresh TRANSDB and LOGDB directory.
constexpr std::int32_t btree_type = 1;
constexpr std::int32_t heuristic_key_bytes = 128;
constexpr std::int32_t heuristic_record_bytes = 148;
constexpr std::int32_t lob_page_log_key_bytes = 20;
constexpr std::int32_t lob_page_log_record_bytes = 44;
// A fresh directory's fixed records take the header page's slots after its first.
constexpr std::int32_t first_fixed_slot = 1;

// --- Directory chains --------------------------------------------------------------------

// The page after `page` in a directory chain: 0 at the end, or err::corrupt when the
// link leaves the file, names a bitmap page or the chain has grown too long to be
// anything but a loop. `hops` counts the pages passed.
std::int32_t next_directory_page(std::span<const std::uint8_t> page, std::int32_t last_page, std::int32_t hops,
                                 std::int32_t* next) {
  *next = page_field(page, header::next_directory);
  if (*next == 0) return 0;
  if (*next <= header_page_id || *next > last_page || is_bitmap_page(*next) || hops >= last_page)
    return err::corrupt;
  return 0;
}

// A continuation page must carry the databank mark.
std::int32_t check_continuation(std::span<const std::uint8_t> page) {
  return page_field(page, header::mark) == databank_mark ? 0 : err::corrupt_root_page;
}

// The file's last page, or the bitmap chain's error.
std::int32_t last_page_of(std::int32_t e, std::int32_t function, std::int32_t* last_page) {
  const BitmapChain chain = walk_bitmaps(e, function);
  *last_page = chain.last_page;
  return chain.result;
}

// --- The new directory ---------------------------------------------------------------------

// A page request block naming a 2K page of the databank.
std::array<std::int32_t, request::words> page_block(std::int32_t e, std::int32_t page) {
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = e;
  block[request::page_id] = page;
  block[request::page_bytes] = databank_page_bytes;
  return block;
}

// The pages of a directory being written: the page in hand (allocated with a cleared
// buffer) and those already written. Unless kept, every one is freed again, so that a
// failed rewrite leaves nothing behind.
class NewDirectory {
 public:
  explicit NewDirectory(std::int32_t e) : e_(e) {}
  ~NewDirectory() {
    if (!kept_) give_back();
  }
  NewDirectory(const NewDirectory&) = delete;
  NewDirectory& operator=(const NewDirectory&) = delete;

  // Allocates the first page as the page in hand: 0 or the allocation's error.
  std::int32_t allocate() {
    const std::int32_t code = take_page();
    if (code == 0) buffer_ = taken_buffer_;
    return code;
  }
  // The page in hand is full: a further page, marked as a directory page, is linked from
  // it and becomes the page in hand once the full page is written. 0 or a page error.
  std::int32_t next_page() {
    if (const std::int32_t code = take_page(); code != 0) return code;
    set_page_field(bytes(), header::next_directory, pages_.back());
    const std::int32_t code = write_page(pages_[pages_.size() - 2], buffer_);
    buffer_ = taken_buffer_;
    set_page_field(bytes(), header::mark, databank_mark);
    return code;
  }
  std::int32_t page_id() const { return pages_.back(); }
  bool holds(std::int32_t page) const { return std::ranges::find(pages_, page) != pages_.end(); }
  std::span<std::uint8_t> bytes() {
    return {reinterpret_cast<std::uint8_t*>(&kw(buffer_)), static_cast<std::size_t>(databank_page_bytes)};
  }
  // Writes the page in hand at once.
  std::int32_t write() {
    const std::int32_t code = write_page(pages_.back(), buffer_);
    buffer_ = 0;
    return code;
  }
  std::span<const std::uint8_t> first() const { return first_; }
  std::int32_t first_page_id() const { return pages_.front(); }
  // The pages stay: from now on the caller owns them.
  void keep() { kept_ = true; }

 private:
  std::array<std::int32_t, request::words> block_for(std::int32_t page) const { return page_block(e_, page); }
  std::int32_t take_page() {
    auto block = block_for(0);
    const std::int32_t buffer = dkhld0_c(block.data(), allocate_with_buffer);
    if (buffer <= 0) return buffer < 0 ? buffer : err::io_error;
    taken_buffer_ = buffer;
    pages_.push_back(block[request::page_id]);
    return 0;
  }
  // Writes a page of the directory; the first page's bytes are kept for the header page.
  std::int32_t write_page(std::int32_t page, std::int32_t buffer) {
    if (page == pages_.front()) {
      const std::span<const std::uint8_t> b{reinterpret_cast<const std::uint8_t*>(&kw(buffer)),
                                            static_cast<std::size_t>(databank_page_bytes)};
      std::ranges::copy(b, first_.begin());
    }
    auto block = block_for(page);
    const std::int32_t r = dkwrp0_c(block.data(), write_mode::through, buffer);
    written_.push_back(page);
    return r < 0 ? r : 0;
  }
  // Every page but the one in hand has been written; that one is still held, and the
  // pool forgets its buffer.
  void give_back() {
    for (const std::int32_t page : pages_) {
      auto block = block_for(page);
      const bool written = std::ranges::find(written_, page) != written_.end();
      dkfre0_c(block.data(), written ? 0 : buffer_);
    }
  }

  std::int32_t e_;
  std::int32_t buffer_ = 0;        // the page in hand
  std::int32_t taken_buffer_ = 0;  // the page taken last
  std::vector<std::int32_t> pages_;
  std::vector<std::int32_t> written_;
  std::array<std::uint8_t, databank_page_bytes> first_{};
  bool kept_ = false;
};

bool passed_over(std::int32_t type) {
  return std::ranges::find(old_directory::type::dropped, type) != std::end(old_directory::type::dropped);
}

// Copies old record `from` of a level `level` page into the 11-word slot `to`, giving the
// compressed type digits of old levels their plain digit and compression method 1.
void convert_record(std::span<const std::uint8_t> old, std::size_t from, std::int32_t level,
                    std::span<std::uint8_t> page, std::size_t to) {
  for (const std::size_t field : {tdr::root_page, tdr::height, tdr::key_length, tdr::record_length, tdr::table_id,
                                  tdr::status_digit, tdr::data_page_bytes, tdr::index_page_bytes}) {
    set_page_field(page, to + field, page_field(old, from + field));
  }
  std::int32_t type = page_field(old, from + tdr::type_digit);
  std::int32_t compression =
      level > old_directory::last_short_record_level ? page_field(old, from + tdr::compression) : 0;
  if (type == old_directory::type::compressed_of_1 || type == old_directory::type::compressed_of_2 ||
      type == old_directory::type::compressed_of_5) {
    type -= old_directory::type::compressed_offset;
    compression = old_directory::compression_of_old_compressed_types;
  }
  set_page_field(page, to + tdr::type_digit, type);
  set_page_field(page, to + tdr::compression, compression);
  set_page_field(page, to + tdr::collation, 0);
}

// Directory rewrite of a level 6 to 9 databank (dkcvr0 step 3): 0 or a kernel error.
std::int32_t rewrite_old_directory(std::int32_t e, std::int32_t level, std::span<const std::uint8_t> old_header) {
  std::int32_t last_page = 0;
  if (const std::int32_t code = last_page_of(e, dkcnv1_function, &last_page); code != 0) return code;
  const bool logdb = dbw(e, dbce::id) == databank_id::logdb;

  NewDirectory directory(e);
  if (const std::int32_t code = directory.allocate(); code != 0) return code;
  auto first = directory.bytes();
  std::copy(old_header.begin() + page_frame_word_bytes, old_header.begin() + header::cleared_first,
            first.begin() + page_frame_word_bytes);
  set_page_field(first, header::converted_release, databank_release);
  set_page_field(first, header::structure_level, structure_level_current);
  set_page_field(first, header::next_directory, 0);
  if (logdb) set_page_field(first, header::registry_page, 0);
  write_key_table_record(first);

  std::int32_t slot = 0;
  std::int32_t slots = key_table::slot;  // the header page's last slot is taken
  std::vector<std::int32_t> old_continuations;
  std::int32_t hops = 0;
  for (std::int32_t page_id = header_page_id; page_id != 0; ++hops) {
    // A page met twice is a loop, whose records would be copied again on every round; a
    // page the new directory took was free in the bitmap, so no live directory names it.
    if (page_id != header_page_id &&
        (std::ranges::find(old_continuations, page_id) != old_continuations.end() || directory.holds(page_id))) {
      return err::corrupt;
    }
    HeldPage old(e, page_id, get_mode::read);
    if (old.result() != 0) return old.result();
    const auto bytes = old.bytes();
    if (page_id != header_page_id) {
      if (const std::int32_t code = check_continuation(bytes); code != 0) return code;
      old_continuations.push_back(page_id);
    }
    for (std::int32_t i = 0; i < old_directory::per_page(level); ++i) {
      const std::size_t from = old_directory::record_offset(level, i);
      if (page_field(bytes, from + tdr::table_id) == tdr::free_id ||
          passed_over(page_field(bytes, from + tdr::type_digit))) {
        continue;
      }
      if (slot == slots) {
        if (const std::int32_t code = directory.next_page(); code != 0) return code;
        slot = 0;
        slots = tdr::per_page;
      }
      convert_record(bytes, from, level, directory.bytes(), directory_record_offset(slot));
      ++slot;
    }
    if (const std::int32_t code = next_directory_page(bytes, last_page, hops, &page_id); code != 0) return code;
  }
  if (const std::int32_t code = directory.write(); code != 0) return code;

  // The old directory is overwritten only now: a failure before leaves it as it was.
  {
    HeldPage page(e, header_page_id, get_mode::change);
    if (page.result() != 0) return page.result();
    std::ranges::copy(directory.first().subspan(page_frame_word_bytes),
                      page.bytes().begin() + page_frame_word_bytes);
    if (const std::int32_t code = page.write(); code != 0) return code;
  }
  directory.keep();
  auto release = [e](std::int32_t page_id) {
    auto block = page_block(e, page_id);
    return dkfre0_c(block.data(), 0);
  };
  if (const std::int32_t code = release(directory.first_page_id()); code < 0) return code;
  for (const std::int32_t page_id : old_continuations) {
    if (const std::int32_t code = release(page_id); code < 0) return code;
  }
  return 0;
}

// dkcvr0 on the databank of control entry `e`: 0 or a kernel error.
std::int32_t rewrite_directory(std::int32_t e) {
  std::array<std::uint8_t, databank_page_bytes> header_bytes{};
  std::int32_t level = 0;
  {
    HeldPage page(e, header_page_id, get_mode::read);
    if (page.result() != 0) return page.result();
    std::ranges::copy(page.bytes(), header_bytes.begin());
    level = page_field(page.bytes(), header::structure_level);
  }
  if (level < old_directory::oldest_convertible_level || level > structure_level_current)
    return err::incompatible_version;
  if (level < structure_level_current) return rewrite_old_directory(e, level, header_bytes);
  if (dbw(e, dbce::id) != databank_id::logdb) return 0;
  HeldPage page(e, header_page_id, get_mode::change);
  if (page.result() != 0) return page.result();
  set_page_field(page.bytes(), header::registry_page, 0);
  return page.write();
}

// --- dkcnv1 ------------------------------------------------------------------------------

// Reports a page error of the conversion once more under its own name; a structure level
// it cannot handle is returned without a report.
std::int32_t page_error(std::int32_t code, std::int32_t e) {
  if (code == err::incompatible_version) return code;
  const std::int32_t id = dbw(e, dbce::id);
  dkerr0_c(dkcnv1_function, code, report_repeated, &id, e);
  return code;
}

// The full databank check in `mode`, through the request record: 0 or its status.
std::int32_t run_check(std::int32_t* r, std::int32_t mode) {
  r[conversion_request::status] = mode;
  dkved0(r);
  return r[conversion_request::status];
}

struct OpenedTable {
  std::int32_t result;
  std::int32_t entry;
  std::int32_t check;
};

OpenedTable open_sequential(std::int32_t databank, std::int32_t table_id) {
  std::array<std::int32_t, open_block::words> b{};
  b[open_block::mode] = system_table_access;
  b[open_block::databank_id] = databank;
  b[open_block::type] = sequential_type;
  b[open_block::table_id] = table_id;
  dkopt1(b.data());
  return {b[open_block::mode], b[open_block::entry], b[open_block::table_id]};
}

// Drops every record of a sequential table of a system databank and closes it again; a
// table that does not open is passed over.
void empty_table(std::int32_t databank, std::int32_t table_id) {
  const OpenedTable t = open_sequential(databank, table_id);
  if (t.result != 0) return;
  std::array<std::int32_t, seq::block::data> drop{};
  drop[seq::block::entry] = t.entry;
  drop[seq::block::check] = t.check;
  dkdrs1(drop.data());
  std::array<std::int32_t, close_block::words> c{};
  c[close_block::mode] = table_close_remove;
  c[close_block::databank_id] = databank;
  c[close_block::entry] = t.entry;
  c[close_block::check] = t.check;
  dkclt1(c.data());
}

// Levels 9 and 10 (step 4): check, rewrite, then TRANSDB's commit set is redistributed
// and the restart sets and the log emptied. 0 or a kernel error.
std::int32_t convert_recent(std::int32_t* r, std::int32_t e, std::int32_t flag) {
  if (flag != check_flag::closed) {
    const std::int32_t mode = flag == check_flag::rebuild_bitmap ? check_quiet : kw(area::verification_option);
    if (const std::int32_t code = run_check(r, mode); code < 0) return code;
  }
  if (const std::int32_t code = rewrite_directory(e); code != 0) return page_error(code, e);
  const std::int32_t id = dbw(e, dbce::id);
  if (id == databank_id::transdb && dbw(e, dbce::kind) != kind_shadow) {
    const OpenedTable t = open_sequential(databank_id::transdb, commit_set);
    if (t.result != 0) return t.result;
    kw(area_sysdb::commit_set_table) = t.entry;
    kw(area::transdb_entry) = e;
    std::array<std::int32_t, 2> status{};
    dkrst1(status.data());
    if (status[0] == 0) {
      empty_table(databank_id::system, system_restart_set);
      empty_table(databank_id::logdb, logdb_restart_set);
    }
  }
  if (id == databank_id::logdb) empty_table(databank_id::logdb, log_table);
  return 0;
}

// A fixed directory record of a fresh TRANSDB or LOGDB directory.
struct FixedTable {
  std::int32_t slot;
  std::int32_t table_id;
  std::int32_t type;
  std::int32_t key_length;
  std::int32_t record_length;
  std::int32_t data_page_bytes;
  std::int32_t index_page_bytes;
};

void write_fixed_record(std::span<std::uint8_t> page, const FixedTable& t) {
  const std::size_t at = directory_record_offset(t.slot);
  set_page_field(page, at + tdr::table_id, t.table_id);
  set_page_field(page, at + tdr::type_digit, t.type);
  set_page_field(page, at + tdr::status_digit, tdr::status_normal);
  set_page_field(page, at + tdr::key_length, t.key_length);
  set_page_field(page, at + tdr::record_length, t.record_length);
  set_page_field(page, at + tdr::data_page_bytes, t.data_page_bytes);
  set_page_field(page, at + tdr::index_page_bytes, t.index_page_bytes);
}

// Clears the header page's directory area and writes the key-description table's record,
// as a new databank has them.
void clear_directory(std::span<std::uint8_t> page) {
  std::fill(page.begin() + header::cleared_first, page.end(), std::uint8_t{0});
  write_key_table_record(page);
}

// Levels 6 to 8 of TRANSDB and LOGDB (step 5): a fresh directory with the two tables that
// the current level expects. 0 or a page error.
std::int32_t fresh_directory(std::int32_t e, std::int32_t id) {
  HeldPage page(e, header_page_id, get_mode::change);
  if (page.result() != 0) return page.result();
  auto bytes = page.bytes();
  set_page_field(bytes, header::next_directory, 0);
  set_page_field(bytes, header::registry_page, 0);
  set_page_field(bytes, header::converted_release, databank_release);
  set_page_field(bytes, header::structure_level, structure_level_current);
  set_page_field(bytes, header::check_flag, check_flag::rebuild_bitmap);
  clear_directory(bytes);
  const std::array<FixedTable, 2> tables =
      id == databank_id::transdb
          ? std::array<FixedTable, 2>{FixedTable{first_fixed_slot, commit_set, sequential_type, 0, 0,
                                                 sequential_data_page_bytes, sequential_index_page_bytes},
                                      FixedTable{first_fixed_slot + 1, heuristic_outcomes, btree_type,
                                                 heuristic_key_bytes, heuristic_record_bytes,
                                                 dkbsc0_c(heuristic_record_bytes), dkbsc0_c(heuristic_key_bytes)}}
          : std::array<FixedTable, 2>{FixedTable{first_fixed_slot, log_table, sequential_type, 0, 0,
                                                 sequential_data_page_bytes, sequential_index_page_bytes},
                                      FixedTable{first_fixed_slot + 1, lob_page_log, lob_directory_type,
                                                 lob_page_log_key_bytes, lob_page_log_record_bytes,
                                                 dkbsc0_c(lob_page_log_record_bytes),
                                                 dkbsc0_c(lob_page_log_key_bytes)}};
  for (const FixedTable& t : tables) write_fixed_record(bytes, t);
  return page.write();
}

// Levels 6 to 8 of user databanks and the system databank (step 6). 0 or a kernel error.
std::int32_t convert_old(std::int32_t* r, std::int32_t e, std::int32_t flag) {
  if (const std::int32_t code = run_check(r, flag == check_flag::closed ? check_quiet : check_every_data_page);
      code < 0) {
    return code;
  }
  if (const std::int32_t code = rewrite_directory(e); code != 0) return page_error(code, e);
  HeldPage page(e, header_page_id, get_mode::change);
  if (page.result() != 0) return page_error(page.result(), e);
  set_page_field(page.bytes(), header::check_flag, check_flag::closed);
  if (const std::int32_t code = page.write(); code != 0) return page_error(code, e);
  return 0;
}

// SQLDB of any level from 6 (step 3): an empty current directory, no check.
std::int32_t tidy_sqldb(std::int32_t e) {
  HeldPage page(e, header_page_id, get_mode::change);
  if (page.result() != 0) return page.result();
  auto bytes = page.bytes();
  set_page_field(bytes, header::converted_release, databank_release);
  set_page_field(bytes, header::structure_level, structure_level_current);
  clear_directory(bytes);
  return page.write();
}

// True when `e` names the control entry of an open databank file.
bool open_entry(std::int32_t e) { return is_databank_entry(e) && dbw(e, dbce::file_slot) > 0; }

std::int32_t convert(std::int32_t* r) {
  const std::int32_t e = r[conversion_request::entry];
  if (!open_entry(e)) {
    dkerr0_c(dkcnv1_function, err::invalid_databank_id, report_caller_only, &e, 0);
    return err::invalid_databank_id;
  }
  std::int32_t level = 0;
  std::int32_t flag = 0;
  {
    HeldPage page(e, header_page_id, get_mode::read);
    if (page.result() != 0) return page_error(page.result(), e);
    level = page_field(page.bytes(), header::structure_level);
    flag = page_field(page.bytes(), header::check_flag);
  }
  if (level < old_directory::oldest_convertible_level) return err::incompatible_version;
  const std::int32_t id = dbw(e, dbce::id);
  if (id == databank_id::sqldb) {
    const std::int32_t code = tidy_sqldb(e);
    return code == 0 ? 0 : page_error(code, e);
  }
  if (level > old_directory::last_short_record_level) return convert_recent(r, e, flag);
  if (id == databank_id::transdb || id == databank_id::logdb) {
    if (const std::int32_t code = fresh_directory(e, id); code != 0) return page_error(code, e);
  } else if (const std::int32_t code = convert_old(r, e, flag); code != 0) {
    return code;
  }
  if (dbw(e, dbce::kind) == kind_shadow && id >= databank_id::system && id <= databank_id::logdb)
    open_state_of(e) = open_state::open;
  return 0;
}

// --- dkcvs1 ------------------------------------------------------------------------------

// Adds the shift to the table identifiers 1 to 255 of a current directory page.
void shift_table_ids(std::span<std::uint8_t> page) {
  for (std::int32_t i = 0; i < tdr::per_page; ++i) {
    const std::size_t at = directory_record_offset(i) + tdr::table_id;
    const std::int32_t table = page_field(page, at);
    if (table >= 1 && table <= shifted_table_id_last) set_page_field(page, at, shifted_id_base + table);
  }
}

// The pages of the current directory chain from page 1, every link checked, so that a
// damaged chain is refused before anything is changed. 0 or a kernel error.
std::int32_t directory_chain(std::int32_t e, std::int32_t last_page, std::vector<std::int32_t>& pages) {
  for (std::int32_t page_id = header_page_id, hops = 0; page_id != 0; ++hops) {
    if (std::ranges::find(pages, page_id) != pages.end()) return err::corrupt;
    HeldPage page(e, page_id, get_mode::read);
    if (page.result() != 0) return page.result();
    if (page_id != header_page_id) {
      if (const std::int32_t code = check_continuation(page.bytes()); code != 0) return code;
    } else if (page_field(page.bytes(), header::structure_level) < old_directory::oldest_convertible_level) {
      return err::incompatible_version;
    }
    pages.push_back(page_id);
    if (const std::int32_t code = next_directory_page(page.bytes(), last_page, hops, &page_id); code != 0)
      return code;
  }
  return 0;
}

std::int32_t shift_ids(std::int32_t* r) {
  const std::int32_t e = r[conversion_request::entry];
  if (!open_entry(e)) return err::invalid_databank_id;
  std::int32_t last_page = 0;
  if (const std::int32_t code = last_page_of(e, dkcnv1_function, &last_page); code != 0) return code;
  std::vector<std::int32_t> pages;
  if (const std::int32_t code = directory_chain(e, last_page, pages); code != 0) return code;
  for (const std::int32_t page_id : pages) {
    HeldPage page(e, page_id, get_mode::change);
    if (page.result() != 0) return page.result();
    auto bytes = page.bytes();
    if (page_id == header_page_id) {
      if (page_field(bytes, header::databank_id) == databank_id::system)
        set_page_field(bytes, header::databank_id, shifted_id_base + databank_id::system);
      r[conversion_request::stamp] = page_field(bytes, header::system_stamp);
    }
    shift_table_ids(bytes);
    if (const std::int32_t code = page.write(); code != 0) return code;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API void dkcnv1(std::int32_t* request) {
  request[tavik::kernel::conversion_request::status] = tavik::kernel::convert(request);
}

TAVIK_API void dkcvs1(std::int32_t* request) {
  request[tavik::kernel::conversion_request::status] = tavik::kernel::shift_ids(request);
}

TAVIK_API void dkcvr0(std::int32_t* request) {
  using namespace tavik::kernel;
  const std::int32_t e = request[conversion_request::entry];
  request[conversion_request::status] =
      open_entry(e) ? rewrite_directory(e) : err::invalid_databank_id;
}
