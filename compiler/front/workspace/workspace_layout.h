// Layout of the statement workspace's areas and list cells: the one definition that the
// workspace, the node constructors, the tree copier and the stored area images of views
// and check constraints share.
//
// An area image is kept in the catalog (views, check constraints), so the area header and
// the list cell are a stored format: byte offsets and word meanings keep their values.
// All words are signed 32-bit integers in the engine's byte order. Offsets inside an area
// are byte offsets from the area's first byte, 0 meaning none; an area offset is 1-based
// from the workspace base.
#pragma once

#include <cstdint>

namespace tavik::compiler::ws {

// --- Area header (the first 16 bytes of every area) --------------------------------------
// Word indexes (word w lies at byte 4w of the area).
inline constexpr std::int32_t header_next = 0;  // following area of the chain; 0: last bottom area
inline constexpr std::int32_t header_used = 1;  // bytes used, header included; a top area: its size
inline constexpr std::int32_t header_user = 2;  // offset the area's user records (tree root, program start)
inline constexpr std::int32_t header_spare = 3;
inline constexpr std::int32_t header_bytes = 16;

// Room a top area takes beyond its requested size, and that the raw block and a new
// bottom area keep free at the workspace's end.
inline constexpr std::int32_t area_overhead = 12;

// Bottom areas start on multiples of 8 from the base; allocations are 4-byte granular,
// or 8 for qqdbal.
inline constexpr std::int32_t area_alignment = 8;
inline constexpr std::int32_t word_granule = 4;
inline constexpr std::int32_t double_granule = 8;

// --- List cell: {element, next cell}, word indexes ----------------------------------------
inline constexpr std::int32_t cell_element = 0;
inline constexpr std::int32_t cell_next = 1;
inline constexpr std::int32_t cell_bytes = 8;

}  // namespace tavik::compiler::ws
