// The table seam of databank open and close (see table_calls.h), over the table routines
// of kernel/dkbtrs.
#include "kernel/dkdbfs/table_calls.h"

#include <array>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel::table_calls {

namespace {

using table_detail::te;

// Calls `visit` for every open-table entry (each copy of each hashed table).
template <typename Visit>
void for_each_copy(Visit visit) {
  // The scan block is the scan's only state: dkhms0 reads its position from it and puts the next
  // entry in `current`, so the same block goes into every call.
  std::array<std::int32_t, scan::words> s{};
  s[scan::area_start] = kw(area::table_hash);
  for (dkhms0(s.data()); s[scan::current] > 0; dkhms0(s.data())) {
    // The link to the next copy is read after `visit` returns, so a visitor may change an entry's
    // fields but must not unlink or free the entry.
    for (std::int32_t c = s[scan::current]; c > 0; c = te(c, table_entry::next_copy)) visit(c);
  }
}

// Finds the directory record of table `table_id` with type digit `type` in the copy's
// directory pages and names it in the entry: 0 (also when it is not there), or a page error.
std::int32_t locate(std::int32_t entry, std::int32_t copy, std::int32_t table_id, std::int32_t type) {
  constexpr std::int32_t pages_max = 65536;  // a longer chain loops
  // The walk starts at the header page and follows the next-directory link, which every page of
  // the chain keeps at the same offset.
  std::int32_t page_id = header_page_id;
  for (std::int32_t hops = 0; page_id > 0 && hops < pages_max; ++hops) {
    // The header page is exempt from the bitmap test; any other bitmap page in the chain means a
    // damaged link, and reading it as directory records would give false matches.
    if (page_id != header_page_id && is_bitmap_page(page_id)) return err::corrupt;
    databank_detail::HeldPage page(copy, page_id, get_mode::read);
    if (page.result() != 0) return page.result();
    const auto bytes = page.bytes();
    for (std::int32_t i = 0; i < tdr::per_page; ++i) {
      const std::size_t at = directory_record_offset(i);
      if (page_field(bytes, at + tdr::table_id) != table_id ||
          page_field(bytes, at + tdr::type_digit) != type) {
        continue;
      }
      te(entry, table_entry::root_page) = page_id;
      // The position is kept in 4-byte words and directory_field multiplies it back: a record at
      // byte 96 is stored as word 24.
      te(entry, table_entry::directory_word) = static_cast<std::int32_t>(at / 4);
      if (const std::int32_t collation = page_field(bytes, at + tdr::collation); collation != 0) {
        std::int32_t description = 0;
        dkltc0_c(&description, copy, table_id, collation);
        te(entry, table_entry::key_description) = description;
      }
      return 0;
    }
    page_id = page_field(bytes, header::next_directory);
  }
  // Without a match the entry keeps the root page it came with, so one still marked root_not_found
  // is searched for again by the next attach_copy.
  return 0;
}

}  // namespace

// The block's mode word carries the access mode in and the result out. The entry word is passed on
// only with result 0; with 39 or an error the caller gets entry 0.
Opened open(std::int32_t mode, std::int32_t databank, std::int32_t type, std::int32_t table_id,
            std::int32_t key_length, std::int32_t record_length) {
  std::array<std::int32_t, open_block::words> b{};
  b[open_block::mode] = mode;
  b[open_block::databank_id] = databank;
  b[open_block::type] = type;
  b[open_block::table_id] = table_id;
  b[open_block::key_length] = key_length;
  b[open_block::record_length] = record_length;
  dkopt1(b.data());
  return {b[open_block::mode], b[open_block::mode] == 0 ? b[open_block::entry] : 0};
}

Opened create(std::int32_t databank, std::int32_t type_status, std::int32_t table_id, std::int32_t key_length,
              std::int32_t record_length) {
  std::array<std::int32_t, create_block::words> b{};
  b[create_block::databank_id] = databank;
  b[create_block::type_status] = type_status;
  b[create_block::table_id] = table_id;
  b[create_block::key_length] = key_length;
  b[create_block::record_length] = record_length;
  dkcrt1(b.data());
  // Unlike open, the entry word is handed on whatever the result, so a caller must test the result
  // first.
  return {b[create_block::mode], b[create_block::entry]};
}

std::int32_t close(std::int32_t entry, std::int32_t mode) {
  std::array<std::int32_t, close_block::words> b{};
  b[close_block::mode] = mode;
  b[close_block::entry] = entry;
  // The check word is the entry's own key, read here while the entry is still in use.
  b[close_block::check] = te(entry, table_entry::key);
  dkclt1(b.data());
  return b[close_block::mode];
}

std::int32_t directory_field(std::int32_t entry, std::size_t offset) {
  const std::int32_t root = te(entry, table_entry::root_page);
  const std::int32_t word = te(entry, table_entry::directory_word);
  const auto at = static_cast<std::size_t>(word) * 4;
  // A position that was never found or was forgotten gives 0 before a page is read. The bound
  // covers the whole record, so an `offset` within the record stays inside the page.
  if (root <= 0 || word <= 0 || at + tdr::bytes > static_cast<std::size_t>(databank_page_bytes)) return 0;
  databank_detail::HeldPage page(te(entry, table_entry::databank), root, get_mode::read);
  // A page error also gives 0, so a caller cannot tell it from a field that holds 0.
  return page.result() == 0 ? page_field(page.bytes(), at + offset) : 0;
}

void close_all(std::int32_t databank) {
  std::array<std::int32_t, scan::words> s{};
  s[scan::area_start] = kw(area::table_hash);
  for (dkhms0(s.data()); s[scan::current] > 0; dkhms0(s.data())) {
    const std::int32_t e = s[scan::current];
    // The scan yields the first entry of each copy chain, so the databank is matched by that entry
    // and not by its further copies.
    if (te(e, table_entry::databank) != databank) continue;
    // The databank goes: the holds of every user of its tables end with it.
    te(e, table_entry::use_count) = 1;
    close(e, close_and_remove);
    s[scan::current] = 0;  // go on from the same bucket
  }
}

std::int32_t attach_copy(std::int32_t databank, std::int32_t copy) {
  std::array<std::int32_t, scan::words> s{};
  s[scan::area_start] = kw(area::table_hash);
  for (dkhms0(s.data()); s[scan::current] > 0; dkhms0(s.data())) {
    const std::int32_t first = s[scan::current];
    if (te(first, table_entry::databank) != databank) continue;
    std::int32_t own = 0;
    std::int32_t last = first;
    // One pass finds both the copy's existing entry, if there is one, and the end of the chain
    // where a new entry is linked.
    for (std::int32_t c = first; c > 0; c = te(c, table_entry::next_copy)) {
      if (te(c, table_entry::databank) == copy) own = c;
      last = c;
    }
    if (own == 0) {
      {
        // The semaphore covers only the taking of the entry; the inner block releases it before
        // the error report and the page reads.
        MultiUserHold lock(area::table_hash_semaphore);
        own = dkhma0_c(kw(area::table_hash));
      }
      if (own <= 0) {
        std::int32_t limit = kw(area::table_count);
        dkerr0_c(fn::dkopt1, err::table_area_exhausted, report_caller_only, &limit, copy);
        return err::table_area_exhausted;
      }
      // Clearing also sets the next-copy link to 0, which ends the chain once this entry becomes
      // its last.
      for (std::int32_t w = 0; w < table_entry::words; ++w) te(own, w) = 0;
      te(own, table_entry::key) = te(first, table_entry::key);
      te(own, table_entry::access_mode) = table_entry::unused_mode;
      te(own, table_entry::databank) = copy;
      te(own, table_entry::type_digit) = te(first, table_entry::type_digit);
      te(own, table_entry::compression) = te(first, table_entry::compression);
      te(own, table_entry::root_page) = table_entry::root_not_found;
      // The entry is linked only after its fields are set, so a walk along the chain does not meet
      // a half-filled one.
      te(last, table_entry::next_copy) = own;
    }
    // Entries that already know their record are skipped, so a repeated call searches only for
    // those new, not found or forgotten.
    if (te(own, table_entry::root_page) != table_entry::root_not_found) continue;
    if (const std::int32_t code =
            locate(own, copy, te(first, table_entry::key), te(first, table_entry::type_digit));
        code != 0) {
      // Entries attached so far stay in their chains; a later call finds them as `own` and does
      // not take new ones.
      return code;
    }
  }
  return 0;
}

void detach_copy(std::int32_t copy) {
  // The entries go back without a give-back; one taken again may name the same record of
  // another file.
  move_table_shape_epoch();
  MultiUserHold lock(area::table_hash_semaphore);
  std::array<std::int32_t, scan::words> s{};
  s[scan::area_start] = kw(area::table_hash);
  for (dkhms0(s.data()); s[scan::current] > 0; dkhms0(s.data())) {
    // The walk begins at the second entry, so the head of a chain is never removed. After a
    // removal `prev` stays: with A, B, C and B taken out, A links to C and C is looked at next.
    for (std::int32_t prev = s[scan::current], c = te(prev, table_entry::next_copy); c > 0;
         c = te(prev, table_entry::next_copy)) {
      if (te(c, table_entry::databank) != copy) {
        prev = c;
        continue;
      }
      // The link is carried over first, because the clearing below wipes it in the removed entry.
      te(prev, table_entry::next_copy) = te(c, table_entry::next_copy);
      if (std::int32_t description = te(c, table_entry::key_description);
          description > 0 && dbdyn2 != nullptr) {
        // The key description is given back while the entry still names it; after the clearing its
        // handle would be lost.
        dgspc2_c(dbdyn2, &description, 0);
      }
      for (std::int32_t w = 0; w < table_entry::words; ++w) te(c, w) = 0;
      dkhmp0_c(kw(area::table_hash), c);
    }
  }
}

void forget_positions(std::int32_t databank) {
  // The copy's file changes under its tables (taken out of use, emptied): found again,
  // their records may name other pages.
  move_table_shape_epoch();
  for_each_copy([databank](std::int32_t c) {
    if (te(c, table_entry::databank) != databank) return;
    // This is the mark attach_copy looks for when it finds records again; the entry itself stays
    // in its chain.
    te(c, table_entry::root_page) = table_entry::root_not_found;
    // With word 0, directory_field answers 0 and does not read at the old position.
    te(c, table_entry::directory_word) = 0;
  });
}

}  // namespace tavik::kernel::table_calls
