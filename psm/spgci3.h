// The MAE instruction emitter of the stored-routine compiler and its two growing areas in
// the SQL pool: the routine's program (the SECTION DESCRIPTOR, then the instructions) and
// its data area (the storage template). Every instruction of a routine is written by
// spgci3_c; lengths come from the instruction set's own table. With debugging asked for,
// each instruction also gets an entry of the source-position table.
#pragma once

#include <cstdint>

#include "exec/records/section_descriptor_layout.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Control-block words of the areas and the emitter.
namespace emit {
inline constexpr std::int32_t program = 22;         // program record
inline constexpr std::int32_t data = 24;            // data-area record
inline constexpr std::int32_t data_capacity = 142;  // bytes
inline constexpr std::int32_t data_used = 143;
inline constexpr std::int32_t program_capacity = 144;
inline constexpr std::int32_t program_used = 145;
inline constexpr std::int32_t program_entry = 163;  // the current program's entry of the program list
inline constexpr std::int32_t next_position = 94;   // the position after the last instruction
inline constexpr std::int32_t source_position = 91;
inline constexpr std::int32_t statement_attribute = 89;
inline constexpr std::int32_t generating = 176;     // 1 while the code generator runs
inline constexpr std::int32_t debugging = 194;
inline constexpr std::int32_t positions = 197;      // source-position table record
inline constexpr std::int32_t positions_used = 198;
inline constexpr std::int32_t positions_capacity = 199;
// The per-node generator's work fields cleared after each instruction.
inline constexpr std::int32_t node_work[] = {146, 147, 151, 152, 153};

// Program words kept by the allocator during generation.
inline constexpr std::int32_t program_start = exec::section_descriptor::program_start;
inline constexpr std::int32_t program_data = exec::section_descriptor::storage_offset;     // the data area's record
inline constexpr std::int32_t program_data_bytes = exec::section_descriptor::storage_size;  // its capacity

// A program-list entry: section identifier, program record, used bytes, capacity bytes.
inline constexpr std::int32_t entry_record = 1;
inline constexpr std::int32_t entry_used = 2;
inline constexpr std::int32_t entry_capacity = 3;

inline constexpr std::int32_t data_area = 1;    // area numbers of spall3_c
inline constexpr std::int32_t program_area = 2;
inline constexpr std::int32_t bytes_mode = 1;   // spall3_c modes
inline constexpr std::int32_t words_mode = 2;
inline constexpr std::int32_t growth_step = 2000;
inline constexpr std::int32_t position_words = 3;  // words of a source-position entry
}  // namespace emit

// Emits one instruction: `operands` holds its length - 1 operand words. *program follows
// the program when it moves. Status 0; -19301 for an opcode the routine compiler does
// not emit (nothing written); -19290 when an area or the position table cannot grow.
TAVIK_API void spgci3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t opcode, const std::int32_t* operands);
// Reserves `bytes` at the end of area 1 (data) or any other (program); mode 1 answers the
// byte offset, mode 2 first aligns to a word and answers the word number.
TAVIK_API void spall3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t* result, std::int32_t bytes, std::int32_t area, std::int32_t mode);
// Moves a record of `old_bytes` into a new zero-filled record of `new_bytes`.
TAVIK_API void sprma3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t old_bytes,
                        std::int32_t* old_record, std::int32_t new_bytes, std::int32_t* new_record);

}  // namespace tavik::psm
