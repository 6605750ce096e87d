// Information requests: one item about the engine, the session or an object, answered
// without running a statement.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::information {

// The words of the request from its status word (block word 2) on.
namespace record {
inline constexpr std::int32_t item = 0;         // in: the item; out: the result
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t reply_words = 2;  // out: words of the reply from here on
inline constexpr std::int32_t form = 3;         // out: 4 one text, 3 nothing, else the item's value
inline constexpr std::int32_t capacity = 4;     // in: the words the client's buffer allows from reply_words
inline constexpr std::int32_t value = 5;        // out: a single value, or a text's byte length
inline constexpr std::int32_t text = 6;         // out: the text's bytes
inline constexpr std::int32_t first_argument = reply_words;
inline constexpr std::int32_t second_argument = form;
}  // namespace record

namespace code {
inline constexpr std::int32_t unknown_item = -18020;
inline constexpr std::int32_t reply_too_small = -19053;
inline constexpr std::int32_t bad_argument = -19078;  // a bad name length or too small a buffer
}  // namespace code

// The smallest buffer the session summary needs (words from reply_words).
inline constexpr std::int32_t session_summary_words = 72;
// The reply of the size figures (words from reply_words): two sets of 16 from word 7.
inline constexpr std::int32_t size_reply_words = 35;

// Without a system the request is refused as dssec2 answers (true).
bool refused_without_system(std::int32_t* rec);
// An item the request does not serve: -18020, noted in the session's error record.
void unknown_item(std::int32_t* rec, std::int32_t asked);

}  // namespace tavik::server::requests::information

// Request 70: one information item (record from the status word on).
TAVIK_API void dsinf3(std::int32_t* record);
// Request 112 (record as request 70's): item 26 the names of a list of objects, 27 and 30
// the rewriting of the escape clauses of a 1-byte or 3-byte text in place, 31 the listing
// of a statement's programs into the reply area.
TAVIK_API void dsinfo3(std::int32_t* record);
// Rewrites the escape clauses of `length` characters of `width` bytes (1 or 3) at text in
// place, within `capacity` bytes: record {status out, session}; *length_out the new length.
// A failure is also posted to the session's diagnostics.
TAVIK_API void dsnasexpand3_c(std::int32_t* record, std::uint8_t* text, std::int32_t offset, std::int32_t capacity,
                              std::int32_t length, std::int32_t* length_out, std::int32_t width);
