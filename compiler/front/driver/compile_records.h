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

// --- Result and parameter descriptor (SQL-pool block; byte offsets) ------------------------
// The block that describes a statement's result columns and parameters to the client:
// a fixed header, 9-word items (result items in select-list order, then the parameters in
// the order of their numbers), the item names without terminators, then the tail name.
namespace descriptor {
inline constexpr std::int32_t size_words = 0;     // see the size rule of each builder
inline constexpr std::int32_t fixed_words = 4;    // (68 + 36 x items) / 4
inline constexpr std::int32_t size_words_2 = 8;   // size_words again
inline constexpr std::int32_t version = 12;       // version_value
inline constexpr std::int32_t item_words = 16;    // item_words_value
inline constexpr std::int32_t word_20 = 20;       // word_20_value
inline constexpr std::int32_t word_24 = 24;       // word_24_value
inline constexpr std::int32_t zero_28 = 28;
inline constexpr std::int32_t zero_32 = 32;
inline constexpr std::int32_t statement_type = 36;
inline constexpr std::int32_t text_offset = 40;   // characters into the caller's text
inline constexpr std::int32_t text_length = 44;   // characters
inline constexpr std::int32_t result_count = 48;
inline constexpr std::int32_t parameter_count = 52;
inline constexpr std::int32_t names_length = 56;  // all item names together
inline constexpr std::int32_t tail_length = 60;
inline constexpr std::int32_t zero_64 = 64;
inline constexpr std::int32_t header_bytes = 68;
inline constexpr std::int32_t first_part_bytes = 36;  // the header is copied as 36 + 32 bytes

inline constexpr std::int32_t version_value = 1;
inline constexpr std::int32_t item_words_value = 9;
inline constexpr std::int32_t word_20_value = 8;
inline constexpr std::int32_t word_24_value = 9;

// Item (words).
namespace item {
inline constexpr std::int32_t client_type = 0;  // qqtycv; negative when nullable
inline constexpr std::int32_t length = 1;       // length or precision
inline constexpr std::int32_t scale = 2;
inline constexpr std::int32_t name_offset = 3;  // within the names
inline constexpr std::int32_t name_length = 4;
inline constexpr std::int32_t table_id = 5;     // a column's table
inline constexpr std::int32_t ordinal = 6;      // a column's ordinal
inline constexpr std::int32_t domain = 7;       // domain of a column or CAST; a parameter's word 25
inline constexpr std::int32_t flags = 8;        // the flag values below, added
inline constexpr std::int32_t words = 9;
inline constexpr std::int32_t bytes = 4 * words;
}  // namespace item

// Item flags, added up.
namespace item_flag {
inline constexpr std::int32_t unnamed = 1;
inline constexpr std::int32_t column = 10;
inline constexpr std::int32_t updatable_column = 20;
inline constexpr std::int32_t for_update_of = 10;
}  // namespace item_flag
}  // namespace descriptor

}  // namespace tavik::compiler
