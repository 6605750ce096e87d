// The client's look-up of a database name in the location file: which lines name the
// database and what each of them says about reaching it. One reader serves both request
// paths; they differ only in how a line splits into fields.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tavik::client {

enum class HostsRules {
  process_wide,    // "--" starts a comment anywhere, also inside quotes
  per_connection,  // a comma may separate fields; ";" or "--" ends an unquoted field and the line
};

// What one LOCAL or REMOTE line of the wanted database says.
struct HostsEntry {
  bool local = true;
  std::string_view name;      // the database's name as the caller knows it
  std::string_view target;    // the name to send: a REMOTE line's sixth field, else the name
  std::string_view location;  // the home directory (LOCAL) or the node (REMOTE)
  std::string_view protocol;
  std::string_view interface;
  std::string_view service;
};

// Longest fields kept; a line with a longer one is passed over.
namespace hosts_field {
inline constexpr std::size_t name = 128;
inline constexpr std::size_t home = 503;
inline constexpr std::size_t node = 67;
inline constexpr std::size_t interface = 67;
inline constexpr std::size_t protocol = 64;  // the caller's 65-byte buffer with its NUL
inline constexpr std::size_t service = 64;
}  // namespace hosts_field

namespace hosts_code {
inline constexpr std::int32_t not_found = -18500;
inline constexpr std::int32_t bad_contents = -18519;
inline constexpr std::int32_t open_failed = -18520;  // minus the file error 1..10
}  // namespace hosts_code

// Reads the location file top to bottom and calls `attempt` for each line of the database
// `name` (lower or upper case alike; empty: the first DEFAULT line names it for the lines
// after it) until one returns 0. Returns 0, the last attempt's status, -18500 when no line
// names the database, -18519 for a read error or an over-long line, or -18521 .. -18530
// when the file cannot be opened.
std::int32_t search_hosts(HostsRules rules, std::string_view name,
                          const std::function<std::int32_t(const HostsEntry&)>& attempt);

}  // namespace tavik::client
