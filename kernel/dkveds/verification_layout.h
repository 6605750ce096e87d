// Databank verification: the records it shares with its callers and with the restart.
//
// The request record of the full check and the data-page check, the registration state
// that the bitmap rebuild carries through a walk, the list of doubly claimed pages kept in
// the SQL pool from databank control entry word 12 (the restart removes entries that a
// logged LOB delete explains), and the LOB directory record words that the check reads to
// register a LOB run. Words are numbered from 0; SQL pool records by 1-based index.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavik::kernel::verify {

// Request record of dkved0 and dkvdb0.
namespace request_word {
inline constexpr std::int32_t mode = 0;   // dkved0 in: the check mode; out (both): the status
inline constexpr std::int32_t entry = 1;  // databank control entry index
inline constexpr std::int32_t words = 2;
}  // namespace request_word

// Check modes of dkved0.
inline constexpr std::int32_t mode_quiet = -1;     // as mode_index, without the information message
inline constexpr std::int32_t mode_index = 0;      // data pages registered from their index entries, not read
inline constexpr std::int32_t mode_then_data = 1;  // then the data-page check
inline constexpr std::int32_t mode_read_data = 2;  // every data page read and checked

// Registration state of dkvpi0.
namespace registration {
inline constexpr std::int32_t last_bit = 0;     // the file's last page modulo 16256
inline constexpr std::int32_t buffer = 1;       // held bitmap page's buffer; 0: register nothing
inline constexpr std::int32_t bitmap_page = 2;  // that bitmap page's number
inline constexpr std::int32_t words = 3;
}  // namespace registration

// A record of the list of doubly claimed pages (SQL pool). Each entry is the bit number
// (page number modulo 16256) of a 2048-byte unit registered a second time.
namespace double_claim {
inline constexpr std::int32_t link = 0;      // the previously created record, 0 ends the chain
inline constexpr std::int32_t capacity = 1;  // always entries_per_record
inline constexpr std::int32_t count = 2;     // entries in use
inline constexpr std::int32_t first = 3;
inline constexpr std::int32_t entries_per_record = 20;
inline constexpr std::int32_t words = first + entries_per_record;
}  // namespace double_claim

// LOB directory record (table type 6): a 20-byte key, then the run it names. Byte offsets.
namespace lob_directory {
inline constexpr std::int32_t table_type = 6;
inline constexpr std::int32_t record_bytes = 44;
inline constexpr std::int32_t key_bytes = 20;
inline constexpr std::size_t first_page = 20;  // word 5
inline constexpr std::size_t page_bytes = 28;  // word 7
inline constexpr std::size_t page_count = 32;  // word 8
inline constexpr std::size_t in_use = 36;      // word 9: non-zero while the run's pages are in use
}  // namespace lob_directory

// Status when the SQL pool has no room for a list record.
inline constexpr std::int32_t no_pool_room = -11002;

// B-tree trees are at most this high; a directory record that says more is damaged.
inline constexpr std::int32_t max_height = 19;

}  // namespace tavik::kernel::verify
