// The exception-handler tables of a compiled routine, as the stored-routine compiler writes
// them into its program and the request layer's execution driver and the descriptor
// printer read them. Word positions are program word positions; the table of compound
// statements starts at the section descriptor's compound_hierarchy word.
#pragma once

#include <cstdint>

namespace tavik::exec {

// --- CSH: one entry of six words per compound statement, ended by an id of -1 ----------
namespace csh {
inline constexpr std::int32_t id = 0;            // the compound statement's id; handlers match on it
inline constexpr std::int32_t type = 1;          // compound type
inline constexpr std::int32_t surrounding = 2;   // index of the surrounding entry
inline constexpr std::int32_t ehd = 3;           // position of the compound's first EHD; none: -1
inline constexpr std::int32_t end_position = 4;  // the compound's end, where EXIT and UNDO handlers go
inline constexpr std::int32_t mark_word = 5;     // data word of the compound's mark, when it keeps one
inline constexpr std::int32_t words = 6;
inline constexpr std::int32_t end = -1;          // id of the entry after the last
inline constexpr std::int32_t none = -1;         // an EHD head without handlers
}  // namespace csh

// --- EHD: one exception handler of a compound statement, 5 + 2n words ------------------
namespace ehd {
inline constexpr std::int32_t next = 0;          // the compound's next EHD; last: -1
inline constexpr std::int32_t klass = 1;         // condition-class set (class_* bits)
inline constexpr std::int32_t handler_type = 2;  // type_* below
inline constexpr std::int32_t mae_address = 3;   // first word of the handler's code, 1-based from the program start
inline constexpr std::int32_t sqlstates = 4;     // n, the number of listed conditions
inline constexpr std::int32_t pairs = 5;         // n pairs {kind, value} from here on
inline constexpr std::int32_t pair_words = 2;
inline constexpr std::int32_t end = -1;
constexpr std::int32_t words(std::int32_t listed) { return pairs + pair_words * listed; }

inline constexpr std::int32_t class_listed = 1;  // the conditions of the pairs
inline constexpr std::int32_t class_sqlexception = 2;
inline constexpr std::int32_t class_sqlwarning = 3;
inline constexpr std::int32_t class_not_found = 4;

inline constexpr std::int32_t type_exit = 1;
inline constexpr std::int32_t type_continue = 2;
inline constexpr std::int32_t type_undo = 3;

// A pair's kind: an SQLSTATE in its integer form, or the process-wide key of a condition
// declared without SQLSTATE.
inline constexpr std::int32_t pair_sqlstate = 0;
inline constexpr std::int32_t pair_condition_key = 1;
}  // namespace ehd

static_assert(csh::words == 6 && ehd::words(0) == 5 && ehd::words(3) == 11);

}  // namespace tavik::exec
