// Translating native codes into SQLSTATEs and origins through a translation table. The
// fixed states and origin texts below reach clients: they are part of the diagnostics
// format.
#include "types/sqlsupport/error_translation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "runtime/pool/hash_table.h"
#include "runtime/pool/region_table.h"
#include "runtime/pool/string_store.h"
#include "runtime/text/bytes.h"
#include "types/sqlsupport/error_table_layout.h"

using namespace tavik::error_table;

namespace {

constexpr std::int32_t ok = 0;
// Codes 1 to 99 still go through the table, so 54 and 91 can have entries of their own, while 100
// and above never reach it.
constexpr std::int32_t no_data_state_above = 99;  // codes above it are "no data"
constexpr std::uint8_t blank = ' ';

constexpr std::string_view standard_origin = "ISO 9075";
constexpr std::string_view own_origin = "TAVIK";
// First characters of a state whose class origin stays as it is; lrcheckclass2_c replaces the
// origin for any other, so "HY000" keeps its class origin and "S1000" does not.
constexpr std::string_view standard_classes = "01234ABCDEFGH";
// H is left out because lrcheckclass2_c handles it before it searches this list.
constexpr std::string_view standard_subclasses = "01234ABCDEFG";
// Class H: the second character names the part of ISO/IEC 13249 (1..F) or ISO/IEC 9579 (Z).
constexpr std::string_view multimedia_parts = "123456789ABCDEF";
constexpr std::string_view multimedia_origin = "ISO/IEC 13249-";
constexpr std::string_view remote_access_origin = "ISO/IEC 9579";
constexpr char remote_access_part = 'Z';

// A kind without a state, such as 6, gives nullopt, and the caller then leaves the output
// untouched.
std::optional<std::string_view> warning_state(std::int32_t kind) {
  switch (kind) {
    case 0: return "00000";
    case 1: return "01004";
    case 2: return "01003";
    case 3: return "01000";
    case 4: return "01005";
    case 5: return "01007";
    case 7: return "01002";
    default: return std::nullopt;
  }
}

// Nullopt, as for kind 0, lets the translation go on to the default state of the table.
std::optional<std::string_view> failure_state(std::int32_t kind) {
  switch (kind) {
    case 1: return "08001";
    case 2: return "01002";
    case 3:
    case 6: return "40003";
    case 4:
    case 5: return "08006";
    default: return std::nullopt;
  }
}

// The code entry of a code, if the table has one.
bool code_entry(std::int32_t* space, std::int32_t h, std::int32_t code,
                std::array<std::int32_t, code_entry_words>& e) {
  std::int32_t st[2] = {ok, -1};
  // Entries are keyed by their word 0, so the code goes there before the fetch, which uses the
  // same array as key and result.
  e[0] = code;
  lrhashfetch2_c(st, space, space[h + at_codes], e.data(), 1);
  return st[0] == ok;
}

// Writes a text blank-padded into a field of `room` bytes; returns the bytes of text.
std::int32_t write_field(char* buffer, std::int32_t offset, std::int32_t room, std::string_view text) {
  const auto n = static_cast<std::int32_t>(text.size());
  mdrmvc_c(reinterpret_cast<std::uint8_t*>(buffer), offset, room, reinterpret_cast<const std::uint8_t*>(text.data()),
           0, n, &blank);
  // The count is limited to the room: "ISO 9075" reports 8 bytes in a field of 20, 4 in a field of
  // 4, and 0 when the room is negative.
  return std::clamp(room, 0, n);
}

}  // namespace

// The first step that yields a state writes it and returns, so the order of the steps is the
// precedence. With the standard table and failure kind 1, -12345 stays "42000" because its range
// is found first, while -19999 matches nothing and becomes "08001".
void lrxlateerror2_c(std::int32_t code, std::int32_t warning_kind, std::int32_t failure_kind, std::int32_t* space,
                     std::int32_t handle, char* state) {
  // No terminator is added, so the caller must supply the length of the state itself.
  auto write = [state](std::string_view s) { std::copy_n(s.data(), state_length, state); };
  if (code == 0) {
    if (const auto s = warning_state(warning_kind)) write(*s);
    return;
  }
  if (code > no_data_state_above) {
    write("02000");
    return;
  }
  std::array<std::int32_t, code_entry_words> e{};
  if (code_entry(space, handle, code, e)) {
    get_state(&e[at_state], state);
    return;
  }
  std::array<std::int32_t, range_entry_words> range{};
  std::int32_t st[2] = {ok, -1};
  // Ranges are tried only after the exact lookup has failed, so an entry for a single code
  // overrides a range that contains it.
  lrregionfetch2_c(st, space, space[handle + at_ranges], range.data(), 1, code);
  if (st[0] == ok) {
    get_state(&range[at_state], state);
    return;
  }
  if (const auto s = failure_state(failure_kind)) {
    write(*s);
    return;
  }
  // Code 0 and codes above 99 have returned by now, so a positive code here is 1 to 99. With the
  // standard table, 7 gives "01000" and -19999 gives "S1000".
  get_state(&space[handle + (code > 0 ? at_nonnegative_default : at_negative_default)], state);
}

void lrxlateerror2(const std::int32_t* code, const std::int32_t* warning_kind, const std::int32_t* failure_kind,
                   std::int32_t* space, const std::int32_t* handle, char* state) {
  lrxlateerror2_c(*code, *warning_kind, *failure_kind, space, *handle, state);
}

void lrxlateclass2_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t* space,
                     std::int32_t handle, std::int32_t code, std::int32_t which) {
  if (code == 0) return;
  // *length is the room on entry and the text length on return, so the room is saved before
  // anything overwrites it.
  const std::int32_t room = *length;
  std::array<std::int32_t, code_entry_words> e{};
  if (code_entry(space, handle, code, e)) {
    // Any value of which other than 2 selects the class origin.
    const std::int32_t position = e[which == 2 ? at_subclass_origin : at_class_origin];
    std::int32_t st[2] = {ok, -1};
    std::int32_t text_length = 0;
    // A position of 0 or below means that the entry names no origin, and a failed fetch is treated
    // the same way: both fall through to the standard's.
    if (position > 0) {
      lrcstrfetch2_c(st, space, &text_length, reinterpret_cast<std::uint8_t*>(buffer), offset, &room,
                     space[handle + at_origins], position);
      // The stored text may be longer than the field, so the reported length is cut to the room:
      // "ODBC 3.0" in a field of 4 reports 4.
      if (st[0] == ok) {
        *length = std::clamp(room, 0, text_length);
        return;
      }
    }
  }
  // A code without an entry, or an entry without an origin: the standard's.
  *length = write_field(buffer, offset, room, standard_origin);
}

void lrxlateclass2(char* buffer, const std::int32_t* offset, std::int32_t* length, std::int32_t* space,
                   const std::int32_t* handle, const std::int32_t* code, const std::int32_t* which) {
  lrxlateclass2_c(buffer, *offset, length, space, *handle, *code, *which);
}

void lrcheckclass2_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t field_length,
                     const char* state, std::int32_t which) {
  // Declared outside the branches because replacement may point into it until write_field has
  // copied the text. The prefix has 14 characters and the part adds one, so 15 of the 16 bytes are
  // used.
  std::array<char, 16> part_origin{};
  std::optional<std::string_view> replacement;
  if (which == 2) {
    if (state[0] == 'H') {
      // For "H2000" the second character is found at index 1, which gives "ISO/IEC 13249-2".
      if (const std::size_t k = multimedia_parts.find(state[1]); k != std::string_view::npos) {
        std::copy(multimedia_origin.begin(), multimedia_origin.end(), part_origin.begin());
        part_origin[multimedia_origin.size()] = multimedia_parts[k];
        replacement = std::string_view(part_origin.data(), multimedia_origin.size() + 1);
      } else {
        // "HZ000" gets the remote access origin; any other second character, as in "HY000", gets
        // the product's own.
        replacement = state[1] == remote_access_part ? remote_access_origin : own_origin;
      }
    } else if (standard_subclasses.find(state[0]) == std::string_view::npos) {
      replacement = own_origin;
    }
  } else if (standard_classes.find(state[0]) == std::string_view::npos) {
    replacement = own_origin;
  }
  if (replacement) {
    *length = write_field(buffer, offset, field_length, *replacement);
    return;
  }
  // The origin stays: its length is that of the field without its trailing blanks.
  const std::string_view field(buffer + offset, static_cast<std::size_t>(std::max(field_length, 0)));
  // Only trailing blanks are dropped: "ODBC 3.0" padded to 16 has its last non-blank at index 7,
  // so the length is 8. An empty or all-blank field gives 0.
  const std::size_t last = field.find_last_not_of(' ');
  *length = last == std::string_view::npos ? 0 : static_cast<std::int32_t>(last + 1);
}

void lrcheckclass2(char* buffer, const std::int32_t* offset, std::int32_t* length, const std::int32_t* field_length,
                   const char* state, const std::int32_t* which) {
  lrcheckclass2_c(buffer, *offset, length, *field_length, state, *which);
}
