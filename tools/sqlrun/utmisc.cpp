// Prompt, answer rules and diagnostic printer (see utmisc.h).
#include "tools/sqlrun/utmisc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "tools/common/password_builder.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/terminal_io.h"

namespace tavik::sqlrun {
namespace {

constexpr std::int32_t integer_chars = 10;
// The closing blank separates the text from the number that `uterr2_c` appends.
constexpr std::string_view fallback_text = "TAVIK/DB error ";

// Holds the one message source of the process; returning a reference lets the setter and the
// readers share it. Null means none is installed, and `uterr2_c` then prints its fallback.
MessageLineSource& installed_lines() {
  static MessageLineSource source = nullptr;
  return source;
}

// Changes a to z only, independent of the locale; bytes above ASCII stay as they are.
void upcase(std::string& s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
}

// A quoted part starting at `open`: its content with doubled quotes made one, and the
// position after the closing quote; npos when the quote is never closed.
std::size_t quoted_part(std::string_view s, std::size_t open, std::string& content) {
  // For `"a""b"c` with `open` 0 the content becomes a"b and the result is 6, the position of the
  // c.
  for (std::size_t i = open + 1; i < s.size(); ++i) {
    if (s[i] != '"') {
      content += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '"') {
      content += '"';
      ++i;
    } else {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The answer rules of a name answer: the processed text, or the state that ends them.
std::int32_t name_answer(std::string_view typed, std::string& out) {
  // Help and interrupt are recognised only in the very first position, before blanks are trimmed:
  // " ?" is an ordinary name.
  if (!typed.empty() && typed[0] == '?') return answer_help;
  if (!typed.empty() && typed[0] == '!') return answer_interrupted;
  const std::size_t first = typed.find_first_not_of(' ');
  if (first == std::string_view::npos) return answer_empty;
  const std::string_view s = typed.substr(first, typed.find_last_not_of(' ') + 1 - first);
  const std::size_t open = s.find('"');
  if (open == std::string_view::npos) {
    out = s;
    upcase(out);
    return answer_given;
  }
  std::string inside;
  const std::size_t after = quoted_part(s, open, inside);
  if (after == std::string_view::npos) return answer_unbalanced_quote;
  std::string before(s.substr(0, open));
  const std::string_view rest = s.substr(after);
  const std::size_t second = rest.find('"');
  if (second == std::string_view::npos) {
    // Text before the quotes is upper-cased, but text after them only if nothing stood before:
    // `ab"cD"ef` gives ABcDef, `"cD"ef` gives cDEF.
    std::string tail(rest);
    if (before.empty()) upcase(tail);
    upcase(before);
    out = before + inside + tail;
    return answer_given;
  }
  // Two quoted parts: everything as typed, nothing after the second one.
  std::string inside2;
  // With two quoted parts case is kept throughout: `ab"c"d"e"f` gives abcde, and the f is dropped.
  if (quoted_part(rest, second, inside2) == std::string_view::npos) return answer_unbalanced_quote;
  out = before + inside + std::string(rest.substr(0, second)) + inside2;
  return answer_given;
}

// A whole integer, blanks around it allowed.
bool integer_answer(std::string_view s, std::int32_t& value) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  s = s.substr(first, s.find_last_not_of(' ') + 1 - first);
  const char* begin = s.data();
  // `from_chars` accepts a minus sign but no plus, so a leading plus is stepped over.
  if (!s.empty() && s[0] == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, s.data() + s.size(), value);
  // The number must reach the end of the text, so "12a" fails, as does a value outside 32 bits.
  return error == std::errc() && end == s.data() + s.size();
}

// The write gets a status of its own, so a failing terminal or log neither reaches the caller nor
// overwrites the error being reported.
void write_bytes(std::string_view text) {
  std::array<std::int32_t, status_words> status{};
  oremb2_c(status.data(), reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()),
           dest_screen_and_output_log);
}

void empty_line() {
  std::array<std::int32_t, status_words> status{};
  ouremb2_c(status.data(), nullptr, -1, dest_screen_and_output_log);
}

}  // namespace

void use_message_lines(MessageLineSource source) { installed_lines() = source; }
MessageLineSource message_lines() { return installed_lines(); }

}  // namespace tavik::sqlrun

using tavik::sqlrun::answer_size;

// Works in place: `answer` must hold `answer_size` bytes, blank-padded on entry and again on
// return. In every state but answer_given the field comes back blank with length 0.
TAVIK_API void utans2(std::uint8_t* answer, std::int32_t* length, std::int32_t* state) {
  using namespace tavik::sqlrun;
  const std::string_view typed(reinterpret_cast<const char*>(answer), answer_size);
  std::string out;
  *state = name_answer(typed, out);
  *length = *state == answer_given ? static_cast<std::int32_t>(out.size()) : 0;
  // `typed` is a view of this same buffer, so it may be blanked only after the result is complete
  // in `out`. The rules only remove characters, so the result always fits.
  std::fill_n(answer, answer_size, ' ');
  std::copy(out.begin(), out.end(), answer);
}

// `mode` carries the prompt kind in and the answer state or a negative error code out. A positive
// kind puts an empty line before the prompt, a negative one leaves it out.
TAVIK_API void utpmt2_c(std::int32_t* mode, const std::uint8_t* prompt, std::int32_t prompt_length,
                        std::uint8_t* answer, std::int32_t* answer_length) {
  using namespace tavik::sqlrun;
  *answer_length = 0;
  std::int32_t kind = *mode;
  if (kind > 0) {
    empty_line();
  } else {
    kind = -kind;
  }
  std::array<std::int32_t, status_words> status{};
  std::array<std::uint8_t, answer_size> field{};
  std::int32_t length = 0;
  rprmb2_c(status.data(), prompt, prompt_length, field.data(), answer_size, &length,
           kind == prompt_secret ? read_mode_secret : read_mode_answer);
  const std::int32_t rc = status[status_code];
  // Errors pass through as they are; positive codes, the end of a file or of the input, count as
  // an interrupt. `answer` is left untouched here.
  if (rc != 0) {
    *mode = rc < 0 ? rc : answer_interrupted;
    return;
  }
  // An empty answer still defines the caller's field: a binary zero for an integer, blanks for the
  // other kinds.
  if (length == 0) {
    if (kind == prompt_integer) {
      constexpr std::int32_t zero = 0;
      std::memcpy(answer, &zero, sizeof zero);
    } else {
      std::fill_n(answer, answer_size, ' ');
    }
    *mode = answer_empty;
    return;
  }
  switch (kind) {
    case prompt_name: {
      std::int32_t state = 0;
      utans2(field.data(), answer_length, &state);
      // Copied in every state; for help, interrupt or a malformed name `utans2` has left only
      // blanks.
      std::copy(field.begin(), field.end(), answer);
      *mode = state == answer_unbalanced_quote ? answer_malformed : state;
      return;
    }
    case prompt_integer: {
      if (field[0] == '!') {
        *mode = answer_interrupted;
        return;
      }
      std::int32_t value = 0;
      const std::string_view digits(reinterpret_cast<const char*>(field.data()),
                                    static_cast<std::size_t>(std::min(length, integer_chars)));
      if (!integer_answer(digits, value)) {
        *mode = answer_malformed;
        return;
      }
      // `answer` is a byte pointer with no promised alignment, so the binary value is copied
      // rather than assigned. The answer length stays 0 for integers.
      std::memcpy(answer, &value, sizeof value);
      *mode = answer_given;
      return;
    }
    // Other kinds, secrets among them, are returned exactly as typed; a leading "!" reports an
    // interrupt but the text is delivered all the same.
    default:
      std::copy(field.begin(), field.end(), answer);
      *answer_length = length;
      *mode = field[0] == '!' ? answer_interrupted : answer_given;
      return;
  }
}

TAVIK_API void uterr2_c(const std::int32_t* status, const std::uint8_t* text, std::int32_t text_length) {
  using namespace tavik::sqlrun;
  const std::int32_t code = *status;
  if (text_length > 0) write_bytes({reinterpret_cast<const char*>(text), static_cast<std::size_t>(text_length)});
  // The first word is 1 for the opening call. The source leaves 0 there for each line it delivers
  // and another value to stop, so later calls start with 0.
  std::array<std::int32_t, message_request_words> request{1, 0, 0, 0, 0};
  if (MessageLineSource lines = installed_lines()) {
    for (;;) {
      std::array<std::uint8_t, answer_size> line{};
      std::int32_t length = 0;
      lines(request.data(), line.data(), &length);
      if (request[0] != 0) break;
      write_bytes({reinterpret_cast<const char*>(line.data()), static_cast<std::size_t>(std::clamp(length, 0, answer_size))});
    }
  } else {
    // No source is treated like a source that failed, so both share the fallback below. A positive
    // end value skips it.
    request[0] = -1;
  }
  if (request[0] < 0) {
    empty_line();
    std::array<std::uint32_t, 6> number{};
    std::int32_t ignored = 0;
    // The code is right-aligned in six places, so -942 prints with two blanks before it; one that
    // does not fit appears as nines.
    convint2utf32mb2_c(code, number.data(), static_cast<std::int32_t>(number.size()), &ignored);
    std::string shown(fallback_text);
    for (std::uint32_t c : number) shown += static_cast<char>(c);
    write_bytes(shown);
  }
}

void utspn3_c(std::int32_t seed, std::uint8_t* password) {
  // The whole field is blanked first, so whatever the built password does not cover is padding.
  // The caller must provide `dictionary_password_field` bytes.
  std::fill_n(password, tavik::sqlrun::dictionary_password_field, static_cast<std::uint8_t>(' '));
  std::array<char, tavik::tools::kPasswordLength> built{};
  tavik::tools::BuildPassword(seed, built);
  std::copy(built.begin(), built.end(), password);
}
