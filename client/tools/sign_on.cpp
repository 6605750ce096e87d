// The sign-on screen: asks for the user and the password on the terminal and connects.
// The typed password is kept only until the caller fetches it with lugpw0, which zeroes the
// screen's copy: neither a clear password nor a digest of it stays in the module.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "client/tools/diagnostic_lines.h"
#include "client/tools/tool_services.h"
#include "runtime/term/terminal.h"
#include "runtime/term/terminal_api.h"

namespace {

constexpr std::int32_t signon_field = tavik::tools::fixed_text_bytes;
constexpr std::int32_t signed_on = 0;
constexpr std::int32_t cancelled = 1;
constexpr std::int32_t read_end = -2;
constexpr std::int32_t read_too_long = -1;

// The password typed on the screen, until lugpw0 takes it.
std::array<std::uint8_t, signon_field>& screen_password() {
  static std::array<std::uint8_t, signon_field> password{};
  return password;
}

void wipe(std::span<std::uint8_t> bytes) {
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}
void wipe(std::span<std::uint32_t> chars) {
  volatile std::uint32_t* p = chars.data();
  for (std::size_t i = 0; i < chars.size(); ++i) p[i] = 0;
}

// One answer, narrowed into a blank-padded signon_field; false when the user cancelled (end of input
// or an answer beginning with "!"). An answer longer than the signon_field is asked again.
bool ask(std::u32string_view prompt, bool silent, std::span<std::uint8_t, signon_field> answer, bool upper) {
  std::array<std::uint32_t, signon_field + 1> typed{};
  for (;;) {
    mdrwttu_c(1, reinterpret_cast<const std::uint32_t*>(prompt.data()),
              static_cast<std::int32_t>(prompt.size()));
    std::int32_t status = silent ? tavik::term::silent_request : 0;
    mdrrftu_c(&status, typed.data(), signon_field);
    if (status == read_too_long) continue;
    if (status < 0 || (status > 0 && typed[0] == U'!')) {
      wipe(typed);
      return false;
    }
    std::fill(answer.begin(), answer.end(), ' ');
    for (std::int32_t i = 0; i < status; ++i) {
      std::uint32_t c = typed[static_cast<std::size_t>(i)];
      if (upper && c >= U'a' && c <= U'z') c -= U'a' - U'A';
      answer[static_cast<std::size_t>(i)] = c < 256 ? static_cast<std::uint8_t>(c) : '?';
    }
    wipe(typed);
    return true;
  }
}

}  // namespace

void luhts3_c(std::int32_t* status, const std::uint8_t* database, std::int32_t database_length,
              std::uint8_t* user, std::int32_t user_capacity, std::int32_t* results, const std::int32_t*,
              const std::uint8_t*, const std::uint8_t*) {
  if (results != nullptr) results[0] = results[1] = 0;
  std::int32_t open = 0;
  mdrotf(&open);
  // Database and connection name, user and password: the two records of the connect.
  std::array<std::uint8_t, 2 * signon_field> target{};
  std::array<std::uint8_t, 2 * signon_field> login{};
  std::fill(target.begin(), target.end(), ' ');
  std::fill(login.begin(), login.end(), ' ');
  if (database != nullptr && database_length > 0) {
    std::memcpy(target.data(), database, static_cast<std::size_t>(std::min(database_length, signon_field)));
  }
  std::span<std::uint8_t, signon_field> user_field(login.data(), signon_field);
  std::span<std::uint8_t, signon_field> password_field(login.data() + signon_field, signon_field);
  std::int32_t result = cancelled;
  if (ask(U"User: ", false, user_field, true) && ask(U"Password: ", true, password_field, false)) {
    std::copy(password_field.begin(), password_field.end(), screen_password().begin());
    dynme2_c(&result, tavik::tools::fixed_connect_to, target.data(), login.data());
    if (result > 0) result = -result;  // a connect that did not end with a connection failed
    if (result < 0) tavik::tools::print_diagnostic(result);
    if (user != nullptr && user_capacity > 0) {
      std::memset(user, ' ', static_cast<std::size_t>(user_capacity));
      std::memcpy(user, user_field.data(), static_cast<std::size_t>(std::min(user_capacity, signon_field)));
    }
  }
  wipe(login);
  mdrctf();
  if (status != nullptr) *status = result == signed_on ? signed_on : result;
}

void lugpw0(std::uint8_t* password) {
  auto& kept = screen_password();
  if (password != nullptr) std::memcpy(password, kept.data(), kept.size());
  wipe(kept);
}
