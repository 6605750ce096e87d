// Table directory records of the structure levels before the current one, as a
// conversion reads them. Levels 6 to 8 keep 9-word records, level 9 10-word records (the
// current 11-word record without its collation value); words 0 to 9 mean the same as the
// current record's (tdr:: in kernel/dkdbfs/databank_layout.h), so the field offsets are
// those. Records fill a directory page from its end downwards and none starts below
// byte 56. Continuation pages are chained through header::next_directory and carry
// databank_mark at header::mark, as at the current level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/dkdbfs/databank_layout.h"

namespace tavik::kernel::old_directory {

inline constexpr std::int32_t oldest_convertible_level = 6;
inline constexpr std::int32_t last_short_record_level = 8;  // levels 6-8: 9-word records
inline constexpr std::size_t short_record_bytes = 36;
inline constexpr std::size_t lowest_record_start = 56;

// Record size of a structure level from 6 to 9.
constexpr std::size_t record_bytes(std::int32_t level) {
  return level <= last_short_record_level ? short_record_bytes : tdr::level9_bytes;
}
// Records per directory page: 55 of 36 bytes, 49 of 40 bytes.
constexpr std::int32_t per_page(std::int32_t level) {
  return static_cast<std::int32_t>((databank_page_bytes - lowest_record_start) / record_bytes(level));
}
// Byte offset of record i (0-based from the end of the page).
constexpr std::size_t record_offset(std::int32_t level, std::int32_t i) {
  return static_cast<std::size_t>(databank_page_bytes) - record_bytes(level) * static_cast<std::size_t>(i + 1);
}

// Type digits of levels 6 to 8 that the current level no longer knows.
namespace type {
inline constexpr std::int32_t compressed_of_1 = 11;        // type 1, compression method 1
inline constexpr std::int32_t compressed_of_2 = 12;        // type 2, compression method 1
inline constexpr std::int32_t compressed_of_5 = 15;        // type 5, compression method 1
inline constexpr std::int32_t compressed_offset = 10;      // 11, 12, 15 less this
inline constexpr std::int32_t dropped[] = {3, 4, 13, 14};  // not carried over
}  // namespace type
inline constexpr std::int32_t compression_of_old_compressed_types = 1;

}  // namespace tavik::kernel::old_directory
