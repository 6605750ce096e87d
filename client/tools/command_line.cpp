// The SQL tool's command line and the comment cutter of its statement reader.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "client/tools/tool_services.h"
#include "server/comm/client_calls.h"

namespace {

// One text argument: its buffer, and its length word (capacity on entry).
struct ArgumentSlot {
  std::uint8_t* buffer;
  std::int32_t* length;
  bool accepted() const { return buffer != nullptr && length != nullptr; }
};

std::string_view program_name(const char* path) {
  std::string_view name = path == nullptr ? std::string_view("sqlrun") : std::string_view(path);
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

[[noreturn]] void usage_and_exit(const char* path, const ArgumentSlot& database, const ArgumentSlot& user,
                                 const ArgumentSlot& password, const ArgumentSlot& query) {
  std::string line = "usage " + std::string(program_name(path)) + " [-s!-m] ";
  if (user.accepted()) line += "[-u[username]] ";
  if (password.accepted()) line += "[-p[password]] ";
  if (query.accepted()) line += "[-qquery] ";
  if (database.accepted()) line += "[database]";
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::exit(3);
}

// Copies a value into its slot; false when it does not fit (a cut value would be another one).
bool store(const ArgumentSlot& slot, std::string_view value, std::int32_t capacity) {
  if (std::ssize(value) > capacity) return false;
  if (!value.empty()) std::memcpy(slot.buffer, value.data(), value.size());
  *slot.length = static_cast<std::int32_t>(value.size());
  return true;
}

}  // namespace

void lrtav_args(std::int32_t* argc, char** argv, std::uint8_t* database, std::int32_t* database_length,
                std::uint8_t* user, std::int32_t* user_length, std::uint8_t* password,
                std::int32_t* password_length, std::uint8_t* query, std::int32_t* query_length) {
  const ArgumentSlot database_slot{database, database_length};
  const ArgumentSlot user_slot{user, user_length};
  const ArgumentSlot password_slot{password, password_length};
  const ArgumentSlot query_slot{query, query_length};
  const char* path = argv != nullptr && argc != nullptr && *argc > 0 ? argv[0] : nullptr;
  const auto fail = [&] { usage_and_exit(path, database_slot, user_slot, password_slot, query_slot); };

  const auto capacity = [](const ArgumentSlot& s) { return s.accepted() ? *s.length : 0; };
  const std::int32_t database_capacity = capacity(database_slot);
  const std::int32_t user_capacity = capacity(user_slot);
  const std::int32_t password_capacity = capacity(password_slot);
  const std::int32_t query_capacity = capacity(query_slot);
  if (database_slot.accepted()) *database_length = 0;
  for (const ArgumentSlot* s : {&user_slot, &password_slot, &query_slot}) {
    if (s->accepted()) *s->length = -1;
  }

  std::int32_t mode = tavik::server::comm::connection_mode::undecided;
  bool have_database = false;
  const std::int32_t count = argc == nullptr ? 0 : *argc;
  for (std::int32_t k = 1; k < count; ++k) {
    const std::string_view arg = argv[k] == nullptr ? std::string_view() : std::string_view(argv[k]);
    if (arg.size() >= 2 && arg[0] == '-') {
      const std::string_view value = arg.substr(2);
      switch (arg[1]) {
        case 's':
        case 'm': {
          const std::int32_t chosen = arg[1] == 's' ? tavik::server::comm::connection_mode::single
                                                    : tavik::server::comm::connection_mode::server;
          if (!value.empty() || (mode != tavik::server::comm::connection_mode::undecided && mode != chosen))
            fail();
          mode = chosen;
          break;
        }
        case 'u':
          if (!user_slot.accepted() || !store(user_slot, value, user_capacity)) fail();
          break;
        case 'p':
          if (!password_slot.accepted() || !store(password_slot, value, password_capacity)) fail();
          break;
        case 'q':
          if (!query_slot.accepted() || !store(query_slot, value, query_capacity)) fail();
          break;
        default:
          fail();
      }
      continue;
    }
    if (arg == "?" || arg.empty() || arg[0] == '-' || have_database || !database_slot.accepted()) fail();
    if (!store(database_slot, arg, database_capacity)) fail();
    have_database = true;
  }
  if (mode != tavik::server::comm::connection_mode::undecided) dsmod0(&mode);
}

namespace {

// True when the line holds `marker` at `at`.
bool holds_at(const std::uint32_t* line, std::int32_t length, std::int32_t at, std::u32string_view marker) {
  if (at + std::ssize(marker) > length) return false;
  for (std::size_t i = 0; i < marker.size(); ++i) {
    if (line[at + static_cast<std::int32_t>(i)] != marker[i]) return false;
  }
  return true;
}

}  // namespace

void rucme2(std::uint32_t* line, std::int32_t* length) {
  if (line == nullptr || length == nullptr) return;
  const std::int32_t n = *length;
  const std::uint32_t* const end = line + std::max(n, 0);
  const std::uint32_t* p = line;
  while (p != end) {
    // Outside quotes only a quote or a hyphen matters: every statement line of a script is
    // walked, most of it neither.
    p = std::find_if(p, end, [](std::uint32_t c) { return c == U'\'' || c == U'"' || c == U'-'; });
    if (p == end) return;
    if (*p != U'-') {
      // A quoted text runs to the next of its quote (a doubled quote closes and reopens: the
      // same state after both); an unclosed one runs to the end.
      p = std::find(p + 1, end, *p);
      if (p == end) return;
      ++p;
      continue;
    }
    const auto k = static_cast<std::int32_t>(p - line);
    if (!holds_at(line, n, k, U"--")) {
      ++p;
      continue;
    }
    if (holds_at(line, n, k, U"--(*")) {
      // The section stays, up to and with its closing "*)--"; without one, the rest stays.
      std::int32_t close = k + 4;
      while (close < n && !holds_at(line, n, close, U"*)--")) ++close;
      if (close >= n) return;
      p = line + close + 4;
      continue;
    }
    *length = k;
    return;
  }
}
