/*
 * Tears down the records that hang from an ident context and keeps the table of NULL values.
 * Freeing a context's cursors pops them one by one; each gives up its lists and one use of its
 * table description, and the last use takes the description off the connection's chain and frees
 * it with its columns. Closing databanks sends one request for each record and may switch the
 * engine channel meanwhile. The NULL values in the shared state block are zero until debel3 has
 * filled them.
 */
#include "client/hli/level2_records.h"

#include <algorithm>
#include <utility>

#include "client/hli/state.h"
#include "client/request/connect.h"
#include "client/request/engine_stubs.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_packed.h"
#include "types/decimal/record_moves.h"

namespace tavik::hli::level2 {
namespace {

// A cursor's description that is not on its connection's chain.
constexpr std::int32_t description_missing = -19005;

// Frees every record of a chain linked through word `next_at`.
void free_level2_chain(std::int32_t first, std::int32_t next_at = 0) {
  while (first != 0) {
    // The link is read before the release, because the record's words cannot be relied on
    // afterwards.
    const std::int32_t next = record(first)[next_at];
    release(first);
    first = next;
  }
}

// A selection's condition groups, each with the conditions chained from its first.
void free_condition_groups(std::int32_t group) {
  while (group != 0) {
    const std::int32_t next = record(group)[condition::link];
    // The group record is itself the first condition, so the inner chain starts at the second one:
    // for a group of three it frees two records, and the release below frees the third.
    free_level2_chain(record(group)[condition::next_in_group], condition::next_in_group);
    release(group);
    group = next;
  }
}

// Takes the description off the connection's chain: false when it is not there.
bool unlink_level2_table(std::int32_t connection, std::int32_t description) {
  // `at` points at the link word that leads to the description, not at a record, so the head of
  // the chain and a later element are unlinked by the same assignment.
  for (std::int32_t* at = &record(connection)[conn::table_descriptions]; *at != 0;
       at = &record(*at)[table::link]) {
    if (*at == description) {
      *at = record(description)[table::link];
      return true;
    }
  }
  return false;
}

// One cursor's lists and description use; 0 or description_missing.
std::int32_t free_level2_cursor(std::int32_t index, std::int32_t connection) {
  std::int32_t* k = record(index);
  for (const std::int32_t list :
       {cursor::insert_list, cursor::update_list, cursor::read_list, cursor::condition_values}) {
    // The list word is cleared before its chain is freed, so the cursor never points at released
    // elements.
    free_level2_chain(std::exchange(k[list], 0));
  }
  free_condition_groups(std::exchange(k[cursor::condition_groups], 0));
  std::int32_t result = 0;
  if (const std::int32_t description = k[cursor::table]; description != 0) {
    std::int32_t* t = record(description);
    // Descriptions are shared: a count of 2 drops to 1 and the description stays, a count of 1
    // drops to 0 and it goes. It must leave the chain before it is freed, or later walks would run
    // into a released record.
    if (--t[table::cursor_count] <= 0) {
      if (unlink_level2_table(connection, description)) {
        free_level2_chain(t[table::first_column]);
        // A work table whose definition was never opened still holds its fields.
        if (t[table::table_number] == table::work_table) free_level2_chain(t[table::first_field]);
        std::int32_t freed = description;
        release(freed);
      } else {
        result = description_missing;
      }
    }
  }
  std::int32_t prepared = k[cursor::prepared_block];
  release(prepared);
  // Cleared before the release, so that an old handle does not find its own index still standing
  // in the freed words.
  k[cursor::self] = 0;
  std::int32_t freed = index;
  release(freed);
  return result;
}

}  // namespace

std::array<std::int32_t, state_block::words>& state() {
  static std::array<std::int32_t, state_block::words> block{};
  return block;
}

void mark_cursors(std::int32_t context, bool valid) {
  if (context == 0) return;
  for (std::int32_t k = record(context)[ident::cursors]; k != 0; k = record(k)[cursor::link]) {
    record(k)[cursor::self] = valid ? k : 0;
  }
}

std::int32_t free_cursors(std::int32_t context, std::int32_t connection) {
  std::int32_t result = 0;
  std::int32_t& chain = record(context)[ident::cursors];
  while (chain != 0) {
    const std::int32_t index = chain;
    // `chain` is the head word in the context's record itself; moving it on first keeps the
    // context's chain valid while the cursor is freed, and leaves it 0 at the end.
    chain = record(index)[cursor::link];
    // Only the first error is kept, and the loop still frees the remaining cursors.
    if (const std::int32_t e = free_level2_cursor(index, connection); e != 0 && result == 0) result = e;
  }
  return result;
}

void close_databanks(std::int32_t context, std::int32_t connection) {
  std::int32_t& chain = record(context)[ident::databanks];
  if (chain == 0) return;
  // The requests go to the connection whose context ends, which need not be current.
  const std::int32_t current = interface_record()[iface::current_connection];
  const auto select_level2_channel = [](std::int32_t c) {
    std::int32_t selected[2] = {0, record(c)[conn::channel]};
    dsnec4(selected);
  };
  if (current != connection) select_level2_channel(connection);
  while (chain != 0) {
    const std::int32_t index = chain;
    chain = record(index)[open_databank::link];
    std::array<std::int32_t, 4> close{0, record(connection)[conn::session],
                                      record(index)[open_databank::databank], -1};
    dscdb4(close.data());
    std::int32_t freed = index;
    release(freed);
  }
  // Puts back the channel that was selected on entry; with no current connection there is none to
  // return to.
  if (current != connection && current != 0) select_level2_channel(current);
}

}  // namespace tavik::hli::level2

void debel3() {
  namespace sb = tavik::hli::level2::state_block;
  auto& block = tavik::hli::level2::state();
  // The internal NULL: an internal decimal of one digit whose first byte is 0xFF.
  constexpr std::array<std::uint8_t, 2> null_value{0xFF, 0x00};
  constexpr std::array<std::int32_t, 3> null_desc{0, 1, 0};
  std::int32_t status = 0;
  std::int32_t integer = 0;
  mdrcix(&status, &integer, null_value.data(), null_desc.data());
  for (std::int32_t n = 1; n <= sb::integer_lengths; ++n) {
    std::int32_t& slot = block[static_cast<std::size_t>(sb::null_integers + n - 1)];
    // Clearing the whole word first gives the bytes beyond a field shorter than four bytes a fixed
    // value of 0.
    slot = 0;
    mdrmri_c(&status, reinterpret_cast<std::uint8_t*>(&slot), 0, n, integer);
  }
  double real = 0;
  mdrcfx(&status, &real, null_value.data(), null_desc.data());
  for (std::int32_t n = 1; n <= sb::real_lengths; ++n) {
    // Length 8 starts at 20 + 7 * 2 = 34 and fills words 34 and 35, right up to the packed values
    // at 36.
    const std::int32_t at = sb::null_reals + (n - 1) * sb::real_slot_words;
    std::fill_n(&block[static_cast<std::size_t>(at)], sb::real_slot_words, 0);
    mdrmrf_c(&status, reinterpret_cast<std::uint8_t*>(&block[static_cast<std::size_t>(at)]), 0, n, real);
  }
  for (std::int32_t p = 1; p <= sb::packed_precisions; ++p) {
    const std::int32_t at = sb::null_packed + (p - 1) * sb::packed_slot_words;
    std::fill_n(&block[static_cast<std::size_t>(at)], sb::packed_slot_words, 0);
    // Integers and reals are converted once and then stored in each length, but the packed value
    // is converted from the internal NULL anew for each precision. Precision 18 starts at word 36
    // + 17 * 3 = 87.
    mdrcpx_c(&status, reinterpret_cast<std::uint8_t*>(&block[static_cast<std::size_t>(at)]), 0, p, 0,
             null_value.data(), null_desc.data());
  }
}
