// LOB pieces: the bytes of a large-object parameter travel outside the row payloads, one
// piece per request. A put writes one piece of an input LOB of an opened statement (the
// piece at position 1 creates the LOB, with pages for its whole length, and answers its
// id); a get reads one piece of an output LOB by its id. The LOB id itself travels in the
// row data as the LOB column's value; these requests only move bytes by position.
//
// The payload below is exchanged with the client: its word offsets keep their values.
// 64-bit numbers are two words, high word first.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::lob_pieces {

// --- Piece payload (words from the payload's start) ----------------------------------------
namespace piece {
inline constexpr std::int32_t used = 0;            // reply: header words, plus the bytes' words of a get
inline constexpr std::int32_t capacity = 2;        // words the reply may take
inline constexpr std::int32_t total_high = 3;      // the LOB's length in bytes
inline constexpr std::int32_t total_low = 4;
inline constexpr std::int32_t position_high = 6;   // 1-based; a get's reply: the bytes remaining
inline constexpr std::int32_t position_low = 7;
inline constexpr std::int32_t length_high = 8;     // a get's reply: the bytes delivered
inline constexpr std::int32_t length_low = 9;
inline constexpr std::int32_t parameter = 10;      // 1-based among the input (put) or output (get) parameters
inline constexpr std::int32_t lob_id = 11;         // three words; a get's third word names the table
inline constexpr std::int32_t lob_id_words = 3;
inline constexpr std::int32_t table = lob_id + 2;
inline constexpr std::int32_t data = 14;           // the piece's bytes
inline constexpr std::int32_t header_words = data;
}  // namespace piece

namespace code {
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t string_too_long = -10451;     // "Character or binary string too long"
inline constexpr std::int32_t no_thread_record = -19080;
inline constexpr std::int32_t not_in_directory = -19115;    // "LOB identification not found in directory table"
inline constexpr std::int32_t no_lob_parameter = -19116;    // "No LOB column in parameter list"
inline constexpr std::int32_t out_of_bounds = -19117;       // "LOB start position out of bounds"
inline constexpr std::int32_t length_disagrees = -19118;    // "Client and server disagreed on LOB length"
}  // namespace code

}  // namespace tavik::server::requests::lob_pieces

// Request 115: writes one piece of a LOB input parameter of the statement. `r` holds the
// status, the session and the statement; the payload follows from r + 3.
TAVIK_API void dsputlob3(std::int32_t* r);
// Writes the payload's piece: for a first piece allocates the LOB of `tda` (a TDA) into the
// segment table (an SQL-pool page list with room for the total), writes it and records its
// runs in the LOB directory; for a later one reads the runs of the LOB id into the segment
// table and writes the piece at the LOB's end. `record` {status out, session}.
TAVIK_API void dsputlob2_c(std::int32_t* record, const std::int32_t* payload, const std::int32_t* lob_id,
                           std::int32_t segment_table, std::int32_t* tda, std::intptr_t thread);
// Request 116: reads one piece of a LOB output value of the statement; as dsputlob3.
TAVIK_API void dsgetlob3(std::int32_t* r);
