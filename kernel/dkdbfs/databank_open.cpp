// Databank create, open and close (see databank_open.h).
//
// A control entry is taken from the databank control area when a databank (or a shadow)
// is first opened or created, and given back when its last user closes it. The first
// entry of a databank hangs in the hash bucket of its identifier; its shadows are chained
// behind it through dbce::next_copy. From the moment an entry exists, a failure is kept
// in its error word and its open state becomes open_state::failed, so that the engine
// services see the same code again until the error is cleared or the databank re-read.
#include "kernel/dkdbfs/databank_open.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <span>
#include <utility>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_services.h"
#include "kernel/dkdbfs/forward_stubs.h"
#include "kernel/dkdbfs/table_calls.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dktras/transactions.h"
#include "kernel/dkveds/verification.h"
#include "runtime/platform/processes.h"

namespace tavik::kernel {
namespace {

using namespace databank_detail;

constexpr std::int32_t file_layer_disk_full = -6;
// A directory chain longer than this loops: the databank is corrupt.
constexpr std::int32_t directory_pages_max = 65536;
// How often a close looks whether the data-page check it stopped has let the entry go.
constexpr std::int32_t check_poll_milliseconds = 1;

// --- Request texts -------------------------------------------------------------------------

std::span<const std::uint8_t> request_bytes(const std::int32_t* r, std::int32_t word, std::int32_t bytes) {
  return {reinterpret_cast<const std::uint8_t*>(r + word), static_cast<std::size_t>(bytes)};
}

// The file name of a request (up to its first blank or zero byte), blank padded to its
// field, as the file layer takes it and the reports print it.
using FileName = std::array<std::uint8_t, open_request::file_name_bytes>;
FileName file_name_of(const std::int32_t* r) {
  FileName name;
  name.fill(' ');
  const auto text = request_bytes(r, open_request::file_name, open_request::file_name_bytes);
  const auto end = std::find_if(text.begin(), text.end(), [](std::uint8_t b) { return b == 0 || b == ' '; });
  std::copy(text.begin(), end, name.begin());
  return name;
}

// --- Entries -------------------------------------------------------------------------------

// A cleared entry from the free list, or 0 after reporting -11.
std::int32_t take_entry(std::int32_t function) {
  const std::int32_t e = dkhma0_c(kw(area::databank_hash));
  if (e <= 0) {
    report_value(function, err::databank_area_exhausted, report_caller_only, kw(area::databank_count),
                 csp_word(csp::no_databank));
    return 0;
  }
  std::fill_n(&kw(e), entry_layout().words, 0);
  if (multi_user()) free_semaphore(e + entry_layout().semaphore);
  return e;
}

// Fills a new entry from the request (open step 2).
void set_up_entry(std::int32_t e, const std::int32_t* r, std::int32_t mode) {
  const std::int32_t sequence = r[open_request::sequence];
  dbw(e, dbce::id) = r[open_request::id];
  dbw(e, dbce::access_state) = mode;
  dbw(e, dbce::sequence) = sequence == -1 ? 0 : sequence;
  dbw(e, dbce::kind) = r[open_request::kind];
  dbw(e, dbce::use_count) = 1;
  open_state_of(e) = open_state::opening;
  if (r[open_request::kind] == databank_kind::new_shadow) {
    dbw(e, dbce::kind) = kind_shadow;
    dbw(e, dbce::offline) = offline_shadow_unused;
    dbw(e, dbce::check_pending) = 1;
  }
  auto* name = reinterpret_cast<std::uint8_t*>(&kw(e + entry_layout().name));
  const auto text = request_bytes(r, open_request::databank_name, open_request::databank_name_bytes);
  const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
  std::fill_n(std::copy(text.begin(), end, name), text.end() - end, std::uint8_t{' '});
}

// A new databank goes into the hash area; a shadow behind the databank's first entry,
// unless that is a shadow itself, which the new entry then replaces at the head.
void link_entry(std::int32_t e, std::int32_t head) {
  const std::int32_t h = kw(area::databank_hash);
  if (head == 0) {
    dkhmp0_c(h, e);
  } else if (dbw(head, dbce::kind) == kind_shadow) {
    dkhmr0_c(h, head);
    dbw(e, dbce::next_copy) = head;
    dkhmp0_c(h, e);
  } else {
    dbw(e, dbce::next_copy) = dbw(head, dbce::next_copy);
    dbw(head, dbce::next_copy) = e;
  }
}

// Unlinks the entry from its bucket or copy chain and gives it back.
void free_entry(std::int32_t e) {
  const std::int32_t h = kw(area::databank_hash);
  const std::int32_t id = dbw(e, dbce::id);
  const std::int32_t head = id == databank_id::none ? e : head_entry(id);
  if (head == e) {
    dkhmr0_c(h, e);
    if (const std::int32_t next = dbw(e, dbce::next_copy); next != 0) dkhmp0_c(h, next);
  } else {
    for (std::int32_t p = head; p > 0; p = dbw(p, dbce::next_copy)) {
      if (dbw(p, dbce::next_copy) == e) {
        dbw(p, dbce::next_copy) = dbw(e, dbce::next_copy);
        break;
      }
    }
  }
  dbw(e, dbce::next_copy) = 0;
  dbw(e, dbce::file_slot) = 0;
  dbw(e, dbce::id) = 0;
  dkhmp0_c(h, e);
}

// Stores a failure in the entry: its error word and the failed open state.
std::int32_t fail_entry(std::int32_t e, std::int32_t code) {
  MultiUserHold hold(entry_semaphore(e));
  // The kernel's error reports keep a databank's first error from any thread, without
  // this semaphore, by an atomic exchange: the open's failure must not overwrite theirs.
  std::atomic_ref<std::int32_t> error(dbw(e, dbce::error));
  for (std::int32_t seen = error.load(); seen >= 0;) {
    if (error.compare_exchange_weak(seen, code)) break;
  }
  open_state_of(e) = open_state::failed;
  return code;
}

// Opens the request's file for the entry in file mode `file_mode`: 0 or the file error.
std::int32_t open_file(std::int32_t e, const std::int32_t* r, std::int32_t file_mode, std::int32_t pages,
                       std::int32_t* os_error) {
  std::array<std::int32_t, fcb::words> f{};
  f[fcb::status] = file_mode;
  f[fcb::page] = pages;
  const auto name = file_name_of(r);
  const std::int32_t offset = 0;
  const std::int32_t length = open_request::file_name_bytes;
  mdrdso(f.data(), name.data(), &offset, &length);
  *os_error = f[fcb::os_error];
  if (f[fcb::status] != 0) return f[fcb::status];
  dbw(e, dbce::file_slot) = f[fcb::slot];
  return 0;
}

void report_file(std::int32_t function, std::int32_t code, std::int32_t kind, const std::int32_t* r,
                 std::int32_t e, std::int32_t os_error) {
  const auto name = file_name_of(r);
  std::array<std::int32_t, report::words> record{};
  record[report::entry] = e;
  record[report::os_error] = os_error;
  dkerp0_c(function, code, kind, name.data(), record.data());
}

// --- Header page ---------------------------------------------------------------------------

// Open step 5: the last failing check of the header, or 0. A sequence of -1 accepts any.
std::int32_t check_header(std::span<const std::uint8_t> page, std::int32_t id, std::int32_t sequence) {
  std::int32_t code = 0;
  if (page_field(page, header::structure_level) != structure_level_current) code = err::incompatible_version;
  if (sequence != -1 && page_field(page, header::sequence) != sequence) code = err::invalid_sequence;
  if (page_field(page, header::system_stamp) != kw(area::system_stamp) ||
      (id != databank_id::none && page_field(page, header::databank_id) != id)) {
    code = err::other_system_databank;
  }
  if (page_field(page, header::mark) != databank_mark) code = err::not_a_databank;
  return code;
}

void report_header(std::int32_t function, std::int32_t code, const std::int32_t* r, std::int32_t e,
                   std::int32_t file_sequence) {
  if (code == err::invalid_sequence) {
    report_value(function, code, report_caller_only, file_sequence, e);
  } else {
    report_file(function, code, report_caller_only, r, e, -1);
  }
}

// Reads the header page, checks it and handles its check flag (open steps 4 to 6).
// `old_flag` receives the flag found; `file_sequence` the file's sequence number.
std::int32_t read_header(std::int32_t function, std::int32_t e, const std::int32_t* r, std::int32_t* old_flag,
                         std::int32_t* file_sequence) {
  HeldPage page(e, header_page_id, get_mode::change);
  if (page.result() != 0) return page.result();
  auto bytes = page.bytes();
  const std::int32_t id = dbw(e, dbce::id);
  if (id == databank_id::system) kw(area::system_stamp) = page_field(bytes, header::system_stamp);
  *file_sequence = page_field(bytes, header::sequence);
  // A file that fails the checks is left as it is: nothing is written into a file that
  // may not be a databank at all.
  if (const std::int32_t code = check_header(bytes, id, r[open_request::sequence]); code != 0) {
    report_header(function, code, r, e, *file_sequence);
    return code;
  }
  *old_flag = page_field(bytes, header::check_flag);
  const std::int32_t kind = dbw(e, dbce::kind);
  bool changed = false;
  if (*old_flag != check_flag::open && kind != databank_kind::work) {
    set_page_field(bytes, header::check_flag, check_flag::open);
    changed = true;
  }
  if (kind == databank_kind::work || id == databank_id::sqldb) {
    std::fill(bytes.begin() + header::cleared_first, bytes.end(), std::uint8_t{0});
    set_page_field(bytes, header::next_directory, 0);
    write_key_table_record(bytes);
    *old_flag = check_flag::rebuild_bitmap;
    changed = true;
  }
  if (r[open_request::sequence] == -1) dbw(e, dbce::sequence) = *file_sequence;
  if (!changed) return 0;
  if (const std::int32_t w = page.write(); w < 0) return w;
  return 0;
}

// Open step 8 (and create step 4): the databank check the old flag calls for.
std::int32_t run_check(std::int32_t e, std::int32_t old_flag) {
  if (old_flag == check_flag::closed) {
    open_state_of(e) = open_state::open;
    return 0;
  }
  const bool work = dbw(e, dbce::kind) == databank_kind::work;
  std::array<std::int32_t, 2> check{};
  check[0] = work ? -1 : old_flag == check_flag::rebuild_bitmap ? 0 : kw(area::verification_option);
  check[1] = e;
  if (!work) count_up(kw(area::verifications));
  if (old_flag == check_flag::check_data && multi_user()) {
    // The data pages are checked by a background thread while the databank is in use;
    // a close stops it through the open state (abandon_check).
    std::atomic_ref<std::int32_t>(open_state_of(e)).store(open_state::check_in_background);
    dkbtw0_c(background_verification);
    return 0;
  }
  if (old_flag == check_flag::check_data) {
    open_state_of(e) = open_state::checking_data;
    dkvdb0(check.data());
  } else {
    open_state_of(e) = open_state::full_check;
    dkved0(check.data());
  }
  if (check[0] != 0) {
    if (check[0] == err::corrupt) count_up(kw(area::verification_failures));
    return check[0];
  }
  open_state_of(e) = open_state::open;
  return 0;
}

// Opens the key-description table of the databank into entry word 15.
std::int32_t open_key_table(std::int32_t e) {
  const auto opened = table_calls::open(1, e, table_calls::key_table_type, key_table::table_id,
                                        key_table::key_length, key_table::record_length);
  if (opened.result != 0) return opened.result;
  key_table_of(e) = opened.entry;
  return 0;
}

// Closes the special table of kernel word `word` when one is open there.
std::int32_t close_special(std::int32_t word) {
  const std::int32_t entry = std::exchange(kw(word), 0);
  return entry > 0 ? table_calls::close(entry, table_calls::close_and_remove) : 0;
}

// --- Open steps 9 to 11 ----------------------------------------------------------------------

// Open step 9. `done` is set when the open ends here (the system databank).
std::int32_t open_special(std::int32_t e, std::int32_t* r, std::int32_t given_sequence, std::int32_t mode,
                          bool* done) {
  const std::int32_t id = dbw(e, dbce::id);
  const bool shadow = dbw(e, dbce::kind) == kind_shadow;
  switch (id) {
    case databank_id::system: {
      if (given_sequence == -1) {
        {
          // Released before table 152 is opened, which reads the header page too.
          HeldPage page(e, header_page_id, get_mode::read);
          if (page.result() != 0) return page.result();
          kw(area_sysdb::system_registry_stamp) = page_field(page.bytes(), header::registry_stamp);
        }
        kw(area_sysdb::system_entry) = e;
        r[open_request::sequence] = dbw(e, dbce::sequence);
        if (!shadow) {
          close_special(area::collation_table_entry);
          const auto opened = table_calls::open(mode, id, 1, table_calls::collation_table_id, 14, 2446);
          if (opened.result != 0) return opened.result;
          kw(area::collation_table_entry) = opened.entry;
          *done = true;
        }
        return 0;
      }
      std::array<std::int32_t, services_request::words> reread{};
      reread[services_request::id] = id;
      reread[services_request::sequence] = given_sequence;
      dkred1(reread.data());
      if (reread[services_request::status] < 0) return reread[services_request::status];
      return registry_check(e);
    }
    case databank_id::transdb: {
      if (shadow) return 0;
      if (const std::int32_t c = close_special(area_sysdb::commit_set_table); c != 0) {
        kw(area::transdb_entry) = 0;
        return c;
      }
      for (const std::int32_t w : area_sysdb::cleared_at_transdb_open) kw(w) = 0;
      const auto opened = table_calls::open(mode, id, 5, table_calls::commit_set_table_id, 0, 0);
      if (opened.result != 0) return opened.result;
      kw(area_sysdb::commit_set_table) = opened.entry;
      kw(area::transdb_entry) = e;
      kw(area_sysdb::commit_position) = table_calls::directory_field(opened.entry, tdr::index_page_bytes);
      std::array<std::int32_t, 2> status{};
      dkrst1(status.data());
      return status[0];
    }
    case databank_id::logdb: {
      // A shadow joins the primary's copies: the registry keeps its primary and table 8.
      if (shadow) return 0;
      close_special(area_sysdb::registry_table);
      kw(area::logdb_entry) = e;
      const auto opened = table_calls::open(mode, id, 5, table_calls::registry_table_id, 0, 0);
      if (opened.result != 0) return databank_in_use;
      kw(area_sysdb::registry_table) = opened.entry;
      return 0;
    }
    case databank_id::sqldb: {
      kw(area::sqldb_entry) = e;
      const auto created = table_calls::create(id, 61, table_calls::work_table_id, 4, 16);
      if (created.result != 0) return created.result;
      if (created.entry > 0) table_calls::close(created.entry, 0);
      const auto opened = table_calls::open(mode, id, 6, table_calls::work_table_id, 4, 16);
      if (opened.result != 0) return opened.result;
      kw(area_sysdb::work_table) = opened.entry;
      return 0;
    }
    default:
      return registry_check(e);
  }
}

// Open step 10: the restart of the databank.
std::int32_t restart(std::int32_t e) {
  if (dbw(e, dbce::offline) != 0 || dbw(e, dbce::kind) == kind_shadow) return 0;
  const std::int32_t id = dbw(e, dbce::id);
  auto replay = [](auto routine, std::int32_t entry) {
    std::array<std::int32_t, 3> block{-1, entry, dbw(entry, dbce::id)};
    routine(block.data());
    return block[0];
  };
  std::int32_t code = 0;
  if (id == databank_id::transdb) {
    code = replay(dkrsd1, e);
    const std::int32_t system = kw(area_sysdb::system_entry);
    if (code == 0 && system > 0) code = replay(dkrsd1, system);
  } else if (id == databank_id::system || id == databank_id::sqldb) {
    code = replay(dkrsd1, e);
  } else {
    code = replay(dkrsl1, e);
    if (code == 0 && dbw(e, dbce::double_claims) != 0) {
      dkerr0_c(fn::dkopd1, err::corrupt, report_error, nullptr, e);
      count_up(kw(area::verification_failures));
      return err::corrupt;
    }
    if (code == 0) code = replay(dkrsd1, e);
  }
  if (code == 0) code = replay(dkrtc1, e);
  return code;
}

// Open step 11 on one copy: page sizes beyond the largest pool fail; tables found
// dropped are marked so and removed. `id` names the databank for the table routines.
std::int32_t sweep_directory(std::int32_t copy, std::int32_t id, std::int32_t mode) {
  std::int32_t page_id = header_page_id;
  for (std::int32_t hops = 0; page_id != 0; ++hops) {
    if (hops == directory_pages_max || page_id < header_page_id || is_bitmap_page(page_id)) {
      dkerr0_c(fn::dkopd1, err::corrupt, report_error, nullptr, copy);
      return err::corrupt;
    }
    struct Dropped {
      std::int32_t table_id, type, key_length, record_length;
    };
    std::array<Dropped, tdr::per_page> dropped{};
    std::size_t n = 0;
    {
      HeldPage page(copy, page_id, get_mode::change);
      if (page.result() != 0) return page.result();
      auto bytes = page.bytes();
      bool changed = false;
      for (std::int32_t i = 0; i < tdr::per_page; ++i) {
        if (directory_record_free(bytes, i)) continue;
        const std::size_t at = directory_record_offset(i);
        const std::int32_t data_bytes = page_field(bytes, at + tdr::data_page_bytes);
        if (data_bytes > kw(area::largest_page_bytes)) {
          report_value(fn::dkopd1, err::block_size_unsupported, report_caller_only, data_bytes, copy);
          return err::block_size_unsupported;
        }
        if (page_field(bytes, at + tdr::status_digit) < tdr::status_dropped_at_open) continue;
        set_page_field(bytes, at + tdr::status_digit, tdr::status_dropped);
        changed = true;
        dropped[n++] = {page_field(bytes, at + tdr::table_id), page_field(bytes, at + tdr::type_digit),
                        page_field(bytes, at + tdr::key_length), page_field(bytes, at + tdr::record_length)};
      }
      const std::int32_t next = page_field(bytes, header::next_directory);
      if (changed) {
        if (const std::int32_t w = page.write(); w < 0) return w;
      }
      page_id = next;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const auto opened = table_calls::open(mode, id, dropped[k].type, dropped[k].table_id,
                                            dropped[k].key_length, dropped[k].record_length);
      if (opened.result < 0) return opened.result;
      if (opened.entry > 0) table_calls::close(opened.entry, table_calls::close_and_remove);
    }
  }
  return 0;
}

// --- Open --------------------------------------------------------------------------------

// Open step 1: an entry of the databank already open. Returns true when the request
// was answered with it.
bool answer_open_entry(std::int32_t* r, std::int32_t head) {
  const std::int32_t mode = r[open_request::mode];
  const std::int32_t e = copy_with_sequence(head, r[open_request::sequence]);
  if (e == 0) return false;
  const bool shadow_without_file =
      dbw(e, dbce::offline) != 0 && r[open_request::kind] == kind_shadow && dbw(e, dbce::file_slot) == 0;
  if (shadow_without_file) return false;
  std::int32_t code = 0;
  if (dbw(e, dbce::access_state) + mode < open_mode_conflict_sum) {
    code = databank_in_use;
  } else if (const std::int32_t error = dbw(e, dbce::error); error < 0) {
    const std::int32_t id = dbw(e, dbce::id);
    std::int32_t sequence = 0;
    std::int32_t count = 0;
    if (id == databank_id::transdb && dbw(e, dbce::offline) != 0) {
      code = err::remote_transdb;
    } else if (id >= databank_id::system && id <= databank_id::sqldb) {
      code = error;
    } else if (dkads0_c(e, &sequence, &count) == availability_none_usable) {
      code = error;
    }
  }
  if (code != 0) {
    report_value(fn::dkopd1, code, report_caller_only, dbw(e, dbce::id), e);
    r[open_request::mode] = code;
    return true;
  }
  dbw(e, dbce::access_state) = std::min(dbw(e, dbce::access_state), mode);
  count_up(dbw(e, dbce::use_count));
  r[open_request::mode] = 0;
  r[open_request::entry] = e;
  if (r[open_request::sequence] == -1) r[open_request::sequence] = dbw(e, dbce::sequence);
  return true;
}

// Open steps 3 to 11 on a new entry.
std::int32_t open_new_entry(std::int32_t e, std::int32_t* r) {
  const std::int32_t mode = r[open_request::mode];
  const std::int32_t given_sequence = r[open_request::sequence];
  std::int32_t os_error = -1;
  // The work databank is emptied at every open (read_header), so what is written to it
  // never has to survive a crash: its pages are written without waiting for the disk.
  const bool scratch = dbw(e, dbce::kind) == databank_kind::work || dbw(e, dbce::id) == databank_id::sqldb;
  const std::int32_t file_mode = scratch ? open_mode::read_write_unsynced : open_mode::read_write;
  if (const std::int32_t code = open_file(e, r, file_mode, 0, &os_error); code != 0) {
    if (dbw(e, dbce::error) != code) report_file(fn::dkopd1, code, report_error, r, e, os_error);
    if (dbw(e, dbce::kind) == kind_shadow) dbw(e, dbce::offline) = offline_shadow_unused;
    return code;
  }
  std::int32_t old_flag = 0;
  std::int32_t file_sequence = 0;
  if (const std::int32_t code = read_header(fn::dkopd1, e, r, &old_flag, &file_sequence); code != 0) {
    return code;
  }
  const std::int32_t id = dbw(e, dbce::id);
  if (id > databank_id::logdb) {
    if (const std::int32_t code = open_key_table(e); code != 0) return code;
  }
  if (const std::int32_t code = run_check(e, old_flag); code != 0) return code;
  bool done = false;
  if (const std::int32_t code = open_special(e, r, given_sequence, mode, &done); code != 0) return code;
  if (done) return 0;
  if (const std::int32_t code = restart(e); code != 0) return code;
  const std::int32_t kind = dbw(e, dbce::kind);
  if (kind != kind_shadow && kind != databank_kind::new_shadow) {
    for (std::int32_t copy = head_entry(id); copy > 0; copy = dbw(copy, dbce::next_copy)) {
      if (dbw(copy, dbce::offline) != offline_accessible || dbw(copy, dbce::file_slot) == 0) continue;
      if (const std::int32_t code = sweep_directory(copy, id, mode); code != 0) return code;
    }
  }
  if (given_sequence == -1) r[open_request::sequence] = dbw(e, dbce::sequence);
  return 0;
}

// --- Create and extend --------------------------------------------------------------------

bool create_mode_allowed(std::int32_t mode, std::int32_t kind) {
  if (kind == databank_kind::new_copy) return mode >= -6 && mode <= 5 && mode != -4 && mode != -5;
  return mode >= -2 && mode <= 5;
}

// The file mode of a create request's mode.
std::int32_t create_file_mode(std::int32_t mode) {
  if (mode < 0) return mode;
  return mode == 5 ? open_mode::read_only : open_mode::read_write;
}

// Create step 3: the bitmap pages and the header page of a new file of `pages` pages.
std::int32_t format_new_file(std::int32_t e, std::int32_t pages) {
  if (pages <= header_page_id) {
    report_value(fn::dkcrd1, err::corrupt_bitmap, report_error, header_page_id, e);
    return err::corrupt_bitmap;
  }
  // The walk stops at the last bitmap page rather than stepping past it: near the
  // largest page id the next step would not fit a word.
  for (std::int32_t n = 0;; n += bitmap::pages_covered) {
    HeldPage page(e, n, get_mode::new_page);
    if (page.result() != 0) return page.result();
    const bool last = pages - n <= bitmap::pages_covered;
    format_bitmap_page(page.bytes(), n, last ? pages - 1 : n + bitmap::pages_covered);
    if (page.write() < 0) {
      report_value(fn::dkcrd1, err::bitmap_io_undefined, report_error, n, e);
      return err::bitmap_io_undefined;
    }
    if (last) break;
  }
  HeldPage page(e, header_page_id, get_mode::new_page);
  if (page.result() != 0) return page.result();
  auto bytes = page.bytes();
  std::fill(bytes.begin() + page_frame_word_bytes, bytes.end(), std::uint8_t{0});
  set_page_field(bytes, header::mark, databank_mark);
  set_page_field(bytes, header::created_release, databank_release);
  set_page_field(bytes, header::structure_level, structure_level_current);
  set_page_field(bytes, header::system_stamp, kw(area::system_stamp));
  set_page_field(bytes, header::databank_id, dbw(e, dbce::id));
  set_page_field(bytes, header::sequence, dbw(e, dbce::sequence));
  write_key_table_record(bytes);
  if (page.write() < 0) {
    report_value(fn::dkcrd1, err::root_io_undefined, report_caller_only, header_page_id, e);
    return err::root_io_undefined;
  }
  open_state_of(e) = open_state::open;
  return 0;
}

// Create step 4: an existing file opened for conversion (modes 1 and 5) or for use and
// extension (the others). `level` receives its structure level.
std::int32_t check_existing_file(std::int32_t e, std::int32_t* r, std::int32_t mode, std::int32_t* level) {
  HeldPage page(e, header_page_id, get_mode::change);
  if (page.result() != 0) return page.result();
  auto bytes = page.bytes();
  if (page_field(bytes, header::mark) != databank_mark) {
    report_file(fn::dkcrd1, err::not_a_databank, report_caller_only, r, e, -1);
    return err::not_a_databank;
  }
  *level = page_field(bytes, header::structure_level);
  const std::int32_t id = dbw(e, dbce::id);
  const std::int32_t sequence = r[open_request::sequence];
  if (mode == 1 || mode == 5) {
    if (*level < structure_level_oldest || *level > structure_level_current) {
      report_file(fn::dkcrd1, err::incompatible_version, report_caller_only, r, e, -1);
      return err::incompatible_version;
    }
    if (id == databank_id::none) {
      dbw(e, dbce::id) = page_field(bytes, header::databank_id);
    } else if (page_field(bytes, header::databank_id) != id) {
      report_file(fn::dkcrd1, err::other_system_databank, report_caller_only, r, e, -1);
      return err::other_system_databank;
    }
    if (dbw(e, dbce::id) == databank_id::system)
      kw(area::system_stamp) = page_field(bytes, header::system_stamp);
    if (kw(area::system_stamp) != 0 && page_field(bytes, header::system_stamp) != kw(area::system_stamp)) {
      report_file(fn::dkcrd1, err::other_system_databank, report_caller_only, r, e, -1);
      return err::other_system_databank;
    }
    if (*level >= 4) {
      const std::int32_t file_sequence = page_field(bytes, header::sequence);
      if (sequence != -1 && file_sequence != sequence) {
        report_value(fn::dkcrd1, err::invalid_sequence, report_caller_only, file_sequence, e);
        return err::invalid_sequence;
      }
      dbw(e, dbce::sequence) = file_sequence;
    }
    return 0;
  }
  const std::int32_t code = check_header(bytes, id, sequence);
  if (code != 0) {
    report_header(fn::dkcrd1, code, r, e, page_field(bytes, header::sequence));
    return code;
  }
  return 0;
}

// Create step 5: the file grows by `pages` pages after its last page; every 16256th new
// page becomes a bitmap page linked from the one before.
std::int32_t extend(std::int32_t e, std::int32_t pages) {
  const BitmapChain chain = walk_bitmaps(e, fn::dkcrd1);
  if (chain.result != 0) return chain.result;
  // Page ids are words: a file cannot grow past the largest one.
  if (pages > std::numeric_limits<std::int32_t>::max() - chain.last_page) {
    report_value(fn::dkcrd1, err::disk_full_21, report_caller_only, chain.last_page, e);
    return err::disk_full_21;
  }
  std::int32_t bitmap_page = chain.last_bitmap;
  std::int32_t last = chain.last_page;
  const std::int32_t target = last + pages;
  std::int64_t file_end = last;  // the file holds pages up to here (the layer may add more)
  auto set_last = [e](std::int32_t n, std::int32_t value) {
    HeldPage page(e, n, get_mode::change);
    if (page.result() != 0) return page.result();
    set_page_field(page.bytes(), bitmap::next, value);
    if (page.write() < 0) {
      report_value(fn::dkcrd1, err::bitmap_io_undefined, report_error, n, e);
      return err::bitmap_io_undefined;
    }
    return 0;
  };
  while (last < target) {
    const std::int32_t p = last + 1;
    if (p > file_end) {
      std::array<std::int32_t, fcb::words> f{};
      f[fcb::slot] = dbw(e, dbce::file_slot);
      f[fcb::page] = p;
      // At most one bitmap page's range a call: the byte count stays within a word.
      f[fcb::bytes] = std::min(target - last, bitmap::pages_covered) * databank_page_bytes;
      mdrdsx(f.data());
      if (f[fcb::status] <= 0) {
        const std::int32_t code = f[fcb::status] == file_layer_disk_full ? err::disk_full_21 : err::io_error;
        std::array<std::int32_t, report::words> record{};
        record[report::entry] = e;
        record[report::os_error] = f[fcb::os_error];
        dkerp0_c(fn::dkcrd1, code, report_caller_only, &p, record.data());
        set_last(bitmap_page, last);
        return code;
      }
      file_end = std::int64_t{p} + f[fcb::status] - 1;
    }
    if (is_bitmap_page(p)) {
      HeldPage page(e, p, get_mode::new_page);
      if (page.result() != 0) return page.result();
      format_bitmap_page(page.bytes(), p, p);
      if (page.write() < 0) {
        report_value(fn::dkcrd1, err::bitmap_io_undefined, report_error, p, e);
        return err::bitmap_io_undefined;
      }
      if (const std::int32_t code = set_last(bitmap_page, p); code != 0) return code;
      bitmap_page = p;
    }
    last = p;
    count_up(kw(area::statistic_154));
  }
  return set_last(bitmap_page, last);
}

// Create steps 3 to 6 after the file is open.
std::int32_t create_on_file(std::int32_t e, std::int32_t* r, std::int32_t mode) {
  std::int32_t level = structure_level_current;
  if (mode < 0) {
    if (const std::int32_t code = format_new_file(e, r[open_request::pages]); code != 0) return code;
  } else {
    if (const std::int32_t code = check_existing_file(e, r, mode, &level); code != 0) return code;
    if (mode == 1 || mode == 5) return 0;
    std::int32_t old_flag = 0;
    std::int32_t file_sequence = 0;
    if (const std::int32_t code = read_header(fn::dkcrd1, e, r, &old_flag, &file_sequence); code != 0) {
      return code;
    }
    if (const std::int32_t code = run_check(e, old_flag); code != 0) return code;
    if (r[open_request::pages] > 0) {
      if (const std::int32_t code = extend(e, r[open_request::pages]); code != 0) return code;
    }
  }
  if (level == structure_level_current && dbw(e, dbce::id) >= databank_id::sqldb) {
    if (const std::int32_t code = open_key_table(e); code != 0) return code;
  }
  return 0;
}

// --- Close -------------------------------------------------------------------------------

// Clears the kernel words of the special tables of a system databank that closes.
void forget_special_tables(std::int32_t e) {
  const std::int32_t id = dbw(e, dbce::id);
  if (dbw(e, dbce::kind) == kind_shadow) return;
  // The words that name the closing entry go too: it returns to the free list.
  switch (id) {
    case databank_id::system:
      close_special(area::collation_table_entry);
      kw(area_sysdb::system_entry) = 0;
      break;
    case databank_id::transdb:
      close_special(area_sysdb::commit_set_table);
      for (std::int32_t w = area_sysdb::commit_state_first; w <= area_sysdb::commit_state_last; ++w)
        kw(w) = 0;
      kw(area::transdb_entry) = 0;
      kw(area_sysdb::work_table) = 0;
      kw(area_sysdb::word_104) = 0;
      break;
    case databank_id::logdb:
      close_special(area_sysdb::registry_table);
      kw(area::logdb_entry) = 0;
      break;
    case databank_id::sqldb:
      close_special(area_sysdb::work_table);
      kw(area_sysdb::word_104) = 0;
      kw(area::sqldb_entry) = 0;
      break;
    default:
      break;
  }
}

// Asks a data-page check of the copy, queued or running in the background, to stop, and
// waits for a running one to let the entry go (this close holds the databank area's
// semaphore all along). The check and the calls agree through the open state alone: a
// background thread takes a queued check by turning 16 into 17, looks for 18 before each
// directory page, and its final store (19 when it stopped or failed, 20 when it passed)
// is its last touch of the entry. It holds no semaphore of the entry while it runs: a
// thread that holds a page of the databank and allocates or releases pages takes the
// entry's semaphore, and the check's reads of that page would wait for it.
void abandon_check(std::int32_t e) {
  if (!multi_user()) return;
  std::atomic_ref<std::int32_t> state(open_state_of(e));
  std::int32_t expected = open_state::check_in_background;
  if (state.compare_exchange_strong(expected, open_state::abandon_check)) return;  // never started
  if (expected != open_state::checking_data ||
      !state.compare_exchange_strong(expected, open_state::abandon_check)) {
    return;  // no check, or it ended meanwhile
  }
  while (state.load() == open_state::abandon_check) mdrslt_c(check_poll_milliseconds);
}

// Lowers the use count of a copy; at 0 the copy is unused.
void leave_copy(std::int32_t e) {
  if (dbw(e, dbce::use_count) <= 0) return;
  count_up(dbw(e, dbce::use_count), -1);
  if (dbw(e, dbce::use_count) == 0) dbw(e, dbce::access_state) = access_unused;
}

// Writes a copy's pages and check flag and closes its file (close step 2). 0 when its
// pages and check flag are on the disk and its file closed; else the first failure of
// those writes (reported by them already; the pages of a file being removed do not
// count), or -73. A data-page check of the copy has been stopped before (abandon_check).
std::int32_t close_copy_file(std::int32_t e, std::int32_t mode) {
  std::int32_t written = 0;
  const bool kept = mode != databank_close::remove_file;
  const auto note = [&written, kept](std::int32_t s) {
    if (kept && s < 0 && written == 0) written = s;
  };
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = e;
  note(dkpag0_c(block.data(), csp_word(csp::flush_on_close)));
  // A page of the databank that another thread writes out meanwhile appends to the list
  // under the entry's semaphore.
  std::int32_t pending = 0;
  {
    MultiUserHold hold(entry_semaphore(e));
    pending = std::exchange(dbw(e, dbce::pending_release), 0);
  }
  dkrpn0_c(e, pending);
  // The pages just freed changed bitmap pages after the flush: they are written too.
  note(dkpag0_c(block.data(), csp_word(csp::flush_on_close)));
  if (dbw(e, dbce::file_slot) != 0) note(dkrcf0_c(e));
  block = {};
  block[request::databank] = e;
  dkpag0_c(block.data(), flush_mode::forget);
  const std::int32_t slot = std::exchange(dbw(e, dbce::file_slot), 0);
  if (slot == 0) return written;
  std::int32_t os_error = -1;
  const std::int32_t status = close_file(slot, mode == databank_close::remove_file, &os_error);
  if (status < 0) {
    std::array<std::int32_t, report::words> record{};
    record[report::entry] = e;
    record[report::os_error] = os_error;
    dkerp0_c(fn::dkcld1, err::close_error, report_caller_only, &slot, record.data());
    return err::close_error;
  }
  return written;
}

// Close step 2: the databank with all its shadows.
std::int32_t close_all_copies(std::int32_t head, std::int32_t mode) {
  bool in_use = false;
  for (std::int32_t e = head; e > 0; e = dbw(e, dbce::next_copy)) {
    leave_copy(e);
    in_use = in_use || dbw(e, dbce::use_count) > 0;
  }
  if (in_use || mode == databank_close::keep || mode == databank_close::keep_2) return 0;
  // A check still running uses the copies' tables: it stops before they close.
  for (std::int32_t e = head; e > 0; e = dbw(e, dbce::next_copy)) abandon_check(e);
  forget_special_tables(head);
  // Each copy has open tables of its own (its key-description table at least).
  for (std::int32_t e = head; e > 0; e = dbw(e, dbce::next_copy)) table_calls::close_all(e);
  std::int32_t code = 0;
  for (std::int32_t e = head; e > 0;) {
    const std::int32_t next = dbw(e, dbce::next_copy);
    if (const std::int32_t c = close_copy_file(e, mode); c != 0) code = c;
    free_entry(e);
    e = next;
  }
  return code;
}

// Close step 3: one copy.
std::int32_t close_one_copy(std::int32_t head, std::int32_t sequence, std::int32_t mode) {
  const std::int32_t e = copy_with_sequence(head, sequence);
  if (e == 0) {
    report_value(fn::dkcld1, err::invalid_sequence, report_caller_only, sequence, head);
    return err::invalid_sequence;
  }
  if (mode == databank_close::clear_error) {
    MultiUserHold hold(entry_semaphore(e));
    dbw(e, dbce::error) = 0;
    return 0;
  }
  leave_copy(e);
  if (mode == 0) return 0;
  abandon_check(e);
  const std::int32_t offline = dbw(e, dbce::offline);
  const bool freed = offline == offline_accessible || offline == offline_being_created ||
                     mode == databank_close::remove_file;
  const bool alone = e == head && dbw(e, dbce::next_copy) == 0;
  if (alone) forget_special_tables(e);
  // A shadow's own tables (its key-description table) and its copies of the databank's
  // tables go with its entry.
  if (alone || (freed && e != head)) table_calls::close_all(e);
  if (freed && e != head) table_calls::detach_copy(e);
  const std::int32_t code = close_copy_file(e, mode);
  if (freed) {
    free_entry(e);
  } else {
    MultiUserHold hold(entry_semaphore(e));
    if (open_state_of(e) == open_state::failed || open_state_of(e) == open_state::open) {
      open_state_of(e) = open_state::opening;
    }
  }
  return code;
}

// The closer the kernel stop calls for every databank still open.
std::int32_t close_at_stop(std::int32_t entry, std::int32_t mode) {
  std::array<std::int32_t, close_request::words> r{};
  r[close_request::mode] = mode;
  r[close_request::entry] = entry;
  r[close_request::id] = dbw(entry, dbce::id);
  r[close_request::sequence] = -1;
  dkcld1(r.data());
  return r[close_request::mode];
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;
using namespace tavik::kernel::databank_detail;

TAVIK_API void dkopd1(std::int32_t* r) {
  set_databank_closer(close_at_stop);
  DatabankAreaHold hold;
  // Databanks opened without an identifier are never shared: each has its own entry.
  const std::int32_t id = r[open_request::id];
  const std::int32_t head = id == databank_id::none ? 0 : head_entry(id);
  if (head != 0 && answer_open_entry(r, head)) return;
  const std::int32_t e = take_entry(fn::dkopd1);
  if (e == 0) {
    r[open_request::mode] = err::databank_area_exhausted;
    return;
  }
  set_up_entry(e, r, r[open_request::mode]);
  link_entry(e, head);
  r[open_request::entry] = e;
  if (r[open_request::kind] == databank_kind::new_shadow) {
    r[open_request::mode] = 0;
    return;
  }
  const std::int32_t code = open_new_entry(e, r);
  r[open_request::mode] = code == 0 ? 0 : fail_entry(e, code);
}

TAVIK_API void dkcrd1(std::int32_t* r) {
  set_databank_closer(close_at_stop);
  DatabankAreaHold hold;
  const std::int32_t mode = r[open_request::mode];
  const std::int32_t kind = r[open_request::kind];
  const std::int32_t id = r[open_request::id];
  if (!create_mode_allowed(mode, kind)) {
    report_value(fn::dkcrd1, err::bad_parameter, report_caller_only, mode, csp_word(csp::no_databank));
    r[open_request::mode] = err::bad_parameter;
    return;
  }
  const std::int32_t head = id == databank_id::none ? 0 : head_entry(id);
  std::int32_t e = head == 0 ? 0 : copy_with_sequence(head, r[open_request::sequence]);
  // Set when this call made the file: a failure after it takes the file away again, so
  // that a failed creation leaves nothing on disk. A file that was there before stays.
  bool made_file = false;
  if (e != 0) {
    if (dbw(e, dbce::access_state) < access_unused) {
      report_value(fn::dkcrd1, databank_in_use, report_caller_only, r[open_request::id], e);
      r[open_request::mode] = databank_in_use;
      return;
    }
    dbw(e, dbce::access_state) = 1;
    dbw(e, dbce::use_count) = 1;
  } else {
    e = take_entry(fn::dkcrd1);
    if (e == 0) {
      r[open_request::mode] = err::databank_area_exhausted;
      return;
    }
    set_up_entry(e, r, mode);
    if (kind == databank_kind::new_copy || kind == databank_kind::new_shadow) {
      dbw(e, dbce::kind) = kind == databank_kind::new_copy ? databank_kind::copy_target : kind_shadow;
      dbw(e, dbce::access_state) = 3;
      dbw(e, dbce::offline) = offline_being_created;
      dbw(e, dbce::check_pending) = 0;
    }
    link_entry(e, head);
    std::int32_t os_error = -1;
    const std::int32_t code = open_file(e, r, create_file_mode(mode), r[open_request::pages], &os_error);
    if (code != 0) {
      report_file(fn::dkcrd1, code, report_caller_only, r, e, os_error);
      free_entry(e);
      r[open_request::mode] = code;
      return;
    }
    // A temporary file has no name left to remove.
    made_file = mode < 0 && mode != open_mode::temporary;
  }
  const std::int32_t code = create_on_file(e, r, mode);
  if (code != 0) {
    dbw(e, dbce::error) = code;
    abandon_check(e);
    open_state_of(e) = open_state::failed;
    close_copy_file(e, made_file ? databank_close::remove_file : databank_close::keep);
    free_entry(e);
    r[open_request::mode] = code;
    return;
  }
  r[open_request::mode] = 0;
  r[open_request::entry] = e;
}

TAVIK_API void dkcld1(std::int32_t* r) {
  DatabankAreaHold hold;
  std::int32_t mode = r[close_request::mode];
  std::int32_t head = 0;
  if (r[close_request::id] == databank_id::none) {
    const std::int32_t e = r[close_request::entry];
    if (is_databank_entry(e) && dbw(e, dbce::id) == databank_id::none) head = e;
    mode = databank_close::at_system_end;
  } else {
    head = head_entry(r[close_request::id]);
  }
  if (head == 0) {
    report_value(fn::dkcld1, err::invalid_databank_id, report_caller_only, r[close_request::id],
                 csp_word(csp::no_databank));
    r[close_request::mode] = err::invalid_databank_id;
    return;
  }
  r[close_request::mode] = r[close_request::sequence] < 0
                               ? close_all_copies(head, mode)
                               : close_one_copy(head, r[close_request::sequence], mode);
}

TAVIK_API std::int32_t dkrcf0_c(std::int32_t e) {
  std::int32_t error = 0;
  std::int32_t state = 0;
  {
    MultiUserHold hold(entry_semaphore(e));
    error = dbw(e, dbce::error);
    // A data-page check in the background changes the open state without the semaphore.
    state = std::atomic_ref<std::int32_t>(open_state_of(e)).load();
  }
  if (error != 0 && error != err::invalid_timestamp && error != err::disk_full_21) return 0;
  std::int32_t flag = 0;
  if (state >= open_state::checking_data && state <= open_state::failed) {
    flag = check_flag::check_data;
  } else if (state == open_state::open) {
    flag = check_flag::closed;
  } else {
    return 0;
  }
  HeldPage page(e, header_page_id, get_mode::change);
  if (page.result() != 0) return page.result();
  set_page_field(page.bytes(), header::check_flag, flag);
  if (const std::int32_t w = page.write(); w < 0) {
    report_value(fn::dkrcf0, err::root_io_undefined, report_error, header_page_id, e);
    return w;
  }
  return 0;
}
