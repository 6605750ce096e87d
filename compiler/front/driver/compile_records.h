// Records exchanged between the compile driver and its callers (the request layer and the
// stored-routine compiler): the result record, the options record, the host-variable list
// and substitution names, and the section records the driver builds in the SQL pool for
// the execution machine. These word positions are an exchanged format: they keep their
// values. All words are signed 32-bit integers.
#pragma once

#include <cstdint>

namespace tavik::compiler {

// --- Result record (8 words) ---------------------------------------------------------------
namespace result {
inline constexpr std::int32_t code = 0;         // 0 done, 1 hand back, 5 published, -1 conditions, < 0 error
inline constexpr std::int32_t zero = 1;
inline constexpr std::int32_t descriptor = 2;   // SQL-pool handle of the descriptor, 0 none
inline constexpr std::int32_t program = 3;      // SQL-pool handle of the copied program, 0 none
inline constexpr std::int32_t type = 4;         // statement type, -1 when none was set
inline constexpr std::int32_t entry = 5;        // shared-pool entry of the look-up, 0 none
inline constexpr std::int32_t second = 6;       // second value of the look-up
inline constexpr std::int32_t sections = 7;     // head of the section-record chain, 0 none
inline constexpr std::int32_t words = 8;
}  // namespace result

// Result codes.
inline constexpr std::int32_t result_done = 0;
inline constexpr std::int32_t result_hand_back = 1;
inline constexpr std::int32_t result_published = 5;
inline constexpr std::int32_t result_conditions = -1;

// --- Options record (at least 13 words; 5, 10 and 11 are not read) ------------------------
namespace option {
inline constexpr std::int32_t mode = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t value = 2;             // in/out value word
inline constexpr std::int32_t read_only_cursor = 3;
inline constexpr std::int32_t cursor_variant = 4;
inline constexpr std::int32_t word6 = 6;
inline constexpr std::int32_t word7 = 7;
inline constexpr std::int32_t single_statement = 8;
inline constexpr std::int32_t word9 = 9;
inline constexpr std::int32_t dictionary = 12;
inline constexpr std::int32_t words = 13;
}  // namespace option

// --- Host-variable list: triples ended by a type code below 1 ------------------------------
inline constexpr std::int32_t host_variable_words = 3;

// --- Substitution names: four (offset, length) pairs; a negative offset is an absent name;
// the record is present when the second pair's offset is not negative.
inline constexpr std::int32_t substitution_pairs = 4;
inline constexpr std::int32_t substitution_presence_word = 2;

// --- Section entry (a node of the code generator's section list, workspace words) ------------
namespace section_entry {
inline constexpr std::int32_t w1 = 1;
inline constexpr std::int32_t w2 = 2;
inline constexpr std::int32_t w3 = 3;
inline constexpr std::int32_t w4 = 4;
inline constexpr std::int32_t w5 = 5;
inline constexpr std::int32_t w12 = 12;
inline constexpr std::int32_t w13 = 13;
inline constexpr std::int32_t w14 = 14;
}  // namespace section_entry

// --- Section record (22 words in the SQL pool) ----------------------------------------------
namespace section_record {
inline constexpr std::int32_t link = 0;            // previous record, 0 at the end
inline constexpr std::int32_t kind = 1;            // kind_value
inline constexpr std::int32_t program = 2;         // program handle
inline constexpr std::int32_t program_start = 3;   // program handle + program base offset
inline constexpr std::int32_t entry14 = 4;
inline constexpr std::int32_t entry1 = 5;
inline constexpr std::int32_t entry5 = 6;          // entry word 5 when entry word 4 is 0, else 0
inline constexpr std::int32_t zero7 = 7;
inline constexpr std::int32_t zero8 = 8;           // the execution machine's word; 0 from the driver
inline constexpr std::int32_t entry2 = 9;
inline constexpr std::int32_t entry3 = 10;
inline constexpr std::int32_t unset_first = 11;    // words 11-18: -1
inline constexpr std::int32_t unset_last = 18;
inline constexpr std::int32_t entry12 = 19;
inline constexpr std::int32_t entry13 = 20;
inline constexpr std::int32_t zero21 = 21;
inline constexpr std::int32_t words = 22;
inline constexpr std::int32_t kind_value = 5;
}  // namespace section_record

}  // namespace tavik::compiler
