// Section descriptor: the header of a compiled program (a precompiled image or a program
// of the code generator), words counted from 0. The image loaders, the image generator,
// the descriptor printer and the machine all read these words through this one header.
#pragma once

#include <cstdint>

namespace tavik::exec::section_descriptor {
inline constexpr std::int32_t section_id = 0;
inline constexpr std::int32_t program_type = 1;
inline constexpr std::int32_t program_start = 2;   // first program word, from the section start
inline constexpr std::int32_t storage_offset = 3;  // first storage word, from the section start
inline constexpr std::int32_t storage_size = 4;
inline constexpr std::int32_t constant_size = 5;
inline constexpr std::int32_t permanent_start = 6;  // each list: start word, then entry count
inline constexpr std::int32_t permanent_size = 7;
inline constexpr std::int32_t temporary_start = 8;
inline constexpr std::int32_t temporary_size = 9;
inline constexpr std::int32_t dynamic_start = 10;
inline constexpr std::int32_t dynamic_size = 11;
inline constexpr std::int32_t input_start = 12;
inline constexpr std::int32_t input_size = 13;
inline constexpr std::int32_t output_start = 14;
inline constexpr std::int32_t output_size = 15;
inline constexpr std::int32_t read_set_offset = 16;
inline constexpr std::int32_t compound_stack = 17;
inline constexpr std::int32_t compound_hierarchy = 18;
inline constexpr std::int32_t call_status = 19;
// Images end their descriptor here; run-time programs carry two more words.
inline constexpr std::int32_t image_words = 20;
inline constexpr std::int32_t current_user = 20;
inline constexpr std::int32_t collation_list = 21;  // present only in longer descriptors
}  // namespace tavik::exec::section_descriptor
