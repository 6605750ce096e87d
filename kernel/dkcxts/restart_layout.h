// Restart: the tables of TRANSDB that carry what a restart must bring about, the marker
// records that divide a restart set into segments, and the caller blocks of the restart
// routines (kernel/dkcxts/restart.h).
//
// A restart set (the sequential table of TRANSDB whose table id is the databank's
// identifier; LOGDB's is table 3) holds write-set records (kernel/dktras/write_set_layout.h)
// in commit order, each segment opened by a marker record. Table 167 holds the records of
// prepared transactions as the commit set held them, each transaction's records followed
// by its end record. Record and block words are numbered from 0; they are a stored format
// and a calling contract and keep their values.
#pragma once

#include <cstdint>

#include "kernel/dktras/write_set_layout.h"

namespace tavik::kernel::restart {

// --- Tables of TRANSDB --------------------------------------------------------------------------
inline constexpr std::int32_t prepared_table_id = 167;                  // write sets of prepared transactions
inline constexpr std::int32_t logdb_set_id = ws::restart::logdb_table;  // records waiting for the log
inline constexpr std::int32_t heuristic_table_id = 5;  // heuristic outcomes of the XA layer (B-tree)
// Table 167: sequential, status 1, uncompressed; its data pages have the commit set's size.
inline constexpr std::int32_t prepared_type_status = 51;
inline constexpr std::int32_t prepared_index_page_bytes = 16384;

// --- Markers ------------------------------------------------------------------------------------
// Word 0 the code, word 2 the databank identifier, word 3 the copy's sequence number.
inline constexpr std::int32_t marker_done = 30;                                    // replayed to every copy
inline constexpr std::int32_t marker_one_copy = ws::restart::marker_one_copy;      // 31
inline constexpr std::int32_t marker_all_copies = ws::restart::marker_all_copies;  // 32
inline constexpr std::int32_t marker_databank_id = ws::restart::marker_databank_id;
inline constexpr std::int32_t marker_sequence = ws::restart::marker_sequence;
inline constexpr std::int32_t marker_words = ws::restart::marker_words;

// --- Restart block (dkrsd1, dkrel1, dkret1, dkrsl1, dkrtc1, dktsc1) ------------------------------
namespace block {
inline constexpr std::int32_t mode = 0;   // replay mode in (-1 at open, else an execution number); status out
inline constexpr std::int32_t entry = 1;  // databank control entry
inline constexpr std::int32_t id = 2;     // databank identifier
inline constexpr std::int32_t sequence = 3;  // dktsc1: the copy whose segments are done, -1 the whole set
inline constexpr std::int32_t words = 4;
}  // namespace block
inline constexpr std::int32_t replay_at_open = -1;

// dklpi0_c: the bitmap page held from one call to the next (0: none), and a LOB run.
namespace bitmap_hold {
inline constexpr std::int32_t databank = 0;   // databank control entry
inline constexpr std::int32_t page = 1;       // the bitmap page held
inline constexpr std::int32_t buffer = 2;     // its buffer
inline constexpr std::int32_t last_page = 3;  // the file's last page
inline constexpr std::int32_t words = 4;
}  // namespace bitmap_hold
namespace run {
inline constexpr std::int32_t first_page = 0;
inline constexpr std::int32_t page_bytes = 1;
inline constexpr std::int32_t page_count = 2;
inline constexpr std::int32_t words = 3;
}  // namespace run
// dklpi0_c flags.
inline constexpr std::int32_t mark_allocated = 1;
inline constexpr std::int32_t drop_double_claim = 0;

// The LOGDB table whose records the LOGDB replay also applies to LOGDB's copies.
inline constexpr std::int32_t log_lob_table = 240;

}  // namespace tavik::kernel::restart

// Function numbers under which these routines report.
namespace tavik::kernel::fn {
inline constexpr std::int32_t dkrst1 = -120;
inline constexpr std::int32_t dkrsd1 = -119;
inline constexpr std::int32_t dkrel1 = -112;
inline constexpr std::int32_t dkret1 = -115;
inline constexpr std::int32_t dkrtc1 = -121;
inline constexpr std::int32_t dktsc1 = -133;
inline constexpr std::int32_t dkrsl1 = -151;
inline constexpr std::int32_t dklpi0 = -152;
}  // namespace tavik::kernel::fn

// Kernel-area word of restart: 0 while the system databank's restart set still holds
// segments to replay (the availability of the system databank counts it).
namespace tavik::kernel::area_restart {
inline constexpr std::int32_t system_caught_up = 100;
}  // namespace tavik::kernel::area_restart
