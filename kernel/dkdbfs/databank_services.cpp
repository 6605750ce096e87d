// Databank services (see databank_services.h): header functions, the databank registry,
// size, truncation, copy, shadow state, status and re-read.
//
// The registry lives in LOGDB (its control entry in kernel word 105): each copy of LOGDB
// holds its own chain of registry pages, written page by page at once. Registry chains
// read from disk are checked as they are walked: a link that leaves the file's page
// range or loops is a corrupt databank.
#include "kernel/dkdbfs/databank_services.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkdbfs/table_calls.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/page_alloc.h"

namespace tavik::kernel {
namespace {

using namespace databank_detail;

// A registry chain longer than this loops.
constexpr std::int32_t registry_pages_max = 65536;
// Status of a registry lookup that finds no record, and of a status query on a databank
// that is not open.
constexpr std::int32_t not_registered = 1;
constexpr std::int32_t databank_not_open = 3;

// Three things must hold: the copy is not marked offline, it has a file slot, and no error is
// stored. The registry loops use this to pass over LOGDB copies other than the primary; dkilt1_c
// applies it to the primary as well.
bool accessible(std::int32_t copy) {
  return dbw(copy, dbce::offline) == offline_accessible && dbw(copy, dbce::file_slot) != 0 &&
         dbw(copy, dbce::error) == 0;
}

// --- Header fields -------------------------------------------------------------------------

// Changes a page of the copy through `change` and writes it at once.
template <typename Change>
std::int32_t change_page(std::int32_t copy, std::int32_t page_id, Change change) {
  HeldPage page(copy, page_id, get_mode::change);
  // On a failed read `change` is not called, so it may rely on `bytes` being a page that was read.
  if (page.result() != 0) return page.result();
  change(page.bytes());
  if (page.write() < 0) {
    report_value(fn::dkroo1, err::root_io_undefined, report_error, page_id, copy);
    return err::root_io_undefined;
  }
  return 0;
}

// Changes the header page of the copy through `change` and writes it at once.
template <typename Change>
std::int32_t change_header(std::int32_t copy, Change change) {
  return change_page(copy, header_page_id, change);
}

// Each call reads, changes and writes the header page for one field. Fields that must reach the
// disk together go through one change_header call instead, as the stamp and identifier do in
// run_root_function.
std::int32_t write_header_field(std::int32_t copy, std::size_t offset, std::int32_t value) {
  return change_header(copy, [&](std::span<std::uint8_t> bytes) { set_page_field(bytes, offset, value); });
}

// --- Registry records ------------------------------------------------------------------------

struct RecordPlace {
  std::int32_t result = 0;  // 0 or a kernel error
  std::int32_t page = 0;    // the record's page, 0 when not found
  std::int32_t index = -1;
  std::int32_t free_page = 0;  // the first free record, 0 when none
  std::int32_t free_index = -1;
  std::int32_t last_page = 0;  // the chain's last page, 0 when there is none
};

// The field order matters: records are built positionally, as in Record{id, t9, -1, state} and in
// read_record.
struct Record {
  std::int32_t id, timestamp, shadow_sequence, state;
};

// Finds the record of `id` (0: the first free one) in the registry chain of a LOGDB copy.
RecordPlace find_record(std::int32_t copy, std::int32_t id) {
  RecordPlace place;
  std::int32_t page_id = 0;
  {
    // The inner block ends the hold on the header page before the first registry page is taken.
    HeldPage header(copy, header_page_id, get_mode::read);
    if (header.result() != 0) {
      place.result = header.result();
      return place;
    }
    page_id = page_field(header.bytes(), header::registry_page);
  }
  for (std::int32_t hops = 0; page_id != 0; ++hops) {
    // The test runs before the page is read, so a bad link is not followed. Hops count from 0:
    // 65536 pages may be read, and a link to one more is taken for a loop. The header page, any
    // page before it and bitmap pages cannot hold records.
    if (hops == registry_pages_max || page_id <= header_page_id || is_bitmap_page(page_id)) {
      dkerr0_c(fn::dkroo1, err::corrupt, report_error, nullptr, copy);
      place.result = err::corrupt;
      return place;
    }
    HeldPage page(copy, page_id, get_mode::read);
    if (page.result() != 0) {
      place.result = page.result();
      return place;
    }
    const auto bytes = page.bytes();
    // After a full walk this is the end of the chain, where a new page is linked. When the record
    // is found the walk stops early and last_page is just the record's own page, so it may be used
    // for appending only when `page` is 0.
    place.last_page = page_id;
    for (std::int32_t i = 0; i < registry::per_page; ++i) {
      const std::int32_t rid = page_field(bytes, registry_record_offset(i) + registry::id);
      // An id of 0 marks a free record. The test on free_page keeps the first one met, even when
      // later pages have free records too.
      if (rid == 0 && place.free_page == 0) {
        place.free_page = page_id;
        place.free_index = i;
      }
      // The test for 0 keeps a search for `id` 0 from matching a free record. Such a search walks
      // the whole chain and returns with `page` 0 and the free place filled in.
      if (id != 0 && rid == id) {
        place.page = page_id;
        place.index = i;
        return place;
      }
    }
    page_id = page_field(bytes, registry::next);
  }
  return place;
}

// Takes the page again, because find_record gives up its hold on return. `place.page` must not be
// 0. On failure the record returned is all zeros, so callers test `*result` before using it.
Record read_record(std::int32_t copy, const RecordPlace& place, std::int32_t* result) {
  HeldPage page(copy, place.page, get_mode::read);
  *result = page.result();
  if (*result != 0) return {};
  const auto bytes = page.bytes();
  const std::size_t at = registry_record_offset(place.index);
  return {page_field(bytes, at + registry::id), page_field(bytes, at + registry::timestamp),
          page_field(bytes, at + registry::shadow_sequence), page_field(bytes, at + registry::state)};
}

// Replaces all four fields in one page write. Writing a record with id 0 therefore frees the place
// for find_record to offer again.
std::int32_t write_record(std::int32_t copy, std::int32_t page_id, std::int32_t index, const Record& r) {
  return change_page(copy, page_id, [&](std::span<std::uint8_t> bytes) {
    const std::size_t at = registry_record_offset(index);
    set_page_field(bytes, at + registry::id, r.id);
    set_page_field(bytes, at + registry::timestamp, r.timestamp);
    set_page_field(bytes, at + registry::shadow_sequence, r.shadow_sequence);
    set_page_field(bytes, at + registry::state, r.state);
  });
}

// A new registry page linked from the chain's last page (or the header page): its page id,
// or a negative kernel error.
std::int32_t new_registry_page(std::int32_t copy, std::int32_t last_page) {
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = copy;
  block[request::page_bytes] = databank_page_bytes;
  const std::int32_t buffer = dkhld0_c(block.data(), allocate_with_buffer);
  // A result of 0 brings no buffer and is turned into an I/O error, so that the caller does not
  // take it for a page id.
  if (buffer <= 0) return buffer < 0 ? buffer : err::io_error;
  const std::int32_t page_id = block[request::page_id];
  // The new page is written before anything points to it. If this write fails, the chain on disk
  // is unchanged; if the link below fails, the page stays allocated but outside the chain.
  if (dkwrp0_c(block.data(), write_mode::through, buffer) < 0) {
    report_value(fn::dkroo1, err::root_io_undefined, report_error, page_id, copy);
    return err::root_io_undefined;
  }
  // With no last page the registry is empty, and the link goes into the header page instead of a
  // registry page's next field.
  if (last_page == 0) {
    const std::int32_t code = write_header_field(copy, header::registry_page, page_id);
    return code != 0 ? code : page_id;
  }
  const std::int32_t code = change_page(copy, last_page, [&](std::span<std::uint8_t> bytes) {
    set_page_field(bytes, registry::next, page_id);
  });
  return code != 0 ? code : page_id;
}

// Writes a record into the first free place of the copy's registry (a new page when none).
std::int32_t append_record(std::int32_t copy, const RecordPlace& place, const Record& r) {
  // `place` must come from a find_record call that did not find the record: then free_page is the
  // first free place of the whole chain, and last_page is really its end.
  std::int32_t page_id = place.free_page;
  std::int32_t index = place.free_index;
  if (page_id == 0) {
    page_id = new_registry_page(copy, place.last_page);
    if (page_id < 0) return page_id;
    index = 0;
  }
  return write_record(copy, page_id, index, r);
}

// The registry timestamp plus one that the databank's header carries.
std::int32_t set_header_timestamp(std::int32_t databank, std::int32_t value) {
  // The system databank's stamp is also kept in a kernel word. It is set before the write, so it
  // holds the new value even when the header write fails.
  if (dbw(databank, dbce::id) == databank_id::system) kw(area_sysdb::system_registry_stamp) = value;
  return write_header_field(databank, header::registry_stamp, value);
}

// Registry check steps 1 to 3 in one copy of LOGDB.
std::int32_t check_in_copy(std::int32_t copy, bool primary, std::int32_t e, std::int32_t* r) {
  const std::int32_t id = dbw(e, dbce::id);
  const std::int32_t t9 = r[root_request::timestamp];
  const std::int32_t sequence = r[root_request::sequence];
  const bool shadow = dbw(e, dbce::kind) == kind_shadow;
  // A databank that is not a shadow and brings a sequence other than -1 has its record settled at
  // once, in the primary too. Otherwise a new record is pending in the primary and settled in the
  // other copies.
  const bool settled = !shadow && sequence != -1;
  const std::int32_t copy_state = primary ? registry::pending : registry::settled;
  const RecordPlace place = find_record(copy, id);
  if (place.result != 0) return place.result;
  // An unknown databank is registered here. With 7 in the request the record gets 7 and the header
  // 8, so the next check finds the header one ahead, as it expects. The request keeps 7, so the
  // other LOGDB copies without a record also store 7.
  if (place.page == 0) {
    const Record fresh{id, t9, -1, settled ? registry::settled : copy_state};
    if (const std::int32_t code = append_record(copy, place, fresh); code != 0) return code;
    return primary ? set_header_timestamp(e, t9 + 1) : 0;
  }
  std::int32_t result = 0;
  Record record = read_record(copy, place, &result);
  if (result != 0) return result;
  const std::int32_t t = record.timestamp;
  // The record may name one copy by its sequence number, which update_record stores for an entry
  // that is offline. The value -1 stands for no name and must not match a request that also has
  // -1.
  const bool names_copy = record.shadow_sequence == sequence && sequence != -1;
  // The normal case is a header one ahead of the record: record 7, header 8. Equal stamps pass
  // only when the record is pending or names this copy; with 7 and 7 on a settled record that
  // names another copy, or with 7 and 9, the check fails.
  if (t + 1 != t9) {
    if (t != t9 || (record.state != registry::pending && !names_copy)) {
      report_value(fn::dkroo1, err::invalid_timestamp, report_caller_only, t9, e);
      return err::invalid_timestamp;
    }
    // For equal stamps the header catches up, from 7 to 8. Shadows and copy targets keep their
    // header as it is.
    if (!shadow && dbw(e, dbce::kind) != databank_kind::copy_target) {
      if (primary) {
        if (const std::int32_t code = set_header_timestamp(e, t + 1); code != 0) return code;
      }
      // The raised value goes back into the request, because check_registry passes the same
      // request to the next LOGDB copy. There a record of 7 then meets 8 and passes as the normal
      // case.
      r[root_request::timestamp] = t + 1;
    }
  }
  // The old state and name are kept for comparison, so that a check that changes neither costs no
  // page write. The timestamp of an existing record is not changed here.
  const Record before = record;
  if (record.state == registry::pending && settled) record.state = registry::settled;
  if (names_copy) record.shadow_sequence = -1;
  if (record.state == before.state && record.shadow_sequence == before.shadow_sequence) return 0;
  return write_record(copy, place.page, place.index, record);
}

// Without an open LOGDB there is nothing to compare with and the check succeeds. The primary comes
// first and is checked even when it is not accessible, since its result decides and it may raise
// the timestamp that the later copies compare with.
std::int32_t check_registry(std::int32_t e, std::int32_t* r) {
  const std::int32_t primary = kw(area::logdb_entry);
  if (primary <= 0) return 0;
  for (std::int32_t copy = primary; copy > 0; copy = dbw(copy, dbce::next_copy)) {
    if (copy != primary && !accessible(copy)) continue;
    const std::int32_t code = check_in_copy(copy, copy == primary, e, r);
    // An error in another LOGDB copy does not fail the check; the loop goes on with the next one.
    if (code != 0 && copy == primary) return code;
  }
  return 0;
}

// Functions 4 and 14: the record's timestamp in word 9, status 1 when not registered.
std::int32_t lookup(std::int32_t copy, std::int32_t id, std::int32_t* r) {
  const RecordPlace place = find_record(copy, id);
  if (place.result != 0) return place.result;
  if (place.page == 0) {
    // The word is cleared so that the caller does not read back the value it passed in. On a
    // kernel error it is left as it was.
    r[root_request::timestamp] = 0;
    return not_registered;
  }
  std::int32_t result = 0;
  const Record record = read_record(copy, place, &result);
  if (result != 0) return result;
  r[root_request::timestamp] = record.timestamp;
  return 0;
}

// Function 7: the databank's record goes from every accessible copy of LOGDB.
std::int32_t delete_record(std::int32_t id) {
  const std::int32_t primary = kw(area::logdb_entry);
  // The status follows the primary alone: when just the other copies had the record, it is deleted
  // there and the result is still 1.
  std::int32_t status = not_registered;
  for (std::int32_t copy = primary; copy > 0; copy = dbw(copy, dbce::next_copy)) {
    if (copy != primary && !accessible(copy)) continue;
    const RecordPlace place = find_record(copy, id);
    // An error ends the deletion at once. Copies handled before it have already lost the record,
    // and those after it keep theirs.
    if (place.result != 0) return place.result;
    if (place.page == 0) continue;
    // Zeros in all fields free the place; the page itself stays in the chain.
    if (const std::int32_t code = write_record(copy, place.page, place.index, Record{0, 0, 0, 0});
        code != 0) {
      return code;
    }
    if (copy == primary) status = 0;
  }
  return status;
}

// Function 6: every registry is read, nothing changed.
std::int32_t walk_registries() {
  const std::int32_t primary = kw(area::logdb_entry);
  for (std::int32_t copy = primary; copy > 0; copy = dbw(copy, dbce::next_copy)) {
    if (copy != primary && !accessible(copy)) continue;
    // Looking for id 0 matches no record, so find_record reads the chain to its end and checks
    // each link on the way. The place it returns is of no interest here, just the result.
    const RecordPlace place = find_record(copy, 0);
    if (place.result != 0) return place.result;
  }
  return 0;
}

// Runs one dkroo1 function on the chosen copy and returns its status. `r` still holds the function
// number while this runs; dkroo1 overwrites it with the status afterwards.
std::int32_t run_root_function(std::int32_t* r, std::int32_t copy) {
  switch (r[root_request::function]) {
    case root_function::read_header: {
      HeldPage page(copy, header_page_id, get_mode::read);
      if (page.result() != 0) return page.result();
      // Eight consecutive 32-bit header fields are copied, starting with created_release: k = 3
      // reads 12 bytes beyond it.
      for (std::int32_t k = 0; k < 8; ++k) {
        r[root_request::header_values + k] =
            page_field(page.bytes(), header::created_release + 4 * static_cast<std::size_t>(k));
      }
      return 0;
    }
    // Both functions write the stamp and the identifier in one page write. They differ in the
    // source of the stamp: the request, or the kernel's own system stamp. The identifier comes
    // from the request either way.
    case root_function::write_stamp_and_id:
    case root_function::write_kernel_stamp: {
      const std::int32_t stamp = r[root_request::function] == root_function::write_stamp_and_id
                                     ? r[root_request::stamp]
                                     : kw(area::system_stamp);
      return change_header(copy, [&](std::span<std::uint8_t> bytes) {
        set_page_field(bytes, header::system_stamp, stamp);
        set_page_field(bytes, header::databank_id, r[root_request::identifier]);
      });
    }
    // Brings the header one ahead of the record's timestamp in the request, the relation the
    // registry check expects: 7 in the request gives 8 in the header.
    case root_function::write_timestamp_plus_one:
      return write_header_field(copy, header::registry_stamp, r[root_request::timestamp] + 1);
    case root_function::write_timestamp:
      return write_header_field(copy, header::registry_stamp, r[root_request::timestamp]);
    // Looks up the copy's own databank identifier in the primary LOGDB. The next function instead
    // reads the registry of the entry it was given, which must then be a copy of LOGDB, and takes
    // the identifier from the request.
    case root_function::registry_lookup: {
      const std::int32_t logdb = kw(area::logdb_entry);
      if (logdb <= 0) return err::invalid_databank_id;
      return lookup(logdb, dbw(copy, dbce::id), r);
    }
    case root_function::registry_lookup_id:
      return lookup(copy, r[root_request::identifier], r);
    case root_function::registry_check:
      return check_registry(copy, r);
    case root_function::registry_walk:
      return kw(area::logdb_entry) > 0 ? walk_registries() : err::invalid_databank_id;
    case root_function::registry_delete:
      return kw(area::logdb_entry) > 0 ? delete_record(dbw(copy, dbce::id)) : err::invalid_databank_id;
    case root_function::write_sequence:
      return write_header_field(copy, header::sequence, r[root_request::sequence]);
    // The entry in memory takes the new sequence number only after the header write succeeded, so
    // a failed write does not leave the entry ahead of the file.
    case root_function::set_sequence: {
      const std::int32_t code = write_header_field(copy, header::sequence, r[root_request::sequence]);
      if (code == 0) dbw(copy, dbce::sequence) = r[root_request::sequence];
      return code;
    }
    case root_function::write_further_sequence:
      return write_header_field(copy, header::sequence, r[root_request::further_sequence]);
    default:
      report_value(fn::dkroo1, err::bad_parameter, report_caller_only, r[root_request::function], copy);
      return err::bad_parameter;
  }
}

// --- Registry maintenance --------------------------------------------------------------------

// Every record of the copy's registry that is not pending advances by one and takes the
// copy's state; each changed page is written at once.
std::int32_t advance_records(std::int32_t copy, std::int32_t copy_state) {
  std::int32_t page_id = 0;
  {
    HeldPage header(copy, header_page_id, get_mode::read);
    if (header.result() != 0) return header.result();
    page_id = page_field(header.bytes(), header::registry_page);
  }
  for (std::int32_t hops = 0; page_id != 0; ++hops) {
    // The same link test as in find_record, made here before a page is taken for change, so that a
    // corrupt link cannot lead to changes in a page of another kind.
    if (hops == registry_pages_max || page_id <= header_page_id || is_bitmap_page(page_id)) {
      dkerr0_c(fn::dkilt0, err::corrupt, report_error, nullptr, copy);
      return err::corrupt;
    }
    HeldPage page(copy, page_id, get_mode::change);
    if (page.result() != 0) return page.result();
    auto bytes = page.bytes();
    for (std::int32_t i = 0; i < registry::per_page; ++i) {
      const std::size_t at = registry_record_offset(i);
      // Free places have no timestamp to advance. Pending records keep theirs as well: in the
      // primary this pass leaves records pending, so a second pass does not advance them again
      // until they have been settled.
      if (page_field(bytes, at + registry::id) == 0 ||
          page_field(bytes, at + registry::state) == registry::pending)
        continue;
      set_page_field(bytes, at + registry::timestamp, page_field(bytes, at + registry::timestamp) + 1);
      set_page_field(bytes, at + registry::state, copy_state);
    }
    const std::int32_t next = page_field(bytes, registry::next);
    // Pages are written one at a time, so a failure here leaves the pages before it advanced and
    // those after it unchanged.
    if (page.write() < 0) {
      report_value(fn::dkilt0, err::root_io_undefined, report_error, page_id, copy);
      return err::root_io_undefined;
    }
    page_id = next;
  }
  return 0;
}

// Marks the record of `id` settled, when there is one.
std::int32_t settle(std::int32_t copy, std::int32_t id) {
  const RecordPlace place = find_record(copy, id);
  // A missing record is no error: place.result is 0 then, and so is the return value.
  if (place.result != 0 || place.page == 0) return place.result;
  std::int32_t result = 0;
  Record record = read_record(copy, place, &result);
  if (result != 0 || record.state == registry::settled) return result;
  record.state = registry::settled;
  return write_record(copy, place.page, place.index, record);
}

// Maintenance step 4 on the record of `id`: the new timestamp, the copy's state and the
// shadow's sequence number; in the primary also the databank's header.
std::int32_t update_record(std::int32_t copy, bool primary, std::int32_t id, const std::int32_t* r) {
  const std::int32_t entry = r[registry_request::entry];
  const std::int32_t w5 = r[registry_request::timestamp];
  const RecordPlace place = find_record(copy, id);
  if (place.result != 0) return place.result;
  // Starting values for a databank without a record. Timestamp and state are replaced below in
  // either case, so what matters here is the identifier and a shadow sequence of -1.
  Record record{id, 0, -1, 0};
  if (place.page != 0) {
    std::int32_t result = 0;
    record = read_record(copy, place, &result);
    if (result != 0) return result;
  }
  // The request carries the header's new value and the record stays one behind: with 8 in the
  // request the record gets 7 and the header 8, which check_in_copy accepts.
  record.timestamp = w5 - 1;
  record.state = primary ? registry::pending : registry::settled;
  if (entry != 0) {
    // An accessible entry removes its own number from the record but leaves another copy's number
    // there. An entry that is offline is noted by its sequence, so that check_in_copy later
    // accepts its header with a stamp equal to the record's.
    if (dbw(entry, dbce::offline) == offline_accessible) {
      if (record.shadow_sequence == dbw(entry, dbce::sequence)) record.shadow_sequence = -1;
    } else {
      record.shadow_sequence = dbw(entry, dbce::sequence);
    }
  }
  const std::int32_t code = place.page != 0 ? write_record(copy, place.page, place.index, record)
                                            : append_record(copy, place, record);
  // The databank's header is written once, for the primary; the other LOGDB copies just get the
  // record. The record goes first, so a failed record write leaves the header as it was.
  if (code != 0 || !primary) return code;
  if (entry != 0) {
    if (const std::int32_t c = set_header_timestamp(entry, w5); c != 0) return c;
  }
  return settle(copy, databank_id::system);
}

// Maintains the registry of one LOGDB copy and returns 0 or a kernel error. In register_one mode
// it deals with the record of one databank; in any other mode it advances the whole registry and
// then updates the system databank's record.
std::int32_t maintain(std::int32_t* r, std::int32_t flag, std::int32_t copy) {
  const bool primary = copy == kw(area::logdb_entry);
  const std::int32_t copy_state = primary ? registry::pending : registry::settled;
  const std::int32_t id = r[registry_request::id];
  const std::int32_t entry = r[registry_request::entry];
  const std::int32_t w5 = r[registry_request::timestamp];
  std::int32_t first_page = 0;
  {
    HeldPage header(copy, header_page_id, get_mode::read);
    if (header.result() != 0) return header.result();
    first_page = page_field(header.bytes(), header::registry_page);
  }
  // The first registry page is created here, even when the request then finds nothing to change.
  if (first_page == 0) {
    if (const std::int32_t p = new_registry_page(copy, 0); p < 0) return p;
  }
  if (r[registry_request::mode] == registry_request::register_one) {
    const RecordPlace place = find_record(copy, id);
    if (place.result != 0) return place.result;
    if (place.page != 0) {
      std::int32_t result = 0;
      const Record record = read_record(copy, place, &result);
      if (result != 0) return result;
      // The record may already be up to date or be one step behind: with 8 in the request, 7 and 6
      // are accepted. Any other value is a mismatch. With a flag of -1 it is reported to the
      // caller only, and the call returns 0 with the record unchanged.
      if (record.timestamp != w5 - 1 && record.timestamp != w5 - 2) {
        const bool quiet = flag == -1;
        report_value(fn::dkilt0, err::invalid_timestamp, quiet ? report_caller_only : report_error, w5,
                     entry != 0 ? entry : copy);
        return quiet ? 0 : err::invalid_timestamp;
      }
      // Without an entry there is no header to bring up to date, so an existing record is just
      // settled and a missing one is not created.
      if (entry == 0) return settle(copy, id);
    } else if (entry == 0) {
      return 0;
    }
    return update_record(copy, primary, id, r);
  }
  if (entry == 0) return settle(copy, databank_id::system);
  // A shadow skips the general advance and goes straight to the system databank's record.
  if (dbw(entry, dbce::kind) != kind_shadow) {
    const RecordPlace place = find_record(copy, databank_id::system);
    if (place.result != 0) return place.result;
    if (place.page != 0) {
      std::int32_t result = 0;
      const Record record = read_record(copy, place, &result);
      if (result != 0) return result;
      // The system record shows whether this copy has had its pass: with 8 in the request, a 7
      // here means it has. Going on would advance the settled records a second time.
      if (record.timestamp == w5 - 1) return 0;
    }
    if (const std::int32_t code = advance_records(copy, copy_state); code != 0) return code;
  }
  return update_record(copy, primary, databank_id::system, r);
}

// --- Shadows -------------------------------------------------------------------------------

// Takes the shadow out of use (dksud1, positive mode).
void take_offline(std::int32_t shadow) {
  // The shadow's pages leave the pool before the entry is marked offline.
  flush_and_forget(shadow);
  dkrcf0_c(shadow);
  {
    // The three words change together under the entry's semaphore, which the inner block gives up
    // before the table positions are forgotten. dkred1 sets the same words back.
    MultiUserHold hold(entry_semaphore(shadow));
    dbw(shadow, dbce::offline) = offline_shadow_unused;
    dbw(shadow, dbce::error) = 0;
    dbw(shadow, dbce::check_pending) = 1;
  }
  table_calls::forget_positions(shadow);
}

// The status word selects the action: negative asks for the state of a copy, 0 just answers with
// sequence -1 and status 0, and positive takes the shadow with the given sequence out of use.
std::int32_t shadow_state(std::int32_t* r) {
  const std::int32_t mode = r[services_request::status];
  const std::int32_t id = r[services_request::id];
  const std::int32_t sequence = r[services_request::sequence];
  const std::int32_t head = head_entry(id);
  if (mode < 0) {
    std::int32_t e = 0;
    for (std::int32_t c = head; c > 0 && e == 0; c = dbw(c, dbce::next_copy)) {
      // With sequence -1 the search is for the first copy that has an error stored; otherwise it
      // is for the copy with that sequence number.
      if (sequence == -1 ? dbw(c, dbce::error) != 0 : dbw(c, dbce::sequence) == sequence) e = c;
    }
    // With the databank open, a search without a match gives 1, the same status as a copy without
    // an error. The sequence word tells little then, since it keeps the caller's value.
    if (e == 0) return head == 0 ? find_copy(fn::dksud1, id, sequence) : 1;
    r[services_request::sequence] = dbw(e, dbce::sequence);
    return dbw(e, dbce::error) != 0 ? dbw(e, dbce::error) : 1;
  }
  if (head == 0) return find_copy(fn::dksud1, id, sequence);
  if (mode == 0) {
    r[services_request::sequence] = -1;
    return 0;
  }
  std::int32_t shadow = 0;
  std::int32_t offline_copy = 0;
  // The search starts behind the head entry, so the head itself cannot be taken out of use this
  // way, even if its sequence number matches.
  for (std::int32_t c = dbw(head, dbce::next_copy); c > 0; c = dbw(c, dbce::next_copy)) {
    if (dbw(c, dbce::offline) != offline_accessible && offline_copy == 0) offline_copy = c;
    if (dbw(c, dbce::sequence) == sequence) shadow = c;
  }
  if (shadow == 0) {
    report_value(fn::dksud1, err::bad_parameter, report_caller_only, sequence, head);
    return err::bad_parameter;
  }
  // One copy may be offline at a time. Another copy that is offline blocks the request, and so
  // does the requested shadow when it is offline already.
  if (offline_copy != 0) {
    dkerr0_c(fn::dksud1, err::already_offline, report_caller_only, nullptr, offline_copy);
    return err::already_offline;
  }
  take_offline(shadow);
  r[services_request::sequence] = sequence;
  return 0;
}

// --- Copy ----------------------------------------------------------------------------------

// The entry of a copy request's databank: open, of that identifier (-45) and sequence (-43).
std::int32_t copy_side(std::int32_t e, std::int32_t id, std::int32_t sequence) {
  // is_databank_entry comes first, because the other tests read words of the entry. Identifier 0
  // is refused even if the entry also holds 0.
  if (!is_databank_entry(e) || dbw(e, dbce::id) != id || id == 0 || dbw(e, dbce::file_slot) == 0) {
    report_value(fn::dkcop1, err::invalid_databank_id, report_caller_only, id, csp_word(csp::no_databank));
    return err::invalid_databank_id;
  }
  if (dbw(e, dbce::sequence) != sequence) {
    report_value(fn::dkcop1, err::bad_parameter, report_caller_only, sequence, e);
    return err::bad_parameter;
  }
  return e;
}

std::int32_t copy_file(std::int32_t target, std::int32_t source) {
  // The target's tables keep their directory records' places, but every page under them
  // is the source's now: what a thread remembered of them holds no longer.
  move_table_shape_epoch();
  // Both sides leave the pool: the source so that its file holds the current pages for the raw
  // read, the target so that no page from before the copy is left in the pool over the new
  // contents.
  flush_and_forget(target);
  flush_and_forget(source);
  const BitmapChain chain = walk_bitmaps(source, fn::dkcop1);
  // The chain's pages were read through the pool: they go again before the raw copy.
  flush_and_forget(source);
  if (chain.result != 0) return chain.result;
  const std::int32_t piece = kw(area::largest_page_bytes) / databank_page_bytes;
  // The transfers go through a buffer of their own: the pools' frames hold other
  // databanks' pages, which a raw copy must not overwrite.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(piece) * databank_page_bytes);
  for (std::int32_t p = 0; p <= chain.last_page;) {
    // Full pieces go as long as enough pages remain, and the rest goes page by page. With a piece
    // of 8 and a last page of 20, pages 0 to 7 and 8 to 15 go as pieces, then 16 to 20 singly.
    const std::int32_t n = chain.last_page - p + 1 >= piece ? piece : 1;
    std::array<std::int32_t, fcb::words> f{};
    f[fcb::slot] = dbw(source, dbce::file_slot);
    f[fcb::page] = p;
    f[fcb::bytes] = n * databank_page_bytes;
    mdrdsr(f.data(), buffer.data());
    mdrdsa(f.data());
    if (f[fcb::status] == 0) {
      // The same control block serves for the write: the slot changes and the status is cleared,
      // while page and length stay, so each page lands at its old number.
      f[fcb::slot] = dbw(target, dbce::file_slot);
      f[fcb::status] = 0;
      mdrdsw(f.data(), buffer.data());
      mdrdsa(f.data());
    }
    // Covers a failed read as well as a failed write; the report names the target in both cases.
    // The pages copied so far stay in the target.
    if (f[fcb::status] != 0) {
      std::array<std::int32_t, report::words> record{};
      record[report::entry] = target;
      record[report::os_error] = f[fcb::os_error];
      dkerp0_c(fn::dkcop1, err::io_error, report_caller_only, &p, record.data());
      return err::io_error;
    }
    p += n;
  }
  return 0;
}

// --- Truncation ----------------------------------------------------------------------------

std::int32_t set_last_page(std::int32_t e, std::int32_t bitmap_page, std::int32_t last) {
  // truncate uses this on the bitmap page that ends the chain, whose next field then holds the
  // last page of the file.
  HeldPage page(e, bitmap_page, get_mode::change);
  if (page.result() != 0) return page.result();
  set_page_field(page.bytes(), bitmap::next, last);
  if (page.write() < 0) {
    report_value(fn::dktdb1, err::bitmap_io_undefined, report_error, bitmap_page, e);
    return err::bitmap_io_undefined;
  }
  return 0;
}

std::int32_t truncate(std::int32_t e) {
  for (;;) {
    // The chain is walked anew on each round, since dropping a bitmap page changes its end and the
    // highest page in use.
    const BitmapChain chain = walk_bitmaps(e, fn::dktdb1);
    if (chain.result != 0) return chain.result;
    // The last bitmap page is itself the highest page in use, so it manages nothing any more and
    // can go. The first bitmap page has no predecessor and is kept.
    if (chain.highest_in_use == chain.last_bitmap && chain.previous_bitmap >= 0) {
      std::int32_t highest = 0;
      {
        HeldPage previous(e, chain.previous_bitmap, get_mode::read);
        if (previous.result() != 0) return previous.result();
        highest = highest_set(previous.bytes(), chain.previous_bitmap);
      }
      // The dropped bitmap page leaves the pool before the file loses it.
      std::array<std::int32_t, request::words> block{};
      block[request::databank] = e;
      block[request::page_id] = chain.last_bitmap;
      block[request::page_bytes] = databank_page_bytes;
      // change_if_held is used because a page that is not in the pool needs no discarding.
      if (const std::int32_t held = dkget0_c(block.data(), get_mode::change_if_held); held > 0) {
        dkwrp0_c(block.data(), write_mode::discard, held);
      }
      // The new end is recorded before the file is cut. If this write fails, the file keeps its
      // length.
      if (const std::int32_t code = set_last_page(e, chain.previous_bitmap, highest); code != 0) return code;
      cut_file(e, highest);
      // Page allocation must not go on from a bitmap page that is gone, so its starting point
      // moves to the one before.
      if (dbw(e, dbce::alloc_bitmap) == chain.last_bitmap) dbw(e, dbce::alloc_bitmap) = chain.previous_bitmap;
      continue;
    }
    // Free pages at the end are cut off: with a last page of 900 and 640 the highest in use, 640
    // is recorded as the end and the file is cut there.
    if (chain.highest_in_use < chain.last_page) {
      if (const std::int32_t code = set_last_page(e, chain.last_bitmap, chain.highest_in_use); code != 0) {
        return code;
      }
      cut_file(e, chain.highest_in_use);
    }
    return 0;
  }
}

}  // namespace

// Builds the request for the check from the entry and its header page, for callers inside the
// kernel. Unlike the same check through dkroo1, it takes no DatabankAreaHold itself.
std::int32_t registry_check(std::int32_t entry) {
  std::array<std::int32_t, root_request::words> r{};
  r[root_request::function] = root_function::registry_check;
  r[root_request::entry] = entry;
  r[root_request::id] = dbw(entry, dbce::id);
  r[root_request::sequence] = dbw(entry, dbce::sequence);
  {
    // The hold on the header page ends with this block, because the check may take the same page
    // for change to raise its stamp.
    HeldPage page(entry, header_page_id, get_mode::read);
    if (page.result() != 0) return page.result();
    r[root_request::timestamp] = page_field(page.bytes(), header::registry_stamp);
  }
  return check_registry(entry, r.data());
}

}  // namespace tavik::kernel

using namespace tavik::kernel;
using namespace tavik::kernel::databank_detail;

TAVIK_API void dkroo1(std::int32_t* r) {
  DatabankAreaHold hold;
  const std::int32_t e = r[root_request::entry];
  if (!is_databank_entry(e) || dbw(e, dbce::id) == 0) {
    report_value(fn::dkroo1, err::invalid_databank_id, report_caller_only, e, csp_word(csp::no_databank));
    r[root_request::function] = err::invalid_databank_id;
    return;
  }
  const std::int32_t sequence = r[root_request::sequence];
  // For set_sequence the number in the request is the new value and not a selector, so the entry
  // itself is used. Sequence -1 also means the entry as given; any other number picks the copy
  // that has it.
  const bool itself = r[root_request::function] == root_function::set_sequence || sequence == -1;
  const std::int32_t copy = itself ? e : copy_with_sequence(e, sequence);
  if (copy == 0) {
    report_value(fn::dkroo1, err::invalid_sequence, report_caller_only, sequence, e);
    r[root_request::function] = err::invalid_sequence;
    return;
  }
  // The status replaces the function number, so a caller that uses the block again must set the
  // function anew.
  r[root_request::function] = run_root_function(r, copy);
}

// Handles a single LOGDB copy and takes no DatabankAreaHold, unlike dkilt1_c, which runs the same
// maintenance over the chain of copies.
TAVIK_API void dkilt0_c(std::int32_t* r, std::int32_t flag, std::int32_t copy) {
  r[registry_request::mode] = maintain(r, flag, copy);
}

TAVIK_API void dkilt1_c(std::int32_t* r, std::int32_t flag) {
  DatabankAreaHold hold;
  const std::int32_t entry = r[registry_request::entry];
  const std::int32_t primary = kw(area::logdb_entry);
  // Entry 0 is allowed and means that the databank has no entry to update. An entry that is given
  // must belong to the identifier in the request.
  if ((entry != 0 && (!is_databank_entry(entry) || dbw(entry, dbce::id) != r[registry_request::id])) ||
      primary <= 0) {
    report_value(fn::dkilt1, err::invalid_databank_id, report_caller_only, r[registry_request::id],
                 csp_word(csp::no_databank));
    r[registry_request::mode] = err::invalid_databank_id;
    return;
  }
  const std::int32_t mode = r[registry_request::mode];
  std::int32_t failure = 0;
  for (std::int32_t copy = primary; copy > 0; copy = dbw(copy, dbce::next_copy)) {
    // Here the primary is skipped too when it is not accessible. A copy that is still being filled
    // as a copy target is left out.
    if (!accessible(copy) || dbw(copy, dbce::kind) == databank_kind::copy_target) continue;
    r[registry_request::mode] = mode;
    const std::int32_t code = maintain(r, flag, copy);
    if (code == 0) continue;
    // The last failure is kept and returned even when later copies succeed. A failure on a shadow
    // lets the loop go on; on any other copy it ends the loop.
    failure = code;
    if (dbw(copy, dbce::kind) != kind_shadow) break;
  }
  r[registry_request::mode] = failure;
}

TAVIK_API void dksiz1(std::int32_t* r) {
  DatabankAreaHold hold;
  const std::int32_t e = find_copy(fn::dksiz1, r[size_request::id], r[size_request::sequence]);
  if (e < 0) {
    r[size_request::status] = e;
    return;
  }
  const BitmapChain chain = walk_bitmaps(e, fn::dksiz1);
  // When the walk fails, the status is the one word written, and the size words keep what the
  // caller had in them.
  r[size_request::status] = chain.result;
  if (chain.result != 0) return;
  r[size_request::pages_in_use] = chain.pages_in_use;
  // Pages count from 0, so a last page of 20 means 21 pages in the file.
  r[size_request::pages_in_file] = chain.last_page + 1;
  r[size_request::highest_in_use] = chain.highest_in_use;
}

TAVIK_API void dktdb1(std::int32_t* r) {
  DatabankAreaHold hold;
  const std::int32_t e = find_copy(fn::dktdb1, r[services_request::id], r[services_request::sequence]);
  r[services_request::status] = e < 0 ? e : truncate(e);
}

TAVIK_API void dkcop1(std::int32_t* r) {
  DatabankAreaHold hold;
  // The target is checked first, and the source only if the target passed, so one request gives
  // one error. The entries returned are positive and the errors negative, which the tests below
  // rely on.
  const std::int32_t target =
      copy_side(r[copy_request::target_entry], r[copy_request::target_id], r[copy_request::target_sequence]);
  const std::int32_t source = target < 0
                                  ? target
                                  : copy_side(r[copy_request::source_entry], r[copy_request::source_id],
                                              r[copy_request::source_sequence]);
  r[copy_request::status] = source < 0 ? source : copy_file(target, source);
}

TAVIK_API void dksud1(std::int32_t* r) {
  DatabankAreaHold hold;
  r[services_request::status] = shadow_state(r);
}

TAVIK_API void dkgds1(std::int32_t* r) {
  DatabankAreaHold hold;
  const std::int32_t mode = r[services_request::status];
  const std::int32_t id = r[services_request::id];
  const std::int32_t head = head_entry(id);
  if (head == 0) {
    // A negative mode may ask about a databank that is not open without causing a report; the
    // status is the same in both cases.
    if (mode >= 0)
      report_value(fn::dkgds1, err::invalid_databank_id, report_caller_only, id, csp_word(csp::no_databank));
    r[services_request::status] = databank_not_open;
    return;
  }
  const std::int32_t e = copy_with_sequence(head, r[services_request::sequence]);
  if (e == 0) {
    report_value(fn::dkgds1, err::invalid_sequence, report_caller_only, r[services_request::sequence], head);
    r[services_request::status] = err::invalid_sequence;
    return;
  }
  r[services_request::entry] = e;
  // A negative mode asks whether the databank is shadowed: 0 if the copy is a shadow itself or
  // another copy is accessible, otherwise 1. Mode 0 returns the copy's stored error, a positive
  // mode its offline word.
  if (mode < 0) {
    bool shadowed = dbw(e, dbce::kind) == kind_shadow;
    for (std::int32_t c = head; c > 0 && !shadowed; c = dbw(c, dbce::next_copy)) {
      shadowed = c != e && accessible(c);
    }
    r[services_request::status] = shadowed ? 0 : 1;
  } else {
    r[services_request::status] = mode == 0 ? dbw(e, dbce::error) : dbw(e, dbce::offline);
  }
}

TAVIK_API void dkred1(std::int32_t* r) {
  DatabankAreaHold hold;
  const std::int32_t e = find_copy(fn::dkred1, r[services_request::id], r[services_request::sequence]);
  if (e < 0) {
    r[services_request::status] = e;
    return;
  }
  r[services_request::entry] = e;
  {
    HeldPage page(e, header_page_id, get_mode::change);
    if (page.result() != 0) {
      r[services_request::status] = page.result();
      return;
    }
    // The file must be marked open on disk before the copy counts as accessible again. A flag that
    // already says so saves the write, and a failed write leaves the entry's state unchanged.
    if (page_field(page.bytes(), header::check_flag) != check_flag::open) {
      set_page_field(page.bytes(), header::check_flag, check_flag::open);
      if (page.write() < 0) {
        report_value(fn::dkred1, err::root_io_undefined, report_error, header_page_id, e);
        r[services_request::status] = err::root_io_undefined;
        return;
      }
    }
  }
  const bool was_offline = dbw(e, dbce::offline) != offline_accessible;
  if (was_offline) {
    MultiUserHold entry_hold(entry_semaphore(e));
    dbw(e, dbce::offline) = offline_accessible;
    dbw(e, dbce::error) = 0;
    dbw(e, dbce::check_pending) = 0;
    // The status word still holds the caller's value here, since up to this point it is
    // overwritten on error paths alone. A positive value for TRANSDB ends the call with status 0,
    // before the copy is attached to the head entry's tables.
    if (dbw(e, dbce::id) == databank_id::transdb && r[services_request::status] > 0) {
      r[services_request::status] = 0;
      return;
    }
  }
  const std::int32_t head = head_entry(dbw(e, dbce::id));
  // The head entry needs no attaching to itself. If attaching another copy fails, its error is
  // returned, but the copy has already been marked accessible above.
  if (e != head) {
    if (const std::int32_t code = table_calls::attach_copy(head, e); code != 0) {
      r[services_request::status] = code;
      return;
    }
  }
  // Status 0 means that the copy was brought back by this call, 1 that it was accessible before.
  r[services_request::status] = was_offline ? 0 : 1;
}
