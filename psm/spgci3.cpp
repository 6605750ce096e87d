/*
 * Appends instructions to a routine's program record and enlarges that record, or the data record,
 * when it is full. An instruction's length is looked up first, space is then reserved, the words
 * are written, and while debugging a source-position entry follows. Growing replaces a record by a
 * larger copy, so handles and capacities in the ccb, the program header and the program entry are
 * updated together. Addresses taken before an append must not be used after it.
 */
#include "psm/spgci3.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "exec/datop2/instruction_set.h"
#include "psm/psm_records.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm {

namespace {

// Opcodes of the instruction set that a routine's program never holds.
constexpr std::array<std::int32_t, 55> gci_refused = {
    56,  57,  58,  59,  60,  61,  63,  65,  67,  68,  77,  94,  96,  120, 127, 128, 129, 130, 139,
    140, 149, 150, 151, 152, 155, 156, 157, 158, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172,
    175, 176, 179, 180, 182, 188, 189, 191, 195, 200, 201, 204, 205, 213, 214, 215, 219};
// Opcodes whose source-position entry carries no source position.
constexpr std::array<std::int32_t, 7> gci_unpositioned = {41, 44, 109, 110, 111, 113, 134};

constexpr std::int32_t gci_last_opcode = 221;

bool gci_in(std::span<const std::int32_t> set, std::int32_t v) { return std::ranges::find(set, v) != set.end(); }

// The instruction's length in words, 0 when the routine compiler does not emit it.
std::int32_t gci_length(std::int32_t opcode) {
  // The range test and the refused list come before the lookup, so an opcode the instruction set
  // knows is still rejected when a routine may not hold it.
  if (opcode < 1 || opcode > gci_last_opcode || gci_in(gci_refused, opcode)) return 0;
  std::array<std::int32_t, 2> status{};
  std::int32_t length = 0;
  std::int32_t branch = 0;
  dainf2_c(status.data(), opcode, &length, &branch);
  return status[0] == -19078 || length < 1 ? 0 : length;
}

// Appends the instruction at position p to the source-position table; 0 or -19290.
std::int32_t gci_position_entry(MemPool* pool, std::int32_t ccb, std::int32_t program, std::int32_t p,
                                std::int32_t opcode) {
  std::int32_t used = rd(pool, ccb, emit::positions_used);
  std::int32_t capacity = rd(pool, ccb, emit::positions_capacity);
  std::int32_t table = rd(pool, ccb, emit::positions);
  // The capacity leaves out the extra entry that is allocated. An empty table starts with 2 usable
  // entries and room for 3; a full one of 4 grows to 8 with room for 9.
  if (table == 0 || used == capacity) {
    // Doubles, and keeps room for the word that closes the table.
    const std::int64_t entries = 2 * std::int64_t{std::max(used, 1)};
    const std::int64_t bytes = 4 * (entries + 1) * emit::position_words;
    // A table beyond what a record can hold fails as an exhausted pool does.
    if (bytes > std::numeric_limits<std::int32_t>::max()) return status_out_of_memory;
    const std::int32_t bigger = pool_allocate_bytes(static_cast<std::int32_t>(bytes));
    if (bigger == 0) return status_out_of_memory;
    if (table != 0) {
      // Copying the full capacity is right because an existing table gets here only when used
      // equals capacity.
      std::memcpy(address(pool, bigger, 0), address(pool, table, 0),
                  sizeof(std::int32_t) * static_cast<std::size_t>(capacity * emit::position_words));
      pool_free(table);
    }
    table = bigger;
    capacity = static_cast<std::int32_t>(entries);
    wr(pool, ccb, emit::positions, table);
    wr(pool, ccb, emit::positions_capacity, capacity);
  }
  const std::int32_t e = used * emit::position_words;
  const std::int32_t statement = rd(pool, ccb, emit::statement_attribute);
  // Positions are stored relative to the program start and counted from 1, so an instruction
  // exactly at the start gets 1.
  wr(pool, table, e, p - rd(pool, program, emit::program_start) + 1);
  wr(pool, table, e + 1, gci_in(gci_unpositioned, opcode) ? 0 : rd(pool, ccb, emit::source_position));
  wr(pool, table, e + 2, statement != 0 ? rd(pool, statement, 3) : 0);
  wr(pool, ccb, emit::positions_used, used + 1);
  return 0;
}

}  // namespace

// Moves a record into a new one of another size and frees the old. If allocation fails, the old
// record and its handle stay as they were and the new handle is 0, so the caller still owns its
// data.
void sprma3_c(std::int32_t* status, MemPool* pool, std::int32_t, std::int32_t old_bytes, std::int32_t* old_record,
              std::int32_t new_bytes, std::int32_t* new_record) {
  *status = 0;
  const std::int32_t fresh = pool_allocate_bytes(std::max(new_bytes, 4));
  *new_record = fresh;
  if (fresh == 0) {
    *status = status_out_of_memory;
    return;
  }
  if (*old_record != 0) {
    // The copy is limited to the smaller of both sizes; when the record grows, the bytes beyond
    // the old content are not set here.
    std::memcpy(address(pool, fresh, 0), address(pool, *old_record, 0),
                static_cast<std::size_t>(std::clamp(old_bytes, 0, new_bytes)));
    pool_free(*old_record);
    *old_record = 0;
  }
}

// Reserves bytes at the end of the program or data area and returns where they begin, as a word
// index in words mode and otherwise as a byte offset. The used count changes only after any growth
// has succeeded.
void spall3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t* result,
              std::int32_t bytes, std::int32_t area, std::int32_t mode) {
  *status = 0;
  const bool data = area == emit::data_area;
  const std::int32_t capacity_word = data ? emit::data_capacity : emit::program_capacity;
  const std::int32_t used_word = data ? emit::data_used : emit::program_used;
  const std::int32_t record_word = data ? emit::data : emit::program;
  std::int32_t used = rd(pool, ccb, used_word);
  // Rounds up to a word boundary: 5 becomes 8 and 8 stays 8. An empty area gives 4, so word 0 is
  // never handed out in this mode.
  if (mode == emit::words_mode) used = ((used - 1) / 4) * 4 + 4;
  const std::int32_t capacity = rd(pool, ccb, capacity_word);
  const std::int32_t need = used + bytes;
  const std::int32_t entry = rd(pool, ccb, emit::program_entry);
  if (need > capacity) {
    // Grows in whole steps, with one step more when the excess is an exact multiple: one byte over
    // adds one step, a full step over adds two.
    const std::int32_t grown = capacity + ((need - capacity) / emit::growth_step + 1) * emit::growth_step;
    std::int32_t old_record = rd(pool, ccb, record_word);
    std::int32_t moved = 0;
    sprma3_c(status, pool, ccb, capacity, &old_record, grown, &moved);
    if (*status != 0) return;
    wr(pool, ccb, record_word, moved);
    wr(pool, ccb, capacity_word, grown);
    if (data) {
      // The program header keeps its own copy of the data record's size and handle, which would
      // otherwise point to the freed record.
      wr(pool, *program, emit::program_data_bytes, grown);
      wr(pool, *program, emit::program_data, moved);
    } else {
      *program = moved;
      if (entry != 0) {
        wr(pool, entry, emit::entry_capacity, grown);
        wr(pool, entry, emit::entry_record, moved);
      }
    }
  }
  *result = mode == emit::words_mode ? used / 4 : used;
  wr(pool, ccb, used_word, need);
  if (!data && entry != 0) wr(pool, entry, emit::entry_used, need);
}

// Writes the opcode and then length - 1 operands, so the caller's array must hold at least that
// many; for a one-word instruction it is not read.
void spgci3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t opcode,
              const std::int32_t* operands) {
  *status = 0;
  const std::int32_t length = gci_length(opcode);
  if (length == 0) {
    internal_error("SPGCI3: Unexpected MAE routine =", opcode);
    *status = status_internal;
    return;
  }
  std::int32_t p = 0;
  // With 12 bytes used, a two-word instruction gets p = 3 and leaves 20 used. The program handle
  // may change in this call, so the writes below go through the updated one.
  spall3_c(status, pool, ccb, program, &p, 4 * length, emit::program_area, emit::words_mode);
  if (*status != 0) return;
  wr(pool, *program, p, opcode);
  for (std::int32_t i = 1; i < length; ++i) wr(pool, *program, p + i, operands[i - 1]);
  if (rd(pool, ccb, emit::debugging) != 0) {
    *status = gci_position_entry(pool, ccb, *program, p, opcode);
    if (*status != 0) return;
  }
  wr(pool, ccb, emit::next_position, p + length);
  // The node registers belong to one instruction; clearing them here keeps its operands from
  // leaking into the next one.
  if (rd(pool, ccb, emit::generating) == 1) {
    for (const std::int32_t w : emit::node_work) wr(pool, ccb, w, 0);
  }
}

}  // namespace tavik::psm
