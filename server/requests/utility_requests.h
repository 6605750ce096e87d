// The utility requests of the administration dialogs and the log reader requests.
//
// Every handler takes the words of its request from request word 2 on (word 2 the status,
// word 3 the session, word 4 on as each request lays them out) and answers in them.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

namespace tavik::server::requests::utility {

namespace code {
inline constexpr std::int32_t end_of_log = 2;            // no (further) record: the log ends
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t unknown_databank = -16101;  // "No databank found in dictionary"
inline constexpr std::int32_t cancelled = -16229;
inline constexpr std::int32_t not_started = -18011;       // the system block or the session is not usable
inline constexpr std::int32_t log_not_opened = -19006;
inline constexpr std::int32_t invalid_system = -19040;
inline constexpr std::int32_t not_connected_here = -19041;
inline constexpr std::int32_t no_shadow_row = -19048;
inline constexpr std::int32_t reply_too_small = -19073;
inline constexpr std::int32_t refused = -19078;           // "Invalid parameter encountered in MOS"
inline constexpr std::int32_t bad_reader_mode = -19901;
inline constexpr std::int32_t not_operational = -21118;   // "Database server not operational"
}  // namespace code

// Whether a file name sent with a request stays inside the database home (the first
// directory of SYS MULTIDIR): no ".." component, and an absolute name below the home. A
// relative name lies below the home, since databank files are found along it first. The
// name is read up to its trailing blanks and NULs; an empty name names nothing and passes.
bool confined_to_home(std::span<const std::uint8_t> name);

}  // namespace tavik::server::requests::utility

namespace tavik::server::requests::log_reading {
void open_reader(std::int32_t* record);
void find_transaction(std::int32_t* record);
void read_record(std::int32_t* record);
}  // namespace tavik::server::requests::log_reading

// Code 74: closes the session's log reader (word 4).
TAVIK_API void dxcll3(std::int32_t* record);
// Code 75: the system's start state: word 4 1 running, else the recovery action or 4, word
// 5 := 2, words 6..9 the system's error vector when it is not running.
TAVIK_API void dxgbs3(std::int32_t* record);
// Code 76: the kernel's status of databank word 4, file word 5 (-1: the master, whose header's
// sequence number then comes back in word 5).
TAVIK_API void dxgds3(std::int32_t* record);
// Code 78 and its handler: opens a log reader (word 2 must be 1); word 4 := its handle.
TAVIK_API void dxopl3(std::int32_t* record);
TAVIK_API void dsopl3(std::int32_t* record);
// Code 102: creates a databank file (the databank file block from word 2); a new master of
// the transaction databank marks the index kinds stored there for a rebuild.
TAVIK_API void dxwcrd3(std::int32_t* record);
// Status record {result, session}: after the transaction databank was created anew, marks
// the catalog's indexes and keys stored there as not consistent (statement -201).
TAVIK_API void dxdirty2(std::int32_t* status);
// Code 103: the open databank named from word 6: words 4 and 5 its two registry values.
TAVIK_API void dxwidb3(std::int32_t* record);
// Code 105: the file name of databank word 4 from the catalog into words 7..70, its
// sequence number in word 5.
TAVIK_API void dxwrfn3(std::int32_t* record);
// Code 106: re-synchronises a databank or shadow file (dsrsd3 on the request's words).
TAVIK_API void dxwrsd3(std::int32_t* record);
// Code 107: the next record of the reader's current transaction.
TAVIK_API void dxwrlr3(std::int32_t* record);
// Code 108: finds the next committed transaction (modes 0 and 1), sets the restart position
// (mode 2) or goes back to it (mode 3).
TAVIK_API void dxwrlt3(std::int32_t* record);
// Code 109 with word 2 = 5: removes the catalog row of shadow word 5 of databank word 4.
TAVIK_API void dxwsha3_c(std::int32_t* record);
// Code 110: no operation, word 2 := 0.
TAVIK_API void dxwudb3_c(std::int32_t* record);
// Code 111: stores the file name of words 5..68 as databank word 4's in the catalog.
TAVIK_API void dxwufn3_c(std::int32_t* record);
